// The physics manager: its defaults and setters, the layer matrix and the re-filtering of live
// pairs, the simulation filter shader, its stored form (current, older and damaged), and the fixed
// step running the kit's tasks as engine jobs with any number of workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Ray.h"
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
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The stored form of version 3, as data.
struct StoredPhysicsManager
{
    // The initial values are the ones a fresh manager reports, so a test sets just the fields it
    // is about and the byte comparison still covers the rest.
    float gravity[3] = {0.0f, -9.81f, 0.0f};
    int materialFileID = 0;
    int64_t materialPathID = 0;
    float bounceThreshold = 2.0f, sleepThreshold = 0.005f, contactOffset = 0.01f;
    int iterations = 6, velocityIterations = 1;
    bool backfaces = false, hitTriggers = true, adaptiveForce = false, pcm = true;
    // One word for each layer: bit b of word a is set when layers a and b collide. All ones means
    // that every pair collides.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);

    static const char* GetTypeString() { return "PhysicsManager"; }
    // The order of these calls is the byte order of the streamed form, which the round trip
    // compares with the manager's own output. The safe reader goes by the names. Moving or
    // renaming a field here therefore breaks one of the two kinds of test.
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        TransferGravity(transfer);
        TransferMaterial(transfer);
        transfer.Transfer(bounceThreshold, "m_BounceThreshold");
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        transfer.Transfer(iterations, "m_DefaultSolverIterations");
        transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
        transfer.Transfer(backfaces, "m_QueriesHitBackfaces");
        transfer.Transfer(hitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(adaptiveForce, "m_EnableAdaptiveForce");
        transfer.Transfer(pcm, "m_EnablePCM");
        // The four one-byte flags end here. The manager's form has to align at the same place, or
        // the matrix bytes that follow would no longer compare equal.
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix");
    }
    // The floats are copied into a local Vector3f so that the field is written with that type.
    // Nothing is copied back, so the struct serves as a source of stored data and not as a target
    // to read into.
    template<class T>
    void TransferGravity(T& transfer)
    {
        Vector3f g(gravity[0], gravity[1], gravity[2]);
        transfer.Transfer(g, "m_Gravity");
    }
    template<class T>
    void TransferMaterial(T& transfer)
    {
        PhysicMaterialReference reference;
        transfer.Transfer(reference, "m_DefaultMaterial");
    }
};

// Version 1: the trigger option under its old name, the bounce threshold misspelt.
struct StoredPhysicsManagerV1
{
    // Each value here differs from the manager's default (3.5 against 2, false against true, 9
    // against 6). A field whose old name was not recognised would keep its default and show up in
    // the test.
    float bounce = 3.5f;
    bool hitTriggers = false;
    int iterations = 9;

    static const char* GetTypeString() { return "PhysicsManager"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        Vector3f g(0.0f, -20.0f, 0.0f);
        transfer.Transfer(g, "m_Gravity");
        // The misspelling is part of the stored name. With the right spelling the test would no
        // longer exercise the old one.
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(iterations, "m_SolverIterationCount");
        transfer.Transfer(hitTriggers, "m_RaycastsHitTriggers");
    }
};

TEST_F(PhysicsManagerTest, AFreshManagerHoldsTheDefaults)
{
    EXPECT_EQ(m_Manager->GetGravity().y, -9.81f);
    EXPECT_EQ(m_Manager->GetGravity().x, 0.0f);
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(m_Manager->GetBounceThreshold(), 2.0f);
    EXPECT_EQ(m_Manager->GetSleepThreshold(), 0.005f);
    EXPECT_EQ(m_Manager->GetDefaultSolverIterations(), 6);
    EXPECT_EQ(m_Manager->GetDefaultSolverVelocityIterations(), 1);
    EXPECT_TRUE(m_Manager->GetQueriesHitTriggers());
    EXPECT_FALSE(m_Manager->m_QueriesHitBackfaces);
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix(), std::vector<uint32_t>(32, 0xFFFFFFFFu));
    // The friction and restitution are read from the kit's own material object, so this also shows
    // that a default material exists without any having been assigned.
    physx::PxMaterial* material = m_Manager->GetDefaultPxMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getDynamicFriction(), 0.6f);
    EXPECT_EQ(material->getRestitution(), 0.0f);
}

