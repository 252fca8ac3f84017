/*
 * Handles textures in units of compressed blocks: packs RGBA pixels into DXT1 or DXT5, unpacks a
 * Crunch stream into DXT mip chains, and copies blocks between surfaces without decoding them. It
 * also turns decoded DXT5nm pixels into plain normal maps. The block copies take their pitches
 * from shared size helpers that round partial blocks up. The caller supplies the output memory
 * except for Crunch, where the buffer is allocated here and handed over on success.
 */
#include "Runtime/Textures/BlockCompression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include "Kits/Crunch/CrunchDecompressor.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"

namespace
{
// Formats not listed count as 16 bytes, so another 8-byte format has to be added here or copies
// will use twice the right pitch.
int CompressedBlockBytes(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatBC4:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return 8;
    default:
        return 16;
    }
}

int CompressedBlockEdge(TextureFormat format)
{
    static const int kSides[6] = {4, 5, 6, 8, 10, 12};
    // The subtraction relies on the six sizes of each ASTC family being consecutive and ascending,
    // in the order of kSides.
    if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGB_12x12)
        return kSides[format - kTexFormatASTC_RGB_4x4];
    if (format >= kTexFormatASTC_RGBA_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        return kSides[format - kTexFormatASTC_RGBA_4x4];
    return 4;
}

// Rounds up, so 5 pixels with an edge of 4 take 2 blocks; zero or negative sizes take none.
// Widening first keeps the sum from overflowing.
int64_t BlocksOf(int size, int edge)
{
    return size > 0 ? (int64_t(size) + edge - 1) / edge : 0;
}

// Where each of a block's four columns and rows comes from when the image has only n real ones
// (row n - 1 of the table): a partial block repeats its real columns and rows in this pattern.
constexpr int kPadColumn[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
// With three real rows the fourth repeats row 0, while a missing fourth column repeats column 1,
// so the two tables are not interchangeable.
constexpr int kPadRow[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 0}, {0, 1, 2, 3}};

// Logs and frees what DecompressCrunch holds at a failure.
uint8_t* FailCrunch(const char* message, crnd_unpack_context context, uint8_t* buffer, MemLabelIdentifier label)
{
    // Either pointer may be null, which lets each stage pass just what it holds. The label must be
    // the one the buffer was allocated with.
    if (buffer != nullptr)
        TAVLO_FREE(label, buffer);
    if (context != nullptr)
        crnd_unpack_end(context);
    ErrorString(message);
    return nullptr;
}
} // namespace

// The source is tightly packed RGBA of width * 4 bytes per row. Blocks are written one after
// another, row by row, so a 6 x 5 image gives 2 x 2 blocks.
void FastCompressImage(int width, int height, const uint8_t* source, uint8_t* destination, bool dxt5, bool dither)
{
    if (height < 1 || width < 1)
        return;
    const int blockBytes = dxt5 ? 16 : 8;
    const int mode = dither ? STB_DXT_DITHER : STB_DXT_NORMAL;
    uint8_t block[64];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = std::min(4, height - y);
        for (int x = 0; x < width; x += 4)
        {
            // A block at the edge reads only real pixels: at width 6 the second block has two
            // columns and takes them as 0, 1, 0, 1.
            const int* columnOf = kPadColumn[std::min(4, width - x) - 1];
            const int* rowOf = kPadRow[rows - 1];
            for (int r = 0; r < 4; ++r)
            {
                const uint8_t* row = source + (int64_t(y + rowOf[r]) * width + x) * 4;
                for (int c = 0; c < 4; ++c)
                    std::memcpy(block + (r * 4 + c) * 4, row + columnOf[c] * 4, 4);
            }
            stb_compress_dxt_block(destination, block, dxt5 ? 1 : 0, mode);
            destination += blockBytes;
        }
    }
}

