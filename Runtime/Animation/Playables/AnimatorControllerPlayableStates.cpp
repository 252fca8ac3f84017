/*
 * Answers queries about the running state machines and takes commands for them between
 * evaluations. A query goes from a layer index through MachineOfLayer to that machine's constant,
 * memory and output; layers can share one machine, told apart by their motion set, and set 0 marks
 * the layer that drives it. Clip queries read the layer's playable graph instead, where a
 * transition node holds a fade's source at input 0 and its destination at input 1. Commands
 * advance no time: a go-to-state call leaves a request in m_Input for the next UpdateGraph, while
 * a layer weight goes straight to the layer mixer.
 */
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayableInternal.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace sm = velkran::statemachine;
namespace va = velkran::animation;

void AnimatorControllerPlayable::GetAnimationClips(std::vector<AnimationClip*>& clips) const
{
    for (size_t layer = 0; layer < m_Graphs.size(); ++layer)
    {
        // Negative when the layer has no machine or no transition node, when the source of an
        // interrupted fade is frozen, or when something other than the two clip mixers is
        // connected. Such a layer adds nothing.
        const int side = SideOf(layer, true);
        if (side < 0)
            continue;
        // Adds the nodes of the current side whatever their weight, and appends to the caller's
        // vector without clearing it. The destination of a running fade is left out.
        for (const AnimationClipPlayable* playable : m_Graphs[layer].clips[side])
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
    return machine >= 0 ? &Output(size_t(machine)) : nullptr;
}

float AnimatorControllerPlayable::GetStateTime() const
{
    const int machine = MachineOfLayer(0);
    if (machine < 0)
        return 0.0f;
    const uint32_t motionSet = m_Constant->m_LayerArray[0].m_StateMachineMotionSetIndex;
    const sm::StateMachineOutput& output = Output(size_t(machine));
    // The stored time is normalised, so it is scaled by the blend's duration: 0.25 into a blend of
    // duration 2 gives 0.5. Without a blend for this motion set the factor is 1 and the normalised
    // time comes back as it is.
    const float length = motionSet < output.m_CurrentBlend.size() ? output.m_CurrentBlend[motionSet].m_Duration : 1.0f;
    return m_Memories[size_t(machine)].m_CurrentStatePreviousTime * length;
}

bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    // An uninitialised playable fails silently; only an index out of range logs a warning. Callers
    // pick their own fallback value.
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
    // The result is a set of bits tested one by one, so 6 logs both the type mismatch (2) and the
    // missing parameter (4). Bit 1 logs nothing.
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
    // The formatted temporary lives until the end of this full expression, so the pointer stays
    // valid for the whole call.
    ValidateParameterString(result, Format("Hash %d", id).c_str());
}

float AnimatorControllerPlayable::GetLayerWeight(int layer) const
{
    // Layer 0 falls back to full weight even before initialisation, matching ApplyLayerWeights,
    // which counts it whole whatever is stored. Any other layer falls back to 0.
    if (!ValidateLayerIndex(layer) || size_t(layer) >= m_LayerWeights.size())
        return layer == 0 ? 1.0f : 0.0f;
    return m_LayerWeights[size_t(layer)];
}

