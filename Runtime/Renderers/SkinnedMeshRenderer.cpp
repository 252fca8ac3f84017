#include "Runtime/Renderers/SkinnedMeshRenderer.h"

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    // No skinned mesh renderer exists yet.
}
