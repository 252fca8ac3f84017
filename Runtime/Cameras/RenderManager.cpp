#include "Runtime/Cameras/RenderManager.h"

RenderManager& GetRenderManager()
{
    static RenderManager s_RenderManager;
    return s_RenderManager;
}
