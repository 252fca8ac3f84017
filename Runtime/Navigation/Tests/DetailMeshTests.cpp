// The working detail surface of carving: which triangles its queries hand out (with and without a
// tree, in batches), the heights it picks, the edge masks of detail vertices, and the outlines where
// an obstacle's hull meets the ground of connected polygons (none where it is too thin to cut).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Navigation/CarveHulls.h"
#include "Runtime/Navigation/DetailMesh.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// One square polygon over [0, n + 1] x [0, 1] whose detail surface is a strip of n triangles
// (i, i + 1, i + 2) through points (i, 0.1 i + 0.5 (i odd), i odd), all detail vertices.
struct StripTile
{
    explicit StripTile(int n)
    {
        const float corners[4][3] = {{0, 0, 0}, {0, 0, 1}, {float(n + 1), 0, 1}, {float(n + 1), 0, 0}};
        for (const auto& c : corners)
            verts.insert(verts.end(), c, c + 3);
        dtPoly poly = {};
        poly.vertCount = 4;
        for (int v = 0; v < 4; ++v)
            poly.verts[v] = uint16_t(v);
        polys.push_back(poly);
        for (int i = 0; i < n + 2; ++i)
        {
            detailVerts.push_back(float(i));
            detailVerts.push_back(Height(i));
            detailVerts.push_back(float(i % 2));
        }
        for (int i = 0; i < n; ++i)
        {
            const uint16_t tri[4] = {uint16_t(4 + i), uint16_t(5 + i), uint16_t(6 + i), 0};
            tris.insert(tris.end(), tri, tri + 4);
        }
        details.push_back({0, 0, uint16_t(n + 2), uint16_t(n)});
    }
    static float Height(int i) { return 0.1f * float(i) + (i % 2 ? 0.5f : 0.0f); }
    DetailMeshSource Source() const
    {
        DetailMeshSource s = {};
        s.header.polygonCount = int32_t(polys.size());
        s.header.vertCount = int32_t(verts.size() / 3);
        s.header.detailMeshCount = int32_t(details.size());
        s.header.detailVertexCount = int32_t(detailVerts.size() / 3);
        s.header.detailTriangleCount = int32_t(tris.size() / 4);
        s.verts = verts.data();
        s.polys = polys.data();
        s.details = details.data();
        s.detailVerts = detailVerts.data();
        s.detailTris = tris.data();
        return s;
    }
    std::vector<float> verts, detailVerts;
    std::vector<dtPoly> polys;
    std::vector<dtDetailMeshRange> details;
    std::vector<uint16_t> tris;
};

struct Collect : QueryDetailBVTreeCallback
{
    std::vector<int> tris;
    int calls = 0;
    int largest = 0;
    void process(const DetailMesh&, const DetailMeshPoly&, const int* t, int count) override
    {
        ++calls;
        largest = std::max(largest, count);
        tris.insert(tris.end(), t, t + count);
    }
};

// The triangles of the strip whose x-z box meets [lo, hi] (y ignored, touching counts).
std::set<int> Meeting(const StripTile& strip, int n, float loX, float hiX, float loZ, float hiZ)
{
    std::set<int> met;
    for (int t = 0; t < n; ++t)
    {
        // Triangle t spans x from t to t + 2 and z from 0 to 1.
        if (loX <= float(t + 2) && hiX >= float(t) && loZ <= 1.0f && hiZ >= 0.0f)
            met.insert(t);
    }
    (void)strip;
    return met;
}
} // namespace

