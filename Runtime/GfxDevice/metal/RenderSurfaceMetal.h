#pragma once
// A render surface of the Metal backend: the engine's surface record plus the Metal textures that
// back it (the multisampled one, its resolve target, the resolved depth and the stencil).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalApi.h"

class GfxDeviceMetal;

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

// What the shell says of a surface it wraps: its size, sample count and whether it is (part of)
// the back buffer.
struct RenderSurfaceDesc
{
    int width = 0, height = 0, depth = 1, samples = 1;
    int backBuffer = 0;
};

// A surface without storage: it owns no texture.
constexpr uint32_t kSurfaceCreateDummy = 64;
bool IsDummySurface(const RenderSurfaceMetal* surface);

// Puts texture (retained; may be null) into a slot of a surface, releasing what the slot held.
void SetSurfaceTexture(MetalApi& api, TextureHandle& slot, TextureHandle texture);

// The surface's texture identifier, or a fresh one from the device when it has none and a texture
// is given; a non-zero identifier is registered for the texture (not stored in the surface).
TextureID TextureIDFromSurface(GfxDeviceMetal& device, const RenderSurfaceMetal* surface, TextureHandle texture);

// Brings rs (allocated through the device when null) in line with desc: with the dummy flag a
// dummy of desc's size, else the identifier, flags, dimension and desc's size with its sample
// count clamped to 1..8 (4 where the device refuses the count). Textures are attached by the caller.
RenderSurfaceMetal* CreateUpdateRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal* rs, bool color, int dimension,
                                              TextureID id, uint64_t pixelFormat, uint32_t flags,
                                              const RenderSurfaceDesc& desc);
// A new dummy surface, or rs reset in place to one (its texture deleted and released).
RenderSurfaceMetal* CreateDummySurface(GfxDeviceMetal& device, RenderSurfaceMetal* rs, bool color,
                                       const RenderSurfaceDesc& desc);
// Unregisters the surface's texture identifier and releases every texture it holds; the record
// stays (the device frees it).
void DestroyRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal* surface);
} // namespace metal
