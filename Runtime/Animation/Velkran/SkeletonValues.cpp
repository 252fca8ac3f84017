/*
 * Converts between a skeleton's pose and separate position, rotation and scale arrays, where a
 * node's map entry names its slot in each. All reading ends in the trsX overload of NodeFromValues
 * and all writing in that of NodeToValues; the overloads for other node types convert and call
 * these. The whole-pose functions use the node's own index into the map, while the Recursive ones
 * walk a chain of parents and go through indices. Nothing is kept between calls. The map and
 * indices arrays are read without a size check, so they must cover each node visited.
 */
#include "Runtime/Animation/Velkran/SkeletonValues.h"

#include <algorithm>

namespace velkran
{
namespace animation
{
namespace
{
// Null both for a negative index and for one past the end, so callers need a single test: with 3
// values, index 2 gives the last one, 3 and -1 give null. The pointer leads into the section's own
// storage.
template<class T>
const T* At(const ValueSection<T>& values, int32_t index)
{
    return index >= 0 && size_t(index) < values.size() ? &values[size_t(index)] : nullptr;
}

// Node `to` of pose from map entry `entry`, the default pose's node `from` where a value is missing.
void NodeFromValues(const skeleton::SkeletonPose& defaultPose, const ValueArray& values, const SkeletonTQSMap& entry,
                    size_t from, math::trsX& to)
{
    // The default pose may hold fewer nodes than the skeleton; past its end the fallback is a
    // default-built transform.
    const math::trsX fallback = from < defaultPose.m_X.size() ? defaultPose.m_X[from] : math::trsX();
    const Vector3f* t = At(values.m_PositionValues, entry.m_TIndex);
    const Quaternionf* q = At(values.m_QuaternionValues, entry.m_QIndex);
    const Vector3f* s = At(values.m_ScaleValues, entry.m_SIndex);
    // Each part falls back on its own: an entry with position 4, rotation -1 and scale -1 takes
    // value 4 for t and the default pose's q and s.
    to.t = t != nullptr ? math::float3(t->x, t->y, t->z) : fallback.t;
    to.q = q != nullptr ? math::float4(q->x, q->y, q->z, q->w) : fallback.q;
    to.s = s != nullptr ? math::float3(s->x, s->y, s->z) : fallback.s;
}

// Writes into slots that exist and does not grow the arrays. A part whose index is -1 or too large
// leaves the values as they were, since writing has no fallback to apply.
void NodeToValues(const math::trsX& x, const SkeletonTQSMap& entry, ValueArray& values)
{
    if (entry.m_TIndex >= 0 && size_t(entry.m_TIndex) < values.m_PositionValues.size())
        values.m_PositionValues[size_t(entry.m_TIndex)] = Vector3f(x.t.x, x.t.y, x.t.z);
    if (entry.m_QIndex >= 0 && size_t(entry.m_QIndex) < values.m_QuaternionValues.size())
        values.m_QuaternionValues[size_t(entry.m_QIndex)] = Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
    if (entry.m_SIndex >= 0 && size_t(entry.m_SIndex) < values.m_ScaleValues.size())
        values.m_ScaleValues[size_t(entry.m_SIndex)] = Vector3f(x.s.x, x.s.y, x.s.z);
}

void NodeFromValues(const skeleton::SkeletonPose& defaultPose, const ValueArray& values, const SkeletonTQSMap& entry,
                    size_t from, xform& to)
{
    math::trsX x;
    NodeFromValues(defaultPose, values, entry, from, x);
    to = skeleton::ToXform(x);
}

void NodeToValues(const xform& x, const SkeletonTQSMap& entry, ValueArray& values)
{
    NodeToValues(skeleton::ToTrsX(x), entry, values);
}

// The test for a negative node comes before the casts to unsigned types. It also ends a chain at a
// node whose parent index is negative, so a stop of -1 means the whole way up.
bool InChain(const skeleton::Skeleton& skeleton, int node, int stop, size_t poseSize)
{
    return node >= 0 && node != stop && uint32_t(node) < skeleton.Count() && size_t(node) < poseSize;
}

// Built as t, q and s first, because the fallback is chosen part by part and a finished matrix no
// longer has separate parts.
void NodeFromValues(const skeleton::SkeletonPose& defaultPose, const ValueArray& values, const SkeletonTQSMap& entry,
                    size_t from, math::affineX& to)
{
    math::trsX x;
    NodeFromValues(defaultPose, values, entry, from, x);
    to = math::AffineFromXform(skeleton::ToXform(x));
}

template<class X>
void PoseFromValues(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                    const ValueArray& values, const SkeletonTQSMap* map, skeleton::SkeletonPoseT<X>& pose,
                    const int32_t* skipArray, bool skipRoot)
{
    // The smaller of the two counts bounds the walk: 5 skeleton nodes and a pose of 3 with
    // skipRoot write nodes 1 and 2. A skipped node keeps what the pose held.
    const size_t count = std::min<size_t>(skeleton.Count(), pose.m_X.size());
    for (size_t i = skipRoot ? 1 : 0; i < count; ++i)
        if (skipArray == nullptr || skipArray[i] == -1)
            NodeFromValues(defaultPose, values, map[i], i, pose.m_X[i]);
}
} // namespace

void SkeletonPoseFromValue(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                           const ValueArray& values, const SkeletonTQSMap* map, skeleton::SkeletonPose& pose,
                           const int32_t* skipArray, bool skipRoot)
{
    PoseFromValues(skeleton, defaultPose, values, map, pose, skipArray, skipRoot);
}

void SkeletonPoseFromValue(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                           const ValueArray& values, const SkeletonTQSMap* map,
                           skeleton::SkeletonPoseT<math::affineX>& pose, const int32_t* skipArray, bool skipRoot)
{
    PoseFromValues(skeleton, defaultPose, values, map, pose, skipArray, skipRoot);
}

namespace
{
// Calls visit for node's parents up to (not including) stop, root-most first, then for node. A
// parent must have a smaller index (as a read skeleton's have), which also ends the walk.
template<class Visit>
void VisitChain(const skeleton::Skeleton& skeleton, int node, int stop, size_t poseSize, Visit visit)
{
    // Starting at stop itself visits nothing. With parents 4 to 1 to 0, node 4 and stop 0 visit 1,
    // then 4; stop -1 visits 0, 1, 4.
    if (!InChain(skeleton, node, stop, poseSize))
        return;
    const int parent = skeleton.m_Node[size_t(node)].m_ParentId;
    // A parent index that is not smaller ends the climb, but the node itself is still visited.
    if (parent < node)
        VisitChain(skeleton, parent, stop, poseSize, visit);
    visit(node);
}

template<class Pose>
void PoseFromValuesRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                             const ValueArray& values, const SkeletonTQSMap* map, const int32_t* indices, Pose& pose,
                             int node, int stop)
{
    VisitChain(skeleton, node, stop, pose.m_X.size(),
               [&](int a)
               {
                   // Two numberings meet here: the value set's map and the default pose use
                   // indices[a], the pose being filled uses a. A negative entry leaves that pose
                   // node untouched.
                   if (indices[a] >= 0)
                       NodeFromValues(defaultPose, values, map[indices[a]], size_t(indices[a]), pose.m_X[size_t(a)]);
               });
}

template<class Pose>
void ValuesFromPoseRecursive(const skeleton::Skeleton& skeleton, const Pose& pose, const SkeletonTQSMap* map,
                             const int32_t* indices, ValueArray& values, int node, int stop)
{
    // Where two nodes of the chain name the same slot, the one nearer to node is written last and
    // stays.
    VisitChain(skeleton, node, stop, pose.m_X.size(),
               [&](int a)
               {
                   if (indices[a] >= 0)
                       NodeToValues(pose.m_X[size_t(a)], map[indices[a]], values);
               });
}
} // namespace

void SkeletonPoseFromValueRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                                    const ValueArray& values, const SkeletonTQSMap* map, const int32_t* indices,
                                    skeleton::SkeletonPose& pose, int node, int stop)
{
    PoseFromValuesRecursive(skeleton, defaultPose, values, map, indices, pose, node, stop);
}

void SkeletonPoseFromValueRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                                    const ValueArray& values, const SkeletonTQSMap* map, const int32_t* indices,
                                    skeleton::SkeletonPoseX& pose, int node, int stop)
{
    PoseFromValuesRecursive(skeleton, defaultPose, values, map, indices, pose, node, stop);
}

void ValueFromSkeletonPoseRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                                    const SkeletonTQSMap* map, const int32_t* indices, ValueArray& values, int node,
                                    int stop)
{
    ValuesFromPoseRecursive(skeleton, pose, map, indices, values, node, stop);
}

void ValueFromSkeletonPoseRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPoseX& pose,
                                    const SkeletonTQSMap* map, const int32_t* indices, ValueArray& values, int node,
                                    int stop)
{
    ValuesFromPoseRecursive(skeleton, pose, map, indices, values, node, stop);
}

// Here the map is indexed by node directly. Nodes past the shorter of skeleton and pose are not
// written, so their values keep what they held.
void ValueFromSkeletonPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                           const SkeletonTQSMap* map, ValueArray& values)
{
    const size_t count = std::min<size_t>(skeleton.Count(), pose.m_X.size());
    for (size_t i = 0; i < count; ++i)
        NodeToValues(pose.m_X[i], map[i], values);
}

} // namespace animation
} // namespace velkran
