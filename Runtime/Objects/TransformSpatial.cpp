// Pose reads and writes over hierarchy blocks, and the Transform members built on them.
#include "Runtime/Objects/TransformSpatial.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "Runtime/Objects/Transform.h"

namespace TransformMath
{
// The quaternion must have unit length; nothing is normalised here. For 90 degrees about z, q =
// (0, 0, 0.7071, 0.7071), and v = (1, 0, 0): t is (0, 1.4142, 0), w * t adds (0, 1, 0) and the
// last cross product adds (-1, 0, 0), which gives (0, 1, 0).
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = 2.0F * Cross(u, v);
    return v + q.w * t + Cross(u, t);
}

// Negating the vector part gives the conjugate, which is the inverse only for a unit quaternion.
Vector3f InverseRotate(const Quaternionf& q, const Vector3f& v)
{
    return Rotate(Quaternionf(-q.x, -q.y, -q.z, q.w), v);
}

// Gives the rotation D * R(q) * D, where D is the diagonal of the signs of s; magnitudes play no
// part. A component flips when the signs of the other two axes differ, so a negative x alone flips
// q.y and q.z, and three negative axes change nothing. Applying it twice with the same s restores
// q, which lets the inverse walks reuse it. A scale of -0 counts as negative.
Quaternionf Mirror(const Quaternionf& q, const Vector4f& s)
{
    const bool nx = std::signbit(s.x), ny = std::signbit(s.y), nz = std::signbit(s.z);
    return Quaternionf(ny != nz ? -q.x : q.x, nx != nz ? -q.y : q.y, nx != ny ? -q.z : q.z, q.w);
}

namespace
{
inline float SafeReciprocal(float s)
{
    // A scale too close to zero gives 1 instead of a huge or infinite factor, so inverse
    // transforms leave such an axis undivided. The sign survives otherwise: -2 gives -0.5.
    return std::fabs(s) < 1e-9F ? 1.0F : 1.0F / s;
}
} // namespace

Vector3f SafeReciprocal(const Vector4f& s)
{
    return Vector3f(SafeReciprocal(s.x), SafeReciprocal(s.y), SafeReciprocal(s.z));
}

namespace
{
// First-, second- and last-applied axis of each order.
const int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

using detail::CheckedOrder;

// NormalizeSafe's sums, then its four divisions as one packed division (the same bits): four
// scalar divisions after the square root, through references that may alias, run one after another.
inline __m128 NormalizedLanes(float x, float y, float z, float w)
{
    const float sqr = x * x + y * y + z * z + w * w;
    // Written as a negated comparison so that a NaN sum also takes this branch and yields the
    // identity.
    if (!(sqr > 1e-30F))
        return _mm_setr_ps(0.0F, 0.0F, 0.0F, 1.0F);
    return _mm_div_ps(_mm_setr_ps(x, y, z, w), _mm_set1_ps(std::sqrt(sqr)));
}

// Kept apart from EulerToQuaternion so that SetLocalEulerAngles can use the normalised lanes
// without a trip through a Quaternionf. The lanes are in x, y, z, w order, the same as the
// quaternion's memory.
inline __m128 EulerToUnitLanes(const Vector3f& degrees, math::RotationOrder order)
{
    float x, y, z, w;
    detail::EulerProduct(degrees, order, x, y, z, w);
    return NormalizedLanes(x, y, z, w);
}
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& degrees, math::RotationOrder order)
{
    Quaternionf q;
    _mm_storeu_ps(q.GetPtr(), EulerToUnitLanes(degrees, order));
    return q;
}

Vector3f QuaternionToEuler(const Quaternionf& quat, math::RotationOrder order)
{
    const int o = CheckedOrder(order);
    // The matrix is R(k) * R(j) * R(i), as i is applied first. Its element (k, i) is then the sine
    // of the middle angle up to the sign that parity corrects: for axes 0, 1, 2 it is -sin(y).
    const int i = kOrderAxes[o][0], j = kOrderAxes[o][1], k = kOrderAxes[o][2];
    // Cyclic orders (0, 2, 4) and the others differ in the signs of the off-diagonal elements.
    const float parity = (o == 0 || o == 2 || o == 4) ? 1.0F : -1.0F;
    Matrix3x3f m;
    QuaternionToMatrix(quat, m);
    float sinMiddle = -parity * m.Get(k, i);
    // Rounding, or a quaternion slightly off unit length, can push the sine past 1.
    sinMiddle = sinMiddle > 1.0F ? 1.0F : (sinMiddle < -1.0F ? -1.0F : sinMiddle);
    float angles[3];
    // The cosine from the other elements keeps the angle precise near the lock, where an arcsine
    // of a float close to 1 is not.
    angles[j] = std::atan2(sinMiddle, std::sqrt(m.Get(k, j) * m.Get(k, j) + m.Get(k, k) * m.Get(k, k)));
    // The bound is reached when the middle angle is within about 0.12 degrees of 90 or -90. There
    // the cosine that scales both arguments of the ordinary arctangents is about 0.002 or less,
    // too small to split the first angle from the last.
    if (sinMiddle * sinMiddle >= 0.99999595F)
    {
        // Gimbal lock: the first and last axes align; the first carries the whole rotation.
        const float side = sinMiddle > 0.0F ? 1.0F : -1.0F;
        // With the last angle taken as 0, element (j, j) is the cosine of the first angle, and
        // element (i, j) is its sine times the sign of the middle one.
        angles[i] = std::atan2(side * m.Get(i, j), m.Get(j, j));
        angles[k] = 0.0F;
    }
    else
    {
        // Both arguments carry the same non-negative factor, the cosine of the middle angle, so it
        // drops out of the arctangent.
        angles[i] = std::atan2(parity * m.Get(k, j), m.Get(k, k));
        angles[k] = std::atan2(parity * m.Get(j, i), m.Get(i, i));
    }
    return Vector3f(angles[0] * 57.29578F, angles[1] * 57.29578F, angles[2] * 57.29578F);
}
} // namespace TransformMath

