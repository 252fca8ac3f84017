#pragma once
// Game controllers read through their event node are presented in one canonical pad layout
// (eleven buttons, eight axes), translated by a mapping string in the published game-controller
// mapping format: "GUID,name,element:input,...", input "aN" (axis), "bN" (button) or "hN.M" (hat N,
// direction mask M). The element table, device identification by GUID, the parser and the
// built-in mapping strings. Malformed fields are logged and skipped. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Linux/JoystickInfo.h"

namespace Linux
{
// Parses the mapping (split at its commas, empty parts dropped) into the record's rules; the
// record's event device must be open with its button and axis maps built. True when at least one
// rule was set.
bool ApplyGameControllerMapping(JoystickInfo& joystick, const std::vector<std::string>& mapping);
// The GUID of an event node; empty when it cannot be read or its vendor, product or version is 0.
std::string GetEventDeviceGUID(const std::string& path);
// 32 hexadecimal digits: each value low byte then high byte, followed by "0000".
std::string FormatJoystickGUID(uint16_t bus, uint16_t vendor, uint16_t product, uint16_t version);

constexpr int kDefaultControllerMappingCount = 45;
extern const char* const kDefaultControllerMappings[kDefaultControllerMappingCount];
} // namespace Linux
