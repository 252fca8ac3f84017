/*
 * Turns the X events of the player window into key states, typed text, GUI events and the mouse
 * values of a tick. ResetInput must first cache the display; InputProcess then drains the queue
 * through ProcessXInputEvent, whose handlers add motion and wheel steps to shared accumulators. At
 * the end of the drain the sums go to the input manager and start again at zero. Key states and
 * GUI events are passed on at once, while a close request is latched until TakeWindowCloseRequest
 * reads it.
 */
#include "Platform/Linux/InputLinux.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "Platform/Linux/ClipboardLinux.h"
#include "Platform/Linux/JoystickManagerLinux.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/X11InputEvents.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Player/PlayerPause.h"

namespace
{
Display* s_Display = nullptr;
Window s_Window = 0;
// Rendering pixels; the free pointer is stored bottom-up, the locked one top-down.
Vector2f s_PointerPosition;
// Both the base of the next motion delta and the value InputProcess publishes as the mouse
// position.
Vector2f s_LastPointerPosition;
Vector2f s_Motion;
Vector2f s_Wheel;
bool s_CloseRequested = false;

// X buttons 8 and up (back, forward, ...) set "mouse 3" to "mouse 6"; the codes after those are
// joystick buttons.
constexpr int kFirstExtraXButton = 8;
constexpr int kFirstExtraMouseKey = kMouseButtonKeyBase + 3;
constexpr int kLastMouseKey = kMouseButtonKeyBase + 6;

// The screen manager, but only while it still uses the display cached by ResetInput. After a
// change of display the pump stands still until ResetInput runs again.
ScreenManagerLinux* GetPumpScreen()
{
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    return screen != nullptr && screen->GetDisplay() == s_Display ? screen : nullptr;
}

bool IsCursorLocked(const ScreenManagerLinux& screen)
{
    return screen.GetLockCursor() == kCursorLocked;
}

// MakeMouseEvent can leave an event marked kIgnore; such an event is dropped here and not queued.
void QueueUnlessIgnored(InputEvent&& event)
{
    if (event.type != InputEvent::kIgnore)
        GetGUIEventManager().QueueEvent(std::move(event));
}

bool IsLineBreak(const char* text)
{
    return strcmp(text, "\r") == 0 || strcmp(text, "\n") == 0;
}

// One X key event can feed three receivers: the input string, the key state and the GUI queue.
// Only presses add to the string, so a typed letter appears there once, while key state and GUI
// queue also see the release.
void ProcessXKeyEvent(XEvent* event)
{
    char text[kXKeyTextBufferSize] = {};
    unsigned state = 0;
    uint16_t character = 0;
    const int keyCode = TranslateXKey(&event->xkey, text, &state, &character);
    const bool pressed = event->type == KeyPress;
    const int type = pressed ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    const int modifiers = ConvertXModifiers(state);

    InputManager& input = GetInputManager();
    // Return may arrive as "\r" or "\n"; both become character 10 and one '\n' in the input
    // string, so readers handle a single form.
    if (IsLineBreak(text))
    {
        character = 10;
        if (pressed)
            input.m_InputString += '\n';
    }
    else if (pressed && (character == 8 || character == 10 || character == 13 || character > 31))
        input.m_InputString += text;

    InputEvent keyEvent;
    if (keyCode != 0)
    {
        // While a text field has the focus and eats key presses, the key state stays unchanged in
        // both directions, but the GUI event below is still queued so that the field receives the
        // key.
        if (!(input.GetEatKeyPressOnTextFieldFocus() && input.GetTextFieldInput()))
            input.SetKeyState(keyCode, pressed);
        MakeKeyEvent(keyEvent, type, keyCode, character, modifiers, s_PointerPosition);
        GetGUIEventManager().QueueEvent(std::move(keyEvent));
        return;
    }
    // Without a key code there is no state to set, but a character alone is still worth an event.
    // With neither, nothing is queued.
    MakeKeyEvent(keyEvent, type, 0, character, modifiers, s_PointerPosition);
    if (keyEvent.character != 0)
        GetGUIEventManager().QueueEvent(std::move(keyEvent));
}

void ProcessXButtonEvent(const XEvent* event, bool pressed, const ScreenManagerLinux& screen)
{
    const int button = GetEventButton(event);
    const int modifiers = ConvertXModifiers(GetEventState(event));
    const Time time = GetEventTime(event);
    // The stored free pointer is bottom-up and mouse events take top-down positions: at height
    // 600, a stored y of 100 becomes 500.
    const Vector2f position(s_PointerPosition.x, float(screen.GetHeight()) - s_PointerPosition.y);

    if (button >= 4 && button <= 7)
    {
        // A wheel click is a press and a release: half a step each for the scroll delta, and one
        // GUI scroll event, made from the release.
        switch (button)
        {
        // One click of button 4 adds 0.5 on the press and 0.5 on the release, so
        // m_MouseScrollDelta.y gains 1. Wheel buttons return before the key-state code and never
        // set a mouse key.
        case 4:
            s_Wheel.y += 0.5f;
            break;
        case 5:
            s_Wheel.y -= 0.5f;
            break;
        case 6:
            s_Wheel.x -= 0.5f;
            break;
        default:
            s_Wheel.x += 0.5f;
            break;
        }
        if (!pressed)
        {
            InputEvent scroll;
            MakeMouseEvent(scroll, 1, position, button, modifiers, time);
            QueueUnlessIgnored(std::move(scroll));
        }
        return;
    }
    // Buttons 0 to 2 take the first three mouse keys. X button 8 gives kMouseButtonKeyBase + 3 and
    // 11 gives + 6; 12 would pass kLastMouseKey, so it sets no key state, though its mouse event
    // is still made below.
    if (button <= 2)
        GetInputManager().SetKeyState(kMouseButtonKeyBase + button, pressed);
    else if (button >= kFirstExtraXButton && kFirstExtraMouseKey + button - kFirstExtraXButton <= kLastMouseKey)
        GetInputManager().SetKeyState(kFirstExtraMouseKey + button - kFirstExtraXButton, pressed);

    InputEvent mouseEvent;
    MakeMouseEvent(mouseEvent, pressed ? 0 : 1, position, button, modifiers, time);
    QueueUnlessIgnored(std::move(mouseEvent));
}

// Consumed motion returns true. The pointer is warped back to the centre after each tick, and the
// motion that the warp itself causes is recognised and dropped.
bool ProcessLockedPointerMotion(const Vector2f& position, unsigned state, Time time, const ScreenManagerLinux& screen)
{
    // The previous event's position becomes the base before the new one is stored, so each delta
    // covers just the step between two events.
    s_LastPointerPosition = s_PointerPosition;
    s_PointerPosition = position;
    const int halfWidth = screen.GetWidth() / 2;
    const int halfHeight = screen.GetHeight() / 2;
    // On an 800 by 600 screen the centre is (400, 300). The cast truncates, so (400.6, 300) counts
    // as the centre too. No motion is added, and the base moves there so that the jump back is not
    // measured.
    if (int(position.x - float(halfWidth)) == 0 && int(position.y - float(halfHeight)) == 0)
    {
        s_LastPointerPosition = position;
        return true;
    }
    // A quarter of the distance counts: going from x 400 to 408 adds 2. The y step is subtracted
    // because locked positions are top-down while the motion is bottom-up.
    s_Motion.x = float(double(s_Motion.x) + 0.25 * double(position.x - s_LastPointerPosition.x));
    s_Motion.y = float(double(s_Motion.y) - 0.25 * double(position.y - s_LastPointerPosition.y));
    // Less than a whole pixel on both axes makes no event, but the fraction stays in s_Motion and
    // is added to by later events of the tick.
    if (int(s_Motion.x) == 0 && int(s_Motion.y) == 0)
        return false;
    InputEvent moveEvent;
    MakeMouseEvent(moveEvent, 2, position, 0, ConvertXModifiers(state), time);
    QueueUnlessIgnored(std::move(moveEvent));
    return true;
}

void ProcessXMotionEvent(const XEvent* event, const ScreenManagerLinux& screen)
{
    const Vector2f position = screen.WindowToRenderPosition(GetEventPosition(event));
    const unsigned state = GetEventState(event);
    if (IsCursorLocked(screen))
    {
        ProcessLockedPointerMotion(position, state, GetEventTime(event), screen);
        return;
    }
    // The stored position and the motion are bottom-up, whereas the event made below gets the
    // top-down position.
    const float bottomUpY = float(screen.GetHeight()) - position.y;
    const int kind =
        (state & (Button1Mask | Button2Mask | Button3Mask)) != 0 ? InputEvent::kMouseDrag : InputEvent::kMouseMove;
    // The same numbering as presses: right 1, middle 2.
    const int button = ((state & Button3Mask) != 0 ? 1 : 0) + ((state & Button2Mask) != 0 ? 2 : 0);
    s_Motion.x += position.x - s_LastPointerPosition.x;
    s_Motion.y += bottomUpY - s_LastPointerPosition.y;
    s_PointerPosition = Vector2f(position.x, bottomUpY);
    s_LastPointerPosition = s_PointerPosition;
    // The test is on the tick's accumulated motion, not on this event's step, so several small
    // moves can add up to an event.
    if (int(s_Motion.x) == 0 && int(s_Motion.y) == 0)
        return;
    InputEvent moveEvent;
    MakeMouseEvent(moveEvent, kind, position, button, ConvertXModifiers(state), GetEventTime(event));
    QueueUnlessIgnored(std::move(moveEvent));
}

void ProcessXInputEvent(XEvent* event, ScreenManagerLinux& screen)
{
    switch (GetEventType(event))
    {
    case KeyPress:
    case KeyRelease:
        ProcessXKeyEvent(event);
        break;
    case ButtonPress:
        ProcessXButtonEvent(event, true, screen);
        break;
    case ButtonRelease:
        ProcessXButtonEvent(event, false, screen);
        break;
    case MotionNotify:
        ProcessXMotionEvent(event, screen);
        break;
    // A quick move can take the locked pointer out of the window before it is warped back. Its
    // leaving position is counted as motion, so that last stretch is not lost; a free pointer's
    // leaving is ignored.
    case LeaveNotify:
        if (IsCursorLocked(screen))
            ProcessLockedPointerMotion(screen.WindowToRenderPosition(GetEventPosition(event)), GetEventState(event),
                                       GetEventTime(event), screen);
        break;
    case FocusIn:
    case FocusOut:
        if (GetEventWindow(event) == screen.GetWindow())
            SetPlayerFocus(GetEventType(event) == FocusIn);
        break;
    case ConfigureNotify:
    {
        int width = 0;
        int height = 0;
        uint64_t serial = 0;
        GetConfigureSize(event, &width, &height, &serial);
        screen.WindowSizeChanged(width, height, serial);
        break;
    }
    // Another X client has asked for the selection and waits for the answer, so requests are
    // served only as often as the queue is drained.
    case SelectionRequest:
        HandleSelectionRequest(event);
        break;
    case ClientMessage:
        // The loop checks for the close request only between passes; one drained here would be
        // lost otherwise.
        if (GetEventWindow(event) == screen.GetWindow() && IsDeleteWindowMessage(s_Display, event))
            s_CloseRequested = true;
        break;
    default:
        break;
    }
}
} // namespace

