// The world's debug drawing through a recording sink, moving the origin, and the rebuild text of
// every shape kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/b2Draw.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
struct DrawCall
{
    std::string what;
    std::vector<b2Vec2> points;
    float radius = 0.0f;
    b2Color color;
};

class RecordingDraw : public b2Draw
{
public:
    void DrawPolygonOutline(const b2Vec2* vertices, int32_t count, const b2Color& color) override
    {
        calls.push_back({"polygonOutline", std::vector<b2Vec2>(vertices, vertices + count), 0.0f, color});
    }
    void DrawPolygonFilled(const b2Vec2* vertices, int32_t count, const b2Color& color) override
    {
        calls.push_back({"polygonFilled", std::vector<b2Vec2>(vertices, vertices + count), 0.0f, color});
    }
    void DrawCircleOutline(const b2Vec2& center, float radius, const b2Color& color) override
    {
        calls.push_back({"circleOutline", {center}, radius, color});
    }
    void DrawCircleFilled(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override
    {
        calls.push_back({"circleFilled", {center, axis}, radius, color});
    }
    void DrawExtra() override { calls.push_back({"extra", {}, 0.0f, b2Color()}); }
    void DrawCapsuleFilled(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) override
    {
        calls.push_back({"capsuleFilled", {p1, p2}, radius, color});
    }
    void DrawLineSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override
    {
        calls.push_back({"segment", {p1, p2}, 0.0f, color});
    }
    void DrawTransformAxes(const b2Transform& xf) override
    {
        calls.push_back({"axes", {xf.p, b2Vec2(xf.q.c, xf.q.s)}, 0.0f, b2Color()});
    }
    std::vector<DrawCall> calls;
};

void ExpectColor(const b2Color& want, const b2Color& got, const std::string& label)
{
    EXPECT_FLOAT_EQ(want.r, got.r) << label;
    EXPECT_FLOAT_EQ(want.g, got.g) << label;
    EXPECT_FLOAT_EQ(want.b, got.b) << label;
}

b2Body* AddBody(b2World& world, b2BodyType type, const b2Vec2& at, float angle = 0.0f)
{
    b2BodyDef def;
    def.type = type;
    def.position = at;
    def.angle = angle;
    return world.CreateBody(&def);
}

void AddUnitBox(b2Body* body)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
}
} // namespace

TEST(World2DTools, ShapesAreDrawnInTheirBodysColourAndChainsGetACircleOnAllButTheLastVertex)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingDraw draw;
    draw.SetFlags(b2Draw::e_shapeBit);
    world.SetDebugDraw(&draw);

    // Created in reverse of the list order, which puts the newest body first.
    b2Body* awake = AddBody(world, b2_dynamicBody, b2Vec2(0, 5));
    AddUnitBox(awake);
    b2Body* sleeping = AddBody(world, b2_dynamicBody, b2Vec2(3, 5));
    AddUnitBox(sleeping);
    sleeping->SetAwake(false);
    b2Body* kinematic = AddBody(world, b2_kinematicBody, b2Vec2(0, 0), 0.5f * b2_pi);
    b2CircleShape circle;
    circle.m_p.Set(1.0f, 0.0f);
    circle.m_radius = 0.25f;
    kinematic->CreateFixture(&circle, 0.0f);
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(10, 0));
    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1)};
    b2ChainShape chain;
    ASSERT_TRUE(chain.CreateChain(points, 3));
    ground->CreateFixture(&chain, 0.0f);
    // An inactive dynamic body is drawn as inactive, not as awake or asleep.
    b2Body* inactive = AddBody(world, b2_dynamicBody, b2Vec2(-3, 5));
    AddUnitBox(inactive);
    inactive->SetActive(false);

    world.DrawDebugData();
    const std::vector<DrawCall>& c = draw.calls;
    ASSERT_EQ(8u, c.size());
    EXPECT_EQ("polygonFilled", c[0].what);
    ExpectColor(b2Color(0.5f, 0.5f, 0.3f), c[0].color, "inactive");
    EXPECT_NEAR(-3.5f, c[0].points[0].x, 1e-5f);
    // The chain: segment, circle on its first point; segment, circle on the second; none on the last.
    const char* chainOrder[] = {"segment", "circleOutline", "segment", "circleOutline"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(chainOrder[i], c[1 + i].what) << i;
        ExpectColor(b2Color(0.5f, 0.9f, 0.5f), c[1 + i].color, "static");
    }
    EXPECT_NEAR(10.0f, c[2].points[0].x, 1e-5f);
    EXPECT_FLOAT_EQ(0.05f, c[2].radius);
    EXPECT_NEAR(11.0f, c[4].points[0].x, 1e-5f);
    EXPECT_NEAR(12.0f, c[3].points[1].x, 1e-5f);
    EXPECT_NEAR(1.0f, c[3].points[1].y, 1e-5f);
    // The circle turned a quarter: centre (0, 1), axis (0, 1).
    EXPECT_EQ("circleFilled", c[5].what);
    ExpectColor(b2Color(0.5f, 0.5f, 0.9f), c[5].color, "kinematic");
    EXPECT_NEAR(0.0f, c[5].points[0].x, 1e-5f);
    EXPECT_NEAR(1.0f, c[5].points[0].y, 1e-5f);
    EXPECT_NEAR(0.0f, c[5].points[1].x, 1e-5f);
    EXPECT_NEAR(1.0f, c[5].points[1].y, 1e-5f);
    EXPECT_FLOAT_EQ(0.25f, c[5].radius);
    ExpectColor(b2Color(0.6f, 0.6f, 0.6f), c[6].color, "sleeping");
    EXPECT_NEAR(2.5f, c[6].points[0].x, 1e-5f);
    ExpectColor(b2Color(0.9f, 0.7f, 0.7f), c[7].color, "awake");

    // Woken, the sleeping box takes the awake colour.
    sleeping->SetAwake(true);
    draw.calls.clear();
    world.DrawDebugData();
    ASSERT_EQ(8u, draw.calls.size());
    ExpectColor(b2Color(0.9f, 0.7f, 0.7f), draw.calls[6].color, "awake");
    ExpectColor(b2Color(0.9f, 0.7f, 0.7f), draw.calls[7].color, "awake");
}

