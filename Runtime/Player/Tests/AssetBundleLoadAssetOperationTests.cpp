// Background asset loads out of a bundle: which entries a request chooses, what it hands back,
// requests that need no reading, reading the assets before the loading thread is done, and the
// roots that finished requests give the unused-asset collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Player/AssetBundleLoadAssetOperation.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/Tests/AssetBundleTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Keeps the order of the objects, because the tests compare it with the order of the bundle's
// entries. Every element must be non-null.
std::vector<int> ObjectIDs(const dynamic_array<Object*>& objects)
{
    std::vector<int> ids;
    for (const Object* object : objects)
        ids.push_back(object->GetInstanceID());
    return ids;
}

// Returns the roots in the order they were collected. The tests compare them with sorted lists
// without sorting them here, so ascending order is part of what is checked.
std::vector<int> Roots()
{
    dynamic_array<int> roots(kMemTempAlloc);
    GetAssetBundleManager().CollectPreloadObjectsFromAssetBundleLoadAssetOperations(roots);
    return std::vector<int>(roots.begin(), roots.end());
}
} // namespace

// Builds two bundles over one file of seven objects, where "request" depends on "base". Operations
// made through Request belong to the fixture, which releases them at the end. RunUntilDone drives
// the loading from the test's own thread.
class AssetBundleLoadAssetOperationTest : public AssetBundleFileTest
{
protected:
    void SetUp() override
    {
        AssetBundleFileTest::SetUp();
        // sprite, texture, plain (needed by the texture), two script components, their script,
        // and a plain asset of a dependency bundle
        m_IDs = WriteAssets("request.assets",
                            {kTestBundleSpriteClassID, kTestBundleTextureClassID, kTestBundleAssetClassID,
                             kTestScriptBehaviourClassID, kTestScriptBehaviourClassID, kTestScriptClassID,
                             kTestBundleAssetClassID});
        // Both components have the same stored class and differ only in the managed class of their
        // script, which is what the script type test depends on.
        m_Scripting.scriptClasses[Behaviour1()] = &kManagedMyScript;
        m_Scripting.scriptClasses[Behaviour2()] = &kManagedOtherScript;
        AssetBundle& base = MakeBundle("base");
        // Only this entry links the plain asset to the dependency. The texture's entry in the
        // other bundle names the plain asset alone, so the dependency loads only if a request
        // follows the range found here.
        Add(base, "assets/base.asset", Plain(), {Plain(), Dependency()});
        GetAssetBundleManager().RegisterAssetBundle(&base);
        m_Bundle = &MakeBundle("request", {"base"});
        Add(*m_Bundle, "assets/hero.png", Sprite(), {Sprite()}); // the sub-asset comes first
        Add(*m_Bundle, "assets/hero.png", Texture(), {Texture(), Plain()});
        // The second component is added first, so a result in entry order can be told from one in
        // identifier order.
        Add(*m_Bundle, "assets/logic.asset", Behaviour2(), {Script(), Behaviour2()});
        Add(*m_Bundle, "assets/logic.asset", Behaviour1(), {Script(), Behaviour1()});
        GetAssetBundleManager().RegisterAssetBundle(m_Bundle);
    }
    void TearDown() override
    {
        // Each operation in the list still carries one reference, dropped before the base fixture
        // is torn down.
        for (AssetBundleLoadAssetOperation* operation : m_Operations)
            operation->Release();
        AssetBundleFileTest::TearDown();
    }
    AssetBundleLoadAssetOperation* Request(const char* name, const TestManagedClass& type, bool withSubAssets)
    {
        // The new reference goes into the list for TearDown. A test that releases an operation
        // early must first pop it, or it would be released twice.
        m_Operations.push_back(
            AssetBundleLoadAssetOperation::LoadAsset(*m_Bundle, name, SystemTypeOf(type), withSubAssets));
        return m_Operations.back();
    }
    bool RunUntilDone(AssetBundleLoadAssetOperation* operation)
    {
        // Checks placed between the first request and this call see the operation before the
        // loading thread has worked on it.
        GetPreloadManager().LaunchLoadingThreadIfNeeded(false);
        // A load that never finishes becomes a failed assertion after 30 seconds instead of a
        // hanging test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!operation->IsDone())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The loading thread does not finish a request alone, so the main thread's part is run
            // on every turn.
            GetPreloadManager().UpdatePreloading();
            std::this_thread::yield();
        }
        return true;
    }
    static std::vector<int> Chosen(const AssetBundleLoadAssetOperation& operation)
    {
        std::vector<int> ids;
        // Reads identifiers only, so looking at the choice does not load the assets.
        for (const auto& entry : operation.GetAssetsToReturn())
            ids.push_back(entry.second.asset.GetInstanceID());
        return ids;
    }
    // These indexes follow the class list given to WriteAssets in SetUp; adding a class anywhere
    // but at its end shifts them.
    int Sprite() const { return m_IDs[0]; }
    int Texture() const { return m_IDs[1]; }
    int Plain() const { return m_IDs[2]; }
    int Behaviour1() const { return m_IDs[3]; }
    int Behaviour2() const { return m_IDs[4]; }
    int Script() const { return m_IDs[5]; }
    int Dependency() const { return m_IDs[6]; }

    std::vector<int> m_IDs;
    AssetBundle* m_Bundle = nullptr;
    std::vector<AssetBundleLoadAssetOperation*> m_Operations;
};

