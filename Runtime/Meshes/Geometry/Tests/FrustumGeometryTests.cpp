/*
 * Checks frustum corners, polygon clipping, light hulls, bounding spheres and area helpers on
 * shapes small enough to work out by hand. The frustum tests invert a projection matrix, turn the
 * inverse into eight corners and feed those to the slicing and hull functions, so a wrong corner
 * order shows up there too. Corners i and i + 4 are the two ends of one side edge, and each group
 * of four goes round its face. The degenerate cases fix what callers get when a divisor would be
 * zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Meshes/Geometry/FrustumGeometry.h"

TEST(FrustumGeometry, CornersOfAnOrthographicFrustumAndSlices)
{
    Matrix4x4f proj, inv;
    proj.SetOrtho(-2, 2, -1, 1, 1, 11);
    ASSERT_TRUE(InvertMatrix4x4_Full(proj.GetPtr(), inv.GetPtr()));
    Vector3f p[8];
    GetFrustumPoints(inv, p);
    for (int i = 0; i < 4; ++i)
    {
        // The side edges of an orthographic frustum are parallel to z, so both ends share x and y.
        EXPECT_NEAR(p[i].x, p[i + 4].x, 1e-5F);
        EXPECT_NEAR(p[i].y, p[i + 4].y, 1e-5F);
    }
    EXPECT_NEAR(-2.0F, p[0].x, 1e-5F);
    EXPECT_NEAR(-1.0F, p[0].y, 1e-5F);
    EXPECT_NEAR(2.0F, p[2].x, 1e-5F);
    EXPECT_NEAR(1.0F, p[2].y, 1e-5F);
    // Depth is far minus near, 11 - 1 = 10; the absolute value keeps the check free of the sign of
    // z.
    EXPECT_NEAR(10.0F, std::fabs(p[4].z - p[0].z), 1e-4F);

    Vector3f same[8];
    // The portion from 0 to 1 is the whole frustum, so the corners must come back equal, with no
    // tolerance.
    GetFrustumPortion(p, 0, 1, same);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], same[i]);

    Matrix4x4f zeroW;
    zeroW.SetIdentity();
    zeroW.Get(3, 3) = 0.0F; // w = z, so the z = -1 and z = +1 corners both have w = +-1 but ...
    zeroW.Get(3, 2) = 0.0F; // ... with the whole bottom row zero every w is 0
    GetFrustumPoints(zeroW, p);
    // With no usable w to divide by, the corner is expected at the origin instead of at infinity
    // or NaN.
    EXPECT_EQ(Vector3f(0, 0, 0), p[6]);
}

TEST(FrustumGeometry, ClipPolysByPlaneEmitsFromTheSecondPoint)
{
    const Plane keepPositiveX(1, 0, 0, 0);
    const Vector3f inside[3] = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    Vector3f out[8], planePts[8];
    // Starts at a count the first call cannot produce, so an output size left unwritten fails the
    // check.
    uint8_t outSize = 9, planeCount = 0;
    ASSERT_TRUE(ClipPolysByPlane(3, inside, keepPositiveX, &outSize, out, &planeCount, planePts));
    ASSERT_EQ(3, outSize);
    // The output order is 1, 2, 0: the same loop of points, begun one later.
    EXPECT_EQ(inside[1], out[0]);
    EXPECT_EQ(inside[0], out[2]);
    EXPECT_EQ(0, planeCount);

    const Vector3f oneOut[3] = {{-1, 0, 0}, {1, 1, 0}, {1, -1, 0}};
    ASSERT_TRUE(ClipPolysByPlane(3, oneOut, keepPositiveX, &outSize, out, &planeCount, planePts));
    // Two points are kept and the two edges at (-1, 0, 0) are cut at (0, 0.5, 0) and (0, -0.5, 0).
    // The cuts count in the polygon and are also listed on their own.
    EXPECT_EQ(4, outSize);
    EXPECT_EQ(2, planeCount);
    for (int i = 0; i < planeCount; ++i)
        EXPECT_NEAR(0.0F, planePts[i].x, 1e-6F);

    const Vector3f allOut[3] = {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}};
    EXPECT_FALSE(ClipPolysByPlane(3, allOut, keepPositiveX, &outSize, out, &planeCount, planePts));
    EXPECT_EQ(0, outSize);
}

TEST(FrustumGeometry, ClipPolygonAgainstPlaneTreatsNearPointsAsOnIt)
{
    const Plane plane(0, 0, 1, 0);
    int8_t sides[4];
    Vector3f out[8];
    const Vector3f nearly[3] = {{0, 0, 0.0005F}, {1, 0, -0.0005F}, {0, 1, 0.0005F}};
    // A strict sign test would cut off the middle point and give 2 + 2 = 4 points; a distance of
    // 0.0005 counts as on the plane, so the triangle stays whole.
    EXPECT_EQ(3, ClipPolygonAgainstPlane(3, nearly, plane, sides, out));
    const Vector3f square[4] = {{0, 0, -1}, {1, 0, -1}, {1, 0, 1}, {0, 0, 1}};
    // The two points at z = 1 stay and the two upright edges are cut halfway, at z = 0, which
    // again makes four.
    ASSERT_EQ(4, ClipPolygonAgainstPlane(4, square, plane, sides, out));
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(out[i].z, 0.0F);
    const Vector3f below[3] = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
    EXPECT_EQ(0, ClipPolygonAgainstPlane(3, below, plane, sides, out));
}

TEST(FrustumGeometry, HullBoundsClampXAndYOnly)
{
    Matrix4x4f m;
    m.SetIdentity();
    const Vector3f quad[4] = {{-5, -5, 7}, {5, -5, 7}, {5, 5, -7}, {-5, 5, -7}};
    const uint8_t sizes[1] = {4};
    MinMaxAABB box;
    // Plane distances run from 93 to 107, so nothing is clipped and only the clamp acts: x and y
    // go from +-5 to +-1 while z keeps +-7.
    CalcHullBounds(quad, sizes, 1, Plane(0, 0, 1, 100), m, box);
    EXPECT_EQ(Vector3f(-1, -1, -7), box.m_Min);
    EXPECT_EQ(Vector3f(1, 1, 7), box.m_Max);
}

TEST(FrustumGeometry, FocusedHullOfASliceInsideTheBox)
{
    Matrix4x4f proj, inv;
    proj.SetPerspective(60, 1, 1, 5);
    ASSERT_TRUE(InvertMatrix4x4_Full(proj.GetPtr(), inv.GetPtr()));
    Vector3f p[8];
    GetFrustumPoints(inv, p);
    // The far face is about 2.9 from the axis at depth 5, so the box cuts no corner off and all
    // eight must survive.
    const MinMaxAABB box(Vector3f(-100, -100, -100), Vector3f(100, 100, 100));
    dynamic_array<Vector3f> out;
    CalculateFocusedLightHull(p, Vector3f(0, -1, 0), box, out);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(0u, out.size() % 2);
    for (size_t i = 0; i < out.size(); i += 2)
    {
        // The output comes in pairs: a hull point, then that point carried back against the light.
        // The light shines straight down, so the second point keeps x and lies on the box top, y =
        // 100.
        EXPECT_EQ(out[i].x, out[i + 1].x);
        EXPECT_EQ(100.0F, out[i + 1].y);
    }
    // Every frustum corner is among the hull points.
    for (const Vector3f& corner : p)
    {
        bool found = false;
        for (size_t i = 0; i < out.size(); i += 2)
            found |= SqrMagnitude(out[i] - corner) < 1e-6F;
        EXPECT_TRUE(found);
    }

    dynamic_array<Vector3f> untouched;
    untouched.push_back(Vector3f(1, 2, 3));
    // This box does not meet the frustum, so the array must keep its one element; it is neither
    // cleared nor appended to.
    CalculateFocusedLightHull(p, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(50, 50, 50), Vector3f(60, 60, 60)), untouched);
    ASSERT_EQ(1u, untouched.size());
}

// Four coplanar points divided by a zero determinant and gave a NaN sphere.
TEST(FrustumGeometry, SphereFromCoplanarPointsIsFinite)
{
    const Vector3f flat[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    Vector3f c;
    float r = -1;
    CalculateSphereFrom4Points(flat, c, r);
    EXPECT_EQ(Vector3f(1, 1, 0), c);
    EXPECT_FLOAT_EQ(std::sqrt(2.0F), r);

    // Not coplanar, and each point is at distance 1 from the origin, which gives the expected
    // center and radius.
    const Vector3f tetra[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    CalculateSphereFrom4Points(tetra, c, r);
    EXPECT_NEAR(0.0F, Magnitude(c), 1e-5F);
    EXPECT_NEAR(1.0F, r, 1e-5F);
}

// A degenerate triangle or a viewer at the centroid divided by zero and gave a NaN area.
TEST(FrustumGeometry, RotationlessAreaOfDegenerateInputIsZero)
{
    const Vector3f line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(0.0F, CalculateTriangleAreaRotationless(line, 60, 1, 1, Vector3f(0, 0, 5)));
    const Vector3f tri[3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    // The centroid is ((0 + 3 + 0) / 3, (0 + 0 + 3) / 3, 0) = (1, 1, 0), exactly the viewer, so
    // the distance is 0.
    EXPECT_EQ(0.0F, CalculateTriangleAreaRotationless(tri, 60, 1, 1, Vector3f(1, 1, 0)));
    EXPECT_GT(CalculateTriangleAreaRotationless(tri, 60, 1, 1, Vector3f(1, 1, 5)), 0.0F);
}

TEST(FrustumGeometry, SpotBoundsSpheresAndAreas)
{
    Matrix4x4f m;
    m.SetIdentity();
    SpotLightBounds b;
    CalculateSpotLightBounds(10, 1, m, b);
    EXPECT_EQ(Vector3f(0, 0, 0), b.points[0]);
    // Point 0 is the apex; at range 10 the base corners lie 10 off the axis in x and y, with
    // points 1 and 3 diagonally opposite.
    EXPECT_EQ(Vector3f(-10, -10, 10), b.points[1]);
    EXPECT_EQ(Vector3f(10, 10, 10), b.points[3]);

    // These points run counterclockwise with y up, so that winding is the negative one.
    EXPECT_EQ(-0.5F, SignedTriangleArea2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)));
    EXPECT_EQ(2.0F, TriangleArea3D(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 5) - Vector3f(0, 0, 5)));

    Vector3f corners[8];
    AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)).CalculateVertices(corners);
    EXPECT_EQ(8.0F, CalculateProjectedBoxArea2D(corners)); // twice the 2 x 2 silhouette

    // A thin slice of a wide frustum: the far diagonal from corner 5 to corner 7.
    Vector3f slice[8] = {{-1, -1, 0},      {1, -1, 0},      {1, 1, 0},      {-1, 1, 0},
                         {-10, -10, 0.1F}, {10, -10, 0.1F}, {10, 10, 0.1F}, {-10, 10, 0.1F}};
    Vector3f c;
    float r;
    // A sphere through all eight corners would need its center near z = 990 and a radius of about
    // 990. The far diagonal gives center (0, 0, 0.1) and radius 14.1, and the near corners, about
    // 1.4 away, still fit inside.
    CalculateBoundingSphereFromFrustumPoints(slice, c, r);
    EXPECT_EQ((slice[5] + slice[7]) * 0.5F, c);
    EXPECT_FLOAT_EQ(Magnitude(slice[5] - c), r);
}
