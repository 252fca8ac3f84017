#include "Runtime/Audio/mixer/AudioMixerDuckDSP.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace audio
{
namespace mixer
{
TavloAudioParameterDefinition g_DuckingParameters[7] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80, 0, -10, 1, 1},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10, 2, 1, 1},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0, 10, 0.1f, 1, 3},
    {"Release Time", "s", "Release time for sidechain level detector", 0, 10, 0.3f, 1, 3},
    {"Make-up Gain", "dB", "Make-up gain", -80, 40, 0, 1, 1},
    {"Knee", "dB", "Sharpness of compression curve knee", 0, 50, 10, 1, 1},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0, 1, 1, 100,
     1},
};

int AudioMixerDuckingCreateCallback(TavloAudioEffectState* state)
{
    void* block = TAVLO_MALLOC(kMemAudio, sizeof(DuckingState));
    if (block != nullptr)
    {
        std::memset(block, 0, sizeof(DuckingState));
        // Parameters the mixer does not set run at their defaults, not at 0 (a ratio of 0).
        auto* duck = static_cast<DuckingState*>(block);
        for (int i = 0; i < 7; ++i)
            (&duck->threshold)[i] = g_DuckingParameters[i].defaultValue;
    }
    state->effectData = block;
    return block != nullptr ? 0 : -1;
}

int AudioMixerDuckingDestroyCallback(TavloAudioEffectState* state)
{
    if (state->effectData != nullptr)
        TAVLO_FREE(kMemAudio, state->effectData);
    state->effectData = nullptr;
    return 0;
}

int AudioMixerDuckingSetParameterCallback(TavloAudioEffectState* state, int index, float value)
{
    auto* duck = static_cast<DuckingState*>(state->effectData);
    if (duck == nullptr || index < 0 || index > 6)
        return 0;
    (&duck->threshold)[index] = value;
    return 0;
}

int AudioMixerDuckingGetFloatBufferCallback(TavloAudioEffectState* state, const char*, float* buffer, int count)
{
    const auto* duck = static_cast<const DuckingState*>(state->effectData);
    if (duck == nullptr || buffer == nullptr || count < 2)
        return 0;
    buffer[0] = 10 * std::log10(duck->envelope);
    buffer[1] = 20 * std::log10(duck->gain);
    return 0;
}

namespace
{
// The gain law's constants, the same for every sample of a block.
struct DuckingCurve
{
    float makeup, lower, upper, slope, kneeSlope, knee;
    explicit DuckingCurve(const DuckingState& duck)
        : makeup(std::pow(10.0f, 0.05f * duck.makeupGain)), lower(std::pow(10.0f, -0.1f * duck.knee)), upper(1 / lower),
          slope(0.5f * (1 / duck.ratio - 1)), kneeSlope(0.025f * slope / (duck.knee > 0 ? duck.knee : 1.0f)),
          knee(duck.knee)
    {
    }
    float Gain(float r) const
    {
        if (r < lower)
            return makeup;
        if (r < upper)
        {
            const float above = 10 * std::log10(r) + knee;
            return std::pow(10.0f, kneeSlope * above * above) * makeup;
        }
        return std::pow(r, slope) * makeup;
    }
};
} // namespace

float DuckingGain(const DuckingState& duck, float r)
{
    return DuckingCurve(duck).Gain(r);
}

int AudioMixerDuckingProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames,
                                     int inChannels, int)
{
    auto* duck = static_cast<DuckingState*>(state->effectData);
    if (duck == nullptr)
        return 0;
    const float rate = float(state->sampleRate), channels = float(inChannels);
    const auto coefficient = [&](float seconds)
    {
        const float samples = seconds * rate * channels;
        return samples <= 0 ? 1.0f : 1.0f - std::pow(0.00999999f, 1.0f / samples);
    };
    const float attack = coefficient(duck->attackTime), release = coefficient(duck->releaseTime);
    const float threshold = std::pow(10.0f, -0.1f * duck->threshold);
    const size_t samples = size_t(frames) * size_t(inChannels > 0 ? inChannels : 0);
    const float* side = state->sideChainBuffer;
    const DuckingCurve curve(*duck);
    for (size_t i = 0; i < samples; ++i)
    {
        const float x = in[i];
        const float d = ((side != nullptr ? side[i] : 0.0f) - x) * duck->sidechainMix + x;
        const float e = d * d + 1e-11f;
        duck->envelope += (e - duck->envelope) * (duck->envelope < e ? attack : release) + 1e-16f;
        duck->gain = curve.Gain(duck->envelope * threshold);
        out[i] = x * duck->gain;
    }
    return 0;
}
} // namespace mixer
} // namespace audio
