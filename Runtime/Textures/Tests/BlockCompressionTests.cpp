// Run-time DXT compression read back through the engine's decoders, crunched data unpacked to DXT,
// compressed copies into larger buffers and DXT5nm normals made plain.
#include <gtest/gtest.h>

#include <squish.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Support/CrunchTestWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// width x height RGBA32 pixels, each channel a function of position so every pixel differs.
std::vector<uint8_t> MakeImage(int width, int height, uint8_t alpha)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 37 + y * 11);
            p[1] = uint8_t(200 - x * 23 + y * 41);
            p[2] = uint8_t((x * y * 29) ^ 0x5A);
            p[3] = alpha == 0 ? 0 : uint8_t(alpha - x * 9 - y * 13);
        }
    return pixels;
}

std::vector<uint8_t> Compress(int width, int height, const std::vector<uint8_t>& pixels, bool dxt5, bool dither = false)
{
    std::vector<uint8_t> blocks(CalculateImageSize(width, height, dxt5 ? kTexFormatDXT5 : kTexFormatDXT1));
    FastCompressImage(width, height, pixels.data(), blocks.data(), dxt5, dither);
    return blocks;
}

// The image widened to 8 x 8 with column c taken from columns[c] and row r from rows[r].
std::vector<uint8_t> Widen(const std::vector<uint8_t>& pixels, int width, const int columns[8], const int rows[8])
{
    std::vector<uint8_t> out(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            std::memcpy(&out[(y * 8 + x) * 4], &pixels[(size_t(rows[y]) * width + columns[x]) * 4], 4);
    return out;
}

TEST(FastCompressImage, SinglePixelBecomesOneBlockOfThatColour)
{
    // Colours that RGB565 holds exactly come back exactly.
    const uint8_t pixel[4] = {255, 0, 255, 77};
    for (bool dxt5 : {false, true})
    {
        const std::vector<uint8_t> blocks = Compress(1, 1, std::vector<uint8_t>(pixel, pixel + 4), dxt5);
        ASSERT_EQ(dxt5 ? 16u : 8u, blocks.size());
        std::vector<uint32_t> source(blocks.size() / 4), out(16);
        std::memcpy(source.data(), blocks.data(), blocks.size());
        DecompressNativeTextureFormat(dxt5 ? kTexFormatDXT5 : kTexFormatDXT1, kTexFormatRGBA32, 1, 1, source.data(), 4,
                                      4, out.data());
        for (uint32_t p : out)
        {
            uint8_t c[4];
            std::memcpy(c, &p, 4);
            EXPECT_EQ(255, c[0]);
            EXPECT_EQ(0, c[1]);
            EXPECT_EQ(255, c[2]);
            EXPECT_EQ(dxt5 ? 77 : 255, c[3]);
        }
    }
}

TEST(FastCompressImage, PartialBlocksRepeatTheirRealColumnsAndRows)
{
    // 6 x 6: the right and top blocks repeat columns and rows 0 and 1 of their two real ones.
    // 7 x 7: the fourth column of the right block is its second (5), not its third; the fourth row of
    // the top block is its first (4).
    struct Case
    {
        int size;
        int columns[8], rows[8];
        int wrongColumns[8];
    } cases[] = {
        {6, {0, 1, 2, 3, 4, 5, 4, 5}, {0, 1, 2, 3, 4, 5, 4, 5}, {0, 1, 2, 3, 4, 5, 5, 5}},
        {7, {0, 1, 2, 3, 4, 5, 6, 5}, {0, 1, 2, 3, 4, 5, 6, 4}, {0, 1, 2, 3, 4, 5, 6, 6}},
    };
    for (const Case& c : cases)
        for (bool dxt5 : {false, true})
        {
            const std::vector<uint8_t> pixels = MakeImage(c.size, c.size, 250);
            const std::vector<uint8_t> blocks = Compress(c.size, c.size, pixels, dxt5);
            EXPECT_EQ(Compress(8, 8, Widen(pixels, c.size, c.columns, c.rows), dxt5), blocks)
                << c.size << " dxt5 " << dxt5;
            // The fixture tells the paddings apart.
            EXPECT_NE(Compress(8, 8, Widen(pixels, c.size, c.wrongColumns, c.rows), dxt5), blocks) << c.size;
        }
}

TEST(FastCompressImage, DXT1IgnoresAlphaAndStaysCloseToTheSource)
{
    const int size = 16;
    const std::vector<uint8_t> pixels = MakeImage(size, size, 0);
    const std::vector<uint8_t> blocks = Compress(size, size, pixels, false);
    std::vector<uint32_t> source(blocks.size() / 4), out(size * size);
    std::memcpy(source.data(), blocks.data(), blocks.size());
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, kTexFormatRGBA32, size, size, source.data(), size, size,
                                              out.data()));
    for (int i = 0; i < size * size; ++i)
    {
        uint8_t c[4];
        std::memcpy(c, &out[i], 4);
        // Alpha 0 gives an opaque (four-colour) block, never the transparent entry.
        EXPECT_EQ(255, c[3]) << i;
    }
    // Every block takes the larger endpoint first.
    for (size_t b = 0; b < blocks.size(); b += 8)
        EXPECT_GE(blocks[b] | blocks[b + 1] << 8, blocks[b + 2] | blocks[b + 3] << 8) << b;
}

