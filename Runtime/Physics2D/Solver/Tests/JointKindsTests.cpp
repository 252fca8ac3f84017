// The rope, prismatic, weld, friction, motor, mouse and wheel joints in a stepping world, each
// shown by the motion it leaves the bodies: what it holds, what it lets go and what it drives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"

namespace
{
// Builds small Box2D worlds that pair a fixed body with a moving one, ties them with a joint,
// steps 1/60 s at a time and compares the resulting pose, speed or reaction with a closed-form
// value. A stepping test fills the definition, gets the joint from CreateJoint, downcasts it where
// it needs the joint's own getters, sets starting velocities, then steps and reads. Worlds made
// inside a loop keep one parameter set from disturbing the next. The closing test takes no steps:
// it captures what Dump prints to standard output and compares the text. Bodies and joints belong
// to their world and go with it.
constexpr float kKindsStep = 1.0f / 60.0f;

// A default b2BodyDef is static, so joint impulses cannot move this body and gravity does not act
// on it. It gets no fixture, which is why a box or wheel can start at the same position without a
// contact pushing it away. The world owns the returned pointer, so callers must not delete it.
b2Body* AddAnchorBody(b2World& world, const b2Vec2& position)
{
    b2BodyDef def;
    def.position = position;
    return world.CreateBody(&def);
}

// Runs 8 velocity and 3 position iterations per step, the same counts as the loops that call Step
// themselves to check every step. Sixty steps are one simulated second; several expected values
// below rely on that.
void StepKinds(b2World& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(kKindsStep, 8, 3);
}
} // namespace

TEST(World2DJointKinds, UnknownCodesMakeNoJoint)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
    b2Body* b = world2d::AddBox(world, b2Vec2(1.0f, 0.0f));
    // In Box2D's enumeration 0 is e_unknownJoint and 12 is one past the last kind, so the two
    // codes probe both ends of the range. The base b2JointDef is enough because the kind is chosen
    // from its type field.
    for (int code : {0, 12})
    {
        b2JointDef def;
        def.type = b2JointType(code);
        def.bodyA = a;
        def.bodyB = b;
        EXPECT_EQ(nullptr, world.CreateJoint(&def)) << code;
    }
    // A refused definition must also leave the world's joint count untouched, not merely return
    // null.
    EXPECT_EQ(0, world.GetJointCount());
}

TEST(World2DJointKinds, ARopeLetsItsBobFallFreelyUntilTautThenHoldsItAtTheMaximumLength)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* pivot = AddAnchorBody(world, b2Vec2(0.0f, 10.0f));
    b2Body* bob = world2d::AddCircle(world, b2Vec2(0.0f, 9.0f), 0.25f);
    b2RopeJointDef def;
    def.bodyA = pivot;
    def.bodyB = bob;
    // Zero local anchors put the rope's ends at the two body origins, so its length is simply the
    // distance from pivot to bob: 1 m at the start, against a maximum of 3 m.
    def.localAnchorA.SetZero();
    def.localAnchorB.SetZero();
    def.maxLength = 3.0f;
    auto* rope = static_cast<b2RopeJoint*>(world.CreateJoint(&def));
    ASSERT_NE(nullptr, rope);
    // Slack: the first steps are free fall (no impulse keeps it up).
    StepKinds(world, 10);
    // Ten steps last 1/6 s, so this gives 9 - 0.139 = 8.861. The integrator updates velocity
    // before position and really falls 10 h^2 * 55 = 0.153, to 8.847; the 0.03 tolerance has to
    // cover that gap of about 0.014.
    const float freeFall = 9.0f - 0.5f * 10.0f * (10 * kKindsStep) * (10 * kKindsStep);
    EXPECT_NEAR(freeFall, bob->GetPosition().y, 0.03f);
    EXPECT_EQ(e_inactiveLimit, rope->GetLimitState());
    // The 2 m of slack is used up after roughly 0.63 s, about 38 steps into the fall, so these 120
    // steps take in the jerk when the rope goes taut as well as the hanging that follows. The
    // length is checked after each step because an overshoot could have been corrected by the end.
    for (int i = 0; i < 120; ++i)
    {
        world.Step(kKindsStep, 8, 3);
        EXPECT_LT((bob->GetPosition() - b2Vec2(0.0f, 10.0f)).Length(), 3.0f + 2.0f * b2_linearSlop) << i;
    }
    // The pivot is at 10 and the rope is 3 long, so the bob hangs at 7. The reaction below is
    // requested with the inverse step because the joint stores an impulse, and impulse divided by
    // time is the force to compare with the weight.
    EXPECT_NEAR(7.0f, bob->GetPosition().y, 0.02f);
    // Hanging, it carries the bob's weight upwards.
    EXPECT_NEAR(10.0f * bob->GetMass(), rope->GetReactionForce(1.0f / kKindsStep).Length(), 0.5f);
}

