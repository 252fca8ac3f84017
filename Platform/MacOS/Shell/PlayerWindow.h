#pragma once
// The player window's portable half: its content view hands mouse and key events to the
// application delegate, and its delegate turns the window system's changes (the close button,
// becoming main, native full screen, resizing, moving to another display) into screen-manager
// requests. The AppKit subclasses forward their messages here. Main thread.
#include <cstdint>
#include <functional>

#include "Platform/MacOS/Shell/UnicodeInputView.h"

class MacPlatform;
class ScreenManagerOSX;

// The platform's window style bits.
constexpr uint32_t kMacWindowStyleResizable = 8;
constexpr uint32_t kMacWindowStyleFullScreen = 16384;
// System interface modes and options, and presentation options (hide the Dock and the menu bar).
constexpr int kMacUIModeNormal = 0;
constexpr int kMacUIModeAllHidden = 3;
constexpr int kMacUIOptionAutoShowMenuBar = 4;
constexpr int kMacPresentationHideDockAndMenuBar = 10;

// Whether the player settings let the user resize the window (false without settings).
bool AllowResizeableWindow();
// The player settings' full-screen mode: 1 a full-screen window, 2 one that keeps the menu bar and
// the Dock; a retired 0, or no settings, reads as 1.
int GetMacFullscreenMode();

class PlayerWindowView : public UnicodeInputView
{
public:
    // didSendEvent is the application delegate's routing (true when it consumed the event).
    explicit PlayerWindowView(std::function<bool(const MacEvent&)> didSendEvent)
        : m_DidSendEvent(std::move(didSendEvent))
    {
    }
    // Prepares the view for the renderer: with Metal the drawing surface is rebuilt, a frame begun
    // on it and the blit texture made, inside the device's thread ownership; otherwise the OpenGL
    // context, which comes later, is dropped.
    void InitImpl(double width, double height, double scaleFactor);
    // The Metal surface follows a new size in points, its layer's drawable in pixels.
    void SetFrameSize(double width, double height);
    // A mouse, key, modifier or scroll handler: true when the platform view's own handler of the
    // same name is to run (the delegate did not consume the event).
    bool ForwardEvent(const MacEvent& event);
    double GetContentScaleFactor() const { return m_ContentScaleFactor; }

private:
    std::function<bool(const MacEvent&)> m_DidSendEvent;
    double m_ContentScaleFactor = 1.0;
};

class PlayerWindowDelegate
{
public:
    explicit PlayerWindowDelegate(ScreenManagerOSX& screen) : m_Screen(screen) {}
    // The axes reset and the quit question asked on a sheet; the window never closes by itself.
    bool WindowShouldClose(MacPlatform& platform);
    // The sheet's default button (1) asks the game to quit; the next tick does.
    void SheetDidEndShouldQuit(int returnCode);
    void WindowDidBecomeMain(MacPlatform& platform);
    void WindowWillEnterFullScreen(MacPlatform& platform);
    // Entered with the window's control: the engine goes full screen at the display's resolution.
    void WindowDidEnterFullScreen(MacPlatform& platform);
    void WindowDidExitFullScreen(MacPlatform& platform);
    // Outside native full screen, the new content size is requested.
    void WindowDidResize(MacPlatform& platform);
    // The display under the centre of the window's new screen becomes the screen manager's.
    void WindowDidChangeScreen(MacPlatform& platform);

private:
    ScreenManagerOSX& m_Screen;
};
