/*
 * Drives the player from start-up through frames, pauses and quitting to clean-up, and judges each
 * stage by the traces it leaves in process-wide state. The slots, callbacks and hooks are plain
 * functions that capture nothing, so they append words to strings at namespace scope; a test
 * compares the whole string, which shows order, repeats and gaps together. Start-up tests put
 * settings files into a temporary folder, start the engine without graphics and, where they need
 * it, start the graphics afterwards. The callback table, the manager pointers, the forced renderer
 * and the screen factory outlive a test, so fixtures and tests put them back when they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Shared by the loop, pause and start-state tests. It keeps its text from one test to the next, so
// it must be cleared before a test records into it.
std::string s_Calls;

class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The table is one global record. It is copied out and replaced by an empty one, so that
        // just the slots a test sets can write; the loop passes over the null ones.
        m_Saved = gPlayerLoopCallbacks;
        gPlayerLoopCallbacks = PlayerLoopCallbacks();
        s_Calls.clear();
    }
    void TearDown() override { gPlayerLoopCallbacks = m_Saved; }
    PlayerLoopCallbacks m_Saved;
};

TEST_F(PlayerLoopTest, SlotsRunInPhaseOrderAndEventSlotsAreLeftToTheirCallers)
{
    // The slots are filled in a jumbled order on purpose: the expected string can then come from
    // the loop's own phase order and not from the order of assignment.
    PlayerLoopCallbacks& s = gPlayerLoopCallbacks;
    s.PostLateUpdateProfilerEndFrame = [] { s_Calls += "profiler "; };
    s.PostLateUpdatePlayerSendFramePostPresent = [] { s_Calls += "postpresent "; };
    s.PostLateUpdateUpdateResolution = [] { s_Calls += "resolution "; };
    s.PostLateUpdateClearImmediateRenderers = [] { s_Calls += "clear "; };
    // This slot and FrameEventsVRBeginFrame belong to events that other functions raise during a
    // frame. Both are filled here, so their words would turn up in the string if the loop called
    // them itself.
    s.PostLateUpdateVRPostPresent = [] { s_Calls += "vr-event "; };
    s.UpdateScriptRunBehaviourUpdate = [] { s_Calls += "update "; };
    s.InitializationSynchronizeState = [] { s_Calls += "state "; };
    s.InitializationSynchronizeInputs = [] { s_Calls += "inputs "; };
    s.PostLateUpdateUpdateAudio = [] { s_Calls += "audio "; };
    s.PostLateUpdateDirectorLateUpdate = [] { s_Calls += "director "; };
    s.FrameEventsVRBeginFrame = [] { s_Calls += "frame-event "; };
    PlayerLoop();
    EXPECT_EQ("inputs state update director audio clear postpresent resolution profiler ", s_Calls);
    // The mark must be gone once the frame is over, or the next frame would be taken for a
    // recursive call and refused.
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopTest, ARecursiveCallLogsAndRunsNothing)
{
    // The nested call comes from the Update phase, when the early slot has already run. Were the
    // inner call to run slots, "early " would appear twice and this lambda would call itself
    // without end.
    gPlayerLoopCallbacks.UpdateScriptRunBehaviourUpdate = []
    {
        s_Calls += "outer ";
        EXPECT_TRUE(IsInsidePlayerLoop());
        PlayerLoop();
    };
    gPlayerLoopCallbacks.EarlyUpdateGpuTimestamp = [] { s_Calls += "early "; };
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ("early outer ", s_Calls);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos,
              log.Text().find("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                              "recursively. Please contact Customer Support with a sample project so that we can "
                              "reproduce the problem and troubleshoot it."));
}

TEST_F(PlayerLoopTest, WorldPlayingIsSampledOncePerFrame)
{
    SetIsWorldPlaying(true);
    // The early slot turns the world off before Update asks. The first frame still answers "yes"
    // from the value taken at its start; the second starts with the world off and adds "no", which
    // gives "yesno".
    gPlayerLoopCallbacks.EarlyUpdateGpuTimestamp = [] { SetIsWorldPlaying(false); };
    gPlayerLoopCallbacks.UpdateScriptRunBehaviourUpdate = [] { s_Calls += IsWorldPlayingThisFrame() ? "yes" : "no"; };
    PlayerLoop();
    EXPECT_EQ("yes", s_Calls);
    PlayerLoop();
    EXPECT_EQ("yesno", s_Calls);
}

class PauseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        // Registering and unregistering both go by the function's address, which is why Record is
        // a static member with a name and not a lambda.
        GlobalCallbacks::Get().playerPauseChanged.Register(Record);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().playerPauseChanged.Unregister(Record);
        SetPlayerPauseDirect(kPlayerRunning);
        // The two pointers lead to members of this fixture, so they are cleared here, before the
        // fixture object is destroyed.
        SetPlayerSettingsPtr(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        // A quit request lives in the shared input manager and would otherwise still be set when a
        // later test asks GetShouldQuit.
        GetInputManager().CancelQuitApplication();
    }
    static void Record(bool paused) { s_Calls += paused ? "paused " : "running "; }
    // Pause changes need build settings, quitting player settings.
    void LoadSettings()
    {
        SetPlayerSettingsPtr(&m_Settings);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_BuildSettings);
    }
    PlayerSettings m_Settings;
    BuildSettings m_BuildSettings{kMemBaseObject, kCreateObjectDefault};
};

TEST_F(PauseTest, StateChangesAndTheirEvents)
{
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause()); // no settings: nothing changes
    // Without player settings the quit is agreed to, but no request reaches the input manager.
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_FALSE(GetInputManager().GetShouldQuit());

    LoadSettings();
    SetPlayerPause(kPlayerPausing, true);
    EXPECT_EQ(kPlayerPausing, GetPlayerPause());
    EXPECT_EQ("", s_Calls); // pausing sends nothing
    // The first call enters the pause and sends "paused ". The second finds the state unchanged
    // and sends nothing, and the change back to pausing is refused, so one word is recorded for
    // the three calls.
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPausing, true); // ignored while paused
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    // The second argument says whether the event is sent: with false the state changes to running
    // but no "running " is recorded.
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ("paused ", s_Calls);
    EXPECT_FALSE(GetPlayerShouldRunInBackground());
    // The answer is read from the settings object at the time of the call, so changing the field
    // is enough and nothing has to be loaded again.
    m_Settings.runInBackground = true;
    EXPECT_TRUE(GetPlayerShouldRunInBackground());
}

TEST_F(PauseTest, CleanupQuitsOnceSettingsExistAndRunsThePlayerQuitCallbacks)
{
    LoadSettings();
    // Static so that the callback, which captures nothing, can reach it. It is set to zero by a
    // statement of its own because a static keeps its value if the test is repeated in the same
    // process.
    static int s_Quit;
    s_Quit = 0;
    GlobalCallbacks::Get().playerQuit.Register([] { ++s_Quit; });
    // One call does the whole way out: it asks to quit, runs the playerQuit callbacks and takes
    // the engine down, which is why the request, the count and the cleared settings pointer are
    // checked together.
    EXPECT_TRUE(PlayerCleanup(false));
    EXPECT_EQ(1, s_Quit);
    EXPECT_TRUE(GetInputManager().GetShouldQuit());
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr()); // the settings go with the engine
    GlobalCallbacks::Get().playerQuit.Clear();
}

class PlayerStartupTest : public RuntimeStartupTest
{
protected:
    // These starts have no graphics: with the null renderer the engine lists no displays, whose
    // lines would otherwise bring the machine's X servers into the start's log.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        g_ForcedGfxRenderer = kGfxRendererNull;
    }
    void TearDown() override
    {
        g_ForcedGfxRenderer = -1;
        SetPlayerSettingsPtr(nullptr);
        RuntimeStartupTest::TearDown();
    }
    // GoogleTest makes a new fixture object for each test, so each test gets a folder of its own.
    TemporaryFolder m_Folder;
};

// The data archive of the folder holding the given files (the settings files as a game has them).
void WriteDataArchive(TemporaryFolder& folder, const std::vector<std::string>& names)
{
    const GlobalGameManagersFiles settings = MakeDefaultGlobalGameManagers();
    std::vector<archivetest::NodeData> nodes;
    // The name decides the content. The two globalgamemanagers names get real settings bytes;
    // another name, such as "level0", gets the single byte 'x', enough for the entry to exist.
    for (const std::string& name : names)
        nodes.push_back({name, name == "globalgamemanagers"          ? settings.managers
                               : name == "globalgamemanagers.assets" ? settings.assets
                                                                     : archivetest::Bytes{'x'}});
    const archivetest::Bytes bytes = archivetest::WriteCurrentArchive(nodes, archivetest::CurrentOptions());
    // The string is built from a pair of iterators because the archive is binary: building it from
    // a character pointer would stop at the first zero byte.
    folder.WriteFile("data.tavlo3d", std::string(bytes.begin(), bytes.end()));
}

TEST_F(PlayerStartupTest, AFolderWithoutGlobalGameManagersStopsAfterTheEngineStarted)
{
    // The archive is mounted before the settings file is looked for; it does not hold one either.
    WriteDataArchive(m_Folder, {"level0"});
    // The capture starts just before the call under test, since the log is compared as a whole and
    // an earlier line would break the match.
    LogCapture log;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    EXPECT_EQ("No GlobalGameManagers file was found, quitting player!\n", log.Text());
    // These checks mark how far the start got: the archive is mounted and the frame table filled,
    // but the player settings were not reached.
    EXPECT_NE(nullptr, GetFileSystem().DataArchiveFileSystem());
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdateMemoryFrameMaintenance); // the frame table is filled
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
}

TEST_F(PlayerStartupTest, GlobalGameManagersInsideTheDataArchiveAreFound)
{
    // The folder holds no loose settings file, so a successful start shows that both files were
    // read through the mounted archive.
    WriteDataArchive(m_Folder, {"globalgamemanagers", "globalgamemanagers.assets"});
    LogCapture log;
    EXPECT_TRUE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    EXPECT_EQ("", log.Text());
    EXPECT_NE(nullptr, GetBuildSettingsPtr());
}

TEST_F(PlayerStartupTest, TheBuiltinResourcesAreRemappedBeforeTheEngineStarts)
{
    PersistentManager& manager = GetPersistentManager();
    // The remaps stay in the persistent manager after a call. Both are overwritten before each
    // half of the test, so that an entry left by the first half cannot satisfy the checks of the
    // second.
    const auto clearRemaps = [&manager]
    {
        manager.SetPathRemap("library/tavlo default resources", "");
        manager.SetPathRemap("resources/tavlo_builtin_extra", "");
    };
    clearRemaps();
    // The default resources get a full path below the given folder, while the extra resources get
    // a relative one that does not depend on the argument.
    AddPathRemapsForBuiltinResources("/games/Run.app/Contents");
    EXPECT_EQ("/games/Run.app/Contents/Resources/tavlo default resources",
              manager.RemapToAbsolutePath("library/tavlo default resources"));
    // Served relative to the current folder (the data folder), whatever the case it is asked in.
    for (const char* path : {"Resources/tavlo_builtin_extra", "resources/tavlo_builtin_extra"})
        EXPECT_EQ("Resources/tavlo_builtin_extra", manager.RemapToAbsolutePath(path)) << path;

    // The player's start passes its contents folder (on Linux the data folder) before anything loads.
    clearRemaps();
    m_Folder.WriteFile("data.tavlo3d", "");
    LogCapture log;
    // The start is expected to fail, yet the remaps are there, so they were made before the point
    // of failure. The two folders differ to show that the second argument is the one that ends up
    // in the remap.
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.PathOf("Contents")));
    EXPECT_EQ(m_Folder.PathOf("Contents/Resources/tavlo default resources"),
              GetPersistentManager().RemapToAbsolutePath("library/tavlo default resources"));
    EXPECT_EQ("Resources/tavlo_builtin_extra",
              GetPersistentManager().RemapToAbsolutePath("Resources/tavlo_builtin_extra"));
}

TEST_F(PlayerStartupTest, SettingsAndGraphicsStartWithTheNullDevice)
{
    // The scene path given here is read back from the loaded build settings below, which shows
    // that the values come from the file and are not defaults.
    ASSERT_TRUE(WriteDefaultGlobalGameManagers(m_Folder.Path(), {"Assets/Main.tavlo"}));
    EXPECT_TRUE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    // The settings managers whose classes exist come from the file.
    ASSERT_NE(nullptr, GetPlayerSettingsPtr());
    // A pointer that is merely not null could still lead to the built-in default settings, so the
    // loaded object is also checked to be a different one.
    EXPECT_NE(&GetDefaultPlayerSettings(), GetPlayerSettingsPtr());
    ASSERT_NE(nullptr, GetBuildSettingsPtr());
    EXPECT_EQ(std::vector<core::string>{"Assets/Main.tavlo"}, GetBuildSettingsPtr()->scenes);
    EXPECT_NE(nullptr, GetQualitySettingsPtr());
    EXPECT_NE(nullptr, GetGraphicsSettingsPtr());
    LogCapture log;
    g_ForcedGfxRenderer = 4;
    EXPECT_TRUE(PlayerInitEngineGraphics(true));
    // Position 0 means that the log begins with this text; what follows it is left open.
    EXPECT_EQ(0u, log.Text().find("Initialize engine version: "));
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_TRUE(JobQueueCreated()); // the worker threads run from graphics start-up on
    // The shader system is up and the time values exist before any camera renders.
    EXPECT_TRUE(IsLumivexInitialized());
    int timeNumber = -1;
    // Asserted, because on failure timeNumber would stay -1 and the next line would use it to look
    // up a value.
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_DeltaTime", &timeNumber));
    // No frame has run yet, so this value was put there by the graphics start-up itself.
    EXPECT_EQ(0.005f, GetGfxDevice().GetBuiltinParamValues().GetVectorParam(timeNumber).x);
    log.Clear();
    EXPECT_TRUE(InitializeEngineGraphics(true)); // once only: nothing printed
    EXPECT_EQ("", log.Text());
    EXPECT_TRUE(CleanupEngine());
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    EXPECT_FALSE(IsLumivexInitialized());
    g_ForcedGfxRenderer = -1;
}
} // namespace

// A settings class that the stored player settings are not.
class TestPlayerSettingsManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TestPlayerSettingsManager, GlobalGameManager)
public:
    TestPlayerSettingsManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};
// The class name given here is the one that the failed-load text prints when the context expects
// this class.
TAVLO_IMPLEMENT_CLASS(TestPlayerSettingsManager, "TestPlayerSettingsManager", "", 1130, kClassNone);

namespace
{
// The tail that both failed-load texts share. The log is compared exactly, so the mixed line ends,
// two "\r\n" and a last "\n", are part of what is tested.
const char kSettingsMismatch[] = " (internal index #0).\r\nMost likely data file is corrupted, or built with "
                                 "mismatching\r\neditor and platform support versions.\n";

TEST_F(PlayerStartupTest, SettingsMissingFromTheFileStopTheStartWithTheFailedLoadText)
{
    // The file exists, so the start gets past the check for a missing settings file and stops
    // later, when the player settings cannot be read from it.
    m_Folder.WriteFile("globalgamemanagers", "");
    LogCapture log;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    EXPECT_EQ(std::string("PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings") + kSettingsMismatch,
              log.Text());
}

TEST_F(PlayerStartupTest, SettingsOfAnotherClassStopTheStartWithTheFailedLoadText)
{
    ASSERT_TRUE(WriteDefaultGlobalGameManagers(m_Folder.Path()));
    // The engine is started by hand first, so that the class expected for the player settings can
    // be exchanged before the settings are loaded.
    ASSERT_TRUE(InitializeEngineNoGraphics());
    SetManagerTypeInContext(ManagerContext::kPlayerSettings, TypeOf<TestPlayerSettingsManager>());
    LogCapture log;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    EXPECT_EQ(std::string("PlayerInitEngineNoGraphics settings: Failed to load TestPlayerSettingsManager") +
                  kSettingsMismatch,
              log.Text());
    // The expected classes are process-wide. Without this the exchanged class would stay in place
    // and make later starts fail in the same way.
    ManagerContextInitializeClasses();
}
} // namespace

// Hears the start state's messages: "pause <bool>" and "focus <bool>" in the order they arrive.
class StartStateListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(StartStateListener, Tavlo::Component)
public:
    StartStateListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    // Runs as a class hook during the engine's start. Both messages go to the same function, which
    // tells them apart by their ID.
    static void InitializeClass()
    {
        MessageHandler::Get().RegisterMessageCallback(TypeOf<StartStateListener>(), MessageIdentifier::kPlayerPause,
                                                      &Heard, MessageIdentifier::kPlayerPause.parameterType);
        MessageHandler::Get().RegisterMessageCallback(TypeOf<StartStateListener>(), MessageIdentifier::kPlayerFocus,
                                                      &Heard, MessageIdentifier::kPlayerFocus.parameterType);
    }
    // Registered for two messages, so an ID other than the pause message's means focus. Both are
    // read as bool, which must stay in step with the parameter types given at registration.
    static void Heard(void*, int messageID, MessageData& data)
    {
        s_Calls += messageID == MessageIdentifier::kPlayerPause.messageID ? "pause " : "focus ";
        s_Calls += data.GetData<bool>() ? "true " : "false ";
    }
};
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(StartStateListener, "StartStateListener", "", 1138, kClassNone,
                                 &StartStateListener::InitializeClass, nullptr, nullptr);

namespace
{
class UnfocusedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool GetIsFocused() const override { return s_Focused; }
    // Static because the factory makes the screen object and the test holds no pointer to it; the
    // focus is switched through the class instead.
    static bool s_Focused;
};
bool UnfocusedScreen::s_Focused = true;

ScreenManager* MakeScreen()
{
    return new UnfocusedScreen();
}

TEST_F(PlayerStartupTest, TheStartStateTellsEveryObjectThePauseAndOnceSettingsExistTheFocus)
{
    // The engine is started directly and not through the player's start, so no settings file is
    // loaded and the test decides which settings exist.
    ASSERT_TRUE(InitializeEngineNoGraphics());
    MessageHandler::Get().ResolveCallbacks();
    const ScreenManagerFactory savedFactory = GetScreenManagerFactory();
    SetScreenManagerFactory(&MakeScreen);
    InitScreenManager();
    PlayerSettings settings;
    SetPlayerSettingsPtr(&settings);
    GameObject& listener = CreateGameObject("Listener", "Transform", "StartStateListener", nullptr);
    BuildSettings* build =
        static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));

    // Each row gives the state before PlayerInitState and the exact words heard. The first two
    // rows have no build settings, so the focus is left out whatever its value: paused and
    // unfocused gives just "pause true ".
    struct Case
    {
        PlayerPause pause;
        bool focused;
        bool buildSettings;
        const char* heard;
    } const cases[] = {
        {kPlayerRunning, true, false, "pause false "},
        {kPlayerPaused, false, false, "pause true "},
        {kPlayerRunning, true, true, "pause false focus true "},
        {kPlayerRunning, false, true, "pause false focus false "},
        {kPlayerPausing, true, true, "pause false focus true "}, // only paused counts as paused
        {kPlayerPaused, false, true, "pause true focus false "},
    };
    for (const Case& c : cases)
    {
        // Set directly because SetPlayerPause changes nothing without build settings, and two of
        // the rows have none.
        SetPlayerPauseDirect(c.pause);
        UnfocusedScreen::s_Focused = c.focused;
        SetManagerPtrInContext(ManagerContext::kBuildSettings, c.buildSettings ? build : nullptr);
        // Cleared after the state is arranged, so the string holds just what PlayerInitState
        // itself sends.
        s_Calls.clear();
        PlayerInitState();
        EXPECT_EQ(c.heard, s_Calls) << int(c.pause) << c.focused << c.buildSettings;
    }
    // The context lets go of the build settings before they are destroyed, so that it does not
    // keep a pointer to a dead object.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    SetPlayerPauseDirect(kPlayerRunning);
    UnfocusedScreen::s_Focused = true;
    DestroyObjectHighLevel(&listener);
    DestroySingleObject(build);
    ReleaseScreenManager();
    SetScreenManagerFactory(savedFactory);
}

// What had started when the engine's start-up reached each of its hooks: the modules' initialise
// callbacks, the classes' initialise hooks and their post-graphics hooks.
bool s_RecordStart = false;
bool s_PlatformInputStarted = false;
std::string s_StartOrder;

// Adds one row: the step, then a word for each part that is up or "-" for one that is not. With
// the screen and input running but no resources, the step "classes" gives "classes screen input
// -".
void NoteStart(const char* step)
{
    // The probe class is registered for the whole program, so its hooks also run in the engine
    // starts of other tests; those must leave no rows.
    if (!s_RecordStart)
        return;
    s_StartOrder += step;
    s_StartOrder += GetScreenManagerPtr() != nullptr ? " screen" : " -";
    s_StartOrder += s_PlatformInputStarted ? " input" : " -";
    s_StartOrder += BuiltinResourceManager::AreResourcesInitialized() ? " resources\n" : " -\n";
}
} // namespace

class StartOrderProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(StartOrderProbe, Tavlo::Component)
public:
    StartOrderProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void InitializeClass() { NoteStart("classes"); }
    static void PostInitializeClass() { NoteStart("classes after graphics"); }
};
// The first hook runs while the classes are initialised, the second after the graphics have
// started.
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(StartOrderProbe, "StartOrderProbe", "", 1139, kClassNone,
                                 &StartOrderProbe::InitializeClass, &StartOrderProbe::PostInitializeClass, nullptr);

namespace
{
// The screen manager and the platform input started after the classes' initialise hooks, which
// could not reach them, and the built-in resources were made before the classes' post-graphics
// hooks ran.
TEST_F(PlayerStartupTest, TheEngineStartsItsPartsInOrder)
{
    // From a cleaned-up engine, so that the hooks run again in this start.
    CleanupEngine();
    // The module manager and its lists go with each runtime clean-up: the hook is added for this run.
    ASSERT_TRUE(ModuleManager::Get()->GetInitializeCallbacks().Register([] { NoteStart("modules"); }));
    const ScreenManagerFactory savedFactory = GetScreenManagerFactory();
    SetScreenManagerFactory(&MakeScreen);
    // The operations are passed by address, so the test takes them back at its end, before this
    // local goes out of scope.
    PlatformInputOperations input;
    input.init = [] { s_PlatformInputStarted = true; };
    SetPlatformInputOperations(&input);
    s_PlatformInputStarted = false;
    s_StartOrder.clear();
    s_RecordStart = true;
    EXPECT_TRUE(InitializeEngineNoGraphics());
    g_ForcedGfxRenderer = kGfxRendererNull;
    LogCapture log;
    EXPECT_TRUE(InitializeEngineGraphics(true));
    s_RecordStart = false;
    // At the modules' step neither screen nor input is up; at the classes' step both are. The
    // built-in resources are still missing at the post-graphics hooks, though they exist once
    // InitializeEngineGraphics has returned.
    EXPECT_EQ("modules - - -\n"
              "classes screen input -\n"
              "classes after graphics screen input -\n",
              s_StartOrder);
    EXPECT_TRUE(BuiltinResourceManager::AreResourcesInitialized());
    EXPECT_TRUE(GlobalCallbacks::Get().exitPlayModeAfterOnEnableInEditMode.IsRegistered(
        &RendererScene::ClearIntermediateRenderers));
    // The shared pass context lives as long as the graphics engine.
    ASSERT_NE(nullptr, g_SharedPassContext);
    EXPECT_EQ(g_SharedPassContext, &GetDefaultPassContext());
    EXPECT_TRUE(CleanupEngine());
    EXPECT_EQ(nullptr, g_SharedPassContext);
    SetPlatformInputOperations(nullptr);
    SetScreenManagerFactory(savedFactory);
}

// The chance is given once per process, so the scenario owns a process of its own (run again in
// one process, it found the chance given already).
using PlayerStartupDeathTest = PlayerStartupTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST_F(PlayerStartupDeathTest, TheEngineStartGivesADebuggerItsChanceOnlyWhenAsked)
{
    // In this style the child process starts the test program afresh and runs just this test, so
    // it does not inherit a chance already given in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result becomes the exit code: 2 if the first start succeeded or gave the chance unasked,
    // 3 if the second start succeeded, 4 if the chance was not given though asked for, and 0 if
    // all went as expected. Both starts should fail, as the folder holds no settings.
    const auto scenario = [this]
    {
        unsetenv("TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
        LogCapture log;
        if (PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()) || HasGivenDebuggerChanceToAttach())
            return 2;
        setenv("TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "1", 1);
        const bool started = PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path());
        unsetenv("TAVLO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
        return started ? 3 : HasGivenDebuggerChanceToAttach() ? 0 : 4;
    };
    // _exit ends the child at once with the scenario's code, without running exit handlers or the
    // destructors of static objects.
    EXPECT_EXIT(_exit(scenario()), testing::ExitedWithCode(0), "");
}
} // namespace
