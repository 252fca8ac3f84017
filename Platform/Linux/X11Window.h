#pragma once
// Free functions over Xlib, Xkb and XRandR through which the shell talks to the X server: the
// error handler, the player, fullscreen and dialog windows, window-manager requests, size hints,
// pointer grab and warp, cursors, the screen saver, monitor positions and the event queue. Each
// takes the connection (and window) it works on; the only state kept is the first saved size
// hints. Main thread; requests that change what the user sees are flushed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

Display* OpenDisplay(const char* name);
void CloseDisplay(Display* display);
int HandleXError(Display* display, XErrorEvent* error);
void InstallXErrorHandler();

Window CreatePlayerWindow(Display* display, XVisualInfo* visual, const char* title, int x, int y, int width, int height,
                          bool fullscreen, bool hidden, const char* iconPath, bool popup);
Window CreateFullscreenWindow(Display* display, XVisualInfo* visual, int screen, int x, int y, int width, int height);
Window CreateDialogWindow(Display* display, const char* title);
void SetWindowFullscreen(Display* display, Window window, bool on);
void ResizeWindow(Display* display, Window window, int width, int height);
// Pins the window's size (min = max); the first call keeps a copy of the window's hints.
void FixWindowSize(Display* display, Window window, int width, int height);
void RestoreWindowSizeHints(Display* display, Window window);
void SetWindowTitle(Display* display, Window window, const char* text);
void MapWindow(Display* display, Window window);
void UnmapWindow(Display* display, Window window);
void RaiseWindow(Display* display, Window window);
void DestroyWindow(Display* display, Window window);
void MoveWindow(Display* display, Window window, int x, int y);
void SelectInput(Display* display, Window window, long mask);
void GetWindowSize(Display* display, Window window, int* width, int* height);
Window GetInputFocusWindow(Display* display);
Window GetScreenRoot(Display* display);
void GetScreenCenter(Display* display, int* x, int* y);
bool GetMonitorPosition(Display* display, int index, int* x, int* y);
void SetDetectableAutoRepeat(Display* display);
void ResetScreenSaver(Display* display);
void ActivateScreenSaver(Display* display);
void SetCursorVisible(Display* display, Window window, bool visible);
void DefineCursor(Display* display, Window window, Cursor cursor);
void WarpPointer(Display* display, Window window, int width, int height);
bool ConfinePointer(Display* display, Window window);
void UngrabPointer(Display* display);
int EventSize();
int PendingEvents(Display* display);
// Events already read into the client's queue: no flush, no look at the connection.
int QueuedEvents(Display* display);
void NextEvent(Display* display, XEvent* event);
bool CheckWindowEvent(Display* display, Window window, long mask, XEvent* event);
bool CheckTypedWindowEvent(Display* display, Window window, int type, XEvent* event);
bool IsDeleteWindowMessage(Display* display, const XEvent* event);

// The window icon made from a decoded image: the _NET_WM_ICON words (width, height, then one
// A R G B word per pixel) and the mask bits ((width + 7) / 8 bytes a row, least significant bit
// first; all set for an image without alpha).
struct WindowIconData
{
    int width = 0;
    int height = 0;
    std::vector<unsigned long> netWmIcon;
    std::vector<uint8_t> mask;
};
// Decodes the PNG file into icon data; false when the file is missing or is not a valid PNG.
bool LoadWindowIcon(const char* path, WindowIconData& icon);
// For tests: forgets the saved size hints.
void ResetSavedWindowSizeHints();
