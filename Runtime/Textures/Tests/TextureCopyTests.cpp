// Texture copies: every refusal's exact message before any device call, CPU copies that follow the
// device's (bytes for whole and element copies, converted pixels for regions), and region checks
// that hold for script ints near the limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureCopy.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A device that writes down each copy it is asked for: the identifiers, elements, levels and
// mip counts, and the rectangle of a region copy.
class CopyRecordingDevice : public NullGfxDevice
{
public:
    void CopyTexture(TextureID src, TextureID dst) override
    {
        calls.push_back(Format("whole %u %u", src.m_ID, dst.m_ID));
    }
    void CopyTexture(TextureID src, int srcElement, int srcMip, int srcMips, TextureID dst, int dstElement, int dstMip,
                     int dstMips) override
    {
        // The numbers come in parameter order: source ID, element, level and mip count, then the
        // same four for the destination. Tests compare the text literally, so a changed order here
        // changes their expectations.
        calls.push_back(Format("element %u %d %d %d %u %d %d %d", src.m_ID, srcElement, srcMip, srcMips, dst.m_ID,
                               dstElement, dstMip, dstMips));
    }
    void CopyTexture(TextureID src, int srcElement, int srcMip, int srcMips, int srcX, int srcY, int srcWidth,
                     int srcHeight, TextureID dst, int dstElement, int dstMip, int dstMips, int dstX, int dstY) override
    {
        calls.push_back(Format("region %u %d %d %d %d %d %d %d %u %d %d %d %d %d", src.m_ID, srcElement, srcMip,
                               srcMips, srcX, srcY, srcWidth, srcHeight, dst.m_ID, dstElement, dstMip, dstMips, dstX,
                               dstY));
    }
    template<class... Args>
    static std::string Format(const char* format, Args... args)
    {
        // The longest line, a region copy, has 14 numbers of at most 11 characters: 7 + 154 + 13
        // spaces = 174, which fits. snprintf would cut a longer one off.
        char text[200];
        snprintf(text, sizeof(text), format, args...);
        return text;
    }
    std::vector<std::string> calls;
};

class TextureCopyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().has2DArrayTexture = true;
        GetGraphicsCaps().has3DTexture = true;
        GetGraphicsCaps().maxTextureArraySlices = 2048;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Textures go first, while the device is still set; left to the fixture's destructor they
        // would outlive the reset below.
        m_Textures.clear();
        m_Stacks.clear();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    template<class T>
    T* NewStack()
    {
        m_Stacks.push_back(std::make_unique<T>(kMemBaseObject, kCreateObjectFromNonMainThread));
        // The cast back is valid because the element was made as a T just above. The fixture keeps
        // ownership, so the pointer holds until TearDown.
        return static_cast<T*>(m_Stacks.back().get());
    }
    // Bytes seed, seed + 7, ... over a whole buffer.
    static void Fill(uint8_t* data, size_t size, uint8_t seed)
    {
        // As 7 is odd, the values repeat only after 256 bytes, and data 256 bytes apart is equal.
        // Two buffers filled from different seeds differ at every index, which lets a comparison
        // tell copied bytes from old ones.
        for (size_t i = 0; i < size; ++i)
            data[i] = uint8_t(seed + i * 7);
    }
    // Bytes seed, seed + 1, ... over every image and level.
    Texture2D* Make(int side, TextureFormat format, bool mips, uint8_t seed, int images = 1)
    {
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        Texture2D* texture = m_Textures.back().get();
        EXPECT_TRUE(texture->InitTexture(side, side, format, mips ? Texture2D::kInitWithMipMaps : 0, images, -1));
        uint8_t* data = texture->GetRawImageData();
        // GetImageDataSize covers one image with its levels, so the number of images multiplies
        // it: 340 bytes for one 8 x 8 RGBA32 image with mips, 6 x 64 = 384 for six 4 x 4 images
        // without.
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

    CopyRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
    std::vector<std::unique_ptr<Texture>> m_Stacks;
};

