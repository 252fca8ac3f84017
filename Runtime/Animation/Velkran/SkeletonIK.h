#pragma once
// Chain conversions between local and global skeleton poses, a joint's three degrees of freedom
// read from and written into its rotation through its axes, the turn that points a bone where a
// reference points it, and analytic two-bone IK on a limb (stretch, bend and aim, hint). Plain
// functions over caller-owned poses; nothing allocates.
#include "Runtime/Animation/Velkran/Skeleton.h"

namespace velkran
{
namespace skeleton
{
// Along the chain from index up to stopIndex (both included; a root met on the way is copied),
// parents first: global[n] = global[parent] after local[n]. stopIndex's parent must be global.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global, int index,
                               int stopIndex);
// The inverse along the same chain, children first: local[n] = inverse(global[parent]) after global[n].
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local, int index,
                              int stopIndex);
// Rotations only, each product normalised.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPoseX& local, SkeletonPoseX& global, int index,
                                int stopIndex);
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPoseX& global, SkeletonPoseX& local, int index,
                               int stopIndex);

// A degree of freedom's angle onto its limit range and back; a zero limit on a side reads 0, an
// inverted one passes the angle through.
float LimitProject(float angle, float minimum, float maximum);
float LimitUnproject(float value, float minimum, float maximum);
// The half-angle tangent of an angle wrapped into -pi..pi, its half kept just inside pi / 2.
float HalfTangent(float angle);
// The rotation about x, then y, then z by the angles (radians).
Quaternionf RotationXYZ(const Vector3f& angles);

// The node's rotation as three degree-of-freedom values: in its axes frame, split by the axes'
// type, signed and mapped by its limits onto -1..1 (raw radians under inverted limits); without
// axes the rotation's half-angle tangents.
Vector3f SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPoseX& pose, int index);
// The same for the wanted axes only (kDoFX, kDoFY, kDoFZ or'ed), each to the bit what the call above
// gives; the others read 0 (type 3 axes still work out all three, which their split needs).
constexpr uint32_t kDoFX = 1, kDoFY = 2, kDoFZ = 4, kDoFAll = 7;
Vector3f SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPoseX& pose, int index, uint32_t wanted);
// The inverse: writes the node's local rotation from three values.
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPoseX& pose, const Vector3f& dof, int index);
// Turns q, on the left and by the shortest turn, so that the node's bone axis (x of q after the
// axes' post-rotation) points as refQ's does. Nothing for a node without axes.
// Directions exactly opposite have no shortest turn: q is left as it is.
void SkeletonAlign(const Skeleton& skeleton, const Quaternionf& refQ, Quaternionf& q, int index);
// The same on pose[index] with refPose[index] as the reference.
void SkeletonAlign(const Skeleton& skeleton, const SkeletonPoseX& refPose, SkeletonPoseX& pose, int index);
// The end of the bone that starts at the node (its axes' length along the x of their post-rotation,
// in the global pose); a node without axes ends where it starts.
Vector3f SkeletonNodeEndPoint(const Skeleton& skeleton, int index, const SkeletonPoseX& global);
// Fills the node's axes from the reference global pose and a set-up row: limits in radians, signs
// (x and z negated on the right), the frame with x towards the child (scaled by len; identity
// when degenerate) or along the row's forced axis, y across the row's main axis, and the length
// |len| times the frame's. Nothing for a node without axes.
void SetupAxes(Skeleton& skeleton, const SkeletonPoseX& global, const math::SetupAxesInfo& info, int index,
               int childIndex, bool left, float len);

// Limb a -> b -> c (a an ancestor of b, b of c); goals and hints in the skeleton's root space; the
// global pose must be current for the chain and its parent and is used as scratch.
// Lengthens the limb (b's and c's local offsets) by up to 1 + range when the goal is beyond
// 1 - range of its length, easing in quadratically.
void Skeleton2BoneAdjustLength(const Skeleton& skeleton, int a, int b, int c, const Vector3f& goal, float range,
                               SkeletonPoseX& local, SkeletonPoseX& global);
// Bends b so that the limb reaches as far as the goal and aims a at it, by weight (a follows by
// 1 - (1 - weight)^4). Leaves the chain's global pose stale.
void Skeleton2BoneIK(const Skeleton& skeleton, int a, int b, int c, const Vector3f& goal, float weight,
                     SkeletonPoseX& local, SkeletonPoseX& global);
// Three bones a -> b -> c, each with axes: b and c share the bend that the goal's distance from a
// asks of the chain's total length, then a aims c's bone end at the goal, all three by weight.
// Nothing for a weight not above 0, a node without axes or a chain of no length. Leaves the
// chain's global pose stale.
void Skeleton3BoneIK(const Skeleton& skeleton, int a, int b, int c, const Vector3f& goal, float weight,
                     SkeletonPoseX& local, SkeletonPoseX& global);
// Turns the limb about its own axis so that its middle joint moves towards the hint; an almost
// straight limb (middle joint within straightRatio of its length off the axis) is left alone.
void Skeleton2BoneAdjustHint(const Skeleton& skeleton, int a, int b, int c, const Vector3f& hint, float weight,
                             SkeletonPoseX& local, SkeletonPoseX& global, float straightRatio);
} // namespace skeleton
} // namespace velkran
