// Joints: fixed joints hold their bodies where their frames were set up, to the world or to
// another body, and break above their threshold (the component goes); hinge joints turn about
// their axis within their limits (the engine's sign) and by their motor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"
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
    joint.SetMotion(2, Tavlo::ConfigurableJoint::kLimited);
    for (const int motion : {3, -1, 575})
    {
        joint.SetMotion(2, motion);
        EXPECT_EQ(joint.GetMotion(2), Tavlo::ConfigurableJoint::kLimited) << "no motion " << motion;
    }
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
// A box hangs by a spring from the world point where its anchor was: it sinks below the point by
// its weight over the spring's stiffness, and by the maximum distance more once one is set; the
// distances reach the kit in their order and the settings keep their ranges.
TEST_F(JointTest, ASpringJointHangsItsBodyBelowItsAnchorByWeightOverStiffness)
{
    GameObject& hung = Box("Hung", Vector3f(0, 4, 0));
    Tavlo::SpringJoint& spring = Add<Tavlo::SpringJoint>(hung, "SpringJoint");
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    EXPECT_EQ(spring.GetKitJoint()->getConcreteType(), physx::PxJointConcreteType::eDISTANCE);
    EXPECT_EQ(spring.GetSpring(), 10.0f);
    EXPECT_EQ(spring.GetTolerance(), 0.025f);
    spring.SetSpring(100.0f);
    spring.SetDamper(10.0f);
    Step(150);
    EXPECT_NEAR(Position(hung).y, 4.0f - 9.81f / 100.0f, 0.02f);
    EXPECT_NEAR(Position(hung).x, 0.0f, 0.01f);
    spring.SetMaxDistance(1.0f);
    Step(150);
    EXPECT_NEAR(Position(hung).y, 3.0f - 9.81f / 100.0f, 0.02f);

    const auto& kit = static_cast<const physx::PxDistanceJoint&>(*spring.GetKitJoint());
    spring.SetMinDistance(5.0f);
    spring.SetMaxDistance(3.0f);
    EXPECT_EQ(kit.getMinDistance(), 3.0f);
    EXPECT_EQ(kit.getMaxDistance(), 5.0f);
    EXPECT_EQ(kit.getStiffness(), 100.0f);
    EXPECT_NE(kit.getDistanceJointFlags() & physx::PxDistanceJointFlag::eSPRING_ENABLED, 0);
    spring.SetSpring(-1.0f);
    spring.SetTolerance(0.0f);
    spring.SetDamper(std::numeric_limits<float>::infinity());
    EXPECT_EQ(spring.GetSpring(), 0.0f);
    EXPECT_EQ(spring.GetTolerance(), 1e-20f);
    EXPECT_EQ(spring.GetDamper(), 3.40282326e38f);
    EXPECT_EQ(kit.getDamping(), 3.40282326e38f);
    spring.SetMinDistance(std::nanf(""));
    EXPECT_EQ(spring.GetMinDistance(), 0.0f);
    EXPECT_EQ(kit.getMinDistance(), 0.0f);
}

// The turn of a body about a world axis, in degrees (-180..180).
float TurnAbout(const GameObject& go, const Vector3f& axis)
{
    const Quaternionf q = go.QueryComponentTransform()->GetRotation();
    const float along = q.x * axis.x + q.y * axis.y + q.z * axis.z;
    return 2.0f * std::atan2(along, q.w) * 57.29578f;
}