void InputInit()
{
    s_Motion = Vector2f(0, 0);
    s_Wheel = Vector2f(0, 0);
    s_PointerPosition = Vector2f(0, 0);
    s_LastPointerPosition = Vector2f(0, 0);
    BuildXKeySymbolTable();
    ImportGameControllerConfigs();
}

void InputShutdown()
{
    // The joysticks' devices and the hot-plug monitor close with the input.
    ReleaseJoysticks();
}

void InputProcess()
{
    if (s_Display == nullptr)
        return;
    ScreenManagerLinux* screen = GetPumpScreen();
    if (screen == nullptr)
        return;
    // Joysticks do not come through the X connection, so they are polled before the early return
    // for a tick without X events.
    PollJoysticks();
    if (PendingEvents(s_Display) == 0)
        return;
    // One buffer of the size given by EventSize() is reused for every event of the drain, so
    // handlers must not keep a pointer to it.
    XEvent* event = static_cast<XEvent*>(malloc(size_t(EventSize())));
    // The events already read are taken first; the connection is flushed and looked at again
    // only once they are gone (a look costs a lock and a system call), until nothing is left.
    while (QueuedEvents(s_Display) != 0 || PendingEvents(s_Display) != 0)
    {
        NextEvent(s_Display, event);
        ProcessXInputEvent(event, *screen);
    }
    free(event);

    InputManager& input = GetInputManager();
    // The values are the sums over all events of this drain. Zeroing them right after keeps motion
    // from being counted again in the next tick.
    input.m_MouseDelta = s_Motion;
    input.m_MouseScrollDelta = s_Wheel;
    s_Motion = Vector2f(0, 0);
    s_Wheel = Vector2f(0, 0);
    // The warp causes a motion event of its own, which a later pass meets and drops in
    // ProcessLockedPointerMotion.
    if (IsCursorLocked(*screen))
        screen->CenterPointer();
    input.m_MousePosition = s_LastPointerPosition;
}

