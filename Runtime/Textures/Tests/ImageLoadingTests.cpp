// PNG and JPEG bytes into 2D textures, and PNG and JPEG encoding: the first byte picks the decoder,
// pixels equal libpng's and libjpeg's own decodes, broken data gives the error image, encodes read
// back, and lying sizes are refused before anything is allocated for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <zlib.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/BlockCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/JpegDecoder.h"
#include "Runtime/Textures/PngDecoder.h"
#include "Runtime/Textures/Tests/ImageCodecTestData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Owns the textures of a test and turns DXT5 support off, so results do not depend on what the
// caps said before. A test that wants compression turns it on itself.
class ImageLoading : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before it is overwritten; the caps are process-wide, and TearDown puts the old
        // value back.
        m_HadDXT5 = GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5];
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = false;
    }
    void TearDown() override
    {
        m_Textures.clear();
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = m_HadDXT5;
    }
    Texture2D* NewTexture()
    {
        // The textures stay out of the object table: nothing here looks them up.
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        return m_Textures.back().get();
    }
    // Loads into a new texture that stays readable, since the tests go on to compare its pixels.
    // The load must return true for broken bytes too, because those give the error image and not a
    // failure.
    Texture2D* Load(const std::string& bytes, LoadImageCompression compression = kLoadImageNoCompression)
    {
        Texture2D* texture = NewTexture();
        EXPECT_TRUE(LoadMemoryBufferIntoTexture(*texture, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                compression, false));
        return texture;
    }
    // Level 0 of the texture, rows top first.
    static std::vector<uint8_t> TopDown(const Texture2D& texture)
    {
        const size_t rowBytes = size_t(GetImageRowBytes(texture.GetDataWidth(), texture.GetTextureFormat()));
        std::vector<uint8_t> out;
        // A texture stores its bottom row first, so the walk goes from the last row to row 0. For
        // a 2 x 2 ARGB32 image the 8 bytes at offset 8 come out first, then those at offset 0.
        // Rows are taken to follow each other without padding.
        for (int row = texture.GetDataHeight(); row-- > 0;)
        {
            const uint8_t* p = texture.GetRawImageData() + size_t(row) * rowBytes;
            out.insert(out.end(), p, p + rowBytes);
        }
        return out;
    }
    static bool IsErrorImage(const Texture2D& texture)
    {
        // The order of the tests matters: pixels are only read once size, format and the presence
        // of data are known to match, so the comparison stays within the 8 * 8 * 3 = 192 bytes.
        return texture.GetDataWidth() == 8 && texture.GetDataHeight() == 8 &&
               texture.GetTextureFormat() == kTexFormatRGB24 && texture.HasPixelData() &&
               memcmp(texture.GetRawImageData(), kDummyErrorImage, sizeof(kDummyErrorImage)) == 0;
    }

    std::vector<std::unique_ptr<Texture2D>> m_Textures;
    bool m_HadDXT5 = false;
};

