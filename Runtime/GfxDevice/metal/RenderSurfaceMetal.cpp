/*
 * Builds, shares, names and releases the Metal textures behind the engine's colour and depth
 * surfaces. CreateUpdateRenderSurface fills in the description first, then the colour or depth
 * creator picks a pixel format, makes the main texture through InitRenderSurfaceMetal and adds
 * resolve textures when it is multisampled. Texture slots are normally changed through
 * SetSurfaceTexture, so that each filled slot holds one reference; back-buffer surfaces refreshed
 * by RefreshBackBufferSurface merely borrow theirs. Dummy surfaces carry a size but no textures,
 * and the creators skip them.
 */
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace metal
{
namespace
{
RenderSurfaceMetal* Allocate(GfxDeviceMetal& device, bool color)
{
    GfxDeviceOwnershipScope owning;
    return static_cast<RenderSurfaceMetal*>(device.AllocRenderSurface(color));
}

// Metal's pixel formats by render-texture format, linear and sRGB.
constexpr uint16_t kMetalRTFormats[kRTFormatValueCount + 1] = {80,  0,  115, 0,  0,  0,   0,   70, 90, 115, 0,  125,
                                                               105, 65, 55,  25, 10, 123, 103, 53, 80, 0,   92, 0};
// Has the same indices as the linear table. In both, 0 means no Metal format, for which
// InitRenderSurfaceMetal makes no texture. The extra entry makes kRTFormatValueCount itself a
// valid index.
constexpr uint16_t kMetalRTFormatsSRGB[kRTFormatValueCount + 1] = {81,  0,  115, 0,  0, 0,   0,   71, 90, 92, 0,  125,
                                                                   105, 65, 55,  25, 0, 123, 103, 53, 81, 0,  92, 0};
constexpr uint64_t kPixelFormatDepth32Float = 252;
constexpr uint64_t kPixelFormatDepth32FloatStencil8 = 260;

// Caps the count at 8 and falls back to 4, which every Metal device supports. A request for 16
// becomes 8, then 4 if the device refuses 8. Single-sample requests are not checked.
int SupportedSampleCount(MetalApi& api, int samples)
{
    samples = std::min(samples, 8);
    return samples > 1 && api.SupportsTextureSampleCount(samples) == 0 ? 4 : samples;
}

core::string ResolvedLabel(const core::string& label)
{
    return label + " resolved";
}

// A single-sample 2D copy of the descriptor, labelled after the main texture when that has a label.
TextureHandle CreateResolveTexture(MetalApi& api, const RenderSurfaceMetal& surface,
                                   const TextureDescriptor& descriptor)
{
    // Size, pixel format, mip count, storage and usage carry over from the main texture. Sample
    // count and texture type must change together, because a multisample type does not go with a
    // count of 1.
    TextureDescriptor resolve = descriptor;
    resolve.sampleCount = 1;
    resolve.textureType = kTextureType2D;
    const core::string main = surface.texture != nullptr ? api.GetTextureLabel(surface.texture) : core::string();
    const core::string label = main.empty() ? core::string() : ResolvedLabel(main);
    // The descriptor only points at the text, so the local label has to stay alive until
    // NewTexture returns.
    resolve.label = label.empty() ? nullptr : label.c_str();
    return api.NewTexture(resolve);
}

// Puts a texture made with one reference (may be null) into a slot, releasing what it held.
void AdoptTexture(MetalApi& api, TextureHandle& slot, TextureHandle texture)
{
    // A new texture arrives with one reference and the slot takes a second. Releasing the first
    // leaves the slot as the owner; without that the texture would never be freed.
    SetSurfaceTexture(api, slot, texture);
    if (texture != nullptr)
        api.ReleaseTexture(texture);
}

// Overwrites the texture slots without releasing them, so callers must run ReleaseSurfaceTextures
// first.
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

namespace
{
// Every field of src but the textures; with the same identity dst keeps its flags and depth format.
void CopySurfaceFields(RenderSurfaceMetal& dst, const RenderSurfaceMetal& src)
{
    // These values are read before the assignment to the base replaces them; compared afterwards,
    // the two surfaces would look identical every time.
    const bool sameIdentity = dst.textureID == src.textureID && dst.width == src.width && dst.height == src.height;
    const bool depth = !dst.colorSurface;
    const uint32_t flags = dst.metalFlags;
    const int depthFormat = dst.depthFormat;
    static_cast<RenderSurfaceBase&>(dst) = src;
    dst.mipCount = src.mipCount;
    dst.pixelFormat = src.pixelFormat;
    dst.stencilFormat = src.stencilFormat;
    dst.metalFlags = sameIdentity ? flags : src.metalFlags;
    if (depth)
        dst.depthFormat = sameIdentity ? depthFormat : src.depthFormat;
}
} // namespace

// Gives dst its own reference to each of src's textures and releases those it held, so either
// surface can be released without affecting the other.
void CopyRenderSurfaceDesc(MetalApi& api, RenderSurfaceMetal& dst, const RenderSurfaceMetal& src)
{
    if (&dst == &src)
        return;
    SetSurfaceTexture(api, dst.texture, src.texture);
    SetSurfaceTexture(api, dst.resolveTexture, src.resolveTexture);
    SetSurfaceTexture(api, dst.stencilTexture, src.stencilTexture);
    SetSurfaceTexture(api, dst.resolvedDepthTexture, src.resolvedDepthTexture);
    SetSurfaceTexture(api, dst.resolvedStencilTexture, src.resolvedStencilTexture);
    CopySurfaceFields(dst, src);
}

// Unlike CopyRenderSurfaceDesc, this copies the handles without retaining the new ones or
// releasing the old. dst is therefore valid only while src keeps its textures, and passing it to
// ReleaseSurfaceTextures would drop references it never took.
void RefreshBackBufferSurface(RenderSurfaceMetal& dst, const RenderSurfaceMetal& src)
{
    if (&dst == &src)
        return;
    dst.texture = src.texture;
    dst.resolveTexture = src.resolveTexture;
    dst.stencilTexture = src.stencilTexture;
    dst.resolvedDepthTexture = src.resolvedDepthTexture;
    dst.resolvedStencilTexture = src.resolvedStencilTexture;
    CopySurfaceFields(dst, src);
}

bool IsDummySurface(const RenderSurfaceMetal* surface)
{
    return surface != nullptr && (surface->createFlags & kSurfaceCreateDummy) != 0;
}

// Keeps the rule that a filled slot owns exactly one reference. Passing null empties the slot.
void SetSurfaceTexture(MetalApi& api, TextureHandle& slot, TextureHandle texture)
{
    if (slot == texture)
        return;
    // Retain comes before release because the old texture may be what keeps the new one alive.
    if (texture != nullptr)
        api.RetainTexture(texture);
    if (slot != nullptr)
        api.ReleaseTexture(slot);
    slot = texture;
}

// Registers the texture under the surface's ID, or under a fresh one when the surface has none. A
// fresh ID is not stored in the surface, so the caller has to keep the returned value. With
// neither an ID nor a texture the result is invalid and nothing is registered.
TextureID TextureIDFromSurface(GfxDeviceMetal& device, const RenderSurfaceMetal* surface, TextureHandle texture)
{
    TextureID id = surface != nullptr ? TextureID(surface->textureID) : TextureID();
    if (!id.IsValid() && texture != nullptr)
        id = device.CreateTextureID();
    if (id.IsValid())
        device.GetTextures().AddCreatedTexture(id, texture, true);
    return id;
}

// Sets the description only; the colour and depth creators make the textures. Textures an existing
// surface already holds stay in place on the ordinary path, and InitRenderSurfaceMetal fills only
// an empty slot, so a new size reaches the GPU only after the old texture was released. Returns
// null when allocation fails.
RenderSurfaceMetal* CreateUpdateRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal* rs, bool color, int dimension,
                                              TextureID id, uint64_t, uint32_t flags, const RenderSurfaceDesc& desc)
{
    if (rs == nullptr)
        rs = Allocate(device, color);
    if (rs == nullptr)
        return nullptr;
    if ((flags & kSurfaceCreateDummy) != 0)
    {
        ReleaseSurfaceTextures(device.GetApi(), *rs);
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
    // A count of 0 becomes 1 and 16 becomes 8. A count the device refuses becomes 4.
    int samples = std::clamp(desc.samples, 1, 8);
    if (samples > 1 && device.GetApi().SupportsTextureSampleCount(samples) == 0)
        samples = 4;
    rs->samples = samples;
    return rs;
}

// Turns an existing surface into a dummy, or allocates one. The texture ID has to be deleted
// first, because the reset below wipes it from the surface.
RenderSurfaceMetal* CreateDummySurface(GfxDeviceMetal& device, RenderSurfaceMetal* rs, bool color,
                                       const RenderSurfaceDesc& desc)
{
    if (rs == nullptr)
        rs = Allocate(device, color);
    else if (rs->textureID != 0)
        device.DeleteTexture(TextureID(rs->textureID));
    if (rs == nullptr)
        return nullptr;
    ReleaseSurfaceTextures(device.GetApi(), *rs);
    ResetToDummy(*rs, color, desc);
    return rs;
}

// Gives up the texture ID and the texture references but does not free the surface object.
// Clearing the ID keeps a second call from deleting it again.
void DestroyRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal* surface)
{
    if (surface == nullptr)
        return;
    if (surface->textureID != 0)
        device.DeleteTexture(TextureID(surface->textureID));
    surface->textureID = 0;
    ReleaseSurfaceTextures(device.GetApi(), *surface);
}

void ReleaseSurfaceTextures(MetalApi& api, RenderSurfaceMetal& surface)
{
    SetSurfaceTexture(api, surface.texture, nullptr);
    SetSurfaceTexture(api, surface.resolveTexture, nullptr);
    SetSurfaceTexture(api, surface.stencilTexture, nullptr);
    SetSurfaceTexture(api, surface.resolvedDepthTexture, nullptr);
    SetSurfaceTexture(api, surface.resolvedStencilTexture, nullptr);
}

// Out-of-range formats give 0. The force-linear flag wins over sRGB: format 0 with sRGB gives 81,
// and with both flags 80.
uint64_t PixelFormat(int renderTextureFormat, bool sRGB, bool forceLinear)
{
    if (renderTextureFormat < 0 || renderTextureFormat > kRTFormatValueCount)
        return 0;
    return sRGB && !forceLinear ? kMetalRTFormatsSRGB[renderTextureFormat] : kMetalRTFormats[renderTextureFormat];
}

// Only kDepthFormat24 carries stencil; every other format except none gets plain 32-bit float
// depth.
uint64_t DepthPixelFormat(int depthFormat)
{
    if (depthFormat == kDepthFormatNone)
        return 0;
    return depthFormat == kDepthFormat24 ? kPixelFormatDepth32FloatStencil8 : kPixelFormatDepth32Float;
}

// Returns the same combined format as the depth lookup, because depth and stencil then live in one
// texture.
uint64_t StencilPixelFormat(int depthFormat)
{
    return depthFormat == kDepthFormat24 ? kPixelFormatDepth32FloatStencil8 : 0;
}

// The dummy test matters because CreateColorRenderSurface records a pixel format on dummies too.
// Returning 0 tells the caller that nothing is attached.
uint64_t PixelFormat(const RenderSurfaceBase* surface)
{
    const RenderSurfaceMetal* metal = static_cast<const RenderSurfaceMetal*>(surface);
    return metal == nullptr || IsDummySurface(metal) || metal->texture == nullptr ? 0 : metal->pixelFormat;
}

uint64_t StencilPixelFormat(const RenderSurfaceBase* surface)
{
    const RenderSurfaceMetal* metal = static_cast<const RenderSurfaceMetal*>(surface);
    return metal == nullptr || IsDummySurface(metal) || metal->colorSurface || metal->stencilTexture == nullptr
               ? 0
               : metal->stencilFormat;
}

// There is no failure value: any format not listed, 80 and 81 included, is reported as BGRA32.
int TavloTextureFormat(uint64_t pixelFormat)
{
    switch (pixelFormat)
    {
    case 70:
    case 71:
        return kTexFormatRGBA32;
    case 115:
        return kTexFormatRGBAHalf;
    case 125:
        return kTexFormatRGBAFloat;
    default:
        return kTexFormatBGRA32;
    }
}

// Fills the descriptor from the surface and makes the main texture if the slot is empty. It also
// writes mipCount, and possibly samples, back to the surface, so callers must read those after
// this call. The descriptor is returned even when no texture was made, and the callers derive
// their resolve textures from it.
TextureDescriptor InitRenderSurfaceMetal(GfxDeviceMetal& device, RenderSurfaceMetal& surface, uint64_t pixelFormat)
{
    MetalApi& api = device.GetApi();
    // A surface marked to use its resolved buffer is described as single-sample, whatever count it
    // stores. CreateResolvedDepthRenderSurface relies on this.
    const int samples = surface.UseResolvedBuffer() ? 1 : std::max(surface.samples, 1);
    TextureDescriptor descriptor;
    descriptor.arrayLength = 1;
    descriptor.depth = 1;
    switch (surface.dim)
    {
    case kTexDim3D:
        descriptor.textureType = kTextureType3D;
        descriptor.depth = std::max(surface.depth, 1);
        break;
    case kTexDimCUBE:
        descriptor.textureType = kTextureTypeCube;
        break;
    case kTexDim2DArray:
        descriptor.textureType = kTextureType2DArray;
        descriptor.arrayLength = std::max(surface.depth, 1);
        break;
    default:
        descriptor.textureType = samples < 2 ? kTextureType2D : kTextureType2DMultisample;
        break;
    }
    descriptor.width = surface.width;
    descriptor.height = surface.height;
    descriptor.pixelFormat = int(pixelFormat);
    // Depth counts towards the chain for 3D textures only, as array layers do not shrink from one
    // mip to the next.
    descriptor.mipmapLevelCount =
        (surface.createFlags & kSurfaceCreateMipChain) != 0
            ? CalculateMipMapCount3D(surface.width, surface.height, surface.dim == kTexDim3D ? descriptor.depth : 1)
            : 1;
    // Only a multisample texture has more than one sample; Metal refuses a count on any other.
    descriptor.sampleCount =
        descriptor.textureType == kTextureType2DMultisample ? SupportedSampleCount(api, samples) : 1;
    // Managed storage lets the CPU reach single-sample colour textures. Depth and multisampled
    // ones stay in GPU-only memory.
    descriptor.resourceOptions =
        surface.colorSurface && samples < 2 ? kResourceStorageModeManaged : kResourceStorageModePrivate;
    descriptor.usage = kTextureUsageShaderRead | kTextureUsageShaderWrite | kTextureUsageRenderTarget;
    surface.mipCount = descriptor.mipmapLevelCount;
    // What is drawn into the texture and the pipelines made for it agree on the count it has.
    if (descriptor.sampleCount > 1)
        surface.samples = descriptor.sampleCount;
    // Metal makes no texture of the invalid format or of no size.
    if (surface.texture == nullptr && pixelFormat != 0 && surface.width > 0 && surface.height > 0)
    {
        AdoptTexture(api, surface.texture, api.NewTexture(descriptor));
        // Registration happens only for a texture made just now and only under a real ID, so a
        // temporary surface with ID 0 leaves the texture table alone.
        if (surface.texture != nullptr && surface.textureID != 0)
            device.GetTextures().AddCreatedTexture(TextureID(surface.textureID), surface.texture, true);
    }
    return descriptor;
}

// The pixel format is recorded even for a dummy, before the early return.
void CreateColorRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal& surface, int renderTextureFormat)
{
    const uint64_t format = PixelFormat(renderTextureFormat, (surface.createFlags & kSurfaceCreateSRGBColor) != 0,
                                        (surface.createFlags & kSurfaceCreateForceLinear) != 0);
    surface.pixelFormat = format;
    if (IsDummySurface(&surface))
        return;
    const TextureDescriptor descriptor = InitRenderSurfaceMetal(device, surface, format);
    MetalApi& api = device.GetApi();
    // The old resolve texture goes first, since the surface may no longer be multisampled. The
    // test below uses the count as InitRenderSurfaceMetal left it, for example 4 after a refused
    // 8.
    SetSurfaceTexture(api, surface.resolveTexture, nullptr);
    if (surface.samples >= 2 && surface.texture != nullptr)
        AdoptTexture(api, surface.resolveTexture, CreateResolveTexture(api, surface, descriptor));
}

void CreateDepthRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal& surface, int depthFormat)
{
    if (IsDummySurface(&surface))
        return;
    MetalApi& api = device.GetApi();
    const uint64_t format = DepthPixelFormat(depthFormat);
    const uint64_t stencil = StencilPixelFormat(depthFormat);
    surface.pixelFormat = format;
    surface.stencilFormat = stencil;
    const TextureDescriptor descriptor = InitRenderSurfaceMetal(device, surface, format);
    // Clears what an earlier creation left, so that a format without stencil or a single-sample
    // surface ends with these slots empty.
    SetSurfaceTexture(api, surface.stencilTexture, nullptr);
    SetSurfaceTexture(api, surface.resolvedDepthTexture, nullptr);
    SetSurfaceTexture(api, surface.resolvedStencilTexture, nullptr);
    // This device resolves multisampled depth in the pass that drew it.
    if (surface.samples > 1 && surface.texture != nullptr)
        AdoptTexture(api, surface.resolvedDepthTexture, CreateResolveTexture(api, surface, descriptor));
    if (stencil != 0)
    {
        // Depth and stencil share one texture, and each slot takes its own reference to it. The
        // resolved pair is shared in the same way, so this has to follow the creation of the
        // resolved depth.
        SetSurfaceTexture(api, surface.stencilTexture, surface.texture);
        if (surface.samples > 1)
            SetSurfaceTexture(api, surface.resolvedStencilTexture, surface.resolvedDepthTexture);
    }
}

