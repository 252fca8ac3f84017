// The script Display and Cursor calls as the Linux player answers them: the shell's display manager
// (over a fake RandR) is the one reached, not the stand-ins of a program without a shell, unknown
// indices leave the outputs alone, and the cursor's visibility and lock go through the screen
// manager.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/Linux/DisplayManagerCalls.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/Tests/FakeRandR.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class CursorBindingsScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool GetShowCursor() const override { return m_Show; }
    void SetShowCursor(bool show) override { m_Show = show; }
    CursorLockMode GetLockCursor() const override { return m_Lock; }
    void SetLockCursor(CursorLockMode mode) override { m_Lock = mode; }
    bool m_Show = true;
    CursorLockMode m_Lock = kCursorLockNone;
};

ScreenManager* MakeCursorBindingsScreen()
{
    return new CursorBindingsScreen();
}

struct DisplayBindingsRenderBuffer
{
    int32_t instanceID;
    void* buffer;
};

StaticCallResult CallDisplayOrCursor(const char* className, const char* method, std::vector<void*> arguments)
{
    return CallEngineStatic(GetEngineImage(), "TavloEngine", className, method, int(arguments.size()),
                            arguments.data());
}

// The managed runtime starts once per process, so the scenario owns a process of its own.
TEST(DisplayCursorBindingsDeathTest, ScriptsReachTheShellsDisplaysAndTheScreenManagersCursor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scenario = []
    {
        TemporaryFolder folder;
        ASSERT_TRUE(InstallManagedRuntime(folder.PathOf("Data"), true));
        {
            LogCapture quiet;
            ASSERT_TRUE(StartManagedRuntime(folder.PathOf("Data")));
        }
        g_ForcedGfxRenderer = -1;
        FakeRandR fake;
        fake.outputs = {{"DP-1", true, true}, {"DP-2", true, true}};
        fake.crtcs = {{1920, 1080, {0}}, {1280, 1024, {1}}};
        DisplayManagerCalls calls = FakeRandRCalls(fake);
        SetDisplayManagerCalls(&calls);
        ASSERT_TRUE(TavloDisplayManager_Initialize());

        struct Case
        {
            intptr_t display;
            int width, height;
        };
        // Past the count and negative: the caller's values come back.
        for (const Case& c : {Case{1, 1280, 1024}, Case{0, 1920, 1080}, Case{2, -7, -8}, Case{-1, -7, -8}})
        {
            for (const char* method : {"GetSystemExtImpl", "GetRenderingExtImpl"})
            {
                int width = -7, height = -8;
                intptr_t display = c.display;
                EXPECT_EQ("", CallDisplayOrCursor("Display", method, {&display, &width, &height}).exception);
                EXPECT_EQ(c.width, width) << method << " " << c.display;
                EXPECT_EQ(c.height, height) << method << " " << c.display;
            }
        }

        int width = 640, height = 480;
        intptr_t display = 1;
        EXPECT_EQ("",
                  CallDisplayOrCursor("Display", "SetRenderingResolutionImpl", {&display, &width, &height}).exception);
        CallDisplayOrCursor("Display", "GetRenderingExtImpl", {&display, &width, &height});
        EXPECT_EQ(1280, width);
        EXPECT_EQ(1024, height);

        // The player renders to one display: the mouse is on display 0 at (0, 0).
        int x = 300, y = 200, rx = -1, ry = -1;
        const StaticCallResult relative = CallDisplayOrCursor("Display", "RelativeMouseAtImpl", {&x, &y, &rx, &ry});
        EXPECT_EQ(0, UnboxedResult<int>(relative));
        EXPECT_EQ(0, rx);
        EXPECT_EQ(0, ry);

        // Only the surface fields are the platform's; the identifiers stay the caller's.
        DisplayBindingsRenderBuffer color{11, nullptr}, depth{12, nullptr};
        EXPECT_EQ("", CallDisplayOrCursor("Display", "GetRenderingBuffersImpl", {&display, &color, &depth}).exception);
        EXPECT_EQ(11, color.instanceID);
        EXPECT_EQ(12, depth.instanceID);

        // Without a player window nothing can switch, so no display turns active.
        int rate = 60;
        intptr_t unknown = 5;
        for (intptr_t* which : {&display, &unknown})
            EXPECT_EQ("",
                      CallDisplayOrCursor("Display", "ActivateDisplayImpl", {which, &width, &height, &rate}).exception);
        EXPECT_FALSE(TavloDisplayManager_DisplayActive(1));
        EXPECT_FALSE(TavloDisplayManager_DisplayActive(5));

        const ScreenManagerFactory savedFactory = GetScreenManagerFactory();
        SetScreenManagerFactory(&MakeCursorBindingsScreen);
        InitScreenManager();
        EXPECT_TRUE(UnboxedResult<bool>(CallDisplayOrCursor("Cursor", "get_visible", {})));
        bool hidden = false;
        EXPECT_EQ("", CallDisplayOrCursor("Cursor", "set_visible", {&hidden}).exception);
        EXPECT_FALSE(UnboxedResult<bool>(CallDisplayOrCursor("Cursor", "get_visible", {})));
        EXPECT_FALSE(GetScreenManager().GetShowCursor());
        int locked = 1;
        EXPECT_EQ("", CallDisplayOrCursor("Cursor", "set_lockState", {&locked}).exception);
        EXPECT_EQ(1, UnboxedResult<int>(CallDisplayOrCursor("Cursor", "get_lockState", {})));
        EXPECT_EQ(kCursorLocked, GetScreenManager().GetLockCursor());

        // A null texture goes back to the default cursor.
        float hotspot[2] = {1.0f, 2.0f};
        int mode = 0;
        EXPECT_EQ("", CallDisplayOrCursor("Cursor", "INTERNAL_CALL_SetCursor", {nullptr, hotspot, &mode}).exception);
        ReleaseScreenManager();
        SetScreenManagerFactory(savedFactory);

        fake.hasPrimary = false;
        TavloDisplayManager_Initialize();
    };
    EXPECT_EXIT(
        {
            scenario();
            fflush(stdout);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace
