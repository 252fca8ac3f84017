// The streamed and dense parts written from curves: the stream's keys and groups, read back as the
// curves' clamped values, and the curves it refuses; the dense frame count for a time range and
// rate (single precision, at least two frames), sampling read back, and the ranges and slots it
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Animation/Velkran/ClipEncoders.h"

namespace va = velkran::animation;

namespace
{
// Copies the bit pattern, so a float can sit beside integer words in one uint32_t vector.
// Comparisons are then exact to the bit, and 0.0f and -0.0f would count as different.
uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// The builder's stream as a record whose words lie in blob (no words when it has no room).
va::StreamedClip EncodedStream(va::StreamedClipBuilder& builder, velkran::memory::Allocator& blob)
{
    // The draft dies on return while the record refers to words in blob, so the caller must keep
    // blob alive for as long as it samples the clip.
    va::StreamedClipDraft draft;
    va::CreateStreamClipConstant(builder, draft);
    va::StreamedClip clip;
    va::FillClipPart(clip, draft, blob);
    return clip;
}

TEST(VelkranClipEncoders, AStreamHoldsALeadInEachSegmentAndATailGroupedByTimeAndEndsAtInfinity)
{
    AnimationCurveTpl<float> a;
    a.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    a.AddKey(KeyframeTpl<float>(1.0f, 2.0f));
    // Both curves share the key times 0 and 1, so their keys fall into the same groups and slot
    // order has to separate them.
    AnimationCurveTpl<float> b = a;
    b.GetKey(0).value = 5.0f;
    // A held segment: the left key's out-slope is infinite.
    b.GetKey(0).outSlope = std::numeric_limits<float>::infinity();
    // The second argument is no cap on keys: other tests here pass 0 and still add curves.
    va::StreamedClipBuilder builder(2, 6);
    // Slot 1 goes in before slot 0, so the expected words show that a group is ordered by slot and
    // not by order of adding.
    ASSERT_TRUE(va::AddCurveToStreamedClip(builder, 1, b));
    ASSERT_TRUE(va::AddCurveToStreamedClip(builder, 0, a));
    // A curve of two keys gives three stream keys: the lead-in holding its first value, the one
    // segment, and the tail holding its last value. Two curves make six.
    EXPECT_EQ(6u, builder.keys.size());
    va::StreamedClipDraft clip;
    va::CreateStreamClipConstant(builder, clip);
    EXPECT_EQ(2u, clip.curveCount);
    // A group is its time, its key count, then five words a key: slot and the cubic's a, b, c, d,
    // taken in time since the group. Curve a rises from 1 to 2 over one second with flat ends,
    // giving -2, 3, 0, 1; at u = 0.5 that is -0.25 + 0.75 + 0 + 1 = 1.5. The whole stream is 3 *
    // (2 + 2 * 5) + 2 = 38 words.
    const float lowest = -std::numeric_limits<float>::max();
    // Three groups of both curves in slot order (lead-in, segment, tail), then the end group.
    const std::vector<uint32_t> expected = {
        Word(lowest), 2, 0, Word(0), Word(0), Word(0), Word(1), 1, Word(0), Word(0), Word(0), Word(5),
        Word(0), 2, 0, Word(-2), Word(3), Word(0), Word(1), 1, Word(0), Word(0), Word(0), Word(5),
        Word(1), 2, 0, Word(0), Word(0), Word(0), Word(2), 1, Word(0), Word(0), Word(0), Word(2),
        Word(std::numeric_limits<float>::infinity()), 0};
    EXPECT_EQ(expected, std::vector<uint32_t>(clip.data.begin(), clip.data.end()));

    // The draft still holds the 38 words from above, so this also shows that a new stream replaces
    // the old one instead of being appended to it.
    va::StreamedClipBuilder empty(0, 0);
    va::CreateStreamClipConstant(empty, clip);
    EXPECT_EQ((std::vector<uint32_t>{Word(std::numeric_limits<float>::infinity()), 0}),
              std::vector<uint32_t>(clip.data.begin(), clip.data.end()));
}

TEST(VelkranClipEncoders, ACurveWithATimeNotFiniteOrNoKeysIsNotAdded)
{
    va::StreamedClipBuilder builder(4, 0);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        AnimationCurveTpl<Vector3f> curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 1.0f, 1.0f)));
        curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(1.0f, 1.0f, 1.0f)));
        curve.AddKey(KeyframeTpl<Vector3f>(3.0f, Vector3f(1.0f, 1.0f, 1.0f)));
        // Inside the range, where a look at the ends alone does not see it.
        curve.GetKey(1).time = bad;
        EXPECT_FALSE(va::AddCurveToStreamedClip(builder, 0, curve)) << bad;
        // Here the bad time is the last one, unlike the curve above, where it sits between good
        // ones.
        const float times[] = {0.0f, bad};
        const int values[] = {1, 2};
        EXPECT_FALSE(va::AddIntegerCurveToStreamedClip(builder, 3, times, values, 2)) << bad;
    }
    EXPECT_FALSE(va::AddCurveToStreamedClip(builder, 0, AnimationCurveTpl<float>()));
    // Refusal is all or nothing: the good keys at time 0 that came before a bad one must not stay
    // behind in the builder.
    EXPECT_TRUE(builder.keys.empty());
}

