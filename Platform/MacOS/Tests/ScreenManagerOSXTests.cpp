#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Shell/PlayerWindow.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Tests/StandInCGL.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
int s_Switches = 0;
void CountSwitch()
{
    ++s_Switches;
}

// The standalone screen manager over the stand-in platform's window and display, on the null
// device (the Metal rebuild is MetalSurfaceTests').
class ScreenManagerOSXTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Saved = GetUncheckedGfxDevice();
        m_Device = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        m_Screen.RegisterDidSwitchResolutions(CountSwitch);
        s_Switches = 0;
    }
    void TearDown() override
    {
        SetGfxDevice(m_Saved);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        PlayerPrefs::DeleteAll();
        SetIsBatchmode(false);
        RuntimeStartupTest::TearDown();
    }
    StandInMacPlatform m_Platform;
    ScreenManagerOSXStandalone m_Screen;
    GfxDevice* m_Saved = nullptr;
    GfxDevice* m_Device = nullptr;
};

TEST_F(ScreenManagerOSXTest, BatchModeIsAWindowless640By480)
{
    EXPECT_EQ(64, m_Screen.GetWidth());
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, true, 0));
    EXPECT_TRUE(m_Screen.SwitchToBatchmode());
    EXPECT_FALSE(m_Screen.IsFullScreen());
    EXPECT_EQ(640, m_Screen.GetWidth());
    EXPECT_EQ(480, m_Screen.GetHeight());
    EXPECT_EQ(640, m_Device->GetBackBufferWidth());
    EXPECT_EQ(2, s_Switches);
    // In batch mode no resolution is set and no window is made.
    SetIsBatchmode(true);
    m_Platform.windowRequests.clear();
    EXPECT_FALSE(m_Screen.SetResolutionImmediate(1024, 768, false, 0));
    EXPECT_TRUE(m_Platform.windowRequests.empty());
    EXPECT_EQ(640, m_Screen.GetWidth());
}

TEST_F(ScreenManagerOSXTest, AResolutionOpensTheWindowAndIsStoredAsTheWindowGotIt)
{
    struct Case
    {
        int width, height;
        bool fullScreen;
        int expectedWidth, expectedHeight;
    };
    // A windowed size is what the window's content became (here capped at 1200 x 700); full screen
    // keeps the request.
    const Case cases[] = {
        {1024, 600, false, 1024, 600},
        {1600, 900, false, 1200, 700},
        {1600, 900, true, 1600, 900},
    };
    m_Platform.maxWindowedWidth = 1200;
    m_Platform.maxWindowedHeight = 700;
    int switches = 0;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_Screen.SetResolutionImmediate(c.width, c.height, c.fullScreen, 0)) << c.width;
        EXPECT_EQ(c.fullScreen, m_Platform.windowRequests.back().fullScreen);
        EXPECT_EQ(c.expectedWidth, m_Screen.GetWidth()) << c.width;
        EXPECT_EQ(c.expectedHeight, m_Screen.GetHeight()) << c.width;
        EXPECT_EQ(c.fullScreen, m_Screen.IsFullScreen());
        EXPECT_EQ(c.expectedWidth, m_Device->GetBackBufferWidth());
        EXPECT_EQ(c.expectedWidth, PlayerPrefs::GetInt("Screenmanager Resolution Width", 0));
        EXPECT_EQ(c.expectedHeight, PlayerPrefs::GetInt("Screenmanager Resolution Height", 0));
        EXPECT_EQ(c.fullScreen ? 1 : 0, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1));
        EXPECT_EQ(++switches, s_Switches);
    }
    // A window the platform cannot show switches nothing.
    m_Platform.windowFails = true;
    EXPECT_FALSE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(1600, m_Screen.GetWidth());
    EXPECT_EQ(switches, s_Switches);
}

