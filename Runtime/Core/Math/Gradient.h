#pragma once
// Colour ramp of up to eight colour keys and eight alpha keys, blended or stepped, and its baked
// form. Times are 16-bit (0 ... 65535 for 0 ... 1). A plain value without locking.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/Math/Color.h"

// Fixed underlying type: stored data and scripts may hold any value (every one but blend steps).
enum GradientMode : int
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1
};

// Sixteen sample colours with their times and reciprocal spans, so that per-particle evaluation
// needs no division.
struct OptimizedGradient
{
    enum
    {
        kMaxSlots = 16
    };
    ColorRGBA32 colors[kMaxSlots];
    float times[kMaxSlots];
    float inverseSpans[kMaxSlots];
    uint32_t count;
};

class Gradient
{
public:
    enum
    {
        kMaxNumKeys = 8
    };

    struct ColorKey
    {
        ColorRGBAf color;
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    Gradient();

    void SetKeys(const ColorKey* colorKeys, int numColorKeys, const AlphaKey* alphaKeys, int numAlphaKeys);
    // Clamps values and times, keeps at most eight keys and sorts them by time (equal times keep
    // their order); fewer than two keys become two of the same colour at times 0 and 1.
    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    void SwapColorKeys(int i, int j);
    void SwapAlphaKeys(int i, int j);
    // Repairs the key counts: more than eight become eight, one or none become two.
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    ColorRGBA32 GetConstantColor() const { return m_Keys[0]; }
    void SetConstantColor(const ColorRGBA32& color);

    // Four times at once, by the gradient's mode.
    void Evaluate(const float times[4], ColorRGBA32 out[4]) const;
    void EvaluateBlend(const float times[4], ColorRGBA32 out[4]) const;
    void EvaluateFixed(const float times[4], ColorRGBA32 out[4]) const;
    // One time alone: the four-lane form would work out three discarded colours.
    ColorRGBA32 Evaluate(float time) const
    {
        return m_Mode == kGradientModeFixed ? EvaluateFixed(time) : EvaluateBlend(time);
    }
    // Inline below: particle modules and scripts evaluate one time per call.
    ColorRGBA32 EvaluateBlend(float time) const;
    ColorRGBA32 EvaluateFixed(float time) const;

    void InitializeOptimized(OptimizedGradient& out) const;

    static const char* GetTypeString() { return "Gradient"; }
    // Stored form: key0 ... key7, ctime0 ... ctime7, atime0 ... atime7, m_Mode, m_NumColorKeys,
    // m_NumAlphaKeys, aligned to 4 bytes. The counts are repaired after every read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Key by key: gradients with a constant colour or alpha, and builds without SSE2.
    ColorRGBA32 EvaluateBlendKeywise(float time) const;

    ColorRGBA32 m_Keys[kMaxNumKeys];
    uint16_t m_ColorTimes[kMaxNumKeys];
    uint16_t m_AlphaTimes[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    GradientMode m_Mode;
};

namespace GradientEvaluation
{
inline float ToGradientTime(float t)
{
    return t * 65535.0F + 0.5F;
}

struct BlendSegment
{
    int j;
    int weight;
};

// T held between the first and the last key time; stored times need not be sorted (then the last
// one wins), so no clamp that assumes its bounds in order.
inline float HoldToKeyTimes(float T, const uint16_t* times, int count)
{
    return std::min(std::max(T, float(times[0])), float(times[count - 1]));
}

// The 0 ... 255 weight of T inside the segment that ends at key j. Sorted times put T at or past
// the segment's start; unsorted stored ones (or a NaN) may not, and their ratio must not reach the
// integer conversion out of range.
inline int SegmentWeight(const uint16_t* times, int j, float T)
{
    const float span = std::max(float(times[j]) - float(times[j - 1]), 0.00001F);
    const float ratio = (T - float(times[j - 1])) / span;
    // 0 first: a NaN ratio (or one at or below 0) weighs 0.
    return int(std::min(std::max(0.0F, ratio), 1.0F) * 255.0F);
}

// Index of the key whose segment holds T (the first key from 1 at or after T, the last one at
// most), and the weight inside it.
inline BlendSegment FindBlendSegment(const uint16_t* times, int count, float T)
{
    T = HoldToKeyTimes(T, times, count);
    // A NaN is at least nothing and walks to the last segment.
    int j = count - 1;
    if (T == T)
    {
        // A whole key time is at least T exactly when it is at least T rounded up. T is held at or
        // below the last key time, a whole number, so the walk stops there at the latest.
        int atLeast = int(T);
        atLeast += float(atLeast) < T ? 1 : 0;
        j = 1;
        while (int(times[j]) < atLeast)
            ++j;
    }
    return {j, SegmentWeight(times, j, T)};
}

#if defined(__SSE2__)
// c0 + (c1 - c0) * w / 255 on the four bytes of k0 and k1 at once, r, g and b by colorWeight and
// a by alphaWeight, rounded to nearest (halves away from c0; 255 being odd, no exact half occurs).
// That is (c0 * (255 - w) + c1 * w + 127) / 255 rounded down whichever way the bytes differ: for
// c1 < c0, c0 - (|d| w + 127) / 255 rounded down equals (255 c0 + d w - 127) / 255 rounded up,
// which is (255 c0 + d w + 127) / 255 rounded down. The sum stays below 65536, where x / 255 is
// (x * 0x8081) >> 23 exactly.
inline __attribute__((always_inline)) uint32_t BlendBytes(uint32_t k0, uint32_t k1, int colorWeight, int alphaWeight)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c0 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k0)), zero);
    const __m128i c1 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k1)), zero);
    const __m128i weights =
        _mm_insert_epi16(_mm_shufflelo_epi16(_mm_cvtsi32_si128(colorWeight), 0), alphaWeight, 3);
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), weights);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(c0, rest), _mm_mullo_epi16(c1, weights));
    const __m128i rounded = _mm_add_epi16(sum, _mm_set1_epi16(127));
    const __m128i blended = _mm_srli_epi16(_mm_mulhi_epu16(rounded, _mm_set1_epi16(short(0x8081))), 7);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(blended, blended)));
}
#endif
} // namespace GradientEvaluation

