// The Cocoa platform's core: its object table, the application and its menu, the main run loop
// and its timers, the executable's images and the process's end.
#import <AppKit/AppKit.h>
#import <IOKit/pwr_mgt/IOPMLib.h>

#include <mach-o/dyld.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <limits.h>

#include <unordered_map>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

CocoaPlatform* GetCocoaPlatform()
{
    return dynamic_cast<CocoaPlatform*>(GetMacPlatform());
}

NSString* CocoaStringFromUTF8(const std::string& text)
{
    // The shell's text is UTF-8 already; what is not still becomes a string, never nil.
    NSString* string = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
    if (string == nil)
    {
        const std::string sanitized = SanitizeExternalUTF8(text.data(), text.size());
        string = [[NSString alloc] initWithBytes:sanitized.data()
                                          length:sanitized.size()
                                        encoding:NSUTF8StringEncoding];
    }
    return string != nil ? string : @"";
}

std::string CocoaUTF8FromString(NSString* text)
{
    if (text == nil)
        return std::string();
    NSData* data = [text dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:YES];
    if (data == nil)
        return std::string();
    return std::string(static_cast<const char*>(data.bytes), data.length);
}

std::u16string CocoaUTF16FromString(NSString* text)
{
    if (text == nil)
        return std::u16string();
    std::u16string result(text.length, u'\0');
    if (!result.empty())
        [text getCharacters:reinterpret_cast<unichar*>(&result[0]) range:NSMakeRange(0, result.size())];
    return result;
}

NSString* CocoaStringFromUTF16(const std::u16string& text)
{
    NSString* string = [NSString stringWithCharacters:reinterpret_cast<const unichar*>(text.data())
                                               length:text.size()];
    return string != nil ? string : @"";
}

CocoaPlatform::CocoaPlatform() = default;

CocoaPlatform::~CocoaPlatform()
{
    // Each file's state goes before the objects its ids name.
    std::vector<std::function<void()>> teardowns;
    {
        std::lock_guard<std::mutex> lock(m_ObjectsMutex);
        teardowns.swap(m_Teardowns);
    }
    for (auto it = teardowns.rbegin(); it != teardowns.rend(); ++it)
        (*it)();
    std::unordered_map<std::uint64_t, const void*> objects;
    {
        std::lock_guard<std::mutex> lock(m_ObjectsMutex);
        objects.swap(m_Objects);
    }
    for (const auto& entry : objects)
        CFRelease(entry.second);
}

std::uint64_t CocoaPlatform::RegisterObject(const void* retainedObject)
{
    if (retainedObject == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_ObjectsMutex);
    const std::uint64_t objectId = m_NextObjectId++;
    m_Objects.emplace(objectId, retainedObject);
    return objectId;
}

const void* CocoaPlatform::LookupObject(std::uint64_t objectId) const
{
    std::lock_guard<std::mutex> lock(m_ObjectsMutex);
    auto it = m_Objects.find(objectId);
    return it != m_Objects.end() ? it->second : nullptr;
}

bool CocoaPlatform::UnregisterObject(std::uint64_t objectId)
{
    const void* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ObjectsMutex);
        auto it = m_Objects.find(objectId);
        if (it == m_Objects.end())
            return false;
        object = it->second;
        m_Objects.erase(it);
    }
    // Outside the lock: the object's deallocation may call back into the platform.
    CFRelease(object);
    return true;
}

void CocoaPlatform::AddTeardown(std::function<void()> teardown)
{
    if (!teardown)
        return;
    // The HID list is built on the device watch's thread too.
    std::lock_guard<std::mutex> lock(m_ObjectsMutex);
    m_Teardowns.push_back(std::move(teardown));
}

// --- The application.

std::string CocoaPlatform::GetBundlePath()
{
    NSString* path = [[NSBundle mainBundle] bundlePath];
    return path != nil ? std::string(path.fileSystemRepresentation) : std::string();
}

std::string CocoaPlatform::GetApplicationFolder()
{
    NSString* path = [[[NSBundle mainBundle] bundlePath] stringByDeletingLastPathComponent];
    return path != nil ? std::string(path.fileSystemRepresentation) : std::string();
}

namespace
{
std::string BundleString(NSString* key)
{
    id value = [[NSBundle mainBundle] objectForInfoDictionaryKey:key];
    return [value isKindOfClass:[NSString class]] ? CocoaUTF8FromString(value) : std::string();
}

NSString* s_AboutBoxTitle = nil;

// The application menu's item of the action, searched through every submenu; nil without one.
NSMenuItem* FindMenuItem(NSMenu* menu, SEL action)
{
    for (NSMenuItem* item in menu.itemArray)
    {
        if (item.action == action)
            return item;
        if (item.hasSubmenu)
            if (NSMenuItem* found = FindMenuItem(item.submenu, action))
                return found;
    }
    return nil;
}

// Timers: the shell's ids over the run loop's timers.
struct TimerTable
{
    std::unordered_map<MacPlatform::TimerId, NSTimer*> timers;
    MacPlatform::TimerId next = 1;
};
TimerTable* s_Timers = nullptr;
} // namespace

@interface CocoaAboutPanelTitler : NSObject
@end

