#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A small tree: Base(MyClass) { m_Value(int) 4, m_Name(string) { Array(Array) { size(int), data(char) } } }
TypeTree MakeSampleTree()
{
    TypeTree tree;
    tree.AssignNameString(tree.Root(), "Base");
    tree.AssignTypeString(tree.Root(), "MyClass");
    TypeTreeIterator value = tree.AddChild(tree.Root());
    tree.AssignNameString(value, "m_Value");
    tree.AssignTypeString(value, "int");
    tree.NodeOf(value).m_ByteSize = 4;
    tree.NodeOf(value).m_Version = 3;
    TypeTreeIterator name = tree.AddChild(tree.Root());
    tree.AssignNameString(name, "m_Custom");
    tree.AssignTypeString(name, "string");
    tree.NodeOf(name).m_MetaFlag = kMetaChildAligned;
    TypeTreeIterator array = tree.AddChild(name);
    tree.AssignNameString(array, "Array");
    tree.AssignTypeString(array, "Array");
    tree.NodeOf(array).m_IsArray = 1;
    tree.NodeOf(array).m_MetaFlag = 0x4001;
    TypeTreeIterator size = tree.AddChild(array);
    tree.AssignNameString(size, "size");
    tree.AssignTypeString(size, "int");
    tree.NodeOf(size).m_ByteSize = 4;
    TypeTreeIterator data = tree.AddChild(array);
    tree.AssignNameString(data, "data");
    tree.AssignTypeString(data, "char");
    tree.NodeOf(data).m_ByteSize = 1;
    int counter = 0;
    RecalculateTypeTreeByteSize(tree, tree.Root(), counter);
    return tree;
}

bool SameNodesAndStrings(const TypeTree& a, const TypeTree& b)
{
    return a.GetNodeCount() == b.GetNodeCount() && a.StringBuffer().size() == b.StringBuffer().size()
           && memcmp(a.Nodes().data(), b.Nodes().data(), a.GetNodeCount() * sizeof(TypeTreeNode)) == 0
           && (a.StringBuffer().empty()
               || memcmp(a.StringBuffer().data(), b.StringBuffer().data(), a.StringBuffer().size()) == 0);
}

std::vector<uint8_t> Blob(const TypeTree& tree, bool swap)
{
    dynamic_array<uint8_t> bytes;
    tree.BlobWrite(bytes, swap);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ReadBlob(TypeTree& tree, const std::vector<uint8_t>& bytes, bool swap, size_t* consumed = nullptr)
{
    const uint8_t* cursor = bytes.data();
    const bool ok = tree.BlobRead(cursor, bytes.data() + bytes.size(), 17, swap);
    if (consumed)
        *consumed = size_t(cursor - bytes.data());
    return ok;
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value, bool swap)
{
    if (swap)
        value = __builtin_bswap32(value);
    memcpy(bytes.data() + at, &value, 4);
}
} // namespace

TEST(TypeTree, NewTreeHasOneNamelessRootWithDefaults)
{
    TypeTree tree;
    ASSERT_EQ(1u, tree.GetNodeCount());
    const TypeTreeNode& root = *tree.Root().GetNode();
    EXPECT_EQ(1, root.m_Version);
    EXPECT_EQ(0, root.m_Depth);
    EXPECT_EQ(-1, root.m_ByteSize);
    EXPECT_EQ(-1, root.m_Index);
    EXPECT_EQ(0u, root.m_MetaFlag);
    EXPECT_FALSE(tree.Root().Children());
    EXPECT_EQ(nullptr, tree.Root().Name());
    EXPECT_EQ(nullptr, tree.Root().Type());
    EXPECT_EQ(TypeTree::kNoByteOffset, tree.Root().ByteOffset());
}

TEST(TypeTree, CommonStringsResolveAtTheirFileFormatOffsets)
{
    const struct
    {
        const char* text;
        uint32_t offset;
    } cases[] = {{"AABB", 0}, {"Array", 49}, {"data", 106}, {"int", 222}, {"m_Script", 490}, {"size", 795},
        {"string", 840}, {"unsigned int", 934}, {"Gradient", 1042}};
    dynamic_array<char> buffer;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.offset | TypeTreeNode::kCommonStringBit, CreateString(c.text, buffer)) << c.text;
    }
    EXPECT_TRUE(buffer.empty());
    // Own strings are stored once, back to back.
    EXPECT_EQ(0u, CreateString("m_Custom", buffer));
    EXPECT_EQ(9u, CreateString("m_Other", buffer));
    EXPECT_EQ(0u, CreateString("m_Custom", buffer));
    EXPECT_EQ(17u, buffer.size());
}

