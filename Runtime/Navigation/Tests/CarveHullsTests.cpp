#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/CarveHulls.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

namespace
{
NavMeshCarveData UprightShape(int shape, const Vector3f& extents)
{
    NavMeshCarveData d = {};
    d.shape = shape;
    d.extents = extents;
    d.xAxis = Vector3f(1, 0, 0);
    d.yAxis = Vector3f(0, 1, 0);
    d.zAxis = Vector3f(0, 0, 1);
    d.boundsMin = -extents;
    d.boundsMax = extents;
    return d;
}

// Turned by angle about the x axis; bounds from the turned corners.
NavMeshCarveData BoxTurnedAboutX(const Vector3f& extents, float angle)
{
    NavMeshCarveData d = UprightShape(kCarveShapeBox, extents);
    const float c = std::cos(angle), s = std::sin(angle);
    d.yAxis = Vector3f(0, c, s);
    d.zAxis = Vector3f(0, -s, c);
    const float hy = std::fabs(c) * extents.y + std::fabs(s) * extents.z;
    const float hz = std::fabs(s) * extents.y + std::fabs(c) * extents.z;
    d.boundsMin = Vector3f(-extents.x, -hy, -hz);
    d.boundsMax = Vector3f(extents.x, hy, hz);
    return d;
}

bool HasPlane(const DynamicMesh::Hull& hull, const Vector3f& n, float d)
{
    for (size_t i = 0; i < hull.size(); ++i)
        if (std::fabs(hull[i].normal.x - n.x) < 1e-6f && std::fabs(hull[i].normal.y - n.y) < 1e-6f &&
            std::fabs(hull[i].normal.z - n.z) < 1e-6f && std::fabs(hull[i].d - d) < 1e-6f)
            return true;
    return false;
}

bool Inside(const DynamicMesh::Hull& hull, const Vector3f& p)
{
    for (size_t i = 0; i < hull.size(); ++i)
        if (Dot(hull[i].normal, p) + hull[i].d > 1e-5f)
            return false;
    return true;
}
} // namespace

TEST(CarveHulls, UnitBoxGrowsToSquareWithBottomBelowByHeightAndNoFloor)
{
    DynamicMesh::Hull hull;
    const NavMeshCarveData box = UprightShape(kCarveShapeBox, Vector3f(1, 1, 1));
    ASSERT_TRUE(CalculateBoxHull(hull, box, Vector3f(0, 0, 0), 2.0f, 0.5f));
    ASSERT_EQ(hull.size(), 6u);
    EXPECT_TRUE(HasPlane(hull, Vector3f(1, 0, 0), -1.5f));
    EXPECT_TRUE(HasPlane(hull, Vector3f(-1, 0, 0), -1.5f));
    EXPECT_TRUE(HasPlane(hull, Vector3f(0, 0, 1), -1.5f));
    EXPECT_TRUE(HasPlane(hull, Vector3f(0, 0, -1), -1.5f));
    // Sides first, then bottom and top.
    EXPECT_TRUE(HasPlane(hull, Vector3f(0, -1, 0), -3.0f));
    EXPECT_EQ(hull[4].normal.y, -1.0f);
    EXPECT_NEAR(hull[4].d, -3.0f, 1e-6f);
    EXPECT_EQ(hull[5].normal.y, 1.0f);
    EXPECT_NEAR(hull[5].d, -1.0f, 1e-6f);
    // Outward normals: the centre is inside, a point past a grown side is not.
    EXPECT_TRUE(Inside(hull, Vector3f(1.4f, -2.9f, 1.4f)));
    EXPECT_FALSE(Inside(hull, Vector3f(1.6f, 0, 0)));
    EXPECT_FALSE(Inside(hull, Vector3f(0, -3.1f, 0)));

    // The origin moves the hull into the caller's frame.
    ASSERT_TRUE(CalculateBoxHull(hull, box, Vector3f(10, 0, 0), 2.0f, 0.5f));
    EXPECT_TRUE(Inside(hull, Vector3f(-10, 0, 0)));
    EXPECT_FALSE(Inside(hull, Vector3f(0, 0, 0)));
}

