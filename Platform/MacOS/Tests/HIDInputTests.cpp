// Joysticks over the stand-in's HID list: which devices are kept and how their elements become
// axes and buttons, and what one tick's read makes of their queued values.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/MacInput.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using HIDDeviceInfo = MacPlatform::HIDDeviceInfo;
using HIDElementInfo = MacPlatform::HIDElementInfo;

constexpr int kButton = 2, kAxis = 3, kMisc = 1;

class HIDInputTest : public RuntimeStartupTest
{
protected:
    void TearDown() override
    {
        ClearHIDDevices(m_Platform);
        RuntimeStartupTest::TearDown();
    }
    // A stick (page 1, usage 4) of elements 100 + i: button, X axis by usage, hat, button, an
    // axis by type, in that order.
    static HIDDeviceInfo Stick(MacPlatform::HIDObject device, int usage = 4)
    {
        HIDDeviceInfo info;
        info.device = device;
        info.usagePage = 1;
        info.usage = usage;
        const HIDObject base = device * 100;
        info.elements = {{base + 0, kButton, 1, 0, 1},
                         {base + 1, kMisc, 48, 0, 255},
                         {base + 2, kMisc, 57, 0, 7},
                         {base + 3, kButton, 2, 0, 1},
                         {base + 4, kAxis, 0, -128, 127}};
        return info;
    }
    using HIDObject = MacPlatform::HIDObject;
    void Queue(HIDObject device, HIDObject element, int64_t value, int size = 4)
    {
        m_Platform.hidQueues[device].emplace_back(element, value, size);
    }
    StandInMacPlatform m_Platform;
};

TEST_F(HIDInputTest, KeptDevicesNumberTheirJoysticksAxesAndButtons)
{
    HIDDeviceInfo keyboard{11, 1, 6, 0, 0, {{1, kButton, 4, 0, 1}}};
    HIDDeviceInfo bigMouse{12, 1, 2, 0, 0, std::vector<HIDElementInfo>(129)};
    HIDDeviceInfo consumer{13, 12, 1, 0, 0, {}};
    HIDDeviceInfo gamepad = Stick(14, 0);
    gamepad.primaryUsagePage = 1;
    gamepad.primaryUsage = 5;
    m_Platform.hidDevices = {keyboard, bigMouse, Stick(2), consumer, gamepad};
    RebuildHIDDevices(m_Platform);
    const std::vector<tHIDDevice> devices = GetHIDDevices();
    ASSERT_EQ(3u, devices.size());
    EXPECT_EQ(-1, devices[0].joystickIndex);
    EXPECT_EQ(-1, devices[0].elements[0].buttonIndex); // a keyboard's keys are no joystick buttons
    EXPECT_EQ(1, devices[1].joystickIndex);
    EXPECT_EQ(2, devices[2].joystickIndex);
    EXPECT_EQ((std::vector<HIDObject>{11, 2, 14}), m_Platform.hidQueued);
    // Non-axes first, then axes, then the hat, which owns two axis numbers.
    struct Expected
    {
        HIDObject element;
        int axis, button;
    } kOrder[] = {{200, -1, 0}, {203, -1, 1}, {201, 0, -1}, {204, 1, -1}, {202, 2, -1}};
    ASSERT_EQ(5u, devices[1].elements.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(kOrder[i].element, devices[1].elements[i].element) << i;
        EXPECT_EQ(kOrder[i].axis, devices[1].elements[i].axisIndex) << i;
        EXPECT_EQ(kOrder[i].button, devices[1].elements[i].buttonIndex) << i;
    }
    // A list that cannot be built leaves no device.
    m_Platform.listFails = true;
    RebuildHIDDevices(m_Platform);
    EXPECT_TRUE(GetHIDDevices().empty());
}

