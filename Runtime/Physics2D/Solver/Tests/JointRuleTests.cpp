// The rules of hinges, sliders, motor and mouse joints that the scenes alone do not show: which
// setters wake a sleeping island and keep the limit impulse, when limits count as equal, and the
// motor and limit behaviour against closed-form angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace
{
// Checks joint rules at their thresholds: a setter called on a sleeping body, a limit span just
// below or above the tolerance, a motor or spring against its cap. Each scenario builds its own
// world with a static anchor and one dynamic body, creates the joint, steps at 1/60 s and reads
// the result through the concrete joint class. Order matters most in the wake test, where the
// world must settle to sleep before the setter is called and nothing may step before the awake
// flag is read.
constexpr float kRuleStep = 1.0f / 60.0f;

// The 1 m square at density 1 has a mass of 1 kg, so in these tests an impulse equals the change
// of velocity it causes. CreateFixture copies the shape, which is why a local one will do.
b2Body* AddRuleBox(b2World& world, b2BodyType type, const b2Vec2& at)
{
    b2BodyDef def;
    def.type = type;
    def.position = at;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    return body;
}

void StepRuleWorld(b2World& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(kRuleStep, 8, 3);
}
} // namespace

TEST(World2DJointRules, MotorSettersWakeEvenUnchangedWhileUnchangedLimitsAndOffsetsWakeNothing)
{
    // The joint number and the cast inside call must agree: the static_cast is unchecked, and a
    // mismatch would be undefined behaviour.
    struct WakeCase
    {
        const char* label;
        int joint; // 0 hinge, 1 slider, 2 motor joint
        std::function<void(b2Joint*)> call;
        bool wakes;
    };
    // "Unchanged" rows pass the value the joint already holds, either a default or one set while
    // building it below. Motor setters wake regardless, while limit and offset setters compare
    // first. NaN differs from any stored number, so that row counts as a change.
    const WakeCase cases[] = {
        {"hinge EnableMotor unchanged", 0, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->EnableMotor(false); },
         true},
        {"hinge SetMotorSpeed unchanged", 0, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(0.0f); },
         true},
        {"hinge SetMaxMotorTorque unchanged", 0,
         [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(0.0f); }, true},
        {"hinge EnableLimit unchanged", 0, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->EnableLimit(true); },
         false},
        {"hinge SetLimits unchanged", 0, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->SetLimits(-0.5f, 0.5f); },
         false},
        {"hinge SetLimits changed", 0, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->SetLimits(-0.5f, 0.6f); },
         true},
        {"hinge SetLimits NaN", 0, [](b2Joint* j) { static_cast<b2RevoluteJoint*>(j)->SetLimits(NAN, 0.5f); }, true},
        {"slider EnableMotor unchanged", 1, [](b2Joint* j) { static_cast<b2PrismaticJoint*>(j)->EnableMotor(false); },
         true},
        {"slider SetMaxMotorForce unchanged", 1,
         [](b2Joint* j) { static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(0.0f); }, true},
        {"slider EnableLimit unchanged", 1, [](b2Joint* j) { static_cast<b2PrismaticJoint*>(j)->EnableLimit(true); },
         false},
        {"slider SetLimits unchanged", 1, [](b2Joint* j) { static_cast<b2PrismaticJoint*>(j)->SetLimits(-0.5f, 0.5f); },
         false},
        {"slider EnableLimit changed", 1, [](b2Joint* j) { static_cast<b2PrismaticJoint*>(j)->EnableLimit(false); },
         true},
        {"motor joint SetLinearOffset unchanged", 2,
         [](b2Joint* j)
         {
             auto* m = static_cast<b2MotorJoint*>(j);
             m->SetLinearOffset(m->GetLinearOffset());
         },
         false},
        {"motor joint SetLinearOffset changed", 2,
         [](b2Joint* j) { static_cast<b2MotorJoint*>(j)->SetLinearOffset(b2Vec2(0.0f, 0.5f)); }, true},
        {"motor joint SetAngularOffset unchanged", 2,
         [](b2Joint* j)
         {
             auto* m = static_cast<b2MotorJoint*>(j);
             m->SetAngularOffset(m->GetAngularOffset());
         },
         false},
    };
    for (const WakeCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef groundDef;
        b2Body* anchor = world.CreateBody(&groundDef);
        // The box starts 1 m below the anchor so that all three joints can bring it to rest: it
        // hangs still from the hinge, slides down to the slider's lower limit at -0.5, or is held
        // by the motor joint's force.
        b2Body* box = AddRuleBox(world, b2_dynamicBody, b2Vec2(0.0f, -1.0f));
        b2Joint* joint = nullptr;
        if (c.joint == 0)
        {
            b2RevoluteJointDef def;
            def.Initialize(anchor, box, b2Vec2(0.0f, 0.0f));
            def.enableLimit = true;
            def.lowerAngle = -0.5f;
            def.upperAngle = 0.5f;
            joint = world.CreateJoint(&def);
        }
        else if (c.joint == 1)
        {
            b2PrismaticJointDef def;
            def.Initialize(anchor, box, b2Vec2(0.0f, -1.0f), b2Vec2(0.0f, 1.0f));
            def.enableLimit = true;
            def.lowerTranslation = -0.5f;
            def.upperTranslation = 0.5f;
            joint = world.CreateJoint(&def);
        }
        else
        {
            b2MotorJointDef def;
            def.Initialize(anchor, box);
            // Well above the box's 10 N weight, so the motor joint holds it still enough to fall
            // asleep.
            def.maxForce = 1000.0f;
            joint = world.CreateJoint(&def);
        }
        // Four seconds leave time to settle and then stay at rest for Box2D's sleep delay. The
        // assertion that follows is essential: with a box that never slept, the rows expecting a
        // wake would pass even if the setter did nothing.
        StepRuleWorld(world, 240);
        ASSERT_FALSE(box->IsAwake()) << c.label;
        c.call(joint);
        // Read straight after the call, with no step between, so the result reflects the setter
        // alone.
        EXPECT_EQ(c.wakes, box->IsAwake()) << c.label;
    }
}

