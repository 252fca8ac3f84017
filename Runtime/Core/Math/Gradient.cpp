#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
uint8_t FloatToByte(float v)
{
    return uint8_t(std::clamp(v, 0.0F, 1.0F) * 255.0F + 0.5F);
}

uint16_t TimeToWord(float t)
{
    return uint16_t(std::clamp(t, 0.0F, 1.0F) * 65535.0F + 0.5F);
}

// c0 + (c1 - c0) * w / 255, rounded to nearest (halves away from c0), so that w = 255 reaches c1.
// Branch-free: the sign of the difference only picks the sign of the step.
inline __attribute__((always_inline)) uint8_t BlendByte(int c0, int c1, int w)
{
    const int d = (c1 - c0) * w;
    const int magnitude = ((d < 0 ? -d : d) + 127) / 255;
    return uint8_t(c0 + (d < 0 ? -magnitude : magnitude));
}

struct BlendSegment
{
    int j;
    int weight;
};

// Index of the key whose segment holds T, and the 0 ... 255 weight inside it. Inlined: both
// evaluation paths call it once per channel set, and the call was half their time.
// T held between the first and the last key time; stored times need not be sorted (then the last
// one wins), so no clamp that assumes its bounds in order.
inline float HoldToKeyTimes(float T, const uint16_t* times, int count)
{
    return std::min(std::max(T, float(times[0])), float(times[count - 1]));
}

inline __attribute__((always_inline)) BlendSegment FindBlendSegment(const uint16_t* times, int count, float T)
{
    T = HoldToKeyTimes(T, times, count);
    // A whole key time is at least T exactly when it is at least T rounded up; a NaN is at least
    // nothing, and walks to the last segment.
    // (T lies in 0 ... 65535 here, so truncating and stepping up rounds it up.)
    int atLeast = std::numeric_limits<int>::max();
    if (T == T)
    {
        atLeast = int(T);
        atLeast += float(atLeast) < T ? 1 : 0;
    }
    int j = 1;
    while (j < count - 1 && int(times[j]) < atLeast)
        ++j;
    const float span = std::max(float(times[j]) - float(times[j - 1]), 0.00001F);
    // Sorted times put T at or past the segment's start; unsorted stored ones (or a NaN) may not, and
    // their ratio must not reach the integer conversion out of range.
    const float ratio = (T - float(times[j - 1])) / span;
    return {j, ratio > 0.0F ? int(std::min(ratio, 1.0F) * 255.0F) : 0};
}

int FindFixedKey(const uint16_t* times, int count, float T)
{
    T = HoldToKeyTimes(T, times, count);
    for (int i = 0; i < count; ++i)
        if (float(times[i]) >= T)
            return i;
    return count - 1;
}

float ToGradientTime(float t)
{
    return t * 65535.0F + 0.5F;
}
} // namespace

