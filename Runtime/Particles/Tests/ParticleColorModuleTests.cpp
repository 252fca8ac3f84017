// Colour over lifetime and by speed: the module colour of each gradient state, the rounding of a
// drawn storage against that of one particle record, and the time a speed maps to.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// Black at time 0 to white at 1, opaque.
void GreyRamp(Gradient& g)
{
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 1, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    g.SetKeys(keys, 2, alphas, 2);
}

ParticleSystemParticle Record(ColorRGBA32 colour, Vector3f velocity, uint32_t seed)
{
    ParticleSystemParticle p = {};
    p.color = colour;
    p.velocity = velocity;
    p.startLifetime = 2.0F;
    p.lifetime = 1.0F;
    p.randomSeed = seed;
    return p;
}

// The colour modules' tint of one particle drawn from a storage, and of its record.
struct BothPaths
{
    ColorRGBA32 drawn, single;
};
BothPaths Tints(const ParticleDrawModules& modules, const ParticleSystemParticle& record)
{
    ParticleSystemParticles storage;
    EXPECT_TRUE(storage.array_resize(1));
    storage.CopyFromArrayAOS(&record, 1, 0);
    return {modules.Color(storage, 0), modules.Color(record)};
}
} // namespace

// A particle record (a script's current colour, a light) was tinted with the drawn storage's
// rounding; one record multiplies as floor((g + 1) c / 256), one below it at c 1, g 128.
TEST(ParticleColorModules, OneRecordRoundsItsProductDownAndADrawnStorageToNearest)
{
    const struct
    {
        int c, g, drawn, single;
    } cases[] = {{1, 128, 1, 0}, {255, 128, 128, 128}, {100, 100, 39, 39}, {200, 255, 200, 200},
                 {0, 77, 0, 0},  {77, 0, 0, 0},        {3, 43, 1, 0},      {200, 3, 2, 3}};
    for (bool bySpeed : {false, true})
        for (const auto& c : cases)
        {
            ParticleDrawModules modules;
            MinMaxGradient& g = bySpeed ? modules.colorBySpeed.gradient : modules.colorOverLifetime.gradient;
            g.minMaxState = kMMGColor;
            g.maxColor = ColorRGBA32(uint8_t(c.g), 255, uint8_t(c.g), 255);
            (bySpeed ? modules.colorBySpeed.enabled : modules.colorOverLifetime.enabled) = true;
            const uint8_t held = uint8_t(c.c);
            const BothPaths got = Tints(modules, Record(ColorRGBA32(held, held, held, held), Vector3f(1, 0, 0), 9));
            EXPECT_EQ(c.drawn, int(got.drawn.r)) << c.c << " x " << c.g << (bySpeed ? " by speed" : "");
            EXPECT_EQ(c.single, int(got.single.r)) << c.c << " x " << c.g << (bySpeed ? " by speed" : "");
            EXPECT_EQ(c.drawn, int(got.drawn.b));
            EXPECT_EQ(c.single, int(got.single.b));
            EXPECT_EQ(c.c, int(got.drawn.g));
            EXPECT_EQ(c.c, int(got.single.a));
        }
}

// A speed range of no width (a setter skips the load's check) made the mapped time NaN and every
// particle took the gradient's start; it is a step at the range's end.
TEST(ParticleColorModules, ASpeedRangeOfNoWidthIsAStepAtItsEnd)
{
    const struct
    {
        Vector2f range;
        float speed;
        int grey;
    } cases[] = {{{3, 3}, 0.0F, 0},   {{3, 3}, 2.99F, 0},  {{3, 3}, 3.0F, 255},   {{3, 3}, 50.0F, 255},
                 {{0, 0}, 0.0F, 255}, {{0, 0}, 1.0F, 255}, {{-2, -2}, 0.0F, 255}, {{0, 4}, 2.0F, 128}};
    for (const auto& c : cases)
    {
        ParticleDrawModules modules;
        ColorBySpeedModule& m = modules.colorBySpeed;
        m.enabled = true;
        GreyRamp(m.gradient.maxGradient);
        m.gradient.minMaxState = kMMGGradient;
        m.range = c.range;
        const BothPaths got = Tints(modules, Record(ColorRGBA32(255, 255, 255, 255), Vector3f(0, c.speed, 0), 4));
        EXPECT_NEAR(c.grey, int(got.drawn.r), 1) << c.range.x << " at " << c.speed;
        EXPECT_NEAR(c.grey, int(got.single.r), 1) << c.range.x << " at " << c.speed;
        EXPECT_EQ(c.range.x, m.range.x);
        EXPECT_EQ(c.range.y, m.range.y);
    }
}

// The random states: two equal colours give that colour for every seed; a random colour is the
// gradient at the particle's own random factor, the same for its whole life.
TEST(ParticleColorModules, RandomStatesDependOnTheSeedAlone)
{
    ColorModule lifetime;
    lifetime.gradient.minMaxState = kMMGRandomBetweenTwoColors;
    lifetime.gradient.minColor = lifetime.gradient.maxColor = ColorRGBA32(10, 200, 30, 255);
    for (uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu})
    {
        const ColorRGBA32 got = lifetime.Tint(ColorRGBA32(255, 255, 255, 255), 50.0F, seed);
        EXPECT_EQ(10, int(got.r)) << seed;
        EXPECT_EQ(200, int(got.g)) << seed;
    }

    lifetime.gradient.minMaxState = kMMGRandomColor;
    GreyRamp(lifetime.gradient.maxGradient);
    int distinct = 0;
    for (uint32_t seed : {3u, 40u, 500u, 6000u})
    {
        const float r = ParticleRandomValue(seed, kParticleSaltColorOverLifetime);
        const int expected = int(std::lround(r * 255.0F));
        const ColorRGBA32 young = lifetime.Tint(ColorRGBA32(255, 255, 255, 255), 1.0F, seed);
        const ColorRGBA32 old = lifetime.Tint(ColorRGBA32(255, 255, 255, 255), 99.0F, seed);
        EXPECT_EQ(int(young.r), int(old.r)) << seed;
        EXPECT_NEAR(expected, int(young.r), 1) << seed;
        distinct += std::abs(int(young.r) - int(lifetime.Tint(ColorRGBA32(255, 255, 255, 255), 1.0F, seed + 1).r)) > 2;
    }
    EXPECT_GT(distinct, 0);
}