TEST_F(ScreenManagerOSXTest, NativeFullScreenIsToggledBeforeTheModeIsReleasedOnlyWhenTheWindowDiffers)
{
    struct Case
    {
        bool fullScreen;
        int toggles;
    };
    // The stand-in window starts windowed (style 7).
    const Case cases[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {true, 3}};
    int toggles = 0;
    for (const Case& c : cases)
    {
        const int releases = m_Platform.captureReleases;
        ASSERT_TRUE(m_Screen.SetResolutionImmediate(1024, 768, c.fullScreen, 0));
        EXPECT_EQ(c.toggles, m_Platform.fullScreenToggles) << c.fullScreen;
        EXPECT_EQ(c.fullScreen, (m_Platform.windowStyle & 16384u) != 0);
        // A toggle in this switch came before its release of the displays.
        if (m_Platform.fullScreenToggles != toggles)
        {
            EXPECT_EQ(releases, m_Platform.releasesAtToggle) << "toggled after the mode was released";
        }
        EXPECT_GT(m_Platform.captureReleases, releases);
        toggles = m_Platform.fullScreenToggles;
    }
    // The direct toggle follows the same rule (the window is in full screen now).
    m_Screen.SetLionFullscreen(true);
    EXPECT_EQ(3, m_Platform.fullScreenToggles);
    m_Screen.SetLionFullscreen(false);
    EXPECT_EQ(4, m_Platform.fullScreenToggles);
    m_Screen.SetLionFullscreen(false);
    EXPECT_EQ(4, m_Platform.fullScreenToggles);
}

TEST_F(ScreenManagerOSXTest, DestroyingTheManagerReleasesTheModeAndClosesTheWindow)
{
    {
        ScreenManagerOSXStandalone screen;
        ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, true, 0));
        m_Platform.uiModes.clear();
        m_Platform.captureReleases = 0;
        EXPECT_EQ(0, m_Platform.playerWindowCloses);
        ASSERT_TRUE(m_Platform.playerWindow);
    }
    EXPECT_EQ(1, m_Platform.captureReleases);
    EXPECT_EQ(1, m_Platform.playerWindowCloses);
    EXPECT_FALSE(m_Platform.playerWindow);
    ASSERT_FALSE(m_Platform.uiModes.empty());
    EXPECT_EQ(kMacUIModeNormal, m_Platform.uiModes.back().first);
    EXPECT_EQ(kMacUIOptionAutoShowMenuBar, m_Platform.uiModes.back().second);
}

TEST_F(ScreenManagerOSXTest, TheCurrentResolutionIsTheDisplaysModeOr640By480)
{
    ScreenManager::Resolution mode = m_Screen.GetCurrentResolution();
    EXPECT_EQ(2880, mode.width);
    EXPECT_EQ(1800, mode.height);
    EXPECT_EQ(59, mode.refreshRate);
    m_Platform.displayModeWidth = 0;
    mode = m_Screen.GetCurrentResolution();
    EXPECT_EQ(640, mode.width);
    EXPECT_EQ(480, mode.height);
    EXPECT_EQ(60, mode.refreshRate);
}
} // namespace

