#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Linux/ClipboardLinux.h"
#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/Tests/FakeRandR.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ScreenManagerLinuxTest : public testing::Test
{
protected:
    // A private X server of the given size with openbox; the manager's connection goes to it.
    void StartServer(int width, int height, bool glx = true)
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string reason;
        ASSERT_TRUE(m_Server.Start(width, height, true, &reason, glx)) << reason;
        const char* previous = getenv("DISPLAY");
        m_HadDisplay = previous != nullptr;
        if (m_HadDisplay)
            m_PreviousDisplay = previous;
        setenv("DISPLAY", m_Server.GetDisplayName().c_str(), 1);
    }
    // The start-up of a player with graphics: manager, master context, device, shared main context.
    void StartPlayer(int width, int height, bool fullscreen)
    {
        ASSERT_TRUE(m_Manager.Init(false, width, height, fullscreen, -1, -1, false));
        CreateMasterGraphicsContext(12, m_Manager.GetDisplay(), m_Manager.GetWindow());
        ASSERT_TRUE(IsMasterGraphicsContextValid());
        GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
        ASSERT_NE(nullptr, device);
        SetGfxDevice(device);
        GraphicsContextHandle main =
            CreateGraphicsContext(GetMasterContextLevel(), m_Manager.GetDisplay(), m_Manager.GetWindow(), true);
        ASSERT_NE(nullptr, main);
        SetMainGraphicsContext(main);
        ASSERT_TRUE(ActivateMainContextGL());
    }
    void TearDown() override
    {
        if (IsMasterGraphicsContextValid())
        {
            m_Manager.ReleaseMode();
            DestroyMainContextGL();
            CleanupMasterContext();
        }
        SetMainGraphicsContext(nullptr);
        if (IsGfxDevice())
            DestroyGfxDevice();
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        ResetSavedWindowSizeHints();
        if (m_HadDisplay)
            setenv("DISPLAY", m_PreviousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    // Hands the window's ConfigureNotify events to the manager, as the main loop does, until the
    // condition holds.
    bool PumpConfigureUntil(const std::function<bool()>& condition)
    {
        Display* display = m_Manager.GetDisplay();
        if (condition())
            return true;
        return WaitForEvent(display,
                            [&](const XEvent& event)
                            {
                                if (event.type == ConfigureNotify && event.xconfigure.window == m_Manager.GetWindow())
                                    m_Manager.WindowSizeChanged(event.xconfigure.width, event.xconfigure.height,
                                                                event.xconfigure.serial);
                                return condition();
                            });
    }

    XvfbServer m_Server;
    ScreenManagerLinux m_Manager;
    LogCapture m_Log;
    bool m_HadDisplay = false;
    std::string m_PreviousDisplay;
};

TEST_F(ScreenManagerLinuxTest, DownscaledFullscreenStretchesTheFrameOverTheWholeWindow)
{
    StartServer(1920, 1080);
    StartPlayer(800, 600, false);
    EXPECT_NE(std::string::npos, m_Log.Text().find("Desktop is 1920 x 1080 @ 60 Hz\n"));
    const int sizeChanges = GetRenderManager().GetWindowSizeChangeCount();
    ASSERT_TRUE(m_Manager.SetResolutionImmediate(1280, 720, true, 0));
    EXPECT_NE(std::string::npos, m_Log.Text().find("requesting fullscreen 1280 x 720 at 0 Hz\n"));
    EXPECT_TRUE(m_Manager.IsFullScreen());
    EXPECT_FALSE(m_Manager.IsDownscaled()); // the size comes with the window manager's answer
    m_Log.Clear();
    ASSERT_TRUE(PumpConfigureUntil([&] { return m_Manager.IsDownscaled(); })) << m_Log.Text();
    EXPECT_EQ(1280, m_Manager.GetWidth());
    EXPECT_EQ(720, m_Manager.GetHeight());
    EXPECT_EQ(1920, m_Manager.GetRealWidth());
    EXPECT_EQ(1080, m_Manager.GetRealHeight());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Setting up downscaled viewport at 1280 x 720\n")) << m_Log.Text();
    EXPECT_GT(GetRenderManager().GetWindowSizeChangeCount(), sizeChanges);
    EXPECT_EQ(1280, PlayerPrefs::GetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(1, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 0));

    // The frame is drawn at the render size into the offscreen surfaces...
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(1280, device.GetBackBufferColorSurface().object->width);
    device.SetViewport(RectInt(0, 0, 1280, 720));
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device.Clear(1, green, 1.0f, 0);
    // ...and presenting stretches it over every pixel of the window. (The software driver sees the
    // window's new size at its first swap, so the frame after that one is looked at.)
    PresentContextGL(GetMainGraphicsContext());
    device.Clear(1, green, 1.0f, 0);
    PresentContextGL(GetMainGraphicsContext());
    glXWaitGL();
    XImage* image = XGetImage(m_Manager.GetDisplay(), m_Manager.GetWindow(), 0, 0, 1920, 1080, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, image);
    int wrong = 0;
    for (int y = 0; y < 1080; y += 7)
        for (int x = 0; x < 1920; x += 7)
            wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != 0x00FF00;
    for (int x = 0; x < 1920; ++x)
        wrong += (XGetPixel(image, x, 1079) & 0xFFFFFF) != 0x00FF00;
    for (int y = 0; y < 1080; ++y)
        wrong += (XGetPixel(image, 1919, y) & 0xFFFFFF) != 0x00FF00;
    XDestroyImage(image);
    EXPECT_EQ(0, wrong);

    // Leaving fullscreen gives the device its own back buffer back.
    ASSERT_TRUE(m_Manager.SetResolutionImmediate(640, 480, false, 0));
    EXPECT_FALSE(m_Manager.IsDownscaled());
    EXPECT_TRUE(device.GetBackBufferColorSurface().object->backBuffer);
    EXPECT_EQ(640, m_Manager.GetWidth());
}

TEST_F(ScreenManagerLinuxTest, ConfigureEventsInFullscreen)
{
    StartServer(1920, 1080);
    StartPlayer(800, 600, false);
    ASSERT_TRUE(m_Manager.SetResolutionImmediate(1280, 720, true, 0));
    ASSERT_TRUE(PumpConfigureUntil([&] { return m_Manager.GetRealWidth() == 1920; }));
    m_Log.Clear();
    // An older event than one handled changes nothing.
    m_Manager.WindowSizeChanged(1600, 900, 1);
    EXPECT_EQ(1920, m_Manager.GetRealWidth());
    EXPECT_EQ("", m_Log.Text());
    // A size not larger than the render size waits for the real fullscreen size.
    m_Manager.WindowSizeChanged(1024, 600, uint64_t(1) << 40);
    EXPECT_EQ("Changing real window size to 1024 x 600\n"
              "Ignoring window size change to 1024x600 : waiting for fullscreen at 1280x720\n",
              m_Log.Text());
    EXPECT_EQ(1280, m_Manager.GetWidth());
    EXPECT_EQ(1024, m_Manager.GetRealWidth());
}

TEST_F(ScreenManagerLinuxTest, NativeFullscreenFollowsTheWindow)
{
    StartServer(1024, 768);
    StartPlayer(640, 480, false);
    ASSERT_TRUE(m_Manager.SetResolutionImmediate(-1, -1, true, 0));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Using native desktop resolution 1024 x 768\n"));
    EXPECT_TRUE(m_Manager.IsNativeResolution());
    EXPECT_EQ(1024, m_Manager.GetWidth());
    m_Manager.WindowSizeChanged(1000, 700, uint64_t(1) << 40);
    EXPECT_EQ(1000, m_Manager.GetWidth());
    EXPECT_EQ(700, m_Manager.GetHeight());
    EXPECT_FALSE(m_Manager.IsDownscaled());
}

TEST_F(ScreenManagerLinuxTest, MultiDisplayGoesFullscreenAndIgnoresLaterConfigureEvents)
{
    StartServer(1024, 768);
    StartPlayer(640, 480, false);
    ASSERT_TRUE(m_Manager.ActivateMultiDisplay());
    EXPECT_TRUE(m_Manager.IsMultiDisplayEnabled());
    EXPECT_TRUE(m_Manager.IsFullScreen());
    EXPECT_EQ(1024, m_Manager.GetWidth());
    m_Log.Clear();
    m_Manager.WindowSizeChanged(800, 600, uint64_t(1) << 40);
    EXPECT_EQ(1024, m_Manager.GetWidth());
    EXPECT_EQ("", m_Log.Text());
    EXPECT_TRUE(m_Manager.ActivateMultiDisplay()); // once set, it stays
}

// The display manager over two monitors; activating the second switches the player window to
// fullscreen on the first and gives the second a fullscreen window of its own.
TEST_F(ScreenManagerLinuxTest, ActivatingASecondDisplayGoesFullscreenAndOpensItsWindow)
{
    StartServer(1024, 768);
    FakeRandR randr;
    randr.outputs = {{"DP-1", true, true}, {"HDMI-1", true, true}};
    randr.crtcs = {{1024, 768, {0}}, {640, 480, {1}}};
    const DisplayManagerCalls* savedCalls = &GetDisplayManagerCalls();
    const DisplayManagerCalls calls = FakeRandRCalls(randr);
    SetDisplayManagerCalls(&calls);
    ASSERT_TRUE(TavloDisplayManager_Initialize());
    SetDisplayManagerCalls(savedCalls);
    ASSERT_EQ(2, TavloDisplayManager_DisplayCount());
    StartPlayer(640, 480, false);

    EXPECT_FALSE(TavloDisplayManager_ActivateDisplay(2)); // not listed
    EXPECT_FALSE(m_Manager.IsMultiDisplayEnabled());
    ASSERT_TRUE(TavloDisplayManager_ActivateDisplay(1));
    EXPECT_TRUE(m_Manager.IsMultiDisplayEnabled());
    EXPECT_TRUE(m_Manager.IsFullScreen());
    EXPECT_EQ(1024, m_Manager.GetWidth()); // display 0's size
    EXPECT_EQ(768, m_Manager.GetHeight());
    EXPECT_TRUE(TavloDisplayManager_DisplayActive(1));
    EXPECT_EQ(m_Manager.GetDisplay(), TavloDisplayManager_GetDisplayDeviceAt(1)->display);
    // The second display's window, the size of its monitor (under the window manager's frame).
    std::function<Window(Window)> findSecond = [&](Window under) -> Window
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_Manager.GetDisplay(), under, &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            if (children[i] != m_Manager.GetWindow() &&
                XGetWindowAttributes(m_Manager.GetDisplay(), children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.width == 640 && attributes.height == 480)
                found = children[i];
            else
                found = findSecond(children[i]);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    };
    const auto secondWindow = [&] { return findSecond(DefaultRootWindow(m_Manager.GetDisplay())); };
    EXPECT_TRUE(WaitUntil([&] { return secondWindow() != 0; }));

    // Presenting swaps both and leaves the main context current for the next frame's drawing.
    GetGfxDevice().PresentFrame();
    EXPECT_EQ(GetGraphicsContextGL(GetMainGraphicsContext())->context, glXGetCurrentContext());
    EXPECT_TRUE(TavloDisplayManager_ActivateDisplay(1)); // once made, it stays
    EXPECT_TRUE(TavloDisplayManager_ActivateDisplay(0));

    // Nothing left listed for the tests after this one.
    randr.outputs.clear();
    randr.crtcs.clear();
    randr.hasPrimary = false;
    const DisplayManagerCalls none = FakeRandRCalls(randr);
    SetDisplayManagerCalls(&none);
    TavloDisplayManager_Initialize();
    SetDisplayManagerCalls(savedCalls);
}

TEST_F(ScreenManagerLinuxTest, UserResizingPinsTheWindowSize)
{
    StartServer(1024, 768);
    StartPlayer(640, 480, false);
    m_Manager.WindowSizeChanged(700, 500, uint64_t(1) << 40);
    EXPECT_EQ(700, m_Manager.GetWidth());
    EXPECT_EQ(700, m_Manager.GetRealWidth());
    // The mode change re-selects the window's input events.
    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(m_Manager.GetDisplay(), m_Manager.GetWindow(), &attributes));
    EXPECT_EQ(0x22806F, attributes.your_event_mask);
    XSizeHints hints;
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(m_Manager.GetDisplay(), m_Manager.GetWindow(), &hints, &supplied));
    EXPECT_EQ(700, hints.min_width);
    EXPECT_EQ(700, hints.max_width);
    EXPECT_EQ(500, hints.max_height);

    PlayerSettings settings;
    settings.resizableWindow = true;
    SetPlayerSettingsPtr(&settings);
    m_Manager.WindowSizeChanged(900, 650, uint64_t(1) << 41);
    SetPlayerSettingsPtr(nullptr);
    EXPECT_EQ(900, m_Manager.GetWidth());
    ASSERT_NE(0, XGetWMNormalHints(m_Manager.GetDisplay(), m_Manager.GetWindow(), &hints, &supplied));
    EXPECT_EQ(700, hints.max_width); // left as they were
}

