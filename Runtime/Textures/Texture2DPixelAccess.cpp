// Script access to a 2D texture's CPU copy: pixels, blocks, whole levels, reading the render
// target, applying, compressing, resizing, raw loads and encoding.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// SetPixel and EncodeTexture both log this text, and only when the texture's format is a
// compressed one.
const char kUnsupportedSetPixelOpFormatMessage[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

void LogError(const char* message, int instanceID)
{
    DebugStringToFile(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// "... called on an undefined image (valid values are 0 - %d": the text has no closing parenthesis.
void LogUndefinedImage(const char* operation, int imageCount, int instanceID)
{
    // snprintf cuts a longer text at 159 characters plus the terminator, so a long operation name
    // shortens the message instead of overrunning the buffer.
    char message[160];
    snprintf(message, sizeof(message), "%s called on an undefined image (valid values are 0 - %d", operation,
             imageCount - 1);
    LogError(message, instanceID);
}

// Halves a side once per mip and stops at 1, since a shift alone would reach 0 on the short side
// of a long texture. A side of 5 gives 5, 2, 1, 1 for mips 0 to 3.
int LevelSide(int side, int mip)
{
    return std::max(side >> mip, 1);
}
} // namespace

// Gate for the script accessors that report a missing CPU copy; callers return at once on false
// because the reason is already logged here. GetPixels32, SetPixels32 and LoadRawTextureData test
// HasPixelData directly instead, and so fail without this message.
bool Texture2D::CheckHasPixelData() const
{
    if (HasPixelData() && m_Width != 0 && m_Height != 0)
        return true;
    char message[512];
    // The order of the tests picks the reason. Pixel data being present here means that a side is
    // 0. Without data, a readable texture has simply never received any, while an unreadable one
    // is pointed to the import settings.
    if (HasPixelData())
        snprintf(message, sizeof(message), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_Width,
                 m_Height);
    else if (m_IsReadable)
        snprintf(message, sizeof(message), "Texture '%s' has no data", GetName());
    else
        snprintf(message, sizeof(message),
                 "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make "
                 "the texture readable in the Texture Import Settings.",
                 GetName());
    LogRepeatingStringWithFlags(message, kLogModeScriptingError, GetInstanceID());
    return false;
}

// Writes one pixel of level 0. x and y are not range checked here: they go to SetImagePixel along
// with the texture's wrap mode.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckHasPixelData())
        return;
    if (image < 0 || image >= m_ImageCount)
        return LogUndefinedImage("SetPixel", m_ImageCount, GetInstanceID());
    ImageReference level;
    // The reference is refused for more than one reason, so the format decides the message: a
    // compressed format has no single pixels to write, and any other failure gets the general
    // text.
    if (!GetWriteImageReference(&level, image, 0))
        return LogError(IsCompressedTextureFormat(GetTextureFormat()) ? kUnsupportedSetPixelOpFormatMessage
                                                                      : "Unable to retrieve image reference",
                        GetInstanceID());
    SetImagePixel(level, x, y, TextureWrapMode(m_TextureSettings.m_WrapMode), color);
}

void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip,
                          int image)
{
    // An empty block returns before the pixel data check, so it logs nothing even on a texture
    // without data.
    if (width == 0 || height == 0 || !CheckHasPixelData())
        return;
    if (mip < 0 || mip >= m_MipCount)
        return LogError("Invalid mip level", GetInstanceID());
    if (image < 0 || image >= m_ImageCount)
        return LogUndefinedImage("SetPixels", m_ImageCount, GetInstanceID());
    // Unsharing comes before GetRawImageData, so that the address below is taken from the buffer
    // this texture writes to and not from one it still shares.
    UnshareTextureData();
    const TextureFormat format = GetTextureFormat();
    // Images lie m_ImageSize bytes apart, each with its mips inside, so the address is the image's
    // start plus the offset of the level. For a 4 x 4 RGBA32 image, mip 2 starts 64 + 16 = 80
    // bytes in.
    uint8_t* level =
        GetRawImageData() + m_ImageSize * size_t(image) + size_t(CalculateMipMapOffset(m_Width, m_Height, format, mip));
    // The level's sides are passed next to the block's, and colorCount next to colors, so the
    // callee has what it needs to compare the rectangle and the array with the level.
    SetImagePixelBlock(level, LevelSide(m_Width, mip), LevelSide(m_Height, mip), format, x, y, width, height,
                       colorCount, colors);
}

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    // Failure has no separate signal: the caller gets opaque white, which looks the same as a
    // white pixel. Only the log tells them apart.
    if (!CheckHasPixelData())
        return ColorRGBAf(1, 1, 1, 1);
    if (image < 0 || image >= m_ImageCount)
    {
        LogUndefinedImage("GetPixel", m_ImageCount, GetInstanceID());
        return ColorRGBAf(1, 1, 1, 1);
    }
    // No mip offset is added, so this reads level 0 of the chosen image.
    return GetImagePixel<ColorRGBAf>(GetRawImageData() + m_ImageSize * size_t(image), m_Width, m_Height,
                                     GetTextureFormat(), TextureWrapMode(m_TextureSettings.m_WrapMode), x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckHasPixelData())
        return ColorRGBAf(1, 1, 1, 1);
    if (image < 0 || image >= m_ImageCount)
    {
        LogUndefinedImage("GetPixelBilinear", m_ImageCount, GetInstanceID());
        return ColorRGBAf(1, 1, 1, 1);
    }
    // Like GetPixel this samples level 0 only; u and v are handed on unchanged together with the
    // wrap mode.
    return GetImagePixelBilinear(GetRawImageData() + m_ImageSize * size_t(image), m_Width, m_Height, GetTextureFormat(),
                                 TextureWrapMode(m_TextureSettings.m_WrapMode), u, v);
}