TEST_F(PhysicsManagerTest, SettersHoldTheirRanges)
{
    struct Case
    {
        int given, stored;
    };
    // Both counts are held to 1..255. The cases take a value below, on and above the limits: -5
    // becomes 1, 255 stays, 1000 becomes 255.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{7, 7}, Case{255, 255}, Case{1000, 255}})
    {
        m_Manager->SetDefaultSolverIterations(c.given);
        m_Manager->SetDefaultSolverVelocityIterations(c.given);
        EXPECT_EQ(m_Manager->GetDefaultSolverIterations(), c.stored) << c.given;
        EXPECT_EQ(m_Manager->GetDefaultSolverVelocityIterations(), c.stored) << c.given;
    }
    // The capture starts after the clamped settings, so the count of two belongs to the two
    // refused offsets alone. A refused offset is not clamped: the earlier 0.01 stays in place.
    LogCapture log;
    m_Manager->SetDefaultContactOffset(0.0f);
    m_Manager->SetDefaultContactOffset(-1.0f);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_NE(log.Text().find("The default contact offset must be greater than zero"), std::string::npos);
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.01f);
    m_Manager->SetDefaultContactOffset(0.03f);
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.03f);
}

// Gravity set while there is no scene reached for the missing scene: now it is only stored, and
// the scene made afterwards takes it when the manager awakes.
TEST_F(PhysicsManagerTest, GravityWithoutASceneIsOnlyStoredAndReachesTheNextScene)
{
    // The scene is taken away while the manager lives on, so the setter, the getter and the step
    // below have to manage without one.
    PhysicsManager::CleanupDynamicsScene();
    ASSERT_EQ(GetDynamicsScene(), nullptr);
    m_Manager->SetGravity(Vector3f(0, -3, 0));
    EXPECT_EQ(m_Manager->GetGravity().y, -3.0f);
    // The step without a scene does nothing.
    m_Manager->FixedUpdate();
    PhysicsManager::CreateDynamicsScene(false, true);
    ASSERT_NE(GetDynamicsScene(), nullptr);
    GetDynamicsScene()->setSimulationEventCallback(m_Manager);
    m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // This is read from the scene itself, because the manager's getter already gave -3 while there
    // was no scene and would prove nothing here.
    EXPECT_EQ(GetDynamicsScene()->getGravity().y, -3.0f);
}

TEST_F(PhysicsManagerTest, IgnoringLayersKeepsTheMatrixSymmetricAndRefusesBadLayers)
{
    // One call has to change two rows: row 3 loses bit 5 and becomes 0xFFFFFFDF, row 5 loses bit 3
    // and becomes 0xFFFFFFF7.
    m_Manager->IgnoreCollision(3, 5, true);
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix()[3], ~(1u << 5));
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix()[5], ~(1u << 3));
    EXPECT_TRUE(m_Manager->GetIgnoreCollision(5, 3));
    EXPECT_TRUE(m_Manager->GetIgnoreCollision(3, 5));
    EXPECT_FALSE(m_Manager->GetIgnoreCollision(3, 4));
    m_Manager->IgnoreCollision(3, 5, false);
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix(), std::vector<uint32_t>(32, 0xFFFFFFFFu));

    // 32 is the first number past the last layer, and the cases put a bad number in either
    // position. The setter and the getter between them log two lines, and the getter answers that
    // the pair is not ignored.
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{{32, 0}, {0, 32}, {-1, 4}})
    {
        LogCapture log;
        m_Manager->IgnoreCollision(a, b, true);
        EXPECT_FALSE(m_Manager->GetIgnoreCollision(a, b));
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_NE(log.Text().find("layer numbers must be between 0 and 31"), std::string::npos);
    }
    // The refused calls must not have changed any row, not even the row of the valid layer in each
    // pair.
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix(), std::vector<uint32_t>(32, 0xFFFFFFFFu));
}