// A character joint holds its body at the anchor and lets it twist only within its twist range
// and swing only within its cone; a swing limit of 0 locks that swing, and a bouncing twist limit
// sends the spin back.
TEST_F(JointTest, ACharacterJointTwistsAndSwingsWithinItsLimits)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& limb = Box("Limb", Vector3f(0, 5, 0));
    Rigidbody& body = *limb.QueryComponent<Rigidbody>();
    Tavlo::CharacterJoint& joint = Add<Tavlo::CharacterJoint>(limb, "CharacterJoint");
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -20.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 70.0f);
    EXPECT_EQ(joint.GetSwing1Limit().limit, 40.0f);
    EXPECT_EQ(joint.GetProjectionDistance(), 0.1f);

    // Spun about the twist axis either way, it stops at the limit of that side. The twist is the
    // world's frame against the body's: the body itself turns the other way.
    const struct
    {
        Vector3f spin, axis;
        float low, high;
    } cases[] = {{Vector3f(4, 0, 0), Vector3f(1, 0, 0), -70.0f, 20.0f},
                 {Vector3f(-4, 0, 0), Vector3f(1, 0, 0), -70.0f, 20.0f},
                 {Vector3f(0, 4, 0), Vector3f(0, 1, 0), -40.0f, 40.0f},
                 {Vector3f(0, 0, -4), Vector3f(0, 0, 1), -40.0f, 40.0f}};
    for (const auto& c : cases)
    {
        body.SetRotation(Quaternionf(0, 0, 0, 1));
        body.SetAngularVelocity(c.spin);
        Step(60);
        const float turn = TurnAbout(limb, c.axis);
        EXPECT_GE(turn, c.low - 3.0f) << c.spin.x << " " << c.spin.y << " " << c.spin.z;
        EXPECT_LE(turn, c.high + 3.0f) << c.spin.x << " " << c.spin.y << " " << c.spin.z;
        EXPECT_GT(std::fabs(turn), 15.0f) << "it turned up to a limit";
        EXPECT_NEAR(Position(limb).y, 5.0f, 0.02f);
        body.SetAngularVelocity(Vector3f(0, 0, 0));
    }
    // No swing about y at all.
    joint.SetSwing1Limit(SoftJointLimit{0.0f, 0.0f, 0.0f});
    body.SetRotation(Quaternionf(0, 0, 0, 1));
    body.SetAngularVelocity(Vector3f(0, 4, 0));
    Step(30);
    EXPECT_NEAR(TurnAbout(limb, Vector3f(0, 1, 0)), 0.0f, 2.0f);
    // A bouncing high twist limit turns the spin round.
    joint.SetHighTwistLimit(SoftJointLimit{30.0f, 1.0f, 0.0f});
    EXPECT_EQ(static_cast<physx::PxD6Joint*>(joint.GetKitJoint())->getTwistLimit().contactDistance, 0.00001f);
    body.SetRotation(Quaternionf(0, 0, 0, 1));
    body.SetAngularVelocity(Vector3f(4, 0, 0));
    float slowest = 4.0f, fastest = -4.0f;
    for (int i = 0; i < 20; ++i)
    {
        Step(1);
        slowest = std::min(slowest, body.GetAngularVelocity().x);
        fastest = std::max(fastest, body.GetAngularVelocity().x);
    }
    EXPECT_GT(std::max(-slowest, fastest), 2.0f) << slowest << " " << fastest;
    EXPECT_LT(slowest * fastest, 0.0f) << "the spin went both ways";

    // The setters keep their ranges.
    joint.SetSwing2Limit(SoftJointLimit{2.0f, 3.0f, -1.0f});
    EXPECT_EQ(joint.GetSwing2Limit().limit, 3.0f);
    EXPECT_EQ(joint.GetSwing2Limit().bounciness, 1.0f);
    EXPECT_EQ(joint.GetSwing2Limit().contactDistance, 0.0f);
    joint.SetLowTwistLimit(SoftJointLimit{-20.0f, 0.0f, 0.0f});
    joint.SetHighTwistLimit(SoftJointLimit{-50.0f, 0.0f, 0.0f});
    EXPECT_EQ(joint.GetHighTwistLimit().limit, -20.0f);
    EXPECT_EQ(static_cast<physx::PxD6Joint*>(joint.GetKitJoint())->getMotion(physx::PxD6Axis::eTWIST),
              physx::PxD6Motion::eLOCKED);
    joint.SetProjectionDistance(-1.0f);
    EXPECT_EQ(joint.GetProjectionDistance(), 0.0f);
    // Not a number never reaches the kit: it is held at the low end of its range.
    joint.SetSwing1Limit(SoftJointLimit{std::nanf(""), std::nanf(""), std::nanf("")});
    EXPECT_EQ(joint.GetSwing1Limit().limit, 3.0f);
    EXPECT_EQ(joint.GetSwing1Limit().bounciness, 0.0f);
    const physx::PxJointLimitCone cone = static_cast<physx::PxD6Joint*>(joint.GetKitJoint())->getSwingLimit();
    EXPECT_TRUE(std::isfinite(cone.yAngle) && std::isfinite(cone.restitution) && std::isfinite(cone.contactDistance));
    joint.SetTwistLimitSpring(SoftJointLimitSpring{std::nanf(""), 1.0f});
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 0.0f);
}

// Old joints kept a spring in every limit: the pairs give the stronger spring and damper of the
// two and their limits, the configurable joint's linear limit its own.
struct StoredLegacyLimits
{
    const char* names[5];
    SoftJointLimit_Tavlo4 limits[5];
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        for (int i = 0; i < 5; ++i)
            if (names[i] != nullptr)
                transfer.Transfer(limits[i], names[i]);
    }
};

struct StoredCharacterV1 : StoredLegacyLimits
{
    static const char* GetTypeString() { return "CharacterJoint"; }
};
struct StoredConfigurableV1 : StoredLegacyLimits
{
    static const char* GetTypeString() { return "ConfigurableJoint"; }
};

