/*
 * Pins down single rules of a world step, one small scene per test: what a zero step does, how
 * speed is limited, when an impact bounces, how forces and damping enter, what destruction
 * reports, and how filters and capsules behave. The tests build a world, step it and compare the
 * outcome with numbers worked out by hand. Two of them change process-wide solver settings and
 * hold a SavedSettings while they run, since later tests read the same globals. Listeners are set
 * before the first step, so that no event is missed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

using world2d::AddCircle;
using world2d::AddGround;

namespace
{
class BeginCounter : public b2ContactListener
{
public:
    void BeginContact(b2Contact*) override { ++begins; }
    int begins = 0;
};

// Restores the process-wide settings a test changes.
class SavedSettings
{
public:
    SavedSettings()
        : m_translation(b2_maxTranslation), m_translationSquared(b2_maxTranslationSquared),
          m_velocityThreshold(b2_velocityThreshold)
    {
    }
    // Runs also when a failed ASSERT leaves the test early, so changed limits do not leak into the
    // tests that follow.
    ~SavedSettings()
    {
        b2_maxTranslation = m_translation;
        b2_maxTranslationSquared = m_translationSquared;
        b2_velocityThreshold = m_velocityThreshold;
    }

private:
    float m_translation, m_translationSquared, m_velocityThreshold;
};
} // namespace

TEST(World2DStepRules, ZeroTimeStepUpdatesContactsButMovesNothingAndKeepsThePreviousInverseStep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    BeginCounter listener;
    world.SetContactListener(&listener);
    AddGround(world);
    b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.4f), 0.5f);
    ball->SetLinearVelocity(b2Vec2(1.0f, 0.0f));

    world.Step(1.0f / 30.0f, 8, 3);
    const float inverseStep = world.m_inv_dt0;
    EXPECT_FLOAT_EQ(inverseStep, 30.0f);
    const b2Vec2 position = ball->GetPosition();
    const b2Vec2 velocity = ball->GetLinearVelocity();
    // The ball starts 0.1 m deep in the ground and has already begun its contact by now, so only
    // the second circle can raise the count later.
    const int begins = listener.begins;

    // A circle made overlapping the ground between steps: the zero step finds and updates its
    // contact without solving anything.
    b2Body* second = AddCircle(world, b2Vec2(5.0f, 0.3f), 0.5f);
    world.Step(0.0f, 8, 3);

    EXPECT_EQ(listener.begins, begins + 1);
    EXPECT_TRUE(ball->GetPosition() == position);
    EXPECT_TRUE(ball->GetLinearVelocity() == velocity);
    EXPECT_TRUE(second->GetPosition() == b2Vec2(5.0f, 0.3f));
    // Compared exactly: 1 / 0 must not be stored, nor a zero in its place, because the next real
    // step scales its warm starting impulses by the ratio of the new step to this one.
    EXPECT_EQ(world.m_inv_dt0, inverseStep);
}

TEST(World2DStepRules, TranslationPerStepIsLimitedAndASettingChangedBetweenStepsAppliesFromTheNext)
{
    SavedSettings saved;
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* bullet = AddCircle(world, b2Vec2(0.0f, 0.0f), 0.5f);
    bullet->SetLinearVelocity(b2Vec2(10000.0f, 0.0f));

    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_NEAR(bullet->GetPosition().x, b2_maxTranslation, 1e-3f);
    // The limit acts on the velocity itself and not just on the move. 10000 m/s would cover about
    // 167 m in a step; held to 100 m, the speed left is 100 * 60 = 6000 m/s.
    EXPECT_NEAR(bullet->GetLinearVelocity().x, b2_maxTranslation * 60.0f, 0.5f);

    b2_maxTranslation = 2.0f;
    // The squared limit is a setting of its own that nothing here derives from the first, so the
    // two have to be changed together.
    b2_maxTranslationSquared = 4.0f;
    world.Step(1.0f / 60.0f, 8, 3);
    // 100 m from the first step plus 2 m under the new limit.
    EXPECT_NEAR(bullet->GetPosition().x, 102.0f, 1e-3f);
}

TEST(World2DStepRules, VelocityThresholdChangedBetweenStepsDecidesWhetherAnImpactBounces)
{
    SavedSettings saved;
    struct Case
    {
        float threshold;
        bool bounces;
    };
    // The ball meets the ground at about 3 m/s.
    for (const Case c : {Case{1.0f, true}, Case{10.0f, false}})
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        AddGround(world);
        // The ball's underside is 0.45 m above the ground, which gives sqrt(2 * 10 * 0.45) = 3 m/s
        // on impact: above a threshold of 1 and below one of 10.
        b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.95f), 0.5f, 1.0f);
        world.Step(1.0f / 60.0f, 8, 3);
        b2_velocityThreshold = c.threshold;
        float highestAfterImpact = 0.0f;
        bool touched = false;
        for (int i = 0; i < 90; ++i)
        {
            world.Step(1.0f / 60.0f, 8, 3);
            // The ball rests at about 0.5, so 0.52 counts as having landed. Heights before that
            // are left out, because the start at 0.95 would itself pass for a bounce.
            touched = touched || ball->GetPosition().y < 0.52f;
            if (touched)
                highestAfterImpact = std::max(highestAfterImpact, ball->GetPosition().y);
        }
        ASSERT_TRUE(touched);
        EXPECT_EQ(highestAfterImpact > 0.7f, c.bounces)
            << "threshold " << c.threshold << " highest " << highestAfterImpact;
        // The next case takes its first step before it sets its own threshold, so it must not
        // inherit this one.
        b2_velocityThreshold = 1.0f;
    }
}

TEST(World2DStepRules, VelocityTakesForceAndScaledGravityThenDampingAndForcesAreClearedAfterTheStep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.gravityScale = 0.5f;
    def.linearDamping = 2.0f;
    def.angularDamping = 1.0f;
    def.linearVelocity.Set(3.0f, 0.0f);
    def.angularVelocity = 4.0f;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    body->CreateFixture(&circle, 1.0f);
    const float mass = body->GetMass();
    ASSERT_NEAR(mass, b2_pi, 1e-5f);
    // Scaling the force by the mass makes the acceleration 6 m/s2 whatever the mass is.
    body->ApplyForceToCenter(b2Vec2(mass * 6.0f, 0.0f), true);

    const float h = 0.25f;
    world.Step(h, 8, 3);

    // v = (v0 + h (F / m + scale g)) / (1 + h d), for each axis and for the spin.
    EXPECT_NEAR(body->GetLinearVelocity().x, (3.0f + h * 6.0f) / (1.0f + h * 2.0f), 1e-5f);
    // With h = 0.25 the three results are (3 + 1.5) / 1.5 = 3 along x, -1.25 / 1.5 = -0.833 along
    // y, and 4 / 1.25 = 3.2 for the spin.
    EXPECT_NEAR(body->GetLinearVelocity().y, (h * 0.5f * -10.0f) / (1.0f + h * 2.0f), 1e-5f);
    EXPECT_NEAR(body->GetAngularVelocity(), 4.0f / (1.0f + h * 1.0f), 1e-5f);
    // The position moves with the new velocity and not the old one: 0.25 * 3 = 0.75.
    EXPECT_NEAR(body->GetPosition().x, h * body->GetLinearVelocity().x, 1e-5f);
    EXPECT_TRUE(body->m_force == b2Vec2(0.0f, 0.0f));
}

namespace
{
class GoingAwayRecorder : public b2DestructionListener
{
public:
    void JointGoingAway(b2Joint*) override { ++joints; }
    void FixtureGoingAway(b2Fixture* fixture) override { fixtures.push_back(fixture); }
    int joints = 0;
    std::vector<b2Fixture*> fixtures;
};

class EndCounter : public b2ContactListener
{
public:
    void EndContact(b2Contact*) override { ++ends; }
    int ends = 0;
};
} // namespace

TEST(World2DStepRules, DestroyingABodyEndsItsTouchingContactsAndNamesEachFixtureGoingAway)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    GoingAwayRecorder going;
    EndCounter ends;
    world.SetDestructionListener(&going);
    world.SetContactListener(&ends);
    AddGround(world);
    b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.5f), 0.5f);
    b2PolygonShape box;
    // The box sits a metre above the ball's centre, from 1.3 to 1.7 m up, so it has a proxy but no
    // contact with the ground. That keeps the contact count at 1 while two proxies go away.
    box.SetAsBox(0.2f, 0.2f, b2Vec2(0.0f, 1.0f), 0.0f);
    b2Fixture* second = ball->CreateFixture(&box, 1.0f);
    world.Step(1.0f / 60.0f, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    const int proxies = world.GetProxyCount();

    world.DestroyBody(ball);

    EXPECT_EQ(ends.ends, 1);
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(world.GetProxyCount(), proxies - 2);
    ASSERT_EQ(going.fixtures.size(), 2u);
    // Fixture lists are newest first.
    EXPECT_EQ(going.fixtures[0], second);
    EXPECT_EQ(world.GetBodyCount(), 1);
    // One more step runs over the lists the ball was just taken out of; a contact or proxy left
    // behind would be used here.
    world.Step(1.0f / 60.0f, 8, 3);
}

TEST(World2DStepRules, ContactFilterGroupsDecideBeforeCategoriesAndMasks)
{
    struct Case
    {
        int16_t groupA, groupB;
        uint16_t categoryA, maskA, categoryB, maskB;
        bool collide;
    };
    // In turn: default bits collide; A's mask 0xFFFD lacks B's category 0x0002; B's mask lacks A's
    // category, so both directions have to agree; the same negative group never collides although
    // the bits would allow it; the same positive group collides although both masks are 0; and
    // unlike groups, 3 and -3, fall back to the bits.
    const Case cases[] = {
        {0, 0, 0x0001, 0xFFFF, 0x0001, 0xFFFF, true},  {0, 0, 0x0002, 0xFFFD, 0x0002, 0xFFFF, false},
        {0, 0, 0x0002, 0xFFFF, 0x0004, 0xFFFD, false}, {-3, -3, 0x0001, 0xFFFF, 0x0001, 0xFFFF, false},
        {3, 3, 0x0002, 0x0000, 0x0004, 0x0000, true},  {3, -3, 0x0001, 0xFFFF, 0x0001, 0xFFFF, true},
    };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = AddGround(world);
        b2Filter filterA;
        filterA.groupIndex = c.groupA;
        filterA.categoryBits = c.categoryA;
        filterA.maskBits = c.maskA;
        ground->GetFixtureList()->SetFilterData(filterA);
        b2Body* ball = AddCircle(world, b2Vec2(0.0f, 0.6f), 0.5f);
        b2Filter filterB;
        filterB.groupIndex = c.groupB;
        filterB.categoryBits = c.categoryB;
        filterB.maskBits = c.maskB;
        // Both filters are in place before the first step, so no contact has been made under the
        // default ones.
        ball->GetFixtureList()->SetFilterData(filterB);
        world2d::StepSeconds(world, 1.0f);
        // A ball that collides settles near 0.5; one that does not falls about 5 m in the second
        // and ends well below the ground's surface.
        EXPECT_EQ(ball->GetPosition().y > 0.4f, c.collide) << "groups " << c.groupA << " " << c.groupB;
        EXPECT_EQ(world.GetContactCount(), c.collide ? 1 : 0);
    }
}

TEST(World2DStepRules, CapsuleAsATwoPointPolygonWithItsRadiusRestsOnTheGroundAndCarriesACircle)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGround(world);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0.0f, 1.0f);
    b2Body* capsule = world.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    shape.m_radius = 0.5f;
    capsule->CreateFixture(&shape, 1.0f);
    b2Body* ball = AddCircle(world, b2Vec2(0.3f, 2.5f), 0.25f);

    world2d::StepSeconds(world, 3.0f);

    // Its axis rests one radius and the ground's skin above the ground, less the slop.
    EXPECT_NEAR(capsule->GetPosition().y, 0.5f + b2_polygonRadius - b2_linearSlop, 2.0f * b2_linearSlop);
    // The distance between the two is the capsule's radius plus the ball's, 0.5 + 0.25 = 0.75. The
    // ball is placed 0.3 m off the middle, over the capsule's flat stretch.
    EXPECT_NEAR(ball->GetPosition().y, capsule->GetPosition().y + 0.75f - b2_linearSlop, 2.0f * b2_linearSlop);
}

TEST(World2DStepRules, RaysStopAtACapsulesRoundedSurfaceAndMissFromInside)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    def.position.Set(0.0f, 0.0f);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape capsule;
    capsule.SetAsEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    capsule.m_radius = 0.51f;
    b2Fixture* fixture = body->CreateFixture(&capsule, 0.0f);
    // The first four rays cover the two flat sides and the two round ends, at 1 + 0.5 = 1.5 along
    // the axis. The fifth starts inside and leaves without a hit; the sixth ends at y = 1, short
    // of the surface at 0.5.
    struct Case
    {
        b2Vec2 p1, p2;
        bool hit;
        b2Vec2 point, normal;
    };
    // The ray surface lies the radius beyond the skin (0.5) from the axis.
    const Case cases[] = {
        {b2Vec2(0.5f, 3.0f), b2Vec2(0.5f, -3.0f), true, b2Vec2(0.5f, 0.5f), b2Vec2(0.0f, 1.0f)},
        {b2Vec2(0.2f, -3.0f), b2Vec2(0.2f, 3.0f), true, b2Vec2(0.2f, -0.5f), b2Vec2(0.0f, -1.0f)},
        {b2Vec2(4.0f, 0.0f), b2Vec2(-4.0f, 0.0f), true, b2Vec2(1.5f, 0.0f), b2Vec2(1.0f, 0.0f)},
        {b2Vec2(-4.0f, 0.0f), b2Vec2(4.0f, 0.0f), true, b2Vec2(-1.5f, 0.0f), b2Vec2(-1.0f, 0.0f)},
        {b2Vec2(0.0f, 0.2f), b2Vec2(0.0f, 3.0f), false, b2Vec2(), b2Vec2()},
        {b2Vec2(0.0f, 3.0f), b2Vec2(0.0f, 1.0f), false, b2Vec2(), b2Vec2()},
    };
    for (const Case& c : cases)
    {
        b2RayCastInput input;
        input.p1 = c.p1;
        input.p2 = c.p2;
        input.maxFraction = 1.0f;
        b2RayCastOutput output;
        ASSERT_EQ(fixture->RayCast(&output, input, 0), c.hit) << c.p1.x << ", " << c.p1.y;
        // The output is read only after a hit, as a miss gives it nothing to hold.
        if (!c.hit)
            continue;
        // For the first ray the fraction is 2.5 / 6 = 0.4167, which puts the point at 3 - 2.5 =
        // 0.5.
        const b2Vec2 point = c.p1 + output.fraction * (c.p2 - c.p1);
        EXPECT_NEAR(point.x, c.point.x, 1e-4f);
        EXPECT_NEAR(point.y, c.point.y, 1e-4f);
        EXPECT_NEAR(output.normal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(output.normal.y, c.normal.y, 1e-4f);
    }
}
