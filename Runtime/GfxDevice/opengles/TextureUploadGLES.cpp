/*
 * Uploads texture data to GL: a source format is mapped to an upload format, the data's size is
 * checked, storage is created where needed, and the levels are sent face by face, converted
 * through a scratch buffer if the formats differ. Sub-rectangle updates use the same format
 * mapping, so they fit a texture made by a full upload with the same format and colour space.
 * TextureIdMapGLES_QueryOrCreate supplies the record with the GL name and dimension that
 * UploadTexture relies on.
 */
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"

#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
enum
{
    kDimension2D = 2,
    kDimension3D = 3,
    kDimensionCube = 4,
    kDimension2DArray = 5,
    kDimensionCubeArray = 6
};

bool Supports(TextureFormat format)
{
    // The range test comes first because the format is used as an index into the table.
    return int(format) >= 0 && int(format) < int(kTexFormatCount) && GetGraphicsCaps().supportsTextureFormat[format];
}

int64_t LevelBytes(int width, int height, TextureFormat format)
{
    return CalculateImageSize(width, height, format);
}

// The largest level in the target format, never below the format's smallest mip.
size_t ScratchBytes(int width, int height, int depth, int dimension, TextureFormat format)
{
    const int w = std::max(width, GetMinimumTextureMipWidthForFormat(format));
    const int h = std::max(height, GetMinimumTextureMipHeightForFormat(format));
    const int64_t level = LevelBytes(w, h, format);
    // Depth counts for 3D alone, where a level's slices are converted together; faces and layers
    // reuse the buffer one after another. A 64x32x4 RGBA32 volume needs 64 * 32 * 4 * 4 = 32768
    // bytes.
    return size_t(level) * size_t(dimension == kDimension3D ? std::max(depth, 1) : 1);
}

void SwizzleFor(ApiGLES& api, uint32_t name, int dimension, TextureFormat format)
{
    if (g_GraphicsCapsGLES.textureSwizzleMode != 2)
        return;
    if (format == kTexFormatAlpha8 || format == kTexFormatBGR24 || format == kTexFormatAlpha16 ||
        format == kTexFormatBGRA32)
    {
        const gl::TexFormat glFormat = api.Translate().GetFormat(format, 0);
        api.TextureSwizzle(name, dimension, gl::TextureSwizzleFunc(api.Translate().GetFormatDesc(glFormat).swizzle));
    }
}
} // namespace

namespace gles
{
TextureFormat GetUploadFormat(TextureFormat source)
{
    // BC6H holds high-range float colour, which half floats can keep and RGBA32 cuts to 8 bits a
    // channel.
    if (NeedToDecompressTextureFormat(source))
        return source == kTexFormatBC6H && Supports(kTexFormatRGBAHalf) ? kTexFormatRGBAHalf : kTexFormatRGBA32;
    // A single-channel red texture samples as red, and without swizzles nothing would move it to
    // alpha, so the data is widened to four channels.
    if (source == kTexFormatAlpha8 && g_GraphicsCapsGLES.isDesktopGL && g_GraphicsCapsGLES.textureSwizzleMode != 2)
        return kTexFormatRGBA32;
    switch (source)
    {
    case kTexFormatARGB4444:
        return kTexFormatRGBA4444;
    case kTexFormatARGB32:
        return kTexFormatRGBA32;
    case kTexFormatARGBFloat:
        return Supports(kTexFormatARGBFloat)   ? kTexFormatARGBFloat
               : Supports(kTexFormatRGBAFloat) ? kTexFormatRGBAFloat
                                               : kTexFormatRGBA32;
    case kTexFormatBGR24:
        return kTexFormatRGB24;
    case kTexFormatBGRA32:
        return Supports(kTexFormatBGRA32) ? kTexFormatBGRA32 : kTexFormatRGBA32;
    default:
        return source;
    }
}

// Returns the bytes sent, measured in the upload format, or 0 when the input is rejected.
// bytesPerFace is the distance between faces or layers and is ignored when there is just one.
size_t UploadTexture(ApiGLES& api, DeviceStateGLES& state, GLESTexture& texture, TextureFormat format,
                     const uint8_t* data, size_t dataSize, size_t bytesPerFace, int width, int height, int depth,
                     int mipCount, int colorSpace)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    const int dimension = texture.dimension;
    gles::SetTexture(state, texture.texture, dimension, 0, kSamplerNone);
    SwizzleFor(api, texture.texture, dimension, format);

    const bool decompress = NeedToDecompressTextureFormat(format);
    const TextureFormat upload = GetUploadFormat(format);
    if (decompress)
        PrintWarningAboutDecompressingTexture(format);
    const gl::TexFormat glFormat = api.Translate().GetFormat(upload, colorSpace);
    const bool layered = dimension == kDimension2DArray || dimension == kDimensionCubeArray;
    // Array layers are walked like cube faces, with depth as the layer count. A 3D texture is one
    // face whose depth goes into the level sizes.
    const int faces = dimension == kDimensionCube ? 6 : layered ? std::max(depth, 1) : 1;
    if (dimension == kDimensionCube)
        depth = 6;
    // A chain longer than the full one would shift past the size's bits.
    mipCount = std::min(mipCount, CalculateMipMapCount3D(width, height, dimension == kDimension3D ? depth : 1));
    // What one face (or layer) really takes in the source format, checked against what was given.
    int64_t faceBytes = 0;
    // An 8x8 RGBA32 face with three levels takes 256 + 64 + 16 = 336 bytes.
    for (int level = 0; level < mipCount; ++level)
    {
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const int d = dimension == kDimension3D ? std::max(depth >> level, 1) : 1;
        faceBytes += LevelBytes(w, h, format) * d;
    }
    const size_t stride = faces > 1 ? bytesPerFace : size_t(faceBytes);
    // The last face needs faceBytes and not a whole stride: with 336 bytes per face, a stride of
    // 400 and 6 faces, 5 * 400 + 336 = 2336 bytes are enough. Dividing here avoids a product that
    // could overflow. The test of faceBytes against dataSize has to come before the subtraction,
    // which would otherwise wrap.
    if (data == nullptr || faceBytes <= 0 || stride < size_t(faceBytes) || size_t(faceBytes) > dataSize ||
        (faces > 1 && stride > (dataSize - size_t(faceBytes)) / size_t(faces - 1)))
    {
        ErrorString(
            Format("Texture upload of %d bytes is shorter than its %d level(s) need", int(dataSize), mipCount).c_str());
        return 0;
    }

