#pragma once
// An animated hierarchy without one game object per bone, and back: optimising flattens the
// avatar's skeleton transforms under the avatar root, detaches the skinned meshes from their bones
// and destroys the transforms nothing needs but the exposed ones; deoptimising rebuilds one
// transform per skeleton node at the default pose from the avatar's paths and rebinds the meshes.
// Each runs only from its own state of the Animator and does nothing otherwise. Main thread.
#include <cstddef>
#include <string>
#include <vector>

class GameObject;
class Transform;
struct HumanDescription;
namespace velkran::skeleton
{
struct Skeleton;
}

void OptimizeTransformHierarchy(GameObject& gameObject, const std::string* exposedPaths, size_t count);
void DeoptimizeTransformHierarchy(GameObject& gameObject);
// Destroys every transform below the object's that holds nothing but itself, unless it, or one
// below it, is a human bone or the root-motion bone of the description, found by one of the
// names, or (with keepBones) a skinned mesh's bone.
void RemoveUnnecessaryTransforms(GameObject& gameObject, const HumanDescription* description, const std::string* names,
                                 size_t count, bool keepBones);

// The steps of optimising, for any depth of hierarchy: the topmost transforms below current whose
// path from root is no node of the skeleton (appended in depth-first order), and every transform
// below current that is not one of those (nor below one) moved to newParent keeping its world pose.
void GetNonSkeletonTransformsRecursive(const velkran::skeleton::Skeleton& skeleton, const Transform& root,
                                       Transform& current, std::vector<Transform*>& out);
void FlattenSkeletonTransformHierarchyRecurse(const std::vector<Transform*>& nonSkeleton, Transform& newParent,
                                              Transform& current);
