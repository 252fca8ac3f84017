// The contact solver on one hand-made contact (warm starting, the restitution threshold, friction
// limited by the normal impulse, the refused block solver, the two position tests) and in whole
// worlds: a resting box, a bouncing ball, a standing stack.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2ContactSolver.h"
#include "Runtime/Physics2D/Solver/b2StackAllocator.h"

namespace contact_solver
{
namespace
{
// A static slab whose top is y = 0 (island index 0) and a unit box above it (index 1), their
// contact's manifold written by hand: A's top face against B's bottom points.
class OneContact : public ::testing::Test
{
protected:
    void SetUp() override
    {
        b2BodyDef groundDef;
        ground = world.CreateBody(&groundDef);
        b2PolygonShape slab;
        slab.SetAsBox(5.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
        b2Fixture* slabFixture = ground->CreateFixture(&slab, 0.0f);
        b2BodyDef boxDef;
        boxDef.type = b2_dynamicBody;
        boxDef.position.Set(0.0f, 0.5f);
        box = world.CreateBody(&boxDef);
        b2PolygonShape unit;
        unit.SetAsBox(0.5f, 0.5f);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = &unit;
        fixtureDef.density = 1.0f;
        fixtureDef.friction = 0.5f;
        b2Fixture* boxFixture = box->CreateFixture(&fixtureDef, true);
        contact = b2Contact::Create(slabFixture, 0, boxFixture, 0, &world.m_blockAllocator);
        ground->m_islandIndex = 0;
        box->m_islandIndex = 1;
        b2Manifold& m = *contact->GetManifold();
        m.type = b2Manifold::e_faceA;
        m.localNormal.Set(0.0f, 1.0f);
        m.localPoint.Set(0.0f, 0.0f);
        m.radiusA = 0.0f;
        m.radiusB = 0.0f;
        SetPoints({-0.5f, 0.5f});
        positions[0] = {ground->GetWorldCenter(), 0.0f};
        velocities[0] = {b2Vec2(0.0f, 0.0f), 0.0f};
        PlaceBox(0.5f, b2Vec2(0.0f, 0.0f));
        step.dt = 1.0f / 60.0f;
        step.inv_dt = 60.0f;
        step.dtRatio = 1.0f;
        step.velocityIterations = 8;
        step.positionIterations = 3;
        step.warmStarting = true;
    }
    void TearDown() override { b2Contact::Destroy(contact, &world.m_blockAllocator); }

    // The bottom points of B at these x offsets (B's frame), with no stored impulses.
    void SetPoints(std::initializer_list<float> xs)
    {
        b2Manifold& m = *contact->GetManifold();
        m.pointCount = 0;
        for (const float x : xs)
        {
            b2ManifoldPoint& p = m.points[m.pointCount];
            p.localPoint.Set(x, -0.5f);
            p.normalImpulse = 0.0f;
            p.tangentImpulse = 0.0f;
            p.id.key = uint32_t(m.pointCount);
            ++m.pointCount;
        }
    }
    void PlaceBox(float y, const b2Vec2& v)
    {
        positions[1] = {b2Vec2(0.0f, y), 0.0f};
        velocities[1] = {v, 0.0f};
    }
    b2ContactSolverDef Def()
    {
        b2ContactSolverDef def;
        def.step = step;
        def.contacts = &contact;
        def.count = 1;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = &stack;
        return def;
    }

    b2World world{b2Vec2(0.0f, -10.0f)};
    b2Body* ground = nullptr;
    b2Body* box = nullptr;
    b2Contact* contact = nullptr;
    b2Position positions[2];
    b2Velocity velocities[2];
    b2TimeStep step;
    b2StackAllocator stack;
};
} // namespace

TEST_F(OneContact, WarmStartScalesTheStoredImpulsesByTheStepRatioAndAppliesThem)
{
    for (const bool warm : {true, false})
    {
        contact->GetManifold()->points[0].normalImpulse = 2.0f;
        contact->GetManifold()->points[1].normalImpulse = 2.0f;
        contact->GetManifold()->points[0].tangentImpulse = 0.4f;
        step.warmStarting = warm;
        step.dtRatio = 0.5f;
        PlaceBox(0.5f, b2Vec2(0.0f, 0.0f));
        b2ContactSolverDef def = Def();
        b2ContactSolver solver(&def);
        const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
        EXPECT_FLOAT_EQ(warm ? 1.0f : 0.0f, vc.points[0].normalImpulse);
        EXPECT_FLOAT_EQ(warm ? 1.0f : 0.0f, vc.points[1].normalImpulse);
        EXPECT_FLOAT_EQ(warm ? 0.2f : 0.0f, vc.points[0].tangentImpulse);
        solver.InitializeVelocityConstraints();
        solver.WarmStart();
        // Box of mass 1: the normal impulses 1 + 1 push it up by 2 m/s; the tangent impulse
        // along (n.y, -n.x) = (1, 0) pushes it right by 0.2.
        EXPECT_NEAR(warm ? 2.0f : 0.0f, velocities[1].v.y, 1e-5f);
        EXPECT_NEAR(warm ? 0.2f : 0.0f, velocities[1].v.x, 1e-5f);
        EXPECT_EQ(0.0f, velocities[0].v.y) << "the static body takes nothing";
    }
}

TEST_F(OneContact, RestitutionBiasOnlyAboveTheVelocityThreshold)
{
    contact->m_restitution = 0.5f;
    SetPoints({0.0f});
    struct Case
    {
        float approach;
        float bias;
    };
    const Case cases[] = {{0.8f, 0.0f}, {1.0f, 0.0f}, {3.0f, 1.5f}};
    ASSERT_EQ(1.0f, b2_velocityThreshold);
    for (const Case& c : cases)
    {
        PlaceBox(0.5f, b2Vec2(0.0f, -c.approach));
        b2ContactSolverDef def = Def();
        b2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        EXPECT_FLOAT_EQ(c.bias, solver.m_velocityConstraints[0].points[0].velocityBias) << c.approach;
        // Solved, the box leaves at the bias (a restitution of 0.5) or stops.
        solver.SolveVelocityConstraints();
        EXPECT_NEAR(c.bias, velocities[1].v.y, 1e-5f) << c.approach;
    }
}

TEST_F(OneContact, FrictionIsLimitedByTheNormalImpulseBeforeThisIterationsNormalSolve)
{
    step.warmStarting = false;
    SetPoints({0.0f});
    PlaceBox(0.5f, b2Vec2(1.0f, -2.0f));
    b2ContactSolverDef def = Def();
    b2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();
    solver.SolveVelocityConstraints();
    const b2VelocityConstraintPoint& point = solver.m_velocityConstraints[0].points[0];
    // A new contact: no friction in the first iteration, the normal impulse stops the approach.
    EXPECT_EQ(0.0f, point.tangentImpulse);
    EXPECT_FLOAT_EQ(1.0f, velocities[1].v.x);
    EXPECT_NEAR(2.0f, point.normalImpulse, 1e-5f);
    solver.SolveVelocityConstraints();
    // Now limited by that impulse: friction 0.5 x 2 = 1 would stop the slide, the clamp and the
    // box's rotation share it.
    EXPECT_LT(point.tangentImpulse, 0.0f);
    EXPECT_GE(point.tangentImpulse, -0.5f * point.normalImpulse - 1e-6f);
    EXPECT_LT(velocities[1].v.x, 1.0f);
}

TEST_F(OneContact, TangentSpeedDrivesTheSlideTowardsThatSpeed)
{
    step.warmStarting = false;
    contact->m_tangentSpeed = 0.3f;
    contact->m_friction = 10.0f;
    SetPoints({-0.5f, 0.5f});
    PlaceBox(0.5f, b2Vec2(0.0f, -1.0f));
    b2ContactSolverDef def = Def();
    b2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();
    for (int i = 0; i < 30; ++i)
        solver.SolveVelocityConstraints();
    // Friction drives B's point velocity along (1, 0) relative to A towards the tangent speed.
    EXPECT_NEAR(0.3f, velocities[1].v.x + velocities[1].w * 0.5f, 1e-3f);
}

// The block solver inverted the effective mass of two nearly coincident points: its K is
// singular, and the impulses it gave were unbounded.
TEST_F(OneContact, NearlyCoincidentPointsRefuseTheBlockSolverAndSolveTheFirstPointAlone)
{
    SetPoints({0.2f, 0.2f + 1e-6f});
    contact->GetManifold()->points[1].normalImpulse = 0.7f;
    contact->GetManifold()->points[1].tangentImpulse = 0.1f;
    step.warmStarting = false;
    PlaceBox(0.5f, b2Vec2(0.0f, -2.0f));
    b2ContactSolverDef def = Def();
    b2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();
    const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
    ASSERT_EQ(1, vc.pointCount);
    for (int i = 0; i < 8; ++i)
        solver.SolveVelocityConstraints();
    EXPECT_TRUE(std::isfinite(velocities[1].v.y) && std::isfinite(velocities[1].w));
    // One point 0.2 right of the centre stops the approach there: the box takes no more than the
    // approach's impulse, 2 / (1/m + r²/I) with I = 1/6.
    EXPECT_NEAR(0.0f, velocities[1].v.y + velocities[1].w * 0.2f, 1e-4f);
    EXPECT_LT(vc.points[0].normalImpulse, 2.0f);
    EXPECT_GT(vc.points[0].normalImpulse, 1.0f);
    solver.StoreImpulses();
    // The second point took no part: it keeps what it carried into the step.
    EXPECT_EQ(0.7f, contact->GetManifold()->points[1].normalImpulse);
    EXPECT_EQ(0.1f, contact->GetManifold()->points[1].tangentImpulse);
}

TEST_F(OneContact, OverlapOfOneCentimetrePassesThePositionTestButNotTheTimeOfImpactTest)
{
    SetPoints({-0.5f, 0.5f});
    PlaceBox(0.49f, b2Vec2(0.0f, 0.0f));
    {
        b2ContactSolverDef def = Def();
        b2ContactSolver solver(&def);
        EXPECT_TRUE(solver.SolvePositionConstraints());
        // The correction pushed the box up, never past the slop.
        EXPECT_GT(positions[1].c.y, 0.49f);
        EXPECT_LT(positions[1].c.y, 0.5f - b2_linearSlop + 1e-5f);
    }
    PlaceBox(0.49f, b2Vec2(0.0f, 0.0f));
    {
        b2ContactSolverDef def = Def();
        b2ContactSolver solver(&def);
        EXPECT_FALSE(solver.SolveTOIPositionConstraints(0, 1));
    }
    // Deeper than three slops fails the regular test too.
    PlaceBox(0.48f, b2Vec2(0.0f, 0.0f));
    b2ContactSolverDef def = Def();
    b2ContactSolver solver(&def);
    EXPECT_FALSE(solver.SolvePositionConstraints());
}

TEST_F(OneContact, TimeOfImpactCorrectionMovesOnlyTheTwoBodiesNamed)
{
    SetPoints({-0.5f, 0.5f});
    PlaceBox(0.49f, b2Vec2(0.0f, 0.0f));
    b2ContactSolverDef def = Def();
    b2ContactSolver solver(&def);
    // Index 1 is not named: the box counts as infinitely heavy and stays.
    solver.SolveTOIPositionConstraints(0, 0);
    EXPECT_EQ(0.49f, positions[1].c.y);
    solver.SolveTOIPositionConstraints(0, 1);
    EXPECT_GT(positions[1].c.y, 0.49f);
}

TEST(World2DContactSolver, BoxOnTheGroundSettlesWithinTheLinearSlop)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    world2d::AddGround(world);
    b2Body* box = world2d::AddBox(world, b2Vec2(0.0f, 0.6f));
    for (int i = 0; i < 300; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    const float bottom = box->GetPosition().y - world2d::kBoxHalf;
    // Polygons keep their skins apart; what remains is at most the slop.
    const float skins = 2.0f * b2_polygonRadius;
    EXPECT_GT(bottom - skins, -b2_linearSlop - 1e-4f);
    EXPECT_LT(bottom - skins, 1e-4f);
    EXPECT_NEAR(0.0f, box->GetAngle(), 1e-3f);
}

TEST(World2DContactSolver, BallWithRestitutionHalfBouncesToAQuarterOfItsDropHeight)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    world2d::AddGround(world);
    const float radius = 0.25f;
    b2Body* ball = world2d::AddCircle(world, b2Vec2(0.0f, 2.0f + radius), radius, 0.5f);
    bool bounced = false;
    float peak = 0.0f;
    for (int i = 0; i < 240; ++i)
    {
        world.Step(1.0f / 60.0f, 8, 3);
        const float v = ball->GetLinearVelocity().y;
        if (!bounced && v > 0.0f)
            bounced = true;
        if (bounced)
        {
            peak = b2MaxT(peak, ball->GetPosition().y - radius);
            if (v < 0.0f)
                break;
        }
    }
    ASSERT_TRUE(bounced);
    // Half the speed back: a quarter of the height, 0.5 m.
    EXPECT_NEAR(0.5f, peak, 0.02f * 0.5f);
}

TEST(World2DContactSolver, StackOfTenBoxesStandsForAThousandSteps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    world2d::AddGround(world);
    std::vector<b2Body*> boxes;
    for (int i = 0; i < 10; ++i)
        boxes.push_back(world2d::AddBox(world, b2Vec2(0.0f, world2d::kBoxHalf + float(i))));
    for (int i = 0; i < 1000; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NEAR(0.0f, boxes[i]->GetPosition().x, 0.05f) << i;
        EXPECT_NEAR(world2d::kBoxHalf + float(i), boxes[i]->GetPosition().y, 0.1f) << i;
        EXPECT_NEAR(0.0f, boxes[i]->GetAngle(), 0.02f) << i;
    }
}
} // namespace contact_solver
