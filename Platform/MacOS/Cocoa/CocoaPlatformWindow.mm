// The player window, its view (events and the text input protocol) and its delegate: AppKit's half
// of PlayerWindow.h and UnicodeInputView.h, which hold the logic.
#import <AppKit/AppKit.h>
#import <Carbon/Carbon.h>
#import <OpenGL/OpenGL.h>
#import <QuartzCore/QuartzCore.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Shell/PlayerWindow.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/ScreenManager.h"

@interface TavloPlayerView : NSView <NSTextInputClient>
- (PlayerWindowView&)portableView;
- (UnicodeInputView*)textView;
@end

@interface TavloPlayerWindowDelegate : NSObject <NSWindowDelegate>
@end

namespace
{
NSWindow* s_PlayerWindow = nil;
TavloPlayerView* s_PlayerView = nil;
TavloPlayerWindowDelegate* s_PlayerWindowDelegate = nil;
// The view's OpenGL context (none with Metal), replaced at every mode switch.
NSOpenGLContext* s_PlayerViewContext = nil;

// The delegate's portable half needs the screen manager, which exists once the engine is up.
PlayerWindowDelegate* GetPortableDelegate()
{
    static std::unique_ptr<PlayerWindowDelegate> s_Delegate;
    static ScreenManagerOSX* s_For = nullptr;
    ScreenManagerOSX* screen = dynamic_cast<ScreenManagerOSX*>(GetScreenManagerPtr());
    if (screen == nullptr)
        return nullptr;
    if (s_For != screen)
    {
        s_Delegate = std::make_unique<PlayerWindowDelegate>(*screen);
        s_For = screen;
    }
    return s_Delegate.get();
}

double FirstScreenHeight()
{
    NSArray<NSScreen*>* screens = [NSScreen screens];
    return screens.count > 0 ? screens[0].frame.size.height : 0.0;
}

void TearDownPlayerWindow()
{
    if (s_PlayerWindow != nil)
    {
        [s_PlayerWindow setDelegate:nil];
        [s_PlayerWindow orderOut:nil];
        [s_PlayerWindow close];
    }
    [s_PlayerViewContext clearDrawable];
    s_PlayerViewContext = nil;
    s_PlayerWindow = nil;
    s_PlayerView = nil;
    s_PlayerWindowDelegate = nil;
}
} // namespace

NSWindow* CocoaGetPlayerWindow()
{
    return s_PlayerWindow;
}

NSView* CocoaGetPlayerView()
{
    return s_PlayerView;
}

double CocoaGetPlayerViewScaleFactor()
{
    return s_PlayerView != nil ? [s_PlayerView portableView].GetContentScaleFactor() : 1.0;
}

@implementation TavloPlayerView
{
    std::unique_ptr<PlayerWindowView> _view;
    // The key event interpretKeyEvents: is run on (set only while keyDown: runs).
    NSEvent* _keyEvent;
    // A window whose first responder takes over all text input; none unless someone sets one.
    NSWindow* _textInputForwardingWindow;
}

- (instancetype)initWithFrame:(NSRect)frame
{
    self = [super initWithFrame:frame];
    if (self == nil)
        return nil;
    _view = std::make_unique<PlayerWindowView>([](const MacEvent& event) {
        PlayerAppDelegate* delegate = GetPlayerAppDelegate();
        return delegate != nullptr && delegate->DidSendEvent(event);
    });
    // Every view the player makes draws at one pixel per point.
    _view->InitImpl(frame.size.width, frame.size.height, 1.0);
    if (g_Renderer == kGfxRendererMetal)
        [self setWantsLayer:YES];
    return self;
}

- (void)dealloc
{
    TavloDestroySurface();
}

- (CALayer*)makeBackingLayer
{
    if (g_Renderer == kGfxRendererMetal)
        if (CAMetalLayer* layer = CocoaLookup<CAMetalLayer>(g_MetalLayer))
            return layer;
    return [super makeBackingLayer];
}

