// The launcher dialog's window ("Vindral.nib") and the key-capture window ("KeyConfig.nib"): AppKit
// controls bound to the portable dialog model, which holds every decision; this side copies the
// controls' state into the model before each action and shows the model's state after set-up.
#include "Platform/MacOS/Cocoa/CocoaInternal.h"
#include "Platform/MacOS/Shell/LauncherDialog.h"
#include "Platform/MacOS/Shell/Vindral.h"

@class VindralOwner;

// The input table: Return or Enter plays, every other key is the table's own.
@interface VindralTableView : NSTableView
@property(atomic, strong) VindralOwner* m_Vindral;
@property(nonatomic, strong) id m_InputListDelegate;
@end

// The owner of "Vindral.nib". The model outlives the modal run the owner exists for.
@interface VindralOwner : NSObject <NSTableViewDataSource, NSWindowDelegate>
{
@public
    Vindral* m_Model;
}
@property(nonatomic, weak) IBOutlet NSButton* m_OptionKey;
@property(nonatomic, weak) IBOutlet NSTableView* m_ScreenResolution;
@property(nonatomic, weak) IBOutlet NSButton* m_Windowed;
@property(nonatomic, weak) IBOutlet NSMatrix* m_GraphicsQuality;
@property(nonatomic, weak) IBOutlet VindralTableView* m_Input;
- (NSWindow*)window;
- (void)copyControlsToModel;
- (IBAction)Save:(id)sender;
- (IBAction)Play:(id)sender;
- (IBAction)SaveAndQuit:(id)sender;
- (IBAction)Quit:(id)sender;
@end

// The input table's delegate: an editable cell captures a binding instead of opening an editor.
@interface InputListDelegate : NSObject <NSTableViewDelegate>
@end

// The owner of "KeyConfig.nib".
@interface KeyConfig : NSObject
@property(nonatomic, weak) IBOutlet NSTextField* m_KeyLabel;
@property(nonatomic, weak) IBOutlet NSProgressIndicator* m_Progress;
- (void)setControlName:(const char*)name isJoystick:(BOOL)isJoystick;
- (void)showPrompt:(NSString*)prompt;
- (NSWindow*)window;
@end

namespace
{
// The dialog while it runs modally, its nib's top-level objects, and the capture window's state.
VindralOwner* s_Dialog = nil;
NSArray* s_DialogObjects = nil;
KeyConfig* s_KeyConfig = nil;
NSArray* s_KeyConfigObjects = nil;
NSModalSession s_KeyConfigSession = nullptr;
} // namespace

@implementation VindralTableView
- (void)keyDown:(NSEvent*)event
{
    NSString* characters = [event characters];
    VindralOwner* owner = self.m_Vindral;
    if (owner != nil && owner->m_Model != nullptr && [characters length] > 0)
    {
        [owner copyControlsToModel];
        if (owner->m_Model->TableKeyDown(int([characters characterAtIndex:0])))
            return;
    }
    [super keyDown:event];
}
@end

@implementation VindralOwner
- (NSWindow*)window
{
    return [self.m_OptionKey window];
}

