#pragma once
// An Animator's targets for the value set of its clips: the transform under its root behind every
// transform slot, the targets of the float and object-reference slots, the root's own transform
// slots, and the value layout the evaluation writes into, filled with the default pose. With the
// constant-curve optimisation, the constant transform values that already hold in the scene are
// dropped from the tail of the layout, so nothing evaluates or writes them.
//
// Float and reference slots bind through the generic binding cache; every bound object unbinds
// itself when destroyed. Least real so far: the normal (transform hierarchy) mode without an avatar:
// no skeleton, no humanoid bones, no controller defaults. Main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

class Transform;

namespace velkran
{
namespace animation
{
struct ControllerBindingConstant
{
    ValueArrayConstant valuesConstant; // the first N entries of the set's layout
    ValueArray values;                 // the default values
    const AnimationSet* animationSet = nullptr;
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
AnimatorGenericBindingConstant* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root,
                                                              bool optimizeConstantCurves);
void DestroyAnimatorGenericBindings(AnimatorGenericBindingConstant* constant);
} // namespace Animation
} // namespace TavloEngine
