// Script access to a 2D texture's CPU copy: each refusal's exact message, pixel round trips,
// level reads of compressed data, compression, resizing, raw loads, encoding and reading the
// render target through the device readback.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/PngDecoder.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Drives the pixel calls of Texture2D on its CPU copy and compares the outcome with exact pixels,
// bytes or log text. The fixture creates and owns the textures, opens a frame on a null device,
// and clears the memory of once-only messages so that one test cannot silence another. For
// ReadPixels the device paints source coordinates into the destination, so a pixel tells where it
// was read from and its position tells where it was put. Format support is global state: a test
// that changes it must do so before the call that consults it and see that it is restored.
struct Read
{
    int x, y, width, height, destX, destY;
};

// A device whose readback writes pixel (i, j) of the target as (i, j, 7, 255) and records the call.
class ReadbackDevice : public NullGfxDevice
{
public:
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override
    {
        // Recorded before painting, so a test sees the rectangle left after clipping, and an empty
        // list proves that no readback took place.
        reads.push_back({x, y, width, height, destX, destY});
        EXPECT_NE(nullptr, image.GetImageData());
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
            {
                // The destination picks the address and the source picks the colour: reading from
                // x = 2, the pixel at i = 3 gets red 5. Four bytes per pixel are assumed, so
                // textures that reach this device must be in a four-byte format.
                uint8_t* p = image.GetRowPtr(destY + j) + (destX + i) * 4;
                p[0] = uint8_t(x + i);
                p[1] = uint8_t(y + j);
                p[2] = 7;
                p[3] = 255;
            }
        return true;
    }
    std::vector<Read> reads;
};

class Texture2DPixelAccess : public testing::Test
{
protected:
    void SetUp() override
    {
        // The ordered initialisers make the repeating-message set.
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        // The message about a texture with no data is logged once and then held back. Without this
        // reset, an earlier test could use it up and the count of one below would fail.
        ClearRepeatingLogMessageState();
        // Tests turn this global entry on and off, so its first value is kept for TearDown.
        m_HadDXT5 = GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5];
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = true;
        SetGfxDevice(&m_Device);
        // Reading the back buffer outside a frame logs a warning, which would upset the tests that
        // count messages.
        m_Device.BeginFrame();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = m_HadDXT5;
        // The textures go before the ordered cleanup, while the runtime they were made under is
        // still up.
        m_Textures.clear();
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    // The fixture owns the result, and the raw pointer stays valid until TearDown: growth of the
    // vector moves the unique_ptrs, not the textures. A width of 0 skips initialisation and gives
    // a texture without pixel data. The name "tex" is what the messages quote.
    Texture2D* Make(int width, int height, TextureFormat format, bool mips = false)
    {
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        Texture2D* texture = m_Textures.back().get();
        texture->SetName("tex");
        if (width > 0)
        {
            EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? Texture2D::kInitWithMipMaps : 0, 1, -1));
        }
        return texture;
    }
    ReadbackDevice m_Device;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
    bool m_HadDXT5 = false;
};

