#pragma once
// The live GL tests' window on a private Xvfb server: a display connection, a GLX configuration and a
// player window, made the GLX display and window; and their release.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"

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

// The real OpenGL core device on a test window: master and main contexts made from the window, the
// device installed in place of the current one and the render texture map started when it was not.
// Release undoes what Start did, in reverse order; after a failed Start it releases what was made.
struct GLTestDevice
{
    // threaded: the device is a client that records for a render thread drawing in the window.
    testing::AssertionResult Start(const XvfbServer& server, const char* title, int width, int height,
                                   bool threaded = false)
    {
        if (testing::AssertionResult opened = OpenGLTestWindow(server, title, width, height, display, visual, window);
            !opened)
            return opened;
        CreateMasterGraphicsContext(12, display, window);
        if (!IsMasterGraphicsContextValid())
            return testing::AssertionFailure() << "no master context";
        GraphicsContextHandle main = CreateGraphicsContext(GetMasterContextLevel(), display, window, true);
        if (main == nullptr)
            return testing::AssertionFailure() << "no main context";
        SetMainGraphicsContext(main);
        if (!ActivateMainContextGL())
            return testing::AssertionFailure() << "the main context cannot be made current";
        savedDevice = GetUncheckedGfxDevice();
        GfxDevice* device = threaded ? CreateClientGfxDevice(kGfxRendererOpenGLCore, kGfxCreateDeviceThreaded)
                                     : CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
        if (device == nullptr)
            return testing::AssertionFailure() << "no OpenGL core device";
        SetGfxDevice(device);
        ownDevice = true;
        ownThread = threaded;
        startedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        return testing::AssertionSuccess();
    }
    void Release()
    {
        if (ownDevice)
        {
            RenderTexture::SetActive(nullptr);
            if (startedMap)
                RenderTextureMap::Cleanup();
            if (ownThread)
            {
                // The render thread ends with the device and hands the context back.
                DestroyGfxDevice();
                SetGfxThreadingMode(kGfxThreadingModeDirect);
                ActivateMainContextGL();
            }
            DestroyMainContextGL();
            CleanupMasterContext();
            SetMainGraphicsContext(nullptr);
            if (!ownThread)
                DestroyGfxDevice();
            SetGfxDevice(savedDevice);
        }
        ownDevice = false;
        CloseGLTestDisplay(display, visual);
    }

    Display* display = nullptr;
    XVisualInfo* visual = nullptr;
    Window window = 0;
    GfxDevice* savedDevice = nullptr;
    bool ownDevice = false;
    bool ownThread = false;
    bool startedMap = false;
};
