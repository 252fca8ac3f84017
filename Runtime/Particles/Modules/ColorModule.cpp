#include "Runtime/Particles/Modules/ColorModule.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleQuadCorners.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// c g / 255 per channel, rounded to nearest, in integers.
ColorRGBA32 MultiplyColors(ColorRGBA32 colour, ColorRGBA32 g)
{
    ColorRGBA32 out;
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t p = uint32_t(colour[k]) * uint32_t(g[k]) + 128u;
        out[k] = uint8_t((p + (p >> 8)) >> 8);
    }
    return out;
}

// (g + 1) c / 256 per channel, rounded down: the one-record product.
ColorRGBA32 MultiplyColorsSingle(ColorRGBA32 colour, ColorRGBA32 g)
{
    ColorRGBA32 out;
    for (int k = 0; k < 4; ++k)
        out[k] = uint8_t(((uint32_t(g[k]) + 1u) * uint32_t(colour[k])) >> 8);
    return out;
}
typedef uint32_t ParticleUInt4 __attribute__((vector_size(16)));
// Four colours as sixteen channels of 16 bits, two vectors (r, g, b, a of the first two, then of the
// last two): every product and sum of the tint stays below 65536, so the steps take eight
// channels an instruction.
typedef uint16_t ParticleChannels8 __attribute__((vector_size(16)));

// The bytes of four packed words (r in the low byte) as channels, and back (channels at most 255).
inline void WidenChannels(ParticleUInt4 packed, ParticleChannels8& low, ParticleChannels8& high)
{
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const __m128i b = __m128i(packed), z = _mm_setzero_si128();
    low = ParticleChannels8(_mm_unpacklo_epi8(b, z));
    high = ParticleChannels8(_mm_unpackhi_epi8(b, z));
#else
    for (int k = 0; k < 8; ++k)
    {
        low[k] = uint16_t((packed[k / 4] >> (8 * (k % 4))) & 0xFFu);
        high[k] = uint16_t((packed[2 + k / 4] >> (8 * (k % 4))) & 0xFFu);
    }
#endif
}
inline ParticleUInt4 NarrowChannels(ParticleChannels8 low, ParticleChannels8 high)
{
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return ParticleUInt4(_mm_packus_epi16(__m128i(low), __m128i(high)));
#else
    ParticleUInt4 packed{};
    for (int k = 0; k < 8; ++k)
    {
        packed[k / 4] |= uint32_t(low[k]) << (8 * (k % 4));
        packed[2 + k / 4] |= uint32_t(high[k]) << (8 * (k % 4));
    }
    return packed;
#endif
}
// A blending gradient with at least two colour and two alpha keys evaluated for four times at once:
// the steps of Gradient::EvaluateBlend (held time, the first key at or after it, the byte weight
// truncated, the bytes blended and rounded as one division by 255) lane by lane, so that each lane
// has the bytes of the one-time evaluation. Other gradients are left to that evaluation.
class GradientLanes
{
public:
    bool Prepare(const Gradient& gradient)
    {
        m_ColorCount = gradient.m_NumColorKeys;
        m_AlphaCount = gradient.m_NumAlphaKeys;
        if (gradient.m_Mode == kGradientModeFixed || m_ColorCount < 2 || m_AlphaCount < 2 ||
            m_ColorCount > Gradient::kMaxNumKeys || m_AlphaCount > Gradient::kMaxNumKeys)
            return false;
        for (int k = 0; k < Gradient::kMaxNumKeys; ++k)
        {
            m_Keys[k] = gradient.m_Keys[k].GetPacked();
            m_ColorTimes[k] = float(gradient.m_ColorTimes[k]);
            m_AlphaTimes[k] = float(gradient.m_AlphaTimes[k]);
        }
        m_SameTimes = m_AlphaCount == m_ColorCount &&
                      memcmp(gradient.m_ColorTimes, gradient.m_AlphaTimes, sizeof(gradient.m_ColorTimes)) == 0;
        return true;
    }

