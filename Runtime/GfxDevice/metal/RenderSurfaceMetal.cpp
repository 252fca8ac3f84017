#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace metal
{
namespace
{
RenderSurfaceMetal* Allocate(GfxDeviceMetal& device, bool color)
{
    GfxDeviceOwnershipScope owning;
    return static_cast<RenderSurfaceMetal*>(device.AllocRenderSurface(color));
}

void ReleaseTextures(MetalApi& api, RenderSurfaceMetal& surface)
{
    SetSurfaceTexture(api, surface.texture, nullptr);
    SetSurfaceTexture(api, surface.resolveTexture, nullptr);
    SetSurfaceTexture(api, surface.stencilTexture, nullptr);
    SetSurfaceTexture(api, surface.resolvedDepthTexture, nullptr);
    SetSurfaceTexture(api, surface.resolvedStencilTexture, nullptr);
}

void ResetToDummy(RenderSurfaceMetal& surface, bool color, const RenderSurfaceDesc& desc)
{
    surface = RenderSurfaceMetal();
    surface.samples = 1;
    surface.dim = kTexDim2D;
    surface.colorSurface = color;
    surface.width = desc.width;
    surface.height = desc.height;
    surface.backBuffer = desc.backBuffer != 0;
    surface.createFlags = kSurfaceCreateDummy;
}
} // namespace

void CopyRenderSurfaceDesc(RenderSurfaceMetal& dst, const RenderSurfaceMetal& src)
{
    dst = src;
}

bool IsDummySurface(const RenderSurfaceMetal* surface)
{
    return surface != nullptr && (surface->createFlags & kSurfaceCreateDummy) != 0;
}

void SetSurfaceTexture(MetalApi& api, TextureHandle& slot, TextureHandle texture)
{
    if (slot == texture)
        return;
    if (texture != nullptr)
        api.RetainTexture(texture);
    if (slot != nullptr)
        api.ReleaseTexture(slot);
    slot = texture;
}

TextureID TextureIDFromSurface(GfxDeviceMetal& device, const RenderSurfaceMetal* surface, TextureHandle texture)
{
    TextureID id = surface != nullptr ? TextureID(surface->textureID) : TextureID();
    if (!id.IsValid() && texture != nullptr)
        id = device.CreateTextureID();
    if (id.IsValid())
        device.GetTextures().AddCreatedTexture(id, texture, true);
    return id;
}

RenderSurfaceMetal* CreateUpdateRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal* rs, bool color, int dimension,
                                              TextureID id, uint64_t, uint32_t flags, const RenderSurfaceDesc& desc)
{
    if (rs == nullptr)
        rs = Allocate(device, color);
    if (rs == nullptr)
        return nullptr;
    if ((flags & kSurfaceCreateDummy) != 0)
    {
        ReleaseTextures(device.GetApi(), *rs);
        ResetToDummy(*rs, color, desc);
        return rs;
    }
    rs->textureID = id.m_ID;
    rs->createFlags = flags;
    rs->dim = dimension;
    rs->width = desc.width;
    rs->height = desc.height;
    rs->depth = desc.depth;
    rs->colorSurface = color;
    rs->backBuffer = desc.backBuffer != 0;
    int samples = std::clamp(desc.samples, 1, 8);
    if (samples > 1 && device.GetApi().SupportsTextureSampleCount(samples) == 0)
        samples = 4;
    rs->samples = samples;
    return rs;
}

RenderSurfaceMetal* CreateDummySurface(GfxDeviceMetal& device, RenderSurfaceMetal* rs, bool color,
                                       const RenderSurfaceDesc& desc)
{
    if (rs == nullptr)
        rs = Allocate(device, color);
    else if (rs->textureID != 0)
        device.DeleteTexture(TextureID(rs->textureID));
    if (rs == nullptr)
        return nullptr;
    ReleaseTextures(device.GetApi(), *rs);
    ResetToDummy(*rs, color, desc);
    return rs;
}

void DestroyRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal* surface)
{
    if (surface == nullptr)
        return;
    if (surface->textureID != 0)
        device.DeleteTexture(TextureID(surface->textureID));
    surface->textureID = 0;
    ReleaseTextures(device.GetApi(), *surface);
}
} // namespace metal
