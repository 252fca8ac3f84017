// HID devices over IOKit: the generic-desktop device list (a HID manager's) with its input elements,
// each device's value queue, and the watch of HID services matched and terminated on the watch
// thread.
// The list may be rebuilt on the watch thread while the main thread reads queues: every piece of
// state here is under one mutex.
#import <Foundation/Foundation.h>
#import <IOKit/IOKitLib.h>
#import <IOKit/hid/IOHIDKeys.h>
#import <IOKit/hid/IOHIDLib.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

namespace
{
struct ListedDevice
{
    std::uint64_t id = 0;
    IOHIDDeviceRef device = nullptr; // held by the object table through id
    IOHIDQueueRef queue = nullptr;   // ours
    std::unordered_map<IOHIDElementRef, std::uint64_t> elements;
};

struct HIDState
{
    std::mutex mutex;
    IOHIDManagerRef listManager = nullptr;
    std::vector<ListedDevice> devices;
    std::vector<std::uint64_t> elementIds;
    bool teardownAdded = false;

    // The watch: its run loop while it runs, and the source that stops it.
    CFRunLoopRef watchLoop = nullptr;
    CFRunLoopSourceRef stopSource = nullptr;
    bool stopRequested = false;
};

HIDState& State()
{
    static HIDState* s_State = new HIDState; // lives as long as the process: the watch may outlast the platform
    return *s_State;
}

int32_t ClampToInt32(CFIndex value)
{
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int IntProperty(IOHIDDeviceRef device, CFStringRef key)
{
    CFTypeRef value = IOHIDDeviceGetProperty(device, key);
    int result = 0;
    if (value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID())
        CFNumberGetValue((CFNumberRef)value, kCFNumberIntType, &result);
    return result;
}

long long LocationOf(IOHIDDeviceRef device)
{
    CFTypeRef value = IOHIDDeviceGetProperty(device, CFSTR(kIOHIDLocationIDKey));
    long long location = 0;
    if (value != nullptr && CFGetTypeID(value) == CFNumberGetTypeID())
        CFNumberGetValue((CFNumberRef)value, kCFNumberLongLongType, &location);
    return location;
}

std::string StringProperty(CFTypeRef value)
{
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID())
        return std::string();
    return CocoaUTF8FromString((__bridge NSString*)value);
}

// A matching dictionary of the generic-desktop page; null when none can be made.
CFMutableDictionaryRef CreateGenericDesktopMatching()
{
    CFMutableDictionaryRef matching = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
    if (matching == nullptr)
        return nullptr;
    const int page = kHIDPage_GenericDesktop;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &page);
    if (number == nullptr)
    {
        CFRelease(matching);
        return nullptr;
    }
    CFDictionarySetValue(matching, CFSTR(kIOHIDDeviceUsagePageKey), number);
    CFRelease(number);
    return matching;
}

// With the state's lock held.
void ReleaseListLocked(HIDState& state, CocoaPlatform* platform)
{
    for (ListedDevice& listed : state.devices)
    {
        if (listed.queue != nullptr)
        {
            IOHIDQueueStop(listed.queue);
            CFRelease(listed.queue);
        }
        if (platform != nullptr)
            platform->UnregisterObject(listed.id);
    }
    state.devices.clear();
    if (platform != nullptr)
        for (std::uint64_t element : state.elementIds)
            platform->UnregisterObject(element);
    state.elementIds.clear();
    if (state.listManager != nullptr)
    {
        IOHIDManagerClose(state.listManager, kIOHIDOptionsTypeNone);
        CFRelease(state.listManager);
        state.listManager = nullptr;
    }
}

ListedDevice* FindDeviceLocked(HIDState& state, std::uint64_t device)
{
    for (ListedDevice& listed : state.devices)
        if (listed.id == device && device != 0)
            return &listed;
    return nullptr;
}

void DrainServices(io_iterator_t iterator)
{
    while (io_object_t service = IOIteratorNext(iterator))
        IOObjectRelease(service);
}

// A HID service arrived or went: the iterator drained (which rearms it), then the shell told.
void DeviceServicesChanged(void* context, io_iterator_t iterator)
{
    DrainServices(iterator);
    auto* changed = static_cast<std::function<void()>*>(context);
    if (changed != nullptr && *changed)
        (*changed)();
}

void StopWatchSource(void*)
{
    CFRunLoopStop(CFRunLoopGetCurrent());
}
} // namespace

