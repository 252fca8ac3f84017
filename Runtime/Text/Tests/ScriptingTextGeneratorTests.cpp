// The scripts' text generator: placement of the laid-out bounds by extents, anchor and pivot, the
// y-up flip of what scripts read, and what a population without a font leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/ScriptingTextGenerator.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Textures/Texture.h"

namespace
{
using TextRenderingPrivate::FontImpl;
using TextRenderingPrivate::ScriptingTextGenerator;
using TextRenderingPrivate::TextPopulation;

class ScriptingTextGeneratorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().npot = 2;
        SetGfxDevice(&m_Device);
        m_Texture = std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread);
        m_Font.m_Name = "DejaVuSans";
        m_Font.m_FontSize = 20.0F;
        m_Font.m_ConvertCase = FontImpl::kDynamicFont;
        ASSERT_TRUE(m_Font.SetupDynamicFont(TestFontData()));
        m_Font.SetTexture(m_Texture.get());
    }
    void TearDown() override
    {
        m_Font.SetTexture(nullptr);
        m_Texture.reset();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<Texture2D> m_Texture;
    FontImpl m_Font;
};

TEST(ScriptingTextGeneratorOffset, BoundsArePlacedByAnchorAndPivot)
{
    const Vector2f e(200.0F, 100.0F);
    const Rectf r(0.0F, 4.0F, 50.0F, 20.0F); // x, y (down), width, height
    const struct
    {
        int anchor;
        Vector2f pivot;
        Vector2f want;
    } cases[] = {
        {0, Vector2f(0.0F, 1.0F), Vector2f(0.0F, -4.0F)},       // upper left from the top left
        {4, Vector2f(0.5F, 0.5F), Vector2f(0.0F, -14.0F)},      // centred on the rectangle's middle
        {8, Vector2f(0.0F, 1.0F), Vector2f(200.0F, 76.0F)},     // lower right
        {2, Vector2f(1.0F, 0.0F), Vector2f(0.0F, -104.0F)},     // upper right from the bottom right
        {9, Vector2f(0.0F, 0.0F), Vector2f(0.0F, -100.0F)},     // no such anchor: 0 before the pivot
        {5, Vector2f(0.25F, 0.5F), Vector2f(150.0F, -14.0F)},   // middle right
    };
    for (const auto& c : cases)
    {
        const Vector2f o = ScriptingTextGenerator::GetTextOffset(e, r, c.anchor, c.pivot, true);
        EXPECT_EQ(c.want.x, o.x) << c.anchor;
        EXPECT_EQ(c.want.y, o.y) << c.anchor;
    }
    // Rounding to the nearest whole unit only when asked.
    EXPECT_EQ(-0.25F, ScriptingTextGenerator::GetTextOffset(Vector2f(0.5F, 0.0F), Rectf(), 0, Vector2f(0.5F, 1.0F), false).x);
    EXPECT_EQ(0.0F, ScriptingTextGenerator::GetTextOffset(Vector2f(0.5F, 0.0F), Rectf(), 0, Vector2f(0.5F, 1.0F), true).x);
}

TEST_F(ScriptingTextGeneratorTest, APopulationGivesQuadsPerCharacterFlippedYUpInsideTheExtents)
{
    ScriptingTextGenerator generator;
    TextPopulation settings;
    settings.extents = Vector2f(300.0F, 100.0F);
    settings.pivot = Vector2f(0.0F, 1.0F); // the rectangle's top left at the origin
    settings.color = ColorRGBA32(10, 20, 30, 255);
    uint32_t error = 99;
    generator.GetStringRenderInfo("", &m_Font, settings, &error);
    EXPECT_EQ(0u, error);
    ASSERT_TRUE(generator.IsValid());
    EXPECT_EQ(4, generator.GetVertexCount());
    EXPECT_EQ(1, generator.GetCharacterCount());
    EXPECT_EQ(1, generator.GetLineCount());

    generator.GetStringRenderInfo("Hi", &m_Font, settings, &error);
    ASSERT_EQ(12, generator.GetVertexCount());
    EXPECT_EQ(3, generator.GetCharacterCount());
    // y up: every glyph lies below the rectangle's top edge and right of its left edge.
    for (int i = 0; i < 8; ++i)
    {
        const UI::UIVertex& v = generator.GetVertices()[size_t(i)];
        EXPECT_LE(v.position.y, 0.0F) << i;
        EXPECT_GT(v.position.y, -40.0F) << i;
        EXPECT_GE(v.position.x, -1.0F) << i;
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 255), v.color) << i;
    }
    EXPECT_EQ(0.0F, generator.GetCharacters()[0].cursorPos.x);
    EXPECT_GT(generator.GetCharacters()[1].cursorPos.x, generator.GetCharacters()[0].cursorPos.x);
    EXPECT_EQ(generator.GetCharacters()[1].cursorPos.x - generator.GetCharacters()[0].cursorPos.x,
              generator.GetCharacters()[0].charWidth);

    // Without a font: error 4, invalid, nothing counted, the earlier results kept for the lists.
    generator.GetStringRenderInfo("Hello", nullptr, settings, &error);
    EXPECT_EQ(4u, error);
    EXPECT_FALSE(generator.IsValid());
    EXPECT_EQ(0, generator.GetVertexCount());
    EXPECT_EQ(0, generator.GetCharacterCount());
    EXPECT_EQ(12u, generator.GetVertices().size());
}

