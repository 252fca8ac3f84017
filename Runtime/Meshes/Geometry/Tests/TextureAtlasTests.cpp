// Texture atlas packing: canvas sizes and rectangles of the packer, the atlas format each mix of
// sources gives, pixels and blocks copied where the rectangles say, and the failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Geometry/TextureAtlas.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// SetUp and TearDown bracket a change to the device limits, which are shared by the whole program.
// Textures made by NewTexture or Source belong to m_Textures, so tests pass plain pointers around
// and free nothing.
class TextureAtlasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The old limit is read before it is overwritten so TearDown can put it back. With 16384
        // in force, the expected canvas sizes don't depend on what the limit was before.
        m_MaxTextureSize = GetGraphicsCaps().maxTextureSize;
        GetGraphicsCaps().maxTextureSize = 16384;
        m_Atlas = NewTexture();
    }
    void TearDown() override
    {
        m_Textures.clear();
        GetGraphicsCaps().maxTextureSize = m_MaxTextureSize;
    }
    Texture2D* NewTexture()
    {
        // The vector may reallocate as textures are added, but that moves just the unique_ptrs.
        // The raw pointers handed out earlier stay valid until TearDown clears the vector.
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        return m_Textures.back().get();
    }
    // Every byte of the texture's buffer is seed + its index (mod 256), so copies can be told apart.
    Texture2D* Source(int width, int height, TextureFormat format, bool mips, uint8_t seed)
    {
        Texture2D* texture = NewTexture();
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // so can't be used in a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? Texture2D::kInitWithMipMaps : 0, 1, -1));
        // The cast wraps the sum: with seed 101, index 154 holds 255 and index 155 holds 0.
        for (size_t i = 0; i < texture->GetImageDataSize(); ++i)
            texture->GetRawImageData()[i] = uint8_t(seed + i);
        return texture;
    }
    static void ExpectRect(const Rectf& expected, const Rectf& actual)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x);
        EXPECT_FLOAT_EQ(expected.y, actual.y);
        EXPECT_FLOAT_EQ(expected.width, actual.width);
        EXPECT_FLOAT_EQ(expected.height, actual.height);
    }

    // Points at the first entry of m_Textures, which owns it; it dangles once TearDown has run.
    Texture2D* m_Atlas = nullptr;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
    int m_MaxTextureSize = 0;
};

