#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <unistd.h>

#include <chrono>

#include "Platform/Linux/LinuxPlayer.h"
#include "Platform/Linux/PlayerPrefsLinux.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/XmlPreferenceStore.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/CaptureScreenshot.h"
#include "Runtime/Player/FrameCaptureList.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"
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
        bool refused = false; // said on the console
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
        // Numbers outside 32 bits wrapped into other values (99999999999 became 1215752191,
        // 4294967496 a height of 200): they are ignored, with a message.
        {{"-screen-width", "99999999999"}, -1, -1, -1, -1, -1, true},
        {{"-screen-height", "4294967496"}, -1, -1, -1, -1, -1, true},
        {{"-screen-fullscreen", "4294967297"}, -1, -1, -1, -1, -1, true},
        {{"-monitor", "4294967298"}, -1, -1, -1, -1, -1, true},
        {{"-screen-quality", "4294967299"}, -1, -1, -1, -1, -1, true},
        {{"-screen-width", "2147483647"}, -1, 2147483647, -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        GetPlayerPrefsStore().DeleteAll();
        SetArguments(c.arguments);
        LogCapture log;
        const StartupScreenOptions options = ParseStartupScreenOptions();
        const std::string name = std::string(c.arguments[0]) + " " + c.arguments[1];
        const std::string message =
            std::string("Ignoring ") + c.arguments[0] + " " + c.arguments[1] + ": the number is out of range\n";
        EXPECT_EQ(c.refused ? message : std::string(), log.Text()) << name;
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

TEST_F(StartupOptionsTest, CommandLineFrameRunOptions)
{
    char current[4096];
    ASSERT_NE(nullptr, getcwd(current, sizeof(current)));
    const std::string here = current;
    struct Case
    {
        std::vector<const char*> arguments;
        bool noWindow;
        double step;
        int quitAfter;
        std::vector<int> frames;
        std::string folder;
        std::string console;
    };
    const char kNoCapture[] = "Ignoring -capture-frames: there is no window to capture (-batchmode or -nographics)\n";
    const Case cases[] = {
        {{}, false, 0, 0, {}, "", ""},
        {{"-frame-step", "0.0166666667", "-quit-after-frames", "61"}, false, 0.0166666667, 61, {}, "", ""},
        {{"-FRAME-STEP", "1", "-Quit-After-Frames", "2147483647"}, false, 1.0, 2147483647, {}, "", ""},
        {{"-frame-step", "0.5e-1"}, false, 0.05, 0, {}, "", ""},
        // Steps of no time, of more than a second, and anything that is not wholly a number.
        {{"-frame-step", "0"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -frame-step 0: not a number of seconds above 0 and at most 1\n"},
        {{"-frame-step", "1.5"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -frame-step 1.5: not a number of seconds above 0 and at most 1\n"},
        {{"-frame-step", "nan"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -frame-step nan: not a number of seconds above 0 and at most 1\n"},
        {{"-frame-step", "inf"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -frame-step inf: not a number of seconds above 0 and at most 1\n"},
        {{"-frame-step", "0.01s"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -frame-step 0.01s: not a number of seconds above 0 and at most 1\n"},
        {{"-frame-step", " "},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -frame-step  : not a number of seconds above 0 and at most 1\n"},
        // A value that begins with '-' is the next option: the switch has none.
        {{"-frame-step", "-0.1", "-quit-after-frames"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -frame-step: it needs a value\nIgnoring -quit-after-frames: it needs a value\n"},
        {{"-quit-after-frames", "0"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -quit-after-frames 0: not a whole number of 1 or more\n"},
        {{"-quit-after-frames", "12abc"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -quit-after-frames 12abc: not a whole number of 1 or more\n"},
        {{"-quit-after-frames", "+3"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -quit-after-frames +3: not a whole number of 1 or more\n"},
        {{"-quit-after-frames", "4294967357"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -quit-after-frames 4294967357: the number is out of range\n"},
        {{"-capture-frames", "1,60", "-capture-folder", "/tmp/shots"}, false, 0, 0, {1, 60}, "/tmp/shots", ""},
        {{"-capture-folder", "/tmp/shots", "-capture-frames", "60", "1"}, false, 0, 0, {60, 1}, "/tmp/shots", ""},
        {{"-capture-frames", "1,,x,0,7,", "-capture-folder", "/tmp/shots"},
         false,
         0,
         0,
         {1, 7},
         "/tmp/shots",
         "Ignoring -capture-frames x: not a whole number of 1 or more\n"
         "Ignoring -capture-frames 0: not a whole number of 1 or more\n"},
        {{"-capture-frames", "1", "-capture-folder", "shots"}, false, 0, 0, {1}, here + "/shots", ""},
        {{"-capture-frames", "1"}, false, 0, 0, {}, "", "Ignoring -capture-frames: no -capture-folder given\n"},
        {{"-capture-frames", "1", "-capture-folder"},
         false,
         0,
         0,
         {},
         "",
         "Ignoring -capture-folder: it needs a value\nIgnoring -capture-frames: no -capture-folder given\n"},
        {{"-capture-frames", "1", "-capture-folder", "/tmp/shots", "-frame-step", "0.02"},
         true,
         0.02,
         0,
         {},
         "",
         kNoCapture},
        {{"-capture-folder", "/tmp/shots"}, false, 0, 0, {}, "", ""},
    };
    for (const Case& c : cases)
    {
        SetArguments(c.arguments);
        std::string name;
        for (const char* argument : c.arguments)
            name += std::string(argument) + " ";
        LogCapture log;
        const FrameRunOptions options = ParseFrameRunOptions(c.noWindow);
        EXPECT_EQ(c.console, log.Text()) << name;
        EXPECT_EQ(c.step, options.frameStep) << name;
        EXPECT_EQ(c.quitAfter, options.quitAfterFrames) << name;
        EXPECT_EQ(c.frames, options.captureFrames) << name;
        EXPECT_EQ(c.folder, options.captureFolder) << name;
        EXPECT_TRUE(options.framePacing) << name;
    }
    SetArguments({"-frame-step", "0.02", "-no-frame-pacing"});
    LogCapture log;
    const FrameRunOptions unpaced = ParseFrameRunOptions(true);
    EXPECT_EQ("", log.Text());
    EXPECT_EQ(0.02, unpaced.frameStep);
    EXPECT_FALSE(unpaced.framePacing);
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

// A second main loop in one process ran no frame and never ended: the first loop's quit stayed set.
TEST_F(MainLoopTest, ALoopRunAgainRunsItsFramesAndEndsOnItsOwnQuit)
{
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        GetInputManager().CancelQuitApplication();
        SetPlayerPauseDirect(kPlayerRunning); // the clean-up paused the player
        s_Frames = s_Quits = 0;
        s_QuitAtFrame = 2;
        RunLumbrelMainLoop();
        EXPECT_EQ(2, s_Frames);
        EXPECT_EQ(1, s_Quits);
    }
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

class FrameSwitchLoopTest : public MainLoopTest
{
protected:
    void TearDown() override
    {
        ApplyFrameRunOptions(FrameRunOptions());
        MainLoopTest::TearDown();
    }
    // Records the frames that found a capture queued, taking each at once (it fails without a
    // device, which drops it).
    static void CountFrameAndTakeCapture()
    {
        CountFrame();
        if (!IsScreenshotQueued())
            return;
        s_CaptureQueuedAtFrames.push_back(s_Frames);
        LogCapture log;
        UpdateCaptureScreenshot();
    }
    static std::vector<int> s_CaptureQueuedAtFrames;
};
std::vector<int> FrameSwitchLoopTest::s_CaptureQueuedAtFrames;

TEST_F(FrameSwitchLoopTest, TheFrameSwitchesCaptureTheListedFramesAndCloseAfterTheCount)
{
    FrameRunOptions options;
    options.frameStep = 0.025;
    options.quitAfterFrames = 5;
    options.captureFrames = {4, 2, 9};
    options.captureFolder = m_Folder.PathOf("made/on/demand");
    ApplyFrameRunOptions(options);
    EXPECT_EQ(0.025, TimeManager::GetFrameStep());
    EXPECT_TRUE(IsDirectoryCreated(options.captureFolder));
    EXPECT_EQ(options.captureFolder + "/frame-0004.png", FrameCapturePath(4));
    EXPECT_EQ("", FrameCapturePath(5));
    gPlayerLoopCallbacks.UpdateScriptRunBehaviourUpdate = CountFrameAndTakeCapture;
    s_CaptureQueuedAtFrames.clear();
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        GetInputManager().CancelQuitApplication();
        SetPlayerPauseDirect(kPlayerRunning);
        s_Frames = s_Quits = 0;
        LogCapture log;
        RunLumbrelMainLoop();
        // Closed through the clean-up after frame 5, counted again from 1 in a second loop.
        EXPECT_EQ(5, s_Frames);
        EXPECT_EQ(1, s_Quits);
        EXPECT_NE(std::string::npos, log.Text().find("Closing after 5 frames\n")) << log.Text();
    }
    EXPECT_EQ((std::vector<int>{2, 4, 2, 4}), s_CaptureQueuedAtFrames);

    // Off again: no count, no list, the real clock.
    ApplyFrameRunOptions(FrameRunOptions());
    EXPECT_EQ(0.0, TimeManager::GetFrameStep());
    EXPECT_EQ("", FrameCapturePath(2));
    s_Frames = s_Quits = 0;
    s_QuitAtFrame = 7;
    GetInputManager().CancelQuitApplication();
    SetPlayerPauseDirect(kPlayerRunning);
    RunLumbrelMainLoop();
    EXPECT_EQ(7, s_Frames);
}

// A folder that cannot be made drops the list with a message rather than failing every capture.
TEST_F(FrameSwitchLoopTest, ACaptureFolderThatCannotBeMadeDropsTheList)
{
    m_Folder.WriteFile("plain-file", "");
    FrameRunOptions options;
    options.captureFrames = {1};
    options.captureFolder = m_Folder.PathOf("plain-file/shots");
    LogCapture log;
    ApplyFrameRunOptions(options);
    EXPECT_EQ("Ignoring -capture-frames: cannot make the folder " + options.captureFolder + "\n", log.Text());
    EXPECT_EQ("", FrameCapturePath(1));
}

// The server's idle time (since the last input or screen-saver reset), through the screen-saver
// extension's client library, opened at run time since nothing else needs it; -1 without it.
class ScreenSaverIdle
{
public:
    explicit ScreenSaverIdle(Display* display) : m_Display(display)
    {
        m_Library = dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL);
        if (m_Library != nullptr)
            m_Query = reinterpret_cast<QueryFunction>(dlsym(m_Library, "XScreenSaverQueryInfo"));
    }
    ~ScreenSaverIdle()
    {
        if (m_Library != nullptr)
            dlclose(m_Library);
    }
    bool Available() const { return m_Query != nullptr; }
    long Milliseconds() const
    {
        Info info = {};
        if (m_Query == nullptr || m_Query(m_Display, DefaultRootWindow(m_Display), &info) == 0)
            return -1;
        return long(info.idle);
    }

private:
    // The extension's record, as its header lays it out.
    struct Info
    {
        Window window;
        int state;
        int kind;
        unsigned long tilOrSince;
        unsigned long idle;
        unsigned long eventMask;
    };
    using QueryFunction = int (*)(Display*, Drawable, Info*);
    Display* m_Display;
    void* m_Library = nullptr;
    QueryFunction m_Query = nullptr;
};

class ScreenSaverLoopTest : public MainLoopTest
{
protected:
    // Paused until the idle time has grown past the mark (or a generous bound passed), then resumed.
    static void WatchWhilePaused()
    {
        const long idle = s_Idle->Milliseconds();
        s_LongestPausedIdle = std::max(s_LongestPausedIdle, idle);
        if (idle >= kIdleWanted || Clock::now() > s_Deadline)
        {
            SetPlayerPause(kPlayerRunning, true);
            s_Resumed = true;
            s_Deadline = Clock::now() + std::chrono::seconds(10);
        }
    }
    // Running again: frames until a reset reached the server (the player's connection is another
    // one than the probe's), then the game quits.
    static void WatchFrame()
    {
        CountFrame();
        if (s_Frames == s_PauseAtFrame)
            s_Deadline = Clock::now() + std::chrono::seconds(10);
        if (!s_Resumed)
            return;
        s_IdleAfterResume = s_Idle->Milliseconds();
        if ((s_IdleAfterResume >= 0 && s_IdleAfterResume < kIdleWanted) || Clock::now() > s_Deadline)
        {
            s_Resumed = false;
            GetInputManager().QuitApplication();
        }
    }

    using Clock = std::chrono::steady_clock;
    static constexpr long kIdleWanted = 300;
    static const ScreenSaverIdle* s_Idle;
    static long s_LongestPausedIdle, s_IdleAfterResume;
    static bool s_Resumed;
    static Clock::time_point s_Deadline;
};
const ScreenSaverIdle* ScreenSaverLoopTest::s_Idle = nullptr;
long ScreenSaverLoopTest::s_LongestPausedIdle = -1;
long ScreenSaverLoopTest::s_IdleAfterResume = -1;
bool ScreenSaverLoopTest::s_Resumed = false;
ScreenSaverLoopTest::Clock::time_point ScreenSaverLoopTest::s_Deadline;

// The loop reset the screen saver on every pass, paused or not, so a paused game kept it off.
TEST_F(ScreenSaverLoopTest, TheScreenSaverIsHeldOffWhileRunningAndAllowedWhilePaused)
{
    XvfbServer server;
    START_XVFB_OR_SKIP(server, 640, 480, false);
    Display* probe = XOpenDisplay(server.GetDisplayName().c_str());
    ASSERT_NE(nullptr, probe);
    ScreenSaverIdle idle(probe);
    if (!idle.Available() || idle.Milliseconds() < 0)
    {
        XCloseDisplay(probe);
        GTEST_SKIP() << "no screen-saver extension to read the idle time with";
    }
    s_Idle = &idle;
    const char* previous = getenv("DISPLAY");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("DISPLAY", server.GetDisplayName().c_str(), 1);
    {
        ScreenManagerLinux screen;
        ASSERT_TRUE(screen.Init(true, 320, 240, false, -1, -1, false));
        GlobalCallbacks::Get().whilePaused.Unregister(CountPaused);
        GlobalCallbacks::Get().whilePaused.Register(WatchWhilePaused);
        gPlayerLoopCallbacks.UpdateScriptRunBehaviourUpdate = WatchFrame;
        s_PauseAtFrame = 2;
        RunLumbrelMainLoop();
        GlobalCallbacks::Get().whilePaused.Unregister(WatchWhilePaused);
    }
    if (previous != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    s_Idle = nullptr;
    XCloseDisplay(probe);
    EXPECT_EQ(1, s_Quits);
    // Paused: nothing reset the idle time, so the server could start the saver.
    EXPECT_GE(s_LongestPausedIdle, kIdleWanted);
    // Running again: the passes reset it.
    EXPECT_GE(s_IdleAfterResume, 0);
    EXPECT_LT(s_IdleAfterResume, kIdleWanted);
}
} // namespace
