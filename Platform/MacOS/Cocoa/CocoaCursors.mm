// System cursors made from a texture's pixels, the arrow cursor and the active one.
#include <cstring>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

MacPlatform::CursorObject CocoaPlatform::CreateCursor(const std::vector<uint8_t>& rgba, int width, int height,
    double hotspotX, double hotspotY)
{
    if (width <= 0 || height <= 0 || rgba.size() / 4 / size_t(width) < size_t(height))
        return 0; // fewer pixels than the size claims
    @autoreleasepool
    {
        const NSInteger rowBytes = NSInteger(width) * 4;
        // No planes given: the representation owns its buffer, which the pixels are copied into.
        NSBitmapImageRep* bitmap = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                                                           pixelsWide:width
                                                                           pixelsHigh:height
                                                                        bitsPerSample:8
                                                                      samplesPerPixel:4
                                                                             hasAlpha:YES
                                                                             isPlanar:NO
                                                                       colorSpaceName:NSCalibratedRGBColorSpace
                                                                         bitmapFormat:NSBitmapFormat(2)
                                                                          bytesPerRow:rowBytes
                                                                         bitsPerPixel:32];
        if (bitmap == nil || [bitmap bitmapData] == nullptr)
            return 0;
        memcpy([bitmap bitmapData], rgba.data(), size_t(rowBytes) * size_t(height));
        NSImage* image = [[NSImage alloc] initWithSize:NSMakeSize(width, height)];
        [image addRepresentation:bitmap];
        NSCursor* cursor = [[NSCursor alloc] initWithImage:image hotSpot:NSMakePoint(hotspotX, hotspotY)];
        if (cursor == nil)
            return 0;
        return RegisterObject(CFBridgingRetain(cursor));
    }
}

MacPlatform::CursorObject CocoaPlatform::GetArrowCursor()
{
    // One id for the process: the arrow is never released by the shell.
    static CursorObject s_Arrow = 0;
    if (s_Arrow == 0 || LookupObject(s_Arrow) == nullptr)
        s_Arrow = RegisterObject(CFBridgingRetain([NSCursor arrowCursor]));
    return s_Arrow;
}

void CocoaPlatform::SetActiveCursor(CursorObject cursor)
{
    NSCursor* object = CocoaLookup<NSCursor>(cursor);
    if (object != nil)
        [object set];
}

void CocoaPlatform::ReleaseCursor(CursorObject cursor)
{
    if (cursor == 0 || cursor == GetArrowCursor() || CocoaLookup<NSCursor>(cursor) == nil)
        return;
    UnregisterObject(cursor);
}
