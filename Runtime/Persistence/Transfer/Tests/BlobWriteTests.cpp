/*
 * Checks the bytes BlobWrite produces by writing small record trees and reading values back at
 * offsets worked out by hand. The records declare their fields in the order their Transfer visits
 * them, which lets a blob with 8-byte pointers be compared with sizeof and used in place as the
 * record itself. SourceTree supplies the shared input, and ReadAt picks single values out of the
 * result. The tests cover block placement, pointer width, byte swapping, appending after existing
 * bytes and folding of repeated data.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Persistence/Transfer/BlobWrite.h"

namespace
{
// Takes 8 bytes, 4 for the float, 1 for the flag and 3 of padding, which is the unit behind the
// leaf offsets in the tests below.
struct Leaf
{
    float value = 0;
    uint8_t flag = 0;
    static const char* GetTypeString() { return "Leaf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(flag, "flag");
    }
};

// Mixes sizes on purpose so that padding shows. With 8-byte pointers the fields lie at id 0, leaf
// 8, count 16, leaves 24, enabled 32, weight 40, inlineLeaf 48 and tail 56, 64 bytes in all.
// Reordering the fields changes the offsets the tests spell out.
struct BlobNode
{
    uint32_t id = 0;
    OffsetPtr<Leaf> leaf;
    uint32_t count = 0;
    OffsetPtr<Leaf> leaves;
    bool enabled = false;
    double weight = 0;
    Leaf inlineLeaf;
    int16_t tail = 0;
    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(leaf, "leaf");
        // The pointer alone does not tell how many leaves it reaches, so the count field is passed
        // along with it.
        TRANSFER_OFFSET_PTR_ARRAY(Leaf, leaves, count);
        transfer.Transfer(enabled, "enabled");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(inlineLeaf, "inlineLeaf");
        transfer.Transfer(tail, "tail");
    }
};

// One pointer is set and one stays null, so both kinds are seen in a single block.
struct BlobRoot
{
    OffsetPtr<BlobNode> node;
    OffsetPtr<BlobNode> missing;
    int32_t a = 0;
    static const char* GetTypeString() { return "Root"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(node, "node");
        transfer.Transfer(missing, "missing");
        transfer.Transfer(a, "a");
    }
};

// The target is a bare integer, not a record with a Transfer of its own.
struct PointerToInt
{
    OffsetPtr<int32_t> target;
    static const char* GetTypeString() { return "PointerToInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(target, "target");
    }
};

// Both pointers can be aimed at one object, which is what the folding test needs.
struct TwoPointers
{
    OffsetPtr<Leaf> first;
    OffsetPtr<Leaf> second;
    static const char* GetTypeString() { return "TwoPointers"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// A source tree made of ordinary objects that the offset pointers reach wherever they lie.
struct SourceTree
{
    Leaf single{1.5f, 7};
    Leaf many[3] = {{2.5f, 1}, {3.5f, 0}, {4.5f, 1}};
    BlobNode node;
    BlobRoot root;
    // The pointers refer to members of this same object, so the tree must outlive every write made
    // from it. root.missing is deliberately left unset.
    SourceTree()
    {
        node.id = 0xA1B2C3D4;
        node.leaf.Set(&single);
        node.count = 3;
        node.leaves.Set(many);
        node.enabled = true;
        node.weight = 0.25;
        node.inlineLeaf = Leaf{-1.0f, 9};
        node.tail = -5;
        root.node.Set(&node);
        root.a = 42;
    }
};

// Copies the bytes out, so the position need not be aligned for T. There is no range check:
// position plus sizeof(T) must lie within the blob.
template<class T>
T ReadAt(const BlobWrite::container& blob, size_t position)
{
    T value;
    memcpy(&value, blob.data() + position, sizeof(T));
    return value;
}
} // namespace

TEST(BlobWrite, PushesAlignedZeroFilledBlocksAndAimsPointersAtTheNextOne)
{
    // A 20-byte root becomes 32 bytes; a 12-byte child aligned to 8 follows at 32.
    BlobWrite::container blob(kMemTempAlloc);
    BlobWrite writer(blob, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
    const int source = 0;
    writer.Push(32, &source, 16);
    EXPECT_EQ(32u, blob.size());
    writer.TransferPtrImpl(false, nullptr, 8); // a null pointer at 0 holds 0 and appends nothing
    BlobWrite::ReduceCopyData reduce{};
    // The target is taken to be the current end of the blob, 32, before any child exists. The
    // stored value is relative to the pointer's own position, so it is 32 - 8 = 24.
    writer.TransferPtrImpl(true, &reduce, 8); // at 8
    EXPECT_EQ(32u, blob.size());
    // 32 is already a multiple of 8, so the child starts there without padding. Its 12 bytes are
    // not rounded up, which gives 44.
    writer.Push(12, &source, 8);
    EXPECT_EQ(44u, blob.size());
    EXPECT_EQ(0, ReadAt<int64_t>(blob, 0));
    EXPECT_EQ(32 - 8, ReadAt<int64_t>(blob, 8));
    EXPECT_EQ(8u, reduce.ptrPosition);
    EXPECT_EQ(32u, reduce.dataStart);
    EXPECT_EQ(32u, reduce.blobSize);
    // Bytes 0 to 15 hold the two pointers checked above; everything after them must still be zero.
    for (size_t i = 16; i < blob.size(); ++i)
        EXPECT_EQ(0, blob[i]) << i;
    // One Pop for each Push brings the context depth back to 0.
    writer.Pop();
    writer.Pop();
    EXPECT_EQ(0u, writer.GetContextDepth());
}

TEST(BlobWrite, RecordTreeIsUsableInPlaceWithTheInMemoryLayout)
{
    SourceTree tree;
    // These equalities are what make the cast to BlobRoot further down meaningful: the computed
    // layout has to agree with the compiler's.
    EXPECT_EQ(sizeof(BlobNode), GetBlobLayout(tree.node, true).size);
    EXPECT_EQ(alignof(BlobNode), GetBlobLayout(tree.node, true).alignment);
    EXPECT_EQ(sizeof(Leaf), GetBlobLayout(tree.single, true).size);

    BlobWrite::container blob(kMemTempAlloc);
    BlobWrite writer(blob, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
    writer.Transfer(tree.root, kTransferNameIdentifierBase);
    // Transfer does its own pushing and popping, so the depth is back at 0 when it returns.
    EXPECT_EQ(0u, writer.GetContextDepth());

    // BlobRoot (24 -> 32), the node at 32 (aligned 8), then depth first: its leaf, its leaf array.
    EXPECT_EQ(32 - 0, ReadAt<int64_t>(blob, 0));
    EXPECT_EQ(0, ReadAt<int64_t>(blob, 8));
    // With a 64-byte node the single leaf starts at 96 and the array at 104, and three leaves of 8
    // bytes end the blob at 128.
    const size_t leafStart = 32 + sizeof(BlobNode);
    const size_t arrayStart = leafStart + sizeof(Leaf);
    EXPECT_EQ(arrayStart + 3 * sizeof(Leaf), blob.size());

    // Copied to another 16-aligned address, the blob is the record tree.
    std::vector<uint8_t> moved(blob.size() + 16);
    // Rounds up to the next multiple of 16. An address with remainder 8 moves on by 8, and one
    // with remainder 0 stays, thanks to the outer modulo. The 16 extra bytes in the vector leave
    // room for the shift.
    uint8_t* at = moved.data() + (16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16;
    memcpy(at, blob.data(), blob.size());
    const BlobRoot& root = *reinterpret_cast<const BlobRoot*>(at);
    EXPECT_EQ(42, root.a);
    EXPECT_TRUE(root.missing.IsNull());
    // Works at the new address because each pointer holds a distance from itself, not an absolute
    // address.
    const BlobNode& node = *root.node;
    EXPECT_EQ(at + 32, reinterpret_cast<const uint8_t*>(&node));
    EXPECT_EQ(0xA1B2C3D4u, node.id);
    EXPECT_EQ(1.5f, node.leaf->value);
    EXPECT_EQ(7, node.leaf->flag);
    ASSERT_EQ(3u, node.count);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tree.many[i].value, node.leaves[i].value);
        EXPECT_EQ(tree.many[i].flag, node.leaves[i].flag);
    }
    EXPECT_TRUE(node.enabled);
    EXPECT_EQ(0.25, node.weight);
    EXPECT_EQ(-1.0f, node.inlineLeaf.value);
    EXPECT_EQ(9, node.inlineLeaf.flag);
    EXPECT_EQ(-5, node.tail);
}

TEST(BlobWrite, PointerWidthFollowsThePlatform)
{
    // Of the values listed, just -2, 19, 24 and 25 give 8-byte pointers; the neighbours and
    // out-of-range numbers guard the edges of that choice.
    const struct
    {
        int platform;
        bool wide;
    } cases[] = {{-3, false}, {-2, true}, {-1, false}, {0, false},  {2, false},  {19, true},
                 {20, false}, {24, true}, {25, true},  {26, false}, {100, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.wide, BlobWrite::IsBuildTarget64BitBlob(BuildTargetPlatform(c.platform))) << c.platform;

    SourceTree tree;
    // One platform of each width writes the same source tree, so the differences come from the
    // pointer size alone.
    for (const int platform : {19, 2})
    {
        SCOPED_TRACE(platform);
        const bool wide = platform == 19;
        BlobWrite::container blob(kMemTempAlloc);
        BlobWrite writer(blob, kNoTransferInstructionFlags, BuildTargetPlatform(platform));
        writer.Transfer(tree.root, kTransferNameIdentifierBase);
        // BlobRoot: two pointers and an int, 20 or 12 bytes, pushed as 32 or 16.
        const size_t nodeStart = wide ? 32 : 16;
        if (wide)
        {
            // The pointer sits at offset 0, so its relative value equals the node's position.
            EXPECT_EQ(int64_t(nodeStart), ReadAt<int64_t>(blob, 0));
            EXPECT_EQ(42, ReadAt<int32_t>(blob, 16));
        }
        else
        {
            EXPECT_EQ(int32_t(nodeStart), ReadAt<int32_t>(blob, 0));
            // The null pointer is the second 4-byte slot, which moves the integer to 8.
            EXPECT_EQ(0, ReadAt<int32_t>(blob, 4));
            EXPECT_EQ(42, ReadAt<int32_t>(blob, 8));
        }
        // BlobNode with 4-byte pointers: id 0, leaf 4, count 8, leaves 12, enabled 16, weight 24,
        // inlineLeaf 32, tail 40: 48 bytes in all (aligned 8 by the double).
        const size_t nodeSize = GetBlobLayout(tree.node, wide).size;
        EXPECT_EQ(wide ? sizeof(BlobNode) : 48u, nodeSize);
        EXPECT_EQ(0xA1B2C3D4u, ReadAt<uint32_t>(blob, nodeStart));
        EXPECT_EQ(0.25, ReadAt<double>(blob, nodeStart + (wide ? 40 : 24)));
        EXPECT_EQ(-5, ReadAt<int16_t>(blob, nodeStart + (wide ? 56 : 40)));
        EXPECT_EQ(3u, ReadAt<uint32_t>(blob, nodeStart + (wide ? 16 : 8)));
        // Four leaves follow the node, the single one and the array of three: 32 + 64 + 32 = 128
        // bytes wide, or 16 + 48 + 32 = 96 narrow.
        EXPECT_EQ(nodeStart + nodeSize + 4 * sizeof(Leaf), blob.size());
    }
}

TEST(BlobWrite, SwappedBlobReversesValuesAndPointers)
{
    int32_t value = 0x01020304;
    PointerToInt root;
    root.target.Set(&value);
    BlobWrite::container blob(kMemTempAlloc);
    BlobWrite writer(blob, kTransferSwapEndian, BuildTargetPlatform(2));
    writer.Transfer(root, kTransferNameIdentifierBase);
    // The 4-byte pointer is padded to a 16-byte block, so the integer lies at 16 and the pointer
    // holds 0x10. Both appear with their highest byte first.
    const std::vector<uint8_t> expected = {0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(expected, std::vector<uint8_t>(blob.begin(), blob.end()));

    SourceTree tree;
    BlobWrite::container wide(kMemTempAlloc);
    BlobWrite wideWriter(wide, kTransferSwapEndian, kBuildNoTargetPlatform);
    wideWriter.Transfer(tree.root, kTransferNameIdentifierBase);
    EXPECT_EQ(__builtin_bswap64(32), ReadAt<uint64_t>(wide, 0));
    EXPECT_EQ(__builtin_bswap32(0xA1B2C3D4u), ReadAt<uint32_t>(wide, 32));
    // The tail is at 56 within the node, which starts at 32. It is swapped as a 16-bit value:
    // 0xFFFB becomes 0xFBFF.
    EXPECT_EQ(__builtin_bswap16(uint16_t(-5)), ReadAt<uint16_t>(wide, 32 + 56));
}

TEST(BlobWrite, AppendsAfterExistingBytesAndFoldsCopiesOnlyWhenAsked)
{
    Leaf same{2.0f, 3};
    TwoPointers root;
    root.first.Set(&same);
    root.second.Set(&same);
    for (const bool reduce : {false, true})
    {
        SCOPED_TRACE(reduce);
        BlobWrite::container blob(kMemTempAlloc);
        // Five bytes already present force the writer to align: the root goes to 16, the next
        // multiple of 16, and not to 5.
        blob.resize_initialized(5, 0xEE);
        BlobWrite writer(blob, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
        writer.SetReduceCopy(reduce);
        writer.Transfer(root, kTransferNameIdentifierBase);
        EXPECT_EQ(0xEE, blob[4]);
        // BlobRoot at 16 (16 bytes), first leaf at 32; the second either its own copy at 40 or the first.
        EXPECT_EQ(32 - 16, ReadAt<int64_t>(blob, 16));
        // The second pointer lies at 24. Folded, it reaches back to the leaf at 32 and holds 8;
        // unfolded, it reaches a second copy at 40 and holds 16. Folding saves the 8 bytes of that
        // copy.
        EXPECT_EQ(reduce ? 32 - 24 : 40 - 24, ReadAt<int64_t>(blob, 24));
        EXPECT_EQ(reduce ? 40u : 48u, blob.size());
    }
}

// The same three platforms give false without the blob flag and true with it, so the platform has
// no influence on these answers.
TEST(BlobWrite, BlobificationIsAskedOfTheFlagsNotThePlatform)
{
    for (const int platform : {-2, 2, 19})
    {
        EXPECT_FALSE(
            BlobWrite::DoesBuildTargetSupportBlobification(BuildTargetPlatform(platform), kNoTransferInstructionFlags));
        EXPECT_TRUE(BlobWrite::DoesBuildTargetSupportBlobification(BuildTargetPlatform(platform), kTransferBlobData));
    }
}
