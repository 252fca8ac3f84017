#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/CursorsOSX.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The option parser keeps the vector it was given.
void SetArguments(std::vector<const char*> arguments)
{
    static std::vector<const char*> s_Arguments;
    s_Arguments = std::move(arguments);
    s_Arguments.insert(s_Arguments.begin(), "Marrowyn");
    SetupArgv(int(s_Arguments.size()), s_Arguments.data());
}

TEST(MarrowynTimer, IntervalIsOneOverTheRateAndTheMinimumForNoRate)
{
    EXPECT_DOUBLE_EQ(1.0 / 30, TimerIntervalForRate(30));
    EXPECT_DOUBLE_EQ(1.0 / 1000, TimerIntervalForRate(1000));
    EXPECT_DOUBLE_EQ(kMinimumTimerInterval, TimerIntervalForRate(-1));
    EXPECT_DOUBLE_EQ(kMinimumTimerInterval, TimerIntervalForRate(0));
}

class MarrowynScreenOptions : public RuntimeStartupTest
{
protected:
    void TearDown() override
    {
        SetArguments({});
        PlayerPrefs::DeleteAll();
        RuntimeStartupTest::TearDown();
    }
};

TEST_F(MarrowynScreenOptions, OptionsBecomePreferencesOnlyWithinTheirThresholds)
{
    StandInMacPlatform platform; // the user defaults are the platform's
    struct Case
    {
        std::vector<const char*> arguments;
        const char* key;
        int expected; // -7: left as it was
    };
    const Case cases[] = {
        {{"-screen-width", "200"}, "Screenmanager Resolution Width", -7},
        {{"-screen-width", "299"}, "Screenmanager Resolution Width", -7},
        {{"-screen-width", "300"}, "Screenmanager Resolution Width", 300},
        {{"-screen-width", "1024"}, "Screenmanager Resolution Width", 1024},
        {{"-screen-height", "199"}, "Screenmanager Resolution Height", -7},
        {{"-screen-height", "200"}, "Screenmanager Resolution Height", 200},
        {{"-screen-quality", "0"}, "TavloGraphicsQuality", -7},
        {{"-screen-quality", "3"}, "TavloGraphicsQuality", 3},
        {{"-screen-fullscreen", "abc"}, "Screenmanager Is Fullscreen mode", 0},
        {{"-screen-fullscreen", "1"}, "Screenmanager Is Fullscreen mode", 1},
        {{"-screen-width"}, "Screenmanager Resolution Width", -7}, // no value: StringToInt("") is 0
    };
    for (const Case& c : cases)
    {
        PlayerPrefs::SetInt(c.key, -7);
        SetArguments(c.arguments);
        StoreScreenOptionsAsPreferences();
        EXPECT_EQ(c.expected, PlayerPrefs::GetInt(c.key, -100)) << c.arguments[0] << " " << c.arguments.size();
    }
}

TEST_F(MarrowynScreenOptions, TheLaunchNamesTheMenusAfterTheProductAndHidesTheApplicationWhenAsked)
{
    struct Case
    {
        std::vector<const char*> arguments;
        const char* bundleName;
        const char* product;
        bool prohibited;
    };
    const Case cases[] = {
        {{}, "", "Tavlo Player", false},
        {{"-hideWindow"}, "Moss Garden", "Moss Garden", true},
        {{"-ovrinid"}, "", "Tavlo Player", true},
        {{"-popupwindow"}, "Moss Garden", "Moss Garden", false},
    };
    for (const Case& c : cases)
    {
        StandInMacPlatform platform;
        platform.bundleName = c.bundleName;
        SetArguments(c.arguments);
        PlayerAppDelegate().PrepareApplication();
        const std::string product = c.product;
        const std::vector<std::string> titles = {"About " + product + "\xE2\x80\xA6", "Hide " + product,
                                                 "Quit " + product, "About " + product};
        EXPECT_EQ(titles, platform.menuTitles) << c.bundleName;
        EXPECT_EQ(c.prohibited, platform.activationProhibited) << c.bundleName;
    }
}

