/*
 * Checks how a material's image-input requests are answered through ApplyTextureInput, and how the
 * pixel conversions behave when called directly on a slot. The fixture installs a system,
 * describes one colour input and one texture input, and captures the log, so a test can compare
 * the returned descriptor, the slot's image and buffer, and the reported text. Some reports are
 * looked for only after the system's Update has run. One test limits the address space to make a
 * 16-bit buffer allocation fail while the CPU image still fits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Procedural/TextureInput.h"
#include "Runtime/Textures/Image.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Image-input requests answered on the main thread, with a system installed for the reports.
class TextureInputTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // The installed pointer refers to a fixture member, so TearDown has to clear it before the
        // fixture is destroyed.
        SetSubstanceSystemPtr(&m_System);
        SubstanceInput colour;
        colour.name = "tint";
        colour.type = kSubstanceColor4;
        colour.internalIndex = 0;
        SubstanceInput picture;
        picture.name = "picture";
        picture.type = kSubstanceTexture;
        picture.internalIndex = 1;
        m_Data.m_Inputs = {colour, picture};
        // Slots count texture inputs only: there are two inputs but one slot, so input 1 (picture)
        // is served by slot 0 and input 0 (the colour) has none.
        m_Data.m_TextureInputs.resize(1);
    }
    void TearDown() override { SetSubstanceSystemPtr(nullptr); }

    static SubstanceTextureInput Request(uint32_t format, int width, int height)
    {
        // Value-initialised, so the descriptor fields not set below, the pixel pointer among them,
        // start at zero.
        SubstanceTextureInput request{};
        request.mPixelFormat = format;
        // The descriptor holds sizes in 16 bits. The largest side used here, 8192, fits; a value
        // above 65535 would wrap.
        request.mTexture.level0Width = uint16_t(width);
        request.mTexture.level0Height = uint16_t(height);
        request.mTexture.mipmapCount = 1;
        return request;
    }
    // A slot whose CPU image is w x h of one repeated pixel, as an extraction leaves it.
    static void Fill(TextureInput& slot, TextureFormat format, int w, int h, const std::vector<uint8_t>& pixel)
    {
        delete slot.image; // the slot owns its image
        slot.image = new Image(w, h, format);
        // Pixels are placed through GetRowPtr, so nothing is assumed about the row stride. The
        // size of `pixel` must equal the format's bytes per pixel, for example 3 for RGB24,
        // because it is also the step between pixels.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(slot.image->GetRowPtr(y) + size_t(x) * pixel.size(), pixel.data(), pixel.size());
        // The old image's pixels went with it, so the descriptor must follow the new ones. The
        // slot's last-request fields are left as they were, which the final test relies on.
        slot.descriptor.mTexture.buffer = slot.image->GetImageData();
    }

    SubstanceSystem m_System;
    ProceduralMaterialData m_Data;
};

TEST_F(TextureInputTest, WithoutTextureEveryFormatIsTransparentBlackOfItsSize)
{
    struct Case
    {
        uint32_t format;
        int bytesPerPixel;
    };
    // Sizes count the pixels as answered, not as stored in the CPU image: format 16 has four
    // channels of two bytes, so 8, and a 5 x 3 answer is 120 zero bytes. Format 28 is one channel
    // of two bytes, so 2.
    const Case cases[] = {{0, 4}, {16, 8}, {8, 3}, {24, 6}, {12, 3}, {28, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const SubstanceTextureInput* answer = m_Data.ApplyTextureInput(1, Request(c.format, 5, 3));
        ASSERT_NE(nullptr, answer) << m_Log.Text();
        EXPECT_EQ(c.format, answer->mPixelFormat);
        EXPECT_EQ(5, answer->mTexture.level0Width);
        EXPECT_EQ(3, answer->mTexture.level0Height);
        const uint8_t* bytes = static_cast<const uint8_t*>(answer->mTexture.buffer);
        ASSERT_NE(nullptr, bytes);
        // Grey 8-bit without a texture stays the cleared 3-channel image: no conversion runs.
        EXPECT_EQ(std::vector<uint8_t>(size_t(5 * 3 * c.bytesPerPixel), 0),
                  std::vector<uint8_t>(bytes, bytes + 5 * 3 * c.bytesPerPixel));
        // Bit 0x10 marks 16 bits a channel. Those answers must point at the slot's conversion
        // buffer, since the CPU image holds 8-bit channels only.
        if ((c.format & 0x10) != 0)
        {
            EXPECT_EQ(static_cast<void*>(m_Data.m_TextureInputs[0].buffer), answer->mTexture.buffer);
        }
    }
    EXPECT_TRUE(m_System.HasImageInputMaterial(m_Data.m_MaterialInstanceID)) << "no handle needed to register";
}

TEST_F(TextureInputTest, IdenticalRequestReusesTheImageAndANewSizeReplacesIt)
{
    const SubstanceTextureInput* first = m_Data.ApplyTextureInput(1, Request(0, 4, 4));
    ASSERT_NE(nullptr, first);
    // The image and pixel addresses are kept so that the second answer can be shown to come from
    // the same memory and not from an equal copy.
    const Image* image = m_Data.m_TextureInputs[0].image;
    const void* pixels = first->mTexture.buffer;
    const SubstanceTextureInput* again = m_Data.ApplyTextureInput(1, Request(0, 4, 4));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(image, m_Data.m_TextureInputs[0].image);
    EXPECT_EQ(pixels, again->mTexture.buffer);
    // 8 x 2 has the same 16 pixels as 4 x 4, so a slot that compared only the amount of memory
    // would wrongly keep the old image. The width checks below tell the two apart.
    const SubstanceTextureInput* larger = m_Data.ApplyTextureInput(1, Request(0, 8, 2));
    ASSERT_NE(nullptr, larger);
    EXPECT_EQ(8, m_Data.m_TextureInputs[0].image->GetWidth());
    EXPECT_EQ(8u, m_Data.m_TextureInputs[0].lastWidth);
}

TEST_F(TextureInputTest, RefusedFormatsAndUnknownInputsAreReportedUnanswered)
{
    // None of these is among the six formats DescribeFormat accepts. 20 has the 16-bit flag set,
    // which alone does not make a format valid.
    for (uint32_t format : {4u, 20u, 32u})
    {
        m_Log.Clear();
        EXPECT_EQ(nullptr, m_Data.ApplyTextureInput(1, Request(format, 4, 4)));
        EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to push Substance texture input : unsupported format " +
                                                       std::to_string(format) + " for input picture"))
            << m_Log.Text();
    }
    m_Log.Clear();
    EXPECT_EQ(nullptr, m_Data.ApplyTextureInput(7, Request(0, 4, 4)));
    EXPECT_EQ(nullptr, m_Data.ApplyTextureInput(0, Request(0, 4, 4))) << "a colour input has no slot";
    // The unexpected-error text is looked for after an Update, whereas the unsupported-format text
    // above is expected as soon as the call returns.
    m_System.Update(false);
    EXPECT_NE(std::string::npos, m_Log.Text().find("Failed to push Substance texture input : unexpected error"))
        << m_Log.Text();
    EXPECT_EQ(nullptr, m_Data.m_TextureInputs[0].image) << "nothing prepared";
}

TEST_F(TextureInputTest, GreyAndSixteenBitConversionsOfTheExtractedPixels)
{
    {
        TextureInput slot;
        Fill(slot, kTexFormatRGB24, 2, 2, {30, 60, 90});
        slot.CheckFor16bOrGrayscaleConversion(true, false, 1);
        ASSERT_NE(nullptr, slot.image);
        EXPECT_EQ(kTexFormatAlpha8, slot.image->GetFormat());
        EXPECT_EQ(slot.image->GetImageData(), slot.descriptor.mTexture.buffer);
        // Byte 3 is the last pixel of the 2 x 2 one-channel image: (30 + 60 + 90) / 3 = 60.
        EXPECT_EQ(60, slot.image->GetImageData()[3]);
    }
    {
        TextureInput slot;
        Fill(slot, kTexFormatRGB24, 2, 1, {255, 255, 255});
        // The 16-bit paths write into a buffer that must already exist; without one they return at
        // once. It takes the label FreeBuffer uses, because the slot's destructor frees it. Two
        // pixels of two bytes need 4 bytes.
        slot.buffer = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemSubstance, 2 * 2, 16));
        slot.CheckFor16bOrGrayscaleConversion(true, true, 2);
        uint16_t grey[2];
        std::memcpy(grey, slot.buffer, sizeof(grey));
        // White comes out as 256 * (255 + 255 + 255) / 3 = 65280. Grey is scaled by 256, unlike
        // the colour path's 257, so it does not reach 65535.
        EXPECT_EQ(65280, grey[0]);
        EXPECT_EQ(65280, grey[1]);
    }
    {
        TextureInput slot;
        Fill(slot, kTexFormatRGB24, 1, 2, {255, 1, 0});
        slot.buffer = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemSubstance, 6 * 2, 16));
        slot.CheckFor16bOrGrayscaleConversion(false, true, 6);
        uint16_t channels[6];
        std::memcpy(channels, slot.buffer, sizeof(channels));
        // Each channel is multiplied by 257: 255 gives 65535, 1 gives 257 and 0 stays 0. The image
        // is one pixel wide and two high, so the second triple also shows that rows are packed in
        // the buffer without a gap.
        EXPECT_EQ((std::vector<uint16_t>{65535, 257, 0, 65535, 257, 0}), std::vector<uint16_t>(channels, channels + 6));
    }
}

// A 16-bit request whose conversion buffer cannot be had is reported and left unanswered, its slot
// pointing at no buffer; small requests of the same formats are answered. The ceiling leaves room
// for the large request's CPU image and half its buffer, far more than earlier tests can have left
// to the allocator.
TEST_F(TextureInputTest, RefusedSixteenBitBufferIsReportedAndLeavesTheRequestUnanswered)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a refused allocation";
#endif
    constexpr int kSide = 8192;
    struct Case
    {
        uint32_t format;
        size_t imageBytesPerPixel, bufferBytesPerPixel;
    } cases[] = {{kImageInputRGBA16, 4, 8}, {kImageInputRGB16, 3, 6}, {kImageInputGrey16, 3, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const size_t pixels = size_t(kSide) * kSide;
        // Enough for the image and half the buffer, plus 1 MiB. For RGBA16 the 67108864 pixels
        // need 256 MiB of image and 512 MiB of buffer; the headroom is 513 MiB, so the image fits
        // and the 257 MiB left cannot hold the buffer.
        const size_t headroom = pixels * (c.imageBytesPerPixel + c.bufferBytesPerPixel / 2) + (1u << 20);
        const int outcome = RunUnderAddressSpaceCeiling(
            headroom,
            [&]
            {
                const SubstanceTextureInput* answer = m_Data.ApplyTextureInput(1, Request(c.format, kSide, kSide));
                const TextureInput& slot = m_Data.m_TextureInputs[0];
                const bool noBuffer = slot.buffer == nullptr && slot.descriptor.mTexture.buffer == nullptr;
                // Run before the log is read, so that reports held until an update are counted
                // too.
                m_System.Update(false);
                bool reported = false;
                // Searching backwards from position 0 can match only at the start of the line, so
                // this is a prefix test. The line must also be of the error type.
                for (const LogCapture::Line& line : m_Log.Lines())
                    reported = reported || (line.type == kLogTypeError &&
                                            line.text.rfind("Could not allocate memory for textureInput.buffer "
                                                            "(ApplyTextureInput)",
                                                            0) == 0);
                // Each failed expectation sets its own bit, so one number tells them apart: 6
                // would mean unanswered as wanted, but with a buffer left in the slot and no
                // report. 0 is full success.
                return (answer != nullptr ? 1 : 0) | (noBuffer ? 0 : 2) | (reported ? 0 : 4);
            });
        EXPECT_EQ(0, outcome) << "1: answered, 2: a buffer left in the slot, 4: not reported as such";
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // Assigning an empty slot frees the image and buffer and resets the remembered request, so
        // the small request is prepared from nothing.
        m_Data.m_TextureInputs[0] = TextureInput();
        const SubstanceTextureInput* answer = m_Data.ApplyTextureInput(1, Request(c.format, 64, 64));
        ASSERT_NE(nullptr, answer) << m_Log.Text();
        EXPECT_NE(nullptr, answer->mTexture.buffer);
        EXPECT_EQ(m_Data.m_TextureInputs[0].buffer, answer->mTexture.buffer);
    }
    m_System.Update(false);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// A grey 8-bit answer leaves a one-channel image, so the next identical request sets it up again.
TEST_F(TextureInputTest, GreyRequestAfterConversionIsSetUpAgain)
{
    // The reference stays valid because the slot vector is not resized during the test.
    TextureInput& slot = m_Data.m_TextureInputs[0];
    ASSERT_NE(nullptr, m_Data.ApplyTextureInput(1, Request(12, 2, 2)));
    // Gives the slot known pixels without touching its remembered size and format. After the
    // conversion below, the next request still matches those fields, and only the image's
    // one-channel format shows that it cannot be reused.
    Fill(slot, kTexFormatRGB24, 2, 2, {30, 60, 90});
    slot.CheckFor16bOrGrayscaleConversion(true, false, 1);
    ASSERT_EQ(kTexFormatAlpha8, slot.image->GetFormat());
    const SubstanceTextureInput* again = m_Data.ApplyTextureInput(1, Request(12, 2, 2));
    ASSERT_NE(nullptr, again);
    // Back to three channels, which the grey conversion needs: it returns without work on an image
    // with fewer.
    EXPECT_EQ(kTexFormatRGB24, slot.image->GetFormat());
}
} // namespace
