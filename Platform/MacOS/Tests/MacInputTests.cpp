// The key maps, the modifier keys, the mouse position in the game's space, the joysticks' names and
// the device watch's hot-plug, over the stand-in platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MacInput.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class MacInputTest : public RuntimeStartupTest
{
protected:
    void TearDown() override
    {
        StopHIDDeviceWatch(m_Platform);
        ClearHIDDevices(m_Platform);
        InitCocoaScancodeToSDL(m_Platform);
        GetInputManager().ResetInputAxes();
        RuntimeStartupTest::TearDown();
    }
    StandInMacPlatform m_Platform;
};

TEST_F(MacInputTest, TheFixedKeyMapHasTheUSKeysTheKeypadAndNoRightModifiers)
{
    InitCocoaScancodeToSDL(m_Platform);
    struct Case
    {
        int code, key;
    } cases[] = {
        {0, 'a'},   {6, 'z'},   {16, 'y'},  {22, '6'},  {23, '5'},  {33, '['},  {36, 13},   {42, '\\'},
        {50, '`'},  {51, 8},    {52, 0},    {53, 27},   {54, 0},    {55, 310},  {56, 304},  {57, 301},
        {58, 308},  {59, 306},  {60, 0},    {61, 0},    {62, 0},    {65, 266},  {67, 268},  {69, 270},
        {71, 300},  {75, 267},  {76, 271},  {78, 269},  {81, 272},  {82, 256},  {89, 263},  {90, 0},
        {91, 264},  {92, 265},  {96, 286},  {99, 284},  {103, 292}, {105, 294}, {107, 295}, {109, 291},
        {111, 293}, {113, 296}, {114, 277}, {117, 127}, {118, 285}, {120, 283}, {122, 282}, {123, 276},
        {124, 275}, {125, 274}, {126, 273}, {127, 320}, {255, 0},   {256, 0},   {65535, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, MapCocoaScancodeToSDL(uint16_t(c.code))) << c.code;
}

TEST_F(MacInputTest, TheLayoutsCharactersOverlayTheMapAndWorldKeysCountFrom160)
{
    // A German layout: z and y swapped, the keys right of "p" and of "l" print umlauts, a dead
    // key's accent above 127, the keypad's digits as the layout gives them.
    m_Platform.layoutData = true;
    m_Platform.layoutCharacters.assign(127, std::u16string());
    m_Platform.layoutCharacters[6] = u"y";
    m_Platform.layoutCharacters[16] = u"z";
    m_Platform.layoutCharacters[33] = u"\u00fc";
    m_Platform.layoutCharacters[41] = u"\u00f6";
    m_Platform.layoutCharacters[24] = u"\u00b4";
    m_Platform.layoutCharacters[36] = u"\r"; // control characters leave the fixed entry
    m_Platform.layoutCharacters[83] = u"1";
    m_Platform.layoutCharacters[44] = u"-";
    InitCocoaScancodeToSDL(m_Platform);
    EXPECT_EQ('y', MapCocoaScancodeToSDL(6));
    EXPECT_EQ('z', MapCocoaScancodeToSDL(16));
    // In key-code order: 24 first, then 33, then 41.
    EXPECT_EQ(160, MapCocoaScancodeToSDL(24));
    EXPECT_EQ(161, MapCocoaScancodeToSDL(33));
    EXPECT_EQ(162, MapCocoaScancodeToSDL(41));
    EXPECT_EQ(13, MapCocoaScancodeToSDL(36));
    EXPECT_EQ(257, MapCocoaScancodeToSDL(83));
    EXPECT_EQ('-', MapCocoaScancodeToSDL(44));
    // Without layout data the fixed map stays; a later layout change leaves the built map.
    m_Platform.layoutData = false;
    InitCocoaScancodeToSDL(m_Platform);
    EXPECT_EQ('[', MapCocoaScancodeToSDL(33));
    m_Platform.layoutData = true;
    EXPECT_EQ('[', MapCocoaScancodeToSDL(33));
    // A layout of more such characters than world keys keeps the fixed entries past 255.
    m_Platform.layoutCharacters.assign(127, u"\u00e9");
    InitCocoaScancodeToSDL(m_Platform);
    EXPECT_EQ(255, MapCocoaScancodeToSDL(95));
    EXPECT_EQ(320, MapCocoaScancodeToSDL(127));
    EXPECT_EQ(273, MapCocoaScancodeToSDL(126));
}

TEST_F(MacInputTest, HIDKeyboardUsagesMapToTheEngineKeys)
{
    InitHIDScancodeToSDL();
    struct Case
    {
        int usage, key;
    } cases[] = {
        {0, 0},     {4, 'a'},   {29, 'z'},  {30, '1'},  {38, '9'},  {39, '0'},  {40, 13},   {44, ' '},
        {49, '\\'}, {50, 0},    {53, '`'},  {57, 301},  {58, 282},  {69, 293},  {70, 316},  {72, 19},
        {76, 0},    {79, 275},  {82, 273},  {83, 300},  {88, 271},  {89, 257},  {97, 265},  {98, 256},
        {99, 266},  {100, 0},   {101, 0},   {102, 320}, {103, 272}, {104, 294}, {106, 296}, {224, 306},
        {227, 310}, {228, 305}, {231, 309}, {232, 0},   {256, 0},   {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, MapHIDScancodeToSDL(c.usage)) << c.usage;
}

TEST_F(MacInputTest, ModifierFlagsSetTheLeftAndRightKeys)
{
    struct Case
    {
        const char* name;
        uint32_t flags, hardware;
        std::vector<int> down;
    } cases[] = {
        {"right shift and left command", kMacShiftFlag | kMacCommandFlag | 0x0004 | 0x0008, 0, {303, 310}},
        {"right control and alt", 0x2000 | 0x0040, 0, {305, 307}},
        {"from the hardware", kMacShiftFlag, 0x0002 | 0x0010, {304, 309}},
        {"from the device-independent bits",
         kMacControlFlag | kMacOptionFlag | kMacShiftFlag | kMacCommandFlag,
         0,
         {306, 308, 304, 310}},
        {"none", 0, 0, {}},
    };
    const int all[] = {303, 304, 305, 306, 307, 308, 309, 310};
    for (const Case& c : cases)
    {
        GetInputManager().ResetInputAxes();
        m_Platform.hardwareModifierFlags = c.hardware;
        GetKeyStateFromFlagsChangedEvent(c.flags);
        for (int key : all)
        {
            const bool expected = std::find(c.down.begin(), c.down.end(), key) != c.down.end();
            EXPECT_EQ(expected, GetInputManager().GetKey(key)) << c.name << " " << key;
        }
    }
}

class MacMousePositionTest : public MacInputTest
{
protected:
    void SetUp() override
    {
        MacInputTest::SetUp();
        m_Saved = GetUncheckedGfxDevice();
        m_Device = TAVLO_NEW(NullGfxDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        m_SavedScreen = g_ScreenManager;
        g_ScreenManager = &m_Screen;
    }
    void TearDown() override
    {
        g_ScreenManager = m_SavedScreen;
        SetGfxDevice(m_Saved);
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        PlayerPrefs::DeleteAll();
        MacInputTest::TearDown();
    }
    ScreenManagerOSXStandalone m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    GfxDevice* m_Saved = nullptr;
    GfxDevice* m_Device = nullptr;
};

TEST_F(MacMousePositionTest, InAWindowTheContentsTopLeftCornerIsZeroAndTheHeight)
{
    // Content 800 x 600 at 100, 200 from the bottom left of a first screen 900 high: its top edge
    // is 100 from the top.
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    m_Platform.mouseX = 100;
    m_Platform.mouseY = 100;
    InputReadMousePosition(m_Platform);
    EXPECT_EQ(Vector2f(0, 600), GetInputManager().m_MousePosition);
    m_Platform.mouseX = 500;
    m_Platform.mouseY = 700;
    InputReadMousePosition(m_Platform);
    EXPECT_EQ(Vector2f(400, 0), GetInputManager().m_MousePosition);
    // Without a window the origin is the screen's.
    m_Platform.playerWindow = false;
    InputReadMousePosition(m_Platform);
    EXPECT_EQ(Vector2f(500, -100), GetInputManager().m_MousePosition);
}

TEST_F(MacMousePositionTest, InFullScreenPositionsScaleFromTheDisplayToTheGame)
{
    // The game renders 1280 x 720 in a window content of 2560 x 1440 points.
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(1280, 720, true, 0));
    m_Platform.contentWidth = 2560;
    m_Platform.contentHeight = 1440;
    float scaleX = 0, scaleY = 0;
    m_Screen.GetMouseScale(scaleX, scaleY);
    EXPECT_EQ(0.5f, scaleX);
    EXPECT_EQ(0.5f, scaleY);
    m_Platform.mouseX = 2000;
    m_Platform.mouseY = 400;
    InputReadMousePosition(m_Platform);
    EXPECT_EQ(Vector2f(1000, 720 - 200), GetInputManager().m_MousePosition);
    // A content of no size scales nothing.
    m_Platform.contentWidth = 0;
    m_Screen.GetMouseScale(scaleX, scaleY);
    EXPECT_EQ(1.0f, scaleX);
}

TEST_F(MacMousePositionTest, GlobalPointsAreTheMouseLocationAndConvertAsLocalOnes)
{
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    m_Platform.mouseX = 500;
    m_Platform.mouseY = 700;
    EXPECT_EQ(Vector2f(500, 700), GetGlobalMousePos());
    // (vertical, horizontal) taken as the point (horizontal, vertical): the window's content starts
    // at 100, 100 from the top left.
    EXPECT_EQ(Vector2f(400, 600), MacOSGlobalPointToLocal(700, 500));
    EXPECT_EQ(Vector2f(-100, 0), MacOSGlobalPointToLocal(100, 0));
}

StandInHIDDevice Pad(MacPlatform::HIDObject device, int usage = 5)
{
    StandInHIDDevice info;
    info.device = device;
    info.usagePage = 1;
    info.usage = usage;
    info.elements = {{device * 10 + 1, 3, 48, 0, 255}, {device * 10 + 2, 2, 1, 0, 1}};
    return info;
}

TEST_F(MacInputTest, JoystickNamesAxisNamesAndKeyNamesComeFromTheDevices)
{
    m_Platform.hidDeviceNames[1] = {"Acme", "Pad"};
    m_Platform.hidDeviceNames[2] = {"Acme", "Mouse"};
    m_Platform.hidDeviceNames[3] = {"Other", "Stick"};
    m_Platform.hidElementNames[11] = "X";
    m_Platform.hidElementNames[12] = "Trigger";
    m_Platform.hidDevices = {Pad(1), Pad(2, 2), Pad(3, 4)};
    RebuildHIDDevices(m_Platform);
    std::vector<std::string> names = {"stale"};
    PlatformGetJoystickNames(names);
    // Installed or not, the shell's own list answers the same.
    GetJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"Acme Pad", "Other Stick"}), names);
    EXPECT_EQ("X Pad", GetJoystickAxisName(1, 0));
    EXPECT_EQ("joystick 1 axis 5", GetJoystickAxisName(1, 5));
    EXPECT_EQ("joystick axis 3", GetJoystickAxisName(0, 3));
    EXPECT_EQ(" Stick", GetJoystickAxisName(2, 0));
    EXPECT_EQ("Left Mouse", GetNiceKeyname(323));
    EXPECT_EQ("Right Mouse", GetNiceKeyname(324));
    EXPECT_EQ("Middle Mouse", GetNiceKeyname(325));
    EXPECT_EQ("Trigger Pad", GetNiceKeyname(kJoystickButtonKeyBase + 0));
    EXPECT_EQ(KeyToString(kJoystickButtonKeyBase + 1), GetNiceKeyname(kJoystickButtonKeyBase + 1));
    EXPECT_EQ(KeyToString('a'), GetNiceKeyname('a'));
    EXPECT_EQ(KeyToString(9999), GetNiceKeyname(9999));
}

