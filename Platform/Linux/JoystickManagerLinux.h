#pragma once
// Which input devices become the player's joysticks, under which numbers, and the per-tick
// hand-over of their axes and buttons to the input manager. At import every controller that a
// mapping string describes is attached through its event node, then every other joystick through
// its joystick node; numbers count up from 1. With libudev the set follows plugging and removal:
// a removed pad keeps its record and number, disconnected, and a new one takes the lowest
// disconnected number (else one past the highest). Without libudev the node names are scanned
// once at import and the set never changes. Records are never removed. Main thread only.
#include <string>
#include <vector>

struct udev_device;

// Builds the joystick set from scratch: mapping strings from SDL_GAMECONTROLLERCONFIG (first 8191
// characters, one per line) and then the built-in table; every open descriptor of the old set is
// released.
void ImportGameControllerConfigs();
// Handles pending hot-plug events (never waits), reads every connected joystick and feeds the
// input manager: 28 positions and 20 buttons per joystick, and the "any joystick" buttons as the
// OR over all of them. Buttons of joysticks without key codes (above 11) set no key.
void PollJoysticks();

// The name of every joystick from 1 to the highest number, connected or not.
void GetJoystickNames(std::vector<std::string>& names);
// "joystick %d axis %d".
std::string GetJoystickAxisName(int joystick, int axis);
// True when the first joystick of that name was attached through its event node with a mapping.
bool IsJoystickPreconfigured(const std::string& name);

// The import's pieces. The attach operations are handed the udev device, its node, the number
// counter (incremented after an attachment) and the mapping string.
using JoystickAttachOperation = void (*)(udev_device* device, const std::string& node, int& counter,
                                         const std::string& configuration);
// Every udev "input" device with ID_INPUT_JOYSTICK "1" whose node's name begins with the prefix
// ("event" or "js") goes to the attach operation.
void EnumerateJoystickDevices(const char* prefix, JoystickAttachOperation attach, int& counter,
                              const std::string& configuration);
// Attaches the event node when its GUID is the configuration's and no connected joystick already
// belongs to the same pad.
void AttachConfiguredEventDevice(udev_device* device, const std::string& node, int& counter,
                                 const std::string& configuration);
// Attaches the joystick node unless its pad is already attached (through its event node).
void AttachJoystickDevice(udev_device* device, const std::string& node, int& counter);

// Releases every descriptor and the udev context, and forgets the set, the monitor and the
// hot-plug state; the next import and tick start afresh.
void ReleaseJoysticks();
// The sysfs root the scan without libudev reads ("/sys"); tests point it at a folder of their own.
void SetJoystickSysfsRoot(const std::string& root);
