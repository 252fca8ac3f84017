#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Video/BaseVideoTexture.h"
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
    void Update() override
    {
        ++updates;
        if (listOnUpdate != nullptr)
            listOnUpdate->AwakeFromLoad(kDefaultAwakeFromLoad);
        listOnUpdate = nullptr;
    }
    int updates = 0;
    TestVideoTexture* listOnUpdate = nullptr;
};

// What reaches the device of the video textures' calls.
class VideoRecordingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID, int dimension, const uint8_t*, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t, int, int) override
    {
        calls.push_back("create " + std::to_string(dimension) + " " + std::to_string(dataSize) + " " +
                        std::to_string(width) + "x" + std::to_string(height) + " f" + std::to_string(format) + " m" +
                        std::to_string(mipCount));
    }
    void UploadTextureSubData2D(TextureID, const uint8_t*, int dataSize, int mip, int x, int y, int width, int height,
                                int format, int) override
    {
        calls.push_back("sub " + std::to_string(dataSize) + " " + std::to_string(mip) + " " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height) + " f" +
                        std::to_string(format));
    }
    void SetTextureParams(TextureID, int dimension, int filter, int wrap, int aniso, float, bool mips, int,
                          int shadow) override
    {
        calls.push_back("params " + std::to_string(dimension) + " " + std::to_string(filter) + " " +
                        std::to_string(wrap) + " " + std::to_string(aniso) + " " + std::to_string(mips) + " " +
                        std::to_string(shadow));
    }
    void DeleteTexture(TextureID) override { calls.push_back("delete"); }
    std::vector<std::string> calls;
};

class VideoTextureTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override { SetGfxDevice(nullptr); }
    VideoRecordingDevice m_Device;
};

// The four bytes (alpha, red, green, blue) of buffer pixel (x, row); row -1 is the spare row.
std::vector<int> Argb(const TestVideoTexture& texture, int x, int row)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer() + row * texture.GetDataWidth() + x);
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(BaseVideoTexture, TheTablesShiftTowardMinusInfinityAndClampThroughTheBuffer)
{
    const VideoYuvTables& t = GenerateLookupTables();
    EXPECT_EQ(0, t.sAdjY[16]);
    EXPECT_EQ(254, t.sAdjY[235]);
    EXPECT_EQ(-19, t.sAdjY[0]);
    EXPECT_EQ(0, t.sAdjCrr[128]);
    EXPECT_EQ(256, t.sAdjCbb[255]);
    EXPECT_EQ(-258, t.sAdjCbb[0]);
    EXPECT_EQ(0, t.sClampBuff[383]);
    EXPECT_EQ(0, t.sClampBuff[384]);
    EXPECT_EQ(255, t.sClampBuff[639]);
    EXPECT_EQ(255, t.sClampBuff[1023]);
}

TEST_F(VideoTextureTest, YuyvPairsBecomeArgbBottomRowFirst)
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
        uint16_t pixels[6];
        memcpy(pixels, frame, sizeof(frame));
        texture.YUYVToRGBA(pixels);
        EXPECT_EQ(c.argb, Argb(texture, 0, 1));
        EXPECT_EQ(c.argb, Argb(texture, 1, 1));
        EXPECT_EQ((std::vector<int>{255, 0, 0, 0}), Argb(texture, 0, 0));
        EXPECT_EQ((std::vector<int>{255, 0, 0, 0}), Argb(texture, 2, 1)); // still the initial 255
    }
}

