// Marrowyn's secondary display output over the CGL stand-in and the stand-in's windows: the window
// and context made on activation only and once, the drawable fixed at the display's size, the
// selected display kept, failures that leave nothing behind, presenting, and the teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/GfxDisplayGLESOSX.h"
#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Tests/StandInCGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GfxDisplayGLESOSXTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasMultiSample = true;
        GetGraphicsCaps().videoMemoryMB = 512.0f;
        macgl::SetDisplayID(3);
        memset(&m_Record, 0, sizeof(m_Record));
        m_Record.reserved = 9; // the screen's number
        m_Record.systemX = m_Record.renderingX = 1440;
        m_Record.systemY = m_Record.renderingY = -120;
        m_Record.systemWidth = m_Record.renderingWidth = 1280;
        m_Record.systemHeight = m_Record.renderingHeight = 1024;
        m_Record.available = true;
    }
    void TearDown() override
    {
        macgl::CleanupGraphicsContextsOSX();
        GetGraphicsCaps() = m_SavedCaps;
        macgl::SetDisplayID(0);
    }
    // The windows made so far that are still open.
    int OpenWindows() const
    {
        int open = 0;
        for (const auto& [id, window] : m_Platform.secondaryWindows)
            open += window.closed ? 0 : 1;
        return open;
    }

    StandInCGLPlatform m_Platform;
    StandInCGL& m_CGL = m_Platform.cgl;
    DisplayDevice m_Record;
    GraphicsCaps m_SavedCaps;
    std::vector<std::uint32_t> m_SelectedAtChoice;
};

TEST_F(GfxDisplayGLESOSXTest, ActivationMakesOneBorderlessWindowOnTheScreenWithItsOwnContext)
{
    ASSERT_NE(nullptr, macgl::GetMasterGraphicsContext());
    m_CGL.onChoose = [this] { m_SelectedAtChoice.push_back(macgl::GetDisplayID()); };
    macgl::GfxDisplayGLES display;
    EXPECT_FALSE(display.IsActive());
    EXPECT_TRUE(m_Platform.secondaryWindows.empty());
    ASSERT_TRUE(display.Activate(&m_Record, 1));
    EXPECT_TRUE(display.IsActive());
    EXPECT_EQ(1u, display.GetDisplayIndex());
    EXPECT_EQ(9u, display.GetDisplayID());

    ASSERT_EQ(1u, m_Platform.secondaryWindows.size());
    const StandInMacPlatform::SecondaryWindow& window = m_Platform.secondaryWindows.begin()->second;
    EXPECT_EQ("Tavlo Secondary Display", window.title);
    EXPECT_EQ(1440, window.x);
    EXPECT_EQ(-120, window.y);
    EXPECT_EQ(1280, window.width);
    EXPECT_EQ(1024, window.height);
    // The view draws with the output's own context, live and sharing the master's objects, its
    // drawable held at the display's size.
    ASSERT_NE(nullptr, display.GetContext());
    const MacCGL::Object context = display.GetContext()->context;
    EXPECT_EQ(context, window.context);
    ASSERT_TRUE(m_CGL.IsLive(context));
    const StandInCGL::Context& made = m_CGL.contexts.at(context);
    EXPECT_EQ(1280, made.backingWidth);
    EXPECT_EQ(1024, made.backingHeight);
    ASSERT_NE(nullptr, macgl::GetMasterGraphicsContext());
    EXPECT_EQ(m_CGL.contexts.at(macgl::GetMasterGraphicsContext()->context).shareGroup, made.shareGroup);
    // The context was made while the screen's display was the selected one, and the shell's
    // selected display is what it was; the main context is current again.
    EXPECT_EQ(std::vector<std::uint32_t>{9u}, m_SelectedAtChoice);
    EXPECT_EQ(3u, macgl::GetDisplayID());
    EXPECT_EQ(macgl::GetMainGraphicsContext()->context, m_CGL.GetCurrentContext());

    // A second activation makes no second window or context.
    const int contexts = m_CGL.LiveContextCount();
    EXPECT_FALSE(display.Activate(&m_Record, 1));
    EXPECT_EQ(1u, m_Platform.secondaryWindows.size());
    EXPECT_EQ(contexts, m_CGL.LiveContextCount());
}

