/*
 * Runs the player's X11 window and the GL back buffer behind it, keeping two sizes: m_Width by
 * m_Height is what the game renders, m_RealWidth by m_RealHeight is what the window covers. Init
 * opens the connection, picks a visual and makes the window. Later changes come from
 * SetResolutionImmediate or from the server through WindowSizeChanged, and both finish in
 * ApplyScreenMode. When the fullscreen window is larger than the render size,
 * SetupDownscaledFullscreenFBO swaps in offscreen surfaces, PreBlit stretches them onto the
 * window, and ReleaseMode must undo the swap before the next change.
 */
#include "Platform/Linux/ScreenManagerLinux.h"

#include <X11/extensions/Xrandr.h>

#include "Platform/Linux/ClipboardLinux.h"
#include "Platform/Linux/Cursors.h"
#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/InputLinux.h"
#include "Platform/Linux/LinuxApplicationPaths.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/LowerResBlitTexture.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

// Ordered by height, then by width, so 1366x768 stands before 1280x800. AppendStandardResolutions
// keeps this order in the list it builds.
const int ScreenManagerLinux::kStandardResolutions[71][2] = {
    {640, 480},     {720, 480},   {768, 480},   {800, 480},   {854, 480},    {960, 540},     {1024, 576},
    {800, 600},     {1024, 600},  {960, 640},   {1024, 640},  {1136, 640},   {960, 720},     {1152, 720},
    {1280, 720},    {1024, 768},  {1152, 768},  {1280, 768},  {1366, 768},   {1280, 800},    {1152, 864},
    {1280, 864},    {1440, 900},  {1600, 900},  {1280, 960},  {1440, 960},   {1280, 1024},   {1600, 1024},
    {1400, 1050},   {1680, 1050}, {1920, 1080}, {2560, 1080}, {2048, 1152},  {1600, 1200},   {1920, 1200},
    {1792, 1344},   {1856, 1392}, {1920, 1440}, {2160, 1440}, {2304, 1440},  {2560, 1440},   {3440, 1440},
    {2048, 1536},   {2560, 1600}, {2880, 1800}, {3200, 1800}, {2560, 1920},  {2560, 2048},   {3200, 2048},
    {3840, 2160},   {4096, 2160}, {5120, 2160}, {3200, 2400}, {3840, 2400},  {3200, 2560},   {4096, 2560},
    {5120, 2880},   {4096, 3072}, {5120, 3200}, {5760, 3240}, {5120, 4096},  {6400, 4096},   {7680, 4320},
    {10080, 4320},  {6400, 4800}, {7680, 4800}, {8192, 5120}, {15360, 8640}, {30720, 17280}, {61440, 34560},
    {122880, 69120}};

namespace
{
// Set by the constructor and cleared by the destructor. The pre-blit callback and the free
// functions below reach the manager through it, so each of them tests for null.
ScreenManagerLinux* s_Instance = nullptr;

void PreBlitThroughManager()
{
    if (s_Instance != nullptr)
        s_Instance->PreBlit();
}

// What the player's quality levels and settings ask for.
int QualityLevelAntiAliasing(int)
{
    // The level index plays no part here, while the vertical sync query below does look up its
    // level by index.
    return GetQualityAntiAliasing();
}

int QualityLevelVSyncCount(int index)
{
    // Before the quality settings load, the player syncs to every vertical blank.
    const QualitySetting* level = GetQualityLevelPtr(index);
    return level != nullptr ? level->vSyncCount : 1;
}

bool LinearColorSpaceActive()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

// The rendering size of display 0: the whole X screen of the player's connection.
bool MainDisplayRenderingSize(Display* display, int* width, int* height)
{
    // On false the two outputs are left as the caller set them.
    if (display == nullptr)
        return false;
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    return true;
}

// The GL device itself: behind a threaded client the main device is the client, which reports the
// GL renderer too but is no GL device.
GfxDeviceGLES* GetGLDevice()
{
    if (!IsGfxDevice())
        return nullptr;
    // The renderer test must come before the cast, because a static_cast does not check the real
    // type.
    GfxDevice* device = GetUncheckedRealGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererOpenGLCore ? static_cast<GfxDeviceGLES*>(device)
                                                                                : nullptr;
}
} // namespace

