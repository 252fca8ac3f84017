#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationNodeState.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/HumanPoseLayers.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"

namespace sm = velkran::statemachine;
namespace va = velkran::animation;

AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    // Its layers are its own: scripts neither rewire nor weight them.
    SetLocks(kLockInputs | kLockWeights);
}

// The director deletes the layers' nodes with this one (its input subtree), or after it: their
// allocator goes with the last of them.
AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // Deleted outright (not through the director): the clones it made still go with it, and the
    // layers' nodes, still fed into it, go to the director's next stage (their allocator with the
    // last of them). Through the director they were cut and queued with this one already.
    CleanupStateMachineBehaviours();
    ClearGraph();
    DestroyInstanceRecords();
    if (m_PlayableAllocator != nullptr)
        m_PlayableAllocator->Release();
}

void AnimatorControllerPlayable::DeallocateResources()
{
    // A script's node destroyed before its Animator clears: the clones it made for that Animator
    // go now, while the node is whole (their scripts may still ask it).
    CleanupStateMachineBehaviours();
    AnimationPlayable::DeallocateResources();
}

void AnimatorControllerPlayable::DestroyInstanceRecords()
{
    if (m_Input != nullptr)
        velkran::animation::DestroyControllerInput(m_Input, *m_PlayableAllocator);
    if (m_Workspace != nullptr)
        velkran::animation::DestroyControllerWorkspace(m_Workspace, *m_PlayableAllocator);
    m_Input = nullptr;
    m_Workspace = nullptr;
    // The views go with the memory.
    m_Values = velkran::ValueArray();
    m_LayerWeights = {};
    m_Memories = MachineMemories();
    if (m_Memory != nullptr)
        m_PlayableAllocator->Deallocate(m_Memory);
    m_Memory = nullptr;
    m_MemorySize = 0;
}

bool AnimatorControllerPlayable::CreateMemory()
{
    m_Memory = va::CreateControllerMemoryImage(*m_Constant, *m_PlayableAllocator, m_MemorySize);
    if (m_Memory == nullptr)
        return false;
    m_Memories.pointers = m_Memory->m_StateMachineMemory.Get();
    m_Memories.count = m_Memory->m_StateMachineCount;
    m_LayerWeights = std::span<float>(m_Memory->m_LayerWeights.Get(), m_Memory->m_LayerCount);
    // Layer 0 always counts whole.
    if (!m_LayerWeights.empty())
        m_LayerWeights[0] = 1.0f;
    velkran::ValueArrayImage& values = *m_Memory->m_Values;
    m_Values.m_FloatValues.Borrow(values.m_FloatValues.Get(), values.m_FloatCount);
    m_Values.m_IntValues.Borrow(values.m_IntValues.Get(), values.m_IntCount);
    m_Values.m_BoolValues.Borrow(values.m_BoolValues.Get(), values.m_BoolCount);
    return true;
}

void AnimatorControllerPlayable::ClearGraph()
{
    m_SamplingMemoryRefused = false;
    for (int port = int(InputPorts().size()) - 1; port >= 0; --port)
    {
        Playable* input = InputPorts()[size_t(port)].input;
        if (input == nullptr)
            continue;
        DisconnectNoTopologyChange(this, port);
        // Deleted at the director's next stage, after its handles were made invalid.
        GetDirectorManager().ScheduleForDestruction(input);
    }
    m_Graphs.clear();
    m_LayerMixer = nullptr;
    for (uint32_t machine = 0; m_Workspace != nullptr && machine < m_Workspace->m_StateMachineCount; ++machine)
        Output(machine).m_TransitionPlayables.clear();
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    RebuildMemory();
}

void AnimatorControllerPlayable::RebuildMemory()
{
    // A behaviour changed the controller while the machines run: they keep their memory until
    // UpdateGraph ends.
    if (m_InUpdateGraph)
    {
        m_RebuildPending = true;
        return;
    }
    m_Constant = nullptr;
    DestroyInstanceRecords();
    m_ClipLengths.clear();
    m_Clips.clear();
    m_ClipOverrides.clear();
    m_ParameterCurves.clear();
    m_LayerValueMasks.clear();
    m_FirstEval = 0;
    if (m_Controller != nullptr)
    {
        const velkran::animation::ControllerConstant* constant = m_Controller->GetAsset();
        // Stored layers name their machine and motion set by index: one that names neither is
        // refused whole, before anything indexes by it. The machines read the parameter table
        // unchecked: a constant without one is not played (a refused read gives an empty table).
        if (constant == nullptr || constant->m_Values.IsNull() ||
            !velkran::animation::IsValidControllerConstant(*constant))
        {
            const std::string text = std::string("The Animator Controller (") + m_Controller->GetName() +
                                     ") you have used is not valid. Animations will not play";
            WarningString(text.c_str());
        }
        else
        {
            m_Constant = constant;
            for (AnimationClip* clip : m_Controller->GetAnimationClips())
                m_ClipLengths.push_back(clip != nullptr ? clip->GetAverageDuration() : 0.0f);
            // An override controller's machines start its controller's clips and find their
            // replacements in its list, resolved (loaded if need be) here on the main thread: the
            // machines may run on a worker. A replacement that is no clip leaves the controller's.
            m_ClipOverrides.clear();
            if (const auto* overrides = dynamic_cast<const AnimatorOverrideController*>(m_Controller))
            {
                m_Clips = overrides->GetOriginalClips();
                for (const AnimationClipOverride& pair : overrides->GetClips())
                    m_ClipOverrides.push_back(sm::ClipOverride{pair.m_OriginalClip.GetInstanceID(),
                                                               static_cast<AnimationClip*>(pair.m_OverrideClip)});
            }
            else
                m_Clips = m_Controller->GetAnimationClips();
            // Copied: the controller may rebuild its set while the graph evaluates.
            const TavloEngine::Animation::AnimationSetBindings* set = m_Controller->GetAnimationSetBindings();
            if (set != nullptr)
            {
                const std::span<const int32_t> parameters = set->animationSet->ParameterBindings();
                m_ParameterCurves.assign(parameters.begin(), parameters.end());
                for (uint32_t layer = 0; layer < set->animationSet->m_LayerCount; ++layer)
                {
                    const velkran::ValueArrayMask* mask = set->animationSet->LayerMask(layer);
                    m_LayerValueMasks.push_back(mask != nullptr ? *mask : velkran::ValueArrayMask());
                }
            }
        }
    }
    if (!GenerateGraph())
    {
        m_Constant = nullptr;
        DestroyInstanceRecords();
    }
}

