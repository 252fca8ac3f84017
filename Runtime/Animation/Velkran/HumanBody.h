#pragma once
// Measures of a humanoid body in a global skeleton pose (mass centre, its spread, the body root),
// the conversion between a bone's transform and its collider's, the feet's height, and the fixed
// orientation offsets of the IK goals. Plain reads of the human and the pose; nothing allocates.
// The goal hints are HumanGetHintPosition (Human.h); the colliders are filled by HumanSetupCollider.
#include "Runtime/Animation/Velkran/Human.h"

namespace velkran
{
namespace human
{
// The mass-weighted mean of the present bones' mass centres. Stored masses that do not sum above 0
// weight every present bone alike, so the centre stays a point of the body.
Vector3f HumanComputeMassCenter(const Human& human, const skeleton::SkeletonPoseX& global);
// Sum over the present bones of mass times the squared distance of its centre from the mass centre.
float HumanComputeMomentumOfInertia(const Human& human, const skeleton::SkeletonPoseX& global);
// (mass centre, body orientation, unit scale): what HumanSetupAxes stores as the root, unstored.
math::trsX HumanComputeRootXform(const Human& human, const skeleton::SkeletonPoseX& global);
// Bone transform to its collider's (the collider placed in the bone's axes frame) and back. The way
// back divides no extent: a zero one stays 0 and ordinary ones come back as unit scale. A bone
// without a node, axes or collider gives the identity both ways.
math::trsX HumanGetColliderXform(const Human& human, const math::trsX& boneX, int bone);
math::trsX HumanSubColliderXform(const Human& human, const math::trsX& colliderX, int bone);
// The ankle's height above the ground in the reference pose: the foot axes' length (0 without).
float HumanGetFootHeight(const Human& human, bool left);
float HumanGetFootBottom(const Human& human, bool left);
// Between the goal frame the solver reads and the one scripts see; identity past the four goals.
Quaternionf HumanGetGoalOrientationOffset(int goal);
} // namespace human
} // namespace velkran
