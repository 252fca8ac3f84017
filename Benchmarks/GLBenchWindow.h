#pragma once
// A window with the master GL context made current, on a private Xvfb with the software driver:
// the start of the GL benchmarks' scenes. False when any step fails (no Xvfb, no GL visual).
#include <string>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"

inline bool OpenBenchmarkGLWindow(XvfbServer& server, Display*& display, const char* title)
{
    std::string reason;
    if (!XvfbServer::IsAvailable() || !server.Start(320, 240, false, &reason))
        return false;
    display = XOpenDisplay(server.GetDisplayName().c_str());
    if (display == nullptr)
        return false;
    SetGLXDisplay(display);
    int samples = 0;
    XVisualInfo* visual = ChooseGLXFBConfig(display, &samples);
    if (visual == nullptr)
        return false;
    const Window window = CreatePlayerWindow(display, visual, title, 0, 0, 64, 64, false, false, "", false);
    SetGLXWindow(window);
    CreateMasterGraphicsContext(12, display, window);
    SetMainGraphicsContext(GetMasterGraphicsContext());
    return ActivateMainContextGL();
}
