// 2D joint components: the solver joint they make between their own body and the connected one
// (or the ground), their anchors, and what happens to it when the object, the joint or a body goes.
#include <cmath>
#include <limits>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class Joint2DTest : public Physics2DFixture
{
protected:
    template<class T>
    T& AddJoint(Rigidbody2D& body)
    {
        std::string error;
        auto* joint = static_cast<T*>(AddComponent(body.GetGameObject(), TypeOf<T>()->GetName(), &error));
        EXPECT_NE(nullptr, joint) << error;
        return *joint;
    }
    static Vector2f Position(Rigidbody2D& body)
    {
        const Vector3f p = TransformOf(body).GetPosition();
        return Vector2f(p.x, p.y);
    }
};

TEST_F(Joint2DTest, ADistanceJointToTheGroundKeepsItsBodyAtTheConfiguredDistanceAsItSwings)
{
    Rigidbody2D& body = MakeBody(Vector3f(3.0f, 10.0f, 0.0f));
    DistanceJoint2D& joint = AddJoint<DistanceJoint2D>(body);
    // Without automatic anchors the connected anchor is a ground point: made again there.
    joint.SetConnectedAnchor(Vector2f(0.0f, 10.0f));
    joint.ReCreate(false);
    ASSERT_NE(nullptr, joint.GetSolverJoint());
    EXPECT_NEAR(3.0f, joint.GetDistance(), 1e-5f);
    float lowest = 10.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        EXPECT_NEAR(3.0f, Magnitude(Position(body) - Vector2f(0.0f, 10.0f)), 0.01f) << i;
        lowest = std::min(lowest, Position(body).y);
    }
    EXPECT_LT(lowest, 8.0f);
    EXPECT_GT(Magnitude(joint.GetReactionForce(FixedDelta())), 0.0f);
}

TEST_F(Joint2DTest, AHingeToAnotherBodyHoldsTheSharedPointAndKeepsItsReferenceAngleWhenReenabled)
{
    Rigidbody2D& post = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    post.SetBodyType(Rigidbody2D::kStatic);
    Rigidbody2D& arm = MakeBody(Vector3f(1.0f, 0.0f, 0.0f), TurnAboutZ(0.3f));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(arm);
    hinge.SetConnectedBody(&post);
    hinge.SetAnchor(Vector2f(-1.0f, 0.0f));
    ASSERT_NE(nullptr, hinge.GetSolverJoint());
    // The connected anchor came from the poses: the arm's anchor in the post's space.
    const Vector2f pivot = hinge.GetConnectedAnchor();
    EXPECT_NEAR(1.0f - std::cos(0.3f), pivot.x, 1e-4f);
    EXPECT_NEAR(-std::sin(0.3f), pivot.y, 1e-4f);
    EXPECT_NEAR(0.0f, hinge.GetJointAngle(), 1e-3f);
    Step(30);
    const b2Vec2 anchor = hinge.GetSolverJoint()->GetAnchorB();
    EXPECT_NEAR(pivot.x, anchor.x, 0.01f);
    EXPECT_NEAR(pivot.y, anchor.y, 0.01f);
    const float swung = hinge.GetJointAngle();
    EXPECT_GT(swung, 10.0f); // degrees: gravity turned the arm clockwise, so the post turns the other way relative to it

    // Off and on: the same reference angle, so the joint angle carries on from where it was.
    hinge.SetEnabled(false);
    EXPECT_EQ(nullptr, hinge.GetSolverJoint());
    hinge.SetEnabled(true);
    ASSERT_NE(nullptr, hinge.GetSolverJoint());
    EXPECT_NEAR(swung, hinge.GetJointAngle(), 1e-3f);
}

// A connected body scaled to zero on an axis gave an automatic connected anchor divided by zero: the
// infinity was stored and handed on with the next build from the stored anchor.
TEST_F(Joint2DTest, AnAutomaticConnectedAnchorIsStoredUnscaledAndKeepsItsLastFiniteValueOnAZeroAxis)
{
    struct Case
    {
        Vector3f scale;
        Vector2f stored; // the connected anchor after the build, from a previous (7, 7)
    };
    // The arm's anchor (1, 1) is the world point (1, 1): (-2, 1) in the post's unscaled space.
    const Case cases[] = {
        {Vector3f(1.0f, 1.0f, 1.0f), Vector2f(-2.0f, 1.0f)},
        {Vector3f(2.0f, 2.0f, 1.0f), Vector2f(-1.0f, 0.5f)},
        {Vector3f(0.0f, 1.0f, 1.0f), Vector2f(7.0f, 1.0f)},
        {Vector3f(0.0f, 0.0f, 1.0f), Vector2f(7.0f, 7.0f)},
    };
    for (const Case& c : cases)
    {
        Rigidbody2D& post = MakeBody(Vector3f(3.0f, 0.0f, 0.0f));
        post.SetBodyType(Rigidbody2D::kStatic);
        TransformOf(post).SetLocalScale(c.scale);
        Rigidbody2D& arm = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
        HingeJoint2D& hinge = AddJoint<HingeJoint2D>(arm);
        // Off while set up, so that no build to the ground rewrites the connected anchor first.
        hinge.SetEnabled(false);
        hinge.SetAnchor(Vector2f(1.0f, 1.0f));
        hinge.SetConnectedAnchor(Vector2f(7.0f, 7.0f));
        hinge.SetConnectedBody(&post);
        hinge.SetEnabled(true);
        auto* joint = static_cast<b2RevoluteJoint*>(hinge.GetSolverJoint());
        ASSERT_NE(nullptr, joint) << c.scale.x;
        EXPECT_EQ(c.stored, hinge.GetConnectedAnchor()) << c.scale.x << " " << c.scale.y;
        // The solver gets the point in the post's space as it is, whatever the stored form.
        EXPECT_NEAR(-2.0f, joint->GetLocalAnchorB().x, 1e-5f) << c.scale.x;
        EXPECT_NEAR(1.0f, joint->GetLocalAnchorB().y, 1e-5f) << c.scale.y;
        // A build from the stored anchor gives nothing that is not finite.
        hinge.SetAutoConfigureConnectedAnchor(false);
        joint = static_cast<b2RevoluteJoint*>(hinge.GetSolverJoint());
        ASSERT_NE(nullptr, joint);
        EXPECT_TRUE(std::isfinite(joint->GetLocalAnchorB().x) && std::isfinite(joint->GetLocalAnchorB().y))
            << c.scale.x << " " << c.scale.y;
        Step();
        EXPECT_TRUE(std::isfinite(Position(arm).x) && std::isfinite(Position(arm).y)) << c.scale.x;
        DestroyObjectHighLevel(&arm.GetGameObject());
        DestroyObjectHighLevel(&post.GetGameObject());
    }
}

