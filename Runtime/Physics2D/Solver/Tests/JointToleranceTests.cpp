// Where wheel and pulley position solves count as converged: a wheel at an error of exactly the
// slop is done, a pulley is not, and a wheel's axis is taken at the length it was given.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/b2TimeStep.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace joint_tolerance
{
namespace
{
b2Body* AddBody(b2World& world, const b2Vec2& at, int32_t islandIndex)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = at;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.1f;
    body->CreateFixture(&circle, 1.0f);
    body->m_islandIndex = islandIndex;
    return body;
}

// The island's arrays for a joint's two bodies where they stand, moving as given.
struct JointSolve
{
    JointSolve(b2Joint* joint, const b2Vec2& velocityA = b2Vec2(0, 0), const b2Vec2& velocityB = b2Vec2(0, 0))
        : joint(joint)
    {
        b2Body* bodies[2] = {joint->GetBodyA(), joint->GetBodyB()};
        for (b2Body* body : bodies)
            positions[body->m_islandIndex] = {body->GetWorldCenter(), body->GetAngle()};
        velocities[joint->GetBodyA()->m_islandIndex] = {velocityA, 0.0f};
        velocities[joint->GetBodyB()->m_islandIndex] = {velocityB, 0.0f};
        data.step = {1.0f / 60.0f, 60.0f, 1.0f, 8, 3, false};
        data.positions = positions;
        data.velocities = velocities;
        joint->InitVelocityConstraints(data);
    }
    b2Joint* joint;
    b2Position positions[2];
    b2Velocity velocities[2];
    b2SolverData data;
};

// One position solve after the velocity set-up the island makes first.
bool ConvergedWhereTheyStand(b2Joint* joint)
{
    JointSolve solve(joint);
    return joint->SolvePositionConstraints(solve.data);
}

float NextAbove(float x)
{
    return std::nextafter(x, 1.0f);
}
} // namespace