// Ticks of the portable delegate and of the batch application on the stand-in's virtual clock,
// with the engine's own frame-rate, pause and quality state.
class MarrowynTicks : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Saved = GetTargetFrameRate();
        SetPlayerSettingsPtr(&m_Settings);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_BuildSettings);
        GlobalCallbacks::Get().whilePaused.Register(CountPaused);
        s_PausedCalls = 0;
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().whilePaused.Unregister(CountPaused);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        SetPlayerPauseDirect(kPlayerRunning);
        SetPlayerSettingsPtr(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        SetTargetFrameRate(m_Saved);
        RuntimeStartupTest::TearDown();
    }
    // A quality level with this vertical-sync count (the rate is then the refresh rate over it).
    void UseVSyncCount(int count)
    {
        QualitySetting level;
        level.vSyncCount = count;
        m_Quality.GetQualitySettingsTable() = {level};
        m_Quality.SetCurrentIndexRaw(0);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, &m_Quality);
    }
    static void CountPaused() { ++s_PausedCalls; }
    static int s_PausedCalls;

    StandInMacPlatform m_Platform;
    int m_Saved = -1;
    PlayerSettings m_Settings;
    BuildSettings m_BuildSettings{kMemBaseObject, kCreateObjectDefault};
    QualitySettings m_Quality{kMemBaseObject, kCreateObjectDefault};
};
int MarrowynTicks::s_PausedCalls = 0;

TEST_F(MarrowynTicks, TheDelegateTicksAtTheTargetRateAndRearmsOncePerChange)
{
    SetTargetFrameRate(30);
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    delegate.UpdateTimer();
    m_Platform.At(1.0 + 1e-6, [] { SetTargetFrameRate(-1); });
    m_Platform.runUntil = 1.05; // the tick at 1.033 sees the change
    m_Platform.RunMainRunLoop();
    // 30 ticks in the first second, then the minimum interval once the rate is gone.
    int firstSecond = 0;
    for (double time : m_Platform.firings)
        firstSecond += time <= 1.0 + 1e-6 ? 1 : 0;
    EXPECT_EQ(30, firstSecond);
    EXPECT_EQ(-1, delegate.GetTargetFrameRate());
    EXPECT_EQ(2, delegate.GetTimerArmCount());
    EXPECT_GT(m_Platform.firings.size() - size_t(firstSecond), 50u);
    EXPECT_EQ(1u, m_Platform.LiveTimers());
}

// A fractional rate (the refresh rate over a vertical-sync count) rearmed the timer on every tick,
// each rearm putting the next tick a whole interval after this one.
TEST_F(MarrowynTicks, AFractionalRateArmsTheTimerOnce)
{
    UseVSyncCount(7);
    const float actual = GetActualTargetFrameRate();
    ASSERT_NE(float(int(actual)), actual) << "the test needs a fractional rate";
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    delegate.UpdateTimer();
    m_Platform.runUntil = 2.0;
    m_Platform.RunMainRunLoop();
    EXPECT_EQ(1, delegate.GetTimerArmCount());
    EXPECT_EQ(int(actual), delegate.GetTargetFrameRate());
    EXPECT_EQ(size_t(2 * int(actual)), m_Platform.firings.size());
}

// In batch mode the timer is armed at 60 for a target rate below 1 but was compared with the
// actual target rate (-1), which rearmed it on every tick.
TEST_F(MarrowynTicks, BatchModeTicksAtSixtyBelowOneAndArmsOncePerChange)
{
    SetTargetFrameRate(-1);
    BatchModePlayerApplication application;
    m_Platform.At(1.0 + 1e-6, [] { SetTargetFrameRate(20); });
    m_Platform.runUntil = 2.0 + 1e-6;
    application.StartPlayerLoop();
    ASSERT_EQ(80u, m_Platform.firings.size());
    EXPECT_EQ(2, application.GetTimerArmCount());
    EXPECT_EQ(20, application.GetTargetFrameRate());
    EXPECT_TRUE(IsBatchmode());
    SetIsBatchmode(false);
}