// Fault: without a frame-buffer configuration the window would have been made without a visual.
TEST_F(ScreenManagerLinuxTest, NoFrameBufferConfigurationFailsInit)
{
    StartServer(640, 480, false);
    EXPECT_FALSE(m_Manager.Init(false, 320, 240, false, -1, -1, false));
    EXPECT_NE(std::string::npos, m_Log.Text().find("GLX version is <1.3\n")) << m_Log.Text();
    EXPECT_EQ(0u, m_Manager.GetWindow());
}

TEST_F(ScreenManagerLinuxTest, ResolutionListStopsAtTheDesktop)
{
    StartServer(1366, 768);
    ASSERT_TRUE(m_Manager.Init(true, 640, 480, false, -1, -1, false));
    const std::vector<ScreenManager::Resolution> list = m_Manager.GetResolutions();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(640, list.front().width);
    EXPECT_EQ(1366, list.back().width);
    EXPECT_EQ(768, list.back().height);
    for (const ScreenManager::Resolution& r : list)
    {
        EXPECT_LE(r.width, 1366);
        EXPECT_LE(r.height, 768);
        EXPECT_EQ(60, r.refreshRate);
    }
    EXPECT_EQ(19u, list.size());
    EXPECT_EQ(1366, m_Manager.GetCurrentResolution().width);
}

