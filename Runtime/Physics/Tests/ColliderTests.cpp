// Colliders: where their shapes hang (a body of their own object or an ancestor, or a static actor
// of their own), what their filter data and flags say, the mass they give a body, and a box that
// falls onto a ground box and comes to rest on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A box collider of version 1 kept half sizes.
struct StoredBoxV1
{
    Vector3f extents = Vector3f(0.5f, 1.0f, 2.0f);
    static const char* GetTypeString() { return "BoxCollider"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(extents, "m_Extents");
    }
};

class ColliderTest : public PhysicsObjectsTest
{
protected:
    void SetUp() override
    {
        PhysicsObjectsTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(0.02f);
    }
    Rigidbody& Body(GameObject& go)
    {
        EXPECT_NE(AddComponent(go, "Rigidbody"), nullptr);
        return *go.QueryComponent<Rigidbody>();
    }
    static float Height(const GameObject& go) { return go.QueryComponentTransform()->GetPosition().y; }
};

// What the colliders' game objects heard: "object message other side" per delivery.
std::vector<std::string> s_Heard;

void Hear(void* receiver, int messageID, MessageData& data)
{
    const Collider& self = *static_cast<Collider*>(receiver);
    const MessageIdentifier message = MessageHandler::Get().MessageIDToMessageIdentifier(messageID);
    std::string other;
    if (messageID == MessageIdentifier::kEnterContact.messageID || messageID == MessageIdentifier::kExitContact.messageID)
    {
        const Collision& collision = *data.GetData<Collision*>();
        const Collider* from = collision.reversed ? collision.collider0 : collision.collider1;
        other = from->GetName();
        // The side told second is the record's second side.
        const Collider* own = collision.reversed ? collision.collider1 : collision.collider0;
        EXPECT_EQ(own->GetGameObjectPtr(), self.GetGameObjectPtr());
        EXPECT_FALSE(collision.contacts.empty() && messageID == MessageIdentifier::kEnterContact.messageID);
    }
    else
        other = static_cast<Collider*>(data.GetData<Object*>())->GetName();
    s_Heard.push_back(std::string(self.GetName()) + " " + message.messageName + " " + other);
}