TEST(DetailMesh, QueriesGiveEveryTriangleWithoutATreeAndTheMetOnesWithOneInBatchesOf32)
{
    const int sizes[] = {1, 6, 7, 40, 70};
    const struct
    {
        float loX, hiX, loZ, hiZ;
    } boxes[] = {
        {-50.0f, -40.0f, 0.2f, 0.4f}, // far off: nothing with a tree
        {2.5f, 2.6f, 0.2f, 0.4f},     // over triangles 1 and 2 (and 0 touching at x = 2)
        {4.0f, 4.0f, 1.0f, 1.0f},     // a point on shared corners: touching counts
        {-1.0f, 100.0f, -1.0f, 2.0f}, // everything
        {3.0f, 9.0f, 5.0f, 6.0f},     // beside the strip in z
    };
    for (int n : sizes)
    {
        SCOPED_TRACE(n);
        StripTile strip(n);
        DetailMesh mesh;
        ASSERT_TRUE(BuildDetailMesh(mesh, strip.Source(), Vector3f(0, 0, 0)));
        ASSERT_EQ(1u, mesh.polys.size());
        const DetailMeshPoly& poly = mesh.polys[0];
        const bool tree = n > 6;
        EXPECT_EQ(tree, poly.nodeCount > 0);
        if (tree)
        {
            EXPECT_EQ(uint32_t(2 * n - 1), poly.nodeCount); // a binary tree over n leaves
        }
        for (const auto& b : boxes)
        {
            Collect collect;
            QueryDetailBVTree(mesh, poly, Vector3f(b.loX, -100.0f, b.loZ), Vector3f(b.hiX, 100.0f, b.hiZ), collect);
            std::set<int> expected;
            if (tree)
                expected = Meeting(strip, n, b.loX, b.hiX, b.loZ, b.hiZ);
            else
                for (int t = 0; t < n; ++t)
                    expected.insert(t);
            const std::set<int> got(collect.tris.begin(), collect.tris.end());
            EXPECT_EQ(collect.tris.size(), got.size()) << "a triangle handed out twice";
            EXPECT_EQ(expected, got) << b.loX << " " << b.hiX;
            EXPECT_LE(collect.largest, 32);
            EXPECT_EQ(int(collect.tris.size() + 31) / 32, collect.calls);
        }
    }
}