using namespace TransformMath;

namespace
{
inline Vector3f XYZ(const Vector4f& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// R(q) * diag(s).
Matrix3x3f RotationScale(const Quaternionf& q, const Vector4f& s)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    const float scale[3] = {s.x, s.y, s.z};
    // The scale stands to the right of the rotation, so it multiplies whole columns;
    // InverseRotationScale has it on the left and multiplies rows.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m.Get(r, c) *= scale[c];
    return m;
}

// diag(1/s) * R(q)^-1 with the safe reciprocal.
Matrix3x3f InverseRotationScale(const Quaternionf& q, const Vector4f& s)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    // The transpose is the inverse of a pure rotation, so it has to be taken before the scale is
    // mixed in.
    m.Transpose();
    const Vector3f inv = SafeReciprocal(s);
    const float scale[3] = {inv.x, inv.y, inv.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) *= scale[r];
    return m;
}

Matrix4x4f ToMatrix4x4(const Matrix3x3f& m, const Vector3f& t)
{
    Matrix4x4f out(m);
    out.SetPosition(t);
    return out;
}

inline Vector3f Mul(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
} // namespace

// The node's own rotation and scale do not move its origin, so the walk starts from its local
// position and applies each ancestor's scale, rotation and translation up to the root, whose
// parent index is -1. A child at x = 1 under an unrotated root at x = 10 with scale 2 ends at 10 +
// 2 * 1 = 12.
Vector3f GetWorldPosition(TransformAccessReadOnly access)
{
    const TransformHierarchy& h = *access.hierarchy;
    Vector3f p = XYZ(h.localTransforms[access.index].localPosition);
    for (int32_t a = h.parentIndices[access.index]; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        p = XYZ(trs.localPosition) + Rotate(trs.localRotation, Mul(XYZ(trs.localScale), p));
    }
    return p;
}

Quaternionf GetWorldRotation(TransformAccessReadOnly access)
{
    const TransformHierarchy& h = *access.hierarchy;
    Quaternionf q = h.localTransforms[access.index].localRotation;
    // A negative ancestor scale reflects everything below it. Mirror turns that reflection into a
    // proper rotation before the ancestor's own rotation is applied, because a quaternion cannot
    // hold a reflection. Scale magnitudes are ignored, and so is the node's own scale.
    for (int32_t a = h.parentIndices[access.index]; a != -1; a = h.parentIndices[a])
        q = h.localTransforms[a].localRotation * Mirror(q, h.localTransforms[a].localScale);
    return q;
}

// Folds GetWorldPosition and GetWorldRotation into one walk over the parents. The two accumulators
// do not feed each other; the steps must stay the same as in the separate functions for the
// results to agree.
void GetWorldPositionAndRotation(TransformAccessReadOnly access, Vector3f& position, Quaternionf& rotation)
{
    const TransformHierarchy& h = *access.hierarchy;
    Vector3f p = XYZ(h.localTransforms[access.index].localPosition);
    Quaternionf q = h.localTransforms[access.index].localRotation;
    for (int32_t a = h.parentIndices[access.index]; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        p = XYZ(trs.localPosition) + Rotate(trs.localRotation, Mul(XYZ(trs.localScale), p));
        q = trs.localRotation * Mirror(q, trs.localScale);
    }
    position = p;
    rotation = q;
}

// Multiplies the ancestors in from the left and keeps a full matrix, because an uneven scale above
// a rotated node produces skew that no rotation and scale triple can hold.
Matrix3x3f GetWorldRotationAndScale(TransformAccessReadOnly access)
{
    const TransformHierarchy& h = *access.hierarchy;
    const TransformTRS& own = h.localTransforms[access.index];
    Matrix3x3f m = RotationScale(own.localRotation, own.localScale);
    for (int32_t a = h.parentIndices[access.index]; a != -1; a = h.parentIndices[a])
        m = RotationScale(h.localTransforms[a].localRotation, h.localTransforms[a].localScale) * m;
    return m;
}

namespace
{
// Column-major R(q) * diag(s), inline so the per-level product stays in registers.
inline void RotationScaleColumns(const Quaternionf& q, const Vector4f& s, float m[9])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Each column of the rotation matrix is expanded from q, taken as unit length, and multiplied
    // by the scale of its axis. Index c * 3 + r is row r of column c.
    m[0] = (1.0F - 2.0F * (y * y + z * z)) * s.x;
    m[1] = 2.0F * (x * y + z * w) * s.x;
    m[2] = 2.0F * (x * z - y * w) * s.x;
    m[3] = 2.0F * (x * y - z * w) * s.y;
    m[4] = (1.0F - 2.0F * (x * x + z * z)) * s.y;
    m[5] = 2.0F * (y * z + x * w) * s.y;
    m[6] = 2.0F * (x * z + y * w) * s.z;
    m[7] = 2.0F * (y * z - x * w) * s.z;
    m[8] = (1.0F - 2.0F * (x * x + y * y)) * s.z;
}
} // namespace

