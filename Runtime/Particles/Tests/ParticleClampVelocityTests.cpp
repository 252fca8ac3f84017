// The speed limit driven directly, block by block: each lane takes its own step, and the pull toward
// the limit over a second does not depend on how the second is cut into steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Quaternion.h"

#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// n particles at rest but for their velocity (speed along x), nothing animated.
void Fill(ParticleSystemParticles& p, size_t n, float speed)
{
    ASSERT_TRUE(p.array_resize(n));
    for (int s = kParticleVelocityX; s <= kParticleVelocityZ; ++s)
        for (size_t i = 0; i < n; ++i)
            p.Float(s)[i] = 0.0F;
    for (int s : {kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ})
        for (size_t i = 0; i < n; ++i)
            p.Float(s)[i] = 0.0F;
    for (size_t i = 0; i < n; ++i)
    {
        p.Float(kParticleVelocityX)[i] = speed;
        p.Float(kParticleAgePercent)[i] = 0.0F;
        p.Seeds()[i] = uint32_t(i);
    }
}

ClampVelocityModule Limit(float limit, float dampen, bool separateAxis)
{
    ClampVelocityModule m;
    m.enabled = true;
    m.separateAxis = separateAxis;
    for (MinMaxCurve* c : {&m.x, &m.y, &m.z, &m.magnitude})
    {
        c->minMaxState = kMMCScalar;
        c->scalar = limit;
    }
    m.dampen = dampen;
    return m;
}
} // namespace

TEST(ParticleClampVelocity, EachLaneTakesItsOwnStepAndAStepOfNoLengthChangesNothing)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    for (bool separateAxis : {false, true})
    {
        ParticleSystemParticles p;
        Fill(p, 4, 10.0F);
        const ClampVelocityModule m = Limit(2.0F, 0.5F, separateAxis);
        const float dt[4] = {1.0F / 30.0F, 2.0F / 30.0F, 0.0F, 1.0F / 30.0F};
        m.Update(ro, state, p, 0, 4, dt);
        // Half the excess of 8 per 1/30 s: 6 after one, 4 after two; the lane of no step keeps 10.
        const float expected[4] = {6.0F, 4.0F, 10.0F, 6.0F};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(expected[i], p.Float(kParticleVelocityX)[i], 1e-4F)
                << i << (separateAxis ? " per axis" : " by speed");
    }
}

TEST(ParticleClampVelocity, ASecondAt30And120StepsASecondEndsAtTheSameSpeed)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    for (bool separateAxis : {false, true})
        for (float dampen : {0.05F, 0.3F, 0.9F})
        {
            float ends[2];
            const int rates[2] = {30, 120};
            for (int k = 0; k < 2; ++k)
            {
                ParticleSystemParticles p;
                Fill(p, 1, 10.0F);
                const ClampVelocityModule m = Limit(2.0F, dampen, separateAxis);
                const float step = 1.0F / float(rates[k]);
                const float dt[4] = {step, step, step, step};
                for (int f = 0; f < rates[k]; ++f)
                    m.Update(ro, state, p, 0, 1, dt);
                ends[k] = p.Float(kParticleVelocityX)[0];
            }
            // The excess left is 8 (1 - dampen)^30 whatever the step.
            const float excess = 8.0F * std::pow(1.0F - dampen, 30.0F);
            EXPECT_NEAR(2.0F + excess, ends[0], 1e-3F + excess * 1e-3F) << dampen;
            EXPECT_NEAR(ends[0] - 2.0F, ends[1] - 2.0F, 0.01F * (ends[0] - 2.0F) + 1e-5F) << dampen;
        }
}

