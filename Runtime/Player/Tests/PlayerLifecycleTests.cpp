#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
std::string s_Calls;

class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = gPlayerLoopCallbacks;
        gPlayerLoopCallbacks = PlayerLoopCallbacks();
        s_Calls.clear();
    }
    void TearDown() override { gPlayerLoopCallbacks = m_Saved; }
    PlayerLoopCallbacks m_Saved;
};

TEST_F(PlayerLoopTest, SlotsRunInPhaseOrderAndEventSlotsAreLeftToTheirCallers)
{
    PlayerLoopCallbacks& s = gPlayerLoopCallbacks;
    s.PostLateUpdateProfilerEndFrame = [] { s_Calls += "profiler "; };
    s.PostLateUpdatePlayerSendFramePostPresent = [] { s_Calls += "postpresent "; };
    s.PostLateUpdateUpdateResolution = [] { s_Calls += "resolution "; };
    s.PostLateUpdateClearImmediateRenderers = [] { s_Calls += "clear "; };
    s.PostLateUpdateVRPostPresent = [] { s_Calls += "vr-event "; };
    s.UpdateScriptRunBehaviourUpdate = [] { s_Calls += "update "; };
    s.InitializationSynchronizeState = [] { s_Calls += "state "; };
    s.InitializationSynchronizeInputs = [] { s_Calls += "inputs "; };
    s.PostLateUpdateUpdateAudio = [] { s_Calls += "audio "; };
    s.PostLateUpdateDirectorLateUpdate = [] { s_Calls += "director "; };
    s.FrameEventsVRBeginFrame = [] { s_Calls += "frame-event "; };
    PlayerLoop();
    EXPECT_EQ("inputs state update director audio clear postpresent resolution profiler ", s_Calls);
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopTest, ARecursiveCallLogsAndRunsNothing)
{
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
        GlobalCallbacks::Get().playerPauseChanged.Register(Record);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().playerPauseChanged.Unregister(Record);
        SetPlayerPauseDirect(kPlayerRunning);
        SetPlayerSettingsPtr(nullptr);
        GetInputManager().CancelQuitApplication();
    }
    static void Record(bool paused) { s_Calls += paused ? "paused " : "running "; }
    PlayerSettings m_Settings;
};

TEST_F(PauseTest, StateChangesAndTheirEvents)
{
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause()); // no settings: nothing changes
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_FALSE(GetInputManager().GetShouldQuit());

    SetPlayerSettingsPtr(&m_Settings);
    SetPlayerPause(kPlayerPausing, true);
    EXPECT_EQ(kPlayerPausing, GetPlayerPause());
    EXPECT_EQ("", s_Calls); // pausing sends nothing
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPausing, true); // ignored while paused
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ("paused ", s_Calls);
    EXPECT_FALSE(GetPlayerShouldRunInBackground());
    m_Settings.runInBackground = true;
    EXPECT_TRUE(GetPlayerShouldRunInBackground());
}

TEST_F(PauseTest, CleanupQuitsOnceSettingsExistAndRunsThePlayerQuitCallbacks)
{
    SetPlayerSettingsPtr(&m_Settings);
    static int s_Quit;
    s_Quit = 0;
    GlobalCallbacks::Get().playerQuit.Register([] { ++s_Quit; });
    EXPECT_TRUE(PlayerCleanup(false));
    EXPECT_EQ(1, s_Quit);
    EXPECT_TRUE(GetInputManager().GetShouldQuit());
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr()); // the settings go with the engine
    GlobalCallbacks::Get().playerQuit.Clear();
}

class PlayerStartupTest : public RuntimeStartupTest
{
protected:
    void TearDown() override
    {
        SetPlayerSettingsPtr(nullptr);
        RuntimeStartupTest::TearDown();
    }
    TemporaryFolder m_Folder;
};

// The data archive of the folder holding the given files.
void WriteDataArchive(TemporaryFolder& folder, const std::vector<std::string>& names)
{
    std::vector<archivetest::NodeData> nodes;
    for (const std::string& name : names)
        nodes.push_back({name, archivetest::Bytes{'x'}});
    const archivetest::Bytes bytes = archivetest::WriteCurrentArchive(nodes, archivetest::CurrentOptions());
    folder.WriteFile("data.tavlo3d", std::string(bytes.begin(), bytes.end()));
}