ScreenManagerLinux* GetScreenManagerLinuxPtr()
{
    return s_Instance;
}

bool ActivateScreenManagerMultiDisplay()
{
    return s_Instance != nullptr && s_Instance->ActivateMultiDisplay();
}

ScreenManagerLinux::ScreenManagerLinux()
{
    s_Instance = this;
    SetPreBlitCallback(PreBlitThroughManager);
}

ScreenManagerLinux::~ScreenManagerLinux()
{
    const bool quitting = GetInputManagerPtr() != nullptr && GetInputManagerPtr()->GetShouldQuit();
    // Releasing the mode and destroying the window by hand needs a live, non-null device and an
    // input manager that is not quitting. In the other cases the window goes when the connection
    // closes.
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererNull && GetInputManagerPtr() != nullptr &&
        !quitting)
    {
        ReleaseMode();
        if (m_Display != nullptr && m_Window != 0)
            DestroyWindow(m_Display, m_Window);
    }
    // The connection is ours in every case; the server drops the window with it. The GL contexts
    // made on it go first, while the driver can still reach the server.
    if (m_Display != nullptr)
    {
        DestroyGraphicsContextsOfDisplay(m_Display);
        // The global GLX display may already belong to another connection, so it is cleared only
        // while it still names this one, which is about to be closed.
        if (GetGLXDisplay() == m_Display)
            SetGLXDisplay(nullptr);
        // The server drops the clipboard ownership with the window; a later window must not serve the text.
        ClearClipboardText();
        CloseDisplay(m_Display);
    }
    if (m_Visual != nullptr)
        XFree(m_Visual);
    // A manager constructed later has taken over s_Instance and the callback. Destroying the older
    // one must not cut off the newer.
    if (s_Instance == this)
    {
        s_Instance = nullptr;
        SetPreBlitCallback(nullptr);
    }
}

// --- What the player's settings say ---------------------------------------------------------------

int ScreenManagerLinux::QualityAntiAliasing() const
{
    return QualityLevelAntiAliasing(m_QualityIndex);
}

int ScreenManagerLinux::QualityVSyncCount() const
{
    return QualityLevelVSyncCount(m_QualityIndex);
}

// --- Start ------------------------------------------------------------------------------------------

bool ScreenManagerLinux::ChooseVisual(int samples, int* granted)
{
    // The sample count goes in as the wish and comes back as what the configuration grants, which
    // is why its address is passed.
    XVisualInfo* visual = ChooseGLXFBConfig(m_Display, &samples);
    if (visual == nullptr)
        return false;
    // The old visual is freed only after the new one has been found, so a failed choice leaves
    // m_Visual and m_Stereo matching the present window.
    if (m_Visual != nullptr)
        XFree(m_Visual);
    m_Visual = visual;
    m_Stereo = IsChosenFBConfigStereo();
    *granted = samples;
    return true;
}

bool ScreenManagerLinux::Init(bool hidden, int width, int height, bool fullscreen, int qualityIndex, int monitor,
                              bool popup)
{
    m_Popup = popup;
    m_Display = OpenDisplay(nullptr);
    if (m_Display == nullptr)
    {
        printf_console("Display is invalid\n");
        return false;
    }
    SetGLXDisplay(m_Display);
    InstallXErrorHandler();

    // Must be stored before ChooseVisual, since the quality queries read the member and not the
    // parameter.
    m_QualityIndex = qualityIndex;
    int granted = 0;
    // Without a configuration there is no visual to make the window with.
    if (!ChooseVisual(QualityAntiAliasing(), &granted))
        return false;
    SetCurrentFSAALevel(granted);
    // The fullscreen default just below and the resolution list at the end both need the desktop
    // size, so it is measured first.
    UpdateDesktopResolution();

    // On a 1920x1080 desktop, -1 x -1 with fullscreen gives 1920x1080. The same pair without
    // fullscreen falls to the next branch and gives 100x100, as does 800x90: one side below 100
    // replaces both.
    if (width == -1 && height == -1 && fullscreen)
    {
        width = m_DesktopWidth;
        height = m_DesktopHeight;
    }
    else if (width < 100 || height < 100)
    {
        printf_console("Invalid initial resolution %d x %d - forcing to %d x %d\n", width, height, 100, 100);
        width = 100;
        height = 100;
    }
    // Both sizes start equal, so nothing is downscaled until the server reports a larger
    // fullscreen window.
    m_Width = m_RealWidth = width;
    m_Height = m_RealHeight = height;
    // With a negative monitor the position stays at its initial 0, 0.
    if (monitor >= 0)
        GetMonitorPosition(m_Display, monitor, &m_WindowX, &m_WindowY);
    CreateAndShowWindow(hidden, width, height, fullscreen);
    SetDetectableAutoRepeat(m_Display);
    BuildResolutionList(m_DesktopWidth, m_DesktopHeight);
    return true;
}

