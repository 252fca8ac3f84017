#pragma once
// Frustum and light-volume geometry for the shadow-map set-up and light culling: frustum corners
// and slices, clipping of convex polygons by planes, the screen bounds of a clipped hull, bounding
// spheres and screen-size area estimates. Pure functions, safe on culling and shadow job threads.
//
// Frustum corners are numbered by their device-space corner (x, y, z each -1 or +1): 0 (-,-,-),
// 1 (+,-,-), 2 (+,+,-), 3 (-,+,-), then 4..7 the far partners of 0..3.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

// The apex, then the cone's four far corners (-s,-s), (+s,-s), (+s,+s), (-s,+s) in light space.
struct SpotLightBounds
{
    Vector3f points[5];
};

// A corner whose w is within 1e-7 of 0 comes back as (0, 0, 0).
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f outPoints[8]);
// Fractions run along each corner edge: 0 the near plane, 1 the far plane.
void GetFrustumPortion(const Vector3f points[8], float nearSplit, float farSplit, Vector3f outPoints[8]);

// Keeps the part of a convex polygon on the positive side of the plane, starting from in[1]; points
// made on the plane are also appended to planePoints (the caller zeroes planeCount).
bool ClipPolysByPlane(uint8_t size, const Vector3f* in, const Plane& plane, uint8_t* outSize, Vector3f* out,
                      uint8_t* planeCount, Vector3f* planePoints);
// Points within 0.001 of the plane count as on it. sides is one scratch entry per point.
int ClipPolygonAgainstPlane(int size, const Vector3f* in, const Plane& plane, int8_t* sides, Vector3f* out);

// Extends box by the points of the polygons clipped by plane and projected by m; x and y are then
// clamped to [-1, 1]. At most 64 polygons.
void CalcHullBounds(const Vector3f* points, const uint8_t* sizes, uint8_t polyCount, const Plane& plane,
                    const Matrix4x4f& m, MinMaxAABB& box);
// Appends the points of the frustum slice inside box, each followed by where a ray from it against
// lightDir leaves the box. A slice that misses the box appends nothing.
void CalculateFocusedLightHull(const Vector3f points[8], const Vector3f& lightDir, const MinMaxAABB& box,
                               dynamic_array<Vector3f>& outPoints);

void CalculateBoundingSphereFromFrustumPoints(const Vector3f points[8], Vector3f& outCenter, float& outRadius);
// Four coplanar points have no sphere through them: the sphere at their centroid through the
// farthest point is returned instead.
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
void CalculateSpotLightBounds(float range, float cotanHalfSpotAngle, const Matrix4x4f& lightMatrix,
                              SpotLightBounds& outBounds);

// Counter-clockwise triangles (y up) are negative.
float SignedTriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c);
float SignedTriangleArea2D(const Vector3f* corners);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);
float CalculateProjectedBoxArea2D(const Vector3f corners[8]);
float CalculateBoxAreaRadialFrustum(const Vector3f corners[8], float fovDegrees, float nearPlane, float farPlane,
                                    float screenSize);
float CalculateBoxAreaRadialFrustum2(const Vector3f corners[8], float a, float b, float c);
float CalculateTriangleAreaRadialFrustum(const Vector3f corners[3], float fovDegrees, float nearPlane, float farPlane,
                                         float screenSize);
float CalculateTriangleAreaRadialFrustum2(const Vector3f corners[3], float a, float b, float c);
// A degenerate triangle or a viewer at its centroid gives 0.
float CalculateTriangleAreaRotationless(const Vector3f corners[3], float fovDegrees, float a, float b,
                                        const Vector3f& viewer);