TEST_F(TextureCopyTest, RefusalsComeBeforeAnyDeviceCall)
{
    Texture2D* a = Make(8, kTexFormatRGBA32, true, 1);
    Texture2D* b = Make(8, kTexFormatRGBA32, true, 2);
    // A smaller side also means fewer levels (3, not 4), yet the message expected for this texture
    // is about size, so size has to be checked before mip counts. The two below match a in size:
    // flat has 1 level, and rgb has 85 pixels of 3 bytes, 255 against 340.
    Texture2D* small = Make(4, kTexFormatRGBA32, true, 3);
    Texture2D* flat = Make(8, kTexFormatRGBA32, false, 4);
    Texture2D* rgb = Make(8, kTexFormatRGB24, true, 5);
    const struct
    {
        // The lambdas capture the local textures by reference, which a plain function pointer
        // could not hold.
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
        // Position 0 and the newline pin the whole line; a search without a match gives npos and
        // fails as well.
        EXPECT_EQ(0u, log.Text().find(std::string(c.message) + "\n")) << log.Text();
    }
    EXPECT_TRUE(m_Device.calls.empty());
    EXPECT_EQ(before, Bytes(rgb));
}

TEST_F(TextureCopyTest, RegionsFitOnlyWhereTheyReallyFit)
{
    // 32-bit sums of script ints wrapped to negative and passed the fit checks.
    Texture2D* a = Make(8, kTexFormatRGBA32, false, 1);
    Texture2D* b = Make(8, kTexFormatRGBA32, false, 2);
    const struct
    {
        // Both textures are 8 x 8. An empty region at 8, 8 fits since 8 + 0 = 8, but at 9 it does
        // not, although it holds no pixel. 4 + INT_MAX is 2147483651, which 32 bits would turn
        // into -2147483645, a value below 8.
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
        // Without this the calls of earlier cases would add up. A region that fits, even an empty
        // one, has to reach the device exactly once.
        m_Device.calls.clear();
        EXPECT_EQ(c.fits, CopyTexture(a, 0, 0, c.srcX, c.srcY, c.width, c.height, b, 0, 0, c.dstX, c.dstY));
        EXPECT_EQ(c.fits ? 1u : 0u, m_Device.calls.size());
    }
}

