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