// Makes a separate single-sample depth texture for a surface marked to use its resolved buffer.
// The depth format is stored even when nothing else is done.
void CreateResolvedDepthRenderSurface(GfxDeviceMetal& device, RenderSurfaceMetal& surface, int depthFormat)
{
    surface.depthFormat = depthFormat;
    if (IsDummySurface(&surface) || !surface.UseResolvedBuffer())
        return;
    MetalApi& api = device.GetApi();
    // Single-sample because of the mark; the main texture stays as it is.
    RenderSurfaceMetal single = surface;
    // The copy took the handles without retaining them. Emptying the texture slot makes
    // InitRenderSurfaceMetal create a new one, and clearing the ID keeps that one from replacing
    // the main texture in the device's table.
    single.texture = nullptr;
    single.textureID = 0;
    InitRenderSurfaceMetal(device, single, DepthPixelFormat(depthFormat));
    // The surface takes its own reference here, and the release below drops the one from creation.
    // If creation failed, the slot ends up null.
    SetSurfaceTexture(api, surface.resolvedDepthTexture, single.texture);
    if (single.texture != nullptr)
    {
        if (surface.texture != nullptr)
            api.SetTextureLabel(single.texture, api.GetTextureLabel(surface.texture).c_str());
        api.ReleaseTexture(single.texture);
    }
    if (StencilPixelFormat(depthFormat) != 0)
        SetSurfaceTexture(api, surface.resolvedStencilTexture, surface.resolvedDepthTexture);
}

