/*
 * Builds, copies and frees skeletons, masks and stored poses through a caller's allocator, and
 * turns working poses from local to global transforms and back. Nodes of two skeletons are matched
 * by identifier through one linear search, on which the index arrays and the cross-skeleton copy
 * rest. The whole-pose passes walk the node array in index order and so rely on every parent
 * standing before its children, while the chain functions follow parent indices from one node
 * upward. The closing math functions supply the scaled inverse behind the local transforms and the
 * conversion between rotations and angle vectors.
 */
#include "Runtime/Animation/Velkran/Skeleton.h"

#include <cmath>

#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace velkran
{
namespace skeleton
{
Skeleton CreateSkeleton(memory::Allocator& allocator, uint32_t nodeCount, uint32_t axesCount)
{
    Skeleton skeleton;
    if (nodeCount == 0)
    {
        ErrorString("A skeleton needs at least its root node.");
        return skeleton;
    }
    // The axes array is resized only for a nonzero count, so a skeleton without axes is valid and
    // not mistaken for a failed allocation.
    if (!skeleton.m_Node.Resize(allocator, nodeCount) || !skeleton.m_ID.Resize(allocator, nodeCount) ||
        (axesCount > 0 && !skeleton.m_AxesArray.Resize(allocator, axesCount)))
    {
        // The arrays already made go back with the refusal.
        DestroySkeleton(allocator, skeleton);
        return Skeleton();
    }
    return skeleton;
}

namespace
{
// Hands back the block before clearing, because clearing first would lose the only pointer to it.
// An array without a block is just cleared.
template<class T>
void FreeArray(memory::Allocator& allocator, memory::OffsetArray<T>& array)
{
    if (array.data() != nullptr)
        allocator.Deallocate(array.data());
    array.clear();
}
} // namespace

void DestroySkeleton(memory::Allocator& allocator, Skeleton& skeleton)
{
    FreeArray(allocator, skeleton.m_Node);
    FreeArray(allocator, skeleton.m_ID);
    FreeArray(allocator, skeleton.m_AxesArray);
}

bool SkeletonCopy(const Skeleton& source, Skeleton& destination)
{
    // All three lengths are tested before the first write, so a refusal leaves destination whole.
    if (destination.m_Node.size() < source.m_Node.size() || destination.m_ID.size() < source.m_ID.size() ||
        destination.m_AxesArray.size() < source.m_AxesArray.size())
        return false;
    // The counts are set directly and the blocks stay where they are. The length test reads these
    // counts, so a destination of 10 nodes that took 6 refuses a source of 8 afterwards.
    destination.m_Node.m_Count = source.m_Node.m_Count;
    destination.m_ID.m_Count = source.m_ID.m_Count;
    destination.m_AxesArray.m_Count = source.m_AxesArray.m_Count;
    for (size_t i = 0; i < source.m_Node.size(); ++i)
        destination.m_Node[i] = source.m_Node[i];
    for (size_t i = 0; i < source.m_ID.size(); ++i)
        destination.m_ID[i] = source.m_ID[i];
    for (size_t i = 0; i < source.m_AxesArray.size(); ++i)
        destination.m_AxesArray[i] = source.m_AxesArray[i];
    return true;
}

SkeletonMask* CreateSkeletonMask(memory::Allocator& allocator, uint32_t count, const SkeletonMaskElement* elements)
{
    SkeletonMask* mask = memory::NewRecord<SkeletonMask>(allocator);
    if (mask == nullptr)
        return nullptr;
    // With a count of 0 elements is not read and may be null; the mask then stays empty.
    if (count > 0 && !mask->m_Data.Assign(allocator, std::span<const SkeletonMaskElement>(elements, count)))
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    return mask;
}

void DestroySkeletonMask(memory::Allocator& allocator, SkeletonMask* mask)
{
    if (mask == nullptr)
        return;
    // The array goes first, since the mask record holds the pointer to it.
    FreeArray(allocator, mask->m_Data);
    allocator.Deallocate(mask);
}

void DestroySkeletonPose(memory::Allocator& allocator, SkeletonPose& pose)
{
    FreeArray(allocator, pose.m_X);
}

math::trsX Identity()
{
    math::trsX x;
    x.t = math::float3(0.0f, 0.0f, 0.0f);
    x.q = math::float4(0.0f, 0.0f, 0.0f, 1.0f);
    x.s = math::float3(1.0f, 1.0f, 1.0f);
    return x;
}

SkeletonPose CreateSkeletonPose(memory::Allocator& allocator, const Skeleton& skeleton)
{
    SkeletonPose pose;
    if (!pose.m_X.Resize(allocator, skeleton.Count()))
        return SkeletonPose();
    // Each transform is written as the identity, whatever the stored type's defaults.
    for (size_t i = 0; i < pose.m_X.size(); ++i)
        pose.m_X[i] = Identity();
    return pose;
}

Skeleton CopySkeleton(memory::Allocator& allocator, const Skeleton& skeleton)
{
    Skeleton copy;
    if (!copy.m_Node.Assign(allocator, skeleton.m_Node) || !copy.m_ID.Assign(allocator, skeleton.m_ID) ||
        !copy.m_AxesArray.Assign(allocator, skeleton.m_AxesArray))
    {
        DestroySkeleton(allocator, copy);
        return Skeleton();
    }
    return copy;
}

SkeletonPose CopySkeletonPose(memory::Allocator& allocator, const SkeletonPose& pose)
{
    SkeletonPose copy;
    copy.m_X.Assign(allocator, pose.m_X);
    return copy;
}

void SkeletonPoseFromStored(const SkeletonPose& stored, SkeletonPoseX& pose)
{
    for (size_t i = 0; i < stored.m_X.size() && i < pose.m_X.size(); ++i)
        pose.m_X[i] = ToXform(stored.m_X[i]);
}

bool SkeletonPoseToStored(memory::Allocator& allocator, const SkeletonPoseX& pose, SkeletonPose& stored)
{
    if (!stored.m_X.Resize(allocator, pose.m_X.size()))
        return false;
    for (size_t i = 0; i < pose.m_X.size(); ++i)
        stored.m_X[i] = ToTrsX(pose.m_X[i]);
    return true;
}

// Searches from index 0, so among duplicate identifiers the lowest index is found. The cost grows
// with the node count, which makes building an index array the product of both skeletons' counts.
int SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    for (uint32_t i = 0; i < skeleton.Count(); ++i)
        if (skeleton.m_ID[i] == id)
            return int(i);
    return -1;
}

// The range test runs on every step, so an index outside the skeleton, given or reached through a
// parent, ends the walk with -1.
int SkeletonFindNodeUp(const Skeleton& skeleton, int index, uint32_t id)
{
    // Parents precede their children, so the walk ends within Count() steps.
    for (int n = index; n >= 0 && uint32_t(n) < skeleton.Count(); n = skeleton.m_Node[size_t(n)].m_ParentId)
        if (skeleton.m_ID[size_t(n)] == id)
            return n;
    return -1;
}

void SkeletonPoseSetDirty(const Skeleton& skeleton, uint32_t* flags, int index, int stopIndex, uint32_t mask)
{
    for (int n = index; n >= 0 && uint32_t(n) < skeleton.Count(); n = skeleton.m_Node[size_t(n)].m_ParentId)
    {
        // Marked before the stop test, so stopIndex gets the mask too. A stopIndex that is not on
        // the chain stops nothing and the marks run up to the root. flags needs an entry for every
        // node of the skeleton.
        flags[n] |= mask;
        if (n == stopIndex)
            break;
    }
}

bool SkeletonBuildIndexArray(memory::Allocator& allocator, memory::OffsetArray<int32_t>& indices,
                             const Skeleton& source, const Skeleton& destination)
{
    if (!indices.Resize(allocator, source.Count()))
        return false;
    for (uint32_t i = 0; i < source.Count(); ++i)
        indices[i] = SkeletonFindNode(destination, source.m_ID[i]);
    return true;
}

bool SkeletonBuildReverseIndexArray(memory::Allocator& allocator, memory::OffsetArray<int32_t>& reverse,
                                    std::span<const int32_t> indices, const Skeleton& source,
                                    const Skeleton& destination)
{
    if (!reverse.Assign(allocator, destination.Count(), -1))
        return false;
    // Rising order lets the later source node win. With indices {2, 0, 2} and three destination
    // nodes, reverse becomes {1, -1, 2}: source 2 replaces source 0 at entry 2, and entry 1 keeps
    // its initial -1. Each index other than -1 must lie below the destination's node count.
    for (uint32_t i = 0; i < source.Count() && i < indices.size(); ++i)
        if (indices[i] != -1)
            reverse[size_t(indices[i])] = int32_t(i);
    return true;
}

SkeletonPoseX CreateSkeletonPose(const Skeleton& skeleton)
{
    SkeletonPoseX pose;
    pose.m_X.resize(skeleton.Count());
    return pose;
}

void SkeletonPoseCopy(const SkeletonPoseX& source, SkeletonPoseX& destination)
{
    const size_t count = source.m_X.size() < destination.m_X.size() ? source.m_X.size() : destination.m_X.size();
    for (size_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

// Nothing is checked against the poses' sizes here: source needs count transforms, and a -1 from
// an index array must not be passed in.
void SkeletonPoseCopy(const SkeletonPoseX& source, SkeletonPoseX& destination, uint32_t count, const int* index)
{
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[size_t(index[i])] = source.m_X[i];
}

void SkeletonPoseCopy(const Skeleton& sourceSkeleton, const SkeletonPoseX& source, const Skeleton& destinationSkeleton,
                      SkeletonPoseX& destination)
{
    const uint32_t count =
        sourceSkeleton.Count() < uint32_t(source.m_X.size()) ? sourceSkeleton.Count() : uint32_t(source.m_X.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const int node = SkeletonFindNode(destinationSkeleton, sourceSkeleton.m_ID[i]);
        if (node != -1 && size_t(node) < destination.m_X.size())
            destination.m_X[size_t(node)] = source.m_X[i];
    }
}

// Parents are visited first, so local must be a different pose from global: in place, a child
// would find its parent already turned local.
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local)
{
    for (uint32_t i = 0; i < skeleton.Count(); ++i)
    {
        const int parent = skeleton.m_Node[i].m_ParentId;
        local.m_X[i] =
            parent == -1 ? global.m_X[i] : animation::InverseComposeScaled(global.m_X[size_t(parent)], global.m_X[i]);
    }
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global)
{
    // Parents come before their children (the reader makes sure of it).
    for (uint32_t i = 0; i < skeleton.Count(); ++i)
    {
        const int parent = skeleton.m_Node[i].m_ParentId;
        global.m_X[i] = parent == -1 ? local.m_X[i] : animation::Compose(global.m_X[size_t(parent)], local.m_X[i]);
    }
}

// Writes only q; the translations and scales in global keep what they held. Normalising each
// product keeps rounding errors from growing down a long chain.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global)
{
    for (uint32_t i = 0; i < skeleton.Count(); ++i)
    {
        const int parent = skeleton.m_Node[i].m_ParentId;
        global.m_X[i].q =
            parent == -1 ? local.m_X[i].q : animation::NormalizeFast(global.m_X[size_t(parent)].q * local.m_X[i].q);
    }
}

// The conjugate stands in for the inverse, which holds only for unit rotations, so the global
// rotations must be normalised.
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local)
{
    // Children first: in place, each still finds its parent global.
    for (uint32_t i = skeleton.Count(); i-- > 0;)
    {
        const int parent = skeleton.m_Node[i].m_ParentId;
        local.m_X[i].q = parent == -1
                             ? global.m_X[i].q
                             : animation::NormalizeFast(Conjugate(global.m_X[size_t(parent)].q) * global.m_X[i].q);
    }
}

void SkeletonPoseMakeGlobal(const Skeleton& skeleton, SkeletonPoseX& pose, int node, int stopNode)
{
    // The chain from node up to below stopNode, then made global from the top down.
    int chain[256];
    int length = 0;
    // Collects the chain child first, which the second loop reverses. For a chain 5, 3, 1, 0 and
    // stopNode 0 it holds {5, 3, 1}, and 1 is composed first, then 3, then 5. The length test
    // keeps the writes inside the array. A stopNode of -1 takes the chain up to the root, which
    // has no parent and stays as it is.
    for (int n = node; n != -1 && n != stopNode && length < 256; n = skeleton.m_Node[size_t(n)].m_ParentId)
        chain[length++] = n;
    for (int i = length - 1; i >= 0; --i)
    {
        const int parent = skeleton.m_Node[size_t(chain[i])].m_ParentId;
        if (parent != -1)
            pose.m_X[size_t(chain[i])] = animation::Compose(pose.m_X[size_t(parent)], pose.m_X[size_t(chain[i])]);
    }
}

void SkeletonPoseMakeLocal(const Skeleton& skeleton, SkeletonPoseX& pose, int node, int stopNode)
{
    // Children first: each still finds its parent global.
    int steps = 0;
    // Walking upward is already the order needed, so no array is kept. The step limit equals the
    // chain length in SkeletonPoseMakeGlobal, so both functions cover the same nodes.
    for (int n = node; n != -1 && n != stopNode && steps < 256; n = skeleton.m_Node[size_t(n)].m_ParentId, ++steps)
    {
        const int parent = skeleton.m_Node[size_t(n)].m_ParentId;
        if (parent != -1)
            pose.m_X[size_t(n)] = animation::InverseComposeScaled(pose.m_X[size_t(parent)], pose.m_X[size_t(n)]);
    }
}
} // namespace skeleton

