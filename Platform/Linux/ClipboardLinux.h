#pragma once
// The player's answers to other clients' clipboard requests. The player owns no selection yet, so
// a request is left unanswered. Main thread.
#include <X11/Xlib.h>

void HandleSelectionRequest(const XEvent* event);
