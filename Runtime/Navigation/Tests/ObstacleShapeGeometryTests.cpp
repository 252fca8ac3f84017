/*
 * Checks the obstacle shape helpers against answers found independently: dense sampling, the
 * farthest corner, or distances worked by hand. Half extents and three axes describe a shape, and
 * the eight box corners computed from them feed the hull and cylinder functions. Plan points are x
 * and z pairs, and hulls run clockwise with x right and z up; the signs in the area and side
 * checks depend on that winding. The tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Navigation/ObstacleShapeGeometry.h"

namespace
{
struct ShapeFrame
{
    float x[3], y[3], z[3];
};

// An orthonormal frame turned by yaw about y, then pitch about the turned x.
ShapeFrame Turned(float yaw, float pitch)
{
    // At zero angles this gives the world axes. A yaw of 90 degrees sends x to (0, 0, -1) and z to
    // (1, 0, 0).
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    ShapeFrame f = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    // Pitch about f.x: y and z rotate in their plane.
    for (int i = 0; i < 3; ++i)
    {
        // Both old values are copied first, because the new z needs y as it was before being
        // overwritten.
        const float y = f.y[i], z = f.z[i];
        f.y[i] = y * cp + z * sp;
        f.z[i] = -y * sp + z * cp;
    }
    return f;
}

// Shoelace sum, positive when counter-clockwise. x is the first and z the last float of a point,
// so strides 2 and 3 both work. The clockwise square (0, 0), (0, 1), (1, 1), (1, 0) sums to -2 and
// gives -1.
float SignedArea(const float* points, int count, int stride)
{
    float area = 0.0f;
    for (int i = 0, p = count - 1; i < count; p = i++)
        area +=
            points[p * stride] * points[i * stride + stride - 1] - points[i * stride] * points[p * stride + stride - 1];
    return area * 0.5f;
}

// Projects p onto the line through a and b and clamps to the segment, so past an end the distance
// is to that end. A zero-length segment measures to a instead of dividing by zero.
float PointSegmentDistance(const float* p, const float* a, const float* b)
{
    const float ex = b[0] - a[0], ez = b[1] - a[1], l = ex * ex + ez * ez;
    const float t = l > 0.0f ? std::clamp(((p[0] - a[0]) * ex + (p[1] - a[1]) * ez) / l, 0.0f, 1.0f) : 0.0f;
    return std::hypot(a[0] + ex * t - p[0], a[1] + ez * t - p[1]);
}

TEST(ObstacleShapeGeometry, ClippedBoxHullsMatchASampledReference)
{
    // Yaw leaves heights unchanged, so with a half height of 0.5 the centre 4 spans 3.5 to 4.5,
    // clear of the slab from 0 to 2, while centre 2 spans 1.5 to 2.5 and is cut by the top plane.
    const struct
    {
        const char* name;
        float centreY, yaw, pitch;
        bool empty;
    } cases[] = {
        {"inside the slab, turned", 1.0f, 0.6f, 0.0f, false}, {"above the slab", 4.0f, 0.3f, 0.0f, true},
        {"below the slab", -2.5f, 0.0f, 0.0f, true},          {"straddling its top", 2.0f, 0.0f, 0.0f, false},
        {"straddling, tilted", 2.2f, 0.4f, 0.7f, false},      {"across both planes, tilted", 1.0f, 1.1f, 1.2f, false},
    };
    const float extents[3] = {1.0f, 0.5f, 1.5f}, yMin = 0.0f, yMax = 2.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ShapeFrame f = Turned(c.yaw, c.pitch);
        const float centre[3] = {3.0f, c.centreY, -1.0f};
        float corners[24];
        CalculateOrientedBoxCorners(corners, centre, extents, f.x, f.y, f.z);
        float hull[12 * 3];
        const int n = CalculateClippedBoxConvexHull(hull, corners, yMin, yMax);
        float edges[12 * 4], vertices[12 * 2];
        const int expanded = CalculateExpandedClippedBoxConvexHull(edges, vertices, corners, yMin, yMax, 0.3f);
        if (c.empty)
        {
            EXPECT_EQ(0, n);
            EXPECT_EQ(0, expanded);
            // The arrays hold no points in this case, so nothing below may read them.
            continue;
        }
        ASSERT_GE(n, 3);
        ASSERT_LE(n, 12);
        EXPECT_EQ(n, expanded);
        float plan[12 * 2];
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(yMin, hull[i * 3 + 1]);
            plan[i * 2] = hull[i * 3];
            plan[i * 2 + 1] = hull[i * 3 + 2];
            EXPECT_EQ(plan[i * 2], vertices[i * 2]);
        }
        const float area = SignedArea(plan, n, 2);
        EXPECT_LT(area, 0.0f) << "clockwise with x right and z up";
        // Sample the box's solid; the samples within the slab all lie in the hull and span its area.
        std::vector<float> samples;
        const int steps = 40;
        for (int a = 0; a <= steps; ++a)
            for (int b = 0; b <= steps; ++b)
                for (int d = 0; d <= steps; ++d)
                {
                    const float u = -1.0f + 2.0f * float(a) / steps, v = -1.0f + 2.0f * float(b) / steps,
                                w = -1.0f + 2.0f * float(d) / steps;
                    float p[3];
                    for (int k = 0; k < 3; ++k)
                        p[k] = centre[k] + f.x[k] * u * extents[0] + f.y[k] * v * extents[1] + f.z[k] * w * extents[2];
                    if (p[1] < yMin || p[1] > yMax)
                        continue;
                    samples.push_back(p[0]);
                    samples.push_back(p[2]);
                    for (int i = 0, q = n - 1; i < n; q = i++)
                    {
                        const float* e0 = &plan[q * 2];
                        const float* e1 = &plan[i * 2];
                        // Cross product of the edge and the sample, zero or negative inside a
                        // clockwise hull: for the edge (0, 0) to (0, 1) the inner point (1, 0.5)
                        // gives -1. This catches a hull that is too small.
                        const float side = (e1[0] - e0[0]) * (p[2] - e0[1]) - (e1[1] - e0[1]) * (p[0] - e0[0]);
                        ASSERT_LE(side, 1e-4f) << "sample outside edge " << q;
                    }
                }
        std::vector<float> sampleHull(samples.size());
        const int m = CalculateConvexHull(sampleHull.data(), samples.data(), int(samples.size() / 2));
        const float sampledArea = -SignedArea(sampleHull.data(), m, 2);
        // Catches a hull that is too large. Samples can stop short of a cutting plane by part of a
        // grid step, which shrinks the sampled area, hence the 4 percent allowance.
        EXPECT_NEAR(-area, sampledArea, 0.04f * -area);
        // Each expanded edge runs 0.3 outside its hull edge, parallel to it.
        for (int p = 0; p < n; ++p)
        {
            const float* e = &edges[p * 4];
            const float* a = &plan[p * 2];
            const float* b = &plan[((p + 1) % n) * 2];
            const float mid[2] = {(e[0] + e[2]) * 0.5f, (e[1] + e[3]) * 0.5f};
            EXPECT_NEAR(0.3f, PointSegmentDistance(mid, a, b), 1e-4f) << p;
        }
    }
}

TEST(ObstacleShapeGeometry, HullsDropCollinearAndRepeatedPoints)
{
    // A 3 x 3 grid of points with (2, 2) given twice. Only the corners may remain, so a coordinate
    // of 1 in the hull means that a side's midpoint or the centre was kept.
    float points[] = {0, 0, 1, 0, 2, 0, 2, 1, 2, 2, 1, 2, 0, 2, 0, 1, 1, 1, 2, 2};
    float hull[20];
    ASSERT_EQ(4, CalculateConvexHull(hull, points, 10));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(hull[i * 2] == 0.0f || hull[i * 2] == 2.0f) << i;
        EXPECT_TRUE(hull[i * 2 + 1] == 0.0f || hull[i * 2 + 1] == 2.0f) << i;
    }
    float one[] = {3, 4};
    EXPECT_EQ(0, CalculateConvexHull(hull, one, 1));
    float two[] = {3, 4, 1, 2};
    ASSERT_EQ(2, CalculateConvexHull(hull, two, 2));
    EXPECT_EQ(1.0f, hull[0]);
    EXPECT_EQ(3.0f, hull[2]);
    // Order is by x, then by z: (1, 3) comes before (2, 0) although its z is larger. Equal points
    // compare false, as a strict ordering demands.
    const float a[2] = {1, 2}, b[2] = {1, 3}, c[2] = {2, 0};
    EXPECT_TRUE(CompareVertices(a, b));
    EXPECT_TRUE(CompareVertices(b, c));
    EXPECT_FALSE(CompareVertices(a, a));
    // The edge tables: 12 distinct corner pairs differing in one axis bit each.
    const uint8_t *first = nullptr, *second = nullptr;
    GetBoxEdgeVertices(&first, &second);
    int axisCount[3] = {0, 0, 0};
    for (int e = 0; e < 12; ++e)
    {
        // The two corner indexes of an edge differ in a single bit, one bit per axis. Shifting 1,
        // 2 or 4 right by one gives the counter slot 0, 1 or 2.
        const int d = first[e] ^ second[e];
        ASSERT_TRUE(d == 1 || d == 2 || d == 4) << e;
        ++axisCount[d >> 1];
    }
    EXPECT_EQ(4, axisCount[0]);
    EXPECT_EQ(4, axisCount[1]);
    EXPECT_EQ(4, axisCount[2]);
}

TEST(ObstacleShapeGeometry, WorldExtentsBoundTheTurnedShapes)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int n = 0; n < 20; ++n)
    {
        const ShapeFrame f = n == 0 ? Turned(0.0f, 0.0f) : Turned(angle(random), angle(random));
        const float extents[3] = {0.5f, 2.0f, 0.75f};
        float box[3], corners[24];
        const float centre[3] = {0, 0, 0};
        CalcBoxWorldExtents(box, extents, f.x, f.y, f.z);
        CalculateOrientedBoxCorners(corners, centre, extents, f.x, f.y, f.z);
        for (int k = 0; k < 3; ++k)
        {
            float reach = 0.0f;
            for (int i = 0; i < 8; ++i)
                reach = std::max(reach, std::fabs(corners[i * 3 + k]));
            EXPECT_NEAR(reach, box[k], 1e-5f) << n << " axis " << k;
            if (n == 0)
            {
                EXPECT_FLOAT_EQ(extents[k], box[k]);
            }
        }
        // The capsule (radius 0.75, half length 1.25 along f.y): the reach of its end spheres.
        float capsule[3];
        CalcCapsuleWorldExtents(capsule, extents, f.x, f.y, f.z);
        float r = 0.0f, h = 0.0f;
        // The radius is the larger of the x and z extents, 0.75, and the half length is what
        // remains of y: 2 - 0.75 = 1.25.
        FitCapsuleToExtents(&r, &h, extents);
        EXPECT_EQ(0.75f, r);
        EXPECT_EQ(1.25f, h);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(std::fabs(f.y[k]) * 1.25f + 0.75f, capsule[k], 1e-5f);
    }
    float r = 0.0f, h = 0.0f;
    const float ball[3] = {0.5f, 0.4f, 0.5f};
    FitCapsuleToExtents(&r, &h, ball);
    EXPECT_EQ(0.5f, r);
    EXPECT_EQ(0.0f, h) << "a capsule shorter than its radius is a sphere";
}

TEST(ObstacleShapeGeometry, CirclesAndCylindersOverlapHullsByTheirDepth)
{
    // A 6 x 2 rectangle about the origin, clockwise with x right and z up.
    const float hull[] = {-3, -1, -3, 1, 3, 1, 3, -1};
    // Outside, the depth is the radius minus the distance to the hull: (3.3, 1.4) is 0.5 from the
    // corner (3, 1), leaving 0.1. Inside, it is the radius plus the distance to the nearest side:
    // 0.5 + 0.1 = 0.6 at (2.9, 0.5).
    const struct
    {
        float x, z, radius;
        bool overlaps;
        float depth;
    } cases[] = {
        {5.0f, 0.0f, 0.5f, false, 0.0f},   // clear of it
        {3.5f, 0.0f, 0.5f, false, 0.0f},   // touching counts as apart
        {3.2f, 0.0f, 0.5f, true, 0.3f},    // overlapping the short side
        {1.0f, 1.4f, 0.5f, true, 0.1f},    // overlapping the long side
        {3.3f, 1.4f, 0.6f, true, 0.1f},    // past the corner: distance 0.5
        {2.9f, 0.5f, 0.5f, true, 0.6f},    // inside, near the short side
        {0.5f, -0.8f, 0.25f, true, 0.45f}, // inside, near the long side
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        // Starts at -1, so a call that leaves the depth unwritten fails even where 0 is expected.
        float depth = -1.0f;
        const float centre[2] = {c.x, c.z};
        EXPECT_EQ(c.overlaps, CircleHullOverlap(&depth, hull, 4, centre, c.radius));
        EXPECT_NEAR(c.depth, depth, 1e-5f);
        // The same through an axis-aligned box spanning the slab.
        float corners[24];
        // Seen from above this box is the same 6 x 2 rectangle, and its height from -1 to 3 covers
        // the slab, so the same results are expected.
        const float boxCentre[3] = {0, 1, 0}, extents[3] = {3, 2, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0},
                    z[3] = {0, 0, 1};
        CalculateOrientedBoxCorners(corners, boxCentre, extents, x, y, z);
        const float position[3] = {c.x, 0.5f, c.z};
        float penetration = -1.0f;
        EXPECT_EQ(c.overlaps,
                  AlignedCylinderOverlapsOrientedBox(&penetration, corners, position, c.radius, 0.0f, 2.0f));
        EXPECT_NEAR(c.depth, penetration, 1e-5f);
        // The range from 3.5 lies above the box's top at 3. The depth left by the previous call
        // must be reset to 0.
        EXPECT_FALSE(AlignedCylinderOverlapsOrientedBox(&penetration, corners, position, c.radius, 3.5f, 5.0f));
        EXPECT_EQ(0.0f, penetration);
    }
    // A capsule standing at the origin (radius 0.5): a cylinder of radius 0.5 one unit away just
    // touches it (depth 0), nearer it overlaps, farther not.
    const float origin[3] = {0, 1, 0}, extents[3] = {0.5f, 1.0f, 0.5f}, up[3] = {0, 1, 0};
    // Both radii are 0.5, so the depth is 0.5 + 0.5 - x, which is 0.2 at 0.8. Touching counts as
    // an overlap here, unlike in the hull cases above.
    const struct
    {
        float x;
        bool overlaps;
        float depth;
    } capsules[] = {{1.0f, true, 0.0f}, {0.8f, true, 0.2f}, {1.1f, false, 0.0f}};
    for (const auto& c : capsules)
    {
        const float position[3] = {c.x, 0.0f, 0.0f};
        float depth = -1.0f;
        EXPECT_EQ(c.overlaps,
                  AlignedCylinderOverlapsOrientedCapsule(&depth, origin, extents, up, position, 0.5f, 0.0f, 2.0f))
            << c.x;
        EXPECT_NEAR(c.depth, depth, 1e-5f) << c.x;
    }
}
} // namespace
