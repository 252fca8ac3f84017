// Input for the shell: events copied into plain records, the application's dispatch, the window
// server's mouse and keys, modifier flags, the keyboard layout's characters and input methods.
#import <AppKit/AppKit.h>
#import <Carbon/Carbon.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"

namespace
{
MacEventType ConvertType(NSEventType type)
{
    switch (type)
    {
        case NSEventTypeLeftMouseDown: return MacEventType::kLeftMouseDown;
        case NSEventTypeLeftMouseUp: return MacEventType::kLeftMouseUp;
        case NSEventTypeRightMouseDown: return MacEventType::kRightMouseDown;
        case NSEventTypeRightMouseUp: return MacEventType::kRightMouseUp;
        case NSEventTypeOtherMouseDown: return MacEventType::kOtherMouseDown;
        case NSEventTypeOtherMouseUp: return MacEventType::kOtherMouseUp;
        case NSEventTypeMouseMoved: return MacEventType::kMouseMoved;
        case NSEventTypeLeftMouseDragged: return MacEventType::kLeftMouseDragged;
        case NSEventTypeRightMouseDragged: return MacEventType::kRightMouseDragged;
        case NSEventTypeOtherMouseDragged: return MacEventType::kOtherMouseDragged;
        case NSEventTypeScrollWheel: return MacEventType::kScrollWheel;
        case NSEventTypeFlagsChanged: return MacEventType::kFlagsChanged;
        case NSEventTypeKeyDown: return MacEventType::kKeyDown;
        case NSEventTypeKeyUp: return MacEventType::kKeyUp;
        default: return MacEventType::kOther;
    }
}

bool IsMouseType(NSEventType type)
{
    switch (type)
    {
        case NSEventTypeLeftMouseDown:
        case NSEventTypeLeftMouseUp:
        case NSEventTypeRightMouseDown:
        case NSEventTypeRightMouseUp:
        case NSEventTypeOtherMouseDown:
        case NSEventTypeOtherMouseUp:
        case NSEventTypeMouseMoved:
        case NSEventTypeLeftMouseDragged:
        case NSEventTypeRightMouseDragged:
        case NSEventTypeOtherMouseDragged:
        case NSEventTypeScrollWheel:
        case NSEventTypePressure:
            return true;
        default:
            return false;
    }
}

double FiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}
} // namespace

MacEvent CocoaMakeMacEvent(NSEvent* event)
{
    MacEvent result;
    if (event == nil)
        return result;
    const NSEventType type = event.type;
    result.type = ConvertType(type);
    NSWindow* player = CocoaGetPlayerWindow();
    NSView* view = CocoaGetPlayerView();
    result.inPlayerWindow = player != nil && event.window == player;
    result.modifierFlags = static_cast<uint32_t>(event.modifierFlags);
    // Each accessor below raises for an event type it does not belong to.
    if (IsMouseType(type))
    {
        if (type != NSEventTypeScrollWheel)
            result.buttonNumber = static_cast<int>(event.buttonNumber);
        if (type != NSEventTypeMouseMoved && type != NSEventTypeScrollWheel && type != NSEventTypePressure)
            result.clickCount = static_cast<int>(event.clickCount);
        // The platform's own directions: the shell reverses the scroll.
        result.deltaX = FiniteOrZero(event.deltaX);
        result.deltaY = FiniteOrZero(event.deltaY);
        // Every mouse event but the scroll wheel's answers a pressure (1 for a plain button).
        if (type != NSEventTypeScrollWheel)
        {
            result.hasPressure = true;
            result.pressure = static_cast<float>(FiniteOrZero(event.pressure));
        }
        // The view's points from its bottom left, times the view's content scale factor.
        NSPoint location = event.locationInWindow;
        double scale = 1.0;
        if (result.inPlayerWindow && view != nil)
        {
            location = [view convertPoint:location fromView:nil];
            scale = CocoaGetPlayerViewScaleFactor();
        }
        result.x = static_cast<float>(FiniteOrZero(location.x * scale));
        result.y = static_cast<float>(FiniteOrZero(location.y * scale));
    }
    else if (type == NSEventTypeKeyDown || type == NSEventTypeKeyUp || type == NSEventTypeFlagsChanged)
    {
        result.keyCode = event.keyCode;
        if (type != NSEventTypeFlagsChanged)
        {
            result.isARepeat = event.isARepeat;
            result.characters = CocoaUTF16FromString(event.characters);
        }
    }
    return result;
}

// The application (the bundle's principal class): its dispatch gives the shell the events AppKit
// would keep from the view.
@interface PlayerApplication : NSApplication
@end

@implementation PlayerApplication
- (void)sendEvent:(NSEvent*)event
{
    if (PlayerAppDelegate* delegate = GetPlayerAppDelegate())
    {
        const MacEvent record = CocoaMakeMacEvent(event);
        if (delegate->ShouldCaptureEvent(record) && delegate->DidSendEvent(record))
            return;
    }
    [super sendEvent:event];
}
@end

bool CocoaPlatform::IsOptionKeyHeld()
{
    return (CGEventSourceFlagsState(kCGEventSourceStateHIDSystemState) & kCGEventFlagMaskAlternate) != 0;
}