template<class Joint, class Stored>
void ReadLegacy(Joint& joint, Stored& stored)
{
    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    joint.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

TEST_F(JointTest, OldLimitsWithSpringsOfTheirOwnBecomeLimitSprings)
{
    GameObject& limb = Box("Limb", Vector3f(0, 5, 0));
    Tavlo::CharacterJoint& character = Add<Tavlo::CharacterJoint>(limb, "CharacterJoint");
    StoredCharacterV1 oldCharacter{{{"m_LowTwistLimit", "m_HighTwistLimit", "m_Swing1Limit", "m_Swing2Limit", nullptr},
                                    {{-30, 0.5f, 10, 4}, {60, 0, 20, 2}, {25, 0, 20, 3}, {35, 0.25f, 20, 3}, {}}}};
    ReadLegacy(character, oldCharacter);
    EXPECT_EQ(character.GetTwistLimitSpring().spring, 20.0f);
    EXPECT_EQ(character.GetTwistLimitSpring().damper, 4.0f);
    EXPECT_EQ(character.GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(character.GetLowTwistLimit().bounciness, 0.5f);
    EXPECT_EQ(character.GetHighTwistLimit().limit, 60.0f);
    EXPECT_EQ(character.GetSwingLimitSpring().spring, 20.0f);
    EXPECT_EQ(character.GetSwingLimitSpring().damper, 3.0f);
    EXPECT_EQ(character.GetSwing1Limit().limit, 25.0f);
    EXPECT_EQ(character.GetSwing2Limit().bounciness, 0.25f);

    GameObject& slider = Box("Slider", Vector3f(3, 5, 0));
    Tavlo::ConfigurableJoint& configurable = Add<Tavlo::ConfigurableJoint>(slider, "ConfigurableJoint");
    StoredConfigurableV1 oldConfigurable{
        {{"m_LinearLimit", "m_LowAngularXLimit", "m_HighAngularXLimit", "m_AngularYLimit", "m_AngularZLimit"},
         {{0.5f, 0.1f, 50, 5}, {-10, 0, 1, 1}, {10, 0, 2, 0}, {20, 0, 0, 0}, {30, 0, 0, 7}}}};
    ReadLegacy(configurable, oldConfigurable);
    EXPECT_EQ(configurable.GetLinearLimitSpring().spring, 50.0f);
    EXPECT_EQ(configurable.GetLinearLimitSpring().damper, 5.0f);
    EXPECT_EQ(configurable.GetAngularXLimitSpring().spring, 2.0f);
    EXPECT_EQ(configurable.GetAngularXLimitSpring().damper, 1.0f);
    EXPECT_EQ(configurable.GetAngularYZLimitSpring().damper, 7.0f);
    EXPECT_EQ(configurable.GetLinearLimit().limit, 0.5f);
    EXPECT_EQ(configurable.GetLinearLimit().bounciness, 0.1f);
    EXPECT_EQ(configurable.GetLowAngularXLimit().limit, -10.0f);
    EXPECT_EQ(configurable.GetHighAngularXLimit().limit, 10.0f);
    EXPECT_EQ(configurable.GetAngularZLimit().limit, 30.0f);
}

// Loading a joint of version 1 with one old limit of a pair missing converted from records that
// had no defined values: the missing one starts at its Reset value.
TEST_F(JointTest, AnOldLimitPairWithOneRecordMissingStartsFromTheResetLimits)
{
    GameObject& limb = Box("Limb", Vector3f(0, 5, 0));
    Tavlo::CharacterJoint& character = Add<Tavlo::CharacterJoint>(limb, "CharacterJoint");
    // Settings that are not the Reset ones, so that a read from them would show.
    character.SetHighTwistLimit(SoftJointLimit{120.0f, 0.5f, 1.0f});
    character.SetSwing1Limit(SoftJointLimit{10.0f, 0.5f, 0.0f});
    const struct
    {
        StoredCharacterV1 stored;
        float lowTwist, highTwist, twistSpring, swing1, swing2, swingDamper;
    } cases[] = {
        {{{{"m_LowTwistLimit", nullptr, nullptr, "m_Swing2Limit", nullptr},
           {{-30, 0, 10, 4}, {}, {}, {35, 0, 0, 3}, {}}}},
         -30,
         70,
         10,
         40,
         35,
         3},
        {{{{nullptr, "m_HighTwistLimit", "m_Swing1Limit", nullptr, nullptr},
           {{}, {60, 0, 5, 0}, {25, 0, 0, 2}, {}, {}}}},
         -20,
         60,
         5,
         25,
         40,
         2},
    };
    for (const auto& c : cases)
    {
        StoredCharacterV1 stored = c.stored;
        ReadLegacy(character, stored);
        EXPECT_EQ(character.GetLowTwistLimit().limit, c.lowTwist);
        EXPECT_EQ(character.GetHighTwistLimit().limit, c.highTwist);
        EXPECT_EQ(character.GetHighTwistLimit().bounciness, 0.0f);
        EXPECT_EQ(character.GetTwistLimitSpring().spring, c.twistSpring);
        EXPECT_EQ(character.GetSwing1Limit().limit, c.swing1);
        EXPECT_EQ(character.GetSwing1Limit().bounciness, 0.0f);
        EXPECT_EQ(character.GetSwing2Limit().limit, c.swing2);
        EXPECT_EQ(character.GetSwingLimitSpring().damper, c.swingDamper);
    }
}

// A configurable joint with swapped bodies exchanged its two frames at every Create, so a second
// Create with the same bodies swapped them back (and a frame update wrote the own body's frame to
// the connected body's place): the frames must stay those of one swap.
TEST_F(JointTest, SwappedBodiesKeepTheFramesOfOneSwapThroughRepeatedCreates)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& own = Box("Own", Vector3f(0, 5, 0));
    GameObject& other = Box("Other", Vector3f(2, 5, 0));
    const float h = 0.70710677f;
    other.QueryComponentTransform()->SetRotation(Quaternionf(0, h, 0, h)); // 90 degrees about y
    other.QueryComponent<Rigidbody>()->SetIsKinematic(true);
    Tavlo::ConfigurableJoint& joint = Add<Tavlo::ConfigurableJoint>(own, "ConfigurableJoint");
    for (int axis = 0; axis < 6; ++axis)
        joint.SetMotion(axis, Tavlo::ConfigurableJoint::kLocked);
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    joint.SetConnectedBody(other.QueryComponent<Rigidbody>());
    joint.SetSwapBodies(true);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    physx::PxJoint& kit = *joint.GetKitJoint();
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    kit.getActors(a0, a1);
    EXPECT_EQ(a0, other.QueryComponent<Rigidbody>()->GetActor());
    EXPECT_EQ(a1, own.QueryComponent<Rigidbody>()->GetActor());

    // The connected body's frame sits at the anchor's world point (0, 5.5, 0) seen from it: 2 along
    // its turned z, 0.5 up. The own body's frame is its anchor.
    const auto expectFrames = [&](const char* after, const Vector3f& ownAnchor)
    {
        const physx::PxTransform p0 = kit.getLocalPose(physx::PxJointActorIndex::eACTOR0);
        const physx::PxTransform p1 = kit.getLocalPose(physx::PxJointActorIndex::eACTOR1);
        const Vector3f world = Vector3f(0, 5, 0) + ownAnchor;
        const Vector3f fromOther = other.QueryComponentTransform()->InverseTransformPoint(world);
        EXPECT_NEAR(p0.p.x, fromOther.x, 1e-4f) << after;
        EXPECT_NEAR(p0.p.y, fromOther.y, 1e-4f) << after;
        EXPECT_NEAR(p0.p.z, fromOther.z, 1e-4f) << after;
        EXPECT_NEAR(p1.p.x, ownAnchor.x, 1e-4f) << after;
        EXPECT_NEAR(p1.p.y, ownAnchor.y, 1e-4f) << after;
        EXPECT_NEAR(p1.p.z, ownAnchor.z, 1e-4f) << after;
        // The own frame is the body's own axes; the other's is turned back by its 90 degrees.
        EXPECT_NEAR(std::fabs(p1.q.w), 1.0f, 1e-4f) << after;
        EXPECT_NEAR(std::fabs(p0.q.y), h, 1e-4f) << after;
        EXPECT_NEAR(std::fabs(p0.q.w), h, 1e-4f) << after;
    };
    expectFrames("the first swap", Vector3f(0, 0.5f, 0));
    joint.SetSwapBodies(true);
    expectFrames("swapping again", Vector3f(0, 0.5f, 0));
    joint.SetConfiguredInWorldSpace(false);
    expectFrames("setting the frame mode", Vector3f(0, 0.5f, 0));
    joint.SetConnectedBody(other.QueryComponent<Rigidbody>());
    expectFrames("setting the same body", Vector3f(0, 0.5f, 0));
    joint.SetAnchor(Vector3f(0, -0.5f, 0));
    expectFrames("moving the anchor", Vector3f(0, -0.5f, 0));

    // Held where it was set up against the kinematic body.
    own.QueryComponent<Rigidbody>()->SetVelocity(Vector3f(0, 3, 1));
    Step(30);
    EXPECT_NEAR(Position(own).x, 0.0f, 0.02f);
    EXPECT_NEAR(Position(own).y, 5.0f, 0.02f);
    EXPECT_NEAR(Position(own).z, 0.0f, 0.02f);

    // Unswapped again, the own body is actor 0 with its own frame.
    joint.SetSwapBodies(false);
    kit.getActors(a0, a1);
    EXPECT_EQ(a0, own.QueryComponent<Rigidbody>()->GetActor());
    EXPECT_NEAR(kit.getLocalPose(physx::PxJointActorIndex::eACTOR0).p.y, -0.5f, 1e-4f);
}

struct StoredModes
{
    static const char* GetTypeString() { return "ConfigurableJoint"; }
    int32_t rotationDriveMode, projectionMode;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rotationDriveMode, "m_RotationDriveMode");
        transfer.Transfer(projectionMode, "m_ProjectionMode");
    }
};

