/*
 * Drives a dtNavMesh directly to check how off-mesh connections attach to ground polygons and let
 * go of them while tiles and connections come and go. Each test starts from an empty mesh, adds
 * tiles with AddTile and connections with Connect, then walks the mesh's link lists to see that
 * both sides agree. A connection keeps a polygon reference and a link for each attached end, and
 * polygons keep links into the connection, so every change has to update both. The later tests
 * cover the change stamp, the order of iteration and the distance at which an end attaches.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// Two 16 x 16 tiles side by side along x, four cells of 4 a side each, flat at height 0.
class OffMeshConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The allocator is set before the mesh is made and reset only after it is freed in
        // TearDown, so each block goes back to the functions that supplied it.
        dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
        m_Mesh = dtAllocNavMesh();
        ASSERT_NE(nullptr, m_Mesh);
        // The first value, 16, has to match the tiles AddTile writes: four cells of 4 a side.
        const dtNavMeshParams params = {16.0f, 2.0f, 0.5f, 0.4f, 0.25f};
        ASSERT_EQ(kNavSuccess, m_Mesh->init(params));
    }
    void TearDown() override
    {
        dtFreeNavMesh(m_Mesh);
        dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // The mesh reads blocks in place: the test keeps every one alive.
    dtNavRef AddTile(int tileX)
    {
        NavMeshGridTile grid;
        grid.tileX = tileX;
        grid.cellsX = grid.cellsZ = 4;
        grid.cellSize = 4.0f;
        // The origin follows the tile index, so tile 0 covers x from 0 to 16 and tile 1 from 16 to
        // 32.
        grid.originX = 16.0f * float(tileX);
        m_Blocks.push_back(WriteNavMeshGridTile(grid));
        dtNavRef ref = 0;
        // ASSERT needs a function returning void, so a failure here is only recorded and the
        // caller carries on with ref.
        EXPECT_EQ(kNavSuccess, m_Mesh->addTile(m_Blocks.back().data(), int(m_Blocks.back().size()), 0, 0, &ref));
        return ref;
    }
    dtNavRef Connect(float startX, float endX, uint8_t direction, uint32_t userId = 0)
    {
        // Heights stay 0, level with the tiles. The x values most tests pass (2, 6, 10, 14, 18)
        // are the middles of 4-wide cells, well away from cell borders. Direction 0 is one way and
        // 1 is both ways.
        dtOffMeshConnectionParams params = {};
        params.startPos[0] = startX;
        params.startPos[2] = 6.0f;
        params.endPos[0] = endX;
        params.endPos[2] = 6.0f;
        params.radius = 0.5f;
        params.costModifier = -1.0f;
        params.direction = direction;
        params.flags = 1;
        params.userId = userId;
        return m_Mesh->addOffMeshConnection(params);
    }
    // The connection's own links as (edge, polygon) pairs.
    std::vector<std::pair<int, dtNavRef>> ConnectionLinks(dtNavRef connection) const
    {
        std::vector<std::pair<int, dtNavRef>> links;
        // Links are chained by index, with -1 as the end. Edge 0 belongs to the start of the
        // connection and edge 1 to its end.
        for (const dtLink* l = m_Mesh->getFirstLink(connection); l != nullptr;
             l = l->next != -1 ? &m_Mesh->getLink(l->next) : nullptr)
            links.emplace_back(l->edge, l->ref);
        return links;
    }
    // Links of polygons into the connection, and whether every link anywhere reaches something alive.
    int LinksInto(dtNavRef connection, bool& allAlive) const
    {
        // The result covers polygons only; the connections' own links are checked below but not
        // counted. allAlive is set afresh on each call and speaks for the whole mesh, whichever
        // connection is asked about.
        int into = 0;
        allAlive = true;
        for (int t = 0; t < m_Mesh->getMaxTiles(); ++t)
        {
            const dtMeshTile* tile = m_Mesh->getTile(t);
            // A slot without a header holds no tile, as after removeTile, and has no polygons to
            // walk.
            if (tile->header == nullptr)
                continue;
            for (int p = 0; p < tile->header->polygonCount; ++p)
                for (int l = tile->firstLink[p]; l != -1; l = m_Mesh->getLink(l).next)
                {
                    allAlive = allAlive && m_Mesh->isValidPolyRef(m_Mesh->getLink(l).ref);
                    into += m_Mesh->getLink(l).ref == connection ? 1 : 0;
                }
        }
        // A connection's link has to be alive and also name the polygon recorded for the same end,
        // so a link and polyRefs that disagree clear allAlive too.
        for (const dtOffMeshConnection* c = m_Mesh->getFirstOffMeshConnection(); c != nullptr;
             c = m_Mesh->getNextOffMeshConnection(c))
            for (int l = c->firstLink; l != -1; l = m_Mesh->getLink(l).next)
                allAlive = allAlive && m_Mesh->isValidPolyRef(m_Mesh->getLink(l).ref) &&
                           c->polyRefs[m_Mesh->getLink(l).edge & 1] == m_Mesh->getLink(l).ref;
        return into;
    }
    bool InTile(dtNavRef poly, dtNavRef tile) const
    {
        // The index alone would also match an earlier tile that had used the same slot; the salt
        // tells the two apart.
        return poly != 0 && dtRefTileIndex(poly) == dtRefTileIndex(tile) && dtRefSalt(poly) == dtRefSalt(tile);
    }

    dtNavMesh* m_Mesh = nullptr;
    // A deque leaves its elements in place as it grows. Blocks are kept even after their tile is
    // removed, and TearDown frees the mesh before this member is destroyed.
    std::deque<std::vector<uint8_t>> m_Blocks;
};

TEST_F(OffMeshConnectionTest, AnEndWaitsForItsTileAttachesWhenItArrivesAndLetsGoWhenItLeaves)
{
    // A one-way connection kept its link into a removed tile at its far end, and so never attached
    // to the tile that came back there; and an end never attached to a tile beyond the tiles loaded
    // before it, the box query still keeping to the old tile bounds.
    const dtNavRef left = AddTile(0);
    // Each pass starts with the left tile alone, since the end of the loop removes both the
    // connection and the right tile.
    for (uint8_t direction : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(direction == 0 ? "one way" : "both ways");
        const dtNavRef c = Connect(14.0f, 18.0f, direction);
        ASSERT_NE(0u, c);
        const dtOffMeshConnection* record = m_Mesh->getOffMeshConnectionByRef(c);
        EXPECT_TRUE(InTile(record->polyRefs[0], left));
        EXPECT_EQ(0u, record->polyRefs[1]) << "no ground under the end yet";
        EXPECT_EQ(1u, ConnectionLinks(c).size());

        const dtNavRef right = AddTile(1);
        // The record is fetched again by reference after each tile change, so no check rests on a
        // pointer held across one.
        record = m_Mesh->getOffMeshConnectionByRef(c);
        EXPECT_TRUE(InTile(record->polyRefs[1], right));
        EXPECT_EQ(2u, ConnectionLinks(c).size());
        bool alive = false;
        // One way, only the polygon under the start (x 14) leads into the connection. Both ways,
        // the one under the end (x 18) does too, which makes 2.
        EXPECT_EQ(direction == 0 ? 1 : 2, LinksInto(c, alive));

        ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(right, nullptr, nullptr));
        record = m_Mesh->getOffMeshConnectionByRef(c);
        EXPECT_TRUE(InTile(record->polyRefs[0], left));
        EXPECT_EQ(0u, record->polyRefs[1]);
        // pos holds the start's x, y, z and then the end's, so index 3 is the end's x.
        EXPECT_EQ(18.0f, record->pos[3]) << "an unattached end is where it was given";
        ASSERT_EQ(1u, ConnectionLinks(c).size());
        EXPECT_EQ(0, ConnectionLinks(c)[0].first);
        EXPECT_EQ(1, LinksInto(c, alive));
        EXPECT_TRUE(alive);

        const dtNavRef back = AddTile(1);
        record = m_Mesh->getOffMeshConnectionByRef(c);
        EXPECT_TRUE(InTile(record->polyRefs[1], back)) << "attached again to the tile that came back";
        EXPECT_EQ(2u, ConnectionLinks(c).size());
        // Called only for its second result; the count is not used.
        LinksInto(c, alive);
        EXPECT_TRUE(alive);

        ASSERT_EQ(kNavSuccess, m_Mesh->removeOffMeshConnection(c));
        EXPECT_EQ(0, LinksInto(c, alive));
        EXPECT_TRUE(alive);
        ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(back, nullptr, nullptr));
    }
}

TEST_F(OffMeshConnectionTest, AConnectionRemovedWhileItsTileIsReplacedLeavesNoLinkInEither)
{
    AddTile(0);
    AddTile(1);
    for (uint8_t direction : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(direction == 0 ? "one way" : "both ways");
        const dtNavRef c = Connect(14.0f, 18.0f, direction);
        ASSERT_NE(0u, c);
        // The tile is looked up in each pass because the AddTile below replaced it in the pass
        // before, so a reference kept from the start would be out of date.
        ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(m_Mesh->getTileRefAt(0, 1, 0), nullptr, nullptr));
        // The connection goes while its far end has no tile. The tile added next must not pick it
        // up again.
        ASSERT_EQ(kNavSuccess, m_Mesh->removeOffMeshConnection(c));
        const dtNavRef replaced = AddTile(1);
        bool alive = false;
        EXPECT_EQ(0, LinksInto(c, alive));
        EXPECT_TRUE(alive);
        EXPECT_EQ(nullptr, m_Mesh->getFirstOffMeshConnection());
        EXPECT_NE(0u, replaced);
    }
}

} // namespace

// Declared outside the unnamed namespace, where it would be a type private to this source file and
// could not be the one a declaration elsewhere names.
struct dtNavMeshTestAccess
{
    static void SetChangeStamp(dtNavMesh& mesh, uint32_t stamp) { mesh.m_ChangeStamp = stamp; }
};

namespace
{
// A stamp of 0 would read as "never changed" to whoever keeps one: every kind of change steps over
// it when the stamp wraps, and counts on from 1.
TEST_F(OffMeshConnectionTest, TheChangeStampWrapsPastZeroOnEveryKindOfChange)
{
    AddTile(0);
    const struct
    {
        const char* name;
        std::function<void(dtNavRef)> change;
    } changes[] = {
        {"add", [&](dtNavRef) { ASSERT_NE(0u, Connect(10.0f, 14.0f, 0)); }},
        {"flags", [&](dtNavRef c) { ASSERT_EQ(kNavSuccess, m_Mesh->setOffMeshConnectionFlags(c, 3)); }},
        {"cost", [&](dtNavRef c) { ASSERT_EQ(kNavSuccess, m_Mesh->setOffMeshConnectionCostModifier(c, 2.0f)); }},
        {"remove", [&](dtNavRef c) { ASSERT_EQ(kNavSuccess, m_Mesh->removeOffMeshConnection(c)); }},
    };
    const struct
    {
        // The first step is a plain count up to the largest value. In the second, 0xFFFFFFFF + 1
        // overflows to 0, which is skipped, giving 1.
        uint32_t before, after;
    } steps[] = {{0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1u}};
    for (const auto& c : changes)
        for (const auto& step : steps)
        {
            SCOPED_TRACE(testing::Message() << c.name << " from " << step.before);
            const dtNavRef connection = Connect(2.0f, 6.0f, 1);
            ASSERT_NE(0u, connection);
            // Set after Connect, because adding a connection advances the stamp itself; the other
            // way round, the change under test would start one too far on.
            dtNavMeshTestAccess::SetChangeStamp(*m_Mesh, step.before);
            c.change(connection);
            EXPECT_EQ(step.after, m_Mesh->getChangeStamp());
        }
}

TEST_F(OffMeshConnectionTest, IterationListsEachLiveConnectionOnceAndEveryChangeAdvancesTheStamp)
{
    EXPECT_EQ(0u, Connect(2.0f, 6.0f, 1)) << "no tile, no connection";
    // Read after the refused Connect and still expected to be 1, the lowest value a stamp takes.
    const uint32_t start = m_Mesh->getChangeStamp();
    EXPECT_EQ(1u, start);
    AddTile(0);
    EXPECT_EQ(start, m_Mesh->getChangeStamp()) << "tiles do not change the stamp";

    const dtNavRef a = Connect(2.0f, 6.0f, 1, 10), b = Connect(6.0f, 10.0f, 0, 20), c = Connect(10.0f, 14.0f, 1, 30);
    ASSERT_TRUE(a != 0 && b != 0 && c != 0);
    EXPECT_EQ(start + 3, m_Mesh->getChangeStamp());
    const auto listed = [&]
    {
        std::vector<uint32_t> ids;
        for (const dtOffMeshConnection* o = m_Mesh->getFirstOffMeshConnection(); o != nullptr;
             o = m_Mesh->getNextOffMeshConnection(o))
            ids.push_back(o->userId);
        return ids;
    };
    EXPECT_EQ((std::vector<uint32_t>{30, 20, 10}), listed()) << "newest first";
    EXPECT_EQ(nullptr, m_Mesh->getNextOffMeshConnection(nullptr));

    ASSERT_EQ(kNavSuccess, m_Mesh->setOffMeshConnectionFlags(b, 0));
    ASSERT_EQ(kNavSuccess, m_Mesh->setOffMeshConnectionCostModifier(b, -5.0f));
    EXPECT_EQ(-1.0f, m_Mesh->getOffMeshConnectionByRef(b)->costModifier);
    // Three adds and two setters make 5. Setting the cost counts even though -5 is stored as -1.
    EXPECT_EQ(start + 5, m_Mesh->getChangeStamp());
    // Writing through this pointer leaves the stamp alone: the removal below brings it to start +
    // 6, with nothing counted for the new userId.
    m_Mesh->getOffMeshConnectionUnsafe(b)->userId = 21;
    // The sum changes only the upper bits of b's reference, which is enough for the lookup to
    // refuse it.
    EXPECT_EQ(nullptr, m_Mesh->getOffMeshConnectionUnsafe(b + (dtNavRef(1) << 48)));

    ASSERT_EQ(kNavSuccess, m_Mesh->removeOffMeshConnection(b));
    EXPECT_EQ(start + 6, m_Mesh->getChangeStamp());
    EXPECT_EQ(kNavFailure | kNavInvalidParam, m_Mesh->removeOffMeshConnection(b)) << "its salt moved on";
    EXPECT_EQ((std::vector<uint32_t>{30, 10}), listed());

    m_Mesh->clearAllOffMeshConnection();
    EXPECT_EQ(start + 6, m_Mesh->getChangeStamp()) << "clearing does not change the stamp";
    EXPECT_TRUE(listed().empty());
    bool alive = false;
    // The two calls may run in either order and both write alive. That does not matter, as each
    // checks the whole mesh and nothing changes between them.
    EXPECT_EQ(0, LinksInto(a, alive) + LinksInto(c, alive));
    EXPECT_TRUE(alive);
    EXPECT_EQ(nullptr, m_Mesh->getOffMeshConnectionByRef(a));
    EXPECT_EQ(nullptr, m_Mesh->getOffMeshConnectionByRef(c));

    const dtNavRef again = Connect(2.0f, 6.0f, 1, 40);
    ASSERT_NE(0u, again);
    // A reference held from before the clearing must not come to mean the new connection.
    EXPECT_NE(a, again);
    EXPECT_EQ((std::vector<uint32_t>{40}), listed());
}

TEST_F(OffMeshConnectionTest, AnEndAttachesWithinTheAgentRadiusOfTheMeshAndOnlyThere)
{
    AddTile(0); // x from 0 to 16; the agent radius is 0.5
    const struct
    {
        float endX;
        bool attached;
    } cases[] = {{16.0f + 0.99f * 0.5f, true}, {16.0f + 1.01f * 0.5f, false}};
    // With the mesh ending at 16, the ends lie at 16.495 and 16.505, just inside and just outside
    // the radius of 0.5.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.endX);
        const dtNavRef ref = Connect(14.0f, c.endX, 1);
        ASSERT_NE(0u, ref);
        const dtOffMeshConnection* record = m_Mesh->getOffMeshConnectionByRef(ref);
        EXPECT_NE(0u, record->polyRefs[0]);
        EXPECT_EQ(c.attached, record->polyRefs[1] != 0);
        if (c.attached)
        {
            EXPECT_FLOAT_EQ(16.0f, record->pos[3]) << "snapped onto the tile's edge";
        }
        // The start at x 14 attaches in both cases, so a refused end leaves one link and the
        // connection itself still exists.
        EXPECT_EQ(c.attached ? 2u : 1u, ConnectionLinks(ref).size());
        ASSERT_EQ(kNavSuccess, m_Mesh->removeOffMeshConnection(ref));
    }
}
} // namespace
