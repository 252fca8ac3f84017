/*
 * Switches the game between window sizes and full screen on macOS, and keeps the cursor, the
 * display's rate and the render back buffer in step. A switch runs through SetResolutionImmediate:
 * the old mode is released, a context is made for OpenGL, the window is shown, then
 * DidChangeScreenMode stores the size and tells the engine. For a full screen smaller or larger
 * than the display, an off-screen colour and depth pair stands in for the back buffer until
 * ReleaseMode or RebindDefaultFramebuffer puts the saved one back. The cached refresh rate and the
 * pointer to the newest standalone manager are file-wide state, reached from callbacks that carry
 * no object.
 */
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Shell/PlayerWindow.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Tests the chosen renderer, not a live device, so it can be asked before a device exists;
// GetGLDevice is the one to use when the device itself is needed.
bool UsesOpenGL()
{
    return g_Renderer == kGfxRendererOpenGLCore;
}

// Null without a device or when the real device is not OpenGL Core. The renderer check is what
// makes the static_cast valid, so it must stay ahead of it.
GfxDeviceGLES* GetGLDevice()
{
    if (!IsGfxDevice())
        return nullptr;
    GfxDevice* device = GetUncheckedRealGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererOpenGLCore ? static_cast<GfxDeviceGLES*>(device)
                                                                                : nullptr;
}

// What the current quality level asks for; before the settings load, no anti-aliasing and a
// swap at every vertical blank.
int QualityAntiAliasing()
{
    const QualitySetting* level = GetQualityLevelPtr(-1);
    return level != nullptr ? level->antiAliasing : 0;
}
int QualityVSyncCount()
{
    const QualitySetting* level = GetQualityLevelPtr(-1);
    return level != nullptr ? level->vSyncCount : 1;
}

// Set by the newest standalone manager's constructor and cleared by its destructor. The pre-blit
// callback is a plain function with no argument, so it finds its manager here.
ScreenManagerOSXStandalone* s_Standalone = nullptr;

// The window style's bit for native full screen.
const uint32_t kNativeFullScreenStyle = 16384u;

void PreBlitThroughManager()
{
    if (s_Standalone != nullptr)
        s_Standalone->PreBlit();
}
} // namespace

void ScreenManagerOSX::DidChangeScreenMode(int width, int height, bool fullScreen, GraphicsContextOSX* context)
{
    // The full-screen flag and size are stored before anything is notified, because the cursor
    // rule and the viewport below read them back.
    m_IsFullscreen = fullScreen;
    m_Width = width;
    m_Height = height;
    if (UsesOpenGL() && context != nullptr)
    {
        // The context becomes main and current before the device is touched, so the viewport and
        // clear further down land in the new context.
        macgl::SetMainGraphicsContext(context);
        macgl::ActivateGraphicsContextGL(context);
    }
    GetRenderManager().OnWindowSizeHasChanged();
    if (IsGfxDevice())
        GetGfxDevice().SetBackBufferSize(width, height, 4, 4, 4, 0);
    // Asks again for the same cursor state: the full-screen flag takes part in the visibility
    // rule, so the same request can now give a different result.
    SetShowCursor(GetShowCursor());
    if (UsesOpenGL() && IsGfxDevice())
    {
        GetGfxDevice().SetViewport(RectInt(0, 0, GetWidth(), GetHeight()));
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        GetGfxDevice().Clear(7, white, 1.0f, 0);
    }
    // The callback comes last, so it sees the new size, context and cursor.
    if (m_DidSwitchResolutions != nullptr)
        m_DidSwitchResolutions();
}

namespace
{
// One slot, for one display: asking about another display overwrites it. Invalidation clears valid
// but leaves observing set, so the screen observer is registered once.
struct RefreshRateCache
{
    bool valid = false;
    bool observing = false;
    uint32_t display = 0;
    int rate = 0;
};
RefreshRateCache s_RefreshRate;

bool LessBySize(const ScreenManager::Resolution& a, const ScreenManager::Resolution& b)
{
    return a.width != b.width ? a.width < b.width : a.height < b.height;
}

// A rate from outside as an int: NaN, negative and absurd values give 0.
int IntegerRate(double rate)
{
    // The range is checked before the cast because converting an out-of-range double to int is
    // undefined. The fraction is dropped, so 59.94 gives 59.
    return std::isfinite(rate) && rate > 0.0 && rate < 100000.0 ? int(rate) : 0;
}
} // namespace

