#pragma once
// Skeletons and their poses: a node tree (each node its parent's index and its joint axes), one
// identifier per node by which nodes of different skeletons correspond, and the axes themselves;
// a pose is one transform per node. A skeleton and a stored pose are relocatable records (offset
// arrays from the allocator that built or read them, which owns the blocks); the evaluation's working
// poses own their elements. The pose functions never allocate.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/OffsetArray.h"
#include "Runtime/Animation/Velkran/StoredMath.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"

namespace math
{
struct Limit
{
    float3 m_Min = float3(1.0f, 1.0f, 1.0f);
    float3 m_Max = float3(-1.0f, -1.0f, -1.0f);

    static const char* GetTypeString() { return "Limit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferVector(transfer, m_Min, "m_Min");
        TransferVector(transfer, m_Max, "m_Max");
    }
};

// A joint's frame: the rotation before and after its degrees of freedom, their signs and limits
// (radians), and the bone's length.
struct Axes
{
    float4 m_PreQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 m_PostQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float3 m_Sgn = float3(1.0f, 1.0f, 1.0f);
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;

    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferVector(transfer, m_PreQ, "m_PreQ");
        TransferVector(transfer, m_PostQ, "m_PostQ");
        TransferVector(transfer, m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};
// One row of a joint set-up table: the rest offset of the degrees of freedom (not necessarily
// unit), the direction that fixes the frame's y axis, limits in degrees, signs, the axes type, and
// which axis the frame's x follows (0 the bone towards the child; 1, 2, 3 fixed +x, +y, +z; -1, -2
// fixed -x, -y; any other value fixed -z).
struct SetupAxesInfo
{
    float4 m_PreQ = float4(0.0f, 0.0f, 0.0f, 1.0f);
    float4 m_MainAxis = float4(0.0f, 0.0f, 1.0f, 0.0f);
    float4 m_Min = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 m_Max = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 m_Sgn = float4(1.0f, 1.0f, 1.0f, 0.0f);
    int32_t m_Type = 1;
    int32_t m_ForceAxis = 0;
};
} // namespace math

namespace velkran
{
namespace skeleton
{
struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};

// m_Node and m_ID have one element per node (each stored with its own count: a reader leaves them
// as stored, and the avatar that holds the skeleton refuses unequal ones).
struct Skeleton
{
    memory::OffsetArray<Node> m_Node;
    memory::OffsetArray<uint32_t> m_ID;
    memory::OffsetArray<math::Axes> m_AxesArray;

    uint32_t Count() const { return uint32_t(m_Node.size()); }
    uint32_t AxesCount() const { return uint32_t(m_AxesArray.size()); }
    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Node, "m_Node");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_AxesArray, "m_AxesArray");
    }
};

// A weight per node identifier (ControllerConstant.h, where layers hold them).
struct SkeletonMaskElement;
struct SkeletonMask;

template<class X>
struct SkeletonPoseT
{
    std::vector<X> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
    }
};
// The stored form, as avatar constants hold it.
template<>
struct SkeletonPoseT<math::trsX>
{
    memory::OffsetArray<math::trsX> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
    }
};
using SkeletonPose = SkeletonPoseT<math::trsX>;
// The evaluation's working form.
using SkeletonPoseX = SkeletonPoseT<animation::xform>;

inline animation::xform ToXform(const math::trsX& x)
{
    animation::xform r;
    r.t = Vector3f(x.t.x, x.t.y, x.t.z);
    r.q = Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
    r.s = Vector3f(x.s.x, x.s.y, x.s.z);
    return r;
}
inline math::trsX ToTrsX(const animation::xform& x)
{
    math::trsX r;
    r.t = math::float3(x.t.x, x.t.y, x.t.z);
    r.q = math::float4(x.q.x, x.q.y, x.q.z, x.q.w);
    r.s = math::float3(x.s.x, x.s.y, x.s.z);
    return r;
}

// A stored pose in the evaluation's form (the first min(stored, pose) transforms), and a pose in the
// stored form (sized to the pose).
void SkeletonPoseFromStored(const SkeletonPose& stored, SkeletonPoseX& pose);
// False, and stored empty, when the allocator has no room.
bool SkeletonPoseToStored(memory::Allocator& allocator, const SkeletonPoseX& pose, SkeletonPose& stored);

