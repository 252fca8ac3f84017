// Pause, focus and quit as every module and object sees them, the order of the player's teardown and
// the passes that destroy every object. Audio, VR device, screen and platform input are recording
// doubles; the messages reach a listening component.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The log shared by the doubles, the callbacks and the listening component. Hear puts a space
// after each entry, so one string comparison checks both which events came and in what order, and
// expected strings end in a space.
std::string s_Heard;
// Makes the listener cancel the quit from inside the quit message. SetUp puts it back to false, so
// a test that sets it need not clean up.
bool s_CancelQuit = false;

void Hear(const std::string& what)
{
    s_Heard += what + " ";
}
} // namespace

// Hears "OnApplicationPause", "OnApplicationFocus" and "OnApplicationQuit"; may cancel the quit.
class QuitListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(QuitListener, Tavlo::Component)
public:
    QuitListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    // Runs as the class's initialize hook. One function serves all three messages, and each is
    // registered with the parameter type its own identifier carries.
    static void InitializeClass()
    {
        MessageHandler& handler = MessageHandler::Get();
        handler.RegisterMessageCallback(TypeOf<QuitListener>(), MessageIdentifier::kPlayerPause, &Heard,
                                        MessageIdentifier::kPlayerPause.parameterType);
        handler.RegisterMessageCallback(TypeOf<QuitListener>(), MessageIdentifier::kPlayerFocus, &Heard,
                                        MessageIdentifier::kPlayerFocus.parameterType);
        handler.RegisterMessageCallback(TypeOf<QuitListener>(), MessageIdentifier::kPlayerQuit, &Heard,
                                        MessageIdentifier::kPlayerQuit.parameterType);
    }
    // Tells the messages apart by ID. Quit is dealt with first and returns, so the bool is read
    // for pause and focus alone; an ID that is neither quit nor pause is taken as focus, which
    // holds while just these three are registered.
    static void Heard(void*, int messageID, MessageData& data)
    {
        if (messageID == MessageIdentifier::kPlayerQuit.messageID)
        {
            Hear("quit-message");
            // Cancelling comes after the logging, so "quit-message" is in the log whether or not
            // the quit goes through.
            if (s_CancelQuit)
                GetInputManager().CancelQuitApplication();
            return;
        }
        const char* name = messageID == MessageIdentifier::kPlayerPause.messageID ? "pause-message" : "focus-message";
        Hear(std::string(name) + (data.GetData<bool>() ? "(true)" : "(false)"));
    }
};
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(QuitListener, "QuitListener", "", 1170, kClassNone, &QuitListener::InitializeClass,
                                 nullptr, nullptr);

// An asset that notes its destruction by name.
class CleanupProbe : public NamedObject
{
    TAVLO_DECLARE_OBJECT(CleanupProbe, NamedObject)
public:
    CleanupProbe(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // Logs nothing itself; a test learns that a probe is gone when its instance ID no longer
    // resolves.
    ~CleanupProbe() override { ThreadedCleanup(); }
};
TAVLO_IMPLEMENT_CLASS(CleanupProbe, "CleanupProbe", "", 1171, kClassNone);

namespace
{
class RecordingAudio : public IAudio
{
public:
    int GetNumDevices() override { return 0; }
    void SetApplicationPause(bool paused) override { Hear(paused ? "audio-pause" : "audio-resume"); }
    void StopVideoTextures() override { Hear("video-stop"); }
};

// The two flags steer the answers the pause code gets. Of the calls, SetPause alone is logged, so
// a refused change leaves no trace of the device in s_Heard.
class RecordingVRDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool GetOverrideApplicationPause() const override { return overridePause; }
    // The value asked about is ignored: a veto refuses whatever state is proposed.
    bool CanSetPlayerPauseValue(int) override { return !veto; }
    void SetPause(bool paused) override { Hear(paused ? "vr-pause" : "vr-resume"); }
    bool veto = false;
    bool overridePause = false;
};

// Logs the two cursor calls and then passes them to the base class, so getters such as
// GetShowCursor still answer from real state. Without the forwarding, the checks on the cursor
// after a quit would fail.
class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    void SetCursorInsideWindow(bool inside) override
    {
        Hear(inside ? "cursor-inside" : "cursor-outside");
        ScreenManager::SetCursorInsideWindow(inside);
    }
    void SetLockCursor(CursorLockMode mode) override
    {
        // Any mode other than kCursorLockNone is logged as locked; the tests do not tell the
        // locking modes apart.
        Hear(mode == kCursorLockNone ? "cursor-free" : "cursor-locked");
        ScreenManager::SetLockCursor(mode);
    }
};