TEST_F(ColliderTest, AShapeHangsOnTheNearestActiveBodyOrOnAStaticActorOfItsOwn)
{
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    BoxCollider& groundBox = Box(ground, Vector3f(20, 1, 20));
    ASSERT_NE(groundBox.GetShape(), nullptr);
    EXPECT_EQ(groundBox.GetRigidbody(), nullptr);
    EXPECT_EQ(groundBox.GetShape()->getActor()->getConcreteType(), physx::PxConcreteType::eRIGID_STATIC);
    EXPECT_EQ(groundBox.GetShape()->userData, &groundBox);

    // The body comes first; a collider on a child joins it, posed in the body's space.
    GameObject& parent = Object("Parent", Vector3f(0, 10, 0));
    Rigidbody& body = Body(parent);
    GameObject& child = Object("Child", Vector3f(2, 11, 0), &parent);
    child.SetLayer(5);
    BoxCollider& childBox = Box(child, Vector3f(1, 1, 1));
    ASSERT_NE(childBox.GetShape(), nullptr);
    EXPECT_EQ(childBox.GetRigidbody(), &body);
    EXPECT_EQ(childBox.GetShape()->getActor(), body.GetActor());
    const physx::PxTransform local = childBox.GetShape()->getLocalPose();
    EXPECT_NEAR(local.p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(local.p.y, 1.0f, 1e-6f);

    // Filter data: the layer, the collider's address halves, the actor kind.
    uint32_t low = 0, high = 0;
    childBox.SelfPointerToWords(low, high);
    EXPECT_EQ(Collider::WordsToPointer(low, high), &childBox);
    const physx::PxFilterData simulation = childBox.GetShape()->getSimulationFilterData();
    EXPECT_EQ(simulation, physx::PxFilterData(5, low, 2, high));
    EXPECT_EQ(childBox.GetShape()->getQueryFilterData(), physx::PxFilterData(5, low, 0, high));
    groundBox.SelfPointerToWords(low, high);
    EXPECT_EQ(groundBox.GetShape()->getSimulationFilterData(), physx::PxFilterData(0, low, 1, high));
    child.SetLayer(7);
    EXPECT_EQ(childBox.GetShape()->getSimulationFilterData().word0, 7u);

    // Turning into a trigger clears the simulation flag; back again restores it.
    childBox.SetIsTrigger(true);
    EXPECT_EQ(childBox.GetShape()->getFlags() & 7, physx::PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                       physx::PxShapeFlag::eTRIGGER_SHAPE);
    childBox.SetIsTrigger(false);
    EXPECT_EQ(childBox.GetShape()->getFlags() & 7, physx::PxShapeFlag::eSCENE_QUERY_SHAPE |
                                                       physx::PxShapeFlag::eSIMULATION_SHAPE);

    // Disabled, no shape; enabled again, on the body again.
    childBox.SetEnabled(false);
    EXPECT_EQ(childBox.GetShape(), nullptr);
    EXPECT_EQ(body.GetActor()->getNbShapes(), 0u);
    childBox.SetEnabled(true);
    EXPECT_EQ(childBox.GetRigidbody(), &body);

    // Without its body the collider stands alone.
    DestroyObjectHighLevel(&body);
    ASSERT_NE(childBox.GetShape(), nullptr);
    EXPECT_EQ(childBox.GetRigidbody(), nullptr);
    EXPECT_EQ(childBox.GetShape()->getActor()->getConcreteType(), physx::PxConcreteType::eRIGID_STATIC);

    // A body added later takes over the collider of its object.
    Rigidbody& later = Body(parent);
    parent.Deactivate(kNormalDeactivate);
    parent.Activate();
    EXPECT_EQ(childBox.GetRigidbody(), &later);
}

TEST_F(ColliderTest, ABodyTakesItsInertiaFromItsSolidShapes)
{
    GameObject& go = Object("Box", Vector3f(0, 10, 0));
    Rigidbody& body = Body(go);
    body.SetMass(2.0f);
    BoxCollider& box = Box(go, Vector3f(1, 1, 1));
    // m (a^2 + b^2) / 12 for a 2 kg unit cube.
    const Vector3f inertia = body.GetInertiaTensor();
    EXPECT_NEAR(inertia.x, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(inertia.y, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(inertia.z, 1.0f / 3.0f, 1e-5f);
    box.SetSize(Vector3f(2, 1, 1));
    EXPECT_NEAR(body.GetInertiaTensor().x, 2.0f * (1 + 1) / 12.0f, 1e-5f);
    EXPECT_NEAR(body.GetInertiaTensor().y, 2.0f * (4 + 1) / 12.0f, 1e-5f);
    // A body of triggers only has the unit inertia.
    box.SetIsTrigger(true);
    EXPECT_EQ(body.GetInertiaTensor().x, 1.0f);
    EXPECT_EQ(body.GetInertiaTensor().y, 1.0f);
    EXPECT_EQ(body.GetMass(), 2.0f);
}

TEST_F(ColliderTest, ABoxFallsOntoTheGroundAndSleepsThere)
{
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    Box(ground, Vector3f(20, 1, 20));
    GameObject& go = Object("Box", Vector3f(0, 5, 0));
    Box(go, Vector3f(1, 1, 1));
    Rigidbody& body = Body(go);
    // Free fall until it meets the ground's top face (0.5) with its bottom (y - 0.5).
    int steps = 0;
    while (Height(go) > 1.05f && steps < 200)
    {
        m_Manager->FixedUpdate();
        ++steps;
    }
    const float fallTime = std::sqrt(2.0f * 4.0f / 9.81f);
    EXPECT_NEAR(steps * 0.02f, fallTime, 0.05f);
    for (int i = 0; i < 200; ++i)
        m_Manager->FixedUpdate();
    EXPECT_NEAR(Height(go), 1.0f, 0.01f);
    EXPECT_TRUE(body.IsSleeping());

    // Moving the ground away lets nothing happen to a sleeping box; moving the box up wakes it.
    go.QueryComponentTransform()->SetPosition(Vector3f(0, 3, 0));
    EXPECT_FALSE(body.IsSleeping());
    for (int i = 0; i < 100; ++i)
        m_Manager->FixedUpdate();
    EXPECT_NEAR(Height(go), 1.0f, 0.01f);
}

// A tilted box landing on a corner turns over; with its rotation frozen it keeps its tilt.
TEST_F(ColliderTest, AFrozenRotationKeepsALandingBoxFromTurning)
{
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    Box(ground, Vector3f(20, 1, 20));
    const float half = std::sin(0.5f * 0.5f), whole = std::cos(0.5f * 0.5f); // 0.5 rad about z
    for (const bool frozen : {false, true})
    {
        SCOPED_TRACE(frozen);
        GameObject& go = Object(frozen ? "Frozen" : "Free", Vector3f(frozen ? 5.0f : -5.0f, 2, 0));
        go.QueryComponentTransform()->SetRotation(Quaternionf(0, 0, half, whole));
        Box(go, Vector3f(1, 1, 1));
        Rigidbody& body = Body(go);
        if (frozen)
            body.SetConstraints(Rigidbody::kFreezeRotation);
        for (int i = 0; i < 150; ++i)
            m_Manager->FixedUpdate();
        const Quaternionf q = go.QueryComponentTransform()->GetRotation();
        const float tilt = 2.0f * std::atan2(std::fabs(q.z), std::fabs(q.w));
        if (frozen)
        {
            EXPECT_NEAR(tilt, 0.5f, 1e-4f);
            EXPECT_EQ(body.GetInertiaTensor().x, 0.0f);
        }
        else
            EXPECT_GT(std::fabs(tilt - 0.5f), 0.2f); // fell onto a face
        EXPECT_LT(Height(go), 1.4f);
    }
}

TEST_F(ColliderTest, DetectionModesReachTheShapesFilterBits)
{
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    Box(ground, Vector3f(20, 1, 20));
    GameObject& go = Object("Box", Vector3f(0, 3, 0));
    BoxCollider& box = Box(go, Vector3f(1, 1, 1));
    Rigidbody& body = Body(go);
    struct Case
    {
        int mode;
        uint32_t word2;
        bool ccd;
    };
    for (const Case c : {Case{1, 6, true}, Case{2, 14, true}, Case{0, 2, false}})
    {
        SCOPED_TRACE(c.mode);
        body.SetCollisionDetectionMode(c.mode);
        ASSERT_NE(box.GetShape(), nullptr);
        EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, c.word2);
        EXPECT_EQ((body.GetActor()->getRigidBodyFlags() & physx::PxRigidBodyFlag::eENABLE_CCD) != 0, c.ccd);
    }
    // Without collision detection the box falls through the ground.
    body.SetDetectCollisions(false);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 0x12u);
    for (int i = 0; i < 60; ++i)
        m_Manager->FixedUpdate();
    EXPECT_LT(Height(go), 0.0f);

    // An explicit centre of mass stays through shape changes until it is reset.
    body.SetCenterOfMass(Vector3f(0, 0.25f, 0));
    box.SetSize(Vector3f(1, 3, 1));
    EXPECT_EQ(body.GetCenterOfMass().y, 0.25f);
    box.SetCenter(Vector3f(0, -1, 0));
    body.ResetCenterOfMass();
    EXPECT_NEAR(body.GetCenterOfMass().y, -1.0f, 1e-6f);

    // Refused sleep thresholds and maximum velocities keep the old value.
    body.SetSleepThreshold(0.02f);
    body.SetMaxAngularVelocity(20.0f);
    for (const float refused : {-1.0f, std::nanf("")})
    {
        body.SetSleepThreshold(refused);
        body.SetMaxAngularVelocity(refused);
    }
    EXPECT_EQ(body.GetSleepThreshold(), 0.02f);
    EXPECT_EQ(body.GetMaxAngularVelocity(), 20.0f);
}

TEST_F(ColliderTest, StoredFormsFollowTheLayoutAndOldBoxesDoubleTheirExtents)
{
    GameObject& go = Object("Box", Vector3f(0, 0, 0));
    BoxCollider& box = Box(go, Vector3f(1, 2, 3));
    TypeTree tree;
    GenerateTypeTree(static_cast<::Object&>(box), tree, kNoTransferInstructionFlags);
    const std::string layout = TransferTest::DescribeTree(tree);
    for (const char* field : {"PPtr<PhysicMaterial> m_Material", "bool m_IsTrigger 1", "bool m_Enabled 1 0x4101",
                              "Vector3f m_Size 12 0x200000", "Vector3f m_Center 12 0x200000"})
        EXPECT_NE(layout.find(field), std::string::npos) << field << "\n" << layout;
    EXPECT_LT(layout.find("m_Size"), layout.find("m_Center"));

    StoredBoxV1 old;
    const TypeTree oldTree = StoredLayoutOf(old);
    BlockedBytes bytes(WriteStreamed<false>(old));
    SafeBinaryRead reader;
    reader.Init(oldTree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    box.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(box.GetSize().x, 1.0f);
    EXPECT_EQ(box.GetSize().y, 2.0f);
    EXPECT_EQ(box.GetSize().z, 4.0f);

    ASSERT_NE(AddComponent(go, "CapsuleCollider"), nullptr);
    TypeTree capsuleTree;
    GenerateTypeTree(static_cast<::Object&>(*go.QueryComponent<CapsuleCollider>()), capsuleTree, kNoTransferInstructionFlags);
    const std::string capsule = TransferTest::DescribeTree(capsuleTree);
    const size_t radius = capsule.find("float m_Radius"), height = capsule.find("float m_Height"),
                 direction = capsule.find("int m_Direction"), center = capsule.find("Vector3f m_Center");
    ASSERT_NE(center, std::string::npos) << capsule;
    EXPECT_LT(radius, height);
    EXPECT_LT(height, direction);
    EXPECT_LT(direction, center);
}

TEST_F(ColliderTest, CapsulesScaleAcrossAndAlongTheirAxisAndStandOnTheGround)
{
    GameObject& scaled = Object("Scaled", Vector3f(20, 0, 0));
    scaled.QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 1));
    ASSERT_NE(AddComponent(scaled, "CapsuleCollider"), nullptr);
    CapsuleCollider& capsule = *scaled.QueryComponent<CapsuleCollider>();
    ASSERT_NE(capsule.GetShape(), nullptr);
    // Radius by the larger scale across y (x: 2), length 3 - 2 along it.
    EXPECT_NEAR(capsule.GetShape()->getGeometry().radius, 1.0f, 1e-6f);
    EXPECT_NEAR(capsule.GetShape()->getGeometry().halfHeight, 0.5f, 1e-6f);
    // A new radius leaves the length as it was; a new height takes the new radius.
    capsule.SetRadius(0.25f);
    EXPECT_NEAR(capsule.GetShape()->getGeometry().radius, 0.5f, 1e-6f);
    EXPECT_NEAR(capsule.GetShape()->getGeometry().halfHeight, 0.5f, 1e-6f);
    capsule.SetHeight(0.2f); // shorter than its caps: a near-sphere
    EXPECT_NEAR(capsule.GetShape()->getGeometry().halfHeight, 0.5e-5f, 1e-9f);

    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    Box(ground, Vector3f(20, 1, 20));
    for (const int direction : {1, 2})
    {
        SCOPED_TRACE(direction);
        GameObject& go = Object("Capsule", Vector3f(direction * 3.0f, 4, 0));
        ASSERT_NE(AddComponent(go, "CapsuleCollider"), nullptr);
        CapsuleCollider& standing = *go.QueryComponent<CapsuleCollider>();
        standing.SetHeight(2.0f);
        standing.SetDirection(direction);
        Rigidbody& body = Body(go);
        if (direction == 1)
            body.SetConstraints(Rigidbody::kFreezeRotation); // it would fall over
        for (int i = 0; i < 150; ++i)
            m_Manager->FixedUpdate();
        // Upright it stands on its cap (half height 1), lying it rests on its side (radius 0.5).
        EXPECT_NEAR(Height(go), direction == 1 ? 1.5f : 1.0f, 0.02f);
    }
}