namespace
{
// Common body of the two GetPixels overloads, which differ only in the colour type T. It is a free
// function, so the overloads pass in the raw data, the image size and the image count from the
// texture's own fields.
template<class T>
bool GetPixelsOf(const Texture2D& texture, const uint8_t* data, size_t imageSize, int imageCount, int x, int y,
                 int width, int height, int mip, T* out, int image)
{
    // An empty block counts as success and leaves out untouched, even on a texture that has no
    // pixel data.
    if (width == 0 || height == 0)
        return true;
    if (!texture.CheckHasPixelData())
        return false;
    if (mip < 0 || mip >= texture.GetMipCount())
    {
        LogError("Invalid mip level", texture.GetInstanceID());
        return false;
    }
    if (image < 0 || image >= imageCount)
    {
        LogUndefinedImage("GetPixels", imageCount, texture.GetInstanceID());
        return false;
    }
    // Offset and level sides are both derived from the data's size, so they agree with each other
    // on where the level starts and how long its rows are.
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    const TextureFormat format = texture.GetTextureFormat();
    const uint8_t* level = data + imageSize * size_t(image) + size_t(CalculateMipMapOffset(w, h, format, mip));
    return GetImagePixelBlock<T>(level, LevelSide(w, mip), LevelSide(h, mip), format, x, y, width, height, out);
}
} // namespace

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const
{
    return GetPixelsOf(*this, GetRawImageData(), m_ImageSize, m_ImageCount, x, y, width, height, mip, out, image);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const
{
    return GetPixelsOf(*this, GetRawImageData(), m_ImageSize, m_ImageCount, x, y, width, height, mip, out, image);
}

// Reads a whole level of image 0 as RGBA32 by one of two routes: a level that can be referenced is
// converted by a blit, and a compressed one is decoded straight into out. Missing data or a bad
// mip gives false without a log, while a degenerate image or a short buffer is logged.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* out, int outCount) const
{
    if (!HasPixelData())
        return false;
    char message[200];
    if (m_Width == 0 || m_Height == 0)
    {
        snprintf(message, sizeof(message), "GetPixels32 called on a degenerate image (dimensions %dx%d)", m_Width,
                 m_Height);
        LogError(message, GetInstanceID());
        return false;
    }
    // Bounded by the levels the CPU data holds, because both routes below read from that data.
    if (mip < 0 || mip >= CountDataMipmaps())
        return false;
    const TextureFormat format = GetTextureFormat();
    // Shared by both routes. It returns false itself, so a caller can log and fail in a single
    // return statement. It writes into the message buffer above, which it captures by reference.
    const auto insufficient = [&](int width, int height)
    {
        snprintf(message, sizeof(message),
                 "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", outCount, width,
                 height);
        LogError(message, GetInstanceID());
        return false;
    };
    // Format 21 has a byte size but no channels: there is nothing to convert its pixels from.
    if (format == kTexFormatUnnamed21)
        return false;
    ImageReference level;
    // The cast is needed because GetWriteImageReference is not const; the level serves only as the
    // source of the blit.
    if (const_cast<Texture2D*>(this)->GetWriteImageReference(&level, 0, mip))
    {
        // The product is taken in 64 bits, as 65536 x 65536 would not fit in an int. A buffer
        // larger than the level is accepted, and an 8 x 4 level needs at least 32 entries.
        if (int64_t(outCount) < int64_t(level.GetWidth()) * level.GetHeight())
            return insufficient(level.GetWidth(), level.GetHeight());
        // Wraps the caller's array as an image with packed rows of 4 bytes a pixel, so the blit
        // does the format conversion and writes straight into it.
        ImageReference target(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, out);
        target.BlitImage(level, ImageReference::kBlitModeCopy);
        return true;
    }
    if (!IsCompressedTextureFormat(format) || IsCompressedCrunchTextureFormat(format))
        return false; // crunched data is unpacked when it is loaded
    // The level's own size: its blocks are decoded padded and clipped to it, so a 5 x 3 level fills
    // 15 pixels and a 2 x 2 one 4.
    const int width = std::max(m_Width >> mip, 1), height = std::max(m_Height >> mip, 1);
    if (int64_t(outCount) < int64_t(width) * height)
        return insufficient(width, height);
    // Image 0 starts at the beginning of the raw data, so the mip offset alone finds the level.
    const uint32_t* source = reinterpret_cast<const uint32_t*>(
        GetRawImageData() + size_t(CalculateMipMapOffset(m_Width, m_Height, format, mip)));
    return DecompressNativeTextureFormatExactly(format, kTexFormatRGBA32, width, height, source,
                                                reinterpret_cast<uint8_t*>(out));
}

// Replaces a whole level of image 0. The count must match the level exactly, unlike in GetPixels32
// where a larger buffer will do: an 8 x 4 level takes 32 colours, and 31 or 33 change nothing.
// Failures here are silent.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int colorCount)
{
    if (!HasPixelData())
        return;
    UnshareTextureData();
    ImageReference level;
    if (!GetWriteImageReference(&level, 0, mip) || int64_t(colorCount) != int64_t(level.GetWidth()) * level.GetHeight())
        return;
    // ImageReference takes a non-const pointer, hence the cast; the colours are only the source of
    // the blit.
    level.BlitImage(ImageReference(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                                   const_cast<ColorRGBA32*>(colors)),
                    ImageReference::kBlitModeCopy);
}

// Writes a rectangle into a level of image 0. Nothing is clipped: on a level 8 wide, x = 6 with
// width 4 ends at 10 and the whole call is dropped without a log. The colours are read as packed
// rows of width entries.
void Texture2D::SetPixels32(int x, int y, int width, int height, int mip, const ColorRGBA32* colors)
{
    if (width <= 0 || height <= 0 || !HasPixelData())
        return;
    UnshareTextureData();
    ImageReference level;
    if (!GetWriteImageReference(&level, 0, mip))
        return;
    // In 64 bits: script ints near the limits must not wrap into range.
    if (x < 0 || y < 0 || int64_t(x) + width > level.GetWidth() || int64_t(y) + height > level.GetHeight())
        return;
    level.BlitImage(x, y, ImageReference(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)));
}

