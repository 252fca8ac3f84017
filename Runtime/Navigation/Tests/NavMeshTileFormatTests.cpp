/*
 * Builds tiles in memory with WriteNavMeshGridTile, edits their raw bytes, and checks what the
 * byte swaps, addTile and queryPolygonsInTile make of them. One test turns a block to the foreign
 * order and back, then tries header-only blocks whose stated size is right or off by one. The
 * other compares a search of a tile without a tree with one whose tree is a single node. Both
 * install the custom allocator before the first mesh is made and reset it after the last is freed,
 * so a mesh is released by the functions that allocated it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// The pointer views the vector's own bytes, so writes change the block, and a resize can
// invalidate it; callers fetch it anew each time.
dtTileHeader* HeaderIn(std::vector<uint8_t>& block)
{
    return reinterpret_cast<dtTileHeader*>(block.data());
}

TEST(NavMeshTileFormat, TheForeignOrderReversesEveryHeaderWordAndTheEmptyBlockIsSeventyTwoBytes)
{
    // A block a byte shorter than the empty header was refused as a bad parameter rather than as a
    // length that does not match its counts.
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = 2;
    const std::vector<uint8_t> native = [&]
    {
        std::vector<uint8_t> block = WriteNavMeshGridTile(grid);
        // Four different bytes make a reversal visible: in this word at bytes 16 to 19, byte 16
        // goes from 0x44 to 0x11.
        HeaderIn(block)->reserved = 0x11223344u;
        return block;
    }();
    std::vector<uint8_t> block = native;
    // The data swap relies on the header's counts, so it runs while the header is native: before
    // the header swap here, after it on the way back.
    ASSERT_TRUE(dtNavMeshDataSwapEndian(block.data(), int(block.size())));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(block.data(), int(block.size())));
    // 'D' 'N' 'A' 'V' from the first byte, version 16 in the last byte of its word.
    EXPECT_EQ((std::vector<uint8_t>{'D', 'N', 'A', 'V', 0, 0, 0, 16}),
              std::vector<uint8_t>(block.begin(), block.begin() + 8));
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}),
              std::vector<uint8_t>(block.begin() + 16, block.begin() + 20));
    for (int word = 0; word < 18; ++word)
        for (int byte = 0; byte < 4; ++byte)
            EXPECT_EQ(native[size_t(word * 4 + byte)], block[size_t(word * 4 + 3 - byte)]) << word;
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(block.data(), int(block.size())));
    ASSERT_TRUE(dtNavMeshDataSwapEndian(block.data(), int(block.size())));
    EXPECT_EQ(native, block);

    std::vector<uint8_t> empty(sizeof(dtTileHeader), 0);
    HeaderIn(empty)->magic = kNavMeshMagic;
    HeaderIn(empty)->version = kNavMeshVersion;
    const struct
    {
        const char* name;
        int delta;
        bool accepted;
    } sizes[] = {{"exact", 0, true}, {"a byte short", -1, false}, {"a byte long", 1, false}};
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> sized = empty;
        // With delta -1 the buffer still holds all 72 bytes while 71 are stated, so the refusal
        // rests on the size argument alone.
        sized.resize(size_t(int(sized.size()) + s.delta + 1)); // room for a byte more than is said
        const int size = int(empty.size()) + s.delta;
        EXPECT_EQ(s.accepted, dtNavMeshDataSwapEndian(sized.data(), size));
        dtNavMesh* mesh = dtAllocNavMesh();
        const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_EQ(kNavSuccess, mesh->init(params));
        dtNavRef ref = 0;
        // The status is compared whole, so kNavFailure joined with kNavInvalidParam would not
        // pass.
        EXPECT_EQ(s.accepted ? kNavSuccess : kNavFailure, mesh->addTile(sized.data(), size, 0, 0, &ref));
        EXPECT_EQ(s.accepted ? 1 : 0, mesh->getTileCount());
        if (s.accepted)
        {
            EXPECT_EQ(0, mesh->getTileByRef(ref)->header->polygonCount);
        }
        dtFreeNavMesh(mesh);
    }
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}

class CollectPolygons : public dtQueryCallback
{
public:
    void processPolygons(const dtMeshTile*, const dtNavRef*, const dtPoly* const*, int count) override
    {
        // Summing makes the total independent of how many batches the polygons arrive in.
        found += count;
    }
    int found = 0;
};

TEST(NavMeshTileFormat, ATreeOfOneNodeYieldsNothingAndNoTreeIsSearchedPolygonByPolygon)
{
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = 2;
    grid.withTree = false;
    const std::vector<uint8_t> untreed = WriteNavMeshGridTile(grid);
    ASSERT_EQ(0, reinterpret_cast<const dtTileHeader*>(untreed.data())->bvNodeCount);
    // The same tile with one leaf over everything, holding polygon 0.
    std::vector<uint8_t> oneNode = untreed;
    // The bounds span the full 16-bit range, so an empty result cannot come from the query box
    // missing the node.
    dtTileBVNode leaf = {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, 0};
    oneNode.resize(oneNode.size() + sizeof(leaf));
    memcpy(oneNode.data() + untreed.size(), &leaf, sizeof(leaf));
    // The count must rise with the appended bytes, or the block's length would no longer match its
    // header.
    HeaderIn(oneNode)->bvNodeCount = 1;

    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    for (const std::vector<uint8_t>* block : {&untreed, static_cast<const std::vector<uint8_t>*>(&oneNode)})
    {
        dtNavMesh* mesh = dtAllocNavMesh();
        const dtNavMeshParams params = {2.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_EQ(kNavSuccess, mesh->init(params));
        dtNavRef ref = 0;
        ASSERT_EQ(kNavSuccess, mesh->addTile(block->data(), int(block->size()), 0, 0, &ref));
        const float qmin[3] = {-1, -1, -1}, qmax[3] = {3, 1, 3};
        CollectPolygons collect;
        mesh->queryPolygonsInTile(mesh->getTileByRef(ref), qmin, qmax, &collect);
        // Without a tree, all 2 x 2 cells inside the box are reported, one polygon each; with the
        // single node, none.
        EXPECT_EQ(block == &untreed ? 4 : 0, collect.found);
        dtFreeNavMesh(mesh);
    }
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}
} // namespace
