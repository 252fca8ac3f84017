#pragma once
// The vocabulary between X11 input and the engine's input events: accessors for the fields of an
// X event, the table from X key symbols to engine key codes, the key lookup that yields key code,
// typed text and character, and the builders of engine key, scroll and mouse events. The input
// pump decides which X events become which engine events. Main thread.
#include <X11/Xlib.h>

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

class InputEvent;

int GetEventType(const XEvent* event);
Window GetEventWindow(const XEvent* event);
Time GetEventTime(const XEvent* event);
unsigned GetEventState(const XEvent* event);
// X button 1 (left) -> 0, 3 (right) -> 1, every other number unchanged (2 middle, 4..7 the wheel).
int GetEventButton(const XEvent* event);
// Window-relative pointer position of a key, button, motion or crossing event.
Vector2f GetEventPosition(const XEvent* event);
void GetConfigureSize(const XEvent* event, int* width, int* height, uint64_t* serial);

bool IsShiftDown(unsigned state);
bool IsCapsLockOn(unsigned state);
bool IsControlDown(unsigned state);
bool IsAltDown(unsigned state);
bool IsSuperDown(unsigned state);
// The engine modifier flags of an X state: shift, control, alt (Mod1), command (Mod4), caps lock.
int ConvertXModifiers(unsigned state);

// The size of the text buffer TranslateXKey needs: zero-filled by the caller, so the text always
// ends with a zero byte (the lookups write at most 6 bytes; Latin-1 text grows as UTF-8).
constexpr int kXKeyTextBufferSize = 16;

// Fills the key-symbol table once (the first value for a key symbol stays), opening the X input
// connection first when it does not exist yet.
void BuildXKeySymbolTable();
// The engine key code of a key event, 0 when its key symbol has none. text (kXKeyTextBufferSize
// zero-filled bytes) receives the typed text as UTF-8; state the event's modifier state; character
// the typed character (from the text, else a Latin-1 key symbol; keypad keys give their ASCII
// character). A release is looked up like a press. The event's state loses Shift and Lock.
int TranslateXKey(XKeyEvent* event, char* text, unsigned* state, uint16_t* character);

// The builders overwrite the whole event.
void MakeKeyEvent(InputEvent& event, int type, int keyCode, uint16_t character, int modifiers,
                  const Vector2f& position);
void MakeScrollEvent(InputEvent& event, const Vector2f& delta, const Vector2f& position, int modifiers);
// kind 0 pressed, 1 released, 2 moved, 3/9/10 drag, update and perform; others give kIgnore.
// A left press 249 ms after the previous left press is a double click.
void MakeMouseEvent(InputEvent& event, int kind, const Vector2f& position, int button, int modifiers, Time time);

// For tests: forgets the last pointer position and left press.
void ResetMouseEventHistory();
