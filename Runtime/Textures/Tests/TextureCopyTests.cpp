// Texture copies: every refusal's exact message before any device call, CPU copies that follow the
// device's (bytes for whole and element copies, converted pixels for regions), and region checks
// that hold for script ints near the limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureCopy.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TextureCopyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_DeviceCalls = 0;
        TextureCopyDevice device;
        device.copyWhole = [](Texture&, Texture&) { ++s_DeviceCalls; };
        device.copyElement = [](Texture&, int, int, Texture&, int, int) { ++s_DeviceCalls; };
        device.copyRegion = [](Texture&, int, int, int, int, int, int, Texture&, int, int, int, int)
        { ++s_DeviceCalls; };
        SetTextureCopyDevice(device);
    }
    void TearDown() override
    {
        SetTextureCopyDevice(TextureCopyDevice());
        m_Textures.clear();
    }
    // Bytes seed, seed + 1, ... over every image and level.
    Texture2D* Make(int side, TextureFormat format, bool mips, uint8_t seed, int images = 1)
    {
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        Texture2D* texture = m_Textures.back().get();
        EXPECT_TRUE(texture->InitTexture(side, side, format, mips ? Texture2D::kInitWithMipMaps : 0, images, -1));
        uint8_t* data = texture->GetRawImageData();
        for (size_t i = 0; i < texture->GetImageDataSize() * size_t(images); ++i)
            data[i] = uint8_t(seed + i * 7);
        return texture;
    }
    static std::vector<uint8_t> Bytes(const Texture2D* texture)
    {
        return std::vector<uint8_t>(texture->GetRawImageData(),
                                    texture->GetRawImageData() +
                                        texture->GetImageDataSize() * size_t(texture->GetImageCount()));
    }

    static int s_DeviceCalls;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
};
int TextureCopyTest::s_DeviceCalls = 0;

