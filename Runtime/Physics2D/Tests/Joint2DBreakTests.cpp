// Joints under their break limits: the break list they sit in, "OnJointBreak2D" on their object and
// the component gone after the step that broke them; the rope form; a body moved from outside
// making its joints again; and the joint that cannot take a connected body.
#include <limits>

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct HeardJointBreak
{
    std::string object;
    int joint;
};
std::vector<HeardJointBreak> s_HeardJointBreaks;
// The receiver tries to destroy the joint it hears of at once.
bool s_DestroyHeardJoint = false;

// A transform hears the break for its object, as a script on it would.
void RecordJointBreak(void* receiver, int, MessageData& data)
{
    const Transform& transform = *static_cast<Transform*>(receiver);
    Object* joint = data.GetData<Object*>();
    s_HeardJointBreaks.push_back({transform.GetGameObject().GetName(), joint != nullptr ? joint->GetInstanceID() : 0});
    if (s_DestroyHeardJoint && joint != nullptr)
        DestroyObjectHighLevel(joint);
}

class JointBreak2DTest : public Physics2DFixture
{
protected:
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        s_HeardJointBreaks.clear();
        s_DestroyHeardJoint = false;
        ASSERT_TRUE(MessageHandler::Get().RegisterMessageCallback(TypeOf<Transform>(), MessageIdentifier::kJointBreak2D,
                                                                  &RecordJointBreak,
                                                                  MessageIdentifier::kJointBreak2D.parameterType));
        MessageHandler::Get().ResolveCallbacks();
    }
    static size_t Listed() { return GetPhysicsManager2D()->GetJointBreakLimitUpdates().size(); }
};

TEST_F(JointBreak2DTest, AJointThatCarriesALoadBeyondItsBreakForceIsHeardOnceAndGoesInThatStep)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(body);
    const int id = hinge.GetInstanceID();
    const int jointsBefore = GetPhysicsWorld2D()->GetJointCount();
    EXPECT_EQ(0u, Listed()); // both limits infinite
    hinge.SetBreakForce(100.0f);
    EXPECT_EQ(1u, Listed());
    Step(5); // a hanging unit mass pulls with 9.81
    EXPECT_TRUE(s_HeardJointBreaks.empty());
    ASSERT_NE(nullptr, Object::IDToPointer(id));

    hinge.SetBreakForce(-3.0f);
    EXPECT_EQ(0.0f, hinge.GetBreakForce());
    Step();
    ASSERT_EQ(1u, s_HeardJointBreaks.size());
    EXPECT_EQ("Body", s_HeardJointBreaks[0].object);
    EXPECT_EQ(id, s_HeardJointBreaks[0].joint);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(jointsBefore - 1, GetPhysicsWorld2D()->GetJointCount());
    EXPECT_EQ(0u, Listed());
    Step(20);
    EXPECT_EQ(1u, s_HeardJointBreaks.size());
    EXPECT_LT(Position2D(body).y, 4.5f); // falling free
}

TEST_F(JointBreak2DTest, ADisabledJointStaysListedButBreaksOnlyOnceItHoldsItsLoadAgain)
{
    // Zero limits break a loaded joint at its first step; disabled, it has no solver joint, so
    // no reaction, and neither limit breaks it however long it waits.
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(body);
    const int id = hinge.GetInstanceID();
    hinge.SetBreakForce(0.0f);
    hinge.SetBreakTorque(0.0f);
    hinge.SetEnabled(false);
    ASSERT_EQ(nullptr, hinge.GetSolverJoint());
    EXPECT_EQ(1u, Listed());
    Step(3);
    EXPECT_TRUE(s_HeardJointBreaks.empty());
    ASSERT_NE(nullptr, Object::IDToPointer(id));

    hinge.SetEnabled(true);
    ASSERT_NE(nullptr, hinge.GetSolverJoint());
    Step();
    ASSERT_EQ(1u, s_HeardJointBreaks.size());
    EXPECT_EQ(id, s_HeardJointBreaks[0].joint);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}