// On success the caller owns the buffer and must free it with the same label; size and format then
// describe the result. On failure it returns null, and both may already have been changed.
uint8_t* DecompressCrunch(const uint8_t* data, size_t& size, TextureFormat& format, int mipCount, int width, int height,
                          int imageCount, MemLabelIdentifier label)
{
    const uint32_t dataSize = uint32_t(std::min<size_t>(size, UINT32_MAX));
    crnd_unpack_context context = crnd_unpack_begin(data, dataSize);
    // The library checks the structure size, so it must be set before the query.
    crn_texture_info info = {};
    info.m_struct_size = sizeof(info);
    if (!crnd_get_texture_info(data, dataSize, &info))
        return FailCrunch("Failed getting crunch texture info.", context, nullptr, label);
    // Only the DXT codes give a format whose chain size is known; any other would give a stride of 0.
    static const TextureFormat kFormats[3] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5};
    // These limits also guard array indices: the format selects from kFormats, and imageCount must
    // fit the destinations array.
    if (info.m_format > cCRNFmtDXT5 || context == nullptr || width <= 0 || height <= 0 || imageCount <= 0 ||
        imageCount > int(cCRNMaxFaces))
        return FailCrunch("Failed getting crunch texture info.", context, nullptr, label);
    format = kFormats[info.m_format];

    // Images lie one after another, each with its whole mip chain, so level n of image k starts at
    // k * stride plus the sizes of the levels before n.
    const int64_t stride = CalculateImageMipMapSize(width, height, format);
    const int64_t total = stride * imageCount;
    uint8_t* buffer =
        static_cast<uint8_t*>(malloc_internal(size_t(total), 16, label, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (buffer == nullptr)
        return FailCrunch("Failed unpacking crunch mip level.", context, nullptr, label);
    size = size_t(total);

    const uint32_t blockBytes = crnd_get_bytes_per_dxt_block(info.m_format);
    int w = width, h = height;
    int64_t offset = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        void* destinations[cCRNMaxFaces] = {};
        for (int k = 0; k < imageCount; ++k)
            destinations[k] = buffer + k * stride + offset;
        // Each image's slot ends at its stride: the level gets only what is left of it.
        const int64_t remaining = offset < stride ? stride - offset : 0;
        // Bytes in one row of blocks: a DXT1 level 10 pixels wide has 3 blocks and a pitch of 24.
        const uint32_t pitch = uint32_t((w + 3) / 4) * blockBytes;
        if (!crnd_unpack_level(context, destinations, uint32_t(std::min<int64_t>(remaining, UINT32_MAX)), pitch,
                               uint32_t(level)))
            return FailCrunch("Failed unpacking crunch mip level.", context, buffer, label);
        offset += CalculateImageSize(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    // The context has been given up by this call, so null is passed to keep FailCrunch from ending
    // it again.
    if (!crnd_unpack_end(context))
        return FailCrunch("Failed crunch end.", nullptr, buffer, label);
    return buffer;
}

void ConvertDXT5nmNormalMapToPlain(uint8_t* rgba, int pixelCount)
{
    for (int i = 0; i < pixelCount; ++i, rgba += 4)
    {
        // Both inputs are read before the pixel is overwritten in place, because x comes from
        // alpha, which becomes 255.
        const uint8_t x = rgba[3], y = rgba[1];
        const float nx = 2.0f * x / 255.0f - 1.0f, ny = 2.0f * y / 255.0f - 1.0f;
        const float underRoot = 1.0f - nx * nx - ny * ny;
        int z = 0;
        // Rounding or bad data can put x and y outside the unit circle. Both at 255 give 1 - 1 - 1
        // = -1, so z stays 0 and no negative root is taken.
        if (underRoot >= 0.0f)
            z = std::min(int(std::sqrt(underRoot) * 255.0f), 255);
        rgba[0] = x;
        rgba[2] = uint8_t(z);
        rgba[3] = 255;
    }
}

// Expects four bytes per pixel without row padding, as it passes on only the pixel count.
void ConvertDXT5nmNormalMapToPlain(ImageReference& image)
{
    if (image.GetImageData() != nullptr)
        ConvertDXT5nmNormalMapToPlain(image.GetImageData(), image.GetWidth() * image.GetHeight());
}

void BlitCopyCompressedImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                             uint8_t* destination, int destinationWidth, int destinationHeight, bool fillRest)
{
    const int blockBytes = CompressedBlockBytes(format), edge = CompressedBlockEdge(format);
    const int64_t sourcePitch = blockBytes * BlocksOf(sourceWidth, edge);
    const int64_t destinationPitch = blockBytes * BlocksOf(destinationWidth, edge);
    const int64_t sourceRows = BlocksOf(sourceHeight, edge), destinationRows = BlocksOf(destinationHeight, edge);
    // Compared in blocks, not pixels: with an edge of 4, a 7-pixel width fits a 5-pixel one, as
    // both take 2 blocks. Refusing here leaves the destination untouched.
    if (sourcePitch > destinationPitch || sourceRows > destinationRows)
    {
        ErrorString(Format("Compressed image copy into a smaller destination (%d x %d into %d x %d) refused.",
                           sourceWidth, sourceHeight, destinationWidth, destinationHeight)
                        .c_str());
        return;
    }
    for (int64_t row = 0; row < sourceRows; ++row)
    {
        uint8_t* out = destination + row * destinationPitch;
        std::memcpy(out, source + row * sourcePitch, size_t(sourcePitch));
        if (fillRest)
            std::memset(out + sourcePitch, 0, size_t(destinationPitch - sourcePitch));
    }
    // Rows below the copied ones are contiguous, so a single call clears them.
    if (fillRest)
        std::memset(destination + sourceRows * destinationPitch, 0,
                    size_t((destinationRows - sourceRows) * destinationPitch));
}

// The destination must be at least as large as the source in blocks. Blocks outside the copied
// area keep their content.
void BlitCopyCompressedDXT1ToDXT5(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                                  int destinationWidth, int destinationHeight)
{
    (void)destinationHeight;
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const int64_t blocksX = BlocksOf(sourceWidth, 4), blocksY = BlocksOf(sourceHeight, 4);
    const int64_t destinationPitch = BlocksOf(destinationWidth, 4) * 16;
    for (int64_t by = 0; by < blocksY; ++by)
    {
        uint8_t* out = destination + by * destinationPitch;
        for (int64_t bx = 0; bx < blocksX; ++bx, source += 8, out += 16)
        {
            // Sets both alpha endpoints to 255 and every index to 7, which stands for 255 when the
            // endpoints are equal, so the block is opaque. The colour half is copied unchanged.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source, 8);
        }
    }
}