TEST_F(Texture2DPixelAccess, RefusalsSayWhyOnceForMissingDataAndEachTimeOtherwise)
{
    Texture2D* empty = Make(0, 0, kTexFormatRGBA32);
    {
        LogCapture log;
        // With no data to read, GetPixel answers opaque white. Two reads leave one message, which
        // is the once-only rule at work.
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), empty->GetPixel(0, 0, 0));
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), empty->GetPixel(0, 1, 1));
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find("Texture 'tex' has no data"));
        // The texture still has no data, yet once readability is off the message speaks of
        // readability, so that is what SetPixel reports here.
        empty->SetIsReadable(false);
        empty->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0));
        EXPECT_NE(std::string::npos,
                  log.Text().find("Texture 'tex' is not readable, the texture memory can not be accessed from "
                                  "scripts. You can make the texture readable in the Texture Import Settings."));
    }
    // Both textures have one image and one level, so image 0 and mip 0 are the only valid choices
    // and the messages give the range as 0 - 0.
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    Texture2D* dxt = Make(4, 4, kTexFormatDXT1);
    std::vector<ColorRGBAf> colors(16);
    const struct
    {
        // The calls capture the textures and the colours by reference, so both passes in the loop
        // act on the same objects.
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { texture->SetPixel(1, 0, 0, ColorRGBAf()); },
         "SetPixel called on an undefined image (valid values are 0 - 0"},
        {[&] { texture->GetPixel(-1, 0, 0); }, "GetPixel called on an undefined image (valid values are 0 - 0"},
        {[&] { texture->GetPixelBilinear(2, 0, 0); },
         "GetPixelBilinear called on an undefined image (valid values are 0 - 0"},
        {[&] { texture->SetPixels(0, 0, 4, 4, 16, colors.data(), 0, 1); },
         "SetPixels called on an undefined image (valid values are 0 - 0"},
        {[&] { texture->GetPixels(0, 0, 4, 4, 0, colors.data(), 3); },
         "GetPixels called on an undefined image (valid values are 0 - 0"},
        {[&] { texture->GetPixels(0, 0, 4, 4, 1, colors.data(), 0); }, "Invalid mip level"},
        {[&] { texture->SetPixels(0, 0, 4, 4, 16, colors.data(), 3, 0); }, "Invalid mip level"},
        {[&] { dxt->SetPixel(0, 0, 0, ColorRGBAf()); },
         "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
        {[&]
         {
             // One pixel short of the 16 that a 4 x 4 level holds.
             std::vector<ColorRGBA32> out(15);
             texture->GetPixels32(0, out.data(), 15);
         },
         "GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"},
        {[&] { texture->ResizeWithFormat(8, 8, kTexFormatDXT1, 0); }, "Can't resize to a compressed texture format"},
        {[&] { texture->ReadPixels(0, 0, 0, 4, 4, 4, 0, false, false); }, "Trying to read pixels out of bounds"},
        {[&] { texture->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false); },
         "Negative read pixels rectangle width|height"},
        {[&] { texture->ReadPixels(1, 0, 0, 4, 4, 0, 0, false, false); },
         "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {[&] { dxt->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false); },
         "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        // Each call is made twice and must log twice; unlike the message about absent data, these
        // refusals are not held back after the first.
        c.call();
        c.call();
        EXPECT_EQ(2u, log.Count()) << log.Text();
        // The added newline ties the match to the end of the line, so a longer message that merely
        // starts the same way does not pass.
        EXPECT_NE(std::string::npos, log.Text().find(std::string(c.message) + "\n")) << log.Text();
    }
}

TEST_F(Texture2DPixelAccess, PixelsWrittenReadBackAndApplyRebuildsTheMips)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, true);
    std::vector<ColorRGBAf> colors(16);
    // Columns 0 and 1 are red, 2 and 3 black. Each texel of the 2 x 2 level then covers four
    // texels of one colour in the upper half of the data, so its red is exactly 255 or 0.
    for (int i = 0; i < 16; ++i)
        colors[size_t(i)] = ColorRGBAf(i % 4 < 2 ? 1.0f : 0.0f, 0, 0, 1);
    texture->SetPixels(0, 0, 4, 4, 16, colors.data(), 0, 0);
    // Pixel (3, 3) is index 3 * 4 + 3 = 15, the last one, and lies outside the two level 1 texels
    // checked later.
    texture->SetPixel(0, 3, 3, ColorRGBAf(0, 1, 0, 1));
    std::vector<ColorRGBA32> out(16);
    ASSERT_TRUE(texture->GetPixels(0, 0, 4, 4, 0, out.data(), 0));
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), out[0]);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), out[2]);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), out[15]);
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), texture->GetPixel(0, 3, 3));

    texture->Apply(true, false);
    // SetPixels and SetPixel change the CPU copy alone, so the first upload counted is the one
    // made by Apply.
    EXPECT_EQ(1, texture->GetUploadCount());
    std::vector<ColorRGBA32> level1(4);
    ASSERT_TRUE(texture->GetPixels32(1, level1.data(), 4));
    EXPECT_EQ(255, level1[0].r) << "the left half stays red in the 2 x 2 level";
    EXPECT_EQ(0, level1[1].r);
    // The second argument ends script access to the pixels, so this call has to come after the
    // reads.
    texture->Apply(false, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_TRUE(texture->GetCannotReupload());
}

