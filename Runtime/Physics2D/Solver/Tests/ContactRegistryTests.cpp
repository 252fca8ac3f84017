// Which contact class a pair of shape kinds gets and which fixture comes first, whichever order the
// broad phase reports them in; how fixtures are filtered; whom a new contact wakes.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2ContactManager.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace contact_registry
{
namespace
{
// One fixture of every kind on a body of its own, all at the origin.
struct KindFixtures
{
    // The shapes are locals that are gone once the constructor returns, while the tests go on
    // reading the fixtures' shapes, so this relies on CreateFixture keeping its own copy, as Box2D
    // does.
    explicit KindFixtures(b2World& world)
    {
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        b2EdgeShape edge;
        edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        // Three points make two segments, so the chain has children 0 and 1 and the tests can use
        // a child index other than zero.
        const b2Vec2 points[3] = {b2Vec2(-1.0f, 0.0f), b2Vec2(0.0f, 0.2f), b2Vec2(1.0f, 0.0f)};
        b2ChainShape chain;
        chain.CreateChain(points, 3);
        b2CapsuleShape capsule;
        capsule.SetByExtentsX(0.3f, 1.5f);
        // Entry order must match the values of b2Shape::Type, because the loop index becomes the
        // slot in fixtures and the tests look fixtures up by enum value. A kind inserted out of
        // place would hand the registry test the wrong shape.
        const b2Shape* shapes[b2Shape::e_typeCount] = {&circle, &edge, &box, &chain, &capsule};
        for (int kind = 0; kind < b2Shape::e_typeCount; ++kind)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            b2Body* body = world.CreateBody(&def);
            b2FixtureDef fixtureDef;
            fixtureDef.shape = shapes[kind];
            fixtureDef.density = 1.0f;
            // Friction and restitution grow with the kind, so mixing two different kinds gives a
            // result that shows which inputs went in. Kinds 0 and 4 carry 0.4 and 0.8 with
            // restitutions 0 and 0.4, which mix to about 0.566 and 0.4.
            fixtureDef.friction = 0.4f + 0.1f * float(kind);
            fixtureDef.restitution = 0.1f * float(kind);
            fixtures[kind] = body->CreateFixture(&fixtureDef, true);
        }
    }
    // Indexed by b2Shape::Type. These are plain pointers to fixtures on the world's bodies, so the
    // world has to outlive this struct.
    b2Fixture* fixtures[b2Shape::e_typeCount] = {};
};
} // namespace