TEST_F(AssetBundleLoadAssetOperationTest, ASingleRequestTakesTheFirstMatchAndSubAssetRequestsEveryMatch)
{
    // The capitals differ from the stored "assets/hero.png", so this also covers matching without
    // regard to case.
    AssetBundleLoadAssetOperation* single = Request("Assets/Hero.png", kManagedTexture2D, false);
    EXPECT_EQ(std::vector<int>{Texture()}, Chosen(*single)) << "the sprite before it is skipped";
    // Before loading, the list holds just the range of the chosen entry; the dependency is added
    // later.
    EXPECT_EQ(Sorted({Texture(), Plain()}), IDs(single->GetPreloadIDs()));
    ASSERT_TRUE(RunUntilDone(single));
    // Expanded with the dependency bundle's range of the plain asset.
    EXPECT_EQ(Sorted({Texture(), Plain(), Dependency()}), Sorted(IDs(single->GetPreloadIDs())));
    EXPECT_TRUE(IsLoaded(Dependency()));
    ASSERT_NE(nullptr, single->GetLoadedAsset());
    EXPECT_EQ(Texture(), single->GetLoadedAsset()->GetInstanceID());

    // The bare file name, without folder or extension, finds both entries, and the general object
    // type accepts both.
    AssetBundleLoadAssetOperation* all = Request("hero", kManagedObject, true);
    EXPECT_EQ((std::vector<int>{Sprite(), Texture()}), Chosen(*all));
    ASSERT_TRUE(RunUntilDone(all));
    dynamic_array<Object*> objects(kMemTempAlloc);
    all->GetAllLoadedAssets(objects);
    EXPECT_EQ((std::vector<int>{Sprite(), Texture()}), ObjectIDs(objects));

    AssetBundleLoadAssetOperation* textures = Request("hero", kManagedTexture2D, true);
    // No waiting is needed, as the texture is already in memory. The array still held the sprite
    // and the texture, so the result also shows that old contents are replaced.
    textures->GetAllLoadedAssets(objects);
    EXPECT_EQ(std::vector<int>{Texture()}, ObjectIDs(objects));
}

TEST_F(AssetBundleLoadAssetOperationTest, AScriptTypeChoosesEveryScriptComponentAndReturnsThoseOfItsClass)
{
    AssetBundleLoadAssetOperation* request = Request("logic", kManagedMyScript, false);
    // Script components are chosen whatever their script; a single request stops at a class
    // match only, and none of the components' stored class is the script's.
    EXPECT_EQ((std::vector<int>{Behaviour2(), Behaviour1()}), Chosen(*request));
    ASSERT_TRUE(RunUntilDone(request));
    dynamic_array<Object*> objects(kMemTempAlloc);
    request->GetAllLoadedAssets(objects);
    // The script's class is applied only when assets are handed back: both components were chosen
    // and loaded, and the one with the other script is dropped here.
    EXPECT_EQ(std::vector<int>{Behaviour1()}, ObjectIDs(objects));

    // An empty name matches every entry, so the type alone decides; the sprite and the texture are
    // left out because they are not behaviours.
    AssetBundleLoadAssetOperation* everything = Request("", kManagedBehaviour, true);
    everything->GetAllLoadedAssets(objects);
    EXPECT_EQ((std::vector<int>{Behaviour2(), Behaviour1()}), ObjectIDs(objects));
}

TEST_F(AssetBundleLoadAssetOperationTest, ARequestWhoseAssetsAreInMemoryIsDoneAtOnceAndKeepsThemAsRoots)
{
    // Loads the texture but not the plain asset it needs. That is enough for the request to finish
    // at once, because only the assets to return are checked.
    ASSERT_NE(nullptr, ReadObjectFromPersistentManager(Texture()));
    AssetBundleLoadAssetOperation* request = Request("hero.png", kManagedTexture2D, false);
    EXPECT_TRUE(request->IsDone());
    // Nothing is left to read, so the range is held in the loaded list, and that list supplies the
    // roots.
    EXPECT_TRUE(request->GetPreloadIDs().empty());
    EXPECT_EQ((std::vector<int>{Texture(), Plain()}), IDs(request->GetLoadedPreloadIDs()));
    EXPECT_EQ(Sorted({Texture(), Plain()}), Roots());
    EXPECT_FALSE(IsLoaded(Plain())) << "nothing is read";
    ASSERT_NE(nullptr, request->GetLoadedAsset());

    // The name exists but neither of its entries has this type, so the request has nothing to wait
    // for.
    AssetBundleLoadAssetOperation* nothing = Request("hero.png", kManagedBehaviour, false);
    EXPECT_TRUE(nothing->IsDone());
    EXPECT_EQ(nullptr, nothing->GetLoadedAsset());
}

