#pragma once
// The render manager: the one registry of the cameras that take part in frame rendering. Enabled,
// active cameras sit in two lists in ascending depth (equal depths in (re-)add order): those that
// render into a texture and those that render to a display. Once per frame the off-screen cameras
// render, then per active display the on-screen cameras that target it. It also holds the current
// camera, the projectors by render queue and the render-object callbacks, and passes window,
// surface and texture notices to the cameras.
//
// Changes to the camera lists asked for while a list is walked (from a camera's callbacks) are
// queued and applied after the walk, removals first. Main thread only.
#include <list>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Projector;
class RenderTexture;

// A node of the render-object callback list. Its owner (a script behaviour) keeps it and links it
// while the behaviour wants the callback; the manager only links, unlinks and calls it.
struct RenderObjectCallbackNode
{
    RenderObjectCallbackNode* prev = nullptr;
    RenderObjectCallbackNode* next = nullptr;
    void (*invoke)(void* owner) = nullptr;
    void* owner = nullptr;

    bool IsLinked() const { return prev != nullptr; }
    void Unlink();
};

class RenderManager
{
public:
    // Called after each camera RenderCameras renders; may be null.
    using PostCameraCallback = void (*)();
    using CameraContainer = std::list<PPtr<Camera>>;
    using CameraProjectors = std::multimap<int, Projector*>;

    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // Creates the manager and the halo manager and registers the device-reset callback; the clean-up
    // undoes that in reverse.
    static void InitializeClass();
    static void CleanupClass();

    // Registers or re-sorts the camera (null does nothing useful), or queues the request in a walk.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    // RemoveCamera then AddCamera, as one step: a camera already where the add would put it stays
    // in its list (the current camera moves on as the removal would move it).
    void ResortCamera(Camera* camera);
    void AddRemoveCamerasDelayed();

    // Renders every off-screen camera, then updates the real-time reflection probes.
    void RenderOffscreenCameras();
    // Renders every on-screen camera that targets the display, when the display is active.
    void RenderCameras(int displayIndex, PostCameraCallback afterCamera);
    void UpdatePreviousFrameMatrices();
    bool AreCamerasUsingMotionVectors() const;
    // The frame step in batch mode, where nothing is rendered.
    void BatchModeUpdate();
    static void UpdateAllRenderers();
    bool IsDisplayReferencedByCameras(int displayIndex) const;

    // Equal keys keep their insertion order.
    void AddCameraProjector(Projector* projector, int key);
    void RemoveCameraProjector(Projector* projector);
    const CameraProjectors& GetCameraProjectors() const { return m_CameraProjectors; }

    void AddRenderObjectCallback(RenderObjectCallbackNode& node);
    // Each node linked at the start is called at most once, in order; nodes linked meanwhile wait.
    void InvokeOnRenderObjectCallbacks();

    void OnWindowSizeHasChanged();
    // How many window-size notices arrived.
    int GetWindowSizeChangeCount() const { return m_WindowSizeChangeCount; }
    void OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture);
    void OnRenderTextureDestroyed(RenderTexture* texture);

    Camera* GetCurrentCamera() const;
    // Null without a current camera (identifier 0 is not looked up).
    Camera* GetCurrentCameraPtr() const;
    void SetCurrentCamera(Camera* camera);

    // Drops the one-frame renderers of the scene and of every camera (run on a device reset).
    static void RemoveAllIntermediateRenderers();

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }

private:
    bool IsCameraInPlace(Camera& camera) const;

    PPtr<Camera> m_CurrentCamera;
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    CameraContainer m_CamerasToAdd;
    CameraContainer m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    CameraProjectors m_CameraProjectors;
    RenderObjectCallbackNode m_RenderObjectCallbacks; // list head; its next is the first node
    int m_WindowSizeChangeCount = 0;
};

// Between RenderManager::InitializeClass and CleanupClass. The manager is made on first use when a
// host asks for it before the class start-up (tests and tools that start no graphics settings).
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
