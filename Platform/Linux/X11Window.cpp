#include "Platform/Linux/X11Window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/PngDecoder.h"

namespace
{
XSizeHints* s_SavedSizeHints = nullptr;

const unsigned long kWindowValueMask = CWBackPixel | CWBorderPixel | CWEventMask | CWColormap;
const long kWindowEventMask = StructureNotifyMask | VisibilityChangeMask | FocusChangeMask;

XSetWindowAttributes PlayerWindowAttributes(Display* display, Window root, Visual* visual)
{
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = 51;
    attributes.border_pixel = 0;
    attributes.event_mask = kWindowEventMask;
    attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
    return attributes;
}

// Sends a _NET_WM_STATE change for the window to the root, as the window-manager protocol asks.
void SendWindowState(Display* display, Window window, long action, Atom first, Atom second)
{
    const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = long(first);
    event.xclient.data.l[2] = long(second);
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void SetMinimumSizeHints(XSizeHints* hints)
{
    hints->flags = USPosition | PMinSize;
    hints->min_width = 100;
    hints->min_height = 100;
}

void RegisterDeleteProtocol(Display* display, Window window)
{
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    if (deleteWindow != None)
        XSetWMProtocols(display, window, &deleteWindow, 1);
}

size_t ReadFromFile(void* userData, void* destination, size_t size)
{
    return fread(destination, 1, size, static_cast<FILE*>(userData));
}

// The icon pixmap: the pixels in a 32-bit-deep pixmap. The GC is made for the pixmap itself: a
// GC of a root window of another depth cannot draw into it (BadMatch).
Pixmap CreateIconPixmap(Display* display, Window window, Visual* visual, const WindowIconData& icon,
                        const ImagePixels& bgra)
{
    const size_t bytes = bgra.size();
    char* data = static_cast<char*>(malloc(bytes));
    if (data == nullptr)
        return None;
    memcpy(data, bgra.data(), bytes);
    XImage* image = XCreateImage(display, visual, 32, ZPixmap, 0, data, unsigned(icon.width), unsigned(icon.height), 8,
                                 icon.width * 4);
    if (image == nullptr)
    {
        free(data);
        return None;
    }
    const Pixmap pixmap = XCreatePixmap(display, window, unsigned(icon.width), unsigned(icon.height), 32);
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(icon.width), unsigned(icon.height));
    XFreeGC(display, gc);
    XDestroyImage(image); // frees data
    return pixmap;
}

bool DecodePng(const char* path, PngDecoder& decoder)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    decoder.SetReadFunc(file, ReadFromFile);
    const bool ok = decoder.Decode();
    fclose(file);
    return ok && !decoder.HasError();
}

void BuildIconData(const PngDecoder& decoder, WindowIconData& icon)
{
    icon.width = decoder.GetWidth();
    icon.height = decoder.GetHeight();
    const ImagePixels& pixels = decoder.GetPixels();
    const size_t count = size_t(icon.width) * size_t(icon.height);
    icon.netWmIcon.resize(2 + count);
    icon.netWmIcon[0] = static_cast<unsigned long>(icon.width);
    icon.netWmIcon[1] = static_cast<unsigned long>(icon.height);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = &pixels[i * 4];
        icon.netWmIcon[2 + i] = static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
                                (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
    }
    const size_t stride = size_t(icon.width + 7) / 8;
    const bool opaque = decoder.GetColorType() == PngDecoder::kColorTypeRGB;
    icon.mask.assign(stride * size_t(icon.height), opaque ? 0xFF : 0x00);
    if (opaque)
        return;
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x)
            if (pixels[(size_t(y) * size_t(icon.width) + size_t(x)) * 4 + 3] != 0)
                icon.mask[size_t(y) * stride + size_t(x) / 8] |= uint8_t(1u << (x % 8));
}
} // namespace

bool LoadWindowIcon(const char* path, WindowIconData& icon)
{
    icon = WindowIconData();
    if (path == nullptr || path[0] == '\0')
        return false;
    PngDecoder decoder;
    if (!DecodePng(path, decoder))
        return false;
    BuildIconData(decoder, icon);
    return true;
}

Display* OpenDisplay(const char* name)
{
    return XOpenDisplay(name);
}

void CloseDisplay(Display* display)
{
    XCloseDisplay(display);
}

int HandleXError(Display* display, XErrorEvent* error)
{
    char text[8192];
    text[0] = '\0';
    XGetErrorText(display, error->error_code, text, sizeof(text));
    printf_console("XError: %s (error %u, opcode %u/%u, serial %lu, XID %08lx, display %p\n", text,
                   unsigned(error->error_code), unsigned(error->request_code), unsigned(error->minor_code),
                   error->serial, error->resourceid, static_cast<void*>(display));
    return 0;
}

void InstallXErrorHandler()
{
    XSetErrorHandler(HandleXError);
}

