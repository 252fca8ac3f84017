// Decoding DXT, BC4 and BC5 blocks into RGBA32 pixels, and the warning that a device cannot sample
// a compressed format.
#include <gtest/gtest.h>

#include <squish.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

Rgba At(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    Rgba c;
    std::memcpy(&c, &pixels[size_t(y) * width + x], 4);
    return c;
}

// A colour block with the same index in every pixel.
std::array<uint8_t, 8> ColorBlock(uint16_t c0, uint16_t c1, uint8_t indexByte)
{
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), indexByte, indexByte, indexByte, indexByte};
}

// Decodes a 4x4 image of the given block bytes.
std::vector<uint32_t> Decode4x4(TextureFormat format, const std::vector<uint8_t>& block)
{
    std::vector<uint32_t> source((block.size() + 3) / 4);
    std::memcpy(source.data(), block.data(), block.size());
    std::vector<uint32_t> out(16, 0xDEADBEEF);
    EXPECT_TRUE(DecompressNativeTextureFormat(format, kTexFormatRGBA32, 4, 4, source.data(), 4, 4, out.data()));
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::array<uint8_t, 8>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(TextureDecompression, DXT1PaletteInFourAndThreeColourModes)
{
    struct Case
    {
        uint16_t c0, c1;
        uint8_t indices;
        Rgba expected;
    } cases[] = {
        {0xFFFF, 0xFFFF, 0xFF, {0, 0, 0, 0}},      // equal endpoints: three colours, index 3 transparent
        {0xFFFF, 0x0000, 0xFF, {85, 85, 85, 255}}, // index 3 of four colours
        {0xFFFF, 0x0000, 0x55, {0, 0, 0, 255}},    // index 1
        {0xFFFF, 0x0000, 0x00, {255, 255, 255, 255}},
        {0xF800, 0x001F, 0xAA, {170, 0, 85, 255}},  // red to blue, entry 2
        {0xF800, 0x001F, 0xFF, {85, 0, 170, 255}},  // entry 3
        {0x001F, 0xF800, 0xAA, {127, 0, 127, 255}}, // three colours: the mean, rounded down
        {0x001F, 0xF800, 0xFF, {0, 0, 0, 0}},
        // Bit replication of the endpoints: 5-bit 16 is 132, 6-bit 32 is 130.
        {uint16_t((16 << 11) | (32 << 5) | 16), 0, 0x00, {132, 130, 132, 255}},
    };
    for (const Case& c : cases)
    {
        const auto block = ColorBlock(c.c0, c.c1, c.indices);
        const std::vector<uint32_t> out = Decode4x4(kTexFormatDXT1, std::vector<uint8_t>(block.begin(), block.end()));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(c.expected, At(out, 4, i % 4, i / 4)) << std::hex << c.c0 << " " << c.c1 << " " << int(c.indices);
    }
}

TEST(TextureDecompression, DXT1IndicesRunRowByRowFromTheLowBits)
{
    // Row y uses index byte y; pixel x of a row bits 2x and 2x + 1.
    std::array<uint8_t, 8> block = ColorBlock(0xFFFF, 0x0000, 0);
    block[4] = 0x1B; // pixels 0..3: indices 3, 2, 1, 0
    block[7] = 0x40; // row 3: pixel 3 index 1
    const std::vector<uint32_t> out = Decode4x4(kTexFormatDXT1, std::vector<uint8_t>(block.begin(), block.end()));
    EXPECT_EQ((Rgba{85, 85, 85, 255}), At(out, 4, 0, 0));
    EXPECT_EQ((Rgba{170, 170, 170, 255}), At(out, 4, 1, 0));
    EXPECT_EQ((Rgba{0, 0, 0, 255}), At(out, 4, 2, 0));
    EXPECT_EQ((Rgba{255, 255, 255, 255}), At(out, 4, 3, 0));
    EXPECT_EQ((Rgba{255, 255, 255, 255}), At(out, 4, 2, 3));
    EXPECT_EQ((Rgba{0, 0, 0, 255}), At(out, 4, 3, 3));
}

// DXT3 colour blocks whose first colour is not above the second decoded in DXT1's three-colour
// mode (index 3 black) although the device always interpolates four colours for them.
TEST(TextureDecompression, DXT3TakesExplicitAlphaAndAlwaysFourColours)
{
    // Alpha nibbles: row 0 pixel 0 is 0x8, pixel 1 0xF; everything else 0. Blue then red, index 3:
    // a third of the way from red to blue.
    const std::array<uint8_t, 8> alpha = {0xF8, 0x00, 0, 0, 0, 0, 0, 0};
    const std::vector<uint32_t> out = Decode4x4(kTexFormatDXT3, Concat({alpha, ColorBlock(0x001F, 0xF800, 0xFF)}));
    EXPECT_EQ((Rgba{170, 0, 85, 136}), At(out, 4, 0, 0));
    EXPECT_EQ((Rgba{170, 0, 85, 255}), At(out, 4, 1, 0));
    EXPECT_EQ((Rgba{170, 0, 85, 0}), At(out, 4, 3, 3));
}

// Random blocks against an independent decoder: DXT1 alone has the three-colour mode, and half the
// blocks put the smaller colour first so that every block of them takes it.
TEST(TextureDecompression, DXTBlocksDecodeAsTheReferenceDecoder)
{
    struct Format
    {
        TextureFormat format;
        int squishFlags, blockBytes;
    } formats[] = {
        {kTexFormatDXT1, squish::kDxt1, 8}, {kTexFormatDXT3, squish::kDxt3, 16}, {kTexFormatDXT5, squish::kDxt5, 16}};
    std::mt19937 random(20261228);
    for (const Format& f : formats)
    {
        for (int round = 0; round < 2000; ++round)
        {
            std::vector<uint8_t> block(size_t(f.blockBytes));
            for (uint8_t& b : block)
                b = uint8_t(random());
            uint8_t* colors = block.data() + (f.blockBytes - 8);
            const uint16_t c0 = uint16_t(colors[0] | colors[1] << 8), c1 = uint16_t(colors[2] | colors[3] << 8);
            if ((round & 1) != (c0 <= c1))
                std::swap(colors[0], colors[2]), std::swap(colors[1], colors[3]);
            const std::vector<uint32_t> out = Decode4x4(f.format, block);
            uint8_t reference[64];
            squish::Decompress(reference, block.data(), f.squishFlags);
            for (int i = 0; i < 16; ++i)
            {
                const Rgba got = At(out, 4, i % 4, i / 4);
                const uint8_t* want = reference + 4 * i;
                SCOPED_TRACE(testing::Message()
                             << "format " << int(f.format) << ", round " << round << ", pixel " << i);
                ASSERT_EQ(got.r, want[0]);
                ASSERT_EQ(got.g, want[1]);
                ASSERT_EQ(got.b, want[2]);
                // The reference truncates interpolated DXT5 alphas where the device rounds.
                ASSERT_LE(std::abs(int(got.a) - int(want[3])), f.format == kTexFormatDXT5 ? 1 : 0);
            }
        }
    }
}

TEST(TextureDecompression, AlphaBlocksOfBothModes)
{
    struct Case
    {
        uint8_t a0, a1;
        uint8_t values[8];
    } cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // Pixels 0..7 take indices 0..7, pixels 8..15 indices 7..0.
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= uint64_t(i < 8 ? i : 15 - i) << (3 * i);
        std::array<uint8_t, 8> alpha = {c.a0, c.a1};
        for (int i = 0; i < 6; ++i)
            alpha[2 + i] = uint8_t(bits >> (8 * i));
        // DXT5: colour from an equal-endpoint block, index 3: still green (four colours), alpha from the block.
        const std::vector<uint32_t> dxt5 = Decode4x4(kTexFormatDXT5, Concat({alpha, ColorBlock(0x07E0, 0x07E0, 0xFF)}));
        const std::vector<uint32_t> bc4 = Decode4x4(kTexFormatBC4, Concat({alpha}));
        for (int i = 0; i < 16; ++i)
        {
            const uint8_t v = c.values[i < 8 ? i : 15 - i];
            EXPECT_EQ((Rgba{0, 255, 0, v}), At(dxt5, 4, i % 4, i / 4)) << int(c.a0) << " pixel " << i;
            EXPECT_EQ((Rgba{v, 0, 0, 0}), At(bc4, 4, i % 4, i / 4)) << int(c.a0) << " pixel " << i;
        }
    }
}

