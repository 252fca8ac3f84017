// Pixel reads and writes in every readable and writable format, the repeat and clamp rules, reads
// of DXT images through their decoded blocks, the messages, the whole-image conversions and the
// shader decode values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// These tests drive the pixel and whole-image functions with small buffers built in memory and
// compare the results with values worked out by hand or by a helper. Failure shows in two ways, a
// logged error and a fallback result (white, false or an untouched buffer), so tests of refused
// calls check both. Reading the log through TakeMessage also empties it, which ties a message to
// the calls made since the previous read. The fixture for whole-image conversions adds a job
// system around each test, and the decode-value test needs no fixture because it only calls
// functions that return numbers.
const char* const kUnreadable = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                                "RGBAFloat, RGBAHalf or one of supported compressed formats.";
// BGRA32 is absent from this text but present in the read one. SetImagePixelBlock refuses BGRA32
// with this message, while WritePixel on a single pixel accepts it, so the two write paths do not
// support the same set of formats.
const char* const kUnwritable =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

class ImageOperationsTest : public LogCaptureTest
{
protected:
    // The single message logged since the last call, or "" when there was none or more than one.
    std::string TakeMessage()
    {
        // This is a copy, so it survives the Clear on the next line. Clearing before the count is
        // checked means a surplus message cannot leak into the next call.
        const auto lines = m_Log.Lines();
        m_Log.Clear();
        // With several lines the result is a count such as "(2 messages)", which matches neither
        // "" nor an expected text. A function that logs the same error twice therefore fails its
        // test.
        if (lines.size() != 1)
            return lines.empty() ? "" : "(" + std::to_string(lines.size()) + " messages)";
        // EXPECT is needed here because the ASSERT macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_EQ(kLogTypeError, lines[0].type);
        // The message itself, without the place the log appends.
        return lines[0].text.substr(0, lines[0].text.find('\n'));
    }
};

TEST_F(ImageOperationsTest, EveryFormatRoundTripsWrittenColours)
{
    struct Case
    {
        TextureFormat format;
        // Half a quantisation step for the integer formats: in RGB565 the five-bit red and blue
        // set it, and the six-bit green is finer. Zero demands exact equality, which holds where
        // the float is stored unchanged. The half formats get 1/1024, wider than the spacing of
        // halves between 0.5 and 1 (1/2048).
        float tolerance;             // of the float read back
        bool hasR, hasG, hasB, hasA; // channels the format keeps (others read as 1, or 1 for alpha)
    } cases[] = {
        {kTexFormatAlpha8, 0.5f / 255, false, false, false, true},
        {kTexFormatRGB24, 0.5f / 255, true, true, true, false},
        {kTexFormatBGR24, 0.5f / 255, true, true, true, false},
        {kTexFormatRGBA32, 0.5f / 255, true, true, true, true},
        {kTexFormatARGB32, 0.5f / 255, true, true, true, true},
        {kTexFormatBGRA32, 0.5f / 255, true, true, true, true},
        {kTexFormatARGB4444, 0.5f / 15, true, true, true, true},
        {kTexFormatRGBA4444, 0.5f / 15, true, true, true, true},
        {kTexFormatRGB565, 0.5f / 31, true, true, true, false},
        {kTexFormatARGBFloat, 0, true, true, true, true},
        {kTexFormatRHalf, 1.0f / 1024, true, false, false, false},
        {kTexFormatRGHalf, 1.0f / 1024, true, true, false, false},
        {kTexFormatRGBAHalf, 1.0f / 1024, true, true, true, true},
        {kTexFormatRFloat, 0, true, false, false, false},
        {kTexFormatRGFloat, 0, true, true, false, false},
        {kTexFormatRGBFloat, 0, true, true, true, false},
        {kTexFormatRGBAFloat, 0, true, true, true, true},
    };
    // The four values differ, so swapped channels show up. They are also whole steps in the
    // integer formats with 8 or 4 bits per channel: 51, 102, 153, 204 of 255 and 3, 6, 9, 12 of
    // 15.
    const ColorRGBAf colour(0.2f, 0.4f, 0.6f, 0.8f);
    for (const Case& c : cases)
    {
        // Sixteen bytes hold the largest pixel in the table, four floats.
        uint8_t pixel[16] = {};
        WritePixel(pixel, colour, c.format);
        const ColorRGBAf f = ReadPixel<ColorRGBAf>(pixel, c.format);
        EXPECT_NEAR(c.hasR ? colour.r : 1.0f, f.r, c.tolerance) << c.format;
        EXPECT_NEAR(c.hasG ? colour.g : 1.0f, f.g, c.tolerance) << c.format;
        EXPECT_NEAR(c.hasB ? colour.b : 1.0f, f.b, c.tolerance) << c.format;
        EXPECT_NEAR(c.hasA ? colour.a : 1.0f, f.a, c.tolerance) << c.format;

        // The byte read agrees with the float one, rounded.
        const ColorRGBA32 b = ReadPixel<ColorRGBA32>(pixel, c.format);
        // Rounding to the nearest byte is off by at most 0.5; the extra 0.01 absorbs float error
        // in the product.
        EXPECT_NEAR(f.r * 255, b.r, 0.51f) << c.format;
        EXPECT_NEAR(f.a * 255, b.a, 0.51f) << c.format;

        // Bytes written as ColorRGBA32 (every format but ARGBFloat) read back the same way.
        if (c.format != kTexFormatARGBFloat)
        {
            uint8_t fromBytes[16] = {};
            // The same colour as above in bytes: 102 / 255 = 0.4 is the green checked below.
            WritePixel(fromBytes, ColorRGBA32(51, 102, 153, 204), c.format);
            const ColorRGBAf g = ReadPixel<ColorRGBAf>(fromBytes, c.format);
            // The tolerance is widened to at least 1/256 because bytes written to a half are
            // truncated, and because 102 / 255 computed in float need not equal 0.4f bit for bit
            // in the formats whose own tolerance is zero.
            EXPECT_NEAR(c.hasG ? 0.4f : 1.0f, g.g, std::max(c.tolerance, 1.0f / 256)) << c.format;
        }
    }
    // One check after the loop is enough: a message from any format in the table would still be in
    // the log.
    EXPECT_EQ("", TakeMessage());
}

