// Force over lifetime caught up in closed form: what fine steps of the incremental update give, for
// every curve form, and systems with a force that stay eligible to be left out of the update.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
void MakeResting(ParticleSystemParticles& particles, float lifetime)
{
    ASSERT_TRUE(particles.array_reserve(32));
    ASSERT_TRUE(particles.array_resize(4));
    for (size_t i = 0; i < 4; ++i)
    {
        particles.Seeds()[i] = uint32_t(4000 + 104729 * i);
        particles.Float(kParticleAgePercent)[i] = 0.0F;
        particles.Float(kParticleInvStartLifetime)[i] = 1.0F / lifetime;
        for (int c = 0; c < 3; ++c)
        {
            particles.Float(kParticlePositionX + c)[i] = 0.0F;
            particles.Float(kParticleVelocityX + c)[i] = 0.0F;
        }
    }
}

MinMaxCurve ForceRamp(float from, float to, float scalar)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.scalar = scalar;
    Keyframe keys[2] = {Keyframe(0.0F, from), Keyframe(1.0F, to)};
    keys[0].outSlope = keys[1].inSlope = to - from;
    curve.maxCurve.Assign(keys, keys + 2);
    curve.RebuildOptimizedCurves();
    return curve;
}

MinMaxCurve BetweenLines(float low0, float low1, float high0, float high1)
{
    MinMaxCurve curve = ForceRamp(high0, high1, 1.0F);
    curve.minMaxState = kMMCTwoCurves;
    Keyframe low[2] = {Keyframe(0.0F, low0), Keyframe(1.0F, low1)};
    low[0].outSlope = low[1].inSlope = low1 - low0;
    curve.minCurve.Assign(low, low + 2);
    curve.RebuildOptimizedCurves();
    return curve;
}

// Five keys: beyond the short form, integrated through the general cubics.
MinMaxCurve Wavy()
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.5F;
    Keyframe keys[5] = {Keyframe(0.0F, 0.0F), Keyframe(0.25F, 2.0F), Keyframe(0.5F, -1.0F), Keyframe(0.75F, 1.0F),
                        Keyframe(1.0F, 0.5F)};
    curve.maxCurve.Assign(keys, keys + 5);
    curve.RebuildOptimizedCurves();
    return curve;
}
} // namespace

// Over a four-second life the closed form lands each particle where fine steps land it (velocity by
// force x dt at the step's middle age, position by the mean velocity), per axis and per particle
// factor, for every curve form.
TEST(ForceModuleProcedural, MatchesFineIncrementalStepsForEveryCurveForm)
{
    const MinMaxCurve wavy = Wavy();
    ASSERT_FALSE(wavy.IsOptimized());
    const MinMaxCurve forms[] = {ConstantCurve(2.0F), Between(-1.0F, 3.0F), ForceRamp(0.0F, 1.0F, 3.0F),
                                 BetweenLines(-1.0F, 0.5F, 0.0F, 2.0F), wavy};
    const float lifetime = 4.0F;
    for (const MinMaxCurve& form : forms)
    {
        SCOPED_TRACE(form.minMaxState);
        ForceModule module;
        module.enabled = true;
        module.x = form;
        module.y = ConstantCurve(-0.5F);
        module.z = form;
        ASSERT_TRUE(module.SupportsProcedural());
        ParticleSystemReadOnlyState ro;
        ro.moveWithTransform = kSimLocal;
        ParticleSystemState state;
        ParticleSystemParticles stepped, closed;
        MakeResting(stepped, lifetime);
        MakeResting(closed, lifetime);
        const int steps = 4000;
        const float dt = lifetime / float(steps);
        const float dts[4] = {dt, dt, dt, dt};
        for (int s = 0; s < steps; ++s)
        {
            float before[3][4];
            for (size_t i = 0; i < 4; ++i)
            {
                stepped.Float(kParticleAgePercent)[i] = (float(s) + 0.5F) * dt / lifetime * 100.0F;
                for (int c = 0; c < 3; ++c)
                    before[c][i] = stepped.Float(kParticleVelocityX + c)[i];
            }
            module.Update(ro, state, stepped, 0, 4, dts);
            for (size_t i = 0; i < 4; ++i)
                for (int c = 0; c < 3; ++c)
                    stepped.Float(kParticlePositionX + c)[i] +=
                        (before[c][i] + stepped.Float(kParticleVelocityX + c)[i]) * 0.5F * dt;
        }
        for (size_t i = 0; i < 4; ++i)
            closed.Float(kParticleAgePercent)[i] = 100.0F;
        ASSERT_TRUE(module.UpdateProcedural(ro, state, closed));
        for (size_t i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(stepped.Float(kParticleVelocityX + c)[i], closed.Float(kParticleVelocityX + c)[i], 1e-3F)
                    << i << " axis " << c;
                EXPECT_NEAR(stepped.Float(kParticlePositionX + c)[i], closed.Float(kParticlePositionX + c)[i], 1e-3F)
                    << i << " axis " << c;
            }
    }
}

