/*
 * Quantises float keys to bytes and 16-bit times, keeps colour and alpha as two separately sorted
 * lists, and evaluates the ramp by blending or stepping. Both lists share the slots of m_Keys: r,
 * g and b belong to the colour list, a to the alpha list, so sorting and repair touch just their
 * own channels. The setters fill slots, sort, then repair the count, which leaves evaluation at
 * least two keys per list. Evaluation scales a time to key units, searches each list and merges
 * the results; InitializeOptimized bakes such results at the key times.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

using namespace GradientEvaluation;

namespace
{
// Adding 0.5 before the truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp comes
// first because a float outside the range of uint8_t has no defined conversion.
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
    // From 200 to 100 at w = 51, d is -5100, the magnitude is (5100 + 127) / 255 = 20 and the
    // result 180.
    const int d = (c1 - c0) * w;
    const int magnitude = ((d < 0 ? -d : d) + 127) / 255;
    return uint8_t(c0 + (d < 0 ? -magnitude : magnitude));
}

// Returns the first key at or after T, so a key's value holds on the stretch leading up to it. T
// is held to the last key time, which ends the search at the last key even in an unsorted list; a
// NaN fails the comparisons and takes that key too.
int FindFixedKey(const uint16_t* times, int count, float T)
{
    T = HoldToKeyTimes(T, times, count);
    for (int i = 0; i < count; ++i)
        if (float(times[i]) >= T)
            return i;
    return count - 1;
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

// Leaves a alone: the alpha byte in the same slot belongs to the alpha list, which has its own
// order.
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

// With a count of 0 or less no slot is written, and the repair at the end spreads the colour
// already in slot 0 over the whole range. Slots past n keep their old contents.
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
        // After a swap the earlier key may still be out of place, so j steps back one. Times 30,
        // 20, 10 become 20, 30, 10, then 20, 10, 30, then 10, 20, 30.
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
    // A lone key loses its own time: its copy in slot 1 makes a pair spanning 0 to 65535. Blending
    // depends on this pair, since a segment is made of keys j - 1 and j with j at least 1.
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
    // Counts of 1 make the two repair calls copy slot 0 into slot 1 and reset the times of both
    // lists.
    m_Keys[0] = color;
    m_NumColorKeys = 1;
    m_NumAlphaKeys = 1;
    ValidateColorKeys();
    ValidateAlphaKeys();
}

// With fewer than two colour keys, r, g and b stay 255. With fewer than two alpha keys, a comes
// from the bytes in the colour segment's slots.
ColorRGBA32 Gradient::EvaluateBlendKeywise(float time) const
{
    const float T = ToGradientTime(time);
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
        // The comparison above covers all eight slots, including those past the count. Leftover
        // times there can only cost a second search, which finds the same segment.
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
    // The colour key chosen above brought along the a of its slot, which belongs to the other
    // list, so it is replaced here.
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
            // The last time fills the gap and j stays put, because the moved time has not been
            // compared yet. This loses the order, so sorting has to come after it.
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }
    }
    // A key at 13107 is sampled at 13106 / 65535, which becomes T = 13106.5 and finds that key;
    // sampled at its own time, T = 13107.5 would already find the next one.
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
    // Evaluate takes four times per call, so the sampled range is rounded up to a multiple of
    // four: five samples are evaluated as eight.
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
    // Slot 0 has no predecessor and slots from n on end no span, so their reciprocals stay 0.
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
