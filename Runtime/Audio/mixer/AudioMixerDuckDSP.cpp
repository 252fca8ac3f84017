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
// The gain law runs on vectors of four floats, or of eight where the processor has the wider
// registers (the same operations lane by lane, so the same bits). Every helper is inlined into the
// kernel of its width.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
#if defined(__x86_64__)
typedef float Float8 __attribute__((vector_size(32)));
typedef int32_t Int8 __attribute__((vector_size(32)));
#endif

// The helpers take and give their vectors by reference, so that the wide ones never pass in the
// registers of a processor that may not have them.
#define DUCK_INLINE [[gnu::always_inline]] inline

template<class F, class I>
DUCK_INLINE void Select(const I& mask, const F& yes, const F& no, F& out)
{
    out = F((I(yes) & mask) | (I(no) & ~mask));
}

// log2 of normal positive floats: the exponent, then the mantissa taken to [0.707, 1.414] and
// its logarithm's odd series in s = (m - 1) / (m + 1); about 1e-7 off.
template<class F, class I>
DUCK_INLINE void Log2(const F& x, F& out)
{
    const I bits = I(x);
    I exponent = ((bits >> 23) & 0xff) - 127;
    F m = F((bits & 0x7fffff) | 0x3f800000);
    const I high = m > 1.41421356f;
    Select<F, I>(high, m * 0.5f, m, m);
    exponent -= high; // the mask is -1 where the mantissa was halved
    const F s = (m - 1.0f) / (m + 1.0f), s2 = s * s, s4 = s2 * s2;
    // The series' terms paired (s^2 and s^4 taken once), so that fewer operations wait on each other.
    const F series = s * ((2.0f + s2 * 0.6666667f) + s4 * ((0.4f + s2 * 0.2857143f) + s4 * 0.2222222f));
    out = __builtin_convertvector(exponent, F) + series * 1.44269504f;
}

// 2^y for |y| <= 126: the nearest integer by the 1.5 * 2^23 rounding, built into the exponent's
// bits, times the series of 2^f, |f| <= 0.5; about 2e-7 off.
template<class F, class I>
DUCK_INLINE void Exp2(const F& y, F& out)
{
    const F n = (y + 12582912.0f) - 12582912.0f;
    const F f = (y - n) * 0.69314718f;
    const F f2 = f * f, f4 = f2 * f2;
    const F series =
        ((1.0f + f) + f2 * (0.5f + f * 0.16666667f)) + f4 * ((0.041666668f + f * 0.0083333333f) + f2 * 0.0013888889f);
    const I scale = (__builtin_convertvector(n, I) + 127) << 23;
    out = series * F(scale);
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
    // The same law a vector of levels at a time in base 2: one logarithm and one power per level,
    // where the scalar law takes a pow (and a log10 in the knee) per sample; the levels become their
    // gains. Lanes whose level or exponent leaves the range the approximations hold in are cleared
    // in inside.
    template<class F, class I>
    DUCK_INLINE void GainsOf(F& r, I& inside) const
    {
        inside &= (r >= 1e-30f) & (r <= 1e30f);
        F l, y;
        Log2<F, I>(r, l);
        const F above = l * 3.01029996f + knee; // 10 log10 r + knee
        Select<F, I>(r < upper, kneeSlope * above * above * 3.32192809f, slope * l, y);
        Select<F, I>(r < lower, F{}, y, y);
        inside &= F(I(y) & 0x7fffffff) <= 126.0f; // |y| <= 126, and no NaN
        Exp2<F, I>(y, r);
        r *= makeup;
    }
    // Whether every lane of both vectors lies below the knee (a NaN does not): the common case of
    // a side chain that is quiet.
    template<class F, class I>
    DUCK_INLINE bool AllBelowKnee(const F& r0, const F& r1) const
    {
        const I below = (r0 < lower) & (r1 < lower);
        uint64_t words[sizeof(I) / sizeof(uint64_t)];
        std::memcpy(words, &below, sizeof(words));
        uint64_t all = ~uint64_t(0);
        for (const uint64_t word : words)
            all &= word;
        return all == ~uint64_t(0);
    }
    // Two vectors at a time (count a multiple of kGainStep): two independent chains of the series
    // to overlap. False, with the gains unset, when any level was outside the range.
    template<class F, class I>
    DUCK_INLINE bool GainsBy(const float* levels, float* gains, size_t count) const
    {
        constexpr size_t kLanes = sizeof(F) / sizeof(float);
        I inside = ~I{};
        for (size_t k = 0; k < count; k += 2 * kLanes)
        {
            F r0, r1;
            std::memcpy(&r0, levels + k, sizeof(r0));
            std::memcpy(&r1, levels + k + kLanes, sizeof(r1));
            if (AllBelowKnee<F, I>(r0, r1))
            {
                // Below the knee the law's exponent is 0 and its power exactly 1: the gain is the
                // make-up gain, and only the levels' own range decides the chunk's path.
                inside &= (r0 >= 1e-30f) & (r0 <= 1e30f) & (r1 >= 1e-30f) & (r1 <= 1e30f);
                r0 = r1 = (F{} + 1.0f) * makeup;
            }
            else
            {
                GainsOf<F, I>(r0, inside);
                GainsOf<F, I>(r1, inside);
            }
            std::memcpy(gains + k, &r0, sizeof(r0));
            std::memcpy(gains + k + kLanes, &r1, sizeof(r1));
        }
        bool all = true;
        for (size_t lane = 0; lane < kLanes; ++lane)
            all &= inside[lane] != 0;
        return all;
    }
};