- (void)awakeFromNib
{
    if (m_Model == nullptr)
        return;
    m_Model->AwakeFromNib();
    [self.m_ScreenResolution setDataSource:self];
    [self.m_ScreenResolution reloadData];
    if (m_Model->selectedResolutionRow >= 0 &&
        m_Model->selectedResolutionRow < [self.m_ScreenResolution numberOfRows])
    {
        [self.m_ScreenResolution selectRowIndexes:[NSIndexSet indexSetWithIndex:NSUInteger(m_Model->selectedResolutionRow)]
                             byExtendingSelection:NO];
        [self.m_ScreenResolution scrollRowToVisible:m_Model->selectedResolutionRow];
    }

    VindralTableView* input = self.m_Input;
    if ([input isKindOfClass:[VindralTableView class]])
    {
        input.m_Vindral = self;
        InputListDelegate* inputDelegate = [[InputListDelegate alloc] init];
        input.m_InputListDelegate = inputDelegate;
        [input setDelegate:inputDelegate];
        [input setDataSource:self];
        [input reloadData];
    }

    [self.m_Windowed setState:m_Model->windowed ? NSControlStateValueOn : NSControlStateValueOff];
    [self.m_OptionKey setState:m_Model->optionKey ? NSControlStateValueOn : NSControlStateValueOff];

    NSMatrix* quality = self.m_GraphicsQuality;
    while ([quality numberOfRows] > 0)
        [quality removeRow:0];
    for (size_t i = 0; i < m_Model->qualityCells.size(); ++i)
    {
        [quality addRow];
        NSCell* cell = [quality cellAtRow:NSInteger(i) column:0];
        [cell setTitle:CocoaStringFromUTF8(m_Model->qualityCells[i].name)];
        [cell setTag:m_Model->qualityCells[i].tag];
    }
    if (m_Model->qualityCellsSizedToFit)
    {
        [quality setAutosizesCells:YES];
        [quality sizeToCells];
        const NSSize bounds = [quality bounds].size;
        const NSInteger rows = [quality numberOfRows];
        if (rows > 0)
            [quality setCellSize:NSMakeSize(bounds.width, bounds.height / CGFloat(rows))];
    }
    [quality selectCellWithTag:m_Model->selectedQualityTag];
    [[self window] setDelegate:self];
}

