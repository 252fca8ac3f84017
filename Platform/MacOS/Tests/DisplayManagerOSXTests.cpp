// Marrowyn's display table over the stand-in's screens: the listing (at most 8), the queries
// inside and outside the table, and activation through the screen manager and the device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/MacOS/Shell/DisplayManagerOSX.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// The null device answering display activations as the test asks, each request recorded.
class AnsweringDevice : public NullGfxDevice
{
public:
    bool answer = true;
    std::vector<uint32_t> requests;
    bool ActivateDisplay(uint32_t index) override
    {
        requests.push_back(index);
        return answer;
    }
};

// Puts a recording device and a separate screen manager behind the two globals for each test and
// undoes both afterwards. A test sets m_Platform.screens and then calls Initialize to have them
// listed.
class DisplayManagerOSXTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Saved = GetUncheckedGfxDevice();
        m_Device = TAVLO_NEW(AnsweringDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        m_SavedScreen = g_ScreenManager;
        g_ScreenManager = &m_Screen;
    }
    void TearDown() override
    {
        g_ScreenManager = m_SavedScreen;
        // The globals go back before m_Device is deleted; in the other order the current device
        // would point at freed memory until the next SetGfxDevice.
        SetGfxDevice(m_Saved);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        PlayerPrefs::DeleteAll();
        RuntimeStartupTest::TearDown();
    }
    static MacPlatform::ScreenInfo Screen(uint32_t number, double x, double y, double width, double height,
                                          bool isMain = false)
    {
        MacPlatform::ScreenInfo screen;
        screen.number = number;
        screen.isMain = isMain;
        screen.x = x;
        screen.y = y;
        screen.width = width;
        screen.height = height;
        return screen;
    }
    // Declared before m_Screen and so built first and destroyed after it, which keeps the platform
    // in place for the screen manager's whole life.
    StandInMacPlatform m_Platform;
    ScreenManagerOSXStandalone m_Screen;
    AnsweringDevice* m_Device = nullptr;
    GfxDevice* m_Saved = nullptr;
    ScreenManager* m_SavedScreen = nullptr;
};