// The warning names the object's path, and each distinct text is logged once: renaming the object
// shows whether a step found an entry queued.
TEST_F(ColliderTest, ANegativeScaleOfALiveBoxIsWarnedOnceAtTheNextStep)
{
    const std::string warning = "BoxColliders does not support negative scale or size.\nThe effective box size has "
                                "been forced positive and is likely to give unexpected collision geometry.\nIf you "
                                "absolutely need to use negative scaling you can use the convex MeshCollider.";
    auto logged = [&](const LogCapture& log, const char* name)
    {
        const std::string text = warning + " Scene hierarchy path \"" + name + "\"";
        size_t count = 0;
        for (size_t at = log.Text().find(text); at != std::string::npos; at = log.Text().find(text, at + 1))
            ++count;
        return count;
    };
    GameObject& go = Object("Mirrored", Vector3f(0, 0, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2, -4, 6));
    ASSERT_NE(AddComponent(go, "BoxCollider"), nullptr);
    BoxCollider& box = *go.QueryComponent<BoxCollider>();
    LogCapture log;
    m_Manager->FixedUpdate(); // the added box's awake updated its live shape
    EXPECT_EQ(logged(log, "Mirrored"), 1u) << log.Text();

    // Built again with positive half extents, and nothing queued: the sizes came before the shape.
    go.SetName("Rebuilt");
    box.ReCreate();
    const physx::PxVec3 half = box.GetShape()->getGeometry().halfExtents;
    EXPECT_EQ(half.x, 1.0f);
    EXPECT_EQ(half.y, 2.0f);
    EXPECT_EQ(half.z, 3.0f);
    m_Manager->FixedUpdate();
    EXPECT_EQ(logged(log, "Rebuilt"), 0u) << log.Text();
    // The live shape's next update queues it, logged once however many steps follow.
    box.SetSize(Vector3f(1, 1, 2));
    m_Manager->FixedUpdate();
    m_Manager->FixedUpdate();
    EXPECT_EQ(logged(log, "Rebuilt"), 1u) << log.Text();
    // Queued, then a sound scale takes it off the list before the step.
    go.SetName("Sound");
    box.SetSize(Vector3f(1, 1, 3));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 1, 2));
    m_Manager->FixedUpdate();
    EXPECT_EQ(logged(log, "Sound"), 0u) << log.Text();
}

TEST_F(ColliderTest, IgnoredPairsAndContactOffsets)
{
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    BoxCollider& groundBox = Box(ground, Vector3f(20, 1, 20));
    GameObject& go = Object("Box", Vector3f(0, 2, 0));
    BoxCollider& box = Box(go, Vector3f(1, 1, 1));
    Body(go);
    // Ignoring is one-sided in the collider; twice keeps one entry; the other side is untouched.
    box.IgnoreCollision(groundBox, true);
    box.IgnoreCollision(groundBox, true);
    box.IgnoreCollision(box, true);
    EXPECT_TRUE(box.ShouldIgnoreCollision(groundBox));
    EXPECT_FALSE(box.ShouldIgnoreCollision(box));
    EXPECT_FALSE(groundBox.ShouldIgnoreCollision(box));
    // The filter asks the first of a pair, in whatever order the scene has them: the manager makes
    // both sides ignore.
    m_Manager->IgnoreCollision(groundBox, box, true);
    EXPECT_TRUE(PhysicsManager::GetIgnoreCollision(groundBox.GetShape()->getSimulationFilterData(),
                                                   box.GetShape()->getSimulationFilterData()));
    for (int i = 0; i < 50; ++i)
        m_Manager->FixedUpdate();
    EXPECT_LT(Height(go), 0.0f); // through the ground
    m_Manager->IgnoreCollision(box, groundBox, false);
    EXPECT_FALSE(box.ShouldIgnoreCollision(groundBox));
    EXPECT_FALSE(groundBox.ShouldIgnoreCollision(box));

    LogCapture log;
    box.SetContactOffset(0.0f);
    EXPECT_NE(log.Text().find("Contact offset must be greater than zero"), std::string::npos);
    EXPECT_NEAR(box.GetShape()->getContactOffset(), m_Manager->GetDefaultContactOffset(), 1e-7f);
    box.SetContactOffset(0.05f);
    EXPECT_EQ(box.GetShape()->getContactOffset(), 0.05f);
}
// Contacts reach both sides once per event, triggers tell the trigger and the body that passes.
TEST_F(ColliderTest, ContactAndTriggerReportsReachBothSides)
{
    for (const MessageIdentifier* message : {&MessageIdentifier::kEnterContact, &MessageIdentifier::kExitContact,
                                             &MessageIdentifier::kEnterTrigger, &MessageIdentifier::kExitTrigger})
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Collider>(), *message, &Hear, message->parameterType);
    MessageHandler::Get().ResolveCallbacks();
    s_Heard.clear();

    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    BoxCollider& groundBox = Box(ground, Vector3f(20, 1, 20));
    GameObject& gate = Object("Gate", Vector3f(0, 3, 0));
    Box(gate, Vector3f(4, 0.5f, 4)).SetIsTrigger(true);
    GameObject& go = Object("Box", Vector3f(0, 5, 0));
    Box(go, Vector3f(1, 1, 1));
    Rigidbody& body = Body(go);
    // As a script handling "OnCollisionEnter" on each object asks for.
    groundBox.SupportedMessagesDidChange(0x2);
    body.SupportedMessagesDidChange(0x2);

    for (int i = 0; i < 100; ++i)
        m_Manager->FixedUpdate();
    std::vector<std::string> expected = {"Gate OnTriggerEnter Box", "Box OnTriggerEnter Gate",
                                         "Gate OnTriggerExit Box",  "Box OnTriggerExit Gate"};
    // Which side the kit lists first decides the order of the two collision messages.
    const std::vector<std::string> enters = {"Box OnCollisionEnter Ground", "Ground OnCollisionEnter Box"};
    ASSERT_EQ(s_Heard.size(), 6u) << ::testing::PrintToString(s_Heard);
    EXPECT_EQ(std::vector<std::string>(s_Heard.begin(), s_Heard.begin() + 4), expected);
    EXPECT_TRUE((std::vector<std::string>(s_Heard.begin() + 4, s_Heard.end()) == enters) ||
                (std::vector<std::string>(s_Heard.rbegin(), s_Heard.rbegin() + 2) == enters))
        << ::testing::PrintToString(s_Heard);

    // Lifted off the ground, the box leaves it: both sides hear the exit.
    s_Heard.clear();
    go.QueryComponentTransform()->SetPosition(Vector3f(30, 5, 0));
    m_Manager->FixedUpdate();
    ASSERT_EQ(s_Heard.size(), 2u) << ::testing::PrintToString(s_Heard);
    EXPECT_NE(std::find(s_Heard.begin(), s_Heard.end(), "Box OnCollisionExit Ground"), s_Heard.end());
    EXPECT_NE(std::find(s_Heard.begin(), s_Heard.end(), "Ground OnCollisionExit Box"), s_Heard.end());
}