TEST_F(MarrowynTicks, DeactivationPausesWithinATickAndActivationResumes)
{
    SetTargetFrameRate(10);
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    delegate.UpdateTimer();
    std::vector<PlayerPause> states;
    m_Platform.At(0.35,
                  [&]
                  {
                      m_Platform.active = false;
                      delegate.ApplicationDidResignActive();
                  });
    m_Platform.At(0.45, [&] { states.push_back(GetPlayerPause()); });
    m_Platform.At(0.75,
                  [&]
                  {
                      states.push_back(GetPlayerPause());
                      m_Platform.active = true;
                      delegate.ApplicationDidBecomeActive();
                      states.push_back(GetPlayerPause());
                  });
    m_Platform.runUntil = 1.0;
    m_Platform.RunMainRunLoop();
    ASSERT_EQ(3u, states.size());
    EXPECT_EQ(kPlayerPaused, states[0]); // the tick at 0.4 paused it
    EXPECT_EQ(kPlayerPaused, states[1]);
    EXPECT_EQ(kPlayerRunning, states[2]);
    // Ticks at 0.5, 0.6 and 0.7 ran only the paused callbacks; the rearmed timer kept ticking.
    EXPECT_EQ(3, s_PausedCalls);
    EXPECT_EQ(2, delegate.GetTimerArmCount());
    EXPECT_EQ(1u, m_Platform.LiveTimers());
    EXPECT_EQ(5, m_Platform.activityReports); // 0.1 to 0.3, then 0.85 and 0.95
}

TEST_F(MarrowynTicks, RunningInBackgroundKeepsAnInactivePlayerRunning)
{
    m_Settings.runInBackground = true;
    SetTargetFrameRate(10);
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    delegate.UpdateTimer();
    m_Platform.active = false;
    m_Platform.runUntil = 0.55;
    m_Platform.RunMainRunLoop();
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ(0, s_PausedCalls);
    EXPECT_EQ(5, m_Platform.activityReports);
}

TEST_F(MarrowynTicks, NothingIsArmedBeforeStartOrWhilePaused)
{
    PlayerAppDelegate delegate;
    delegate.UpdateTimer();
    EXPECT_EQ(0u, m_Platform.LiveTimers());
    delegate.MarkStarted();
    m_Platform.active = false;
    SetPlayerPause(kPlayerPaused, true);
    ASSERT_EQ(kPlayerPaused, GetPlayerPause());
    delegate.UpdateTimer();
    EXPECT_EQ(0u, m_Platform.LiveTimers());
    EXPECT_EQ(0, delegate.GetTimerArmCount());
}

class FullScreenRecorder : public ScreenManager
{
public:
    bool IsFullScreen() const override { return m_Full; }
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool SetResolutionImmediate(int, int, bool fullscreen, int) override
    {
        m_Full = fullscreen;
        ++switches;
        return true;
    }
    bool m_Full = false;
    int switches = 0;
};

TEST_F(MarrowynTicks, EachTickResetsTheCursorAndReadsTheMouseAndTheInputMethodWhileActive)
{
    // The tick asked the platform to reset its cursor instead of activating the game's current one.
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    const ScreenManager* screen = GetScreenManagerPtr();
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    m_Platform.mouseX = 100;
    m_Platform.mouseY = 30;
    m_Platform.mouseDeltaX = 8;
    m_Platform.mouseDeltaY = 4;
    m_Platform.inputMethod = true;
    // The game's cursor is current; the system shows another one before the tick.
    Cursors::InitializeCursors(nullptr, Vector2f(0.0f, 0.0f));
    const MacPlatform::CursorObject game = m_Platform.activatedCursors.back();
    m_Platform.activatedCursors.push_back(game + 100);
    delegate.UpdatePlayer();
    EXPECT_EQ(game, m_Platform.activatedCursors.back());
    EXPECT_EQ(3u, m_Platform.activatedCursors.size());
    EXPECT_EQ(Vector2f(100, height - 30), GetInputManager().m_MousePosition);
    // Without event motion the window server's, a quarter of it, y upwards.
    EXPECT_EQ(Vector2f(2, -1), GetInputManager().m_MouseDelta);
    EXPECT_TRUE(GetInputManager().m_IMEIsSelected);

    // Event motion wins over the window server's, once.
    m_Platform.mouseDeltaX = 40;
    InputProcessMouseMove(4, -8);
    m_Platform.inputMethod = false;
    delegate.UpdatePlayer();
    EXPECT_EQ(Vector2f(1, 2), GetInputManager().m_MouseDelta);
    EXPECT_FALSE(GetInputManager().m_IMEIsSelected);
    delegate.UpdatePlayer();
    EXPECT_EQ(Vector2f(0, 0), GetInputManager().m_MouseDelta);
    EXPECT_EQ(5u, m_Platform.activatedCursors.size());
    EXPECT_EQ(3, m_Platform.inputMethodAsks);

    // Inactive in the background: the mouse is still read, the input source is not.
    m_Settings.runInBackground = true;
    m_Platform.active = false;
    m_Platform.mouseX = 7;
    delegate.UpdatePlayer();
    EXPECT_EQ(6u, m_Platform.activatedCursors.size());
    Cursors::CleanupCursors();
    EXPECT_EQ(3, m_Platform.inputMethodAsks);
    EXPECT_EQ(7.0f, GetInputManager().m_MousePosition.x);
}

