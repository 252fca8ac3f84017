#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/LocalBoundary.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"
#include "Runtime/Navigation/ProximityGrid.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
void BoxCorners(const float* centre, const float* extents, const float* ax, const float* ay, const float* az,
                float* corners)
{
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
            corners[i * 3 + c] = centre[c] + ax[c] * ((i & 1) ? extents[0] : -extents[0]) +
                                 ay[c] * ((i & 2) ? extents[1] : -extents[1]) +
                                 az[c] * ((i & 4) ? extents[2] : -extents[2]);
}

TEST(ObstacleShapeGeometry, BoxesAndCapsulesAreCutToTheHeightSlab)
{
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    float corners[24], edges[48 * 4], hull[48 * 2];
    // Wholly inside the slab: the four sides of its plan, each edge moved out by the radius.
    const float inside[3] = {3, 1, 0}, extents[3] = {1, 0.5f, 2};
    BoxCorners(inside, extents, x, y, z, corners);
    ASSERT_EQ(4, CalculateExpandedClippedBoxConvexHull(edges, hull, corners, 0.0f, 2.0f, 0.25f));
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (int i = 0; i < 4; ++i)
    {
        minX = std::min(minX, hull[i * 2]);
        maxX = std::max(maxX, hull[i * 2]);
        minZ = std::min(minZ, hull[i * 2 + 1]);
        maxZ = std::max(maxZ, hull[i * 2 + 1]);
        // Clockwise: each moved edge lies radius outside its own edge, away from the centre.
        const float mx = (edges[i * 4] + edges[i * 4 + 2]) * 0.5f - 3.0f,
                    mz = (edges[i * 4 + 1] + edges[i * 4 + 3]) * 0.5f;
        const float hx = (hull[i * 2] + hull[((i + 1) % 4) * 2]) * 0.5f - 3.0f,
                    hz = (hull[i * 2 + 1] + hull[((i + 1) % 4) * 2 + 1]) * 0.5f;
        EXPECT_NEAR(std::sqrt(hx * hx + hz * hz) + 0.25f, std::sqrt(mx * mx + mz * mz), 1e-5f) << i;
    }
    EXPECT_FLOAT_EQ(2, minX);
    EXPECT_FLOAT_EQ(4, maxX);
    EXPECT_FLOAT_EQ(-2, minZ);
    EXPECT_FLOAT_EQ(2, maxZ);
    // Above the slab, or below it: nothing.
    const float above[3] = {3, 3, 0};
    BoxCorners(above, extents, x, y, z, corners);
    EXPECT_EQ(0, CalculateExpandedClippedBoxConvexHull(edges, hull, corners, 0.0f, 2.0f, 0.25f));
    // A diamond standing on its tip (turned 45 degrees about z, centre 3 up): between 0 and 2 only its
    // lower part counts, 1.83 to each side at the slab's top instead of its full 2.83.
    const float s = std::sqrt(0.5f);
    const float dx[3] = {s, s, 0}, dy[3] = {-s, s, 0};
    const float tip[3] = {3, 3, 0}, square[3] = {2, 2, 1};
    BoxCorners(tip, square, dx, dy, z, corners);
    const int n = CalculateExpandedClippedBoxConvexHull(edges, hull, corners, 0.0f, 2.0f, 0.25f);
    ASSERT_GE(n, 3);
    minX = 1e9f;
    maxX = -1e9f;
    for (int i = 0; i < n; ++i)
    {
        minX = std::min(minX, hull[i * 2]);
        maxX = std::max(maxX, hull[i * 2]);
    }
    const float half = 2.0f * std::sqrt(2.0f) - 1.0f;
    EXPECT_NEAR(3.0f - half, minX, 1e-4f);
    EXPECT_NEAR(3.0f + half, maxX, 1e-4f);

    // Capsules (radius 0.5, half height 1 along y): an end sphere that only dips into the slab is one
    // point with the radius of its cut; one standing in the slab its axis; one above it nothing.
    const float capsule[3] = {0.5f, 1.0f, 0.5f};
    float points[4], radius = 0;
    const float dipping[3] = {1, -0.7f, 2}; // top centre at -0.2, 0.2 under the slab
    ASSERT_EQ(1, CalculateClippedCapsule(points, &radius, dipping, capsule, y, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(1, points[0]);
    EXPECT_FLOAT_EQ(2, points[1]);
    EXPECT_NEAR(std::sqrt(0.25f - 0.04f), radius, 1e-6f);
    const float standing[3] = {1, 1, 2};
    EXPECT_EQ(2, CalculateClippedCapsule(points, &radius, standing, capsule, y, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(0.5f, radius);
    const float high[3] = {1, 3.1f, 2};
    EXPECT_EQ(0, CalculateClippedCapsule(points, &radius, high, capsule, y, 0.0f, 2.0f));
    // Lying along x across the slab: its whole axis, from -0.5 to 0.5 about its centre.
    const float lying[3] = {1, 1, 2};
    ASSERT_EQ(2, CalculateClippedCapsule(points, &radius, lying, capsule, x, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(0.5f, points[0]);
    EXPECT_FLOAT_EQ(1.5f, points[2]);
    // A sphere (half height below the radius) lying down, cut near its top: its centre twice.
    const float ball[3] = {0.5f, 0.25f, 0.5f};
    ASSERT_EQ(2, CalculateClippedCapsule(points, &radius, standing, ball, x, 1.2f, 3.0f));
    EXPECT_FLOAT_EQ(points[0], points[2]);
    EXPECT_FLOAT_EQ(points[1], points[3]);
    EXPECT_FALSE(std::isnan(points[0]));
}

TEST(ObstacleAvoidanceSlab, ABoxOverTheAgentsHeadOrUnderItsFeetIsNoObstacle)
{
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, still[3] = {0, 0, 0};
    const float origin[3] = {0, 0, 0}, extents[3] = {1, 0.5f, 1};
    const struct
    {
        float y;
        bool seen;
    } cases[] = {{5.0f, false}, {2.6f, false}, {2.4f, true}, {-0.4f, true}, {-0.6f, false}};
    for (const auto& c : cases)
    {
        dtObstacleAvoidanceQuery query;
        query.reset(origin, 0.5f, 2.0f);
        const float centre[3] = {3.0f, c.y, 0.0f};
        query.addBox(centre, extents, x, y, z, still);
        EXPECT_EQ(c.seen, query.getCircleCount() > 0) << c.y;
        // The capsule standing at the same place: seen while its cut is.
        dtObstacleAvoidanceQuery capsules;
        capsules.reset(origin, 0.5f, 2.0f);
        const float capsule[3] = {0.5f, 0.5f, 0.5f};
        capsules.addCapsule(centre, capsule, y, still);
        EXPECT_EQ(c.seen, capsules.getCircleCount() > 0) << c.y;
    }
}

TEST(LocalBoundary, KeepsTheEightNearestSegmentsInAscendingOrder)
{
    dtLocalBoundary boundary;
    EXPECT_EQ(3.4028235e38f, boundary.getCenter()[0]);
    const float order[12] = {5, 1, 9, 3, 3, 11, 0.5f, 7, 2, 8, 6, 4};
    for (float d : order)
    {
        const float segment[6] = {d, 0, 0, d, 0, 1};
        boundary.addSegment(d * d, segment);
    }
    ASSERT_EQ(8, boundary.getSegmentCount());
    const float expected[8] = {0.5f, 1, 2, 3, 3, 4, 5, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], boundary.getSegment(i)[0]) << i;
    boundary.update(0, order, 1.0f, nullptr, nullptr);
    EXPECT_EQ(0, boundary.getSegmentCount());
}

// Two agents meet in a corridor two cells wide (z 2 to 4) that bends up at its far end; the lowest
// sideways (-z) velocity the first one's avoidance chooses. It heads straight for the bend's inner
// corner and meets the other one above its line; between two walls it never aims into the lower one
// as it makes way, and its walls are collected on the way.
float LowestSidewaysAvoidance(bool wall)
{
    NavMeshManager manager;
    NavMeshGridTile grid;
    grid.cellsX = 24;
    grid.cellsZ = 12;
    grid.walkable = [wall](int i, int j)
    {
        const bool corridor = (j >= 2 && j <= 3 && i >= 1 && i <= 20) || (i >= 19 && i <= 20 && j >= 2 && j <= 10);
        return corridor || (!wall && j >= 0 && j <= 1 && i >= 1 && i <= 20);
    };
    const dtNavMeshParams params = {24.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    EXPECT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));
    dtCrowd crowd;
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    EXPECT_TRUE(crowd.init(4, manager.GetInternalNavMesh(), extents));
    dtCrowdAgentParams agentParams;
    agentParams.radius = 0.4f;
    dtCrowdHandle a = -1, b = -1;
    const float startA[3] = {1.5f, 0, 2.5f}, goalA[3] = {19.5f, 0, 10.5f};
    const float startB[3] = {18.5f, 0, 3.1f}, goalB[3] = {1.5f, 0, 3.1f};
    crowd.addAgent(&a, startA, agentParams);
    crowd.addAgent(&b, startB, agentParams);
    EXPECT_TRUE(crowd.requestMoveTarget(a, goalA));
    EXPECT_TRUE(crowd.requestMoveTarget(b, goalB));
    float lowest = 0.0f;
    int walls = 0;
    for (int step = 0; step < 150; ++step)
    {
        crowd.update(0.02f);
        const dtCrowdAgent* agent = crowd.getAgent(a);
        lowest = std::min(lowest, agent->avoidanceVelocity[2]);
        walls = std::max(walls, agent->boundary.getSegmentCount());
    }
    EXPECT_GT(walls, 0);
    return lowest;
}

TEST(CrowdWalls, AnAgentBetweenWallsNeverAimsIntoOneAsItMakesWay)
{
    EXPECT_GE(LowestSidewaysAvoidance(true), -0.05f);
}
} // namespace

namespace
{
// A grid of 1 x 1 cells with pools for the given items; null when they cannot be had. The navigation
// allocator its pools come from must be installed (a NavMeshManager) for the grid's life.
std::unique_ptr<dtProximityGrid> UnitGrid(int items)
{
    auto grid = std::make_unique<dtProximityGrid>();
    if (!grid->init(items))
        return nullptr;
    grid->resetCellSize(1.0f, 1.0f);
    return grid;
}

TEST(ProximityGrid, ItemsComeOutOnceNearestCellFirstAndAFullPoolStopsAdding)
{
    NavMeshManager manager; // installs the navigation allocator the grid's pools come from
    const std::unique_ptr<dtProximityGrid> unit = UnitGrid(8);
    ASSERT_NE(nullptr, unit);
    dtProximityGrid& grid = *unit;
    const float cell00[4] = {0.2f, 0.2f, 0.4f, 0.4f};
    grid.addItem(1, cell00);
    grid.addItem(2, cell00);
    // One wide item over cells (0 ... 2, 0), one far item at (2, 2).
    const float wide[4] = {0.5f, 0.5f, 2.5f, 0.5f};
    grid.addItem(3, wide);
    const float far[4] = {2.5f, 2.5f, 2.6f, 2.6f};
    grid.addItem(4, far);
    EXPECT_EQ(2, grid.getItemCountAt(0, 0) - 1); // 1, 2 and the wide one
    uint16_t ids[8];
    // Inside one cell: its chain, the most recent first.
    const float inside[4] = {0.1f, 0.1f, 0.9f, 0.9f};
    ASSERT_EQ(3, grid.queryItems(inside, ids, 8));
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 1}), std::vector<uint16_t>(ids, ids + 3));
    // Over all cells: each item once.
    const float all[4] = {0.0f, 0.0f, 2.9f, 2.9f};
    ASSERT_EQ(4, grid.queryItems(all, ids, 8));
    std::vector<uint16_t> sorted(ids, ids + 4);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), sorted);
    // With room for one: the first met on the spiral from the centre (1, 1) — (2, 1) is empty, (2, 2)
    // holds the far item.
    ASSERT_EQ(1, grid.queryItems(all, ids, 1));
    EXPECT_EQ(4, ids[0]);
    // The pool holds 8 cells: a ninth is dropped.
    const float row[4] = {0.5f, 5.5f, 9.5f, 5.5f};
    grid.addItem(5, row);
    EXPECT_EQ(1, grid.getItemCountAt(0, 5));
    EXPECT_EQ(1, grid.getItemCountAt(1, 5));
    EXPECT_EQ(0, grid.getItemCountAt(2, 5));
    // Outside everything added: nothing.
    const float away[4] = {50.0f, 50.0f, 51.0f, 51.0f};
    EXPECT_EQ(0, grid.queryItems(away, ids, 8));
}
} // namespace

