/*
 * Answers questions about texture formats by their stored number. Sizes, names and the alpha and
 * HDR flags come from a constant table read through one bounds-checked accessor, so a number
 * outside it gets the answers of an unknown format instead of a bad read. Other tests compare
 * against ranges of the enum and therefore depend on its order. Device support is the exception,
 * as it is looked up in the graphics caps. The last functions translate between the two colour
 * space enums and sort render texture formats, which are numbered separately, by raw value.
 */
#include "Runtime/Textures/TextureFormat.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// The table fills these fields by position, so a field that is added or moved changes the meaning
// of every row.
struct TextureFormatRow
{
    const char* name;
    int bytesPerPixel; // 0 for block and stream layouts
    const char* compressionType;
    // Separate from the smallest mip size: crunched formats have a multiple of 4 but a minimum of
    // 1, PVRTC a multiple of 1 but a minimum of 8 or 16.
    int sizeMultiple;
    int minMipWidth;
    int minMipHeight;
    bool hasAlpha;
    bool isHDR;
};

// One row per stored value 0 .. 61; the values without a format (0, 37 .. 40) answer as unknown.
const TextureFormatRow kTextureFormatTable[kTextureFormatTableSize] = {
    {"Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},                     // 0
    {"Alpha 8", 1, "Uncompressed", 1, 1, 1, true, false},                          // 1 kTexFormatAlpha8
    {"ARGB 16 bit", 2, "Uncompressed", 1, 1, 1, true, false},                      // 2 kTexFormatARGB4444
    {"RGB 24 bit", 3, "Uncompressed", 1, 1, 1, false, false},                      // 3 kTexFormatRGB24
    {"RGBA 32 bit", 4, "Uncompressed", 1, 1, 1, true, false},                      // 4 kTexFormatRGBA32
    {"ARGB 32 bit", 4, "Uncompressed", 1, 1, 1, true, false},                      // 5 kTexFormatARGB32
    {"ARGB float", 16, "Uncompressed", 1, 1, 1, true, true},                       // 6 kTexFormatARGBFloat
    {"RGB 16 bit", 2, "Uncompressed", 1, 1, 1, false, false},                      // 7 kTexFormatRGB565
    {"BGR 24 bit", 3, "Uncompressed", 1, 1, 1, false, false},                      // 8 kTexFormatBGR24
    {"Alpha 16 bit", 2, "Uncompressed", 1, 1, 1, true, false},                     // 9 kTexFormatAlpha16
    {"RGB Compressed DXT1", 0, "DXT1", 4, 4, 4, false, false},                     // 10 kTexFormatDXT1
    {"RGBA Compressed DXT3", 0, "DXT3", 4, 4, 4, true, false},                     // 11 kTexFormatDXT3
    {"RGBA Compressed DXT5", 0, "DXT5", 4, 4, 4, true, false},                     // 12 kTexFormatDXT5
    {"RGBA 16 bit", 2, "Uncompressed", 1, 1, 1, true, false},                      // 13 kTexFormatRGBA4444
    {"BGRA 32 bit", 4, "Uncompressed", 1, 1, 1, true, false},                      // 14 kTexFormatBGRA32
    {"R Half", 2, "Uncompressed", 1, 1, 1, false, true},                           // 15 kTexFormatRHalf
    {"RG Half", 4, "Uncompressed", 1, 1, 1, false, true},                          // 16 kTexFormatRGHalf
    {"RGBA Half", 8, "Uncompressed", 1, 1, 1, true, true},                         // 17 kTexFormatRGBAHalf
    {"R FLoat", 4, "Uncompressed", 1, 1, 1, false, true},                          // 18 kTexFormatRFloat
    {"RG Float", 8, "Uncompressed", 1, 1, 1, false, true},                         // 19 kTexFormatRGFloat
    {"RGBA Float", 16, "Uncompressed", 1, 1, 1, true, true},                       // 20 kTexFormatRGBAFloat
    {"Unsupported", 2, "Uncompressed", 1, 1, 1, false, false},                     // 21 kTexFormatUnnamed21
    {"Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},                     // 22 kTexFormatUnnamed22
    {"Unsupported", 12, "Uncompressed", 1, 1, 1, false, true},                     // 23 kTexFormatRGBFloat
    {"RGB HDR Compressed BC6H", 0, "BC6H", 4, 4, 4, false, true},                  // 24 kTexFormatBC6H
    {"RGB(A) Compressed BC7", 0, "BC7", 4, 4, 4, true, false},                     // 25 kTexFormatBC7
    {"R Compressed BC4", 0, "BC4", 4, 4, 4, false, false},                         // 26 kTexFormatBC4
    {"RG Compressed BC5", 0, "BC5", 4, 4, 4, false, false},                        // 27 kTexFormatBC5
    {"RGB Crunched DXT1", 0, "Crunch", 4, 1, 1, false, false},                     // 28 kTexFormatDXT1Crunched
    {"RGBA Crunched DXT5", 0, "Crunch", 4, 1, 1, true, false},                     // 29 kTexFormatDXT5Crunched
    {"RGB Compressed PVRTC 2 bits", 0, "PVRTC", 1, 16, 8, false, false},           // 30 kTexFormatPVRTC_RGB2
    {"RGBA Compressed PVRTC 2 bits", 0, "PVRTC", 1, 16, 8, true, false},           // 31 kTexFormatPVRTC_RGBA2
    {"RGB Compressed PVRTC 4 bits", 0, "PVRTC", 1, 8, 8, false, false},            // 32 kTexFormatPVRTC_RGB4
    {"RGBA Compressed PVRTC 4 bits", 0, "PVRTC", 1, 8, 8, true, false},            // 33 kTexFormatPVRTC_RGBA4
    {"RGB Compressed ETC 4 bits", 0, "ETC1", 4, 4, 4, false, false},               // 34 kTexFormatETC_RGB4
    {"RGB Compressed ATC 4 bits", 0, "ATC", 4, 4, 4, false, false},                // 35 kTexFormatATC_RGB4
    {"RGBA Compressed ATC 8 bits", 0, "ATC", 4, 4, 4, true, false},                // 36 kTexFormatATC_RGBA8
    {"Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},                     // 37
    {"Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},                     // 38
    {"Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},                     // 39
    {"Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},                     // 40
    {"11-bit R Compressed EAC 4 bit", 0, "EAC", 4, 4, 4, false, false},            // 41 kTexFormatEAC_R
    {"11-bit signed R Compressed EAC 4 bit", 0, "EAC", 4, 4, 4, false, false},     // 42 kTexFormatEAC_R_SIGNED
    {"11-bit RG Compressed EAC 8 bit", 0, "EAC", 4, 4, 4, false, false},           // 43 kTexFormatEAC_RG
    {"11-bit signed RG Compressed EAC 8 bit", 0, "EAC", 4, 4, 4, false, false},    // 44 kTexFormatEAC_RG_SIGNED
    {"RGB Compressed ETC2 4 bits", 0, "ETC2", 4, 4, 4, false, false},              // 45 kTexFormatETC2_RGB
    {"RGB + 1-bit Alpha Compressed ETC2 4 bits", 0, "ETC2", 4, 4, 4, true, false}, // 46 kTexFormatETC2_RGBA1
    {"RGBA Compressed ETC2 8 bits", 0, "ETC2", 4, 4, 4, true, false},              // 47 kTexFormatETC2_RGBA8
    {"RGB Compressed ASTC 4x4 block", 0, "ASTC", 1, 1, 1, false, false},           // 48 kTexFormatASTC_RGB_4x4
    {"RGB Compressed ASTC 5x5 block", 0, "ASTC", 1, 1, 1, false, false},           // 49 kTexFormatASTC_RGB_5x5
    {"RGB Compressed ASTC 6x6 block", 0, "ASTC", 1, 1, 1, false, false},           // 50 kTexFormatASTC_RGB_6x6
    {"RGB Compressed ASTC 8x8 block", 0, "ASTC", 1, 1, 1, false, false},           // 51 kTexFormatASTC_RGB_8x8
    {"RGB Compressed ASTC 10x10 block", 0, "ASTC", 1, 1, 1, false, false},         // 52 kTexFormatASTC_RGB_10x10
    {"RGB Compressed ASTC 12x12 block", 0, "ASTC", 1, 1, 1, false, false},         // 53 kTexFormatASTC_RGB_12x12
    {"RGBA Compressed ASTC 4x4 block", 0, "ASTC", 1, 1, 1, true, false},           // 54 kTexFormatASTC_RGBA_4x4
    {"RGBA Compressed ASTC 5x5 block", 0, "ASTC", 1, 1, 1, true, false},           // 55 kTexFormatASTC_RGBA_5x5
    {"RGBA Compressed ASTC 6x6 block", 0, "ASTC", 1, 1, 1, true, false},           // 56 kTexFormatASTC_RGBA_6x6
    {"RGBA Compressed ASTC 8x8 block", 0, "ASTC", 1, 1, 1, true, false},           // 57 kTexFormatASTC_RGBA_8x8
    {"RGBA Compressed ASTC 10x10 block", 0, "ASTC", 1, 1, 1, true, false},         // 58 kTexFormatASTC_RGBA_10x10
    {"RGBA Compressed ASTC 12x12 block", 0, "ASTC", 1, 1, 1, true, false},         // 59 kTexFormatASTC_RGBA_12x12
    {"RGB Compressed ETC 4 bits (3DS)", 0, "ETC1 (3DS)", 1, 8, 8, false, false},   // 60 kTexFormatETC_RGB4_3DS
    {"RGBA Compressed ETC 8 bits (3DS)", 0, "ETC1 (3DS)", 1, 8, 8, true, false},   // 61 kTexFormatETC_RGBA8_3DS
};

static_assert(sizeof(kTextureFormatTable) / sizeof(kTextureFormatTable[0]) == kTextureFormatTableSize);

// Answers for every value outside the table: callers pass the stored format of a loaded file.
const TextureFormatRow kUnknownFormat = {"Unsupported", 0, "Uncompressed", 1, 1, 1, false, false};

// Rows are found by position, so their order must follow the stored values. Both ends are checked:
// -1 and 62 give the unknown row. The reference points to constant static data and stays valid.
const TextureFormatRow& Row(TextureFormat format)
{
    if (format < 0 || format >= kTextureFormatTableSize)
        return kUnknownFormat;
    return kTextureFormatTable[format];
}
} // namespace

// A result of 0 means that there is no size per pixel, as for DXT1 or an unknown value, so test it
// before dividing by it. Some values named "Unsupported" still have a size: 21 gives 2 and 23
// gives 12.
int GetBytesFromTextureFormat(TextureFormat format)
{
    return Row(format).bytesPerPixel;
}

int GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    // A stored width may be anything: a row that does not fit an int has no byte count.
    const int64_t rowBytes = int64_t(width) * GetBytesFromTextureFormat(format);
    // The product is taken in 64 bits, so it can be compared before narrowing: 200,000,000 pixels
    // of 16 bytes make 3,200,000,000, above the int limit, and give 0. Block formats give 0 at any
    // width, and a negative width that fits keeps its sign.
    return rowBytes >= INT32_MIN && rowBytes <= INT32_MAX ? int(rowBytes) : 0;
}

int GetBytesForOnePixel(TextureFormat format)
{
    // The table also holds 0 for each format this test catches, so both ways agree.
    return IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

// Leaves out 0 and the gap from 37 to 40. A valid value may still have no name or pixel size (22
// has neither), and validity says nothing about the device.
bool IsValidTextureFormat(TextureFormat format)
{
    return (format >= 1 && format <= 36) || (format >= 41 && format <= 61);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    // Stored values 10 to 12, 24 to 36 and 41 to 59, ends included. A new enum value placed inside
    // a range counts as compressed without any change here.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
           (format >= kTexFormatBC6H && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12);
}

// Both formats also pass IsCompressedTextureFormat, so code that reads blocks directly has to ask
// this as well.
bool IsCompressedCrunchTextureFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

// At least 1 for every value, unknown ones included, so a remainder by it is always defined.
int GetTextureSizeAllowedMultiple(TextureFormat format)
{
    return Row(format).sizeMultiple;
}

int GetMinimumTextureMipWidthForFormat(TextureFormat format)
{
    return Row(format).minMipWidth;
}

int GetMinimumTextureMipHeightForFormat(TextureFormat format)
{
    return Row(format).minMipHeight;
}

// The width minimum stands for both sides. It is never the smaller one: they differ only for PVRTC
// 2 bits, 16 wide and 8 high, and are equal in all other rows.
int GetMinimumTextureMipSizeForFormat(TextureFormat format)
{
    return GetMinimumTextureMipWidthForFormat(format);
}

// True for the 8-bit format alone; Alpha16 gives false here, though HasAlphaTextureFormat accepts
// it.
bool IsAlphaOnlyTextureFormat(TextureFormat format)
{
    return format == kTexFormatAlpha8;
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return format >= kTexFormatRHalf && format <= kTexFormatRGBAHalf;
}

bool IsFloatTextureFormat(TextureFormat format)
{
    // The float formats are scattered over the enum (6, 18 to 20 and 23), hence three tests.
    return format == kTexFormatARGBFloat || (format >= kTexFormatRFloat && format <= kTexFormatRGBAFloat) ||
           format == kTexFormatRGBFloat;
}

// Covers the half and float formats and also BC6H, which neither of the two tests above accepts.
bool IsHDRFormat(TextureFormat format)
{
    return Row(format).isHDR;
}

// Tells what the format can store, not what an image holds: an opaque BC7 texture gives true.
bool HasAlphaTextureFormat(TextureFormat format)
{
    return Row(format).hasAlpha;
}

// The result is not certain to have alpha. Formats without a case come back unchanged, whether
// they have alpha already or, like BC6H and the ASTC RGB formats, have none, so check with
// HasAlphaTextureFormat where it matters.
TextureFormat ConvertToAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        return kTexFormatARGB32;
    // These two turn into 16-bit uncompressed pixels. For ETC that is four times the data, 4 bits
    // per pixel becoming 16, so sizes must be worked out again from the returned format.
    case kTexFormatRGB565:
    case kTexFormatETC_RGB4:
        return kTexFormatARGB4444;
    case kTexFormatDXT1:
        return kTexFormatDXT5;
    case kTexFormatPVRTC_RGB2:
        return kTexFormatPVRTC_RGBA2;
    case kTexFormatPVRTC_RGB4:
        return kTexFormatPVRTC_RGBA4;
    case kTexFormatATC_RGB4:
        return kTexFormatATC_RGBA8;
    // Goes to the variant with full alpha, not to the 1-bit one, which doubles the data from 4 to
    // 8 bits per pixel.
    case kTexFormatETC2_RGB:
        return kTexFormatETC2_RGBA8;
    case kTexFormatETC_RGB4_3DS:
        return kTexFormatETC_RGBA8_3DS;
    default:
        return format;
    }
}

// For display, not for use as a key: several values share "Unsupported". The string is a constant
// and must not be freed.
const char* GetTextureFormatString(TextureFormat format)
{
    return Row(format).name;
}

// Unknown values answer "Uncompressed", so this text cannot tell whether a format is valid.
const char* GetCompressionTypeString(TextureFormat format)
{
    return Row(format).compressionType;
}

bool IsTextureFormatSupportedOnDevice(TextureFormat format)
{
    // The value indexes the caps array directly, so it is checked against the enum's own count
    // first; an out-of-range number from a file counts as unsupported.
    if (format < 0 || int(format) >= int(kTexFormatCount))
        return false;
    return GetGraphicsCaps().supportsTextureFormat[format];
}

const char* GetTextureColorSpaceString(TextureColorSpace space)
{
    switch (space)
    {
    case kTexColorSpaceLinear:
        return "Linear";
    case kTexColorSpaceSRGB:
        return "sRGB";
    }
    // Reached by numbers outside the enum, such as a bad stored value cast to it.
    return "Unsupported";
}

// Zero stands for opposite things in the two enums: here it gives sRGB, in the reverse function
// below it gives linear. A plain cast between them would swap the colour spaces. Any nonzero
// value, negative ones included, gives linear.
TextureColorSpace ColorSpaceToTextureColorSpace(ColorSpace space)
{
    return space == 0 ? kTexColorSpaceSRGB : kTexColorSpaceLinear;
}

ColorSpace TextureColorSpaceToColorSpace(TextureColorSpace space)
{
    return space == 0 ? kLinearColorSpace : kGammaColorSpace;
}

// Takes a render texture format number, which is not a TextureFormat: 1 and 3 there mean other
// things, so the two must not be mixed.
bool IsDepthRTFormat(int renderTextureFormat)
{
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}

// Depth formats count as half too, so code that treats depth differently has to ask
// IsDepthRTFormat first.
bool IsHalfRTFormat(int renderTextureFormat)
{
    return renderTextureFormat == 2 || renderTextureFormat == 13 || renderTextureFormat == 15 ||
           IsDepthRTFormat(renderTextureFormat);
}

// Shares no value with IsHalfRTFormat. A number in neither set, such as 0, gives false from both,
// so a false here does not imply half.
bool IsFloatRTFormat(int renderTextureFormat)
{
    return renderTextureFormat == 11 || renderTextureFormat == 12 || renderTextureFormat == 14;
}
