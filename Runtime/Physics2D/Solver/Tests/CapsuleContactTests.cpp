// Capsule manifolds against every other kind: the contact normal and depth against a reference
// sampled from the two outlines' support functions, which candidate (core, segment or cap) wins,
// and a capsule whose caps coincide colliding as a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace capsule_contacts
{
namespace
{
b2Transform Posed(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// Unturned, at a point given in another frame.
b2Transform Beside(const b2Transform& xf, const b2Vec2& local)
{
    const b2Vec2 p = b2Mul(xf, local);
    return Posed(p.x, p.y);
}

b2CapsuleShape CapsuleX(float radius, float length)
{
    b2CapsuleShape capsule;
    EXPECT_TRUE(capsule.SetByExtentsX(radius, length));
    return capsule;
}

b2CircleShape RoundShape(float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}

// Farthest reach of a shape's outline along a world direction: its core points plus its radius.
float Support(const b2Shape& shape, const b2Transform& xf, const b2Vec2& n)
{
    const auto reach = [&](const b2Vec2& local) { return b2Dot(b2Mul(xf, local), n); };
    switch (shape.GetType())
    {
    case b2Shape::e_circle:
        return reach(static_cast<const b2CircleShape&>(shape).m_p) + shape.m_radius;
    case b2Shape::e_edge:
    {
        const auto& edge = static_cast<const b2EdgeShape&>(shape);
        return std::max(reach(edge.m_vertex1), reach(edge.m_vertex2)) + shape.m_radius;
    }
    case b2Shape::e_polygon:
    {
        const auto& polygon = static_cast<const b2PolygonShape&>(shape);
        float best = -1e30f;
        for (int32_t i = 0; i < polygon.m_count; ++i)
            best = std::max(best, reach(polygon.m_vertices[i]));
        return best + shape.m_radius;
    }
    case b2Shape::e_capsule:
    {
        const auto& capsule = static_cast<const b2CapsuleShape&>(shape);
        return std::max(reach(capsule.m_cap1), reach(capsule.m_cap2)) + shape.m_radius;
    }
    default:
        ADD_FAILURE() << "no support for kind " << shape.GetType();
        return 0.0f;
    }
}

// The direction (from A to B) that separates the outlines most and the separation along it,
// sampled every tenth of a degree.
struct Reference
{
    b2Vec2 normal;
    float separation;
};

Reference Separate(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB)
{
    Reference best = {b2Vec2(0, 0), -1e30f};
    for (int i = 0; i < 3600; ++i)
    {
        const float angle = float(i) * (2.0f * b2_pi / 3600.0f);
        const b2Vec2 n(std::cos(angle), std::sin(angle));
        const float separation = -Support(b, xfB, -n) - Support(a, xfA, n);
        if (separation > best.separation)
            best = {n, separation};
    }
    return best;
}

// The manifold's radii as the contact would set them before evaluating.
b2Manifold Collide(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB)
{
    b2Manifold m;
    m.radiusA = a.m_radius;
    m.radiusB = b.m_radius;
    m.pointCount = -1;
    const auto ta = a.GetType(), tb = b.GetType();
    if (ta == b2Shape::e_capsule && tb == b2Shape::e_capsule)
        b2CollideCapsules(&m, static_cast<const b2CapsuleShape*>(&a), xfA, static_cast<const b2CapsuleShape*>(&b), xfB);
    else if (ta == b2Shape::e_capsule && tb == b2Shape::e_circle)
        b2CollideCapsuleAndCircle(&m, static_cast<const b2CapsuleShape*>(&a), xfA,
                                  static_cast<const b2CircleShape*>(&b), xfB);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_capsule)
        b2CollidePolygonAndCapsule(&m, static_cast<const b2PolygonShape*>(&a), xfA,
                                   static_cast<const b2CapsuleShape*>(&b), xfB);
    else if (ta == b2Shape::e_edge && tb == b2Shape::e_capsule)
        b2CollideEdgeAndCapsule(&m, static_cast<const b2EdgeShape*>(&a), xfA, static_cast<const b2CapsuleShape*>(&b),
                                xfB);
    else
        ADD_FAILURE() << "no capsule pair " << ta << ", " << tb;
    return m;
}

enum class Winner
{
    Core,  // the core rectangle's manifold: that side's radius is the polygon skin
    Round, // a segment or a cap: the capsule keeps its radius
};
} // namespace

TEST(CapsuleContacts2D, ManifoldsMatchTheClosestFeaturesOfTheOutlinesAndTakeTheRightCandidate)
{
    const b2CapsuleShape lying = CapsuleX(0.5f, 2.0f);
    const b2CircleShape ball = RoundShape(0.4f);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-3.0f, 0.0f), b2Vec2(3.0f, 0.0f));
    const float d = 0.05f; // depth of every pose

    struct CapsuleCase
    {
        const char* label;
        const b2Shape* a;
        b2Transform xfA;
        const b2Shape* b;
        b2Transform xfB;
        Winner winner;
    };
    const CapsuleCase cases[] = {
        {"circle on the flat side", &lying, Posed(0, 0), &ball, Posed(0.2f, 0.9f - d), Winner::Round},
        {"circle on the first cap", &lying, Posed(0, 0), &ball, Posed(-1.0f - 0.9f + d, 0), Winner::Round},
        {"circle on the second cap, turned capsule", &lying, Posed(1, 2, 0.7f), &ball,
         Beside(Posed(1, 2, 0.7f), b2Vec2(1.9f - d, 0.0f)), Winner::Round},
        {"capsule flat on a box", &box, Posed(0, 0), &lying, Posed(0.3f, 1.5f + b2_polygonRadius - d), Winner::Core},
        {"capsule end down on a box", &box, Posed(0, 0), &lying, Posed(0.2f, 2.5f + b2_polygonRadius - d, 0.5f * b2_pi),
         Winner::Round},
        {"capsule cap against a box's side", &box, Posed(0, 0), &lying, Posed(2.5f + b2_polygonRadius - d, 0.3f),
         Winner::Round},
        {"capsule flat on an edge", &edge, Posed(0, 0), &lying, Posed(0.5f, 0.5f + b2_polygonRadius - d), Winner::Core},
        {"capsule tilted onto an edge", &edge, Posed(0, 0), &lying, Posed(0.5f, 0.5f + 0.5f - d, 0.5235988f),
         Winner::Round},
        {"capsules side by side", &lying, Posed(0, 0), &lying, Posed(0.4f, 1.0f - d), Winner::Core},
        {"capsules crossing at right angles", &lying, Posed(0, 0), &lying, Posed(0.2f, 2.0f - d, 0.5f * b2_pi),
         Winner::Round},
        {"capsules end to end", &lying, Posed(0, 0), &lying, Posed(3.0f - d, 0.1f), Winner::Round},
        {"capsule's cap on the side of another", &lying, Posed(0, 0), &lying, Posed(2.0f - d, 0.3f, 0.5f * b2_pi),
         Winner::Round},
        {"capsules at an angle, cap on flat", &lying, Posed(0, 0), &lying, Posed(0.3f, 1.841471f - d, 1.0f),
         Winner::Round},
    };
    for (const CapsuleCase& c : cases)
    {
        const b2Transform& xfB = c.xfB;
        const Reference ref = Separate(*c.a, c.xfA, *c.b, xfB);
        const b2Manifold m = Collide(*c.a, c.xfA, *c.b, xfB);
        ASSERT_GT(m.pointCount, 0) << c.label;
        b2WorldManifold wm;
        wm.Initialize(&m, c.xfA, m.radiusA, xfB, m.radiusB);
        // The core rectangle is a skin wider than the capsule on each side it stands for.
        const float slack = c.winner == Winner::Core ? 2.0f * b2_polygonRadius + 2e-3f : 2e-3f;
        EXPECT_NEAR(b2Dot(wm.normal, ref.normal), 1.0f, 1e-3f) << c.label;
        float deepest = 1e30f;
        for (int32_t i = 0; i < m.pointCount; ++i)
            deepest = std::min(deepest, wm.separations[i]);
        EXPECT_NEAR(deepest, ref.separation, slack) << c.label;
        // A core manifold carries the skin for every capsule side; any other keeps the shapes' radii.
        const bool core = c.winner == Winner::Core;
        const bool capsuleA = c.a->GetType() == b2Shape::e_capsule;
        EXPECT_EQ(m.radiusA, core && capsuleA ? b2_polygonRadius : c.a->m_radius) << c.label;
        EXPECT_EQ(m.radiusB, core ? b2_polygonRadius : c.b->m_radius) << c.label;
    }
}
TEST(CapsuleContacts2D, OnlyTheSecondCapsulesSideOnTheFirstsCapGivesItsFace)
{
    const b2CapsuleShape capsule = CapsuleX(0.5f, 2.0f);
    // Upright beside the first one's second cap.
    const b2Transform xfB = Posed(1.95f, 0.3f, 0.5f * b2_pi);
    const b2Manifold m = Collide(capsule, Posed(0, 0), capsule, xfB);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceB);
    // Face and plane point in the second capsule's frame, the point the first one's cap centre.
    EXPECT_NEAR(std::fabs(m.localNormal.y), 1.0f, 1e-6f);
    EXPECT_NEAR(m.points[0].localPoint.x, 1.0f, 1e-6f);
    b2WorldManifold wm;
    wm.Initialize(&m, Posed(0, 0), m.radiusA, xfB, m.radiusB);
    EXPECT_NEAR(wm.normal.x, 1.0f, 1e-6f);
    EXPECT_NEAR(wm.separations[0], -0.05f, 1e-5f);
}