TEST_F(PlayerStartupTest, AFolderWithoutGlobalGameManagersStopsAfterTheEngineStarted)
{
    // The archive is mounted before the settings file is looked for; it does not hold one either.
    WriteDataArchive(m_Folder, {"level0"});
    LogCapture log;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    EXPECT_EQ("No GlobalGameManagers file was found, quitting player!\n", log.Text());
    EXPECT_NE(nullptr, GetFileSystem().DataArchiveFileSystem());
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdateMemoryFrameMaintenance); // the frame table is filled
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
}

TEST_F(PlayerStartupTest, GlobalGameManagersInsideTheDataArchiveAreFound)
{
    WriteDataArchive(m_Folder, {"globalgamemanagers"});
    LogCapture log;
    EXPECT_TRUE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    EXPECT_EQ("", log.Text());
}

TEST_F(PlayerStartupTest, TheBuiltinResourcesAreRemappedBeforeTheEngineStarts)
{
    PersistentManager& manager = GetPersistentManager();
    const auto clearRemaps = [&manager]
    {
        manager.SetPathRemap("library/tavlo default resources", "");
        manager.SetPathRemap("resources/tavlo_builtin_extra", "");
    };
    clearRemaps();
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
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.PathOf("Contents")));
    EXPECT_EQ(m_Folder.PathOf("Contents/Resources/tavlo default resources"),
              GetPersistentManager().RemapToAbsolutePath("library/tavlo default resources"));
    EXPECT_EQ("Resources/tavlo_builtin_extra",
              GetPersistentManager().RemapToAbsolutePath("Resources/tavlo_builtin_extra"));
}

TEST_F(PlayerStartupTest, SettingsAndGraphicsStartWithTheNullDevice)
{
    m_Folder.WriteFile("globalgamemanagers", "");
    EXPECT_TRUE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    ASSERT_NE(nullptr, GetPlayerSettingsPtr());
    EXPECT_STREQ("unknown", GetPlayerSettingsPtr()->companyName.c_str());
    LogCapture log;
    g_ForcedGfxRenderer = 4;
    EXPECT_TRUE(PlayerInitEngineGraphics(true));
    EXPECT_EQ(0u, log.Text().find("Initialize engine version: "));
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_TRUE(JobQueueCreated()); // the worker threads run from graphics start-up on
    log.Clear();
    EXPECT_TRUE(InitializeEngineGraphics(true)); // once only: nothing printed
    EXPECT_EQ("", log.Text());
    EXPECT_TRUE(CleanupEngine());
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    g_ForcedGfxRenderer = -1;
}
} // namespace

// Tests stand in the settings class and a file server: once the settings slot has a class, the
// engine start loads the settings managers from "globalgamemanagers" and reports what fails.
class TestPlayerSettingsManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TestPlayerSettingsManager, GlobalGameManager)
public:
    TestPlayerSettingsManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};
TAVLO_IMPLEMENT_CLASS(TestPlayerSettingsManager, "TestPlayerSettingsManager", "", 1130, kClassNone);

namespace
{
TEST_F(PlayerStartupTest, SettingsOfAKnownClassAreLoadedFromTheFile)
{
    m_Folder.WriteFile("globalgamemanagers", "");
    ASSERT_TRUE(InitializeEngineNoGraphics());
    // Every settings slot needs a class before the settings are read from the file.
    const int slots[] = {ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
                         ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
                         ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager};
    for (int slot : slots)
        if (GetManagerContext().m_ManagerTypes[slot] == nullptr || slot == ManagerContext::kPlayerSettings)
            SetManagerTypeInContext(slot, TypeOf<TestPlayerSettingsManager>());
    LogCapture log;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder.Path(), m_Folder.Path()));
    EXPECT_EQ(
        "PlayerInitEngineNoGraphics settings: Failed to load TestPlayerSettingsManager (internal index #0).\r\n"
        "Most likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.\n",
        log.Text());
    ManagerContextInitializeClasses();
}
} // namespace
