/*
 * Checks the plane culling, ray, touching and distance queries of Intersection.h, first by
 * comparing variants on seeded random input and then with hand-computed boundary values. A plane
 * is given as a normal and a distance, and a point is in front of it when dot(normal, point) +
 * distance is not negative, so a volume is culled when it lies wholly on the negative side. Packed
 * planes have to come from PrepareOptimizedPlanes, and the count it returns, not the original one,
 * goes to the Optimized functions. The test cases share no state, but within a case some lines
 * depend on values set or restored just before.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
// The distance falls between -2 and 4, mostly positive, so the origin is in front of most planes
// and boxes near it are partly kept and partly culled. The order in which the four arguments draw
// from rng is not fixed by the language, so no assertion should rest on one particular plane.
std::vector<Plane> RandomPlanes(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> d(-1.0F, 1.0F);
    std::vector<Plane> planes;
    for (int i = 0; i < count; ++i)
        planes.emplace_back(d(rng), d(rng), d(rng), d(rng) * 3.0F + 1.0F);
    return planes;
}
} // namespace

TEST(Intersection, PackedPlaneTestsAgreeWithScalarOnes)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-6.0F, 6.0F), ext(0.0F, 2.0F);
    int culled = 0;
    for (int count = 1; count <= 9; ++count)
    {
        const std::vector<Plane> planes = RandomPlanes(rng, count);
        // Four planes fill four vectors, one each for x, y, z and distance, so the vectors needed
        // equal the padded plane count. The largest count, 9, pads to 12.
        alignas(16) Vector4f packed[12];
        const int packedCount = PrepareOptimizedPlanes(planes.data(), count, packed);
        // Rounds up to whole groups of four: 1 gives 4, 5 gives 8, 9 gives 12. A wrong count ends
        // the test here, before it is used to read packed.
        ASSERT_EQ((count + 3) / 4 * 4, packedCount);
        for (int i = 0; i < 1000; ++i)
        {
            const AABB box(Vector3f(pos(rng), pos(rng), pos(rng)), Vector3f(ext(rng), ext(rng), ext(rng)));
            const bool scalar = IntersectAABBPlaneBounds(box, planes.data(), count);
            // Counts the rejected boxes, because the comparisons below would also hold if both
            // sides accepted everything.
            culled += !scalar;
            EXPECT_EQ(scalar, IntersectAABBPlaneBoundsOptimized(box, packed, packedCount));
            // Sets the low count bits so that the mask selects the same planes: count 9 gives
            // 0x1FF.
            EXPECT_EQ(scalar, IntersectAABBFrustum(box, planes.data(), (1u << count) - 1));
            EXPECT_EQ(scalar, TestPlanesAABB(planes.data(), count, box));

            const Vector4f sphere(box.m_Center, ext(rng));
            // The reference answer for spheres: one is rejected when its centre lies further
            // behind some plane than its radius. A distance of exactly -radius still counts as
            // touching, which the packed version has to match.
            bool sphereScalar = true;
            for (const Plane& p : planes)
                sphereScalar &= !(p.GetDistanceToPoint(box.m_Center) < -sphere.w);
            EXPECT_EQ(sphereScalar, IntersectSpherePlaneBoundsOptimized(sphere, packed, packedCount));
        }
    }
    EXPECT_GT(culled, 100); // the random sets do cull
}

TEST(Intersection, PreparedPlanesPadWithTheLastPlane)
{
    Plane planes[6];
    // Gives the components of a plane different values, such as (4, 4.5, -4) and 14 for plane 4,
    // so that mixed-up rows or lanes would show.
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(float(i), float(i) + 0.5F, -float(i), 10.0F + i);
    alignas(16) Vector4f packed[8];
    EXPECT_EQ(0, PrepareOptimizedPlanes(planes, 0, packed));
    EXPECT_EQ(4, PrepareOptimizedPlanes(planes, 4, packed));
    EXPECT_EQ(8, PrepareOptimizedPlanes(planes, 6, packed));
    for (int lane = 0; lane < 4; ++lane)
    {
        // Six planes leave two lanes of the second group free. Its lanes hold planes 4, 5, 5, 5;
        // repeating a plane cannot change whether a volume is culled.
        const int plane = lane < 2 ? 4 + lane : 5;
        EXPECT_EQ(planes[plane].normal.x, packed[4][lane]);
        EXPECT_EQ(planes[plane].normal.y, packed[5][lane]);
        EXPECT_EQ(planes[plane].normal.z, packed[6][lane]);
        EXPECT_EQ(planes[plane].distance, packed[7][lane]);
    }
}

TEST(Intersection, BoxOnAPlaneIsNotBehindIt)
{
    const Plane xPositive(1, 0, 0, 0);
    // The box spans x from -2 to 0 and so just reaches the plane. Moved by -0.001, its largest x
    // is -0.001 and it is culled.
    EXPECT_TRUE(IntersectAABBPlaneBounds(AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1)), &xPositive, 1));
    EXPECT_FALSE(IntersectAABBPlaneBounds(AABB(Vector3f(-1.001F, 0, 0), Vector3f(1, 1, 1)), &xPositive, 1));
    // With no planes nothing can reject the box, although it lies far behind xPositive.
    EXPECT_TRUE(IntersectAABBPlaneBounds(AABB(Vector3f(-9, 0, 0), Vector3f(1, 1, 1)), &xPositive, 0));
}

TEST(Intersection, MaskSelectsPlanes)
{
    // Plane 1 culls everything; masks that skip it read only the others.
    const Plane planes[3] = {Plane(1, 0, 0, 10), Plane(1, 0, 0, -1000), Plane(0, 1, 0, 10)};
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // An empty mask must not touch the plane array, which is null here.
    EXPECT_TRUE(IntersectAABBFrustum(box, nullptr, 0));
    // 5 is binary 101, planes 0 and 2. Mask 7 adds plane 1, where the box reaches at best 1 - 1000
    // = -999.
    EXPECT_TRUE(IntersectAABBFrustum(box, planes, 5));
    EXPECT_FALSE(IntersectAABBFrustum(box, planes, 7));
}

// A mask with bit 31 set, or 32 planes and more from a script, never ended the scan of the mask's
// bits.
TEST(Intersection, ThirtyTwoAndMorePlanesEnd)
{
    std::vector<Plane> planes(40, Plane(0, 1, 0, 10));
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Bit 31 alone reads planes[31], so the array needs at least 32 entries whatever the number of
    // bits set.
    EXPECT_TRUE(IntersectAABBFrustum(box, planes.data(), 0x80000000u));
    EXPECT_TRUE(IntersectAABBFrustum(box, planes.data(), 0xFFFFFFFFu));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 32, box));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 40, box));
    // Planes past the 32 a mask can hold are still tested.
    planes[31] = Plane(0, 1, 0, -100);
    EXPECT_FALSE(IntersectAABBFrustum(box, planes.data(), 0x80000000u));
    // Plane 31 has to accept the box again, or it would hide whether plane 39 is tested.
    planes[31] = Plane(0, 1, 0, 10);
    planes[39] = Plane(0, 1, 0, -100);
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 40, box));
    // A count of 39 ends at index 38, so the rejecting plane 39 is not reached.
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 39, box));
}

TEST(Intersection, RayTests)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = -1;
    // A ray that starts on the triangle hits it at 0. This ray runs along +z and the later hit
    // along -z, so both faces of the triangle count.
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2F, 0.2F, 0), Vector3f(0, 0, 1)), a, b, c, &t));
    EXPECT_EQ(0.0F, t);
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2F, 0.2F, 2), Vector3f(0, 0, 1)), a, b, c) == false);
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2F, 0.2F, 2), Vector3f(0, 0, -1)), a, b, c, &t));
    EXPECT_EQ(2.0F, t);
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(-1, 0.2F, 0), Vector3f(1, 0, 0)), a, b, c)); // in the plane

    float t0 = 0, t1 = 0;
    const Sphere s(Vector3f(0, 0, 0), 1);
    EXPECT_TRUE(IntersectRaySphere(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), s, &t0, &t1));
    // From inside the sphere the entry lies behind the origin and is reported as negative, not
    // clamped to 0. A sphere wholly behind the ray is a miss, as the next case shows.
    EXPECT_EQ(-1.0F, t0);
    EXPECT_EQ(1.0F, t1);
    EXPECT_FALSE(IntersectRaySphere(Ray(Vector3f(3, 0, 0), Vector3f(1, 0, 0)), s));
    EXPECT_TRUE(IntersectRaySphere(Ray(Vector3f(-3, 1, 0), Vector3f(1, 0, 0)), s)); // tangent

    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    float enter = 0, exit = 0;
    EXPECT_TRUE(IntersectRayAABB(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), box, &enter, &exit));
    EXPECT_EQ(-1.0F, enter);
    EXPECT_EQ(1.0F, exit);
    // The ray runs parallel to the y faces at y = 2, outside the box's range of -1 to 1, so no
    // distance along it can help.
    EXPECT_FALSE(IntersectRayAABB(Ray(Vector3f(0, 2, -5), Vector3f(0, 0, 1)), box));
    EXPECT_TRUE(IntersectRayAABB(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), box, &enter));
    EXPECT_EQ(4.0F, enter);

    const Plane ground(0, 1, 0, 0);
    t = 7;
    // Starting on the plane gives a distance of 0, which is written to t but does not count as a
    // hit.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), ground, &t));
    EXPECT_EQ(0.0F, t);
    t = 7;
    // The direction is so nearly parallel to the plane that the ray is rejected before t is
    // written, hence the 7 that remains.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 1, 0), Vector3f(1, 1e-6F, 0)), ground, &t));
    EXPECT_EQ(7.0F, t);
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 2, 0), Vector3f(0, -1, 0)), ground, &t));
    EXPECT_EQ(2.0F, t);

    Vector3f hit;
    // An end point lying on the plane counts as a crossing; two end points on one side do not.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 0, 0), ground, &hit));
    EXPECT_EQ(Vector3f(0, 0, 0), hit);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 1, 0), ground, &hit));
}

TEST(Intersection, StrictAndInclusiveTouching)
{
    EXPECT_FALSE(IntersectSphereSphere(Sphere(Vector3f(0, 0, 0), 1), Sphere(Vector3f(2, 0, 0), 1)));
    EXPECT_TRUE(IntersectSphereSphereInclusive(Sphere(Vector3f(0, 0, 0), 1), Sphere(Vector3f(2, 0, 0), 1)));
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), b(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABB(a, b));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, b));
    MinMaxAABB overlap;
    // The MinMaxAABB overload accepts touching boxes, unlike the AABB overload of the same name.
    // The overlap is then a flat box with x from 1 to 1.
    EXPECT_TRUE(IntersectAABBAABB(MinMaxAABB(a), MinMaxAABB(b)));
    ASSERT_TRUE(IntersectionAABBAABB(MinMaxAABB(a), MinMaxAABB(b), &overlap));
    EXPECT_EQ(Vector3f(1, -1, -1), overlap.m_Min);
    EXPECT_EQ(Vector3f(1, 1, 1), overlap.m_Max);
    EXPECT_FALSE(IntersectAABBSphere(a, Sphere(Vector3f(2, 0, 0), 1)));
    EXPECT_TRUE(IntersectAABBSphereInclusive(a, Sphere(Vector3f(2, 0, 0), 1)));
}

TEST(Intersection, TransformedBoxAgainstSphere)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-4.0F, 4.0F);
    Matrix4x4f identity;
    identity.SetIdentity();
    const AABB box(Vector3f(0.5F, 0, 0), Vector3f(1, 2, 1));
    for (int i = 0; i < 200; ++i)
    {
        const Sphere s(Vector3f(d(rng), d(rng), d(rng)), std::fabs(d(rng)));
        EXPECT_EQ(IntersectAABBSphere(box, s), IntersectTransformedAABBSphere(box, identity, kNoScaleTransform, s));
        // An axis-aligned non-uniform scale is an exact oriented-box test: the scaled box.
        Matrix4x4f scaled;
        scaled.SetScale(Vector3f(2, 1, 3));
        // The box worked out by hand: centre 0.5 * 2 = 1, extents (1 * 2, 2 * 1, 1 * 3).
        const AABB world(Vector3f(1, 0, 0), Vector3f(2, 2, 3));
        EXPECT_EQ(IntersectAABBSphere(world, s),
                  IntersectTransformedAABBSphere(box, scaled, kNonUniformScaleTransform, s));
    }
}

TEST(Intersection, DistanceOutsideFrustumAndSphereTriangle)
{
    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 5)};
    // The point is 3 behind the first plane, 1 behind the second and 5 in front of the third. The
    // result is the smaller of the distances behind, and the w of 9 plays no part.
    EXPECT_EQ(1.0F, PointDistanceToFrustum(Vector4f(-3, -1, 0, 9), planes, 3));
    EXPECT_EQ(0.0F, PointDistanceToFrustum(Vector4f(1, 1, 0, 0), planes, 3));
    EXPECT_EQ(0.0F, PointDistanceToFrustum(Vector4f(-3, -1, 0, 0), planes, 0));

    const Vector3f a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    EXPECT_TRUE(IntersectSphereTriangle(Sphere(Vector3f(1, 1, 0.5F), 0.6F), a, b, c)); // over the face
    EXPECT_FALSE(IntersectSphereTriangle(Sphere(Vector3f(1, 1, 0.5F), 0.4F), a, b, c));
    EXPECT_TRUE(IntersectSphereTriangle(Sphere(Vector3f(2, -0.5F, 0), 0.6F), a, b, c)); // beside an edge
    // The long edge is x + y = 4. The centre (3, 3) is 2 / sqrt(2) = 1.41 away, beyond the radius;
    // (2.3, 2.3) is 0.42 away and touches.
    EXPECT_FALSE(IntersectSphereTriangle(Sphere(Vector3f(3, 3, 0), 0.6F), a, b, c));    // past the long edge
    EXPECT_TRUE(IntersectSphereTriangle(Sphere(Vector3f(2.3F, 2.3F, 0), 0.6F), a, b, c));

    Sphere s;
    const Vector3f p(3, 4, 0);
    s.Set(&p, 1);
    // The sphere stays centred on the origin, and its radius is the length of (3, 4, 0), not 0
    // around the single point.
    EXPECT_EQ(Vector3f(0, 0, 0), s.center);
    EXPECT_EQ(5.0F, s.radius);
    // Measures to the whole line: the point lies behind the origin, yet the result is 5 * 5. The
    // direction's length of 2 must not scale it.
    EXPECT_EQ(25.0F, Ray(Vector3f(0, 0, 0), Vector3f(2, 0, 0)).SqrDistToPoint(Vector3f(-7, 5, 0)));

    Vector3f from(9, 9, 9), to(9, 9, 9);
    // Starts as true so that the check below proves it is written even when the parallel triangles
    // do not meet.
    bool coplanar = true;
    EXPECT_FALSE(
        IntersectTriTri(a, b, c, Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1), &from, &to, &coplanar));
    EXPECT_FALSE(coplanar);
}
