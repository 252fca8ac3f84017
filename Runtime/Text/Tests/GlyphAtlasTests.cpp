#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

namespace TextRenderingPrivate
{
namespace
{
// Keeps the texture's pixels as the device would: every sub-rectangle upload lands in a CPU copy.
class PixelKeepingDevice : public NullGfxDevice
{
public:
    void UploadTextureSubData2D(TextureID, const uint8_t* data, int dataSize, int, int x, int y, int width, int height,
                                int format, int) override
    {
        ++uploads;
        EXPECT_EQ(format, int(kTexFormatAlpha8));
        EXPECT_EQ(dataSize, width * height);
        if (x == 0 && y == 0)
            texWidth = std::max(texWidth, width), texHeight = std::max(texHeight, height);
        pixels.resize(size_t(texWidth) * texHeight);
        ASSERT_LE(x + width, texWidth);
        ASSERT_LE(y + height, texHeight);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                pixels[size_t(y + r) * texWidth + x + c] = data[size_t(r) * width + c];
    }
    std::vector<uint8_t> pixels;
    int texWidth = 0, texHeight = 0, uploads = 0;
};

class GlyphAtlasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 8192;
        GetGraphicsCaps().npot = 2;
        SetGfxDevice(&m_Device);
        m_Texture = std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread);
        FontImpl::SetFrameCountFunction([] { return s_Frame; });
        s_Frame = 1;
    }
    void TearDown() override
    {
        m_Font.reset();
        m_Texture.reset();
        FontImpl::SetFrameCountFunction(nullptr);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    FontImpl& MakeFont(float fontSize, int padding = 0)
    {
        m_Font = std::make_unique<FontImpl>();
        m_Font->m_Name = "DejaVuSans";
        m_Font->m_FontSize = fontSize;
        m_Font->m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
        m_Font->m_CharacterPadding = padding;
        EXPECT_TRUE(m_Font->SetupDynamicFont(TestFontData()));
        m_Font->SetTexture(m_Texture.get());
        return *m_Font;
    }
    static bool Request(FontImpl& font, const std::u16string& text, int size, float scale = 1.0F)
    {
        return font.CacheFontForText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), size, 0, scale);
    }

    static int s_Frame;
    PixelKeepingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<Texture2D> m_Texture;
    std::unique_ptr<FontImpl> m_Font;
};
int GlyphAtlasTest::s_Frame = 1;

