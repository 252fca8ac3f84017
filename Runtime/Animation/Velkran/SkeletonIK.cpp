/*
 * Converts skeleton poses between local and global space, reads and writes joint rotations as
 * three limit-scaled values, and solves limbs analytically on top of both. The solvers share one
 * pattern: read global positions, change a rotation in one space, carry it to the other with the
 * chain conversions, then blend the local rotation with the one saved at entry. Local rotations
 * are the result, while the global pose is scratch that goes stale as soon as a local is blended.
 * A caller that runs one solver after another therefore has to refresh the chain's globals
 * wherever the next one reads them on entry.
 */
#include "Runtime/Animation/Velkran/SkeletonIK.h"

#include <cmath>

namespace velkran
{
namespace skeleton
{
namespace
{
// Sizes the stack buffers that hold a chain. A longer chain is cut at its upper end, the nodes
// near stopIndex, so callers need chains of at most 256 nodes.
constexpr int kMaxChain = 256;

int Parent(const Skeleton& skeleton, int node)
{
    return skeleton.m_Node[size_t(node)].m_ParentId;
}

const math::Axes* NodeAxes(const Skeleton& skeleton, int node)
{
    const int axes = skeleton.m_Node[size_t(node)].m_AxesId;
    return axes == -1 ? nullptr : &skeleton.m_AxesArray[size_t(axes)];
}

Quaternionf AxesQ(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The chain from index up to stopIndex or a root, child first.
int Chain(const Skeleton& skeleton, int index, int stopIndex, int (&chain)[kMaxChain])
{
    // An index of -1 gives length 0, which makes the conversion loops do nothing; index equal to
    // stopIndex gives just that node. A stopIndex that is no ancestor of index lets the walk run
    // on to the root.
    int length = 0;
    for (int n = index; n != -1 && length < kMaxChain; n = Parent(skeleton, n))
    {
        chain[length++] = n;
        if (n == stopIndex)
            break;
    }
    return length;
}

// The shortest turn from u onto v, unnormalised: (u x v, |u||v| + u.v).
Quaternionf Arc(const Vector3f& u, const Vector3f& v)
{
    // The pair is 2|u||v|cos(t/2) times the unit quaternion for the angle t between u and v, so
    // normalising it is enough and no trigonometry is needed. For u = (1,0,0) and v = (0,1,0) it
    // is (0,0,1,1), a quarter turn about z. Opposite or zero vectors give a zero quaternion, which
    // has no direction to normalise.
    const Vector3f axis = Cross(u, v);
    return Quaternionf(axis.x, axis.y, axis.z, std::sqrt(SqrMagnitude(u) * SqrMagnitude(v)) + Dot(u, v));
}

Vector3f XAxis(const Quaternionf& q)
{
    return RotateVectorByQuat(q, Vector3f(1.0f, 0.0f, 0.0f));
}

// -1 or 1 by the sign bit, without a branch (an angle's sign changes from call to call).
float Sign(float v)
{
    // Zero counts as positive and -0 as negative, so the result is never 0 and multiplying by it
    // twice restores a value.
    return std::copysign(1.0f, v);
}

float TangentRatio(float v, float w)
{
    // A w within 1e-6 of zero, a half turn, is replaced by +1e-6: the ratio stays finite and takes
    // v's sign, and 0 / 0 becomes 0.
    return v / (std::fabs(w) < 1e-6f ? 1e-6f : w);
}

Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float w)
{
    // Blends by component and leaves the result unnormalised. Callers normalise it, and first put
    // both ends on the same side with Align, or the blend could take the long way round.
    return Quaternionf(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, a.w + (b.w - a.w) * w);
}

// The angle of a half-angle tangent, for a wanted axis only (the others read 0 and cost nothing).
float Angle(uint32_t wanted, uint32_t axis, float tangent)
{
    return (wanted & axis) != 0 ? 2.0f * std::atan(tangent) : 0.0f;
}

// q with its sign flipped when it lies on the other side of reference.
Quaternionf Align(const Quaternionf& q, const Quaternionf& reference)
{
    // q and -q are the same rotation, so flipping changes only the path that a later Lerp takes.
    return Dot(q, reference) < 0.0f ? -q : q;
}
} // namespace

float LimitProject(float angle, float minimum, float maximum)
{
    // Each side is scaled by its own limit: with limits -0.5 and 2, an angle of -0.25 reads -0.5
    // and an angle of 1 reads 0.5. Nothing is clamped, so 3 reads 1.5.
    if (angle < 0.0f)
        return minimum < 0.0f ? angle / -minimum : (minimum > 0.0f ? angle : 0.0f);
    return maximum > 0.0f ? angle / maximum : (maximum < 0.0f ? angle : 0.0f);
}

float LimitUnproject(float value, float minimum, float maximum)
{
    // Undoes LimitProject side by side: with a minimum of -0.5, the value -0.5 gives back -0.25.
    // Under a zero limit both directions give 0, so an angle on that side does not survive the
    // round trip.
    if (value < 0.0f)
        return minimum < 0.0f ? value * -minimum : (minimum > 0.0f ? value : 0.0f);
    return maximum > 0.0f ? value * maximum : (maximum < 0.0f ? value : 0.0f);
}

Quaternionf RotationXYZ(const Vector3f& angles)
{
    const float cx = std::cos(angles.x * 0.5f), sx = std::sin(angles.x * 0.5f);
    const float cy = std::cos(angles.y * 0.5f), sy = std::sin(angles.y * 0.5f);
    const float cz = std::cos(angles.z * 0.5f), sz = std::sin(angles.z * 0.5f);
    // This is qz * qy * qx multiplied out; the type 3 split in SkeletonGetDoF inverts exactly this
    // order, so the two have to change together.
    return Quaternionf(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                       cx * cy * cz + sx * sy * sz);
}

float HalfTangent(float angle)
{
    // A zero angle (a degree of freedom a bone lacks, or a muscle at rest) is its own tangent, sign
    // and all: the wrap and the tangent below give the same +0 or -0.
    if (angle == 0.0f)
        return angle;
    const float kPi = 3.14159265f;
    // Shifting by pi before whole turns are dropped centres the result on zero. For 3pi/2 the
    // shifted value is 5pi/2, one turn less is pi/2, and minus pi gives -pi/2: the same rotation
    // the short way, with a half-angle tangent of -1.
    const float shifted = std::fabs(angle) + kPi;
    const float wrapped = Sign(angle) * ((shifted - std::trunc(shifted / (2.0f * kPi)) * 2.0f * kPi) - kPi);
    float half = wrapped * 0.5f;
    // The tangent has its pole at pi/2 and changes sign beyond it. Stopping just short keeps a
    // half turn finite, at a magnitude of about a million.
    half = half > 1.5707954f ? 1.5707954f : (half < -1.5707954f ? -1.5707954f : half);
    return std::tan(half);
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global, int index,
                               int stopIndex)
{
    int chain[kMaxChain];
    // The chain is stored child first, so it is walked backwards: each product needs the parent's
    // global, which the step before has just written.
    for (int i = Chain(skeleton, index, stopIndex, chain) - 1; i >= 0; --i)
    {
        const int n = chain[i], parent = Parent(skeleton, n);
        global.m_X[size_t(n)] =
            parent == -1 ? local.m_X[size_t(n)] : animation::Compose(global.m_X[size_t(parent)], local.m_X[size_t(n)]);
    }
}

void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local, int index,
                              int stopIndex)
{
    int chain[kMaxChain];
    const int length = Chain(skeleton, index, stopIndex, chain);
    // Each step reads only globals. Going child first means a parent's global is read before that
    // parent is written, which matters if both references name the same pose.
    for (int i = 0; i < length; ++i)
    {
        const int n = chain[i], parent = Parent(skeleton, n);
        local.m_X[size_t(n)] = parent == -1
                                   ? global.m_X[size_t(n)]
                                   : animation::InverseComposeScaled(global.m_X[size_t(parent)], global.m_X[size_t(n)]);
    }
}

void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global, int index,
                                int stopIndex)
{
    int chain[kMaxChain];
    for (int i = Chain(skeleton, index, stopIndex, chain) - 1; i >= 0; --i)
    {
        const int n = chain[i], parent = Parent(skeleton, n);
        // Only q is written; the global translation and scale keep their old values, so positions
        // below a changed joint are not brought up to date. Normalising at each link stops
        // rounding errors from growing along the chain.
        global.m_X[size_t(n)].q = parent == -1
                                      ? local.m_X[size_t(n)].q
                                      : animation::NormalizeFast(global.m_X[size_t(parent)].q * local.m_X[size_t(n)].q);
    }
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local, int index,
                               int stopIndex)
{
    int chain[kMaxChain];
    const int length = Chain(skeleton, index, stopIndex, chain);
    for (int i = 0; i < length; ++i)
    {
        const int n = chain[i], parent = Parent(skeleton, n);
        // The conjugate serves as the inverse, which holds only for unit quaternions, so the
        // global rotations must come in normalised.
        local.m_X[size_t(n)].q =
            parent == -1 ? global.m_X[size_t(n)].q
                         : animation::NormalizeFast(Conjugate(global.m_X[size_t(parent)].q) * global.m_X[size_t(n)].q);
    }
}

