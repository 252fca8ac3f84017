#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
TEST(NavMeshBorderSlabs, PairsRunAlongTheBorderIncreasingAndDiagonalSidesGiveNone)
{
    // Three points of an edge running from (4, 1, 8) to (4, 3, 0) on a line of constant x.
    const float alongZ[9] = {4.0f, 1.0f, 8.0f, 4.0f, 2.5f, 3.0f, 4.0f, 3.0f, 0.0f};
    // The same shape on a line of constant z, running up in x.
    const float alongX[9] = {0.0f, 1.0f, 6.0f, 3.0f, 2.5f, 6.0f, 8.0f, 3.0f, 6.0f};
    const struct
    {
        const char* name;
        const float* points;
        int side;
        std::vector<float> pairs;
    } cases[] = {
        {"side 0, reversed to run up z", alongZ, 0, {0.0f, 3.0f, 3.0f, 2.5f, 8.0f, 1.0f}},
        {"side 4 likewise", alongZ, 4, {0.0f, 3.0f, 3.0f, 2.5f, 8.0f, 1.0f}},
        {"side 2, already running up x", alongX, 2, {0.0f, 1.0f, 3.0f, 2.5f, 8.0f, 3.0f}},
        {"side 6 likewise", alongX, 6, {0.0f, 1.0f, 3.0f, 2.5f, 8.0f, 3.0f}},
        {"side 2 of a line of constant x: no length along x, kept as given reversed",
         alongZ,
         2,
         {4.0f, 3.0f, 4.0f, 2.5f, 4.0f, 1.0f}},
        {"diagonal side 1", alongZ, 1, {0, 0, 0, 0, 0, 0}},
        {"diagonal side 3", alongX, 3, {0, 0, 0, 0, 0, 0}},
        {"diagonal side 5", alongZ, 5, {0, 0, 0, 0, 0, 0}},
        {"diagonal side 7", alongX, 7, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> pairs(6, -99.0f);
        makeDetailEdgeSlabs(pairs.data(), c.points, 3, c.side);
        EXPECT_EQ(c.pairs, pairs);
    }
}

// An edge's height profile from the tile data itself: its two vertices and the detail vertices of
// its polygon lying on it, as (along the border, height) sorted along the border.
std::vector<std::pair<float, float>> EdgeProfile(const dtMeshTile& tile, int poly, int edge, int axis)
{
    const dtPoly& p = tile.polys[poly];
    const float* a = &tile.verts[p.verts[edge] * 3];
    const float* b = &tile.verts[p.verts[(edge + 1) % p.vertCount] * 3];
    std::vector<std::pair<float, float>> profile = {{a[axis], a[1]}, {b[axis], b[1]}};
    const int other = axis == 0 ? 2 : 0;
    const dtDetailMeshRange& d = tile.detailMeshes[poly];
    for (int i = 0; i < d.vertCount; ++i)
    {
        const float* v = &tile.detailVerts[(d.vertBase + i) * 3];
        const float lo = std::fmin(a[axis], b[axis]), hi = std::fmax(a[axis], b[axis]);
        if (std::fabs(v[other] - a[other]) < 1e-4f && v[axis] > lo && v[axis] < hi)
            profile.emplace_back(v[axis], v[1]);
    }
    std::sort(profile.begin(), profile.end());
    return profile;
}

float HeightAt(const std::vector<std::pair<float, float>>& profile, float u)
{
    for (size_t i = 1; i < profile.size(); ++i)
        if (u <= profile[i].first)
        {
            const float f = (u - profile[i - 1].first) / (profile[i].first - profile[i - 1].first);
            return profile[i - 1].second + (profile[i].second - profile[i - 1].second) * f;
        }
    return profile.back().second;
}

// Two facing edges meet where, sampled finely inside their common stretch, their heights come
// within the climb of each other or change sides.
bool ProfilesMeet(const std::vector<std::pair<float, float>>& a, const std::vector<std::pair<float, float>>& b,
                  float climb)
{
    const float lo = std::fmax(a.front().first, b.front().first) + 0.01f;
    const float hi = std::fmin(a.back().first, b.back().first) - 0.01f;
    if (!(lo <= hi))
        return false;
    float previous = 0.0f;
    for (int s = 0; s <= 1000; ++s)
    {
        const float u = lo + (hi - lo) * float(s) / 1000.0f;
        const float d = HeightAt(a, u) - HeightAt(b, u);
        if (std::fabs(d) <= climb + 1e-5f || (s > 0 && d * previous < 0.0f))
            return true;
        previous = d;
    }
    return false;
}

struct BorderLink
{
    dtNavRef from;
    int edge, side;
    dtNavRef to;
    int bmin, bmax;
    auto operator<=>(const BorderLink&) const = default;
};

// Calls visit(tile, polygon reference base, polygon index) for every polygon of every tile in use.
template<typename Visit>
void ForEachPolygon(const dtNavMesh& mesh, Visit visit)
{
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polygonCount; ++p)
            visit(*tile, mesh.getPolyRefBase(tile), p);
    }
}

