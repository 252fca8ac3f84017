#include "Platform/Linux/X11Display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
Display* s_Display = nullptr;
XIM s_InputMethod = nullptr;
XIC s_InputContext = nullptr;
bool s_ThreadsInitialized = false;
// The display a failed attempt was for: later calls for the same display (the key tables ask
// again) neither retry nor repeat the message.
bool s_OpenFailed = false;
std::string s_FailedDisplayName;

std::string DisplayNameFromEnvironment()
{
    const char* name = getenv("DISPLAY");
    return name != nullptr ? name : "";
}
} // namespace

void OpenX11Display()
{
    if (s_Display != nullptr)
        return;
    if (s_OpenFailed && s_FailedDisplayName == DisplayNameFromEnvironment())
        return;
    if (!s_ThreadsInitialized)
    {
        XInitThreads();
        s_ThreadsInitialized = true;
    }
    s_Display = XOpenDisplay(nullptr);
    if (s_Display == nullptr)
    {
        s_OpenFailed = true;
        s_FailedDisplayName = DisplayNameFromEnvironment();
        // An input method needs a connection: asking for one on a null display crashes.
        printf_console("XOpenDisplay failed - no X input connection, UTF input will misbehave!\n");
        return;
    }
    s_InputMethod = XOpenIM(s_Display, nullptr, nullptr, nullptr);
    if (s_InputMethod == nullptr)
    {
        printf_console("XOpenIM failed - UTF input will misbehave!\n");
        return;
    }
    s_InputContext = XCreateIC(s_InputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, nullptr);
}

void CloseX11Display()
{
    if (s_InputContext != nullptr)
        XDestroyIC(s_InputContext);
    if (s_InputMethod != nullptr)
        XCloseIM(s_InputMethod);
    if (s_Display != nullptr)
        XCloseDisplay(s_Display);
    s_InputContext = nullptr;
    s_InputMethod = nullptr;
    s_Display = nullptr;
    s_OpenFailed = false;
}

void* GetX11InputDisplay()
{
    return s_Display;
}

bool HasX11InputContext()
{
    return s_InputContext != nullptr;
}

_XIC* GetX11InputContext()
{
    return s_InputContext;
}