ScreenManager* MakeRecordingScreen()
{
    return new RecordingScreen();
}

void RecordPauseChanged(bool paused)
{
    Hear(paused ? "changed(true)" : "changed(false)");
}

class PlayerQuitTest : public RuntimeStartupTest
{
protected:
    // Starts the engine without graphics, then swaps in the doubles and creates the listener. The
    // ASSERT leaves SetUp at once if the engine does not start, so nothing after it runs on a
    // half-started engine.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        // Kept so that TearDown can put the factory back; later tests would otherwise get the
        // recording screen.
        m_SavedFactory = GetScreenManagerFactory();
        SetScreenManagerFactory(&MakeRecordingScreen);
        // The existing screen manager has to go before InitScreenManager, so that the new one is
        // made by the factory just set.
        ReleaseScreenManager();
        InitScreenManager();
        PlatformInputOperations input;
        input.reset = [] { Hear("input-reset"); };
        input.resetAfterPause = [] { Hear("input-reset-after-pause"); };
        input.shutdown = [] { Hear("input-shutdown"); };
        SetPlatformInputOperations(&input);
        SetIAudio(&m_Audio);
        SetIVRDevice(&m_VR);
        GlobalCallbacks::Get().playerPauseChanged.Register(&RecordPauseChanged);
        SetPlayerSettingsPtr(&m_Settings);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_BuildSettings);
        // The component is added by its registered class name, and the object is kept by instance
        // ID because a confirmed quit destroys it before TearDown.
        m_Listener = CreateGameObject("Listener", "Transform", "QuitListener", nullptr).GetInstanceID();
        // Cleared last, so that anything the steps above logged does not count against a test.
        s_Heard.clear();
        s_CancelQuit = false;
    }
    // Takes back what SetUp put into global state. The audio, the VR device and both settings are
    // members of the fixture, so the globals must let go of them before the fixture is destroyed,
    // or they would point at dead objects.
    void TearDown() override
    {
        DestroyObjectHighLevel(Object::IDToPointer(m_Listener));
        GlobalCallbacks::Get().playerPauseChanged.Unregister(&RecordPauseChanged);
        SetIAudio(nullptr);
        SetIVRDevice(nullptr);
        SetPlatformInputOperations(nullptr);
        // Sets the state without the notifications, so the next test starts from running whatever
        // this one left behind.
        SetPlayerPauseDirect(kPlayerRunning);
        SetPlayerSettingsPtr(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        // Clears quit flags that a test may have left raised, which the next test would otherwise
        // see.
        GetInputManager().CancelQuitApplication();
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        RuntimeStartupTest::TearDown();
    }

    RecordingAudio m_Audio;
    RecordingVRDevice m_VR;
    PlayerSettings m_Settings;
    BuildSettings m_BuildSettings{kMemBaseObject, kCreateObjectDefault};
    // The factory found at SetUp, restored once the recording screen has been released.
    ScreenManagerFactory m_SavedFactory = nullptr;
    int m_Listener = 0;
};