// A run over many particles takes whole groups four at a time; each particle must end with the bits
// it gets when updated alone (a run of one never forms a group), its lane's step included.
TEST(ParticleClampVelocity, GroupsGiveTheBitsOfParticlesUpdatedOneByOne)
{
    const size_t n = 41, from = 3, to = 38;
    const float dt[4] = {0.02F, 0.05F, 0.0F, 1.0F / 30.0F};
    ParticleSystemReadOnlyState ro;
    ro.moveWithTransform = kSimLocal;
    ParticleSystemState state;
    // A turn about an axis off every coordinate axis, and back.
    const float l = std::sqrt(0.09F + 0.5F + 0.01F + 0.5F);
    QuaternionToMatrix(Quaternionf(0.3F / l, 0.7071F / l, 0.1F / l, 0.7071F / l), state.localToWorld);
    QuaternionToMatrix(Quaternionf(-0.3F / l, -0.7071F / l, -0.1F / l, 0.7071F / l), state.worldToLocal);
    const AnimationCurve::Keyframe low[1] = {AnimationCurve::Keyframe(0, 0.5F)};
    const AnimationCurve::Keyframe high[1] = {AnimationCurve::Keyframe(0, 3.0F)};
    struct Case
    {
        const char* name;
        bool separateAxis, inWorldSpace, random;
    } cases[] = {{"by speed", false, false, false},      {"by speed, random limit", false, false, true},
                 {"per axis", true, false, false},       {"per axis in world space", true, true, false},
                 {"per axis, random limits", true, true, true}};
    for (const Case& c : cases)
    {
        ClampVelocityModule m = Limit(1.5F, 0.4F, c.separateAxis);
        m.inWorldSpace = c.inWorldSpace;
        m.z.scalar = 0.25F;
        if (c.random)
            for (MinMaxCurve* curve : {&m.x, &m.y, &m.magnitude})
            {
                curve->minMaxState = kMMCTwoConstants;
                curve->minCurve.Assign(low, low + 1);
                curve->maxCurve.Assign(high, high + 1);
            }
        ParticleSystemParticles grouped, single;
        Fill(grouped, n, 0.0F);
        // Signs, zeros of both signs, a speed too small to have a direction and a NaN among them.
        for (size_t i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a)
            {
                grouped.Float(kParticleVelocityX + a)[i] = float(int((i * (5 + 3 * a)) % 13) - 6) * 0.7F;
                grouped.Float(kParticleModuleVelocityX + a)[i] = a == 1 ? float(i % 3) * 0.25F : 0.0F;
            }
        grouped.Float(kParticleVelocityY)[9] = -0.0F;
        grouped.Float(kParticleVelocityX)[10] = grouped.Float(kParticleVelocityY)[10] = 0.001F;
        grouped.Float(kParticleVelocityZ)[10] = grouped.Float(kParticleModuleVelocityY)[10] = 0.0F;
        grouped.Float(kParticleVelocityZ)[17] = std::nanf("");
        for (size_t i = 0; i < n; ++i)
        {
            grouped.Float(kParticleAgePercent)[i] = float(i) * 2.0F;
            grouped.Seeds()[i] = uint32_t(i * 2654435761u);
        }
        Fill(single, n, 0.0F);
        for (int s : {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ, kParticleModuleVelocityX,
                      kParticleModuleVelocityY, kParticleModuleVelocityZ, kParticleAgePercent})
            memcpy(single.Float(s), grouped.Float(s), n * sizeof(float));
        memcpy(single.Seeds(), grouped.Seeds(), n * sizeof(uint32_t));

        float before[3][n];
        for (int a = 0; a < 3; ++a)
            memcpy(before[a], grouped.Float(kParticleVelocityX + a), n * sizeof(float));
        m.Update(ro, state, grouped, from, to, dt);
        for (size_t i = from; i < to; ++i)
        {
            const float step = dt[(i - from) & 3];
            const float alone[4] = {step, step, step, step};
            m.Update(ro, state, single, i, i + 1, alone);
        }
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < n; ++i)
            {
                uint32_t got, want;
                memcpy(&got, grouped.Float(kParticleVelocityX + a) + i, 4);
                memcpy(&want, single.Float(kParticleVelocityX + a) + i, 4);
                EXPECT_EQ(want, got) << c.name << ", particle " << i << ", axis " << a;
            }
        // Most of the run was over its limits: the comparison is not between untouched streams.
        size_t changed = 0;
        for (size_t i = from; i < to; ++i)
            for (int a = 0; a < 3; ++a)
                if (grouped.Float(kParticleVelocityX + a)[i] != before[a][i])
                {
                    ++changed;
                    break;
                }
        EXPECT_LT(size_t(to - from) / 2, changed) << c.name;
    }
}