// A capsule whose cap centres were made to coincide collided through a segment of no length, whose
// normals are zero; it has to collide as a circle of its radius about that centre.
TEST(CapsuleContacts2D, ACapsuleWhoseCapsCoincideCollidesAsACircleOfItsRadius)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-3.0f, 0.0f), b2Vec2(3.0f, 0.0f));
    b2CircleShape ball = RoundShape(0.4f);
    b2CapsuleShape other = CapsuleX(0.4f, 2.0f);
    struct OtherCase
    {
        const char* label;
        const b2Shape* shape;
        b2Vec2 position;  // of the other body; the capsule sits at (0, 3)
        b2Vec2 normal;    // world normal from the first fixture to the second
        float separation; // of the deepest point
    };
    const float p = b2_polygonRadius;
    const OtherCase cases[] = {
        {"circle above", &ball, b2Vec2(0.3f, 3.8f), b2Vec2(0.3f, 0.8f), std::sqrt(0.09f + 0.64f) - 0.9f},
        {"box below", &box, b2Vec2(0.2f, 1.55f - p), b2Vec2(0, -1), -0.05f},
        {"edge below", &edge, b2Vec2(0.0f, 2.55f - p), b2Vec2(0, -1), -0.05f},
        {"capsule beside", &other, b2Vec2(1.85f, 3.0f), b2Vec2(1, 0), -0.05f},
    };
    for (const OtherCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef def;
        def.position.Set(0.0f, 3.0f);
        b2Body* capsuleBody = world.CreateBody(&def);
        const b2CapsuleShape made = CapsuleX(0.5f, 2.0f);
        b2Fixture* fixture = capsuleBody->CreateFixture(&made, 1.0f);
        auto* shape = static_cast<b2CapsuleShape*>(fixture->GetShape());
        shape->m_cap1.SetZero();
        shape->m_cap2.SetZero();
        def.type = b2_dynamicBody;
        def.position = c.position;
        world.CreateBody(&def)->CreateFixture(c.shape, 1.0f);

        world.Step(1.0f / 60.0f, 1, 1);

        b2Contact* contact = world.GetContactList();
        ASSERT_NE(contact, nullptr) << c.label;
        ASSERT_TRUE(contact->IsTouching()) << c.label;
        // Where the manifold was made, before the step moved the second body.
        const b2Transform xfCapsule = Posed(0.0f, 3.0f), xfOther = Posed(c.position.x, c.position.y);
        const bool capsuleFirst = contact->GetFixtureA() == fixture;
        b2WorldManifold wm;
        wm.Initialize(contact->GetManifold(), capsuleFirst ? xfCapsule : xfOther, contact->GetManifold()->radiusA,
                      capsuleFirst ? xfOther : xfCapsule, contact->GetManifold()->radiusB);
        const float toSecond = capsuleFirst ? 1.0f : -1.0f;
        const b2Vec2 expected = (1.0f / c.normal.Length()) * c.normal;
        EXPECT_NEAR(b2Dot(toSecond * wm.normal, expected), 1.0f, 1e-5f) << c.label;
        float deepest = 1e30f;
        for (int32_t i = 0; i < contact->GetManifold()->pointCount; ++i)
            deepest = std::min(deepest, wm.separations[i]);
        EXPECT_NEAR(deepest, c.separation, 1e-4f) << c.label;
    }
}

