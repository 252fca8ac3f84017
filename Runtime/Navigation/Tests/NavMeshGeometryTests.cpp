/*
 * Checks the plane and triangle geometry helpers of the navigation mesh against results that can
 * be worked out by hand. Most checks use one unit square in x-z, so expected edges, distances and
 * parameters can be read off its corners, and y matters only to the 3D and height helpers. The
 * closest point on a triangle is compared with a brute-force search instead. The tests share only
 * that constant square and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Navigation/NavMeshCommon.h"

namespace
{
// The unit square from (0, 0) to (1, 1) in x-z, wound as the mesh's polygons are (its interior
// passes the inside test). Edge j runs from vertex j to vertex j + 1: 0 at x = 0, 1 at z = 1, 2 at
// x = 1, 3 at z = 0.
const float kSquare[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};

TEST(NavMeshGeometry, SegmentsClipAgainstAConvexPolygonWithTheirEntryAndExitEdges)
{
    const struct
    {
        const char* name;
        float p0[3], p1[3];
        bool hit;
        float tmin, tmax;
        // -1 means no edge was crossed at that end: the first segment starts and ends inside, the
        // third starts inside and leaves through edge 1.
        int entry, exit;
    } cases[] = {
        {"inside", {0.2f, 0, 0.2f}, {0.8f, 0, 0.6f}, true, 0, 1, -1, -1},
        {"across along x", {-1, 0, 0.5f}, {2, 0, 0.5f}, true, 1.0f / 3.0f, 2.0f / 3.0f, 0, 2},
        {"out of it along z", {0.5f, 0, 0.5f}, {0.5f, 0, 1.5f}, true, 0, 0.5f, -1, 1},
        {"parallel to an edge, outside", {-0.5f, 0, -1}, {-0.5f, 0, 2}, false, 0, 0, -1, -1},
        {"passing by", {2, 0, -1}, {3, 0, 2}, false, 0, 0, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float tmin = -9, tmax = -9;
        // Neither -9 nor -9.0 is an expected result, so an output left unwritten on a hit fails
        // the checks below.
        int entry = -9, exit = -9;
        EXPECT_EQ(c.hit, dtIntersectSegmentPoly2D(c.p0, c.p1, kSquare, 4, tmin, tmax, entry, exit));
        if (!c.hit)
            continue;
        // Crossing along x runs from -1 to 2, a length of 3: it meets x = 0 after 1/3 and x = 1
        // after 2/3.
        EXPECT_NEAR(c.tmin, tmin, 1e-6f);
        EXPECT_NEAR(c.tmax, tmax, 1e-6f);
        EXPECT_EQ(c.entry, entry);
        EXPECT_EQ(c.exit, exit);
    }
}

TEST(NavMeshGeometry, PointTestsAgainstPolygonsBoxesAndSegments)
{
    const float inside[3] = {0.5f, 0, 0.5f}, onEdge[3] = {1, 0, 0.5f}, outside[3] = {1.01f, 0, 0.5f};
    EXPECT_TRUE(dtPointInPolygon(inside, kSquare, 4));
    EXPECT_TRUE(dtPointInPolygon(onEdge, kSquare, 4)) << "an edge counts as inside";
    EXPECT_FALSE(dtPointInPolygon(outside, kSquare, 4));
    EXPECT_TRUE(dtPointInPolygon(outside, kSquare, 0)) << "no vertices";

    float distances[4], parameters[4];
    EXPECT_TRUE(dtDistancePtPolyEdgesSqr(inside, kSquare, 4, distances, parameters));
    // This call overwrites both arrays, so the values checked next belong to the outside point,
    // 0.01 beyond x = 1 and halfway along that edge.
    EXPECT_FALSE(dtDistancePtPolyEdgesSqr(outside, kSquare, 4, distances, parameters));
    // Slot j is the edge from vertex j to vertex j + 1: slot 2 runs from (1, 1) to (1, 0).
    EXPECT_NEAR(0.01f * 0.01f, distances[2], 1e-7f);
    EXPECT_NEAR(0.5f, parameters[2], 1e-6f);

    const float p[3] = {1, 5, 1}, point[3] = {4, 0, 5};
    float t = -1;
    EXPECT_EQ(25.0f, dtDistancePtSegSqr2D(point, p, p, t)) << "a segment of no length is its point";
    EXPECT_EQ(0.0f, t);
    // In plan the offset is (3, 4), giving 9 + 16 = 25; the 3D form adds the height difference of
    // 5, giving 50.
    EXPECT_EQ(50.0f, dtDistancePtSegSqr(point, p, p, t));

    const float boxMin[3] = {0, 0, 0}, boxMax[3] = {1, 1, 1};
    const struct
    {
        float x, z;
        // Sides count in eighths of a turn from +x towards +z, odd ones being corners, and 255 is
        // inside. The last case lies exactly on the maximum x face and counts as beyond it.
        uint8_t side;
    } sides[] = {{1.5f, 0.5f, 0},   {1.5f, 1.5f, 1},  {0.5f, 1.5f, 2},  {-0.5f, 1.5f, 3},  {-0.5f, 0.5f, 4},
                 {-0.5f, -0.5f, 5}, {0.5f, -0.5f, 6}, {1.5f, -0.5f, 7}, {0.5f, 0.5f, 255}, {1.0f, 0.5f, 0}};
    for (const auto& s : sides)
    {
        const float q[3] = {s.x, 0.5f, s.z};
        EXPECT_EQ(s.side, classifyPoint(q, boxMin, boxMax)) << s.x << ", " << s.z;
    }
    const float far[3] = {4, 0.5f, 5};
    // The point is 3 past the box in x and 4 in z, with y within it: the result is the plain
    // distance 5, not its square.
    EXPECT_FLOAT_EQ(5.0f, dtDistancePtAABB(far, boxMin, boxMax));
    EXPECT_EQ(0.0f, dtDistancePtAABB(inside, boxMin, boxMax));
}

TEST(NavMeshGeometry, TriangleHeightsKeepTheirToleranceAndClosestPointsMatchASampledSearch)
{
    const float a[3] = {0, 1, 0}, b[3] = {0, 3, 1}, c[3] = {1, 2, 0};
    float h = 0;
    const float centre[3] = {0.25f, 0, 0.25f};
    ASSERT_TRUE(dtClosestHeightPointTriangle(centre, a, b, c, h));
    // From a, height rises by 1 per unit of x (towards c) and 2 per unit of z (towards b), so 1.75
    // here.
    EXPECT_NEAR(1.0f + 0.25f * 1.0f + 0.25f * 2.0f, h, 1e-6f);
    const float justOutside[3] = {0.5f, 0, -0.00005f}, outside[3] = {0.5f, 0, -0.01f};
    EXPECT_TRUE(dtClosestHeightPointTriangle(justOutside, a, b, c, h));
    EXPECT_FALSE(dtClosestHeightPointTriangle(outside, a, b, c, h));
    // The three corners lie on the line x = z in plan, and so does the centre point.
    const float flatA[3] = {0, 0, 0}, flatB[3] = {1, 1, 1}, flatC[3] = {2, 2, 2};
    EXPECT_FALSE(dtClosestHeightPointTriangle(centre, flatA, flatB, flatC, h)) << "no area in plan";

    // The closest point against the best of a fine barycentric sampling of the triangle.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> around(-2.0f, 3.0f);
    for (int n = 0; n < 200; ++n)
    {
        const float p[3] = {around(random), around(random), around(random)};
        float closest[3];
        dtClosestPtPointTriangle(closest, p, a, b, c);
        float best = 1e30f;
        // Keeping i + j within 200 keeps u + v within 1, so no sample leaves the triangle.
        for (int i = 0; i <= 200; ++i)
            for (int j = 0; i + j <= 200; ++j)
            {
                const float u = float(i) / 200.0f, v = float(j) / 200.0f;
                float q[3];
                for (int k = 0; k < 3; ++k)
                    q[k] = a[k] + (b[k] - a[k]) * u + (c[k] - a[k]) * v;
                best = std::fmin(best, dtVdist(p, q));
            }
        // No sample can be nearer than the true closest point. Samples are at most about 0.0112
        // apart along the longest side, so the best one cannot be more than 0.02 worse either.
        EXPECT_LE(dtVdist(p, closest), best + 1e-4f);
        EXPECT_GE(dtVdist(p, closest), best - 0.02f);
    }
}

TEST(NavMeshGeometry, PolygonsThatOnlyTouchDoNotOverlap)
{
    float shifted[12];
    for (int i = 0; i < 4; ++i)
    {
        shifted[i * 3] = kSquare[i * 3] + 1.0f;
        shifted[i * 3 + 1] = 0;
        shifted[i * 3 + 2] = kSquare[i * 3 + 2];
    }
    EXPECT_FALSE(dtOverlapPolyPoly2D(kSquare, 4, shifted, 4)) << "sharing an edge";
    for (int i = 0; i < 4; ++i)
        shifted[i * 3] -= 0.01f;
    // Moved back by 0.01, the squares share a strip from x = 0.99 to 1.
    EXPECT_TRUE(dtOverlapPolyPoly2D(kSquare, 4, shifted, 4));
    // The two gaps bracket the tolerance of the equality test: 0.00005 still counts as equal,
    // 0.0001 does not.
    const float p[3] = {0, 0, 0}, q[3] = {0, 0, 1.0f / 20000.0f}, r[3] = {0, 0, 1.0f / 10000.0f};
    EXPECT_TRUE(dtVequal(p, q));
    EXPECT_FALSE(dtVequal(p, r));
}
} // namespace
