#pragma once
// The player window's input pump and the platform's input entry points: once per tick
// InputProcess polls the joysticks, drains the X event queue (keys, buttons, wheel, free and
// locked pointer motion, focus, resize, selection requests, the window manager's close request)
// and publishes the tick's mouse motion, scroll and position to the input manager. Main thread.
#include <string>

#include "Runtime/Core/Math/Vector3.h"

// The X event classes of the player window: key and button presses and releases, leaving,
// pointer motion, exposure, structure and focus changes.
constexpr long kPlayerWindowInputMask = 0x22806F;

// Zeroes the motion and position state, builds the key-symbol table and imports the controller
// configurations. Every call repeats the whole set-up.
void InputInit();
void InputShutdown();
// Does nothing until ResetInput has cached the screen manager's display.
void InputProcess();
// Caches the screen manager's display and window, zeroes the motion accumulators (the wheel's
// stay), selects the input events on the window and resets the input manager's axes.
void ResetInput();
void ResetInputAfterPause();
// True once after InputProcess met the window manager's close request for the player window; the
// main loop then runs its quit handling.
bool TakeWindowCloseRequest();
// Installs InputInit, ResetInput, ResetInputAfterPause and the mapped-controller query as the
// engine's platform input operations (before the managed runtime starts, so that the script call
// of that query is registered).
void InstallLinuxPlatformInput();

// "Left Mouse", "Right Mouse", "Middle Mouse" for 323..325, else the key's name.
std::string GetNiceKeyname(int keyCode);

// Desktop answers to the touch and motion-sensor queries.
Vector3f GetAcceleration();
bool GetMousePresent();
int GetTouchCount();
bool GetTouch(int index, void* touch);
bool IsTouchPressureSupported();
bool IsStylusTouchSupported();
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);