int AnimatorControllerPlayable::RequestLayerOfMachine(uint32_t machine) const
{
    int named = -1;
    for (size_t layer = 0; m_Constant != nullptr && layer < m_Constant->m_LayerArray.size(); ++layer)
    {
        const velkran::animation::LayerConstant& constant = m_Constant->m_LayerArray[layer];
        if (constant.m_StateMachineIndex != machine)
            continue;
        if (constant.m_StateMachineMotionSetIndex == 0)
            return int(layer);
        if (named < 0)
            named = int(layer);
    }
    return named;
}

namespace
{
// The clip nodes of each state mixer of a layer: a node per leaf of its machine's largest tree in
// the layer's motion set (at least one).
size_t LeavesOfLayer(const va::ControllerConstant& constant, size_t layer, int machine)
{
    const uint32_t motionSet = constant.m_LayerArray[layer].m_StateMachineMotionSetIndex;
    size_t leaves = 1;
    for (const sm::StateConstant& state : constant.m_StateMachineArray[size_t(machine)].m_StateConstantArray)
    {
        const va::BlendTreeConstant* tree = sm::GetBlendTreeConstant(state, motionSet);
        size_t treeLeaves = 0;
        if (tree != nullptr)
        {
            for (const va::BlendTreeNodeConstant& node : tree->m_NodeArray)
                treeLeaves += node.m_ClipID != va::kNoClip ? 1 : 0;
        }
        leaves = std::max(leaves, treeLeaves);
    }
    return leaves;
}

// What one node takes of the allocator, its lead and alignment included.
template<class T>
constexpr size_t kNodeFootprint = PlayableAllocator::Footprint(sizeof(T), alignof(T));

// The bool and trigger bytes the workspace keeps.
size_t ValueBoolCount(const velkran::ValueArrayConstant* parameters)
{
    size_t count = 0;
    for (uint32_t i = 0; parameters != nullptr && i < parameters->m_ValueArray.m_Count; ++i)
    {
        const uint32_t type = parameters->m_ValueArray[i].m_Type;
        count += type == velkran::kBoolType || type == velkran::kTriggerType ? 1 : 0;
    }
    return count;
}

// What the memory takes of the allocator at most: its pieces as they are made, then its image.
size_t MemoryFootprint(const va::ControllerConstant& constant, size_t valueBytes)
{
    using PA = PlayableAllocator;
    const size_t machines = constant.m_StateMachineArray.size();
    const size_t layers = constant.m_LayerArray.size();
    size_t bytes = PA::Footprint(sizeof(va::ControllerMemory), 8) + PA::Footprint(valueBytes, 16);
    size_t image = sizeof(va::ControllerMemory) + machines * 8 + layers * 4 + 16 + valueBytes;
    if (machines != 0)
        bytes += PA::Footprint(machines * 8, 8);
    if (layers != 0)
        bytes += PA::Footprint(layers * 4, 4);
    for (const sm::StateMachineConstant& machine : constant.m_StateMachineArray)
    {
        bytes += PA::Footprint(sizeof(sm::StateMachineMemory), 8);
        if (machine.m_MotionSetCount != 0)
            bytes += PA::Footprint(machine.m_MotionSetCount * sizeof(float), 4);
        image += sizeof(sm::StateMachineMemory) + machine.m_MotionSetCount * sizeof(float) + 4;
    }
    return bytes + PA::Footprint(image, 16);
}

// A layer mask that holds every value it has (an empty one among them) limits nothing.
bool WritesEveryValue(const velkran::ValueArrayMask& mask)
{
    const auto all = [](const velkran::ValueSection<uint8_t>& section)
    { return std::all_of(section.data(), section.data() + section.size(), [](uint8_t w) { return w != 0; }); };
    return all(mask.m_PositionValues) && all(mask.m_QuaternionValues) && all(mask.m_ScaleValues) &&
           all(mask.m_FloatValues) && all(mask.m_IntValues);
}
} // namespace

