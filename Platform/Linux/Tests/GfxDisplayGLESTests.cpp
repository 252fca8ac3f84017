/*
 * Runs a secondary-display activation against a private Xvfb server, first with batch mode on and
 * then off, and compares the root window's child count after each attempt with a baseline.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>

#include "Platform/Linux/GfxDisplayGLES.h"
#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Secondary-display windows on Xvfb.
class GfxDisplayGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or failed assertion here still leads to TearDown, which is why m_Display starts
        // null and is checked before closing.
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string reason;
        ASSERT_TRUE(m_Server.Start(320, 240, false, &reason)) << reason;
        m_Display = XOpenDisplay(m_Server.GetDisplayName().c_str());
        ASSERT_NE(nullptr, m_Display);
        SetGLXDisplay(m_Display);
        m_Device = DisplayDevice{};
        m_Device.renderingWidth = 40;
        m_Device.renderingHeight = 30;
        m_Device.available = true;
    }
    void TearDown() override
    {
        SetGraphicsBatchMode(false);
        // Drop the shared pointer before the connection closes, so it never refers to a closed
        // Display.
        SetGLXDisplay(nullptr);
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    unsigned RootChildren()
    {
        // Waits until the server has handled every earlier request on this connection; False keeps
        // queued events.
        XSync(m_Display, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_Display, DefaultRootWindow(m_Display), &root, &parent, &children, &count))
            return ~0u;
        if (children != nullptr)
            XFree(children);
        return count;
    }

    LogCapture m_Log;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    DisplayDevice m_Device;
};

TEST_F(GfxDisplayGLESTest, AFailedActivationLeavesNoWindowBehind)
{
    // A display whose context could not be made kept the fullscreen window it had opened.
    const unsigned before = RootChildren();
    SetGraphicsBatchMode(true); // no context can be made
    {
        // The inner scope destroys display while the X connection is still open, ahead of
        // TearDown.
        GfxDisplayGLES display;
        EXPECT_FALSE(display.Activate(m_Device, 1));
        EXPECT_FALSE(display.IsActive());
        EXPECT_EQ(before, RootChildren());
        // A later attempt starts afresh and keeps its window.
        SetGraphicsBatchMode(false);
        ASSERT_TRUE(display.Activate(m_Device, 1));
        EXPECT_TRUE(display.IsActive());
        // Exactly one more: a baseline of 0 must read 0 after the failure and 1 here.
        EXPECT_EQ(before + 1, RootChildren());
    }
}
} // namespace