TEST_F(MarrowynTicks, TheFullScreenItemFlipsTheModeOnlyAfterStartAndWhenAllowed)
{
    const ScreenManagerFactory saved = GetScreenManagerFactory();
    ReleaseScreenManager();
    SetScreenManagerFactory([]() -> ScreenManager* { return new FullScreenRecorder(); });
    InitScreenManager();
    auto& screen = static_cast<FullScreenRecorder&>(GetScreenManager());
    PlayerAppDelegate delegate;
    delegate.ToggleFullscreen();
    EXPECT_EQ(0, screen.switches); // before start
    delegate.MarkStarted();
    delegate.ToggleFullscreen();
    EXPECT_TRUE(screen.m_Full);
    delegate.ToggleFullscreen();
    EXPECT_FALSE(screen.m_Full);
    m_Settings.allowFullscreenSwitch = false;
    delegate.ToggleFullscreen();
    EXPECT_EQ(2, screen.switches);
    ReleaseScreenManager();
    SetScreenManagerFactory(saved);
}
} // namespace

namespace
{
// Runs Marrowyn's main on a bundle of the folder (in batch mode unless mode is another option), the
// console on standard error.
void RunMarrowyn(const std::string& bundle, std::function<void(StandInMacPlatform&)> script = {},
                 const char* graphics = "-nographics", const char* mode = "-batchmode")
{
    dup2(2, 1);
    StandInMacPlatform platform;
    platform.bundlePath = bundle;
    if (script)
        script(platform);
    char* arguments[] = {const_cast<char*>("Marrowyn"), const_cast<char*>(mode), const_cast<char*>(graphics)};
    PlayerMain(3, arguments);
    // The run loop ran out of virtual time without the game quitting.
    std::_Exit(3);
}

TEST(MarrowynStartup, EachFailedStepEndsWithItsTextAndStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    const std::string bundle = folder.PathOf("Game.app");
    EXPECT_EXIT(RunMarrowyn(bundle), testing::ExitedWithCode(1), "Failed to locate data folder\n");
    // A data folder beside the bundle counts, and one whose settings are no serialized file stops
    // the engine's start.
    folder.WriteFile("Data/globalgamemanagers", "not a serialized file");
    EXPECT_EXIT(RunMarrowyn(bundle), testing::ExitedWithCode(1), "Failed to initialize engine\n");
}

TEST(MarrowynStartup, TheSampleGameStopsWithoutADeviceAndElseRunsInBatchModeUntilItQuits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* binaries = getenv("TAVLO_TEST_BINARY_DIR");
    ASSERT_NE(nullptr, binaries);
    TemporaryFolder folder;
    const std::string bundle = folder.PathOf("Game.app");
    // The sample game's data folder inside the bundle, the built-in resources beside it.
    const std::string game = std::string(binaries) + "/Platform/Linux/Lumbrel_Data";
    const std::string resources = bundle + "/Contents/Resources";
    ASSERT_EQ(0, system(("mkdir -p '" + resources + "' && ln -s '" + game + "' '" + resources + "/Data' && ln -s '" +
                         game + "/tavlo default resources' '" + resources + "/tavlo default resources'")
                            .c_str()));
    const auto quitAfterASecond = [](StandInMacPlatform& platform)
    {
        platform.At(1.0, [] { GetInputManager().QuitApplication(); });
        platform.runUntil = 5.0;
    };
    // An OpenGL device without a display to draw on cannot be made.
    const auto noDisplay = [](StandInMacPlatform&) { unsetenv("DISPLAY"); };
    EXPECT_EXIT(RunMarrowyn(bundle, noDisplay, "-force-glcore"), testing::ExitedWithCode(1),
                "Failed to initialize engine graphics\n");
    EXPECT_EXIT(RunMarrowyn(bundle, quitAfterASecond), testing::ExitedWithCode(0),
                "Loading [^ ]*/Contents/Resources/Data/Managed/SampleGame.dll");
    // Windowed: without a window for the first resolution the start stops; with one the
    // full-screen item stays disabled through start-up and the delegate's timer ticks the game
    // until it quits.
    const auto noWindow = [](StandInMacPlatform& platform) { platform.windowFails = true; };
    EXPECT_EXIT(RunMarrowyn(bundle, noWindow, "-nographics", "-popupwindow"), testing::ExitedWithCode(1),
                "Tavlo could not switch resolutions\n");
    const auto windowed = [](StandInMacPlatform& platform)
    {
        platform.At(0.5,
                    [&platform]
                    {
                        std::string states;
                        for (bool enabled : platform.fullscreenItemStates)
                            states += enabled ? '1' : '0';
                        // The game's default, full screen at the display's resolution, opened the
                        // window at the size the game now has and stored it.
                        const StandInMacPlatform::WindowRequest window = platform.windowRequests.at(0);
                        const bool sized = window.fullScreen && window.width == 2880 && window.height == 1800 &&
                                           GetScreenManager().IsFullScreen() &&
                                           GetScreenManager().GetWidth() == window.width &&
                                           GetScreenManager().GetHeight() == window.height &&
                                           PlayerPrefs::GetInt("Screenmanager Resolution Width", 0) == window.width;
                        // The launcher's decision ran between the engine's two starts: the sample
                        // game never shows it.
                        const std::string launcher =
                            platform.launcherDialogs.empty()
                                ? std::string("no launcher")
                                : platform.launcherDialogs[0] +
                                      (platform.launcherWhileConfiguring ? " configuring" : " not configuring");
                        fprintf(stderr, "full-screen item %s, %zu ticks, %s, window %s, %s\n", states.c_str(),
                                platform.firings.size(), platform.menuTitles[2].c_str(), sized ? "sized" : "not",
                                launcher.c_str());
                        GetInputManager().QuitApplication();
                    });
        platform.runUntil = 5.0;
    };
    EXPECT_EXIT(RunMarrowyn(bundle, windowed, "-nographics", "-popupwindow"), testing::ExitedWithCode(0),
                "full-screen item 01, [1-9][0-9]+ ticks, Quit Tavlo Player, window sized, no launcher\n");
}

// A bundle whose data folder is the sample game's scene with one object of the player scripts'
// behaviour; false when the game cannot be made.
bool MakeBundleWithBehaviour(const TemporaryFolder& folder, const char* behaviour, std::string& bundle)
{
    const char* binaries = getenv("TAVLO_TEST_BINARY_DIR");
    if (binaries == nullptr)
        return false;
    bundle = folder.PathOf("Game.app");
    return system(("mkdir -p '" + bundle + "/Contents/Resources' && '" + std::string(binaries) +
                   "/Tests/Support/MakeSampleGame' '" + bundle + "/Contents/Resources/Data' --behaviour " + behaviour +
                   " > /dev/null")
                      .c_str()) == 0;
}

// A script that refuses the first quit keeps the game ticking; the second quit ends it.
TEST(MarrowynStartup, AQuitAScriptRefusesKeepsTheGameRunningUntilTheNext)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeBundleWithBehaviour(folder, "QuitRefuser", bundle));
    const auto quitTwice = [](StandInMacPlatform& platform)
    {
        platform.At(0.5, [] { GetInputManager().QuitApplication(); });
        platform.At(1.5, [] { GetInputManager().QuitApplication(); });
        platform.runUntil = 5.0;
    };
    EXPECT_EXIT(RunMarrowyn(bundle, quitTwice), testing::ExitedWithCode(0),
                "QuitRefuser refused the quit(.|\n)*QuitRefuser still running");
}

// Marrowyn started the runtime with no input of its shell installed and without the game-service
// calls its shell has: a script found no mouse, and the service's calls raised.
TEST(MarrowynStartup, AScriptReachesTheShellsGameServiceAndMouse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeBundleWithBehaviour(folder, "GameServiceProbe", bundle));
    const auto quitAfterASecond = [](StandInMacPlatform& platform)
    {
        platform.At(1.0, [] { GetInputManager().QuitApplication(); });
        platform.runUntil = 5.0;
    };
    // The stand-in platform has no GameKit: the calls answer as for a user not signed in.
    EXPECT_EXIT(RunMarrowyn(bundle, quitAfterASecond), testing::ExitedWithCode(0),
                "GameServiceProbe authenticated 'False' user '' mouse True\n");
}
} // namespace
