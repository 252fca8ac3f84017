// Image byte sizes and packed mip chains, and CPU mip generation of 2D images and volumes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Textures/ImageSize.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct SizeCase
{
    int width, height;
    TextureFormat format;
    int64_t bytes;
};

TEST(ImageSize, ImageSizeFollowsEachFormatsBlockAndMinimumRules)
{
    const SizeCase cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {5, 5, kTexFormatBC4, 32},
        {1, 1, kTexFormatPVRTC_RGB2, 32},
        {1, 1, kTexFormatPVRTC_RGB4, 32},
        {17, 9, kTexFormatPVRTC_RGBA2, (2 * 17 * 9 + 7) / 8},
        {1, 1, kTexFormatETC_RGB4, 8},
        // ETC and EAC clamp to one block but do not round up to whole blocks.
        {5, 5, kTexFormatETC_RGB4, 13},
        {5, 5, kTexFormatEAC_RG, 25},
        {1, 1, kTexFormatETC2_RGBA8, 16},
        {13, 13, kTexFormatASTC_RGB_6x6, 144},
        {13, 13, kTexFormatASTC_RGBA_12x12, 64},
        {3, 5, kTexFormatUnnamed21, 30},
        {3, 5, kTexFormatRGB24, 45},
        {3, 5, kTexFormatRGBAFloat, 240},
        {64, 64, kTexFormatDXT1Crunched, 0},
        {64, 64, kTexFormatDXT5Crunched, 0},
        {0, 4, kTexFormatRGBA32, 0},
        {-4, 4, kTexFormatDXT1, 0},
        {4, 4, TextureFormat(500), 0},
        // Sizes whose byte count passes 2^31 are not cut to 32 bits.
        {65536, 65536, kTexFormatRGBA32, int64_t(1) << 34},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.width, c.height, c.format))
            << c.width << "x" << c.height << " format " << int(c.format);

    EXPECT_EQ(3 * 5 * 4, CalculateImageSizeForTypicalGPU(3, 5, kTexFormatRGB24));
    EXPECT_EQ(3 * 5 * 4, CalculateImageSizeForTypicalGPU(3, 5, kTexFormatBGR24));
    EXPECT_EQ(64, CalculateImageSizeForTypicalGPU(5, 5, kTexFormatDXT5));
}

// Sides near the int limit overflowed the signed 64-bit size (16 bytes a pixel of two 31-bit sides).
TEST(ImageSize, HugeSidesGiveALargeSizeThatDoesNotOverflow)
{
    std::vector<int> formats;
    for (int f = 0; f <= 61; ++f)
        formats.push_back(f);
    formats.push_back(kTexFormatABGR8888);
    for (int f : formats)
    {
        SCOPED_TRACE(f);
        const TextureFormat format = TextureFormat(f);
        const int64_t big = CalculateImageSize(1 << 20, 1 << 20, format);
        for (int side : {INT_MAX, INT_MAX - 3, 1 << 30})
        {
            EXPECT_GE(CalculateImageSize(side, side, format), big);
            EXPECT_GE(CalculateImageSize(side, 1, format), CalculateImageSize(1 << 20, 1, format));
            EXPECT_GE(CalculateImageMipMapSize(side, side, format), big);
        }
        if (big > 0)
        {
            EXPECT_GT(CalculateImageSize(INT_MAX, INT_MAX, format), int64_t(1) << 40);
        }
    }
}

