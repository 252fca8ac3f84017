#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace sm = velkran::statemachine;

AnimatorControllerPlayable::AnimatorControllerPlayable() = default;

// The director deletes the clip nodes with this one (its input subtree).
AnimatorControllerPlayable::~AnimatorControllerPlayable() = default;

void AnimatorControllerPlayable::ClearGraph()
{
    for (int port = int(GetInputs().size()) - 1; port >= 0; --port)
    {
        Playable* input = GetInputs()[size_t(port)].input;
        if (input == nullptr)
            continue;
        Playable::Disconnect(this, port);
        // Deleted at the director's next stage, after its handles were made invalid.
        GetDirectorManager().ScheduleForDestruction(input);
    }
    m_LayerPlayables.clear();
    m_NextPlayables.clear();
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    RebuildMemory();
}

void AnimatorControllerPlayable::RebuildMemory()
{
    m_Constant = nullptr;
    m_Memories.clear();
    m_Outputs.clear();
    if (m_Controller != nullptr)
    {
        const velkran::animation::ControllerConstant* constant = m_Controller->GetAsset();
        // Stored layers name their machine and motion set by index: one that names neither is
        // refused whole, before anything indexes by it.
        if (constant == nullptr || !velkran::animation::IsValidControllerConstant(*constant))
        {
            const std::string text = std::string("The Animator Controller (") + m_Controller->GetName() +
                                     ") you have used is not valid. Animations will not play";
            WarningString(text.c_str());
        }
        else
        {
            m_Constant = constant;
            m_Values = constant->m_DefaultValues;
            // Layer 0 always counts whole.
            m_LayerWeights.clear();
            for (size_t layer = 0; layer < constant->m_LayerArray.size(); ++layer)
                m_LayerWeights.push_back(layer == 0 ? 1.0f : constant->m_LayerArray[layer].m_DefaultWeight);
            for (const sm::StateMachineConstant& machine : constant->m_StateMachineArray)
            {
                m_Memories.push_back(sm::CreateStateMachineMemory(machine));
                m_Outputs.emplace_back();
            }
        }
    }
    GenerateGraph();
}

int AnimatorControllerPlayable::MachineOfLayer(int layer) const
{
    if (m_Constant == nullptr || layer < 0 || size_t(layer) >= m_Constant->m_LayerArray.size())
        return -1;
    const uint32_t machine = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineIndex;
    return machine == sm::kNone ? -1 : int(machine);
}

void AnimatorControllerPlayable::GenerateGraph()
{
    ClearGraph();
    if (m_Constant == nullptr)
        return;
    const std::vector<AnimationClip*> clips = m_Controller->GetAnimationClips();
    for (size_t layer = 0; layer < m_Constant->m_LayerArray.size(); ++layer)
    {
        const int machine = MachineOfLayer(int(layer));
        AnimationClipPlayable* playable = nullptr;
        if (machine >= 0)
        {
            // The clip of the machine's current state in the layer's motion set.
            const sm::StateMachineConstant& constant = m_Constant->m_StateMachineArray[size_t(machine)];
            const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
            const velkran::animation::BlendTreeConstant* tree =
                memory.m_CurrentStateIndex < constant.m_StateConstantArray.size()
                    ? sm::GetBlendTreeConstant(constant.m_StateConstantArray[memory.m_CurrentStateIndex],
                                               m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex)
                    : nullptr;
            const velkran::animation::BlendTreeNodeConstant* leaf = tree != nullptr ? tree->GetRootLeaf() : nullptr;
            const uint32_t clipIndex = leaf != nullptr ? leaf->m_ClipID : velkran::animation::kNoClip;
            AnimationClip* clip = clipIndex < clips.size() ? clips[clipIndex] : nullptr;
            playable = TAVLO_NEW(AnimationClipPlayable, kMemDirector)(clip, clipIndex);
        }
        // Port i is layer i; a layer without a machine keeps its port empty.
        Playable::Connect(playable, this, 0, int(layer));
        SetInputWeight(int(layer), layer == 0 && playable != nullptr ? 1.0f : 0.0f);
        m_LayerPlayables.push_back(playable);
    }
    // The destinations' clip nodes after the layers' ports, so that port i stays layer i.
    const size_t layers = m_LayerPlayables.size();
    for (size_t layer = 0; layer < layers; ++layer)
    {
        AnimationClipPlayable* next =
            m_LayerPlayables[layer] != nullptr ? TAVLO_NEW(AnimationClipPlayable, kMemDirector)(nullptr, -1) : nullptr;
        Playable::Connect(next, this, 0, int(layers + layer));
        SetInputWeight(int(layers + layer), 0.0f);
        m_NextPlayables.push_back(next);
    }
}

