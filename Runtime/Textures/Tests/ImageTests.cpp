// CPU images and their PNG files: reformatting in place, sizes beyond memory, and files that the
// engine's own decoder reads back with the written colour type, bottom row last.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/PngDecoder.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
size_t ReadFromFile(void* user, void* destination, size_t size)
{
    return std::fread(destination, 1, size, static_cast<FILE*>(user));
}

// Decodes the file; false when it is missing or not a PNG.
bool DecodeFile(const std::string& path, PngDecoder& decoder)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    decoder.SetReadFunc(file, ReadFromFile);
    const bool decoded = decoder.Decode();
    std::fclose(file);
    return decoded;
}

// A w x h RGBA image whose pixel (c, r) is (c, r, c + r, 200 - c).
void FillPattern(Image& image)
{
    uint8_t* p = image.GetImageData();
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c, p += 4)
        {
            p[0] = uint8_t(c);
            p[1] = uint8_t(r);
            p[2] = uint8_t(c + r);
            p[3] = uint8_t(200 - c);
        }
}

TEST(Image, ReformattingToRGBDropsAlphaInPlace)
{
    Image image;
    ASSERT_TRUE(image.Create(5, 3, kTexFormatRGBA32));
    FillPattern(image);
    ASSERT_TRUE(image.ReformatImage(5, 3, kTexFormatRGB24));
    EXPECT_EQ(kTexFormatRGB24, image.GetFormat());
    EXPECT_EQ(15, image.GetRowBytes());
    const uint8_t* p = image.GetImageData();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c, p += 3)
        {
            EXPECT_EQ(c, p[0]);
            EXPECT_EQ(r, p[1]);
            EXPECT_EQ(c + r, p[2]);
        }
    // The same size and format is no work; a size that cannot carry data leaves none.
    EXPECT_TRUE(image.ReformatImage(5, 3, kTexFormatRGB24));
    EXPECT_EQ(p - 45, image.GetImageData());
    EXPECT_FALSE(image.ReformatImage(0, 3, kTexFormatRGB24));
    EXPECT_TRUE(image.IsEmpty());
}

TEST(Image, SizesBeyondMemoryAreRefusedAndLeaveAnEmptyImage)
{
    const struct
    {
        int width, height;
        TextureFormat format;
    } cases[] = {
        {INT_MAX, INT_MAX, kTexFormatRGBA32}, // 2^64 bytes: wraps in 32 or 64 bits if multiplied carelessly
        {-1, 4, kTexFormatRGBA32},
        {4, 4, TextureFormat(99)},
    };
    for (const auto& c : cases)
    {
        Image image;
        ASSERT_TRUE(image.Create(2, 2, kTexFormatRGBA32));
        EXPECT_FALSE(image.Create(c.width, c.height, c.format)) << c.width << " x " << c.height;
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(0, image.GetWidth());
    }
}

TEST(ImageConversion, PNGFilesKeepTheFormatsChannelsAndRunTopRowFirst)
{
    TemporaryFolder folder;
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGB24})
    {
        Image image;
        ASSERT_TRUE(image.Create(7, 4, kTexFormatRGBA32));
        FillPattern(image);
        ASSERT_TRUE(image.ReformatImage(7, 4, format));
        const std::string path = folder.PathOf(format == kTexFormatRGB24 ? "rgb.png" : "rgba.png");
        ASSERT_TRUE(ConvertImageToPNGFile(image, path));

        PngDecoder decoder;
        ASSERT_TRUE(DecodeFile(path, decoder));
        EXPECT_EQ(format == kTexFormatRGB24 ? PngDecoder::kColorTypeRGB : PngDecoder::kColorTypeRGBA,
                  decoder.GetColorType());
        ASSERT_EQ(7, decoder.GetWidth());
        ASSERT_EQ(4, decoder.GetHeight());
        const ImagePixels& bgra = decoder.GetPixels();
        for (int y = 0; y < 4; ++y)
            for (int c = 0; c < 7; ++c)
            {
                const int r = 3 - y; // the image's bottom row is the file's last
                const uint8_t* p = &bgra[(size_t(y) * 7 + size_t(c)) * 4];
                EXPECT_EQ(c + r, p[0]);
                EXPECT_EQ(r, p[1]);
                EXPECT_EQ(c, p[2]);
                EXPECT_EQ(format == kTexFormatRGB24 ? 255 : 200 - c, p[3]);
            }
    }
}

TEST(ImageConversion, FailuresLeaveNoFile)
{
    TemporaryFolder folder;
    Image image;
    ASSERT_TRUE(image.Create(2, 2, kTexFormatRGBA32));
    FillPattern(image);
    EXPECT_FALSE(ConvertImageToPNGFile(image, folder.PathOf("no-such-folder/a.png")));
    // A path that names a folder cannot be written either.
    EXPECT_FALSE(ConvertImageToPNGFile(image, folder.Path()));

    Image empty;
    const std::string path = folder.PathOf("empty.png");
    EXPECT_FALSE(ConvertImageToPNGFile(empty, path));
    ASSERT_TRUE(empty.Create(0, 5, kTexFormatRGBA32));
    EXPECT_FALSE(ConvertImageToPNGFile(empty, path));
    EXPECT_EQ(nullptr, std::fopen(path.c_str(), "rb"));
}
} // namespace