// The application delegate's text view: the one the key handling of DidSendEvent drives, which
// holds the composition. Null before the delegate exists.
- (UnicodeInputView*)textView
{
    PlayerAppDelegate* delegate = GetPlayerAppDelegate();
    if (delegate == nullptr)
        return nullptr;
    UnicodeInputView& view = delegate->GetPlayerView();
    __weak TavloPlayerView* weakSelf = self;
    view.interpretKeyEvents = [weakSelf](UnicodeInputView&, const MacEvent&) {
        TavloPlayerView* strongSelf = weakSelf;
        if (strongSelf != nil && strongSelf->_keyEvent != nil)
            [strongSelf interpretKeyEvents:@[ strongSelf->_keyEvent ]];
    };
    view.viewHeight = [weakSelf]() -> double {
        TavloPlayerView* strongSelf = weakSelf;
        return strongSelf != nil ? strongSelf.frame.size.height : -1.0;
    };
    view.hasTextInputResponder = [weakSelf]() {
        TavloPlayerView* strongSelf = weakSelf;
        return strongSelf != nil && [strongSelf getTextInputResponder] != nil;
    };
    return &view;
}

// The forwarding window's first responder when it takes text input (answers unmarkText).
- (id)getTextInputResponder
{
    if (_textInputForwardingWindow == nil)
        return nil;
    id responder = [_textInputForwardingWindow firstResponder];
    return [responder respondsToSelector:@selector(unmarkText)] ? responder : nil;
}

- (PlayerWindowView&)portableView
{
    return *_view;
}

- (BOOL)acceptsFirstResponder
{
    return _view->AcceptsFirstResponder() ? YES : NO;
}

- (BOOL)becomeFirstResponder
{
    if (UnicodeInputView* text = [self textView])
        text->BecomeFirstResponder();
    return [super becomeFirstResponder];
}

- (BOOL)resignFirstResponder
{
    if (UnicodeInputView* text = [self textView])
        text->ResignFirstResponder();
    return [super resignFirstResponder];
}

- (void)setFrameSize:(NSSize)size
{
    [super setFrameSize:size];
    _view->SetFrameSize(size.width, size.height);
}

// Every mouse event goes to the shell first; what it leaves goes on up the responder chain.
#define TAVLO_FORWARD(selectorName)                                     \
    -(void)selectorName : (NSEvent*)event                               \
    {                                                                   \
        if (_view->ForwardEvent(CocoaMakeMacEvent(event)))              \
            [super selectorName:event];                                 \
    }
TAVLO_FORWARD(mouseDown)
TAVLO_FORWARD(mouseUp)
TAVLO_FORWARD(rightMouseDown)
TAVLO_FORWARD(rightMouseUp)
TAVLO_FORWARD(otherMouseDown)
TAVLO_FORWARD(otherMouseUp)
TAVLO_FORWARD(mouseMoved)
TAVLO_FORWARD(mouseDragged)
TAVLO_FORWARD(rightMouseDragged)
TAVLO_FORWARD(otherMouseDragged)
TAVLO_FORWARD(scrollWheel)
TAVLO_FORWARD(flagsChanged)
#undef TAVLO_FORWARD

// Keys go the same way: DidSendEvent hands them to the text view's key handling itself.
- (void)keyDown:(NSEvent*)event
{
    [self textView];
    _keyEvent = event;
    const bool passOn = _view->ForwardEvent(CocoaMakeMacEvent(event));
    _keyEvent = nil;
    if (passOn)
        [super keyDown:event];
}

- (void)keyUp:(NSEvent*)event
{
    if (_view->ForwardEvent(CocoaMakeMacEvent(event)))
        [super keyUp:event];
}

// --- The text input protocol.