TEST(VelkranClipEncoders, AStreamReadsBackAsItsCurvesClampedValuesAndSteppedValuesHold)
{
    AnimationCurveTpl<float> wave;
    for (int k = 0; k < 7; ++k)
    {
        KeyframeTpl<float> key(0.3f * float(k) + 0.1f, std::sin(float(k)));
        key.inSlope = key.outSlope = std::cos(float(k)) * 2.0f;
        wave.AddKey(key);
    }
    AnimationCurveTpl<Quaternionf> turn;
    turn.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    turn.AddKey(KeyframeTpl<Quaternionf>(1.5f, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)));
    // Six slots: the wave in 0, the quaternion's x, y, z, w in 1 to 4, the integer curve in 5.
    va::StreamedClipBuilder builder(6, 0);
    ASSERT_TRUE(va::AddCurveToStreamedClip(builder, 0, wave));
    ASSERT_TRUE(va::AddCurveToStreamedClip(builder, 1, turn));
    const float times[] = {0.4f, 1.0f, 1.2f};
    const int values[] = {7, -3, 12};
    ASSERT_TRUE(va::AddIntegerCurveToStreamedClip(builder, 5, times, values, 3));
    velkran::memory::ChainedAllocator blob;
    const va::StreamedClip clip = EncodedStream(builder, blob);
    // One memory serves the whole loop. The times only rise, so this is forward playback.
    va::StreamedClipMemory memory;
    va::CreateStreamedClipMemory(clip, memory);
    for (int i = 0; i <= 1000; ++i)
    {
        // Runs from -0.2 to 2.3, past both ends of the wave's keys at 0.1 and 1.9, so the held
        // lead-in and tail are sampled too.
        const float t = 2.5f * float(i) / 1000.0f - 0.2f;
        float out[6];
        va::SampleClip(clip, memory, t, out);
        EXPECT_NEAR(wave.EvaluateClamp(t), out[0], 1e-5f) << t;
        const Quaternionf q = turn.EvaluateClamp(t);
        // Both keys have x and z at zero, so y and w carry the whole turn.
        EXPECT_NEAR(q.y, out[2], 1e-5f) << t;
        EXPECT_NEAR(q.w, out[4], 1e-5f) << t;
        // A stepped value must come back exactly, with no tolerance. Before its first time, 0.4,
        // the curve already gives 7, and a step takes effect at its own time: t = 1.0 gives -3.
        EXPECT_EQ(t < 1.0f ? 7.0f : t < 1.2f ? -3.0f : 12.0f, out[5]) << t;
    }
}