TEST_F(AssetBundleLoadAssetOperationTest, ReadingBeforeTheRequestIsDoneLoadsAtOnceAndTheRequestStillCompletes)
{
    AssetBundleLoadAssetOperation* request = Request("hero", kManagedObject, true);
    // The assets are not in memory yet, so the request has to be queued.
    ASSERT_FALSE(request->IsDone());
    EXPECT_TRUE(Roots().empty()) << "a queued request holds no roots";
    // The loading thread runs beside the synchronous read.
    GetPreloadManager().LaunchLoadingThreadIfNeeded(false);
    dynamic_array<Object*> objects(kMemTempAlloc);
    request->GetAllLoadedAssets(objects);
    EXPECT_EQ((std::vector<int>{Sprite(), Texture()}), ObjectIDs(objects));
    EXPECT_TRUE(IsLoaded(Dependency())) << "with what the assets need";
    ASSERT_TRUE(RunUntilDone(request));
    // The loading thread expands only what was not in memory when it got there: the plain asset's
    // own range is either followed or already loaded.
    std::vector<int> roots = Roots();
    // Whether the dependency is listed depends on which thread came first, so it is taken out
    // before comparing. std::remove keeps the order of the rest, so the comparison with a sorted
    // list still holds.
    roots.erase(std::remove(roots.begin(), roots.end(), Dependency()), roots.end());
    EXPECT_EQ(Sorted({Sprite(), Texture(), Plain()}), roots);
    // Reading again after completion must give the same assets in the same order.
    request->GetAllLoadedAssets(objects);
    EXPECT_EQ((std::vector<int>{Sprite(), Texture()}), ObjectIDs(objects));

    // Taken off the list first, since this test drops the reference itself and TearDown would
    // release it again.
    m_Operations.pop_back();
    request->Release();
    EXPECT_TRUE(Roots().empty()) << "a released request holds nothing";
}

TEST_F(AssetBundleLoadAssetOperationTest, ARequestToABundleNoLongerInMemoryWarnsAndReturnsNothing)
{
    // A bundle object that the instance table no longer knows, as after its unload began.
    AssetBundle gone(kMemBaseObject, kCreateObjectDefault);
    // The name is set by hand because this bundle does not come from MakeBundle; the warning below
    // quotes it.
    gone.m_AssetBundleName = ConstantString("gone", kMemString);
    Add(gone, "assets/hero.png", Texture(), {Texture()});
    LogCapture log;
    // Called directly because Request works only on the fixture's bundle. The operation must then
    // be added to the list by hand so that it is released.
    AssetBundleLoadAssetOperation* request =
        AssetBundleLoadAssetOperation::LoadAsset(gone, "hero", SystemTypeOf(kManagedObject), true);
    m_Operations.push_back(request);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    // A result of 0 from rfind with position 0 means the line starts with this text; whatever
    // follows it is not compared.
    EXPECT_EQ(0u, log.Lines()[0].text.rfind("AssetBundleRequest won't complete. Asset bundle gone was already "
                                            "unloaded.",
                                            0));
    // Despite the wording of the warning, the request reports itself done with nothing chosen, so
    // code polling it does not wait forever.
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(Chosen(*request).empty());
    EXPECT_EQ(nullptr, request->GetLoadedAsset());
    EXPECT_FALSE(IsLoaded(Texture()));
}

TEST_F(AssetBundleLoadAssetOperationTest, TheUnusedAssetCollectionKeepsWhatFinishedRequestsHoldUntilTheyGo)
{
    AssetBundleLoadAssetOperation* request = Request("hero.png", kManagedTexture2D, false);
    ASSERT_TRUE(RunUntilDone(request));
    // The sprite is the control: it is in memory but belongs to no request, so its removal below
    // proves that the collection really ran.
    ASSERT_NE(nullptr, ReadObjectFromPersistentManager(Sprite())); // held by nothing
    {
        LogCapture quiet;
        GarbageCollectSharedAssets(false);
    }
    EXPECT_TRUE(IsLoaded(Texture()));
    EXPECT_TRUE(IsLoaded(Plain()));
    // The dependency survives because the finished request also holds the range it was expanded
    // with, not just the entry it chose.
    EXPECT_TRUE(IsLoaded(Dependency()));
    EXPECT_FALSE(IsLoaded(Sprite()));

    m_Operations.pop_back();
    request->Release();
    {
        LogCapture quiet;
        GarbageCollectSharedAssets(false);
    }
    // With the request gone, the same collection now removes what it kept before, so the request
    // was the only thing holding these assets.
    EXPECT_FALSE(IsLoaded(Texture()));
    EXPECT_FALSE(IsLoaded(Dependency()));
}
