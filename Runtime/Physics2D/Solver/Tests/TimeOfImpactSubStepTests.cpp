// The time-of-impact pass: bullets stopped at thin walls from any direction, the cap on how often
// one contact sub-steps a step, and sub-stepping one impact per world step.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace toi_substeps
{
namespace
{
constexpr float kStep = 1.0f / 60.0f;

b2Body* AddWall(b2World& world, const b2Vec2& centre, float angle, float halfThickness, float halfLength)
{
    b2BodyDef def;
    def.position = centre;
    def.angle = angle;
    b2Body* wall = world.CreateBody(&def);
    b2PolygonShape slab;
    slab.SetAsBox(halfThickness, halfLength);
    wall->CreateFixture(&slab, 0.0f);
    return wall;
}

b2Body* AddBullet(b2World& world, const b2Vec2& at, const b2Vec2& velocity, float radius, float restitution)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = at;
    def.bullet = true;
    def.linearVelocity = velocity;
    b2Body* ball = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = radius;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 1.0f;
    fixture.restitution = restitution;
    ball->CreateFixture(&fixture, true);
    return ball;
}

// Sub-step passes made so far in the step: each raises its contact's count once.
int32_t ImpactPasses(b2World& world)
{
    int32_t passes = 0;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
        passes += c->m_toiCount;
    return passes;
}
} // namespace

TEST(World2DSubSteps, ABulletAtFiveHundredMetresASecondStopsAtATenthOfAMetreWallFromAnyDirection)
{
    std::mt19937 random(20270103u);
    std::uniform_real_distribution<float> turn(0.0f, 2.0f * b2_pi);
    std::uniform_real_distribution<float> incidence(-1.0f, 1.0f);
    const float radius = 0.1f, halfThickness = 0.05f;
    for (int trial = 0; trial < 100; ++trial)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        const float angle = turn(random);
        AddWall(world, b2Vec2(0.0f, 0.0f), angle, halfThickness, 4.0f);
        // The wall's normal towards the bullet's side is -n; it flies in within a radian of n.
        const b2Vec2 n(std::cos(angle), std::sin(angle));
        const b2Rot tilt(incidence(random));
        b2Body* ball = AddBullet(world, -2.0f * n, 500.0f * b2Mul(tilt, n), radius, 0.0f);
        float deepest = -1e30f;
        for (int i = 0; i < 10; ++i)
        {
            world.Step(kStep, 8, 3);
            deepest = std::max(deepest, b2Dot(ball->GetPosition(), n));
        }
        // It never gets past the near face by more than the slop, however it came in.
        EXPECT_LT(deepest, -halfThickness - radius + b2_linearSlop) << "trial " << trial << " angle " << angle;
    }
}

TEST(World2DSubSteps, AContactThatSubSteppedNineTimesSitsOutTheRestOfTheStep)
{
    // A bouncing bullet between two close walls meets one of them about a hundred times a step.
    b2World world(b2Vec2(0.0f, 0.0f));
    AddWall(world, b2Vec2(-0.3f, 0.0f), 0.0f, 0.05f, 2.0f);
    AddWall(world, b2Vec2(0.3f, 0.0f), 0.0f, 0.05f, 2.0f);
    AddBullet(world, b2Vec2(0.0f, 0.0f), b2Vec2(3000.0f, 0.0f), 0.1f, 1.0f);

    world.Step(kStep, 8, 3);

    int32_t contacts = 0, capped = 0;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
    {
        ++contacts;
        EXPECT_LE(c->m_toiCount, b2_maxSubSteps + 1);
        capped += c->m_toiCount == b2_maxSubSteps + 1 ? 1 : 0;
    }
    EXPECT_EQ(contacts, 2);
    EXPECT_EQ(capped, 2);
    EXPECT_TRUE(world.m_stepComplete);
}

TEST(World2DSubSteps, WithSubSteppingEachStepSolvesOneImpactAndLeavesTheStepOpen)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    world.m_subStepping = true;
    AddWall(world, b2Vec2(-0.3f, 0.0f), 0.0f, 0.05f, 2.0f);
    AddWall(world, b2Vec2(0.3f, 0.0f), 0.0f, 0.05f, 2.0f);
    AddBullet(world, b2Vec2(0.0f, 0.0f), b2Vec2(3000.0f, 0.0f), 0.1f, 1.0f);
    for (int32_t step = 1; step <= 6; ++step)
    {
        world.Step(kStep, 8, 3);
        EXPECT_EQ(ImpactPasses(world), step) << "after step " << step;
        EXPECT_FALSE(world.m_stepComplete) << "after step " << step;
    }
}
} // namespace toi_substeps