// Text past a zero byte is not laid out; a font size of 0 is the dynamic font's own.
TEST_F(ScriptingTextGeneratorTest, TextEndsAtItsFirstZeroByteAndSizeZeroIsTheFontsOwn)
{
    ScriptingTextGenerator generator;
    TextPopulation settings;
    settings.extents = Vector2f(300.0F, 100.0F);
    generator.GetStringRenderInfo(std::string("ab\0cd", 5), &m_Font, settings, nullptr);
    EXPECT_EQ(12, generator.GetVertexCount());
    EXPECT_EQ(20, generator.GetFontSizeUsedForBestFit());
    settings.fontSize = 14;
    settings.scaleFactor = 2.0F;
    generator.GetStringRenderInfo("a", &m_Font, settings, nullptr);
    EXPECT_EQ(28, generator.GetFontSizeUsedForBestFit());
}
// Best fit searches whole pixel sizes between the minimum and the maximum for the largest at which
// the text fits its rectangle; it keeps that layout.
TEST_F(ScriptingTextGeneratorTest, BestFitFindsTheLargestSizeThatFitsByBinarySearch)
{
    TextPopulation settings;
    settings.extents = Vector2f(200.0F, 60.0F);
    settings.pivot = Vector2f(0.0F, 1.0F);
    const std::string text = "Best fit wraps these words";
    // Whether the text fits at a size, laid out on its own: a line past the rectangle's bottom is
    // dropped with its characters.
    const auto fitsAt = [&](int size)
    {
        ScriptingTextGenerator single;
        TextPopulation plain = settings;
        plain.resizeTextForBestFit = false;
        plain.fontSize = size;
        single.GetStringRenderInfo(text, &m_Font, plain, nullptr);
        return single.GetCharacterCount() == int(text.size()) + 1;
    };
    settings.resizeTextForBestFit = true;
    settings.resizeTextMinSize = 10;
    settings.resizeTextMaxSize = 40;
    settings.fontSize = 60;
    ScriptingTextGenerator generator;
    generator.GetStringRenderInfo(text, &m_Font, settings, nullptr);
    const int chosen = generator.GetFontSizeUsedForBestFit();
    ASSERT_GT(chosen, 10);
    ASSERT_LT(chosen, 40);
    EXPECT_TRUE(fitsAt(chosen));
    EXPECT_FALSE(fitsAt(chosen + 1));
    // A search from the maximum down: each try halves what is left, the last one is kept.
    const std::vector<int>& sizes = generator.GetGeneratedSizes();
    ASSERT_GE(sizes.size(), 3U);
    EXPECT_EQ(sizes.front(), 40);
    EXPECT_EQ(sizes.back(), chosen);
    EXPECT_LE(sizes.size(), 7U);
    ScriptingTextGenerator plain;
    TextPopulation at = settings;
    at.resizeTextForBestFit = false;
    at.fontSize = chosen;
    plain.GetStringRenderInfo(text, &m_Font, at, nullptr);
    ASSERT_EQ(plain.GetVertexCount(), generator.GetVertexCount());
    for (int i = 0; i < plain.GetVertexCount(); ++i)
        EXPECT_EQ(plain.GetVertices()[size_t(i)].position, generator.GetVertices()[size_t(i)].position) << i;

    // Below the minimum it starts there; with both overflows it never runs.
    settings.fontSize = 4;
    settings.extents = Vector2f(1000.0F, 1000.0F);
    generator.GetStringRenderInfo(text, &m_Font, settings, nullptr);
    EXPECT_EQ(generator.GetGeneratedSizes().front(), 10);
    EXPECT_EQ(generator.GetFontSizeUsedForBestFit(), 40);
    settings.horizontalOverflow = settings.verticalOverflow = 1;
    settings.extents = Vector2f(10.0F, 10.0F);
    generator.GetStringRenderInfo(text, &m_Font, settings, nullptr);
    EXPECT_EQ(generator.GetGeneratedSizes(), std::vector<int>{4});
    EXPECT_EQ(generator.GetFontSizeUsedForBestFit(), 4);
}
} // namespace

