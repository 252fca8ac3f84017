// BC6H blocks, unsigned variant: fourteen modes of one or two regions, endpoints scattered over
// the block as each mode lays them out, transformed (delta) endpoints, unquantising and weighted
// interpolation to half values, as the block-compression definition gives them.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Textures/BlockBitReader.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// A run of endpoint bits: endpoint e (0, 1 region 0; 2, 3 region 1), channel c (r, g, b), bits
// first to last in the order they are stored.
struct Segment
{
    // A run with first above last is stored high bit first: {0, 0, 11, 10} sends the first bit
    // read to bit 11 and the next to bit 10.
    uint8_t endpoint, channel, first, last;
};

// One row describes a whole block layout. The bits have to add up to 128: mode 0 takes 2 mode
// bits, 75 endpoint bits, 5 shape bits and 46 index bits.
struct ModeInfoBC6H
{
    uint8_t mode;
    uint8_t regions;
    // Nonzero when endpoints 1 to 3 are stored as signed offsets from endpoint 0 rather than as
    // values of their own.
    uint8_t transformed;
    uint8_t endpointBits;
    // Width of the stored offsets for r, g and b, used for sign extension only when transformed is
    // set.
    uint8_t deltaBits[3];
    // Must match the initialised segments exactly: a left-over zero entry reads as a valid one-bit
    // run for bit 0 of endpoint 0 red, and would shift the fields after it.
    uint8_t segmentCount;
    // Listed in bitstream order, since the decoder reads straight through them; 23 is the longest
    // list, needed by modes 1 and 30.
    Segment segments[23];
};