static NSString* PlainString(id string)
{
    if ([string isKindOfClass:[NSAttributedString class]])
        return [(NSAttributedString*)string string];
    return [string isKindOfClass:[NSString class]] ? (NSString*)string : @"";
}

static NSRange ToNSRange(UnicodeInputView::Range range)
{
    if (range.location == UnicodeInputView::kNotFound)
        return NSMakeRange(NSNotFound, 0);
    return NSMakeRange(static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length));
}

- (void)insertText:(id)string replacementRange:(NSRange)replacementRange
{
    if (id responder = [self getTextInputResponder])
    {
        [responder insertText:string replacementRange:replacementRange];
        if (UnicodeInputView* text = [self textView])
            text->TextInputForwarded();
        return;
    }
    if (UnicodeInputView* text = [self textView])
        text->InsertText(CocoaUTF16FromString(PlainString(string)));
}

- (void)setMarkedText:(id)string selectedRange:(NSRange)selectedRange replacementRange:(NSRange)replacementRange
{
    if (id responder = [self getTextInputResponder])
    {
        [responder setMarkedText:string selectedRange:selectedRange replacementRange:replacementRange];
        return;
    }
    if (UnicodeInputView* text = [self textView])
        text->SetMarkedText(CocoaUTF16FromString(PlainString(string)));
}

// The older text input protocol's forms of the same calls, which some input methods still send.
- (void)insertText:(id)string
{
    [self insertText:string replacementRange:NSMakeRange(NSNotFound, 0)];
}

- (void)setMarkedText:(id)string selectedRange:(NSRange)selectedRange
{
    [self setMarkedText:string selectedRange:selectedRange replacementRange:NSMakeRange(NSNotFound, 0)];
}

- (NSAttributedString*)attributedSubstringFromRange:(NSRange)range
{
    return [self attributedSubstringForProposedRange:range actualRange:nullptr];
}

- (NSRect)firstRectForCharacterRange:(NSRange)range
{
    return [self firstRectForCharacterRange:range actualRange:nullptr];
}

- (void)unmarkText
{
    if (id responder = [self getTextInputResponder])
    {
        [responder unmarkText];
        return;
    }
    if (UnicodeInputView* text = [self textView])
        text->UnmarkText();
}

- (BOOL)hasMarkedText
{
    if (id responder = [self getTextInputResponder])
        return [responder hasMarkedText];
    UnicodeInputView* text = [self textView];
    return text != nullptr && text->HasMarkedText() ? YES : NO;
}

- (NSRange)markedRange
{
    if (id responder = [self getTextInputResponder])
        return [responder markedRange];
    UnicodeInputView* text = [self textView];
    return text != nullptr ? ToNSRange(text->MarkedRange()) : NSMakeRange(NSNotFound, 0);
}

- (NSRange)selectedRange
{
    if (id responder = [self getTextInputResponder])
        return [responder selectedRange];
    UnicodeInputView* text = [self textView];
    return text != nullptr ? ToNSRange(text->SelectedRange()) : NSMakeRange(NSNotFound, 0);
}

- (NSAttributedString*)attributedSubstringForProposedRange:(NSRange)range actualRange:(NSRangePointer)actualRange
{
    if (id responder = [self getTextInputResponder])
        return [responder attributedSubstringForProposedRange:range actualRange:actualRange];
    if (range.location == NSNotFound || range.location > static_cast<NSUInteger>(UnicodeInputView::kNotFound) ||
        range.length > static_cast<NSUInteger>(UnicodeInputView::kNotFound))
        return nil;
    UnicodeInputView::Range asked;
    asked.location = static_cast<long>(range.location);
    asked.length = static_cast<long>(range.length);
    UnicodeInputView* view = [self textView];
    std::u16string text;
    if (view == nullptr || !view->AttributedSubstringFromRange(asked, text))
        return nil;
    if (actualRange != nullptr)
        *actualRange = range;
    return [[NSAttributedString alloc] initWithString:CocoaStringFromUTF16(text)];
}

