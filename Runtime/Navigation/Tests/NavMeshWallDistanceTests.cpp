#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// Two tiles side by side: tile (0, 0) of 2 x 2 cells of 2 units, tile (1, 0) of 4 x 4 unit cells with
// its cell (0, 1) missing, so the left tile's cell (1, 0) has its border edge x = 4, z 0 ... 2 half
// covered. Cells carry area 1 (flags 2) where marked, area 0 (flags 1) elsewhere.
class WallQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
        m_Left.cellsX = m_Left.cellsZ = 2;
        m_Left.cellSize = 2.0f;
        m_Left.area = [](int i, int j) { return i == 0 && j == 1 ? 1 : 0; };
        m_Right.tileX = 1;
        m_Right.originX = 4.0f;
        m_Right.cellsX = m_Right.cellsZ = 4;
        m_Right.walkable = [](int i, int j) { return !(i == 0 && j == 1) && !(i == 2 && j == 2); };
        m_Right.area = [](int i, int j) { return i == 3 && j == 3 ? 1 : 0; };
        m_Mesh = dtAllocNavMesh();
        ASSERT_NE(nullptr, m_Mesh);
        const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_EQ(kNavSuccess, m_Mesh->init(params));
        for (const NavMeshGridTile* grid : {&m_Left, &m_Right})
        {
            m_Blocks.push_back(WriteNavMeshGridTile(*grid));
            dtNavRef tile = 0;
            ASSERT_EQ(kNavSuccess, m_Mesh->addTile(m_Blocks.back().data(), int(m_Blocks.back().size()), 0, 0, &tile));
            m_Bases.push_back(m_Mesh->getPolyRefBase(m_Mesh->getTileByRef(tile)));
        }
        m_Query = dtAllocNavMeshQuery(m_Mesh, 512);
        ASSERT_NE(nullptr, m_Query);
    }
    void TearDown() override
    {
        dtFreeNavMeshQuery(m_Query);
        dtFreeNavMesh(m_Mesh);
        dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    dtNavRef Left(int i, int j) const { return m_Bases[0] | dtNavRef(NavMeshGridPolygon(m_Left, i, j)); }
    dtNavRef Right(int i, int j) const { return m_Bases[1] | dtNavRef(NavMeshGridPolygon(m_Right, i, j)); }
    dtNavRef At(float x, float z) const
    {
        if (x < 4.0f)
            return Left(int(x / 2.0f), int(z / 2.0f));
        return NavMeshGridPolygon(m_Right, int(x - 4.0f), int(z)) < 0 ? 0 : Right(int(x - 4.0f), int(z));
    }

    // The nearest wall by scanning every edge of every polygon the filter passes. An edge is a wall
    // when no polygon linked across it passes: a border edge partly linked counts as open whole.
    float BruteForceWallDistance(const float* p, const dtQueryFilter& filter) const
    {
        float best = 3.4028235e38f;
        for (int t = 0; t < m_Mesh->getMaxTiles(); ++t)
        {
            const dtMeshTile* tile = m_Mesh->getTile(t);
            if (tile->header == nullptr)
                continue;
            const dtNavRef base = m_Mesh->getPolyRefBase(tile);
            for (int i = 0; i < tile->header->polygonCount; ++i)
            {
                const dtNavRef ref = base | dtNavRef(i);
                if (!filter.passFilter(m_Mesh->getPolyFlags(ref)))
                    continue;
                float verts[kNavMeshMaxVertsPerPoly * 3];
                dtNavRef neighbours[kNavMeshMaxVertsPerPoly * 8];
                const int count = m_Mesh->getPolyGeometry(ref, verts, neighbours, 8);
                for (int e = 0; e < count; ++e)
                {
                    bool open = false;
                    for (int k = 0; k < 8; ++k)
                        open |= neighbours[e * 8 + k] != 0 &&
                                filter.passFilter(m_Mesh->getPolyFlags(neighbours[e * 8 + k]));
                    float u = 0.0f;
                    if (!open)
                        best = std::min(best, dtDistancePtSegSqr2D(p, &verts[e * 3], &verts[(e + 1) % count * 3], u));
                }
            }
        }
        return std::sqrt(best);
    }

    NavMeshGridTile m_Left, m_Right;
    std::deque<std::vector<uint8_t>> m_Blocks;
    std::vector<dtNavRef> m_Bases;
    dtNavMesh* m_Mesh = nullptr;
    dtNavMeshQuery* m_Query = nullptr;
};