TEST_F(ImageOperationsTest, PackedFormatsUseTheirBitLayouts)
{
    uint16_t word = 0xFFFF;
    // The lambda captures word by reference, so each call reads the value assigned just before it.
    auto read32 = [&](TextureFormat f) { return ReadPixel<ColorRGBA32>(reinterpret_cast<uint8_t*>(&word), f); };
    ColorRGBA32 c = read32(kTexFormatRGB565);
    // Full five- and six-bit fields must expand to 255, not to 248 or 252 as a plain shift would
    // give. The missing alpha reads as 255.
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{c.r, c.g, c.b, c.a}));
    // Only the top five bits are set, which places red at the high end of the word.
    word = 0xF800;
    c = read32(kTexFormatRGB565);
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>{c.r, c.g, c.b, c.a}));
    const ColorRGBAf f = ReadPixel<ColorRGBAf>(reinterpret_cast<uint8_t*>(&word), kTexFormatRGB565);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), (std::vector<float>{f.r, f.g, f.b, f.a}));
    word = 0x1234;
    c = read32(kTexFormatARGB4444);
    // The nibbles from the top are a = 1, r = 2, g = 3, b = 4, and each is repeated to fill a byte
    // (2 becomes 0x22), so that 15 maps to 255.
    EXPECT_EQ((std::vector<int>{0x22, 0x33, 0x44, 0x11}), (std::vector<int>{c.r, c.g, c.b, c.a}));

    WritePixel(reinterpret_cast<uint8_t*>(&word), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), kTexFormatRGBA4444);
    // 0.5 * 15 = 7.5 rounds up to 8 in each nibble; truncation would give 0x7777.
    EXPECT_EQ(0x8888, word);
    uint8_t alpha = 99;
    // A negative alpha must clamp to 0 instead of wrapping round in the byte. The starting value
    // of 99 shows that the write took place.
    WritePixel(&alpha, ColorRGBAf(1, 1, 1, -0.1f), kTexFormatAlpha8);
    EXPECT_EQ(0, alpha);

    // Half writes from bytes truncate: 1/255 lies between two halves and takes the lower.
    uint16_t h = 0;
    WritePixel(reinterpret_cast<uint8_t*>(&h), ColorRGBA32(1, 0, 0, 0), kTexFormatRHalf);
    EXPECT_EQ(FloatToHalfConverter::Convert(0.003921569f), h);
    EXPECT_LE(HalfToFloat(h), 0.003921569f);
}