TEST_F(ScreenManagerLinuxTest, CursorLockNeedsTheFocus)
{
    StartServer(1024, 768);
    ASSERT_TRUE(m_Manager.Init(false, 640, 480, false, -1, -1, false));
    Display* display = m_Manager.GetDisplay();
    // The window manager may hand the new window the focus at any moment after it is mapped, so
    // the unfocused request is retried until the focus was elsewhere before and after it.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
            if (GetInputFocusWindow(display) == m_Manager.GetWindow())
                return false;
            m_Manager.SetLockCursor(kCursorLocked);
            return GetInputFocusWindow(display) != m_Manager.GetWindow();
        }));
    EXPECT_EQ(0, m_Manager.GetLockCursor());

    // Likewise the focused request is retried until the window held the focus before and after it.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            XSetInputFocus(display, m_Manager.GetWindow(), RevertToParent, CurrentTime);
            XSync(display, False);
            if (GetInputFocusWindow(display) != m_Manager.GetWindow())
                return false;
            m_Manager.SetLockCursor(CursorLockMode(2));
            return GetInputFocusWindow(display) == m_Manager.GetWindow();
        }));
    EXPECT_EQ(2, m_Manager.GetLockCursor());
    m_Manager.SetAllowCursorLock(false);
    EXPECT_EQ(0, m_Manager.GetLockCursor());
}

