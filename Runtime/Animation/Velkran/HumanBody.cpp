/*
 * Computes whole-body measures from a human's global pose: the mass centre, the inertia about it
 * and the root transform. It also converts between a bone's transform and its collider's, and
 * answers foot height and goal rotation offsets. The inertia and the root both start from the mass
 * centre, which sums the present bones. The functions only read the human and the pose, and absent
 * bones or colliders give neutral results instead of errors.
 */
#include "Runtime/Animation/Velkran/HumanBody.h"

#include <cmath>

#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace velkran
{
namespace human
{
namespace
{
// The node playing the bone when the pose holds it, else -1.
int BodyNode(const Human& human, const skeleton::SkeletonPoseX& pose, int bone)
{
    // The bone is not range-checked here, so callers must pass 0 to kLastBone - 1. The node is
    // tested against the pose's size, so a pose shorter than the skeleton just has fewer bones.
    const int node = human.m_HumanBoneIndex[bone];
    return node >= 0 && size_t(node) < pose.m_X.size() ? node : -1;
}

const math::Axes* BodyAxes(const Human& human, int bone)
{
    if (bone < 0 || bone >= kLastBone)
        return nullptr;
    const int node = human.m_HumanBoneIndex[bone];
    if (node < 0 || uint32_t(node) >= human.m_Skeleton.Count())
        return nullptr;
    const int axes = human.m_Skeleton.m_Node[size_t(node)].m_AxesId;
    return axes >= 0 && size_t(axes) < human.m_Skeleton.m_AxesArray.size() ? &human.m_Skeleton.m_AxesArray[size_t(axes)]
                                                                           : nullptr;
}

// The bone's collider record when the bone has a node with axes and a collider.
const Collider* BodyCollider(const Human& human, int bone, const math::Axes*& axes)
{
    // Must come before the collider lookup: a bone out of range gets null axes here, so
    // m_ColliderIndex is never read with it.
    axes = BodyAxes(human, bone);
    if (axes == nullptr)
        return nullptr;
    const int index = human.m_ColliderIndex[bone];
    return index >= 0 && size_t(index) < human.m_ColliderArray.size() ? &human.m_ColliderArray[size_t(index)] : nullptr;
}

Quaternionf BodyQ(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// 1 / v, a component too small to invert taken as 1.
float SafeReciprocal(float v)
{
    return std::fabs(v) < 1e-9f ? 1.0f : 1.0f / v;
}
} // namespace

Vector3f HumanComputeMassCenter(const Human& human, const skeleton::SkeletonPoseX& global)
{
    float total = 0.0f;
    Vector3f sum(0.0f, 0.0f, 0.0f);
    int present = 0;
    Vector3f plain(0.0f, 0.0f, 0.0f);
    for (int b = 0; b < kLastBone; ++b)
    {
        // An absent bone's mass drops out of both sums, unless HumanAdjustMass has already moved
        // it to a present bone.
        if (BodyNode(human, global, b) < 0)
            continue;
        const Vector3f centre = HumanComputeBoneMassCenter(human, global, b);
        total += human.m_HumanBoneMass[b];
        sum = sum + centre * human.m_HumanBoneMass[b];
        plain = plain + centre;
        ++present;
    }
    // Masses 1 and 3 at heights 0 and 2 give 6 / 4 = 1.5. If the masses sum to zero, the plain
    // mean (here 1) avoids a division by zero.
    if (total > 0.0f)
        return sum / total;
    return present > 0 ? plain / float(present) : Vector3f(0.0f, 0.0f, 0.0f);
}

float HumanComputeMomentumOfInertia(const Human& human, const skeleton::SkeletonPoseX& global)
{
    const Vector3f centre = HumanComputeMassCenter(human, global);
    float inertia = 0.0f;
    for (int b = 0; b < kLastBone; ++b)
    {
        if (BodyNode(human, global, b) < 0)
            continue;
        // Each bone counts as a point mass at its own centre, so its extent adds nothing.
        const float distance = Magnitude(HumanComputeBoneMassCenter(human, global, b) - centre);
        inertia += human.m_HumanBoneMass[b] * distance * distance;
    }
    return inertia;
}

math::trsX HumanComputeRootXform(const Human& human, const skeleton::SkeletonPoseX& global)
{
    const Vector3f centre = HumanComputeMassCenter(human, global);
    const Quaternionf q = HumanComputeOrientation(human, global);
    math::trsX root;
    root.t = math::float3(centre.x, centre.y, centre.z);
    root.q = math::float4(q.x, q.y, q.z, q.w);
    root.s = math::float3(1.0f, 1.0f, 1.0f);
    return root;
}

math::trsX HumanGetColliderXform(const Human& human, const math::trsX& boneX, int bone)
{
    const math::Axes* axes = nullptr;
    const Collider* collider = bone >= 0 && bone < kLastBone ? BodyCollider(human, bone, axes) : nullptr;
    if (collider == nullptr)
        return math::trsX();
    animation::xform frame = skeleton::ToXform(boneX);
    // Colliders are stored in the bone's axes frame, so m_PostQ must be applied before composing.
    frame.q = animation::NormalizeFast(frame.q * BodyQ(axes->m_PostQ));
    return skeleton::ToTrsX(animation::Compose(frame, skeleton::ToXform(collider->m_X)));
}

math::trsX HumanSubColliderXform(const Human& human, const math::trsX& colliderX, int bone)
{
    const math::Axes* axes = nullptr;
    const Collider* collider = bone >= 0 && bone < kLastBone ? BodyCollider(human, bone, axes) : nullptr;
    if (collider == nullptr)
        return math::trsX();
    const animation::xform x = skeleton::ToXform(colliderX);
    const animation::xform c = skeleton::ToXform(collider->m_X);
    const Vector3f r(SafeReciprocal(x.s.x), SafeReciprocal(x.s.y), SafeReciprocal(x.s.z));
    // Gives 1 per component, but leaves a near-zero one as it is: scale (2, 0, 4) has reciprocals
    // (0.5, 1, 0.25) and becomes (1, 0, 1).
    const Vector3f unit = Scale(r, x.s);
    animation::xform bonePart;
    // Undoes HumanGetColliderXform for a bone of unit scale: the collider's offset is taken back
    // first, then its rotation and m_PostQ in reverse order. The conjugates act as inverses only
    // for unit quaternions.
    bonePart.t = x.t + RotateVectorByQuat(x.q, Scale(RotateVectorByQuat(Conjugate(c.q), -c.t), unit));
    bonePart.q = animation::NormalizeFast((x.q * Conjugate(c.q)) * Conjugate(BodyQ(axes->m_PostQ)));
    bonePart.s = unit;
    return skeleton::ToTrsX(bonePart);
}

float HumanGetFootHeight(const Human& human, bool left)
{
    const math::Axes* axes = BodyAxes(human, left ? kLeftFoot : kRightFoot);
    // The foot's axes length serves as the height, 0 when the foot has no node or axes.
    return axes != nullptr ? axes->m_Length : 0.0f;
}

float HumanGetFootBottom(const Human& human, bool left)
{
    return HumanGetFootHeight(human, left);
}

Quaternionf HumanGetGoalOrientationOffset(int goal)
{
    // The decimal 0.707107, not the square root of one half: stored goal frames were made with it.
    static const Quaternionf offsets[4] = {Quaternionf(0.5f, -0.5f, 0.5f, 0.5f), Quaternionf(0.5f, -0.5f, 0.5f, 0.5f),
                                           Quaternionf(0.707107f, 0.0f, 0.707107f, 0.0f),
                                           Quaternionf(0.0f, 0.707107f, 0.0f, 0.707107f)};
    // Indexed in the order of Goals, both feet sharing one offset; any other goal gets the
    // identity.
    return goal >= 0 && goal < 4 ? offsets[goal] : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}
} // namespace human
} // namespace velkran
