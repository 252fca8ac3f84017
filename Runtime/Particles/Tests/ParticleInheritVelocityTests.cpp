#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
class InheritVelocityFixture : public ParticleFixture
{
protected:
    // A still system of one standing particle and a burst of 4 at 0.03 s (in the second frame),
    // its emitter moved 0.2 along x before that frame: 10 a second then, still afterwards.
    ParticleSystem& MakeMoving(int space, int mode, const MinMaxCurve& amount)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        ParticleSystem& system = MakeQuietSystem();
        system.GetReadOnlyStateForWrite().moveWithTransform = space;
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startSpeed.scalar = 0.0F;
        initial.startLifetime.scalar = 1.0F;
        ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
        emission.burstCount = 1;
        emission.burstTime[0] = 0.03F;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = 4;
        InheritVelocityModule& inherit = system.GetInheritVelocityModule();
        inherit.enabled = true;
        inherit.m_Mode = mode;
        inherit.m_Curve = amount;
        system.Play();
        system.Emit(1);
        Frame(0.02F);
        system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0.2F, 0, 0));
        Frame(0.02F);
        return system;
    }
    static float Along(const ParticleSystem& s, int stream, size_t i) { return s.GetParticles().Float(stream)[i]; }
};

} // namespace

// In the current mode every particle's animated velocity follows the emitter's velocity of the
// update; a local-space system inherits nothing.
TEST_F(InheritVelocityFixture, TheCurrentModeFollowsTheEmittersVelocityOfEachUpdate)
{
    for (int space : {kSimWorld, kSimLocal})
    {
        SCOPED_TRACE(space == kSimWorld ? "world" : "local");
        ParticleSystem& system = MakeMoving(space, kInheritVelocityCurrent, ConstantCurve(1.0F));
        ASSERT_EQ(5u, system.GetParticleCount());
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(space == kSimWorld ? 10.0F : 0.0F, Along(system, kParticleModuleVelocityX, i), 1e-3F) << i;
        Frame(0.02F);
        EXPECT_NEAR(0.0F, Along(system, kParticleModuleVelocityX, 0), 1e-3F) << "the emitter stands still again";
        system.Stop(kStopEmittingAndClear);
    }
}

// In the initial mode a constant amount is added once to the velocity of the particles born while
// the emitter moves; a curve amount is applied to the velocity they recorded, over their age.
TEST_F(InheritVelocityFixture, TheInitialModeKeepsTheVelocityAtBirth)
{
    ParticleSystem& constant = MakeMoving(kSimWorld, kInheritVelocityInitial, ConstantCurve(0.5F));
    ASSERT_EQ(5u, constant.GetParticleCount());
    EXPECT_NEAR(0.0F, Along(constant, kParticleVelocityX, 0), 1e-3F) << "born before the emitter moved";
    for (size_t i = 1; i < 5; ++i)
    {
        EXPECT_NEAR(5.0F, Along(constant, kParticleVelocityX, i), 1e-3F) << i;
        EXPECT_NEAR(0.0F, Along(constant, kParticleModuleVelocityX, i), 1e-3F) << i;
    }
    constant.Stop(kStopEmittingAndClear);

    ParticleSystem& fading = MakeMoving(kSimWorld, kInheritVelocityInitial, FadingCurve());
    Frame(0.1F);
    Frame(0.1F);
    ASSERT_EQ(5u, fading.GetParticleCount());
    ASSERT_TRUE(fading.GetParticles().UsesInitialVelocity());
    for (size_t i = 1; i < 5; ++i)
    {
        // The amount of the last step is that of the age the step began with.
        const float age = Along(fading, kParticleAgePercent, i) * 0.01F - 0.1F;
        EXPECT_GT(age, 0.05F);
        EXPECT_NEAR(10.0F, Along(fading, kParticleInitialVelocityX, i), 1e-3F) << i;
        EXPECT_NEAR(10.0F * (1.0F - age), Along(fading, kParticleModuleVelocityX, i), 1e-2F) << i;
        EXPECT_NEAR(0.0F, Along(fading, kParticleVelocityX, i), 1e-3F) << i;
    }
    fading.Stop(kStopEmittingAndClear);
}

TEST(InheritVelocityModule, StoredAmountsAreClampedWhenRead)
{
    InheritVelocityModule module;
    module.m_Curve.scalar = 200000.0F;
    module.CheckConsistency();
    EXPECT_EQ(100000.0F, module.m_Curve.scalar);
    module.m_Curve.scalar = -3.0F;
    module.CheckConsistency();
    EXPECT_EQ(-3.0F, module.m_Curve.scalar);
}

