// Trigger and contact reports as the step sends them: handlers that disable colliders or start
// handling stays while the walks run, the kit's records that carry no message or name removed
// shapes, the collision messages of one record to both its sides in their order, and broken joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/FixedJoint.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

// Hears the trigger messages on its game object ("object message other") and may act on them.
class TriggerProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(TriggerProbe, Tavlo::Component)
public:
    TriggerProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    uint32_t CalculateSupportedMessages() override { return m_Mask; }
    static void Listen()
    {
        for (const MessageIdentifier* message :
             {&MessageIdentifier::kEnterTrigger, &MessageIdentifier::kExitTrigger, &MessageIdentifier::kStayTrigger})
            MessageHandler::Get().RegisterMessageCallback(TypeOf<TriggerProbe>(), *message, &OnMessage,
                                                          message->parameterType);
        MessageHandler::Get().ResolveCallbacks();
    }
    static void OnMessage(void* receiver, int messageID, MessageData& data)
    {
        TriggerProbe& self = *static_cast<TriggerProbe*>(receiver);
        const Object* other = data.GetData<Object*>();
        const std::string line = std::string(self.GetName()) + " " +
                                 MessageHandler::Get().MessageIDToMessageIdentifier(messageID).messageName + " " +
                                 (other != nullptr ? other->GetName() : "null");
        s_Lines.push_back(line);
        if (s_Action)
            s_Action(line);
    }
    // Handles "OnTriggerStay" from now on.
    void HandleStays()
    {
        m_Mask = 0x200;
        GetGameObject().SetSupportedMessagesDirty();
    }

    uint32_t m_Mask = 0;
    static std::vector<std::string> s_Lines;
    static std::function<void(const std::string&)> s_Action;
};
TAVLO_IMPLEMENT_CLASS(TriggerProbe, "TriggerProbe", "", 1620, kClassNone);

// Hears the collision messages: "object message reversed-flag other-collider".
class CollisionProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CollisionProbe, Tavlo::Component)
public:
    CollisionProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void Listen()
    {
        for (const MessageIdentifier* message :
             {&MessageIdentifier::kEnterContact, &MessageIdentifier::kExitContact, &MessageIdentifier::kStayContact})
            MessageHandler::Get().RegisterMessageCallback(TypeOf<CollisionProbe>(), *message, &OnMessage,
                                                          message->parameterType);
        MessageHandler::Get().ResolveCallbacks();
    }
    static void OnMessage(void* receiver, int messageID, MessageData& data)
    {
        const CollisionProbe& self = *static_cast<CollisionProbe*>(receiver);
        const Collision& collision = *static_cast<const Collision*>(data.GetData<void*>());
        const Collider* other = collision.reversed ? collision.collider0 : collision.collider1;
        s_Lines.push_back(std::string(self.GetName()) + " " +
                          MessageHandler::Get().MessageIDToMessageIdentifier(messageID).messageName + " " +
                          (collision.reversed ? "reversed " : "forward ") +
                          (other != nullptr ? other->GetName() : "null"));
        s_Last = collision;
    }
    static std::vector<std::string> s_Lines;
    static Collision s_Last;
};
TAVLO_IMPLEMENT_CLASS(CollisionProbe, "CollisionProbe", "", 1621, kClassNone);