void AnimatorControllerPlayable::SetLayerWeight(int layer, float weight)
{
    if (!ValidateLayerIndex(layer) || size_t(layer) >= m_LayerWeights.size())
        return;
    // Stored unclamped: 1.5 reads back as 1.5, and ApplyLayerWeights limits it to 1 for the mixer.
    // A weight set on layer 0 is kept but does not change how that layer blends.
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
    // Skips the index check and its warning, which the public method does first. A layer without a
    // machine counts as not in transition.
    const sm::StateMachineMemory* memory = GetStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

// Searches the layers in order and stops at the first whose machine has the state, so a hash
// present in layers 1 and 3 gives 1. On failure both outputs keep the values the caller put in.
bool GetLayerAndStateIndex(const va::ControllerConstant& constant, uint32_t stateHash, int& layer, int& stateIndex)
{
    for (size_t i = 0; i < constant.m_LayerArray.size(); ++i)
    {
        const uint32_t machine = constant.m_LayerArray[i].m_StateMachineIndex;
        // A layer with a non-zero motion set only follows a machine that another layer drives, so
        // it cannot be the target of a request.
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

// Checks everything GotoStateInternal later indexes with, and may rewrite layer: -1 asks for the
// layer to be found from the state. With an explicit layer, the state's presence there is not
// checked.
bool AnimatorControllerPlayable::ValidateGoToState(int& layer, int& stateHash) const
{
    if (!IsInitialized() || m_Constant == nullptr)
        return false;
    if (layer == -1)
    {
        // Only the layer matters here; the index found is dropped, since the request names the
        // state by hash. If the search fails, layer stays -1 and ValidateLayerIndex below logs a
        // second warning and refuses the call.
        int stateIndex = -1;
        if (stateHash == 0)
            layer = 0;
        else if (!GetLayerAndStateIndex(*m_Constant, uint32_t(stateHash), layer, stateIndex))
            WarningString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const uint32_t machine = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineIndex;
    // A layer without a state machine is refused without a warning.
    if (machine == sm::kNone)
        return false;
    // Both arrays are tested because the caller uses this index on m_Memories right after a
    // successful return.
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
        // Does nothing if the wanted state is current and no fade is running, matching its full
        // path, path or name hash. During a fade, or for another state, the request goes ahead
        // from time 0.
        AnimatorStateInfo current;
        if (!memory.m_InTransition && GetAnimatorStateInfoFromStateIndex(layer, memory.m_CurrentStateIndex, current) &&
            (stateHash == current.m_FullPath || stateHash == current.m_Path || stateHash == current.m_Name))
            return;
        time = 0.0f;
    }
    memory.m_ActiveGotoState = true;
    // UpdateGraph finds the request through the same lookup by machine. There is one slot per
    // machine, so a second call before the next evaluation overwrites the first.
    sm::GotoStateRequest& request = m_Input->m_GotoStateArray[RequestLayerOfMachine(machine)];
    request.m_StateID = hash;
    // The flag says which time field counts, and the other is zeroed so that no value of an
    // earlier request remains. A fixed time of 1.5 is stored as m_FixedTime 1.5 and
    // m_NormalizedTime 0.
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
    // which is 0 for the current state, 1 for the next and 2 for the exit state. For any other
    // value, or for the next state outside a transition, kNone is left to fail the range check in
    // GetAnimatorStateInfoFromStateIndex.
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
    // The next state counts only during a transition; otherwise the name comes back empty.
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
    // Hashes are handed out as signed integers with the same bits, so 0xFFFFFFFF becomes -1.
    // GotoStateInternal relies on this when it compares them with its signed stateHash.
    info.m_Name = int32_t(state.m_NameID);
    info.m_Path = int32_t(state.m_PathID);
    info.m_FullPath = int32_t(state.m_FullPathID);
    info.m_Speed = state.m_Speed;
    info.m_Tag = int32_t(state.m_TagID);
    info.m_Loop = state.m_Loop ? 1 : 0;
    if (index == memory.m_CurrentStateIndex)
    {
        // Despite its name this is where the state stands after the last step: UpdateLayerClips
        // plays the clips at this same time.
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
        // A state that is neither current nor next is treated as the exit state and reported as
        // played through once, at time 1.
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
        // With no transition constant behind the fade, the hashes are zero and it is reported as
        // an any-state transition. The progress below is still filled in.
        info.m_FullPath = info.m_UserName = info.m_Name = 0;
        info.m_AnyState = true;
        info.m_TransitionType = 0;
    }
    info.m_NormalizedTime = memory.m_TransitionTime;
    return true;
}

// Returns the node playing the current or next state, and in port the transition input it sits on.
// The node may be a pose instead of a clip mixer, and null means nothing is connected.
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
    // Written as i + 1 < size so that an empty list ends at once, where size - 1 would wrap
    // around. Weights 0.7, 0 and 0.3 followed by the pose count as 2.
    for (size_t i = 0; i + 1 < inputs.size(); ++i)
        count += inputs[i].weight != 0.0f ? 1 : 0;
    return count;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int layer, bool current,
                                                     std::vector<AnimatorClipInfo>& infos) const
{
    // Cleared before any check, so a failed call leaves no old entries behind.
    infos.clear();
    if (!ValidateLayerIndex(layer))
        return false;
    const sm::StateMachineMemory* memory = GetStateMachineMemory(layer);
    // The source of an interrupted fade is a frozen pose with no clips to report, so this is a
    // failure, unlike a valid layer that merely plays nothing, which returns true with an empty
    // list.
    if (current && memory != nullptr && memory->m_InInterruptedTransition)
        return false;
    int port = 0;
    const Playable* mixer = ClipInfoMixer(layer, current, port);
    if (mixer == nullptr)
        return true;
    const std::vector<Playable::InputPort>& inputs = mixer->GetInputs();
    infos.reserve(inputs.size());
    const LayerGraph& graph = m_Graphs[size_t(layer)];
    // The side says which of the two clip lists belongs to this mixer. It is separate from the
    // port: either mixer may sit at either transition input.
    const int side = mixer == graph.mixers[0] ? 0 : mixer == graph.mixers[1] ? 1 : -1;
    if (side < 0)
        return true; // a pose in the state's place plays no clip
    // A clip weighs its share of its state times its state's share of the fade: input 0's weight for
    // the state at input 0, the rest for the one at input 1.
    const float w0 = graph.transition->GetInputs()[0].weight;
    // With w0 at 0.75 the shares are 0.75 at input 0 and 0.25 at input 1, so a clip weighing 0.5
    // in its state reports 0.375 or 0.125. Both shares are built from the same rounded 1 - w0, and
    // shortening the first to w0 could change its last bits.
    const float share = port == 0 ? 1.0f - (1.0f - w0) : 1.0f - w0;
    const std::vector<AnimationClipPlayable*>& clips = graph.clips[side];
    for (size_t i = 0; i + 1 < inputs.size(); ++i)
    {
        // Clip nodes and mixer inputs are paired by index; an input holding some other node yields
        // no clip and is skipped.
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
    // The layer stores only the hash of its name, so the text comes from the controller's string
    // table.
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
        // Accepts the full path, path or plain name hash. A synchronised layer is answered from
        // the machine it shares.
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
    // Leaves tree and workspace untouched when it returns here or finds no state, so the caller
    // must set both beforehand to recognise failure.
    if (machine < 0 || m_Workspace == nullptr || uint32_t(machine) >= m_Workspace->m_StateMachineCount)
        return;
    const uint32_t motionSet = m_Constant->m_LayerArray[size_t(layer)].m_StateMachineMotionSetIndex;
    for (const sm::StateConstant& state : m_Constant->m_StateMachineArray[size_t(machine)].m_StateConstantArray)
    {
        if (state.m_NameID != stateHash && state.m_PathID != stateHash && state.m_FullPathID != stateHash)
            continue;
        // The tree depends on the layer's motion set, so two layers sharing a machine can get
        // different trees for one state, while the workspace belongs to the machine's output. The
        // loop runs on after a match, so the last matching state decides.
        tree = sm::GetBlendTreeConstant(state, motionSet);
        workspace = &Output(size_t(machine)).m_Workspace;
    }
}
