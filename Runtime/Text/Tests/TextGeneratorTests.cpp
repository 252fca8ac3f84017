/*
 * Lays out short texts with NativeTextGenerator and checks the resulting lines, cursor positions,
 * advances, vertices and index lists. The fixture loads a real font file into a FontImpl at size
 * 16 on a null graphics device. A test changes m_Settings and calls Layout, which builds a new
 * generator over the shared vertex array, sets it up and processes the string. Expected positions
 * are mostly worked out from the font's own ascent and advances. Here y grows downwards from the
 * first line's top, and a text has one quad of four vertices per character plus one for its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Tests/Support/LogCapture.h"

namespace TextRenderingPrivate
{
namespace
{
class TextGeneratorTest : public testing::Test
{
protected:
    // The device is set before the texture is made, and the font is set up before it is given that
    // texture. The graphics caps are global, so they are saved whole before the texture size limit
    // is overridden.
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        m_Texture = std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread);
        m_Font.m_Name = "DejaVuSans";
        m_Font.m_FontSize = 16;
        m_Font.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
                ASSERT_TRUE(m_Font.SetupDynamicFont(TestFontData()));
        m_Font.SetTexture(m_Texture.get());
        // A width of 0 means no wrapping, and the huge height means no line is dropped. Tests that
        // need a limit set their own.
        m_Settings.extents = Vector2f(0.0F, 1.0e6F);
    }
    // Undoes SetUp from the user to the used: first the generator built on the font, then the
    // font's link to the texture, then the texture itself, and only then the device.
    void TearDown() override
    {
        m_Generator.reset();
        m_Font.SetTexture(nullptr);
        m_Texture.reset();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    // The returned reference is valid only until the next call, which destroys the generator and
    // overwrites the vertices. Tests comparing two layouts copy the numbers of the first before
    // asking for the second. expectFits is the expected result of ProcessString, false when a word
    // had to be broken or a line was dropped.
    NativeTextGenerator& Layout(const std::u16string& text, bool expectFits = true)
    {
        // Four vertices per character and four for the end of the text: "ab" needs 12.
        m_Vertices.assign(4 * (text.size() + 1), UI::UIVertex());
        m_Generator = std::make_unique<NativeTextGenerator>(text, m_Font, m_Settings, m_Vertices);
        EXPECT_TRUE(m_Generator->Setup());
        EXPECT_EQ(m_Generator->ProcessString(), expectFits);
        return *m_Generator;
    }
    // GetCharacterInfo only finds glyphs that were requested before, so the character is cached
    // first. The size is fixed at 16 and the style plain, which makes this no measure for text in
    // another size or in bold.
    float Advance(char16_t c)
    {
        const uint16_t code = c;
        EXPECT_TRUE(m_Font.CacheFontForText(&code, 1, 16, 0, m_Settings.pixelsPerPoint));
        const CharacterInfo* info = m_Font.GetCharacterInfo(c, 16, 0, m_Settings.pixelsPerPoint);
        return info != nullptr ? info->advance : 0.0F;
    }
    // The ascent at size 16. Tests with larger text scale it in proportion, for example by 20 /
    // 16.
    float Ascent() const { return m_Font.m_Ascent; }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<Texture2D> m_Texture;
    FontImpl m_Font;
    TextGeneratorSettings m_Settings;
    std::vector<UI::UIVertex> m_Vertices;
    std::unique_ptr<NativeTextGenerator> m_Generator;
};

TEST_F(TextGeneratorTest, EmptyTextIsOneLineAtTheAscent)
{
    NativeTextGenerator& g = Layout(u"");
    ASSERT_EQ(g.GetLines().size(), 1U);
    // Only the end quad, collapsed to a single point on the base line. The cursor, by contrast, is
    // measured at the line's top and so has y 0.
    EXPECT_EQ(g.GetVertexCount(), 4);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(m_Vertices[size_t(k)].position.x, 0.0F);
        EXPECT_FLOAT_EQ(m_Vertices[size_t(k)].position.y, Ascent());
    }
    ASSERT_EQ(g.GetCursorPositions().size(), 1U);
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[0].y, 0.0F);
    const Rectf bounds = g.GetBounds();
    EXPECT_FLOAT_EQ(bounds.y, 0.0F);
    EXPECT_FLOAT_EQ(bounds.height, m_Font.m_Ascent - m_Font.m_Descent);
    EXPECT_TRUE(g.GetIndices().empty());
}

TEST_F(TextGeneratorTest, LineBreakStartsASecondLineBelowTheFirst)
{
    NativeTextGenerator& g = Layout(u"a\nb");
    ASSERT_EQ(g.GetLines().size(), 2U);
    // The break itself is character 1 and still belongs to the first line.
    EXPECT_EQ(g.GetLines()[1].startCharIdx, 2);
    // The break's quad sits at the pen at the end of the first line.
    EXPECT_FLOAT_EQ(m_Vertices[4].position.x, Advance('a'));
    EXPECT_FLOAT_EQ(m_Vertices[4].position.y, Ascent());
    // Line height plus the gap to the next line, which together come to the font's line spacing.
    const float step = (Ascent() - m_Font.m_Descent) + (m_Font.m_LineSpacing - (Ascent() - m_Font.m_Descent));
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[2].y - g.GetCursorPositions()[0].y, step);
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[2].x, 0.0F);
    // Two glyph quads, each two triangles b+1, b+2, b, b+2, b+3, b.
    const std::vector<uint16_t> expected = {1, 2, 0, 2, 3, 0, 9, 10, 8, 10, 11, 8};
    // The quad for b is the third one and starts at vertex 8. Vertices 4 to 7 belong to the break
    // and are in no triangle.
    EXPECT_EQ(g.GetIndices(), expected);
}

TEST_F(TextGeneratorTest, WrapsAtSpacesAndBreaksAnOverlongWord)
{
    const float word = 3 * Advance('a') + 1.0F;
    // Room for four letters and a space. Two words need six letters and a space, so the text wraps
    // at both spaces, and the new lines start at characters 4 and 8, after the space.
    m_Settings.extents.x = 4 * Advance('a') + Advance(' ');
    NativeTextGenerator& spaced = Layout(u"aaa aaa aaa");
    ASSERT_EQ(spaced.GetLines().size(), 3U);
    EXPECT_EQ(spaced.GetLines()[1].startCharIdx, 4);
    EXPECT_EQ(spaced.GetLines()[2].startCharIdx, 8);
    EXPECT_FLOAT_EQ(spaced.GetCursorPositions()[4].x, 0.0F);
    EXPECT_LE(spaced.GetMaxLineWidth(), m_Settings.extents.x);

    // Three letters fit and a fourth does not, so seven letters without a space split into 3, 3
    // and 1. Breaking inside a word counts as not fitting, although the whole text is laid out.
    m_Settings.extents.x = word;
    NativeTextGenerator& broken = Layout(u"aaaaaaa", false);
    ASSERT_EQ(broken.GetLines().size(), 3U);
    EXPECT_EQ(broken.GetLines()[1].startCharIdx, 3);
    EXPECT_EQ(broken.GetLines()[2].startCharIdx, 6);
    EXPECT_FALSE(broken.Fits());
}

TEST_F(TextGeneratorTest, TrailingSpacesMoveWithTheirLineButOnlyCountBeforeABreak)
{
    m_Settings.alignment = 2;
    // Wide enough for the first word and both spaces but not for the second word as well, so the
    // line wraps after the spaces.
    m_Settings.extents.x = 2 * Advance('a') + 3 * Advance(' ') + 1.0F;
    NativeTextGenerator& wrapped = Layout(u"aa  bb");
    ASSERT_EQ(wrapped.GetLines().size(), 2U);
    // Right-aligned by the word's end: the spaces after it hang past x = 0.
    EXPECT_FLOAT_EQ(wrapped.GetCursorPositions()[1].x + Advance('a'), 0.0F);
    EXPECT_FLOAT_EQ(wrapped.GetCursorPositions()[2].x, 0.0F);

    // Before an explicit break the spaces count towards the line's width: the second one,
    // character 3, ends at x = 0, and the word is pushed to the left.
    NativeTextGenerator& broken = Layout(u"aa  \nbb");
    EXPECT_FLOAT_EQ(broken.GetCursorPositions()[3].x + Advance(' '), 0.0F);
}

TEST_F(TextGeneratorTest, LineSpacingScalesTheStepAfterTheFirstLine)
{
    NativeTextGenerator& single = Layout(u"a\nb\nc");
    // Kept as plain numbers because the second layout destroys the generator that single refers
    // to.
    const float first = single.GetCursorPositions()[0].y;
    const float step = single.GetCursorPositions()[2].y - first;
    m_Settings.lineSpacing = 2.0F;
    NativeTextGenerator& twice = Layout(u"a\nb\nc");
    EXPECT_FLOAT_EQ(twice.GetCursorPositions()[0].y, first);
    EXPECT_FLOAT_EQ(twice.GetCursorPositions()[2].y - first, 2.0F * step);
    EXPECT_FLOAT_EQ(twice.GetCursorPositions()[4].y - first, 4.0F * step);
}

TEST_F(TextGeneratorTest, TabsStopAtMultiplesOfTheTabWidth)
{
    m_Settings.tabSize = 4;
    NativeTextGenerator& g = Layout(u"a\tb\t\tc");
    // The tab width is cut down to a whole number before its multiples are taken.
    const int tab = int(4 * Advance(' '));
    // The letter must be narrower than one tab, or the first stop after it would not be the first
    // multiple.
    ASSERT_GT(tab, int(Advance('a')));
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[2].x, float(tab));
    // A tab advances by what is left up to the next stop, not by a full tab width.
    EXPECT_FLOAT_EQ(g.GetAdvances()[1], float(tab) - Advance('a'));
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[4].x, float(2 * tab));
    // The second of two tabs in a row starts exactly on a stop and still moves on to the next one.
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[5].x, float(3 * tab));

    m_Settings.tabSize = 0; // no division: the stop is 0
    // With a stop of 0 the pen goes back to the start of the line, and c lands where a was drawn.
    NativeTextGenerator& zero = Layout(u"ab\tc");
    EXPECT_FLOAT_EQ(zero.GetCursorPositions()[3].x, 0.0F);
}

TEST_F(TextGeneratorTest, AlignmentPlacesEachLineAroundZero)
{
    const struct
    {
        int alignment;
        float startFactor; // of the line width
    } cases[] = {{0, 0.0F}, {1, -0.5F}, {2, -1.0F}};
    for (const auto& c : cases)
    {
        m_Settings.alignment = c.alignment;
        NativeTextGenerator& g = Layout(u"ab");
        const float width = Advance('a') + Advance('b');
        EXPECT_FLOAT_EQ(g.GetCursorPositions()[0].x, c.startFactor * width) << c.alignment;
        EXPECT_FLOAT_EQ(g.GetBounds().x, c.startFactor * width) << c.alignment;
        EXPECT_FLOAT_EQ(g.GetBounds().width, width) << c.alignment;
    }
}

// A line dropped at the vertical limit left its triangles in the index lists.
TEST_F(TextGeneratorTest, LimitBelowOneLineLaysOutNothing)
{
    // Less than the height of one line at size 16, so not even the first line is kept.
    m_Settings.extents.y = 5.0F;
    NativeTextGenerator& g = Layout(u"ab", false);
    EXPECT_TRUE(g.GetLines().empty());
    EXPECT_TRUE(g.GetIndices().empty());
    EXPECT_TRUE(g.GetCursorPositions().empty());
    // The largest float: no line was there to lower the top edge.
    EXPECT_FLOAT_EQ(g.GetBounds().y, 3.4028235e38F);

    // One line and one unit more, so the second line is dropped. The first holds the letter and
    // the break, vertices 0 to 7, and no index may point beyond them.
    m_Settings.extents.y = Ascent() - m_Font.m_Descent + 1.0F;
    NativeTextGenerator& two = Layout(u"a\nb", false);
    ASSERT_EQ(two.GetLines().size(), 1U);
    for (uint16_t index : two.GetIndices())
        EXPECT_LT(index, 4 * 2);
}

TEST_F(TextGeneratorTest, SnappedAdvancesAndFreeTypesOwn)
{
    // A FreeType instance separate from the one behind the font, reading the same bytes, so the
    // advances are checked against an independent source.
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const std::vector<uint8_t>& data = TestFontData();
    FT_Face face = nullptr;
    // FreeType does not copy the memory it is given. The data must outlive the face, which holds
    // because TestFontData keeps it in a static.
    ASSERT_EQ(FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), 0, &face), 0);
    for (const int px : {12, 16, 32})
    {
        m_Settings.fontSize = px;
        const std::u16string text = u"Hamburgefonstiv";
        NativeTextGenerator& g = Layout(text);
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, unsigned(px)), 0);
        for (size_t i = 0; i < text.size(); ++i)
        {
            ASSERT_EQ(FT_Load_Char(face, text[i], FT_LOAD_DEFAULT), 0);
            // FreeType gives advances in 64ths of a pixel: 600 would be 9.375 and round to 9.
            EXPECT_FLOAT_EQ(g.GetAdvances()[i], std::round(float(face->glyph->advance.x) / 64.0F)) << px << " " << i;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // At 2 pixels per point every snapped position lies on a half point.
    m_Settings.fontSize = 13;
    // Doubling a position on a half point gives a whole number: 3.5 becomes 7, whereas 3.25 would
    // become 6.5 and fail.
    m_Settings.pixelCorrect = true;
    m_Settings.pixelsPerPoint = 2.0F;
    NativeTextGenerator& g = Layout(u"Wave ok");
    for (size_t i = 0; i < g.GetCursorPositions().size(); ++i)
    {
        const float x2 = g.GetCursorPositions()[i].x * 2.0F;
        EXPECT_FLOAT_EQ(x2, std::floor(x2)) << i;
        EXPECT_FLOAT_EQ(g.GetAdvances()[i] * 2.0F, std::floor(g.GetAdvances()[i] * 2.0F)) << i;
    }
}

TEST_F(TextGeneratorTest, KerningMovesThePenBetweenAPair)
{
    const float kern = m_Font.GetKerning('A', 'V', 16);
    if (kern == 0.0F)
        GTEST_SKIP() << "the face has no kerning table";
    NativeTextGenerator& g = Layout(u"AV A V");
    // Kerning does not show in the cursor position, only in the quad. The quad's x is the pen plus
    // the glyph's left edge less 0.5, so the next check takes both off again to get back to the
    // kerned pen.
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[1].x, Advance('A'));
    EXPECT_FLOAT_EQ(m_Vertices[4].position.x - m_Font.GetCharacterInfo('V', 16, 0, 1.0F)->vert.x + 0.5F,
                    Advance('A') + kern);
    // Across a space the previous character is still the A.
    EXPECT_FLOAT_EQ(m_Vertices[20].position.x - m_Font.GetCharacterInfo('V', 16, 0, 1.0F)->vert.x + 0.5F,
                    g.GetCursorPositions()[5].x + kern);
}

TEST_F(TextGeneratorTest, OverlongTextIsCutWithTheMessage)
{
    const std::u16string text(17000, u'i');
    LogCapture log;
    NativeTextGenerator& g = Layout(text);
    // The cut leaves 16382 characters. With the end quad that makes 16383 quads or 65532 vertices,
    // which 16-bit indices can still address. A cut text is reported as fitting, as Layout expects
    // by default.
    EXPECT_NE(log.Text().find("String too long for TextMeshGenerator. Cutting off characters."), std::string::npos);
    EXPECT_EQ(g.GetCharacterCount(), 16382);
    EXPECT_EQ(g.GetVertexCount(), 4 * 16383);
}
// Markup: the tags' characters are invisible quads at the pen, what they enclose is drawn in the
// style, size, colour and material they give.
TEST_F(TextGeneratorTest, MarkupStylesWhatItEnclosesAndItsTagsTakeNoRoom)
{
    m_Settings.richText = true;
    m_Settings.color = ColorRGBA32(10, 20, 30, 255);
    const std::u16string text = u"<b>a</b>a<size=32>c</size><color=#ff0000>d</color>";
    NativeTextGenerator& g = Layout(text);
    // Three pairs of tags, with the opening and the closing one counted separately.
    ASSERT_EQ(g.GetFormatChanges().size(), 6U);
    // These lookups succeed only because the layout requested the glyphs in these styles and
    // sizes.
    const CharacterInfo* bold = m_Font.GetCharacterInfo('a', 16, FontImpl::kStyleBold, 1.0F);
    const CharacterInfo* big = m_Font.GetCharacterInfo('c', 32, 0, 1.0F);
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(big, nullptr);
    // The made-up bold is wider than the face's own glyph.
    EXPECT_GT(bold->advance, Advance('a'));
    // Positions in the whole string, tags included: "<b>" takes 0 to 2, so the first letter is
    // character 3, and "</b>" takes 4 to 7, so the second is 8.
    const int a1 = 3, a2 = 8, c = 18, d = 41;
    EXPECT_FLOAT_EQ(g.GetAdvances()[a1], bold->advance);
    EXPECT_FLOAT_EQ(g.GetAdvances()[c], big->advance);
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[a2].x, g.GetAdvances()[a1]);
    EXPECT_FLOAT_EQ(g.GetCharacterSizes()[c], 32.0F);
    EXPECT_FLOAT_EQ(g.GetCharacterSizes()[d], 16.0F);
    EXPECT_EQ(m_Vertices[size_t(4 * d)].color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(m_Vertices[size_t(4 * c)].color, m_Settings.color);
    // Every tag character: four vertices on one point, no advance, no triangles.
    std::vector<bool> drawn(text.size() + 1, false);
    // Dividing a vertex index by 4 gives the character its quad belongs to.
    for (const uint16_t index : g.GetIndices())
        drawn[index / 4] = true;
    for (int i = 0; i < int(text.size()); ++i)
    {
        const bool glyph = i == a1 || i == a2 || i == c || i == d;
        EXPECT_EQ(drawn[size_t(i)], glyph) << i;
        if (glyph)
            continue;
        EXPECT_FLOAT_EQ(g.GetAdvances()[size_t(i)], 0.0F) << i;
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(m_Vertices[size_t(4 * i + k)].position, m_Vertices[size_t(4 * i)].position) << i;
    }
    // The larger size makes the line taller: its base line lies a 32-pixel ascent down.
    EXPECT_FLOAT_EQ(g.GetLines()[0].topY, 0.0F);
    EXPECT_FLOAT_EQ(m_Vertices[size_t(4 * text.size())].position.y, Ascent() * 2.0F);
}

TEST_F(TextGeneratorTest, MalformedOrDisabledMarkupIsDrawnAsText)
{
    for (const bool rich : {true, false})
    {
        m_Settings.richText = rich;
        // Tags closed in the wrong order with markup on, then correct tags with markup off. In
        // both cases the tag characters get glyphs and triangles like other text.
        const std::u16string text = rich ? u"<b>x<i>y</b></i>" : u"<b>x</b>";
        NativeTextGenerator& g = Layout(text);
        EXPECT_TRUE(g.GetFormatChanges().empty());
        EXPECT_EQ(g.GetIndices().size(), 6 * text.size()) << rich;
        EXPECT_GT(g.GetAdvances()[0], 0.0F);
        EXPECT_NE(m_Font.GetCharacterInfo('<', 16, 0, 1.0F), nullptr);
        // The bold x must not even have been requested from the font.
        EXPECT_EQ(m_Font.GetCharacterInfo('x', 16, FontImpl::kStyleBold, 1.0F), nullptr);
    }
}

TEST_F(TextGeneratorTest, MaterialTagsFillTheirOwnIndexListsUpToEight)
{
    m_Settings.richText = true;
    NativeTextGenerator& g = Layout(u"<material=2>a</material>b");
    // The number of lists is the highest material used plus one, so list 1 exists but stays empty.
    EXPECT_EQ(g.GetMaterialCount(), 3);
    // The opening tag is 12 characters long, so the letter's quad starts at vertex 48.
    const std::vector<uint16_t> a = {4 * 12 + 1, 4 * 12 + 2, 4 * 12, 4 * 12 + 2, 4 * 12 + 3, 4 * 12};
    EXPECT_EQ(g.GetIndices(2), a);
    EXPECT_EQ(g.GetIndices(0).size(), 6U);
    EXPECT_TRUE(g.GetIndices(1).empty());

    LogCapture log;
    NativeTextGenerator& nine = Layout(u"<material=9>a</material>");
    EXPECT_NE(log.Text().find("Only 8 materials are allowed per TextMesh."), std::string::npos) << log.Text();
    // A material beyond the limit is reported, and its text goes into list 0 instead of being
    // lost.
    EXPECT_EQ(nine.GetMaterialCount(), 1);
    EXPECT_EQ(nine.GetIndices(0).size(), 6U);
}

TEST_F(TextGeneratorTest, AnImageTagIsAQuadOfItsSizeAndShapeWithItsTextureRectangle)
{
    m_Settings.richText = true;
    m_Settings.color = ColorRGBA32(1, 2, 3, 4);
    const std::u16string text = u"a<quad size=20 width=0.5 height=0.25 x=0.25 y=0.5>b";
    NativeTextGenerator& g = Layout(text);
    const float pen = Advance('a');
    // The image uses the quad of the tag's first character, here character 1.
    const int image = 1, b = int(text.size()) - 1;
    // 20 high, twice as wide as high, standing on the base line, which its height moved down to a
    // 20-pixel ascent.
    const float line = Ascent() * 20.0F / 16.0F;
    const Vector3f corners[4] = {Vector3f(pen, line - 20.0F, 0.0F), Vector3f(pen + 40.0F, line - 20.0F, 0.0F),
                                 Vector3f(pen + 40.0F, line, 0.0F), Vector3f(pen, line, 0.0F)};
    // The rectangle spans 0.25 to 0.75 in x and 0.5 to 0.75 in y. The upper corners take the
    // larger y, as texture coordinates run opposite to the layout's y.
    const Vector2f uv[4] = {Vector2f(0.25F, 0.75F), Vector2f(0.75F, 0.75F), Vector2f(0.75F, 0.5F),
                            Vector2f(0.25F, 0.5F)};
    for (int k = 0; k < 4; ++k)
    {
        const UI::UIVertex& v = m_Vertices[size_t(4 * image + k)];
        EXPECT_FLOAT_EQ(v.position.x, corners[k].x) << k;
        EXPECT_FLOAT_EQ(v.position.y, corners[k].y) << k;
        EXPECT_FLOAT_EQ(v.uv0.x, uv[k].x) << k;
        EXPECT_FLOAT_EQ(v.uv0.y, uv[k].y) << k;
        EXPECT_EQ(v.color, m_Settings.color);
    }
    // The width follows from the shape: 20 * 0.5 / 0.25 = 40.
    EXPECT_FLOAT_EQ(g.GetAdvances()[image], 40.0F);
    EXPECT_FLOAT_EQ(g.GetCursorPositions()[b].x, pen + 40.0F);
    // Two quads with triangles besides the image: a and b; the rest of the tag is invisible.
    EXPECT_EQ(g.GetIndices().size(), 18U);
    EXPECT_FLOAT_EQ(g.GetAdvances()[image + 1], 0.0F);
    // An image of height 0 has no width.
    NativeTextGenerator& flat = Layout(u"<quad height=0>b");
    EXPECT_FLOAT_EQ(flat.GetAdvances()[0], 0.0F);
    EXPECT_FLOAT_EQ(flat.GetCursorPositions()[15].x, 0.0F);
}

TEST_F(TextGeneratorTest, MarkupSizesFollowTheSizeTagScale)
{
    m_Settings.richText = true;
    m_Settings.sizeTagScale = 2.0F;
    NativeTextGenerator& g = Layout(u"<size=10>a</size><size=abc>b</size>");
    // The opening tag has 9 characters, so the letter is character 9, and its size is 10 * 2 = 20.
    // The size "abc" reads as 0 and falls back to the settings' 16, also doubled.
    EXPECT_FLOAT_EQ(g.GetCharacterSizes()[9], 20.0F);
    // A size of 0 is the effective size times the tag scale.
    EXPECT_FLOAT_EQ(g.GetCharacterSizes()[27], 32.0F);
    EXPECT_NE(m_Font.GetCharacterInfo('a', 20, 0, 1.0F), nullptr);
    EXPECT_NE(m_Font.GetCharacterInfo('b', 32, 0, 1.0F), nullptr);
    EXPECT_EQ(m_Font.GetCharacterInfo('s', 16, 0, 1.0F), nullptr) << "a tag's own letters are not asked for";
}
} // namespace
} // namespace TextRenderingPrivate
