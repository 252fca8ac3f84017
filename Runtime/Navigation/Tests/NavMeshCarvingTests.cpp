// Obstacles cut out of baked tiles: the walkable area that is left, paths around the hole on the
// mesh made of the cut tile, obstacles too high to matter, and the state an obstacle keeps to tell
// when it must be cut anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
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
        ASSERT_GT(manager.CalculatePolygonPath(&path, Vector3f(0.5f, 0.0f, 5.0f), Vector3f(9.5f, 0.0f, 5.0f), filter),
                  0);
        EXPECT_EQ(NavMeshPath::kPathComplete, path.status);
        std::vector<Vector3f> corners(path.polygons.size() + 2);
        corners.resize(size_t(manager.CalculatePathCorners(corners.data(), int(corners.size()), path)));
        ASSERT_GE(corners.size(), 2u);
        EXPECT_NEAR(9.5f, corners.back().x, 1e-4f);
        const Vector3f halfExtents(0.01f, 1.0f, 0.01f);
        const bool groundInMiddle =
            manager.MapPosition(nullptr, nullptr, Vector3f(5.0f, 0.0f, 5.0f), halfExtents, filter);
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

// A mesh of one tile block with its query; the block stays the caller's.
struct OneTileMesh
{
    explicit OneTileMesh(const std::vector<uint8_t>& block)
    {
        mesh = dtAllocNavMesh();
        const dtNavMeshParams params = {10.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        mesh->init(params);
        dtNavRef ref = 0;
        added = !dtStatusFailed(mesh->addTile(block.data(), int(block.size()), 0, 0, &ref));
        query = dtAllocNavMeshQuery(mesh, 64);
    }
    ~OneTileMesh()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    // The ground height under (x, z), about y, false where there is no polygon.
    bool Height(float x, float y, float z, float& height) const
    {
        const float centre[3] = {x, y, z}, half[3] = {0.2f, 5.0f, 0.2f};
        dtNavRef ref = 0;
        float nearest[3];
        if (dtStatusFailed(query->findNearestPoly(centre, half, &filter, &ref, nearest)) || ref == 0)
            return false;
        if (std::fabs(nearest[0] - x) > 1e-4f || std::fabs(nearest[2] - z) > 1e-4f)
            return false;
        return !dtStatusFailed(query->getPolyHeight(ref, nearest, &height));
    }
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    bool added = false;
};

NavMeshCarveData Lifted(NavMeshCarveData data, float bottom, float height)
{
    data.position.y = bottom + height * 0.5f;
    data.extents.y = height * 0.5f;
    data.boundsMin.y = bottom;
    data.boundsMax.y = bottom + height;
    return data;
}

// A twisted slope: no cell is flat and no cell's two baked triangles lie in one plane, so the ground
// under a cut piece is neither a plane through its corners nor one through the cell's.
float TwistedSlope(float x, float z)
{
    return 0.3f * x + 0.2f * x * z;
}

std::vector<uint8_t> TwistedTile()
{
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = kCarveFloorCells;
    grid.height = TwistedSlope;
    return WriteNavMeshGridTile(grid);
}
} // namespace