// Alpha8 is the one format whose answer depends on the renderer; the other listed formats are
// accepted for any of them.
bool Texture2D::IsSupportedReadPixelsFormat(TextureFormat format, int renderer)
{
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return true;
    case kTexFormatAlpha8:
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
               renderer == kGfxRendererMetal;
    default:
        return false;
    }
}

// Without a device the null renderer is asked about, so Alpha8 is refused while the colour formats
// still pass.
bool Texture2D::IsSupportedReadPixelsFormat(TextureFormat format)
{
    return IsSupportedReadPixelsFormat(format,
                                       IsGfxDevice() ? int(GetGfxDevice().GetRenderer()) : int(kGfxRendererNull));
}

// Copies a rectangle of the active render target into level 0 of one image. The checks run first
// and leave the texture unchanged; then the rectangle is clipped, read back, flipped if asked, and
// the mips are rebuilt last so that they are made from the final pixels.
void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flipVertically,
                           bool recalculateMipMaps)
{
    // Only the corner has to lie inside the texture. A rectangle that runs past the right or top
    // edge is shortened further down instead of being refused.
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
        return LogError("Trying to read pixels out of bounds", GetInstanceID());
    if (width < 0 || height < 0)
        return LogError("Negative read pixels rectangle width|height", GetInstanceID());
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Outside a frame the back buffer holds whatever the last present left there.
    if (!device.IsInsideFrame() && device.GetActiveRenderColorSurface(0) == device.GetBackBufferColorSurface())
        LogError("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.",
                 GetInstanceID());
    if (image < 0 || image >= m_ImageCount)
    {
        char message[160];
        snprintf(message, sizeof(message), "ReadPixels called on undefined image %d (valid values are 0 - %d", image,
                 m_ImageCount - 1);
        return LogError(message, GetInstanceID());
    }
    if (!IsSupportedReadPixelsFormat(GetTextureFormat()))
        return LogError(
            "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf",
            GetInstanceID());
    // Without pixel data there is nothing to read into: the readback must not see an empty image.
    ImageReference level;
    if (!HasPixelData() || !GetWriteImageReference(&level, image, 0))
        return LogError("Unable to retrieve image reference", GetInstanceID());
    // Cuts off the part left of the source while destX stays put: x = -3 with width 10 becomes x =
    // 0 with width 7, and the first column read lands at destX. The same is done for y below.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // Limits the size to the room left in the texture: destX = 60 in a texture 64 wide leaves 4
    // columns. destX was checked against m_Width, so the difference is at least 1.
    width = std::min(width, m_Width - destX);
    height = std::min(height, m_Height - destY);
    // Clipping can leave nothing, for example x = -10 with width 8. That and a failed readback end
    // the call without a log and before the flip and the mip rebuild.
    if (width <= 0 || height <= 0 || !device.ReadbackImage(level, x, y, width, height, destX, destY))
        return;
    if (flipVertically)
    {
        // The clipped reference points into the level's own memory, so flipping it turns over just
        // the rows that were read and leaves the pixels around the rectangle alone.
        ImageReference written = level.ClipImage(destX, destY, width, height);
        written.FlipImageY();
    }
    if (recalculateMipMaps && ((m_InitFlags & kInitWithMipMaps) != 0 || HasMipMap()))
        RebuildMipMap();
}

