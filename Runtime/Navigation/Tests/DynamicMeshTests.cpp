#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Navigation/DynamicMesh.h"

namespace
{
TEST(DynamicMesh, WeldingReusesTheNewestClosestVertexStrictlyWithinTheTolerance)
{
    DynamicMesh mesh(0.5f);
    EXPECT_EQ(0, mesh.AddVertex(Vector3f(0, 0, 0)));
    EXPECT_EQ(1, mesh.AddVertex(Vector3f(0, 0, 0))) << "added vertices are never welded";
    const struct
    {
        const char* name;
        Vector3f position;
        int expected; // the vertex the first corner welds to; -1 for a new one
    } cases[] = {
        {"equal to both: the later pushed", Vector3f(0, 0, 0), 1},
        {"inside the tolerance", Vector3f(0.49f, 0, 0), 1},
        {"exactly at the tolerance", Vector3f(0.5f, 0, 0), -1},
        {"across a cell border, inside", Vector3f(-0.3f, 0.2f, -0.1f), 1},
        {"in y, inside", Vector3f(0, 0.45f, 0), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int before = mesh.VertexCount();
        const Vector3f corners[3] = {c.position, Vector3f(10, 0, 10), Vector3f(10, 0, 0)};
        DynamicMesh::Poly poly;
        ASSERT_TRUE(mesh.CreatePolygon(poly, corners, 3, 0x101));
        EXPECT_EQ(1, poly.m_Status) << "the status keeps its low byte";
        EXPECT_EQ(3, poly.m_VertexCount);
        if (c.expected >= 0)
        {
            EXPECT_EQ(c.expected, poly.m_VertexIDs[0]);
        }
        else
        {
            EXPECT_EQ(before, poly.m_VertexIDs[0]);
        }
        // Corners 2 and 3 were welded to the first case's vertices from then on.
        EXPECT_EQ(0, mesh.PolygonCount()) << "creating appends no polygon";
    }
    // The closest of two candidates wins, not the newest.
    DynamicMesh two(0.5f);
    two.AddVertex(Vector3f(0.1f, 0, 0));
    two.AddVertex(Vector3f(0.3f, 0, 0));
    const Vector3f near[3] = {Vector3f(0.15f, 0, 0), Vector3f(0, 0, 5), Vector3f(5, 0, 5)};
    ASSERT_TRUE(two.AddPolygon(near, 3, 7));
    EXPECT_EQ(0, two.GetPolygon(0).m_VertexIDs[0]);
    EXPECT_EQ(7, two.GetData(0));
}

// A vertex-index polygon from stored tile data with more than 6 corners or an index past the
// vertices was written past the polygon record instead of being refused.
TEST(DynamicMesh, PolygonsBeyondTheRecordLimitsAreRefused)
{
    DynamicMesh mesh(0.01f);
    for (int i = 0; i < 7; ++i)
        mesh.AddVertex(Vector3f(float(i), 0, float(i * i)));
    const uint16_t seven[7] = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(mesh.AddPolygon(seven, 3, 7));
    const uint16_t past[3] = {0, 1, 7};
    EXPECT_FALSE(mesh.AddPolygon(past, 3, 3));
    const Vector3f positions[7] = {};
    EXPECT_FALSE(mesh.AddPolygon(positions, 7, 1));
    DynamicMesh::Poly poly;
    EXPECT_FALSE(mesh.CreatePolygon(poly, positions, 7, 1));
    EXPECT_EQ(0, mesh.PolygonCount());
    EXPECT_EQ(7, mesh.VertexCount()) << "a refused polygon adds no vertices";
    EXPECT_TRUE(mesh.AddPolygon(seven, 3, 6));

    // 16-bit indices: the 65,537th vertex and the 65,536th polygon are refused.
    DynamicMesh full(0.01f);
    ASSERT_TRUE(full.Reserve(65536, 65535));
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(i, full.AddVertex(Vector3f(float(i), 0, 0)));
    EXPECT_EQ(-1, full.AddVertex(Vector3f(-1, 0, 0)));
    const Vector3f fresh[3] = {Vector3f(0, 5, 0), Vector3f(0, 5, 1), Vector3f(1, 5, 1)};
    EXPECT_FALSE(full.AddPolygon(fresh, 3, 0)) << "its corners need new vertices";
    const uint16_t ids[3] = {0, 1, 2};
    for (int i = 0; i < 65535; ++i)
        ASSERT_TRUE(full.AddPolygon(ids, i, 3));
    EXPECT_FALSE(full.AddPolygon(ids, 0, 3));
    EXPECT_EQ(65535, full.PolygonCount());
}

// Squares of unit cells wound as the mesh expects (+z first, then +x around each).
void AddCell(DynamicMesh& mesh, float x, float z, int data)
{
    const Vector3f corners[4] = {Vector3f(x, 0, z), Vector3f(x, 0, z + 1), Vector3f(x + 1, 0, z + 1),
                                 Vector3f(x + 1, 0, z)};
    ASSERT_TRUE(mesh.AddPolygon(corners, 4, data));
}

TEST(DynamicMesh, FindNeighborsDropsDegeneratePiecesRenumbersAndJoinsSharedEdges)
{
    DynamicMesh mesh(0.01f);
    mesh.AddVertex(Vector3f(50, 0, 50)); // used by no polygon
    AddCell(mesh, 0, 0, 10);
    AddCell(mesh, 1, 0, 11);
    // Wound the wrong way: removed.
    const Vector3f backwards[3] = {Vector3f(5, 0, 5), Vector3f(6, 0, 5), Vector3f(5, 0, 6)};
    ASSERT_TRUE(mesh.AddPolygon(backwards, 3, 12));
    // Collinear: removed.
    const Vector3f flat[3] = {Vector3f(7, 0, 7), Vector3f(8, 0, 8), Vector3f(9, 0, 9)};
    ASSERT_TRUE(mesh.AddPolygon(flat, 3, 13));
    // A corner repeated: loses the repeat and stays a triangle over cell (1, 0) (its corners
    // (2, 1), (2, 0), (1, 0)).
    const uint16_t repeated[4] = {5, 5, 6, 4};
    ASSERT_TRUE(mesh.AddPolygon(repeated, 14, 4));
    // Two distinct corners only: removed.
    const uint16_t sliver[3] = {1, 1, 2};
    ASSERT_TRUE(mesh.AddPolygon(sliver, 15, 3));
    ASSERT_TRUE(mesh.FindNeighbors());

    ASSERT_EQ(3, mesh.PolygonCount());
    std::vector<int> data;
    for (int i = 0; i < mesh.PolygonCount(); ++i)
        data.push_back(mesh.GetData(i));
    std::sort(data.begin(), data.end());
    EXPECT_EQ((std::vector<int>{10, 11, 14}), data);
    // Numbered by first use: the unused first vertex is gone, the first cell's corners come first.
    EXPECT_EQ(6, mesh.VertexCount());
    ASSERT_EQ(10, mesh.GetData(0));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(k, mesh.GetPolygon(0).m_VertexIDs[k]);
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetVertex(0));
    // The cells share the edge x = 1, running it opposite ways: neighbours hold index + 1 there
    // and 0 on the border.
    int left = -1, right = -1, triangle = -1;
    for (int i = 0; i < mesh.PolygonCount(); ++i)
        (mesh.GetData(i) == 10 ? left : mesh.GetData(i) == 11 ? right : triangle) = i;
    EXPECT_EQ(3, mesh.GetPolygon(triangle).m_VertexCount);
    int joined = 0;
    for (int k = 0; k < 4; ++k)
    {
        const uint16_t n = mesh.GetPolygon(left).m_Neighbors[k];
        if (n != 0)
        {
            ++joined;
            EXPECT_EQ(right + 1, n);
            // Edge k runs from (1, 1) down to (1, 0).
            EXPECT_EQ(1.0f, mesh.GetVertex(mesh.GetPolygon(left).m_VertexIDs[k]).x);
            EXPECT_EQ(1.0f, mesh.GetVertex(mesh.GetPolygon(left).m_VertexIDs[(k + 1) % 4]).x);
        }
    }
    EXPECT_EQ(1, joined);
    int back = 0;
    for (int k = 0; k < 4; ++k)
        back += mesh.GetPolygon(right).m_Neighbors[k] == left + 1;
    EXPECT_EQ(1, back);
}

TEST(DynamicMesh, AVanishingPolygonWeldsItsShortEdgesShutInItsNeighbours)
{
    // A sliver with edges under the tolerance (0.01) beside a cell whose corner it shares: removing
    // it collapses its short edges in the cell too.
    DynamicMesh mesh(0.01f);
    const Vector3f points[6] = {Vector3f(0, 0, 0),      Vector3f(0, 0, 1), Vector3f(1, 0, 1),
                                Vector3f(1.005f, 0, 0), Vector3f(1, 0, 0), Vector3f(1.0025f, 0, -0.00001f)};
    for (const Vector3f& p : points)
        mesh.AddVertex(p);
    const uint16_t cell[4] = {0, 1, 2, 3}, sliver[3] = {4, 3, 5};
    ASSERT_TRUE(mesh.AddPolygon(cell, 1, 4));
    ASSERT_TRUE(mesh.AddPolygon(sliver, 2, 3));
    mesh.RemoveDegeneratePolygons();
    ASSERT_EQ(1, mesh.PolygonCount());
    EXPECT_EQ(1, mesh.GetData(0));
    // Its shortest edge, (1.005, 0) to (1.0025, -0.00001), went first: the cell's corner moved to
    // the far end; then two corners were left and the collapse stopped.
    EXPECT_EQ(5, mesh.GetPolygon(0).m_VertexIDs[3]);
    EXPECT_EQ(2, mesh.GetPolygon(0).m_VertexIDs[2]);
}
} // namespace
