/*
 * Builds, frees and copies a node state whose values, mask, motion output and human poses are
 * separate blocks of one allocator. Creation makes the parts in turn and, once one is refused,
 * hands the partly built state to the destroy function, so a failure and a normal release share
 * one path. The copy works between two existing states, creates no part and passes over those that
 * either side lacks.
 */
#include "Runtime/Animation/Playables/AnimationNodeState.h"

#include <new>
#include <utility>

#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/HumanPoseLayers.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"

namespace
{
template<class T, class... Args>
T* Make(velkran::memory::Allocator& allocator, Args&&... args)
{
    return velkran::memory::NewInBlock<T>(allocator, std::forward<Args>(args)...);
}

template<class T>
void Free(T* record, velkran::memory::Allocator& allocator)
{
    velkran::memory::DeleteInBlock(allocator, record);
}
} // namespace

AnimationNodeState* CreateAnimationNodeState(const velkran::ValueArrayConstant& constant, bool withMotion, bool isHuman,
                                             bool withoutBasePose, velkran::memory::Allocator& allocator)
{
    AnimationNodeState* state = Make<AnimationNodeState>(allocator);
    if (state == nullptr)
        return nullptr;
    // Each step below runs only while whole is still true, so the first refusal skips the rest.
    // Here the && keeps the mask from being made once the values were refused.
    bool whole = (state->m_Values = Make<velkran::ValueArray>(allocator, velkran::CreateValueArray(constant))) &&
                 (state->m_Mask = Make<velkran::ValueArrayMask>(allocator, velkran::CreateValueArrayMask(constant)));
    // A human state gets a motion output even when withMotion is false.
    if (whole && (withMotion || isHuman))
        whole = (state->m_MotionOutput = Make<velkran::animation::MotionOutput>(allocator)) != nullptr;
    if (whole && isHuman)
        whole = (state->m_HumanPose = Make<velkran::human::HumanPose>(allocator)) != nullptr;
    if (whole && isHuman && !withoutBasePose)
        whole = (state->m_HumanPoseBase = Make<velkran::human::HumanPose>(allocator)) != nullptr;
    if (whole)
        return state;
    // If the motion output was refused, for example, this gives back the values, the mask and the
    // state.
    DestroyAnimationNodeState(state, allocator);
    return nullptr;
}

// The allocator must be the one the state was created with, since every block goes back to it.
void DestroyAnimationNodeState(AnimationNodeState* state, velkran::memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    Free(state->m_Values, allocator);
    Free(state->m_Mask, allocator);
    Free(state->m_MotionOutput, allocator);
    Free(state->m_HumanPose, allocator);
    Free(state->m_HumanPoseBase, allocator);
    // Last, because the part pointers above are read out of the state.
    Free(state, allocator);
}

void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool withMotion,
                            bool isHuman, const velkran::animation::HumanPartMask& humanMask)
{
    if (source.m_Values != nullptr && destination.m_Values != nullptr)
        *destination.m_Values = *source.m_Values;
    if (source.m_Mask != nullptr && destination.m_Mask != nullptr)
        *destination.m_Mask = *source.m_Mask;
    if (source.m_MotionOutput != nullptr && destination.m_MotionOutput != nullptr)
        velkran::animation::MotionOutputCopy(*destination.m_MotionOutput, *source.m_MotionOutput, withMotion, isHuman,
                                             humanMask);
    // Without a human pose on both sides the base pose is not copied either.
    if (!isHuman || source.m_HumanPose == nullptr || destination.m_HumanPose == nullptr)
        return;
    // An override of weight 1 is the masked copy.
    velkran::human::HumanPoseAddOverrideLayer(*destination.m_HumanPose, *source.m_HumanPose, 1.0f, humanMask);
    if (destination.m_HumanPoseBase != nullptr && source.m_HumanPoseBase != nullptr)
        velkran::human::HumanPoseAddOverrideLayer(*destination.m_HumanPoseBase, *source.m_HumanPoseBase, 1.0f,
                                                  humanMask);
}
