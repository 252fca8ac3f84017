#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/PathCorridor.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
TEST(CorridorMerges, RewriteTheListInPlaceAndNeverPastItsCapacity)
{
    const struct
    {
        const char* what;
        int (*merge)(dtNavRef*, int, int, const dtNavRef*, int);
        std::vector<dtNavRef> path;
        int maxPath;
        std::vector<dtNavRef> visited;
        std::vector<dtNavRef> result;
    } cases[] = {
        // The start moved from 1 through 7 to 8: the list starts at 8, then 7, then from 2 on.
        {"start moved", dtMergeCorridorStartMoved, {1, 2, 3, 4}, 8, {1, 7, 8}, {8, 7, 1, 2, 3, 4}},
        {"start moved within the list", dtMergeCorridorStartMoved, {1, 2, 3, 4}, 8, {1, 2, 3}, {3, 4}},
        {"start moved off the list", dtMergeCorridorStartMoved, {1, 2, 3}, 8, {9, 8}, {1, 2, 3}},
        {"start moved, tail cut at the capacity", dtMergeCorridorStartMoved, {1, 2, 3, 4}, 4, {1, 7, 8}, {8, 7, 1, 2}},
        // More visited polygons than the buffer holds: written up to its end, no further.
        {"start moved into a small buffer", dtMergeCorridorStartMoved, {1, 2}, 2, {1, 5, 6, 7}, {7, 6}},
        {"end moved", dtMergeCorridorEndMoved, {1, 2, 3}, 8, {3, 5, 6}, {1, 2, 3, 5, 6}},
        {"end moved back", dtMergeCorridorEndMoved, {1, 2, 3}, 8, {3, 2}, {1, 2}},
        {"end moved into a small buffer", dtMergeCorridorEndMoved, {1, 2, 3}, 4, {3, 5, 6}, {1, 2, 3, 5}},
        {"shortcut", dtMergeCorridorStartShortcut, {1, 2, 3, 4, 5}, 8, {1, 9, 4}, {1, 9, 4, 5}},
        {"shortcut at its first polygon", dtMergeCorridorStartShortcut, {1, 2, 3}, 8, {1, 2}, {1, 2, 3}},
        {"shortcut into a small buffer", dtMergeCorridorStartShortcut, {1, 2, 3}, 3, {1, 6, 7, 8, 3}, {1, 6, 7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<dtNavRef> buffer(size_t(c.maxPath) + 4, 0xEEEE);
        std::copy(c.path.begin(), c.path.end(), buffer.begin());
        const int count = c.merge(buffer.data(), int(c.path.size()), c.maxPath, c.visited.data(), int(c.visited.size()));
        EXPECT_EQ(c.result, std::vector<dtNavRef>(buffer.begin(), buffer.begin() + count));
        for (size_t k = size_t(c.maxPath); k < buffer.size(); ++k)
            EXPECT_EQ(0xEEEEu, buffer[k]) << "written past the capacity at " << k;
    }
}

class CorridorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A 20 x 20 floor with a 4 x 4 pillar at cells 8-11; cells of row 15 from 3 to 6 cost 3.
        m_Grid.cellsX = m_Grid.cellsZ = 20;
        m_Grid.walkable = [](int i, int j) { return !(i >= 8 && i <= 11 && j >= 8 && j <= 11); };
        m_Grid.area = [](int i, int j) { return j == 15 && i >= 10 ? 3 : 0; };
        const dtNavMeshParams params = {20.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_TRUE(m_Manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(m_Grid)}));
        m_Query = m_Manager.GetInternalNavMeshQuery();
        m_Base = m_Manager.GetInternalNavMesh()->getPolyRefBase(m_Manager.GetInternalNavMesh()->getTileAt(1, 0, 0));
    }
    dtNavRef Cell(int i, int j) const { return m_Base | dtNavRef(NavMeshGridPolygon(m_Grid, i, j)); }
    dtNavRef At(float x, float z) const { return Cell(int(x), int(z)); }
    // The point lies in the polygon in x-z (its edges included).
    bool Contains(dtNavRef ref, const float* point) const
    {
        float verts[6 * 3];
        const int count = m_Manager.GetInternalNavMesh()->getPolyGeometry(ref, verts, nullptr, 0);
        return count > 0 && dtPointInPolygon(point, verts, count);
    }

    NavMeshManager m_Manager;
    NavMeshGridTile m_Grid;
    dtNavMeshQuery* m_Query = nullptr;
    dtNavRef m_Base = 0;
    dtQueryFilter m_Filter;
};

