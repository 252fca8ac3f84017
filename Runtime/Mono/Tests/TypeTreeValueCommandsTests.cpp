// Type trees of script fields on the real runtime: node names, types, sizes, versions, flags and
// the offsets that only a script host's single values get.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"

namespace
{
// With the engine's classes registered, so references name their classes.
class TypeTreeValueTest : public ScriptFieldTest
{
protected:
    // One line per node below the root: depth, name, type, size, version, array flag, flags, offset.
    std::vector<std::string> Dump(bool scriptHost, const char* className = "TreeFields")
    {
        MonoClass* klass = FixtureClass(className);
        MonoObject* instance = scripting_object_new(klass);
        // The strong handle keeps the new instance alive while the transfer runs, since the
        // transfer is handed only a raw pointer that the garbage collector need not count as a
        // reference.
        const ScriptingGCHandle handle = scripting_gchandle_new(instance);
        TypeTree tree(kMemTypeTree);
        // The native host the script instance belongs to; none of its bytes are described here.
        const char host = 0;
        GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &host, 1);
        // This call is the one difference between the two kinds of dump: only here does the
        // transfer learn the instance's start and size, which it needs to turn a field's address
        // into an offset.
        if (scriptHost)
            transfer.SetScriptingObject(instance, scripting_class_instance_size(klass));
        // Opens the root node that the script's fields go under; EndTransfer closes it, so the
        // three calls must stay in this order.
        transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
        TransferScriptingObject(transfer, instance, klass, nullptr);
        transfer.EndTransfer();
        std::vector<std::string> lines;
        // Node 0 is the "Base" root, so the dump starts at 1 and the script's own fields appear at
        // depth 1.
        for (size_t i = 1; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeIterator it(&tree, i);
            const TypeTreeNode& node = *it.GetNode();
            // Wide enough for the longest line the tests produce: a 207-character type name plus
            // its numbers stays far below 512, so snprintf cuts nothing.
            char line[512];
            std::snprintf(line, sizeof(line), "%d %s %s %d v%d%s 0x%x", int(node.m_Depth), it.Name(), it.Type(),
                          int(node.m_ByteSize), int(node.m_Version), node.m_IsArray ? " array" : "",
                          unsigned(node.m_MetaFlag));
            std::string text = line;
            // The low 31 bits are printed as the offset and a set top bit as a trailing "s", so
            // 0x80000010 becomes " @16s". A node without an offset gets no suffix at all, which
            // lets the comparison catch an offset that should not be there.
            if (it.ByteOffset() != TypeTree::kNoByteOffset)
                text +=
                    " @" + std::to_string(it.ByteOffset() & 0x7FFFFFFFu) + ((it.ByteOffset() & 0x80000000u) ? "s" : "");
            lines.push_back(text);
        }
        // The handle can go now: the lines are copies and nothing below touches the instance.
        scripting_gchandle_free(handle);
        return lines;
    }
    // Builds the suffix Dump gives a node that lies plus bytes into a field. The runtime is asked
    // for the field's offset because it decides the layout; with color at 32, At("color", 8) gives
    // " @40s", the place of its b channel.
    std::string At(const char* field, int plus = 0)
    {
        return " @" +
               std::to_string(
                   scripting_field_get_offset(scripting_class_get_field_from_name(FixtureClass("TreeFields"), field)) +
                   plus) +
               "s";
    }
};