TEST(ImageSize, ChainsSumTheirLevels)
{
    EXPECT_EQ(84, CalculateImageMipMapSize(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(28, CalculateImageMipMapSize(4, 1, kTexFormatRGBA32));
    // Every level of a block format takes at least one block.
    EXPECT_EQ(32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8, CalculateImageMipMapSize(256, 256, kTexFormatDXT1));
    EXPECT_EQ(0, CalculateImageMipMapSize(0, 8, kTexFormatRGBA32));

    EXPECT_EQ(0, CalculateMipMapOffset(256, 256, kTexFormatDXT1, 0));
    EXPECT_EQ(32768, CalculateMipMapOffset(256, 256, kTexFormatDXT1, 1));
    EXPECT_EQ(64 + 16, CalculateMipMapOffset(4, 4, kTexFormatRGBA32, 2));
    EXPECT_EQ(0, CalculateMipMapOffset(0, 4, kTexFormatRGBA32, 2));

    EXPECT_EQ(8 * 2 * 4, CalculateImageMipLevelSize(32, 8, kTexFormatRGBA32, 2));
    EXPECT_EQ(4, CalculateImageMipLevelSize(32, 8, kTexFormatRGBA32, 9));
    // The shift count is taken modulo 32: level 33 is level 1.
    EXPECT_EQ(CalculateImageMipLevelSize(32, 8, kTexFormatRGBA32, 1),
              CalculateImageMipLevelSize(32, 8, kTexFormatRGBA32, 33));

    const int counts[][4] = {{0, 0, 0, 0}, {1, 1, 1, 1},     {8, 2, 32, 6},
                             {3, 1, 1, 2}, {1024, 1, 1, 11}, {1, 1000, 1, 10}};
    for (const auto& c : counts)
        EXPECT_EQ(c[3], CalculateMipMapCount3D(c[0], c[1], c[2])) << c[0] << "x" << c[1] << "x" << c[2];
}

class CreateMipMapTest : public LogCaptureTest
{
};

TEST_F(CreateMipMapTest, TwoDimensionalLevelsAverageTwoByTwoBlocksRightAfterLevelZero)
{
    // 4x2 RGBA32, then its 2x1 and 1x1 levels, and a guard byte pattern after the chain.
    std::vector<uint8_t> data(CalculateImageMipMapSize(4, 2, kTexFormatRGBA32) + 8, 0xEE);
    const uint8_t level0[32] = {0,  0,  0,  255, 4,  8,  12, 255, 100, 0, 0, 255, 200, 0, 0, 255,
                                10, 20, 30, 255, 14, 28, 42, 255, 100, 0, 0, 255, 200, 0, 0, 255};
    std::memcpy(data.data(), level0, sizeof(level0));
    CreateMipMap(data.data(), 4, 2, 1, kTexFormatRGBA32);

    const uint8_t level1[8] = {7, 14, 21, 255, 150, 0, 0, 255};
    EXPECT_EQ(0, std::memcmp(data.data() + 32, level1, 8));
    const uint8_t* level2 = data.data() + 40;
    EXPECT_EQ(78, level2[0]);
    EXPECT_EQ(255, level2[3]);
    for (size_t i = 44; i < data.size(); ++i)
        EXPECT_EQ(0xEE, data[i]) << i;
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(CreateMipMapTest, SingleTexelAndCompressedChainsAreLeftUntouched)
{
    std::vector<uint8_t> single(4 + 8, 0xEE);
    CreateMipMap(single.data(), 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(std::vector<uint8_t>(12, 0xEE), single);

    std::vector<uint8_t> blocks(CalculateImageMipMapSize(8, 8, kTexFormatDXT1), 0x5A);
    const std::vector<uint8_t> before = blocks;
    CreateMipMap(blocks.data(), 8, 8, 1, kTexFormatDXT1);
    EXPECT_EQ(before, blocks);
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(CreateMipMapTest, ZeroSideWarnsAndWritesNothing)
{
    std::vector<uint8_t> data(64, 0x33);
    CreateMipMap(data.data(), 0, 4, 1, kTexFormatRGBA32);
    EXPECT_EQ(std::vector<uint8_t>(64, 0x33), data);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Invalid width (0) or height (4) used for creating mipmaps."));
}

TEST_F(CreateMipMapTest, VolumeLevelsFloorAverageSlicePairsAndDropAnOddLastSlice)
{
    // 2x2x3 RGBA32: level 1 is 1x1x1 from slices 0 and 1; slice 2 must not contribute.
    std::vector<uint8_t> data(2 * 2 * 4 * 3 + 4 + 8, 0xEE);
    for (int p = 0; p < 4; ++p)
    {
        const uint8_t s0[4] = {10, 0, 255, 1};
        const uint8_t s1[4] = {21, 255, 255, 2};
        const uint8_t s2[4] = {200, 200, 200, 200};
        std::memcpy(data.data() + p * 4, s0, 4);
        std::memcpy(data.data() + 16 + p * 4, s1, 4);
        std::memcpy(data.data() + 32 + p * 4, s2, 4);
    }
    CreateMipMap(data.data(), 2, 2, 3, kTexFormatRGBA32);
    const uint8_t expected[4] = {15, 127, 255, 1};
    EXPECT_EQ(0, std::memcmp(data.data() + 48, expected, 4));
    for (size_t i = 52; i < data.size(); ++i)
        EXPECT_EQ(0xEE, data[i]) << i;
}

TEST_F(CreateMipMapTest, HalfAndFloatVolumesAverageInFloat)
{
    // 1x1x2: one new level of a single texel, the mean of the two slices.
    uint16_t halves[2 + 1];
    halves[0] = FloatToHalf(1.0f);
    halves[1] = FloatToHalf(2.0f);
    CreateMipMap(reinterpret_cast<uint8_t*>(halves), 1, 1, 2, kTexFormatRHalf);
    EXPECT_EQ(1.5f, HalfToFloat(halves[2]));

    // The way back to half truncates: the mean of 1 and the next half above lies between two halves.
    halves[0] = FloatToHalf(1.0f);
    halves[1] = uint16_t(FloatToHalf(1.0f) + 1);
    CreateMipMap(reinterpret_cast<uint8_t*>(halves), 1, 1, 2, kTexFormatRHalf);
    EXPECT_EQ(FloatToHalf(1.0f), halves[2]);

    float floats[3] = {1.0f, 4.0f, 0};
    CreateMipMap(reinterpret_cast<uint8_t*>(floats), 1, 1, 2, kTexFormatRFloat);
    EXPECT_EQ(2.5f, floats[2]);
}
} // namespace
