#pragma once
// Byte sizes of images and of packed mip chains, and CPU mip generation. A packed chain holds level
// 0, then level 1, down to 1 x 1, each level whole with nothing between them; each level of a volume
// holds its slices one after another. The size functions are pure arithmetic, allocation-free and
// callable from any thread; they take any format value (an unknown one counts 0 bytes a pixel).
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

// Bytes of one width x height image; 0 for a size <= 0 and for the crunched formats, whose size is
// only known once they are unpacked. Sides above 2^26 count as 2^26, so the result never overflows.
int64_t CalculateImageSize(int width, int height, TextureFormat format);
// As CalculateImageSize, with 24-bit pixels counted as 32-bit ones, as graphics hardware keeps them.
int64_t CalculateImageSizeForTypicalGPU(int width, int height, TextureFormat format);
// Levels of a full chain: 1 + the highest set bit of the largest side; 0 when all are 0.
int CalculateMipMapCount3D(int width, int height, int depth);
// Bytes of the full 2D chain down to 1 x 1; 0 when a side is 0.
int64_t CalculateImageMipMapSize(int width, int height, TextureFormat format);
// Byte offset of level mipLevel in a packed 2D chain.
int64_t CalculateMipMapOffset(int width, int height, TextureFormat format, int mipLevel);
// Bytes of one level: max(side >> level, 1) each way (shift modulo 32), the format's rules applied.
int64_t CalculateImageMipLevelSize(int width, int height, TextureFormat format, unsigned level);
// Index of the highest set bit of a positive value; -1 for 0.
int HighestBit(uint32_t value);

// Fills levels 1 and below of the packed chain at data from level 0 already in place, by bilinear
// halving; slices of a volume are averaged in pairs (an odd last slice does not contribute). Formats
// the blitters do not handle (the compressed ones) are left untouched.
void CreateMipMap(uint8_t* data, int width, int height, int depth, TextureFormat format);