TEST_F(DisplayManagerOSXTest, TheScreensAreListedOnceAtMostEightWithTheFirstActive)
{
    // Two screens more than the table holds. The main one comes second, so that "main" and "first"
    // can be told apart, and the fractional values show how they become whole numbers.
    for (uint32_t i = 0; i < 10; ++i)
        m_Platform.screens.push_back(Screen(100 + i, 1440.0 * i, -10.75, 1440.9, 900.2, i == 1));
    ASSERT_TRUE(marrowyn::TavloDisplayManager_Initialize());
    ASSERT_EQ(8, marrowyn::TavloDisplayManager_DisplayCount());
    const DisplayDevice* second = marrowyn::TavloDisplayManager_GetDisplayDeviceAt(1);
    ASSERT_NE(nullptr, second);
    // The platform's own screen number is kept apart from the table index: entry 1 holds 100 + 1 =
    // 101.
    EXPECT_EQ(101u, second->reserved);
    EXPECT_EQ(1, second->displayIndex);
    EXPECT_TRUE(second->main);
    EXPECT_FALSE(marrowyn::TavloDisplayManager_GetDisplayDeviceAt(0)->main);
    EXPECT_EQ(1440, second->systemWidth);
    EXPECT_EQ(900, second->renderingHeight);
    EXPECT_EQ(1440, second->systemX);
    // The fraction is cut toward zero: -10.75 gives -10, where rounding down would give -11. The
    // sizes do likewise, 1440.9 giving 1440.
    EXPECT_EQ(-10, second->systemY);
    EXPECT_EQ(nullptr, marrowyn::TavloDisplayManager_GetDisplayDeviceAt(8));
    EXPECT_EQ(nullptr, marrowyn::TavloDisplayManager_GetDisplayDeviceAt(-1));
    EXPECT_FALSE(marrowyn::TavloDisplayManager_DisplayAvailable(9));
    EXPECT_TRUE(marrowyn::TavloDisplayManager_DisplayAvailable(7));
    EXPECT_TRUE(marrowyn::TavloDisplayManager_DisplayActive(0));
    EXPECT_FALSE(marrowyn::TavloDisplayManager_DisplayActive(1));
    EXPECT_FALSE(marrowyn::TavloDisplayManager_DisplayActive(8));

    // Two different starting values that no real size equals, so that a write or a swap would
    // show: outside the table the outputs stay as the caller left them.
    int width = -1, height = -2;
    marrowyn::TavloDisplayManager_DisplaySystemResolution(8, &width, &height);
    marrowyn::TavloDisplayManager_DisplayRenderingResolution(-1, &width, &height);
    EXPECT_EQ(-1, width);
    EXPECT_EQ(-2, height);
    marrowyn::TavloDisplayManager_DisplayRenderingResolution(2, &width, &height);
    EXPECT_EQ(1440, width);
    int x = 7, y = 7;
    EXPECT_EQ(0, marrowyn::TavloDisplayManager_RelativeMouseAt(500, 500, &x, &y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);

    // No screen at all still has display 0 counted active.
    m_Platform.screens.clear();
    ASSERT_TRUE(marrowyn::TavloDisplayManager_Initialize());
    EXPECT_EQ(0, marrowyn::TavloDisplayManager_DisplayCount());
    EXPECT_TRUE(marrowyn::TavloDisplayManager_DisplayActive(0));
    EXPECT_FALSE(marrowyn::TavloDisplayManager_ActivateDisplay(0));
}

TEST_F(DisplayManagerOSXTest, ActivatingASecondDisplaySwitchesTheWindowToFullScreenThenAsksTheDevice)
{
    m_Platform.screens = {Screen(1, 0, 0, 2880, 1800, true), Screen(2, 2880, 0, 1024, 768)};
    ASSERT_TRUE(marrowyn::TavloDisplayManager_Initialize());
    // Index 2 is one past the last of two screens. The refusal comes before any side effect, with
    // neither the window nor the device asked.
    EXPECT_FALSE(marrowyn::TavloDisplayManager_ActivateDisplay(2)); // not listed
    EXPECT_TRUE(m_Platform.windowRequests.empty());
    EXPECT_TRUE(m_Device->requests.empty());

    ASSERT_TRUE(marrowyn::TavloDisplayManager_ActivateDisplay(1));
    EXPECT_TRUE(m_Screen.IsMultiDisplayEnabled());
    ASSERT_EQ(1u, m_Platform.windowRequests.size());
    EXPECT_TRUE(m_Platform.windowRequests[0].fullScreen);
    // The device gets the table index 1, not the screen number 2.
    EXPECT_EQ(std::vector<uint32_t>({1}), m_Device->requests);
    EXPECT_TRUE(marrowyn::TavloDisplayManager_DisplayActive(1));
    // Display 0 answers the switch, which is made once.
    EXPECT_TRUE(marrowyn::TavloDisplayManager_ActivateDisplay(0));
    EXPECT_EQ(1u, m_Platform.windowRequests.size());
    EXPECT_EQ(1u, m_Device->requests.size());
}

TEST_F(DisplayManagerOSXTest, ADeviceThatShowsNoSecondDisplayLeavesItInactiveButAnswersTrue)
{
    m_Platform.screens = {Screen(1, 0, 0, 2880, 1800, true), Screen(2, 2880, 0, 1024, 768)};
    ASSERT_TRUE(marrowyn::TavloDisplayManager_Initialize());
    // The result reports the switch to full screen, while DisplayActive follows the device's
    // answer, so the two can differ.
    m_Device->answer = false;
    EXPECT_TRUE(marrowyn::TavloDisplayManager_ActivateDisplay(1));
    EXPECT_FALSE(marrowyn::TavloDisplayManager_DisplayActive(1));

    // A screen manager that cannot go full screen makes no display output.
    ScreenManagerOSXStandalone refusing;
    // A fresh manager is needed because m_Screen already made its switch above and would not ask
    // for the window again.
    g_ScreenManager = &refusing;
    m_Platform.windowFails = true;
    m_Device->requests.clear();
    m_Device->answer = true;
    EXPECT_FALSE(marrowyn::TavloDisplayManager_ActivateDisplay(1));
    EXPECT_TRUE(m_Device->requests.empty());
    EXPECT_FALSE(marrowyn::TavloDisplayManager_DisplayActive(1));
    // The local manager is destroyed at the end of this body, before TearDown runs, so the global
    // must stop pointing at it here.
    g_ScreenManager = &m_Screen;
}

TEST_F(DisplayManagerOSXTest, WithoutTheScriptingRuntimeTheListIsAnnouncedToNoOne)
{
    m_Platform.screens = {Screen(1, 0, 0, 800, 600, true)};
    ASSERT_TRUE(marrowyn::TavloDisplayManager_Initialize());
    // Guards the premise: with a runtime up, the call below would have scripts to reach, and the
    // test would say nothing about its absence.
    ASSERT_FALSE(IsMonoInitialized());
    marrowyn::TavloDisplayManager_InitScripting();
    EXPECT_EQ(1, marrowyn::TavloDisplayManager_DisplayCount());
}
template<typename Function>
Function Runtime(const char* name)
{
    return reinterpret_cast<Function>(GetMonoFunctionAddress(name));
}

// What the managed Display class was last handed; {-1} when the class or its field is not found.
std::vector<intptr_t> ManagedDisplayList()
{
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "Display");
    MonoClassField* field = klass != nullptr ? scripting_class_get_field_from_name(klass, "s_NativeDisplays") : nullptr;
    if (field == nullptr)
        return {-1};
    // Static fields live per application domain in Mono, so the field is read through the class's
    // vtable for the current domain.
    MonoVTable* table = Runtime<MonoVTable* (*)(MonoDomain*, MonoClass*)>("mono_class_vtable")(
        Runtime<MonoDomain* (*)()>("mono_domain_get")(), klass);
    MonoArray* array = nullptr;
    Runtime<void (*)(MonoVTable*, MonoClassField*, void*)>("mono_field_static_get_value")(table, field, &array);
    std::vector<intptr_t> numbers;
    for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
        numbers.push_back(*static_cast<intptr_t*>(scripting_array_element_ptr(array, i, sizeof(intptr_t))));
    return numbers;
}

