/*
 * Turns the queued values of HID mice, keyboards and joysticks into key states, joystick axis
 * positions and mouse movement sums in or for the input manager. RebuildHIDDevices fills the one
 * shared device list, filtering and numbering as it goes, and raises a reset flag that the next
 * InputReadJoysticks consumes. The reads drain the queues through ForEachHIDEvent, which stores a
 * value in its element before the handler acts on it. Keys and joystick buttons pass through a
 * latch, so a press and its release never land in the same read. The list's mutex is held during
 * each drain and is not recursive, so nothing called under it may lock it again.
 */
#include "Platform/MacOS/Shell/HIDInput.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MacInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
// Guards gHIDDevices together with the latches and values inside its elements, since the reads
// change those in place.
std::mutex gHIDListMutex;
std::vector<tHIDDevice> gHIDDevices;
// Atomic because it is raised outside the list's lock, possibly on another thread, and consumed by
// the next joystick read.
std::atomic<bool> gInputForceReset{false};
// Sticky: one non-zero X or Y value sets it, and it stays set while the mouse rests, until a reset
// or ClearHIDDevices.
bool gMouseInput = false;
bool gHIDKeyboardIsUnreliable = false;

constexpr int kUsageMouse = 2, kUsageJoystick = 4, kUsageGamepad = 5, kUsageKeyboard = 6;
constexpr int kUsageHatSwitch = 57;
constexpr int kElementButton = 2, kElementAxis = 3;
// Provisional axisIndex values that exist only inside NumberElements. Their order matters to the
// sort there: -1 (no axis), then 0 (axis), then 10 (hat).
constexpr int kAxisMarker = 0, kHatMarker = 10;
// Must not exceed kJoystickButtonsPerJoystick, or the last buttons of one joystick would run into
// the key codes of the next.
constexpr int kMaxJoystickButtons = 20;
constexpr int kLastJoystickAxis = InputManager::kJoystickAxes - 1;

bool IsJoystick(int usage)
{
    return usage == kUsageJoystick || usage == kUsageGamepad;
}

// Leaves in usage the usage the decision was based on, which the caller then records for the
// device; it is written even when the device is refused.
bool KeepDevice(const MacPlatform::HIDDeviceInfo& info, int& usage)
{
    int page = info.usagePage;
    usage = info.usage;
    // One missing half discards both: page and usage are only meaningful as a pair, so the primary
    // pair replaces them together.
    if (page == 0 || usage == 0)
    {
        page = info.primaryUsagePage;
        usage = info.primaryUsage;
    }
    if (page != 1 || (usage != kUsageMouse && !IsJoystick(usage) && usage != kUsageKeyboard))
        return false;
    // A mouse listing exactly 128 elements is still kept, one listing 129 is not. The count is the
    // platform's own, before the cut NumberElements makes.
    return !(usage == kUsageMouse && info.elements.size() > 128);
}

std::vector<tHIDElement> NumberElements(MacPlatform& platform, const MacPlatform::HIDDeviceInfo& info, bool joystick)
{
    std::vector<tHIDElement> elements;
    int buttons = 0;
    for (const MacPlatform::HIDElementInfo& from : info.elements)
    {
        if (elements.size() >= size_t(kMaxHIDElementsPerDevice))
            break;
        tHIDElement element;
        element.element = from.element;
        element.usage = from.usage;
        element.usagePage = from.usagePage;
        element.type = from.type;
        element.logicalMin = from.logicalMin;
        element.logicalMax = from.logicalMax;
        if (joystick)
            element.name = platform.GetHIDElementName(from.element);
        if (joystick)
        {
            // The hat test comes first because a hat may also be reported with the axis type, and
            // it needs two slots where an axis needs one. Usages 48 to 56 count as axes whatever
            // their type.
            if (from.usage == kUsageHatSwitch)
                element.axisIndex = kHatMarker;
            else if (from.type == kElementAxis || (from.usage >= 48 && from.usage <= 56))
                element.axisIndex = kAxisMarker;
            // Buttons are numbered in the platform's element order. From the twenty-first on they
            // keep buttonIndex -1 and so never reach a key.
            if (from.type == kElementButton && buttons < kMaxJoystickButtons)
                element.buttonIndex = buttons++;
        }
        elements.push_back(element);
    }
    if (!joystick)
        return elements;
    // Non-axes, then axes, then hats, each in element order; the axes numbered in that order.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const tHIDElement& a, const tHIDElement& b) { return a.axisIndex < b.axisIndex; });
    // An axis or hat without a free slot gets none: its marker is no slot of its own.
    int next = 0;
    // The sort puts axes before hats, so hats take what is left. Two axes and one hat become 0, 1
    // and 2, with the hat's Y on 3. Each element is visited once, so a slot number just given
    // cannot be mistaken for a marker.
    for (tHIDElement& element : elements)
    {
        if (element.axisIndex == kAxisMarker)
            element.axisIndex = next <= kLastJoystickAxis ? next++ : -1;
        else if (element.axisIndex == kHatMarker)
        {
            // A hat needs both next and next + 1 in range. With a single slot left it gets -1,
            // since its second write in PassAxis would otherwise go past the last axis.
            const bool fits = next + 1 <= kLastJoystickAxis;
            element.axisIndex = fits ? next : -1;
            next += fits ? 2 : 0;
        }
    }
    return elements;
}

