/*
 * Measures, places and draws native GUI styles and compares the results with figures worked out by
 * hand. The fixture keeps one OnGUI run open under a repaint event for the whole test, so a style
 * can be drawn at any point in it. Text comes from a fixed-pitch renderer, 10 pixels a character
 * and 20 a line, and texture draws are collected in m_Drawn, which tests clear before counting
 * again. The tables share m_Style between rows, so a loop writes the members it varies before each
 * measurement or draw.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/IMGUI/Tests/GUIDrawingTest.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// m_Style has a font of its own, while a GUIStyle built inside a test has none and depends on the
// default font.
class GUIStyleTest : public GUIRecordedDrawingTest
{
protected:
    void SetUp() override
    {
        // The base supplies m_State, so it goes first here and last in TearDown, where the run has
        // to be closed while the state still exists.
        GUIRecordedDrawingTest::SetUp();
        m_State->GetCurrentEvent().type = InputEvent::kRepaint;
        // The repaint type is set before the run opens, as drawing needs it.
        BeginScriptGUI(*m_State, m_Script);
        m_Font = &Make<TextRendering::Font>();
        m_Font->GetImpl().m_LineSpacing = 20.0F;
        m_Font->GetImpl().m_FontSize = 16.0F;
        m_Style.m_Font = m_Font;
    }
    void TearDown() override
    {
        EndScriptGUI(*m_State);
        GUIRecordedDrawingTest::TearDown();
    }
    // Content refers to its image by instance ID and not by pointer, with 0 meaning no image.
    int Image(int width, int height)
    {
        Texture2D& texture = Make<Texture2D>();
        texture.InitTexture(width, height, 1);
        return texture.GetInstanceID();
    }
    static GUIContent Content(const char16_t* text, int image = 0)
    {
        GUIContent c;
        c.m_Text = text;
        c.m_Image = image;
        return c;
    }

    ObjectGUIState m_Script;
    TextRendering::Font* m_Font = nullptr;
    GUIStyle m_Style;
};

// Compares exactly, without tolerance, so it suits results that are whole pixels.
void ExpectRect(const Rectf& expected, const Rectf& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.width, actual.width) << what;
    EXPECT_EQ(expected.height, actual.height) << what;
}
} // namespace

TEST_F(GUIStyleTest, SizesOfTextAndImagesUnderLimitsPaddingAndFixedSizes)
{
    struct Case
    {
        const char* name;
        int imagePosition;
        Vector2f image; // (0, 0): none
        const char16_t* text;
        Vector2f limit;
        RectOffset padding;
        Vector2f fixed;
        Vector2f expected;
    };
    // With the image on the left, a width of 100 minus 40 for the text leaves 60, so 100 x 50
    // shrinks to 60 x 30. With it above, a height of 50 minus 20 leaves 30, which gives 60 x 30
    // again. Text is not cut to the limit: ten characters stay 100 wide under a limit of 50.
    // Padding is left, right, top, bottom, so {1, 2, 3, 4} adds 3 and 7, as in 30 + 3 by 40 + 7
    // for two lines. Fixed sizes already include the padding.
    const Case cases[] = {
        {"image left bounded by width", 0, {100, 50}, u"abcd", {100, 0}, {}, {}, {100, 30}},
        {"image above bounded by height", 1, {100, 50}, u"abcd", {0, 50}, {}, {}, {60, 50}},
        {"narrow image above wide text", 1, {20, 10}, u"abcdefghij", {50, 0}, {}, {}, {100, 30}},
        {"image only is never bounded", 2, {100, 50}, u"abcd", {20, 20}, {1, 2, 3, 4}, {}, {103, 57}},
        {"text only", 3, {100, 50}, u"abc\nde", {}, {1, 2, 3, 4}, {}, {33, 47}},
        {"both fixed sizes", 0, {100, 50}, u"abcd", {}, {1, 2, 3, 4}, {70, 30}, {70, 30}},
        {"fixed width, measured height", 0, {}, u"abcd", {}, {1, 2, 3, 4}, {120, 0}, {120, 27}},
        {"empty content is one line high", 0, {}, u"", {}, {1, 2, 3, 4}, {}, {3, 27}},
    };
    for (const Case& c : cases)
    {
        m_Style.m_ImagePosition = c.imagePosition;
        m_Style.m_Padding = c.padding;
        m_Style.m_FixedWidth = c.fixed.x;
        m_Style.m_FixedHeight = c.fixed.y;
        // A row with no image width makes no texture and passes ID 0.
        GUIContent content = Content(c.text, c.image.x > 0 ? Image(int(c.image.x), int(c.image.y)) : 0);
        const Vector2f size = m_Style.CalcSizeWithConstraints(content, c.limit);
        EXPECT_EQ(c.expected.x, size.x) << c.name;
        EXPECT_EQ(c.expected.y, size.y) << c.name;
    }
}

TEST_F(GUIStyleTest, MinimumAndMaximumWidthsHeightsAndCharactersThatFit)
{
    m_Style.m_Padding = RectOffset{5, 6, 1, 1};
    // Thirty characters measure 300 pixels, and the horizontal padding adds 5 + 6 = 11.
    GUIContent wide = Content(std::u16string(30, u'x').c_str());
    // Starts from values no measurement would give, so an output left unwritten would fail.
    float mn = -1.0F, mx = -1.0F;
    m_Style.m_WordWrap = true;
    m_Style.CalcMinMaxWidth(wide, &mn, &mx);
    EXPECT_EQ(32.0F + 11.0F, mn) << "a wrapping text may shrink to 32 pixels";
    EXPECT_EQ(300.0F + 11.0F, mx);
    // Without wrapping the text cannot shrink, so the minimum rises to the maximum.
    m_Style.m_WordWrap = false;
    m_Style.CalcMinMaxWidth(wide, &mn, &mx);
    EXPECT_EQ(300.0F + 11.0F, mn);
    GUIContent withImage = Content(u"ab", Image(40, 70));
    m_Style.CalcMinMaxWidth(withImage, &mn, &mx);
    EXPECT_EQ(20.0F + 40.0F + 11.0F, mx) << "an image left of the text adds its width";
    EXPECT_EQ(70.0F + 2.0F, m_Style.CalcHeight(withImage, 100.0F)) << "the taller of image and text";
    // 41 - 11 leaves 30 pixels, room for three characters.
    EXPECT_EQ(3, m_Style.GetNumCharactersThatFitWithinWidth(u"abcdef", 41.0F)) << "the padding is taken off";

    struct Case
    {
        int styleSize;
        float expected;
    };
    // The line spacing scales with the style's size over the font's 16: 20 * 8 / 16 = 10. Size 0
    // takes the font's own size, and 800 is held at 500, giving 20 * 500 / 16 = 625.
    for (const Case& c : {Case{0, 20.0F}, Case{8, 10.0F}, Case{800, 625.0F}})
    {
        m_Style.m_FontSize = c.styleSize;
        EXPECT_EQ(c.expected, m_Style.GetLineHeight()) << "style font size " << c.styleSize;
    }
}

TEST_F(GUIStyleTest, ContentIsPlacedByImagePositionAndAlignment)
{
    struct Case
    {
        const char* name;
        Rectf content;
        Vector2f image, text;
        int imagePosition, alignment;
        Rectf imageRect, textRect;
    };
    // A 64 x 64 image in 32 x 16 shrinks to 16 x 16 and is centred at (32 - 16) / 2 = 8. Beside a
    // 20-high text, a 10-high image moves down by 5, and the text starts at 20 + 1. Above the
    // text, the image sits at 10 + (100 - 40) / 2 = 40 and the text at 10 + (100 - 20) / 2 = 50,
    // directly below the image's 30 pixels. Lower right is 100 - 30 and 50 - 20.
    const Case cases[] = {
        {"image only shrinks to fit, centred", {0, 0, 32, 16}, {64, 64}, {}, 2, 4, {8, 0, 16, 16}, {}},
        {"text starts one pixel right of the image",
         {0, 0, 200, 50},
         {20, 10},
         {40, 20},
         0,
         0,
         {0, 5, 20, 10},
         {21, 0, 40, 20}},
        {"image above, text centred under it",
         {10, 0, 100, 100},
         {40, 30},
         {20, 20},
         1,
         1,
         {40, 0, 40, 30},
         {50, 30, 20, 20}},
        {"text only, lower right", {0, 0, 100, 50}, {}, {30, 20}, 3, 8, {}, {70, 30, 30, 20}},
    };
    for (const Case& c : cases)
    {
        Rectf imageRect, textRect;
        float w = 0.0F, h = 0.0F;
        GUIStyle::CalcContentRects(c.content, c.image, c.text, imageRect, textRect, w, h, c.imagePosition, c.alignment,
                                   Vector2f(0.0F, 0.0F));
        ExpectRect(c.imageRect, imageRect, c.name);
        ExpectRect(c.textRect, textRect, c.name);
    }
}

TEST_F(GUIStyleTest, OnlyStatesWithABackgroundAreChosen)
{
    Texture2D& background = Make<Texture2D>();
    // One texture serves for all the states, since the choice depends on whether a state has a
    // background and not on which.
    const PPtr<Texture2D> image(background.GetInstanceID());
    struct Case
    {
        const char* name;
        bool hoverImage, focusedImage, onNormalImage;
        bool hover, active, on, focus, enabled;
        const GUIStyleState GUIStyle::*expected;
    };
    // A state asked for but lacking a background gives way to the next candidate: focus falls back
    // to hover, and hover to normal. In the disabled rows, "on" selects m_OnNormal if that has a
    // background, otherwise m_Normal.
    const Case cases[] = {
        {"hover without a background shows normal", false, false, false, true, false, false, false, true,
         &GUIStyle::m_Normal},
        {"focus without a focused background shows hover", true, false, false, false, false, false, true, true,
         &GUIStyle::m_Hover},
        {"focused background wins", true, true, false, true, false, false, true, true, &GUIStyle::m_Focused},
        {"disabled on without a background shows normal", false, false, false, true, true, true, true, false,
         &GUIStyle::m_Normal},
        {"disabled on with a background", false, false, true, true, false, true, false, false, &GUIStyle::m_OnNormal},
    };
    for (const Case& c : cases)
    {
        // A fresh style for each row, so no background remains from the one before.
        GUIStyle style;
        style.m_Hover.m_Background = c.hoverImage ? image : PPtr<Texture2D>();
        style.m_Focused.m_Background = c.focusedImage ? image : PPtr<Texture2D>();
        style.m_OnNormal.m_Background = c.onNormalImage ? image : PPtr<Texture2D>();
        m_State->m_OnGUIState.m_Enabled = c.enabled;
        // Compares addresses: the result has to be the member of this very style, not an equal
        // copy.
        EXPECT_EQ(&(style.*c.expected), style.GetGUIStyleState(*m_State, c.hover, c.active, c.on, c.focus)) << c.name;
    }
}

TEST_F(GUIStyleTest, CursorSelectionAndCompositionMarks)
{
    // The field spans x 10 to 50 and its first line starts at y 5, so character i on that line
    // begins at 10 + 10 * i.
    const Rectf field(10.0F, 5.0F, 40.0F, 60.0F);
    struct Case
    {
        const char* name;
        const char16_t* text;
        int first, last;
        bool composition;
        std::vector<Rectf> marks;
    };
    // A cursor at 50 would fall on the right edge, so it is drawn at 49. Selection ends may come
    // in either order: 3..1 marks 20 to 40 plus one pixel. Over two lines, index 1 to 4 gives the
    // rest of the first line (20 to 50), a full-width middle of height 0, and one character plus a
    // pixel on the second, since the newline counts as an index. The composition underline is 1
    // thick and ends 19 pixels below the line's top.
    const Case cases[] = {
        {"cursor after a text filling the field stays inside", u"abcd", 4, 4, false, {{49, 5, 1, 20}}},
        {"cursor inside the text", u"abcd", 1, 1, false, {{20, 5, 1, 20}}},
        {"selection on one line", u"abcd", 3, 1, false, {{20, 5, 21, 20}}},
        {"selection over two lines", u"ab\ncd", 1, 4, false, {{20, 5, 30, 20}, {10, 25, 40, 0}, {10, 25, 11, 20}}},
        {"composition underline, then the cursor at its end", u"abcd", 0, 2, true, {{10, 23, 21, 1}, {30, 5, 1, 20}}},
    };
    for (const Case& c : cases)
    {
        m_Drawn.clear();
        GUIContent content = Content(c.text);
        m_Style.DrawWithTextSelection(*m_State, field, content, false, false, false, true, c.composition, c.first,
                                      c.last, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
        // Stops here on a mismatch, because the loop below indexes both lists by the expected
        // count.
        ASSERT_EQ(c.marks.size(), m_Drawn.size()) << c.name;
        for (size_t i = 0; i < c.marks.size(); ++i)
            ExpectRect(c.marks[i], m_Drawn[i].rect, c.name);
    }

    // A line height of 40: the underline is 1.2 thick, 36.8 below the line's top.
    m_Style.m_FontSize = 32;
    m_Drawn.clear();
    GUIContent content = Content(u"ab");
    m_Style.DrawTextUnderline(*m_State, field, content, 0, 1, &m_Style.m_Normal);
    ASSERT_EQ(1u, m_Drawn.size());
    // 1.2 has no exact float form, so these two comparisons allow for rounding.
    EXPECT_FLOAT_EQ(5.0F + 38.0F - 1.2F, m_Drawn[0].rect.y);
    EXPECT_FLOAT_EQ(1.2F, m_Drawn[0].rect.height);
}

TEST_F(GUIStyleTest, ADisabledGUIDrawsNoMarksButStillTheBackgroundAndText)
{
    Texture2D& background = Make<Texture2D>();
    m_Style.m_Normal.m_Background = PPtr<Texture2D>(background.GetInstanceID());
    m_State->m_OnGUIState.m_Enabled = 0;
    GUIContent content = Content(u"abcd");
    // Text does not appear in m_Drawn, so the count of layout requests is what shows that it was
    // still handled.
    const int requestsBefore = m_Text.requests;
    // The range 0..2 would add a selection mark to the list if the GUI were enabled.
    m_Style.DrawWithTextSelection(*m_State, Rectf(0, 0, 100, 20), content, false, false, false, true, false, 0, 2,
                                  ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    ASSERT_EQ(1u, m_Drawn.size()) << "the background alone";
    EXPECT_EQ(&background, m_Drawn[0].texture);
    // Half of 255 is 127.5, rounded up.
    EXPECT_EQ(128, m_Drawn[0].color.a) << "drawn at half alpha";
    EXPECT_GT(m_Text.requests, requestsBefore) << "the text is still laid out for drawing";
}

TEST_F(GUIStyleTest, ARectangleIsSnappedToPixelsAndCulledOnlyVertically)
{
    Texture2D& background = Make<Texture2D>();
    m_Style.m_Normal.m_Background = PPtr<Texture2D>(background.GetInstanceID());
    GUIContent content;
    // The edges are rounded, not the size. Horizontally 10.4 and 30.6 become 10 and 31, so the
    // width grows to 21; vertically 10.6 and 30.8 become 11 and 31, so the height is 20.
    m_Style.Draw(*m_State, Rectf(10.4F, 10.6F, 20.2F, 20.2F), content, false, false, false, false);
    ASSERT_EQ(1u, m_Drawn.size());
    ExpectRect(Rectf(10, 11, 21, 20), m_Drawn[0].rect, "snapped");

    m_State->m_ClipState.Push(m_State->GetCurrentEvent(), Rectf(0, 0, 100, 50), Vector2f(), Vector2f(), false);
    m_Drawn.clear();
    // This rectangle ends at x -480, wholly left of the clip, yet is still submitted. The next one
    // starts at y 51, just past the clip's lower edge of 50, and is dropped.
    m_Style.Draw(*m_State, Rectf(-500, 10, 20, 20), content, false, false, false, false);
    m_Style.Draw(*m_State, Rectf(0, 51, 20, 20), content, false, false, false, false);
    EXPECT_EQ(1u, m_Drawn.size()) << "left of the clip is drawn (and clipped by the texture); below it is not";

    content.m_Tooltip = u"tip";
    m_State->m_Eternal->m_HotControl = 42;
    // This overload takes a control identifier. It matches the hot control 42, and the tooltip has
    // to be stored even though y 200 is far below the clip and nothing is drawn.
    m_Style.Draw(*m_State, Rectf(0, 200, 20, 20), content, 42, false);
    EXPECT_EQ(u"tip", m_State->m_OnGUIState.m_MouseTooltip) << "a culled hot control still sets its tooltip";
    // The hot control and the clip are put back before TearDown closes the run.
    m_State->m_Eternal->m_HotControl = 0;
    m_State->m_ClipState.Pop(m_State->GetCurrentEvent());
}

TEST_F(GUIStyleTest, TheClipTextureIsMadeOnceWithAnOpaqueInteriorAndATransparentBorder)
{
    Texture2D* texture = InitializeGUIClipTexture();
    // The pointer is dereferenced from here on, so a null has to end the test.
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, InitializeGUIClipTexture()) << "made once";
    EXPECT_EQ(texture, GetGUIClipTexture());
    EXPECT_STREQ("TavloGUIClip", texture->GetName());
    ASSERT_EQ(16, texture->GetDataWidth());
    ASSERT_EQ(16, texture->GetDataHeight());
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    EXPECT_EQ(0, texture->GetSettings().m_FilterMode) << "point";
    EXPECT_EQ(1, texture->GetSettings().m_WrapMode) << "clamped";
    const uint8_t* texels = texture->GetRawImageData();
    // Counted separately from the per-texel checks as a cross-check on the interior: 16 less a
    // border of one on each side is 14.
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_EQ(border ? 0 : 255, texels[y * 16 + x]) << x << "," << y;
            opaque += texels[y * 16 + x] == 255;
        }
    EXPECT_EQ(14 * 14, opaque);
    const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    // A negative index means the sheet has no such texture property, so it is checked before being
    // used for the lookup.
    const int at = sheet.FindProperty(Lumivex::FastPropertyName("_GUIClipTexture"), ShaderPropertySheet::kTexture);
    ASSERT_GE(at, 0) << "set as the global clip texture";
    EXPECT_EQ(texture->GetTextureID().m_ID, sheet.GetTextureProperty(at)->texEnv.m_TextureID);
}

TEST_F(GUIStyleTest, WithoutAGameSkinEverySkinIsNullAndNothingIsLogged)
{
    LogCapture log;
    // Indices with no skin behind them, -1 among them, have to give null just as quietly.
    for (int index : {0, 1, 3, 4, -1})
        EXPECT_EQ(nullptr, GetBuiltinSkin(index)) << index;
    EXPECT_EQ(nullptr, GetDefaultSkin(2));
    EXPECT_EQ(0u, log.Count()) << "a game without a skin asks every frame and must stay quiet";
}

// Written by the draw function that the next test installs. That function captures nothing, so its
// result has to go through a variable at file level.
Rectf s_ClipWhileDrawn;

TEST_F(GUIStyleTest, ContentThatDoesNotFitIsClippedToItsAreaShiftedByTheClipOffset)
{
    // A 10 x 10 image above 90 pixels of text in a 30 x 40 content area: wider than the area.
    GUIStyle::SetDrawTextureFunction([](const Rectf&, Texture*, const RectOffset&, ColorRGBA32)
                                     { s_ClipWhileDrawn = GetGUIClipRect(); });
    m_Style.m_TextClipping = 1;
    m_Style.m_ImagePosition = kImageAbove;
    GUIContent content = Content(u"wide text", Image(10, 10));
    // The visible area becomes 100 x 50, which the shifted content areas below are cut against.
    m_State->m_ClipState.Push(m_State->GetCurrentEvent(), Rectf(0, 0, 100, 50), Vector2f(), Vector2f(), false);
    const Rectf visible = m_State->m_ClipState.GetVisibleRect();
    // A rectangle no clip would produce. Where it is still found afterwards, nothing was drawn or
    // no clip was set.
    const Rectf kUnset(-1, -1, -1, -1);
    struct Case
    {
        const char* name;
        int clipping;
        Vector2f clipOffset;
        Rectf whileDrawn; // kUnset: the image is not drawn
        Rectf after;
    };
    // The content area spans x 10 to 40. Shifted by -20 it spans -10 to 20 and is cut to 0..20;
    // shifted by 200 it starts at 210, beyond the visible 100, so neither the draw nor the clip
    // change takes place. With clipping off the offset has no effect. After a draw the clip goes
    // back to the visible rectangle, so later content is not cut to this area.
    const Case cases[] = {
        {"overflowing content is clipped to its own area", 1, {0, 0}, {10, 5, 30, 40}, visible},
        {"shifted partly out of the visible rectangle", 1, {-20, 0}, {0, 5, 20, 40}, visible},
        {"shifted wholly out of it draws nothing", 1, {200, 0}, kUnset, kUnset},
        {"without clipping only the visible rectangle clips", 0, {200, 0}, visible, visible},
    };
    for (const Case& c : cases)
    {
        m_Style.m_TextClipping = c.clipping;
        m_Style.m_ClipOffset = c.clipOffset;
        s_ClipWhileDrawn = kUnset;
        // Both the recorded and the current clip are reset, or a row that draws nothing would show
        // the values of the row before.
        SetGUIClipRect(kUnset);
        m_Style.DrawContent(*m_State, Rectf(10, 5, 30, 40), content, &m_Style.m_Normal);
        ExpectRect(c.whileDrawn, s_ClipWhileDrawn, c.name);
        ExpectRect(c.after, GetGUIClipRect(), c.name);
    }
    m_State->m_ClipState.Pop(m_State->GetCurrentEvent());
}

// A game without the built-in font logged its absence for every label of every frame.
TEST_F(GUIStyleTest, WithoutAnyFontNoTextIsLaidOutAndTheMissingFontIsReportedOnce)
{
    EXPECT_EQ(20.0F, m_Style.GetLineHeight()) << "a font of the style's own";
    LogCapture log;
    // Without a font of its own, this style depends entirely on the default font, which the next
    // line removes.
    GUIStyle style;
    GUIStyle::SetDefaultFont(nullptr);
    GUIContent content = Content(u"label");
    const int requestsBefore = m_Text.requests;
    for (int frame = 0; frame < 3; ++frame)
        style.Draw(*m_State, Rectf(0, 0, 100, 20), content, false, false, false, false);
    EXPECT_EQ(requestsBefore, m_Text.requests) << "no text is requested without a font";
    EXPECT_EQ(0.0F, style.GetLineHeight());
    // Three frames of drawing and a line height query share a single message.
    EXPECT_EQ("Couldn't load default font or font material!\n", GUILogMessages(log));

    // Finding a font again ends the quiet period, so the next loss counts as a new one and is
    // reported, as the final count of 2 shows.
    GUIStyle::SetDefaultFont(m_Font);
    EXPECT_EQ(20.0F, style.GetLineHeight()) << "the default font set by script";
    style.m_FontSize = 800;
    EXPECT_EQ(625.0F, style.GetLineHeight()) << "font sizes above 500 count as 500";
    // Also keeps the default font from pointing at the fixture's font once the test is over.
    GUIStyle::SetDefaultFont(nullptr);
    EXPECT_EQ(0.0F, style.GetLineHeight());
    EXPECT_EQ(2u, log.Count()) << "losing the font again is reported again";
}