TEST(World2DJointKinds, ASliderKeepsItsBoxOnTheAxisUnturnedDrivesItAndStopsItAtItsLimit)
{
    // The limit case also runs the motor: gravity alone would slide the box away from the lower
    // stop, so the motor has to drive it there.
    struct Case
    {
        const char* what;
        bool motor;
        bool limit;
    };
    for (const Case& c : {Case{"free", false, false}, Case{"motor", true, false}, Case{"limit", true, true}})
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
        b2Body* box = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
        b2PrismaticJointDef def;
        // Down a 45 degree slope: gravity alone slides the box along it.
        const float r = std::sqrt(0.5f);
        // The axis is passed in world space and points right and down. Positive translation is
        // therefore downhill, and the negative motor speed is uphill.
        def.Initialize(ground, box, b2Vec2(0.0f, 0.0f), b2Vec2(r, -r));
        def.enableMotor = c.motor;
        def.motorSpeed = -1.0f; // back up the slope
        // Gravity pulls along the slope with 10 * 0.707 = 7.07 N on the 1 kg box, so 100 N leaves
        // the motor plenty to hold its speed.
        def.maxMotorForce = 100.0f;
        def.enableLimit = c.limit;
        def.lowerTranslation = -0.5f;
        def.upperTranslation = 2.0f;
        auto* slider = static_cast<b2PrismaticJoint*>(world.CreateJoint(&def));
        // Left free, this spin would turn the box by 3 radians during the 60 steps, so an angle
        // near zero shows that the joint removed it.
        box->SetAngularVelocity(3.0f); // turning is not allowed
        StepKinds(world, 60);
        const b2Vec2 p = box->GetPosition();
        // The axis through the origin is the line y = -x, so x + y measures how far the box has
        // strayed from it.
        EXPECT_NEAR(0.0f, p.x + p.y, 0.01f) << c.what; // on the line
        EXPECT_NEAR(0.0f, box->GetAngle(), 0.01f) << c.what;
        if (!c.motor)
        {
            // a = g sin 45, stepped: a h^2 n (n + 1) / 2 after n steps.
            const float expected = 10.0f * r * kKindsStep * kKindsStep * 60.0f * 61.0f / 2.0f;
            // The sum comes to 7.07 * 1830 / 3600 = 3.59 m. That lies beyond upperTranslation, so
            // this case would also fail if the limit acted while disabled.
            EXPECT_NEAR(expected, slider->GetJointTranslation(), 0.01f) << c.what;
        }
        else if (!c.limit)
        {
            EXPECT_NEAR(-1.0f, slider->GetJointSpeed(), 0.01f) << c.what;
            // One second at -1 m/s ends 1 m uphill, well past the -0.5 lower limit that is
            // switched off here.
            EXPECT_NEAR(-1.0f, slider->GetJointTranslation(), 0.05f) << c.what;
        }
        else
        {
            // At 1 m/s the stop is reached after about half a second; the rest of the run checks
            // that the motor keeps pushing without forcing the box through it.
            EXPECT_NEAR(-0.5f, slider->GetJointTranslation(), 2.0f * b2_linearSlop) << c.what;
            EXPECT_EQ(e_atLowerLimit, slider->GetLimitState()) << c.what;
        }
    }
}

