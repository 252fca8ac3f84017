#pragma once
// Expanding block-compressed texture data into plain pixels, for devices that cannot sample a
// format and for CPU reads of compressed textures. The decoders write whole 4 x 4 blocks with a row
// pitch of the destination width in pixels, so the destination holds ceil(width / 4) x 4 columns and
// ceil(height / 4) x 4 rows; callers wanting exact sizes decode into a padded image and clip it.
// Output is RGBA32 bytes (R, G, B, A). Pure functions of their arguments: any thread.
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// A block-compressed or device-specific compressed format the running device cannot sample.
bool NeedToDecompressTextureFormat(TextureFormat format);
// One console line saying which family of compressed format is expanded on the CPU.
void PrintWarningAboutDecompressingTexture(TextureFormat format);

// Decodes one image of DXT1, DXT3, DXT5, BC4, BC5, BC6H or BC7 blocks into destination (row pitch
// destinationWidth pixels). False, and nothing written, for every other format (crunched data is
// unpacked to DXT first). The destination format matters only for BC6H; the height is not used.
bool DecompressNativeTextureFormat(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
                                   const uint32_t* source, int destinationWidth, int destinationHeight,
                                   uint32_t* destination);
// Decodes one image of width x height pixels into destination at exactly that size, rows width
// pixels apart (GetBytesFromTextureFormat(destinationFormat) bytes each): sides that are not whole
// blocks are decoded one block row at a time into room of their own, and only the image's pixels
// are copied out. False, and nothing written, where DecompressNativeTextureFormat gives false.
bool DecompressNativeTextureFormatExactly(TextureFormat sourceFormat, TextureFormat destinationFormat, int width,
                                          int height, const uint32_t* source, uint8_t* destination);
bool DecompressNativeTextureFormatWithMipLevel(TextureFormat sourceFormat, TextureFormat destinationFormat, int width,
                                               int height, int mipLevel, const uint32_t* source, int destinationWidth,
                                               int destinationHeight, uint32_t* destination);

void DecompressDXT1(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination);
void DecompressDXT3(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination);
void DecompressDXT5(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination);
// BC6H (unsigned) to RGBAHalf or RGBAFloat pixels by the destination format, to RGBA32 bytes for
// any other value (channels clamped to [0, 1]).
void DecompressBC6H(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination,
                    TextureFormat destinationFormat);
void DecompressBC7(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination);
// BC4 gives (v, 0, 0, 0); BC5 (bc5 true) gives (r, g, 0, 0).
void DecompressBC45(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination,
                    bool bc5);

// The 8-byte alpha block of DXT5 and BC4: two endpoints and 48 bits of 3-bit indices.
struct DXTAlphaBlock3BitLinear
{
    uint8_t alpha0;
    uint8_t alpha1;
    uint8_t indices[6];
};
// Each of the block's 16 pixels becomes (pixel & keepMask) | ((~keepMask & (value << 24)) >> shift).
void DecodeAlpha3BitLinear(uint32_t* destination, const DXTAlphaBlock3BitLinear& block, int destinationWidth,
                           uint32_t keepMask, uint32_t shift);
