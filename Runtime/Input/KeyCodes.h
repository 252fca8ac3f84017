#pragma once
// The engine's key codes and their names. Every key, mouse button and joystick button has one
// code in 0..569: 8..322 keyboard keys, 323..329 "mouse 0".."mouse 6", 330..349 "joystick button
// 0".."joystick button 19" (any joystick), 350..569 "joystick N button M" (joysticks 1..11,
// buttons 0..19). Code 0 is no key. The tables are built on first use; main thread.
#include <string>

constexpr int kKeyCodeCount = 570;
constexpr int kMouseButtonKeyBase = 323;
constexpr int kAnyJoystickButtonKeyBase = 330;
constexpr int kJoystickButtonKeyBase = 350;
constexpr int kJoystickButtonsPerJoystick = 20;
constexpr int kKeyedJoystickCount = 11;

// The name of a code; empty beyond the table (negative codes included) and for unnamed codes.
const std::string& KeyToString(int keyCode);
// The code of a name (exact, case-sensitive); 0 for the empty name and unknown names.
int StringToKey(const std::string& name);
// "joystick N button M", or "joystick button M" for joystick 0; 0 beyond joystick 11 or button 19.
int JoystickButtonToKey(int joystick, int button);
// Builds the name-to-code map; later calls return at once.
void SetupKeyNameMapping();
