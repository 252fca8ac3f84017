// Size and colour by speed: their stored forms (and the flag-only form of older data), the range
// check, and the factor and tint a particle gets at its speed, as drawing and scripts see them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
// What data written before these modules kept their settings holds: the flag alone.
template<class Module>
struct FlagOnlyModule : ParticleSystemModule
{
    static const char* GetTypeString() { return Module::GetTypeString(); }
};

// A curve of the mapped speed from low at 0 to high at 1, in a straight line.
MinMaxCurve Line(float low, float high)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.0F;
    Keyframe keys[2] = {Keyframe(0.0F, low), Keyframe(1.0F, high)};
    keys[0].outSlope = keys[0].inSlope = keys[1].inSlope = keys[1].outSlope = high - low;
    curve.maxCurve.Assign(keys, keys + 2);
    curve.RebuildOptimizedCurves();
    return curve;
}

// Black at speed time 0 to white at 1, opaque.
void BlackToWhite(MinMaxGradient& g)
{
    const Gradient::ColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 1, 1, 1), 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {1.0F, 1.0F}};
    g.maxGradient.SetKeys(keys, 2, alphas, 2);
    g.minMaxState = kMMGGradient;
}

void FillBySpeed(SizeBySpeedModule& size, ColorBySpeedModule& colour)
{
    size.enabled = true;
    size.separateAxes = true;
    size.curve = Line(0.5F, 2.0F);
    size.y = ConstantCurve(3.0F);
    size.z = Between(0.25F, 0.75F);
    size.range = Vector2f(2.0F, 12.0F);
    colour.enabled = true;
    BlackToWhite(colour.gradient);
    colour.gradient.minColor = ColorRGBA32(10, 20, 30, 40);
    colour.gradient.maxColor = ColorRGBA32(200, 150, 100, 50);
    colour.range = Vector2f(1.0F, 11.0F);
}

void ExpectSameBySpeed(const SizeBySpeedModule& a, const SizeBySpeedModule& b, const ColorBySpeedModule& c,
                       const ColorBySpeedModule& d)
{
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.separateAxes, b.separateAxes);
    EXPECT_EQ(a.range.x, b.range.x);
    EXPECT_EQ(a.range.y, b.range.y);
    for (float t : {0.0F, 0.3F, 1.0F})
        for (float r : {0.0F, 0.6F})
        {
            EXPECT_EQ(a.curve.Evaluate(t, r), b.curve.Evaluate(t, r)) << t;
            EXPECT_EQ(a.y.Evaluate(t, r), b.y.Evaluate(t, r)) << t;
            EXPECT_EQ(a.z.Evaluate(t, r), b.z.Evaluate(t, r)) << t << " " << r;
            const ColorRGBA32 x = c.gradient.Evaluate(t, r), y = d.gradient.Evaluate(t, r);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(int(x[k]), int(y[k])) << t;
        }
    EXPECT_EQ(c.enabled, d.enabled);
    EXPECT_EQ(c.gradient.minMaxState, d.gradient.minMaxState);
    EXPECT_EQ(c.range.x, d.range.x);
    EXPECT_EQ(c.range.y, d.range.y);
}
} // namespace

TEST(ParticleBySpeedModules, StoredFormsRoundTripAndFlagOnlyDataKeepsTheOtherSettings)
{
    SizeBySpeedModule size, sizeRead;
    ColorBySpeedModule colour, colourRead;
    FillBySpeed(size, colour);
    ASSERT_TRUE(TransferTest::Read(sizeRead, TransferTest::Write(size)));
    ASSERT_TRUE(TransferTest::Read(colourRead, TransferTest::Write(colour)));
    ExpectSameBySpeed(size, sizeRead, colour, colourRead);

    // The flag-only form: switched on, everything else as it was (the defaults of a new module).
    FlagOnlyModule<SizeBySpeedModule> oldSize;
    FlagOnlyModule<ColorBySpeedModule> oldColour;
    oldSize.enabled = oldColour.enabled = true;
    SizeBySpeedModule sizeFromOld;
    ColorBySpeedModule colourFromOld;
    ASSERT_TRUE(SafeReadAs(sizeFromOld, oldSize));
    ASSERT_TRUE(SafeReadAs(colourFromOld, oldColour));
    EXPECT_TRUE(sizeFromOld.enabled);
    EXPECT_TRUE(colourFromOld.enabled);
    EXPECT_EQ(1.0F, sizeFromOld.range.y);
    EXPECT_EQ(0.0F, colourFromOld.range.x);
    EXPECT_EQ(kMMCCurve, sizeFromOld.curve.minMaxState);
    EXPECT_EQ(1.0F, sizeFromOld.curve.Evaluate(0.5F, 0.5F));
    EXPECT_EQ(kMMGGradient, colourFromOld.gradient.minMaxState);
    // And the full form read by its own type tree gives what was written.
    SizeBySpeedModule sizeSafe;
    ColorBySpeedModule colourSafe;
    ASSERT_TRUE(SafeReadAs(sizeSafe, size));
    ASSERT_TRUE(SafeReadAs(colourSafe, colour));
    ExpectSameBySpeed(size, sizeSafe, colour, colourSafe);
}

