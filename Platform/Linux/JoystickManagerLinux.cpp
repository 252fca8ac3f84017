/*
 * Keeps one numbered set of joystick records and, on each poll, copies their axes and buttons to
 * the input manager. An import fills the set, either by libudev enumeration or by trying fixed
 * node names; in both cases event nodes that match a configuration go first, so that a pad
 * offering two nodes is taken through its event node. With libudev, each poll then applies queued
 * plug and unplug events, pairing a pad's two nodes by their shared parent path in whichever order
 * they arrive. Records are plain values holding a descriptor number, so each must be closed
 * explicitly before it is dropped or overwritten.
 */
#include "Platform/Linux/JoystickManagerLinux.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "Platform/Linux/GameControllerMappings.h"
#include "Platform/Linux/JoystickDevices.h"
#include "Platform/Linux/LibUdev.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

using Linux::JoystickInfo;

namespace
{
// A longer variable is cut after this many characters, wherever in a line that falls.
constexpr size_t kMaxEnvironmentConfigLength = 8191;
// Numbers 0 to 255 are each tried, because device numbering can have gaps and a missing node does
// not mean the end.
constexpr int kScannedNodes = 256;
const char kNoGUID[] = "00000000000000000000000000000000";

// Everything remembered between calls. A parent path is never in both pendingNodes and
// unmappedEventParents: each handler looks for the other node's entry first and uses it up instead
// of adding its own. ReleaseJoysticks resets the whole struct by assignment, so a new field is
// reset too unless it is carried over there as sysfsRoot is.
struct JoystickManager
{
    // The ordering matters: the last key is the highest number, and name lookups find the lowest
    // number first.
    std::map<int, JoystickInfo> joysticks; // by number, from 1
    // Joystick nodes seen by hot-plug and not opened yet, by parent path: the pad's event node
    // decides whether they are.
    std::map<std::string, JoystickInfo> pendingNodes;
    // Parent paths of pads whose event node came without a mapping and before their joystick
    // node: that node is opened as soon as it arrives.
    std::set<std::string> unmappedEventParents;
    // Order is priority: the first entry with a matching GUID wins, so a line from the environment
    // overrides a built-in one.
    std::vector<std::string> configurations;
    std::vector<std::string> configuredNodes; // joystick nodes covered by a mapped event node (no libudev)
    // Made on first use, then shared by enumeration and the monitor until ReleaseJoysticks.
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    bool monitorFailed = false;
    std::string sysfsRoot = "/sys";
};

// Built on the first call, so it does not depend on the initialisation order of other globals.
JoystickManager& Manager()
{
    static JoystickManager manager;
    return manager;
}

// Key codes of the joystick buttons, looked up once: the names never change, and formatting and
// looking up 20 names per joystick every tick would cost more than the rest of the feed.
struct JoystickKeyCodes
{
    // Indexed directly by joystick number; row 0 stays zero because numbers start at 1.
    int perJoystick[kKeyedJoystickCount + 1][kJoystickButtonsPerJoystick];
    int anyJoystick[kJoystickButtonsPerJoystick];
};

// The lambda runs on the first call only; later calls return the finished table.
const JoystickKeyCodes& GetJoystickKeyCodes()
{
    static const JoystickKeyCodes codes = []()
    {
        JoystickKeyCodes table = {};
        for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        {
            table.anyJoystick[button] = JoystickButtonToKey(0, button);
            for (int joystick = 1; joystick <= kKeyedJoystickCount; ++joystick)
                table.perJoystick[joystick][button] = JoystickButtonToKey(joystick, button);
        }
        return table;
    }();
    return codes;
}

bool IsSamePad(const std::string& a, const std::string& b)
{
    // A parent path that did not resolve pairs nothing.
    return !a.empty() && a == b;
}

// Closes the descriptor but leaves the record where it is; erasing or overwriting it is up to the
// caller.
void DiscardJoystick(JoystickInfo& joystick)
{
    Linux::CloseJoystickDevice(joystick);
}

// Stores the record under the number, connected, replacing (and releasing) the one that had it.
void AttachJoystick(JoystickInfo& joystick, int number)
{
    // The record is copied into the set together with its open descriptor. From then on the set's
    // copy is the one to close, and the caller simply lets its own go.
    JoystickManager& manager = Manager();
    joystick.number = number;
    joystick.connected = true;
    const auto previous = manager.joysticks.find(number);
    if (previous != manager.joysticks.end())
    {
        // Must come before the assignment, which overwrites the old descriptor number and would
        // leave nothing to close it by.
        DiscardJoystick(previous->second);
        previous->second = joystick;
    }
    else
        manager.joysticks.emplace(number, joystick);
    printf_console("Assigning joystick %d\n", number);
}

// The lowest disconnected number, else one past the highest.
int TakeHotPlugNumber()
{
    // With 1 connected, 2 disconnected and 3 connected this gives 2; with all three connected, 4;
    // with an empty set the loop does not run and the result is 1. Nothing is reserved: the number
    // is taken only when AttachJoystick stores a record, so a failed open uses none up.
    const std::map<int, JoystickInfo>& joysticks = Manager().joysticks;
    const int highest = joysticks.empty() ? 0 : joysticks.rbegin()->first;
    for (int number = 1; number <= highest; ++number)
    {
        const auto found = joysticks.find(number);
        if (found == joysticks.end() || !found->second.connected)
            return number;
    }
    return highest + 1;
}

// Keeps the two nodes of one pad from becoming two joysticks. Disconnected records are skipped, so
// a pad that comes back under the same parent path can be attached again. An empty path matches
// nothing, so such a device is never taken for a duplicate.
bool HasConnectedJoystickOfPad(const std::string& parentPath)
{
    for (const auto& [number, joystick] : Manager().joysticks)
        if (joystick.connected && IsSamePad(joystick.parentPath, parentPath))
            return true;
    return false;
}

// Field 0 is the GUID, which callers compare before they open anything; the full list then goes to
// OpenEventDevice.
std::vector<std::string> SplitConfiguration(const std::string& configuration)
{
    std::vector<std::string> fields;
    Split(configuration, ',', fields);
    return fields;
}

// The "device" link of a node's sysfs folder leads to the input device that owns the node.
// Resolving it gives both nodes of a pad the same string: .../input7/event5/device and
// .../input7/js0/device both end at .../input7. Empty when there is no sysfs path or the link
// cannot be resolved.
std::string GetParentPath(udev_device* device)
{
    const char* syspath = g_LibUdev.udev_device_get_syspath(device);
    if (syspath == nullptr)
        return std::string();
    const std::string link = Format("%s/device", syspath);
    char resolved[PATH_MAX];
    if (realpath(link.c_str(), resolved) == nullptr)
        return std::string();
    return resolved;
}

// A hexadecimal attribute of the device or of its nearest ancestor that has it; 0 when none does.
unsigned GetHexAttribute(udev_device* device, const char* name)
{
    // Vendor and product ids usually sit on an ancestor such as the USB device, not on the node,
    // hence the walk upwards. The text is read in base 16, so "00ff" gives 255. libudev keeps
    // ownership of the parents and strings, so nothing is released here.
    for (udev_device* current = device; current != nullptr; current = g_LibUdev.udev_device_get_parent(current))
    {
        if (const char* value = g_LibUdev.udev_device_get_sysattr_value(current, name))
            return unsigned(strtoul(value, nullptr, 16));
    }
    return 0;
}

// A joystick node's record before it is opened.
JoystickInfo MakeJoystickNodeRecord(udev_device* device, const std::string& node, const std::string& parentPath)
{
    JoystickInfo joystick;
    joystick.path = node;
    joystick.name = node;
    joystick.parentPath = parentPath;
    // An id that is not found comes back as 0 and is formatted like any other, so the record gets
    // a GUID in every case.
    joystick.guid = Linux::FormatJoystickGUID(0, uint16_t(GetHexAttribute(device, "idVendor")),
                                              uint16_t(GetHexAttribute(device, "idProduct")), 0);
    joystick.fd = -1;
    joystick.connected = false;
    return joystick;
}

// Gives AttachJoystickDevice the signature EnumerateJoystickDevices expects; a plain joystick node
// needs no configuration, so that argument is ignored.
void EnumerateAsJoystickNode(udev_device* device, const std::string& node, int& counter, const std::string&)
{
    AttachJoystickDevice(device, node, counter);
}

// Calls through the libudev function table, so the library has to be loaded first. After a failed
// udev_new the pointer stays null and the next call tries again.
udev* GetUdevContext()
{
    JoystickManager& manager = Manager();
    if (manager.context == nullptr)
        manager.context = g_LibUdev.udev_new();
    return manager.context;
}

// The configurations in order: the environment's lines first, then the built-in table.
void GatherConfigurations()
{
    std::vector<std::string>& configurations = Manager().configurations;
    if (const char* environment = getenv("SDL_GAMECONTROLLERCONFIG"))
    {
        const std::string text(environment, strnlen(environment, kMaxEnvironmentConfigLength));
        Split(text, "\r\n", configurations);
    }
    for (const char* row : Linux::kDefaultControllerMappings)
        configurations.push_back(row);
}

// Without libudev: the event nodes of the configuration's GUID, by name.
void ScanConfiguredEventNodes(const std::string& configuration, int& counter)
{
    JoystickManager& manager = Manager();
    printf_console("Parsing config %s\n", configuration.c_str());
    const std::vector<std::string> fields = SplitConfiguration(configuration);
    if (fields.empty())
        return;
    printf_console("Searching for joysticks with GUID %s\n", fields[0].c_str());
    // The scan does not stop at the first match: two pads of the same model share a GUID, and each
    // gets its own record and number.
    for (int i = 0; i < kScannedNodes; ++i)
    {
        const std::string node = Format("/dev/input/event%d", i);
        if (Linux::GetEventDeviceGUID(node) != fields[0])
            continue;
        printf_console("Found %s\n", node.c_str());
        JoystickInfo joystick;
        if (!Linux::OpenEventDevice(node, fields, joystick))
            continue;
        // This folder belongs to the input device behind the event node and also lists its
        // joystick node. If event5's folder contains js0, /dev/input/js0 is the same pad. It does
        // the job that parent paths do when libudev is present.
        const std::string folder = Format("%s/class/input/event%d/device", manager.sysfsRoot.c_str(), i);
        DIR* directory = opendir(folder.c_str());
        if (directory == nullptr)
        {
            printf_console("Unable to open %s: no matching js device for %s\n", folder.c_str(), joystick.guid.c_str());
            // The event node is already open here, and dropping the record without closing it
            // would leak the descriptor.
            DiscardJoystick(joystick);
            continue;
        }
        std::string jsNode;
        while (const dirent* entry = readdir(directory))
        {
            if (BeginsWith(entry->d_name, "js"))
            {
                jsNode = Format("/dev/input/%s", entry->d_name);
                break;
            }
        }
        closedir(directory);
        if (!jsNode.empty())
        {
            std::vector<std::string>& configured = manager.configuredNodes;
            // Reached when an earlier configuration with the same GUID has already taken this pad;
            // the earlier one stays.
            if (std::find(configured.begin(), configured.end(), jsNode) != configured.end())
            {
                printf_console("Duplicate configuration for %s, skipping\n", jsNode.c_str());
                DiscardJoystick(joystick);
                continue;
            }
            printf_console("Marking %s as configured\n", jsNode.c_str());
            configured.push_back(jsNode);
        }
        // The counter moves only when a record is stored, so skipped and failed nodes leave no
        // gaps in the numbering.
        AttachJoystick(joystick, counter++);
    }
}

// Without libudev: every joystick node not covered by a mapped event node.
void ScanJoystickNodes(int& counter)
{
    // Filled by ScanConfiguredEventNodes, so that scan has to finish for all configurations before
    // this one starts.
    const std::vector<std::string>& configured = Manager().configuredNodes;
    for (int i = 0; i < kScannedNodes; ++i)
    {
        const std::string node = Format("/dev/input/js%d", i);
        if (std::find(configured.begin(), configured.end(), node) != configured.end())
            continue;
        JoystickInfo joystick;
        if (!Linux::OpenJoystickDevice(node, joystick))
            continue;
        joystick.guid = kNoGUID;
        AttachJoystick(joystick, counter++);
    }
}

// The GUID is a configuration's first field, so comparing the beginning is enough. An empty GUID
// has to be refused first, since every string begins with the empty one and the first
// configuration would be returned. The pointer refers into the manager's list and is valid only
// until that list changes.
const std::string* FindConfigurationOfGUID(const std::string& guid)
{
    if (guid.empty())
        return nullptr;
    for (const std::string& configuration : Manager().configurations)
        if (BeginsWith(configuration.c_str(), guid.c_str()))
            return &configuration;
    return nullptr;
}

// The event node settles how a new pad is read. With a configuration, it is attached through this
// node. Without one, a joystick node already waiting is opened, and if none is waiting the parent
// path is remembered for HandleAddedJoystickNode.
void HandleAddedEventNode(udev_device* device, const std::string& node)
{
    JoystickManager& manager = Manager();
    const int number = TakeHotPlugNumber();
    const std::string parentPath = GetParentPath(device);
    auto pending = parentPath.empty() ? manager.pendingNodes.end() : manager.pendingNodes.find(parentPath);
    if (const std::string* configuration = FindConfigurationOfGUID(Linux::GetEventDeviceGUID(node)))
    {
        printf_console("Connected new device %s\n", node.c_str());
        // The attach function advances a counter for the import's sake; hot-plug picks a number
        // afresh for each device, so the advanced value is dropped.
        int counter = number;
        AttachConfiguredEventDevice(device, node, counter, *configuration);
        // A pad with a configuration is read through its event node, so its waiting joystick node
        // is no longer wanted.
        if (pending != manager.pendingNodes.end())
            manager.pendingNodes.erase(pending);
        return;
    }
    if (pending != manager.pendingNodes.end())
    {
        // Copied before the erase, which destroys the record the iterator points to.
        JoystickInfo joystick = pending->second;
        manager.pendingNodes.erase(pending);
        printf_console("Connected new device %s\n", joystick.path.c_str());
        if (Linux::OpenJoystickDevice(joystick.path, joystick))
            AttachJoystick(joystick, number);
        return;
    }
    // The pad's joystick node has not been announced yet: it is opened when it is.
    if (!parentPath.empty())
        manager.unmappedEventParents.insert(parentPath);
}

// The other half of the pairing. If js0 arrives first, it waits in pendingNodes until the event
// node decides. If an event node without a configuration came first, js0 is opened at once.
// Without a parent path there is nothing to pair by, and the node is ignored.
void HandleAddedJoystickNode(udev_device* device, const std::string& node)
{
    JoystickManager& manager = Manager();
    const std::string parentPath = GetParentPath(device);
    if (parentPath.empty())
        return;
    JoystickInfo joystick = MakeJoystickNodeRecord(device, node, parentPath);
    const auto unmapped = manager.unmappedEventParents.find(parentPath);
    if (unmapped == manager.unmappedEventParents.end())
    {
        // Stored unopened, with fd -1, so a waiting record holds no descriptor.
        manager.pendingNodes[parentPath] = joystick;
        return;
    }
    // Used up once, so a later joystick node with the same parent path waits for an event node of
    // its own.
    manager.unmappedEventParents.erase(unmapped);
    if (HasConnectedJoystickOfPad(parentPath))
        return;
    printf_console("Connected new device %s\n", node.c_str());
    const int number = TakeHotPlugNumber();
    if (Linux::OpenJoystickDevice(node, joystick))
        AttachJoystick(joystick, number);
}

// The nodes of a pad are announced separately, and only the one whose path the record holds
// disconnects it. The record stays in the set, which keeps its number available to
// TakeHotPlugNumber.
void HandleRemovedNode(const std::string& node)
{
    printf_console("Disconnected device %s\n", node.c_str());
    for (auto& [number, joystick] : Manager().joysticks)
    {
        if (!joystick.connected || joystick.path != node)
            continue;
        printf_console("Disabling joystick %d\n", number);
        joystick.connected = false;
        Linux::CloseJoystickDevice(joystick);
        // Otherwise its last state would keep reaching the input manager: a held button stays down.
        std::fill(std::begin(joystick.axes), std::end(joystick.axes), 0.0f);
        // Disconnected records are still fed, so the cleared state goes out with the next
        // FeedInputManager and releases held keys.
        std::fill(std::begin(joystick.buttons), std::end(joystick.buttons), false);
        return;
    }
}

// The subsystem filter also lets through keyboards, mice and input devices without a node of their
// own; the property and the node path narrow these down to openable joystick nodes. Actions other
// than "add" and "remove" are ignored.
void HandleHotPlugDevice(udev_device* device)
{
    const char* joystickProperty = g_LibUdev.udev_device_get_property_value(device, "ID_INPUT_JOYSTICK");
    const char* action = g_LibUdev.udev_device_get_action(device);
    const char* devnode = g_LibUdev.udev_device_get_devnode(device);
    if (joystickProperty == nullptr || strcmp(joystickProperty, "1") != 0 || action == nullptr || devnode == nullptr)
        return;
    const std::string node = devnode;
    if (strcmp(action, "add") == 0)
    {
        const char* sysname = g_LibUdev.udev_device_get_sysname(device);
        if (sysname == nullptr)
            return;
        if (BeginsWith(sysname, "event"))
            HandleAddedEventNode(device, node);
        else if (BeginsWith(sysname, "js"))
            HandleAddedJoystickNode(device, node);
    }
    else if (strcmp(action, "remove") == 0)
        HandleRemovedNode(node);
}

udev_monitor* GetHotPlugMonitor()
{
    JoystickManager& manager = Manager();
    if (manager.monitor != nullptr || manager.monitorFailed)
        return manager.monitor;
    udev* context = GetUdevContext();
    // The "udev" source delivers events after the udev rules have run. Raw kernel events would
    // lack the ID_INPUT_JOYSTICK property that HandleHotPlugDevice tests.
    udev_monitor* monitor = context != nullptr ? g_LibUdev.udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (monitor == nullptr)
    {
        // Tried once: a missing netlink socket will not appear later.
        manager.monitorFailed = true;
        return nullptr;
    }
    // The filter has to be added before receiving is enabled, which is when libudev installs it on
    // the socket.
    g_LibUdev.udev_monitor_filter_add_match_subsystem_devtype(monitor, "input", nullptr);
    g_LibUdev.udev_monitor_enable_receiving(monitor);
    const int fd = g_LibUdev.udev_monitor_get_fd(monitor);
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1)
        printf_console("Error setting device monitor to nonblocking mode: %s\n", strerror(errno));
    manager.monitor = monitor;
    return monitor;
}

