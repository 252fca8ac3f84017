// The speed limit driven directly, block by block: each lane takes its own step, and the pull toward
// the limit over a second does not depend on how the second is cut into steps.
#include <gtest/gtest.h>

#include <cmath>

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
