#include "Runtime/GfxDevice/RenderBufferManager.h"

// Renderers pool no buffers yet: nothing to set up, free or collect.
void RenderBufferManager::InitRenderBufferManager()
{
}

void RenderBufferManager::CleanupRenderBufferManager()
{
}

void RenderBufferManager::GarbageCollect(int)
{
}