// Rotation drive and projection modes outside their enums were stored unchecked: the setters
// refuse them with one error naming the joint, and stored ones act as 0 once loaded.
TEST_F(JointTest, AConfigurableJointRefusesModesOutsideTheirEnums)
{
    GameObject& go = Box("Driven", Vector3f(0, 5, 0));
    Tavlo::ConfigurableJoint& joint = Add<Tavlo::ConfigurableJoint>(go, "ConfigurableJoint");
    joint.SetRotationDriveMode(1);
    joint.SetProjectionMode(1);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    EXPECT_NE(joint.GetKitJoint()->getConstraintFlags() & physx::PxConstraintFlag::ePROJECTION, 0);
    for (const int bad : {2, -1, 1000})
    {
        LogCapture log;
        joint.SetRotationDriveMode(bad);
        joint.SetProjectionMode(bad);
        joint.SetMotion(0, bad < 0 ? bad : bad + 3);
        EXPECT_EQ(joint.GetRotationDriveMode(), 1) << bad;
        EXPECT_EQ(joint.GetProjectionMode(), 1) << bad;
        EXPECT_EQ(joint.GetMotion(0), Tavlo::ConfigurableJoint::kFree) << bad;
        const std::string n = std::to_string(bad);
        const std::string m = std::to_string(bad < 0 ? bad : bad + 3);
        std::vector<std::string> messages;
        for (const LogCapture::Line& line : log.Lines())
            messages.push_back(line.text.substr(0, line.text.find('\n')));
        const std::vector<std::string> expected = {
            "ConfigurableJoint of 'Driven': rotation drive mode " + n +
                " is not one of 0 (twist and swing) and 1 (slerp); it stays 1.",
            "ConfigurableJoint of 'Driven': projection mode " + n +
                " is not one of 0 (none) and 1 (position and rotation); it stays 1.",
            "ConfigurableJoint of 'Driven': motion " + m +
                " is not one of 0 (locked), 1 (limited) and 2 (free); it stays 2."};
        EXPECT_EQ(messages, expected);
    }
    EXPECT_NE(joint.GetKitJoint()->getConstraintFlags() & physx::PxConstraintFlag::ePROJECTION, 0);

    for (const StoredModes stored : {StoredModes{5, 2}, StoredModes{-3, 77}})
    {
        StoredModes copy = stored;
        ReadLegacy(joint, copy);
        joint.CheckConsistency();
        EXPECT_EQ(joint.GetRotationDriveMode(), 0) << stored.rotationDriveMode;
        EXPECT_EQ(joint.GetProjectionMode(), 0) << stored.projectionMode;
        joint.Create();
        EXPECT_EQ(joint.GetKitJoint()->getConstraintFlags() & physx::PxConstraintFlag::ePROJECTION, 0);
        joint.SetProjectionMode(1);
    }
}