ScreenManagerOSX::ScreenManagerOSX()
{
    // The desktop mode is read at construction, before this manager has switched anything. It
    // later serves as the limit for GetResolutions and the size for ActivateMultiDisplay.
    m_Desktop = GetDisplayResolution(GetMacPlatform() != nullptr ? GetMacPlatform()->GetMainDisplayID() : 0);
}

uint32_t ScreenManagerOSX::GetDisplayID() const
{
    // 0 stands for no chosen display, and the main display is then looked up at each call rather
    // than stored, so a change of main display is followed.
    if (m_DisplayID != 0 || GetMacPlatform() == nullptr)
        return m_DisplayID;
    return GetMacPlatform()->GetMainDisplayID();
}

ScreenManager::Resolution ScreenManagerOSX::GetDisplayResolution(uint32_t display)
{
    Resolution resolution;
    double rate = 0.0;
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr || !platform->GetDisplayMode(display, resolution.width, resolution.height, rate))
    {
        resolution.width = 640;
        resolution.height = 480;
        resolution.refreshRate = 60;
        return resolution;
    }
    resolution.refreshRate = IntegerRate(rate);
    // A rate of 0 here means the mode gave no usable one, so the display link is asked; the result
    // can still be 0 when that has none either.
    if (resolution.refreshRate == 0)
        resolution.refreshRate = GetCachedRefreshRateFromCVDisplayLink(display);
    return resolution;
}

ScreenManager::Resolution ScreenManagerOSX::GetCurrentResolution()
{
    return GetDisplayResolution(GetDisplayID());
}

void ScreenManagerOSX::AddResolutionOrReplace(Resolutions& list, const Resolution& mode, int preferredRefreshRate)
{
    // Sizes stay unique because a match updates the entry and returns. With a preferred rate of
    // 60, an entry at 75 becomes 60 when a 60 mode arrives, and a later 120 leaves it at 60. With
    // 0, the same three rates end at 120.
    for (Resolution& entry : list)
    {
        if (entry.width != mode.width || entry.height != mode.height)
            continue;
        if (preferredRefreshRate != 0)
        {
            if (mode.refreshRate == preferredRefreshRate)
                entry.refreshRate = mode.refreshRate;
        }
        else if (mode.refreshRate > entry.refreshRate)
            entry.refreshRate = mode.refreshRate;
        return;
    }
    list.push_back(mode);
}

