// Load operations on real stored objects: read on the loading thread, routed to the time-sliced
// queue by type and by texture upload, integrated on the main thread a few at a time; a pending
// upload or the procedural-material system holds the load back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/LoadOperation.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TestObjectClasses.h"

namespace
{
// Main thread: every AwakeFromLoad, in order.
struct Awake
{
    int instanceID;
    AwakeFromLoadMode mode;
};
// A plain vector without a lock, so awakes may only be recorded on the main thread. SetUp empties
// it for each test.
std::vector<Awake> s_Awakes;
} // namespace

// Stored assets standing for the classes that load a few at a time: each records its awake and
// stores one value. Material, texture, mesh, sprite and animation clip stand-ins derive from the
// engine's own classes under test identifiers.
class TestLoadedAsset : public Object
{
    TAVLO_DECLARE_OBJECT(TestLoadedAsset, Object)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestLoadedAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestLoadedAsset() override { ThreadedCleanup(); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { s_Awakes.push_back({GetInstanceID(), mode}); }
    // Transfers the single value and nothing from the base class. The file is written without type
    // trees, so this must match the stored bytes exactly: one 32-bit integer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};

// Asset classes that record each AwakeFromLoad.
#define TEST_ASSET_CLASS(klass, base)                                                                                  \
    TEST_VALUE_OBJECT_CLASS(                                                                                           \
        klass, base, void AwakeFromLoad(AwakeFromLoadMode mode) override {                                             \
            s_Awakes.push_back({GetInstanceID(), mode});                                                               \
        })
TEST_ASSET_CLASS(TestMaterial, Material)
namespace
{
// The texture's upload, completed by the test; textures made while it is set carry its fence.
FileTextureUploadInstruction s_PendingUpload;
// Read in the texture's constructor, so a test must set it before the loading thread creates the
// objects.
bool s_TexturesWaitForUpload = false;
} // namespace

// Written out instead of using the macro because its constructor has to attach the upload fence.
class TestTexture2D : public Texture2D
{
    TAVLO_DECLARE_OBJECT(TestTexture2D, Texture2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestTexture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture2D(label, mode)
    {
        // The fence remembers the version at creation. The upload counts as pending while the
        // version is unchanged, and the test completes it by adding 1.
        if (s_TexturesWaitForUpload)
            m_AsyncFence = {&s_PendingUpload, s_PendingUpload.version.load()};
    }
    ~TestTexture2D() override { ThreadedCleanup(); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { s_Awakes.push_back({GetInstanceID(), mode}); }
    // Leaves out Texture2D's own fields, since the stored object holds just the one integer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};
TEST_ASSET_CLASS(TestMesh, Mesh)
TEST_ASSET_CLASS(TestAnimationClip, AnimationClip)
TEST_ASSET_CLASS(TestSprite, Sprite)
#undef TEST_ASSET_CLASS

TAVLO_IMPLEMENT_CLASS(TestLoadedAsset, "TestLoadedAsset", "", 1410, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestLoadedAsset)
TAVLO_IMPLEMENT_CLASS(TestTexture2D, "TestTexture2D", "", 1411, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestTexture2D)
TAVLO_IMPLEMENT_CLASS(TestMaterial, "TestMaterial", "", 1412, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestMaterial)
TAVLO_IMPLEMENT_CLASS(TestMesh, "TestMesh", "", 1413, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestMesh)
TAVLO_IMPLEMENT_CLASS(TestSprite, "TestSprite", "", 1414, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestSprite)
TAVLO_IMPLEMENT_CLASS(TestAnimationClip, "TestAnimationClip", "", 1415, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestAnimationClip)

namespace
{
// Does no processing. It notes the flag of each Update, and the test sets processingCount by hand
// to make the system look busy or idle.
class ProcessingSubstanceSystem : public SubstanceSystem
{
public:
    void Update(bool stopping) override { stoppingUpdates.push_back(stopping); }
    std::vector<bool> stoppingUpdates;
};

// Writes a file with six objects, one per test class, and prepares an operation that loads them
// all. Each test then drives the two halves separately: reading on the loading thread, and
// integration through frames.
class LoadOperationTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_Awakes.clear();
        s_TexturesWaitForUpload = false;
        // Stored order: plain, texture (derived), mesh, clip, material, sprite.
        const int32_t classes[] = {1410, 1411, 1413, 1415, 1412, 1414};
        TestSerializedFile file;
        file.hasTypeTrees = false;
        for (int32_t classID : classes)
        {
            TestSerializedFile::Type type;
            type.classID = classID;
            file.types.push_back(type);
        }
        // Object i has path ID i + 1, type index i and value 100 + i. For example, path ID 3 uses
        // type 2, class 1413, so it is the mesh and stores 102.
        for (int i = 0; i < 6; ++i)
        {
            StoredValue stored{100 + i};
            TestSerializedFile::Object object;
            object.pathID = i + 1;
            object.type = i;
            object.data = WriteStreamed<false>(stored);
            file.objects.push_back(object);
        }
        const std::vector<uint8_t> bytes = WriteTestSerializedFile(file);
        const std::string path = m_Folder.WriteFile("assets.assets", std::string(bytes.begin(), bytes.end()));
        // Path IDs start at 1 but the vector at 0: m_IDs[1] is the object with path ID 2, the
        // texture.
        for (int64_t local = 1; local <= 6; ++local)
            m_IDs.push_back(GetPersistentManager().GetInstanceIDFromPathAndFileID(path, local));
        m_Operation = new LoadOperation();
        m_Operation->GetInstanceIDsToLoad().assign(m_IDs.data(), m_IDs.data() + m_IDs.size());
        m_Operation->SetName("assets");
    }
    void TearDown() override
    {
        // The manager goes first, while the operation it was given and the procedural-material
        // system still exist.
        ReleasePreloadManager();
        m_Operation->Release();
        s_TexturesWaitForUpload = false;
        // The installed system is a member of the fixture, so the global pointer must not outlive
        // it.
        SetSubstanceSystemPtr(nullptr);
        for (int id : m_IDs)
        {
            // An object that was never integrated has no pointer here, so a test that stopped
            // halfway is cleaned up as well.
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        }
        RuntimeStartupTest::TearDown();
    }

    // Queues the operation and waits (without frames) until the loading thread has performed it.
    void PerformOnTheLoadingThread()
    {
        GetPreloadManager().AddToQueue(m_Operation);
        GetPreloadManager().LaunchLoadingThreadIfNeeded(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_Operation->GetStatus() != PreloadManagerOperation::kStatusPerformed)
        {
            // A failed assertion leaves only this helper, not the test that called it; the test
            // goes on with the failure recorded.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::yield();
        }
    }
    // Each pass stands for one frame and integrates part of the queue. It returns false after 30
    // seconds, so a load that never finishes fails the caller's assertion instead of hanging the
    // run.
    bool RunFramesUntilDone()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_Operation->IsDone())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            GetPreloadManager().UpdatePreloading();
        }
        return true;
    }
    std::vector<int> AwokenIDs() const
    {
        std::vector<int> ids;
        for (const Awake& awake : s_Awakes)
            ids.push_back(awake.instanceID);
        return ids;
    }
    // An ID resolves to a pointer only once its object has been integrated, so this tells read
    // objects from visible ones.
    size_t CountLoaded() const
    {
        size_t loaded = 0;
        for (int id : m_IDs)
            loaded += Object::IDToPointer(id) != nullptr ? 1 : 0;
        return loaded;
    }

    TemporaryFolder m_Folder;
    ProcessingSubstanceSystem m_Substance; // outlives the manager's last step
    std::vector<int> m_IDs;
    LoadOperation* m_Operation = nullptr;
};

TEST_F(LoadOperationTest, ObjectsReadOnTheLoadingThreadAreIntegratedOnceEachOnTheMainThread)
{
    PerformOnTheLoadingThread();
    // Progress covers the reading alone: it is complete here although no object has been
    // integrated yet.
    EXPECT_FLOAT_EQ(1.0f, m_Operation->GetProgress());
    EXPECT_TRUE(m_Operation->GetInstanceIDsToLoad().empty());
    TimeSliceAwakeFromLoadQueue& queue = m_Operation->GetTimeSliceAwakeQueue();
    // Every object waits; the texture, mesh and clip were announced once more as they were read.
    EXPECT_EQ(6u + 3u, queue.GetInstanceCount());
    // No texture carries a fence in this test, so nothing is waiting for an upload.
    EXPECT_EQ(0u, queue.GetAsyncBuffer().GetUsed());
    EXPECT_EQ(0u, CountLoaded()) << "nothing is visible before integration";

    EXPECT_FALSE(queue.IntegrateTimeSliced(0)) << "a budget of 0 integrates nothing";
    EXPECT_TRUE(s_Awakes.empty());

    ASSERT_TRUE(RunFramesUntilDone());
    EXPECT_EQ(6u, CountLoaded());
    // Sorted because the order of integration differs from the stored order. Nine queue entries
    // must still give six awakes, as the texture, mesh and clip are queued twice.
    std::vector<int> awoken = AwokenIDs();
    std::sort(awoken.begin(), awoken.end());
    std::vector<int> expected = m_IDs;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, awoken) << "each object once";
    for (const Awake& awake : s_Awakes)
        EXPECT_EQ(3, awake.mode);
    EXPECT_EQ(0u, queue.GetInstanceBuffer().GetCapacity()) << "the blocks go with the main-thread integration";
    EXPECT_EQ(0u, queue.GetAsyncBuffer().GetCapacity());
    EXPECT_EQ("assets", m_Operation->GetDebugName());
    EXPECT_TRUE(queue.IntegrateTimeSliced(0)) << "an empty queue answers at once";
}