TEST_F(PhysicsManagerTest, TheFilterShaderDecidesPairsAndTheirFlags)
{
    // The rows below that use layers 4 and 9 together depend on this call. The pair 4 and 8 stays
    // allowed and serves as the contrast.
    m_Manager->IgnoreCollision(4, 9, true);
    struct Case
    {
        const char* what;
        // The low byte of word0 is the layer, so 4 and 9 name the ignored pair, while 0x21C00 has
        // a low byte of 0 and means layer 0. The two words not listed are passed as zero.
        uint32_t word0a, word2a, word0b, word2b;
        bool trigger;
        physx::PxFilterFlags result;
        physx::PxPairFlags flags;
    };
    // The rows named continuous and discrete differ in a single bit of the flags: 0x0C01 against
    // 0x0401. Pairs are tried in both orders where the shader could treat the two sides
    // differently.
    const Case cases[] = {
        {"dynamic mode 1 against static: continuous", 0, 6, 0, 1, false, 0, 0x0C01},
        {"two dynamic bodies in mode 1: discrete", 0, 6, 0, 6, false, 0, 0x0401},
        {"mode 2 against a dynamic body: continuous", 0, 14, 0, 2, false, 0, 0x0C01},
        {"mode 2 against static, the other way round", 0, 1, 0, 14, false, 0, 0x0C01},
        {"plain dynamic against static", 0, 2, 0, 1, false, 0, 0x0401},
        {"a trigger", 0, 2, 0, 1, true, 0, 0x0414},
        {"contact reports from word0", 0x21C00, 2, 0x21400, 1, false, 0, 0x021D | 0x0400},
        {"collision disabled on the first", 0, 0x12, 0, 1, false, physx::PxFilterFlag::eSUPPRESS, 0xFFFF},
        {"collision disabled on the second", 0, 2, 0, 0x11, false, physx::PxFilterFlag::eSUPPRESS, 0xFFFF},
        {"ignored layers", 4, 2, 9, 1, false, physx::PxFilterFlag::eSUPPRESS, 0xFFFF},
        {"ignored layers the other way", 9, 2, 4, 1, false, physx::PxFilterFlag::eSUPPRESS, 0xFFFF},
        {"layers that collide", 4, 2, 8, 1, false, 0, 0x0401},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The flags start with every bit set. The suppressed rows expect 0xFFFF back, so the
        // shader must leave the flags alone for them, and the other rows show that it replaces the
        // whole value and does not add bits to it.
        physx::PxPairFlags flags = 0xFFFF;
        const physx::PxFilterFlags result = _SimulationFilterShader(
            c.trigger ? physx::PxFilterObjectFlag_eTRIGGER : 0, physx::PxFilterData(c.word0a, 0, c.word2a, 0), 1,
            physx::PxFilterData(c.word0b, 0, c.word2b, 0), flags, nullptr, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(flags, c.flags);
    }
    // A layer byte of 32 or more is logged and treated as colliding.
    LogCapture log;
    // Starting from zero here means that 0x0401 can only have been written by the shader, although
    // layer 40 has no row in the matrix.
    physx::PxPairFlags flags = 0;
    EXPECT_EQ(_SimulationFilterShader(0, physx::PxFilterData(40, 0, 2, 0), 0, physx::PxFilterData(9, 0, 1, 0), flags,
                                      nullptr, 0),
              0);
    EXPECT_EQ(flags, 0x0401);
    EXPECT_NE(log.Text().find("layer numbers must be between 0 and 31"), std::string::npos);
}

TEST_F(PhysicsManagerTest, KitErrorsReachTheLogByTheirCode)
{
    struct Case
    {
        physx::PxErrorCode code;
        size_t lines;
        LogType type;
    };
    // The two kinds of warning are dropped, information becomes a plain log line, and the
    // remaining codes become errors. The type in a row with no lines is a filler that the loop
    // never looks at.
    for (const Case c : {Case{physx::PxErrorCode::eDEBUG_WARNING, 0, kLogTypeLog},
                         Case{physx::PxErrorCode::ePERF_WARNING, 0, kLogTypeLog},
                         Case{physx::PxErrorCode::eDEBUG_INFO, 1, kLogTypeLog},
                         Case{physx::PxErrorCode::eINVALID_PARAMETER, 1, kLogTypeError},
                         Case{physx::PxErrorCode::eINTERNAL_ERROR, 1, kLogTypeError}})
    {
        SCOPED_TRACE(int(c.code));
        LogCapture log;
        ErrorStream().reportError(c.code, "kit says", "Scene.cpp", 12);
        ASSERT_EQ(log.Count(), c.lines);
        if (c.lines == 1)
        {
            EXPECT_EQ(log.Lines()[0].type, c.type);
            EXPECT_NE(log.Lines()[0].text.find("kit says"), std::string::npos);
        }
    }
    // A refused body setting arrives the same way.
    LogCapture log;
    // The body is never added to a scene. The kit refuses the negative damping by itself, and its
    // message has to come through the same error stream as the calls made by hand above.
    physx::PxRigidDynamic* body = GetDynamicsSDK()->createRigidDynamic(physx::PxTransform());
    body->setLinearDamping(-1.0f);
    body->release();
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_NE(log.Text().find("setLinearDamping"), std::string::npos);
}

TEST_F(PhysicsManagerTest, IgnoringALayerPairRefiltersLivePairs)
{
    GetTimeManager().SetFixedDeltaTime(0.02f);
    // The ground is centred at y = -0.5 with a half height of 0.5, so its top is at 0. The box of
    // half height 0.5 starts at 0.5, already resting on it, with ground and box on layers 3 and 5.
    AddBox(false, physx::PxVec3(0, -0.5f, 0), physx::PxVec3(20, 0.5f, 20), 3);
    physx::PxRigidDynamic* box = static_cast<physx::PxRigidDynamic*>(
        AddBox(true, physx::PxVec3(0, 0.5f, 0), physx::PxVec3(0.5f, 0.5f, 0.5f), 5));
    for (int i = 0; i < 10; ++i)
        m_Manager->FixedUpdate();
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.01f);
    m_Manager->IgnoreCollision(5, 3, true);
    // A box that had fallen asleep on the ground would stay where it is even with its contact
    // filtered out, so it is woken before the fall is measured.
    box->wakeUp();
    // Thirty steps of 0.02 s are 0.6 s of free fall, about 1.8 m. From 0.5 that ends near -1.3,
    // below the limit of -1. A pair that was not filtered again would keep the box at 0.5.
    for (int i = 0; i < 30; ++i)
        m_Manager->FixedUpdate();
    EXPECT_LT(box->getGlobalPose().p.y, -1.0f);
}

