// The Resources load and the unused-asset unload as the preload manager runs them: what is queued,
// what a path without entries gives, and where the unload's collection falls among other work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Player/LoadResourceOperation.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/PreloadManagerOperation.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/UnloadUnusedAssetsOperation.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

// An asset nothing refers to.
class LooseAsset : public NamedObject
{
    TAVLO_DECLARE_OBJECT(LooseAsset, NamedObject)
public:
    LooseAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~LooseAsset() override { ThreadedCleanup(); }
};
TAVLO_IMPLEMENT_CLASS(LooseAsset, "LooseAsset", "", 1172, kClassNone);

namespace
{
// Stands in for a scene load waiting for its activation; notes whether it was performed.
class GatedOperation : public PreloadManagerOperation
{
public:
    // The operation is handed to the preload manager, so this can run on the loading thread while
    // the test thread polls the flag; that is why both fields are atomic.
    void Perform() override { performed = true; }
    bool GetAllowSceneActivation() override { return allowActivation.load(); }
    std::atomic<bool> performed{false};
    std::atomic<bool> allowActivation{true};
};

// Steps the preload manager until the condition holds; false after ten seconds.
template<class Condition>
bool StepUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the first step, so one that already holds costs no step, and
    // one met by the last step still counts even if the deadline has passed by then.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        GetPreloadManager().UpdatePreloadingSingleStep(kUpdatePreloadingNormal, 4);
        std::this_thread::yield();
    }
    return true;
}

class ResourceOperationTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Made after the engine is up and then put in the context, which is where a resource load
        // looks for it.
        m_Manager = static_cast<ResourceManager*>(
            Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kResourceManager, m_Manager);
    }
    void TearDown() override
    {
        // The order matters: pending operations finish while the manager and the assets still
        // exist, and the context lets go of the resource manager before it is destroyed.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        ReleasePreloadManager();
        SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
        DestroySingleObject(m_Manager);
        for (int id : m_Assets)
            DestroySingleObject(Object::IDToPointer(id));
        RuntimeStartupTest::TearDown();
    }
    // Hands out the instance ID rather than a pointer, because an unload may destroy the asset and
    // an ID can still be looked up afterwards, giving null once the asset is gone.
    int Asset()
    {
        Object* asset = Object::Produce(TypeOf<LooseAsset>(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Assets.push_back(asset->GetInstanceID());
        return asset->GetInstanceID();
    }
    // Adds one dependency record and sorts the list again, so the manager's list is in order after
    // each call, whatever order the tests add records in.
    void Depends(int object, std::vector<int> dependencies)
    {
        ResourceManager::Dependency record;
        record.m_Object = PPtr<Object>(object);
        for (int dependency : dependencies)
            record.m_Dependencies.push_back(PPtr<Object>(dependency));
        m_Manager->m_DependentAssets.push_back(record);
        m_Manager->SortDependencies();
    }

    ResourceManager* m_Manager = nullptr;
    std::vector<int> m_Assets;
};

TEST_F(ResourceOperationTest, APathWithoutEntriesIsDoneAtOnceAndNeverReachesTheLoadingThread)
{
    // One entry is present, so the misses below come from the paths and not from an empty
    // container. They are a sibling name, the folder alone, and the entry's own name with an
    // extension. Letter case is not what makes the last one miss, since the next test finds
    // "sprites/hero" through "Sprites/Hero".
    m_Manager->m_Container.emplace("textures/stone", PPtr<Object>(Asset()));
    for (const char* path : {"textures/wood", "textures", "Textures/Stone.png"})
    {
        LoadResourceOperation* operation = LoadResourceOperation::LoadResource(path);
        EXPECT_TRUE(operation->IsDone()) << path;
        EXPECT_EQ(1.0f, operation->GetProgress()) << path;
        operation->Release();
    }
    // Without a resource manager there is nothing to load either.
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
    // This path does have an entry, so the missing manager is the one reason for it to be done at
    // once. TearDown still destroys the manager through m_Manager.
    LoadResourceOperation* none = LoadResourceOperation::LoadResource("textures/stone");
    EXPECT_TRUE(none->IsDone());
    none->Release();
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
}

TEST_F(ResourceOperationTest, TheQueuedListHoldsEachEntryWithItsDependenciesOnce)
{
    // The asset called shared is a dependency of both first and second, which makes it the
    // duplicate that the list must drop.
    const int first = Asset(), second = Asset(), shared = Asset(), own = Asset(), other = Asset();
    m_Manager->m_Container.emplace("sprites/hero", PPtr<Object>(first));
    m_Manager->m_Container.emplace("sprites/hero", PPtr<Object>(second));
    m_Manager->m_Container.emplace("sprites/villain", PPtr<Object>(other));
    Depends(first, {shared});
    Depends(second, {shared, own});

    struct Case
    {
        const char* path;
        // Expected order: an entry, then those of its dependencies not yet listed. For
        // "Sprites/Hero" that is first, shared, second, then own, as shared is already there when
        // second's turn comes.
        std::vector<int> list;
    } const cases[] = {
        {"Sprites/Hero", {first, shared, second, own}},
        {"", {first, shared, second, own, other}}, // the empty path loads every entry
    };
    for (const Case& c : cases)
    {
        // Filled on this thread; the loading thread starts with the next step. A thread left
        // running by the case before would take the operation at once and empty its list.
        ASSERT_FALSE(GetPreloadManager().IsThreadRunning());
        LoadResourceOperation* operation = LoadResourceOperation::LoadResource(c.path);
        // A reference to the operation's own list, not a copy, so it has to be compared before the
        // wait below lets the load run.
        const dynamic_array<int>& list = operation->GetInstanceIDsToLoad();
        EXPECT_EQ(c.list, std::vector<int>(list.begin(), list.end())) << c.path;
        EXPECT_FALSE(operation->IsDone());
        EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued());
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(1.0f, operation->GetProgress());
        operation->Release();
        ReleasePreloadManager();
    }
}

