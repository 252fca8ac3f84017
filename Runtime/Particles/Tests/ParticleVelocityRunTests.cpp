// Velocity over lifetime's stepped update of a range of particles, four at a time: each particle
// gains what its own curves, draws and turn give one particle at a time, to the bit, over ranges
// that start and end inside groups of four and past one run of the update; nothing outside the
// range changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// The lift moves a key in both curves, so each axis gets its own shapes: 0.1 for x starts the
// upper curve at 1.1, 0.3 for y starts it at 1.3. The middle keys stand at 0.5 and 0.3, so the two
// curves change segment at different ages.
void SetCurves(MinMaxCurve& curve, int state, float scalar, float lift)
{
    Keyframe high[3] = {Keyframe(0.0F, 1.0F + lift), Keyframe(0.5F, 0.4F), Keyframe(1.0F, -0.5F)};
    high[0].outSlope = -2.0F;
    Keyframe low[3] = {Keyframe(0.0F, -1.0F), Keyframe(0.3F, lift), Keyframe(1.0F, 0.5F)};
    low[1].inSlope = low[1].outSlope = 0.8F;
    curve.minMaxState = int16_t(state);
    curve.scalar = scalar;
    curve.maxCurve.Assign(high, high + 3);
    curve.minCurve.Assign(low, low + 3);
    // Comes last, once mode, scalar and keys are all in place, so that nothing it derives is left
    // stale.
    curve.RebuildOptimizedCurves();
}

// Comparing patterns tells 0.0 from -0.0, which == calls equal, and lets a NaN match itself.
uint32_t Bits(float v)
{
    uint32_t b;
    memcpy(&b, &v, sizeof(b));
    return b;
}
} // namespace

TEST(VelocityRun, ARangeGainsEachParticlesOwnVelocityToTheBitInEveryModeAndSpace)
{
    const struct
    {
        const char* name;
        int states[3];
    } modes[] = {
        {"all between two curves", {kMMCTwoCurves, kMMCTwoCurves, kMMCTwoCurves}},
        {"curves and constants mixed", {kMMCTwoCurves, kMMCCurve, kMMCTwoConstants}},
        {"single curves", {kMMCCurve, kMMCCurve, kMMCCurve}},
        {"one curve, the rest constant", {kMMCScalar, kMMCCurve, kMMCScalar}},
    };
    const struct
    {
        int space;
        bool inWorldSpace;
    } spaces[] = {{kSimLocal, false}, {kSimLocal, true}, {kSimWorld, false}};
    // 601 is 150 groups of four and one over; {1, 599} also starts inside a group; {3, 6} is
    // shorter than a group yet crosses a boundary; {5, 5} is empty and must change nothing.
    const struct
    {
        size_t from, to;
    } ranges[] = {{0, 601}, {1, 599}, {3, 6}, {257, 262}, {5, 5}};
    // Two more than the longest range's end, so particles 601 and 602 show a write past it.
    constexpr size_t kCount = 603;
    ParticleSystemParticles particles;
    ASSERT_TRUE(particles.array_reserve(kCount) && particles.array_resize(kCount));
    for (size_t i = 0; i < kCount; ++i)
    {
        particles.Float(kParticleAgePercent)[i] = 100.0F * ParticleRandomValue(uint32_t(i), 0x77u);
        // The product wraps at 32 bits; the odd multiplier still gives each particle a different
        // seed.
        particles.Seeds()[i] = uint32_t(i) * 2654435761u + 5u;
    }
    ParticleSystemState state;
    const Quaternionf turn = EulerToQuaternion(Vector3f(0.4F, 0.9F, 0.1F));
    state.localToWorld.SetTR(Vector3f(4.0F, -2.0F, 1.0F), turn);
    state.worldToLocal.SetTRInverse(Vector3f(4.0F, -2.0F, 1.0F), turn);
    for (const auto& mode : modes)
        for (const auto& space : spaces)
            for (const auto& range : ranges)
            {
                SCOPED_TRACE(testing::Message()
                             << mode.name << ", space " << space.space << " world values " << space.inWorldSpace
                             << ", [" << range.from << ", " << range.to << ")");
                VelocityModule module;
                module.enabled = true;
                module.inWorldSpace = space.inWorldSpace;
                SetCurves(module.x, mode.states[0], 2.0F, 0.1F);
                SetCurves(module.y, mode.states[1], -1.5F, 0.3F);
                SetCurves(module.z, mode.states[2], 0.75F, -0.2F);
                ParticleSystemReadOnlyState ro;
                ro.moveWithTransform = space.space;
                // Update adds to these streams, so they are refilled for each case; otherwise the
                // gains of the case before would be counted again.
                for (int c = 0; c < 3; ++c)
                    for (size_t i = 0; i < kCount; ++i)
                        particles.Float(kParticleModuleVelocityX + c)[i] = 0.25F * float(c + 1);
                module.Update(ro, state, particles, range.from, range.to);

                // A turn is due when the values' space differs from the simulation's: local values
                // in a local simulation give false != false, no turn; world values there, or local
                // values in a world simulation, give true.
                const bool turned = space.inWorldSpace != (space.space == kSimWorld);
                const Matrix3x3f toSimulation(space.space == kSimWorld ? state.localToWorld : state.worldToLocal);
                const MinMaxCurve* curves[3] = {&module.x, &module.y, &module.z};
                int wrong = 0;
                for (size_t i = 0; i < kCount; ++i)
                {
                    Vector3f want(0.25F, 0.5F, 0.75F);
                    // Outside the range the expected value stays at the starting one, so the same
                    // comparison also catches stray writes.
                    if (i >= range.from && i < range.to)
                    {
                        // Multiplied by 0.01, not divided by 100: the two can round differently,
                        // and the last bit counts here.
                        const float t = particles.Float(kParticleAgePercent)[i] * 0.01F;
                        // One generator per particle, drawn from in the order x, y, z. A draw is
                        // taken even for a constant or single curve, so z always uses the third.
                        Rand draws(particles.Seeds()[i] + 0xE0FBD834u);
                        Vector3f v;
                        for (int c = 0; c < 3; ++c)
                            v[c] = curves[c]->Evaluate(t, draws.GetFloat());
                        if (turned)
                            v = toSimulation.MultiplyVector3(v);
                        want = want + v;
                    }
                    for (int c = 0; c < 3; ++c)
                    {
                        const float got = particles.Float(kParticleModuleVelocityX + c)[i];
                        // The count rises on a mismatch only, and the first three are printed; the
                        // check after the loop still sees the total.
                        if (Bits(got) != Bits(want[c]) && ++wrong <= 3)
                            ADD_FAILURE() << "particle " << i << " axis " << c << ": " << got << " not " << want[c];
                    }
                }
                EXPECT_EQ(0, wrong);
            }
}