TEST_F(PlayerQuitTest, EachPauseChangeTellsTheModulesAndOnlyRunningOrPausedWithEventsTellsTheObjects)
{
    // One row is one call of SetPlayerPause. A row with events false expects the same log as its
    // twin but without "changed" and "pause-message": the modules are told either way, the
    // callback and the objects are not.
    struct Case
    {
        PlayerPause from;
        PlayerPause to;
        bool events;
        bool buildSettings;
        bool veto;
        PlayerPause after;
        // The exact log expected. An empty string means the change was refused before any module
        // was told.
        const char* heard;
    } const cases[] = {
        {kPlayerRunning, kPlayerPaused, true, true, false, kPlayerPaused,
         "audio-pause cursor-outside cursor-free changed(true) pause-message(true) vr-pause "},
        {kPlayerRunning, kPlayerPaused, false, true, false, kPlayerPaused, "audio-pause cursor-outside cursor-free vr-pause "},
        // Pausing pauses the audio and nothing else.
        {kPlayerRunning, kPlayerPausing, true, true, false, kPlayerPausing, "audio-pause "},
        {kPlayerPausing, kPlayerPaused, true, true, false, kPlayerPaused,
         "audio-pause cursor-outside cursor-free changed(true) pause-message(true) vr-pause "},
        {kPlayerPaused, kPlayerRunning, true, true, false, kPlayerRunning,
         "audio-resume input-reset-after-pause changed(false) pause-message(false) vr-resume "},
        {kPlayerPausing, kPlayerRunning, false, true, false, kPlayerRunning,
         "audio-resume input-reset-after-pause vr-resume "},
        // Refused: the same state, pausing while paused, no build settings, a veto.
        {kPlayerPaused, kPlayerPaused, true, true, false, kPlayerPaused, ""},
        {kPlayerPaused, kPlayerPausing, true, true, false, kPlayerPaused, ""},
        {kPlayerRunning, kPlayerPaused, true, false, false, kPlayerRunning, ""},
        {kPlayerRunning, kPlayerPaused, true, true, true, kPlayerRunning, ""},
    };
    for (const Case& c : cases)
    {
        // Sets the starting state directly, so the log holds the change under test and not the way
        // to it.
        SetPlayerPauseDirect(c.from);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, c.buildSettings ? &m_BuildSettings : nullptr);
        m_VR.veto = c.veto;
        // A row that enters paused leaves the lock forbidden, so it is allowed again here. The
        // paused to paused row then expects it to stay allowed: "after" is paused, but so is
        // "from", and the refused call touched nothing.
        GetScreenManager().SetAllowCursorLock(true);
        s_Heard.clear();
        SetPlayerPause(c.to, c.events);
        EXPECT_EQ(c.heard, s_Heard) << c.from << "->" << c.to << " events " << c.events;
        EXPECT_EQ(c.after, GetPlayerPause()) << c.from << "->" << c.to;
        // Only entering paused forbids the cursor lock.
        EXPECT_EQ(!(c.after == kPlayerPaused && c.from != kPlayerPaused), GetScreenManager().GetAllowCursorLock())
            << c.from << "->" << c.to;
    }
}

TEST_F(PlayerQuitTest, FocusResetsTheInputWhenLostAndTellsEveryObjectOnceBuildSettingsExist)
{
    SetPlayerFocus(false);
    SetPlayerFocus(true);
    // The reset comes before the message when focus is lost, and regaining focus sends the message
    // with no reset at all.
    EXPECT_EQ("input-reset focus-message(false) focus-message(true) ", s_Heard);
    // With no build settings even the input reset is skipped, not just the message.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    s_Heard.clear();
    SetPlayerFocus(false);
    EXPECT_EQ("", s_Heard);
}

