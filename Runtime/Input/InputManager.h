#pragma once
// The input manager, as far as quitting and the frame need it: the two quit-request flags that the
// application's quit sets, its cancel clears, and the shell reads after each frame; the mouse
// position, the text-field flag and the axis values the frame steps read and reset. The stored
// manager (slot 1 of the manager context) is not read yet; until it is, one process-wide instance
// answers. No input device feeds it yet, so the per-frame steps have nothing to process. Main thread.
#include <string>
#include <vector>

#include "Runtime/Input/InputAxis.h"

class InputManager
{
public:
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

    // Mouse position in pixels, origin bottom left.
    float m_MousePositionX = 0;
    float m_MousePositionY = 0;

    // Whether a text field has the keyboard (key presses then go to the text, not the axes).
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool textFieldInput) { m_TextFieldInput = textFieldInput; }

    // The current value of an axis by name; 0 for an unknown one.
    float GetAxis(const std::string& name) const;
    // Sets an axis, adding it when new.
    void SetAxis(const std::string& name, float value);
    // Every axis back to rest.
    void ResetInputAxes();

    // The configured axes in their stored order (none until the stored manager is read).
    std::vector<InputAxis>& GetInputAxes() { return m_InputAxes; }

    // The start and the end of the frame's input.
    void ProcessInput() {}
    void InputEndFrame() {}

private:
    struct Axis
    {
        std::string name;
        float value;
    };
    bool m_TextFieldInput = false;
    std::vector<Axis> m_Axes;
    std::vector<InputAxis> m_InputAxes;
};

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();
