#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/DynamicMesh.h"

namespace
{
// Loads the polygons as vertex ids over a shared vertex list, as a tile is loaded.
void LoadMesh(DynamicMesh& mesh, const std::vector<Vector3f>& vertices, const std::vector<std::vector<uint16_t>>& polys,
              const std::vector<int>& data)
{
    for (const Vector3f& v : vertices)
        ASSERT_GE(mesh.AddVertex(v), 0);
    for (size_t i = 0; i < polys.size(); ++i)
        ASSERT_TRUE(mesh.AddPolygon(polys[i].data(), data[i], int(polys[i].size())));
}

std::vector<uint16_t> VertexIds(const DynamicMesh& mesh, int i)
{
    const DynamicMesh::Poly& poly = mesh.GetPolygon(i);
    return std::vector<uint16_t>(poly.m_VertexIDs, poly.m_VertexIDs + poly.m_VertexCount);
}

// The whole-mesh pass: each polygon in turn absorbs, in one backward sweep over the later ones, those
// of its data value it merges with; the rest keep their order; every visited polygon is rewritten with
// status 1, zero neighbours and its corners welded back onto the existing vertices.
TEST(DynamicMeshMerge, WholeMeshPassMergesEqualDataInOneBackwardSweepAndRewritesEveryPolygon)
{
    // Grid corners along x = 0..6, z = 0..1, and a convex hexagon fanned from its corner 14.
    const std::vector<Vector3f> vertices = {
        Vector3f(0, 0, 0),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),  Vector3f(1, 0, 0),  // 0-3
        Vector3f(2, 0, 1),  Vector3f(2, 0, 0),  Vector3f(3, 0, 1),  Vector3f(3, 0, 0),  // 4-7
        Vector3f(5, 0, 0),  Vector3f(5, 0, 1),  Vector3f(6, 0, 1),  Vector3f(6, 0, 0),  // 8-11
        Vector3f(0, 0, 10), Vector3f(0, 0, 11), Vector3f(1, 0, 12), Vector3f(2, 0, 11), // 12-15
        Vector3f(2, 0, 10), Vector3f(1, 0, 9)};                                         // 16-17
    const std::vector<std::vector<uint16_t>> polys = {
        {0, 1, 2},     // 0: half of the unit square, data 7
        {8, 9, 10},    // 1: half of a square, data 1
        {14, 15, 16},  // 2: hexagon fan, data 4
        {0, 2, 3},     // 3: the other half of the unit square, data 7
        {3, 2, 4, 5},  // 4: square beside it, data 9
        {5, 4, 6, 7},  // 5: the next square, data 9 (their merge has two flat corners)
        {8, 10, 11},   // 6: the other half, data 2: data differs, no merge
        {14, 16, 17},  // 7: hexagon fan, data 4
        {14, 17, 12},  // 8: hexagon fan, data 4
        {14, 12, 13}}; // 9: hexagon fan, data 4
    const std::vector<int> data = {7, 1, 4, 7, 9, 9, 2, 4, 4, 4};
    DynamicMesh mesh(0.01f);
    LoadMesh(mesh, vertices, polys, data);
    for (int i = 0; i < mesh.PolygonCount(); ++i)
        ASSERT_EQ(0, mesh.GetPolygon(i).m_Status);

    mesh.MergePolygons();

    // Polygon 0 takes 3; the fan polygon 2 sweeps 9, 8, 7 and takes only 7 (9 and 8 share no edge with
    // it yet), so 8 then takes 9 on its own turn: two quadrilaterals, not one hexagon.
    const std::vector<std::vector<uint16_t>> expected = {{0, 1, 2, 3}, {8, 9, 10},  {14, 15, 16, 17}, {3, 2, 4, 5},
                                                         {5, 4, 6, 7}, {8, 10, 11}, {14, 17, 12, 13}};
    const std::vector<int> expectedData = {7, 1, 4, 9, 9, 2, 4};
    ASSERT_EQ(int(expected.size()), mesh.PolygonCount());
    EXPECT_EQ(int(vertices.size()), mesh.VertexCount()); // rewritten corners weld onto existing ones
    for (int i = 0; i < mesh.PolygonCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[size_t(i)], VertexIds(mesh, i));
        EXPECT_EQ(expectedData[size_t(i)], mesh.GetData(i));
        const DynamicMesh::Poly& poly = mesh.GetPolygon(i);
        EXPECT_EQ(1, poly.m_Status);
        for (int k = 0; k < DynamicMesh::kMaxVertsPerPoly; ++k)
            EXPECT_EQ(0, poly.m_Neighbors[k]);
        // Every result stays convex as the mesh winds it.
        const int n = poly.m_VertexCount;
        for (int k = 0; k < n; ++k)
            EXPECT_GT(DynamicMeshArea2(mesh.GetVertex(poly.m_VertexIDs[(k + n - 1) % n]),
                                       mesh.GetVertex(poly.m_VertexIDs[k]),
                                       mesh.GetVertex(poly.m_VertexIDs[(k + 1) % n])),
                      0.01f);
    }
}
} // namespace

namespace
{
// The whole-mesh merge removed the absorbed polygons before writing the merged one; with the vertex
// list full the write failed and the mesh was left with a hole where they had been.
TEST(DynamicMeshMerge, AMergeThatCannotBeWrittenLeavesTheMeshWhole)
{
    // Tolerance 0 welds nothing, so the rewrite needs new vertices.
    DynamicMesh mesh(0.0f);
    ASSERT_TRUE(mesh.Reserve(VertexWelder<2048>::kMaxVertices, 2));
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    for (const Vector3f& c : corners)
        ASSERT_GE(mesh.AddVertex(c), 0);
    const uint16_t lower[3] = {0, 2, 3}, upper[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.AddPolygon(upper, 5, 3));
    ASSERT_TRUE(mesh.AddPolygon(lower, 5, 3));
    while (mesh.AddVertex(Vector3f(50, 0, 50)) >= 0)
    {
    }
    ASSERT_EQ(VertexWelder<2048>::kMaxVertices, mesh.VertexCount());

    mesh.MergePolygons();

    ASSERT_EQ(2, mesh.PolygonCount());
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2}), VertexIds(mesh, 0));
    EXPECT_EQ(std::vector<uint16_t>({0, 2, 3}), VertexIds(mesh, 1));
    EXPECT_EQ(5, mesh.GetData(1));
}
} // namespace
