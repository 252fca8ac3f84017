/*
 * Checks the reading of Linux game controllers through both kernel interfaces, the joystick nodes
 * (js) and the event nodes (evdev), against fake devices. A test describes a device, queues raw
 * events on it, and calls the open and read functions for that node; the outcome is read from
 * JoystickInfo, the captured log and the count of open descriptors. Joystick nodes calibrate each
 * axis from its initial event, while event nodes translate raw inputs through mapping rules such
 * as "a:b0". Events queued before opening a joystick node act as its initial state; later ones
 * need an explicit read.
 */
#include <gtest/gtest.h>

#include <linux/input.h>
#include <linux/joystick.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/JoystickDevices.h"
#include "Platform/Linux/Tests/FakeInputDevices.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Linux::JoystickInfo;

const char kJs[] = "/dev/input/js0";
const char kEvent[] = "/dev/input/event3";

class JoystickDeviceTest : public LogCaptureTest
{
protected:
    // Runs while m_Devices still exists, so the descriptor is closed through the fake. It must
    // also accept a joystick that never opened or was already closed by an error.
    void TearDown() override { Linux::CloseJoystickDevice(m_Joystick); }
    // The returned reference is to the stored device, so a test can change its errors or name
    // after adding it.
    FakeInputDevice& AddJoystick(const char* name, int axes, int buttons)
    {
        FakeInputDevice device;
        device.name = name;
        device.axes = axes;
        device.buttons = buttons;
        return m_Devices.Add(kJs, device);
    }

    FakeInputDevices m_Devices;
    JoystickInfo m_Joystick;
};

TEST_F(JoystickDeviceTest, OpeningLogsTheDriverAndEachAxisCalibratesFromItsFirstEvent)
{
    AddJoystick("Test Stick", 2, 4);
    // The kernel reports the current state on opening as events flagged JS_EVENT_INIT. They are
    // queued before the open, which consumes them and takes each axis's resting value from them.
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS | JS_EVENT_INIT, 0, -32767);
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS | JS_EVENT_INIT, 1, 0);
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_BUTTON | JS_EVENT_INIT, 3, 1);
    ASSERT_TRUE(Linux::OpenJoystickDevice(kJs, m_Joystick));
    // The descriptor number differs between runs, so the expected log is built from the actual
    // one.
    const std::string fd = std::to_string(m_Joystick.fd);
    EXPECT_EQ("/dev/input/js0: driver version: 2.1.0 (20100)\n"
              "/dev/input/js0: fd " +
                  fd +
                  ", buttons 4, axes 2, name Test Stick\n"
                  "/dev/input/js0: axis  0: raw -32767, mapped 0.000000\n"
                  "/dev/input/js0: axis  1: raw      0, mapped 0.000000\n",
              m_Log.Text());
    EXPECT_EQ("Test Stick", m_Joystick.name);
    EXPECT_EQ(Linux::kJoystickDevice, m_Joystick.kind);
    EXPECT_EQ(0.0f, m_Joystick.axes[0]);
    EXPECT_TRUE(m_Joystick.buttons[3]);

    // A trigger resting at one end reads 0..1, a stick resting at 0 reads -1..+1.
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS, 0, 32767);
    // Axis 1 rested at 0, so -16384 is divided by 32768 and gives -0.5. Axis 0 rested at its lower
    // end, so its whole travel maps onto 0 to 1.
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS, 1, -16384);
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_BUTTON, 3, 0);
    Linux::ReadJoystickDevice(m_Joystick);
    EXPECT_NEAR(1.0f, m_Joystick.axes[0], 1e-4);
    EXPECT_FLOAT_EQ(-0.5f, m_Joystick.axes[1]);
    EXPECT_FALSE(m_Joystick.buttons[3]);
}