void ScreenManagerLinux::UpdateDesktopResolution()
{
    // Called before Init has a connection, this opens a temporary one and closes it at the end. A
    // failed open leaves the old figures in place.
    Display* display = m_Display != nullptr ? m_Display : OpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const int screen = DefaultScreen(display);
    m_DesktopWidth = DisplayWidth(display, screen);
    m_DesktopHeight = DisplayHeight(display, screen);
    // The rate is a fixed figure and not read from the server, so a desktop running at 144 Hz is
    // reported as 60 too.
    m_DesktopRefreshRate = 60;
    printf_console("Desktop is %d x %d @ %d Hz\n", m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
    if (display != m_Display)
        CloseDisplay(display);
}

void ScreenManagerLinux::BuildResolutionList(int desktopWidth, int desktopHeight)
{
    // Cleared first because AppendStandardResolutions only adds, and a rebuild would otherwise
    // list each size twice.
    m_Resolutions.clear();
    AppendStandardResolutions(desktopWidth, desktopHeight, m_Resolutions);
}

void ScreenManagerLinux::AppendStandardResolutions(int desktopWidth, int desktopHeight, Resolutions& list)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    for (const auto& size : kStandardResolutions)
    {
        // A size that fails must not end the loop, because the table is not ordered by width. On a
        // 1920x1200 desktop 2560x1080 is too wide, yet 1600x1200 comes after it and fits.
        if (size[0] > desktopWidth || size[1] > desktopHeight)
            continue;
        // Without player settings every size that fits the desktop is accepted.
        if (settings != nullptr && !settings->DoesSupportResolution(size[0], size[1]))
            continue;
        Resolution resolution;
        resolution.width = size[0];
        resolution.height = size[1];
        resolution.refreshRate = 60;
        list.push_back(resolution);
    }
}

void ScreenManagerLinux::CreateAndShowWindow(bool hidden, int width, int height, bool fullscreen)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string title = settings != nullptr ? std::string(settings->productName.c_str()) : std::string();
    const std::string icon = AppendPathName(GetAppDataPath(), "Resources/TavloPlayer.png");
    // The previous window is not destroyed here. A caller that replaces a window saves m_Window
    // first and hands it to RecreateMainContext, which destroys it once the old context is gone.
    const Window window = CreatePlayerWindow(m_Display, m_Visual, title.c_str(), m_WindowX, m_WindowY, width, height,
                                             fullscreen, hidden, icon.c_str(), m_Popup);
    GfxDeviceOwnershipScope ownership;
    m_Window = window;
    // The master context outlives a change of window, so its drawable is moved to the new one.
    // Otherwise it would still name a window that is about to be destroyed.
    if (IsMasterGraphicsContextValid())
        GetGraphicsContextGL(GetMasterGraphicsContext())->drawable = window;
    SetGLXWindow(window);
}

// --- Resolution changes -----------------------------------------------------------------------------

