// Joints: fixed joints hold their bodies where their frames were set up, to the world or to
// another body, and break above their threshold (the component goes); hinge joints turn about
// their axis within their limits (the engine's sign) and by their motor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class JointTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(0.02f);
    }
    void TearDown() override
    {
        // Latest first: a joint names the body made before it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        PhysicsManagerTest::TearDown();
    }
    // A box of 1 kg (a unit cube unless smaller) with its body at the position.
    GameObject& Box(const char* name, const Vector3f& position, float size = 1.0f)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        go.QueryComponentTransform()->SetPosition(position);
        EXPECT_NE(AddComponent(go, "BoxCollider"), nullptr);
        go.QueryComponent<BoxCollider>()->SetSize(Vector3f(size, size, size));
        EXPECT_NE(AddComponent(go, "Rigidbody"), nullptr);
        go.QueryComponent<Rigidbody>()->SetMass(1.0f);
        return go;
    }
    template<class T>
    T& Add(GameObject& go, const char* className)
    {
        EXPECT_NE(AddComponent(go, className), nullptr);
        return *go.QueryComponent<T>();
    }
    static Vector3f Position(const GameObject& go) { return go.QueryComponentTransform()->GetPosition(); }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->FixedUpdate();
    }

    std::vector<int> m_Objects;
};

TEST_F(JointTest, AFixedJointHoldsItsBodyToTheWorldOrToAnotherBody)
{
    GameObject& held = Box("Held", Vector3f(0, 5, 0));
    Tavlo::FixedJoint& toWorld = Add<Tavlo::FixedJoint>(held, "FixedJoint");
    ASSERT_NE(toWorld.GetKitJoint(), nullptr);
    // With no connected body the world frame stands at the anchor's world position.
    EXPECT_EQ(toWorld.GetKitJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1).p.y, 5.0f);
    GameObject& side = Box("Side", Vector3f(1.2f, 5, 0));
    Tavlo::FixedJoint& between = Add<Tavlo::FixedJoint>(side, "FixedJoint");
    between.SetConnectedBody(PPtr<Rigidbody>(held.QueryComponent<Rigidbody>()));
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    between.GetKitJoint()->getActors(a0, a1);
    EXPECT_EQ(a0, side.QueryComponent<Rigidbody>()->GetActor());
    EXPECT_EQ(a1, held.QueryComponent<Rigidbody>()->GetActor());
    GameObject& loose = Box("Loose", Vector3f(-3, 5, 0));
    Step(50);
    EXPECT_NEAR(Position(held).y, 5.0f, 0.01f);
    EXPECT_NEAR(Position(side).x, 1.2f, 0.05f);
    EXPECT_NEAR(Position(side).y, 5.0f, 0.05f);
    EXPECT_LT(Position(loose).y, 1.0f);

    LogCapture log;
    between.SetConnectedBody(PPtr<Rigidbody>(side.QueryComponent<Rigidbody>()));
    EXPECT_NE(log.Text().find("A joint can't connect the body to itself."), std::string::npos) << log.Text();
    EXPECT_EQ(between.GetConnectedBody().GetInstanceID(), held.QueryComponent<Rigidbody>()->GetInstanceID());
}

// Above its threshold the joint breaks in the step: the component is destroyed and its body falls.
TEST_F(JointTest, AJointBreaksAboveItsThresholdAndGoes)
{
    GameObject& hung = Box("Hung", Vector3f(0, 5, 0));
    Tavlo::FixedJoint& joint = Add<Tavlo::FixedJoint>(hung, "FixedJoint");
    joint.SetBreakForce(20.0f);
    Step(10);
    Vector3f force, torque;
    joint.GetCurrentForces(force, torque);
    EXPECT_NEAR(Magnitude(force), 9.81f, 1.0f);
    EXPECT_NE(hung.QueryComponent<Tavlo::Joint>(), nullptr);
    joint.SetBreakForce(5.0f);
    Step(1);
    EXPECT_EQ(hung.QueryComponent<Tavlo::Joint>(), nullptr);
    Step(20);
    EXPECT_LT(Position(hung).y, 4.8f);
}

