// Obstacles cut out of baked tiles: the walkable area that is left, paths around the hole on the
// mesh made of the cut tile, obstacles too high to matter, and the state an obstacle keeps to tell
// when it must be cut anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshTileCarving.h"
#include "Runtime/Navigation/NavMeshTileData.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
const int kCarveFloorCells = 10;

NavMeshCarveData Box(float x, float z, float halfX, float halfZ, float angle = 0.0f, float bottom = 0.0f)
{
    NavMeshCarveData data = {};
    data.shape = kObstacleShapeBox;
    data.position = Vector3f(x, bottom + 0.5f, z);
    data.extents = Vector3f(halfX, 0.5f, halfZ);
    data.xAxis = Vector3f(std::cos(angle), 0.0f, -std::sin(angle));
    data.yAxis = Vector3f(0.0f, 1.0f, 0.0f);
    data.zAxis = Vector3f(std::sin(angle), 0.0f, std::cos(angle));
    const float wx = std::fabs(data.xAxis.x) * halfX + std::fabs(data.zAxis.x) * halfZ;
    const float wz = std::fabs(data.xAxis.z) * halfX + std::fabs(data.zAxis.z) * halfZ;
    data.boundsMin = Vector3f(x - wx, bottom, z - wz);
    data.boundsMax = Vector3f(x + wx, bottom + 1.0f, z + wz);
    return data;
}

NavMeshCarveData Capsule(float x, float z, float radius)
{
    NavMeshCarveData data = Box(x, z, radius, radius);
    data.shape = kObstacleShapeCapsule;
    data.extents = Vector3f(radius, 0.5f, radius);
    return data;
}

// A stored or scripted shape value that is neither box nor capsule.
NavMeshCarveData Unshaped(int shape)
{
    NavMeshCarveData data = Box(5.0f, 5.0f, 1.0f, 1.0f);
    data.shape = shape;
    return data;
}

struct CarvedTile
{
    std::vector<uint8_t> block;
    float area = 0.0f;
    std::vector<std::vector<float>> polygons; // x, z pairs
};

CarvedTile Carve(const std::vector<NavMeshCarveData>& obstacles)
{
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = kCarveFloorCells;
    const std::vector<uint8_t> source = WriteNavMeshGridTile(grid);
    uint8_t* data = nullptr;
    int size = 0;
    CarvedTile tile;
    const int result = CarveNavMeshTile(&data, &size, source.data(), int(source.size()), obstacles.size(),
                                        obstacles.data(), 2.0f, 0.5f, 10.0f);
    EXPECT_NE(kCarveTileBadSource, result);
    // An obstacle that reaches no ground leaves the baked tile.
    if (result == kCarveTileUnchanged)
        tile.block = source;
    else if (data == nullptr)
        return tile;
    else
        tile.block.assign(data, data + size);
    dtFree(data);
    EXPECT_TRUE(dtNavMeshDataIsConsistent(tile.block.data(), int(tile.block.size())));
    dtTileHeader header;
    memcpy(&header, tile.block.data(), sizeof(header));
    const float* verts = reinterpret_cast<const float*>(tile.block.data() + sizeof(header));
    const uint8_t* polys = tile.block.data() + sizeof(header) + sizeof(float) * 3 * size_t(header.vertCount);
    for (int p = 0; p < header.polygonCount; ++p)
    {
        dtPoly poly;
        memcpy(&poly, polys + sizeof(dtPoly) * size_t(p), sizeof(poly));
        std::vector<float> outline;
        float twice = 0.0f;
        for (int v = 0; v < poly.vertCount; ++v)
        {
            const float* a = verts + 3 * poly.verts[v];
            const float* b = verts + 3 * poly.verts[(v + 1) % poly.vertCount];
            twice += a[0] * b[2] - b[0] * a[2];
            outline.push_back(a[0]);
            outline.push_back(a[2]);
        }
        // Wound like the baked polygons.
        EXPECT_LT(twice, 0.0f) << p;
        tile.area -= 0.5f * twice;
        tile.polygons.push_back(outline);
    }
    return tile;
}

float PathLength(const std::vector<Vector3f>& corners)
{
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i)
        length += Magnitude(corners[i] - corners[i - 1]);
    return length;
}