TEST_F(MacInputTest, DevicesPluggedAndUnpluggedMidRunRebuildTheListOnTheWatchThread)
{
    m_Platform.hidDeviceNames[1] = {"Acme", "Pad"};
    m_Platform.hidDeviceNames[3] = {"Other", "Stick"};
    m_Platform.hidDevices = {Pad(1)};
    ASSERT_TRUE(StartHIDDeviceWatch(m_Platform));
    // The first list is there when the start comes back.
    std::vector<std::string> names;
    GetJoystickNames(names);
    EXPECT_EQ(std::vector<std::string>{"Acme Pad"}, names);
    // A button held on the pad when a stick arrives: the next read resets every key.
    InputReadJoysticks(m_Platform);
    m_Platform.hidQueues[1].emplace_back(12, 1, 4);
    InputReadJoysticks(m_Platform);
    ASSERT_TRUE(GetInputManager().GetKey(JoystickButtonToKey(1, 0)));
    m_Platform.PlugHIDDevices({Pad(3, 4), Pad(1)});
    GetJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"Other Stick", "Acme Pad"}), names);
    InputReadJoysticks(m_Platform);
    EXPECT_FALSE(GetInputManager().GetKey(JoystickButtonToKey(1, 0)));
    // Unplugging the stick renumbers the pad from 1.
    m_Platform.PlugHIDDevices({Pad(1)});
    const std::vector<tHIDDevice> devices = GetHIDDevices();
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ(1, devices[0].joystickIndex);
    StopHIDDeviceWatch(m_Platform);
    EXPECT_EQ(3, m_Platform.WatchRebuilds());
    // Stopped, the watch can start again; its first list is there when the start comes back.
    ClearHIDDevices(m_Platform);
    ASSERT_TRUE(StartHIDDeviceWatch(m_Platform));
    EXPECT_EQ(1u, GetHIDDevices().size());
}