// Calls b2Contact::Create directly, without a broad phase or a step, so what is checked is the
// state a contact has straight after creation.
TEST(World2DContactRegistry, EveryPairOfKindsGetsItsClassWithTheFirstNamedKindAsFixtureA)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    KindFixtures kinds(world);
    using K = b2Shape::Type;
    struct Case
    {
        K first;
        K second;
        const std::type_info* type; // null: the kinds never collide
    };
    // Five kinds give 15 unordered pairs, counting a kind with itself: 12 rows with a class and 3
    // without. The kind written first is the one expected as fixture A, so the order inside a row
    // matters; the order of the rows does not.
    const Case cases[] = {
        {b2Shape::e_circle, b2Shape::e_circle, &typeid(b2CircleContact)},
        {b2Shape::e_polygon, b2Shape::e_circle, &typeid(b2PolygonAndCircleContact)},
        {b2Shape::e_polygon, b2Shape::e_polygon, &typeid(b2PolygonContact)},
        {b2Shape::e_edge, b2Shape::e_circle, &typeid(b2EdgeAndCircleContact)},
        {b2Shape::e_edge, b2Shape::e_polygon, &typeid(b2EdgeAndPolygonContact)},
        {b2Shape::e_chain, b2Shape::e_circle, &typeid(b2ChainAndCircleContact)},
        {b2Shape::e_chain, b2Shape::e_polygon, &typeid(b2ChainAndPolygonContact)},
        {b2Shape::e_capsule, b2Shape::e_capsule, &typeid(b2CapsuleContact)},
        {b2Shape::e_capsule, b2Shape::e_circle, &typeid(b2CapsuleAndCircleContact)},
        {b2Shape::e_polygon, b2Shape::e_capsule, &typeid(b2PolygonAndCapsuleContact)},
        {b2Shape::e_edge, b2Shape::e_capsule, &typeid(b2EdgeAndCapsuleContact)},
        {b2Shape::e_chain, b2Shape::e_capsule, &typeid(b2ChainAndCapsuleContact)},
        {b2Shape::e_edge, b2Shape::e_edge, nullptr},
        {b2Shape::e_edge, b2Shape::e_chain, nullptr},
        {b2Shape::e_chain, b2Shape::e_chain, nullptr},
    };
    // Indexed by both kinds in both orders, so that the closing loops can find a pair for which no
    // row exists, for example after a new kind is added to the enum.
    int covered[b2Shape::e_typeCount][b2Shape::e_typeCount] = {};
    for (const Case& c : cases)
    {
        // In a row that names one kind twice, both pointers are the same fixture, so swapping has
        // an effect only in rows of two different kinds.
        b2Fixture* first = kinds.fixtures[c.first];
        b2Fixture* second = kinds.fixtures[c.second];
        // Reported in either order; a chain's child 1 keeps its index on the chain's side.
        for (const bool swapped : {false, true})
        {
            const int32_t firstChild = c.first == b2Shape::e_chain ? 1 : 0;
            const int32_t secondChild = c.second == b2Shape::e_chain ? 1 : 0;
            // The fixture and its child index have to be swapped together. With edge first and
            // chain second, the swapped call passes (chain, 1, edge, 0), and the contact must
            // still come back with the edge as A at child 0 and the chain as B at child 1.
            b2Contact* contact =
                swapped ? b2Contact::Create(second, secondChild, first, firstChild, &world.m_blockAllocator)
                        : b2Contact::Create(first, firstChild, second, secondChild, &world.m_blockAllocator);
            // Counted before the null check, so that pairs which make no contact are covered as
            // well.
            ++covered[c.first][c.second];
            ++covered[c.second][c.first];
            if (c.type == nullptr)
            {
                EXPECT_EQ(nullptr, contact) << c.first << "/" << c.second;
                continue;
            }
            // Has to be an assertion that ends the test, since the lines below dereference the
            // contact.
            ASSERT_NE(nullptr, contact) << c.first << "/" << c.second;
            // Dereferencing makes typeid report the dynamic class, and the comparison is exact: a
            // class derived from the expected one would fail.
            EXPECT_EQ(*c.type, typeid(*contact)) << c.first << "/" << c.second << " swapped " << swapped;
            EXPECT_EQ(first, contact->GetFixtureA()) << c.first << "/" << c.second << " swapped " << swapped;
            EXPECT_EQ(second, contact->GetFixtureB()) << c.first << "/" << c.second << " swapped " << swapped;
            EXPECT_EQ(firstChild, contact->GetChildIndexA());
            EXPECT_EQ(secondChild, contact->GetChildIndexB());
            // Mixed once, at creation: the root of the frictions' product, the larger restitution.
            EXPECT_FLOAT_EQ(std::sqrt(first->m_friction * second->m_friction), contact->GetFriction());
            EXPECT_FLOAT_EQ(b2MaxT(first->m_restitution, second->m_restitution), contact->GetRestitution());
            // No collision routine has run yet, so the manifold's radii must already be filled in
            // by creation, on the same sides as the fixtures.
            EXPECT_EQ(first->GetShape()->m_radius, contact->GetManifold()->radiusA);
            EXPECT_EQ(second->GetShape()->m_radius, contact->GetManifold()->radiusB);
            // The contact was not made through the contact manager, so the test frees it itself,
            // with the allocator it came from.
            b2Contact::Destroy(contact, &world.m_blockAllocator);
        }
    }
    // The table above is the whole registry.
    for (int a = 0; a < b2Shape::e_typeCount; ++a)
        for (int b = 0; b < b2Shape::e_typeCount; ++b)
            EXPECT_GT(covered[a][b], 0) << a << "/" << b;
}

// Uses literal results instead of repeating the mixing formula: the root of 0.4 x 0.9 = 0.36 is
// 0.6, and the larger of 0.2 and 0.5 is 0.5.
TEST(World2DContactRegistry, ContactsMixFrictionAsTheRootOfTheProductAndTakeTheLargerRestitution)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2Fixture* fixtures[2];
    const float friction[2] = {0.4f, 0.9f}, restitution[2] = {0.2f, 0.5f};
    for (int i = 0; i < 2; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        b2FixtureDef fixtureDef;
        fixtureDef.shape = &circle;
        fixtureDef.friction = friction[i];
        fixtureDef.restitution = restitution[i];
        fixtures[i] = world.CreateBody(&def)->CreateFixture(&fixtureDef, true);
    }
    b2Contact* contact = b2Contact::Create(fixtures[0], 0, fixtures[1], 0, &world.m_blockAllocator);
    ASSERT_NE(nullptr, contact);
    EXPECT_NEAR(0.6f, contact->GetFriction(), 1e-6f);
    EXPECT_FLOAT_EQ(0.5f, contact->GetRestitution());
    b2Contact::Destroy(contact, &world.m_blockAllocator);
}