TEST_F(PhysicsManagerTest, TheStoredFormRoundTripsByteForByte)
{
    // The values differ from the defaults, so a field that was skipped in writing or reading would
    // show in the bytes.
    m_Manager->SetGravity(Vector3f(1.0f, -3.0f, 2.0f));
    m_Manager->SetBounceThreshold(1.5f);
    m_Manager->SetSleepThreshold(0.25f);
    m_Manager->SetDefaultSolverIterations(12);
    m_Manager->IgnoreCollision(2, 7, true);
    m_Manager->m_EnablePCM = false;
    const std::vector<uint8_t> bytes = Write(*m_Manager);
    StoredPhysicsManager expected;
    expected.gravity[0] = 1.0f, expected.gravity[1] = -3.0f, expected.gravity[2] = 2.0f;
    expected.bounceThreshold = 1.5f;
    expected.sleepThreshold = 0.25f;
    expected.iterations = 12;
    expected.pcm = false;
    // Ignoring layers 2 and 7 has to appear in both rows, since the manager writes the full matrix
    // and not half of it.
    expected.matrix[2] = ~(1u << 7);
    expected.matrix[7] = ~(1u << 2);
    EXPECT_EQ(bytes, WriteStreamed<false>(expected));

    PhysicsManager* copy = NewManager();
    // The read helper takes no target and fills m_Manager. The copy therefore takes that place,
    // and the place in the context, for the length of the read, and both are put back afterwards.
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, copy);
    std::swap(copy, m_Manager);
    ReadStreamed(bytes);
    std::swap(copy, m_Manager);
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
    EXPECT_EQ(Write(*copy), bytes);
    EXPECT_TRUE(copy->GetIgnoreCollision(7, 2));
    EXPECT_EQ(copy->GetSleepThreshold(), 0.25f);
    // By now the context points to the fixture's manager again, so destroying the copy leaves no
    // dead pointer there.
    DestroySingleObject(copy);

    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree, kNoTransferInstructionFlags);
    const std::string layout = TransferTest::DescribeTree(tree);
    // A described field begins with its type, name and byte size: 12 for the three floats of
    // gravity, 1 for a bool, and -1 for the matrix, whose length varies.
    EXPECT_NE(layout.find("Vector3f m_Gravity 12 0x200000"), std::string::npos) << layout;
    EXPECT_NE(layout.find("bool m_EnablePCM 1 0x4000"), std::string::npos) << layout;
    EXPECT_NE(layout.find("vector m_LayerCollisionMatrix -1 0x8001"), std::string::npos) << layout;
}

TEST_F(PhysicsManagerTest, OlderDataLoadsThroughItsOldNames)
{
    StoredPhysicsManagerV1 stored;
    // The safe reader matches fields by name, which lets data with fewer fields, in another order,
    // still load.
    ReadSafe(stored);
    EXPECT_FALSE(m_Manager->GetQueriesHitTriggers());
    EXPECT_EQ(m_Manager->GetBounceThreshold(), 3.5f);
    EXPECT_EQ(m_Manager->GetDefaultSolverIterations(), 9);
    EXPECT_EQ(m_Manager->GetGravity().y, -20.0f);
    // Fields the old data lacks keep their values.
    EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(m_Manager->GetLayerCollisionMatrix(), std::vector<uint32_t>(32, 0xFFFFFFFFu));
}

