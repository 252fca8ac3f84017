#pragma once
// The screen manager of the Linux player: owns the player window on its own X connection (the
// GLX display), measures the desktop, lists the selectable resolutions, switches windowed and
// fullscreen through the window manager, and keeps the render size apart from the real window
// size: a fullscreen window larger than the asked size renders into offscreen surfaces of the
// asked size that PreBlit stretches onto the window before each swap. Main thread; GL work runs
// under the device's thread ownership.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/Player/ScreenManager.h"

class Texture2D;

class ScreenManagerLinux : public ScreenManager
{
public:
    ScreenManagerLinux();
    ~ScreenManagerLinux() override;

    // hidden: batch mode (the window is made, never mapped); qualityIndex -1: the current level;
    // monitor -1: no monitor choice. False (with the reason logged) when there is no X display or
    // no frame-buffer configuration for the window.
    bool Init(bool hidden, int width, int height, bool fullscreen, int qualityIndex, int monitor, bool popup);

    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    Resolutions GetResolutions(int display = 0, bool flag = false) override;
    Resolution GetCurrentResolution() override;
    bool GetShowCursor() const override { return m_ShowCursorRequest; }
    void SetShowCursor(bool show) override;
    // 0 none, 1 locked (the pointer is kept at the window's centre), 2 confined to the window.
    CursorLockMode GetLockCursor() const override { return m_LockMode; }
    void SetLockCursor(CursorLockMode mode) override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool IsStereoscopic() const override { return m_Stereo; }
    bool IsMultiDisplayEnabled() const override { return m_MultiDisplay; }
    // Frees the offscreen surfaces and restores the device's own back buffer.
    virtual void ReleaseMode();

    // A ConfigureNotify of the player window.
    void WindowSizeChanged(int width, int height, uint64_t serial);
    bool SwitchToBatchmode();
    bool ActivateMultiDisplay();
    // Stretches the offscreen frame onto the window (nothing when not downscaled).
    void PreBlit();
    void CenterPointer();
    Vector2f WindowToRenderPosition(const Vector2f& position) const;

    Display* GetDisplay() const { return m_Display; }
    Window GetWindow() const { return m_Window; }
    int GetRealWidth() const { return m_RealWidth; }
    int GetRealHeight() const { return m_RealHeight; }
    bool IsDownscaled() const { return m_DownscaleColor.IsValid(); }
    bool IsNativeResolution() const { return m_NativeResolution; }

    // 71 sizes, smallest first.
    static const int kStandardResolutions[71][2];
    // Appends the standard sizes, at 60 Hz, that fit the desktop and that the player settings accept.
    static void AppendStandardResolutions(int desktopWidth, int desktopHeight, Resolutions& list);

private:
    void UpdateDesktopResolution();
    void BuildResolutionList(int desktopWidth, int desktopHeight);
    bool ChooseVisual(int samples, int* granted);
    void CreateAndShowWindow(bool hidden, int width, int height, bool fullscreen);
    void RebindDefaultFramebuffer();
    void RestoreBackBuffer();
    void SetupDownscaledFullscreenFBO(int width, int height);
    void ApplyScreenMode(GraphicsContextHandle context);
    void DidChangeScreenMode(GraphicsContextHandle context, int width, int height);
    GraphicsContextHandle RecreateMainContext(Window oldWindow);
    void ApplyCursorVisibility(bool visible);
    int QualityAntiAliasing() const;
    int QualityVSyncCount() const;

    Window m_Window = 0;
    Display* m_Display = nullptr;
    bool m_ShowCursorRequest = true;
    CursorLockMode m_LockMode = kCursorLockNone;
    bool m_CursorVisible = true;
    Texture2D* m_SavedSoftwareCursor = nullptr;
    Cursor m_SavedHardwareCursor = 0;
    Vector2f m_SavedHotspot;
    bool m_HardwareCursorShown = true;
    int m_DesktopWidth = 0;
    int m_DesktopHeight = 0;
    int m_DesktopRefreshRate = 60;
    Resolutions m_Resolutions;
    int m_Width = 0;
    int m_Height = 0;
    int m_RealWidth = 0;
    int m_RealHeight = 0;
    int m_WindowX = 0;
    int m_WindowY = 0;
    bool m_Popup = false;
    bool m_NativeResolution = false;
    int m_QualityIndex = -1;
    XVisualInfo* m_Visual = nullptr;
    RenderSurfaceHandle m_DownscaleColor;
    RenderSurfaceHandle m_DownscaleDepth;
    uint32_t m_ResolveRenderbuffer = 0;
    uint32_t m_ResolveFramebuffer = 0;
    RenderSurfaceBase* m_SavedBackBufferColor = nullptr;
    RenderSurfaceBase* m_SavedBackBufferDepth = nullptr;
    bool m_Stereo = false;
    bool m_MultiDisplay = false;
    uint64_t m_LastConfigureSerial = 0;
};

// The global screen manager as the Linux class; null before it exists.
ScreenManagerLinux* GetScreenManagerLinuxPtr();
