#pragma once
// The render manager, as far as the frame needs it: the calls that update and render every camera
// and renderer, and the lists of enabled cameras (those drawing to the screen and those drawing into
// textures), each in the order the cameras were enabled. No renderer registers with it yet. Main
// thread.
#include <vector>

#include "Runtime/Objects/PPtr.h"

class Camera;
class RenderTexture;
struct RenderSurfaceBase;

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
    // Renders the on-screen cameras of one display in list order (each that targets it).
    void RenderCameras(int displayIndex, PostCameraCallback callback);
    bool AreCamerasUsingMotionVectors() const;
    void UpdatePreviousFrameMatrices();
    // The platform tells the cameras that the window size changed (after every mode change).
    void OnWindowSizeHasChanged() { ++m_WindowSizeChangeCount; }
    // How many such notifications arrived (what a camera's "size changed" check compares with).
    int GetWindowSizeChangeCount() const { return m_WindowSizeChangeCount; }

    using CameraContainer = std::vector<PPtr<Camera>>;
    // An enabled camera joins the list its target texture chooses; adding one twice does nothing.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    // The on-screen cameras (without a target texture).
    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }

    // What render textures ask of the cameras. The current camera is the one being rendered (null
    // outside a camera's render); a destroyed surface or texture is dropped by every camera that
    // refers to it.
    Camera* GetCurrentCameraPtr() const;
    void SetCurrentCamera(Camera* camera);
    void OnRenderSurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture);
    void OnRenderTextureDestroyed(RenderTexture* texture);

private:
    PPtr<Camera> m_CurrentCamera;
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    int m_WindowSizeChangeCount = 0;
};

RenderManager& GetRenderManager();