TEST_F(TypeTreeValueTest, ScriptFieldsGiveTheirNodesWithOffsetsOnlyOnAScriptHostsSingleValues)
{
    // Nodes come in depth-first order, parents before children. A compound value shares its offset
    // with its first child and later children add their distance, as width does with 8 inside
    // rect. Vectors, strings and the object reference carry no suffix, nor do the nodes below
    // them, and size -1 marks nodes whose length is not fixed.
    const std::vector<std::string> expected = {
        "1 flag UInt8 1 v1 0x4100" + At("flag"),
        "1 small UInt8 1 v1 0x4000" + At("small"),
        "1 letter UInt16 2 v1 0x2004000" + At("letter"),
        "1 color ColorRGBA 16 v1 0x200000" + At("color"),
        "2 r float 4 v1 0x200000" + At("color"),
        "2 g float 4 v1 0x200000" + At("color", 4),
        "2 b float 4 v1 0x200000" + At("color", 8),
        "2 a float 4 v1 0x200000" + At("color", 12),
        "1 color32 ColorRGBA 4 v2 0x0" + At("color32"),
        "2 rgba unsigned int 4 v1 0x1" + At("color32"),
        "1 rect Rectf 16 v2 0x0" + At("rect"),
        "2 x float 4 v1 0x0" + At("rect"),
        "2 y float 4 v1 0x0" + At("rect", 4),
        "2 width float 4 v1 0x0" + At("rect", 8),
        "2 height float 4 v1 0x0" + At("rect", 12),
        "1 mask BitField 4 v2 0x0" + At("mask"),
        "2 m_Bits unsigned int 4 v1 0x400001" + At("mask"),
        // Signed bytes align once, after the vector; bytes also inside it.
        "1 signedBytes vector -1 v1 0x4000",
        "2 Array Array -1 v1 array 0x0",
        "3 size int 4 v1 0x0",
        "3 data SInt8 1 v1 0x0",
        "1 bytes vector -1 v1 0xc000",
        "2 Array Array -1 v1 array 0x4000",
        "3 size int 4 v1 0x0",
        "3 data UInt8 1 v1 0x0",
        "1 text string -1 v1 0x8000",
        "2 Array Array -1 v1 array 0x4001",
        "3 size int 4 v1 0x1",
        "3 data char 1 v1 0x1",
        "1 target PPtr<$GameObject> 12 v1 0x0",
        "2 m_FileID int 4 v1 0x1",
        "2 m_PathID SInt64 8 v1 0x1",
        "1 names vector -1 v1 0x8000",
        "2 Array Array -1 v1 array 0x8000",
        "3 size int 4 v1 0x0",
        "3 data string -1 v1 0x8000",
        "4 Array Array -1 v1 array 0x4001",
        "5 size int 4 v1 0x1",
        "5 data char 1 v1 0x1",
    };
    EXPECT_EQ(expected, Dump(true));

    // Another host gives the same nodes without any offset.
    std::vector<std::string> withoutOffsets = expected;
    // Cuts each line at its suffix. For a line without one, find returns npos and substr keeps the
    // whole line, so the vector and reference entries pass through unchanged.
    for (std::string& line : withoutOffsets)
        line = line.substr(0, line.find(" @"));
    EXPECT_EQ(withoutOffsets, Dump(false));
}

