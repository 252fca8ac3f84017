#pragma once
// A udev double behind the loader's linker seam: "libudev.so" opens, and every function of the
// table is answered from a list of present devices (for enumeration) and a queue of hot-plug
// events (for the monitor, whose descriptor is a real pipe so that poll sees them). Each device
// gets a sysfs folder of its own under the given root whose "device" link points at its pad's
// folder, so the two nodes of one pad share their resolved parent. Installed for the object's
// lifetime; the udev table is emptied before and after. Main thread.
#include <map>
#include <string>
#include <vector>

struct FakeUdevDeviceData
{
    std::string sysname; // "event3", "js0"
    std::string devnode; // "/dev/input/event3"; empty for none
    std::string syspath; // made by AddDevice
    std::string action;  // hot-plug events only; empty for none
    std::map<std::string, std::string> properties;
    std::map<std::string, std::string> attributes; // of the node itself
    // Attributes of the node's parent (the pad's USB device), searched after the node's own.
    std::map<std::string, std::string> parentAttributes;
};

class FakeUdev
{
public:
    // root: a folder the fake may fill. loadable false: no library name opens.
    explicit FakeUdev(const std::string& root, bool loadable = true);
    ~FakeUdev();
    FakeUdev(const FakeUdev&) = delete;
    FakeUdev& operator=(const FakeUdev&) = delete;

    // A joystick node of the pad (ID_INPUT_JOYSTICK "1"); its sysfs folder and link are made.
    FakeUdevDeviceData MakeDevice(const std::string& sysname, const std::string& pad);
    // Present from now on (enumerated).
    void AddDevice(const FakeUdevDeviceData& device);
    // No longer present.
    void RemoveDevice(const std::string& sysname);
    // Queues a hot-plug event; the device becomes present ("add") or absent ("remove") as well.
    void Plug(FakeUdevDeviceData device, const std::string& action);

    // Device handles made and not yet released.
    int LiveDevices() const { return m_LiveDevices; }
    int LiveEnumerations() const { return m_LiveEnumerations; }
    int MonitorsCreated() const { return m_MonitorsCreated; }
    int LiveMonitors() const { return m_MonitorsCreated - m_MonitorsReleased; }
    int QueuedEvents() const { return int(m_Queue.size()); }
    // The subsystem and device type the monitor was filtered on, "subsystem/devtype" ("-" for none).
    const std::string& MonitorFilter() const { return m_MonitorFilter; }

    static FakeUdev* Current();

    // The state behind the table's functions.
    std::string m_Root;
    bool m_Loadable;
    std::vector<FakeUdevDeviceData> m_Present;
    std::vector<FakeUdevDeviceData> m_Queue;
    int m_LiveDevices = 0;
    int m_LiveEnumerations = 0;
    int m_MonitorsCreated = 0;
    int m_MonitorsReleased = 0;
    std::string m_MonitorFilter;
    int m_PipeRead = -1;
    int m_PipeWrite = -1;
};
