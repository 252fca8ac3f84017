/*
 * Exercises the navigation mesh and its query object through hand-built grid tiles, comparing
 * results with literal values or with geometry simple enough to work out by hand. The shared
 * fixture installs counting allocation hooks, makes a mesh under them, and on the way out frees
 * the query and the mesh before it checks that the block count is back to zero. Tests build a grid
 * description, have the tile writer turn it into a byte block, add the block to the mesh and form
 * polygon references by OR-ing a polygon index into the tile's base reference. The mesh reads most
 * blocks in place, so they have to outlive it. Later tests damage blocks on purpose and expect a
 * status code and an unchanged mesh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// Hooks that count live blocks, so that every test ends with everything it made freed.
std::atomic<int> s_LiveBlocks{0};
// Counts a block only when the allocation succeeded, matching CountingFree, which ignores null. A
// failed allocation therefore leaves the balance alone.
void* CountingAlloc(int size)
{
    void* p = TavloDetourAlloc(size);
    if (p != nullptr)
        ++s_LiveBlocks;
    return p;
}
void CountingFree(void* p)
{
    if (p != nullptr)
        --s_LiveBlocks;
    TavloDetourFree(p);
}
void* CountingRealloc(void* p, int size)
{
    // Resizing a live block keeps the count, because one block is still alive whether or not it
    // moved. Only a resize that starts from null makes a new block, and it counts only if it
    // succeeded.
    void* moved = TavloDetourRealloc(p, size);
    if (p == nullptr && moved != nullptr)
        ++s_LiveBlocks;
    return moved;
}

// Each test gets its own mesh, and a query object only if it asks for one. The mesh and the query
// are released by TearDown, the tile blocks later by the fixture's destructor.
class NavMeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_LiveBlocks = 0;
        // The hooks go in before the mesh is made. If the mesh were allocated first, its blocks
        // would be freed through the counter without having been counted, and the balance would go
        // negative.
        dtAllocSetCustom(CountingAlloc, CountingFree, TavloDetourAllocTemp, TavloDetourFreeTemp, CountingRealloc);
        m_Mesh = dtAllocNavMesh();
        ASSERT_NE(nullptr, m_Mesh);
        const dtNavMeshParams params = {16.0f, 2.0f, 0.5f, 0.4f, 0.25f};
        ASSERT_EQ(kNavSuccess, m_Mesh->init(params));
    }
    void TearDown() override
    {
        // The query was made for this mesh, so it goes first. The pointer is still null in tests
        // that never called Query(). The hooks are reset only after both frees and the check, so
        // that these frees are counted.
        dtFreeNavMeshQuery(m_Query);
        dtFreeNavMesh(m_Mesh);
        EXPECT_EQ(0, s_LiveBlocks.load()) << "navigation blocks left alive";
        dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // Adds a block the mesh reads in place: the test keeps it alive.
    dtStatusCode Add(const std::vector<uint8_t>& block, int layer = 0, dtNavRef* ref = nullptr)
    {
        // The block is copied into the deque and the mesh gets the address of that copy, so the
        // caller may pass a temporary. A refused block stays in the deque too, which does no harm.
        m_Blocks.push_back(block);
        return m_Mesh->addTile(m_Blocks.back().data(), int(m_Blocks.back().size()), 0, layer, ref);
    }
    // Makes the query on first use and hands back the same one afterwards, so the node count
    // matters only in the first call of a test.
    dtNavMeshQuery& Query(int nodes = 2048)
    {
        if (m_Query == nullptr)
            m_Query = dtAllocNavMeshQuery(m_Mesh, nodes);
        return *m_Query;
    }

    dtNavMesh* m_Mesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
    // A deque, because push_back leaves references to its existing elements valid; the bytes the
    // mesh points at stay where they are as more tiles are added.
    std::deque<std::vector<uint8_t>> m_Blocks;
};

NavMeshGridTile Grid(int cellsX, int cellsZ)
{
    NavMeshGridTile grid;
    grid.cellsX = cellsX;
    grid.cellsZ = cellsZ;
    return grid;
}

TEST(NavMeshReferences, PackSaltTileKindAndIndexAndHashAsStored)
{
    // The fields can be read off the hex digits: salt 2 sits in the top 16 bits, tile 3 starts at
    // bit 20, the kind at bit 16 and index 5 fills the low 16. The polygon kind adds nothing here,
    // while the off-mesh kind sets bit 16.
    EXPECT_EQ(0x0002000000300005ull, dtEncodeRef(2, 3, kRefKindPolygon, 5));
    EXPECT_EQ(0x0001000000010007ull, dtEncodeRef(1, 0, kRefKindOffMesh, 7));
    EXPECT_EQ(0xF247489D15612874ull, dtHashRef(0x0002000000300005ull));
    // A bucket is the low ten bits of the hash: the hash ends in 0x2874, and 0x2874 & 0x3FF is
    // 0x74, which is 116.
    EXPECT_EQ(116u, dtHashRef(0x0002000000300005ull) & 1023u);
}

TEST_F(NavMeshTest, TileCoordinatesFallIntoTheirBuckets)
{
    // The expected buckets are literal, so a change to the hash shows up here. The negative
    // coordinate matters as well: it has to give a bucket that can index a table, not a negative
    // remainder.
    const struct
    {
        int x, y, bucket;
    } cases[] = {{0, 0, 0}, {1, 0, 835}, {0, 1, 65}, {-1, 0, 189}};
    for (const auto& c : cases)
        EXPECT_EQ(c.bucket, m_Mesh->computeTileHash(c.x, c.y)) << c.x << "," << c.y;
    int x = 0, y = 0;
    // Converting a float outside int's range is undefined in C++, so the location has to be
    // limited before the conversion. The limit is 2^24 either way, up to which a float holds every
    // whole number exactly.
    const float far[3] = {1e30f, 0.0f, -1e30f};
    m_Mesh->calcTileLoc(far, &x, &y);
    EXPECT_EQ(16777216, x);
    EXPECT_EQ(-16777216, y);
}

TEST_F(NavMeshTest, ReferencesStopValidatingWhenTheirTileGoesEvenIfTheSlotIsReused)
{
    const std::vector<uint8_t> block = WriteNavMeshGridTile(Grid(2, 2));
    dtNavRef first = 0;
    ASSERT_EQ(kNavSuccess, Add(block, 0, &first));
    // The base reference has a zero index field, so OR-ing in 3 names the last of the four
    // polygons of a 2 x 2 grid. Adding one gives index 4, the first that does not exist.
    const dtNavRef poly = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(first)) | 3;
    EXPECT_TRUE(m_Mesh->isValidPolyRef(poly));
    EXPECT_FALSE(m_Mesh->isValidPolyRef(poly + 1)) << "polygon index past the count";
    const uint8_t* handedBack = nullptr;
    int size = 0;
    ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(first, &handedBack, &size));
    EXPECT_EQ(m_Blocks.back().data(), handedBack) << "the caller keeps a block the mesh does not own";
    EXPECT_EQ(int(block.size()), size);
    EXPECT_FALSE(m_Mesh->isValidPolyRef(poly));
    // The same tile reference cannot be used twice: the first removal made it stale, so the second
    // one is an invalid parameter and not a crash or the removal of some later tile.
    EXPECT_EQ(kNavFailure | kNavInvalidParam, m_Mesh->removeTile(first, nullptr, nullptr));

    dtNavRef second = 0;
    ASSERT_EQ(kNavSuccess, Add(block, 0, &second));
    EXPECT_EQ(dtRefTileIndex(first), dtRefTileIndex(second)) << "the freed slot is reused";
    // The new tile has the same slot and the same polygon indices as the old one, so the salt is
    // the only part of a reference that tells them apart.
    EXPECT_EQ(dtRefSalt(first) + 1, dtRefSalt(second));
    EXPECT_FALSE(m_Mesh->isValidPolyRef(poly));
    EXPECT_TRUE(m_Mesh->isValidPolyRef(m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(second)) | 3));
}

// A reference of 0 means "none", and salt 0 with tile 0 and polygon 0 would encode to exactly
// that. The salt therefore has to skip zero when it wraps.
TEST_F(NavMeshTest, ASlotsSaltWrapsToOneNeverZero)
{
    const std::vector<uint8_t> block = WriteNavMeshGridTile(Grid(1, 1));
    // One stored copy serves all the rounds. Going through Add() would push another copy of the
    // block for each of the 65535 tiles.
    m_Blocks.push_back(block);
    dtNavRef ref = 0;
    // The first tile in the slot has salt 1 and each removal moves it on by one, so the tile of
    // the last round carries 65535. The add after the loop then has to come out as 1.
    for (int i = 0; i < 65535; ++i)
    {
        ASSERT_EQ(kNavSuccess, m_Mesh->addTile(m_Blocks.back().data(), int(block.size()), 0, 0, &ref));
        ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(ref, nullptr, nullptr));
    }
    EXPECT_EQ(0xFFFFu, dtRefSalt(ref));
    ASSERT_EQ(kNavSuccess, m_Mesh->addTile(m_Blocks.back().data(), int(block.size()), 0, 0, &ref));
    EXPECT_EQ(1u, dtRefSalt(ref));
}

TEST_F(NavMeshTest, OneTilePerCoordinateAndLayerAndOwnedDataIsFreedOnRemoval)
{
    const std::vector<uint8_t> block = WriteNavMeshGridTile(Grid(2, 1));
    ASSERT_EQ(kNavSuccess, Add(block, 0));
    EXPECT_EQ(kNavFailure, Add(block, 0)) << "a second tile of the layer at the coordinate";
    dtNavRef other = 0;
    ASSERT_EQ(kNavSuccess, Add(block, 1, &other));
    const dtMeshTile* tiles[4];
    EXPECT_EQ(2, m_Mesh->getTilesAt(0, 0, tiles, 4));
    // The result is the number of tiles written, not the number present: two tiles share the
    // coordinate, but a capacity of 1 returns 1.
    EXPECT_EQ(1, m_Mesh->getTilesAt(0, 0, tiles, 1));
    EXPECT_EQ(2, m_Mesh->getTileCount());

    // Allocated through dtAlloc, so the counting hooks see it. If removeTile did not free this
    // block, TearDown would find one still alive.
    uint8_t* owned = static_cast<uint8_t*>(dtAlloc(int(block.size())));
    memcpy(owned, block.data(), block.size());
    dtNavRef ownedRef = 0;
    ASSERT_EQ(kNavSuccess, m_Mesh->addTile(owned, int(block.size()), kTileFreeData, 2, &ownedRef));
    // Both outputs start with values that cannot be mistaken for the result, so the null and the
    // zero below prove that removeTile wrote them. A block the mesh has freed must not be handed
    // back.
    const uint8_t* handedBack = owned;
    int size = -1;
    ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(ownedRef, &handedBack, &size));
    EXPECT_EQ(nullptr, handedBack);
    EXPECT_EQ(0, size);
}

TEST_F(NavMeshTest, InternalLinksRunInEdgeOrderAndGeometryListsNeighboursPerEdge)
{
    // A plus shape: the middle cell has neighbours on all four edges.
    NavMeshGridTile grid = Grid(3, 3);
    grid.walkable = [](int i, int j) { return i == 1 || j == 1; };
    dtNavRef tileRef = 0;
    ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(grid), 0, &tileRef));
    const dtNavRef base = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(tileRef));
    const dtNavRef middle = base | dtNavRef(NavMeshGridPolygon(grid, 1, 1));
    std::vector<int> edges;
    std::vector<dtNavRef> reached;
    // A polygon's links form a chain of indices into the mesh's links, ended by -1. The index has
    // to be tested before getLink is called with it.
    for (const dtLink* link = m_Mesh->getFirstLink(middle); link != nullptr;
         link = link->next != -1 ? &m_Mesh->getLink(link->next) : nullptr)
    {
        edges.push_back(link->edge);
        reached.push_back(link->ref);
        EXPECT_EQ(kLinkInternal, link->side);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), edges);
    // Listed in edge order, which runs round the cell as -x, +z, +x, -z. From cell (1, 1) that
    // reaches (0, 1), (1, 2), (2, 1) and (1, 0).
    const dtNavRef expected[4] = {
        base | dtNavRef(NavMeshGridPolygon(grid, 0, 1)), base | dtNavRef(NavMeshGridPolygon(grid, 1, 2)),
        base | dtNavRef(NavMeshGridPolygon(grid, 2, 1)), base | dtNavRef(NavMeshGridPolygon(grid, 1, 0))};
    EXPECT_EQ(std::vector<dtNavRef>(expected, expected + 4), reached);
    // Sized for the largest polygon, six vertices of three floats each. The neighbour array has a
    // fixed stride of 2 per edge, so edge e starts at e * 2, and a slot without a neighbour holds
    // 0.
    float verts[18];
    dtNavRef neighbours[6 * 2];
    ASSERT_EQ(4, m_Mesh->getPolyGeometry(middle, verts, neighbours, 2));
    for (int e = 0; e < 4; ++e)
    {
        EXPECT_EQ(expected[e], neighbours[e * 2]);
        EXPECT_EQ(0u, neighbours[e * 2 + 1]);
    }
    // A corner cell's edge on the tile border is external and never linked.
    const dtNavRef corner = base | dtNavRef(NavMeshGridPolygon(grid, 0, 1));
    // Cell (0, 1) is the arm of the plus on the -x side. Its single link leads to the middle: one
    // edge lies on the tile border and the other two face cells that are not walkable.
    int links = 0;
    for (const dtLink* link = m_Mesh->getFirstLink(corner); link != nullptr;
         link = link->next != -1 ? &m_Mesh->getLink(link->next) : nullptr)
        ++links;
    EXPECT_EQ(1, links);
}

namespace
{
// Holds copies of a link's fields, so a list stays readable after the mesh has changed its links.
struct BorderLink
{
    dtNavRef ref;
    int edge;
    int side;
    int bmin;
    int bmax;
};

std::vector<BorderLink> BorderLinks(const dtNavMesh& mesh, dtNavRef poly)
{
    std::vector<BorderLink> links;
    for (const dtLink* link = mesh.getFirstLink(poly); link != nullptr;
         link = link->next != -1 ? &mesh.getLink(link->next) : nullptr)
        if (link->side != kLinkInternal)
            links.push_back({link->ref, link->edge, link->side, link->bmin, link->bmax});
    return links;
}
} // namespace

// A tile of one 16-unit cell beside a second tile: their border edges link both ways where they meet
// within the cell size (0.25) in height or cross, each link covering the part of its edge the two
// share, and the portal between them is that part.
TEST_F(NavMeshTest, FacingTilesLinkTheirBorderEdgesWhereTheyMeet)
{
    // The bmin and bmax values give the linked part of an edge in 255ths, measured from the edge's
    // first vertex. Half an edge starts at 0.5 * 255 = 127.5, stored as 127. Edge, side and portal
    // values are left at zero where no link is expected, since the loop does not read them.
    struct Case
    {
        const char* name;
        int tileX, tileY, cells, layer;
        std::function<bool(int, int)> walkable;
        std::function<float(float, float)> height;
        bool linked;
        int edge, side, bmin, bmax;       // the first tile's link
        int backEdge, backBmin, backBmax; // the second's
        float portalMin, portalMax;       // along the border
    };
    const auto flat = [](float, float) { return 0.0f; };
    // The step cases stand on either side of the 0.25 limit. The slope case runs from -0.8 to 0.8
    // along the border, so both ends are too far from the flat edge and only the crossing at z = 8
    // joins them; the link still covers the whole edge.
    const Case cases[] = {
        {"level, along x", 1, 0, 1, 0, nullptr, flat, true, 2, 0, 0, 255, 0, 0, 255, 0.0f, 16.0f},
        {"level, along z", 0, 1, 1, 0, nullptr, flat, true, 1, 2, 0, 255, 3, 0, 255, 0.0f, 16.0f},
        {"a step within the cell size", 1, 0, 1, 0, nullptr, [](float, float) { return 0.2f; }, true, 2, 0, 0, 255, 0,
         0, 255, 0.0f, 16.0f},
        {"a step above it", 1, 0, 1, 0, nullptr, [](float, float) { return 0.3f; }, false, 0, 0, 0, 0, 0, 0, 0, 0.0f,
         0.0f},
        {"a slope crossing the border's height", 1, 0, 1, 0, nullptr, [](float, float z) { return (z - 8.0f) * 0.1f; },
         true, 2, 0, 0, 255, 0, 0, 255, 0.0f, 16.0f},
        // The edge runs from z 16 to z 0: the lower half is its part from 0.5 to 1.
        {"half the edge", 1, 0, 2, 0, [](int i, int j) { return i == 0 && j == 0; }, flat, true, 2, 0, 127, 255, 0, 0,
         255, 0.0f, 8.0f},
        // Surfaces of additively loaded scenes join where their tiles meet.
        {"another layer", 1, 0, 1, 1, nullptr, flat, true, 2, 0, 0, 255, 0, 0, 255, 0.0f, 16.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case needs an empty mesh, so the fixture is cycled by hand, which also checks for
        // leaked blocks per case. The mesh goes before the blocks it reads. The query pointer must
        // be cleared, or Query() would return the freed object and the next TearDown would free it
        // again.
        TearDown();
        m_Query = nullptr;
        m_Blocks.clear();
        SetUp();
        NavMeshGridTile first = Grid(1, 1);
        first.cellSize = 16.0f;
        // The second tile always spans 16 units: with two cells a side they are 8 units each, and
        // the walkable function then leaves only the one at its origin.
        NavMeshGridTile second = Grid(c.cells, c.cells);
        second.cellSize = 16.0f / float(c.cells);
        second.tileX = c.tileX;
        second.tileY = c.tileY;
        second.originX = 16.0f * float(c.tileX);
        second.originZ = 16.0f * float(c.tileY);
        second.walkable = c.walkable;
        second.height = c.height;
        dtNavRef firstTile = 0, secondTile = 0;
        ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(first), 0, &firstTile));
        ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(second), c.layer, &secondTile));
        // A base reference is also the reference of polygon 0, which is the only polygon in either
        // tile, so no index has to be added.
        const dtNavRef a = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(firstTile));
        const dtNavRef b = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(secondTile));
        const std::vector<BorderLink> links = BorderLinks(*m_Mesh, a), back = BorderLinks(*m_Mesh, b);
        if (!c.linked)
        {
            EXPECT_TRUE(links.empty());
            EXPECT_TRUE(back.empty());
            continue;
        }
        ASSERT_EQ(1u, links.size());
        EXPECT_EQ(b, links[0].ref);
        EXPECT_EQ(c.edge, links[0].edge);
        EXPECT_EQ(c.side, links[0].side);
        EXPECT_EQ(c.bmin, links[0].bmin);
        EXPECT_EQ(c.bmax, links[0].bmax);
        ASSERT_EQ(1u, back.size());
        EXPECT_EQ(a, back[0].ref);
        EXPECT_EQ(c.backEdge, back[0].edge);
        // Sides are numbered in eight steps round the tile, so the opposite side is four further
        // on: 0 faces 4 and 2 faces 6.
        EXPECT_EQ((c.side + 4) % 8, back[0].side);
        EXPECT_EQ(c.backBmin, back[0].bmin);
        EXPECT_EQ(c.backBmax, back[0].bmax);
        float left[3], right[3];
        ASSERT_EQ(kNavSuccess, Query().getPortalPoints(a, b, left, right));
        // A border crossed along x runs along z, and one crossed along z runs along x, so the
        // portal is measured on the other axis.
        const int axis = c.side == 0 ? 2 : 0;
        // Left and right may come in either order along the axis, hence the minimum and maximum.
        // The tolerance covers the rounding to 255ths: for half the edge the portal ends at 16 -
        // 16 * 127 / 255, about 8.03 and not 8.
        EXPECT_NEAR(c.portalMin, std::fmin(left[axis], right[axis]), 0.07f);
        EXPECT_NEAR(c.portalMax, std::fmax(left[axis], right[axis]), 0.07f);
    }
}

// A border edge is matched as its polyline through the detail points on it: corners 0.5 above the
// facing floor (more than the cell size) still link where a middle point comes down to it. The
// polyline runs from the edge's first vertex to its second and is thinned to the points asked for,
// keeping its ends and dropping first the points that bend it least.
TEST_F(NavMeshTest, BorderEdgesAreMatchedThroughTheirDetailPointsThinnedToSixteen)
{
    NavMeshGridTile floor = Grid(1, 1);
    floor.cellSize = 16.0f;
    // Starts as a copy of the floor, so the cell size matches. Its corners are at 0.5 and its one
    // detail point per border edge at 0, the floor's height.
    NavMeshGridTile raised = floor;
    raised.tileX = 1;
    raised.originX = 16.0f;
    raised.height = [](float, float) { return 0.5f; };
    raised.borderDetailPoints = 1;
    raised.borderHeight = [](float, float) { return 0.0f; };
    dtNavRef floorTile = 0, raisedTile = 0;
    ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(floor), 0, &floorTile));
    ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(raised), 0, &raisedTile));
    const dtNavRef f = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(floorTile));
    const dtNavRef r = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(raisedTile));
    ASSERT_EQ(1u, BorderLinks(*m_Mesh, f).size());
    EXPECT_EQ(r, BorderLinks(*m_Mesh, f)[0].ref);
    ASSERT_EQ(1u, BorderLinks(*m_Mesh, r).size());
    EXPECT_EQ(f, BorderLinks(*m_Mesh, r)[0].ref);

    // Twenty points inside each border edge, every fifth one standing out: the thinning keeps those
    // four and eleven of the level ones.
    NavMeshGridTile detailed = Grid(1, 1);
    detailed.cellSize = 21.0f;
    // Column 3 leaves column 2 empty, so this tile has no neighbour and its wider cell does not
    // affect the links checked above.
    detailed.tileX = 3;
    detailed.originX = 48.0f;
    detailed.borderDetailPoints = 20;
    detailed.borderHeight = [](float x, float z)
    {
        // On the two edges that run along z, at x = 48 and x = 69 (48 + 21), the position is z; on
        // the others it is x less the origin. Points fall one unit apart, so 5, 10, 15 and 20
        // stand out. Rounding comes before the remainder so that a position such as 4.9999 still
        // counts as 5.
        const float along = x == 48.0f || x == 69.0f ? z : x - 48.0f;
        return int(std::lround(along)) % 5 == 0 ? 1.0f : 0.0f;
    };
    dtNavRef detailedTile = 0;
    ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(detailed), 0, &detailedTile));
    const dtMeshTile& tile = *m_Mesh->getTileByRef(detailedTile);
    float points[64 * 3];
    int count = 0;
    // Edge 0 runs from (48, 0) to (48, 21) along z.
    ASSERT_EQ(kNavSuccess, m_Mesh->getPolyEdgeDetailPoints(tile, 0, 0, points, &count, 16));
    ASSERT_EQ(16, count);
    EXPECT_EQ(0.0f, points[2]);
    EXPECT_EQ(21.0f, points[15 * 3 + 2]);
    int raisedPoints = 0;
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ(48.0f, points[i * 3]);
        if (i > 0)
        {
            // The heights could be right with the points shuffled or repeated, so z must rise
            // strictly from each point to the next.
            EXPECT_LT(points[(i - 1) * 3 + 2], points[i * 3 + 2]);
        }
        raisedPoints += points[i * 3 + 1] == 1.0f ? 1 : 0;
    }
    EXPECT_EQ(4, raisedPoints);
    // With room for 64 nothing is thinned: the twenty detail points and the two ends of the edge
    // make 22.
    ASSERT_EQ(kNavSuccess, m_Mesh->getPolyEdgeDetailPoints(tile, 0, 0, points, &count, 64));
    EXPECT_EQ(22, count);
}

// An edge facing five polygons keeps links to the first four found, while each of the five links
// back. Taking the tile away leaves no link in the neighbour behind (the fifth's had no link back to
// remove it by), and adding it again links it as before.
TEST_F(NavMeshTest, AnEdgeLinksFourOfFiveFacingPolygonsAndARemovedTileLeavesNoLinkBehind)
{
    NavMeshGridTile wide = Grid(1, 1);
    wide.cellSize = 16.0f;
    NavMeshGridTile strips = Grid(1, 5);
    // Five strips of 3.2 units add up to 16, so together they face the whole length of the wide
    // tile's edge.
    strips.cellSize = 3.2f;
    strips.tileX = 1;
    strips.originX = 16.0f;
    dtNavRef wideTile = 0, stripsTile = 0;
    ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(strips), 0, &stripsTile));
    const std::vector<uint8_t> wideBlock = WriteNavMeshGridTile(wide);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(kNavSuccess, Add(wideBlock, 0, &wideTile));
        // Taken again in each round, because the wide tile gets a new salt every time it is added.
        // The strips tile stays in place and keeps its reference.
        const dtNavRef w = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(wideTile));
        const dtNavRef s = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(stripsTile));
        std::vector<dtNavRef> reached;
        for (const BorderLink& link : BorderLinks(*m_Mesh, w))
            reached.push_back(link.ref);
        // Sorted so that the check covers which strips are linked, not the order of the chain. The
        // missing one is strip 4.
        std::sort(reached.begin(), reached.end());
        EXPECT_EQ((std::vector<dtNavRef>{s, s | 1, s | 2, s | 3}), reached);
        // The index bits of s are zero, so s | 5 equals s + 5 and the loop visits polygons 0 to 4.
        for (dtNavRef p = s; p < (s | 5); ++p)
        {
            const std::vector<BorderLink> back = BorderLinks(*m_Mesh, p);
            ASSERT_EQ(1u, back.size());
            EXPECT_EQ(w, back[0].ref);
        }
        ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(wideTile, nullptr, nullptr));
        for (dtNavRef p = s; p < (s | 5); ++p)
            EXPECT_TRUE(BorderLinks(*m_Mesh, p).empty()) << "strip " << (p & 0xFFFF);
    }
    // The other direction: taking away the tile with five polygons must clear all four links of
    // the wide edge.
    ASSERT_EQ(kNavSuccess, Add(wideBlock, 0, &wideTile));
    ASSERT_EQ(kNavSuccess, m_Mesh->removeTile(stripsTile, nullptr, nullptr));
    EXPECT_TRUE(BorderLinks(*m_Mesh, m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(wideTile))).empty());
}

// A block's counts, indices and ranges were trusted and the block read in place: each lie below is
// refused, the mesh unchanged, and the sanitizer build sees no read outside the block.
TEST_F(NavMeshTest, CorruptBlocksAreRefusedAndLeaveTheMeshUnchanged)
{
    // What the checks refuse reads as a block of another format.
    const dtStatusCode wrongFormat = kNavFailure | kNavWrongMagic;
    NavMeshGridTile grid = Grid(3, 2);
    const std::vector<uint8_t> good = WriteNavMeshGridTile(grid);
    // Byte offsets of the sections of a 3 x 2 grid: 4 * 3 = 12 vertices of 12 bytes, 6 polygons of
    // 32, 6 detail records of 12, then 12 triangles of 8, two for each cell. The cases write their
    // lies through these offsets.
    const size_t polys = sizeof(dtTileHeader) + 12 * 12;
    const size_t details = polys + 32 * 6;
    const size_t tris = details + 12 * 6;
    const size_t nodes = tris + 8 * 12;
    auto header = [](std::vector<uint8_t>& b) { return reinterpret_cast<dtTileHeader*>(b.data()); };
    auto poly = [&](std::vector<uint8_t>& b, int i) { return reinterpret_cast<dtPoly*>(b.data() + polys + 32 * i); };
    // Most lies sit just past a limit. Polygon neighbours are stored as index + 1, so 1 in polygon
    // 0 names itself and 7 names polygon 6 of 0 to 5. Two triangles from base 11 end at 13 of 12.
    // The tile column and row are at the ends of int, where the coordinate of the next tile would
    // overflow.
    const struct
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> lie;
        dtStatusCode status;
    } cases[] = {
        {"magic", [&](std::vector<uint8_t>& b) { header(b)->magic ^= 1; }, kNavFailure | kNavWrongMagic},
        {"version", [&](std::vector<uint8_t>& b) { header(b)->version = 15; }, kNavFailure | kNavWrongVersion},
        {"one byte short", [&](std::vector<uint8_t>& b) { b.pop_back(); }, kNavFailure},
        {"one byte long", [&](std::vector<uint8_t>& b) { b.push_back(0); }, kNavFailure},
        {"negative count", [&](std::vector<uint8_t>& b) { header(b)->vertCount = -1; }, kNavFailure},
        {"count sum past 32 bits",
         [&](std::vector<uint8_t>& b)
         {
             // 0x08000000 polygons of 32 bytes are exactly 2^32 bytes, which is 0 in 32-bit
             // arithmetic. The size has to be added up in a wider type, or the polygons would
             // vanish from the sum.
             header(b)->polygonCount = 0x08000000;
             header(b)->detailMeshCount = 0x08000000;
         },
         kNavFailure},
        {"fewer detail records than polygons", [&](std::vector<uint8_t>& b) { header(b)->detailMeshCount = 5; },
         kNavFailure},
        {"two vertices", [&](std::vector<uint8_t>& b) { poly(b, 2)->vertCount = 2; }, wrongFormat},
        {"seven vertices", [&](std::vector<uint8_t>& b) { poly(b, 2)->vertCount = 7; }, wrongFormat},
        {"vertex index", [&](std::vector<uint8_t>& b) { poly(b, 1)->verts[3] = 12; }, wrongFormat},
        {"area 32", [&](std::vector<uint8_t>& b) { poly(b, 0)->area = 32; }, wrongFormat},
        {"neighbour past the polygons", [&](std::vector<uint8_t>& b) { poly(b, 0)->neis[2] = 7; }, wrongFormat},
        {"polygon its own neighbour", [&](std::vector<uint8_t>& b) { poly(b, 0)->neis[2] = 1; }, wrongFormat},
        {"detail triangles past the section",
         [&](std::vector<uint8_t>& b)
         { reinterpret_cast<dtDetailMeshRange*>(b.data() + details + 12 * 5)->triBase = 11; },
         wrongFormat},
        {"detail vertices past the section",
         [&](std::vector<uint8_t>& b) { reinterpret_cast<dtDetailMeshRange*>(b.data() + details)->vertCount = 1; },
         wrongFormat},
        {"triangle corner index", [&](std::vector<uint8_t>& b) { reinterpret_cast<uint16_t*>(b.data() + tris)[1] = 4; },
         wrongFormat},
        {"tree leaf", [&](std::vector<uint8_t>& b) { reinterpret_cast<dtTileBVNode*>(b.data() + nodes + 16)->i = 6; },
         wrongFormat},
        {"tree escape past the end",
         [&](std::vector<uint8_t>& b) { reinterpret_cast<dtTileBVNode*>(b.data() + nodes)->i = -1000; }, wrongFormat},
        {"tile column with no room for a neighbour", [&](std::vector<uint8_t>& b) { header(b)->x = INT32_MIN; },
         wrongFormat},
        {"tile row with no room for a neighbour", [&](std::vector<uint8_t>& b) { header(b)->y = INT32_MAX; },
         wrongFormat},
        {"negative tree scale", [&](std::vector<uint8_t>& b) { header(b)->bvQuantFactor = -4.0f; }, wrongFormat},
        {"tree scale past 32 bits", [&](std::vector<uint8_t>& b) { header(b)->bvQuantFactor = 1e30f; }, wrongFormat},
        {"bounds upside down", [&](std::vector<uint8_t>& b) { header(b)->bmin[2] = header(b)->bmax[2] + 1.0f; },
         wrongFormat},
        {"bound not a number", [&](std::vector<uint8_t>& b) { header(b)->bmax[0] = std::nanf(""); }, wrongFormat},
        {"vertex not a number",
         [&](std::vector<uint8_t>& b) { reinterpret_cast<float*>(b.data() + sizeof(dtTileHeader))[4] = std::nanf(""); },
         wrongFormat},
        {"vertex at infinity",
         [&](std::vector<uint8_t>& b)
         { reinterpret_cast<float*>(b.data() + sizeof(dtTileHeader))[33] = -std::numeric_limits<float>::infinity(); },
         wrongFormat},
        {"vertex near the float limit",
         [&](std::vector<uint8_t>& b) { reinterpret_cast<float*>(b.data() + sizeof(dtTileHeader))[0] = 3e38f; },
         wrongFormat},
    };
    // Guards the offsets above: if the tile writer changed its layout, the lies would land in
    // other fields and the cases would test something else. The tree is the last section, 12 nodes
    // of 16 bytes.
    ASSERT_EQ(size_t(nodes) + 16 * 12, good.size()) << "the fixture's layout";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.lie(bad);
        EXPECT_EQ(c.status, Add(bad));
        // All cases share one mesh, so anything left by a refused block would also show in the
        // cases after it.
        EXPECT_EQ(0, m_Mesh->getTileCount());
        EXPECT_EQ(nullptr, m_Mesh->getTileAt(0, 0, 0));
    }
    // Only a header, with every count zero and no sections behind it. It takes layer 0 at
    // coordinate (0, 0), which is why the good block after it goes to layer 1.
    dtTileHeader empty = {};
    empty.magic = kNavMeshMagic;
    empty.version = kNavMeshVersion;
    std::vector<uint8_t> block(sizeof(empty));
    memcpy(block.data(), &empty, sizeof(empty));
    EXPECT_EQ(kNavSuccess, Add(block)) << "the 72-byte empty block";
    EXPECT_EQ(kNavSuccess, Add(good, 1));
}

// Every coordinate of every vertex is held to |v| <= 1e18, whichever place of a block it holds: the
// check takes the coordinates four at a time and then the rest one by one, so vertex counts whose
// coordinates are not a multiple of four, and each place in a group of four, are all tried.
TEST_F(NavMeshTest, EachVertexCoordinateOfABlockIsHeldToItsLimitWhateverItsPlace)
{
    // The smallest float greater than the limit, so the test finds a bound that is off by even one
    // representable step.
    const float above = std::nextafter(1e18f, std::numeric_limits<float>::infinity());
    int layer = 0;
    // These grids have 4, 6, 8 and 12 vertices, so 12, 18, 24 and 36 coordinates. The 18 make four
    // groups of four and leave two for the one-by-one part.
    for (const auto& [cellsX, cellsZ] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 1}, std::pair{3, 2}})
    {
        const std::vector<uint8_t> good = WriteNavMeshGridTile(Grid(cellsX, cellsZ));
        const int coordinates = 3 * reinterpret_cast<const dtTileHeader*>(good.data())->vertCount;
        for (int i = 0; i < coordinates; ++i)
        {
            SCOPED_TRACE(testing::Message()
                         << cellsX << " x " << cellsZ << " cells, coordinate " << i << " of " << coordinates);
            // A NaN compares false with everything, so a check written as "refuse if greater than
            // the limit" would let it through; it has to be tried in every place, like the two
            // values just outside the limit.
            for (const float value : {std::nanf(""), above, -above})
            {
                std::vector<uint8_t> bad = good;
                memcpy(bad.data() + sizeof(dtTileHeader) + 4 * size_t(i), &value, 4);
                EXPECT_EQ(kNavFailure | kNavWrongMagic, Add(bad, layer)) << value;
            }
            std::vector<uint8_t> edge = good;
            const float limit = i % 2 == 0 ? 1e18f : -1e18f;
            memcpy(edge.data() + sizeof(dtTileHeader) + 4 * size_t(i), &limit, 4);
            // Every kept tile shares the coordinate (0, 0) and so needs a layer of its own.
            // Refused blocks take none, so the layer advances only here. The sign alternates to
            // try both ends of the range.
            EXPECT_EQ(kNavSuccess, Add(edge, layer++)) << "exactly the limit is kept";
        }
    }
}

TEST(NavMeshTileData, ForeignByteOrderConvertsBothWaysAndRefusesWhatItDoesNotKnow)
{
    const std::vector<uint8_t> native = WriteNavMeshGridTile(Grid(2, 2));
    std::vector<uint8_t> block = native;
    // The sections can only be found through the header's counts, so the data is swapped while the
    // header is still in native order. Coming back, the header has to be swapped first and the
    // data after it.
    ASSERT_TRUE(dtNavMeshDataSwapEndian(block.data(), int(block.size())));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(block.data(), int(block.size())));
    EXPECT_NE(native, block);
    EXPECT_FALSE(dtNavMeshDataSwapEndian(block.data(), int(block.size()))) << "the header is still foreign";
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(block.data(), int(block.size())));
    // A size that does not match the counts is refused before any byte is changed; otherwise the
    // swap that follows could not give the native block back.
    EXPECT_FALSE(dtNavMeshDataSwapEndian(block.data(), int(block.size()) - 1));
    ASSERT_TRUE(dtNavMeshDataSwapEndian(block.data(), int(block.size())));
    EXPECT_EQ(native, block);
    // With this byte changed the header is recognised in neither byte order. The swap must refuse
    // it and leave the block exactly as it was.
    block[0] ^= 0x40;
    const std::vector<uint8_t> before = block;
    EXPECT_FALSE(dtNavMeshHeaderSwapEndian(block.data(), int(block.size())));
    EXPECT_EQ(before, block);
}

// Records the size of each batch and copies the references out of it, so a test can check both how
// results are grouped and what they contain.
class CountBatches : public dtQueryCallback
{
public:
    void processPolygons(const dtMeshTile*, const dtNavRef* refs, const dtPoly* const*, int count) override
    {
        batches.push_back(count);
        for (int i = 0; i < count; ++i)
            seen.push_back(refs[i]);
    }
    std::vector<int> batches;
    std::vector<dtNavRef> seen;
};

TEST_F(NavMeshTest, BoxQueriesDeliverBatchesOf32WithOrWithoutATree)
{
    // The same 10 x 7 grid is added twice at one coordinate: on layer 0 with a tree, on layer 1
    // without.
    for (bool tree : {true, false})
    {
        SCOPED_TRACE(tree ? "tree" : "linear");
        NavMeshGridTile grid = Grid(10, 7);
        grid.withTree = tree;
        ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(grid), tree ? 0 : 1));
    }
    const float center[3] = {5.0f, 0.0f, 3.5f}, half[3] = {6.0f, 1.0f, 4.0f};
    CountBatches all;
    m_Mesh->queryPolygons(center, half, &all);
    // Each tile's 70 polygons arrive as 32 + 32 + 6. The short batch is delivered before the next
    // tile starts, so one batch never mixes polygons of two tiles.
    EXPECT_EQ((std::vector<int>{32, 32, 6, 32, 32, 6}), all.batches);
    std::sort(all.seen.begin(), all.seen.end());
    // Equal references are neighbours after sorting, so finding no equal pair shows that no
    // polygon was delivered twice.
    EXPECT_EQ(all.seen.end(), std::adjacent_find(all.seen.begin(), all.seen.end()));

    // A small box gives the same polygons through the tree as by the linear walk.
    const float smallCenter[3] = {2.5f, 0.0f, 4.5f}, smallHalf[3] = {0.7f, 0.5f, 0.2f};
    for (int layer = 0; layer < 2; ++layer)
    {
        CountBatches some;
        // The temporary vectors live until the end of the full expression, so their pointers stay
        // valid throughout the call. The box runs from x 1.8 to 3.2 within row 4 and so touches
        // cells 1, 2 and 3.
        m_Mesh->queryPolygonsInTile(m_Mesh->getTileAt(layer, 0, 0), std::vector<float>{1.8f, -0.5f, 4.3f}.data(),
                                    std::vector<float>{3.2f, 0.5f, 4.7f}.data(), &some);
        std::vector<uint32_t> cells;
        // The two tiles give different references for the same cell, so only the polygon index is
        // compared.
        for (dtNavRef ref : some.seen)
            cells.push_back(dtRefPolyIndex(ref));
        std::sort(cells.begin(), cells.end());
        NavMeshGridTile grid = Grid(10, 7);
        std::vector<uint32_t> expected;
        for (int i = 1; i <= 3; ++i)
            expected.push_back(uint32_t(NavMeshGridPolygon(grid, i, 4)));
        // The tree's quantised bounds may add neighbours that touch the box; the linear walk is exact.
        if (layer == 1)
            EXPECT_EQ(expected, cells);
        else
            for (uint32_t cell : expected)
                EXPECT_NE(cells.end(), std::find(cells.begin(), cells.end(), cell)) << cell;
    }
    (void)smallCenter;
    (void)smallHalf;
}

TEST_F(NavMeshTest, NearestPolygonPassesTheFilterAndAnEmptyBoxFindsNothing)
{
    NavMeshGridTile grid = Grid(4, 1);
    grid.area = [](int i, int) { return i == 2 ? 3 : 0; };
    ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(grid)));
    dtQueryFilter filter;
    // The box reaches from x 1.6 to 3.6, over cells 1, 2 and 3. The point itself lies above cell
    // 2, the one with area 3.
    const float center[3] = {2.6f, 0.3f, 0.5f}, half[3] = {1.0f, 1.0f, 1.0f};
    dtNavRef ref = 0;
    float point[3];
    ASSERT_EQ(kNavSuccess, Query().findNearestPoly(center, half, &filter, &ref, point));
    EXPECT_EQ(uint32_t(NavMeshGridPolygon(grid, 2, 0)), dtRefPolyIndex(ref));
    EXPECT_NEAR(0.0f, point[1], 1e-6f);
    // Clears the bit of area 3, so cell 2 no longer passes. Of the others, cell 3 begins 0.4 away
    // at x = 3 and cell 1 ends 0.6 away at x = 2, so the answer is the near edge of cell 3.
    filter.includeFlags = ~(1u << 3);
    ASSERT_EQ(kNavSuccess, Query().findNearestPoly(center, half, &filter, &ref, point));
    EXPECT_EQ(uint32_t(NavMeshGridPolygon(grid, 3, 0)), dtRefPolyIndex(ref)) << "nearest of those passing";
    EXPECT_NEAR(3.0f, point[0], 1e-5f);
    const float nowhere[3] = {50.0f, 0.0f, 50.0f};
    // Filled with 9 so that the zeros below show the point was written. Finding nothing counts as
    // success, with reference 0 as the answer, so callers have to test the reference and not only
    // the status.
    point[0] = point[1] = point[2] = 9.0f;
    ASSERT_EQ(kNavSuccess, Query().findNearestPoly(nowhere, half, &filter, &ref, point));
    EXPECT_EQ(0u, ref);
    EXPECT_EQ(0.0f, point[0] + point[1] + point[2]);
    dtNavRef polys[4];
    int count = -1;
    // A capacity of zero is allowed: the call succeeds and sets the count to 0, replacing the -1.
    EXPECT_EQ(kNavSuccess, Query().queryPolygons(center, half, &filter, polys, &count, 0));
    EXPECT_EQ(0, count);
}

TEST_F(NavMeshTest, HeightsFollowARampAndClosestPointsStayOnThePolygon)
{
    NavMeshGridTile grid = Grid(4, 2);
    const float slope = std::tan(10.0f * 3.14159265f / 180.0f);
    grid.height = [slope](float x, float) { return x * slope; };
    dtNavRef tileRef = 0;
    ASSERT_EQ(kNavSuccess, Add(WriteNavMeshGridTile(grid), 0, &tileRef));
    const dtNavRef base = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(tileRef));
    const float points[][2] = {{0.3f, 0.2f}, {1.5f, 1.5f}, {3.99f, 0.01f}, {2.25f, 1.75f}};
    for (const auto& p : points)
    {
        // Cells are one unit wide from the origin, so cutting off the fraction gives the cell:
        // (3.99, 0.01) is cell (3, 0), right next to its edges.
        const int cell = NavMeshGridPolygon(grid, int(p[0]), int(p[1]));
        // The height of 5 is well above the ramp. The expected result depends on x alone, so the y
        // passed in must not leak into the answer.
        const float pos[3] = {p[0], 5.0f, p[1]};
        float h = 0.0f;
        ASSERT_EQ(kNavSuccess, Query().getPolyHeight(base | dtNavRef(cell), pos, &h));
        EXPECT_NEAR(p[0] * slope, h, 1e-4f);
    }
    // Outside the polygon: the closest point is on its nearest edge, at the surface height there.
    const float outside[3] = {1.5f, 9.0f, 3.0f};
    float closest[3];
    ASSERT_EQ(kNavSuccess,
              Query().closestPointOnPoly(base | dtNavRef(NavMeshGridPolygon(grid, 1, 1)), outside, closest));
    EXPECT_NEAR(1.5f, closest[0], 1e-5f);
    EXPECT_NEAR(2.0f, closest[2], 1e-5f);
    EXPECT_NEAR(1.5f * slope, closest[1], 1e-4f);
    ASSERT_EQ(kNavSuccess,
              Query().closestPointOnPolyBoundary(base | dtNavRef(NavMeshGridPolygon(grid, 1, 1)), outside, closest));
    EXPECT_NEAR(2.0f, closest[2], 1e-5f);
    // The grid has eight polygons, so index 0xFFFF is past the count even though the tile part of
    // the reference is valid.
    EXPECT_EQ(kNavFailure | kNavInvalidParam, Query().getPolyHeight(base | 0xFFFF, outside, closest));
}
} // namespace
