#include "Platform/MacOS/Shell/MacEvents.h"

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
struct KeyPair
{
    uint16_t cocoa;
    int engine;
};
// The platform's virtual key codes (ANSI layout positions) and the engine's keys.
const KeyPair kKeyMap[] = {
    {0x00, 'a'},  {0x0B, 'b'}, {0x08, 'c'}, {0x02, 'd'}, {0x0E, 'e'},  {0x03, 'f'}, {0x05, 'g'}, {0x04, 'h'},
    {0x22, 'i'},  {0x26, 'j'}, {0x28, 'k'}, {0x25, 'l'}, {0x2E, 'm'},  {0x2D, 'n'}, {0x1F, 'o'}, {0x23, 'p'},
    {0x0C, 'q'},  {0x0F, 'r'}, {0x01, 's'}, {0x11, 't'}, {0x20, 'u'},  {0x09, 'v'}, {0x0D, 'w'}, {0x07, 'x'},
    {0x10, 'y'},  {0x06, 'z'}, {0x1D, '0'}, {0x12, '1'}, {0x13, '2'},  {0x14, '3'}, {0x15, '4'}, {0x17, '5'},
    {0x16, '6'},  {0x1A, '7'}, {0x1C, '8'}, {0x19, '9'}, {0x24, 13},   {0x30, 9},   {0x31, ' '}, {0x33, 8},
    {0x35, 27},   {0x75, 127}, {0x7E, 273}, {0x7D, 274}, {0x7C, 275},  {0x7B, 276}, {0x72, 277}, {0x73, 278},
    {0x77, 279},  {0x74, 280}, {0x79, 281}, {0x7A, 282}, {0x78, 283},  {0x63, 284}, {0x76, 285}, {0x60, 286},
    {0x61, 287},  {0x62, 288}, {0x64, 289}, {0x65, 290}, {0x6D, 291},  {0x67, 292}, {0x6F, 293}, {0x1B, '-'},
    {0x18, '='},  {0x21, '['}, {0x1E, ']'}, {0x29, ';'}, {0x27, '\''}, {0x2B, ','}, {0x2F, '.'}, {0x2C, '/'},
    {0x2A, '\\'}, {0x32, '`'}, {0x38, 304}, {0x3C, 303}, {0x3B, 306},  {0x3E, 305}, {0x3A, 308}, {0x3D, 307},
    {0x37, 310},  {0x36, 309}, {0x39, 301},
};

bool IsMouseDown(MacEventType type)
{
    return type == MacEventType::kLeftMouseDown || type == MacEventType::kRightMouseDown ||
           type == MacEventType::kOtherMouseDown;
}
} // namespace

int MapCocoaScancodeToSDL(uint16_t keyCode)
{
    for (const KeyPair& pair : kKeyMap)
        if (pair.cocoa == keyCode)
            return pair.engine;
    return 0;
}

void GetKeyStateFromFlagsChangedEvent(uint32_t flags)
{
    InputManager& input = GetInputManager();
    input.SetKeyState(304, (flags & kMacShiftFlag) != 0);
    input.SetKeyState(306, (flags & kMacControlFlag) != 0);
    input.SetKeyState(308, (flags & kMacOptionFlag) != 0);
    input.SetKeyState(310, (flags & kMacCommandFlag) != 0);
    input.SetKeyState(301, (flags & kMacCapsLockFlag) != 0);
}

InputEvent MakeInputEvent(const MacEvent& event)
{
    InputEvent result;
    switch (event.type)
    {
    case MacEventType::kLeftMouseDown:
    case MacEventType::kRightMouseDown:
    case MacEventType::kOtherMouseDown:
        result.type = InputEvent::kMouseDown;
        break;
    case MacEventType::kLeftMouseUp:
    case MacEventType::kRightMouseUp:
    case MacEventType::kOtherMouseUp:
        result.type = InputEvent::kMouseUp;
        break;
    case MacEventType::kMouseMoved:
        result.type = InputEvent::kMouseMove;
        break;
    case MacEventType::kLeftMouseDragged:
    case MacEventType::kRightMouseDragged:
    case MacEventType::kOtherMouseDragged:
        result.type = InputEvent::kMouseDrag;
        break;
    case MacEventType::kScrollWheel:
        result.type = InputEvent::kScrollWheel;
        break;
    default:
        result.type = InputEvent::kIgnore;
        break;
    }
    // A modifier change reaches the GUI as a key event without key, carrying the new modifiers.
    if (event.type == MacEventType::kFlagsChanged)
        result.type = InputEvent::kKeyDown;
    result.button = event.buttonNumber;
    result.mousePosition = Vector2f(event.x, event.y);
    result.delta = Vector2f(float(event.deltaX), float(event.deltaY));
    int modifiers = 0;
    modifiers |= (event.modifierFlags & kMacShiftFlag) != 0 ? InputEvent::kShift : 0;
    modifiers |= (event.modifierFlags & kMacControlFlag) != 0 ? InputEvent::kControl : 0;
    modifiers |= (event.modifierFlags & kMacOptionFlag) != 0 ? InputEvent::kAlt : 0;
    modifiers |= (event.modifierFlags & kMacCommandFlag) != 0 ? InputEvent::kCommand : 0;
    modifiers |= (event.modifierFlags & kMacNumericPadFlag) != 0 ? InputEvent::kNumeric : 0;
    modifiers |= (event.modifierFlags & kMacCapsLockFlag) != 0 ? InputEvent::kCapsLock : 0;
    modifiers |= (event.modifierFlags & kMacFunctionFlag) != 0 ? InputEvent::kFunctionKey : 0;
    result.modifiers = modifiers;
    if (IsMouseDown(event.type))
        result.clickCount = 1;
    return result;
}

namespace
{
float s_MouseMoveX = 0.0f;
float s_MouseMoveY = 0.0f;
} // namespace

void InputProcessMouseMove(double deltaX, double deltaY)
{
    s_MouseMoveX += float(deltaX) * 0.25f;
    s_MouseMoveY -= float(deltaY) * 0.25f;
}

void InputReadMouseState(MacPlatform& platform)
{
    InputManager& input = GetInputManager();
    double dx = 0.0;
    double dy = 0.0;
    platform.GetLastMouseDelta(dx, dy);
    if (s_MouseMoveX != 0.0f || s_MouseMoveY != 0.0f)
    {
        input.m_MouseDelta.x = s_MouseMoveX;
        input.m_MouseDelta.y = s_MouseMoveY;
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

void InputReadMousePosition(MacPlatform& platform)
{
    double x = 0.0;
    double y = 0.0;
    platform.GetGlobalMouseLocation(x, y);
    const ScreenManager* screen = GetScreenManagerPtr();
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    GetInputManager().m_MousePosition = Vector2f(float(x), height - float(y));
}

void InputGetKeyboardIMEMode(MacPlatform& platform)
{
    GetInputManager().m_IMEIsSelected = platform.IsInputMethodSelected();
}

void ResetUnicodeInput()
{
}