TEST_F(JoystickDeviceTest, ButtonsAndAxesBeyondTheLimitsAreIgnored)
{
    // 28 axes and 20 buttons are kept, so the highest usable indices are 27 and 19.
    AddJoystick("Many", 40, 32);
    ASSERT_TRUE(Linux::OpenJoystickDevice(kJs, m_Joystick));
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("/dev/input/js0: Too many axes; using axes 0 - 27 and ignoring axes 28 - 39\n"));
    EXPECT_NE(
        std::string::npos,
        m_Log.Text().find("/dev/input/js0: Too many buttons; using buttons 0 - 19 and ignoring buttons 20 - 31\n"));
    EXPECT_EQ(20, m_Joystick.buttonCount);
    EXPECT_EQ(28, m_Joystick.axisCount);
    // Starts at 19, the last button kept, and runs on past the limit: the first must register and
    // the rest be dropped without a log line.
    for (int button = 19; button < 32; ++button)
        m_Devices.WriteJoystickEvent(kJs, JS_EVENT_BUTTON, button, 1);
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS, 30, 1000);
    // Type 4 is neither a button (1) nor an axis (2), so it is logged with its number and value.
    // The log is compared as a whole, which also proves that the out-of-range events were silent.
    m_Devices.WriteJoystickEvent(kJs, 4, 7, 9);
    m_Log.Clear();
    Linux::ReadJoystickDevice(m_Joystick);
    EXPECT_TRUE(m_Joystick.buttons[19]);
    EXPECT_EQ("/dev/input/js0: unknown event 7, 9\n", m_Log.Text());
    EXPECT_TRUE(m_Joystick.mappings.empty());
}

TEST_F(JoystickDeviceTest, XBox360PadReadsItsTriggersFromZeroToOne)
{
    // The device name selects the built-in mapping, in which axes 2 and 5 are triggers. Their
    // range is known in advance, so no calibration line is logged for them.
    AddJoystick("Microsoft X-Box 360 pad", 6, 11);
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS | JS_EVENT_INIT, 2, -32768);
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS | JS_EVENT_INIT, 5, -32768);
    ASSERT_TRUE(Linux::OpenJoystickDevice(kJs, m_Joystick));
    EXPECT_NE(std::string::npos, m_Log.Text().find("/dev/input/js0: using XBox 360 Controller mappings\n"));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("axis  2"));
    EXPECT_EQ(0.0f, m_Joystick.axes[2]);
    m_Devices.WriteJoystickEvent(kJs, JS_EVENT_AXIS, 5, 32767);
    Linux::ReadJoystickDevice(m_Joystick);
    // The full travel from -32768 to 32767 may fall just short of 1 depending on the divisor,
    // hence the tolerance.
    EXPECT_NEAR(1.0f, m_Joystick.axes[5], 1e-4);
}

TEST_F(JoystickDeviceTest, OpenFailuresAreLoggedAndReleaseTheDescriptor)
{
    EXPECT_FALSE(Linux::OpenJoystickDevice("/dev/input/js9", m_Joystick));
    EXPECT_EQ("", m_Log.Text()); // a missing node is no error

    FakeInputDevice& device = AddJoystick("Locked", 2, 2);
    // The node exists but cannot be opened, which is logged, unlike the missing node above.
    device.openErrno = EACCES;
    EXPECT_FALSE(Linux::OpenJoystickDevice(kJs, m_Joystick));
    EXPECT_EQ("/dev/input/js0: open: Permission denied\n", m_Log.Text());

    device.openErrno = 0;
    // Here the open succeeds and the version query fails afterwards, so the descriptor must be
    // released again and m_Joystick left at -1.
    device.failVersion = true;
    m_Log.Clear();
    EXPECT_FALSE(Linux::OpenJoystickDevice(kJs, m_Joystick));
    EXPECT_EQ("/dev/input/js0: JSIOGVERSION: Invalid argument. Pre-version 1.0 driver?\n", m_Log.Text());
    EXPECT_EQ(0, m_Devices.OpenCount());
    EXPECT_EQ(-1, m_Joystick.fd);

    // The same JoystickInfo is opened once more, so earlier failures must leave nothing behind
    // that blocks a later success. A missing name is logged but does not fail the open.
    device.failVersion = false;
    device.name.clear();
    m_Log.Clear();
    ASSERT_TRUE(Linux::OpenJoystickDevice(kJs, m_Joystick));
    EXPECT_EQ(kJs, m_Joystick.name); // the path stands in for the name
    EXPECT_NE(std::string::npos, m_Log.Text().find("/dev/input/js0: JSIOCGNAME: "));
}