// A capsule filled in field by field, as the world's dump text rebuilds one, had no core rectangle
// and collided as a circle about its first cap: a box on its middle fell through it.
TEST(CapsuleContacts2D, ACapsuleFilledInFieldByFieldCollidesWithItsCoreOnceAFixture)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    b2CapsuleShape capsule;
    capsule.m_radius = 0.5f;
    capsule.m_cap1.Set(-1.0f, 0.0f);
    capsule.m_cap2.Set(1.0f, 0.0f);
    capsule.m_hasInnerPolygon = true;
    b2Fixture* fixture = world.CreateBody(&def)->CreateFixture(&capsule, 0.0f);
    def.type = b2_dynamicBody;
    def.position.Set(0.0f, 0.95f + b2_polygonRadius);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    world.CreateBody(&def)->CreateFixture(&box, 1.0f);

    world.Step(1.0f / 60.0f, 8, 3);

    const auto* made = static_cast<const b2CapsuleShape*>(fixture->GetShape());
    EXPECT_TRUE(made->HasCore());
    b2Contact* contact = world.GetContactList();
    ASSERT_NE(contact, nullptr);
    EXPECT_TRUE(contact->IsTouching());
    // Lying flat on the core: two points and the skin as the capsule's radius.
    EXPECT_EQ(contact->GetManifold()->pointCount, 2);
    EXPECT_EQ(contact->GetManifold()->radiusB, b2_polygonRadius);
}