TEST_F(ImageOperationsTest, ARGBFloatTakesOnlyFloatColours)
{
    // The sevens are a marker: a refused write has to leave all four floats as they were.
    float pixel[4] = {7, 7, 7, 7};
    WritePixel(reinterpret_cast<uint8_t*>(pixel), ColorRGBA32(1, 2, 3, 4), kTexFormatARGBFloat);
    EXPECT_EQ(kUnwritable, TakeMessage());
    EXPECT_EQ((std::vector<float>{7, 7, 7, 7}), std::vector<float>(pixel, pixel + 4));

    WritePixel(reinterpret_cast<uint8_t*>(pixel), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), kTexFormatARGBFloat);
    // Memory order is a, r, g, b. Exact comparison is right here since the floats are stored
    // without conversion.
    EXPECT_EQ((std::vector<float>{0.4f, 0.1f, 0.2f, 0.3f}), std::vector<float>(pixel, pixel + 4));
    const ColorRGBAf back = ReadPixel<ColorRGBAf>(reinterpret_cast<uint8_t*>(pixel), kTexFormatARGBFloat);
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}), (std::vector<float>{back.r, back.g, back.b, back.a}));
    EXPECT_EQ("", TakeMessage());
}

TEST_F(ImageOperationsTest, WrapRulesPickTheColumnAndRow)
{
    // 4 x 3 RGBA32: red holds the column, green the row.
    std::vector<uint8_t> data(4 * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            WritePixel(&data[(y * 4 + x) * 4], ColorRGBA32(uint8_t(x), uint8_t(y), 0, 255), kTexFormatRGBA32);
    struct Case
    {
        // Repeat takes the remainder that is never negative: x = -5 in a width of 4 gives 3, and y
        // = -3 in a height of 3 gives 0, not 3. Clamp holds the nearest edge, so (9, 7) becomes
        // (3, 2). The value 5, which is neither of the named modes in this table, behaves as
        // clamp.
        TextureWrapMode wrap;
        int x, y, column, row;
    } cases[] = {
        {kTexWrapRepeat, -1, 0, 3, 0}, {kTexWrapRepeat, -5, -1, 3, 2},    {kTexWrapRepeat, 9, 4, 1, 1},
        {kTexWrapRepeat, 2, -3, 2, 0}, {kTexWrapClamp, -3, -1, 0, 0},     {kTexWrapClamp, 9, 7, 3, 2},
        {kTexWrapClamp, 1, 2, 1, 2},   {TextureWrapMode(5), 9, -9, 3, 0},
    };
    Image image(4, 3, kTexFormatRGBA32);
    for (const Case& c : cases)
    {
        const ColorRGBA32 p = GetImagePixel<ColorRGBA32>(data.data(), 4, 3, kTexFormatRGBA32, c.wrap, c.x, c.y);
        EXPECT_EQ(c.column, p.r) << c.wrap << " " << c.x << "," << c.y;
        EXPECT_EQ(c.row, p.g) << c.wrap << " " << c.x << "," << c.y;

        // Writes follow the same rule.
        std::memset(image.GetImageData(), 0, image.GetSize());
        SetImagePixel(image, c.x, c.y, c.wrap, ColorRGBAf(1, 1, 1, 1));
        // Byte column * 4 is the red of the expected pixel. The image was zeroed for this case, so
        // a 255 here cannot be left over from an earlier one.
        EXPECT_EQ(255, image.GetRowPtr(c.row)[c.column * 4]) << c.wrap << " " << c.x << "," << c.y;
    }
    EXPECT_EQ("", TakeMessage());
}

// An 8 x 8 DXT1 image whose 2 x 2 blocks are four-colour blocks white to black, pixel i of block b
// having index (i + b) % 4.
std::vector<uint8_t> MakeDxt1Image()
{
    std::vector<uint8_t> blocks(4 * 8);
    for (int b = 0; b < 4; ++b)
    {
        uint8_t* block = &blocks[b * 8];
        // The first endpoint becomes 0xFFFF and the second stays 0. DXT1 picks its four-colour
        // mode when the first endpoint is the greater; the other order would give a three-colour
        // block with black as the fourth entry.
        block[0] = block[1] = 0xFF;
        for (int row = 0; row < 4; ++row)
        {
            uint8_t bits = 0;
            // Indices take two bits each with the leftmost pixel lowest. Row 0 of block 0 has
            // indices 0, 1, 2, 3, which pack to 0 + 4 + 32 + 192 = 0xE4. Adding b shifts the
            // pattern from block to block, so a read from the wrong block gives a different grey.
            for (int x = 0; x < 4; ++x)
                bits |= uint8_t(((row * 4 + x + b) % 4) << (2 * x));
            block[4 + row] = bits;
        }
    }
    return blocks;
}

uint8_t Dxt1Grey(int x, int y)
{
    // In DXT1 order: the two endpoints first, then the colours one third and two thirds of the way
    // from white to black.
    static const uint8_t kPalette[4] = {255, 0, 170, 85};
    // Blocks are numbered row by row, two to a row. Pixel (5, 6) lies in block 1 * 2 + 1 = 3 with
    // index (2 * 4 + 1 + 3) % 4 = 0, which is 255.
    const int b = (y / 4) * 2 + x / 4;
    return kPalette[((y % 4) * 4 + x % 4 + b) % 4];
}

TEST_F(ImageOperationsTest, CompressedReadsDecodeTheBlocksUnderTheRequest)
{
    const std::vector<uint8_t> image = MakeDxt1Image();
    // (5, 6): block column 1, block row 1, pixel (1, 2) of it.
    const ColorRGBA32 p = GetImagePixel<ColorRGBA32>(image.data(), 8, 8, kTexFormatDXT1, kTexWrapClamp, 5, 6);
    EXPECT_EQ(Dxt1Grey(5, 6), p.r);
    EXPECT_EQ(255, p.a);
    // Repeat brings -3 to 5 and 14 to 6, so this is the pixel read above, now through the float
    // path.
    const ColorRGBAf wrapped = GetImagePixel<ColorRGBAf>(image.data(), 8, 8, kTexFormatDXT1, kTexWrapRepeat, -3, 14);
    EXPECT_FLOAT_EQ(Dxt1Grey(5, 6) / 255.0f, wrapped.r);

    // A block read straddling four blocks.
    ColorRGBA32 out[5 * 3];
    // Columns 2 to 6 and rows 3 to 5 cross the block borders at x = 4 and y = 4. The output is
    // packed at the width of the request, hence j * 5 + i below.
    ASSERT_TRUE(GetImagePixelBlock(image.data(), 8, 8, kTexFormatDXT1, 2, 3, 5, 3, out));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Dxt1Grey(2 + i, 3 + j), out[j * 5 + i].r) << i << "," << j;

    // Unreadable compressed formats give white after the message.
    const ColorRGBA32 etc = GetImagePixel<ColorRGBA32>(image.data(), 8, 8, kTexFormatETC2_RGB, kTexWrapClamp, 0, 0);
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{etc.r, etc.g, etc.b, etc.a}));
    EXPECT_EQ(kUnreadable, TakeMessage());
    // A block read reports the failure by returning false, where the single-pixel read has only
    // its white result to give.
    EXPECT_FALSE(GetImagePixelBlock(image.data(), 8, 8, kTexFormatETC2_RGB, 0, 0, 1, 1, out));
    EXPECT_EQ(kUnreadable, TakeMessage());
}