- (NSArray<NSAttributedStringKey>*)validAttributesForMarkedText
{
    if (id responder = [self getTextInputResponder])
        return [responder validAttributesForMarkedText];
    NSMutableArray<NSAttributedStringKey>* names = [NSMutableArray array];
    UnicodeInputView* text = [self textView];
    if (text == nullptr)
        return names;
    for (const std::string& name : text->ValidAttributesForMarkedText())
        [names addObject:CocoaStringFromUTF8(name)];
    return names;
}

- (NSRect)firstRectForCharacterRange:(NSRange)range actualRange:(NSRangePointer)actualRange
{
    if (id responder = [self getTextInputResponder])
    {
        // Asked again in case the responder went while answering.
        const NSRect rect = [responder firstRectForCharacterRange:range actualRange:actualRange];
        return [self getTextInputResponder] != nil ? rect : NSZeroRect;
    }
    UnicodeInputView* text = [self textView];
    if (text == nullptr)
        return NSZeroRect;
    const NSPoint viewOrigin = [self convertPoint:NSZeroPoint toView:nil];
    const NSPoint windowOrigin = self.window != nil ? self.window.frame.origin : NSZeroPoint;
    const UnicodeInputView::ScreenRect rect = text->FirstRectForCharacterRange(
        self.bounds.size.height, viewOrigin.x, viewOrigin.y, windowOrigin.x, windowOrigin.y);
    if (actualRange != nullptr)
        *actualRange = range;
    return NSMakeRect(rect.x, rect.y, rect.width, rect.height);
}

- (NSUInteger)characterIndexForPoint:(NSPoint)point
{
    if (id responder = [self getTextInputResponder])
        return [responder characterIndexForPoint:point];
    UnicodeInputView* text = [self textView];
    if (text == nullptr)
        return NSNotFound;
    const long index = text->CharacterIndexForPoint(point.x, point.y);
    return index == UnicodeInputView::kNotFound || index < 0 ? NSNotFound : static_cast<NSUInteger>(index);
}

- (void)doCommandBySelector:(SEL)selector
{
    if (id responder = [self getTextInputResponder])
    {
        [responder doCommandBySelector:selector];
        if (UnicodeInputView* text = [self textView])
            text->TextInputForwarded();
        return;
    }
    if (UnicodeInputView* text = [self textView])
        text->DoCommandBySelector();
}

- (NSInteger)conversationIdentifier
{
    if (id responder = [self getTextInputResponder])
        if ([responder respondsToSelector:@selector(conversationIdentifier)])
            return [responder conversationIdentifier];
    UnicodeInputView* text = [self textView];
    return text != nullptr ? static_cast<NSInteger>(text->ConversationIdentifier()) : 0;
}

- (void)abandonMarkedText
{
    if (UnicodeInputView* text = [self textView])
        text->AbandonMarkedText();
}
@end

@implementation TavloPlayerWindowDelegate
- (BOOL)windowShouldClose:(NSWindow*)window
{
    MacPlatform* platform = GetMacPlatform();
    PlayerWindowDelegate* delegate = GetPortableDelegate();
    // Before the engine is up there is nothing to ask about.
    if (platform == nullptr || delegate == nullptr)
        return YES;
    return delegate->WindowShouldClose(*platform) ? YES : NO;
}

#define TAVLO_DELEGATE(selectorName, call)                   \
    -(void)selectorName : (NSNotification*)notification      \
    {                                                        \
        MacPlatform* platform = GetMacPlatform();            \
        if (PlayerWindowDelegate* delegate = GetPortableDelegate()) \
            if (platform != nullptr)                         \
                delegate->call(*platform);                   \
    }
