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
    // Bits of the backend's own: kMetalFlagUseResolvedBuffer.
    uint32_t metalFlags = 0;
    // Depth surfaces: the depth format the resolved depth texture was made for (0: none recorded).
    int depthFormat = 0;
    bool UseResolvedBuffer() const;
};

// The colour and the depth surfaces are one record, so that the render-pass code reads either
// through the same type and the device base allocates both at one size; the names say which a
// function expects.
struct ColorRenderSurfaceMetal : RenderSurfaceMetal
{
};
struct DepthRenderSurfaceMetal : RenderSurfaceMetal
{
};
static_assert(sizeof(ColorRenderSurfaceMetal) == sizeof(RenderSurfaceMetal) &&
                  sizeof(DepthRenderSurfaceMetal) == sizeof(RenderSurfaceMetal),
              "every surface record has one size");

// A multisampled surface renders straight into its single-sample resolved textures.
constexpr uint32_t kMetalFlagUseResolvedBuffer = 4;
inline bool RenderSurfaceMetal::UseResolvedBuffer() const
{
    return (metalFlags & kMetalFlagUseResolvedBuffer) != 0;
}

// Create flags read here: a full mip chain, sRGB, the linear table forced.
constexpr uint32_t kSurfaceCreateMipChain = 2;
constexpr uint32_t kSurfaceCreateSRGBColor = 4;
constexpr uint32_t kSurfaceCreateForceLinear = 16;

// Metal pixel formats of render-texture formats (linear, or sRGB unless forced linear), of depth
// buffer formats (the stencil one non-zero when the depth texture holds the stencil too), of a
// surface's main and stencil textures (invalid for none, a dummy, one without texture), and the
// engine's texture format a readback of a Metal format gives.
uint64_t PixelFormat(int renderTextureFormat, bool sRGB, bool forceLinear);
uint64_t DepthPixelFormat(int depthFormat);
uint64_t StencilPixelFormat(int depthFormat);
uint64_t PixelFormat(const RenderSurfaceBase* surface);
uint64_t StencilPixelFormat(const RenderSurfaceBase* surface);
int TavloTextureFormat(uint64_t pixelFormat);

// Copies every field and (retained) texture of src into dst. When both describe the same texture
// (identifier, width and height), dst keeps its backend flags and depth format, so that a mark set
// on the back buffer outlives its refresh from the shell every frame.
void CopyRenderSurfaceDesc(MetalApi& api, RenderSurfaceMetal& dst, const RenderSurfaceMetal& src);
// The same for the back-buffer records' refresh from the shell each frame, borrowing the textures:
// the shell owns its drawable, which must go back to the layer once presented.
void RefreshBackBufferSurface(RenderSurfaceMetal& dst, const RenderSurfaceMetal& src);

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
// Releases every texture the record holds, keeping the rest of it.
void ReleaseSurfaceTextures(MetalApi& api, RenderSurfaceMetal& surface);

// The descriptor of a surface's main texture (single-sample when it uses its resolved buffer,
// managed storage only for a single-sample colour surface, so it can be read back), the texture
// made from it when the surface has none and registered under the surface's identifier.
TextureDescriptor InitRenderSurfaceMetal(GfxDeviceMetal& device, RenderSurfaceMetal& surface, uint64_t pixelFormat);
// The textures behind a render texture's colour and depth surfaces; a surface without storage, or
// whose format Metal lacks, gets none.
void CreateColorRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal& surface, int renderTextureFormat);
void CreateDepthRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal& surface, int depthFormat);
// Records the depth format; a marked surface with storage gets a single-sample depth texture (the
// stencil one too, for a combined format).
void CreateResolvedDepthRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal& surface, int depthFormat);
void SetRenderSurfaceFlags(RenderSurfaceMetal& surface, uint32_t set, uint32_t keep);
// Labels the surface's main texture with name and its single-sample resolve targets with
// "<name> resolved"; the stencil texture of a combined format is the depth texture itself.
void SetRenderSurfaceName(MetalApi& api, RenderSurfaceMetal& surface, const char* name);
// Multisampled surfaces of oldSetup that leave their slot in newSetup (every one with all) stop
// rendering into their resolved buffers.
void ResetSurfaceUseResolvedBuffer(const GfxRenderTargetSetup& oldSetup, const GfxRenderTargetSetup& newSetup,
                                   bool all);
} // namespace metal