TEST(World2DJointKinds, ARigidWeldHoldsItsBoxAndASoftOneSpringsBackToItsAngle)
{
    // Zero frequency makes the weld rigid in angle as well; a positive one turns the angular part
    // into a damped spring, while the anchor point stays rigidly held.
    for (float frequency : {0.0f, 4.0f})
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* ground = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
        b2Body* box = world2d::AddBox(world, b2Vec2(1.0f, 0.0f));
        b2WeldJointDef def;
        // The weld sits at the ground's origin, 1 m left of the box's centre, so the anchor in the
        // box's frame is (-1, 0). The offset gives gravity a lever arm: 1 kg at 1 m loads the weld
        // with 10 N m.
        def.Initialize(ground, box, b2Vec2(0.0f, 0.0f));
        def.frequencyHz = frequency;
        def.dampingRatio = 0.7f;
        world.CreateJoint(&def);
        box->SetAngularVelocity(2.0f);
        // The peak is tracked over the 3 seconds because the final angle alone could not show that
        // the soft weld had yielded first.
        float largest = 0.0f;
        for (int i = 0; i < 180; ++i)
        {
            world.Step(kKindsStep, 8, 3);
            largest = b2MaxT(largest, std::fabs(box->GetAngle()));
            // The anchor point on the box stays at the ground's origin either way.
            EXPECT_LT(b2Mul(box->GetTransform(), b2Vec2(-1.0f, 0.0f)).Length(), 0.02f) << frequency << " " << i;
        }
        if (frequency == 0.0f)
            EXPECT_LT(largest, 0.05f); // held, against gravity's torque too
        else
        {
            EXPECT_GT(largest, 0.1f); // it turned away...
            // ...and settled where the spring balances gravity's torque: well short of the turn.
            EXPECT_LT(std::fabs(box->GetAngle()), 0.1f);
            EXPECT_LT(std::fabs(box->GetAngularVelocity()), 0.05f);
        }
    }
}

TEST(World2DJointKinds, AFrictionJointSlowsByItsMaximumForceAndNothingWithoutOne)
{
    // With zero as both the force and torque limit the joint exists but can apply nothing, which
    // gives the baseline for the second pass.
    for (float maxForce : {0.0f, 1.0f})
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
        b2Body* box = world2d::AddBox(world, b2Vec2(0.0f, 0.0f)); // mass 1
        b2FrictionJointDef def;
        // Anchoring at the centre of mass keeps the friction force from producing a torque, so the
        // slide and the spin can be checked independently.
        def.Initialize(ground, box, box->GetWorldCenter());
        def.maxForce = maxForce;
        def.maxTorque = maxForce;
        world.CreateJoint(&def);
        box->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
        box->SetAngularVelocity(2.0f);
        StepKinds(world, 60);
        // A force of 1 on a mass of 1 takes 1 m/s off in a second; the torque slows the turn too.
        EXPECT_NEAR(5.0f - maxForce, box->GetLinearVelocity().x, 0.02f) << maxForce;
        EXPECT_NEAR(0.0f, box->GetLinearVelocity().y, 1e-4f) << maxForce;
        // World gravity is zero, so with no torque available the spin must come through unchanged.
        if (maxForce == 0.0f)
            EXPECT_NEAR(2.0f, box->GetAngularVelocity(), 1e-4f);
        else
            EXPECT_LT(box->GetAngularVelocity(), 1.0f);
    }
}

TEST(World2DJointKinds, AMotorJointDrivesItsBodyToTheOffsetAndHoldsItThere)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
    b2Body* box = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
    b2MotorJointDef def;
    // Initialize takes the offsets from the current poses. Both bodies start at the origin, so the
    // joint would hold the box where it is until the setters below move the goal.
    def.Initialize(ground, box);
    EXPECT_FLOAT_EQ(0.0f, def.linearOffset.Length());
    def.maxForce = 100.0f;
    def.maxTorque = 100.0f;
    auto* motor = static_cast<b2MotorJoint*>(world.CreateJoint(&def));
    // The offset is the wanted position of the box in the ground body's frame; the ground sits
    // unrotated at the origin, so it can be compared directly with world coordinates. The 100 N
    // limit must cover the box's 10 N weight and still leave force to lift it.
    motor->SetLinearOffset(b2Vec2(2.0f, 1.0f));
    motor->SetAngularOffset(0.5f);
    StepKinds(world, 180);
    EXPECT_NEAR(2.0f, box->GetPosition().x, 0.05f);
    EXPECT_NEAR(1.0f, box->GetPosition().y, 0.05f);
    EXPECT_NEAR(0.5f, box->GetAngle(), 0.02f);
    // With no correction it only damps the relative motion: gravity's pull is matched, no more.
    motor->SetCorrectionFactor(0.0f);
    // The new goal is 5 m to the left, so any remaining position correction would show clearly in
    // x. Changing the offset also wakes the box, which may have fallen asleep while being held;
    // otherwise the steps below would prove nothing.
    motor->SetLinearOffset(b2Vec2(-3.0f, 1.0f));
    StepKinds(world, 60);
    EXPECT_NEAR(2.0f, box->GetPosition().x, 0.05f);
}