TEST_F(LoadOperationTest, APendingTextureUploadHoldsBackEveryObjectUntilItCompletes)
{
    // Has to come before the loading thread runs, as the fence is attached when the texture is
    // constructed.
    s_TexturesWaitForUpload = true;
    PerformOnTheLoadingThread();
    TimeSliceAwakeFromLoadQueue& queue = m_Operation->GetTimeSliceAwakeQueue();
    EXPECT_EQ(24u, queue.GetAsyncBuffer().GetUsed());
    // Only the mesh and clip are announced a second time here. The texture's extra entry goes to
    // the buffer for pending uploads, which is therefore in use.
    EXPECT_EQ(6u + 2u, queue.GetInstanceCount());

    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    // Even objects that have nothing to do with the texture stay asleep through all five frames.
    EXPECT_TRUE(s_Awakes.empty());
    EXPECT_FALSE(m_Operation->IsDone());

    // Moves the version past the one the fence remembered, which marks the upload as complete.
    s_PendingUpload.version.fetch_add(1);
    ASSERT_TRUE(RunFramesUntilDone());
    ASSERT_EQ(6u, s_Awakes.size());
    EXPECT_EQ(m_IDs[1], s_Awakes[0].instanceID) << "the texture first, as soon as its upload is done";
}

TEST_F(LoadOperationTest, TheProceduralMaterialSystemHoldsALoadWhileItProcesses)
{
    ProcessingSubstanceSystem& substance = m_Substance;
    substance.processingCount = 1;
    // Installed before the load is performed, because the load count checked below is raised by
    // then.
    SetSubstanceSystemPtr(&substance);
    PerformOnTheLoadingThread();
    EXPECT_EQ(1, substance.loadCount.load());
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_EQ(6u, CountLoaded()) << "the objects are integrated";
    EXPECT_FALSE(m_Operation->IsDone()) << "the operation waits for the system";
    // While it waits, the operation keeps the system updating, with the stopping flag false.
    EXPECT_FALSE(substance.stoppingUpdates.empty());
    EXPECT_FALSE(substance.stoppingUpdates.back());

    substance.processingCount = 0;
    ASSERT_TRUE(RunFramesUntilDone());
}

TEST_F(LoadOperationTest, TimeSlicedSceneAssetsAreMaterialsSpritesClipsTexturesAndMeshes)
{
    const struct
    {
        const Tavlo::Type* type;
        bool timesliced;
    } cases[] = {{TypeOf<TestMaterial>(), true},      {TypeOf<TestSprite>(), true},
                 {TypeOf<TestAnimationClip>(), true}, {TypeOf<Texture>(), true},
                 {TypeOf<TestTexture2D>(), true},     {TypeOf<TestMesh>(), true},
                 {TypeOf<TestLoadedAsset>(), false},  {nullptr, false}};
    // The Texture base class counts as well as types derived from it. A class derived directly
    // from Object does not, and a null type is answered with false.
    for (const auto& c : cases)
        EXPECT_EQ(c.timesliced, IsTimeslicableSceneAsset(c.type)) << (c.type != nullptr ? c.type->GetName() : "null");
}
} // namespace