Window CreatePlayerWindow(Display* display, XVisualInfo* visual, const char* title, int x, int y, int width, int height,
                          bool fullscreen, bool hidden, const char* iconPath, bool popup)
{
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes = PlayerWindowAttributes(display, root, visual->visual);
    const Window window = XCreateWindow(display, root, x, y, unsigned(width), unsigned(height), 0, visual->depth,
                                        InputOutput, visual->visual, kWindowValueMask, &attributes);

    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    XSizeHints* sizeHints = XAllocSizeHints();
    SetMinimumSizeHints(sizeHints);
    XTextProperty windowName;
    char* names[1] = {const_cast<char*>(title != nullptr ? title : "")};
    XStringListToTextProperty(names, 1, &windowName);

    WindowIconData icon;
    if (iconPath != nullptr && iconPath[0] != '\0')
    {
        PngDecoder decoder;
        if (DecodePng(iconPath, decoder))
        {
            BuildIconData(decoder, icon);
            wmHints->flags |= IconPixmapHint | IconMaskHint;
            wmHints->icon_pixmap = CreateIconPixmap(display, window, visual->visual, icon, decoder.GetPixels());
            wmHints->icon_mask = XCreateBitmapFromData(display, window, reinterpret_cast<const char*>(icon.mask.data()),
                                                       unsigned(icon.width), unsigned(icon.height));
            const Atom netWmIcon = XInternAtom(display, "_NET_WM_ICON", False);
            XChangeProperty(display, window, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(icon.netWmIcon.data()), int(icon.netWmIcon.size()));
        }
    }

    XSetWMProperties(display, window, &windowName, nullptr, nullptr, 0, sizeHints, wmHints, nullptr);
    XFree(windowName.value);
    XFree(sizeHints);
    XFree(wmHints);
    RegisterDeleteProtocol(display, window);

    if (hidden)
        return window;
    if (fullscreen)
    {
        SetWindowFullscreen(display, window, true);
        XMapWindow(display, window);
        XFlush(display);
        SetWindowFullscreen(display, window, true);
        return window;
    }
    if (popup)
    {
        const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", True);
        if (motif != None)
        {
            const long hints[5] = {2, 0, 0, 0, 0};
            XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(hints), 5);
        }
        else
        {
            const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
            const Atom splash = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
            XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&splash), 1);
        }
    }
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

Window CreateFullscreenWindow(Display* display, XVisualInfo* visual, int screen, int x, int y, int width, int height)
{
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes = PlayerWindowAttributes(display, root, visual->visual);
    const Window window = XCreateWindow(display, root, x, y, unsigned(width), unsigned(height), 0, visual->depth,
                                        InputOutput, visual->visual, kWindowValueMask, &attributes);
    XSizeHints* sizeHints = XAllocSizeHints();
    SetMinimumSizeHints(sizeHints);
    XSetWMNormalHints(display, window, sizeHints);
    XFree(sizeHints);
    RegisterDeleteProtocol(display, window);
    SetWindowFullscreen(display, window, true);
    XMapWindow(display, window);
    XFlush(display);
    return window;
}

Window CreateDialogWindow(Display* display, const char* title)
{
    int centerX = 0, centerY = 0;
    GetScreenCenter(display, &centerX, &centerY);
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = 0x292929;
    attributes.border_pixel = 0;
    attributes.event_mask = KeyPressMask | ButtonPressMask;
    const Window window = XCreateWindow(display, root, centerX - 160, centerY - 120, 320, 240, 0, 24, InputOutput,
                                        CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XWMHints* wmHints = XAllocWMHints();
    wmHints->flags = InputHint | StateHint | IconPixmapHint | IconMaskHint;
    wmHints->input = True;
    wmHints->initial_state = NormalState;
    wmHints->icon_pixmap = None;
    wmHints->icon_mask = None;
    XSetWMHints(display, window, wmHints);
    XFree(wmHints);
    XStoreName(display, window, title != nullptr ? title : "");
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    return window;
}

void SetWindowFullscreen(Display* display, Window window, bool on)
{
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (fullscreen == None)
    {
        // Said once per connection: every mode change asks again, and the answer stays the same.
        // The mark lives in the connection's own context table, which goes with the connection.
        static const XContext s_Reported = XUniqueContext();
        const Window root = DefaultRootWindow(display);
        XPointer mark = nullptr;
        if (XFindContext(display, root, s_Reported, &mark) != 0)
        {
            XSaveContext(display, root, s_Reported, reinterpret_cast<XPointer>(1));
            ErrorString("Current window manager doesn't support fullscreen");
        }
        return;
    }
    SendWindowState(display, window, on ? 1 : 0, fullscreen, 0);
    XFlush(display);
}

void ResizeWindow(Display* display, Window window, int width, int height)
{
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", True);
    SendWindowState(display, window, 0, horizontal, vertical);
    XResizeWindow(display, window, unsigned(width), unsigned(height));
    XFlush(display);
}

void FixWindowSize(Display* display, Window window, int width, int height)
{
    XSizeHints* hints = XAllocSizeHints();
    if (s_SavedSizeHints == nullptr)
    {
        long supplied = 0;
        if (XGetWMNormalHints(display, window, hints, &supplied) != 0)
        {
            s_SavedSizeHints = XAllocSizeHints();
            *s_SavedSizeHints = *hints;
        }
    }
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    hints->flags |= PMinSize | PMaxSize;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    XFlush(display);
}

void RestoreWindowSizeHints(Display* display, Window window)
{
    if (s_SavedSizeHints != nullptr)
        XSetWMNormalHints(display, window, s_SavedSizeHints);
}

void ResetSavedWindowSizeHints()
{
    if (s_SavedSizeHints != nullptr)
        XFree(s_SavedSizeHints);
    s_SavedSizeHints = nullptr;
}

void SetWindowTitle(Display* display, Window window, const char* text)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text),
                    int(strlen(text)));
    XFlush(display);
}