TEST(World2DContactRegistry, DefaultFilterLetsASharedGroupDecideBeforeTheMasks)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2CircleShape circle;
    b2BodyDef def;
    // The filter is asked directly about two fixtures, so it does not matter that both sit on one
    // body at the same place.
    b2Body* body = world.CreateBody(&def);
    b2Fixture* a = body->CreateFixture(&circle, 0.0f);
    b2Fixture* b = body->CreateFixture(&circle, 0.0f);
    struct Case
    {
        const char* what;
        uint16_t categoryA, maskA;
        int16_t groupA;
        uint16_t categoryB, maskB;
        int16_t groupB;
        bool collide;
    };
    // In the group rows the masks alone would give the opposite answer: with group 3 on both
    // sides, 0x0004 & 0x0008 is 0, yet the pair collides. Groups 3 and -3 differ, so the masks
    // decide, and both match. One failed direction is enough to refuse: 0x0001 & 0x0004 is 0
    // although B's mask accepts A.
    const Case cases[] = {
        {"defaults", 0x0001, 0xFFFF, 0, 0x0001, 0xFFFF, 0, true},
        {"same negative group, matching masks", 0x0001, 0xFFFF, -3, 0x0001, 0xFFFF, -3, false},
        {"same positive group, excluding masks", 0x0002, 0x0004, 3, 0x0008, 0x0010, 3, true},
        {"different groups fall back to masks", 0x0002, 0x0004, 3, 0x0004, 0x0002, -3, true},
        {"A's mask misses B", 0x0002, 0x0001, 0, 0x0004, 0xFFFF, 0, false},
        {"B's mask misses A", 0x0002, 0xFFFF, 0, 0x0004, 0x0001, 0, false},
        {"group 0 on both is no group", 0x0002, 0x0001, 0, 0x0004, 0xFFFF, 0, false},
    };
    b2ContactFilter filter;
    for (const Case& c : cases)
    {
        b2Filter fa, fb;
        fa.categoryBits = c.categoryA;
        fa.maskBits = c.maskA;
        fa.groupIndex = c.groupA;
        fb.categoryBits = c.categoryB;
        fb.maskBits = c.maskB;
        fb.groupIndex = c.groupB;
        // All three fields are written for both fixtures in each pass, so no row inherits filter
        // data from the one before.
        a->SetFilterData(fa);
        b->SetFilterData(fb);
        EXPECT_EQ(c.collide, filter.ShouldCollide(a, b)) << c.what;
        // The answer must not depend on the order of the arguments, even where only one of the
        // masks misses.
        EXPECT_EQ(c.collide, filter.ShouldCollide(b, a)) << c.what;
    }
}

namespace
{
b2Body* AsleepWithCircle(b2World& world, b2BodyType type, float x, bool sensor)
{
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, 0.0f);
    def.awake = false;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &circle;
    fixtureDef.density = 1.0f;
    fixtureDef.isSensor = sensor;
    body->CreateFixture(&fixtureDef, true);
    // Repeated after the fixture is attached, so the body is asleep on return whatever attaching
    // did to the flag.
    body->SetAwake(false);
    return body;
}
} // namespace

TEST(World2DContactRegistry, SensorOnAMovingBodyWakesNothingOneOnAStaticBodyWakesWhatEntersIt)
{
    struct Case
    {
        const char* what;
        b2BodyType sensorType;
        bool sensor;
        bool otherWoken;
    };
    // The first row is the control: the same two dynamic bodies without a sensor do wake. The
    // sensor rows then differ only in the type of the body that holds the sensor.
    const Case cases[] = {
        {"solid on dynamic", b2_dynamicBody, false, true},
        {"sensor on dynamic", b2_dynamicBody, true, false},
        {"sensor on kinematic", b2_kinematicBody, true, false},
        {"sensor on static", b2_staticBody, true, true},
    };
    for (const Case& c : cases)
    {
        // A fresh world for each row keeps the contact count at one and the awake flags
        // independent of earlier rows.
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* holder = AsleepWithCircle(world, c.sensorType, 0.0f, c.sensor);
        b2Body* other = AsleepWithCircle(world, b2_dynamicBody, 0.6f, false);
        ASSERT_FALSE(other->IsAwake());
        // Called without stepping the world, so a change in the awake flags can come only from
        // creating the contact.
        world.m_contactManager.FindNewContacts();
        // The contact must exist in the rows that wake nothing too; otherwise a body still asleep
        // could simply mean that no pair was found.
        ASSERT_EQ(1, world.m_contactManager.m_contactCount) << c.what;
        EXPECT_EQ(c.otherWoken, other->IsAwake()) << c.what;
        // A static body never carries the awake flag; the others wake with the pair.
        EXPECT_EQ(c.otherWoken && c.sensorType != b2_staticBody, holder->IsAwake()) << c.what;
    }
}

TEST(World2DContactRegistry, FlushedPairsMakeNoContactUntilTheirProxiesAreTouchedAgain)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    AsleepWithCircle(world, b2_staticBody, 0.0f, false);
    b2Body* ball = AsleepWithCircle(world, b2_dynamicBody, 0.6f, false);
    // Creating the two overlapping circles left their pair pending. Flushing drops it, and the
    // search that follows finds nothing although the circles still overlap.
    world.m_contactManager.FlushPendingContacts();
    world.m_contactManager.FindNewContacts();
    EXPECT_EQ(0, world.m_contactManager.m_contactCount);
    const b2Fixture* fixture = ball->GetFixtureList();
    // Nothing has moved; touching the ball's single proxy queues it again, and one side of the
    // pair is enough for the next search to make the contact.
    world.m_contactManager.m_broadPhase.TouchProxy(fixture->m_proxies[0].proxyId);
    world.m_contactManager.FindNewContacts();
    EXPECT_EQ(1, world.m_contactManager.m_contactCount);
}
} // namespace contact_registry