// The border links of every tile of the mesh, sorted.
std::vector<BorderLink> MadeBorderLinks(const dtNavMesh& mesh)
{
    std::vector<BorderLink> made;
    ForEachPolygon(mesh,
                   [&](const dtMeshTile&, dtNavRef base, int p)
                   {
                       for (const dtLink* l = mesh.getFirstLink(base | dtNavRef(p)); l != nullptr;
                            l = l->next != -1 ? &mesh.getLink(l->next) : nullptr)
                           if (l->side != kLinkInternal)
                               made.push_back({base | dtNavRef(p), l->edge, l->side, l->ref, l->bmin, l->bmax});
                   });
    std::sort(made.begin(), made.end());
    return made;
}

// What a brute-force match says the border links are: a border edge links with each facing edge on
// the same border line (taken in the neighbour's polygon order, one per polygon, four at most) whose
// height profile meets its own, over the stretch where both run, as a fraction of the edge in 1/255.
std::vector<BorderLink> ExpectedBorderLinks(const dtNavMesh& mesh, float climb)
{
    std::vector<BorderLink> expected;
    ForEachPolygon(
        mesh,
        [&](const dtMeshTile& t, dtNavRef base, int p)
        {
            const dtMeshTile* tile = &t;
            const dtPoly& poly = tile->polys[p];
            for (int e = 0; e < poly.vertCount; ++e)
            {
                if ((poly.neis[e] & kExternalEdge) == 0)
                    continue;
                const int side = poly.neis[e] & 0xFF;
                const int axis = side == 0 || side == 4 ? 2 : 0;
                const int nx = tile->header->x + (side == 0 ? 1 : side == 4 ? -1 : 0);
                const int ny = tile->header->y + (side == 2 ? 1 : side == 6 ? -1 : 0);
                const dtMeshTile* other = mesh.getTileAt(0, nx, ny);
                if (other == nullptr)
                    continue;
                const float* va = &tile->verts[poly.verts[e] * 3];
                const float* vb = &tile->verts[poly.verts[(e + 1) % poly.vertCount] * 3];
                const auto profile = EdgeProfile(*tile, p, e, axis);
                int links = 0;
                for (int q = 0; q < other->header->polygonCount && links < 4; ++q)
                    for (int f = 0; f < other->polys[q].vertCount; ++f)
                    {
                        if (other->polys[q].neis[f] != (kExternalEdge | ((side + 4) % 8)))
                            continue;
                        const float otherBorder = other->verts[other->polys[q].verts[f] * 3 + (axis == 2 ? 0 : 2)];
                        if (std::fabs(otherBorder - va[axis == 2 ? 0 : 2]) > 0.01f)
                            continue;
                        const auto otherProfile = EdgeProfile(*other, q, f, axis);
                        if (!ProfilesMeet(profile, otherProfile, climb))
                            continue;
                        const float lo = std::fmax(profile.front().first, otherProfile.front().first);
                        const float hi = std::fmin(profile.back().first, otherProfile.back().first);
                        const float a = va[axis], b = vb[axis];
                        const float t0 = std::clamp((lo - a) / (b - a), 0.0f, 1.0f);
                        const float t1 = std::clamp((hi - a) / (b - a), 0.0f, 1.0f);
                        expected.push_back({base | dtNavRef(p), e, side, mesh.getPolyRefBase(other) | dtNavRef(q),
                                            int(std::fmin(t0, t1) * 255.0f), int(std::fmax(t0, t1) * 255.0f)});
                        ++links;
                        break;
                    }
            }
        });
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Four tiles on a ramp rising along x; the tiles of the upper column stand higher at their polygon
// corners, while the detail points inside their border edges keep to the ramp or stand higher too.
TEST(NavMeshBorderSlabs, ARampOfFourTilesLinksWhereItsDetailSurfacesMeetAsABruteForceMatchDoes)
{
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    const struct
    {
        const char* name;
        float lift, seamLift;
        bool crosses;
    } cases[] = {
        {"an even ramp", 0.0f, 0.0f, true},
        {"corners apart, detail surfaces meeting", 0.5f, 0.0f, true},
        {"a raised seam", 0.5f, 0.5f, false},
    };
    const float cellSize = 0.25f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtNavMesh* mesh = dtAllocNavMesh();
        const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, cellSize};
        ASSERT_EQ(kNavSuccess, mesh->init(params));
        std::deque<std::vector<uint8_t>> blocks;
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 2; ++tx)
            {
                NavMeshGridTile grid;
                grid.tileX = tx;
                grid.tileY = ty;
                grid.cellsX = grid.cellsZ = 4;
                grid.originX = 4.0f * float(tx);
                grid.originZ = 4.0f * float(ty);
                const float lift = tx == 1 ? c.lift : 0.0f, seamLift = tx == 1 ? c.seamLift : 0.0f;
                grid.height = [lift](float x, float) { return 0.2f * x + lift; };
                grid.borderDetailPoints = 1;
                grid.borderHeight = [seamLift](float x, float) { return 0.2f * x + seamLift; };
                blocks.push_back(WriteNavMeshGridTile(grid));
                ASSERT_EQ(kNavSuccess, mesh->addTile(blocks.back().data(), int(blocks.back().size()), 0, 0, nullptr));
            }

        // Every border link the mesh made against what the brute-force match finds.
        const std::vector<BorderLink> made = MadeBorderLinks(*mesh);
        EXPECT_EQ(ExpectedBorderLinks(*mesh, cellSize), made);
        EXPECT_FALSE(made.empty()) << "the seams along z always link";

        // A path from the lower corner to the upper one crosses both seams, or never leaves x < 4.
        dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, 256);
        ASSERT_NE(nullptr, query);
        const dtQueryFilter filter;
        const float half[3] = {0.5f, 2.0f, 0.5f};
        const float from[3] = {0.5f, 0.1f, 0.5f}, to[3] = {7.5f, 1.5f + c.lift, 7.5f};
        dtNavRef startRef = 0, endRef = 0;
        float start[3], end[3];
        ASSERT_EQ(kNavSuccess, query->findNearestPoly(from, half, &filter, &startRef, start));
        ASSERT_EQ(kNavSuccess, query->findNearestPoly(to, half, &filter, &endRef, end));
        ASSERT_NE(0u, endRef);
        query->initSlicedFindPath(startRef, endRef, start, end, &filter);
        query->updateSlicedFindPath(1000, nullptr);
        int length = 0;
        const dtStatusCode found = query->finalizeSlicedFindPath(&length);
        dtNavRef path[64];
        int count = 0;
        query->getPath(path, &count, 64);
        ASSERT_GT(count, 0);
        EXPECT_EQ(c.crosses, path[count - 1] == endRef);
        EXPECT_EQ(c.crosses, (found & kNavPartialResult) == 0);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}