TEST_F(TextureAtlasTest, CanvasAndRectanglesFollowTheSizesAndPadding)
{
    struct Case
    {
        const char* name;
        std::vector<int> sides; // square sources
        int padding;
        int maxSize;
        int atlasWidth, atlasHeight;
        // Fractions of the canvas, not pixels, listed in the order of the sources whatever order
        // the packer places them in.
        std::vector<Rectf> rects;
    };
    // In the padding case two squares in a row need 64 + 2 + 64 = 130 pixels, more than 128, so
    // the second starts at y 66. The stack then passes 128 as well, the height becomes 256, and 64
    // / 256 gives 0.25. In the last case the 32 square takes x 0 although it was passed second,
    // and the 16 square starts at 32 / 64 = 0.5 with width 16 / 64 = 0.25.
    const Case cases[] = {
        {"one", {64}, 0, 2048, 64, 64, {Rectf(0, 0, 1, 1)}},
        {"two side by side", {64, 64}, 0, 2048, 128, 64, {Rectf(0, 0, 0.5f, 1), Rectf(0.5f, 0, 0.5f, 1)}},
        {"padding stacks them",
         {64, 64},
         2,
         2048,
         128,
         256,
         {Rectf(0, 0, 0.5f, 0.25f), Rectf(0, 66.0f / 256, 0.5f, 0.25f)}},
        {"larger than the maximum is halved", {1024}, 0, 512, 512, 512, {Rectf(0, 0, 1, 1)}},
        {"largest first", {16, 32}, 0, 2048, 64, 32, {Rectf(0.5f, 0, 0.25f, 0.5f), Rectf(0, 0, 0.5f, 1)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Texture2D*> sources;
        for (int side : c.sides)
            sources.push_back(Source(side, side, kTexFormatRGBA32, false, 0));
        std::vector<Rectf> rects(sources.size());
        // The same atlas is packed again for each case, so a call has to replace the size left by
        // the one before: 512 x 512 must become 64 x 32 in the last case.
        ASSERT_TRUE(
            PackTextureAtlas(m_Atlas, c.maxSize, int(sources.size()), sources.data(), rects.data(), c.padding, 0));
        EXPECT_EQ(c.atlasWidth, m_Atlas->GetDataWidth());
        EXPECT_EQ(c.atlasHeight, m_Atlas->GetDataHeight());
        for (size_t i = 0; i < rects.size(); ++i)
            ExpectRect(c.rects[i], rects[i]);
    }
}

TEST_F(TextureAtlasTest, EachMixOfSourcesGivesItsAtlasFormat)
{
    struct Case
    {
        const char* name;
        std::vector<TextureFormat> formats;
        // Runs parallel to formats: entry i says whether source i is created with mip maps.
        std::vector<bool> mips;
        int maxSize;
        TextureFormat atlasFormat;
        bool atlasMips;
    };
    // A DXT atlas is expected just where the sources are all DXT, agree on mip maps and need no
    // reduction. With mixed mips the atlas is uncompressed yet still has mip maps. In the
    // reduction case a 16 x 16 source meets a maximum of 8. The 16-bit case relies on the format
    // support in the current caps, since the fixture changes nothing but the size limit.
    const Case cases[] = {
        {"all DXT1 with mips", {kTexFormatDXT1, kTexFormatDXT1}, {true, true}, 2048, kTexFormatDXT1, true},
        {"one DXT5 among them", {kTexFormatDXT1, kTexFormatDXT5}, {true, true}, 2048, kTexFormatDXT5, true},
        {"one uncompressed", {kTexFormatDXT1, kTexFormatRGB24}, {false, false}, 2048, kTexFormatARGB32, false},
        {"mips mixed", {kTexFormatDXT1, kTexFormatDXT1}, {true, false}, 2048, kTexFormatARGB32, true},
        {"DXT that must be reduced", {kTexFormatDXT1}, {false}, 8, kTexFormatARGB32, false},
        {"16-bit without device support",
         {kTexFormatARGB4444, kTexFormatRGBA4444},
         {false, false},
         2048,
         kTexFormatARGB32,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Texture2D*> sources;
        for (size_t i = 0; i < c.formats.size(); ++i)
            sources.push_back(Source(16, 16, c.formats[i], c.mips[i], uint8_t(i * 50)));
        std::vector<Rectf> rects(sources.size());
        ASSERT_TRUE(PackTextureAtlas(m_Atlas, c.maxSize, int(sources.size()), sources.data(), rects.data(), 0, 0));
        EXPECT_EQ(c.atlasFormat, m_Atlas->GetTextureFormat());
        EXPECT_EQ(c.atlasMips, m_Atlas->HasMipMap());
    }
}

TEST_F(TextureAtlasTest, DXTBlocksAreCopiedIntoTheirRectanglesOnEveryLevel)
{
    // A DXT1 block is 8 bytes. Blocks of the first source start at values 1, 9, 17 and so on,
    // those of the second at 101, 109 and so on. These never coincide modulo 256, so a block taken
    // from the wrong source fails the comparison.
    Texture2D* a = Source(16, 16, kTexFormatDXT1, true, 1);
    Texture2D* b = Source(16, 16, kTexFormatDXT1, true, 101);
    Texture2D* sources[] = {a, b};
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlas(m_Atlas, 2048, 2, sources, rects, 0, 0));
    ASSERT_EQ(32, m_Atlas->GetDataWidth());
    ASSERT_EQ(16, m_Atlas->GetDataHeight());
    ASSERT_EQ(kTexFormatDXT1, m_Atlas->GetTextureFormat());
    // Level 0: each source's 4 x 4 blocks sit in its half, block row by block row; level 1 too.
    for (int level = 0; level < 2; ++level)
    {
        SCOPED_TRACE(level);
        const int side = 16 >> level, blocks = side / 4;
        // Offsets depend on each texture's own size. Level 1 starts at byte 256 in the atlas (8 x
        // 4 blocks of 8 bytes) but at byte 128 in a source (4 x 4 blocks).
        const uint8_t* atlasLevel = m_Atlas->GetRawImageData() + CalculateMipMapOffset(32, 16, kTexFormatDXT1, level);
        for (int i = 0; i < 2; ++i)
        {
            const uint8_t* sourceLevel =
                sources[i]->GetRawImageData() + CalculateMipMapOffset(16, 16, kTexFormatDXT1, level);
            // Still a pixel column, scaled to this level; the division by 4 below makes it a block
            // column. For x = 0.5 it is 16 at level 0, block 4, and 8 at level 1, block 2. An
            // atlas row holds 2 * blocks blocks because two sources lie side by side.
            const int blockX = int(rects[i].x * 32) >> level;
            for (int row = 0; row < blocks; ++row)
                EXPECT_EQ(0, memcmp(atlasLevel + (size_t(row) * (2 * blocks) + size_t(blockX / 4)) * 8,
                                    sourceLevel + size_t(row) * blocks * 8, size_t(blocks) * 8))
                    << "source " << i << " block row " << row;
        }
    }
}

TEST_F(TextureAtlasTest, UncompressedPixelsLandInTheirRectanglesAndTheRestIsZero)
{
    // The seeded bytes are overwritten below with one flat colour per source. Red has alpha 0x80
    // to show that alpha is carried over; blue is RGB24 and has no alpha to carry.
    Texture2D* red = Source(4, 4, kTexFormatRGBA32, false, 0);
    Texture2D* blue = Source(2, 2, kTexFormatRGB24, false, 0);
    for (int i = 0; i < 16; ++i)
        memcpy(red->GetRawImageData() + i * 4, "\xFF\x00\x00\x80", 4);
    for (int i = 0; i < 4; ++i)
        memcpy(blue->GetRawImageData() + i * 3, "\x00\x00\xFF", 3);
    Texture2D* sources[] = {red, blue};
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlas(m_Atlas, 2048, 2, sources, rects, 0, 0));
    ASSERT_EQ(kTexFormatARGB32, m_Atlas->GetTextureFormat());
    // The canvas size isn't asserted. The expected pixels are worked out from whatever size and
    // rectangles the packer returned, so this test checks the copying and not the layout.
    const int width = m_Atlas->GetDataWidth(), height = m_Atlas->GetDataHeight();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = m_Atlas->GetRawImageData() + (size_t(y) * width + x) * 4;
            std::vector<uint8_t> expected = {0, 0, 0, 0};
            for (int i = 0; i < 2; ++i)
            {
                const Rectf& r = rects[i];
                // The right and top bounds are exclusive: on a canvas 8 pixels wide, x 0 with
                // width 0.5 covers columns 0 to 3. Expected bytes are in ARGB order, so RGBA FF 00
                // 00 80 becomes 80 FF 00 00, and the RGB24 source gets alpha FF.
                if (x >= r.x * width && x < (r.x + r.width) * width && y >= r.y * height &&
                    y < (r.y + r.height) * height)
                    expected = i == 0 ? std::vector<uint8_t>{0x80, 0xFF, 0, 0} : std::vector<uint8_t>{0xFF, 0, 0, 0xFF};
            }
            EXPECT_EQ(expected, std::vector<uint8_t>(p, p + 4)) << x << ", " << y;
        }
}