// The frame of a joint: its x along the axis (one too short is x), its y along axis x anchor made
// perpendicular, or the fallback when that vanishes; so the anchor's side turns the frame.
TEST_F(JointTest, TheJointFrameFollowsAxisAndAnchor)
{
    GameObject& go = Box("Framed", Vector3f(0, 5, 0));
    Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(go, "HingeJoint");
    const struct
    {
        Vector3f axis, anchor, expectedAxis, expectedNormal;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, -2, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0.003f, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, // shorter than the square root of 0.00001
        {{0, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases)
    {
        hinge.SetAxis(c.axis);
        hinge.SetAnchor(c.anchor);
        Vector3f anchor, axis, normal;
        hinge.CalculateGlobalHingeSpace(anchor, axis, normal);
        const Vector3f expectedAnchor = Vector3f(0, 5, 0) + c.anchor;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(anchor[i], expectedAnchor[i], 1e-5f) << c.axis.x << c.axis.y << c.axis.z;
            EXPECT_NEAR(axis[i], c.expectedAxis[i], 1e-5f) << c.axis.x << c.axis.y << c.axis.z;
            EXPECT_NEAR(normal[i], c.expectedNormal[i], 1e-5f) << c.anchor.x << c.anchor.y << c.anchor.z;
        }
    }
}

// With auto-configuration the connected anchor is the anchor's place at each frame setup: in the
// world without a connected body, in the connected body's space with one; without it the stored
// connected anchor stays. Thresholds reach the kit with infinity as the largest float.
TEST_F(JointTest, TheConnectedAnchorFollowsTheAnchorAndThresholdsReachTheKit)
{
    GameObject& go = Box("Own", Vector3f(0, 5, 0));
    GameObject& other = Box("Other", Vector3f(3, 5, 1));
    Tavlo::FixedJoint& joint = Add<Tavlo::FixedJoint>(go, "FixedJoint");
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(0, 5.5f, 0));
    EXPECT_EQ(joint.GetKitJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1).p.y, 5.5f);
    joint.SetConnectedBody(other.QueryComponent<Rigidbody>());
    joint.SetAnchor(Vector3f(0, -0.5f, 0));
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(-3, -0.5f, -1));
    joint.SetAutoConfigureConnectedAnchor(false);
    joint.SetConnectedAnchor(Vector3f(0, 1, 0));
    joint.SetAnchor(Vector3f(0, 0.25f, 0));
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(0, 1, 0));
    EXPECT_EQ(joint.GetKitJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1).p.y, 1.0f);

    const struct
    {
        float given, atKit;
    } thresholds[] = {{std::numeric_limits<float>::infinity(), 3.4028235e38f}, {-5.0f, -5.0f}, {250.0f, 250.0f}};
    for (const auto& c : thresholds)
    {
        joint.SetBreakForce(c.given);
        joint.SetBreakTorque(c.given);
        float force = 0.0f, torque = 0.0f;
        joint.GetKitJoint()->getBreakForce(force, torque);
        EXPECT_EQ(force, c.atKit) << c.given;
        EXPECT_EQ(torque, c.atKit) << c.given;
    }
}

// Older records: a drive of version 1 has the largest force limit whatever it stored; limits
// without a bounciness take the larger of their two old bounces (the first on a tie).
struct StoredDriveV1
{
    static const char* GetTypeString() { return "JointDrive"; }
    float positionSpring, positionDamper, maximumForce;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
};
struct StoredOldLimits
{
    static const char* GetTypeString() { return "JointLimits"; }
    float min, max, minBounce, maxBounce;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
    }
};

template<class T, class Stored>
void SafeReadRecord(T& value, Stored& stored)
{
    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    SafeReadInto(value, bytes, tree, kNoTransferInstructionFlags, reader);
}

