#pragma once
// A skeleton's pose to and from a value set: each node's position, rotation and scale values named
// by its map entry (-1 for none). Nodes without a value take the default pose's; an index or node
// outside what the arrays hold is skipped. Pure functions over caller-owned data, any thread.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/AffinePose.h"
#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace velkran
{
namespace animation
{
struct SkeletonTQSMap
{
    int32_t m_TIndex = -1;
    int32_t m_QIndex = -1;
    int32_t m_SIndex = -1;
};

// Every node from 1 with skipRoot (else 0) whose skip entry is -1 (all without skipArray): t, q and
// s from the values its map entry names, else from the default pose.
void SkeletonPoseFromValue(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                           const ValueArray& values, const SkeletonTQSMap* map, skeleton::SkeletonPose& pose,
                           const int32_t* skipArray, bool skipRoot);
// The same nodes and values, each stored as the matrix of its t, q (normalised) and s.
void SkeletonPoseFromValue(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                           const ValueArray& values, const SkeletonTQSMap* map,
                           skeleton::SkeletonPoseT<math::affineX>& pose, const int32_t* skipArray, bool skipRoot);
// The chain from just below stop down to node, parents first; node c = indices[a] names the map
// entry and the default pose's node.
void SkeletonPoseFromValueRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                                    const ValueArray& values, const SkeletonTQSMap* map, const int32_t* indices,
                                    skeleton::SkeletonPose& pose, int node, int stop);
void SkeletonPoseFromValueRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                                    const ValueArray& values, const SkeletonTQSMap* map, const int32_t* indices,
                                    skeleton::SkeletonPoseX& pose, int node, int stop);
// Every node's t, q and s into the values its map entry names.
void ValueFromSkeletonPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                           const SkeletonTQSMap* map, ValueArray& values);
void ValueFromSkeletonPoseRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                                    const SkeletonTQSMap* map, const int32_t* indices, ValueArray& values, int node,
                                    int stop);
void ValueFromSkeletonPoseRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPoseX& pose,
                                    const SkeletonTQSMap* map, const int32_t* indices, ValueArray& values, int node,
                                    int stop);
} // namespace animation
} // namespace velkran