namespace
{
// Marks only save the scan of the ids found so far: every query answers as without them, also with
// marks left from earlier queries and another grid, an id given twice in one cell, a full answer,
// and marks too small for the grid's ids.
TEST(ProximityGrid, QueriesWithMarksAnswerLikeQueriesWithout)
{
    NavMeshManager manager; // installs the navigation allocator the grid's pools come from
    dtProximityGrid grid;
    dtProximityMarks marks, small;
    ASSERT_TRUE(grid.init(20000));
    ASSERT_TRUE(marks.reserve(8));
    ASSERT_TRUE(small.reserve(10));
    uint32_t seed = 12345u;
    auto next = [&](float range)
    {
        seed = seed * 1664525u + 1013904223u;
        return range * float(seed >> 8) / float(1u << 24);
    };
    int compared = 0, sawDuplicate = 0;
    for (int fill = 0; fill < 3; ++fill)
    {
        grid.resetCellSize(1.0f + 0.5f * float(fill), 1.0f);
        const int items = 200 + 50 * fill;
        for (int id = 0; id < items; ++id)
        {
            const float x = next(20.0f), z = next(20.0f), w = next(3.0f), h = next(3.0f);
            const float rect[4] = {x, z, x + w, z + h};
            grid.addItem(uint16_t(id), rect);
        }
        // The same id twice in one cell, and twice over overlapping cells.
        const float cell[4] = {10.2f, 10.2f, 10.4f, 10.4f}, wide[4] = {9.5f, 9.5f, 11.5f, 11.5f};
        grid.addItem(7, cell);
        grid.addItem(7, cell);
        grid.addItem(9, wide);
        grid.addItem(9, wide);
        ASSERT_TRUE(marks.reserve(items));
        for (int q = 0; q < 300; ++q)
        {
            const float x = next(24.0f) - 2.0f, z = next(24.0f) - 2.0f, size = next(q % 3 == 0 ? 12.0f : 4.0f);
            const float rect[4] = {x, z, x + size, z + size};
            const int rooms[4] = {1, 5, 64, 1000};
            const int room = rooms[q % 4];
            const size_t slots = size_t(room);
            std::vector<uint16_t> scanned(slots), marked(slots), unmarked(slots);
            const int n = grid.queryItems(rect, scanned.data(), room);
            ASSERT_EQ(n, grid.queryItems(rect, marked.data(), room, &marks)) << "fill " << fill << " query " << q;
            ASSERT_EQ(n, grid.queryItems(rect, unmarked.data(), room, &small)) << "fill " << fill << " query " << q;
            scanned.resize(size_t(n));
            marked.resize(size_t(n));
            unmarked.resize(size_t(n));
            EXPECT_EQ(scanned, marked) << "fill " << fill << " query " << q;
            EXPECT_EQ(scanned, unmarked) << "fill " << fill << " query " << q;
            sawDuplicate += std::count(scanned.begin(), scanned.end(), uint16_t(7)) > 1 ? 1 : 0;
            compared += n > 1 ? 1 : 0;
        }
    }
    // The table reached answers of many ids, and the id given twice in one cell came out twice.
    EXPECT_GT(compared, 300);
    EXPECT_GT(sawDuplicate, 0);
}
} // namespace