bool CocoaPlatform::BuildHIDDeviceList(std::vector<HIDDeviceInfo>& devices)
{
    devices.clear();
    HIDState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ReleaseListLocked(state, this);
    if (!state.teardownAdded)
    {
        // The list's ids die with the platform's table: the list goes first.
        state.teardownAdded = true;
        AddTeardown([this] {
            HIDState& owned = State();
            std::lock_guard<std::mutex> ownedLock(owned.mutex);
            ReleaseListLocked(owned, this);
            owned.teardownAdded = false;
        });
    }

    CFMutableDictionaryRef matching = CreateGenericDesktopMatching();
    if (matching == nullptr)
        return false;
    state.listManager = IOHIDManagerCreate(kCFAllocatorDefault, kIOHIDOptionsTypeNone);
    if (state.listManager == nullptr)
    {
        CFRelease(matching);
        return false;
    }
    IOHIDManagerSetDeviceMatching(state.listManager, matching);
    CFRelease(matching);
    // Opening may be refused for some devices (input monitoring not granted): the rest are listed.
    IOHIDManagerOpen(state.listManager, kIOHIDOptionsTypeNone);
    CFSetRef set = IOHIDManagerCopyDevices(state.listManager);
    if (set == nullptr)
        return true;
    const CFIndex count = CFSetGetCount(set);
    std::vector<IOHIDDeviceRef> found(static_cast<size_t>(count), nullptr);
    if (count > 0)
        CFSetGetValues(set, reinterpret_cast<const void**>(found.data()));
    // A set has no order: the list's is by location, as the HID Utilities keep theirs.
    std::stable_sort(found.begin(), found.end(), [](IOHIDDeviceRef a, IOHIDDeviceRef b) {
        return LocationOf(a) < LocationOf(b);
    });
    for (IOHIDDeviceRef device : found)
    {
        if (device == nullptr)
            continue;
        CFRetain(device);
        ListedDevice listed;
        listed.device = device;
        listed.id = RegisterObject(device);
        if (listed.id == 0)
        {
            CFRelease(device);
            continue;
        }
        HIDDeviceInfo info;
        info.device = listed.id;
        info.primaryUsagePage = IntProperty(device, CFSTR(kIOHIDPrimaryUsagePageKey));
        info.primaryUsage = IntProperty(device, CFSTR(kIOHIDPrimaryUsageKey));
        info.usagePage = IntProperty(device, CFSTR(kIOHIDDeviceUsagePageKey));
        info.usage = IntProperty(device, CFSTR(kIOHIDDeviceUsageKey));
        if (info.usagePage == 0 && info.usage == 0)
        {
            info.usagePage = info.primaryUsagePage;
            info.usage = info.primaryUsage;
        }
        if (CFArrayRef elements = IOHIDDeviceCopyMatchingElements(device, nullptr, kIOHIDOptionsTypeNone))
        {
            const CFIndex elementCount = CFArrayGetCount(elements);
            for (CFIndex i = 0; i < elementCount; ++i)
            {
                IOHIDElementRef element = (IOHIDElementRef)CFArrayGetValueAtIndex(elements, i);
                if (element == nullptr || CFGetTypeID(element) != IOHIDElementGetTypeID())
                    continue;
                const IOHIDElementType type = IOHIDElementGetType(element);
                // Input elements only: misc (1), button (2) and axis (3) are the list's kinds.
                if (type != kIOHIDElementTypeInput_Misc && type != kIOHIDElementTypeInput_Button &&
                    type != kIOHIDElementTypeInput_Axis)
                    continue;
                CFRetain(element);
                const std::uint64_t elementId = RegisterObject(element);
                if (elementId == 0)
                {
                    CFRelease(element);
                    continue;
                }
                state.elementIds.push_back(elementId);
                listed.elements.emplace(element, elementId);
                HIDElementInfo elementInfo;
                elementInfo.element = elementId;
                elementInfo.type = static_cast<int>(type);
                elementInfo.usage = static_cast<int>(IOHIDElementGetUsage(element));
                elementInfo.usagePage = static_cast<int>(IOHIDElementGetUsagePage(element));
                elementInfo.logicalMin = ClampToInt32(IOHIDElementGetLogicalMin(element));
                elementInfo.logicalMax = ClampToInt32(IOHIDElementGetLogicalMax(element));
                info.elements.push_back(elementInfo);
            }
            CFRelease(elements);
        }
        state.devices.push_back(std::move(listed));
        devices.push_back(std::move(info));
    }
    CFRelease(set);
    return true;
}

void CocoaPlatform::ReleaseHIDDeviceList()
{
    HIDState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ReleaseListLocked(state, this);
}

