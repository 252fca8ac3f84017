#include "Runtime/Animation/Playables/AnimationPlayable.h"

#include <algorithm>

#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace
{
AnimationPlayable* AnimationInput(const Playable& node, size_t port)
{
    const std::vector<Playable::InputPort>& inputs = node.GetInputs();
    if (port >= inputs.size() || inputs[port].input == nullptr)
        return nullptr;
    // Every node of an Animator's graph below a script node is an animation node or passes through.
    return inputs[port].input->GetAnimationNode();
}

template<class T>
void FillUnwritten(std::vector<T>& values, const std::vector<T>& defaults, std::vector<uint8_t>& mask)
{
    const size_t count = std::min({values.size(), defaults.size(), mask.size()});
    // Plain pointers: the mask's bytes would otherwise make every store reload the sections.
    T* const to = values.data();
    const T* const from = defaults.data();
    uint8_t* const written = mask.data();
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t was = written[i];
        if (was == 0)
            to[i] = from[i];
        written[i] = was == 0 ? 1 : 0; // the mask now names the values that took their default
    }
}
} // namespace

void AnimationPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                         AnimationNodeState& output)
{
    if (AnimationPlayable* input = AnimationInput(*this, 0))
        input->ProcessAnimation(constant, output);
}

void AnimationPlayable::AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant)
{
    for (size_t port = 0; port < GetInputs().size(); ++port)
    {
        if (AnimationPlayable* input = AnimationInput(*this, port))
            input->AnimationPlayableAllocateRecursive(constant);
    }
}

void AnimationPlayableEvaluateBegin(AnimationNodeState& output)
{
    velkran::ValueArrayMask& mask = *output.m_Mask;
    for (std::vector<uint8_t>* section : {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues,
                                          &mask.m_FloatValues, &mask.m_IntValues})
        std::fill(section->begin(), section->end(), uint8_t(0));
    if (output.m_MotionOutput != nullptr)
        velkran::animation::MotionOutputClear(*output.m_MotionOutput);
    if (output.m_HumanPose != nullptr)
        *output.m_HumanPose = velkran::human::HumanPose();
}

void AnimationPlayableEvaluateEnd(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output,
                                  float deltaTime)
{
    if (velkran::animation::MotionOutput* motion = output.m_MotionOutput)
    {
        motion->m_DeltaTime = deltaTime;
        if (!constant.m_LinearVelocityBlending)
        {
            // A NaN delta divides; only an exact 0 stops the motion.
            const bool zero = deltaTime == 0.0f;
            motion->m_Velocity = zero ? Vector3f(0.0f, 0.0f, 0.0f) : motion->m_Velocity / deltaTime;
            motion->m_AngularVelocity = zero ? Vector3f(0.0f, 0.0f, 0.0f) : motion->m_AngularVelocity / deltaTime;
        }
    }
    if (constant.m_DefaultValues == nullptr)
        return;
    velkran::ValueArray& values = *output.m_Values;
    const velkran::ValueArray& defaults = *constant.m_DefaultValues;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    FillUnwritten(values.m_PositionValues, defaults.m_PositionValues, mask.m_PositionValues);
    FillUnwritten(values.m_QuaternionValues, defaults.m_QuaternionValues, mask.m_QuaternionValues);
    FillUnwritten(values.m_ScaleValues, defaults.m_ScaleValues, mask.m_ScaleValues);
    FillUnwritten(values.m_FloatValues, defaults.m_FloatValues, mask.m_FloatValues);
    FillUnwritten(values.m_IntValues, defaults.m_IntValues, mask.m_IntValues);
}