bool AnimatorControllerPlayable::GenerateGraph()
{
    ClearGraph();
    if (m_Constant == nullptr)
        return true;
    const size_t layers = m_Constant->m_LayerArray.size();
    m_Graphs.assign(layers, LayerGraph());
    m_BodyMasks.assign(layers, va::HumanPartMask());
    m_HoldsPoses = false;
    for (const sm::StateMachineConstant& machine : m_Constant->m_StateMachineArray)
        for (const sm::StateConstant& state : machine.m_StateConstantArray)
            m_HoldsPoses = m_HoldsPoses || !state.m_WriteDefaultValues;
    for (size_t layer = 0; layer < layers; ++layer)
    {
        const va::LayerConstant& stored = m_Constant->m_LayerArray[layer];
        m_BodyMasks[layer] = va::HumanPartMask{{stored.m_BodyMask[0], stored.m_BodyMask[1], stored.m_BodyMask[2]}};
    }
    if (m_PlayableAllocator == nullptr)
        m_PlayableAllocator = PlayableAllocator::Create();
    // The whole graph in one block where it can be had, so that the walks over it stay close: its
    // nodes and room for the sampling memory of the largest clip in each clip node.
    size_t sampling = 0;
    for (const AnimationClip* clip : m_Clips)
        sampling = std::max(sampling, AnimationClipPlayable::SamplingMemoryFootprint(clip));
    for (const sm::ClipOverride& clip : m_ClipOverrides)
        sampling = std::max(sampling, AnimationClipPlayable::SamplingMemoryFootprint(clip.m_OverrideClip));
    size_t bytes = kNodeFootprint<AnimationLayerMixerPlayable>;
    for (size_t layer = 0; layer < layers; ++layer)
    {
        const int machine = MachineOfLayer(int(layer));
        if (machine >= 0)
            bytes +=
                3 * kNodeFootprint<AnimationMixerPlayable> + 3 * kNodeFootprint<AnimationPosePlayable> +
                2 * LeavesOfLayer(*m_Constant, layer, machine) * (kNodeFootprint<AnimationClipPlayable> + sampling);
    }
    // The instance's input and workspace lie in the graph's block too.
    const size_t machines = m_Constant->m_StateMachineArray.size();
    uint32_t motionSets = 0;
    for (const sm::StateMachineConstant& machine : m_Constant->m_StateMachineArray)
        motionSets = std::max(motionSets, machine.m_MotionSetCount);
    bytes += PlayableAllocator::Footprint(sizeof(va::ControllerInput), 8) +
             PlayableAllocator::Footprint(sizeof(va::ControllerWorkspace), 8) +
             machines * PlayableAllocator::Footprint(sizeof(sm::StateMachineOutput), alignof(sm::StateMachineOutput));
    if (layers != 0)
        bytes += PlayableAllocator::Footprint(layers * sizeof(sm::GotoStateRequest), alignof(sm::GotoStateRequest));
    if (machines != 0)
        bytes += PlayableAllocator::Footprint(machines * sizeof(sm::StateMachineOutput*), 8);
    if (motionSets != 0)
        bytes += PlayableAllocator::Footprint(motionSets * sizeof(float), 4);
    const size_t valueBytes = velkran::ValueArrayImageSize(m_Constant->m_Values.get());
    const size_t bools = ValueBoolCount(m_Constant->m_Values.get());
    if (bools != 0)
        bytes += PlayableAllocator::Footprint(bools, 1);
    bytes += MemoryFootprint(*m_Constant, valueBytes);
    std::vector<Playable*> made;
    bool refused = m_PlayableAllocator == nullptr || !m_PlayableAllocator->Reserve(bytes);
    if (!refused)
    {
        m_Input = va::CreateControllerInput(*m_Constant, *m_PlayableAllocator);
        refused = m_Input == nullptr || !CreateMemory();
        m_Workspace = refused ? nullptr : va::CreateControllerWorkspace(*m_Constant, *m_PlayableAllocator);
        refused = m_Workspace == nullptr;
    }
    const auto make = [&]<class T>(T* node) -> T*
    {
        if (node == nullptr)
            refused = true;
        else
        {
            node->SetLocks(kLockInputs | kLockWeights | kLockDestroy);
            node->SetMemoryAllocator(m_PlayableAllocator, &m_SamplingMemoryRefused);
            made.push_back(node);
        }
        return node;
    };
    // The layers are the inputs of one layer mixer, at this node's input 0.
    m_LayerMixer = refused ? nullptr : make(NewIn<AnimationLayerMixerPlayable>(*m_PlayableAllocator));
    if (m_LayerMixer != nullptr)
    {
        ConnectNoTopologyChange(m_LayerMixer, this, 0, 0);
        SetInputWeight(0, 1.0f);
    }
    for (size_t layer = 0; layer < layers && !refused; ++layer)
    {
        const int machine = MachineOfLayer(int(layer));
        if (machine < 0)
        {
            // Port i is layer i; a layer without a machine keeps its port empty.
            ConnectNoTopologyChange(nullptr, m_LayerMixer, 0, int(layer));
            m_LayerMixer->SetInputWeight(int(layer), 0.0f);
            continue;
        }
        const uint32_t motionSet = m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex;
        const size_t leaves = LeavesOfLayer(*m_Constant, layer, machine);
        LayerGraph& graph = m_Graphs[layer];
        graph.transition = make(NewIn<AnimationMixerPlayable>(*m_PlayableAllocator));
        for (int side = 0; side < 2 && !refused; ++side)
        {
            AnimationMixerPlayable* mixer = make(NewIn<AnimationMixerPlayable>(*m_PlayableAllocator));
            for (size_t k = 0; k < leaves && !refused; ++k)
            {
                AnimationClipPlayable* clip = make(NewIn<AnimationClipPlayable>(*m_PlayableAllocator, nullptr, -1));
                if (clip == nullptr)
                    break;
                clip->m_DrivenByStateMachine = true;
                ConnectNoTopologyChange(clip, mixer, 0, int(k));
                graph.clips[side].push_back(clip);
            }
            AnimationPosePlayable* const pose =
                refused ? nullptr : make(NewIn<AnimationPosePlayable>(*m_PlayableAllocator));
            if (refused)
                break;
            graph.poses[side] = pose;
            ConnectNoTopologyChange(pose, mixer, 0, int(leaves));
            ConnectNoTopologyChange(mixer, graph.transition, 0, side);
            graph.mixers[side] = mixer;
        }
        AnimationPosePlayable* const pose =
            refused ? nullptr : make(NewIn<AnimationPosePlayable>(*m_PlayableAllocator));
        if (refused)
            break;
        graph.poses[2] = pose;
        ConnectNoTopologyChange(pose, graph.transition, 0, 2);
        graph.transition->SetInputWeight(0, 1.0f);
        ConnectNoTopologyChange(graph.transition, m_LayerMixer, 0, int(layer));
        m_LayerMixer->SetInputWeight(int(layer), layer == 0 ? 1.0f : 0.0f);
        // The machine drives the layer's nodes of its motion set.
        std::vector<Playable*>& transitions = Output(size_t(machine)).m_TransitionPlayables;
        if (transitions.size() <= motionSet)
            transitions.resize(size_t(motionSet) + 1, nullptr);
        transitions[motionSet] = graph.transition;
    }
    if (!refused)
    {
        // Each layer's record: how it is laid over the ones before it, under its body mask.
        for (size_t layer = 0; layer < layers; ++layer)
        {
            AnimationLayerMixerPlayable::LayerParameters* record = m_LayerMixer->GetParameters(layer);
            record->m_Additive = m_Constant->m_LayerArray[layer].m_LayerBlendingMode == 1;
            record->m_HumanMask = &m_BodyMasks[layer];
            record->m_RootMotion = layer == 0;
            record->m_ValueMask = layer < m_LayerValueMasks.size() && !WritesEveryValue(m_LayerValueMasks[layer])
                                      ? &m_LayerValueMasks[layer]
                                      : nullptr;
        }
        return true;
    }
    // No half graph: what was made goes (connected or not), and the node stays uninitialised.
    ReportRefusedGraphMemory();
    ClearGraph();
    for (Playable* node : made)
        GetDirectorManager().ScheduleForDestruction(node);
    m_Graphs.clear();
    return false;
}