ScreenManager::Resolutions ScreenManagerOSX::GetResolutions(int preferredRefreshRate, bool limitToDesktop)
{
    Resolutions list;
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return list;
    const uint32_t display = GetDisplayID();
    std::vector<MacPlatform::DisplayMode> modes;
    // A failed query is treated as fatal, whereas a missing platform just gives an empty list.
    if (!platform->CopyAllDisplayModes(display, modes))
    {
        printf_console("Display is invalid\n");
        platform->Terminate(1);
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    for (const MacPlatform::DisplayMode& mode : modes)
    {
        if (!mode.is32Bit || mode.width <= 0 || mode.height <= 0)
            continue;
        Resolution resolution;
        resolution.width = mode.width;
        resolution.height = mode.height;
        resolution.refreshRate = IntegerRate(mode.refreshRate);
        if (settings != nullptr && !settings->DoesSupportResolution(mode.width, mode.height))
            continue;
        // The limit covers the rate as well as the size: on a 1920 x 1080 desktop at 60, both 2560
        // x 1440 at 60 and 1920 x 1080 at 75 are dropped.
        if (limitToDesktop && (resolution.width > m_Desktop.width || resolution.height > m_Desktop.height ||
                               resolution.refreshRate > m_Desktop.refreshRate))
            continue;
        AddResolutionOrReplace(list, resolution, preferredRefreshRate);
    }
    const Resolution current = GetCurrentResolution();
    // The current mode is added past the desktop limit, and past the player settings too when
    // nothing else was found, so callers with a platform get at least one entry. Passing its own
    // rate as the preferred one makes a nonzero current rate replace the rate listed for that
    // size.
    if (settings == nullptr || list.empty() || settings->DoesSupportResolution(current.width, current.height))
        AddResolutionOrReplace(list, current, current.refreshRate);
    std::stable_sort(list.begin(), list.end(), LessBySize);
    return list;
}

// Needs a size and rate that match a listed mode exactly, which is why
// SetFullscreenResolutionRobustly feeds it entries from GetResolutions. The displays are captured
// before the mode is changed, and ReleaseMode gives them back.
bool ScreenManagerOSX::SetFullscreenMode(GraphicsContextOSX* context, int width, int height, int refreshRate)
{
    printf_console("Switching to %dx%d fullscreen\n", width, height);
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return false;
    const uint32_t display = GetDisplayID();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // When the game runs on a secondary display and captures just that one, the menu bar stays
    // usable on the main display.
    if (display != platform->GetMainDisplayID() && settings != nullptr && settings->captureSingleScreen)
        platform->SetSystemUIMode(kMacUIModeNormal, kMacUIOptionAutoShowMenuBar);
    else
        platform->SetSystemUIMode(kMacUIModeAllHidden, kMacUIOptionAutoShowMenuBar);
    platform->CaptureAllDisplays();
    std::vector<MacPlatform::DisplayMode> modes;
    platform->CopyAllDisplayModes(display, modes);
    const MacPlatform::DisplayMode* chosen = nullptr;
    // There is no early exit, so the last matching mode wins. Rates are compared after the same
    // truncation that built the list: a 59.94 mode matches a request for 59, not 60. The chosen
    // pointer refers into modes, which must not change until the switch is done.
    for (const MacPlatform::DisplayMode& mode : modes)
        if (mode.is32Bit && mode.width == width && mode.height == height &&
            IntegerRate(mode.refreshRate) == refreshRate)
            chosen = &mode;
    if (chosen == nullptr)
    {
        ErrorString("Could not find requested mode.\n");
        return false;
    }
    if (!platform->SetDisplayMode(display, *chosen))
        return false;
    // Without OpenGL there is no context to attach, so the mode switch alone is success.
    if (!UsesOpenGL())
        return true;
    MacCGL* cgl = platform->GetCGL();
    if (cgl == nullptr || context == nullptr || context->context == 0)
        return false;
    const int error = cgl->SetFullScreenOnDisplay(context->context, cgl->DisplayIDToOpenGLDisplayMask(display));
    if (error != 0)
    {
        const char* text = cgl->GetErrorString(error);
        // The null check matters because building a std::string from a null pointer is undefined.
        ErrorString((std::string(text != nullptr ? text : "") + "\n").c_str());
        return false;
    }
    return true;
}

// Each failed candidate is erased, so the loop ends after at most one try per listed size. The
// requested width and height stay untouched until a switch succeeds, so each new guess is measured
// against the original request and not against the last failure.
bool ScreenManagerOSX::SetFullscreenResolutionRobustly(int& width, int& height, int refreshRate, bool limitToDesktop,
                                                       GraphicsContextOSX* context)
{
    Resolutions list = GetResolutions(refreshRate, limitToDesktop);
    while (!list.empty())
    {
        const int index = FindClosestResolution(list, width, height);
        const Resolution candidate = list[size_t(index)];
        if (SetFullscreenMode(context, candidate.width, candidate.height, candidate.refreshRate))
        {
            width = candidate.width;
            height = candidate.height;
            return true;
        }
        printf_console("Switching to %d x%d failed! Trying second best guess.\n", width, height);
        list.erase(list.begin() + index);
    }
    return false;
}

void ScreenManagerOSX::SetShowCursor(bool show)
{
    m_ShowCursor = show;
    // Three ways to stay visible: the game asks for it, hiding is not allowed, or the cursor is
    // outside the window in windowed mode. In full screen the cursor's position does not count.
    const bool visible = show || !m_AllowCursorHide || (!m_IsFullscreen && !m_CursorInWindow);
    // The platform is called only on a change, and m_CursorVisible holds the last state sent to
    // it. The request itself is already stored above, so a later call can act on it.
    if (visible == m_CursorVisible || GetMacPlatform() == nullptr)
        return;
    GetMacPlatform()->ShowCursor(visible);
    m_CursorVisible = visible;
}

void ScreenManagerOSX::SetLockCursor(CursorLockMode mode)
{
    // A disallowed lock turns into a request for none, which also frees a cursor that is already
    // locked.
    if (!m_AllowCursorLock)
        mode = kCursorLockNone;
    if (mode == m_LockMode)
        return;
    m_LockMode = mode;
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return;
    if (mode == kCursorLocked)
    {
        // Warped first, then detached, so the cursor is pinned at the lock position while the
        // mouse goes on giving movement.
        platform->WarpMouseCursor(m_LockX, m_LockY);
        platform->AssociateMouseAndCursor(false);
    }
    else
    {
        platform->AssociateMouseAndCursor(true);
        // Visibility is worked out again from the remembered request once the mouse moves the
        // cursor again.
        SetShowCursor(m_ShowCursor);
    }
}

float ScreenManagerOSX::GetDPI() const
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return 0.0f;
    const double millimetres = platform->GetDisplayPhysicalWidth(GetDisplayID());
    if (!std::isfinite(millimetres) || millimetres <= 0.0)
        return 0.0f;
    Resolution current = const_cast<ScreenManagerOSX*>(this)->GetCurrentResolution();
    // Pixels per millimetre times 25.4 millimetres to the inch: 2560 pixels over 600 mm gives
    // about 108. A display without a usable physical width returned 0 above, which also avoids the
    // division by zero.
    return float(double(current.width) / millimetres * 25.4);
}

