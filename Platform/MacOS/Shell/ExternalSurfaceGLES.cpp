/*
 * Resolves the device's surface handle to its native OpenGL surface, derives a texture identifier
 * from that surface and the GL texture, and hands both to the shared routine that creates or
 * updates a render surface.
 */
#include "Platform/MacOS/Shell/ExternalSurfaceGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

RenderSurfaceBase* TavloCreateExternalSurfaceGLES(RenderSurfaceBase* surface, bool isColor, uint32_t glTexture,
                                                  uint32_t renderbuffer, uint32_t internalFormat,
                                                  const RenderSurfaceDesc& desc)
{
    RenderSurfaceGLES* native = nullptr;
    // Without a device native stays null, just as it does for a null surface.
    if (surface != nullptr && IsGfxDevice())
        native = reinterpret_cast<RenderSurfaceGLES*>(GetGfxDevice().GetNativeRenderSurfacePointer(surface));
    const TextureID texture = gles::TextureIDFromSurface(native, glTexture);
    // Dimension 2: a plug-in's surface is always 2D.
    return gles::CreateUpdateRenderSurface(&gGL, native, isColor, 2, texture, renderbuffer, internalFormat, 0, desc);
}