TEST_F(PhysicsManagerTest, StoredValuesGoThroughTheSettersAndShortMatricesAreCompleted)
{
    StoredPhysicsManager stored;
    stored.contactOffset = 0.0f;
    stored.iterations = 0;
    stored.velocityIterations = 1000;
    // Twenty rows are stored where the manager keeps 32. In each, bits 0 to 15 are set, so layers
    // 0 to 19 collide with layers 0 to 15 and with no others.
    stored.matrix.assign(20, 0x0000FFFFu);
    // Both readers have to end in the same state. The test does not reset the manager between the
    // passes, but the stored values give the same result from either starting point, as the
    // refused offset leaves 0.01 in place both times.
    for (bool safe : {false, true})
    {
        SCOPED_TRACE(safe ? "safe reader" : "streamed reader");
        LogCapture log;
        if (safe)
            ReadSafe(stored);
        else
            ReadStreamed(WriteStreamed<false>(stored));
        EXPECT_NE(log.Text().find("The default contact offset must be greater than zero"), std::string::npos);
        EXPECT_EQ(m_Manager->GetDefaultContactOffset(), 0.01f);
        EXPECT_EQ(m_Manager->GetDefaultSolverIterations(), 1);
        EXPECT_EQ(m_Manager->GetDefaultSolverVelocityIterations(), 255);
        const std::vector<uint32_t>& matrix = m_Manager->GetLayerCollisionMatrix();
        ASSERT_EQ(matrix.size(), 32u);
        // Row 19 is the last stored one and is kept as it was. Rows 20 to 31 are filled in with
        // all ones, so layers the data does not mention collide.
        EXPECT_EQ(matrix[19], 0x0000FFFFu);
        EXPECT_EQ(matrix[20], 0xFFFFFFFFu);
        EXPECT_EQ(matrix[31], 0xFFFFFFFFu);
        // Row 19 has bit 16 clear, so that pair is ignored. The first argument picks the row: 25
        // is a filled row and collides with 16, although the stored row 16 has bit 25 clear.
        EXPECT_TRUE(m_Manager->GetIgnoreCollision(19, 16));
        EXPECT_FALSE(m_Manager->GetIgnoreCollision(25, 16));
    }
}

