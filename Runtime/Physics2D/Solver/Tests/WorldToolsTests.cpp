// The world's debug drawing through a recording sink, moving the origin, and the rebuild text of
// every shape kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2Draw.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
// One call to the sink. What points holds depends on the call: a circle's centre comes first, a
// filled circle adds its axis as a direction, and axes hold the position followed by the cosine
// and sine of the angle.
struct DrawCall
{
    std::string what;
    std::vector<b2Vec2> points;
    float radius = 0.0f;
    b2Color color;
};

// Appends each call in the order the world makes it, so tests can check the drawing order by
// index. Nothing empties the list between two drawings; a test that draws again clears calls
// itself, or its counts would include the earlier ones.
class RecordingDraw : public b2Draw
{
public:
    void DrawPolygonOutline(const b2Vec2* vertices, int32_t count, const b2Color& color) override
    {
        // The vertices are copied, because the pointer belongs to the caller and need not outlive
        // the call.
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

// Compares red, green and blue only; the alpha of a colour is not checked.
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
    // Put to sleep by hand. No step is taken in this test, so nothing wakes it before the drawing.
    sleeping->SetAwake(false);
    b2Body* kinematic = AddBody(world, b2_kinematicBody, b2Vec2(0, 0), 0.5f * b2_pi);
    b2CircleShape circle;
    circle.m_p.Set(1.0f, 0.0f);
    circle.m_radius = 0.25f;
    kinematic->CreateFixture(&circle, 0.0f);
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(10, 0));
    const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1)};
    b2ChainShape chain;
    // The chain has three vertices and thus two segments, which makes four calls: a segment and a
    // circle for each vertex but the last.
    ASSERT_TRUE(chain.CreateChain(points, 3));
    ground->CreateFixture(&chain, 0.0f);
    // An inactive dynamic body is drawn as inactive, not as awake or asleep.
    b2Body* inactive = AddBody(world, b2_dynamicBody, b2Vec2(-3, 5));
    AddUnitBox(inactive);
    inactive->SetActive(false);

    world.DrawDebugData();
    const std::vector<DrawCall>& c = draw.calls;
    // One call for the inactive box, four for the chain, one for the circle and one each for the
    // sleeping and the awake box. The indexes below rely on this order, newest body first.
    ASSERT_EQ(8u, c.size());
    EXPECT_EQ("polygonFilled", c[0].what);
    ExpectColor(b2Color(0.5f, 0.5f, 0.3f), c[0].color, "inactive");
    // The left edge tells which box this is: body at -3, half width 0.5.
    EXPECT_NEAR(-3.5f, c[0].points[0].x, 1e-5f);
    // The chain: segment, circle on its first point; segment, circle on the second; none on the last.
    const char* chainOrder[] = {"segment", "circleOutline", "segment", "circleOutline"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(chainOrder[i], c[1 + i].what) << i;
        ExpectColor(b2Color(0.5f, 0.9f, 0.5f), c[1 + i].color, "static");
    }
    // The ground stands at x = 10, so the chain's local points (0, 0), (1, 0) and (2, 1) are drawn
    // at 10, 11 and 12; local coordinates passed on untransformed would fail here.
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
    // The box at x = 3 starts at 2.5, which tells it from the one at x = 0 by more than its
    // colour.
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
    // No step has run and the scene has no pair of shapes, yet the joint, the box and the centres
    // exist, so an empty list also shows that those stay hidden without their own flags.
    EXPECT_TRUE(draw.calls.empty());

    draw.SetFlags(b2Draw::e_jointBit);
    world.DrawDebugData();
    // The hinge joins (0, 0) and (2, 0) at the anchor (1, 1). Both anchors coincide, so the middle
    // segment has no length but is still drawn.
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
    // The unit box at (2, 0) starts at 1.5 and -0.5; the stored box has to reach strictly beyond
    // that because of its margin.
    EXPECT_LT(box[0].x, 1.5f);
    EXPECT_LT(box[0].y, -0.5f);
    // The corners go round from the lower left: 0 and 1 share the bottom, 1 and 2 the right side,
    // 2 and 3 the top, 3 and 0 the left. Crossed corners would draw a bow tie.
    EXPECT_FLOAT_EQ(box[0].y, box[1].y);
    EXPECT_FLOAT_EQ(box[1].x, box[2].x);
    EXPECT_FLOAT_EQ(box[2].y, box[3].y);
    EXPECT_FLOAT_EQ(box[3].x, box[0].x);
    ExpectColor(b2Color(0.9f, 0.3f, 0.9f), draw.calls[0].color, "fat box");
    EXPECT_EQ("axes", draw.calls[1].what);
    // Centres follow the body list, so body b, created last, comes first.
    EXPECT_NEAR(2.0f, draw.calls[1].points[0].x, 1e-5f);
}