TEST_F(ScreenManagerLinuxTest, InitFailuresAndTheSmallestWindow)
{
    {
        setenv("DISPLAY", ":999999", 1);
        ScreenManagerLinux manager;
        EXPECT_FALSE(manager.Init(false, 640, 480, false, -1, -1, false));
        EXPECT_EQ("Display is invalid\n", m_Log.Text());
        EXPECT_EQ(nullptr, manager.GetDisplay());
    }
    StartServer(1024, 768);
    m_Log.Clear();
    ASSERT_TRUE(m_Manager.Init(true, -1, -1, false, -1, -1, false));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Invalid initial resolution -1 x -1 - forcing to 100 x 100\n"));
    EXPECT_EQ(100, m_Manager.GetWidth());
    int width = 0, height = 0;
    GetWindowSize(m_Manager.GetDisplay(), m_Manager.GetWindow(), &width, &height);
    EXPECT_EQ(100, width);
    XWindowAttributes attributes;
    XGetWindowAttributes(m_Manager.GetDisplay(), m_Manager.GetWindow(), &attributes);
    EXPECT_EQ(IsUnmapped, attributes.map_state); // hidden: batch mode
}

// The player closed its connection at exit with the master and main GL contexts still made on it
// (the main one current): the driver never freed them and the records kept the closed connection.
// The graphics device goes first, as at the player's exit, directly and on its render thread.
TEST_F(ScreenManagerLinuxTest, ClosingThePlayersConnectionDestroysTheContextsMadeOnItFirst)
{
    StartServer(320, 240);
    for (const uint32_t flags : {0u, uint32_t(kGfxCreateDeviceThreaded)})
    {
        {
            ScreenManagerLinux manager;
            ASSERT_TRUE(manager.Init(false, 320, 240, false, -1, -1, false));
            CreateMasterGraphicsContext(12, manager.GetDisplay(), manager.GetWindow());
            ASSERT_TRUE(IsMasterGraphicsContextValid());
            GraphicsContextHandle main =
                CreateGraphicsContext(GetMasterContextLevel(), manager.GetDisplay(), manager.GetWindow(), true);
            ASSERT_NE(nullptr, main);
            SetMainGraphicsContext(main);
            ASSERT_TRUE(ActivateMainContextGL());
            GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLCore, flags);
            ASSERT_NE(nullptr, device) << flags;
            SetGfxDevice(device);
            device->FinishRendering();
            DestroyGfxDevice();
            SetGfxThreadingMode(kGfxThreadingModeDirect);
        }
        EXPECT_FALSE(IsMasterGraphicsContextValid()) << flags;
        EXPECT_FALSE(GetMainGraphicsContext().IsValid()) << flags;
        EXPECT_EQ(nullptr, glXGetCurrentContext()) << flags;
    }
}

