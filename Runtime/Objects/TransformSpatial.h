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
Quaternionf EulerToQuaternion(const Vector3f& eulerDegrees, math::RotationOrder order);
// The same from the order's sign table, not normalised (as animation curves' Euler values are
// turned into rotations); an order outside 0-5 is the default.
Quaternionf EulerToQuaternionUnnormalized(const Vector3f& eulerDegrees, math::RotationOrder order);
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