TEST_F(TextureCopyTest, CpuCopiesFollowTheDevicesCopy)
{
    // Whole and element copies move bytes, also between layouts of the same size.
    Texture2D* rgba = Make(4, kTexFormatRGBA32, true, 10);
    Texture2D* argb = Make(4, kTexFormatARGB32, true, 90);
    // Both hold 16 + 4 + 1 = 21 pixels of 4 bytes. The equal size of 84 bytes is enough for a
    // whole copy, so the bytes keep their places and the channels are not reordered.
    ASSERT_TRUE(CopyTexture(rgba, argb));
    EXPECT_EQ(Bytes(rgba), Bytes(argb));
    Texture2D* other = Make(4, kTexFormatRGBA32, true, 50);
    ASSERT_TRUE(CopyTexture(rgba, 0, 1, other, 0, 1));
    // This is 64, the 4 x 4 pixels of level 0; level 1 has 2 x 2 pixels, the 16 bytes compared
    // below.
    const size_t level1 = size_t(CalculateMipMapOffset(4, 4, kTexFormatRGBA32, 1));
    EXPECT_EQ(0, memcmp(rgba->GetRawImageData() + level1, other->GetRawImageData() + level1, 16));
    EXPECT_NE(rgba->GetRawImageData()[0], other->GetRawImageData()[0]) << "level 0 untouched";

    // A region converts: RGBA32 (r, g, b, a) lands as ARGB32 (a, r, g, b).
    Texture2D* target = Make(4, kTexFormatARGB32, true, 0);
    ASSERT_TRUE(CopyTexture(rgba, 0, 0, 1, 1, 2, 1, target, 0, 0, 0, 3));
    // Source pixel (1, 1) is at byte 20 and holds 150, 157, 164, 171. In the target, pixel (0, 3)
    // at byte 48 becomes 171, 150, 157, 164.
    const uint8_t* from = rgba->GetRawImageData() + (1 * 4 + 1) * 4;
    const uint8_t* to = target->GetRawImageData() + (3 * 4 + 0) * 4;
    for (int pixel = 0; pixel < 2; ++pixel)
    {
        EXPECT_EQ(from[pixel * 4 + 3], to[pixel * 4 + 0]);
        EXPECT_EQ(from[pixel * 4 + 0], to[pixel * 4 + 1]);
        EXPECT_EQ(from[pixel * 4 + 2], to[pixel * 4 + 3]);
    }
    const unsigned r = rgba->GetTextureID().m_ID;
    EXPECT_EQ((std::vector<std::string>{
                  CopyRecordingDevice::Format("whole %u %u", r, argb->GetTextureID().m_ID),
                  CopyRecordingDevice::Format("element %u 0 1 3 %u 0 1 3", r, other->GetTextureID().m_ID),
                  CopyRecordingDevice::Format("region %u 0 0 3 1 1 2 1 %u 0 0 3 0 3", r, target->GetTextureID().m_ID),
              }),
              m_Device.calls);

    // Compressed data is not copied by a region, with a warning, and the device still copies.
    Texture2D* dxt = Make(4, kTexFormatDXT1, false, 3);
    Texture2D* plain = Make(4, kTexFormatRGBA32, false, 4);
    const std::vector<uint8_t> before = Bytes(plain);
    LogCapture log;
    // A 4 x 4 DXT1 level takes 8 bytes and an RGBA32 one 64, a difference for which an element
    // copy is refused. A region copy still goes to the device, and only the CPU side stays as it
    // was.
    EXPECT_TRUE(CopyTexture(dxt, 0, 0, 0, 0, 4, 4, plain, 0, 0, 0, 0));
    EXPECT_EQ(0u, log.Text().find("Graphics.CopyTexture with a region will not copy readable texture data for "
                                  "compressed formats (source texture format 10)\n"))
        << log.Text();
    EXPECT_EQ(before, Bytes(plain));
    EXPECT_EQ(4u, m_Device.calls.size());
}

