/*
 * Keeps a cube map as a square 2D texture with six images, one per face, each a full mip chain,
 * stored one after another. InitTexture enforces that shape, and UploadTexture and RebuildMipMap
 * check it again before touching the buffer. Mip rebuilding and edge fixing change only the pixels
 * in memory, so UploadTexture has to follow for the device to see them. UploadCubemapData sends
 * raw data by the same route without needing a Cubemap object.
 */
#include "Runtime/Textures/Cubemap.h"

#include <climits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/CubemapEdgeFixup.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"

TAVLO_IMPLEMENT_CLASS(Cubemap, "Cubemap", "", 89, kClassNone);

namespace
{
// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// Zero would pass that test, so it is excluded first.
bool IsPowerOfTwoSize(int size)
{
    return size > 0 && (size & (size - 1)) == 0;
}

// Hands the device's extra reference back: the device drops it once it no longer reads the data.
void ReleaseDeviceReference(GfxDevice* device, SharedTextureData* data)
{
    if (data == nullptr)
        return;
    if (device != nullptr)
        device->ReleaseSharedTextureData(data);
    else
        data->Release();
}
} // namespace

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture2D(label, mode), m_SourceTextures(kFaceCount)
{
}

Cubemap::~Cubemap() = default;

// The image count argument is ignored, since a cube always has six faces. A bad size is refused
// before the base class is called, which leaves the existing storage as it was.
bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount,
                          intptr_t nativeTexture)
{
    if (!IsPowerOfTwoSize(width) || !IsPowerOfTwoSize(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture);
}

// Checks the buffer, unpacks crunched data to DXT if needed, uploads all faces in one call, then
// registers the identifier and applies the settings. The pixel data is dropped at the end if the
// texture is not readable.
void Cubemap::UploadTexture()
{
    // Six faces of one image size must fill the buffer, or the device would read past it.
    const bool consistent = m_PixelData != nullptr && m_PixelData->HasData() && m_ImageCount == kFaceCount &&
                            m_PixelData->GetImageCount() == kFaceCount && m_GPUWidth == m_GPUHeight &&
                            uint64_t(m_ImageSize) * kFaceCount <= m_PixelData->GetDataSize();
    if (!consistent)
    {
        ErrorString("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6");
        return;
    }
    UnshareTextureData();
    GfxDevice* device = GetUncheckedGfxDevice();
    // An extra reference that keeps the pixels alive for the device. Every way out from here on
    // has to hand it back, including the failure to unpack.
    SharedTextureData* deviceReference = AcquireSharedTextureData();
    const TextureFormat storedFormat = GetTextureFormat();
    // Crunched data has no fixed size per face, so the whole buffer is passed; DecompressCrunch
    // then replaces size and format with those of the unpacked blocks.
    size_t size =
        IsCompressedCrunchTextureFormat(storedFormat) ? m_PixelData->GetDataSize() : size_t(m_ImageSize) * kFaceCount;
    // The texture's own colour space counts only while the active one is 1; otherwise the texels
    // are uploaded with 0, unconverted.
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    const uint8_t* data = m_PixelData->GetRawData();
    uint8_t* unpacked = nullptr;
    TextureFormat format = storedFormat;
    size_t faceSize = m_ImageSize;
    uint32_t uploadFlags = 1;
    if (IsCompressedCrunchTextureFormat(storedFormat))
    {
        unpacked = DecompressCrunch(data, size, format, m_MipCount, m_GPUWidth, m_GPUHeight, kFaceCount, kMemTempAlloc);
        if (unpacked == nullptr)
        {
            ErrorStringObject("Decrunching failed.", GetInstanceID());
            ReleaseDeviceReference(device, deviceReference);
            return;
        }
        data = unpacked;
        faceSize = size / kFaceCount;
        // Flag 1 goes only with the texture's own buffer, which the extra reference keeps alive.
        // The unpacked buffer is freed right after the upload call, so the device must not be told
        // the same about it.
        uploadFlags = 0;
    }
    ++m_UploadCount;
    // The device takes 32-bit sizes; larger data is refused rather than cut short.
    if (device != nullptr && size <= size_t(INT_MAX))
        device->UploadTextureCube(m_TexID, data, int(size), int(faceSize), m_GPUWidth, int(format), m_MipCount,
                                  uploadFlags, colorSpace);
    if (unpacked != nullptr)
        TAVLO_FREE(kMemTempAlloc, unpacked);
    ReleaseDeviceReference(device, deviceReference);

    AddToTextureIDMap(m_TexID, this);
    // Cube faces are clamped whatever the settings said before, so that filtering does not wrap to
    // the opposite side of a face.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_MainTextureOnDevice = true;
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    // Has to come last, as the steps above read the pixels. A later upload, mip rebuild or edge
    // fix needs them to be loaded again.
    if (!m_IsReadable)
        ReleasePixelData();
}

// Rebuilds the smaller levels of each face in place from its base level. Without a mip chain it
// does nothing; compressed data or a buffer too small for six faces is refused with an error.
void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    const TextureFormat format = m_PixelData != nullptr ? m_PixelData->GetFormat() : GetTextureFormat();
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_PixelData == nullptr || !m_PixelData->HasData() || m_ImageCount != kFaceCount ||
        uint64_t(m_ImageSize) * kFaceCount > m_PixelData->GetDataSize())
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    UnshareTextureData();
    uint8_t* data = m_PixelData->GetRawData();
    // Each face starts a whole chain after the one before: a 4 x 4 RGBA32 face takes 64 + 16 + 4 =
    // 84 bytes, so face 2 starts at byte 168.
    for (int face = 0; face < kFaceCount; ++face)
        CreateMipMap(data + m_ImageSize * size_t(face), m_Width, m_Width, 1, format);
}

