/*
 * Translates Cocoa events, modifier flags, pointer positions and clipboard text into what the
 * input manager and the GUI events use. Polled readers write mouse travel and position into the
 * input manager; the event builders read that position back for events that do not use a location
 * of their own. Heights serve to flip y, since the input manager counts it up from the bottom and
 * GUI events count it down from the top. Mouse-move events add to a shared accumulator, which
 * InputReadMouseState spends when the HID mice give nothing.
 */
#include "Platform/MacOS/Shell/MacEvents.h"

#include <cmath>

#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/ScreenManager.h"

// Sets all eight modifier keys from one flag word, so a key whose bit is missing is released.
// Three sources are tried in turn: the event's own device bits, the hardware state, and last the
// plain flags.
void GetKeyStateFromFlagsChangedEvent(uint32_t flags)
{
    // The device-dependent bits tell the left and right keys apart.
    constexpr uint32_t kLeftControl = 0x0001, kLeftShift = 0x0002, kRightShift = 0x0004, kLeftCommand = 0x0008,
                       kRightCommand = 0x0010, kLeftAlt = 0x0020, kRightAlt = 0x0040, kRightControl = 0x2000;
    // The eight bits above joined: 0x7F for the first seven and 0x2000 for right control. A bit
    // left out here would make its key look absent and start the fallbacks.
    constexpr uint32_t kDeviceBits = 0x207F;
    if ((flags & kDeviceBits) == 0 && GetMacPlatform() != nullptr)
        flags |= GetMacPlatform()->GetHardwareModifierFlags();
    // The plain flags do not name a side, so the left key stands for both: with only the shift
    // flag set, 304 goes down and 303 stays up.
    if ((flags & kDeviceBits) == 0)
    {
        flags |= (flags & kMacControlFlag) != 0 ? kLeftControl : 0;
        flags |= (flags & kMacShiftFlag) != 0 ? kLeftShift : 0;
        flags |= (flags & kMacCommandFlag) != 0 ? kLeftCommand : 0;
        flags |= (flags & kMacOptionFlag) != 0 ? kLeftAlt : 0;
    }
    InputManager& input = GetInputManager();
    input.SetKeyState(306, (flags & kLeftControl) != 0);
    input.SetKeyState(305, (flags & kRightControl) != 0);
    input.SetKeyState(308, (flags & kLeftAlt) != 0);
    input.SetKeyState(307, (flags & kRightAlt) != 0);
    input.SetKeyState(310, (flags & kLeftCommand) != 0);
    input.SetKeyState(309, (flags & kRightCommand) != 0);
    input.SetKeyState(304, (flags & kLeftShift) != 0);
    input.SetKeyState(303, (flags & kRightShift) != 0);
}

// Shift becomes 1, control 2, option 4, command 8, caps lock 32 and the function key 64. For shift
// with caps lock (0x30000), the first term gives 1 and the second 32, so the result is 33.
int ConvertCocoaModifierFlags(uint32_t flags)
{
    // Shift, control, option and command sit in a row from bit 17, the function key at 23; caps lock
    // (bit 16) lands on 32. The numeric-pad bit 21 falls outside the mask.
    return int(((flags >> 17) & 0x4F) + ((flags >> 11) & 0x20));
}

// Takes only the first UTF-16 unit, and leaves event.character as it was when there are no
// characters. Sanitizing comes last, so that it sees both the character and the mapped key code.
void ProcessCocoaKeyInput(InputEvent& event, const std::u16string& characters, uint16_t keyCode)
{
    if (!characters.empty())
        event.character = uint16_t(characters[0]);
    event.keyCode = uint16_t(MapCocoaScancodeToSDL(keyCode));
    InputEvent::SanitizeKeyEvent(event);
}

