#pragma once
// The render manager, as far as the frame needs it: the calls that update and render every camera
// and renderer. No camera or renderer registers with it yet, so each call finds nothing to do. Main
// thread.

class RenderManager
{
public:
    // Called after each camera of RenderCameras; none is passed by the player.
    using PostCameraCallback = void (*)(int cameraIndex);

    void UpdateAllRenderers();
    // The frame step in batch mode, where nothing is rendered.
    void BatchModeUpdate();
    // Renders the cameras that draw into textures.
    void RenderOffscreenCameras();
    // Renders the on-screen cameras of one display in list order.
    void RenderCameras(int displayIndex, PostCameraCallback callback);
    bool AreCamerasUsingMotionVectors() const;
    void UpdatePreviousFrameMatrices();
    // The platform tells the cameras that the window size changed (after every mode change).
    void OnWindowSizeHasChanged() { ++m_WindowSizeChangeCount; }
    // How many such notifications arrived (what a camera's "size changed" check compares with).
    int GetWindowSizeChangeCount() const { return m_WindowSizeChangeCount; }

private:
    int m_WindowSizeChangeCount = 0;
};

RenderManager& GetRenderManager();