// Pushes the CPU pixels on to the texture's update. The two flags are set first, so the update
// already runs with the texture marked as unreadable.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_CannotReupload = true;
    }
    // Compressed formats keep the mips they have even when updateMipmaps is set, since new levels
    // cannot be averaged from blocks directly.
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// Works through a temporary RGBA32 copy of the levels: unpack them, set the texture up again in a
// DXT format, then compress them back into the new data. The copy is needed because InitTexture
// changes the format and data that the source pixels live in.
void Texture2D::Compress(bool highQuality)
{
    if (!m_IsReadable)
    {
        char message[300];
        snprintf(message, sizeof(message),
                 "Texture '%s' is not readable, Compress will not work. You can make the texture readable in the "
                 "Texture Import Settings.",
                 GetName());
        return LogError(message, GetInstanceID());
    }
    const TextureFormat format = GetTextureFormat();
    // DXT5 support is required even when the result would be DXT1. A texture that is already
    // compressed is left as it is, without a message.
    if (!GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] || IsCompressedTextureFormat(format))
        return;
    const int width = m_Width, height = m_Height;
    const bool mips = HasMipMap();
    // The chain goes down to 1 x 1: 8 x 4 gives four levels, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    const int levels = mips ? CalculateMipMapCount3D(width, height, 1) : 1;
    dynamic_array<uint8_t> rgba(kMemTempAlloc);
    const int64_t size = mips ? CalculateImageMipMapSize(width, height, kTexFormatRGBA32)
                              : CalculateImageSize(width, height, kTexFormatRGBA32);
    // A failed allocation ends the call while the texture is still untouched.
    if (size <= 0 || !rgba.resize_uninitialized(size_t(size), kExactResize))
        return;
    for (int level = 0; level < levels; ++level)
    {
        // The temporary buffer uses the usual mip layout, so the same offset finds a level again
        // when it is compressed. For 8 x 4, level 2 is 2 x 1 and starts at 128 + 32 = 160 bytes.
        ImageReference target(LevelSide(width, level), LevelSide(height, level), LevelSide(width, level) * 4,
                              kTexFormatRGBA32,
                              rgba.data() + CalculateMipMapOffset(width, height, kTexFormatRGBA32, level));
        ImageReference source;
        if (!HasPixelData())
            LogError("Texture is not accessible.", GetInstanceID());
        else if (GetWriteImageReference(&source, 0, level))
            target.BlitImage(source, ImageReference::kBlitModeCopy);
    }
    // Alpha is judged from the old format, read before InitTexture replaces it. It picks DXT5 over
    // DXT1 and is passed to the compressor as well.
    const bool alpha = HasAlphaTextureFormat(format);
    const TextureFormat compressed = alpha ? kTexFormatDXT5 : kTexFormatDXT1;
    if (!InitTexture(width, height, compressed, mips ? kInitWithMipMaps : 0, 1, -1))
        return LogError("Unable to create destination texture", GetInstanceID());
    UnshareTextureData();
    // Stops at the smaller of the two level counts, so neither the temporary copy is read nor the
    // new data written past its last level.
    for (int level = 0; level < std::min(levels, CountDataMipmaps()); ++level)
        FastCompressImage(LevelSide(width, level), LevelSide(height, level),
                          rgba.data() + CalculateMipMapOffset(width, height, kTexFormatRGBA32, level),
                          GetRawImageData() + CalculateMipMapOffset(width, height, compressed, level), alpha,
                          highQuality);
    // The lower levels were compressed from the texture's own mips just now, so the update must
    // leave them alone.
    UpdateImageDataDontTouchMipmap();
}

