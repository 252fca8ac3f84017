#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Velkran/Human.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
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
    m_Current.clear();
    m_Next.clear();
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
    m_Memories.clear();
    m_Outputs.clear();
    m_Gotos.clear();
    m_ClipLengths.clear();
    m_FirstEval = 0;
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
                sm::PrepareStateMachineOutput(machine, m_Outputs.back());
                m_Gotos.emplace_back();
            }
            for (AnimationClip* clip : m_Controller->GetAnimationClips())
                m_ClipLengths.push_back(clip != nullptr ? clip->GetAverageDuration() : 0.0f);
            m_TriggerReset.assign(m_Values.m_BoolValues.size(), 0);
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
    const size_t layers = m_Constant->m_LayerArray.size();
    m_Current.assign(layers, LayerSide());
    m_Next.assign(layers, LayerSide());
    m_LastPose.assign(layers, velkran::ValueArray());
    m_CapturedPose.assign(layers, velkran::ValueArray());
    m_LastPoseMask.assign(layers, velkran::ValueArrayMask());
    m_CapturedPoseMask.assign(layers, velkran::ValueArrayMask());
    m_HasLastPose.assign(layers, 0);
    m_HasCapturedPose.assign(layers, 0);
    // Each side of a layer has a clip node per leaf of its machine's largest tree in its motion set.
    std::vector<size_t> leaves(layers, 0);
    for (size_t layer = 0; layer < layers; ++layer)
    {
        const int machine = MachineOfLayer(int(layer));
        if (machine < 0)
            continue;
        const uint32_t motionSet = m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex;
        size_t count = 1;
        for (const sm::StateConstant& state : m_Constant->m_StateMachineArray[size_t(machine)].m_StateConstantArray)
        {
            const velkran::animation::BlendTreeConstant* tree = sm::GetBlendTreeConstant(state, motionSet);
            size_t treeLeaves = 0;
            if (tree != nullptr)
            {
                for (const velkran::animation::BlendTreeNodeConstant& node : tree->m_NodeArray)
                    treeLeaves += node.m_ClipID != velkran::animation::kNoClip ? 1 : 0;
            }
            count = std::max(count, treeLeaves);
        }
        leaves[layer] = count;
    }
    for (size_t layer = 0; layer < layers; ++layer)
    {
        AnimationClipPlayable* first =
            leaves[layer] > 0 ? TAVLO_NEW(AnimationClipPlayable, kMemDirector)(nullptr, -1) : nullptr;
        // Port i is layer i; a layer without a machine keeps its port empty.
        Playable::Connect(first, this, 0, int(layer));
        SetInputWeight(int(layer), layer == 0 && first != nullptr ? 1.0f : 0.0f);
        m_LayerPlayables.push_back(first);
        if (first != nullptr)
            m_Current[layer].playables.push_back(first);
    }
    // The other clip nodes after the layers' ports, so that port i stays layer i.
    int port = int(layers);
    for (size_t layer = 0; layer < layers; ++layer)
    {
        for (LayerSide* side : {&m_Current[layer], &m_Next[layer]})
        {
            while (side->playables.size() < leaves[layer])
            {
                AnimationClipPlayable* playable = TAVLO_NEW(AnimationClipPlayable, kMemDirector)(nullptr, -1);
                Playable::Connect(playable, this, 0, port);
                SetInputWeight(port++, 0.0f);
                side->playables.push_back(playable);
            }
            side->weights.assign(side->playables.size(), 0.0f);
        }
    }
}

