#pragma once
// Node states that own their parts: made through a caller's allocator for a value layout, with a
// motion output and human poses as the avatar calls for, and copied part by part under a human
// mask. Each part, and each value section, is a block of the allocator; a part that cannot be
// had undoes the others and the state is null. Main thread or one evaluation's thread; nothing
// shared.
#include "Runtime/Animation/Playables/AnimationPlayableEvaluation.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace velkran
{
namespace memory
{
class Allocator;
} // namespace memory
} // namespace velkran

// Values and mask of the layout; a cleared motion output with withMotion or isHuman; with isHuman
// a human pose and, unless withoutBasePose, a base pose. Null when a block cannot be had.
AnimationNodeState* CreateAnimationNodeState(const velkran::ValueArrayConstant& constant, bool withMotion, bool isHuman,
                                             bool withoutBasePose, velkran::memory::Allocator& allocator);
// Frees every part the state has, then the state; null is ignored.
void DestroyAnimationNodeState(AnimationNodeState* state, velkran::memory::Allocator& allocator);
// Values and mask whole (same layout), the motion's live groups, and with isHuman the human pose
// and, when the destination has one, the base pose, each under the mask.
void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool withMotion,
                            bool isHuman, const velkran::animation::HumanPartMask& humanMask);