TEST_F(PlayerQuitTest, RunningInTheBackgroundFollowsTheSettingsUnlessTheDeviceOverridesThePause)
{
    m_Settings.runInBackground = false;
    EXPECT_FALSE(GetPlayerShouldRunInBackground());
    m_VR.overridePause = true;
    EXPECT_TRUE(GetPlayerShouldRunInBackground());
    // Reads the stored setting and not the effective answer: at this point the player should run
    // in the background while the setting is still false.
    EXPECT_FALSE(GetPlayerSettingsRunInBackground());
    SetPlayerSettingsRunInBackground(true); // the device decides: nothing is stored
    EXPECT_FALSE(m_Settings.runInBackground);
    m_VR.overridePause = false;

    // Switched on while paused for lack of focus: the game resumes at once, with its events.
    SetPlayerPauseDirect(kPlayerPaused);
    // The find below searches for one entry instead of comparing the whole log, as resuming also
    // makes the modules log theirs.
    s_Heard.clear();
    SetPlayerSettingsRunInBackground(true);
    EXPECT_TRUE(m_Settings.runInBackground);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_NE(std::string::npos, s_Heard.find("pause-message(false)")) << s_Heard;
    // Switched off: stored, the state stays.
    SetPlayerSettingsRunInBackground(false);
    EXPECT_FALSE(GetPlayerSettingsRunInBackground());
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());

    // Just the global pointer is taken away; TearDown sets it to null again, so nothing needs
    // restoring here.
    SetPlayerSettingsPtr(nullptr);
    EXPECT_FALSE(GetPlayerShouldRunInBackground());
    m_VR.overridePause = true;
    EXPECT_FALSE(GetPlayerShouldRunInBackground()); // no settings: false even then
}

TEST_F(PlayerQuitTest, AScriptThatClearsTheQuitFlagsKeepsThePlayerRunningUnlessForced)
{
    s_CancelQuit = true;
    SetPlayerPauseDirect(kPlayerRunning);
    // The listener cancels during the quit message, and the cleanup returns false before any
    // teardown. That is why the same player can still be used further down.
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_FALSE(GetInputManager().GetShouldQuit());
    // Told, then nothing else: no video stop, no cursor change.
    EXPECT_EQ("quit-message ", s_Heard);
    // A completed cleanup leaves this pointer null, so a value here shows that the teardown did
    // not begin.
    EXPECT_NE(nullptr, GetPlayerSettingsPtr());

    s_Heard.clear();
    // Allowed again first, so that the false checked below can come from the quit alone.
    GetScreenManager().SetAllowCursorLock(true);
    // s_CancelQuit is still true, so the listener cancels again and the forced argument has to
    // win. NotifyPlayerQuit is called instead of PlayerCleanup because the screen manager must
    // survive to be asked about the cursor.
    EXPECT_TRUE(NotifyPlayerQuit(true));
    // A forced quit stands even with the flags cleared: videos stop (the audio plays on), the
    // cursor is shown and freed, and it may not be locked again (which frees it once more).
    EXPECT_EQ("quit-message video-stop cursor-outside cursor-free cursor-free ", s_Heard);
    EXPECT_TRUE(GetScreenManager().GetShowCursor());
    EXPECT_FALSE(GetScreenManager().GetAllowCursorLock());

    // Without player settings nothing was started: true at once, nobody is told.
    SetPlayerSettingsPtr(nullptr);
    s_Heard.clear();
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_EQ("", s_Heard);
    EXPECT_FALSE(GetInputManager().GetShouldQuit());
}

// Writes the state it finds into the log entry, so the comparison proves that the preload manager
// was still there when the callback ran and not merely that the callback ran.
void RecordQuit()
{
    Hear(GetPreloadManagerPtr() != nullptr ? "player-quit(preload)" : "player-quit");
}

// The long entry needs both conditions: the preload manager already released and the job queue
// still up. If either step moves, the short entry appears and the comparison fails.
void RecordObjectsGo()
{
    Hear(GetPreloadManagerPtr() == nullptr && JobQueueCreated() ? "objects(preload released, jobs up)" : "objects");
}