TEST(World2DTools, JointsBoxesAndCentresAreDrawnByTheirFlagsAndPairsDrawNothing)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    RecordingDraw draw;
    world.SetDebugDraw(&draw);
    b2Body* a = AddBody(world, b2_staticBody, b2Vec2(0, 0));
    b2Body* b = AddBody(world, b2_dynamicBody, b2Vec2(2, 0));
    AddUnitBox(b);
    b2RevoluteJointDef hinge;
    hinge.Initialize(a, b, b2Vec2(1, 1));
    world.CreateJoint(&hinge);

    draw.SetFlags(b2Draw::e_pairBit);
    world.DrawDebugData();
    EXPECT_TRUE(draw.calls.empty());

    draw.SetFlags(b2Draw::e_jointBit);
    world.DrawDebugData();
    ASSERT_EQ(3u, draw.calls.size());
    // Body A's origin to the anchor, anchor to anchor, body B's origin to the anchor.
    EXPECT_NEAR(0.0f, draw.calls[0].points[0].x, 1e-5f);
    EXPECT_NEAR(1.0f, draw.calls[0].points[1].y, 1e-5f);
    EXPECT_NEAR(2.0f, draw.calls[2].points[0].x, 1e-5f);
    EXPECT_NEAR(1.0f, draw.calls[2].points[1].x, 1e-5f);
    ExpectColor(b2Color(0.5f, 0.8f, 0.8f), draw.calls[1].color, "joint");

    draw.calls.clear();
    draw.SetFlags(b2Draw::e_aabbBit | b2Draw::e_centerOfMassBit);
    world.DrawDebugData();
    ASSERT_EQ(3u, draw.calls.size()); // one fat box; two centres
    EXPECT_EQ("polygonOutline", draw.calls[0].what);
    ASSERT_EQ(4u, draw.calls[0].points.size());
    const std::vector<b2Vec2>& box = draw.calls[0].points;
    EXPECT_LT(box[0].x, 1.5f);
    EXPECT_LT(box[0].y, -0.5f);
    EXPECT_FLOAT_EQ(box[0].y, box[1].y);
    EXPECT_FLOAT_EQ(box[1].x, box[2].x);
    EXPECT_FLOAT_EQ(box[2].y, box[3].y);
    EXPECT_FLOAT_EQ(box[3].x, box[0].x);
    ExpectColor(b2Color(0.9f, 0.3f, 0.9f), draw.calls[0].color, "fat box");
    EXPECT_EQ("axes", draw.calls[1].what);
    EXPECT_NEAR(2.0f, draw.calls[1].points[0].x, 1e-5f);
}