TEST(World2DTools, ShiftingTheOriginMovesBodiesJointsAndProxiesAndKeepsContactsAndSleep)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(12, 0));
    b2PolygonShape slab;
    slab.SetAsBox(5.0f, 0.5f);
    ground->CreateFixture(&slab, 0.0f);
    // The slab's top is at 0.5 and the box's half height is 0.5, so at y = 1 it starts out
    // touching and only has to settle.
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
    // The sleep state is recorded rather than assumed: the shift must leave it as it was, whether
    // the box has fallen asleep in these two seconds or not.
    const bool awake = box->IsAwake();
    const b2Vec2 boxAt = box->GetPosition();
    ASSERT_GT(contacts, 0);

    world.ShiftOrigin(b2Vec2(10.0f, 0.0f));
    // The new origin is subtracted from positions, so the box goes from about x = 12 to about 2.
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
            // Keeps an earlier match, since the query may go on to report the slab after the box.
            found = found || f->GetBody() == target;
            return true;
        }
        b2Body* target = nullptr;
        bool found = false;
    } finder;
    finder.target = box;
    b2AABB around;
    // The window is 0.2 m wide around the box's new centre, ten metres from where its proxy was
    // before the shift. It could not be found there if the tree still held the old coordinates.
    around.lowerBound = box->GetPosition() - b2Vec2(0.1f, 0.1f);
    around.upperBound = box->GetPosition() + b2Vec2(0.1f, 0.1f);
    world.QueryAABB(&finder, around);
    EXPECT_TRUE(finder.found);

    // Stepping on keeps the box where it rests.
    for (int i = 0; i < 60; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    // The tolerance is wider than before the stepping, as solving may nudge a resting box a
    // little. A contact or joint that had kept old world coordinates would throw it much further.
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
        // A contact may also begin outside a step, where both calls would do their work; only the
        // locked case is of interest.
        if (!world->IsLocked())
            return;
        // The capture opens and closes inside the callback, so it holds what this one dump printed
        // and is closed again before the next contact.
        testing::internal::CaptureStdout();
        world->Dump();
        dumped += testing::internal::GetCapturedStdout();
        // The shift is a hundred metres so that one that went through could not be mistaken for
        // solver drift in the checks after the loop.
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
    // The box starts 0.1 m above the slab and needs several steps to land, so its contact begins
    // inside a step and not while the scene is built.
    b2Body* box = AddBody(world, b2_dynamicBody, b2Vec2(0, 0.6f));
    AddUnitBox(box);
    for (int i = 0; i < 30; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    // Without at least one locked call the empty dump and the unmoved bodies would prove nothing.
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
    // Radius 0.25 and a length of 1 between the cap centres put these at y = -0.5 and 0.5, which
    // are the values looked for in the text below.
    ASSERT_TRUE(capsule.SetByExtentsY(0.25f, 1.0f));
    body->CreateFixture(&capsule, 1.0f);
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(0, 0));
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    // Just one of the edge's two neighbours is set, so the text must show a 1 for vertex 3 and a 0
    // for vertex 0; a dump that mixed up the two flags would not pass.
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
    // Lines are looked up one at a time, so their order is not tested here. The values are exact
    // in binary, so their printed digits leave no room for rounding.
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
    // Searching on from at + 1 finds each further occurrence and ends when none is left.
    for (size_t at = text.find("->CreateFixture(&fd);"); at != std::string::npos;
         at = text.find("->CreateFixture(&fd);", at + 1))
        ++creations;
    EXPECT_EQ(3u, creations);
}

namespace
{
// Builds into world what a dump of bodies, fixtures and joints says: each line is matched by its
// start and its numbers read back, as a compiler of the text would. A joint field it does not know
// fails the read, so a dump that left a field out or misnamed one cannot pass unseen.
class DumpReader
{
public:
    explicit DumpReader(b2World& world) : m_world(world) {}

    // Feeds the text to Line one line at a time; a last line without a newline counts too. Reading
    // stops at the first refused line, which leaves the world partly built, so the result has to
    // be checked before the world is used.
    bool Read(const std::string& text)
    {
        size_t at = 0;
        while (at < text.size())
        {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            if (!Line(text.substr(at, end - at)))
                return false;
            at = end + 1;
        }
        return true;
    }

private:
    // Matches the start of a line and, only then, points rest at what follows. It points into
    // line's own buffer, so it is good only as long as that string lives.
    static bool Starts(const std::string& line, const char* prefix, const char** rest)
    {
        const size_t n = std::strlen(prefix);
        if (line.compare(0, n, prefix) != 0)
            return false;
        *rest = line.c_str() + n;
        return true;
    }
    // strtod stops at the literal's f suffix: "2.5e-01f;" reads as 0.25.
    static float F(const char* s) { return float(std::strtod(s, nullptr)); }
    static b2Vec2 V(const char* s)
    {
        double x = 0, y = 0;
        // The scan set in the middle skips the "f, " between two literals, so "2.0e+00f,
        // 5.0e-01f);" gives 2 and 0.5. The dump's sixteen digits are read as double and narrowed
        // afterwards, which brings back the very float that was written.
        std::sscanf(s, "%lf%*[f, ]%lf", &x, &y);
        return b2Vec2(float(x), float(y));
    }
    static int I(const char* s) { return int(std::strtol(s, nullptr, 10)); }
    // "bool(%d)", "uint16(%d)" and the like.
    static int Wrapped(const char* s)
    {
        // The number stands after the bracket, as in "uint16(65535)", so reading from the start of
        // the text would give 0.
        const char* open = std::strchr(s, '(');
        return open ? I(open + 1) : 0;
    }
    static int Index(const char* s)
    {
        const char* open = std::strchr(s, '[');
        return open ? I(open + 1) : 0;
    }