void ScreenManagerOSX::ReleaseMode()
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return;
    // Taken only when another thread owns the device, and handed back at the end, so a caller that
    // already owns it keeps its ownership.
    const bool acquire = IsGfxDevice() && !IsRealGfxDeviceThreadOwner();
    if (acquire)
        GetGfxDevice().AcquireThreadOwnership();
    platform->SetSystemUIMode(kMacUIModeNormal, kMacUIOptionAutoShowMenuBar);
    // The window's context lets go of the window's surface; the master has none.
    GraphicsContextOSX* main = UsesOpenGL() ? macgl::GetMainGraphicsContext() : nullptr;
    MacCGL* cgl = platform->GetCGL();
    if (main != nullptr && main->context != 0 && cgl != nullptr &&
        !(macgl::IsMasterGraphicsContextValid() && main == macgl::GetMasterGraphicsContext()))
    {
        const int error = cgl->ClearDrawable(main->context);
        if (error != 0)
        {
            const char* text = cgl->GetErrorString(error);
            printf_console("%s\n", text != nullptr ? text : "");
        }
    }
    platform->ReleaseAllDisplays();
    if (acquire)
        GetGfxDevice().ReleaseThreadOwnership();
}

// A display without a usable period is cached as 0, so it is not queried again until the screens
// change or another display is asked about. Without a platform nothing is cached.
int ScreenManagerOSX::GetCachedRefreshRateFromCVDisplayLink(uint32_t display)
{
    if (s_RefreshRate.valid && s_RefreshRate.display == display)
        return s_RefreshRate.rate;
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return 0;
    if (!s_RefreshRate.observing)
    {
        s_RefreshRate.observing = true;
        platform->ObserveScreenParameters(InvalidateRefreshRateCache);
    }
    int64_t timeValue = 0;
    int32_t timeScale = 0;
    bool indefinite = false;
    int rate = 0;
    // timeValue is the divisor below, so a zero period is rejected together with an indefinite
    // one.
    if (platform->GetDisplayLinkRefreshPeriod(display, timeValue, timeScale, indefinite) && timeValue != 0 &&
        !indefinite)
    {
        // Period to rate, rounded to nearest: a scale of 60000 over a value of 1001 is 59.94, plus
        // 0.5 is 60.44, cut to 60. IntegerRate would cut the same rate to 59.
        const double computed = double(timeScale) / double(timeValue) + 0.5;
        rate = computed > 0.0 && computed < 100000.0 ? int(computed) : 0;
    }
    s_RefreshRate.valid = true;
    s_RefreshRate.display = display;
    s_RefreshRate.rate = rate;
    return rate;
}

void ScreenManagerOSX::InvalidateRefreshRateCache()
{
    s_RefreshRate.valid = false;
}

