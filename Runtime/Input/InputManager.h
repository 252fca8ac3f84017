#pragma once
// The input manager, as far as the shells and the frame need it: the raw state the platform
// writes (key sets, joystick positions, mouse motion, scroll and position, typed text), the
// text-field flags, the named axis values the frame steps read and reset, and the two quit-request
// flags that the application's quit sets, its cancel clears, and the shell reads after each frame.
// The stored manager (slot 1 of the manager context) is not read yet; until it is, one
// process-wide instance answers. Main thread.
#include <bitset>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyCodes.h"

class InputManager
{
public:
    // 12 joystick rows of 28 axes; row 0 is the merge of the others.
    static constexpr int kJoystickRows = 12;
    static constexpr int kJoystickAxes = 28;

    // Both flags: the application was asked to quit.
    bool m_QuitRequested = false;
    bool m_QuitPending = false;

    void QuitApplication()
    {
        m_QuitRequested = true;
        m_QuitPending = true;
    }
    void CancelQuitApplication()
    {
        m_QuitRequested = false;
        m_QuitPending = false;
    }
    // The flag the shells end the program on.
    bool GetShouldQuit() const { return m_QuitPending; }

    // Written by the shell each tick: mouse motion and scroll of the frame, the mouse position in
    // pixels (origin bottom left), and the characters typed this frame (UTF-8).
    Vector2f m_MouseDelta;
    Vector2f m_MouseScrollDelta;
    Vector2f m_MousePosition;
    std::string m_InputString;

    // Text input of an input method: the composition in progress, the composition mode as scripts
    // set it (stored unchanged), whether the method is selected, and where the composition cursor
    // is.
    std::string m_CompositionString;
    int m_IMECompositionMode = 0;
    bool m_IMEIsSelected = false;
    Vector2f m_CompositionCursorPos;
    bool m_SimulateMouseWithTouches = true;

    // Whether a text field has the keyboard, and whether key presses are then kept from the key
    // state.
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool textFieldInput) { m_TextFieldInput = textFieldInput; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool eat) { m_EatKeyPressOnTextFieldFocus = eat; }

    // Key state by code (0..569; other codes are ignored or read as up). Held: down now or pressed
    // this frame.
    void SetKeyState(int keyCode, bool pressed);
    bool GetKey(int keyCode) const;
    bool GetKeyDown(int keyCode) const;
    bool GetKeyUp(int keyCode) const;
    bool GetAnyKey() const { return m_CurrentKeyState.any() || m_ThisFrameKeyDown.any(); }
    bool GetAnyKeyThisFrame() const { return m_ThisFrameKeyDown.any(); }
    // The first code pressed this frame among 0..329, then 350..569 (buttons of "any joystick"
    // are never reported); false when none.
    bool ConfigureButton(int& keyCode) const;

    // Positions outside the 12 x 28 table are ignored (set) or read as 0 (get).
    void SetJoystickPosition(int joystick, int axis, float value);
    float GetJoystickPosition(int joystick, int axis) const;

    // The value of the axes of that name with the largest magnitude (the first on a tie), over the
    // values set with SetAxis and the configured axes; 0 when none has the name. A configured
    // axis answers its raw value: its smoothing over frames is not kept yet, so GetAxis and
    // GetAxisRaw agree.
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;
    // Sets an axis, adding it when new.
    void SetAxis(const std::string& name, float value);
    // Any key of any configured axis of that name held or pressed this frame; Down and Up: a key of
    // a key-or-button axis of that name went down or up this frame. False when none has the name.
    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;
    bool GetButtonUp(const std::string& name) const;
    // Every axis, key set, joystick position and the mouse and scroll deltas back to rest.
    void ResetInputAxes();

    // The configured axes in their stored order (none until the stored manager is read).
    std::vector<InputAxis>& GetInputAxes() { return m_InputAxes; }

    // The start of the frame's input: joystick row 0 takes, axis by axis, the value of largest
    // magnitude among the other rows.
    void ProcessInput();
    // The end of the frame: this frame's key downs and ups, the deltas and the typed text go.
    void InputEndFrame();

private:
    float RawValue(const InputAxis& axis) const;
    float LargestOf(const std::string& name) const;

    struct Axis
    {
        std::string name;
        float value;
    };
    using KeySet = std::bitset<kKeyCodeCount>;

    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    std::vector<Axis> m_Axes;
    std::vector<InputAxis> m_InputAxes;
    KeySet m_CurrentKeyState;
    KeySet m_ThisFrameKeyDown;
    KeySet m_ThisFrameKeyUp;
    float m_JoystickPositions[kJoystickRows][kJoystickAxes] = {};
};

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();