TEST_F(JoystickDeviceTest, ReadErrorClosesTheDeviceButNothingPendingJustEndsTheRead)
{
    FakeInputDevice& device = AddJoystick("Pad", 2, 2);
    ASSERT_TRUE(Linux::OpenJoystickDevice(kJs, m_Joystick));
    m_Joystick.connected = true;
    // An empty queue ends the read with EAGAIN, which is normal for a non-blocking descriptor and
    // must keep the device open.
    Linux::ReadJoystickDevice(m_Joystick); // nothing pending: EAGAIN
    EXPECT_GE(m_Joystick.fd, 0);

    device.readErrno = EIO;
    m_Log.Clear();
    Linux::ReadJoystickDevice(m_Joystick);
    EXPECT_EQ("/dev/input/js0: read: Input/output error\n", m_Log.Text());
    EXPECT_EQ(-1, m_Joystick.fd);
    // A read error drops the descriptor but leaves this flag as the test set it, so a closed fd
    // alone does not mean disconnected.
    EXPECT_TRUE(m_Joystick.connected);
    EXPECT_EQ(0, m_Devices.OpenCount());
    m_Log.Clear();
    // Reading a closed joystick must return quietly, without touching the device or repeating the
    // error.
    Linux::ReadJoystickDevice(m_Joystick);
    EXPECT_EQ("", m_Log.Text());
}

// An event node of a pad: 12 buttons from BTN_MISC and BTN_JOYSTICK, sticks, a trigger and a hat.
class EventDeviceTest : public JoystickDeviceTest
{
protected:
    FakeInputDevice& AddPad()
    {
        FakeInputDevice device;
        device.name = "Test Pad";
        device.keys = {BTN_0,    BTN_1,      BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP,
                       BTN_TOP2, BTN_PINKIE, BTN_BASE,    BTN_BASE2, BTN_BASE3,  BTN_BASE4};
        device.absolute[ABS_X] = AbsoluteRange(-32768, 32767);
        device.absolute[ABS_Y] = AbsoluteRange(-32768, 32767);
        device.absolute[ABS_Z] = AbsoluteRange(0, 255);
        device.absolute[ABS_HAT0X] = AbsoluteRange(-1, 1);
        device.absolute[ABS_HAT0Y] = AbsoluteRange(-1, 1);
        device.absolute[ABS_RZ] = AbsoluteRange(0, 0); // no range: not an axis
        return m_Devices.Add(kEvent, device);
    }
    // Puts a fixed GUID and name in front, so tests give just the rules, which start at the third
    // comma-separated field.
    bool Open(const std::string& mappings)
    {
        return Linux::OpenEventDevice(kEvent, SplitMapping("030000005e0400008e02000014010000,Test Pad," + mappings),
                                      m_Joystick);
    }
};

TEST_F(EventDeviceTest, ButtonsNumberFromTheJoystickRangeThenMiscAndHatsAreNoAxes)
{
    AddPad();
    ASSERT_TRUE(Open("a:b0"));
    ASSERT_EQ(12u, m_Joystick.buttonMap.size());
    // The ten codes from BTN_TRIGGER to BTN_BASE4 take indices 0 to 9, and the lower codes BTN_0
    // and BTN_1 follow as 10 and 11. A "b" number in a mapping refers to this index, not to the
    // key code.
    EXPECT_EQ(0, m_Joystick.buttonMap[BTN_TRIGGER]);
    EXPECT_EQ(9, m_Joystick.buttonMap[BTN_BASE4]);
    EXPECT_EQ(10, m_Joystick.buttonMap[BTN_0]);
    EXPECT_EQ(11, m_Joystick.buttonMap[BTN_1]);
    // X, Y and Z remain: the two hats are handled separately, and ABS_RZ has an empty range.
    ASSERT_EQ(3u, m_Joystick.axisMap.size());
    EXPECT_EQ(2, m_Joystick.axisMap[ABS_Z]);
    EXPECT_EQ(0u, m_Joystick.axisMap.count(ABS_HAT0X));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Mapping raw axis 0 to 0\nMapping raw axis 1 to 1\n"
                                                   "Mapping raw axis 2 to 2\n"));
    EXPECT_EQ("030000005e0400008e02000014010000", m_Joystick.guid);
    EXPECT_EQ(Linux::kEventDevice, m_Joystick.kind);
    // These counts describe the mapped outputs, not the pad, which has 3 axes and 12 buttons of
    // its own.
    EXPECT_EQ(8, m_Joystick.axisCount);
    EXPECT_EQ(11, m_Joystick.buttonCount);
}

