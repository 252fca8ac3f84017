#pragma once
// Marrowyn's screen managers: ScreenManagerOSX holds the game's size, the display it runs on, its
// mode list, the cursor's visibility and lock, and switches to batch mode; the standalone one adds
// the player window (through the platform seam) and, on Metal, rebuilds the drawing surface at
// each resolution it sets. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/ScreenManager.h"

struct GraphicsContextOSX;

class ScreenManagerOSX : public ScreenManager
{
public:
    ScreenManagerOSX();

    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    // The display the game runs on: the main display's identifier while none is chosen.
    uint32_t GetDisplayID() const;
    void SetDisplayID(uint32_t display) { m_DisplayID = display; }
    // A display's current mode with the integer part of its rate (the display link's when it
    // reports none); 640 x 480 at 60 without a mode.
    Resolution GetDisplayResolution(uint32_t display);
    Resolution GetCurrentResolution() override;
    Resolution GetDesktopResolution() const { return m_Desktop; }
    // The display's 32-bit modes the player settings allow (no larger than the desktop with the
    // limit flag), one per size with the preferred rate's or the highest rate, and the current mode;
    // sorted by width, then height. A display without a mode list ends the process.
    Resolutions GetResolutions(int preferredRefreshRate, bool limitToDesktop) override;
    // One entry per size: a new size is appended with the mode's rate; for a present one a preferred
    // rate other than 0 takes the mode's rate only when they are equal, and 0 keeps the highest.
    static void AddResolutionOrReplace(Resolutions& list, const Resolution& mode, int preferredRefreshRate);
    // Exclusive full screen in the display's exact mode; false when the display has none. With
    // OpenGL the context then draws full screen on that display (false when it cannot).
    bool SetFullscreenMode(GraphicsContextOSX* context, int width, int height, int refreshRate);
    // The closest listed mode that switches, trying the next closest after each failure; the size
    // got is written back.
    bool SetFullscreenResolutionRobustly(int& width, int& height, int refreshRate, bool limitToDesktop,
                                         GraphicsContextOSX* context = nullptr);

    bool GetShowCursor() const override { return m_ShowCursor; }
    // Visible unless hiding is asked and allowed, and (in a window) the cursor is inside it.
    void SetShowCursor(bool show) override;
    CursorLockMode GetLockCursor() const override { return m_LockMode; }
    // Locked: the cursor pinned at the lock position and detached from the mouse (deltas only).
    void SetLockCursor(CursorLockMode mode) override;
    float GetDPI() const override;
    // The system interface back to normal and the captured displays released.
    virtual void ReleaseMode();
    // Not full screen, 640 x 480, the engine told of the new size.
    bool SwitchToBatchmode();
    // Called before a mode is released for a new one; nothing to prepare on this platform.
    void WillChangeMode(const std::vector<int>& /*displays*/) {}

    // The display's rate from its display link, cached until the screens' parameters change.
    static int GetCachedRefreshRateFromCVDisplayLink(uint32_t display);
    // Forgets the cached rate (the screens' parameters changed).
    static void InvalidateRefreshRateCache();

protected:
    // The size and full-screen state stored, the render manager, the device's frame figures and
    // the cursor brought in line, then the resolution-changed callback.
    // With OpenGL the context given becomes the main one, and the new back buffer is cleared.
    void DidChangeScreenMode(int width, int height, bool fullScreen, GraphicsContextOSX* context = nullptr);

    uint32_t m_DisplayID = 0;
    CursorLockMode m_LockMode = kCursorLockNone;
    bool m_CursorVisible = true;
    Resolution m_Desktop;
    int m_LockX = 0, m_LockY = 0;
    int m_Width = 64;
    int m_Height = 64;
};

class ScreenManagerOSXStandalone : public ScreenManagerOSX
{
public:
    // The newest one presents through PreBlit (the OpenGL contexts call it before each present).
    ScreenManagerOSXStandalone();
    ~ScreenManagerOSXStandalone() override;
    // False in batch mode, when the platform cannot show the window and (OpenGL) when no context of
    // the size can be made; a windowed size becomes the window's actual content size. With OpenGL
    // the new context goes to the window's view and replaces the previous one. The resolution is stored as the player's preferences.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    // Locked: pinned at the centre of the window (of the display without one), from the top.
    void SetLockCursor(CursorLockMode mode) override;
    // The window shown at the size (the base's full-screen flag set), then with OpenGL the context
    // given to its view. Always true.
    bool SetWindowedMode(GraphicsContextOSX* context, int width, int height, bool fullScreen);
    // The window's native full screen toggled when the request differs from its style.
    void SetLionFullscreen(bool fullScreen);
    // Closes and drops the player window.
    void ReleaseWindow();
    // A sheet on the window (the quit question) keeps the cursor counted as outside.
    void SetCursorInsideWindow(bool inside) override;
    // Full screen at the desktop resolution, once; the answer kept.
    bool ActivateMultiDisplay();
    bool IsMultiDisplayEnabled() const override { return m_MultiDisplay; }
    // The game's size over the window's content size per axis; (1, 1) without a window.
    void GetMouseScale(float& x, float& y) const;
    // The content's left edge and its top edge measured from the top of the first screen; (0, 0)
    // without a window.
    void GetMouseOrigin(float& x, float& y) const;

    // OpenGL, full screen at a size other than the display's: the game renders into an off-screen
    // colour and depth pair of its size standing in for the back buffer, which PreBlit stretches
    // over the display before each present.
    void SetupDownscaledFullscreenFBO(int width, int height);
    // The saved back buffer given back, else the default framebuffer bound.
    void RebindDefaultFramebuffer();
    void PreBlit();
    bool IsDownscaled() const { return m_SavedBackBufferColor != nullptr; }
    // The off-screen set and the blit texture freed, then the base's release.
    void ReleaseMode() override;

private:
    // The window created (or resized when windowed) and shown, and the menu bar and the Dock
    // hidden or brought back; the content size it got. False when the platform cannot show it.
    bool CreateAndShowWindow(int width, int height, bool fullScreen, int& contentWidth, int& contentHeight);
    void RestoreBackBuffer();

    bool m_MultiDisplay = false;
    RenderSurfaceHandle m_DownscaleColor;
    RenderSurfaceHandle m_DownscaleDepth;
    RenderSurfaceBase* m_SavedBackBufferColor = nullptr;
    RenderSurfaceBase* m_SavedBackBufferDepth = nullptr;
    std::uint32_t m_ResolveRenderbuffer = 0;
    std::uint32_t m_ResolveFramebuffer = 0;
};

ScreenManager* CreateScreenManagerOSX();