bool ScreenManagerLinux::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    printf_console("requesting resize %d x %d\n", width, height);
    // Batch mode refuses before any state is touched, so the caller gets false and the old mode
    // stands.
    if (IsBatchmode())
        return false;
    GfxDeviceOwnershipScope ownership;
    GraphicsContextHandle context = GetMainGraphicsContext();
    const bool wasDownscaled = m_IsFullscreen && (m_RealWidth > width || m_RealHeight > height);
    bool needsDownscale = false;
    if (fullscreen)
    {
        // Reaching the desktop on one side is enough to take the native size. On a 1920x1080
        // desktop a request for 1920x800 becomes 1920x1080, while 1280x720 stays and clears
        // m_NativeResolution.
        if ((width < 0 && height < 0) || height >= m_DesktopHeight || width >= m_DesktopWidth)
        {
            printf_console("Using native desktop resolution %d x %d\n", m_DesktopWidth, m_DesktopHeight);
            m_NativeResolution = true;
            width = m_DesktopWidth;
            height = m_DesktopHeight;
        }
        else
            m_NativeResolution = false;
        RenderTexture::ReleaseAll();
        // The offscreen surfaces have the old render size and stand in for the device's back
        // buffer, so they are released before a new size or window is set up.
        ReleaseMode();
        if (m_IsFullscreen)
        {
            // Only a window that is already fullscreen has a real size worth comparing with. If it
            // covers 1920x1080, a request for 1280x720 is kept and needs downscaling, and a larger
            // one is cut to 1920x1080.
            if (width > m_RealWidth || height > m_RealHeight)
            {
                printf_console("Clamping fullscreen resolution to %d x %d\n", m_RealWidth, m_RealHeight);
                width = std::min(width, m_RealWidth);
                height = std::min(height, m_RealHeight);
            }
            needsDownscale = m_RealWidth > width || m_RealHeight > height;
        }
    }
    else
    {
        m_NativeResolution = false;
        RenderTexture::ReleaseAll();
        ReleaseMode();
    }

    const int wanted = ChooseSuitableFSAALevel(width, height, 4, 4, 4, QualityAntiAliasing());
    Window oldWindow = 0;
    bool recreated = false;
    // An X window keeps the visual it was created with, so another sample count means another
    // window. If no configuration is found, the present window is kept and the change goes on with
    // it.
    if (wanted != GetCurrentFSAALevel() && !needsDownscale)
    {
        int granted = 0;
        if (ChooseVisual(wanted, &granted))
        {
            SetCurrentFSAALevel(granted);
            oldWindow = m_Window;
            CreateAndShowWindow(false, width, height, fullscreen);
            recreated = true;
        }
    }
    else if (needsDownscale != wasDownscaled && wanted > 1)
    {
        int granted = 0;
        // With downscaling the samples live in the offscreen surfaces and the window gets a
        // single-sampled visual, because GL cannot scale a blit into a multisampled framebuffer.
        if (ChooseVisual(needsDownscale ? 1 : wanted, &granted))
        {
            // While downscaling, the level recorded is that of the offscreen surfaces, not the
            // single sample of the window. The next request compares its wish with this level.
            SetCurrentFSAALevel(needsDownscale ? wanted : granted);
            oldWindow = m_Window;
            CreateAndShowWindow(false, width, height, fullscreen);
            recreated = true;
        }
    }

    RebindDefaultFramebuffer();
    // WindowSizeChanged may have fixed the window's size, so the hints are restored before the
    // window is asked to change.
    RestoreWindowSizeHints(m_Display, m_Window);
    if (fullscreen)
    {
        // The refresh rate is only logged; nothing below passes it on.
        printf_console("requesting fullscreen %d x %d at %d Hz\n", width, height, refreshRate);
        m_Width = width;
        m_Height = height;
        SetWindowFullscreen(m_Display, m_Window, true);
        // m_IsFullscreen still holds the old mode here, so it must be set after this test. Going
        // from a 1600x900 window to fullscreen 1280x720, the real size is still that of the
        // window. The surfaces are made later, when WindowSizeChanged reports the size the window
        // manager gave.
        if (m_IsFullscreen && (m_RealWidth > width || m_RealHeight > height))
            SetupDownscaledFullscreenFBO(width, height);
        m_IsFullscreen = true;
    }
    else
    {
        if (m_IsFullscreen)
            SetWindowFullscreen(m_Display, m_Window, false);
        printf_console("resizing window to %d x %d\n", width, height);
        ResizeWindow(m_Display, m_Window, width, height);
        // A window renders at its own size, so both pairs are set at once without waiting for the
        // server's answer.
        m_Width = m_RealWidth = width;
        m_Height = m_RealHeight = height;
        m_IsFullscreen = false;
    }
    UpdateDesktopResolution();
    // Runs after the window has its new mode. It returns the context that ApplyScreenMode then
    // makes the main one.
    if (recreated)
        context = RecreateMainContext(oldWindow);
    ApplyScreenMode(context);
    return true;
}

