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

// A speed range that lost its width after the load (the property table writes it unchecked) divided
// by zero: every speed read the curve's start. It is read as the load would fix it.
TEST_F(RotationFixture, ASpeedRangeOfNoWidthIsReadAsTheLoadWouldWidenIt)
{
    ParticleSystem& system = MakeTurning(4);
    RotationBySpeedModule& bySpeed = system.GetRotationBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.curve = Rising(1.0F);
    bySpeed.range = Vector2f(2.0F, 2.0F);
    const float speeds[4] = {5.0F, 1.0F, 2.0005F, 0.0F};
    for (size_t i = 0; i < 4; ++i)
        system.GetParticles().Float(kParticleVelocityX)[i] = speeds[i];
    Frame(0.1F);
    const float expected[4] = {1.0F, 0.0F, 0.5F, 0.0F};
    for (size_t i = 0; i < 4; ++i)
    {
        const float z = At(system, kParticleRotationalSpeedZ, i);
        ASSERT_TRUE(std::isfinite(z)) << i;
        EXPECT_NEAR(expected[i], z, 2e-2F) << i;
    }
}

namespace
{
// Four particles of the given lifetime at age 0, with rotational speeds and three-axis angles.
void MakeStill(ParticleSystemParticles& particles, float lifetime)
{
    ASSERT_TRUE(particles.array_reserve(32));
    ASSERT_TRUE(particles.array_resize(4));
    ASSERT_TRUE(particles.SetUsesRotationalSpeed());
    ASSERT_TRUE(particles.SetUses3DRotation());
    for (size_t i = 0; i < 4; ++i)
    {
        particles.Seeds()[i] = uint32_t(1000 + 7919 * i);
        particles.Float(kParticleAgePercent)[i] = 0.0F;
        particles.Float(kParticleInvStartLifetime)[i] = 1.0F / lifetime;
        for (int s : {kParticleRotationX, kParticleRotationY, kParticleRotationZ})
            particles.Float(s)[i] = 0.0F;
    }
}

// Random between the line from low0 to low1 and the one from high0 to high1.
MinMaxCurve RotationCurvesBetween(float low0, float low1, float high0, float high1)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCTwoCurves;
    curve.scalar = 1.0F;
    Keyframe low[2] = {Keyframe(0.0F, low0), Keyframe(1.0F, low1)};
    low[0].outSlope = low[1].inSlope = low1 - low0;
    Keyframe high[2] = {Keyframe(0.0F, high0), Keyframe(1.0F, high1)};
    high[0].outSlope = high[1].inSlope = high1 - high0;
    curve.minCurve.Assign(low, low + 2);
    curve.maxCurve.Assign(high, high + 2);
    curve.RebuildOptimizedCurves();
    return curve;
}
} // namespace

// The closed form of a procedural system adds the integral of the curve over the life so far: a
// constant rate times the time lived, a rising rate's area.
TEST(RotationModuleProcedural, AddsTheAngleTurnedSoFar)
{
    const struct
    {
        MinMaxCurve curve;
        float lifetime, agePercent, angle;
    } cases[] = {{[]
                  {
                      MinMaxCurve c;
                      c.SetConstant(1.0F);
                      return c;
                  }(),
                  2.0F, 50.0F, 1.0F},
                 {Rising(2.0F), 1.0F, 100.0F, 1.0F},
                 {Rising(2.0F), 4.0F, 50.0F, 1.0F}};
    for (const auto& c : cases)
    {
        ParticleSystemParticles particles;
        MakeStill(particles, c.lifetime);
        for (size_t i = 0; i < 4; ++i)
        {
            particles.Float(kParticleAgePercent)[i] = c.agePercent;
            particles.Float(kParticleRotationZ)[i] = 0.25F;
        }
        RotationModule module;
        module.curve = c.curve;
        ASSERT_TRUE(module.UpdateProcedural(particles, 0.0F));
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(0.25F + c.angle, particles.Float(kParticleRotationZ)[i], 1e-5F) << c.lifetime << " " << i;
            EXPECT_EQ(0.0F, particles.Float(kParticleRotationX)[i]);
        }
    }
}