void HandleHotPlug()
{
    udev_monitor* monitor = GetHotPlugMonitor();
    if (monitor == nullptr)
        return;
    pollfd request = {g_LibUdev.udev_monitor_get_fd(monitor), POLLIN | POLLPRI, 0};
    // The zero timeout makes poll return at once, and the loop goes on until the queue is empty.
    // poll also returns a positive count for a bare error or hang-up, so without the revents test
    // the loop would go on with no event to read.
    while (poll(&request, 1, 0) > 0 && (request.revents & (POLLIN | POLLPRI)) != 0)
    {
        udev_device* device = g_LibUdev.udev_monitor_receive_device(monitor);
        if (device == nullptr)
            break; // what is left is taken next tick
        HandleHotPlugDevice(device);
        // The handlers copy the strings they keep, so the device can be released straight away.
        g_LibUdev.udev_device_unref(device);
    }
}

void FeedInputManager(InputManager& input)
{
    const JoystickKeyCodes& codes = GetJoystickKeyCodes();
    bool anyJoystick[kJoystickButtonsPerJoystick] = {};
    for (auto& [number, joystick] : Manager().joysticks)
    {
        if (joystick.connected)
        {
            if (joystick.kind == Linux::kEventDevice)
                Linux::ReadEventDevice(joystick);
            else
                Linux::ReadJoystickDevice(joystick);
        }
        // All positions are written whatever the pad's own axis count is, and for disconnected
        // records too, whose axes are zero.
        for (int axis = 0; axis < Linux::kMaxJoystickAxes; ++axis)
            input.SetJoystickPosition(number, axis, joystick.axes[axis]);
        const int* buttonCodes = number <= kKeyedJoystickCount ? codes.perJoystick[number] : nullptr;
        for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        {
            const bool pressed = joystick.buttons[button];
            // Joysticks above 11 have no key codes; code 0 is not theirs to toggle.
            if (buttonCodes != nullptr && buttonCodes[button] != 0)
                input.SetKeyState(buttonCodes[button], pressed);
            anyJoystick[button] = anyJoystick[button] || pressed;
        }
    }
    // Written only after all joysticks have been merged. Set inside the loop, a button held on
    // joystick 1 would be released again by joystick 2 not holding it.
    for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        input.SetKeyState(codes.anyJoystick[button], anyJoystick[button]);
}
} // namespace