TEST_F(TypeTreeValueTest, StylesAndOffsetsGiveTheNodesOfTheirOwnTransfersWithoutOffsets)
{
    // The GUI module has to be up before Dump creates and transfers an object with a style, and it
    // is taken down again only after the last comparison.
    InitializeModule_IMGUI();
    // Returns the three lines of an object reference: the 12-byte node, then its 4-byte file and
    // 8-byte path identifiers one level deeper. With depth 3 the children are at depth 4.
    auto reference = [](int depth, const char* name, const char* type)
    {
        const std::string d = std::to_string(depth), inner = std::to_string(depth + 1);
        return std::vector<std::string>{d + " " + name + " " + type + " 12 v1 0x0", inner + " m_FileID int 4 v1 0x1",
                                        inner + " m_PathID SInt64 8 v1 0x1"};
    };
    std::vector<std::string> expected = {
        "1 style GUIStyle -1 v1 0x8000", "2 m_Name string -1 v1 0xc000", "3 Array Array -1 v1 array 0x4001",
        "4 size int 4 v1 0x1",           "4 data char 1 v1 0x1",
    };
    // Each state adds nine lines: its own, three for the background reference, one for the color
    // and four for the channels. Its 28 bytes are the 12 of the reference plus the 16 of the
    // color. The order of the names matters, since the vectors are compared position by position.
    for (const char* state :
         {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"})
    {
        expected.push_back(std::string("2 ") + state + " GUIStyleState 28 v1 0x0");
        for (const std::string& line : reference(3, "m_Background", "PPtr<Texture2D>"))
            expected.push_back(line);
        expected.push_back("3 m_TextColor ColorRGBA 16 v1 0x200000");
        for (const char* channel : {"r", "g", "b", "a"})
            expected.push_back(std::string("4 ") + channel + " float 4 v1 0x200000");
    }
    // Appends straight to expected, unlike reference, which returns its lines. Four 4-byte edges
    // make the 16 bytes.
    auto offset = [&](int depth, const char* name)
    {
        expected.push_back(std::to_string(depth) + " " + name + " RectOffset 16 v1 0x0");
        for (const char* edge : {"m_Left", "m_Right", "m_Top", "m_Bottom"})
            expected.push_back(std::to_string(depth + 1) + " " + edge + " int 4 v1 0x0");
    };
    for (const char* name : {"m_Border", "m_Margin", "m_Padding", "m_Overflow"})
        offset(2, name);
    for (const std::string& line : reference(2, "m_Font", "PPtr<Font>"))
        expected.push_back(line);
    // In each pair of neighboring bools only the second carries 0x4000. The last three entries
    // leave the style and open the "offsets" vector, so its element has to be appended right after
    // them.
    for (const char* line :
         {"2 m_FontSize int 4 v1 0x0", "2 m_FontStyle int 4 v1 0x0", "2 m_Alignment int 4 v1 0x0",
          "2 m_WordWrap bool 1 v1 0x0", "2 m_RichText bool 1 v1 0x4000", "2 m_TextClipping int 4 v1 0x0",
          "2 m_ImagePosition int 4 v1 0x0", "2 m_ContentOffset Vector2f 8 v1 0x200000", "3 x float 4 v1 0x200000",
          "3 y float 4 v1 0x200000", "2 m_FixedWidth float 4 v1 0x0", "2 m_FixedHeight float 4 v1 0x0",
          "2 m_StretchWidth bool 1 v1 0x0", "2 m_StretchHeight bool 1 v1 0x4000", "1 offsets vector -1 v1 0x0",
          "2 Array Array -1 v1 array 0x0", "3 size int 4 v1 0x0"})
        expected.push_back(line);
    // The vector's element sits at depth 3, beside "size", with its edges at depth 4.
    offset(3, "data");
    // A script host gives these no offsets either.
    EXPECT_EQ(expected, Dump(true, "TreeNativeFields"));
    // Reached even when the comparison above fails, because EXPECT_EQ records the failure and
    // carries on where ASSERT_EQ would return.
    CleanupModule_IMGUI();
}

// The long name is checked in both places a reference type is named: a single field and the
// element of a vector.
TEST_F(TypeTreeValueTest, AReferenceTypeNameKeepsAClassNameOfAnyLength)
{
    std::string name = "Long";
    for (int i = 0; i < 49; ++i)
        name += "Name";
    // 4 characters plus 49 times 4 make 200. The name must match the fixture's class exactly, so a
    // wrong loop count stops the test here and not in a confusing mismatch of types.
    ASSERT_EQ(200u, name.size());
    const std::string type = "PPtr<$" + name + ">";
    const std::vector<std::string> expected = {
        "1 target " + type + " 12 v1 0x0", "2 m_FileID int 4 v1 0x1",       "2 m_PathID SInt64 8 v1 0x1",
        "1 targets vector -1 v1 0x0",      "2 Array Array -1 v1 array 0x0", "3 size int 4 v1 0x0",
        "3 data " + type + " 12 v1 0x0",   "4 m_FileID int 4 v1 0x1",       "4 m_PathID SInt64 8 v1 0x1",
    };
    EXPECT_EQ(expected, Dump(false, "LongNamedReferences"));
}
} // namespace
