// The window system's screen list and the windows of secondary displays.
#import <OpenGL/OpenGL.h>
#import <objc/message.h>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

// A secondary display's content view: it draws with the platform context made around the CGL
// context it is given (the CGL layer owns and destroys that context).
@interface PlayerWindowViewProxyGLES : NSView
{
    NSOpenGLContext* m_OpenGLContext;
}
- (void)setContext:(CGLContextObj)context;
@end

@implementation PlayerWindowViewProxyGLES
- (BOOL)acceptsFirstResponder
{
    return YES;
}

- (BOOL)isOpaque
{
    return YES;
}

- (void)setContext:(CGLContextObj)context
{
    if (m_OpenGLContext != nil)
        [m_OpenGLContext clearDrawable];
    m_OpenGLContext = context != nullptr ? [[NSOpenGLContext alloc] initWithCGLContextObj:context] : nil;
    if (m_OpenGLContext != nil)
        [m_OpenGLContext setView:self];
}

- (void)dealloc
{
    [m_OpenGLContext clearDrawable];
}
@end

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
        const NSRect content = NSMakeRect(0, 0, width, height);
        NSWindow* object = [[NSWindow alloc] initWithContentRect:content
                                                       styleMask:NSWindowStyleMaskBorderless
                                                         backing:NSBackingStoreBuffered
                                                           defer:YES];
        if (object == nil)
            return false;
        // The table's retain keeps the window; closing must not free it under the table.
        [object setReleasedWhenClosed:NO];
        [object setLevel:CGWindowLevelForKey(kCGMainMenuWindowLevelKey) + 1];
        [object setAcceptsMouseMovedEvents:YES];
        [object setBackgroundColor:[NSColor blackColor]];
        PlayerWindowViewProxyGLES* view = [[PlayerWindowViewProxyGLES alloc] initWithFrame:content];
        if (view == nil)
            return false;
        [object setContentView:view];
        [object makeFirstResponder:view];
        // Display 0's origin is the window system's own; another display's is its record's.
        [object setFrameOrigin:NSMakePoint(x, y)];
        SEL optimised = @selector(useOptimizedDrawing:);
        if ([object respondsToSelector:optimised])
            ((void (*)(id, SEL, BOOL))objc_msgSend)(object, optimised, YES);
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
    PlayerWindowViewProxyGLES* view = (PlayerWindowViewProxyGLES*)[object contentView];
    if (![view isKindOfClass:[PlayerWindowViewProxyGLES class]])
        return;
    // The CGL layer's context ids are CGL's own context objects.
    [view setContext:reinterpret_cast<CGLContextObj>(static_cast<uintptr_t>(context))];
}

void CocoaPlatform::CloseSecondaryDisplayWindow(WindowObject window)
{
    NSWindow* object = CocoaLookup<NSWindow>(window);
    if (object == nil)
        return;
    PlayerWindowViewProxyGLES* view = (PlayerWindowViewProxyGLES*)[object contentView];
    if ([view isKindOfClass:[PlayerWindowViewProxyGLES class]])
        [view setContext:nullptr];
    [object setContentView:nil];
    [object close];
    UnregisterObject(window);
}