void AnimatorControllerPlayable::ReportRefusedGraphMemory() const
{
    const std::string text = std::string("The Animator Controller (") +
                             (m_Controller != nullptr ? m_Controller->GetName() : std::string()) +
                             ") could not have the memory for its graph. Animations will not play";
    ErrorString(text.c_str());
}

bool AnimatorControllerPlayable::DropGraphIfMemoryRefused()
{
    if (!m_SamplingMemoryRefused)
        return false;
    m_SamplingMemoryRefused = false;
    ReportRefusedGraphMemory();
    ClearGraph();
    m_Constant = nullptr;
    DestroyInstanceRecords();
    return true;
}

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

bool AnimatorControllerPlayable::IsMultithreadable() const
{
    // Behaviours are scripts: their machine messages must come on the main thread.
    return !HasStateMachineBehaviour() && AnimationPlayable::IsMultithreadable();
}

const AnimatorController::StateMachineBehaviourVectorDescription&
AnimatorControllerPlayable::GetStateMachineBehaviourVectorDescription() const
{
    static const AnimatorController::StateMachineBehaviourVectorDescription s_None;
    return m_Controller != nullptr ? m_Controller->GetStateMachineBehaviourVectorDescription() : s_None;
}

bool AnimatorControllerPlayable::SetupStateMachineBehaviours(Object* owner)
{
    if (m_RebuildPending)
    {
        // Set up once the rebuild the change asked for has run.
        m_PendingBehaviourOwner = owner;
        return true;
    }
    if (!IsInitialized() || !m_Behaviours.empty())
        return true;
    const std::vector<PPtr<MonoBehaviour>>& behaviours = m_Controller->GetBehaviours();
    m_Behaviours.reserve(behaviours.size());
    m_BehaviourPlayer.SetOwner(owner, Handle());
    for (const PPtr<MonoBehaviour>& reference : behaviours)
    {
        const int id = reference.GetInstanceID();
        MonoBehaviour* behaviour = id != 0 ? static_cast<MonoBehaviour*>(reference) : nullptr;
        // Only behaviour assets are cloned: a script component that stored data lists here would
        // take its game object along.
        Object* clone = behaviour != nullptr && behaviour->GetClass() != nullptr &&
                                !behaviour->IsSharedBetweenAnimators() && behaviour->GetGameObjectPtr() == nullptr
                            ? CloneObject(*behaviour)
                            : nullptr;
        if (clone == nullptr)
        {
            // Shared, without a script class, or missing: used as it is.
            m_Behaviours.push_back(id);
            m_BehaviourIsClone.push_back(0);
            continue;
        }
        clone->SetHideFlags(61);
        m_Behaviours.push_back(clone->GetInstanceID());
        m_BehaviourIsClone.push_back(1);
    }
    return !m_Behaviours.empty();
}

void AnimatorControllerPlayable::CleanupStateMachineBehaviours()
{
    m_PendingBehaviourOwner = nullptr;
    // A destroyed behaviour's script may call back into this node: work on a copy.
    std::vector<int> behaviours;
    std::vector<uint8_t> clones;
    behaviours.swap(m_Behaviours);
    clones.swap(m_BehaviourIsClone);
    // Only this node's own clones go: what it uses as it is belongs to others.
    for (size_t i = 0; i < behaviours.size() && i < clones.size(); ++i)
    {
        MonoBehaviour* behaviour =
            clones[i] != 0 ? static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>(behaviours[i])) : nullptr;
        if (behaviour != nullptr)
            DestroyObjectHighLevel(behaviour);
    }
}

bool AnimatorControllerPlayable::FireBehaviours(uint32_t messages)
{
    if (!IsInitialized() || !HasStateMachineBehaviour() || m_FirstEval == 0)
        return false;
    bool handled = false;
    for (int layer = 0; layer < GetLayerCount(); ++layer)
    {
        if (!IsInitialized())
            break;
        const int machine = MachineOfLayer(layer);
        if (machine < 0)
            continue;
        const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
        const uint32_t first = Output(size_t(machine)).m_CurrentMessage;
        const uint32_t second = Output(size_t(machine)).m_NextMessage;
        // After a finished fade the first message is the exit of the state it left.
        const bool exited = first != sm::kNoMessage && (first & sm::kStateExit) != 0;
        const uint32_t states[2] = {exited ? memory.m_ExitStateIndex : memory.m_CurrentStateIndex,
                                    exited ? memory.m_CurrentStateIndex : memory.m_NextStateIndex};
        const uint32_t masks[2] = {first, second};
        for (int k = 0; k < 2; ++k)
        {
            const uint32_t message = masks[k] == sm::kNoMessage ? 0u : masks[k] & messages;
            AnimatorStateInfo info;
            if (message == 0 || !IsInitialized() || !GetAnimatorStateInfoFromStateIndex(layer, states[k], info))
                continue;
            handled = m_BehaviourPlayer.FireStateBehaviour(info, layer, message) || handled;
        }
    }
    return handled;
}