TEST_F(ImageOperationsTest, BC6HReadsTakeWholeDecodedFloatPixels)
{
    // Mode 3 block (10-bit endpoints 0 and 1000 on every channel), pixel i at index i.
    uint8_t block[16] = {};
    unsigned position = 0;
    // Appends a value lowest bit first and moves position on, so the order of the calls below is
    // the layout of the block. It only sets bits, which is why the block has to start zeroed.
    auto put = [&](unsigned value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++position)
            block[position / 8] |= uint8_t(((value >> i) & 1) << (position % 8));
    };
    // The fields must add up to the 128 bits of a block: 5 for the mode, 6 * 10 for the endpoints,
    // 3 for the first index and 15 * 4 for the rest.
    put(3, 5);
    for (int c = 0; c < 3; ++c)
        put(0, 10);
    for (int c = 0; c < 3; ++c)
        put(1000, 10);
    // Pixel 0 is the anchor of the block. Its index is stored without the top bit, which is taken
    // as zero, so it has 3 bits and not 4.
    put(0, 3);
    for (unsigned i = 1; i < 16; ++i)
        put(i, 4);
    // The decoder takes 32-bit words, so the bytes are copied into storage with that alignment.
    std::vector<uint32_t> source(4);
    std::memcpy(source.data(), block, 16);
    std::vector<float> decoded(16 * 4);
    // The expected values come from the decoder itself. What is tested is therefore which decoded
    // pixel the read picks and how it converts it, not the BC6H decoding.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAFloat, 4, 4, source.data(), 4, 4,
                                              reinterpret_cast<uint32_t*>(decoded.data())));
    const ColorRGBAf p = GetImagePixel<ColorRGBAf>(block, 4, 4, kTexFormatBC6H, kTexWrapClamp, 1, 2);
    EXPECT_EQ(decoded[(2 * 4 + 1) * 4], p.r);
    EXPECT_EQ(decoded[(2 * 4 + 1) * 4 + 2], p.b);
    EXPECT_EQ(1.0f, p.a);
    // The neighbour to the right has another index and must differ, otherwise a read one pixel off
    // would pass.
    EXPECT_NE(decoded[(2 * 4 + 2) * 4], p.r);
    const ColorRGBA32 b = GetImagePixel<ColorRGBA32>(block, 4, 4, kTexFormatBC6H, kTexWrapClamp, 1, 2);
    // BC6H can hold values above 1, so the byte read limits them before scaling and rounding.
    EXPECT_EQ(uint8_t(std::min(decoded[(2 * 4 + 1) * 4], 1.0f) * 255 + 0.5f), b.r);
    EXPECT_EQ("", TakeMessage());
}

