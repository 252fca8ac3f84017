#include "Runtime/Lighting/RendererScene.h"

// No renderer exists yet: there is nothing to notify, drop or store.
void RendererScene::NotifyInvisible()
{
}

void RendererScene::ClearIntermediateRenderers()
{
}

void RendererScene::UpdatePreviousFrameMatrices()
{
}

namespace
{
int s_OpenCameraRenders = 0;
int s_CameraRenders = 0;
} // namespace

void RendererScene::BeginCameraRender()
{
    ++s_OpenCameraRenders;
}

void RendererScene::EndCameraRender()
{
    if (s_OpenCameraRenders > 0)
    {
        --s_OpenCameraRenders;
        ++s_CameraRenders;
    }
}

int RendererScene::GetCameraRenderCount()
{
    return s_CameraRenders;
}

void RendererScene::RecalculateDirtyBounds()
{
}