// The list entries belong to the enumerator, which is therefore released last. Each device is
// released right after its turn, so an attach operation must not keep the pointer.
void EnumerateJoystickDevices(const char* prefix, JoystickAttachOperation attach, int& counter,
                              const std::string& configuration)
{
    udev* context = GetUdevContext();
    if (context == nullptr)
        return;
    udev_enumerate* enumerate = g_LibUdev.udev_enumerate_new(context);
    if (enumerate == nullptr)
        return;
    g_LibUdev.udev_enumerate_add_match_subsystem(enumerate, "input");
    g_LibUdev.udev_enumerate_add_match_property(enumerate, "ID_INPUT_JOYSTICK", "1");
    g_LibUdev.udev_enumerate_scan_devices(enumerate);
    for (udev_list_entry* entry = g_LibUdev.udev_enumerate_get_list_entry(enumerate); entry != nullptr;
         entry = g_LibUdev.udev_list_entry_get_next(entry))
    {
        const char* syspath = g_LibUdev.udev_list_entry_get_name(entry);
        udev_device* device = syspath != nullptr ? g_LibUdev.udev_device_new_from_syspath(context, syspath) : nullptr;
        // A device can vanish between the scan and this lookup; it is skipped and the rest go on.
        if (device == nullptr)
            continue;
        if (const char* devnode = g_LibUdev.udev_device_get_devnode(device))
        {
            const std::string node = devnode;
            if (BeginsWith(GetLastPathNameComponent(node).c_str(), prefix))
                attach(device, node, counter, configuration);
        }
        g_LibUdev.udev_device_unref(device);
    }
    g_LibUdev.udev_enumerate_unref(enumerate);
}