    // Acts on one line of the dump. The indent is part of each prefix and tells lines apart: two
    // spaces before "bodies[" create a body, four create a fixture on it. Lines that match no
    // prefix, such as braces and declarations, are passed over as success; refusals come from
    // joint lines and from indexes out of range.
    bool Line(const std::string& line)
    {
        const char* r = nullptr;
        if (Starts(line, "b2Vec2 g(", &r))
            m_world.SetGravity(V(r));
        else if (Starts(line, "  bd.type = ", &r))
            m_bd.type = b2BodyType(Wrapped(r));
        else if (Starts(line, "  bd.position.Set(", &r))
            m_bd.position = V(r);
        else if (Starts(line, "  bd.angle = ", &r))
            m_bd.angle = F(r);
        else if (Starts(line, "  bd.linearVelocity.Set(", &r))
            m_bd.linearVelocity = V(r);
        else if (Starts(line, "  bd.angularVelocity = ", &r))
            m_bd.angularVelocity = F(r);
        else if (Starts(line, "  bd.linearDamping = ", &r))
            m_bd.linearDamping = F(r);
        else if (Starts(line, "  bd.angularDamping = ", &r))
            m_bd.angularDamping = F(r);
        else if (Starts(line, "  bd.allowSleep = ", &r))
            m_bd.allowSleep = Wrapped(r) != 0;
        else if (Starts(line, "  bd.awake = ", &r))
            m_bd.awake = Wrapped(r) != 0;
        else if (Starts(line, "  bd.fixedRotation = ", &r))
            m_bd.fixedRotation = Wrapped(r) != 0;
        else if (Starts(line, "  bd.bullet = ", &r))
            m_bd.bullet = Wrapped(r) != 0;
        else if (Starts(line, "  bd.active = ", &r))
            m_bd.active = Wrapped(r) != 0;
        else if (Starts(line, "  bd.gravityScale = ", &r))
            m_bd.gravityScale = F(r);
        else if (Starts(line, "  bodies[", &r))
        {
            // Bodies are appended as they are read, so the dump's bodies[n] is m_bodies[n] for the
            // fixtures and joints that follow. The definition is then reset, so that a field
            // missing for the next body takes its default and not this body's value.
            m_bodies.push_back(m_world.CreateBody(&m_bd));
            m_bd = b2BodyDef();
        }
        else if (Starts(line, "    fd.friction = ", &r))
            m_fd.friction = F(r);
        else if (Starts(line, "    fd.restitution = ", &r))
            m_fd.restitution = F(r);
        else if (Starts(line, "    fd.density = ", &r))
            m_fd.density = F(r);
        else if (Starts(line, "    fd.isSensor = ", &r))
            m_fd.isSensor = Wrapped(r) != 0;
        else if (Starts(line, "    fd.filter.categoryBits = ", &r))
            m_fd.filter.categoryBits = uint16_t(Wrapped(r));
        else if (Starts(line, "    fd.filter.maskBits = ", &r))
            m_fd.filter.maskBits = uint16_t(Wrapped(r));
        else if (Starts(line, "    fd.filter.groupIndex = ", &r))
            m_fd.filter.groupIndex = int16_t(Wrapped(r));
        else if (Starts(line, "    b2CircleShape shape;", &r))
            m_kind = b2Shape::e_circle;
        else if (Starts(line, "    b2PolygonShape shape;", &r))
            m_kind = b2Shape::e_polygon;
        else if (Starts(line, "    b2CapsuleShape shape;", &r))
            m_kind = b2Shape::e_capsule;
        else if (Starts(line, "    b2EdgeShape shape;", &r))
            m_kind = b2Shape::e_edge;
        else if (Starts(line, "    b2ChainShape shape;", &r))
            m_kind = b2Shape::e_chain;
        else if (Starts(line, "    b2Vec2 vs[", &r))
            m_vs.assign(size_t(I(r)), b2Vec2());
        else if (Starts(line, "    vs[", &r))
        {
            // The index stops at the closing bracket and the coordinates begin after the round
            // one: "2].Set(2.0f, 1.0f);" sets m_vs[2]. The preceding "vs[3]" declaration must have
            // sized the array, or the line is refused.
            const size_t i = size_t(I(r));
            if (i >= m_vs.size())
                return false;
            m_vs[i] = V(std::strchr(r, '(') + 1);
        }
        else if (Starts(line, "    shape.Set(vs, ", &r))
            m_polygon.Set(m_vs.data(), I(r));
        else if (Starts(line, "    shape.CreateChain(vs, ", &r))
        {
            // The same chain object serves all chains in the text, so the vertices of the one
            // before are dropped first.
            m_chain.Clear();
            m_chain.CreateChain(m_vs.data(), I(r));
        }
        else if (Starts(line, "    shape.m_radius = ", &r))
            m_circle.m_radius = m_capsule.m_radius = m_edge.m_radius = F(r);
        else if (Starts(line, "    shape.m_p.Set(", &r))
            m_circle.m_p = V(r);
        else if (Starts(line, "    shape.m_cap1.Set(", &r))
            m_capsule.m_cap1 = V(r);
        else if (Starts(line, "    shape.m_cap2.Set(", &r))
            m_capsule.m_cap2 = V(r);
        else if (Starts(line, "    shape.m_hasInnerPolygon = ", &r))
            m_capsule.m_hasInnerPolygon = Wrapped(r) != 0;
        else if (Starts(line, "    shape.m_prevVertex.Set(", &r))
            m_chain.m_prevVertex = V(r);
        else if (Starts(line, "    shape.m_nextVertex.Set(", &r))
            m_chain.m_nextVertex = V(r);
        else if (Starts(line, "    shape.m_hasPrevVertex = ", &r))
            m_chain.m_hasPrevVertex = Wrapped(r) != 0;
        else if (Starts(line, "    shape.m_hasNextVertex = ", &r))
            m_chain.m_hasNextVertex = Wrapped(r) != 0;
        else if (Starts(line, "b2Joint** joints = (b2Joint**)b2Alloc(", &r))
            m_joints.assign(size_t(I(r)), nullptr);
        else if (line.size() > 8 && Starts(line, "  b2", &r) && line.compare(line.size() - 4, 4, " jd;") == 0)
            return DeclareJoint(line.substr(2, line.size() - 6));
        else if (Starts(line, "  jd.", &r))
            return JointField(r);
        else if (Starts(line, "  joints[", &r))
        {
            // The joint needs a declared definition, a place inside the announced array and a slot
            // not yet filled. Clearing m_jd afterwards makes a field line without a new
            // declaration fail, where it would otherwise change a definition already used.
            const size_t joint = size_t(I(r));
            if (m_jd == nullptr || joint >= m_joints.size() || m_joints[joint] != nullptr)
                return false;
            m_joints[joint] = m_world.CreateJoint(m_jd);
            m_jd = nullptr;
            return m_joints[joint] != nullptr;
        }
        else if (Starts(line, "    bodies[", &r))
        {
            // Parsed from the whole line, because r already points past the bracket that Index
            // looks for.
            const size_t body = size_t(Index(line.c_str()));
            if (body >= m_bodies.size())
                return false;
            // Indexed by m_kind, so the order must follow b2Shape::Type: circle, edge, polygon,
            // chain, capsule. A kind added or moved in that enum has to be matched here, or a
            // fixture gets the wrong shape.
            const b2Shape* shapes[] = {&m_circle, &m_edge, &m_polygon, &m_chain, &m_capsule};
            m_fd.shape = shapes[m_kind];
            m_bodies[body]->CreateFixture(&m_fd, true);
            // Drops friction, filter and the rest before the next fixture. The shape members are
            // not reset here; they keep their values until later lines write over them.
            m_fd = b2FixtureDef();
        }
        return true;
    }

