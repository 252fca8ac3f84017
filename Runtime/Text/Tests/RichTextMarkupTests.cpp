#include <gtest/gtest.h>

#include "Runtime/Text/RichTextMarkup.h"

namespace TextRenderingPrivate
{
namespace
{
struct ExpectedChange
{
    int start, length, flags;
};

std::vector<TextFormatChange> Parse(const std::u16string& text)
{
    std::vector<TextFormatChange> changes(3); // emptied first
    GetFormatString(text, changes);
    return changes;
}

TEST(RichTextMarkup, TagsBecomeChangesAtTheirPositionsOrNothingWhenTheyDoNotNest)
{
    const struct
    {
        const char16_t* text;
        std::vector<ExpectedChange> changes;
    } cases[] = {
        {u"<b>text</b>", {{0, 3, 1}, {7, 4, 32769}}},
        {u"<B>x</B><COLOR=red>y</Color>", {{0, 3, 1}, {4, 4, 32769}, {8, 11, 4}, {20, 8, 32772}}},
        {u"a<i><b>c</b></i>", {{1, 3, 2}, {4, 3, 1}, {8, 4, 32769}, {12, 4, 32770}}},
        {u"<size=20>s</size><material=1>m</material>", {{0, 9, 8}, {10, 7, 32776}, {17, 12, 16}, {30, 11, 32784}}},
        // An image closes itself with a twin of length 0.
        {u"<quad material=1 size=32 x=0.5 y=0 width=0.5 height=0.5>", {{0, 56, 56}, {0, 0, 32824}}},
        // Crossed, unclosed, a closing quad, a parameter name as a tag: none nest.
        {u"<b><i>x</b></i>", {}},
        {u"<b>never closed", {}},
        {u"<quad></quad>", {}},
        {u"<x=5>a</x>", {}},
        // Unknown tags, a name without its end, a name running to the end: plain text.
        {u"<br>a<bold>", {}},
        {u"ends with <b", {}},
        {u"<", {}},
        {u"no tags at all", {}},
        // "b" reads no value: an '=' ends its tag there.
        {u"<b=1>x</b>", {{0, 3, 1}, {6, 4, 32769}}},
    };
    for (const auto& c : cases)
    {
        const std::vector<TextFormatChange> changes = Parse(c.text);
        const std::u16string text(c.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        ASSERT_EQ(changes.size(), c.changes.size());
        for (size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_EQ(changes[i].startPosition, c.changes[i].start) << i;
            EXPECT_EQ(changes[i].length, c.changes[i].length) << i;
            EXPECT_EQ(changes[i].flags, c.changes[i].flags) << i;
        }
    }
}

TEST(RichTextMarkup, ValuesOfColourSizeMaterialAndImage)
{
    const struct
    {
        const char16_t* text;
        ColorRGBA32 color;
    } colours[] = {
        {u"<color=red>x</color>", ColorRGBA32(255, 0, 0, 255)},
        {u"<color=#00ff0080>x</color>", ColorRGBA32(0, 255, 0, 128)},
        {u"<color='blue'>x</color>", ColorRGBA32(0, 0, 255, 255)},
        {u"<color=\"#F00\">x</color>", ColorRGBA32(255, 0, 0, 255)},
        {u"<color=zzz>x</color>", ColorRGBA32(255, 255, 255, 255)},
        {u"<color>x</color>", ColorRGBA32(255, 255, 255, 255)},
    };
    for (const auto& c : colours)
    {
        const std::vector<TextFormatChange> changes = Parse(c.text);
        ASSERT_EQ(changes.size(), 2U);
        EXPECT_EQ(changes[0].color, c.color) << int(changes[0].color.r) << " " << int(changes[0].color.g) << " "
                                             << int(changes[0].color.b) << " " << int(changes[0].color.a);
    }
    EXPECT_EQ(Parse(u"<size=20>x</size>")[0].size, 20);
    EXPECT_EQ(Parse(u"<size=abc>x</size>")[0].size, 0);
    EXPECT_EQ(Parse(u"<material=3>x</material>")[0].material, 3);

    const std::vector<TextFormatChange> image =
        Parse(u"<quad material=1 size=32 color=#0000ff x=0.5 y=0.25 width=0.5 height=bad>");
    ASSERT_EQ(image.size(), 2U);
    EXPECT_EQ(image[0].flags, 32 + 16 + 8 + 4);
    EXPECT_EQ(image[0].material, 1);
    EXPECT_EQ(image[0].size, 32);
    EXPECT_EQ(image[0].color, ColorRGBA32(0, 0, 255, 255));
    EXPECT_FLOAT_EQ(image[0].imageX, 0.5F);
    EXPECT_FLOAT_EQ(image[0].imageY, 0.25F);
    EXPECT_FLOAT_EQ(image[0].imageWidth, 0.5F);
    EXPECT_FLOAT_EQ(image[0].imageHeight, 1.0F); // not a number: the default stays
    // A name inside a longer word counts when an '=' follows it; unknown words are passed over.
    const std::vector<TextFormatChange> word = Parse(u"<quad foo prefixwidth=2 bar>");
    ASSERT_EQ(word.size(), 2U);
    EXPECT_FLOAT_EQ(word[0].imageWidth, 2.0F);
    EXPECT_EQ(word[0].flags, 32);
}

TEST(RichTextMarkup, TheStackPushesCopiesWithTheChangedFieldsAndPopsOnClosing)
{
    TextFormat base;
    base.style = 0;
    base.color = ColorRGBA32(1, 2, 3, 4);
    base.size = 16;
    FormatStack stack(base);
    TextFormatChange bold;
    bold.flags = kFormatBold;
    bold.color = ColorRGBA32(9, 9, 9, 9); // not carried: no colour bit
    bold.size = 99;
    stack.PushFormat(bold);
    EXPECT_EQ(stack.Current().style, 1);
    EXPECT_EQ(stack.Current().color, base.color);
    EXPECT_EQ(stack.Current().size, 16);
    TextFormatChange italicSized;
    italicSized.flags = kFormatItalic | kFormatSize | kFormatMaterial;
    italicSized.size = 24;
    italicSized.material = 2;
    stack.PushFormat(italicSized);
    EXPECT_EQ(stack.Current().style, 3);
    EXPECT_EQ(stack.Current().size, 24);
    EXPECT_EQ(stack.Current().material, 2);
    TextFormatChange closing;
    closing.flags = kFormatClosing | kFormatItalic;
    stack.PushFormat(closing);
    EXPECT_EQ(stack.Current().style, 1);
    EXPECT_EQ(stack.Current().size, 16);
    stack.PushFormat(closing);
    stack.PushFormat(closing); // the base entry stays
    EXPECT_EQ(stack.Current().style, 0);
    EXPECT_EQ(stack.Current().color, base.color);
}

// Changes compared whole: every field a change carries, with the defaults where a tag sets none.
TEST(RichTextMarkup, EveryFieldOfEachChangeIsTheTagsOrTheDefault)
{
    const auto change = [](int start, int length, int flags)
    {
        TextFormatChange c;
        c.startPosition = start;
        c.length = length;
        c.flags = flags;
        return c;
    };
    TextFormatChange red = change(0, 11, 4);
    red.color = ColorRGBA32(255, 0, 0, 255);
    TextFormatChange sized = change(0, 11, 8);
    sized.size = 20;
    TextFormatChange material = change(0, 14, 16);
    material.material = -2;
    TextFormatChange image = change(1, 53, 32 | 16 | 8);
    image.material = 1;
    image.size = 32;
    image.imageX = 0.5F;
    image.imageHeight = 0.25F;
    TextFormatChange imageTwin = image;
    imageTwin.flags |= kFormatClosing;
    imageTwin.length = 0;
    // A tag whose '>' never comes ends one past the text.
    TextFormatChange cut = change(0, 13, 32 | 8);
    cut.size = 5;
    TextFormatChange cutTwin = cut;
    cutTwin.flags |= kFormatClosing;
    cutTwin.length = 0;
    const struct
    {
        const char16_t* text;
        std::vector<TextFormatChange> want;
    } cases[] = {
        {u"<b>four</b>", {change(0, 3, 1), change(7, 4, 32769)}},
        {u"<color=red>x</color>", {red, change(12, 8, 32772)}},
        // Size and material read up to the '>', spaces included, and keep the number's value.
        {u"<size='20'>x</size>", {sized, change(12, 7, 32776)}},
        {u"<material=-2 >x</material>", {material, change(15, 11, 32784)}},
        {u"a<quad size=32 b=1 material=1 quad=2 x=.5 height=0.25>z", {image, imageTwin}},
        {u"<quad size=5", {cut, cutTwin}},
    };
    for (const auto& c : cases)
    {
        const std::u16string text(c.text);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const std::vector<TextFormatChange> got = Parse(text);
        ASSERT_EQ(c.want.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.want[i].startPosition, got[i].startPosition);
            EXPECT_EQ(c.want[i].length, got[i].length);
            EXPECT_EQ(c.want[i].flags, got[i].flags);
            EXPECT_EQ(c.want[i].color, got[i].color);
            EXPECT_EQ(c.want[i].size, got[i].size);
            EXPECT_EQ(c.want[i].material, got[i].material);
            EXPECT_EQ(c.want[i].imageX, got[i].imageX);
            EXPECT_EQ(c.want[i].imageY, got[i].imageY);
            EXPECT_EQ(c.want[i].imageWidth, got[i].imageWidth);
            EXPECT_EQ(c.want[i].imageHeight, got[i].imageHeight);
        }
    }
}

// Tag names compare on the low byte of each code unit, and values keep only the low bytes: a
// unit past ASCII whose low byte spells a tag is that tag, as stored texts have always laid out.
TEST(RichTextMarkup, UnitsPastAsciiCountByTheirLowByte)
{
    // U+0162 and U+0142 end in 0x62 'b' and 0x42 'B'; U+0172 in 'r', U+0565 in 'e', U+0164 in 'd'.
    std::vector<TextFormatChange> changes = Parse(u"<\u0162>x</\u0142>");
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(1, changes[0].flags);
    EXPECT_EQ(32769, changes[1].flags);
    changes = Parse(u"<color=\u0172\u0565\u0164>x</color>");
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), changes[0].color);
    // '<' and '/' are whole units: their look-alikes by low byte are text.
    EXPECT_TRUE(Parse(u"\u013Cb>x</b>").empty());
    EXPECT_TRUE(Parse(u"<b>x<\u012Fb>").empty());

    size_t at = 6;
    EXPECT_EQ(8, GetImageTag(u"<quad WIDTH=1>", at = 6));
    EXPECT_EQ(11u, at) << "on the '='";
    at = 6;
    EXPECT_EQ(-1, GetImageTag(u"<quad width>", at));
    EXPECT_EQ(6u, at);
}

// Markup that does not nest shows as text, whatever the tags: each of these gives no change.
TEST(RichTextMarkup, InvalidFormsAreText)
{
    for (const char16_t* text :
         {u"<b><i>x</b></i>", u"<i>x", u"x</i>", u"<b>x</b=1>", u"<b>x</i>", u"<color=red>x</size>", u"<quad></quad>",
          u"</quad>", u"<width=2>", u"<height>", u"<b><b>x</b>", u"<size=20>x</size></size>", u"<b>x</ b>"})
    {
        const std::u16string t(text);
        EXPECT_TRUE(Parse(t).empty()) << std::string(t.begin(), t.end());
    }
}
} // namespace
} // namespace TextRenderingPrivate