// Hears "OnJointBreak": "object force"; may try to destroy its object's joint.
class JointBreakProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(JointBreakProbe, Tavlo::Component)
public:
    JointBreakProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void Listen()
    {
        MessageHandler::Get().RegisterMessageCallback(TypeOf<JointBreakProbe>(), MessageIdentifier::kJointBreak,
                                                      &OnMessage, MessageIdentifier::kJointBreak.parameterType);
        MessageHandler::Get().ResolveCallbacks();
    }
    static void OnMessage(void* receiver, int, MessageData& data)
    {
        JointBreakProbe& self = *static_cast<JointBreakProbe*>(receiver);
        s_Lines.push_back(self.GetName());
        s_Forces.push_back(data.GetData<float>());
        // Refused while the reports go out: the joint is still there afterwards.
        if (self.m_DestroyJoint)
            DestroyObjectHighLevel(self.GetGameObject().QueryComponent<Tavlo::Joint>());
        s_JointDuringMessage = self.GetGameObject().QueryComponent<Tavlo::Joint>() != nullptr;
    }
    bool m_DestroyJoint = false;
    static std::vector<std::string> s_Lines;
    static std::vector<float> s_Forces;
    static bool s_JointDuringMessage;
};
TAVLO_IMPLEMENT_CLASS(JointBreakProbe, "JointBreakProbe", "", 1622, kClassNone);
std::vector<std::string> JointBreakProbe::s_Lines;
std::vector<float> JointBreakProbe::s_Forces;
bool JointBreakProbe::s_JointDuringMessage = false;
std::vector<std::string> CollisionProbe::s_Lines;
Collision CollisionProbe::s_Last;
std::vector<std::string> TriggerProbe::s_Lines;
std::function<void(const std::string&)> TriggerProbe::s_Action;

