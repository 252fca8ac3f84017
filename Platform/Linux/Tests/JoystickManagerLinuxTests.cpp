// The joystick set through fake udev and fake device nodes: numbering at import and through
// plugging and removal, which node of a pad is opened, and what reaches the input manager.
#include <gtest/gtest.h>

#include <linux/input.h>
#include <linux/joystick.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Linux/GameControllerMappings.h"
#include "Platform/Linux/InputLinux.h"
#include "Platform/Linux/JoystickManagerLinux.h"
#include "Platform/Linux/Tests/FakeInputDevices.h"
#include "Platform/Linux/Tests/FakeUdev.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
using Names = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The pad that the environment's mapping describes.
input_id PadId(uint16_t vendor = 0x1234)
{
    input_id id = {};
    id.bustype = 3;
    id.vendor = vendor;
    id.product = 0x5678;
    id.version = 0x0111;
    return id;
}
std::string PadGUID(uint16_t vendor = 0x1234)
{
    return Linux::FormatJoystickGUID(3, vendor, 0x5678, 0x0111);
}
// The first built-in row's pad.
const char kBuiltInGUID[] = "03000000ba2200002010000001010000";
input_id BuiltInPadId()
{
    input_id id = {};
    id.bustype = 3;
    id.vendor = 0x22ba;
    id.product = 0x1020;
    id.version = 0x0101;
    return id;
}

class JoystickManagerTest : public LogCaptureTest
{
protected:
    virtual bool UdevLoadable() const { return true; }
    void SetUp() override
    {
        unsetenv("SDL_GAMECONTROLLERCONFIG");
        SetJoystickSysfsRoot(m_Folder.PathOf("sysfs"));
        m_Udev = std::make_unique<FakeUdev>(m_Folder.Path(), UdevLoadable());
    }
    void TearDown() override
    {
        ReleaseJoysticks();
        SetJoystickSysfsRoot("/sys");
        m_Udev.reset();
        unsetenv("SDL_GAMECONTROLLERCONFIG");
        InputManager& input = GetInputManager();
        input.ResetInputAxes();
        input.InputEndFrame();
    }

    // A plain joystick node with two axes and four buttons.
    void AddJoystickNode(const std::string& sysname, const std::string& name)
    {
        FakeInputDevice device;
        device.name = name;
        device.axes = 2;
        device.buttons = 4;
        m_Devices.Add("/dev/input/" + sysname, device);
    }
    // An event node that answers the pad's identity.
    void AddEventNode(const std::string& sysname, const std::string& name, const input_id& id)
    {
        FakeInputDevice device = MakeFullPad();
        device.name = name;
        device.id = id;
        m_Devices.Add("/dev/input/" + sysname, device);
    }
    // Both nodes of a pad, present in udev (the event node first, as the kernel makes them).
    void AddPresentPad(const std::string& pad, const std::string& event, const std::string& js, const std::string& name,
                       const input_id* mapped)
    {
        if (mapped != nullptr)
            AddEventNode(event, name, *mapped);
        AddJoystickNode(js, name);
        m_Udev->AddDevice(m_Udev->MakeDevice(event, pad));
        m_Udev->AddDevice(m_Udev->MakeDevice(js, pad));
    }
    Names JoystickNames()
    {
        Names names;
        GetJoystickNames(names);
        return names;
    }
    // The captured lines that begin with one of the manager's own messages.
    Lines ManagerLines()
    {
        static const char* const kPrefixes[] = {"Assigning joystick",
                                                "Disabling joystick",
                                                "Connected new device",
                                                "Disconnected device",
                                                "Duplicate configuration",
                                                "Marking",
                                                "Found",
                                                "Unable to open"};
        Lines lines;
        for (const LogCapture::Line& line : m_Log.Lines())
            for (const char* prefix : kPrefixes)
                if (line.text.rfind(prefix, 0) == 0)
                    lines.push_back(line.text);
        m_Log.Clear();
        return lines;
    }
    // One frame: the last frame's key changes go, then the joysticks are polled.
    static void Tick()
    {
        GetInputManager().InputEndFrame();
        PollJoysticks();
    }
    static bool Key(int joystick, int button)
    {
        return GetInputManager().GetKey(JoystickButtonToKey(joystick, button));
    }