TEST_F(VideoTextureTest, APlanarPictureFillsItsColumnsBottomUpAndTheSpareRowAndKeepsAlpha)
{
    // 5 x 3: luma row r is 16 + 100 r (0, 116, 216 after the table), one chroma row of 128 for
    // source rows 0-1 and one of (Cb 90, Cr 240) for row 2, three chroma columns.
    const uint8_t luma[3][6] = {{16, 16, 16, 16, 16, 99}, {116, 116, 116, 116, 116, 99}, {216, 216, 216, 216, 216, 99}};
    const uint8_t cb[2][3] = {{128, 128, 128}, {90, 90, 90}};
    const uint8_t cr[2][3] = {{128, 128, 128}, {240, 240, 240}};
    TestVideoTexture texture;
    texture.InitVideoMemory(6, 3);
    // Alpha bytes are the caller's: mark them.
    for (int i = -6; i < 18; ++i)
        texture.GetImageBuffer()[i] = 0x7Fu;
    YuvFrame frame;
    frame.y = &luma[0][0];
    frame.u = &cb[0][0];
    frame.v = &cr[0][0];
    frame.width = 5;
    frame.height = 3;
    frame.y_stride = 6;
    frame.uv_stride = 3;
    texture.YuvToRgb(frame);
    const VideoYuvTables& t = GenerateLookupTables();
    const int grey = t.sAdjY[116];
    for (int x = 0; x < 5; ++x)
    {
        EXPECT_EQ((std::vector<int>{0x7F, 0, 0, 0}), Argb(texture, x, 2)) << x;          // source row 0
        EXPECT_EQ((std::vector<int>{0x7F, grey, grey, grey}), Argb(texture, x, 1)) << x; // source row 1
        // Source row 2 (odd height, its pair missing) shares the second chroma row.
        const int yy = t.sAdjY[216];
        EXPECT_EQ((std::vector<int>{0x7F, 255, std::max(0, yy - (t.sAdjCbg[90] + t.sAdjCrg[240])),
                                    std::max(0, yy + t.sAdjCbb[90])}),
                  Argb(texture, x, 0))
            << x;
        // Nothing is read past the picture's rows, so the spare row keeps its value.
        EXPECT_EQ((std::vector<int>{0x7F, 0, 0, 0}), Argb(texture, x, -1)) << x;
    }
    // Column 5 was not written.
    EXPECT_EQ((std::vector<int>{0x7F, 0, 0, 0}), Argb(texture, 5, 2));

    // A picture larger than the buffer is refused, once in the log.
    LogCapture log;
    frame.width = 7;
    texture.YuvToRgb(frame);
    frame.width = 5;
    frame.height = 4;
    texture.YuvToRgb(frame);
    EXPECT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ((std::vector<int>{0x7F, 0, 0, 0}), Argb(texture, 5, 2));
    // A frame without chroma is nothing to convert.
    frame.height = 3;
    frame.u = nullptr;
    texture.YuvToRgb(frame);
    EXPECT_EQ(1u, log.Count());
}

// Pictures wide enough for the row's 16-pixel runs (and their odd rest), up to a movie's width, hold, pixel for pixel,
// what the tables give, over every luma and chroma value, on every vector path; the alpha bytes stay.
TEST_F(VideoTextureTest, WidePicturesEqualTheTablesPixelForPixel)
{
    const VideoYuvTables& t = GenerateLookupTables();
    uint32_t seed = 12345;
    const auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (const int width : {16, 37, 64, 255, 1283})
    {
        SCOPED_TRACE(width);
        const int height = 5, chromaWidth = (width + 1) / 2;
        std::vector<uint8_t> luma(size_t(width) * height), cb(size_t(chromaWidth) * 3), cr(cb.size());
        for (uint8_t& v : luma)
            v = next();
        for (size_t i = 0; i < cb.size(); ++i)
        {
            cb[i] = next();
            cr[i] = next();
        }
        // Every luma value meets many chroma pairs in the first row of the wide picture.
        if (width >= 512)
            for (int x = 0; x < width; ++x)
                luma[size_t(x)] = uint8_t(x);
        // The extremes of every plane are there.
        luma[0] = 0;
        luma[1] = 255;
        cb[0] = 0;
        cr[0] = 255;
        cb[1] = 255;
        cr[1] = 0;
        // The tables alone, SSE2 and AVX2 (where the processor has it: else SSE2 again).
        for (const int limit : {0, 16, 32})
        {
            SCOPED_TRACE(limit);
            const int previous = SetYuvToRgbVectorLimit(limit);
            TestVideoTexture texture;
            texture.InitVideoMemory(width, height);
            for (int i = 0; i < width * height; ++i)
                texture.GetImageBuffer()[i] = uint32_t(i & 0xFF);
            YuvFrame frame;
            frame.y = luma.data();
            frame.u = cb.data();
            frame.v = cr.data();
            frame.width = width;
            frame.height = height;
            frame.y_stride = width;
            frame.uv_stride = chromaWidth;
            texture.YuvToRgb(frame);
            SetYuvToRgbVectorLimit(previous);
            const uint8_t* clamp = t.sClampBuff + 384;
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const int yy = t.sAdjY[luma[size_t(y) * width + x]];
                    const size_t c = size_t(y / 2) * chromaWidth + x / 2;
                    const std::vector<int> expected = {
                        (((height - 1 - y) * width + x) & 0xFF), clamp[yy + t.sAdjCrr[cr[c]]],
                        clamp[yy - (t.sAdjCbg[cb[c]] + t.sAdjCrg[cr[c]])], clamp[yy + t.sAdjCbb[cb[c]]]};
                    if (expected != Argb(texture, x, height - 1 - y) && ++wrong < 5)
                        ADD_FAILURE() << "pixel " << x << ", " << y;
                }
            EXPECT_EQ(0, wrong);
        }
    }
}

