#pragma once
// What the Metal device's sources share of their helpers.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace metal
{
inline RenderSurfaceMetal* AsMetal(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceMetal*>(handle.object);
}
} // namespace metal