Vector3f SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPoseX& pose, int index)
{
    return SkeletonGetDoF(skeleton, pose, index, kDoFAll);
}

Vector3f SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPoseX& pose, int index, uint32_t wanted)
{
    const Quaternionf& q = pose.m_X[size_t(index)].q;
    const math::Axes* axes = NodeAxes(skeleton, index);
    // Without axes there are no limits or signs to apply, and x/w, y/w, z/w are returned as they
    // are. SkeletonSetDoF rebuilds the rotation from them by setting w to 1 and normalising.
    if (axes == nullptr)
        return Vector3f((wanted & kDoFX) != 0 ? TangentRatio(q.x, q.w) : 0.0f,
                        (wanted & kDoFY) != 0 ? TangentRatio(q.y, q.w) : 0.0f,
                        (wanted & kDoFZ) != 0 ? TangentRatio(q.z, q.w) : 0.0f);
    // Takes the rotation out of the pre and post frames, the reverse of the last line of
    // SkeletonSetDoF. A joint at its axes' zero pose gives the identity here.
    const Quaternionf qa = animation::NormalizeFast(Conjugate(AxesQ(axes->m_PreQ)) * q * AxesQ(axes->m_PostQ));
    const Vector3f sgn(Sign(axes->m_Sgn.x), Sign(axes->m_Sgn.y), Sign(axes->m_Sgn.z));
    // Dividing by w makes q and -q read alike.
    const Vector3f v(TangentRatio(qa.x, qa.w), TangentRatio(qa.y, qa.w), TangentRatio(qa.z, qa.w));
    Vector3f angles;
    if (axes->m_Type == 1 || axes->m_Type == 2)
    {
        // Types 1 and 2 combine a twist about x with a swing in y and z: type 1 twists first, type
        // 2 swings first. Dividing by 1 + x*x undoes the mixing that SkeletonSetDoF writes. For
        // type 1, tangents (1, 0.5, 0) are written as (1, 0.5, -0.5); here d is 2, y is (0.5 +
        // 0.5) / 2 = 0.5 and z is (0.5 - 0.5) / 2 = 0.
        const float d = 1.0f + v.x * v.x;
        const float y = axes->m_Type == 1 ? (v.y - v.z * v.x) / d : (v.y + v.z * v.x) / d;
        const float z = axes->m_Type == 1 ? (v.y * v.x + v.z) / d : (v.z - v.y * v.x) / d;
        angles = Vector3f(Angle(wanted, kDoFX, sgn.x * v.x), Angle(wanted, kDoFY, sgn.y * y),
                          Angle(wanted, kDoFZ, sgn.z * z));
    }
    else if (axes->m_Type == 3)
    {
        const float x = qa.x, y = qa.y, z = qa.z, w = qa.w;
        // s is minus the sine of the y angle. The signs in m_Sgn play no part for type 3.
        const float s = 2.0f * x * z - 2.0f * w * y;
        if (s * s < 0.99999595f)
            angles = Vector3f(std::atan2(2.0f * y * z + 2.0f * w * x, w * w - x * x - y * y + z * z), -std::asin(s),
                              std::atan2(2.0f * w * z + 2.0f * x * y, w * w + x * x - y * y - z * z));
        else
        {
            // With y within about 0.12 degrees of a quarter turn, x and z turn about the same line
            // and cannot be told apart. z is set to 0 and x takes their combined turn.
            const float wz = 2.0f * w * z, zx = 2.0f * z * x, wy = 2.0f * w * y, xy = 2.0f * x * y;
            // Rounding can push s slightly past 1 in magnitude, where asin would return NaN.
            const float clamped = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
            angles = Vector3f(std::atan2(2.0f * (wz * zx + wy * xy), wy * wy + wz * wz - zx * zx - xy * xy),
                              -std::asin(clamped), 0.0f);
        }
    }
    else
        angles = Vector3f(Angle(wanted, kDoFX, sgn.x * v.x), Angle(wanted, kDoFY, sgn.y * v.y),
                          Angle(wanted, kDoFZ, sgn.z * v.z));
    const math::Limit& limit = axes->m_Limit;
    // The angles become fractions of their limits only here, after the split, since the split
    // needs true angles.
    return Vector3f((wanted & kDoFX) != 0 ? LimitProject(angles.x, limit.m_Min.x, limit.m_Max.x) : 0.0f,
                    (wanted & kDoFY) != 0 ? LimitProject(angles.y, limit.m_Min.y, limit.m_Max.y) : 0.0f,
                    (wanted & kDoFZ) != 0 ? LimitProject(angles.z, limit.m_Min.z, limit.m_Max.z) : 0.0f);
}

