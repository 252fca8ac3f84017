/*
 * Swaps a test-owned physics manager into the engine's context for the length of one test and puts
 * the former one back afterwards. SetUp builds the manager and the scene, the test body then adds
 * actors or game objects that are recorded in lists, and TearDown walks those lists before the
 * manager goes. The transfer helpers push the manager's settings through the binary writer and
 * readers, so stored forms can be compared or loaded. A derived fixture has to run the base SetUp
 * first and the base TearDown last.
 */
#pragma once
// The object model of the physics tests (one per program) and a fixture with a manager of its own
// in the context, a new empty scene, the time manager and the job queue (and one with game objects).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Player/TimeManager.h"

// Inline, so that the programs' several test files register it once.
inline const testing::Environment* const s_PhysicsEnvironment =
    testing::AddGlobalTestEnvironment(new TestRuntimeEnvironment(TestMessages::kResolved));

class PhysicsManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetDynamicsSDK(), nullptr);
        ASSERT_NE(GetDynamicsScene(), nullptr);
        // The job queue and the time manager are made only when absent and TearDown leaves them
        // alone, so later tests in the program share them, changed settings included.
        if (!JobQueueCreated())
            CreateJobQueue("Physics test", "Physics worker", 2);
        if (GetManagerPtrFromContext(ManagerContext::kTimeManager) == nullptr)
            SetManagerPtrInContext(ManagerContext::kTimeManager,
                                   Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager = NewManager();
        // Kept so that TearDown can restore it; it may be null.
        m_SavedManager = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
        // Each test starts from a new, empty scene with this manager's settings, as after a world
        // teardown.
        m_Manager->RecreateScene();
        // The exact comparison shows that the new scene took its gravity from the manager.
        ASSERT_EQ(GetDynamicsScene()->getGravity().y, -9.81f);
    }
    void TearDown() override
    {
        // Releasing an actor also takes it out of its scene. A test must not release a listed
        // actor itself, or it would be released twice here.
        for (physx::PxRigidActor* actor : m_Actors)
            actor->release();
        // The context is switched back before the destruction, so it never points at a destroyed
        // manager.
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_SavedManager);
        DestroySingleObject(m_Manager);
    }
    // The caller owns the result; only the one stored in m_Manager is destroyed by TearDown.
    static PhysicsManager* NewManager()
    {
        return static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    std::vector<uint8_t> Write(PhysicsManager& manager)
    {
        MemoryBlockWriter cacher(64);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        manager.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return cacher.Bytes();
    }
    void ReadStreamed(const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        m_Manager->VirtualRedirectTransfer(reader);
        // The end position must equal the stream's size, so a transfer that reads a field too many
        // or too few fails here.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    // Loads m_Manager from a stand-alone struct. The type tree made from that struct describes the
    // bytes, so its layout may differ from the manager's current one.
    template<class Stored>
    void ReadSafe(Stored& stored)
    {
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        m_Manager->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }

    // Takes half extents: a half of (1, 1, 1) gives a box 2 wide.
    physx::PxRigidActor* AddBox(bool dynamic, const physx::PxVec3& position, const physx::PxVec3& half, uint32_t layer)
    {
        physx::PxPhysics& sdk = *GetDynamicsSDK();
        physx::PxRigidActor* actor =
            dynamic ? static_cast<physx::PxRigidActor*>(sdk.createRigidDynamic(physx::PxTransform(position)))
                    : sdk.createRigidStatic(physx::PxTransform(position));
        physx::PxShape* shape = sdk.createShape(physx::PxGeometry::box(half), *m_Manager->GetDefaultPxMaterial());
        // The first word carries the layer, the third 2 for a dynamic and 1 for a static actor.
        shape->setSimulationFilterData(physx::PxFilterData(layer, 0, dynamic ? 2 : 1, 0));
        actor->attachShape(*shape);
        // Inertia is computed from the attached shapes, so this has to follow attachShape.
        if (dynamic)
            physx::PxRigidBodyExt::setMassAndUpdateInertia(*static_cast<physx::PxRigidDynamic*>(actor), 1.0f);
        GetDynamicsScene()->addActor(*actor);
        m_Actors.push_back(actor);
        return actor;
    }

    PhysicsManager* m_Manager = nullptr;
    Object* m_SavedManager = nullptr;
    std::vector<physx::PxRigidActor*> m_Actors;
};

// The same with game objects of the test's own: roots destroyed after the test, boxes on them.
class PhysicsObjectsTest : public PhysicsManagerTest
{
protected:
    void TearDown() override
    {
        // Objects go while the test's manager is still in the context, hence before the base
        // TearDown.
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        m_Objects.clear();
        PhysicsManagerTest::TearDown();
    }
    GameObject& Object(const char* name, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        // Only roots are listed, since a child is destroyed with its parent. A test that destroys
        // a root early must also remove it from the list.
        if (parent == nullptr)
            m_Objects.push_back(&go);
        else
            go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        // Set after parenting, so the position holds in world space: a child given y 52 under a
        // parent at y 50 stands 2 above it.
        go.QueryComponentTransform()->SetPosition(position);
        return go;
    }
    // Takes the full size, unlike AddBox: an unscaled size of 1 gives a half extent of 0.5.
    BoxCollider& Box(GameObject& go, const Vector3f& size)
    {
        EXPECT_NE(AddComponent(go, "BoxCollider"), nullptr);
        BoxCollider& box = *go.QueryComponent<BoxCollider>();
        box.SetSize(size);
        return box;
    }

    std::vector<GameObject*> m_Objects;
};
