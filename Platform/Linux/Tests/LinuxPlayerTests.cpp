#include <gtest/gtest.h>

#include "Platform/Linux/LinuxPlayer.h"
#include "Platform/Linux/PlayerPrefsLinux.h"
#include "Platform/Linux/XmlPreferenceStore.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The command line keeps the pointers it is given: they must outlive the test.
void SetArguments(const std::vector<const char*>& arguments)
{
    static std::vector<const char*> s_Arguments;
    s_Arguments = arguments;
    s_Arguments.insert(s_Arguments.begin(), "Lumbrel");
    SetupArgv(int(s_Arguments.size()), s_Arguments.data());
}

class StartupOptionsTest : public testing::Test
{
protected:
    void SetUp() override { GetPlayerPrefsStore().DeleteAll(); }
    void TearDown() override
    {
        GetPlayerPrefsStore().DeleteAll();
        SetArguments({});
    }
};

TEST_F(StartupOptionsTest, CommandLineScreenOptions)
{
    struct Case
    {
        std::vector<const char*> arguments;
        int fullscreen, width, height, quality, monitor;
    };
    const Case cases[] = {
        {{"-screen-width", "299", "-screen-height", "199"}, -1, -1, -1, -1, -1},
        {{"-screen-width", "300", "-screen-height", "200"}, -1, 300, 200, -1, -1},
        {{"-monitor", "0"}, -1, -1, -1, -1, -1},
        {{"-monitor", "1"}, -1, -1, -1, -1, 0},
        // A monitor number of the lowest int (a value after white space) overflowed counting from 0.
        {{"-monitor", " -2147483648"}, -1, -1, -1, -1, -1},
        {{"-screen-quality", "Beautiful"}, -1, -1, -1, 4, -1},
        {{"-screen-quality", "4"}, -1, -1, -1, 4, -1},
        {{"-screen-quality", "best"}, -1, -1, -1, 0, -1},
        {{"-screen-quality", "FANTASTIC"}, -1, -1, -1, 5, -1},
        {{"-screen-fullscreen", "0"}, 0, -1, -1, -1, -1},
        // An argument that begins with '-' is never a value.
        {{"-screen-width", "-800", "-screen-fullscreen", "-1"}, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        GetPlayerPrefsStore().DeleteAll();
        SetArguments(c.arguments);
        const StartupScreenOptions options = ParseStartupScreenOptions();
        const std::string name = std::string(c.arguments[0]) + " " + c.arguments[1];
        EXPECT_EQ(c.fullscreen, options.fullscreen) << name;
        EXPECT_EQ(c.width, options.width) << name;
        EXPECT_EQ(c.height, options.height) << name;
        EXPECT_EQ(c.quality, options.quality) << name;
        EXPECT_EQ(c.monitor, options.monitor) << name;
        EXPECT_EQ(c.fullscreen >= 0, PlayerPrefs::HasKey("Screenmanager Is Fullscreen mode")) << name;
    }
}

TEST_F(StartupOptionsTest, ResolutionDecision)
{
    StartupScreenOptions none;
    // Nothing stored, native full screen: the desktop's resolution.
    StartupResolution r = DecideStartupResolution(none, 1024, 768, true, true);
    EXPECT_EQ(-1, r.width);
    EXPECT_EQ(-1, r.height);
    EXPECT_TRUE(r.fullscreen);
    EXPECT_EQ(-1, PlayerPrefs::GetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(1, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 0));

    // Windowed by default: the default size.
    GetPlayerPrefsStore().DeleteAll();
    r = DecideStartupResolution(none, 1024, 768, false, true);
    EXPECT_EQ(1024, r.width);
    EXPECT_EQ(768, r.height);
    EXPECT_FALSE(r.fullscreen);
    EXPECT_EQ(-1, r.monitor);

    // Native from the stored choice: a command-line windowed run keeps the stored size rule.
    GetPlayerPrefsStore().DeleteAll();
    StartupScreenOptions windowed;
    windowed.fullscreen = 0;
    r = DecideStartupResolution(windowed, 1024, 768, true, true);
    EXPECT_EQ(-1, r.width);
    EXPECT_TRUE(r.fullscreen);

    // Only the width stored: not both, so still native.
    GetPlayerPrefsStore().DeleteAll();
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 640);
    r = DecideStartupResolution(none, 1024, 768, true, true);
    EXPECT_EQ(-1, r.width);

    // Both stored: they win, and the command line beats them.
    GetPlayerPrefsStore().DeleteAll();
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 640);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 480);
    PlayerPrefs::SetInt("TavloSelectMonitor", 2);
    r = DecideStartupResolution(none, 1024, 768, true, true);
    EXPECT_EQ(640, r.width);
    EXPECT_EQ(480, r.height);
    EXPECT_EQ(2, r.monitor);
    StartupScreenOptions given;
    given.width = 1280;
    given.monitor = 0;
    given.fullscreen = 0;
    r = DecideStartupResolution(given, 1024, 768, true, true);
    EXPECT_EQ(1280, r.width);
    EXPECT_EQ(480, r.height);
    EXPECT_FALSE(r.fullscreen);
    EXPECT_EQ(0, r.monitor);
    EXPECT_EQ(0, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 1));
    EXPECT_EQ(0, PlayerPrefs::GetInt("TavloSelectMonitor", -1));
}

class MainLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The clean-up synchronises the preferences: into this test's folder.
        setenv("XDG_CONFIG_HOME", m_Folder.Path().c_str(), 1);
        m_Settings.usePlayerLog = false; // the console stays on this test's standard output
        SetPlayerSettingsPtr(&m_Settings);
        // Pause changes need build settings.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_BuildSettings);
        gPlayerLoopCallbacks.UpdateScriptRunBehaviourUpdate = CountFrame;
        GlobalCallbacks::Get().playerQuit.Register(CountQuit);
        GlobalCallbacks::Get().whilePaused.Register(CountPaused);
        s_Frames = s_Quits = s_Paused = 0;
        s_QuitAtFrame = -1;
        s_PauseAtFrame = -1;
        GetInputManager().CancelQuitApplication();
    }
    void TearDown() override
    {
        gPlayerLoopCallbacks.UpdateScriptRunBehaviourUpdate = nullptr;
        GlobalCallbacks::Get().playerQuit.Unregister(CountQuit);
        GlobalCallbacks::Get().whilePaused.Unregister(CountPaused);
        GetInputManager().CancelQuitApplication();
        SetPlayerPauseDirect(kPlayerRunning);
        SetPlayerSettingsPtr(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    }
    static void CountFrame()
    {
        ++s_Frames;
        if (s_Frames == s_PauseAtFrame)
            SetPlayerPause(kPlayerPausing, true);
        if (s_Frames == s_QuitAtFrame)
            GetInputManager().QuitApplication();
    }
    static void CountQuit() { ++s_Quits; }
    static void CountPaused()
    {
        // The game resumes from the paused state after a few passes and then quits.
        if (++s_Paused == 3)
        {
            SetPlayerPause(kPlayerRunning, true);
            s_QuitAtFrame = s_Frames + 2;
        }
    }

    TemporaryFolder m_Folder;
    PlayerSettings m_Settings;
    BuildSettings m_BuildSettings{kMemBaseObject, kCreateObjectDefault};
    static int s_Frames, s_Quits, s_Paused, s_QuitAtFrame, s_PauseAtFrame;
};
int MainLoopTest::s_Frames, MainLoopTest::s_Quits, MainLoopTest::s_Paused, MainLoopTest::s_QuitAtFrame,
    MainLoopTest::s_PauseAtFrame;

TEST_F(MainLoopTest, AQuitDuringAFrameRunsOneCleanupAndEndsTheLoop)
{
    s_QuitAtFrame = 3;
    RunLumbrelMainLoop();
    EXPECT_EQ(3, s_Frames);
    EXPECT_EQ(1, s_Quits);
}

// Regression: a quit flag found set at the start of a frame step ended the loop without the
// player's clean-up.
TEST_F(MainLoopTest, AQuitSetBeforeTheFrameStillRunsTheCleanup)
{
    GetInputManager().QuitApplication();
    RunLumbrelMainLoop();
    EXPECT_EQ(0, s_Frames);
    EXPECT_EQ(1, s_Quits);
}

TEST_F(MainLoopTest, PausingRunsOneMoreFrameThenOnlyThePausedCallbacks)
{
    s_PauseAtFrame = 2;
    RunLumbrelMainLoop();
    // Frame 2 sets pausing, frame 3 still runs (and turns it into paused), three paused passes,
    // then two frames after resuming.
    EXPECT_EQ(3, s_Paused);
    EXPECT_EQ(5, s_Frames);
    EXPECT_EQ(1, s_Quits);
}
} // namespace