// Nine tiles on a ramp, each cut into cells of its own size (one to six a side) so that facing edges
// overlap partly, fully or not at all, and a coarse edge faces more fine ones than it keeps;
// with holes, a tile standing too high to reach and one whose corners stand high while the detail
// points inside its border edges keep to the ramp. Every border link, its target and its stretch,
// whatever order the tiles arrive in.
TEST(NavMeshBorderSlabs, TilesOfMixedCellSizesLinkEveryFacingEdgeAsABruteForceMatchDoes)
{
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    const float tileSize = 6.0f, climb = 0.2f;
    const float cellSizes[3][3] = {{1.0f, 2.0f, 6.0f}, {1.5f, 6.0f, 1.0f}, {3.0f, 1.0f, 2.0f}};
    std::vector<std::vector<uint8_t>> blocks;
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx)
        {
            NavMeshGridTile grid;
            grid.tileX = tx;
            grid.tileY = ty;
            grid.cellSize = cellSizes[ty][tx];
            grid.cellsX = grid.cellsZ = int(tileSize / grid.cellSize);
            grid.originX = tileSize * float(tx);
            grid.originZ = tileSize * float(ty);
            if (grid.cellsX >= 3)
                grid.walkable = [tx, ty](int i, int j) { return (i * 7 + j * 3 + tx * 5 + ty) % 5 != 0; };
            const float lift = tx == 2 && ty == 2 ? 0.6f : tx == 0 && ty == 1 ? 0.6f : 0.0f;
            const float detailLift = tx == 2 && ty == 2 ? 0.6f : 0.0f;
            grid.height = [lift](float x, float z) { return 0.1f * x + 0.05f * z + lift; };
            grid.borderDetailPoints = 2;
            grid.borderHeight = [detailLift](float x, float z) { return 0.1f * x + 0.05f * z + detailLift; };
            blocks.push_back(WriteNavMeshGridTile(grid));
        }
    const dtNavMeshParams params = {tileSize, 2.0f, 0.5f, 0.4f, climb};
    const struct
    {
        const char* name;
        std::vector<int> order;
    } orders[] = {{"row by row", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                  {"centre first, then around", {4, 8, 0, 2, 6, 1, 7, 3, 5}}};
    for (const auto& o : orders)
    {
        SCOPED_TRACE(o.name);
        dtNavMesh* mesh = dtAllocNavMesh();
        ASSERT_EQ(kNavSuccess, mesh->init(params));
        for (int b : o.order)
            ASSERT_EQ(kNavSuccess, mesh->addTile(blocks[b].data(), int(blocks[b].size()), 0, 0, nullptr));
        const std::vector<BorderLink> made = MadeBorderLinks(*mesh);
        EXPECT_EQ(ExpectedBorderLinks(*mesh, climb), made);

        // The fixture shows what it is for: the high tile keeps to itself, the one with high corners
        // links through its detail points, and a coarse edge keeps four links of the six it faces.
        const dtNavRef high = mesh->getPolyRefBase(mesh->getTileAt(0, 2, 2));
        const dtNavRef cornersHigh = mesh->getPolyRefBase(mesh->getTileAt(0, 0, 1));
        const auto inTile = [](dtNavRef ref, dtNavRef base) { return dtRefTileIndex(ref) == dtRefTileIndex(base); };
        int fromHigh = 0, fromCornersHigh = 0;
        std::map<std::pair<dtNavRef, int>, int> perEdge;
        for (const BorderLink& l : made)
        {
            fromHigh += inTile(l.from, high) || inTile(l.to, high) ? 1 : 0;
            fromCornersHigh += inTile(l.from, cornersHigh) ? 1 : 0;
            ++perEdge[{l.from, l.edge}];
        }
        EXPECT_EQ(0, fromHigh);
        EXPECT_GT(fromCornersHigh, 0);
        int full = 0;
        for (const auto& [edge, count] : perEdge)
            full += count == 4 ? 1 : 0;
        EXPECT_GT(full, 0);
        dtFreeNavMesh(mesh);
    }
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Borders of a hundred and more edges: two tiles side by side, of cells of two sizes, both orders of
// arrival.
TEST(NavMeshBorderSlabs, BordersOfHundredsOfEdgesLinkAsABruteForceMatchDoes)
{
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    const float climb = 0.2f;
    std::vector<std::vector<uint8_t>> blocks;
    const float cellSizes[2] = {0.04f, 0.05f};
    for (int tx = 0; tx < 2; ++tx)
    {
        NavMeshGridTile grid;
        grid.tileX = tx;
        grid.cellSize = cellSizes[tx];
        grid.cellsX = 2;
        grid.cellsZ = int(6.0f / grid.cellSize + 0.5f);
        grid.originX = 6.0f * float(tx) + (tx == 0 ? 6.0f - 2.0f * grid.cellSize : 0.0f);
        grid.walkable = [tx](int i, int j) { return (i + j * 3 + tx) % 11 != 0; };
        // One stretch of the border stands too high on one side.
        grid.height = [tx](float x, float z) { return 0.02f * x + 0.01f * z + (tx == 1 && z < 2.0f ? 0.5f : 0.0f); };
        blocks.push_back(WriteNavMeshGridTile(grid));
    }
    ASSERT_GT(6.0f / cellSizes[1], 100.0f);
    const dtNavMeshParams params = {6.0f, 2.0f, 0.5f, 0.4f, climb};
    for (int first = 0; first < 2; ++first)
    {
        SCOPED_TRACE(first == 0 ? "left first" : "right first");
        dtNavMesh* mesh = dtAllocNavMesh();
        ASSERT_EQ(kNavSuccess, mesh->init(params));
        for (int k = 0; k < 2; ++k)
        {
            const std::vector<uint8_t>& block = blocks[(first + k) % 2];
            ASSERT_EQ(kNavSuccess, mesh->addTile(block.data(), int(block.size()), 0, 0, nullptr));
        }
        const std::vector<BorderLink> made = MadeBorderLinks(*mesh);
        EXPECT_EQ(ExpectedBorderLinks(*mesh, climb), made);
        EXPECT_GT(made.size(), 150u);
        dtFreeNavMesh(mesh);
    }
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}
} // namespace
