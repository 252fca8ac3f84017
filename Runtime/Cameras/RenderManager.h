#pragma once
// The render manager: the cameras' common owner. This form carries the window-size notification
// the platform sends after every resolution change; the cameras that react to it are not built
// yet. Main thread.

class RenderManager
{
public:
    // Tells the cameras that the window size changed.
    void OnWindowSizeHasChanged() { ++m_WindowSizeChangeCount; }
    // How many notifications arrived (what a camera's "size changed" check compares against).
    int GetWindowSizeChangeCount() const { return m_WindowSizeChangeCount; }

private:
    int m_WindowSizeChangeCount = 0;
};

RenderManager& GetRenderManager();