    // The record changes after the checks, so a rejected upload leaves its old format and size in
    // place.
    texture.format = glFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = std::max(depth, 1);
    // Arrays are created as a whole even without the storage flag, since the loop below fills them
    // a layer at a time. The returned mip count replaces the requested one and limits that loop.
    // Faces are found by stride, so levels left out do not shift the next face.
    if (layered || (api.Translate().GetFormatDesc(glFormat).flags & gl::kFormatTexStorage) != 0)
        mipCount = api.CreateTexture(texture.texture, dimension, glFormat, mipCount, width, height, depth);
    texture.mipCount = mipCount;

    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    if (upload != format || decompress)
        scratch.resize_uninitialized(ScratchBytes(width, height, depth, dimension, upload));

    size_t uploaded = 0;
    for (int face = 0; face < faces; ++face)
    {
        const uint8_t* source = data + size_t(face) * stride;
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const int d = dimension == kDimension3D ? std::max(depth >> level, 1) : 1;
            const size_t sourceBytes = size_t(LevelBytes(w, h, format) * d);
            const size_t uploadBytes = size_t(LevelBytes(w, h, upload) * d);
            const uint8_t* pixels = source;
            if (decompress)
            {
                DecompressNativeTextureFormatExactly(format, upload, w, h, reinterpret_cast<const uint32_t*>(source),
                                                     scratch.data());
                pixels = scratch.data();
            }
            else if (upload != format)
            {
                ConvertUncompressedMipLevel(format, upload, w, h, d, source, scratch.data());
                pixels = scratch.data();
            }
            // For an array, face selects the layer and the depth passed is 1; a 3D level goes out
            // with all its slices in one call.
            api.TextureImage(texture.texture, dimension, face, glFormat, level, w, h, layered ? 1 : d, int(uploadBytes),
                             pixels);
            // The source moves by its own size and the total by the uploaded size: a 4x4 level
            // held in one 8-byte block and decompressed to RGBA32 counts 8 for the first and 64
            // for the second.
            source += sourceBytes;
            uploaded += uploadBytes;
        }
    }
    return uploaded;
}

void UploadTexture2DSubData(ApiGLES& api, DeviceStateGLES& state, uint32_t name, TextureFormat format,
                            const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width, int height,
                            int colorSpace)
{
    // Null, empty or short input returns before the texture is bound.
    if (data == nullptr || width <= 0 || height <= 0 || size_t(LevelBytes(width, height, format)) > dataSize)
        return;
    gles::SetTexture(state, name, kDimension2D, 0, kSamplerNone);
    const TextureFormat upload = GetUploadFormat(format);
    const gl::TexFormat glFormat = api.Translate().GetFormat(upload, colorSpace);
    const int uploadBytes = int(LevelBytes(width, height, upload));
    if (upload == format)
    {
        // Data already in the upload format goes straight from the caller's buffer, without a
        // scratch copy.
        api.TextureSubImage(name, kDimension2D, glFormat, mipLevel, x, y, 0, width, height, 1, uploadBytes, data);
        return;
    }
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(ScratchBytes(width, height, 1, kDimension2D, upload));
    ConvertUncompressedMipLevel(format, upload, width, height, 1, data, scratch.data());
    api.TextureSubImage(name, kDimension2D, glFormat, mipLevel, x, y, 0, width, height, 1, uploadBytes, scratch.data());
}
} // namespace gles

void ConvertUncompressedMipLevel(TextureFormat source, TextureFormat target, int width, int height, int slices,
                                 const uint8_t* sourceData, uint8_t* targetData)
{
    // Row sizes can differ between the formats, so source and target pointers advance by their
    // own. Slices are expected to follow one another without padding.
    const int sourceRow = GetRowBytesFromWidthAndFormat(width, source);
    const int targetRow = GetRowBytesFromWidthAndFormat(width, target);
    for (int slice = 0; slice < slices; ++slice)
    {
        const ImageReference from(width, height, sourceRow, source, const_cast<uint8_t*>(sourceData));
        ImageReference to(width, height, targetRow, target, targetData);
        to.BlitImage(from, ImageReference::kBlitModeCopy);
        sourceData += size_t(sourceRow) * size_t(height);
        targetData += size_t(targetRow) * size_t(height);
    }
}

bool AdrenoTextureUploadWorkaround::s_FinishCalledThisFrame = false;

// A GL name of 0 means that none was generated yet. The dimension is set just then, so asking
// again with another dimension leaves an existing texture's record as it is. Null comes back when
// the identifier is invalid or the map does not take a new record.
GLESTexture* TextureIdMapGLES_QueryOrCreate(ApiGLES& api, int dimension, TextureID texture)
{
    GLESTexture* record = TextureIdMapGLES_QueryOrAlloc(texture);
    if (record != nullptr && record->texture == 0)
    {
        record->texture = api.GenTexture(dimension);
        record->dimension = dimension;
    }
    return record;
}