// Block 0 of the joystick key codes stands for any joystick, which is why real joysticks count
// from 1: button 3 of joystick 2 sets both base + 2 * kJoystickButtonsPerJoystick + 3 and base +
// 3.
void SetJoystickButton(InputManager& input, int joystick, int button, bool down)
{
    // "joystick %d button %d" and "joystick button %d" (any joystick).
    input.SetKeyState(kAnyJoystickButtonKeyBase + joystick * kJoystickButtonsPerJoystick + button, down);
    input.SetKeyState(kAnyJoystickButtonKeyBase + button, down);
}

// Maps logicalMin to -1 and logicalMax to 1. With a range of 0 to 255, a value of 0 gives -1, 255
// gives 1 and 128 gives about 0.004. The caller makes sure axisIndex is not negative.
void PassAxis(InputManager& input, const tHIDDevice& device, const tHIDElement& element)
{
    const int axis = element.axisIndex;
    if (element.usage == kUsageHatSwitch)
    {
        static const int8_t kHat[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
        const int v = element.value;
        if (v < 0)
            return;
        // Values 0 to 7 pick a direction, so 2 gives x 1 and y 0; 8 and above mean released and
        // centre both axes. A negative value has already left the last position standing.
        const float x = v < 8 ? float(kHat[v][0]) : 0.0f, y = v < 8 ? float(kHat[v][1]) : 0.0f;
        input.SetJoystickPosition(device.joystickIndex, axis, x);
        input.SetJoystickPosition(device.joystickIndex, axis + 1, y);
        return;
    }
    // 32-bit differences as the HID values carry them; an element whose range is empty gives what
    // the division gives.
    const float position = float(int32_t(uint32_t(element.value) - uint32_t(element.logicalMin))) /
                               float(int32_t(uint32_t(element.logicalMax) - uint32_t(element.logicalMin))) * 2.0f -
                           1.0f;
    input.SetJoystickPosition(device.joystickIndex, axis, position);
}
// Takes every queued event of a device and hands the element it names, with its new value, to the
// handler; events of unknown elements or with impossible sizes are dropped.
template<class Handler>
void ForEachHIDEvent(MacPlatform& platform, tHIDDevice& device, Handler&& handler)
{
    MacPlatform::HIDObject from = 0;
    int64_t value = 0;
    int size = 0;
    while (platform.TakeHIDEvent(device.device, from, value, size))
    {
        auto found = std::find_if(device.elements.begin(), device.elements.end(),
                                  [from](const tHIDElement& element) { return element.element == from; });
        if (found == device.elements.end() || size < 0 || size > 4)
            continue;
        // Stored before the handler runs, and also when the handler passes nothing on: the release
        // loops of later reads look only at this value.
        found->value = int32_t(value);
        handler(*found);
    }
}
} // namespace

void RebuildHIDDevices(MacPlatform& platform)
{
    {
        std::lock_guard<std::mutex> lock(gHIDListMutex);
        // Emptied before the platform releases its devices, so that no read can take a released
        // handle from the list. Readers find an empty list until the new one is filled.
        gHIDDevices.clear();
    }
    platform.ReleaseHIDDeviceList();
    std::vector<MacPlatform::HIDDeviceInfo> infos;
    if (platform.BuildHIDDeviceList(infos))
    {
        std::lock_guard<std::mutex> lock(gHIDListMutex);
        int joysticks = 0;
        for (const MacPlatform::HIDDeviceInfo& info : infos)
        {
            int usage = 0;
            if (!KeepDevice(info, usage))
                continue;
            tHIDDevice device;
            device.device = info.device;
            // Only joysticks and gamepads advance the count: a mouse, a gamepad and a joystick get
            // -1, 1 and 2.
            device.joystickIndex = IsJoystick(usage) ? ++joysticks : -1;
            device.usage = usage;
            device.elements = NumberElements(platform, info, IsJoystick(usage));
            if (device.joystickIndex >= 1)
                platform.GetHIDDeviceNames(info.device, device.manufacturer, device.product);
            gHIDDevices.push_back(std::move(device));
            platform.QueueHIDDevice(info.device);
        }
    }
    // Raised even when the platform could not build a list, because input held by the vanished
    // devices has to be reset then too.
    gInputForceReset = true;
}

