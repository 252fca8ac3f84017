// Scenes and the scene manager: naming and look-ups, level game managers, the active scene,
// unloading (synchronous, in the background, refused), merging, the world unload's drop of every
// scene, the objects kept across loads, and where a scene name or build index leads.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/SaveAndLoadHelper.h"
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Player/Tests/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Pairs of scene handles, previous then new, with 0 standing for "no scene". The list is shared by
// all tests of the file, so SetUp empties it, and a test that prepares scenes first empties it
// again just before the step it checks.
std::vector<std::pair<int, int>> s_ActiveChanges;
std::vector<int> s_Unloaded;

// Keeps handles instead of pointers, because the previous scene may be gone by the time a test
// compares the pair. With no previous scene and a new one of handle 5, the entry is {0, 5}.
void RecordActiveChange(TavloScene* previous, TavloScene* scene)
{
    s_ActiveChanges.push_back({previous != nullptr ? previous->GetHandle() : 0, scene != nullptr ? scene->GetHandle() : 0});
}

void RecordUnloaded(int handle)
{
    s_Unloaded.push_back(handle);
}

// compare() clamps the count to the length of the text, so a text shorter than the prefix compares
// unequal instead of being read past its end. An empty prefix matches everything.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Returns the roots in the order ForEachRoot visits them, which lets a test check order as well as
// membership. The pointers are borrowed and end with the objects they point to.
std::vector<Transform*> Roots(const TavloScene& scene)
{
    std::vector<Transform*> roots;
    scene.ForEachRoot([&](Transform& root) { roots.push_back(&root); });
    return roots;
}

// Dereferences the query's result unchecked, so the game object must have a Transform.
Transform& TransformOf(GameObject& gameObject)
{
    return *gameObject.QueryComponent<Transform>();
}

// The callback lists are global and outlive a test, so each registration in SetUp needs its
// counterpart in TearDown. Otherwise the recorders would still be registered when the next test
// registers them.
class SceneManagerTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Both vectors live as long as the program, so without this a test would see the changes
        // and unloads of the test before it.
        s_ActiveChanges.clear();
        s_Unloaded.clear();
        GlobalCallbacks::Get().activeSceneChanged.Register(&RecordActiveChange);
        GlobalCallbacks::Get().sceneUnloaded.Register(&RecordUnloaded);
    }
    void TearDown() override
    {
        // The recorders go before the base class tears down, so nothing that happens in there
        // reaches the lists.
        GlobalCallbacks::Get().activeSceneChanged.Unregister(&RecordActiveChange);
        GlobalCallbacks::Get().sceneUnloaded.Unregister(&RecordUnloaded);
        SceneTest::TearDown();
    }
};

TEST_F(SceneManagerTest, ScenesAreNamedAfterTheirPathAndFoundByName)
{
    TavloScene& first = MakeLoadedScene("Assets/Scenes/Level1.tavlo");
    TavloScene& second = MakeLoadedScene("Assets/Other/level1.tavlo");
    TavloScene& renamed = MakeLoadedScene("Assets/Menu.tavlo");
    EXPECT_EQ("Level1", std::string(first.GetName().c_str()));
    // Replaces the name taken from the path but leaves the path alone. From here on "Menu" finds
    // nothing, and because the new name itself holds a slash, a query with a folder can match it.
    renamed.SetName("Scenes/Level1");
    EXPECT_EQ("Assets/Menu.tavlo", std::string(renamed.GetPath().c_str()));

    struct Case
    {
        const char* query;
        TavloScene* found;
    };
    // Queries run against three names: "Level1", "level1" and "Scenes/Level1". "Other/level1" is
    // in the path of the second scene, yet finds nothing, since no scene has that as its name.
    const Case byName[] = {
        {"Level1", &first},         // the first of two equal names
        {"LEVEL1", &first},         // case is ignored
        {"Level1.tavlo", nullptr},  // the extension is kept
        {"Scenes/Level1", &renamed}, // with a folder: the whole name, ignoring case
        {"scenes/level1", &renamed},
        {"Other/level1", nullptr},  // a folder is never read from the path
        {"Menu", nullptr},
    };
    for (const Case& c : byName)
        EXPECT_EQ(c.found, Scenes().FindSceneByName(c.query)) << c.query;
    // Unlike the look-up by name, the look-up by path is case-sensitive: the same path in lower
    // case finds nothing.
    EXPECT_EQ(&second, Scenes().FindSceneByPath("Assets/Other/level1.tavlo"));
    EXPECT_EQ(nullptr, Scenes().FindSceneByPath("assets/other/level1.tavlo"));
    EXPECT_EQ(&first, Scenes().GetScene(first.GetHandle()));
    EXPECT_NE(first.GetHandle(), second.GetHandle());
    // Handle 0 belongs to no scene, which is why the recorder above can use it for a null scene.
    EXPECT_EQ(nullptr, Scenes().GetScene(0));
}

