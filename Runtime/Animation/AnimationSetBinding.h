#pragma once
// The layout of a set of clips as one value set: every distinct animated quantity of the clips
// gets one value slot (floats, object references, positions, rotations, scales), transform values
// that hold the same constant in every clip go to a constant tail the Animator may skip, and every
// clip records which of its curves feeds which slot.
//
// Immutable once made; rebuilt when the clip list changes. Made and freed through one
// velkran::memory::Allocator (the record and its set). Any thread, with clips that do not change
// meanwhile.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
namespace velkran
{
namespace animation
{
struct ControllerConstant;
}
} // namespace velkran

namespace TavloEngine
{
namespace Animation
{
struct TransformBindingEntry
{
    uint32_t path = 0;
    uint32_t attribute = 0; // 1-4; a rotation keeps whichever of 2 or 4 was met first
};

struct AnimationSetBindings
{
    std::vector<GenericBinding> genericBindings;     // entry i feeds float value i
    std::vector<GenericBinding> genericPPtrBindings; // entry i feeds integer value i
    size_t transformBindingNonConstantCount = 0;     // the animated head of transformBindings
    std::vector<TransformBindingEntry> transformBindings;
    std::vector<float> constantValues;                        // the constant tail's values, 3 or 4 floats each
    velkran::animation::AnimationSet* animationSet = nullptr; // owned, on the same allocator
};

// Curves of a transform binding of that attribute (3, or 4 for a quaternion); 1 for anything else.
int GetCurveCountForBindingType(uint32_t attribute);
// Only transform bindings can be constant over a set.
bool DoesBindingSupportConstantCurveOptimization(const GenericBinding& binding);

// Null entries give empty clip records; a clip without muscle data, or one whose curves cannot
// be indexed (more than 32767, or bindings for more curves than it holds; logged), contributes no
// bindings and keeps no tables. controllerValues (may be null) link Animator curves to parameters.
// Every layer's mask is left null. Null, with nothing left allocated, when the allocator refuses.
AnimationSetBindings* CreateAnimationSetBindings(const std::vector<AnimationClip*>& clips, int layerCount,
                                                 const velkran::ValueArrayConstant* controllerValues,
                                                 velkran::memory::Allocator& allocator = velkran::GetHeapAllocator());
// One layer, no controller values.
AnimationSetBindings* CreateAnimationSetBindings(const std::vector<AnimationClip*>& clips,
                                                 velkran::memory::Allocator& allocator = velkran::GetHeapAllocator());
// The controller's layers and parameters, then per layer the mask of the values it writes: every
// value without a skeleton mask (or an empty one); with one, every float value, and an object,
// position, rotation or scale value when an entry of weight above 0 has its identifier as path (or
// the identifier is 0). Null for a null controller or when the allocator refuses.
AnimationSetBindings* CreateAnimationSetBindings(const velkran::animation::ControllerConstant* controller,
                                                 const std::vector<AnimationClip*>& clips,
                                                 velkran::memory::Allocator& allocator = velkran::GetHeapAllocator());
// As above for references: each resolved (loaded when not in memory); a null reference, or one to
// an object that is no clip, gives a null entry.
AnimationSetBindings* CreateAnimationSetBindings(const velkran::animation::ControllerConstant* controller,
                                                 const std::vector<PPtr<AnimationClip>>& clips,
                                                 velkran::memory::Allocator& allocator = velkran::GetHeapAllocator());
// Frees the record and its set through the allocator that made them; null ignored.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings,
                                 velkran::memory::Allocator& allocator = velkran::GetHeapAllocator());
} // namespace Animation
} // namespace TavloEngine
