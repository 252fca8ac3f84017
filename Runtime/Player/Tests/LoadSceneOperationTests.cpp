// Scene loads from real stored files: what a single load keeps and destroys, the order in which the
// loaded objects, the scene callbacks and the scripts hear of the load, the level managers a scene
// brings or gets, additive loads, the first scene (with its runtime-initialize methods), and the
// gates on activation.
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/LoadSceneOperation.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Tests/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TestObjectClasses.h"

namespace
{
// One list for awakes, callbacks, messages and static calls alike, so a test can compare the order
// across all of them. It outlives the single test, so SetUp clears it.
std::vector<std::string> s_Events;
}

// A stored scene object that records its awake.
class TestSceneObject : public Object
{
    TAVLO_DECLARE_OBJECT(TestSceneObject, Object)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestSceneObject(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestSceneObject() override { ThreadedCleanup(); }
    // Records the stored value rather than an ID, so an event tells which file and which object it
    // came from: "awake 21" is the first scene object of level1.
    void AwakeFromLoad(AwakeFromLoadMode) override { s_Events.push_back("awake " + std::to_string(m_Value)); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The test files carry no type trees, so the bytes that WriteScene stores must match this
        // layout: a single 32-bit integer.
        transfer.Transfer(m_Value, "m_Value");
    }
    int32_t m_Value = 0;
};

// A global manager that a level file must never bring in.
class TestStrayGlobalManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TestStrayGlobalManager, GlobalGameManager)
public:
    TestStrayGlobalManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};

// Hears "OnLevelWasLoaded" and holds a strong reference to one other object.
class TestLevelListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(TestLevelListener, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TestLevelListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~TestLevelListener() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // In the single-load test this field is the one link from the kept object to the one named
        // "referenced", which has to survive the load because of it.
        transfer.Transfer(m_Target, "m_Target", kMetaStrongReference);
    }
    PPtr<Object> m_Target;
};

// WriteScene writes the class IDs 1464 and 1465 into its files as plain numbers, so they must stay
// equal to the ones registered here.
TAVLO_IMPLEMENT_CLASS(TestSceneObject, "TestSceneObject", "", 1464, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestSceneObject)
TAVLO_IMPLEMENT_CLASS(TestStrayGlobalManager, "TestStrayGlobalManager", "", 1465, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestLevelListener, "TestLevelListener", "", 1466, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TestLevelListener)

namespace
{
// Writes no bytes at all; used for the stored render settings and the stray global manager, whose
// presence in the file matters but not their content.
struct StoredNothing
{
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};

// The message carries an int, as declared by the "int" type record at registration; the two must
// agree. For the single load it is the build index passed in, 7.
void RecordLevelWasLoaded(void*, int, MessageData& data)
{
    s_Events.push_back("OnLevelWasLoaded " + std::to_string(data.GetData<int>()));
}
// The mode is the loading mode as a number: the tests expect 0 for a single load and 1 for an
// additive one.
void RecordBeforeAwake(int, AwakeFromLoadQueue&, int mode)
{
    s_Events.push_back("before " + std::to_string(mode));
}
void RecordAfterAwake(int, AwakeFromLoadQueue&, int mode)
{
    s_Events.push_back("after " + std::to_string(mode));
}
void RecordDidLoadLevel()
{
    s_Events.push_back("didLoadLevel");
}
// Takes the place of the script call: nothing is run, the call is noted as "call Class.Method",
// and the caller is told that it returned.
StaticCallResult RecordStaticCall(const ScriptingStaticCall& call)
{
    s_Events.push_back(std::string("call ") + call.className + "." + call.methodName);
    return StaticCallResult::kReturned;
}

// Keeps the events in their recorded order. An event shorter than the prefix simply does not
// match, since compare starts at position 0 and stops at the end of the event.
std::vector<std::string> EventsStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& event : s_Events)
        if (event.compare(0, prefix.size(), prefix) == 0)
            found.push_back(event);
    return found;
}

class LoadSceneTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Cleared after the base set-up, so nothing recorded while that ran is counted.
        s_Events.clear();
        MessageHandler::Get().RegisterMessageCallback(TypeOf<TestLevelListener>(), MessageIdentifier::kLevelWasLoaded,
                                                      RecordLevelWasLoaded, GetBuiltinTypeRecord("int"));
        // Runs after the registration so that the new callback is among those resolved.
        MessageHandler::Get().ResolveCallbacks();
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.sceneLoadedBeforeAwake.Register(&RecordBeforeAwake);
        callbacks.sceneLoadedAfterAwake.Register(&RecordAfterAwake);
        callbacks.didLoadLevel.Register(&RecordDidLoadLevel);
        // The bases keep the files apart: level0 gives the values 11 and 12 with 19 in its shared
        // assets, level1 gives 21 and 22 with 29.
        WriteScene("level0", "sharedassets0.assets", 10);
        WriteScene("level1", "sharedassets1.assets", 20);
    }
    // The callbacks are global and would otherwise carry over into the next test. The first-scene
    // test has already removed the before and after callbacks itself, so those two calls then
    // repeat the removal.
    void TearDown() override
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.sceneLoadedBeforeAwake.Unregister(&RecordBeforeAwake);
        callbacks.sceneLoadedAfterAwake.Unregister(&RecordAfterAwake);
        callbacks.didLoadLevel.Unregister(&RecordDidLoadLevel);
        SetStaticCallHandler(nullptr);
        SceneTest::TearDown();
    }

    // A level file: two scene objects (values base+1, base+2) around a render-settings object and a
    // stray global manager; its shared assets hold one scene object (base+9).
    void WriteScene(const std::string& level, const std::string& shared, int base)
    {
        TestSerializedFile file;
        file.hasTypeTrees = false;
        // The position in this list is the type index that the objects below refer to: 0 is the
        // scene object, 1 the render settings, 2 the stray global manager.
        for (int32_t classID : {1464, 1461, 1465})
        {
            TestSerializedFile::Type type;
            type.classID = classID;
            file.types.push_back(type);
        }
        StoredValue first{base + 1};
        StoredValue second{base + 2};
        StoredNothing nothing;
        // The scene objects stand first and last, with the managers between them, so the expected
        // awake order of first and then second also spans the objects in the middle.
        const struct
        {
            int type;
            std::vector<uint8_t> data;
        } objects[] = {{0, WriteStreamed<false>(first)},
                       {1, WriteStreamed<false>(nothing)},
                       {2, WriteStreamed<false>(nothing)},
                       {0, WriteStreamed<false>(second)}};
        // Path IDs count up from 1 in file order, so the two scene objects get 1 and 4.
        int64_t pathID = 1;
        for (const auto& stored : objects)
        {
            TestSerializedFile::Object object;
            object.pathID = pathID++;
            object.type = stored.type;
            object.data = stored.data;
            file.objects.push_back(object);
        }
        const std::vector<uint8_t> bytes = WriteTestSerializedFile(file);
        // Built from an iterator range because the bytes contain zeros, at which a C string would
        // end.
        m_Folder.WriteFile(level, std::string(bytes.begin(), bytes.end()));

        TestSerializedFile assets;
        assets.hasTypeTrees = false;
        TestSerializedFile::Type type;
        type.classID = 1464;
        assets.types.push_back(type);
        // The asset's value ends in 9, so tests can tell its awake from those of the scene's own
        // objects and leave it out when they compare the order.
        StoredValue asset{base + 9};
        TestSerializedFile::Object object;
        object.pathID = 2;
        object.data = WriteStreamed<false>(asset);
        assets.objects.push_back(object);
        const std::vector<uint8_t> assetBytes = WriteTestSerializedFile(assets);
        m_Folder.WriteFile(shared, std::string(assetBytes.begin(), assetBytes.end()));
    }

    // Starts a load of one of the files written in SetUp; the caller has to release the returned
    // operation. The build index is independent of the file's number, and scene may be null when
    // the caller does not need it.
    LoadSceneOperation* StartLoad(const char* level, int buildIndex, RuntimeSceneManager::LoadingMode mode,
                                  TavloScene** scene)
    {
        // Drops the five letters of "level", so "level1" gives "1", and with it
        // "Assets/Scene1.tavlo" and "sharedassets1.assets". The name must therefore be at least
        // five characters long, or substr throws.
        const std::string number = std::string(level).substr(5);
        return Scenes().LoadSceneAsync(("Assets/Scene" + number + ".tavlo").c_str(), m_Folder.PathOf(level).c_str(),
                                       m_Folder.PathOf("sharedassets" + number + ".assets").c_str(), TavloGUID(),
                                       buildIndex, mode, false, scene);
    }
    // Frame after frame until done; false on time-out.
    static bool RunFrames(AsyncOperation& operation)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!operation.IsDone())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Runs the manager's whole frame update, unlike the activation tests, which use single
            // steps to count exactly how many are needed.
            GetPreloadManager().UpdatePreloading();
            std::this_thread::yield();
        }
        return true;
    }
    // Counts the objects of the type that exist now, whatever file or scene they came from, so
    // zero means that none was created or none is left.
    static size_t CountLive(const Tavlo::Type* type)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(type, objects);
        return objects.size();
    }

    // A member, so the folder exists before SetUp writes the levels and lives until after
    // TearDown, when the fixture is destroyed.
    TemporaryFolder m_Folder;
};