// Cut polygons stand on the baked ground: their corners are put back on the detail surface and their
// detail triangles are the baked ones clipped to them, so heights anywhere on them are the baked
// tile's, not those of a plane through their corners.
TEST(NavMeshCarving, HeightsOnACarvedSlopeAreTheBakedGround)
{
    NavMeshManager manager; // its allocation hooks serve the carving too
    const std::vector<uint8_t> source = TwistedTile();
    const float kPi = 3.14159265f;
    const std::vector<NavMeshCarveData> obstacles = {
        Lifted(Box(5.0f, 5.0f, 1.0f, 0.7f, kPi / 6.0f), 0.0f, 30.0f),
        Lifted(Capsule(2.2f, 7.6f, 0.8f), 0.0f, 30.0f),
        Lifted(Box(8.3f, 1.7f, 0.6f, 0.9f, 0.4f), 0.0f, 30.0f),
    };
    uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(kCarveTileCarved, CarveNavMeshTile(&data, &size, source.data(), int(source.size()), obstacles.size(),
                                                 obstacles.data(), 2.0f, 0.5f, 10.0f));
    ASSERT_NE(nullptr, data);
    const std::vector<uint8_t> carved(data, data + size);
    dtFree(data);
    OneTileMesh baked(source), cut(carved);
    ASSERT_TRUE(baked.added);
    ASSERT_TRUE(cut.added);

    uint32_t seed = 12345;
    auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    int checked = 0, holes = 0;
    float worst = 0.0f;
    while (checked < 200)
    {
        // Points near the obstacles, where the cut pieces are.
        const int around = (checked + holes) % 3;
        const float cx = around == 0 ? 5.0f : around == 1 ? 2.2f : 8.3f;
        const float cz = around == 0 ? 5.0f : around == 1 ? 7.6f : 1.7f;
        const float x = std::min(std::max(cx + (next() - 0.5f) * 5.0f, 0.01f), 9.99f);
        const float z = std::min(std::max(cz + (next() - 0.5f) * 5.0f, 0.01f), 9.99f);
        float expected = 0.0f, height = 0.0f;
        ASSERT_TRUE(baked.Height(x, TwistedSlope(x, z), z, expected)) << x << " " << z;
        if (!cut.Height(x, TwistedSlope(x, z), z, height))
        {
            ASSERT_LT(++holes, 2000);
            continue;
        }
        ++checked;
        worst = std::max(worst, std::fabs(height - expected));
        EXPECT_NEAR(expected, height, 0.01f) << x << " " << z;
    }
    EXPECT_GT(holes, 0) << "the points reach into the holes";
    EXPECT_LT(worst, 0.01f);

    // The corners themselves stand on the ground (paths and the nearest points run through them).
    dtTileHeader header;
    memcpy(&header, carved.data(), sizeof(header));
    const float* verts = reinterpret_cast<const float*>(carved.data() + sizeof(header));
    for (int v = 0; v < header.vertCount; ++v)
    {
        const float* p = verts + 3 * v;
        float ground = 0.0f;
        ASSERT_TRUE(baked.Height(p[0], p[1], p[2], ground)) << p[0] << " " << p[2];
        EXPECT_NEAR(ground, p[1], 0.01f) << p[0] << " " << p[2];
    }
}

namespace
{
struct Block
{
    dtTileHeader header;
    std::vector<Vector3f> verts;
    std::vector<dtPoly> polys;
};

Block Read(const uint8_t* data)
{
    Block b;
    memcpy(&b.header, data, sizeof(b.header));
    b.verts.resize(size_t(b.header.vertCount));
    memcpy(b.verts.data(), data + sizeof(dtTileHeader), 12 * b.verts.size());
    b.polys.resize(size_t(b.header.polygonCount));
    memcpy(b.polys.data(), data + sizeof(dtTileHeader) + 12 * b.verts.size(), sizeof(dtPoly) * b.polys.size());
    return b;
}
} // namespace

