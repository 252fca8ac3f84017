/*
 * Walks a playable graph recursively through each node's compatible descendants, to evaluate it,
 * allocate for it, collect its clips and events, and track changed connections. An evaluation is
 * framed by two free functions: the begin step clears the write masks, the nodes then write values
 * and mark them, and the end step gives unmarked values their defaults and finishes the motion.
 * Topology marks work apart from that: a successful connection sets one, a query gathers them, and
 * the pre-process pass clears them.
 */
#include "Runtime/Animation/Playables/AnimationPlayable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace
{
// Gives unwritten values their defaults and inverts the mask in the same pass. A mask of 1, 0, 1
// copies only the default at index 1 and ends as 0, 1, 0. The shortest of the three sections sets
// the count, so entries past it keep both value and mask.
template<class T>
void FillUnwritten(velkran::ValueSection<T>& values, const velkran::ValueSection<T>& defaults,
                   velkran::ValueSection<uint8_t>& mask)
{
    const size_t count = std::min({values.size(), defaults.size(), mask.size()});
    // A section the graph wrote whole (the usual case) takes no default: its mask just clears.
    if (count == 0 || std::memchr(mask.data(), 0, count) == nullptr)
    {
        std::fill_n(mask.data(), count, uint8_t(0));
        return;
    }
    // Plain pointers: the mask's bytes would otherwise make every store reload the sections.
    T* const to = values.data();
    const T* const from = defaults.data();
    uint8_t* const written = mask.data();
    for (size_t i = 0; i < count; ++i)
    {
        // Read before the mask byte is overwritten, as both the copy and the new byte depend on
        // the old one. Any byte other than 0 counts as written.
        const uint8_t was = written[i];
        if (was == 0)
            to[i] = from[i];
        written[i] = was == 0 ? 1 : 0; // the mask now names the values that took their default
    }
}
} // namespace

// Follows input 0 until a node has an animation node; null input, or a node without inputs on the
// way, gives null.
AnimationPlayable* CompatibleDescendantThrough(Playable* input)
{
    // Connect keeps the graph free of loops, so the chain ends.
    while (input != nullptr && input->GetAnimationNode() == nullptr)
    {
        const std::span<const Playable::InputPort> next = input->InputPorts();
        input = next.empty() ? nullptr : next[0].input;
    }
    return input != nullptr ? input->GetAnimationNode() : nullptr;
}

AnimationPlayable* AnimationPlayable::GetNextCompatibleDescendant(size_t port) const
{
    return CompatibleDescendant(*this, port);
}

bool AnimationPlayable::SetInputConnection(Playable* input, int port)
{
    if (!Playable::SetInputConnection(input, port))
        return false;
    // Set only once the base class has accepted the connection, so a refused one leaves the mark
    // as it was.
    m_TopologyChanged = true;
    return true;
}

// Reads the marks without clearing them, so the answer stays true from call to call until the
// marks are cleared.
bool AnimationPlayable::ComputeNeedsBindingRebuilded() const
{
    bool changed = m_TopologyChanged;
    for (size_t port = 0; port < InputPorts().size(); ++port)
    {
        // The call stands left of the ||, so every input is asked even when changed is already
        // true.
        if (const AnimationPlayable* input = CompatibleDescendant(*this, port))
            changed = input->ComputeNeedsBindingRebuilded() || changed;
    }
    return changed;
}

bool AnimationPlayable::GetApplyMotionX() const
{
    bool apply = false;
    for (size_t port = 0; port < InputPorts().size(); ++port)
    {
        if (const AnimationPlayable* input = CompatibleDescendant(*this, port))
            apply = input->GetApplyMotionX() || apply;
    }
    return apply;
}

void AnimationPlayable::PreProcessAnimation()
{
    m_TopologyChanged = false;
    for (size_t port = 0; port < InputPorts().size(); ++port)
    {
        if (AnimationPlayable* input = CompatibleDescendant(*this, port))
            input->PreProcessAnimation();
    }
}

