// The standalone rope: its stretch and bend projections, pinned particles, the wrap of large angle
// errors, and ropes too short to have segments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Physics2D/Solver/b2Draw.h"
#include "Runtime/Physics2D/Solver/b2Rope.h"

namespace
{
struct Rope
{
    explicit Rope(std::vector<b2Vec2> points, std::vector<float> massesIn, float k2 = 1.0f, float k3 = 0.1f)
        : vertices(std::move(points)), masses(std::move(massesIn))
    {
        def.vertices = vertices.data();
        def.count = int32_t(vertices.size());
        def.masses = masses.data();
        def.gravity.Set(0.0f, -10.0f);
        def.damping = 0.5f;
        def.k2 = k2;
        def.k3 = k3;
        rope.Initialize(&def);
    }
    std::vector<b2Vec2> vertices;
    std::vector<float> masses;
    b2RopeDef def;
    b2Rope rope;
};

float TurnAt(const b2Rope& rope, int32_t i)
{
    const b2Vec2* p = rope.GetVertices();
    const b2Vec2 d1 = p[i + 1] - p[i];
    const b2Vec2 d2 = p[i + 2] - p[i + 1];
    return std::atan2(b2Cross(d1, d2), b2Dot(d1, d2));
}

struct SegmentCounter : b2Draw
{
    void DrawPolygonOutline(const b2Vec2*, int32_t, const b2Color&) override {}
    void DrawPolygonFilled(const b2Vec2*, int32_t, const b2Color&) override {}
    void DrawCircleOutline(const b2Vec2&, float, const b2Color&) override {}
    void DrawCircleFilled(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
    void DrawExtra() override {}
    void DrawCapsuleFilled(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
    void DrawLineSegment(const b2Vec2& p1, const b2Vec2&, const b2Color& c) override
    {
        firsts.push_back(p1);
        color = c;
    }
    void DrawTransformAxes(const b2Transform&) override {}
    std::vector<b2Vec2> firsts;
    b2Color color;
};
} // namespace

TEST(Rope2D, StepsWithGravityKeepTheLengthsAndLeavePinnedParticlesInPlace)
{
    // A horizontal rope pinned at its left end swings down and keeps its segment lengths.
    std::vector<b2Vec2> points;
    std::vector<float> masses;
    for (int i = 0; i < 6; ++i)
    {
        points.push_back(b2Vec2(float(i), 0.0f));
        masses.push_back(i == 0 ? 0.0f : 1.0f);
    }
    Rope r(points, masses);
    ASSERT_EQ(6, r.rope.GetVertexCount());
    for (int i = 0; i < 120; ++i)
        r.rope.Step(1.0f / 60.0f, 8);
    const b2Vec2* p = r.rope.GetVertices();
    EXPECT_FLOAT_EQ(0.0f, p[0].x);
    EXPECT_FLOAT_EQ(0.0f, p[0].y);
    EXPECT_EQ(0.0f, r.rope.GetVelocities()[0].x);
    EXPECT_EQ(0.0f, r.rope.GetVelocities()[0].y);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(1.0f, b2Distance(p[i], p[i + 1]), 0.02f) << i;
    EXPECT_LT(p[5].y, -2.0f); // the free end has fallen

    // A zero step changes nothing.
    const std::vector<b2Vec2> before(p, p + 6);
    r.rope.Step(0.0f, 8);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(before[i].x, p[i].x);
        EXPECT_EQ(before[i].y, p[i].y);
    }
}

TEST(Rope2D, OneStretchPassRestoresTheRestLengthOfTwoParticles)
{
    struct StretchCase
    {
        const char* label;
        float massA, massB;
        b2Vec2 movedA, movedB; // where the two particles are moved to before the pass
        b2Vec2 expectA, expectB;
    };
    const StretchCase cases[] = {
        {"both free share the correction", 1.0f, 1.0f, b2Vec2(-0.5f, 0), b2Vec2(1.5f, 0), b2Vec2(0, 0), b2Vec2(1, 0)},
        {"pinned first stays", 0.0f, 1.0f, b2Vec2(0, 0), b2Vec2(3, 0), b2Vec2(0, 0), b2Vec2(1, 0)},
        {"heavier moves less", 3.0f, 1.0f, b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(0.25f, 0), b2Vec2(1.25f, 0)},
    };
    for (const StretchCase& c : cases)
    {
        Rope r({b2Vec2(0, 0), b2Vec2(1, 0)}, {c.massA, c.massB});
        b2Vec2* p = const_cast<b2Vec2*>(r.rope.GetVertices());
        p[0] = c.movedA;
        p[1] = c.movedB;
        r.rope.SolveC2();
        EXPECT_NEAR(c.expectA.x, p[0].x, 1e-6f) << c.label;
        EXPECT_NEAR(c.expectB.x, p[1].x, 1e-6f) << c.label;
        EXPECT_NEAR(1.0f, b2Distance(p[0], p[1]), 1e-6f) << c.label;
    }
    // Two particles have no angle to set or bend: both leave them where they are.
    Rope two({b2Vec2(0, 0), b2Vec2(1, 0)}, {1.0f, 1.0f});
    two.rope.SetAngle(0.5f);
    two.rope.SolveC3();
    EXPECT_EQ(0.0f, two.rope.GetVertices()[1].y);
}

TEST(Rope2D, TheBendPassTurnsInteriorAnglesTowardsTheirRestAngleTheShortWayRound)
{
    std::vector<b2Vec2> points;
    for (int i = 0; i < 5; ++i)
        points.push_back(b2Vec2(float(i), 0.0f));
    Rope straight(points, std::vector<float>(5, 1.0f), 1.0f, 0.5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0.0f, straight.rope.GetRestAngles()[i]);
    straight.rope.SetAngle(0.5f);
    float previousError = 0.5f;
    for (int pass = 0; pass < 40; ++pass)
    {
        straight.rope.SolveC3();
        straight.rope.SolveC2();
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(0.5f, TurnAt(straight.rope, i), 0.05f) << i;
        EXPECT_LT(std::fabs(0.5f - TurnAt(straight.rope, i)), previousError) << i;
    }

    // A turn of -2.5 rad against a rest angle of +1.0: the error of -3.5 is taken as 2π - 3.5, so
    // the turn grows more negative (towards 1.0 - 2π) instead of sweeping back through 0.
    const float turn = -2.5f;
    Rope bent({b2Vec2(-1, 0), b2Vec2(0, 0), b2Vec2(std::cos(turn), std::sin(turn))}, {0.0f, 0.0f, 1.0f}, 1.0f, 0.1f);
    bent.rope.SetAngle(1.0f);
    bent.rope.SolveC3();
    const float after = TurnAt(bent.rope, 0);
    EXPECT_LT(after, turn - 0.01f);
    EXPECT_GT(after, -b2_pi);
}

TEST(Rope2D, ARopeOfFewerThanTwoVerticesStaysEmptyAndStepsAndDrawsNothing)
{
    // A definition of fewer than two vertices used to size its segment and angle arrays negative.
    SegmentCounter draw;
    for (int count : {0, 1, -3})
    {
        b2Vec2 vertex(1.0f, 2.0f);
        float mass = 1.0f;
        b2RopeDef def;
        def.vertices = &vertex;
        def.masses = &mass;
        def.count = count;
        b2Rope rope;
        rope.Initialize(&def);
        EXPECT_EQ(0, rope.GetVertexCount()) << count;
        rope.Step(1.0f / 60.0f, 4);
        rope.SetAngle(0.3f);
        rope.Draw(&draw);
        EXPECT_TRUE(draw.firsts.empty()) << count;
    }
    Rope three({b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)}, {1.0f, 1.0f, 1.0f});
    three.rope.Draw(&draw);
    ASSERT_EQ(2u, draw.firsts.size());
    EXPECT_EQ(1.0f, draw.firsts[1].x);
    EXPECT_FLOAT_EQ(0.4f, draw.color.r);
    EXPECT_FLOAT_EQ(0.5f, draw.color.g);
    EXPECT_FLOAT_EQ(0.7f, draw.color.b);
}