TEST_F(HIDInputTest, QueuedValuesBecomePositionsAndButtonsThatHoldForAFrame)
{
    m_Platform.hidDevices = {Stick(1), Stick(2)};
    RebuildHIDDevices(m_Platform);
    // Values queued before the first read are dropped by its reset.
    Queue(1, 101, 255);
    InputReadJoysticks(m_Platform);
    InputManager& input = GetInputManager();
    EXPECT_EQ(0.0f, input.GetJoystickPosition(1, 0));

    struct Case
    {
        const char* name;
        HIDObject element;
        int64_t value;
        int size;
        int axis;
        float position;
    } kAxes[] = {
        {"usage axis at its maximum", 101, 255, 4, 0, 1.0f},
        {"usage axis at its minimum", 101, 0, 4, 0, -1.0f},
        {"type axis in the middle", 104, 0, 4, 1, 128.0f / 255.0f * 2.0f - 1.0f},
        {"hat right", 202, 2, 4, 2, 1.0f},
        {"a value longer than 4 bytes is ignored", 101, 7, 8, 0, -1.0f},
        {"an element not in the list is ignored", 999, 7, 4, 0, -1.0f},
    };
    for (const Case& c : kAxes)
    {
        SCOPED_TRACE(c.name);
        Queue(c.element / 100 == 2 ? 2 : 1, c.element, c.value, c.size);
        InputReadJoysticks(m_Platform);
        EXPECT_FLOAT_EQ(c.position, input.GetJoystickPosition(c.element / 100 == 2 ? 2 : 1, c.axis));
    }
    // The hat's pair: 7 up-left, 8 and above centred, negative unchanged.
    Queue(2, 202, 7);
    InputReadJoysticks(m_Platform);
    EXPECT_EQ(-1.0f, input.GetJoystickPosition(2, 2));
    EXPECT_EQ(-1.0f, input.GetJoystickPosition(2, 3));
    Queue(2, 202, -1);
    InputReadJoysticks(m_Platform);
    EXPECT_EQ(-1.0f, input.GetJoystickPosition(2, 3));
    Queue(2, 202, 8);
    InputReadJoysticks(m_Platform);
    EXPECT_EQ(0.0f, input.GetJoystickPosition(2, 2));
    EXPECT_EQ(0.0f, input.GetJoystickPosition(2, 3));

    // Pressed and released within a frame: down for that frame, up in the next.
    const int own = StringToKey("joystick 2 button 1"), any = StringToKey("joystick button 1");
    ASSERT_EQ(kAnyJoystickButtonKeyBase + 2 * kJoystickButtonsPerJoystick + 1, own);
    Queue(2, 203, 1);
    Queue(2, 203, 0);
    InputReadJoysticks(m_Platform);
    EXPECT_TRUE(input.GetKey(own));
    EXPECT_TRUE(input.GetKey(any));
    input.InputEndFrame();
    InputReadJoysticks(m_Platform);
    EXPECT_FALSE(input.GetKey(own));
    EXPECT_FALSE(input.GetKey(any));
}
TEST_F(HIDInputTest, TheWatchThreadRebuildsTheListWhileTheTicksReadIt)
{
    m_Platform.hidDevices = {Stick(1), Stick(2)};
    RebuildHIDDevices(m_Platform);
    std::thread watch(
        [this]()
        {
            for (int i = 0; i < 200; ++i)
                RebuildHIDDevices(m_Platform);
        });
    for (int i = 0; i < 200; ++i)
    {
        Queue(1, 101, i % 256);
        InputReadJoysticks(m_Platform);
        // Between emptying and refilling the list a read finds none; never a part of it.
        const std::vector<tHIDDevice> seen = GetHIDDevices();
        EXPECT_TRUE(seen.empty() || (seen.size() == 2 && seen[1].joystickIndex == 2)) << seen.size();
    }
    watch.join();
    EXPECT_EQ(2u, GetHIDDevices().size());
}
TEST_F(HIDInputTest, AxesBeyondTheLastSlotAndBrokenReportsSelectNoAxis)
{
    // A device with more axes than the engine has slots left its hat on the marker's slots 10 and 11,
    // and a report of negative size was taken as a value.
    HIDDeviceInfo stick;
    stick.device = 5;
    stick.usagePage = 1;
    stick.usage = 4;
    for (int i = 0; i < InputManager::kJoystickAxes + 2; ++i)
        stick.elements.push_back({HIDObject(500 + i), kAxis, 48, 0, 100});
    stick.elements.push_back({HIDObject(600), kMisc, 57, 0, 7});
    m_Platform.hidDevices = {stick};
    RebuildHIDDevices(m_Platform);
    const std::vector<tHIDDevice> devices = GetHIDDevices();
    ASSERT_EQ(1u, devices.size());
    int lastAxis = -1;
    for (const tHIDElement& element : devices[0].elements)
    {
        EXPECT_LT(element.axisIndex, InputManager::kJoystickAxes) << element.element;
        if (element.element >= 500 + InputManager::kJoystickAxes)
        {
            EXPECT_EQ(-1, element.axisIndex) << element.element;
        }
        lastAxis = std::max(lastAxis, element.axisIndex);
    }
    EXPECT_EQ(InputManager::kJoystickAxes - 1, lastAxis);
    InputReadJoysticks(m_Platform);
    Queue(5, 510, 100); // axis 10 all the way
    Queue(5, 511, 0);   // axis 11 all the way back
    Queue(5, 600, 2);   // the hat pointing right
    Queue(5, 500, 100, -1);
    Queue(5, 501, 100, 8);
    InputReadJoysticks(m_Platform);
    EXPECT_EQ(1.0f, GetInputManager().GetJoystickPosition(1, 10));
    EXPECT_EQ(-1.0f, GetInputManager().GetJoystickPosition(1, 11));
    EXPECT_EQ(0.0f, GetInputManager().GetJoystickPosition(1, 0));
    EXPECT_EQ(0.0f, GetInputManager().GetJoystickPosition(1, 1));
}