// Over five seconds the closed form lands where fine steps of the incremental update land, for every
// curve form, per axis, in each particle's own direction and between two curves by its own factor.
TEST(RotationModuleProcedural, MatchesFineIncrementalStepsForEveryCurveForm)
{
    MinMaxCurve constant;
    constant.SetConstant(1.5F);
    MinMaxCurve constants;
    constants.minMaxState = kMMCTwoConstants;
    constants.scalar = 2.0F;
    Keyframe low(0.0F, -1.0F), high(0.0F, 3.0F);
    constants.minCurve.Assign(&low, &low + 1);
    constants.maxCurve.Assign(&high, &high + 1);
    // Five keys: too many for the short form, read through the general cubics.
    MinMaxCurve wavy;
    wavy.minMaxState = kMMCCurve;
    wavy.scalar = 1.5F;
    Keyframe keys[5] = {Keyframe(0.0F, 0.0F), Keyframe(0.25F, 2.0F), Keyframe(0.5F, -1.0F), Keyframe(0.75F, 1.0F),
                        Keyframe(1.0F, 0.5F)};
    wavy.maxCurve.Assign(keys, keys + 5);
    wavy.RebuildOptimizedCurves();
    ASSERT_FALSE(wavy.IsOptimized());
    const MinMaxCurve forms[] = {constant, constants, Rising(3.0F), RotationCurvesBetween(-1.0F, 0.5F, 0.0F, 2.0F),
                                 wavy};
    for (const MinMaxCurve& form : forms)
    {
        SCOPED_TRACE(form.minMaxState);
        RotationModule module;
        module.separateAxes = true;
        module.x = form;
        module.y.SetConstant(0.5F);
        module.curve = form;
        ParticleSystemParticles stepped, closed;
        MakeStill(stepped, 5.0F);
        MakeStill(closed, 5.0F);
        // Midpoint steps: the rate at each step's middle age.
        const int steps = 5000;
        const float dt = 5.0F / float(steps);
        for (int s = 0; s < steps; ++s)
        {
            for (size_t i = 0; i < 4; ++i)
            {
                stepped.Float(kParticleAgePercent)[i] = (float(s) + 0.5F) * dt / 5.0F * 100.0F;
                for (int c : {kParticleRotationalSpeedX, kParticleRotationalSpeedY, kParticleRotationalSpeedZ})
                    stepped.Float(c)[i] = 0.0F;
            }
            module.Update(stepped, 0.5F, 0, 4);
            for (size_t i = 0; i < 4; ++i)
            {
                stepped.Float(kParticleRotationX)[i] += stepped.Float(kParticleRotationalSpeedX)[i] * dt;
                stepped.Float(kParticleRotationY)[i] += stepped.Float(kParticleRotationalSpeedY)[i] * dt;
                stepped.Float(kParticleRotationZ)[i] += stepped.Float(kParticleRotationalSpeedZ)[i] * dt;
            }
        }
        for (size_t i = 0; i < 4; ++i)
            closed.Float(kParticleAgePercent)[i] = 100.0F;
        ASSERT_TRUE(module.UpdateProcedural(closed, 0.5F));
        for (size_t i = 0; i < 4; ++i)
            for (int c : {kParticleRotationX, kParticleRotationY, kParticleRotationZ})
                EXPECT_NEAR(stepped.Float(c)[i], closed.Float(c)[i],
                            1e-4F * std::max(1.0F, std::fabs(closed.Float(c)[i])))
                    << i << " axis " << c;
    }
}

// A system caught up in closed form turned none of its particles: each stands at the angle its
// rate gave it over the time it lived, in its own direction.
TEST_F(RotationFixture, AClosedFormCatchUpTurnsEachParticleByTheTimeItLived)
{
    for (float randomize : {0.0F, 1.0F})
    {
        SCOPED_TRACE(randomize);
        ParticleSystem& system = MakeQuietSystem();
        system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
        system.GetReadOnlyStateForWrite().looping = true;
        system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startLifetime.scalar = 10.0F;
        initial.startRotation.SetConstant(0.5F);
        initial.randomizeRotationDirection = randomize;
        RotationModule& rotation = system.GetRotationModule();
        rotation.enabled = true;
        rotation.curve.SetConstant(2.0F);
        system.Play();
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
        system.Simulate(2.0F, ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_GT(p.array_size(), 10u);
        const float direction = randomize > 0.5F ? -1.0F : 1.0F;
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            const float lived = p.Float(kParticleAgePercent)[i] * 0.01F * 10.0F;
            // The start angle turns the same way as the rate.
            EXPECT_NEAR(direction * (0.5F + 2.0F * lived), p.Float(kParticleRotationZ)[i], 1e-4F) << i;
        }
        system.Stop(kStopEmittingAndClear);
    }
}
