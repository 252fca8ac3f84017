#pragma once
// Marrowyn's platform input as the engine calls it (PlatformInput.h): the key maps built and the
// device-watch thread started at the engine's start, the HID devices reset on the engine's reset
// paths, the thread stopped and the list emptied at shutdown, a mouse always present, no touch, and
// the joysticks' names. Installed before the scripting runtime starts, as every shell's input is
// (ShellScripting.h). Main thread, but for the device-watch thread's rebuilds.
#include <string>

class MacPlatform;

void InstallMacPlatformInput();

// The platform key-code map: the fixed US-layout entries, overlaid with the characters of the
// current keyboard layout (a character of 128 or above takes the next "world" key from 160), then
// the keypad's entries again. Built at the input's start; a later layout change leaves it.
void InitCocoaScancodeToSDL(MacPlatform& platform);
// The HID keyboard-usage map (fixed).
void InitHIDScancodeToSDL();
// The engine key of a HID keyboard usage; 0 for a usage without one or above 255.
int MapHIDScancodeToSDL(int usage);

// The thread "TavloLookForNewInputDevices": it rebuilds the HID device list once armed and at every
// arrival or removal until stopped; comes back once the first list is made. False (logged) when
// the thread cannot start.
bool StartHIDDeviceWatch(MacPlatform& platform);
// Stops the watch's run loop and waits for the thread; nothing when none runs over the platform.
void StopHIDDeviceWatch(MacPlatform& platform);