// Keeps the 3x3 part and the translation apart during the walk, since the bottom row of every
// level is (0, 0, 0, 1) and need not be multiplied. The 4x4 form is assembled only at the end.
void GetLocalToWorldMatrix(TransformAccessReadOnly access, Matrix4x4f& result)
{
    const TransformHierarchy& h = *access.hierarchy;
    const TransformTRS& own = h.localTransforms[access.index];
    float m[9];
    RotationScaleColumns(own.localRotation, own.localScale, m);
    float p[3] = {own.localPosition.x, own.localPosition.y, own.localPosition.z};
    for (int32_t a = h.parentIndices[access.index]; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        float r[9];
        RotationScaleColumns(trs.localRotation, trs.localScale, r);
        float out[9];
        // The product r * m goes to a separate array because every column of the result reads a
        // whole column of the old m.
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                out[c * 3 + row] = r[row] * m[c * 3] + r[3 + row] * m[c * 3 + 1] + r[6 + row] * m[c * 3 + 2];
        // The old p goes through the ancestor's rotation and scale before its translation is
        // added. All three components are computed before p is overwritten, as each reads all of
        // p.
        const float q[3] = {r[0] * p[0] + r[3] * p[1] + r[6] * p[2] + trs.localPosition.x,
                            r[1] * p[0] + r[4] * p[1] + r[7] * p[2] + trs.localPosition.y,
                            r[2] * p[0] + r[5] * p[1] + r[8] * p[2] + trs.localPosition.z};
        for (int i = 0; i < 9; ++i)
            m[i] = out[i];
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
    }
    // A column a store: readers load columns or pairs of a column, which one store forwards
    // to them and separate lanes' stores cannot.
    float* out = result.GetPtr();
    for (int c = 0; c < 3; ++c)
        _mm_storeu_ps(out + c * 4, _mm_setr_ps(m[c * 3], m[c * 3 + 1], m[c * 3 + 2], 0.0F));
    _mm_storeu_ps(out + 12, _mm_setr_ps(p[0], p[1], p[2], 1.0F));
}

Matrix4x4f GetLocalToWorldMatrix(TransformAccessReadOnly access)
{
    Matrix4x4f result;
    GetLocalToWorldMatrix(access, result);
    return result;
}

Matrix4x4f GetWorldToLocalMatrix(TransformAccessReadOnly access)
{
    // inverse(node) * inverse(parent) * ... * inverse(root), each diag(1/S) R^-1 translate(-T).
    const TransformHierarchy& h = *access.hierarchy;
    Matrix3x3f m;
    m.SetIdentity();
    Vector3f t(0.0F, 0.0F, 0.0F);
    for (int32_t a = int32_t(access.index); a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        const Matrix3x3f inv = InverseRotationScale(trs.localRotation, trs.localScale);
        // A level maps x to T + RS * x, so its inverse maps x to inv * x - inv * T; this is the
        // second term. With T = (10, 0, 0) and scale 2 it is (-5, 0, 0), and world 12 comes back
        // as 6 - 5 = 1.
        const Vector3f invT = inv.MultiplyVector3(-1.0F * XYZ(trs.localPosition));
        // This must come before m takes in the current level: the translation of this inverse
        // passes only through the inverses of the levels below it.
        t = m.MultiplyVector3(invT) + t;
        m = m * inv;
    }
    return ToMatrix4x4(m, t);
}

// Removes the world rotation from the world rotation-scale product, which leaves the scale in the
// node's own axes. Under a parent scaled (2, 1, 1), a child turned 90 degrees about z gets diag(1,
// 2, 1), since its y axis lies along the parent's x.
Matrix3x3f GetWorldScale(TransformAccessReadOnly access)
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix(GetWorldRotation(access), inverseRotation);
    inverseRotation.Transpose();
    return inverseRotation * GetWorldRotationAndScale(access);
}

// The root was applied last on the way to world space, so it is undone first: the recursion climbs
// to the root and each level is undone on the way back. Its depth is that of the node. With a root
// at x = 10 and scale 2 and a child at x = 1, world 12 becomes 1 in the root and then 0 in the
// child.
void InverseTransformPosition(TransformAccessReadOnly access, Vector3f& point)
{
    const TransformHierarchy& h = *access.hierarchy;
    const int32_t parent = h.parentIndices[access.index];
    if (parent != -1)
        InverseTransformPosition(TransformAccessReadOnly(&h, uint32_t(parent)), point);
    const TransformTRS& trs = h.localTransforms[access.index];
    // Translation, rotation and scale are undone in the reverse of the order in which
    // TransformPoint applies them.
    point = Mul(SafeReciprocal(trs.localScale), InverseRotate(trs.localRotation, point - XYZ(trs.localPosition)));
}