void AnimatorControllerPlayable::TakeEventInfos(std::vector<AnimationClipEventInfo>& infos)
{
    infos.swap(m_EventInfos);
    m_EventInfos.clear();
}

namespace
{
// The stored speed of a machine's state (1 for a state that is not there).
float StateSpeed(const velkran::animation::ControllerConstant& constant, int machine, uint32_t state)
{
    if (machine < 0 || size_t(machine) >= constant.m_StateMachineArray.size())
        return 1.0f;
    const auto& states = constant.m_StateMachineArray[size_t(machine)].m_StateConstantArray;
    return state < states.size() ? states[state].m_Speed : 1.0f;
}
} // namespace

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

int AnimatorControllerPlayable::FindParameter(uint32_t id, ParameterKind kind, bool write, uint32_t& slot) const
{
    constexpr int kValid = 1, kMismatch = 2, kMissing = 4, kNotInitialized = 8, kCurve = 16;
    if (!IsInitialized())
        return kNotInitialized;
    const int found = velkran::FindValueIndex(m_Constant->m_Values.get(), id);
    if (found < 0)
        return kMissing;
    if (write && size_t(found) < m_ParameterCurves.size() && m_ParameterCurves[size_t(found)] >= 0)
        return kCurve;
    const velkran::ValueConstant& parameter = m_Constant->m_Values->m_ValueArray[size_t(found)];
    // A trigger is a bool value: either call reaches either kind.
    const bool boolean = parameter.m_Type == velkran::kBoolType || parameter.m_Type == velkran::kTriggerType;
    if (kind == kParameterFloat ? parameter.m_Type != velkran::kFloatType
        : kind == kParameterInt ? parameter.m_Type != velkran::kInt32Type
                                : !boolean)
        return kMismatch;
    slot = parameter.m_Index;
    // The stored constant was checked: the slot lies inside its kind's values.
    return kValid;
}

int AnimatorControllerPlayable::ParameterControlledByCurve(uint32_t id) const
{
    if (!IsInitialized())
        return 8;
    const int found = velkran::FindValueIndex(m_Constant->m_Values.get(), id);
    if (found < 0)
        return 4;
    return size_t(found) < m_ParameterCurves.size() && m_ParameterCurves[size_t(found)] >= 0 ? 16 : 1;
}

void AnimatorControllerPlayable::WriteCurveDrivenParameters(const AnimationPlayableEvaluationConstant& constant,
                                                            const AnimationNodeState& output)
{
    if (m_Constant == nullptr || constant.m_ValuesConstant == nullptr || output.m_Values == nullptr)
        return;
    const auto evaluated = std::span<const velkran::ValueConstant>(constant.m_ValuesConstant->m_ValueArray);
    const auto parameters = std::span<const velkran::ValueConstant>(m_Constant->m_Values->m_ValueArray);
    const velkran::ValueSection<float>& floats = output.m_Values->m_FloatValues;
    for (size_t i = 0; i < m_ParameterCurves.size() && i < parameters.size(); ++i)
    {
        const int32_t binding = m_ParameterCurves[i];
        if (binding < 0)
            continue;
        const velkran::ValueConstant& parameter = parameters[i];
        // The controller's own set lays its curves out by binding; a graph that evaluates other
        // values finds the curve by the parameter's identifier.
        int entry = size_t(binding) < evaluated.size() && evaluated[size_t(binding)].m_ID == parameter.m_ID &&
                            evaluated[size_t(binding)].m_Type == velkran::kFloatType
                        ? binding
                        : -1;
        if (entry < 0)
        {
            entry = velkran::FindValueIndex(constant.m_ValuesConstant, parameter.m_ID);
            if (entry < 0 || evaluated[size_t(entry)].m_Type != velkran::kFloatType)
                continue;
        }
        const uint32_t from = evaluated[size_t(entry)].m_Index;
        if (from >= floats.size())
            continue;
        const float value = floats[from];
        if (parameter.m_Type == velkran::kFloatType && parameter.m_Index < m_Values.m_FloatValues.size())
            m_Values.m_FloatValues[parameter.m_Index] = value;
        else if (parameter.m_Type == velkran::kInt32Type && parameter.m_Index < m_Values.m_IntValues.size())
            m_Values.m_IntValues[parameter.m_Index] = int32_t(value);
        else if ((parameter.m_Type == velkran::kBoolType || parameter.m_Type == velkran::kTriggerType) &&
                 parameter.m_Index < m_Values.m_BoolValues.size())
            m_Values.m_BoolValues[parameter.m_Index] = value != 0.0f ? 1 : 0;
    }
}

int AnimatorControllerPlayable::GetParameter(uint32_t id, ParameterKind kind, double& value) const
{
    value = 0.0;
    uint32_t slot = 0;
    const int code = FindParameter(id, kind, false, slot);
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
    const int code = FindParameter(id, kind, true, slot);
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

void AnimatorControllerPlayable::GetAnimationClips(std::vector<AnimationClip*>& clips) const
{
    for (size_t layer = 0; layer < m_Graphs.size(); ++layer)
    {
        const int side = SideOf(layer, true);
        if (side < 0)
            continue;
        for (const AnimationClipPlayable* playable : m_Graphs[layer].clips[side])
            playable->GetAnimationClips(clips);
    }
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

namespace
{
// A read of one kind: the value as that kind's type (0 when refused).
template<class T>
int ReadParameter(const AnimatorControllerPlayable& node, uint32_t id, AnimatorControllerPlayable::ParameterKind kind,
                  T& value)
{
    double read = 0.0;
    const int code = node.GetParameter(id, kind, read);
    value = static_cast<T>(read);
    return code;
}
} // namespace

int AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    return ReadParameter(*this, id, kParameterFloat, value);
}

int AnimatorControllerPlayable::SetFloat(uint32_t id, const float& value)
{
    return SetParameter(id, kParameterFloat, value);
}

int AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    return ReadParameter(*this, id, kParameterInt, value);
}