bool ScreenManagerOSX::SwitchToBatchmode()
{
    m_IsFullscreen = false;
    m_Width = 640;
    m_Height = 480;
    NotifyBatchmodeSize(640, 480);
    return true;
}

ScreenManagerOSXStandalone::ScreenManagerOSXStandalone()
{
    s_Standalone = this;
    macgl::SetPreBlitCallback(PreBlitThroughManager);
}

ScreenManagerOSXStandalone::~ScreenManagerOSXStandalone()
{
    // If a newer manager has taken over, its pointer and callback must survive the older one's
    // destruction.
    if (s_Standalone == this)
    {
        s_Standalone = nullptr;
        macgl::SetPreBlitCallback(nullptr);
    }
    // Inside a destructor this runs this class's ReleaseMode, not a further override. The
    // off-screen surfaces and the drawable are let go before the window closes.
    ReleaseMode();
    ReleaseWindow();
}

// The content size is an output: the window may not get the size asked for. Nothing is changed
// when the window cannot be shown.
bool ScreenManagerOSXStandalone::CreateAndShowWindow(int width, int height, bool fullScreen, int& contentWidth,
                                                     int& contentHeight)
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return false;
    if (!platform->CreateAndShowPlayerWindow(width, height, fullScreen, contentWidth, contentHeight))
        return false;
    m_IsFullscreen = fullScreen;
    // The menu bar and the Dock hide in full screen unless the game keeps them.
    if (GetMacFullscreenMode() != 2)
    {
        if (fullScreen)
        {
            platform->SetSystemUIMode(kMacUIModeAllHidden, 0);
            platform->SetPresentationOptions(kMacPresentationHideDockAndMenuBar);
        }
        else
            platform->SetSystemUIMode(kMacUIModeNormal, kMacUIOptionAutoShowMenuBar);
    }
    return true;
}

bool ScreenManagerOSXStandalone::SetWindowedMode(GraphicsContextOSX* context, int width, int height, bool fullScreen)
{
    int contentWidth = width, contentHeight = height;
    // The order of the tests matters: a true result from CreateAndShowWindow proves the platform
    // exists, so the call below needs no check of its own.
    if (CreateAndShowWindow(width, height, fullScreen, contentWidth, contentHeight) && UsesOpenGL() &&
        context != nullptr)
        GetMacPlatform()->SetPlayerViewContext(context->context);
    return true;
}

void ScreenManagerOSXStandalone::ReleaseWindow()
{
    if (GetMacPlatform() != nullptr)
        GetMacPlatform()->ClosePlayerWindow();
}

void ScreenManagerOSXStandalone::SetLionFullscreen(bool fullScreen)
{
    MacPlatform* platform = GetMacPlatform();
    // The platform only offers a toggle, so the current style bit is compared first; toggling when
    // the window is already in the wanted state would reverse it.
    if (platform != nullptr && fullScreen != ((platform->GetPlayerWindowStyleMask() & kNativeFullScreenStyle) != 0))
        platform->TogglePlayerWindowFullScreen();
}