TEST_F(GlyphAtlasTest, FreshFontTextureSizeAndPages)
{
    FontImpl& font = MakeFont(12);
    ASSERT_TRUE(font.ResetCachedTexture());
    EXPECT_EQ(m_Texture->GetDataWidth(), 256);
    EXPECT_EQ(m_Texture->GetDataHeight(), 256);
    EXPECT_EQ(m_Texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_TRUE(m_Texture->GetCannotReupload());
    EXPECT_EQ(font.m_PageSize, 128U); // nextPow2(8 x 12)
}

// A stored font size far above any sane value made the page-size product overflow.
TEST_F(GlyphAtlasTest, HugeStoredFontSizeGivesAWholeTexturePage)
{
    FontImpl& font = MakeFont(3.0e9F);
    ASSERT_TRUE(font.ResetCachedTexture());
    EXPECT_EQ(font.m_PageSize, 256U);
}

// The packer's own cases on an empty page: placement, padding, the positions that join, the slide.
// A free rectangle slid left, then up, stops where moving it one step at a time while it stays free
// stops: among rectangles of every size, empty and one unit wide ones too, in rows or anywhere
// (some reaching below 0), with the overlap test, of flat rectangles too, checked against every
// rectangle one by one.
TEST(UsedRectListTest, ASlideStopsWhereSteppingWhileFreeStops)
{
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t range)
    {
        seed = seed * 1664525U + 1013904223U;
        return int((seed >> 8) % range);
    };
    for (int round = 0; round < 200; ++round)
    {
        UsedRectList used;
        // Rows of rectangles, as a page fills, or rectangles anywhere.
        const bool rows = next(2) == 0;
        const int count = 1 + next(80);
        for (int i = 0; i < count; ++i)
            used.push_back(RectInt(rows ? (i % 8) * 15 : next(130) - 10, rows ? (i / 8) * 12 + next(4) : next(130) - 10,
                                   next(4) == 0 ? next(2) : next(30), next(4) == 0 ? next(2) : next(30)));
        const auto overlaps = [&used](const RectInt& r)
        {
            for (size_t i = 0; i < used.size(); ++i)
            {
                const RectInt u = used[i];
                if (r.x < u.x + u.width && u.x < r.x + r.width && r.y < u.y + u.height && u.y < r.y + r.height)
                    return true;
            }
            return false;
        };
        // Rectangles with no extent are tested against the edges alone.
        for (int probe = 0; probe < 10; ++probe)
        {
            const RectInt flat(next(128), next(128), next(2) == 0 ? 0 : 1 + next(20), next(2) == 0 ? 0 : -next(3));
            ASSERT_EQ(overlaps(flat), used.Overlaps(flat)) << round << " " << probe;
        }
        for (int probe = 0; probe < 20; ++probe)
        {
            const RectInt start(next(128), next(128), 1 + next(20), 1 + next(20));
            ASSERT_EQ(overlaps(start), used.Overlaps(start)) << round << " " << probe;
            if (overlaps(start))
                continue;
            int x = start.x;
            while (x > 0 && !overlaps(RectInt(x - 1, start.y, start.width, start.height)))
                --x;
            ASSERT_EQ(x, used.SlideLeft(start)) << round << " " << probe;
            int y = start.y;
            while (y > 0 && !overlaps(RectInt(x, y - 1, start.width, start.height)))
                --y;
            ASSERT_EQ(y, used.SlideUp(RectInt(x, start.y, start.width, start.height))) << round << " " << probe;
        }
    }
}

TEST_F(GlyphAtlasTest, PackingPlacesSlidesAndAddsCornerPositions)
{
    FontImpl& font = MakeFont(12);
    font.m_PageSize = 128;
    font.ResetPackingData();
    EXPECT_TRUE(font.IsRectFree(RectInt(0, 0, 128, 128)));
    EXPECT_FALSE(font.IsRectFree(RectInt(1, 0, 128, 1)));
    EXPECT_FALSE(font.IsRectFree(RectInt(-1, 0, 2, 2)));
    font.m_UsedRects.push_back(RectInt(0, 0, 10, 14));
    EXPECT_TRUE(font.IsRectFree(RectInt(10, 0, 5, 5))); // edges touch, no overlap
    EXPECT_FALSE(font.IsRectFree(RectInt(9, 13, 5, 5)));

    // A lone position at (5, 0) with nothing to its left slides to (0, 0).
    font.ResetPackingData();
    font.m_TexturePositions.Clear();
    font.m_CurrentPosition = font.m_TexturePositions.Insert(TexturePosition{5, 0});
    ASSERT_TRUE(font.ResetCachedTexture());
    font.m_TexturePositions.Clear();
    font.m_CurrentPosition = font.m_TexturePositions.Insert(TexturePosition{5, 0});
    ASSERT_TRUE(font.AddCharacterToTexture('l', 12, 1.0F, 0));
    ASSERT_EQ(font.m_UsedRects.size(), 1U);
    EXPECT_EQ(font.m_UsedRects[0].x, 0);
    EXPECT_EQ(font.m_UsedRects[0].y, 0);
}