// Gives the rotation that a child of this node would have to store to get the given world
// rotation. That is why the node's own scale signs are applied as well, and why the setters pass
// the parent's access, not their own.
void InverseTransformRotation(TransformAccessReadOnly access, Quaternionf& rotation)
{
    const TransformHierarchy& h = *access.hierarchy;
    const int32_t parent = h.parentIndices[access.index];
    if (parent != -1)
        InverseTransformRotation(TransformAccessReadOnly(&h, uint32_t(parent)), rotation);
    const TransformTRS& trs = h.localTransforms[access.index];
    rotation = Mirror(Conjugate(trs.localRotation) * rotation, trs.localScale);
}

// Does the work of the two functions above in a single recursion; SetPosition and SetRotation use
// those, so all three must convert alike.
void InverseTransformPositionAndRotation(TransformAccessReadOnly access, Vector3f& position, Quaternionf& rotation)
{
    const TransformHierarchy& h = *access.hierarchy;
    const int32_t parent = h.parentIndices[access.index];
    if (parent != -1)
        InverseTransformPositionAndRotation(TransformAccessReadOnly(&h, uint32_t(parent)), position, rotation);
    const TransformTRS& trs = h.localTransforms[access.index];
    position = Mul(SafeReciprocal(trs.localScale), InverseRotate(trs.localRotation, position - XYZ(trs.localPosition)));
    rotation = Mirror(Conjugate(trs.localRotation) * rotation, trs.localScale);
}

Vector3f InverseTransformDirection(TransformAccessReadOnly access, const Vector3f& direction, bool applyOwnScaleSign)
{
    const TransformHierarchy& h = *access.hierarchy;
    const int32_t parent = h.parentIndices[access.index];
    // Ancestors always contribute their scale signs; only the node the caller asked about can
    // leave them out. This matches TransformDirection, which skips the sign of the transform's own
    // scale.
    Vector3f d = parent != -1
                     ? InverseTransformDirection(TransformAccessReadOnly(&h, uint32_t(parent)), direction, true)
                     : direction;
    const TransformTRS& trs = h.localTransforms[access.index];
    d = InverseRotate(trs.localRotation, d);
    if (applyOwnScaleSign)
    {
        if (std::signbit(trs.localScale.x))
            d.x = -d.x;
        if (std::signbit(trs.localScale.y))
            d.y = -d.y;
        if (std::signbit(trs.localScale.z))
            d.z = -d.z;
    }
    return d;
}

// Like InverseTransformPosition without the translations, so the length changes with the scales.
// Axes with a scale near zero are left undivided.
Vector3f InverseTransformVector(TransformAccessReadOnly access, const Vector3f& vector)
{
    const TransformHierarchy& h = *access.hierarchy;
    const int32_t parent = h.parentIndices[access.index];
    Vector3f v = parent != -1 ? InverseTransformVector(TransformAccessReadOnly(&h, uint32_t(parent)), vector) : vector;
    const TransformTRS& trs = h.localTransforms[access.index];
    return Mul(SafeReciprocal(trs.localScale), InverseRotate(trs.localRotation, v));
}

Vector3f GetLocalEuler(TransformAccessReadOnly access, math::RotationOrder order)
{
    return TransformMath::QuaternionToEuler(access.hierarchy->localTransforms[access.index].localRotation, order);
}

// Stores a world pose as a local one, keeping only a per-axis scale; any skew in the result is
// dropped, hence lossy. The subtree is marked for the change systems, but no message is sent and
// the block is not queued here; the result tells the caller whether anything changed.
bool SetGlobalMatrixLossy(TransformAccess access, const Vector3f& position, const Quaternionf& rotation,
                          const Matrix3x3f& rotationScale)
{
    TransformHierarchy& h = *access.hierarchy;
    const int32_t parent = h.parentIndices[access.index];
    Vector3f p = position;
    Quaternionf q = rotation;
    if (access.index != 0 && parent != -1)
        InverseTransformPositionAndRotation(TransformAccessReadOnly(&h, uint32_t(parent)), p, q);

    TransformTRS& trs = h.localTransforms[access.index];
    const bool positionChanged = trs.localPosition.x != p.x || trs.localPosition.y != p.y || trs.localPosition.z != p.z;
    trs.localPosition = Vector4f(p, 0.0F);
    // Normalised before the comparison, so that the test is against the value that would be stored
    // and an input of another length is not itself a change.
    q = NormalizeSafe(q);
    const bool rotationChanged = trs.localRotation != q;
    trs.localRotation = q;
    // A rotation also moves the descendants, so the position systems are marked for it too, while
    // a pure move leaves the rotation systems alone.
    if (positionChanged || rotationChanged)
        TransformInternal::MarkSubtreeChanged(access, h.positionChangeSystems |
                                                          (rotationChanged ? h.rotationChangeSystems : 0));

    // L = R(local)^-1 * inverse(parent world rotation-scale) * R(world) * M; its diagonal is the scale.
    Matrix3x3f parentInverse;
    parentInverse.SetIdentity();
    // Walks from the parent up and appends on the right, which gives inverse(parent) * ... *
    // inverse(root).
    if (access.index != 0)
        for (int32_t a = parent; a != -1; a = h.parentIndices[a])
            parentInverse = parentInverse *
                            InverseRotationScale(h.localTransforms[a].localRotation, h.localTransforms[a].localScale);
    Matrix3x3f localInverse, world;
    QuaternionToMatrix(q, localInverse);
    localInverse.Transpose();
    QuaternionToMatrix(NormalizeSafe(rotation), world);
    // With no rotations, a parent scale of 2 and a wanted world scale of 6, the product is 0.5 * 6
    // and the stored local scale becomes 3.
    const Matrix3x3f l = localInverse * parentInverse * world * rotationScale;
    const Vector3f scale(l.Get(0, 0), l.Get(1, 1), l.Get(2, 2));
    const bool scaleChanged = trs.localScale.x != scale.x || trs.localScale.y != scale.y || trs.localScale.z != scale.z;
    trs.localScale = Vector4f(scale, 0.0F);
    // Runs after the new scale is in the slot, and only on a change, as in StoreScale. A scale
    // affects the world pose of the whole subtree, hence the full set of systems.
    if (scaleChanged)
    {
        TransformInternal::OnScaleChangedCalculateTransformType(access);
        TransformInternal::MarkSubtreeChanged(access, h.GetTRSSystems());
    }
    return positionChanged || rotationChanged || scaleChanged;
}