TEST_F(WallQueryTest, HalfCoveredBorderEdgesAndFilteredNeighboursSplitIntoWallsAndPortals)
{
    const dtQueryFilter all;
    float segments[18 * 6];
    dtNavRef refs[18];
    int count = 0;
    // Left cell (1, 0): x 2 ... 4, z 0 ... 2. Its border edge x = 4 is a portal over z 0 ... 1 (right
    // cell (0, 0)) and a wall over z 1 ... 2.
    ASSERT_EQ(kNavSuccess, m_Query->getPolyWallSegments(Left(1, 0), &all, segments, refs, &count, 18));
    int portals = 0, walls = 0;
    for (int k = 0; k < count; ++k)
    {
        const float* s = &segments[k * 6];
        if (s[0] != 4.0f || s[3] != 4.0f)
            continue;
        const float zLow = std::min(s[2], s[5]), zHigh = std::max(s[2], s[5]);
        if (refs[k] != 0)
        {
            ++portals;
            EXPECT_EQ(Right(0, 0), refs[k]);
            // Link ends are kept on a 0-255 scale of the edge.
            EXPECT_NEAR(0.0f, zLow, 0.01f);
            EXPECT_NEAR(1.0f, zHigh, 0.01f);
        }
        else
        {
            ++walls;
            EXPECT_NEAR(1.0f, zLow, 0.01f);
            EXPECT_NEAR(2.0f, zHigh, 0.01f);
        }
    }
    EXPECT_EQ(1, portals);
    EXPECT_EQ(1, walls);

    // Left cell (0, 0)'s edge to cell (0, 1) (area 1) under a filter refusing area 1: a wall without
    // references, the portal to (0, 1) with them.
    dtQueryFilter areaZero;
    areaZero.includeFlags = 1;
    const auto edgeToUpper = [&](const float* s) { return s[2] == 2.0f && s[5] == 2.0f && s[0] + s[3] == 2.0f; };
    ASSERT_EQ(kNavSuccess, m_Query->getPolyWallSegments(Left(0, 0), &areaZero, segments, nullptr, &count, 18));
    int found = 0;
    for (int k = 0; k < count; ++k)
        found += edgeToUpper(&segments[k * 6]);
    EXPECT_EQ(1, found) << "wall without references";
    ASSERT_EQ(kNavSuccess, m_Query->getPolyWallSegments(Left(0, 0), &areaZero, segments, refs, &count, 18));
    found = 0;
    for (int k = 0; k < count; ++k)
        if (edgeToUpper(&segments[k * 6]))
        {
            ++found;
            EXPECT_EQ(Left(0, 1), refs[k]);
        }
    EXPECT_EQ(1, found) << "portal with references";
}

TEST_F(WallQueryTest, DistanceToWallMatchesAScanOfEveryWallSegment)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0.0f, 8.0f), z(0.0f, 4.0f);
    dtQueryFilter filters[2];
    filters[1].includeFlags = 1;
    int tested = 0;
    for (const dtQueryFilter& f : filters)
    {
        for (int n = 0; n < 500; ++n)
        {
            const float p[3] = {x(random), 0.0f, z(random)};
            const dtNavRef start = At(p[0], p[2]);
            if (start == 0 || !f.passFilter(m_Mesh->getPolyFlags(start)))
                continue;
            float distance = -1.0f, hit[3], normal[3];
            uint32_t flags = 0;
            ASSERT_EQ(kNavSuccess, m_Query->findDistanceToWall(start, p, &f, &distance, hit, normal, &flags));
            ++tested;
            ASSERT_NEAR(BruteForceWallDistance(p, f), distance, 1e-4f) << p[0] << ", " << p[2];
            // The hit lies at that distance, the normal is a unit x-z vector pointing back at p.
            EXPECT_NEAR(distance, std::hypot(p[0] - hit[0], p[2] - hit[2]), 1e-4f);
            EXPECT_NEAR(1.0f, std::hypot(normal[0], normal[2]), 1e-4f);
            EXPECT_EQ(0.0f, normal[1]);
            // Off a wall's end the point may lie behind the wall's line: the normal is then the
            // wall's own perpendicular (walls here run along x or z).
            const bool atCorner =
                std::fabs(hit[0] - std::round(hit[0])) < 1e-4f && std::fabs(hit[2] - std::round(hit[2])) < 1e-4f;
            const float along = normal[0] * (p[0] - hit[0]) + normal[2] * (p[2] - hit[2]);
            if (distance > 1e-3f && !(atCorner && along < distance - 1e-3f))
            {
                EXPECT_NEAR(distance, along, 1e-3f);
            }
            else if (atCorner)
            {
                EXPECT_NEAR(1.0f, std::fabs(normal[0]) + std::fabs(normal[2]), 1e-5f);
            }
            EXPECT_TRUE(f.passFilter(flags));
        }
    }
    EXPECT_GT(tested, 600);
}