TEST(TextureDecompression, BC5GivesRedAndGreenWithBlueAndAlphaCleared)
{
    const std::array<uint8_t, 8> red = {200, 200, 0, 0, 0, 0, 0, 0};
    const std::array<uint8_t, 8> green = {0, 255, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}; // every index 1
    const std::vector<uint32_t> out = Decode4x4(kTexFormatBC5, Concat({red, green}));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((Rgba{200, 255, 0, 0}), At(out, 4, i % 4, i / 4)) << i;
}

// Packs fields least significant bit first, as BC7 blocks hold them.
class BlockBits
{
public:
    BlockBits& Put(unsigned value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++m_Position)
            if ((value >> i) & 1)
                m_Bytes[m_Position / 8] |= uint8_t(1u << (m_Position % 8));
        return *this;
    }
    unsigned Position() const { return m_Position; }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_Bytes, m_Bytes + 16); }

private:
    uint8_t m_Bytes[16] = {};
    unsigned m_Position = 0;
};

TEST(TextureDecompression, BC7ReservedModeIsTransparentBlack)
{
    const std::vector<uint32_t> out = Decode4x4(kTexFormatBC7, std::vector<uint8_t>(16, 0));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((Rgba{0, 0, 0, 0}), At(out, 4, i % 4, i / 4));
}