TEST_F(SceneManagerTest, ACreatedSceneIsLoadedWithFourNewLevelManagers)
{
    TavloScene& scene = *Scenes().CreateScene();
    EXPECT_EQ(TavloScene::kLoaded, scene.GetLoadingState());
    EXPECT_EQ(-1, scene.GetBuildIndex());
    EXPECT_TRUE(scene.GetPath().empty());
    // Listed in slot order starting at 24, so types[slot - 24] is the type expected in a slot:
    // slot 25 gives index 1, TestRenderSettings.
    const Tavlo::Type* types[] = {TypeOf<OcclusionCullingSettings>(), TypeOf<TestRenderSettings>(),
                                  TypeOf<TestLightmapSettings>(), TypeOf<TestNavMeshSettings>()};
    for (int slot = 24; slot < 28; ++slot)
    {
        GameManager* manager = scene.GetLevelGameManager(slot);
        // ASSERT and not EXPECT, because the next lines dereference the manager and a null one has
        // to end the test here.
        ASSERT_NE(nullptr, manager) << slot;
        EXPECT_EQ(types[slot - 24], manager->GetType());
        EXPECT_EQ(std::string(types[slot - 24]->GetName()), manager->GetName());
        EXPECT_TRUE(Scenes().IsLevelManagerOwnedByScene(manager));
    }
    // The order a new manager goes through: reset, then awake, then named.
    const std::vector<std::string> render = {"TestRenderSettings Reset", "TestRenderSettings Awake 0",
                                             "TestRenderSettings SetName TestRenderSettings"};
    // std::search looks for the three events as one unbroken run, so an event of another manager
    // between them fails the check, while events before or after the run do not matter.
    EXPECT_NE(LevelManagerEvents().end(),
              std::search(LevelManagerEvents().begin(), LevelManagerEvents().end(), render.begin(), render.end()));
}

// Extraction fills a slot with the first matching manager of the queue, reports the second as an
// error and leaves it alone, then creates managers for the slots still empty.
TEST_F(SceneManagerTest, ASecondManagerOfOneSlotInAQueueIsReportedAndTheFirstKept)
{
    Object* first = Object::Produce(TypeOf<TestRenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault);
    Object* second = Object::Produce(TypeOf<TestRenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*first);
    queue.Add(*second);
    ASSERT_EQ(2u, queue.GetItemCount(AwakeFromLoadQueue::kManagersQueue));
    // Built directly and not through Scenes(), so the test itself has to unload the managers the
    // scene takes over.
    TavloScene scene(1, "Assets/A.tavlo");
    // Drops the events logged while the two managers were produced, so the counts below cover the
    // extraction alone.
    LevelManagerEvents().clear();
    LogCapture log;
    scene.ExtractLevelGameManagers(queue);
    ASSERT_EQ(1u, log.Count());
    EXPECT_TRUE(StartsWith(log.Text(), "Multiple managers are loaded of type: TestRenderSettings")) << log.Text();
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_EQ(first, scene.GetLevelGameManager(25));
    // The three slots the queue did not fill got new managers; the loaded one was not reset.
    EXPECT_EQ(0, std::count(LevelManagerEvents().begin(), LevelManagerEvents().end(), "TestRenderSettings Reset"));
    EXPECT_EQ(1, std::count(LevelManagerEvents().begin(), LevelManagerEvents().end(), "TestLightmapSettings Reset"));
    // The ID is read while the object still exists. After the unload the pointer dangles, and only
    // a look-up by ID can tell that the object is gone.
    const int firstID = first->GetInstanceID();
    // The scene owns the manager it extracted and destroys it here.
    scene.UnloadLevelGameManagers();
    EXPECT_EQ(nullptr, Object::IDToPointer(firstID));
    // The scene never took the second manager, so it is still alive and the test has to destroy
    // it.
    DestroySingleObject(second);
}

