// Integer blits: conversions between the integer layouts, clears, flips, positioned copies and
// the formats the tables give no path for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Image/Blitter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Converts one pixel of bytes through the row routine of the pair (formats images cannot carry,
// such as I8, are reached this way).
std::vector<uint8_t> ConvertPixel(TextureFormat from, TextureFormat to, std::vector<uint8_t> pixel, int toBytes)
{
    prcore::BlitterRemapAny plan = prcore::CreateRemapAnyBlitter(from, to);
    // The 0xCD fill lets a byte the routine leaves unwritten show up as a mismatch. toBytes must
    // cover one pixel of the target format.
    std::vector<uint8_t> out(size_t(toBytes), 0xCD);
    plan.Run(out.data(), pixel.data(), 1);
    return out;
}

// Byte i of row r becomes (r * 61 + i * 37 + 11) mod 256, so row 1, byte 2 holds 146. Since 37 is
// odd, no value repeats within 256 bytes of a row. The loop stops at width * bytes, so gap bytes
// between rows stay as they were.
void FillDistinctPixels(ImageReference& image)
{
    const int bytes = GetBytesFromTextureFormat(image.GetFormat());
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int i = 0; i < image.GetWidth() * bytes; ++i)
            image.GetRowPtr(r)[i] = uint8_t(r * 61 + i * 37 + 11);
}

struct Layout
{
    TextureFormat format;
    int alphaBits, colorBits; // the narrowest colour channel; 0 for none
};

const Layout kLayouts[] = {
    {kTexFormatAlpha8, 8, 0}, {kTexFormatARGB4444, 4, 4}, {kTexFormatRGB24, 0, 8}, {kTexFormatRGBA32, 8, 8},
    {kTexFormatARGB32, 8, 8}, {kTexFormatRGB565, 0, 5},   {kTexFormatBGR24, 0, 8}, {kTexFormatRGBA4444, 4, 4},
    {kTexFormatBGRA32, 8, 8}, {kTexFormatABGR8888, 8, 8},
};

// Widening repeats the top bits in the new low bits and narrowing keeps the top bits, so a trip
// through a format at least as wide returns the same pixel: 5-bit 26 becomes 214, and 214 >> 3 is
// 26 again.
TEST(IntegerBlitter, EveryPairThatKeepsTheChannelsRoundTrips)
{
    for (const Layout& a : kLayouts)
        for (const Layout& b : kLayouts)
        {
            // RGBA32 to RGB24 is skipped because the alpha would be lost (0 bits against 8), while
            // RGB24 to RGBA32 runs: the alpha it gains is dropped again on the way back.
            if (b.alphaBits < a.alphaBits || b.colorBits < a.colorBits)
                continue;
            if (a.format == kTexFormatRGB565 && b.format != kTexFormatRGB565 && b.colorBits < 6)
                continue; // green has 6 bits
            SCOPED_TRACE(testing::Message() << a.format << " -> " << b.format);
            Image original(7, 3, a.format), middle(7, 3, b.format), back(7, 3, a.format);
            FillDistinctPixels(original);
            middle.BlitImage(original);
            back.BlitImage(middle);
            EXPECT_TRUE(back == original);
        }
}

TEST(IntegerBlitter, RowsOfFourByteFormatsConvertAsSinglePixelsDo)
{
    // Rows between two layouts of four 8-bit channels move several pixels at a time: every pixel
    // of a row of 11 (two groups and a remainder) equals the same pixel converted alone.
    const TextureFormat formats[] = {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32, kTexFormatABGR8888};
    for (TextureFormat from : formats)
        for (TextureFormat to : formats)
        {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            std::vector<uint8_t> row(11 * 4);
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t(i * 53 + 17);
            prcore::BlitterRemapAny plan = prcore::CreateRemapAnyBlitter(from, to);
            std::vector<uint8_t> out(row.size(), 0xCD);
            plan.Run(out.data(), row.data(), 11);
            for (size_t p = 0; p < 11; ++p)
                EXPECT_EQ(ConvertPixel(from, to, {row.begin() + 4 * p, row.begin() + 4 * p + 4}, 4),
                          std::vector<uint8_t>(out.begin() + 4 * p, out.begin() + 4 * p + 4))
                    << p;
        }
}