TEST_F(CorridorTest, RaysStopAtWallsAndRefusedPolygonsAndCostTheAreasTheyCross)
{
    dtRaycastResult hit;
    dtNavRef visited[32];
    int count = 0;
    // Through open floor to a reachable end.
    const float a[3] = {2.5f, 0, 2.5f}, b[3] = {6.5f, 0, 5.5f};
    ASSERT_EQ(kNavSuccess, m_Query->raycast(At(a[0], a[2]), a, b, &m_Filter, &hit, visited, &count, 32));
    EXPECT_EQ(1.0f, hit.t);
    EXPECT_EQ(At(b[0], b[2]), hit.lastPoly);
    EXPECT_EQ(hit.lastPoly, hit.hitNeighbour);
    EXPECT_EQ(At(a[0], a[2]), visited[0]);
    EXPECT_EQ(At(b[0], b[2]), visited[count - 1]);
    // Into the pillar's -x face at x = 8.
    const float c[3] = {4.0f, 0, 10.0f}, d[3] = {10.0f, 0, 10.0f};
    // Without a visited buffer every polygon walked is one the buffer had no room for.
    ASSERT_EQ(kNavSuccess | kNavBufferTooSmall, m_Query->raycast(At(c[0], c[2]), c, d, &m_Filter, &hit, nullptr, nullptr, 0));
    EXPECT_NEAR(4.0f / 6.0f, hit.t, 1e-5f);
    EXPECT_NEAR(-1.0f, hit.hitNormal[0], 1e-6f);
    EXPECT_NEAR(0.0f, hit.hitNormal[1], 1e-6f);
    EXPECT_EQ(0u, hit.hitNeighbour) << "a wall";
    EXPECT_EQ(Cell(7, 10), hit.lastPoly);
    // Half the way over area 0, half over area 3 (cost 3): |end - start| x 2.
    m_Filter.areaCost[3] = 3.0f;
    const float e[3] = {8.0f, 0, 15.5f}, f[3] = {12.0f, 0, 15.5f};
    ASSERT_EQ(kNavSuccess, m_Query->raycast(At(e[0], e[2]), e, f, &m_Filter, &hit, visited, &count, 32));
    EXPECT_NEAR(4.0f * 2.0f, hit.pathCost, 1e-4f);
    // The same ray with area 3 refused stops on the polygon beyond.
    m_Filter.includeFlags = ~(1u << 3);
    ASSERT_EQ(kNavSuccess, m_Query->raycast(At(e[0], e[2]), e, f, &m_Filter, &hit, visited, &count, 32));
    EXPECT_NEAR(0.5f, hit.t, 1e-5f);
    EXPECT_EQ(Cell(10, 15), hit.hitNeighbour);
    const dtQueryFilter all;
    EXPECT_EQ(kNavSuccess | kNavBufferTooSmall, m_Query->raycast(At(a[0], a[2]), a, b, &all, &hit, visited, &count, 1));
    EXPECT_EQ(1, count);
}

TEST_F(CorridorTest, SurfaceMovesSlideAlongWallsAndReportThePolygonsCrossed)
{
    dtNavRef visited[16];
    int count = 0;
    float result[3];
    const float start[3] = {6.5f, 0, 9.5f}, inside[3] = {6.8f, 0, 9.2f};
    ASSERT_EQ(kNavSuccess, m_Query->moveAlongSurface(At(6.5f, 9.5f), start, inside, &m_Filter, result, visited, &count, 16));
    EXPECT_EQ(1, count);
    EXPECT_FLOAT_EQ(6.8f, result[0]);
    // Toward the inside of the pillar: stopped on its face at x = 8.
    const float wall[3] = {9.0f, 0, 9.7f};
    ASSERT_EQ(kNavSuccess, m_Query->moveAlongSurface(At(6.5f, 9.5f), start, wall, &m_Filter, result, visited, &count, 16));
    EXPECT_NEAR(8.0f, result[0], 1e-5f);
    EXPECT_NEAR(9.7f, result[2], 1e-5f);
    EXPECT_EQ(At(6.5f, 9.5f), visited[0]);
    EXPECT_EQ(Cell(7, 9), visited[count - 1]);
}