TEST_F(PlayerQuitTest, AConfirmedQuitTearsDownInOrder)
{
    // Called for its effect: RecordQuit logs "(preload)" just when a preload manager exists.
    GetPreloadManager();
    if (!JobQueueCreated())
        CreateJobSystem();
    PlatformInputOperations input;
    // Replaces the fixture's shutdown entry. It places the input shutdown between two steps: after
    // the job queue went down and before the persistent manager was destroyed.
    input.shutdown = []
    {
        Hear(!JobQueueCreated() && GetPersistentManagerPtr() != nullptr ? "input-shutdown(jobs down)"
                                                                        : "input-shutdown");
    };
    SetPlatformInputOperations(&input);
    GlobalCallbacks::Get().playerQuit.Register(&RecordQuit);
    GlobalCallbacks::Get().beginCleanupAllObjects.Register(&RecordObjectsGo);
    // The persistent manager must exist before the cleanup, or the input shutdown would log its
    // short entry.
    GetPersistentManager();

    EXPECT_TRUE(PlayerCleanup(false));
    // The callbacks are global and would go on logging into later tests if they stayed registered.
    GlobalCallbacks::Get().playerQuit.Unregister(&RecordQuit);
    GlobalCallbacks::Get().beginCleanupAllObjects.Unregister(&RecordObjectsGo);
    EXPECT_EQ("quit-message video-stop cursor-outside cursor-free cursor-free player-quit(preload) objects(preload released, "
              "jobs up) input-shutdown(jobs down) ",
              s_Heard);
    // The player ends up paused, yet the log above holds no "audio-pause" or "pause-message": the
    // state changed without the notifications of SetPlayerPause.
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    EXPECT_EQ(nullptr, GetPersistentManagerPtr());
    EXPECT_EQ(nullptr, GetScreenManagerPtr());
    EXPECT_EQ(nullptr, Object::IDToPointer(m_Listener));
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
}

// The objects of a small world, each kind that a pass treats differently.
class CleanupAllObjectsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        // The list is static and would carry the snapshots of an earlier test into this one.
        s_Alive.clear();
    }

    // Produces a CleanupProbe with the given flags, records it under its name and returns its
    // instance ID.
    int Probe(const char* name, int hideFlags, bool persistent)
    {
        Object* probe = Object::Produce(TypeOf<CleanupProbe>(), 0, kMemBaseObject, kCreateObjectDefault);
        probe->SetName(name);
        probe->SetHideFlags(hideFlags);
        probe->SetIsPersistent(persistent);
        return Named(name, probe);
    }
    // Stores the ID and not the pointer, since the question comes after the object may have been
    // freed.
    int Named(const char* name, Object* object)
    {
        m_Names.push_back({name, object->GetInstanceID()});
        return object->GetInstanceID();
    }
    // Makes two game objects with the same hide flags and links them through their transforms.
    // Only the game objects are recorded by name, not the transforms.
    GameObject& Hierarchy(const char* root, const char* child, int hideFlags)
    {
        GameObject& parent = CreateGameObjectWithHideFlags(root, true, hideFlags, "Transform", nullptr);
        GameObject& leaf = CreateGameObjectWithHideFlags(child, true, hideFlags, "Transform", nullptr);
        leaf.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
        Named(root, &parent);
        Named(child, &leaf);
        return parent;
    }
    // The names of the fixture's objects still alive, in the order they were made.
    static std::string AliveNames()
    {
        std::string alive;
        // An object counts as alive while its ID still resolves. The names follow m_Names, so
        // expected strings list objects in the order they were recorded, not the order they die.
        for (const auto& [name, id] : s_Self->m_Names)
            if (Object::IDToPointer(id) != nullptr)
                alive += name + " ";
        return alive;
    }
    // Registered for both the begin and the mid callback, so one cleanup adds two snapshots: index
    // 0 before anything goes, index 1 before the managers go.
    static void RecordMid() { s_Alive.push_back(AliveNames()); }

    std::vector<std::pair<std::string, int>> m_Names;
    // Lets the static callback reach the running fixture. Each test must set it before AliveNames
    // is used, because the test framework makes a new fixture for each test.
    static inline CleanupAllObjectsTest* s_Self = nullptr;
    static inline std::vector<std::string> s_Alive;
};