void MapWindow(Display* display, Window window)
{
    XMapWindow(display, window);
    XFlush(display);
}

void UnmapWindow(Display* display, Window window)
{
    XUnmapWindow(display, window);
    XFlush(display);
}

void RaiseWindow(Display* display, Window window)
{
    XRaiseWindow(display, window);
    XFlush(display);
}

void DestroyWindow(Display* display, Window window)
{
    XDestroyWindow(display, window);
    XFlush(display);
}

void MoveWindow(Display* display, Window window, int x, int y)
{
    XMoveWindow(display, window, x, y);
}

void SelectInput(Display* display, Window window, long mask)
{
    XSelectInput(display, window, mask);
}

void GetWindowSize(Display* display, Window window, int* width, int* height)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0)
        return;
    *width = attributes.width;
    *height = attributes.height;
}

Window GetInputFocusWindow(Display* display)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

Window GetScreenRoot(Display* display)
{
    return DefaultRootWindow(display);
}

void GetScreenCenter(Display* display, int* x, int* y)
{
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    *x = height > 0 && width / height >= 2 ? width / 4 : width / 2;
    *y = height / 2;
}

bool GetMonitorPosition(Display* display, int index, int* x, int* y)
{
    XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
    if (resources == nullptr)
        return false;
    if (index < 0 || index >= resources->ncrtc)
    {
        XRRFreeScreenResources(resources);
        return false;
    }
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[index]);
    XRRFreeScreenResources(resources);
    if (crtc == nullptr)
        return false;
    *x = crtc->x;
    *y = crtc->y;
    XRRFreeCrtcInfo(crtc);
    return true;
}

void SetDetectableAutoRepeat(Display* display)
{
    XkbSetDetectableAutoRepeat(display, True, nullptr);
}

void ResetScreenSaver(Display* display)
{
    XForceScreenSaver(display, ScreenSaverReset);
}

void ActivateScreenSaver(Display* display)
{
    XForceScreenSaver(display, ScreenSaverActive);
}

void SetCursorVisible(Display* display, Window window, bool visible)
{
    if (visible)
    {
        XUndefineCursor(display, window);
        XFlush(display);
        return;
    }
    static const char kEmpty[1] = {0};
    const Pixmap bitmap = XCreateBitmapFromData(display, window, kEmpty, 1, 1);
    XColor black;
    memset(&black, 0, sizeof(black));
    const Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
    XDefineCursor(display, window, cursor);
    XFreePixmap(display, bitmap);
    XFreeCursor(display, cursor);
    XFlush(display);
}

void DefineCursor(Display* display, Window window, Cursor cursor)
{
    XDefineCursor(display, window, cursor);
    XFlush(display);
}

void WarpPointer(Display* display, Window window, int width, int height)
{
    XWarpPointer(display, None, window, 0, 0, 0, 0, width >> 1, height >> 1);
    XFlush(display);
}

bool ConfinePointer(Display* display, Window window)
{
    const int result = XGrabPointer(display, window, True, 0, GrabModeAsync, GrabModeAsync, window, None, CurrentTime);
    XFlush(display);
    return result == GrabSuccess;
}

void UngrabPointer(Display* display)
{
    XUngrabPointer(display, CurrentTime);
}

int EventSize()
{
    return 192;
}

int PendingEvents(Display* display)
{
    return XPending(display);
}

int QueuedEvents(Display* display)
{
    return XQLength(display);
}

void NextEvent(Display* display, XEvent* event)
{
    XNextEvent(display, event);
}

bool CheckWindowEvent(Display* display, Window window, long mask, XEvent* event)
{
    return XCheckWindowEvent(display, window, mask, event) != 0;
}

bool CheckTypedWindowEvent(Display* display, Window window, int type, XEvent* event)
{
    return XCheckTypedWindowEvent(display, window, type, event) != 0;
}

bool IsDeleteWindowMessage(Display* display, const XEvent* event)
{
    if (event->type != ClientMessage || event->xclient.format != 32)
        return false;
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    return deleteWindow != None && Atom(event->xclient.data.l[0]) == deleteWindow;
}
