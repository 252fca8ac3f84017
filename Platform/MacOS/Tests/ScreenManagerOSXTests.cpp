#include <gtest/gtest.h>

#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
int s_Switches = 0;
void CountSwitch()
{
    ++s_Switches;
}

// The standalone screen manager over the stand-in platform's window and display, on the null
// device (the Metal rebuild is MetalSurfaceTests').
class ScreenManagerOSXTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Saved = GetUncheckedGfxDevice();
        m_Device = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        m_Screen.RegisterDidSwitchResolutions(CountSwitch);
        s_Switches = 0;
    }
    void TearDown() override
    {
        SetGfxDevice(m_Saved);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        PlayerPrefs::DeleteAll();
        SetIsBatchmode(false);
        RuntimeStartupTest::TearDown();
    }
    StandInMacPlatform m_Platform;
    ScreenManagerOSXStandalone m_Screen;
    GfxDevice* m_Saved = nullptr;
    GfxDevice* m_Device = nullptr;
};

TEST_F(ScreenManagerOSXTest, BatchModeIsAWindowless640By480)
{
    EXPECT_EQ(64, m_Screen.GetWidth());
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, true, 0));
    EXPECT_TRUE(m_Screen.SwitchToBatchmode());
    EXPECT_FALSE(m_Screen.IsFullScreen());
    EXPECT_EQ(640, m_Screen.GetWidth());
    EXPECT_EQ(480, m_Screen.GetHeight());
    EXPECT_EQ(640, m_Device->GetBackBufferWidth());
    EXPECT_EQ(2, s_Switches);
    // In batch mode no resolution is set and no window is made.
    SetIsBatchmode(true);
    m_Platform.windowRequests.clear();
    EXPECT_FALSE(m_Screen.SetResolutionImmediate(1024, 768, false, 0));
    EXPECT_TRUE(m_Platform.windowRequests.empty());
    EXPECT_EQ(640, m_Screen.GetWidth());
}

TEST_F(ScreenManagerOSXTest, AResolutionOpensTheWindowAndIsStoredAsTheWindowGotIt)
{
    struct Case
    {
        int width, height;
        bool fullScreen;
        int expectedWidth, expectedHeight;
    };
    // A windowed size is what the window's content became (here capped at 1200 x 700); full screen
    // keeps the request.
    const Case cases[] = {
        {1024, 600, false, 1024, 600},
        {1600, 900, false, 1200, 700},
        {1600, 900, true, 1600, 900},
    };
    m_Platform.maxWindowedWidth = 1200;
    m_Platform.maxWindowedHeight = 700;
    int switches = 0;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_Screen.SetResolutionImmediate(c.width, c.height, c.fullScreen, 0)) << c.width;
        EXPECT_EQ(c.fullScreen, m_Platform.windowRequests.back().fullScreen);
        EXPECT_EQ(c.expectedWidth, m_Screen.GetWidth()) << c.width;
        EXPECT_EQ(c.expectedHeight, m_Screen.GetHeight()) << c.width;
        EXPECT_EQ(c.fullScreen, m_Screen.IsFullScreen());
        EXPECT_EQ(c.expectedWidth, m_Device->GetBackBufferWidth());
        EXPECT_EQ(c.expectedWidth, PlayerPrefs::GetInt("Screenmanager Resolution Width", 0));
        EXPECT_EQ(c.expectedHeight, PlayerPrefs::GetInt("Screenmanager Resolution Height", 0));
        EXPECT_EQ(c.fullScreen ? 1 : 0, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1));
        EXPECT_EQ(++switches, s_Switches);
    }
    // A window the platform cannot show switches nothing.
    m_Platform.windowFails = true;
    EXPECT_FALSE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(1600, m_Screen.GetWidth());
    EXPECT_EQ(switches, s_Switches);
}

TEST_F(ScreenManagerOSXTest, TheCurrentResolutionIsTheDisplaysModeOr640By480)
{
    ScreenManager::Resolution mode = m_Screen.GetCurrentResolution();
    EXPECT_EQ(2880, mode.width);
    EXPECT_EQ(1800, mode.height);
    EXPECT_EQ(59, mode.refreshRate);
    m_Platform.displayModeWidth = 0;
    mode = m_Screen.GetCurrentResolution();
    EXPECT_EQ(640, mode.width);
    EXPECT_EQ(480, mode.height);
    EXPECT_EQ(60, mode.refreshRate);
}
} // namespace