TEST(DetailMesh, PickedHeightsComeFromTheTriangleUnderTheNearestEdgeOrStay)
{
    const int kTree = 10, kNoTree = 4;
    StripTile withTree(kTree), withoutTree(kNoTree);
    DetailMesh treeMesh, plainMesh;
    ASSERT_TRUE(BuildDetailMesh(treeMesh, withTree.Source(), Vector3f(0, 0, 0)));
    ASSERT_TRUE(BuildDetailMesh(plainMesh, withoutTree.Source(), Vector3f(0, 0, 0)));
    ASSERT_GT(treeMesh.polys[0].nodeCount, 0u);
    ASSERT_EQ(0u, plainMesh.polys[0].nodeCount);
    // Over triangle (2, 3, 4) at x = 3, z = 0.5: halfway between point 3 (z 1) and the edge 2-4 (z 0).
    const float over = 0.5f * StripTile::Height(3) + 0.25f * (StripTile::Height(2) + StripTile::Height(4));
    const float edge24At3 = 0.5f * (StripTile::Height(2) + StripTile::Height(4));
    const struct
    {
        const char* name;
        const DetailMesh* mesh;
        Vector3f p;
        float height;
    } cases[] = {
        {"over a triangle", &treeMesh, Vector3f(3.0f, 9.0f, 0.5f), over},
        {"0.05 off the strip's edge", &treeMesh, Vector3f(3.0f, 9.0f, -0.05f), edge24At3},
        {"0.5 off the strip, with a tree", &treeMesh, Vector3f(3.0f, 9.0f, -0.5f), 9.0f},
        {"0.5 off the strip, without one", &plainMesh, Vector3f(3.0f, 9.0f, -0.5f), edge24At3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.height, PickDetailPolyHeight(*c.mesh, 0, c.p), 1e-5f) << c.name;
}

TEST(DetailMesh, EdgeFlagsMarkTheEdgesAVertexLiesOn)
{
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    const struct
    {
        Vector3f v;
        uint8_t mask;
    } cases[] = {
        {Vector3f(0.0f, 5.0f, 0.5f), 0x1},   // on edge 0 (height does not count)
        {Vector3f(0.0f, 0.0f, 1.0f), 0x3},   // the corner of edges 0 and 1
        {Vector3f(0.009f, 0.0f, 0.5f), 0x1}, // within 0.01
        {Vector3f(0.011f, 0.0f, 0.5f), 0x0}, // past it
        {Vector3f(0.5f, 0.0f, 0.0f), 0x8},   // edge 3, from the last corner to the first
        {Vector3f(0.5f, 0.0f, 0.5f), 0x0},   // inside
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mask, GetEdgeFlags(c.v, square, 4)) << c.v.x << " " << c.v.z;
}

namespace
{
NavMeshCarveData GroundBox(float x, float z, float bottom)
{
    NavMeshCarveData d = {};
    d.shape = kObstacleShapeBox;
    d.position = Vector3f(x, bottom + 0.5f, z);
    d.extents = Vector3f(1.0f, 0.5f, 1.0f);
    d.xAxis = Vector3f(1, 0, 0);
    d.yAxis = Vector3f(0, 1, 0);
    d.zAxis = Vector3f(0, 0, 1);
    d.boundsMin = Vector3f(x - 1.0f, bottom, z - 1.0f);
    d.boundsMax = Vector3f(x + 1.0f, bottom + 1.0f, z + 1.0f);
    return d;
}
} // namespace

// A floor of 10 x 10 cells without column 5: the two halves are not linked, so an obstacle over the
// gap gives one outline a half. Outlines are where the hull meets the ground, not the hull: an
// obstacle out of reach above the floor gives outlines without polygons.
TEST(DetailMesh, HullsMeetTheGroundOfConnectedPolygonsOnly)
{
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = 10;
    grid.walkable = [](int i, int) { return i != 5; };
    const std::vector<uint8_t> block = WriteNavMeshGridTile(grid);
    const DetailMeshSource source = ReadDetailMeshSource(block.data());
    const Vector3f centre(5.0f, 0.0f, 5.0f);
    DetailMesh mesh;
    ASSERT_TRUE(BuildDetailMesh(mesh, source, centre));
    const struct
    {
        const char* name;
        float x, bottom;
        size_t hulls;
        size_t polygons;  // in all hulls
        float minX, maxX; // of the outline (tile-local), when it has planes
    } cases[] = {
        // Grown to x 0.8 - 3.8, z 3.5 - 6.5: 4 x 4 cells; cell column 4 is near but not reached.
        {"on the left half", 2.3f, 0.0f, 1, 16, -4.2f, -1.2f},
        // Grown to x 3.8 - 6.8: columns 3 and 4 on the left, 6 on the right.
        {"over the gap", 5.3f, 0.0f, 2, 12, -1.2f, 1.8f},
        {"above an agent's reach", 2.3f, 2.5f, 1, 0, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const NavMeshCarveData box = GroundBox(c.x, 5.0f, c.bottom);
        DynamicMesh::Hull planes(kMemTempAlloc);
        ASSERT_TRUE(CalculateBoxHull(planes, box, centre, 2.0f, 0.5f));
        const Vector3f reach(0.7075f, 0.0f, 0.7075f);
        Vector3f lo = box.boundsMin - centre - reach, hi = box.boundsMax - centre + reach;
        lo.y -= 2.83f;
        std::vector<DynamicMesh::DetailHull> hulls;
        BuildDetailHulls(hulls, planes, lo, hi, mesh, source);
        ASSERT_EQ(c.hulls, hulls.size());
        size_t polygons = 0;
        for (const DynamicMesh::DetailHull& hull : hulls)
        {
            polygons += hull.polys.size();
            EXPECT_EQ(hull.polys.empty(), hull.planes.empty());
            // A vertical x-z outline, no more than the grown square's four sides.
            EXPECT_LE(hull.planes.size(), 4u);
            for (const DynamicMesh::Plane& plane : hull.planes)
            {
                EXPECT_EQ(0.0f, plane.normal.y);
                EXPECT_NEAR(1.0f, plane.normal.x * plane.normal.x + plane.normal.z * plane.normal.z, 1e-5f);
            }
        }
        EXPECT_EQ(c.polygons, polygons);
        if (c.polygons == 0)
            continue;
        // The outline is the grown square cut to the ground there is: its x sides.
        float minX = 1e9f, maxX = -1e9f;
        for (const DynamicMesh::DetailHull& hull : hulls)
            for (const DynamicMesh::Plane& plane : hull.planes)
                if (std::fabs(plane.normal.x) > 0.5f)
                {
                    const float x = -plane.d / plane.normal.x;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        EXPECT_NEAR(c.minX, minX, 1e-4f);
        EXPECT_NEAR(c.maxX, maxX, 1e-4f);
    }
}

// A cut polygon's detail triangles are the source's clipped to it: a source triangle that meets it
// along an edge only leaves the edge's two points and no triangle, one that holds it gives it whole,
// one that touches a corner leaves nothing. Unchanged polygons get none.
TEST(DetailMesh, ClippedDetailKeepsTheSourceTrianglesInsideACutPolygon)
{
    StripTile strip(4); // triangles (0, 0)-(1, 1)-(2, 0), (1, 1)-(2, 0)-(3, 1), ...
    DetailMesh mesh;
    ASSERT_TRUE(BuildDetailMesh(mesh, strip.Source(), Vector3f(0, 0, 0)));
    DynamicMesh carved(1e-3f);
    // The part of triangle 1 right of its edge (1, 1)-(2, 0) and left of x = 2.
    const Vector3f piece[3] = {Vector3f(1, StripTile::Height(1), 1), Vector3f(2, 0.0f, 1),
                               Vector3f(2, StripTile::Height(2), 0)};
    ASSERT_TRUE(carved.AddPolygon(piece, 3, 0, 1));
    const uint16_t whole[4] = {0, 1, 2, 3};
    const Vector3f corners[4] = {Vector3f(0, 0, 5), Vector3f(0, 0, 6), Vector3f(1, 0, 6), Vector3f(1, 0, 5)};
    for (const Vector3f& c : corners)
        carved.AddVertex(c);
    ASSERT_TRUE(carved.AddPolygon(whole + 0, 0, 3)); // status 0: taken over unchanged
    ASSERT_EQ(2, carved.PolygonCount());

    std::vector<ClippedDetailMesh> clipped;
    const Vector3f centre(10.0f, 1.0f, 20.0f);
    ClipDetailMeshes(clipped, carved, mesh, centre, 1e-3f);
    ASSERT_EQ(2u, clipped.size());
    EXPECT_FALSE(clipped[1].built);
    ASSERT_TRUE(clipped[0].built);
    const ClippedDetailMesh& c = clipped[0];
    // Triangle 0 comes first: its edge's two points, then triangle 1's third point.
    ASSERT_EQ(3u, c.verts.size());
    const Vector3f expected[3] = {Vector3f(1, StripTile::Height(1), 1), Vector3f(2, StripTile::Height(2), 0),
                                  Vector3f(2, 0.5f * (StripTile::Height(1) + StripTile::Height(3)), 1)};
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_NEAR(expected[v].x + centre.x, c.verts[size_t(v)].x, 1e-5f) << v;
        EXPECT_NEAR(expected[v].y + centre.y, c.verts[size_t(v)].y, 1e-5f) << v;
        EXPECT_NEAR(expected[v].z + centre.z, c.verts[size_t(v)].z, 1e-5f) << v;
    }
    ASSERT_EQ(3u, c.tris.size());
    EXPECT_EQ((std::set<uint32_t>{0, 1, 2}), (std::set<uint32_t>(c.tris.begin(), c.tris.end())));
}

namespace
{
// Side planes around the x-z outline (tile-local), each facing out of it.
DynamicMesh::Hull PrismAround(const std::vector<Vector2f>& outline)
{
    DynamicMesh::Hull planes(kMemTempAlloc);
    Vector2f middle(0.0f, 0.0f);
    for (const Vector2f& p : outline)
        middle += p / float(outline.size());
    for (size_t k = 0; k < outline.size(); ++k)
    {
        const Vector2f& p = outline[k];
        const Vector2f& q = outline[(k + 1) % outline.size()];
        const float dx = q.x - p.x, dz = q.y - p.y, length = std::sqrt(dx * dx + dz * dz);
        DynamicMesh::Plane plane = {Vector3f(-dz / length, 0.0f, dx / length), 0.0f};
        if (plane.normal.x * (middle.x - p.x) + plane.normal.z * (middle.y - p.y) > 0.0f)
            plane.normal = -plane.normal;
        plane.d = -(plane.normal.x * p.x + plane.normal.z * p.y);
        planes.push_back(plane);
    }
    return planes;
}
} // namespace

// Where the hull meets the ground in a sliver whose outline simplifies to fewer than 3 points (its
// apex 0.005 off the chord), the outline cuts nothing: no planes and no polygons. One whose apex
// stands 0.02 off keeps its three sides.
TEST(DetailMesh, AnOutlineSimplifiedBelowThreePointsCutsNothing)
{
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = 10;
    const std::vector<uint8_t> block = WriteNavMeshGridTile(grid);
    const DetailMeshSource source = ReadDetailMeshSource(block.data());
    const Vector3f centre(5.0f, 0.0f, 5.0f);
    DetailMesh mesh;
    ASSERT_TRUE(BuildDetailMesh(mesh, source, centre));
    const struct
    {
        float apex;
        size_t planes;
    } cases[] = {{0.005f, 0}, {0.02f, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.apex);
        // Across the middle of cells, clear of their corners and of the triangles' diagonals' ends.
        const DynamicMesh::Hull planes =
            PrismAround({Vector2f(-1.3f, 0.4f), Vector2f(0.0f, 0.4f + c.apex), Vector2f(1.3f, 0.4f)});
        std::vector<DynamicMesh::DetailHull> hulls;
        BuildDetailHulls(hulls, planes, Vector3f(-1.5f, -3.0f, 0.0f), Vector3f(1.5f, 1.0f, 1.0f), mesh, source);
        ASSERT_EQ(1u, hulls.size());
        EXPECT_EQ(c.planes, hulls[0].planes.size());
        EXPECT_EQ(c.planes == 0, hulls[0].polys.empty());
    }
}