// The rate is ignored, as the display's mode is not changed here. m_Width and m_Height are written
// by DidChangeScreenMode at the very end, so a failure on the way leaves the old size stored.
bool ScreenManagerOSXStandalone::SetResolutionImmediate(int width, int height, bool fullScreen, int)
{
    // Pending rendering finishes before the surfaces and the context it may use are released.
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    if (IsBatchmode())
        return false;
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return false;
    // The window leaves or enters native full screen before its mode is released.
    SetLionFullscreen(fullScreen);
    WillChangeMode(std::vector<int>());
    ReleaseMode();
    const bool openGL = UsesOpenGL();
    if (openGL)
        RenderTexture::ReleaseAll();
    // Full screen at a size other than the display's renders off-screen and is stretched.
    double displayX = 0.0, displayY = 0.0, displayWidth = 0.0, displayHeight = 0.0;
    platform->GetDisplayBounds(GetDisplayID(), displayX, displayY, displayWidth, displayHeight);
    // On a 1920 x 1080 display, a 1280 x 720 full screen is downscaled and a 1920 x 1080 one is
    // not. In a window this is false at any size.
    const bool downscaled = fullScreen && (double(width) != displayWidth || double(height) != displayHeight);
    GraphicsContextOSX* context = nullptr;
    if (openGL)
    {
        // The off-screen pair carries the anti-aliasing when downscaled; -1 takes the quality
        // level's.
        int samples = downscaled ? 0 : -1;
        context = macgl::MakeNewContext(GetRequestedDeviceLevel(), width, height, 0, true, 2, &samples);
        if (context == nullptr)
            return false;
        macgl::SetSyncToVBL(context, QualityVSyncCount());
    }
    int contentWidth = width, contentHeight = height;
    if (!CreateAndShowWindow(width, height, fullScreen, contentWidth, contentHeight))
    {
        macgl::DestroyContextGL(context);
        return false;
    }
    if (context != nullptr)
        platform->SetPlayerViewContext(context->context);
    // In a window the real content size replaces the request, so the Metal surface, the stored
    // preferences and the engine further down get the size the player actually sees.
    if (!fullScreen)
    {
        width = contentWidth;
        height = contentHeight;
    }
    if (g_Renderer == kGfxRendererMetal)
    {
        g_MetalSurfaceRequestedSize[0] = width;
        g_MetalSurfaceRequestedSize[1] = height;
        RecreateSurface();
    }
    m_IsFullscreen = fullScreen;
    if (openGL)
    {
        if (IsDownscaled())
            RestoreBackBuffer();
        // The window's previous context goes; the master lives on.
        GraphicsContextOSX* previous = macgl::GetMainGraphicsContext();
        // Destroyed only now that the view has the new context.
        if (previous != nullptr && previous != context && previous != macgl::GetMasterGraphicsContext())
            macgl::DestroyContextGL(previous);
    }
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullScreen ? 1 : 0);
    if (openGL)
    {
        RebindDefaultFramebuffer();
        if (downscaled)
        {
            // The new context must be current before the off-screen surfaces are created. It
            // becomes the main one only in DidChangeScreenMode below.
            macgl::ActivateGraphicsContextGL(context);
            SetupDownscaledFullscreenFBO(width, height);
        }
    }
    DidChangeScreenMode(width, height, fullScreen, context);
    return true;
}

void ScreenManagerOSXStandalone::SetupDownscaledFullscreenFBO(int width, int height)
{
    if (!IsGfxDevice())
        return;
    GfxDeviceOwnershipScope ownership;
    GfxDevice& device = GetGfxDevice();
    // The quality level's sample count is a wish; this picks a count suited to the size, and both
    // surfaces use the same one so they can be paired.
    const int samples = ChooseSuitableFSAALevel(width, height, 4, 4, 1, QualityAntiAliasing());
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    m_DownscaleColor =
        device.CreateRenderColorSurface(TextureID(), width, height, samples, 1, 2, 0, linear ? 2052 : 2048);
    m_DownscaleDepth = device.CreateRenderDepthSurface(TextureID(), width, height, samples, 2, 2, 2048);
    // A valid handle is not enough: the surface object may exist and still carry the flag for a
    // failed platform creation.
    const auto failed = [](const RenderSurfaceHandle& surface)
    { return !surface.IsValid() || (surface.object->createFlags & kSurfaceCreateFailedPlatform) != 0; };
    if (failed(m_DownscaleColor) || failed(m_DownscaleDepth))
    {
        // Without the pair the game renders at the display's size into the back buffer.
        ErrorString("Could not create the off-screen surfaces for a downscaled full screen.\n");
        device.DestroyRenderSurface(m_DownscaleColor);
        device.DestroyRenderSurface(m_DownscaleDepth);
        m_DownscaleColor = RenderSurfaceHandle();
        m_DownscaleDepth = RenderSurfaceHandle();
        // The saved pointers are still null here, so IsDownscaled stays false and PreBlit returns
        // at once.
        return;
    }
    // The back buffer is cloned before it is replaced, since RestoreBackBuffer needs it later. A
    // saved colour surface is also what IsDownscaled tests.
    m_SavedBackBufferColor = device.CloneRenderSurface(device.GetBackBufferColorSurface().object);
    m_SavedBackBufferDepth = device.CloneRenderSurface(device.GetBackBufferDepthSurface().object);
    device.SetBackBufferColorDepthSurface(m_DownscaleColor.object, m_DownscaleDepth.object);
    RenderTexture::SetActive(nullptr);
    // The extra framebuffer is made only for multisampled surfaces on devices that need an
    // explicit resolve; otherwise its identifiers stay 0.
    if (samples > 1 && GetGraphicsCaps().gles.requireExplicitResolve && gGL.IsLoaded())
    {
        macgl::ActivateGraphicsContextGL(macgl::GetMasterGraphicsContext());
        m_ResolveRenderbuffer =
            gGL.CreateRenderbuffer(1, linear ? kGLTexFormatSRGB8_A8 : kGLTexFormatRGBA8, width, height);
        m_ResolveFramebuffer = gGL.CreateFramebuffer(m_ResolveRenderbuffer, 0);
        macgl::ActivateGraphicsContextGL(macgl::GetMainGraphicsContext());
    }
}

