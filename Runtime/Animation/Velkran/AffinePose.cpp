#include "Runtime/Animation/Velkran/AffinePose.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Velkran/Skeleton.h"

namespace math
{
namespace
{
// The columns of q's rotation matrix, q of unit length.
void RotationColumns(const Quaternionf& q, float4v (&c)[3])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    c[0] = float4v{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f};
    c[1] = float4v{2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f};
    c[2] = float4v{2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
}

Quaternionf UnitOrIdentity(const Quaternionf& q)
{
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(length2 > 1e-30f) || !std::isfinite(length2))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float inverse = 1.0f / std::sqrt(length2);
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}
} // namespace

affineX AffineFromXform(const velkran::animation::xform& x)
{
    affineX r;
    float4v rotation[3];
    RotationColumns(UnitOrIdentity(x.q), rotation);
    r.c[0] = rotation[0] * Lane(x.s.x);
    r.c[1] = rotation[1] * Lane(x.s.y);
    r.c[2] = rotation[2] * Lane(x.s.z);
    r.c[3] = float4v{x.t.x, x.t.y, x.t.z, 1.0f};
    return r;
}

affineX AffineInverseTR(const Vector3f& t, const Quaternionf& q)
{
    affineX r;
    const Quaternionf unit = UnitOrIdentity(q);
    float4v rotation[3];
    RotationColumns(Quaternionf(-unit.x, -unit.y, -unit.z, unit.w), rotation);
    r.c[0] = rotation[0];
    r.c[1] = rotation[1];
    r.c[2] = rotation[2];
    r.c[3] = rotation[0] * Lane(-t.x) + rotation[1] * Lane(-t.y) + rotation[2] * Lane(-t.z);
    r.c[3][3] = 1.0f;
    return r;
}
} // namespace math

namespace velkran
{
namespace skeleton
{
math::affineX IdentityAffine()
{
    math::affineX x;
    x.c[0] = math::float4v{1.0f, 0.0f, 0.0f, 0.0f};
    x.c[1] = math::float4v{0.0f, 1.0f, 0.0f, 0.0f};
    x.c[2] = math::float4v{0.0f, 0.0f, 1.0f, 0.0f};
    x.c[3] = math::float4v{0.0f, 0.0f, 0.0f, 1.0f};
    return x;
}

template<>
SkeletonPoseT<math::affineX>* CreateSkeletonPose<math::affineX>(memory::Allocator& allocator, const Skeleton& skeleton)
{
    SkeletonPoseT<math::affineX>* pose = memory::NewInBlock<SkeletonPoseT<math::affineX>>(allocator);
    if (pose != nullptr)
        pose->m_X.assign(skeleton.Count(), IdentityAffine());
    return pose;
}

void DestroySkeletonPose(memory::Allocator& allocator, SkeletonPoseT<math::affineX>* pose)
{
    memory::DeleteInBlock(allocator, pose);
}

void SkeletonPoseComputeGlobalAffine(const Skeleton& skeleton, const SkeletonPoseX& local,
                                     std::vector<math::affineX>& global)
{
    const size_t count = std::min<size_t>(skeleton.Count(), local.m_X.size());
    global.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const int parent = skeleton.m_Node[i].m_ParentId;
        const math::affineX own = math::AffineFromXform(local.m_X[i]);
        // A parent that does not come first (damaged data) is read as none.
        global[i] = parent >= 0 && size_t(parent) < i ? math::Mul(global[size_t(parent)], own) : own;
    }
}

void SkeletonPoseComputeGlobalAffine(const Skeleton& skeleton, const SkeletonPoseX& local,
                                     std::vector<math::affineX>& global, int index, int stopIndex)
{
    // The chain from index up to stopIndex or a root, then made global from the top down; the
    // parent of stopIndex must be global already.
    int chain[256];
    int length = 0;
    for (int n = index; n >= 0 && size_t(n) < global.size() && size_t(n) < local.m_X.size() && length < 256;)
    {
        chain[length++] = n;
        const int parent = skeleton.m_Node[size_t(n)].m_ParentId;
        n = n == stopIndex || parent >= n ? -1 : parent;
    }
    for (int i = length - 1; i >= 0; --i)
    {
        const int n = chain[i], parent = skeleton.m_Node[size_t(n)].m_ParentId;
        const math::affineX own = math::AffineFromXform(local.m_X[size_t(n)]);
        global[size_t(n)] = parent >= 0 && parent < n ? math::Mul(global[size_t(parent)], own) : own;
    }
}

Quaternionf MirrorByScaleSigns(const Quaternionf& q, const Vector3f& scale)
{
    const float x = scale.x < 0.0f ? -1.0f : 1.0f, y = scale.y < 0.0f ? -1.0f : 1.0f, z = scale.z < 0.0f ? -1.0f : 1.0f;
    return Quaternionf(q.x * y * z, q.y * x * z, q.z * x * y, q.w);
}

void SkeletonPoseCopy(const SkeletonPoseX& source, std::vector<math::affineX>& destination)
{
    const size_t count = std::min(source.m_X.size(), destination.size());
    for (size_t i = 0; i < count; ++i)
        destination[i] = math::AffineFromXform(source.m_X[i]);
}

Quaternionf SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPoseX& local, int node)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
    if (node < 0 || size_t(node) >= skeleton.Count() || size_t(node) >= local.m_X.size())
        return q;
    q = local.m_X[size_t(node)].q;
    // Parents come first, so the walk up ends. A parent's negative scale components mirror what
    // hangs below it: the turn so far is reflected by the parent's scale signs before the parent's
    // own turn is put on it, so that the scale's signs stay at the end of the product.
    for (int n = skeleton.m_Node[size_t(node)].m_ParentId, child = node; n >= 0 && n < child;)
    {
        const velkran::animation::xform& parent = local.m_X[size_t(n)];
        q = parent.q * MirrorByScaleSigns(q, parent.s);
        child = n;
        n = skeleton.m_Node[size_t(n)].m_ParentId;
    }
    return q;
}
} // namespace skeleton
} // namespace velkran
