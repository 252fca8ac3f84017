// Polygons against edges with neighbour vertices: the manifold's normal, face and points for each
// neighbour layout, and whole worlds where boxes rest on and slide along chains of edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace
{
b2Transform Placed(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

b2PolygonShape UnitBox()
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    return box;
}
} // namespace

TEST(EdgePolygon2D, ManifoldsFollowTheNeighboursAndConvexityOfTheEdge)
{
    struct EdgeCase
    {
        const char* label;
        bool hasV0, hasV3;
        b2Vec2 v0, v1, v2, v3;
        b2Vec2 boxAt;
        float angle;
        int32_t points;
        b2Manifold::Type type;
        b2Vec2 normal; // world normal from the edge towards the box, when there are points
        bool cornersKept;
    };
    const b2Vec2 o(0, 0);
    const EdgeCase cases[] = {
        // Edge from right to left: its right-hand normal points up.
        {"flat on a lone edge", false, false, o, b2Vec2(2, 0), b2Vec2(-2, 0), o, b2Vec2(0.3f, 0.49f), 0.0f, 2,
         b2Manifold::e_faceA, b2Vec2(0, 1), true},
        {"centroid behind a lone edge", false, false, o, b2Vec2(2, 0), b2Vec2(-2, 0), o, b2Vec2(0.3f, -0.49f), 0.0f, 2,
         b2Manifold::e_faceA, b2Vec2(0, -1), true},
        // Just past the left end with the chain turning down convexly: separated.
        {"past the end, convex next vertex", false, true, o, b2Vec2(2, 0), b2Vec2(-2, 0), b2Vec2(-3, -1),
         b2Vec2(-2.6f, -0.1f), 0.0f, 0, b2Manifold::e_faceA, o, false},
        // Tilted box over the inner vertex of a flat chain: the edge's normal, not the corner's.
        {"tilted box on an inner vertex", true, true, b2Vec2(4, 0), b2Vec2(2, 0), b2Vec2(-2, 0), b2Vec2(-4, 0),
         b2Vec2(2.0f, 0.54f), 0.1f, 1, b2Manifold::e_faceA, b2Vec2(0, 1), false},
        {"flat box across an inner vertex", true, true, b2Vec2(4, 0), b2Vec2(2, 0), b2Vec2(-2, 0), b2Vec2(-4, 0),
         b2Vec2(-2.0f, 0.495f), 0.0f, 2, b2Manifold::e_faceA, b2Vec2(0, 1), false},
    };
    const b2PolygonShape box = UnitBox();
    for (const EdgeCase& c : cases)
    {
        b2EdgeShape edge;
        edge.Set(c.v1, c.v2);
        edge.m_vertex0 = c.v0;
        edge.m_vertex3 = c.v3;
        edge.m_hasVertex0 = c.hasV0;
        edge.m_hasVertex3 = c.hasV3;
        b2Manifold manifold;
        manifold.pointCount = 5;
        const b2Transform xfB = Placed(c.boxAt.x, c.boxAt.y, c.angle);
        b2CollideEdgeAndPolygon(&manifold, &edge, Placed(0, 0), &box, xfB);
        ASSERT_EQ(c.points, manifold.pointCount) << c.label;
        if (c.points == 0)
            continue;
        EXPECT_EQ(c.type, manifold.type) << c.label;
        b2WorldManifold world;
        world.Initialize(&manifold, Placed(0, 0), edge.m_radius, xfB, box.m_radius);
        EXPECT_NEAR(c.normal.x, world.normal.x, 1e-5f) << c.label;
        EXPECT_NEAR(c.normal.y, world.normal.y, 1e-5f) << c.label;
        for (int32_t i = 0; i < manifold.pointCount; ++i)
            EXPECT_LT(std::fabs(world.separations[i]), 0.05f) << c.label;
        // Points the edge's ends did not cut are the box's corners on the edge's face.
        if (c.cornersKept)
            for (int32_t i = 0; i < manifold.pointCount; ++i)
            {
                EXPECT_EQ(b2ContactFeature::e_face, manifold.points[i].id.cf.typeA) << c.label;
                EXPECT_EQ(b2ContactFeature::e_vertex, manifold.points[i].id.cf.typeB) << c.label;
            }
    }
}

