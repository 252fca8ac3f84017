// The audio kit's low-pass unit (1 kHz, Q 1, at 48 kHz) over a million stereo samples of noise in
// blocks of 1024 frames, beside libsox's "lowpass -2" biquad of the same cutoff and width, one
// effect per side as sox runs it, over the same samples in its own 32-bit form. Both first filter
// the same block: every output sample within 1e-4 of the other's.
#include <benchmark/benchmark.h>
#include <sox.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Kits/FMOD/FMODUnits.h"

namespace
{
constexpr int kRate = 48000;
// This is 512 whole blocks of 1024, so the timed loops never meet a short last block.
constexpr size_t kFrames = 1 << 19; // 524,288 stereo frames: 1,048,576 samples
constexpr size_t kBlock = 1024;

// The interleaved noise is built once, on the first call. The fixed seed makes both filters work
// on the same samples, and amplitudes within 0.5 leave headroom for the conversion to 32 bits.
const std::vector<float>& Noise()
{
    static const std::vector<float> noise = []
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> amplitude(-0.5f, 0.5f);
        std::vector<float> made(2 * kFrames);
        for (float& sample : made)
            sample = amplitude(random);
        return made;
    }();
    return noise;
}

struct KitLowPass
{
    // Must stay declared before state: members are initialised in declaration order, and state's
    // initialiser hands out this mutex's address.
    std::recursive_mutex lock;
    const FMOD_DSP_DESCRIPTION* description = FMOD::BuiltinUnitDescription(FMOD_DSP_TYPE_LOWPASS);
    FMOD_DSP_STATE state = {nullptr, FMOD::NewBuiltinUnitState(FMOD_DSP_TYPE_LOWPASS, kRate, &lock)};
    KitLowPass()
    {
        description->setparameter(&state, 0, 1000);
        description->setparameter(&state, 1, 1);
    }
    ~KitLowPass() { description->release(&state); }
    // Both buffers are interleaved stereo, so frame at begins at float 2 * at. With 2500 frames
    // the blocks start at 0, 1024 and 2048 and hold 1024, 1024 and 452 frames. The same unit state
    // goes into every block and is not reset between calls.
    void Run(const float* in, float* out, size_t frames)
    {
        for (size_t at = 0; at < frames; at += kBlock)
        {
            const size_t count = std::min(kBlock, frames - at);
            // The callback takes a non-const input pointer, but here it points into the shared
            // constant noise, which must not be written to.
            description->read(&state, const_cast<float*>(in + 2 * at), out + 2 * at, unsigned(count), 2, 2);
        }
    }
};

// One "lowpass -2 1000 1q" effect per side, started for a mono 48 kHz signal.
struct SoxLowPass
{
    // Null marks a side that was never created; the destructor skips it.
    sox_effect_t* sides[2] = {};
    bool ready = false;
    SoxLowPass()
    {
        // The library is initialised once per process, however many of these objects are made.
        static const bool initialised = sox_init() == SOX_SUCCESS;
        const sox_effect_handler_t* handler = initialised ? sox_find_effect("lowpass") : nullptr;
        if (handler == nullptr)
            return;
        ready = true;
        for (sox_effect_t*& side : sides)
        {
            side = sox_create_effect(handler);
            // sox takes its options as non-const strings, hence local arrays rather than literals.
            // The q suffix makes the width a Q value, matching the kit's second parameter.
            char twoPole[] = "-2", cutoff[] = "1000", width[] = "1q";
            char* arguments[] = {twoPole, cutoff, width};
            sox_signalinfo_t signal = {};
            signal.rate = kRate;
            signal.channels = 1;
            signal.precision = 32;
            signal.length = SOX_UNSPEC;
            side->in_signal = signal;
            side->out_signal = signal;
            ready = ready && side != nullptr && sox_effect_options(side, 3, arguments) == SOX_SUCCESS &&
                    side->handler.start(side) == SOX_SUCCESS;
        }
    }
    ~SoxLowPass()
    {
        for (sox_effect_t* side : sides)
            if (side != nullptr)
            {
                if (side->handler.stop != nullptr)
                    side->handler.stop(side);
                sox_delete_effect(side);
            }
    }
    // Each side's samples, in sox's form, through its effect in blocks.
    void Run(const std::vector<sox_sample_t> (&in)[2], std::vector<sox_sample_t> (&out)[2], size_t frames)
    {
        for (int s = 0; s < 2; ++s)
            for (size_t at = 0; at < frames; at += kBlock)
            {
                // Both counts are in-out: flow reads them as input available and output room, then
                // overwrites them with what it used. The loop steps by kBlock regardless, relying
                // on the filter giving one sample out for each one in.
                size_t taken = std::min(kBlock, frames - at), given = taken;
                sides[s]->handler.flow(sides[s], in[s].data() + at, out[s].data() + at, &taken, &given);
            }
    }
};

