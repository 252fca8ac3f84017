// Size over lifetime and by speed as drawing applies them to one particle.
#include <gtest/gtest.h>

#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
MinMaxCurve Ramp(float from, float to)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.scalar = 1.0F;
    Keyframe keys[2] = {Keyframe(0.0F, from), Keyframe(1.0F, to)};
    keys[0].outSlope = keys[1].inSlope = to - from;
    curve.maxCurve.Assign(keys, keys + 2);
    curve.RebuildOptimizedCurves();
    return curve;
}

ParticleSystemParticle Moving(float speed, float startLifetime, float lifetime)
{
    ParticleSystemParticle p = {};
    p.velocity = Vector3f(0, speed, 0);
    p.size = Vector3f(2, 2, 2);
    p.startLifetime = startLifetime;
    p.lifetime = lifetime;
    p.randomSeed = 91;
    return p;
}
} // namespace

// A speed range written with its start equal to its end (past the consistency check) divided by
// zero, so every speed read the curve's start: it is now a step at the range's start.
TEST(ParticleSizeBySpeed, ARangeOfNoWidthIsAStepAtItsStart)
{
    SizeBySpeedModule size;
    size.enabled = true;
    size.curve = Ramp(0.5F, 2.0F);
    size.range = Vector2f(2.0F, 2.0F);
    ParticleDrawModules modules;
    modules.sizeBySpeed = &size;
    const struct
    {
        float speed, factor;
    } cases[] = {{0.0F, 0.5F}, {1.9F, 0.5F}, {2.0F, 2.0F}, {5.0F, 2.0F}, {1e30F, 2.0F}};
    for (const auto& c : cases)
        EXPECT_NEAR(2.0F * c.factor, modules.Size(Moving(c.speed, 1.0F, 1.0F), false).x, 1e-5F) << c.speed;
    EXPECT_EQ(Vector2f(2.0F, 2.0F), size.range) << "the stored range is left as written";
}

// The factor over the life follows the curve at birth, half-way and death, per axis with separate
// axes; a particle whose start lifetime is 0 reads the curve's start.
TEST(ParticleSizeOverLifetime, TheFactorFollowsTheCurveOfTheAgePerAxis)
{
    SizeModule size;
    size.enabled = true;
    size.separateAxes = true;
    size.curve = Ramp(1.0F, 3.0F);
    size.y = Ramp(2.0F, 0.0F);
    size.z = Ramp(-1.0F, 1.0F);
    ParticleDrawModules modules;
    modules.sizeOverLifetime = &size;
    const struct
    {
        float startLifetime, lifetime;
        Vector3f factor;
    } cases[] = {{4.0F, 4.0F, {1.0F, 2.0F, 0.0F}},
                 {4.0F, 2.0F, {2.0F, 1.0F, 0.0F}},
                 {4.0F, 0.0F, {3.0F, 0.0F, 1.0F}},
                 {0.0F, 0.0F, {1.0F, 2.0F, 0.0F}}};
    for (const auto& c : cases)
    {
        const Vector3f got = modules.Size(Moving(0.0F, c.startLifetime, c.lifetime), true);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(2.0F * c.factor[a], got[a], 1e-4F) << c.lifetime << " axis " << a;
        // Without 3D sizes only x is scaled.
        EXPECT_EQ(2.0F, modules.Size(Moving(0.0F, c.startLifetime, c.lifetime), false).y);
    }
}