TEST_F(TextureCopyTest, AWholeCopyMirrorsEveryImage)
{
    // The whole copy mirrored one image's bytes, so faces 1 to 5 of a cube's CPU copy kept their
    // old pixels while the device copied all six.
    Texture2D* a = Make(4, kTexFormatRGBA32, false, 1, 6);
    // Seeds 1 and 200 make b differ from a in every byte, so a face left out is seen wherever it
    // lies. Each buffer holds 6 x 64 = 384 bytes.
    Texture2D* b = Make(4, kTexFormatRGBA32, false, 200, 6);
    ASSERT_TRUE(CopyTexture(a, b));
    EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST_F(TextureCopyTest, VolumeAndArrayCopiesAddressTheirSliceAndLevel)
{
    // A volume's element and region mirrors addressed slice 0 by the 2D level rules, so the CPU
    // copy took other bytes than the device's slice and level.
    Texture3D* a = NewStack<Texture3D>();
    Texture3D* b = NewStack<Texture3D>();
    ASSERT_TRUE(a->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    ASSERT_TRUE(b->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    // The levels have sides of 4, 2 and 1. Depth is halved along with width and height, so they
    // take 256, 32 and 4 bytes.
    ASSERT_EQ(3, a->GetMipmapCount());
    Fill(a->GetRawData(), a->GetDataSize(), 1);
    Fill(b->GetRawData(), b->GetDataSize(), 100);
    const std::vector<uint8_t> bBefore(b->GetRawData(), b->GetRawData() + b->GetDataSize());
    // Level 1 starts after the 4 x 4 x 4 level (256 bytes) and holds 2 x 2 slices of 16 bytes.
    ASSERT_TRUE(CopyTexture(a, 1, 1, b, 0, 1));
    // These are the old contents with the one expected slice put in by hand. Comparing the full
    // buffer also catches bytes written outside that slice.
    std::vector<uint8_t> expected = bBefore;
    // Level 1 begins at 256, and source slice 1 lies one slice of 16 bytes further. The
    // destination is slice 0, so it needs no second offset.
    memcpy(expected.data() + 256, a->GetRawData() + 256 + 16, 16);
    EXPECT_EQ(expected, std::vector<uint8_t>(b->GetRawData(), b->GetRawData() + b->GetDataSize()));

    // Level 1 has two slices: slice 2 has no CPU bytes there, the device alone is asked.
    ASSERT_TRUE(CopyTexture(a, 2, 1, b, 3, 1));
    EXPECT_EQ(expected, std::vector<uint8_t>(b->GetRawData(), b->GetRawData() + b->GetDataSize()));

    // A region of a 2D texture lands in slice 3 of level 0, converted to the volume's format.
    Texture2D* flat = Make(4, kTexFormatARGB32, false, 40);
    ASSERT_TRUE(CopyTexture(flat, 0, 0, 1, 2, 1, 1, b, 3, 0, 2, 0));
    const uint8_t* argb = flat->GetRawImageData() + (2 * 4 + 1) * 4;
    // Slices of level 0 take 4 x 4 x 4 = 64 bytes, so pixel (2, 0) of slice 3 is at 192 + 8 = 200.
    const uint8_t* rgba = b->GetRawData() + 3 * 64 + (0 * 4 + 2) * 4;
    // The source bytes 36, 43, 50, 57 (a, r, g, b) must arrive as 43, 50, 57, 36.
    EXPECT_EQ((std::vector<uint8_t>{argb[1], argb[2], argb[3], argb[0]}), std::vector<uint8_t>(rgba, rgba + 4));

    // Element 2 level 1 of a 2D array into level 1 of a 2D texture: planar levels, per element.
    Texture2DArray* array = NewStack<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    Fill(array->GetRawData(), array->GetDataSize(), 9);
    Texture2D* target = Make(4, kTexFormatRGBA32, true, 0);
    ASSERT_TRUE(CopyTexture(array, 2, 1, target, 0, 1));
    // An array is laid out unlike a volume: an element keeps its whole mip chain together,
    // GetImageSize is the step from one element to the next, and level 1 lies 64 bytes into it.
    EXPECT_EQ(0, memcmp(array->GetRawData() + 2 * array->GetImageSize() + 64, target->GetRawImageData() + 64, 16));

    // Whole copies of volumes and of arrays move every byte.
    Fill(b->GetRawData(), b->GetDataSize(), 77);
    ASSERT_TRUE(CopyTexture(a, b));
    EXPECT_EQ(0, memcmp(a->GetRawData(), b->GetRawData(), a->GetDataSize()));
    Texture2DArray* other = NewStack<Texture2DArray>();
    ASSERT_TRUE(other->InitTexture(4, 4, 3, kTexFormatRGBA32, true));
    ASSERT_TRUE(CopyTexture(array, other));
    EXPECT_EQ(0, memcmp(array->GetRawData(), other->GetRawData(), array->GetDataSize()));
    // The slice of a volume is passed as the element: source slice 1 and destination slice 0, both
    // at level 1 of 3. On an empty list at() throws instead of reading past the end.
    EXPECT_EQ(CopyRecordingDevice::Format("element %u 1 1 3 %u 0 1 3", a->GetTextureID().m_ID, b->GetTextureID().m_ID),
              m_Device.calls.at(0));
    // Two element copies and a region into the volume, one element copy from the array, then two
    // whole copies. The copy from slice 2 counts, though it left the CPU bytes alone.
    EXPECT_EQ(6u, m_Device.calls.size());
}
} // namespace
