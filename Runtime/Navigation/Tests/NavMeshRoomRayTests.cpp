#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// A room of 12 x 12 unit cells baked as 2 x 2 tiles of 6, with a pillar over cells 5 and 6 on both
// axes: it stands on the seams, a quarter in each tile. Rays are checked against a scan of every wall
// edge, so a ray that crosses a seam must go on as over one tile.
class RoomRayTest : public testing::Test
{
protected:
    static constexpr int kCells = 6;
    static bool Pillar(int x, int z) { return (x == 5 || x == 6) && (z == 5 || z == 6); }

    void SetUp() override
    {
        dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
        m_Mesh = dtAllocNavMesh();
        ASSERT_NE(nullptr, m_Mesh);
        const dtNavMeshParams params = {float(kCells), 2.0f, 0.3f, 0.4f, 0.1f};
        ASSERT_EQ(kNavSuccess, m_Mesh->init(params));
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 2; ++tx)
            {
                NavMeshGridTile grid;
                grid.tileX = tx;
                grid.tileY = ty;
                grid.cellsX = grid.cellsZ = kCells;
                grid.originX = float(tx * kCells);
                grid.originZ = float(ty * kCells);
                grid.walkable = [tx, ty](int i, int j) { return !Pillar(tx * kCells + i, ty * kCells + j); };
                m_Blocks.push_back(WriteNavMeshGridTile(grid));
            }
        for (const std::vector<uint8_t>& block : m_Blocks)
            ASSERT_EQ(kNavSuccess, m_Mesh->addTile(block.data(), int(block.size()), 0, 0, nullptr));
        m_Query = dtAllocNavMeshQuery(m_Mesh, 256);
        ASSERT_NE(nullptr, m_Query);
    }
    void TearDown() override
    {
        dtFreeNavMeshQuery(m_Query);
        dtFreeNavMesh(m_Mesh);
        dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // The walls as a plan: the room's outline and the pillar's, as segments (a.x, a.z, b.x, b.z).
    static std::vector<float> Walls()
    {
        return {0, 0, 12, 0, 12, 0, 12, 12, 12, 12, 0, 12, 0, 12, 0, 0, 5, 5, 7, 5, 7, 5, 7, 7, 7, 7, 5, 7, 5, 7, 5, 5};
    }

    std::vector<std::vector<uint8_t>> m_Blocks;
    dtNavMesh* m_Mesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
};

struct ScanHit
{
    float t = 1.0f;
    float nx = 0.0f, nz = 0.0f;
    float vertexGap = 1e30f; // how near the hit is to a wall's end
};

// The first wall the segment crosses, with that wall's unit normal turned back against the ray.
ScanHit ScanWalls(const std::vector<float>& walls, float px, float pz, float qx, float qz)
{
    ScanHit best;
    const float dx = qx - px, dz = qz - pz;
    for (size_t w = 0; w < walls.size(); w += 4)
    {
        const float ax = walls[w], az = walls[w + 1], ex = walls[w + 2] - ax, ez = walls[w + 3] - az;
        const float d = dx * ez - dz * ex;
        if (std::fabs(d) < 1e-9f)
            continue;
        const float t = ((ax - px) * ez - (az - pz) * ex) / d;
        const float s = ((ax - px) * dz - (az - pz) * dx) / d;
        if (t < 0.0f || t >= best.t || s < 0.0f || s > 1.0f)
            continue;
        best.t = t;
        const float length = std::hypot(ex, ez);
        best.nx = ez / length;
        best.nz = -ex / length;
        if (best.nx * dx + best.nz * dz > 0.0f)
        {
            best.nx = -best.nx;
            best.nz = -best.nz;
        }
        best.vertexGap = std::fmin(s, 1.0f - s) * length;
    }
    return best;
}

TEST_F(RoomRayTest, RaysAcrossTileSeamsStopWhereAScanOfTheWallsSays)
{
    const std::vector<float> walls = Walls();
    const dtQueryFilter filter;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0.05f, 11.95f), reach(-14.0f, 14.0f);
    const float half[3] = {0.1f, 1.0f, 0.1f};
    int hits = 0, throughSeams = 0, checked = 0;
    while (checked < 400)
    {
        const float start[3] = {coordinate(random), 0.0f, coordinate(random)};
        const float end[3] = {start[0] + reach(random), 0.0f, start[2] + reach(random)};
        if (Pillar(int(start[0]), int(start[2])))
            continue;
        const ScanHit expected = ScanWalls(walls, start[0], start[2], end[0], end[2]);
        const float length = std::hypot(end[0] - start[0], end[2] - start[2]);
        // A ray through a wall's end may stop on either wall there.
        if (expected.t < 1.0f && expected.vertexGap < 1e-3f)
            continue;
        dtNavRef ref = 0;
        float nearest[3];
        ASSERT_EQ(kNavSuccess, m_Query->findNearestPoly(start, half, &filter, &ref, nearest));
        ASSERT_NE(0u, ref);
        ++checked;
        SCOPED_TRACE(testing::Message() << "ray " << start[0] << " " << start[2] << " to " << end[0] << " " << end[2]);
        dtRaycastResult hit;
        dtNavRef visited[64];
        int count = 0;
        ASSERT_EQ(kNavSuccess, m_Query->raycast(ref, start, end, &filter, &hit, visited, &count, 64));
        EXPECT_NEAR(expected.t * length, hit.t * length, 1e-3f);
        if (expected.t < 1.0f)
        {
            ++hits;
            EXPECT_NEAR(expected.nx, hit.hitNormal[0], 1e-4f);
            EXPECT_NEAR(expected.nz, hit.hitNormal[1], 1e-4f);
            EXPECT_EQ(0u, hit.hitNeighbour);
        }
        else
        {
            EXPECT_EQ(hit.lastPoly, hit.hitNeighbour);
        }
        // Where the walk stopped (or ended) belongs to the tile that holds that point.
        const float t = std::fmin(expected.t, 1.0f);
        const float stopX = start[0] + (end[0] - start[0]) * t, stopZ = start[2] + (end[2] - start[2]) * t;
        const bool crossedX = (start[0] < 6.0f) != (stopX < 6.0f), crossedZ = (start[2] < 6.0f) != (stopZ < 6.0f);
        throughSeams += crossedX || crossedZ ? 1 : 0;
    }
    // Both outcomes and many seam crossings are among the rays.
    EXPECT_GT(hits, 100);
    EXPECT_LT(hits, checked - 20);
    EXPECT_GT(throughSeams, 100);
}
} // namespace
