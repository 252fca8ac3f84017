#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Navigation/DynamicMesh.h"

namespace
{
typedef DynamicMesh::Plane Plane;

// The x-z box [x0, x1] x [z0, z1] as outward planes, unbounded in y.
DynamicMesh::Hull Box(float x0, float z0, float x1, float z1)
{
    DynamicMesh::Hull hull;
    hull.push_back(Plane{Vector3f(1, 0, 0), -x1});
    hull.push_back(Plane{Vector3f(-1, 0, 0), x0});
    hull.push_back(Plane{Vector3f(0, 0, 1), -z1});
    hull.push_back(Plane{Vector3f(0, 0, -1), z0});
    return hull;
}

// A square wound as the mesh expects (+z first, then +x).
void AddSquare(DynamicMesh& mesh, float x0, float z0, float size, int data)
{
    const Vector3f corners[4] = {Vector3f(x0, 0, z0), Vector3f(x0, 0, z0 + size), Vector3f(x0 + size, 0, z0 + size),
                                 Vector3f(x0 + size, 0, z0)};
    ASSERT_TRUE(mesh.AddPolygon(corners, 4, data));
}

float PolygonArea(const DynamicMesh& mesh, int i)
{
    const DynamicMesh::Poly& poly = mesh.GetPolygon(i);
    float area = 0.0f;
    for (int k = 1; k + 1 < poly.m_VertexCount; ++k)
        area += DynamicMeshArea2(mesh.GetVertex(poly.m_VertexIDs[0]), mesh.GetVertex(poly.m_VertexIDs[k]),
                                 mesh.GetVertex(poly.m_VertexIDs[k + 1]));
    return area * 0.5f;
}

bool Convex(const DynamicMesh& mesh, int i)
{
    const DynamicMesh::Poly& poly = mesh.GetPolygon(i);
    const int n = poly.m_VertexCount;
    for (int k = 0; k < n; ++k)
        if (!(DynamicMeshArea2(mesh.GetVertex(poly.m_VertexIDs[(k + n - 1) % n]), mesh.GetVertex(poly.m_VertexIDs[k]),
                               mesh.GetVertex(poly.m_VertexIDs[(k + 1) % n])) > 0.0f))
            return false;
    return true;
}

TEST(DynamicMeshClipping, HullsCutTheirAreaOutOfTheMeshAsConvexPiecesOfAtMostSixCorners)
{
    const struct
    {
        const char* name;
        DynamicMesh::Hull hull;
        bool cut;
        float area;    // of all polygons afterwards
        int untouched; // polygons keeping status 0
    } cases[] = {
        {"a centred box", Box(1.5f, 1.5f, 2.5f, 2.5f), true, 15.0f, 0},
        {"an off-centre box", Box(0.5f, 2.0f, 1.25f, 3.5f), true, 16.0f - 0.75f * 1.5f, 0},
        {"a box across a side", Box(3.0f, 1.0f, 5.0f, 2.0f), true, 15.0f, 0},
        {"a box wholly outside", Box(5.0f, 5.0f, 6.0f, 6.0f), false, 16.0f, 1},
        {"a box covering it", Box(-1.0f, -1.0f, 5.0f, 5.0f), true, 0.0f, 0},
        {"a box touching its corner from outside", Box(4.0f, 4.0f, 5.0f, 5.0f), true, 16.0f, 0},
        {"a hull without planes", DynamicMesh::Hull(), true, 0.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicMesh mesh(0.001f);
        AddSquare(mesh, 0, 0, 4, 9);
        EXPECT_EQ(c.cut, mesh.ClipPolys(std::vector<DynamicMesh::Hull>{c.hull}));
        float area = 0.0f;
        int untouched = 0;
        for (int i = 0; i < mesh.PolygonCount(); ++i)
        {
            area += PolygonArea(mesh, i);
            EXPECT_TRUE(Convex(mesh, i)) << i;
            EXPECT_LE(mesh.GetPolygon(i).m_VertexCount, 6) << i;
            EXPECT_EQ(9, mesh.GetData(i)) << "pieces keep the source polygon's tag";
            untouched += mesh.GetPolygon(i).m_Status == 0;
        }
        EXPECT_NEAR(c.area, area, 1e-4f);
        EXPECT_EQ(c.untouched, untouched);
        // No piece reaches into the hull.
        if (c.hull.size() == 4)
            for (int i = 0; i < mesh.PolygonCount(); ++i)
            {
                Vector3f centre(0, 0, 0);
                const DynamicMesh::Poly& poly = mesh.GetPolygon(i);
                for (int k = 0; k < poly.m_VertexCount; ++k)
                    centre += mesh.GetVertex(poly.m_VertexIDs[k]) * (1.0f / poly.m_VertexCount);
                bool inside = true;
                for (const Plane& plane : c.hull)
                    inside &= Dot(plane.normal, centre) + plane.d < -1e-4f;
                EXPECT_FALSE(inside) << i;
            }
    }
}

TEST(DynamicMeshClipping, DetailHullsCutOnlyThePolygonsTheyName)
{
    DynamicMesh mesh(0.001f);
    AddSquare(mesh, 0, 0, 2, 1);
    AddSquare(mesh, 2, 0, 2, 2);
    DynamicMesh::DetailHull hull;
    hull.planes = Box(1.0f, 0.5f, 3.0f, 1.5f);
    hull.polys.push_back(2);
    ASSERT_TRUE(mesh.ClipPolys(std::vector<DynamicMesh::DetailHull>{hull}));
    float first = 0.0f, second = 0.0f;
    for (int i = 0; i < mesh.PolygonCount(); ++i)
        (mesh.GetData(i) == 1 ? first : second) += PolygonArea(mesh, i);
    EXPECT_NEAR(4.0f, first, 1e-5f);
    EXPECT_NEAR(3.0f, second, 1e-5f);
}

TEST(DynamicMeshClipping, MergesRefuseSevenCornersFlatCornersAndNearlyEqualVertices)
{
    const DynamicMesh mesh(0.001f);
    DynamicMesh::Polygon out;
    const auto poly = [](std::initializer_list<Vector3f> points)
    {
        DynamicMesh::Polygon p;
        for (const Vector3f& v : points)
            p.push_back(v);
        return p;
    };
    // Two halves of a square across its diagonal: one square.
    const DynamicMesh::Polygon lower = poly({Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
    const DynamicMesh::Polygon upper = poly({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)});
    ASSERT_TRUE(mesh.MergePolygons(out, lower, upper));
    EXPECT_EQ(4u, out.size());
    // The same with one shared corner a last bit apart: no shared edge.
    DynamicMesh::Polygon apart = upper;
    apart[2].x = std::nextafter(1.0f, 2.0f);
    EXPECT_FALSE(mesh.MergePolygons(out, lower, apart));
    // Two triangles side by side along x: the middle corner would be flat (area2 0).
    const DynamicMesh::Polygon left = poly({Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
    const DynamicMesh::Polygon right = poly({Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 0)});
    EXPECT_FALSE(mesh.MergePolygons(out, left, right));
    // A pentagon and a quadrilateral sharing an edge: seven corners, refused.
    const DynamicMesh::Polygon pentagon =
        poly({Vector3f(0, 0, 0), Vector3f(-1, 0, 1), Vector3f(0, 0, 2), Vector3f(1, 0, 2), Vector3f(1, 0, 0)});
    const DynamicMesh::Polygon quad =
        poly({Vector3f(1, 0, 0), Vector3f(1, 0, 2), Vector3f(2, 0, 1.5f), Vector3f(2, 0, 0.5f)});
    EXPECT_FALSE(mesh.MergePolygons(out, pentagon, quad));
    EXPECT_EQ(0u, out.size());
}

// A cut polygon that would pass the 32-entry scratch, or a hull with more planes than the 7-bit
// plane code holds, was written past the fixed scratch; both are refused and the polygon kept.
TEST(DynamicMeshClipping, CutsBeyondTheScratchLimitsAreRefused)
{
    DynamicMesh mesh(0.001f);
    DynamicMesh::Polygon circle, scratch;
    for (int i = 0; i < 32; ++i)
    {
        const float a = -6.2831853f * float(i) / 32.0f;
        circle.push_back(Vector3f(std::cos(a), 0, std::sin(a)));
    }
    uint8_t codes[32];
    // One plane through the circle off its vertices adds a vertex: 33.
    const Plane across = {Vector3f(1, 0, 0), -0.99f};
    DynamicMesh::Polygon cut = circle;
    EXPECT_FALSE(mesh.Intersection(cut, &across, 1, scratch, codes));
    // 129 planes around a square (the last 125 far away) are refused as a hull.
    AddSquare(mesh, 0, 0, 4, 3);
    DynamicMesh::Hull many = Box(1, 1, 2, 2);
    while (many.size() < 129)
        many.push_back(Plane{Vector3f(0, 1, 0), -100.0f});
    EXPECT_FALSE(mesh.ClipPolys(std::vector<DynamicMesh::Hull>{many}));
    ASSERT_EQ(1, mesh.PolygonCount());
    EXPECT_EQ(0, mesh.GetPolygon(0).m_Status);
    many.pop_back();
    EXPECT_TRUE(mesh.ClipPolys(std::vector<DynamicMesh::Hull>{many})) << "128 planes are fine";
}
} // namespace
