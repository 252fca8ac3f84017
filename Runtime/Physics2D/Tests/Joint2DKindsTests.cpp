// The spring, fixed, slider, wheel, friction, relative and target joint components, each shown by
// the motion it allows its body, with the stored values their setters clamp.
#include <cmath>

#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
class JointKinds2DTest : public Physics2DFixture
{
protected:
    Rigidbody2D& BoxBody(const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        Rigidbody2D& body = MakeBody(position, rotation);
        AddComponent(body.GetGameObject(), "BoxCollider2D");
        return body;
    }
    static float Angle(Rigidbody2D& body) { return body.GetRotation(); }
};

TEST_F(JointKinds2DTest, ASpringPullsItsBodyPastTheRestLengthAndAtFrequencyZeroHoldsItRigidly)
{
    for (float frequency : {1.0f, 0.0f})
    {
        Rigidbody2D& body = MakeBody(Vector3f(3.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        SpringJoint2D& spring = AddJoint2D<SpringJoint2D>(body);
        spring.SetAutoConfigureDistance(false);
        spring.SetFrequency(frequency);
        spring.SetDistance(1.0f); // the ground point at the origin: stretched by 2
        spring.ReCreate(false);
        ASSERT_NE(nullptr, spring.GetSolverJoint());
        float nearest = 3.0f;
        for (int i = 0; i < 25; ++i) // half a period at 1 Hz
        {
            Step();
            nearest = std::min(nearest, Magnitude(Position2D(body)));
        }
        if (frequency > 0.0f)
            EXPECT_LT(nearest, 0.5f); // overshot the rest length
        else
            EXPECT_NEAR(1.0f, Magnitude(Position2D(body)), 0.01f);
        DestroyObjectHighLevel(&body.GetGameObject());
    }
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    SpringJoint2D& spring = AddJoint2D<SpringJoint2D>(body);
    spring.SetDistance(0.0f);
    spring.SetDampingRatio(2.0f);
    spring.SetFrequency(-1.0f);
    EXPECT_EQ(0.005f, spring.GetDistance());
    EXPECT_EQ(1.0f, spring.GetDampingRatio());
    EXPECT_EQ(0.0f, spring.GetFrequency());
}

TEST_F(JointKinds2DTest, AFixedJointHoldsItsBoxRigidlyOrSpringsBackToItsAngle)
{
    for (float frequency : {0.0f, 5.0f})
    {
        Rigidbody2D& box = BoxBody(Vector3f(1.0f, 0.0f, 0.0f));
        FixedJoint2D& fixed = AddJoint2D<FixedJoint2D>(box);
        fixed.SetAnchor(Vector2f(-1.0f, 0.0f)); // held at a point one unit to its left
        fixed.SetFrequency(frequency);
        fixed.SetDampingRatio(0.5f);
        ASSERT_NE(nullptr, fixed.GetSolverJoint());
        EXPECT_EQ(0.0f, fixed.GetReferenceAngle());
        box.SetAngularVelocity(720.0f);
        float largest = 0.0f;
        for (int i = 0; i < 150; ++i)
        {
            Step();
            largest = std::max(largest, std::fabs(Angle(box)));
        }
        if (frequency == 0.0f)
        {
            EXPECT_LT(largest, 2.0f);
            EXPECT_NEAR(1.0f, Position2D(box).x, 0.01f);
            EXPECT_NEAR(0.0f, Position2D(box).y, 0.01f);
        }
        else
        {
            // It turned away further than the rigid weld lets it, and settled where the spring
            // carries gravity's torque: 9.81 / (I (2 pi 5)^2) radians with I = 1/6.
            EXPECT_GT(largest, 4.0f);
            EXPECT_NEAR(-9.81f / (std::pow(2.0f * 3.1415927f * 5.0f, 2.0f) / 6.0f) * 57.29578f, Angle(box), 0.5f);
            EXPECT_LT(std::fabs(box.GetAngularVelocity()), 5.0f);
        }
        DestroyObjectHighLevel(&box.GetGameObject());
    }
}

TEST_F(JointKinds2DTest, ASliderTakesItsAngleFromTheAnchorsSlidesAlongItAndStopsAtItsLimits)
{
    Rigidbody2D& box = BoxBody(Vector3f(0.0f, 0.0f, 0.0f));
    SliderJoint2D& slider = AddJoint2D<SliderJoint2D>(box);
    slider.SetConnectedAnchor(Vector2f(0.0f, 2.0f)); // straight above the own anchor
    ASSERT_NE(nullptr, slider.GetSolverJoint());
    EXPECT_NEAR(90.0f, slider.GetAngle(), 1e-4f);
    box.SetVelocity(Vector2f(3.0f, 0.0f)); // across the axis: taken away
    Step(25);
    EXPECT_NEAR(0.0f, Position2D(box).x, 0.01f);
    EXPECT_LT(Position2D(box).y, -0.5f); // fell along it
    // Limits in the wrong order store (lower, lower); the translation counts from anchor A to B.
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = 5.0f;
    limits.m_UpperTranslation = 2.0f;
    slider.SetLimits(limits);
    EXPECT_EQ(5.0f, slider.GetLimits().m_UpperTranslation);
    limits.m_LowerTranslation = 1.0f;
    limits.m_UpperTranslation = 2.5f;
    slider.SetLimits(limits);
    Step(100);
    EXPECT_NEAR(2.5f, slider.GetJointTranslation(), 0.02f); // anchor B 2.5 above the box
    EXPECT_NEAR(-0.5f, Position2D(box).y, 0.02f);
    EXPECT_EQ(2, slider.GetLimitState());
    // A motor drives it back up at its speed in world units per second, the translation shrinking.
    JointMotor2D motor;
    motor.m_MotorSpeed = -1.0f;
    slider.SetMotor(motor);
    slider.SetUseLimits(false);
    Step(25);
    EXPECT_NEAR(-1.0f, slider.GetJointSpeed(), 0.02f);
    EXPECT_NEAR(0.0f, Position2D(box).y, 0.05f);
    EXPECT_NEAR(0.0f, Position2D(box).x, 0.01f);
}

TEST_F(JointKinds2DTest, AWheelNeedsABodySagsOnItsSuspensionAndTurnsWithItsMotor)
{
    // The joint sits on the car, its anchor where the wheel hangs; the wheel is the connected body.
    Rigidbody2D& car = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    car.SetBodyType(Rigidbody2D::kStatic);
    Rigidbody2D& wheel = MakeBody(Vector3f(0.0f, -1.0f, 0.0f));
    AddComponent(wheel.GetGameObject(), "CircleCollider2D");
    WheelJoint2D& joint = AddJoint2D<WheelJoint2D>(car);
    joint.SetAnchor(Vector2f(0.0f, -1.0f));
    EXPECT_EQ(nullptr, joint.GetSolverJoint()); // never on the ground
    EXPECT_EQ(0.0f, joint.GetJointSpeed());
    joint.SetConnectedBody(&wheel);
    ASSERT_NE(nullptr, joint.GetSolverJoint());
    JointSuspension2D suspension;
    suspension.m_Frequency = 4.0f;
    suspension.m_DampingRatio = 1.0f;
    joint.SetSuspension(suspension);
    JointMotor2D motor;
    motor.m_MotorSpeed = 180.0f;
    motor.m_MaximumMotorForce = -5.0f;
    joint.SetMotor(motor);
    EXPECT_EQ(0.0f, joint.GetMotor().m_MaximumMotorForce);
    motor.m_MaximumMotorForce = 1000.0f;
    joint.SetMotor(motor);
    wheel.SetVelocity(Vector2f(3.0f, 0.0f)); // across the axis: taken away
    Step(100);
    // At rest where the spring carries the weight: g / (2 pi 4)^2 down the axis (angle 90, up).
    const float omega = 2.0f * 3.1415927f * 4.0f;
    EXPECT_NEAR(-9.81f / (omega * omega), joint.GetJointTranslation(), 0.002f);
    EXPECT_NEAR(0.0f, Position2D(wheel).x, 0.005f);
    // The wheel turns relative to the car at the motor's speed, in degrees per second.
    EXPECT_NEAR(180.0f, joint.GetJointSpeed(), 0.5f);
    EXPECT_NEAR(180.0f, wheel.GetAngularVelocity(), 0.5f);
    EXPECT_EQ(0.0f, joint.GetMotorTorque(0.0f));
}

// A wheel's motor and suspension from a script were stored as given, so a negative torque spun the
// wheel and a negative frequency reached the solver until the next consistency check.
TEST_F(JointKinds2DTest, AWheelClampsItsMotorAndSuspensionAsTheyAreSetAndAppliesTheClampedValues)
{
    Rigidbody2D& car = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    car.SetBodyType(Rigidbody2D::kStatic);
    Rigidbody2D& wheel = MakeBody(Vector3f(0.0f, -1.0f, 0.0f));
    AddComponent(wheel.GetGameObject(), "CircleCollider2D");
    WheelJoint2D& joint = AddJoint2D<WheelJoint2D>(car);
    joint.SetAnchor(Vector2f(0.0f, -1.0f));
    joint.SetConnectedBody(&wheel);
    JointSuspension2D suspension;
    suspension.m_DampingRatio = 2.0f;
    suspension.m_Frequency = -1.0f;
    suspension.m_Angle = 3000000.0f;
    joint.SetSuspension(suspension);
    EXPECT_EQ(1.0f, joint.GetSuspension().m_DampingRatio);
    EXPECT_EQ(0.0f, joint.GetSuspension().m_Frequency);
    EXPECT_EQ(1000000.0f, joint.GetSuspension().m_Angle);
    auto* solver = static_cast<b2WheelJoint*>(joint.GetSolverJoint());
    ASSERT_NE(nullptr, solver);
    EXPECT_EQ(0.0f, solver->GetSpringFrequencyHz());
    EXPECT_EQ(1.0f, solver->GetSpringDampingRatio());
    JointMotor2D motor;
    motor.m_MotorSpeed = -2000000.0f;
    motor.m_MaximumMotorForce = -50.0f;
    joint.SetMotor(motor);
    EXPECT_EQ(-1000000.0f, joint.GetMotor().m_MotorSpeed);
    EXPECT_EQ(0.0f, joint.GetMotor().m_MaximumMotorForce);
    EXPECT_TRUE(joint.GetUseMotor());
    // A motor without torque leaves the wheel as it was: it does not turn.
    wheel.SetGravityScale(0.0f);
    Step(20);
    EXPECT_NEAR(0.0f, wheel.GetAngularVelocity(), 1e-3f);
    EXPECT_NEAR(0.0f, joint.GetMotorTorque(FixedDelta()), 1e-3f);
}

TEST_F(JointKinds2DTest, AFrictionJointSlowsItsBodyByItsMaximumForceAndWithoutOneNotAtAll)
{
    for (float maxForce : {0.0f, 2.0f})
    {
        Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        body.SetAngularDrag(0.0f);
        FrictionJoint2D& friction = AddJoint2D<FrictionJoint2D>(body);
        friction.SetMaxForce(maxForce);
        friction.SetMaxTorque(maxForce);
        body.SetVelocity(Vector2f(4.0f, 0.0f));
        body.SetAngularVelocity(90.0f);
        Step(50);                                                              // a second
        EXPECT_NEAR(4.0f - maxForce, body.GetVelocity().x, 0.02f) << maxForce; // mass 1
        if (maxForce == 0.0f)
            EXPECT_NEAR(90.0f, body.GetAngularVelocity(), 0.5f);
        else
            EXPECT_LT(body.GetAngularVelocity(), 45.0f);
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(JointKinds2DTest, ARelativeJointTakesItsOffsetFromThePosesAndDrivesItsBodyToANewOne)
{
    Rigidbody2D& other = MakeBody(Vector3f(0.0f, 2.0f, 0.0f));
    other.SetBodyType(Rigidbody2D::kStatic);
    Rigidbody2D& body = BoxBody(Vector3f(0.0f, 0.0f, 0.0f), TurnAboutZ(3.1415927f / 2.0f));
    RelativeJoint2D& relative = AddJoint2D<RelativeJoint2D>(body);
    relative.SetConnectedBody(&other);
    ASSERT_NE(nullptr, relative.GetSolverJoint());
    EXPECT_NEAR(2.0f, relative.GetLinearOffset().x, 1e-5f);
    EXPECT_NEAR(0.0f, relative.GetLinearOffset().y, 1e-5f);
    EXPECT_NEAR(-90.0f, relative.GetAngularOffset(), 1e-3f);
    Step(50);
    // Held in that relation against gravity.
    EXPECT_NEAR(0.0f, Position2D(body).y, 0.05f);
    EXPECT_NEAR(0.0f, relative.GetTarget().x, 1e-4f);
    EXPECT_NEAR(0.0f, relative.GetTarget().y, 1e-4f);
    relative.SetAngularOffset(90.0f);
    EXPECT_NEAR(90.0f, relative.GetAngularOffset(), 1e-4f);
    relative.SetAngularOffset(-90.0f);
    relative.SetLinearOffset(Vector2f(3.0f, 0.0f)); // one further below the other body
    Step(150);
    EXPECT_NEAR(-1.0f, Position2D(body).y, 0.05f);
    EXPECT_NEAR(0.0f, Position2D(body).x, 0.05f);
}

TEST_F(JointKinds2DTest, ATargetJointHoldsItsBodyWhereItStandsAndPullsItsAnchorToANewTarget)
{
    Rigidbody2D& body = BoxBody(Vector3f(1.0f, 2.0f, 0.0f));
    TargetJoint2D& target = AddJoint2D<TargetJoint2D>(body);
    ASSERT_NE(nullptr, target.GetSolverJoint());
    EXPECT_EQ(Vector2f(1.0f, 2.0f), target.GetTarget());
    EXPECT_EQ(5.0f, target.GetFrequency());
    EXPECT_EQ(1.0f, target.GetDampingRatio());
    Step(50);
    // A 5 Hz spring against gravity sags by g / (2 pi 5)^2.
    EXPECT_NEAR(2.0f - 9.81f / std::pow(2.0f * 3.1415927f * 5.0f, 2.0f), Position2D(body).y, 0.005f);
    target.SetTarget(Vector2f(4.0f, 2.0f));
    Step(100);
    EXPECT_NEAR(4.0f, Position2D(body).x, 0.01f);
    target.SetFrequency(-1.0f);
    target.SetDampingRatio(2.0f);
    EXPECT_EQ(0.0f, target.GetFrequency());
    EXPECT_EQ(1.0f, target.GetDampingRatio());
}
} // namespace
