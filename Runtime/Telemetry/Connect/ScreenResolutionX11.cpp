// The screen resolution fact, alone in its translation unit: Xlib's headers define macros (Bool,
// None, Status, True, False) that no other source may see.
#include <cstdio>
#include <string>

#include <X11/Xlib.h>

#include "Runtime/Telemetry/Connect/PlatformWrapper.h"

namespace TavloEngine
{
namespace PlatformWrapper
{
std::string GetScreenResolution()
{
    // The default display, opened for this ask and closed again; none (headless) gives 0 x 0.
    unsigned width = 0;
    unsigned height = 0;
    if (Display* display = XOpenDisplay(nullptr))
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) != 0)
        {
            width = unsigned(attributes.width);
            height = unsigned(attributes.height);
        }
        XCloseDisplay(display);
    }
    char text[32];
    snprintf(text, sizeof(text), "%u x %u", width, height);
    return text;
}
} // namespace PlatformWrapper
} // namespace TavloEngine
