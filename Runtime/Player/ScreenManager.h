#pragma once
// ScreenManager: the engine's view of the game window: the current and requested resolution,
// full-screen state, cursor visibility and lock, focus, orientation, and the blit texture and
// material used when the picture is presented through a copy. This base holds the state and the
// platform-independent rules; each platform shell derives its own class, overrides the operations
// that touch the window system, and registers a factory for it (SetScreenManagerFactory) before
// the engine starts. One instance exists between InitScreenManager and ReleaseScreenManager.
// Main thread.
#include <vector>

class LowerResBlitTexture;
class Material;
struct ChannelAssigns;

// 0 none, 1 locked; further values belong to the shell.
enum CursorLockMode : int
{
    kCursorLockNone = 0,
    kCursorLocked = 1
};

// Orientation bits of m_EnabledOrientations.
enum
{
    kAutorotateToPortrait = 1,
    kAutorotateToPortraitUpsideDown = 2,
    kAutorotateToLandscapeLeft = 4,
    kAutorotateToLandscapeRight = 8
};

// Values of m_ScreenOrientation and m_RequestedOrientation.
enum ScreenOrientation
{
    kScreenOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4
};

class ScreenManager
{
public:
    struct Resolution
    {
        int width = 0;
        int height = 0;
        int refreshRate = 0; // Hz; 0 when the platform reports none
    };
    using Resolutions = std::vector<Resolution>;
    using DidSwitchResolutions = void (*)();

    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request (fullscreen as 0 or 1); SetRequestedResolution carries it out.
    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate);
    // Once a frame: when anything was requested, switches to the request (the missing values taken
    // from the current state) and clears it whatever the result; false when nothing was asked.
    virtual bool SetRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    virtual void SetupDisplay(int display);
    virtual Resolutions GetResolutions(int display, bool flag);
    virtual Resolution GetSystemResolution();
    virtual Resolution GetCurrentResolution();
    virtual bool GetShowCursor() const;
    virtual void SetShowCursor(bool show);
    virtual CursorLockMode GetLockCursor() const;
    virtual void SetLockCursor(CursorLockMode mode);
    virtual bool GetAllowLayeredRendering() const;
    virtual void SetAllowLayeredRendering(bool allow);
    virtual int GetScreenTimeout() const;
    virtual void SetScreenTimeout(int timeout);
    virtual bool GetIsFocused() const;
    virtual void SetIsFocused(bool focused);
    virtual bool GetCursorInsideWindow() const;
    // Stores the flag and lets the shell re-evaluate the cursor's visibility (m_ShowCursor kept).
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Makes the current state a request again, carried out at the next SetRequestedResolution.
    virtual void ReapplyRequestedResolution();
    virtual float GetDPI() const;
    virtual bool IsFullScreen() const;
    virtual bool IsStereoscopic() const;
    virtual bool IsMultiDisplayEnabled() const;
    virtual void RequestOrientation(int orientation);
    virtual int GetScreenOrientation() const;
    virtual void SetScreenOrientation(int orientation);
    // Sets (enabled) or clears the given bits of m_EnabledOrientations.
    virtual void SetIsOrientationEnabled(int orientations, bool enabled);
    virtual void OnWindowRegainedFocus();

    void RequestSetFullscreen(bool fullscreen);
    bool HasFullscreenRequested() const;
    void RegisterDidSwitchResolutions(DidSwitchResolutions callback);
    // After a batch-mode switch to width x height: the render manager, the device's back buffer
    // (4 bytes of colour, depth and stencil, no samples) and the resolution-changed callback learn
    // of it.
    void NotifyBatchmodeSize(int width, int height);
    void SetIsFullScreenImmediate(bool fullscreen);
    void SetAllowCursorHide(bool allow);
    bool GetAllowCursorHide() const { return m_AllowCursorHide; }
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }

    // The index of the entry nearest to width x height (sum of the absolute differences; the first
    // on ties); -1 for an empty list. The second form also gives that entry's size (0 x 0 when empty).
    static int FindClosestResolution(const Resolutions& list, int width, int height);
    static int FindClosestResolution(const Resolutions& list, int width, int height, int& outWidth, int& outHeight);

    bool HasBlitTexture() const;
    // Made on first use.
    LowerResBlitTexture* GetBlitTexture();
    // Sizes the blit texture to the window, makes the blit material on first use ("Hidden/BlitCopy"
    // with the texture as "_MainTex") and sets its pass 0 up; answers the binding to present with,
    // null when the shader is missing.
    const ChannelAssigns* SetBlitMaterial();

    // Bits from the player settings' auto-rotation flags; the concrete forms map a player-settings
    // orientation (0 portrait, 1 upside down, 2 landscape right, 3 landscape left) to ours.
    void EnableOrientationsFromPlayerSettings();
    void SetConcreteOrientationFromPlayerSettings(int orientation);
    void RequestConcreteOrientationFromPlayerSettings(int orientation);

    // The multisample level for back buffers of width x height that leaves video memory to spare:
    // the requested level halved until the buffers fit (at most 256 MB and half the video memory,
    // keeping 16 MB free); 0 without multisampling support, when the VR device disables it, or
    // when the answer would be 1. Computed in 64 bits.
    static int ChooseSuitableFSAALevel(int width, int height, int colorBytesPerSample, int resolvedBytesPerPixel,
                                       int depthBytesPerSample, int requestedLevel);

    // The request, for the platform classes and tests (-1 = none).
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    int GetEnabledOrientations() const { return m_EnabledOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    Material* GetBlitMaterial() const;

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullscreen = -1;
    int m_RequestedRefreshRate = -1;
    DidSwitchResolutions m_DidSwitchResolutions = nullptr;
    bool m_ShowCursor = true;
    bool m_AllowCursorHide = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInWindow = false;
    bool m_IsFullscreen = false;
    int m_EnabledOrientations = 0;
    int m_ScreenOrientation = kPortrait;
    int m_RequestedOrientation = kScreenOrientationUnknown;
    // Instance identifiers (0 = none): the objects live in the object table, which may destroy
    // them first at shut-down.
    int m_BlitTexture = 0;
    int m_BlitMaterial = 0;
};

// Makes the platform's screen manager; the shell registers it before the engine starts (tests
// register a headless one). Without a factory InitScreenManager makes none.
using ScreenManagerFactory = ScreenManager* (*)();
void SetScreenManagerFactory(ScreenManagerFactory factory);
ScreenManagerFactory GetScreenManagerFactory();

void InitScreenManager();
void ReleaseScreenManager();
// The first for callers that run only while it exists; the second null otherwise (inline: every
// wake of an animated camera asks for it).
ScreenManager& GetScreenManager();
extern ScreenManager* g_ScreenManager;
inline ScreenManager* GetScreenManagerPtr()
{
    return g_ScreenManager;
}