// A force kept a system out of the closed form, so an unseen system with one was always stepped.
// It now qualifies unless its factors are drawn every update or a curve has no closed form.
TEST_F(ParticleFixture, AForceOfClosedFormKeepsASystemEligibleForClosedForm)
{
    struct Case
    {
        const char* name;
        void (*change)(ForceModule&);
        bool qualifies;
    };
    const Case cases[] = {
        {"a constant", [](ForceModule& f) { f.y = ConstantCurve(2.0F); }, true},
        {"curves", [](ForceModule& f) { f.x = f.z = Wavy(); }, true},
        {"in world space", [](ForceModule& f) { f.inWorldSpace = true; }, true},
        {"drawn every update", [](ForceModule& f) { f.randomizePerFrame = true; }, false},
        {"nine keys",
         [](ForceModule& f)
         {
             Keyframe keys[10];
             for (int k = 0; k < 10; ++k)
                 keys[k] = Keyframe(float(k) / 9.0F, float(k % 2));
             f.y.minMaxState = kMMCCurve;
             f.y.maxCurve.Assign(keys, keys + 10);
             f.y.RebuildOptimizedCurves();
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeQuietSystem(c.name);
        system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
        ForceModule& force = system.GetForceModule();
        force.enabled = true;
        c.change(force);
        EXPECT_EQ(c.qualifies, ParticleSystem::DetermineSupportsProcedural(system));
        force.enabled = false;
        EXPECT_TRUE(ParticleSystem::DetermineSupportsProcedural(system));
    }
}

// A system caught up in closed form pushed none of its particles: each stands where a rising force
// of 3 u took it over the time it lived, p = 0.5 t^3 / L, and the bounds reach that far.
TEST_F(ParticleFixture, AClosedFormCatchUpMovesEachParticleByTheForceOverTheTimeItLived)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
    system.GetReadOnlyStateForWrite().looping = true;
    system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    InitialModule& initial = system.GetInitialModule();
    initial.gravityModifier.scalar = 0.0F;
    initial.startSpeed.scalar = 0.0F;
    initial.startLifetime.scalar = 5.0F;
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    force.y = ForceRamp(0.0F, 1.0F, 3.0F);
    system.Play();
    ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
    system.Simulate(3.0F, ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
    ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
    const ParticleSystemParticles& p = system.GetParticles();
    ASSERT_GT(p.array_size(), 10u);
    float highest = 0.0F;
    for (size_t i = 0; i < p.array_size(); ++i)
    {
        const float lived = p.Float(kParticleAgePercent)[i] * 0.01F * 5.0F;
        EXPECT_NEAR(0.5F * lived * lived * lived / 5.0F, p.Float(kParticlePositionY)[i], 1e-3F) << i;
        EXPECT_NEAR(1.5F * lived * lived / 5.0F, p.Float(kParticleVelocityY)[i], 1e-3F) << i;
        highest = std::max(highest, p.Float(kParticlePositionY)[i]);
    }
    EXPECT_GT(highest, 2.0F);

    // The longest life's push (0.5 x 25) is inside the bounds before any particle gets there.
    Frame(0.01F);
    EXPECT_GE(system.GetState().boundsMax.y, 12.5F - 1e-3F);
}