// Gives the position in the input manager's own sense, with y up from the bottom, so callers flip
// it for GUI use. Without an input manager it is (0, 0).
void GetMousePositionFromInputManager(double& x, double& y)
{
    const InputManager* input = GetInputManagerPtr();
    x = input != nullptr ? double(input->m_MousePosition.x) : 0.0;
    y = input != nullptr ? double(input->m_MousePosition.y) : 0.0;
}

namespace
{
int EventTypeOf(MacEventType type)
{
    switch (type)
    {
    case MacEventType::kLeftMouseDown:
    case MacEventType::kRightMouseDown:
    case MacEventType::kOtherMouseDown:
        return InputEvent::kMouseDown;
    case MacEventType::kLeftMouseUp:
    case MacEventType::kRightMouseUp:
    case MacEventType::kOtherMouseUp:
        return InputEvent::kMouseUp;
    case MacEventType::kMouseMoved:
        return InputEvent::kMouseMove;
    case MacEventType::kLeftMouseDragged:
    case MacEventType::kRightMouseDragged:
    case MacEventType::kOtherMouseDragged:
        return InputEvent::kMouseDrag;
    case MacEventType::kKeyDown:
        return InputEvent::kKeyDown;
    case MacEventType::kKeyUp:
        return InputEvent::kKeyUp;
    case MacEventType::kScrollWheel:
        return InputEvent::kScrollWheel;
    default:
        return InputEvent::kIgnore;
    }
}

double ScreenHeight()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? double(screen->GetHeight()) : 0.0;
}

// A position from outside as a float the GUI can use: NaN and infinities become 0.
float Finite(double value)
{
    // Finite values of a billion or more in either direction also become 0.
    return std::isfinite(value) && std::fabs(value) < 1e9 ? float(value) : 0.0f;
}
} // namespace

// Builds a GUI event in two ways: mouse buttons and movement use the event's own location when
// there is a view, and everything else uses the input manager's position. Types that map to
// kIgnore still get a position and modifiers, which MakeRepaintEvent relies on.
InputEvent MakeInputEvent(const MacEvent& event, double viewHeight, bool ignoreClicksAboveView)
{
    InputEvent result;
    const MacPlatform* platform = GetMacPlatform();
    // The modifiers are the ones the platform reports now; they are not taken from the event.
    result.modifiers =
        ConvertCocoaModifierFlags(platform != nullptr ? GetMacPlatform()->GetCurrentModifierFlags() : 0u);
    result.type = EventTypeOf(event.type);
    // A negative or non-finite height means that there is no view, while a height of 0 still
    // counts as one.
    const bool hasView = viewHeight >= 0.0 && std::isfinite(viewHeight);
    double mouseX = 0.0, mouseY = 0.0;
    GetMousePositionFromInputManager(mouseX, mouseY);
    switch (result.type)
    {
    case InputEvent::kMouseDown:
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
    {
        if (hasView)
        {
            // Adding 0.5 before floor rounds halves upwards on both sides of zero: 10.5 becomes 11
            // and -0.5 becomes 0. In a view 600 high, an event y of 100.4 rounds to 100 and gives
            // a position of 500.
            const double x = std::floor(double(Finite(event.x)) + 0.5);
            const double y = std::floor(double(Finite(event.y)) + 0.5);
            result.mousePosition = Vector2f(float(x), Finite(viewHeight - y));
        }
        else
            result.mousePosition = Vector2f(Finite(mouseX), Finite(ScreenHeight() - mouseY));
        // After the flip, a negative y lies above the view's top edge: y 610 in a view 600 high
        // gives -10. Only presses are dropped; releases and drags pass, so a drag that began
        // inside can still end outside.
        if (result.type == InputEvent::kMouseDown && result.mousePosition.y < 0.0f && ignoreClicksAboveView)
            result.type = InputEvent::kIgnore;
        result.button = event.buttonNumber;
        // An event without a usable pressure counts as a full press.
        result.pressure = event.hasPressure && std::isfinite(event.pressure) ? event.pressure : 1.0f;
        const bool moves = event.type == MacEventType::kMouseMoved || event.type == MacEventType::kLeftMouseDragged ||
                           event.type == MacEventType::kRightMouseDragged ||
                           event.type == MacEventType::kOtherMouseDragged;
        if (moves)
            result.delta = Vector2f(Finite(event.deltaX), Finite(event.deltaY));
        const bool down = event.type == MacEventType::kLeftMouseDown || event.type == MacEventType::kRightMouseDown ||
                          event.type == MacEventType::kOtherMouseDown;
        // A release counts as 1 even when it ends a double click whose press carried 2.
        result.clickCount = down ? event.clickCount : moves ? 0 : 1;
        break;
    }
    default:
        // The immediate position: the input manager's, flipped against the view or the screen.
        result.mousePosition = Vector2f(Finite(mouseX), Finite((hasView ? viewHeight : ScreenHeight()) - mouseY));
        if (result.type == InputEvent::kKeyDown || result.type == InputEvent::kKeyUp)
        {
            // This call may set a character, so a key release has to clear it afterwards: it names
            // a key but types no text.
            ProcessCocoaKeyInput(result, event.characters, event.keyCode);
            if (result.type == InputEvent::kKeyUp)
                result.character = 0;
            result.keyRepeat = event.isARepeat;
        }
        else if (result.type == InputEvent::kScrollWheel)
        {
            result.delta = Vector2f(-Finite(event.deltaX), -Finite(event.deltaY));
            // A scroll that is practically zero on both axes would move nothing, so it is dropped;
            // one axis above the limit is enough to keep it.
            if (std::fabs(result.delta.x) <= 1e-6f && std::fabs(result.delta.y) <= 1e-6f)
                result.type = InputEvent::kIgnore;
        }
        break;
    }
    return result;
}