TEST(World2DTools, ShiftingTheOriginMovesBodiesJointsAndProxiesAndKeepsContactsAndSleep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(12, 0));
    b2PolygonShape slab;
    slab.SetAsBox(5.0f, 0.5f);
    ground->CreateFixture(&slab, 0.0f);
    b2Body* box = AddBody(world, b2_dynamicBody, b2Vec2(12, 1.0f));
    AddUnitBox(box);
    b2RevoluteJointDef hinge;
    b2Body* wheel = AddBody(world, b2_dynamicBody, b2Vec2(14, 3));
    AddUnitBox(wheel);
    hinge.Initialize(ground, wheel, b2Vec2(14, 3));
    b2Joint* joint = world.CreateJoint(&hinge);
    for (int i = 0; i < 120; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    const int32_t contacts = world.GetContactCount();
    const bool awake = box->IsAwake();
    const b2Vec2 boxAt = box->GetPosition();
    ASSERT_GT(contacts, 0);

    world.ShiftOrigin(b2Vec2(10.0f, 0.0f));
    EXPECT_NEAR(boxAt.x - 10.0f, box->GetPosition().x, 1e-5f);
    EXPECT_NEAR(boxAt.y, box->GetPosition().y, 1e-6f);
    EXPECT_NEAR(2.0f, ground->GetPosition().x, 1e-6f);
    EXPECT_NEAR(4.0f, joint->GetAnchorA().x, 1e-5f);
    EXPECT_NEAR(3.0f, joint->GetAnchorA().y, 1e-5f);
    EXPECT_EQ(contacts, world.GetContactCount());
    EXPECT_EQ(awake, box->IsAwake());

    // The broad phase moved too: a query at the new place finds the box.
    struct Finder : b2QueryCallback
    {
        bool ReportFixture(b2Fixture* f) override
        {
            found = found || f->GetBody() == target;
            return true;
        }
        b2Body* target = nullptr;
        bool found = false;
    } finder;
    finder.target = box;
    b2AABB around;
    around.lowerBound = box->GetPosition() - b2Vec2(0.1f, 0.1f);
    around.upperBound = box->GetPosition() + b2Vec2(0.1f, 0.1f);
    world.QueryAABB(&finder, around);
    EXPECT_TRUE(finder.found);

    // Stepping on keeps the box where it rests.
    for (int i = 0; i < 60; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_NEAR(boxAt.x - 10.0f, box->GetPosition().x, 0.01f);
    EXPECT_NEAR(boxAt.y, box->GetPosition().y, 0.01f);
}

namespace
{
// Runs the world's origin shift and dump from inside a step, where the world is locked.
struct LockedCaller : b2ContactListener
{
    void BeginContact(b2Contact*) override
    {
        if (!world->IsLocked())
            return;
        testing::internal::CaptureStdout();
        world->Dump();
        dumped += testing::internal::GetCapturedStdout();
        world->ShiftOrigin(b2Vec2(100.0f, 0.0f));
        ++calls;
    }
    b2World* world = nullptr;
    std::string dumped;
    int calls = 0;
};
} // namespace

TEST(World2DTools, ShiftingAndDumpingDuringAStepDoNothing)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    LockedCaller caller;
    caller.world = &world;
    world.SetContactListener(&caller);
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(0, -0.5f));
    b2PolygonShape slab;
    slab.SetAsBox(5.0f, 0.5f);
    ground->CreateFixture(&slab, 0.0f);
    b2Body* box = AddBody(world, b2_dynamicBody, b2Vec2(0, 0.6f));
    AddUnitBox(box);
    for (int i = 0; i < 30; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    ASSERT_GT(caller.calls, 0);
    EXPECT_EQ("", caller.dumped);
    EXPECT_NEAR(0.0f, box->GetPosition().x, 0.01f);
    EXPECT_NEAR(0.0f, ground->GetPosition().x, 1e-6f);
}

TEST(World2DTools, EveryShapeKindDumpsTheLinesThatRebuildItsFixture)
{
    // A capsule's fixture dump used to stop after its filter, so the text could not rebuild it.
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* body = AddBody(world, b2_dynamicBody, b2Vec2(0, 0));
    b2CapsuleShape capsule;
    ASSERT_TRUE(capsule.SetByExtentsY(0.25f, 1.0f));
    body->CreateFixture(&capsule, 1.0f);
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(0, 0));
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    edge.m_hasVertex3 = true;
    edge.m_vertex3.Set(2, 0.5f);
    ground->CreateFixture(&edge, 0.0f);
    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1)};
    b2ChainShape chain;
    ASSERT_TRUE(chain.CreateChain(points, 3));
    ground->CreateFixture(&chain, 0.0f);

    testing::internal::CaptureStdout();
    world.Dump();
    const std::string text = testing::internal::GetCapturedStdout();
    const char* expected[] = {
        "    b2CapsuleShape shape;\n",
        "    shape.m_radius = 2.500000000000000e-01f;\n",
        "    shape.m_cap1.Set(0.000000000000000e+00f, -5.000000000000000e-01f);\n",
        "    shape.m_cap2.Set(0.000000000000000e+00f, 5.000000000000000e-01f);\n",
        "    shape.m_hasInnerPolygon = bool(1);\n",
        "    b2EdgeShape shape;\n",
        "    shape.m_vertex3.Set(2.000000000000000e+00f, 5.000000000000000e-01f);\n",
        "    shape.m_hasVertex0 = bool(0);\n",
        "    shape.m_hasVertex3 = bool(1);\n",
        "    b2ChainShape shape;\n",
        "    b2Vec2 vs[3];\n",
        "    vs[2].Set(2.000000000000000e+00f, 1.000000000000000e+00f);\n",
        "    shape.CreateChain(vs, 3);\n",
        "    shape.m_hasNextVertex = bool(0);\n",
    };
    for (const char* line : expected)
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    // Each of the three fixtures ends in its creation.
    size_t creations = 0;
    for (size_t at = text.find("->CreateFixture(&fd);"); at != std::string::npos;
         at = text.find("->CreateFixture(&fd);", at + 1))
        ++creations;
    EXPECT_EQ(3u, creations);
}
