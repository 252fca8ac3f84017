// Sampling a clip's streamed, dense and constant curves: forward playback reads the stream once,
// a backward seek replays it, dense curves blend neighbouring frames and hold the last, constants
// come out as stored, and memories made for fewer curves evaluate fewer constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/RootMotion.h"

namespace va = velkran::animation;

namespace
{
// Two streamed curves: curve 0 a line 2t + 1 from t = 0 then a constant 10 from t = 2; curve 1 a
// parabola t^2 from t = 1 (holding 0 before); then two dense curves at 10 frames a second over
// four frames, then three constants.
va::ClipDraft MakeClip()
{
    va::ClipDraft clip;
    va::StreamedKey line{0.0f, 0.0f, 0.0f, 2.0f, 1.0f};
    va::StreamedKey flat{2.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    va::StreamedKey parabola{1.0f, 0.0f, 1.0f, 2.0f, 1.0f}; // (t-1)^2 + 2(t-1) + 1 = t^2
    va::StreamedKey zero{-1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    clip.m_StreamedClip = va::BuildStreamedClip({{line, flat}, {zero, parabola}});
    clip.m_DenseClip.m_FrameCount = 4;
    clip.m_DenseClip.m_CurveCount = 2;
    clip.m_DenseClip.m_SampleRate = 10.0f;
    clip.m_DenseClip.m_BeginTime = 0.5f;
    clip.m_DenseClip.m_SampleArray = {0, 100, 1, 101, 2, 102, 3, 103};
    clip.m_ConstantClip.data = {7.0f, 8.0f, 9.0f};
    return clip;
}

float WordFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

struct Expected
{
    float time;
    float values[7];
};

float Dense0(float t)
{
    const float frames = std::min(std::max((t - 0.5f) * 10.0f, 0.0f), 3.0f);
    return frames;
}

TEST(VelkranClip, EveryPartSamplesItsCurvesInOrderAtAnyTimeAndAnyOrderOfTimes)
{
    const va::MuscleClipBlob built = va::CreateClipMuscleConstant(MakeClip());
    const va::Clip& clip = *built->m_Clip;
    ASSERT_EQ(7u, clip.GetTotalCurveCount());
    auto expected = [](float t) -> Expected
    {
        const float s0 = t < 2.0f ? 2.0f * t + 1.0f : 10.0f;
        const float s1 = t < 1.0f ? 0.0f : t * t;
        return {t, {s0, s1, Dense0(t), Dense0(t) + 100.0f, 7.0f, 8.0f, 9.0f}};
    };
    // Forward, then backwards and again forward (a loop wrapping), then far past the end: each
    // from the one memory must equal a fresh memory's sample.
    const float times[] = {0.0f, 0.55f, 0.7f, 1.0f, 1.5f, 2.0f, 0.5f, 0.75f, 2.5f, 100.0f, 0.25f};
    std::unique_ptr<va::ClipMemory, void (*)(va::ClipMemory*)> memory(va::CreateClipMemory(clip),
                                                                      &va::DestroyClipMemory);
    std::unique_ptr<va::ClipOutput, void (*)(va::ClipOutput*)> output(va::CreateClipOutput(clip),
                                                                      &va::DestroyClipOutput);
    for (float t : times)
    {
        va::EvaluateClip(clip, va::ClipInput{t}, *memory, *output);
        const Expected e = expected(t);
        for (int c = 0; c < 7; ++c)
            EXPECT_NEAR(e.values[c], output->m_Values[size_t(c)], 1e-5f) << "time " << t << " curve " << c;
        for (uint32_t c = 0; c < 7; ++c)
        {
            std::unique_ptr<va::ClipMemory, void (*)(va::ClipMemory*)> fresh(va::CreateClipMemory(clip),
                                                                             &va::DestroyClipMemory);
            EXPECT_EQ(output->m_Values[c], va::EvaluateClipAtIndex(clip, va::ClipInput{t}, *fresh, c))
                << "time " << t << " curve " << c;
        }
    }
}

TEST(VelkranClip, TheStreamIsReadOnceForwardAndNeverPastItsClosingFrame)
{
    const va::MuscleClipBlob built = va::CreateClipMuscleConstant(MakeClip());
    const va::Clip& clip = *built->m_Clip;
    va::ClipMemory* memory = va::CreateClipMemory(clip);
    va::StreamedClipMemory& cache = memory->m_StreamedClipCache;
    va::SeekClip(clip.m_StreamedClip, cache, 1.0f);
    const uint32_t atOne = cache.readPosition;
    EXPECT_EQ(1.0f, cache.Segment(1).time) << "a key at exactly the time is consumed";
    // The same time again reads nothing; nor does NaN.
    va::StreamedCacheEntry marked = cache.Segment(1);
    marked.coefficients[3] = 42.0f;
    cache.SetSegment(1, marked);
    va::SeekClip(clip.m_StreamedClip, cache, 1.0f);
    EXPECT_EQ(42.0f, cache.Segment(1).coefficients[3]);
    EXPECT_EQ(atOne, cache.readPosition);
    va::SeekClip(clip.m_StreamedClip, cache, std::numeric_limits<float>::infinity());
    const uint32_t end = uint32_t(clip.m_StreamedClip.data.size() * 4) - 8;
    EXPECT_EQ(end, cache.readPosition) << "the +infinity frame stays unconsumed";
    va::SeekClip(clip.m_StreamedClip, cache, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(end, cache.readPosition) << "NaN reads nothing";
    va::DestroyClipMemory(memory);
}

// Every key of a frame lands on its curve whatever runs of neighbouring curves the frame holds:
// whole frames, runs of three broken by a gap, a long run at an odd start, every other curve, a
// clip whose count cuts a run, and frames naming one curve twice (the later key wins). Each
// sample must equal, bit for bit, the cubic of that curve's last key at or before the time.
TEST(VelkranClip, StreamedKeysLandOnTheirCurvesWhateverRunsAFrameHolds)
{
    constexpr int kCurves = 13;
    constexpr int kFrames = 12;
    struct Segment
    {
        float time;
        va::StreamedKey key;
    };
    auto keyed = [](int c, int k)
    {
        switch (k % 4)
        {
        case 0:
            return true;
        case 1:
            return c % 4 != 3;
        case 2:
            return c >= 3 && c <= 9;
        default:
            return c % 2 == 1;
        }
    };
    std::vector<std::vector<va::StreamedKey>> curves(kCurves);
    for (int c = 0; c < kCurves; ++c)
        for (int k = 0; k < kFrames; ++k)
            if (keyed(c, k))
                curves[size_t(c)].push_back(va::StreamedKey{float(k) * 0.125f, 0.5f * float(c) - float(k),
                                                            float(k % 3) - 0.25f * float(c), 1.0f + float(c * k),
                                                            float(c) + 0.01f * float(k)});
    // Each curve's segments as the stream gives them: the held first value, then its keys.
    auto segmentsOf = [](const std::vector<std::vector<va::StreamedKey>>& keys)
    {
        std::vector<std::vector<Segment>> segments(keys.size());
        for (size_t c = 0; c < keys.size(); ++c)
        {
            va::StreamedKey held;
            held.d = keys[c].front().d;
            segments[c].push_back({-std::numeric_limits<float>::max(), held});
            for (const va::StreamedKey& key : keys[c])
                segments[c].push_back({key.time, key});
        }
        return segments;
    };
    const va::StreamedClipDraft built = va::BuildStreamedClip(curves);

    // Curves named twice, in frames where every curve keys: a key renamed to the curve before it
    // (which then takes the later key) breaks a run of four at its fourth, second and third key.
    va::StreamedClipDraft duplicate = built;
    std::vector<std::vector<Segment>> duplicateSegments = segmentsOf(curves);
    const struct
    {
        int frame;
        uint32_t from;
    } renames[] = {{0, 3}, {4, 5}, {8, 10}};
    for (const auto& rename : renames)
    {
        const float time = float(rename.frame) * 0.125f;
        size_t at = 0;
        while (at + 2 <= duplicate.data.size() && WordFloat(duplicate.data[at]) != time)
            at += 2 + size_t(duplicate.data[at + 1]) * 5;
        ASSERT_LT(at + 2 + rename.from * 5, duplicate.data.size()) << "frame " << rename.frame;
        ASSERT_EQ(uint32_t(kCurves), duplicate.data[at + 1]) << "frame " << rename.frame;
        uint32_t& named = duplicate.data[at + 2 + rename.from * 5];
        ASSERT_EQ(rename.from, named);
        named = rename.from - 1;
        auto keyAt = [time](std::vector<Segment>& segments)
        { return std::find_if(segments.begin(), segments.end(), [time](const Segment& s) { return s.time == time; }); };
        std::vector<Segment>& from = duplicateSegments[rename.from];
        *keyAt(duplicateSegments[rename.from - 1]) = *keyAt(from);
        from.erase(keyAt(from));
    }
    va::StreamedClipDraft cut = built;
    cut.curveCount = 6; // the stream names curves past the clip's count: their keys are passed over

    const struct
    {
        const char* name;
        const va::StreamedClipDraft* draft;
        std::vector<std::vector<Segment>> segments;
    } cases[] = {{"built", &built, segmentsOf(curves)},
                 {"cut to six curves", &cut, segmentsOf(curves)},
                 {"a curve named twice", &duplicate, duplicateSegments}};
    // Forward through every frame and past the last, back (the stream replays), forward again.
    std::vector<float> times;
    for (int i = 0; i <= 3 * kFrames; ++i)
        times.push_back(float(i) * 0.0625f);
    times.insert(times.end(), {0.3f, 0.0f, 0.9f, 5.0f});
    for (const auto& c : cases)
    {
        velkran::memory::ChainedAllocator blob;
        va::StreamedClip clip;
        ASSERT_TRUE(va::FillClipPart(clip, *c.draft, blob));
        va::StreamedClipMemory memory;
        va::CreateStreamedClipMemory(clip, memory);
        std::vector<float> out(clip.curveCount, -1.0f);
        for (float t : times)
        {
            va::SampleClip(clip, memory, t, out.data());
            for (uint32_t curve = 0; curve < clip.curveCount; ++curve)
            {
                const std::vector<Segment>& segments = c.segments[curve];
                const Segment* last = &segments.front();
                for (const Segment& segment : segments)
                    if (segment.time <= t)
                        last = &segment;
                const float u = t - last->time;
                const va::StreamedKey& key = last->key;
                const float expected = ((key.a * u + key.b) * u + key.c) * u + key.d;
                EXPECT_EQ(expected, out[curve]) << c.name << ", time " << t << ", curve " << curve;
            }
        }
    }
}

// Fault: a memory for fewer curves than the streamed and dense parts hold got a negative count of
// constants, and evaluating copied that many.
TEST(VelkranClip, AMemoryForFewerCurvesEvaluatesFewerConstantsAndNeverANegativeCount)
{
    const va::MuscleClipBlob built = va::CreateClipMuscleConstant(MakeClip());
    const va::Clip& clip = *built->m_Clip;
    const struct
    {
        int32_t curves;
        int32_t constants;
    } cases[] = {{7, 3}, {5, 1}, {4, 0}, {1, 0}, {-5, 0}, {100, 3}};
    for (const auto& c : cases)
    {
        va::ClipMemory* memory = va::CreateClipMemory(clip, c.curves);
        EXPECT_EQ(c.constants, memory->m_ConstantClipValueCount) << c.curves << " curves";
        va::ClipOutput* output = va::CreateClipOutput(clip);
        ASSERT_TRUE(output->m_Values.Assign(7, -1.0f, velkran::GetHeapAllocator()));
        va::EvaluateClip(clip, va::ClipInput{0.0f}, *memory, *output);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i < c.constants ? 7.0f + float(i) : -1.0f, output->m_Values[size_t(4 + i)]) << c.curves;
        va::DestroyClipOutput(output);
        va::DestroyClipMemory(memory);
    }
}

// Fault: a dense part with curves but no frame read frame -1 in front of its samples.
TEST(VelkranClip, ADensePartWithoutFramesSamplesAsZero)
{
    va::DenseClip dense;
    dense.m_CurveCount = 2;
    dense.m_SampleRate = 30.0f;
    float out[2] = {5.0f, 5.0f};
    va::SampleClip(dense, 0.5f, out);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[1]);
    EXPECT_EQ(0.0f, va::SampleClipAtIndex(dense, 1, 0.5f));
}

TEST(VelkranClip, DenseFramesAreHitExactlyAndTheLastIsHeld)
{
    const va::MuscleClipBlob built = va::CreateClipMuscleConstant(MakeClip());
    const va::Clip& clip = *built->m_Clip;
    float out[2];
    for (int k = 0; k < 4; ++k)
    {
        va::SampleClip(clip.m_DenseClip, 0.5f + float(k) / 10.0f, out);
        EXPECT_NEAR(float(k), out[0], 1e-5f);
    }
    va::SampleClip(clip.m_DenseClip, 1e30f, out);
    EXPECT_EQ(3.0f, out[0]);
    EXPECT_EQ(103.0f, out[1]);
    // Less than a frame before the first the fraction keeps its sign: frames 0 and 1 extrapolate;
    // earlier still, frame 0.
    va::SampleClip(clip.m_DenseClip, 0.45f, out);
    EXPECT_NEAR(-0.5f, out[0], 1e-5f);
    EXPECT_NEAR(99.5f, out[1], 1e-4f);
    va::SampleClip(clip.m_DenseClip, 0.3f, out);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(100.0f, out[1]);
}
} // namespace