// Strips what belonged to a click or command and puts the pointer where it is now. The type and
// modifiers are left alone, so callers set those themselves.
void GetImmediateMousePosition(InputEvent& event, double viewHeight)
{
    double x = 0.0, y = 0.0;
    GetMousePositionFromInputManager(x, y);
    const bool hasView = viewHeight >= 0.0 && std::isfinite(viewHeight);
    event.button = 0;
    event.pressure = 0.0f;
    event.delta = Vector2f(0, 0);
    event.clickCount = 0;
    event.SetCommandString(nullptr);
    event.mousePosition = Vector2f(Finite(x), Finite((hasView ? viewHeight : ScreenHeight()) - y));
    event.displayIndex = 0;
}

InputEvent MakeRepaintEvent(const MacEvent& currentEvent, double viewHeight)
{
    // The order matters: this call supplies the modifiers, the next replaces the click's details
    // and position, and the type is set last so that even an ignored event becomes a repaint.
    InputEvent event = MakeInputEvent(currentEvent, viewHeight, true);
    GetImmediateMousePosition(event, viewHeight);
    event.type = InputEvent::kRepaint;
    return event;
}

InputEvent MakeRepaintEventWithMousePosition(const MacEvent& currentEvent, double viewHeight, const Vector2f& position)
{
    InputEvent event = MakeRepaintEvent(currentEvent, viewHeight);
    // Has to follow MakeRepaintEvent, which fills in a position of its own.
    event.mousePosition = position;
    return event;
}

InputEvent MakeCommandStringEvent(const char* name, bool execute, double viewHeight)
{
    InputEvent event;
    event.Init(0);
    GetImmediateMousePosition(event, viewHeight);
    event.type = execute ? InputEvent::kExecuteCommand : InputEvent::kValidateCommand;
    // Set after GetImmediateMousePosition, which clears the command string.
    event.SetCommandString(name);
    return event;
}

