// The window system's screen list and the windows of secondary displays.
#import <OpenGL/OpenGL.h>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

std::vector<MacPlatform::ScreenInfo> CocoaPlatform::CopyScreens()
{
    std::vector<ScreenInfo> screens;
    @autoreleasepool
    {
        NSScreen* mainScreen = [NSScreen mainScreen];
        for (NSScreen* screen in [NSScreen screens])
        {
            ScreenInfo info;
            id number = [[screen deviceDescription] objectForKey:@"NSScreenNumber"];
            if ([number isKindOfClass:[NSNumber class]])
                info.number = uint32_t([(NSNumber*)number unsignedIntValue]);
            info.isMain = screen == mainScreen;
            const NSRect frame = [screen frame];
            info.x = frame.origin.x;
            info.y = frame.origin.y;
            info.width = frame.size.width;
            info.height = frame.size.height;
            screens.push_back(info);
        }
    }
    return screens;
}

bool CocoaPlatform::CreateSecondaryDisplayWindow(int x, int y, int width, int height, const std::string& title,
    WindowObject& window)
{
    window = 0;
    if (width <= 0 || height <= 0)
        return false;
    @autoreleasepool
    {
        const NSRect content = NSMakeRect(x, y, width, height);
        NSWindow* object = [[NSWindow alloc] initWithContentRect:content
                                                       styleMask:NSWindowStyleMaskBorderless
                                                         backing:NSBackingStoreBuffered
                                                           defer:NO];
        if (object == nil)
            return false;
        // The table's retain keeps the window; closing must not free it under the table.
        [object setReleasedWhenClosed:NO];
        [object setLevel:NSMainMenuWindowLevel + 1];
        [object setBackgroundColor:[NSColor blackColor]];
        [object setAcceptsMouseMovedEvents:YES];
        NSOpenGLView* view = [[NSOpenGLView alloc] initWithFrame:NSMakeRect(0, 0, width, height)
                                                     pixelFormat:[NSOpenGLView defaultPixelFormat]];
        if (view == nil)
            return false;
        [object setContentView:view];
        [object makeFirstResponder:view];
        [object setTitle:CocoaStringFromUTF8(title)];
        [object makeKeyAndOrderFront:nil];
        window = RegisterObject(CFBridgingRetain(object));
        return window != 0;
    }
}

void CocoaPlatform::SetSecondaryDisplayContext(WindowObject window, MacCGL::Object context)
{
    NSWindow* object = CocoaLookup<NSWindow>(window);
    if (object == nil || context == 0)
        return;
    NSOpenGLView* view = (NSOpenGLView*)[object contentView];
    if (![view isKindOfClass:[NSOpenGLView class]])
        return;
    // The CGL layer's context ids are CGL's own context objects.
    CGLContextObj cgl = reinterpret_cast<CGLContextObj>(static_cast<uintptr_t>(context));
    NSOpenGLContext* wrapper = [[NSOpenGLContext alloc] initWithCGLContextObj:cgl];
    if (wrapper == nil)
        return;
    [view setOpenGLContext:wrapper];
    [wrapper setView:view];
}

void CocoaPlatform::CloseSecondaryDisplayWindow(WindowObject window)
{
    NSWindow* object = CocoaLookup<NSWindow>(window);
    if (object == nil)
        return;
    NSView* view = [object contentView];
    if ([view isKindOfClass:[NSOpenGLView class]])
        [[(NSOpenGLView*)view openGLContext] clearDrawable];
    [object setContentView:nil];
    [object close];
    UnregisterObject(window);
}
