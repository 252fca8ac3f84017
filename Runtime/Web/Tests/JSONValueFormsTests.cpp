// The JSON forms of the engine's value types: each value written to its exact text, read back and
// written again to the same text, and the adjustments and refusals of the reader.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONWrite.h"

namespace
{
// Takes the value by copy because Transfer needs something it may modify, while callers pass
// constants and temporaries.
template<class T>
std::string Written(T value)
{
    JSONWrite writer;
    writer.Transfer(value, "v");
    core::string text;
    writer.OutputToString(text);
    return std::string(text.data(), text.size());
}

// The value passed in is what the reader starts from, so members missing from the text keep what
// it held. Tests use this to tell a kept field from a cleared one.
template<class T>
T Read(const std::string& text, T value = T())
{
    JSONRead reader(text.c_str(), kNoTransferInstructionFlags);
    EXPECT_FALSE(reader.HasParseError()) << text;
    reader.Transfer(value, "v");
    return value;
}

// The value's text is the expected one, and what it reads back as writes the same text again.
template<class T>
void ExpectForm(const T& value, const std::string& expected)
{
    // Comparing texts needs no equality operator on the type. The second read starts from a
    // default T, so a member that is written but not read back shows up as its default in the
    // second text.
    const std::string text = Written(value);
    EXPECT_EQ(expected, text);
    EXPECT_EQ(expected, Written(Read<T>(text))) << "read back from " << text;
}

// Builds the byte form of a colour, with channels as integers from 0 to 255; the float colour
// writes fractions instead.
std::string Color32(int r, int g, int b, int a)
{
    return "{\"r\":" + std::to_string(r) + ",\"g\":" + std::to_string(g) + ",\"b\":" + std::to_string(b) +
           ",\"a\":" + std::to_string(a) + "}";
}

// The texture is given by its instance identifier, 0 for none, and the colour as finished JSON
// text.
std::string StateText(int texture, const char* color)
{
    return "{\"m_Background\":{\"instanceID\":" + std::to_string(texture) + "},\"m_TextColor\":" + color + "}";
}
} // namespace

