#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/TextureDecompression.h"

TAVLO_IMPLEMENT_CLASS(Texture, "Texture", "", 27, kClassAbstract);
TAVLO_IMPLEMENT_CLASS(Texture2D, "Texture2D", "", 28, kClassNone);

namespace
{
int s_AnisoMode = 0;
int s_MasterTextureLimit = 0;
int s_ChangeCount = 0;
int s_AnisoMin = 1;
int s_AnisoMax = 16;
} // namespace

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // Identifiers come from the device's process-wide counter; a texture made before any device
    // exists (loading, tests) takes the next one all the same.
    GfxDevice* device = GetUncheckedGfxDevice();
    m_TexID = device != nullptr ? device->CreateTextureID() : GfxDevice::NextTextureID();
}

Texture::~Texture()
{
    ThreadedCleanup();
}

void Texture::SetAnisoLimit(int mode)
{
    if (mode == s_AnisoMode)
        return;
    s_AnisoMode = mode;
    ++s_ChangeCount;
}

int Texture::GetAnisoLimit()
{
    return s_AnisoMode;
}

void Texture::SetMasterTextureLimit(int limit, bool)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    ++s_ChangeCount;
}

int Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

int Texture::GetGlobalSettingsChangeCount()
{
    return s_ChangeCount;
}

void Texture::ResetGlobalSettings()
{
    s_AnisoMode = 0;
    s_MasterTextureLimit = 0;
}

void TextureSettings::SetAnisoLimits(int minAniso, int maxAniso)
{
    s_AnisoMin = minAniso;
    s_AnisoMax = maxAniso;
}

void TextureSettings::GetAnisoLimits(int& minAniso, int& maxAniso)
{
    minAniso = s_AnisoMin;
    maxAniso = s_AnisoMax;
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings = TextureSettings();
}

void Texture2D::InitTexture(int width, int height, int mipCount)
{
    const int oldWidth = m_Width, oldHeight = m_Height;
    m_Width = width > 0 ? width : 0;
    m_Height = height > 0 ? height : 0;
    m_MipCount = mipCount > 1 ? mipCount : 1;
    if (m_Width != oldWidth || m_Height != oldHeight)
    {
        m_PixelData.clear();
        m_ImageSize = 0;
    }
}

bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount)
{
    if (unsigned(width) > unsigned(kMaxTextureSize) || unsigned(height) > unsigned(kMaxTextureSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool withMips = (flags & kInitWithMipMaps) != 0;
    const int fullChain = CalculateMipMapCount3D(width, height, 1);
    const int levels =
        mipCount == -1 ? (withMips ? fullChain : 1) : (mipCount > 0 && mipCount <= fullChain ? mipCount : 1);
    if (imageCount < 1)
        imageCount = 1;
    // Sizes past 32 bits are refused without a message, as the stored form cannot carry them.
    const int64_t imageSize =
        withMips ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
    const uint64_t total = uint64_t(imageSize) * uint64_t(imageCount);
    if (imageSize < 0 ||
        total + uint64_t(IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format)) > 0xFFFFFFFFull)
        return false;
    ImagePixels pixels;
    if (!pixels.allocate(size_t(total)))
        return false;
    if ((flags & kInitUninitializedMemory) == 0 && total != 0)
        memset(pixels.data(), 0, size_t(total));
    m_PixelData.swap(pixels);
    m_InitFlags = flags;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_MipCount = levels;
    m_ImageCount = imageCount;
    m_ImageSize = size_t(imageSize);
    return true;
}

int Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

bool Texture2D::GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel)
{
    UnshareTextureData();
    const TextureFormat format = GetTextureFormat();
    if (m_PixelData.empty() || IsCompressedTextureFormat(format) || imageIndex < 0 || imageIndex >= m_ImageCount ||
        mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return false;
    const int width = std::max(m_Width >> mipLevel, 1), height = std::max(m_Height >> mipLevel, 1);
    uint8_t* data = m_PixelData.data() + m_ImageSize * size_t(imageIndex) +
                    size_t(CalculateMipMapOffset(m_Width, m_Height, format, mipLevel));
    *image = ImageReference(width, height, GetImageRowBytes(width, format), format, data);
    return image->GetImageData() != nullptr;
}

void Texture2D::SetPixelsBGRA32(int width, int height, const uint8_t* pixels)
{
    const int w = width > 0 ? width : 0, h = height > 0 ? height : 0;
    if (w == 0 || h == 0 || pixels == nullptr || !InitTexture(w, h, kTexFormatBGRA32, kInitUninitializedMemory, 1, 1))
    {
        InitTexture(w, h, 1);
        m_PixelData.clear();
        return;
    }
    // Callers give the picture top row first; the texture holds it bottom-up.
    const size_t rowBytes = size_t(w) * 4;
    for (int row = 0; row < h; ++row)
        memcpy(m_PixelData.data() + size_t(h - 1 - row) * rowBytes, pixels + size_t(row) * rowBytes, rowBytes);
}

bool Texture2D::ReadPixelsBGRA32(std::vector<uint8_t>& pixels) const
{
    const TextureFormat format = GetTextureFormat();
    if (m_PixelData.empty() || IsCompressedTextureFormat(format) || m_Width <= 0 || m_Height <= 0)
        return false;
    Image bgra(m_Width, m_Height, kTexFormatBGRA32);
    if (bgra.IsEmpty())
        return false;
    bgra.BlitImage(ImageReference(m_Width, m_Height, GetImageRowBytes(m_Width, format), format,
                                  const_cast<uint8_t*>(m_PixelData.data())));
    const size_t rowBytes = size_t(m_Width) * 4;
    pixels.resize(rowBytes * size_t(m_Height));
    for (int row = 0; row < m_Height; ++row)
        memcpy(pixels.data() + size_t(row) * rowBytes, bgra.GetRowPtr(m_Height - 1 - row), rowBytes);
    return true;
}

void Texture2D::RebuildMipMap()
{
    if ((m_InitFlags & kInitWithMipMaps) == 0 && !HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_PixelData.empty())
        return;
    for (int image = 0; image < m_ImageCount; ++image)
        CreateMipMap(m_PixelData.data() + m_ImageSize * size_t(image), m_Width, m_Height, 1, GetTextureFormat());
}

bool Texture2D::ExtractImageInternal(ImageReference* destination, int blitMode, int image) const
{
    const TextureFormat format = GetTextureFormat();
    if (m_PixelData.empty() || image < 0 || image >= m_ImageCount || destination == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    uint8_t* level = const_cast<uint8_t*>(m_PixelData.data()) + m_ImageSize * size_t(image);
    Image decoded;
    ImageReference source(m_Width, m_Height, GetImageRowBytes(m_Width, format), format, level);
    if (IsCompressedTextureFormat(format))
    {
        // The decoders write whole blocks: decode into block-rounded sides, then view the level.
        const int paddedWidth = (m_Width + 3) & ~3, paddedHeight = (m_Height + 3) & ~3;
        if (!decoded.Create(paddedWidth, paddedHeight, kTexFormatRGBA32) ||
            !DecompressNativeTextureFormatWithMipLevel(
                format, kTexFormatRGBA32, m_Width, m_Height, 0, reinterpret_cast<const uint32_t*>(level), paddedWidth,
                paddedHeight, reinterpret_cast<uint32_t*>(decoded.GetImageData())))
            return false;
        source = decoded.ClipImage(0, 0, m_Width, m_Height);
    }
    if (blitMode == ImageReference::kBlitModeCopy)
    {
        destination->BlitImage(source, ImageReference::kBlitModeCopy);
        PadImageBorder(*destination, std::min(m_Width, destination->GetWidth()),
                       std::min(m_Height, destination->GetHeight()));
    }
    else
        destination->BlitImage(source, ImageReference::BlitMode(blitMode));
    return true;
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if ((int(mode) & 32) != 0)
        return;
    UpdateImageDataDontTouchMipmap();
}

void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UpdateImageDataDontTouchMipmap();
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    ++m_UploadCount;
}




