/*
 * Turns game-controller mapping strings into InputMap rules on a JoystickInfo. The GUID made from
 * a device's event node has the same form as the first field of the built-in strings, so the two
 * can be compared as text. ApplyGameControllerMapping then takes the fields of a split string,
 * finds each element's output side in a fixed table, and has ParseInput fill in the input side and
 * calibrate it against the device. A field that does not parse costs only itself; the others still
 * apply.
 */
#include "Platform/Linux/GameControllerMappings.h"

#include <fcntl.h>
#include <linux/input.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Platform/Linux/InputDeviceCalls.h"
#include "Platform/Linux/JoystickDevices.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace Linux
{
namespace
{
using ElementTable = std::map<std::string, InputMap>;

// Sets only the output side of a rule: what the canonical pad reports, and with which sign. The
// input side is left for ParseInput.
InputMap MakeElement(int outputType, int outputIndex, float scale)
{
    InputMap element;
    element.outputType = outputType;
    element.outputIndex = outputIndex;
    element.scale = scale;
    return element;
}

// Output type 'b' is a canonical button, 0 to 10, and 'a' a canonical axis, 0 to 7. The
// directional pad has no buttons of its own: its four names share axes 6 and 7, and the sign of
// the scale tells opposite directions apart, so dpleft is -1 and dpright +1 on axis 6. The table
// is built on the first call and then shared by all joysticks.
const ElementTable& GetElementTable()
{
    static const ElementTable s_Elements = {
        {"a", MakeElement('b', 0, 1)},
        {"b", MakeElement('b', 1, 1)},
        {"x", MakeElement('b', 2, 1)},
        {"y", MakeElement('b', 3, 1)},
        {"leftshoulder", MakeElement('b', 4, 1)},
        {"rightshoulder", MakeElement('b', 5, 1)},
        {"back", MakeElement('b', 6, 1)},
        {"start", MakeElement('b', 7, 1)},
        {"guide", MakeElement('b', 8, 1)},
        {"leftstick", MakeElement('b', 9, 1)},
        {"rightstick", MakeElement('b', 10, 1)},
        {"leftx", MakeElement('a', 0, 1)},
        {"lefty", MakeElement('a', 1, 1)},
        {"lefttrigger", MakeElement('a', 2, 1)},
        {"rightx", MakeElement('a', 3, 1)},
        {"righty", MakeElement('a', 4, 1)},
        {"righttrigger", MakeElement('a', 5, 1)},
        {"dpleft", MakeElement('a', 6, -1)},
        {"dpright", MakeElement('a', 6, 1)},
        {"dpup", MakeElement('a', 7, -1)},
        {"dpdown", MakeElement('a', 7, 1)},
    };
    return s_Elements;
}

// Leading decimal digits; text without digits reads as 0. False only for a value too large.
bool ParseIndex(const std::string& text, int& value)
{
    // strtol reports a value outside the range of long through errno and never clears it, so an
    // error left by an earlier call would otherwise be taken for a failure here.
    errno = 0;
    const long parsed = strtol(text.c_str(), nullptr, 10);
    // Where long has 64 bits, 3000000000 parses without an error but does not fit an int; the
    // comparison with INT_MAX rejects it before the cast could change its value.
    if (errno != 0 || parsed > INT_MAX || parsed < INT_MIN)
        return false;
    // Written only on success, so a failed parse leaves the caller's field as it was.
    value = int(parsed);
    return true;
}

// Fills the rule's input from the text after the colon; false after logging why it is skipped.
bool ParseInput(const std::string& input, const JoystickInfo& joystick, InputMap& rule)
{
    // Index 0 may be read even when the string is empty: it gives the terminating null character,
    // which the type test below rejects.
    const char type = input[0];
    if (type != 'a' && type != 'b' && type != 'h')
    {
        printf_console("Unknown input type '%c': skipping\n", type);
        return false;
    }
    // Only a hat has a direction mask. It is cleared for the other types because the log line in
    // ApplyGameControllerMapping prints it for each rule.
    rule.hatMask = 0;
    rule.inputType = type;
    // What follows the type letter: "10" for "b10", "0.4" for "h0.4".
    const std::string rest = input.substr(1);
    // Linux reports a hat as two absolute axes, and the codes run ABS_HAT0X, ABS_HAT0Y, ABS_HAT1X
    // and so on, so each hat starts two codes after the one before. Masks 2 (right) and 8 (left)
    // lie on the X axis, 1 (up) and 4 (down) on the Y axis. For "h1.8" the code is ABS_HAT0X + 2 *
    // 1, which is ABS_HAT1X.
    if (type == 'h')
    {
        std::vector<std::string> parts;
        Split(rest, '.', parts);
        // Hat number and mask are both required: "0.4" splits into two parts, while "0" gives one
        // and is refused.
        if (parts.size() != 2)
        {
            printf_console("Error parsing hat index '%s': skipping\n", rest.c_str());
            return false;
        }
        // Part 0 is the hat number and part 1 the mask, so "0.4" sets inputIndex to 0 and hatMask
        // to 4. Both must be stored before the calibration below, which picks its axis from them.
        for (int part = 0; part < 2; ++part)
            if (!ParseIndex(parts[size_t(part)], part == 0 ? rule.inputIndex : rule.hatMask))
            {
                printf_console("Error parsing index '%s': skipping\n", parts[size_t(part)].c_str());
                return false;
            }
        // A mask naming no single direction leaves the rule uncalibrated, so it never fires.
        if (rule.hatMask == 2 || rule.hatMask == 8)
            CalibrateAxisMapping(joystick, ABS_HAT0X + 2 * rule.inputIndex, rule);
        else if (rule.hatMask == 1 || rule.hatMask == 4)
            CalibrateAxisMapping(joystick, ABS_HAT0Y + 2 * rule.inputIndex, rule);
        // A mask such as the 0 in "h0.0" is no parse error: the field still yields a rule, and
        // that rule counts towards the result of ApplyGameControllerMapping.
        return true;
    }
    // The number is a position in the device's own list of buttons or axes, not an event code.
    if (!ParseIndex(rest, rule.inputIndex))
    {
        printf_console("Error parsing index '%s': skipping\n", rest.c_str());
        return false;
    }
    // A button has no range to measure, so its rule is ready at once. An axis needs its range from
    // the device, which is asked for by event code; GetEventAxisCode finds that code from the axis
    // number.
    if (type == 'b')
        rule.calibrated = true;
    else
        // Retried when the axis reports if the device cannot tell its range yet.
        CalibrateAxisMapping(joystick, GetEventAxisCode(joystick, rule.inputIndex), rule);
    return true;
}
} // namespace

// A field becomes a rule if it is not empty, has a name and an input around a colon, names a known
// element and has an input that parses. "dpup:h0.1" thus becomes hat 0, mask 1, driving axis 7
// with scale -1. Rules keep the order of the fields and duplicates are not merged:
// "leftshoulder:h0.0,leftshoulder:b4" gives two rules for output button 4.
bool ApplyGameControllerMapping(JoystickInfo& joystick, const std::vector<std::string>& mapping)
{
    const ElementTable& elements = GetElementTable();
    // The old rules go first, so applying a mapping replaces the previous one. If no field turns
    // out usable, the joystick is left without rules.
    joystick.mappings.clear();
    // Parts 0 and 1 are the GUID and the name. As empty parts are dropped from the split, a
    // mapping must have a name that is not empty; otherwise its first element would land in
    // position 1 and be passed over.
    for (size_t i = 2; i < mapping.size(); ++i)
    {
        const std::string& field = mapping[i];
        if (field.empty())
            continue;
        std::vector<std::string> parts;
        Split(field, ':', parts);
        if (parts.size() != 2)
        {
            printf_console("Couldn't parse mapping '%s': skipping\n", field.c_str());
            continue;
        }
        const auto element = elements.find(parts[0]);
        // The "platform:Linux" field that ends some of the built-in strings is dropped here, since
        // the table has no element of that name.
        if (element == elements.end())
        {
            printf_console("Unknown mapping for '%s': skipping\n", parts[0].c_str());
            continue;
        }
        // A copy, because the output side comes from the shared table while the input side differs
        // from joystick to joystick.
        InputMap rule = element->second;
        if (!ParseInput(parts[1], joystick, rule))
            continue;
        // The mask is printed for buttons and axes too, so "a:b0" is logged as "b0.0 to b0" and
        // "dpup:h0.1" as "h0.1 to a7".
        printf_console("%s: Mapping %c%d.%d to %c%d\n", joystick.name.c_str(), rule.inputType, rule.inputIndex,
                       rule.hatMask, rule.outputType, rule.outputIndex);
        joystick.mappings.push_back(rule);
    }
    return !joystick.mappings.empty();
}

// Splitting the values by shifts gives the same text whatever the machine's byte order. Bus
// 0x0003, vendor 0x045e, product 0x028e and version 0x0110 give
// "030000005e0400008e02000010010000", the GUID of a built-in entry. The hexadecimal digits are
// lower case, as in the table.
std::string FormatJoystickGUID(uint16_t bus, uint16_t vendor, uint16_t product, uint16_t version)
{
    // Four groups of eight digits and the terminating null: 4 * 8 + 1 = 33.
    char text[33];
    snprintf(text, sizeof(text), "%02x%02x0000%02x%02x0000%02x%02x0000%02x%02x0000", bus & 0xff, bus >> 8,
             vendor & 0xff, vendor >> 8, product & 0xff, product >> 8, version & 0xff, version >> 8);
    return text;
}

std::string GetEventDeviceGUID(const std::string& path)
{
    const InputDeviceCalls& calls = GetInputDeviceCalls();
    // Reading the id needs no write access, and O_NONBLOCK keeps the open from waiting on the
    // device.
    const int fd = calls.open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return std::string();
    input_id id;
    memset(&id, 0, sizeof(id));
    const int result = calls.ioctl(fd, EVIOCGID, &id);
    // Closed before the result is looked at, so success and failure both release the descriptor.
    calls.close(fd);
    // The bus type is not tested, so a bus of 0 still gives a GUID; a 0 in one of the other three
    // does not.
    if (result < 0 || id.vendor == 0 || id.product == 0 || id.version == 0)
        return std::string();
    return FormatJoystickGUID(id.bustype, id.vendor, id.product, id.version);
}

// clang-format off
#define LINUX_CANONICAL_BUTTONS_AND_AXES                                                                            \
    "a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,back:b6,start:b7,guide:b8,leftstick:b9,rightstick:b10,"  \
    "leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5,"
// The masks have one bit per direction: 1 up, 2 right, 4 down, 8 left. The comma at the end
// matters: adjacent literals are joined as they stand, so without it the next fragment would run
// into the last field.
#define LINUX_HAT_PAD "dpup:h0.1,dpleft:h0.8,dpdown:h0.4,dpright:h0.2,"
// Triggers and directional pad arrive as buttons here, yet their elements are canonical axes. That
// works because a rule holds its input type and output type separately: "dpup:b4" drives axis 7
// from button 4.
#define LINUX_PS3_LAYOUT                                                                                            \
    "a:b14,b:b13,x:b15,y:b12,back:b0,start:b3,guide:b16,leftstick:b1,rightstick:b2,leftshoulder:b10,"              \
    "rightshoulder:b11,dpup:b4,dpright:b5,dpdown:b6,dpleft:b7,leftx:a0,lefty:a1,rightx:a2,righty:a3,"              \
    "lefttrigger:b8,righttrigger:b9,"
// The triggers are buttons 6 and 7, and the hat fields are already included. An entry using this
// layout must not add LINUX_HAT_PAD again, or each direction would get two rules.
#define LINUX_DINPUT_LAYOUT                                                                                         \
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,"        \
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3," LINUX_HAT_PAD

// Each entry is a GUID, a name and the element fields, joined from adjacent literals. The GUID
// includes bus and version, so one model can need several entries: the two for vendor 0x054c,
// product 0x05c4 differ in bus (03 and 05) and version. An element with nothing after its colon,
// such as "guide:", yields no rule. The count in the header must follow the table: an entry too
// many does not compile, and one too few leaves a null pointer at the end.
const char* const kDefaultControllerMappings[kDefaultControllerMappingCount] = {
    "03000000ba2200002010000001010000,Jess Technology USB Game Controller,"
    "a:b2,b:b1,x:b3,y:b0,back:b8,start:b9,guide:,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,"
    "leftx:a0,lefty:a1,rightx:a3,righty:a2," LINUX_HAT_PAD,
    "030000006d04000018c2000010010000,Logitech RumblePad 2," LINUX_DINPUT_LAYOUT,
    "030000006d04000019c2000010010000,Logitech Cordless RumblePad 2," LINUX_DINPUT_LAYOUT "guide:,",
    "030000006d0400001dc2000014400000,Logitech F310 Gamepad," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD,
    "030000006d0400001ec2000020200000,Logitech F510 Gamepad," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD,
    "030000006d04000019c2000011010000,Logitech F710 Gamepad (DInput)," LINUX_DINPUT_LAYOUT,
    "030000006d0400001fc2000005030000,Logitech F710 Gamepad (XInput)," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD,
    "030000004c0500006802000011010000,PS3 Controller (USB)," LINUX_PS3_LAYOUT,
    "030000004c050000c405000011010000,PS4 Controller (USB),"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,guide:b12,leftshoulder:b4,rightshoulder:b5,leftstick:b10,rightstick:b11,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a5,lefttrigger:a3,righttrigger:a4," LINUX_HAT_PAD,
    "050000004c050000c405000000010000,PS4 Controller (Bluetooth),"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,guide:b12,leftshoulder:b4,rightshoulder:b5,leftstick:b10,rightstick:b11,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a5,lefttrigger:a3,righttrigger:a4," LINUX_HAT_PAD,
    "03000000de280000ff11000001000000,Valve Streaming Gamepad," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD,
    "030000005e0400008e02000014010000,X360 Controller (xpad)," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD,
    "030000005e0400008e02000010010000,X360 Controller," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD,
    "030000005e0400001907000000010000,X360 Wireless Controller," LINUX_CANONICAL_BUTTONS_AND_AXES
    "dpleft:b11,dpright:b12,dpup:b13,dpdown:b14,",
    "030000005e0400009102000007010000,X360 Wireless Controller," LINUX_CANONICAL_BUTTONS_AND_AXES
    "dpleft:b11,dpright:b12,dpup:b13,dpdown:b14,",
    "060000004c0500006802000000010000,PS3 Controller (Bluetooth)," LINUX_PS3_LAYOUT,
    "030000008f0e00001200000010010000,GreenAsia Inc. USB Wireless 2.4GHz Gamepad,"
    "a:b2,b:b1,x:b3,y:b0,back:b9,start:b8,guide:,leftshoulder:b6,rightshoulder:b7,lefttrigger:b4,righttrigger:b5,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2," LINUX_HAT_PAD,
    "030000004f04000009d0000000010000,Thrustmaster Run'N' Drive Wireless PS3,"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,guide:b12,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3," LINUX_HAT_PAD,
    "030000004f04000008d0000000010000,Thrustmaster Run'N' Drive Wireless,"
    "a:b0,b:b2,x:b1,y:b3,back:b8,start:b9,guide:b12,leftshoulder:b4,rightshoulder:b6,lefttrigger:a5,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3," LINUX_HAT_PAD,
    "03000000100800000100000010010000,Twin USB PS2 Adapter,"
    "a:b2,b:b1,x:b3,y:b0,back:b8,start:b9,guide:,leftshoulder:b6,rightshoulder:b7,lefttrigger:b4,righttrigger:b5,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2," LINUX_HAT_PAD,
    "03000000a306000023f6000011010000,Saitek Cyborg V.1 Game Pad,"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,guide:b12,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a4," LINUX_HAT_PAD,
    "030000004f04000020b3000010010000,Thrustmaster 2 in 1 DT,"
    "a:b0,b:b2,x:b1,y:b3,back:b8,start:b9,guide:,leftshoulder:b4,rightshoulder:b6,lefttrigger:b5,righttrigger:b7,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3," LINUX_HAT_PAD,
    "030000004f04000023b3000000010000,Thrustmaster Dual Trigger 3-in-1,"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,leftshoulder:h0.0,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a5,"
    "dpdown:h0.0,dpdown:h0.4,dpright:h0.0,dpright:h0.2,dpup:h0.0,dpup:h0.1,dpleft:h0.8,",
    "030000008f0e00000300000010010000,GreenAsia Inc. USB Joystick,"
    "a:b2,b:b1,x:b3,y:b0,back:b8,start:b9,leftshoulder:h0.0,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,"
    "dpdown:h0.0,dpdown:h0.4,dpright:h0.0,dpright:h0.2,dpup:h0.0,dpup:h0.1,dpleft:h0.8,",
    "030000006d04000016c2000010010000,Logitech Dual Action,"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,leftshoulder:h0.0,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "dpdown:h0.0,dpdown:h0.4,dpright:h0.0,dpright:h0.2,dpup:h0.0,dpup:h0.1,dpleft:h0.8,",
    "03000000260900008888000000010000,GameCube,"
    "a:b0,b:b2,x:b1,y:b3,start:b9,leftshoulder:,rightshoulder:b6,lefttrigger:a4,righttrigger:a3,rightstick:,"
    "leftx:a0,lefty:a1,rightx:a5,righty:a2," LINUX_HAT_PAD,
    "030000006d04000011c2000010010000,Logitech WingMan Cordless RumblePad,"
    "a:b1,b:b2,x:b4,y:b5,back:b2,start:b8,leftshoulder:b6,rightshoulder:b7,lefttrigger:b9,righttrigger:b10,"
    "leftx:a0,lefty:a1,rightx:a3,righty:a4," LINUX_HAT_PAD,
    "05000000d6200000ad0d000001000000,Moga Pro,"
    "a:b0,b:b1,x:b3,y:b4,start:b11,leftshoulder:b6,rightshoulder:b7,lefttrigger:a5,righttrigger:a4,"
    "leftstick:b13,rightstick:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3," LINUX_HAT_PAD,
    "0300000000f000000300000000010000,RetroPad,"
    "a:b1,b:b5,x:b0,y:b4,back:b2,start:b3,leftshoulder:b6,rightshoulder:b7,leftx:a0,lefty:a1,",
    "030000006f0e00001f01000000010000,Generic X-Box pad," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD,
    "03000000280400000140000000010000,Gravis GamePad Pro USB,"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,"
    "leftx:a0,lefty:a1,",
    "030000005e0400008902000021010000,Microsoft X-Box pad v2 (US),"
    "a:b0,b:b1,x:b3,y:b4,back:b6,start:b7,leftshoulder:b5,rightshoulder:b2,leftstick:b8,rightstick:b9,"
    "leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5," LINUX_HAT_PAD "platform:Linux,",
    "030000006f0e00001e01000011010000,Rock Candy Gamepad for PS3,"
    "a:b1,b:b2,x:b0,y:b3,back:b8,start:b9,guide:b12,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3," LINUX_HAT_PAD
    "platform:Linux,",
    "030000008916000000fd000024010000,Razer Onza Tournament," LINUX_CANONICAL_BUTTONS_AND_AXES
    "dpleft:b11,dpright:b12,dpup:b13,dpdown:b14,",
    "030000004f04000000b3000010010000,Thrustmaster Firestorm Dual Power,"
    "a:b0,b:b2,x:b1,y:b3,back:b10,start:b8,guide:b9,leftshoulder:b4,rightshoulder:b6,lefttrigger:b5,"
    "righttrigger:b7,leftstick:b11,rightstick:b12,leftx:a0,lefty:a1,rightx:a2,righty:a3," LINUX_HAT_PAD,
    "03000000250900000500000000010000,Sony PS2 pad with SmartJoy adapter,"
    "a:b2,b:b1,x:b3,y:b0,back:b9,start:b8,leftshoulder:b6,rightshoulder:b7,lefttrigger:b4,righttrigger:b5,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2," LINUX_HAT_PAD,
    "03000000790000000600000010010000,DragonRise Inc. Generic USB Joystick,"
    "a:b2,b:b1,x:b3,y:b0,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a4," LINUX_HAT_PAD,
    "03000000666600000488000000010000,Super Joy Box 5 Pro,"
    "a:b2,b:b1,x:b3,y:b0,back:b9,start:b8,leftshoulder:b6,rightshoulder:b7,lefttrigger:b4,righttrigger:b5,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,"
    "dpup:b12,dpright:b13,dpdown:b14,dpleft:b15,",
    "05000000362800000100000002010000,OUYA Game Controller,"
    "a:b0,b:b3,x:b1,y:b2,guide:b14,leftshoulder:b4,rightshoulder:b5,leftstick:b6,rightstick:b7,"
    "leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5,"
    "dpup:b8,dpdown:b9,dpleft:b10,dpright:b11,platform:Linux,",
    "05000000362800000100000003010000,OUYA Game Controller,"
    "a:b0,b:b3,x:b1,y:b2,guide:b14,leftshoulder:b4,rightshoulder:b5,leftstick:b6,rightstick:b7,"
    "leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5,"
    "dpup:b8,dpdown:b9,dpleft:b10,dpright:b11,platform:Linux,",
    "030000008916000001fd000024010000,Razer Onza Classic Edition," LINUX_CANONICAL_BUTTONS_AND_AXES
    "dpleft:b11,dpright:b12,dpup:b13,dpdown:b14,platform:Linux,",
    "030000005e040000d102000001010000,Microsoft X-Box One pad,"
    "a:b0,b:b1,x:b2,y:b3,back:b6,start:b7,guide:b8,leftshoulder:h0.0,leftshoulder:b4,rightshoulder:b5,"
    "leftstick:b9,rightstick:b10,leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5,"
    "dpdown:h0.0,dpdown:h0.4,dpright:h0.0,dpright:h0.2,dpup:h0.0,dpup:h0.1,dpleft:h0.8,platform:Linux,",
    "03000000790000001100000010010000,RetroLink Saturn Classic Controller,"
    "a:b0,b:b1,x:b3,y:b4,start:b8,leftshoulder:b6,rightshoulder:b7,lefttrigger:b2,righttrigger:b5,"
    "leftx:a0,lefty:a1,platform:Linux,",
    "050000007e0500003003000001000000,Nintendo Wii U Pro Controller,"
    "a:b0,b:b1,x:b3,y:b2,back:b8,start:b9,guide:b10,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,"
    "righttrigger:b7,leftstick:b11,rightstick:b12,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
    "dpup:b13,dpdown:b14,dpleft:b15,dpright:b16,platform:Linux,",
    "030000005e0400008e02000004010000,Microsoft X-Box 360 pad," LINUX_CANONICAL_BUTTONS_AND_AXES LINUX_HAT_PAD
    "platform:Linux,",
};
// clang-format on
#undef LINUX_CANONICAL_BUTTONS_AND_AXES
#undef LINUX_HAT_PAD
#undef LINUX_PS3_LAYOUT
#undef LINUX_DINPUT_LAYOUT
} // namespace Linux