TEST(TextureDecompression, BC7Mode6InterpolatesWithFourBitWeightsAndPBits)
{
    // Mode 6: 7-bit endpoints with one p-bit each, 4-bit indices (the anchor, pixel 0, has 3).
    BlockBits bits;
    bits.Put(1u << 6, 7);
    const unsigned e0[4] = {127, 0, 64, 127}, e1[4] = {0, 127, 0, 0};
    for (int c = 0; c < 4; ++c)
        bits.Put(e0[c], 7).Put(e1[c], 7);
    bits.Put(1, 1).Put(0, 1); // p-bits: e0 gets 1, e1 0
    bits.Put(0, 3);           // pixel 0: index 0
    bits.Put(15, 4);          // pixel 1: index 15
    bits.Put(8, 4);           // pixel 2: index 8, weight 34
    for (int i = 3; i < 16; ++i)
        bits.Put(0, 4);
    ASSERT_EQ(128u, bits.Position());
    const std::vector<uint32_t> out = Decode4x4(kTexFormatBC7, bits.Bytes());
    EXPECT_EQ((Rgba{255, 1, 129, 255}), At(out, 4, 0, 0));
    EXPECT_EQ((Rgba{0, 254, 0, 0}), At(out, 4, 1, 0));
    // ((64 - 34) * e0 + 34 * e1 + 32) >> 6 per channel.
    EXPECT_EQ((Rgba{120, 135, 60, 120}), At(out, 4, 2, 0));
    EXPECT_EQ((Rgba{255, 1, 129, 255}), At(out, 4, 3, 3));
}

TEST(TextureDecompression, BC7Mode4RotatesAndSwapsIndexSets)
{
    // Mode 4: rotation 1 (alpha and red swap), index selection 1 (the 3-bit set gives colour).
    BlockBits bits;
    bits.Put(1u << 4, 5).Put(1, 2).Put(1, 1);
    const unsigned e0[3] = {31, 0, 16}, e1[3] = {0, 31, 0};
    for (int c = 0; c < 3; ++c)
        bits.Put(e0[c], 5).Put(e1[c], 5);
    bits.Put(63, 6).Put(0, 6); // alpha endpoints
    // 2-bit set (alpha here): every pixel 3 but the anchor (1 bit, 1); 3-bit set (colour): all 0
    // but pixel 1, which is 7.
    bits.Put(1, 1);
    for (int i = 1; i < 16; ++i)
        bits.Put(3, 2);
    bits.Put(0, 2);
    bits.Put(7, 3);
    for (int i = 2; i < 16; ++i)
        bits.Put(0, 3);
    ASSERT_EQ(128u, bits.Position());
    const std::vector<uint32_t> out = Decode4x4(kTexFormatBC7, bits.Bytes());
    // Colour of pixel 0 is e0 = (255, 0, 132); alpha at 2-bit index 1 (weight 21) between 255 and 0 is
    // (43 * 255 + 21 * 0 + 32) >> 6 = 171; then red and alpha trade places.
    EXPECT_EQ((Rgba{171, 0, 132, 255}), At(out, 4, 0, 0));
    // Pixel 1: colour e1 = (0, 255, 0), alpha index 3 = 0.
    EXPECT_EQ((Rgba{0, 255, 0, 0}), At(out, 4, 1, 0));
}

