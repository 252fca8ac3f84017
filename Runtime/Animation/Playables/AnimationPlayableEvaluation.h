#pragma once
// What the nodes of an Animator's graph read and write while it is evaluated.
#include <cstdint>

#include "Runtime/Animation/Velkran/ValueArray.h"

namespace velkran
{
namespace animation
{
struct AnimationSet;
struct AvatarConstant;
struct ControllerBindingConstant;
struct SkeletonTQSMap;
struct MotionOutput;
} // namespace animation
namespace human
{
struct HumanPose;
} // namespace human
} // namespace velkran

// What every node of a bound graph reads: the value layout with its defaults and the clip table.
struct AnimationPlayableEvaluationConstant
{
    const velkran::ValueArrayConstant* m_ValuesConstant = nullptr;
    const velkran::ValueArray* m_DefaultValues = nullptr;
    const velkran::animation::AnimationSet* m_AnimationSet = nullptr;
    // The Animator's avatar (null: none) and, per node of its skeleton, the node's value slots (none
    // when the count is not the skeleton's): a generic avatar's root-motion bone gives up to the
    // root the motion its clips carry.
    const velkran::animation::AvatarConstant* m_AvatarConstant = nullptr;
    const velkran::animation::SkeletonTQSMap* m_SkeletonMap = nullptr;
    uint32_t m_SkeletonMapCount = 0;
    // The Animator takes root motion from the graph: clip nodes evaluate their clips' motion too.
    bool m_GenericRootMotion = false;
    // Velocities are blended as they are, not as the displacements of the step.
    bool m_LinearVelocityBlending = false;
    // The root's GetApplyMotionX: clip nodes give the absolute motion over all their loops.
    bool m_ApplyMotionX = false;
    // The Animator's avatar is human: clip nodes evaluate their clips' human poses too.
    bool m_IsHuman = false;
    // The human has that hand: only then do layers lay its fingers.
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    // A target match's body part (-1: none) and normalised time: clip nodes with root motion tell
    // where their motion stands at that time, from where it stands now.
    int m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    // The values a clip node that does not write defaults gives what its clip does not animate (the
    // layer's last pose), or null: it writes nothing there and the defaults fill in.
    const velkran::ValueArray* m_BaseValues = nullptr;
    // Evaluated for an additive layer: clip nodes write their values and human poses as
    // differences from their clips' reference poses, and carry no motion.
    bool m_Additive = false;
};

// One evaluation's output: the values and, per value, whether the graph wrote it; with root motion
// the motion of the step.
struct AnimationNodeState
{
    velkran::ValueArray* m_Values = nullptr;
    velkran::ValueArrayMask* m_Mask = nullptr;
    velkran::animation::MotionOutput* m_MotionOutput = nullptr;
    // With a human avatar, the human pose of the step.
    velkran::human::HumanPose* m_HumanPose = nullptr;
    // Set when an evaluated clip node asks for foot IK (null: nobody asks).
    bool* m_ApplyFootIK = nullptr;
    // With a human avatar whose body follows the base layer, that layer's human pose (null
    // otherwise).
    velkran::human::HumanPose* m_HumanPoseBase = nullptr;
};