TEST(TypeTree, NavigationFollowsDepthOrder)
{
    TypeTree tree = MakeSampleTree();
    TypeTreeIterator value = tree.Root().Children();
    ASSERT_TRUE(value);
    EXPECT_STREQ("m_Value", value.Name());
    EXPECT_EQ(Tavlo::CommonString::gLiteral_int, value.Type());
    TypeTreeIterator custom = value.Next();
    EXPECT_STREQ("m_Custom", custom.Name());
    EXPECT_FALSE(custom.Next());
    EXPECT_EQ(custom, value.Last());
    TypeTreeIterator data = custom.Children().Children().Next();
    EXPECT_STREQ("data", data.Name());
    EXPECT_EQ(custom.Children(), data.Father());
    EXPECT_FALSE(tree.Root().Father());
    EXPECT_EQ(2, GetTypeChildrenCount(tree.Root()));
    EXPECT_EQ(data, GetContainerElementType(custom));
}

TEST(TypeTree, RecalculateByteSizeNumbersInPreOrderAndArraysVary)
{
    TypeTree tree = MakeSampleTree();
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        EXPECT_EQ(int(i), tree.GetNode(i).m_Index);
    EXPECT_EQ(-1, tree.GetNode(3).m_ByteSize); // the array, although size and data are fixed
    EXPECT_EQ(-1, tree.GetNode(2).m_ByteSize);
    EXPECT_EQ(-1, tree.GetNode(0).m_ByteSize);
    EXPECT_EQ(4, tree.GetNode(1).m_ByteSize);
}

TEST(TypeTree, RecalculateByteSizeGivesMinusOneWhenTheSumLeavesTheInt32Range)
{
    // Stored child sizes summed in int wrapped to a negative (or small) parent size.
    const struct
    {
        int32_t first, second, expected;
    } cases[] = {
        {0x7FFFFFF0, 0x7FFFFFF0, -1}, // wraps in 32 bits
        {0x7FFFFFFF, 1, -1},          // one past the largest size
        {0x7FFFFFFE, 1, 0x7FFFFFFF},  // the largest size is kept
        {2147483000, 2147483000, -1},
    };
    for (const auto& c : cases)
    {
        TypeTree tree;
        for (int32_t size : {c.first, c.second})
        {
            TypeTreeIterator child = tree.AddChild(tree.Root());
            tree.NodeOf(child).m_ByteSize = size;
        }
        int counter = 0;
        RecalculateTypeTreeByteSize(tree, tree.Root(), counter);
        EXPECT_EQ(c.expected, tree.GetNode(0).m_ByteSize) << c.first << " + " << c.second;
    }
}

TEST(TypeTree, BlobRoundTripsInBothByteOrdersWithoutByteOffsets)
{
    TypeTree tree = MakeSampleTree();
    tree.AssignByteOffset(tree.Root().Children(), 8);
    for (bool swap : {false, true})
    {
        std::vector<uint8_t> bytes = Blob(tree, swap);
        ASSERT_EQ(8 + 24 * tree.GetNodeCount() + tree.StringBuffer().size(), bytes.size());
        const uint8_t countBytes[4] = {0, 0, 0, uint8_t(tree.GetNodeCount())};
        if (swap)
            EXPECT_EQ(0, memcmp(bytes.data(), countBytes, 4));
        else
            EXPECT_EQ(tree.GetNodeCount(), bytes[0]);
        TypeTree back;
        size_t consumed = 0;
        ASSERT_TRUE(ReadBlob(back, bytes, swap, &consumed));
        EXPECT_EQ(bytes.size(), consumed);
        EXPECT_TRUE(SameNodesAndStrings(tree, back));
        EXPECT_TRUE(back.ByteOffsets().empty());
        EXPECT_TRUE(IsStreamedBinaryCompatibleAndIndices(tree, back));
    }
}

TEST(TypeTree, TruncatedBlobIsRefusedAndTreeUnchanged)
{
    std::vector<uint8_t> bytes = Blob(MakeSampleTree(), false);
    TypeTree tree;
    const TypeTree before = tree;
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        EXPECT_FALSE(ReadBlob(tree, cut, false)) << length;
    }
    EXPECT_TRUE(SameNodesAndStrings(before, tree));
}

// A count whose 32-bit size product wraps must not pass the length check.
TEST(TypeTree, BlobNodeCountThatWrapsIn32BitsIsRefused)
{
    std::vector<uint8_t> bytes = Blob(MakeSampleTree(), false);
    Put32(bytes, 0, 0x0AAAAAABu, false); // 24 * N wraps to 8 in 32 bits
    TypeTree tree;
    EXPECT_FALSE(ReadBlob(tree, bytes, false));
    EXPECT_EQ(1u, tree.GetNodeCount());
}