void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPoseX& pose, const Vector3f& dof, int index)
{
    Quaternionf& q = pose.m_X[size_t(index)].q;
    const math::Axes* axes = NodeAxes(skeleton, index);
    if (axes == nullptr)
    {
        q = animation::NormalizeFast(Quaternionf(dof.x, dof.y, dof.z, 1.0f));
        return;
    }
    Quaternionf qa;
    if (axes->m_Type == 3)
    {
        // Type 3 takes the values as radians, without limits or signs. That is the form
        // SkeletonGetDoF returns for axes with a positive minimum and a negative maximum.
        qa = RotationXYZ(dof);
    }
    else
    {
        const math::Limit& limit = axes->m_Limit;
        // Runs SkeletonGetDoF's steps backwards: value to angle, angle to half-angle tangent, then
        // sign. A value of 0.5 under a maximum of pi/2 is an angle of pi/4, whose half-angle
        // tangent is about 0.414.
        const Vector3f t(Sign(axes->m_Sgn.x) * HalfTangent(LimitUnproject(dof.x, limit.m_Min.x, limit.m_Max.x)),
                         Sign(axes->m_Sgn.y) * HalfTangent(LimitUnproject(dof.y, limit.m_Min.y, limit.m_Max.y)),
                         Sign(axes->m_Sgn.z) * HalfTangent(LimitUnproject(dof.z, limit.m_Min.z, limit.m_Max.z)));
        // These are the products of the swing (0, y, z, 1) and the twist (x, 0, 0, 1), swing on
        // the left for type 1 and twist on the left for type 2. In both orders w comes out as 1.
        if (axes->m_Type == 1)
            qa = Quaternionf(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f);
        else if (axes->m_Type == 2)
            qa = Quaternionf(t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1.0f);
        else
            qa = Quaternionf(t.x, t.y, t.z, 1.0f);
        qa = animation::NormalizeFast(qa);
    }
    q = animation::NormalizeFast(AxesQ(axes->m_PreQ) * qa * Conjugate(AxesQ(axes->m_PostQ)));
}