TEST_F(HIDInputTest, ADeviceListingEndlessElementsIsCutAtTheBound)
{
    // A device reporting a vast element count had every one copied and numbered.
    HIDDeviceInfo pad;
    pad.device = 6;
    pad.usagePage = 1;
    pad.usage = 5;
    pad.elements.assign(kMaxHIDElementsPerDevice + 500, HIDElementInfo{});
    for (size_t i = 0; i < pad.elements.size(); ++i)
        pad.elements[i] = {HIDObject(1000 + i), kButton, 1, 0, 1};
    m_Platform.hidDevices = {pad};
    RebuildHIDDevices(m_Platform);
    const std::vector<tHIDDevice> devices = GetHIDDevices();
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ(size_t(kMaxHIDElementsPerDevice), devices[0].elements.size());
}

} // namespace

namespace
{
TEST_F(HIDInputTest, OnceAHIDMouseMovesTheMotionIsItsAloneUntilAReset)
{
    // A mouse: X, Y, its first button, and a fourth button the mouse keys do not have.
    HIDDeviceInfo mouse{21,
                        1,
                        2,
                        0,
                        0,
                        {{2101, kMisc, 48, -127, 127},
                         {2102, kMisc, 49, -127, 127},
                         {2103, kButton, 1, 0, 1, 9},
                         {2104, kButton, 4, 0, 1, 9},
                         {2105, kButton, 48, 0, 1, 9}}};
    m_Platform.hidDevices = {mouse};
    RebuildHIDDevices(m_Platform);
    InputReadJoysticks(m_Platform); // the rebuild's reset
    // Before the mouse moves, the window server's motion counts.
    m_Platform.mouseDeltaX = 8;
    InputReadMouseState(m_Platform);
    EXPECT_EQ(Vector2f(2, 0), GetInputManager().m_MouseDelta);
    // The button page's 48th button is no motion.
    Queue(21, 2105, 1);
    m_Platform.mouseDeltaX = 40;
    InputReadMouseState(m_Platform);
    EXPECT_EQ(Vector2f(10, 0), GetInputManager().m_MouseDelta);
    Queue(21, 2101, 6);
    Queue(21, 2102, 4);
    Queue(21, 2101, 2);
    Queue(21, 2103, 1);
    Queue(21, 2104, 1);
    m_Platform.mouseDeltaX = 40;
    InputReadMouseState(m_Platform);
    EXPECT_EQ(Vector2f(4, -2), GetInputManager().m_MouseDelta);
    // Buttons only for the key configuration's read.
    EXPECT_FALSE(GetInputManager().GetKey(kMouseButtonKeyBase));
    // A frame without HID values: still HID's (no motion), not the window server's.
    m_Platform.mouseDeltaX = 40;
    InputReadMouseState(m_Platform);
    EXPECT_EQ(Vector2f(0, 0), GetInputManager().m_MouseDelta);
    Queue(21, 2103, 1);
    Queue(21, 2104, 1);
    InputReadMouseState(m_Platform, true);
    EXPECT_TRUE(GetInputManager().GetKey(kMouseButtonKeyBase));
    EXPECT_FALSE(GetInputManager().GetKey(kMouseButtonKeyBase + 3));
    // A reset gives the motion back to the window server.
    ResetHIDInput(m_Platform);
    m_Platform.mouseDeltaX = 4;
    InputReadMouseState(m_Platform);
    EXPECT_EQ(Vector2f(1, 0), GetInputManager().m_MouseDelta);
}
} // namespace