TEST_F(TextureAtlasTest, SourcesOfNoSizeStillMakeAnAtlas)
{
    // With every source 0 x 0 the total area was 0, the canvas width 0, and the height's division
    // by the width ended the process.
    std::vector<Texture2D*> sources;
    for (int i = 0; i < 10; ++i)
    {
        sources.push_back(NewTexture());
        sources.back()->InitTexture(0, 0, 1);
    }
    // Filled with 9 so that the zero sizes checked below must have been written by the packer.
    std::vector<Rectf> rects(10, Rectf(9, 9, 9, 9));
    ASSERT_TRUE(PackTextureAtlas(m_Atlas, 2048, 10, sources.data(), rects.data(), 0, 0));
    // An empty set of sources still gets a canvas of one pixel, which keeps the width usable as a
    // divisor.
    EXPECT_EQ(1, m_Atlas->GetDataWidth());
    EXPECT_EQ(1, m_Atlas->GetDataHeight());
    for (const Rectf& r : rects)
    {
        EXPECT_FLOAT_EQ(0, r.width);
        EXPECT_FLOAT_EQ(0, r.height);
    }
}

TEST_F(TextureAtlasTest, FailuresReportAsThePackerSays)
{
    // Five 4 x 4 sources never fit an 8 x 8 maximum, and 4 x 4 cannot be reduced: the 100th
    // reduction gives up quietly, nothing written.
    std::vector<Texture2D*> small;
    // Four such squares fill 8 x 8 = 64 pixels; five need 80.
    for (int i = 0; i < 5; ++i)
        small.push_back(Source(4, 4, kTexFormatRGBA32, false, 0));
    std::vector<Rectf> rects(5, Rectf(9, 9, 9, 9));
    {
        // The inner scope ends this capture before the second one starts, so each failure is
        // judged by its own messages.
        LogCapture log;
        EXPECT_FALSE(PackTextureAtlas(m_Atlas, 8, 5, small.data(), rects.data(), 0, 0));
        EXPECT_EQ("", log.Text());
    }
    for (const Rectf& r : rects)
        EXPECT_FLOAT_EQ(9, r.x);
    EXPECT_FALSE(m_Atlas->HasPixelData());

    // A maximum that is not a power of two lets the canvas grow past what a texture may be: the
    // rectangles are written, the atlas is not made.
    Texture2D* wide = NewTexture();
    wide->InitTexture(20000, 1, 1);
    Rectf rect;
    LogCapture log;
    // Here false comes back after the rectangles were filled in, unlike the failure above. A
    // caller can't take a false return to mean that its rectangles are untouched.
    EXPECT_FALSE(PackTextureAtlas(m_Atlas, 20000, 1, &wide, &rect, 0, 0));
    EXPECT_NE(std::string::npos, log.Text().find("Unable to init atlas texture")) << log.Text();
    // Doubling from 16384 to hold 20000 gives 32768, twice the limit set in SetUp. The height of 1
    // is divided by 32768 too, so the canvas was square.
    ExpectRect(Rectf(0, 0, 20000.0f / 32768, 1.0f / 32768), rect);
}

