// BC7 blocks: eight modes of one to three subsets, with partitions, rotations, index selection,
// p-bits and weighted interpolation, as the block-compression definition gives them.
#include <cstddef>
#include <cstring>
#include <utility>

#include "Runtime/Textures/BlockBitReader.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Field widths of one mode, in the order the decoder reads them up to the alpha endpoints. A width
// of 0 means the field is absent, and reading it yields 0 without moving the reader.
struct ModeInfoBC7
{
    uint8_t subsets;
    uint8_t partitionBits;
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t colorBits;
    // With 0 the mode stores no alpha and its pixels get 255.
    uint8_t alphaBits;
    // Each endpoint has its own p-bit. When this is 0 and sharedPBits is set, the two endpoints of
    // a subset share one.
    uint8_t endpointPBits;
    uint8_t sharedPBits;
    uint8_t indexBits;
    // When nonzero, colour and alpha use separate index sets; otherwise one index serves both.
    uint8_t secondaryIndexBits;
};

// The row number is the mode number, so the order matters. Each row must fill 128 bits: mode 6
// takes 7 mode bits, 56 endpoint bits, 2 p-bits and 63 index bits.
const ModeInfoBC7 ms_aInfoBC7[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Two-subset shapes: bit i is the subset of pixel i.
const uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Rows list the subset of each pixel in row-major order. Mode 0 has only 4 partition bits and
// reaches the first 16 rows; mode 2 can reach all 64.
const uint8_t kPartitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

// Anchor pixels: of subset 1 in two-subset shapes, and of subsets 1 and 2 in three-subset ones.
const uint8_t kAnchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2, 2, 8,
                              8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8, 2, 2,
                              2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15};
// Each entry must name a pixel that its shape puts in that subset. In shape 0, pixel 3 is in
// subset 1 and pixel 15 in subset 2, matching the first entries here and in the next table.
const uint8_t kAnchor3a[64] = {3,  3,  15, 15, 8, 3,  15, 15, 8,  8,  6, 6,  6, 5,  3, 3,  3,  3,  8,  15, 3,  3,
                               6,  10, 5,  8,  8, 6,  8,  5,  15, 15, 8, 15, 3, 5,  6, 10, 8,  15, 15, 3,  15, 5,
                               15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5, 10, 5, 10, 8, 13, 15, 12, 3,  3};