void AnimatorControllerPlayable::UpdateGraph(float deltaTime)
{
    if (!IsInitialized())
        return;
    sm::StateMachineInput input;
    input.m_DeltaTime = deltaTime;
    input.m_Speed = m_Speed;
    input.m_Parameters = &m_Constant->m_Values;
    input.m_Values = &m_Values;
    m_EventInfos.clear();
    m_MemoriesBefore = m_Memories;
    for (size_t machine = 0; machine < m_Memories.size(); ++machine)
        sm::EvaluateStateMachine(m_Constant->m_StateMachineArray[machine], input, m_Memories[machine],
                                 m_Outputs[machine]);
    // Every machine saw the same triggers; those that began a transition are used up.
    for (const sm::StateMachineOutput& output : m_Outputs)
    {
        if (output.m_StartedTransition != nullptr)
            sm::ResetTriggerConditions(*output.m_StartedTransition, m_Constant->m_Values, m_Values);
    }
    const std::vector<AnimationClip*> clips = m_Controller->GetAnimationClips();
    for (size_t layer = 0; layer < m_LayerPlayables.size(); ++layer)
    {
        const int machine = MachineOfLayer(int(layer));
        if (machine >= 0)
            UpdateLayerClip(layer, clips, m_MemoriesBefore[size_t(machine)]);
    }
}

void AnimatorControllerPlayable::TakeEventInfos(std::vector<AnimationClipEventInfo>& infos)
{
    infos.swap(m_EventInfos);
    m_EventInfos.clear();
}

void AnimatorControllerPlayable::UpdateLayerClip(size_t layer, const std::vector<AnimationClip*>& clips,
                                                 const sm::StateMachineMemory& before)
{
    const int machine = MachineOfLayer(int(layer));
    if (m_LayerPlayables[layer] == nullptr || machine < 0)
        return;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    const bool collectEvents = layer == 0 || (layer < m_LayerWeights.size() && m_LayerWeights[layer] > 0.0f);
    const sm::StateMachineConstant& constant = m_Constant->m_StateMachineArray[size_t(machine)];
    const uint32_t motionSet = m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex;
    // A clip node plays a state's clip at the state's time. previous: the state's normalised time before this step; entered: the step entered the
    // state, so its window starts a little before previous, on the side it plays from, and an
    // event at its start fires once.
    const auto play = [&](AnimationClipPlayable& playable, uint32_t stateIndex, float time, float previous,
                          bool entered, float duration, float speedModifier)
    {
        if (stateIndex >= constant.m_StateConstantArray.size())
            return;
        const velkran::animation::BlendTreeConstant* tree =
            sm::GetBlendTreeConstant(constant.m_StateConstantArray[stateIndex], motionSet);
        const velkran::animation::BlendTreeNodeConstant* leaf = tree != nullptr ? tree->GetRootLeaf() : nullptr;
        const uint32_t clipIndex = leaf != nullptr ? leaf->m_ClipID : velkran::animation::kNoClip;
        AnimationClip* clip = clipIndex < clips.size() ? clips[clipIndex] : nullptr;
        playable.SetClip(clip, int(clipIndex));
        const bool finite = duration < std::numeric_limits<float>::infinity();
        const float seconds = finite ? time * duration : 0.0f;
        playable.SetTime(double(seconds));
        if (!collectEvents || clip == nullptr || clip->GetEvents().empty())
            return;
        AnimationClipEventInfo info;
        info.clip = clip;
        info.speed = m_Speed * speedModifier;
        info.time = seconds;
        info.previousTime = finite ? previous * duration : 0.0f;
        if (entered)
            info.previousTime -= std::signbit(info.speed) ? -1e-6f : 1e-6f;
        m_EventInfos.push_back(info);
    };
    // Where the current state stood before the step: it was current already, or the step ended the
    // transition into it; else the step entered it (at its time now: a destination starts at its
    // offset).
    float currentBefore = memory.m_CurrentStatePreviousTime;
    bool currentEntered = true;
    if (!before.m_Entered)
        currentBefore = before.m_CurrentStatePreviousTime;
    else if (before.m_InTransition && !memory.m_InTransition && before.m_NextStateIndex == memory.m_CurrentStateIndex)
    {
        currentBefore = before.m_NextStatePreviousTime;
        currentEntered = false;
    }
    else if (!(before.m_InTransition && !memory.m_InTransition) &&
             before.m_CurrentStateIndex == memory.m_CurrentStateIndex)
    {
        currentBefore = before.m_CurrentStatePreviousTime;
        currentEntered = false;
    }
    play(*m_LayerPlayables[layer], memory.m_CurrentStateIndex, memory.m_CurrentStatePreviousTime, currentBefore,
         currentEntered, memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier);
    if (memory.m_InTransition && layer < m_NextPlayables.size() && m_NextPlayables[layer] != nullptr)
    {
        const bool continued = before.m_InTransition && before.m_NextStateIndex == memory.m_NextStateIndex &&
                               before.m_TransitionIndex == memory.m_TransitionIndex;
        play(*m_NextPlayables[layer], memory.m_NextStateIndex, memory.m_NextStatePreviousTime,
             continued ? before.m_NextStatePreviousTime : memory.m_NextStatePreviousTime, !continued,
             memory.m_NextStateDuration, memory.m_NextStateSpeedModifier);
    }
}

