#pragma once
// The input manager, the project setting of manager-context slot 1: the raw state the platform
// writes (key sets, joystick positions, mouse motion, scroll and position, typed text), the
// text-field flags, the stored virtual axes (or the default list) smoothed once per frame and
// queried by name, and the two quit-request flags that the application's quit sets, its cancel
// clears, and the shell reads after each frame. Main thread.
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/GameManager.h"

class InputManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(InputManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };

    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InputManager() override;

    static void InitializeClass();
    static void CleanupClass();

    // Every axis removed, the composition emptied, then the default list.
    void Reset() override;
    // The same as ResetInputAxes.
    void CheckConsistency() override;
    // The 15 default axes followed by the GUI axes.
    static void MakeDefault(std::vector<InputAxis>& axes);
    // "Submit" (return, joystick button 0), "Submit" (enter, space), "Cancel" (escape, joystick button 1).
    static void AddGUIAxes(std::vector<InputAxis>& axes);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The whole live state through the streamed writer and reader (axes, joysticks, key sets,
    // mouse); a reader checks every count against the bytes left, and the key sets stay 570 bits
    // and the joystick table 12 x 28 whatever the data says.
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer) override;
    void VirtualTransferState(StreamedBinaryRead<false>& transfer) override;
    // The reader's half: applies the state only when it parses and at least bytesAfter bytes are
    // left after it (the sections that follow it in one message), so that a message is taken whole
    // or not at all; false, with nothing changed, otherwise.
    bool ReadState(StreamedBinaryRead<false>& transfer, size_t bytesAfter);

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

    // Among the axes of that name, the value of largest magnitude (the first on a tie; an axis at
    // 0 never answers): the smoothed value, or for GetAxisRaw each axis' raw value. 0 when none
    // has the name.
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;
    bool HasAxisOrButton(const std::string& name) const;
    // Input-method composition: mode 0 follows the text field, 1 always, any other never.
    bool GetEnableIMEComposition() const
    {
        return m_IMECompositionMode == 0 ? m_TextFieldInput : m_IMECompositionMode == 1;
    }
    // Any key of any configured axis of that name held or pressed this frame; Down and Up: a key of
    // a key-or-button axis of that name went down or up this frame. False when none has the name.
    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;
    bool GetButtonUp(const std::string& name) const;
    // Every axis, key set, joystick position and the mouse and scroll deltas back to rest.
    void ResetInputAxes();

    // The virtual axes in their stored order.
    std::vector<InputAxis>& GetInputAxes() { return m_InputAxes; }
    const std::vector<InputAxis>& GetInputAxes() const { return m_InputAxes; }

    // The start of the frame's input: joystick row 0 takes, axis by axis, the value of largest
    // magnitude among the other rows (the lowest row on a tie), then every axis steps by the
    // time manager's delta (0 without one), or by deltaTime.
    void ProcessInput();
    void ProcessInput(float deltaTime);
    // Every axis' step without the joystick merge.
    void UpdateAxes(float deltaTime);
    // The end of the frame: this frame's key downs and ups, the deltas and the typed text go.
    void InputEndFrame();

private:
    template<class Value>
    float LargestOf(const std::string& name, Value value) const;

    using KeySet = std::bitset<kKeyCodeCount>;
    static void WriteKeySet(StreamedBinaryWrite<false>& transfer, const KeySet& keys);
    static bool ReadKeySet(StreamedBinaryRead<false>& transfer, KeySet& keys);
    // Axes read from a state, kept between reads so that their strings keep their storage.
    std::vector<InputAxis> m_ReadAxes;

    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    std::vector<InputAxis> m_InputAxes;
    uint32_t m_ReservedState[2] = {};
    KeySet m_CurrentKeyState;
    KeySet m_ThisFrameKeyDown;
    KeySet m_ThisFrameKeyUp;
    float m_JoystickPositions[kJoystickRows][kJoystickAxes] = {};
};

// A typed character as the manager keeps it: 3 and 13 become 10, 127 becomes 8, every other
// value stays.
inline uint16_t NormalizeInputCharacter(uint16_t c)
{
    if (c == 3 || c == 13)
        return 10;
    return c == 127 ? uint16_t(8) : c;
}
// "joystick N button M", or "joystick button M" for joystick 0.
std::string GetJoystickButtonName(int joystick, int button);

// The loaded manager of slot 1; before one is loaded (hosts and tests that drive input without a
// game) a process-wide manager with the default axes answers both, so the shells' writers always
// have somewhere to write.
InputManager& GetInputManager();
InputManager* GetInputManagerPtr();