TEST_F(ImageOperationsTest, UnreadableUncompressedFormatsGiveWhite)
{
    // A read of a format without a reader (Alpha16) returned a colour nothing had set.
    const uint8_t data[4 * 4 * 2] = {};
    // The data is all zero, so the white result can only be the fallback and not something read
    // from the buffer.
    const ColorRGBAf f = GetImagePixel<ColorRGBAf>(data, 4, 4, kTexFormatAlpha16, kTexWrapClamp, 1, 1);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), (std::vector<float>{f.r, f.g, f.b, f.a}));
    EXPECT_EQ(kUnreadable, TakeMessage());
    const ColorRGBA32 b = GetImagePixel<ColorRGBA32>(data, 4, 4, kTexFormatAlpha16, kTexWrapClamp, 1, 1);
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), (std::vector<int>{b.r, b.g, b.b, b.a}));
    EXPECT_EQ(kUnreadable, TakeMessage());
    const ColorRGBAf s = GetImagePixelBilinear(data, 4, 4, kTexFormatAlpha16, kTexWrapClamp, 0.3f, 0.6f);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), (std::vector<float>{s.r, s.g, s.b, s.a}));
    // A bilinear sample involves four texels yet must log once; one message per texel would come
    // back from TakeMessage as a count.
    EXPECT_EQ(kUnreadable, TakeMessage());
}

TEST_F(ImageOperationsTest, BilinearSamplesWeighTheFourTexels)
{
    // 2 x 2 RGBAFloat: red 0, 1, 2, 3 from (0, 0) row by row.
    const float data[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    // There is no half-texel offset: texel i sits at u = i / width. 0.25 * 2 = 0.5 lies midway
    // between texels 0 and 1 on both axes, so the four weigh 0.25 each and the sum is 1.5.
    EXPECT_FLOAT_EQ((0.0f + 1 + 2 + 3) * 0.25f,
                    GetImagePixelBilinear(bytes, 2, 2, kTexFormatRGBAFloat, kTexWrapClamp, 0.25f, 0.25f).r);
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(bytes, 2, 2, kTexFormatRGBAFloat, kTexWrapClamp, 0, 0).r);
    // Past the edge: clamp holds the last texel, repeat wraps to the first.
    EXPECT_FLOAT_EQ(3.0f, GetImagePixelBilinear(bytes, 2, 2, kTexFormatRGBAFloat, kTexWrapClamp, 0.75f, 0.75f).r);
    // x = 0.75 * 2 = 1.5 mixes column 1 with column 2, which wraps to 0, and y = 0.5 * 2 = 1 falls
    // exactly on row 1. The result is 2.5.
    EXPECT_FLOAT_EQ(0.5f * 3 + 0.5f * 2,
                    GetImagePixelBilinear(bytes, 2, 2, kTexFormatRGBAFloat, kTexWrapRepeat, 0.75f, 0.5f).r);
    // A negative coordinate floors downwards: u = -0.25 mixes texel -1 (wrapped: 1) and 0.
    EXPECT_FLOAT_EQ(0.5f, GetImagePixelBilinear(bytes, 2, 2, kTexFormatRGBAFloat, kTexWrapRepeat, -0.25f, 0).r);

    // DXT inside and at the edge of the image.
    const std::vector<uint8_t> dxt = MakeDxt1Image();
    // The sample point (3.5, 4.5) weighs columns 3 and 4 and rows 4 and 5 equally. The two columns
    // lie in different blocks, so more than one block has to be decoded.
    const float inside = GetImagePixelBilinear(dxt.data(), 8, 8, kTexFormatDXT1, kTexWrapClamp, 3.5f / 8, 4.5f / 8).r;
    EXPECT_NEAR((Dxt1Grey(3, 4) + Dxt1Grey(4, 4) + Dxt1Grey(3, 5) + Dxt1Grey(4, 5)) / 4.0f / 255, inside, 1e-6);
    // u = 1 gives x = 8, one past the last column, and clamp brings both columns of the sample
    // back to 7.
    const float edge = GetImagePixelBilinear(dxt.data(), 8, 8, kTexFormatDXT1, kTexWrapClamp, 1.0f, 0).r;
    EXPECT_NEAR(Dxt1Grey(7, 0) / 255.0f, edge, 1e-6);
    EXPECT_EQ("", TakeMessage());
}

