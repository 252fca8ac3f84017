// The rotation modules: angular velocities over the particles' lifetimes and by their speeds, the
// share of particles turning backwards, separate axes, and the speed range's load rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
class RotationFixture : public ParticleFixture
{
protected:
    // count standing particles living 10 s, in steps of 0.1 s.
    ParticleSystem& MakeTurning(int count)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        ParticleSystem& system = MakeQuietSystem();
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startSpeed.scalar = 0.0F;
        initial.startLifetime.scalar = 10.0F;
        system.Play();
        system.Emit(count);
        return system;
    }
    static float At(const ParticleSystem& s, int stream, size_t i) { return s.GetParticles().Float(stream)[i]; }
};

MinMaxCurve Rising(float to)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.scalar = to;
    Keyframe keys[2] = {Keyframe(0.0F, 0.0F), Keyframe(1.0F, 1.0F)};
    keys[0].outSlope = keys[1].inSlope = 1.0F;
    curve.maxCurve.Assign(keys, keys + 2);
    curve.RebuildOptimizedCurves();
    return curve;
}
} // namespace

// The default quarter turn a second about z for every particle; a share turning backwards keeps its
// direction for life; separate axes turn about x, y and z by their own curves. The angles advance
// by the speeds in every step.
TEST_F(RotationFixture, RotationOverLifetimeTurnsEachParticleAtTheCurvesRateInItsOwnDirection)
{
    const float quarter = 0.7853982F;
    const struct
    {
        float randomize;
        bool separate;
        int backwardsLow, backwardsHigh;
    } cases[] = {{0.0F, false, 0, 0}, {1.0F, false, 16, 16}, {0.5F, false, 3, 13}, {0.0F, true, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.randomize << (c.separate ? " separate" : ""));
        ParticleSystem& system = MakeTurning(16);
        system.GetInitialModule().randomizeRotationDirection = c.randomize;
        RotationModule& rotation = system.GetRotationModule();
        rotation.enabled = true;
        rotation.separateAxes = c.separate;
        rotation.x.SetConstant(1.0F);
        rotation.y.SetConstant(2.0F);
        if (c.separate)
            rotation.curve.SetConstant(3.0F);
        std::vector<float> before(16);
        for (size_t i = 0; i < 16; ++i)
            before[i] = At(system, kParticleRotationZ, i);
        Frame(0.1F);
        ASSERT_TRUE(system.GetParticles().UsesRotationalSpeed());
        EXPECT_EQ(c.separate, system.GetParticles().Uses3DRotation());
        std::vector<float> sign(16);
        int backwards = 0;
        for (size_t i = 0; i < 16; ++i)
        {
            const float z = At(system, kParticleRotationalSpeedZ, i);
            const float rate = c.separate ? 3.0F : quarter;
            ASSERT_NEAR(rate, std::fabs(z), 1e-6F) << i;
            sign[i] = z > 0.0F ? 1.0F : -1.0F;
            backwards += z < 0.0F ? 1 : 0;
            // The first frame's step advanced the angle by its speed.
            EXPECT_NEAR(z * 0.1F, At(system, kParticleRotationZ, i) - before[i], 1e-5F) << i;
            if (c.separate)
            {
                EXPECT_NEAR(1.0F * sign[i], At(system, kParticleRotationalSpeedX, i), 1e-6F) << i;
                EXPECT_NEAR(2.0F * sign[i], At(system, kParticleRotationalSpeedY, i), 1e-6F) << i;
                EXPECT_NEAR(0.1F * sign[i], At(system, kParticleRotationX, i), 1e-5F) << i;
            }
        }
        EXPECT_GE(backwards, c.backwardsLow);
        EXPECT_LE(backwards, c.backwardsHigh);
        // Speeds are set afresh each step, never summed, and a particle keeps its direction.
        Frame(0.1F);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(sign[i] * (c.separate ? 3.0F : quarter), At(system, kParticleRotationalSpeedZ, i)) << i;
        system.Stop(kStopEmittingAndClear);
    }
}

// A curve of the age turns a particle faster as it ages; rotation by speed reads its curve at the
// speed mapped from its range, turning the same particles backwards as rotation over lifetime, and
// both add up.
TEST_F(RotationFixture, RotationBySpeedReadsItsCurveAtTheMappedSpeedAndAddsToRotationOverLifetime)
{
    ParticleSystem& system = MakeTurning(4);
    RotationBySpeedModule& bySpeed = system.GetRotationBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.curve = Rising(1.0F);
    bySpeed.range = Vector2f(0.0F, 10.0F);
    const float speeds[4] = {0.0F, 5.0F, 20.0F, 2.5F};
    for (size_t i = 0; i < 4; ++i)
        system.GetParticles().Float(kParticleVelocityX)[i] = speeds[i];
    Frame(0.1F);
    const float expected[4] = {0.0F, 0.5F, 1.0F, 0.25F};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], At(system, kParticleRotationalSpeedZ, i), 1e-3F) << i;

    // Everyone backwards in both modules; the lifetime curve is read at the age the step began with.
    system.GetInitialModule().randomizeRotationDirection = 1.0F;
    RotationModule& overLifetime = system.GetRotationModule();
    overLifetime.enabled = true;
    overLifetime.curve = Rising(5.0F);
    for (int f = 0; f < 19; ++f)
        Frame(0.1F);
    for (size_t i = 0; i < 4; ++i)
    {
        const float age = At(system, kParticleAgePercent, i) * 0.01F - 0.01F;
        EXPECT_NEAR(-(expected[i] + 5.0F * age), At(system, kParticleRotationalSpeedZ, i), 2e-3F) << i;
    }
    EXPECT_NEAR(0.2F, At(system, kParticleAgePercent, 0) * 0.01F, 1e-3F);
}

TEST(RotationBySpeedModule, TheLoadedRangeEndsAboveItsStart)
{
    const struct
    {
        Vector2f stored, loaded;
    } cases[] = {{{2, 2}, {2, 2.001F}}, {{5, 1}, {5, 5.001F}}, {{0, 1}, {0, 1}}, {{1, NAN}, {1, 1.001F}}};
    for (const auto& c : cases)
    {
        RotationBySpeedModule module;
        module.range = c.stored;
        module.CheckConsistency();
        EXPECT_EQ(c.loaded.x, module.range.x) << c.stored.x << " " << c.stored.y;
        EXPECT_FLOAT_EQ(c.loaded.y, module.range.y) << c.stored.x << " " << c.stored.y;
    }
    // The defaults: a quarter turn a second about z, nothing about x and y, speeds 0 ... 1.
    RotationBySpeedModule fresh;
    EXPECT_EQ(0.7853982F, fresh.curve.scalar);
    EXPECT_EQ(0.0F, fresh.x.scalar);
    EXPECT_EQ(1.0F, fresh.range.y);
}