TEST_F(JointTest, OlderDrivesAndLimitsReadIntoTodaysFields)
{
    StoredDriveV1 oldDrive{5.0f, 2.0f, 10.0f};
    JointDrive drive;
    drive.maximumForce = 1.0f;
    SafeReadRecord(drive, oldDrive);
    EXPECT_EQ(drive.positionSpring, 5.0f);
    EXPECT_EQ(drive.positionDamper, 2.0f);
    EXPECT_EQ(drive.maximumForce, 3.4028235e38f);

    const struct
    {
        float minBounce, maxBounce, bounciness;
    } bounces[] = {{0.2f, 0.5f, 0.5f}, {0.7f, 0.1f, 0.7f}, {0.3f, 0.3f, 0.3f}};
    for (const auto& c : bounces)
    {
        StoredOldLimits old{-10.0f, 20.0f, c.minBounce, c.maxBounce};
        JointLimits limits;
        SafeReadRecord(limits, old);
        EXPECT_EQ(limits.min, -10.0f);
        EXPECT_EQ(limits.max, 20.0f);
        EXPECT_EQ(limits.bounciness, c.bounciness) << c.minBounce << " " << c.maxBounce;
        EXPECT_EQ(limits.bounceMinVelocity, 0.2f); // absent: kept
    }
}

// The hinge's limits reach the kit negated (lower = -max, upper = -min), in radians, held to
// +-177 degrees; a bouncing limit has a tiny contact distance, else at least 0.2 radians.
TEST_F(JointTest, AHingesLimitsReachTheKitNegatedAndHeld)
{
    GameObject& go = Box("Door", Vector3f(0, 5, 0));
    Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(go, "HingeJoint");
    ASSERT_EQ(hinge.GetKitJoint()->getConcreteType(), physx::PxJointConcreteType::eREVOLUTE);
    const float radian = 3.14159265f / 180.0f;
    const struct
    {
        JointLimits given;
        float lowerDegrees, upperDegrees, contactDistance;
    } cases[] = {
        {{30, -30, 0, 0.2f, 0}, -30, 30, 0.2f},         {{-200, 200, 0, 0.2f, 0}, -177, 177, 0.2f},
        {{-45, 45, 0.5f, 0.2f, 5}, -45, 45, 0.00001f},  {{-10, 80, 0, 0.2f, 5}, -80, 10, 0.2f},
        {{-10, 80, 0, 0.2f, 20}, -80, 10, 20 * radian}, {{0, 10, 0, 0.2f, 0}, -10, 0, 0.2f},
    };
    for (const auto& c : cases)
    {
        hinge.SetLimits(c.given);
        EXPECT_LE(hinge.GetLimits().min, hinge.GetLimits().max);
        const physx::PxJointAngularLimitPair limit =
            static_cast<physx::PxRevoluteJoint*>(hinge.GetKitJoint())->getLimit();
        EXPECT_NEAR(limit.lower, c.lowerDegrees * radian, 1e-5f) << c.given.min << " " << c.given.max;
        EXPECT_NEAR(limit.upper, c.upperDegrees * radian, 1e-5f) << c.given.min << " " << c.given.max;
        EXPECT_NEAR(limit.contactDistance, c.contactDistance, 1e-6f) << c.given.contactDistance;
        EXPECT_EQ(limit.restitution, c.given.bounciness);
    }
}