// Boxes dropped in a stack onto the ground: the kit's tasks run through the engine's dispatcher, and the poses
// after 200 steps are the same bits whatever the number of workers.
TEST_F(PhysicsManagerTest, TheStepGivesOneResultWithAnyNumberOfWorkers)
{
    GetTimeManager().SetFixedDeltaTime(0.02f);
    std::vector<std::vector<uint8_t>> results;
    // The queue that exists at this point is taken down first, so that each pass can make its own
    // with the worker count it is about.
    DestroyJobQueue();
    for (int workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Physics test", "Physics worker", workers);
        ASSERT_EQ(GetCpuDispatcherPtr()->getWorkerCount(), unsigned(workers));
        m_Manager->RecreateScene(); // each run starts from a new, empty scene, as after a world teardown
        AddBox(false, physx::PxVec3(0, -0.5f, 0), physx::PxVec3(20, 0.5f, 20), 0);
        std::vector<physx::PxRigidDynamic*> boxes;
        // The boxes are 1 m high and 1.1 m apart, starting at 0.6, so each has a gap of 0.1 m
        // below it and the last starts at 12.7. The small sideways offsets, 0 to 0.2 in x and 0 or
        // 0.05 in z, make the contacts uneven.
        for (int i = 0; i < 12; ++i)
            boxes.push_back(static_cast<physx::PxRigidDynamic*>(
                AddBox(true, physx::PxVec3(0.1f * float(i % 3), 0.6f + 1.1f * float(i), 0.05f * float(i % 2)),
                       physx::PxVec3(0.5f, 0.5f, 0.5f), 0)));
        // The count is taken as a difference because earlier tests and passes have already raised
        // it.
        const uint64_t before = PhysicsManager::GetSimulatedStepCount();
        for (int i = 0; i < 200; ++i)
            m_Manager->FixedUpdate();
        EXPECT_EQ(PhysicsManager::GetSimulatedStepCount() - before, 200u);
        std::vector<uint8_t> poses;
        for (physx::PxRigidDynamic* box : boxes)
        {
            const physx::PxTransform pose = box->getGlobalPose();
            // Poses are compared as raw bytes and not within a tolerance, so a difference in the
            // last bit of one float is enough to fail.
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&pose);
            poses.insert(poses.end(), bytes, bytes + sizeof(pose));
        }
        results.push_back(poses);
        EXPECT_GT(boxes.back()->getGlobalPose().p.y, 0.4f); // nothing fell through the ground
        // The actors are released while this pass's queue still exists, and the list is emptied so
        // that the next pass starts without pointers to released actors.
        for (physx::PxRigidActor* actor : m_Actors)
            actor->release();
        m_Actors.clear();
        DestroyJobQueue();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

namespace
{
// A kit task that notes where it ran and may wait, on a condition, for another task to have run.
struct NotedTask : physx::PxLightCpuTask
{
    // The mutex and the condition belong to the test and are shared by its tasks. They must be set
    // before a task is submitted and must outlive it.
    std::mutex* mutex = nullptr;
    std::condition_variable* changed = nullptr;
    NotedTask* waitFor = nullptr;
    // This is atomic because the test reads it without the lock once the step has finished.
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    bool sawOtherRun = false;

    void run() override
    {
        ranOn = std::this_thread::get_id();
        if (waitFor != nullptr)
        {
            // The wait is limited to 60 s, so a dispatcher that never runs the other task gives a
            // failed check instead of a hang. The other task raises its count under this same
            // mutex, so its signal cannot slip in between the check and the wait.
            std::unique_lock<std::mutex> lock(*mutex);
            sawOtherRun = changed->wait_for(lock, std::chrono::seconds(60), [this] { return waitFor->runs > 0; });
        }
        // The lock of the wait above has ended with its block. Taking this one inside that block
        // would lock the same mutex twice on one thread.
        std::lock_guard<std::mutex> lock(*mutex);
        ++runs;
        changed->notify_all();
    }
    // The job is done with the task once it has released it.
    void release() override
    {
        // The base call gives up the reference on the continuation, so the step can count as
        // finished before the flag below is set. A test must wait for the flag, not for the step,
        // before it lets the task go.
        physx::PxLightCpuTask::release();
        std::lock_guard<std::mutex> lock(*mutex);
        released = true;
        // The signal is sent while the lock is held. A waiting test cannot go on until the lock is
        // dropped, and after that nothing here reads the task any more, so the test may destroy
        // it.
        changed->notify_all();
    }
    bool released = false;
    const char* getName() const override { return "Noted Task"; }
};
} // namespace

// The thread that steps runs the first task it submits itself (it would only wait for it); a task
// submitted while that one is held goes to the workers, and so does one submitted outside a step
// or after a refused one.
TEST_F(PhysicsManagerTest, TheSteppingThreadRunsItsStepsTaskAndTheWorkersTakeTheOthers)
{
    // These are declared outside the blocks that hold the tasks, so they still exist while a
    // worker is leaving the release of a task.
    std::mutex mutex;
    std::condition_variable changed;
    physx::PxTaskManager& manager = *GetDynamicsScene()->getTaskManager();
    const std::thread::id mainThread = std::this_thread::get_id();
    {
        CompletionTask step;
        NotedTask first, second;
        for (NotedTask* task : {&first, &second})
        {
            task->mutex = &mutex;
            task->changed = &changed;
        }
        first.waitFor = &second; // a deadlock unless a worker runs the second
        step.Init(*GetDynamicsScene());
        // Setting a continuation gives the task its one starting reference and adds one to the
        // step. Both tasks are tied to the step before either is let go, so the step cannot
        // complete with one of them still to come.
        first.setContinuation(manager, &step);
        second.setContinuation(manager, &step);
        // Dropping the last reference submits the task. The first must go before the second, since
        // it is the first one submitted that the stepping thread keeps for itself.
        first.removeReference();
        second.removeReference();
        step.removeReference();
        step.ProcessAllPhysicsTasks();
        EXPECT_TRUE(step.IsFinished());
        EXPECT_EQ(first.runs, 1);
        EXPECT_EQ(second.runs, 1);
        EXPECT_EQ(first.ranOn, mainThread);
        EXPECT_NE(second.ranOn, mainThread);
        EXPECT_TRUE(first.sawOtherRun);
        // A finished step does not mean that the worker has left the second task. Leaving the
        // block before both flags are set would destroy a task still in use.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return first.released && second.released; }));
    }
    for (bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "after a refused step" : "outside a step");
        // In one pass the step is never initialised, in the other it is initialised and then given
        // up. In both, the stepping thread must no longer hold back tasks for itself.
        CompletionTask step;
        if (refused)
            step.Init(*GetDynamicsScene());
        step.Abandon();
        NotedTask task;
        task.mutex = &mutex;
        task.changed = &changed;
        // With no continuation nothing else reports the end of this task, so its own released flag
        // is what the test waits for.
        task.setContinuation(manager, nullptr);
        task.removeReference();
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return task.released; }));
        EXPECT_EQ(task.runs, 1);
        EXPECT_NE(task.ranOn, mainThread);
    }
}

