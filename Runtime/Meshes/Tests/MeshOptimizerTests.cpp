// The vertex-cache schedulers and the vertex renumbering, judged by an independent FIFO cache model.
#include <gtest/gtest.h>

#if HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

#include <algorithm>
#include <deque>
#include <vector>

#include "Runtime/Meshes/MeshOptimizer.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"

namespace
{
// Misses per triangle of an index list through a FIFO cache of the given size.
double OptimizerMissRatio(const std::vector<unsigned>& indices, size_t cacheSize)
{
    std::deque<unsigned> cache;
    size_t misses = 0;
    for (unsigned v : indices)
    {
        // A hit leaves the order alone. That makes this first in, first out rather than least
        // recently used: a vertex ages from when it was loaded, not from its last use.
        if (std::find(cache.begin(), cache.end(), v) != cache.end())
            continue;
        ++misses;
        cache.push_back(v);
        // Trimming after the push keeps the newest cacheSize vertices; the front is the oldest.
        if (cache.size() > cacheSize)
            cache.pop_front();
    }
    // Ranges up to 3, when no corner is found in the cache. The list must hold at least one
    // triangle, or this divides by zero.
    return double(misses) / double(indices.size() / 3);
}

// A w x h grid of quads, its triangles listed row by row but with the rows interleaved so that the
// source order uses the cache badly.
std::vector<unsigned> OptimizerGrid(unsigned w, unsigned h)
{
    std::vector<unsigned> indices;
    // Even rows first, then odd ones. A 12-quad row touches 26 vertices, more than 16 cache
    // places, so those it shares with the next row are gone by the time that row is drawn.
    for (unsigned pass = 0; pass < 2; ++pass)
        for (unsigned y = pass; y < h; y += 2)
            for (unsigned x = 0; x < w; ++x)
            {
                // A row has w + 1 vertices, one more than its quads: for w = 12, the quad at x =
                // 0, y = 1 has corners 13, 14, 26 and 27.
                const unsigned a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    return indices;
}

// Makes two index lists comparable whatever their triangle order. Corners are not sorted within a
// triangle, so a changed winding, or even a rotated triangle, counts as a difference.
std::vector<std::vector<unsigned>> OptimizerSortedTriangles(const std::vector<unsigned>& indices)
{
    std::vector<std::vector<unsigned>> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        triangles.push_back({indices[i], indices[i + 1], indices[i + 2]});
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}
} // namespace

TEST(MeshOptimizer, SchedulersPickTrianglesByTheirCachedVertices)
{
    struct Case
    {
        // Both schedulers begin with the first source triangle, even though nothing is cached and
        // all scores tie. The last-scanned rule of the de-optimiser applies from the second pick
        // on.
        const char* name;
        std::vector<unsigned> source, optimized, deoptimized;
    } cases[] = {
        {"one triangle", {4, 1, 2}, {4, 1, 2}, {4, 1, 2}},
        // (2, 1, 6) scores 3 after (0, 1, 2): its cached first vertex counts 2, its second 1.
        {"shared edge", {0, 1, 2, 3, 4, 5, 2, 1, 6}, {0, 1, 2, 2, 1, 6, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 2, 1, 6}},
        // A cached first and second vertex (3) beat a cached first vertex alone (2), and lose the other way.
        {"two cached beat one", {0, 1, 2, 2, 3, 4, 1, 0, 5}, {0, 1, 2, 1, 0, 5, 2, 3, 4}, {0, 1, 2, 2, 3, 4, 1, 0, 5}},
        // Equal scores: the optimiser keeps the first, the de-optimiser the last scanned.
        {"ties", {0, 1, 2, 2, 3, 4, 2, 5, 6}, {0, 1, 2, 2, 3, 4, 2, 5, 6}, {0, 1, 2, 2, 5, 6, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned triangles = unsigned(c.source.size() / 3);
        std::vector<unsigned> out(c.source.size());
        // A new scheduler per call starts with an empty cache. The vertex count of 8 only has to
        // exceed the highest index used, 6.
        VertexCacheOptimizer<unsigned int, 16>().OptimizeTriangles(out.data(), 8, c.source.data(), triangles);
        EXPECT_EQ(c.optimized, out);
        VertexCacheDeOptimizer<unsigned int, 16>().DeOptimizeTriangles(out.data(), 8, c.source.data(), triangles);
        EXPECT_EQ(c.deoptimized, out);
    }
}

TEST(MeshOptimizer, CacheForgetsAVertexAfterSixteenOthers)
{
    VertexCacheSimulation<unsigned, 16> cache(40);
    for (unsigned v = 0; v < 16; ++v)
        cache.Push(v);
    // Were this hit to refresh vertex 0, the next push would evict 1 instead, and the two checks
    // after it would fail.
    cache.Push(0); // still cached: a hit, and the order stays
    EXPECT_EQ(16, cache.GetMisses());
    EXPECT_EQ(1, cache.GetHits());
    cache.Push(16); // evicts 0, the oldest
    EXPECT_FALSE(cache.InCache(0));
    EXPECT_TRUE(cache.InCache(1));
    cache.Push(0);
    // 16 first loads, then vertex 16, then vertex 0 loaded again.
    EXPECT_EQ(18, cache.GetMisses());
}

TEST(MeshOptimizer, OptimisedOrderMissesLessThanTheDeOptimisedOne)
{
    const unsigned w = 12, h = 12;
    const std::vector<unsigned> grid = OptimizerGrid(w, h);
    // 13 * 13 = 169 vertices for the 288 triangles of the grid.
    const unsigned vertexCount = (w + 1) * (h + 1);
    std::vector<unsigned> optimized(grid.size()), deoptimized(grid.size());
    VertexCacheOptimizer<unsigned int, 16>().OptimizeTriangles(optimized.data(), vertexCount, grid.data(),
                                                               unsigned(grid.size() / 3));
    VertexCacheDeOptimizer<unsigned int, 16>().DeOptimizeTriangles(deoptimized.data(), vertexCount, grid.data(),
                                                                   unsigned(grid.size() / 3));
    // Checked before the ratios: a scheduler that lost or repeated triangles could otherwise score
    // well. Both outputs must be a permutation of the source.
    EXPECT_EQ(OptimizerSortedTriangles(grid), OptimizerSortedTriangles(optimized));
    EXPECT_EQ(OptimizerSortedTriangles(grid), OptimizerSortedTriangles(deoptimized));
    // Measured with the cache size the schedulers were built for. Only the ranking is tested, so
    // tuning the scores does not break the test as long as the order of the results holds.
    const double source = OptimizerMissRatio(grid, 16);
    const double good = OptimizerMissRatio(optimized, 16);
    const double bad = OptimizerMissRatio(deoptimized, 16);
    EXPECT_LT(good, source);
    EXPECT_LT(good, bad);
#if HAVE_MESHOPTIMIZER
    // The same judgement by an independent library's cache analysis.
    const auto acmr = [&](const std::vector<unsigned>& indices)
    { return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, 16, 0, 0).acmr; };
    EXPECT_LT(acmr(optimized), acmr(grid));
    EXPECT_LT(acmr(optimized), acmr(deoptimized));
#endif
}

using MeshOptimizerTest = MeshTest;

TEST_F(MeshOptimizerTest, IndexBuffersAreReorderedPerSubMesh)
{
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> positions;
    for (unsigned i = 0; i < 6; ++i)
        positions.push_back(Vector3f(float(i), float(i % 2), 0));
    mesh.SetVertices(positions.data(), 6);
    mesh.SetSubMeshCount(2);
    // After (0, 1, 2) the triangle (2, 1, 5) has two cached corners and (3, 4, 5) none, so the
    // last one moves up to second place.
    const uint32_t first[] = {0, 1, 2, 3, 4, 5, 2, 1, 5};
    const uint32_t second[] = {3, 4, 5};
    ASSERT_TRUE(mesh.SetIndices(first, 9, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles));
    OptimizeIndexBuffers(mesh);
    dynamic_array<uint32_t> triangles;
    mesh.GetTriangles(triangles, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 5, 3, 4, 5}),
              std::vector<uint32_t>(triangles.begin(), triangles.end()));
    DeOptimizeIndexBuffers(mesh);
    // A single triangle cannot be reordered, so a change here would mean that one sub-mesh's pass
    // had spilled into the other's range.
    mesh.GetTriangles(triangles, 1);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), std::vector<uint32_t>(triangles.begin(), triangles.end()));
}

