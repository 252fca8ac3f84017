/*
 * Fills a static table of C function pointers and registers it under its GUID during runtime
 * initialisation, which is how native plug-ins reach Metal objects. The device, command buffer and
 * encoder entries look up the real device on each call and do nothing or give null unless its
 * renderer is Metal. The texture entries read only the surface record passed in, so they need no
 * device. The bundle entry depends on a getter installed separately, before or after registration.
 */
#include "Runtime/GfxDevice/metal/TavloGraphicsMetal.h"

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
metal::MetalBundleGetter s_BundleGetter = nullptr;
ITavloGraphicsMetal s_TavloGraphicsMetal = {};

GfxDeviceMetal* RealMetal()
{
    // The renderer is checked before the downcast because static_cast checks nothing itself:
    // another backend's device would be read as a GfxDeviceMetal.
    GfxDevice* device = GetUncheckedRealGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(device)
                                                                           : nullptr;
}

const metal::RenderSurfaceMetal* SurfaceOf(void* surface)
{
    // A void pointer must return to the type it was made from, here RenderSurfaceBase, before the
    // downcast. The caller must pass a Metal surface; colour and depth records both fit.
    return static_cast<const metal::RenderSurfaceMetal*>(static_cast<RenderSurfaceBase*>(surface));
}

void* MetalBundleImpl()
{
    return s_BundleGetter != nullptr ? reinterpret_cast<void*>(uintptr_t(s_BundleGetter())) : nullptr;
}

void* MetalDeviceImpl()
{
    GfxDeviceMetal* device = RealMetal();
    return device != nullptr ? device->GetNativeGfxDevice() : nullptr;
}

void* CurrentCommandBufferImpl()
{
    GfxDeviceMetal* device = RealMetal();
    return device != nullptr ? device->GetContext().GetCommandBuffer() : nullptr;
}

void* CurrentCommandEncoderImpl()
{
    GfxDeviceMetal* device = RealMetal();
    return device != nullptr ? device->GetContext().GetRenderEncoder() : nullptr;
}

void EndCurrentCommandEncoderImpl()
{
    if (GfxDeviceMetal* device = RealMetal())
        device->EndPassForPlugin();
}

void* RenderBufferFromHandleImpl(void* bufferHandle)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || bufferHandle == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(
        device->GetNativeRenderSurfacePointer(static_cast<RenderSurfaceBase*>(bufferHandle)));
}

void* TextureFromRenderBufferImpl(void* surface)
{
    // No retain is taken for the caller, so the pointer lasts only as long as the texture's owner
    // keeps it.
    return surface != nullptr ? SurfaceOf(surface)->texture : nullptr;
}

void* AAResolvedTextureFromRenderBufferImpl(void* surface)
{
    if (surface == nullptr || !SurfaceOf(surface)->colorSurface)
        return nullptr;
    return SurfaceOf(surface)->resolveTexture;
}

void* StencilTextureFromRenderBufferImpl(void* surface)
{
    if (surface == nullptr || SurfaceOf(surface)->colorSurface)
        return nullptr;
    // For a combined depth and stencil format this is the same texture that
    // TextureFromRenderBufferImpl returns.
    return SurfaceOf(surface)->stencilTexture;
}

void StaticInitializeITavloGraphicsMetal(void*)
{
    s_TavloGraphicsMetal.MetalBundle = &MetalBundleImpl;
    s_TavloGraphicsMetal.MetalDevice = &MetalDeviceImpl;
    s_TavloGraphicsMetal.CurrentCommandBuffer = &CurrentCommandBufferImpl;
    s_TavloGraphicsMetal.CurrentCommandEncoder = &CurrentCommandEncoderImpl;
    s_TavloGraphicsMetal.EndCurrentCommandEncoder = &EndCurrentCommandEncoderImpl;
    s_TavloGraphicsMetal.RenderBufferFromHandle = &RenderBufferFromHandleImpl;
    s_TavloGraphicsMetal.TextureFromRenderBuffer = &TextureFromRenderBufferImpl;
    s_TavloGraphicsMetal.AAResolvedTextureFromRenderBuffer = &AAResolvedTextureFromRenderBufferImpl;
    s_TavloGraphicsMetal.StencilTextureFromRenderBuffer = &StencilTextureFromRenderBufferImpl;
    // Registered last, once every entry is set, so a plug-in cannot find a null function pointer.
    GetTavloInterfaces()->RegisterInterface(kTavloGraphicsMetalInterfaceGUID,
                                            reinterpret_cast<ITavloInterface*>(&s_TavloGraphicsMetal));
}

RegisterRuntimeInitializeAndCleanup s_ITavloGraphicsMetalCallbacks(&StaticInitializeITavloGraphicsMetal, nullptr, 0);
} // namespace

namespace metal
{
void SetMetalBundleGetter(MetalBundleGetter getter)
{
    s_BundleGetter = getter;
}
} // namespace metal
