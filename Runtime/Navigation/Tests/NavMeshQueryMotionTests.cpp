/*
 * Each test asks one kind of motion query of a small hand-made mesh and compares the answer with
 * values worked out from the grid: rays, straight paths through a given corridor, and moves along
 * the surface. The fixture writes a grid tile, adds it to a fresh mesh and opens a query on that
 * mesh, so tests share no mesh state. Cells are named by grid position and turned into polygon
 * references from the tile's base reference. The allocation hooks are global, so they are set
 * before the mesh is made and reset after it is freed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// An L-shaped corridor one unit wide on a 4 x 4 grid of unit cells: the row j = 0 and the column
// i = 0, flat at height 0. Cell (2, 0) has area 1 (flags 2), the others area 0 (flags 1).
class QueryMotionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
        m_Grid.cellsX = m_Grid.cellsZ = 4;
        m_Grid.walkable = [](int i, int j) { return i == 0 || j == 0; };
        m_Grid.area = [](int i, int j) { return i == 2 && j == 0 ? 1 : 0; };
        m_Block = WriteNavMeshGridTile(m_Grid);
        m_Mesh = dtAllocNavMesh();
        ASSERT_NE(nullptr, m_Mesh);
        // The first value is the tile's edge length and must match the grid: four cells of one
        // unit.
        const dtNavMeshParams params = {4.0f, 2.0f, 0.3f, 0.4f, 0.1f};
        ASSERT_EQ(kNavSuccess, m_Mesh->init(params));
        dtNavRef tile = 0;
        ASSERT_EQ(kNavSuccess, m_Mesh->addTile(m_Block.data(), int(m_Block.size()), 0, 0, &tile));
        // The base belongs to this very tile; a tile added again gets a new reference, so the base
        // must be taken after addTile.
        m_Base = m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(tile));
        m_Query = dtAllocNavMeshQuery(m_Mesh, 256);
        ASSERT_NE(nullptr, m_Query);
    }
    void TearDown() override
    {
        // The query works on the mesh, so it goes first; the hooks stay until both are freed,
        // since they supplied the memory.
        dtFreeNavMeshQuery(m_Query);
        dtFreeNavMesh(m_Mesh);
        dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // The polygon number is or-ed into the base, which works because a base reference leaves those
    // bits zero.
    dtNavRef Cell(int i, int j) const { return m_Base | dtNavRef(NavMeshGridPolygon(m_Grid, i, j)); }

    NavMeshGridTile m_Grid;
    // Added with flags 0, the tile is read in place from this buffer, so it must stay alive and
    // unresized until the mesh is freed.
    std::vector<uint8_t> m_Block;
    dtNavMesh* m_Mesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
    dtNavRef m_Base = 0;
};

TEST_F(QueryMotionTest, RaysStopAtWallsAndRefusedPolygonsAndCostWhatTheyCross)
{
    dtQueryFilter everything;
    everything.areaCost[1] = 3.0f;
    dtQueryFilter areaZeroOnly;
    // Cell (2, 0) carries flags 2, which shares no bit with 1, so this filter refuses it and
    // leaves a gap in the corridor.
    areaZeroOnly.includeFlags = 1;
    const struct
    {
        const char* name;
        int startI, startJ;
        float startX, startZ, endX, endZ; // at height 0
        const dtQueryFilter* filter;
        // The hit as a fraction of the ray. The side wall at z = 1 is 0.5 away on a ray of length
        // 2, giving 0.25; a ray that reaches its end gives 1.
        float t;
        float normalX, normalZ; // the stopping edge's, facing back along the ray
        // hitNeighbour tells the outcomes apart: 0 at a wall, the refused polygon where the filter
        // stopped the ray, and lastPoly itself when the end was reached.
        dtNavRef lastPoly, hitNeighbour;
        int visited;
        // Length inside each cell times its area cost, up to the stop. The first ray gives 0.5 + 1
        // * 3 + 1 + 0.5 = 5; the last gives 0.5 * 1 + 0.5 * 3 = 2.
        float pathCost;
    } cases[] = {
        {"along the corridor to its end", 3, 0, 3.5f, 0.5f, 0.5f, 0.5f, &everything, 1.0f, 0, 0, Cell(0, 0), Cell(0, 0),
         4, 3.0f * (1.0f / 6.0f + 3.0f / 3.0f + 1.0f / 3.0f + 1.0f / 6.0f)},
        {"into the corridor's side wall", 3, 0, 3.5f, 0.5f, 3.5f, 2.5f, &everything, 0.25f, 0, -1, Cell(3, 0), 0, 1,
         2.0f * 0.25f},
        {"stopped by a refused polygon", 3, 0, 3.5f, 0.5f, 0.5f, 0.5f, &areaZeroOnly, 1.0f / 6.0f, 1, 0, Cell(3, 0),
         Cell(2, 0), 1, 3.0f / 6.0f},
        {"over costs 1 and 3 split at the middle", 1, 0, 1.5f, 0.5f, 2.5f, 0.5f, &everything, 1.0f, 0, 0, Cell(2, 0),
         Cell(2, 0), 2, 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtRaycastResult hit;
        dtNavRef visited[8] = {};
        // Starting at -1 makes a count that raycast never wrote fail the comparison.
        int count = -1;
        const float start[3] = {c.startX, 0, c.startZ}, end[3] = {c.endX, 0, c.endZ};
        ASSERT_EQ(kNavSuccess,
                  m_Query->raycast(Cell(c.startI, c.startJ), start, end, c.filter, &hit, visited, &count, 8));
        EXPECT_NEAR(c.t, hit.t, 1e-5f);
        EXPECT_NEAR(c.normalX, hit.hitNormal[0], 1e-6f);
        // The normal is a plan vector of two components, so index 1 holds z, not height.
        EXPECT_NEAR(c.normalZ, hit.hitNormal[1], 1e-6f);
        EXPECT_EQ(c.lastPoly, hit.lastPoly);
        EXPECT_EQ(c.hitNeighbour, hit.hitNeighbour);
        EXPECT_EQ(c.visited, count);
        EXPECT_NEAR(c.pathCost, hit.pathCost, 1e-4f);
    }

    // A ray out of the L's inner corner through the vertex it turns around stops there.
    const float start[3] = {0.5f, 0, 0.5f}, end[3] = {2.5f, 0, 2.5f};
    dtRaycastResult hit;
    dtNavRef visited[8];
    int count = 0;
    ASSERT_EQ(kNavSuccess, m_Query->raycast(Cell(0, 0), start, end, &everything, &hit, visited, &count, 8));
    // The vertex is (1, 1): 0.5 of the 2 units the ray covers on each axis.
    EXPECT_NEAR(0.25f, hit.t, 1e-5f);
    // Three walkable cells meet at that vertex, and the walk may end in whichever it steps into
    // there.
    EXPECT_TRUE(hit.lastPoly == Cell(0, 0) || hit.lastPoly == Cell(1, 0) || hit.lastPoly == Cell(0, 1));
}

TEST_F(QueryMotionTest, StraightPathsTurnAtTheInnerCornerAndFlagTheirEnds)
{
    // The straight line from start to end would pass x = 1 at z = 3, outside the L, so the path
    // has to bend at (1, 1).
    const dtNavRef corridor[] = {Cell(3, 0), Cell(2, 0), Cell(1, 0), Cell(0, 0), Cell(0, 1), Cell(0, 2), Cell(0, 3)};
    const float start[3] = {3.5f, 0, 0.5f}, end[3] = {0.5f, 0, 3.5f};
    float corners[8 * 3];
    uint8_t flags[8];
    dtNavRef refs[8];
    int count = 0;
    ASSERT_EQ(kNavSuccess, m_Query->findStraightPath(start, end, corridor, 7, corners, flags, refs, &count, 8));
    ASSERT_EQ(3, count);
    EXPECT_EQ((std::vector<float>{3.5f, 0, 0.5f, 1, 0, 1, 0.5f, 0, 3.5f}), std::vector<float>(corners, corners + 9));
    EXPECT_EQ((std::vector<uint8_t>{kStraightPathStart, 0, kStraightPathEnd}), std::vector<uint8_t>(flags, flags + 3));
    EXPECT_EQ(Cell(3, 0), refs[0]);
    // The end corner leads into no further polygon, so its reference is 0.
    EXPECT_EQ(0u, refs[2]);

    // A full buffer is still a success with a detail bit: the corners that fit are valid and the
    // end is cut off.
    ASSERT_EQ(kNavSuccess | kNavBufferTooSmall,
              m_Query->findStraightPath(start, end, corridor, 7, corners, flags, refs, &count, 2));
    ASSERT_EQ(2, count);
    EXPECT_EQ((std::vector<float>{3.5f, 0, 0.5f, 1, 0, 1}), std::vector<float>(corners, corners + 6));

    // One polygon: its start and end; start and end together: one end corner.
    const float inside[3] = {3.2f, 0, 0.7f};
    // A corridor length of 1 uses just Cell(3, 0) of the array.
    ASSERT_EQ(kNavSuccess, m_Query->findStraightPath(start, inside, corridor, 1, corners, flags, refs, &count, 8));
    ASSERT_EQ(2, count);
    EXPECT_EQ((std::vector<uint8_t>{kStraightPathStart, kStraightPathEnd}), std::vector<uint8_t>(flags, flags + 2));
    EXPECT_EQ((std::vector<dtNavRef>{Cell(3, 0), 0}), std::vector<dtNavRef>(refs, refs + 2));
    ASSERT_EQ(kNavSuccess, m_Query->findStraightPath(start, start, corridor, 1, corners, flags, refs, &count, 8));
    ASSERT_EQ(1, count);
    EXPECT_EQ(kStraightPathEnd, flags[0]);
    EXPECT_EQ(0u, refs[0]);

    // A corridor broken after its second polygon ends on that polygon's boundary, nearest the end.
    const dtNavRef broken[] = {Cell(3, 0), Cell(2, 0), Cell(2, 0) + (dtNavRef(7) << 48)};
    // The changed upper bits make the third reference one the mesh does not know. Cell (2, 0)
    // spans x 2 to 3 and z 0 to 1, so the end (0.5, 3.5) is clamped to (2, 1).
    ASSERT_EQ(kNavSuccess | kNavPartialResult,
              m_Query->findStraightPath(start, end, broken, 3, corners, flags, refs, &count, 8));
    ASSERT_EQ(2, count);
    EXPECT_EQ((std::vector<float>{2, 0, 1}), std::vector<float>(corners + 3, corners + 6));
    // The real end was not reached, so the last corner lacks the end flag and keeps its polygon's
    // reference instead of 0.
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(Cell(2, 0), refs[1]);
}

TEST_F(QueryMotionTest, AStraightPathMarksWhereAnOffMeshConnectionBegins)
{
    // A path starting on a connection's entry lost the entry corner: the portal at the start was
    // skipped before the connection's corner was put down.
    dtOffMeshConnectionParams params = {};
    params.startPos[0] = 2.5f;
    params.startPos[2] = 0.5f;
    params.endPos[0] = 0.5f;
    params.endPos[2] = 2.5f;
    params.radius = 0.3f;
    params.costModifier = -1.0f;
    params.flags = 1;
    const dtNavRef link = m_Mesh->addOffMeshConnection(params);
    ASSERT_NE(0u, link);
    // The connection's reference stands between the two polygons it joins, so the cells around the
    // bend are absent.
    const dtNavRef corridor[] = {Cell(2, 0), link, Cell(0, 2)};
    const float end[3] = {0.5f, 0, 3.2f};
    const struct
    {
        const char* name;
        float start[3];
        std::vector<uint8_t> flags;
    } cases[] = {
        {"start before the entry", {2.8f, 0, 0.5f}, {kStraightPathStart, kStraightPathOffMesh, 0, kStraightPathEnd}},
        {"start on the entry", {2.5f, 0, 0.5f}, {kStraightPathOffMesh, 0, kStraightPathEnd}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float corners[8 * 3];
        uint8_t flags[8];
        dtNavRef refs[8];
        int count = 0;
        ASSERT_EQ(kNavSuccess, m_Query->findStraightPath(c.start, end, corridor, 3, corners, flags, refs, &count, 8));
        // This must stop the test on a mismatch, because the indices below are derived from count.
        ASSERT_EQ(int(c.flags.size()), count);
        EXPECT_EQ(c.flags, std::vector<uint8_t>(flags, flags + count));
        // Both cases finish with entry, exit and end, so the entry is third from last: index 1
        // after a separate start, index 0 when the start merges with it.
        const int entry = count - 3;
        EXPECT_EQ(link, refs[entry]);
        EXPECT_EQ((std::vector<float>{2.5f, 0, 0.5f}),
                  std::vector<float>(corners + entry * 3, corners + entry * 3 + 3));
        EXPECT_EQ((std::vector<float>{0.5f, 0, 2.5f}),
                  std::vector<float>(corners + (entry + 1) * 3, corners + (entry + 1) * 3 + 3));
        EXPECT_EQ(Cell(0, 2), refs[entry + 1]);
    }
}

TEST_F(QueryMotionTest, SurfaceMovesReachTheirTargetOrSlideToTheNearestWallPoint)
{
    const dtQueryFilter filter;
    const float start[3] = {3.5f, 0, 0.5f};
    float result[3];
    dtNavRef visited[8];
    int count = 0;
    const float inside[3] = {3.2f, 0, 0.8f};
    ASSERT_EQ(kNavSuccess, m_Query->moveAlongSurface(Cell(3, 0), start, inside, &filter, result, visited, &count, 8));
    // A target inside the start polygon comes back unchanged, so the comparison is exact.
    EXPECT_EQ((std::vector<float>{3.2f, 0, 0.8f}), std::vector<float>(result, result + 3));
    ASSERT_EQ(1, count);
    EXPECT_EQ(Cell(3, 0), visited[0]);

    // Toward a point beyond the side wall of the next cell: the nearest point of the wall.
    const float beyond[3] = {2.4f, 0, 1.6f};
    // The straight line would meet the wall at (3, 1), but the expected result is the wall point
    // nearest the target, (2.4, 1), 0.6 away from it. It lies in the next cell, so the move has to
    // cross into Cell(2, 0).
    ASSERT_EQ(kNavSuccess, m_Query->moveAlongSurface(Cell(3, 0), start, beyond, &filter, result, visited, &count, 8));
    EXPECT_NEAR(2.4f, result[0], 1e-5f);
    EXPECT_NEAR(1.0f, result[2], 1e-5f);
    ASSERT_EQ(2, count);
    EXPECT_EQ(Cell(3, 0), visited[0]);
    EXPECT_EQ(Cell(2, 0), visited[1]);
}
} // namespace