TEST_F(GlyphAtlasTest, PaddedGlyphRectUvAndPixelsAtTheirPlace)
{
    FontImpl& font = MakeFont(12, 1);
    ASSERT_TRUE(font.ResetCachedTexture());
    GlyphBitmap bitmap;
    ASSERT_TRUE(font.GetCharacterBitmap('b', 12, 1.0F, 0, bitmap));
    ASSERT_LE(bitmap.width, bitmap.height);
    ASSERT_TRUE(font.AddCharacterToTexture('b', 12, 1.0F, 0));
    const int RW = bitmap.width + 2, RH = bitmap.height + 2;
    ASSERT_EQ(font.m_UsedRects.size(), 1U);
    EXPECT_EQ(font.m_UsedRects[0], RectInt(0, 0, RW, RH));
    std::vector<TexturePosition> positions(font.m_TexturePositions.begin(), font.m_TexturePositions.end());
    ASSERT_EQ(positions.size(), 2U);
    EXPECT_EQ(positions[0].x, RW);
    EXPECT_EQ(positions[0].y, 0);
    EXPECT_EQ(positions[1].x, 0);
    EXPECT_EQ(positions[1].y, RH);

    const CharacterInfo* info = font.GetCharacterInfo('b', 12, 0, 1.0F);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->flipped);
    EXPECT_FLOAT_EQ(info->uv.x, 0.0F);
    EXPECT_FLOAT_EQ(info->uv.y, float(RH) / 256.0F);
    EXPECT_FLOAT_EQ(info->uv.width, float(RW) / 256.0F);
    EXPECT_FLOAT_EQ(info->uv.height, -float(RH) / 256.0F);
    EXPECT_FLOAT_EQ(info->vert.x, bitmap.vert.x - 1.0F);
    EXPECT_FLOAT_EQ(info->vert.y, bitmap.vert.y + 1.0F);
    EXPECT_FLOAT_EQ(info->vert.width, bitmap.vert.width + 2.0F);

    // FreeType's bitmap byte for byte at (1, 1), and the padding left clear.
    ASSERT_EQ(m_Device.texWidth, 256);
    for (int r = 0; r < bitmap.height; ++r)
        for (int c = 0; c < bitmap.width; ++c)
            ASSERT_EQ(m_Device.pixels[size_t(1 + r) * 256 + 1 + c], bitmap.pixels[size_t(r) * bitmap.pitch + c]);
    for (int c = 0; c < RW; ++c)
        EXPECT_EQ(m_Device.pixels[c], 0);
}

TEST_F(GlyphAtlasTest, WideGlyphIsStoredRotatedAndTurnsBack)
{
    FontImpl& font = MakeFont(24);
    ASSERT_TRUE(font.ResetCachedTexture());
    GlyphBitmap bitmap;
    ASSERT_TRUE(font.GetCharacterBitmap('-', 24, 1.0F, 0, bitmap));
    ASSERT_GT(bitmap.width, bitmap.height);
    ASSERT_TRUE(font.AddCharacterToTexture('-', 24, 1.0F, 0));
    const CharacterInfo* info = font.GetCharacterInfo('-', 24, 0, 1.0F);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->flipped);
    const int W = bitmap.height, H = bitmap.width;
    EXPECT_EQ(font.m_UsedRects[0], RectInt(0, 0, W, H));
    // Source (r, c) is stored at row w - 1 - c, column h - 1 - r.
    for (int r = 0; r < bitmap.height; ++r)
        for (int c = 0; c < bitmap.width; ++c)
            ASSERT_EQ(m_Device.pixels[size_t(bitmap.width - 1 - c) * 256 + (bitmap.height - 1 - r)],
                      bitmap.pixels[size_t(r) * bitmap.pitch + c]);
}

TEST_F(GlyphAtlasTest, RequestAddsEachKeyOnceClampsSizeAndSkipsControlCodes)
{
    // A fresh atlas has no measured density: the 500-pixel glyph grows it by the default one.
    FontImpl& big = MakeFont(16);
    ASSERT_TRUE(Request(big, u"a", 600));
    ASSERT_NE(big.GetCharacterInfo('a', 500, 0, 1.0F), nullptr);
    EXPECT_EQ(big.GetCharacterInfo('a', 500, 0, 1.0F), big.GetCharacterInfo('a', 600, 0, 1.0F));
    EXPECT_EQ(big.GetCharacterInfo('a', 500, 0, 1.0F)->size, 500);

    FontImpl& font = MakeFont(16);
    ASSERT_TRUE(Request(font, u"abca\t", 16));
    EXPECT_EQ(font.GetCachedCharacterCount(), 3U);
    const int uploads = m_Device.uploads;
    ASSERT_TRUE(Request(font, u"abc", 16));
    EXPECT_EQ(font.GetCachedCharacterCount(), 3U);
    EXPECT_EQ(m_Device.uploads, uploads);
}