    TemporaryFolder m_Folder;
    FakeInputDevices m_Devices;
    std::unique_ptr<FakeUdev> m_Udev;
};

TEST_F(JoystickManagerTest, ImportAttachesMappedPadsByTheirEventNodeAndOthersByTheirJoystickNode)
{
    setenv("SDL_GAMECONTROLLERCONFIG", (PadGUID() + ",Test Pad,a:b0,leftx:a0").c_str(), 1);
    const input_id id = PadId();
    AddPresentPad("a", "event3", "js0", "Mapped Pad", &id);
    AddPresentPad("b", "event5", "js1", "Plain Stick", nullptr);

    ImportGameControllerConfigs();
    EXPECT_NE(std::string::npos, m_Log.Text().find("Using libudev for joystick management\n"));
    EXPECT_NE(std::string::npos, m_Log.Text().find("\n\nImporting game controller configs\n"));
    EXPECT_EQ((Lines{"Found /dev/input/event3\n", "Assigning joystick 1\n", "Assigning joystick 2\n"}), ManagerLines());
    // The mapped pad's joystick node is skipped: each pad is listed once.
    EXPECT_EQ((Names{"Mapped Pad", "Plain Stick"}), JoystickNames());
    EXPECT_TRUE(IsJoystickPreconfigured("Mapped Pad"));
    EXPECT_FALSE(IsJoystickPreconfigured("Plain Stick"));
    EXPECT_FALSE(IsJoystickPreconfigured("Nobody"));
    EXPECT_EQ(2, m_Devices.OpenCount());
    EXPECT_EQ(0, m_Udev->LiveDevices());
    EXPECT_EQ(0, m_Udev->LiveEnumerations());

    // Every import starts from scratch and releases what the last one opened.
    ImportGameControllerConfigs();
    EXPECT_EQ((Names{"Mapped Pad", "Plain Stick"}), JoystickNames());
    EXPECT_EQ(2, m_Devices.OpenCount());
}

TEST_F(JoystickManagerTest, TheEnvironmentsMappingWinsOverTheBuiltInRowOfTheSamePad)
{
    ASSERT_EQ(0, std::string(Linux::kDefaultControllerMappings[0]).rfind(kBuiltInGUID, 0));
    // The environment maps the pad's first button to "a"; the built-in row maps its third.
    setenv("SDL_GAMECONTROLLERCONFIG", (std::string("\n") + kBuiltInGUID + ",Env Pad,a:b0\n\n").c_str(), 1);
    const input_id id = BuiltInPadId();
    AddPresentPad("a", "event3", "js0", "Pad", &id);

    ImportGameControllerConfigs();
    EXPECT_EQ((Lines{"Found /dev/input/event3\n", "Assigning joystick 1\n",
                     "Duplicate configuration for /dev/input/event3, skipping\n"}),
              ManagerLines());
    EXPECT_EQ((Names{"Pad"}), JoystickNames());

    m_Devices.WriteEvent("/dev/input/event3", EV_KEY, BTN_JOYSTICK, 1);
    Tick();
    EXPECT_TRUE(Key(1, 0));
    EXPECT_TRUE(GetInputManager().GetKey(JoystickButtonToKey(0, 0)));
}