TEST(TypeTree, BlobWithInconsistentNodesIsRefusedAndTreeUnchanged)
{
    const TypeTree sample = MakeSampleTree();
    const uint32_t stringSize = uint32_t(sample.StringBuffer().size());
    const size_t node1 = 8 + 24, node2 = 8 + 48;
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
        bool isByte;
    } cases[] = {
        {"own name reference at the end of the strings", node1 + 8, stringSize, false},
        {"own name reference far past the strings", node1 + 8, 0x7FFFFFF0u, false},
        {"common reference inside a common string", node1 + 4, 1u | TypeTreeNode::kCommonStringBit, false},
        {"common reference past the buffer", node1 + 4, 5000u | TypeTreeNode::kCommonStringBit, false},
        {"root not at depth 0", 8 + 2, 1, true},
        {"second root", node1 + 2, 0, true},
        {"depth jumps by two", node2 + 2, 3, true},
    };
    for (bool swap : {false, true})
    {
        for (const auto& c : cases)
        {
            std::vector<uint8_t> bytes = Blob(sample, swap);
            if (c.isByte)
                bytes[c.at] = uint8_t(c.value);
            else
                Put32(bytes, c.at, c.value, swap);
            TypeTree tree;
            EXPECT_FALSE(ReadBlob(tree, bytes, swap)) << c.what;
            EXPECT_EQ(1u, tree.GetNodeCount()) << c.what;
        }
    }
    // An own string without its terminator before the end of the buffer.
    std::vector<uint8_t> bytes = Blob(sample, false);
    bytes.back() = 'x';
    TypeTree tree;
    EXPECT_FALSE(ReadBlob(tree, bytes, false));
}

namespace
{
// Writes the older recursive form of a tree for a given format version.
struct RecursiveWriter
{
    int version;
    bool swap;
    std::vector<uint8_t> bytes;

    void Text(const char* text) { bytes.insert(bytes.end(), text, text + strlen(text) + 1); }
    void U32(uint32_t value)
    {
        if (swap)
            value = __builtin_bswap32(value);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
    }
    void Node(const char* type, const char* name, int size, int index, int isArray, int nodeVersion, uint32_t meta,
        uint32_t childCount)
    {
        Text(type);
        Text(name);
        U32(uint32_t(size));
        if (version == 2)
            U32(0xDEADBEEF);
        if (version != 3)
            U32(uint32_t(index));
        U32(0xAB00u | uint32_t(isArray)); // only the low byte counts
        U32(0x12340000u | uint32_t(nodeVersion)); // only the low 16 bits count
        if (version != 3)
            U32(meta);
        U32(childCount);
    }
};

std::vector<uint8_t> SampleRecursive(int version, bool swap)
{
    RecursiveWriter w{version, swap, {}};
    w.Node("MyClass", "Base", -1, 0, 0, 2, 0x8000, 2);
    w.Node("SInt32", "m_Value", 4, 1, 0, 1, 0, 0);
    w.Node("vector", "m_List", -1, 2, 0, 1, 0x8000, 1);
    w.Node("Array", "Array", -1, 3, 1, 1, 0x4000, 2);
    w.Node("int", "size", 4, 4, 0, 1, 0, 0);
    w.Node("UInt32", "data", 4, 5, 0, 1, 0, 0);
    return w.bytes;
}
} // namespace

TEST(TypeTree, RecursiveFormReadsVersions2And3And11InBothByteOrders)
{
    for (int version : {2, 3, 11})
    {
        for (bool swap : {false, true})
        {
            std::vector<uint8_t> bytes = SampleRecursive(version, swap);
            TypeTree tree;
            const uint8_t* cursor = bytes.data();
            ASSERT_TRUE(ReadTypeTree(tree, cursor, bytes.data() + bytes.size(), version, swap)) << version;
            EXPECT_EQ(bytes.data() + bytes.size(), cursor);
            ASSERT_EQ(6u, tree.GetNodeCount());
            const int depths[] = {0, 1, 1, 2, 3, 3};
            for (size_t i = 0; i < 6; ++i)
            {
                const TypeTreeNode& node = tree.GetNode(i);
                EXPECT_EQ(depths[i], node.m_Depth);
                EXPECT_EQ(version == 3 ? -1 : int(i), node.m_Index) << version << " node " << i;
            }
            EXPECT_EQ(version == 3 ? 0u : 0x8000u, tree.GetNode(0).m_MetaFlag);
            EXPECT_EQ(version == 3 ? 0u : 0x4000u, tree.GetNode(3).m_MetaFlag);
            EXPECT_EQ(2, tree.GetNode(0).m_Version);
            EXPECT_EQ(1, tree.GetNode(3).m_IsArray);
            EXPECT_EQ(4, tree.GetNode(1).m_ByteSize);
            EXPECT_STREQ("MyClass", tree.Root().Type());
            EXPECT_EQ(Tavlo::CommonString::gLiteral_int, TypeTreeIterator(&tree, 1).Type());
            EXPECT_EQ(Tavlo::CommonString::gLiteral_unsigned_int, TypeTreeIterator(&tree, 5).Type());
        }
    }
}