// Sets the texture up again with a new size and format. The old pixels are neither scaled nor
// carried over here. Both refusals come before InitTexture, so they leave the texture as it was.
bool Texture2D::ResizeWithFormat(int width, int height, TextureFormat format, int flags)
{
    if (!m_IsReadable)
    {
        LogError("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        LogError("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, flags, 1, -1);
}

// Overwrites the raw data with bytes that must already be in the texture's format and mip layout;
// nothing is converted. For one 4 x 4 RGBA32 image without mips, 60 bytes are refused, and of 100
// bytes the first 64 are copied.
bool Texture2D::LoadRawTextureData(const void* bytes, size_t size)
{
    if (!HasPixelData() || bytes == nullptr)
        return false;
    // Crunched data is unpacked when it is loaded, so the buffer is always the data's own size.
    if (size < m_ImageSize)
        return false;
    UnshareTextureData();
    memcpy(GetRawImageData(), bytes, std::min(size, GetRawImageDataSize()));
    return true;
}

namespace
{
// Common body of EncodeToPNG and EncodeToJPG. It encodes level 0 of image 0 and returns false
// after logging if the pixels cannot be referenced or the encoder fails.
bool EncodeTexture(Texture2D& texture, dynamic_array<uint8_t>& out, bool jpg, int quality)
{
    // Tested before asking for the reference, so a compressed texture gets the message about
    // formats and not the general one.
    if (IsCompressedTextureFormat(texture.GetTextureFormat()))
    {
        LogError(kUnsupportedSetPixelOpFormatMessage, texture.GetInstanceID());
        return false;
    }
    ImageReference image;
    if (!texture.HasPixelData() || !texture.GetWriteImageReference(&image, 0, 0))
    {
        LogError("Unable to retrieve image reference", texture.GetInstanceID());
        return false;
    }
    const bool ok = jpg ? ConvertImageToJPGBuffer(image, out, quality) : ConvertImageToPNGBuffer(image, out);
    if (!ok)
    {
        char message[64];
        snprintf(message, sizeof(message), "Failed to encode to %s", jpg ? "JPG" : "PNG");
        ErrorString(message);
    }
    return ok;
}
} // namespace

bool Texture2D::EncodeToPNG(dynamic_array<uint8_t>& out)
{
    // The 0 only fills the quality parameter, which the PNG route does not pass on.
    return EncodeTexture(*this, out, false, 0);
}

bool Texture2D::EncodeToJPG(dynamic_array<uint8_t>& out, int quality)
{
    return EncodeTexture(*this, out, true, quality);
}