// A later request finds the keys the atlas holds however far apart they lie in key order (near
// ones and ones many entries on), adds only the others, and marks the found ones used this frame.
TEST_F(GlyphAtlasTest, ARequestAddsOnlyTheKeysTheAtlasLacksAndMarksTheOthersUsed)
{
    FontImpl& font = MakeFont(16);
    std::u16string many;
    for (char16_t code = 33; code < 33 + 80; ++code)
        many += code;
    for (const int size : {12, 16, 20})
        ASSERT_TRUE(Request(font, many, size));
    const size_t count = font.GetCachedCharacterCount();
    ASSERT_EQ(count, 240U);
    const Rectf kept = font.GetCharacterInfo('Z', 16, 0, 1.0F)->uv;
    s_Frame = 2;
    const int uploads = m_Device.uploads;
    // '!' and '"' are neighbours, 'p' lies far past them, then two keys the atlas lacks.
    const std::u16string text = u"!\"p\u0400\u0401";
    ASSERT_TRUE(Request(font, text + u"Z", 16));
    EXPECT_EQ(font.GetCachedCharacterCount(), count + 2);
    EXPECT_EQ(m_Device.uploads, uploads + 2);
    for (const char16_t code : text + u"Z")
    {
        const TextRenderingPrivate::CharacterInfo* info = font.GetCharacterInfo(code, 16, 0, 1.0F);
        ASSERT_NE(info, nullptr) << int(code);
        EXPECT_EQ(info->lastUsedInFrame, 2) << int(code);
    }
    EXPECT_EQ(font.GetCharacterInfo('!', 12, 0, 1.0F)->lastUsedInFrame, 1);
    EXPECT_EQ(font.GetCharacterInfo('Z', 16, 0, 1.0F)->uv, kept);
}

// Glyphs arrive in any order (after the last entry, between entries within one request, one by
// one from outside a request, again for a key held): the cache stays in key order, each key once,
// and every glyph is found.
TEST_F(GlyphAtlasTest, TheCacheStaysInKeyOrderWithEachKeyOnceWhateverOrderGlyphsArriveIn)
{
    FontImpl& font = MakeFont(16);
    std::u16string odd, even;
    for (char16_t code = 33; code < 33 + 60; code += 2)
        odd += code, even += char16_t(code + 1);
    ASSERT_TRUE(Request(font, odd, 16));
    ASSERT_TRUE(Request(font, even + odd, 16));
    ASSERT_TRUE(Request(font, odd, 12));
    ASSERT_TRUE(font.AddCharacterToTexture('0', 14, 1.0F, 0));
    ASSERT_TRUE(font.AddCharacterToTexture('0', 14, 1.0F, 0));
    const TextRenderingPrivate::CharacterCache& cache = font.GetCachedCharacters();
    ASSERT_EQ(cache.size(), 60U + 30U + 1U);
    for (size_t i = 1; i < cache.size(); ++i)
        EXPECT_TRUE(cache[i - 1].KeyLess(cache[i])) << i;
    for (const char16_t code : odd + even)
        EXPECT_NE(font.GetCharacterInfo(code, 16, 0, 1.0F), nullptr) << int(code);
    for (const char16_t code : odd)
        EXPECT_NE(font.GetCharacterInfo(code, 12, 0, 1.0F), nullptr) << int(code);
    EXPECT_EQ(font.GetCharacterInfo(even[0], 12, 0, 1.0F), nullptr);
    EXPECT_NE(font.GetCharacterInfo('0', 14, 0, 1.0F), nullptr);
}

