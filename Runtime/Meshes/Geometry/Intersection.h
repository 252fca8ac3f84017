#pragma once
// The engine's geometric predicates: rays against triangles, spheres, boxes and planes; spheres and
// boxes against each other; boxes and spheres against plane sets, also in the packed form that
// tests four planes at a time. Pure and allocation-free; culling and shadow jobs call them from
// worker threads. Strict and inclusive comparisons are as each function says: culling results and
// script answers depend on them. The positive side of a plane is inside.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Sphere.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

// Two-sided; t written only on a hit. |det| < 1e-6 (parallel or degenerate) misses.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT);
// Assumes a unit direction; t0 and t1 written only on a hit (t0 < 0 when the origin is inside).
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere);
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere, float* outT0, float* outT1);
// Slab method; tEnter is negative when the origin is inside.
bool IntersectRayAABB(const Ray& ray, const AABB& box);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outT);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outTEnter, float* outTExit);
// t is not written when |direction . normal| <= 1e-6; otherwise written, and the result is t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT);
// Both end points count.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* outHit);

bool IntersectSphereSphere(const Sphere& a, const Sphere& b);
bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b);
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// Inclusive: touching boxes intersect.
bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// Writes the overlap (zero thickness when they only touch) only when the boxes intersect.
bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* outBox);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere);
// box is in the local space of m, sphere in world space; type is m's scale kind.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, TransformType type, const Sphere& sphere);

// A box is behind a plane when the signed distance of its most positive corner is < 0.
// Plane i is tested when bit i of mask is set; mask 0 is true without reading a plane.
bool IntersectAABBFrustum(const AABB& box, const Plane* planes, uint32_t mask);
bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]);
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
// Script form: the first count planes. Planes past the 32 a mask can select are tested in order.
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);

// Packed plane sets: groups of four planes as four 16-byte aligned vectors (the normals' x, y, z,
// then the distances); a partly filled group repeats the last plane. Returns the packed count,
// count rounded up to 4 (0 for count <= 0). out must hold that many Vector4f.
int PrepareOptimizedPlanes(const Plane* planes, int count, Vector4f* out);
bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const Vector4f* packedPlanes, int packedCount);
// sphere is (x, y, z, radius).
bool IntersectSpherePlaneBoundsOptimized(const Vector4f& sphere, const Vector4f* packedPlanes, int packedCount);

// The smallest amount by which p lies outside any plane it is outside of; 0 when inside all.
float PointDistanceToFrustum(const Vector4f& p, const Plane* planes, int count);

bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// The segment ends are written only for crossing, non-coplanar triangles; coplanar always.
bool IntersectTriTri(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, const Vector3f& b0, const Vector3f& b1,
                     const Vector3f& b2, Vector3f* outStart, Vector3f* outEnd, bool* outCoplanar);