namespace
{
using Mode = MacPlatform::DisplayMode;
using Resolutions = ScreenManager::Resolutions;

std::vector<std::tuple<int, int, int>> Sizes(const Resolutions& list)
{
    std::vector<std::tuple<int, int, int>> sizes;
    for (const ScreenManager::Resolution& r : list)
        sizes.emplace_back(r.width, r.height, r.refreshRate);
    return sizes;
}

TEST_F(ScreenManagerOSXTest, TheResolutionListHoldsOneEntryPerSizeSortedByWidthThenHeight)
{
    // The main display runs at 2880 x 1800, 59.94 Hz.
    m_Platform.displayModes[1] = {
        {1280, 720, 60.0, true},
        {1024, 768, 59.0, true},
        {1024, 768, 60.0, true},
        {800, 600, 59.0, true},
        {800, 600, 75.0, true},
        {800, 600, 60.0, true},
        {1280, 720, 59.0, true},
        {640, 480, 60.0, false},
        {1024, 640, 120.0, true},
        {0, 0, 60.0, true},
        {3840, 2160, std::numeric_limits<double>::quiet_NaN(), true},
    };
    struct Case
    {
        int preferred;
        bool limit;
        std::vector<std::tuple<int, int, int>> expected;
    } cases[] = {
        // Preferred 0: the highest rate of each size; the 16-bit mode and the empty one left out.
        {0,
         false,
         {{800, 600, 75}, {1024, 640, 120}, {1024, 768, 60}, {1280, 720, 60}, {2880, 1800, 59}, {3840, 2160, 0}}},
        // Preferred 59: that rate where a size offers it, else the first one seen.
        {59,
         false,
         {{800, 600, 59}, {1024, 640, 120}, {1024, 768, 59}, {1280, 720, 59}, {2880, 1800, 59}, {3840, 2160, 0}}},
        // No larger than the desktop (2880 x 1800 at 59): the 60 and 120 Hz modes go.
        {0, true, {{800, 600, 59}, {1024, 768, 59}, {1280, 720, 59}, {2880, 1800, 59}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Sizes(m_Screen.GetResolutions(c.preferred, c.limit))) << c.preferred << c.limit;

    // The desktop size is listed even when no mode of the list is 32-bit.
    m_Platform.displayModes[1] = {{1024, 768, 60.0, false}};
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{2880, 1800, 59}}), Sizes(m_Screen.GetResolutions(0, false)));
}

TEST_F(ScreenManagerOSXTest, PlayerSettingsAspectRatiosFilterTheListAndTheCurrentMode)
{
    m_Platform.displayModes[1] = {{800, 600, 60.0, true}, {1280, 720, 60.0, true}, {1024, 768, 60.0, true}};
    struct Case
    {
        int allowed; // the one aspect ratio allowed, -1 for none
        std::vector<std::tuple<int, int, int>> expected;
    } cases[] = {
        {AspectRatios::k4by3, {{800, 600, 60}, {1024, 768, 60}}},
        {AspectRatios::k16by9, {{1280, 720, 60}}},
        // The current mode (16:10) joins only a list that is otherwise empty, or when it is allowed.
        {AspectRatios::k16by10, {{2880, 1800, 59}}},
        {-1, {{2880, 1800, 59}}},
    };
    PlayerSettings settings;
    SetPlayerSettingsPtr(&settings);
    for (const Case& c : cases)
    {
        for (bool& flag : settings.GetSupportedAspectRatios().m_Ratios)
            flag = false;
        if (c.allowed >= 0)
            settings.GetSupportedAspectRatios().m_Ratios[c.allowed] = true;
        EXPECT_EQ(c.expected, Sizes(m_Screen.GetResolutions(0, false))) << c.allowed;
    }
    SetPlayerSettingsPtr(nullptr);
}

TEST_F(ScreenManagerOSXTest, ExclusiveFullScreenTakesTheExactModeOrSaysItFoundNone)
{
    LogCapture log;
    m_Platform.displayModes[1] = {{1280, 720, 60.0, true}, {1024, 768, 60.0, false}, {1024, 768, 60.0, true}};
    EXPECT_FALSE(m_Screen.SetFullscreenMode(nullptr, 1024, 768, 75));
    EXPECT_NE(std::string::npos, log.Text().find("Switching to 1024x768 fullscreen\n"));
    EXPECT_NE(std::string::npos, log.Text().find("Could not find requested mode.\n"));
    EXPECT_TRUE(m_Platform.modeSwitches.empty());
    EXPECT_EQ(1, m_Platform.captures);
    log.Clear();
    EXPECT_TRUE(m_Screen.SetFullscreenMode(nullptr, 1024, 768, 60));
    ASSERT_EQ(1u, m_Platform.modeSwitches.size());
    EXPECT_TRUE(m_Platform.modeSwitches[0].second.is32Bit);
    EXPECT_EQ(std::string::npos, log.Text().find("Could not"));
    EXPECT_EQ((std::pair<int, int>(kMacUIModeAllHidden, kMacUIOptionAutoShowMenuBar)), m_Platform.uiModes.back());

    // The robust switch falls back from a mode that fails to the next closest.
    m_Platform.modeSwitches.clear();
    m_Platform.displayModes[1] = {{1280, 720, 60.0, true}, {800, 600, 60.0, true}};
    m_Platform.displayModeWidth = 1280;
    m_Platform.displayModeHeight = 720;
    m_Platform.displayRefreshRate = 60.0;
    int width = 1200, height = 700;
    m_Platform.modeSwitchFails = true;
    EXPECT_FALSE(m_Screen.SetFullscreenResolutionRobustly(width, height, 0, false));
    EXPECT_EQ(2u, m_Platform.modeSwitches.size());
    EXPECT_NE(std::string::npos, log.Text().find("Switching to 1200 x700 failed! Trying second best guess.\n"));
    EXPECT_EQ(1200, width);
    m_Platform.modeSwitchFails = false;
    EXPECT_TRUE(m_Screen.SetFullscreenResolutionRobustly(width, height, 0, false));
    EXPECT_EQ(1280, width);
    EXPECT_EQ(720, height);
}