void ScreenManagerLinux::WindowSizeChanged(int width, int height, uint64_t serial)
{
    // Events older than the last one handled are dropped, so a late report cannot bring back an
    // outdated size. An equal serial still passes. Once multi-display is on, the size is left
    // alone.
    if (m_MultiDisplay || serial < m_LastConfigureSerial)
        return;
    m_LastConfigureSerial = serial;
    bool needsDownscale = false;
    if (m_IsFullscreen)
    {
        printf_console("Changing real window size to %d x %d\n", width, height);
        // A repeated report of the same fullscreen size ends here, which spares the release and
        // rebuild of the offscreen surfaces.
        if (width == m_RealWidth && height == m_RealHeight)
            return;
        m_RealWidth = width;
        m_RealHeight = height;
        if (m_NativeResolution)
        {
            // In native mode the render size follows the window, so no downscaling is needed.
            m_Width = width;
            m_Height = height;
        }
        else if (width <= m_Width && height <= m_Height)
        {
            // With 1280x720 asked for, a report of 1280x720 or less is taken as a step on the way
            // to fullscreen. The real size is already stored, but the mode is not applied until a
            // report exceeds the asked size on at least one side.
            printf_console("Ignoring window size change to %dx%d : waiting for fullscreen at %dx%d\n", width, height,
                           m_Width, m_Height);
            return;
        }
        else
            needsDownscale = true;
    }
    else
    {
        m_Width = m_RealWidth = width;
        m_Height = m_RealHeight = height;
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        // Without settings the window counts as not resizable, and its size is fixed at what was
        // just reported.
        if (settings == nullptr || !settings->resizableWindow)
            FixWindowSize(m_Display, m_Window, width, height);
    }

    GfxDeviceOwnershipScope ownership;
    GraphicsContextHandle context = GetMainGraphicsContext();
    if (m_IsFullscreen)
    {
        ReleaseMode();
        const int current = GetCurrentFSAALevel();
        // Zero sample buffers means a single-sampled window. The window is replaced when it is
        // multisampled but downscaling begins, or single-sampled but downscaling ends. In the two
        // matching cases it stays.
        if (current > 1 && needsDownscale != (GetFBConfigSampleBuffers() == 0))
        {
            int granted = 0;
            if (ChooseVisual(needsDownscale ? 1 : current, &granted))
            {
                // When downscaling, the granted count describes only the window. Storing it would
                // lose the level meant for the offscreen surfaces.
                if (!needsDownscale)
                    SetCurrentFSAALevel(granted);
                const Window oldWindow = m_Window;
                // The new window takes the real size, not the smaller render size.
                CreateAndShowWindow(false, m_RealWidth, m_RealHeight, true);
                context = RecreateMainContext(oldWindow);
            }
        }
    }
    // This activates the context, which may be new, before the offscreen surfaces are created
    // below.
    ApplyScreenMode(context);
    if (needsDownscale)
    {
        printf_console("Setting up downscaled viewport at %d x %d\n", m_Width, m_Height);
        SetupDownscaledFullscreenFBO(m_Width, m_Height);
    }
}