// ---- Transform members

namespace
{
// Without a change dispatch there is nothing to queue into and the call does nothing.
inline void QueueBlock(TransformHierarchy& h)
{
    if (gTransformChangeDispatch != nullptr)
        gTransformChangeDispatch->QueueTransformChangeIfHasChanged(h);
}

// Valid only after IsRootSlot has said no: a parent index of -1 would turn into 4294967295 as an
// unsigned index.
inline TransformAccessReadOnly ParentOf(const TransformAccess& access)
{
    return TransformAccessReadOnly(access.hierarchy, uint32_t(access.hierarchy->parentIndices[access.index]));
}

inline bool IsRootSlot(const TransformAccess& access)
{
    return access.index == 0 || access.hierarchy->parentIndices[access.index] == -1;
}
} // namespace

// Reads the slot in the hierarchy block, not the stored m_LocalPosition, which may be stale. The
// transform must already have a hierarchy, as this and the pose accessors below use the pointer
// without a test.
Vector3f Transform::GetLocalPosition() const
{
    return XYZ(m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localPosition);
}

Quaternionf Transform::GetLocalRotation() const
{
    return m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localRotation;
}

Vector3f Transform::GetLocalScale() const
{
    return XYZ(m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localScale);
}

Vector3f Transform::GetPosition() const
{
    return GetWorldPosition(m_TransformAccess);
}

Quaternionf Transform::GetRotation() const
{
    return GetWorldRotation(m_TransformAccess);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    GetWorldPositionAndRotation(m_TransformAccess, position, rotation);
}

Vector3f Transform::GetLocalEulerAngles(math::RotationOrder order) const
{
    return GetLocalEuler(m_TransformAccess, order);
}

Matrix3x3f Transform::GetWorldScale() const
{
    return ::GetWorldScale(m_TransformAccess);
}

Vector3f Transform::GetWorldScaleLossy() const
{
    // Only the diagonal survives. Under a parent scaled (2, 1, 1), a child turned 45 degrees about
    // z has 1.5, 1.5, 1 on the diagonal and -0.5 beside it, and the -0.5 is lost.
    const Matrix3x3f m = GetWorldScale();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

uint32_t Transform::GetTransformType() const
{
    return CalculateHierarchyTransformType(m_TransformAccess);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    return ::GetLocalToWorldMatrix(m_TransformAccess);
}

void Transform::GetLocalToWorldMatrix(Matrix4x4f& out) const
{
    ::GetLocalToWorldMatrix(m_TransformAccess, out);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    return ::GetWorldToLocalMatrix(m_TransformAccess);
}

// Only the axes are free of scale: the position is the true world one, which the scales of the
// ancestors have already shaped.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    return ToMatrix4x4(m, p);
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    m.Transpose();
    // The inverse of a rotation and translation is the transposed rotation with -R^T * p, so no
    // scale reciprocal is needed and this undoes GetLocalToWorldMatrixNoScale.
    return ToMatrix4x4(m, m.MultiplyVector3(-1.0F * p));
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    Vector3f p = point;
    // Starts at the transform itself, unlike GetWorldPosition, because a point in local space is
    // subject to the transform's own scale and rotation.
    for (int32_t a = int32_t(m_TransformAccess.index); a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        p = XYZ(trs.localPosition) + Rotate(trs.localRotation, Mul(XYZ(trs.localScale), p));
    }
    return p;
}

// A vector has no origin, so the translations are left out while scales and rotations still apply.
Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    Vector3f v = vector;
    for (int32_t a = int32_t(m_TransformAccess.index); a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        v = Rotate(trs.localRotation, Mul(XYZ(trs.localScale), v));
    }
    return v;
}