namespace animation
{
// A scale of 0.5 gives 2, while a flattened axis with scale 0 gives 1, which keeps infinities out
// of the transforms divided by it.
Vector3f ReciprocalSafe(const Vector3f& s)
{
    auto one = [](float v) { return std::fabs(v) < 1e-9f ? 1.0f : 1.0f / v; };
    return Vector3f(one(s.x), one(s.y), one(s.z));
}

xform InverseComposeScaled(const xform& a, const xform& b)
{
    xform r;
    const Quaternionf inverse = Conjugate(a.q);
    const Vector3f rcp = ReciprocalSafe(a.s);
    // Undoes a in reverse order: its translation, then its rotation, then its scale. With a at x =
    // 1, unrotated and scaled by 2, and b at x = 5, the difference 4 becomes a local x of 2. a.q
    // must be a unit rotation for the conjugate to invert it.
    r.t = Scale(RotateVectorByQuat(inverse, b.t - a.t), rcp);
    r.q = inverse * b.q;
    r.s = Scale(b.s, rcp);
    return r;
}

Vector3f QuaternionToAngles(const Quaternionf& q)
{
    // Keeps the divisions finite for half turns: x = 1 with w = 0 gives a ratio of 1e6 and an
    // angle just below pi. Elsewhere q and -q give the same ratios and so the same angles.
    const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
    return Vector3f(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w));
}