// Registering a scene's managers replaces the context's entry slot by slot and skips a slot whose
// manager is gone. Here slot 25 passes from the first scene to the second, while slot 26 stays
// with the first.
TEST_F(SceneManagerTest, RegisteringLevelManagersKeepsTheContextsOneWhereTheScenesWasDestroyed)
{
    TavloScene& a = MakeLoadedScene("Assets/A.tavlo");
    TavloScene& b = MakeLoadedScene("Assets/B.tavlo");
    a.RegisterLevelGameManagersWithManagerContext();
    DestroyObjectHighLevel(b.GetLevelGameManager(26));
    // The slot of a destroyed manager reads as null, not as a dangling pointer, and the
    // registration below depends on that.
    EXPECT_EQ(nullptr, b.GetLevelGameManager(26));
    b.RegisterLevelGameManagersWithManagerContext();
    EXPECT_EQ(a.GetLevelGameManager(26), GetManagerPtrFromContext(26));
    EXPECT_EQ(b.GetLevelGameManager(25), GetManagerPtrFromContext(25));
}

TEST_F(SceneManagerTest, TheLastLoadedSceneIsNotUnloadedEvenWhileAnotherLoads)
{
    TavloScene& only = MakeLoadedScene("Assets/Only.tavlo");
    TavloScene& loading = MakeLoadedScene("Assets/Loading.tavlo");
    // The state is set by hand to stand for a load in progress. Such a scene is in the list but
    // does not count as loaded, so the other one remains the last loaded scene.
    loading.SetLoadingState(TavloScene::kLoading);
    LogCapture log;
    EXPECT_FALSE(Scenes().UnloadScene(only));
    EXPECT_EQ(nullptr, Scenes().UnloadSceneAsync(only));
    // One warning from each of the two refused calls, the synchronous and the background one.
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    EXPECT_TRUE(StartsWith(log.Lines()[0].text,
                           "Unloading the last loaded scene Assets/Only.tavlo(build index: -1), is not supported. "
                           "Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another "
                           "scene."))
        << log.Text();
    // A loading scene cannot be unloaded either (silently); one never loaded can.
    log.Clear();
    EXPECT_FALSE(Scenes().UnloadScene(loading));
    loading.SetLoadingState(TavloScene::kNotLoaded);
    EXPECT_TRUE(Scenes().UnloadScene(loading));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(1, Scenes().GetSceneCount());
}

