/*
 * Gives render surfaces their GL objects and takes them back. A create call first runs the shared
 * steps (format, count, sample clamp, texture record), then InitRenderSurfaceGLES allocates
 * storage: texture images when the record has a GL name, renderbuffers otherwise. Texture names
 * live in the texture ID map rather than in the surface, so creation, aliasing and destruction
 * meet through textureID, while renderbuffer names sit in the surface itself. Dummy surfaces get a
 * count but no storage. The wrapping functions at the end fill a surface and its record around GL
 * names passed in and allocate no images.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace
{
const gl::TexFormat kStencil8Format = 32;
const int kDimension3D = 3;
const int kDimensionCube = 4;

// Counts the halvings of the largest side down to 1, plus level 0: 256 x 64 x 1 gives 9 levels,
// and 100 x 30 x 1 gives 7 (100, 50, 25, 12, 6, 3, 1). Sizes of zero or less give 1.
int FullMipChain(int width, int height, int depth)
{
    int largest = width > height ? width : height;
    if (depth > largest)
        largest = depth;
    int levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// An existing counter is reused but set back to 1, so the surface must not be sharing storage when
// this runs. The sample count is clamped here, before any storage is made, because the
// renderbuffer calls read it from the surface.
void CreateCommon(ApiGLES* api, RenderSurfaceGLES* surface, gl::TexFormat format)
{
    surface->format = format;
    if (surface->refCount == nullptr)
        surface->refCount =
            static_cast<uint32_t*>(TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(uint32_t), alignof(uint32_t)));
    *surface->refCount = 1;
    const int maxSamples = api->CapsGLES().maxAASamples;
    if (surface->samples > maxSamples)
        surface->samples = maxSamples;
    if (GLESTexture* record = gles::EnsureTextureCreated(api, surface))
        record->format = format;
}
} // namespace

namespace gles
{
bool IsDummySurface(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->createFlags & kSurfaceDummy) != 0;
}

GLESTexture* EnsureTextureCreated(ApiGLES* api, RenderSurfaceGLES* surface)
{
    const TextureID id(surface->textureID);
    if (!id.IsValid())
        return nullptr;
    // A surface that already has a renderbuffer is only looked up, so no texture name is generated
    // for it; the result is null when the map has no record.
    if (surface->buffer != 0)
        return TextureIdMapGLES_Query(id);
    GLESTexture* record = TextureIdMapGLES_QueryOrAlloc(id);
    // A name is generated only for a record that lacks one, so repeated calls keep the first name.
    // It has no images until InitRenderSurfaceGLES runs.
    if (record != nullptr && record->texture == 0)
    {
        record->texture = api->GenTexture(surface->dim);
        record->dimension = surface->dim;
    }
    return record;
}

GLESTexture* CreateRenderSurfaceCommon(ApiGLES* api, RenderSurfaceGLES* surface)
{
    CreateCommon(api, surface, surface->format);
    return TextureIdMapGLES_Query(TextureID(surface->textureID));
}

// Expects the shared steps to have run: without a texture record that holds a name, the surface
// falls through to the renderbuffer path.
void InitRenderSurfaceGLES(ApiGLES* api, RenderSurfaceGLES& surface, int srgbDecode)
{
    GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface.textureID));
    if (record != nullptr)
    {
        // Bound on unit 0; the device's record of that unit no longer holds.
        api->BindTexture(0, record->texture, surface.dim);
        if (g_DeviceStateGLES != nullptr)
            gles::Invalidate(g_DeviceStateGLES->textures[0]);
        record->internalFormat = api->Translate().GetFormatDesc(surface.format).internalFormat;
    }
    if (record != nullptr && record->texture != 0)
    {
        // An eye texture the VR device provides the storage of gets only its sampler here.
        IVRDevice* vr = (surface.createFlags & kSurfaceVREyeTexture) != 0 ? GetIVRDevice() : nullptr;
        void* native = nullptr;
        // When the VR device takes over, the function leaves early: no images are allocated and
        // the record's size and mip count stay as they were. When it declines, the surface gets
        // ordinary storage below.
        if (vr != nullptr && vr->CreateEyeTextureResources(reinterpret_cast<void*>(uintptr_t(record->texture)),
                                                           &surface, nullptr, &native))
        {
            if (surface.dim == 2)
                api->TextureSampler(record->texture, surface.dim, 1, 1, 0, 0.0f, false, -1, srgbDecode);
            return;
        }
        // Depth lengthens the mip chain only for 3D textures, whose depth halves per level. A 64 x
        // 64 surface of another dimension with depth 128 gets 7 levels, not 8.
        const int depth = surface.dim == kDimension3D ? surface.depth : 1;
        const int mipCount =
            (surface.createFlags & kSurfaceHasMipmaps) != 0 ? FullMipChain(surface.width, surface.height, depth) : 1;
        api->CreateTexture(record->texture, surface.dim, surface.format, mipCount, surface.width, surface.height,
                           surface.depth);
        record->width = surface.width;
        record->height = surface.height;
        // A cubemap is recorded with its six faces as depth, whatever the surface's own depth
        // says.
        record->depth = surface.dim == kDimensionCube ? 6 : surface.depth;
        record->mipCount = mipCount;
        if (surface.dim == 2)
            api->TextureSampler(record->texture, surface.dim, 1, 1, 0, 0.0f, false, -1, srgbDecode);
        return;
    }
    // Renderbuffer storage.
    if (surface.buffer == 0)
        surface.buffer = api->CreateRenderbuffer(surface.samples, int(surface.format), surface.width, surface.height);
    const GraphicsCapsGLES& caps = api->CapsGLES();
    // No separate stencil is made when one exists already, when the driver quirk rules stencil
    // out, or when one packed buffer can hold both depth and stencil.
    if (surface.stencilBuffer != 0 || caps.forbidStencilOnDepthTexture || caps.hasPackedDepthStencil)
        return;
    const uint32_t flags = api->Translate().GetFormatDesc(surface.format).flags;
    // Both bits must be set: a depth-only format gets no stencil buffer. The stencil takes the
    // same samples and size as the main buffer, since the two are attached together.
    if ((flags & (gl::kFormatDepth | gl::kFormatStencil)) == (gl::kFormatDepth | gl::kFormatStencil))
        surface.stencilBuffer =
            api->CreateRenderbuffer(surface.samples, int(kStencil8Format), surface.width, surface.height);
}

void CreateColorRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, gl::TexFormat format)
{
    CreateCommon(api, surface, format);
    if (!IsDummySurface(surface))
        InitRenderSurfaceGLES(api, *surface, 0);
}

// The texture path of InitRenderSurfaceGLES has to run first, because the comparison parameters
// are set on the bind target and reach whichever texture is bound there.
void CreateDepthRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, gl::TexFormat format)
{
    CreateCommon(api, surface, format);
    if (IsDummySurface(surface))
        return;
    InitRenderSurfaceGLES(api, *surface, 0);
    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface->textureID));
    // Depth comparison only on single-sampled shadow maps; the texture is still bound on unit 0.
    if (record != nullptr && record->texture != 0 && (surface->createFlags & kSurfaceShadowMap) != 0 &&
        surface->samples <= 1)
    {
        const uint32_t target = api->Translate().GetTextureTarget(surface->dim);
        api->glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        // With this function a shadow lookup passes where the reference depth is at most the
        // stored one: against a stored 0.5, 0.4 passes and 0.6 fails.
        api->glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
}

// The count decides between two paths. With three sharers the first call lowers it to 2 and the
// second to 1, each removing just its own texture record; the third finds 1 and deletes the
// counter and the GL objects.
void DestroyRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface)
{
    const TextureID id(surface->textureID);
    if (surface->refCount != nullptr && *surface->refCount > 1)
    {
        // Others still share the storage: only this surface's record goes.
        --*surface->refCount;
        TextureIdMapGLES_Remove(id);
        return;
    }
    if (surface->refCount != nullptr)
        TAVLO_FREE(kMemGfxDevice, surface->refCount);
    surface->refCount = nullptr;
    if (GLESTexture* record = TextureIdMapGLES_Query(id))
    {
        // The VR device is told before the texture is deleted, while the GL name it receives still
        // exists.
        if ((surface->createFlags & kSurfaceVREyeTexture) != 0)
            if (IVRDevice* vr = GetIVRDevice())
                vr->ReleaseEyeTextureResources(reinterpret_cast<void*>(uintptr_t(record->texture)), surface);
        // The name is read from the record, so the record is removed after the deletion.
        api->DeleteTexture(record->texture);
        TextureIdMapGLES_Remove(id);
    }
    if (surface->buffer != 0)
        api->DeleteRenderbuffer(surface->buffer);
    if (surface->stencilBuffer != 0)
        api->DeleteRenderbuffer(surface->stencilBuffer);
    // With these and the counter cleared and the record gone, a repeated call on this surface
    // finds nothing to delete.
    surface->buffer = surface->stencilBuffer = 0;
}

void GenerateRenderSurfaceMips(ApiGLES* api, const RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface->textureID));
    if (record != nullptr && record->texture != 0)
        api->GenerateMipmap(record->texture, surface->dim);
}

// The count rises before the source is examined, because renderbuffer surfaces have no texture ID
// and still share their storage.
void AliasRenderSurface(RenderSurfaceGLES* surface, TextureID source)
{
    if (surface->refCount != nullptr)
        ++*surface->refCount;
    if (!source.IsValid())
        return;
    const GLESTexture* record = TextureIdMapGLES_Query(source);
    if (record == nullptr)
    {
        // The storage is still shared; there is just no texture record to copy.
        ErrorString(Format("Render surface alias of texture %u: the texture has no GL record", source.m_ID).c_str());
        return;
    }
    // Both IDs now lead to the same GL texture name, which is why a destroy that is not the last
    // must leave the texture alone.
    TextureIdMapGLES_Replace(TextureID(surface->textureID), *record);
}

void RenderSurfaceGLES_InitDummy(RenderSurfaceGLES& surface, bool colorSurface, const RenderSurfaceDesc& desc)
{
    // The assignment resets the base part only; refCount, buffer, format and stencilBuffer keep
    // their values. That is why the counter is tested below and allocated only when null.
    static_cast<RenderSurfaceBase&>(surface) = RenderSurfaceBase();
    surface.textureID = 0;
    surface.samples = 1;
    surface.dim = 2;
    surface.colorSurface = colorSurface;
    surface.width = desc.width;
    surface.height = desc.height;
    surface.backBuffer = desc.backBuffer != 0;
    surface.createFlags = kSurfaceDummy;
    if (surface.refCount == nullptr)
    {
        surface.refCount =
            static_cast<uint32_t*>(TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(uint32_t), alignof(uint32_t)));
        *surface.refCount = 1;
    }
}

RenderSurfaceGLES* CreateDummySurface(bool colorSurface, const RenderSurfaceDesc& desc, GfxDevice* device)
{
    GfxDevice& owner = device != nullptr ? *device : GetRealGfxDevice();
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(owner.AllocRenderSurface(colorSurface));
    RenderSurfaceGLES_InitDummy(*surface, colorSurface, desc);
    return surface;
}

// A newly made ID is returned but not written to the surface, so the caller has to store it. With
// neither a surface ID nor a GL texture the result is invalid and no record is made.
TextureID TextureIDFromSurface(RenderSurfaceGLES* surface, uint32_t glTexture, GfxDevice* device)
{
    TextureID id(surface != nullptr ? surface->textureID : 0);
    if (!id.IsValid() && glTexture != 0)
        id = device != nullptr ? device->CreateTextureID()
             : IsGfxDevice()   ? GetRealGfxDevice().CreateTextureID()
                               : GfxDevice::NextTextureID();
    if (!id.IsValid())
        return id;
    GLESTexture* record = TextureIdMapGLES_QueryOrAlloc(id);
    if (record == nullptr)
        return TextureID();
    record->texture = glTexture;
    // Without a surface the record falls back to format row 3 and a size of 1 x 1.
    record->format = surface != nullptr ? surface->format : 3;
    record->width = surface != nullptr ? surface->width : 1;
    record->height = surface != nullptr ? surface->height : 1;
    record->depth = 1;
    record->mipCount = 1;
    return id;
}

RenderSurfaceGLES* CreateUpdateRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, int type, int dimension,
                                             TextureID texture, uint32_t renderbuffer, gl::TexFormat format,
                                             uint32_t flags, const RenderSurfaceDesc& desc, GfxDevice* device)
{
    const bool allocated = surface == nullptr;
    if (allocated)
    {
        GfxDevice& owner = device != nullptr ? *device : GetRealGfxDevice();
        surface = static_cast<RenderSurfaceGLES*>(owner.AllocRenderSurface(type == 1));
    }
    // Dummies leave before the texture and renderbuffer arguments are used, so those are ignored.
    if ((flags & kSurfaceDummy) != 0)
    {
        RenderSurfaceGLES_InitDummy(*surface, type == 1, desc);
        return surface;
    }
    surface->textureID = texture.m_ID;
    surface->createFlags = flags;
    surface->dim = dimension;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->depth = desc.depth;
    surface->samples = desc.samples;
    surface->backBuffer = desc.backBuffer != 0;
    // A counter that exists keeps its value here, so updating a shared surface does not disturb
    // the number of sharers.
    if (surface->refCount == nullptr)
    {
        surface->refCount =
            static_cast<uint32_t*>(TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(uint32_t), alignof(uint32_t)));
        *surface->refCount = 1;
    }
    const int maxSamples = api->CapsGLES().maxAASamples;
    if (surface->samples > maxSamples)
        surface->samples = maxSamples;
    // Must be set before EnsureTextureCreated, which reads it to decide whether a texture name may
    // be generated.
    surface->buffer = renderbuffer;
    surface->format = format;
    surface->stencilBuffer = 0;
    if (GLESTexture* record = EnsureTextureCreated(api, surface))
    {
        record->format = format;
        record->width = allocated ? 1 : surface->width;
        record->height = allocated ? 1 : surface->height;
        record->depth = 1;
        record->mipCount = 1;
    }
    return surface;
}

RenderSurfaceGLES* CreateUpdateRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, bool color, int dimension,
                                             TextureID texture, uint32_t renderbuffer, uint32_t internalFormat,
                                             uint32_t flags, const RenderSurfaceDesc& desc, GfxDevice* device)
{
    return CreateUpdateRenderSurface(api, surface, color ? 1 : 0, dimension, texture, renderbuffer,
                                     api->Translate().GetFormatGLES(internalFormat), flags, desc, device);
}
} // namespace gles