// Every run of the words of from in bytes becomes the words of to (equal lengths).
void ReplaceWords(std::vector<uint8_t>& bytes, const std::vector<uint32_t>& from, const std::vector<uint32_t>& to)
{
    const size_t length = from.size() * 4;
    for (size_t at = 0; at + length <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, from.data(), length) == 0)
            std::memcpy(bytes.data() + at, to.data(), length);
}
uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// A joint read by a streamed read gets no consistency pass: limits that were not a number and
// motions and modes outside their enums reached the kit joint that its awake made.
TEST_F(JointTest, StoredValuesOutOfRangeAreHeldBeforeTheKitJointIsMade)
{
    const float marker = 123.25f;
    const uint32_t nan = Word(std::numeric_limits<float>::quiet_NaN());
    const auto reload =
        [&](Tavlo::Joint& joint, const std::vector<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>& patches)
    {
        std::vector<uint8_t> bytes = TransferTest::Write(joint);
        for (const auto& patch : patches)
            ReplaceWords(bytes, patch.first, patch.second);
        joint.Cleanup();
        ASSERT_TRUE(TransferTest::Read(joint, bytes));
        joint.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(joint.GetKitJoint(), nullptr);
    };

    GameObject& door = Box("Door", Vector3f(0, 5, 0));
    Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(door, "HingeJoint");
    hinge.SetLimits(JointLimits{-marker, marker, 0.0f, 0.2f, 0.0f});
    hinge.SetUseLimits(true);
    reload(hinge, {{{Word(marker)}, {nan}}, {{Word(-marker)}, {nan}}});
    EXPECT_FALSE(std::isnan(hinge.GetLimits().min));
    EXPECT_FALSE(std::isnan(hinge.GetLimits().max));
    const physx::PxJointAngularLimitPair pair = static_cast<physx::PxRevoluteJoint*>(hinge.GetKitJoint())->getLimit();
    EXPECT_TRUE(std::isfinite(pair.lower) && std::isfinite(pair.upper) && std::isfinite(pair.contactDistance));

    GameObject& slider = Box("Slider", Vector3f(3, 5, 0));
    Tavlo::ConfigurableJoint& configurable = Add<Tavlo::ConfigurableJoint>(slider, "ConfigurableJoint");
    const int motions[6] = {0, 1, 2, 1, 0, 2};
    for (int axis = 0; axis < 6; ++axis)
        configurable.SetMotion(axis, motions[axis]);
    configurable.SetLinearLimit(SoftJointLimit{marker, 0.0f, 0.0f});
    configurable.SetAngularYLimit(SoftJointLimit{marker, 0.0f, 0.0f});
    configurable.SetProjectionMode(1);
    configurable.SetProjectionDistance(0.125f);
    configurable.SetProjectionAngle(45.5f);
    reload(configurable, {{{Word(marker)}, {nan}},
                          {{0, 1, 2, 1, 0, 2}, {7, 0xFFFFFFFFu, 2, 99, 0, 3}},
                          {{1, Word(0.125f), Word(45.5f)}, {5, Word(0.125f), Word(45.5f)}}});
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_TRUE(configurable.GetMotion(axis) >= 0 && configurable.GetMotion(axis) <= 2) << axis;
    EXPECT_EQ(configurable.GetProjectionMode(), 0);
    const auto& d6 = *static_cast<physx::PxD6Joint*>(configurable.GetKitJoint());
    EXPECT_TRUE(std::isfinite(d6.getLinearLimit().value));
    EXPECT_TRUE(std::isfinite(d6.getSwingLimit().yAngle) && std::isfinite(d6.getSwingLimit().contactDistance));
    EXPECT_EQ(d6.getConstraintFlags() & physx::PxConstraintFlag::ePROJECTION, 0);

    GameObject& limb = Box("Limb", Vector3f(-3, 5, 0));
    Tavlo::CharacterJoint& character = Add<Tavlo::CharacterJoint>(limb, "CharacterJoint");
    character.SetHighTwistLimit(SoftJointLimit{marker - 100.0f, 0.0f, 0.0f});
    character.SetSwing2Limit(SoftJointLimit{marker, 0.0f, 0.0f});
    reload(character, {{{Word(marker)}, {nan}}, {{Word(marker - 100.0f)}, {nan}}});
    const auto& cone = static_cast<physx::PxD6Joint*>(character.GetKitJoint())->getSwingLimit();
    const auto& twist = static_cast<physx::PxD6Joint*>(character.GetKitJoint())->getTwistLimit();
    EXPECT_TRUE(std::isfinite(cone.zAngle) && std::isfinite(cone.contactDistance));
    EXPECT_TRUE(std::isfinite(twist.upper) && std::isfinite(twist.contactDistance));
    Step(5);
    for (const GameObject* go : {&door, &slider, &limb})
        EXPECT_TRUE(std::isfinite(Position(*go).y)) << go->GetName();
}

// A revolute limit bounced back whatever its restitution and its correction pushed the hinge off
// it: a door on a vertical hinge at its edge, swung either way, must stop at its limit of +-30
// degrees and read that angle; with a bouncing limit it comes back off the limit to the other one.
TEST_F(JointTest, ADoorSwungAgainstItsLimitsStopsThereAndReadsItsAngle)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    const struct
    {
        float spin, bounciness, expectedAngle;
    } cases[] = {{2.0f, 0.0f, 30.0f}, {-2.0f, 0.0f, -30.0f}};
    for (const auto& c : cases)
    {
        GameObject& door = Box("Door", Vector3f(0.5f, 5, 0), 0.2f);
        Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(door, "HingeJoint");
        hinge.SetAnchor(Vector3f(-0.5f, 0, 0));
        hinge.SetAxis(Vector3f(0, 1, 0));
        hinge.SetLimits(JointLimits{-30.0f, 30.0f, c.bounciness, 0.2f, 0.0f});
        hinge.SetUseLimits(true);
        Rigidbody& body = *door.QueryComponent<Rigidbody>();
        body.SetAngularDrag(0.0f);
        // Turning about the hinge line: the door's centre moves on its circle.
        body.SetAngularVelocity(Vector3f(0, c.spin, 0));
        body.SetVelocity(Vector3f(0, 0, -c.spin * 0.5f));
        Step(60);
        // The pivot's correction after the fast swing turns it back by under a degree.
        EXPECT_NEAR(hinge.GetAngle(), c.expectedAngle, 1.0f) << c.spin;
        EXPECT_NEAR(hinge.GetVelocity(), 0.0f, 0.5f) << c.spin;
        EXPECT_NEAR(Magnitude(Position(door) - Vector3f(0, 5, 0)), 0.5f, 0.01f);
        DestroyObjectHighLevel(&door);
        m_Objects.pop_back();
    }

    GameObject& door = Box("Bouncing", Vector3f(0.5f, 5, 0), 0.2f);
    Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(door, "HingeJoint");
    hinge.SetAnchor(Vector3f(-0.5f, 0, 0));
    hinge.SetAxis(Vector3f(0, 1, 0));
    hinge.SetLimits(JointLimits{-30.0f, 30.0f, 0.8f, 0.5f, 0.0f});
    hinge.SetUseLimits(true);
    Rigidbody& body = *door.QueryComponent<Rigidbody>();
    body.SetAngularDrag(0.0f);
    body.SetAngularVelocity(Vector3f(0, 2, 0));
    body.SetVelocity(Vector3f(0, 0, -1));
    float highest = -180.0f, lowest = 180.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step(1);
        highest = std::max(highest, hinge.GetAngle());
        lowest = std::min(lowest, hinge.GetAngle());
    }
    EXPECT_LT(highest, 31.0f);
    EXPECT_LT(lowest, -25.0f) << "thrown back from +30 it reached the other limit";
}