TAVLO_DELEGATE(windowDidBecomeMain, WindowDidBecomeMain)
TAVLO_DELEGATE(windowWillEnterFullScreen, WindowWillEnterFullScreen)
TAVLO_DELEGATE(windowDidEnterFullScreen, WindowDidEnterFullScreen)
TAVLO_DELEGATE(windowDidExitFullScreen, WindowDidExitFullScreen)
TAVLO_DELEGATE(windowDidResize, WindowDidResize)
TAVLO_DELEGATE(windowDidChangeScreen, WindowDidChangeScreen)
#undef TAVLO_DELEGATE

- (void)windowDidResignKey:(NSNotification*)notification
{
    if (s_PlayerView != nil)
        if (UnicodeInputView* text = [s_PlayerView textView])
            text->WindowDidResignKey();
}

- (void)windowWillClose:(NSNotification*)notification
{
    if (notification.object == s_PlayerWindow)
    {
        s_PlayerView = nil;
        s_PlayerWindow = nil;
    }
}
@end

void CocoaPlatform::SetPlayerViewContext(MacCGL::Object context)
{
    if (s_PlayerViewContext != nil)
    {
        [s_PlayerViewContext clearDrawable];
        s_PlayerViewContext = nil;
    }
    if (context == 0 || s_PlayerView == nil)
        return;
    NSOpenGLContext* wrapped =
        [[NSOpenGLContext alloc] initWithCGLContextObj:reinterpret_cast<CGLContextObj>(context)];
    if (wrapped == nil)
        return;
    s_PlayerViewContext = wrapped;
    [wrapped setView:s_PlayerView];
}

void CocoaPlatform::TogglePlayerWindowFullScreen()
{
    // At once, so that the window's style says where it is going when the window is shown next.
    if (s_PlayerWindow != nil)
        [s_PlayerWindow toggleFullScreen:nil];
}

void CocoaPlatform::ClosePlayerWindow()
{
    TearDownPlayerWindow();
}

bool CocoaPlatform::CreateAndShowPlayerWindow(int width, int height, bool fullScreen, int& contentWidth,
                                              int& contentHeight)
{
    contentWidth = contentHeight = 0;
    if (width <= 0 || height <= 0)
        return false;
    [NSApplication sharedApplication];
    const NSRect content = NSMakeRect(0, 0, width, height);
    if (s_PlayerWindow == nil)
    {
        const bool resizable = AllowResizeableWindow();
        NSWindowStyleMask style = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
        if (resizable)
            style |= NSWindowStyleMaskResizable;
        if (g_PopUpWindow)
            style = resizable ? NSWindowStyleMaskResizable : NSWindowStyleMaskBorderless;
        NSWindow* window = [[NSWindow alloc] initWithContentRect:content
                                                       styleMask:style
                                                         backing:NSBackingStoreBuffered
                                                           defer:YES];
        TavloPlayerWindowDelegate* delegate = [[TavloPlayerWindowDelegate alloc] init];
        TavloPlayerView* view = [[TavloPlayerView alloc] initWithFrame:content];
        if (window == nil || delegate == nil || view == nil)
            return false;
        // Kept by s_PlayerWindow; closing must not release it behind our back.
        [window setReleasedWhenClosed:NO];
        [window setDelegate:delegate];
        [window setAcceptsMouseMovedEvents:YES];
        [window setBackgroundColor:[NSColor blackColor]];
        [window setContentView:view];
        [window makeFirstResponder:view];
        // On the screen manager's display: centred across, 50 points in from the edge when there
        // is room for it.
        ScreenManagerOSX* screen = dynamic_cast<ScreenManagerOSX*>(GetScreenManagerPtr());
        const CGRect display = CGDisplayBounds(screen != nullptr ? screen->GetDisplayID() : CGMainDisplayID());
        const NSRect frame = window.frame;
        const double d = display.size.height - frame.size.height;
        const double x = display.origin.x + (display.size.width - frame.size.width) * 0.5;
        const double y = display.origin.y + (d > 60.0 ? d - 50.0 : d);
        [window setFrameOrigin:NSMakePoint(x, y)];
        NSString* name = CocoaStringFromUTF8(GetBundleName());
        [window setTitle:name.length > 0 ? name : @"Tavlo Player"];
        s_PlayerWindow = window;
        s_PlayerView = view;
        s_PlayerWindowDelegate = delegate;
        static bool s_TeardownAdded = false;
        if (!s_TeardownAdded)
        {
            s_TeardownAdded = true;
            AddTeardown(TearDownPlayerWindow);
        }
        [window makeKeyAndOrderFront:nil];
    }
    else if (!fullScreen)
    {
        NSRect current = [s_PlayerWindow contentRectForFrameRect:s_PlayerWindow.frame];
        if (current.size.width != width || current.size.height != height)
        {
            // The top edge stays where it is.
            current.origin.y -= height - current.size.height;
            current.size = NSMakeSize(width, height);
            [s_PlayerWindow setFrame:[s_PlayerWindow frameRectForContentRect:current] display:YES animate:YES];
        }
    }
    const int mode = GetMacFullscreenMode();
    [s_PlayerWindow setCollectionBehavior:(mode == 2 || fullScreen) ? NSWindowCollectionBehaviorFullScreenPrimary
                                                                    : NSWindowCollectionBehaviorDefault];
    const bool isFullScreen = (s_PlayerWindow.styleMask & NSWindowStyleMaskFullScreen) != 0;
    // Toggled after this call returns, as the window's own control would.
    if (fullScreen != isFullScreen)
        [s_PlayerWindow performSelector:@selector(toggleFullScreen:) withObject:nil afterDelay:0];
    const NSRect got = [s_PlayerWindow contentRectForFrameRect:s_PlayerWindow.frame];
    contentWidth = static_cast<int>(got.size.width);
    contentHeight = static_cast<int>(got.size.height);
    return true;
}