TEST_F(LoadSceneTest, ASingleLoadKeepsTheSurvivorsAndWhatTheyReferenceAndReplacesTheRest)
{
    Scenes().PrepareNewBootstrapScene();
    TavloScene* bootstrap = Scenes().GetActiveScene();
    GameObject& old = MakeRoot("old");
    GameObject& oldChild = MakeRoot("oldChild");
    // Parented to a root that is not kept, to show that a child goes with its root.
    oldChild.QueryComponent<Transform>()->SetParent(old.QueryComponent<Transform>());
    GameObject& referenced = MakeRoot("referenced");
    GameObject& kept = CreateGameObject("kept", "Transform", "TestLevelListener", nullptr);
    GameObject& keptChild = MakeRoot("keptChild");
    keptChild.QueryComponent<Transform>()->SetParent(kept.QueryComponent<Transform>());
    // The object named "referenced" is a root that nobody marks as kept; this reference alone must
    // save it.
    kept.QueryComponent<TestLevelListener>()->m_Target = &referenced;
    // The qualified call runs Object's own version, whatever a derived class declares under the
    // same name.
    keptChild.Object::SetHideFlags(4); // already shielded: keeps it
    ASSERT_TRUE(Scenes().DontDestroyOnLoad(kept));
    // IDs are taken before the load because the references to destroyed objects are unusable
    // afterwards, while an ID can still be looked up and gives null.
    const int oldID = old.GetInstanceID();
    const int referencedID = referenced.GetInstanceID();
    const int keptID = kept.GetInstanceID();
    const int keptChildID = keptChild.GetInstanceID();
    std::set<int> collected;
    Scenes().CollectDontDestroyOnLoadObjects(collected);
    // The three game objects, their transforms and the listener.
    EXPECT_EQ(7u, collected.size());
    EXPECT_EQ(1u, collected.count(referencedID));

    const int oldChildID = oldChild.GetInstanceID();
    // Kept for the same reason as the IDs: the old scene is looked up by handle afterwards and its
    // pointer is no longer used.
    const int bootstrapHandle = bootstrap->GetHandle();

    TavloScene* scene = nullptr;
    LogCapture log;
    // Build index 7 with the file level1 shows that the number in the level message comes from
    // this argument and not from the file name.
    LoadSceneOperation* operation = StartLoad("level1", 7, RuntimeSceneManager::kLoadSceneSingle, &scene);
    ASSERT_TRUE(RunFrames(*operation));
    operation->Release();

    EXPECT_EQ(nullptr, Object::IDToPointer(oldID));
    EXPECT_EQ(nullptr, Object::IDToPointer(oldChildID));
    // An assertion that stops the test, since the lines below use the references to these objects
    // directly.
    for (int survivor : {referencedID, keptID, keptChildID})
        ASSERT_NE(nullptr, Object::IDToPointer(survivor)) << survivor;
    // The survivors leave the load with the flags they had before it: 0 for those that had none,
    // and 4 for the child that was given 4 above.
    EXPECT_EQ(0, kept.GetHideFlags());
    EXPECT_EQ(0, referenced.GetHideFlags());
    EXPECT_EQ(4, keptChild.GetHideFlags());
    EXPECT_EQ(0, kept.QueryComponent<TestLevelListener>()->GetHideFlags());

    // The old scenes are gone; the new one is loaded and active.
    EXPECT_EQ(nullptr, Scenes().GetScene(bootstrapHandle));
    ASSERT_EQ(1, Scenes().GetSceneCount());
    EXPECT_EQ(scene, Scenes().GetActiveScene());
    EXPECT_EQ(TavloScene::kLoaded, scene->GetLoadingState());
    EXPECT_EQ(1u, scene->GetRefCount()); // the scene list's
    EXPECT_FALSE(Scenes().IsSceneWaitingForLoading(*scene));

    // The order scripts and modules hear it in.
    const std::vector<std::string> expected = {"before 0", "awake 21", "awake 22", "after 0",
                                               "OnLevelWasLoaded 7", "didLoadLevel"};
    // The shared asset's awake is left out of the comparison because its place among the others is
    // not part of what is checked; it is counted on its own below.
    std::vector<std::string> seen;
    for (const std::string& event : s_Events)
        if (event != "awake 29")
            seen.push_back(event);
    // The single "OnLevelWasLoaded 7" comes from the listener on the kept object, which lived
    // through the load; the level file holds no listener of its own.
    EXPECT_EQ(expected, seen);
    // The shared asset was integrated too, and a level file's global manager never loads.
    EXPECT_EQ(1u, EventsStartingWith("awake 29").size());
    EXPECT_EQ(0u, CountLive(TypeOf<TestStrayGlobalManager>()));
    // The stored render settings became the scene's and the context's; the other slots are new.
    GameManager* render = scene->GetLevelGameManager(25);
    ASSERT_NE(nullptr, render);
    // The stored one is awoken as read from disk, the ones made for empty slots as new; like every
    // object of the scene file, the stored one is not persistent.
    const std::vector<std::string>& managerEvents = LevelManagerEvents();
    EXPECT_EQ(1, std::count(managerEvents.begin(), managerEvents.end(), "TestRenderSettings Awake 3"));
    // The level file stores no lightmap settings, so none may be awoken with the mode of an object
    // read from disk.
    EXPECT_EQ(0, std::count(managerEvents.begin(), managerEvents.end(), "TestLightmapSettings Awake 3"));
    EXPECT_FALSE(render->IsPersistent());
    EXPECT_EQ(render, GetManagerPtrFromContext(25));
    EXPECT_FALSE(scene->GetLevelGameManager(26)->IsPersistent());
    EXPECT_EQ(scene->GetLevelGameManager(26), GetManagerPtrFromContext(26));
    const std::vector<LogCapture::Line> lines = log.Lines();
    // Exactly one such line is expected. The 12 is the length of "UnloadTime: " and has to change
    // along with that text.
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const LogCapture::Line& line) {
                  return line.text.compare(0, 12, "UnloadTime: ") == 0 && line.text.find(" ms\n") != std::string::npos;
              }));
}

