#pragma once
// The GL storage behind a render surface: a texture when the surface has a texture ID, otherwise
// a renderbuffer (with a separate stencil renderbuffer where packed depth-stencil is missing).
// Aliased surfaces are byte copies that share one reference count and the GL objects; the last
// one destroyed deletes them. Thread of the GL device only.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

class ApiGLES;
class GfxDevice;
struct GLESTexture;

struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t* refCount = nullptr; // shared by the surface and its aliases
    uint32_t buffer = 0;          // GL renderbuffer, 0 when none
    gl::TexFormat format = 0;
    uint32_t stencilBuffer = 0; // separate stencil renderbuffer, 0 when none
};

struct RenderSurfaceDesc
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t samples = 1;
    uint32_t backBuffer = 0;
};

enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceHasMipmaps = 0x2,
    kSurfaceShadowMap = 0x8,
    kSurfaceDummy = 0x40,
    kSurfaceAutoMipmaps = 0x80,
    kSurfaceVREyeTexture = 0x400
};

namespace gles
{
void CreateColorRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, gl::TexFormat format);
void CreateDepthRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, gl::TexFormat format);
// The shared first steps (format, reference count, sample clamp, texture record), no storage.
GLESTexture* CreateRenderSurfaceCommon(ApiGLES* api, RenderSurfaceGLES* surface);
void InitRenderSurfaceGLES(ApiGLES* api, RenderSurfaceGLES& surface, int srgbDecode);
// The surface's texture record, made (with a GL name) when a texture surface has none.
GLESTexture* EnsureTextureCreated(ApiGLES* api, RenderSurfaceGLES* surface);
void DestroyRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface);
// The surface is a byte copy of another with its own texture ID; it shares the source's storage.
void AliasRenderSurface(RenderSurfaceGLES* surface, TextureID source);
bool IsDummySurface(const RenderSurfaceBase* surface);
// Makes the mip chain of the surface's texture from its level 0; nothing without a GL texture.
void GenerateRenderSurfaceMips(ApiGLES* api, const RenderSurfaceGLES* surface);
void RenderSurfaceGLES_InitDummy(RenderSurfaceGLES& surface, bool colorSurface, const RenderSurfaceDesc& desc);
// A dummy surface allocated by the device (the running one when none is given).
RenderSurfaceGLES* CreateDummySurface(bool colorSurface, const RenderSurfaceDesc& desc, GfxDevice* device = nullptr);

// Wrapping GL objects made outside the engine. The texture ID of the surface, or a new one when
// it has none and a GL texture is given; its record takes the GL name and the surface's shape.
TextureID TextureIDFromSurface(RenderSurfaceGLES* surface, uint32_t glTexture, GfxDevice* device = nullptr);
// Fills (or allocates, colour for type 1) a surface over a native texture or renderbuffer.
RenderSurfaceGLES* CreateUpdateRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, int type, int dimension,
                                             TextureID texture, uint32_t renderbuffer, gl::TexFormat format,
                                             uint32_t flags, const RenderSurfaceDesc& desc,
                                             GfxDevice* device = nullptr);
// The same with a GL internal format, translated to the format row.
RenderSurfaceGLES* CreateUpdateRenderSurface(ApiGLES* api, RenderSurfaceGLES* surface, bool color, int dimension,
                                             TextureID texture, uint32_t renderbuffer, uint32_t internalFormat,
                                             uint32_t flags, const RenderSurfaceDesc& desc,
                                             GfxDevice* device = nullptr);
} // namespace gles