TEST_F(JoystickManagerTest, PluggedPadsTakeTheLowestFreeNumberAndAnUnpluggedOneLetsGoOfItsState)
{
    setenv("SDL_GAMECONTROLLERCONFIG", (PadGUID() + ",Test Pad,a:b0").c_str(), 1);
    AddPresentPad("a", "event3", "js0", "Stick A", nullptr);
    AddPresentPad("b", "event4", "js1", "Stick B", nullptr);
    ImportGameControllerConfigs();
    EXPECT_EQ((Lines{"Assigning joystick 1\n", "Assigning joystick 2\n"}), ManagerLines());

    // Stick A holds button 0 and deflects axis 1 (its rest position came with the first event).
    m_Devices.WriteJoystickEvent("/dev/input/js0", JS_EVENT_AXIS | JS_EVENT_INIT, 1, 0);
    m_Devices.WriteJoystickEvent("/dev/input/js0", JS_EVENT_AXIS, 1, 16384);
    m_Devices.WriteJoystickEvent("/dev/input/js0", JS_EVENT_BUTTON, 0, 1);
    Tick();
    InputManager& input = GetInputManager();
    EXPECT_TRUE(Key(1, 0));
    EXPECT_TRUE(Key(0, 0));
    EXPECT_FLOAT_EQ(0.5f, input.GetJoystickPosition(1, 1));
    EXPECT_EQ(1, m_Udev->MonitorsCreated());
    EXPECT_EQ("input/-", m_Udev->MonitorFilter());

    const FakeUdevDeviceData eventA = m_Udev->MakeDevice("event3", "a");
    const FakeUdevDeviceData jsA = m_Udev->MakeDevice("js0", "a");
    m_Udev->Plug(eventA, "remove");
    m_Udev->Plug(jsA, "remove");
    ManagerLines();
    Tick();
    EXPECT_EQ((Lines{"Disconnected device /dev/input/event3\n", "Disconnected device /dev/input/js0\n",
                     "Disabling joystick 1\n"}),
              ManagerLines());
    EXPECT_FALSE(Key(1, 0));
    EXPECT_FALSE(Key(0, 0));
    EXPECT_EQ(0.0f, input.GetJoystickPosition(1, 1));
    EXPECT_EQ((Names{"Stick A", "Stick B"}), JoystickNames()); // the record stays
    EXPECT_EQ(1, m_Devices.OpenCount());

    // Any pad plugged in next takes number 1, here one whose joystick node comes first.
    AddJoystickNode("js2", "Stick C");
    m_Udev->Plug(m_Udev->MakeDevice("js2", "c"), "add");
    m_Udev->Plug(m_Udev->MakeDevice("event6", "c"), "add");
    Tick();
    EXPECT_EQ((Lines{"Connected new device /dev/input/js2\n", "Assigning joystick 1\n"}), ManagerLines());

    // With 1 and 2 connected a mapped pad takes 3 through its event node; its joystick node,
    // announced after, opens nothing.
    AddEventNode("event7", "Mapped D", PadId());
    AddJoystickNode("js3", "Mapped D");
    m_Udev->Plug(m_Udev->MakeDevice("event7", "d"), "add");
    m_Udev->Plug(m_Udev->MakeDevice("js3", "d"), "add");
    Tick();
    EXPECT_EQ(
        (Lines{"Connected new device /dev/input/event7\n", "Found /dev/input/event7\n", "Assigning joystick 3\n"}),
        ManagerLines());
    EXPECT_EQ((Names{"Stick C", "Stick B", "Mapped D"}), JoystickNames());
    EXPECT_EQ(0, m_Udev->QueuedEvents());
    EXPECT_EQ(0, m_Udev->LiveDevices());
    EXPECT_EQ(1, m_Udev->MonitorsCreated());
    // The release lets the monitor go (and with it its socket and its hold on the context): every
    // input start after it made one more.
    ReleaseJoysticks();
    EXPECT_EQ(0, m_Udev->LiveMonitors());
}