// A stored mode other than initial and current was read as initial by the update, which then used
// recorded emitter velocities that emission kept only for the initial mode: every such mode is the
// initial mode, the stored value unchanged.
TEST_F(InheritVelocityFixture, UnknownModesBehaveAsTheInitialMode)
{
    for (int mode : {2, -1})
    {
        SCOPED_TRACE(mode);
        ParticleSystem& constant = MakeMoving(kSimWorld, mode, ConstantCurve(0.5F));
        ASSERT_EQ(5u, constant.GetParticleCount());
        for (size_t i = 1; i < 5; ++i)
        {
            EXPECT_NEAR(5.0F, Along(constant, kParticleVelocityX, i), 1e-3F) << i;
            EXPECT_NEAR(0.0F, Along(constant, kParticleModuleVelocityX, i), 1e-3F) << i;
        }
        constant.Stop(kStopEmittingAndClear);

        ParticleSystem& fading = MakeMoving(kSimWorld, mode, FadingCurve());
        Frame(0.1F);
        ASSERT_TRUE(fading.GetParticles().UsesInitialVelocity());
        EXPECT_EQ(mode, fading.GetInheritVelocityModule().m_Mode);
        for (size_t i = 1; i < 5; ++i)
        {
            const float age = Along(fading, kParticleAgePercent, i) * 0.01F - 0.1F;
            EXPECT_NEAR(10.0F, Along(fading, kParticleInitialVelocityX, i), 1e-3F) << i;
            EXPECT_NEAR(10.0F * (1.0F - age), Along(fading, kParticleModuleVelocityX, i), 1e-2F) << i;
        }
        fading.Stop(kStopEmittingAndClear);
    }
}

// A random amount takes each particle's own factor, the one its start drew with the same salt, in
// both random modes; the update adds the emitter's velocity times it with no time step.
TEST(InheritVelocityModule, ARandomAmountUsesEachParticlesFactor)
{
    MinMaxCurve curves;
    curves.minMaxState = kMMCTwoCurves;
    curves.scalar = 2.0F;
    Keyframe low[2] = {Keyframe(0.0F, 0.0F), Keyframe(1.0F, 0.0F)},
             high[2] = {Keyframe(0.0F, 1.0F), Keyframe(1.0F, 1.0F)};
    curves.minCurve.Assign(low, low + 2);
    curves.maxCurve.Assign(high, high + 2);
    curves.RebuildOptimizedCurves();
    MinMaxCurve constants = Between(0.0F, 1.0F);
    constants.scalar = 2.0F;
    for (const MinMaxCurve* amount : {&curves, &constants})
    {
        InheritVelocityModule module;
        module.enabled = true;
        module.m_Mode = kInheritVelocityCurrent;
        module.m_Curve = *amount;
        ParticleSystemReadOnlyState ro;
        ro.moveWithTransform = kSimWorld;
        ParticleSystemState state;
        state.emitterVelocity = Vector3f(3, 0, -1);
        ParticleSystemParticles p;
        const size_t n = 300;
        ASSERT_TRUE(p.array_resize(n));
        for (size_t i = 0; i < n; ++i)
        {
            p.Seeds()[i] = uint32_t(i * 2654435761u);
            p.Float(kParticleAgePercent)[i] = float(i % 100);
            for (int c = 0; c < 3; ++c)
                p.Float(kParticleModuleVelocityX + c)[i] = 0.0F;
        }
        module.Update(ro, state, p, 1, n);
        EXPECT_EQ(0.0F, p.Float(kParticleModuleVelocityX)[0]) << "before the range";
        for (size_t i = 1; i < n; ++i)
        {
            const float factor = 2.0F * ParticleRandomValue(p.Seeds()[i], kParticleSaltInheritVelocity);
            EXPECT_NEAR(3.0F * factor, p.Float(kParticleModuleVelocityX)[i], 1e-4F) << i;
            EXPECT_NEAR(-factor, p.Float(kParticleModuleVelocityZ)[i], 1e-4F) << i;
        }
    }
}