// A configurable joint to the world: free on every axis (its reset) the box falls; locked it
// stays; limited along y it stops 0.5 below; driven along y towards a target of 0.5 (the world's
// frame above the box's) it hangs near 0.5 below.
TEST_F(JointTest, AConfigurableJointLocksLimitsFreesAndDrivesItsAxes)
{
    const struct
    {
        int motion;
        float limit, spring, expectedY;
    } cases[] = {{Tavlo::ConfigurableJoint::kFree, 0, 0, -1.0f},
                 {Tavlo::ConfigurableJoint::kLocked, 0, 0, 5.0f},
                 {Tavlo::ConfigurableJoint::kLimited, 0.5f, 0, 4.5f},
                 {Tavlo::ConfigurableJoint::kLimited, 0.0f, 0, 5.0f}, // a zero limit locks
                 {Tavlo::ConfigurableJoint::kFree, 0, 1000.0f, 4.45f}};
    for (const auto& c : cases)
    {
        GameObject& go = Box("Held", Vector3f(0, 5, 0));
        Tavlo::ConfigurableJoint& joint = Add<Tavlo::ConfigurableJoint>(go, "ConfigurableJoint");
        EXPECT_EQ(joint.GetMotion(1), Tavlo::ConfigurableJoint::kFree);
        for (int axis = 0; axis < 6; ++axis)
            joint.SetMotion(axis, axis == 1 ? c.motion : Tavlo::ConfigurableJoint::kLocked);
        SoftJointLimit limit;
        limit.limit = c.limit;
        joint.SetLinearLimit(limit);
        JointDrive drive;
        drive.positionSpring = c.spring;
        drive.positionDamper = 60.0f;
        joint.SetDrive(Tavlo::ConfigurableJoint::kYDrive, drive);
        joint.SetTargetPosition(Vector3f(0, 0.5f, 0));
        Step(100);
        if (c.expectedY < 0.0f)
            EXPECT_LT(Position(go).y, 3.0f);
        else
            EXPECT_NEAR(Position(go).y, c.expectedY, 0.05f) << c.motion << " " << c.limit << " " << c.spring;
        EXPECT_NEAR(Position(go).x, 0.0f, 0.01f);
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
}

// The setters hold their ranges: swing limits 0 or 3..177, the low twist limit not above the high
// one, a linear limit of at least 0.001, a rotation that is not finite the identity.
TEST_F(JointTest, AConfigurableJointsSettersHoldTheirRanges)
{
    GameObject& go = Box("Held", Vector3f(0, 5, 0));
    Tavlo::ConfigurableJoint& joint = Add<Tavlo::ConfigurableJoint>(go, "ConfigurableJoint");
    const struct
    {
        float given, stored;
    } swings[] = {{1, 3}, {200, 177}, {0, 0}, {45, 45}};
    for (const auto& c : swings)
    {
        SoftJointLimit limit;
        limit.limit = c.given;
        joint.SetAngularYLimit(limit);
        EXPECT_EQ(joint.GetAngularYLimit().limit, c.stored) << c.given;
    }
    SoftJointLimit high, low, linear;
    high.limit = 30;
    low.limit = 50;
    joint.SetHighAngularXLimit(high);
    joint.SetLowAngularXLimit(low);
    EXPECT_EQ(joint.GetLowAngularXLimit().limit, 30.0f);
    linear.limit = 0.0005f;
    joint.SetLinearLimit(linear);
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    joint.SetTargetRotation(Quaternionf(std::nanf(""), 0, 0, 1));
    EXPECT_EQ(joint.GetTargetRotation().w, 1.0f);
    EXPECT_EQ(joint.GetTargetRotation().x, 0.0f);
}

// A small box 1 m out on a hinge about z falls turning the negative way: limits of (-30, 0) stop it
// 30 degrees down, (0, 30) hold it level; without gravity the motor turns it at its velocity.
TEST_F(JointTest, AHingeTurnsAboutItsAxisWithinItsLimitsAndByItsMotor)
{
    const struct
    {
        float min, max, expectedY, expectedAngle;
    } cases[] = {{-30, 0, 5.0f - 0.5f, -30.0f}, {0, 30, 5.0f, 0.0f}};
    for (const auto& c : cases)
    {
        GameObject& go = Box("Swing", Vector3f(1, 5, 0), 0.2f);
        Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(go, "HingeJoint");
        hinge.SetAnchor(Vector3f(-1, 0, 0));
        hinge.SetAxis(Vector3f(0, 0, 1));
        JointLimits limits;
        limits.min = c.max; // given the wrong way round: ordered when stored
        limits.max = c.min;
        hinge.SetLimits(limits);
        EXPECT_EQ(hinge.GetLimits().min, c.min);
        hinge.SetUseLimits(true);
        hinge.Create(); // the angle counts from here
        EXPECT_EQ(hinge.GetAngle(), 0.0f);
        Step(100);
        EXPECT_NEAR(Position(go).y, c.expectedY, 0.05f) << c.min << " " << c.max;
        EXPECT_NEAR(hinge.GetAngle(), c.expectedAngle, 2.0f);
        const Vector3f offset = Position(go) - Vector3f(0, 5, 0);
        EXPECT_NEAR(Magnitude(offset), 1.0f, 0.02f);
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
    GameObject& go = Box("Spun", Vector3f(1, 5, 0), 0.2f);
    go.QueryComponent<Rigidbody>()->SetUseGravity(false);
    Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(go, "HingeJoint");
    hinge.SetAnchor(Vector3f(-1, 0, 0));
    hinge.SetAxis(Vector3f(0, 0, 1));
    JointMotor motor;
    motor.targetVelocity = 90.0f;
    motor.force = 100.0f;
    hinge.SetMotor(motor);
    hinge.SetUseMotor(true);
    Step(25);
    EXPECT_NEAR(hinge.GetVelocity(), 90.0f, 2.0f);
    EXPECT_NEAR(go.QueryComponent<Rigidbody>()->GetAngularVelocity().z, 3.14159265f / 2.0f, 0.05f);
    EXPECT_NEAR(Magnitude(Position(go) - Vector3f(0, 5, 0)), 1.0f, 0.02f);
}

// The spring (motor off) makes the hinge a six-axis kit joint that turns the body towards the
// spring's target angle; turning the motor on gives back a revolute joint, the motor winning.
TEST_F(JointTest, AHingesSpringTurnsItToItsTargetAndTheMotorWins)
{
    GameObject& go = Box("Sprung", Vector3f(1, 5, 0));
    go.QueryComponent<Rigidbody>()->SetUseGravity(false);
    Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(go, "HingeJoint");
    hinge.SetAnchor(Vector3f(-1, 0, 0));
    hinge.SetAxis(Vector3f(0, 0, 1));
    hinge.SetBreakForce(1e6f);
    JointSpring spring;
    spring.spring = 50.0f;
    spring.damper = 5.0f;
    spring.targetPosition = 270.0f; // held to 180
    hinge.SetSpring(spring);
    EXPECT_EQ(hinge.GetSpring().targetPosition, 180.0f);
    spring.targetPosition = -30.0f;
    hinge.SetSpring(spring);
    ASSERT_EQ(hinge.GetKitJoint()->getConcreteType(), physx::PxJointConcreteType::eREVOLUTE);
    hinge.SetUseSpring(true);
    ASSERT_EQ(hinge.GetKitJoint()->getConcreteType(), physx::PxJointConcreteType::eD6);
    float breakForce = 0.0f, breakTorque = 0.0f;
    hinge.GetKitJoint()->getBreakForce(breakForce, breakTorque);
    EXPECT_EQ(breakForce, 1e6f); // the new kit joint keeps the thresholds
    EXPECT_EQ(hinge.GetKitJoint()->userData, &hinge);
    Step(150);
    EXPECT_NEAR(hinge.GetAngle(), -30.0f, 2.0f);
    EXPECT_NEAR(Magnitude(Position(go) - Vector3f(0, 5, 0)), 1.0f, 0.02f);
    EXPECT_NEAR(Position(go).y, 5.0f - 0.5f, 0.05f);
    hinge.SetUseMotor(true);
    EXPECT_EQ(hinge.GetKitJoint()->getConcreteType(), physx::PxJointConcreteType::eREVOLUTE);
}
} // namespace
