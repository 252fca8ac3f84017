/*
 * Runs the fader, send and receive steps of a mixer on interleaved float blocks, and measures
 * levels on the fader's output. The fader ramps its gain from where the last block ended to the
 * current target, then feeds the result to the meters and to a separate loudness estimate used for
 * suspending. A send adds its scaled input into the side-chain buffer while passing the signal
 * through, and a receive adds that buffer to its own input. State carried between blocks sits
 * behind each effect's data pointer, and settings are read from relaxed atomics once per block.
 */
#include "Runtime/Audio/mixer/AudioMixerMeteringDSP.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

namespace audio
{
namespace mixer
{
// Gives the per-step coefficient for a one-pole smoother that covers the fraction a of a jump in n
// steps. For a = 0.99 and n = 14400 it is 1 - 0.01^(1/14400), about 0.00032. With n at or below
// zero it is 1, so the smoother lands on its input at once.
float AudioMeasurement_GetTimeConstant(float a, float n)
{
    return n <= 0 ? 1.0f : 1.0f - std::pow(1.0f - a, 1.0f / n);
}

void ChannelGroupData::Prepare(float sampleRate)
{
    // A zero or negative rate falls back to 48000, which also keeps the division for the hold
    // decay valid.
    const float rate = sampleRate > 0 ? sampleRate : 48000.0f;
    meanSquareCoefficient = AudioMeasurement_GetTimeConstant(0.99f, 0.3f * rate);
    // Taking the coefficient from 1 leaves a plain multiplier, 0.1^(1 / (1.7 rate)), so an
    // undisturbed peak falls to a tenth in 1.7 seconds.
    peakRelease = 1 - AudioMeasurement_GetTimeConstant(0.9f, 1.7f * rate);
    // 10^(-0.5 / R) through the mixer's fast power of two (a level of -10 / R dB).
    holdDecay = DecibelsToGain(-10.0f / rate);
    holdSamples = int32_t(2 * rate);
}

float ChannelGroupData::GetMeasuredVULevel(int channel) const
{
    // Any index from 8 up asks for the loudest channel instead of a single one. A negative index
    // is not caught and must not be passed.
    return std::sqrt(channel >= 8 ? maximumMeanSquare : channels[channel].meanSquare);
}

float ChannelGroupData::GetMeasuredPeakLevel(int channel) const
{
    return std::sqrt(channel >= 8 ? maximumHeldMeanSquare : channels[channel].heldMeanSquare);
}

void ChannelGroupData::CountDown(int32_t frames)
{
    // A failed exchange reloads seen, so the subtraction is redone on the newest count and a value
    // stored meanwhile by another thread is not overwritten. The count stops at 0: 300 left and a
    // block of 512 frames gives 0.
    int32_t seen = suspendCountdown.load(std::memory_order_relaxed);
    while (seen > 0 &&
           !suspendCountdown.compare_exchange_weak(seen, std::max(seen - frames, 0), std::memory_order_relaxed))
    {
    }
}

namespace
{
// A new value against its held one: a larger one is held for the hold time, the held one falls by
// the decay once its hold has run out.
void Hold(float value, float& held, int32_t& counter, const ChannelGroupData& data)
{
    if (value > held)
    {
        held = value;
        counter = data.holdSamples;
        return;
    }
    // The counter is tested before it is lowered, so a hold of 2 keeps the value for two calls and
    // the third is the first to decay it. An equal value does not restart the hold.
    const int32_t before = counter--;
    if (before < 1)
        held = held * data.holdDecay + 1e-16f;
}

void Meter(ChannelGroupData& data, const float* samples, unsigned int frames, int channels)
{
    // Channels past the eighth are not metered, but the sample index still strides over the full
    // channel count.
    const int metered = std::min(channels, 8);
    if (metered <= 0)
    {
        data.maximumPeak = data.maximumHeldPeak = data.maximumMeanSquare = data.maximumHeldMeanSquare = 0;
        return;
    }
    for (unsigned int f = 0; f < frames; ++f)
    {
        float most = 0, mostHeld = 0;
        for (int c = 0; c < metered; ++c)
        {
            ChannelGroupData::ChannelMeter& meter = data.channels[c];
            const float x = samples[f * unsigned(channels) + unsigned(c)];
            // The tiny constant keeps the state from sinking into denormals, which are slow to
            // compute with, during silence.
            meter.meanSquare += (x * x - meter.meanSquare) * data.meanSquareCoefficient + 1e-16f;
            Hold(meter.meanSquare, meter.heldMeanSquare, meter.meanSquareHold, data);
            most = std::max(most, meter.meanSquare);
            mostHeld = std::max(mostHeld, meter.heldMeanSquare);
        }
        // Overwritten every frame, so after the block these hold the loudest channel at the last
        // frame, not the maximum over the block.
        data.maximumMeanSquare = most;
        data.maximumHeldMeanSquare = mostHeld;
    }
    for (unsigned int f = 0; f < frames; ++f)
    {
        float most = 0, mostHeld = 0;
        for (int c = 0; c < metered; ++c)
        {
            ChannelGroupData::ChannelMeter& meter = data.channels[c];
            float p = std::fabs(samples[f * unsigned(channels) + unsigned(c)]);
            // Peaks rise instantly and fall by the release multiplier. The decayed value replaces
            // the sample even where it drops slightly below it.
            if (p < meter.peak)
                p = meter.peak * data.peakRelease + 1e-16f;
            meter.peak = p;
            Hold(p, meter.heldPeak, meter.peakHold, data);
            most = std::max(most, meter.peak);
            mostHeld = std::max(mostHeld, meter.heldPeak);
        }
        data.maximumPeak = most;
        data.maximumHeldPeak = mostHeld;
    }
}

// The fader's ramp: frame k of the block at start + k step, each channel of a frame at the same
// gain. Where a vector holds whole frames (1, 2, 4 or 8 channels) the frames' indices go a vector
// at a time, converted from integers, so every sample sees the same two operations as the scalar
// ramp and the same bits. Out may be in.
typedef float RampFloat4 __attribute__((vector_size(16)));
typedef int32_t RampInt4 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef float RampFloat8 __attribute__((vector_size(32)));
typedef int32_t RampInt8 __attribute__((vector_size(32)));
#endif

// Past 2^24 frames an index is no longer exact as an integer vector's float; no block comes near.
constexpr unsigned int kVectorRampFrames = 1u << 24;

void RampScalar(const float* in, float* out, size_t first, unsigned int frames, unsigned int channels, float start,
                float step)
{
    for (unsigned int k = unsigned(first / channels); k < frames; ++k)
    {
        const float gain = start + float(k) * step;
        for (unsigned int c = 0; c < channels; ++c)
            out[size_t(k) * channels + c] = in[size_t(k) * channels + c] * gain;
    }
}

// The vectors' part of the block; gives the samples done (a whole number of frames).
template<class F, class I>
[[gnu::always_inline]] inline size_t RampVectors(const float* in, float* out, unsigned int frames,
                                                 unsigned int channels, float start, float step)
{
    constexpr unsigned int kLanes = sizeof(F) / sizeof(float);
    I frame;
    // Lanes of the same frame share an index: two channels in four lanes start as 0, 0, 1, 1 and
    // advance by 2.
    for (unsigned int lane = 0; lane < kLanes; ++lane)
        frame[lane] = int32_t(lane / channels);
    const int32_t advance = int32_t(kLanes / channels);
    const size_t samples = size_t(frames) * channels, whole = samples / kLanes * kLanes;
    // Two vectors a step, so that the loop's own work does not hold back the stores.
    I next = frame + advance;
    size_t i = 0;
    for (; i + 2 * kLanes <= whole; i += 2 * kLanes)
    {
        F x, y;
        // Copying through memcpy allows buffers with no vector alignment.
        std::memcpy(&x, in + i, sizeof(x));
        std::memcpy(&y, in + i + kLanes, sizeof(y));
        x *= __builtin_convertvector(frame, F) * step + start;
        y *= __builtin_convertvector(next, F) * step + start;
        std::memcpy(out + i, &x, sizeof(x));
        std::memcpy(out + i + kLanes, &y, sizeof(y));
        frame += 2 * advance;
        next += 2 * advance;
    }
    // At most one whole vector can remain after the paired loop.
    if (i < whole)
    {
        F x;
        std::memcpy(&x, in + i, sizeof(x));
        x *= __builtin_convertvector(frame, F) * step + start;
        std::memcpy(out + i, &x, sizeof(x));
    }
    return whole;
}

size_t Ramp4(const float* in, float* out, unsigned int frames, unsigned int channels, float start, float step)
{
    return RampVectors<RampFloat4, RampInt4>(in, out, frames, channels, start, step);
}

#if defined(__x86_64__)
// Only this function is built for AVX2, so the CPU must be checked before calling it. The shared
// body is force-inlined to be compiled for the same target.
[[gnu::target("avx2")]] size_t Ramp8(const float* in, float* out, unsigned int frames, unsigned int channels,
                                     float start, float step)
{
    return RampVectors<RampFloat8, RampInt8>(in, out, frames, channels, start, step);
}
#endif

void Ramp(const float* in, float* out, unsigned int frames, unsigned int channels, float start, float step)
{
    if (channels == 0)
        return;
    size_t done = 0;
    if (frames < kVectorRampFrames)
    {
#if defined(__x86_64__)
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide && 8 % channels == 0)
            done = Ramp8(in, out, frames, channels, start, step);
        else
#endif
            if (4 % channels == 0)
            done = Ramp4(in, out, frames, channels, start, step);
    }
    // Finishes what the vectors left, or does the whole block if none ran. Five stereo frames in
    // four lanes give 8 samples done, so this resumes at frame 4.
    RampScalar(in, out, done, frames, channels, start, step);
}
} // namespace

int AudioMixerFaderProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames, int,
                                   int outChannels)
{
    ChannelGroupData& data = *static_cast<ChannelGroupData*>(state->effectData);
    const int32_t flags = data.flags.load(std::memory_order_relaxed);
    const float target = data.targetGain.load(std::memory_order_relaxed);
    const size_t samples = size_t(frames) * size_t(std::max(outChannels, 0));
    if ((flags & ChannelGroupData::kApplyGain) != 0 && std::fabs(target - 1) >= 0.001f && frames > 0)
    {
        // The target is reached at the first frame of the next block: from 0 to 0.5 over 4 frames
        // the gains are 0, 0.125, 0.25 and 0.375, and the stored gain becomes 0.5.
        const float step = (target - data.currentGain) / float(frames);
        Ramp(in, out, frames, unsigned(std::max(outChannels, 0)), data.currentGain, step);
        data.currentGain += float(frames) * step;
    }
    else if (in != out && samples != 0)
        std::memmove(out, in, samples * sizeof(float));
    // Reads the output, so the meters show the level after the gain.
    if ((flags & ChannelGroupData::kMeasureMeters) != 0)
        Meter(data, out, frames, outChannels);
    if ((flags & ChannelGroupData::kMeasureSuspendLevel) != 0)
    {
        float level = data.suspendLevel.load(std::memory_order_relaxed);
        for (unsigned int f = 0; f < frames; ++f)
        {
            float loudest = 0;
            for (int c = 0; c < outChannels; ++c)
                loudest = std::max(loudest, std::fabs(out[f * unsigned(outChannels) + unsigned(c)]));
            // Smooths the square of each frame's loudest channel, working on a local copy so the
            // atomic is written once per block.
            level += (loudest * loudest - level) * data.meanSquareCoefficient + 1e-16f;
        }
        data.suspendLevel.store(level, std::memory_order_relaxed);
        data.CountDown(int32_t(frames));
    }
    return 0;
}

int AudioMixerSendProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames,
                                  int inChannels, int)
{
    EffectMemory& send = *static_cast<EffectMemory*>(state->effectData);
    const size_t samples = size_t(frames) * size_t(std::max(inChannels, 0));
    if (in != out && samples != 0)
        std::memmove(out, in, samples * sizeof(float));
    const float wet = send.wetLevel.load(std::memory_order_relaxed);
    if (state->sideChainBuffer != nullptr && samples != 0)
    {
        // This ramp steps per sample rather than per frame, so neighbouring channels of a frame
        // get slightly different gains.
        const float step = (wet - send.sendLevel) / float(samples);
        for (size_t k = 0; k < samples; ++k)
            state->sideChainBuffer[k] += in[k] * (send.sendLevel + float(k) * step);
    }
    // Taken over even without a side-chain buffer, so a later block that has one does not ramp
    // from an outdated level.
    send.sendLevel = wet;
    return 0;
}

int AudioMixerReceiveProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames,
                                     int inChannels, int)
{
    const size_t samples = size_t(frames) * size_t(std::max(inChannels, 0));
    const float* slice = state->sideChainBuffer;
    // Without a side-chain buffer this is a plain copy. Each sample is read before its slot is
    // written, so in and out may be the same buffer.
    for (size_t k = 0; k < samples; ++k)
        out[k] = in[k] + (slice != nullptr ? slice[k] : 0.0f);
    return 0;
}
} // namespace mixer
} // namespace audio