// Cut holes take away the obstacle's outline grown by the agents' radius, whatever its shape and
// turn, also where it reaches past the tile; one above an agent's head takes nothing. The mesh of a
// cut tile leads around the hole and finds no ground inside it.
TEST(NavMeshCarving, HolesTakeTheGrownOutlineAndPathsLeadAroundThem)
{
    const float kPi = 3.14159265f;
    const float octagon = 8.0f * 1.5f * 1.5f * std::tan(kPi / 8.0f); // around a grown radius of 1.5
    const struct
    {
        const char* name;
        std::vector<NavMeshCarveData> obstacles;
        float area;
        bool blocksMiddle;
    } cases[] = {
        {"box", {Box(5.0f, 5.0f, 1.0f, 1.0f)}, 100.0f - 9.0f, true},
        {"turned box", {Box(5.0f, 5.0f, 1.0f, 1.0f, kPi / 4.0f)}, 100.0f - 9.0f, true},
        {"capsule", {Capsule(5.0f, 5.0f, 1.0f)}, 100.0f - octagon, true},
        {"past the border", {Box(0.0f, 1.0f, 1.0f, 1.0f)}, 100.0f - 1.5f * 2.5f, false},
        {"two boxes", {Box(2.5f, 2.5f, 0.5f, 0.5f), Box(7.5f, 7.5f, 0.5f, 0.5f)}, 100.0f - 8.0f, false},
        {"above the head", {Box(5.0f, 5.0f, 1.0f, 1.0f, 0.0f, 2.5f)}, 100.0f, false},
        // Regression: an obstacle whose shape value is neither box nor capsule was cut as a box.
        {"shape 2", {Unshaped(2)}, 100.0f, false},
        {"shape -1", {Unshaped(-1)}, 100.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshManager manager; // its allocation hooks serve the carving too
        const CarvedTile tile = Carve(c.obstacles);
        ASSERT_FALSE(tile.block.empty());
        // A square's sides pushed out by the radius make a square of side 2 + 2 x 0.5.
        EXPECT_NEAR(c.area, tile.area, 1e-3f);
        const dtNavMeshParams params = {10.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {tile.block}));
        const dtQueryFilter filter;
        NavMeshPath path;
        ASSERT_GT(manager.CalculatePolygonPath(&path, Vector3f(0.5f, 0.0f, 5.0f), Vector3f(9.5f, 0.0f, 5.0f), filter), 0);
        EXPECT_EQ(NavMeshPath::kPathComplete, path.status);
        std::vector<Vector3f> corners(path.polygons.size() + 2);
        corners.resize(size_t(manager.CalculatePathCorners(corners.data(), int(corners.size()), path)));
        ASSERT_GE(corners.size(), 2u);
        EXPECT_NEAR(9.5f, corners.back().x, 1e-4f);
        const Vector3f halfExtents(0.01f, 1.0f, 0.01f);
        const bool groundInMiddle = manager.MapPosition(nullptr, nullptr, Vector3f(5.0f, 0.0f, 5.0f), halfExtents, filter);
        EXPECT_EQ(!c.blocksMiddle, groundInMiddle);
        if (c.blocksMiddle)
        {
            EXPECT_GT(PathLength(corners), 9.2f);
            // No stretch of the way crosses the hole.
            for (size_t i = 1; i < corners.size(); ++i)
                for (int s = 0; s <= 50; ++s)
                {
                    const Vector3f p = corners[i - 1] + (corners[i] - corners[i - 1]) * (float(s) / 50.0f);
                    EXPECT_FALSE(std::fabs(p.x - 5.0f) < 1.0f && std::fabs(p.z - 5.0f) < 1.0f) << p.x << " " << p.z;
                }
        }
        else
            EXPECT_NEAR(9.0f, PathLength(corners), 0.6f);
    }
}

// Regression: carved polygons kept whatever flags the stored tile gave them; a tile with stray flag
// bits gave agents of another area mask polygons they could not use. They are flagged by area.
TEST(NavMeshCarving, CutPolygonsAreFlaggedByTheirAreaAlone)
{
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = kCarveFloorCells;
    grid.area = [](int i, int j) { return (i + j) % 3; };
    std::vector<uint8_t> source = WriteNavMeshGridTile(grid);
    dtTileHeader header;
    memcpy(&header, source.data(), sizeof(header));
    uint8_t* polys = source.data() + sizeof(header) + sizeof(float) * 3 * size_t(header.vertCount);
    for (int p = 0; p < header.polygonCount; ++p)
    {
        dtPoly poly;
        memcpy(&poly, polys + sizeof(dtPoly) * size_t(p), sizeof(poly));
        poly.flags = 0xFFFF0000u | (1u << 7);
        memcpy(polys + sizeof(dtPoly) * size_t(p), &poly, sizeof(poly));
    }
    const NavMeshCarveData box = Box(5.0f, 5.0f, 1.0f, 1.0f);
    uint8_t* data = nullptr;
    int size = 0;
    NavMeshManager manager; // its allocation hooks serve the carving too
    ASSERT_EQ(kCarveTileCarved,
              CarveNavMeshTile(&data, &size, source.data(), int(source.size()), 1, &box, 2.0f, 0.5f, 10.0f));
    ASSERT_NE(nullptr, data);
    dtTileHeader carved;
    memcpy(&carved, data, sizeof(carved));
    const uint8_t* out = data + sizeof(carved) + sizeof(float) * 3 * size_t(carved.vertCount);
    int areas[3] = {0, 0, 0};
    for (int p = 0; p < carved.polygonCount; ++p)
    {
        dtPoly poly;
        memcpy(&poly, out + sizeof(dtPoly) * size_t(p), sizeof(poly));
        ASSERT_LT(poly.area, 3);
        ++areas[poly.area];
        EXPECT_EQ(1u << poly.area, poly.flags) << p;
    }
    dtFree(data);
    EXPECT_GT(areas[0], 0);
    EXPECT_GT(areas[1], 0);
    EXPECT_GT(areas[2], 0);
}
} // namespace