    // A fresh definition of the declared kind, with its fields by their dumped names.
    bool DeclareJoint(const std::string& definition)
    {
        // Names are known only for the joint being read. Leftovers would let a field of the
        // previous kind through, such as "frequencyHz" after a spring, and write it into a
        // definition no longer in use.
        m_floats.clear();
        m_vectors.clear();
        m_bools.clear();
        // Registers the two anchors that most of the kinds share. The motor and gear branches
        // leave it out, so an anchor line for those two is refused.
        const auto anchors = [this](b2Vec2& a, b2Vec2& b)
        {
            m_vectors["localAnchorA"] = &a;
            m_vectors["localAnchorB"] = &b;
        };
        if (definition == "b2RevoluteJointDef")
        {
            // The assignment first resets the member to its defaults and then yields that member,
            // so d refers to m_revolute and not to the temporary. The pointers put into the maps
            // therefore stay good as long as the reader lives. The other kinds are set up the same
            // way.
            b2RevoluteJointDef& d = m_revolute = b2RevoluteJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_floats = {{"referenceAngle", &d.referenceAngle},
                        {"lowerAngle", &d.lowerAngle},
                        {"upperAngle", &d.upperAngle},
                        {"motorSpeed", &d.motorSpeed},
                        {"maxMotorTorque", &d.maxMotorTorque}};
            m_bools = {{"enableLimit", &d.enableLimit}, {"enableMotor", &d.enableMotor}};
            m_jd = &d;
        }
        else if (definition == "b2PrismaticJointDef")
        {
            b2PrismaticJointDef& d = m_prismatic = b2PrismaticJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_vectors["localAxisA"] = &d.localAxisA;
            m_floats = {{"referenceAngle", &d.referenceAngle},
                        {"lowerTranslation", &d.lowerTranslation},
                        {"upperTranslation", &d.upperTranslation},
                        {"motorSpeed", &d.motorSpeed},
                        {"maxMotorForce", &d.maxMotorForce}};
            m_bools = {{"enableLimit", &d.enableLimit}, {"enableMotor", &d.enableMotor}};
            m_jd = &d;
        }
        else if (definition == "b2DistanceJointDef")
        {
            b2DistanceJointDef& d = m_distance = b2DistanceJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_floats = {{"length", &d.length}, {"frequencyHz", &d.frequencyHz}, {"dampingRatio", &d.dampingRatio}};
            m_jd = &d;
        }
        else if (definition == "b2RopeJointDef")
        {
            b2RopeJointDef& d = m_rope = b2RopeJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_floats = {{"maxLength", &d.maxLength}};
            m_jd = &d;
        }
        else if (definition == "b2WeldJointDef")
        {
            b2WeldJointDef& d = m_weld = b2WeldJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_floats = {{"referenceAngle", &d.referenceAngle},
                        {"frequencyHz", &d.frequencyHz},
                        {"dampingRatio", &d.dampingRatio}};
            m_jd = &d;
        }
        else if (definition == "b2FrictionJointDef")
        {
            b2FrictionJointDef& d = m_friction = b2FrictionJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_floats = {{"maxForce", &d.maxForce}, {"maxTorque", &d.maxTorque}};
            m_jd = &d;
        }
        else if (definition == "b2MotorJointDef")
        {
            b2MotorJointDef& d = m_motor = b2MotorJointDef();
            // This kind is described by a target offset between its bodies instead of by anchors.
            m_vectors["linearOffset"] = &d.linearOffset;
            m_floats = {{"angularOffset", &d.angularOffset},
                        {"maxForce", &d.maxForce},
                        {"maxTorque", &d.maxTorque},
                        {"correctionFactor", &d.correctionFactor}};
            m_jd = &d;
        }
        else if (definition == "b2WheelJointDef")
        {
            b2WheelJointDef& d = m_wheel = b2WheelJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_vectors["localAxisA"] = &d.localAxisA;
            m_floats = {{"motorSpeed", &d.motorSpeed},
                        {"maxMotorTorque", &d.maxMotorTorque},
                        {"frequencyHz", &d.frequencyHz},
                        {"dampingRatio", &d.dampingRatio}};
            m_bools = {{"enableMotor", &d.enableMotor}};
            m_jd = &d;
        }
        else if (definition == "b2PulleyJointDef")
        {
            b2PulleyJointDef& d = m_pulley = b2PulleyJointDef();
            anchors(d.localAnchorA, d.localAnchorB);
            m_vectors["groundAnchorA"] = &d.groundAnchorA;
            m_vectors["groundAnchorB"] = &d.groundAnchorB;
            m_floats = {{"lengthA", &d.lengthA}, {"lengthB", &d.lengthB}, {"ratio", &d.ratio}};
            m_jd = &d;
        }
        else if (definition == "b2GearJointDef")
        {
            b2GearJointDef& d = m_gear = b2GearJointDef();
            // The two joints it couples are not plain values, so JointField resolves them by index
            // instead of through the maps.
            m_floats = {{"ratio", &d.ratio}};
            m_jd = &d;
        }
        else
            return false;
        return true;
    }