// Rows are found by their mode field, not by position, so the two-region modes can stand before
// the one-region ones.
const ModeInfoBC6H ms_aInfoBC6H[14] = {
    {0,
     2,
     1,
     10,
     {5, 5, 5},
     19,
     {{2, 1, 4, 4},
      {2, 2, 4, 4},
      {3, 2, 4, 4},
      {0, 0, 0, 9},
      {0, 1, 0, 9},
      {0, 2, 0, 9},
      {1, 0, 0, 4},
      {3, 1, 4, 4},
      {2, 1, 0, 3},
      {1, 1, 0, 4},
      {3, 2, 0, 0},
      {3, 1, 0, 3},
      {1, 2, 0, 4},
      {3, 2, 1, 1},
      {2, 2, 0, 3},
      {2, 0, 0, 4},
      {3, 2, 2, 2},
      {3, 0, 0, 4},
      {3, 2, 3, 3}}},
    {1, 2, 1, 7, {6, 6, 6}, 23, {{2, 1, 5, 5}, {3, 1, 4, 4}, {3, 1, 5, 5}, {0, 0, 0, 6}, {3, 2, 0, 0}, {3, 2, 1, 1},
                                 {2, 2, 4, 4}, {0, 1, 0, 6}, {2, 2, 5, 5}, {3, 2, 2, 2}, {2, 1, 4, 4}, {0, 2, 0, 6},
                                 {3, 2, 3, 3}, {3, 2, 5, 5}, {3, 2, 4, 4}, {1, 0, 0, 5}, {2, 1, 0, 3}, {1, 1, 0, 5},
                                 {3, 1, 0, 3}, {1, 2, 0, 5}, {2, 2, 0, 3}, {2, 0, 0, 5}, {3, 0, 0, 5}}},
    {2,
     2,
     1,
     11,
     {5, 4, 4},
     18,
     {{0, 0, 0, 9},
      {0, 1, 0, 9},
      {0, 2, 0, 9},
      {1, 0, 0, 4},
      {0, 0, 10, 10},
      {2, 1, 0, 3},
      {1, 1, 0, 3},
      {0, 1, 10, 10},
      {3, 2, 0, 0},
      {3, 1, 0, 3},
      {1, 2, 0, 3},
      {0, 2, 10, 10},
      {3, 2, 1, 1},
      {2, 2, 0, 3},
      {2, 0, 0, 4},
      {3, 2, 2, 2},
      {3, 0, 0, 4},
      {3, 2, 3, 3}}},
    {6, 2, 1, 11, {4, 5, 4}, 20, {{0, 0, 0, 9}, {0, 1, 0, 9},   {0, 2, 0, 9}, {1, 0, 0, 3},   {0, 0, 10, 10},
                                  {3, 1, 4, 4}, {2, 1, 0, 3},   {1, 1, 0, 4}, {0, 1, 10, 10}, {3, 1, 0, 3},
                                  {1, 2, 0, 3}, {0, 2, 10, 10}, {3, 2, 1, 1}, {2, 2, 0, 3},   {2, 0, 0, 3},
                                  {3, 2, 0, 0}, {3, 2, 2, 2},   {3, 0, 0, 3}, {2, 1, 4, 4},   {3, 2, 3, 3}}},
    {10, 2, 1, 11, {4, 4, 5}, 20, {{0, 0, 0, 9}, {0, 1, 0, 9}, {0, 2, 0, 9},   {1, 0, 0, 3},   {0, 0, 10, 10},
                                   {2, 2, 4, 4}, {2, 1, 0, 3}, {1, 1, 0, 3},   {0, 1, 10, 10}, {3, 2, 0, 0},
                                   {3, 1, 0, 3}, {1, 2, 0, 4}, {0, 2, 10, 10}, {2, 2, 0, 3},   {2, 0, 0, 3},
                                   {3, 2, 1, 1}, {3, 2, 2, 2}, {3, 0, 0, 3},   {3, 2, 4, 4},   {3, 2, 3, 3}}},
    {14,
     2,
     1,
     9,
     {5, 5, 5},
     19,
     {{0, 0, 0, 8},
      {2, 2, 4, 4},
      {0, 1, 0, 8},
      {2, 1, 4, 4},
      {0, 2, 0, 8},
      {3, 2, 4, 4},
      {1, 0, 0, 4},
      {3, 1, 4, 4},
      {2, 1, 0, 3},
      {1, 1, 0, 4},
      {3, 2, 0, 0},
      {3, 1, 0, 3},
      {1, 2, 0, 4},
      {3, 2, 1, 1},
      {2, 2, 0, 3},
      {2, 0, 0, 4},
      {3, 2, 2, 2},
      {3, 0, 0, 4},
      {3, 2, 3, 3}}},
    {18,
     2,
     1,
     8,
     {6, 5, 5},
     19,
     {{0, 0, 0, 7},
      {3, 1, 4, 4},
      {2, 2, 4, 4},
      {0, 1, 0, 7},
      {3, 2, 2, 2},
      {2, 1, 4, 4},
      {0, 2, 0, 7},
      {3, 2, 3, 3},
      {3, 2, 4, 4},
      {1, 0, 0, 5},
      {2, 1, 0, 3},
      {1, 1, 0, 4},
      {3, 2, 0, 0},
      {3, 1, 0, 3},
      {1, 2, 0, 4},
      {3, 2, 1, 1},
      {2, 2, 0, 3},
      {2, 0, 0, 5},
      {3, 0, 0, 5}}},
    {22, 2, 1, 8, {5, 6, 5}, 21, {{0, 0, 0, 7}, {3, 2, 0, 0}, {2, 2, 4, 4}, {0, 1, 0, 7}, {2, 1, 5, 5}, {2, 1, 4, 4},
                                  {0, 2, 0, 7}, {3, 1, 5, 5}, {3, 2, 4, 4}, {1, 0, 0, 4}, {3, 1, 4, 4}, {2, 1, 0, 3},
                                  {1, 1, 0, 5}, {3, 1, 0, 3}, {1, 2, 0, 4}, {3, 2, 1, 1}, {2, 2, 0, 3}, {2, 0, 0, 4},
                                  {3, 2, 2, 2}, {3, 0, 0, 4}, {3, 2, 3, 3}}},
    {26, 2, 1, 8, {5, 5, 6}, 21, {{0, 0, 0, 7}, {3, 2, 1, 1}, {2, 2, 4, 4}, {0, 1, 0, 7}, {2, 2, 5, 5}, {2, 1, 4, 4},
                                  {0, 2, 0, 7}, {3, 2, 5, 5}, {3, 2, 4, 4}, {1, 0, 0, 4}, {3, 1, 4, 4}, {2, 1, 0, 3},
                                  {1, 1, 0, 4}, {3, 2, 0, 0}, {3, 1, 0, 3}, {1, 2, 0, 5}, {2, 2, 0, 3}, {2, 0, 0, 4},
                                  {3, 2, 2, 2}, {3, 0, 0, 4}, {3, 2, 3, 3}}},
    {30, 2, 0, 6, {6, 6, 6}, 23, {{0, 0, 0, 5}, {3, 1, 4, 4}, {3, 2, 0, 0}, {3, 2, 1, 1}, {2, 2, 4, 4}, {0, 1, 0, 5},
                                  {2, 1, 5, 5}, {2, 2, 5, 5}, {3, 2, 2, 2}, {2, 1, 4, 4}, {0, 2, 0, 5}, {3, 1, 5, 5},
                                  {3, 2, 3, 3}, {3, 2, 5, 5}, {3, 2, 4, 4}, {1, 0, 0, 5}, {2, 1, 0, 3}, {1, 1, 0, 5},
                                  {3, 1, 0, 3}, {1, 2, 0, 5}, {2, 2, 0, 3}, {2, 0, 0, 5}, {3, 0, 0, 5}}},
    {3,
     1,
     0,
     10,
     {10, 10, 10},
     6,
     {{0, 0, 0, 9}, {0, 1, 0, 9}, {0, 2, 0, 9}, {1, 0, 0, 9}, {1, 1, 0, 9}, {1, 2, 0, 9}}},
    {7,
     1,
     1,
     11,
     {9, 9, 9},
     9,
     {{0, 0, 0, 9},
      {0, 1, 0, 9},
      {0, 2, 0, 9},
      {1, 0, 0, 8},
      {0, 0, 10, 10},
      {1, 1, 0, 8},
      {0, 1, 10, 10},
      {1, 2, 0, 8},
      {0, 2, 10, 10}}},
    {11,
     1,
     1,
     12,
     {8, 8, 8},
     9,
     {{0, 0, 0, 9},
      {0, 1, 0, 9},
      {0, 2, 0, 9},
      {1, 0, 0, 7},
      {0, 0, 11, 10},
      {1, 1, 0, 7},
      {0, 1, 11, 10},
      {1, 2, 0, 7},
      {0, 2, 11, 10}}},
    {15,
     1,
     1,
     16,
     {4, 4, 4},
     9,
     {{0, 0, 0, 9},
      {0, 1, 0, 9},
      {0, 2, 0, 9},
      {1, 0, 0, 3},
      {0, 0, 15, 10},
      {1, 1, 0, 3},
      {0, 1, 15, 10},
      {1, 2, 0, 3},
      {0, 2, 15, 10}}},
};

