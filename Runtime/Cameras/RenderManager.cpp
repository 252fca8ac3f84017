/*
 * Keeps the frame's cameras in two depth-ordered lists and walks them to cull, render and notify.
 * While a render walk has m_InsideRenderOrCull set, AddCamera and RemoveCamera only file their
 * requests, and AddRemoveCamerasDelayed applies them once the flag is clear.
 * RenderOffscreenCameras and RenderCameras run CullAndRender per camera and keep m_CurrentCamera
 * on the one being rendered. The lists hold PPtr handles, so each walk looks a camera up and skips
 * an entry that no longer resolves. Render-object callbacks sit in a ring of nodes owned
 * elsewhere, with m_RenderObjectCallbacks as its head.
 */
#include "Runtime/Cameras/RenderManager.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Modules/Interfaces/IParticleSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDeviceResetCallbacks.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Made by GetRenderManager or InitializeClass, whichever runs first, and deleted by CleanupClass.
// Code that must not bring a manager to life reads this pointer and copes with null.
RenderManager* gRenderManager = nullptr;

void EraseAll(RenderManager::CameraContainer& list, const PPtr<Camera>& id)
{
    list.remove(id);
}

// Culls and renders one camera as the frame does outside stereo; a camera that a script disabled
// from its cull callbacks is not rendered.
void CullAndRender(Camera& camera)
{
    // A stereo camera culls and renders its eyes itself.
    if (camera.GetStereoEnabled())
    {
        if (camera.GetEnabled())
            camera.RenderStereo(kRenderFlagSetRenderTarget, 0, static_cast<Camera::StereoRenderMethod>(&Camera::Render),
                                nullptr);
        return;
    }
    CullResults results;
    if (camera.GetEnabled())
        camera.Cull(results, 0);
    if (camera.GetEnabled())
    {
        camera.UpdateVelocity();
        camera.Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        // Done after Render, so this camera's one-frame renderers last through the draw and do not
        // carry over into the next frame.
        camera.ClearIntermediateRenderers(0);
    }
}
} // namespace