// Call it only while IsDownscaled is true, as it reads the saved clones. They are handed to the
// device first and then freed, and clearing the pointers keeps a second call from following.
void ScreenManagerOSXStandalone::RestoreBackBuffer()
{
    GfxDevice& device = GetGfxDevice();
    device.SetBackBufferColorDepthSurface(m_SavedBackBufferColor, m_SavedBackBufferDepth);
    device.DeallocRenderSurface(m_SavedBackBufferColor);
    device.DeallocRenderSurface(m_SavedBackBufferDepth);
    m_SavedBackBufferColor = nullptr;
    m_SavedBackBufferDepth = nullptr;
    RenderTexture::SetActive(nullptr);
}

void ScreenManagerOSXStandalone::RebindDefaultFramebuffer()
{
    if (!IsGfxDevice())
        return;
    GfxDeviceOwnershipScope ownership;
    if (IsDownscaled())
        RestoreBackBuffer();
    else if (gGL.IsLoaded() && GetGLDevice() != nullptr)
    {
        gGL.BindFramebuffer(kGLFramebufferDraw, 0);
        gGL.BindFramebuffer(kGLFramebufferRead, 0);
    }
}

void ScreenManagerOSXStandalone::PreBlit()
{
    // Without an off-screen pair the game has drawn straight into the window's back buffer, and
    // there is nothing to stretch.
    if (!m_DownscaleColor.IsValid() || GetMacPlatform() == nullptr)
        return;
    GfxDeviceGLES* device = GetGLDevice();
    if (device == nullptr || !gGL.IsLoaded())
        return;
    GfxDeviceOwnershipScope ownership;
    double x = 0.0, y = 0.0, displayWidth = 0.0, displayHeight = 0.0;
    GetMacPlatform()->GetDisplayBounds(GetDisplayID(), x, y, displayWidth, displayHeight);
    const uint32_t source = device->GetBackBufferFramebuffer();
    const uint32_t destination = m_ResolveFramebuffer;
    gGL.BlitFramebuffer(source, 0, 0, m_Width, m_Height, destination, 0, 0, int(displayWidth), int(displayHeight));
    // Both bindings go back to framebuffer 0, the window's own, for the present that follows.
    gGL.BindFramebuffer(kGLFramebufferDraw, 0);
    gGL.BindFramebuffer(kGLFramebufferRead, 0);
}

void ScreenManagerOSXStandalone::ReleaseMode()
{
    if (UsesOpenGL() && IsGfxDevice())
    {
        GfxDeviceOwnershipScope ownership;
        GfxDevice& device = GetGfxDevice();
        // The real back buffer returns before the off-screen pair is destroyed, or the device
        // would keep pointing at dead surfaces. Resetting the handles afterwards makes PreBlit do
        // nothing.
        if (IsDownscaled())
            RestoreBackBuffer();
        RenderTexture::SetActive(nullptr);
        if (m_DownscaleColor.IsValid())
            device.DestroyRenderSurface(m_DownscaleColor);
        if (m_DownscaleDepth.IsValid())
            device.DestroyRenderSurface(m_DownscaleDepth);
        m_DownscaleColor = RenderSurfaceHandle();
        m_DownscaleDepth = RenderSurfaceHandle();
        if (m_ResolveRenderbuffer != 0 && gGL.IsLoaded())
        {
            // Framebuffer objects belong to the OpenGL context that made them and are not shared,
            // so the master context, where these were created, is made current before they are
            // deleted.
            macgl::ActivateGraphicsContextGL(macgl::GetMasterGraphicsContext());
            gGL.DeleteFramebuffer(m_ResolveFramebuffer);
            gGL.DeleteRenderbuffer(m_ResolveRenderbuffer);
        }
        m_ResolveFramebuffer = 0;
        m_ResolveRenderbuffer = 0;
    }
    // Outside the OpenGL block because the blit texture can exist with other renderers as well.
    if (IsGfxDevice() && HasBlitTexture())
        GetBlitTexture()->UnloadFromGfxDevice(false);
    ScreenManagerOSX::ReleaseMode();
}

