// URL opening: one URL object handed to Launch Services, never a shell or a command line.
#import <CoreServices/CoreServices.h>

#include "Platform/MacOS/Cocoa/CocoaInternal.h"

bool CocoaPlatform::OpenURLWithSystem(const std::string& url)
{
    // The shell checked the bytes already; the system's parser has the last word. A string that is
    // no UTF-8 makes no CFString, and one the parser refuses makes no URL: nothing is opened.
    CFStringRef text = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(url.data()),
        CFIndex(url.size()), kCFStringEncodingUTF8, false);
    if (text == nullptr)
        return false;
    CFURLRef object = CFURLCreateWithString(kCFAllocatorDefault, text, nullptr);
    CFRelease(text);
    if (object == nullptr)
        return false;
    // No result wanted: the system's own handling of a URL it cannot open is not observed.
    LSOpenCFURLRef(object, nullptr);
    CFRelease(object);
    return true;
}