// What comes out of one call: the verdicts without a block, and in a carved block the header of
// the source but for its counts, border edges that keep their side's portal and new inside edges
// that have none.
TEST(NavMeshCarving, VerdictsHeadersAndBorderPortalsOfACarvedTile)
{
    NavMeshManager manager;
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = kCarveFloorCells;
    grid.tileX = 3;
    grid.tileY = 2;
    grid.originX = 30.0f;
    grid.originZ = 20.0f;
    const std::vector<uint8_t> source = WriteNavMeshGridTile(grid);
    auto at = [](NavMeshCarveData d)
    {
        d.position += Vector3f(30.0f, 0.0f, 20.0f);
        d.boundsMin += Vector3f(30.0f, 0.0f, 20.0f);
        d.boundsMax += Vector3f(30.0f, 0.0f, 20.0f);
        return d;
    };
    std::vector<uint8_t> badMagic = source, badVersion = source, shortBlock = source, longBlock = source;
    badMagic[0] ^= 1;
    badVersion[4] = 15;
    shortBlock.pop_back();
    longBlock.push_back(0);
    const NavMeshCarveData middle = at(Box(5.0f, 5.0f, 1.0f, 1.0f));
    const NavMeshCarveData everything = at(Box(5.0f, 5.0f, 6.0f, 6.0f));
    const struct
    {
        const char* name;
        const std::vector<uint8_t>* block;
        std::vector<NavMeshCarveData> obstacles;
        int result;
        bool hasData;
    } verdicts[] = {
        {"no obstacles", &source, {}, kCarveTileUnchanged, false},
        {"above an agent's reach", &source, {at(Box(5.0f, 5.0f, 1.0f, 1.0f, 0.0f, 2.5f))}, kCarveTileUnchanged, false},
        {"far off the tile", &source, {at(Box(50.0f, 5.0f, 1.0f, 1.0f))}, kCarveTileUnchanged, false},
        {"shape 2 only", &source, {at(Unshaped(2))}, kCarveTileUnchanged, false},
        {"everything", &source, {everything}, kCarveTileCarved, false},
        {"bad magic", &badMagic, {middle}, kCarveTileBadSource, false},
        {"bad version", &badVersion, {middle}, kCarveTileBadSource, false},
        {"a byte short", &shortBlock, {middle}, kCarveTileBadSource, false},
        {"a byte long", &longBlock, {middle}, kCarveTileBadSource, false},
        {"middle", &source, {middle}, kCarveTileCarved, true},
    };
    for (const auto& v : verdicts)
    {
        SCOPED_TRACE(v.name);
        uint8_t* data = reinterpret_cast<uint8_t*>(1);
        int size = -1;
        bool outOfMemory = true;
        EXPECT_EQ(v.result, CarveNavMeshTile(&data, &size, v.block->data(), int(v.block->size()), v.obstacles.size(),
                                             v.obstacles.data(), 2.0f, 0.5f, 10.0f, &outOfMemory));
        EXPECT_EQ(v.hasData, data != nullptr);
        EXPECT_EQ(v.hasData, size > 0);
        EXPECT_FALSE(outOfMemory);
        dtFree(data);
    }

    // Cut across the left border (x = 30) and the top one (z = 30), and a hole whose side runs 0.02
    // inside the right border (x = 40).
    const std::vector<NavMeshCarveData> corner = {at(Box(0.2f, 9.6f, 1.0f, 1.0f, 0.3f)),
                                                  at(Box(8.48f, 5.0f, 1.0f, 1.0f))};
    uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(kCarveTileCarved, CarveNavMeshTile(&data, &size, source.data(), int(source.size()), corner.size(),
                                                 corner.data(), 2.0f, 0.5f, 10.0f));
    ASSERT_NE(nullptr, data);
    const Block out = Read(data);
    const Block in = Read(source.data());
    dtFree(data);
    dtTileHeader expected = in.header;
    expected.polygonCount = out.header.polygonCount;
    expected.vertCount = out.header.vertCount;
    expected.detailMeshCount = out.header.polygonCount;
    expected.detailVertexCount = out.header.detailVertexCount;
    expected.detailTriangleCount = out.header.detailTriangleCount;
    expected.bvNodeCount = 0;
    EXPECT_EQ(0, memcmp(&expected, &out.header, sizeof(expected)));
    EXPECT_GT(in.header.bvNodeCount, 0);

    // Every edge without a polygon across it: on a border (both ends within 0.01) with that side's
    // portal, else 0.
    auto on = [](float a, float b, float bound)
    { return std::max(std::fabs(a - bound), std::fabs(b - bound)) < 0.01f; };
    int onBorder[8] = {}, nearRight = 0;
    for (const dtPoly& poly : out.polys)
        for (int v = 0; v < poly.vertCount; ++v)
        {
            const uint16_t nei = poly.neis[v];
            if (nei != 0 && (nei & kExternalEdge) == 0)
                continue;
            const Vector3f& a = out.verts[poly.verts[v]];
            const Vector3f& b = out.verts[poly.verts[(v + 1) % poly.vertCount]];
            const uint16_t side = b.z < a.z && on(a.x, b.x, 40.0f)   ? 0x8000
                                  : b.x > a.x && on(a.z, b.z, 30.0f) ? 0x8002
                                  : b.z > a.z && on(a.x, b.x, 30.0f) ? 0x8004
                                  : b.x < a.x && on(a.z, b.z, 20.0f) ? 0x8006
                                                                     : 0;
            EXPECT_EQ(side, nei) << a.x << "," << a.z << " - " << b.x << "," << b.z;
            if (side != 0)
                ++onBorder[side & 7];
            nearRight += side == 0 && std::fabs(a.x - 39.98f) < 1e-3f && std::fabs(b.x - 39.98f) < 1e-3f;
        }
    EXPECT_GT(nearRight, 0) << "the hole's side 0.02 inside the border is an edge of its own";
    for (int side = 0; side < 8; side += 2)
        EXPECT_GT(onBorder[side], 0) << side;
}

