// Pasteboards through the system's pasteboard manager: each one is a retained reference of the
// platform's object table. The data is copied out byte for byte; the shell decodes it.
#import <ApplicationServices/ApplicationServices.h>
#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>

#include <string>
#include <vector>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

namespace
{
// The pasteboard of an id, checked for its type; null otherwise.
PasteboardRef LookupPasteboard(std::uint64_t pasteboard)
{
    CocoaPlatform* platform = GetCocoaPlatform();
    if (platform == nullptr || pasteboard == 0)
        return nullptr;
    CFTypeRef object = platform->LookupObject(pasteboard);
    if (object == nullptr || CFGetTypeID(object) != PasteboardGetTypeID())
        return nullptr;
    return (PasteboardRef)object;
}

// A string of UTF-8 text; null when it is none.
CFStringRef CreateString(const std::string& text)
{
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

std::string StringOf(CFStringRef string)
{
    if (string == nullptr || CFGetTypeID(string) != CFStringGetTypeID())
        return std::string();
    const CFIndex length = CFStringGetLength(string);
    const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8);
    if (capacity <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(capacity), '\0');
    CFIndex used = 0;
    CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false,
                     reinterpret_cast<UInt8*>(&bytes[0]), capacity, &used);
    bytes.resize(static_cast<size_t>(used));
    return bytes;
}
} // namespace

std::uint64_t CocoaPlatform::PasteboardCreate(const std::string& name)
{
    CFStringRef pasteboardName = CreateString(name);
    if (pasteboardName == nullptr)
        return 0;
    PasteboardRef pasteboard = nullptr;
    const OSStatus status = ::PasteboardCreate(pasteboardName, &pasteboard);
    CFRelease(pasteboardName);
    if (status != noErr || pasteboard == nullptr)
        return 0;
    // The table takes the create's reference.
    return RegisterObject(pasteboard);
}

void CocoaPlatform::PasteboardSynchronize(std::uint64_t pasteboard)
{
    if (PasteboardRef ref = LookupPasteboard(pasteboard))
        ::PasteboardSynchronize(ref);
}

std::vector<MacPlatform::PasteboardItem> CocoaPlatform::PasteboardCopyItems(std::uint64_t pasteboard)
{
    std::vector<PasteboardItem> items;
    PasteboardRef ref = LookupPasteboard(pasteboard);
    if (ref == nullptr)
        return items;
    ItemCount count = 0;
    if (PasteboardGetItemCount(ref, &count) != noErr)
        return items;
    // Items are numbered from 1.
    for (ItemCount index = 1; index <= count; ++index)
    {
        PasteboardItemID item = nullptr;
        if (PasteboardGetItemIdentifier(ref, index, &item) != noErr)
            continue;
        CFArrayRef flavors = nullptr;
        if (PasteboardCopyItemFlavors(ref, item, &flavors) != noErr || flavors == nullptr)
            continue;
        PasteboardItem copied;
        const CFIndex flavorCount = CFArrayGetCount(flavors);
        for (CFIndex f = 0; f < flavorCount; ++f)
        {
            CFStringRef type = (CFStringRef)CFArrayGetValueAtIndex(flavors, f);
            if (type == nullptr || CFGetTypeID(type) != CFStringGetTypeID())
                continue;
            PasteboardFlavor flavor;
            flavor.type = StringOf(type);
            CFDataRef data = nullptr;
            if (PasteboardCopyItemFlavorData(ref, item, type, &data) == noErr && data != nullptr)
            {
                // As many bytes as the data holds: no terminator is looked for or trusted.
                const CFIndex length = CFDataGetLength(data);
                if (length > 0)
                    flavor.data.assign(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                                       static_cast<size_t>(length));
                CFRelease(data);
            }
            copied.push_back(std::move(flavor));
        }
        CFRelease(flavors);
        items.push_back(std::move(copied));
    }
    return items;
}

bool CocoaPlatform::FlavorConformsTo(const std::string& flavor, const std::string& type)
{
    CFStringRef flavorType = CreateString(flavor);
    CFStringRef conformsTo = CreateString(type);
    bool conforms = false;
    if (flavorType != nullptr && conformsTo != nullptr)
    {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
        conforms = UTTypeConformsTo(flavorType, conformsTo);
#pragma clang diagnostic pop
    }
    if (flavorType != nullptr)
        CFRelease(flavorType);
    if (conformsTo != nullptr)
        CFRelease(conformsTo);
    return conforms;
}

void CocoaPlatform::PasteboardClear(std::uint64_t pasteboard)
{
    if (PasteboardRef ref = LookupPasteboard(pasteboard))
        ::PasteboardClear(ref);
}

void CocoaPlatform::PasteboardPutItemFlavor(std::uint64_t pasteboard, std::uint32_t item, const std::string& flavor,
                                            const std::string& data)
{
    PasteboardRef ref = LookupPasteboard(pasteboard);
    if (ref == nullptr || item == 0)
        return;
    CFStringRef flavorType = CreateString(flavor);
    CFDataRef bytes = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(data.data()),
                                   static_cast<CFIndex>(data.size()));
    if (flavorType != nullptr && bytes != nullptr)
    {
        const OSStatus status = ::PasteboardPutItemFlavor(ref, reinterpret_cast<PasteboardItemID>(uintptr_t(item)),
                                                          flavorType, bytes, kPasteboardFlavorNoFlags);
        if (status != noErr)
            NSLog(@"Writing the pasteboard failed: %d", static_cast<int>(status));
    }
    if (flavorType != nullptr)
        CFRelease(flavorType);
    if (bytes != nullptr)
        CFRelease(bytes);
}