// The text copied through a player's window outlived the window's connection, and the next
// player window answered other clients' requests with it.
TEST_F(ScreenManagerLinuxTest, TheCopiedTextGoesWithThePlayersConnection)
{
    StartServer(320, 240);
    {
        ScreenManagerLinux first;
        ASSERT_TRUE(first.Init(true, 64, 64, false, -1, -1, false));
        SetCopyBuffer("abc");
        EXPECT_EQ("abc", GetCopyBuffer());
    }
    ASSERT_TRUE(m_Manager.Init(true, 64, 64, false, -1, -1, false));
    Display* display = m_Manager.GetDisplay();
    const Atom property = XInternAtom(display, "PASTE_HERE", False);
    XEvent request;
    memset(&request, 0, sizeof(request));
    request.xselectionrequest.type = SelectionRequest;
    request.xselectionrequest.display = display;
    request.xselectionrequest.owner = m_Manager.GetWindow();
    request.xselectionrequest.requestor = m_Manager.GetWindow();
    request.xselectionrequest.selection = XInternAtom(display, "CLIPBOARD", False);
    request.xselectionrequest.target = XInternAtom(display, "UTF8_STRING", False);
    request.xselectionrequest.property = property;
    HandleSelectionRequest(&request);
    XSync(display, False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, m_Manager.GetWindow(), property, 0, 100, False, AnyPropertyType, &type, &format, &items,
                       &after, &data);
    if (data != nullptr)
        XFree(data);
    EXPECT_EQ(Atom(None), type); // refused: nothing was handed over
    EXPECT_EQ("", GetCopyBuffer());
}

TEST_F(ScreenManagerLinuxTest, BatchModeSizeAndPointerMapping)
{
    int calls = 0;
    static int* s_Calls = nullptr;
    s_Calls = &calls;
    m_Manager.RegisterDidSwitchResolutions([] { ++*s_Calls; });
    EXPECT_TRUE(m_Manager.SwitchToBatchmode());
    EXPECT_EQ(640, m_Manager.GetWidth());
    EXPECT_EQ(480, m_Manager.GetHeight());
    EXPECT_FALSE(m_Manager.IsFullScreen());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, m_Manager.GetDisplay());
    EXPECT_EQ(0u, m_Manager.GetWindow());
}
} // namespace
