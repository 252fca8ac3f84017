/*
 * Loads a three by three block of tiles into a navigation mesh again and again, refusing a
 * different allocation each round. A first round with nothing refused counts the allocations and
 * records the full set of links; the later rounds refuse call 1, call 2 and so on up to that
 * count. The hooks share static counters, which have to be reset before each mesh is made.
 */
#include <gtest/gtest.h>

#include <deque>
#include <tuple>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// Hooks that refuse one chosen allocation (counted over alloc and realloc alike) and count the live
// blocks, so a refused allocation must leave nothing behind.
int s_AllocationCalls = 0;
int s_RefusedCall = -1;
int s_LiveAllocations = 0;
bool Refuse()
{
    // Counting starts at 1, so a refused call of -1 never matches. The count keeps rising after a
    // match, so a round refuses one call at most and later ones go through.
    return ++s_AllocationCalls == s_RefusedCall;
}
void* RefusingAlloc(int size)
{
    if (Refuse())
        return nullptr;
    void* p = TavloDetourAlloc(size);
    s_LiveAllocations += p != nullptr ? 1 : 0;
    return p;
}
void RefusingFree(void* p)
{
    s_LiveAllocations -= p != nullptr ? 1 : 0;
    TavloDetourFree(p);
}
void* RefusingRealloc(void* p, int size)
{
    // The old block is neither freed nor uncounted on refusal; it still belongs to the caller, who
    // has to free it for the count to return to zero.
    if (Refuse())
        return nullptr;
    void* moved = TavloDetourRealloc(p, size);
    // Only a realloc from null makes a new live block; growing or moving one leaves the count
    // alone.
    s_LiveAllocations += p == nullptr && moved != nullptr ? 1 : 0;
    return moved;
}

using LinkList = std::vector<std::tuple<dtNavRef, dtNavRef, int, int, int, int>>;

// Every link of every tile: owner, target, edge, side and covered part.
LinkList AllLinks(const dtNavMesh& mesh)
{
    // Links are listed by tile slot, polygon and chain order, so comparing two lists also notices
    // a chain that was reordered.
    LinkList links;
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polygonCount; ++p)
            for (int l = tile->firstLink[p]; l != -1; l = mesh.getLink(l).next)
            {
                const dtLink& link = mesh.getLink(l);
                links.emplace_back(mesh.getPolyRefBase(tile) | dtNavRef(p), link.ref, link.edge, link.side, link.bmin,
                                   link.bmax);
            }
    }
    return links;
}

TEST(NavMeshAllocation, EveryRefusedAllocationOfANineTileLoadFailsCleanlyOrOnlyLeavesLinksOut)
{
    std::deque<std::vector<uint8_t>> blocks;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            NavMeshGridTile grid;
            grid.tileX = x;
            grid.tileY = y;
            grid.cellsX = grid.cellsZ = 2;
            grid.cellSize = 8.0f;
            // Two cells of 8 make a tile 16 wide, so origins at 0, 16 and 32 let neighbours share
            // borders.
            grid.originX = 16.0f * float(x);
            grid.originZ = 16.0f * float(y);
            blocks.push_back(WriteNavMeshGridTile(grid));
        }
    const dtNavMeshParams params = {16.0f, 2.0f, 0.5f, 0.4f, 0.25f};
    // The temporary allocation hooks pass straight through, so those calls are neither refused nor
    // counted.
    dtAllocSetCustom(RefusingAlloc, RefusingFree, TavloDetourAllocTemp, TavloDetourFreeTemp, RefusingRealloc);

    int total = 0, refusedTiles = 0;
    LinkList complete;
    // The total is still 0 in the first round, so the test for round 0 is what lets the loop
    // start.
    for (int refused = 0; refused == 0 || refused <= total; ++refused)
    {
        SCOPED_TRACE(testing::Message() << "allocation " << refused << " of " << total << " refused");
        s_AllocationCalls = 0;
        s_RefusedCall = refused == 0 ? -1 : refused;
        s_LiveAllocations = 0;
        dtNavMesh* mesh = dtAllocNavMesh();
        if (mesh == nullptr)
        {
            EXPECT_EQ(1, refused);
            EXPECT_EQ(0, s_LiveAllocations);
            continue;
        }
        const dtStatusCode init = mesh->init(params);
        int failures = dtStatusFailed(init) ? 1 : 0;
        if (dtStatusFailed(init))
        {
            EXPECT_EQ(kNavFailure | kNavOutOfMemory, init);
        }
        for (size_t i = 0; i < blocks.size() && !dtStatusFailed(init); ++i)
        {
            // Taken before each tile, since a refusal must leave the links of the tiles already
            // added untouched.
            const LinkList before = AllLinks(*mesh);
            const int tiles = mesh->getTileCount();
            const dtStatusCode status = mesh->addTile(blocks[i].data(), int(blocks[i].size()), 0, 0, nullptr);
            if (dtStatusSucceed(status))
                continue;
            ++failures;
            ++refusedTiles;
            EXPECT_EQ(kNavFailure | kNavOutOfMemory, status);
            EXPECT_EQ(tiles, mesh->getTileCount());
            // Undoes the row by row fill: block 5 is x 2, y 1.
            EXPECT_EQ(nullptr, mesh->getTileAt(0, int(i % 3), int(i / 3)));
            EXPECT_EQ(before, AllLinks(*mesh)) << "a refused tile leaves the links as they were";
        }
        const LinkList links = AllLinks(*mesh);
        for (const auto& link : links)
            EXPECT_TRUE(mesh->isValidPolyRef(std::get<1>(link)));
        if (refused == 0)
        {
            total = s_AllocationCalls;
            complete = links;
            EXPECT_EQ(9, mesh->getTileCount());
        }
        else
        {
            EXPECT_LE(failures, 1) << "one refusal fails one step at most";
            // A refused link pool leaves links out and nothing else; a refused tile leaves its links out.
            EXPECT_LE(links.size(), complete.size());
        }
        dtFreeNavMesh(mesh);
        EXPECT_EQ(0, s_LiveAllocations) << "everything made was freed";
    }
    EXPECT_GT(total, 10);
    // Each tile's link heads, and the tile pool growing to 4, 8 and 16 at the 1st, 5th and 9th tile.
    EXPECT_EQ(9 + 3, refusedTiles);
    // Comes after the last mesh is freed, so that its blocks go back through the hooks that
    // counted them.
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}
} // namespace