TEST(TextureDecompression, BC7TwoSubsetPartitionsPickEndpointsByShape)
{
    // Mode 1, partition 13 (rows 0 and 1 subset 0, rows 2 and 3 subset 1); 6-bit endpoints, one
    // shared p-bit per subset, 3-bit indices, anchors 0 and 15. All indices 0: each subset's e0.
    BlockBits bits;
    bits.Put(1u << 1, 2).Put(13, 6);
    const unsigned values[3][4] = {{63, 0, 0, 0}, {0, 0, 63, 0}, {10, 0, 20, 0}}; // r, g, b of e0/e1/e2/e3
    for (const auto& channel : values)
        for (unsigned v : channel)
            bits.Put(v, 6);
    bits.Put(1, 1).Put(0, 1);
    while (bits.Position() < 128)
        bits.Put(0, 1);
    const std::vector<uint32_t> out = Decode4x4(kTexFormatBC7, bits.Bytes());
    // Subset 0 e0: (127, 1, 21) with p-bit 1, expanded from 7 bits (v << 1 | v >> 6): 255, 2, 42.
    // Subset 1 e0 (endpoint 2): (0, 126, 40) with p-bit 0: 0, 253, 80.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i < 8 ? (Rgba{255, 2, 42, 255}) : (Rgba{0, 253, 80, 255}), At(out, 4, i % 4, i / 4)) << i;
}

// Decodes one 4 x 4 BC6H block to floats.
std::vector<float> DecodeBC6HFloats(const std::vector<uint8_t>& block)
{
    std::vector<uint32_t> source(4), out(16 * 4);
    std::memcpy(source.data(), block.data(), 16);
    EXPECT_TRUE(
        DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAFloat, 4, 4, source.data(), 4, 4, out.data()));
    std::vector<float> floats(16 * 4);
    std::memcpy(floats.data(), out.data(), floats.size() * 4);
    return floats;
}

TEST(TextureDecompression, BC6HOneRegionModeUnquantisesAndInterpolates)
{
    // Mode 3: 10-bit endpoints stored plainly, 4-bit indices (3 for the anchor, pixel 0).
    BlockBits bits;
    bits.Put(3, 5).Put(1023, 10).Put(0, 10).Put(300, 10).Put(0, 10).Put(1023, 10).Put(0, 10);
    bits.Put(0, 3).Put(15, 4).Put(8, 4);
    while (bits.Position() < 128)
        bits.Put(0, 1);
    const std::vector<float> f = DecodeBC6HFloats(bits.Bytes());
    // 1023 is the top value: 0xFFFF, finished (x * 31) >> 6 to 0x7BFF, the largest half. 300 gives
    // ((300 << 16) + 0x8000) >> 10 = 19232, finished to 0x2463.
    EXPECT_EQ((std::vector<float>{65504.0f, 0.0f, HalfToFloat(0x2463), 1.0f}),
              std::vector<float>(f.begin(), f.begin() + 4));
    EXPECT_EQ((std::vector<float>{0.0f, 65504.0f, 0.0f, 1.0f}), std::vector<float>(f.begin() + 4, f.begin() + 8));
    // Index 8 (weight 34): r = (30 * 65535 + 32) >> 6 = 30720, finished 14880 = 0x3A20.
    EXPECT_EQ(HalfToFloat(0x3A20), f[8]);

    // Halves carry the same bits; bytes clamp, so the large values saturate.
    std::vector<uint32_t> source(4), halves(32), bytes(16);
    const std::vector<uint8_t> block = bits.Bytes();
    std::memcpy(source.data(), block.data(), 16);
    DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAHalf, 4, 4, source.data(), 4, 4, halves.data());
    uint16_t h[4];
    std::memcpy(h, halves.data(), 8);
    EXPECT_EQ((std::vector<uint16_t>{0x7BFF, 0, 0x2463, 0x3C00}), std::vector<uint16_t>(h, h + 4));
    DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBA32, 4, 4, source.data(), 4, 4, bytes.data());
    Rgba first;
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ((Rgba{255, 0, 4, 255}), first); // 0.0171356 * 255 + 0.001 truncates to 4
}