    // "name.Set(x, y);" or "name = value;" of the definition being read.
    bool JointField(const char* field)
    {
        if (m_jd == nullptr)
            return false;
        // The name ends at the first dot or space. "localAnchorA.Set(1.0f, 2.0f);" leaves end at
        // ".Set(", while "length = 3.0f;" leaves it at the space before the equals sign.
        const char* end = field + std::strcspn(field, ". ");
        const std::string name(field, end);
        const char* value = std::strchr(end, '=');
        if (std::strncmp(end, ".Set(", 5) == 0)
        {
            const auto vector = m_vectors.find(name);
            if (vector == m_vectors.end())
                return false;
            *vector->second = V(end + 5);
            return true;
        }
        if (value == nullptr)
            return false;
        // Steps over "= " to the first character of the value.
        value += 2;
        if (name == "bodyA" || name == "bodyB")
        {
            // The value reads like "bodies[4];" and must name a body already created, so the
            // bodies have to come before the joints in the text.
            const size_t body = size_t(Index(value));
            if (body >= m_bodies.size())
                return false;
            (name == "bodyA" ? m_jd->bodyA : m_jd->bodyB) = m_bodies[body];
        }
        else if (name == "collideConnected")
            m_jd->collideConnected = Wrapped(value) != 0;
        else if ((name == "joint1" || name == "joint2") && m_jd == &m_gear)
        {
            // Accepted for a gear only, and only if the joint it names has been built. An empty
            // slot means that the gear came too early in the text, and the read fails.
            const size_t joint = size_t(Index(value));
            if (joint >= m_joints.size() || m_joints[joint] == nullptr)
                return false;
            (name == "joint1" ? m_gear.joint1 : m_gear.joint2) = m_joints[joint];
        }
        else if (m_floats.count(name) != 0)
            *m_floats[name] = F(value);
        else if (m_bools.count(name) != 0)
            *m_bools[name] = Wrapped(value) != 0;
        else
            return false;
        return true;
    }

