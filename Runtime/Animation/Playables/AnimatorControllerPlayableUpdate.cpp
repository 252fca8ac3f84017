#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayableInternal.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Velkran/RootMotion.h"

namespace sm = velkran::statemachine;
namespace va = velkran::animation;

void AnimatorControllerPlayable::UpdateGraph(float deltaTime)
{
    if (!IsInitialized() || m_InUpdateGraph)
        return;
    // Refused by the last allocation of the graph's memory (which may run in the evaluation job).
    if (DropGraphIfMemoryRefused())
        return;
    // The first update that advances time is the first evaluation (a NaN delta counts as one).
    if (m_FirstEval == 1)
        m_FirstEval = 2;
    if (m_FirstEval == 0 && deltaTime != 0.0f)
        m_FirstEval = 1;
    m_InUpdateGraph = true;
    m_LastDeltaTime = deltaTime;
    PrefetchGraph();
    sm::StateMachineInput input;
    input.m_DeltaTime = deltaTime;
    input.m_ClipLengths = m_ClipLengths;
    input.m_Clips = m_Clips;
    input.m_ClipOverrides = m_ClipOverrides;
    input.m_Speed = m_Speed;
    input.m_Parameters = m_Constant->m_Values.get();
    input.m_Values = &m_Values;
    input.m_FirstEval = uint32_t(m_FirstEval);
    input.m_BehaviourPlayer = HasStateMachineBehaviour() ? &m_BehaviourPlayer : nullptr;
    const std::span<uint8_t> triggers(m_Workspace->m_TriggerConsumed, m_Workspace->m_TriggerConsumedCount);
    std::fill(triggers.begin(), triggers.end(), uint8_t(0));
    input.m_TriggerReset = triggers;
    m_EventInfos.clear();
    m_MemoriesBefore.resize(m_Memories.size());
    for (size_t machine = 0; machine < m_Memories.size(); ++machine)
    {
        const sm::StateMachineMemory& memory = m_Memories[machine];
        m_MemoriesBefore[machine] = {memory.m_CurrentStateIndex,     memory.m_NextStateIndex,
                                     memory.m_TransitionIndex,       memory.m_CurrentStatePreviousTime,
                                     memory.m_NextStatePreviousTime, memory.m_InTransition};
    }
    bool disabled = false;
    for (size_t machine = 0; machine < m_Memories.size(); ++machine)
    {
        const int requests = RequestLayerOfMachine(uint32_t(machine));
        input.m_GotoState = requests >= 0 ? &m_Input->m_GotoStateArray[requests] : nullptr;
        // The machine's messages name the layer that plays it with the first motion set; that set
        // times the states whole, a synchronised layer's set by its weight when it affects timing.
        input.m_LayerIndex = 0;
        const std::span<float> weights(m_Workspace->m_MotionSetWeights,
                                       m_Constant->m_StateMachineArray[machine].m_MotionSetCount);
        std::fill(weights.begin(), weights.end(), 0.0f);
        bool main = false;
        for (size_t layer = 0; layer < m_Constant->m_LayerArray.size(); ++layer)
        {
            const velkran::animation::LayerConstant& constant = m_Constant->m_LayerArray[layer];
            const uint32_t set = constant.m_StateMachineMotionSetIndex;
            if (constant.m_StateMachineIndex != machine || set >= weights.size())
                continue;
            if (set == 0 && !main)
            {
                main = true;
                input.m_LayerIndex = uint32_t(layer);
                weights[0] = 1.0f;
            }
            else if (set != 0)
                weights[set] =
                    constant.m_SyncedLayerAffectsTiming && layer < m_LayerWeights.size() ? m_LayerWeights[layer] : 0.0f;
        }
        input.m_MotionSetWeights = weights;
        sm::EvaluateStateMachine(m_Constant->m_StateMachineArray[machine], input, m_Memories[machine], Output(machine));
        // Asked before anything reads the machine again: a behaviour may have torn it down.
        if (sm::IsDisabled(input))
        {
            disabled = true;
            break;
        }
        // A graph rebuilt to a restored memory is rebuilt once.
        m_Memories[machine].m_ResetPlayableGraph = false;
    }
    if (!disabled)
    {
        // Every machine saw the same triggers; those a taken transition tested are used up.
        sm::ClearTriggers(triggers, *m_Constant->m_Values, m_Values);
        for (size_t layer = 0; layer < m_Graphs.size(); ++layer)
        {
            const int machine = MachineOfLayer(int(layer));
            if (machine >= 0)
                UpdateLayerClips(layer, m_MemoriesBefore[size_t(machine)]);
        }
        ApplyLayerWeights();
    }
    m_InUpdateGraph = false;
    if (m_RebuildPending)
    {
        m_RebuildPending = false;
        RebuildMemory();
        if (m_PendingBehaviourOwner != nullptr)
        {
            Object* owner = m_PendingBehaviourOwner;
            m_PendingBehaviourOwner = nullptr;
            SetupStateMachineBehaviours(owner);
        }
    }
    else
        DropGraphIfMemoryRefused(); // the clips the machines assigned
}