TEST_F(ImageLoading, PngFilesComeOutAsARGBWithTheFilesTopRowLast)
{
    struct Case
    {
        const char* name;
        TestPngSource source;
        std::vector<uint8_t> argbTopDown;
    };
    // All channel values differ, so a swapped channel, pixel or row cannot go unnoticed.
    TestPngSource rgb = Png(2, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    TestPngSource rgba = Png(2, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    // 0xA5 is 1010 0101 in binary, and PNG puts the leftmost pixel in the highest bit.
    TestPngSource grey1 = Png(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA5});
    TestPngSource greyAlpha = Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {40, 90});
    TestPngSource palette = Png(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
    palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Two entries for three colours: PNG treats palette entries without one as opaque, hence the
    // 255 in front of the third pixel.
    palette.trns = {0, 128};
    // 16-bit samples are stored high byte first, so red 0x1234 becomes 0x12, and alpha 0xDEF0
    // becomes 0xDE and moves to the front.
    TestPngSource deep = Png(1, 1, PNG_COLOR_TYPE_RGBA, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    TestPngSource interlaced = Png(3, 3, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The file then stores its pixels in Adam7 pass order, and the decoder has to put 1 to 9 back
    // in reading order.
    interlaced.interlaced = true;
    std::vector<uint8_t> grey1Pixels;
    // From the highest bit down, the order in which the pixels stand: white, black, white, black,
    // black, white, black, white.
    for (int bit = 7; bit >= 0; --bit)
    {
        const uint8_t v = ((0xA5 >> bit) & 1) ? 255 : 0;
        grey1Pixels.insert(grey1Pixels.end(), {255, v, v, v});
    }
    std::vector<uint8_t> interlacedPixels;
    for (uint8_t v = 1; v <= 9; ++v)
        interlacedPixels.insert(interlacedPixels.end(), {255, v, v, v});
    const Case cases[] = {
        {"rgb gets alpha 255 in front", rgb, {255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12}},
        {"rgba moves alpha to the front", rgba, {4, 1, 2, 3, 8, 5, 6, 7}},
        {"grey 1-bit widens to 8-bit grey", grey1, grey1Pixels},
        {"grey alpha", greyAlpha, {90, 40, 40, 40}},
        {"palette alpha from the transparency chunk", palette, {0, 10, 20, 30, 128, 40, 50, 60, 255, 70, 80, 90}},
        {"16-bit keeps the high bytes", deep, {0xDE, 0x12, 0x56, 0x9A}},
        {"interlaced", interlaced, interlacedPixels},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Texture2D* texture = Load(MakeTestPng(c.source));
        EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
        EXPECT_EQ(c.source.width, texture->GetDataWidth());
        EXPECT_EQ(c.source.height, texture->GetDataHeight());
        EXPECT_EQ(c.argbTopDown, TopDown(*texture));
        // A load has to end in exactly one upload, however many steps it took to get there.
        EXPECT_EQ(1, texture->GetUploadCount());
    }
}

TEST_F(ImageLoading, APngGammaChunkCorrectsToAScreenGammaOfTwo)
{
    TestPngSource source = Png(4, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 64, 128, 200});
    source.gamma = 1.0 / 2.2;
    const Texture2D* texture = Load(MakeTestPng(source));
    const std::vector<uint8_t> pixels = TopDown(*texture);
    ASSERT_EQ(16u, pixels.size());
    for (int i = 0; i < 4; ++i)
    {
        // The exponent is 1 / (1 / 2.2 * 2) = 1.1, so a stored 128 should come out near 119, 64
        // near 56 and 200 near 195. The tolerance of 1 below allows for rounding.
        const double expected = 255.0 * std::pow(source.rows[size_t(i)] / 255.0, 1.0 / (source.gamma * 2.0));
        // Each pixel is A R G B, so offset 1 is red; in a grey image it stands for all three
        // colours.
        EXPECT_NEAR(expected, pixels[size_t(i) * 4 + 1], 1.0) << i;
        // Black stays 0 under any gamma, so it cannot be told from an uncorrected value. For it
        // the comparison uses 1, which keeps the check true.
        EXPECT_NE(source.rows[size_t(i)] == 0 ? 1 : source.rows[size_t(i)], pixels[size_t(i) * 4 + 1]) << "uncorrected";
    }
    // Without the chunk the values stay as stored.
    source.gamma = 0.0;
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 200, 200, 200}),
              TopDown(*Load(MakeTestPng(source))));
}

TEST_F(ImageLoading, JpegFilesEqualTheLibrarysOwnDecodeInRGB24)
{
    for (bool progressive : {false, true})
    {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        // 19 x 11 is no multiple of the 8 x 8 blocks, so the cut-off blocks at the right and
        // bottom are covered. A row is 57 bytes, so padding to 4 bytes would show as well.
        const std::string bytes = MakeTestJpeg(19, 11, NoisyPixels(19, 11, 3), 80, progressive);
        int width = 0, height = 0;
        const std::vector<uint8_t> expected = ReferenceJpegDecode(bytes, width, height);
        const Texture2D* texture = Load(bytes);
        EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        EXPECT_EQ(19, texture->GetDataWidth());
        EXPECT_EQ(11, texture->GetDataHeight());
        EXPECT_EQ(expected, TopDown(*texture));
    }
    // Only size and format are checked for the single pixel, since JPEG does not promise to give
    // the exact colour back.
    const Texture2D* one = Load(MakeTestJpeg(1, 1, {200, 100, 50}, 90, false));
    EXPECT_EQ(1, one->GetDataWidth());
    EXPECT_EQ(1, one->GetDataHeight());
    EXPECT_EQ(kTexFormatRGB24, one->GetTextureFormat());
}