// The engine's clean-up shut the input down without letting the joysticks go: their devices and the
// hot-plug monitor stayed open after it.
TEST_F(JoystickManagerTest, TheInputShutdownClosesTheJoysticksAndTheMonitor)
{
    AddPresentPad("a", "event3", "js0", "Stick A", nullptr);
    ImportGameControllerConfigs();
    Tick();
    ASSERT_EQ(1, m_Devices.OpenCount());
    ASSERT_EQ(1, m_Udev->LiveMonitors());
    InputShutdown();
    EXPECT_EQ(0, m_Devices.OpenCount());
    EXPECT_EQ(0, m_Udev->LiveMonitors());
}

TEST_F(JoystickManagerTest, AnUnmappedPadIsAttachedWhicheverOfItsNodesIsAnnouncedFirst)
{
    for (const bool eventFirst : {false, true})
    {
        SCOPED_TRACE(eventFirst ? "event node first" : "joystick node first");
        const std::string js = eventFirst ? "js1" : "js0";
        const std::string pad = eventFirst ? "late" : "early";
        AddJoystickNode(js, "Late Stick");
        ImportGameControllerConfigs();
        ManagerLines();
        const FakeUdevDeviceData event = m_Udev->MakeDevice(eventFirst ? "event4" : "event3", pad);
        const FakeUdevDeviceData joystick = m_Udev->MakeDevice(js, pad);
        m_Udev->Plug(eventFirst ? event : joystick, "add");
        Tick();
        EXPECT_EQ(Names{}, JoystickNames()); // nothing until both nodes are known
        m_Udev->Plug(eventFirst ? joystick : event, "add");
        Tick();
        EXPECT_EQ((Lines{"Connected new device /dev/input/" + js + "\n", "Assigning joystick 1\n"}), ManagerLines());
        EXPECT_EQ((Names{"Late Stick"}), JoystickNames());

        m_Devices.WriteJoystickEvent("/dev/input/" + js, JS_EVENT_BUTTON, 2, 1);
        Tick();
        EXPECT_TRUE(Key(1, 2));
        m_Udev->Plug(joystick, "remove");
        Tick();
        EXPECT_FALSE(Key(1, 2));
    }
}

TEST_F(JoystickManagerTest, HotPlugEventsThatAreNotJoysticksWithANodeAndAnActionAreIgnored)
{
    ImportGameControllerConfigs();
    AddJoystickNode("js0", "Stick");
    struct Case
    {
        const char* what;
        const char* property; // null: none
        const char* action;
        bool devnode;
    };
    const Case kCases[] = {
        {"not a joystick", "0", "add", true},
        {"a joystick property that only begins with 1", "10", "add", true},
        {"no joystick property", nullptr, "add", true},
        {"no action", "1", "", true},
        {"no device node", "1", "add", false},
        {"another action", "1", "change", true},
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.what);
        for (const char* sysname : {"js0", "event3"})
        {
            FakeUdevDeviceData device = m_Udev->MakeDevice(sysname, "a");
            device.properties.erase("ID_INPUT_JOYSTICK");
            if (test.property != nullptr)
                device.properties["ID_INPUT_JOYSTICK"] = test.property;
            if (!test.devnode)
                device.devnode.clear();
            m_Udev->Plug(device, test.action);
        }
        Tick();
        EXPECT_EQ(0, m_Udev->QueuedEvents());
        EXPECT_EQ(0, m_Udev->LiveDevices());
        EXPECT_EQ(Names{}, JoystickNames());
        EXPECT_EQ(Lines{}, ManagerLines());
    }
}

class JoystickManagerWithoutUdevTest : public JoystickManagerTest
{
protected:
    bool UdevLoadable() const override { return false; }
};