// The noise split into sides in sox's 32-bit form.
void SplitForSox(const std::vector<float>& stereo, std::vector<sox_sample_t> (&sides)[2], size_t frames)
{
    // Side s of frame i is at 2 * i + s, so the right side of frame 3 is float 7. Scaling by 2^31
    // turns 0.5 into 1073741824; an input of 1.0 would not fit in 32 bits.
    for (int s = 0; s < 2; ++s)
    {
        sides[s].resize(frames);
        for (size_t i = 0; i < frames; ++i)
            sides[s][i] = sox_sample_t(std::lround(double(stereo[2 * i + size_t(s)]) * 2147483648.0));
    }
}

// Runs the comparison once and keeps the answer for both benchmarks. Each filter is newly made, so
// both start without earlier input. A sox effect that is not ready also counts as disagreement.
bool OutputsAgree()
{
    static const bool agree = []
    {
        constexpr size_t frames = 8 * kBlock;
        const std::vector<float>& noise = Noise();
        KitLowPass kit;
        std::vector<float> ours(2 * frames);
        kit.Run(noise.data(), ours.data(), frames);
        SoxLowPass sox;
        if (!sox.ready)
            return false;
        std::vector<sox_sample_t> in[2], out[2];
        SplitForSox(noise, in, frames);
        out[0].resize(frames);
        out[1].resize(frames);
        sox.Run(in, out, frames);
        double loudest = 0;
        for (size_t i = 0; i < frames; ++i)
            for (int s = 0; s < 2; ++s)
            {
                const double theirs = double(out[s][i]) / 2147483648.0;
                if (std::fabs(double(ours[2 * i + size_t(s)]) - theirs) > 1e-4)
                    return false;
                loudest = std::max(loudest, std::fabs(theirs));
            }
        // Two silent outputs would agree trivially, so sox's peak must also exceed 0.05, which is
        // 500 times the tolerance.
        return loudest > 0.05;
    }();
    return agree;
}

void BM_LowPass_Kit(benchmark::State& state)
{
    if (!OutputsAgree())
    {
        state.SkipWithError("the kit's low-pass and sox's disagree");
        return;
    }
    // A new unit, so nothing from the comparison carries over; across iterations its state does
    // continue.
    KitLowPass kit;
    std::vector<float> out(2 * kFrames);
    for (auto _ : state)
    {
        kit.Run(Noise().data(), out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * kFrames));
}
BENCHMARK(BM_LowPass_Kit)->Unit(benchmark::kMillisecond);

void BM_LowPass_Sox(benchmark::State& state)
{
    if (!OutputsAgree())
    {
        state.SkipWithError("the kit's low-pass and sox's disagree");
        return;
    }
    SoxLowPass sox;
    std::vector<sox_sample_t> in[2], out[2];
    // Splitting and converting happen before the timed loop, so only sox's filtering is measured.
    SplitForSox(Noise(), in, kFrames);
    out[0].resize(kFrames);
    out[1].resize(kFrames);
    for (auto _ : state)
    {
        sox.Run(in, out, kFrames);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }
    // Counts both sides, 1,048,576 samples per iteration, so the rate compares directly with the
    // kit's.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * kFrames));
}
BENCHMARK(BM_LowPass_Sox)->Unit(benchmark::kMillisecond);

BENCHMARK_COMPARE("BM_LowPass_Kit", "BM_LowPass_Sox", "<=1.0");
} // namespace