TEST(CarveHulls, TiltedBoxGetsFloorAndCeilingOnlyWhenItsUpLeansPastTenDegrees)
{
    const float angle = 0.78539816f;
    struct Case
    {
        Vector3f extents;
        bool floorAndCeiling;
    } cases[] = {{Vector3f(1, 1, 2), true}, {Vector3f(1, 1, 1), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extents.z);
        const NavMeshCarveData box = BoxTurnedAboutX(c.extents, angle);
        DynamicMesh::Hull hull;
        ASSERT_TRUE(CalculateBoxHull(hull, box, Vector3f(0, 0.5f, 0), 2.0f, 0.5f));
        if (!c.floorAndCeiling)
        {
            // Up is world up; the remaining planes are sides, bottom and top.
            EXPECT_NEAR(hull[hull.size() - 1].normal.y, 1.0f, 1e-6f);
            EXPECT_NEAR(hull[hull.size() - 2].normal.y, -1.0f, 1e-6f);
            continue;
        }
        ASSERT_GE(hull.size(), 7u);
        const DynamicMesh::Plane& floor = hull[hull.size() - 2];
        const DynamicMesh::Plane& ceiling = hull[hull.size() - 1];
        EXPECT_EQ(floor.normal.y, -1.0f);
        EXPECT_NEAR(floor.d, box.boundsMin.y - 0.5f - 2.0f, 1e-6f);
        EXPECT_EQ(ceiling.normal.y, 1.0f);
        EXPECT_NEAR(ceiling.d, -(box.boundsMax.y - 0.5f), 1e-6f);
        // u = (0, 1.5, 0.5) before the turn's components: up.y = 0.949 for the long box.
        const DynamicMesh::Plane& top = hull[hull.size() - 3];
        EXPECT_NEAR(std::fabs(top.normal.y), 0.9486833f, 1e-5f);
    }
}

TEST(CarveHulls, ShortCapsuleIsTheOctagonOfItsGrownRadius)
{
    // Height below the diameter: no segment. The side planes are the grown octagon of radius
    // E = 1.0823922 r, its edges at E cos(22.5) from the centre, plus the radius.
    const float r = 0.8f, radius = 0.25f;
    const NavMeshCarveData capsule = UprightShape(kCarveShapeCapsule, Vector3f(r, 0.5f, r));
    DynamicMesh::Hull hull;
    ASSERT_TRUE(CalculateCapsuleHull(hull, capsule, Vector3f(0, 0, 0), 2.0f, radius));
    ASSERT_EQ(hull.size(), 10u);
    const float e = 1.0823922f * r;
    const float apothem = e * 0.92387953f + radius;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(hull[i].normal.y, 0.0f, 1e-6f);
        EXPECT_NEAR(hull[i].d, -apothem, 1e-5f) << i;
    }
    // The tips at +-E set the bottom (less the height) and the top.
    EXPECT_NEAR(hull[8].d, -e - 2.0f, 1e-5f);
    EXPECT_NEAR(hull[9].d, -e, 1e-5f);
    // A longer capsule adds its half segment to the tips.
    const NavMeshCarveData tall = UprightShape(kCarveShapeCapsule, Vector3f(r, 3.0f, r));
    ASSERT_TRUE(CalculateCapsuleHull(hull, tall, Vector3f(0, 0, 0), 2.0f, radius));
    EXPECT_NEAR(hull[hull.size() - 1].d, -(e + 3.0f - r), 1e-5f);
}