// During import this runs for each pairing of a configuration with an event node, so the GUID
// comparison comes before any opening. The open pad check makes the first matching configuration
// win.
void AttachConfiguredEventDevice(udev_device* device, const std::string& node, int& counter,
                                 const std::string& configuration)
{
    const std::vector<std::string> fields = SplitConfiguration(configuration);
    if (fields.empty() || Linux::GetEventDeviceGUID(node) != fields[0])
        return;
    const std::string parentPath = GetParentPath(device);
    if (HasConnectedJoystickOfPad(parentPath))
    {
        printf_console("Duplicate configuration for %s, skipping\n", node.c_str());
        return;
    }
    printf_console("Found %s\n", node.c_str());
    JoystickInfo joystick;
    if (!Linux::OpenEventDevice(node, fields, joystick))
        return;
    // OpenEventDevice is not given the udev device, so the pairing key is added here. Without it
    // the pad's joystick node would later be attached as a second joystick.
    joystick.parentPath = parentPath;
    AttachJoystick(joystick, counter++);
}

void AttachJoystickDevice(udev_device* device, const std::string& node, int& counter)
{
    const std::string parentPath = GetParentPath(device);
    if (HasConnectedJoystickOfPad(parentPath))
        return;
    JoystickInfo joystick = MakeJoystickNodeRecord(device, node, parentPath);
    if (Linux::OpenJoystickDevice(node, joystick))
        AttachJoystick(joystick, counter++);
}