TEST_F(CleanupAllObjectsTest, HiddenObjectsAndManagersOutliveTheOrdinaryPassesAndNothingIsLeft)
{
    s_Self = this;
    Hierarchy("root", "child", 0);
    // Flag 4 does not spare game objects: this hierarchy is in the first snapshot and missing from
    // the second, while the hidden asset is in both.
    Hierarchy("hidden-root", "hidden-child", 4);
    Probe("asset", 0, false);
    // Being persistent does not spare an asset either; it is gone by the second snapshot.
    Probe("persistent-asset", 0, true);
    Probe("hidden-asset", 4, false);
    Probe("other-hidden-flags", 1, false); // only flag 4 counts as hidden
    Object* settings = Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault);
    // The context slot is filled as well, so the checks at the end can show that the cleanup
    // empties it.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
    Named("player-settings", settings);
    Object* time = Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    Named("time-manager", time);
    GlobalCallbacks::Get().beginCleanupAllObjects.Register(&RecordMid);
    GlobalCallbacks::Get().midCleanupAllObjects.Register(&RecordMid);

    CleanupAllObjects();
    GlobalCallbacks::Get().beginCleanupAllObjects.Unregister(&RecordMid);
    GlobalCallbacks::Get().midCleanupAllObjects.Unregister(&RecordMid);
    // An ASSERT, because the lines below index both snapshots and would read past the end if a
    // callback had not fired.
    ASSERT_EQ(2u, s_Alive.size());
    EXPECT_EQ("root child hidden-root hidden-child asset persistent-asset hidden-asset other-hidden-flags "
              "player-settings time-manager ",
              s_Alive[0]);
    // Before the managers go: hidden non-managers and the managers are alive, the rest gone.
    EXPECT_EQ("hidden-asset player-settings time-manager ", s_Alive[1]);
    EXPECT_EQ("", AliveNames());
    // Also covers what was not recorded by name, such as the transforms of the four game objects.
    EXPECT_EQ(0u, Object::GetLoadedObjectCount());
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(nullptr, GetTimeManagerPtr());
    // Goes through the whole context, so a slot this test did not fill must be null too.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetManagerPtrFromContext(slot)) << slot;
}

// Regression: a stored hierarchy (a prefab of the data folder) is not a scene root, so its objects
// went one by one; a game object freed before its transform was told of the transform leaving its
// parent afterwards (a use after free the address checker showed at quit).
class StoredHierarchyCleanupTest : public CleanupAllObjectsTest, public testing::WithParamInterface<bool>
{
};

TEST_P(StoredHierarchyCleanupTest, GoesWithItsComponentsInWhateverOrderItsObjectsWereMade)
{
    s_Self = this;
    const bool childFirst = GetParam();
    GameObject* made[2];
    // The root is made at index int(childFirst). With childFirst true, i = 0 makes the child and i
    // = 1 the root; with false, i = 0 makes the root and i = 1 the child.
    for (int i = 0; i < 2; ++i)
        made[i] = &CreateGameObjectWithHideFlags(i == int(childFirst) ? "stored-root" : "stored-child", true, 0,
                                                 "Transform", "MeshFilter", nullptr);
    // The same index picks the objects out again: childFirst true gives root = made[1] and child =
    // made[0], false the reverse.
    GameObject& root = *made[int(childFirst)];
    GameObject& child = *made[1 - int(childFirst)];
    child.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    for (GameObject* go : made)
    {
        // The flag is set on each object separately, so the transform and the mesh filter need it
        // as well as their game object.
        go->SetIsPersistent(true);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            go->GetComponentPtrAtIndex(c)->SetIsPersistent(true);
    }
    Named("stored-root", &root);
    // The transforms are recorded too, so a leftover one shows up by name. The mesh filters are
    // covered by the loaded object count alone.
    Named("stored-root-transform", root.QueryComponent<Transform>());
    Named("stored-child-transform", child.QueryComponent<Transform>());
    Named("stored-child", &child);

    CleanupAllObjects();
    EXPECT_EQ("", AliveNames());
    EXPECT_EQ(0u, Object::GetLoadedObjectCount());
}

// Runs the test twice, with childFirst false and then true, so the result cannot depend on which
// object was made first.
INSTANTIATE_TEST_SUITE_P(RootFirstOrChildFirst, StoredHierarchyCleanupTest, testing::Bool());
} // namespace