void ScreenManagerLinux::SetupDownscaledFullscreenFBO(int width, int height)
{
    if (!IsGfxDevice())
        return;
    GfxDeviceOwnershipScope ownership;
    GfxDevice& device = GetGfxDevice();
    const int samples = ChooseSuitableFSAALevel(width, height, 4, 4, 1, QualityAntiAliasing());
    const bool sRGB = LinearColorSpaceActive();
    m_DownscaleColor =
        device.CreateRenderColorSurface(TextureID(), width, height, samples, 1, 2, 0, 2048 | (sRGB ? 4 : 0));
    m_DownscaleDepth = device.CreateRenderDepthSurface(TextureID(), width, height, samples, 2, 2, 2048);
    const auto failed = [](const RenderSurfaceHandle& surface)
    { return !surface.IsValid() || (surface.object->createFlags & kSurfaceCreateFailedPlatform) != 0; };
    // The device's back buffer has not been exchanged yet, so leaving here keeps it in place, with
    // nothing saved to restore.
    if (failed(m_DownscaleColor) || failed(m_DownscaleDepth))
    {
        device.DestroyRenderSurface(m_DownscaleColor);
        device.DestroyRenderSurface(m_DownscaleDepth);
        return;
    }
    // The clones must be taken before the exchange below, as afterwards the device's back buffer
    // surfaces are the offscreen ones. RestoreBackBuffer hands these clones back.
    m_SavedBackBufferColor = device.CloneRenderSurface(device.GetBackBufferColorSurface().object);
    m_SavedBackBufferDepth = device.CloneRenderSurface(device.GetBackBufferDepthSurface().object);
    device.SetBackBufferColorDepthSurface(m_DownscaleColor.object, m_DownscaleDepth.object);
    RenderTexture::SetActive(nullptr);
    // Where samples must be resolved explicitly, PreBlit needs a single-sampled stop in between.
    // It has the render size because GL resolves samples only between areas of equal size.
    if (samples > 1 && GetGraphicsCaps().gles.requireExplicitResolve && gGL.IsLoaded())
    {
        m_ResolveRenderbuffer =
            gGL.CreateRenderbuffer(1, sRGB ? kGLTexFormatSRGB8_A8 : kGLTexFormatRGBA8, width, height);
        m_ResolveFramebuffer = gGL.CreateFramebuffer(m_ResolveRenderbuffer, 0);
    }
}