void ImportGameControllerConfigs()
{
    JoystickManager& manager = Manager();
    int counter = 1;
    const bool udev = LoadLibUdev();
    if (udev)
        printf_console("Using libudev for joystick management\n");
    // The descriptors are closed while the records still exist; clearing the map alone would leak
    // them.
    for (auto& [number, joystick] : manager.joysticks)
        DiscardJoystick(joystick);
    manager.joysticks.clear();
    manager.configuredNodes.clear();
    manager.configurations.clear();

    printf_console("\n\nImporting game controller configs\n");
    GatherConfigurations();
    if (udev)
    {
        // Configurations form the outer loop, so numbers follow their order and not the nodes'. If
        // the first matches event7 and the second event3, event7 becomes joystick 1 and event3
        // joystick 2.
        for (const std::string& configuration : manager.configurations)
            EnumerateJoystickDevices("event", AttachConfiguredEventDevice, counter, configuration);
        EnumerateJoystickDevices("js", EnumerateAsJoystickNode, counter, std::string());
        return;
    }
    for (const std::string& configuration : manager.configurations)
        ScanConfiguredEventNodes(configuration, counter);
    ScanJoystickNodes(counter);
}

// Hot-plug comes first, so a pad opened in this tick is also read in it and the cleared state of a
// removed one is fed at once. Without an input manager no device is read.
void PollJoysticks()
{
    if (IsLibUdevLoaded())
        HandleHotPlug();
    if (InputManager* input = GetInputManagerPtr())
        FeedInputManager(*input);
}