TEST_F(TextureAtlasTest, TheSimpleFormSharesRepeatsAndZeroesNulls)
{
    Texture2D* a = Source(8, 8, kTexFormatRGBA32, false, 3);
    Texture2D* b = Source(8, 8, kTexFormatRGBA32, false, 7);
    // Results keep the indices of this array: the null at 1 still has a rectangle, and the repeat
    // at 2 gets that of index 0.
    Texture2D* sources[] = {a, nullptr, a, b};
    Rectf rects[4];
    ASSERT_TRUE(PackTextureAtlasSimple(m_Atlas, 2048, 4, sources, rects, 0, false, false));
    EXPECT_EQ(16, m_Atlas->GetDataWidth()) << "one copy of a";
    ExpectRect(rects[0], rects[2]);
    ExpectRect(Rectf(0, 0, 0, 0), rects[1]);
    EXPECT_FLOAT_EQ(0.5f, rects[3].width);
    EXPECT_NE(rects[0].x, rects[3].x);
    // With both closing flags false, packing leaves the atlas on the CPU side.
    EXPECT_EQ(0, m_Atlas->GetUploadCount());

    // With nothing but nulls there is nothing to pack, which counts as success; the rectangle is
    // still overwritten with zeros.
    Texture2D* none[] = {nullptr};
    Rectf zero(5, 5, 5, 5);
    EXPECT_TRUE(PackTextureAtlasSimple(NewTexture(), 2048, 1, none, &zero, 0, false, false));
    ExpectRect(Rectf(0, 0, 0, 0), zero);
}

