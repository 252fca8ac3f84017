// Force over lifetime across spaces: a world-space force on a turned system pushes along the world's
// axes whether the system is stepped or caught up in closed form, and the bounds worked out for a
// system with a force hold every particle that the steps move.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
// A quarter turn about z: the system's x is the world's y, its y the world's -x.
const Quaternionf kQuarterTurnZ(0.0F, 0.0F, std::sqrt(0.5F), std::sqrt(0.5F));

class ForceSpaceFixture : public ParticleFixture
{
protected:
    // A playing system turned a quarter about z, without gravity or start speed, with a force of 2
    // along y in the given space.
    ParticleSystem& MakeTurnedSystem(ParticleSystemSimulationSpace space, bool forceInWorld)
    {
        ParticleSystem& system = MakeQuietSystem();
        system.GetGameObject().QueryComponent<Transform>()->SetRotation(kQuarterTurnZ);
        system.GetReadOnlyStateForWrite().moveWithTransform = space;
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startSpeed.scalar = 0.0F;
        initial.startLifetime.scalar = 10.0F;
        ForceModule& force = system.GetForceModule();
        force.enabled = true;
        force.y = ConstantCurve(2.0F);
        force.inWorldSpace = forceInWorld;
        return system;
    }
};
} // namespace

// Stepped for one second, a force of 2 along y gives the velocity along the axis of the space it
// was given in, expressed in the system's space: a world force in a turned local system points
// along the system's x, a local force in a world system along the world's -x. Spaces that agree
// take the force as it is.
TEST_F(ForceSpaceFixture, AForceInTheOtherSpacePushesAlongThatSpacesAxis)
{
    const struct
    {
        ParticleSystemSimulationSpace space;
        bool forceInWorld;
        Vector3f velocity;
    } cases[] = {
        {kSimLocal, true, Vector3f(2, 0, 0)},
        {kSimWorld, false, Vector3f(-2, 0, 0)},
        {kSimLocal, false, Vector3f(0, 2, 0)},
        {kSimWorld, true, Vector3f(0, 2, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "local system " << (c.space == kSimLocal) << " world force "
                                        << c.forceInWorld);
        ParticleSystem& system = MakeTurnedSystem(c.space, c.forceInWorld);
        system.Play();
        system.Emit(1);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_EQ(1u, p.array_size());
        const Vector3f start(p.Float(kParticlePositionX)[0], p.Float(kParticlePositionY)[0],
                             p.Float(kParticlePositionZ)[0]);
        for (int f = 0; f < 60; ++f)
            Frame(1.0F / 60.0F);
        ParticleSystem::SyncJobs(true);
        ASSERT_EQ(1u, p.array_size());
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(c.velocity[a], p.Float(kParticleVelocityX + a)[0], 1e-3F) << "axis " << a;
            // Half the velocity's way within a step's error.
            EXPECT_NEAR(0.5F * c.velocity[a], p.Float(kParticlePositionX + a)[0] - start[a], 0.02F) << "axis " << a;
        }
        system.Stop(kStopEmittingAndClear);
    }
}

// Caught up in closed form, a turned local system with a world-space force gives every particle
// the velocity and displacement along the system's x that the time it lived earns, none along y.
TEST_F(ForceSpaceFixture, AClosedFormCatchUpTurnsAWorldForceIntoTheSystemsSpace)
{
    ParticleSystem& system = MakeTurnedSystem(kSimLocal, true);
    system.GetReadOnlyStateForWrite().looping = true;
    system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    system.GetInitialModule().startLifetime.scalar = 5.0F;
    system.Play();
    Frame(0.01F);
    ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
    system.Simulate(3.0F, ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
    const ParticleSystemParticles& p = system.GetParticles();
    ASSERT_GT(p.array_size(), 10u);
    for (size_t i = 0; i < p.array_size(); ++i)
    {
        const float lived = p.Float(kParticleAgePercent)[i] * 0.01F * 5.0F;
        EXPECT_NEAR(2.0F * lived, p.Float(kParticleVelocityX)[i], 1e-3F) << i;
        EXPECT_NEAR(lived * lived, p.Float(kParticlePositionX)[i], 1e-3F) << i;
        EXPECT_NEAR(0.0F, p.Float(kParticleVelocityY)[i], 1e-4F) << i;
        EXPECT_NEAR(0.0F, p.Float(kParticlePositionY)[i], 1e-4F) << i;
    }
}

// The bounds of a system that could be caught up in closed form hold each particle that the steps
// move, for every force form, lifetimes of their own, a start speed, and a world-space force on a
// turned system.
TEST_F(ForceSpaceFixture, ClosedFormBoundsHoldTheSteppedParticles)
{
    MinMaxCurve ramp;
    ramp.minMaxState = kMMCCurve;
    ramp.scalar = -4.0F;
    Keyframe keys[3] = {Keyframe(0.0F, -1.0F), Keyframe(0.5F, 1.0F), Keyframe(1.0F, 0.25F)};
    ramp.maxCurve.Assign(keys, keys + 3);
    ramp.RebuildOptimizedCurves();
    const struct
    {
        const char* name;
        MinMaxCurve x, y, z;
        bool inWorld;
    } cases[] = {
        {"constants", ConstantCurve(1.5F), ConstantCurve(-2.0F), ConstantCurve(0.0F), false},
        {"between constants", Between(-3.0F, 1.0F), Between(0.5F, 2.0F), Between(-1.0F, -0.5F), false},
        {"a curve changing sign", ramp, ConstantCurve(0.0F), ramp, false},
        {"in world space", ConstantCurve(3.0F), Between(-2.0F, -1.0F), ramp, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeTurnedSystem(kSimLocal, c.inWorld);
        system.GetReadOnlyStateForWrite().looping = true;
        system.GetEmissionModule().data.rateOverTime.scalar = 20.0F;
        InitialModule& initial = system.GetInitialModule();
        initial.startLifetime = Between(1.0F, 3.0F);
        initial.startSpeed.scalar = 1.0F;
        ForceModule& force = system.GetForceModule();
        force.x = c.x;
        force.y = c.y;
        force.z = c.z;
        system.Play();
        size_t checked = 0;
        for (int f = 0; f < 200; ++f)
        {
            Frame(0.02F);
            ParticleSystem::SyncJobs(true);
            ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
            if (f % 10 != 9)
                continue;
            const ParticleSystemParticles& p = system.GetParticles();
            const Vector3f low = system.GetState().boundsMin, high = system.GetState().boundsMax;
            for (size_t i = 0; i < p.array_size(); ++i)
                for (int a = 0; a < 3; ++a)
                {
                    const float v = p.Float(kParticlePositionX + a)[i];
                    ASSERT_GE(v, low[a] - 1e-4F) << "particle " << i << " axis " << a << " frame " << f;
                    ASSERT_LE(v, high[a] + 1e-4F) << "particle " << i << " axis " << a << " frame " << f;
                }
            checked += p.array_size();
        }
        EXPECT_GT(checked, 500u);
        system.Stop(kStopEmittingAndClear);
    }
}