TEST(VelkranClipEncoders, AnObjectCurveStepsThroughTheIndicesOfTheObjectsItAppendsToTheMapping)
{
    va::StreamedClipBuilder builder(1, 0);
    // Two entries are already there, so the first object appended gets index 2.
    std::vector<int> mapping = {11, 12};
    const float times[] = {0.0f, 0.5f, 1.0f};
    const int objects[] = {40, 41, 40};
    ASSERT_TRUE(va::AddMappedPPtrCurveToStreamedClip(builder, 0, mapping, times, objects, 3));
    // Object 40 is appended twice and not looked up: its two keys step to indices 2 and 4.
    EXPECT_EQ((std::vector<int>{11, 12, 40, 41, 40}), mapping);
    const float nan[] = {0.0f, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_FALSE(va::AddMappedPPtrCurveToStreamedClip(builder, 0, mapping, nan, objects, 2));
    // The refused curve must leave the mapping alone too, or later indices would shift.
    EXPECT_EQ(5u, mapping.size());
    velkran::memory::ChainedAllocator blob;
    const va::StreamedClip clip = EncodedStream(builder, blob);
    va::StreamedClipMemory memory;
    va::CreateStreamedClipMemory(clip, memory);
    for (const auto& [t, index] : std::vector<std::pair<float, float>>{{-1.0f, 2}, {0.4f, 2}, {0.5f, 3}, {2.0f, 4}})
    {
        // No case expects -1, so an output left unwritten fails.
        float out = -1.0f;
        va::SampleClip(clip, memory, t, &out);
        EXPECT_EQ(index, out) << t;
    }
}

TEST(VelkranClipEncoders, DenseFrameCountsCountInSinglePrecisionWithAtLeastTwoFrames)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float begin, stop, rate;
        // The rows fit the whole frames in the range plus two: 0.5 s at 30 is 15 + 2 = 17, and
        // 1.01 s is 30 + 2 = 32. Zero means the range is too long, whereas an empty, reversed or
        // non-finite one gets two.
        int64_t frames;
    } cases[] = {
        {0.0f, 1.0f, 30.0f, 32},  {0.0f, 0.5f, 30.0f, 17}, {0.0f, 0.0f, 30.0f, 2}, {0.0f, 0.0333f, 30.0f, 2},
        {0.0f, 1.01f, 30.0f, 32}, {1.0f, 0.0f, 30.0f, 2},  {inf, -inf, 30.0f, 2},  {0.0f, nan, 30.0f, 2},
        {0.0f, 1.0f, inf, 2},     {0.0f, 1e9f, 30.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.frames, va::DenseClipFrameCount(c.begin, c.stop, c.rate))
            << c.begin << " to " << c.stop << " at " << c.rate;
}

TEST(VelkranClipEncoders, ADenseClipTooLargeOrOfNoFiniteRangeIsRefusedOrGivenTwoFrames)
{
    va::DenseClipDraft clip;
    // A range of 1e9 s wraps 32 bits as frames times curves; it is refused whole.
    EXPECT_FALSE(va::CreateDenseClip(clip, 20, 0.0f, 1e9f, 30.0f));
    EXPECT_EQ(0, clip.m_FrameCount);
    EXPECT_TRUE(clip.m_SampleArray.empty());
    // Within int but past the sample ceiling.
    EXPECT_FALSE(va::CreateDenseClip(clip, 1000, 0.0f, 10000.0f, 30.0f));
    // About 300,000 frames times 1000 curves is 3e8 samples, below the int limit of about 2.1e9.
    EXPECT_TRUE(clip.m_SampleArray.empty());
    // Times never set.
    ASSERT_TRUE(va::CreateDenseClip(clip, 3, std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), 30.0f));
    EXPECT_EQ(2, clip.m_FrameCount);
    // Two frames of three curves.
    EXPECT_EQ(6u, clip.m_SampleArray.size());
    // Slots outside the clip are not written.
    AnimationCurveTpl<Vector3f> curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    // A vector needs three slots in a row, so in this clip of three it fits only at slot 0. From
    // slot 1 its first two components would have room, yet the samples must stay zero.
    EXPECT_FALSE(va::AddCurveToDenseClip(clip, 1, curve));
    EXPECT_FALSE(va::AddCurveToDenseClip(clip, -1, curve));
    for (float sample : clip.m_SampleArray)
        EXPECT_EQ(0.0f, sample);
}