// The managed runtime starts once per process and a later test's clean-up ends it, so the scenario
// owns a process of its own.
using DisplayManagerOSXDeathTest = DisplayManagerOSXTest;

TEST_F(DisplayManagerOSXDeathTest, TheScriptsAreHandedTheDisplayNumbersOfTheTable)
{
    // This style starts the test binary afresh for the child instead of continuing a fork, so the
    // child runs SetUp itself and inherits no half-copied threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An ASSERT in here leaves only the lambda; the failure is picked up by HasFailure when the
    // exit code is chosen.
    const auto scenario = [this]
    {
        // Local to the scenario, so that its destructor runs before the _exit below, which would
        // skip it.
        TemporaryFolder folder;
        ASSERT_TRUE(InstallManagedRuntime(folder.PathOf("Data"), true));
        {
            LogCapture quiet;
            ASSERT_TRUE(StartManagedRuntime(folder.PathOf("Data")));
        }
        m_Platform.screens = {Screen(1, 0, 0, 800, 600, true), Screen(2, 800, 0, 640, 480),
                              Screen(3, 1440, 0, 1024, 768)};
        ASSERT_TRUE(marrowyn::TavloDisplayManager_Initialize());
        marrowyn::TavloDisplayManager_InitScripting();
        // The scripts get the table indexes 0, 1, 2 and not the screen numbers 1, 2, 3.
        EXPECT_EQ((std::vector<intptr_t>{0, 1, 2}), ManagedDisplayList());

        m_Platform.screens.clear(); // no screen: an empty list
        ASSERT_TRUE(marrowyn::TavloDisplayManager_Initialize());
        marrowyn::TavloDisplayManager_InitScripting();
        EXPECT_EQ(std::vector<intptr_t>(), ManagedDisplayList());
    };
    // The parent sees only the exit code, so a failure in the child becomes 1. _exit does not
    // flush stdio buffers, hence the explicit fflush that keeps the child's messages.
    EXPECT_EXIT(
        {
            scenario();
            fflush(stdout);
            _exit(HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace
