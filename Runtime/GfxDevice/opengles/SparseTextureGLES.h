#pragma once
// Sparse textures: 2D textures whose levels below the mip tail are committed page by page, with a
// registry of each texture's page size. Thread that owns the GL context.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

class ApiGLES;

struct SparseTextureInfoGLES
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
    int32_t firstTailLevel = 0; // levels from here on are not paged
    gl::TexFormat format = 0;
};

// The page size of the new sparse texture; 1 x 1, and no record kept, when GL refused it.
SparseTextureInfo CreateSparseTextureGLES(ApiGLES& api, TextureID texture, int width, int height, gl::TexFormat format,
                                          int mipCount);
// Commits the page (column, row) of a level below the mip tail and uploads data into it, or
// decommits it without data (dataSize: the bytes of a compressed page). Nothing for a texture
// without a record.
void UploadSparseTextureTileGLES(ApiGLES& api, TextureID texture, int column, int row, int mip, const uint8_t* data,
                                 int dataSize);
// Forgets the texture's record (its GL texture stays).
void DeleteSparseTextureGLES(TextureID texture);
const SparseTextureInfoGLES* FindSparseTextureGLES(TextureID texture);
// Empties the registry (at shutdown).
void CleanupSparseTexturesGLES();