// Joins the two neighbours to each other, so it works on whichever ring holds the node without
// knowing the head: the manager's own or the local one in InvokeOnRenderObjectCallbacks. Both
// pointers are null in a node on no ring, which makes a second call do nothing.
void RenderObjectCallbackNode::Unlink()
{
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

RenderManager& GetRenderManager()
{
    if (gRenderManager == nullptr)
        gRenderManager = new RenderManager();
    return *gRenderManager;
}

RenderManager* GetRenderManagerPtr()
{
    return gRenderManager;
}

RenderManager::RenderManager()
{
    // An empty ring is a head that points at itself, so linking and unlinking need no null checks.
    m_RenderObjectCallbacks.prev = m_RenderObjectCallbacks.next = &m_RenderObjectCallbacks;
}

RenderManager::~RenderManager()
{
    // The nodes belong to their owners and may outlive the manager. Unlinking clears their
    // pointers, so a later Unlink does not write through a head that is gone.
    while (m_RenderObjectCallbacks.next != &m_RenderObjectCallbacks)
        m_RenderObjectCallbacks.next->Unlink();
}

void RenderManager::InitializeClass()
{
    if (gRenderManager == nullptr)
        gRenderManager = new RenderManager();
    InitializeHaloManager();
    GetResetGfxDeviceDynamicResourcesCallbacks().Register(&RenderManager::RemoveAllIntermediateRenderers);
}

void RenderManager::CleanupClass()
{
    GetResetGfxDeviceDynamicResourcesCallbacks().Unregister(&RenderManager::RemoveAllIntermediateRenderers);
    CleanupHaloManager();
    delete gRenderManager;
    gRenderManager = nullptr;
}

// Takes the camera out of both lists and both queues first, so it ends up in one list, once; a
// repeated add re-sorts it, or moves it to the other list after its target texture changed. It
// then goes before the first entry of greater depth: with depths 0, 1, 1, 3 a camera of depth 1
// lands between the second 1 and the 3.
void RenderManager::AddCamera(Camera* camera)
{
    const PPtr<Camera> id(camera);
    if (m_InsideRenderOrCull)
    {
        // The latest request wins, so an add drops a removal still waiting. Queuing the same
        // camera twice does no harm: applying the first entry erases the others.
        EraseAll(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    EraseAll(m_Cameras, id);
    EraseAll(m_OffScreenCameras, id);
    if (camera == nullptr)
        return;

    CameraContainer& list = camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras;
    const float depth = camera->GetDepth();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        // An entry whose camera is gone has no depth to compare, so the search steps over it.
        Camera* other = it->IsNull() ? nullptr : it->GetPtr();
        // Strictly greater only: equal depths keep the add order, and NaN compares false.
        if (other != nullptr && other->GetDepth() > depth)
        {
            list.insert(it, id);
            return;
        }
    }
    list.push_back(id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const PPtr<Camera> id(camera);
    // Any waiting request for the camera goes first, so an add queued earlier in the same walk
    // cannot bring it back afterwards.
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(id);
    else
    {
        EraseAll(m_Cameras, id);
        EraseAll(m_OffScreenCameras, id);
    }
    if (!m_CurrentCamera.IsNull() && m_CurrentCamera == id)
        m_CurrentCamera = m_Cameras.empty() ? PPtr<Camera>() : m_Cameras.front();
}

namespace
{
// Whether the add would insert a camera of this depth before the entry.
bool ComesAfter(const PPtr<Camera>& entry, float depth)
{
    const Camera* other = entry.IsNull() ? nullptr : entry.GetPtr();
    return other != nullptr && other->GetDepth() > depth;
}
} // namespace

// Tells whether erasing the camera and adding it again would leave both lists as they are. It must
// be missing from the other list, have nothing deeper before it, occur once, and be followed by
// nothing or by a strictly greater depth. In depths 0, 1, 1, 2 the first 1 fails, since a new add
// would put it behind the second; the second 1 passes.
bool RenderManager::IsCameraInPlace(Camera& camera) const
{
    const PPtr<Camera> id(&camera);
    const bool offScreen = camera.GetTargetTexture() != nullptr;
    const CameraContainer& list = offScreen ? m_OffScreenCameras : m_Cameras;
    const CameraContainer& otherList = offScreen ? m_Cameras : m_OffScreenCameras;
    if (std::find(otherList.begin(), otherList.end(), id) != otherList.end())
        return false;
    const float depth = camera.GetDepth();
    auto it = list.begin();
    for (; it != list.end() && !(*it == id); ++it)
        if (ComesAfter(*it, depth))
            return false;
    if (it == list.end())
        return false;
    const auto next = std::next(it);
    if (std::find(next, list.end(), id) != list.end())
        return false;
    return next == list.end() || ComesAfter(*next, depth);
}

void RenderManager::ResortCamera(Camera* camera)
{
    // Waiting requests also force the full remove and add, because those two calls edit the queues
    // as well as the lists.
    if (camera == nullptr || m_InsideRenderOrCull || !m_CamerasToAdd.empty() || !m_CamerasToRemove.empty() ||
        !IsCameraInPlace(*camera))
    {
        RemoveCamera(camera);
        AddCamera(camera);
        return;
    }
    const PPtr<Camera> id(camera);
    if (!m_CurrentCamera.IsNull() && m_CurrentCamera == id)
    {
        // A real removal would make the front of the remaining list current. This finds the same
        // entry by skipping the camera, while the list stays whole.
        auto first =
            std::find_if(m_Cameras.begin(), m_Cameras.end(), [&](const PPtr<Camera>& c) { return !(c == id); });
        m_CurrentCamera = first == m_Cameras.end() ? PPtr<Camera>() : *first;
    }
}

// Needs m_InsideRenderOrCull to be false, as both render walks see to before they call it: with
// the flag set, RemoveCamera would put the entry back in the queue and the first loop would not
// end.
void RenderManager::AddRemoveCamerasDelayed()
{
    while (!m_CamerasToRemove.empty())
    {
        Camera* camera = m_CamerasToRemove.front().GetPtr();
        if (camera == nullptr)
        {
            // The camera died while its request waited. An id made from the null pointer would not
            // match this entry, so it is popped here to let the loop move on.
            m_CamerasToRemove.pop_front();
            continue;
        }
        RemoveCamera(camera); // also deletes the entry it came from
    }
    while (!m_CamerasToAdd.empty())
    {
        Camera* camera = m_CamerasToAdd.front().GetPtr();
        if (camera == nullptr)
        {
            m_CamerasToAdd.pop_front();
            continue;
        }
        // AddCamera erases every queued add of this camera, which is what moves the loop on.
        AddCamera(camera);
    }
}

void RenderManager::RenderOffscreenCameras()
{
    // Until the flag is cleared, AddCamera and RemoveCamera leave the lists alone, which keeps the
    // loop's iterator valid while camera callbacks run. The probe update below is covered as well.
    m_InsideRenderOrCull = true;
    for (const PPtr<Camera>& id : m_OffScreenCameras)
    {
        Camera* camera = id.IsNull() ? nullptr : id.GetPtr();
        m_CurrentCamera = camera;
        if (camera != nullptr)
            CullAndRender(*camera);
    }
    // Real-time reflection probes render after the off-screen cameras, before any on-screen one.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->Update();
    m_InsideRenderOrCull = false;
    AddRemoveCamerasDelayed();
}

void RenderManager::RenderCameras(int displayIndex, PostCameraCallback afterCamera)
{
    m_InsideRenderOrCull = true;
    for (const PPtr<Camera>& id : m_Cameras)
    {
        Camera* camera = id.IsNull() ? nullptr : id.GetPtr();
        if (camera == nullptr)
            continue;
        // A camera skipped here does not become the current camera, and afterCamera is not called
        // for it.
        if (camera->GetTargetDisplay() != displayIndex || !TavloDisplayManager_DisplayActive(displayIndex))
            continue;
        RendererScene::BeginCameraRender();
        m_CurrentCamera = camera;
        // Stereo renders go through their own path once it exists; they cull and render like this.
        CullAndRender(*camera);
        RendererScene::EndCameraRender();
        // Runs with the flag still set, so camera changes made from this callback are queued too.
        if (afterCamera != nullptr)
            afterCamera();
    }
    m_InsideRenderOrCull = false;
    AddRemoveCamerasDelayed();
}

void RenderManager::UpdatePreviousFrameMatrices()
{
    for (const CameraContainer* list : {&m_Cameras, &m_OffScreenCameras})
        for (const PPtr<Camera>& id : *list)
            if (Camera* camera = id.IsNull() ? nullptr : id.GetPtr())
                camera->UpdatePreviousViewProjectionMatrix();
}

bool RenderManager::AreCamerasUsingMotionVectors() const
{
    for (const CameraContainer* list : {&m_Cameras, &m_OffScreenCameras})
        for (const PPtr<Camera>& id : *list)
        {
            Camera* camera = id.IsNull() ? nullptr : id.GetPtr();
            if (camera != nullptr && camera->GetEnabled() &&
                (camera->GetDepthTextureMode() & kDepthTexMotionVectorsBit) != 0)
                return true;
        }
    return false;
}

// Clears what CullAndRender would clear after a render. Without a render, the one-frame renderers
// would otherwise pile up from frame to frame.
void RenderManager::BatchModeUpdate()
{
    GetRendererScene().RecalculateDirtyBounds();
    for (const CameraContainer* list : {&m_OffScreenCameras, &m_Cameras})
        for (const PPtr<Camera>& id : *list)
            if (Camera* camera = id.IsNull() ? nullptr : id.GetPtr())
                camera->ClearIntermediateRenderers(0);
}

void RenderManager::UpdateAllRenderers()
{
    // Particle systems report their bounds when their update jobs complete.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
    // The per-frame pass, which also takes the renderers that asked again during the last one.
    Renderer::UpdateAllRenderersInternal(true);
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        volumes->Update();
}

// Looks at the on-screen list alone: a camera with a target texture does not count, whatever
// display it names.
bool RenderManager::IsDisplayReferencedByCameras(int displayIndex) const
{
    for (const PPtr<Camera>& id : m_Cameras)
    {
        Camera* camera = id.IsNull() ? nullptr : id.GetPtr();
        if (camera != nullptr && camera->GetTargetDisplay() == displayIndex && camera->GetEnabled())
            return true;
    }
    return false;
}

void RenderManager::AddCameraProjector(Projector* projector, int key)
{
    // A multimap inserts after the equal keys already present.
    m_CameraProjectors.insert(std::make_pair(key, projector));
}

void RenderManager::RemoveCameraProjector(Projector* projector)
{
    // The key is not known here, so the whole map is walked and the projector goes from every key
    // it was added under.
    for (auto it = m_CameraProjectors.begin(); it != m_CameraProjectors.end();)
        it = it->second == projector ? m_CameraProjectors.erase(it) : std::next(it);
}

// Appends at the tail, just before the head. Unlinking first turns a repeated add into a move to
// the end, and lets InvokeOnRenderObjectCallbacks use this call to carry a node from one ring to
// the other.
void RenderManager::AddRenderObjectCallback(RenderObjectCallbackNode& node)
{
    node.Unlink();
    node.prev = m_RenderObjectCallbacks.prev;
    node.next = &m_RenderObjectCallbacks;
    m_RenderObjectCallbacks.prev->next = &node;
    m_RenderObjectCallbacks.prev = &node;
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    // Needed for more than speed: with an empty ring the splice below would take the head itself
    // for a pending node and the loop would treat it as a callback.
    if (m_RenderObjectCallbacks.next == &m_RenderObjectCallbacks)
        return;
    // The nodes move to a local list and back one by one before each call, so a callback may
    // unlink any node or link new ones (which wait for the next pass).
    RenderObjectCallbackNode pending;
    pending.next = m_RenderObjectCallbacks.next;
    pending.prev = m_RenderObjectCallbacks.prev;
    pending.next->prev = &pending;
    pending.prev->next = &pending;
    m_RenderObjectCallbacks.prev = m_RenderObjectCallbacks.next = &m_RenderObjectCallbacks;
    while (pending.next != &pending)
    {
        RenderObjectCallbackNode* node = pending.next;
        // The node is back on the manager's ring before its owner runs, so it can unlink itself
        // there. With A and B pending, A's callback may unlink B; B then leaves the local ring and
        // the loop ends without calling it. The node is not read again after its call.
        AddRenderObjectCallback(*node);
        if (node->invoke != nullptr)
            node->invoke(node->owner);
    }
}

void RenderManager::OnWindowSizeHasChanged()
{
    // Counted before the cameras are told, so one that reads the count in its notice sees the new
    // value.
    ++m_WindowSizeChangeCount;
    for (const PPtr<Camera>& id : m_Cameras)
        if (Camera* camera = id.IsNull() ? nullptr : id.GetPtr())
            camera->WindowSizeHasChanged();
}

void RenderManager::OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture)
{
    for (const CameraContainer* list : {&m_OffScreenCameras, &m_Cameras})
        for (const PPtr<Camera>& id : *list)
            if (Camera* camera = id.IsNull() ? nullptr : id.GetPtr())
                camera->OnRenderSurfaceDestroyed(surface, texture);
}

void RenderManager::OnRenderTextureDestroyed(RenderTexture* texture)
{
    // By copy: a camera that loses its texture moves to the on-screen list.
    const CameraContainer cameras = m_OffScreenCameras;
    for (const PPtr<Camera>& id : cameras)
        if (Camera* camera = id.IsNull() ? nullptr : id.GetPtr())
            camera->OnRenderTextureDestroyed(texture);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return m_CurrentCamera.GetPtr();
}

Camera* RenderManager::GetCurrentCameraPtr() const
{
    return m_CurrentCamera.IsNull() ? nullptr : m_CurrentCamera.GetPtr();
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera;
}

void RenderManager::RemoveAllIntermediateRenderers()
{
    RendererScene::ClearIntermediateRenderers();
    // The pointer is tested directly because GetRenderManager would create a manager during the
    // device reset.
    if (gRenderManager == nullptr)
        return;
    for (const CameraContainer* list : {&gRenderManager->m_OffScreenCameras, &gRenderManager->m_Cameras})
        for (const PPtr<Camera>& id : *list)
            if (Camera* camera = id.IsNull() ? nullptr : id.GetPtr())
                camera->ClearIntermediateRenderers(0);
}
