#pragma once
// The shell's X input connection: the display, input method and input context that key lookups
// use. The screen manager opens its own connection for the window. Main thread.

// Enables Xlib thread support, then opens the default display, its input method and context.
// Without an X server (no DISPLAY, headless machines, "nographics" runs) it logs and goes on
// with no connection; later calls for the same DISPLAY neither retry nor log again until the next
// CloseX11Display. Does nothing once the connection exists.
void OpenX11Display();
// Closes the input context, method and connection.
void CloseX11Display();
// Null when no connection could be opened.
void* GetX11InputDisplay();
bool HasX11InputContext();
// The input context of the connection, for key lookups; null without one.
struct _XIC;
_XIC* GetX11InputContext();
