// The texture format table and its queries, row by row, and the answers for values outside it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "Runtime/Textures/TextureFormat.h"

namespace
{
// One expected answer per format, spread over the queries by EveryRowAnswersAsTheTableSays. Only
// that test reads the rows; answers that have no column here, such as validity or half and float,
// are worked out there from the format number.
struct FormatRow
{
    int format;
    const char* name;
    // Bytes of one pixel, 0 for the block-compressed rows. A name of "Unsupported" does not imply
    // 0: row 21 still has 2 bytes and row 23 has 12.
    int bytes;
    const char* compression;
    // The multiple and the minimum size are separate rules. The crunched rows need multiples of 4
    // but have a minimum of 1, while PVRTC has multiple 1 and a minimum of 8 or 16.
    int multiple;
    // The two differ only for the 2-bit PVRTC rows, 16 wide by 8 high, so those rows are what
    // would expose a width and height mixed up.
    int minWidth, minHeight;
    // The HDR rows are the half and float formats plus BC6H (24), which is HDR although neither
    // the half nor the float query accepts it.
    bool alpha, hdr;
};

// Worked from the published table, not from the code: every stored value, and the gaps.
const FormatRow kRows[] = {
    {0, "Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},
    {1, "Alpha 8", 1, "Uncompressed", 1, 1, 1, true, false},
    {2, "ARGB 16 bit", 2, "Uncompressed", 1, 1, 1, true, false},
    {3, "RGB 24 bit", 3, "Uncompressed", 1, 1, 1, false, false},
    {4, "RGBA 32 bit", 4, "Uncompressed", 1, 1, 1, true, false},
    {5, "ARGB 32 bit", 4, "Uncompressed", 1, 1, 1, true, false},
    {6, "ARGB float", 16, "Uncompressed", 1, 1, 1, true, true},
    {7, "RGB 16 bit", 2, "Uncompressed", 1, 1, 1, false, false},
    {8, "BGR 24 bit", 3, "Uncompressed", 1, 1, 1, false, false},
    {9, "Alpha 16 bit", 2, "Uncompressed", 1, 1, 1, true, false},
    {10, "RGB Compressed DXT1", 0, "DXT1", 4, 4, 4, false, false},
    {11, "RGBA Compressed DXT3", 0, "DXT3", 4, 4, 4, true, false},
    {12, "RGBA Compressed DXT5", 0, "DXT5", 4, 4, 4, true, false},
    {13, "RGBA 16 bit", 2, "Uncompressed", 1, 1, 1, true, false},
    {14, "BGRA 32 bit", 4, "Uncompressed", 1, 1, 1, true, false},
    {15, "R Half", 2, "Uncompressed", 1, 1, 1, false, true},
    {16, "RG Half", 4, "Uncompressed", 1, 1, 1, false, true},
    {17, "RGBA Half", 8, "Uncompressed", 1, 1, 1, true, true},
    {18, "R FLoat", 4, "Uncompressed", 1, 1, 1, false, true},
    {19, "RG Float", 8, "Uncompressed", 1, 1, 1, false, true},
    {20, "RGBA Float", 16, "Uncompressed", 1, 1, 1, true, true},
    {21, "Unsupported", 2, "Uncompressed", 1, 1, 1, false, false},
    {22, "Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},
    {23, "Unsupported", 12, "Uncompressed", 1, 1, 1, false, true},
    {24, "RGB HDR Compressed BC6H", 0, "BC6H", 4, 4, 4, false, true},
    {25, "RGB(A) Compressed BC7", 0, "BC7", 4, 4, 4, true, false},
    {26, "R Compressed BC4", 0, "BC4", 4, 4, 4, false, false},
    {27, "RG Compressed BC5", 0, "BC5", 4, 4, 4, false, false},
    {28, "RGB Crunched DXT1", 0, "Crunch", 4, 1, 1, false, false},
    {29, "RGBA Crunched DXT5", 0, "Crunch", 4, 1, 1, true, false},
    {30, "RGB Compressed PVRTC 2 bits", 0, "PVRTC", 1, 16, 8, false, false},
    {31, "RGBA Compressed PVRTC 2 bits", 0, "PVRTC", 1, 16, 8, true, false},
    {32, "RGB Compressed PVRTC 4 bits", 0, "PVRTC", 1, 8, 8, false, false},
    {33, "RGBA Compressed PVRTC 4 bits", 0, "PVRTC", 1, 8, 8, true, false},
    {34, "RGB Compressed ETC 4 bits", 0, "ETC1", 4, 4, 4, false, false},
    {35, "RGB Compressed ATC 4 bits", 0, "ATC", 4, 4, 4, false, false},
    {36, "RGBA Compressed ATC 8 bits", 0, "ATC", 4, 4, 4, true, false},
    {37, "Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},
    {40, "Unsupported", 0, "Uncompressed", 1, 1, 1, false, false},
    {41, "11-bit R Compressed EAC 4 bit", 0, "EAC", 4, 4, 4, false, false},
    {42, "11-bit signed R Compressed EAC 4 bit", 0, "EAC", 4, 4, 4, false, false},
    {43, "11-bit RG Compressed EAC 8 bit", 0, "EAC", 4, 4, 4, false, false},
    {44, "11-bit signed RG Compressed EAC 8 bit", 0, "EAC", 4, 4, 4, false, false},
    {45, "RGB Compressed ETC2 4 bits", 0, "ETC2", 4, 4, 4, false, false},
    {46, "RGB + 1-bit Alpha Compressed ETC2 4 bits", 0, "ETC2", 4, 4, 4, true, false},
    {47, "RGBA Compressed ETC2 8 bits", 0, "ETC2", 4, 4, 4, true, false},
    {48, "RGB Compressed ASTC 4x4 block", 0, "ASTC", 1, 1, 1, false, false},
    {49, "RGB Compressed ASTC 5x5 block", 0, "ASTC", 1, 1, 1, false, false},
    {50, "RGB Compressed ASTC 6x6 block", 0, "ASTC", 1, 1, 1, false, false},
    {51, "RGB Compressed ASTC 8x8 block", 0, "ASTC", 1, 1, 1, false, false},
    {52, "RGB Compressed ASTC 10x10 block", 0, "ASTC", 1, 1, 1, false, false},
    {53, "RGB Compressed ASTC 12x12 block", 0, "ASTC", 1, 1, 1, false, false},
    {54, "RGBA Compressed ASTC 4x4 block", 0, "ASTC", 1, 1, 1, true, false},
    {55, "RGBA Compressed ASTC 5x5 block", 0, "ASTC", 1, 1, 1, true, false},
    {56, "RGBA Compressed ASTC 6x6 block", 0, "ASTC", 1, 1, 1, true, false},
    {57, "RGBA Compressed ASTC 8x8 block", 0, "ASTC", 1, 1, 1, true, false},
    {58, "RGBA Compressed ASTC 10x10 block", 0, "ASTC", 1, 1, 1, true, false},
    {59, "RGBA Compressed ASTC 12x12 block", 0, "ASTC", 1, 1, 1, true, false},
    {60, "RGB Compressed ETC 4 bits (3DS)", 0, "ETC1 (3DS)", 1, 8, 8, false, false},
    {61, "RGBA Compressed ETC 8 bits (3DS)", 0, "ETC1 (3DS)", 1, 8, 8, true, false},
};

// Restates the expected set as number ranges, independent of the compression column. The 3DS
// formats 60 and 61 lie outside it even though their rows name a compression type, so
// IsCompressedTextureFormat must answer false for them.
bool InCompressedSet(int f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59);
}

TEST(TextureFormat, EveryRowAnswersAsTheTableSays)
{
    for (const FormatRow& row : kRows)
    {
        const TextureFormat f = TextureFormat(row.format);
        // The checks below carry no message of their own and a failed EXPECT does not stop the
        // loop, so this is what ties a failure to its format.
        SCOPED_TRACE(row.format);
        EXPECT_STREQ(row.name, GetTextureFormatString(f));
        EXPECT_EQ(row.bytes, GetBytesFromTextureFormat(f));
        // An odd width shows that rows are not padded: RGB 24 bit must give 7 * 3 = 21, not 24.
        // Rows with 0 bytes give 0.
        EXPECT_EQ(row.bytes * 7, GetRowBytesFromWidthAndFormat(7, f));
        EXPECT_STREQ(row.compression, GetCompressionTypeString(f));
        EXPECT_EQ(row.multiple, GetTextureSizeAllowedMultiple(f));
        EXPECT_EQ(row.minWidth, GetMinimumTextureMipWidthForFormat(f));
        EXPECT_EQ(row.minHeight, GetMinimumTextureMipHeightForFormat(f));
        // The query for a single size answers with the width, so 2-bit PVRTC gives 16 here, not 8.
        EXPECT_EQ(row.minWidth, GetMinimumTextureMipSizeForFormat(f));
        EXPECT_EQ(row.alpha, HasAlphaTextureFormat(f));
        EXPECT_EQ(row.hdr, IsHDRFormat(f));
        EXPECT_EQ(InCompressedSet(row.format), IsCompressedTextureFormat(f));
        EXPECT_EQ(InCompressedSet(row.format) ? 0 : row.bytes, GetBytesForOnePixel(f));
        // Validity goes by range, not by name: 21 to 23 are valid although called "Unsupported",
        // while 0, 37 and 40 are not.
        EXPECT_EQ((row.format >= 1 && row.format <= 36) || row.format >= 41, IsValidTextureFormat(f));
        EXPECT_EQ(row.format >= 15 && row.format <= 17, IsHalfTextureFormat(f));
        // The float formats are not one run of numbers: 6 and 23 stand apart from 18 to 20. The
        // half formats, 15 to 17, are not counted as float.
        const bool isFloat =
            row.format == 6 || row.format == 18 || row.format == 19 || row.format == 20 || row.format == 23;
        EXPECT_EQ(isFloat, IsFloatTextureFormat(f));
        EXPECT_EQ(row.format == 1, IsAlphaOnlyTextureFormat(f));
        EXPECT_EQ(row.format == 28 || row.format == 29, IsCompressedCrunchTextureFormat(f));
        // The same upper bound for every format, even those with 0 bytes per pixel; it equals the
        // largest size in the table, that of rows 6 and 20.
        EXPECT_EQ(16, GetMaxBytesPerPixel(f));
    }
    // A stored width whose row does not fit an int has no byte count rather than a wrapped one.
    EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(INT_MAX, kTexFormatRGBAFloat));
    // The limit is inclusive: INT_MAX * 1 still fits an int and is returned as it is.
    EXPECT_EQ(INT_MAX, GetRowBytesFromWidthAndFormat(INT_MAX, kTexFormatAlpha8));
}

// A stored format outside 0..61 was used to index the table and read past its end.
TEST(TextureFormat, ValuesOutsideTheTableAnswerAsUnknown)
{
    // 62 is the first value past the last row and -1 the last before the first. The negative
    // values matter because a test against the upper end alone would let them through as an index.
    for (int value : {-1, 62, 63, 1000, 1001, INT_MAX, INT_MIN})
    {
        const TextureFormat f = TextureFormat(value);
        SCOPED_TRACE(value);
        EXPECT_STREQ("Unsupported", GetTextureFormatString(f));
        EXPECT_STREQ("Uncompressed", GetCompressionTypeString(f));
        EXPECT_EQ(0, GetBytesFromTextureFormat(f));
        EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(100, f));
        EXPECT_EQ(0, GetBytesForOnePixel(f));
        EXPECT_FALSE(IsValidTextureFormat(f));
        EXPECT_FALSE(IsCompressedTextureFormat(f));
        EXPECT_FALSE(HasAlphaTextureFormat(f));
        EXPECT_FALSE(IsHDRFormat(f));
        EXPECT_FALSE(IsFloatTextureFormat(f));
        EXPECT_FALSE(IsHalfTextureFormat(f));
        // Must be false whatever the device offers, since there is no table entry to ask about.
        EXPECT_FALSE(IsTextureFormatSupportedOnDevice(f));
        EXPECT_EQ(1, GetTextureSizeAllowedMultiple(f));
        EXPECT_EQ(1, GetMinimumTextureMipWidthForFormat(f));
        // An unknown value comes back unchanged rather than turned into some default format.
        EXPECT_EQ(f, ConvertToAlphaTextureFormat(f));
    }
}

TEST(TextureFormat, AlphaReplacementsColourSpacesAndRenderTextureClasses)
{
    // Format without alpha, then its replacement. The replacement may leave the compression
    // family: ETC (34) becomes 16-bit ARGB (2), while ETC2 RGB (45) becomes the 8-bit RGBA (47),
    // not the 1-bit alpha format 46.
    const int pairs[][2] = {{3, 5},   {8, 5},   {7, 2},   {34, 2},  {10, 12},
                            {30, 31}, {32, 33}, {35, 36}, {45, 47}, {60, 61}};
    for (const auto& p : pairs)
        EXPECT_EQ(p[1], ConvertToAlphaTextureFormat(TextureFormat(p[0]))) << p[0];
    // Runs one past each end of the table and over the gap at 38 and 39, which kRows leaves out.
    for (int f = -1; f <= 62; ++f)
    {
        bool replaced = false;
        for (const auto& p : pairs)
            replaced |= p[0] == f;
        if (!replaced)
        {
            // Having no alpha is not enough to be replaced: ASTC RGB 4x4 (48) stays 48.
            // Replacements also map to themselves, 3 to 5 and 5 to 5, so converting twice gives
            // the same as converting once.
            EXPECT_EQ(f, ConvertToAlphaTextureFormat(TextureFormat(f))) << f;
        }
    }

    EXPECT_STREQ("Linear", GetTextureColorSpaceString(kTexColorSpaceLinear));
    EXPECT_STREQ("sRGB", GetTextureColorSpaceString(kTexColorSpaceSRGB));
    EXPECT_STREQ("Unsupported", GetTextureColorSpaceString(TextureColorSpace(2)));
    EXPECT_EQ(kTexColorSpaceSRGB, ColorSpaceToTextureColorSpace(kGammaColorSpace));
    EXPECT_EQ(kTexColorSpaceLinear, ColorSpaceToTextureColorSpace(kLinearColorSpace));
    EXPECT_EQ(kLinearColorSpace, TextureColorSpaceToColorSpace(kTexColorSpaceLinear));
    EXPECT_EQ(kGammaColorSpace, TextureColorSpaceToColorSpace(kTexColorSpaceSRGB));
    // An unknown colour space falls back to gamma here, whereas the name query above reports one
    // as "Unsupported".
    EXPECT_EQ(kGammaColorSpace, TextureColorSpaceToColorSpace(TextureColorSpace(7)));

    // Asks every value in the range, so a format wrongly accepted fails as well as one wrongly
    // refused. The classes overlap: 1 and 3 are both depth and half, but no value is both half and
    // float.
    for (int rt = -1; rt <= 23; ++rt)
    {
        EXPECT_EQ(rt == 1 || rt == 3, IsDepthRTFormat(rt)) << rt;
        EXPECT_EQ(rt == 1 || rt == 2 || rt == 3 || rt == 13 || rt == 15, IsHalfRTFormat(rt)) << rt;
        EXPECT_EQ(rt == 11 || rt == 12 || rt == 14, IsFloatRTFormat(rt)) << rt;
    }
}
} // namespace