TEST_F(MeshOptimizerTest, VerticesAreRenumberedInFirstUseOrder)
{
    // The sub-mesh boxes were computed with the new indices against the vertices in their old order.
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> positions;
    std::vector<BoneInfluence> skin(10);
    for (unsigned i = 0; i < 10; ++i)
    {
        positions.push_back(Vector3f(float(i), 2.0F * i, -float(i)));
        skin[i].weight[0] = 1;
        // The bone index records the vertex's old number, so each skin entry can be traced after
        // the renumbering.
        skin[i].boneIndex[0] = int(i);
    }
    mesh.SetVertices(positions.data(), 10);
    ASSERT_TRUE(mesh.SetBoneWeights(skin.data(), 10));
    mesh.SetSubMeshCount(2);
    // Reading the sub-meshes in turn, the vertices first appear as 5, 3, 9, 7 and become 0, 1, 2,
    // 3. The second triangle, (3, 7, 9), thus turns into (1, 3, 2), and the other six vertices are
    // dropped.
    const uint32_t first[] = {5, 3, 9};
    const uint32_t second[] = {3, 7, 9};
    ASSERT_TRUE(mesh.SetIndices(first, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles));
    BlendShapeData shapes;
    // Entries 2, 3, 9 form the first frame and 7, 8 the second, so both frames contain a vertex
    // that no triangle uses.
    for (uint32_t index : {2u, 3u, 9u, 7u, 8u})
    {
        BlendShapeVertex v;
        // The delta's x carries the old vertex number, which shows later whether delta and index
        // stayed together.
        v.vertex = Vector3f(float(index), 0, 0);
        v.index = index;
        shapes.vertices.push_back(v);
    }
    shapes.shapes.push_back(BlendShape{0, 3, false, false});
    shapes.shapes.push_back(BlendShape{3, 2, false, false});
    mesh.SwapBlendShapeData(shapes);

    OptimizeReorderVertexBuffer(mesh);

    ASSERT_EQ(4u, mesh.GetVertexCount());
    dynamic_array<uint32_t> triangles;
    mesh.GetTriangles(triangles, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), std::vector<uint32_t>(triangles.begin(), triangles.end()));
    mesh.GetTriangles(triangles, 1);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 2}), std::vector<uint32_t>(triangles.begin(), triangles.end()));
    // The expected map from new to old numbers, used to check positions and skin entries alike.
    const unsigned oldOf[4] = {5, 3, 9, 7};
    const Vector3f* moved =
        reinterpret_cast<const Vector3f*>(mesh.GetVertexData().GetChannelDataPtr(kShaderChannelVertex));
    const uint32_t stride = mesh.GetVertexData().GetChannelStride(kShaderChannelVertex);
    const BoneInfluence* kept = mesh.GetSharedMeshData().m_Skinning.m_Skin.data();
    ASSERT_EQ(4u, mesh.GetSharedMeshData().m_Skinning.m_Skin.size());
    for (unsigned j = 0; j < 4; ++j)
    {
        // The channel may be interleaved with others, so the step is the stride in bytes, not
        // sizeof(Vector3f).
        const Vector3f& p = *reinterpret_cast<const Vector3f*>(reinterpret_cast<const uint8_t*>(moved) + j * stride);
        EXPECT_EQ(positions[oldOf[j]], p) << "vertex " << j;
        EXPECT_EQ(int(oldOf[j]), kept[j].boneIndex[0]) << "vertex " << j;
    }
    // Boxes of the vertices the sub-meshes really use: old 3, 5, 9 and old 3, 7, 9.
    const AABB& box0 = mesh.GetSubMesh(0).localAABB;
    // x runs from 3 to 9, which gives centre 6 and extent 3, and y and z follow from (i, 2i, -i).
    // The old vertices 0 to 2 would give a centre of (1, 2, -1). The second sub-mesh has the same
    // end vertices, 3 and 9, hence the same centre.
    EXPECT_EQ(Vector3f(6, 12, -6), box0.m_Center);
    EXPECT_EQ(Vector3f(3, 6, 3), box0.m_Extent);
    const AABB& box1 = mesh.GetSubMesh(1).localAABB;
    EXPECT_EQ(Vector3f(6, 12, -6), box1.m_Center);
    // Entries of dropped vertices 2 and 8 are cut; the second frame's run moves down.
    const BlendShapeData& after = mesh.GetBlendShapeData();
    // Of five entries those for 3, 9 and 7 remain, renumbered 1, 2 and 3 with their deltas
    // unchanged.
    ASSERT_EQ(3u, after.vertices.size());
    EXPECT_EQ(0u, after.shapes[0].firstVertex);
    EXPECT_EQ(2u, after.shapes[0].vertexCount);
    EXPECT_EQ(1u, after.vertices[0].index);
    EXPECT_EQ(3.0F, after.vertices[0].vertex.x);
    EXPECT_EQ(2u, after.vertices[1].index);
    // The first frame shrank from three entries to two, so the second now starts at 2 instead of
    // 3.
    EXPECT_EQ(2u, after.shapes[1].firstVertex);
    EXPECT_EQ(1u, after.shapes[1].vertexCount);
    EXPECT_EQ(3u, after.vertices[2].index);
    EXPECT_EQ(7.0F, after.vertices[2].vertex.x);
}
