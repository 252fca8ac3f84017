#pragma once
// Joysticks and gamepads through HID: the kept devices with their elements numbered as the engine's
// joystick axes and buttons, and the read of each tick that turns their queued values into
// joystick positions and button keys. The list is rebuilt (by the device-watch thread on the
// platform's arrivals and removals) under its lock; the reads are the main thread's.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/MacPlatform.h"

// The input elements taken of one device; a device listing more is cut at this many.
constexpr int kMaxHIDElementsPerDevice = 1024;

struct tHIDElement
{
    MacPlatform::HIDObject element = 0;
    int usage = 0;
    int usagePage = 1;
    // 2 button, 3 axis.
    int type = 0;
    int32_t logicalMin = 0, logicalMax = 0;
    std::string name;
    // The joystick axis number (a hat owns it and the next), or -1.
    int32_t axisIndex = -1;
    // 0-19, or -1.
    int32_t buttonIndex = -1;
    // A button value was passed on this frame.
    int32_t latched = 0;
    int32_t value = 0;
};

struct tHIDDevice
{
    MacPlatform::HIDObject device = 0;
    // 1, 2, ... for joysticks and gamepads in list order; -1 for mice and keyboards.
    int32_t joystickIndex = -1;
    // 2 mouse, 4 joystick, 5 gamepad, 6 keyboard.
    int usage = 0;
    std::vector<tHIDElement> elements;
    std::string manufacturer, product;
};

// The list rebuilt from the platform's HID Utilities list: the old one emptied and released, the
// mice, joysticks, gamepads and keyboards kept and queued, and the next read told to reset input.
void RebuildHIDDevices(MacPlatform& platform);
// A copy of the kept devices, taken under the lock.
std::vector<tHIDDevice> GetHIDDevices();
// Empties the list (at shutdown).
void ClearHIDDevices(MacPlatform& platform);

// Each tick while active: releases, then the queued values of every joystick and gamepad.
void InputReadJoysticks(MacPlatform& platform);
// Drains the HID mice's queues: their X and Y values summed (X by 0.5, Y by -0.5) into the sums,
// and with readButtons their first three buttons set as mouse keys. True once any HID mouse has
// reported a movement (until the next reset): the mouse's motion is then HID's alone.
bool ReadHIDMice(MacPlatform& platform, float& sumX, float& sumY, bool readButtons);
// The key configuration's keyboard read: the HID keyboards' values (a key passed on once a frame),
// then the window server's pressed keys; a key the window server holds that the HID path missed
// makes the HID path unreliable until the next reset, and from then on the window server alone
// counts. Nothing reaches the keys while a focused text field eats key presses.
void InputReadKeyboardState(MacPlatform& platform);
// Drops every pending value, forgets that a HID mouse moved, and resets the input manager's axes.
void ResetHIDInput(MacPlatform& platform);
// Takes every pending value of every device and drops it, under the list's lock.
void ClearInputEvents(MacPlatform& platform);

// One name per joystick or gamepad in joystick order: the manufacturer, a space, the product.
void GetJoystickNames(std::vector<std::string>& names);
// The axis element's name and the product's; "joystick %d axis %d" ("joystick axis %d" for joystick
// 0) when no joystick has that axis.
std::string GetJoystickAxisName(int joystick, int axis);
// The mouse buttons' names, a joystick button's element and product names, else the key's name.
std::string GetNiceKeyname(int key);