void GetJoystickNames(std::vector<std::string>& names)
{
    names.clear();
    const std::map<int, JoystickInfo>& joysticks = Manager().joysticks;
    const int highest = joysticks.empty() ? 0 : joysticks.rbegin()->first;
    // Entry i belongs to joystick i + 1. A number without a record gets an empty name, so the
    // names after it keep their places.
    for (int number = 1; number <= highest; ++number)
    {
        const auto found = joysticks.find(number);
        names.push_back(found != joysticks.end() ? found->second.name : std::string());
    }
}

// The launcher formats the same text itself in LauncherGetInputEntry, so a change of wording has
// to be made in both places.
std::string GetJoystickAxisName(int joystick, int axis)
{
    return Format("joystick %d axis %d", joystick, axis);
}

// Names need not be unique, and the lowest number decides. Disconnected records count as well; an
// unknown name gives false.
bool IsJoystickPreconfigured(const std::string& name)
{
    for (const auto& [number, joystick] : Manager().joysticks)
        if (joystick.name == name)
            return joystick.kind == Linux::kEventDevice;
    return false;
}

// The function pointers are tested along with the handles, and every handle is released before the
// assignment below forgets it.
void ReleaseJoysticks()
{
    JoystickManager& manager = Manager();
    for (auto& [number, joystick] : manager.joysticks)
        DiscardJoystick(joystick);
    // The monitor holds the context: it goes first, with its socket.
    if (manager.monitor != nullptr && g_LibUdev.udev_monitor_unref != nullptr)
        g_LibUdev.udev_monitor_unref(manager.monitor);
    if (manager.context != nullptr && g_LibUdev.udev_unref != nullptr)
        g_LibUdev.udev_unref(manager.context);
    // Carried across the reset, so a root set by SetJoystickSysfsRoot stays in force.
    const std::string root = manager.sysfsRoot;
    manager = JoystickManager();
    manager.sysfsRoot = root;
}

void SetJoystickSysfsRoot(const std::string& root)
{
    Manager().sysfsRoot = root;
}