// A pair inside a trigger that nobody asks stays of waits in the enter cache; a collider disabled
// inside leaves it at once without an exit, and enabled again it enters afresh.
TEST_F(ColliderTest, AColliderDisabledInsideATriggerLeavesWithoutAnExit)
{
    for (const MessageIdentifier* message :
         {&MessageIdentifier::kEnterTrigger, &MessageIdentifier::kExitTrigger, &MessageIdentifier::kStayTrigger})
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Collider>(), *message, &Hear, message->parameterType);
    MessageHandler::Get().ResolveCallbacks();
    s_Heard.clear();

    GameObject& gate = Object("Gate", Vector3f(0, 0, 0));
    Box(gate, Vector3f(4, 4, 4)).SetIsTrigger(true);
    GameObject& go = Object("Box", Vector3f(0, 0, 0));
    BoxCollider& box = Box(go, Vector3f(1, 1, 1));
    Body(go).SetUseGravity(false);

    m_Manager->FixedUpdate();
    m_Manager->FixedUpdate();
    // Nobody handles "OnTriggerStay": the pair waits in the enter cache and hears no stays.
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"Gate OnTriggerEnter Box", "Box OnTriggerEnter Gate"}));
    EXPECT_EQ(m_Manager->GetTriggerEnterCacheCount(), 1u);
    EXPECT_EQ(m_Manager->GetTriggerStayCount(), 0u);

    s_Heard.clear();
    box.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetTriggerEnterCacheCount(), 0u);
    for (int i = 0; i < 3; ++i)
        m_Manager->FixedUpdate();
    EXPECT_TRUE(s_Heard.empty()) << ::testing::PrintToString(s_Heard);

    box.SetEnabled(true);
    m_Manager->FixedUpdate();
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"Gate OnTriggerEnter Box", "Box OnTriggerEnter Gate"}));
    EXPECT_EQ(m_Manager->GetTriggerEnterCacheCount(), 1u);

    // Leaving ends the pair with an exit to both sides.
    s_Heard.clear();
    go.QueryComponentTransform()->SetPosition(Vector3f(30, 0, 0));
    m_Manager->FixedUpdate();
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"Gate OnTriggerExit Box", "Box OnTriggerExit Gate"}));
    EXPECT_EQ(m_Manager->GetTriggerEnterCacheCount(), 0u);
}

// A sphere's radius scales by the largest world scale; it gives a body 0.4 m r^2 per axis and rolls
// to rest on the ground at its radius above it.
TEST_F(ColliderTest, SpheresScaleByTheLargestAxisAndRestOnTheGroundAtTheirRadius)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    Box(ground, Vector3f(20, 1, 20));
    GameObject& go = Object("Ball", Vector3f(0, 3, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 3, -2));
    ASSERT_NE(AddComponent(go, "SphereCollider"), nullptr);
    SphereCollider& sphere = *go.QueryComponent<SphereCollider>();
    ASSERT_NE(sphere.GetShape(), nullptr);
    EXPECT_NEAR(sphere.GetShape()->getGeometry().radius, 1.5f, 1e-6f);
    sphere.SetRadius(0.25f);
    EXPECT_NEAR(sphere.GetShape()->getGeometry().radius, 0.75f, 1e-6f);

    Rigidbody& body = Body(go);
    body.SetMass(2.0f);
    body.UpdateMassDistribution();
    const Vector3f inertia = body.GetInertiaTensor();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(inertia[axis], 0.4f * 2.0f * 0.75f * 0.75f, 1e-4f) << axis;
    for (int i = 0; i < 150; ++i)
        m_Manager->FixedUpdate();
    EXPECT_NEAR(Height(go), 0.75f, 0.02f);
}

// Rays count the shapes of the mask's layers, triggers as the interaction (or the manager's
// setting) says, never a body's that detects no collisions; the all-hits form lists them nearest
// first, and a zero or non-finite direction meets nothing.
TEST_F(ColliderTest, RaycastsCountShapesByLayerTriggerAndDetectionAndListThemNearestFirst)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = Box(ground, Vector3f(20, 1, 20));
    GameObject& gate = Object("Gate", Vector3f(0, 4, 0));
    BoxCollider& gateBox = Box(gate, Vector3f(4, 1, 4));
    gateBox.SetIsTrigger(true);
    GameObject& go = Object("Box", Vector3f(0, 2, 0));
    go.SetLayer(8);
    BoxCollider& box = Box(go, Vector3f(1, 1, 1));
    Rigidbody& body = Body(go);
    body.SetUseGravity(false);

    const Ray down(Vector3f(0, 10, 0), Vector3f(0, -2, 0)); // not unit length
    const float inf = std::numeric_limits<float>::infinity();
    const uint32_t all = ~0u;
    RaycastHit hit;
    ASSERT_TRUE(m_Manager->Raycast(down, inf, hit, all, kQueryTriggerInteractionCollide));
    EXPECT_EQ(hit.collider, &gateBox);
    EXPECT_NEAR(hit.distance, 5.5f, 1e-4f);
    ASSERT_TRUE(m_Manager->Raycast(down, inf, hit, all, kQueryTriggerInteractionIgnore));
    EXPECT_EQ(hit.collider, &box);
    EXPECT_NEAR(hit.point.y, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    m_Manager->SetQueriesHitTriggers(false);
    ASSERT_TRUE(m_Manager->Raycast(down, inf, hit, all, kQueryTriggerInteractionUseGlobal));
    EXPECT_EQ(hit.collider, &box);
    // Layer 8 left out of the mask, then a body that detects no collisions: the ground.
    ASSERT_TRUE(m_Manager->Raycast(down, inf, hit, all & ~(1u << 8), kQueryTriggerInteractionIgnore));
    EXPECT_EQ(hit.collider, &groundBox);
    body.SetDetectCollisions(false);
    ASSERT_TRUE(m_Manager->Raycast(down, inf, hit, all, kQueryTriggerInteractionIgnore));
    EXPECT_EQ(hit.collider, &groundBox);
    body.SetDetectCollisions(true);
    EXPECT_FALSE(m_Manager->RaycastTest(down, 7.0f, all, kQueryTriggerInteractionIgnore));
    EXPECT_TRUE(m_Manager->RaycastTest(down, 7.6f, all, kQueryTriggerInteractionIgnore));

    const std::vector<RaycastHit> hits = m_Manager->RaycastAll(down, inf, all, kQueryTriggerInteractionCollide);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider, &gateBox);
    EXPECT_EQ(hits[1].collider, &box);
    EXPECT_EQ(hits[2].collider, &groundBox);

    for (const Vector3f& direction : {Vector3f(0, 0, 0), Vector3f(std::nanf(""), -1, 0), Vector3f(inf, -1, 0)})
    {
        EXPECT_FALSE(m_Manager->Raycast(Ray(Vector3f(0, 10, 0), direction), inf, hit, all,
                                        kQueryTriggerInteractionCollide));
        EXPECT_TRUE(m_Manager->RaycastAll(Ray(Vector3f(0, 10, 0), direction), inf, all,
                                          kQueryTriggerInteractionCollide)
                        .empty());
    }
    EXPECT_FALSE(m_Manager->Raycast(down, -1.0f, hit, all, kQueryTriggerInteractionCollide));
}