    // The colours at times t[0 ... 3] as channels (see WidenChannels).
    void Evaluate(ParticleFloat4 t, ParticleChannels8 channels[2]) const
    {
        const ParticleFloat4 T = t * 65535.0F + 0.5F;
        ParticleUInt4 from, to, colorWeight;
        Find(m_ColorTimes, m_ColorCount, T, from, to, colorWeight);
        ParticleUInt4 alphaWeight = colorWeight;
        if (!m_SameTimes)
        {
            // Alpha from its own keys, in the colour words' top byte.
            ParticleUInt4 alphaFrom, alphaTo;
            Find(m_AlphaTimes, m_AlphaCount, T, alphaFrom, alphaTo, alphaWeight);
            from = (from & 0x00FFFFFFu) | (alphaFrom & 0xFF000000u);
            to = (to & 0x00FFFFFFu) | (alphaTo & 0xFF000000u);
        }
        // The weights are 0 to 255: one byte a channel.
        const ParticleUInt4 weights = colorWeight | (colorWeight << 8) | (colorWeight << 16) | (alphaWeight << 24);
        ParticleChannels8 c0[2], c1[2], w[2];
        WidenChannels(from, c0[0], c0[1]);
        WidenChannels(to, c1[0], c1[1]);
        WidenChannels(weights, w[0], w[1]);
        for (int h = 0; h < 2; ++h)
        {
            // At most 255 x 255 + 127; divided by 255 rounding down, exact below 65281.
            const ParticleChannels8 sum = c0[h] * (255 - w[h]) + c1[h] * w[h] + 127;
            channels[h] = (sum + 1 + (sum >> 8)) >> 8;
        }
    }

private:
    // The keys of the segment that holds T (held between the first and the last key time) and the
    // weight inside it; a NaN takes the last segment.
    void Find(const float* times, int count, ParticleFloat4 T, ParticleUInt4& from, ParticleUInt4& to,
              ParticleUInt4& weight) const
    {
        using ParticleQuadLanes::Select;
        const ParticleFloat4 first = SplatLanes(times[0]), last = SplatLanes(times[count - 1]);
        ParticleFloat4 held = Select(T < first, first, T);
        held = Select(last < held, last, held);
        const ParticleInt4 number = held == held;
        ParticleInt4 atLeast = __builtin_convertvector(Select(number, held, SplatLanes(0.0F)), ParticleInt4);
        atLeast -= __builtin_convertvector(atLeast, ParticleFloat4) < held;
        // The first key from 1 at or after T, the last one at most: walked down from the last.
        const ParticleInt4 lastKey = ParticleInt4{} + (count - 1);
        ParticleInt4 key = lastKey;
        for (int k = count - 2; k >= 1; --k)
            key = ParticleInt4{} + int(times[k]) >= atLeast ? ParticleInt4{} + k : key;
        key = number ? key : lastKey;
        ParticleFloat4 start = SplatLanes(times[0]), end = SplatLanes(times[1]);
        from = ParticleUInt4{} + m_Keys[0];
        to = ParticleUInt4{} + m_Keys[1];
        for (int k = 2; k < count; ++k)
        {
            const ParticleInt4 here = key == k;
            start = Select(here, SplatLanes(times[k - 1]), start);
            end = Select(here, SplatLanes(times[k]), end);
            from = here ? ParticleUInt4{} + m_Keys[k - 1] : from;
            to = here ? ParticleUInt4{} + m_Keys[k] : to;
        }
        ParticleFloat4 span = end - start;
        span = Select(span < 0.00001F, SplatLanes(0.00001F), span);
        ParticleFloat4 ratio = (held - start) / span;
        ratio = Select(0.0F < ratio, ratio, SplatLanes(0.0F));
        ratio = Select(1.0F < ratio, SplatLanes(1.0F), ratio);
        weight = ParticleUInt4(__builtin_convertvector(ratio * 255.0F, ParticleInt4));
    }