namespace
{
// Fades the values the first evaluation wrote towards the second's by weight; a value one side
// left unwritten fades from or to its default.
// With onlyWritten, the values the second left unwritten stay as the first has them (a layer laid
// over the layers before it).
template<class T, class Lerp>
void FadeSection(std::vector<T>& values, std::vector<uint8_t>& mask, const std::vector<T>& next,
                 const std::vector<uint8_t>& nextMask, const std::vector<T>& defaults, float weight, Lerp lerp,
                 bool onlyWritten = false)
{
    const size_t count = std::min({values.size(), mask.size(), next.size(), nextMask.size(), defaults.size()});
    for (size_t i = 0; i < count; ++i)
    {
        if ((mask[i] == 0 || onlyWritten) && nextMask[i] == 0)
            continue;
        const T from = mask[i] != 0 ? values[i] : defaults[i];
        const T to = nextMask[i] != 0 ? next[i] : defaults[i];
        values[i] = lerp(from, to, weight);
        mask[i] = 1;
    }
}

Vector3f LerpVector(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

Quaternionf LerpRotation(const Quaternionf& a, Quaternionf b, float t)
{
    // The shorter way round, then normalised.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
        b = Quaternionf(-b.x, -b.y, -b.z, -b.w);
    Quaternionf q(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return length > 0.0f ? Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length) : a;
}
} // namespace

void AnimatorControllerPlayable::AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant)
{
    m_FadeValues = constant.m_DefaultValues != nullptr ? *constant.m_DefaultValues : velkran::ValueArray();
    m_FadeMask = constant.m_ValuesConstant != nullptr ? velkran::CreateValueArrayMask(*constant.m_ValuesConstant)
                                                      : velkran::ValueArrayMask();
    m_LayerValues = m_FadeValues;
    m_LayerMask = m_FadeMask;
    AnimationPlayable::AnimationPlayableAllocateRecursive(constant);
}

