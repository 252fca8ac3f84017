#pragma once
// Pose math over hierarchy handles: world values walk parentIndices to slot 0; the inverse
// conversions recurse from the root down. Near-zero scale components (|s| < 1e-9) count as 1 when
// inverted; a negative scale mirrors child rotations (x negated when the signs of s.y and s.z
// differ, and so on; -0.0 counts as negative). The read-only functions only read the block and may
// run in jobs while the main thread makes no structural change.
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/TransformHierarchy.h"

namespace TransformMath
{
Vector3f Rotate(const Quaternionf& q, const Vector3f& v);
Vector3f InverseRotate(const Quaternionf& q, const Vector3f& v);
Quaternionf Mirror(const Quaternionf& q, const Vector4f& scale);
Vector3f SafeReciprocal(const Vector4f& scale);
// Divides by the length above a squared length of 1e-30, else the identity. Inline: every pose
// setter calls it, and an out-of-line call reloads the caller's freshly stored lanes.
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float sqr = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (sqr > 1e-30F)
    {
        const float length = std::sqrt(sqr);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }
    return Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
}
namespace detail
{
inline int CheckedOrder(math::RotationOrder order)
{
    return int(order) >= 0 && int(order) <= 5 ? int(order) : int(math::kOrderZXY);
}

// Most angles a game sets are about one axis: sin 0 and cos 0 are exact, so the zero ones skip
// the library call with the same bits.
inline void HalfAngleSinCos(float half, float& s, float& c)
{
    if (half == 0.0F)
    {
        s = half; // keeps the sign of -0
        c = 1.0F;
        return;
    }
    s = std::sin(half);
    c = std::cos(half);
}

// The product of the three half-angle turns in the order's signs, not normalised. Named scalars
// written through references, not lane arrays nor a returned quaternion, and always inlined: each
// of the others left its results in memory for a wide load of narrow stores, which stalls every
// setter of Euler angles and every Euler curve's value.
__attribute__((always_inline)) inline void EulerProduct(const Vector3f& degrees, math::RotationOrder order, float& qx,
                                                        float& qy, float& qz, float& qw)
{
    const float(&lut)[2][4] = math::kRotationOrderLUT[CheckedOrder(order)];
    const float hx = degrees.x * 0.017453292F * 0.5F;
    const float hy = degrees.y * 0.017453292F * 0.5F;
    const float hz = degrees.z * 0.017453292F * 0.5F;
    float cx, cy, cz, sx, sy, sz;
    HalfAngleSinCos(hx, sx, cx);
    HalfAngleSinCos(hy, sy, cy);
    HalfAngleSinCos(hz, sz, cz);
    qx = cy * lut[0][0] * (cz * sx) + sy * lut[1][0] * (sz * cx);
    qy = cy * lut[0][1] * (sx * sz) + sy * lut[1][1] * (cx * cz);
    qz = cy * lut[0][2] * (sz * cx) + sy * lut[1][2] * (cz * sx);
    qw = cy * lut[0][3] * (cx * cz) + sy * lut[1][3] * (sx * sz);
}
} // namespace detail

Quaternionf EulerToQuaternion(const Vector3f& eulerDegrees, math::RotationOrder order);
// The same from the order's sign table, not normalised (as animation curves' Euler values are
// turned into rotations); an order outside 0-5 is the default. Inline: clip values turn a curve
// triple per call, and the call's results came back through memory.
inline Quaternionf EulerToQuaternionUnnormalized(const Vector3f& eulerDegrees, math::RotationOrder order)
{
    float x, y, z, w;
    detail::EulerProduct(eulerDegrees, order, x, y, z, w);
    return Quaternionf(x, y, z, w);
}
// Degrees; the middle axis of the order in [-90, 90], the others in (-180, 180].
Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order);
} // namespace TransformMath

Vector3f GetWorldPosition(TransformAccessReadOnly access);
Quaternionf GetWorldRotation(TransformAccessReadOnly access);
void GetWorldPositionAndRotation(TransformAccessReadOnly access, Vector3f& position, Quaternionf& rotation);
Matrix3x3f GetWorldRotationAndScale(TransformAccessReadOnly access);
Matrix4x4f GetLocalToWorldMatrix(TransformAccessReadOnly access);
// Written in place: a caller keeping the matrix avoids a copy read back from just-written lanes.
void GetLocalToWorldMatrix(TransformAccessReadOnly access, Matrix4x4f& result);
Matrix4x4f GetWorldToLocalMatrix(TransformAccessReadOnly access);
Matrix3x3f GetWorldScale(TransformAccessReadOnly access);

void InverseTransformPosition(TransformAccessReadOnly access, Vector3f& point);
void InverseTransformRotation(TransformAccessReadOnly access, Quaternionf& rotation);
void InverseTransformPositionAndRotation(TransformAccessReadOnly access, Vector3f& position, Quaternionf& rotation);
Vector3f InverseTransformDirection(TransformAccessReadOnly access, const Vector3f& direction, bool applyOwnScaleSign);
Vector3f InverseTransformVector(TransformAccessReadOnly access, const Vector3f& vector);
Vector3f GetLocalEuler(TransformAccessReadOnly access, math::RotationOrder order);

// Sets the local pose from world values (the scale from the diagonal of the world scale matrix seen
// from the node's frame, shear dropped) and marks the subtree like the pose setters; sends no
// message and does not queue. True when anything changed.
bool SetGlobalMatrixLossy(TransformAccess access, const Vector3f& position, const Quaternionf& rotation,
                          const Matrix3x3f& rotationScale);