TEST_F(EventDeviceTest, StickScaleComesFromItsRange)
{
    AddPad();
    ASSERT_TRUE(Open("leftx:a0,lefty:a1"));
    ASSERT_EQ(2u, m_Joystick.mappings.size());
    // The range -32768 to 32767 is scaled by 2/65536, so -16384 reads as -0.5 and 32767 falls just
    // short of 1.
    EXPECT_FLOAT_EQ(2.0f / 65536.0f, m_Joystick.mappings[0].scale);
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_X, 32767);
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_Y, -16384);
    Linux::ReadEventDevice(m_Joystick);
    EXPECT_NEAR(1.0f, m_Joystick.axes[0], 1e-4);
    EXPECT_NEAR(-0.5f, m_Joystick.axes[1], 1e-4);
}

TEST_F(EventDeviceTest, HatDirectionsOntoOneAxisGiveMinusOneZeroPlusOne)
{
    AddPad();
    // In h0.8 the hat is 0 and the direction bit is 8; 1 is up, 2 right, 4 down and 8 left. Left
    // and right share output axis 6, up and down axis 7.
    ASSERT_TRUE(Open("dpleft:h0.8,dpright:h0.2,dpup:h0.1,dpdown:h0.4"));
    const struct
    {
        int code, value;
        int axis;
        float expected;
    } steps[] = {
        {ABS_HAT0X, -1, 6, -1}, {ABS_HAT0X, 0, 6, 0}, {ABS_HAT0X, 1, 6, 1},
        {ABS_HAT0Y, -1, 7, -1}, {ABS_HAT0Y, 1, 7, 1}, {ABS_HAT0Y, 0, 7, 0},
    };
    for (const auto& step : steps)
    {
        m_Devices.WriteEvent(kEvent, EV_ABS, step.code, step.value);
        Linux::ReadEventDevice(m_Joystick);
        EXPECT_EQ(step.expected, m_Joystick.axes[step.axis]) << step.code << " " << step.value;
    }
}

TEST_F(EventDeviceTest, ButtonInputsDriveAxisOutputs)
{
    AddPad();
    // Buttons can feed axes: a trigger rule gives 1 while pressed, and dpleft gives -1 because
    // left is the negative side of axis 6. Both must fall back to 0 on release.
    ASSERT_TRUE(Open("lefttrigger:b6,dpleft:b7,a:b0"));
    m_Devices.WriteEvent(kEvent, EV_KEY, BTN_BASE, 1);  // button 6
    m_Devices.WriteEvent(kEvent, EV_KEY, BTN_BASE2, 1); // button 7
    m_Devices.WriteEvent(kEvent, EV_KEY, BTN_TRIGGER, 1);
    Linux::ReadEventDevice(m_Joystick);
    EXPECT_EQ(1.0f, m_Joystick.axes[2]);
    EXPECT_EQ(-1.0f, m_Joystick.axes[6]);
    EXPECT_TRUE(m_Joystick.buttons[0]);
    m_Devices.WriteEvent(kEvent, EV_KEY, BTN_BASE, 0);
    m_Devices.WriteEvent(kEvent, EV_KEY, BTN_BASE2, 0);
    Linux::ReadEventDevice(m_Joystick);
    EXPECT_EQ(0.0f, m_Joystick.axes[2]);
    EXPECT_EQ(0.0f, m_Joystick.axes[6]);
}

TEST_F(EventDeviceTest, TriggerRestingAtOneEndStaysWithinOne)
{
    // Fault: a 0..255 trigger resting at 0 is calibrated to 2/382 and read about 1.34 at full
    // travel.
    AddPad();
    ASSERT_TRUE(Open("righttrigger:a2"));
    EXPECT_FLOAT_EQ(2.0f / 382.0f, m_Joystick.mappings[0].scale);
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_Z, 255);
    Linux::ReadEventDevice(m_Joystick);
    // Compared exactly: the scaled value of about 1.34 has to be cut off at 1.
    EXPECT_EQ(1.0f, m_Joystick.axes[5]);
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_Z, 0);
    Linux::ReadEventDevice(m_Joystick);
    EXPECT_EQ(0.0f, m_Joystick.axes[5]);
}