namespace
{
// Nine twisted tiles, 3 x 3, each cut in a job of its own by the obstacles over it.
struct TileJobs
{
    std::vector<std::vector<uint8_t>> sources;
    std::vector<NavMeshCarveData> obstacles;
    std::vector<std::vector<uint8_t>> results;
    std::vector<int> verdicts;
};

void CarveTileJob(void* user, unsigned index)
{
    TileJobs& jobs = *static_cast<TileJobs*>(user);
    const std::vector<uint8_t>& source = jobs.sources[index];
    uint8_t* data = nullptr;
    int size = 0;
    jobs.verdicts[index] = CarveNavMeshTile(&data, &size, source.data(), int(source.size()), jobs.obstacles.size(),
                                            jobs.obstacles.data(), 2.0f, 0.5f, 10.0f);
    jobs.results[index].assign(data, data + size);
    dtFree(data);
}
} // namespace

// Every job takes its scratch from its own worker's temporary memory and shares nothing: the cut
// tiles are the same bits as on the main thread with one, two and eight workers.
TEST(NavMeshCarving, TilesCutInJobsAreTheSameBitsWithOneTwoAndEightWorkers)
{
    NavMeshManager manager;
    TileJobs jobs;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
        {
            NavMeshGridTile grid;
            grid.cellsX = grid.cellsZ = kCarveFloorCells;
            grid.tileX = i;
            grid.tileY = j;
            grid.originX = 10.0f * float(i);
            grid.originZ = 10.0f * float(j);
            grid.height = [](float x, float z) { return 0.03f * x + 0.02f * x * z; };
            jobs.sources.push_back(WriteNavMeshGridTile(grid));
        }
    const float kPi = 3.14159265f;
    jobs.obstacles = {Lifted(Box(10.0f, 10.0f, 1.0f, 1.5f, kPi / 5.0f), -5.0f, 40.0f),
                      Lifted(Capsule(20.0f, 15.0f, 1.2f), -5.0f, 40.0f),
                      Lifted(Box(25.0f, 5.0f, 2.0f, 0.5f, 0.3f), -5.0f, 40.0f),
                      Lifted(Box(5.0f, 25.0f, 0.7f, 0.7f), -5.0f, 40.0f)};
    std::sort(jobs.obstacles.begin(), jobs.obstacles.end(), CompareCarveData);
    jobs.results.resize(jobs.sources.size());
    jobs.verdicts.assign(jobs.sources.size(), -1);
    for (unsigned t = 0; t < jobs.sources.size(); ++t)
        CarveTileJob(&jobs, t);
    const std::vector<std::vector<uint8_t>> reference = jobs.results;
    int carved = 0;
    for (int verdict : jobs.verdicts)
        carved += verdict == kCarveTileCarved;
    EXPECT_GE(carved, 6);

    const bool hadQueue = JobQueueCreated();
    for (int workers : {1, 2, 8})
    {
        SCOPED_TRACE(workers);
        DestroyJobSystem();
        CreateJobQueue("Job", "Worker", workers);
        for (std::vector<uint8_t>& r : jobs.results)
            r.clear();
        JobFence fence;
        ScheduleJobForEachInternal(fence, &CarveTileJob, &jobs, int(jobs.sources.size()));
        CompleteFenceInternal(fence);
        for (size_t t = 0; t < reference.size(); ++t)
            EXPECT_TRUE(reference[t] == jobs.results[t]) << "tile " << t;
    }
    DestroyJobSystem();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", 2);
}
