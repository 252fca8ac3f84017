#include "Runtime/Audio/mixer/AudioMixerDuckDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

Float4 Select(Int4 mask, Float4 yes, Float4 no)
{
    return Float4((Int4(yes) & mask) | (Int4(no) & ~mask));
}

// log2 of normal positive floats: the exponent, then the mantissa taken to [0.707, 1.414] and
// its logarithm's odd series in s = (m - 1) / (m + 1); about 1e-7 off.
Float4 Log2(Float4 x)
{
    const Int4 bits = Int4(x);
    Int4 exponent = ((bits >> 23) & 0xff) - 127;
    Float4 m = Float4((bits & 0x7fffff) | 0x3f800000);
    const Int4 high = m > 1.41421356f;
    m = Select(high, m * 0.5f, m);
    exponent -= high; // the mask is -1 where the mantissa was halved
    const Float4 s = (m - 1.0f) / (m + 1.0f), s2 = s * s;
    const Float4 series = s * (2.0f + s2 * (0.6666667f + s2 * (0.4f + s2 * (0.2857143f + s2 * 0.2222222f))));
    return __builtin_convertvector(exponent, Float4) + series * 1.44269504f;
}

// 2^y for |y| <= 126: the nearest integer by the 1.5 * 2^23 rounding, built into the exponent's
// bits, times the series of 2^f, |f| <= 0.5; about 2e-7 off.
Float4 Exp2(Float4 y)
{
    const Float4 n = (y + 12582912.0f) - 12582912.0f;
    const Float4 f = (y - n) * 0.69314718f;
    const Float4 series =
        1.0f +
        f * (1.0f + f * (0.5f + f * (0.16666667f + f * (0.041666668f + f * (0.0083333333f + f * 0.0013888889f)))));
    const Int4 scale = (__builtin_convertvector(n, Int4) + 127) << 23;
    return series * Float4(scale);
}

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
    // The same law four levels at a time in base 2: one logarithm and one power per level, where
    // the scalar law takes a pow (and a log10 in the knee) per sample. False, with the gains
    // unset, when a level or an exponent leaves the range the approximations hold in.
    Float4 Gains4(Float4 r, Int4& outside) const
    {
        outside |= ~((r >= 1e-30f) & (r <= 1e30f));
        const Float4 l = Log2(r);
        const Float4 above = l * 3.01029996f + knee; // 10 log10 r + knee
        Float4 y = Select(r < upper, kneeSlope * above * above * 3.32192809f, slope * l);
        y = Select(r < lower, Float4{0, 0, 0, 0}, y);
        outside |= ~((y >= -126.0f) & (y <= 126.0f));
        return Exp2(y) * makeup;
    }
    // Eight at a time (count a multiple of 8): two independent chains of the series to overlap.
    bool Gains(const float* levels, float* gains, size_t count) const
    {
        Int4 outside = {0, 0, 0, 0};
        for (size_t k = 0; k < count; k += 8)
        {
            Float4 r0, r1;
            std::memcpy(&r0, levels + k, sizeof(r0));
            std::memcpy(&r1, levels + k + 4, sizeof(r1));
            const Float4 g0 = Gains4(r0, outside), g1 = Gains4(r1, outside);
            std::memcpy(gains + k, &g0, sizeof(g0));
            std::memcpy(gains + k + 4, &g1, sizeof(g1));
        }
        return (outside[0] | outside[1] | outside[2] | outside[3]) == 0;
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
    const float keepAttack = 1 - attack, keepRelease = 1 - release;
    const float threshold = std::pow(10.0f, -0.1f * duck->threshold);
    const size_t samples = size_t(frames) * size_t(inChannels > 0 ? inChannels : 0);
    const float* side = state->sideChainBuffer;
    const DuckingCurve curve(*duck);
    // The envelope is one sample after another; the gains it gives are not, and are taken a
    // chunk at a time (levels padded to a whole number of eights).
    constexpr size_t kChunk = 256;
    alignas(16) float levels[kChunk], gains[kChunk];
    float envelope = duck->envelope;
    for (size_t start = 0; start < samples; start += kChunk)
    {
        const size_t count = std::min(kChunk, samples - start);
        for (size_t k = 0; k < count; ++k)
        {
            const float x = in[start + k];
            const float d = ((side != nullptr ? side[start + k] : 0.0f) - x) * duck->sidechainMix + x;
            const float e = d * d + 1e-11f;
            // env + (e - env) c, rearranged so that only a multiply and an add wait for the last
            // sample's envelope.
            envelope = envelope < e ? envelope * keepAttack + (e * attack + 1e-16f)
                                    : envelope * keepRelease + (e * release + 1e-16f);
            levels[k] = envelope * threshold;
        }
        const size_t padded = (count + 7) & ~size_t(7);
        for (size_t k = count; k < padded; ++k)
            levels[k] = levels[count - 1];
        if (!curve.Gains(levels, gains, padded))
            for (size_t k = 0; k < count; ++k)
                gains[k] = curve.Gain(levels[k]);
        for (size_t k = 0; k < count; ++k)
            out[start + k] = in[start + k] * gains[k];
        duck->gain = gains[count - 1];
    }
    duck->envelope = envelope;
    return 0;
}
} // namespace mixer
} // namespace audio