TEST_F(ImageOperationsTest, BlockReadsAndWritesCheckTheirRectangle)
{
    std::vector<uint8_t> data(4 * 4 * 4, 0x11);
    ColorRGBAf out[16];
    struct Case
    {
        int x, y, w, h;
        // The bounds text carries the failing numbers. The last case adds 3 to the largest int, so
        // the test against the image size must not be made with a sum that wraps in 32 bits.
        const char* message;
    } cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {-1, 0, 1, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {2, 0, 3, 1, "Texture rectangle is out of bounds (2 + 3 > 4)"},
        // The last failing test's text wins.
        {-1, 2, 1, 3, "Texture rectangle is out of bounds (2 + 3 > 4)"},
        {3, 0, 0x7FFFFFFF, 1, "Texture rectangle is out of bounds (3 + 2147483647 > 4)"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(GetImagePixelBlock(data.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out));
        EXPECT_EQ(c.message, TakeMessage()) << c.x << "," << c.y;
    }
    ASSERT_TRUE(GetImagePixelBlock(data.data(), 4, 4, kTexFormatRGBA32, 1, 1, 3, 3, out));
    // out[8] is the last pixel of the 3 x 3 result, so the whole request was filled; 0x11 is 17.
    EXPECT_FLOAT_EQ(17.0f / 255, out[8].b);

    const ColorRGBAf colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    // Kept to show that none of the four refused writes below changes a byte, even when part of
    // the rectangle lies inside the image.
    const std::vector<uint8_t> before = data;
    // Four pixels are asked for but the count passed is three, which must be refused before the
    // array is read.
    EXPECT_FALSE(SetImagePixelBlock(data.data(), 4, 4, kTexFormatRGBA32, 0, 0, 2, 2, 3, colours));
    EXPECT_EQ("Array size must be at least width*height", TakeMessage());
    EXPECT_FALSE(SetImagePixelBlock(data.data(), 4, 4, kTexFormatRGBA32, 3, 3, 2, 2, 4, colours));
    EXPECT_EQ("Texture rectangle is out of bounds", TakeMessage());
    EXPECT_FALSE(SetImagePixelBlock(data.data(), 4, 4, kTexFormatDXT5, 0, 0, 2, 2, 4, colours));
    EXPECT_EQ(kUnwritable, TakeMessage());
    EXPECT_FALSE(SetImagePixelBlock(data.data(), 4, 4, kTexFormatBGRA32, 0, 0, 2, 2, 4, colours));
    EXPECT_EQ(kUnwritable, TakeMessage());
    EXPECT_EQ(before, data);

    ASSERT_TRUE(SetImagePixelBlock(data.data(), 4, 4, kTexFormatRGBA32, 2, 1, 2, 2, 4, colours));
    // The colours go in row by row from (2, 1): red to (2, 1), green to (3, 1), blue to (2, 2) and
    // the transparent white to (3, 2). Each line checks the byte that tells its colour apart from
    // the 0x11 fill.
    EXPECT_EQ(255, data[(1 * 4 + 2) * 4 + 0]);
    EXPECT_EQ(255, data[(1 * 4 + 3) * 4 + 1]);
    EXPECT_EQ(255, data[(2 * 4 + 2) * 4 + 2]);
    EXPECT_EQ(0, data[(2 * 4 + 3) * 4 + 3]);
    // The pixel just left of the rectangle keeps the fill.
    EXPECT_EQ(0x11, data[(1 * 4 + 1) * 4]);
}

TEST_F(ImageOperationsTest, PixelWordConversions)
{
    uint8_t rgba[8] = {200, 100, 50, 128, 10, 20, 30, 255};
    Premultiply(rgba, kTexFormatRGBA32, 2);
    // With alpha 128, 200 * 128 / 255 = 100.4 becomes 100. The second pixel is opaque and comes
    // through unchanged.
    EXPECT_EQ((std::vector<uint8_t>{100, 50, 25, 128, 10, 20, 30, 255}), std::vector<uint8_t>(rgba, rgba + 8));
    Premultiply(rgba, kTexFormatRGB24, 2);
    EXPECT_EQ("Unsupported", TakeMessage());

    // ARGB32 bytes a, r, g, b.
    uint8_t argb[4] = {51, 200, 100, 10};
    DecodeRGBM(1, 1, argb, 4, kTexFormatARGB32, kRGBMRange8);
    // m = 8 * 51 = 408: 200 * 408 / 510 = 160, 100 -> 80, 10 -> 8.
    EXPECT_EQ((std::vector<uint8_t>{255, 160, 80, 8}), std::vector<uint8_t>(argb, argb + 4));
    uint8_t bright[4] = {255, 200, 0, 0};
    DecodeRGBM(1, 1, bright, 4, kTexFormatARGB32, kRGBMRange8);
    // m = 8 * 255 = 2040 would give 200 * 2040 / 510 = 800, so the result has to saturate at 255
    // and not wrap.
    EXPECT_EQ(255, bright[1]);

    uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One pixel wide and two high with a pitch of 4, so the second pixel is reached by the step
    // between rows.
    SetAlphaChannel(1, 2, bgra, 4, kTexFormatBGRA32, 99);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 99, 5, 6, 7, 99}), std::vector<uint8_t>(bgra, bgra + 8));
    SetAlphaToRedChannel(1, 2, bgra, 4, kTexFormatBGRA32);
    // Red is byte 2 in BGRA, so alpha takes 3 in the first pixel and 7 in the second.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 3, 5, 6, 7, 7}), std::vector<uint8_t>(bgra, bgra + 8));

    uint8_t pixels[3] = {1, 2, 3};
    uint8_t converted[4] = {};
    ConvertPixels(pixels, kTexFormatRGB24, converted, kTexFormatRGBA32, 1);
    // A source without alpha yields an opaque pixel.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255}), std::vector<uint8_t>(converted, converted + 4));
    EXPECT_EQ("", TakeMessage());
}