// For each mip level, reads the six faces into float buffers, lets FixupCubeEdges blend across the
// shared edges, and writes the result back in the texture's format. A width of 0 or a texture
// without mips is left alone.
void Cubemap::FixupEdges(int fixupWidth)
{
    UnshareTextureData();
    if (fixupWidth == 0 || !HasMipMap())
        return;
    const int size = m_Width;
    if (size <= 0)
        return;
    float* buffers[kFaceCount] = {};
    // Sized for the largest level and reused for the smaller ones. A 256 cube needs 262144 floats,
    // or 1 MB, per face and 6 MB in all.
    const size_t floats = size_t(size) * size_t(size) * 4;
    bool allocated = true;
    for (float*& buffer : buffers)
    {
        // Allowed to fail and return null. The loop still visits all six entries, so on failure
        // each one is either null or a buffer to free.
        buffer = static_cast<float*>(malloc_internal(floats * sizeof(float), kDefaultMemoryAlignment, kMemDefault,
                                                     kAllocateOptionMayFail, __FILE__, __LINE__));
        allocated = allocated && buffer != nullptr;
    }
    if (!allocated)
    {
        ErrorStringObject("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation",
                          GetInstanceID());
        for (float* buffer : buffers)
            if (buffer != nullptr)
                TAVLO_FREE(kMemDefault, buffer);
        return;
    }

    const bool srgb = m_ColorSpace == 1;
    int levelSize = size;
    // Follows the mip chain down, halving but never going below 1, so that the float surfaces
    // match the size of the images read at each level.
    for (int mip = 0; mip < m_MipCount; ++mip, levelSize = std::max(levelSize / 2, 1))
    {
        CImageSurface surfaces[kFaceCount];
        ImageReference images[kFaceCount];
        int faceCount = 0;
        for (; faceCount < kFaceCount; ++faceCount)
        {
            if (!GetWriteImageReference(&images[faceCount], faceCount, mip))
            {
                ErrorStringObject("Can't draw into cubemap", GetInstanceID());
                break;
            }
            const ImageReference& image = images[faceCount];
            CImageSurface& surface = surfaces[faceCount];
            surface.m_Width = levelSize;
            surface.m_Height = levelSize;
            surface.m_ChannelCount = 4;
            surface.m_Pixels = buffers[faceCount];
            for (int y = 0; y < levelSize; ++y)
                for (int x = 0; x < levelSize; ++x)
                {
                    ColorRGBAf c = GetImagePixel<ColorRGBAf>(image.GetImageData(), image.GetWidth(), image.GetHeight(),
                                                             image.GetFormat(), kTexWrapClamp, x, y);
                    // Blending has to happen on linear values, or the mixed edges would come out
                    // too dark. Alpha is not gamma encoded and is left as it is.
                    if (srgb)
                    {
                        c.r = GammaToLinearSpace(c.r);
                        c.g = GammaToLinearSpace(c.g);
                        c.b = GammaToLinearSpace(c.b);
                    }
                    float* texel = surface.GetSurfaceTexelPtr(x, y);
                    texel[0] = c.r;
                    texel[1] = c.g;
                    texel[2] = c.b;
                    texel[3] = c.a;
                }
        }
        // The fixup works on all six faces; a level missing faces is left as it was.
        if (faceCount == kFaceCount)
            FixupCubeEdges(surfaces, 2, fixupWidth);
        // Only the first faceCount image references were filled in, so the others must not be
        // written through.
        for (int face = 0; face < faceCount; ++face)
        {
            const CImageSurface& surface = surfaces[face];
            for (int y = 0; y < levelSize; ++y)
                for (int x = 0; x < levelSize; ++x)
                {
                    const float* texel = surface.GetSurfaceTexelPtr(x, y);
                    ColorRGBAf c(texel[0], texel[1], texel[2], texel[3]);
                    if (srgb)
                    {
                        c.r = LinearToGammaSpace(c.r);
                        c.g = LinearToGammaSpace(c.g);
                        c.b = LinearToGammaSpace(c.b);
                    }
                    SetImagePixel(images[face], x, y, kTexWrapClamp, c);
                }
        }
    }
    for (float* buffer : buffers)
        TAVLO_FREE(kMemDefault, buffer);
}

