#pragma once
// The GL record behind a TextureID, kept in the process-wide texture-id map as its native handle.
// Render-thread only, like the map.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

struct GLESTexture
{
    uint32_t texture = 0;     // GL name, 0 until generated
    int32_t dimension = 2;    // TextureDimension
    gl::TexFormat format = 3; // RGBA 8-bit until told otherwise
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 1;
    int32_t mipCount = 1;
    uint32_t internalFormat = 0;
    uint64_t writeSerial = 0; // barrier serial of the last write through an image unit
};

// The record of the identifier, or null when it has none (or the identifier is 0).
GLESTexture* TextureIdMapGLES_Query(TextureID texture);
// The record of the identifier, made with the defaults and entered when it has none; null for 0.
GLESTexture* TextureIdMapGLES_QueryOrAlloc(TextureID texture);
// Enters a copy of the record under the identifier, freeing any record there.
void TextureIdMapGLES_Replace(TextureID texture, const GLESTexture& record);
// Removes the identifier and frees its record (the GL texture is the caller's).
void TextureIdMapGLES_Remove(TextureID texture);
// Removes every identifier and frees its record: the device going leaves no record in the map.
// The GL textures are left to their context.
void TextureIdMapGLES_RemoveAll();