// A collider's bounds follow its turned shape; its own ray meets only it (behind another box,
// as a trigger, on a body that detects nothing) and misses from inside it.
TEST_F(ColliderTest, AColliderBoundsItsShapeAndItsOwnRayMeetsOnlyIt)
{
    GameObject& front = Object("Front", Vector3f(0, 5, 0));
    Box(front, Vector3f(2, 2, 2));
    GameObject& go = Object("Turned", Vector3f(0, 0, 0));
    go.QueryComponentTransform()->SetRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f)); // 45 degrees about z
    BoxCollider& box = Box(go, Vector3f(2, 2, 4));
    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(bounds.m_Extent.x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(bounds.m_Extent.y, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(bounds.m_Extent.z, 2.0f, 1e-5f);
    Vector3f closest;
    float sqrDistance = 0.0f;
    box.ClosestPointOnBounds(Vector3f(10, 0, 0), closest, sqrDistance);
    EXPECT_NEAR(closest.x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(sqrDistance, (10 - std::sqrt(2.0f)) * (10 - std::sqrt(2.0f)), 1e-2f);

    box.SetIsTrigger(true);
    RaycastHit hit;
    const Ray down(Vector3f(0, 10, 0), Vector3f(0, -1, 0));
    ASSERT_TRUE(box.Raycast(down, std::numeric_limits<float>::infinity(), hit));
    EXPECT_EQ(hit.collider, &box);
    EXPECT_NEAR(hit.distance, 10.0f - std::sqrt(2.0f), 1e-3f);
    EXPECT_FALSE(box.Raycast(down, 5.0f, hit));
    EXPECT_FALSE(box.Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, -1, 0)), 100.0f, hit));

    box.SetEnabled(false);
    EXPECT_FALSE(box.Raycast(down, 100.0f, hit));
    const AABB point = box.GetBounds();
    EXPECT_EQ(point.m_Extent.x, 0.0f);
}

// A ground slab, a wall at x 4.5..5.5 and a trigger zone past it, for the shape queries.
class ShapeQueryTest : public ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        m_Ground = &Box(Object("Ground", Vector3f(0, -0.5f, 0)), Vector3f(20, 1, 20));
        m_Wall = &Box(Object("Wall", Vector3f(5, 2, 0)), Vector3f(1, 4, 4));
        m_Zone = &Box(Object("Zone", Vector3f(8, 2, 0)), Vector3f(2, 4, 4));
        m_Zone->SetIsTrigger(true);
    }
    BoxCollider* m_Ground = nullptr;
    BoxCollider* m_Wall = nullptr;
    BoxCollider* m_Zone = nullptr;
    const uint32_t m_All = ~0u;
    const Quaternionf m_Identity = Quaternionf(0, 0, 0, 1);
};

// Casts meet the nearest shape beyond the start; the all-hits and array forms list every shape,
// those overlapped at the start first at distance 0 without a point, and stop at the array's end.
TEST_F(ShapeQueryTest, CastsMeetTheWallAtTheirClosedFormDistances)
{
    const Vector3f right(2, 0, 0); // not unit length
    RaycastHit hit;
    // A sphere (a capsule of equal points) of radius 0.5 at height 1 reaches the wall's face at x 4.
    ASSERT_TRUE(m_Manager->CapsuleCast(Vector3f(0, 1, 0), Vector3f(0, 1, 0), 0.5f, right, 100.0f, hit, m_All,
                                       kQueryTriggerInteractionIgnore));
    EXPECT_EQ(hit.collider, m_Wall);
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    EXPECT_NEAR(hit.point.x, 4.5f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_EQ(hit.faceIndex, -1);
    EXPECT_FALSE(m_Manager->CapsuleCast(Vector3f(0, 1, 0), Vector3f(0, 1, 0), 0.5f, right, 3.5f, hit, m_All,
                                        kQueryTriggerInteractionIgnore));
    // A box turned 45 degrees about y leads with its edge: 4.5 - 0.5 * sqrt(2).
    const Quaternionf turned(0, 0.38268343f, 0, 0.92387953f);
    ASSERT_TRUE(m_Manager->BoxCast(Vector3f(0, 1.2f, 0), Vector3f(0.5f, 0.5f, 0.5f), right, turned, 100.0f, hit,
                                   m_All, kQueryTriggerInteractionIgnore));
    EXPECT_EQ(hit.collider, m_Wall);
    EXPECT_NEAR(hit.distance, 4.5f - 0.5f * std::sqrt(2.0f), 0.02f);

    // An upright capsule standing in the ground: the single form passes the ground by, the
    // all-hits form reports it at distance 0, then the wall, then the zone when triggers count.
    const Vector3f bottom(0, 0.4f, 0), top(0, 1.5f, 0);
    ASSERT_TRUE(m_Manager->CapsuleCast(bottom, top, 0.5f, right, 100.0f, hit, m_All, kQueryTriggerInteractionCollide));
    EXPECT_EQ(hit.collider, m_Wall);
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
    const std::vector<RaycastHit> all =
        m_Manager->CapsuleCastAll(bottom, top, 0.5f, right, 100.0f, m_All, kQueryTriggerInteractionCollide);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider, m_Ground);
    EXPECT_EQ(all[0].distance, 0.0f);
    EXPECT_EQ(all[0].point.x, 0.0f);
    EXPECT_EQ(all[0].point.y, 0.0f);
    EXPECT_EQ(all[1].collider, m_Wall);
    EXPECT_EQ(all[2].collider, m_Zone);
    EXPECT_NEAR(all[2].distance, 6.5f, 0.02f);
    EXPECT_EQ(m_Manager->CapsuleCastAll(bottom, top, 0.5f, right, 100.0f, m_All, kQueryTriggerInteractionIgnore).size(),
              2u);

    RaycastHit two[2];
    EXPECT_EQ(m_Manager->CapsuleCastNonAlloc(bottom, top, 0.5f, right, two, 2, 100.0f, m_All,
                                             kQueryTriggerInteractionCollide),
              2);
    EXPECT_EQ(two[1].collider, m_Wall);
    EXPECT_EQ(m_Manager->CapsuleCastNonAlloc(bottom, top, 0.5f, right, two, 0, 100.0f, m_All,
                                             kQueryTriggerInteractionCollide),
              0);
    EXPECT_EQ(m_Manager->BoxCastNonAlloc(Vector3f(0, 1.2f, 0), Vector3f(0.5f, 0.5f, 0.5f), right, two, 2, m_Identity,
                                         100.0f, m_All, kQueryTriggerInteractionCollide),
              2);
    EXPECT_EQ(two[0].collider, m_Wall);
    EXPECT_EQ(m_Manager->BoxCastAll(Vector3f(0, 1.2f, 0), Vector3f(0.5f, 0.5f, 0.5f), right, m_Identity, 100.0f, 0u,
                                    kQueryTriggerInteractionCollide)
                  .size(),
              0u);
    // A zero or non-finite direction, and a negative distance, meet nothing.
    for (const Vector3f& direction : {Vector3f(0, 0, 0), Vector3f(std::nanf(""), 0, 0)})
        EXPECT_TRUE(m_Manager->CapsuleCastAll(bottom, top, 0.5f, direction, 100.0f, m_All,
                                              kQueryTriggerInteractionCollide)
                        .empty());
    EXPECT_FALSE(m_Manager->BoxCast(Vector3f(0, 1.2f, 0), Vector3f(0.5f, 0.5f, 0.5f), right, m_Identity, -1.0f, hit,
                                    m_All, kQueryTriggerInteractionCollide));

    // The array form of the ray stops at the array's end.
    const Ray along(Vector3f(-1, 1, 0), Vector3f(1, 0, 0));
    EXPECT_EQ(m_Manager->RaycastNonAlloc(along, two, 2, 100.0f, m_All, kQueryTriggerInteractionCollide), 2);
    EXPECT_EQ(two[0].collider, m_Wall);
    EXPECT_EQ(two[1].collider, m_Zone);
    EXPECT_EQ(m_Manager->RaycastNonAlloc(along, two, 1, 100.0f, m_All, kQueryTriggerInteractionCollide), 1);
    EXPECT_EQ(m_Manager->RaycastNonAlloc(along, two, 0, 100.0f, m_All, kQueryTriggerInteractionCollide), 0);
}

