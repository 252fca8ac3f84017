// Displays for the screen manager: modes and their switch, capture, the display link's refresh
// period, screen-parameter changes, and the cursor's visibility, position and coupling.
#import <AppKit/AppKit.h>
#import <CoreVideo/CoreVideo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

namespace
{
// The pixel encoding of a mode is deprecated API with no replacement for the question asked here.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
bool IsThirtyTwoBitMode(CGDisplayModeRef mode)
{
    CFStringRef encoding = CGDisplayModeCopyPixelEncoding(mode);
    if (encoding == nullptr)
        return false;
    const bool is32 = CFStringCompare(encoding, CFSTR(IO32BitDirectPixels), 0) == kCFCompareEqualTo;
    CFRelease(encoding);
    return is32;
}
#pragma clang diagnostic pop

MacPlatform::DisplayMode DescribeMode(CGDisplayModeRef mode)
{
    MacPlatform::DisplayMode described;
    described.width = static_cast<int>(CGDisplayModeGetWidth(mode));
    described.height = static_cast<int>(CGDisplayModeGetHeight(mode));
    const double rate = CGDisplayModeGetRefreshRate(mode);
    described.refreshRate = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
    described.is32Bit = IsThirtyTwoBitMode(mode);
    return described;
}

// Every mode of the display as the system lists them; null when the display gives no list.
CFArrayRef CopyModes(CGDirectDisplayID display)
{
    return CGDisplayCopyAllDisplayModes(display, nullptr);
}

std::vector<id> s_ScreenObservers;
bool s_ObserversTeardownAdded = false;
} // namespace

bool CocoaPlatform::GetMainDisplayMode(int& width, int& height, double& refreshRate)
{
    width = height = 0;
    refreshRate = 0.0;
    CGDisplayModeRef mode = CGDisplayCopyDisplayMode(CGMainDisplayID());
    if (mode == nullptr)
        return false;
    width = static_cast<int>(CGDisplayModeGetPixelWidth(mode));
    height = static_cast<int>(CGDisplayModeGetPixelHeight(mode));
    const double rate = CGDisplayModeGetRefreshRate(mode);
    refreshRate = std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
    CGDisplayModeRelease(mode);
    return true;
}

uint32_t CocoaPlatform::GetMainDisplayID()
{
    return CGMainDisplayID();
}

bool CocoaPlatform::GetDisplayMode(uint32_t display, int& width, int& height, double& refreshRate)
{
    width = height = 0;
    refreshRate = 0.0;
    CGDisplayModeRef mode = CGDisplayCopyDisplayMode(display);
    if (mode == nullptr)
        return false;
    const DisplayMode described = DescribeMode(mode);
    CGDisplayModeRelease(mode);
    width = described.width;
    height = described.height;
    refreshRate = described.refreshRate;
    return true;
}

bool CocoaPlatform::CopyAllDisplayModes(uint32_t display, std::vector<DisplayMode>& modes)
{
    modes.clear();
    CFArrayRef list = CopyModes(display);
    if (list == nullptr)
        return false;
    const CFIndex count = CFArrayGetCount(list);
    modes.reserve(static_cast<size_t>(count));
    for (CFIndex i = 0; i < count; ++i)
    {
        CGDisplayModeRef mode = (CGDisplayModeRef)CFArrayGetValueAtIndex(list, i);
        if (mode != nullptr)
            modes.push_back(DescribeMode(mode));
    }
    CFRelease(list);
    return true;
}

void CocoaPlatform::GetDisplayBounds(uint32_t display, double& x, double& y, double& width, double& height)
{
    const CGRect bounds = CGDisplayBounds(display);
    x = bounds.origin.x;
    y = bounds.origin.y;
    width = bounds.size.width;
    height = bounds.size.height;
}

bool CocoaPlatform::GetDisplayAtPoint(double x, double y, uint32_t& display)
{
    display = 0;
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    CGDirectDisplayID found = kCGNullDirectDisplay;
    uint32_t count = 0;
    if (CGGetDisplaysWithPoint(CGPointMake(x, y), 1, &found, &count) != kCGErrorSuccess || count == 0)
        return false;
    display = found;
    return true;
}