class ImageJobsTest : public ImageOperationsTest
{
protected:
    void SetUp() override { CreateJobSystem(); }
    // GoogleTest runs this after a failed ASSERT too, so the job system does not outlive its test.
    void TearDown() override { DestroyJobSystem(); }
};

TEST_F(ImageJobsTest, WholeImageConversionsRunOverRowBands)
{
    Image image(3, 100, kTexFormatARGBFloat);
    ImageSliceJobData slices[64];
    ASSERT_EQ(64, SplitImageIntoSlices(image, slices));
    EXPECT_EQ(0, slices[0].rowBegin);
    // 100 rows over 64 slices is one row each with 36 left over, and the first slice takes the
    // whole remainder: 1 + 36 = 37. The other 63 rows go one to a slice.
    EXPECT_EQ(37, slices[0].rowEnd);
    for (int i = 1; i < 64; ++i)
    {
        // Each slice starts where the one before ends: a gap would leave rows unconverted and an
        // overlap would convert them twice.
        EXPECT_EQ(slices[i - 1].rowEnd, slices[i].rowBegin) << i;
        EXPECT_EQ(1, slices[i].rowEnd - slices[i].rowBegin) << i;
    }
    Image small(1, 5, kTexFormatARGBFloat);
    // With fewer rows than slots the count falls to one slice per row, and callers must use the
    // returned number, not the array size.
    EXPECT_EQ(5, SplitImageIntoSlices(small, slices));

    // Every pixel of every band is converted once: alpha kept, colour through the curve.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 3; ++x)
        {
            float* p = reinterpret_cast<float*>(image.GetRowPtr(y)) + 4 * x;
            // Alpha comes first in ARGBFloat. Red varies by row so that a skipped or repeated band
            // is visible, and blue goes above 1 to cover HDR input.
            p[0] = 0.5f, p[1] = y / 99.0f, p[2] = x / 2.0f, p[3] = 1.5f;
        }
    SRGB_GammaToLinear(image);
    for (int y = 0; y < 100; ++y)
    {
        const float* p = reinterpret_cast<const float*>(image.GetRowPtr(y)) + 4;
        ASSERT_EQ(0.5f, p[0]) << y;
        // Exact equality works because the image must hold the result of the same function applied
        // once. Column 1 is read, where x / 2 = 0.5 is the green checked next.
        ASSERT_EQ(GammaToLinearSpace(y / 99.0f), p[1]) << y;
        ASSERT_EQ(GammaToLinearSpace(0.5f), p[2]) << y;
        ASSERT_EQ(GammaToLinearSpace(1.5f), p[3]) << y;
    }
    SRGB_LinearToGamma(image);
    const float* p = reinterpret_cast<const float*>(image.GetRowPtr(60)) + 4;
    // The way back goes through a second curve, so the values only return to within rounding
    // error. Row 60 lies beyond the large first slice.
    EXPECT_NEAR(60 / 99.0f, p[1], 1e-5);
    EXPECT_NEAR(1.5f, p[3], 1e-5);
}