void SkeletonAlign(const Skeleton& skeleton, const Quaternionf& refQ, Quaternionf& q, int index)
{
    const math::Axes* axes = NodeAxes(skeleton, index);
    if (axes == nullptr)
        return;
    const Quaternionf post = AxesQ(axes->m_PostQ);
    // Only the directions of the two bone axes are compared. Any difference in twist about the
    // bone is left in q.
    const Vector3f a = XAxis(animation::NormalizeFast(refQ * post));
    const Vector3f b = XAxis(animation::NormalizeFast(q * post));
    const Quaternionf arc = Arc(b, a);
    // Opposite (or zero) directions have no shortest turn: the arc is zero and would zero q.
    if (SqrMagnitude(arc) < 1e-30f)
        return;
    // The arc was measured between directions that q has already rotated, so it goes on the left.
    q = animation::NormalizeFast(arc * q);
}

void SkeletonAlign(const Skeleton& skeleton, const SkeletonPoseX& refPose, SkeletonPoseX& pose, int index)
{
    SkeletonAlign(skeleton, refPose.m_X[size_t(index)].q, pose.m_X[size_t(index)].q, index);
}

Vector3f SkeletonNodeEndPoint(const Skeleton& skeleton, int index, const SkeletonPoseX& global)
{
    const animation::xform& x = global.m_X[size_t(index)];
    const math::Axes* axes = NodeAxes(skeleton, index);
    // Without axes the bone has no length: its end is its start.
    if (axes == nullptr)
        return x.t;
    // The bone is built in the node's own space, so scale has to be applied before the global
    // rotation and translation.
    const Vector3f bone = XAxis(AxesQ(axes->m_PostQ)) * axes->m_Length;
    return x.t + RotateVectorByQuat(x.q, Scale(x.s, bone));
}