TEST(World2DJointRules, LimitsCloserThanTwiceTheSlopCountAsEqualAndStopTheHingeMotor)
{
    // The spans straddle twice Box2D's slop: the angular slop is 2 degrees, making the threshold 4
    // degrees or 0.0698 rad, and the linear slop of 0.005 m makes it 0.01 m.
    struct EqualCase
    {
        const char* label;
        bool slider;
        float span;
        bool equal;
    };
    const EqualCase cases[] = {
        {"hinge 0.06 rad", false, 0.06f, true},
        {"hinge 0.07 rad", false, 0.07f, false},
        {"slider 0.009 m", true, 0.009f, true},
        {"slider 0.011 m", true, 0.011f, false},
    };
    for (const EqualCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef groundDef;
        b2Body* anchor = world.CreateBody(&groundDef);
        b2Body* box = AddRuleBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        b2Joint* joint;
        if (!c.slider)
        {
            b2RevoluteJointDef def;
            def.Initialize(anchor, box, b2Vec2(0.0f, 0.0f));
            def.enableLimit = true;
            def.lowerAngle = 0.0f;
            def.upperAngle = c.span;
            def.enableMotor = true;
            def.motorSpeed = 1.0f;
            def.maxMotorTorque = 100.0f;
            joint = world.CreateJoint(&def);
        }
        else
        {
            b2PrismaticJointDef def;
            def.Initialize(anchor, box, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
            def.enableLimit = true;
            def.lowerTranslation = 0.0f;
            def.upperTranslation = c.span;
            def.enableMotor = true;
            def.motorSpeed = 1.0f;
            def.maxMotorForce = 100.0f;
            joint = world.CreateJoint(&def);
        }
        // At 1 rad/s or 1 m/s one second would carry the box far beyond any of these spans, so a
        // motor that is allowed to act certainly reaches the upper limit.
        StepRuleWorld(world, 60);
        const b2LimitState state = c.slider ? static_cast<b2PrismaticJoint*>(joint)->GetLimitState()
                                            : static_cast<b2RevoluteJoint*>(joint)->GetLimitState();
        // With unequal limits any other state is accepted; the test does not insist on the upper
        // one.
        EXPECT_EQ(c.equal, state == e_equalLimits) << c.label;
        if (!c.slider)
        {
            // Equal limits hold the hinge at its lower angle with no motor; otherwise the motor
            // carries it to the upper limit.
            const float angle = static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
            EXPECT_NEAR(c.equal ? 0.0f : c.span, angle, 0.02f) << c.label << " at " << angle;
            // The argument is the inverse time step, which turns the stored impulse into a torque.
            // With equal limits the motor must never have run, hence the exact zero; otherwise it
            // is still pressing against the upper limit.
            const float torque = static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(60.0f);
            if (c.equal)
                EXPECT_EQ(0.0f, torque) << c.label;
            else
                EXPECT_GT(torque, 0.0f) << c.label;
        }
    }
}

TEST(World2DJointRules, AHingeMotorTurnsAWheelAtItsSpeedAndALimitedPendulumStaysWithinItsLimits)
{
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef groundDef;
        b2Body* anchor = world.CreateBody(&groundDef);
        b2BodyDef wheelDef;
        wheelDef.type = b2_dynamicBody;
        // The wheel is pinned at its centre, so gravity exerts no torque and the angle depends on
        // the motor alone.
        b2Body* wheel = world.CreateBody(&wheelDef);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        wheel->CreateFixture(&circle, 1.0f);
        b2RevoluteJointDef def;
        def.Initialize(anchor, wheel, b2Vec2(0.0f, 0.0f));
        def.enableMotor = true;
        def.motorSpeed = 0.5f * b2_pi; // 90 degrees per second
        // Reaching the speed within the first step takes about 9 N m for this disc, far below the
        // cap, so there is no run-up and one second gives 1.571 rad, within 1 percent.
        def.maxMotorTorque = 1000.0f;
        auto* hinge = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
        StepRuleWorld(world, 60);
        EXPECT_NEAR(0.5f * b2_pi, hinge->GetJointAngle(), 0.01f * 0.5f * b2_pi);
    }
    {
        // A pendulum released horizontally against limits of plus and minus 30 degrees about
        // hanging straight down.
        b2World world(b2Vec2(0.0f, -10.0f));
        b2BodyDef groundDef;
        b2Body* anchor = world.CreateBody(&groundDef);
        b2Body* bob = AddRuleBox(world, b2_dynamicBody, b2Vec2(0.0f, -2.0f));
        b2RevoluteJointDef def;
        def.Initialize(anchor, bob, b2Vec2(0.0f, 0.0f));
        def.enableLimit = true;
        const float limit = 30.0f / 180.0f * b2_pi;
        def.lowerAngle = -limit;
        def.upperAngle = limit;
        auto* hinge = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
        // The bob starts hanging at angle zero and is pushed sideways. 10 m/s could raise it up to
        // 100 / 20 = 5 m, whereas 30 degrees on a 2 m arm needs just 0.27 m, so it hits the limit
        // hard.
        bob->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
        float widest = 0.0f;
        for (int i = 0; i < 300; ++i)
        {
            world.Step(kRuleStep, 8, 3);
            widest = std::max(widest, std::fabs(hinge->GetJointAngle()));
        }
        // The lower bound proves that the swing really reached the 30 degree stop; the upper one
        // leaves 2 degrees for overshoot on impact.
        EXPECT_GT(widest, 29.0f / 180.0f * b2_pi);
        EXPECT_LT(widest, 32.0f / 180.0f * b2_pi);
    }
}