    b2World& m_world;
    // In the order of the dump, as later lines refer to bodies by index.
    std::vector<b2Body*> m_bodies;
    // Sized by the dump's allocation line and null until the joint of that index is created.
    std::vector<b2Joint*> m_joints;
    // Points at one of the definitions below between a joint's declaration and its creation, and
    // is null otherwise.
    b2JointDef* m_jd = nullptr;
    // These maps lead from a dumped field name to the place in the current definition that takes
    // its value. DeclareJoint fills them anew for each joint.
    std::map<std::string, float*> m_floats;
    std::map<std::string, b2Vec2*> m_vectors;
    std::map<std::string, bool*> m_bools;
    // One definition per kind, kept as members because m_jd and the maps point into them across
    // several lines. That is also why a reader should not be copied while it is reading.
    b2RevoluteJointDef m_revolute;
    b2PrismaticJointDef m_prismatic;
    b2DistanceJointDef m_distance;
    b2RopeJointDef m_rope;
    b2WeldJointDef m_weld;
    b2FrictionJointDef m_friction;
    b2MotorJointDef m_motor;
    b2WheelJointDef m_wheel;
    b2PulleyJointDef m_pulley;
    b2GearJointDef m_gear;
    b2BodyDef m_bd;
    b2FixtureDef m_fd;
    b2Shape::Type m_kind = b2Shape::e_circle;
    std::vector<b2Vec2> m_vs;
    // One shape of each kind, filled by the lines of a fixture; m_kind tells which of them its
    // creation uses.
    b2CircleShape m_circle;
    b2PolygonShape m_polygon;
    b2CapsuleShape m_capsule;
    b2EdgeShape m_edge;
    b2ChainShape m_chain;
};

// Dump prints to standard output, so the text is taken from gtest's capture. Captures do not nest,
// so this must not be called while another one is open.
std::string DumpText(b2World& world)
{
    testing::internal::CaptureStdout();
    world.Dump();
    return testing::internal::GetCapturedStdout();
}

// A bumpy chain with four boxes, four capsules and four circles above it, thirteen bodies in all.
// Turned bodies, starting speeds and a fixture with its own density and friction give the dump
// values other than the defaults to carry over.
void FillDumpScene(b2World& world)
{
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(0, 0));
    std::vector<b2Vec2> points;
    // Thirteen points a metre apart from x = -6 to 6. The heights repeat 0, 0.1, 0.2, since i * 7
    // leaves the remainders 0, 1, 2 when divided by 3.
    for (int i = 0; i <= 12; ++i)
        points.push_back(b2Vec2(-6.0f + float(i), 0.1f * float((i * 7) % 3)));
    b2ChainShape chain;
    // A failure here ends only this function; the calling test goes on with whatever has been
    // built so far.
    ASSERT_TRUE(chain.CreateChain(points.data(), int32_t(points.size())));
    ground->CreateFixture(&chain, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        b2Body* box = AddBody(world, b2_dynamicBody, b2Vec2(-4.0f + 2.5f * float(i), 2.0f + 0.3f * float(i)), 0.2f);
        AddUnitBox(box);
        b2Body* pill = AddBody(world, b2_dynamicBody, b2Vec2(-3.0f + 2.5f * float(i), 4.0f), 0.7f);
        b2CapsuleShape capsule;
        ASSERT_TRUE(capsule.SetByExtentsY(0.2f, 0.8f));
        b2FixtureDef def;
        def.shape = &capsule;
        def.density = 2.0f;
        def.friction = 0.4f;
        pill->CreateFixture(&def, true);
        b2Body* ball = AddBody(world, b2_dynamicBody, b2Vec2(-3.5f + 2.5f * float(i), 6.0f));
        b2CircleShape circle;
        circle.m_radius = 0.3f;
        ball->CreateFixture(&circle, 1.0f);
        ball->SetLinearVelocity(b2Vec2(0.5f * float(i), 0.0f));
    }
}

// Six floats per body in the order of the world's list. Two results can be compared only if both
// worlds list their bodies in the same order.
std::vector<float> StateOf(b2World& world)
{
    std::vector<float> state;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    {
        state.push_back(b->GetPosition().x);
        state.push_back(b->GetPosition().y);
        state.push_back(b->GetAngle());
        state.push_back(b->GetLinearVelocity().x);
        state.push_back(b->GetLinearVelocity().y);
        state.push_back(b->GetAngularVelocity());
    }
    return state;
}
} // namespace

