#include "Platform/Linux/X11InputEvents.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <map>

#include "Platform/Linux/X11Display.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Input/InputEvent.h"

namespace
{
std::map<unsigned long, int> s_XKeySymbolTable;

Vector2f s_LastMousePosition;
// The server time of the last real left press; none until the first, so the first press in the
// server's first 250 ms is a single click.
bool s_HasLeftPress = false;
Time s_LastLeftPressTime = 0;

constexpr unsigned kDoubleClickMilliseconds = 250;

void AddKeySymbol(unsigned long keySymbol, int keyCode)
{
    s_XKeySymbolTable.emplace(keySymbol, keyCode);
}

void AddKeySymbolRun(unsigned long firstKeySymbol, unsigned long lastKeySymbol, int firstKeyCode)
{
    for (unsigned long keySymbol = firstKeySymbol; keySymbol <= lastKeySymbol; ++keySymbol)
        AddKeySymbol(keySymbol, firstKeyCode++);
}

// The first code point of UTF-8 text as a 16-bit character; 0 for none and beyond the basic plane.
uint16_t FirstCharacterOfUTF8(const char* text, int length)
{
    UTF32 units[kXKeyTextBufferSize];
    int count = 0;
    if (length <= 0 || !ConvertUTF8toUTF32(text, length, units, count) || count == 0 || units[0] > 0xFFFF)
        return 0;
    return uint16_t(units[0]);
}

// The plain lookup writes Latin-1; the engine's typed text is UTF-8.
void Latin1ToUTF8InPlace(char* text, int length)
{
    UTF32 units[kXKeyTextBufferSize];
    for (int i = 0; i < length; ++i)
        units[i] = static_cast<unsigned char>(text[i]);
    char converted[4 * kXKeyTextBufferSize];
    int bytes = 0;
    ConvertUTF32toUTF8(units, length, converted, bytes);
    if (bytes >= kXKeyTextBufferSize)
        bytes = 0; // cannot happen with the 6-byte lookups; never write past the caller's buffer
    memcpy(text, converted, size_t(bytes));
    memset(text + bytes, 0, size_t(kXKeyTextBufferSize - bytes));
}

uint16_t FixCharacterForKeyCode(int keyCode, uint16_t character)
{
    if (keyCode == 9)
        return 9;
    if (keyCode >= 256 && keyCode <= 265)
        return uint16_t('0' + keyCode - 256);
    switch (keyCode)
    {
    case 266:
        return '.';
    case 267:
        return '/';
    case 268:
        return '*';
    case 269:
        return '-';
    case 270:
        return '+';
    case 271:
        return 10;
    case 272:
        return '=';
    default:
        return character;
    }
}
} // namespace

int GetEventType(const XEvent* event)
{
    return event->type;
}

Window GetEventWindow(const XEvent* event)
{
    return event->xany.window;
}

Time GetEventTime(const XEvent* event)
{
    switch (event->type)
    {
    case KeyPress:
    case KeyRelease:
        return event->xkey.time;
    case ButtonPress:
    case ButtonRelease:
        return event->xbutton.time;
    case MotionNotify:
        return event->xmotion.time;
    case EnterNotify:
    case LeaveNotify:
        return event->xcrossing.time;
    default:
        return 0;
    }
}

unsigned GetEventState(const XEvent* event)
{
    switch (event->type)
    {
    case KeyPress:
    case KeyRelease:
        return event->xkey.state;
    case ButtonPress:
    case ButtonRelease:
        return event->xbutton.state;
    case MotionNotify:
        return event->xmotion.state;
    case EnterNotify:
    case LeaveNotify:
        return event->xcrossing.state;
    default:
        return 0;
    }
}

int GetEventButton(const XEvent* event)
{
    const int button = int(event->xbutton.button);
    if (button == Button1)
        return 0;
    if (button == Button3)
        return 1;
    return button;
}

Vector2f GetEventPosition(const XEvent* event)
{
    switch (event->type)
    {
    case KeyPress:
    case KeyRelease:
        return Vector2f(float(event->xkey.x), float(event->xkey.y));
    case ButtonPress:
    case ButtonRelease:
        return Vector2f(float(event->xbutton.x), float(event->xbutton.y));
    case MotionNotify:
        return Vector2f(float(event->xmotion.x), float(event->xmotion.y));
    case EnterNotify:
    case LeaveNotify:
        return Vector2f(float(event->xcrossing.x), float(event->xcrossing.y));
    default:
        return Vector2f(0, 0);
    }
}

void GetConfigureSize(const XEvent* event, int* width, int* height, uint64_t* serial)
{
    *width = event->xconfigure.width;
    *height = event->xconfigure.height;
    *serial = event->xconfigure.serial;
}

bool IsShiftDown(unsigned state)
{
    return (state & ShiftMask) != 0;
}

bool IsCapsLockOn(unsigned state)
{
    return (state & LockMask) != 0;
}

bool IsControlDown(unsigned state)
{
    return (state & ControlMask) != 0;
}