namespace
{
// The rotation whose matrix has columns x, y, z (an orthonormal frame), largest diagonal first.
Quaternionf FrameToQuaternion(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Quaternionf q;
    // The branches pick the component whose t is at least 1, so the vector that is normalised is
    // never near zero. Each entry is four times the chosen component times its own, and
    // normalising removes the shared factor. The identity frame gives t = 4 and (0,0,0,4), which
    // becomes (0,0,0,1).
    if (x.x >= 0.0f)
    {
        if (y.y + z.z >= 0.0f)
        {
            const float t = 1.0f + x.x + y.y + z.z;
            q = Quaternionf(y.z - z.y, z.x - x.z, x.y - y.x, t);
        }
        else
        {
            const float t = 1.0f + x.x - y.y - z.z;
            q = Quaternionf(t, x.y + y.x, z.x + x.z, y.z - z.y);
        }
    }
    else if (y.y - z.z >= 0.0f)
    {
        const float t = 1.0f - x.x + y.y - z.z;
        q = Quaternionf(x.y + y.x, t, y.z + z.y, z.x - x.z);
    }
    else
    {
        const float t = 1.0f - x.x - y.y + z.z;
        q = Quaternionf(z.x + x.z, y.z + z.y, t, x.y - y.x);
    }
    return animation::NormalizeFast(q);
}

Vector3f ForcedAxis(int force)
{
    switch (force)
    {
    case 1:
        return Vector3f(1.0f, 0.0f, 0.0f);
    case 2:
        return Vector3f(0.0f, 1.0f, 0.0f);
    case 3:
        return Vector3f(0.0f, 0.0f, 1.0f);
    case -1:
        return Vector3f(-1.0f, 0.0f, 0.0f);
    case -2:
        return Vector3f(0.0f, -1.0f, 0.0f);
    // Takes -3 and every value not listed above. SetupAxes does not call this for 0, which there
    // means that no axis is forced.
    default:
        return Vector3f(0.0f, 0.0f, -1.0f);
    }
}
} // namespace