namespace
{
// Starts the loads of every cache line of the first bytes of a record.
void PrefetchLines(const void* record, size_t bytes)
{
    if (record == nullptr)
        return;
    constexpr size_t kLine = 64;
    const uintptr_t first = reinterpret_cast<uintptr_t>(record) & ~uintptr_t(kLine - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(record) + bytes;
    for (uintptr_t line = first; line < end; line += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
} // namespace

void AnimatorControllerPlayable::PrefetchGraph() const
{
    // The machines read and weight every node of the layers' graphs, each a heap record of its
    // own: asked for together, their loads overlap instead of waiting one on another. A mixer's
    // walk reads its node fields (ports, kind) past the first line; a clip node is read and
    // written whole (time, speed, state stamp, clip).
    for (const LayerGraph& graph : m_Graphs)
    {
        PrefetchLines(graph.transition, sizeof(AnimationPlayable));
        for (int side = 0; side < 2; ++side)
        {
            PrefetchLines(graph.mixers[side], sizeof(AnimationPlayable));
            for (const AnimationClipPlayable* clip : graph.clips[side])
                PrefetchLines(clip, sizeof(AnimationClipPlayable));
        }
    }
}

void AnimatorControllerPlayable::TakeEventInfos(std::vector<AnimationClipEventInfo>& infos)
{
    infos.swap(m_EventInfos);
    m_EventInfos.clear();
}

int AnimatorControllerPlayable::SideOf(size_t layer, bool current) const
{
    const int machine = MachineOfLayer(int(layer));
    if (machine < 0 || layer >= m_Graphs.size() || m_Graphs[layer].transition == nullptr)
        return -1;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    int port = 0;
    if (current)
    {
        // A fade that just ended leaves the destination at input 1 until the next evaluation
        // rewires it.
        if (memory.m_CleanAfterTransition)
            port = 1;
        else if (memory.m_InInterruptedTransition && memory.m_InTransition)
            return -1;
    }
    else if (!memory.m_InTransition)
        return -1;
    else
        port = 1;
    const LayerGraph& graph = m_Graphs[layer];
    const Playable* input = graph.transition->InputPorts()[size_t(port)].input;
    return input == graph.mixers[0] ? 0 : input == graph.mixers[1] ? 1 : -1;
}

AnimationMixerPlayable* AnimatorControllerPlayable::GetLayerTransitionPlayable(int layer) const
{
    return layer >= 0 && size_t(layer) < m_Graphs.size() ? m_Graphs[size_t(layer)].transition : nullptr;
}

void AnimatorControllerPlayable::UpdateLayerClips(size_t layer, const MachineBefore& before)
{
    const int machine = MachineOfLayer(int(layer));
    if (layer >= m_Graphs.size() || m_Graphs[layer].transition == nullptr || machine < 0)
        return;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    const sm::StateMachineOutput& output = Output(size_t(machine));
    const bool collectEvents = layer == 0 || (layer < m_LayerWeights.size() && m_LayerWeights[layer] > 0.0f);
    const uint32_t motionSet = m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex;
    // One side plays its state's blend at the state's normalised time: each weighted clip at that
    // share of its length. previous: the state's normalised time before this step; entered: the
    // step entered the state, so its windows start a little before previous, on the side it plays
    // from, and an event at its start fires once.
    const auto play = [&](int side, const std::vector<velkran::animation::BlendTreeOutput>& blends, float time,
                          float previous, bool entered, float speedModifier, uint32_t state)
    {
        if (side < 0 || motionSet >= blends.size())
            return;
        const std::vector<AnimationClipPlayable*>& playables = m_Graphs[layer].clips[side];
        for (const velkran::animation::BlendTreeOutputEntry& entry : blends[motionSet].m_OutputBlendArray)
        {
            if (entry.m_ID == velkran::animation::kNoClip)
                break;
            if (entry.m_LeafOrdinal >= playables.size())
                continue;
            // The machine gave the node its clip (or the override's) when the state started.
            AnimationClipPlayable& playable = *playables[entry.m_LeafOrdinal];
            AnimationClip* clip = playable.GetClip();
            const float length = entry.m_ID < m_ClipLengths.size() ? m_ClipLengths[entry.m_ID] : 0.0f;
            // The node shifts a looping clip by the cycle offset the machine gave it; its events
            // are looked for in the shifted times.
            const float at = std::isfinite(time) ? time * length : 0.0f;
            playable.SetTime(double(at));
            // The root motion spans the step from where the state stood before it, at the speed the
            // machine moved its time by (backwards already for a negative one).
            playable.m_PreviousTime = std::isfinite(previous) ? double(previous * length) : double(at);
            playable.m_Speed = std::fabs(m_Speed * speedModifier * StateSpeed(*m_Constant, machine, state));
            if (!collectEvents || clip == nullptr || clip->GetEvents().empty() || !(entry.m_BlendValue > 0.0f))
                continue;
            AnimationClipEventInfo info;
            info.clip = clip;
            info.speed = m_Speed * speedModifier;
            const float offset = playable.m_CycleOffset * length;
            info.time = at + offset;
            info.previousTime = std::isfinite(previous) ? previous * length + offset : offset;
            if (entered)
                info.previousTime -= std::signbit(info.speed) ? -1e-6f : 1e-6f;
            // What the clip's event methods learn of who fires them: the state the machine
            // stamped on the node.
            info.stateInfo = playable.m_StateInfo;
            info.clipInfo.m_ClipInstanceID = clip->GetInstanceID();
            info.clipInfo.m_Weight = entry.m_BlendValue;
            m_EventInfos.push_back(info);
        }
    };
    // Where the current state stood before the step: it was current already, or the step ended the
    // transition into it; else the step entered it (at its time now: a destination starts at its
    // offset). Nothing of a frozen source plays.
    const bool ended = before.m_InTransition && !memory.m_InTransition;
    float currentBefore = memory.m_CurrentStatePreviousTime;
    bool currentEntered = true;
    if (ended && before.m_NextStateIndex == memory.m_CurrentStateIndex)
    {
        currentBefore = before.m_NextStatePreviousTime;
        currentEntered = false;
    }
    else if (!ended && before.m_CurrentStateIndex == memory.m_CurrentStateIndex)
    {
        currentBefore = before.m_CurrentStatePreviousTime;
        currentEntered = output.m_CurrentMessage == sm::kStateEnterMessage;
    }
    const std::vector<velkran::animation::BlendTreeOutput>& currentBlend = output.m_CurrentBlend;
    if (!(memory.m_InInterruptedTransition && memory.m_InTransition))
        play(SideOf(layer, true), currentBlend, memory.m_CurrentStatePreviousTime, currentBefore, currentEntered,
             memory.m_CurrentStateSpeedModifier, memory.m_CurrentStateIndex);
    if (memory.m_InTransition)
    {
        const bool continued = before.m_InTransition && before.m_NextStateIndex == memory.m_NextStateIndex &&
                               before.m_TransitionIndex == memory.m_TransitionIndex && !output.m_ClipsChanged;
        play(SideOf(layer, false), output.m_NextBlend, memory.m_NextStatePreviousTime,
             continued ? before.m_NextStatePreviousTime : memory.m_NextStatePreviousTime, !continued,
             memory.m_NextStateSpeedModifier, memory.m_NextStateIndex);
    }
}

bool AnimatorControllerPlayable::PlaysMotionCurves(size_t layer) const
{
    const LayerGraph& graph = m_Graphs[layer];
    for (int side = 0; side < 2; ++side)
    {
        // Only a mixer the transition node weights plays.
        const int port = graph.transition->IndexOfInput(graph.mixers[side]);
        if (port < 0 || !(graph.transition->InputPorts()[size_t(port)].weight > 0.0f))
            continue;
        const std::span<const Playable::InputPort> inputs = graph.mixers[side]->InputPorts();
        for (size_t k = 0; k < graph.clips[side].size() && k < inputs.size(); ++k)
        {
            const AnimationClip* clip = inputs[k].weight > 0.0f ? graph.clips[side][k]->GetClip() : nullptr;
            const va::ClipMuscleConstant* muscle = clip != nullptr ? clip->GetRuntimeAsset() : nullptr;
            if (muscle != nullptr && va::HasMotionCurves(*muscle))
                return true;
        }
    }
    return false;
}

float AnimatorControllerPlayable::AutoWeight(size_t layer) const
{
    const int machine = MachineOfLayer(int(layer));
    if (machine < 0)
        return 0.0f;
    const velkran::memory::OffsetArray<float>& weights = m_Memories[size_t(machine)].m_MotionSetAutoWeightArray;
    const uint32_t set = m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex;
    return set < weights.size() ? std::clamp(weights[set], 0.0f, 1.0f) : 1.0f;
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    if (m_LayerMixer == nullptr || m_Constant == nullptr)
        return;
    const size_t ports = m_LayerMixer->InputPorts().size();
    for (size_t layer = 0; layer < m_Graphs.size() && layer < ports; ++layer)
    {
        AnimationLayerMixerPlayable::LayerParameters* record = m_LayerMixer->GetParameters(layer);
        record->m_Additive = m_Constant->m_LayerArray[layer].m_LayerBlendingMode == 1;
        if (m_Graphs[layer].transition == nullptr)
            continue;
        // Layer 0 counts whole; a later one by its weight and its motion set's automatic weight.
        const float weight = layer == 0 ? 1.0f
                             : layer < m_LayerWeights.size()
                                 ? std::clamp(m_LayerWeights[layer], 0.0f, 1.0f) * AutoWeight(layer)
                                 : 0.0f;
        m_LayerMixer->SetInputWeight(int(layer), weight);
        // Without a skeleton mask a later layer moves the root only by clips with motion curves.
        if (layer > 0)
            record->m_RootMotion = weight > 0.0f && !record->m_Additive && PlaysMotionCurves(layer);
    }
}

bool AnimatorControllerPlayable::LayerMayCapture(size_t layer) const
{
    // A pose node captures when a state that does not write defaults holds its pose, or when a
    // fade is interrupted.
    if (m_HoldsPoses)
        return true;
    const int machine = MachineOfLayer(int(layer));
    return machine >= 0 && size_t(machine) < m_Memories.size() && m_Memories[size_t(machine)].m_InTransition;
}

void AnimatorControllerPlayable::CapturePoses()
{
    // A pose node asked to capture takes what its layer's last evaluation left.
    for (size_t layer = 0; layer < m_Graphs.size(); ++layer)
    {
        if (!LayerMayCapture(layer))
            continue;
        const AnimationLayerMixerPlayable::KeptLayer* kept = m_LayerMixer->GetKeptLayer(layer);
        if (kept == nullptr)
            continue;
        for (AnimationPosePlayable* pose : m_Graphs[layer].poses)
            if (pose != nullptr && pose->IsCaptureRequested())
                pose->Capture(*kept->m_State->m_Values, *kept->m_State->m_Mask,
                              m_HumanPoseLayers ? kept->m_State->m_HumanPose : nullptr,
                              m_HumanPoseLayers && kept->m_HasPoseBase ? kept->m_State->m_HumanPoseBase : nullptr);
    }
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                                  AnimationNodeState& output)
{
    if (m_LayerMixer == nullptr || constant.m_DefaultValues == nullptr)
    {
        AnimationPlayable::ProcessAnimation(constant, output);
        return;
    }
    PrefetchGraph();
    m_HumanPoseLayers = constant.m_IsHuman && output.m_HumanPose != nullptr;
    CapturePoses();
    // The first layer's evaluation is kept for the later layers' base and for its pose nodes; a
    // lone layer that no pose node can ask for next frame is not copied.
    if (AnimationLayerMixerPlayable::LayerParameters* first = m_LayerMixer->GetParameters(0))
        first->m_Keep = m_Graphs.size() > 1 || LayerMayCapture(0);
    m_LayerMixer->ProcessAnimation(constant, output);
    WriteCurveDrivenParameters(constant, output);
}

void AnimatorControllerPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    // A paused controller (an Animator culled while unseen) keeps its time.
    if (GetPlayState() != kPlayStatePlaying)
        return;
    // The binding's first preparation (frame 0) only starts the machines.
    m_FrameDeltaTime = frame.m_FrameID != 0 ? float(frame.m_Time - frame.m_LastTime) : 0.0f;
    if (frame.m_FrameID != 0 && !m_InPlayback)
        UpdateGraph(m_FrameDeltaTime);
}

void AnimatorControllerPlayable::PlaybackStep(float deltaTime)
{
    const float speed = m_Speed;
    m_Speed = 1.0f;
    UpdateGraph(deltaTime);
    m_Speed = speed;
}

va::ControllerMemoryState AnimatorControllerPlayable::GetControllerMemoryState() const
{
    va::ControllerMemoryState state;
    state.m_FirstEval = int32_t(m_FirstEval);
    state.m_InPlayback = m_InPlayback;
    state.m_Image = m_Memory;
    state.m_ImageSize = m_MemorySize;
    return state;
}

void AnimatorControllerPlayable::SetRecorderData(const va::ControllerMemory& image)
{
    if (!IsInitialized())
        return;
    va::ControllerMemoryContents contents = va::ReadControllerMemoryBlob(image);
    m_InPlayback = true;
    for (size_t machine = 0; machine < m_Memories.size() && machine < contents.m_StateMachines.size(); ++machine)
    {
        const sm::StateMachineConstant& constant = m_Constant->m_StateMachineArray[machine];
        const sm::StateMachineMemory& recorded = contents.m_StateMachines[machine];
        const size_t states = constant.m_StateConstantArray.size();
        if (recorded.m_CurrentStateIndex >= states || recorded.m_NextStateIndex >= states ||
            recorded.m_ExitStateIndex >= states ||
            recorded.m_MotionSetAutoWeightArray.size() != m_Memories[machine].m_MotionSetAutoWeightArray.size())
            continue;
        sm::CopyStateMachineMemory(recorded, m_Memories[machine]);
    }
    if (contents.m_LayerWeights.size() == m_LayerWeights.size())
    {
        std::copy(contents.m_LayerWeights.begin(), contents.m_LayerWeights.end(), m_LayerWeights.begin());
        ApplyLayerWeights();
    }
    const velkran::ValueArray& values = contents.m_Values;
    if (contents.m_HasValues && values.m_FloatValues.size() == m_Values.m_FloatValues.size() &&
        values.m_IntValues.size() == m_Values.m_IntValues.size() &&
        values.m_BoolValues.size() == m_Values.m_BoolValues.size())
    {
        m_Values.m_FloatValues = values.m_FloatValues;
        m_Values.m_IntValues = values.m_IntValues;
        m_Values.m_BoolValues = values.m_BoolValues;
    }
}