// Scales act only through their signs, so the length is kept. The transform's own scale takes no
// part at all, not even its sign; each ancestor's signs are applied before its rotation.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    Vector3f d = Rotate(h.localTransforms[m_TransformAccess.index].localRotation, direction);
    for (int32_t a = h.parentIndices[m_TransformAccess.index]; a != -1; a = h.parentIndices[a])
    {
        const TransformTRS& trs = h.localTransforms[a];
        if (std::signbit(trs.localScale.x))
            d.x = -d.x;
        if (std::signbit(trs.localScale.y))
            d.y = -d.y;
        if (std::signbit(trs.localScale.z))
            d.z = -d.z;
        d = Rotate(trs.localRotation, d);
    }
    return d;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    InverseTransformPosition(m_TransformAccess, p);
    return p;
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    return ::InverseTransformVector(m_TransformAccess, vector);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    // Passing false leaves out the transform's own scale signs, which makes this the inverse of
    // TransformDirection.
    return ::InverseTransformDirection(m_TransformAccess, direction, false);
}

Vector3f Transform::TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& offset) const
{
    // The bracket is the offset as a world displacement under the current rotation and scale. For
    // an unrotated root at x = 5 with scale 2, offset 1 spans 7 - 5 = 2, so point 10 gives 8, and
    // with the transform at 8 the offset lands on 10.
    return point - (TransformPoint(offset) - GetPosition());
}

// Writes the slot only when a component differs and reports it; callers mark and notify only on
// true, so setting the same value again costs no messages. A NaN never compares equal and so
// counts as a change each time.
bool Transform::StorePosition(const Vector3f& v)
{
    Vector4f& stored = m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localPosition;
    if (stored.x == v.x && stored.y == v.y && stored.z == v.z)
        return false;
    stored = Vector4f(v, 0.0F);
    return true;
}

// Takes the quaternion as it is; callers normalise first, since Rotate and the inverse walks rely
// on unit length.
bool Transform::StoreRotation(const Quaternionf& q)
{
    Quaternionf& stored = m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localRotation;
    if (stored == q)
        return false;
    stored = q;
    return true;
}

bool Transform::StoreScale(const Vector3f& v)
{
    Vector4f& stored = m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localScale;
    if (stored.x == v.x && stored.y == v.y && stored.z == v.z)
        return false;
    stored = Vector4f(v, 0.0F);
    // The transform type is worked out from the scale, so this must follow the write. Code that
    // writes localScale past this method has to make the same call.
    TransformInternal::OnScaleChangedCalculateTransformType(m_TransformAccess);
    return true;
}

// The common end of the setters, called once the new pose is stored. The subtree is marked in
// every case; with notify false the message and the queueing are left out and messageMask and
// selfHears have no effect.
void Transform::FinishPoseChange(uint32_t systems, uint32_t messageMask, bool notify, bool selfHears)
{
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    TransformInternal::MarkSubtreeChanged(m_TransformAccess, systems);
    if (!notify)
        return;
    SendTransformChangedMask(h, m_TransformAccess.index, messageMask, selfHears);
    QueueBlock(h);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (StorePosition(position))
        FinishPoseChange(m_TransformAccess.hierarchy->positionChangeSystems, kPositionChanged, true);
}

void Transform::SetPosition(const Vector3f& position)
{
    Vector3f p = position;
    // For a root, world and local space are the same and ParentOf would have no valid index.
    if (!IsRootSlot(m_TransformAccess))
        InverseTransformPosition(ParentOf(m_TransformAccess), p);
    if (StorePosition(p))
        FinishPoseChange(m_TransformAccess.hierarchy->positionChangeSystems, kPositionChanged, true);
}

void Transform::SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset)
{
    // The offset is converted with the rotation and scale in force now, so a caller that changes
    // those as well must set them first.
    SetPosition(TransformPointWithLocalOffset(point, offset));
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    // Turning a transform moves its descendants in world space, so the position systems are
    // included although the message names only a rotation.
    if (StoreRotation(NormalizeSafe(rotation)))
        FinishPoseChange(h.positionChangeSystems | h.rotationChangeSystems, kRotationChanged, true);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    Quaternionf q = rotation;
    if (!IsRootSlot(m_TransformAccess))
        InverseTransformRotation(ParentOf(m_TransformAccess), q);
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    if (StoreRotation(NormalizeSafe(q)))
        FinishPoseChange(h.positionChangeSystems | h.rotationChangeSystems, kRotationChanged, true);
}

void Transform::SetLocalEulerAngles(const Vector3f& eulerDegrees, math::RotationOrder order)
{
    // The conversion normalises already; its lanes are compared and stored as they are, never
    // packed into a quaternion through memory on their way.
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    const __m128 q = TransformMath::EulerToUnitLanes(eulerDegrees, order);
    float* stored = h.localTransforms[m_TransformAccess.index].localRotation.GetPtr();
    // Returns early only if all four lanes are equal. The test compares values, not bits, so -0
    // matches 0, while a NaN lane never matches and is always stored.
    if (_mm_movemask_ps(_mm_cmpeq_ps(q, _mm_loadu_ps(stored))) == 0xF)
        return;
    _mm_storeu_ps(stored, q);
    FinishPoseChange(h.positionChangeSystems | h.rotationChangeSystems, kRotationChanged, true);
}