Gradient::Gradient()
{
    for (int i = 0; i < kMaxNumKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = m_AlphaTimes[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
    m_Mode = kGradientModeBlend;
}

void Gradient::SetKeys(const ColorKey* colorKeys, int numColorKeys, const AlphaKey* alphaKeys, int numAlphaKeys)
{
    SetColorKeys(colorKeys, numColorKeys);
    SetAlphaKeys(alphaKeys, numAlphaKeys);
}

void Gradient::SwapColorKeys(int i, int j)
{
    std::swap(m_Keys[i].r, m_Keys[j].r);
    std::swap(m_Keys[i].g, m_Keys[j].g);
    std::swap(m_Keys[i].b, m_Keys[j].b);
    std::swap(m_ColorTimes[i], m_ColorTimes[j]);
}

void Gradient::SwapAlphaKeys(int i, int j)
{
    std::swap(m_Keys[i].a, m_Keys[j].a);
    std::swap(m_AlphaTimes[i], m_AlphaTimes[j]);
}

void Gradient::SetColorKeys(const ColorKey* keys, int count)
{
    const int n = std::clamp(count, 0, int(kMaxNumKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = FloatToByte(keys[i].color.r);
        m_Keys[i].g = FloatToByte(keys[i].color.g);
        m_Keys[i].b = FloatToByte(keys[i].color.b);
        m_ColorTimes[i] = TimeToWord(keys[i].time);
    }
    m_NumColorKeys = uint8_t(n);
    // Step-back exchange sort: stable, and the key count is tiny.
    for (int j = 0; j + 1 < n;)
    {
        if (m_ColorTimes[j] > m_ColorTimes[j + 1])
        {
            SwapColorKeys(j, j + 1);
            j = std::max(j - 1, 0);
        }
        else
            ++j;
    }
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const AlphaKey* keys, int count)
{
    const int n = std::clamp(count, 0, int(kMaxNumKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = FloatToByte(keys[i].alpha);
        m_AlphaTimes[i] = TimeToWord(keys[i].time);
    }
    m_NumAlphaKeys = uint8_t(n);
    for (int j = 0; j + 1 < n;)
    {
        if (m_AlphaTimes[j] > m_AlphaTimes[j + 1])
        {
            SwapAlphaKeys(j, j + 1);
            j = std::max(j - 1, 0);
        }
        else
            ++j;
    }
    ValidateAlphaKeys();
}

void Gradient::ValidateColorKeys()
{
    // A stored count above eight would index past the key slots.
    if (m_NumColorKeys > kMaxNumKeys)
        m_NumColorKeys = kMaxNumKeys;
    if (m_NumColorKeys <= 1)
    {
        m_NumColorKeys = 2;
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = 65535;
    }
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxNumKeys)
        m_NumAlphaKeys = kMaxNumKeys;
    if (m_NumAlphaKeys <= 1)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = 65535;
    }
}

void Gradient::SetConstantColor(const ColorRGBA32& color)
{
    m_Keys[0] = color;
    m_NumColorKeys = 1;
    m_NumAlphaKeys = 1;
    ValidateColorKeys();
    ValidateAlphaKeys();
}

#if defined(__SSE2__)
namespace
{
// BlendByte on the four bytes of k0 and k1 at once, r, g and b by colorWeight and a by alphaWeight:
// |c1 - c0| * w + 127 stays below 65536, where x / 255 is (x * 0x8081) >> 23 exactly.
inline __attribute__((always_inline)) uint32_t BlendBytes(uint32_t k0, uint32_t k1, int colorWeight, int alphaWeight)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i c0 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k0)), zero);
    const __m128i c1 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(k1)), zero);
    const __m128i difference = _mm_sub_epi16(c1, c0);
    const __m128i negative = _mm_cmpgt_epi16(zero, difference);
    const __m128i size = _mm_max_epi16(difference, _mm_sub_epi16(zero, difference));
    const __m128i weights =
        _mm_setr_epi16(short(colorWeight), short(colorWeight), short(colorWeight), short(alphaWeight), 0, 0, 0, 0);
    const __m128i scaled = _mm_add_epi16(_mm_mullo_epi16(size, weights), _mm_set1_epi16(127));
    const __m128i step = _mm_srli_epi16(_mm_mulhi_epu16(scaled, _mm_set1_epi16(short(0x8081))), 7);
    const __m128i signedStep = _mm_sub_epi16(_mm_xor_si128(step, negative), negative);
    const __m128i blended = _mm_add_epi16(c0, signedStep);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(blended, blended)));
}
} // namespace
#endif

ColorRGBA32 Gradient::EvaluateBlend(float time) const
{
    const float T = ToGradientTime(time);
#if defined(__SSE2__)
    if (m_NumColorKeys >= 2 && m_NumAlphaKeys >= 2)
    {
        const BlendSegment color = FindBlendSegment(m_ColorTimes, m_NumColorKeys, T);
        const bool sameTimes =
            m_NumAlphaKeys == m_NumColorKeys && memcmp(m_AlphaTimes, m_ColorTimes, sizeof(m_ColorTimes)) == 0;
        const BlendSegment alpha = sameTimes ? color : FindBlendSegment(m_AlphaTimes, m_NumAlphaKeys, T);
        // r, g, b from the colour segment's keys, a from the alpha segment's (bytes in memory order:
        // the lanes are the bytes, whatever their packed value).
        static_assert(sizeof(ColorRGBA32) == 4);
        uint32_t keys[4];
        std::memcpy(&keys[0], &m_Keys[color.j - 1], 4);
        std::memcpy(&keys[1], &m_Keys[alpha.j - 1], 4);
        std::memcpy(&keys[2], &m_Keys[color.j], 4);
        std::memcpy(&keys[3], &m_Keys[alpha.j], 4);
        uint32_t rgb;
        const uint8_t alphaByte[4] = {0, 0, 0, 0xFF};
        std::memcpy(&rgb, alphaByte, 4);
        rgb = ~rgb;
        const uint32_t blended = BlendBytes((keys[0] & rgb) | (keys[1] & ~rgb), (keys[2] & rgb) | (keys[3] & ~rgb),
                                            color.weight, alpha.weight);
        ColorRGBA32 c;
        std::memcpy(static_cast<void*>(&c), &blended, 4);
        return c;
    }
#endif
    ColorRGBA32 c(255, 255, 255, 255);
    const bool blendColors = m_NumColorKeys >= 2;
    const bool blendAlphas = m_NumAlphaKeys >= 2;
    BlendSegment color{1, 0};
    if (blendColors)
    {
        color = FindBlendSegment(m_ColorTimes, m_NumColorKeys, T);
        const ColorRGBA32 k0 = m_Keys[color.j - 1], k1 = m_Keys[color.j];
        c.r = BlendByte(k0.r, k1.r, color.weight);
        c.g = BlendByte(k0.g, k1.g, color.weight);
        c.b = BlendByte(k0.b, k1.b, color.weight);
        c.a = BlendByte(k0.a, k1.a, color.weight);
    }
    if (blendAlphas)
    {
        // Alpha keys at the colour keys' times (the usual case) lie in the same segment.
        const bool sameTimes = blendColors && m_NumAlphaKeys == m_NumColorKeys &&
                               memcmp(m_AlphaTimes, m_ColorTimes, sizeof(m_ColorTimes)) == 0;
        const BlendSegment alpha = sameTimes ? color : FindBlendSegment(m_AlphaTimes, m_NumAlphaKeys, T);
        c.a = BlendByte(m_Keys[alpha.j - 1].a, m_Keys[alpha.j].a, alpha.weight);
    }
    return c;
}

