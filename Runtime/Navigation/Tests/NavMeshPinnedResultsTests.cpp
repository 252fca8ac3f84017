// Golden hashes of what tile loading links and what hull carving leaves, taken from the plain code
// before its faster forms: the faster loading and carving must give the same links in the same
// order and the same pieces, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// Mixes in one byte at a time, by xor and then a multiplication, so the order of the values counts
// as much as the values. The pinned numbers below rest on both constants. An int passed to Add
// would be ambiguous between the two overloads, hence the casts at the calls.
struct Hash
{
    uint64_t value = 1469598103934665603ull;
    void Add(uint64_t v)
    {
        // Takes the bytes by shifting, lowest first, so the result does not depend on the byte
        // order of the machine.
        for (int i = 0; i < 8; ++i)
        {
            value ^= (v >> (8 * i)) & 0xFF;
            value *= 1099511628211ull;
        }
    }
    void Add(float f)
    {
        // Hashes the bits, not the value: 0 and -0 compare equal but hash differently, and a NaN,
        // which equals nothing, still hashes the same when its bits are the same.
        uint32_t bits;
        memcpy(&bits, &f, 4);
        Add(uint64_t(bits));
    }
};

// Every link of every polygon in its list order: owner, edge, side, target and stretch.
uint64_t HashLinks(const dtNavMesh& mesh, int* linkCount)
{
    Hash hash;
    int links = 0;
    // Walks the tile slots by index and skips the empty ones. Slots depend on the order in which
    // tiles arrived, and the references hashed below contain them, so each arrival order has a
    // hash of its own.
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile->header == nullptr)
            continue;
        const dtNavRef base = mesh.getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polygonCount; ++p)
            for (const dtLink* link = mesh.getFirstLink(base | dtNavRef(p)); link != nullptr;
                 link = link->next < 0 ? nullptr : &mesh.getLink(link->next))
            {
                hash.Add(uint64_t(base | dtNavRef(p)));
                // Packs four small fields at bits 0, 8, 16 and 24; each has to fit in a byte to
                // stay apart from the next.
                hash.Add(uint64_t(link->edge) | uint64_t(link->side) << 8 | uint64_t(link->bmin) << 16 |
                         uint64_t(link->bmax) << 24);
                hash.Add(uint64_t(link->ref));
                ++links;
            }
    }
    *linkCount = links;
    return hash.value;
}

// Tiles of 8 x 8 cells of sizes 1, 2 and 0.5 on a ramp, with holes and detail points inside the
// border edges (some standing higher than the ramp), so that edges link fully, partly and not at all.
std::vector<std::vector<uint8_t>> PinnedTiles(int perSide)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (int ty = 0; ty < perSide; ++ty)
        for (int tx = 0; tx < perSide; ++tx)
        {
            NavMeshGridTile grid;
            grid.tileX = tx;
            grid.tileY = ty;
            // Tiles side by side differ by one in tx + ty, so their cell sizes differ at every
            // inner border and edges meet edges of another length. The sizes 1, 2 and 0.5 give 8,
            // 4 and 16 cells a side.
            grid.cellSize = (tx + ty) % 3 == 0 ? 1.0f : (tx + ty) % 3 == 1 ? 2.0f : 0.5f;
            grid.cellsX = grid.cellsZ = int(8.0f / grid.cellSize);
            grid.originX = 8.0f * float(tx);
            grid.originZ = 8.0f * float(ty);
            // Leaves out one cell in seven along a row, with the pattern shifted from tile to
            // tile, so holes also fall on borders.
            grid.walkable = [tx, ty](int i, int j) { return (i * 5 + j * 3 + tx * 7 + ty) % 7 != 0; };
            grid.height = [](float x, float z) { return 0.05f * x + 0.02f * z; };
            grid.borderDetailPoints = (tx + 2 * ty) % 3;
            // One tile in five along a row has its border points raised by 0.5 over the ramp that
            // the others follow.
            const float lift = (tx * 3 + ty) % 5 == 0 ? 0.5f : 0.0f;
            grid.borderHeight = [lift](float x, float z) { return 0.05f * x + 0.02f * z + lift; };
            blocks.push_back(WriteNavMeshGridTile(grid));
        }
    return blocks;
}