TEST_F(GlyphAtlasTest, FullAtlasGrowsRebuildsWithThisFramesGlyphsAndCallsBackOnce)
{
    FontImpl& font = MakeFont(16);
    int callbacks = 0;
    font.SetTextureRebuiltCallback([&] { ++callbacks; });
    ASSERT_TRUE(Request(font, u"old", 64));
    s_Frame = 2;
    ASSERT_TRUE(Request(font, u"keep", 64));
    std::u16string many;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        many += c;
    ASSERT_TRUE(Request(font, many, 64));
    EXPECT_EQ(callbacks, 1);
    EXPECT_GT(uint64_t(font.m_TexWidth) * font.m_TexHeight, 256U * 256U);
    EXPECT_EQ(m_Texture->GetDataWidth(), int(font.m_TexWidth));
    EXPECT_EQ(m_Texture->GetDataHeight(), int(font.m_TexHeight));
    for (char16_t c : many + u"keep")
        EXPECT_NE(font.GetCharacterInfo(c, 64, 0, 1.0F), nullptr) << char(c);
    EXPECT_EQ(font.GetCharacterInfo('o', 64, 0, 1.0F), nullptr); // only used in an earlier frame
    // No two placed glyphs overlap in the texture.
    std::vector<CharacterInfo> placed;
    for (char16_t c : many + u"kep")
        placed.push_back(*font.GetCharacterInfo(c, 64, 0, 1.0F));
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
        {
            const Rectf& a = placed[i].uv;
            const Rectf& b = placed[j].uv;
            const bool apart =
                a.x + a.width <= b.x || b.x + b.width <= a.x || a.y <= b.y + b.height || b.y <= a.y + a.height;
            EXPECT_TRUE(apart) << i << " " << j;
        }
}

// Whether every glyph in the atlas holds FreeType's own bitmap at its place (turned back when
// stored on its side); how many were checked.
size_t CheckAtlasHoldsFreeTypesBitmaps(FontImpl& font, const PixelKeepingDevice& device)
{
    const int W = device.texWidth, H = device.texHeight;
    EXPECT_EQ(W, int(font.m_TexWidth));
    EXPECT_EQ(H, int(font.m_TexHeight));
    size_t checked = 0;
    for (const CharacterInfo& info : font.GetCachedCharacters())
    {
        GlyphBitmap bitmap;
        if (!font.GetCharacterBitmap(info.index, info.size, 1.0F, info.style, bitmap))
            continue;
        const int x = int(std::lround(info.uv.x * float(W))) + 1;
        const int y = int(std::lround((info.uv.y + info.uv.height) * float(H))) + 1;
        EXPECT_EQ(info.flipped, bitmap.width > bitmap.height);
        for (int r = 0; r < bitmap.height; ++r)
            for (int c = 0; c < bitmap.width; ++c)
            {
                const int row = info.flipped ? bitmap.width - 1 - c : r;
                const int column = info.flipped ? bitmap.height - 1 - r : c;
                if (device.pixels[size_t(y + row) * size_t(W) + size_t(x + column)] !=
                    bitmap.pixels[size_t(r) * bitmap.pitch + c])
                {
                    ADD_FAILURE() << "code " << info.index << " size " << info.size;
                    return checked;
                }
            }
        ++checked;
    }
    return checked;
}

// Rebuilds put back the glyphs they keep as they were first drawn: every glyph in the final atlas
// holds FreeType's own bitmap at its place (turned back when stored on its side).
TEST_F(GlyphAtlasTest, GlyphsPutBackByRebuildsHoldFreeTypesBitmaps)
{
    FontImpl& font = MakeFont(16, 1);
    int callbacks = 0;
    font.SetTextureRebuiltCallback([&] { ++callbacks; });
    std::u16string text;
    for (char16_t c = 33; c < 33 + 300; ++c)
        text += c;
    for (int size : {12, 16, 24, 32})
        ASSERT_TRUE(Request(font, text, size));
    ASSERT_GE(callbacks, 2); // the atlas was rebuilt more than once
    EXPECT_GT(CheckAtlasHoldsFreeTypesBitmaps(font, m_Device), 400U);
}

