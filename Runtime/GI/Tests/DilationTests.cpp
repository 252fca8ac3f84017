/*
 * Checks the processing of baked colour images on small hand-made grids: growing charts into empty
 * texels, halving, copying out of a pitched buffer, and boosting albedo. Most dilation and halving
 * cases go through Processed, which builds an Image, works out the final size and returns the
 * texels. The pitch, refusal and boost tests call the functions directly on their own buffers.
 * Texels are indexed row by row as y * width + x, and an alpha of 0 marks a texel that no chart
 * covers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GI/Dilation.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
using Texels = std::vector<ColorRGBA32>;

const ColorRGBA32 kEmpty(0, 0, 0, 0);
const ColorRGBA32 kRed(255, 0, 0, 255);
const ColorRGBA32 kBlue(0, 0, 255, 255);

std::string Show(const ColorRGBA32& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// The image's texels through DilateAndDownsample, at the size it gives.
Texels Processed(const Texels& texels, int width, int height, int downsample, int dilate,
                 const ChartMask* mask = nullptr)
{
    // Rows are copied one by one through GetRowPtr, so the helper does not rely on the image
    // storing them without gaps.
    Image image(width, height, kTexFormatARGB32);
    for (int y = 0; y < height; ++y)
        std::copy(texels.begin() + y * width, texels.begin() + (y + 1) * width,
                  reinterpret_cast<ColorRGBA32*>(image.GetRowPtr(y)));
    // Each halving rounds down, so 5 x 3 becomes 2 x 1. The output starts as (1, 2, 3, 4), a value
    // no case expects, so a texel left unwritten is noticed.
    int w = width, h = height;
    for (int i = 0; i < downsample; ++i)
    {
        w /= 2;
        h /= 2;
    }
    Texels out(size_t(w) * size_t(h), ColorRGBA32(1, 2, 3, 4));
    EXPECT_TRUE(DilateAndDownsample(image, downsample, dilate, out.data(), mask));
    return out;
}

void ExpectTexel(const ColorRGBA32& expected, const ColorRGBA32& actual, const std::string& where)
{
    // Comparing the printed form makes a failure show all four channels.
    EXPECT_EQ(Show(expected), Show(actual)) << where;
}
} // namespace

TEST(GIDilation, EachPassGrowsAChartByOneRingOfItsMeanColourAndLeavesCoveredTexelsAlone)
{
    struct Case
    {
        const char* name;
        int width, height;
        std::vector<std::pair<int, ColorRGBA32>> covered;
        // The texel looked at after one pass, and what it holds.
        int at;
        ColorRGBA32 expected;
    };
    // In the 5 x 5 cases texel 12 is the centre (2, 2), 6 its diagonal neighbour (1, 1) and 0 lies
    // two steps away, out of reach of one pass. Between red and blue the mean is (255 + 0) / 2 =
    // 127, truncated, and empty neighbours do not darken it. Half-covered white hands on its alpha
    // of 128 without its colour being scaled by it. The 4 x 3 and 2 x 2 cases put the covered
    // texel on an edge or corner, where part of the ring lies outside the image.
    const Case cases[] = {
        {"a neighbour of one red texel", 5, 5, {{12, kRed}}, 6, kRed},
        {"the far corner of it", 5, 5, {{12, kRed}}, 0, kEmpty},
        {"the red texel itself", 5, 5, {{12, kRed}}, 12, kRed},
        {"between red and blue", 5, 5, {{11, kRed}, {13, kBlue}}, 12, ColorRGBA32(127, 0, 127, 255)},
        {"beside half-covered white",
         5,
         5,
         {{12, ColorRGBA32(255, 255, 255, 128)}},
         7,
         ColorRGBA32(255, 255, 255, 128)},
        {"a corner's neighbour", 4, 3, {{0, kBlue}}, 5, kBlue},
        {"beside the right column", 4, 3, {{7, kRed}}, 3, kRed},
        {"the bottom row beside a corner", 4, 3, {{11, kBlue}}, 10, kBlue},
        {"a 2 x 2 image", 2, 2, {{3, kRed}}, 0, kRed},
    };
    for (const Case& c : cases)
    {
        Texels texels(size_t(c.width) * size_t(c.height), kEmpty);
        for (const auto& [index, colour] : c.covered)
            texels[size_t(index)] = colour;
        ExpectTexel(c.expected, Processed(texels, c.width, c.height, 0, 1)[size_t(c.at)], c.name);
    }

    // Two passes reach two rings out; no passes copy the image unchanged.
    Texels one(25, kEmpty);
    one[12] = kRed;
    ExpectTexel(kRed, Processed(one, 5, 5, 0, 2)[0], "two rings out");
    EXPECT_EQ(one[0].a, Processed(one, 5, 5, 0, 0)[0].a);
    ExpectTexel(kRed, Processed(one, 5, 5, 0, 0)[12], "copied");
}

TEST(GIDilation, AChartMaskKeepsColourInsideItsChartAndOneOfAnotherSizeIsNotUsed)
{
    // Red in chart 2 at (1, 1) of a 3 x 3 image; the left column is chart 1.
    Texels texels(9, kEmpty);
    texels[4] = kRed;
    ChartMask* mask = ChartMask::Create(3, 3);
    ASSERT_NE(nullptr, mask);
    // Column 0 gets identifier 1, columns 1 and 2 get 2. Texels 3 and 5 both touch the red texel
    // 4, so only the chart can explain their different results.
    for (int i = 0; i < 9; ++i)
        mask->GetChartIds()[i] = i % 3 == 0 ? 1 : 2;
    const Texels masked = Processed(texels, 3, 3, 0, 1, mask);
    ExpectTexel(kEmpty, masked[3], "chart 1 beside the red texel");
    ExpectTexel(kRed, masked[5], "chart 2 beside it");
    mask->Release();

    // A mask smaller than the image (a damaged file) is left out rather than read past its end.
    ChartMask* small = ChartMask::Create(2, 2);
    ASSERT_NE(nullptr, small);
    for (int i = 0; i < 4; ++i)
        small->GetChartIds()[i] = 1;
    // Texel 3 turns red here, although it stayed empty under the full-size mask, which shows that
    // the whole mask is ignored.
    ExpectTexel(kRed, Processed(texels, 3, 3, 0, 1, small)[3], "unmasked");
    small->Release();
}

TEST(GIDilation, DownsamplingTakesTheTruncatedMeanOfEachBlockAndAnOddSideLosesItsLastTexels)
{
    Texels texels(16);
    // Red is the index, green twice the index, and blue alternates between 1 and 2. For the first
    // block red is (0 + 1 + 4 + 5) >> 2 = 2 and green 20 >> 2 = 5. For the last, red is 50 >> 2 =
    // 12 and green 100 >> 2 = 25.
    for (int i = 0; i < 16; ++i)
        texels[size_t(i)] = ColorRGBA32(uint8_t(i), uint8_t(2 * i), uint8_t(i % 2 == 0 ? 1 : 2), 255);
    const Texels half = Processed(texels, 4, 4, 1, 0);
    ASSERT_EQ(4u, half.size());
    // Block (0, 0) holds texels 0, 1, 4, 5; block (1, 1) texels 10, 11, 14, 15.
    ExpectTexel(ColorRGBA32(2, 5, 1, 255), half[0], "first block");
    ExpectTexel(ColorRGBA32(12, 25, 1, 255), half[3], "last block");
    // (1 + 2 + 1 + 2) >> 2 is 1.

    // 5 x 3 halves to 2 x 1, from the first two blocks of the first two rows.
    Texels odd(15, ColorRGBA32(40, 40, 40, 255));
    // The one black texel brings the first block to (0 + 40 + 40 + 40) / 4 = 30. The fifth column
    // and the third row belong to no block.
    odd[0] = ColorRGBA32(0, 0, 0, 255);
    const Texels small = Processed(odd, 5, 3, 1, 0);
    ASSERT_EQ(2u, small.size());
    ExpectTexel(ColorRGBA32(30, 30, 30, 255), small[0], "first block of the odd image");
    ExpectTexel(ColorRGBA32(40, 40, 40, 255), small[1], "second block");
}

TEST(GIDilation, PostprocessingCopiesThePitchedImageOrDilatesAndHalvesItAlikeForAlbedoAndEmission)
{
    // An 8 x 8 image held at a pitch of 10 texels in the caller's buffer: chart 1 left, chart 2 right.
    const int w = 8, h = 8, pitch = 10;
    // The two padding texels of each row keep the value 9, so reading the rows as if they were
    // packed would bring 9s into the result.
    Texels buffer(size_t(pitch) * h, ColorRGBA32(9, 9, 9, 9));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buffer[size_t(y * pitch + x)] = kEmpty;
    buffer[size_t(2 * pitch + 1)] = kRed;
    buffer[size_t(5 * pitch + 6)] = kBlue;
    // The pitch is given in bytes, 10 texels of 4 bytes each.
    ImageReference image(w, h, pitch * 4, kTexFormatRGBA32, buffer.data());
    ChartMask* mask = ChartMask::Create(w, h);
    ASSERT_NE(nullptr, mask);
    for (int i = 0; i < w * h; ++i)
        mask->GetChartIds()[i] = i % w < 4 ? 1 : 2;

    Texels copied(size_t(w * h), ColorRGBA32(1, 2, 3, 4));
    // With the flag false the 2 halvings and 3 passes have no effect, and the output is the full 8
    // x 8 image with its rows packed.
    ASSERT_TRUE(PostprocessAlbedo(image, copied.data(), 2, 3, false, mask));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ExpectTexel(buffer[size_t(y * pitch + x)], copied[size_t(y * w + x)], "copied, padding left out");

    Texels expected(4, kEmpty), albedo(4, kEmpty), emission(4, kEmpty);
    // Two halvings take 8 x 8 to 2 x 2, so each output texel stands for a 4 x 4 quarter. Red at
    // (1, 2) falls in the top left one, blue at (6, 5) in the bottom right. This direct call is
    // the reference for the two calls below.
    ASSERT_TRUE(DilateAndDownsample(image, 2, 3, expected.data(), mask));
    ASSERT_TRUE(PostprocessAlbedo(image, albedo.data(), 2, 3, true, mask));
    ASSERT_TRUE(PostprocessEmissive(image, emission.data(), 2, 3, true, mask));
    for (size_t i = 0; i < 4; ++i)
    {
        ExpectTexel(expected[i], albedo[i], "albedo");
        ExpectTexel(expected[i], emission[i], "emission");
    }
    // Three rings of red fill most of the top-left quarter; no blue crosses into chart 1.
    EXPECT_GT(expected[0].r, 0);
    EXPECT_EQ(0, expected[0].b);
    EXPECT_EQ(0, expected[2].b) << "bottom-left quarter, chart 1";
    EXPECT_GT(expected[3].b, 0);
    EXPECT_EQ(0, expected[3].r);
    mask->Release();
}

TEST(GIDilation, AnImageWhoseRowsDoNotFitItsPitchOrWhoseTexelsAreNotFourBytesIsRefused)
{
    // Rows read past the caller's buffer when the pitch was taken for granted.
    Texels buffer(16, kRed);
    // Four texels need 16 bytes a row and the pitch is 4. The data pointer is checked first, so
    // the refusal below cannot come from an image without data.
    const ImageReference narrow(4, 4, 4, kTexFormatRGBA32, buffer.data());
    ASSERT_NE(nullptr, narrow.GetImageData());
    Texels out(16, ColorRGBA32(1, 2, 3, 4));
    EXPECT_FALSE(DilateAndDownsample(narrow, 0, 1, out.data(), nullptr));
    EXPECT_FALSE(PostprocessEmissive(narrow, out.data(), 0, 0, false, nullptr));
    std::vector<float> floats(16 * 4, 1.0F);
    // The pitch fits this time, 4 texels of 16 bytes each, so it is the texel size that gets the
    // image refused.
    const ImageReference wide(4, 4, 4 * 16, kTexFormatARGBFloat, floats.data());
    EXPECT_FALSE(DilateAndDownsample(wide, 1, 1, out.data(), nullptr));
    EXPECT_EQ(4, out[15].a) << "out untouched";
}

TEST(GIDilation, BoostingRaisesCoveredColoursToOneOverTheBoostAndLeavesAlphaAndEmptyTexels)
{
    // A ramp over every byte value, one empty texel, at a pitch of 300.
    Texels data(300, ColorRGBA32(7, 7, 7, 7));
    // Red rises while green falls, so both run through the byte range. Texel 0 is then given a
    // colour with alpha 0, which must come through unboosted.
    for (int i = 0; i < 256; ++i)
        data[size_t(i)] = ColorRGBA32(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), uint8_t(i == 0 ? 0 : i));
    data[0] = ColorRGBA32(50, 60, 70, 0);
    const Texels before = data;
    BoostAlbedo(data.data(), 256, 1, 300, 2.0F);
    // The exponent is 1 / boost, here 0.5, and the cast back to a byte truncates. Rounding would
    // give 181 where the check below expects 180.
    const auto boosted = [](uint8_t c) { return uint8_t(std::pow(float(c) / 255.0F, 0.5F) * 255.0F); };
    ExpectTexel(before[0], data[0], "empty");
    for (size_t i = 1; i < 256; ++i)
        ExpectTexel(ColorRGBA32(boosted(before[i].r), boosted(before[i].g), boosted(before[i].b), before[i].a), data[i],
                    std::to_string(i));
    ExpectTexel(before[299], data[299], "past the width");
    EXPECT_EQ(180, data[128].r) << "sqrt(128 / 255) x 255 = 180.66, truncated";
    // A boost of 1 keeps every byte; one that is not above 0 changes nothing.
    Texels same = before;
    BoostAlbedo(same.data(), 256, 1, 300, 1.0F);
    BoostAlbedo(same.data(), 256, 1, 300, std::numeric_limits<float>::quiet_NaN());
    BoostAlbedo(same.data(), 256, 1, 300, 0.0F);
    for (size_t i = 0; i < same.size(); ++i)
        ExpectTexel(before[i], same[i], "boost 1");
}