uint32_t CocoaPlatform::GetPlayerWindowStyleMask()
{
    return s_PlayerWindow != nil ? static_cast<uint32_t>(s_PlayerWindow.styleMask) : 0;
}

bool CocoaPlatform::PlayerWindowShowsSheet()
{
    return s_PlayerWindow != nil && s_PlayerWindow.attachedSheet != nil;
}

void CocoaPlatform::SetPlayerWindowStyleMask(uint32_t mask)
{
    if (s_PlayerWindow == nil)
        return;
    // The full-screen bit is the window's own to set (through toggleFullScreen:).
    const NSWindowStyleMask keep = s_PlayerWindow.styleMask & NSWindowStyleMaskFullScreen;
    [s_PlayerWindow setStyleMask:(static_cast<NSWindowStyleMask>(mask) & ~NSWindowStyleMaskFullScreen) | keep];
    // A changed style drops the first responder on some systems.
    [s_PlayerWindow makeFirstResponder:s_PlayerView];
}

bool CocoaPlatform::GetPlayerWindowContentSize(double& width, double& height)
{
    width = height = 0;
    if (s_PlayerWindow == nil)
        return false;
    const NSRect content = [s_PlayerWindow contentRectForFrameRect:s_PlayerWindow.frame];
    width = content.size.width;
    height = content.size.height;
    return true;
}

bool CocoaPlatform::GetPlayerWindowContentRect(double& x, double& y, double& width, double& height)
{
    x = y = width = height = 0;
    if (s_PlayerWindow == nil)
        return false;
    const NSRect content = [s_PlayerWindow contentRectForFrameRect:s_PlayerWindow.frame];
    x = content.origin.x;
    y = content.origin.y;
    width = content.size.width;
    height = content.size.height;
    return true;
}

double CocoaPlatform::GetFirstScreenHeight()
{
    return FirstScreenHeight();
}

bool CocoaPlatform::GetPlayerWindowFrame(double& x, double& y, double& width, double& height)
{
    x = y = width = height = 0;
    if (s_PlayerWindow == nil)
        return false;
    const NSRect frame = s_PlayerWindow.frame;
    x = frame.origin.x;
    y = frame.origin.y;
    width = frame.size.width;
    height = frame.size.height;
    return true;
}