void CocoaPlatform::GetGlobalMouseLocation(double& x, double& y)
{
    x = y = 0;
    CGEventRef probe = CGEventCreate(nullptr);
    if (probe == nullptr)
        return;
    const CGPoint location = CGEventGetLocation(probe);
    CFRelease(probe);
    x = FiniteOrZero(location.x);
    y = FiniteOrZero(location.y);
}

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
void CocoaPlatform::GetLastMouseDelta(double& dx, double& dy)
{
    int32_t deltaX = 0, deltaY = 0;
    CGGetLastMouseDelta(&deltaX, &deltaY);
    dx = deltaX;
    dy = deltaY;
}
#pragma clang diagnostic pop

void CocoaPlatform::GetPressedKeys(uint8_t (&keys)[32])
{
    for (uint8_t& byte : keys)
        byte = 0;
    // The key map's bytes in memory order: key code k is bit k % 8 of byte k / 8.
    KeyMap map = {};
    GetKeys(map);
    static_assert(sizeof(map) <= sizeof(keys), "the key map fits the shell's buffer");
    std::memcpy(keys, &map, sizeof(map));
}

bool CocoaPlatform::IsInputMethodSelected()
{
    TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
    if (source == nullptr)
        return false;
    bool method = false;
    CFStringRef type = (CFStringRef)TISGetInputSourceProperty(source, kTISPropertyInputSourceType);
    if (type != nullptr && CFGetTypeID(type) == CFStringGetTypeID())
        method = CFStringCompare(type, kTISTypeKeyboardLayout, 0) != kCFCompareEqualTo;
    CFRelease(source);
    return method;
}

uint32_t CocoaPlatform::GetCurrentModifierFlags()
{
    return static_cast<uint32_t>([NSEvent modifierFlags]);
}

uint32_t CocoaPlatform::GetHardwareModifierFlags()
{
    return static_cast<uint32_t>(CGEventSourceFlagsState(kCGEventSourceStateHIDSystemState));
}

bool CocoaPlatform::GetKeyboardLayoutCharacters(std::vector<std::u16string>& characters)
{
    characters.assign(127, std::u16string());
    TISInputSourceRef source = TISCopyCurrentASCIICapableKeyboardLayoutInputSource();
    if (source == nullptr)
        return false;
    CFDataRef data = (CFDataRef)TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData);
    // The layout's own data, held by the source: read only while the source is.
    if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID() ||
        CFDataGetLength(data) < static_cast<CFIndex>(sizeof(UCKeyboardLayout)))
    {
        CFRelease(source);
        return false;
    }
    const UCKeyboardLayout* layout = reinterpret_cast<const UCKeyboardLayout*>(CFDataGetBytePtr(data));
    const UInt32 keyboardType = LMGetKbdType();
    for (UInt16 code = 0; code < 127; ++code)
    {
        UniChar buffer[255];
        UniCharCount length = 0;
        UInt32 deadKeyState = 0;
        OSStatus status = UCKeyTranslate(layout, code, kUCKeyActionDown, 0, keyboardType, 0, &deadKeyState,
                                         sizeof(buffer) / sizeof(buffer[0]), &length, buffer);
        // A dead key gives nothing and a state: a space after it gives its accent by itself.
        if (status == noErr && length == 0 && deadKeyState != 0)
            status = UCKeyTranslate(layout, kVK_Space, kUCKeyActionDown, 0, keyboardType, 0, &deadKeyState,
                                    sizeof(buffer) / sizeof(buffer[0]), &length, buffer);
        if (status != noErr || length > sizeof(buffer) / sizeof(buffer[0]))
            continue;
        characters[code].assign(reinterpret_cast<const char16_t*>(buffer), length);
    }
    CFRelease(source);
    return true;
}

void CocoaPlatform::MarkedTextAbandoned()
{
    NSView* view = CocoaGetPlayerView();
    if (view != nil)
        [[view inputContext] discardMarkedText];
}

namespace
{
EventHandlerRef s_MouseButtonHandler = nullptr;
std::function<void(int, bool)> s_MouseButtonCall;

OSStatus MouseButtonEvent(EventHandlerCallRef, EventRef event, void*)
{
    EventMouseButton button = 0;
    if (GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof(button), nullptr,
                          &button) == noErr &&
        s_MouseButtonCall)
        s_MouseButtonCall(static_cast<int>(button), GetEventKind(event) == kEventMouseDown);
    // The event goes on to the application's own handling.
    return eventNotHandledErr;
}
} // namespace

void CocoaPlatform::InstallMouseButtonHandler(std::function<void(int button, bool down)> handler)
{
    RemoveMouseButtonHandler();
    s_MouseButtonCall = std::move(handler);
    static EventHandlerUPP s_Procedure = NewEventHandlerUPP(MouseButtonEvent);
    const EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseDown}, {kEventClassMouse, kEventMouseUp}};
    if (InstallApplicationEventHandler(s_Procedure, 2, kinds, nullptr, &s_MouseButtonHandler) != noErr)
        s_MouseButtonHandler = nullptr;
}

void CocoaPlatform::RemoveMouseButtonHandler()
{
    if (s_MouseButtonHandler != nullptr)
    {
        RemoveEventHandler(s_MouseButtonHandler);
        s_MouseButtonHandler = nullptr;
    }
    s_MouseButtonCall = nullptr;
}
