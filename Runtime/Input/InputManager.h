#pragma once
// The input manager, as far as quitting needs it: the two quit-request flags that the
// application's quit sets, its cancel clears, and the shell reads after each frame. The stored
// manager (slot 1 of the manager context) is not read yet; until it is, one process-wide instance
// answers. Main thread.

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
};

InputManager& GetInputManager();
InputManager* GetInputManagerPtr();