void AnimatorControllerPlayable::UpdateGraph(float deltaTime)
{
    if (!IsInitialized() || m_InUpdateGraph)
        return;
    // The first update that advances time is the first evaluation (a NaN delta counts as one).
    if (m_FirstEval == 1)
        m_FirstEval = 2;
    if (m_FirstEval == 0 && deltaTime != 0.0f)
        m_FirstEval = 1;
    m_InUpdateGraph = true;
    m_LastDeltaTime = deltaTime;
    sm::StateMachineInput input;
    input.m_DeltaTime = deltaTime;
    input.m_ClipLengths = m_ClipLengths;
    input.m_Speed = m_Speed;
    input.m_Parameters = &m_Constant->m_Values;
    input.m_Values = &m_Values;
    input.m_FirstEval = uint32_t(m_FirstEval);
    input.m_BehaviourPlayer = HasStateMachineBehaviour() ? &m_BehaviourPlayer : nullptr;
    std::fill(m_TriggerReset.begin(), m_TriggerReset.end(), uint8_t(0));
    input.m_TriggerReset = &m_TriggerReset;
    m_EventInfos.clear();
    m_MemoriesBefore = m_Memories;
    bool disabled = false;
    for (size_t machine = 0; machine < m_Memories.size(); ++machine)
    {
        input.m_GotoState = &m_Gotos[machine];
        // The machine's messages name the layer that plays it with the first motion set; that set
        // times the states whole, a synchronised layer's set by its weight when it affects timing.
        input.m_LayerIndex = 0;
        m_MotionSetWeights.assign(m_Constant->m_StateMachineArray[machine].m_MotionSetCount, 0.0f);
        bool main = false;
        for (size_t layer = 0; layer < m_Constant->m_LayerArray.size(); ++layer)
        {
            const velkran::animation::LayerConstant& constant = m_Constant->m_LayerArray[layer];
            const uint32_t set = constant.m_StateMachineMotionSetIndex;
            if (constant.m_StateMachineIndex != machine || set >= m_MotionSetWeights.size())
                continue;
            if (set == 0 && !main)
            {
                main = true;
                input.m_LayerIndex = uint32_t(layer);
                m_MotionSetWeights[0] = 1.0f;
            }
            else if (set != 0)
                m_MotionSetWeights[set] =
                    constant.m_SyncedLayerAffectsTiming && layer < m_LayerWeights.size() ? m_LayerWeights[layer] : 0.0f;
        }
        input.m_MotionSetWeights = m_MotionSetWeights;
        sm::EvaluateStateMachine(m_Constant->m_StateMachineArray[machine], input, m_Memories[machine],
                                 m_Outputs[machine]);
        // Asked before anything reads the machine again: a behaviour may have torn it down.
        if (sm::IsDisabled(input))
        {
            disabled = true;
            break;
        }
    }
    if (!disabled)
    {
        // Every machine saw the same triggers; those a taken transition tested are used up.
        sm::ClearTriggers(m_TriggerReset, m_Constant->m_Values, m_Values);
        const std::vector<AnimationClip*> clips = m_Controller->GetAnimationClips();
        for (size_t layer = 0; layer < m_LayerPlayables.size(); ++layer)
        {
            const int machine = MachineOfLayer(int(layer));
            if (machine < 0)
                continue;
            // An interruption freezes the pose the layer had as the new fade's source.
            if (m_Outputs[size_t(machine)].m_Interrupted)
            {
                m_CapturedPose[layer] = m_LastPose[layer];
                m_CapturedPoseMask[layer] = m_LastPoseMask[layer];
                m_HasCapturedPose[layer] = m_HasLastPose[layer];
            }
            UpdateLayerClips(layer, clips, m_MemoriesBefore[size_t(machine)]);
        }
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
        const uint32_t first = m_Outputs[size_t(machine)].m_CurrentMessage;
        const uint32_t second = m_Outputs[size_t(machine)].m_NextMessage;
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

void AnimatorControllerPlayable::UpdateLayerClips(size_t layer, const std::vector<AnimationClip*>& clips,
                                                  const sm::StateMachineMemory& before)
{
    const int machine = MachineOfLayer(int(layer));
    if (m_LayerPlayables[layer] == nullptr || machine < 0)
        return;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    const sm::StateMachineOutput& output = m_Outputs[size_t(machine)];
    const bool collectEvents = layer == 0 || (layer < m_LayerWeights.size() && m_LayerWeights[layer] > 0.0f);
    const uint32_t motionSet = m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex;
    // One side plays its state's blend at the state's normalised time: each weighted clip at that
    // share of its length. previous: the state's normalised time before this step; entered: the
    // step entered the state, so its windows start a little before previous, on the side it plays
    // from, and an event at its start fires once.
    const auto play = [&](LayerSide& side, const std::vector<velkran::animation::BlendTreeOutput>& blends, float time,
                          float previous, bool entered, float speedModifier, uint32_t state)
    {
        std::fill(side.weights.begin(), side.weights.end(), 0.0f);
        if (motionSet >= blends.size())
            return;
        for (const velkran::animation::BlendTreeOutputEntry& entry : blends[motionSet].m_OutputBlendArray)
        {
            if (entry.m_ID == velkran::animation::kNoClip)
                break;
            if (entry.m_LeafOrdinal >= side.playables.size())
                continue;
            AnimationClipPlayable& playable = *side.playables[entry.m_LeafOrdinal];
            AnimationClip* clip = entry.m_ID < clips.size() ? clips[entry.m_ID] : nullptr;
            playable.SetClip(clip, int(entry.m_ID));
            side.weights[entry.m_LeafOrdinal] = entry.m_BlendValue;
            const float length = entry.m_ID < m_ClipLengths.size() ? m_ClipLengths[entry.m_ID] : 0.0f;
            const float offset = entry.m_CycleOffset * length;
            const float seconds = std::isfinite(time) ? time * length + offset : offset;
            playable.SetTime(double(seconds));
            // The root motion spans the step from where the state stood before it, at the speed the
            // machine moved its time by (backwards already for a negative one).
            playable.m_PreviousTime = std::isfinite(previous) ? double(previous * length + offset) : double(seconds);
            playable.m_Speed = std::fabs(m_Speed * speedModifier * StateSpeed(*m_Constant, machine, state));
            if (!collectEvents || clip == nullptr || clip->GetEvents().empty() || !(entry.m_BlendValue > 0.0f))
                continue;
            AnimationClipEventInfo info;
            info.clip = clip;
            info.speed = m_Speed * speedModifier;
            info.time = seconds;
            info.previousTime = std::isfinite(previous) ? previous * length + offset : offset;
            if (entered)
                info.previousTime -= std::signbit(info.speed) ? -1e-6f : 1e-6f;
            // What the clip's event methods learn of who fires them.
            GetAnimatorStateInfoFromStateIndex(int(layer), state, info.stateInfo);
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
        play(m_Current[layer], currentBlend, memory.m_CurrentStatePreviousTime, currentBefore, currentEntered,
             memory.m_CurrentStateSpeedModifier, memory.m_CurrentStateIndex);
    if (memory.m_InTransition)
    {
        const bool continued = before.m_InTransition && before.m_NextStateIndex == memory.m_NextStateIndex &&
                               before.m_TransitionIndex == memory.m_TransitionIndex && !output.m_ClipsChanged;
        play(m_Next[layer], output.m_NextBlend, memory.m_NextStatePreviousTime,
             continued ? before.m_NextStatePreviousTime : memory.m_NextStatePreviousTime, !continued,
             memory.m_NextStateSpeedModifier, memory.m_NextStateIndex);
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
    m_LayerValues = m_ClipValues = m_FadeValues;
    m_LayerMask = m_ClipMask = m_FadeMask;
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
    FadeSection(
        values.m_FloatValues, mask.m_FloatValues, next.m_FloatValues, nextMask.m_FloatValues, defaults.m_FloatValues,
        weight, [](float a, float b, float t) { return a + (b - a) * t; }, onlyWritten);
    FadeSection(
        values.m_IntValues, mask.m_IntValues, next.m_IntValues, nextMask.m_IntValues, defaults.m_IntValues, weight,
        [](int32_t a, int32_t b, float t) { return t < 0.5f ? a : b; }, onlyWritten);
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

void AnimatorControllerPlayable::EvaluateSide(const LayerSide& side,
                                              const AnimationPlayableEvaluationConstant& constant,
                                              AnimationNodeState& output)
{
    // Each weighted clip moves the mix towards itself by its share of the weight so far; its root
    // motion joins the side's blend by its weight.
    va::MotionOutput* motion = constant.m_GenericRootMotion ? output.m_MotionOutput : nullptr;
    if (motion != nullptr)
        va::MotionOutputBlendBegin(m_SideMotion);
    float total = 0.0f;
    for (size_t i = 0; i < side.playables.size() && i < side.weights.size(); ++i)
    {
        const float weight = side.weights[i];
        if (!(weight > 0.0f))
            continue;
        total += weight;
        if (motion != nullptr)
            va::MotionOutputClear(m_ClipMotion);
        if (total == weight)
        {
            AnimationNodeState direct = output;
            direct.m_MotionOutput = motion != nullptr ? &m_ClipMotion : nullptr;
            side.playables[i]->ProcessAnimation(constant, direct);
        }
        else
        {
            AnimationNodeState clip;
            clip.m_Values = &m_ClipValues;
            clip.m_Mask = &m_ClipMask;
            clip.m_MotionOutput = motion != nullptr ? &m_ClipMotion : nullptr;
            clip.m_HumanPose = output.m_HumanPose != nullptr ? &m_ClipHumanPose : nullptr;
            AnimationPlayableEvaluateBegin(clip);
            side.playables[i]->ProcessAnimation(constant, clip);
            FadeValues(output, m_ClipValues, m_ClipMask, *constant.m_DefaultValues, weight / total, false);
            if (output.m_HumanPose != nullptr)
                velkran::human::HumanPoseFade(*output.m_HumanPose, m_ClipHumanPose, weight / total);
        }
        if (motion != nullptr)
            va::MotionOutputBlendNode(m_SideMotion, m_ClipMotion, weight, true);
    }
    if (motion == nullptr)
        return;
    va::MotionOutputBlendEnd(m_SideMotion, true, total);
    va::MotionOutputCopy(*motion, m_SideMotion, true);
}

namespace
{
bool PlaysMotionCurves(const std::vector<AnimationClipPlayable*>& playables, const std::vector<float>& weights)
{
    for (size_t i = 0; i < playables.size() && i < weights.size(); ++i)
    {
        const AnimationClip* clip = weights[i] > 0.0f ? playables[i]->GetClip() : nullptr;
        const va::ClipMuscleConstant* muscle = clip != nullptr ? clip->GetRuntimeAsset() : nullptr;
        if (muscle != nullptr && va::HasMotionCurves(*muscle))
            return true;
    }
    return false;
}
} // namespace

bool AnimatorControllerPlayable::PlaysMotionCurves(const LayerSide& side)
{
    return ::PlaysMotionCurves(side.playables, side.weights);
}

void AnimatorControllerPlayable::EvaluateLayer(size_t layer, const AnimationPlayableEvaluationConstant& constant,
                                               AnimationNodeState& output)
{
    const int machine = MachineOfLayer(int(layer));
    if (machine < 0)
        return;
    const sm::StateMachineMemory& memory = m_Memories[size_t(machine)];
    const sm::StateMachineConstant& machineConstant = m_Constant->m_StateMachineArray[size_t(machine)];
    const bool writesDefaults = memory.m_CurrentStateIndex < machineConstant.m_StateConstantArray.size() &&
                                machineConstant.m_StateConstantArray[memory.m_CurrentStateIndex].m_WriteDefaultValues;
    va::MotionOutput* motion = constant.m_GenericRootMotion ? output.m_MotionOutput : nullptr;
    if (!memory.m_InTransition && m_Outputs[size_t(machine)].m_PoseHold && m_HasLastPose[layer] != 0)
    {
        // A state that weights no clip and writes no defaults holds the pose it had, still.
        *output.m_Values = m_LastPose[layer];
        *output.m_Mask = m_LastPoseMask[layer];
        if (motion != nullptr)
            va::MotionOutputClear(*motion);
        return;
    }
    // Until the fade that interrupted another ends (its last evaluation included), the pose the
    // interruption froze stands in for the source.
    if (memory.m_InInterruptedTransition && memory.m_InTransition)
    {
        if (m_HasCapturedPose[layer] != 0)
        {
            *output.m_Values = m_CapturedPose[layer];
            *output.m_Mask = m_CapturedPoseMask[layer];
        }
        if (motion != nullptr)
            va::MotionOutputClear(*motion);
    }
    else
        EvaluateSide(m_Current[layer], constant, output);
    if (memory.m_InTransition)
    {
        AnimationNodeState fade;
        fade.m_Values = &m_FadeValues;
        fade.m_Mask = &m_FadeMask;
        fade.m_MotionOutput = motion != nullptr ? &m_FadeMotion : nullptr;
        fade.m_HumanPose = output.m_HumanPose != nullptr ? &m_FadeHumanPose : nullptr;
        AnimationPlayableEvaluateBegin(fade);
        EvaluateSide(m_Next[layer], constant, fade);
        const float progress = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
        FadeValues(output, m_FadeValues, m_FadeMask, *constant.m_DefaultValues, progress, false);
        if (output.m_HumanPose != nullptr)
            velkran::human::HumanPoseFade(*output.m_HumanPose, m_FadeHumanPose, progress);
        if (motion != nullptr)
            va::MotionAddOverrideLayer(*motion, m_FadeMotion, progress, true);
    }
    // Kept for an interruption of this fade, or for the state to hold.
    if (memory.m_InTransition || !writesDefaults)
    {
        m_LastPose[layer] = *output.m_Values;
        m_LastPoseMask[layer] = *output.m_Mask;
        m_HasLastPose[layer] = 1;
    }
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
        // Without a skeleton mask a later layer moves the root only by clips with motion curves.
        const bool additive = m_Constant->m_LayerArray[layer].m_LayerBlendingMode == 1;
        const bool moves = constant.m_GenericRootMotion && output.m_MotionOutput != nullptr && !additive &&
                           (PlaysMotionCurves(m_Current[layer]) || PlaysMotionCurves(m_Next[layer]));
        laid.m_MotionOutput = moves ? &m_LayerMotion : nullptr;
        AnimationPlayableEvaluateBegin(laid);
        EvaluateLayer(layer, constant, laid);
        if (moves)
            va::MotionAddOverrideLayer(*output.m_MotionOutput, m_LayerMotion, weight, true);
        if (additive)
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

int AnimatorControllerPlayable::ParameterControlledByCurve(uint32_t id) const
{
    return m_Constant != nullptr && velkran::FindValueIndex(&m_Constant->m_Values, id) >= 0 ? 1 : 4;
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
    for (const LayerSide& side : m_Current)
    {
        for (const AnimationClipPlayable* playable : side.playables)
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
    const int machine = MachineOfLayer(0);
    if (machine < 0)
        return 0.0f;
    const uint32_t motionSet = m_Constant->m_LayerArray[0].m_StateMachineMotionSetIndex;
    const sm::StateMachineOutput& output = m_Outputs[size_t(machine)];
    const float length = motionSet < output.m_CurrentBlend.size() ? output.m_CurrentBlend[motionSet].m_Duration : 1.0f;
    return m_Memories[size_t(machine)].m_CurrentStatePreviousTime * length;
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

int AnimatorControllerPlayable::FindLayerOfState(uint32_t hash) const
{
    for (size_t layer = 0; layer < m_Constant->m_LayerArray.size(); ++layer)
    {
        const int machine = MachineOfLayer(int(layer));
        if (machine >= 0 && m_Constant->m_LayerArray[layer].m_StateMachineMotionSetIndex == 0 &&
            sm::GetStateIndex(m_Constant->m_StateMachineArray[size_t(machine)], hash) >= 0)
            return int(layer);
    }
    return -1;
}

void AnimatorControllerPlayable::GotoState(int layer, int stateHash, float time, float duration, float transitionTime,
                                           bool fixedTime)
{
    if (!IsInitialized())
        return;
    const uint32_t hash = uint32_t(stateHash);
    if (layer == -1)
    {
        layer = hash == 0 ? 0 : FindLayerOfState(hash);
        if (layer == -1)
            WarningString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return;
    const uint32_t machine = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineIndex;
    if (machine == sm::kNone)
        return;
    if (machine >= m_Memories.size())
    {
        WarningString("Animator.GotoState: Cannot find statemachine");
        return;
    }
    if (m_Constant->m_LayerArray[size_t(layer)].m_StateMachineMotionSetIndex != 0)
    {
        WarningString("Calling Animator.GotoState on Synchronize layer");
        return;
    }
    sm::StateMachineMemory& memory = m_Memories[machine];
    // Negative infinity keeps the time of the state already playing.
    if (time == -std::numeric_limits<float>::infinity())
    {
        const sm::StateMachineConstant& constant = m_Constant->m_StateMachineArray[machine];
        const sm::StateConstant* current = memory.m_CurrentStateIndex < constant.m_StateConstantArray.size()
                                               ? &constant.m_StateConstantArray[memory.m_CurrentStateIndex]
                                               : nullptr;
        if (!memory.m_InTransition && current != nullptr &&
            (hash == current->m_FullPathID || hash == current->m_PathID || hash == current->m_NameID))
            return;
        time = 0.0f;
    }
    memory.m_ActiveGotoState = true;
    sm::GotoStateRequest& request = m_Gotos[machine];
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

void AnimatorControllerPlayable::GetAnimatorClipInfo(int layer, bool current,
                                                     std::vector<AnimatorClipInfo>& infos) const
{
    infos.clear();
    if (!ValidateLayerIndex(layer) || size_t(layer) >= m_Current.size())
        return;
    const sm::StateMachineMemory* memory = GetStateMachineMemory(layer);
    if (memory == nullptr || (!current && !memory->m_InTransition))
        return;
    const LayerSide& side = current ? m_Current[size_t(layer)] : m_Next[size_t(layer)];
    for (size_t i = 0; i < side.playables.size() && i < side.weights.size(); ++i)
    {
        const AnimationClip* clip = side.playables[i]->GetClip();
        if (clip != nullptr && side.weights[i] > 0.0f)
            infos.push_back(AnimatorClipInfo{clip->GetInstanceID(), side.weights[i]});
    }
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
    for (size_t layer = 0; layer < m_Constant->m_LayerArray.size(); ++layer)
    {
        if (name == m_Controller->StringFromID(m_Constant->m_LayerArray[layer].m_Binding).c_str())
            return int(layer);
    }
    return -1;
}

bool AnimatorControllerPlayable::HasState(int layer, int stateID) const
{
    const int machine = ValidateLayerIndex(layer) ? MachineOfLayer(layer) : -1;
    if (machine < 0)
        return false;
    for (const sm::StateConstant& state : m_Constant->m_StateMachineArray[size_t(machine)].m_StateConstantArray)
    {
        if (state.m_FullPathID == uint32_t(stateID) || state.m_NameID == uint32_t(stateID))
            return true;
    }
    return false;
}

std::string AnimatorControllerPlayable::ResolveHash(int id) const
{
    return m_Controller != nullptr ? std::string(m_Controller->StringFromID(uint32_t(id)).c_str()) : std::string();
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
    const velkran::ValueArray& defaults = m_Constant->m_DefaultValues;
    for (const velkran::ValueConstant& value : m_Constant->m_Values.m_ValueArray)
    {
        AnimatorControllerParameter parameter;
        parameter.m_Name = ResolveHash(int(value.m_ID));
        parameter.m_Type = int32_t(value.m_Type);
        if (value.m_Type == velkran::kFloatType && value.m_Index < defaults.m_FloatValues.size())
            parameter.m_DefaultFloat = defaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == velkran::kInt32Type && value.m_Index < defaults.m_IntValues.size())
            parameter.m_DefaultInt = defaults.m_IntValues[value.m_Index];
        else if ((value.m_Type == velkran::kBoolType || value.m_Type == velkran::kTriggerType) &&
                 value.m_Index < defaults.m_BoolValues.size())
            parameter.m_DefaultBool = defaults.m_BoolValues[value.m_Index] != 0;
        parameters.push_back(parameter);
    }
    return parameters;
}