namespace
{
class TriggerReportTest : public PhysicsObjectsTest
{
protected:
    void SetUp() override
    {
        PhysicsObjectsTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(0.02f);
        TriggerProbe::Listen();
        TriggerProbe::s_Lines.clear();
        TriggerProbe::s_Action = nullptr;
    }
    void TearDown() override
    {
        TriggerProbe::s_Action = nullptr;
        PhysicsObjectsTest::TearDown();
    }
    TriggerProbe& Probe(GameObject& go)
    {
        EXPECT_NE(AddComponent(go, "TriggerProbe"), nullptr);
        return *go.QueryComponent<TriggerProbe>();
    }
    // A trigger zone with a probe.
    BoxCollider& Zone(const char* name, const Vector3f& position, bool stays)
    {
        GameObject& go = Object(name, position);
        BoxCollider& box = Box(go, Vector3f(4, 4, 4));
        box.SetIsTrigger(true);
        if (stays)
            Probe(go).HandleStays();
        else
            Probe(go);
        return box;
    }
    // A weightless box on a body of its own, with a probe.
    BoxCollider& Visitor(const char* name, const Vector3f& position)
    {
        GameObject& go = Object(name, position);
        BoxCollider& box = Box(go, Vector3f(1, 1, 1));
        EXPECT_NE(AddComponent(go, "Rigidbody"), nullptr);
        go.QueryComponent<Rigidbody>()->SetUseGravity(false);
        Probe(go);
        return box;
    }
    static size_t Heard(const std::string& line)
    {
        return size_t(std::count(TriggerProbe::s_Lines.begin(), TriggerProbe::s_Lines.end(), line));
    }
    static std::string Trace() { return ::testing::PrintToString(TriggerProbe::s_Lines); }
};

// Handlers that disable a collider inside a trigger, or start handling stays, while the step walks
// its records and pairs: the walks go on, the disabled pair ends without an exit, the new stays are
// sent.
TEST_F(TriggerReportTest, HandlersMayDisableCollidersAndAddStaysWhileTheWalksRun)
{
    Zone("Gate", Vector3f(0, 0, 0), true);
    BoxCollider& a = Visitor("A", Vector3f(-1, 0, 0));
    Visitor("B", Vector3f(1, 0, 0));
    Zone("Quiet", Vector3f(20, 0, 0), false);
    BoxCollider& c = Visitor("C", Vector3f(20, 0, 0));
    BoxCollider& late = Zone("Late", Vector3f(40, 0, 0), false);
    Visitor("E", Vector3f(40, 0, 0));
    bool acted = false;
    TriggerProbe::s_Action = [&](const std::string& line)
    {
        if (line == "Gate OnTriggerStay A" && !acted)
        {
            acted = true;
            a.SetEnabled(false); // while the stay map is walked
            late.GetGameObject().QueryComponent<TriggerProbe>()->HandleStays();
        }
        if (line == "C OnTriggerEnter Quiet") // while the records are walked
            c.GetGameObject().QueryComponent<TriggerProbe>()->HandleStays();
    };
    m_Manager->FixedUpdate();
    for (const char* line :
         {"Gate OnTriggerEnter A", "Gate OnTriggerEnter B", "Quiet OnTriggerEnter C", "Gate OnTriggerStay A",
          "Gate OnTriggerStay B", "Quiet OnTriggerStay C", "C OnTriggerStay Quiet", "Late OnTriggerEnter E"})
        EXPECT_EQ(Heard(line), 1u) << line << " " << Trace();
    EXPECT_TRUE(acted);
    // A's pair is gone, C's and E's are copied to the stays.
    EXPECT_EQ(m_Manager->GetTriggerStayCount(), 3u);
    EXPECT_EQ(m_Manager->GetTriggerEnterCacheCount(), 2u);

    TriggerProbe::s_Lines.clear();
    m_Manager->FixedUpdate();
    EXPECT_EQ(TriggerProbe::s_Lines.size(), 6u) << Trace();
    for (const char* line : {"Gate OnTriggerStay B", "B OnTriggerStay Gate", "Quiet OnTriggerStay C",
                             "Late OnTriggerStay E", "E OnTriggerStay Late"})
        EXPECT_EQ(Heard(line), 1u) << line << " " << Trace();
    for (const std::string& line : TriggerProbe::s_Lines)
        EXPECT_EQ(line.find("Exit"), std::string::npos) << Trace();
}

// A body whose shapes leave the scene (its deactivation) ends the trigger pairs of its colliders at
// once, though the colliders stay: no exit is sent for them, on either side, and the kit's later
// report of the lost touch finds nothing. Left to that report, both sides heard an exit.
TEST_F(TriggerReportTest, ABodyLeavingTheSceneEndsItsCollidersPairsWithoutAnExit)
{
    Zone("Gate", Vector3f(0, 0, 0), true);
    BoxCollider& a = Visitor("A", Vector3f(-1, 0, 0));
    Visitor("B", Vector3f(1, 0, 0));
    m_Manager->FixedUpdate();
    ASSERT_EQ(Heard("Gate OnTriggerEnter A"), 1u) << Trace();
    ASSERT_EQ(m_Manager->GetTriggerStayCount(), 2u);

    a.GetGameObject().QueryComponent<Rigidbody>()->Deactivate(kNormalDeactivate);
    TriggerProbe::s_Lines.clear();
    m_Manager->FixedUpdate();
    m_Manager->FixedUpdate();
    for (const std::string& line : TriggerProbe::s_Lines)
        EXPECT_EQ(line.find("Exit"), std::string::npos) << Trace();
    // B's pair goes on.
    EXPECT_EQ(Heard("Gate OnTriggerStay B"), 2u) << Trace();
    EXPECT_EQ(Heard("Gate OnTriggerStay A"), 0u) << Trace();
    EXPECT_EQ(m_Manager->GetTriggerStayCount(), 1u);
}

// The kit's trigger records taken one by one: a status that is neither a touch found nor a touch
// lost sends nothing and keeps no pair; a removed shape of a pair still inside ends it with an exit
// to both sides; one whose pair was already dropped says nothing.
TEST_F(TriggerReportTest, RecordsWithoutAMessageOrWithARemovedShape)
{
    BoxCollider& gate = Zone("Gate", Vector3f(0, 0, 0), false);
    BoxCollider& box = Visitor("Box", Vector3f(30, 0, 0));
    physx::PxTriggerPair pair;
    pair.triggerShape = gate.GetShape();
    pair.triggerActor = gate.GetShape()->getActor();
    pair.otherShape = box.GetShape();
    pair.otherActor = box.GetShape()->getActor();
    struct Case
    {
        uint16_t status;
        uint8_t flags;
        std::vector<std::string> heard;
        size_t pairs; // inside the trigger afterwards
    };
    const Case cases[] = {
        {physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS, 0, {}, 0},
        {0, 0, {}, 0},
        {physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, 0, {"Gate OnTriggerEnter Box", "Box OnTriggerEnter Gate"}, 1},
        {physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS | physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, 0, {}, 1},
        {physx::PxPairFlag::eNOTIFY_TOUCH_LOST,
         physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER,
         {"Gate OnTriggerExit Box", "Box OnTriggerExit Gate"},
         0},
        {physx::PxPairFlag::eNOTIFY_TOUCH_LOST, physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "status " << c.status << " flags " << int(c.flags));
        TriggerProbe::s_Lines.clear();
        pair.status = c.status;
        pair.flags = c.flags;
        m_Manager->onTrigger(&pair, 1);
        m_Manager->ProcessTriggerEnterExits();
        m_Manager->ProcessTriggerStays();
        m_Manager->ExecuteDeferredTriggerErase();
        EXPECT_EQ(TriggerProbe::s_Lines, c.heard);
        EXPECT_EQ(m_Manager->GetTriggerEnterCacheCount(), c.pairs);
    }
}

// One record with every event bit goes enter, exit, stay, each to the first side then the second,
// with the reversed flag telling which; the record sums the points' impulses and keeps body 0's
// velocity less body 1's. Records of removed shapes or actors send nothing.
TEST_F(TriggerReportTest, ACollisionRecordGoesToBothSidesEnterExitThenStay)
{
    CollisionProbe::Listen();
    CollisionProbe::s_Lines.clear();
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    BoxCollider& floor = Box(ground, Vector3f(20, 1, 20));
    ASSERT_NE(AddComponent(ground, "CollisionProbe"), nullptr);
    BoxCollider& crate = Visitor("Crate", Vector3f(0, 1, 0));
    ASSERT_NE(AddComponent(crate.GetGameObject(), "CollisionProbe"), nullptr);
    Rigidbody& body = *crate.GetGameObject().QueryComponent<Rigidbody>();
    body.SetVelocity(Vector3f(1, -2, 0));

    physx::PxContactPairPoint points[3];
    for (int i = 0; i < 3; ++i)
    {
        points[i].position = physx::PxVec3(float(i), 0.5f, 0);
        points[i].normal = physx::PxVec3(0, 1, 0);
        points[i].separation = -0.01f * float(i);
        points[i].impulse = physx::PxVec3(0, float(i + 1), 0.5f);
    }
    physx::PxContactPairHeader header;
    header.actors[0] = body.GetActor();
    header.actors[1] = floor.GetShape()->getActor();
    physx::PxContactPair pair;
    pair.shapes[0] = crate.GetShape();
    pair.shapes[1] = floor.GetShape();
    pair.events = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND | physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                  physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
    pair.contactCount = 3;
    pair.points = points;
    m_Manager->onContact(header, &pair, 1);
    ASSERT_EQ(m_Manager->GetRecordedContacts().size(), 1u);
    const Collision& recorded = m_Manager->GetRecordedContacts()[0];
    EXPECT_EQ(recorded.impulse, Vector3f(0, 6, 1.5f));
    EXPECT_EQ(recorded.relativeVelocity, Vector3f(1, -2, 0));
    EXPECT_EQ(recorded.rigidbody0, &body);
    EXPECT_EQ(recorded.rigidbody1, nullptr);
    ASSERT_EQ(recorded.contacts.size(), 3u);
    EXPECT_EQ(recorded.contacts[2].separation, -0.02f);
    EXPECT_EQ(recorded.contacts[1].thisCollider, &crate);
    EXPECT_EQ(recorded.contacts[1].otherCollider, &floor);
    m_Manager->ProcessContacts();
    EXPECT_EQ(
        CollisionProbe::s_Lines,
        (std::vector<std::string>{"Crate OnCollisionEnter forward Ground", "Ground OnCollisionEnter reversed Crate",
                                  "Crate OnCollisionExit forward Ground", "Ground OnCollisionExit reversed Crate",
                                  "Crate OnCollisionStay forward Ground", "Ground OnCollisionStay reversed Crate"}));
    EXPECT_TRUE(m_Manager->GetRecordedContacts().empty());

    struct Removed
    {
        uint16_t headerFlags, pairFlags;
    };
    for (const Removed r : {Removed{physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0, 0},
                            Removed{physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_1, 0},
                            Removed{0, physx::PxContactPairFlag::eREMOVED_SHAPE_0},
                            Removed{0, physx::PxContactPairFlag::eREMOVED_SHAPE_1}})
    {
        header.flags = r.headerFlags;
        pair.flags = r.pairFlags;
        m_Manager->onContact(header, &pair, 1);
        EXPECT_TRUE(m_Manager->GetRecordedContacts().empty()) << r.headerFlags << " " << r.pairFlags;
    }
}

// Broken joints: the one on an active object hears its last force and is gone after its message
// even though its handler could not destroy it; the one whose object went inactive before the
// reports hears nothing and is gone too.
TEST_F(TriggerReportTest, BrokenJointsHearTheirForceAndAreDestroyed)
{
    JointBreakProbe::Listen();
    JointBreakProbe::s_Lines.clear();
    JointBreakProbe::s_Forces.clear();
    std::vector<Tavlo::Joint*> joints;
    std::vector<GameObject*> hung;
    for (const char* name : {"Active", "Inactive"})
    {
        GameObject& go = Object(name, Vector3f(float(joints.size()) * 5.0f, 5, 0));
        Box(go, Vector3f(1, 1, 1));
        EXPECT_NE(AddComponent(go, "Rigidbody"), nullptr);
        go.QueryComponent<Rigidbody>()->SetMass(1.0f);
        EXPECT_NE(AddComponent(go, "FixedJoint"), nullptr);
        EXPECT_NE(AddComponent(go, "JointBreakProbe"), nullptr);
        go.QueryComponent<JointBreakProbe>()->m_DestroyJoint = true;
        joints.push_back(go.QueryComponent<Tavlo::Joint>());
        hung.push_back(&go);
    }
    for (int i = 0; i < 10; ++i)
        m_Manager->FixedUpdate();
    Vector3f force, torque;
    joints[0]->GetCurrentForces(force, torque);
    ASSERT_NEAR(Magnitude(force), 9.81f, 1.0f);
    const float expected = Magnitude(force);

    physx::PxConstraintInfo broken[2];
    for (int i = 0; i < 2; ++i)
        broken[i].externalReference = joints[size_t(i)]->GetKitJoint();
    m_Manager->onConstraintBreak(broken, 2);
    hung[1]->Deactivate(kNormalDeactivate);
    LogCapture log;
    m_Manager->ProcessJointBreaks();
    EXPECT_EQ(JointBreakProbe::s_Lines, std::vector<std::string>{"Active"});
    ASSERT_EQ(JointBreakProbe::s_Forces.size(), 1u);
    EXPECT_EQ(JointBreakProbe::s_Forces[0], expected);
    EXPECT_TRUE(JointBreakProbe::s_JointDuringMessage);
    EXPECT_NE(log.Text().find("Destroying components immediately is not permitted during physics trigger/contact"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(hung[0]->QueryComponent<Tavlo::Joint>(), nullptr);
    EXPECT_EQ(hung[1]->QueryComponent<Tavlo::Joint>(), nullptr);
    // Nothing is left to report in the next step.
    JointBreakProbe::s_Lines.clear();
    m_Manager->FixedUpdate();
    EXPECT_TRUE(JointBreakProbe::s_Lines.empty());
}
} // namespace