TEST_F(ImageJobsTest, RGBMAndDoubleLDR)
{
    Image image(2, 1, kTexFormatARGBFloat);
    float* p = reinterpret_cast<float*>(image.GetImageData());
    const float pixels[8] = {1, 0, 0, 0, 1, 1, 0.5f, 0.25f};
    std::memcpy(p, pixels, sizeof(pixels));
    ConvertImageToRGBM(image);
    // Black still gets a multiplier above zero, here 7 / 255, written to the alpha slot in place
    // of the old alpha of 1.
    EXPECT_FLOAT_EQ(7.0f / 255, p[0]);
    EXPECT_EQ(0.0f, p[1]);
    // White: M = ceil(1 * 51) / 255 = 0.2, range 1: colour kept.
    EXPECT_FLOAT_EQ(0.2f, p[4]);
    EXPECT_NEAR(1.0f, p[5], 1e-5);

    // The conversion works in place, so the input has to be restored before the next one.
    std::memcpy(p, pixels, sizeof(pixels));
    p[5] = 3.0f;
    ConvertImageToDoubleLDR(image);
    // Colours are halved and limited to 1: 3 / 2 = 1.5 becomes 1, and 0.5 and 0.25 become 0.25 and
    // 0.125. Alpha ends as 0 in both pixels.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 0, 1, 0.25f, 0.125f}), std::vector<float>(p, p + 8));
}

TEST(TextureDecodeValues, ByUsageAndColourSpace)
{
    struct Case
    {
        int usage;
        TextureColorSpace space;
        // For sRGB textures the factor is raised to the power 2.2: 2 becomes 4.5947938 and 5
        // becomes 34.493244.
        TextureDecodeValues expected;
    } cases[] = {
        {1, kTexColorSpaceLinear, {2, 1, 0, 0}},
        {7, kTexColorSpaceSRGB, {4.5947938f, 1, 0, 0}},
        {2, kTexColorSpaceLinear, {5, 1, 0, 1}},
        {2, kTexColorSpaceSRGB, {34.493244f, 2.2f, 0, 1}},
        {5, kTexColorSpaceSRGB, {34.493244f, 2.2f, 0, 1}},
        {4, kTexColorSpaceSRGB, {2, 1, -1, 0}},
        {0, kTexColorSpaceSRGB, {1, 1, 0, 0}},
        {3, kTexColorSpaceLinear, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const TextureDecodeValues v = GetTextureDecodeValues(TextureUsageMode(c.usage), c.space);
        EXPECT_EQ((std::vector<float>{c.expected.x, c.expected.y, c.expected.z, c.expected.w}),
                  (std::vector<float>{v.x, v.y, v.z, v.w}))
            << c.usage << " " << c.space;
    }
    const TextureDecodeValues none =
        GetTextureDecodeValuesWithIntensity(kTexUsageNone, kTexColorSpaceLinear, kLinearColorSpace, 0.5f);
    // The intensity is converted to linear when the active colour space is linear; the next check
    // shows it kept as it is in gamma space.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), none.x);
    EXPECT_FLOAT_EQ(0.5f,
                    GetTextureDecodeValuesWithIntensity(kTexUsageNone, kTexColorSpaceLinear, kGammaColorSpace, 0.5f).x);
    // The factor 2 is applied before the curve, giving 0.4 * 2 = 0.8 and then the conversion. An
    // sRGB texture gets this conversion even with the gamma colour space active.
    EXPECT_FLOAT_EQ(
        GammaToLinearSpace(0.8f),
        GetTextureDecodeValuesWithIntensity(kTexUsageDoubleLDR, kTexColorSpaceSRGB, kGammaColorSpace, 0.4f).x);
    // Here the intensity alone goes through the curve and the range of 5 multiplies the result,
    // which is not the same as converting 2.5.
    EXPECT_FLOAT_EQ(
        GammaToLinearSpace(0.5f) * 5,
        GetTextureDecodeValuesWithIntensity(kTexUsageLightmapRGBM, kTexColorSpaceLinear, kLinearColorSpace, 0.5f).x);
}
} // namespace
