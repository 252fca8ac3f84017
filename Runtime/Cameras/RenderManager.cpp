#include "Runtime/Cameras/RenderManager.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
RenderManager s_RenderManager;
}

RenderManager& GetRenderManager()
{
    return s_RenderManager;
}

namespace
{
void RenderList(const RenderManager::CameraContainer& cameras, int displayIndex,
                RenderManager::PostCameraCallback callback)
{
    // By copy: a camera's render may enable or disable cameras.
    const RenderManager::CameraContainer list = cameras;
    for (size_t i = 0; i < list.size(); ++i)
    {
        Camera* camera = list[i];
        if (camera == nullptr || (displayIndex >= 0 && camera->GetTargetDisplay() != displayIndex))
            continue;
        camera->Render();
        if (callback != nullptr)
            callback(int(i));
    }
}
} // namespace

void RenderManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const PPtr<Camera> reference(camera);
    if (std::find(m_Cameras.begin(), m_Cameras.end(), reference) != m_Cameras.end() ||
        std::find(m_OffScreenCameras.begin(), m_OffScreenCameras.end(), reference) != m_OffScreenCameras.end())
        return;
    (camera->GetTargetTexture() == nullptr ? m_Cameras : m_OffScreenCameras).push_back(reference);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const PPtr<Camera> reference(camera);
    std::erase(m_Cameras, reference);
    std::erase(m_OffScreenCameras, reference);
}

// The per-frame pass, which also takes the renderers that asked again during the last one.
void RenderManager::UpdateAllRenderers()
{
    Renderer::UpdateAllRenderersInternal(true);
}

void RenderManager::BatchModeUpdate()
{
}

void RenderManager::RenderOffscreenCameras()
{
    RenderList(m_OffScreenCameras, -1, nullptr);
}

void RenderManager::RenderCameras(int displayIndex, PostCameraCallback callback)
{
    RenderList(m_Cameras, displayIndex, callback);
}

bool RenderManager::AreCamerasUsingMotionVectors() const
{
    return false;
}

void RenderManager::UpdatePreviousFrameMatrices()
{
}

Camera* RenderManager::GetCurrentCameraPtr() const
{
    return m_CurrentCamera;
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera;
}

void RenderManager::OnRenderSurfaceDestroyed(RenderSurfaceBase*, RenderTexture* texture)
{
    // Cameras keep no surfaces of their own yet: only the texture the surface belongs to matters,
    // and that goes with OnRenderTextureDestroyed.
    (void)texture;
}

void RenderManager::OnRenderTextureDestroyed(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    for (const CameraContainer* list : {&m_Cameras, &m_OffScreenCameras})
        for (const PPtr<Camera>& reference : *list)
            if (Camera* camera = reference; camera != nullptr && camera->GetTargetTexture() == texture)
                camera->SetTargetTexture(nullptr);
}