// One call of a timing listener. The user data is null for the plain callback, which shows which
// of the two wrote the record.
struct TimingRecord
{
    SceneLoadTiming timing;
    std::string name;
    void* userData;
};
std::vector<TimingRecord> s_Timings;
void RecordTiming(const SceneLoadTiming& timing, const char* name)
{
    // The name becomes a std::string here, so the record does not depend on the pointer after the
    // callback returns.
    s_Timings.push_back({timing, name, nullptr});
}
void RecordTimingWithUserData(void* userData, const SceneLoadTiming& timing, const char* name)
{
    s_Timings.push_back({timing, name, userData});
}

TEST_F(LoadSceneTest, AnAdditiveLoadAddsToTheWorldAndLeavesTheContextsManagers)
{
    // SetUp clears s_Events but not this list, so the test empties it before it registers.
    s_Timings.clear();
    // Its address is what counts: it must come back unchanged as the user data.
    int marker = 0;
    RuntimeSceneManager::sceneTiming.Register(&RecordTiming);
    RuntimeSceneManager::sceneTiming.Register(&RecordTimingWithUserData, &marker);
    TavloScene& first = MakeLoadedScene("Assets/First.tavlo");
    Scenes().SetActiveScene(first);
    GameObject& old = MakeRoot("old");
    TavloScene* scene = nullptr;
    LoadSceneOperation* operation = StartLoad("level1", 1, RuntimeSceneManager::kLoadSceneAdditive, &scene);
    ASSERT_TRUE(RunFrames(*operation));
    operation->Release();
    EXPECT_EQ(&old, Object::IDToPointer(old.GetInstanceID()));
    EXPECT_EQ(2, Scenes().GetLoadedSceneCount());
    EXPECT_EQ(&first, Scenes().GetActiveScene());
    // The context's slots 24 to 27 still hold the managers of the first scene, which stayed
    // active, although the loaded scene has its own render settings in slot 25.
    for (int slot = 24; slot < 28; ++slot)
        EXPECT_EQ(first.GetLevelGameManager(slot), GetManagerPtrFromContext(slot)) << slot;
    EXPECT_NE(nullptr, scene->GetLevelGameManager(25));
    // Both of these were recorded for the single load and must be absent here.
    EXPECT_EQ(0u, EventsStartingWith("OnLevelWasLoaded").size());
    EXPECT_EQ(0u, EventsStartingWith("didLoadLevel").size());
    EXPECT_EQ((std::vector<std::string>{"before 1"}), EventsStartingWith("before"));

    // Every listener heard the load's timings once, in registration order.
    RuntimeSceneManager::sceneTiming.Unregister(&RecordTiming);
    // The listener with user data is still registered at this point; setting the count to 0 drops
    // it, so the static list does not keep a pointer to the local marker after the test.
    RuntimeSceneManager::sceneTiming.count = 0;
    ASSERT_EQ(2u, s_Timings.size());
    EXPECT_EQ(nullptr, s_Timings[0].userData);
    EXPECT_EQ(&marker, s_Timings[1].userData);
    const SceneLoadTiming& timing = s_Timings[0].timing;
    EXPECT_EQ("", s_Timings[0].name);
    // Performing reads files and must take measurable time, while the main-thread part is allowed
    // to come out as zero.
    EXPECT_GT(timing.performTime, 0.0f);
    EXPECT_GE(timing.integrateMainThreadTime, 0.0f);
    // The total also covers the time between the two parts, so it may exceed their sum but not
    // fall below it.
    EXPECT_GE(timing.totalTime, timing.performTime + timing.integrateMainThreadTime);
}