@implementation CocoaAboutPanelTitler
// The standard About panel, then its window titled as the shell asked.
+ (void)showAboutPanel:(id)sender
{
    [NSApp orderFrontStandardAboutPanel:sender];
    if (s_AboutBoxTitle != nil)
        if (NSWindow* panel = [NSApp keyWindow])
            [panel setTitle:s_AboutBoxTitle];
}
@end

std::string CocoaPlatform::GetBundleName()
{
    return BundleString(@"CFBundleName");
}

std::string CocoaPlatform::GetBundleIdentifier()
{
    NSString* identifier = [[NSBundle mainBundle] bundleIdentifier];
    return identifier != nil ? CocoaUTF8FromString(identifier) : std::string();
}

void CocoaPlatform::SetActivationPolicyProhibited()
{
    [NSApplication sharedApplication];
    [NSApp setActivationPolicy:NSApplicationActivationPolicyProhibited];
}

void CocoaPlatform::SetMenuTitles(const std::string& about, const std::string& hide, const std::string& quit,
                                  const std::string& aboutBox)
{
    NSMenu* menu = [NSApp mainMenu];
    if (menu == nil)
        return;
    if (NSMenuItem* item = FindMenuItem(menu, @selector(orderFrontStandardAboutPanel:)))
    {
        [item setTitle:CocoaStringFromUTF8(about)];
        [item setTarget:[CocoaAboutPanelTitler class]];
        [item setAction:@selector(showAboutPanel:)];
    }
    else if (NSMenuItem* titled = FindMenuItem(menu, @selector(showAboutPanel:)))
        [titled setTitle:CocoaStringFromUTF8(about)];
    if (NSMenuItem* item = FindMenuItem(menu, @selector(hide:)))
        [item setTitle:CocoaStringFromUTF8(hide)];
    if (NSMenuItem* item = FindMenuItem(menu, @selector(terminate:)))
        [item setTitle:CocoaStringFromUTF8(quit)];
    s_AboutBoxTitle = [CocoaStringFromUTF8(aboutBox) copy];
}

void CocoaPlatform::SetFullscreenMenuItemEnabled(bool enabled)
{
    NSMenuItem* item = FindMenuItem([NSApp mainMenu], NSSelectorFromString(@"toggleFullscreen:"));
    if (item == nil)
        return;
    // Enabled by hand: the menu must not validate it back.
    [[item menu] setAutoenablesItems:NO];
    [item setEnabled:enabled ? YES : NO];
}

bool CocoaPlatform::IsApplicationActive()
{
    return NSApp != nil && [NSApp isActive];
}

void CocoaPlatform::UpdateSystemActivity()
{
    // A user-activity assertion keeps the display awake; the system lets it lapse by itself.
    static IOPMAssertionID s_Assertion = kIOPMNullAssertionID;
    IOPMAssertionDeclareUserActivity(CFSTR("Player activity"), kIOPMUserActiveLocal, &s_Assertion);
}

MacPlatform::TimerId CocoaPlatform::AddRepeatingTimer(double interval, std::function<void()> fire)
{
    if (!fire)
        return 0;
    if (!(interval >= kMinimumTimerInterval))
        interval = kMinimumTimerInterval;
    if (s_Timers == nullptr)
    {
        s_Timers = new TimerTable;
        AddTeardown([] {
            for (auto& entry : s_Timers->timers)
                [entry.second invalidate];
            delete s_Timers;
            s_Timers = nullptr;
        });
    }
    std::function<void()> callback = std::move(fire);
    NSTimer* timer = [NSTimer timerWithTimeInterval:interval
                                            repeats:YES
                                              block:^(NSTimer*) {
                                                  callback();
                                              }];
    if (timer == nil)
        return 0;
    // Common modes: the timer goes on firing while a menu is tracked or a window is resized.
    [[NSRunLoop mainRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
    TimerId timerId = s_Timers->next++;
    if (timerId == 0)
        timerId = s_Timers->next++;
    s_Timers->timers[timerId] = timer;
    return timerId;
}

void CocoaPlatform::InvalidateTimer(TimerId timer)
{
    if (s_Timers == nullptr)
        return;
    auto it = s_Timers->timers.find(timer);
    if (it == s_Timers->timers.end())
        return;
    // Taken out first: the timer's block may be what is running now.
    NSTimer* running = it->second;
    s_Timers->timers.erase(it);
    [running invalidate];
}

void CocoaPlatform::RunMainRunLoop()
{
    // With a window the application's own loop runs (it delivers the events); window-less, the
    // bare run loop runs until its last timer is gone.
    if (NSApp != nil && [NSApp windows].count > 0)
        [NSApp run];
    else
        CFRunLoopRun();
}

std::string CocoaPlatform::GetExecutablePath()
{
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    if (size == 0)
        return std::string();
    std::string path(size, '\0');
    if (_NSGetExecutablePath(&path[0], &size) != 0)
        return std::string();
    path.resize(strnlen(path.c_str(), path.size()));
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
        return std::string(resolved);
    return path;
}

std::vector<std::string> CocoaPlatform::GetLoadedImagePaths()
{
    std::vector<std::string> paths;
    const uint32_t count = _dyld_image_count();
    paths.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        // An image unloaded since the count was taken gives null.
        if (const char* name = _dyld_get_image_name(i))
            paths.emplace_back(name);
    return paths;
}

void CocoaPlatform::Terminate(int status)
{
    fflush(nullptr);
    _exit(status);
}