TEST(TypeTree, TruncatedRecursiveFormFailsAtEveryLength)
{
    std::vector<uint8_t> bytes = SampleRecursive(11, false);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A copy of exactly that length, so that ASan sees any read past it.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        TypeTree tree;
        const uint8_t* cursor = cut.data();
        EXPECT_FALSE(ReadTypeTree(tree, cursor, cut.data() + cut.size(), 11, false)) << length;
    }
}

class TypeTreeLog : public LogCaptureTest
{
};

TEST_F(TypeTreeLog, RecursiveFormRefusesTooManyChildrenAndTooDeepNesting)
{
    RecursiveWriter wide{11, false, {}};
    wide.Node("MyClass", "Base", -1, 0, 0, 1, 0, 5001);
    RecursiveWriter deep{11, false, {}};
    for (int level = 0; level < 51; ++level)
        deep.Node("Node", "n", -1, level, 0, 1, 0, level < 50 ? 1 : 0);
    RecursiveWriter deepest{11, false, {}};
    for (int level = 0; level < 50; ++level)
        deepest.Node("Node", "n", -1, level, 0, 1, 0, level < 49 ? 1 : 0);

    for (const std::vector<uint8_t>* bytes : {&wide.bytes, &deep.bytes})
    {
        m_Log.Clear();
        TypeTree tree;
        const uint8_t* cursor = bytes->data();
        EXPECT_FALSE(ReadTypeTree(tree, cursor, bytes->data() + bytes->size(), 11, false));
        ASSERT_EQ(1u, m_Log.Count());
        EXPECT_NE(std::string::npos, m_Log.Text().find("Fatal error while reading file. Header is invalid!"));
    }
    m_Log.Clear();
    TypeTree tree;
    const uint8_t* cursor = deepest.bytes.data();
    EXPECT_TRUE(ReadTypeTree(tree, cursor, deepest.bytes.data() + deepest.bytes.size(), 11, false));
    EXPECT_EQ(50u, tree.GetNodeCount());
    EXPECT_EQ(0u, m_Log.Count());
}

TEST(TypeTree, VersionedRecursiveFormReadsItsVersionWord)
{
    std::vector<uint8_t> body = SampleRecursive(3, true);
    std::vector<uint8_t> bytes = {0, 0, 0, 3};
    bytes.insert(bytes.end(), body.begin(), body.end());
    TypeTree tree;
    const uint8_t* cursor = bytes.data();
    ASSERT_TRUE(ReadVersionedTypeTreeFromVector(tree, cursor, bytes.data() + bytes.size(), true));
    EXPECT_EQ(6u, tree.GetNodeCount());
    EXPECT_EQ(-1, tree.GetNode(2).m_Index);

    TypeTree other = MakeSampleTree();
    const uint8_t* atEnd = bytes.data() + bytes.size();
    EXPECT_FALSE(ReadVersionedTypeTreeFromVector(other, atEnd, atEnd, true));
    EXPECT_EQ(1u, other.GetNodeCount());
}