inline ColorRGBA32 Gradient::EvaluateBlend(float time) const
{
#if defined(__SSE2__)
    using namespace GradientEvaluation;
    const int colorCount = m_NumColorKeys;
    const int alphaCount = m_NumAlphaKeys;
    if (colorCount >= 2 && alphaCount >= 2)
    {
        const float T = ToGradientTime(time);
        const __m128i colorTimes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_ColorTimes));
        const __m128i alphaTimes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_AlphaTimes));
        const BlendSegment color = FindBlendSegment(m_ColorTimes, colorCount, T);
        // Alpha keys at the colour keys' times (the usual case) lie in the same segment.
        const bool sameTimes =
            alphaCount == colorCount && _mm_movemask_epi8(_mm_cmpeq_epi16(colorTimes, alphaTimes)) == 0xFFFF;
        // The colour segment's two keys whole; a from the alpha segment's keys where that is another
        // (bytes in memory order: the lanes are the bytes, whatever their packed value).
        static_assert(sizeof(ColorRGBA32) == 4);
        uint32_t from, to;
        std::memcpy(&from, &m_Keys[color.j - 1], 4);
        std::memcpy(&to, &m_Keys[color.j], 4);
        int alphaWeight = color.weight;
        if (!sameTimes)
        {
            const BlendSegment alpha = FindBlendSegment(m_AlphaTimes, alphaCount, T);
            uint32_t alphaFrom, alphaTo, rgb;
            std::memcpy(&alphaFrom, &m_Keys[alpha.j - 1], 4);
            std::memcpy(&alphaTo, &m_Keys[alpha.j], 4);
            const uint8_t alphaByte[4] = {0, 0, 0, 0xFF};
            std::memcpy(&rgb, alphaByte, 4);
            rgb = ~rgb;
            from = (from & rgb) | (alphaFrom & ~rgb);
            to = (to & rgb) | (alphaTo & ~rgb);
            alphaWeight = alpha.weight;
        }
        const uint32_t blended = BlendBytes(from, to, color.weight, alphaWeight);
        ColorRGBA32 c;
        std::memcpy(static_cast<void*>(&c), &blended, 4);
        return c;
    }
#endif
    return EvaluateBlendKeywise(time);
}

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxNumKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxNumKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                             "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxNumKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                             "atime4", "atime5", "atime6", "atime7"};
    // Every field of the stored gradient carries meta flag 1.
    const auto kFieldFlags = TransferFunction::kHideInEditorFlags;
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_Keys[i], kKeyNames[i], kFieldFlags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kFieldFlags);
    for (int i = 0; i < kMaxNumKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kFieldFlags);
    int mode = int(m_Mode);
    transfer.Transfer(mode, "m_Mode", kFieldFlags);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kFieldFlags);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kFieldFlags);
    transfer.Align();
    if (transfer.IsReading())
    {
        m_Mode = GradientMode(mode);
        ValidateColorKeys();
        ValidateAlphaKeys();
    }
}
