#include "Runtime/Cameras/RenderManager.h"

namespace
{
RenderManager s_RenderManager;
}

RenderManager& GetRenderManager()
{
    return s_RenderManager;
}

// No camera or renderer exists yet: there is nothing to update or render.
void RenderManager::UpdateAllRenderers()
{
}

void RenderManager::BatchModeUpdate()
{
}

void RenderManager::RenderOffscreenCameras()
{
}

void RenderManager::RenderCameras(int, PostCameraCallback)
{
}

bool RenderManager::AreCamerasUsingMotionVectors() const
{
    return false;
}

void RenderManager::UpdatePreviousFrameMatrices()
{
}