bool AnimationPlayable::ConnectNoTopologyChange(Playable* source, AnimationPlayable* target, int sourceOutputPort,
                                                int targetInputPort)
{
    // Connecting comes first and the marks are cleared after it, as the connection itself can set
    // them. They are put to false, not restored, so a mark that either end had before the call
    // goes too.
    const bool connected = Playable::Connect(source, target, sourceOutputPort, targetInputPort);
    if (target != nullptr)
        target->m_TopologyChanged = false;
    // A source that is not an animation node has no mark to clear.
    if (AnimationPlayable* animation = source != nullptr ? source->GetAnimationNode() : nullptr)
        animation->m_TopologyChanged = false;
    return connected;
}

void AnimationPlayable::DisconnectNoTopologyChange(AnimationPlayable* target, int targetInputPort)
{
    Playable::Disconnect(target, targetInputPort);
    if (target != nullptr)
        target->m_TopologyChanged = false;
}

void AnimationPlayable::GetAnimationClips(std::vector<AnimationClip*>& clips) const
{
    for (size_t port = 0; port < InputPorts().size(); ++port)
    {
        if (const AnimationPlayable* input = CompatibleDescendant(*this, port))
            input->GetAnimationClips(clips);
    }
}

void AnimationPlayable::PrepareAnimationEvents(float weight, std::vector<AnimationClipEventInfo>& infos)
{
    const std::span<const InputPort> inputs = InputPorts();
    for (size_t port = 0; port < inputs.size(); ++port)
    {
        // Weights multiply on the way down: a weight of 0.5 here and a port weight of 0.4 reach
        // the input as 0.2. Only this node's port weight counts; those of pass-through nodes in
        // between are not read.
        if (AnimationPlayable* input = CompatibleDescendant(*this, port))
            input->PrepareAnimationEvents(weight * inputs[port].weight, infos);
    }
}

// Inputs past port 0 are not evaluated here. With nothing at port 0 the output is left untouched,
// and the end step then fills what is still unwritten.
void AnimationPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                         AnimationNodeState& output)
{
    if (AnimationPlayable* input = CompatibleDescendant(*this, 0))
        input->ProcessAnimation(constant, output);
}

void AnimationPlayable::AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant)
{
    for (size_t port = 0; port < InputPorts().size(); ++port)
    {
        if (AnimationPlayable* input = CompatibleDescendant(*this, port))
            input->AnimationPlayableAllocateRecursive(constant);
    }
}

// Clears the masks but not the values: numbers from the last evaluation stay in the arrays, and
// only a mask byte tells whether one is current. The mask itself must exist, while the motion
// output and both poses may be null.
void AnimationPlayableEvaluateBegin(AnimationNodeState& output)
{
    velkran::ValueArrayMask& mask = *output.m_Mask;
    for (velkran::ValueSection<uint8_t>* section : {&mask.m_PositionValues, &mask.m_QuaternionValues,
                                                    &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
        std::fill(section->begin(), section->end(), uint8_t(0));
    if (output.m_MotionOutput != nullptr)
        velkran::animation::MotionOutputClear(*output.m_MotionOutput);
    if (output.m_HumanPose != nullptr)
        *output.m_HumanPose = velkran::human::HumanPose();
    if (output.m_HumanPoseBase != nullptr)
        *output.m_HumanPoseBase = velkran::human::HumanPose();
}

// Runs once for each begin step. It inverts the masks and divides the velocities in place, so a
// second run would take written values for unwritten ones and divide again.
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
            // Without velocity blending these fields still hold the step's displacement: 0.1 over
            // a delta of 0.02 becomes a velocity of 5.
            motion->m_Velocity = zero ? Vector3f(0.0f, 0.0f, 0.0f) : motion->m_Velocity / deltaTime;
            motion->m_AngularVelocity = zero ? Vector3f(0.0f, 0.0f, 0.0f) : motion->m_AngularVelocity / deltaTime;
        }
    }
    // Without defaults the masks are not inverted and keep naming the values the graph wrote.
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