namespace
{
// Every section of the values, faded from what output holds towards what next holds.
void FadeValues(AnimationNodeState& output, const velkran::ValueArray& next, const velkran::ValueArrayMask& nextMask,
                const velkran::ValueArray& defaults, float weight, bool onlyWritten)
{
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    FadeSection(values.m_PositionValues, mask.m_PositionValues, next.m_PositionValues, nextMask.m_PositionValues,
                defaults.m_PositionValues, weight, LerpVector, onlyWritten);
    FadeSection(values.m_QuaternionValues, mask.m_QuaternionValues, next.m_QuaternionValues,
                nextMask.m_QuaternionValues, defaults.m_QuaternionValues, weight, LerpRotation, onlyWritten);
    FadeSection(values.m_ScaleValues, mask.m_ScaleValues, next.m_ScaleValues, nextMask.m_ScaleValues,
                defaults.m_ScaleValues, weight, LerpVector, onlyWritten);
    FadeSection(values.m_FloatValues, mask.m_FloatValues, next.m_FloatValues, nextMask.m_FloatValues,
                defaults.m_FloatValues, weight, [](float a, float b, float t) { return a + (b - a) * t; }, onlyWritten);
    FadeSection(values.m_IntValues, mask.m_IntValues, next.m_IntValues, nextMask.m_IntValues, defaults.m_IntValues,
                weight, [](int32_t a, int32_t b, float t) { return t < 0.5f ? a : b; }, onlyWritten);
}

// Adds weight times a layer's difference from the defaults to the values it wrote.
template<class T>
void AddSection(std::vector<T>& values, std::vector<uint8_t>& mask, const std::vector<T>& layer,
                const std::vector<uint8_t>& layerMask, const std::vector<T>& defaults, float weight)
{
    const size_t count = std::min({values.size(), mask.size(), layer.size(), layerMask.size(), defaults.size()});
    for (size_t i = 0; i < count; ++i)
    {
        if (layerMask[i] == 0)
            continue;
        const T base = mask[i] != 0 ? values[i] : defaults[i];
        values[i] = base + (layer[i] - defaults[i]) * weight;
        mask[i] = 1;
    }
}
} // namespace

void AnimatorControllerPlayable::EvaluateLayer(size_t layer, const AnimationPlayableEvaluationConstant& constant,
                                               AnimationNodeState& output)
{
    m_LayerPlayables[layer]->ProcessAnimation(constant, output);
    const sm::StateMachineMemory* memory = GetStateMachineMemory(int(layer));
    AnimationClipPlayable* next = layer < m_NextPlayables.size() ? m_NextPlayables[layer] : nullptr;
    if (memory == nullptr || !memory->m_InTransition || next == nullptr)
        return;
    AnimationNodeState fade;
    fade.m_Values = &m_FadeValues;
    fade.m_Mask = &m_FadeMask;
    AnimationPlayableEvaluateBegin(fade);
    next->ProcessAnimation(constant, fade);
    FadeValues(output, m_FadeValues, m_FadeMask, *constant.m_DefaultValues,
               std::clamp(memory->m_TransitionTime, 0.0f, 1.0f), false);
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                                  AnimationNodeState& output)
{
    if (m_LayerPlayables.empty() || m_LayerPlayables[0] == nullptr || constant.m_DefaultValues == nullptr)
    {
        AnimationPlayable::ProcessAnimation(constant, output);
        return;
    }
    EvaluateLayer(0, constant, output);
    const velkran::ValueArray& defaults = *constant.m_DefaultValues;
    for (size_t layer = 1; layer < m_LayerPlayables.size() && layer < m_LayerWeights.size(); ++layer)
    {
        const float weight = std::clamp(m_LayerWeights[layer], 0.0f, 1.0f);
        if (m_LayerPlayables[layer] == nullptr || !(weight > 0.0f))
            continue;
        AnimationNodeState laid;
        laid.m_Values = &m_LayerValues;
        laid.m_Mask = &m_LayerMask;
        AnimationPlayableEvaluateBegin(laid);
        EvaluateLayer(layer, constant, laid);
        if (m_Constant->m_LayerArray[layer].m_LayerBlendingMode == 1)
        {
            velkran::ValueArray& values = *output.m_Values;
            velkran::ValueArrayMask& mask = *output.m_Mask;
            AddSection(values.m_PositionValues, mask.m_PositionValues, m_LayerValues.m_PositionValues,
                       m_LayerMask.m_PositionValues, defaults.m_PositionValues, weight);
            AddSection(values.m_ScaleValues, mask.m_ScaleValues, m_LayerValues.m_ScaleValues, m_LayerMask.m_ScaleValues,
                       defaults.m_ScaleValues, weight);
            AddSection(values.m_FloatValues, mask.m_FloatValues, m_LayerValues.m_FloatValues, m_LayerMask.m_FloatValues,
                       defaults.m_FloatValues, weight);
            FadeSection(values.m_QuaternionValues, mask.m_QuaternionValues, m_LayerValues.m_QuaternionValues,
                        m_LayerMask.m_QuaternionValues, defaults.m_QuaternionValues, weight, LerpRotation, true);
        }
        else
            FadeValues(output, m_LayerValues, m_LayerMask, defaults, weight, true);
    }
}