bool IsAltDown(unsigned state)
{
    return (state & Mod1Mask) != 0;
}

bool IsSuperDown(unsigned state)
{
    return (state & Mod4Mask) != 0;
}

int ConvertXModifiers(unsigned state)
{
    int modifiers = 0;
    if (IsShiftDown(state))
        modifiers |= InputEvent::kShift;
    if (IsControlDown(state))
        modifiers |= InputEvent::kControl;
    if (IsAltDown(state))
        modifiers |= InputEvent::kAlt;
    if (IsSuperDown(state))
        modifiers |= InputEvent::kCommand;
    if (IsCapsLockOn(state))
        modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

void BuildXKeySymbolTable()
{
    if (GetX11InputDisplay() == nullptr)
        OpenX11Display();
    AddKeySymbol(XK_space, 32);
    AddKeySymbol(XK_Escape, 27);
    AddKeySymbolRun(XK_F1, XK_F15, 282);
    AddKeySymbol(XK_grave, 96);
    AddKeySymbolRun(XK_1, XK_9, 49);
    AddKeySymbol(XK_0, 48);
    AddKeySymbol(XK_Tab, 9);
    AddKeySymbol(XK_minus, 45);
    AddKeySymbol(XK_equal, 61);
    AddKeySymbol(XK_BackSpace, 8);
    AddKeySymbol(XK_Insert, 277);
    AddKeySymbol(XK_Home, 278);
    AddKeySymbol(XK_Prior, 280);
    AddKeySymbol(XK_Next, 281);
    AddKeySymbol(XK_Num_Lock, 300);
    AddKeySymbol(XK_Left, 276);
    AddKeySymbol(XK_Right, 275);
    AddKeySymbol(XK_Up, 273);
    AddKeySymbol(XK_Down, 274);
    AddKeySymbol(XK_bracketleft, 91);
    AddKeySymbol(XK_bracketright, 93);
    AddKeySymbol(XK_backslash, 92);
    AddKeySymbol(XK_Delete, 127);
    AddKeySymbol(XK_End, 279);
    AddKeySymbol(XK_Caps_Lock, 301);
    AddKeySymbol(XK_semicolon, 59);
    AddKeySymbol(XK_apostrophe, 39);
    AddKeySymbol(XK_Return, 13);
    AddKeySymbol(XK_comma, 44);
    AddKeySymbol(XK_period, 46);
    AddKeySymbol(XK_slash, 47);
    AddKeySymbol(XK_Up, 273);
    AddKeySymbol(XK_Shift_L, 304);
    AddKeySymbol(XK_Shift_R, 303);
    AddKeySymbol(XK_Control_L, 306);
    AddKeySymbol(XK_Control_R, 305);
    AddKeySymbol(XK_Alt_L, 308);
    AddKeySymbol(XK_Alt_R, 307);
    AddKeySymbol(XK_Meta_L, 310);
    AddKeySymbol(XK_Meta_R, 309);
    AddKeySymbol(XK_Super_L, 311);
    AddKeySymbol(XK_Super_R, 312);
    AddKeySymbolRun(XK_KP_1, XK_KP_9, 257);
    AddKeySymbol(XK_KP_0, 256);
    AddKeySymbol(XK_KP_Decimal, 266);
    AddKeySymbol(XK_KP_Home, 278);
    AddKeySymbol(XK_KP_Up, 273);
    AddKeySymbol(XK_KP_Prior, 280);
    AddKeySymbol(XK_KP_Left, 276);
    AddKeySymbol(XK_KP_Begin, 261);
    AddKeySymbol(XK_KP_Right, 275);
    AddKeySymbol(XK_KP_End, 279);
    AddKeySymbol(XK_KP_Down, 274);
    AddKeySymbol(XK_KP_Next, 281);
    AddKeySymbol(XK_KP_Insert, 277);
    AddKeySymbol(XK_KP_Delete, 127);
    AddKeySymbol(XK_KP_Enter, 271);
    AddKeySymbol(XK_KP_Add, 270);
    AddKeySymbol(XK_KP_Subtract, 269);
    AddKeySymbol(XK_KP_Equal, 272);
    AddKeySymbol(XK_KP_Divide, 267);
    AddKeySymbol(XK_KP_Multiply, 268);
    AddKeySymbolRun(XK_a, XK_w, 'a');
    AddKeySymbol(XK_y, 'y');
    AddKeySymbol(XK_x, 'x');
    AddKeySymbol(XK_z, 'z');
}

int TranslateXKey(XKeyEvent* event, char* text, unsigned* state, uint16_t* character)
{
    if (state != nullptr)
        *state = event->state;
    const int type = event->type;
    event->type = KeyPress;

    XIC context = GetX11InputContext();
    KeySym keySymbol = NoSymbol;
    Status status = XLookupNone;
    int length = 0;
    bool utf8 = false;
    if (context != nullptr)
    {
        length = Xutf8LookupString(context, event, text, 6, &keySymbol, &status);
        utf8 = status == XLookupChars || status == XLookupBoth;
    }
    if (context == nullptr || status == XLookupNone || status == XBufferOverflow)
    {
        memset(text, 0, kXKeyTextBufferSize);
        keySymbol = NoSymbol;
        length = XLookupString(event, text, 6, &keySymbol, nullptr);
        utf8 = false;
        if (length > 0)
            Latin1ToUTF8InPlace(text, length);
    }
    if (length < 0 || length > 6)
        length = 0;
    if (character != nullptr)
    {
        // The key symbol is the character only for Latin-1; other layouts give their character as
        // text (a Cyrillic key symbol is not its code point).
        if (utf8)
            *character = FirstCharacterOfUTF8(text, length);
        else
            *character = keySymbol <= 0xFF ? uint16_t(keySymbol) : 0;
    }

    event->state &= ~unsigned(ShiftMask | LockMask);
    // The key symbol without Shift and Lock, for the table. Only the symbol is wanted, so the
    // keyboard map answers directly rather than a second text lookup.
    KeySym plainSymbol = NoSymbol;
    unsigned consumed = 0;
    if (!XkbLookupKeySym(event->display, KeyCode(event->keycode), event->state, &consumed, &plainSymbol))
        plainSymbol = NoSymbol;
    event->type = type;

    const auto found = s_XKeySymbolTable.find(plainSymbol);
    if (found == s_XKeySymbolTable.end())
        return 0;
    const int keyCode = found->second;
    if (character != nullptr)
        *character = FixCharacterForKeyCode(keyCode, *character);
    return keyCode;
}

void MakeKeyEvent(InputEvent& event, int type, int keyCode, uint16_t character, int modifiers, const Vector2f& position)
{
    event.Init(0);
    event.type = type;
    event.keyCode = uint16_t(keyCode);
    switch (keyCode)
    {
    case 303:
    case 304:
        modifiers |= InputEvent::kShift;
        break;
    case 305:
    case 306:
        modifiers |= InputEvent::kControl;
        break;
    case 307:
    case 308:
        modifiers |= InputEvent::kAlt;
        break;
    case 311:
    case 312:
        modifiers |= InputEvent::kCommand;
        break;
    case 301:
        modifiers |= InputEvent::kCapsLock;
        break;
    default:
        break;
    }
    if (keyCode == 8 || keyCode == 127 || (keyCode >= 273 && keyCode <= 314))
    {
        modifiers |= InputEvent::kFunctionKey;
        character = 0;
    }
    else if (character == 13)
        character = 10;
    event.character = character;
    event.modifiers = modifiers;
    event.mousePosition = position;
    InputEvent::SanitizeKeyEvent(event);
}

void MakeScrollEvent(InputEvent& event, const Vector2f& delta, const Vector2f& position, int modifiers)
{
    event.Init(0);
    event.type = InputEvent::kScrollWheel;
    event.delta = delta;
    event.mousePosition = position;
    event.modifiers = modifiers;
    s_LastMousePosition = position;
}

void MakeMouseEvent(InputEvent& event, int kind, const Vector2f& position, int button, int modifiers, Time time)
{
    event.Init(0);
    event.modifiers = modifiers;
    event.pressure = 1.0f;
    const bool wheel = button >= 4 && button <= 7;
    bool scroll = false;
    switch (kind)
    {
    case 0:
        if (wheel)
        {
            event.type = InputEvent::kScrollWheel;
            event.button = 0;
            scroll = true;
        }
        else
        {
            event.type = InputEvent::kMouseDown;
            event.button = button;
        }
        if (!wheel && button == 0)
        {
            // Only real left presses take part, so a wheel step never makes the next click double.
            event.clickCount = s_HasLeftPress && time - s_LastLeftPressTime < kDoubleClickMilliseconds ? 2 : 1;
            s_HasLeftPress = true;
            s_LastLeftPressTime = time;
        }
        else
            event.clickCount = 1;
        break;
    case 1:
        event.clickCount = 1;
        if (wheel)
        {
            static const Vector2f kWheelSteps[4] = {Vector2f(0, -3), Vector2f(0, 3), Vector2f(-3, 0), Vector2f(3, 0)};
            event.type = InputEvent::kScrollWheel;
            event.button = 0;
            event.delta = kWheelSteps[button - 4];
            scroll = true;
        }
        else
        {
            event.type = InputEvent::kMouseUp;
            event.button = button;
        }
        break;
    case 2:
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        break;
    case 3:
    case 9:
    case 10:
        event.type = kind;
        event.button = button;
        break;
    default:
        event.type = InputEvent::kIgnore;
        break;
    }
    event.mousePosition = position;
    if (!scroll)
        event.delta = Vector2f(position.x - s_LastMousePosition.x, position.y - s_LastMousePosition.y);
    s_LastMousePosition = position;
}

void ResetMouseEventHistory()
{
    s_LastMousePosition = Vector2f(0, 0);
    s_HasLeftPress = false;
    s_LastLeftPressTime = 0;
}