namespace
{
float HalfAngle(float angle)
{
    const float kPi = 3.14159265f;
    // fmod keeps the sign of the angle, hence a correction on either side. An angle of 3 pi / 2
    // exceeds pi, wraps to -pi / 2 and returns -pi / 4.
    float wrapped = std::fmod(angle, 2.0f * kPi);
    if (wrapped > kPi)
        wrapped -= 2.0f * kPi;
    else if (wrapped < -kPi)
        wrapped += 2.0f * kPi;
    const float half = wrapped * 0.5f;
    // Slightly below pi / 2, where the tangent would grow without bound and then change sign.
    const float kLimit = 1.5707954f;
    return half > kLimit ? kLimit : (half < -kLimit ? -kLimit : half);
}
} // namespace

// Puts the half-angle tangents over a w of 1, undoing the ratios taken by QuaternionToAngles.
// Angles (pi / 2, 0, 0) give (1, 0, 0, 1), normalised to about (0.707, 0, 0, 0.707). Since w comes
// out positive, a rotation with negative w returns from the round trip as its negated quaternion,
// which is the same rotation.
Quaternionf AnglesToQuaternion(const Vector3f& angles)
{
    return Normalize(
        Quaternionf(std::tan(HalfAngle(angles.x)), std::tan(HalfAngle(angles.y)), std::tan(HalfAngle(angles.z)), 1.0f));
}
} // namespace animation
} // namespace velkran