namespace
{
// Items tens of thousands of cells apart, and at non-finite positions, are found: far positions
// and infinities fall in the edge cells, NaN in the lowest one.
TEST(ProximityGrid, FarApartAndNonFiniteItemsAreFound)
{
    NavMeshManager manager; // installs the navigation allocator the grid's pools come from
    const std::unique_ptr<dtProximityGrid> unit = UnitGrid(64);
    ASSERT_NE(nullptr, unit);
    dtProximityGrid& grid = *unit;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float items[][4] = {{0.5f, 0.5f, 0.6f, 0.6f},
                              {60000.5f, 0.5f, 60000.6f, 0.6f},
                              {-50000.5f, 70000.5f, -50000.4f, 70000.6f},
                              {nan, nan, nan, nan},
                              {inf, 0.5f, inf, 0.6f},
                              {-inf, -inf, -inf, -inf}};
    for (int i = 0; i < 6; ++i)
        grid.addItem(uint16_t(i + 1), items[i]);
    struct Case
    {
        float rect[4];
        std::vector<uint16_t> ids;
    };
    const Case cases[] = {
        {{-inf, -inf, inf, inf}, {1, 2, 3, 4, 5, 6}},
        {{-1e6f, -1e6f, 1e6f, 1e6f}, {1, 2, 3, 4, 5, 6}},
        {{59999.0f, 0.0f, 60001.0f, 1.0f}, {2, 5}},
        {{-1e9f, 69999.0f, -49999.0f, 1e9f}, {3}},
        {{nan, nan, nan, nan}, {4, 6}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, {1}},
        {{100.0f, 100.0f, 30000.0f, 30000.0f}, {}},
    };
    for (const Case& c : cases)
    {
        uint16_t ids[16];
        const int n = grid.queryItems(c.rect, ids, 16);
        std::vector<uint16_t> found(ids, ids + n);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(c.ids, found) << "rect " << c.rect[0] << ", " << c.rect[1] << ", " << c.rect[2] << ", " << c.rect[3];
    }
}

// A query over far more cells than the grid holds items orders the items it finds rather than walking
// every cell: its answers equal those of the walk, which a grid holding more items (outside the
// queries) still takes, for the same items and queries.
TEST(ProximityGrid, WideQueriesOfFewItemsAnswerLikeTheCellWalk)
{
    NavMeshManager manager; // installs the navigation allocator the grid's pools come from
    const std::unique_ptr<dtProximityGrid> sparseGrid = UnitGrid(4096), paddedGrid = UnitGrid(4096);
    ASSERT_NE(nullptr, sparseGrid);
    ASSERT_NE(nullptr, paddedGrid);
    dtProximityGrid &sparse = *sparseGrid, &padded = *paddedGrid;
    // 1,024 cells far from every query keep the padded grid on the walk.
    const float padding[4] = {-200.5f, -200.5f, -169.5f, -169.5f};
    padded.addItem(300, padding);
    uint32_t seed = 777u;
    auto next = [&](float range)
    {
        seed = seed * 1664525u + 1013904223u;
        return range * float(seed >> 8) / float(1u << 24);
    };
    auto add = [&](uint16_t id, const float* rect)
    {
        sparse.addItem(id, rect);
        padded.addItem(id, rect);
    };
    // The corners fix both grids' bounds over the queries.
    const float low[4] = {0.5f, 0.5f, 0.6f, 0.6f}, high[4] = {90.5f, 90.5f, 90.6f, 90.6f};
    add(0, low);
    add(1, high);
    for (int id = 2; id < 60; ++id)
    {
        const float x = next(88.0f), z = next(88.0f), w = next(2.0f), h = next(2.0f);
        const float rect[4] = {x, z, x + w, z + h};
        add(uint16_t(id), rect);
    }
    // The same id twice in one cell, and twice over overlapping cells.
    const float cell[4] = {40.2f, 40.2f, 40.4f, 40.4f}, wide[4] = {39.5f, 39.5f, 41.5f, 41.5f};
    add(7, cell);
    add(7, cell);
    add(9, wide);
    add(9, wide);
    dtProximityMarks marks;
    ASSERT_TRUE(marks.reserve(301));
    int compared = 0;
    for (int q = 0; q < 200; ++q)
    {
        // 66 to 90 cells a side, inside the bounds.
        const float size = 66.0f + next(24.0f);
        const float x = 0.5f + next(90.0f - size), z = 0.5f + next(90.0f - size);
        const float rect[4] = {x, z, x + size, z + size};
        const int rooms[4] = {1, 5, 64, 1000};
        const int room = rooms[q % 4];
        const size_t slots = size_t(room);
        std::vector<uint16_t> walked(slots), ordered(slots), orderedMarked(slots);
        const int n = padded.queryItems(rect, walked.data(), room);
        ASSERT_EQ(n, sparse.queryItems(rect, ordered.data(), room)) << "query " << q;
        ASSERT_EQ(n, sparse.queryItems(rect, orderedMarked.data(), room, &marks)) << "query " << q;
        walked.resize(size_t(n));
        ordered.resize(size_t(n));
        orderedMarked.resize(size_t(n));
        EXPECT_EQ(walked, ordered) << "query " << q;
        EXPECT_EQ(walked, orderedMarked) << "query " << q;
        compared += n > 5 ? 1 : 0;
    }
    EXPECT_GT(compared, 40);
}
} // namespace