TEST(EdgePolygon2D, AConcaveCornerNeedsTheCentroidInFrontOfAllThreeEdges)
{
    // A V-shaped valley: neighbours rise on both sides, so neither vertex is convex. A centroid in
    // front of the middle edge but behind one neighbour counts as behind, and the manifold takes
    // the back face.
    b2EdgeShape edge;
    edge.Set(b2Vec2(1, 0), b2Vec2(-1, 0));
    edge.m_vertex0 = b2Vec2(2, 1);
    edge.m_vertex3 = b2Vec2(-2, 1);
    edge.m_hasVertex0 = edge.m_hasVertex3 = true;
    b2PolygonShape small;
    small.SetAsBox(0.1f, 0.1f);
    struct CornerCase
    {
        const char* label;
        b2Vec2 at;
        float normalY;
    };
    const CornerCase cases[] = {
        {"inside the valley", b2Vec2(0.0f, 0.099f), 1.0f},
        // Above the middle edge but behind the rising right neighbour.
        {"behind the right neighbour", b2Vec2(1.08f, 0.05f), -1.0f},
    };
    for (const CornerCase& c : cases)
    {
        b2Manifold manifold;
        b2CollideEdgeAndPolygon(&manifold, &edge, Placed(0, 0), &small, Placed(c.at.x, c.at.y));
        ASSERT_GT(manifold.pointCount, 0) << c.label;
        b2WorldManifold world;
        world.Initialize(&manifold, Placed(0, 0), 0.0f, Placed(c.at.x, c.at.y), small.m_radius);
        EXPECT_NEAR(c.normalY, world.normal.y, 1e-5f) << c.label;
    }
}

TEST(EdgePolygon2D, ThePolygonFaceWinsOnlyWhenClearlyBetterThanTheEdge)
{
    // A box on its corner near the end of a lone edge. Past the end, the box's lower-left face
    // touches the edge's end with separation 0 against the edge's -0.05: it wins. Under the edge,
    // that face separates by -0.07, short of 98 % of the edge's separation plus 0.001.
    b2EdgeShape edge;
    edge.Set(b2Vec2(0.5f, 0), b2Vec2(-0.5f, 0));
    const b2PolygonShape box = UnitBox();
    const float halfDiagonal = 0.5f * std::sqrt(2.0f);
    struct AxisCase
    {
        const char* label;
        float cornerX;
        int32_t points;
        b2Manifold::Type type;
        b2Vec2 normal;
    };
    const float r = 0.5f * std::sqrt(2.0f);
    const AxisCase cases[] = {
        {"corner past the end", 0.55f, 1, b2Manifold::e_faceB, b2Vec2(r, r)},
        {"corner under the edge", 0.45f, 2, b2Manifold::e_faceA, b2Vec2(0, 1)},
    };
    for (const AxisCase& c : cases)
    {
        const b2Transform xfB = Placed(c.cornerX, halfDiagonal - 0.05f, 0.25f * b2_pi);
        b2Manifold manifold;
        b2CollideEdgeAndPolygon(&manifold, &edge, Placed(0, 0), &box, xfB);
        ASSERT_EQ(c.points, manifold.pointCount) << c.label;
        EXPECT_EQ(c.type, manifold.type) << c.label;
        b2WorldManifold world;
        world.Initialize(&manifold, Placed(0, 0), 0.0f, xfB, box.m_radius);
        EXPECT_NEAR(c.normal.x, world.normal.x, 1e-5f) << c.label;
        EXPECT_NEAR(c.normal.y, world.normal.y, 1e-5f) << c.label;
    }
}

namespace
{
b2Body* AddChainGround(b2World& world, int32_t segments, float length)
{
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    std::vector<b2Vec2> points;
    for (int32_t i = 0; i <= segments; ++i)
        points.push_back(b2Vec2(-0.5f * length + length * float(i) / float(segments), 0.0f));
    b2ChainShape chain;
    EXPECT_TRUE(chain.CreateChain(points.data(), int32_t(points.size())));
    ground->CreateFixture(&chain, 0.0f);
    return ground;
}

b2Body* AddBoxBody(b2World& world, const b2Vec2& at, float friction)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = at;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box = UnitBox();
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1.0f;
    fixture.friction = friction;
    body->CreateFixture(&fixture, true);
    return body;
}
} // namespace

TEST(EdgePolygon2D, ABoxDroppedOnConnectedEdgesComesToRestOnThem)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef def;
    b2Body* ground = world.CreateBody(&def);
    // Loose edges laid end to end, each knowing its neighbours.
    const float xs[] = {-6, -2, 2, 6};
    for (int i = 0; i < 3; ++i)
    {
        b2EdgeShape edge;
        edge.Set(b2Vec2(xs[i], 0), b2Vec2(xs[i + 1], 0));
        edge.m_hasVertex0 = i > 0;
        edge.m_hasVertex3 = i < 2;
        if (i > 0)
            edge.m_vertex0 = b2Vec2(xs[i - 1], 0);
        if (i < 2)
            edge.m_vertex3 = b2Vec2(xs[i + 2], 0);
        ground->CreateFixture(&edge, 0.0f);
    }
    b2Body* box = AddBoxBody(world, b2Vec2(2.0f, 3.0f), 0.6f);
    for (int i = 0; i < 240; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_NEAR(0.5f, box->GetPosition().y, 0.02f);
    EXPECT_NEAR(2.0f, box->GetPosition().x, 0.01f);
    EXPECT_NEAR(0.0f, box->GetAngle(), 0.01f);
    EXPECT_LT(box->GetLinearVelocity().Length(), 0.05f);
}

