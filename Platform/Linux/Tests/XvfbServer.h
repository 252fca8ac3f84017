#pragma once
// A private X server for the window tests: Xvfb on a display number it picks itself (so parallel
// tests never share one), with openbox as the window manager when a test needs one. Stopped (by
// the process ids it started) when the object goes.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool IsAvailable();
    // False (with the reason) when the server or the window manager did not come up in time.
    // glx false starts the server without its GLX extension (no frame-buffer configurations).
    bool Start(int width, int height, bool windowManager, std::string* reason, bool glx = true);
    // A further screen of the next start (screen 1, 2...): a second display of the machine.
    void AddScreen(int width, int height) { m_MoreScreens.push_back({width, height}); }
    const std::string& GetDisplayName() const { return m_DisplayName; }

private:
    std::string m_DisplayName;
    pid_t m_Server = -1;
    pid_t m_WindowManager = -1;
    struct Screen
    {
        int width, height;
    };
    std::vector<Screen> m_MoreScreens;
};

// Ends a child process and reaps it: a termination signal, sent again until the process ends (the X
// server can miss one), and a kill after a few seconds. pid is -1 afterwards.
void StopChildProcess(pid_t& pid);

// Reads events of the connection until the predicate accepts one or the time runs out; true when
// one was accepted. Events before it are dropped.
bool WaitForEvent(Display* display, const std::function<bool(const XEvent&)>& accept, double seconds = 10.0);
// Polls until the condition holds or the time runs out (for window-manager reactions that send no
// event to this client; the window manager can be slow to answer on a loaded machine).
bool WaitUntil(const std::function<bool()>& condition, double seconds = 30.0);

#define START_XVFB_OR_SKIP(server, width, height, windowManager)                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!XvfbServer::IsAvailable())                                                                                \
            GTEST_SKIP() << "Xvfb is not installed";                                                                   \
        std::string xvfbReason;                                                                                        \
        ASSERT_TRUE((server).Start((width), (height), (windowManager), &xvfbReason)) << xvfbReason;                    \
    } while (0)