constexpr size_t kGainStep = 16; // two vectors of the widest kind

bool Gains4(const DuckingCurve& curve, const float* levels, float* gains, size_t count)
{
    return curve.GainsBy<Float4, Int4>(levels, gains, count);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] bool Gains8(const DuckingCurve& curve, const float* levels, float* gains, size_t count)
{
    return curve.GainsBy<Float8, Int8>(levels, gains, count);
}
#endif

bool Gains(const DuckingCurve& curve, const float* levels, float* gains, size_t count)
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        return Gains8(curve, levels, gains, count);
#endif
    return Gains4(curve, levels, gains, count);
}

#undef DUCK_INLINE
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
    // chunk at a time (levels padded to a whole number of steps).
    constexpr size_t kChunk = 256;
    alignas(16) float levels[kChunk], gains[kChunk];
    // Four steps of one kind (attack or release) compose into one: env4 = env k^4 + p4, so only one
    // multiply and one add wait for the last group's envelope; the group stands when each step
    // took the kind assumed, else its four steps are taken one by one.
    struct Kind
    {
        float keep, keep2, keep3, keep4, coefficient;
        Float4 keeps;
        Kind(float keepValue, float c)
            : keep(keepValue), keep2(keep * keep), keep3(keep2 * keep), keep4(keep2 * keep2),
              coefficient(c), keeps{keep, keep2, keep3, keep4}
        {
        }
    };
    const Kind attackKind(keepAttack, attack), releaseKind(keepRelease, release);
    float envelope = duck->envelope;
    const auto step = [&](float e)
    {
        // env + (e - env) c, rearranged so that only a multiply and an add wait for the last
        // sample's envelope.
        envelope = envelope < e ? envelope * keepAttack + (e * attack + 1e-16f)
                                : envelope * keepRelease + (e * release + 1e-16f);
        return envelope * threshold;
    };
    // The group's four envelopes, their checks and their levels go as one vector each, the same
    // operations lane by lane as one by one; only the sums p, one upon the other, stay scalar.
    const auto group = [&](float* e, const Kind& kind, bool rising) __attribute__((always_inline))
    {
        Float4 level;
        std::memcpy(&level, e, sizeof(level));
        const Float4 q = level * kind.coefficient + 1e-16f;
        const float p1 = q[0];
        const float p2 = p1 * kind.keep + q[1];
        const float p3 = p2 * kind.keep + q[2];
        const float p4 = p3 * kind.keep + q[3];
        const Float4 p = {p1, p2, p3, p4};
        const Float4 env = envelope * kind.keeps + p;
        // Lanes 0 to 2: whether envelope k + 1 lies below level k + 1, as the kind assumed.
        const Float4 following = {level[1], level[2], level[3], level[3]};
        const Int4 below = env < following;
        const Int4 wrong = (below ^ (rising ? -1 : 0)) & Int4{-1, -1, -1, 0};
        uint64_t words[2];
        std::memcpy(words, &wrong, sizeof(words));
        if ((words[0] | words[1]) != 0)
        {
            for (int i = 0; i < 4; ++i)
                e[i] = step(e[i]);
            return;
        }
        envelope = envelope * kind.keep4 + p4;
        const Float4 out = env * threshold;
        std::memcpy(e, &out, sizeof(out));
    };
    for (size_t start = 0; start < samples; start += kChunk)
    {
        const size_t count = std::min(kChunk, samples - start);
        // The detector's input, four samples at a time (the compiler would not, for the side chain
        // may be absent and out may be in).
        const float mix = duck->sidechainMix;
        size_t k = 0;
        for (; k + 4 <= count; k += 4)
        {
            Float4 x, sideValue = {};
            std::memcpy(&x, in + start + k, sizeof(x));
            if (side != nullptr)
                std::memcpy(&sideValue, side + start + k, sizeof(sideValue));
            const Float4 d = (sideValue - x) * mix + x;
            const Float4 e = d * d + 1e-11f;
            std::memcpy(levels + k, &e, sizeof(e));
        }
        for (; k < count; ++k)
        {
            const float x = in[start + k];
            const float d = ((side != nullptr ? side[start + k] : 0.0f) - x) * mix + x;
            levels[k] = d * d + 1e-11f;
        }
        for (k = 0; k + 4 <= count; k += 4)
        {
            if (envelope < levels[k])
                group(levels + k, attackKind, true);
            else
                group(levels + k, releaseKind, false);
        }
        for (; k < count; ++k)
            levels[k] = step(levels[k]);
        const size_t padded = (count + kGainStep - 1) & ~(kGainStep - 1);
        for (size_t k = count; k < padded; ++k)
            levels[k] = levels[count - 1];
        if (!Gains(curve, levels, gains, padded))
            for (size_t k = 0; k < count; ++k)
                gains[k] = curve.Gain(levels[k]);
        for (k = 0; k + 4 <= count; k += 4)
        {
            Float4 x, g;
            std::memcpy(&x, in + start + k, sizeof(x));
            std::memcpy(&g, gains + k, sizeof(g));
            x *= g;
            std::memcpy(out + start + k, &x, sizeof(x));
        }
        for (; k < count; ++k)
            out[start + k] = in[start + k] * gains[k];
        duck->gain = gains[count - 1];
    }
    duck->envelope = envelope;
    return 0;
}
} // namespace mixer
} // namespace audio
