// A storage's colours are tinted four particles at a time where the gradients allow it; each must
// end with the bytes that the one-particle tint gives it, whatever its time, seed and gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
const size_t kCount = 4 * 64 + 3;

// Colour keys at 0, 0.3 and 1 and alpha keys at 0 and 0.6 (not the colour keys' times).
void Warm(Gradient& g)
{
    const Gradient::ColorKey keys[3] = {
        {ColorRGBAf(1, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 0.8F, 0.1F, 1), 0.3F}, {ColorRGBAf(0, 0.2F, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {0.1F, 0.6F}};
    g.SetKeys(keys, 3, alphas, 2);
}

// Five keys, the alpha keys at the colour keys' times.
void Banded(Gradient& g)
{
    Gradient::ColorKey keys[5];
    Gradient::AlphaKey alphas[5];
    for (int k = 0; k < 5; ++k)
    {
        const float t = k == 4 ? 1.0F : 0.1F + 0.2F * float(k);
        keys[k] = {ColorRGBAf(float(k % 2), 0.25F * float(k), 1.0F - 0.2F * float(k), 1), t};
        alphas[k] = {0.2F * float(k) + 0.1F, t};
    }
    g.SetKeys(keys, 5, alphas, 5);
}

void FillColourStorage(ParticleSystemParticles& p)
{
    ASSERT_TRUE(p.array_resize(kCount));
    for (int s = 0; s < kParticleStreamCount; ++s)
        if (p.IsStreamPresent(s))
            memset(p.Float(s), 0, kCount * sizeof(float));
    for (size_t i = 0; i < kCount; ++i)
    {
        // Ages over and past the life (a NaN among them), exact key times, speeds of 0 to about 3.
        float age = float(i % 131) * 0.9F - 5.0F;
        if (i % 37 == 5)
            age = std::nanf("");
        if (i % 41 == 7)
            age = 30.0F;
        p.Float(kParticleAgePercent)[i] = age;
        p.Float(kParticleVelocityX)[i] = float(i % 29) * 0.1F;
        p.Float(kParticleModuleVelocityY)[i] = float(i % 7) * 0.05F;
        p.Seeds()[i] = uint32_t(i * 2654435761u + 17u);
    }
}

std::vector<ColorRGBA32> StartColours()
{
    std::vector<ColorRGBA32> c(kCount);
    for (size_t i = 0; i < kCount; ++i)
        c[i] = ColorRGBA32(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13 + 1), uint8_t(i % 2 ? 255 : i));
    return c;
}

// Every gradient setting the modules take four at a time, and a stepped one they take one at a time.
struct Setting
{
    const char* name;
    void (*set)(MinMaxGradient&);
};
const Setting kSettings[] = {
    {"one gradient", [](MinMaxGradient& g) { g.minMaxState = kMMGGradient; Warm(g.maxGradient); }},
    {"two gradients",
     [](MinMaxGradient& g)
     {
         g.minMaxState = kMMGRandomBetweenTwoGradients;
         Warm(g.maxGradient);
         Banded(g.minGradient);
     }},
    {"two gradients, stored key times out of order",
     [](MinMaxGradient& g)
     {
         g.minMaxState = kMMGRandomBetweenTwoGradients;
         Banded(g.maxGradient);
         g.maxGradient.m_ColorTimes[2] = 60000;
         g.maxGradient.m_AlphaTimes[1] = 65535;
         Warm(g.minGradient);
         g.minGradient.m_ColorTimes[1] = g.minGradient.m_ColorTimes[2];
     }},
    {"stepped gradient",
     [](MinMaxGradient& g)
     {
         g.minMaxState = kMMGGradient;
         Banded(g.maxGradient);
         g.maxGradient.m_Mode = kGradientModeFixed;
     }},
};
} // namespace

TEST(ParticleColourLanes, AStorageTintedInGroupsHasTheBytesOfEachParticleTintedAlone)
{
    ParticleSystemParticles p;
    FillColourStorage(p);
    const std::vector<ColorRGBA32> start = StartColours();
    // Speeds below, inside and above a range, and a range of no width (a step at its end).
    const Vector2f ranges[2] = {Vector2f(0.5F, 2.5F), Vector2f(1.2F, 1.2F)};
    for (const Setting& setting : kSettings)
        for (const Vector2f& range : ranges)
        {
            ColorModule lifetime;
            lifetime.enabled = true;
            setting.set(lifetime.gradient);
            ColorBySpeedModule speed;
            speed.enabled = true;
            speed.range = range;
            setting.set(speed.gradient);

            std::vector<ColorRGBA32> byAge = start, bySpeed = start;
            lifetime.Update(p, byAge.data());
            speed.Update(p, bySpeed.data());
            size_t tinted = 0, tintedBySpeed = 0;
            for (size_t i = 0; i < kCount; ++i)
            {
                const ColorRGBA32 age = lifetime.Tint(start[i], p.Float(kParticleAgePercent)[i], p.Seeds()[i]);
                const ColorRGBA32 fast = speed.Tint(start[i], ParticleSpeed(p, i), p.Seeds()[i]);
                ASSERT_EQ(age.GetPacked(), byAge[i].GetPacked()) << setting.name << ", by age, particle " << i;
                ASSERT_EQ(fast.GetPacked(), bySpeed[i].GetPacked())
                    << setting.name << ", by speed over " << range.x << " ... " << range.y << ", particle " << i;
                tinted += age != start[i] ? 1 : 0;
                tintedBySpeed += fast != start[i] ? 1 : 0;
            }
            // The gradients change most colours: equal outputs are not untouched inputs.
            EXPECT_LT(kCount / 2, tinted) << setting.name;
            EXPECT_LT(kCount / 2, tintedBySpeed) << setting.name;
        }
}