namespace
{
// The grid kept the plain way: every item added, in order, with its cell, and a query that walks the
// spiral one step at a time, looks at every item for each cell visited (the most recent first) and
// leaves out an id written before the cell began.
class ListedGrid
{
public:
    ListedGrid(int poolSize, float cellX, float cellZ) : m_PoolSize(poolSize), m_InvX(1.0f / cellX), m_InvZ(1.0f / cellZ) {}

    void add(uint16_t id, const float* rect)
    {
        const int x0 = Cell(rect[0], m_InvX), y0 = Cell(rect[1], m_InvZ), x1 = Cell(rect[2], m_InvX),
                  y1 = Cell(rect[3], m_InvZ);
        m_Bounds[0] = std::min(m_Bounds[0], x0);
        m_Bounds[1] = std::min(m_Bounds[1], y0);
        m_Bounds[2] = std::max(m_Bounds[2], x1);
        m_Bounds[3] = std::max(m_Bounds[3], y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (int(m_Items.size()) < m_PoolSize)
                    m_Items.push_back({id, x, y});
    }

    std::vector<uint16_t> query(const float* rect, int maxIds) const
    {
        const int x0 = std::max(Cell(rect[0], m_InvX), m_Bounds[0]), y0 = std::max(Cell(rect[1], m_InvZ), m_Bounds[1]);
        const int x1 = std::min(Cell(rect[2], m_InvX), m_Bounds[2]), y1 = std::min(Cell(rect[3], m_InvZ), m_Bounds[3]);
        std::vector<uint16_t> ids;
        if (x0 > x1 || y0 > y1)
            return ids;
        const int side = std::max((x1 - x0 + 1) | 1, (y1 - y0 + 1) | 1);
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        int dx = 0, dy = 0, ux = 0, uy = -1;
        for (int step = 0; step < side * side; ++step)
        {
            const int x = cx + dx, y = cy + dy;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            {
                const size_t before = ids.size();
                for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it)
                {
                    if (it->x != x || it->y != y)
                        continue;
                    if (std::find(ids.begin(), ids.begin() + long(before), it->id) == ids.begin() + long(before))
                        ids.push_back(it->id);
                    if (int(ids.size()) == maxIds)
                        return ids;
                }
            }
            // A turn at each corner of the square about the centre; the next ring begins one to the right.
            if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy))
            {
                const int t = ux;
                ux = -uy;
                uy = t;
            }
            dx += ux;
            dy += uy;
        }
        return ids;
    }

