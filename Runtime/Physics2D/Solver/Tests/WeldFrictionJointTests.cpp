// The weld joint's forms (rigid, soft, between bodies that cannot turn) and the friction joint's
// bounds, each shown by what a stepping world does with its bodies and what the joint reports; and
// which setters of the weld, friction, motor and mouse joints wake their sleeping bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"

namespace
{
constexpr float kWeldStep = 1.0f / 60.0f;

b2Body* AddStaticAt(b2World& world, const b2Vec2& position)
{
    b2BodyDef def;
    def.position = position;
    return world.CreateBody(&def);
}
} // namespace

TEST(World2DWeldFriction, AWeldBetweenBodiesThatCannotTurnKeepsTheirOffsetAndCarriesNoTorque)
{
    // Without rotational inertia on either side the weld has no angular row to solve: its 3x3
    // mass would be singular, so both phases solve the point alone and never turn a body.
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
    b2Body* b = world2d::AddBox(world, b2Vec2(1.5f, 0.5f));
    a->SetFixedRotation(true);
    b->SetFixedRotation(true);
    b2WeldJointDef def;
    def.Initialize(a, b, b2Vec2(0.75f, 0.25f));
    b2Joint* joint = world.CreateJoint(&def);
    a->SetLinearVelocity(b2Vec2(2.0f, 0.0f));
    b->SetLinearVelocity(b2Vec2(0.0f, -3.0f));
    for (int i = 0; i < 120; ++i)
    {
        world.Step(kWeldStep, 8, 3);
        const b2Vec2 offset = b->GetPosition() - a->GetPosition();
        ASSERT_NEAR(1.5f, offset.x, 0.01f) << "step " << i;
        ASSERT_NEAR(0.5f, offset.y, 0.01f) << "step " << i;
        ASSERT_EQ(0.0f, a->GetAngle());
        ASSERT_EQ(0.0f, b->GetAngle());
        ASSERT_EQ(0.0f, joint->GetReactionTorque(1.0f / kWeldStep));
    }
    // The pair moves with the momentum shared between equal masses.
    EXPECT_NEAR(1.0f, a->GetLinearVelocity().x, 0.01f);
    EXPECT_NEAR(-1.5f, a->GetLinearVelocity().y, 0.01f);
    EXPECT_NEAR(1.0f, b->GetLinearVelocity().x, 0.01f);
}

TEST(World2DWeldFriction, ASoftWeldLeavesItsAngularErrorToTheSpringAndARigidOneCorrectsItInPlace)
{
    // A box welded at an anchor it already meets, half a radian off the weld's angle: a rigid weld
    // turns it to the angle in the step's position phase; a soft (and here very slow) one corrects
    // no angle there, and its spring alone turns the box by next to nothing in one step.
    struct Case
    {
        float frequency;
        float lowest, highest; // the box's angle after one step
    };
    const Case cases[] = {{0.0f, 0.45f, 0.55f}, {0.001f, -0.001f, 0.001f}};
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = AddStaticAt(world, b2Vec2(0.0f, 0.0f));
        b2Body* box = world2d::AddBox(world, b2Vec2(1.0f, 0.0f));
        b2WeldJointDef def;
        def.Initialize(ground, box, b2Vec2(0.0f, 0.0f));
        def.referenceAngle = 0.5f;
        def.frequencyHz = c.frequency;
        def.dampingRatio = 1.0f;
        world.CreateJoint(&def);
        world.Step(kWeldStep, 8, 3);
        EXPECT_GE(box->GetAngle(), c.lowest) << c.frequency;
        EXPECT_LE(box->GetAngle(), c.highest) << c.frequency;
    }
}

TEST(World2DWeldFriction, AFrictionJointTakesItsForceAlongTheMotionAndItsTorqueOffTheTurn)
{
    // A unit box (mass 1, inertia 1/6) sliding and turning against a friction joint at its centre
    // for a second: the force shortens the velocity without turning it, and the torque takes
    // maximum torque / inertia off the turn; while both slip the joint reports exactly its bounds.
    struct Case
    {
        b2Vec2 velocity;
        float angularVelocity;
        float maxForce, maxTorque;
        b2Vec2 velocityAfter;
        float angularVelocityAfter;
    };
    const Case cases[] = {
        {b2Vec2(3.0f, 4.0f), 2.0f, 1.0f, 0.1f, b2Vec2(2.4f, 3.2f), 1.4f},
        {b2Vec2(-6.0f, 0.0f), -3.0f, 2.0f, 0.2f, b2Vec2(-4.0f, 0.0f), -1.8f},
        {b2Vec2(0.0f, -1.0f), 1.0f, 0.5f, 0.0f, b2Vec2(0.0f, -0.5f), 1.0f},
    };
    for (const Case& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = AddStaticAt(world, b2Vec2(0.0f, 0.0f));
        b2Body* box = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
        ASSERT_NEAR(1.0f, box->GetMass(), 1e-6f);
        ASSERT_NEAR(1.0f / 6.0f, box->GetInertia(), 1e-6f);
        b2FrictionJointDef def;
        def.Initialize(ground, box, box->GetWorldCenter());
        def.maxForce = c.maxForce;
        def.maxTorque = c.maxTorque;
        b2Joint* joint = world.CreateJoint(&def);
        box->SetLinearVelocity(c.velocity);
        box->SetAngularVelocity(c.angularVelocity);
        for (int i = 0; i < 60; ++i)
        {
            world.Step(kWeldStep, 8, 3);
            ASSERT_NEAR(c.maxForce, joint->GetReactionForce(1.0f / kWeldStep).Length(), 1e-3f) << i;
            ASSERT_NEAR(-std::copysign(c.maxTorque, c.angularVelocity), joint->GetReactionTorque(1.0f / kWeldStep),
                        1e-3f)
                << i;
        }
        EXPECT_NEAR(c.velocityAfter.x, box->GetLinearVelocity().x, 1e-3f) << c.maxForce;
        EXPECT_NEAR(c.velocityAfter.y, box->GetLinearVelocity().y, 1e-3f) << c.maxForce;
        EXPECT_NEAR(c.angularVelocityAfter, box->GetAngularVelocity(), 1e-3f) << c.maxTorque;
    }
}

TEST(World2DWeldFriction, StoringSettersWakeNothingWhileChangedMotorOffsetsWakeBothAndAMouseTargetBodyB)
{
    // Two free boxes at rest, joined, asleep; each call on the joint, then who is awake.
    enum Kind
    {
        kWeld,
        kFriction,
        kMotor,
        kMouse
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct WakeCase
    {
        const char* label;
        Kind kind;
        std::function<void(b2Joint*)> call;
        bool wakesA, wakesB;
    };
    const WakeCase cases[] = {
        {"weld SetFrequency", kWeld, [](b2Joint* j) { static_cast<b2WeldJoint*>(j)->SetFrequency(3.0f); }, false,
         false},
        {"weld SetDampingRatio", kWeld, [](b2Joint* j) { static_cast<b2WeldJoint*>(j)->SetDampingRatio(0.2f); }, false,
         false},
        {"friction SetMaxForce", kFriction, [](b2Joint* j) { static_cast<b2FrictionJoint*>(j)->SetMaxForce(5.0f); },
         false, false},
        {"friction SetMaxTorque", kFriction, [](b2Joint* j) { static_cast<b2FrictionJoint*>(j)->SetMaxTorque(5.0f); },
         false, false},
        {"motor SetMaxForce", kMotor, [](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetMaxForce(5.0f); }, false,
         false},
        {"motor SetMaxTorque", kMotor, [](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetMaxTorque(5.0f); }, false,
         false},
        {"motor SetCorrectionFactor", kMotor,
         [](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetCorrectionFactor(0.9f); }, false, false},
        {"motor SetAngularOffset changed", kMotor,
         [](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetAngularOffset(0.5f); }, true, true},
        {"motor SetAngularOffset NaN", kMotor,
         [nan](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetAngularOffset(nan); }, true, true},
        {"motor SetLinearOffset NaN", kMotor,
         [nan](b2Joint* j)
         {
             auto* motor = static_cast<b2MotorJoint*>(j);
             motor->SetLinearOffset(b2Vec2(motor->GetLinearOffset().x, nan));
         },
         true, true},
        {"mouse SetTarget unchanged", kMouse,
         [](b2Joint* j)
         {
             auto* mouse = static_cast<b2MouseJoint*>(j);
             mouse->SetTarget(mouse->GetTarget());
         },
         false, true},
        {"mouse SetMaxForce", kMouse, [](b2Joint* j) { static_cast<b2MouseJoint*>(j)->SetMaxForce(5.0f); }, false,
         false},
        {"mouse SetFrequency", kMouse, [](b2Joint* j) { static_cast<b2MouseJoint*>(j)->SetFrequency(1.0f); }, false,
         false},
        {"mouse SetDampingRatio", kMouse, [](b2Joint* j) { static_cast<b2MouseJoint*>(j)->SetDampingRatio(0.1f); },
         false, false},
    };
    for (const WakeCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
        b2Body* b = world2d::AddBox(world, b2Vec2(1.5f, 0.0f));
        b2Joint* joint = nullptr;
        switch (c.kind)
        {
        case kWeld:
        {
            b2WeldJointDef def;
            def.Initialize(a, b, b2Vec2(0.75f, 0.0f));
            joint = world.CreateJoint(&def);
            break;
        }
        case kFriction:
        {
            b2FrictionJointDef def;
            def.Initialize(a, b, b2Vec2(0.75f, 0.0f));
            def.maxForce = 1.0f;
            def.maxTorque = 1.0f;
            joint = world.CreateJoint(&def);
            break;
        }
        case kMotor:
        {
            b2MotorJointDef def;
            def.Initialize(a, b);
            joint = world.CreateJoint(&def);
            break;
        }
        case kMouse:
        {
            b2MouseJointDef def;
            def.bodyA = a;
            def.bodyB = b;
            def.target = b->GetPosition();
            def.maxForce = 100.0f;
            joint = world.CreateJoint(&def);
            break;
        }
        }
        ASSERT_NE(nullptr, joint) << c.label;
        for (int i = 0; i < 240; ++i)
            world.Step(kWeldStep, 8, 3);
        ASSERT_FALSE(a->IsAwake()) << c.label;
        ASSERT_FALSE(b->IsAwake()) << c.label;
        c.call(joint);
        EXPECT_EQ(c.wakesA, a->IsAwake()) << c.label;
        EXPECT_EQ(c.wakesB, b->IsAwake()) << c.label;
    }
}
