/*
 * Each test gets its own X server, GL window, master context and OpenGL core device, built in that
 * order because each step uses what the one before it made. Teardown destroys the device first,
 * then the contexts, then the display connection. The graphics caps are process-wide, so they are
 * saved and restored around the test.
 */
#pragma once
// The GL device on a private Xvfb with the software renderer: the fixture of the live GL tests.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Support/LogCapture.h"

// The GL device on Xvfb's software renderer.
class GfxDeviceGLESLiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        // Copied before the device is created, so TearDown can put back the values from before
        // this test.
        m_SavedCaps = GetGraphicsCaps();
        std::string reason;
        ASSERT_TRUE(m_Server.Start(320, 240, false, &reason)) << reason;
        ASSERT_TRUE(OpenGLTestWindow(m_Server, "GL", 64, 32, m_Display, m_Visual, m_Window));
        CreateMasterGraphicsContext(12, m_Display, m_Window);
        ASSERT_TRUE(IsMasterGraphicsContextValid());
        SetMainGraphicsContext(GetMasterGraphicsContext());
        ASSERT_TRUE(ActivateMainContextGL());
        m_Device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(kGfxRendererOpenGLCore, false));
        ASSERT_NE(nullptr, m_Device);
        // TearDown destroys the device through DestroyGfxDevice, so tests must not delete
        // m_Device.
        SetGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped or failed, so there may be no device
        // yet.
        if (IsGfxDevice())
            DestroyGfxDevice();
        CleanupMasterContext();
        SetMainGraphicsContext(nullptr);
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        CloseGLTestDisplay(m_Display, m_Visual);
        GetGraphicsCaps() = m_SavedCaps;
        g_GraphicsCapsGLES = GraphicsCapsGLES();
    }
    // The colour count stays 1 even when depth is an empty handle, as in the mip chain test.
    static GfxRenderTargetSetup Targets(RenderSurfaceHandle color, RenderSurfaceHandle depth)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        return setup;
    }

    LogCapture m_SetUpLog;
    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
    GfxDeviceGLES* m_Device = nullptr;
};