TEST_F(ResourceOperationTest, AnUnusedAssetUnloadBehindAWaitingSceneCollectsOnlyAfterItAndHoldsEverythingBehindIt)
{
    LogCapture log;
    const int loose = Asset();
    GatedOperation* scene = new GatedOperation();
    // Closed before the operation is queued, so no step can see the gate open.
    scene->allowActivation = false;
    GetPreloadManager().AddToQueue(scene);
    // Creating the unload also queues it, between the scene and the operation behind; there is no
    // AddToQueue for it here.
    UnloadUnusedAssetsOperation* unload = CreateUnloadUnusedAssetsOperation(true);
    GatedOperation* behind = new GatedOperation();
    GetPreloadManager().AddToQueue(behind);

    // The unload's file part runs while the scene waits; then the loading thread waits for it.
    ASSERT_TRUE(StepUntil([&] { return unload->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    // Further steps give the collection and the last operation ample chance to run, so the checks
    // below show that they are held back and not merely late.
    for (int step = 0; step < 20; ++step)
        GetPreloadManager().UpdatePreloadingSingleStep(kUpdatePreloadingNormal, 4);
    EXPECT_TRUE(scene->performed);
    EXPECT_FALSE(scene->IsDone());
    EXPECT_FALSE(unload->IsDone());
    // Its own gate is open by default, so what holds it is the unload ahead of it.
    EXPECT_FALSE(behind->performed);
    EXPECT_NE(nullptr, Object::IDToPointer(loose)); // not collected yet

    scene->allowActivation = true;
    // The last operation in the queue is the one to wait for: once it is done, the two ahead of it
    // must be done as well.
    ASSERT_TRUE(StepUntil([&] { return behind->IsDone(); }));
    EXPECT_TRUE(scene->IsDone());
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(1.0f, unload->GetProgress());
    EXPECT_EQ(nullptr, Object::IDToPointer(loose));
    // The asset is already destroyed; forgetting its ID keeps TearDown from looking it up and
    // passing null to DestroySingleObject.
    m_Assets.clear();
    scene->Release();
    unload->Release();
    behind->Release();
}

TEST_F(ResourceOperationTest, AnImmediateUnloadReturnsWithTheCollectionDone)
{
    LogCapture log;
    const int loose = Asset();
    // No step follows before the checks, so the call itself has to do the collecting and leave the
    // queue empty.
    UnloadUnusedAssetsImmediate(true);
    EXPECT_EQ(nullptr, Object::IDToPointer(loose));
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_NE(std::string::npos, log.Text().find("Unloading ")) << log.Text();
    m_Assets.clear();
}
} // namespace