    uint32_t m_Keys[Gradient::kMaxNumKeys];
    float m_ColorTimes[Gradient::kMaxNumKeys];
    float m_AlphaTimes[Gradient::kMaxNumKeys];
    int m_ColorCount = 0, m_AlphaCount = 0;
    bool m_SameTimes = false;
};

// A gradient setting that the lanes take: one blending gradient, or a random blend of two.
struct MinMaxGradientLanes
{
    bool Prepare(const MinMaxGradient& gradient)
    {
        pair = gradient.minMaxState == kMMGRandomBetweenTwoGradients;
        if (!pair && gradient.minMaxState != kMMGGradient)
            return false;
        return high.Prepare(gradient.maxGradient) && (!pair || low.Prepare(gradient.minGradient));
    }

    GradientLanes high, low;
    bool pair = false;
};

// Four colours as their packed words (r in the low byte), and back.
inline void LoadColours(const ColorRGBA32* colours, ParticleUInt4& packed)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static_assert(sizeof(ColorRGBA32) == 4);
    memcpy(&packed, static_cast<const void*>(colours), sizeof(packed));
#else
    for (int k = 0; k < 4; ++k)
        packed[k] = colours[k].GetPacked();
#endif
}
inline void StoreColours(ParticleUInt4 packed, ColorRGBA32* colours)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(static_cast<void*>(colours), &packed, sizeof(packed));
#else
    for (int k = 0; k < 4; ++k)
        colours[k].SetPacked(packed[k]);
#endif
}

// ParticleRandomValue of four seeds with one salt.
inline ParticleFloat4 RandomLanes(ParticleUInt4 seeds, uint32_t salt)
{
    const ParticleUInt4 v = ParticleRandomBits(seeds, salt) & 0x007FFFFFu;
    return __builtin_convertvector(ParticleInt4(v), ParticleFloat4) * (1.0F / 8388607.0F);
}

// colours[0 ... 3] x the setting at times t, as Tint gives it one particle at a time.
void TintLanes(const MinMaxGradientLanes& lanes, ParticleFloat4 t, const uint32_t* seeds, uint32_t salt,
               ColorRGBA32* colours)
{
    ParticleChannels8 g[2];
    lanes.high.Evaluate(t, g);
    if (lanes.pair)
    {
        ParticleUInt4 seed;
        memcpy(&seed, seeds, sizeof(seed));
        const ParticleUInt4 f = ParticleUInt4(__builtin_convertvector(RandomLanes(seed, salt) * 255.0F, ParticleInt4));
        ParticleChannels8 a[2], F[2];
        lanes.low.Evaluate(t, a);
        WidenChannels(f | (f << 8) | (f << 16) | (f << 24), F[0], F[1]);
        // a + (((g - a) f + 128) >> 8) with f 0 to 255, as a (256 - f) + g f + 128 (below 65536) >> 8.
        for (int h = 0; h < 2; ++h)
            g[h] = (a[h] * (256 - F[h]) + g[h] * F[h] + 128) >> 8;
    }
    ParticleUInt4 in;
    LoadColours(colours, in);
    ParticleChannels8 c[2];
    WidenChannels(in, c[0], c[1]);
    for (int h = 0; h < 2; ++h)
    {
        const ParticleChannels8 product = c[h] * g[h] + 128;
        c[h] = (product + (product >> 8)) >> 8;
    }
    StoreColours(NarrowChannels(c[0], c[1]), colours);
}
} // namespace

ColorRGBA32 ColorModule::Tint(ColorRGBA32 colour, float agePercent, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorOverLifetime);
    return MultiplyColors(colour, gradient.Evaluate(agePercent * 0.01F, r));
}

ColorRGBA32 ColorModule::TintSingle(ColorRGBA32 colour, float agePercent, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorOverLifetime);
    return MultiplyColorsSingle(colour, gradient.Evaluate(agePercent * 0.01F, r));
}

float ColorBySpeedModule::SpeedTime(float speed) const
{
    const ParticleSpeedMapping mapping(range);
    if (std::isfinite(mapping.scale) && std::isfinite(mapping.offset))
        return mapping.Time(speed);
    return speed >= range.y ? 1.0F : 0.0F;
}