// Mode number (0 .. 31) to its entry, or -1 for the reserved numbers.
int ModeToInfo(unsigned mode)
{
    // Of the values the decoder can build, 19, 23, 27 and 31 have no row and end in the -1 below.
    for (int i = 0; i < 14; ++i)
        if (ms_aInfoBC6H[i].mode == mode)
            return i;
    return -1;
}

// Two-region shapes (the first 32 of the BC7 table) and the anchor of region 1.
const uint16_t kShapes[32] = {0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
                              0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
                              0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C};
// The anchor must lie in region 1 of its shape, or one index would be read a bit too long and the
// later ones would shift. Shape 17, 0x008E, puts pixels 1, 2, 3 and 7 in region 1, and its anchor
// is 2.
const uint8_t kAnchors[32] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                              15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2};

using blockbits::BitReader;

// Reads the low bits as two's complement: flipping the sign bit and subtracting its weight maps
// 5-bit 0x1F to 15 - 16 = -1 and 0x0F to 31 - 16 = 15. The value must have nothing set above its
// width.
int SignExtend(unsigned value, unsigned bits)
{
    const unsigned sign = 1u << (bits - 1);
    return int((value ^ sign)) - int(sign);
}
} // namespace

// Stretches an endpoint of the given width over 0 to 0xFFFF, so interpolation works on one scale
// whatever the mode. A 10-bit 512 becomes (512 * 65536 + 32768) >> 10 = 32800.
int UnquantizeBC6H(int value, int bits)
{
    // Values this wide are used as they are; a 16-bit endpoint shifted left by 16 would also
    // overflow int below.
    if (bits >= 15)
        return value;
    // Keeps black exact: the general formula would turn a 10-bit 0 into 32.
    if (value == 0)
        return 0;
    // Makes the top code reach the full range: the general formula would give 65504 for a 10-bit
    // 1023.
    if (value == (1 << bits) - 1)
        return 0xFFFF;
    return ((value << 16) + 0x8000) >> bits;
}

