// System facts: the system version, sysctl, the platform UUID, the machine name, languages, the
// proxies of the system settings, plug-in bundles' executables and the primary Ethernet addresses.
#import <CFNetwork/CFNetwork.h>
#import <IOKit/IOKitLib.h>
#import <IOKit/network/IOEthernetController.h>
#import <IOKit/network/IOEthernetInterface.h>
#import <CoreServices/CoreServices.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/sysctl.h>
#include <sys/types.h>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
std::string UTF8OfCFString(CFStringRef text)
{
    if (text == nullptr || CFGetTypeID(text) != CFStringGetTypeID())
        return std::string();
    return CocoaUTF8FromString((__bridge NSString*)text);
}

// A dictionary value of the type, or null.
CFTypeRef DictionaryValue(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type)
{
    CFTypeRef value = CFDictionaryGetValue(dictionary, key);
    return value != nullptr && CFGetTypeID(value) == type ? value : nullptr;
}
} // namespace

bool CocoaPlatform::GetSystemVersion(int& major, int& minor, int& patch)
{
    // The three version selectors; the shell reads them once and keeps them.
    SInt32 values[3] = {0, 0, 0};
    const OSType selectors[3] = {gestaltSystemVersionMajor, gestaltSystemVersionMinor, gestaltSystemVersionBugFix};
    for (int i = 0; i < 3; ++i)
        if (Gestalt(selectors[i], &values[i]) != noErr)
            return false;
    major = int(values[0]);
    minor = int(values[1]);
    patch = int(values[2]);
    return true;
}

bool CocoaPlatform::SysctlString(const std::string& name, std::string& value)
{
    size_t size = 0;
    if (sysctlbyname(name.c_str(), nullptr, &size, nullptr, 0) != 0 || size == 0)
        return false;
    // The size asked first bounds the buffer; a value that grew between the calls fails the second.
    std::string buffer(size, '\0');
    if (sysctlbyname(name.c_str(), buffer.data(), &size, nullptr, 0) != 0)
        return false;
    buffer.resize(strnlen(buffer.data(), std::min(size, buffer.size())));
    value = buffer;
    return true;
}

bool CocoaPlatform::SysctlInteger(const std::string& name, int64_t& value)
{
    // Some names hold 32 bits, some 64: read what is there and widen it.
    union
    {
        int32_t narrow;
        int64_t wide;
    } number;
    number.wide = 0;
    size_t size = sizeof(number);
    if (sysctlbyname(name.c_str(), &number, &size, nullptr, 0) != 0)
        return false;
    if (size == sizeof(int32_t))
        value = number.narrow;
    else if (size == sizeof(int64_t))
        value = number.wide;
    else
        return false;
    return true;
}

int CocoaPlatform::GetPhysicalMemoryMB()
{
    SInt32 megabytes = 0;
    if (Gestalt(gestaltPhysicalRAMSizeInMegabytes, &megabytes) != noErr)
        return 0;
    return int(megabytes);
}

std::string CocoaPlatform::GetPlatformUUID()
{
    std::string uuid;
    io_registry_entry_t root = IORegistryEntryFromPath(kIOMasterPortDefault, "IOService:/");
    if (root == MACH_PORT_NULL)
        return uuid;
    CFTypeRef property = IORegistryEntryCreateCFProperty(root, CFSTR(kIOPlatformUUIDKey), kCFAllocatorDefault, 0);
    IOObjectRelease(root);
    if (property != nullptr)
    {
        uuid = UTF8OfCFString((CFStringRef)property);
        CFRelease(property);
    }
    return uuid;
}

std::string CocoaPlatform::CopyMachineName()
{
    std::string name;
    CFStringRef computerName = CSCopyMachineName();
    if (computerName != nullptr)
    {
        name = UTF8OfCFString(computerName);
        CFRelease(computerName);
    }
    return name;
}

bool CocoaPlatform::GetPreferredLanguage(std::string& language)
{
    CFPropertyListRef languages = CFPreferencesCopyAppValue(CFSTR("AppleLanguages"), CFSTR("Apple Global Domain"));
    if (languages == nullptr)
        return false;
    bool found = false;
    if (CFGetTypeID(languages) == CFArrayGetTypeID() && CFArrayGetCount((CFArrayRef)languages) > 0)
    {
        CFTypeRef first = CFArrayGetValueAtIndex((CFArrayRef)languages, 0);
        if (first != nullptr && CFGetTypeID(first) == CFStringGetTypeID())
        {
            language = UTF8OfCFString((CFStringRef)first);
            found = true;
        }
    }
    CFRelease(languages);
    return found;
}