TEST(NavMeshPinnedResults, TileLinksInEveryArrivalOrderAreThoseOfThePlainLoader)
{
    // Set before the first mesh is allocated and taken back after the last one is freed, so that
    // no mesh is released through other functions than those it was allocated with.
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    const int perSide = 6;
    const std::vector<std::vector<uint8_t>> blocks = PinnedTiles(perSide);
    const int count = int(blocks.size());
    std::vector<int> rows(blocks.size()), reversed(blocks.size()), spread(blocks.size());
    for (int i = 0; i < count; ++i)
    {
        rows[size_t(i)] = i;
        reversed[size_t(i)] = count - 1 - i;
        // Steps of 7 visit each of the 36 tiles once, in the order 0, 7, 14, 21, 28, 35, 6 and so
        // on, because 7 and 36 share no factor. With 7 tiles a side the count would be 49 and the
        // list would repeat itself.
        spread[size_t(i)] = (i * 7) % count;
    }
    const struct
    {
        const char* name;
        const std::vector<int>& order;
        bool reload; // every third tile taken out and added again, its links' slots reused
        uint64_t hash;
        // The same for every order, since the tiles and their geometry are the same; only the hash
        // tells the orders apart.
        int links;
    } cases[] = {
        {"row by row", rows, false, 0x8c03a94cfe5f6d37ull, 11700},
        {"reversed", reversed, false, 0xb642c79734029b3full, 11700},
        {"spread out", spread, false, 0x19c650d58618e18bull, 11700},
        {"row by row, a third reloaded", rows, true, 0x1db0a6f15191b38full, 11700},
    };
    const dtNavMeshParams params = {8.0f, 2.0f, 0.5f, 0.4f, 0.2f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtNavMesh* mesh = dtAllocNavMesh();
        ASSERT_NE(nullptr, mesh);
        ASSERT_EQ(kNavSuccess, mesh->init(params));
        std::vector<dtNavRef> refs(size_t(count), 0);
        for (int i : c.order)
            ASSERT_EQ(kNavSuccess,
                      mesh->addTile(blocks[size_t(i)].data(), int(blocks[size_t(i)].size()), 0, 0, &refs[size_t(i)]));
        if (c.reload)
        {
            // Removes tiles 0, 3 and so on up to 33, twelve in all, by the references that addTile
            // returned.
            for (int i = 0; i < count; i += 3)
                ASSERT_EQ(kNavSuccess, mesh->removeTile(refs[size_t(i)], nullptr, nullptr));
            // Adds them back from the highest down: 35 - 35 % 3 = 33, then 30, to 0. Coming back
            // in the opposite order to the removal, tiles and links need not get the slots they
            // had.
            for (int i = count - 1 - (count - 1) % 3; i >= 0; i -= 3)
                ASSERT_EQ(kNavSuccess,
                          mesh->addTile(blocks[size_t(i)].data(), int(blocks[size_t(i)].size()), 0, 0, nullptr));
        }
        int links = 0;
        const uint64_t hash = HashLinks(*mesh, &links);
        EXPECT_EQ(c.hash, hash);
        EXPECT_EQ(c.links, links);
        dtFreeNavMesh(mesh);
    }
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Tiles of 2 x 150 and 2 x 120 cells side by side, two rows of them: borders of more edges than one
// batch of matching holds, and tiles of more border edges than a first listing holds.
TEST(NavMeshPinnedResults, LinksAcrossBordersOfHundredsOfEdgesAreThoseOfThePlainLoader)
{
    dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp, TavloDetourRealloc);
    std::vector<std::vector<uint8_t>> blocks;
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx)
        {
            NavMeshGridTile grid;
            grid.tileX = tx;
            grid.tileY = ty;
            // Neighbours in both directions get different sizes, so along the long border 150
            // edges of 0.04 face 120 edges of 0.05 and most overlap only in part.
            grid.cellSize = (tx + ty) % 2 == 0 ? 0.04f : 0.05f;
            grid.cellsX = 2;
            // The added 0.5 rounds to the nearest whole number; without it a quotient just under
            // 150 would be cut to 149.
            grid.cellsZ = int(6.0f / grid.cellSize + 0.5f);
            // Moves the left tiles against the border: two cells of 0.04 run from 5.92 to 6, where
            // the right tile starts. Placed at 0 they would not touch it.
            grid.originX = 6.0f * float(tx) + (tx == 0 ? 6.0f - 2.0f * grid.cellSize : 0.0f);
            grid.originZ = 6.0f * float(ty);
            grid.walkable = [tx, ty](int i, int j) { return (i + j * 3 + tx + ty) % 11 != 0; };
            grid.height = [](float x, float z) { return 0.02f * x + 0.01f * z; };
            grid.borderDetailPoints = ty;
            blocks.push_back(WriteNavMeshGridTile(grid));
        }
    const dtNavMeshParams params = {6.0f, 2.0f, 0.5f, 0.4f, 0.2f};
    const struct
    {
        const char* name;
        // Indices into blocks, which were filled row by row: 0 and 1 are the lower row, 2 and 3
        // the upper.
        int order[4];
        uint64_t hash;
        int links;
    } cases[] = {
        {"row by row", {0, 1, 2, 3}, 0xcd196ec124a6f6ebull, 2956},
        {"reversed", {3, 2, 1, 0}, 0x586e4572ba68b01bull, 2956},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtNavMesh* mesh = dtAllocNavMesh();
        ASSERT_NE(nullptr, mesh);
        ASSERT_EQ(kNavSuccess, mesh->init(params));
        for (int i : c.order)
            ASSERT_EQ(kNavSuccess,
                      mesh->addTile(blocks[size_t(i)].data(), int(blocks[size_t(i)].size()), 0, 0, nullptr));
        int links = 0;
        // HashLinks also fills in links, so this line has to come before the count is checked.
        EXPECT_EQ(c.hash, HashLinks(*mesh, &links));
        EXPECT_EQ(c.links, links);
        dtFreeNavMesh(mesh);
    }
    dtAllocSetCustom(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Every polygon left, in order: its corners' positions, indices and neighbours, data and status.
uint64_t HashMesh(const DynamicMesh& mesh)
{
    Hash hash;
    // The vertex count goes in as well, so a vertex that no polygon uses still changes the hash.
    hash.Add(uint64_t(mesh.PolygonCount()) | uint64_t(mesh.VertexCount()) << 32);
    for (int i = 0; i < mesh.PolygonCount(); ++i)
    {
        const DynamicMesh::Poly& poly = mesh.GetPolygon(i);
        // The data goes through uint32_t first: a negative value widened directly would set all
        // the upper bits and cover those of the packed fields beside it.
        hash.Add(uint64_t(poly.m_VertexCount) | uint64_t(poly.m_Status) << 8 |
                 uint64_t(uint32_t(mesh.GetData(i))) << 16);
        // Only the entries in use are read, so what lies in the rest of the arrays has no say in
        // the hash.
        for (int k = 0; k < poly.m_VertexCount; ++k)
        {
            const Vector3f& v = mesh.GetVertex(poly.m_VertexIDs[k]);
            // Index and position are both hashed: equal positions stored under other indices count
            // as a difference.
            hash.Add(uint64_t(poly.m_VertexIDs[k]) | uint64_t(poly.m_Neighbors[k]) << 16);
            hash.Add(v.x);
            hash.Add(v.y);
            hash.Add(v.z);
        }
    }
    return hash.value;
}

// Turned boxes of several sizes, some reaching past the polygons they cut, a few with slanted tops.
std::vector<DynamicMesh::Hull> PinnedHulls(int count, float extent, unsigned seed)
{
    std::vector<DynamicMesh::Hull> hulls;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> centre(-0.5f, extent + 0.5f), size(0.1f, 1.2f), angle(0.0f, 3.14159f);
    for (int h = 0; h < count; ++h)
    {
        // The declarators draw one after another in this order. Reordering them, or adding a draw,
        // gives other boxes and so other hashes.
        const float cx = centre(random), cz = centre(random), a = angle(random), s = size(random);
        DynamicMesh::Hull hull;
        for (int k = 0; k < 4; ++k)
        {
            const float nx = std::cos(a + 1.5707963f * float(k)), nz = std::sin(a + 1.5707963f * float(k));
            // The offset makes the plane's value -s at the centre, so the inside is negative and
            // each face lies s away. With a = 0, centre (1, 1) and s = 0.5 the first plane is x -
            // 1.5, zero at x = 1.5. These four planes are upright and leave the box open above and
            // below.
            hull.push_back(DynamicMesh::Plane{Vector3f(nx, 0, nz), -(nx * cx + nz * cz) - s});
        }
        // A fifth plane for 40 of the 200 hulls. At height 0 it is zero at x = 1.5, so on the flat
        // squares such a hull keeps only its part below that x.
        if (h % 5 == 0)
            hull.push_back(DynamicMesh::Plane{Vector3f(0.2f, 0.96f, 0.0f), -0.3f});
        hulls.push_back(hull);
    }
    return hulls;
}

TEST(NavMeshPinnedResults, CarvedPiecesAreThoseOfThePlainCutterAndMerger)
{
    const struct
    {
        const char* name;
        int cells;       // a grid of cells x cells unit squares (1: the benchmark's single square of 4)
        int hullsAtOnce; // hulls cut by one call
        bool merge;      // pieces merged across the whole mesh afterwards
        bool neighbours; // the mesh cleaned and joined afterwards
        uint64_t hash;
        // The case with 1e-30 expects the same hash as the one with 0: its square is too small for
        // a float and becomes 0.
        float tolerance = 4.0f / 16384.0f;
        bool twins = false;    // every corner stored twice, the polygons on the second copies
        bool nanPlane = false; // every hull with a plane of NaN offset besides
        float corner = 0.0f;   // the height of the first square's first corner (-0 or NaN: equal or not)
    } cases[] = {
        {"one hull a mesh, a square", 1, 1, false, false, 0x3078d4cd3de04330ull},
        {"ten hulls at once, a square", 1, 10, false, false, 0xf229035e3e43a404ull},
        {"a grid of squares, hulls one by one, then joined", 4, 1, false, true, 0xe2287ff9adc1c34bull},
        {"a grid of squares, all hulls at once, then joined", 4, 40, false, true, 0x64e5ffc0d8c76de9ull},
        {"a grid, pieces merged across the mesh", 4, 40, true, false, 0x9d8c991ccb0ef955ull},
        {"tolerance 0: nothing welds", 4, 10, false, false, 0x5064252adb88509full, 0.0f},
        {"a tolerance whose square is 0", 4, 10, false, false, 0x5064252adb88509full, 1e-30f},
        {"a wide tolerance: points weld at a distance", 4, 10, false, true, 0x340028d616bdd799ull, 0.05f},
        {"twin vertices at every corner", 4, 10, false, false, 0x97a3a17daa8dd81bull, 4.0f / 16384.0f, true},
        {"hulls with a plane of NaN offset", 2, 5, false, false, 0xd371244ac3a459a3ull, 4.0f / 16384.0f, false, true},
        {"a corner at height -0", 2, 5, false, false, 0xaa683d271794c072ull, 4.0f / 16384.0f, false, false, -0.0f},
        {"a corner at a height of NaN", 2, 5, false, false, 0xf692179ac4c39392ull, 4.0f / 16384.0f, false, false,
         std::nanf("")},
    };
    // One list for all cases, over the same 4 x 4 area that each mesh covers whatever its number
    // of cells.
    const std::vector<DynamicMesh::Hull> hulls = PinnedHulls(200, 4.0f, 17);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Hash all;
        // Each batch cuts a fresh mesh and all results run into one hash: 200 meshes for single
        // hulls, 5 for batches of 40.
        for (size_t h = 0; h < hulls.size(); h += size_t(c.hullsAtOnce))
        {
            DynamicMesh mesh(c.tolerance);
            const float cell = 4.0f / float(c.cells);
            for (int j = 0; j < c.cells; ++j)
                for (int i = 0; i < c.cells; ++i)
                {
                    const float x0 = cell * float(i), z0 = cell * float(j);
                    // The point at the origin belongs to the first square alone, so an odd height
                    // there touches one polygon before the cut.
                    const Vector3f square[4] = {Vector3f(x0, i + j == 0 ? c.corner : 0.0f, z0),
                                                Vector3f(x0, 0, z0 + cell), Vector3f(x0 + cell, 0, z0 + cell),
                                                Vector3f(x0 + cell, 0, z0)};
                    if (!c.twins)
                    {
                        // Squares sharing an edge get different data, 0 and 1, so the hash notices
                        // a piece that ends up with its neighbour's.
                        ASSERT_TRUE(mesh.AddPolygon(square, 4, (i + j) % 2));
                        continue;
                    }
                    uint16_t ids[4];
                    for (int k = 0; k < 4; ++k)
                    {
                        // The first copy is stored and left unused; the polygon takes the second.
                        // Handing over indices keeps the twins, and this overload takes the data
                        // before the count, the other way round from the one with points.
                        ASSERT_LE(0, mesh.AddVertex(square[k]));
                        ids[k] = uint16_t(mesh.AddVertex(square[k]));
                    }
                    ASSERT_TRUE(mesh.AddPolygon(ids, (i + j) % 2, 4));
                }
            // A copy, so the NaN planes added below stay out of the list that later cases read.
            // The minimum guards the last batch if a size does not divide 200.
            std::vector<DynamicMesh::Hull> batch(hulls.begin() + std::ptrdiff_t(h),
                                                 hulls.begin() +
                                                     std::ptrdiff_t(std::min(hulls.size(), h + size_t(c.hullsAtOnce))));
            if (c.nanPlane)
                for (DynamicMesh::Hull& hull : batch)
                    hull.push_back(DynamicMesh::Plane{Vector3f(1, 0, 0), std::nanf("")});
            // The results of ClipPolys and FindNeighbors are hashed as well as the mesh, and the
            // mesh comes last, after merging and joining have changed it.
            all.Add(uint64_t(mesh.ClipPolys(batch)));
            if (c.merge)
                mesh.MergePolygons();
            if (c.neighbours)
                all.Add(uint64_t(mesh.FindNeighbors()));
            all.Add(HashMesh(mesh));
        }
        EXPECT_EQ(c.hash, all.value);
    }
}
} // namespace