TEST(JSONValueForms, EachTypeHasItsOneTextBothWays)
{
    ExpectForm(Vector2f(1.0f, -2.5f), "{\"v\":{\"x\":1.0,\"y\":-2.5}}");
    ExpectForm(Vector3f(1.0f, 2.0f, 3.0f), "{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0}}");
    ExpectForm(Vector4f(1.0f, 2.0f, 3.0f, 0.5f), "{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":0.5}}");
    ExpectForm(Quaternionf(0.0f, 0.5f, 0.0f, 1.0f), "{\"v\":{\"x\":0.0,\"y\":0.5,\"z\":0.0,\"w\":1.0}}");
    ExpectForm(Rectf(1.0f, 2.0f, 3.0f, 4.0f),
               "{\"v\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0}}");
    ExpectForm(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 4.0f)),
               "{\"v\":{\"m_Center\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"m_Extent\":{\"x\":0.5,\"y\":0.25,\"z\":4.0}}}");
    ExpectForm(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.0f), "{\"v\":{\"r\":0.5,\"g\":0.25,\"b\":1.0,\"a\":0.0}}");
    ExpectForm(ColorRGBA32(1, 2, 254, 255), "{\"v\":" + Color32(1, 2, 254, 255) + "}");
    BitField mask;
    // The highest bit is set to show that the mask is written unsigned: 0x80000021 is 2147483648 +
    // 33 = 2147483681, where a signed form would be negative.
    mask.m_Bits = 0x80000021u;
    ExpectForm(mask, "{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":2147483681}}");
    RectOffset offset;
    offset.m_Left = 1;
    offset.m_Right = -2;
    offset.m_Top = 3;
    offset.m_Bottom = 4;
    ExpectForm(offset, "{\"v\":{\"m_Left\":1,\"m_Right\":-2,\"m_Top\":3,\"m_Bottom\":4}}");
    ExpectForm(PPtr<Texture2D>(1234), "{\"v\":{\"instanceID\":1234}}");
    ExpectForm(PPtr<TextRendering::Font>(), "{\"v\":{\"instanceID\":0}}");

    // Only the translation set: it is the last column, e03, e13 and e23.
    Matrix4x4f matrix;
    // Every element is cleared first so that the expected text does not depend on what a default
    // matrix holds.
    for (int i = 0; i < 16; ++i)
        matrix[i] = 0.0f;
    // Elements are stored column by column, so 12, 13 and 14 are rows 0 to 2 of column 3.
    matrix[12] = 5.0f;
    matrix[13] = 6.0f;
    matrix[14] = 7.0f;
    std::string expected = "{\"v\":{";
    // The text goes row by row, across the storage order: e00, e01, e02, e03, then e10. So the
    // three values appear as the fourth, eighth and twelfth members.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const char* value = column == 3 && row < 3 ? (row == 0 ? "5.0" : row == 1 ? "6.0" : "7.0") : "0.0";
            expected += std::string(row + column > 0 ? "," : "") + "\"e" + std::to_string(row) +
                        std::to_string(column) + "\":" + value;
        }
    ExpectForm(matrix, expected + "}}");

    KeyframeTpl<float> key(0.5f, 1.0f);
    // Only the outgoing slope is set, so that swapped slopes would change the text.
    key.outSlope = 2.0f;
    const std::string keyText =
        "{\"serializedVersion\":\"2\",\"time\":0.5,\"value\":1.0,\"inSlope\":0.0,\"outSlope\":2.0}";
    ExpectForm(key, "{\"v\":" + keyText + "}");
    AnimationCurveTpl<float> curve;
    curve.m_Curve.push_back(key);
    curve.m_Curve.push_back(KeyframeTpl<float>(1.0f, -1.0f));
    // Only the wrap before the first key is changed. It comes out as 0 while the untouched one
    // after the last key is 2, which shows that the two are not mixed up.
    curve.SetPreInfinityInternal(kWrapPingPong);
    curve.SetRotationOrder(4);
    ExpectForm(curve, "{\"v\":{\"serializedVersion\":\"2\",\"m_Curve\":[" + keyText +
                          ",{\"serializedVersion\":\"2\",\"time\":1.0,\"value\":-1.0,\"inSlope\":0.0,\"outSlope\":0.0}"
                          "],\"m_PreInfinity\":0,\"m_PostInfinity\":2,\"m_RotationOrder\":4}}");

    Gradient gradient;
    std::string gradientText = "{\"v\":{";
    for (int i = 0; i < 8; ++i)
    {
        // The channels grow at different rates, so a swapped channel or key changes the text from
        // the second key on.
        gradient.m_Keys[i] = ColorRGBA32(uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), uint8_t(255 - i));
        gradient.m_ColorTimes[i] = uint16_t(i * 1000);
        gradient.m_AlphaTimes[i] = uint16_t(65535 - i);
        gradientText +=
            std::string(i > 0 ? "," : "") + "\"key" + std::to_string(i) + "\":" + Color32(i, 2 * i, 3 * i, 255 - i);
    }
    // The times follow only after all eight keys, colour times first and alpha times next. Members
    // are written in a fixed order, so the expected text has to be built in the same one.
    for (int i = 0; i < 8; ++i)
        gradientText += ",\"ctime" + std::to_string(i) + "\":" + std::to_string(i * 1000);
    for (int i = 0; i < 8; ++i)
        gradientText += ",\"atime" + std::to_string(i) + "\":" + std::to_string(65535 - i);
    gradient.m_Mode = kGradientModeFixed;
    // Just three colour keys are in use, yet all eight slots are written and read back; the counts
    // do not shorten the text.
    gradient.m_NumColorKeys = 3;
    gradient.m_NumAlphaKeys = 8;
    ExpectForm(gradient, gradientText + ",\"m_Mode\":1,\"m_NumColorKeys\":3,\"m_NumAlphaKeys\":8}}");

    GUIStyle style;
    // The fields set here are scattered through the style, and all others show their defaults in
    // the expected text: opaque black text colour, rich text on and stretched width on.
    style.m_Name = "box";
    style.m_Normal.m_Background = PPtr<Texture2D>(7);
    style.m_OnFocused.m_TextColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 0.0f);
    style.m_Padding.m_Top = 6;
    style.m_Font = PPtr<TextRendering::Font>(9);
    style.m_FontSize = 12;
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(1.0f, -1.0f);
    style.m_FixedHeight = 20.0f;
    style.m_StretchHeight = true;
    const char* black = "{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}";
    const std::string zeroOffset = "{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}";
    std::string styleText = "{\"v\":{\"m_Name\":\"box\",\"m_Normal\":" + StateText(7, black);
    // The six states between m_Normal and m_OnFocused, in the order they are written, each with no
    // texture and the default colour.
    for (const char* state : {"m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive"})
        styleText += std::string(",\"") + state + "\":" + StateText(0, black);
    styleText += ",\"m_OnFocused\":" + StateText(0, "{\"r\":1.0,\"g\":0.5,\"b\":0.25,\"a\":0.0}");
    styleText += ",\"m_Border\":" + zeroOffset + ",\"m_Margin\":" + zeroOffset +
                 ",\"m_Padding\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":6,\"m_Bottom\":0},\"m_Overflow\":" + zeroOffset;
    styleText += ",\"m_Font\":{\"instanceID\":9},\"m_FontSize\":12,\"m_FontStyle\":0,\"m_Alignment\":4,"
                 "\"m_WordWrap\":true,\"m_RichText\":true,\"m_TextClipping\":0,\"m_ImagePosition\":2,"
                 "\"m_ContentOffset\":{\"x\":1.0,\"y\":-1.0},\"m_FixedWidth\":0.0,\"m_FixedHeight\":20.0,"
                 "\"m_StretchWidth\":true,\"m_StretchHeight\":true}}";
    ExpectForm(style, styleText);

    // Arrays of value types hold the element forms without names.
    std::vector<Vector2f> points = {Vector2f(1.0f, 2.0f), Vector2f(3.0f, 4.0f)};
    ExpectForm(points, "{\"v\":[{\"x\":1.0,\"y\":2.0},{\"x\":3.0,\"y\":4.0}]}");
    dynamic_array<ColorRGBA32> colors;
    colors.push_back(ColorRGBA32(9, 8, 7, 6));
    ExpectForm(colors, "{\"v\":[" + Color32(9, 8, 7, 6) + "]}");
}