TEST(World2DJointKinds, AMouseJointPullsItsPointToTheTargetWithinItsForce)
{
    // The strong joint should arrive at the target, while the weak one stays limited by its force
    // throughout and must still be on its way after one second.
    for (float maxForce : {1000.0f, 2.0f})
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* ground = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
        b2Body* box = world2d::AddBox(world, b2Vec2(0.0f, 0.0f));
        b2MouseJointDef def;
        def.bodyA = ground;
        def.bodyB = box;
        // The target is in world space and localAnchorB in the box's frame. Both denote the box's
        // centre here, so the spring has no stretch until SetTarget moves the goal 3 m away.
        def.target = b2Vec2(0.0f, 0.0f);
        def.localAnchorB = b2Vec2(0.0f, 0.0f);
        def.maxForce = maxForce;
        def.frequencyHz = 5.0f;
        def.dampingRatio = 1.0f;
        auto* mouse = static_cast<b2MouseJoint*>(world.CreateJoint(&def));
        mouse->SetTarget(b2Vec2(3.0f, 0.0f));
        StepKinds(world, 60);
        if (maxForce > 100.0f)
            EXPECT_NEAR(3.0f, box->GetPosition().x, 0.02f);
        else
        {
            // At most 2 N on 1 kg for 60 steps: no further than a h^2 n (n + 1) / 2.
            EXPECT_GT(box->GetPosition().x, 0.5f);
            // The bound is 2 * 1830 / 3600 = 1.017 m plus a rounding margin, about a third of the
            // way to the target. The lower bound above rules out a joint that does not pull.
            EXPECT_LT(box->GetPosition().x, 2.0f * kKindsStep * kKindsStep * 60.0f * 61.0f / 2.0f + 1e-4f);
        }
        EXPECT_NEAR(0.0f, box->GetPosition().y, 1e-3f);
    }
}

TEST(World2DJointKinds, AWheelSagsOnItsSpringTurnsWithItsMotorAndSlidesFreelyWithoutASpring)
{
    // The rigid case has frequency zero, which for this joint means no spring at all: the wheel is
    // kept on the axis but may slide along it.
    struct Case
    {
        const char* what;
        float frequency;
        bool motor;
    };
    for (const Case& c : {Case{"spring", 2.0f, false}, Case{"motor", 2.0f, true}, Case{"rigid", 0.0f, false}})
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* car = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
        b2Body* wheel = world2d::AddCircle(world, b2Vec2(0.0f, 0.0f), 0.5f);
        b2WheelJointDef def;
        // The suspension axis is vertical, so gravity acts along it and translation is negative
        // when the wheel sinks.
        def.Initialize(car, wheel, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 1.0f));
        def.frequencyHz = c.frequency;
        def.dampingRatio = 1.0f;
        def.enableMotor = c.motor;
        def.motorSpeed = 3.0f;
        def.maxMotorTorque = 1000.0f;
        auto* joint = static_cast<b2WheelJoint*>(world.CreateJoint(&def));
        wheel->SetLinearVelocity(b2Vec2(2.0f, 0.0f)); // across the axis: not allowed
        StepKinds(world, 120);
        EXPECT_NEAR(0.0f, wheel->GetPosition().x, 0.01f) << c.what;
        // Mass cancels in the balance, leaving g / omega^2: at 2 Hz omega is 12.57, so the sag is
        // 10 / 157.9 = 0.063 m. Without a spring 120 steps of free fall cover 10 * 7260 / 3600 =
        // 20.2 m, comfortably below the -15 bound.
        if (c.frequency > 0.0f)
        {
            // Critically damped at rest where k x = m g, with k = m (2 pi f)^2.
            const float omega = 2.0f * b2_pi * c.frequency;
            EXPECT_NEAR(-10.0f / (omega * omega), joint->GetJointTranslation(), 0.01f) << c.what;
        }
        else
            EXPECT_LT(joint->GetJointTranslation(), -15.0f) << c.what; // fell along the axis
        // For the wheel joint GetJointSpeed is the relative turning rate, not the sliding speed:
        // the case without a spring is falling at about 20 m/s here and still has to report zero.
        if (c.motor)
            EXPECT_NEAR(3.0f, joint->GetJointSpeed(), 0.01f) << c.what;
        else
            EXPECT_NEAR(0.0f, joint->GetJointSpeed(), 0.01f) << c.what;
    }
}