TEST_F(CorridorTest, InitFindCornersOnTheEmptyListAndRefusedSteps)
{
    dtPathCorridor corridor;
    EXPECT_FALSE(corridor.init(m_Manager.GetInternalNavMesh(), 0)) << "a step below 1";
    ASSERT_TRUE(corridor.init(m_Manager.GetInternalNavMesh(), 32));
    float corners[4 * 3];
    uint8_t flags[4];
    dtNavRef refs[4];
    int count = -1;
    // The list init leaves is empty: no corner, and no reference read.
    EXPECT_EQ(kNavSuccess, corridor.findCorners(corners, flags, refs, &count, 4, m_Query));
    EXPECT_EQ(0, count);
    const float pos[3] = {1.5f, 0, 1.5f};
    corridor.reset(At(pos[0], pos[2]), pos);
    EXPECT_EQ(kNavSuccess, corridor.findCorners(corners, flags, refs, &count, 4, m_Query));
    EXPECT_EQ(0, count) << "position and target coincide";
    EXPECT_FALSE(corridor.isPathStale());
    corridor.SetPathStale(true);
    EXPECT_FALSE(corridor.updateTargetPosition(At(pos[0], pos[2]), pos));
}

// The corridor could not grow: the new list was written past the array. It keeps its list, marked
// unusable.
TEST_F(CorridorTest, ACorridorThatCannotGrowKeepsItsListAndIsNoLongerValid)
{
    dtPathCorridor corridor;
    ASSERT_TRUE(corridor.init(m_Manager.GetInternalNavMesh(), 2));
    const float start[3] = {0.5f, 0, 0.5f};
    corridor.reset(At(0.5f, 0.5f), start);
    static bool s_Refuse = false;
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                     [](void* p, int size) { return s_Refuse ? nullptr : TavloDetourRealloc(p, size); });
    s_Refuse = true;
    std::vector<dtNavRef> row = {Cell(0, 0), Cell(1, 0), Cell(2, 0)};
    const float end[3] = {2.5f, 0, 0.5f};
    corridor.setCorridor(end, m_Query, row.data(), int(row.size()), false);
    s_Refuse = false;
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    EXPECT_EQ(2, corridor.capacity);
    EXPECT_EQ(1, corridor.pathCount);
    EXPECT_EQ(At(0.5f, 0.5f), corridor.path[0]);
    EXPECT_EQ(0, corridor.stateFlags & kCorridorValid);
    corridor.setCorridor(end, m_Query, row.data(), int(row.size()), false);
    EXPECT_EQ(4, corridor.capacity);
    EXPECT_EQ(3, corridor.pathCount);
    EXPECT_EQ(kCorridorValid, corridor.stateFlags);

    // A connection that is not in the list, or is its last entry, leaves the list alone.
    float a[3], b[3];
    const dtNavRef connection = dtEncodeRef(1, 0, kRefKindOffMesh, 0);
    EXPECT_FALSE(corridor.moveOverOffmeshConnection(connection, a, b, m_Query));
    EXPECT_FALSE(corridor.moveOverOffmeshConnection(Cell(2, 0), a, b, m_Query));
    EXPECT_EQ(3, corridor.pathCount);
}

