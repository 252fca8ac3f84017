// Distance and revolute joints in a stepping world: a pendulum keeps its length, a spring
// oscillates about its rest length, a hinge holds its point while the body swings, a motor turns
// at its speed within its torque, and limits stop the swing.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"

namespace
{
constexpr float kStep = 1.0f / 60.0f;

b2Body* AddStatic(b2World& world, const b2Vec2& position)
{
    b2BodyDef def;
    def.position = position;
    return world.CreateBody(&def);
}
} // namespace

TEST(World2DJoints, ARigidDistanceJointKeepsAPendulumAtItsLengthWhileItSwings)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* pivot = AddStatic(world, b2Vec2(0.0f, 10.0f));
    b2Body* bob = world2d::AddCircle(world, b2Vec2(3.0f, 10.0f), 0.25f);
    b2DistanceJointDef def;
    def.Initialize(pivot, bob, b2Vec2(0.0f, 10.0f), bob->GetPosition());
    ASSERT_FLOAT_EQ(3.0f, def.length);
    b2Joint* joint = world.CreateJoint(&def);
    ASSERT_NE(nullptr, joint);
    float lowest = 10.0f, furthestLeft = 10.0f;
    for (int i = 0; i < 180; ++i)
    {
        world.Step(kStep, 8, 3);
        const float length = (bob->GetPosition() - b2Vec2(0.0f, 10.0f)).Length();
        EXPECT_NEAR(3.0f, length, 0.01f) << i;
        lowest = b2MinT(lowest, bob->GetPosition().y);
        furthestLeft = b2MinT(furthestLeft, bob->GetPosition().x);
    }
    // It swung through the bottom and up the other side, not fallen free.
    EXPECT_NEAR(7.0f, lowest, 0.02f);
    EXPECT_LT(furthestLeft, -2.5f);
    EXPECT_GT(joint->GetReactionForce(1.0f / kStep).Length(), 0.0f);
}

TEST(World2DJoints, ASoftDistanceJointOscillatesAboutItsRestLength)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* anchor = AddStatic(world, b2Vec2(0.0f, 0.0f));
    b2Body* bob = world2d::AddCircle(world, b2Vec2(3.0f, 0.0f), 0.25f);
    b2DistanceJointDef def;
    def.Initialize(anchor, bob, b2Vec2(0.0f, 0.0f), bob->GetPosition());
    def.length = 2.0f;
    def.frequencyHz = 1.0f;
    def.dampingRatio = 0.0f;
    world.CreateJoint(&def);
    float nearest = 3.0f;
    for (int i = 0; i < 30; ++i) // half a period pulls it in past the rest length
    {
        world.Step(kStep, 8, 3);
        nearest = b2MinT(nearest, bob->GetPosition().x);
    }
    EXPECT_LT(nearest, 1.5f);
    EXPECT_GT(nearest, 0.5f);
}

TEST(World2DJoints, AHingeHoldsItsPointTurnsWithItsMotorAndStopsAtItsLimits)
{
    struct Case
    {
        const char* what;
        bool motor;
        bool limit;
    };
    for (const Case& c : {Case{"free", false, false}, Case{"motor", true, false}, Case{"limits", false, true}})
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = AddStatic(world, b2Vec2(0.0f, 0.0f));
        // A unit box hinged at its left edge's middle: gravity swings it down about (0, 0).
        b2Body* box = world2d::AddBox(world, b2Vec2(0.5f, 0.0f));
        b2RevoluteJointDef def;
        def.Initialize(ground, box, b2Vec2(0.0f, 0.0f));
        def.enableMotor = c.motor;
        def.motorSpeed = 2.0f;
        def.maxMotorTorque = 1000.0f;
        def.enableLimit = c.limit;
        def.lowerAngle = -0.5f;
        def.upperAngle = 0.25f;
        auto* hinge = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
        ASSERT_NE(nullptr, hinge) << c.what;
        float lowestAngle = 0.0f;
        for (int i = 0; i < 120; ++i)
        {
            world.Step(kStep, 8, 3);
            EXPECT_LT((hinge->GetAnchorB() - b2Vec2(0.0f, 0.0f)).Length(), 0.01f) << c.what << " " << i;
            lowestAngle = b2MinT(lowestAngle, hinge->GetJointAngle());
        }
        if (!c.motor && !c.limit)
        {
            EXPECT_LT(lowestAngle, -1.5f) << c.what; // swung past hanging straight down
        }
        if (c.motor)
        {
            // Strong enough to hold its speed against gravity, counter-clockwise.
            EXPECT_NEAR(2.0f, hinge->GetJointSpeed(), 0.05f) << c.what;
            EXPECT_NEAR(2.0f * 120.0f * kStep, hinge->GetJointAngle(), 0.2f) << c.what;
        }
        if (c.limit)
        {
            EXPECT_GT(lowestAngle, -0.5f - 2.0f * b2_angularSlop) << c.what;
            EXPECT_NEAR(-0.5f, hinge->GetJointAngle(), 2.0f * b2_angularSlop) << c.what;
        }
    }
}
