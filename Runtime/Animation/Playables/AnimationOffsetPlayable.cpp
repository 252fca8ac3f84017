/*
 * Evaluates each input into the same output, then composes the node's position and normalised
 * rotation once with the root motion left there, after the last input has written. Port weights
 * play no part.
 */
#include "Runtime/Animation/Playables/AnimationOffsetPlayable.h"

#include <cmath>

#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace va = velkran::animation;

Quaternionf AnimationOffsetPlayable::GetRotation() const
{
    const Quaternionf& q = m_Rotation;
    const float squares = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Negated so that a NaN sum also gives the identity. A stored (0, 0, 0, 2) has a sum of 4 and
    // is divided by 2, giving (0, 0, 0, 1).
    if (!(squares > 1e-30f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float length = std::sqrt(squares);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

void AnimationOffsetPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                               AnimationNodeState& output)
{
    for (size_t port = 0; port < InputPorts().size(); ++port)
    {
        if (AnimationPlayable* input = AnimationInputNode(*this, port))
            input->ProcessAnimation(constant, output);
    }
    if (output.m_MotionOutput == nullptr)
        return;
    va::xform offset;
    offset.t = m_Position;
    offset.q = GetRotation();
    // Unit scale: the motion's own scale stays as it is.
    output.m_MotionOutput->m_MotionX = va::Compose(offset, output.m_MotionOutput->m_MotionX);
}
