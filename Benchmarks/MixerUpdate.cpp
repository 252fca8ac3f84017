// A mixer's values step mid-transition (64 groups, 256 effects, 4096 values, halfway from one
// snapshot to another, one value on its own law) with the groups' volumes turned into gains by the
// mixer's fast decibels, beside a plain loop of the same interpolation with std::pow gains. Both
// first give the same values and gains within the approximation's 1 %.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Tests/Support/AudioMixerConstantWriter.h"

namespace
{
using namespace audio::mixer;
constexpr uint32_t kGroups = 64, kEffects = 256, kValues = 4096;

struct Mixer
{
    CountingMixerAllocator allocator;
    AudioMixerConstant* constant = MakeSizedTestMixerConstant(allocator, kGroups, kEffects, kValues);
    AudioMixerMemory memory;
    std::vector<float> gains = std::vector<float>(kGroups);
    Mixer()
    {
        InitializeMixerValues(*constant, memory, 0);
        UpdateMixerValues(memory, 0.02f);
    }
    ~Mixer() { DestroyAudioMixerConstant(constant, allocator); }
    // Back to the start of the transition, then one step to halfway.
    void Step()
    {
        TransitionToSnapshot(memory, 0, 0);
        UpdateMixerValues(memory, 0);
        TransitionToSnapshot(memory, 1, 1);
        UpdateMixerValues(memory, 0.5f);
        for (uint32_t g = 0; g < kGroups; ++g)
            gains[g] = DecibelsToGain(memory.currentValues[constant->groups[g].volumeIndex]);
    }
};

struct Plain
{
    std::vector<float> from, to, current = std::vector<float>(kValues), gains = std::vector<float>(kGroups);
    std::vector<uint32_t> volumes;
    explicit Plain(const AudioMixerConstant& c)
        : from(c.snapshots[0].values.Get(), c.snapshots[0].values.Get() + kValues),
          to(c.snapshots[1].values.Get(), c.snapshots[1].values.Get() + kValues)
    {
        for (uint32_t g = 0; g < kGroups; ++g)
            volumes.push_back(c.groups[g].volumeIndex);
    }
    void Step(float t)
    {
        for (uint32_t i = 0; i < kValues; ++i)
            current[i] = from[i] == to[i] ? to[i] : from[i] + (to[i] - from[i]) * t;
        current[0] = from[0] == to[0] ? to[0] : from[0] + (to[0] - from[0]) * t * t;
        for (uint32_t g = 0; g < kGroups; ++g)
            gains[g] = current[volumes[g]] > -80 ? std::pow(10.0f, current[volumes[g]] / 20) : 0.0f;
    }
};

bool Agree()
{
    Mixer mixer;
    mixer.Step();
    Plain plain(*mixer.constant);
    plain.Step(0.5f);
    for (uint32_t i = 0; i < kValues; ++i)
        if (mixer.memory.currentValues[i] != plain.current[i])
            return false;
    for (uint32_t g = 0; g < kGroups; ++g)
        if (std::fabs(mixer.gains[g] - plain.gains[g]) > 0.01f * plain.gains[g])
            return false;
    return true;
}

void BM_MixerUpdate_Engine(benchmark::State& state)
{
    if (!Agree())
    {
        state.SkipWithError("the mixer's values and the plain loop's disagree");
        return;
    }
    Mixer mixer;
    for (auto _ : state)
    {
        mixer.Step();
        benchmark::DoNotOptimize(mixer.gains.data());
    }
}
BENCHMARK(BM_MixerUpdate_Engine);

void BM_MixerUpdate_PlainPow(benchmark::State& state)
{
    if (!Agree())
    {
        state.SkipWithError("the mixer's values and the plain loop's disagree");
        return;
    }
    Mixer mixer;
    Plain plain(*mixer.constant);
    for (auto _ : state)
    {
        // The same work as the engine's step: the way back to the start, then halfway.
        plain.Step(1.0f);
        plain.Step(0.5f);
        benchmark::DoNotOptimize(plain.gains.data());
    }
}
BENCHMARK(BM_MixerUpdate_PlainPow);
BENCHMARK_COMPARE("BM_MixerUpdate_Engine", "BM_MixerUpdate_PlainPow", "<=0.5");
} // namespace