TEST_F(Joint2DTest, AHingeMotorTurnsItsBodyAtItsSpeed)
{
    Rigidbody2D& wheel = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    wheel.SetGravityScale(0.0f);
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(wheel);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    hinge.SetMotor(motor);
    ASSERT_TRUE(hinge.GetUseMotor());
    Step(50);
    EXPECT_NEAR(90.0f, hinge.GetJointSpeed(), 0.5f);
    EXPECT_NEAR(5.0f, Position(wheel).y, 1e-3f);
}

// A joint whose connected body was destroyed kept a pointer to the solver joint the world freed
// with that body, and the joint's own teardown then destroyed it again.
TEST_F(Joint2DTest, DestroyingEitherBodyTakesTheSolverJointAlongAndTheJointComponentForgetsIt)
{
    for (const bool destroyConnected : {true, false})
    {
        Rigidbody2D& other = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
        Rigidbody2D& own = MakeBody(Vector3f(2.0f, 0.0f, 0.0f));
        HingeJoint2D& hinge = AddJoint<HingeJoint2D>(own);
        hinge.SetConnectedBody(&other);
        ASSERT_NE(nullptr, hinge.GetSolverJoint());
        const int jointsBefore = GetPhysicsWorld2D()->GetJointCount();
        if (destroyConnected)
        {
            DestroyObjectHighLevel(&other.GetGameObject());
            EXPECT_EQ(nullptr, hinge.GetSolverJoint());
            Step();
            DestroyObjectHighLevel(&own.GetGameObject());
        }
        else
            DestroyObjectHighLevel(&own.GetGameObject()); // the joint and its body together
        EXPECT_EQ(jointsBefore - 1, GetPhysicsWorld2D()->GetJointCount()) << destroyConnected;
        Step();
    }
}

TEST_F(Joint2DTest, AJointConnectedToItsOwnBodyWarnsAndMakesNothing)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(body);
    LogCapture log;
    hinge.SetConnectedBody(&body);
    EXPECT_EQ(nullptr, hinge.GetSolverJoint());
    EXPECT_NE(std::string::npos, log.Text().find("Cannot create 2D joint on 'Body' as it connects to itself."))
        << log.Text();
}

// A distance joint stored before version 4: "m_CollideConnected", no automatic anchor or distance.
struct OlderDistanceJoint2D
{
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    bool collideConnected = true;
    PPtr<Object> connected;
    float breakForce = -5.0f;
    float breakTorque = 7.0f;
    bool autoAnchor = true;
    Vector2f anchor = Vector2f(1.0f, 2.0f);
    Vector2f connectedAnchor = Vector2f(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    bool autoDistance = true;
    float distance = 2000000.0f;
    bool maxDistanceOnly = false;

    static const char* GetTypeString() { return "DistanceJoint2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(collideConnected, "m_CollideConnected");
        transfer.Align();
        transfer.Transfer(connected, "m_ConnectedRigidBody");
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(autoAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
        transfer.Transfer(autoDistance, "m_AutoConfigureDistance");
        transfer.Align();
        transfer.Transfer(distance, "m_Distance");
        transfer.Transfer(maxDistanceOnly, "m_MaxDistanceOnly");
        transfer.Align();
    }
};

TEST_F(Joint2DTest, AnOlderStoredDistanceJointReadsItsRenamedFlagDropsTheAutomaticsAndIsRepaired)
{
    auto* joint = static_cast<DistanceJoint2D*>(
        Object::Produce(TypeOf<DistanceJoint2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    OlderDistanceJoint2D older;
    TypeTree tree;
    GenerateTypeTree(older, tree, kNoTransferInstructionFlags);
    ASSERT_TRUE(TransferTest::SafeReadObject(*joint, tree, TransferTest::Write(older)));
    joint->CheckConsistency();
    EXPECT_TRUE(joint->GetEnableCollision());
    EXPECT_FALSE(joint->GetAutoConfigureConnectedAnchor());
    EXPECT_FALSE(joint->GetAutoConfigureDistance());
    EXPECT_EQ(0.0f, joint->GetBreakForce());
    EXPECT_EQ(7.0f, joint->GetBreakTorque());
    EXPECT_EQ(Vector2f(1.0f, 2.0f), joint->GetAnchor());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), joint->GetConnectedAnchor());
    EXPECT_EQ(1000000.0f, joint->GetDistance());

    // The current form reads back as it was written.
    const std::vector<uint8_t> bytes = TransferTest::Write(*joint);
    auto* copy = static_cast<DistanceJoint2D*>(
        Object::Produce(TypeOf<DistanceJoint2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read(*copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*copy));
    DestroySingleObject(joint);
    DestroySingleObject(copy);
}
} // namespace