// Scales by 31/64 after interpolation, so the result is a finite half: 0xFFFF gives 31743, or
// 0x7BFF, the largest one, and infinities and NaNs can't appear.
int FinishUnquantizeBC6H(int value)
{
    return (value * 31) >> 6;
}

// Decodes one block into 16 RGB half bit patterns (row-major); false for an invalid block, which
// the caller shows as opaque black.
bool DecodeBC6HBlock(uint16_t out[16][3], const uint8_t* block)
{
    BitReader bits(block);
    unsigned mode = bits.GetBits(2);
    // Low bits 0 and 1 are complete modes. With 2 or 3, three more bits go on top: 2 followed by 1
    // gives 2 | 4 = mode 6.
    if (mode >= 2)
        mode |= bits.GetBits(3) << 2;
    const int entry = ModeToInfo(mode);
    // Returns before out is written, so the caller must not read it after a false.
    if (entry < 0)
        return false;
    const ModeInfoBC6H& info = ms_aInfoBC6H[entry];
    // Has to start at zero because the scattered bits are ORed in one by one.
    unsigned e[4][3] = {};
    for (int s = 0; s < info.segmentCount; ++s)
    {
        const Segment& seg = info.segments[s];
        const int step = seg.last >= seg.first ? 1 : -1;
        // The end test sits after the read, so last is included, a run with first equal to last
        // still reads one bit, and counting down works as well.
        for (int b = seg.first;; b += step)
        {
            e[seg.endpoint][seg.channel] |= bits.GetBit() << b;
            if (b == seg.last)
                break;
        }
    }
    // Follows the endpoint bits in the stream, so it can't be read earlier. One-region blocks have
    // no shape field.
    const unsigned shape = info.regions == 2 ? bits.GetBits(5) : 0;
    const unsigned endpoints = info.regions * 2u;
    const unsigned mask = (1u << info.endpointBits) - 1;
    // Endpoints of both regions are relative to endpoint 0, which the loop skips so that it stays
    // the base. The mask makes sums wrap at the endpoint width: in a 10-bit mode 1023 + 1 becomes
    // 0, and 1000 with the 5-bit offset 0x1F becomes 999.
    if (info.transformed)
        for (unsigned i = 1; i < endpoints; ++i)
            for (int c = 0; c < 3; ++c)
                e[i][c] = unsigned(int(e[0][c]) + SignExtend(e[i][c], info.deltaBits[c])) & mask;
    // One-region modes fill only the first two rows, so their pixels must keep region 0.
    int q[4][3];
    for (unsigned i = 0; i < endpoints; ++i)
        for (int c = 0; c < 3; ++c)
            q[i][c] = UnquantizeBC6H(int(e[i][c]), info.endpointBits);

    const unsigned indexBits = info.regions == 2 ? 3 : 4;
    const uint8_t* weights = info.regions == 2 ? blockbits::kWeights3 : blockbits::kWeights4;
    unsigned region[16], index[16];
    for (unsigned i = 0; i < 16; ++i)
    {
        // Needed before the index is read, because the region decides whether this pixel is an
        // anchor.
        region[i] = info.regions == 2 ? (kShapes[shape] >> i) & 1u : 0;
        // Pixel 0 is in region 0 for every shape, so it is that region's anchor.
        const bool anchor = i == 0 || (info.regions == 2 && region[i] == 1 && i == kAnchors[shape]);
        // An anchor's top index bit is not stored and counts as zero. Two regions thus use 16 * 3
        // - 2 = 46 bits, one region 16 * 4 - 1 = 63.
        index[i] = bits.GetBits(anchor ? indexBits - 1 : indexBits);
    }
    // One check is enough for all the reads: past the end the reader returns zeros and remembers
    // the overrun.
    if (bits.Overrun())
        return false;
    // Region r interpolates between q[2r] and q[2r + 1]. Weight 0 gives the first endpoint and 64
    // the second, and the 32 rounds before the shift.
    for (unsigned i = 0; i < 16; ++i)
    {
        const int* e0 = q[2 * region[i]];
        const int* e1 = q[2 * region[i] + 1];
        const int w = weights[index[i]];
        for (int c = 0; c < 3; ++c)
            out[i][c] = uint16_t(FinishUnquantizeBC6H(((64 - w) * e0[c] + w * e1[c] + 32) >> 6));
    }
    return true;
}