bool CocoaPlatform::CopyProxiesForURL(const std::string& url, std::vector<ProxyEntry>& proxies)
{
    CFStringRef text = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(url.data()),
        CFIndex(url.size()), kCFStringEncodingUTF8, false);
    if (text == nullptr)
        return false;
    CFURLRef object = CFURLCreateWithString(kCFAllocatorDefault, text, nullptr);
    CFRelease(text);
    if (object == nullptr)
        return false;

    CFDictionaryRef settings = CFNetworkCopySystemProxySettings();
    if (settings == nullptr)
    {
        CFRelease(object);
        return true; // no settings: no proxy
    }
    CFArrayRef list = CFNetworkCopyProxiesForURL(object, settings);
    CFRelease(settings);
    CFRelease(object);
    if (list == nullptr)
        return true;

    const CFIndex count = CFArrayGetCount(list);
    for (CFIndex i = 0; i < count; ++i)
    {
        CFTypeRef item = CFArrayGetValueAtIndex(list, i);
        if (item == nullptr || CFGetTypeID(item) != CFDictionaryGetTypeID())
            continue;
        CFDictionaryRef proxy = (CFDictionaryRef)item;
        ProxyEntry entry;
        entry.type = UTF8OfCFString((CFStringRef)DictionaryValue(proxy, kCFProxyTypeKey, CFStringGetTypeID()));
        if (CFTypeRef host = DictionaryValue(proxy, kCFProxyHostNameKey, CFStringGetTypeID()))
        {
            entry.hasHost = true;
            entry.host = UTF8OfCFString((CFStringRef)host);
        }
        if (CFTypeRef port = DictionaryValue(proxy, kCFProxyPortNumberKey, CFNumberGetTypeID()))
            entry.hasPort = CFNumberGetValue((CFNumberRef)port, kCFNumberSInt32Type, &entry.port);
        // Credentials go to the caller only; they are never logged on this side.
        if (CFTypeRef user = DictionaryValue(proxy, kCFProxyUsernameKey, CFStringGetTypeID()))
        {
            entry.hasUser = true;
            entry.user = UTF8OfCFString((CFStringRef)user);
        }
        if (CFTypeRef password = DictionaryValue(proxy, kCFProxyPasswordKey, CFStringGetTypeID()))
        {
            entry.hasPassword = true;
            entry.password = UTF8OfCFString((CFStringRef)password);
        }
        proxies.push_back(std::move(entry));
    }
    CFRelease(list);
    return true;
}

bool CocoaPlatform::CopyBundleExecutablePath(const std::string& bundle, std::string& executable)
{
    CFStringRef path = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundle.data()),
        CFIndex(bundle.size()), kCFStringEncodingUTF8, false);
    if (path == nullptr)
        return false;
    CFURLRef folder = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, true);
    CFRelease(path);
    if (folder == nullptr)
        return false;
    CFBundleRef object = CFBundleCreate(kCFAllocatorDefault, folder);
    CFRelease(folder);
    if (object == nullptr)
        return false;
    CFURLRef url = CFBundleCopyExecutableURL(object);
    CFRelease(object);
    if (url == nullptr)
        return false;
    // The URL's own POSIX path: absolute, or relative to the bundle's executable folder, which the
    // shell joins.
    CFStringRef text = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    if (text == nullptr)
        return false;
    executable = UTF8OfCFString(text);
    CFRelease(text);
    return !executable.empty();
}

int CocoaPlatform::CopyPrimaryEthernetInterfaces(std::vector<EthernetInterface>& interfaces)
{
    CFMutableDictionaryRef matching = IOServiceMatching(kIOEthernetInterfaceClass);
    if (matching == nullptr)
    {
        printf_console("IOServiceMatching returned a NULL dictionary.\n");
        return int(KERN_FAILURE);
    }
    CFMutableDictionaryRef property = CFDictionaryCreateMutable(kCFAllocatorDefault, 0,
        &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (property == nullptr)
    {
        printf_console("CFDictionaryCreateMutable returned a NULL dictionary.\n");
        CFRelease(matching);
        return int(KERN_FAILURE);
    }
    CFDictionarySetValue(property, CFSTR(kIOPrimaryInterface), kCFBooleanTrue);
    CFDictionarySetValue(matching, CFSTR(kIOPropertyMatchKey), property);
    CFRelease(property);

    io_iterator_t iterator = IO_OBJECT_NULL;
    // The lookup consumes the matching dictionary, success or not.
    const kern_return_t result = IOServiceGetMatchingServices(kIOMasterPortDefault, matching, &iterator);
    if (result != KERN_SUCCESS)
        return int(result);

    io_object_t service;
    while ((service = IOIteratorNext(iterator)) != IO_OBJECT_NULL)
    {
        EthernetInterface entry;
        io_object_t controller = IO_OBJECT_NULL;
        entry.parentResult = int(IORegistryEntryGetParentEntry(service, kIOServicePlane, &controller));
        if (entry.parentResult == KERN_SUCCESS)
        {
            CFTypeRef data = IORegistryEntryCreateCFProperty(controller, CFSTR(kIOMACAddress), kCFAllocatorDefault, 0);
            if (data != nullptr)
            {
                if (CFGetTypeID(data) == CFDataGetTypeID())
                {
                    CFShow(data);
                    const UInt8* bytes = CFDataGetBytePtr((CFDataRef)data);
                    entry.hasAddress = true;
                    entry.address.assign(bytes, bytes + CFDataGetLength((CFDataRef)data));
                }
                CFRelease(data);
            }
            IOObjectRelease(controller);
        }
        interfaces.push_back(std::move(entry));
        IOObjectRelease(service);
    }
    IOObjectRelease(iterator);
    return int(KERN_SUCCESS);
}