TEST_F(GfxDisplayGLESOSXTest, DisplayZerosWindowStaysAtTheOrigin)
{
    macgl::GfxDisplayGLES display;
    ASSERT_TRUE(display.Activate(&m_Record, 0));
    const StandInMacPlatform::SecondaryWindow& window = m_Platform.secondaryWindows.begin()->second;
    EXPECT_EQ(0, window.x);
    EXPECT_EQ(0, window.y);
}

TEST_F(GfxDisplayGLESOSXTest, AFailedActivationLeavesTheDisplayInactiveAndNothingBehind)
{
    ASSERT_NE(nullptr, macgl::GetMasterGraphicsContext());
    const int contexts = m_CGL.LiveContextCount();
    macgl::GfxDisplayGLES display;
    // No context.
    m_CGL.failCreations = 1;
    {
        LogCapture log;
        EXPECT_FALSE(display.Activate(&m_Record, 1));
        EXPECT_NE(std::string::npos, log.Text().find("Unable to create OpenGL context."));
    }
    EXPECT_FALSE(display.IsActive());
    EXPECT_TRUE(m_Platform.secondaryWindows.empty());
    EXPECT_EQ(3u, macgl::GetDisplayID());
    // No window: the context made for it goes.
    m_Platform.secondaryWindowFails = true;
    EXPECT_FALSE(display.Activate(&m_Record, 1));
    EXPECT_FALSE(display.IsActive());
    EXPECT_EQ(contexts, m_CGL.LiveContextCount());
    EXPECT_EQ(3u, macgl::GetDisplayID());
    // A record of no size makes nothing.
    m_Platform.secondaryWindowFails = false;
    DisplayDevice empty = m_Record;
    empty.renderingWidth = 0;
    EXPECT_FALSE(display.Activate(&empty, 1));
    EXPECT_FALSE(display.Activate(nullptr, 1));
    EXPECT_TRUE(m_Platform.secondaryWindows.empty());
    // The display can still be activated afterwards.
    EXPECT_TRUE(display.Activate(&m_Record, 1));
    EXPECT_EQ(1, OpenWindows());
}

TEST_F(GfxDisplayGLESOSXTest, PresentingFlushesTheOutputsOwnDrawable)
{
    macgl::GfxDisplayGLES display;
    EXPECT_FALSE(display.Present());
    ASSERT_TRUE(display.Activate(&m_Record, 1));
    const MacCGL::Object context = display.GetContext()->context;
    EXPECT_TRUE(display.Present());
    EXPECT_TRUE(display.Present());
    EXPECT_EQ(2, m_CGL.contexts.at(context).presents);
    EXPECT_EQ(context, m_CGL.GetCurrentContext());
}

TEST_F(GfxDisplayGLESOSXTest, TeardownDestroysTheContextOnceAndClosesTheWindowAlsoWhenTheSystemRefuses)
{
    MacCGL::Object context = 0;
    {
        macgl::GfxDisplayGLES display;
        ASSERT_TRUE(display.Activate(&m_Record, 1));
        context = display.GetContext()->context;
    }
    EXPECT_EQ(1, m_CGL.contexts.at(context).destroys);
    EXPECT_EQ(0, OpenWindows());

    LogCapture log;
    {
        macgl::GfxDisplayGLES display;
        ASSERT_TRUE(display.Activate(&m_Record, 2));
        context = display.GetContext()->context;
        m_CGL.failContextDestroys = 1;
    }
    EXPECT_EQ("GfxDisplayGLES: CGLDestroyContext failed: invalid memory allocation!\n", log.Text());
    EXPECT_EQ(1, m_CGL.contexts.at(context).destroys);
    EXPECT_EQ(0, OpenWindows());
}
} // namespace