// 64 x 64 test images of the kinds textures hold: smooth gradients with a little grain, pure noise,
// flat blocks split by hard edges, and a busy pattern. Alpha is opaque for DXT1 (whose alpha the
// compressor ignores) and varies for DXT5, reaching 0 and 255.
std::vector<uint8_t> ErrorTestImage(int kind, bool varyAlpha)
{
    const int side = 64;
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    std::mt19937 rng(uint32_t(kind) * 31 + 5);
    std::uniform_int_distribution<int> byte(0, 255), grain(0, 7);
    const std::vector<uint8_t> busy = MakeImage(side, side, 255);
    uint8_t edgeColours[2][4] = {};
    for (auto& colour : edgeColours)
        for (uint8_t& c : colour)
            c = uint8_t(byte(rng));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * side + x) * 4];
            switch (kind)
            {
            case 0:
                p[0] = uint8_t(x * 3 + grain(rng));
                p[1] = uint8_t(y * 3 + grain(rng));
                p[2] = uint8_t((x + y) * 2);
                p[3] = uint8_t(x * 4);
                break;
            case 1:
                for (int c = 0; c < 4; ++c)
                    p[c] = uint8_t(byte(rng));
                break;
            case 2:
                std::memcpy(p, edgeColours[(x + 2 * y) % 7 < 3], 4);
                p[3] = (x / 3 + y) % 5 < 2 ? 0 : 255;
                break;
            default:
                std::memcpy(p, &busy[(size_t(y) * side + x) * 4], 4);
                p[3] = uint8_t(x * y);
                break;
            }
            if (!varyAlpha)
                p[3] = 255;
        }
    return pixels;
}

// Summed squared error of the decoded blocks against the source, over the colour channels and, for
// DXT5, alpha.
double SquaredError(const std::vector<uint8_t>& blocks, const std::vector<uint8_t>& source, int side, bool dxt5)
{
    std::vector<uint32_t> words(blocks.size() / 4), out(size_t(side) * side);
    std::memcpy(words.data(), blocks.data(), blocks.size());
    EXPECT_TRUE(DecompressNativeTextureFormat(dxt5 ? kTexFormatDXT5 : kTexFormatDXT1, kTexFormatRGBA32, side, side,
                                              words.data(), side, side, out.data()));
    double sum = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        uint8_t c[4];
        std::memcpy(c, &out[i], 4);
        for (int k = 0; k < (dxt5 ? 4 : 3); ++k)
        {
            const double d = double(c[k]) - double(source[i * 4 + k]);
            sum += d * d;
        }
    }
    return sum;
}