// A repeating texture read far to the left: the wrap added whole widths in an int that overflowed.
TEST_F(Texture2DPixelAccess, PixelsFarOutsideARepeatingTextureWrapIntoIt)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    // Each column gets its own red, 0, 0.25, 0.5 and 0.75, so equal colours mean the same column
    // was read.
    for (int x = 0; x < 4; ++x)
        texture->SetPixel(0, x, 0, ColorRGBAf(float(x) / 4.0f, 0, 0, 1));
    // The wrapped column is x modulo 4, brought into 0 to 3. INT_MIN is a multiple of 4 and gives
    // 0; INT_MAX is one below a multiple and gives 3, as -1 does.
    const struct
    {
        int x;
        int wrapped;
    } cases[] = {{-1, 3}, {-4, 0}, {INT_MIN, 0}, {INT_MIN + 1, 1}, {INT_MIN + 3, 3}, {INT_MAX, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(texture->GetPixel(0, c.wrapped, 0), texture->GetPixel(0, c.x, 0)) << c.x;
    // The coordinate is far beyond the range of int, so no exact colour is expected, only one
    // within range. Both comparisons are false for NaN, so a NaN fails as well.
    const ColorRGBAf far = texture->GetPixelBilinear(0, -1e30f, 0.0f);
    EXPECT_TRUE(far.r >= 0.0f && far.r <= 1.0f) << far.r;
}

TEST_F(Texture2DPixelAccess, SetPixels32ChangesNothingForAWrongCountOrABlockOutside)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32);
    // Seventeen colours back the longest count passed below, so the call with one too many still
    // points at real memory.
    std::vector<ColorRGBA32> before(16), after(16), colors(17, ColorRGBA32(9, 9, 9, 9));
    ASSERT_TRUE(texture->GetPixels32(0, before.data(), 16));
    texture->SetPixels32(0, colors.data(), 15);
    texture->SetPixels32(0, colors.data(), 17);
    // Blocks outside, also where 32-bit sums of script ints would wrap back into range.
    texture->SetPixels32(-1, 0, 2, 2, 0, colors.data());
    // The block starts inside but ends at 3 + 2 = 5, past the width of 4.
    texture->SetPixels32(3, 0, 2, 2, 0, colors.data());
    // In wrapping 32-bit arithmetic 2 + INT_MAX is negative and INT_MAX + INT_MAX is -2, both of
    // which would pass a plain "not beyond the width" comparison.
    texture->SetPixels32(2, 2, INT_MAX, 1, 0, colors.data());
    texture->SetPixels32(INT_MAX, 0, INT_MAX, 1, 0, colors.data());
    ASSERT_TRUE(texture->GetPixels32(0, after.data(), 16));
    EXPECT_EQ(before, after);
    texture->SetPixels32(0, colors.data(), 16);
    // The temporary vector lives until the end of the statement, so its pointer is valid
    // throughout the call. The block covers indices 10, 11, 14 and 15, which leaves pixel 0 with
    // the nines.
    texture->SetPixels32(2, 2, 2, 2, 0, std::vector<ColorRGBA32>(4, ColorRGBA32(1, 2, 3, 4)).data());
    ASSERT_TRUE(texture->GetPixels32(0, after.data(), 16));
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), after[0]);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), after[15]);
}