// Two-byte pixels are listed low byte first: {0xA7, 0xD5} is 0xD5A7, with the fields 26, 45 and 7.
// Widening to 8 bits gives 26 << 3 | 26 >> 2 = 214, 45 << 2 | 45 >> 4 = 182 and 7 << 3 | 7 >> 2 =
// 57. Narrowing to 4 bits gives 13, 11 and 3, packed under a full alpha as 0xFDB3.
TEST(IntegerBlitter, ChannelsWidenByReplicationAndNarrowByTheirTopBits)
{
    const struct
    {
        TextureFormat from, to;
        // A channel the source lacks reads as full alpha or zero colour: RGB24 to Alpha8 gives
        // 255, and Alpha8 to ARGB32 gives 77, 0, 0, 0. Intensity is taken from the colours alone,
        // so the alpha of 9 has no effect and 128 in each colour gives 127.
        std::vector<uint8_t> in, out;
    } cases[] = {
        {kTexFormatRGB565, kTexFormatARGB32, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {kTexFormatRGB565, kTexFormatARGB32, {0xA7, 0xD5}, {255, 214, 182, 57}}, // r 26, g 45, b 7
        {kTexFormatRGB565, kTexFormatARGB4444, {0xA7, 0xD5}, {0xB3, 0xFD}},
        {kTexFormatARGB4444, kTexFormatARGB32, {0x35, 0x71}, {0x77, 0x11, 0x33, 0x55}},
        {kTexFormatARGB4444, kTexFormatRGB565, {0x35, 0x71}, {0x8A, 0x11}}, // 5 bits 2, 6 bits 12, 5 bits 10
        {kTexFormatARGB32, kTexFormatI8, {0, 255, 255, 255}, {254}},
        {kTexFormatARGB32, kTexFormatI8, {9, 128, 128, 128}, {127}},
        {kTexFormatRGB565, kTexFormatI8, {0xFF, 0xFF}, {254}},
        {kTexFormatI8, kTexFormatARGB4444, {128}, {0x88, 0xF8}},
        {kTexFormatI8, kTexFormatRGB565, {0xFF}, {0xFF, 0xFF}},
        {kTexFormatAlpha8, kTexFormatARGB32, {77}, {77, 0, 0, 0}},
        {kTexFormatRGB24, kTexFormatARGB32, {1, 2, 3}, {255, 1, 2, 3}},
        {kTexFormatRGB24, kTexFormatBGR24, {1, 2, 3}, {3, 2, 1}},
        {kTexFormatRGB24, kTexFormatAlpha8, {1, 2, 3}, {255}},
        {kTexFormatRGBA32, kTexFormatABGR8888, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {kTexFormatBGRA32, kTexFormatRGBA4444, {0x10, 0x20, 0x30, 0x40}, {0x14, 0x32}},
        {kTexFormatRGBA4444, kTexFormatARGB32, {0x4F, 0x12}, {0xFF, 0x11, 0x22, 0x44}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(c.out, ConvertPixel(c.from, c.to, c.in, int(c.out.size())));
    }
    // The pairs without a routine of their own go through ARGB8888 with a scratch row.
    const prcore::BlitterRemapAny direct = prcore::CreateRemapAnyBlitter(kTexFormatRGB565, kTexFormatBGR24);
    EXPECT_FALSE(direct.twoStage);
    const prcore::BlitterRemapAny twoStage = prcore::CreateRemapAnyBlitter(kTexFormatRGB24, kTexFormatBGR24);
    EXPECT_TRUE(twoStage.twoStage);
    EXPECT_EQ(4, twoStage.scratchPixelBytes);
    // Value 255 starts at index 255 * 4 = 1020. Its three weights add up to 254, the same
    // intensity that white gives in the cases above.
    EXPECT_EQ(254, prcore::GetIntensityWeights()[255 * 4] + prcore::GetIntensityWeights()[255 * 4 + 1] +
                       prcore::GetIntensityWeights()[255 * 4 + 2]);
}

TEST(IntegerBlitter, CopiesTouchOnlyTheOverlappingPixelsOfEachRow)
{
    // Rows are 24 bytes apart but hold 16 bytes of pixels, so bytes 16 to 23 are a gap. The 3 x 2
    // source may change only bytes 0 to 11 of rows 0 and 1; bytes 12 to 15 belong to a pixel it
    // does not reach.
    std::vector<uint8_t> memory(4 * 24, 0xEE);
    ImageReference destination(4, 4, 24, kTexFormatRGBA32, memory.data());
    Image source(3, 2, kTexFormatRGBA32);
    FillDistinctPixels(source);
    destination.BlitImage(source, ImageReference::kBlitModeCopy);
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 24; ++i)
        {
            const bool copied = r < 2 && i < 12;
            ASSERT_EQ(copied ? source.GetRowPtr(r)[i] : 0xEE, memory[size_t(r * 24 + i)]) << r << "," << i;
        }
    // Between images whose rows have no gaps, only the shorter image's rows are copied.
    Image tall(3, 4, kTexFormatRGBA32);
    FillDistinctPixels(tall);
    // The image takes 24 bytes and the other 8 are a guard. The source holds 48 bytes, so a copy
    // sized by the source would run over the guard.
    std::vector<uint8_t> shortMemory(3 * 4 * 2 + 8, 0xEE);
    ImageReference shortImage(3, 2, 12, kTexFormatRGBA32, shortMemory.data());
    shortImage.BlitImage(tall, ImageReference::kBlitModeCopy);
    EXPECT_EQ(0, std::memcmp(shortMemory.data(), tall.GetImageData(), 24));
    EXPECT_EQ(std::vector<uint8_t>(8, 0xEE), std::vector<uint8_t>(shortMemory.begin() + 24, shortMemory.end()));
    // Scaling modes between equal sizes copy too.
    for (ImageReference::BlitMode mode : {ImageReference::kBlitModeNearest, ImageReference::kBlitModeBilinear})
    {
        Image same(3, 2, kTexFormatRGBA32);
        same.BlitImage(source, mode);
        EXPECT_TRUE(same == source);
    }
}

// Each channel keeps its top 4 bits in ARGB4444: red 0x12, green 0x34, blue 0x56 and alpha 0x78
// become 1, 3, 5 and 7, packed as 0x7135 with the low byte first in memory.
TEST(IntegerBlitter, ClearPacksTheColourIntoTheFormatAndKeepsUnselectedChannels)
{
    Image argb(3, 2, kTexFormatARGB4444);
    argb.ClearImage(ColorRGBA32(0x12, 0x34, 0x56, 0x78), ImageReference::kClearModeAll);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(0x7135, argb.GetRowPtr(r)[c * 2] | (argb.GetRowPtr(r)[c * 2 + 1] << 8));

    Image rgb(5, 3, kTexFormatRGB24);
    FillDistinctPixels(rgb);
    Image before(5, 3, kTexFormatRGB24);
    before.BlitImage(rgb);
    // RGB24 has no alpha channel, so an alpha-only clear has nothing to write and the pixels stay
    // equal to the copy.
    rgb.ClearImage(ColorRGBA32(1, 2, 3, 4), ImageReference::kClearModeAlpha);
    EXPECT_TRUE(rgb == before);
    rgb.ClearImage(ColorRGBA32(1, 2, 3, 4), ImageReference::kClearModeColor);
    EXPECT_EQ(1, rgb.GetRowPtr(2)[12]);
    EXPECT_EQ(3, rgb.GetRowPtr(2)[14]);

    Image rgba(2, 2, kTexFormatRGBA32);
    FillDistinctPixels(rgba);
    // Byte 7 of row 1 is the alpha of pixel (1, 1), 75 from the fill (61 + 259 + 11 = 331, less
    // 256). A colour clear must keep it and write just the three bytes before it.
    const uint8_t alpha = rgba.GetRowPtr(1)[7];
    rgba.ClearImage(ColorRGBA32(9, 8, 7, 6), ImageReference::kClearModeColor);
    const uint8_t expected[4] = {9, 8, 7, alpha};
    EXPECT_EQ(0, std::memcmp(expected, rgba.GetRowPtr(1) + 4, 4));
}

TEST(IntegerBlitter, ClearingFloatImagesIsRefusedWithTheMessage)
{
    LogCapture log;
    Image image(2, 2, kTexFormatRGBAHalf);
    std::memset(image.GetImageData(), 0x5A, image.GetSize());
    image.ClearImage(ColorRGBA32(255, 255, 255, 255), ImageReference::kClearModeAll);
    for (size_t i = 0; i < image.GetSize(); ++i)
        ASSERT_EQ(0x5A, image.GetImageData()[i]);
    // This assertion stops the test on failure, since the next line indexes the first entry.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Text().find("Clearing float images not supported in player"));
}

// The rows are 8 bytes apart with 6 bytes of pixels. After the flip row 0 reads 16 to 21 and then
// its own 6 and 7, row 1 keeps 8 to 15, and row 2 reads 0 to 5 and then its own 22 and 23.
TEST(IntegerBlitter, FlipSwapsRowPixelsAndLeavesThePitchAndTheMiddleRow)
{
    std::vector<uint8_t> memory(3 * 8);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = uint8_t(i);
    ImageReference image(2, 3, 8, kTexFormatRGB24, memory.data());
    image.FlipImageY();
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(i < 6 ? 16 + i : i, memory[size_t(i)]);
        EXPECT_EQ(8 + i, memory[size_t(8 + i)]);
        EXPECT_EQ(i < 6 ? i : 16 + i, memory[size_t(16 + i)]);
    }
    Image single(4, 1, kTexFormatRGBAFloat);
    FillDistinctPixels(single);
    Image copy(4, 1, kTexFormatRGBAFloat);
    copy.BlitImage(single);
    single.FlipImageY();
    EXPECT_TRUE(single == copy);
}

TEST(IntegerBlitter, PositionedBlitClipsTheSourceAtNegativeOffsets)
{
    Image source(4, 4, kTexFormatRGBA32), destination(8, 8, kTexFormatRGBA32);
    FillDistinctPixels(source);
    std::memset(destination.GetImageData(), 0, destination.GetSize());
    // Destination pixel (c, r) takes source pixel (c + 2, r + 3). Of the 4 x 4 source only columns
    // 2 and 3 of row 3 stay inside, and they land at (0, 0) and (1, 0).
    destination.BlitImage(-2, -3, source);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
        {
            const uint8_t* p = destination.GetRowPtr(r) + c * 4;
            if (r == 0 && c < 2)
                EXPECT_EQ(0, std::memcmp(p, source.GetRowPtr(3) + (c + 2) * 4, 4));
            else
                EXPECT_EQ(0u, p[0] | p[1] | p[2] | p[3]) << c << "," << r;
        }
    destination.BlitImage(7, 7, source); // one pixel lands
    EXPECT_EQ(0, std::memcmp(destination.GetRowPtr(7) + 28, source.GetImageData(), 4));
    destination.BlitImage(8, 0, source); // nothing lands
}

// A blit or clear of the unnamed 2-byte format, which no conversion table covers, ran an empty
// routine.
TEST(IntegerBlitter, TheUnnamedTwoByteFormatOnlyCopiesToItself)
{
    Image unnamed(4, 2, kTexFormatUnnamed21), other(4, 2, kTexFormatUnnamed21);
    FillDistinctPixels(unnamed);
    other.BlitImage(unnamed);
    EXPECT_TRUE(other == unnamed);
    Image scaled(2, 1, kTexFormatUnnamed21);
    scaled.BlitImage(unnamed, ImageReference::kBlitModeNearest);
    // The nearest pixel is found from pixel centres: target pixel 0 maps to column 0.5 * 4 / 2 = 1
    // and row 0.5 * 2 / 1 = 1, which is byte 2 of row 1.
    EXPECT_EQ(0, std::memcmp(scaled.GetImageData(), unnamed.GetRowPtr(1) + 2, 2));

    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB565, kTexFormatRGBAFloat, kTexFormatRHalf})
        for (ImageReference::BlitMode mode :
             {ImageReference::kBlitModeCopy, ImageReference::kBlitModeNearest, ImageReference::kBlitModeBilinear})
        {
            SCOPED_TRACE(testing::Message() << format << " mode " << mode);
            Image target(3, 3, format);
            // The 3 x 3 target differs in size from the 4 x 2 source, so the scaling modes cannot
            // pass as copies between equal sizes. The pattern must survive in every byte.
            std::memset(target.GetImageData(), 0x3E, target.GetSize());
            target.BlitImage(unnamed, mode);
            for (size_t i = 0; i < target.GetSize(); ++i)
                ASSERT_EQ(0x3E, target.GetImageData()[i]);
            Image from(3, 3, format);
            FillDistinctPixels(from);
            Image copy(4, 2, kTexFormatUnnamed21);
            copy.BlitImage(unnamed);
            copy.BlitImage(from, mode);
            EXPECT_TRUE(copy == unnamed);
        }
    // Bilinear scaling has no effect even within the format, unlike the nearest scaling above, so
    // both pixels keep their 0x3E bytes.
    Image bilinear(2, 1, kTexFormatUnnamed21);
    std::memset(bilinear.GetImageData(), 0x3E, bilinear.GetSize());
    bilinear.BlitImage(unnamed, ImageReference::kBlitModeBilinear);
    EXPECT_EQ(0x3E3E3E3Eu, bilinear.GetImageData()[0] | bilinear.GetImageData()[1] << 8 |
                               bilinear.GetImageData()[2] << 16 | unsigned(bilinear.GetImageData()[3]) << 24);

    Image cleared(4, 2, kTexFormatUnnamed21);
    cleared.BlitImage(unnamed);
    cleared.ClearImage(ColorRGBA32(1, 2, 3, 4), ImageReference::kClearModeAll);
    EXPECT_TRUE(cleared == unnamed);
}
} // namespace