TEST_F(PhysicsManagerTest, AWorldWithoutDynamicBodiesIsNotStepped)
{
    GetTimeManager().SetFixedDeltaTime(0.02f);
    AddBox(false, physx::PxVec3(0, -0.5f, 0), physx::PxVec3(20, 0.5f, 20), 0);
    const uint64_t before = PhysicsManager::GetSimulatedStepCount();
    // The ground is a static actor, so the call returns without counting a step. The test of
    // worker counts shows the opposite case, where 200 calls with dynamic boxes count 200 steps.
    m_Manager->FixedUpdate();
    EXPECT_EQ(PhysicsManager::GetSimulatedStepCount(), before);
}

// While the physics writes poses into transforms the collider classes, every one of them, do not
// handle transform changes; the body class keeps its handler for the step.
TEST_F(PhysicsManagerTest, TheColliderClassesHearNoTransformChangesWhileTheirPosesAreWritten)
{
    const int message = MessageIdentifier::kTransformChanged.messageID;
    ASSERT_GE(message, 0);
    const std::vector<uint32_t>& colliders = m_Manager->GetColliderTypeIndices();
    // The base class is looked for along with the three concrete ones, since handlers are kept for
    // each type index separately.
    for (const Tavlo::Type* type :
         {TypeOf<Collider>(), TypeOf<BoxCollider>(), TypeOf<SphereCollider>(), TypeOf<CapsuleCollider>()})
        EXPECT_NE(std::find(colliders.begin(), colliders.end(), type->GetRuntimeTypeIndex()), colliders.end())
            << type->GetName();
    const uint32_t body = TypeOf<Rigidbody>()->GetRuntimeTypeIndex();
    EXPECT_EQ(std::find(colliders.begin(), colliders.end(), body), colliders.end());
    // False comes first and true last, so the loop ends with the messages enabled for whatever
    // runs next.
    for (const bool enabled : {false, true})
    {
        m_Manager->SetTransformMessageEnabled(enabled);
        EXPECT_EQ(m_Manager->IsTransformMessageEnabled(), enabled);
        for (const uint32_t collider : colliders)
            EXPECT_EQ(MessageHandler::Get().HasMessageCallback(collider, message), enabled);
        EXPECT_TRUE(MessageHandler::Get().HasMessageCallback(body, message));
    }
}

// Kit memory that runs out at its nth allocation (counting from 1); every other one is real.
class RunningOutKitAllocator : public physx::PxAllocatorCallback
{
public:
    explicit RunningOutKitAllocator(int failing) : m_Failing(failing) {}
    // The count rises before the comparison, so a failing number of 1 refuses the very first
    // request. The refused request is not counted as live.
    void* allocate(size_t size, const char*, const char*, int) override
    {
        if (++m_Count == m_Failing)
            return nullptr;
        ++m_Live;
        // The size is rounded up because aligned_alloc expects a multiple of the alignment: 20
        // bytes become (20 + 15) / 16 * 16 = 32.
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void deallocate(void* ptr) override
    {
        // A null pointer was never counted as live, so it must not lower the count.
        if (ptr == nullptr)
            return;
        --m_Live;
        std::free(ptr);
    }
    int Live() const { return m_Live; }

private:
    int m_Failing;
    int m_Count = 0;
    int m_Live = 0;
};

// The kit's process objects are made again for each case, and made as usual afterwards.
class PhysicsOffTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The queue and the time manager are made only when missing, since tests run earlier in
        // the process may have left them in place or taken them away.
        if (!JobQueueCreated())
            CreateJobQueue("Physics test", "Physics worker", 2);
        if (GetManagerPtrFromContext(ManagerContext::kTimeManager) == nullptr)
            SetManagerPtrInContext(ManagerContext::kTimeManager,
                                   Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        GetTimeManager().SetFixedDeltaTime(0.02f);
        m_SavedManager = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_SavedManager);
        // The order matters: the kit is closed while the allocator it used is still set, then the
        // usual memory comes back, and only then is the kit made again. The case's allocator was a
        // local of the test and no longer exists here.
        PhysicsManager::CleanupClass();
        PhysicsManager::SetKitAllocator(nullptr);
        PhysicsManager::InitializeClass();
        ASSERT_NE(GetDynamicsSDK(), nullptr);
        ASSERT_NE(GetDynamicsScene(), nullptr);
    }
    Object* m_SavedManager = nullptr;
};