private:
    struct Item
    {
        uint16_t id;
        int x, y;
    };
    static int Cell(float v, float inv) { return int(std::floor(v * inv)); }

    int m_PoolSize;
    float m_InvX, m_InvZ;
    int m_Bounds[4] = {65535, 65535, -65535, -65535};
    std::vector<Item> m_Items;
};

// The grid answers every query with the same ids in the same order as the plain walk, with marks and
// without: crowds dense and sparse over cells of several shapes, a pool too small for every item,
// ids given more than once, queries from one cell to hundreds of cells (the walk's cells are read in
// batches), and answers cut short at every room from 1 up.
TEST(ProximityGrid, QueriesAnswerTheIdsOfThePlainSpiralWalkInItsOrder)
{
    NavMeshManager manager; // installs the navigation allocator the grid's pools come from
    struct Fill
    {
        int items, pool;
        float cellX, cellZ, span, extent, querySpan;
    };
    const Fill fills[] = {
        {1000, 8000, 2.4f, 2.4f, 60.0f, 0.6f, 4.8f}, // a crowd of agents, cells of their range
        {300, 4000, 1.0f, 1.0f, 20.0f, 3.0f, 12.0f}, // large items, wide queries
        {500, 900, 0.7f, 1.3f, 30.0f, 2.0f, 9.0f},   // a pool that fills: the rest dropped
        {40, 2000, 1.0f, 1.0f, 40.0f, 0.5f, 30.0f},  // few items, queries of up to 900 cells
        {1200, 12000, 0.5f, 0.5f, 10.0f, 0.4f, 2.0f} // many items a cell
    };
    uint32_t seed = 2024u;
    auto next = [&](float range)
    {
        seed = seed * 1664525u + 1013904223u;
        return range * float(seed >> 8) / float(1u << 24);
    };
    dtProximityMarks marks;
    int queries = 0, cutShort = 0, duplicatesKept = 0;
    for (const Fill& f : fills)
    {
        dtProximityGrid grid;
        ASSERT_TRUE(grid.init(f.pool));
        grid.resetCellSize(f.cellX, f.cellZ);
        ListedGrid listed(f.pool, f.cellX, f.cellZ);
        ASSERT_TRUE(marks.reserve(f.items));
        for (int i = 0; i < f.items; ++i)
        {
            // Every seventh item gives an earlier one's id again, now and then in its very cell.
            const uint16_t id = uint16_t(i % 7 == 6 ? (i * 5) % (i + 1) : i);
            const float x = next(f.span), z = next(f.span);
            const float w = next(f.extent), h = next(f.extent);
            const float rect[4] = {x, z, x + w, z + h};
            grid.addItem(id, rect);
            listed.add(id, rect);
            if (i % 50 == 10)
            {
                grid.addItem(id, rect);
                listed.add(id, rect);
            }
        }
        for (int q = 0; q < 400; ++q)
        {
            const float x = next(f.span + 4.0f) - 2.0f, z = next(f.span + 4.0f) - 2.0f;
            const float w = q % 5 == 0 ? next(f.cellX) * 0.5f : next(f.querySpan);
            const float h = q % 5 == 0 ? next(f.cellZ) * 0.5f : next(f.querySpan);
            const float rect[4] = {x, z, x + w, z + h};
            const int rooms[6] = {1, 2, 7, 16, 64, 4000};
            const int room = rooms[q % 6];
            const std::vector<uint16_t> expected = listed.query(rect, room);
            std::vector<uint16_t> plain(static_cast<size_t>(room)), marked(static_cast<size_t>(room));
            plain.resize(size_t(grid.queryItems(rect, plain.data(), room)));
            marked.resize(size_t(grid.queryItems(rect, marked.data(), room, &marks)));
            ASSERT_EQ(expected, plain) << "fill of " << f.items << ", query " << q;
            ASSERT_EQ(expected, marked) << "fill of " << f.items << ", query " << q << " with marks";
            ++queries;
            cutShort += int(expected.size()) == room && room > 1 ? 1 : 0;
            std::vector<uint16_t> sorted = expected;
            std::sort(sorted.begin(), sorted.end());
            duplicatesKept += std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ? 1 : 0;
        }
    }
    // The table reached full answers and ids that one cell holds twice.
    EXPECT_EQ(2000, queries);
    EXPECT_GT(cutShort, 100);
    EXPECT_GT(duplicatesKept, 0);
}
} // namespace

