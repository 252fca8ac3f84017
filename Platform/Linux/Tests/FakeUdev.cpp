/*
 * Replaces libudev with functions that work on an in-memory list of devices. The FakeUdev object
 * installs a linker; opening the library through it yields a dummy handle, and lookup by name
 * leads to the Fake_ functions here, which reach the object through s_CurrentUdev. Enumeration
 * lists the devices present, while Plug can change that list and queues a notification that a
 * monitor receives with the help of a pipe. Device and enumeration handles are counted until
 * released.
 */
#include "Platform/Linux/Tests/FakeUdev.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "Platform/Linux/LibUdev.h"

// The library's opaque types, as this double has them.
struct udev
{
};
struct udev_list_entry
{
    std::string name;
    udev_list_entry* next = nullptr;
};
struct udev_enumerate
{
    std::map<std::string, std::string> properties;
    std::vector<std::string> subsystems;
    std::vector<udev_list_entry> entries;
};
struct udev_device
{
    FakeUdevDeviceData data;
    std::unique_ptr<udev_device> parent; // owned by the child, as the library's is
    bool isParent = false;
};
struct udev_monitor
{
};

namespace
{
FakeUdev* s_CurrentUdev = nullptr;
char s_Handle;
// Contexts and monitors are owned here, not by the caller, so those never released are freed when
// the FakeUdev goes.
std::vector<std::unique_ptr<udev>> s_Contexts;
std::vector<std::unique_ptr<udev_monitor>> s_Monitors;

FakeUdev& Fake()
{
    return *s_CurrentUdev;
}

// An empty string means the device lacks the value, which libudev reports as null.
const char* OrNull(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

udev_device* NewDevice(const FakeUdevDeviceData& data)
{
    ++Fake().m_LiveDevices;
    udev_device* device = new udev_device;
    // A copy, so the handle keeps its values after the device is removed from the list.
    device->data = data;
    return device;
}

udev* Fake_udev_new()
{
    s_Contexts.push_back(std::make_unique<udev>());
    return s_Contexts.back().get();
}
udev* Fake_udev_unref(udev* context)
{
    s_Contexts.erase(std::remove_if(s_Contexts.begin(), s_Contexts.end(),
                                    [&](const std::unique_ptr<udev>& held) { return held.get() == context; }),
                     s_Contexts.end());
    return nullptr;
}
udev_enumerate* Fake_udev_enumerate_new(udev*)
{
    ++Fake().m_LiveEnumerations;
    return new udev_enumerate;
}
int Fake_udev_enumerate_add_match_subsystem(udev_enumerate* enumerate, const char* subsystem)
{
    enumerate->subsystems.push_back(subsystem);
    return 0;
}
int Fake_udev_enumerate_add_match_property(udev_enumerate* enumerate, const char* name, const char* value)
{
    enumerate->properties[name] = value;
    return 0;
}
int Fake_udev_enumerate_scan_devices(udev_enumerate* enumerate)
{
    // Every device of the double is an input device.
    const bool input =
        std::find(enumerate->subsystems.begin(), enumerate->subsystems.end(), "input") != enumerate->subsystems.end();
    enumerate->entries.clear();
    for (const FakeUdevDeviceData& device : Fake().m_Present)
    {
        // Without an "input" subsystem match nothing is listed; with it, each property asked for
        // must be present with the same value.
        bool matches = input;
        for (const auto& [name, value] : enumerate->properties)
        {
            const auto found = device.properties.find(name);
            matches = matches && found != device.properties.end() && found->second == value;
        }
        if (matches)
            enumerate->entries.push_back({device.syspath, nullptr});
    }
    // Linked only when the vector is complete, because growing it can move the entries and would
    // leave next dangling.
    for (size_t i = 0; i + 1 < enumerate->entries.size(); ++i)
        enumerate->entries[i].next = &enumerate->entries[i + 1];
    return 0;
}
udev_list_entry* Fake_udev_enumerate_get_list_entry(udev_enumerate* enumerate)
{
    // The entries belong to the enumeration: entry and name pointers end with its release or next
    // scan.
    return enumerate->entries.empty() ? nullptr : &enumerate->entries[0];
}
udev_enumerate* Fake_udev_enumerate_unref(udev_enumerate* enumerate)
{
    --Fake().m_LiveEnumerations;
    delete enumerate;
    return nullptr;
}
const char* Fake_udev_list_entry_get_name(udev_list_entry* entry)
{
    return entry->name.c_str();
}
udev_list_entry* Fake_udev_list_entry_get_next(udev_list_entry* entry)
{
    return entry->next;
}
udev_device* Fake_udev_device_new_from_syspath(udev*, const char* syspath)
{
    for (const FakeUdevDeviceData& device : Fake().m_Present)
        if (device.syspath == syspath)
            return NewDevice(device);
    return nullptr;
}
const char* Fake_udev_device_get_devnode(udev_device* device)
{
    return OrNull(device->data.devnode);
}
const char* Fake_udev_device_get_devpath(udev_device* device)
{
    // The double keeps one path per device, so devpath and syspath give the same string.
    return OrNull(device->data.syspath);
}
const char* Fake_udev_device_get_sysname(udev_device* device)
{
    return OrNull(device->data.sysname);
}
const char* Fake_udev_device_get_sysnum(udev_device* device)
{
    const std::string& name = device->data.sysname;
    size_t digits = name.size();
    // Steps back over trailing digits: "event12" stops at 5 and returns "12", while "mouse" has
    // none and returns null. The cast is needed because isdigit is undefined for most negative
    // values.
    while (digits > 0 && isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    return digits < name.size() ? name.c_str() + digits : nullptr;
}
const char* Fake_udev_device_get_syspath(udev_device* device)
{
    return OrNull(device->data.syspath);
}
const char* Fake_udev_device_get_action(udev_device* device)
{
    return OrNull(device->data.action);
}
const char* Fake_udev_device_get_property_value(udev_device* device, const char* name)
{
    const auto found = device->data.properties.find(name);
    return found != device->data.properties.end() ? found->second.c_str() : nullptr;
}
const char* Fake_udev_device_get_sysattr_value(udev_device* device, const char* name)
{
    const auto found = device->data.attributes.find(name);
    return found != device->data.attributes.end() ? found->second.c_str() : nullptr;
}
udev_device* Fake_udev_device_get_parent(udev_device* device)
{
    if (device->isParent)
        return nullptr;
    if (device->parent == nullptr)
    {
        // Made on the first request and then kept, so repeated calls return the same pointer. It
        // carries only the parent attributes, and its own parent is null.
        device->parent = std::make_unique<udev_device>();
        device->parent->isParent = true;
        device->parent->data.attributes = device->data.parentAttributes;
    }
    return device->parent.get();
}
udev_device* Fake_udev_device_unref(udev_device* device)
{
    // A parent is skipped because its child owns it and it was never counted; releasing the child
    // deletes both.
    if (device != nullptr && !device->isParent)
    {
        --Fake().m_LiveDevices;
        delete device;
    }
    return nullptr;
}
udev_monitor* Fake_udev_monitor_new_from_netlink(udev*, const char* name)
{
    if (strcmp(name, "udev") != 0)
        return nullptr;
    ++Fake().m_MonitorsCreated;
    s_Monitors.push_back(std::make_unique<udev_monitor>());
    return s_Monitors.back().get();
}
int Fake_udev_monitor_filter_add_match_subsystem_devtype(udev_monitor*, const char* subsystem, const char* devtype)
{
    // Only recorded, not applied to the devices; the latest call wins. "input" without a devtype
    // becomes "input/-".
    Fake().m_MonitorFilter = std::string(subsystem) + "/" + (devtype != nullptr ? devtype : "-");
    return 0;
}
int Fake_udev_monitor_get_fd(udev_monitor*)
{
    // Plug writes one byte per queued device, so the descriptor polls readable as long as a device
    // waits. Monitors share it.
    return Fake().m_PipeRead;
}
udev_device* Fake_udev_monitor_receive_device(udev_monitor*)
{
    FakeUdev& fake = Fake();
    char byte;
    // The queue is tested first because the pipe blocks: reading it empty would hang. One byte is
    // taken per device, so with two queued the descriptor is still readable after the first.
    if (fake.m_Queue.empty() || read(fake.m_PipeRead, &byte, 1) != 1)
        return nullptr;
    const FakeUdevDeviceData data = fake.m_Queue.front();
    fake.m_Queue.erase(fake.m_Queue.begin());
    return NewDevice(data);
}
int Fake_udev_monitor_enable_receiving(udev_monitor*)
{
    return 0;
}
udev_monitor* Fake_udev_monitor_unref(udev_monitor* monitor)
{
    ++Fake().m_MonitorsReleased;
    s_Monitors.erase(std::remove_if(s_Monitors.begin(), s_Monitors.end(),
                                    [&](const std::unique_ptr<udev_monitor>& held) { return held.get() == monitor; }),
                     s_Monitors.end());
    return nullptr;
}

struct Symbol
{
    const char* name;
    void* function;
};
// An entry udev_new becomes the text "udev_new" paired with Fake_udev_new; an entry without such a
// counterpart does not compile.
#define FAKE_UDEV_SYMBOL(name, result, parameters) {#name, reinterpret_cast<void*>(&Fake_##name)},
const Symbol kSymbols[] = {LIBUDEV_FUNCTIONS(FAKE_UDEV_SYMBOL)};
#undef FAKE_UDEV_SYMBOL

void* UdevOpen(const char* file, int)
{
    return Fake().m_Loadable && strcmp(file, "libudev.so") == 0 ? &s_Handle : nullptr;
}
void* UdevLookup(void*, const char* name)
{
    for (const Symbol& symbol : kSymbols)
        if (strcmp(symbol.name, name) == 0)
            return symbol.function;
    return nullptr;
}
int UdevClose(void*)
{
    return 0;
}
const LibUdevLinker kFakeLinker = {UdevOpen, UdevLookup, UdevClose};

void MakeFolder(const std::string& path)
{
    // For "/tmp/a/b" this makes /tmp and /tmp/a, and the last call makes the full path. The search
    // starts at 1 to skip the root slash; mkdir failing on an existing folder is ignored.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}
} // namespace

FakeUdev::FakeUdev(const std::string& root, bool loadable) : m_Root(root), m_Loadable(loadable)
{
    int fds[2];
    if (pipe(fds) == 0)
    {
        m_PipeRead = fds[0];
        m_PipeWrite = fds[1];
    }
    s_CurrentUdev = this;
    // A fresh table, so that function pointers from an earlier load are not carried into this
    // fake's lifetime.
    g_LibUdev = LibUdevTable();
    SetLibUdevLinker(&kFakeLinker);
}

FakeUdev::~FakeUdev()
{
    SetLibUdevLinker(nullptr);
    g_LibUdev = LibUdevTable();
    s_Contexts.clear();
    s_Monitors.clear();
    close(m_PipeRead);
    close(m_PipeWrite);
    s_CurrentUdev = nullptr;
}

FakeUdev* FakeUdev::Current()
{
    return s_CurrentUdev;
}

// Nodes of one pad share a folder: with root /r, "js0" and "event3" of "p1" get /r/sys/p1-js0 and
// /r/sys/p1-event3, whose device links both lead to /r/pads/p1. The device is not present until
// AddDevice or Plug takes it.
FakeUdevDeviceData FakeUdev::MakeDevice(const std::string& sysname, const std::string& pad)
{
    FakeUdevDeviceData device;
    device.sysname = sysname;
    device.devnode = "/dev/input/" + sysname;
    device.syspath = m_Root + "/sys/" + pad + "-" + sysname;
    device.properties["ID_INPUT_JOYSTICK"] = "1";
    const std::string padFolder = m_Root + "/pads/" + pad;
    MakeFolder(padFolder);
    MakeFolder(device.syspath);
    const std::string link = device.syspath + "/device";
    // symlink fails if the name exists, so a link left by an earlier call is removed first.
    unlink(link.c_str());
    if (symlink(padFolder.c_str(), link.c_str()) != 0)
        device.syspath += "/missing";
    return device;
}

void FakeUdev::AddDevice(const FakeUdevDeviceData& device)
{
    // Keeps sysname unique: adding a known name replaces its record. No notification is sent.
    RemoveDevice(device.sysname);
    m_Present.push_back(device);
}

void FakeUdev::RemoveDevice(const std::string& sysname)
{
    m_Present.erase(std::remove_if(m_Present.begin(), m_Present.end(),
                                   [&](const FakeUdevDeviceData& present) { return present.sysname == sysname; }),
                    m_Present.end());
}

void FakeUdev::Plug(FakeUdevDeviceData device, const std::string& action)
{
    device.action = action;
    // An action other than these two only sends the notification and leaves the list as it is.
    if (action == "add")
        AddDevice(device);
    else if (action == "remove")
        RemoveDevice(device.sysname);
    m_Queue.push_back(device);
    const char byte = 1;
    // The entry is taken back if the write fails, so that queue length and bytes in the pipe stay
    // equal.
    if (write(m_PipeWrite, &byte, 1) != 1)
        m_Queue.pop_back();
}