// Copies well-formed UTF-8 up to the first NUL or the given size, and puts U+FFFD in place of each
// byte that starts no valid sequence. The mark takes three bytes, so broken input can give a
// result longer than the input, and the reserved size is only a starting point.
std::string SanitizeExternalUTF8(const char* bytes, size_t size)
{
    std::string result;
    result.reserve(size);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size && in[i] != 0)
    {
        const unsigned char lead = in[i];
        size_t length = 0;
        uint32_t code = 0;
        // The smallest code point that needs a sequence of this length. E0 80 AF decodes to 0x2F,
        // below the 0x800 that three bytes require, and is refused as overlong.
        uint32_t least = 0;
        // Stray continuation bytes, C0, C1 and everything above F4 match no branch and keep length
        // 0, which marks them invalid.
        if (lead < 0x80)
            length = 1, code = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, code = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, code = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, code = lead & 0x07, least = 0x10000;
        // The length is checked against the size before the loop, so a sequence cut off at the end
        // is never read past the buffer.
        bool valid = length != 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k)
        {
            if ((in[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (in[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are as invalid as a
        // broken sequence.
        if (valid && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid)
        {
            result += "\xEF\xBF\xBD";
            // Moves on by one byte, not by the expected length, so a good character after a broken
            // one survives: 61 C3 28 gives "a", U+FFFD and "(".
            ++i;
            continue;
        }
        result.append(bytes + i, length);
        i += length;
    }
    return result;
}

namespace
{
const char kPlainTextFlavor[] = "public.utf8-plain-text";

// The clipboard's pasteboard, made on first use and kept for the process.
std::uint64_t GetPasteboard(MacPlatform& platform)
{
    // Zero means not made yet, so a failed creation is tried again at the next call.
    static std::uint64_t s_Pasteboard = 0;
    if (s_Pasteboard == 0)
        s_Pasteboard = platform.PasteboardCreate("com.apple.pasteboard.clipboard");
    return s_Pasteboard;
}
} // namespace

// Returns the first flavor that conforms to plain text, in item order, and leaves the rest unread.
// No platform, no pasteboard and no text all give an empty string.
std::string GetCopyBuffer()
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return std::string();
    const std::uint64_t pasteboard = GetPasteboard(*platform);
    if (pasteboard == 0)
        return std::string();
    // Comes before the items are read, so that changes made by other applications are seen.
    platform->PasteboardSynchronize(pasteboard);
    for (const MacPlatform::PasteboardItem& item : platform->PasteboardCopyItems(pasteboard))
        for (const MacPlatform::PasteboardFlavor& flavor : item)
            if (platform->FlavorConformsTo(flavor.type, kPlainTextFlavor))
                return SanitizeExternalUTF8(flavor.data.data(), flavor.data.size());
    return std::string();
}

void SetCopyBuffer(const std::string& text)
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return;
    const std::uint64_t pasteboard = GetPasteboard(*platform);
    if (pasteboard == 0)
        return;
    // Clearing comes first, so that flavors from the earlier contents do not stay beside the new
    // text.
    platform->PasteboardClear(pasteboard);
    platform->PasteboardSynchronize(pasteboard);
    // Going through c_str() cuts the text at its first NUL, the same place where GetCopyBuffer
    // stops reading.
    platform->PasteboardPutItemFlavor(pasteboard, 1, kPlainTextFlavor, std::string(text.c_str()));
}

namespace
{
float s_MouseMoveX = 0.0f;
float s_MouseMoveY = 0.0f;
} // namespace

// Uses the same quarter scale and flipped y as the direct path in InputReadMouseState, so both
// give equal travel. Two moves of 8 and 4 to the right add up to 3.
void InputProcessMouseMove(double deltaX, double deltaY)
{
    s_MouseMoveX += float(deltaX) * 0.25f;
    s_MouseMoveY -= float(deltaY) * 0.25f;
}

void ClearMouseMoveAccumulator()
{
    s_MouseMoveX = 0.0f;
    s_MouseMoveY = 0.0f;
}

// Fills the mouse delta from the first source that has something: the HID mice, then the
// accumulated move events, then the platform's last delta.
void InputReadMouseState(MacPlatform& platform, bool readButtons)
{
    InputManager& input = GetInputManager();
    double dx = 0.0;
    double dy = 0.0;
    platform.GetLastMouseDelta(dx, dy);
    float hidX = 0.0f, hidY = 0.0f;
    if (ReadHIDMice(platform, hidX, hidY, readButtons))
    {
        input.m_MouseDelta.x = hidX;
        input.m_MouseDelta.y = hidY;
    }
    else if (s_MouseMoveX != 0.0f || s_MouseMoveY != 0.0f)
    {
        input.m_MouseDelta.x = s_MouseMoveX;
        input.m_MouseDelta.y = s_MouseMoveY;
        // Zeroed once spent, or the same travel would be reported again at the next read.
        s_MouseMoveX = 0.0f;
        s_MouseMoveY = 0.0f;
    }
    else
    {
        input.m_MouseDelta.x = float(dx) * 0.25f;
        input.m_MouseDelta.y = -float(dy) * 0.25f;
    }
    // Asked again so that the next read starts from nothing.
    platform.GetLastMouseDelta(dx, dy);
}

// Converts in place from global coordinates to the game's own, with y still counting down. Without
// a standalone screen manager or a platform, the values stay as they were.
void MacOSLocalPointToMousePos(double& x, double& y)
{
    ScreenManagerOSXStandalone* screen = dynamic_cast<ScreenManagerOSXStandalone*>(GetScreenManagerPtr());
    MacPlatform* platform = GetMacPlatform();
    if (screen == nullptr || platform == nullptr)
        return;
    if (screen->IsFullScreen())
    {
        double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
        platform->GetDisplayBounds(screen->GetDisplayID(), left, top, width, height);
        float scaleX = 1.0f, scaleY = 1.0f;
        screen->GetMouseScale(scaleX, scaleY);
        // The display's origin is removed before scaling, as it is in unscaled units. With a
        // display starting at 1440 and a scale of 0.5, a global x of 2400 gives 480. A window
        // needs only its origin removed.
        x = (x - left) * scaleX;
        y = (y - top) * scaleY;
        return;
    }
    float originX = 0.0f, originY = 0.0f;
    screen->GetMouseOrigin(originX, originY);
    x -= originX;
    y -= originY;
}

// The vertical coordinate comes first, and both parameters have the same type, so swapped
// arguments would compile without a complaint.
Vector2f MacOSGlobalPointToLocal(int16_t vertical, int16_t horizontal)
{
    double x = double(horizontal), y = double(vertical);
    MacOSLocalPointToMousePos(x, y);
    return Vector2f(float(x), float(y));
}

// Gives global coordinates without conversion, or (0, 0) when there is no platform.
Vector2f GetGlobalMousePos()
{
    double x = 0.0, y = 0.0;
    if (MacPlatform* platform = GetMacPlatform())
        platform->GetGlobalMouseLocation(x, y);
    return Vector2f(float(x), float(y));
}

void InputReadMousePosition(MacPlatform& platform)
{
    double x = 0.0;
    double y = 0.0;
    platform.GetGlobalMouseLocation(x, y);
    MacOSLocalPointToMousePos(x, y);
    const ScreenManager* screen = GetScreenManagerPtr();
    const double height = screen != nullptr ? double(screen->GetHeight()) : 0.0;
    // The flip follows the conversion because the height is that of the game's screen, not the
    // display's: with a height of 600, a converted y of 100 is stored as 500.
    GetInputManager().m_MousePosition = Vector2f(Finite(x), Finite(height - y));
}

void InputGetKeyboardIMEMode(MacPlatform& platform)
{
    GetInputManager().m_IMEIsSelected = platform.IsInputMethodSelected();
}

void ResetUnicodeInput()
{
}