// A shape on the line of a capsule's axis beyond its end counted as inside the capsule's two-point
// segment (both of its face distances are zero) and got a contact however far off it was.
TEST(CapsuleContacts2D, AShapeInLineWithACapsulesAxisBeyondItsCapDoesNotTouchIt)
{
    const b2CircleShape ball = RoundShape(0.4f);
    const b2CapsuleShape other = CapsuleX(0.4f, 2.0f);
    struct InLineCase
    {
        const char* label;
        const b2Shape* shape;
        float x; // of the other body on the axis; 0.05 past touching the cap at (1, 0)
    };
    const InLineCase cases[] = {
        {"circle", &ball, 1.95f},
        {"capsule", &other, 2.95f},
    };
    for (const InLineCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef def;
        const b2CapsuleShape capsule = CapsuleX(0.5f, 2.0f);
        world.CreateBody(&def)->CreateFixture(&capsule, 1.0f);
        def.type = b2_dynamicBody;
        def.position.Set(c.x, 0.0f);
        world.CreateBody(&def)->CreateFixture(c.shape, 1.0f);

        world.Step(1.0f / 60.0f, 8, 3);

        // The boxes overlap, so the pair has a contact; it must not touch.
        ASSERT_NE(world.GetContactList(), nullptr) << c.label;
        EXPECT_FALSE(world.GetContactList()->IsTouching()) << c.label;
    }
}

// A capsule dropped tilted settles flat on a box, an edge or a chain with a vertex under
// it, its axis a radius above the ground within the skins and the slop.
TEST(CapsuleContacts2D, ACapsuleSettlesFlatOnBoxesEdgesAndChains)
{
    b2PolygonShape slab;
    slab.SetAsBox(20.0f, 1.0f, b2Vec2(0.0f, -1.0f), 0.0f);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-20.0f, 0.0f), b2Vec2(20.0f, 0.0f));
    const b2Vec2 track[4] = {b2Vec2(-20.0f, 0.0f), b2Vec2(-0.4f, 0.0f), b2Vec2(0.7f, 0.0f), b2Vec2(20.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(track, 4);
    const b2Shape* grounds[] = {&slab, &edge, &chain};
    for (const b2Shape* ground : grounds)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef def;
        world.CreateBody(&def)->CreateFixture(ground, 0.0f);
        def.type = b2_dynamicBody;
        def.position.Set(0.0f, 1.5f);
        def.angle = 0.2f;
        b2Body* body = world.CreateBody(&def);
        const b2CapsuleShape capsule = CapsuleX(0.5f, 2.0f);
        body->CreateFixture(&capsule, 1.0f);

        for (int i = 0; i < 600; ++i)
            world.Step(1.0f / 60.0f, 8, 3);

        // Held by its core or a cap, never deeper than the slop and both skins.
        const float y = body->GetPosition().y;
        EXPECT_GE(y, 0.5f - b2_linearSlop - 2.0f * b2_polygonRadius) << "ground kind " << ground->GetType();
        EXPECT_LE(y, 0.5f + 2.0f * b2_polygonRadius) << "ground kind " << ground->GetType();
        EXPECT_LT(std::fabs(body->GetAngle()), 0.01f) << "ground kind " << ground->GetType();
    }
}
} // namespace capsule_contacts