namespace
{
// Whether text fits extents laid out on its own at size, without best fit: a line past the
// rectangle's bottom is dropped with its characters.
bool FitsAt(FontImpl& font, const std::string& text, TextPopulation settings, int size)
{
    ScriptingTextGenerator single;
    settings.resizeTextForBestFit = false;
    settings.fontSize = size;
    single.GetStringRenderInfo(text, &font, settings, nullptr);
    return single.GetCharacterCount() == int(text.size()) + 1;
}

// The search's order for a text that fits at 27 and not 28 between 10 and 40, from a size of 60:
// each try halves what is left and the last is made again at the size found.
TEST_F(ScriptingTextGeneratorTest, BestFitTriesSizesInTheSearchOrder)
{
    const std::string text = "Best fit wraps these words into a box";
    TextPopulation settings;
    settings.pivot = Vector2f(0.0F, 1.0F);
    settings.extents = Vector2f(0.0F, 80.0F);
    // The width at which the text stops fitting between 27 and 28 pixels.
    bool found = false;
    for (float width = 60.0F; width < 800.0F && !found; width += 1.0F)
    {
        settings.extents.x = width;
        found = FitsAt(m_Font, text, settings, 27) && !FitsAt(m_Font, text, settings, 28);
    }
    ASSERT_TRUE(found);
    settings.resizeTextForBestFit = true;
    settings.resizeTextMinSize = 10;
    settings.resizeTextMaxSize = 40;
    settings.fontSize = 60;
    ScriptingTextGenerator generator;
    generator.GetStringRenderInfo(text, &m_Font, settings, nullptr);
    EXPECT_EQ((std::vector<int>{40, 25, 32, 28, 26, 27, 27}), generator.GetGeneratedSizes());
    EXPECT_EQ(27, generator.GetFontSizeUsedForBestFit());
    EXPECT_EQ(int(text.size()) + 1, generator.GetCharacterCount());
}

// A start size of 0 (a size below a minimum of 0) lays out at the font's own size every time, so
// the search moves only the reported size: up to the maximum when the text fits, else 0.
TEST_F(ScriptingTextGeneratorTest, BestFitFromSizeZeroMovesOnlyTheReportedSize)
{
    TextPopulation settings;
    settings.pivot = Vector2f(0.0F, 1.0F);
    settings.resizeTextForBestFit = true;
    settings.resizeTextMinSize = 0;
    settings.resizeTextMaxSize = 40;
    settings.fontSize = -5;
    struct Case
    {
        Vector2f extents;
        int reported;
    };
    for (const Case& c : {Case{Vector2f(400.0F, 200.0F), 40}, Case{Vector2f(400.0F, 2.0F), 0}})
    {
        settings.extents = c.extents;
        ScriptingTextGenerator generator;
        generator.GetStringRenderInfo("Own size", &m_Font, settings, nullptr);
        EXPECT_EQ(c.reported, generator.GetFontSizeUsedForBestFit()) << c.extents.y;
        EXPECT_EQ(std::vector<int>{0}, generator.GetGeneratedSizes()) << c.extents.y;
        TextPopulation own = settings;
        own.resizeTextForBestFit = false;
        own.fontSize = 0;
        ScriptingTextGenerator plain;
        plain.GetStringRenderInfo("Own size", &m_Font, own, nullptr);
        ASSERT_EQ(plain.GetVertexCount(), generator.GetVertexCount()) << c.extents.y;
        for (int i = 0; i < plain.GetVertexCount(); ++i)
            EXPECT_EQ(plain.GetVertices()[size_t(i)].position, generator.GetVertices()[size_t(i)].position) << i;
    }
}

// Room for n characters is 4 n + 4 vertices; vertices kept keep what they held, those added are
// default vertices. The lists of characters and lines take the counts given.
TEST_F(ScriptingTextGeneratorTest, InitVertsKeepsHeldVerticesAndAddsDefaultOnes)
{
    ScriptingTextGenerator generator;
    TextPopulation settings;
    settings.extents = Vector2f(300.0F, 100.0F);
    settings.color = ColorRGBA32(1, 2, 3, 4);
    generator.GetStringRenderInfo("ab", &m_Font, settings, nullptr);
    ASSERT_EQ(12u, generator.GetVertices().size());
    const std::vector<UI::UIVertex> held = generator.GetVertices();
    generator.InitVerts(5);
    const std::vector<UI::UIVertex>& grown = generator.GetVertices();
    ASSERT_EQ(24u, grown.size());
    for (size_t i = 0; i < held.size(); ++i)
    {
        EXPECT_EQ(held[i].position, grown[i].position) << i;
        EXPECT_EQ(held[i].color, grown[i].color) << i;
    }
    for (size_t i = held.size(); i < grown.size(); ++i)
    {
        EXPECT_EQ(Vector3f(0.0F, 0.0F, 0.0F), grown[i].position) << i;
        EXPECT_EQ(Vector3f(0.0F, 0.0F, -1.0F), grown[i].normal) << i;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), grown[i].color) << i;
        EXPECT_EQ(Vector2f(0.0F, 0.0F), grown[i].uv0) << i;
        EXPECT_EQ(Vector2f(0.0F, 0.0F), grown[i].uv1) << i;
        EXPECT_EQ(Vector4f(1.0F, 0.0F, 0.0F, -1.0F), grown[i].tangent) << i;
    }
    generator.InitVerts(0);
    EXPECT_EQ(4u, generator.GetVertices().size());
    EXPECT_EQ(held[0].position, generator.GetVertices()[0].position);
    generator.InitCharAndLineInfo(3, 7);
    EXPECT_EQ(3u, generator.GetLines().size());
    EXPECT_EQ(7u, generator.GetCharacters().size());
}
} // namespace