TEST_F(ImageLoading, DataNeitherDecoderReadsGivesTheErrorImageAndStillSucceeds)
{
    const std::string png = MakeTestPng(Png(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(48, 7)));
    const std::string jpeg = MakeTestJpeg(16, 16, NoisyPixels(16, 16, 3), 75, false);
    std::string badCrcHeader = png;
    badCrcHeader[16] ^= 0x01; // the width changes under a checksum that no longer matches
    // The cases fail at different stages: no first byte to choose a decoder by, a first byte that
    // matches neither format, and a matching first byte followed by data that breaks off or makes
    // no sense. The 0xFF case passes its length explicitly, because its second byte is a zero that
    // would end a plain C string.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", std::string()},
        {"starts with 0x42", std::string("BM") + png.substr(2)},
        {"a PNG after another byte", "x" + png},
        {"truncated PNG", png.substr(0, png.size() - 20)},
        {"PNG signature only", png.substr(0, 8)},
        {"0xFF and no JPEG", std::string("\xFF\x00\x01\x02", 4)},
        {"JPEG header only", jpeg.substr(0, 20)},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = Load(c.bytes);
        EXPECT_TRUE(IsErrorImage(*texture));
        EXPECT_EQ(1, texture->GetUploadCount());
    }
    EXPECT_EQ("", log.Text()) << "decoder failures are silent";
    // The error image's top row is the question mark's top.
    EXPECT_EQ(0, memcmp(kDummyErrorImage + 7 * 24, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\xFF\x00\x00", 12));
    // A null pointer with a size is no data either.
    Texture2D* texture = NewTexture();
    // The size of 100 must not be believed here: choosing a decoder by the first byte would
    // already read through the null pointer.
    EXPECT_TRUE(LoadMemoryBufferIntoTexture(*texture, nullptr, 100, kLoadImageNoCompression, false));
    EXPECT_TRUE(IsErrorImage(*texture));
}

TEST_F(ImageLoading, HeaderSizesPastTheLimitsGiveTheErrorImageWithoutTakingTheirMemory)
{
    // A JPEG of a few hundred bytes whose frame header claimed 65000 x 65000 would have had 12 GB
    // taken for its pixels before a single line was decoded.
    std::string jpeg = MakeTestJpeg(8, 8, NoisyPixels(8, 8, 3), 75, false);
    // Searches for the baseline frame header marker from byte 2, behind the start-of-image marker.
    // The explicit length 2 limits the match to the two marker bytes. A progressive file has a
    // different marker, so the picture is written as baseline.
    const size_t sof = jpeg.find("\xFF\xC0", 2, 2);
    ASSERT_NE(std::string::npos, sof);
    // After the marker come two length bytes and one precision byte, so the height is at offsets 5
    // and 6 and the width at 7 and 8, high byte first. 0xFDE8 is 65000.
    jpeg[sof + 5] = char(0xFD);
    jpeg[sof + 6] = char(0xE8);
    jpeg[sof + 7] = char(0xFD);
    jpeg[sof + 8] = char(0xE8);
    LogCapture log;
    EXPECT_TRUE(IsErrorImage(*Load(jpeg)));
    // Unlike ordinary decoder failures, which are silent, a refused size is logged, so the message
    // shows that the size check caught this file and not a later decoding error.
    EXPECT_NE(std::string::npos, log.Text().find("JPEG error: image size out of range\n")) << log.Text();
}

TEST_F(ImageLoading, APngTooShortForTheRowsItsHeaderClaimsIsRefusedAtTheHeader)
{
    // A PNG of a hundred bytes whose header claimed 8192 x 8192 had 256 MiB taken for its pixels
    // before the first row showed the data was missing.
    std::string png = MakeTestPng(Png(1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4}));
    // Width and height as PNG stores them, four bytes each with the high byte first: 0x00002000 is
    // 8192.
    const unsigned char size[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
    // The width starts at byte 16, after the 8-byte signature, the 4-byte chunk length and the
    // 4-byte chunk type.
    png.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from byte
    // 12. Without a matching one the file would be turned down for its checksum and the size check
    // would not be tested.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    const unsigned char crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    // The 13 data bytes start at 16, so the checksum stands at 16 + 13 = 29.
    png.replace(29, 4, reinterpret_cast<const char*>(crcBytes), 4);
    {
        // The inner block ends this capture before the next one begins, so the message expected
        // here does not count against the empty log below.
        LogCapture log;
        EXPECT_TRUE(IsErrorImage(*Load(png)));
        EXPECT_NE(std::string::npos, log.Text().find("PNG error: image data shorter than its size\n")) << log.Text();
    }
    // The tightest real files still load: a constant image compresses as well as deflate can.
    const std::string flat = MakeTestPng(Png(2048, 2048, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(2048 * 2048, 9)));
    LogCapture log;
    // Deflate shrinks data by about 1032 to 1 at best, so these 4 MiB of equal pixels still need
    // some 4 KB. A check that assumed any less from a genuine file would refuse this one.
    const Texture2D* texture = Load(flat);
    EXPECT_EQ(2048, texture->GetDataWidth()) << flat.size() << " bytes";
    EXPECT_EQ("", log.Text());
}

TEST_F(ImageLoading, AJpegOfExactlyOneBufferShortOfFullDecodesWithItsEndMarkerInsideTheBuffer)
{
    // A read of 65,535 bytes, one short of the source buffer, appended the end-of-image marker
    // one byte past the end of the buffer.
    const std::string big = MakeTestJpeg(256, 256, NoisyPixels(256, 256, 3), 100, false);
    // The cut on the next line must really shorten the file, which noise at quality 100 makes sure
    // of.
    ASSERT_GT(big.size(), 65535u);
    const std::string bytes = big.substr(0, 65535);
    // One byte larger than the decoder's buffer and filled with 0xA5, so the extra byte at the end
    // shows whether anything was written past it.
    std::vector<uint8_t> buffer(JpegDecoder::kSourceBufferSize + 1, 0xA5);
    struct Reader
    {
        const std::string* bytes;
        // Keeps no position, so a second call would hand out the same bytes from the start again.
        // That suits the single fill made here.
        static size_t Read(void* user, void* destination, size_t size)
        {
            const std::string& data = *static_cast<Reader*>(user)->bytes;
            const size_t count = std::min(size, data.size());
            memcpy(destination, data.data(), count);
            return count;
        }
    } reader{&bytes};
    const ImageDecoder::UserContext context{&reader, Reader::Read};
    // 65535 bytes of data plus the two bytes of the marker, 0xFF 0xD9, which land at 65535 and
    // 65536.
    EXPECT_EQ(65537u, JpegDecoder::FillSourceBuffer(context, buffer.data()));
    EXPECT_EQ(0xFF, buffer[65535]);
    EXPECT_EQ(0xD9, buffer[65536]);
    EXPECT_EQ(0xA5, buffer[JpegDecoder::kSourceBufferSize]) << "the byte after the buffer was written";
    // The truncated file still loads: the appended marker ends it where the data stops.
    const Texture2D* texture = Load(bytes);
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
}

TEST_F(ImageLoading, CompressionToDXT5NeedsTheDeviceAndCompressesEveryLevelFromTheRGBA32Chain)
{
    const int size = 8;
    TestPngSource source = Png(size, size, PNG_COLOR_TYPE_RGBA, 8, NoisyPixels(size, size, 4));
    const std::string png = MakeTestPng(source);

    // No DXT5 on the device: the decoded pixels stay as they are.
    const Texture2D* plain = Load(png, kLoadImageCompress);
    EXPECT_EQ(kTexFormatARGB32, plain->GetTextureFormat());

    // Set for the rest of this test only; TearDown restores the saved value.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = true;
    Texture2D* texture = NewTexture();
    // The target starts as a 2 x 2 ARGB32 texture with mipmaps. The load has to replace both size
    // and format, and the result must have the full chain for 8 x 8: levels 8, 4, 2 and 1.
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kInitWithMipMaps, 1, -1));
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*texture, reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                                            kLoadImageCompress, false));
    EXPECT_EQ(kTexFormatDXT5, texture->GetTextureFormat());
    ASSERT_EQ(4, texture->CountDataMipmaps());

    // The expected levels: RGBA32 level 0 bottom-up, its chain, each level compressed.
    std::vector<uint8_t> chain(size_t(CalculateImageMipMapSize(size, size, kTexFormatRGBA32)));
    // The file has its top row first and the texture its bottom row first, so file row 0 goes to
    // row 7, at byte 7 * 32 = 224. The flip must come before the compression, as rows inside a
    // compressed block can no longer simply be swapped.
    for (int row = 0; row < size; ++row)
        memcpy(&chain[size_t(size - 1 - row) * size * 4], &source.rows[size_t(row) * size * 4], size_t(size) * 4);
    // Fills in the smaller levels behind level 0. Each level is then compressed from these
    // uncompressed pixels, not from an already compressed larger level, which would add its
    // losses.
    CreateMipMap(chain.data(), size, size, 1, kTexFormatRGBA32);
    for (int level = 0; level < 4; ++level)
    {
        SCOPED_TRACE(level);
        const int side = std::max(size >> level, 1);
        // DXT5 stores blocks of 4 x 4 texels in 16 bytes, and a smaller level still takes a whole
        // block: the four levels need 64, 16, 16 and 16 bytes.
        std::vector<uint8_t> blocks(size_t(CalculateImageSize(side, side, kTexFormatDXT5)));
        FastCompressImage(side, side, &chain[size_t(CalculateMipMapOffset(size, size, kTexFormatRGBA32, level))],
                          blocks.data(), true, false);
        EXPECT_EQ(0, memcmp(blocks.data(),
                            texture->GetRawImageData() + CalculateMipMapOffset(size, size, kTexFormatDXT5, level),
                            blocks.size()));
    }
    // Decoding, building the mips and compressing must still lead to a single upload, made once
    // the final pixels are in place.
    EXPECT_EQ(1, texture->GetUploadCount());
}

