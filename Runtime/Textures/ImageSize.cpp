/*
 * Works out how many bytes images and packed mip chains take, and fills the lower levels of a
 * chain on the CPU. The sizes rest on one format table: chain totals and level offsets add up its
 * results over sides that halve and stop at 1. The mip builder walks memory by its own pixel-size
 * arithmetic, so it meets those offsets only for 2D images that the table counts at the same bytes
 * a pixel.
 */
#include "Runtime/Textures/ImageSize.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Textures/Image.h"

namespace
{
// Rounds up to whole blocks: 5 pixels in blocks of 4 give (5 + 3) / 4 = 2. The sum is taken in 64
// bits so that a side near the int limit cannot wrap.
int64_t BlocksOf(int size, int block)
{
    return (int64_t(size) + block - 1) / block;
}

// Side of the square ASTC block, or 0 for other formats. The index is the distance from the 4x4
// value, so both enum ranges must stay contiguous and in the order of kSides: 4 past the first
// gives 10.
int AstcBlockSize(TextureFormat format)
{
    static const int kSides[6] = {4, 5, 6, 8, 10, 12};
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGB_12x12)
        return kSides[format - kTexFormatASTC_RGB_4x4];
    if (format >= kTexFormatASTC_RGBA_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return kSides[format - kTexFormatASTC_RGBA_4x4];
    return 0;
}

int LevelSide(int side, unsigned level)
{
    // The mask keeps the shift below 32, where it is defined; max holds a finished side at 1, so 5
    // goes 5, 2, 1, 1.
    return std::max(side >> (level & 31u), 1);
}

// Leaves in dst the mean of the two slices, taken per stored half, float or byte. Bytes round
// down: 3 and 4 give 7 >> 1 = 3.
void AverageSlices(uint8_t* dst, const uint8_t* other, int64_t pixels, int bytes, TextureFormat format)
{
    if (IsHalfTextureFormat(format))
    {
        const int64_t count = pixels * (bytes / 2);
        uint16_t* d = reinterpret_cast<uint16_t*>(dst);
        const uint16_t* s = reinterpret_cast<const uint16_t*>(other);
        for (int64_t i = 0; i < count; ++i)
            d[i] = FloatToHalfConverter::Convert((HalfToFloat(d[i]) + HalfToFloat(s[i])) * 0.5f);
    }
    else if (IsFloatTextureFormat(format))
    {
        const int64_t count = pixels * (bytes / 4);
        float* d = reinterpret_cast<float*>(dst);
        const float* s = reinterpret_cast<const float*>(other);
        for (int64_t i = 0; i < count; ++i)
            d[i] = (d[i] + s[i]) * 0.5f;
    }
    else
    {
        const int64_t count = pixels * bytes;
        for (int64_t i = 0; i < count; ++i)
            dst[i] = uint8_t((unsigned(dst[i]) + unsigned(other[i])) >> 1);
    }
}

// One bilinear halving; a format the blitters do not handle gives views without data, and the
// blit does nothing.
void HalveSlice(uint8_t* src, int width, int height, uint8_t* dst, int newWidth, int newHeight, int bytes,
                TextureFormat format)
{
    const ImageReference from(width, height, width * bytes, format, src);
    ImageReference to(newWidth, newHeight, newWidth * bytes, format, dst);
    to.BlitImage(from, ImageReference::kBlitModeBilinear);
}
} // namespace

int HighestBit(uint32_t value)
{
    // __builtin_clz is undefined for 0, hence the separate answer. For 5 it counts 29 leading
    // zeros, giving bit 2.
    return value == 0 ? -1 : 31 - __builtin_clz(value);
}