int AnimatorControllerPlayable::SetInteger(uint32_t id, const int32_t& value)
{
    return SetParameter(id, kParameterInt, value);
}

int AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    return ReadParameter(*this, id, kParameterBool, value);
}

int AnimatorControllerPlayable::SetBool(uint32_t id, const bool& value)
{
    return SetParameter(id, kParameterBool, value ? 1.0 : 0.0);
}

int AnimatorControllerPlayable::ResetTrigger(uint32_t id)
{
    return SetParameter(id, kParameterTrigger, 0.0);
}

int AnimatorControllerPlayable::SetTrigger(uint32_t id)
{
    return SetParameter(id, kParameterTrigger, 1.0);
}

const sm::StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int layer) const
{
    const int machine = MachineOfLayer(layer);
    return machine >= 0 ? &m_Memories[size_t(machine)] : nullptr;
}

const sm::StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(int layer) const
{
    const int machine = MachineOfLayer(layer);
    return machine >= 0 ? &Output(size_t(machine)) : nullptr;
}

float AnimatorControllerPlayable::GetStateTime() const
{
    const int machine = MachineOfLayer(0);
    if (machine < 0)
        return 0.0f;
    const uint32_t motionSet = m_Constant->m_LayerArray[0].m_StateMachineMotionSetIndex;
    const sm::StateMachineOutput& output = Output(size_t(machine));
    const float length = motionSet < output.m_CurrentBlend.size() ? output.m_CurrentBlend[motionSet].m_Duration : 1.0f;
    return m_Memories[size_t(machine)].m_CurrentStatePreviousTime * length;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    if (!IsInitialized())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    WarningStringObject(Format("Invalid Layer Index '%d'", layer).c_str(),
                        m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
    return false;
}

void AnimatorControllerPlayable::ValidateParameterString(int result, const char* name) const
{
    const int instanceID = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    if (result & 2)
        WarningStringObject(Format("Parameter type '%s' does not match.", name).c_str(), instanceID);
    if (result & 4)
        WarningStringObject(Format("Parameter '%s' does not exist.", name).c_str(), instanceID);
    if (result & 8)
        WarningStringObject("Animator has not been initialized.", instanceID);
    if (result & 16)
        WarningStringObject(Format("Parameter '%s' is controlled by a curve.", name).c_str(), instanceID);
}

void AnimatorControllerPlayable::ValidateParameterID(int result, int id) const
{
    ValidateParameterString(result, Format("Hash %d", id).c_str());
}

float AnimatorControllerPlayable::GetLayerWeight(int layer) const
{
    if (!ValidateLayerIndex(layer) || size_t(layer) >= m_LayerWeights.size())
        return layer == 0 ? 1.0f : 0.0f;
    return m_LayerWeights[size_t(layer)];
}

void AnimatorControllerPlayable::SetLayerWeight(int layer, float weight)
{
    if (!ValidateLayerIndex(layer) || size_t(layer) >= m_LayerWeights.size())
        return;
    m_LayerWeights[size_t(layer)] = weight;
    // Counts from the next evaluation on, updated or not.
    ApplyLayerWeights();
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    return ValidateLayerIndex(layer) && IsInTransitionInternal(layer);
}

bool AnimatorControllerPlayable::IsInTransitionInternal(int layer) const
{
    const sm::StateMachineMemory* memory = GetStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::HasParameter(uint32_t id) const
{
    return IsInitialized() && velkran::FindValueIndex(m_Constant->m_Values.get(), id) >= 0;
}

bool GetLayerAndStateIndex(const va::ControllerConstant& constant, uint32_t stateHash, int& layer, int& stateIndex)
{
    for (size_t i = 0; i < constant.m_LayerArray.size(); ++i)
    {
        const uint32_t machine = constant.m_LayerArray[i].m_StateMachineIndex;
        if (machine >= constant.m_StateMachineArray.size() ||
            constant.m_LayerArray[i].m_StateMachineMotionSetIndex != 0)
            continue;
        const int index = sm::GetStateIndex(constant.m_StateMachineArray[machine], stateHash);
        if (index >= 0)
        {
            layer = int(i);
            stateIndex = index;
            return true;
        }
    }
    return false;
}

bool AnimatorControllerPlayable::ValidateGoToState(int& layer, int& stateHash) const
{
    if (!IsInitialized() || m_Constant == nullptr)
        return false;
    if (layer == -1)
    {
        int stateIndex = -1;
        if (stateHash == 0)
            layer = 0;
        else if (!GetLayerAndStateIndex(*m_Constant, uint32_t(stateHash), layer, stateIndex))
            WarningString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const uint32_t machine = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineIndex;
    if (machine == sm::kNone)
        return false;
    if (machine >= m_Constant->m_StateMachineArray.size() || machine >= m_Memories.size())
    {
        WarningString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    if (m_Constant->m_LayerArray[size_t(layer)].m_StateMachineMotionSetIndex != 0)
    {
        WarningString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

void AnimatorControllerPlayable::GotoState(int layer, int stateHash, float normalizedTime, float duration,
                                           float transitionTime)
{
    GotoStateInternal(layer, stateHash, normalizedTime, duration, transitionTime, false);
}

void AnimatorControllerPlayable::GotoStateInFixedTime(int layer, int stateHash, float fixedTime, float duration,
                                                      float transitionTime)
{
    GotoStateInternal(layer, stateHash, fixedTime, duration, transitionTime, true);
}

void AnimatorControllerPlayable::GotoStateInternal(int layer, int stateHash, float time, float duration,
                                                   float transitionTime, bool fixedTime)
{
    if (!ValidateGoToState(layer, stateHash))
        return;
    const uint32_t hash = uint32_t(stateHash);
    const uint32_t machine = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineIndex;
    sm::StateMachineMemory& memory = m_Memories[machine];
    // Negative infinity keeps the time of the state already playing.
    if (time == -std::numeric_limits<float>::infinity())
    {
        AnimatorStateInfo current;
        if (!memory.m_InTransition && GetAnimatorStateInfoFromStateIndex(layer, memory.m_CurrentStateIndex, current) &&
            (stateHash == current.m_FullPath || stateHash == current.m_Path || stateHash == current.m_Name))
            return;
        time = 0.0f;
    }
    memory.m_ActiveGotoState = true;
    sm::GotoStateRequest& request = m_Input->m_GotoStateArray[RequestLayerOfMachine(machine)];
    request.m_StateID = hash;
    request.m_InFixedTime = fixedTime;
    request.m_NormalizedTime = fixedTime ? 0.0f : time;
    request.m_FixedTime = fixedTime ? time : 0.0f;
    request.m_TransitionDuration = duration;
    request.m_TransitionTime = transitionTime;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const int machine = MachineOfLayer(layer);
    if (machine < 0)
        return false;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    uint32_t index = sm::kNone;
    if (which == 0)
        index = memory.m_CurrentStateIndex;
    else if (which == 1)
        index = memory.m_InTransition ? memory.m_NextStateIndex : sm::kNone;
    else if (which == 2)
        index = memory.m_ExitStateIndex;
    return GetAnimatorStateInfoFromStateIndex(layer, index, info);
}

std::string AnimatorControllerPlayable::GetAnimatorStateName(int layer, bool current) const
{
    const int machine = ValidateLayerIndex(layer) ? MachineOfLayer(layer) : -1;
    if (machine < 0)
        return std::string();
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    const uint32_t index =
        current ? memory.m_CurrentStateIndex : (memory.m_InTransition ? memory.m_NextStateIndex : sm::kNone);
    const velkran::memory::RecordArray<sm::StateConstant>& states =
        m_Constant->m_StateMachineArray[size_t(machine)].m_StateConstantArray;
    return index < states.size() ? std::string(m_Controller->StringFromID(states[index].m_PathID).c_str())
                                 : std::string();
}

bool AnimatorControllerPlayable::GetAnimatorStateInfoFromStateIndex(int layer, uint32_t index,
                                                                    AnimatorStateInfo& info) const
{
    const int machine = MachineOfLayer(layer);
    if (!IsInitialized() || machine < 0)
        return false;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    const sm::StateMachineConstant& constant = m_Constant->m_StateMachineArray[size_t(machine)];
    if (index >= constant.m_StateConstantArray.size())
        return false;
    const sm::StateConstant& state = constant.m_StateConstantArray[index];
    info.m_Name = int32_t(state.m_NameID);
    info.m_Path = int32_t(state.m_PathID);
    info.m_FullPath = int32_t(state.m_FullPathID);
    info.m_Speed = state.m_Speed;
    info.m_Tag = int32_t(state.m_TagID);
    info.m_Loop = state.m_Loop ? 1 : 0;
    if (index == memory.m_CurrentStateIndex)
    {
        info.m_NormalizedTime = memory.m_CurrentStatePreviousTime;
        info.m_Length = memory.m_CurrentStateDuration;
        info.m_SpeedMultiplier = memory.m_CurrentStateSpeedModifier;
    }
    else if (index == memory.m_NextStateIndex)
    {
        info.m_NormalizedTime = memory.m_NextStatePreviousTime;
        info.m_Length = memory.m_NextStateDuration;
        info.m_SpeedMultiplier = memory.m_NextStateSpeedModifier;
    }
    else
    {
        info.m_NormalizedTime = 1.0f;
        info.m_Length = memory.m_ExitStateDuration;
        info.m_SpeedMultiplier = memory.m_ExitStateSpeedModifier;
    }
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const int machine = MachineOfLayer(layer);
    if (machine < 0 || !m_Memories[size_t(machine)].m_InTransition)
        return false;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    if (const sm::TransitionConstant* transition =
            sm::GetTransitionConstant(m_Constant->m_StateMachineArray[size_t(machine)], memory))
    {
        info.m_FullPath = int32_t(transition->m_FullPathID);
        info.m_UserName = int32_t(transition->m_UserID);
        info.m_Name = int32_t(transition->m_ID);
        info.m_AnyState = sm::IsCurrentTransitionAnyState(memory);
        info.m_TransitionType = int32_t(memory.m_TransitionType);
    }
    else
    {
        info.m_FullPath = info.m_UserName = info.m_Name = 0;
        info.m_AnyState = true;
        info.m_TransitionType = 0;
    }
    info.m_NormalizedTime = memory.m_TransitionTime;
    return true;
}

const Playable* AnimatorControllerPlayable::ClipInfoMixer(int layer, bool current, int& port) const
{
    const int machine = MachineOfLayer(layer);
    if (machine < 0 || size_t(layer) >= m_Graphs.size() || m_Graphs[size_t(layer)].transition == nullptr)
        return nullptr;
    // Until the next evaluation rewires it, a fade that just ended leaves its destination, now the
    // current state, at input 1.
    const uint32_t message = Output(size_t(machine)).m_CurrentMessage;
    port = !current || (message & sm::kStateExit) != 0 ? 1 : 0;
    const std::vector<Playable::InputPort>& inputs = m_Graphs[size_t(layer)].transition->GetInputs();
    return size_t(port) < inputs.size() ? inputs[size_t(port)].input : nullptr;
}

int AnimatorControllerPlayable::GetAnimatorClipInfoCount(int layer, bool current) const
{
    if (!ValidateLayerIndex(layer))
        return 0;
    int port = 0;
    const Playable* mixer = ClipInfoMixer(layer, current, port);
    if (mixer == nullptr)
        return 0;
    // The last input is the state's pose.
    const std::vector<Playable::InputPort>& inputs = mixer->GetInputs();
    int count = 0;
    for (size_t i = 0; i + 1 < inputs.size(); ++i)
        count += inputs[i].weight != 0.0f ? 1 : 0;
    return count;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int layer, bool current,
                                                     std::vector<AnimatorClipInfo>& infos) const
{
    infos.clear();
    if (!ValidateLayerIndex(layer))
        return false;
    const sm::StateMachineMemory* memory = GetStateMachineMemory(layer);
    if (current && memory != nullptr && memory->m_InInterruptedTransition)
        return false;
    int port = 0;
    const Playable* mixer = ClipInfoMixer(layer, current, port);
    if (mixer == nullptr)
        return true;
    const std::vector<Playable::InputPort>& inputs = mixer->GetInputs();
    infos.reserve(inputs.size());
    const LayerGraph& graph = m_Graphs[size_t(layer)];
    const int side = mixer == graph.mixers[0] ? 0 : mixer == graph.mixers[1] ? 1 : -1;
    if (side < 0)
        return true; // a pose in the state's place plays no clip
    // A clip weighs its share of its state times its state's share of the fade: input 0's weight for
    // the state at input 0, the rest for the one at input 1.
    const float w0 = graph.transition->GetInputs()[0].weight;
    const float share = port == 0 ? 1.0f - (1.0f - w0) : 1.0f - w0;
    const std::vector<AnimationClipPlayable*>& clips = graph.clips[side];
    for (size_t i = 0; i + 1 < inputs.size(); ++i)
    {
        const AnimationClip* clip = i < clips.size() && inputs[i].input == clips[i] ? clips[i]->GetClip() : nullptr;
        if (clip != nullptr && inputs[i].weight != 0.0f)
            infos.push_back(AnimatorClipInfo{clip->GetInstanceID(), inputs[i].weight * share});
    }
    return true;
}

std::string AnimatorControllerPlayable::GetLayerName(int layer) const
{
    if (!ValidateLayerIndex(layer))
        return std::string();
    return m_Controller->StringFromID(m_Constant->m_LayerArray[size_t(layer)].m_Binding).c_str();
}

int AnimatorControllerPlayable::GetLayerIndex(const std::string& name) const
{
    if (!IsInitialized())
        return -1;
    // Layers are named by the hash of at most their first 127 bytes.
    const uint32_t hash = CRC32(name.data(), std::min<size_t>(name.size(), 127));
    for (size_t layer = 0; layer < m_Constant->m_LayerArray.size(); ++layer)
        if (m_Constant->m_LayerArray[layer].m_Binding == hash)
            return int(layer);
    return -1;
}

bool AnimatorControllerPlayable::HasState(int layer, int stateID) const
{
    const int machine = ValidateLayerIndex(layer) ? MachineOfLayer(layer) : -1;
    if (machine < 0)
        return false;
    for (const sm::StateConstant& state : m_Constant->m_StateMachineArray[size_t(machine)].m_StateConstantArray)
    {
        if (state.m_FullPathID == uint32_t(stateID) || state.m_PathID == uint32_t(stateID) ||
            state.m_NameID == uint32_t(stateID))
            return true;
    }
    return false;
}

std::string AnimatorControllerPlayable::ResolveHash(int id) const
{
    return m_Controller != nullptr ? std::string(m_Controller->StringFromID(uint32_t(id)).c_str()) : std::string();
}

void AnimatorControllerPlayable::GetRootBlendTreeConstantAndWorkspace(
    int layer, uint32_t stateHash, const velkran::animation::BlendTreeConstant*& tree,
    velkran::animation::BlendTreeWorkspace*& workspace)
{
    const int machine = IsInitialized() ? MachineOfLayer(layer) : -1;
    if (machine < 0 || m_Workspace == nullptr || uint32_t(machine) >= m_Workspace->m_StateMachineCount)
        return;
    const uint32_t motionSet = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineMotionSetIndex;
    for (const sm::StateConstant& state : m_Constant->m_StateMachineArray[size_t(machine)].m_StateConstantArray)
    {
        if (state.m_NameID != stateHash && state.m_PathID != stateHash && state.m_FullPathID != stateHash)
            continue;
        tree = sm::GetBlendTreeConstant(state, motionSet);
        workspace = &Output(size_t(machine)).m_Workspace;
    }
}

std::vector<int> AnimatorControllerPlayable::GetBehaviours(MonoClass* klass) const
{
    std::vector<int> found;
    for (int id : m_Behaviours)
    {
        MonoBehaviour* behaviour = id != 0 ? static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>(id)) : nullptr;
        MonoClass* own = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (own != nullptr && klass != nullptr && (own == klass || scripting_class_is_subclass_of(own, klass)))
            found.push_back(id);
    }
    return found;
}

MonoBehaviour* AnimatorControllerPlayable::GetBehaviour(MonoClass* klass) const
{
    const std::vector<int> found = GetBehaviours(klass);
    return found.empty() ? nullptr : static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>(found.front()));
}

std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    std::vector<AnimatorControllerParameter> parameters;
    if (!IsInitialized())
        return parameters;
    const velkran::ValueArray defaults = m_Constant->m_DefaultValues.Values();
    for (const velkran::ValueConstant& value :
         std::span<const velkran::ValueConstant>(m_Constant->m_Values->m_ValueArray))
    {
        AnimatorControllerParameter parameter;
        parameter.m_Name = ResolveHash(int(value.m_ID)).c_str();
        parameter.m_Type = int32_t(value.m_Type);
        if (value.m_Type == velkran::kFloatType && value.m_Index < defaults.m_FloatValues.size())
            parameter.m_DefaultFloat = defaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == velkran::kInt32Type && value.m_Index < defaults.m_IntValues.size())
            parameter.m_DefaultInt = defaults.m_IntValues[value.m_Index];
        else if (value.m_Type == velkran::kBoolType && value.m_Index < defaults.m_BoolValues.size())
            parameter.m_DefaultBool = defaults.m_BoolValues[value.m_Index] != 0;
        parameters.push_back(parameter);
    }
    return parameters;
}