std::vector<tHIDDevice> GetHIDDevices()
{
    std::lock_guard<std::mutex> lock(gHIDListMutex);
    return gHIDDevices;
}

void ClearHIDDevices(MacPlatform& platform)
{
    {
        std::lock_guard<std::mutex> lock(gHIDListMutex);
        gHIDDevices.clear();
    }
    platform.ReleaseHIDDeviceList();
    // A reset still pending from a rebuild is dropped along with the devices it was meant for.
    gInputForceReset = false;
    gMouseInput = false;
}

// Adds to the sums without clearing them, so the caller sets their start. X values of 4 and 6 in
// the queue add 5.0 to sumX. Without readButtons the button values are still taken from the queue,
// and lost.
bool ReadHIDMice(MacPlatform& platform, float& sumX, float& sumY, bool readButtons)
{
    InputManager& input = GetInputManager();
    std::lock_guard<std::mutex> lock(gHIDListMutex);
    for (tHIDDevice& device : gHIDDevices)
    {
        if (device.usage != kUsageMouse)
            continue;
        ForEachHIDEvent(platform, device,
                        [&](tHIDElement& element)
                        {
                            // X and Y of the generic desktop page; a button's usage 48 is its 48th.
                            const bool desktop = element.usagePage == 1;
                            if (desktop && element.usage == 48)
                                sumX += float(element.value) * 0.5f;
                            else if (desktop && element.usage == 49)
                                sumY += float(element.value) * -0.5f;
                            if (desktop && (element.usage == 48 || element.usage == 49) && element.value != 0)
                                gMouseInput = true;
                            if (readButtons && element.type == kElementButton && element.usage >= 1 &&
                                element.usage <= 3)
                                input.SetKeyState(kMouseButtonKeyBase - 1 + element.usage, element.value != 0);
                        });
    }
    return gMouseInput;
}

void InputReadKeyboardState(MacPlatform& platform)
{
    InputManager& input = GetInputManager();
    const bool eat = input.GetTextFieldInput() && input.GetEatKeyPressOnTextFieldFocus();
    uint8_t pressed[32] = {};
    platform.GetPressedKeys(pressed);
    {
        std::lock_guard<std::mutex> lock(gHIDListMutex);
        if (!gHIDKeyboardIsUnreliable)
        {
            for (tHIDDevice& device : gHIDDevices)
            {
                if (device.usage != kUsageKeyboard)
                    continue;
                // Releases are passed here, a read after they arrived. A key tapped between two
                // reads has its press passed in the first, while its release only sets value to 0;
                // this loop then lets it go in the second, so the tap is seen down for one frame.
                for (tHIDElement& element : device.elements)
                    if (element.latched != 0 && element.value == 0)
                    {
                        element.latched = 0;
                        if (!eat)
                            input.SetKeyState(MapHIDScancodeToSDL(element.usage), false);
                    }
            }
            for (tHIDDevice& device : gHIDDevices)
            {
                if (device.usage != kUsageKeyboard)
                    continue;
                ForEachHIDEvent(platform, device,
                                [&](tHIDElement& element)
                                {
                                    const int key = MapHIDScancodeToSDL(element.usage);
                                    if (element.latched == 0 && !eat && key != 0)
                                        input.SetKeyState(key, element.value != 0);
                                    // Set even when the key was eaten or has no mapping, so the
                                    // latch keeps following the device. It stays set while the key
                                    // is held and clears once the value is 0.
                                    element.latched = 1;
                                });
            }
        }
    }
    if (eat)
        return;
    for (int code = 0; code < 256; ++code)
    {
        const int key = MapCocoaScancodeToSDL(uint16_t(code));
        if (key == 0)
            continue;
        // One bit for each of 256 key codes: code 10 is bit 2 of byte 1.
        const bool down = (pressed[code / 8] & (1u << (code % 8))) != 0;
        if (gHIDKeyboardIsUnreliable)
        {
            input.SetKeyState(key, down);
            continue;
        }
        // While the HID path is trusted, a key is of interest only if the window server holds it
        // and the input manager knows nothing of it.
        if (!down || input.GetKey(key) || input.GetKeyDown(key))
            continue;
        // Printable keys and the keypad and arrows are what a HID keyboard always reports; any
        // other key the window server holds (a modifier, say) proves nothing.
        if (!((key >= 9 && key <= 127) || (key >= 256 && key <= 276)))
            return;
        // Takes effect at once: the remaining codes of this same loop go through the branch above
        // and follow the window server directly.
        gHIDKeyboardIsUnreliable = true;
        input.SetKeyState(key, true);
    }
}

