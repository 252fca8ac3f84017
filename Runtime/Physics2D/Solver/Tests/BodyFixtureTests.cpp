// Bodies and their fixtures: every kind of shape clone goes back to the pool, the wake rule, type
// changes, deferred mass resets, refiltering and which bodies may collide.
#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"

namespace body_fixture
{
// Destroying an edge fixture kept its shape clone: every edge fixture made and removed again
// left a block behind in the world's pool.
TEST(World2DBodiesAndFixtures, DestroyedFixturesOfEveryKindReturnTheirShapesToThePool)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    const b2Vec2 points[3] = {b2Vec2(-1.0f, 0.0f), b2Vec2(0.0f, 0.2f), b2Vec2(1.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    b2CapsuleShape capsule;
    capsule.SetByExtentsX(0.3f, 1.5f);
    const b2Shape* shapes[] = {&circle, &edge, &box, &chain, &capsule};
    for (const b2Shape* shape : shapes)
    {
        // Warm the pool for this kind, then churn: a returned block is reused every time.
        body->DestroyFixture(body->CreateFixture(shape, 0.0f), true);
        const int32_t chunks = world.m_blockAllocator.GetChunkCount();
        for (int i = 0; i < 3000; ++i)
            body->DestroyFixture(body->CreateFixture(shape, 0.0f), true);
        EXPECT_EQ(chunks, world.m_blockAllocator.GetChunkCount()) << "kind " << shape->GetType();
    }
}

TEST(World2DBodiesAndFixtures, WakeUpPutsStaticBodiesToSleepAndLeavesAwakeBodiesAsTheyAre)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.linearVelocity.Set(1.0f, 2.0f);
    b2Body* body = world.CreateBody(&def);
    body->m_sleepTime = 0.3f;
    body->WakeUp();
    EXPECT_EQ(0.3f, body->GetSleepTime()) << "an awake body keeps its rest time";
    body->ApplyForceToCenter(b2Vec2(1.0f, 0.0f), true);
    body->PutToSleep();
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(0.0f, body->GetLinearVelocity().x);
    EXPECT_EQ(0.0f, body->m_force.x);
    body->m_sleepTime = 0.3f;
    body->WakeUp();
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(0.0f, body->GetSleepTime());

    b2BodyDef staticDef;
    staticDef.awake = true;
    b2Body* ground = world.CreateBody(&staticDef);
    ground->m_flags |= b2Body::e_awakeFlag;
    ground->WakeUp();
    EXPECT_FALSE(ground->IsAwake()) << "a static body never carries the awake flag";
}

TEST(World2DBodiesAndFixtures, TurningStaticStopsTheBodyDestroysItsContactsAndLeavesItAsleep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    world2d::AddGround(world);
    b2Body* box = world2d::AddBox(world, b2Vec2(0.0f, 0.45f));
    box->SetAngularVelocity(1.0f);
    world.Step(1.0f / 60.0f, 8, 3);
    ASSERT_NE(nullptr, box->GetContactList());
    box->SetType(b2_staticBody);
    EXPECT_EQ(nullptr, box->GetContactList());
    EXPECT_EQ(0, world.m_contactManager.m_contactCount);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(0.0f, box->GetAngularVelocity());
    EXPECT_EQ(0.0f, box->GetLinearVelocity().y);
    EXPECT_EQ(0.0f, box->GetMass());
    // Two static bodies never collide: the touched proxies find no contact again.
    world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(0, world.m_contactManager.m_contactCount);
}

TEST(World2DBodiesAndFixtures, FixtureMadeWithoutAMassResetCountsFromTheNextReset)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
    ASSERT_FLOAT_EQ(1.0f, body->GetMass());
    b2PolygonShape wide;
    wide.SetAsBox(1.0f, 0.5f, b2Vec2(2.0f, 0.0f), 0.0f);
    b2FixtureDef def;
    def.shape = &wide;
    def.density = 1.0f;
    body->CreateFixture(&def, false);
    EXPECT_FLOAT_EQ(1.0f, body->GetMass());
    EXPECT_EQ(0.0f, body->GetLocalCenter().x);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(3.0f, body->GetMass());
    EXPECT_FLOAT_EQ(4.0f / 3.0f, body->GetLocalCenter().x);
    // Destroyed without a reset, the mass stays until the next one.
    body->DestroyFixture(body->GetFixtureList(), false);
    EXPECT_FLOAT_EQ(3.0f, body->GetMass());
    body->ResetMassData();
    EXPECT_FLOAT_EQ(1.0f, body->GetMass());
}

TEST(World2DBodiesAndFixtures, RefilteringFlagsOnlyTheFixturesOwnContacts)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* left = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
    b2Body* right = world2d::AddBox(world, b2Vec2(0.9f, 0.0f));
    b2Body* below = world2d::AddBox(world, b2Vec2(0.0f, -0.9f));
    world.Step(1.0f / 60.0f, 8, 3);
    ASSERT_EQ(3, world.m_contactManager.m_contactCount);
    b2Filter apart;
    apart.groupIndex = -1;
    b2Filter apartToo = apart;
    right->GetFixtureList()->SetFilterData(apart);
    int flagged = 0;
    for (b2Contact* c = world.m_contactManager.m_contactList; c; c = c->GetNext())
    {
        const bool involvesRight = c->GetFixtureA()->GetBody() == right || c->GetFixtureB()->GetBody() == right;
        EXPECT_EQ(involvesRight, (c->m_flags & b2Contact::e_filterFlag) != 0);
        flagged += involvesRight ? 1 : 0;
    }
    EXPECT_EQ(2, flagged);
    // The next collide pass keeps the contact the filter still allows; in one group of -1 the pair
    // with the left box goes.
    left->GetFixtureList()->SetFilterData(apartToo);
    world.Step(1.0f / 60.0f, 8, 3);
    for (b2Contact* c = world.m_contactManager.m_contactList; c; c = c->GetNext())
    {
        const bool leftRight = (c->GetFixtureA()->GetBody() == left && c->GetFixtureB()->GetBody() == right) ||
                               (c->GetFixtureA()->GetBody() == right && c->GetFixtureB()->GetBody() == left);
        EXPECT_FALSE(leftRight);
    }
    EXPECT_NE(nullptr, below->GetContactList());
}

TEST(World2DBodiesAndFixtures, KinematicBodiesMayCollideWithEachOtherAndWithStaticOnes)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    b2Body* ground2 = world.CreateBody(&def);
    def.type = b2_kinematicBody;
    b2Body* k1 = world.CreateBody(&def);
    b2Body* k2 = world.CreateBody(&def);
    EXPECT_TRUE(k1->ShouldCollide(k2));
    EXPECT_TRUE(k1->ShouldCollide(ground));
    EXPECT_TRUE(ground->ShouldCollide(k1));
    EXPECT_FALSE(ground->ShouldCollide(ground2));
}
} // namespace body_fixture