TEST(World2DTools, AWorldRebuiltFromItsDumpStepsToTheSameBytes)
{
    // A rebuilt world lists its bodies and fixtures in reverse, and a polygon rebuilt from its
    // vertices starts its outline at the hull's first point: the worlds rebuilt once and three
    // times share both orders, and from the same text must step identically, capsules and chains
    // included.
    b2World original(b2Vec2(0.0f, -10.0f));
    FillDumpScene(original);
    // Starts without gravity, so the -10 checked further down can only have come from the text.
    b2World once(b2Vec2(0.0f, 0.0f));
    ASSERT_TRUE(DumpReader(once).Read(DumpText(original)));
    b2World twice(b2Vec2(0.0f, 0.0f));
    ASSERT_TRUE(DumpReader(twice).Read(DumpText(once)));
    b2World thrice(b2Vec2(0.0f, 0.0f));
    ASSERT_TRUE(DumpReader(thrice).Read(DumpText(twice)));
    // Each rebuild turns the lists round: once is reversed, twice is back in the original order,
    // and thrice is reversed again like once.
    ASSERT_EQ(original.GetBodyCount(), thrice.GetBodyCount());
    ASSERT_EQ(-10.0f, thrice.GetGravity().y);
    EXPECT_TRUE(DumpText(once) == DumpText(thrice));
    int32_t capsules = 0;
    for (b2Body* b = thrice.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            capsules += f->GetType() == b2Shape::e_capsule ? 1 : 0;
    EXPECT_EQ(4, capsules);
    for (int i = 0; i < 300; ++i)
    {
        once.Step(1.0f / 60.0f, 8, 3);
        thrice.Step(1.0f / 60.0f, 8, 3);
        const std::vector<float> a = StateOf(once), b = StateOf(thrice);
        ASSERT_EQ(a.size(), b.size());
        // Compares bits and not values, so even 0 against -0 or a difference in the last digit
        // fails. The first step that differs ends the test, as the ones after it would only repeat
        // the divergence.
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "step " << i;
    }
    // Bodies that never met would agree without the contact solver having done any work.
    EXPECT_GT(once.GetContactCount(), 0);
}

namespace
{
b2Body* AddJointBox(b2World& world, const b2Vec2& at)
{
    b2Body* box = AddBody(world, b2_dynamicBody, at);
    AddUnitBox(box);
    return box;
}

// One joint of every kind that dumps itself, with limits, motors, springs and a gear between a
// hinge and a slider, so that each written field changes the motion.
void FillJointDumpScene(b2World& world)
{
    b2Body* ground = AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2PolygonShape floor;
    // Reaches from x = -30 to 50 with its top at y = 0, under the whole row of joints.
    floor.SetAsBox(40.0f, 0.5f, b2Vec2(10.0f, -0.5f), 0.0f);
    ground->CreateFixture(&floor, 0.0f);

    b2Body* pendulum = AddJointBox(world, b2Vec2(2.0f, 5.0f));
    b2RevoluteJointDef hinge;
    // The hinge sits a metre to the left of the pendulum's centre, so gravity turns it against the
    // motor and towards the lower limit.
    hinge.Initialize(ground, pendulum, b2Vec2(1.0f, 5.0f));
    hinge.enableLimit = true;
    hinge.lowerAngle = -0.5f;
    hinge.upperAngle = 0.75f;
    hinge.enableMotor = true;
    hinge.motorSpeed = 1.5f;
    hinge.maxMotorTorque = 4.0f;
    b2Joint* hingeJoint = world.CreateJoint(&hinge);

    b2Body* slider = AddJointBox(world, b2Vec2(5.0f, 5.0f));
    // An axis whose normalised form normalises to itself, so the slider's dumped axis reads back
    // as written (normalising (1, 1) twice moves its last bit).
    b2PrismaticJointDef prismatic;
    prismatic.Initialize(ground, slider, b2Vec2(5.0f, 5.0f), b2Vec2(0.6f, 0.8f));
    prismatic.enableLimit = true;
    prismatic.lowerTranslation = -1.0f;
    prismatic.upperTranslation = 2.0f;
    prismatic.enableMotor = true;
    prismatic.motorSpeed = 0.5f;
    prismatic.maxMotorForce = 3.0f;
    b2Joint* sliderJoint = world.CreateJoint(&prismatic);

    b2GearJointDef gear;
    // These are the moving bodies of the two joints, each of which has the ground as its first
    // body.
    gear.bodyA = pendulum;
    gear.bodyB = slider;
    gear.joint1 = hingeJoint;
    gear.joint2 = sliderJoint;
    gear.ratio = 0.5f;
    world.CreateJoint(&gear);

    b2Body* spring = AddJointBox(world, b2Vec2(8.0f, 5.0f));
    b2DistanceJointDef distance;
    // The anchor on the box is its upper edge, a quarter metre off centre, so the spring also
    // turns it and the angles are put to the test. The rest length comes from the two points:
    // sqrt(0.25 * 0.25 + 2.5 * 2.5), about 2.51 m.
    distance.Initialize(ground, spring, b2Vec2(8.0f, 8.0f), b2Vec2(8.25f, 5.5f));
    distance.frequencyHz = 2.0f;
    distance.dampingRatio = 0.3f;
    world.CreateJoint(&distance);

    b2Body* bob = AddJointBox(world, b2Vec2(11.0f, 6.0f));
    b2RopeJointDef rope;
    rope.bodyA = ground;
    rope.bodyB = bob;
    // The ground has no offset or turn, so this local anchor is also its place in the world. The
    // box's corner starts at (11.5, 6.5), about 1.58 m away; the rope of 3 m is slack until the
    // box has fallen some way.
    rope.localAnchorA.Set(12.0f, 8.0f);
    rope.localAnchorB.Set(0.5f, 0.5f);
    rope.maxLength = 3.0f;
    rope.collideConnected = true;
    world.CreateJoint(&rope);

    b2Body* welded = AddJointBox(world, b2Vec2(14.0f, 5.0f));
    b2WeldJointDef weld;
    weld.Initialize(ground, welded, b2Vec2(14.0f, 6.0f));
    // Set after Initialize, which works out the reference angle from the bodies as they stand. The
    // 0.25 makes the soft weld turn the box, so a lost value would show in the motion.
    weld.referenceAngle = 0.25f;
    weld.frequencyHz = 3.0f;
    weld.dampingRatio = 0.5f;
    world.CreateJoint(&weld);

    b2Body* sled = AddJointBox(world, b2Vec2(17.0f, 0.5f));
    sled->SetLinearVelocity(b2Vec2(4.0f, 0.0f));
    sled->SetAngularVelocity(1.0f);
    b2FrictionJointDef friction;
    friction.Initialize(ground, sled, sled->GetWorldCenter());
    friction.maxForce = 2.0f;
    friction.maxTorque = 0.5f;
    world.CreateJoint(&friction);

    b2Body* driven = AddJointBox(world, b2Vec2(20.0f, 3.0f));
    b2MotorJointDef motor;
    motor.Initialize(ground, driven);
    // Also set after Initialize, which would store the present offset of (20, 3). The new target
    // of (21, 6) gives the motor somewhere to drive to.
    motor.linearOffset.Set(21.0f, 6.0f);
    motor.angularOffset = 0.5f;
    motor.maxForce = 30.0f;
    motor.maxTorque = 2.0f;
    motor.correctionFactor = 0.2f;
    world.CreateJoint(&motor);

    b2Body* chassis = AddJointBox(world, b2Vec2(24.0f, 3.0f));
    b2Body* wheelBody = AddBody(world, b2_dynamicBody, b2Vec2(24.0f, 1.5f));
    b2CircleShape tyre;
    tyre.m_radius = 0.4f;
    wheelBody->CreateFixture(&tyre, 1.0f);
    b2WheelJointDef wheel;
    wheel.Initialize(chassis, wheelBody, wheelBody->GetPosition(), b2Vec2(0.0f, 1.0f));
    wheel.enableMotor = true;
    wheel.motorSpeed = -3.0f;
    wheel.maxMotorTorque = 6.0f;
    wheel.frequencyHz = 3.5f;
    wheel.dampingRatio = 0.6f;
    world.CreateJoint(&wheel);

    b2Body* left = AddJointBox(world, b2Vec2(28.0f, 3.0f));
    b2Body* right = AddJointBox(world, b2Vec2(31.0f, 4.0f));
    b2PulleyJointDef pulley;
    // The ropes start at 8 - 3 = 5 and 8 - 4 = 4 long. With ratio 1.5 the pulley keeps 5 + 1.5 * 4
    // = 11 constant, so a lost length or ratio changes how the two boxes move.
    pulley.Initialize(left, right, b2Vec2(28.0f, 8.0f), b2Vec2(31.0f, 8.0f), left->GetPosition(), right->GetPosition(),
                      1.5f);
    world.CreateJoint(&pulley);
}

// The dump's joint field lines, without the ones naming bodies or joints by their place in a list.
std::vector<std::string> JointFieldLines(const std::string& text)
{
    std::vector<std::string> lines;
    // Each pass takes one line ended by a newline, and start moves past that newline.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    {
        const std::string line = text.substr(start, end - start);
        // Indexes change when a rebuild reverses the lists, so lines that name a body or joint by
        // index would differ even though the joint is the same.
        if (line.compare(0, 5, "  jd.") == 0 && line.find("= bodies[") == std::string::npos &&
            line.find("= joints[") == std::string::npos)
            lines.push_back(line);
    }
    // Sorting removes the order of the joints, so two dumps compare equal when they hold the same
    // field lines equally often. It does not tell which joint a line belongs to; the motion checks
    // in the test cover that.
    std::sort(lines.begin(), lines.end());
    return lines;
}
} // namespace