namespace
{
// A coordinate's cell is floor(coordinate / cell size) kept to -32768 ... 32767, NaN in the lowest
// cell, for every kind of float: both sides of each whole number (negatives, -0 and the edges too),
// fractions, huge values and infinities, over cells of several sizes. The grid's bounds show the
// cell of an item added alone.
TEST(ProximityGrid, ACoordinatesCellIsItsFloorKeptToTheEdgeCells)
{
    NavMeshManager manager; // installs the navigation allocator the grid's pools come from
    dtProximityGrid grid;
    ASSERT_TRUE(grid.init(4));
    auto expected = [](float v, float inv)
    {
        const float cell = std::floor(v * inv);
        if (!(cell >= -32768.0f))
            return -32768;
        return cell > 32767.0f ? 32767 : int(cell);
    };
    std::vector<float> values = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    for (int k = -33000; k <= 33000; ++k)
    {
        const float whole = float(k);
        values.insert(values.end(), {whole, std::nextafter(whole, -1e9f), std::nextafter(whole, 1e9f), whole + 0.5f});
    }
    // Every exponent, both signs.
    for (uint32_t bits = 0; bits < 0x7F800000u; bits += 0x00012345u)
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.insert(values.end(), {v, -v});
    }
    int wrong = 0;
    for (const float size : {1.0f, 2.4f, 0.3f})
    {
        grid.resetCellSize(size, size);
        const float inv = 1.0f / size;
        for (const float v : values)
        {
            grid.clear();
            const float rect[4] = {v, v, v, v};
            grid.addItem(0, rect);
            int bounds[4];
            grid.getBounds(bounds);
            const int cell = expected(v, inv);
            if (bounds[0] != cell || bounds[3] != cell)
            {
                if (++wrong <= 5)
                    ADD_FAILURE() << "coordinate " << v << " (bits " << std::hex << [&] {
                        uint32_t b;
                        std::memcpy(&b, &v, sizeof b);
                        return b;
                    }() << std::dec << "), cell size " << size << ": cell " << bounds[0] << ", not " << cell;
            }
        }
    }
    EXPECT_EQ(0, wrong);
}
} // namespace