// An agent walks its corridor around the pillar while its target circles the pillar: the corridor
// stays valid and connected, its corners lead around the pillar, and the agent arrives.
TEST_F(CorridorTest, ACorridorFollowsAMovingAgentAndTargetAroundThePillar)
{
    dtPathCorridor corridor;
    ASSERT_TRUE(corridor.init(m_Manager.GetInternalNavMesh(), 32));
    const float start[3] = {2.5f, 0, 10.0f};
    corridor.reset(At(start[0], start[2]), start);
    NavMeshPath path;
    ASSERT_GT(m_Manager.CalculatePolygonPath(&path, Vector3f(2.5f, 0, 10), Vector3f(17.5f, 0, 10), m_Filter), 0);
    corridor.setCorridor(&path.targetPosition.x, m_Query, path.polygons.data(), int(path.polygons.size()), false);
    ASSERT_EQ(kCorridorValid, corridor.stateFlags);
    float x = start[0], z = start[2];
    for (int step = 0; step < 200; ++step)
    {
        SCOPED_TRACE(step);
        // The target circles the pillar at radius 7 around (10, 10).
        const float angle = 0.03f * float(step);
        const float target[3] = {10.0f + 7.0f * std::cos(angle), 0, 10.0f + 7.0f * std::sin(angle)};
        corridor.moveTargetPosition(target, m_Query, &m_Filter);
        float corners[8 * 3];
        uint8_t flags[8];
        dtNavRef refs[8];
        int count = 0;
        ASSERT_TRUE(dtStatusSucceed(corridor.findCorners(corners, flags, refs, &count, 8, m_Query)));
        if (count > 0)
        {
            corridor.optimizePathVisibility(corners, 6.0f, m_Query, &m_Filter);
            corridor.findCorners(corners, flags, refs, &count, 8, m_Query);
        }
        if (count > 0)
        {
            // 0.1 per step toward the first corner.
            const float dx = corners[0] - x, dz = corners[2] - z;
            const float d = std::sqrt(dx * dx + dz * dz);
            const float s = d > 0.1f ? 0.1f / d : 1.0f;
            const float next[3] = {x + dx * s, 0, z + dz * s};
            corridor.movePosition(next, m_Query, &m_Filter);
            x = corridor.position[0];
            z = corridor.position[2];
        }
        ASSERT_TRUE((corridor.stateFlags & kCorridorValid) != 0);
        ASSERT_GE(corridor.pathCount, 1);
        ASSERT_LE(corridor.pathCount, corridor.capacity);
        EXPECT_TRUE(Contains(corridor.path[0], corridor.position)) << "the position lies in the first polygon";
        EXPECT_FALSE(x > 8.0f && x < 12.0f && z > 8.0f && z < 12.0f) << "inside the pillar at " << x << "," << z;
        for (int k = 1; k < corridor.pathCount; ++k)
        {
            float left[3], right[3];
            ASSERT_EQ(kNavSuccess, m_Query->getPortalPoints(corridor.path[k - 1], corridor.path[k], left, right))
                << "polygons " << k - 1 << " and " << k << " are not neighbours";
        }
    }
    // With the target still, the agent walks to it, shortening its corridor now and then as the
    // crowd does (the moving target left it a detour).
    for (int step = 0; step < 400 && corridor.pathCount > 1; ++step)
    {
        float corners[4 * 3];
        int count = 0;
        if (step % 10 == 0)
            corridor.optimizePathTopology(m_Query, &m_Filter);
        corridor.findCorners(corners, nullptr, nullptr, &count, 4, m_Query);
        if (count > 0)
        {
            corridor.optimizePathVisibility(corners, 6.0f, m_Query, &m_Filter);
            corridor.findCorners(corners, nullptr, nullptr, &count, 4, m_Query);
        }
        if (count == 0)
            break;
        const float dx = corners[0] - corridor.position[0], dz = corners[2] - corridor.position[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        const float s = d > 0.1f ? 0.1f / d : 1.0f;
        const float next[3] = {corridor.position[0] + dx * s, 0, corridor.position[2] + dz * s};
        corridor.movePosition(next, m_Query, &m_Filter);
    }
    EXPECT_EQ(1, corridor.pathCount);
    EXPECT_TRUE(Contains(corridor.path[0], corridor.target));
}

TEST_F(CorridorTest, SetCorridorGrowsInStepsAndTheTopologySearchShortensOnlyWhenItFinishes)
{
    dtPathCorridor corridor;
    ASSERT_TRUE(corridor.init(m_Manager.GetInternalNavMesh(), 4));
    const float start[3] = {0.5f, 0, 0.5f};
    corridor.reset(At(0.5f, 0.5f), start);
    std::vector<dtNavRef> row;
    for (int i = 0; i < 10; ++i)
        row.push_back(Cell(i, 0));
    const float end[3] = {9.5f, 3.0f, 0.5f};
    corridor.setCorridor(end, m_Query, row.data(), int(row.size()), true);
    EXPECT_EQ(12, corridor.capacity);
    EXPECT_EQ(10, corridor.pathCount);
    EXPECT_EQ(kCorridorValid | kCorridorPartial, corridor.stateFlags);
    EXPECT_NEAR(0.0f, corridor.target[1], 1e-5f) << "the target's height is the surface's";
    EXPECT_TRUE(corridor.containsPolyByRef(Cell(4, 0)));
    // A detour up and back: the topology search finds the straight row again, but a long detour
    // does not finish in 8 iterations.
    std::vector<dtNavRef> detour = {Cell(0, 0), Cell(0, 1), Cell(1, 1), Cell(1, 0), Cell(2, 0)};
    const float near[3] = {2.5f, 0, 0.5f};
    corridor.setCorridor(near, m_Query, detour.data(), int(detour.size()), false);
    EXPECT_TRUE(corridor.optimizePathTopology(m_Query, &m_Filter));
    EXPECT_EQ((std::vector<dtNavRef>{Cell(0, 0), Cell(1, 0), Cell(2, 0)}),
              std::vector<dtNavRef>(corridor.path, corridor.path + corridor.pathCount));
    std::vector<dtNavRef> longWay;
    for (int j = 0; j < 19; ++j)
        longWay.push_back(Cell(0, j));
    for (int i = 1; i < 8; ++i)
        longWay.push_back(Cell(i, 18));
    const float far[3] = {7.5f, 0, 18.5f};
    corridor.setCorridor(far, m_Query, longWay.data(), int(longWay.size()), false);
    const int before = corridor.pathCount;
    EXPECT_FALSE(corridor.optimizePathTopology(m_Query, &m_Filter));
    EXPECT_EQ(before, corridor.pathCount);
}

// A corridor that kept the polygon behind a portal its position stood on doubled back one step
// later: the surface move from that polygon along the portal's edge past its corner ends in the
// neighbour on the side the corridor had left.
TEST_F(CorridorTest, APositionOnThePortalIntoTheSecondPolygonLeavesTheFirstBehind)
{
    // Entered at (4.5, 0, 2.5), the connection leads to (6.5, 0, 2.5).
    const dtNavRef link = m_Manager.AddOffMeshConnection(Vector3f(4.5f, 0, 2.5f), Vector3f(6.5f, 0, 2.5f), 1, false, 0);
    ASSERT_NE(0u, link);
    const struct
    {
        const char* name;
        std::vector<dtNavRef> path;
        float from[3];
        float to[3];
        std::vector<dtNavRef> expected;
    } cases[] = {
        {"onto the portal", {Cell(2, 2), Cell(2, 1), Cell(3, 1)}, {2.5f, 0, 2.5f}, {2.5f, 0, 2.0f},
         {Cell(2, 1), Cell(3, 1)}},
        {"along the portal", {Cell(2, 2), Cell(2, 1), Cell(3, 1)}, {2.2f, 0, 2.0f}, {2.9f, 0, 2.0f},
         {Cell(2, 1), Cell(3, 1)}},
        {"onto its corner", {Cell(2, 2), Cell(2, 1), Cell(3, 1)}, {2.5f, 0, 2.5f}, {3.0f, 0, 2.0f},
         {Cell(2, 1), Cell(3, 1)}},
        {"just short of the portal", {Cell(2, 2), Cell(2, 1), Cell(3, 1)}, {2.5f, 0, 2.5f}, {2.5f, 0, 2.01f},
         {Cell(2, 2), Cell(2, 1), Cell(3, 1)}},
        {"across the portal", {Cell(2, 2), Cell(2, 1), Cell(3, 1)}, {2.5f, 0, 2.5f}, {2.5f, 0, 1.5f},
         {Cell(2, 1), Cell(3, 1)}},
        {"onto the edge to a polygon off the corridor", {Cell(2, 2), Cell(3, 2)}, {2.5f, 0, 2.5f}, {2.5f, 0, 2.0f},
         {Cell(2, 2), Cell(3, 2)}},
        {"onto a connection's entry", {Cell(4, 2), link, Cell(6, 2)}, {4.2f, 0, 2.5f}, {4.5f, 0, 2.5f},
         {Cell(4, 2), link, Cell(6, 2)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtPathCorridor corridor;
        ASSERT_TRUE(corridor.init(m_Manager.GetInternalNavMesh(), 32));
        corridor.reset(c.path[0], c.from);
        corridor.setCorridor(c.to, m_Query, c.path.data(), int(c.path.size()), false);
        corridor.movePosition(c.to, m_Query, &m_Filter);
        EXPECT_EQ(c.expected, std::vector<dtNavRef>(corridor.path, corridor.path + corridor.pathCount));
        EXPECT_FLOAT_EQ(c.to[0], corridor.position[0]);
        EXPECT_FLOAT_EQ(c.to[2], corridor.position[2]);
        EXPECT_TRUE(Contains(corridor.path[0], corridor.position));
    }
}
} // namespace
