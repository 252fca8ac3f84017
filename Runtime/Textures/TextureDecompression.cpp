/*
 * Expands block-compressed images into plain pixels on the CPU. The main entry rounds the image
 * size up to whole blocks and picks a decoder by source format; the DXT and BC4/BC5 decoders share
 * one block walker, which hands each block and the address of its top-left pixel to small colour
 * and alpha routines. Those routines build up a pixel in passes, so their order matters: the first
 * pass writes the whole 32-bit word and a later one merges its channel into it. The exact-size
 * variant wraps the main entry and clips the padding through a temporary strip. No state is kept
 * between calls.
 */
#include "Runtime/Textures/TextureDecompression.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/ImageSize.h"

namespace
{
// Pixels are stored as RGBA32 bytes: R in the lowest byte of the little-endian word.
uint32_t PackRGBA(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Assembles the value byte by byte, so p needs no alignment and the result does not depend on the
// byte order of the CPU.
uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// The top bits of each channel are repeated in its low bits so that the full range is reached: 31
// becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0 stays 0. A plain shift would stop at 248.
void Expand565(uint16_t c, unsigned rgb[3])
{
    const unsigned r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The four-entry palette of a colour block; entry 3 of a three-colour block is transparent black.
// Only DXT1 has the three-colour mode (first colour not above the second): the colour blocks of
// DXT3 and DXT5 always interpolate four colours, as the device samples them.
void MakeColorPalette(const uint8_t* block, bool allowThreeColors, uint32_t palette[4])
{
    const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    unsigned e0[3], e1[3];
    Expand565(c0, e0);
    Expand565(c1, e1);
    palette[0] = PackRGBA(e0[0], e0[1], e0[2], 255);
    palette[1] = PackRGBA(e1[0], e1[1], e1[2], 255);
    // Equal end colours fail the comparison, so in DXT1 they select the three-colour mode, where
    // index 3 is transparent. The comparison is on the packed 16-bit values, before expansion.
    if (c0 > c1 || !allowThreeColors)
    {
        // With channel ends 255 and 0 the two steps between are 170 and 85; the division drops the
        // remainder.
        palette[2] = PackRGBA((2 * e0[0] + e1[0]) / 3, (2 * e0[1] + e1[1]) / 3, (2 * e0[2] + e1[2]) / 3, 255);
        palette[3] = PackRGBA((e0[0] + 2 * e1[0]) / 3, (e0[1] + 2 * e1[1]) / 3, (e0[2] + 2 * e1[2]) / 3, 255);
    }
    else
    {
        palette[2] = PackRGBA((e0[0] + e1[0]) >> 1, (e0[1] + e1[1]) >> 1, (e0[2] + e1[2]) >> 1, 255);
        palette[3] = 0;
    }
}

void DecodeColorBlock(uint32_t* destination, const uint8_t* block, int destinationWidth, bool allowThreeColors)
{
    uint32_t palette[4];
    MakeColorPalette(block, allowThreeColors, palette);
    for (int y = 0; y < 4; ++y)
    {
        // Each row has one byte, two bits per pixel, with the leftmost pixel in the lowest bits:
        // 0xE4 gives palette entries 0, 1, 2, 3 from left to right.
        const unsigned bits = block[4 + y];
        uint32_t* row = destination + ptrdiff_t(y) * destinationWidth;
        for (int x = 0; x < 4; ++x)
            row[x] = palette[(bits >> (2 * x)) & 3];
    }
}

// Replaces only the top byte of pixels that are already decoded, so the colour block has to be
// written first; the colour pass sets all four bytes and would wipe this alpha out.
void DecodeExplicitAlpha(uint32_t* destination, const uint8_t* block, int destinationWidth)
{
    for (int y = 0; y < 4; ++y)
    {
        // Sixteen bits per row, four per pixel. Multiplying by 17 spreads 0..15 evenly over
        // 0..255: 8 becomes 136 and 15 becomes 255.
        const unsigned bits = Read16(block + 2 * y);
        uint32_t* row = destination + ptrdiff_t(y) * destinationWidth;
        for (int x = 0; x < 4; ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | (((bits >> (4 * x)) & 15u) * 17u) << 24;
    }
}

const DXTAlphaBlock3BitLinear& AsAlphaBlock(const uint8_t* p)
{
    // The struct holds nothing but bytes, so it may start at any address; the size check guards
    // against padding that would shift the index bytes.
    static_assert(sizeof(DXTAlphaBlock3BitLinear) == 8, "alpha blocks are 8 bytes");
    return *reinterpret_cast<const DXTAlphaBlock3BitLinear*>(p);
}

// Runs decode over every block, blockBytes apart, each landing 4 pixels on in its block row.
template<typename Decode>
void ForEachBlock(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination,
                  int blockBytes, Decode decode)
{
    // The source is typed as 32-bit words but walked in bytes, because blockBytes counts bytes.
    // Blocks lie in row order without gaps.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(source);
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, block += blockBytes)
            decode(destination + ptrdiff_t(by) * 4 * destinationWidth + bx * 4, block);
}
} // namespace

bool NeedToDecompressTextureFormat(TextureFormat format)
{
    // The same three ranges of stored values as in IsCompressedTextureFormat (10 to 12, 24 to 36,
    // 41 to 59); a format added to one list belongs in the other.
    const bool deviceSpecific = (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) ||
                                (format >= kTexFormatBC6H && format <= kTexFormatATC_RGBA8) ||
                                (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12);
    return deviceSpecific && !IsTextureFormatSupportedOnDevice(format);
}

void PrintWarningAboutDecompressingTexture(TextureFormat format)
{
    const char* family = nullptr;
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        family = "DXT";
    else if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        family = "PVRTC";
    else if (format == kTexFormatETC_RGB4)
        family = "ETC";
    else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        family = "ATC";
    else if (format >= kTexFormatEAC_R && format <= kTexFormatEAC_RG_SIGNED)
        family = "EAC";
    else if (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8)
        family = "ETC2";
    else if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        family = "ASTC";
    else if (format == kTexFormatBC6H || format == kTexFormatBC7)
        family = "BC6H/BC7";
    else if (format == kTexFormatBC4 || format == kTexFormatBC5)
        family = "BC4/BC5";
    else if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
        family = "Crunch";
    if (family != nullptr)
        printf_console("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        printf_console("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n",
                       int(format));
}

void DecodeAlpha3BitLinear(uint32_t* destination, const DXTAlphaBlock3BitLinear& block, int destinationWidth,
                           uint32_t keepMask, uint32_t shift)
{
    const unsigned a0 = block.alpha0, a1 = block.alpha1;
    unsigned values[8] = {a0, a1};
    // The order of the endpoints selects the mode. Above: six steps between them, so 255 and 0
    // give (6 * 255 + 3) / 7 = 219 for entry 2. Otherwise, equal endpoints included: four steps,
    // then fixed 0 and 255, so 0 and 255 give (255 + 2) / 5 = 51 for entry 2. The added 3 and 2
    // round to nearest.
    if (a0 > a1)
    {
        for (unsigned i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    }
    else
    {
        for (unsigned i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    // Joined from the last byte down, so pixel 0 has the lowest three bits. The indices cross byte
    // borders (pixel 2 uses bits 6 to 8), which is why all 48 bits are gathered before any is
    // read.
    uint64_t bits = 0;
    for (int i = 5; i >= 0; --i)
        bits = (bits << 8) | block.indices[i];
    for (int i = 0; i < 16; ++i)
    {
        uint32_t& pixel = destination[ptrdiff_t(i / 4) * destinationWidth + (i % 4)];
        const uint32_t value = values[(bits >> (3 * i)) & 7];
        // Mask 0x00FFFFFF with shift 0 sets alpha and keeps the colour. Mask 0 with shift 24 puts
        // the value in red and clears the rest. Mask 0x00FFFFFF with shift 16 ORs it into green,
        // which must already be zero.
        pixel = (pixel & keepMask) | ((~keepMask & (value << 24)) >> shift);
    }
}

void DecompressDXT1(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination)
{
    ForEachBlock(blocksX, blocksY, destinationWidth, source, destination, 8,
                 [&](uint32_t* out, const uint8_t* block) { DecodeColorBlock(out, block, destinationWidth, true); });
}

void DecompressDXT3(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination)
{
    ForEachBlock(blocksX, blocksY, destinationWidth, source, destination, 16,
                 [&](uint32_t* out, const uint8_t* block)
                 {
                     // The colour half follows the 8 alpha bytes, yet is decoded first, since it
                     // overwrites the alpha byte.
                     DecodeColorBlock(out, block + 8, destinationWidth, false);
                     DecodeExplicitAlpha(out, block, destinationWidth);
                 });
}

void DecompressDXT5(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination)
{
    ForEachBlock(blocksX, blocksY, destinationWidth, source, destination, 16,
                 [&](uint32_t* out, const uint8_t* block)
                 {
                     DecodeColorBlock(out, block + 8, destinationWidth, false);
                     DecodeAlpha3BitLinear(out, AsAlphaBlock(block), destinationWidth, 0x00FFFFFFu, 0);
                 });
}

void DecompressBC45(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination,
                    bool bc5)
{
    ForEachBlock(blocksX, blocksY, destinationWidth, source, destination, bc5 ? 16 : 8,
                 [&](uint32_t* out, const uint8_t* block)
                 {
                     // The red pass clears the other channels, whatever the destination held
                     // before. The green pass relies on that, as it only ORs its value in.
                     DecodeAlpha3BitLinear(out, AsAlphaBlock(block), destinationWidth, 0, 24);
                     if (bc5)
                         DecodeAlpha3BitLinear(out, AsAlphaBlock(block + 8), destinationWidth, 0x00FFFFFFu, 16);
                 });
}

bool DecompressNativeTextureFormat(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
                                   const uint32_t* source, int destinationWidth, int destinationHeight,
                                   uint32_t* destination)
{
    (void)destinationHeight;
    // A width of 5 needs 2 blocks. Zero or negative sizes give no blocks: nothing is written, but
    // a known format still returns true.
    const int blocksX = width > 0 ? (width + 3) / 4 : 0;
    const int blocksY = height > 0 ? (height + 3) / 4 : 0;
    switch (sourceFormat)
    {
    case kTexFormatDXT1:
        DecompressDXT1(blocksX, blocksY, destinationWidth, source, destination);
        return true;
    case kTexFormatDXT3:
        DecompressDXT3(blocksX, blocksY, destinationWidth, source, destination);
        return true;
    case kTexFormatDXT5:
        DecompressDXT5(blocksX, blocksY, destinationWidth, source, destination);
        return true;
    case kTexFormatBC6H:
        DecompressBC6H(blocksX, blocksY, destinationWidth, source, destination, destinationFormat);
        return true;
    case kTexFormatBC7:
        DecompressBC7(blocksX, blocksY, destinationWidth, source, destination);
        return true;
    case kTexFormatBC4:
        DecompressBC45(blocksX, blocksY, destinationWidth, source, destination, false);
        return true;
    case kTexFormatBC5:
        DecompressBC45(blocksX, blocksY, destinationWidth, source, destination, true);
        return true;
    default:
        return false;
    }
}

bool DecompressNativeTextureFormatExactly(TextureFormat sourceFormat, TextureFormat destinationFormat, int width,
                                          int height, const uint32_t* source, uint8_t* destination)
{
    if (width <= 0 || height <= 0)
        return false;
    // With whole blocks on both sides the decoder writes exactly the image, so no strip is needed.
    if (width % 4 == 0 && height % 4 == 0)
        return DecompressNativeTextureFormat(sourceFormat, destinationFormat, width, height, source, width, height,
                                             reinterpret_cast<uint32_t*>(destination));
    const int paddedWidth = (width + 3) & ~3;
    // The strip is sized by the destination format, while all decoders but BC6H write 4 bytes per
    // pixel whatever it says; for those, pass a 4-byte format. A 5 x 6 image in RGBA32 has rows of
    // 20 bytes, strip rows of 32 and a strip of 128.
    const size_t pixelBytes = size_t(GetBytesFromTextureFormat(destinationFormat));
    const size_t rowBytes = size_t(width) * pixelBytes, stripRowBytes = size_t(paddedWidth) * pixelBytes;
    const size_t blockRowBytes = size_t(CalculateImageSize(width, 4, sourceFormat));
    dynamic_array<uint8_t> strip(kMemTempAlloc);
    if (!strip.resize_uninitialized(stripRowBytes * 4))
        return false;
    const uint8_t* blocks = reinterpret_cast<const uint8_t*>(source);
    for (int y = 0; y < height; y += 4, blocks += blockRowBytes)
    {
        // Success depends on the source format alone, so a failure shows on the first strip,
        // before any row is copied out.
        if (!DecompressNativeTextureFormat(sourceFormat, destinationFormat, width, 4,
                                           reinterpret_cast<const uint32_t*>(blocks), paddedWidth, 4,
                                           reinterpret_cast<uint32_t*>(strip.data())))
            return false;
        // The second test drops the padding rows: at height 6 the second strip yields only rows 4
        // and 5.
        for (int row = 0; row < 4 && y + row < height; ++row)
            memcpy(destination + size_t(y + row) * rowBytes, strip.data() + size_t(row) * stripRowBytes, rowBytes);
    }
    return true;
}

bool DecompressNativeTextureFormatWithMipLevel(TextureFormat sourceFormat, TextureFormat destinationFormat, int width,
                                               int height, int mipLevel, const uint32_t* source, int destinationWidth,
                                               int destinationHeight, uint32_t* destination)
{
    (void)mipLevel;
    // The level number selects nothing: width, height and source must already be those of the mip
    // level itself.
    return DecompressNativeTextureFormat(sourceFormat, destinationFormat, width, height, source, destinationWidth,
                                         destinationHeight, destination);
}
