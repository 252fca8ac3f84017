/*
 * Builds each plane by adding a row of the clip matrix to its last row or subtracting it, then
 * scaling the result to a unit normal.
 */
#include "Runtime/Core/Math/FrustumPlanes.h"

#include <cmath>

namespace
{
Plane NormalizedPlane(const Vector4f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The offset w is scaled along with the normal, so the plane stays where it was: (0, 0, 2, 6)
    // becomes (0, 0, 1, 3). The normal must not have zero length.
    const float inverse = 1.0f / length;
    return Plane(v.x * inverse, v.y * inverse, v.z * inverse, v.w * inverse);
}

Vector4f AddRows(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

Vector4f SubtractRows(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
} // namespace

void ExtractProjectionPlanes(const Matrix4x4f& clip, Plane* planes)
{
    const Vector4f row0 = clip.GetRow(0), row1 = clip.GetRow(1), row2 = clip.GetRow(2), row3 = clip.GetRow(3);
    // A point is inside when -w <= x <= w in clip space. The left half, x + w >= 0, is row3 + row0
    // applied to the point; the right half, w - x >= 0, is row3 - row0.
    planes[kPlaneFrustumLeft] = NormalizedPlane(AddRows(row3, row0));
    planes[kPlaneFrustumRight] = NormalizedPlane(SubtractRows(row3, row0));
    planes[kPlaneFrustumBottom] = NormalizedPlane(AddRows(row3, row1));
    planes[kPlaneFrustumTop] = NormalizedPlane(SubtractRows(row3, row1));
    planes[kPlaneFrustumNear] = NormalizedPlane(AddRows(row3, row2));
    planes[kPlaneFrustumFar] = NormalizedPlane(SubtractRows(row3, row2));
}

void ExtractProjectionNearPlane(const Matrix4x4f& clip, Plane* outPlane)
{
    *outPlane = NormalizedPlane(AddRows(clip.GetRow(3), clip.GetRow(2)));
}
