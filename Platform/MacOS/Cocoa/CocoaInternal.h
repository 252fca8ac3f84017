#pragma once
// What the Cocoa layer's files share among themselves: Objective-C++ only, never seen by the shell.
#import <AppKit/AppKit.h>

#include <string>

#include "Platform/MacOS/Cocoa/CocoaPlatform.h"
#include "Platform/MacOS/Shell/MacEvents.h"

// The platform in use when it is the Cocoa one; null otherwise.
CocoaPlatform* GetCocoaPlatform();

// Text across the boundary: UTF-8 and UTF-16 in, never nil out; bytes that are no UTF-8 are
// replaced, as text from outside is everywhere in the shell.
NSString* CocoaStringFromUTF8(const std::string& text);
std::string CocoaUTF8FromString(NSString* text);
std::u16string CocoaUTF16FromString(NSString* text);
NSString* CocoaStringFromUTF16(const std::u16string& text);

// The player window and its view while they exist; nil otherwise.
NSWindow* CocoaGetPlayerWindow();
NSView* CocoaGetPlayerView();
// The player view's content scale factor (view points to drawable pixels); 1 without a view.
double CocoaGetPlayerViewScaleFactor();

// The plain record of a window-system event the shell routes: the location converted into the
// player view (from its bottom left) times its content scale factor when the event belongs to the
// player window, else the location in its own window.
MacEvent CocoaMakeMacEvent(NSEvent* event);

// The object of an id of the platform's table when it is of the class; nil otherwise.
template <class T>
T* CocoaLookup(std::uint64_t objectId)
{
    CocoaPlatform* platform = GetCocoaPlatform();
    if (platform == nullptr || objectId == 0)
        return nil;
    id object = (__bridge id)platform->LookupObject(objectId);
    return [object isKindOfClass:[T class]] ? (T*)object : nil;
}