ColorRGBA32 ColorBySpeedModule::Tint(ColorRGBA32 colour, float speed, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorBySpeed);
    return MultiplyColors(colour, gradient.Evaluate(SpeedTime(speed), r));
}

ColorRGBA32 ColorBySpeedModule::TintSingle(ColorRGBA32 colour, float speed, uint32_t seed) const
{
    const float r = ParticleRandomValue(seed, kParticleSaltColorBySpeed);
    return MultiplyColorsSingle(colour, gradient.Evaluate(SpeedTime(speed), r));
}

ParticleColourRun ParticleColourRun::Of(const ParticleSystemParticles& particles, size_t from, size_t count)
{
    ParticleColourRun run;
    run.ages = particles.Float(kParticleAgePercent) + from;
    run.seeds = particles.Seeds() + from;
    for (int c = 0; c < 3; ++c)
    {
        run.velocity[c] = particles.Float(kParticleVelocityX + c) + from;
        run.animated[c] = particles.Float(kParticleModuleVelocityX + c) + from;
    }
    run.count = count;
    return run;
}

void ColorModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colours) const
{
    Update(ParticleColourRun::Of(particles, 0, particles.array_size()), colours);
}

void ColorModule::Update(const ParticleColourRun& run, ColorRGBA32* colours) const
{
    const size_t n = run.count;
    const float* ages = run.ages;
    const uint32_t* seeds = run.seeds;
    size_t i = 0;
    MinMaxGradientLanes lanes;
    if (lanes.Prepare(gradient))
        for (; i + 4 <= n; i += 4)
            TintLanes(lanes, LoadLanes(ages + i) * 0.01F, seeds + i, kParticleSaltColorOverLifetime, colours + i);
    for (; i < n; ++i)
        colours[i] = Tint(colours[i], ages[i], seeds[i]);
}

namespace
{
// The speed of particle i of a run, as ParticleSpeed gives it for a storage.
float RunSpeed(const ParticleColourRun& run, size_t i)
{
    float v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = run.animated[c] != nullptr ? run.velocity[c][i] + run.animated[c][i] : run.velocity[c][i];
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
} // namespace

void ColorBySpeedModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colours) const
{
    Update(ParticleColourRun::Of(particles, 0, particles.array_size()), colours);
}

void ColorBySpeedModule::Update(const ParticleColourRun& run, ColorRGBA32* colours) const
{
    using ParticleQuadLanes::Select;
    const size_t n = run.count;
    const uint32_t* seeds = run.seeds;
    const bool summed = run.animated[0] == nullptr;
    const ParticleSpeedMapping mapping(range);
    // A range of no width is a step, taken one particle at a time.
    const bool mapped = std::isfinite(mapping.scale) && std::isfinite(mapping.offset);
    size_t i = 0;
    MinMaxGradientLanes lanes;
    if (lanes.Prepare(gradient))
        for (; i + 4 <= n; i += 4)
        {
            ParticleFloat4 t;
            if (mapped)
            {
                // ParticleSpeed and ParticleSpeedMapping::Time, lane by lane.
                ParticleFloat4 v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = summed ? LoadLanes(run.velocity[c] + i)
                                  : LoadLanes(run.velocity[c] + i) + LoadLanes(run.animated[c] + i);
                t = ParticleQuadLanes::Sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * mapping.scale + mapping.offset;
                t = Select(t >= 0.0F, Select(t < 1.0F, t, SplatLanes(1.0F)), SplatLanes(0.0F));
            }
            else
                for (int k = 0; k < 4; ++k)
                    t[k] = SpeedTime(RunSpeed(run, i + k));
            TintLanes(lanes, t, seeds + i, kParticleSaltColorBySpeed, colours + i);
        }
    for (; i < n; ++i)
        colours[i] = Tint(colours[i], RunSpeed(run, i), seeds[i]);
}