// The replacement is the first scene in the list that is loaded: the loading scene comes earlier
// but is skipped, and "Next" wins over "Later".
TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheFirstOtherLoadedScene)
{
    TavloScene& active = MakeLoadedScene("Assets/Active.tavlo");
    ASSERT_TRUE(Scenes().SetActiveScene(active));
    EXPECT_FALSE(Scenes().SetActiveScene(active)); // already active
    GameObject& root = MakeRoot("root");
    ASSERT_EQ(&active, TransformOf(root).GetScene());
    // IDs and the handle are noted before the unload, since afterwards neither the objects nor the
    // scene may be touched through their references.
    const int rootID = root.GetInstanceID();
    const int managerID = active.GetLevelGameManager(25)->GetInstanceID();
    TavloScene& loading = MakeLoadedScene("Assets/Loading.tavlo");
    loading.SetLoadingState(TavloScene::kLoading);
    EXPECT_FALSE(Scenes().SetActiveScene(loading)); // not loaded
    TavloScene& next = MakeLoadedScene("Assets/Next.tavlo");
    MakeLoadedScene("Assets/Later.tavlo");
    const int activeHandle = active.GetHandle();
    // Activating the scene above was recorded too. Emptying the list leaves just the change made
    // by the unload.
    s_ActiveChanges.clear();

    ASSERT_TRUE(Scenes().UnloadScene(active));
    EXPECT_EQ(&next, Scenes().GetActiveScene());
    // Exactly one change, straight from the old scene to the new one with no step through "no
    // scene". The old scene still exists when the callback runs, as its handle is recorded and not
    // 0.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{activeHandle, next.GetHandle()}}), s_ActiveChanges);
    // The newly active scene's managers have also been put into the context, so it does not keep
    // pointing at those destroyed with the old scene.
    EXPECT_EQ(next.GetLevelGameManager(25), GetManagerPtrFromContext(25));
    EXPECT_EQ(std::vector<int>{activeHandle}, s_Unloaded);
    EXPECT_EQ(nullptr, Object::IDToPointer(rootID));
    EXPECT_EQ(nullptr, Object::IDToPointer(managerID));
    EXPECT_EQ(nullptr, Scenes().GetScene(activeHandle));
}

TEST_F(SceneManagerTest, ABackgroundUnloadIsAcceptedOnceAndDropsTheSceneWhenIntegrated)
{
    MakeLoadedScene("Assets/Stays.tavlo");
    TavloScene& goes = MakeLoadedScene("Assets/Goes.tavlo");
    const int handle = goes.GetHandle();
    // The call only marks the scene as unloading. It stays in the manager until the operation is
    // integrated, so its reference remains usable up to the wait below.
    AsyncOperation* operation = Scenes().UnloadSceneAsync(goes);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(TavloScene::kUnloading, goes.GetLoadingState());
    LogCapture log;
    // A scene already being unloaded is refused without a log entry, unlike the last loaded scene,
    // which gives a warning.
    EXPECT_EQ(nullptr, Scenes().UnloadSceneAsync(goes));
    EXPECT_EQ(0u, log.Count());
    std::vector<TavloScene*> loaded;
    Scenes().GetLoadedScenes(loaded);
    EXPECT_EQ(2u, loaded.size()); // unloading scenes count here
    EXPECT_EQ(1, Scenes().GetLoadedSceneCount()); // but not here
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // The operation can still be queried after it has finished, because the caller holds a
    // reference to it. That reference is given up by the Release at the end.
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(nullptr, Scenes().GetScene(handle));
    EXPECT_EQ(std::vector<int>{handle}, s_Unloaded);
    operation->Release();
}

TEST_F(SceneManagerTest, ARefusedRootDestructionDoesNotKeepTheUnloadGoingForever)
{
    // Regression: the unload destroyed "the first root while the list is not empty", so a root whose
    // destruction is refused stayed first and the loop never ended.
    TavloScene& scene = MakeLoadedScene("Assets/A.tavlo");
    Scenes().SetActiveScene(scene);
    GameObject& refused = MakeRoot("refused");
    GameObject& destroyed = MakeRoot("destroyed");
    const int destroyedID = destroyed.GetInstanceID();
    // The qualified call runs Object's own version, whatever GameObject declares under the same
    // name.
    refused.Object::SetHideFlags(64); // may not be destroyed now
    ASSERT_EQ(2u, scene.GetRootCount());
    LogCapture log;
    scene.UnloadSceneObjects();
    // The list ends up empty in two ways: one root is destroyed, while the refused one is only
    // unlinked. It lives on with no scene and with its list node free.
    EXPECT_TRUE(scene.IsEmpty());
    EXPECT_EQ(nullptr, Object::IDToPointer(destroyedID));
    EXPECT_EQ(&refused, Object::IDToPointer(refused.GetInstanceID()));
    EXPECT_EQ(nullptr, TransformOf(refused).GetScene());
    EXPECT_FALSE(TransformOf(refused).GetSceneRootNode().IsInList());
    EXPECT_EQ(1u, log.Count());
}