TEST(TextureDecompression, BC6HDeltaModeAddsSignExtendedDeltas)
{
    // Mode 7: one region, 11-bit base r0[9:0] (+ r0[10] later), 9-bit signed deltas.
    BlockBits bits;
    bits.Put(7, 5).Put(100, 10).Put(200, 10).Put(0, 10);
    bits.Put(0x1FF, 9).Put(0, 1); // r1 delta -1, r0[10] = 0
    bits.Put(0x100, 9).Put(0, 1); // g1 delta -256
    bits.Put(5, 9).Put(0, 1);     // b1 delta +5
    bits.Put(0, 3).Put(15, 4);
    while (bits.Position() < 128)
        bits.Put(0, 1);
    const std::vector<float> f = DecodeBC6HFloats(bits.Bytes());
    auto expected = [](int v)
    {
        const int q = v == 0 ? 0 : v == 2047 ? 0xFFFF : ((v << 16) + 0x8000) >> 11;
        return HalfToFloat(uint16_t((q * 31) >> 6));
    };
    EXPECT_EQ((std::vector<float>{expected(100), expected(200), expected(0), 1.0f}),
              std::vector<float>(f.begin(), f.begin() + 4));
    // g: 200 - 256 wraps within 11 bits to 1992.
    EXPECT_EQ((std::vector<float>{expected(99), expected(1992), expected(5), 1.0f}),
              std::vector<float>(f.begin() + 4, f.begin() + 8));
}

TEST(TextureDecompression, BC6HReservedModesAreOpaqueBlack)
{
    for (uint8_t first : {0x13, 0x17, 0x1B, 0x1F})
    {
        std::vector<uint8_t> block(16, 0xA5);
        block[0] = first;
        const std::vector<float> f = DecodeBC6HFloats(block);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), std::vector<float>(f.begin() + 4 * i, f.begin() + 4 * i + 4))
                << int(first);
        const std::vector<uint32_t> bytes = Decode4x4(kTexFormatBC6H, block);
        EXPECT_EQ((Rgba{0, 0, 0, 255}), At(bytes, 4, 2, 3));
    }
}

TEST(TextureDecompression, WholeBlocksLandAtTheDestinationPitch)
{
    // 5x3 DXT1: 2x1 blocks into an 8x4 area of a 10-wide destination; columns 8, 9 stay untouched.
    const auto white = ColorBlock(0xFFFF, 0x0000, 0x00);
    const auto black = ColorBlock(0xFFFF, 0x0000, 0x55);
    std::vector<uint32_t> source(4);
    std::memcpy(source.data(), white.data(), 8);
    std::memcpy(source.data() + 2, black.data(), 8);
    std::vector<uint32_t> out(10 * 5, 0x12345678);
    ASSERT_TRUE(
        DecompressNativeTextureFormat(kTexFormatDXT1, kTexFormatRGBA32, 5, 3, source.data(), 10, 5, out.data()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const uint32_t expected = y >= 4 || x >= 8 ? 0x12345678u : x < 4 ? 0xFFFFFFFFu : 0xFF000000u;
            EXPECT_EQ(expected, out[size_t(y) * 10 + x]) << x << "," << y;
        }
}

TEST(TextureDecompression, ExactDecodesWriteOnlyTheImagesPixels)
{
    // Blocks told apart by colour: block (bx, by) of a 3-block-wide grid is grey level 1 + bx + 3 by
    // (5 bits, expanded to 8); the image's pixel (x, y) lies in block (x / 4, y / 4). Behind each
    // image a guard that must stay as it was: a level of 5 x 3, 2 x 2 or 1 x 1 has room for its
    // own pixels only.
    std::vector<uint8_t> blocks;
    for (int b = 0; b < 9; ++b)
    {
        const uint16_t grey = uint16_t(0x0841 * (b + 1));
        const auto block = ColorBlock(grey, grey, 0x00);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    struct Case
    {
        int width, height, blocksWide;
    };
    for (const Case c : {Case{5, 3, 2}, Case{2, 2, 1}, Case{1, 1, 1}, Case{8, 4, 2}, Case{9, 9, 3}})
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The level's own blocks, row by row.
        std::vector<uint32_t> source;
        for (int by = 0; by * 4 < c.height; ++by)
            for (int bx = 0; bx < c.blocksWide; ++bx)
            {
                uint32_t words[2];
                std::memcpy(words, &blocks[size_t(bx + 3 * by) * 8], 8);
                source.insert(source.end(), words, words + 2);
            }
        const size_t pixels = size_t(c.width) * size_t(c.height);
        std::vector<uint32_t> out(pixels + 64, 0x5A5A5A5A);
        ASSERT_TRUE(DecompressNativeTextureFormatExactly(kTexFormatDXT1, kTexFormatRGBA32, c.width, c.height,
                                                         source.data(), reinterpret_cast<uint8_t*>(out.data())));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const int level = 1 + x / 4 + 3 * (y / 4);
                const uint8_t grey = uint8_t(level * 8 + level / 4);
                EXPECT_EQ((Rgba{grey, uint8_t(level * 2 * 4 + (level * 2) / 16), grey, 255}), At(out, c.width, x, y))
                    << x << "," << y;
            }
        EXPECT_EQ(std::vector<uint32_t>(64, 0x5A5A5A5A), std::vector<uint32_t>(out.begin() + pixels, out.end()));
    }
    std::vector<uint32_t> untouched(4, 7);
    EXPECT_FALSE(DecompressNativeTextureFormatExactly(kTexFormatETC2_RGB, kTexFormatRGBA32, 2, 2, untouched.data(),
                                                      reinterpret_cast<uint8_t*>(untouched.data())));
    EXPECT_EQ(std::vector<uint32_t>(4, 7), untouched);
}