const uint8_t kAnchor3b[64] = {15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
                               15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
                               3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

using blockbits::BitReader;

// The table has one weight for each index of the given width, so index and width must be passed on
// together. Widths other than 2 and 3 get the 4-bit table.
const uint8_t* Weights(unsigned bits)
{
    return bits == 2 ? blockbits::kWeights2 : bits == 3 ? blockbits::kWeights3 : blockbits::kWeights4;
}

// Blends two endpoint values in 64ths with rounding: 0 and 255 at weight 21 give (21 * 255 + 32)
// >> 6 = 84. The weight must not exceed 64, as the subtraction is unsigned.
unsigned Interpolate(unsigned e0, unsigned e1, unsigned weight)
{
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

// Widens to 8 bits by repeating the top bits in the gap below, so that full scale stays full
// scale: 5-bit 0x1F becomes 0xF8 | 0x07 = 0xFF, and 0x11 becomes 0x88 | 0x04 = 0x8C. An 8-bit
// value comes out unchanged.
unsigned Unquantize(unsigned value, unsigned bits)
{
    value <<= 8 - bits;
    return (value | (value >> bits)) & 0xFF;
}

void Fill(uint8_t out[16][4], uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    for (int i = 0; i < 16; ++i)
        out[i][0] = r, out[i][1] = g, out[i][2] = b, out[i][3] = a;
}

// Decodes one block into 16 RGBA byte quadruples, row-major.
void DecodeBC7Block(uint8_t out[16][4], const uint8_t* block)
{
    // No mode bit is set in the first byte, and __builtin_ctz is undefined for 0, so this test
    // must come first. Such a block becomes transparent black, unlike the opaque black of an
    // overrun.
    if (block[0] == 0)
    {
        Fill(out, 0, 0, 0, 0);
        return;
    }
    // The mode is the number of zero bits below the lowest set bit: 0x40 gives 6. A nonzero byte
    // keeps it within 0 to 7, the rows of the table.
    const unsigned mode = unsigned(__builtin_ctz(block[0]));
    const ModeInfoBC7& info = ms_aInfoBC7[mode];
    BitReader bits(block);
    // Skips the zeros and the set bit that ends them.
    bits.GetBits(mode + 1);
    const unsigned partition = bits.GetBits(info.partitionBits);
    const unsigned rotation = bits.GetBits(info.rotationBits);
    const unsigned indexSelection = bits.GetBits(info.indexSelectionBits);

    const unsigned endpoints = info.subsets * 2u;
    unsigned e[6][4] = {};
    // The stream holds red for all endpoints, then green, then blue, so the channel must be the
    // outer loop.
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned i = 0; i < endpoints; ++i)
            e[i][c] = bits.GetBits(info.colorBits);
    // The 255 is already a final 8-bit value, which is why later steps touch alpha only when
    // alphaBits is nonzero.
    for (unsigned i = 0; i < endpoints; ++i)
        e[i][3] = info.alphaBits ? bits.GetBits(info.alphaBits) : 255;

    unsigned colorPrecision = info.colorBits, alphaPrecision = info.alphaBits;
    // P-bits follow all the endpoint values in the stream, so they are collected first and then
    // added to each channel.
    if (info.endpointPBits || info.sharedPBits)
    {
        unsigned p[6];
        if (info.endpointPBits)
            for (unsigned i = 0; i < endpoints; ++i)
                p[i] = bits.GetBit();
        else
            for (unsigned s = 0; s < info.subsets; ++s)
                p[2 * s] = p[2 * s + 1] = bits.GetBit();
        // The p-bit becomes the new lowest bit: a 4-bit 10 with p-bit 1 turns into the 5-bit 21.
        for (unsigned i = 0; i < endpoints; ++i)
        {
            for (unsigned c = 0; c < 3; ++c)
                e[i][c] = (e[i][c] << 1) | p[i];
            // Without this test the fixed 255 would turn into 510 or 511.
            if (info.alphaBits)
                e[i][3] = (e[i][3] << 1) | p[i];
        }
        // The widths must grow with the values, or Unquantize would shift them too far.
        ++colorPrecision;
        if (info.alphaBits)
            ++alphaPrecision;
    }
    for (unsigned i = 0; i < endpoints; ++i)
    {
        for (unsigned c = 0; c < 3; ++c)
            e[i][c] = Unquantize(e[i][c], colorPrecision);
        if (info.alphaBits)
            e[i][3] = Unquantize(e[i][3], alphaPrecision);
    }

    // Subset 0 has its anchor at pixel 0 in every shape, so that entry stays zero and only the
    // others need a table.
    unsigned subsetOf[16], anchors[3] = {0, 0, 0};
    for (unsigned i = 0; i < 16; ++i)
        subsetOf[i] = info.subsets == 1   ? 0
                      : info.subsets == 2 ? (kPartitions2[partition] >> i) & 1u
                                          : kPartitions3[partition][i];
    if (info.subsets == 2)
        anchors[1] = kAnchor2[partition];
    else if (info.subsets == 3)
        anchors[1] = kAnchor3a[partition], anchors[2] = kAnchor3b[partition];

    // The anchor of each subset is stored one bit short, with its top bit taken as zero. A mode 1
    // block has two subsets and so uses 16 * 3 - 2 = 46 bits here.
    unsigned index[16], secondary[16] = {};
    for (unsigned i = 0; i < 16; ++i)
        index[i] = bits.GetBits(i == anchors[subsetOf[i]] ? info.indexBits - 1u : info.indexBits);
    // The second set starts only after the whole first one. It exists only in modes 4 and 5, which
    // have a single subset, so pixel 0 is its one anchor.
    if (info.secondaryIndexBits)
        for (unsigned i = 0; i < 16; ++i)
            secondary[i] = bits.GetBits(i == 0 ? info.secondaryIndexBits - 1u : info.secondaryIndexBits);
    // Checked before any pixel is built, since fields past the end were read as zeros.
    if (bits.Overrun())
    {
        Fill(out, 0, 0, 0, 255);
        return;
    }

    for (unsigned i = 0; i < 16; ++i)
    {
        const unsigned* e0 = e[2 * subsetOf[i]];
        const unsigned* e1 = e[2 * subsetOf[i] + 1];
        unsigned colorIndex = index[i], alphaIndex = index[i];
        unsigned colorBits = info.indexBits, alphaBits = info.indexBits;
        if (info.secondaryIndexBits)
        {
            // The second index set gives alpha, or colour when the selection bit swaps them.
            alphaIndex = secondary[i];
            alphaBits = info.secondaryIndexBits;
            // Only mode 4 stores this bit. The widths are swapped with the indices so that each
            // still selects its own weight table: colour then uses 3 bits and alpha 2.
            if (indexSelection)
            {
                std::swap(colorIndex, alphaIndex);
                std::swap(colorBits, alphaBits);
            }
        }
        unsigned px[4];
        for (unsigned c = 0; c < 3; ++c)
            px[c] = Interpolate(e0[c], e1[c], Weights(colorBits)[colorIndex]);
        px[3] = info.alphaBits ? Interpolate(e0[3], e1[3], Weights(alphaBits)[alphaIndex]) : 255;
        // Done after interpolation, so each channel has used its own endpoints and indices.
        // Rotation 1 exchanges alpha with red, 2 with green and 3 with blue.
        if (rotation != 0)
            std::swap(px[3], px[rotation - 1]);
        for (unsigned c = 0; c < 4; ++c)
            out[i][c] = uint8_t(px[c]);
    }
}
} // namespace

// Writes whole 4x4 blocks without clipping, so the destination must hold blocksX * 4 by blocksY *
// 4 pixels; destinationWidth is the row length in pixels.
void DecompressBC7(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination)
{
    const uint8_t* block = reinterpret_cast<const uint8_t*>(source);
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, block += 16)
        {
            uint8_t pixels[16][4];
            DecodeBC7Block(pixels, block);
            // The top-left pixel of this block; the cast keeps the row product out of int.
            uint32_t* out = destination + ptrdiff_t(by) * 4 * destinationWidth + bx * 4;
            for (int i = 0; i < 16; ++i)
                std::memcpy(out + ptrdiff_t(i / 4) * destinationWidth + i % 4, pixels[i], 4);
        }
}
