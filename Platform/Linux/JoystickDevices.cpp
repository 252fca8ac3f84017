/*
 * Opens and reads game controllers through two kernel interfaces and leaves their state in the
 * axes and buttons of a JoystickInfo. The joystick interface delivers numbered axes, each scaled
 * from its first reported value. The event interface delivers raw codes, which pass through the
 * button and axis maps to an index, then through the mapping rules to an output. Opening fills the
 * maps before the rules are applied, because calibration needs the axis map and an open
 * descriptor. Both readers drain a non-blocking descriptor, and fd is -1 once a device is closed.
 */
#include "Platform/Linux/JoystickDevices.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Linux/GameControllerMappings.h"
#include "Platform/Linux/InputDeviceCalls.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Linux
{
namespace
{
constexpr int kEventsPerRead = 64;
// Event-node records are three times the size of joystick records and come in bursts (a stick
// reports every axis at each change): a read takes up to 256 of them, so that a burst costs a few
// system calls rather than one per 64 records.
constexpr int kEventRecordsPerRead = 256;
constexpr int kFirstHatCode = ABS_HAT0X;
constexpr int kLastHatCode = ABS_HAT3Y;
constexpr int kAbsoluteAxisCodes = 40;
// 96 bytes hold 768 bits, one for each key code from 0 to 767.
constexpr int kKeyBitBytes = 96;
constexpr size_t kDeviceNameSize = 256;
// Compared exactly with the name the driver reports, so any change to the text switches off the
// trigger rules in OpenJoystickDevice.
const char kXBox360PadName[] = "Microsoft X-Box 360 pad";

int Ioctl(int fd, unsigned long request, void* argument)
{
    return GetInputDeviceCalls().ioctl(fd, request, argument);
}

// Takes the descriptor by reference and sets it to -1, so a second call does nothing. Closing the
// same number twice could hit an unrelated file that has since been given it.
void ReleaseDescriptor(int& fd)
{
    if (fd >= 0)
        GetInputDeviceCalls().close(fd);
    fd = -1;
}

// Reads whole records into the buffer; the count of bytes, 0 when nothing (more) is pending. A
// failure other than "nothing pending" is logged and closes the device.
ssize_t ReadDeviceRecords(JoystickInfo& joystick, void* buffer, size_t size)
{
    for (;;)
    {
        const ssize_t count = GetInputDeviceCalls().read(joystick.fd, buffer, size);
        if (count >= 0)
            return count;
        // A signal interrupted the read before any data arrived, so it is simply tried again.
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
        {
            printf_console("%s: read: %s\n", joystick.path.c_str(), strerror(errno));
            // This sets fd to -1, which also ends the readers' loops. An unplugged device
            // typically ends up here.
            ReleaseDescriptor(joystick.fd);
        }
        return 0;
    }
}

// Looks at the input number alone, which is enough for the joystick interface, where the rules
// made in this code are all for axes. The pointer is valid only until a rule is added to the
// vector.
const InputMap* FindAxisRule(const JoystickInfo& joystick, int number)
{
    for (const InputMap& rule : joystick.mappings)
        if (rule.inputIndex == number)
            return &rule;
    return nullptr;
}

void HandleJoystickAxis(JoystickInfo& joystick, int number, int value)
{
    const double position = double(value) / 32768.0;
    // An axis with a rule takes this path for every event and returns; only an axis seen for the
    // first time falls through to get one.
    if (const InputMap* rule = FindAxisRule(joystick, number))
    {
        if (rule->outputIndex >= 0 && rule->outputIndex < kMaxJoystickAxes)
            joystick.axes[rule->outputIndex] = float(position * rule->scale + rule->offset);
        return;
    }
    // The first event of an axis is its rest position: a stick resting at 0 reads -1..+1, a
    // trigger resting at one end 0..1.
    InputMap rule;
    rule.inputIndex = number;
    rule.outputIndex = number;
    rule.inputType = 'a';
    rule.outputType = 'a';
    rule.calibrated = true;
    // A stick resting at 0 gets scale 1 and offset 0. A trigger resting at -32767 gets a scale of
    // about 0.5 and an offset of about 0.5, so it reads 0 at rest and about 1 at +32767.
    rule.scale = float(double(65536 - std::abs(value)) / 65536.0);
    rule.offset = float(-position * rule.scale);
    joystick.mappings.push_back(rule);
    joystick.axes[number] = 0;
    printf_console("%s: axis %2d: raw %6d, mapped %8.6f\n", joystick.path.c_str(), number, value, 0.0);
}

// The last step of the event path. An output index outside the arrays is dropped silently, so a
// rule may name an output that doesn't exist here; a button counts as pressed above 0.5.
void WriteOutput(JoystickInfo& joystick, int type, int index, float value)
{
    if (type == 'b')
    {
        if (index >= 0 && index < kMaxJoystickButtons)
            joystick.buttons[index] = value > 0.5f;
    }
    else if (index >= 0 && index < kMaxJoystickAxes)
        // A trigger calibrated at its rest end would read past 1 at full travel.
        joystick.axes[index] = std::clamp(value, -1.0f, 1.0f);
}

// The reader's own copy of the rule lookup, so that the per-record path inlines.
inline bool MapInput(JoystickInfo& joystick, int& type, int& index, float& value)
{
    for (InputMap& rule : joystick.mappings)
    {
        if (rule.inputIndex != index || rule.inputType != type)
            continue;
        // The rule carries the compact axis index, but the kernel wants its own axis code, so the
        // index is translated back first.
        if (!rule.calibrated && !CalibrateAxisMapping(joystick, GetEventAxisCode(joystick, index), rule))
            return false;
        type = rule.outputType;
        index = rule.outputIndex;
        value = value * rule.scale + rule.offset;
        return true;
    }
    return false;
}

// An input without a usable rule is logged and leaves the axes and buttons as they were.
void MapAndWrite(JoystickInfo& joystick, int type, int index, float value)
{
    const float raw = value;
    const int rawIndex = index;
    if (!MapInput(joystick, type, index, value))
    {
        printf_console("Got value %.2f on unmapped axis %d\n", raw, rawIndex);
        return;
    }
    WriteOutput(joystick, type, index, value);
}

void HandleHatEvent(JoystickInfo& joystick, int code, int value)
{
    // Hat codes come in pairs, horizontal then vertical: ABS_HAT0X + 3 gives hat 1, vertical. In
    // the masks up is 1, right 2, down 4 and left 8, so the negative direction is up or left.
    const int hat = (code - kFirstHatCode) / 2;
    const bool vertical = ((code - kFirstHatCode) & 1) != 0;
    const int negativeMask = vertical ? 1 : 8;
    const int positiveMask = vertical ? 4 : 2;
    // There is no early exit, as one event concerns both directions of its axis: a move to the
    // left must press the left rule's button and release the right one's, and a return to 0
    // releases both.
    for (InputMap& rule : joystick.mappings)
    {
        if (rule.inputType != 'h' || rule.inputIndex != hat)
            continue;
        const bool negative = rule.hatMask == negativeMask;
        if (!negative && rule.hatMask != positiveMask)
            continue;
        if (!rule.calibrated && !CalibrateAxisMapping(joystick, code, rule))
            continue;
        const float f = float(value) * rule.scale + rule.offset;
        // With scale 1 and offset 0, a value of -1 presses the negative rule's button and gives 0
        // to the positive one's.
        if (rule.outputType == 'b')
            WriteOutput(joystick, 'b', rule.outputIndex, (negative ? f < 0 : f > 0) ? 1.0f : 0.0f);
        else if (negative ? f < 0.1f : f > -0.1f)
            WriteOutput(joystick, 'a', rule.outputIndex, f);
    }
}

void HandleEvent(JoystickInfo& joystick, const input_event& event)
{
    // Only keys and absolute axes are used; other records, such as the synchronisation marks
    // between bursts, fall through.
    if (event.type == EV_KEY)
    {
        const auto mapped = joystick.buttonMap.find(event.code);
        // A code missing from the map stands for itself as the index. Any non-zero value,
        // including the key repeat's 2, counts as pressed.
        const int index = mapped != joystick.buttonMap.end() ? mapped->second : event.code;
        if (index > kMaxJoystickButtons)
            return;
        MapAndWrite(joystick, 'b', index, event.value != 0 ? 1.0f : 0.0f);
    }
    else if (event.type == EV_ABS)
    {
        // Hats have no entry in axisMap and match rules by direction, so they leave before the
        // axis lookup.
        if (event.code >= kFirstHatCode && event.code <= kLastHatCode)
        {
            HandleHatEvent(joystick, event.code, event.value);
            return;
        }
        const auto mapped = joystick.axisMap.find(event.code);
        const int index = mapped != joystick.axisMap.end() ? mapped->second : event.code;
        if (index > kMaxJoystickAxes)
            return;
        MapAndWrite(joystick, 'a', index, float(event.value));
    }
}
} // namespace

// Only the descriptor goes; the name, the rules and the last axis and button values stay in the
// record.
void CloseJoystickDevice(JoystickInfo& joystick)
{
    ReleaseDescriptor(joystick.fd);
}

bool OpenJoystickDevice(const std::string& path, JoystickInfo& joystick)
{
    joystick.fd = -1;
    // Non-blocking mode makes a read with nothing pending fail with EAGAIN, which ends the drain
    // instead of holding up the caller.
    int fd = GetInputDeviceCalls().open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
    {
        // A node that doesn't exist is not logged; other failures are.
        if (errno != ENOENT)
            printf_console("%s: open: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    const char* name = path.c_str();
    int version = 0;
    // A node that doesn't answer this query is not usable as a joystick. Until the queries are
    // through, the descriptor stays in the local variable, so each failure closes it and leaves
    // joystick.fd at -1.
    if (Ioctl(fd, JSIOCGVERSION, &version) < 0)
    {
        printf_console("%s: JSIOGVERSION: %s. Pre-version 1.0 driver?\n", name, strerror(errno));
        ReleaseDescriptor(fd);
        return false;
    }
    // The version is packed by bytes: 0x020100 prints as 2.1.0.
    printf_console("%s: driver version: %d.%d.%d (%x)\n", name, version >> 16, (version >> 8) & 0xff, version & 0xff,
                   version);
    signed char axes = 0;
    if (Ioctl(fd, JSIOCGAXES, &axes) < 0)
    {
        printf_console("%s: JSIOCGAXES: %s\n", name, strerror(errno));
        ReleaseDescriptor(fd);
        return false;
    }
    int axisCount = axes;
    if (axisCount > kMaxJoystickAxes)
    {
        printf_console("%s: Too many axes; using axes 0 - %d and ignoring axes %d - %d\n", name, kMaxJoystickAxes - 1,
                       kMaxJoystickAxes, axisCount - 1);
        // The state arrays have a fixed size, so the count is cut to fit; the reader drops events
        // with higher numbers.
        axisCount = kMaxJoystickAxes;
    }
    signed char buttons = 0;
    if (Ioctl(fd, JSIOCGBUTTONS, &buttons) < 0)
    {
        printf_console("%s: JSIOCGBUTTONS: %s\n", name, strerror(errno));
        ReleaseDescriptor(fd);
        return false;
    }
    int buttonCount = buttons;
    if (buttonCount > kMaxJoystickButtons)
    {
        printf_console("%s: Too many buttons; using buttons 0 - %d and ignoring buttons %d - %d\n", name,
                       kMaxJoystickButtons - 1, kMaxJoystickButtons, buttonCount - 1);
        buttonCount = kMaxJoystickButtons;
    }
    joystick.path = path;
    // The path serves as the name until the driver gives a better one; a failed name query is
    // logged but doesn't fail the opening.
    joystick.name = path;
    joystick.kind = kJoystickDevice;
    joystick.axisCount = axisCount;
    joystick.buttonCount = buttonCount;
    // The zeroed buffer and the size less one keep a terminating zero after the longest name.
    char deviceName[kDeviceNameSize] = {};
    if (Ioctl(fd, JSIOCGNAME(kDeviceNameSize - 1), deviceName) < 0)
        printf_console("%s: JSIOCGNAME: %s\n", name, strerror(errno));
    else
        joystick.name = deviceName;
    joystick.fd = fd;
    printf_console("%s: fd %d, buttons %d, axes %d, name %s\n", name, fd, buttonCount, axisCount,
                   joystick.name.c_str());
    std::fill(std::begin(joystick.axes), std::end(joystick.axes), 0.0f);
    std::fill(std::begin(joystick.buttons), std::end(joystick.buttons), false);
    // Rules left from an earlier device would otherwise keep their old rest positions, as an axis
    // is calibrated only when it has no rule.
    joystick.mappings.clear();
    if (joystick.name == kXBox360PadName)
    {
        // Its driver reports the triggers as -1..+1 axes; they read 0..1 without calibration.
        printf_console("%s: using XBox 360 Controller mappings\n", name);
        // These rules must exist before the first read below, or the first event of axes 2 and 5
        // would calibrate them instead. Raw -32767 gives about 0 and +32767 about 1.
        for (int trigger : {2, 5})
        {
            InputMap rule;
            rule.inputIndex = trigger;
            rule.outputIndex = trigger;
            rule.inputType = 'a';
            rule.outputType = 'a';
            rule.calibrated = true;
            rule.scale = 0.5f;
            rule.offset = 0.5f;
            joystick.mappings.push_back(rule);
        }
    }
    // The driver queues the present state of all axes and buttons on opening. Reading it now fixes
    // each axis's rest position before the player's later moves arrive.
    ReadJoystickDevice(joystick);
    return true;
}

void ReadJoystickDevice(JoystickInfo& joystick)
{
    js_event events[kEventsPerRead];
    static_assert(sizeof(js_event) == 8, "the joystick interface's record is 8 bytes");
    while (joystick.fd >= 0)
    {
        const ssize_t bytes = ReadDeviceRecords(joystick, events, sizeof(events));
        if (bytes <= 0)
            break;
        const size_t count = size_t(bytes) / sizeof(js_event);
        for (size_t i = 0; i < count; ++i)
        {
            const js_event& event = events[i];
            // Events describing the initial state carry an extra flag. With it masked off they are
            // handled like later ones, so they supply the first values.
            const int type = event.type & ~JS_EVENT_INIT;
            if (type == JS_EVENT_BUTTON)
            {
                if (event.number < kMaxJoystickButtons)
                    joystick.buttons[event.number] = event.value != 0;
            }
            else if (type == JS_EVENT_AXIS)
            {
                if (event.number < kMaxJoystickAxes)
                    HandleJoystickAxis(joystick, event.number, event.value);
            }
            else
                printf_console("%s: unknown event %d, %d\n", joystick.path.c_str(), int(event.number),
                               int(event.value));
        }
    }
}

// Asks the device for an axis's range and present value, and makes that present value read 0. On
// failure the rule stays uncalibrated, so a later event tries again.
bool CalibrateAxisMapping(const JoystickInfo& joystick, int axisCode, InputMap& rule)
{
    input_absinfo info;
    memset(&info, 0, sizeof(info));
    if (axisCode < 0 || axisCode >= ABS_CNT || Ioctl(joystick.fd, EVIOCGABS(axisCode), &info) < 0 ||
        info.maximum <= info.minimum)
    {
        rule.calibrated = false;
        return false;
    }
    // The 64-bit sums can't overflow for extreme ranges. A trigger of 0 to 255 resting at 0 has
    // range 255, centre 127 and distance 127, so its scale is 2/382 and full travel gives about
    // 1.33, which WriteOutput clamps. A stick of -100 to 100 resting at 0 gets scale 0.01 and
    // offset 0.
    const int64_t range = int64_t(info.maximum) - int64_t(info.minimum);
    const int64_t centre = int64_t(info.minimum) + range / 2;
    const int64_t distance = std::llabs(int64_t(info.value) - centre);
    rule.scale = float(2.0 / double(range + distance));
    rule.offset = float(-double(info.value) * double(rule.scale));
    rule.calibrated = true;
    return true;
}

// Searches axisMap backwards, from index to kernel code. An index without an entry is returned
// unchanged, the counterpart of HandleEvent's use of unmapped codes.
int GetEventAxisCode(const JoystickInfo& joystick, int axisIndex)
{
    for (const auto& [code, index] : joystick.axisMap)
        if (index == axisIndex)
            return code;
    return axisIndex;
}

bool MapEventInput(JoystickInfo& joystick, int& type, int& index, float& value)
{
    return MapInput(joystick, type, index, value);
}

void BuildEventButtonMap(JoystickInfo& joystick)
{
    unsigned char bits[kKeyBitBytes] = {};
    if (Ioctl(joystick.fd, EVIOCGBIT(EV_KEY, sizeof(bits)), bits) < 0)
        return;
    // Indices are given in the order of the scan and only to keys the device reports, so they have
    // no gaps. Rules refer to these indices; changing the order of the two loops would shift them.
    int next = 0;
    const auto take = [&](int code)
    {
        // Code 304 is looked up in byte 38, bit 0.
        if (next < kMaxJoystickButtons && (bits[code / 8] & (1 << (code % 8))) != 0)
            joystick.buttonMap[code] = next++;
    };
    // The range from BTN_JOYSTICK up comes first, then the lower BTN_MISC range. Codes below
    // BTN_MISC, the ordinary keyboard keys, get no index.
    for (int code = BTN_JOYSTICK; code < kKeyBitBytes * 8 - 1; ++code)
        take(code);
    for (int code = BTN_MISC; code < BTN_JOYSTICK; ++code)
        take(code);
}

void BuildEventAxisMap(JoystickInfo& joystick)
{
    unsigned char bits[8] = {};
    if (Ioctl(joystick.fd, EVIOCGBIT(EV_ABS, sizeof(bits)), bits) < 0)
        return;
    int next = 0;
    for (int code = 0; code < kAbsoluteAxisCodes && next < kMaxJoystickAxes; ++code)
    {
        // Hats are handled by direction in HandleHatEvent, so they take no axis number.
        if (code >= kFirstHatCode && code <= kLastHatCode)
            continue;
        input_absinfo info;
        memset(&info, 0, sizeof(info));
        // An axis is accepted by its range: one without a real span is passed over and uses up no
        // number. If codes 0, 1 and 3 qualify, they become axes 0, 1 and 2.
        if (Ioctl(joystick.fd, EVIOCGABS(code), &info) < 0 || info.maximum <= info.minimum)
            continue;
        joystick.axisMap[code] = next;
        printf_console("Mapping raw axis %d to %d\n", code, next);
        ++next;
    }
}

bool OpenEventDevice(const std::string& path, const std::vector<std::string>& mapping, JoystickInfo& joystick)
{
    joystick.fd = -1;
    int fd = GetInputDeviceCalls().open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    char deviceName[kDeviceNameSize] = {};
    if (Ioctl(fd, EVIOCGNAME(kDeviceNameSize - 1), deviceName) < 0)
    {
        ReleaseDescriptor(fd);
        return false;
    }
    joystick.name = deviceName;
    joystick.path = path;
    // The first element of the mapping is kept as the controller's identifier; an empty mapping
    // gives an empty one.
    joystick.guid = mapping.empty() ? std::string() : mapping[0];
    // The map builders below query the device through joystick.fd, so it has to be set before they
    // run.
    joystick.fd = fd;
    joystick.kind = kEventDevice;
    joystick.buttonMap.clear();
    joystick.axisMap.clear();
    // These counts are fixed and not asked of the device, unlike those in OpenJoystickDevice.
    joystick.axisCount = 8;
    joystick.buttonCount = 11;
    std::fill(std::begin(joystick.axes), std::end(joystick.axes), 0.0f);
    std::fill(std::begin(joystick.buttons), std::end(joystick.buttons), false);
    BuildEventButtonMap(joystick);
    BuildEventAxisMap(joystick);
    if (ApplyGameControllerMapping(joystick, mapping))
        return true;
    // Not taken as a controller: nothing else would release the descriptor.
    ReleaseDescriptor(joystick.fd);
    return false;
}

void ReadEventDevice(JoystickInfo& joystick)
{
    input_event events[kEventRecordsPerRead];
    static_assert(sizeof(input_event) == 24, "the event interface's record is 24 bytes");
    // Reads until nothing is pending, so a burst longer than one buffer is still taken in a single
    // call; a read failure ends the loop through fd.
    while (joystick.fd >= 0)
    {
        const ssize_t bytes = ReadDeviceRecords(joystick, events, sizeof(events));
        if (bytes <= 0)
            break;
        const size_t count = size_t(bytes) / sizeof(input_event);
        for (size_t i = 0; i < count; ++i)
            HandleEvent(joystick, events[i]);
    }
}
} // namespace Linux
