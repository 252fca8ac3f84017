#pragma once
// An Animator's targets for the value set of its clips: the transform under its root behind every
// transform slot, the targets of the float and object-reference slots, the root's own transform
// slots, and the value layout the evaluation writes into, filled with the default pose. With the
// constant-curve optimisation, the constant transform values that already hold in the scene are
// dropped from the tail of the layout, so nothing evaluates or writes them.
//
// Float and reference slots bind through the generic binding cache; every bound object unbinds
// itself when destroyed. Main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/SkeletonValues.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

class Transform;

namespace velkran
{
namespace animation
{
struct ControllerBindingConstant
{
    ValueArrayConstantHolder valuesConstant; // the first N entries of the set's layout
    ValueArray values;                       // the default values
    const AnimationSet* animationSet = nullptr;
    // The avatar the bindings were made for (null: none) and, per node of its skeleton, the value
    // slots of the node's position, rotation and scale (empty without an avatar skeleton).
    const AvatarConstant* avatar = nullptr;
    std::vector<SkeletonTQSMap> skeletonTQSMap;
};
} // namespace animation
} // namespace velkran

namespace TavloEngine
{
namespace Animation
{
struct AnimationSetBindings;

// One transform under the root: its path hash (0 for the root), the transform, its skeleton node.
struct BoundTransform
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    int32_t skeletonIndex = -1;
};

struct AnimatorGenericBindingConstant
{
    std::vector<BoundCurve> transformBindings; // the kept transform entries of the set
    std::vector<BoundCurve> genericBindings;
    std::vector<BoundCurve> genericPPtrBindings;
    uint32_t transformChangeMask = 0; // 1 position, 2 rotation, 8 scale
    std::unique_ptr<velkran::animation::ControllerBindingConstant> controllerBindingConstant;
    bool allConstantTransformsRemoved = false;
    int32_t rootPositionValueIndex = -1;
    int32_t rootRotationValueIndex = -1;
    int32_t rootScaleValueIndex = -1;
};

// Every transform under root, depth first, parents before children, with its path hash.
void GenerateTransformBindingMapRecursive(Transform& transform, uint32_t pathHash, bool isRoot,
                                          std::vector<BoundTransform>& map);
// How many transform entries of the set to keep: every animated one, then the constant ones up to
// the last whose values differ from its transform's by more than 0.00001 in some component.
size_t CalculateTransformBindingSizeBasedOnConstantOptimization(const AnimationSetBindings& set,
                                                                const std::vector<BoundTransform>& map,
                                                                const std::vector<int>& mapIndices);
// With an avatar, its skeleton's nodes map to the value slots of the kept transform entries that
// name them: with a transform hierarchy only the entries a transform under root plays, without one
// every entry whose path is a node.
AnimatorGenericBindingConstant*
CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, bool optimizeConstantCurves,
                              const velkran::animation::AvatarConstant* avatar = nullptr,
                              bool hasTransformHierarchy = true);
void DestroyAnimatorGenericBindings(AnimatorGenericBindingConstant* constant);
// For each node of an avatar's skeleton, the transform under root that plays it: node 0 the root
// itself, every other node the first transform whose path below root hashes to the node's
// identifier, none otherwise.
// An optimised hierarchy keeps only the transforms it exposes: the root's children, each with the
// node of its own path (-1: none) and the node whose global pose it follows (its skinned mesh's root
// bone when the skeleton has it, else its own node).
struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t transformNodeIndex = -1;
    int32_t skeletonNodeIndex = -1;
};
struct AvatarBindingConstant
{
    std::vector<Transform*> skeletonBindings;
    std::vector<ExposedTransform> exposedTransforms;
    // Per exposed transform, 1 when a scale curve moves its node or a generic ancestor of it (a
    // human bone stops the inheritance), so that the write sets its scale too.
    std::vector<uint8_t> exposedTransformNeedsScale;
};
AvatarBindingConstant* CreateAvatarBindingConstant(Transform& root, const velkran::animation::AvatarConstant& avatar);
// The optimised form: no skeleton bindings, only the exposed transforms; a destroyed one is dropped.
// The scale flags come from set's transform entries (none without a set).
AvatarBindingConstant* CreateAvatarBindingConstantOpt(Transform& root, const velkran::animation::AvatarConstant& avatar,
                                                      const AnimationSetBindings* set = nullptr);
void DestroyAvatarBindingConstant(AvatarBindingConstant* constant);
// The bound transforms' local positions and rotations into pose; unbound nodes keep theirs.
void GetHumanTransformPropertyValues(const AvatarBindingConstant& bindings, velkran::skeleton::SkeletonPoseX& pose);
// pose's local positions and rotations onto the bound transforms, without change notifications (the
// caller sends them); node 0 is left alone when skipRoot.
void SetHumanTransformPropertyValues(const AvatarBindingConstant& bindings,
                                     const velkran::skeleton::SkeletonPoseX& pose, bool skipRoot);
} // namespace Animation
} // namespace TavloEngine