TEST(CarveHulls, PointsOnOneSpotGiveNoHullAndLeaveItEmpty)
{
    const NavMeshCarveData box = UprightShape(kCarveShapeBox, Vector3f(1, 1, 1));
    DynamicMesh::Hull hull;
    ASSERT_TRUE(CalculateBoxHull(hull, box, Vector3f(0, 0, 0), 2.0f, 0.5f));
    const Vector3f column[3] = {Vector3f(2, 0, 3), Vector3f(2, 1, 3), Vector3f(2, -1, 3)};
    EXPECT_FALSE(CalculateCarveHullFromPoints(hull, box, Vector3f(0, 0, 0), 2.0f, 0.5f, column, 3));
    EXPECT_TRUE(hull.empty());
    // A box flat to nothing in x-z.
    const NavMeshCarveData needle = UprightShape(kCarveShapeBox, Vector3f(0, 1, 0));
    EXPECT_FALSE(CalculateBoxHull(hull, needle, Vector3f(0, 0, 0), 2.0f, 0.5f));
    EXPECT_TRUE(hull.empty());
}

TEST(CarveHulls, SplitPolyByPlaneKeepsThePartBehind)
{
    const DynamicMesh::Plane plane = {Vector3f(1, 0, 0), -1.0f}; // x <= 1 behind
    dynamic_array<Vector3f> in, out;
    out.push_back(Vector3f(9, 9, 9));

    // In the plane: behind. Strictly in front: 1. Neither touches out.
    in = {Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 1, 0)};
    EXPECT_EQ(SplitPolyByPlane(out, in, plane), -1);
    in = {Vector3f(1.001f, 0, 0), Vector3f(3, 0, 1), Vector3f(2, 1, 0)};
    EXPECT_EQ(SplitPolyByPlane(out, in, plane), 1);
    in = {Vector3f(1, 0, 0), Vector3f(3, 0, 1), Vector3f(2, 1, 0)};
    EXPECT_EQ(SplitPolyByPlane(out, in, plane), 0); // touching: clipped to a point
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 1.0f);

    // A square from x 0 to 2 keeps x 0 to 1, in order from the crossing of its closing edge.
    in = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 0, 2), Vector3f(0, 0, 2)};
    ASSERT_EQ(SplitPolyByPlane(out, in, plane), 0);
    ASSERT_EQ(out.size(), 4u);
    const Vector3f want[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 2), Vector3f(0, 0, 2)};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(out[i].x, want[i].x, 1e-6f) << i;
        EXPECT_NEAR(out[i].z, want[i].z, 1e-6f) << i;
    }
}

TEST(CarveHulls, SimplifyDropsPointsNearTheirChordAndKeepsOthers)
{
    struct Case
    {
        float offset;
        size_t left;
    } cases[] = {{0.005f, 3}, {0.02f, 4}};
    for (const Case& c : cases)
    {
        dynamic_array<Vector2f> line;
        line.push_back(Vector2f(0, 0));
        line.push_back(Vector2f(1, c.offset));
        line.push_back(Vector2f(2, 0));
        line.push_back(Vector2f(1, -2));
        SimplifyPolyline(line, 0.01f);
        EXPECT_EQ(line.size(), c.left) << c.offset;
    }
}

TEST(CarveHulls, WireMeshOutlinesEveryFaceAndNothingForOtherShapes)
{
    NavMeshCarveData box = UprightShape(kCarveShapeBox, Vector3f(1, 1, 1));
    dynamic_array<Vector3f> lines;
    CalculateHullWireMesh(lines, box, 2.0f, 0.5f);
    // Six faces of four edges, two positions per edge, each on the grown box.
    ASSERT_EQ(lines.size(), 48u);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_LE(std::fabs(lines[i].x), 1.5f + 1e-4f);
        EXPECT_GE(lines[i].y, -3.0f - 1e-4f);
        EXPECT_LE(lines[i].y, 1.0f + 1e-4f);
    }
    const int others[] = {2, -1, 7};
    for (int shape : others)
    {
        box.shape = shape;
        CalculateHullWireMesh(lines, box, 2.0f, 0.5f);
        EXPECT_EQ(lines.size(), 48u) << shape;
    }
}