TEST_F(Texture2DPixelAccess, CompressedLevelsReadAtTheirOwnSize)
{
    Texture2D* dxt1 = Make(16, 16, kTexFormatDXT1, true);
    // Zeroed DXT1 blocks decode to opaque black, which is easy to tell from the nines already in
    // the output buffer.
    memset(dxt1->GetRawImageData(), 0, dxt1->GetImageDataSize());
    std::vector<ColorRGBA32> out(16, ColorRGBA32(9, 9, 9, 9));
    // Level 2 of a 16 x 16 texture is 4 x 4: one block, 16 pixels.
    EXPECT_TRUE(dxt1->GetPixels32(2, out.data(), 16));
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), out[15]);
    // A 2 x 2 level fills 4 pixels of its block and nothing past them.
    std::fill(out.begin(), out.end(), ColorRGBA32(9, 9, 9, 9));
    EXPECT_TRUE(dxt1->GetPixels32(3, out.data(), 4));
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), out[3]);
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), out[4]);

    // 6 x 6 DXT5 decodes through an 8 x 8 image: rows 6 wide.
    Texture2D* dxt5 = Make(6, 6, kTexFormatDXT5);
    // Compressing this texture supplies real DXT5 blocks for the 6 x 6 texture above. The change
    // of colour after column 2 falls inside a block.
    Texture2D* source = Make(6, 6, kTexFormatRGBA32);
    for (int i = 0; i < 36; ++i)
        memcpy(source->GetRawImageData() + i * 4, i % 6 < 3 ? "\xFF\x00\x00\xFF" : "\x00\x00\xFF\xFF", 4);
    source->Compress(false);
    ASSERT_EQ(kTexFormatDXT5, source->GetTextureFormat()) << "RGBA32 has alpha";
    // The copy relies on equal layouts: both textures are 6 x 6 with one level, which is 2 x 2
    // blocks of 16 bytes, or 64 bytes. That is why the format is asserted first.
    memcpy(dxt5->GetRawImageData(), source->GetRawImageData(), dxt5->GetImageDataSize());
    std::vector<ColorRGBA32> six(36);
    ASSERT_TRUE(dxt5->GetPixels32(0, six.data(), 36));
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(i % 6 < 3 ? 255 : 0, six[size_t(i)].r) << i;
}

// A compressed level smaller than a block in height was raised to the block size: a 5 x 3 DXT1
// texture refused a 15-pixel buffer ("must be at least 5 x 4") and wrote four rows.
TEST_F(Texture2DPixelAccess, CompressedLevelNotAMultipleOfTheBlockReadsItsOwnRows)
{
    Texture2D* dxt1 = Make(5, 3, kTexFormatDXT1);
    // 5 x 3 rounds up to 2 x 1 blocks of 8 bytes each.
    ASSERT_EQ(16, dxt1->GetImageDataSize());
    // Block 0 white, block 1 pure red (index 0 of each).
    const uint8_t blocks[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    memcpy(dxt1->GetRawImageData(), blocks, sizeof(blocks));
    // Room for four rows of 5, so a fourth row written by mistake would land inside the vector, at
    // index 15, and be noticed.
    std::vector<ColorRGBA32> out(20, ColorRGBA32(9, 9, 9, 9));
    LogCapture log;
    ASSERT_TRUE(dxt1->GetPixels32(0, out.data(), 15));
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // Columns 0 to 3 come from the first block and column 4 from the second, so red belongs at
    // indices 4, 9 and 14.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(i % 5 < 4 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(255, 0, 0, 255), out[size_t(i)]) << i;
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), out[15]) << "only three rows are written";
    // One pixel fewer than 5 * 3 is refused. The log was empty up to here, so the single message
    // belongs to this call.
    EXPECT_FALSE(dxt1->GetPixels32(0, out.data(), 14));
    EXPECT_EQ(1u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos,
              log.Text().find("GetPixels32 failed: insufficent pixel buffer size (14), must be at least 5 x 3"))
        << log.Text();
}