- (void)copyControlsToModel
{
    if (m_Model == nullptr)
        return;
    m_Model->selectedResolutionRow = int([self.m_ScreenResolution selectedRow]);
    m_Model->windowed = [self.m_Windowed state] == NSControlStateValueOn;
    m_Model->optionKey = [self.m_OptionKey state] == NSControlStateValueOn;
    NSCell* selected = [self.m_GraphicsQuality selectedCell];
    m_Model->selectedQualityTag = selected != nil ? int([selected tag]) : 0;
}

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView
{
    return m_Model != nullptr ? m_Model->NumberOfRowsInTableView(int([tableView tag])) : 0;
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row
{
    if (m_Model == nullptr)
        return @"";
    return CocoaStringFromUTF8(
        m_Model->ObjectValue(int([tableView tag]), int(row), [column isEditable], [column identifier] != nil));
}

- (IBAction)Save:(id)sender
{
    if (m_Model == nullptr)
        return;
    [self copyControlsToModel];
    m_Model->Save();
}

- (IBAction)Play:(id)sender
{
    if (m_Model == nullptr)
        return;
    [self copyControlsToModel];
    m_Model->Play();
}

- (IBAction)SaveAndQuit:(id)sender
{
    if (m_Model == nullptr)
        return;
    [self copyControlsToModel];
    m_Model->SaveAndQuit();
}

- (IBAction)Quit:(id)sender
{
    if (m_Model != nullptr)
        m_Model->Quit();
}

- (void)windowWillClose:(NSNotification*)notification
{
    if (m_Model != nullptr)
        m_Model->WindowWillClose();
}
@end

@implementation InputListDelegate
- (BOOL)tableView:(NSTableView*)tableView shouldEditTableColumn:(NSTableColumn*)column row:(NSInteger)row
{
    VindralTableView* input = (VindralTableView*)tableView;
    if (![input isKindOfClass:[VindralTableView class]])
        return NO;
    VindralOwner* owner = input.m_Vindral;
    if (owner == nil || owner->m_Model == nullptr)
        return NO;
    owner->m_Model->ShouldEditTableColumn(int([tableView tag]), int(row), [column isEditable], [column identifier] != nil);
    // The capture may have changed any row (a colliding binding moves), so the whole table shows again.
    [tableView reloadData];
    return NO;
}
@end

@implementation KeyConfig
- (void)awakeFromNib
{
    [self.m_Progress setIndeterminate:YES];
    [self.m_Progress startAnimation:self];
}

- (void)setControlName:(const char*)name isJoystick:(BOOL)isJoystick
{
    [self showPrompt:CocoaStringFromUTF8(KeyConfigPrompt(name != nullptr ? name : "", isJoystick))];
}

- (void)showPrompt:(NSString*)prompt
{
    [self.m_KeyLabel setStringValue:prompt];
    [[self window] makeKeyAndOrderFront:nil];
}

- (NSWindow*)window
{
    return [self.m_KeyLabel window];
}
@end

bool CocoaPlatform::RunLauncherDialog(const std::string& title, Vindral& dialog)
{
    @autoreleasepool
    {
        VindralOwner* owner = [[VindralOwner alloc] init];
        owner->m_Model = &dialog;
        NSArray* objects = nil;
        // Loading awakes the owner, which fills the controls from the model.
        if (![[NSBundle mainBundle] loadNibNamed:@"Vindral" owner:owner topLevelObjects:&objects])
            return false;
        NSWindow* window = [owner window];
        if (window == nil)
            return false;
        s_Dialog = owner;
        s_DialogObjects = objects;
        [window setTitle:CocoaStringFromUTF8(title)];
        [NSApp runModalForWindow:window];
        // Play ended the run: the close no longer ends the process.
        [window setDelegate:nil];
        [window close];
        owner.m_Input.m_Vindral = nil;
        owner->m_Model = nullptr;
        s_Dialog = nil;
        s_DialogObjects = nil;
        return true;
    }
}

void CocoaPlatform::StopLauncherModal()
{
    [NSApp stopModal];
}

bool CocoaPlatform::GetLauncherScreenCentre(double& x, double& y)
{
    x = y = 0;
    NSScreen* screen = [[s_Dialog window] screen];
    NSArray* screens = [NSScreen screens];
    if (screen == nil || [screens count] == 0)
        return false;
    // The window system's frames have their origin at the bottom left of the first screen; the
    // display space has it at the top left of the main display.
    const NSRect frame = [screen frame];
    const CGFloat firstHeight = [(NSScreen*)[screens objectAtIndex:0] frame].size.height;
    x = frame.origin.x + frame.size.width / 2;
    y = firstHeight - (frame.origin.y + frame.size.height / 2);
    return true;
}

bool CocoaPlatform::ShowKeyConfigWindow(const std::string& prompt)
{
    @autoreleasepool
    {
        KeyConfig* owner = [[KeyConfig alloc] init];
        NSArray* objects = nil;
        if (![[NSBundle mainBundle] loadNibNamed:@"KeyConfig" owner:owner topLevelObjects:&objects] ||
            [owner window] == nil)
            return false;
        s_KeyConfig = owner;
        s_KeyConfigObjects = objects;
        [owner showPrompt:CocoaStringFromUTF8(prompt)];
        return true;
    }
}

void CocoaPlatform::BeginKeyConfigSession()
{
    NSWindow* window = [s_KeyConfig window];
    if (window != nil && s_KeyConfigSession == nullptr)
        s_KeyConfigSession = [NSApp beginModalSessionForWindow:window];
}

void CocoaPlatform::RunKeyConfigSessionOnce()
{
    if (s_KeyConfigSession != nullptr)
        [NSApp runModalSession:s_KeyConfigSession];
    else
    {
        // No window: the capture still keeps the window system's events flowing.
        @autoreleasepool
        {
            NSEvent* event = [NSApp nextEventMatchingMask:NSEventMaskAny
                                                untilDate:[NSDate distantPast]
                                                   inMode:NSDefaultRunLoopMode
                                                  dequeue:YES];
            if (event != nil)
                [NSApp sendEvent:event];
        }
    }
}

void CocoaPlatform::EndKeyConfigSession()
{
    if (s_KeyConfigSession != nullptr)
        [NSApp endModalSession:s_KeyConfigSession];
    s_KeyConfigSession = nullptr;
}

void CocoaPlatform::CloseKeyConfigWindow()
{
    [[s_KeyConfig window] close];
    s_KeyConfig = nil;
    s_KeyConfigObjects = nil;
}
