/*
 * Steps small worlds with a contact listener attached and checks which callbacks arrive, in what
 * order and in which step. The recording listener logs one event per callback, and the tests
 * compare that log as a string of kind letters. Two further listeners act on the world or on the
 * contact from inside a callback, and their tests check what the world looks like afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

using world2d::AddCircle;
using world2d::AddGround;

namespace
{
// The impulse stays 0 for every kind but S, which holds the sum over the contact's points.
struct ContactEvent
{
    char kind; // B begin, P pre-solve, S post-solve, E end
    int step;
    float normalImpulse;
};

class RecordingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact*) override { events.push_back({'B', step, 0.0f}); }
    void EndContact(b2Contact*) override { events.push_back({'E', step, 0.0f}); }
    void PreSolve(b2Contact*, const b2Manifold*) override { events.push_back({'P', step, 0.0f}); }
    void PostSolve(b2Contact*, const b2ContactImpulse* impulse) override
    {
        float total = 0.0f;
        for (int i = 0; i < impulse->count; ++i)
            total += impulse->normalImpulses[i];
        events.push_back({'S', step, total});
    }
    // One letter per event in log order, so index i in the string is also index i in events.
    std::string Kinds() const
    {
        std::string kinds;
        for (const ContactEvent& e : events)
            kinds += e.kind;
        return kinds;
    }
    std::vector<ContactEvent> events;
    int step = 0;
};

void StepCounted(b2World& world, RecordingListener& listener, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        // Raised before the step, so callbacks inside the first step record 1 and 0 can stand for
        // "not yet".
        ++listener.step;
        world.Step(1.0f / 60.0f, 8, 3);
    }
}
} // namespace

TEST(World2DEvents, BouncingCircleBeginsOncePreAndPostSolvesEachTouchingStepAndEndsWhenItLeaves)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    AddGround(world);
    // The ball falls 2.5 m and lands at about 7.1 m/s after 0.71 s, near step 43, which leaves
    // room in the 60 steps for the bounce to end.
    b2Body* ball = AddCircle(world, b2Vec2(0.0f, 3.0f), 0.5f, 0.8f);

    StepCounted(world, listener, 60);

    const std::string kinds = listener.Kinds();
    ASSERT_FALSE(kinds.empty());
    // The first bounce: one begin, then each touching step a pre-solve followed by its
    // post-solve, then the end as the ball leaves the ground.
    const size_t end = kinds.find('E');
    // Must stop the test here: npos + 1 wraps to 0, and the substring below would be empty.
    ASSERT_NE(end, std::string::npos) << kinds;
    const std::string firstTouch = kinds.substr(0, end + 1);
    ASSERT_GE(firstTouch.size(), 4u);
    EXPECT_EQ(firstTouch[0], 'B');
    // Walks the P, S pairs between the leading B and the closing E. For BPSE, the shortest valid
    // run, only i = 1 is visited.
    for (size_t i = 1; i + 1 < firstTouch.size(); i += 2)
    {
        EXPECT_EQ(firstTouch[i], 'P') << firstTouch;
        EXPECT_EQ(firstTouch[i + 1], 'S') << firstTouch;
        EXPECT_EQ(listener.events[i].step, listener.events[i + 1].step);
        EXPECT_GT(listener.events[i + 1].normalImpulse, 0.0f);
    }
    EXPECT_EQ(listener.events[0].step, listener.events[1].step);
    // Restitution 0.8 throws the ball back up, well clear of the ground.
    float highest = 0.0f;
    // The rebound leaves at about 0.8 * 7.1 = 5.7 m/s and peaks near 1.27 s with the centre around
    // 2.1, inside these 30 steps (1.0 s to 1.5 s).
    for (int i = 0; i < 30; ++i)
    {
        world.Step(1.0f / 60.0f, 8, 3);
        highest = std::max(highest, ball->GetPosition().y);
    }
    EXPECT_GT(highest, 1.5f);
}

TEST(World2DEvents, SensorBeginsInTheStepItFirstOverlaps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    AddGround(world);
    b2Body* sensor = AddCircle(world, b2Vec2(0.0f, 2.0f), 0.5f, 0.0f, true);

    int overlapStep = 0;
    // Single steps pin down the exact step of the overlap. The 120 limit ends the loop if the
    // circle never arrives.
    while (overlapStep == 0 && listener.step < 120)
    {
        StepCounted(world, listener, 1);
        // The circle reaches the ground's skin.
        if (sensor->GetPosition().y - 0.5f <= b2_polygonRadius)
            overlapStep = listener.step;
    }
    ASSERT_NE(overlapStep, 0);
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(listener.events[0].kind, 'B');
    EXPECT_EQ(listener.events[0].step, overlapStep);
    // A sensor is never solved: the circle falls on through the ground.
    StepCounted(world, listener, 30);
    EXPECT_LT(sensor->GetPosition().y, -0.5f);
    EXPECT_EQ(listener.Kinds().find_first_of("PS"), std::string::npos) << listener.Kinds();
}

TEST(World2DEvents, KinematicBodyPassesThroughStaticOneWithoutPushingEither)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2Body* wall = AddGround(world);
    b2BodyDef def;
    def.type = b2_kinematicBody;
    def.position.Set(-3.0f, -1.0f);
    def.linearVelocity.Set(6.0f, 0.0f);
    b2Body* mover = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    mover->CreateFixture(&box, 1.0f);
    // The wall is the ground turned into a narrow static block in the mover's path.
    wall->DestroyFixture(wall->GetFixtureList(), true);
    wall->CreateFixture(&box, 0.0f);
    wall->SetTransform(b2Vec2(0.0f, -1.0f), 0.0f);

    StepCounted(world, listener, 60);

    // 60 steps at 6 m/s cover 6 m, from -3 to 3. The tolerance absorbs rounding summed over the
    // steps, while y must match exactly because gravity does not move a kinematic body.
    EXPECT_NEAR(mover->GetPosition().x, 3.0f, 1e-3f);
    EXPECT_EQ(mover->GetPosition().y, -1.0f);
    EXPECT_EQ(mover->GetLinearVelocity().x, 6.0f);
    EXPECT_EQ(wall->GetPosition().x, 0.0f);
    // The contact is reported but never solved.
    EXPECT_EQ(listener.Kinds().substr(0, 2), "BP");
    EXPECT_NE(listener.Kinds().find('E'), std::string::npos);
    EXPECT_EQ(listener.Kinds().find('S'), std::string::npos);
}

namespace
{
class MutatingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        created = world->CreateBody(&def);
        world->DestroyBody(contact->GetFixtureB()->GetBody());
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        fixture = contact->GetFixtureA()->GetBody()->CreateFixture(&box, 1.0f);
        ++begins;
    }
    b2World* world = nullptr;
    // Both pointers start as non-null markers that are never dereferenced, so a null afterwards
    // proves the call ran and was refused.
    b2Body* created = reinterpret_cast<b2Body*>(1);
    b2Fixture* fixture = reinterpret_cast<b2Fixture*>(1);
    int begins = 0;
};
} // namespace

TEST(World2DEvents, ChangesAskedForDuringAStepAreRefused)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    MutatingListener listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    AddGround(world);
    AddCircle(world, b2Vec2(0.0f, 1.0f), 0.5f);
    const int bodies = world.GetBodyCount();

    world2d::StepSeconds(world, 1.0f);

    ASSERT_GE(listener.begins, 1);
    EXPECT_EQ(listener.created, nullptr);
    EXPECT_EQ(listener.fixture, nullptr);
    // A creation and a destruction that both succeeded would cancel out in this count, so the null
    // check on created is needed beside it.
    EXPECT_EQ(world.GetBodyCount(), bodies);
    EXPECT_FALSE(world.IsLocked());
}

namespace
{
// Disables a contact for good on its first pre-solve (once only), as the engine's collision handling does
// for a contact it ignores.
class DisablingListener : public RecordingListener
{
public:
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override
    {
        // Logged before the early return, so later pre-solves are recorded too.
        RecordingListener::PreSolve(contact, oldManifold);
        if (disabled)
            return;
        // The contact is disabled only once, so this flag has to keep it unsolved in the steps
        // that follow.
        contact->m_flags |= b2Contact::e_keepDisabledFlag;
        contact->SetEnabled(false);
        disabled = true;
    }
    bool disabled = false;
};
} // namespace

TEST(World2DEvents, ContactKeptDisabledIsNeverSolvedButStillBeginsAndEnds)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    DisablingListener listener;
    world.SetContactListener(&listener);
    AddGround(world);
    b2Body* ball = AddCircle(world, b2Vec2(0.0f, 1.0f), 0.5f);

    StepCounted(world, listener, 90);

    // Free fall for 1.5 s drops the ball about 11 m, right through the slab whose underside is at
    // -2, so the end event also falls within the run.
    EXPECT_LT(ball->GetPosition().y, -2.0f);
    const std::string kinds = listener.Kinds();
    EXPECT_EQ(kinds.substr(0, 2), "BP") << kinds;
    EXPECT_NE(kinds.find('E'), std::string::npos) << kinds;
    EXPECT_EQ(kinds.find('S'), std::string::npos) << kinds;
}
