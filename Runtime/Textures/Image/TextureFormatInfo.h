#pragma once
// How one uncompressed format lays out a pixel, for the blitters. Integer formats describe each
// channel by bit count, shift (in the pixel read as a little-endian integer) and mask; float and
// half formats by presence, component index and 1 << index. A missing channel is all zeros.
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

struct TextureFormatChannel
{
    uint32_t bits;  // or present, for float and half formats
    uint32_t shift; // or component index
    uint32_t mask;
};

struct TextureFormatInfo
{
    bool isInteger;
    bool isFloat;
    bool isHalf;
    int bytesPerPixel;
    TextureFormatChannel intensity;
    TextureFormatChannel alpha;
    TextureFormatChannel red;
    TextureFormatChannel green;
    TextureFormatChannel blue;
};

// The record of a format; every value without a record of its own (4 included) gives RGBA8888's.
const TextureFormatInfo& GetTextureFormatInfo(TextureFormat format);