void SetupAxes(Skeleton& skeleton, const SkeletonPoseX& global, const math::SetupAxesInfo& info, int index,
               int childIndex, bool left, float len)
{
    const int axesId = skeleton.m_Node[size_t(index)].m_AxesId;
    if (axesId == -1)
        return;
    math::Axes& axes = skeleton.m_AxesArray[size_t(axesId)];
    const animation::xform& g = global.m_X[size_t(index)];
    const int parent = Parent(skeleton, index);
    const Quaternionf qn = g.q;
    // A root has no parent rotation to remove, so the identity stands in.
    const Quaternionf qp = parent == -1 ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : global.m_X[size_t(parent)].q;

    const float kDegrees = 0.017453292f;
    axes.m_Limit.m_Min = math::float3(info.m_Min.x * kDegrees, info.m_Min.y * kDegrees, info.m_Min.z * kDegrees);
    axes.m_Limit.m_Max = math::float3(info.m_Max.x * kDegrees, info.m_Max.y * kDegrees, info.m_Max.z * kDegrees);
    // A right-side joint mirrors the left-side table.
    const float mirror = left ? 1.0f : -1.0f;
    axes.m_Sgn = math::float3(info.m_Sgn.x * mirror, info.m_Sgn.y, info.m_Sgn.z * mirror);
    axes.m_Type = uint32_t(info.m_Type);
    axes.m_Length = 1.0f;
    // Negating w alone gives minus the conjugate, which is the inverse rotation, so the right side
    // turns the opposite way.
    const Quaternionf pre(info.m_PreQ.x, info.m_PreQ.y, info.m_PreQ.z, info.m_PreQ.w * mirror);

    const Vector3f main(info.m_MainAxis.x, info.m_MainAxis.y, info.m_MainAxis.z);
    Vector3f x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
    float frameLength = 1.0f;
    if (childIndex != -1)
    {
        // A negative len turns x away from the child, while the length below stays positive
        // through the magnitude and fabs.
        const Vector3f d = (global.m_X[size_t(childIndex)].t - g.t) * len;
        const float length = Magnitude(d);
        const Vector3f side = Cross(main, d);
        // A child on top of the node, or one straight along the main axis, gives no perpendicular
        // for y. The frame then stays on the global axes with length 1.
        if (length > 1e-30f && Magnitude(side) > 1e-30f)
        {
            x = d / length;
            y = Normalize(side);
            z = Cross(x, y);
            frameLength = length;
        }
    }
    // A forced axis replaces the frame's directions but keeps the length found from the child. One
    // parallel to the main axis is skipped and leaves the earlier frame.
    if (info.m_ForceAxis != 0)
    {
        const Vector3f f = ForcedAxis(info.m_ForceAxis);
        const Vector3f side = Cross(main, f);
        if (Magnitude(side) > 1e-30f)
        {
            x = f;
            y = Normalize(side);
            z = Cross(f, y);
        }
    }
    // frameLength already carries len once when it comes from the child, so with len at 1 or -1
    // the result is the plain distance to the child.
    axes.m_Length = std::fabs(len) * frameLength;
    const Quaternionf r = FrameToQuaternion(x, y, z);
    // Chosen so that qn * post equals r: the post-rotation carries the node's global rotation onto
    // the frame. With an identity row pre-rotation, the reference pose itself then reads as three
    // zero degrees of freedom.
    const Quaternionf post = animation::NormalizeFast(Conjugate(qn) * r);
    const Quaternionf preQ = animation::NormalizeFast(Conjugate(qp) * pre * r);
    axes.m_PostQ = math::float4(post.x, post.y, post.z, post.w);
    axes.m_PreQ = math::float4(preQ.x, preQ.y, preQ.z, preQ.w);
}

void Skeleton2BoneAdjustLength(const Skeleton&, int a, int b, int c, const Vector3f& goal, float range,
                               SkeletonPoseX& local, SkeletonPoseX& global)
{
    const Vector3f& ta = global.m_X[size_t(a)].t;
    const Vector3f& tb = global.m_X[size_t(b)].t;
    const Vector3f& tc = global.m_X[size_t(c)].t;
    // The goal's distance as a fraction of the limb's present length, measured along both bones
    // and not straight from a to c.
    const float reach = Magnitude(goal - ta) / (Magnitude(tc - tb) + Magnitude(tb - ta));
    if (!((1.0f - range) < reach))
        return;
    // Runs from 0 at 1 - range to 1 at 1 + range. With range 0.1 and the goal exactly at full
    // length, e is 0.5 and k is 1 + 0.1 * 0.25 = 1.025.
    float e = (reach - (1.0f - range)) / (2.0f * range);
    e = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
    const float k = 1.0f + range * e * e;
    // Only the local offsets grow; the global pose still holds the old positions. Skeleton2BoneIK
    // recomputes b to c from the locals before it measures, so it picks the new lengths up.
    local.m_X[size_t(b)].t = local.m_X[size_t(b)].t * k;
    local.m_X[size_t(c)].t = local.m_X[size_t(c)].t * k;
}