TEST_F(ScreenManagerOSXTest, ADisplayWithoutModesEndsTheProcess)
{
    m_Platform.noModeList = {1};
    LogCapture log;
    EXPECT_EXIT(
        {
            m_Screen.GetResolutions(0, false);
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(ScreenManagerOSXTest, TheCursorHidesOnlyWhenAllowedAndInsideTheWindowOrInFullScreen)
{
    struct Case
    {
        const char* name;
        bool allowHide, fullScreen, inside, show;
        bool visible;
    } cases[] = {
        {"hidden inside the window", true, false, true, false, false},
        {"outside the window it stays", true, false, false, false, true},
        {"full screen hides anywhere", true, true, false, false, false},
        {"hiding not allowed", false, true, true, false, true},
        {"shown", true, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        m_Screen.SetAllowCursorHide(c.allowHide);
        m_Screen.SetIsFullScreenImmediate(c.fullScreen);
        m_Screen.SetCursorInsideWindow(c.inside);
        m_Screen.SetShowCursor(true);
        m_Platform.cursorShows.clear();
        m_Screen.SetShowCursor(c.show);
        EXPECT_EQ(c.show, m_Screen.GetShowCursor()) << c.name;
        // The display system hears only of a change.
        EXPECT_EQ(c.visible ? std::vector<bool>{} : std::vector<bool>{false}, m_Platform.cursorShows) << c.name;
    }
}

TEST_F(ScreenManagerOSXTest, ALockedCursorIsPinnedAtTheWindowCentreAndDetachedFromTheMouse)
{
    // The window's frame: 100, 200 from the bottom left, 800 x 622, on a screen 900 high.
    m_Screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(kCursorLocked, m_Screen.GetLockCursor());
    ASSERT_EQ(1u, m_Platform.warps.size());
    EXPECT_EQ(std::make_pair(500.0, 900.0 - (200.0 + 311.0)), m_Platform.warps[0]);
    EXPECT_EQ(std::vector<bool>{false}, m_Platform.associations);
    // An unchanged mode does nothing; unlocking re-attaches the cursor.
    m_Screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(1u, m_Platform.warps.size());
    m_Screen.SetLockCursor(kCursorLockNone);
    EXPECT_EQ((std::vector<bool>{false, true}), m_Platform.associations);
    // Without a window the display's centre.
    m_Platform.playerWindow = false;
    m_Screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(std::make_pair(1440.0, 900.0), m_Platform.warps.back());
    m_Screen.SetLockCursor(kCursorLockNone);
    // When lock is not allowed (application inactive) the mode stays none.
    m_Screen.SetAllowCursorLock(false);
    m_Screen.SetLockCursor(kCursorLocked);
    EXPECT_EQ(kCursorLockNone, m_Screen.GetLockCursor());
    EXPECT_EQ(2u, m_Platform.warps.size());
}

TEST_F(ScreenManagerOSXTest, ARateOfZeroComesFromTheDisplayLinkCachedUntilTheScreensChange)
{
    ScreenManagerOSX::InvalidateRefreshRateCache();
    m_Platform.displayRefreshRate = 0.0;
    m_Platform.linkTimeValue = 1001;
    m_Platform.linkTimeScale = 60000;
    EXPECT_EQ(60, m_Screen.GetCurrentResolution().refreshRate);
    const int links = m_Platform.linksMade;
    m_Platform.linkTimeValue = 1000;
    m_Platform.linkTimeScale = 120000;
    EXPECT_EQ(60, m_Screen.GetCurrentResolution().refreshRate);
    EXPECT_EQ(links, m_Platform.linksMade);
    // The observer is the process's (registered once, perhaps by an earlier platform).
    ScreenManagerOSX::InvalidateRefreshRateCache();
    EXPECT_EQ(120, m_Screen.GetCurrentResolution().refreshRate);
    // A period flagged indefinite, or of no length, gives no rate.
    m_Platform.linkIndefinite = true;
    ScreenManagerOSX::InvalidateRefreshRateCache();
    EXPECT_EQ(0, m_Screen.GetCurrentResolution().refreshRate);
    m_Platform.linkIndefinite = false;
    m_Platform.linkTimeValue = 0;
    ScreenManagerOSX::InvalidateRefreshRateCache();
    EXPECT_EQ(0, m_Screen.GetCurrentResolution().refreshRate);
    ScreenManagerOSX::InvalidateRefreshRateCache();
}

TEST_F(ScreenManagerOSXTest, DotsPerInchFollowThePhysicalWidth)
{
    EXPECT_EQ(0.0f, m_Screen.GetDPI());
    m_Platform.mainPhysicalWidth = 254.0;
    EXPECT_FLOAT_EQ(288.0f, m_Screen.GetDPI());
}
TEST_F(ScreenManagerOSXTest, WhileTheQuitSheetShowsTheCursorCountsAsOutsideAndStaysVisible)
{
    m_Screen.SetCursorInsideWindow(true);
    m_Screen.SetShowCursor(false);
    EXPECT_EQ(std::vector<bool>{false}, m_Platform.cursorShows);
    m_Platform.sheetShown = true;
    m_Screen.SetCursorInsideWindow(true);
    EXPECT_FALSE(m_Screen.GetCursorInsideWindow());
    EXPECT_EQ((std::vector<bool>{false, true}), m_Platform.cursorShows);
    // The game's request to hide it is kept for when the sheet is gone.
    EXPECT_FALSE(m_Screen.GetShowCursor());
    m_Platform.sheetShown = false;
    m_Screen.SetCursorInsideWindow(true);
    EXPECT_EQ((std::vector<bool>{false, true, false}), m_Platform.cursorShows);
}

TEST_F(ScreenManagerOSXTest, MultiDisplayGoesFullScreenAtTheDesktopOnce)
{
    EXPECT_FALSE(m_Screen.IsMultiDisplayEnabled());
    m_Platform.windowFails = true;
    EXPECT_FALSE(m_Screen.ActivateMultiDisplay());
    m_Platform.windowFails = false;
    m_Platform.windowRequests.clear();
    EXPECT_TRUE(m_Screen.ActivateMultiDisplay());
    EXPECT_TRUE(m_Screen.ActivateMultiDisplay());
    ASSERT_EQ(1u, m_Platform.windowRequests.size());
    EXPECT_EQ(2880, m_Platform.windowRequests[0].width);
    EXPECT_TRUE(m_Platform.windowRequests[0].fullScreen);
    EXPECT_TRUE(m_Screen.IsMultiDisplayEnabled());
}

} // namespace

namespace
{
// The OpenGL switches over the CGL stand-in on the null device: each resolution gets a context of
// its own, which the view draws with, and a full screen at a size other than the display's (2880 x
// 1800 here) renders into an off-screen pair standing in for the back buffer.
class ScreenManagerOSXGLTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxVSyncInterval = 4;
        m_SavedRenderer = g_Renderer;
        g_Renderer = kGfxRendererOpenGLCore;
        m_Saved = GetUncheckedGfxDevice();
        m_Device = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        macgl::SetDisplayID(0);
    }
    void TearDown() override
    {
        m_Screen.ReleaseMode();
        macgl::CleanupGraphicsContextsOSX();
        SetGfxDevice(m_Saved);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        g_Renderer = m_SavedRenderer;
        GetGraphicsCaps() = m_SavedCaps;
        PlayerPrefs::DeleteAll();
        RuntimeStartupTest::TearDown();
    }
    MacCGL::Object Current() const { return m_Platform.cgl.CurrentOn(std::this_thread::get_id()); }
    bool BackBufferIsOffScreen() const
    {
        return (m_Device->GetBackBufferColorSurface().object->createFlags & 2048) != 0;
    }

    StandInCGLPlatform m_Platform;
    StandInCGL& m_CGL = m_Platform.cgl;
    ScreenManagerOSXStandalone m_Screen;
    GfxDevice* m_Saved = nullptr;
    GfxDevice* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
    int m_SavedRenderer = 0;
};

TEST_F(ScreenManagerOSXGLTest, ExclusiveFullScreenPutsTheContextOnTheDisplayOrLogsWhyNot)
{
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    GraphicsContextOSX* context = macgl::GetMainGraphicsContext();
    ASSERT_NE(nullptr, context);
    m_Platform.displayModes[1] = {{1024, 768, 60.0, true}};
    LogCapture log;
    ASSERT_TRUE(m_Screen.SetFullscreenMode(context, 1024, 768, 60));
    ASSERT_EQ(1u, m_CGL.fullScreens.size());
    EXPECT_EQ(context->context, m_CGL.fullScreens[0].first);
    EXPECT_EQ(m_CGL.DisplayIDToOpenGLDisplayMask(m_Screen.GetDisplayID()), m_CGL.fullScreens[0].second);

    // A context the display will not take, or none at all, fails the switch.
    m_CGL.failFullScreens = 1;
    EXPECT_FALSE(m_Screen.SetFullscreenMode(context, 1024, 768, 60));
    EXPECT_NE(std::string::npos, log.Text().find(std::string(m_CGL.GetErrorString(StandInCGL::kBadAlloc)) + "\n"));
    EXPECT_FALSE(m_Screen.SetFullscreenMode(nullptr, 1024, 768, 60));
    EXPECT_EQ(1u, m_CGL.fullScreens.size());
}

TEST_F(ScreenManagerOSXGLTest, TheWindowedModeShowsTheWindowAndGivesItsViewTheContext)
{
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    GraphicsContextOSX* context = macgl::GetMainGraphicsContext();
    ASSERT_NE(nullptr, context);
    const size_t handed = m_Platform.playerViewContexts.size();
    m_Platform.uiModes.clear();
    EXPECT_TRUE(m_Screen.SetWindowedMode(context, 1024, 768, true));
    ASSERT_EQ(handed + 1, m_Platform.playerViewContexts.size());
    EXPECT_EQ(context->context, m_Platform.playerViewContexts.back());
    EXPECT_EQ(1024, m_Platform.windowRequests.back().width);
    EXPECT_TRUE(m_Platform.windowRequests.back().fullScreen);
    EXPECT_TRUE(m_Screen.IsFullScreen());
    ASSERT_FALSE(m_Platform.uiModes.empty());
    EXPECT_EQ(kMacUIModeAllHidden, m_Platform.uiModes.back().first);

    // A window the platform cannot show gets no context and keeps the flag.
    m_Platform.windowFails = true;
    EXPECT_TRUE(m_Screen.SetWindowedMode(context, 800, 600, false));
    EXPECT_EQ(handed + 1, m_Platform.playerViewContexts.size());
    EXPECT_TRUE(m_Screen.IsFullScreen());
}

TEST_F(ScreenManagerOSXGLTest, EachSwitchGivesTheViewANewContextAndDropsThePreviousOne)
{
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(1024, 768, false, 0));
    ASSERT_EQ(1u, m_Platform.playerViewContexts.size());
    const MacCGL::Object first = m_Platform.playerViewContexts[0];
    ASSERT_NE(0u, first);
    EXPECT_EQ(first, macgl::GetMainGraphicsContext()->context);
    EXPECT_EQ(first, Current());
    // Without quality settings the window syncs to every vertical blank.
    EXPECT_EQ(1, m_CGL.contexts.at(first).swapInterval);

    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    ASSERT_EQ(2u, m_Platform.playerViewContexts.size());
    const MacCGL::Object second = m_Platform.playerViewContexts[1];
    EXPECT_NE(first, second);
    EXPECT_FALSE(m_CGL.IsLive(first));
    EXPECT_EQ(1, m_CGL.contexts.at(first).destroys);
    EXPECT_TRUE(m_CGL.IsLive(second));
    EXPECT_TRUE(macgl::IsMasterGraphicsContextValid());
    EXPECT_EQ(second, macgl::GetMainGraphicsContext()->context);
    EXPECT_EQ(second, Current());
    // Releasing the mode before the switch let the old context go of the window's surface.
    EXPECT_EQ(1, m_CGL.contexts.at(first).drawableClears);

    // A clear that fails says why and the switch goes on.
    {
        LogCapture log;
        m_CGL.failDrawableClears = 1;
        ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
        EXPECT_NE(std::string::npos,
                  log.Text().find(std::string(m_CGL.GetErrorString(StandInCGL::kBadAlloc)) + "\n"));
        EXPECT_EQ(0, m_CGL.contexts.at(second).drawableClears);
    }
    const MacCGL::Object third = m_Platform.playerViewContexts.back();
    ASSERT_NE(second, third);
    // The master is never cleared: it has no window.
    for (const auto& [id, context] : m_CGL.contexts)
    {
        if (id != first && id != second && id != third)
        {
            EXPECT_EQ(0, context.drawableClears);
        }
    }

    // No context of the size: nothing switches, no window is asked for, the last context stays.
    m_CGL.failCreations = 1;
    const size_t requests = m_Platform.windowRequests.size();
    EXPECT_FALSE(m_Screen.SetResolutionImmediate(1280, 720, false, 0));
    EXPECT_EQ(requests, m_Platform.windowRequests.size());
    EXPECT_EQ(800, m_Screen.GetWidth());
    EXPECT_EQ(3u, m_Platform.playerViewContexts.size());
    EXPECT_TRUE(m_CGL.IsLive(third));
    EXPECT_EQ(third, macgl::GetMainGraphicsContext()->context);
}

TEST_F(ScreenManagerOSXGLTest, AFullScreenSmallerThanTheDisplayRendersOffScreenAtTheGameSize)
{
    struct Case
    {
        int width, height;
        bool fullScreen;
        bool offScreen;
    };
    // Going round twice checks that every switch gives the saved back buffer back first.
    const Case cases[] = {
        {1280, 720, true, true},  {2880, 1800, true, false}, {1280, 720, true, true},
        {1280, 720, false, false}, {1024, 640, true, true},   {1024, 640, true, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_Screen.SetResolutionImmediate(c.width, c.height, c.fullScreen, 0)) << c.width;
        EXPECT_EQ(c.offScreen, m_Screen.IsDownscaled()) << c.width << " " << c.fullScreen;
        EXPECT_EQ(c.offScreen, BackBufferIsOffScreen()) << c.width << " " << c.fullScreen;
        EXPECT_EQ(c.width, m_Device->GetBackBufferColorSurface().object->width);
        EXPECT_EQ(c.height, m_Device->GetBackBufferColorSurface().object->height);
        EXPECT_EQ(c.width, m_Screen.GetWidth());
        EXPECT_EQ(c.fullScreen, m_Screen.IsFullScreen());
    }
    // Releasing the mode gives the device its own back buffer back.
    m_Screen.ReleaseMode();
    EXPECT_FALSE(m_Screen.IsDownscaled());
    EXPECT_FALSE(BackBufferIsOffScreen());
    // Rebinding without the off-screen pair changes nothing of the back buffer.
    m_Screen.RebindDefaultFramebuffer();
    EXPECT_FALSE(BackBufferIsOffScreen());
}
} // namespace