TEST_F(LoadSceneTest, TheFirstSceneRunsTheMarkedMethodsAroundItsAwakeAndHearsNoLevelMessage)
{
    // PlayerLoadFirstScene is given no folder, so level0 and its shared assets are found relative
    // to the current directory.
    GetFileSystem().SetCurrentDirectory(m_Folder.Path());
    BuildSettings* settings =
        static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->scenes.push_back("Assets/Main.tavlo");
    // The object is produced and not read from a file, so its awake is called by hand, once the
    // scene list is filled.
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, settings);
    RuntimeInitializeOnLoadManager* methods = static_cast<RuntimeInitializeOnLoadManager*>(
        Object::Produce(TypeOf<RuntimeInitializeOnLoadManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    methods->m_AssemblyNames = {"Game.dll"};
    methods->m_NamespaceNames = {""};
    for (const char* name : {"EngineBefore", "GameBefore", "EngineAfter", "GameAfter"})
    {
        RuntimeInitializeOnLoadManager::ClassInfo klass;
        klass.m_ClassName = name;
        methods->m_ClassInfos.push_back(klass);
        RuntimeInitializeOnLoadManager::ClassMethodInfo method;
        // The size before the push is the index of the class just added, so each method belongs to
        // the class at its own position: 0 EngineBefore, 1 GameBefore, 2 EngineAfter, 3 GameAfter.
        method.m_ClassIndex = int32_t(methods->m_ClassMethodInfos.size());
        method.m_MethodName = "Run";
        methods->m_ClassMethodInfos.push_back(method);
    }
    // The four order lists hold indices into m_ClassMethodInfos. The engine's methods are 0 and 2
    // and the game's are 1 and 3; on either side of the awake the engine's run first, as the
    // expected list shows.
    methods->m_BeforeMethodExecutionOrders = {1};
    methods->m_BeforeTavloMethodExecutionOrders = {0};
    methods->m_AfterMethodExecutionOrders = {3};
    methods->m_AfterTavloMethodExecutionOrders = {2};
    SetManagerPtrInContext(ManagerContext::kRuntimeInitializeOnLoadManager, methods);
    SetStaticCallHandler(&RecordStaticCall);
    // Taken out so that the comparison below holds just the script calls, the awakes and
    // didLoadLevel.
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Unregister(&RecordBeforeAwake);
    GlobalCallbacks::Get().sceneLoadedAfterAwake.Unregister(&RecordAfterAwake);

    // The load is complete when this returns: no frames are run before the events are compared.
    EXPECT_EQ(nullptr, PlayerLoadFirstScene(false));
    const std::vector<std::string> expected = {"call EngineBefore.Run",
                                               "call GameBefore.Run",
                                               "awake 11",
                                               "awake 12",
                                               "call SceneManager.Internal_SceneLoaded",
                                               "call EngineAfter.Run",
                                               "call GameAfter.Run",
                                               "didLoadLevel"};
    std::vector<std::string> seen;
    // Skips the shared asset's awake and the calls about a changed active scene and an unloaded
    // scene, none of which belong to the order under test.
    for (const std::string& event : s_Events)
        if (event != "awake 19" && event != "call SceneManager.Internal_ActiveSceneChanged" &&
            event != "call SceneManager.Internal_SceneUnloaded")
            seen.push_back(event);
    EXPECT_EQ(expected, seen);
    // Stops the test on any other count, because the scene at index 0 is used right after.
    ASSERT_EQ(1, Scenes().GetSceneCount());
    TavloScene* scene = Scenes().GetSceneAt(0);
    EXPECT_EQ(scene, Scenes().GetActiveScene());
    EXPECT_EQ(0, scene->GetBuildIndex());
    // The path is the one from the build settings, although the content came from the file level0.
    EXPECT_EQ("Assets/Main.tavlo", std::string(scene->GetPath().c_str()));
    EXPECT_EQ("sharedassets0.assets", std::string(scene->GetSharedAssetsPath().c_str()));

    // A scene that scripts load later runs none of them.
    s_Events.clear();
    // The method manager and the recording handler are both still in place, so a marked method run
    // by this load would show up in s_Events.
    LoadSceneOperation* operation = StartLoad("level1", 1, RuntimeSceneManager::kLoadSceneAdditive, nullptr);
    ASSERT_TRUE(RunFrames(*operation));
    operation->Release();
    EXPECT_EQ(0u, EventsStartingWith("call Engine").size() + EventsStartingWith("call Game").size());

    // The context gives up both pointers before the objects are destroyed, so the base TearDown
    // cannot reach them through it.
    SetManagerPtrInContext(ManagerContext::kRuntimeInitializeOnLoadManager, nullptr);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(methods);
    DestroySingleObject(settings);
}

// A device that asks for its own splash screen and counts how often it is told to create one.
class SplashingVRDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool GetShowVRSplashScreen() const override { return true; }
    void CreateVRSplashScreen() override { ++created; }
    int created = 0;
};