int AnimatorControllerPlayable::FindParameter(uint32_t id, ParameterKind kind, uint32_t& slot) const
{
    constexpr int kValid = 1, kMismatch = 2, kMissing = 4;
    const int found = m_Constant != nullptr ? velkran::FindValueIndex(&m_Constant->m_Values, id) : -1;
    if (found < 0)
        return kMissing;
    const velkran::ValueConstant& parameter = m_Constant->m_Values.m_ValueArray[size_t(found)];
    const uint32_t wanted[] = {velkran::kFloatType, velkran::kInt32Type, velkran::kBoolType, velkran::kTriggerType};
    if (parameter.m_Type != wanted[kind])
        return kMismatch;
    slot = parameter.m_Index;
    // The stored constant was checked: the slot lies inside its kind's values.
    return kValid;
}

int AnimatorControllerPlayable::GetParameter(uint32_t id, ParameterKind kind, double& value) const
{
    uint32_t slot = 0;
    const int code = FindParameter(id, kind, slot);
    if (code != 1)
        return code;
    if (kind == kParameterFloat)
        value = slot < m_Values.m_FloatValues.size() ? m_Values.m_FloatValues[slot] : 0.0;
    else if (kind == kParameterInt)
        value = slot < m_Values.m_IntValues.size() ? m_Values.m_IntValues[slot] : 0;
    else
        value = slot < m_Values.m_BoolValues.size() && m_Values.m_BoolValues[slot] != 0 ? 1.0 : 0.0;
    return code;
}

int AnimatorControllerPlayable::SetParameter(uint32_t id, ParameterKind kind, double value)
{
    uint32_t slot = 0;
    const int code = FindParameter(id, kind, slot);
    if (code != 1)
        return code;
    if (kind == kParameterFloat && slot < m_Values.m_FloatValues.size())
        m_Values.m_FloatValues[slot] = float(value);
    else if (kind == kParameterInt && slot < m_Values.m_IntValues.size())
        m_Values.m_IntValues[slot] = int32_t(value);
    else if ((kind == kParameterBool || kind == kParameterTrigger) && slot < m_Values.m_BoolValues.size())
        m_Values.m_BoolValues[slot] = value != 0.0 ? 1 : 0;
    return code;
}

void AnimatorControllerPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    // The binding's first preparation (frame 0) only starts the machines.
    if (frame.m_FrameID != 0)
        UpdateGraph(float(frame.m_Time - frame.m_LastTime));
}

void AnimatorControllerPlayable::GetAnimationClips(std::vector<AnimationClip*>& clips) const
{
    for (const AnimationClipPlayable* playable : m_LayerPlayables)
    {
        if (playable != nullptr)
            playable->GetAnimationClips(clips);
    }
}

const sm::StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int layer) const
{
    const int machine = MachineOfLayer(layer);
    return machine >= 0 ? &m_Memories[size_t(machine)] : nullptr;
}

const sm::StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(int layer) const
{
    const int machine = MachineOfLayer(layer);
    return machine >= 0 ? &m_Outputs[size_t(machine)] : nullptr;
}

float AnimatorControllerPlayable::GetStateTime() const
{
    const sm::StateMachineMemory* memory = GetStateMachineMemory(0);
    if (memory == nullptr || !(memory->m_CurrentStateDuration < std::numeric_limits<float>::infinity()))
        return 0.0f;
    return memory->m_CurrentStatePreviousTime * memory->m_CurrentStateDuration;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    if (!IsInitialized())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    WarningString(Format("Invalid Layer Index '%d'", layer).c_str());
    return false;
}

float AnimatorControllerPlayable::GetLayerWeight(int layer) const
{
    if (!ValidateLayerIndex(layer) || size_t(layer) >= m_LayerWeights.size())
        return layer == 0 ? 1.0f : 0.0f;
    return m_LayerWeights[size_t(layer)];
}

void AnimatorControllerPlayable::SetLayerWeight(int layer, float weight)
{
    if (ValidateLayerIndex(layer) && size_t(layer) < m_LayerWeights.size())
        m_LayerWeights[size_t(layer)] = weight;
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    const sm::StateMachineMemory* memory = ValidateLayerIndex(layer) ? GetStateMachineMemory(layer) : nullptr;
    return memory != nullptr && memory->m_InTransition;
}
