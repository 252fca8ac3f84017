#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace metal
{
void CopyRenderSurfaceDesc(RenderSurfaceMetal& dst, const RenderSurfaceMetal& src)
{
    dst = src;
}
} // namespace metal