TEST_F(JointBreak2DTest, TheSignedReactionTorqueIsComparedSoOnlyOneOfTwoMirroredWeldsBreaks)
{
    // Two boxes welded at their inner edges to the ground, one to each side: gravity twists the
    // welds in opposite senses.
    Rigidbody2D& right = MakeBody(Vector3f(0.5f, 0.0f, 0.0f));
    Rigidbody2D& left = MakeBody(Vector3f(-20.5f, 0.0f, 0.0f));
    for (Rigidbody2D* body : {&right, &left})
        AddComponent(body->GetGameObject(), "BoxCollider2D");
    FixedJoint2D& rightWeld = AddJoint2D<FixedJoint2D>(right);
    rightWeld.SetAnchor(Vector2f(-0.5f, 0.0f));
    FixedJoint2D& leftWeld = AddJoint2D<FixedJoint2D>(left);
    leftWeld.SetAnchor(Vector2f(0.5f, 0.0f));
    Step(3);
    const float rightTorque = rightWeld.GetReactionTorque(FixedDelta());
    const float leftTorque = leftWeld.GetReactionTorque(FixedDelta());
    ASSERT_GT(std::fabs(rightTorque), 1.0f);
    ASSERT_LT(rightTorque * leftTorque, 0.0f);
    const int rightID = rightWeld.GetInstanceID(), leftID = leftWeld.GetInstanceID();
    const int positiveID = rightTorque > 0.0f ? rightID : leftID;
    rightWeld.SetBreakTorque(1.0f);
    leftWeld.SetBreakTorque(1.0f);
    EXPECT_EQ(2u, Listed());
    Step();
    ASSERT_EQ(1u, s_HeardJointBreaks.size());
    EXPECT_EQ(positiveID, s_HeardJointBreaks[0].joint);
    EXPECT_EQ(nullptr, Object::IDToPointer(positiveID));
    EXPECT_NE(nullptr, Object::IDToPointer(positiveID == rightID ? leftID : rightID));
}

TEST_F(JointBreak2DTest, InfiniteLimitsLeaveTheBreakListAndAFiniteOneJoinsItsEnd)
{
    Rigidbody2D& a = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& b = MakeBody(Vector3f(5.0f, 0.0f, 0.0f));
    HingeJoint2D& first = AddJoint2D<HingeJoint2D>(a);
    HingeJoint2D& second = AddJoint2D<HingeJoint2D>(b);
    const float infinity = std::numeric_limits<float>::infinity();
    first.SetBreakTorque(50.0f);
    second.SetBreakForce(50.0f);
    first.SetBreakForce(std::numeric_limits<float>::quiet_NaN()); // a NaN limit counts as finite
    EXPECT_EQ(2u, Listed());
    first.SetBreakTorque(infinity);
    EXPECT_EQ(2u, Listed());
    first.SetBreakForce(infinity);
    EXPECT_EQ(1u, Listed());
    second.SetBreakForce(infinity);
    EXPECT_EQ(0u, Listed());
    // A joint without a solver joint is listed but reports nothing and never breaks.
    second.SetBreakForce(0.0f);
    second.SetEnabled(false);
    EXPECT_EQ(1u, Listed());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), second.GetReactionForce(FixedDelta()));
    Step(2);
    EXPECT_TRUE(s_HeardJointBreaks.empty());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), first.GetReactionForce(0.00005f));
}

TEST_F(JointBreak2DTest, JointsBreakingInOneStepAreHeardInListOrderAndOneListedAgainComesLast)
{
    Rigidbody2D& a = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& b = MakeBody(Vector3f(5.0f, 0.0f, 0.0f));
    Rigidbody2D& c = MakeBody(Vector3f(10.0f, 0.0f, 0.0f));
    HingeJoint2D& first = AddJoint2D<HingeJoint2D>(a);
    HingeJoint2D& second = AddJoint2D<HingeJoint2D>(b);
    HingeJoint2D& third = AddJoint2D<HingeJoint2D>(c);
    const int ids[] = {first.GetInstanceID(), second.GetInstanceID(), third.GetInstanceID()};
    for (HingeJoint2D* joint : {&first, &second, &third})
        joint->SetBreakForce(0.0f);
    // Off the list and back on: now after the other two.
    first.SetBreakForce(std::numeric_limits<float>::infinity());
    EXPECT_EQ(2u, Listed());
    first.SetBreakForce(0.0f);
    EXPECT_EQ(3u, Listed());
    Step(); // three hanging bodies, each pulling on its hinge
    ASSERT_EQ(3u, s_HeardJointBreaks.size());
    EXPECT_EQ(ids[1], s_HeardJointBreaks[0].joint);
    EXPECT_EQ(ids[2], s_HeardJointBreaks[1].joint);
    EXPECT_EQ(ids[0], s_HeardJointBreaks[2].joint);
    for (const int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(0u, Listed());
}

TEST_F(JointBreak2DTest, AReceiverCannotDestroyTheBreakingJointAtOnceAndTheJointGoesOnceAfterTheMessage)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(body);
    const int id = hinge.GetInstanceID();
    const int jointsBefore = GetPhysicsWorld2D()->GetJointCount();
    hinge.SetBreakForce(0.0f);
    s_DestroyHeardJoint = true;
    LogCapture log;
    Step();
    ASSERT_EQ(1u, s_HeardJointBreaks.size());
    EXPECT_NE(std::string::npos,
              log.Text().find("Destroying components immediately is not permitted during physics trigger/contact"))
        << log.Text();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(jointsBefore - 1, GetPhysicsWorld2D()->GetJointCount());
    EXPECT_EQ(0u, Listed());
    Step(3);
    EXPECT_EQ(1u, s_HeardJointBreaks.size());
}