// Turns about an axis given in the parent's space, since the turn is multiplied on the left of the
// local rotation. Axes shorter than about 0.003 (squared length 1e-5) are ignored, as their
// direction is unreliable.
void Transform::RotateAroundLocal(const Vector3f& axis, float radians)
{
    if (SqrMagnitude(axis) <= 1e-5F)
        return;
    const Vector3f n = Normalize(axis);
    const float s = std::sin(radians * 0.5F);
    const Quaternionf q(n.x * s, n.y * s, n.z * s, std::cos(radians * 0.5F));
    SetLocalRotation(q * GetLocalRotation());
}

// Packs axis and angle into one vector whose length is the absolute angle; a negative angle
// reverses the direction, which comes to the same turn. An axis of almost no length gives the
// identity, and SetRotation still runs with the current world rotation.
void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    const float sqr = SqrMagnitude(worldAxis);
    const Vector3f v = sqr > 1e-30F ? worldAxis * (radians / std::sqrt(sqr)) : Vector3f(0.0F, 0.0F, 0.0F);
    const float length = Magnitude(v);
    Quaternionf turn(0.0F, 0.0F, 0.0F, 1.0F);
    if (length > 0.0F)
    {
        // Dividing by the length here normalises v and applies the half-angle sine in one factor.
        const float s = std::sin(length * 0.5F) / length;
        turn = Quaternionf(v.x * s, v.y * s, v.z * s, std::cos(length * 0.5F));
    }
    SetRotation(turn * GetRotation());
}

// Sends all three flags for a scale alone, because a scale can shift the world position, rotation
// and scale of everything below.
void Transform::SetLocalScale(const Vector3f& scale)
{
    if (StoreScale(scale))
        FinishPoseChange(m_TransformAccess.hierarchy->GetTRSSystems(),
                         kPositionChanged | kRotationChanged | kScaleChanged, true);
}

void Transform::StoreLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation, bool selfHears)
{
    // Both values are stored before the single FinishPoseChange, so receivers see the complete
    // pose and get one message. The two results are kept in variables so that a changed position
    // cannot short-circuit the rotation write.
    const bool positionChanged = StorePosition(position);
    const bool rotationChanged = StoreRotation(NormalizeSafe(rotation));
    if (!positionChanged && !rotationChanged)
        return;
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    // The systems are narrowed to what changed, but the message carries both flags even if only
    // one of the two did.
    FinishPoseChange(h.positionChangeSystems | (rotationChanged ? h.rotationChangeSystems : 0),
                     kPositionChanged | kRotationChanged, true, selfHears);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f p = position;
    Quaternionf q = rotation;
    if (!IsRootSlot(m_TransformAccess))
        InverseTransformPositionAndRotation(ParentOf(m_TransformAccess), p, q);
    StoreLocalPositionAndRotation(p, q);
}

float Transform::SetPositionXYAndRotation(float x, float y, const Quaternionf& rotation)
{
    if (!IsRootSlot(m_TransformAccess))
    {
        // The world z is read before the write and passed back in, so that only x and y move. The
        // parent conversion needs all three components even though z stays.
        const float z = GetPosition().z;
        SetPositionAndRotation(Vector3f(x, y, z), rotation);
        return z;
    }
    // A root's world pose is its local one.
    const float z = m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localPosition.z;
    StoreLocalPositionAndRotation(Vector3f(x, y, z), rotation);
    return z;
}

float Transform::SetPositionXYAndRotationBy(const Tavlo::Component& writer, float x, float y,
                                            const Quaternionf& rotation)
{
    // The shortcut needs a root, whose world pose is its local one, and no change receiver other
    // than the writer. Otherwise the ordinary path runs and the writer hears its own change.
    if (!IsRootSlot(m_TransformAccess) || HasChangeReceiverBesides(writer))
        return SetPositionXYAndRotation(x, y, rotation);
    const float z = m_TransformAccess.hierarchy->localTransforms[m_TransformAccess.index].localPosition.z;
    // The false keeps the message from the transform's own receivers; the subtree is still marked
    // and the block still queued.
    StoreLocalPositionAndRotation(Vector3f(x, y, z), rotation, false);
    return z;
}

// Writes all three parts and marks as it goes, but sends one message and queues once at the end,
// so receivers never see a half-written pose.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    const bool positionChanged = StorePosition(position);
    const bool rotationChanged = StoreRotation(NormalizeSafe(rotation));
    if (positionChanged || rotationChanged)
        TransformInternal::MarkSubtreeChanged(m_TransformAccess, h.positionChangeSystems |
                                                                     (rotationChanged ? h.rotationChangeSystems : 0));
    const bool scaleChanged = StoreScale(scale);
    // Marks again after the scale write, this time for the full set of systems; the first marking
    // covers only position and rotation.
    if (scaleChanged)
        TransformInternal::MarkSubtreeChanged(m_TransformAccess, h.GetTRSSystems());
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return;
    SendTransformChangedMask(h, m_TransformAccess.index,
                             scaleChanged ? (kPositionChanged | kRotationChanged | kScaleChanged)
                                          : (kPositionChanged | kRotationChanged));
    QueueBlock(h);
}

// Marks the systems but sends no message; the change is left in pendingChangeBits for this slot
// alone, not for its descendants. Unlike StorePosition it stores w as given, though w takes no
// part in the comparison.
void Transform::SetLocalPositionWithoutNotification(const Vector4f& position)
{
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    Vector4f& stored = h.localTransforms[m_TransformAccess.index].localPosition;
    if (stored.x == position.x && stored.y == position.y && stored.z == position.z)
        return;
    stored = position;
    FinishPoseChange(h.positionChangeSystems, 0, false);
    h.pendingChangeBits[m_TransformAccess.index] |= kPositionChanged;
}