// The update works on runs of particles four lanes at a time: every particle of a range, from any
// start and with any tail, must gain to the bit what the one-particle arithmetic gives (the source
// velocity times the amount at its age with its own factor), added to what it held, and the
// particles around the range nothing. Current and initial sources, a three-key curve, two curves,
// two constants.
TEST(InheritVelocityModule, ARangeGainsToTheBitWhatEachParticleAloneGains)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.5F;
    Keyframe keys[3] = {Keyframe(0.0F, 1.0F), Keyframe(0.4F, -0.3F), Keyframe(1.0F, 0.6F)};
    keys[0].outSlope = -2.0F;
    keys[1].inSlope = keys[1].outSlope = 0.5F;
    keys[2].inSlope = 1.0F;
    curve.maxCurve.Assign(keys, keys + 3);
    curve.RebuildOptimizedCurves();
    MinMaxCurve curves = curve;
    curves.minMaxState = kMMCTwoCurves;
    Keyframe low[2] = {Keyframe(0.0F, -1.0F), Keyframe(1.0F, 0.25F)};
    low[0].outSlope = low[1].inSlope = 1.25F;
    curves.minCurve.Assign(low, low + 2);
    curves.RebuildOptimizedCurves();
    MinMaxCurve constants = Between(-0.5F, 2.0F);
    constants.scalar = 3.0F;
    ASSERT_TRUE(curve.IsOptimized());
    ASSERT_TRUE(curves.IsOptimized());
    const struct
    {
        const char* name;
        int mode;
        const MinMaxCurve* amount;
        bool random;
    } cases[] = {
        {"current, curve", kInheritVelocityCurrent, &curve, false},
        {"current, two curves", kInheritVelocityCurrent, &curves, true},
        {"current, two constants", kInheritVelocityCurrent, &constants, true},
        {"initial, curve", kInheritVelocityInitial, &curve, false},
        {"initial, two curves", kInheritVelocityInitial, &curves, true},
    };
    const struct
    {
        size_t first, end;
    } ranges[] = {{0, 600}, {1, 599}, {3, 517}, {5, 9}, {256, 513}, {7, 8}};
    const size_t n = 600;
    for (const auto& c : cases)
        for (const auto& range : ranges)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", [" << range.first << ", " << range.end << ")");
            InheritVelocityModule module;
            module.enabled = true;
            module.m_Mode = c.mode;
            module.m_Curve = *c.amount;
            ParticleSystemReadOnlyState ro;
            ro.moveWithTransform = kSimWorld;
            ParticleSystemState state;
            state.emitterVelocity = Vector3f(2.5F, -1.25F, 0.375F);
            ParticleSystemParticles p;
            ASSERT_TRUE(p.array_resize(n));
            ASSERT_TRUE(p.SetUsesInitialVelocity());
            std::vector<float> before[3];
            for (size_t i = 0; i < n; ++i)
            {
                p.Seeds()[i] = uint32_t(i * 2654435761u + 17u);
                p.Float(kParticleAgePercent)[i] = 100.0F * ParticleRandomValue(uint32_t(i), 0x5151u);
                for (int a = 0; a < 3; ++a)
                {
                    p.Float(kParticleInitialVelocityX + a)[i] = ParticleRandomValue(uint32_t(i * 3 + a), 0x77u) - 0.5F;
                    before[a].push_back(4.0F * ParticleRandomValue(uint32_t(i * 3 + a), 0x99u) - 2.0F);
                    p.Float(kParticleModuleVelocityX + a)[i] = before[a].back();
                }
            }
            module.Update(ro, state, p, range.first, range.end);
            int wrong = 0;
            for (size_t i = 0; i < n; ++i)
                for (int a = 0; a < 3; ++a)
                {
                    float expected = before[a][i];
                    if (i >= range.first && i < range.end)
                    {
                        const float r =
                            c.random ? ParticleRandomValue(p.Seeds()[i], kParticleSaltInheritVelocity) : 0.0F;
                        const float amount = c.amount->Evaluate(p.Float(kParticleAgePercent)[i] * 0.01F, r);
                        const float source = c.mode == kInheritVelocityCurrent
                                                 ? state.emitterVelocity[a]
                                                 : p.Float(kParticleInitialVelocityX + a)[i];
                        expected += source * amount;
                    }
                    const float got = p.Float(kParticleModuleVelocityX + a)[i];
                    if (memcmp(&expected, &got, sizeof(float)) != 0 && wrong++ < 3)
                        ADD_FAILURE() << "particle " << i << " axis " << a << ": " << got << " for " << expected;
                }
            EXPECT_EQ(0, wrong);
        }
}