// Format 21 has a byte size but no channels: GetPixels32 returned success with nothing converted.
TEST_F(Texture2DPixelAccess, GetPixels32OfTheChannellessFormatFails)
{
    // The format is allowed just long enough to create the texture. It is put back here because
    // TearDown restores the DXT5 entry and no other.
    const bool had = GetGraphicsCaps().supportsTextureFormat[kTexFormatUnnamed21];
    GetGraphicsCaps().supportsTextureFormat[kTexFormatUnnamed21] = true;
    Texture2D* texture = Make(2, 2, kTexFormatUnnamed21);
    GetGraphicsCaps().supportsTextureFormat[kTexFormatUnnamed21] = had;
    // Shows that there are pixels to read, so the failure below is due to the format and not to
    // absent data.
    ASSERT_TRUE(texture->HasPixelData());
    std::vector<ColorRGBA32> out(4, ColorRGBA32(9, 9, 9, 9));
    EXPECT_FALSE(texture->GetPixels32(0, out.data(), 4));
    EXPECT_EQ(ColorRGBA32(9, 9, 9, 9), out[0]);
}

TEST_F(Texture2DPixelAccess, CompressPicksDXT5ForAlphaAndNeedsTheDevice)
{
    // The device column sets DXT5 support. A texture already in DXT1 stays as it is, and with the
    // support off RGB24 is left uncompressed, although its target would have been DXT1.
    const struct
    {
        TextureFormat from;
        bool device;
        TextureFormat to;
    } cases[] = {
        {kTexFormatRGB24, true, kTexFormatDXT1},
        {kTexFormatARGB32, true, kTexFormatDXT5},
        {kTexFormatDXT1, true, kTexFormatDXT1},
        {kTexFormatRGB24, false, kTexFormatRGB24},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT5] = c.device;
        Texture2D* texture = Make(8, 8, c.from, true);
        texture->Compress(true);
        EXPECT_EQ(c.to, texture->GetTextureFormat()) << c.from;
        // 8 x 8 has the levels 8, 4, 2 and 1, and they must survive whether or not the format
        // changed.
        EXPECT_EQ(4, texture->CountDataMipmaps()) << "every level kept";
    }
    Texture2D* unreadable = Make(8, 8, kTexFormatRGB24);
    unreadable->SetIsReadable(false);
    LogCapture log;
    // DXT5 support is still off from the last case, and the message about readability comes all
    // the same.
    unreadable->Compress(false);
    EXPECT_NE(std::string::npos, log.Text().find("Texture 'tex' is not readable, Compress will not work. You can make "
                                                 "the texture readable in the Texture Import Settings.\n"));
    EXPECT_EQ(kTexFormatRGB24, unreadable->GetTextureFormat());
}

TEST_F(Texture2DPixelAccess, ResizeRawLoadsAndEncodes)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGB24);
    // 3 x 1 in RGBA32 takes 12 bytes, exactly the size of the raw array loaded next.
    ASSERT_TRUE(texture->ResizeWithFormat(3, 1, kTexFormatRGBA32, 0));
    EXPECT_EQ(3, texture->GetDataWidth());
    EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());

    const uint8_t raw[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_FALSE(texture->LoadRawTextureData(raw, 11));
    // The first raw byte is 1, so any other value here means that the refused load did not begin
    // to copy.
    EXPECT_NE(1, texture->GetRawImageData()[0]) << "a short load changes nothing";
    ASSERT_TRUE(texture->LoadRawTextureData(raw, 12));
    EXPECT_EQ(0, memcmp(raw, texture->GetRawImageData(), 12));

    dynamic_array<uint8_t> png;
    ASSERT_TRUE(texture->EncodeToPNG(png));
    PngDecoder decoder;
    decoder.SetData(png.data(), unsigned(png.size()));
    ASSERT_TRUE(decoder.Decode());
    // The decoder returns blue first, so the stored pixel 1, 2, 3, 4 comes back as 3, 2, 1, 4.
    // With a single row, vertical order plays no part.
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}), decoder.GetPixels().ToVector());
    dynamic_array<uint8_t> jpg;
    // JPEG is lossy, so success is checked and the pixels are not.
    EXPECT_TRUE(texture->EncodeToJPG(jpg, 75));

    LogCapture log;
    // Each of the three refusals has a different cause, namely a compressed format, no pixel data
    // and no script access, and each must leave its own message in the shared log.
    EXPECT_FALSE(Make(4, 4, kTexFormatDXT5)->EncodeToPNG(png));
    EXPECT_FALSE(Make(0, 0, kTexFormatRGB24)->EncodeToJPG(jpg, 75));
    Texture2D* locked = Make(4, 4, kTexFormatRGB24);
    locked->SetIsReadable(false);
    EXPECT_FALSE(locked->ResizeWithFormat(8, 8, kTexFormatRGB24, 0));
    EXPECT_NE(std::string::npos, log.Text().find("Unsupported texture format - needs to be ARGB32"));
    EXPECT_NE(std::string::npos, log.Text().find("Unable to retrieve image reference\n"));
    EXPECT_NE(std::string::npos, log.Text().find("Texture is not readable.\n"));
}