TEST(EdgePolygon2D, ABoxSlidingAlongAFlatChainKeepsItsSpeedAcrossEveryInnerVertex)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddChainGround(world, 20, 40.0f); // vertices every 2 m from -20 to 20
    b2Body* box = AddBoxBody(world, b2Vec2(-18.0f, 0.5f), 0.0f);
    for (int i = 0; i < 30; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    box->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
    float lowest = 5.0f, highest = 5.0f, maxLift = 0.0f;
    int crossed = 0;
    float lastX = box->GetPosition().x;
    // 6 s at 5 m/s: 30 m, across 15 inner vertices.
    for (int i = 0; i < 360; ++i)
    {
        world.Step(1.0f / 60.0f, 8, 3);
        const float vx = box->GetLinearVelocity().x;
        lowest = std::min(lowest, vx);
        highest = std::max(highest, vx);
        maxLift = std::max(maxLift, std::fabs(box->GetPosition().y - 0.5f));
        const float x = box->GetPosition().x;
        if (std::floor(x / 2.0f) != std::floor(lastX / 2.0f))
            ++crossed;
        lastX = x;
    }
    EXPECT_GE(crossed, 14);
    EXPECT_GT(lowest, 5.0f * 0.99f);
    EXPECT_LT(highest, 5.0f * 1.01f);
    EXPECT_LT(maxLift, 0.02f);
}

TEST(EdgePolygon2D, ChainPairsUseTheEdgePathUnlessAShapeIsThickerThanTheSkin)
{
    // A tilted box across an inner vertex of a thin chain gets the face normal through the edge
    // path; a thick chain goes through the segment polygon, which has no neighbours to consult.
    struct ThicknessCase
    {
        const char* label;
        float chainRadius;
        bool edgePath;
    };
    const ThicknessCase cases[] = {{"thin chain", b2_polygonRadius, true}, {"thick chain", 0.05f, false}};
    for (const ThicknessCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef def;
        b2Body* ground = world.CreateBody(&def);
        const b2Vec2 points[] = {b2Vec2(-4, 0), b2Vec2(0, 0), b2Vec2(4, 0)};
        b2ChainShape chain;
        ASSERT_TRUE(chain.CreateChain(points, 3));
        chain.m_radius = c.chainRadius;
        b2Fixture* groundFixture = ground->CreateFixture(&chain, 0.0f);
        b2BodyDef boxDef;
        boxDef.type = b2_dynamicBody;
        b2Body* box = world.CreateBody(&boxDef);
        b2PolygonShape shape = UnitBox();
        b2Fixture* boxFixture = box->CreateFixture(&shape, 1.0f);
        // Box 0.3 m right of the shared vertex, overlapping child 1 only slightly.
        const b2Transform xfB = Placed(0.3f, 0.49f, 0.0f);
        b2Manifold viaContact;
        const b2ChainShape* held = static_cast<const b2ChainShape*>(groundFixture->GetShape());
        b2Contact* contact = b2ChainAndPolygonContact::Create(groundFixture, 1, boxFixture, 0, &world.m_blockAllocator);
        contact->Evaluate(&viaContact, Placed(0, 0), xfB);
        b2EdgeShape edge;
        held->GetChildEdge(&edge, 1);
        b2Manifold viaEdge;
        b2CollideEdgeAndPolygon(&viaEdge, &edge, Placed(0, 0), static_cast<b2PolygonShape*>(boxFixture->GetShape()),
                                xfB);
        b2ChainAndPolygonContact::Destroy(contact, &world.m_blockAllocator);
        ASSERT_GT(viaContact.pointCount, 0) << c.label;
        const bool same = viaContact.pointCount == viaEdge.pointCount && viaContact.type == viaEdge.type &&
                          viaContact.points[0].id.key == viaEdge.points[0].id.key &&
                          viaContact.localNormal.x == viaEdge.localNormal.x &&
                          viaContact.localNormal.y == viaEdge.localNormal.y;
        EXPECT_EQ(c.edgePath, same) << c.label;
    }
}