TEST_F(WallQueryTest, DistanceToWallOnTheWallAndTheFlagsOfItsPolygon)
{
    const dtQueryFilter all;
    float distance = -1.0f, hit[3], normal[3];
    uint32_t flags = 0;
    // On the outer wall z = 0 of left cell (0, 0), edge from (2, 0) to (0, 0): its perpendicular
    // (vi.z - vj.z, vj.x - vi.x) points +z, into the mesh.
    const float onWall[3] = {1.0f, 0.0f, 0.0f};
    ASSERT_EQ(kNavSuccess, m_Query->findDistanceToWall(Left(0, 0), onWall, &all, &distance, hit, normal, &flags));
    EXPECT_EQ(0.0f, distance);
    EXPECT_NEAR(0.0f, normal[0], 1e-6f);
    EXPECT_NEAR(1.0f, std::fabs(normal[2]), 1e-6f);

    // In the right tile's corner cell (3, 3) (area 1, flags 2): 0.1 below its top wall, that wall.
    const float nearTop[3] = {7.5f, 0.0f, 3.9f};
    ASSERT_EQ(kNavSuccess, m_Query->findDistanceToWall(Right(3, 3), nearTop, &all, &distance, hit, normal, &flags));
    EXPECT_NEAR(0.1f, distance, 1e-5f);
    EXPECT_NEAR(-1.0f, normal[2], 1e-5f);
    EXPECT_EQ(2u, flags);
    // Near the corner (7, 3) of the hole at cell (2, 2): the nearest wall bounds cell (2, 3) or
    // (3, 2) (flags 1), not the start polygon, and the normal points from the corner to the point.
    const float nearHole[3] = {7.05f, 0.0f, 3.05f};
    ASSERT_EQ(kNavSuccess, m_Query->findDistanceToWall(Right(3, 3), nearHole, &all, &distance, hit, normal, &flags));
    EXPECT_NEAR(std::sqrt(0.005f), distance, 1e-5f);
    EXPECT_NEAR(7.0f, hit[0], 1e-5f);
    EXPECT_NEAR(3.0f, hit[2], 1e-5f);
    EXPECT_NEAR(std::sqrt(0.5f), normal[0], 1e-5f);
    EXPECT_NEAR(std::sqrt(0.5f), normal[2], 1e-5f);
    EXPECT_EQ(1u, flags);

    EXPECT_EQ(kNavFailure | kNavInvalidParam,
              m_Query->findDistanceToWall(0, nearHole, &all, &distance, hit, normal, &flags));
    // A centre that is not finite is refused before anything is written.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float notFinite[][3] = {{nan, 0.0f, 3.5f}, {7.5f, -inf, 3.5f}, {7.5f, 0.0f, inf}};
    for (const float* centre : notFinite)
    {
        distance = -1.0f;
        flags = 7;
        EXPECT_EQ(kNavFailure | kNavInvalidParam,
                  m_Query->findDistanceToWall(Right(3, 3), centre, &all, &distance, hit, normal, &flags));
        EXPECT_EQ(-1.0f, distance);
        EXPECT_EQ(7u, flags);
    }
}

