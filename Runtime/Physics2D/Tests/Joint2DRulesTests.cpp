// What the 2D joints keep beside the closed forms of their motion: distances kept or pulled to, a
// spring's period, hinge limits given in either order, the reference angle a joint keeps or drops,
// and every joint kind once its connected body is gone.
#include <cmath>
#include <functional>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
class JointRules2DTest : public Physics2DFixture
{
protected:
    Rigidbody2D& StaticBody(const Vector3f& position)
    {
        Rigidbody2D& body = MakeBody(position);
        body.SetBodyType(Rigidbody2D::kStatic);
        return body;
    }
};

TEST_F(JointRules2DTest, ADistanceJointKeepsTheDistanceItFindsOrPullsToTheOneItIsGiven)
{
    const struct
    {
        bool automatic;
        float distance; // set before the joint is made
        float kept;
    } cases[] = {{true, 1.0f, 3.0f}, {false, 1.0f, 1.0f}, {false, 0.0f, 0.005f}, {false, 5000000.0f, 1000000.0f}};
    for (const auto& c : cases)
    {
        Rigidbody2D& post = StaticBody(Vector3f(0.0f, 0.0f, 0.0f));
        Rigidbody2D& body = MakeBody(Vector3f(3.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        DistanceJoint2D& joint = AddJoint2D<DistanceJoint2D>(body);
        joint.SetEnabled(false);
        joint.SetAutoConfigureDistance(c.automatic);
        joint.SetDistance(c.distance);
        joint.SetConnectedBody(&post);
        joint.SetEnabled(true);
        ASSERT_NE(nullptr, joint.GetSolverJoint());
        EXPECT_EQ(c.kept, joint.GetDistance()) << c.distance;
        if (c.kept <= 3.0f)
        {
            Step(100);
            EXPECT_NEAR(c.kept, Magnitude(Position2D(body)), 0.01f) << c.distance;
        }
        DestroyObjectHighLevel(&body.GetGameObject());
        DestroyObjectHighLevel(&post.GetGameObject());
    }
}

TEST_F(JointRules2DTest, ASpringSwingsWithThePeriodOfItsFrequency)
{
    for (const float frequency : {0.5f, 1.0f, 2.0f})
    {
        Rigidbody2D& body = MakeBody(Vector3f(3.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        SpringJoint2D& spring = AddJoint2D<SpringJoint2D>(body);
        spring.SetAutoConfigureDistance(false);
        spring.SetFrequency(frequency);
        spring.SetDistance(2.0f); // to the ground point at the origin: stretched by 1
        spring.ReCreate(false);
        ASSERT_NE(nullptr, spring.GetSolverJoint());
        // The times it passes its rest length going inwards, a period apart.
        std::vector<float> inwards;
        float previous = Magnitude(Position2D(body)) - 2.0f;
        for (int i = 1; i <= int(3.0f / frequency / FixedDelta()); ++i)
        {
            Step();
            const float stretch = Magnitude(Position2D(body)) - 2.0f;
            if (previous > 0.0f && stretch <= 0.0f)
                inwards.push_back(float(i) * FixedDelta());
            previous = stretch;
        }
        ASSERT_GE(inwards.size(), 2u) << frequency;
        const float period = (inwards.back() - inwards.front()) / float(inwards.size() - 1);
        EXPECT_NEAR(1.0f / frequency, period, 0.05f / frequency) << frequency;
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(JointRules2DTest, HingeLimitsInEitherOrderHoldTheAngleBetweenThemAndReadAsGiven)
{
    const struct
    {
        float lower, upper, speed, stop;
        int state;
    } cases[] = {
        {90.0f, -90.0f, 90.0f, 90.0f, 2},
        {90.0f, -90.0f, -90.0f, -90.0f, 1},
        {-90.0f, 90.0f, 180.0f, 90.0f, 2},
    };
    for (const auto& c : cases)
    {
        Rigidbody2D& wheel = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
        wheel.SetGravityScale(0.0f);
        HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(wheel);
        JointAngleLimits2D limits;
        limits.m_LowerAngle = c.lower;
        limits.m_UpperAngle = c.upper;
        hinge.SetLimits(limits);
        EXPECT_TRUE(hinge.GetUseLimits());
        EXPECT_EQ(c.lower, hinge.GetLimits().m_LowerAngle);
        EXPECT_EQ(c.upper, hinge.GetLimits().m_UpperAngle);
        JointMotor2D motor;
        motor.m_MotorSpeed = c.speed;
        hinge.SetMotor(motor);
        Step(150); // three seconds: past the limit at the motor's speed
        // The ground turns relative to the wheel: the joint angle runs against the wheel's.
        EXPECT_NEAR(c.stop, hinge.GetJointAngle(), 1.0f) << c.lower << " " << c.speed;
        EXPECT_NEAR(0.0f, hinge.GetJointSpeed(), 1.0f) << c.lower << " " << c.speed;
        EXPECT_EQ(c.state, hinge.GetLimitState()) << c.lower << " " << c.speed;
        DestroyObjectHighLevel(&wheel.GetGameObject());
    }
    // A motor without force is still on, and holds nothing.
    Rigidbody2D& wheel = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    wheel.SetGravityScale(0.0f);
    wheel.SetAngularDrag(0.0f);
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(wheel);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = -5.0f;
    hinge.SetMotor(motor);
    EXPECT_TRUE(hinge.GetUseMotor());
    EXPECT_EQ(0.0f, hinge.GetMotor().m_MaximumMotorForce);
    wheel.SetAngularVelocity(45.0f);
    Step(25);
    EXPECT_NEAR(45.0f, wheel.GetAngularVelocity(), 0.5f);
}

// The reference angle each joint kind with one reads, after each event that keeps or drops it.
struct ReferenceAngleJoint
{
    const char* name;
    std::function<Joint2D&(Rigidbody2D&)> add;
    std::function<float(Joint2D&)> reference; // degrees
};

TEST_F(JointRules2DTest, AReferenceAngleOutlivesADisableAndGoesWithANewConnectedBodyOrSliderAngle)
{
    const ReferenceAngleJoint joints[] = {
        {"hinge", [](Rigidbody2D& b) -> Joint2D& { return AddJoint2D<HingeJoint2D>(b); },
         [](Joint2D& j) { return static_cast<HingeJoint2D&>(j).GetReferenceAngle(); }},
        {"fixed", [](Rigidbody2D& b) -> Joint2D& { return AddJoint2D<FixedJoint2D>(b); },
         [](Joint2D& j) { return static_cast<FixedJoint2D&>(j).GetReferenceAngle(); }},
        {"slider", [](Rigidbody2D& b) -> Joint2D& { return AddJoint2D<SliderJoint2D>(b); },
         [](Joint2D& j) { return static_cast<SliderJoint2D&>(j).GetReferenceAngle(); }},
    };
    for (const ReferenceAngleJoint& kind : joints)
    {
        Rigidbody2D& post = StaticBody(Vector3f(0.0f, 0.0f, 0.0f));
        Rigidbody2D& other = StaticBody(Vector3f(0.0f, -3.0f, 0.0f));
        Rigidbody2D& body = MakeBody(Vector3f(1.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        Joint2D& joint = kind.add(body);
        joint.SetConnectedBody(&post);
        ASSERT_NE(nullptr, joint.GetSolverJoint()) << kind.name;
        EXPECT_NEAR(0.0f, kind.reference(joint), 1e-3f) << kind.name;
        // Turned from outside while off: made again at the old reference angle.
        joint.SetEnabled(false);
        body.SetRotation(30.0f);
        joint.SetEnabled(true);
        ASSERT_NE(nullptr, joint.GetSolverJoint()) << kind.name;
        EXPECT_NEAR(0.0f, kind.reference(joint), 1e-3f) << kind.name;
        // Another connected body: the current relative angle is the new zero (post less body).
        joint.SetConnectedBody(&other);
        ASSERT_NE(nullptr, joint.GetSolverJoint()) << kind.name;
        EXPECT_NEAR(-30.0f, kind.reference(joint), 1e-3f) << kind.name;
        if (auto* slider = dynamic_cast<SliderJoint2D*>(&joint))
        {
            joint.SetEnabled(false);
            body.SetRotation(50.0f);
            joint.SetEnabled(true);
            EXPECT_NEAR(-30.0f, kind.reference(joint), 1e-3f);
            slider->SetAngle(45.0f);
            EXPECT_NEAR(-50.0f, kind.reference(joint), 1e-3f);
        }
        for (Rigidbody2D* b : {&body, &other, &post})
            DestroyObjectHighLevel(&b->GetGameObject());
    }
}

// Each joint kind with a connected body and break limits of 0, read once that body is gone: it
// reports nothing, and no step breaks or touches it. (The target joint has no other body, and its
// own cannot go while the joint needs it.)
TEST_F(JointRules2DTest, EveryJointKindWhoseConnectedBodyWentReportsNothingAndNeverBreaks)
{
    const Tavlo::Type* const kinds[] = {
        TypeOf<DistanceJoint2D>(), TypeOf<SpringJoint2D>(), TypeOf<HingeJoint2D>(),    TypeOf<FixedJoint2D>(),
        TypeOf<SliderJoint2D>(),   TypeOf<WheelJoint2D>(),  TypeOf<FrictionJoint2D>(), TypeOf<RelativeJoint2D>(),
    };
    for (const Tavlo::Type* kind : kinds)
    {
        Rigidbody2D& other = MakeBody(Vector3f(0.0f, 2.0f, 0.0f));
        Rigidbody2D& own = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
        std::string error;
        auto* joint = static_cast<Joint2D*>(AddComponent(own.GetGameObject(), kind->GetName(), &error));
        ASSERT_NE(nullptr, joint) << error;
        joint->SetConnectedBody(&other);
        joint->SetBreakForce(0.0f);
        joint->SetBreakTorque(0.0f);
        ASSERT_NE(nullptr, joint->GetSolverJoint()) << kind->GetName();
        const int id = joint->GetInstanceID();
        const int jointsBefore = GetPhysicsWorld2D()->GetJointCount();
        DestroyObjectHighLevel(&other.GetGameObject());
        EXPECT_EQ(nullptr, joint->GetSolverJoint()) << kind->GetName();
        EXPECT_EQ(jointsBefore - 1, GetPhysicsWorld2D()->GetJointCount()) << kind->GetName();
        EXPECT_EQ(Vector2f(0.0f, 0.0f), joint->GetReactionForce(FixedDelta())) << kind->GetName();
        EXPECT_EQ(0.0f, joint->GetReactionTorque(FixedDelta())) << kind->GetName();
        Step(3);
        // Still there: a joint without its solver joint carries nothing, so it cannot break.
        EXPECT_EQ(joint, Object::IDToPointer(id)) << kind->GetName();
        EXPECT_EQ(jointsBefore - 1, GetPhysicsWorld2D()->GetJointCount()) << kind->GetName();
        DestroyObjectHighLevel(&own.GetGameObject());
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << kind->GetName();
        Step();
    }
}
} // namespace