namespace
{
// A script's settings out of every range: the layout stays within the text's room and the sizes
// within the font's limit, whatever the sizes, scale, extents, pivot or anchor.
TEST_F(ScriptingTextGeneratorTest, SettingsOutOfRangeStayWithinTheTextsRoomAndTheSizeLimit)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        int fontSize;
        float scale;
        int minSize;
        int maxSize;
        Vector2f extents;
        Vector2f pivot;
        int anchor;
    };
    const Case cases[] = {
        {"huge size and scale", std::numeric_limits<int>::max(), 1.0e30F, 0, 0, Vector2f(100, 100), Vector2f(), 0},
        {"scale NaN", 20, nan, 10, 40, Vector2f(100, 100), Vector2f(), 4},
        {"negative sizes", -50, 1.0F, -100, -10, Vector2f(100, 100), Vector2f(), 8},
        {"maximum past the limit", 20, 1.0F, 1, std::numeric_limits<int>::max(), Vector2f(100, 100), Vector2f(), 2},
        {"extents NaN", 20, 1.0F, 10, 40, Vector2f(nan, nan), Vector2f(0.5F, 0.5F), 4},
        {"extents infinite", 20, 1.0F, 10, 40, Vector2f(-inf, inf), Vector2f(nan, inf), -3},
        {"scale negative", 20, -2.0F, 10, 40, Vector2f(100, 100), Vector2f(), 99},
    };
    const std::string text = "Out of range";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextPopulation settings;
        settings.fontSize = c.fontSize;
        settings.scaleFactor = c.scale;
        settings.resizeTextForBestFit = true;
        settings.resizeTextMinSize = c.minSize;
        settings.resizeTextMaxSize = c.maxSize;
        settings.extents = c.extents;
        settings.pivot = c.pivot;
        settings.anchor = c.anchor;
        ScriptingTextGenerator generator;
        uint32_t error = 0;
        generator.GetStringRenderInfo(text, &m_Font, settings, &error);
        ASSERT_TRUE(generator.IsValid());
        EXPECT_LE(generator.GetVertexCount(), int(4 * text.size() + 4));
        EXPECT_EQ(size_t(generator.GetVertexCount()), generator.GetVertices().size());
        EXPECT_LE(generator.GetFontSizeUsedForBestFit(), FontImpl::kMaxFontSize);
        EXPECT_LE(generator.GetGeneratedSizes().size(), 12u) << "a binary search over at most 500 sizes";
        for (int size : generator.GetGeneratedSizes())
            EXPECT_LE(size, FontImpl::kMaxFontSize);
    }
}
// A script's long text made room for four vertices a byte however long it was, although the layout
// takes at most 16382 characters: 200000 bytes held 800004 vertices (60 MB), and a text of some
// hundred million bytes asked for more memory than the machine has. The room now stops where the
// layout does, and the cut-off text reads as before.
TEST_F(ScriptingTextGeneratorTest, ALongTextHoldsRoomOnlyForTheCharactersLaidOut)
{
    TextPopulation settings;
    settings.fontSize = 10;
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    for (const size_t bytes : {size_t(16000), size_t(16383), size_t(200000)})
    {
        SCOPED_TRACE(bytes);
        std::string text(bytes, 'x');
        for (size_t i = 64; i < bytes; i += 64)
            text[i] = '\n';
        ScriptingTextGenerator generator;
        generator.GetStringRenderInfo(text, &m_Font, settings, nullptr);
        ASSERT_TRUE(generator.IsValid());
        const int laidOut = int(std::min<size_t>(bytes, 16382));
        EXPECT_EQ(4 * laidOut + 4, generator.GetVertexCount());
        EXPECT_EQ(laidOut + 1, generator.GetCharacterCount());
        EXPECT_LE(generator.GetVertices().capacity(), size_t(4 * 16383 + 4));
    }
}
} // namespace
