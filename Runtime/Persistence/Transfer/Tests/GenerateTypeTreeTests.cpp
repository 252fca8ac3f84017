/*
 * Generates type trees from small objects and compares them node by node with expected lists. The
 * fields are visited by the same kind of Transfer template that serves reading and writing, but
 * here each call describes a field instead of moving its value. Nodes are listed depth first, so a
 * position in an expected list is also the index handed to TypeTreeIterator. Further tests check
 * byte offsets, the numbering when unindexed fields are skipped, and that a tree survives being
 * written and read back.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"

namespace
{
struct TwoInts
{
    int32_t a = 0;
    int32_t b = 0;
    static const char* GetTypeString() { return "TwoInts"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// The string has no fixed length, so this record's size is reported as -1 although x alone would
// be 4.
struct Inner
{
    float x = 0;
    core::string label;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(label, "label");
    }
};

// Gathers one field of each kind whose description differs: basic, nested, vector, map, typeless
// bytes and streamed resource. The expected list and the hard-coded node indices in the tests
// below depend on this exact order.
struct Mixed
{
    bool flag = false;
    int64_t big = 0;
    Inner inner;
    std::vector<uint8_t> bytes;
    std::map<int32_t, float> table;
    uint32_t blobSize = 0;
    StreamingInfo stream;
    static const char* GetTypeString() { return "Mixed"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Turns up as version 3 on the root node; nodes that set nothing have version 1.
        transfer.SetVersion(3);
        transfer.Transfer(flag, "flag");
        // Align adds no node. It marks the field just transferred, so flag carries kMetaAlignAfter
        // and the root kMetaChildAligned.
        transfer.Align();
        transfer.Transfer(big, "big", TransferMetaFlags(0x41));
        transfer.Transfer(inner, "inner");
        transfer.Transfer(bytes, "bytes");
        // The flag passes down to the whole subtree, nodes 13 to 18 in the expected list.
        transfer.Transfer(table, "table", kMetaUnindexed);
        transfer.TransferTypeless(&blobSize, "blob");
        // No buffer is needed, since only the shape is recorded. Together with the call before it
        // this gives the blob node with its size and data children.
        transfer.TransferTypelessData(blobSize, nullptr);
        // Described by the offset, size and path of the StreamingInfo, the same three values
        // StreamedBinaryWrite stores.
        transfer.TransferResourceImage(kResourceImageStream, "stream", stream, nullptr, 0);
    }
};

// One expected node. A size of -1 stands for a length that varies, and index is the running number
// a node gets, or -1 if it gets none.
struct GoldenNode
{
    int depth;
    const char* name;
    const char* type;
    int size;
    int version;
    uint32_t meta;
    int index;
    bool isArray;
};

void ExpectNodes(const TypeTree& tree, const std::vector<GoldenNode>& golden)
{
    // A fatal check, because the loop below indexes the tree by the length of the golden list. It
    // leaves this function only; the calling test carries on.
    ASSERT_EQ(golden.size(), tree.GetNodeCount());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        const GoldenNode& g = golden[i];
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = *it.GetNode();
        EXPECT_EQ(g.depth, n.m_Depth) << i;
        EXPECT_STREQ(g.name, it.Name()) << i;
        EXPECT_STREQ(g.type, it.Type()) << i;
        EXPECT_EQ(g.size, n.m_ByteSize) << i << " " << g.name;
        EXPECT_EQ(g.version, n.m_Version) << i;
        EXPECT_EQ(g.meta, n.m_MetaFlag) << i << " " << g.name;
        EXPECT_EQ(g.index, n.m_Index) << i << " " << g.name;
        EXPECT_EQ(g.isArray, n.m_IsArray != 0) << i;
    }
}
} // namespace

TEST(GenerateTypeTree, TwoIntsGiveRootOfEightWithNumberedFieldsAndOffsets)
{
    TwoInts object;
    TypeTree tree;
    GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
    // The root's 8 bytes are the sum of its two 4-byte fields, and the second field starts at
    // offset 4.
    ExpectNodes(tree, {{0, "Base", "TwoInts", 8, 1, 0, 0, false}, {1, "a", "int", 4, 1, 0, 1, false},
                          {1, "b", "int", 4, 1, 0, 2, false}});
    EXPECT_EQ(0u, tree.Root().ByteOffset());
    EXPECT_EQ(0u, TypeTreeIterator(&tree, 1).ByteOffset());
    EXPECT_EQ(4u, TypeTreeIterator(&tree, 2).ByteOffset());
    // Common strings are recognised by address.
    EXPECT_EQ(Tavlo::CommonString::gLiteral_int, TypeTreeIterator(&tree, 1).Type());
    EXPECT_EQ(Tavlo::CommonString::gLiteral_Base, tree.Root().Name());
}

TEST(GenerateTypeTree, EveryFieldKindHasItsStoredShape)
{
    Mixed object;
    TypeTree tree;
    GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
    // A marks a node followed by alignment, and C marks each ancestor of such a node. That is why
    // bytes has C through its Array, while table, with no aligned node inside, has just U. Unlike
    // U, A is not handed down to children. The pair is 8 because its int and float are both fixed
    // at 4.
    const uint32_t A = kMetaAlignAfter, C = kMetaChildAligned, U = kMetaUnindexed;
    ExpectNodes(tree, {
                          {0, "Base", "Mixed", -1, 3, C, 0, false},
                          {1, "flag", "bool", 1, 1, A, 1, false},
                          {1, "big", "SInt64", 8, 1, 0x41, 2, false},
                          {1, "inner", "Inner", -1, 1, C, 3, false},
                          {2, "x", "float", 4, 1, 0, 4, false},
                          {2, "label", "string", -1, 1, C, 5, false},
                          {3, "Array", "Array", -1, 1, 1 | A, 6, true},
                          {4, "size", "int", 4, 1, 1, 7, false},
                          {4, "data", "char", 1, 1, 1, 8, false},
                          {1, "bytes", "vector", -1, 1, C, 9, false},
                          {2, "Array", "Array", -1, 1, A, 10, true},
                          {3, "size", "int", 4, 1, 0, 11, false},
                          {3, "data", "UInt8", 1, 1, 0, 12, false},
                          {1, "table", "map", -1, 1, U, 13, false},
                          {2, "Array", "Array", -1, 1, U, 14, true},
                          {3, "size", "int", 4, 1, U, 15, false},
                          {3, "data", "pair", 8, 1, U, 16, false},
                          {4, "first", "int", 4, 1, U, 17, false},
                          {4, "second", "float", 4, 1, U, 18, false},
                          {1, "blob", "TypelessData", -1, 1, A, 19, true},
                          {2, "size", "int", 4, 1, 0, 20, false},
                          {2, "data", "UInt8", 1, 1, 0, 21, false},
                          {1, "stream", "StreamingInfo", -1, 1, C, 22, false},
                          {2, "offset", "unsigned int", 4, 1, 0, 23, false},
                          {2, "size", "unsigned int", 4, 1, 0, 24, false},
                          {2, "path", "string", -1, 1, C, 25, false},
                          {3, "Array", "Array", -1, 1, 1 | A, 26, true},
                          {4, "size", "int", 4, 1, 1, 27, false},
                          {4, "data", "char", 1, 1, 1, 28, false},
                      });
    const char* base = reinterpret_cast<const char*>(&object);
    // Offsets count from the start of the whole object, not from the record that holds the field,
    // so x is measured from Mixed and not from Inner.
    EXPECT_EQ(uint32_t(reinterpret_cast<const char*>(&object.inner.x) - base), TypeTreeIterator(&tree, 4).ByteOffset());
    EXPECT_EQ(uint32_t(reinterpret_cast<const char*>(&object.stream.size) - base), TypeTreeIterator(&tree, 24).ByteOffset());
    // Array elements stand for all elements and lie nowhere in the object.
    EXPECT_EQ(TypeTree::kNoByteOffset, TypeTreeIterator(&tree, 12).ByteOffset());
    // Node 20 is the size entry of the typeless blob, which has no offset either.
    EXPECT_EQ(TypeTree::kNoByteOffset, TypeTreeIterator(&tree, 20).ByteOffset());
}

TEST(GenerateTypeTree, SkipUnindexedLeavesUnindexedSubtreesUnnumbered)
{
    Mixed object;
    TypeTree tree;
    GenerateTypeTree(object, tree, kTransferSkipUnindexed);
    // These are the table node and its five descendants.
    for (size_t i = 13; i <= 18; ++i)
        EXPECT_EQ(-1, tree.GetNode(i).m_Index) << i;
    // The last node before the skipped subtree keeps its number. The next one, at position 19,
    // gets 13, and the last, at 28, gets 22, each lower by the six nodes left out.
    EXPECT_EQ(12, tree.GetNode(12).m_Index);
    EXPECT_EQ(13, tree.GetNode(19).m_Index); // numbering continues without gaps
    EXPECT_EQ(22, tree.GetNode(28).m_Index);
}

namespace
{
// A script component stand-in: its managed fields live in a separate block.
struct ScriptInstance
{
    int32_t hidden = 0;
    float speed = 0;
};

// Its three fields lie in three different places: inside the object, in the separate instance
// block, and in neither. Both pointers are dereferenced by Transfer, so they must be set before a
// tree is generated.
struct FakeBehaviour
{
    int32_t enabled = 1;
    ScriptInstance* instance = nullptr;
    int32_t* outside = nullptr;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(instance->speed, "speed");
        transfer.Transfer(*outside, "outside");
    }
};
} // namespace

TEST(GenerateTypeTree, ScriptInstanceFieldsGetOffsetsMarkedWithBit31)
{
    ScriptInstance instance;
    int32_t outside = 0;
    FakeBehaviour behaviour;
    behaviour.instance = &instance;
    behaviour.outside = &outside;
    TypeTree tree;
    // Start and size of both blocks are passed so that a field's address can be matched to the
    // block containing it.
    GenerateTypeTree(behaviour, tree, kNoTransferInstructionFlags, int(sizeof(behaviour)), &instance, int(sizeof(instance)));
    EXPECT_EQ(0u, TypeTreeIterator(&tree, 1).ByteOffset());
    // speed follows a 4-byte integer, so its offset is 4 within the instance block and is recorded
    // as 0x80000004. The top bit keeps it apart from offset 4 in the object itself.
    EXPECT_EQ(0x80000000u | uint32_t(offsetof(ScriptInstance, speed)), TypeTreeIterator(&tree, 2).ByteOffset());
    // This integer is a local of the test, outside both blocks, so no offset can be given.
    EXPECT_EQ(TypeTree::kNoByteOffset, TypeTreeIterator(&tree, 3).ByteOffset());
}

TEST(GenerateTypeTree, GeneratedTreeSurvivesTheBlobFormAndStaysCompatible)
{
    Mixed object;
    TypeTree tree;
    GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
    // Writing and reading use the same swap setting, so both byte orders have to restore an equal
    // tree, indices included.
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> bytes;
        WriteTypeTree(tree, bytes, swap);
        TypeTree back;
        const uint8_t* cursor = bytes.data();
        ASSERT_TRUE(ReadTypeTree(back, cursor, bytes.data() + bytes.size(), 22, swap));
        EXPECT_TRUE(IsStreamedBinaryCompatibleAndIndices(tree, back));
    }
    TwoInts other;
    TypeTree otherTree;
    GenerateTypeTree(other, otherTree, kNoTransferInstructionFlags);
    // The counterpart to the checks above: a tree with other fields must be refused, which shows
    // that the comparison can fail.
    EXPECT_FALSE(IsStreamedBinaryCompatible(tree, otherTree));
}