TEST_F(TextureCopyTest, RefusalsComeBeforeAnyDeviceCall)
{
    Texture2D* a = Make(8, kTexFormatRGBA32, true, 1);
    Texture2D* b = Make(8, kTexFormatRGBA32, true, 2);
    Texture2D* small = Make(4, kTexFormatRGBA32, true, 3);
    Texture2D* flat = Make(8, kTexFormatRGBA32, false, 4);
    Texture2D* rgb = Make(8, kTexFormatRGB24, true, 5);
    const struct
    {
        std::function<bool()> call;
        const char* message;
    } cases[] = {
        {[&] { return CopyTexture(nullptr, b); }, "Graphics.CopyTexture called with null source texture"},
        {[&] { return CopyTexture(a, nullptr); }, "Graphics.CopyTexture called with null destination texture"},
        {[&] { return CopyTexture(a, small); },
         "Graphics.CopyTexture called with mismatching texture sizes (src 8x8x1 dst 4x4x1)"},
        {[&] { return CopyTexture(a, flat); }, "Graphics.CopyTexture called with mismatching mip counts (src 4 dst 1)"},
        {[&] { return CopyTexture(a, a); },
         "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
        {[&] { return CopyTexture(a, rgb); },
         "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? "
         "(srcsize=340 dstsize=255)"},
        {[&] { return CopyTexture(a, 0, 4, b, 0, 0); },
         "Graphics.CopyTexture called with invalid source mip level (got 4, have 4 mips)"},
        {[&] { return CopyTexture(a, 0, 0, b, 0, -1); },
         "Graphics.CopyTexture called with invalid destination mip level (got -1, have 4 mips)"},
        {[&] { return CopyTexture(a, 1, 0, b, 0, 0); },
         "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
        {[&] { return CopyTexture(a, 0, 0, b, 2, 0); },
         "Graphics.CopyTexture called with invalid destination element index (got 2, have 1 elements/layers)"},
        {[&] { return CopyTexture(a, 0, 1, a, 0, 1); },
         "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 1, "
         "dstElement 0, dstMip 1)."},
        {[&] { return CopyTexture(a, 0, 0, b, 0, 1); },
         "Graphics.CopyTexture called with mismatching sizes (src 8x8 dst 4x4)"},
        {[&] { return CopyTexture(a, 0, 0, rgb, 0, 0); },
         "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? "
         "(srcsize=256 dstsize=192)"},
        {[&] { return CopyTexture(a, 0, 0, 0, -1, 1, 1, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY -1, srcWidth 1, "
         "srcHeight 1, dstX 0, dstY 0)"},
        {[&] { return CopyTexture(a, 0, 0, 4, 0, 5, 1, b, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 4, srcY 0, srcWidth 5, "
         "srcHeight 1, srcMip 0)"},
        {[&] { return CopyTexture(a, 0, 0, 0, 0, 4, 4, b, 0, 1, 1, 0); },
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 1, dstY 0, srcWidth 4, "
         "srcHeight 4, dstMip 1)"},
    };
    const std::vector<uint8_t> before = Bytes(rgb);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Text().find(std::string(c.message) + "\n")) << log.Text();
    }
    EXPECT_EQ(0, s_DeviceCalls);
    EXPECT_EQ(before, Bytes(rgb));
}

TEST_F(TextureCopyTest, RegionsFitOnlyWhereTheyReallyFit)
{
    // 32-bit sums of script ints wrapped to negative and passed the fit checks.
    Texture2D* a = Make(8, kTexFormatRGBA32, false, 1);
    Texture2D* b = Make(8, kTexFormatRGBA32, false, 2);
    const struct
    {
        int srcX, srcY, width, height, dstX, dstY;
        bool fits;
    } cases[] = {
        {0, 0, 0, 0, 8, 8, true},        {0, 0, 8, 8, 0, 0, true},        {4, 0, INT_MAX, 1, 0, 0, false},
        {0, 4, 1, INT_MAX, 0, 0, false}, {0, 0, 1, 1, INT_MAX, 0, false}, {1, 0, 1, 1, 0, INT_MAX, false},
        {INT_MAX, 0, 1, 1, 0, 0, false}, {9, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.srcX << " " << c.srcY << " " << c.width << " " << c.height << " " << c.dstX
                                        << " " << c.dstY);
        LogCapture log;
        s_DeviceCalls = 0;
        EXPECT_EQ(c.fits, CopyTexture(a, 0, 0, c.srcX, c.srcY, c.width, c.height, b, 0, 0, c.dstX, c.dstY));
        EXPECT_EQ(c.fits ? 1 : 0, s_DeviceCalls);
    }
}

TEST_F(TextureCopyTest, CpuCopiesFollowTheDevicesCopy)
{
    // Whole and element copies move bytes, also between layouts of the same size.
    Texture2D* rgba = Make(4, kTexFormatRGBA32, true, 10);
    Texture2D* argb = Make(4, kTexFormatARGB32, true, 90);
    ASSERT_TRUE(CopyTexture(rgba, argb));
    EXPECT_EQ(Bytes(rgba), Bytes(argb));
    Texture2D* other = Make(4, kTexFormatRGBA32, true, 50);
    ASSERT_TRUE(CopyTexture(rgba, 0, 1, other, 0, 1));
    const size_t level1 = size_t(CalculateMipMapOffset(4, 4, kTexFormatRGBA32, 1));
    EXPECT_EQ(0, memcmp(rgba->GetRawImageData() + level1, other->GetRawImageData() + level1, 16));
    EXPECT_NE(rgba->GetRawImageData()[0], other->GetRawImageData()[0]) << "level 0 untouched";

    // A region converts: RGBA32 (r, g, b, a) lands as ARGB32 (a, r, g, b).
    Texture2D* target = Make(4, kTexFormatARGB32, true, 0);
    ASSERT_TRUE(CopyTexture(rgba, 0, 0, 1, 1, 2, 1, target, 0, 0, 0, 3));
    const uint8_t* from = rgba->GetRawImageData() + (1 * 4 + 1) * 4;
    const uint8_t* to = target->GetRawImageData() + (3 * 4 + 0) * 4;
    for (int pixel = 0; pixel < 2; ++pixel)
    {
        EXPECT_EQ(from[pixel * 4 + 3], to[pixel * 4 + 0]);
        EXPECT_EQ(from[pixel * 4 + 0], to[pixel * 4 + 1]);
        EXPECT_EQ(from[pixel * 4 + 2], to[pixel * 4 + 3]);
    }
    EXPECT_EQ(3, s_DeviceCalls);

    // Compressed data is not copied by a region, with a warning, and the device still copies.
    Texture2D* dxt = Make(4, kTexFormatDXT1, false, 3);
    Texture2D* plain = Make(4, kTexFormatRGBA32, false, 4);
    const std::vector<uint8_t> before = Bytes(plain);
    LogCapture log;
    EXPECT_TRUE(CopyTexture(dxt, 0, 0, 0, 0, 4, 4, plain, 0, 0, 0, 0));
    EXPECT_EQ(0u, log.Text().find("Graphics.CopyTexture with a region will not copy readable texture data for "
                                  "compressed formats (source texture format 10)\n"))
        << log.Text();
    EXPECT_EQ(before, Bytes(plain));
    EXPECT_EQ(4, s_DeviceCalls);
}

TEST_F(TextureCopyTest, AWholeCopyMirrorsEveryImage)
{
    // The whole copy mirrored one image's bytes, so faces 1 to 5 of a cube's CPU copy kept their
    // old pixels while the device copied all six.
    Texture2D* a = Make(4, kTexFormatRGBA32, false, 1, 6);
    Texture2D* b = Make(4, kTexFormatRGBA32, false, 200, 6);
    ASSERT_TRUE(CopyTexture(a, b));
    EXPECT_EQ(Bytes(a), Bytes(b));
}
} // namespace
