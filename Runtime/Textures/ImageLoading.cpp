/*
 * Turns a block of PNG or JPEG bytes into the pixels of a 2D texture. The header gives the size,
 * the texture is made to fit, and the decoder then writes either straight into level 0 or, when
 * compressing, into an RGBA32 scratch chain that is turned into DXT blocks level by level. The
 * upload is a step of its own after the decode, so a background thread can do all the slow work
 * and leave the identifier, the upload and the waking to a main-thread job.
 */
#include "Runtime/Textures/ImageLoading.h"

#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/JpegDecoder.h"
#include "Runtime/Textures/PngDecoder.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Each macro stands for the three bytes of one RGB24 pixel, so a table row below has eight entries
// for 24 bytes.
#define W 255, 255, 255
#define R 255, 0, 0
} // namespace

// Bottom row first: the picture's rows from the top are 8 (first here) up to 1.
const uint8_t kDummyErrorImage[8 * 8 * 3] = {
    W, W, W, R, R, W, W, W, // 8: ...RR...
    W, W, W, R, R, W, W, W, // 7: ...RR...
    W, W, W, W, W, W, W, W, // 6: ........
    W, W, W, R, R, W, W, W, // 5: ...RR...
    W, W, W, W, R, R, W, W, // 4: ....RR..
    W, R, R, W, W, R, R, W, // 3: .RR..RR.
    W, R, R, W, W, R, R, W, // 2: .RR..RR.
    W, W, R, R, R, R, W, W, // 1: ..RRRR..
};
#undef W
#undef R

namespace
{
bool IsDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Makes the texture fit the picture and points image at the memory the decoder shall fill: level 0
// of the texture, or scratch when compressing. The texture may already have been set up anew when
// this returns false.
bool InitializeTextureImageLoad(Texture2D& texture, TextureFormat format, unsigned width, unsigned height,
                                bool compress, ImageReference& image, dynamic_array<uint8_t>& scratch)
{
    // Read before InitTexture, so that a texture set up anew keeps the mip maps it was asked for
    // or already had.
    const bool mipMaps = (texture.GetInitFlags() & Texture2D::kInitWithMipMaps) != 0 || texture.HasMipMap();
    // Storage of the same size and format is kept and simply written over.
    if (!(texture.HasPixelData() && unsigned(texture.GetDataWidth()) == width &&
          unsigned(texture.GetDataHeight()) == height && texture.GetTextureFormat() == format))
    {
        const int flags = (mipMaps ? Texture2D::kInitWithMipMaps : 0) | Texture2D::kInitUninitializedMemory;
        if (!texture.InitTexture(int(width), int(height), format, flags, 1, -1))
            return false;
    }
    if (!compress)
        return texture.GetWriteImageReference(&image, 0, 0);
    // The scratch chain must stay within 32 bits, as every size of it is computed so.
    if (width > 0xFFFFFFFFu - 3 || height > 0xFFFFFFFFu - 3 || uint64_t(width) * height > 0xFFFFFFFFull)
        return false;
    // With mip maps the scratch holds the whole chain: an 8 x 4 picture has levels of 8 x 4, 4 x
    // 2, 2 x 1 and 1 x 1, which is 43 pixels or 172 bytes.
    uint64_t size = 0;
    if (mipMaps)
    {
        for (int level = 0; level < CalculateMipMapCount3D(int(width), int(height), 1); ++level)
        {
            size += CalculateImageMipLevelSize(int(width), int(height), kTexFormatRGBA32, unsigned(level));
            if (size > 0xFFFFFFFFull)
                return false;
        }
    }
    else
        size = uint64_t(CalculateImageSize(int(width), int(height), kTexFormatRGBA32));
    if (size > 0xFFFFFFFFull || !scratch.resize_uninitialized(size_t(size), kExactResize))
        return false;
    // Covers the base level only, at the start of the scratch; CompressLevels fills the smaller
    // levels behind it.
    image = ImageReference(int(width), int(height), int(width) * 4, kTexFormatRGBA32, scratch.data());
    return image.GetImageData() != nullptr;
}

template<class Decoder>
bool LoadImageIntoTextureImpl(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format,
                              dynamic_array<uint8_t>& scratch)
{
    Decoder decoder;
    decoder.SetData(data, unsigned(size));
    if (decoder.HasError())
        return false;
    ImageReference image;
    // When compressing, the texture is DXT5 while image is RGBA32, so the decode below must take
    // its format from image and not from the texture.
    if (!InitializeTextureImageLoad(texture, compress ? kTexFormatDXT5 : format, decoder.GetWidth(),
                                    decoder.GetHeight(), compress, image, scratch))
        return false;
    // Flipped, because texture rows run from the bottom up: the file's first row lands in the last
    // row of the image.
    decoder.DecodePixelsImpl(image.GetImageData(), unsigned(image.GetRowBytes()), true, image.GetFormat());
    if (decoder.HasError())
    {
        // Some pixels may have been written by now; the caller puts the error image in their
        // place.
        scratch.clear_dealloc();
        return false;
    }
    return true;
}

// Compresses the base level from scratch, then builds the smaller levels inside scratch and
// compresses each of them. Scratch must hold the RGBA32 chain laid out by
// InitializeTextureImageLoad.
void CompressLevels(Texture2D& texture, dynamic_array<uint8_t>& scratch, LoadImageCompression compression)
{
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const TextureFormat format = texture.GetTextureFormat();
    const bool dxt5 = format == kTexFormatDXT5;
    const bool dither = compression == kLoadImageCompressDithered;
    FastCompressImage(width, height, scratch.data(), texture.GetRawImageData(), dxt5, dither);
    // Without mip maps the scratch has room for the base level alone, so CreateMipMap must not
    // run.
    if (!texture.HasMipMap())
        return;
    CreateMipMap(scratch.data(), width, height, 1, kTexFormatRGBA32);
    for (int level = 1; level < texture.CountDataMipmaps(); ++level)
    {
        // The same level lies at different offsets on the two sides: for 8 x 8, level 1 starts at
        // byte 256 of the RGBA32 chain and at byte 64 of the DXT5 one.
        const int levelWidth = std::max(width >> level, 1), levelHeight = std::max(height >> level, 1);
        FastCompressImage(
            levelWidth, levelHeight, scratch.data() + CalculateMipMapOffset(width, height, kTexFormatRGBA32, level),
            texture.GetRawImageData() + CalculateMipMapOffset(width, height, format, level), dxt5, dither);
    }
}

// The loader writes just level 0 of an uncompressed texture, while a compressed one already has
// its full chain, hence the two ways to update.
void UploadLoadedTexture(Texture2D& texture)
{
    if (IsDXTFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataDontTouchMipmap(); // the levels are compressed already
    else
        texture.UpdateImageData();
}

void UpdateTextureImageDataJob(void* userData)
{
    UpdateTextureImageDataOnMainThread(static_cast<Texture2D*>(userData));
}
} // namespace

bool LoadMemoryBufferIntoTextureInternal(Texture2D& texture, const uint8_t* data, size_t size,
                                         LoadImageCompression compression, bool markNonReadable, bool* decodedOut)
{
    // A device without DXT5 gets the decoder's uncompressed format instead of a failure.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5])
        compression = kLoadImageNoCompression;
    const bool compress = compression != kLoadImageNoCompression;
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    // Comes before the decode, which may write into the storage the texture already has.
    texture.UnshareTextureData();
    bool decoded = false;
    if (data != nullptr && size != 0)
    {
        if (data[0] == 0xFF)
            decoded = LoadImageIntoTextureImpl<JpegDecoder>(texture, data, size, compress, kTexFormatRGB24, scratch);
        else if (data[0] == 0x89)
            decoded = LoadImageIntoTextureImpl<PngDecoder>(texture, data, size, compress, kTexFormatARGB32, scratch);
    }
    // Set before the error image is tried, so the caller gets the answer even when this function
    // returns false.
    if (decodedOut != nullptr)
        *decodedOut = decoded;
    if (!decoded)
    {
        // No mip maps here, so the 192 bytes of the table are the whole texture.
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, Texture2D::kInitNone, 1, -1))
            return false;
        memcpy(texture.GetRawImageData(), kDummyErrorImage, sizeof(kDummyErrorImage));
    }
    // Scratch is filled on the compressing path alone; after a direct decode or with the error
    // image there is nothing to compress.
    if (IsDXTFormat(texture.GetTextureFormat()) && decoded && !scratch.empty())
        CompressLevels(texture, scratch, compression);
    scratch.clear_dealloc();
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetCannotReupload(true);
    }
    return true;
}