// Writes whole 4x4 blocks without clipping, so the destination must have room for blocksX * 4 by
// blocksY * 4 pixels, with destinationWidth counted in pixels.
void DecompressBC6H(int blocksX, int blocksY, int destinationWidth, const uint32_t* source, uint32_t* destination,
                    TextureFormat destinationFormat)
{
    // Anything but the two float formats is written as four bytes per pixel.
    const int pixelBytes = destinationFormat == kTexFormatRGBAHalf    ? 8
                           : destinationFormat == kTexFormatRGBAFloat ? 16
                                                                      : 4;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(source);
    uint8_t* base = reinterpret_cast<uint8_t*>(destination);
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, block += 16)
        {
            uint16_t halves[16][3];
            float colors[16][4];
            if (DecodeBC6HBlock(halves, block))
                for (int i = 0; i < 16; ++i)
                {
                    for (int c = 0; c < 3; ++c)
                        colors[i][c] = HalfToFloat(halves[i][c]);
                    colors[i][3] = 1.0f;
                }
            else
                for (auto& color : colors)
                    color[0] = color[1] = color[2] = 0.0f, color[3] = 1.0f;
            for (int i = 0; i < 16; ++i)
            {
                // Held as ptrdiff_t so that the row offset is not multiplied out in int.
                const ptrdiff_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                uint8_t* out = base + (y * destinationWidth + x) * pixelBytes;
                // The float targets keep values above 1; the byte target clamps them to 1 and then
                // truncates, so 0.5 becomes 127.
                if (pixelBytes == 16)
                    std::memcpy(out, colors[i], 16);
                else if (pixelBytes == 8)
                    for (int c = 0; c < 4; ++c)
                    {
                        const uint16_t h = FloatToHalfConverter::Convert(colors[i][c]);
                        // Copied bytewise because the target is addressed as raw bytes.
                        std::memcpy(out + 2 * c, &h, 2);
                    }
                else
                    for (int c = 0; c < 4; ++c)
                        out[c] = uint8_t(std::clamp(colors[i][c], 0.0f, 1.0f) * 255.0f + 0.001f);
            }
        }
}