TEST(TypeTree, CompatibilityLooksAtSizesVersionsNamesTypesAlignmentAndChildren)
{
    const TypeTree a = MakeSampleTree();
    struct Case
    {
        const char* what;
        void (*change)(TypeTree&);
        bool compatible;
    };
    const Case cases[] = {
        {"identical", [](TypeTree&) {}, true},
        {"other meta bits", [](TypeTree& t) { t.GetNode(1).m_MetaFlag |= 0x41 | kMetaChildAligned; }, true},
        {"array flag", [](TypeTree& t) { t.GetNode(1).m_IsArray = 1; }, true},
        {"index", [](TypeTree& t) { t.GetNode(1).m_Index = 9; }, true},
        {"align after", [](TypeTree& t) { t.GetNode(1).m_MetaFlag |= kMetaAlignAfter; }, false},
        {"child version", [](TypeTree& t) { t.GetNode(4).m_Version = 2; }, false},
        {"byte size", [](TypeTree& t) { t.GetNode(1).m_ByteSize = 8; }, false},
        {"name", [](TypeTree& t) { t.AssignNameString(TypeTreeIterator(&t, 1), "m_Other"); }, false},
        {"type", [](TypeTree& t) { t.AssignTypeString(TypeTreeIterator(&t, 1), "float"); }, false},
        {"extra trailing child",
            [](TypeTree& t) {
                TypeTreeIterator added = t.AddChild(TypeTreeIterator(&t, 3));
                t.AssignNameString(added, "extra");
            },
            false},
    };
    for (const Case& c : cases)
    {
        TypeTree b = a;
        c.change(b);
        EXPECT_EQ(c.compatible, IsStreamedBinaryCompatible(a, b)) << c.what;
        EXPECT_EQ(c.compatible, IsStreamedBinaryCompatible(b, a)) << c.what;
    }
    TypeTree b = a;
    b.GetNode(1).m_Index = 9;
    EXPECT_FALSE(IsStreamedBinaryCompatibleAndIndices(a, b));
    // Version is compared as 16-bit unsigned: equal bits are equal.
    TypeTree c = a;
    c.GetNode(1).m_Version = int16_t(0xFFFF);
    TypeTree d = a;
    d.GetNode(1).m_Version = -1;
    EXPECT_TRUE(IsStreamedBinaryCompatible(c, d));
}

TEST(TypeTree, AppendChildrenRangeCopiesChosenChildrenAndRenumbers)
{
    const TypeTree source = MakeSampleTree();
    TypeTree tree;
    tree.AppendChildrenRange(source.Root(), 1, 2, true);
    ASSERT_EQ(5u, tree.GetNodeCount());
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("m_Custom", tree.Root().Children().Name());
    EXPECT_EQ(1, tree.GetNode(1).m_Depth);
    EXPECT_EQ(3, tree.GetNode(3).m_Depth);
    EXPECT_EQ(4, tree.GetNode(4).m_Index);
    EXPECT_EQ(-1, tree.GetNode(0).m_ByteSize);

    TypeTree all;
    all.AppendChildren(source.Root());
    EXPECT_EQ(source.GetNodeCount(), all.GetNodeCount());
    EXPECT_EQ(0u, all.Root().GetNode()->m_NameStrOffset); // the root was not copied
}

TEST(TypeTree, PathLookupsAndPointerClassNames)
{
    TypeTree tree = MakeSampleTree();
    EXPECT_STREQ("data", FindAttributeInTypeTreeNoArrays(tree.Root(), "m_Custom.Array").Children().Next().Name());
    EXPECT_EQ(TypeTreeIterator(&tree, 3), FindAttributeInTypeTreeNoArrays(tree.Root(), "m_Custom.Array"));
    EXPECT_FALSE(FindAttributeInTypeTreeNoArrays(tree.Root(), "m_Nothing.Array"));
    EXPECT_FALSE(FindAttributeInTypeTreeNoArrays(tree.Root(), "m_Cust"));

    core::string path;
    GetTypePath(TypeTreeIterator(&tree, 3), path);
    EXPECT_STREQ(" ->  -> Base(MyClass) m_Custom(string) Array(Array) ", path.c_str());

    const struct
    {
        const char* type;
        const char* native;
        const char* script;
    } cases[] = {{"PPtr<Texture2D>", "Texture2D", ""}, {"PPtr<$MyScript>", "", "MyScript"}, {"PPtr<>", "", ""},
        {"PPtr<$>", "", ""}, {"vector", "", ""}};
    for (const auto& c : cases)
    {
        tree.AssignTypeString(TypeTreeIterator(&tree, 1), c.type);
        EXPECT_STREQ(c.native, ExtractPPtrClassName(TypeTreeIterator(&tree, 1)).c_str()) << c.type;
        EXPECT_STREQ(c.script, ExtractMonoPPtrClassName(TypeTreeIterator(&tree, 1)).c_str()) << c.type;
    }
}

TEST(TypeTree, DebugPrintIndentsChildrenAndShowsNodePositions)
{
    TypeTree tree = MakeSampleTree();
    core::string text;
    TypeTreeIterator(&tree, 2).DebugPrint(text, 0);
    EXPECT_STREQ("m_Custom Type:string ByteSize:-1 MetaFlag:32768 (node index: 2)\n"
                 "\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 3)\n"
                 "\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 4)\n"
                 "\t\tdata Type:char ByteSize:1 MetaFlag:0 (node index: 5)\n",
        text.c_str());
}