TEST_F(EventDeviceTest, UnmappedInputsAreLoggedUnlessBeyondTheLimits)
{
    AddPad();
    ASSERT_TRUE(Open("a:b0"));
    m_Log.Clear();
    m_Devices.WriteEvent(kEvent, EV_KEY, BTN_THUMB, 1); // button 1: no rule
    m_Devices.WriteEvent(kEvent, EV_KEY, KEY_A, 1);     // no button index, code 30 > 20: ignored
    m_Devices.WriteEvent(kEvent, EV_KEY, 20, 1);        // no button index, code 20: looked up
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_Y, 100);   // axis 1: no rule
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_MISC, 5);  // code 40 > 28 without an index: ignored
    m_Devices.WriteEvent(kEvent, EV_SYN, SYN_REPORT, 0);
    Linux::ReadEventDevice(m_Joystick);
    // Keys without a rule are reported with the word "axis" too: the first line is button 1 and
    // the last is ABS_Y. The sync event only ends a report and leaves no line.
    EXPECT_EQ("Got value 1.00 on unmapped axis 1\n"
              "Got value 1.00 on unmapped axis 20\n"
              "Got value 100.00 on unmapped axis 1\n",
              m_Log.Text());
}

TEST_F(EventDeviceTest, AnAxisWithoutRangeAtParseIsCalibratedWhenItReports)
{
    // The reference is kept because the test gives the device its missing range later.
    FakeInputDevice& device = AddPad();
    ASSERT_TRUE(Open("rightx:a3"));
    ASSERT_EQ(1u, m_Joystick.mappings.size());
    EXPECT_FALSE(m_Joystick.mappings[0].calibrated); // index 3 has no code with a range yet
    // Code 3 is ABS_RX. It still has no range, so the event cannot be scaled; it is logged as
    // unmapped and the output stays 0.
    m_Devices.WriteEvent(kEvent, EV_ABS, 3, 10);
    Linux::ReadEventDevice(m_Joystick);
    EXPECT_EQ(0.0f, m_Joystick.axes[3]);
    EXPECT_NE(std::string::npos, m_Log.Text().find("Got value 10.00 on unmapped axis 3\n"));
    device.absolute[ABS_RX] = AbsoluteRange(-100, 100);
    // Now the range can be queried when the event arrives: with -100 to 100 the scale is 2/200, so
    // 50 reads as 0.5.
    m_Devices.WriteEvent(kEvent, EV_ABS, ABS_RX, 50);
    Linux::ReadEventDevice(m_Joystick);
    EXPECT_TRUE(m_Joystick.mappings[0].calibrated);
    EXPECT_FLOAT_EQ(0.5f, m_Joystick.axes[3]);
}

TEST_F(EventDeviceTest, ADeviceWithoutRulesIsNotKeptOpen)
{
    AddPad();
    // Neither entry yields a usable rule, so the open fails and must give the descriptor back.
    EXPECT_FALSE(Open("platform:Linux,touchpad:b3"));
    EXPECT_EQ(-1, m_Joystick.fd);
    EXPECT_EQ(0, m_Devices.OpenCount());
    // A device left at its defaults is refused as well, although its mapping holds a:b0, a rule
    // that works for the pad.
    FakeInputDevice nameless;
    m_Devices.Add("/dev/input/event9", nameless);
    EXPECT_FALSE(Linux::OpenEventDevice("/dev/input/event9", SplitMapping("g,n,a:b0"), m_Joystick));
    EXPECT_EQ(0, m_Devices.OpenCount());
}

TEST_F(EventDeviceTest, ReadErrorClosesTheEventDevice)
{
    FakeInputDevice& device = AddPad();
    ASSERT_TRUE(Open("a:b0"));
    // ENODEV is what a read reports once the device has been unplugged; the descriptor must be
    // given up then, as for joystick nodes.
    device.readErrno = ENODEV;
    m_Log.Clear();
    Linux::ReadEventDevice(m_Joystick);
    EXPECT_EQ("/dev/input/event3: read: No such device\n", m_Log.Text());
    EXPECT_EQ(-1, m_Joystick.fd);
}
} // namespace