// Works out the lock position before the base method warps the cursor to it. Recomputing it while
// already locked moves nothing, because the base returns when the mode is unchanged.
void ScreenManagerOSXStandalone::SetLockCursor(CursorLockMode mode)
{
    MacPlatform* platform = GetMacPlatform();
    if (mode == kCursorLocked && platform != nullptr)
    {
        double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
        if (platform->GetPlayerWindowFrame(x, y, width, height))
        {
            double screenHeight = 0.0;
            platform->GetPlayerWindowScreenHeight(screenHeight);
            m_LockX = int(x + width * 0.5);
            // The window frame is measured from the bottom of the screen and the lock position
            // from the top, so y is flipped: a 600 high window at y 100 on a 1080 high screen
            // gives 1080 - 400 = 680. The display bounds in the other branch need no flip.
            m_LockY = int(screenHeight - (y + height * 0.5));
        }
        else
        {
            platform->GetDisplayBounds(GetDisplayID(), x, y, width, height);
            m_LockX = int(x + width * 0.5);
            m_LockY = int(y + height * 0.5);
        }
    }
    ScreenManagerOSX::SetLockCursor(mode);
}

void ScreenManagerOSXStandalone::SetCursorInsideWindow(bool inside)
{
    if (GetMacPlatform() != nullptr && GetMacPlatform()->PlayerWindowShowsSheet())
        inside = false;
    ScreenManager::SetCursorInsideWindow(inside);
}

bool ScreenManagerOSXStandalone::ActivateMultiDisplay()
{
    // Success is remembered, so later calls do not switch again; after a failure the next call
    // tries once more.
    if (!m_MultiDisplay)
        m_MultiDisplay = SetResolutionImmediate(m_Desktop.width, m_Desktop.height, true, 0);
    return m_MultiDisplay;
}

// Both factors start at 1 and are replaced one by one, so an unusable width does not spoil the
// height. A 1280 wide game in 2560 wide content gives 0.5.
void ScreenManagerOSXStandalone::GetMouseScale(float& x, float& y) const
{
    x = y = 1.0f;
    double left = 0.0, bottom = 0.0, width = 0.0, height = 0.0;
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr || !platform->GetPlayerWindowContentRect(left, bottom, width, height))
        return;
    // A content of no size (or none the window system can say) scales nothing.
    if (std::isfinite(width) && width >= 1.0)
        x = float(double(m_Width) / width);
    if (std::isfinite(height) && height >= 1.0)
        y = float(double(m_Height) / height);
}

void ScreenManagerOSXStandalone::GetMouseOrigin(float& x, float& y) const
{
    x = y = 0.0f;
    double left = 0.0, bottom = 0.0, width = 0.0, height = 0.0;
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr || !platform->GetPlayerWindowContentRect(left, bottom, width, height))
        return;
    // The top edge is bottom plus height, turned to count downwards: content 720 high at 100 from
    // the bottom, on a first screen 1080 high, starts at 1080 - 820 = 260.
    const double top = platform->GetFirstScreenHeight() - (bottom + height);
    // Both values are written or neither, so a bad figure on one axis leaves the origin at (0, 0).
    if (std::isfinite(left) && std::isfinite(top))
    {
        x = float(left);
        y = float(top);
    }
}

// The manager is allocated with new and the caller owns it. Constructing it also makes it the one
// that serves the pre-blit callback.
ScreenManager* CreateScreenManagerOSX()
{
    return new ScreenManagerOSXStandalone();
}