void ResetInput()
{
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    // Without a screen manager the cached display becomes null, which turns InputProcess into a
    // no-op.
    s_Display = screen != nullptr ? screen->GetDisplay() : nullptr;
    s_Window = screen != nullptr ? screen->GetWindow() : 0;
    s_Motion = Vector2f(0, 0);
    if (s_Display != nullptr && s_Window != 0)
        SelectInput(s_Display, s_Window, kPlayerWindowInputMask);
    // The input manager may not exist yet, so it is asked for through the pointer form and skipped
    // when null.
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputAxes();
}

void ResetInputAfterPause()
{
    ResetInput();
}

bool TakeWindowCloseRequest()
{
    // Reading clears the latch, so a caller that takes true must act on it; the next call gives
    // false until another request arrives.
    const bool requested = s_CloseRequested;
    s_CloseRequested = false;
    return requested;
}

// Besides set-up and reset, the table carries the shutdown, the joystick names and the fixed mouse
// and touch answers below. The per-tick InputProcess is not part of it.
void InstallLinuxPlatformInput()
{
    PlatformInputOperations operations;
    operations.init = InputInit;
    operations.reset = ResetInput;
    operations.resetAfterPause = ResetInputAfterPause;
    operations.shutdown = InputShutdown;
    operations.isJoystickPreconfigured = [](const char* name) { return IsJoystickPreconfigured(name); };
    operations.mousePresent = GetMousePresent;
    operations.touchCount = GetTouchCount;
    operations.getTouch = GetTouch;
    operations.touchPressureSupported = IsTouchPressureSupported;
    operations.stylusTouchSupported = IsStylusTouchSupported;
    operations.multiTouchEnabled = IsMultiTouchEnabled;
    operations.setMultiTouchEnabled = SetMultiTouchEnabled;
    operations.joystickNames = [](std::vector<std::string>& names) { GetJoystickNames(names); };
    SetPlatformInputOperations(&operations);
}

std::string GetNiceKeyname(int keyCode)
{
    switch (keyCode)
    {
    case kMouseButtonKeyBase:
        return "Left Mouse";
    case kMouseButtonKeyBase + 1:
        return "Right Mouse";
    case kMouseButtonKeyBase + 2:
        return "Middle Mouse";
    // The extra mouse buttons, from kMouseButtonKeyBase + 3 on, also get their names from
    // KeyToString.
    default:
        return KeyToString(keyCode);
    }
}

Vector3f GetAcceleration()
{
    return Vector3f(0, 0, 0);
}

bool GetMousePresent()
{
    return true;
}

int GetTouchCount()
{
    return 0;
}

// In step with a touch count of 0, every index fails and the output argument is left untouched.
bool GetTouch(int, void*)
{
    return false;
}

bool IsTouchPressureSupported()
{
    return false;
}

bool IsStylusTouchSupported()
{
    return false;
}

bool IsMultiTouchEnabled()
{
    return false;
}

// The request is ignored, so IsMultiTouchEnabled still answers false afterwards.
void SetMultiTouchEnabled(bool)
{
}