namespace
{
TEST_F(HIDInputTest, TheKeyConfigurationReadsHIDKeyboardsAndFallsBackToTheWindowServer)
{
    InitHIDScancodeToSDL();
    InitCocoaScancodeToSDL(m_Platform);
    // A keyboard with the usages of A (4) and left shift (225).
    HIDDeviceInfo keyboard{31, 1, 6, 0, 0, {{3101, kButton, 4, 0, 1}, {3102, kButton, 225, 0, 1}}};
    m_Platform.hidDevices = {keyboard};
    RebuildHIDDevices(m_Platform);
    InputReadJoysticks(m_Platform); // the rebuild's reset
    InputManager& input = GetInputManager();
    // Pressed and released within one frame: down for this frame, up in the next one's release.
    Queue(31, 3101, 1);
    Queue(31, 3101, 0);
    m_Platform.pressedKeys[0] = 1; // the window server holds A (code 0) too
    InputReadKeyboardState(m_Platform);
    EXPECT_TRUE(input.GetKey('a'));
    m_Platform.pressedKeys[0] = 0;
    input.InputEndFrame();
    InputReadKeyboardState(m_Platform);
    EXPECT_FALSE(input.GetKey('a'));
    // A focused text field that eats key presses: nothing reaches the keys.
    input.SetTextFieldInput(true);
    input.SetEatKeyPressOnTextFieldFocus(true);
    Queue(31, 3102, 1);
    InputReadKeyboardState(m_Platform);
    EXPECT_FALSE(input.GetKey(304));
    input.SetTextFieldInput(false);
    // The window server holds S (code 1) that no HID keyboard reported: from then on its map alone
    // counts, until a reset.
    m_Platform.pressedKeys[0] = 2;
    InputReadKeyboardState(m_Platform);
    EXPECT_TRUE(input.GetKey('s'));
    Queue(31, 3101, 1);
    m_Platform.pressedKeys[0] = 0;
    input.InputEndFrame();
    InputReadKeyboardState(m_Platform);
    EXPECT_FALSE(input.GetKey('s'));
    EXPECT_FALSE(input.GetKey('a'));
    ResetHIDInput(m_Platform);
    Queue(31, 3101, 1);
    InputReadKeyboardState(m_Platform);
    EXPECT_TRUE(input.GetKey('a'));
    input.ResetInputAxes();
}
} // namespace