ColorRGBA32 Gradient::EvaluateFixed(float time) const
{
    const float T = ToGradientTime(time);
    ColorRGBA32 c(255, 255, 255, 255);
    if (m_NumColorKeys >= 2)
        c = m_Keys[FindFixedKey(m_ColorTimes, m_NumColorKeys, T)];
    if (m_NumAlphaKeys >= 2)
        c.a = m_Keys[FindFixedKey(m_AlphaTimes, m_NumAlphaKeys, T)].a;
    return c;
}

void Gradient::EvaluateBlend(const float times[4], ColorRGBA32 out[4]) const
{
    for (int k = 0; k < 4; ++k)
        out[k] = EvaluateBlend(times[k]);
}

void Gradient::EvaluateFixed(const float times[4], ColorRGBA32 out[4]) const
{
    for (int k = 0; k < 4; ++k)
        out[k] = EvaluateFixed(times[k]);
}

void Gradient::Evaluate(const float times[4], ColorRGBA32 out[4]) const
{
    if (m_Mode == kGradientModeFixed)
        EvaluateFixed(times, out);
    else
        EvaluateBlend(times, out);
}

void Gradient::InitializeOptimized(OptimizedGradient& out) const
{
    const int kSlots = OptimizedGradient::kMaxSlots;
    float times[kSlots];
    int n = 0;
    for (int i = 0; i < m_NumColorKeys; ++i)
        times[n++] = float(m_ColorTimes[i]) / 65535.0F;
    for (int i = 0; i < m_NumAlphaKeys; ++i)
        times[n++] = float(m_AlphaTimes[i]) / 65535.0F;

    for (int i = 0; i < n; ++i)
    {
        for (int j = i + 1; j < n;)
        {
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }
    }
    if (m_Mode == kGradientModeFixed)
    {
        // Sample just before each key, where the stepped colour still holds the key's own value.
        for (int i = 0; i < n; ++i)
            times[i] -= 1.0F / 65535.0F;
    }
    if (n < 2)
        ++n;
    else
    {
        for (int j = 0; j + 1 < n;)
        {
            if (times[j] > times[j + 1])
            {
                std::swap(times[j], times[j + 1]);
                j = std::max(j - 1, 0);
            }
            else
                ++j;
        }
        if (n <= kSlots - 1)
            ++n;
    }
    const int padded = std::min((n + 3) & ~3, kSlots);
    for (int i = n - 1; i < padded; ++i)
        times[i] = 1.0F;
    for (int i = padded; i < kSlots; ++i)
        times[i] = 1.0F;

    for (int i = 0; i < padded; i += 4)
        Evaluate(times + i, out.colors + i);
    for (int i = padded; i < kSlots; ++i)
        out.colors[i] = out.colors[padded - 1];
    std::memcpy(out.times, times, sizeof(times));
    out.inverseSpans[0] = 0.0F;
    for (int i = 1; i < kSlots; ++i)
        out.inverseSpans[i] = 0.0F;
    if (n >= 2)
    {
        for (int i = 1; i < n; ++i)
            out.inverseSpans[i] = 1.0F / (times[i] - times[i - 1]);
    }
    out.count = uint32_t(n);
}
