// The GL device's texture uploads and deletion.
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/SparseTextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"

namespace
{
// Texture dimension values as callers pass them. They must stay contiguous from kDimension2D to
// kDimensionCubeArray, because SetTextureParams accepts a dimension by testing that range.
enum
{
    kDimension2D = 2,
    kDimension3D = 3,
    kDimensionCube = 4,
    kDimension2DArray = 5,
    kDimensionCubeArray = 6
};
constexpr int kBarrierTextureUpdate = 7;
} // namespace

// Creates the map record on first use, then uploads all levels. The dimension comes from the
// caller here, while the other uploads fix their own. The unnamed parameters are ignored.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                    int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    GLESTexture* record = gGL.IsLoaded() ? TextureIdMapGLES_QueryOrCreate(gGL, dimension, texture) : nullptr;
    // A negative size has to be refused before the cast to size_t, which would turn it into an
    // enormous length.
    if (record == nullptr || dataSize < 0)
        return;
    PrepareTextureUpload(*record);
    // The image is a single element, so the total size and the size per element are the same
    // number and the depth is 1.
    gles::UploadTexture(gGL, m_State, *record, TextureFormat(format), data, size_t(dataSize), size_t(dataSize), width,
                        height, 1, mipCount, colorSpace);
}

// Replaces a rectangle of one level. Unlike the full uploads it needs a texture that already has a
// GL object, since it passes only the GL name and cannot define the storage.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                           int y, int width, int height, int format, int colorSpace)
{
    GLESTexture* record = gGL.IsLoaded() ? TextureIdMapGLES_QueryOrCreate(gGL, kDimension2D, texture) : nullptr;
    if (record == nullptr || record->texture == 0 || dataSize < 0)
        return;
    PrepareTextureUpload(*record);
    gles::UploadTexture2DSubData(gGL, m_State, record->texture, TextureFormat(format), data, size_t(dataSize), mipLevel,
                                 x, y, width, height, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                      int format, int mipCount, uint32_t, int colorSpace)
{
    GLESTexture* record = gGL.IsLoaded() ? TextureIdMapGLES_QueryOrCreate(gGL, kDimensionCube, texture) : nullptr;
    if (record == nullptr || dataSize < 0 || faceDataSize < 0)
        return;
    PrepareTextureUpload(*record);
    // A cube goes through the common upload as six square slices: dataSize covers all faces, and
    // faceDataSize is the distance from one face to the next, with the mip levels of a face inside
    // it.
    gles::UploadTexture(gGL, m_State, *record, TextureFormat(format), data, size_t(dataSize), size_t(faceDataSize),
                        size, size, 6, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                    int depth, int format, int mipCount, uint32_t)
{
    GLESTexture* record = gGL.IsLoaded() ? TextureIdMapGLES_QueryOrCreate(gGL, kDimension3D, texture) : nullptr;
    if (record == nullptr || dataSize < 0)
        return;
    PrepareTextureUpload(*record);
    // The volume counts as one element, so both sizes are equal although depth is more than one
    // slice. The last argument, the colour space, is fixed at 0 because this method receives none.
    gles::UploadTexture(gGL, m_State, *record, TextureFormat(format), data, size_t(dataSize), size_t(dataSize), width,
                        height, depth, mipCount, 0);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width,
                                         int height, int depth, int format, int mipCount, uint32_t, int colorSpace)
{
    GLESTexture* record = gGL.IsLoaded() ? TextureIdMapGLES_QueryOrCreate(gGL, kDimension2DArray, texture) : nullptr;
    // Depth is tested first, which keeps the division from seeing zero. Dividing the limit shows
    // whether elementSize * depth would wrap without computing it: 4 layers of 1000 bytes pass and
    // give 4000 in total.
    if (record == nullptr || depth <= 0 || elementSize > SIZE_MAX / size_t(depth))
        return;
    PrepareTextureUpload(*record);
    // The layers lie one after another, each elementSize bytes with all its levels.
    gles::UploadTexture(gGL, m_State, *record, TextureFormat(format), data, elementSize * size_t(depth), elementSize,
                        width, height, depth, mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int size,
                                           int cubeCount, int format, int mipCount, uint32_t, int colorSpace)
{
    // Six faces a cube, the count bounded so that the face count stays an int.
    if (cubeCount <= 0 || cubeCount > (1 << 24) || size <= 0 || !gGL.IsLoaded())
        return;
    GLESTexture* record = TextureIdMapGLES_QueryOrCreate(gGL, kDimensionCubeArray, texture);
    if (record == nullptr)
        return;
    PrepareTextureUpload(*record);
    // With the largest accepted count, 1 << 24 cubes, this is 100,663,296 faces, well inside an
    // int.
    const int faces = 6 * cubeCount;
    if (elementSize > SIZE_MAX / size_t(faces))
        return;
    gles::UploadTexture(gGL, m_State, *record, TextureFormat(format), data, elementSize * size_t(faces), elementSize,
                        size, size, faces, mipCount, colorSpace);
}

// Called by the uploads above before they touch the texture, so that earlier GPU work on it is
// settled first. A record without a GL texture has nothing to wait for and skips the finish.
void GfxDeviceGLES::PrepareTextureUpload(GLESTexture& record)
{
    // Some drivers lose uploads into a texture the GPU still reads: once a frame they wait for it.
    if (g_GraphicsCapsGLES.requireTextureUploadFinish && record.texture != 0 &&
        !AdrenoTextureUploadWorkaround::s_FinishCalledThisFrame)
    {
        gGL.Submit(kGLSubmitFinish);
        // The flag is static and so shared by all textures: once it is set, further uploads skip
        // the costly finish until it is cleared again.
        AdrenoTextureUploadWorkaround::s_FinishCalledThisFrame = true;
    }
    // A shader wrote the texture through an image unit: the write lands before the upload.
    MemoryBarrierDeferred(record.writeSerial, kBarrierTextureUpdate);
}

// Applies filter, wrap, anisotropy and mip bias to the texture object itself. Dimensions outside
// the enum's range are ignored before a record can be created for them.
void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                     float mipBias, bool hasMipMap, int, int shadowSamplingMode)
{
    if (dimension < kDimension2D || dimension > kDimensionCubeArray || !gGL.IsLoaded())
        return;
    GLESTexture* record = TextureIdMapGLES_QueryOrCreate(gGL, dimension, texture);
    if (record == nullptr || record->texture == 0)
        return;
    // The bind goes through m_State, so the cached bindings stay in step with GL while the
    // texture's parameters are changed.
    gles::SetTexture(m_State, record->texture, dimension, 0, kSamplerNone);
    // Trilinear filtering of a texture without mip maps samples as bilinear.
    const int usedFilter = filter == 2 && !hasMipMap ? 1 : filter;
    gGL.TextureSampler(record->texture, dimension, usedFilter, wrap, anisoLevel, mipBias, hasMipMap, shadowSamplingMode,
                       gl::kTextureSrgbDecodeCount - 1);
}

// Removing the map entry comes last, because record points to it and its GL name is needed until
// then. The entry goes even when GL is not loaded, in which case no GL call is made for the
// texture.
void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    GLESTexture* record = TextureIdMapGLES_Query(texture);
    if (record == nullptr)
        return;
    DeleteSparseTextureGLES(texture);
    if (record->texture != 0 && gGL.IsLoaded())
        gGL.DeleteTexture(record->texture);
    TextureIdMapGLES_Remove(texture);
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                     int colorSpace)
{
    // Without sparse texture support the caller gets a default SparseTextureInfo and no texture is
    // created.
    if (!gGL.IsLoaded() || GetGraphicsCaps().sparseTextures == 0)
        return SparseTextureInfo();
    return CreateSparseTextureGLES(gGL, texture, width, height, gGL.Translate().GetFormat(format, colorSpace),
                                   mipCount);
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                            int dataSize, int)
{
    if (gGL.IsLoaded())
        UploadSparseTextureTileGLES(gGL, texture, tileX, tileY, mip, data, dataSize);
}