namespace
{
// A joint's dump, with its bodies numbered as the world's dump numbers them.
std::string DumpOf(b2Joint& joint, int indexA, int indexB, int index)
{
    // Dump names bodies by m_islandIndex and the joint by m_index, so both are overwritten with
    // the numbers the expected text uses. Set them before the capture starts, as Dump reads them
    // while printing.
    joint.GetBodyA()->m_islandIndex = indexA;
    joint.GetBodyB()->m_islandIndex = indexB;
    joint.m_index = index;
    // GoogleTest allows one stdout capture at a time, so this call must be paired with
    // GetCapturedStdout before DumpOf is used again.
    testing::internal::CaptureStdout();
    joint.Dump();
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST(World2DJointKinds, EachJointDumpsItsDefinitionAsTextThatRebuildsIt)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddAnchorBody(world, b2Vec2(0.0f, 0.0f));
    b2Body* b = world2d::AddBox(world, b2Vec2(2.0f, 0.0f));

    b2DistanceJointDef distance;
    // The anchors arrive in world space: (2, 0.5) becomes (0, 0.5) in the frame of the box at x =
    // 2, and the length is sqrt(4 + 0.25) = 2.0616.
    distance.Initialize(a, b, b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.5f));
    distance.collideConnected = true;
    distance.frequencyHz = 4.0f;
    distance.dampingRatio = 0.25f;
    // The three indices all differ, so swapping the bodies, or a body with the joint, would change
    // the text.
    EXPECT_EQ("  b2DistanceJointDef jd;\n"
              "  jd.bodyA = bodies[3];\n"
              "  jd.bodyB = bodies[7];\n"
              "  jd.collideConnected = bool(1);\n"
              "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, 5.000000000000000e-01f);\n"
              "  jd.length = 2.061552762985229e+00f;\n"
              "  jd.frequencyHz = 4.000000000000000e+00f;\n"
              "  jd.dampingRatio = 2.500000000000000e-01f;\n"
              "  joints[2] = m_world->CreateJoint(&jd);\n",
              DumpOf(*world.CreateJoint(&distance), 3, 7, 2));

