// A script's samples written into and read from a 16-bit sound: a million stereo frames converted
// from floats to 16-bit samples and back, beside libsamplerate's src_float_to_short_array and
// src_short_to_float_array over the same samples. Both first convert the same samples: every
// stored value within one step of the other's (they round, the sound truncates), every value read
// back equal.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Runtime/Audio/sound/SampleFormats.h"

namespace
{
// Times two conversions, float to 16-bit and back, each done once by the sound code and once by
// libsamplerate. All four runs draw on one lazily made array of random samples and start by asking
// OutputsAgree, which does its work once and keeps the answer. A run that gets false reports an
// error and returns before its timing loop. Buffers are allocated ahead of the loops, so only the
// conversions are timed.
constexpr size_t kSamples = 2 << 20; // 1,048,576 stereo frames

const std::vector<float>& Samples()
{
    static const std::vector<float> samples = []
    {
        // The fixed seed gives the check and all four runs the same input, and repeats it from one
        // start of a given build to the next. Amplitudes are drawn from -1 up to 1.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
        std::vector<float> made(kSamples);
        for (float& sample : made)
            sample = amplitude(random);
        return made;
    }();
    return samples;
}

bool OutputsAgree()
{
    // The first caller pays for the comparison, outside its timed loop; later callers read the
    // stored result.
    static const bool agree = []
    {
        const std::vector<float>& samples = Samples();
        std::vector<int16_t> ours(kSamples);
        std::vector<short> theirs(kSamples);
        audio::FloatsToSamples(FMOD_SOUND_FORMAT_PCM16, samples.data(), uint32_t(kSamples), ours.data());
        src_float_to_short_array(samples.data(), theirs.data(), int(kSamples));
        // A scaled value of 100.7 is stored as 100 when truncated and as 101 when rounded, so a
        // difference of 1 passes and 2 fails.
        for (size_t i = 0; i < kSamples; ++i)
            if (std::abs(int(ours[i]) - int(theirs[i])) > 1)
                return false;
        std::vector<float> readOurs(kSamples), readTheirs(kSamples);
        // Both sides read back the same stored array, ours. If each read its own, the one-step
        // differences allowed above would break the exact comparison below.
        audio::SamplesToFloats(FMOD_SOUND_FORMAT_PCM16, ours.data(), uint32_t(kSamples), readOurs.data());
        src_short_to_float_array(ours.data(), readTheirs.data(), int(kSamples));
        for (size_t i = 0; i < kSamples; ++i)
            if (readOurs[i] != readTheirs[i])
                return false;
        return true;
    }();
    return agree;
}

void BM_SetData_Sound(benchmark::State& state)
{
    if (!OutputsAgree())
        return state.SkipWithError("the sound's conversion and libsamplerate's disagree");
    std::vector<int16_t> stored(kSamples);
    for (auto _ : state)
    {
        // OutputsAgree has already built the samples, so calling Samples() here only fetches the
        // finished array.
        audio::FloatsToSamples(FMOD_SOUND_FORMAT_PCM16, Samples().data(), uint32_t(kSamples), stored.data());
        benchmark::DoNotOptimize(stored.data());
    }
    // Items are single samples, not stereo frames: 2,097,152 for each iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
}
BENCHMARK(BM_SetData_Sound)->Unit(benchmark::kMillisecond);

void BM_SetData_Samplerate(benchmark::State& state)
{
    if (!OutputsAgree())
        return state.SkipWithError("the sound's conversion and libsamplerate's disagree");
    std::vector<short> stored(kSamples);
    for (auto _ : state)
    {
        // The library takes its length as an int, which 2,097,152 fits.
        src_float_to_short_array(Samples().data(), stored.data(), int(kSamples));
        benchmark::DoNotOptimize(stored.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
}
BENCHMARK(BM_SetData_Samplerate)->Unit(benchmark::kMillisecond);

void BM_GetData_Sound(benchmark::State& state)
{
    if (!OutputsAgree())
        return state.SkipWithError("the sound's conversion and libsamplerate's disagree");
    std::vector<int16_t> stored(kSamples);
    // The input is prepared once before the loop, so that only the conversion back to floats is
    // timed.
    audio::FloatsToSamples(FMOD_SOUND_FORMAT_PCM16, Samples().data(), uint32_t(kSamples), stored.data());
    std::vector<float> read(kSamples);
    for (auto _ : state)
    {
        audio::SamplesToFloats(FMOD_SOUND_FORMAT_PCM16, stored.data(), uint32_t(kSamples), read.data());
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
}
BENCHMARK(BM_GetData_Sound)->Unit(benchmark::kMillisecond);

void BM_GetData_Samplerate(benchmark::State& state)
{
    if (!OutputsAgree())
        return state.SkipWithError("the sound's conversion and libsamplerate's disagree");
    std::vector<short> stored(kSamples);
    // This run's input comes from the library's own conversion, so it may differ by one step from
    // what the sound's run reads.
    src_float_to_short_array(Samples().data(), stored.data(), int(kSamples));
    std::vector<float> read(kSamples);
    for (auto _ : state)
    {
        src_short_to_float_array(stored.data(), read.data(), int(kSamples));
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSamples));
}
BENCHMARK(BM_GetData_Samplerate)->Unit(benchmark::kMillisecond);

// An aim of 1.0 asks the sound's conversion to take no longer than the library's; the line below
// asks the same for reading.
BENCHMARK_COMPARE("BM_SetData_Sound", "BM_SetData_Samplerate", "<=1.0");
BENCHMARK_COMPARE("BM_GetData_Sound", "BM_GetData_Samplerate", "<=1.0");
} // namespace