TEST_F(JointBreak2DTest, ARopeLetsItsBodyFallUntilTautAndSwitchingTheFormMakesTheJointAgain)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 9.0f, 0.0f));
    DistanceJoint2D& joint = AddJoint2D<DistanceJoint2D>(body);
    joint.SetAutoConfigureDistance(false);
    joint.SetConnectedAnchor(Vector2f(0.0f, 10.0f));
    joint.SetDistance(3.0f);
    ASSERT_NE(nullptr, joint.GetSolverJoint());
    // As a distance joint it is pushed out to the distance and held there, even when thrown up.
    Step(10);
    EXPECT_NEAR(7.0f, Position2D(body).y, 0.01f);
    body.SetVelocity(Vector2f(0.0f, 5.0f));
    Step(10);
    EXPECT_NEAR(7.0f, Position2D(body).y, 0.02f);
    // As a rope it may come closer, and falls back until taut.
    joint.SetMaxDistanceOnly(true);
    ASSERT_NE(nullptr, joint.GetSolverJoint());
    EXPECT_EQ(e_ropeJoint, joint.GetSolverJoint()->GetType());
    body.SetVelocity(Vector2f(0.0f, 5.0f));
    float highest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        highest = std::max(highest, Position2D(body).y);
        EXPECT_GT(Position2D(body).y, 7.0f - 0.02f) << i;
    }
    EXPECT_GT(highest, 8.0f);
    EXPECT_NEAR(7.0f, Position2D(body).y, 0.02f);
    // A new distance reaches the live rope without waking its body.
    joint.SetDistance(4.0f);
    Step(60);
    const float resting = Position2D(body).y;
    body.WakeUp();
    Step(60);
    EXPECT_NEAR(6.0f, Position2D(body).y, 0.02f) << resting;
}

TEST_F(JointBreak2DTest, MovingABodyFromOutsideMakesItsJointsAgainFromTheNewPose)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    body.SetGravityScale(0.0f);
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(body);
    EXPECT_EQ(Vector2f(0.0f, 5.0f), hinge.GetConnectedAnchor());
    TransformOf(body).SetPosition(Vector3f(4.0f, 5.0f, 0.0f));
    // The automatic connected anchor follows: the body stays where it was put.
    EXPECT_NEAR(4.0f, hinge.GetConnectedAnchor().x, 1e-5f);
    Step(30);
    EXPECT_NEAR(4.0f, Position2D(body).x, 1e-3f);
    // So does a body put back at the origin after it went astray.
    body.CorrectBodyState();
    EXPECT_EQ(Vector2f(0.0f, 0.0f), hinge.GetConnectedAnchor());
}

TEST_F(JointBreak2DTest, ATargetJointRefusesAConnectedBodyAndItsCollisionFlagAndPullsFromTheGround)
{
    Rigidbody2D& other = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& body = MakeBody(Vector3f(2.0f, 3.0f, 0.0f));
    TargetJoint2D& target = AddJoint2D<TargetJoint2D>(body);
    ASSERT_NE(nullptr, target.GetSolverJoint());
    EXPECT_EQ(GetPhysicsGroundBody2D(), target.GetSolverJoint()->GetBodyA());
    EXPECT_EQ(body.GetBody(), target.GetSolverJoint()->GetBodyB());
    EXPECT_TRUE(target.GetEnableCollision());
    LogCapture log;
    target.SetConnectedBody(&other);
    target.SetEnableCollision(false);
    EXPECT_TRUE(target.GetConnectedBody().IsNull());
    EXPECT_TRUE(target.GetEnableCollision());
    EXPECT_NE(std::string::npos, log.Text().find("The connected body for the 'TargetJoint2D' type cannot be set."))
        << log.Text();
    EXPECT_NE(std::string::npos,
              log.Text().find("The enable collision flag for the 'TargetJoint2D' type cannot be changed."))
        << log.Text();
}
} // namespace
