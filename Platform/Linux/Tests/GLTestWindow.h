#pragma once
// The live GL tests' window on a private Xvfb server: a display connection, a GLX configuration and a
// player window, made the GLX display and window; and their release.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"

// A failed step says which; what was made before it is left in the outputs for the release.
inline testing::AssertionResult OpenGLTestWindow(const XvfbServer& server, const char* title, int width, int height,
                                                 Display*& display, XVisualInfo*& visual, Window& window)
{
    display = XOpenDisplay(server.GetDisplayName().c_str());
    if (display == nullptr)
        return testing::AssertionFailure() << "no connection to " << server.GetDisplayName();
    SetGLXDisplay(display);
    int samples = 0;
    visual = ChooseGLXFBConfig(display, &samples);
    if (visual == nullptr)
        return testing::AssertionFailure() << "no GLX configuration";
    window = CreatePlayerWindow(display, visual, title, 0, 0, width, height, false, false, "", false);
    SetGLXWindow(window);
    return testing::AssertionSuccess();
}

// Closing the connection takes the window with it.
inline void CloseGLTestDisplay(Display*& display, XVisualInfo*& visual)
{
    SetGLXDisplay(nullptr);
    if (visual != nullptr)
        XFree(visual);
    visual = nullptr;
    if (display != nullptr)
        XCloseDisplay(display);
    display = nullptr;
}
