/*
 * Connects the player window to the drawing surface and the screen manager. The view prepares the
 * Metal surface and keeps the scale factor that later turns sizes in points into drawable pixels.
 * The delegate handles window notifications: size and full-screen changes become RequestResolution
 * calls, and the window's style bits are adjusted around native full screen. Closing is refused at
 * first and goes through a question whose answer arrives in a callback.
 */
#include "Platform/MacOS/Shell/PlayerWindow.h"

#include <cmath>

#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/PlayerSettings.h"

bool AllowResizeableWindow()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->resizableWindow;
}

int GetMacFullscreenMode()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->macFullscreenMode == 0)
        return 1;
    return settings->macFullscreenMode;
}

void PlayerWindowView::InitImpl(double, double, double scaleFactor)
{
    if (g_Renderer != kGfxRendererMetal)
        return;
    // A NaN, infinite, zero or negative factor falls back to 1. The factor is kept for
    // SetFrameSize, and with another renderer it stays at its initial 1.
    m_ContentScaleFactor = std::isfinite(scaleFactor) && scaleFactor > 0.0 ? scaleFactor : 1.0;
    // The device may be threaded: its resources are touched only while this thread owns it.
    const bool acquire = IsGfxDevice() && !IsRealGfxDeviceThreadOwner();
    // The flag is worked out once and used again at the end, so ownership is released only if it
    // was taken here. A thread that already owned the device keeps it. An early return between the
    // two would leave the device owned.
    if (acquire)
        GetGfxDevice().AcquireThreadOwnership();
    RecreateSurface();
    // Called for its effect, as the result is unused; it belongs inside the ownership because it
    // can touch device resources.
    if (GetScreenManagerPtr() != nullptr)
        GetScreenManager().GetBlitTexture();
    if (acquire)
        GetGfxDevice().ReleaseThreadOwnership();
}

void PlayerWindowView::SetFrameSize(double width, double height)
{
    // The size in points is recorded even without a layer, for the next surface rebuild to use.
    // The layer gets pixels: 800 x 600 at a factor of 2 becomes 1600 x 1200.
    g_MetalSurfaceRequestedSize[0] = width;
    g_MetalSurfaceRequestedSize[1] = height;
    if (g_MetalLayer != 0 && GetMacPlatform() != nullptr)
        GetMacPlatform()->SetLayerDrawableSize(g_MetalLayer, width * m_ContentScaleFactor,
                                               height * m_ContentScaleFactor);
}

bool PlayerWindowView::ForwardEvent(const MacEvent& event)
{
    // With no delegate function set, the event counts as not consumed and the result is true.
    return !(m_DidSendEvent && m_DidSendEvent(event));
}

bool PlayerWindowDelegate::WindowShouldClose(MacPlatform& platform)
{
    if (GetInputManagerPtr() != nullptr)
        GetInputManager().ResetInputAxes();
    // The answer comes through the callback, not through this method's result. The callback holds
    // this delegate's pointer, so the delegate must live until the sheet ends.
    platform.BeginAlertSheet("Do you really want to quit?", "Quit", "", "Cancel", "",
                             [this](int returnCode) { SheetDidEndShouldQuit(returnCode); });
    return false;
}

void PlayerWindowDelegate::SheetDidEndShouldQuit(int returnCode)
{
    if (returnCode == 1 && GetInputManagerPtr() != nullptr)
        GetInputManager().QuitApplication();
}

void PlayerWindowDelegate::WindowDidBecomeMain(MacPlatform& platform)
{
    // Mode 2 keeps the menu bar and the Dock, so the system interface is left untouched.
    if (GetMacFullscreenMode() == 2)
        return;
    if (m_Screen.IsFullScreen())
    {
        platform.SetSystemUIMode(kMacUIModeAllHidden, 0);
        platform.SetPresentationOptions(kMacPresentationHideDockAndMenuBar);
    }
    else
        platform.SetSystemUIMode(kMacUIModeNormal, kMacUIOptionAutoShowMenuBar);
}

void PlayerWindowDelegate::WindowWillEnterFullScreen(MacPlatform& platform)
{
    // Only the resizable bit is added: a mask of 7 becomes 15. WindowDidExitFullScreen takes it
    // away again unless the settings allow resizing.
    platform.SetPlayerWindowStyleMask(platform.GetPlayerWindowStyleMask() | kMacWindowStyleResizable);
}

void PlayerWindowDelegate::WindowDidEnterFullScreen(MacPlatform&)
{
    // When the screen manager is already full screen there is nothing to request; going on would
    // ask for the same change again.
    if (m_Screen.IsFullScreen())
        return;
    const ScreenManager::Resolution display = m_Screen.GetDisplayResolution(m_Screen.GetDisplayID());
    m_Screen.RequestResolution(display.width, display.height, true, 0);
}

void PlayerWindowDelegate::WindowDidExitFullScreen(MacPlatform& platform)
{
    if (!AllowResizeableWindow())
        platform.SetPlayerWindowStyleMask(platform.GetPlayerWindowStyleMask() & ~kMacWindowStyleResizable);
    if (IsGfxDevice())
        m_Screen.RequestResolution(m_Screen.GetWidth(), m_Screen.GetHeight(), false, 0);
}

void PlayerWindowDelegate::WindowDidResize(MacPlatform& platform)
{
    // In native full screen the size belongs to the system's transition, and the enter and exit
    // handlers make the requests instead.
    if ((platform.GetPlayerWindowStyleMask() & kMacWindowStyleFullScreen) != 0)
        return;
    double width = 0.0, height = 0.0;
    // NaN would slip through the range comparisons, so finiteness is tested separately. The limits
    // of 1 to 65536 keep the conversion to int valid; it drops fractions, so 1024.5 becomes 1024.
    if (!platform.GetPlayerWindowContentSize(width, height) || !std::isfinite(width) || !std::isfinite(height) ||
        width < 1.0 || height < 1.0 || width > 65536.0 || height > 65536.0)
        return;
    m_Screen.RequestResolution(int(width), int(height), m_Screen.IsFullScreen(), 0);
}

void PlayerWindowDelegate::WindowDidChangeScreen(MacPlatform& platform)
{
    double x = 0.0, y = 0.0;
    uint32_t display = 0;
    // The centre must be read first, as it is the input of the display lookup. If either step
    // fails, both the OpenGL side and the screen manager keep their previous display.
    if (!platform.GetPlayerWindowScreenCentre(x, y) || !platform.GetDisplayAtPoint(x, y, display))
        return;
    // The OpenGL contexts made from now on are for that display too.
    macgl::SetDisplayID(display);
    m_Screen.SetDisplayID(display);
}
