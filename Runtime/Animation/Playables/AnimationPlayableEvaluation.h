#pragma once
// What the nodes of an Animator's graph read and write while it is evaluated.
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace velkran
{
namespace animation
{
struct AnimationSet;
struct ControllerBindingConstant;
} // namespace animation
} // namespace velkran

// What every node of a bound graph reads: the value layout with its defaults and the clip table.
struct AnimationPlayableEvaluationConstant
{
    const velkran::ValueArrayConstant* m_ValuesConstant = nullptr;
    const velkran::ValueArray* m_DefaultValues = nullptr;
    const velkran::animation::AnimationSet* m_AnimationSet = nullptr;
};

// One evaluation's output: the values and, per value, whether the graph wrote it.
struct AnimationNodeState
{
    velkran::ValueArray* m_Values = nullptr;
    velkran::ValueArrayMask* m_Mask = nullptr;
};