TEST_F(SceneManagerTest, MergingMovesTheRootsInOrderAndUnloadsTheSource)
{
    TavloScene& source = MakeLoadedScene("Assets/Source.tavlo");
    TavloScene& destination = MakeLoadedScene("Assets/Destination.tavlo");
    Scenes().SetActiveScene(destination);
    GameObject& kept = MakeRoot("kept");
    // MakeRoot puts a new root into the active scene, so switching the active scene decides which
    // scene the next roots belong to.
    Scenes().SetActiveScene(source);
    GameObject& first = MakeRoot("first");
    GameObject& second = MakeRoot("second");
    const int sourceHandle = source.GetHandle();
    ASSERT_TRUE(Scenes().MergeScenes(source, destination));
    // The moved roots are appended behind those the destination already had, in their old order:
    // kept, then first and second.
    EXPECT_EQ((std::vector<Transform*>{&TransformOf(kept), &TransformOf(first), &TransformOf(second)}),
              Roots(destination));
    EXPECT_EQ(&destination, TransformOf(second).GetScene());
    EXPECT_EQ(nullptr, Scenes().GetScene(sourceHandle));
    // The source was the active scene, so unloading it after the merge hands the active role to
    // the destination.
    EXPECT_EQ(&destination, Scenes().GetActiveScene());
}

TEST_F(SceneManagerTest, TheWorldUnloadDropsLoadedScenesKeepingTheirObjectsAndLoadingScenes)
{
    TavloScene& loaded = MakeLoadedScene("Assets/Loaded.tavlo");
    Scenes().SetActiveScene(loaded);
    GameObject& root = MakeRoot("root");
    const int managerID = loaded.GetLevelGameManager(24)->GetInstanceID();
    const int loadedHandle = loaded.GetHandle();
    TavloScene& loading = MakeLoadedScene("Assets/Loading.tavlo");
    loading.SetLoadingState(TavloScene::kLoading);
    // Drops the loaded scene and destroys its level managers, but merely detaches its game
    // objects. The loading scene stays in the list without becoming active.
    Scenes().UnloadAllScenesWithoutDestroyingGameObjects();
    EXPECT_EQ(std::vector<int>{loadedHandle}, s_Unloaded);
    ASSERT_EQ(1, Scenes().GetSceneCount());
    EXPECT_EQ(&loading, Scenes().GetSceneAt(0));
    EXPECT_EQ(nullptr, Scenes().GetActiveScene());
    EXPECT_EQ(&root, Object::IDToPointer(root.GetInstanceID()));
    EXPECT_EQ(nullptr, TransformOf(root).GetScene());
    EXPECT_EQ(nullptr, Object::IDToPointer(managerID));
}

TEST_F(SceneManagerTest, ObjectsKeptAcrossLoadsAreRootsListedOnceAndForgottenWhenDestroyed)
{
    TavloScene& scene = MakeLoadedScene("Assets/A.tavlo");
    Scenes().SetActiveScene(scene);
    GameObject& root = MakeRoot("root");
    GameObject& child = MakeRoot("child");
    // With a parent the child is no longer a root, which is what makes the next call refuse it.
    TransformOf(child).SetParent(&TransformOf(root));
    {
        LogCapture log;
        EXPECT_FALSE(Scenes().DontDestroyOnLoad(child));
        // The log text goes on after the message, so only its first line is compared.
        EXPECT_EQ("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.",
                  log.Text().substr(0, log.Text().find('\n')));
        EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
    }
    // Regression: a second call listed the object again.
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(root));
    // Passing a component stands for its game object, so this is the second request for the same
    // root. It succeeds but adds no entry.
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(TransformOf(root)));
    EXPECT_EQ(1u, Scenes().GetDontDestroyOnLoadObjects().size());
    EXPECT_EQ(nullptr, TransformOf(root).GetScene());
    EXPECT_TRUE(scene.IsEmpty());

    // One listed root yields four IDs: its own, its transform's, its child's and the child's
    // transform's.
    std::set<int> collected;
    Scenes().CollectDontDestroyOnLoadObjects(collected);
    const std::set<int> expected = {root.GetInstanceID(), TransformOf(root).GetInstanceID(), child.GetInstanceID(),
                                    TransformOf(child).GetInstanceID()};
    EXPECT_EQ(expected, collected);

    DestroyObjectHighLevel(&root);
    // The set still holds the four IDs from before. That it comes back empty shows that collecting
    // clears its output first and does not add to it.
    Scenes().CollectDontDestroyOnLoadObjects(collected);
    EXPECT_TRUE(collected.empty());
    EXPECT_TRUE(Scenes().GetDontDestroyOnLoadObjects().empty());
}