// A rebuild lets go of the glyphs no text used this frame; those it keeps, frame after frame, are
// put back by later rebuilds with their own pixels.
TEST_F(GlyphAtlasTest, GlyphsKeptOverRebuildsThatDropOthersHoldFreeTypesBitmaps)
{
    FontImpl& font = MakeFont(16, 1);
    int callbacks = 0;
    font.SetTextureRebuiltCallback([&] { ++callbacks; });
    for (int frame = 1; frame <= 8; ++frame)
    {
        s_Frame = frame;
        std::u16string text = u"Keep";
        for (char16_t c = char16_t(0x100 + 40 * frame); c < 0x100 + 40 * (frame + 1); ++c)
            text += c;
        ASSERT_TRUE(Request(font, text, 48));
        ASSERT_NE(font.GetCharacterInfo(text.back(), 48, 0, 1.0F), nullptr);
    }
    ASSERT_GE(callbacks, 3);
    EXPECT_EQ(font.GetCharacterInfo(0x100 + 40, 48, 0, 1.0F), nullptr); // used in the first frame only
    EXPECT_GT(CheckAtlasHoldsFreeTypesBitmaps(font, m_Device), 40U);
}

// Many large glyphs wrapped the 32-bit area estimate and the growth loop never ended.
TEST_F(GlyphAtlasTest, TooMuchForTheLargestTextureLogsOnceAndClamps)
{
    GetGraphicsCaps().maxTextureSize = 1024;
    FontImpl& font = MakeFont(16);
    // One tiny glyph makes the measured density tiny, so the estimate asks for far more than 2^32.
    ASSERT_TRUE(Request(font, u"a", 1));
    std::u16string text;
    for (char16_t c = 0x41; c < 0x41 + 400; ++c)
        text += c;
    LogCapture log;
    EXPECT_FALSE(Request(font, text, 500));
    const std::string expected = "Failed to update dynamic font (DejaVuSans) texture; all the needed characters do not "
                                 "fit onto a single texture (max size 1024). Try using less text or a smaller font "
                                 "size.";
    ASSERT_EQ(log.Lines().size(), 1U) << log.Text();
    EXPECT_EQ(log.Lines()[0].text.substr(0, expected.size()), expected);
    EXPECT_EQ(font.m_TexWidth, 1024U);
    EXPECT_EQ(font.m_TexHeight, 1024U);
}
// A script that asked every frame for more than the largest texture holds logged the atlas error
// every frame, and the frames after the refused rebuild placed glyphs by the largest texture's sizes
// in the old, smaller texture (uploads past its edge). The error is logged once until the atlas is
// built again, and nothing is placed in the meantime.
TEST_F(GlyphAtlasTest, TooMuchAskedFrameAfterFrameLogsOnceUntilTheAtlasIsBuiltAgain)
{
    GetGraphicsCaps().maxTextureSize = 1024;
    FontImpl& font = MakeFont(16);
    ASSERT_TRUE(Request(font, u"a", 1));
    std::u16string text;
    for (char16_t c = 0x41; c < 0x41 + 400; ++c)
        text += c;
    const std::string expected = "Failed to update dynamic font (DejaVuSans) texture";
    const auto count = [&](const LogCapture& log)
    {
        int found = 0;
        for (const auto& line : log.Lines())
            found += line.text.compare(0, expected.size(), expected) == 0;
        return found;
    };
    {
        LogCapture log;
        for (int frame = 0; frame < 10; ++frame)
            EXPECT_FALSE(Request(font, text, 500));
        EXPECT_EQ(1, count(log)) << log.Text();
    }
    // A request that fits builds the atlas again; the next failure is reported again.
    ASSERT_TRUE(font.ResetCachedTexture());
    ASSERT_TRUE(Request(font, u"b", 12));
    LogCapture log;
    EXPECT_FALSE(Request(font, text, 500));
    EXPECT_FALSE(Request(font, text, 500));
    EXPECT_EQ(1, count(log)) << log.Text();
}
} // namespace
} // namespace TextRenderingPrivate