// A box or capsule cast of unbounded length went to the kit as it was, its end point not finite.
// Held to the longest finite distance, as a ray is, it meets the wall where a cast of 100 does.
TEST_F(ShapeQueryTest, CastsWithoutALimitMeetWhatABoundedCastMeets)
{
    const Vector3f right(1, 0, 0), start(0, 1.2f, 0), half(0.5f, 0.5f, 0.5f);
    const auto expectWall = [&](const RaycastHit& hit, float limit)
    {
        EXPECT_EQ(hit.collider, m_Wall) << limit;
        EXPECT_NEAR(hit.distance, 4.0f, 0.02f) << limit;
        EXPECT_NEAR(hit.point.x, 4.5f, 0.02f) << limit;
        EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f) << limit;
    };
    for (const float limit : {100.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()})
    {
        RaycastHit hit;
        ASSERT_TRUE(
            m_Manager->BoxCast(start, half, right, m_Identity, limit, hit, m_All, kQueryTriggerInteractionCollide))
            << limit;
        expectWall(hit, limit);
        ASSERT_TRUE(m_Manager->CapsuleCast(start, start + Vector3f(0, 0.5f, 0), 0.5f, right, limit, hit, m_All,
                                           kQueryTriggerInteractionCollide))
            << limit;
        expectWall(hit, limit);
        const std::vector<RaycastHit> boxes =
            m_Manager->BoxCastAll(start, half, right, m_Identity, limit, m_All, kQueryTriggerInteractionCollide);
        ASSERT_EQ(boxes.size(), 2u) << limit;
        expectWall(boxes[0], limit);
        EXPECT_EQ(boxes[1].collider, m_Zone);
        EXPECT_NEAR(boxes[1].distance, 6.5f, 0.02f) << limit;
        RaycastHit eight[8];
        ASSERT_EQ(m_Manager->CapsuleCastNonAlloc(start, start, 0.5f, right, eight, 8, limit, m_All,
                                                 kQueryTriggerInteractionIgnore),
                  1)
            << limit;
        expectWall(eight[0], limit);
        const std::vector<RaycastHit>& swept =
            m_Manager->SweepRigidbodyTestAll(nullptr, right, limit, m_All, kQueryTriggerInteractionCollide);
        EXPECT_TRUE(swept.empty());
    }
}

// Shapes of sizes at the ends of the float range, or not finite, and points far out: every query
// ends; a sphere's radius is held to what the kit's bounds take, so an unbounded one overlaps
// everything; a size that is not a number or negative, and a point that is not finite, meet nothing.
TEST_F(ShapeQueryTest, QueriesOfExtremeOrNonFiniteSizesEndAndMeetWhatTheyCan)
{
    const float big = std::numeric_limits<float>::max(), nan = std::numeric_limits<float>::quiet_NaN(),
                inf = std::numeric_limits<float>::infinity();
    const Vector3f right(1, 0, 0), start(0, 1.2f, 0);
    for (const float huge : {big, inf, 1e30f})
    {
        EXPECT_EQ(m_Manager->OverlapSphere(start, huge, m_All, kQueryTriggerInteractionCollide).size(), 3u) << huge;
        EXPECT_TRUE(m_Manager->SphereTest(start, huge, m_All, kQueryTriggerInteractionIgnore)) << huge;
    }
    RaycastHit hit;
    for (const float bad : {nan, -inf, -1.0f})
    {
        EXPECT_TRUE(m_Manager->OverlapSphere(start, bad, m_All, kQueryTriggerInteractionCollide).empty()) << bad;
        EXPECT_FALSE(m_Manager->SphereTest(start, bad, m_All, kQueryTriggerInteractionCollide)) << bad;
        EXPECT_TRUE(
            m_Manager->OverlapBox(start, Vector3f(bad, 1, 1), m_Identity, m_All, kQueryTriggerInteractionCollide)
                .empty())
            << bad;
        EXPECT_FALSE(
            m_Manager->CapsuleCast(start, start, bad, right, 100.0f, hit, m_All, kQueryTriggerInteractionCollide))
            << bad;
        EXPECT_FALSE(m_Manager->BoxCast(start, Vector3f(0.5f, bad, 0.5f), right, m_Identity, 100.0f, hit, m_All,
                                        kQueryTriggerInteractionCollide))
            << bad;
        EXPECT_FALSE(m_Manager->BoxCast(start, Vector3f(0.5f, 0.5f, 0.5f), right, m_Identity, bad, hit, m_All,
                                        kQueryTriggerInteractionCollide))
            << bad;
    }
    for (const float bad : {nan, inf, -inf})
    {
        EXPECT_FALSE(
            m_Manager->Raycast(Ray(Vector3f(bad, 1, 0), right), 100.0f, hit, m_All, kQueryTriggerInteractionCollide))
            << bad;
        EXPECT_FALSE(m_Manager->CapsuleCast(Vector3f(0, bad, 0), start, 0.5f, right, 100.0f, hit, m_All,
                                            kQueryTriggerInteractionCollide))
            << bad;
        EXPECT_TRUE(
            m_Manager->OverlapCapsule(start, Vector3f(bad, 0, 0), 0.5f, m_All, kQueryTriggerInteractionCollide).empty())
            << bad;
        EXPECT_TRUE(m_Manager
                        ->BoxCastAll(Vector3f(0, 1.2f, bad), Vector3f(0.5f, 0.5f, 0.5f), right, m_Identity, 100.0f,
                                     m_All, kQueryTriggerInteractionCollide)
                        .empty())
            << bad;
    }
    // Far out, a ray and a cast of the longest finite distance come back having met nothing; from
    // where they can reach the wall, they meet it.
    EXPECT_FALSE(
        m_Manager->Raycast(Ray(Vector3f(1e30f, 1, 0), right), big, hit, m_All, kQueryTriggerInteractionCollide));
    EXPECT_FALSE(m_Manager->CapsuleCast(Vector3f(1e30f, 1, 0), Vector3f(1e30f, 1, 0), 0.5f, right, big, hit, m_All,
                                        kQueryTriggerInteractionCollide));
    ASSERT_TRUE(m_Manager->Raycast(Ray(Vector3f(-1e6f, 1, 0), right), big, hit, m_All, kQueryTriggerInteractionIgnore));
    EXPECT_EQ(hit.collider, m_Wall);
}

