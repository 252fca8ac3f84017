#pragma once
// Opening and reading the two kinds of joystick device node: plain joystick nodes (axes and
// buttons in the driver's order, each axis calibrated from its first event) and event nodes of
// mapped controllers (keys, absolute axes and hats translated into the canonical pad layout by
// the record's rules). Descriptors are non-blocking, so reads never wait; a device that fails a
// read is closed and not read again, but its record stays connected until its removal is seen.
// Problems are logged as console lines beginning with the device path. Main thread.
#include <string>
#include <vector>

#include "Platform/Linux/JoystickInfo.h"

namespace Linux
{
// False silently when the node does not exist; other failures are logged. On success the
// driver's initial state has been read.
bool OpenJoystickDevice(const std::string& path, JoystickInfo& joystick);
void ReadJoystickDevice(JoystickInfo& joystick);
// mapping: a controller mapping split at its commas. True only when at least one rule was set;
// otherwise the device is closed again.
bool OpenEventDevice(const std::string& path, const std::vector<std::string>& mapping, JoystickInfo& joystick);
void ReadEventDevice(JoystickInfo& joystick);
// Finds the rule of an input; on success type and index become the output's and the value is
// transformed. An uncalibrated axis rule is calibrated first.
bool MapEventInput(JoystickInfo& joystick, int& type, int& index, float& value);
// Scale and offset from the absolute axis's range and current value; false (rule uncalibrated)
// when the axis cannot be queried or has no range.
bool CalibrateAxisMapping(const JoystickInfo& joystick, int axisCode, InputMap& rule);
void BuildEventButtonMap(JoystickInfo& joystick);
void BuildEventAxisMap(JoystickInfo& joystick);
// The absolute-axis code the axis map gives an axis index (the lowest such code), else the index.
int GetEventAxisCode(const JoystickInfo& joystick, int axisIndex);
// Closes the record's descriptor, if any.
void CloseJoystickDevice(JoystickInfo& joystick);
} // namespace Linux
