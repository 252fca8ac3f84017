/*
 * Keeps texture pixels on the CPU as images laid end to end and finds, copies, unpacks or converts
 * parts of them. Both kinds of texture data are first reduced to one plain SourceView, so
 * extraction is written once and works from address, sizes and format. It picks a source level,
 * decodes it if it is compressed, then blits it into the caller's image; crunched data is first
 * unpacked into a temporary object. Views and references borrow the bytes, so the owner must
 * outlive them.
 */
#include "Runtime/Textures/SharedTextureData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
int SlackBytes(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetBytesForOnePixel(format);
}

// Checks nothing: the caller must pass existing bytes and an image and mip in range. For 8x4
// RGBA32 with four levels an image takes 128 + 32 + 8 + 4 = 172 bytes, so image 1, mip 1 starts at
// 172 + 128 = 300 and is 4x2.
ImageReference LevelReference(uint8_t* data, int64_t imageSize, int width, int height, TextureFormat format, int image,
                              int mip)
{
    const int w = std::max(width >> mip, 1), h = std::max(height >> mip, 1);
    uint8_t* at = data + imageSize * image + CalculateMipMapOffset(width, height, format, mip);
    return ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, format), format, at);
}

// The description both kinds of texture data share, read the same way.
struct SourceView
{
    uint8_t* data;
    int64_t imageSize;
    int width, height, imageCount, mipCount;
    TextureFormat format;
};

SourceView ViewOf(const SharedTextureData& d)
{
    return {const_cast<uint8_t*>(d.GetRawData()),
            d.GetImageSize(),
            d.GetWidth(),
            d.GetHeight(),
            d.GetImageCount(),
            d.GetMipCount(),
            d.GetFormat()};
}

SourceView ViewOf(const TextureData& d)
{
    return {d.data, int64_t(d.imageSize), d.width, d.height, d.imageCount, d.mipCount, d.format};
}

bool ExtractFromView(const SourceView& source, ImageReference* destination, ImageReference::BlitMode mode,
                     bool chooseMipLevel, int image)
{
    if (source.data == nullptr || destination == nullptr || image < 0 || image >= std::max(source.imageCount, 1))
        return false;
    int level = chooseMipLevel ? SourceMipLevelForBlit(source.width, source.height, destination->GetWidth(),
                                                       destination->GetHeight())
                               : 0;
    // The level is held inside the chain. A mipCount of 0 gives an upper bound of -1, which the
    // outer max turns back into level 0.
    level = std::max(0, std::min(level, source.mipCount - 1));
    const int w = std::max(source.width >> level, 1), h = std::max(source.height >> level, 1);
    uint8_t* at = source.data + source.imageSize * image +
                  CalculateMipMapOffset(source.width, source.height, source.format, level);
    // Declared outside the branch below because from may end up pointing at its pixels, which must
    // last until the blit.
    Image decoded;
    ImageReference from(w, h, GetRowBytesFromWidthAndFormat(w, source.format), source.format, at);
    if (IsCompressedTextureFormat(source.format))
    {
        // The level, decoded at its own size.
        const TextureFormat to =
            source.format == kTexFormatBC6H && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf]
                ? kTexFormatRGBAHalf
                : kTexFormatRGBA32;
        if (!decoded.Create(w, h, to) ||
            !DecompressNativeTextureFormatExactly(source.format, to, w, h, reinterpret_cast<const uint32_t*>(at),
                                                  decoded.GetImageData()))
            return false;
        from = decoded;
    }
    if (mode == ImageReference::kBlitModeCopy)
    {
        destination->BlitImage(from, ImageReference::kBlitModeCopy);
        // A copy does not scale: a 4x4 level copied into a 6x6 destination passes 4 and 4 here,
        // the part that holds source pixels.
        PadImageBorder(*destination, std::min(w, destination->GetWidth()), std::min(h, destination->GetHeight()));
    }
    else
        destination->BlitImage(from, mode);
    return true;
}
} // namespace

SharedTextureData::SharedTextureData(MemLabelIdentifier label) : ThreadSharedObject(kMemTexture), m_Label(label)
{
}