TEST_F(WallQueryTest, DistanceToWallIsRefusedDuringASlicedPathSearch)
{
    // Running the wall search while a path search is in progress would reuse its node pool.
    const dtQueryFilter all;
    const float from[3] = {0.5f, 0.0f, 0.5f}, to[3] = {7.5f, 0.0f, 3.5f};
    ASSERT_EQ(kNavInProgress, m_Query->initSlicedFindPath(Left(0, 0), Right(3, 3), from, to, &all));
    int done = 0;
    ASSERT_EQ(kNavInProgress, m_Query->updateSlicedFindPath(1, &done));
    float distance = -1.0f, hit[3], normal[3];
    EXPECT_TRUE(dtStatusFailed(m_Query->findDistanceToWall(Right(2, 1), to, &all, &distance, hit, normal, nullptr)));
    ASSERT_EQ(kNavSuccess, m_Query->updateSlicedFindPath(1000, &done) & ~kNavStatusDetailMask);
    int length = 0;
    ASSERT_TRUE(dtStatusSucceed(m_Query->finalizeSlicedFindPath(&length)));
    dtNavRef path[64];
    int count = 0;
    ASSERT_TRUE(dtStatusSucceed(m_Query->getPath(path, &count, 64)));
    EXPECT_EQ(Left(0, 0), path[0]);
    EXPECT_EQ(Right(3, 3), path[count - 1]);
    for (int k = 1; k < count; ++k)
    {
        bool linked = false;
        for (const dtLink* l = m_Mesh->getFirstLink(path[k - 1]); l != nullptr;
             l = l->next == -1 ? nullptr : &m_Mesh->getLink(l->next))
            linked |= l->ref == path[k];
        EXPECT_TRUE(linked) << k;
    }
    // Once the search is collected the wall query runs again.
    EXPECT_EQ(kNavSuccess, m_Query->findDistanceToWall(Right(3, 3), to, &all, &distance, hit, normal, nullptr));
    EXPECT_NEAR(0.5f, distance, 1e-5f);
}
} // namespace

namespace
{
// Two levels over tile (0, 0): a deck at 0.1 on layer 1 over rows z 0 ... 2, and a floor at 0 on
// layer 0 that is open under the deck but for the cells beside the border x = 4; both meet tile
// (1, 0) at 0.05 there (border slabs join within a cell's height), the deck over z 0 ... 2, the
// floor over z 2 ... 4. A walk from the deck reaches the floor round through tile (1, 0).
TEST(LocalNeighbourhood, TheDeckOverAFloorNeverGathersTheFloorBelowIt)
{
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    NavMeshGridTile floor, deck, side;
    floor.cellsX = floor.cellsZ = deck.cellsX = deck.cellsZ = side.cellsX = side.cellsZ = 4;
    floor.walkable = [](int i, int j) { return !(i == 3 && j < 2); };
    deck.walkable = [](int, int j) { return j < 2; };
    deck.height = [](float, float) { return 0.1f; };
    side.tileX = 1;
    side.originX = 4.0f;
    side.height = [](float, float) { return 0.05f; };
    std::vector<std::vector<uint8_t>> blocks = {WriteNavMeshGridTile(floor), WriteNavMeshGridTile(deck),
                                                WriteNavMeshGridTile(side)};
    dtNavMesh* mesh = dtAllocNavMesh();
    const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    ASSERT_EQ(kNavSuccess, mesh->init(params));
    dtNavRef tiles[3] = {};
    const int layers[3] = {0, 1, 0};
    for (int t = 0; t < 3; ++t)
        ASSERT_EQ(kNavSuccess,
                  mesh->addTile(blocks[size_t(t)].data(), int(blocks[size_t(t)].size()), 0, layers[t], &tiles[t]));
    const dtNavRef floorBase = mesh->getPolyRefBase(mesh->getTileByRef(tiles[0]));
    dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, 256);
    ASSERT_NE(nullptr, query);
    const dtQueryFilter all;
    const dtNavRef start =
        mesh->getPolyRefBase(mesh->getTileByRef(tiles[1])) | dtNavRef(NavMeshGridPolygon(deck, 3, 0));
    const float centre[3] = {3.5f, 0.1f, 0.5f};
    dtNavRef found[64], parents[64];
    int count = 0;
    ASSERT_TRUE(dtStatusSucceed(query->findLocalNeighbourhood(start, centre, 3.0f, &all, found, parents, &count, 64)));
    int floorOpen = 0;
    for (int i = 0; i < count; ++i)
    {
        if (dtRefTileIndex(found[i]) != dtRefTileIndex(floorBase))
            continue;
        float verts[kNavMeshMaxVertsPerPoly * 3];
        const int n = mesh->getPolyGeometry(found[i], verts, nullptr, 0);
        float zMin = 1e9f;
        for (int k = 0; k < n; ++k)
            zMin = std::min(zMin, verts[k * 3 + 2]);
        EXPECT_GE(zMin, 2.0f) << "a floor polygon under the deck, " << i;
        ++floorOpen;
    }
    EXPECT_GT(floorOpen, 0) << "the walk reached the floor beyond the deck";
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}
} // namespace