int64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Sides past any real image are counted at this size, so that no row of the table can overflow
    // 64 bits (16 bytes a pixel of two 31-bit sides would); the size is still far past every limit.
    const int kLargestCountedSide = 1 << 26;
    width = std::min(width, kLargestCountedSide);
    height = std::min(height, kLargestCountedSide);
    const int64_t w = width, h = height;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatBC4:
    case kTexFormatATC_RGB4:
        // Partly covered blocks are stored whole: 5 x 5 takes 2 x 2 blocks, 32 bytes.
        return 8 * BlocksOf(width, 4) * BlocksOf(height, 4);
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatBC6H:
    case kTexFormatBC7:
    case kTexFormatBC5:
    case kTexFormatATC_RGBA8:
        return 16 * BlocksOf(width, 4) * BlocksOf(height, 4);
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // Small images count as at least 16 x 8 pixels here and 8 x 8 in the next case, 32 bytes
        // either way.
        return (2 * std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return (4 * std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) + 7) / 8;
    case kTexFormatETC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
    case kTexFormatETC_RGB4_3DS:
        // Clamped to one block but not rounded up to whole blocks.
        return (4 * std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) + 7) / 8;
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
    case kTexFormatETC_RGBA8_3DS:
        return std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4);
    case kTexFormatUnnamed21:
        return w * h * 2;
    default:
        break;
    }
    // An ASTC block takes 16 bytes whatever its side: 10 x 10 pixels need 64 bytes in 6 x 6
    // blocks.
    if (const int n = AstcBlockSize(format))
        return 16 * BlocksOf(width, n) * BlocksOf(height, n);
    return h * w * GetBytesFromTextureFormat(format);
}

int64_t CalculateImageSizeForTypicalGPU(int width, int height, TextureFormat format)
{
    if (format == kTexFormatRGB24 || format == kTexFormatBGR24)
        format = kTexFormatARGB32;
    return CalculateImageSize(width, height, format);
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    const int largest = std::max(std::max(width, height), depth);
    return largest <= 0 ? 0 : HighestBit(uint32_t(largest)) + 1;
}

int64_t CalculateImageMipLevelSize(int width, int height, TextureFormat format, unsigned level)
{
    return CalculateImageSize(LevelSide(width, level), LevelSide(height, level), format);
}

int64_t CalculateImageMipMapSize(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    // The longer side sets the length of the chain while the shorter waits at 1. A 4 x 2 image at
    // 4 bytes a pixel sums 32 + 8 + 4 = 44.
    const int last = HighestBit(uint32_t(std::max(width, height)));
    int64_t total = 0;
    for (int level = 0; level <= last; ++level)
        total += CalculateImageMipLevelSize(width, height, format, unsigned(level));
    return total;
}

int64_t CalculateMipMapOffset(int width, int height, TextureFormat format, int mipLevel)
{
    if (width <= 0 || height <= 0)
        return 0;
    int64_t offset = 0;
    // Level 0 adds nothing; level 2 of a 4 x 2 image at 4 bytes a pixel starts at 32 + 8 = 40.
    for (int level = 0; level < mipLevel; ++level)
        offset += CalculateImageMipLevelSize(width, height, format, unsigned(level));
    return offset;
}

void CreateMipMap(uint8_t* data, int width, int height, int depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        WarningString(Format("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height).c_str());
        return;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    // Levels to make, not counting level 0: 8 x 4 x 1 makes 3.
    const int levels = std::max(std::max(HighestBit(uint32_t(width)), HighestBit(uint32_t(height))),
                                HighestBit(uint32_t(std::max(depth, 1))));
    uint8_t* scratch = nullptr;
    uint8_t* level = data;
    int w = width, h = height, d = std::max(depth, 1);
    for (int i = 0; i < levels; ++i)
    {
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        uint8_t* next = level + int64_t(w) * bytes * h * d;
        if (d < 2)
            HalveSlice(level, w, h, next, nw, nh, bytes, format);
        else
        {
            // Sized for the first volume level, the largest of those that follow.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(TAVLO_MALLOC(kMemTempAlloc, size_t(nw) * bytes * nh + bytes));
            const int64_t srcSlice = int64_t(w) * bytes * h, dstSlice = int64_t(nw) * bytes * nh;
            // With nd = d / 2, slice 2s + 1 exists for each s: 5 slices give the pairs 0, 1 and 2,
            // 3.
            for (int s = 0; s < nd; ++s)
            {
                uint8_t* out = next + s * dstSlice;
                HalveSlice(level + 2 * s * srcSlice, w, h, out, nw, nh, bytes, format);
                HalveSlice(level + (2 * s + 1) * srcSlice, w, h, scratch, nw, nh, bytes, format);
                AverageSlices(out, scratch, int64_t(nw) * nh, bytes, format);
            }
        }
        // The level just written is the source of the next, so the order cannot change.
        level = next;
        w = nw, h = nh, d = nd;
    }
    if (scratch != nullptr)
        TAVLO_FREE(kMemTempAlloc, scratch);
}
