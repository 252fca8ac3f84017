/*
 * Drives the player window's delegate and view by hand, in the place of the window system, and
 * checks what they ask of the screen manager, the input manager and the platform. A change of size
 * or of full screen is only filed as a request; SetRequestedResolution carries it out later and
 * returns false when none is pending, which is how the tests prove that nothing was asked. The
 * device, player settings, quit flag, preferences and Metal layer are process-wide, so the fixture
 * or the test itself puts them back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Shell/PlayerWindow.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The window delegate and view over the stand-in's window, with a standalone screen manager on the
// null device whose requests the frame's SetRequestedResolution carries out.
class PlayerWindowTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Saved = GetUncheckedGfxDevice();
        m_Device = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        // A quit left over from an earlier test would make GetShouldQuit true before any sheet was
        // answered.
        GetInputManager().CancelQuitApplication();
        ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    }
    void TearDown() override
    {
        // Tests install a PlayerSettings from their own stack, which is gone by now, so the global
        // pointer is dropped before anything else here runs.
        SetPlayerSettingsPtr(nullptr);
        GetInputManager().CancelQuitApplication();
        // The saved device goes back before the other one is deleted, so the global pointer never
        // names a destroyed device.
        SetGfxDevice(m_Saved);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        PlayerPrefs::DeleteAll();
        RuntimeStartupTest::TearDown();
    }
    // Declared before the screen manager so that it is destroyed after it: the manager's
    // destructor still releases the mode and closes the window through the platform.
    StandInMacPlatform m_Platform;
    ScreenManagerOSXStandalone m_Screen;
    PlayerWindowDelegate m_Delegate{m_Screen};
    GfxDevice* m_Saved = nullptr;
    GfxDevice* m_Device = nullptr;
};

TEST_F(PlayerWindowTest, TheCloseButtonAsksAndOnlyQuitEndsTheGame)
{
    // A key held when the sheet opens must not stay down behind it, so asking to close also resets
    // the key state.
    GetInputManager().SetKeyState('a', true);
    // False keeps the window open; the answer arrives later through the sheet's didEnd.
    EXPECT_FALSE(m_Delegate.WindowShouldClose(m_Platform));
    EXPECT_FALSE(GetInputManager().GetKey('a'));
    ASSERT_EQ(1u, m_Platform.sheets.size());
    EXPECT_EQ((std::vector<std::string>{"Do you really want to quit?", "Quit", "", "Cancel", ""}),
              m_Platform.sheets[0].texts);
    // Cancel (the other button) keeps playing; the default button asks to quit.
    m_Platform.sheets[0].didEnd(-1);
    EXPECT_FALSE(GetInputManager().GetShouldQuit());
    m_Platform.sheets[0].didEnd(0);
    EXPECT_FALSE(GetInputManager().GetShouldQuit());
    // Tried last, because the quit flag stays set once raised and would hide a wrong reaction to
    // -1 or 0.
    m_Platform.sheets[0].didEnd(1);
    EXPECT_TRUE(GetInputManager().GetShouldQuit());
}

TEST_F(PlayerWindowTest, NativeFullScreenBroughtInByTheUserReachesTheEngineAndBack)
{
    m_Platform.displayModeWidth = 2560;
    m_Platform.displayModeHeight = 1440;
    // A window without the resizable bit, so the delegate has to add it on the way in and take it
    // out again on the way back.
    m_Platform.windowStyle = 7;
    m_Delegate.WindowWillEnterFullScreen(m_Platform);
    EXPECT_EQ(7u | kMacWindowStyleResizable, m_Platform.windowStyle);
    // The window system sets this bit during the transition, so the test does it here. The window
    // then already matches the request, and carrying it out needs no toggle.
    m_Platform.windowStyle |= kMacWindowStyleFullScreen;
    m_Delegate.WindowDidEnterFullScreen(m_Platform);
    // The requested size is the display mode's 2560 x 1440, not the size of the window's content.
    ASSERT_TRUE(m_Screen.SetRequestedResolution());
    EXPECT_TRUE(m_Screen.IsFullScreen());
    EXPECT_EQ(2560, m_Screen.GetWidth());
    EXPECT_EQ(1440, m_Screen.GetHeight());
    // A full screen the game asked for makes no request of its own.
    m_Delegate.WindowDidEnterFullScreen(m_Platform);
    EXPECT_FALSE(m_Screen.SetRequestedResolution());
    // A resize while in native full screen asks for nothing.
    m_Platform.contentWidth = 1000;
    m_Delegate.WindowDidResize(m_Platform);
    EXPECT_FALSE(m_Screen.SetRequestedResolution());
    // Leaving it without "resizableWindow" leaves a window the user cannot resize, at the same size.
    m_Platform.windowStyle &= ~kMacWindowStyleFullScreen;
    m_Delegate.WindowDidExitFullScreen(m_Platform);
    EXPECT_EQ(7u, m_Platform.windowStyle);
    ASSERT_TRUE(m_Screen.SetRequestedResolution());
    EXPECT_FALSE(m_Screen.IsFullScreen());
    EXPECT_EQ(2560, m_Screen.GetWidth());
    // With it the bit stays.
    PlayerSettings settings;
    settings.resizableWindow = true;
    SetPlayerSettingsPtr(&settings);
    // The exit above removed the resizable bit, so it is put back to see whether the setting keeps
    // it.
    m_Platform.windowStyle = 7 | kMacWindowStyleResizable;
    m_Delegate.WindowDidExitFullScreen(m_Platform);
    EXPECT_EQ(7u | kMacWindowStyleResizable, m_Platform.windowStyle);
}

TEST_F(PlayerWindowTest, AResizeRequestsTheNewContentSizeInTheCurrentMode)
{
    m_Platform.contentWidth = 1024;
    m_Platform.contentHeight = 700;
    m_Delegate.WindowDidResize(m_Platform);
    // Filed but not yet carried out. The full screen value of 0 is the manager's own windowed
    // state passed on unchanged.
    EXPECT_EQ(1024, m_Screen.GetRequestedWidth());
    EXPECT_EQ(700, m_Screen.GetRequestedHeight());
    EXPECT_EQ(0, m_Screen.GetRequestedFullscreen());
    EXPECT_EQ(0, m_Screen.GetRequestedRefreshRate());
    ASSERT_TRUE(m_Screen.SetRequestedResolution());
    EXPECT_EQ(1024, m_Screen.GetWidth());
    EXPECT_EQ(700, m_Screen.GetHeight());
    // A size from the window system that is no size requests nothing.
    m_Platform.contentWidth = std::numeric_limits<double>::quiet_NaN();
    m_Delegate.WindowDidResize(m_Platform);
    EXPECT_FALSE(m_Screen.SetRequestedResolution());
}

TEST_F(PlayerWindowTest, BecomingMainHidesTheSystemInterfaceInFullScreenUnlessTheDockIsKept)
{
    // Modes 0 and 1 and missing player settings follow one rule, decided by fullScreen alone. Mode
    // 2 leaves the system interface as it is, so both of its lists stay empty.
    struct Case
    {
        int fullscreenMode; // -1: no player settings
        bool fullScreen;
        std::vector<std::pair<int, int>> uiModes;
        std::vector<int> presentation;
    } cases[] = {
        {-1, false, {{kMacUIModeNormal, kMacUIOptionAutoShowMenuBar}}, {}},
        {-1, true, {{kMacUIModeAllHidden, 0}}, {kMacPresentationHideDockAndMenuBar}},
        {0, true, {{kMacUIModeAllHidden, 0}}, {kMacPresentationHideDockAndMenuBar}},
        {1, false, {{kMacUIModeNormal, kMacUIOptionAutoShowMenuBar}}, {}},
        {2, true, {}, {}},
        {2, false, {}, {}},
    };
    PlayerSettings settings;
    for (const Case& c : cases)
    {
        settings.macFullscreenMode = c.fullscreenMode;
        SetPlayerSettingsPtr(c.fullscreenMode >= 0 ? &settings : nullptr);
        m_Screen.SetIsFullScreenImmediate(c.fullScreen);
        // Emptied after the full screen flag is set, so that the lists hold only what
        // WindowDidBecomeMain asks for.
        m_Platform.uiModes.clear();
        m_Platform.presentationOptions.clear();
        m_Delegate.WindowDidBecomeMain(m_Platform);
        EXPECT_EQ(c.uiModes, m_Platform.uiModes) << c.fullscreenMode << c.fullScreen;
        EXPECT_EQ(c.presentation, m_Platform.presentationOptions) << c.fullscreenMode << c.fullScreen;
    }
}

TEST_F(PlayerWindowTest, MovingToAnotherScreenMakesItsDisplayTheGames)
{
    // This display lies to the right of the main one: it starts at x = 2880 and is 1920 wide, so
    // its centre is at 2880 + 960 = 3840, 540. The delegate finds the display by the screen centre
    // set below.
    m_Platform.displays[7] = {1920, 1080, 60.0, 2880, 0, 0};
    const uint32_t main = m_Screen.GetDisplayID();
    // The OpenGL display is global state; starting from 0 lets the checks tell a call that left it
    // alone from one that set it to 7.
    macgl::SetDisplayID(0);
    // A screen centre on no display changes nothing.
    m_Platform.screenCentreX = -500;
    m_Delegate.WindowDidChangeScreen(m_Platform);
    EXPECT_EQ(main, m_Screen.GetDisplayID());
    EXPECT_EQ(0u, macgl::GetDisplayID());
    m_Platform.screenCentreX = 2880 + 960;
    m_Platform.screenCentreY = 540;
    m_Delegate.WindowDidChangeScreen(m_Platform);
    EXPECT_EQ(7u, m_Screen.GetDisplayID());
    // The OpenGL contexts' display follows.
    EXPECT_EQ(7u, macgl::GetDisplayID());
    macgl::SetDisplayID(0);
    EXPECT_EQ(1920, m_Screen.GetCurrentResolution().width);
    // Native full screen now takes that display's size.
    m_Delegate.WindowDidEnterFullScreen(m_Platform);
    EXPECT_EQ(1920, m_Screen.GetRequestedWidth());
    EXPECT_EQ(1080, m_Screen.GetRequestedHeight());
}

TEST_F(PlayerWindowTest, TheViewPassesOnlyUnconsumedEventsToThePlatformAndSizesTheMetalDrawable)
{
    std::vector<MacEventType> seen;
    // The callback tells whether it used the event, and ForwardEvent returns the opposite: true
    // when the event still has to go on to the platform. Here the key is used and the click is
    // not.
    PlayerWindowView view(
        [&](const MacEvent& event)
        {
            seen.push_back(event.type);
            return event.type == MacEventType::kKeyDown;
        });
    MacEvent key;
    key.type = MacEventType::kKeyDown;
    MacEvent click;
    click.type = MacEventType::kRightMouseDown;
    EXPECT_FALSE(view.ForwardEvent(key));
    EXPECT_TRUE(view.ForwardEvent(click));
    EXPECT_EQ((std::vector<MacEventType>{MacEventType::kKeyDown, MacEventType::kRightMouseDown}), seen);
    EXPECT_DOUBLE_EQ(1.0, view.GetContentScaleFactor());

    // Without a layer only the requested size follows; with one its drawable is sized in pixels.
    const MetalObject savedLayer = g_MetalLayer;
    g_MetalLayer = 0;
    view.SetFrameSize(640, 400);
    EXPECT_EQ(640, g_MetalSurfaceRequestedSize[0]);
    EXPECT_EQ(400, g_MetalSurfaceRequestedSize[1]);
    EXPECT_TRUE(m_Platform.drawableSizes.empty());
    g_MetalLayer = 55;
    view.SetFrameSize(500, 300);
    // Restored ahead of the assertion, because a failed ASSERT_EQ returns from the test and would
    // leave 55 in the global.
    g_MetalLayer = savedLayer;
    ASSERT_EQ(1u, m_Platform.drawableSizes.size());
    // At a scale factor of 1.0 a frame of 500 x 300 gives a drawable of 500 x 300 pixels.
    EXPECT_EQ(std::make_tuple(MetalObject(55), 500.0, 300.0), m_Platform.drawableSizes[0]);
}
} // namespace