// -1 means that the callback has not run, which a count of scenes can never be.
int s_ScenesWhenWorldDestroyed = -1;
// Takes the number of scenes at the moment of the callback, which tells whether it came before or
// after the scenes were dropped.
void RecordDidDestroyWorld()
{
    s_ScenesWhenWorldDestroyed = GetSceneManager().GetSceneCount();
}

// Runs the same objects through both ways of ending the world. The checks in the body are all
// EXPECT ones, which carry on after a failure. An ASSERT would return early and leave the callback
// registered for later tests.
TEST_F(SceneManagerTest, TheWorldDestructionsSpareShieldedAndStoredGameObjects)
{
    GlobalCallbacks::Get().didDestroyWorld.Register(&RecordDidDestroyWorld);
    for (bool gameSceneUnload : {false, true})
    {
        SCOPED_TRACE(gameSceneUnload ? "UnloadGameScene" : "DestroyWorld");
        TavloScene& scene = MakeLoadedScene("Assets/A.tavlo");
        Scenes().SetActiveScene(scene);
        GameObject& root = MakeRoot("root");
        GameObject& child = MakeRoot("child");
        TransformOf(child).SetParent(&TransformOf(root));
        GameObject& shielded = MakeRoot("shielded");
        shielded.Object::SetHideFlags(4);
        GameObject& stored = MakeRoot("stored");
        stored.SetIsPersistent(true);
        const int rootID = root.GetInstanceID();
        const int childID = child.GetInstanceID();

        dynamic_array<int> collected(kMemTempAlloc);
        // The shielded and the stored object must be missing here as well: four game objects
        // exist, but just the root and its child are collected.
        CollectSceneGameObjects(collected);
        std::vector<int> sorted(collected.begin(), collected.end());
        // Both lists are sorted, so the check does not depend on the order of collection.
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> expected = {rootID, childID};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, sorted);

        // Reset in each round, or the second could pass on the value left by the first.
        s_ScenesWhenWorldDestroyed = -1;
        LogCapture log;
        if (gameSceneUnload)
            UnloadGameScene();
        else
            DestroyWorld(false);
        EXPECT_EQ(nullptr, Object::IDToPointer(rootID));
        EXPECT_EQ(nullptr, Object::IDToPointer(childID));
        EXPECT_EQ(&shielded, Object::IDToPointer(shielded.GetInstanceID()));
        EXPECT_EQ(&stored, Object::IDToPointer(stored.GetInstanceID()));
        // The scene itself is dropped in both rounds, even though two of its objects survive.
        EXPECT_EQ(0, Scenes().GetSceneCount());
        // The game-scene unload tells didDestroyWorld after the scenes are dropped, DestroyWorld before.
        EXPECT_EQ(gameSceneUnload ? 0 : 1, s_ScenesWhenWorldDestroyed);
        EXPECT_EQ(gameSceneUnload ? 1u : 0u, log.Count()) << log.Text();
        if (gameSceneUnload)
        {
            EXPECT_EQ(0u, log.Text().find("UnloadTime: ")) << log.Text();
        }
        // The two survivors are made ordinary again and then destroyed, so that the second round
        // does not start with them.
        shielded.Object::SetHideFlags(0);
        stored.SetIsPersistent(false);
        DestroyObjectHighLevel(&shielded);
        DestroyObjectHighLevel(&stored);
    }
    GlobalCallbacks::Get().didDestroyWorld.Unregister(&RecordDidDestroyWorld);
}

