/*
 * Checks path finding, corner pulling and raycasts on a navigation mesh against answers worked out
 * another way: plain geometry, a flood over the cells, or the same queries run on one thread. The
 * fixture writes a described floor into a tile, loads it into a manager and keeps the description,
 * so that a cell can be turned into a polygon reference and a position tested against the floor.
 * Tests then ask the manager for whole paths, or drive a query object by hand in the order init,
 * update, finalize, getPath. The last test uses a manager of its own to check what a refused load
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// A floor of unit cells from the origin, the mesh's one tile, with cells where blocked(i, j) removed.
NavMeshGridTile Floor(int cells, std::function<bool(int, int)> blocked)
{
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = cells;
    // The predicate is copied into the tile, but whatever it captured by reference is not, so such
    // captures have to live as long as walkable may be called.
    grid.walkable = [blocked](int i, int j) { return !blocked(i, j); };
    return grid;
}

// Cell, X, Z and OnFloor answer from what Load stored, so a test calls Load before them. X, Z and
// OnFloor take a cell to be one unit wide.
class NavMeshPathTest : public testing::Test
{
protected:
    void Load(const NavMeshGridTile& grid)
    {
        m_Grid = grid;
        // The first parameter is the side of a tile. Making it the width of the whole grid keeps
        // the floor in one tile: 20 unit cells give a side of 20.
        const dtNavMeshParams params = {float(grid.cellsX) * grid.cellSize, 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_TRUE(m_Manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));
        // The reference of the tile with no polygon index in it yet; Cell ORs the index into those
        // low bits.
        m_Base = m_Manager.GetInternalNavMesh()->getPolyRefBase(m_Manager.GetInternalNavMesh()->getTileAt(1, 0, 0));
    }
    // Only for walkable cells: a cell without a polygon has a negative index, which would
    // overwrite the tile's bits in the OR.
    dtNavRef Cell(int i, int j) const { return m_Base | dtNavRef(NavMeshGridPolygon(m_Grid, i, j)); }
    float X(int i) const { return m_Grid.originX + float(i) + 0.5f; }
    float Z(int j) const { return m_Grid.originZ + float(j) + 0.5f; }
    bool OnFloor(float x, float z) const
    {
        const int i = int(std::floor(x - m_Grid.originX)), j = int(std::floor(z - m_Grid.originZ));
        // A point on a cell border belongs to any cell it touches.
        for (int di = -1; di <= 0; ++di)
            for (int dj = -1; dj <= 0; ++dj)
            {
                // Floor puts a point on a border into the upper cell, so the lower one is tried
                // too. At x = 8 with origin 0, i is 8 and cells 7 and 8 are both looked up, which
                // lets a corner touching a pillar that starts at 8 count as floor. At a crossing
                // of two borders four cells are tried; away from borders di and dj change nothing.
                const int ci = (std::fabs(x - m_Grid.originX - float(i)) < 1e-4f) ? i + di : i;
                const int cj = (std::fabs(z - m_Grid.originZ - float(j)) < 1e-4f) ? j + dj : j;
                if (NavMeshGridPolygon(m_Grid, ci, cj) >= 0)
                    return true;
            }
        return false;
    }
    // Every point of a segment lies on walkable cells.
    bool SegmentOnFloor(const Vector3f& a, const Vector3f& b) const
    {
        // Samples 201 points, both ends included, so a leg of 16 units is looked at every 0.08
        // units.
        for (int s = 0; s <= 200; ++s)
        {
            const float t = float(s) / 200.0f;
            if (!OnFloor(a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t))
                return false;
        }
        return true;
    }

    NavMeshManager m_Manager;
    // Has to match the loaded mesh: a change made here takes effect in the polygons only after
    // another Load.
    NavMeshGridTile m_Grid;
    dtNavRef m_Base = 0;
};

// Measured on the floor plane, heights left out. Fewer than two corners give 0.
float Length(const std::vector<Vector3f>& corners)
{
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i)
    {
        const float dx = corners[i].x - corners[i - 1].x, dz = corners[i].z - corners[i - 1].z;
        length += std::sqrt(dx * dx + dz * dz);
    }
    return length;
}

TEST_F(NavMeshPathTest, ThePathAroundAPillarHugsItsCorners)
{
    // Cells 8-11 are the pillar from 8 to 12 on both axes.
    Load(Floor(20, [](int i, int j) { return i >= 8 && i <= 11 && j >= 8 && j <= 11; }));
    NavMeshPath path;
    dtQueryFilter filter;
    // Both ends lie at z = 10, the middle line of the pillar, so the ways around either side are
    // equally long and the checks below must not depend on which one is taken.
    const int polygons = m_Manager.CalculatePolygonPath(&path, Vector3f(2, 0, 10), Vector3f(18, 0, 10), filter);
    ASSERT_GT(polygons, 0);
    EXPECT_EQ(NavMeshPath::kPathComplete, path.status);
    for (size_t i = 1; i < path.polygons.size(); ++i)
    {
        float left[3], right[3];
        EXPECT_EQ(kNavSuccess, m_Manager.GetInternalNavMeshQuery()->getPortalPoints(path.polygons[i - 1],
                                                                                    path.polygons[i], left, right))
            << "consecutive polygons share an edge";
    }
    std::vector<Vector3f> corners(32);
    const int count = m_Manager.CalculatePathCorners(corners.data(), int(corners.size()), path);
    // The straight line runs through the pillar, so there has to be at least one bend between
    // start and end.
    ASSERT_GE(count, 3);
    corners.resize(size_t(count));
    EXPECT_FLOAT_EQ(2.0f, corners.front().x);
    EXPECT_FLOAT_EQ(18.0f, corners.back().x);
    for (size_t i = 1; i < corners.size(); ++i)
        EXPECT_TRUE(SegmentOnFloor(corners[i - 1], corners[i])) << "leg " << i << " crosses the pillar";
    // The shortest way: to one pillar corner, along its side, from the other corner. A corridor of
    // unit cells is one of many staircases of equal cost, and the corners pulled through it may
    // bend once more than the shortest way: never shorter, and within a few percent.
    const float shortest = 2.0f * std::sqrt(6.0f * 6.0f + 2.0f * 2.0f) + 4.0f;
    EXPECT_GE(Length(corners), shortest - 1e-3f);
    EXPECT_LE(Length(corners), shortest * 1.03f);
    // Room for a single corner gives 0, not a path cut off after its start.
    EXPECT_EQ(0, m_Manager.CalculatePathCorners(corners.data(), 1, path));

    NavMeshPath untouched;
    // A marker value: the refused call with a NaN start has to leave the caller's path as it was,
    // status included.
    untouched.status = 7;
    EXPECT_EQ(0, m_Manager.CalculatePolygonPath(&untouched, Vector3f(NAN, 0, 0), Vector3f(18, 0, 10), filter));
    EXPECT_EQ(7, untouched.status);
}

// Four tiles of 8 x 8 unit cells: a path from one corner tile to the opposite one is complete and
// about straight, and a ray along it reaches its end, over the borders between them.
TEST_F(NavMeshPathTest, PathsAndRaysCrossTileBorders)
{
    std::vector<std::vector<uint8_t>> tiles;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            NavMeshGridTile tile;
            tile.cellsX = tile.cellsZ = 8;
            tile.tileX = x;
            tile.tileY = y;
            // Origins step by 8, the same as the tile side in the parameters below, so that
            // neighbouring tiles meet edge to edge.
            tile.originX = 8.0f * float(x);
            tile.originZ = 8.0f * float(y);
            tiles.push_back(WriteNavMeshGridTile(tile));
        }
    const dtNavMeshParams params = {8.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    // Loads through the manager directly, so m_Grid and m_Base are not set here and the fixture's
    // cell helpers cannot be used.
    ASSERT_TRUE(m_Manager.InitializeNavMeshSystems(params, tiles));
    dtQueryFilter filter;
    NavMeshPath path;
    // The straight line passes x = 8 at z = 7.5 and z = 8 at x of about 8.6, so it goes through
    // three of the four tiles and over two borders.
    const Vector3f start(1.0f, 0.0f, 2.0f), end(15.0f, 0.0f, 13.0f);
    ASSERT_GT(m_Manager.CalculatePolygonPath(&path, start, end, filter), 0);
    EXPECT_EQ(NavMeshPath::kPathComplete, path.status);
    // The corridor is a staircase of cells the corners are pulled through: at most a bend or two
    // longer than the straight way.
    std::vector<Vector3f> corners(8);
    const int count = m_Manager.CalculatePathCorners(corners.data(), int(corners.size()), path);
    ASSERT_GE(count, 2);
    corners.resize(size_t(count));
    EXPECT_FLOAT_EQ(15.0f, corners.back().x);
    EXPECT_FLOAT_EQ(13.0f, corners.back().z);
    // The straight way is the root of 14 x 14 + 11 x 11, about 17.8, which makes the limit about
    // 18.3.
    EXPECT_LE(Length(corners), std::sqrt(14.0f * 14.0f + 11.0f * 11.0f) * 1.03f);
    NavMeshHit hit;
    // False means that nothing was hit, and the hit position is then the end of the ray.
    EXPECT_FALSE(m_Manager.Raycast(&hit, start, end, filter));
    EXPECT_NEAR(15.0f, hit.position.x, 1e-4f);
    EXPECT_NEAR(13.0f, hit.position.z, 1e-4f);
}

TEST_F(NavMeshPathTest, SearchStatesStartEqualToEndFilteredEndsAndTheBudget)
{
    // A corridor 12 cells long.
    NavMeshGridTile grid;
    grid.cellsX = 12;
    grid.cellsZ = 1;
    // Cell 6 alone has area 5. It has no effect until the filter leaves out that area further
    // down.
    grid.area = [](int i, int) { return i == 6 ? 5 : 0; };
    Load(grid);
    dtNavMeshQuery& query = *m_Manager.GetInternalNavMeshQuery();
    dtQueryFilter filter;
    const float a[3] = {X(0), 0, Z(0)}, b[3] = {X(11), 0, Z(0)};
    dtNavRef path[16];
    int count = 0, length = 0;

    // With start equal to end the search is over at init, so finalize may follow with no update
    // between. The result is a path of one polygon.
    EXPECT_EQ(kNavSuccess, query.initSlicedFindPath(Cell(3, 0), Cell(3, 0), a, a, &filter));
    EXPECT_EQ(kNavSuccess, query.finalizeSlicedFindPath(&length));
    EXPECT_EQ(1, length);
    EXPECT_EQ(kNavSuccess, query.getPath(path, &count, 16));
    EXPECT_EQ(1, count);
    EXPECT_EQ(Cell(3, 0), path[0]);

    // One iteration per slice: in progress until the end polygon is popped.
    ASSERT_EQ(kNavInProgress, query.initSlicedFindPath(Cell(0, 0), Cell(11, 0), a, b, &filter));
    int slices = 0;
    dtStatusCode status = kNavInProgress;
    // The limit of 100 slices ends the loop even if the search stays in progress for good.
    while (dtStatusInProgress(status) && slices < 100)
    {
        int done = 0;
        status = query.updateSlicedFindPath(1, &done);
        EXPECT_EQ(1, done);
        ++slices;
    }
    EXPECT_EQ(kNavSuccess, status);
    // Each iteration pops one polygon and the corridor offers no side ways, so 12 cells take 12
    // slices, the last one popping the end.
    EXPECT_EQ(12, slices);
    ASSERT_EQ(kNavSuccess, query.finalizeSlicedFindPath(&length));
    EXPECT_EQ(12, length);
    // A path that fills the buffer to its last slot comes back whole and still carries
    // kNavBufferTooSmall, so the flag alone does not mean that polygons were dropped.
    EXPECT_EQ(kNavSuccess | kNavBufferTooSmall, query.getPath(path, &count, 12)) << "an exact fit";
    EXPECT_EQ(12, count);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Cell(i, 0), path[i]);

    // A filtered start is refused; a filtered middle leaves a partial path to the polygon nearest the end.
    filter.includeFlags = ~(1u << 5);
    EXPECT_EQ(kNavFailure, query.initSlicedFindPath(Cell(6, 0), Cell(11, 0), a, b, &filter));
    ASSERT_EQ(kNavInProgress, query.initSlicedFindPath(Cell(0, 0), Cell(11, 0), a, b, &filter));
    // The update reports plain success although the end was not reached; the partial flag first
    // shows up at finalize. The null pointer says that the iteration count is not wanted.
    EXPECT_EQ(kNavSuccess, query.updateSlicedFindPath(1000, nullptr));
    EXPECT_EQ(kNavSuccess | kNavPartialResult, query.finalizeSlicedFindPath(&length));
    EXPECT_EQ(kNavSuccess | kNavPartialResult, query.getPath(path, &count, 16));
    // Cells 0 to 5 are the reachable half, and cell 5 is the one nearest the end.
    EXPECT_EQ(6, count);
    EXPECT_EQ(Cell(5, 0), path[count - 1]);

    // A buffer without room is refused and the search kept.
    filter.includeFlags = ~0u;
    ASSERT_EQ(kNavInProgress, query.initSlicedFindPath(Cell(0, 0), Cell(11, 0), a, b, &filter));
    query.updateSlicedFindPath(1000, nullptr);
    query.finalizeSlicedFindPath(&length);
    // A marker to show that the refused call writes nothing into the buffer. The call after it
    // still gets all 12 polygons, so a refusal does not use up the result.
    path[0] = 42;
    EXPECT_EQ(kNavFailure | kNavInvalidParam, query.getPath(path, &count, 0));
    EXPECT_EQ(42u, path[0]);
    EXPECT_EQ(kNavSuccess, query.getPath(path, &count, 16));
    EXPECT_EQ(12, count);
}

TEST_F(NavMeshPathTest, ASmallPoolRunsOutOfNodesAndGivesAPartialPath)
{
    NavMeshGridTile grid;
    grid.cellsX = 12;
    grid.cellsZ = 1;
    Load(grid);
    // Each polygon reached takes a node, so four nodes cover cells 0 to 3 of the 12. The search
    // then stops with kNavOutOfNodes, and finalize gives those four as a partial path.
    dtNavMeshQuery* small = dtAllocNavMeshQuery(m_Manager.GetInternalNavMesh(), 4);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(nullptr, dtAllocNavMeshQuery(m_Manager.GetInternalNavMesh(), 3)) << "node pools of 1-3 are refused";
    EXPECT_EQ(nullptr, dtAllocNavMeshQuery(m_Manager.GetInternalNavMesh(), 65536)) << "node indices are 16 bits";
    dtQueryFilter filter;
    const float a[3] = {X(0), 0, Z(0)}, b[3] = {X(11), 0, Z(0)};
    ASSERT_EQ(kNavInProgress, small->initSlicedFindPath(Cell(0, 0), Cell(11, 0), a, b, &filter));
    const dtStatusCode status = small->updateSlicedFindPath(1000, nullptr);
    EXPECT_TRUE(dtStatusDetail(status, kNavOutOfNodes));
    int length = 0;
    EXPECT_TRUE(dtStatusDetail(small->finalizeSlicedFindPath(&length), kNavPartialResult));
    EXPECT_EQ(4, length);
    dtFreeNavMeshQuery(small);
}

TEST_F(NavMeshPathTest, TheSearchAvoidsACostlyStripOfEqualLength)
{
    // Two lanes around a wall: the upper one crosses a strip of area 2.
    Load(Floor(20, [](int i, int j) { return (i >= 4 && i <= 15 && j == 10) || j < 9 || j > 11; }));
    dtQueryFilter filter;
    filter.areaCost[2] = 2.0f;
    // Load has already stored the floor in m_Grid, so only the areas are added and the mesh is
    // written again. Start and end sit in row 10, midway between the lanes in rows 9 and 11, so
    // cost alone decides: eight cells of the upper lane are charged double.
    m_Grid.area = [](int i, int j) { return j == 11 && i >= 6 && i <= 13 ? 2 : 0; };
    NavMeshGridTile grid = m_Grid;
    Load(grid);
    NavMeshPath path;
    ASSERT_GT(m_Manager.CalculatePolygonPath(&path, Vector3f(X(2), 0, Z(10)), Vector3f(X(17), 0, Z(10)), filter), 0);
    for (dtNavRef ref : path.polygons)
        EXPECT_NE(2, m_Manager.GetInternalNavMesh()->getPolyArea(ref)) << "the costly strip was taken";
    filter.areaCost[2] = 1.0f;
    // Now the ordinary floor costs double and the strip does not, which must turn the same query
    // to the other lane.
    filter.areaCost[0] = 2.0f;
    ASSERT_GT(m_Manager.CalculatePolygonPath(&path, Vector3f(X(2), 0, Z(10)), Vector3f(X(17), 0, Z(10)), filter), 0);
    bool crossed = false;
    for (dtNavRef ref : path.polygons)
        crossed = crossed || m_Manager.GetInternalNavMesh()->getPolyArea(ref) == 2;
    EXPECT_TRUE(crossed) << "with the costs swapped the strip is the cheaper lane";
}

// Random pairs on a floor with random blocks: a path exists exactly when a flood over the cells
// connects the two, and its corners walk on the floor.
TEST_F(NavMeshPathTest, RandomPairsAgreeWithAFloodAndTheirCornersStayOnTheFloor)
{
    // The engine's numbers are fixed by the standard, but how uniform_int_distribution uses them
    // is not, so the floor may differ between standard libraries. The totals at the end are
    // therefore checked as lower bounds.
    std::mt19937 random(7);
    std::vector<bool> blocked(20 * 20);
    for (size_t i = 0; i < blocked.size(); ++i)
        blocked[i] = std::uniform_int_distribution<int>(0, 99)(random) < 25;
    Load(Floor(20, [&](int i, int j) { return blocked[size_t(j * 20 + i)]; }));
    // Marks with 1 the cells reachable from a free start and leaves the others at -1. It steps
    // over cell sides only, not diagonals, as polygons are joined by shared edges. A cell is
    // marked when it is pushed, so it enters the stack once.
    auto flood = [&](int si, int sj)
    {
        std::vector<int> region(400, -1);
        std::vector<int> stack = {sj * 20 + si};
        region[size_t(stack[0])] = 1;
        while (!stack.empty())
        {
            const int c = stack.back();
            stack.pop_back();
            const int i = c % 20, j = c / 20;
            const int next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (const auto& n : next)
                if (n[0] >= 0 && n[1] >= 0 && n[0] < 20 && n[1] < 20 && !blocked[size_t(n[1] * 20 + n[0])] &&
                    region[size_t(n[1] * 20 + n[0])] < 0)
                {
                    region[size_t(n[1] * 20 + n[0])] = 1;
                    stack.push_back(n[1] * 20 + n[0]);
                }
        }
        return region;
    };
    dtQueryFilter filter;
    int reachable = 0, unreachable = 0;
    for (int pair = 0; pair < 300; ++pair)
    {
        int si, sj, ti, tj;
        do
        {
            si = int(random() % 20);
            sj = int(random() % 20);
        } while (blocked[size_t(sj * 20 + si)]);
        do
        {
            ti = int(random() % 20);
            tj = int(random() % 20);
        } while (blocked[size_t(tj * 20 + ti)]);
        SCOPED_TRACE(testing::Message() << si << "," << sj << " -> " << ti << "," << tj);
        const bool connected = flood(si, sj)[size_t(tj * 20 + ti)] > 0;
        NavMeshPath path;
        // Even an unreachable target gives at least one polygon: the path is then partial, but
        // still begins at the start cell.
        ASSERT_GT(m_Manager.CalculatePolygonPath(&path, Vector3f(X(si), 0, Z(sj)), Vector3f(X(ti), 0, Z(tj)), filter),
                  0);
        EXPECT_EQ(connected ? NavMeshPath::kPathComplete : NavMeshPath::kPathPartial, path.status);
        EXPECT_EQ(Cell(si, sj), path.polygons.front());
        if (connected)
        {
            EXPECT_EQ(Cell(ti, tj), path.polygons.back());
        }
        (connected ? reachable : unreachable)++;
        std::vector<Vector3f> corners(256);
        const int count = m_Manager.CalculatePathCorners(corners.data(), int(corners.size()), path);
        // One corner is enough here, since both draws may land on the same cell.
        ASSERT_GE(count, 1);
        for (int c = 1; c < count; ++c)
            ASSERT_TRUE(SegmentOnFloor(corners[size_t(c - 1)], corners[size_t(c)])) << "leg " << c;
    }
    // Keeps both outcomes tested: if the floor came out all connected or nearly all cut up, the
    // comparison with the flood would prove little.
    EXPECT_GT(reachable, 50);
    EXPECT_GT(unreachable, 5) << "the fixture has islands";
}

// Query objects of their own on eight threads read one mesh at once and find what one thread finds.
TEST_F(NavMeshPathTest, EightQueryObjectsOnEightThreadsAgreeWithOne)
{
    Load(Floor(20, [](int i, int j) { return (i % 5 == 2 && j % 7 != 3) || (j == 12 && i > 3); }));
    dtQueryFilter filter;
    // Records one length per pair, 0 where an end found no polygon or the search was refused, so
    // that failures are compared as well. The seed alone fixes the pairs, and the filter is shared
    // by the threads and only read.
    auto run = [&](dtNavMeshQuery& query, int seed, std::vector<int>& lengths)
    {
        std::mt19937 random{uint32_t(seed)};
        for (int k = 0; k < 50; ++k)
        {
            const float s[3] = {float(random() % 20) + 0.5f, 0, float(random() % 20) + 0.5f};
            const float t[3] = {float(random() % 20) + 0.5f, 0, float(random() % 20) + 0.5f};
            const float extents[3] = {0.5f, 2.0f, 0.5f};
            dtNavRef from = 0, to = 0;
            query.findNearestPoly(s, extents, &filter, &from, nullptr);
            query.findNearestPoly(t, extents, &filter, &to, nullptr);
            int length = 0;
            if (from != 0 && to != 0 && !dtStatusFailed(query.initSlicedFindPath(from, to, s, t, &filter)))
            {
                query.updateSlicedFindPath(65535, nullptr);
                query.finalizeSlicedFindPath(&length);
                dtNavRef path[512];
                int count = 0;
                query.getPath(path, &count, 512);
                length = count;
            }
            lengths.push_back(length);
        }
    };
    // Sized beforehand, so each thread appends to an inner vector of its own and the outer one
    // does not move.
    std::vector<std::vector<int>> expected(8), got(8);
    for (int t = 0; t < 8; ++t)
        run(*m_Manager.GetInternalNavMeshQuery(), t, expected[size_t(t)]);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                // The floor has at most 400 polygons, so 2048 nodes cannot run out and make a
                // thread's result differ for want of room. The index t is captured by value
                // because the loop goes on changing it.
                dtNavMeshQuery* query = dtAllocNavMeshQuery(m_Manager.GetInternalNavMesh(), 2048);
                run(*query, t, got[size_t(t)]);
                dtFreeNavMeshQuery(query);
            });
    // Joining comes before the comparison, and before the vectors and the mesh the threads refer
    // to go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(expected, got);
}

TEST(NavMeshManagerLoading, ARefusedTileLeavesTheManagerEmptyAndSaysWhy)
{
    // A block whose polygon named a vertex past its vertices was refused as a bad parameter, not
    // reported as a block of the wrong format.
    NavMeshManager manager;
    const dtNavMeshParams params = {1.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    LogCapture log;
    for (bool version : {true, false})
    {
        SCOPED_TRACE(version ? "version" : "vertex index");
        std::vector<uint8_t> block = WriteNavMeshGridTile(NavMeshGridTile());
        // Vertices follow the header at 12 bytes each, so skipping four of them lands on the first
        // polygon. Its valid vertex indices are 0 to 3, which makes 4 the first one past the end.
        if (version)
            block[4] = 3;
        else // the one polygon of four vertices
            reinterpret_cast<dtPoly*>(block.data() + sizeof(dtTileHeader) + 12 * 4)->verts[2] = 4;
        log.Clear();
        EXPECT_FALSE(manager.InitializeNavMeshSystems(params, {block}));
        EXPECT_NE(std::string::npos,
                  log.Text().find("Loading NavMesh failed - wrong format. Please rebake the NavMesh."))
            << log.Text();
        // A refused load leaves neither mesh nor query, so callers can tell an empty manager by a
        // null pointer.
        EXPECT_EQ(nullptr, manager.GetInternalNavMesh());
        EXPECT_EQ(nullptr, manager.GetInternalNavMeshQuery());
    }
    log.Clear();
    EXPECT_FALSE(manager.InitializeNavMeshSystems(params, {}));
    EXPECT_EQ(0u, log.Count()) << "no tiles is no failure to report";
    NavMeshPath path;
    // Asking an empty manager for a path gives 0 polygons.
    EXPECT_EQ(0, manager.CalculatePolygonPath(&path, Vector3f(0, 0, 0), Vector3f(1, 0, 1), dtQueryFilter()));
}
} // namespace