TEST_F(JoystickManagerWithoutUdevTest, NodesAreScannedByNameAndAMappedPadsJoystickNodeIsMarkedConfigured)
{
    // Pad a lists js0 in its sysfs folder; pad b's folder is missing; js1 is a plain stick.
    setenv("SDL_GAMECONTROLLERCONFIG",
           (std::string(kBuiltInGUID) + ",Env Pad,a:b0\n" + PadGUID(0x4321) + ",Other Pad,a:b0").c_str(), 1);
    ASSERT_EQ(0, mkdir(m_Folder.PathOf("sysfs").c_str(), 0755));
    ASSERT_NE("", m_Folder.WriteFile("sysfs/class/input/event3/device/js0/dev", "13:0\n"));
    AddEventNode("event3", "Pad", BuiltInPadId());
    AddJoystickNode("js0", "Pad");
    AddEventNode("event4", "Orphan", PadId(0x4321));
    AddJoystickNode("js1", "Plain");

    ImportGameControllerConfigs();
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Using libudev"));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Parsing config " + std::string(kBuiltInGUID) +
                                                   ",Env Pad,a:b0\n"
                                                   "Searching for joysticks with GUID " +
                                                   kBuiltInGUID + "\n"));
    const std::string folder4 = m_Folder.PathOf("sysfs/class/input/event4/device");
    EXPECT_EQ((Lines{"Found /dev/input/event3\n", "Marking /dev/input/js0 as configured\n", "Assigning joystick 1\n",
                     "Found /dev/input/event4\n",
                     "Unable to open " + folder4 + ": no matching js device for " + PadGUID(0x4321) + "\n",
                     "Found /dev/input/event3\n", "Duplicate configuration for /dev/input/js0, skipping\n",
                     "Assigning joystick 2\n"}),
              ManagerLines());
    EXPECT_EQ((Names{"Pad", "Plain"}), JoystickNames());
    EXPECT_TRUE(IsJoystickPreconfigured("Pad"));
    EXPECT_EQ(2, m_Devices.OpenCount());

    // No hot-plug: a tick only reads and feeds.
    Tick();
    EXPECT_EQ(0, m_Udev->MonitorsCreated());
}

TEST_F(JoystickManagerWithoutUdevTest, ThirteenPadsFeedTheInputManagerAndOnlyKeyedOnesSetKeys)
{
    constexpr int kPads = 13;
    for (int i = 0; i < kPads; ++i)
    {
        const std::string node = "/dev/input/js" + std::to_string(i);
        AddJoystickNode("js" + std::to_string(i), "Stick " + std::to_string(i + 1));
        m_Devices.WriteJoystickEvent(node, JS_EVENT_AXIS | JS_EVENT_INIT, 0, 0);
    }
    ImportGameControllerConfigs();
    ASSERT_EQ(size_t(kPads), JoystickNames().size());
    EXPECT_EQ("Stick 13", JoystickNames().back());

    // Pad n moves axis 0 to n / 16; pad 2 holds button 3; pads 12 and 13, which have no key
    // codes, hold button 5.
    for (int i = 0; i < kPads; ++i)
        m_Devices.WriteJoystickEvent("/dev/input/js" + std::to_string(i), JS_EVENT_AXIS, 0, (i + 1) * 2048);
    m_Devices.WriteJoystickEvent("/dev/input/js1", JS_EVENT_BUTTON, 3, 1);
    m_Devices.WriteJoystickEvent("/dev/input/js11", JS_EVENT_BUTTON, 5, 1);
    m_Devices.WriteJoystickEvent("/dev/input/js12", JS_EVENT_BUTTON, 5, 1);
    Tick();

    InputManager& input = GetInputManager();
    for (int number = 1; number < InputManager::kJoystickRows; ++number)
        EXPECT_FLOAT_EQ(float(number) / 16.0f, input.GetJoystickPosition(number, 0)) << number;
    EXPECT_TRUE(Key(2, 3));
    EXPECT_FALSE(Key(1, 3));
    EXPECT_TRUE(Key(0, 3));
    EXPECT_TRUE(Key(0, 5)); // the OR over every pad, keyed or not
    EXPECT_FALSE(Key(0, 4));
    EXPECT_FALSE(Key(11, 5));
    EXPECT_FALSE(input.GetKey(0));
    EXPECT_FALSE(input.GetKeyDown(0));
}
} // namespace