void CocoaPlatform::GetPlayerWindowScreenHeight(double& height)
{
    NSScreen* screen = s_PlayerWindow != nil ? s_PlayerWindow.screen : nil;
    height = screen != nil ? screen.frame.size.height : 0.0;
}

bool CocoaPlatform::GetPlayerWindowScreenCentre(double& x, double& y)
{
    x = y = 0;
    NSScreen* screen = s_PlayerWindow != nil ? s_PlayerWindow.screen : nil;
    if (screen == nil)
        return false;
    // From the first screen's bottom-left origin to the global space's top-left one.
    const NSRect frame = screen.frame;
    x = NSMidX(frame);
    y = FirstScreenHeight() - NSMidY(frame);
    return true;
}

void CocoaPlatform::BeginAlertSheet(const std::string& title, const std::string& defaultButton,
                                    const std::string& alternateButton, const std::string& otherButton,
                                    const std::string& message, std::function<void(int returnCode)> didEnd)
{
    if (s_PlayerWindow == nil || s_PlayerWindow.attachedSheet != nil)
        return;
    NSAlert* alert = [[NSAlert alloc] init];
    [alert setMessageText:CocoaStringFromUTF8(title)];
    [alert setInformativeText:CocoaStringFromUTF8(message)];
    // The buttons in the old sheet's order and return codes: default 1, alternate 0, other -1.
    std::vector<int> codes;
    if (!defaultButton.empty())
        [alert addButtonWithTitle:CocoaStringFromUTF8(defaultButton)], codes.push_back(1);
    if (!alternateButton.empty())
        [alert addButtonWithTitle:CocoaStringFromUTF8(alternateButton)], codes.push_back(0);
    if (!otherButton.empty())
        [alert addButtonWithTitle:CocoaStringFromUTF8(otherButton)], codes.push_back(-1);
    if (codes.empty())
        [alert addButtonWithTitle:@"OK"], codes.push_back(1);
    std::function<void(int)> ended = std::move(didEnd);
    [alert beginSheetModalForWindow:s_PlayerWindow
                  completionHandler:^(NSModalResponse response) {
                      const long index = static_cast<long>(response) - NSAlertFirstButtonReturn;
                      const int code = index >= 0 && index < static_cast<long>(codes.size()) ? codes[index] : 0;
                      if (ended)
                          ended(code);
                  }];
}

void CocoaPlatform::SetLayerDrawableSize(MetalObject layer, double width, double height)
{
    CAMetalLayer* metalLayer = CocoaLookup<CAMetalLayer>(layer);
    if (metalLayer == nil || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return;
    [metalLayer setDrawableSize:CGSizeMake(width, height)];
}

bool CocoaPlatform::HasPlayerWindow()
{
    return s_PlayerWindow != nil;
}

bool CocoaPlatform::IsPlayerWindowKeyWithoutSheet()
{
    return s_PlayerWindow != nil && s_PlayerWindow.isKeyWindow && s_PlayerWindow.attachedSheet == nil;
}

void CocoaPlatform::SetSystemUIMode(int mode, int options)
{
    const OSStatus status = ::SetSystemUIMode(static_cast<SystemUIMode>(mode), static_cast<SystemUIOptions>(options));
    if (status != noErr)
        NSLog(@"SetSystemUIMode(%d, %d) failed: %d", mode, options, static_cast<int>(status));
}

void CocoaPlatform::SetPresentationOptions(int options)
{
    // An invalid combination raises rather than returns.
    @try
    {
        [NSApp setPresentationOptions:static_cast<NSApplicationPresentationOptions>(options)];
    }
    @catch (NSException* exception)
    {
        NSLog(@"Presentation options %d refused: %@", options, exception.reason);
    }
}