// Batch form of SetLocalPositionWithoutNotification. Positions are packed four floats per
// transform, and work goes in chunks of 64 so that the access array fits on the stack: 130
// transforms take chunks of 64, 64 and 2. A transform listed twice ends with its later position,
// because the first loop gathers slots, not poses.
void Transform::SetLocalPositionsWithoutNotification(Transform* const* transforms, const float* positions, size_t count)
{
    constexpr size_t kChunk = 64;
    TransformAccess accesses[kChunk];
    for (size_t first = 0; first < count; first += kChunk)
    {
        const size_t end = std::min(count, first + kChunk);
        // Each transform's slot is looked up before any is written, so that the reads of
        // transforms and poses scattered in memory wait for memory together, not one by one.
        for (size_t i = first; i < end; ++i)
        {
            const TransformAccess access = transforms[i]->m_TransformAccess;
            accesses[i - first] = access;
            __builtin_prefetch(&access.hierarchy->localTransforms[access.index], 1);
        }
        // Has no increment: the inner loop advances i over a run of neighbours in one hierarchy,
        // and the next round reloads the locals for the following one. Any order of transforms
        // works, but grouping them by hierarchy means fewer reloads.
        for (size_t i = first; i < end;)
        {
            TransformHierarchy& h = *accesses[i - first].hierarchy;
            // Held in locals: the byte stores below may alias the hierarchy's fields.
            TransformTRS* const locals = h.localTransforms;
            uint8_t* const pending = h.pendingChangeBits;
            uint32_t* const changed = h.systemChanged;
            const uint32_t* const interested = h.systemInterested;
            const uint32_t* const deepChildCount = h.deepChildCount;
            const uint32_t systems = h.positionChangeSystems;
            uint32_t combined = 0;
            for (; i < end && accesses[i - first].hierarchy == &h; ++i)
            {
                const TransformAccess access = accesses[i - first];
                const float* p = positions + 4 * i;
                Vector4f& stored = locals[access.index].localPosition;
                // An unchanged position gets neither system marks nor a pending bit, as in the
                // single form.
                if (stored.x == p[0] && stored.y == p[1] && stored.z == p[2])
                    continue;
                stored = Vector4f(p);
                // The count includes the node itself, so 1 means no descendants and the general
                // subtree walk can be skipped.
                if (deepChildCount[access.index] == 1)
                {
                    // A leaf's subtree is itself.
                    const uint32_t bits = systems & interested[access.index];
                    changed[access.index] |= bits;
                    combined |= bits;
                }
                else
                    TransformInternal::MarkSubtreeChanged(access, systems);
                pending[access.index] |= kPositionChanged;
            }
            // Holds the bits of the leaf branch only, gathered over the run and merged once. The
            // or keeps bits that were already set.
            h.combinedSystemChanged |= combined;
        }
    }
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    if (!StoreRotation(NormalizeSafe(rotation)))
        return;
    FinishPoseChange(h.positionChangeSystems | h.rotationChangeSystems, 0, false);
    // Reached only after a real change, so a repeated rotation leaves the pending bits alone.
    h.pendingChangeBits[m_TransformAccess.index] |= kRotationChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    TransformHierarchy& h = *m_TransformAccess.hierarchy;
    if (!StoreScale(scale))
        return;
    FinishPoseChange(h.GetTRSSystems(), 0, false);
    // Records only the scale flag, although the systems marked are the full set and SetLocalScale
    // would send all three flags.
    h.pendingChangeBits[m_TransformAccess.index] |= kScaleChanged;
}

// The world-space variants from here on mark the systems but set no pending bit, unlike the local
// ones above, so the change leaves no trace for a later message.
void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    Vector3f p = position;
    if (!IsRootSlot(m_TransformAccess))
        InverseTransformPosition(ParentOf(m_TransformAccess), p);
    if (StorePosition(p))
        FinishPoseChange(m_TransformAccess.hierarchy->positionChangeSystems, 0, false);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    Quaternionf q = rotation;
    // The conversion must precede NormalizeSafe below, since its products add rounding error to
    // the length.
    if (!IsRootSlot(m_TransformAccess))
        InverseTransformRotation(ParentOf(m_TransformAccess), q);
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    if (StoreRotation(NormalizeSafe(q)))
        FinishPoseChange(h.positionChangeSystems | h.rotationChangeSystems, 0, false);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f p = position;
    Quaternionf q = rotation;
    if (!IsRootSlot(m_TransformAccess))
        InverseTransformPositionAndRotation(ParentOf(m_TransformAccess), p, q);
    // Both stores run before the test, so neither write depends on the other's outcome.
    const bool positionChanged = StorePosition(p);
    const bool rotationChanged = StoreRotation(NormalizeSafe(q));
    if (!positionChanged && !rotationChanged)
        return;
    const TransformHierarchy& h = *m_TransformAccess.hierarchy;
    FinishPoseChange(h.positionChangeSystems | (rotationChanged ? h.rotationChangeSystems : 0), 0, false);
}
