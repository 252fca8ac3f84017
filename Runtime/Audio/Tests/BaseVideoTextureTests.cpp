/*
 * Checks how a video texture converts packed YUYV frames to ARGB, and how its image buffer is
 * allocated, uploaded, released and refused when its size overflows. The subclass has an empty
 * Update, so a texture changes only through the calls a test makes, and Argb reads single pixels
 * back. InitVideoMemory has to come before a conversion: the buffer is null until then, and the
 * call sets the row width that Argb steps by.
 */
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace
{
class TestVideoTexture : public BaseVideoTexture
{
public:
    TestVideoTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    void Update() override {}
};

// The four bytes (alpha, red, green, blue) of buffer pixel (x, row).
std::vector<int> Argb(const TestVideoTexture& texture, int x, int row)
{
    // The offset counts whole pixels and is added before the cast to bytes. Row 0 is the bottom of
    // the picture, so a frame's first row is found in the last buffer row.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer() + row * texture.GetDataWidth() + x);
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(BaseVideoTexture, YuyvPairsBecomeArgbBottomRowFirst)
{
    const struct
    {
        uint8_t y, cb, cr;
        std::vector<int> argb;
    } colours[] = {
        {235, 128, 128, {255, 254, 254, 254}},
        {16, 128, 128, {255, 0, 0, 0}},
        {81, 90, 240, {255, 254, 0, 0}},
        {255, 255, 255, {255, 255, 125, 255}},
    };
    for (const auto& c : colours)
    {
        TestVideoTexture texture;
        texture.InitVideoMemory(3, 2); // an odd width leaves the last column as it was
        // Row 0 carries the colour, row 1 black.
        const uint8_t frame[2][6] = {{c.y, c.cb, c.y, c.cr, 0, 0}, {16, 128, 16, 128, 0, 0}};
        // Two bytes a pixel: 3 x 2 pixels take 12 bytes, the size of frame.
        uint16_t pixels[6];
        memcpy(pixels, frame, sizeof(frame));
        texture.YUYVToRGBA(pixels);
        EXPECT_EQ(c.argb, Argb(texture, 0, 1));
        EXPECT_EQ(c.argb, Argb(texture, 1, 1));
        EXPECT_EQ((std::vector<int>{255, 0, 0, 0}), Argb(texture, 0, 0));
        EXPECT_EQ((std::vector<int>{255, 0, 0, 0}), Argb(texture, 2, 1)); // still the initial 255
    }
}

TEST(BaseVideoTexture, BufferSizesUploadsAndOverflow)
{
    TestVideoTexture texture;
    EXPECT_EQ(16, texture.GetDataWidth());
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
    texture.UploadTextureData(); // nothing to upload
    EXPECT_EQ(0u, texture.GetUploadCount());

    texture.InitVideoMemory(1, 2);
    ASSERT_NE(nullptr, texture.GetImageBuffer());
    const uint16_t pixels[2] = {0x8010, 0x8010};
    texture.YUYVToRGBA(pixels); // width 1: no pair to convert
    // As a little-endian word, 255 is alpha 255 with red, green and blue 0.
    EXPECT_EQ(255u, texture.GetImageBuffer()[0]);
    texture.UploadTextureData();
    EXPECT_EQ(1u, texture.GetUploadCount());
    EXPECT_TRUE(texture.DidUpdateThisFrame());
    texture.ReleaseVideoMemory();
    EXPECT_EQ(nullptr, texture.GetImageBuffer());

    LogCapture log;
    texture.InitVideoMemory(4, INT_MAX);
    // One lower in height, this call gets past the addition that stops the one before and fails in
    // the multiplication.
    texture.InitVideoMemory(INT_MAX, INT_MAX - 1);
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("integer overflow in addition"));
    EXPECT_NE(std::string::npos, log.Lines()[1].text.find("integer overflow in multiplication"));
    // The 1 comes from InitVideoMemory(1, 2); ReleaseVideoMemory kept it too.
    EXPECT_EQ(1, texture.GetDataWidth()); // the failed calls changed nothing
}