void CocoaPlatform::RunHIDDeviceWatch(std::function<void()> changed)
{
    HIDState& state = State();
    // Every HID service: two registrations below each consume one reference of the dictionary.
    CFMutableDictionaryRef matching = IOServiceMatching(kIOHIDDeviceKey);
    if (matching == nullptr)
        return;
    CFRetain(matching);
    // The null port is the default main port.
    IONotificationPortRef port = IONotificationPortCreate(MACH_PORT_NULL);
    CFRunLoopSourceContext context = {};
    context.perform = StopWatchSource;
    CFRunLoopSourceRef stopSource = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    if (port == nullptr || stopSource == nullptr)
    {
        CFRelease(matching);
        CFRelease(matching);
        if (port != nullptr)
            IONotificationPortDestroy(port);
        if (stopSource != nullptr)
            CFRelease(stopSource);
        return;
    }
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    CFRunLoopAddSource(loop, IONotificationPortGetRunLoopSource(port), kCFRunLoopDefaultMode);
    CFRunLoopAddSource(loop, stopSource, kCFRunLoopDefaultMode);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.watchLoop = loop;
        state.stopSource = stopSource;
        // A stop asked before the watch got here: the source fires as soon as the loop runs.
        if (state.stopRequested)
            CFRunLoopSourceSignal(stopSource);
    }

    std::function<void()> callback = std::move(changed);
    io_iterator_t arrived = IO_OBJECT_NULL, removed = IO_OBJECT_NULL;
    const kern_return_t arrivedResult = IOServiceAddMatchingNotification(
        port, kIOFirstMatchNotification, matching, DeviceServicesChanged, &callback, &arrived);
    const kern_return_t removedResult = IOServiceAddMatchingNotification(
        port, kIOTerminatedNotification, matching, DeviceServicesChanged, &callback, &removed);
    // Draining each iterator arms its notification.
    if (arrivedResult == KERN_SUCCESS)
        DrainServices(arrived);
    if (removedResult == KERN_SUCCESS)
        DrainServices(removed);
    if (callback)
        callback();
    CFRunLoopRun();

    if (arrived != IO_OBJECT_NULL)
        IOObjectRelease(arrived);
    if (removed != IO_OBJECT_NULL)
        IOObjectRelease(removed);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        CFRunLoopRemoveSource(loop, stopSource, kCFRunLoopDefaultMode);
        state.watchLoop = nullptr;
        state.stopSource = nullptr;
        state.stopRequested = false;
    }
    CFRunLoopRemoveSource(loop, IONotificationPortGetRunLoopSource(port), kCFRunLoopDefaultMode);
    IONotificationPortDestroy(port);
    CFRelease(stopSource);
}

void CocoaPlatform::StopHIDDeviceWatch()
{
    HIDState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stopRequested = true;
    if (state.stopSource != nullptr && state.watchLoop != nullptr)
    {
        CFRunLoopSourceSignal(state.stopSource);
        CFRunLoopWakeUp(state.watchLoop);
    }
}

void CocoaPlatform::GetHIDDeviceNames(HIDObject device, std::string& manufacturer, std::string& product)
{
    manufacturer.clear();
    product.clear();
    HIDState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ListedDevice* listed = FindDeviceLocked(state, device);
    if (listed == nullptr)
        return;
    manufacturer = StringProperty(IOHIDDeviceGetProperty(listed->device, CFSTR(kIOHIDManufacturerKey)));
    product = StringProperty(IOHIDDeviceGetProperty(listed->device, CFSTR(kIOHIDProductKey)));
}

std::string CocoaPlatform::GetHIDElementName(HIDObject element)
{
    CFTypeRef object = LookupObject(element);
    if (object == nullptr || CFGetTypeID(object) != IOHIDElementGetTypeID())
        return std::string();
    return StringProperty(IOHIDElementGetName((IOHIDElementRef)object));
}

void CocoaPlatform::QueueHIDDevice(HIDObject device)
{
    HIDState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ListedDevice* listed = FindDeviceLocked(state, device);
    if (listed == nullptr || listed->queue != nullptr)
        return;
    // Room for a frame's worth of a busy device's changes.
    IOHIDQueueRef queue = IOHIDQueueCreate(kCFAllocatorDefault, listed->device, 128, kIOHIDOptionsTypeNone);
    if (queue == nullptr)
        return;
    for (const auto& entry : listed->elements)
        IOHIDQueueAddElement(queue, entry.first);
    IOHIDQueueStart(queue);
    listed->queue = queue;
}

bool CocoaPlatform::TakeHIDEvent(HIDObject device, HIDObject& element, int64_t& value, int& size)
{
    element = 0;
    value = 0;
    size = 0;
    HIDState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ListedDevice* listed = FindDeviceLocked(state, device);
    if (listed == nullptr || listed->queue == nullptr)
        return false;
    for (;;)
    {
        IOHIDValueRef next = IOHIDQueueCopyNextValueWithTimeout(listed->queue, 0.0);
        if (next == nullptr)
            return false;
        IOHIDElementRef from = IOHIDValueGetElement(next);
        auto found = listed->elements.find(from);
        const CFIndex length = IOHIDValueGetLength(next);
        // The integer form is read only for a value it can hold; a longer report is passed on with
        // its size for the shell to drop.
        const int64_t integer = length >= 0 && length <= 8 ? IOHIDValueGetIntegerValue(next) : 0;
        CFRelease(next);
        if (found == listed->elements.end())
            continue;
        element = found->second;
        value = integer;
        size = length > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(length);
        return true;
    }
}
