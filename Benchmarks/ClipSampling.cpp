// Sampling clips forward at 60 Hz. Streamed: 10,000 curves keyed 30 times a second over two
// seconds, read through the clip's stream (each key consumed once as playback passes it), beside the
// floor of a loop over the same cubics already found for each sampled time. Dense: 10,000 curves at
// 30 frames a second, beside a plain blend of the two frames around each time. Each pair's outputs
// agree before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Animation/Velkran/Clip.h"

namespace va = velkran::animation;

namespace
{
constexpr int kCurves = 10000;
constexpr float kSeconds = 2.0f;
constexpr int kKeysPerSecond = 30;
constexpr int kKeys = int(kSeconds) * kKeysPerSecond;
constexpr int kSamples = int(kSeconds) * 60; // the sampled times: i / 60 s

// Curve c, key k: a cubic from k / 30 s with coefficients made from c and k.
va::StreamedKey KeyOf(int c, int k)
{
    const float s = float((c * 7 + k * 13) % 101) * 0.01f;
    return va::StreamedKey{float(k) / float(kKeysPerSecond), s * 0.5f, -s, 1.0f + s, float(c % 17) - s};
}

float SampleTime(int i)
{
    return float(i) / 60.0f;
}

// The key a sampled time falls in: the last one at or before it.
int KeyAt(float time)
{
    int k = int(time * float(kKeysPerSecond));
    while (k + 1 < kKeys && KeyOf(0, k + 1).time <= time)
        ++k;
    while (k > 0 && KeyOf(0, k).time > time)
        --k;
    return k;
}

struct Streamed
{
    velkran::memory::ChainedAllocator blob;
    va::StreamedClip clip;
    // Per sampled time, per curve: its cubic, found beforehand.
    std::vector<va::StreamedKey> found;
    Streamed()
    {
        std::vector<std::vector<va::StreamedKey>> curves(kCurves);
        for (int c = 0; c < kCurves; ++c)
            for (int k = 0; k < kKeys; ++k)
                curves[size_t(c)].push_back(KeyOf(c, k));
        va::FillClipPart(clip, va::BuildStreamedClip(curves), blob);
        found.reserve(size_t(kSamples) * kCurves);
        for (int i = 0; i < kSamples; ++i)
        {
            const int k = KeyAt(SampleTime(i));
            for (int c = 0; c < kCurves; ++c)
                found.push_back(KeyOf(c, k));
        }
    }
    static const Streamed& Get()
    {
        static const Streamed s_Streamed;
        return s_Streamed;
    }
};

void SampleFloor(const std::vector<va::StreamedKey>& found, int i, float* out)
{
    const float time = SampleTime(i);
    const va::StreamedKey* keys = found.data() + size_t(i) * kCurves;
    for (int c = 0; c < kCurves; ++c)
    {
        const float u = time - keys[c].time;
        out[c] = ((keys[c].a * u + keys[c].b) * u + keys[c].c) * u + keys[c].d;
    }
}

// The engine's and the floor's outputs agree at every sampled time of a forward pass.
bool StreamedAgree(const Streamed& streamed)
{
    va::StreamedClipMemory memory;
    va::CreateStreamedClipMemory(streamed.clip, memory);
    std::vector<float> engine(kCurves), floor(kCurves);
    for (int i = 0; i < kSamples; ++i)
    {
        va::SampleClip(streamed.clip, memory, SampleTime(i), engine.data());
        SampleFloor(streamed.found, i, floor.data());
        for (int c = 0; c < kCurves; ++c)
            if (!(std::fabs(engine[size_t(c)] - floor[size_t(c)]) <= 1e-5f * (1.0f + std::fabs(floor[size_t(c)]))))
                return false;
    }
    return true;
}

// One iteration: one forward pass over the two seconds, from a fresh start of the stream.
void BM_ClipSamplingStreamed_Engine(benchmark::State& state)
{
    const Streamed& streamed = Streamed::Get();
    if (!StreamedAgree(streamed))
        state.SkipWithError("the stream and the found cubics disagree");
    va::StreamedClipMemory memory;
    va::CreateStreamedClipMemory(streamed.clip, memory);
    std::vector<float> out(kCurves);
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
        {
            va::SampleClip(streamed.clip, memory, SampleTime(i), out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kCurves);
}
BENCHMARK(BM_ClipSamplingStreamed_Engine)->Unit(benchmark::kMillisecond);

void BM_ClipSamplingStreamed_Floor(benchmark::State& state)
{
    const Streamed& streamed = Streamed::Get();
    std::vector<float> out(kCurves);
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
        {
            SampleFloor(streamed.found, i, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kCurves);
}
BENCHMARK(BM_ClipSamplingStreamed_Floor)->Unit(benchmark::kMillisecond);

struct Dense
{
    velkran::memory::ChainedAllocator blob;
    va::DenseClip clip;
    Dense()
    {
        va::DenseClipDraft draft;
        draft.m_FrameCount = kKeys + 1;
        draft.m_CurveCount = kCurves;
        draft.m_SampleRate = float(kKeysPerSecond);
        for (int f = 0; f <= kKeys; ++f)
            for (int c = 0; c < kCurves; ++c)
                draft.m_SampleArray.push_back(float((c * 7 + f * 13) % 101) * 0.01f);
        va::FillClipPart(clip, draft, blob);
    }
};

void LerpFrames(const va::DenseClip& dense, float time, float* out)
{
    const float t = time * dense.m_SampleRate;
    const int f0 = std::min(int(t), dense.m_FrameCount - 1);
    const int f1 = std::min(f0 + 1, dense.m_FrameCount - 1);
    const float fraction = t - float(int(t));
    const float* a = dense.m_SampleArray.data() + size_t(f0) * kCurves;
    const float* b = dense.m_SampleArray.data() + size_t(f1) * kCurves;
    for (int c = 0; c < kCurves; ++c)
        out[c] = a[c] + (b[c] - a[c]) * fraction;
}

void BM_ClipSamplingDense_Engine(benchmark::State& state)
{
    const Dense made;
    const va::DenseClip& dense = made.clip;
    std::vector<float> engine(kCurves), plain(kCurves);
    for (int i = 0; i < kSamples; ++i)
    {
        va::SampleClip(dense, SampleTime(i), engine.data());
        LerpFrames(dense, SampleTime(i), plain.data());
        if (engine != plain)
        {
            state.SkipWithError("the dense part and the plain blend disagree");
            break;
        }
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
        {
            va::SampleClip(dense, SampleTime(i), engine.data());
            benchmark::DoNotOptimize(engine.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kCurves);
}
BENCHMARK(BM_ClipSamplingDense_Engine)->Unit(benchmark::kMillisecond);

void BM_ClipSamplingDense_Plain(benchmark::State& state)
{
    const Dense made;
    const va::DenseClip& dense = made.clip;
    std::vector<float> out(kCurves);
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
        {
            LerpFrames(dense, SampleTime(i), out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples * kCurves);
}
BENCHMARK(BM_ClipSamplingDense_Plain)->Unit(benchmark::kMillisecond);

BENCHMARK_COMPARE("BM_ClipSamplingStreamed_Engine", "BM_ClipSamplingStreamed_Floor", "<=1.3");
BENCHMARK_COMPARE("BM_ClipSamplingDense_Engine", "BM_ClipSamplingDense_Plain", "<=1.0");
} // namespace