double CocoaPlatform::GetDisplayPhysicalWidth(uint32_t display)
{
    const CGSize size = CGDisplayScreenSize(display);
    return std::isfinite(size.width) && size.width > 0.0 ? size.width : 0.0;
}

void CocoaPlatform::CaptureAllDisplays()
{
    const CGError error = CGCaptureAllDisplays();
    if (error != kCGErrorSuccess)
        NSLog(@"Capturing the displays failed: %d", static_cast<int>(error));
}

void CocoaPlatform::ReleaseAllDisplays()
{
    CGReleaseAllDisplays();
}

bool CocoaPlatform::SetDisplayMode(uint32_t display, const DisplayMode& wanted)
{
    CFArrayRef list = CopyModes(display);
    if (list == nullptr)
        return false;
    // Of the modes that match, the last one, as the screen manager chose it from the same list.
    CGDisplayModeRef chosen = nullptr;
    const CFIndex count = CFArrayGetCount(list);
    for (CFIndex i = 0; i < count; ++i)
    {
        CGDisplayModeRef mode = (CGDisplayModeRef)CFArrayGetValueAtIndex(list, i);
        if (mode == nullptr)
            continue;
        const DisplayMode described = DescribeMode(mode);
        if (described.width == wanted.width && described.height == wanted.height &&
            described.is32Bit == wanted.is32Bit && described.refreshRate == wanted.refreshRate)
            chosen = mode;
    }
    const bool switched = chosen != nullptr && CGDisplaySetDisplayMode(display, chosen, nullptr) == kCGErrorSuccess;
    CFRelease(list);
    return switched;
}

bool CocoaPlatform::GetDisplayLinkRefreshPeriod(uint32_t display, int64_t& timeValue, int32_t& timeScale,
                                                bool& indefinite)
{
    timeValue = 0;
    timeScale = 0;
    indefinite = true;
    CVDisplayLinkRef link = nullptr;
    if (CVDisplayLinkCreateWithCGDisplay(display, &link) != kCVReturnSuccess || link == nullptr)
        return false;
    const CVTime period = CVDisplayLinkGetNominalOutputVideoRefreshPeriod(link);
    CVDisplayLinkRelease(link);
    timeValue = period.timeValue;
    timeScale = period.timeScale;
    indefinite = (period.flags & kCVTimeIsIndefinite) != 0;
    return true;
}

void CocoaPlatform::ObserveScreenParameters(std::function<void()> changed)
{
    if (!changed)
        return;
    std::function<void()> callback = std::move(changed);
    id observer = [[NSNotificationCenter defaultCenter]
        addObserverForName:NSApplicationDidChangeScreenParametersNotification
                    object:nil
                     queue:[NSOperationQueue mainQueue]
                usingBlock:^(NSNotification*) {
                    callback();
                }];
    if (observer == nil)
        return;
    s_ScreenObservers.push_back(observer);
    if (!s_ObserversTeardownAdded)
    {
        s_ObserversTeardownAdded = true;
        AddTeardown([] {
            for (id each : s_ScreenObservers)
                [[NSNotificationCenter defaultCenter] removeObserver:each];
            s_ScreenObservers.clear();
            s_ObserversTeardownAdded = false;
        });
    }
}

void CocoaPlatform::ShowCursor(bool show)
{
    // Counted by the system: the screen manager asks only when the state changes.
    if (show)
        CGDisplayShowCursor(kCGDirectMainDisplay);
    else
        CGDisplayHideCursor(kCGDirectMainDisplay);
}

void CocoaPlatform::WarpMouseCursor(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    CGWarpMouseCursorPosition(CGPointMake(x, y));
}

void CocoaPlatform::AssociateMouseAndCursor(bool associate)
{
    CGAssociateMouseAndMouseCursorPosition(associate ? true : false);
}