// A slider on its x axis limited to +-1 holds y and z (and every angle) against a push on all three.
TEST_F(JointTest, ASliderLimitedOnXHoldsYAndZ)
{
    GameObject& go = Box("Slider", Vector3f(0, 5, 0));
    Tavlo::ConfigurableJoint& joint = Add<Tavlo::ConfigurableJoint>(go, "ConfigurableJoint");
    for (int axis = 0; axis < 6; ++axis)
        joint.SetMotion(axis, axis == 0 ? Tavlo::ConfigurableJoint::kLimited : Tavlo::ConfigurableJoint::kLocked);
    joint.SetLinearLimit(SoftJointLimit{1.0f, 0.0f, 0.0f});
    for (const float push : {3.0f, -3.0f})
    {
        Rigidbody& body = *go.QueryComponent<Rigidbody>();
        body.SetVelocity(Vector3f(push, 2, 1));
        body.SetAngularVelocity(Vector3f(1, 1, 1));
        Step(60);
        EXPECT_NEAR(Position(go).x, push > 0 ? 1.0f : -1.0f, 0.02f);
        EXPECT_NEAR(Position(go).y, 5.0f, 0.02f);
        EXPECT_NEAR(Position(go).z, 0.0f, 0.02f);
        const Quaternionf q = go.QueryComponentTransform()->GetRotation();
        EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-3f);
    }
}

// The hinge that switched to its spring form and off again breaks at the pull its threshold sets,
// as one that never switched: the switch keeps the break thresholds.
TEST_F(JointTest, AHingeSwitchedBetweenItsFormsBreaksAtTheSamePull)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    const struct
    {
        bool switched;
        float pull;
        bool breaks;
    } cases[] = {{false, 20.0f, false}, {false, 100.0f, true}, {true, 20.0f, false}, {true, 100.0f, true}};
    for (const auto& c : cases)
    {
        GameObject& go = Box("Pulled", Vector3f(1, 5, 0));
        Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(go, "HingeJoint");
        hinge.SetAnchor(Vector3f(-1, 0, 0));
        hinge.SetAxis(Vector3f(0, 0, 1));
        hinge.SetBreakForce(50.0f);
        if (c.switched)
        {
            hinge.SetSpring(JointSpring{10.0f, 1.0f, 0.0f});
            hinge.SetUseSpring(true);
            EXPECT_EQ(hinge.GetKitJoint()->getConcreteType(), physx::PxJointConcreteType::eD6);
            // Spring and motor off: either form serves, so the six-axis joint stays, its spring gone.
            hinge.SetUseSpring(false);
            ASSERT_EQ(hinge.GetKitJoint()->getConcreteType(), physx::PxJointConcreteType::eD6);
            EXPECT_EQ(static_cast<physx::PxD6Joint*>(hinge.GetKitJoint())->getDrive(physx::PxD6Drive::eTWIST).stiffness,
                      0.0f);
        }
        const int id = hinge.GetInstanceID();
        for (int i = 0; i < 20 && Object::IDToPointer(id) != nullptr; ++i)
        {
            go.QueryComponent<Rigidbody>()->AddForce(Vector3f(c.pull, 0, 0), 0);
            Step(1);
        }
        EXPECT_EQ(Object::IDToPointer(id) == nullptr, c.breaks) << c.switched << " " << c.pull;
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
}

// Limits stored while a hinge had none in effect never reached its kit joint, so turning them on
// held the hinge to the kit's default +-90 degrees instead of the stored ones.
TEST_F(JointTest, TurningAHingesLimitsOnWritesTheStoredLimits)
{
    GameObject& go = Box("Door", Vector3f(0, 5, 0));
    Tavlo::HingeJoint& hinge = Add<Tavlo::HingeJoint>(go, "HingeJoint");
    hinge.Cleanup();
    hinge.SetLimits(JointLimits{-10.0f, 20.0f, 0.0f, 0.2f, 0.0f}); // stored only: no kit joint
    hinge.Create();
    hinge.SetUseLimits(true);
    const physx::PxJointAngularLimitPair limit = static_cast<physx::PxRevoluteJoint*>(hinge.GetKitJoint())->getLimit();
    const float radian = 3.14159265f / 180.0f;
    EXPECT_NEAR(limit.lower, -20.0f * radian, 1e-5f);
    EXPECT_NEAR(limit.upper, 10.0f * radian, 1e-5f);
    EXPECT_NE(static_cast<physx::PxRevoluteJoint*>(hinge.GetKitJoint())->getRevoluteJointFlags() &
                  physx::PxRevoluteJointFlag::eLIMIT_ENABLED,
              0);
}
} // namespace