// The description is set before any of the checks, so each early return leaves an object that
// knows its size and format but owns no bytes.
SharedTextureData::SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                     int64_t imageSize, int imageCount, int mipCount, bool fillNewMemory, bool allocate)
    : ThreadSharedObject(kMemTexture), m_Label(label), m_Width(width), m_Height(height), m_Format(format),
      m_ImageSize(imageSize), m_ImageCount(imageCount), m_MipCount(mipCount)
{
    if (!allocate || imageSize < 0 || imageCount < 0)
        return;
    // Negative values are ruled out first because these casts would turn them into huge ones. One
    // 4x4 RGBA32 image needs 64 + 4 = 68 bytes; a total that does not fit 32 bits is refused.
    const uint64_t total = uint64_t(imageSize) * uint64_t(imageCount) + uint64_t(SlackBytes(format));
    if (total == 0 || total > 0xFFFFFFFFull)
        return;
    m_Data = static_cast<uint8_t*>(
        malloc_internal(size_t(total), kDefaultMemoryAlignment, label, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (m_Data == nullptr)
        return;
    m_DataSize = size_t(total);
    m_OwnsData = true;
    if (fillNewMemory)
        memset(m_Data, 0xCD, m_DataSize);
}

// m_OwnsData stays false, so FreeOwned only forgets the pointer and the caller must keep the
// memory alive. No slack is counted in the data size here.
SharedTextureData::SharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                     int64_t imageSize, int imageCount, int mipCount, void* external)
    : ThreadSharedObject(kMemTexture), m_Label(label), m_Data(static_cast<uint8_t*>(external)),
      m_DataSize(size_t(imageSize) * size_t(imageCount)), m_Width(width), m_Height(height), m_Format(format),
      m_ImageSize(imageSize), m_ImageCount(imageCount), m_MipCount(mipCount)
{
}

SharedTextureData::~SharedTextureData()
{
    FreeOwned();
}

// Memory has to go back under the label it was allocated with, so m_Label may change only after
// this has run. Clearing the fields makes a second call do nothing.
void SharedTextureData::FreeOwned()
{
    if (m_OwnsData && m_Data != nullptr)
        TAVLO_FREE(m_Label, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
    m_OwnsData = false;
}

// Bytes copied here are owned by the clone even when this object merely wraps external memory. An
// object without bytes gives a clone with the description alone, not null.
SharedTextureData* SharedTextureData::Clone() const
{
    SharedTextureData* copy = TAVLO_NEW(SharedTextureData, kMemTexture)(m_Label);
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_Format = m_Format;
    copy->m_ImageSize = m_ImageSize;
    copy->m_ImageCount = m_ImageCount;
    copy->m_MipCount = m_MipCount;
    if (m_DataSize != 0)
    {
        copy->m_Data = static_cast<uint8_t*>(
            malloc_internal(m_DataSize, kDefaultMemoryAlignment, m_Label, kAllocateOptionMayFail, __FILE__, __LINE__));
        if (copy->m_Data == nullptr)
        {
            // The size and ownership are set only after the allocation succeeded, so the
            // destructor of this half-made copy has nothing to free.
            copy->Release();
            return nullptr;
        }
        memcpy(copy->m_Data, m_Data, m_DataSize);
        copy->m_DataSize = m_DataSize;
        copy->m_OwnsData = true;
    }
    return copy;
}

bool SharedTextureData::GetImageReference(ImageReference* out, int image, int mip) const
{
    if (!HasData() || IsCompressedTextureFormat(m_Format) || image < 0 || image >= m_ImageCount || mip < 0 ||
        mip >= std::max(m_MipCount, 1))
        return false;
    *out = LevelReference(const_cast<uint8_t*>(m_Data), m_ImageSize, m_Width, m_Height, m_Format, image, mip);
    return true;
}

ImageReference SharedTextureData::GetImageReference(int image, int mip) const
{
    ImageReference result;
    GetImageReference(&result, image, mip);
    return result;
}

bool SharedTextureData::GetCrunchDecompressedTextureData(const SharedTextureData& source)
{
    m_Format = source.m_Format;
    m_Width = source.m_Width;
    m_Height = source.m_Height;
    m_MipCount = source.m_MipCount;
    m_ImageCount = source.m_ImageCount;
    size_t size = size_t(source.GetImagesSize());
    TextureFormat format = m_Format;
    uint8_t* unpacked = source.HasData() ? DecompressCrunch(source.m_Data, size, format, m_MipCount, m_Width, m_Height,
                                                            std::max(m_ImageCount, 1), kMemTempAlloc)
                                         : nullptr;
    if (unpacked == nullptr)
    {
        ErrorString("Decrunching failed.");
        return false;
    }
    FreeOwned();
    // The new buffer was allocated under kMemTempAlloc, so the label follows it, but only after
    // the old buffer was freed under the old label.
    m_Label = kMemTempAlloc;
    m_Data = unpacked;
    m_DataSize = size;
    m_OwnsData = true;
    m_Format = format;
    // Images are taken to be equally large, so 6 images unpacked into 768 bytes get 128 bytes
    // each.
    m_ImageSize = int64_t(size / size_t(std::max(m_ImageCount, 1)));
    return true;
}

ImageReference TextureData::GetImageReference(int image, int mip) const
{
    return LevelReference(data, int64_t(imageSize), width, height, format, image, mip);
}

template<class T>
bool TextureOp<T>::ExtractImage(const T* source, ImageReference* destination, ImageReference::BlitMode mode,
                                bool chooseMipLevel, int image)
{
    if (source == nullptr)
        return false;
    // Only SharedTextureData can be unpacked from crunched form; for TextureData this branch is
    // not compiled and the bytes are read in their stated format.
    if constexpr (std::is_same_v<T, SharedTextureData>)
    {
        if (IsCompressedCrunchTextureFormat(source->GetFormat()))
        {
            SharedTextureData unpacked(kMemTempAlloc);
            if (!unpacked.GetCrunchDecompressedTextureData(*source))
                return false;
            return ExtractFromView(ViewOf(unpacked), destination, mode, chooseMipLevel, image);
        }
    }
    return ExtractFromView(ViewOf(*source), destination, mode, chooseMipLevel, image);
}

template<class T>
void TextureOp<T>::ExtractMipLevel(const T* source, T* destination, int image, int mip, bool copyCompressedBlocks,
                                   bool scale)
{
    if (source == nullptr || destination == nullptr)
        return;
    const SourceView from = ViewOf(*source);
    const SourceView to = ViewOf(*destination);
    if (from.width == 0 || from.height == 0 || to.data == nullptr)
        return;
    const int dw = std::max(to.width >> mip, 1), dh = std::max(to.height >> mip, 1);
    uint8_t* at = to.data + to.imageSize * image + CalculateMipMapOffset(to.width, to.height, to.format, mip);
    if (copyCompressedBlocks && IsCompressedTextureFormat(to.format))
    {
        if (from.data == nullptr)
            return;
        const int level =
            std::max(0, std::min(SourceMipLevelForBlit(from.width, from.height, dw, dh), from.mipCount - 1));
        const int sw = std::max(from.width >> level, 1), sh = std::max(from.height >> level, 1);
        const uint8_t* src =
            from.data + from.imageSize * image + CalculateMipMapOffset(from.width, from.height, from.format, level);
        // Only the destination's format is passed on, so the source must hold blocks of that same
        // format.
        BlitCopyCompressedImage(to.format, src, sw, sh, at, dw, dh, true);
        return;
    }
    // This reference points straight into the destination's buffer, so the blit writes the mip in
    // place. A refused extraction leaves those bytes as they were.
    ImageReference level(dw, dh, GetRowBytesFromWidthAndFormat(dw, to.format), to.format, at);
    ExtractImage(source, &level, scale ? ImageReference::kBlitModeBilinear : ImageReference::kBlitModeCopy, true,
                 image);
}

// The template bodies are in this .cpp, so other code can link only against the two types
// instantiated here.
template struct TextureOp<SharedTextureData>;
template struct TextureOp<TextureData>;