TEST_F(PhysicsOffTest, WithoutItsFoundationSdkOrScenePhysicsIsOffLoggedOnceAndThePlayerGoesOn)
{
    // The numbers depend on the order in which the initialisation asks for memory: the foundation
    // first, then the SDK, then the scene. An extra allocation in an early stage would make the
    // later cases fail at the wrong object.
    const struct
    {
        const char* what;
        int failingAllocation;
    } cases[] = {{"foundation", 1}, {"SDK", 2}, {"scene", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PhysicsManager::CleanupClass();
        // The allocator lives for one pass of the loop. The check that its live count is 0
        // therefore matters for the next pass too: no block may remain that would be handed back
        // to it later.
        RunningOutKitAllocator allocator(c.failingAllocation);
        PhysicsManager::SetKitAllocator(&allocator);
        {
            LogCapture log;
            PhysicsManager::InitializeClass();
            PhysicsManager::InitializeClass(); // a second initialisation neither retries nor logs
            const std::string text = log.Text();
            size_t count = 0;
            for (size_t at = text.find("Couldn't load physics"); at != std::string::npos;
                 at = text.find("Couldn't load physics", at + 1))
                ++count;
            EXPECT_EQ(count, 1u) << text;
        }
        EXPECT_EQ(GetDynamicsSDK(), nullptr);
        EXPECT_EQ(GetDynamicsScene(), nullptr);
        EXPECT_EQ(allocator.Live(), 0); // nothing half made is kept
        // The player loop still runs the step.
        EXPECT_NE(gPlayerLoopCallbacks.FixedUpdatePhysicsFixedUpdate, nullptr);

        PhysicsManager* manager = static_cast<PhysicsManager*>(
            Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The components made below belong to a world whose manager is this one, so it is put into
        // the context before they are created.
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
        manager->SetGravity(Vector3f(0, -3, 0));
        EXPECT_EQ(manager->GetGravity().y, -3.0f);

        // Components store their settings and make nothing of the kit.
        GameObject& go = CreateGameObjectWithHideFlags("box", true, 0, "Transform", nullptr);
        go.QueryComponentTransform()->SetPosition(Vector3f(0, 5, 0));
        ASSERT_NE(AddComponent(go, "BoxCollider"), nullptr);
        ASSERT_NE(AddComponent(go, "Rigidbody"), nullptr);
        Rigidbody& body = *go.QueryComponent<Rigidbody>();
        body.SetMass(3.0f);
        body.SetDrag(0.5f);
        // The force has no body of the kit to act on. It must be dropped without harm, and the
        // height checked after the steps shows that it moved nothing.
        body.AddForce(Vector3f(0, 100, 0), 0);
        EXPECT_EQ(body.GetMass(), 3.0f);
        EXPECT_EQ(body.GetDrag(), 0.5f);
        EXPECT_EQ(body.GetActor(), nullptr);
        EXPECT_EQ(go.QueryComponent<Collider>()->GetShape(), nullptr);

        // The step and the queries run and find no world.
        const uint64_t steps = PhysicsManager::GetSimulatedStepCount();
        {
            // A new capture shows that the steps and the update stay silent and do not repeat the
            // message about missing physics on every frame.
            LogCapture log;
            for (int i = 0; i < 5; ++i)
                manager->FixedUpdate();
            manager->Update();
            EXPECT_EQ(log.Count(), 0u) << log.Text();
        }
        EXPECT_EQ(PhysicsManager::GetSimulatedStepCount(), steps);
        EXPECT_EQ(go.QueryComponentTransform()->GetPosition().y, 5.0f);
        // The ray starts at y = 10 and points down through the box at y = 5, so it would hit if
        // the collider had a shape.
        RaycastHit hit;
        EXPECT_FALSE(manager->Raycast(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)), 100.0f, hit, ~0u,
                                      kQueryTriggerInteractionUseGlobal));

        // The object goes first, while its manager is still in the context. The saved manager is
        // put back before this one is destroyed, so the context never points to a dead manager.
        DestroyObjectHighLevel(&go);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_SavedManager);
        DestroySingleObject(manager);
    }
}
} // namespace
