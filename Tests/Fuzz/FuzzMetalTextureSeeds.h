#pragma once
// Seeds of FuzzMetalTextureUpload: a texture payload as stored data gives it to the Metal device.
// Layout: dimension (u8: 0 2D, 1 cube, 2 3D, 3 2D array, 4 cube array), texture format (u8),
// width, height and depth or slices (u16 each), mip count (i8), colour space (u8), the cube's
// face size (u32), then a partial upload's x and y (i16 each), width, height and level (u8
// each), and the texels.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
struct MetalTextureSeedHeader
{
    uint8_t dimension, format;
    uint16_t width, height, depth;
    int8_t mips;
    uint8_t colorSpace;
    uint32_t faceSize;
    int16_t subX, subY;
    uint8_t subWidth, subHeight, subLevel;
};

inline Bytes MetalTextureSeed(const MetalTextureSeedHeader& h, size_t texelBytes)
{
    Bytes seed;
    Append(seed, h.dimension);
    Append(seed, h.format);
    Append(seed, h.width);
    Append(seed, h.height);
    Append(seed, h.depth);
    Append(seed, h.mips);
    Append(seed, h.colorSpace);
    Append(seed, h.faceSize);
    Append(seed, h.subX);
    Append(seed, h.subY);
    Append(seed, h.subWidth);
    Append(seed, h.subHeight);
    Append(seed, h.subLevel);
    for (size_t i = 0; i < texelBytes; ++i)
        seed.push_back(uint8_t(i * 29 + 3));
    return seed;
}

// The bytes of one slice's packed mip chain (a volume's layers halving with its levels).
inline size_t MetalTextureChainBytes(int format, int width, int height, int depth, int mips, bool volume)
{
    size_t bytes = 0;
    for (int mip = 0; mip < mips; ++mip)
        bytes +=
            size_t(CalculateImageSize(std::max(width >> mip, 1), std::max(height >> mip, 1), TextureFormat(format))) *
            size_t(volume ? std::max(depth >> mip, 1) : 1);
    return bytes;
}

// Every texture format in every dimension with its full chain of levels and the bytes it needs,
// then payloads that claim more than they hold.
inline void WriteMetalTextureSeeds(const std::string& folder)
{
    const char* const kDimensions[] = {"2d", "cube", "3d", "array", "cubearray"};
    for (uint8_t dimension = 0; dimension < 5; ++dimension)
        for (int format = 1; format < kTexFormatCount; ++format)
        {
            const int depth = dimension == 2 ? 4 : dimension == 3 ? 3 : dimension == 4 ? 12 : 1;
            const int slices = dimension == 1 ? 6 : dimension >= 3 ? depth : 1;
            const size_t chain = MetalTextureChainBytes(format, 8, 8, depth, 4, dimension == 2);
            if (chain == 0)
                continue;
            const MetalTextureSeedHeader header{
                dimension, uint8_t(format), 8, 8, uint16_t(depth), 4, uint8_t(format % 2), uint32_t(chain), 2, 1, 4, 2,
                1};
            WriteSeed(folder, std::string(kDimensions[dimension]) + "-format" + std::to_string(format),
                      MetalTextureSeed(header, chain * size_t(slices)));
        }
    // More levels than the size has, a side past Metal's largest, faces shorter than they claim, a
    // cube array of part of a cube, a region outside the texture and a level count of -1.
    WriteSeed(folder, "too-many-levels", MetalTextureSeed({0, kTexFormatRGBA32, 4, 4, 1, 9, 0, 0, 0, 0, 1, 1, 0}, 400));
    WriteSeed(folder, "too-wide", MetalTextureSeed({0, kTexFormatAlpha8, 20000, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0}, 20000));
    WriteSeed(folder, "short-faces",
              MetalTextureSeed({1, kTexFormatRGBA32, 4, 4, 1, 1, 0, 1000, 0, 0, 1, 1, 0}, 6 * 64));
    WriteSeed(folder, "partial-cube-array",
              MetalTextureSeed({4, kTexFormatRGBA32, 4, 4, 7, 1, 0, 0, 0, 0, 1, 1, 0}, 7 * 64));
    WriteSeed(folder, "region-outside",
              MetalTextureSeed({0, kTexFormatRGBA32, 4, 4, 1, 1, 0, 0, 3, -2, 200, 9, 5}, 64));
    WriteSeed(folder, "negative-levels", MetalTextureSeed({0, kTexFormatDXT5, 8, 8, 1, -1, 1, 0, 0, 0, 4, 4, 0}, 64));
}
} // namespace fuzz
