/*
 * Tracks the page layout of sparse textures in a registry keyed by texture ID, beside the texture
 * ID map that holds their GL names. Creation stores the page size and first tail level that GL
 * reports; an upload needs both that entry and a live GL texture, and turns page coordinates into
 * texels with it. Deletion and cleanup touch the registry alone.
 */
#include "Runtime/GfxDevice/opengles/SparseTextureGLES.h"

#include <algorithm>
#include <map>

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"

namespace
{
const int kSparseDimension = 2;

std::map<uint32_t, SparseTextureInfoGLES>& Registry()
{
    static std::map<uint32_t, SparseTextureInfoGLES> registry;
    return registry;
}

void BindOnUnitZero(ApiGLES& api, uint32_t name)
{
    api.BindTexture(0, name, kSparseDimension);
    // This bind bypasses the device's record of unit 0, which would otherwise still name the
    // previous texture.
    if (g_DeviceStateGLES != nullptr)
        gles::Invalidate(g_DeviceStateGLES->textures[0]);
}
} // namespace

SparseTextureInfo CreateSparseTextureGLES(ApiGLES& api, TextureID texture, int width, int height, gl::TexFormat format,
                                          int mipCount)
{
    // The old entry goes first, so a creation that fails leaves none behind and later uploads do
    // nothing.
    DeleteSparseTextureGLES(texture);
    SparseTextureInfo result;
    GLESTexture* record = TextureIdMapGLES_QueryOrCreate(api, kSparseDimension, texture);
    if (record == nullptr || record->texture == 0 || width <= 0 || height <= 0 || mipCount <= 0)
        return result;
    record->format = format;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->mipCount = mipCount;
    BindOnUnitZero(api, record->texture);
    SparseTextureInfoGLES info;
    if (!api.CreateSparseTexture(record->texture, kSparseDimension, format, mipCount, width, height, &info.tileWidth,
                                 &info.tileHeight, &info.firstTailLevel))
        return result;
    info.width = width;
    info.height = height;
    info.format = format;
    Registry()[texture.m_ID] = info;
    result.tileWidth = info.tileWidth;
    result.tileHeight = info.tileHeight;
    return result;
}

void UploadSparseTextureTileGLES(ApiGLES& api, TextureID texture, int column, int row, int mip, const uint8_t* data,
                                 int dataSize)
{
    const auto found = Registry().find(texture.m_ID);
    const GLESTexture* record = TextureIdMapGLES_Query(texture);
    if (found == Registry().end() || record == nullptr || record->texture == 0 || mip < 0 || column < 0 || row < 0)
        return;
    const SparseTextureInfoGLES& info = found->second;
    const int x = column * info.tileWidth, y = row * info.tileHeight;
    // The shift is capped at 30 because shifting a 32-bit int by 32 or more is undefined; small
    // levels end at 1 texel.
    const int levelWidth = std::max(info.width >> std::min(mip, 30), 1);
    const int levelHeight = std::max(info.height >> std::min(mip, 30), 1);
    if (x >= levelWidth || y >= levelHeight)
        return;
    BindOnUnitZero(api, record->texture);
    // Pages are committed before the upload, since writes to uncommitted pages are lost. Tail
    // levels are not committed here.
    if (mip < info.firstTailLevel)
        api.CommitSparseTexturePages(record->texture, kSparseDimension, mip, x, y, 0, info.tileWidth, info.tileHeight,
                                     1, data != nullptr);
    if (data == nullptr)
        return;
    // Edge pages are clipped for the upload though committed whole: on a level 300 wide with
    // 128-texel pages, column 2 starts at 256 and uploads 44 texels.
    api.TextureSubImage(record->texture, kSparseDimension, info.format, mip, x, y, 0,
                        std::min(levelWidth - x, info.tileWidth), std::min(levelHeight - y, info.tileHeight), 1,
                        std::max(dataSize, 0), data);
}

void DeleteSparseTextureGLES(TextureID texture)
{
    Registry().erase(texture.m_ID);
}

// The pointer leads into the map and holds until this texture is deleted or created again, or the
// registry is cleared.
const SparseTextureInfoGLES* FindSparseTextureGLES(TextureID texture)
{
    const auto found = Registry().find(texture.m_ID);
    return found != Registry().end() ? &found->second : nullptr;
}

void CleanupSparseTexturesGLES()
{
    Registry().clear();
}
