#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <string>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Core/Logging/LogAssert.h"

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