void Skeleton2BoneIK(const Skeleton& skeleton, int a, int b, int c, const Vector3f& goal, float weight,
                     SkeletonPoseX& local, SkeletonPoseX& global)
{
    // Saved before the joints are altered, since the weight blends from these at the end.
    const Quaternionf qa0 = local.m_X[size_t(a)].q;
    const Quaternionf qb0 = local.m_X[size_t(b)].q;
    // The middle joint keeps its first degree of freedom and most of its bend, loses the second.
    const Vector3f dof = SkeletonGetDoF(skeleton, local, b);
    SkeletonSetDoF(skeleton, local, Vector3f(dof.x, 0.0f, dof.z * 0.9f), b);
    SkeletonPoseComputeGlobal(skeleton, local, global, c, b);

    const Vector3f ta = global.m_X[size_t(a)].t, tb = global.m_X[size_t(b)].t, tc = global.m_X[size_t(c)].t;
    const float l1 = Magnitude(tb - ta), l2 = Magnitude(tc - tb);
    const float dc = Magnitude(tc - ta), dg = Magnitude(goal - ta);
    auto interiorCos = [&](float d)
    {
        // The law of cosines for the angle at the middle joint. A goal beyond l1 + l2 falls below
        // -1 and is read as a straight limb.
        const float cosine = (l1 * l1 + l2 * l2 - d * d) / (l1 * l2) / 2.0f;
        // A zero length gives no number, read as fully open.
        return !(cosine >= -1.0f) ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    };
    // How much further the middle joint has to fold; negative opens it. With both bones of length
    // 1, an end at distance sqrt(2) is open 90 degrees and a goal at distance 1 needs 60, so delta
    // is 30 degrees.
    const float delta = std::acos(interiorCos(dc)) - std::acos(interiorCos(dg));
    Vector3f bendAxis = Cross(tb - ta, tc - tb);
    float axisLength = Magnitude(bendAxis);
    // Upper and lower bones in line: the middle joint bends about its own bend axis (z of its
    // axes frame) where that stands across the limb, else the limb only aims.
    if (!(axisLength > 1e-6f * l1 * l2))
    {
        const math::Axes* axes = NodeAxes(skeleton, b);
        const Quaternionf frame =
            global.m_X[size_t(b)].q * (axes != nullptr ? AxesQ(axes->m_PostQ) : Quaternionf(0, 0, 0, 1));
        const Vector3f z = RotateVectorByQuat(frame, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f limb = tc - ta;
        // Takes out the part of z that lies along the limb, since turning about the limb would not
        // change its reach.
        bendAxis = z - limb * (Dot(z, limb) / (SqrMagnitude(limb) > 0.0f ? SqrMagnitude(limb) : 1.0f));
        axisLength = Magnitude(bendAxis);
    }
    if (axisLength > 1e-6f)
    {
        const Vector3f n = bendAxis / axisLength;
        const float s = std::sin(delta * 0.5f);
        const Quaternionf bend(n.x * s, n.y * s, n.z * s, std::cos(delta * 0.5f));
        global.m_X[size_t(b)].q = animation::NormalizeFast(bend * global.m_X[size_t(b)].q);
    }
    SkeletonPoseComputeLocal(skeleton, global, local, b, b);
    local.m_X[size_t(b)].q = animation::NormalizeFast(Lerp(qb0, Align(local.m_X[size_t(b)].q, qb0), weight));
    // The end joint is placed again from the blended bend, because a has to aim the limb as it
    // will stand and not the full solution.
    SkeletonPoseComputeGlobal(skeleton, local, global, c, b);

    const Vector3f reach = global.m_X[size_t(c)].t - global.m_X[size_t(a)].t;
    const Quaternionf aim = animation::NormalizeFast(Arc(reach, goal - global.m_X[size_t(a)].t));
    // Turning a carries everything below it rigidly, so the distance from a to c set by the bend
    // is kept.
    global.m_X[size_t(a)].q = animation::NormalizeFast(aim * global.m_X[size_t(a)].q);
    SkeletonPoseComputeLocal(skeleton, global, local, a, a);
    // The share of the old rotation left in a is (1 - weight)^4: at weight 0.5 that is 0.0625, so
    // a is already 94 percent solved while b is halfway.
    const float rest = (1.0f - weight) * (1.0f - weight);
    local.m_X[size_t(a)].q =
        animation::NormalizeFast(Lerp(local.m_X[size_t(a)].q, Align(qa0, local.m_X[size_t(a)].q), rest * rest));
}

void Skeleton3BoneIK(const Skeleton& skeleton, int a, int b, int c, const Vector3f& goal, float weight,
                     SkeletonPoseX& local, SkeletonPoseX& global)
{
    if (!(weight > 0.0f))
        return;
    const math::Axes* axesA = NodeAxes(skeleton, a);
    const math::Axes* axesB = NodeAxes(skeleton, b);
    const math::Axes* axesC = NodeAxes(skeleton, c);
    // Without every bone's length the chain's reach is unknown; a zero reach has no bend to share.
    if (axesA == nullptr || axesB == nullptr || axesC == nullptr)
        return;
    // The reach comes from the lengths stored in the axes, not from distances in the pose, so
    // SetupAxes must have filled all three.
    const float total = axesA->m_Length + axesB->m_Length + axesC->m_Length;
    if (!(total > 0.0f) || !std::isfinite(total))
        return;
    const int chain[3] = {a, b, c};
    Quaternionf q0[3];
    for (int i = 0; i < 3; ++i)
        q0[i] = local.m_X[size_t(chain[i])].q;

    // Both lower joints bend alike: fully folded (-1) with the goal at the top joint, straight (+1)
    // at full reach.
    float reach = Magnitude(global.m_X[size_t(a)].t - goal) / total;
    // The first test is negated so that NaN becomes 0 as well.
    reach = !(reach > 0.0f) ? 0.0f : (reach > 1.0f ? 1.0f : reach);
    const float reach2 = reach * reach;
    // The fourth power keeps the joints folded until the goal is far out: a reach of 0.5 gives
    // -0.875 and 0.9 gives about 0.31. The x and y values are zeroed, which drops any twist or
    // side bend from the full solution.
    const Vector3f bend(0.0f, 0.0f, 2.0f * reach2 * reach2 - 1.0f);
    SkeletonSetDoF(skeleton, local, bend, b);
    SkeletonSetDoF(skeleton, local, bend, c);
    SkeletonPoseComputeGlobal(skeleton, local, global, c, b);

    const Vector3f ta = global.m_X[size_t(a)].t;
    const Quaternionf arc = Arc(SkeletonNodeEndPoint(skeleton, c, global) - ta, goal - ta);
    // A goal or an end at the top joint, or exactly behind it, gives no turn to aim by.
    if (SqrMagnitude(arc) > 0.0f)
        global.m_X[size_t(a)].q = animation::NormalizeFast(arc) * global.m_X[size_t(a)].q;
    SkeletonPoseComputeLocal(skeleton, global, local, a, a);
    for (int i = 0; i < 3; ++i)
    {
        Quaternionf& q = local.m_X[size_t(chain[i])].q;
        // Blending waits until here, so a has aimed the fully bent chain. At a partial weight the
        // rotations are blended, not the end point, which need not lie on a straight line to the
        // goal.
        q = animation::NormalizeFast(Lerp(q0[i], Align(q, q0[i]), weight));
    }
}

void Skeleton2BoneAdjustHint(const Skeleton& skeleton, int a, int b, int c, const Vector3f& hint, float weight,
                             SkeletonPoseX& local, SkeletonPoseX& global, float straightRatio)
{
    const Vector3f ta = global.m_X[size_t(a)].t, tb = global.m_X[size_t(b)].t, tc = global.m_X[size_t(c)].t;
    const float length = Magnitude(tc - ta);
    if (!(length > 0.0f))
        return;
    const Vector3f n = (tc - ta) / length;
    const Vector3f m = tb - ta;
    // The middle joint's offset from the line a to c. Only this part can turn about the limb, and
    // the hint is reduced in the same way.
    const Vector3f mp = m - n * Dot(m, n);
    const float mpLength = Magnitude(mp);
    if (!(mpLength > 0.0f))
        return;
    const Vector3f h = hint - ta;
    const Vector3f hp = h - n * Dot(h, n);
    const float hpLength = Magnitude(hp);
    if (!(hpLength > 0.0f))
        return;
    const float straight = (Magnitude(tc - tb) + Magnitude(tb - ta)) * straightRatio;
    if (!(mpLength > straight))
        return;
    // Fades the turn in between one and two times the threshold, so the limb does not snap as it
    // bends. With straight at 0.2, an offset of 0.3 gives 1 - (0.4 - 0.3) / 0.2 = 0.5.
    const float f = mpLength > 2.0f * straight ? 1.0f : 1.0f - (2.0f * straight - mpLength) / straight;
    // Both offsets are perpendicular to the limb, so their cross product lies along it and the
    // turn leaves c in place. Scaling only the vector part shortens the turn without being linear
    // in angle: a quarter turn at half strength gives about 53 degrees.
    const Vector3f axis = Cross(mp, hp) * (f * weight);
    const Quaternionf turn =
        animation::NormalizeFast(Quaternionf(axis.x, axis.y, axis.z, mpLength * hpLength + Dot(mp, hp)));
    global.m_X[size_t(a)].q = animation::NormalizeFast(turn * global.m_X[size_t(a)].q);
    // Only a's local rotation is written; the globals of b and c still show the limb before the
    // turn.
    SkeletonPoseComputeLocal(skeleton, global, local, a, a);
}
} // namespace skeleton
} // namespace velkran