TEST(TextureDecompression, FormatsNotDecodedHereWriteNothing)
{
    const TextureFormat formats[] = {kTexFormatETC2_RGB, kTexFormatDXT1Crunched, kTexFormatPVRTC_RGB4,
                                     kTexFormatASTC_RGB_4x4, kTexFormatRGBA32};
    std::vector<uint32_t> source(16, 0);
    for (TextureFormat f : formats)
    {
        std::vector<uint32_t> out(16, 0xABABABAB);
        EXPECT_FALSE(DecompressNativeTextureFormat(f, kTexFormatRGBA32, 4, 4, source.data(), 4, 4, out.data())) << f;
        EXPECT_FALSE(
            DecompressNativeTextureFormatWithMipLevel(f, kTexFormatRGBA32, 4, 4, 0, source.data(), 4, 4, out.data()));
        EXPECT_EQ(std::vector<uint32_t>(16, 0xABABABAB), out) << f;
    }
    std::vector<uint32_t> out(1, 7);
    EXPECT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, kTexFormatRGBA32, 0, 0, source.data(), 0, 0, out.data()));
    EXPECT_EQ(7u, out[0]);
}

class DecompressionWarningTest : public LogCaptureTest
{
};

TEST_F(DecompressionWarningTest, OneLineNamesTheFormatFamily)
{
    const std::pair<int, const char*> cases[] = {
        {10, "DXT"},     {12, "DXT"},     {30, "PVRTC"},  {33, "PVRTC"},    {34, "ETC"},
        {35, "ATC"},     {36, "ATC"},     {41, "EAC"},    {44, "EAC"},      {45, "ETC2"},
        {47, "ETC2"},    {48, "ASTC"},    {59, "ASTC"},   {24, "BC6H/BC7"}, {25, "BC6H/BC7"},
        {26, "BC4/BC5"}, {27, "BC4/BC5"}, {28, "Crunch"}, {29, "Crunch"},
    };
    for (const auto& c : cases)
    {
        m_Log.Clear();
        PrintWarningAboutDecompressingTexture(TextureFormat(c.first));
        EXPECT_EQ(std::string("WARNING: ") + c.second + " texture format is not supported, decompressing texture\n",
                  m_Log.Text())
            << c.first;
    }
    m_Log.Clear();
    PrintWarningAboutDecompressingTexture(kTexFormatETC_RGB4_3DS);
    EXPECT_EQ("WARNING: Compressed texture format (60) is not supported, decompressing texture\n", m_Log.Text());
}

TEST(TextureDecompression, OnlyCompressedFormatsTheDeviceLacksNeedDecompressing)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    for (int f = 0; f < kTextureFormatTableSize; ++f)
        caps.supportsTextureFormat[f] = false;
    const bool compressed[] = {
        false, false, false, false, false, false, false, false, false, false, true, true, true,  false, false, false,
        false, false, false, false, false, false, false, false, true,  true,  true, true, true,  true,  true,  true,
        true,  true,  true,  true,  true,  false, false, false, false, true,  true, true, true,  true,  true,  true,
        true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true, true, false, false};
    static_assert(sizeof(compressed) == kTextureFormatTableSize, "one entry a format");
    for (int f = 0; f < kTextureFormatTableSize; ++f)
        EXPECT_EQ(compressed[f], NeedToDecompressTextureFormat(TextureFormat(f))) << f;
    caps.supportsTextureFormat[kTexFormatDXT5] = true;
    EXPECT_FALSE(NeedToDecompressTextureFormat(kTexFormatDXT5));
    EXPECT_TRUE(NeedToDecompressTextureFormat(kTexFormatDXT1));
    caps = saved;
}
} // namespace