TEST(ParticleBySpeedModules, TheLoadedRangeStartsBelowItsEnd)
{
    const struct
    {
        Vector2f stored, loaded;
    } cases[] = {
        {{2, 2}, {1.999F, 2}}, {{5, 1}, {0.999F, 1}}, {{0, 1}, {0, 1}}, {{NAN, 1}, {0.999F, 1}}, {{-4, -3}, {-4, -3}}};
    for (const auto& c : cases)
    {
        SizeBySpeedModule size;
        ColorBySpeedModule colour;
        size.range = colour.range = c.stored;
        size.CheckConsistency();
        colour.CheckConsistency();
        for (const Vector2f& got : {size.range, colour.range})
        {
            EXPECT_FLOAT_EQ(c.loaded.x, got.x) << c.stored.x << " " << c.stored.y;
            EXPECT_EQ(c.loaded.y, got.y) << c.stored.x << " " << c.stored.y;
        }
    }
}

TEST_F(ParticleFixture, TheSystemStoresItsBySpeedSettings)
{
    ParticleSystem& system = MakeQuietSystem();
    FillBySpeed(system.GetSizeBySpeedModule(), system.GetColorBySpeedModule());
    ParticleSystem& copy = MakeQuietSystem("Copy");
    ASSERT_TRUE(TransferTest::Read(copy, TransferTest::Write(system)));
    ExpectSameBySpeed(system.GetSizeBySpeedModule(), copy.GetSizeBySpeedModule(), system.GetColorBySpeedModule(),
                      copy.GetColorBySpeedModule());
}

TEST(ParticleBySpeedModules, ASpeedGivesTheFactorAndTintOfItsPlaceInTheRange)
{
    ParticleDrawModules modules;
    SizeBySpeedModule size;
    size.enabled = true;
    size.curve = Line(0.5F, 2.0F);
    size.range = Vector2f(2.0F, 12.0F);
    ColorBySpeedModule& colour = modules.colorBySpeed;
    colour.enabled = true;
    BlackToWhite(colour.gradient);
    colour.range = Vector2f(2.0F, 12.0F);
    modules.sizeBySpeed = &size;
    // The speed is that of velocity plus animated velocity; below the range reads its start, above
    // it its end.
    const struct
    {
        Vector3f velocity, animated;
        float factor;
        int grey;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0.5F, 0},   {{2, 0, 0}, {0, 0, 0}, 0.5F, 0},     {{0, 7, 0}, {0, 0, 0}, 1.25F, 128},
        {{3, 0, 0}, {0, 4, 0}, 0.95F, 77}, {{0, 0, -12}, {0, 0, 0}, 2.0F, 255}, {{0, 0, 40}, {0, 0, 0}, 2.0F, 255},
        {{5, 0, 0}, {-5, 0, 0}, 0.5F, 0},
    };
    for (const auto& c : cases)
    {
        ParticleSystemParticle p = {};
        p.velocity = c.velocity;
        p.animatedVelocity = c.animated;
        p.size = Vector3f(2, 2, 2);
        p.color = ColorRGBA32(255, 255, 255, 255);
        p.startLifetime = p.lifetime = 1.0F;
        p.randomSeed = 77;
        const Vector3f got = modules.Size(p, false);
        EXPECT_NEAR(2.0F * c.factor, got.x, 1e-4F) << c.velocity.x << " " << c.animated.y;
        EXPECT_EQ(2.0F, got.y);
        const ColorRGBA32 tint = modules.Color(p);
        EXPECT_NEAR(c.grey, int(tint.r), 1) << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z;
        EXPECT_EQ(255, int(tint.a));
    }

    // Separate axes with 3D sizes; the lifetime module's factor multiplies (over lifetime first).
    size.separateAxes = true;
    size.y = ConstantCurve(3.0F);
    size.z = ConstantCurve(-1.0F); // below 0: no size
    modules.sizeBySpeed = &size;
    SizeModule overLifetime;
    overLifetime.enabled = true;
    overLifetime.curve = ConstantCurve(4.0F);
    overLifetime.curve.minMaxState = kMMCScalar;
    modules.sizeOverLifetime = &overLifetime;
    ParticleSystemParticle p = {};
    p.velocity = Vector3f(7, 0, 0);
    p.size = Vector3f(1, 1, 1);
    p.startLifetime = p.lifetime = 1.0F;
    const Vector3f three = modules.Size(p, true);
    EXPECT_NEAR(4.0F * 1.25F, three.x, 1e-4F);
    EXPECT_NEAR(4.0F * 3.0F, three.y, 1e-4F);
    EXPECT_EQ(0.0F, three.z);

    // A random blend of two colours takes its own per-particle value, not the speed.
    colour.gradient.minMaxState = kMMGRandomBetweenTwoColors;
    colour.gradient.minColor = ColorRGBA32(0, 0, 0, 255);
    colour.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    p.color = ColorRGBA32(255, 255, 255, 255);
    for (uint32_t seed : {1u, 2u, 99u})
    {
        p.randomSeed = seed;
        const int expected = int(ParticleRandomValue(seed, 0x40EB95E4u) * 255.0F);
        EXPECT_NEAR(expected, int(modules.Color(p).g), 1) << seed;
    }
}