TEST_F(ImageLoading, MarkingNonReadableDropsReadabilityForGood)
{
    const std::string png = MakeTestPng(Png(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}));
    // The flag has to hold for the error image as well, so undecodable bytes must not leave the
    // texture readable.
    for (bool broken : {false, true})
    {
        Texture2D* texture = NewTexture();
        const std::string bytes = broken ? std::string("junk") : png;
        ASSERT_TRUE(LoadMemoryBufferIntoTexture(*texture, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                kLoadImageNoCompression, true));
        EXPECT_FALSE(texture->IsReadable());
        EXPECT_TRUE(texture->GetCannotReupload());
    }
}

// Receives encoder output: the sizes keep how the stream was split over the calls, and the bytes
// keep the stream joined together.
struct Pieces
{
    std::vector<size_t> sizes;
    std::string bytes;
    // Static, so it can be passed as a plain function pointer with the object travelling as user.
    // The parameter hides the member of the same name, which is why the member is reached through
    // pieces.
    static void Record(void* user, const uint8_t* bytes, size_t count)
    {
        Pieces* pieces = static_cast<Pieces*>(user);
        pieces->sizes.push_back(count);
        pieces->bytes.append(reinterpret_cast<const char*>(bytes), count);
    }
};

TEST_F(ImageLoading, EncodedPngsReadBackToTheSamePixels)
{
    for (TextureFormat format : {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32})
    {
        SCOPED_TRACE(format);
        // An odd width gives RGB24 rows of 39 bytes, so an encoder that assumed rows aligned to 4
        // bytes would produce shifted pixels.
        Image image(13, 5, format);
        ASSERT_FALSE(image.IsEmpty());
        const std::vector<uint8_t> noise = NoisyPixels(13, 5, GetImageBytesPerPixel(format));
        memcpy(image.GetImageData(), noise.data(), noise.size());
        dynamic_array<uint8_t> png;
        ASSERT_TRUE(ConvertImageToPNGBuffer(image, png));
        PngDecoder decoder;
        decoder.SetData(png.data(), unsigned(png.size()));
        // ARGB32 must be written as RGBA too, since PNG has no type with alpha first; the encoder
        // has to reorder the channels.
        EXPECT_EQ(format == kTexFormatRGB24 ? PngDecoder::kColorTypeRGB : PngDecoder::kColorTypeRGBA,
                  decoder.GetColorType());
        Texture2D* texture = Load(std::string(reinterpret_cast<const char*>(png.data()), png.size()));
        ASSERT_EQ(13, texture->GetDataWidth());
        Image expected(13, 5, kTexFormatARGB32);
        // Converts the source to the ARGB32 that PNG loading produces, so all three formats can be
        // compared byte for byte. Both sides store the bottom row first, so rows that were flipped
        // only once on the way would differ.
        expected.BlitImage(image);
        EXPECT_EQ(0, memcmp(expected.GetImageData(), texture->GetRawImageData(), expected.GetSize()));
    }
}

