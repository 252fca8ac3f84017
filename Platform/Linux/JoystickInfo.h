#pragma once
// The per-joystick record of the Linux player and its input-to-output rules. A joystick is read
// either through its joystick node (axes and buttons in the driver's order) or, when a controller
// mapping is known, through its event node translated into the canonical pad layout. Records are
// values, copied in and out of the joystick sets. Main thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Linux
{
constexpr int kMaxJoystickAxes = 28;
constexpr int kMaxJoystickButtons = 20;

// One rule: an input (axis, button or hat direction) drives one output (axis or button) as
// value x scale + offset. Also the entry type of the canonical layout's element table.
struct InputMap
{
    int inputIndex = 0;  // driver axis (joystick node); button, axis or hat number (event node)
    int hatMask = 0;     // 1 up, 2 right, 4 down, 8 left; 0 for other inputs
    int inputType = 'b'; // 'a', 'b' or 'h'
    int outputIndex = 0;
    int outputType = 'b'; // 'a' or 'b'
    bool calibrated = false;
    float scale = 1;
    float offset = 0;
};

enum JoystickKind
{
    kJoystickDevice = 0,
    kEventDevice = 1,
};

struct JoystickInfo
{
    int number = 0;
    bool connected = false;
    std::string path;
    std::string parentPath;
    std::string guid;
    int fd = -1;
    std::string name;
    int axisCount = 0;
    int buttonCount = 0;
    int kind = kJoystickDevice;
    float axes[kMaxJoystickAxes] = {};
    bool buttons[kMaxJoystickButtons] = {};
    std::vector<InputMap> mappings;
    std::map<int, int> buttonMap; // event key code -> button index
    std::map<int, int> axisMap;   // event absolute-axis code -> axis index
};
} // namespace Linux