TEST_F(VideoTextureTest, BufferSizesUploadsAndOverflow)
{
    TestVideoTexture texture;
    EXPECT_EQ(16, texture.GetDataWidth());
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
    texture.UploadTextureData(); // nothing to upload; readable, so no frame reached the device
    EXPECT_EQ(0u, texture.GetUploadCount());
    EXPECT_FALSE(texture.DidUpdateThisFrame());

    texture.InitVideoMemory(1, 2);
    ASSERT_NE(nullptr, texture.GetImageBuffer());
    float texelX = 0, texelY = 0;
    texture.GetNpotTexelSize(texelX, texelY);
    EXPECT_EQ(1.0f, texelX);
    EXPECT_EQ(0.5f, texelY);
    const uint16_t pixels[2] = {0x8010, 0x8010};
    texture.YUYVToRGBA(pixels); // width 1: no pair to convert
    EXPECT_EQ(255u, texture.GetImageBuffer()[0]);
    texture.UploadTextureData();
    EXPECT_EQ(1u, texture.GetUploadCount());
    EXPECT_TRUE(texture.DidUpdateThisFrame());
    // A new buffer makes the device texture again; a frame goes up as one sub-image update.
    EXPECT_EQ((std::vector<std::string>{"delete", "create 2 8 1x2 f5 m1", "params 2 1 1 1 0 2", "sub 8 0 0,0 1x2 f5"}),
              m_Device.calls);
    texture.ReleaseVideoMemory();
    EXPECT_EQ(nullptr, texture.GetImageBuffer());

    LogCapture log;
    texture.InitVideoMemory(4, INT_MAX);
    texture.InitVideoMemory(INT_MAX, INT_MAX - 1);
    EXPECT_EQ(nullptr, texture.GetImageBuffer());
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("integer overflow in addition"));
    EXPECT_NE(std::string::npos, log.Lines()[1].text.find("integer overflow in multiplication"));
    EXPECT_EQ(1, texture.GetDataWidth()); // the failed calls changed nothing
}

TEST_F(VideoTextureTest, TheListIsUpdatedInAwakeningOrderPausedAndStopped)
{
    const size_t before = BaseVideoTexture::GetVideoTextureCount();
    TestVideoTexture first, second, late;
    first.AwakeFromLoad(kDefaultAwakeFromLoad);
    first.AwakeFromLoad(kDefaultAwakeFromLoad); // listed once
    second.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(before + 2, BaseVideoTexture::GetVideoTextureCount());

    first.InitVideoMemory(2, 2);
    second.InitVideoMemory(2, 2);
    ASSERT_TRUE(first.DidUpdateThisFrame());
    ASSERT_TRUE(second.DidUpdateThisFrame());
    first.Play();
    first.listOnUpdate = &late;
    late.Play();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(1, first.updates);
    EXPECT_EQ(0, second.updates);              // not playing
    EXPECT_FALSE(second.DidUpdateThisFrame()); // cleared all the same
    EXPECT_EQ(1, late.updates);                // listed by an update, visited in the same pass
    EXPECT_EQ(before + 3, BaseVideoTexture::GetVideoTextureCount());

    BaseVideoTexture::PauseVideoTextures();
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_FALSE(late.IsPlaying());
    first.Play();
    BaseVideoTexture::StopVideoTextures();
    EXPECT_FALSE(first.IsPlaying());

    for (TestVideoTexture* t : {&second, &first, &late})
        t->MainThreadCleanup();
    EXPECT_EQ(before, BaseVideoTexture::GetVideoTextureCount());
}