TEST_F(Texture2DPixelAccess, ReadPixelsClipsToTheTextureAndFlipsWhatItWrote)
{
    Texture2D* texture = Make(64, 4, kTexFormatRGBA32);
    // The source runs from x = -10 to 90 and the two rows are to land in rows 1 and 2 of the
    // texture.
    texture->ReadPixels(0, -10, 0, 100, 2, 0, 1, false, false);
    ASSERT_EQ(1u, m_Device.reads.size());
    EXPECT_EQ(0, m_Device.reads[0].x);
    EXPECT_EQ(64, m_Device.reads[0].width) << "90 left after x = -10, limited to the 64 the texture has";
    EXPECT_EQ(2, m_Device.reads[0].height);
    std::vector<ColorRGBA32> out(256);
    ASSERT_TRUE(texture->GetPixels32(0, out.data(), 256));
    // Column 5 holds source x = 5, so cutting off the part left of 0 does not shift the
    // destination. Source row 0 lies in row 1, which starts at index 64.
    EXPECT_EQ(ColorRGBA32(5, 0, 7, 255), out[64 + 5]);
    EXPECT_EQ(ColorRGBA32(5, 1, 7, 255), out[128 + 5]);

    // The same two rows are read with the flip on, so source row 1 now lies at index 64 and source
    // row 0 at index 128, the reverse of the result above.
    texture->ReadPixels(0, 0, 0, 1, 2, 0, 1, true, false);
    ASSERT_TRUE(texture->GetPixels32(0, out.data(), 256));
    EXPECT_EQ(ColorRGBA32(0, 1, 7, 255), out[64]) << "flipped";
    EXPECT_EQ(ColorRGBA32(0, 0, 7, 255), out[128]);

    // The answer depends on the renderer as well as the format: Alpha8 passes on Metal and OpenGL
    // ES 3 but not on OpenGL core.
    EXPECT_TRUE(Texture2D::IsSupportedReadPixelsFormat(kTexFormatAlpha8, kGfxRendererMetal));
    EXPECT_TRUE(Texture2D::IsSupportedReadPixelsFormat(kTexFormatAlpha8, kGfxRendererOpenGLES3x));
    EXPECT_FALSE(Texture2D::IsSupportedReadPixelsFormat(kTexFormatAlpha8, kGfxRendererOpenGLCore));
    EXPECT_TRUE(Texture2D::IsSupportedReadPixelsFormat(kTexFormatRGBAHalf, kGfxRendererOpenGLCore));
    EXPECT_FALSE(Texture2D::IsSupportedReadPixelsFormat(kTexFormatBGRA32, kGfxRendererMetal));
}

TEST_F(Texture2DPixelAccess, ReadPixelsWithoutPixelDataStopsBeforeTheReadback)
{
    // Without pixel data the readback was handed an empty image reference to write into.
    Texture2D* texture = Make(0, 0, kTexFormatRGBA32);
    // The 8 x 8 size puts the requested rectangle within bounds, so the absent pixels are what
    // stops the call.
    texture->InitTexture(8, 8, 1); // a size, no pixels
    LogCapture log;
    texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    EXPECT_TRUE(m_Device.reads.empty());
    EXPECT_NE(std::string::npos, log.Text().find("Unable to retrieve image reference\n")) << log.Text();
}

