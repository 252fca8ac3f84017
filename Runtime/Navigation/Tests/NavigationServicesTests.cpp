#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/ObstacleAvoidance.h"
#include "Runtime/Navigation/PathQueue.h"
#include "Runtime/Navigation/ProximityGrid.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// Navigation heap hooks that count the live blocks, so what is taken must come back.
int s_ServiceLiveBlocks = 0;
void* ServiceCountingAlloc(int size)
{
    void* p = TavloDetourAlloc(size);
    s_ServiceLiveBlocks += p != nullptr ? 1 : 0;
    return p;
}
void ServiceCountingFree(void* p)
{
    s_ServiceLiveBlocks -= p != nullptr ? 1 : 0;
    TavloDetourFree(p);
}
void* ServiceCountingRealloc(void* p, int size)
{
    void* moved = TavloDetourRealloc(p, size);
    s_ServiceLiveBlocks += p == nullptr && moved != nullptr ? 1 : 0;
    return moved;
}

class CountingHooks
{
public:
    CountingHooks()
    {
        s_ServiceLiveBlocks = 0;
        dtAllocSetCustom(ServiceCountingAlloc, ServiceCountingFree, TavloDetourAllocTemp, TavloDetourFreeTemp, ServiceCountingRealloc);
    }
    ~CountingHooks() { dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

int GridCell(float v)
{
    return int(std::floor(v));
}

// The grid's answer is the items whose covered cells meet the box's cells: the same set a scan of
// every item finds; a grid freed and made again through the hooks leaves no block behind.
TEST(ProximityGridService, QueriesFindTheSameItemsAsAScanAndTheGridComesAndGoesThroughTheHeap)
{
    CountingHooks hooks;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f), extent(0.0f, 3.0f);
    struct Box
    {
        float rect[4];
    };
    for (int round = 0; round < 2; ++round)
    {
        dtProximityGrid* grid = dtAllocProximityGrid();
        ASSERT_NE(nullptr, grid);
        ASSERT_TRUE(grid->init(500 * 36));
        grid->resetCellSize(2.0f, 1.5f);
        std::vector<Box> items(500);
        for (int i = 0; i < 500; ++i)
        {
            const float x = coordinate(random), z = coordinate(random);
            items[i] = {{x, z, x + extent(random), z + extent(random)}};
            grid->addItem(uint16_t(i), items[i].rect);
        }
        std::vector<uint16_t> ids(500);
        for (int q = 0; q < 200; ++q)
        {
            const float x = coordinate(random), z = coordinate(random);
            const float box[4] = {x, z, x + 3.0f * extent(random), z + 3.0f * extent(random)};
            const int n = grid->queryItems(box, ids.data(), 500);
            const std::set<uint16_t> found(ids.begin(), ids.begin() + n);
            EXPECT_EQ(size_t(n), found.size()) << "an id reported twice";
            std::set<uint16_t> scanned;
            for (int i = 0; i < 500; ++i)
            {
                const float* r = items[i].rect;
                if (GridCell(r[0] / 2.0f) <= GridCell(box[2] / 2.0f) &&
                    GridCell(r[2] / 2.0f) >= GridCell(box[0] / 2.0f) &&
                    GridCell(r[1] / 1.5f) <= GridCell(box[3] / 1.5f) &&
                    GridCell(r[3] / 1.5f) >= GridCell(box[1] / 1.5f))
                    scanned.insert(uint16_t(i));
            }
            EXPECT_EQ(scanned, found) << "query " << q;
        }
        float size[2];
        grid->getCellSize(size);
        EXPECT_FLOAT_EQ(2.0f, size[0]);
        EXPECT_FLOAT_EQ(1.5f, size[1]);
        EXPECT_EQ(3, s_ServiceLiveBlocks) << "the grid, its pool and its buckets";
        dtFreeProximityGrid(grid);
        EXPECT_EQ(0, s_ServiceLiveBlocks);
    }
    dtFreeProximityGrid(nullptr);
    // A grid not yet given pools holds only itself.
    dtProximityGrid* bare = dtAllocProximityGrid();
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(1, s_ServiceLiveBlocks);
    uint16_t id = 0;
    const float box[4] = {0, 0, 1, 1};
    EXPECT_EQ(0, bare->queryItems(box, &id, 1));
    dtFreeProximityGrid(bare);
    EXPECT_EQ(0, s_ServiceLiveBlocks);
}

// Two agents of radius 0.5 steered each step by their own query against the other as a moving
// circle (and a wall where there is one) keep apart for 200 steps of 0.1 s.
TEST(ObstacleAvoidanceService, AgentsHeadOnCrossingOrBesideAWallNeverOverlap)
{
    CountingHooks hooks;
    struct Case
    {
        const char* name;
        float from[2][2];
        float to[2][2];
        bool wall;
    };
    const Case cases[] = {
        {"head on", {{-6, 0.01f}, {6, 0}}, {{6, 0.01f}, {-6, 0}}, false},
        {"crossing at right angles", {{-6, 0}, {0, -6}}, {{6, 0}, {0, 6}}, false},
        {"one beside a wall", {{-6, 0.6f}, {6, 0.6f}}, {{6, 0.6f}, {-6, 0.6f}}, true},
    };
    const dtObstacleAvoidanceParams params; // 7 divisions, 3 rings, depth 3
    const float radius = 0.5f, speed = 2.0f, dt = 0.1f;
    for (const Case& c : cases)
    {
        dtObstacleAvoidanceQuery* query = dtAllocObstacleAvoidanceQuery();
        ASSERT_NE(nullptr, query);
        EXPECT_EQ(0, query->getCircleCount());
        float pos[2][3] = {{c.from[0][0], 0, c.from[0][1]}, {c.from[1][0], 0, c.from[1][1]}};
        float vel[2][3] = {{0, 0, 0}, {0, 0, 0}};
        float closest = 1e9f;
        for (int step = 0; step < 200; ++step)
        {
            float next[2][3];
            for (int a = 0; a < 2; ++a)
            {
                const int o = 1 - a;
                float desired[3] = {c.to[a][0] - pos[a][0], 0, c.to[a][1] - pos[a][2]};
                const float length = std::sqrt(desired[0] * desired[0] + desired[2] * desired[2]);
                const float scale = length > speed ? speed / length : 1.0f;
                desired[0] *= scale;
                desired[2] *= scale;
                query->reset(pos[a], radius, 2.0f);
                query->addCircle(pos[o], radius, 0.5f, vel[o], vel[o]);
                if (c.wall)
                {
                    // The wall along z = 0, the agents on its positive side.
                    const float p[3] = {20, 0, 0}, q[3] = {-20, 0, 0};
                    query->addBoundarySegment(p, q);
                }
                query->sampleVelocityAdaptive(vel[a], desired, speed, next[a], 2.0f, params);
            }
            for (int a = 0; a < 2; ++a)
            {
                vel[a][0] = next[a][0];
                vel[a][2] = next[a][2];
                pos[a][0] += vel[a][0] * dt;
                pos[a][2] += vel[a][2] * dt;
            }
            const float dx = pos[0][0] - pos[1][0], dz = pos[0][2] - pos[1][2];
            closest = std::min(closest, std::sqrt(dx * dx + dz * dz));
        }
        EXPECT_GT(closest, 2.0f * radius) << c.name;
        // Both got past each other on their way.
        EXPECT_GT(pos[0][0], 0.0f) << c.name;
        dtFreeObstacleAvoidanceQuery(query);
        EXPECT_EQ(0, s_ServiceLiveBlocks) << c.name;
    }
    dtFreeObstacleAvoidanceQuery(nullptr);
}

// Set up on its own, the query scores candidates as a sampling pass would: the capsule's derived
// middle, direction and half length, and a candidate straight into a touching wall costs the most.
TEST(ObstacleAvoidanceService, PreparedQueryScoresSingleCandidates)
{
    dtObstacleAvoidanceQuery query;
    const float pos[3] = {0, 0, 0};
    query.reset(pos, 0.5f, 2.0f);
    const float p[3] = {-5, 0, 0.04f}, q[3] = {5, 0, 0.04f};
    query.addBoundarySegment(p, q); // touching: 0.04 away
    const float centre[3] = {0, 1, 6}, extents[3] = {0.5f, 1, 0.5f}, up[3] = {0, 1, 0}, still[3] = {0, 0, 0};
    query.addCapsule(centre, extents, up, still);
    dtObstacleAvoidanceParams params;
    query.prepare(2.0f, 2.0f, params);
    for (int i = 0; i < query.getCapsuleCount(); ++i)
    {
        const dtAvoidanceCapsule& capsule = query.getCapsule(i);
        EXPECT_FLOAT_EQ(0.5f * (capsule.start[0] + capsule.end[0]), capsule.centre[0]);
        EXPECT_FLOAT_EQ(0.5f * (capsule.start[1] + capsule.end[1]), capsule.centre[1]);
    }
    const float desired[2] = {1, 0}, current[2] = {0, 0};
    const float along[2] = {1, 0}, into[2] = {0, 1}, away[2] = {0, -1};
    const float intoWall = query.processSample(into, current, desired);
    // tmin 0 for the one into the wall: the impact term is at its largest, 2 / 0.1.
    EXPECT_NEAR(20.0f + 0.2f * std::sqrt(2.0f) / 2.0f + 0.1f * 1.0f / 2.0f, intoWall, 1e-4f);
    EXPECT_LT(query.processSample(along, current, desired), intoWall);
    EXPECT_LT(query.processSample(away, current, desired), intoWall);
}

// A request whose start and end lie in one polygon completes in its first update without spending
// any of the budget.
TEST(PathQueueService, AStartAndEndInOnePolygonCompleteAtOnceWithoutIterations)
{
    NavMeshManager manager;
    NavMeshGridTile grid;
    grid.cellsX = 4;
    grid.cellsZ = 4;
    const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));
    const dtNavMesh* mesh = manager.GetInternalNavMesh();
    const dtNavRef cell = mesh->getPolyRefBase(mesh->getTileAt(1, 0, 0)) | dtNavRef(NavMeshGridPolygon(grid, 1, 1));
    dtPathQueue queue;
    ASSERT_TRUE(queue.init(32, 64, mesh));
    const float from[3] = {1.2f, 0, 1.2f}, to[3] = {1.8f, 0, 1.7f};
    const dtQueryFilter filter;
    const uint32_t handle = queue.request(cell, cell, from, to, &filter);
    ASSERT_NE(0u, handle);
    EXPECT_EQ(0u, queue.getRequestStatus(handle)) << "accepted, not started";
    int used = -1;
    queue.update(50, &used);
    EXPECT_EQ(0, used);
    EXPECT_TRUE(dtStatusSucceed(queue.getRequestStatus(handle)));
    EXPECT_EQ(1, queue.getRequestPathSize(handle));
    dtNavRef path[4] = {0, 0, 0, 0};
    int count = 0;
    float end[3];
    uint32_t stamp = 0;
    EXPECT_EQ(kNavFailure, queue.getPathResult(handle + 1, path, &count, end, &stamp, nullptr, 4));
    EXPECT_EQ(0u, path[0]) << "an unknown handle writes nothing";
    EXPECT_TRUE(dtStatusSucceed(queue.getPathResult(handle, path, &count, end, &stamp, nullptr, 4)));
    EXPECT_EQ(1, count);
    EXPECT_EQ(cell, path[0]);
    EXPECT_EQ(mesh->getChangeStamp(), stamp);
}
} // namespace
