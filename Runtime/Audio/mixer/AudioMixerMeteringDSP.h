#pragma once
// The mixer's own units, run on the kit's mixer thread once a block through the effect host: the
// group fader ("VUFader" at a group's head, "EmbeddedFader" in its chain), which ramps the group's
// gain across each block and meters its levels, and the "Send" / "Receive" pair, which move signal
// between groups through side-chain slices. The main thread writes a fader's target gain, flags and
// suspend countdown and a send's wet level; the rest is written here only.
#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioPluginInterface.h"

namespace audio
{
namespace mixer
{
// 1 - (1 - a)^(1 / n), 1 when n <= 0: the one-pole coefficient that goes a of the way in n samples.
float AudioMeasurement_GetTimeConstant(float a, float n);

struct ChannelGroupData
{
    enum : int32_t
    {
        kApplyGain = 1,
        kMeasureMeters = 2,
        kMeasureSuspendLevel = 4
    };
    struct ChannelMeter
    {
        float peak = 0, heldPeak = 0, meanSquare = 0, heldMeanSquare = 0;
        int32_t peakHold = 0, meanSquareHold = 0;
    };

    std::atomic<float> targetGain{1};
    float currentGain = 1;
    float meanSquareCoefficient = 0;
    float peakRelease = 0;
    float holdDecay = 0;
    // The mixer thread's mean square of the loudest channel; the main thread reads it to suspend.
    std::atomic<float> suspendLevel{0};
    int32_t holdSamples = 0;
    std::atomic<int32_t> flags{0};
    // Frames left before the mixer may suspend; -1 while suspended. Both threads write it: each
    // write is a compare-and-swap against the value it was computed from, so none is lost.
    std::atomic<int32_t> suspendCountdown{0};
    ChannelMeter channels[8];
    float maximumPeak = 0, maximumHeldPeak = 0, maximumMeanSquare = 0, maximumHeldMeanSquare = 0;

    // The coefficients at the output rate: mean squares settle 99 % in 0.3 s, peaks fall to a tenth
    // in 1.7 s, a new maximum is held 2 s and then falls by 10^-0.5 a second.
    void Prepare(float sampleRate);
    // The root of the mean square (c < 8), or of the maximum over the channels (c = 8).
    float GetMeasuredVULevel(int channel) const;
    // The root of the held mean square, likewise.
    float GetMeasuredPeakLevel(int channel) const;
    // Counts the countdown down by frames (not below 0; nothing while -1 or 0).
    void CountDown(int32_t frames);
};

} // namespace mixer
} // namespace audio

namespace FMOD
{
class DSP;
class DSPConnection;
} // namespace FMOD

namespace audio
{
namespace mixer
{
// One effect of a live mixer: its unit and, with a dry path, the connection from the unit to the
// one it feeds and the parallel one that skips it; the linear wet gain last applied; for a send,
// where its ramp is (sendLevel) and the slice it writes into; for a side-chain target, its slice.
struct EffectMemory
{
    FMOD::DSP* dsp = nullptr;
    FMOD::DSPConnection* wetConnection = nullptr;
    FMOD::DSPConnection* dryConnection = nullptr;
    std::atomic<float> wetLevel{0};
    float sendLevel = 0;
    float* sideChainBuffer = nullptr;
};

// The fader: effectData a ChannelGroupData.
int AudioMixerFaderProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames,
                                   int inChannels, int outChannels);
// A copy of the input, added into the target's side-chain slice at the send's ramping level:
// effectData an EffectMemory.
int AudioMixerSendProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames,
                                  int inChannels, int outChannels);
// The input plus the unit's own side-chain slice.
int AudioMixerReceiveProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames,
                                     int inChannels, int outChannels);
} // namespace mixer
} // namespace audio