TEST_F(LoadSceneTest, AVRDeviceWithItsOwnSplashScreenStartsTheFirstSceneLater)
{
    SplashingVRDevice device;
    SetIVRDevice(&device);
    LogCapture log;
    EXPECT_EQ(nullptr, PlayerLoadFirstScene(true));
    // Reset right after the call, since the device is a local and the global pointer must not
    // outlive it.
    SetIVRDevice(nullptr);
    EXPECT_EQ(1, device.created);
    EXPECT_EQ(0u, log.Count()); // the build settings were not asked
    ASSERT_EQ(1, Scenes().GetSceneCount()); // the bootstrap scene, active
    EXPECT_EQ(Scenes().GetSceneAt(0), Scenes().GetActiveScene());
    // Nothing was queued either: with such a device the call ends after the splash screen and the
    // bootstrap scene are made.
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

TEST_F(LoadSceneTest, WithoutABuildSceneTheFirstSceneLoadsNothing)
{
    LogCapture log;
    // No build settings are put in the context here. The null result says nothing about the
    // outcome, as a successful first load returns null too; the logged error is what tells them
    // apart.
    EXPECT_EQ(nullptr, PlayerStartFirstScene(true));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    // Position 0 means the log text starts with this message, not merely that it contains it.
    EXPECT_EQ(0u, log.Text().find("No scene has been added to the build settings: there is no first scene to load."));
    EXPECT_EQ(0, Scenes().GetSceneCount());
}

TEST_F(LoadSceneTest, ActivationWaitsForItsFlagAndForOneStepAfterTheSlicedWork)
{
    TavloScene& first = MakeLoadedScene("Assets/First.tavlo");
    Scenes().SetActiveScene(first);
    TavloScene* scene = nullptr;
    LoadSceneOperation* operation = StartLoad("level1", 1, RuntimeSceneManager::kLoadSceneAdditive, &scene);
    // Set before the loading thread is started, so the load cannot reach activation while the flag
    // still allows it.
    operation->SetAllowSceneActivation(false);
    // Started by hand because the loop below only waits and never steps the manager; the
    // main-thread steps can then be counted from the first one.
    GetPreloadManager().LaunchLoadingThreadIfNeeded(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (operation->GetStatus() != PreloadManagerOperation::kStatusPerformed)
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    // Progress stays at 0.9 once the file part is done and reaches 1.0 with activation alone.
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    // Five steps are more than the single step that activation is put off by, so from here on the
    // flag is all that holds it. That one-step delay is used up as well, which is why a single
    // step is enough below.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloadingSingleStep(kUpdatePreloadingNormal, 1000);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    // The held scene is still loading and on the waiting list, and not even the callback before
    // the awakes has run.
    EXPECT_EQ(TavloScene::kLoading, scene->GetLoadingState());
    EXPECT_TRUE(Scenes().IsSceneWaitingForLoading(*scene));
    EXPECT_TRUE(EventsStartingWith("before").empty());

    operation->SetAllowSceneActivation(true);
    // Returns true because this one step activates the scene and finishes the operation.
    EXPECT_TRUE(GetPreloadManager().UpdatePreloadingSingleStep(kUpdatePreloadingNormal, 1000));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(TavloScene::kLoaded, scene->GetLoadingState());
    // The operation's and the waiting list's references are gone: the scene list's is the last.
    EXPECT_EQ(1u, scene->GetRefCount());
    operation->Release();
}

TEST_F(LoadSceneTest, TheFirstCompleteSlicedStepAfterPerformDefersActivation)
{
    TavloScene& first = MakeLoadedScene("Assets/First.tavlo");
    Scenes().SetActiveScene(first);
    LoadSceneOperation* operation = StartLoad("level1", 1, RuntimeSceneManager::kLoadSceneAdditive, nullptr);
    // Only the thread is started here. Stepping the manager while waiting could use up the
    // deferral that this test looks for.
    GetPreloadManager().LaunchLoadingThreadIfNeeded(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (operation->GetStatus() != PreloadManagerOperation::kStatusPerformed)
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    // The sliced work is called directly, past the manager. The first call reports false even
    // though it has completed the work, and the second reports true.
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    // With the deferral spent by the two calls above, one step of the manager is enough to
    // activate the scene.
    EXPECT_TRUE(GetPreloadManager().UpdatePreloadingSingleStep(kUpdatePreloadingNormal, 1000));
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}
} // namespace