TEST(JSONValueForms, TheReaderAdjustsOldAndShortFormsAndKeepsFieldsItCannotRead)
{
    // A rectangle without its version reads as one with it.
    const Rectf rect = Read<Rectf>("{\"v\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4}}");
    // Compared through their texts, like the other forms.
    EXPECT_EQ(Written(Rectf(1.0f, 2.0f, 3.0f, 4.0f)), Written(rect));

    // A mask of the version that kept 16 layers covers the upper ones when its bit 5 is set.
    const struct
    {
        const char* text;
        // Bit 5 has the value 32. In version 1 a mask with that bit gains the upper half: 0x20 |
        // 0xFFFF0000 = 0xFFFF0020. 16 is bit 4 and stays as it is, and so does 32 once the version
        // is 2.
        uint32_t bits;
    } masks[] = {
        {"{\"v\":{\"serializedVersion\":1,\"m_Bits\":32}}", 0xFFFF0020u},
        {"{\"v\":{\"serializedVersion\":1,\"m_Bits\":16}}", 16u},
        {"{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", 32u},
        {"{\"v\":{\"m_Bits\":32}}", 0xFFFF0020u}, // no version is version 1
    };
    for (const auto& m : masks)
        EXPECT_EQ(m.bits, Read<BitField>(m.text).m_Bits) << m.text;

    // A gradient with too few keys gets two spanning the whole range.
    Gradient gradient = Read<Gradient>("{\"v\":{\"key0\":{\"r\":10,\"g\":20,\"b\":30,\"a\":40},"
                                       "\"key1\":{\"r\":1,\"g\":1,\"b\":1,\"a\":1},\"ctime0\":500,\"atime0\":9,"
                                       "\"m_NumColorKeys\":0,\"m_NumAlphaKeys\":1}}");
    // Counts 0 and 1 are both raised to 2. The stored times 500 and 9 give way to 0 and 65535, the
    // ends of the 16-bit range, and the second colour key becomes a copy of the first, replacing
    // the 1,1,1,1 in the text. The gradient then has one constant colour.
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(2, gradient.m_NumAlphaKeys);
    EXPECT_EQ(0, gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
    EXPECT_EQ(0, gradient.m_AlphaTimes[0]);
    EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), gradient.m_Keys[1]);

    // A style state keeps its texture when the member is absent and drops it when the member is empty.
    GUIStyleState state;
    // The starting texture 55 distinguishes a kept reference from a cleared one.
    state.m_Background = PPtr<Texture2D>(55);
    EXPECT_EQ(55, Read<GUIStyleState>("{\"v\":{\"m_TextColor\":{\"r\":1}}}", state).m_Background.GetInstanceID());
    EXPECT_EQ(0, Read<GUIStyleState>("{\"v\":{\"m_Background\":{}}}", state).m_Background.GetInstanceID());
    EXPECT_EQ(8,
              Read<GUIStyleState>("{\"v\":{\"m_Background\":{\"instanceID\":8}}}", state).m_Background.GetInstanceID());

    // Forms of the wrong shape leave the value as it was.
    const Vector3f seven(7.0f, 7.0f, 7.0f);
    const std::string sevenText = Written(seven);
    // An array, a number, a string, an object without known members, and a text that lacks the
    // field altogether. In each case all three components must stay 7.
    for (const char* text : {"{\"v\":[1,2,3]}", "{\"v\":3}", "{\"v\":\"x\"}", "{\"v\":{}}", "{\"w\":{\"x\":1}}"})
        EXPECT_EQ(sevenText, Written(Read<Vector3f>(text, seven))) << text;
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), Read<ColorRGBA32>("{\"v\":{\"rgba\":0}}", ColorRGBA32(1, 2, 3, 4)))
        << "the packed stored form is not the JSON one";
    EXPECT_EQ(0, Read<PPtr<Texture2D>>("{\"v\":{\"m_FileID\":9}}", PPtr<Texture2D>(3)).GetInstanceID())
        << "an object without its instance identifier clears the reference";
    // Here the field itself is absent, so the reference keeps 3; above, the field was present as
    // an object and lost it.
    EXPECT_EQ(3, Read<PPtr<Texture2D>>("{\"w\":{\"instanceID\":9}}", PPtr<Texture2D>(3)).GetInstanceID());
}

namespace
{
// A reference as a script's field holds it: the file and path identifier pair.
struct ScriptReference
{
    // The only state; TransferPPtrInstanceID turns it into the two members and back.
    int instanceID = 0;
    static const char* GetTypeString() { return "PPtr<$Texture2D>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPPtrInstanceID(instanceID, transfer);
    }
};
} // namespace

TEST(JSONValueForms, AScriptsReferenceWritesItsInstanceIdentifierAsTheFileIdentifier)
{
    ScriptReference reference;
    reference.instanceID = 1234;
    // The path identifier is written as 0 whatever the instance is, so the whole identity rests in
    // m_FileID. This differs from PPtr members above, which use "instanceID".
    EXPECT_EQ("{\"v\":{\"m_FileID\":1234,\"m_PathID\":0}}", Written(reference));
    // The path identifier is not read.
    EXPECT_EQ(77, Read<ScriptReference>("{\"v\":{\"m_FileID\":77,\"m_PathID\":5}}").instanceID);
}