// Node (parent and axes -1), identifier (0) and default axes arrays from the allocator; empty when it
// has no room for them, and refused (empty, logged) without nodes: every pose of a skeleton starts
// at its root.
Skeleton CreateSkeleton(memory::Allocator& allocator, uint32_t nodeCount, uint32_t axesCount);
// Gives the skeleton's arrays back to the allocator that made them and leaves it empty.
void DestroySkeleton(memory::Allocator& allocator, Skeleton& skeleton);
// Copies nodes, identifiers and axes into destination's arrays, which must be at least as long as
// source's (false, nothing copied, when one is shorter); destination takes source's counts.
bool SkeletonCopy(const Skeleton& source, Skeleton& destination);
// A mask holding a copy of count elements; null when the allocator has no room.
SkeletonMask* CreateSkeletonMask(memory::Allocator& allocator, uint32_t count, const SkeletonMaskElement* elements);
void DestroySkeletonMask(memory::Allocator& allocator, SkeletonMask* mask);
void DestroySkeletonPose(memory::Allocator& allocator, SkeletonPose& pose);
// A copy whose arrays are the allocator's own (empty when it has no room).
Skeleton CopySkeleton(memory::Allocator& allocator, const Skeleton& skeleton);
SkeletonPose CopySkeletonPose(memory::Allocator& allocator, const SkeletonPose& pose);
// The node with that identifier, or -1.
int SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
// From index itself up its parent chain, the first node with that identifier, or -1.
int SkeletonFindNodeUp(const Skeleton& skeleton, int index, uint32_t id);
// ORs mask into the flags of index and of its ancestors, up to and including stopIndex or a root.
void SkeletonPoseSetDirty(const Skeleton& skeleton, uint32_t* flags, int index, int stopIndex, uint32_t mask);
// Entry i: the first node of destination with source's identifier i, or -1.
// False, and indices empty, when the allocator has no room.
bool SkeletonBuildIndexArray(memory::Allocator& allocator, memory::OffsetArray<int32_t>& indices,
                             const Skeleton& source, const Skeleton& destination);
// One entry per destination node: the source node that maps to it (a later one wins), or -1.
bool SkeletonBuildReverseIndexArray(memory::Allocator& allocator, memory::OffsetArray<int32_t>& reverse,
                                    std::span<const int32_t> indices, const Skeleton& source,
                                    const Skeleton& destination);

SkeletonPoseX CreateSkeletonPose(const Skeleton& skeleton);
// The identity transform: no move, no turn, unit scale.
math::trsX Identity();
// A pose in the stored form from the allocator, one identity transform per node of the skeleton;
// empty when the allocator has no room. DestroySkeletonPose gives it back.
SkeletonPose CreateSkeletonPose(memory::Allocator& allocator, const Skeleton& skeleton);
// Copies the first min(source, destination) transforms.
void SkeletonPoseCopy(const SkeletonPoseX& source, SkeletonPoseX& destination);
// destination[index[i]] = source[i] for i below count (every index names a destination transform).
void SkeletonPoseCopy(const SkeletonPoseX& source, SkeletonPoseX& destination, uint32_t count, const int* index);
// Between two skeletons: each source node's transform goes to the first destination node of the
// same identifier; destination nodes without a match keep theirs.
void SkeletonPoseCopy(const Skeleton& sourceSkeleton, const SkeletonPoseX& source, const Skeleton& destinationSkeleton,
                      SkeletonPoseX& destination);
// The whole global pose: a root is copied, every other node its parent's global after its local.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global);
// The whole local pose of a global one (two different poses): every node but a root becomes the
// inverse of its parent's global after its own, with the parent's scale (a zero component read as 1).
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local);
// Rotations only, each product normalised; both may be given the same pose.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global);
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local);
// In place, along node's chain: every node from below stopNode down to node becomes its parent's
// (already global) transform after its own; stopNode itself stays as it is.
void SkeletonPoseMakeGlobal(const Skeleton& skeleton, SkeletonPoseX& pose, int node, int stopNode);
// The inverse of SkeletonPoseMakeGlobal along the same chain.
void SkeletonPoseMakeLocal(const Skeleton& skeleton, SkeletonPoseX& pose, int node, int stopNode);
} // namespace skeleton

namespace animation
{
// rcpsafe(s): per component 1 / s, 1 where |s| < 1e-9.
Vector3f ReciprocalSafe(const Vector3f& s);
// inverse(a) ∘ b with a's scale: t = conj(a.q) (b.t - a.t) / a.s, q = conj(a.q) b.q, s = b.s / a.s.
xform InverseComposeScaled(const xform& a, const xform& b);
// The angle vector of a rotation (2 atan of each vector lane over w, w kept away from 0) and its
// inverse (half angles wrapped into -pi..pi and clamped below pi / 2, their tangents normalised).
Vector3f QuaternionToAngles(const Quaternionf& q);
Quaternionf AnglesToQuaternion(const Vector3f& angles);
} // namespace animation
} // namespace velkran

template<>
struct MinimumStreamedSize<velkran::skeleton::Node>
{
    static constexpr size_t value = 8;
};
template<>
struct MinimumStreamedSize<math::Axes>
{
    static constexpr size_t value = 76;
};
template<>
struct MinimumStreamedSize<math::trsX>
{
    static constexpr size_t value = 40;
};