TEST_F(Texture2DPixelAccess, ReadPixelsOfTheBackBufferOutsideAFrameWarnsAndStillReads)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32);
    const char kMessage[] = "ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                            "frame.";
    {
        LogCapture log;
        // SetUp left a frame open, so this read stays quiet. Its log has a scope of its own, which
        // keeps it apart from the one captured after EndFrame.
        texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
        EXPECT_EQ(std::string::npos, log.Text().find(kMessage)) << "inside the frame";
    }
    m_Device.EndFrame();
    LogCapture log;
    texture->ReadPixels(0, 2, 3, 4, 4, 0, 0, false, false);
    EXPECT_NE(std::string::npos, log.Text().find(kMessage)) << log.Text();
    // The count includes the read made inside the frame, so the one made after EndFrame is at
    // index 1. Its source origin arrives unchanged as (2, 3).
    ASSERT_EQ(2u, m_Device.reads.size()) << "the read goes on";
    EXPECT_EQ(2, m_Device.reads[1].x);
    EXPECT_EQ(3, m_Device.reads[1].y);
}

TEST_F(Texture2DPixelAccess, CompressedExtractionTakesTheLevelThatMatchesTheSize)
{
    Texture2D* texture = Make(8, 8, kTexFormatDXT1, true);
    ASSERT_EQ(4, texture->GetMipCount());
    uint8_t* data = texture->GetRawImageData();
    // Each byte is its offset plus one, so a copied run shows where it came from. The four levels
    // take 32 + 8 + 8 + 8 = 56 bytes, so no value wraps to 0 and zero padding cannot be mistaken
    // for data.
    for (size_t i = 0; i < texture->GetImageDataSize(); ++i)
        data[i] = uint8_t(i + 1);
    // DXT1 levels: 8 x 8 is four 8-byte blocks at 0, 4 x 4 one at 32, 2 x 2 one at 40, 1 x 1 one at 48.
    const struct
    {
        int width, height;
        size_t from, bytes;
    } cases[] = {{8, 8, 0, 32}, {4, 4, 32, 8}, {4, 8, 32, 16}, {1, 1, 48, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The 0xEE filling makes bytes that were never written differ from zeros that were, so the
        // padding has to be written too.
        std::vector<uint8_t> out(c.bytes, 0xEE);
        ASSERT_TRUE(texture->ExtractCompressedImageInternal(out.data(), c.width, c.height, 0));
        if (c.width == 4 && c.height == 8)
        {
            // The side needing the deeper level decides: the 4 x 4 level, its block row, then zeros.
            std::vector<uint8_t> expected(data + 32, data + 40);
            // A 4 x 8 destination has two block rows of 8 bytes. The 4 x 4 level fills the first,
            // and the second must be zero.
            expected.resize(16, 0);
            EXPECT_EQ(expected, out);
            continue;
        }
        EXPECT_EQ(std::vector<uint8_t>(data + c.from, data + c.from + c.bytes), out);
    }
    // A larger destination gets the top level and zeros around it.
    std::vector<uint8_t> large(16 * 8 / 2, 0xEE);
    ASSERT_TRUE(texture->ExtractCompressedImageInternal(large.data(), 16, 8, 0));
    // The destination has 4 blocks, or 32 bytes, per block row and the 8 x 8 level has 2, or 16
    // bytes. Source bytes 0 to 15 therefore go to offset 0, zeros follow up to 32, and source
    // bytes 16 to 31 start the second block row.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 16), std::vector<uint8_t>(large.begin(), large.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(large.begin() + 16, large.begin() + 32));
    EXPECT_EQ(std::vector<uint8_t>(data + 16, data + 32), std::vector<uint8_t>(large.begin() + 32, large.begin() + 48));

    Texture2D* empty = Make(0, 0, kTexFormatDXT1);
    LogCapture log;
    EXPECT_FALSE(empty->ExtractCompressedImageInternal(large.data(), 16, 8, 0));
    EXPECT_NE(std::string::npos, log.Text().find("Texture data can not be accessed\n")) << log.Text();
}
} // namespace