// Overlaps find every collider touched once, triggers as the interaction or the manager's setting
// says, only on the mask's layers and never a body's that detects no collisions.
TEST_F(ShapeQueryTest, OverlapsListTheCollidersTouchedByLayerTriggerAndDetection)
{
    GameObject& ball = Object("Ball", Vector3f(5, 4.5f, 0));
    ball.SetLayer(31);
    BoxCollider& ballBox = Box(ball, Vector3f(1, 1, 1));
    Rigidbody& body = Body(ball);
    body.SetUseGravity(false);

    auto names = [](const std::vector<Collider*>& colliders)
    {
        std::vector<std::string> out;
        for (const Collider* collider : colliders)
            out.push_back(collider->GetName());
        std::sort(out.begin(), out.end());
        return out;
    };
    using Names = std::vector<std::string>;
    // A sphere at the wall's top right corner reaches wall, ball and zone.
    const Vector3f corner(6.2f, 4.0f, 0);
    EXPECT_EQ(names(m_Manager->OverlapSphere(corner, 1.0f, m_All, kQueryTriggerInteractionCollide)),
              (Names{"Ball", "Wall", "Zone"}));
    EXPECT_EQ(names(m_Manager->OverlapSphere(corner, 1.0f, m_All, kQueryTriggerInteractionIgnore)),
              (Names{"Ball", "Wall"}));
    m_Manager->SetQueriesHitTriggers(false);
    EXPECT_EQ(names(m_Manager->OverlapSphere(corner, 1.0f, m_All, kQueryTriggerInteractionUseGlobal)),
              (Names{"Ball", "Wall"}));
    m_Manager->SetQueriesHitTriggers(true);
    EXPECT_EQ(names(m_Manager->OverlapSphere(corner, 1.0f, m_All, kQueryTriggerInteractionUseGlobal)),
              (Names{"Ball", "Wall", "Zone"}));
    EXPECT_EQ(names(m_Manager->OverlapSphere(corner, 1.0f, ~(1u << 31), kQueryTriggerInteractionIgnore)),
              (Names{"Wall"}));
    EXPECT_TRUE(m_Manager->OverlapSphere(corner, 1.0f, 0u, kQueryTriggerInteractionCollide).empty());
    body.SetDetectCollisions(false);
    EXPECT_EQ(names(m_Manager->OverlapSphere(corner, 1.0f, m_All, kQueryTriggerInteractionIgnore)),
              (Names{"Wall"}));
    body.SetDetectCollisions(true);

    // Boxes and capsules; the array forms stop at the array's end.
    EXPECT_EQ(names(m_Manager->OverlapBox(Vector3f(5, 0.05f, 0), Vector3f(0.6f, 0.1f, 0.1f), m_Identity, m_All,
                                          kQueryTriggerInteractionCollide)),
              (Names{"Ground", "Wall"}));
    EXPECT_EQ(names(m_Manager->OverlapCapsule(Vector3f(3, 1, 0), Vector3f(7.5f, 1, 0), 0.25f, m_All,
                                              kQueryTriggerInteractionCollide)),
              (Names{"Wall", "Zone"}));
    EXPECT_EQ(names(m_Manager->OverlapCapsule(Vector3f(3, 1, 0), Vector3f(3, 1, 0), 0.25f, m_All,
                                              kQueryTriggerInteractionCollide)),
              Names{});
    Collider* two[2] = {nullptr, nullptr};
    EXPECT_EQ(m_Manager->OverlapSphereNonAlloc(corner, 1.0f, two, 2, m_All, kQueryTriggerInteractionCollide), 2);
    EXPECT_NE(two[1], nullptr);
    EXPECT_EQ(m_Manager->OverlapBoxNonAlloc(corner, Vector3f(1, 1, 1), m_Identity, two, 1, m_All,
                                            kQueryTriggerInteractionCollide),
              1);
    EXPECT_EQ(m_Manager->OverlapCapsuleNonAlloc(corner, corner, 1.0f, two, 0, m_All, kQueryTriggerInteractionCollide),
              0);

    // The tests: touching counts, a gap does not.
    EXPECT_TRUE(m_Manager->SphereTest(Vector3f(0, 0.99f, 0), 1.0f, m_All, kQueryTriggerInteractionIgnore));
    EXPECT_FALSE(m_Manager->SphereTest(Vector3f(0, 1.05f, 0), 1.0f, m_All, kQueryTriggerInteractionIgnore));
    EXPECT_TRUE(m_Manager->BoxTest(Vector3f(3.6f, 2, 0), Vector3f(1, 1, 1), m_Identity, m_All,
                                   kQueryTriggerInteractionIgnore));
    EXPECT_FALSE(m_Manager->BoxTest(Vector3f(3.4f, 2, 0), Vector3f(1, 1, 1), m_Identity, m_All,
                                    kQueryTriggerInteractionIgnore));
    EXPECT_TRUE(m_Manager->CapsuleTest(Vector3f(1, 2, 0), Vector3f(4.3f, 2, 0), 0.25f, m_All,
                                       kQueryTriggerInteractionIgnore));
    EXPECT_FALSE(m_Manager->CapsuleTest(Vector3f(1, 2, 0), Vector3f(4.0f, 2, 0), 0.25f, m_All,
                                        kQueryTriggerInteractionIgnore));
    EXPECT_EQ(ballBox.GetShape()->getActor(), body.GetActor());
}

// A body sweeps all its shapes together, passing its own by, on the layers its layer collides
// with; the collecting queries share one result vector.
TEST_F(ShapeQueryTest, ABodySweepsItsShapesTogetherOnTheLayersItsLayerMeets)
{
    GameObject& cart = Object("Cart", Vector3f(0, 1.5f, 0));
    cart.SetLayer(8);
    Box(cart, Vector3f(1, 1, 1));
    // A second box ahead of the first leads: its face at x 2 meets the wall's at 4.5.
    Box(Object("Nose", Vector3f(1.5f, 1.5f, 0), &cart), Vector3f(1, 1, 1));
    Rigidbody& body = Body(cart);
    body.SetUseGravity(false);

    const Vector3f right(1, 0, 0);
    RaycastHit hit;
    ASSERT_TRUE(body.SweepTest(right, std::numeric_limits<float>::infinity(), kQueryTriggerInteractionCollide, hit));
    EXPECT_EQ(hit.collider, m_Wall);
    EXPECT_NEAR(hit.distance, 2.5f, 0.02f);
    EXPECT_NEAR(hit.point.x, 4.5f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_FALSE(body.SweepTest(right, 2.4f, kQueryTriggerInteractionCollide, hit));

    const std::vector<RaycastHit>& all = body.SweepTestAll(right, 100.0f, kQueryTriggerInteractionCollide);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, m_Wall);
    EXPECT_EQ(all[1].collider, m_Zone);
    EXPECT_NEAR(all[1].distance, 5.0f, 0.02f);
    EXPECT_EQ(body.SweepTestAll(right, 100.0f, kQueryTriggerInteractionIgnore).size(), 1u);
    // The next collecting query answers in the same vector.
    const std::vector<RaycastHit>& rays =
        m_Manager->RaycastAll(Ray(Vector3f(0, 3, 0), right), 100.0f, m_All, kQueryTriggerInteractionIgnore);
    EXPECT_EQ(&rays, &all);
    EXPECT_EQ(rays.size(), 1u);

    // Down, the ground lies 1 below the body's bottom.
    ASSERT_TRUE(body.SweepTest(Vector3f(0, -1, 0), 100.0f, kQueryTriggerInteractionIgnore, hit));
    EXPECT_EQ(hit.collider, m_Ground);
    EXPECT_NEAR(hit.distance, 1.0f, 0.02f);
    // The body's layer no longer meets the wall's and the ground's.
    m_Manager->IgnoreCollision(8, 0, true);
    EXPECT_FALSE(body.SweepTest(Vector3f(0, -1, 0), 100.0f, kQueryTriggerInteractionIgnore, hit));
    EXPECT_TRUE(body.SweepTestAll(right, 100.0f, kQueryTriggerInteractionCollide).empty());
    m_Manager->IgnoreCollision(8, 0, false);
    // A shape the body overlaps at the start is not reported.
    body.SetPosition(Vector3f(0, 0.4f, 0));
    EXPECT_FALSE(body.SweepTest(Vector3f(0, -1, 0), 100.0f, kQueryTriggerInteractionIgnore, hit));
    EXPECT_FALSE(m_Manager->SweepRigidbodyTest(nullptr, right, 100.0f, hit, m_All, kQueryTriggerInteractionCollide));
    EXPECT_TRUE(
        m_Manager->SweepRigidbodyTestAll(nullptr, right, 100.0f, m_All, kQueryTriggerInteractionCollide).empty());
}

// A collector hears every collider the box overlaps, by the mask and the trigger choice.
TEST_F(ShapeQueryTest, AUserCollectorHearsEveryColliderTheBoxOverlaps)
{
    struct Names : IPhysics::IUserCollect
    {
        void Collect(Tavlo::Component& collider) override { heard.push_back(collider.GetName()); }
        std::vector<std::string> heard;
    };
    const Vector3f center(6.4f, 0.5f, 0), half(1.0f, 1.0f, 1.0f);
    Names all;
    m_Manager->OverlapBoxUserCollect(center, half, m_Identity, m_All, kQueryTriggerInteractionCollide, all);
    std::sort(all.heard.begin(), all.heard.end());
    EXPECT_EQ(all.heard, (std::vector<std::string>{"Ground", "Wall", "Zone"}));
    Names solid;
    m_Manager->OverlapBoxUserCollect(center, half, m_Identity, m_All, kQueryTriggerInteractionIgnore, solid);
    EXPECT_EQ(solid.heard.size(), 2u);
    Names none;
    m_Manager->OverlapBoxUserCollect(center, half, m_Identity, 0u, kQueryTriggerInteractionCollide, none);
    EXPECT_TRUE(none.heard.empty());
}
} // namespace