TEST_F(ImageLoading, EncodedJpegsStayCloseToTheSourceAndComeInFullPieces)
{
    // A smooth picture, where JPEG at quality 75 stays close.
    Image image(64, 48, kTexFormatRGB24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
        {
            uint8_t* p = image.GetRowPtr(y) + x * 3;
            // The ramps stay within a byte, up to 63 * 4 = 252 and 47 * 5 = 235. A wrap back to 0
            // would make a sharp edge, which JPEG does not keep closely.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(128);
        }
    dynamic_array<uint8_t> jpeg;
    ASSERT_TRUE(ConvertImageToJPGBuffer(image, jpeg, 75));
    const Texture2D* texture = Load(std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
    ASSERT_EQ(64, texture->GetDataWidth());
    ASSERT_EQ(48, texture->GetDataHeight());
    double error = 0;
    for (size_t i = 0; i < image.GetSize(); ++i)
        error += std::abs(int(image.GetImageData()[i]) - int(texture->GetRawImageData()[i]));
    // The mean difference per byte. Flipped rows would put green off by 120 on average, which is
    // 40 over the three channels and far above the limit of 3.
    EXPECT_LT(error / double(image.GetSize()), 3.0) << "rows must not come back flipped";

    // A stream past one buffer reaches the callback as full pieces, then the rest.
    const std::vector<uint8_t> noise = NoisyPixels(256, 256, 3);
    Pieces pieces;
    // Noise at quality 100 hardly compresses, so the output is longer than one buffer. The stride
    // of 256 * 3 bytes means rows without padding.
    ASSERT_TRUE(ConvertBufferToJPGBuffer(noise.data(), 256, 256, 256 * 3, 100, &pieces, Pieces::Record));
    ASSERT_GE(pieces.sizes.size(), 2u);
    // Written as i + 1 < size so that the last piece is left out without subtracting from an
    // unsigned size.
    for (size_t i = 0; i + 1 < pieces.sizes.size(); ++i)
        EXPECT_EQ(kJPGOutputBufferSize, pieces.sizes[i]);
    EXPECT_LT(pieces.sizes.back(), kJPGOutputBufferSize);
    // An empty piece at the end would mean that the callback was called with nothing left to
    // deliver.
    EXPECT_NE(0u, pieces.sizes.back());
    // The stream must end with the end-of-image marker, which shows that the final partial buffer
    // was delivered too.
    EXPECT_EQ("\xFF\xD9", pieces.bytes.substr(pieces.bytes.size() - 2));
}

TEST_F(ImageLoading, AJpegEncodeTheLibraryRefusesReturnsFalseAndTheProcessLives)
{
    // The JPEG encoder kept the library's default error exit, which ends the process: a 0 x 0
    // image did.
    Pieces pieces;
    const uint8_t pixel[3] = {};
    // libjpeg reports an empty image as an error when compression starts, so the call has to
    // return false with no piece delivered.
    EXPECT_FALSE(ConvertBufferToJPGBuffer(pixel, 0, 0, 0, 75, &pieces, Pieces::Record));
    EXPECT_TRUE(pieces.sizes.empty());
    // And the encoder still works afterwards.
    EXPECT_TRUE(ConvertBufferToJPGBuffer(pixel, 1, 1, 3, 75, &pieces, Pieces::Record));
    EXPECT_FALSE(pieces.bytes.empty());
}
} // namespace
