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
} // namespace
} // namespace TextRenderingPrivate
