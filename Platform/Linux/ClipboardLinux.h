#pragma once
// The engine's system copy buffer as the X CLIPBOARD selection of the player window: copying
// makes the window the selection's owner, which then answers other clients' requests; pasting
// asks the owner for UTF-8 text (else Latin-1 text) and waits up to a second for its answer.
// Main thread.
#include <X11/Xlib.h>

#include <cstddef>
#include <string>

// The clipboard text; empty without a player window or without text.
std::string GetCopyBuffer();
// Puts the text (its full length) on the clipboard; nothing without a player window.
void SetCopyBuffer(const std::string& text);

// A heap copy (NUL-terminated; the caller frees it with free) and its length, or null when no one
// owns the clipboard or the owner gave no text in time.
char* GetClipboardText(Display* display, Window window, size_t* length);
void SetClipboardText(Display* display, Window window, const char* text, size_t length);
// Forgets the player's text: the window that owned the clipboard has gone with its connection.
void ClearClipboardText();
// Answers a SelectionRequest of the player window: TARGETS, UTF8_STRING and STRING of the
// CLIPBOARD selection while the player holds text; anything else is refused (property None).
void HandleSelectionRequest(const XEvent* event);