// Adds build settings with four scenes to the context. A scene's position in the list is its build
// index: Menu 0, Forest 1, Cave 2, Castle 3.
class SceneBuildInfoTest : public SceneManagerTest
{
protected:
    void SetUp() override
    {
        SceneManagerTest::SetUp();
        m_Settings = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        for (const char* path : {"Assets/Menu.tavlo", "Assets/Levels/Forest.tavlo", "Assets/Levels/Cave.tavlo",
                                 "Assets/Levels/Castle.tavlo"})
            m_Settings->scenes.push_back(path);
        m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Settings);
    }
    void TearDown() override
    {
        // The context lets go of the settings before they are destroyed, so it never points at a
        // dead object. The base class is torn down last, in reverse of SetUp.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(m_Settings);
        SceneManagerTest::TearDown();
    }
    // Owned by the fixture: produced in SetUp and destroyed in TearDown. The context merely
    // borrows it.
    BuildSettings* m_Settings = nullptr;
};

TEST_F(SceneBuildInfoTest, ABuildIndexOrANameLeadsToTheScenesFiles)
{
    struct Case
    {
        const char* name;
        int buildIndex;
        bool found;
        const char* scenePath;
        const char* levelFile;
        const char* sharedAssets;
        int resultIndex;
    };
    // An index other than -1 decides alone and the name is not looked at; with -1 the name or full
    // path is searched. "Cave" is found at position 2 and so leads to level2 and
    // sharedassets2.assets. Index 4 is one past the last scene and fails, and a failed look-up
    // hands back the index it was asked for.
    const Case cases[] = {
        {"", 3, true, "Assets/Levels/Castle.tavlo", "level3", "sharedassets3.assets", 3},
        {"ignored", 0, true, "Assets/Menu.tavlo", "level0", "sharedassets0.assets", 0},
        {"", 4, false, "", "", "", 4},
        {"", -2, false, "", "", "", -2},
        {"Cave", -1, true, "Assets/Levels/Cave.tavlo", "level2", "sharedassets2.assets", 2},
        {"Assets/Levels/Forest.tavlo", -1, true, "Assets/Levels/Forest.tavlo", "level1", "sharedassets1.assets", 1},
        {"Swamp", -1, false, "", "", "", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.buildIndex));
        SceneBuildInfo info;
        // Filled beforehand to show that a failed look-up empties the field: the cases that find
        // nothing expect an empty string here, not "stale".
        info.sharedAssetsFile = "stale";
        EXPECT_EQ(c.found, GetSceneBuildInfo(c.name, c.buildIndex, info));
        EXPECT_EQ(c.scenePath, std::string(info.scenePath.c_str()));
        EXPECT_EQ(c.levelFile, std::string(info.levelFile.c_str()));
        EXPECT_EQ(c.sharedAssets, std::string(info.sharedAssetsFile.c_str()));
        EXPECT_EQ(c.resultIndex, info.buildIndex);
    }
}

TEST_F(SceneBuildInfoTest, ALoadOfASceneThatIsNotInTheBuildLogsWhyAndGivesNoOperation)
{
    struct Case
    {
        const char* name;
        int buildIndex;
        const char* message;
    };
    // Which message is logged depends on what the caller gave: an index of 9 is blamed on the
    // index, a name with -1 on the name, and an empty name with -1 on both.
    const Case cases[] = {
        {"", 9,
         "Scene with build index: 9 couldn't be loaded because it has not been added to the build settings.\nTo add "
         "a scene to the build settings use the menu File->Build Settings..."},
        {"Swamp", -1,
         "Scene 'Swamp' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
         "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(nullptr, Scenes().LoadSceneAsyncByNameOrBuildIndex(c.name, c.buildIndex,
                                                                     RuntimeSceneManager::kLoadSceneSingle, false));
        // Exactly one entry: the reason is logged once, not again by a caller further up. ASSERT
        // guards the access to the first line below.
        ASSERT_EQ(1u, log.Count()) << c.message;
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        EXPECT_TRUE(StartsWith(log.Text(), c.message)) << log.Text();
    }
    // None of the refused loads left a half-made scene in the manager.
    EXPECT_EQ(0, Scenes().GetSceneCount());
}
} // namespace
