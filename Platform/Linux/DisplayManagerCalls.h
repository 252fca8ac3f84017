#pragma once
// The X and socket-folder calls behind the display listing.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// What the listing asks of X and of the socket folder, behind one table so tests can fake a RandR
// with several outputs and a folder of sockets. The default table is Xlib's (XCB's for the server of
// the socket folder that DISPLAY names) and "/tmp/.X11-unix".
struct DisplayManagerCalls
{
    Display* (*openDisplay)(const char* name);
    int (*closeDisplay)(Display* display);
    Window (*rootWindow)(Display* display);
    Status (*queryVersion)(Display* display, int* major, int* minor);
    XRRScreenResources* (*getScreenResources)(Display* display, Window root);
    void (*freeScreenResources)(XRRScreenResources* resources);
    RROutput (*getOutputPrimary)(Display* display, Window root);
    XRRCrtcInfo* (*getCrtcInfo)(Display* display, XRRScreenResources* resources, RRCrtc crtc);
    void (*freeCrtcInfo)(XRRCrtcInfo* info);
    XRROutputInfo* (*getOutputInfo)(Display* display, XRRScreenResources* resources, RROutput output);
    void (*freeOutputInfo)(XRROutputInfo* info);
    // The socket-folder fallback: the screen count of the named server, with the sizes of up to
    // capacity screens, or -1 when it cannot be reached. Whatever the server does (refuses, hangs
    // up, goes away), the process goes on.
    int (*serverScreens)(const char* name, int* widths, int* heights, int capacity);
    const char* socketFolder;
};
const DisplayManagerCalls& GetDisplayManagerCalls();
// Null restores the default table. The table must outlive its use.
void SetDisplayManagerCalls(const DisplayManagerCalls* calls);