TEST(VelkranClipEncoders, DenseSamplesReadBackAsTheCurvesClampedValuesAtEveryTime)
{
    AnimationCurveTpl<float> line;
    // Its kinks fall on frames 6 and 24.
    line.AddKey(KeyframeTpl<float>(0.2f, 1.0f));
    line.AddKey(KeyframeTpl<float>(0.8f, 3.0f));
    // The slope is the rise over the run, (3 - 1) / (0.8 - 0.2), which makes the segment straight.
    // A kink midway between frames would be blended off by up to 3.33 / 30 / 4 = 0.028, far over
    // the tolerance below.
    line.GetKey(0).outSlope = line.GetKey(1).inSlope = 2.0f / 0.6f;
    AnimationCurveTpl<Vector3f> path;
    path.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 1.0f, 2.0f)));
    path.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3.0f, -1.0f, 2.0f)));
    path.GetKey(0).outSlope = path.GetKey(1).inSlope = Vector3f(3.0f, -2.0f, 0.0f);
    AnimationCurveTpl<Quaternionf> turn;
    turn.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    turn.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)));

    va::DenseClipDraft draft;
    // Eight slots: the line in 0, the path in 1 to 3, the turn in 4 to 7.
    ASSERT_TRUE(va::CreateDenseClip(draft, 8, 0.0f, 1.0f, 30.0f));
    ASSERT_EQ(32, draft.m_FrameCount);
    ASSERT_TRUE(va::AddCurveToDenseClip(draft, 0, line));
    ASSERT_TRUE(va::AddCurveToDenseClip(draft, 1, path));
    ASSERT_TRUE(va::AddCurveToDenseClip(draft, 4, turn));
    velkran::memory::ChainedAllocator blob;
    va::DenseClip clip;
    ASSERT_TRUE(va::FillClipPart(clip, draft, blob));
    // At the frames exactly, and between them within what linear blending of 30 frames a second
    // allows for these gentle curves; past the end the last frame holds.
    for (int i = 0; i <= 1000; ++i)
    {
        const float t = 1.1f * float(i) / 1000.0f;
        float out[8];
        va::SampleClip(clip, t, out);
        // Frame 31 is the last of the 32, at about 1.033 s, while t runs on to 1.1. The curves are
        // evaluated at the clamped time to match the held frame.
        const float clamped = std::min(t, float(31) / 30.0f);
        // Measured in frames: t = 0.55 lies at 16.5 and gets the wider tolerance. With this step
        // only t = 0 and the clamped times, from i = 940 on, count as on a frame.
        const bool onFrame = std::fabs(clamped * 30.0f - std::round(clamped * 30.0f)) < 1e-4f;
        const float tolerance = onFrame ? 1e-5f : 2e-3f;
        EXPECT_NEAR(line.EvaluateClamp(clamped), out[0], tolerance) << t;
        const Vector3f p = path.EvaluateClamp(clamped);
        EXPECT_NEAR(p.x, out[1], tolerance) << t;
        EXPECT_NEAR(p.y, out[2], tolerance) << t;
        EXPECT_NEAR(p.z, out[3], tolerance) << t;
        const Quaternionf q = turn.EvaluateClamp(clamped);
        EXPECT_NEAR(q.y, out[5], tolerance) << t;
        EXPECT_NEAR(q.w, out[7], tolerance) << t;
    }
}
} // namespace