void ClearInputEvents(MacPlatform& platform)
{
    std::lock_guard<std::mutex> lock(gHIDListMutex);
    for (const tHIDDevice& device : gHIDDevices)
    {
        MacPlatform::HIDObject element = 0;
        int64_t value = 0;
        int size = 0;
        while (platform.TakeHIDEvent(device.device, element, value, size))
        {
        }
    }
}

// Call it without the list's lock, which ClearInputEvents takes. Clearing the unreliable flag
// gives the HID keyboards another chance after the devices changed.
void ResetHIDInput(MacPlatform& platform)
{
    gMouseInput = false;
    gHIDKeyboardIsUnreliable = false;
    ClearInputEvents(platform);
    GetInputManager().ResetInputAxes();
}

void InputReadJoysticks(MacPlatform& platform)
{
    // exchange reads and clears the flag in one step, so a rebuild finishing meanwhile raises it
    // again for the next tick rather than being lost. The reset has to come before the lock below.
    if (gInputForceReset.exchange(false))
        ResetHIDInput(platform);
    InputManager& input = GetInputManager();
    std::lock_guard<std::mutex> lock(gHIDListMutex);
    for (tHIDDevice& device : gHIDDevices)
    {
        if (device.joystickIndex < 1)
            continue;
        // Only elements with a button number are ever latched on a joystick, so buttonIndex is
        // valid here. As with the keyboard, a quick tap stays down until the next read.
        for (tHIDElement& element : device.elements)
            if (element.latched != 0 && element.value == 0)
            {
                element.latched = 0;
                SetJoystickButton(input, device.joystickIndex, element.buttonIndex, false);
            }
    }
    for (tHIDDevice& device : gHIDDevices)
    {
        if (device.joystickIndex < 1)
            continue;
        ForEachHIDEvent(platform, device,
                        [&](tHIDElement& element)
                        {
                            if (element.axisIndex >= 0)
                                PassAxis(input, device, element);
                            else if (element.buttonIndex >= 0 && element.latched == 0)
                            {
                                SetJoystickButton(input, device.joystickIndex, element.buttonIndex, element.value != 0);
                                element.latched = 1;
                            }
                        });
    }
}

void GetJoystickNames(std::vector<std::string>& names)
{
    // The entry at position 0 belongs to joystick 1, as mice and keyboards are skipped.
    names.clear();
    std::lock_guard<std::mutex> lock(gHIDListMutex);
    // Joystick indices follow the list's order.
    for (const tHIDDevice& device : gHIDDevices)
        if (device.joystickIndex >= 1)
            names.push_back(device.manufacturer + " " + device.product);
}

// Joystick 0 matches no device, so it falls through to the general text. So does the second axis
// of a hat, because the element records only its first: a hat on 2 is found for axis 2 but not for
// axis 3.
std::string GetJoystickAxisName(int joystick, int axis)
{
    {
        std::lock_guard<std::mutex> lock(gHIDListMutex);
        for (const tHIDDevice& device : gHIDDevices)
        {
            if (device.joystickIndex != joystick)
                continue;
            for (const tHIDElement& element : device.elements)
                if (element.axisIndex == axis)
                    return element.name + " " + device.product;
        }
    }
    char text[64];
    if (joystick != 0)
        snprintf(text, sizeof(text), "joystick %d axis %d", joystick, axis);
    else
        snprintf(text, sizeof(text), "joystick axis %d", axis);
    return text;
}

std::string GetNiceKeyname(int key)
{
    if (key == kMouseButtonKeyBase)
        return "Left Mouse";
    if (key == kMouseButtonKeyBase + 1)
        return "Right Mouse";
    if (key == kMouseButtonKeyBase + 2)
        return "Middle Mouse";
    if (key >= kAnyJoystickButtonKeyBase && key < kKeyCodeCount)
    {
        // Undoes the sum made in SetJoystickButton. A code from block 0 gives joystick 0, which no
        // device has, and ends at KeyToString like a button of an absent joystick.
        const int joystick = (key - kAnyJoystickButtonKeyBase) / kJoystickButtonsPerJoystick;
        const int button = (key - kAnyJoystickButtonKeyBase) % kJoystickButtonsPerJoystick;
        std::lock_guard<std::mutex> lock(gHIDListMutex);
        for (const tHIDDevice& device : gHIDDevices)
        {
            if (device.joystickIndex != joystick)
                continue;
            for (const tHIDElement& element : device.elements)
                if (element.buttonIndex == button)
                    return element.name + " " + device.product;
        }
    }
    return KeyToString(key);
}