TEST(FastCompressImage, ErrorStaysWithinTheRangeFitBound)
{
    // The reference is a range fit over the same pixels with uniform channel weights: the engine's
    // blocks may differ but must be no further from the source.
    const int side = 64;
    for (bool dxt5 : {false, true})
        for (int kind = 0; kind < 4; ++kind)
        {
            const std::vector<uint8_t> pixels = ErrorTestImage(kind, dxt5);
            std::vector<uint8_t> reference(CalculateImageSize(side, side, dxt5 ? kTexFormatDXT5 : kTexFormatDXT1));
            squish::CompressImage(pixels.data(), side, side, reference.data(),
                                  (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
            const double engine = SquaredError(Compress(side, side, pixels, dxt5), pixels, side, dxt5);
            const double bound = SquaredError(reference, pixels, side, dxt5);
            EXPECT_LE(engine, bound) << "dxt5 " << dxt5 << " image " << kind;
        }
}

TEST(FastCompressImage, DitherFlagGivesTheSameBlocks)
{
    // The packaged block encoder no longer dithers; both modes give identical output.
    const std::vector<uint8_t> pixels = MakeImage(12, 8, 240);
    EXPECT_EQ(Compress(12, 8, pixels, true, false), Compress(12, 8, pixels, true, true));
}

TEST(FastCompressImage, ConcurrentFirstUsesGiveTheSameBlocks)
{
    const std::vector<uint8_t> pixels = MakeImage(32, 32, 200);
    const std::vector<uint8_t> expected = Compress(32, 32, pixels, true);
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&] { r = Compress(32, 32, pixels, true); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(expected, r);
}

class DecompressCrunchTest : public LogCaptureTest
{
protected:
    uint8_t* Unpack(const std::vector<uint8_t>& data, size_t& size, TextureFormat& format, int mipCount, int width,
                    int height, int images = 1)
    {
        size = data.size();
        // A copy the exact size of the stream, so a read past it shows under the address sanitizer.
        m_Stream = data;
        return DecompressCrunch(m_Stream.data(), size, format, mipCount, width, height, images, kMemTexture);
    }

    std::vector<uint8_t> m_Stream;
};

TEST_F(DecompressCrunchTest, LevelsLandAtTheirOffsetsInTheFullChain)
{
    const auto level0 = MakeCrunchLevelBlocks(8, 8, 8, 1);
    const auto level1 = MakeCrunchLevelBlocks(4, 4, 8, 100);
    for (int images : {1, 2})
    {
        std::vector<std::vector<std::vector<uint8_t>>> levels(2);
        for (int k = 0; k < images; ++k)
        {
            levels[0].push_back(level0);
            levels[1].push_back(level1);
            for (auto& b : levels[1].back())
                b = uint8_t(b + k);
        }
        size_t size = 0;
        TextureFormat format = kTexFormatNone;
        uint8_t* buffer = Unpack(WriteCrunchedTexture(8, 8, 0, levels), size, format, 2, 8, 8, images);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(kTexFormatDXT1, format);
        EXPECT_EQ(size_t(56 * images), size);
        for (int k = 0; k < images; ++k)
        {
            EXPECT_EQ(0, std::memcmp(buffer + 56 * k, level0.data(), 32)) << k;
            EXPECT_EQ(0, std::memcmp(buffer + 56 * k + 32, levels[1][k].data(), 8)) << k;
        }
        TAVLO_FREE(kMemTexture, buffer);
        EXPECT_EQ(0u, m_Log.Count());
    }

    // DXT5 blocks are 16 bytes: a 16 x 8 level 0 has rows of 64 bytes.
    const auto dxt5 = MakeCrunchLevelBlocks(16, 8, 16, 3);
    size_t size = 0;
    TextureFormat format = kTexFormatNone;
    uint8_t* buffer = Unpack(WriteCrunchedTexture(16, 8, 2, {{dxt5}}), size, format, 1, 16, 8);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(kTexFormatDXT5, format);
    EXPECT_EQ(size_t(CalculateImageMipMapSize(16, 8, kTexFormatDXT5)), size);
    EXPECT_EQ(0, std::memcmp(buffer, dxt5.data(), dxt5.size()));
    TAVLO_FREE(kMemTexture, buffer);
}

TEST_F(DecompressCrunchTest, UnreadableOrNonDxtDataIsRefused)
{
    const auto blocks = MakeCrunchLevelBlocks(8, 8, 16, 0);
    std::vector<uint8_t> damaged = WriteCrunchedTexture(8, 8, 0, {{blocks}});
    damaged[0] = 'X';
    // A non-DXT code leaves no format whose chain size is known: refused, not unpacked into 0 bytes.
    const std::vector<uint8_t> streams[] = {damaged, std::vector<uint8_t>(10, 0),
                                            WriteCrunchedTexture(8, 8, 5, {{blocks}}),
                                            WriteCrunchedTexture(8, 8, 9, {{MakeCrunchLevelBlocks(8, 8, 8, 0)}})};
    for (const auto& stream : streams)
    {
        m_Log.Clear();
        size_t size = 0;
        TextureFormat format = kTexFormatRGBA32;
        EXPECT_EQ(nullptr, Unpack(stream, size, format, 1, 8, 8));
        EXPECT_EQ(kTexFormatRGBA32, format);
        EXPECT_EQ(stream.size(), size);
        ASSERT_EQ(1u, m_Log.Count());
        EXPECT_NE(std::string::npos, m_Log.Text().find("Failed getting crunch texture info.")) << m_Log.Text();
    }
}

TEST_F(DecompressCrunchTest, LevelLargerThanItsPlaceInTheBufferIsRefused)
{
    // A level too large for the space left in the chain was written past the end of the buffer.
    // The stream holds a 16 x 16 texture but the caller's size is 8 x 8 (56 bytes): level 0 needs 128.
    size_t size = 0;
    TextureFormat format = kTexFormatNone;
    const auto stream = WriteCrunchedTexture(16, 16, 0, {{MakeCrunchLevelBlocks(16, 16, 8, 0)}});
    EXPECT_EQ(nullptr, Unpack(stream, size, format, 1, 8, 8));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed unpacking crunch mip level.")) << m_Log.Text();

    // More levels asked for than the chain has room for: the fourth 8 x 8 level would pass its end.
    m_Log.Clear();
    std::vector<std::vector<std::vector<uint8_t>>> levels;
    for (int l = 0; l < 5; ++l)
        levels.push_back({MakeCrunchLevelBlocks(std::max(8 >> l, 1), std::max(8 >> l, 1), 8, 0)});
    EXPECT_EQ(nullptr, Unpack(WriteCrunchedTexture(8, 8, 0, levels), size, format, 5, 8, 8));
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed unpacking crunch mip level.")) << m_Log.Text();
}

TEST_F(DecompressCrunchTest, LevelDataShorterThanItsCountIsRefused)
{
    std::vector<uint8_t> stream = WriteCrunchedTexture(8, 8, 0, {{MakeCrunchLevelBlocks(8, 8, 8, 0)}});
    stream.resize(stream.size() - 1);
    size_t size = 0;
    TextureFormat format = kTexFormatNone;
    EXPECT_EQ(nullptr, Unpack(stream, size, format, 1, 8, 8));
    EXPECT_EQ(1u, m_Log.Count());
}

class CompressedCopyTest : public LogCaptureTest
{
};

TEST_F(CompressedCopyTest, CopiesBlockRowsAndZeroesTheRest)
{
    const std::vector<uint8_t> source = MakeCrunchLevelBlocks(4, 4, 8, 1);
    std::vector<uint8_t> dest(CalculateImageSize(8, 8, kTexFormatDXT1), 0xCC);
    BlitCopyCompressedImage(kTexFormatDXT1, source.data(), 4, 4, dest.data(), 8, 8, true);
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(expected.data(), source.data(), 8);
    EXPECT_EQ(expected, dest);

    // ASTC 6 x 6: a 7 x 7 source is 2 x 2 blocks of 16 bytes; without fillRest the rest is kept.
    const std::vector<uint8_t> astc(2 * 2 * 16, 0x11);
    std::vector<uint8_t> wide(3 * 2 * 16, 0xCC);
    BlitCopyCompressedImage(kTexFormatASTC_RGBA_6x6, astc.data(), 7, 7, wide.data(), 13, 12, false);
    for (size_t i = 0; i < wide.size(); ++i)
        EXPECT_EQ((i % 48) < 32 ? 0x11 : 0xCC, wide[i]) << i;
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(CompressedCopyTest, SmallerDestinationIsRefused)
{
    // A destination narrower or lower than the source was written past its end.
    const std::vector<uint8_t> source(CalculateImageSize(8, 8, kTexFormatDXT5), 0x22);
    for (auto size : {std::pair{4, 8}, std::pair{8, 4}})
    {
        m_Log.Clear();
        std::vector<uint8_t> dest(CalculateImageSize(size.first, size.second, kTexFormatDXT5), 0xCC);
        BlitCopyCompressedImage(kTexFormatDXT5, source.data(), 8, 8, dest.data(), size.first, size.second, true);
        EXPECT_EQ(std::vector<uint8_t>(dest.size(), 0xCC), dest);
        ASSERT_EQ(1u, m_Log.Count());
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    }
}

TEST(CompressedCopy, DXT1BlocksGoBehindOpaqueAlphaBlocks)
{
    const std::vector<uint8_t> source = MakeCrunchLevelBlocks(8, 4, 8, 5);
    std::vector<uint8_t> dest(CalculateImageSize(12, 8, kTexFormatDXT5), 0xCC);
    BlitCopyCompressedDXT1ToDXT5(source.data(), 8, 4, dest.data(), 12, 8);
    for (int b = 0; b < 2; ++b)
    {
        EXPECT_EQ(std::vector<uint8_t>(8, 0xFF),
                  std::vector<uint8_t>(dest.begin() + b * 16, dest.begin() + b * 16 + 8));
        EXPECT_EQ(0, std::memcmp(&dest[b * 16 + 8], &source[b * 8], 8)) << b;
    }
    EXPECT_EQ(std::vector<uint8_t>(dest.begin() + 32, dest.end()), std::vector<uint8_t>(dest.size() - 32, 0xCC));
}

TEST(DXT5nmNormalMap, RebuildsZFromXAndY)
{
    uint8_t pixels[] = {0, 128, 0, 128, 9, 255, 9, 255, 1, 127, 2, 0};
    ConvertDXT5nmNormalMapToPlain(pixels, 3);
    const uint8_t expected[] = {128, 128, 254, 255, 255, 255, 0, 255, 0, 127, 0, 255};
    EXPECT_EQ(0, std::memcmp(expected, pixels, sizeof(pixels)));

    Image image(1, 2, kTexFormatRGBA32);
    const uint8_t normal[8] = {0, 128, 0, 128, 0, 128, 0, 128};
    std::memcpy(image.GetImageData(), normal, 8);
    ConvertDXT5nmNormalMapToPlain(image);
    EXPECT_EQ(254, image.GetImageData()[6]);
}
} // namespace
