#pragma once
// Marrowyn's screen managers: ScreenManagerOSX holds the game's size, the display it runs on, its
// mode list, the cursor's visibility and lock, and switches to batch mode; the standalone one adds
// the player window (through the platform seam) and, on Metal, rebuilds the drawing surface at
// each resolution it sets. Main thread.
#include <cstdint>

#include "Runtime/Player/ScreenManager.h"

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
    // Exclusive full screen in the display's exact mode; false when the display has none.
    bool SetFullscreenMode(int width, int height, int refreshRate);
    // The closest listed mode that switches, trying the next closest after each failure; the size
    // got is written back.
    bool SetFullscreenResolutionRobustly(int& width, int& height, int refreshRate, bool limitToDesktop);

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

    // The display's rate from its display link, cached until the screens' parameters change.
    static int GetCachedRefreshRateFromCVDisplayLink(uint32_t display);
    // Forgets the cached rate (the screens' parameters changed).
    static void InvalidateRefreshRateCache();

protected:
    // The size and full-screen state stored, the render manager, the device's frame figures and
    // the cursor brought in line, then the resolution-changed callback.
    void DidChangeScreenMode(int width, int height, bool fullScreen);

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
    // False in batch mode and when the platform cannot show the window; a windowed size becomes the
    // window's actual content size. The resolution is stored as the player's preferences.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    // Locked: pinned at the centre of the window (of the display without one), from the top.
    void SetLockCursor(CursorLockMode mode) override;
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

private:
    bool m_MultiDisplay = false;
};

ScreenManager* CreateScreenManagerOSX();