// The cast turns a negative face into a huge number, so one comparison rejects both ends of the
// range. An invalid face is ignored here and gives an empty reference in GetSourceTexture.
void Cubemap::SetSourceTexture(CubemapFace face, PPtr<Texture2D> texture)
{
    if (unsigned(face) < m_SourceTextures.size())
        m_SourceTextures[size_t(face)] = texture;
}

PPtr<Texture2D> Cubemap::GetSourceTexture(CubemapFace face) const
{
    return unsigned(face) < m_SourceTextures.size() ? m_SourceTextures[size_t(face)] : PPtr<Texture2D>();
}

// Describes the six faces to the file upload path. Sizes come from the pixel data when there is
// any, otherwise from the texture's own fields. Faces of 84 bytes give a faceDataSize of 84 and a
// dataSize of 504.
void Cubemap::UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction)
{
    // A negative size is taken as 0, as it would become an enormous number once unsigned.
    const uint64_t imageSize =
        m_PixelData != nullptr ? uint64_t(std::max<int64_t>(m_PixelData->GetImageSize(), 0)) : uint64_t(m_ImageSize);
    const int imageCount = m_PixelData != nullptr ? m_PixelData->GetImageCount() : m_ImageCount;
    // The six faces are read as one image of the whole size, each face a chain of imageSize bytes.
    instruction->dataSize = imageSize * uint64_t(std::max(imageCount, 0));
    instruction->faceDataSize = imageSize;
    instruction->imageCount = 1;
    instruction->width = m_GPUWidth;
    instruction->height = m_GPUHeight;
    m_TextureSettings.m_WrapMode = 1;
    // Clears bits 25, 26, 29 and 30, then sets bit 25 alone; the caller's other flags are kept.
    instruction->flags = (instruction->flags & ~0x66000000u) | 0x02000000u;
}

// Uploads six faces from memory the caller keeps. Returns false, with nothing uploaded, when
// crunched data cannot be unpacked or the sizes do not fit. The height matters only for unpacking,
// since the device is given a single edge length.
bool UploadCubemapData(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int width,
                       int height, int mipCount, TextureFormat format, uint32_t uploadFlags, int colorSpace,
                       GfxDevice& device)
{
    uint8_t* unpacked = nullptr;
    if (IsCompressedCrunchTextureFormat(format))
    {
        unpacked =
            DecompressCrunch(data, dataSize, format, mipCount, width, height, Cubemap::kFaceCount, kMemTempAlloc);
        if (unpacked == nullptr)
            return false;
        data = unpacked;
        faceDataSize = dataSize / Cubemap::kFaceCount;
        // The unpacked buffer is freed before this function returns, so the flag that goes with
        // longer-lived data is taken off.
        uploadFlags &= ~1u;
    }
    // The faces must lie within the data, and the total must fit the int the device takes; 2 GB or
    // more is refused.
    const bool fits = data != nullptr && faceDataSize * Cubemap::kFaceCount <= dataSize && dataSize <= size_t(INT_MAX);
    if (fits)
        device.UploadTextureCube(texture, data, int(dataSize), int(faceDataSize), width, int(format), mipCount,
                                 uploadFlags, colorSpace);
    if (unpacked != nullptr)
        TAVLO_FREE(kMemTempAlloc, unpacked);
    return fits;
}

// The base class's fields come first and the source textures after them. This order is the stored
// layout, so changing it would make existing data unreadable where fields are read by position.
template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