TEST_F(MacInputTest, AWatchThatCannotStartIsReportedAndListsNothing)
{
    m_Platform.hidDevices = {Pad(1)};
    LogCapture log;
    RefuseNextThreadStartsForTests(1);
    EXPECT_FALSE(StartHIDDeviceWatch(m_Platform));
    RefuseNextThreadStartsForTests(0);
    EXPECT_NE(std::string::npos, log.Text().find("Could not start the thread that watches for input devices"));
    EXPECT_TRUE(GetHIDDevices().empty());
    // Stopping a watch that never ran does nothing.
    StopHIDDeviceWatch(m_Platform);
}
TEST_F(MacMousePositionTest, AResolutionSwitchResetsInputAndTheSystemInterfaceFollowsFullScreen)
{
    InstallMacPlatformInput();
    PlatformInputInit();
    GetInputManager().SetKeyState('a', true);
    InputProcessMouseMove(8, 8);
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(1024, 768, true, 0));
    EXPECT_FALSE(GetInputManager().GetKey('a'));
    InputReadMouseState(m_Platform);
    EXPECT_EQ(Vector2f(0, 0), GetInputManager().m_MouseDelta);
    EXPECT_EQ((std::pair<int, int>(3, 0)), m_Platform.uiModes.back());
    EXPECT_EQ(std::vector<int>{10}, m_Platform.presentationOptions);
    // In full screen buttons 1-6 also reach their keys from the application's handler.
    ASSERT_TRUE(m_Platform.mouseButtonHandler);
    struct Press
    {
        int button;
        int key;
        bool taken;
    };
    const Press presses[] = {{1, 323, true}, {6, 328, true}, {0, 322, false}, {7, 329, false}};
    for (const Press& p : presses)
    {
        m_Platform.mouseButtonHandler(p.button, true);
        EXPECT_EQ(p.taken, GetInputManager().GetKey(p.key)) << p.button;
    }
    m_Platform.mouseButtonHandler(1, false);
    EXPECT_TRUE(GetInputManager().GetKeyUp(323));
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ((std::pair<int, int>(0, 4)), m_Platform.uiModes.back());
    // Windowed, the handler is gone (each reset removes it first).
    EXPECT_FALSE(m_Platform.mouseButtonHandler);
    EXPECT_EQ(1, m_Platform.mouseButtonHandlerInstalls);
    PlatformInputShutdown();
    SetPlatformInputOperations(nullptr);
    // Unregistered at shutdown: a switch leaves the keys alone.
    GetInputManager().SetKeyState('a', true);
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(640, 480, false, 0));
    EXPECT_TRUE(GetInputManager().GetKey('a'));
}

TEST_F(MacMousePositionTest, ShutdownInFullScreenRemovesTheMouseButtonHandler)
{
    InstallMacPlatformInput();
    PlatformInputInit();
    ASSERT_TRUE(m_Screen.SetResolutionImmediate(1024, 768, true, 0));
    ASSERT_TRUE(m_Platform.mouseButtonHandler);
    PlatformInputShutdown();
    SetPlatformInputOperations(nullptr);
    EXPECT_FALSE(m_Platform.mouseButtonHandler);
}

} // namespace