TEST(World2DJointRules, AMouseJointDampsSpinLimitsItsImpulseAndTreatsFrequencyZeroAsVerySlow)
{
    struct MouseCase
    {
        const char* label;
        float frequency;
        float maxForce;
    };
    // At 5 Hz a 1 kg box 10 m from its target asks for thousands of newtons, so a 2 N cap is
    // certain to be hit in the first step. The other row has a generous cap, leaving the frequency
    // as the deciding factor.
    const MouseCase cases[] = {{"zero frequency", 0.0f, 1000.0f}, {"weak force", 5.0f, 2.0f}};
    for (const MouseCase& c : cases)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2BodyDef groundDef;
        b2Body* anchor = world.CreateBody(&groundDef);
        b2Body* box = AddRuleBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        b2MouseJointDef def;
        def.bodyA = anchor;
        def.bodyB = box;
        def.target.Set(10.0f, 0.0f);
        def.maxForce = c.maxForce;
        def.frequencyHz = c.frequency;
        auto* mouse = static_cast<b2MouseJoint*>(world.CreateJoint(&def));
        box->SetAngularVelocity(1.0f);
        world.Step(kRuleStep, 8, 3);
        // The spin is damped by 0.98 once per step (the anchor is the centre: no other torque).
        EXPECT_NEAR(0.98f, box->GetAngularVelocity(), 1e-5f) << c.label;
        // Passing 1 as the inverse step returns the raw impulse. Its ceiling is the step times
        // maxForce: 2 / 60 = 0.033 for the weak case, 16.7 for the other.
        const float impulse = mouse->GetReactionForce(1.0f).Length();
        EXPECT_LE(impulse, kRuleStep * c.maxForce * 1.0001f) << c.label;
        // The impulse must be tiny yet above zero, which tells a very slow spring from one that is
        // switched off. The weak case must instead sit exactly on its ceiling.
        if (c.frequency == 0.0f)
        {
            // 0.0001 Hz: a spring so slow the first step's pull is nearly nothing.
            EXPECT_GT(impulse, 0.0f) << c.label;
            EXPECT_LT(box->GetLinearVelocity().x, 1e-3f) << c.label;
        }
        else
            EXPECT_NEAR(kRuleStep * c.maxForce, impulse, 1e-4f) << c.label;
    }
}