// The raycast interface's batched casts sweep each lane's sphere and report its nearest hit: where
// its centre stands when it touches, the surface's normal, the collider and its body; dynamic
// colliders only when asked, lanes past the end index never, nothing for no shapes at all.
TEST_F(ColliderTest, BatchedSphereCastsReportWhereEachSphereFirstTouches)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = Box(ground, Vector3f(20, 1, 20));
    GameObject& crate = Object("Crate", Vector3f(5, 2, 0));
    BoxCollider& crateBox = Box(crate, Vector3f(1, 1, 1));
    Rigidbody& body = Body(crate);
    body.SetUseGravity(false);
    IRaycast* raycast = CreatePhysicsRaycast();
    dynamic_array<BatchedRaycast, 16> rays;
    ASSERT_TRUE(rays.resize_uninitialized(1));
    const Vector3f starts[4] = {Vector3f(0, 2, 0), Vector3f(5, 4, 0), Vector3f(-3, 2, 0), Vector3f(0, 2, 0)};
    const Vector3f ends[4] = {Vector3f(0, -1, 0), Vector3f(5, 0, 0), Vector3f(-3, 0.5f, 0), Vector3f(0, -1, 0)};
    for (int lane = 0; lane < 4; ++lane)
    {
        rays[0].index[lane] = uint32_t(lane);
        rays[0].startX[lane] = starts[lane].x, rays[0].startY[lane] = starts[lane].y;
        rays[0].startZ[lane] = starts[lane].z;
        rays[0].endX[lane] = ends[lane].x, rays[0].endY[lane] = ends[lane].y, rays[0].endZ[lane] = ends[lane].z;
        rays[0].radius[lane] = 0.25f;
    }
    for (bool dynamic : {false, true})
    {
        SCOPED_TRACE(dynamic ? "dynamic colliders" : "static only");
        dynamic_array<BatchedRaycastResult, 16> results;
        raycast->BatchIntersect(rays, 3, results, ~0u, dynamic, 256, kQueryTriggerInteractionIgnore, false);
        // Lane 2 stops short of the ground; lane 3 lies past the end index.
        ASSERT_EQ(2u, results.size());
        EXPECT_EQ(0u, results[0].index);
        EXPECT_NEAR(0.25f, results[0].contact.y, 1e-3f);
        EXPECT_NEAR(1.0f, results[0].normal.y, 1e-4f);
        EXPECT_NEAR(-1.0f, results[0].direction.y, 1e-5f);
        EXPECT_EQ(groundBox.GetInstanceID(), results[0].colliderInstanceID);
        EXPECT_EQ(groundBox.GetInstanceID(), results[0].rigidBodyOrColliderInstanceID);
        EXPECT_EQ(1u, results[1].index);
        EXPECT_NEAR(dynamic ? 2.75f : 0.25f, results[1].contact.y, 1e-3f);
        EXPECT_EQ(dynamic ? crateBox.GetInstanceID() : groundBox.GetInstanceID(), results[1].colliderInstanceID);
        EXPECT_EQ(dynamic ? body.GetInstanceID() : groundBox.GetInstanceID(),
                  results[1].rigidBodyOrColliderInstanceID);
    }
    dynamic_array<BatchedRaycastResult, 16> none;
    raycast->BatchIntersect(rays, 4, none, ~0u, true, 0, kQueryTriggerInteractionIgnore, false);
    EXPECT_TRUE(none.empty());
    raycast->BatchIntersect(rays, 4, none, 0u, true, 256, kQueryTriggerInteractionIgnore, false);
    EXPECT_TRUE(none.empty()) << "no layer in the mask";
    DestroyPhysicsRaycast(raycast);
}

// Particle jobs cast at once: each thread's casts find the ground where they should.
TEST_F(ColliderTest, BatchedSphereCastsFromSeveralThreadsAtOnceEachFindTheGround)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    Box(ground, Vector3f(20, 1, 20));
    GameObject& crate = Object("Crate", Vector3f(5, 2, 0));
    Box(crate, Vector3f(1, 1, 1));
    Body(crate).SetUseGravity(false);
    IRaycast* raycast = CreatePhysicsRaycast();
    dynamic_array<BatchedRaycast, 16> rays;
    ASSERT_TRUE(rays.resize_uninitialized(8));
    for (size_t g = 0; g < rays.size(); ++g)
        for (int lane = 0; lane < 4; ++lane)
        {
            BatchedRaycast& block = rays[g];
            block.index[lane] = uint32_t(g * 4 + size_t(lane));
            block.startX[lane] = block.endX[lane] = -8.0f + float(g * 4 + size_t(lane)) * 0.4f;
            block.startY[lane] = 3.0f, block.endY[lane] = -1.0f;
            block.startZ[lane] = block.endZ[lane] = -2.0f;
            block.radius[lane] = 0.1f;
        }
    std::vector<size_t> found(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < found.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                {
                    dynamic_array<BatchedRaycastResult, 16> results;
                    raycast->BatchIntersect(rays, 32, results, ~0u, true, 256, kQueryTriggerInteractionIgnore, false);
                    for (const BatchedRaycastResult& hit : results)
                        found[t] += std::fabs(hit.contact.y - 0.1f) < 1e-3f ? 1 : 0;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < found.size(); ++t)
        EXPECT_EQ(32u * 20u, found[t]) << t;
    DestroyPhysicsRaycast(raycast);
}

// A batch of casts meets at most maxShapes colliders: the first of those inside the box round all
// its casts, in the scene's order; a collider far from every cast takes no place among them.
TEST_F(ColliderTest, BatchedSphereCastsMeetNoMoreCollidersThanTheShapeLimit)
{
    GameObject& far = Object("Far", Vector3f(50, -0.5f, 0));
    Box(far, Vector3f(2, 1, 2));
    GameObject& left = Object("Left", Vector3f(-3, -0.5f, 0));
    BoxCollider& leftBox = Box(left, Vector3f(2, 1, 2));
    GameObject& right = Object("Right", Vector3f(3, -0.5f, 0));
    BoxCollider& rightBox = Box(right, Vector3f(2, 1, 2));
    IRaycast* raycast = CreatePhysicsRaycast();
    dynamic_array<BatchedRaycast, 16> rays;
    ASSERT_TRUE(rays.resize_uninitialized(1));
    const float x[4] = {-3, 3, -3, 3};
    for (int lane = 0; lane < 4; ++lane)
    {
        rays[0].index[lane] = uint32_t(lane);
        rays[0].startX[lane] = rays[0].endX[lane] = x[lane];
        rays[0].startY[lane] = 2.0f, rays[0].endY[lane] = -1.0f;
        rays[0].startZ[lane] = rays[0].endZ[lane] = 0.0f;
        rays[0].radius[lane] = 0.25f;
    }
    struct Case
    {
        int maxShapes;
        std::vector<int> colliders;
    } const cases[] = {
        {0, {}},
        {1, {leftBox.GetInstanceID(), leftBox.GetInstanceID()}},
        {2, {leftBox.GetInstanceID(), rightBox.GetInstanceID(), leftBox.GetInstanceID(), rightBox.GetInstanceID()}},
        {256, {leftBox.GetInstanceID(), rightBox.GetInstanceID(), leftBox.GetInstanceID(), rightBox.GetInstanceID()}}};
    for (const Case& c : cases)
    {
        dynamic_array<BatchedRaycastResult, 16> results;
        raycast->BatchIntersect(rays, 4, results, ~0u, false, c.maxShapes, kQueryTriggerInteractionIgnore, false);
        std::vector<int> met;
        for (const BatchedRaycastResult& hit : results)
            met.push_back(hit.colliderInstanceID);
        EXPECT_EQ(c.colliders, met) << c.maxShapes;
    }
    DestroyPhysicsRaycast(raycast);
}