TEST(World2DJointTolerance, AWheelConvergesAtExactlyTheSlopOnItsUnnormalisedAxisAndAPulleyDoesNot)
{
    struct WheelCase
    {
        const char* label;
        b2Vec2 axis;
        float offset; // of the wheel across the axis
        bool converged;
    };
    const float slop = b2_linearSlop;
    const WheelCase wheels[] = {
        {"unit axis, off by the slop", b2Vec2(1, 0), slop, true},
        {"unit axis, off by just over the slop", b2Vec2(1, 0), NextAbove(slop), false},
        // The error is the offset times the axis's length.
        {"axis of length 2, off by half the slop", b2Vec2(2, 0), 0.5f * slop, true},
        {"axis of length 2, off by the slop", b2Vec2(2, 0), slop, false},
    };
    for (const WheelCase& c : wheels)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2WheelJointDef def;
        def.bodyA = AddBody(world, b2Vec2(0.0f, 0.0f), 0);
        def.bodyB = AddBody(world, b2Vec2(0.0f, c.offset), 1);
        def.localAxisA = c.axis;
        b2Joint* wheel = world.CreateJoint(&def);
        ASSERT_NE(wheel, nullptr) << c.label;
        EXPECT_EQ(ConvergedWhereTheyStand(wheel), c.converged) << c.label;
    }

    struct PulleyCase
    {
        const char* label;
        float stretch; // of the first side beyond its rest length of 0
        bool converged;
    };
    const PulleyCase pulleys[] = {
        {"off by the slop", slop, false},
        {"off by just under the slop", std::nextafter(slop, 0.0f), true},
    };
    for (const PulleyCase& c : pulleys)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2PulleyJointDef def;
        def.bodyA = AddBody(world, b2Vec2(0.0f, -c.stretch), 0);
        def.bodyB = AddBody(world, b2Vec2(5.0f, 0.0f), 1);
        def.groundAnchorA.Set(0.0f, 0.0f);
        def.groundAnchorB.Set(5.0f, 0.0f);
        def.lengthA = 0.0f;
        def.lengthB = 0.0f;
        b2Joint* pulley = world.CreateJoint(&def);
        ASSERT_NE(pulley, nullptr) << c.label;
        EXPECT_EQ(ConvergedWhereTheyStand(pulley), c.converged) << c.label;
    }
}
TEST(World2DJointTolerance, DistanceAndRopeJointsCorrectOnlyWhatTheyHoldAndAtMostTheLargestCorrection)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddBody(world, b2Vec2(0.0f, 0.0f), 0);
    b2Body* b = AddBody(world, b2Vec2(3.0f, 0.0f), 1);

    // Rigid, stretched by 2 m: one position pass shortens it by the largest correction only.
    b2DistanceJointDef rigidDef;
    rigidDef.bodyA = a;
    rigidDef.bodyB = b;
    rigidDef.length = 1.0f;
    b2Joint* rigid = world.CreateJoint(&rigidDef);
    {
        JointSolve solve(rigid);
        EXPECT_FALSE(rigid->SolvePositionConstraints(solve.data));
        const float length = b2Distance(solve.positions[0].c, solve.positions[1].c);
        EXPECT_NEAR(length, 3.0f - b2_maxLinearCorrection, 1e-5f);
    }

    // Soft, stretched the same: the spring is done at once and moves nothing.
    b2DistanceJointDef softDef = rigidDef;
    softDef.frequencyHz = 2.0f;
    softDef.dampingRatio = 0.5f;
    b2Joint* soft = world.CreateJoint(&softDef);
    {
        JointSolve solve(soft);
        EXPECT_TRUE(soft->SolvePositionConstraints(solve.data));
        EXPECT_EQ(solve.positions[0].c, a->GetWorldCenter());
        EXPECT_EQ(solve.positions[1].c, b->GetWorldCenter());
    }

    // Anchors closer than the slop have no direction: separating bodies keep their velocities.
    b2DistanceJointDef closeDef = rigidDef;
    closeDef.localAnchorA.Set(1.499f, 0.0f);
    closeDef.localAnchorB.Set(-1.498f, 0.0f);
    b2Joint* close = world.CreateJoint(&closeDef);
    {
        JointSolve solve(close, b2Vec2(-2.0f, 1.0f), b2Vec2(2.0f, -1.0f));
        close->SolveVelocityConstraints(solve.data);
        EXPECT_EQ(solve.velocities[0].v, b2Vec2(-2.0f, 1.0f));
        EXPECT_EQ(solve.velocities[1].v, b2Vec2(2.0f, -1.0f));
    }

    // A slack rope is inactive and never pushes: bodies closing on each other keep their speed,
    // and no position is corrected.
    b2RopeJointDef ropeDef;
    ropeDef.bodyA = a;
    ropeDef.bodyB = b;
    ropeDef.maxLength = 5.0f;
    auto* rope = static_cast<b2RopeJoint*>(world.CreateJoint(&ropeDef));
    {
        JointSolve solve(rope, b2Vec2(1.0f, 0.0f), b2Vec2(-1.0f, 0.0f));
        EXPECT_EQ(rope->GetLimitState(), e_inactiveLimit);
        rope->SolveVelocityConstraints(solve.data);
        EXPECT_EQ(solve.velocities[0].v, b2Vec2(1.0f, 0.0f));
        EXPECT_EQ(solve.velocities[1].v, b2Vec2(-1.0f, 0.0f));
        EXPECT_EQ(rope->GetReactionForce(60.0f), b2Vec2(0.0f, 0.0f));
        EXPECT_TRUE(rope->SolvePositionConstraints(solve.data));
        EXPECT_EQ(solve.positions[1].c, b->GetWorldCenter());
    }
}
TEST(World2DJointTolerance, AWheelWithoutSpringOrMotorStartsEveryStepWithoutImpulses)
{
    for (const float frequency : {0.0f, 4.0f})
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2WheelJointDef def;
        def.bodyA = AddBody(world, b2Vec2(0.0f, 0.0f), 0);
        def.bodyB = AddBody(world, b2Vec2(0.0f, 0.5f), 1);
        def.frequencyHz = frequency;
        def.dampingRatio = 0.7f;
        b2Joint* wheel = world.CreateJoint(&def);
        // A step that builds up impulses across and along the axis...
        JointSolve solve(wheel, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 3.0f));
        wheel->SolveVelocityConstraints(solve.data);
        ASSERT_NE(wheel->GetReactionForce(60.0f), b2Vec2(0.0f, 0.0f)) << frequency;
        // ...then the next one's set-up with warm starting, the bodies at rest.
        solve.velocities[0] = {b2Vec2(0.0f, 0.0f), 0.0f};
        solve.velocities[1] = {b2Vec2(0.0f, 0.0f), 0.0f};
        solve.data.step.warmStarting = true;
        wheel->InitVelocityConstraints(solve.data);
        const bool warm = frequency > 0.0f;
        EXPECT_EQ(wheel->GetReactionForce(60.0f) != b2Vec2(0.0f, 0.0f), warm) << frequency;
        EXPECT_EQ(solve.velocities[1].v != b2Vec2(0.0f, 0.0f), warm) << frequency;
        EXPECT_EQ(wheel->GetReactionTorque(60.0f), 0.0f) << frequency;
    }
}
} // namespace joint_tolerance