bool LoadMemoryBufferIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, LoadImageCompression compression,
                                 bool markNonReadable)
{
    if (!LoadMemoryBufferIntoTextureInternal(texture, data, size, compression, markNonReadable))
        return false;
    UploadLoadedTexture(texture);
    return true;
}

namespace
{
Texture2D* StartCreateTextureFromBuffer(const uint8_t* data, size_t size, bool markNonReadable, bool refuseUndecodable)
{
    // Made without an instance identifier: the main-thread job assigns it, so that no other
    // thread ever sees the texture half loaded.
    const Tavlo::Type* type = TypeOf<Texture2D>();
    Texture2D* texture = static_cast<Texture2D*>(
        type->factory != nullptr ? type->factory(kMemBaseObject, kCreateObjectFromNonMainThread) : nullptr);
    if (texture == nullptr)
        return nullptr;
    Object::CalculateCachedTypeIndex(texture);
    texture->Reset();
    // The format a new texture has after Reset decides whether the picture is compressed.
    const LoadImageCompression compression =
        IsDXTFormat(texture->GetTextureFormat()) ? kLoadImageCompressDithered : kLoadImageNoCompression;
    bool decoded = false;
    // A load that fell back to the error image counts as a success, so refusing it needs the
    // separate decoded flag. No job knows the texture yet, so it can be destroyed right here.
    if (!LoadMemoryBufferIntoTextureInternal(*texture, data, size, compression, markNonReadable, &decoded) ||
        (refuseUndecodable && !decoded))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    return texture;
}
} // namespace

// The texture is handed out before its job has run: until the returned group is done it has no
// instance identifier and is not uploaded. On failure texture is null and the group is empty.
JobGroupID CreateTextureFromBufferOnBackgroundThread(const uint8_t* data, size_t size, bool markNonReadable,
                                                     Texture2D*& texture, bool refuseUndecodable)
{
    texture = StartCreateTextureFromBuffer(data, size, markNonReadable, refuseUndecodable);
    if (texture == nullptr)
        return JobGroupID();
    return ScheduleMainThreadJob(UpdateTextureImageDataJob, texture, JobGroupID());
}

// Drops the job group, so the caller cannot wait for the upload through it; undecodable data gives
// the error image.
Texture2D* CreateTextureFromBufferOnBackgroundThread(const uint8_t* data, size_t size, bool markNonReadable)
{
    Texture2D* texture = nullptr;
    CreateTextureFromBufferOnBackgroundThread(data, size, markNonReadable, texture);
    return texture;
}

void UpdateTextureImageDataOnMainThread(Texture2D* texture)
{
    if (texture == nullptr)
        return;
    // The identifier comes first, so the texture has one by the time it is uploaded and woken.
    Object::AllocateAndAssignInstanceID(texture);
    UploadLoadedTexture(*texture);
    texture->AwakeFromLoad(AwakeFromLoadMode(2));
}
