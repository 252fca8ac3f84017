/*
 * Runs the triangle intersection routine on pairs with known answers and checks its three outputs:
 * the return value, the coplanar flag and the two ends of the shared segment. A table covers the
 * yes or no answers and the flag, and separate tests check the segment's coordinates and a
 * triangle collapsed to a point. Outputs start at values that are not valid answers, so one left
 * unwritten shows up.
 */
#include <gtest/gtest.h>

#include "Runtime/Meshes/Geometry/TriTriIntersect.h"

namespace
{
struct TriPair
{
    const char* name;
    float v[3][3];
    float u[3][3];
    int result;
    // Independent of result: coplanar triangles that lie apart give result 0 with this flag at 1.
    int coplanar;
};
} // namespace

TEST(TriTriIntersect, TableOfPairs)
{
    // In the epsilon case the second triangle floats 2e-7 above the first one's plane and is
    // expected to count as lying in it.
    const TriPair pairs[] = {
        {"crossing", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0.5F, 0.5F, -1}, {0.5F, 0.5F, 1}, {3, 3, 0.5F}}, 1, 0},
        {"parallel", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 0, 0},
        {"coplanar overlapping",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
         {{0.5F, 0.5F, 0}, {3, 0.5F, 0}, {0.5F, 3, 0}},
         1,
         1},
        {"coplanar inside", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{0.5F, 0.5F, 0}, {1, 0.5F, 0}, {0.5F, 1, 0}}, 1, 1},
        {"coplanar disjoint", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}, 0, 1},
        {"within epsilon of the plane",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0.2F, 0.2F, 2e-7F}, {2, 0.2F, 2e-7F}, {0.2F, 2, 2e-7F}},
         1,
         1},
        {"touching at a vertex", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}, {-1, 0, 1}}, 1, 0},
        {"apart on the line", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{5, 0, -1}, {5, 0, 1}, {6, 0, 0}}, 0, 0},
    };
    for (const TriPair& p : pairs)
    {
        int coplanar = -1;
        // 99 lies outside the coordinates used in the table, so finding it afterwards means the
        // routine left the segment alone.
        float a[3] = {99, 99, 99}, b[3] = {99, 99, 99};
        const int r = tri_tri_intersect_with_isectline(p.v[0], p.v[1], p.v[2], p.u[0], p.u[1], p.u[2], &coplanar, a, b);
        EXPECT_EQ(p.result, r) << p.name;
        EXPECT_EQ(p.coplanar, coplanar) << p.name;
        if (p.coplanar || !p.result)
        {
            EXPECT_EQ(99.0F, a[0]) << p.name << ": no segment is written";
        }
    }
}

TEST(TriTriIntersect, CrossingSegmentLiesOnBothTriangles)
{
    // Triangle in z = 0 and a triangle in x = 0.5 crossing it.
    const float v0[3] = {0, 0, 0}, v1[3] = {2, 0, 0}, v2[3] = {0, 2, 0};
    const float u0[3] = {0.5F, -1, -1}, u1[3] = {0.5F, 3, -1}, u2[3] = {0.5F, 1, 1};
    int coplanar = -1;
    float a[3], b[3];
    ASSERT_EQ(1, tri_tri_intersect_with_isectline(v0, v1, v2, u0, u1, u2, &coplanar, a, b));
    EXPECT_EQ(0, coplanar);
    // On the line x = 0.5, z = 0; the first triangle spans y 0..1.5 there, the second y 0..2.
    for (const float* p : {a, b})
    {
        EXPECT_NEAR(0.5F, p[0], 1e-6F);
        EXPECT_NEAR(0.0F, p[2], 1e-6F);
    }
    // The shared part of the two spans is y 0 to 1.5. The checks also fix the order of the ends: a
    // is the lower one, b the upper.
    EXPECT_NEAR(0.0F, a[1], 1e-6F);
    EXPECT_NEAR(1.5F, b[1], 1e-6F);
}

TEST(TriTriIntersect, DegenerateTriangleGivesNoNaN)
{
    const float v0[3] = {0, 0, 0}, v1[3] = {2, 0, 0}, v2[3] = {0, 2, 0};
    // With all corners equal, the edges and the normal are zero vectors. The point sits at z = 1,
    // off the first triangle's plane, so neither an intersection nor coplanarity may be reported.
    const float u0[3] = {1, 1, 1}, u1[3] = {1, 1, 1}, u2[3] = {1, 1, 1};
    int coplanar = -1;
    float a[3], b[3];
    EXPECT_EQ(0, tri_tri_intersect_with_isectline(v0, v1, v2, u0, u1, u2, &coplanar, a, b));
    EXPECT_EQ(0, coplanar);
}
