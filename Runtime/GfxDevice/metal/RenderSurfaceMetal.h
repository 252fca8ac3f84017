#pragma once
// A render surface of the Metal backend: the engine's surface record plus the Metal textures that
// back it (the multisampled one, its resolve target, the resolved depth and the stencil).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalApi.h"

namespace metal
{
struct RenderSurfaceMetal : RenderSurfaceBase
{
    TextureHandle texture = nullptr;
    TextureHandle resolveTexture = nullptr;       // colour: target of the multisample resolve
    TextureHandle resolvedDepthTexture = nullptr; // depth: target of the depth resolve
    TextureHandle stencilTexture = nullptr;
    TextureHandle resolvedStencilTexture = nullptr;
    int mipCount = 1;
    // Metal pixel formats: of the colour texture, or of the depth and the stencil part (0: none).
    uint64_t pixelFormat = 0;
    uint64_t stencilFormat = 0;
    // Rendering goes straight into the resolved texture.
    bool useResolvedBuffer = false;
};

// Copies what describes a surface (size, format flags, textures) from one record into another.
void CopyRenderSurfaceDesc(RenderSurfaceMetal& dst, const RenderSurfaceMetal& src);
} // namespace metal