// Keeps only the old flags in keep, then adds set. With old flags 5, set 2 and keep 4 the result
// is 6; with set 0 and keep ~flag just that flag is cleared.
void SetRenderSurfaceFlags(RenderSurfaceMetal& surface, uint32_t set, uint32_t keep)
{
    surface.metalFlags = set | (surface.metalFlags & keep);
}

// A null name leaves the labels as they are, and must be caught before the resolved label is built
// from it.
void SetRenderSurfaceName(MetalApi& api, RenderSurfaceMetal& surface, const char* name)
{
    if (name == nullptr || IsDummySurface(&surface))
        return;
    const core::string resolved = ResolvedLabel(name);
    if (surface.texture != nullptr)
        api.SetTextureLabel(surface.texture, name);
    if (surface.resolveTexture != nullptr)
        api.SetTextureLabel(surface.resolveTexture, resolved.c_str());
    if (surface.resolvedDepthTexture != nullptr)
        api.SetTextureLabel(surface.resolvedDepthTexture, resolved.c_str());
    // Combined depth-stencil surfaces hold the same texture in both slots, so it is labelled again
    // only when it is a separate one.
    if (surface.stencilTexture != nullptr && surface.stencilTexture != surface.texture)
        api.SetTextureLabel(surface.stencilTexture, name);
    if (surface.resolvedStencilTexture != nullptr && surface.resolvedStencilTexture != surface.resolvedDepthTexture)
        api.SetTextureLabel(surface.resolvedStencilTexture, resolved.c_str());
}

// Clears the resolved-buffer mark on multisampled surfaces whose slot changes between the two
// setups, or on every multisampled one of the old setup when all is set. Slots are compared by
// position, so a surface moved from colour 0 to colour 1 loses its mark too.
void ResetSurfaceUseResolvedBuffer(const GfxRenderTargetSetup& oldSetup, const GfxRenderTargetSetup& newSetup, bool all)
{
    for (int i = 0; i < oldSetup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = static_cast<RenderSurfaceMetal*>(oldSetup.color[i].object);
        if (surface != nullptr && surface->samples >= 2 && (all || newSetup.color[i] != oldSetup.color[i]))
            SetRenderSurfaceFlags(*surface, 0, ~kMetalFlagUseResolvedBuffer);
    }
    RenderSurfaceMetal* depth = static_cast<RenderSurfaceMetal*>(oldSetup.depth.object);
    if (depth != nullptr && depth->samples >= 2 && (all || newSetup.depth != oldSetup.depth))
        SetRenderSurfaceFlags(*depth, 0, ~kMetalFlagUseResolvedBuffer);
}
} // namespace metal

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface != nullptr)
        metal::SetRenderSurfaceName(m_Api, *static_cast<metal::RenderSurfaceMetal*>(surface), name);
}