    // The slider's axis is dumped as the joint keeps it: normalised.
    b2PrismaticJointDef prismatic;
    // The world anchor (1, 0) lies midway between the bodies, giving local anchors of 1 and -1.
    // The axis has length 2 on purpose, so that normalising it shows in the dump.
    prismatic.Initialize(a, b, b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 2.0f));
    prismatic.enableLimit = true;
    prismatic.upperTranslation = 1.5f;
    prismatic.maxMotorForce = 8.0f;
    EXPECT_EQ("  b2PrismaticJointDef jd;\n"
              "  jd.bodyA = bodies[0];\n"
              "  jd.bodyB = bodies[1];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.localAnchorA.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(-1.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
              "  jd.referenceAngle = 0.000000000000000e+00f;\n"
              "  jd.enableLimit = bool(1);\n"
              "  jd.lowerTranslation = 0.000000000000000e+00f;\n"
              "  jd.upperTranslation = 1.500000000000000e+00f;\n"
              "  jd.enableMotor = bool(0);\n"
              "  jd.motorSpeed = 0.000000000000000e+00f;\n"
              "  jd.maxMotorForce = 8.000000000000000e+00f;\n"
              "  joints[0] = m_world->CreateJoint(&jd);\n",
              DumpOf(*world.CreateJoint(&prismatic), 0, 1, 0));

    // The others: their definition's declaration and their own fields in order.
    b2RopeJointDef rope;
    b2RevoluteJointDef revolute;
    b2WeldJointDef weld;
    b2FrictionJointDef friction;
    b2MotorJointDef motor;
    b2WheelJointDef wheel;
    // Assigned directly, without Initialize, the axis keeps its length of 2. Unlike the slider,
    // the wheel joint must dump it exactly as given.
    wheel.localAxisA.Set(0.0f, 2.0f);
    // def points at the local definitions above, which have to outlive the table. The entries in
    // fields are line beginnings without the "  jd." prefix, so default values need not be spelled
    // out.
    struct Case
    {
        b2JointDef* def;
        const char* declaration;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {&rope, "b2RopeJointDef", {"localAnchorA.Set(", "localAnchorB.Set(", "maxLength = "}},
        {&revolute,
         "b2RevoluteJointDef",
         {"localAnchorA.Set(", "localAnchorB.Set(", "referenceAngle = ", "enableLimit = bool(",
          "lowerAngle = ", "upperAngle = ", "enableMotor = bool(", "motorSpeed = ", "maxMotorTorque = "}},
        {&weld,
         "b2WeldJointDef",
         {"localAnchorA.Set(", "localAnchorB.Set(", "referenceAngle = ", "frequencyHz = ", "dampingRatio = "}},
        {&friction, "b2FrictionJointDef", {"localAnchorA.Set(", "localAnchorB.Set(", "maxForce = ", "maxTorque = "}},
        {&motor,
         "b2MotorJointDef",
         {"linearOffset.Set(", "angularOffset = ", "maxForce = ", "maxTorque = ", "correctionFactor = "}},
        {&wheel,
         "b2WheelJointDef",
         {"localAnchorA.Set(", "localAnchorB.Set(", "localAxisA.Set(0.000000000000000e+00f, 2.000000000000000e+00f)",
          "enableMotor = bool(", "motorSpeed = ", "maxMotorTorque = ", "frequencyHz = ", "dampingRatio = "}},
    };
    for (const Case& c : cases)
    {
        // These definitions skipped Initialize, so the bodies must be filled in before
        // CreateJoint. The base pointer suffices because the type field selects the joint class.
        c.def->bodyA = a;
        c.def->bodyB = b;
        const std::string text = DumpOf(*world.CreateJoint(c.def), 1, 0, 5);
        std::vector<std::string> lines;
        // Cuts the text at each newline; anything after the last newline would be dropped, so the
        // dump is expected to end with one.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        // The five extra lines are the declaration, two bodies, collideConnected and the closing
        // CreateJoint call; a rope with three fields gives eight. It has to be an ASSERT because
        // the indexing below would otherwise run past the vector.
        ASSERT_EQ(c.fields.size() + 5, lines.size()) << c.declaration << "\n" << text;
        EXPECT_EQ(std::string("  ") + c.declaration + " jd;", lines[0]);
        EXPECT_EQ("  jd.bodyA = bodies[1];", lines[1]);
        EXPECT_EQ("  jd.bodyB = bodies[0];", lines[2]);
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(0u, lines[4 + i].find("  jd." + c.fields[i])) << c.declaration << ": " << lines[4 + i];
        EXPECT_EQ("  joints[5] = m_world->CreateJoint(&jd);", lines.back());
    }

    // The mouse joint says it cannot.
    b2MouseJointDef mouse;
    // The joint still has to be created properly, since the message comes from its own Dump; the
    // indices passed to DumpOf do not appear in it.
    mouse.bodyA = a;
    mouse.bodyB = b;
    mouse.target.Set(2.0f, 0.0f);
    mouse.maxForce = 10.0f;
    EXPECT_EQ("Mouse joint dumping is not supported.\n", DumpOf(*world.CreateJoint(&mouse), 0, 1, 0));
}
