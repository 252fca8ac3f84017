#pragma once
// Texture formats: the values stored in the game's data ("m_TextureFormat"), so the numbering never
// changes, and the pure queries every texture and image uses. Every query takes any value, the
// stored value of a loaded file included: a value the table does not hold answers as an unknown
// format (0 bytes, not compressed, no alpha, "Unsupported"). Thread-safe, allocation-free, silent.
#include <cstdint>

#include "Runtime/Core/Math/ColorSpace.h"

enum TextureFormat : int
{
    kTexFormatNone = -1,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatUnnamed21 = 21,
    kTexFormatUnnamed22 = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_3DS = 60,
    kTexFormatETC_RGBA8_3DS = 61,
    // Known only to the image library, never stored.
    kTexFormatABGR8888 = 1000, // bytes A, B, G, R
    kTexFormatI8 = 1001,       // 8-bit intensity
};

enum TextureColorSpace : int
{
    kTexColorSpaceLinear = 0,
    kTexColorSpaceSRGB = 1,
};

// Entries of the byte table: 0 .. 61.
constexpr int kTextureFormatTableSize = 62;

int GetBytesFromTextureFormat(TextureFormat format);
inline int GetMaxBytesPerPixel(TextureFormat)
{
    return 16;
}
// width x bytes a pixel; 0 when that does not fit an int.
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
int GetBytesForOnePixel(TextureFormat format);
bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsCompressedCrunchTextureFormat(TextureFormat format);
int GetTextureSizeAllowedMultiple(TextureFormat format);
int GetMinimumTextureMipWidthForFormat(TextureFormat format);
int GetMinimumTextureMipHeightForFormat(TextureFormat format);
int GetMinimumTextureMipSizeForFormat(TextureFormat format);
bool IsAlphaOnlyTextureFormat(TextureFormat format);
bool IsHDRFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
TextureFormat ConvertToAlphaTextureFormat(TextureFormat format);
const char* GetTextureFormatString(TextureFormat format);
const char* GetCompressionTypeString(TextureFormat format);
// Whether the running graphics device can sample the format; false for values outside the table.
bool IsTextureFormatSupportedOnDevice(TextureFormat format);

const char* GetTextureColorSpaceString(TextureColorSpace space);
TextureColorSpace ColorSpaceToTextureColorSpace(ColorSpace space);
ColorSpace TextureColorSpaceToColorSpace(TextureColorSpace space);

bool IsDepthRTFormat(int renderTextureFormat);
bool IsHalfRTFormat(int renderTextureFormat);
bool IsFloatRTFormat(int renderTextureFormat);
