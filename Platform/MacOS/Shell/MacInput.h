#pragma once
// Marrowyn's platform input as the engine calls it (PlatformInput.h): the first enumeration of the
// HID devices at the engine's start, their reset on the engine's reset paths, the list emptied at
// shutdown, and a mouse always present. Installed before the scripting runtime starts, as every
// shell's input is (ShellScripting.h). Main thread.
void InstallMacPlatformInput();
