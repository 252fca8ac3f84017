/*
 * Checks how shader property declarations turn attributes into flags, which fields they store and
 * in what order, and that they survive writing and reading. Sample builds the shared declarations,
 * ReadStreamed and SafeReadInto bring them back from bytes, and ExpectEqual compares them field by
 * field. Two small structs imitate data stored without a default texture, which is then read into
 * the current types.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Shaders/SerializedShaderProperties.h"

using Lumivex::SerializedProperties;
using Lumivex::SerializedProperty;
using Lumivex::SerializedTextureProperty;

namespace
{
// Walks the layout depth first and adds one "name:type" line per node, indented by two spaces per
// level, so a whole layout can be compared as one text.
void Describe(const TypeTreeIterator& node, int depth, std::string& text)
{
    text += std::string(size_t(depth) * 2, ' ') + node.Name() + ":" + node.Type() + "\n";
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        Describe(child, depth + 1, text);
}

// Reads the bytes back through the streamed reader; kSwap has to match the value the bytes were
// written with.
template<bool kSwap>
SerializedProperties ReadStreamed(const std::vector<uint8_t>& bytes)
{
    SerializedProperties result;
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    result.Transfer(reader);
    // The reader must stop exactly at the end, which catches a field read too often or left out
    // even when the values happen to agree.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    return result;
}

void ExpectEqual(const SerializedProperties& a, const SerializedProperties& b)
{
    // A failed ASSERT leaves only this function, but it keeps the loop from indexing past the
    // shorter list.
    ASSERT_EQ(a.m_Props.size(), b.m_Props.size());
    for (size_t i = 0; i < a.m_Props.size(); ++i)
    {
        const SerializedProperty& x = a.m_Props[i];
        const SerializedProperty& y = b.m_Props[i];
        EXPECT_EQ(x.m_Name, y.m_Name);
        EXPECT_EQ(x.m_Description, y.m_Description);
        EXPECT_EQ(x.m_Attributes, y.m_Attributes);
        EXPECT_EQ(x.m_Type, y.m_Type);
        EXPECT_EQ(x.m_Flags, y.m_Flags);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(x.m_DefValue[c], y.m_DefValue[c]);
        EXPECT_EQ(x.m_DefTexture.m_DefaultName, y.m_DefTexture.m_DefaultName);
        EXPECT_EQ(x.m_DefTexture.m_TexDim, y.m_DefTexture.m_TexDim);
    }
}

// The stored form of declarations written before they had a default texture.
struct PropertyWithoutTexture
{
    TavloStr m_Name;
    TavloStr m_Description;
    std::vector<TavloStr> m_Attributes;
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // The type name equals the one in the current layout, so the stored data differs from it only
    // by the absent texture field.
    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Names and order follow the current declaration up to the fourth default value; only
        // m_DefTexture is left out.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Description, "m_Description");
        transfer.Transfer(m_Attributes, "m_Attributes");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
        transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
        transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
        transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    }
};

struct PropertiesWithoutTexture
{
    std::vector<PropertyWithoutTexture> m_Props;

    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Props, "m_Props");
    }
};

// Builds four declarations: a colour mixing attributes that become flags with one that does not, a
// range, a texture with its own default, and one pushed directly with a type number of 7.
SerializedProperties Sample()
{
    SerializedProperties props;
    props.AddColorProperty("_Color", "Main Color", {"hdr", "Toggle", "SRGB"}, Vector4f(1, 0.5f, 0.25f, 1));
    props.AddRangeProperty("_Glossiness", "Smoothness", {}, 0.5f, 0.0f, 1.0f);
    SerializedTextureProperty bump;
    bump.m_DefaultName = "bump";
    bump.m_TexDim = 2;
    props.AddTextureProperty("_BumpMap", "Normal Map", {"Normal", "NoScaleOffset"}, bump);
    SerializedProperty other("_Custom", "", 7, {"", "Space"});
    // Only the last component is set, so a round trip that shifts or drops components would show.
    other.m_DefValue[3] = 9.0f;
    props.m_Props.push_back(other);
    return props;
}

TEST(SerializedShaderProperties, AttributesBecomeFlagsOrStayInOrder)
{
    const SerializedProperties props = Sample();
    // 48 is 0x30, two bits for "hdr" and "SRGB". "Toggle" has no flag and is the only attribute
    // left in the list.
    EXPECT_EQ(48u, props.m_Props[0].m_Flags);
    EXPECT_EQ(std::vector<TavloStr>{"Toggle"}, props.m_Props[0].m_Attributes);
    EXPECT_EQ(0.25f, props.m_Props[0].m_DefValue[2]);
    // Three attributes give only two bits, because "gamma" and "GAMMA" are matched without regard
    // to case and set the same one.
    const SerializedProperty twice("_T", "", 2, {"gamma", "GAMMA", "hideininspector"});
    EXPECT_EQ(0x21u, twice.m_Flags);
    EXPECT_TRUE(twice.m_Attributes.empty());

    const SerializedProperty& range = props.m_Props[1];
    EXPECT_EQ(3, range.m_Type);
    // The three range arguments 0.5, 0 and 1 fill the default values from slot 0 on: the first is
    // in slot 0, the third in slot 2, and the unused slot 3 stays zero.
    EXPECT_EQ(0.5f, range.m_DefValue[0]);
    EXPECT_EQ(1.0f, range.m_DefValue[2]);
    EXPECT_EQ(0.0f, range.m_DefValue[3]);
    EXPECT_EQ(1, range.m_DefTexture.m_TexDim) << "no default texture: any dimension";

    const SerializedProperty& texture = props.m_Props[2];
    // 0xC has two bits set, from "Normal" and "NoScaleOffset".
    EXPECT_EQ(0xCu, texture.m_Flags);
    EXPECT_EQ("bump", texture.m_DefTexture.m_DefaultName);
    EXPECT_EQ(2, texture.m_DefTexture.m_TexDim);
    EXPECT_EQ(0.0f, texture.m_DefValue[0]);
    // An empty attribute is kept like any other unrecognised one, and in its place.
    EXPECT_EQ((std::vector<TavloStr>{"", "Space"}), props.m_Props[3].m_Attributes);
}

TEST(SerializedShaderProperties, StoredLayout)
{
    SerializedProperties props = Sample();
    std::string text;
    Describe(StoredLayoutOf(props).Root(), 0, text);
    // The text pins names, types and order together, so a renamed, moved or retyped field fails
    // here. The default values are four separate floats rather than an array.
    EXPECT_EQ("Base:SerializedProperties\n"
              "  m_Props:vector\n"
              "    Array:Array\n"
              "      size:int\n"
              "      data:SerializedProperty\n"
              "        m_Name:string\n"
              "          Array:Array\n"
              "            size:int\n"
              "            data:char\n"
              "        m_Description:string\n"
              "          Array:Array\n"
              "            size:int\n"
              "            data:char\n"
              "        m_Attributes:vector\n"
              "          Array:Array\n"
              "            size:int\n"
              "            data:string\n"
              "              Array:Array\n"
              "                size:int\n"
              "                data:char\n"
              "        m_Type:int\n"
              "        m_Flags:unsigned int\n"
              "        m_DefValue[0]:float\n"
              "        m_DefValue[1]:float\n"
              "        m_DefValue[2]:float\n"
              "        m_DefValue[3]:float\n"
              "        m_DefTexture:SerializedTextureProperty\n"
              "          m_DefaultName:string\n"
              "            Array:Array\n"
              "              size:int\n"
              "              data:char\n"
              "          m_TexDim:int\n",
              text);
}

TEST(SerializedShaderProperties, RoundTripInEveryTransfer)
{
    SerializedProperties props = Sample();
    ExpectEqual(props, ReadStreamed<false>(WriteStreamed<false>(props)));
    ExpectEqual(props, ReadStreamed<true>(WriteStreamed<true>(props)));
    // If both byte orders gave the same bytes, the swapped round trip above would prove nothing.
    EXPECT_NE(WriteStreamed<false>(props), WriteStreamed<true>(props));

    const TypeTree tree = StoredLayoutOf(props);
    BlockedBytes bytes(WriteStreamed<false>(props));
    SafeBinaryRead reader;
    SerializedProperties safe;
    // The returned length equals the full length, so the layout accounts for all of the stored
    // bytes.
    EXPECT_EQ(bytes.Length(), SafeReadInto(safe, bytes, tree, kNoTransferInstructionFlags, reader));
    ExpectEqual(props, safe);
}
TEST(SerializedShaderProperties, SafeReadOfDataWithoutTheDefaultTextureKeepsAnyDimension)
{
    PropertiesWithoutTexture stored;
    // With two records, a reader that misjudged the end of the first would misplace the fields of
    // the second.
    stored.m_Props.resize(2);
    stored.m_Props[0].m_Name = "_MainTex";
    stored.m_Props[0].m_Type = SerializedProperty::kTexture;
    stored.m_Props[1].m_Name = "_Color";
    stored.m_Props[1].m_Attributes = {"HDR"};
    // This is the last stored field of the last record, right where the absent texture would have
    // followed.
    stored.m_Props[1].m_DefValue[3] = 0.5f;

    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    SerializedProperties read;
    SafeReadInto(read, bytes, tree, kNoTransferInstructionFlags, reader);
    ASSERT_EQ(2u, read.m_Props.size());
    for (const SerializedProperty& property : read.m_Props)
    {
        EXPECT_EQ(kTexDimAny, property.m_DefTexture.m_TexDim) << property.m_Name;
        EXPECT_EQ("", property.m_DefTexture.m_DefaultName) << property.m_Name;
    }
    // The fields after the missing one still land where they belong.
    EXPECT_EQ("_MainTex", read.m_Props[0].m_Name);
    EXPECT_EQ(int(SerializedProperty::kTexture), read.m_Props[0].m_Type);
    EXPECT_EQ("_Color", read.m_Props[1].m_Name);
    // "HDR" stays a plain attribute here, while "hdr" in Sample became a flag: the folding happens
    // when a declaration is built, not when it is read.
    EXPECT_EQ(std::vector<TavloStr>{"HDR"}, read.m_Props[1].m_Attributes);
    EXPECT_EQ(0.5f, read.m_Props[1].m_DefValue[3]);
}
} // namespace