TEST_F(TextureAtlasTest, UploadingWithoutReadabilityKeepsTheAtlasFromBeingReuploaded)
{
    // Dropping readability left the atlas marked as re-uploadable: a reload would unload it from
    // the device with no CPU copy to upload again.
    Texture2D* sources[] = {Source(8, 8, kTexFormatDXT5, true, 0), Source(8, 8, kTexFormatDXT5, true, 9)};
    Rectf rects[2];
    // Started after the sources are made, so it holds just what packing and uploading log.
    LogCapture log;
    ASSERT_TRUE(PackTextureAtlasSimple(m_Atlas, 2048, 2, sources, rects, 0, true, true));
    EXPECT_FALSE(m_Atlas->IsReadable());
    EXPECT_TRUE(m_Atlas->GetCannotReupload());
    EXPECT_EQ(1, m_Atlas->GetUploadCount());
    // A DXT atlas keeps its copied levels: no rebuild of compressed mip maps was tried.
    EXPECT_EQ("", log.Text());
}

// A device that writes down which textures it received and which it deleted.
class AtlasRecordingDevice : public NullGfxDevice
{
public:
    // Records the id alone and does not call the base class; the pixels are ignored.
    void UploadTexture2D(TextureID texture, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int) override
    {
        uploaded.push_back(texture.m_ID);
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture.m_ID); }
    std::vector<unsigned> uploaded, deleted;
};

// Live textures, in the object table of the program's runtime, found by a reload as textures.
class LiveTextureAtlasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The whole struct is saved because more than one field is changed below.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 2048;
        GetGraphicsCaps().npot = 2;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Textures go while m_Device is still installed, so device calls made during their
        // destruction reach it. Unsetting the device first would leave them without one.
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    Texture2D* NewLiveTexture()
    {
        Texture2D* texture = TAVLO_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
        // Without an instance ID the texture would not be in the object table, and the reload
        // under test would pass it by.
        Object::AllocateAndAssignInstanceID(texture);
        m_Textures.push_back(texture);
        return texture;
    }

    AtlasRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    // Plain pointers, because these textures are released through DestroySingleObject and not by
    // delete.
    std::vector<Texture2D*> m_Textures;
};

TEST_F(LiveTextureAtlasTest, AnAtlasThatGaveUpItsPixelsStaysOnTheDeviceThroughAReload)
{
    // Marked as re-uploadable, a reload took the atlas off the device with no CPU copy to upload
    // again: the atlas was gone for good.
    Texture2D* sources[2];
    for (int i = 0; i < 2; ++i)
    {
        sources[i] = NewLiveTexture();
        ASSERT_TRUE(sources[i]->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1));
    }
    Texture2D* atlas = NewLiveTexture();
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, sources, rects, 0, true, true));
    // These two states are what make the test meaningful: the atlas is on the device and has no
    // CPU copy, so a reload that deleted it could not bring it back.
    ASSERT_TRUE(atlas->IsMainTextureOnDevice());
    ASSERT_FALSE(atlas->HasPixelData());
    m_Device.uploaded.clear();

    LogCapture log;
    Texture::ReloadAll(true, true, false);
    EXPECT_TRUE(atlas->IsMainTextureOnDevice());
    // The deleted list isn't cleared before the reload, so this also covers deletions made during
    // packing.
    for (unsigned id : m_Device.deleted)
        EXPECT_NE(atlas->GetTextureID().m_ID, id) << "the atlas was taken off the device";
    EXPECT_EQ(std::string::npos, log.Text().find("No texture data available to upload")) << log.Text();
}
} // namespace
