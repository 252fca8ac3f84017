// Closest points of two shapes, the time of impact of two moving shapes, and the world's
// continuous collision of bullets: a fast small body stops at a thin wall instead of passing it.
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Distance.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Runtime/Physics2D/Solver/b2TimeOfImpact.h"

namespace
{
b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

b2DistanceOutput DistanceOf(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB,
                            bool useRadii, b2SimplexCache* cache = nullptr)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, 0);
    input.proxyB.Set(&b, 0);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = useRadii;
    b2SimplexCache empty;
    b2DistanceOutput output;
    b2Distance(&output, cache != nullptr ? cache : &empty, &input);
    return output;
}

b2Sweep Still(float x, float y)
{
    b2Sweep sweep;
    sweep.c0.Set(x, y);
    sweep.c = sweep.c0;
    return sweep;
}

b2Sweep Moving(float x0, float y0, float x1, float y1, float angle1 = 0.0f)
{
    b2Sweep sweep = Still(x0, y0);
    sweep.c.Set(x1, y1);
    sweep.a = angle1;
    return sweep;
}
} // namespace

TEST(World2DDistance, ClosestPointsOfCirclesBoxesAndCapsules)
{
    b2CircleShape circle;
    circle.m_radius = 0.25f;
    // Circles 1 apart: the centres without radii, the facing surface points with them.
    b2DistanceOutput bare = DistanceOf(circle, At(0.0f, 0.0f), circle, At(1.0f, 0.0f), false);
    EXPECT_FLOAT_EQ(1.0f, bare.distance);
    EXPECT_FLOAT_EQ(1.0f, bare.pointB.x);
    b2DistanceOutput rounded = DistanceOf(circle, At(0.0f, 0.0f), circle, At(1.0f, 0.0f), true);
    EXPECT_FLOAT_EQ(0.5f, rounded.distance);
    EXPECT_FLOAT_EQ(0.25f, rounded.pointA.x);
    EXPECT_FLOAT_EQ(0.75f, rounded.pointB.x);

    // A box turned 45 degrees beside another: its corner is nearest, sqrt 2 / 2 out from its centre.
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    box.m_radius = 0.0f;
    b2SimplexCache cache;
    b2DistanceOutput corner = DistanceOf(box, At(0.0f, 0.0f), box, At(2.0f, 0.3f, 0.7853982f), false, &cache);
    EXPECT_NEAR(2.0f - 0.5f - 0.70710678f, corner.distance, 1e-5f);
    EXPECT_NEAR(0.3f, corner.pointB.y, 1e-5f);
    // The cache warm-starts the same query into the same answer.
    b2DistanceOutput again = DistanceOf(box, At(0.0f, 0.0f), box, At(2.0f, 0.3f, 0.7853982f), false, &cache);
    EXPECT_NEAR(corner.distance, again.distance, 1e-6f);
    EXPECT_LE(again.iterations, corner.iterations);

    // Overlapping boxes: the simplex encloses the origin, distance 0, one witness point.
    b2DistanceOutput overlap = DistanceOf(box, At(0.0f, 0.0f), box, At(0.5f, 0.2f), false);
    EXPECT_EQ(0.0f, overlap.distance);
    EXPECT_EQ(overlap.pointA.x, overlap.pointB.x);
    EXPECT_EQ(overlap.pointA.y, overlap.pointB.y);

    // A capsule is its cap segment with its radius: a point above its middle is radius nearer.
    b2CapsuleShape capsule;
    ASSERT_TRUE(capsule.SetByExtentsX(0.5f, 2.0f));
    b2CircleShape point;
    point.m_radius = 0.0f;
    EXPECT_NEAR(1.5f, DistanceOf(capsule, At(0.0f, 0.0f), point, At(0.3f, 2.0f), true).distance, 1e-5f);
    EXPECT_NEAR(1.5f, DistanceOf(capsule, At(0.0f, 0.0f), point, At(3.0f, 0.0f), true).distance, 1e-5f);
}

TEST(World2DTimeOfImpact, StatesAndTheFractionWhereTheShapesComeWithinTheTarget)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    box.m_radius = 0.0f;
    b2TOIInput input;
    input.proxyA.Set(&box, 0);
    input.proxyB.Set(&box, 0);
    input.sweepA = Still(0.0f, 0.0f);
    const float target = b2_linearSlop; // no radii: the least target
    struct Case
    {
        const char* what;
        b2Sweep sweepB;
        b2TOIOutput::State state;
        float t;
    };
    const Case cases[] = {
        {"passes above", Moving(-5.0f, 3.0f, 5.0f, 3.0f), b2TOIOutput::e_separated, 1.0f},
        {"already touching", Moving(1.0f + target, 0.0f, 5.0f, 0.0f), b2TOIOutput::e_touching, 0.0f},
        {"overlapping", Moving(0.5f, 0.0f, 5.0f, 0.0f), b2TOIOutput::e_overlapped, 0.0f},
        // From x 11 to x 1 - 9: the faces meet at x 1 (fraction 0.5), the target short of it.
        {"straight in", Moving(11.0f, 0.0f, -9.0f, 0.0f), b2TOIOutput::e_touching, (10.0f - target) / 20.0f},
    };
    for (const Case& c : cases)
    {
        input.sweepB = c.sweepB;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        EXPECT_EQ(c.state, output.state) << c.what;
        EXPECT_NEAR(c.t, output.t, 0.25f * b2_linearSlop / 20.0f) << c.what;
    }

    // Turning while it flies in, a box still stops within the tolerance of the target.
    input.sweepB = Moving(6.0f, 0.2f, -4.0f, 0.2f, 3.0f);
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    ASSERT_EQ(b2TOIOutput::e_touching, output.state);
    b2Transform xfA, xfB;
    input.sweepA.GetTransform(&xfA, output.t);
    input.sweepB.GetTransform(&xfB, output.t);
    EXPECT_NEAR(target, DistanceOf(box, xfA, box, xfB, false).distance, 0.25f * b2_linearSlop);
}

// A small ball at 90 m/s crosses 1.5 m per step of 1/60 s: a 0.1 m wall in its way is jumped over
// by discrete steps. As a bullet it is stopped at the wall in the step it would pass it.
TEST(World2DTimeOfImpact, AFastBulletStopsAtAThinWallThatANonBulletPassesThrough)
{
    for (const bool bullet : {false, true})
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef wallDef;
        wallDef.position.Set(5.0f, 0.0f);
        b2Body* wall = world.CreateBody(&wallDef);
        b2PolygonShape slab;
        slab.SetAsBox(0.05f, 2.0f);
        wall->CreateFixture(&slab, 0.0f);
        b2Body* ball = world2d::AddCircle(world, b2Vec2(0.0f, 0.0f), 0.1f);
        ball->SetBullet(bullet);
        ball->SetLinearVelocity(b2Vec2(90.0f, 0.0f));
        float furthest = 0.0f;
        for (int i = 0; i < 20; ++i)
        {
            world.Step(1.0f / 60.0f, 8, 3);
            furthest = b2MaxT(furthest, ball->GetPosition().x);
        }
        if (!bullet)
        {
            EXPECT_GT(ball->GetPosition().x, 5.15f) << "a discrete body tunnels";
            continue;
        }
        // Never past the wall's face less its radius (and the solver's slop); sent back, not through.
        EXPECT_LT(furthest, 5.0f - 0.05f - 0.1f + b2_linearSlop);
        EXPECT_GT(furthest, 4.8f);
        EXPECT_LT(ball->GetLinearVelocity().x, 1e-3f);
    }
}