TEST(World2DTools, AWorldWithJointsRebuiltFromItsDumpKeepsEveryJointFieldAndStepsToTheSameBytes)
{
    b2World original(b2Vec2(0.0f, -10.0f));
    FillJointDumpScene(original);
    const std::string originalText = DumpText(original);
    // Gears come after every joint they refer to.
    ASSERT_LT(originalText.rfind("b2PrismaticJointDef jd;"), originalText.find("b2GearJointDef jd;"));
    b2World once(b2Vec2(0.0f, 0.0f));
    ASSERT_TRUE(DumpReader(once).Read(originalText));
    b2World twice(b2Vec2(0.0f, 0.0f));
    ASSERT_TRUE(DumpReader(twice).Read(DumpText(once)));
    b2World thrice(b2Vec2(0.0f, 0.0f));
    ASSERT_TRUE(DumpReader(thrice).Read(DumpText(twice)));
    ASSERT_EQ(original.GetJointCount(), once.GetJointCount());
    ASSERT_EQ(original.GetJointCount(), thrice.GetJointCount());
    // The scene's ten joints, one for each branch of DeclareJoint.
    ASSERT_EQ(10, thrice.GetJointCount());
    // Every field of every joint comes back as it was written, whatever the lists' orders.
    const std::vector<std::string> fields = JointFieldLines(originalText);
    EXPECT_EQ(fields, JointFieldLines(DumpText(once)));
    EXPECT_EQ(fields, JointFieldLines(DumpText(thrice)));
    EXPECT_TRUE(DumpText(once) == DumpText(thrice));

    // The first rebuild moves as the original does: the lists' orders change only the solver's
    // rounding, while a joint value the dump lost would move its bodies apart. Each original body
    // is paired with the rebuilt one where it starts (no two share a place).
    std::vector<std::pair<b2Body*, b2Body*>> pairs;
    // Positions are compared exactly, which works because the dump's digits bring back the same
    // floats and neither world has been stepped yet.
    for (b2Body* b = original.GetBodyList(); b; b = b->GetNext())
        for (b2Body* r = once.GetBodyList(); r; r = r->GetNext())
            if (r->GetPosition().x == b->GetPosition().x && r->GetPosition().y == b->GetPosition().y)
                pairs.emplace_back(b, r);
    // A body without a partner makes the count too small, and one with two partners makes it too
    // large.
    ASSERT_EQ(size_t(original.GetBodyCount()), pairs.size());
    float apart = 0.0f;
    // One second only: differences in rounding grow as the bodies move on, and longer runs would
    // blur the line between them and a lost value.
    for (int i = 0; i < 60; ++i)
    {
        original.Step(1.0f / 60.0f, 8, 3);
        once.Step(1.0f / 60.0f, 8, 3);
        // Keeps the largest gap seen in any step, in metres for positions and radians for angles,
        // so bodies that part and meet again still count.
        for (const auto& [b, r] : pairs)
            apart = b2MaxT(apart, b2MaxT((b->GetPosition() - r->GetPosition()).Length(),
                                         std::fabs(b->GetAngle() - r->GetAngle())));
    }
    EXPECT_LT(apart, 0.002f);

    // Worlds rebuilt in the same order step to the same bytes: thrice lists as a fresh first
    // rebuild of the original does.
    b2World fresh(b2Vec2(0.0f, 0.0f));
    // Built from the original's text in a single pass, so its lists are reversed once; thrice had
    // them reversed three times, which comes to the same order.
    ASSERT_TRUE(DumpReader(fresh).Read(originalText));
    for (int i = 0; i < 300; ++i)
    {
        fresh.Step(1.0f / 60.0f, 8, 3);
        thrice.Step(1.0f / 60.0f, 8, 3);
        const std::vector<float> a = StateOf(fresh), b = StateOf(thrice);
        ASSERT_EQ(a.size(), b.size());
        // Exact bits are asked for here, unlike in the comparison with the original above, because
        // these two worlds share their list order and so do their sums in the same sequence.
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "step " << i;
    }
}