void ScreenManagerLinux::PreBlit()
{
    // The validity of the colour surface is the sign of downscaling, so in other modes the
    // callback ends here.
    if (!m_DownscaleColor.IsValid())
        return;
    GfxDeviceGLES* device = GetGLDevice();
    if (device == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    uint32_t source = device->GetBackBufferFramebuffer();
    // For a 1280x720 frame in a 1920x1080 window, the first blit resolves the samples at 1280x720
    // and the second stretches the result to 1920x1080.
    if (m_ResolveFramebuffer != 0)
    {
        gGL.BlitFramebuffer(source, 0, 0, m_Width, m_Height, m_ResolveFramebuffer, 0, 0, m_Width, m_Height);
        source = m_ResolveFramebuffer;
    }
    // Framebuffer 0 is the window itself, hence the real size as target.
    gGL.BlitFramebuffer(source, 0, 0, m_Width, m_Height, 0, 0, 0, m_RealWidth, m_RealHeight);
    // Drawing goes on into the offscreen surfaces.
    gGL.BindFramebuffer(kGLFramebufferDraw, device->GetActiveFramebuffer());
    gGL.BindFramebuffer(kGLFramebufferRead, device->GetActiveFramebuffer());
}

void ScreenManagerLinux::RestoreBackBuffer()
{
    GfxDevice& device = GetGfxDevice();
    device.SetBackBufferColorDepthSurface(m_SavedBackBufferColor, m_SavedBackBufferDepth);
    device.DeallocRenderSurface(m_SavedBackBufferColor);
    device.DeallocRenderSurface(m_SavedBackBufferDepth);
    // A null pair means nothing is saved. ReleaseMode and RebindDefaultFramebuffer test it, so the
    // clones are not freed twice.
    m_SavedBackBufferColor = nullptr;
    m_SavedBackBufferDepth = nullptr;
    RenderTexture::SetActive(nullptr);
}

void ScreenManagerLinux::RebindDefaultFramebuffer()
{
    if (!IsGfxDevice())
        return;
    GfxDeviceOwnershipScope ownership;
    if (m_SavedBackBufferColor != nullptr || m_SavedBackBufferDepth != nullptr)
        RestoreBackBuffer();
    else if (gGL.IsLoaded() && GetGLDevice() != nullptr)
    {
        // The usual path in SetResolutionImmediate, where ReleaseMode has already restored the
        // back buffer. Both bindings return to the window's framebuffer.
        gGL.BindFramebuffer(kGLFramebufferRead, 0);
        gGL.BindFramebuffer(kGLFramebufferDraw, 0);
    }
}

void ScreenManagerLinux::ReleaseMode()
{
    if (IsGfxDevice())
    {
        GfxDeviceOwnershipScope ownership;
        GfxDevice& device = GetGfxDevice();
        // The device gets its own back buffer back before the offscreen surfaces are destroyed, so
        // it is not left pointing at freed ones.
        if (m_SavedBackBufferColor != nullptr || m_SavedBackBufferDepth != nullptr)
            RestoreBackBuffer();
        RenderTexture::SetActive(nullptr);
        device.DestroyRenderSurface(m_DownscaleColor);
        device.DestroyRenderSurface(m_DownscaleDepth);
        // Empty handles turn PreBlit into a no-op and make IsDownscaled false. They also let
        // ReleaseMode run again with nothing left to free.
        m_DownscaleColor = RenderSurfaceHandle();
        m_DownscaleDepth = RenderSurfaceHandle();
        if (gGL.IsLoaded())
        {
            gGL.DeleteFramebuffer(m_ResolveFramebuffer);
            gGL.DeleteRenderbuffer(m_ResolveRenderbuffer);
        }
        m_ResolveFramebuffer = 0;
        m_ResolveRenderbuffer = 0;
    }
    if (HasBlitTexture())
        GetBlitTexture()->UnloadFromGfxDevice(false);
}

void ScreenManagerLinux::ApplyScreenMode(GraphicsContextHandle context)
{
    // The render size is saved, not the window's: 1280x720 stretched over a 1920x1080 screen is
    // stored as 1280x720.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", m_Width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", m_Height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", m_IsFullscreen ? 1 : 0);
    SetSyncToVBL(context, QualityVSyncCount());
    DidChangeScreenMode(context, m_Width, m_Height);
    ResetInput();
    // The window or the mode may have changed, so the remembered cursor requests are applied
    // again. The lock falls back to none if the window does not hold the input focus at this
    // moment.
    SetShowCursor(m_ShowCursorRequest);
    SetLockCursor(m_LockMode);
    MapWindow(m_Display, m_Window);
}

void ScreenManagerLinux::DidChangeScreenMode(GraphicsContextHandle context, int width, int height)
{
    GfxDeviceOwnershipScope ownership;
    // A null context skips activation, but the sizes, the render manager and the device are still
    // updated.
    if (context != nullptr)
    {
        ActivateGraphicsContext(context, false, 0);
        SetMainGraphicsContext(context);
    }
    m_Width = width;
    m_Height = height;
    GetRenderManager().OnWindowSizeHasChanged();
    if (IsGfxDevice())
        GetGfxDevice().SetBackBufferSize(width, height, 4, 4, 4,
                                         ChooseSuitableFSAALevel(width, height, 4, 4, 4, QualityAntiAliasing()));
    // Called last, so the listener finds the new size already in force.
    if (m_DidSwitchResolutions != nullptr)
        m_DidSwitchResolutions();
}

GraphicsContextHandle ScreenManagerLinux::RecreateMainContext(Window oldWindow)
{
    GfxDeviceOwnershipScope ownership;
    // The order matters: the old context goes before the window it drew to, and the new one is
    // made on m_Window, which must already name the new window.
    DestroyMainContextGL();
    GraphicsContextHandle context = CreateGraphicsContext(GetRequestedDeviceLevel(), m_Display, m_Window, true);
    if (oldWindow != 0)
        DestroyWindow(m_Display, oldWindow);
    return context;
}

bool ScreenManagerLinux::SwitchToBatchmode()
{
    // Only the logical state changes; the window and the real size are not touched.
    m_IsFullscreen = false;
    m_Width = 640;
    m_Height = 480;
    NotifyBatchmodeSize(640, 480);
    return true;
}

bool ScreenManagerLinux::ActivateMultiDisplay()
{
    if (m_MultiDisplay)
        return true;
    int width = 0, height = 0;
    if (!MainDisplayRenderingSize(m_Display, &width, &height))
        return false;
    // Display 0 as the display manager listed it; the whole X screen when it listed none.
    TavloDisplayManager_DisplayRenderingResolution(0, &width, &height);
    bool result = SetResolutionImmediate(width, height, true, 0);
    // No event has reported this size yet, so one is imitated. If the last serial was 41, it
    // carries 42 and passes the stale test.
    if (result)
        WindowSizeChanged(width, height, m_LastConfigureSerial + 1);
    // Set only now, because WindowSizeChanged returns at once when the flag is on. After a failure
    // it stays false and a later call can try again.
    m_MultiDisplay = result;
    return result;
}

// --- Queries and the cursor -----------------------------------------------------------------------------

ScreenManager::Resolutions ScreenManagerLinux::GetResolutions(int, bool)
{
    // Both arguments are ignored, so every display gets the same list.
    return m_Resolutions;
}

ScreenManager::Resolution ScreenManagerLinux::GetCurrentResolution()
{
    Resolution resolution;
    // This is the desktop's size, not the render size that GetWidth and GetHeight return.
    resolution.width = m_DesktopWidth;
    resolution.height = m_DesktopHeight;
    resolution.refreshRate = m_DesktopRefreshRate;
    return resolution;
}

void ScreenManagerLinux::SetShowCursor(bool show)
{
    m_ShowCursorRequest = show;
    bool visible = show || !m_AllowCursorHide;
    // A windowed player shows the cursor while it is outside the window, even when hiding was
    // asked for. The request itself stays stored for the next call.
    if (!m_IsFullscreen && !m_CursorInWindow)
        visible = true;
    if (visible != m_CursorVisible)
    {
        ApplyCursorVisibility(visible);
        m_CursorVisible = visible;
    }
}

void ScreenManagerLinux::ApplyCursorVisibility(bool visible)
{
    // Beyond saving work, this keeps a second hide from overwriting the saved cursor.
    if (visible == m_HardwareCursorShown)
        return;
    if (m_Display != nullptr && m_Window != 0)
    {
        if (visible)
        {
            SetCursorVisible(m_Display, m_Window, true);
            if (m_SavedHardwareCursor != 0)
                DefineCursor(m_Display, m_Window, m_SavedHardwareCursor);
            else
                Cursors::SetCursor(m_SavedSoftwareCursor, m_SavedHotspot, kCursorModeAuto);
        }
        else
        {
            // The cursor is saved before it is hidden, so showing it again can bring back the same
            // image and hotspot. A hardware cursor takes precedence then.
            m_SavedSoftwareCursor = Cursors::GetSoftwareCursor();
            m_SavedHardwareCursor = Cursors::GetHardwareCursor();
            m_SavedHotspot = Cursors::GetCursorHotspot();
            SetCursorVisible(m_Display, m_Window, false);
        }
    }
    m_HardwareCursorShown = visible;
}

void ScreenManagerLinux::SetLockCursor(CursorLockMode mode)
{
    if (m_Display == nullptr)
    {
        m_LockMode = kCursorLockNone;
        return;
    }
    // The pointer is taken only while this window has the input focus. Otherwise the request is
    // dropped, not postponed: GetLockCursor reports none and the caller must ask again.
    if (!m_AllowCursorLock || GetInputFocusWindow(m_Display) != m_Window)
    {
        m_LockMode = kCursorLockNone;
        UngrabPointer(m_Display);
        return;
    }
    m_LockMode = mode;
    // The pointer moves in window coordinates, so the real size is passed. A 1280x720 render in a
    // 1920x1080 window still centres at 960, 540.
    if (mode == 1)
        WarpPointer(m_Display, m_Window, m_RealWidth, m_RealHeight);
    else if (mode == 2)
        ConfinePointer(m_Display, m_Window);
    else if (mode == 0)
        UngrabPointer(m_Display);
}

void ScreenManagerLinux::CenterPointer()
{
    if (m_Display != nullptr && m_Window != 0)
        WarpPointer(m_Display, m_Window, m_RealWidth, m_RealHeight);
}
