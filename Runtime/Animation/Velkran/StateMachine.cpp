/*
 * Steps an animation state machine and makes and frees the records it runs on.
 * EvaluateStateMachine advances the current state, lets a jump request or the first passing
 * transition begin a fade, advances the destination and weights both sides on each motion set's
 * transition node. StateMachineMemory carries the position from step to step; StateMachineOutput
 * holds the blends and the graph nodes. StartState must put a state's clips on its mixer before
 * EvaluateState weights them. A finished fade renames next to current in the memory at once, but
 * EndTransition swaps the graph inputs only in the following step.
 */
#include "Runtime/Animation/Velkran/StateMachine.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/StateMachineBehaviourPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velkran
{
namespace statemachine
{
namespace
{
// The duration of a state whose speed comes to 0. Code that multiplies by a duration tests against
// this first, as 0 times infinity would be NaN; dividing by it gives 0, so time stands still.
constexpr float kInfiniteDuration = std::numeric_limits<float>::infinity();
// The transition node's inputs: the source state's mixer (or, interrupted, the captured pose), the
// destination's, and the pose (or, interrupted, the source's mixer waiting).
constexpr int kSourcePort = 0, kDestinationPort = 1, kPosePort = 2;

// A motion set past the list and a set with an empty slot both give null, so callers have one case
// to handle.
Playable* TransitionOf(const StateMachineOutput& output, size_t motionSet)
{
    return motionSet < output.m_TransitionPlayables.size() ? output.m_TransitionPlayables[motionSet] : nullptr;
}

// Which state's mixer this is depends on when it is asked: the inputs are swapped by an
// interruption and again by EndTransition, so the result should not be kept across either.
AnimationMixerPlayable* StateMixer(const Playable* transition, int port)
{
    if (transition == nullptr || size_t(port) >= transition->InputPorts().size())
        return nullptr;
    return MixerInputNode(*transition, size_t(port));
}

AnimationClipPlayable* ClipInput(const AnimationMixerPlayable& mixer, size_t k)
{
    return ClipInputNode(mixer, k);
}

// Where a state stands after its step, as its clip nodes are told it.
struct StateStep
{
    const StateMachineMemory* memory = nullptr;
    // Counts whole loops before the point: 2.25 is a quarter into the third pass.
    float normalizedTime = 0.0f;
    // In seconds at the state's present speed, infinite when that speed is 0.
    float duration = 0.0f;
    // The value of the state's speed parameter, 1 when none is bound.
    float speedModifier = 1.0f;
};

// What a clip node learns of the state whose leaf it plays: from the leaf's blend entry its speed,
// mirror and cycle offset; from the state its hashes and loop flag.
void StampBlendEntry(AnimationClipPlayable& clip, const StateConstant& state,
                     const animation::BlendTreeOutputEntry& entry)
{
    // The entry's mirror and cycle offset already include the state's own, which
    // DoBlendTreeEvaluation merged in, so they must not be combined again here.
    clip.m_Mirror = entry.m_Mirror;
    clip.m_CycleOffset = entry.m_CycleOffset;
    AnimatorStateInfo& info = clip.m_StateInfo;
    info.m_Name = int32_t(state.m_NameID);
    info.m_Path = int32_t(state.m_PathID);
    info.m_FullPath = int32_t(state.m_FullPathID);
    info.m_Tag = int32_t(state.m_TagID);
    info.m_Loop = state.m_Loop ? 1 : 0;
}

// ... and, for a node that plays a clip, the state's step.
void StampStep(AnimationClipPlayable& clip, const StateConstant& state, const StateMachineInput& input,
               const StateStep& step)
{
    clip.m_ApplyFootIK = state.m_IKOnFeet;
    clip.m_WriteDefaults = state.m_WriteDefaultValues;
    // The node gets a pointer to the machine's memory, not a copy: the memory has to live as long
    // as the node may read it.
    clip.m_StateMachineMemory = step.memory;
    clip.m_EventPhase = input.m_FirstEval;
    AnimatorStateInfo& info = clip.m_StateInfo;
    info.m_NormalizedTime = step.normalizedTime;
    info.m_Length = step.duration;
    info.m_Speed = state.m_Speed;
    info.m_SpeedMultiplier = step.speedModifier;
}

// The state's blend onto its mixers (port 0 current, 1 next): clip weights by leaf ordinal, the
// messages of the clips that start playing, and the pose input that holds a state weighting
// nothing (unless it writes defaults).
void ApplyBlendsToMixers(const StateConstant& state, const StateMachineInput& input, StateMachineOutput& output,
                         const std::vector<animation::BlendTreeOutput>& blends, int port, const StateStep& step)
{
    // From here the destination's clips may hold messages, so the next step has to clear them.
    // While the flag stays true, EvaluateStateMachine skips that walk.
    if (port == kDestinationPort)
        output.m_DestinationMessagesCleared = false;
    for (size_t set = 0; set < output.m_TransitionPlayables.size(); ++set)
    {
        AnimationMixerPlayable* mixer = StateMixer(TransitionOf(output, set), port);
        if (mixer == nullptr || mixer->InputPorts().empty())
            continue;
        // The last input is the state's held pose, the ones before it are clips. The empty test
        // above keeps the subtraction from wrapping round.
        const std::span<const Playable::InputPort> ports = mixer->InputPorts();
        const size_t clipInputs = ports.size() - 1;
        // Zeroed first because the blend below lists only the leaves it uses; a clip that dropped
        // out of the blend would otherwise keep its weight from the step before.
        for (size_t k = 0; k < clipInputs; ++k)
            mixer->SetInputWeight(int(k), 0.0f);
        const bool hasTree = GetBlendTreeConstant(state, uint32_t(set)) != nullptr && set < blends.size();
        if (hasTree)
        {
            for (const animation::BlendTreeOutputEntry& entry : blends[set].m_OutputBlendArray)
            {
                // Used entries stand at the front, and the first one without a clip ends the list.
                if (entry.m_ID == animation::kNoClip)
                    break;
                // Passed over rather than ending the loop, since a later entry may have an ordinal
                // that fits this mixer.
                if (entry.m_LeafOrdinal >= clipInputs)
                    continue;
                mixer->SetInputWeight(int(entry.m_LeafOrdinal), entry.m_BlendValue);
                if (AnimationClipPlayable* clip = ClipInput(*mixer, entry.m_LeafOrdinal))
                    StampBlendEntry(*clip, state, entry);
            }
        }
        // This reads the weights just set through the span taken before, so the span must view the
        // mixer's live inputs and not a copy of them.
        bool weighted = false;
        for (size_t k = 0; k < clipInputs; ++k)
        {
            const bool on = ports[k].weight > 0.0f;
            weighted = weighted || on;
            AnimationClipPlayable* clip = ClipInput(*mixer, k);
            if (clip == nullptr)
                continue;
            // Clears the message left from the last step when EvaluateStateMachine left that to
            // this walk. It must come before the test below, which fills only an empty message.
            if (port == kSourcePort && output.m_SourceMessagesByState)
                clip->m_StateMachineMessage = kNoMessage;
            // A node without a clip has had its weight counted and its old message cleared, but
            // the state's step is of no use to it.
            if (clip->GetClip() == nullptr)
                continue;
            if (on && clip->m_StateMachineMessage == kNoMessage)
                clip->m_StateMachineMessage = input.m_FirstEval == 1 ? kStateEnterMessage : kStateUpdateMessage;
            StampStep(*clip, state, input, step);
        }
        // With two clips at weight 0 and no defaults written the inputs become 0, 0, 1, and the
        // held pose carries the state. One clip at 0.4 is enough to give the pose 0.
        const bool hold = !weighted && !state.m_WriteDefaultValues;
        mixer->SetInputWeight(int(clipInputs), hold ? 1.0f : 0.0f);
        if (AnimationPosePlayable* pose = hold ? PoseInputNode(*mixer, clipInputs) : nullptr)
            pose->RequestCapture();
    }
}

// False also when the set has no transition node or no mixer at that input, so an absent side
// counts as one that weights nothing.
bool MixerWeighted(const Playable* transition, int port)
{
    const AnimationMixerPlayable* mixer = StateMixer(transition, port);
    return mixer != nullptr && mixer->HasWeightedInput();
}

// The float parameter of that id; false when unbound (0) or the values lack it.
bool FloatParameter(uint32_t id, const StateMachineInput& input, float& value)
{
    if (id == 0 || input.m_Parameters == nullptr || input.m_Values == nullptr)
        return false;
    const int index = FindValueIndex(input.m_Parameters, id);
    if (index < 0)
        return false;
    // Two lookups: the id gives a place in the parameter list, and the entry there gives the place
    // among the values of its type. A parameter fifth in the list may be the first float, with
    // m_Index 0.
    const ValueConstant& entry = input.m_Parameters->m_ValueArray[size_t(index)];
    if (entry.m_Type != kFloatType || entry.m_Index >= input.m_Values->m_FloatValues.size())
        return false;
    // Written on success only; after a false return the caller's variable is as it was.
    value = input.m_Values->m_FloatValues[entry.m_Index];
    return true;
}

// Every condition must hold, and an empty list holds. Without parameters or values, a list with
// even one condition fails.
bool ConditionsHold(const memory::RecordArray<ConditionConstant>& conditions, const StateMachineInput& input)
{
    for (const ConditionConstant& condition : conditions)
    {
        if (input.m_Parameters == nullptr || input.m_Values == nullptr ||
            !ConditionHolds(condition, *input.m_Parameters, *input.m_Values))
            return false;
    }
    return true;
}

// Only marks the triggers as used. Their values stay set until ClearTriggers runs, so other
// conditions tested before then still see them raised.
void FlagTriggers(const memory::RecordArray<ConditionConstant>& conditions, const StateMachineInput& input)
{
    if (!input.m_TriggerReset.empty() && input.m_Parameters != nullptr)
        ResetTriggerConditions(conditions, *input.m_Parameters, input.m_TriggerReset);
}

// Whether a transition's exit time and conditions pass for the step from previous to current (in
// the source's normalised time); overshoot: how far past its exit time current is.
bool EvaluateTransition(const TransitionConstant& transition, const StateMachineInput& input, float current,
                        float previous, float& overshoot)
{
    // Without an exit time a transition needs at least one condition, or it would start at once.
    // With an exit time the time test below replaces this value, and an empty condition list is
    // then enough.
    bool passed = !transition.m_ConditionConstantArray.empty();
    overshoot = 0.0f;
    if (transition.m_HasExitTime)
    {
        passed = false;
        const float exit = transition.m_ExitTime;
        // An exit time above 1 is compared with the unwrapped time, so it is crossed once and not
        // in each loop: exit 2.5 passes for a step from 2.4 to 2.6 with overshoot 0.1.
        if (exit > 1.0f)
        {
            passed = exit > previous && current >= exit;
            overshoot = current - exit;
        }
        else
        {
            // Once per loop: the previous time's loop, then the current one's.
            const float i = std::trunc(previous);
            // Exit 0.75 on a step from 3.7 to 3.8: i is 3, 0.75 lies past 0.7 and 0.8 has reached
            // it, so overshoot is 0.05. The first comparison is strict, so an exit that one step
            // ends exactly on does not pass again in the next.
            passed = exit > previous - i && current - i >= exit;
            overshoot = current - i - exit;
            const float j = std::trunc(current);
            // For a step that enters another loop. Exit 0.1 from 3.9 to 4.2 fails in loop 3, as
            // 0.1 is not past 0.9; in loop 4 it lies between -0.1 and 0.2 and passes with
            // overshoot 0.1.
            if (!passed && j != i)
            {
                passed = exit > previous - j && current - j >= exit;
                overshoot = current - j - exit;
            }
        }
        if (!passed)
            return false;
    }
    return passed && ConditionsHold(transition.m_ConditionConstantArray, input);
}

// A destination through the selectors it names: each selector goes where its first holding
// transition leads, to state 0 when none holds. Stored selectors may lead back to one already
// visited: after as many hops as there are selectors the walk stops at state 0 too.
uint32_t EvaluateSelectors(const StateMachineConstant& constant, uint32_t destination, const StateMachineInput& input,
                           StateMachineMemory& memory)
{
    // The bound on the walk: with 3 selectors the hops 0, 1 and 2 may each enter one, and a fourth
    // selector means the route is going in circles.
    const size_t selectors = constant.m_SelectorStateConstantArray.size();
    for (size_t hops = 0;; ++hops)
    {
        // Tested on each hop, and a disabled sender yields state 0 as well; the caller therefore
        // asks IsDisabled again before it uses the result.
        if (IsDisabled(input) || destination == kNone)
            return 0;
        if (destination < kSelectorStateEncodeKey)
            return destination;
        // A destination from the key upwards names a selector, below it a state: key + 2 is
        // selector 2.
        const uint32_t index = destination - kSelectorStateEncodeKey;
        if (index >= selectors || hops >= selectors)
            return 0;
        const SelectorStateConstant& selector = constant.m_SelectorStateConstantArray[index];
        // The caller set the type to 1; each selector passed adds its bit. A route through an exit
        // selector and then an entry one ends as 1 + 4 + 2 = 7.
        memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (input.m_BehaviourPlayer != nullptr && input.m_BehaviourPlayer->HasStateMachineBehaviour())
        {
            input.m_BehaviourPlayer->FireStateMachineBehaviour(selector.m_FullPathID, int(input.m_LayerIndex),
                                                               selector.m_IsEntry ? kStateMachineEnter
                                                                                  : kStateMachineExit);
            // The behaviours just called may have disabled their sender, so the selector's
            // transitions are not looked at before this is known.
            if (IsDisabled(input))
                return 0;
        }
        destination = kNone;
        for (const SelectorTransitionConstant& transition : selector.m_TransitionConstantArray)
        {
            if (ConditionsHold(transition.m_ConditionConstantArray, input))
            {
                // Only the transition taken uses up its triggers; those tested before it and
                // refused leave theirs raised.
                FlagTriggers(transition.m_ConditionConstantArray, input);
                destination = transition.m_Destination;
                break;
            }
        }
        if (destination == kNone)
            return 0;
    }
}

// Starts the first passing transition of a list; overshoot: the started one's.
bool EvaluateTransitions(const memory::RecordArray<TransitionConstant>& list, size_t count,
                         const StateMachineConstant& constant, const StateMachineInput& input,
                         StateMachineOutput& output, StateMachineMemory& memory, float current, float previous,
                         uint32_t sourceIndex, float& overshoot)
{
    // The count may be shorter than the list: an ordered interruption passes only the part ahead
    // of the running transition.
    for (size_t i = 0; i < count && i < list.size(); ++i)
    {
        const TransitionConstant& transition = list[i];
        if (!EvaluateTransition(transition, input, current, previous, overshoot))
            continue;
        // Applies only while no transition runs. The destination is compared as stored, before any
        // selectors are followed. A refused transition does not end the search, and its triggers
        // are not flagged.
        if (!transition.m_CanTransitionToSelf && !memory.m_InTransition &&
            transition.m_DestinationState == memory.m_CurrentStateIndex)
            continue;
        FlagTriggers(transition.m_ConditionConstantArray, input);
        // Set before the selectors run, so behaviours they call already find the machine in
        // transition.
        memory.m_InTransition = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = EvaluateSelectors(constant, transition.m_DestinationState, input, memory);
        // A behaviour fired along the route may have disabled the sender; the remaining transition
        // data is then not filled in.
        if (IsDisabled(input))
            return false;
        memory.m_TransitionIndex = uint32_t(i);
        // Together with m_TransitionIndex this is how GetTransitionConstant finds the record in
        // later steps; kNone stands for the any-state list.
        memory.m_TransitionSourceStateIndex = sourceIndex;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : current;
        memory.m_FixedTransition = transition.m_HasFixedDuration;
        // The destination starts at its offset, moved on by the time the source ran past its exit.
        const float offset =
            memory.m_CurrentStateDuration < kInfiniteDuration ? overshoot * memory.m_CurrentStateDuration : 0.0f;
        // EvaluateState reads this request when it places the destination. The offset goes over in
        // seconds because the states differ in length: overshoot 0.05 of a 2 s source is 0.1 s,
        // and a 4 s destination with offset 0.25 starts at 0.25 + 0.1 / 4 = 0.275.
        if (input.m_GotoState != nullptr)
        {
            *input.m_GotoState = GotoStateRequest();
            input.m_GotoState->m_NormalizedTime = memory.m_TransitionOffset;
            input.m_GotoState->m_FixedTime = offset;
            memory.m_ActiveGotoState = true;
        }
        else
            memory.m_NextStatePreviousTime = memory.m_TransitionOffset;
        output.m_NextMessage = kStateEnterMessage;
        return true;
    }
    return false;
}

// The state's blend trees into the output's blends; the blended duration in seconds (0 without
// motion): each motion set's by its weight, later sets overriding earlier ones.
float DoBlendTreeEvaluation(const StateConstant& state, const StateMachineInput& input,
                            std::vector<animation::BlendTreeOutput>& blends, animation::BlendTreeWorkspace& workspace)
{
    // The motion sets are counted by the index array, which has an entry for a set without a tree
    // too, and not by the array of trees.
    const size_t sets = state.m_BlendTreeConstantIndexArray.size();
    if (sets == 0)
        return 0.0f;
    // The state's mirror and cycle offset, from their parameters when bound; a mirrored state
    // plays half a cycle on.
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0 && input.m_Parameters != nullptr && input.m_Values != nullptr)
    {
        const int index = FindValueIndex(input.m_Parameters, state.m_MirrorParamID);
        const ValueConstant* entry = index >= 0 ? &input.m_Parameters->m_ValueArray[size_t(index)] : nullptr;
        // Bools and triggers share one value array, so either type can drive the mirror. Any other
        // type, or a value out of range, leaves the state's own setting.
        if (entry != nullptr && (entry->m_Type == kBoolType || entry->m_Type == kTriggerType) &&
            entry->m_Index < input.m_Values->m_BoolValues.size())
            mirror = input.m_Values->m_BoolValues[entry->m_Index] != 0;
    }
    float cycleOffset = state.m_CycleOffset;
    if (!FloatParameter(state.m_CycleOffsetParamID, input, cycleOffset))
        cycleOffset = state.m_CycleOffset;
    // Clamped before the half cycle is added: a parameter of 1.3 gives 1.0, or 1.5 when mirrored.
    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f) + (mirror ? 0.5f : 0.0f);
    float duration = 0.0f;
    for (size_t i = 0; i < sets && i < blends.size(); ++i)
    {
        animation::BlendTreeOutput& blend = blends[i];
        // Emptied before the tests below, so a set without a tree, or a step without parameters,
        // does not show the clips of the step before.
        for (animation::BlendTreeOutputEntry& entry : blend.m_OutputBlendArray)
            entry.m_ID = animation::kNoClip;
        const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, uint32_t(i));
        if (tree == nullptr || input.m_Parameters == nullptr || input.m_Values == nullptr)
            continue;
        animation::EvaluateBlendTree(*tree, *input.m_Parameters, *input.m_Values, blend, workspace,
                                     input.m_ClipLengths);
        for (animation::BlendTreeOutputEntry& entry : blend.m_OutputBlendArray)
        {
            if (entry.m_ID == animation::kNoClip)
                break;
            // An exclusive or: a mirrored leaf in a mirrored state plays unmirrored.
            entry.m_Mirror = entry.m_Mirror != mirror;
            entry.m_CycleOffset += cycleOffset;
        }
    }
    // Each set's duration by its weight, less what the later sets take over.
    float later = 1.0f;
    // Runs from the last set to the first. With durations 2 and 4 and weights 1 and 0.25, set 1
    // gives 4 * 0.25 = 1 and leaves 0.75; set 0 gives 2 * 1 * 0.75 = 1.5; the sum is 2.5.
    for (size_t i = std::min(sets, blends.size()); i-- > 0;)
    {
        // A set without a tree is passed over and takes no share from the sets before it.
        if (GetBlendTreeConstant(state, uint32_t(i)) == nullptr || input.m_Parameters == nullptr ||
            input.m_Values == nullptr)
            continue;
        // A set without a weight of its own counts in full, so no earlier set adds to the
        // duration.
        const float weight = i < input.m_MotionSetWeights.size() ? input.m_MotionSetWeights[i] : 1.0f;
        duration += blends[i].m_Duration * weight * later;
        later *= 1.0f - weight;
    }
    return duration;
}

// Advances the current (or next) state: its blend, duration, speed modifier and normalised time.
void EvaluateState(const StateConstant& state, const StateMachineInput& input, StateMachineOutput& output,
                   StateMachineMemory& memory, bool current, bool dynamicStart)
{
    // The destination's blends are about to be filled, so they need clearing once no transition
    // runs.
    if (!current)
        output.m_NextBlendCleared = false;
    float d =
        DoBlendTreeEvaluation(state, input, current ? output.m_CurrentBlend : output.m_NextBlend, output.m_Workspace);
    // A state without motion counts as one second long. This keeps the divisions below defined,
    // and its normalised time still advances, so exit times work in it.
    if (d == 0.0f)
        d = 1.0f;
    float f = 1.0f;
    if (!FloatParameter(state.m_SpeedParamID, input, f))
        f = 1.0f;
    // The state's own speed loses its sign here; the parameter and the machine's speed keep
    // theirs, so a negative parameter runs the time backwards. With d = 2, speed -1, parameter 1.5
    // and machine speed 1, s is 1.5, the duration 1.33 s, and a step of 0.1 s adds 0.075.
    const float s = std::fabs(state.m_Speed) * f * input.m_Speed;
    const float duration = s != 0.0f ? d / std::fabs(s) : kInfiniteDuration;
    const float m = s * input.m_DeltaTime / d;
    // A reference to the current or the next state's stored time: the rest of the method works on
    // either without another choice.
    float& previous = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    (current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier) = f;
    (current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration) = duration;
    float o = previous + m;
    GotoStateRequest* request = input.m_GotoState;
    // A request with state id 0 moves the state being evaluated in time instead of naming another.
    // It comes from EvaluateTransitions for a new destination, or was already pending when the
    // current state is evaluated.
    if (request != nullptr && memory.m_ActiveGotoState && request->m_StateID == 0)
    {
        // This replaces the normal advance. Seconds become normalised through the duration just
        // worked out, and count as 0 when that is infinite. Clearing the flag keeps
        // EvaluateStateMachine from handling the request a second time.
        o = request->m_FixedTime / duration + request->m_NormalizedTime;
        memory.m_ActiveGotoState = false;
        request->m_FixedTime = 0.0f;
    }
    else if (request != nullptr && dynamicStart)
    {
        // The first step of a jump: EvaluateStateMachine has already put the start in
        // m_NextStatePreviousTime, and the seconds asked for are added once, then zeroed.
        o = request->m_FixedTime / duration + memory.m_NextStatePreviousTime;
        request->m_FixedTime = 0.0f;
    }
    // Nothing weighted and no defaults written: the state holds the pose it had.
    bool weighted = false;
    const std::vector<animation::BlendTreeOutput>& blends = current ? output.m_CurrentBlend : output.m_NextBlend;
    for (const animation::BlendTreeOutput& blend : blends)
    {
        weighted = false;
        for (const animation::BlendTreeOutputEntry& entry : blend.m_OutputBlendArray)
            weighted = weighted || (entry.m_ID != animation::kNoClip && entry.m_BlendValue > 0.0f);
    }
    output.m_PoseHold = !weighted && !state.m_WriteDefaultValues;
    const StateStep step{&memory, o, duration, f};
    ApplyBlendsToMixers(state, input, output, blends, current ? kSourcePort : kDestinationPort, step);
    uint32_t& message = current ? output.m_CurrentMessage : output.m_NextMessage;
    // A message already present is kept, such as the enter message set when a transition began. A
    // state without motion sets gets none.
    if (!state.m_BlendTreeConstantIndexArray.empty() && message == kNoMessage)
        message = input.m_FirstEval == 1 ? kStateEnterMessage : kStateUpdateMessage;
    // Stored last, as the starts above still read the old time.
    previous = o;
}

// Only the clip ids are reset; the lists keep their length, so the next evaluation needs no new
// storage.
void ClearBlends(std::vector<animation::BlendTreeOutput>& blends)
{
    for (animation::BlendTreeOutput& blend : blends)
    {
        for (animation::BlendTreeOutputEntry& entry : blend.m_OutputBlendArray)
            entry.m_ID = animation::kNoClip;
    }
}
} // namespace

// Null when either block is refused, and then nothing stays allocated. The memory starts in the
// machine's default state, and must be given back through DestroyStateMachineMemory with the same
// allocator.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(StateMachineMemory), alignof(StateMachineMemory));
    if (block == nullptr)
        return nullptr;
    // Built in place in the allocator's block. The destroying function frees the block without
    // running a destructor, so this type must not gain members that need one.
    StateMachineMemory* memory = new (block) StateMachineMemory();
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    const uint32_t sets = constant.m_MotionSetCount;
    // Without motion sets the weight array stays empty, and loops over it do nothing.
    if (sets != 0)
    {
        void* weights = allocator.Allocate(sets * sizeof(float), alignof(float));
        if (weights == nullptr)
        {
            // The weights could not be had, so the first block goes back before the failure is
            // reported.
            allocator.Deallocate(memory);
            return nullptr;
        }
        memset(weights, 0, sets * sizeof(float));
        memory->m_MotionSetAutoWeightArray.m_Data.Set(static_cast<float*>(weights));
        memory->m_MotionSetAutoWeightArray.m_Count = sets;
    }
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The weights first: their address is stored in the block freed next.
    allocator.Deallocate(memory->m_MotionSetAutoWeightArray.data());
    allocator.Deallocate(memory);
}

// Sizes the buffers once for the largest tree of any state, so a change of state needs no larger
// ones: trees with at most 3 and 7 blended clips give every list 7 entries.
void PrepareStateMachineOutput(const StateMachineConstant& constant, StateMachineOutput& output)
{
    uint32_t blendCount = 0;
    size_t workspace = 0;
    for (const StateConstant& state : constant.m_StateConstantArray)
    {
        for (const animation::BlendTreeConstant& tree : state.m_BlendTreeConstantArray)
        {
            blendCount = std::max(blendCount, animation::GetMaxBlendCount(tree));
            workspace = std::max(workspace, animation::GetBlendTreeWorkspaceSize(tree));
        }
    }
    for (std::vector<animation::BlendTreeOutput>* blends : {&output.m_CurrentBlend, &output.m_NextBlend})
    {
        // Replaces whatever the output held, so earlier blends are lost. Both lists get one blend
        // for each motion set, also for sets some states have no tree for.
        blends->assign(constant.m_MotionSetCount, animation::BlendTreeOutput());
        for (animation::BlendTreeOutput& blend : *blends)
            blend.m_OutputBlendArray.assign(blendCount, animation::BlendTreeOutputEntry{0.0f, animation::kNoClip});
    }
    output.m_Workspace = animation::CreateBlendTreeWorkspace(workspace);
    output.m_NextBlendCleared = true;
}

namespace
{
// The record at a slot of a reference array; null for a null reference or past the end.
template<class T>
T* RecordAt(const memory::RecordArray<T>& array, size_t index)
{
    // Looks at the slot and not through the array's own indexing, so an empty reference can be
    // returned as null.
    return index < array.size() ? array.Slots()[index].Get() : nullptr;
}
} // namespace

// Full path, path and name are equally good matches, and the lowest state with any of them wins:
// two states of the same name are told apart only by a path id. Gives -1 when none fits.
int GetStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (size_t i = 0; i < constant.m_StateConstantArray.size(); ++i)
    {
        const StateConstant* state = RecordAt(constant.m_StateConstantArray, i);
        if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return int(i);
    }
    return -1;
}

// Gives -1 for any state, which is not a state with an index of its own; GetTransitionArray takes
// that as the machine's any-state list.
int32_t GetTransitionSourceStateIndex(int32_t kind, const StateMachineMemory& memory)
{
    if (kind == kTransitionSourceSource)
        return int32_t(memory.m_CurrentStateIndex);
    if (kind == kTransitionSourceDestination)
        return int32_t(memory.m_NextStateIndex);
    return -1;
}

const memory::RecordArray<TransitionConstant>* GetTransitionArray(int32_t kind, const StateMachineConstant& constant,
                                                                  const StateMachineMemory& memory)
{
    const int32_t state = GetTransitionSourceStateIndex(kind, memory);
    if (state == -1)
        return &constant.m_AnyStateTransitionConstantArray;
    // Null when the index is out of range or its reference is empty, so callers must test the list
    // before using it.
    const StateConstant* record = RecordAt(constant.m_StateConstantArray, uint32_t(state));
    return record != nullptr ? &record->m_TransitionConstantArray : nullptr;
}

uint32_t GetTransitionCount(int32_t kind, const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    const memory::RecordArray<TransitionConstant>* list = GetTransitionArray(kind, constant, memory);
    return list != nullptr ? list->m_Count : 0;
}

const TransitionConstant* GetTransitionConstant(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    // No transition is running, or the running one was begun by a jump request, which has no
    // record behind it.
    if (memory.m_TransitionIndex == kNone)
        return nullptr;
    const memory::RecordArray<TransitionConstant>* list = nullptr;
    if (memory.m_TransitionSourceStateIndex == kNone)
        list = &constant.m_AnyStateTransitionConstantArray;
    else if (const StateConstant* state = RecordAt(constant.m_StateConstantArray, memory.m_TransitionSourceStateIndex))
        list = &state->m_TransitionConstantArray;
    return list != nullptr ? RecordAt(*list, memory.m_TransitionIndex) : nullptr;
}

// How many lists may interrupt a running transition. The any-state list at position 0 is included,
// so 2 means that one and a single state's; 0 means that nothing interrupts.
int32_t GetTransitionInterruptionSourceCount(int32_t source)
{
    switch (source)
    {
    case kInterruptionSourceSource:
    case kInterruptionSourceDestination:
        return 2;
    case kInterruptionSourceSourceThenDestination:
    case kInterruptionSourceDestinationThenSource:
        return 3;
    default:
        return 0;
    }
}

// The list tried at a position. For source then destination, positions 0, 1, 2 give any state,
// source, destination; the opposite setting swaps the last two. Positions are expected to lie
// below GetTransitionInterruptionSourceCount.
int32_t GetTransitionSource(int32_t source, int32_t position)
{
    if (position == 0)
        return kTransitionSourceAnyState;
    switch (source)
    {
    case kInterruptionSourceSource:
        return kTransitionSourceSource;
    case kInterruptionSourceDestination:
        return kTransitionSourceDestination;
    case kInterruptionSourceSourceThenDestination:
        return position == 1 ? kTransitionSourceSource : kTransitionSourceDestination;
    case kInterruptionSourceDestinationThenSource:
        return position == 1 ? kTransitionSourceDestination : kTransitionSourceSource;
    default:
        return kTransitionSourceAnyState;
    }
}

// The reverse of GetTransitionSource: the position at which a kind of list is tried, or -1 when
// the setting does not try it.
int32_t GetTransitionSourceIndex(int32_t source, int32_t kind)
{
    if (kind == kTransitionSourceAnyState)
        return 0;
    if (source == kInterruptionSourceSource && kind == kTransitionSourceSource)
        return 1;
    if (source == kInterruptionSourceDestination && kind == kTransitionSourceDestination)
        return 1;
    // In this order the kind's number is also its position.
    if (source == kInterruptionSourceSourceThenDestination && (kind == 1 || kind == 2))
        return kind;
    if (source == kInterruptionSourceDestinationThenSource && (kind == 1 || kind == 2))
        return kind == kTransitionSourceDestination ? 1 : 2;
    return -1;
}

// Without a behaviour player there is no sender to disable, so the machine runs.
bool IsDisabled(const StateMachineInput& input)
{
    return input.m_BehaviourPlayer != nullptr && !input.m_BehaviourPlayer->IsSenderEnabled();
}

bool ConditionHolds(const ConditionConstant& condition, const ValueArrayConstant& parameters, const ValueArray& values)
{
    const int found = FindValueIndex(&parameters, condition.m_EventID);
    // An unknown parameter fails in every mode, the negative ones included: IfNot on a missing
    // bool is false, not true.
    if (found < 0)
        return false;
    const ValueConstant& parameter = parameters.m_ValueArray[size_t(found)];
    float number = 0.0f;
    bool flag = false;
    switch (parameter.m_Type)
    {
    case kFloatType:
        if (parameter.m_Index >= values.m_FloatValues.size())
            return false;
        number = values.m_FloatValues[parameter.m_Index];
        break;
    case kInt32Type:
        if (parameter.m_Index >= values.m_IntValues.size())
            return false;
        // Compared as a float, which holds whole numbers exactly only up to 16777216; 16777217
        // rounds to that same value.
        number = float(values.m_IntValues[parameter.m_Index]);
        break;
    case kBoolType:
    case kTriggerType:
        if (parameter.m_Index >= values.m_BoolValues.size())
            return false;
        flag = values.m_BoolValues[parameter.m_Index] != 0;
        break;
    default:
        return false;
    }
    const bool isFlag = parameter.m_Type == kBoolType || parameter.m_Type == kTriggerType;
    switch (condition.m_ConditionMode)
    {
    case kConditionModeIf:
        return isFlag && flag;
    case kConditionModeIfNot:
        return isFlag && !flag;
    case kConditionModeGreater:
        // Both comparisons are strict: a value of 5 is neither greater nor less than a threshold
        // of 5.
        return !isFlag && number > condition.m_EventThreshold;
    case kConditionModeLess:
        return !isFlag && number < condition.m_EventThreshold;
    case kConditionModeEquals:
        // Equality is for integers only. A float parameter satisfies neither Equals nor NotEqual.
        return parameter.m_Type == kInt32Type && number == condition.m_EventThreshold;
    case kConditionModeNotEqual:
        return parameter.m_Type == kInt32Type && !(number == condition.m_EventThreshold);
    default:
        return false;
    }
}

void ResetTriggerConditions(const memory::RecordArray<ConditionConstant>& conditions,
                            const ValueArrayConstant& parameters, std::span<uint8_t> flags)
{
    for (const ConditionConstant& condition : conditions)
    {
        // Only a condition that needed the trigger raised uses it up; one that asked for it to be
        // down does not.
        if (condition.m_ConditionMode != kConditionModeIf)
            continue;
        const int found = FindValueIndex(&parameters, condition.m_EventID);
        if (found < 0)
            continue;
        const ValueConstant& parameter = parameters.m_ValueArray[size_t(found)];
        // The flags are indexed like the bool values, not like the parameter list. A plain bool
        // tested with the same mode is not marked and keeps its value.
        if (parameter.m_Type == kTriggerType && parameter.m_Index < flags.size())
            flags[parameter.m_Index] = 1;
    }
}

// Lowers the triggers marked by ResetTriggerConditions. The flags themselves are read only here,
// so their owner has to zero them before the next round, or a newly raised trigger would be
// lowered again.
void ClearTriggers(std::span<const uint8_t> flags, const ValueArrayConstant& parameters, ValueArray& values)
{
    for (const ValueConstant& parameter : std::span<const velkran::ValueConstant>(parameters.m_ValueArray))
    {
        if (parameter.m_Type == kTriggerType && parameter.m_Index < flags.size() && flags[parameter.m_Index] != 0 &&
            parameter.m_Index < values.m_BoolValues.size())
            values.m_BoolValues[parameter.m_Index] = 0;
    }
}

void SetMessageOnChildStates(uint32_t message, StateMachineOutput& output, bool current)
{
    const int port = current ? kSourcePort : kDestinationPort;
    // Sending kNoMessage empties every clip it reaches, and this remembers that for the next step;
    // any other message makes the clearing necessary again.
    if (!current)
        output.m_DestinationMessagesCleared = message == kNoMessage;
    for (size_t set = 0; set < output.m_TransitionPlayables.size(); ++set)
    {
        const Playable* transition = TransitionOf(output, set);
        if (transition == nullptr || transition->InputPorts().size() <= size_t(port))
            break;
        AnimationMixerPlayable* mixer = StateMixer(transition, port);
        if (mixer == nullptr)
            continue;
        // The clip inputs: every input but the last, the state's pose.
        const std::span<const Playable::InputPort> inputs = mixer->InputPorts();
        for (size_t k = 0; k + 1 < inputs.size(); ++k)
        {
            // A clip without weight gets no message, even when the state is entered or left, so
            // the weights must be set before this is called.
            if (AnimationClipPlayable* clip = ClipInput(*mixer, k))
                clip->m_StateMachineMessage = inputs[k].weight > 0.0f ? message : uint32_t(kNoMessage);
        }
    }
}

int GetActiveChildCount(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
                        bool current)
{
    // The captured pose stands in for the source and is one single input.
    if (current && memory.m_InInterruptedTransition)
        return 1;
    const AnimationMixerPlayable* mixer =
        StateMixer(TransitionOf(output, motionSet), current ? kSourcePort : kDestinationPort);
    if (mixer == nullptr)
        return 0;
    int count = 0;
    // Runs over every input, so a state that holds its pose counts as one active child.
    for (const Playable::InputPort& port : mixer->InputPorts())
        count += port.input != nullptr && port.weight > 0.0f ? 1 : 0;
    return count;
}

// Puts the state's clips on its mixers, the k-th clip leaf of a set's tree on input k.
// ApplyBlendsToMixers weights inputs by leaf ordinal, so both must count leaves in the same order.
void StartState(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                const StateMachineMemory& memory, bool current)
{
    const uint32_t index = current ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
    if (index >= constant.m_StateConstantArray.size())
        return;
    const StateConstant& state = constant.m_StateConstantArray[index];
    for (size_t set = 0; set < output.m_TransitionPlayables.size(); ++set)
    {
        const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, uint32_t(set));
        AnimationMixerPlayable* mixer =
            tree != nullptr ? StateMixer(TransitionOf(output, set), current ? kSourcePort : kDestinationPort) : nullptr;
        if (mixer == nullptr || mixer->InputPorts().empty())
            continue;
        const std::span<const Playable::InputPort> ports = mixer->InputPorts();
        const size_t clipInputs = ports.size() - 1;
        size_t k = 0;
        for (const animation::BlendTreeNodeConstant& node : tree->m_NodeArray)
        {
            if (node.m_ClipID == animation::kNoClip)
                continue;
            AnimationClipPlayable* playable = k < clipInputs ? ClipInput(*mixer, k) : nullptr;
            // Counted before the tests, so a leaf whose clip is missing still takes up its input
            // and the leaves after it do not move down.
            ++k;
            AnimationClip* clip = node.m_ClipID < input.m_Clips.size() ? input.m_Clips[node.m_ClipID] : nullptr;
            if (playable == nullptr || clip == nullptr)
                continue;
            // The first pair with the clip's id decides. When its override is null the original
            // clip stays, and no later pair is looked at.
            for (const ClipOverride& pair : input.m_ClipOverrides)
            {
                if (pair.m_OriginalClipID != clip->GetInstanceID())
                    continue;
                if (pair.m_OverrideClip != nullptr)
                    clip = pair.m_OverrideClip;
                break;
            }
            // The index handed on is the original leaf's, also when an override plays.
            playable->SetClip(clip, int(node.m_ClipID));
        }
        // Empties the inputs beyond this tree's leaves: with 5 clip inputs and 3 leaves, inputs 3
        // and 4 lose the clips an earlier state may have left there.
        for (; k < clipInputs; ++k)
        {
            if (AnimationClipPlayable* playable = ClipInput(*mixer, k))
                playable->SetClip(nullptr, -1);
        }
    }
}

// Brings the graph in line with the memory, which already calls the destination the current state:
// its mixer moves to input 0. Called at the start of the step after the fade ended.
void EndTransition(StateMachineOutput& output, StateMachineMemory& memory)
{
    output.m_DestinationMessagesCleared = false; // the mixer that comes to input 1 holds messages
    for (size_t set = 0; set < output.m_TransitionPlayables.size(); ++set)
    {
        Playable* transition = TransitionOf(output, set);
        if (transition == nullptr || transition->InputPorts().size() <= size_t(kPosePort))
            continue;
        if (memory.m_InInterruptedTransition)
        {
            // The destination first, the source that waited second, the pose last again.
            Playable::SwapInputs(transition, kSourcePort, kDestinationPort);
            // An interrupted fade holds pose, destination, old source. The first swap gives
            // destination, pose, old source; this one gives destination, old source, pose, the
            // plain order again.
            Playable::SwapInputs(transition, kDestinationPort, kPosePort);
        }
        else
        {
            Playable::SwapInputs(transition, kSourcePort, kDestinationPort);
            // The state left plays nothing until a transition starts it again.
            if (AnimationMixerPlayable* left = StateMixer(transition, kDestinationPort))
            {
                for (size_t k = 0; k + 1 < left->InputPorts().size(); ++k)
                {
                    left->SetInputWeight(int(k), 0.0f);
                    if (AnimationClipPlayable* playable = ClipInput(*left, k))
                        playable->SetClip(nullptr, -1);
                }
            }
        }
        // Input 0 gets its full weight from EvaluateStateMachine right after this.
        transition->SetInputWeight(kDestinationPort, 0.0f);
        transition->SetInputWeight(kPosePort, 0.0f);
    }
    memory.m_CleanAfterTransition = false;
    memory.m_InInterruptedTransition = false;
}

// One step of the machine. The order matters: finish the last fade's clean-up, advance the current
// state, take a jump request, try the transition lists, capture an interrupted pose, advance the
// destination, then weight the two sides. The lists need the current state's new time, and the
// weights need both states' blends.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineMemory& memory, StateMachineOutput& output)
{
    output.m_Interrupted = output.m_ClipsChanged = output.m_IKOnFeet = output.m_PoseHold = false;
    output.m_CurrentMessage = output.m_NextMessage = kNoMessage;
    // The buffers must match the motion set count before a state writes into them; this also
    // serves an output not prepared yet.
    if (output.m_CurrentBlend.size() != constant.m_MotionSetCount)
        PrepareStateMachineOutput(constant, output);
    const size_t states = constant.m_StateConstantArray.size();
    if (states == 0 || memory.m_CurrentStateIndex >= states)
    {
        // Without a valid current state the machine contributes nothing, so the automatic weights
        // go to 0.
        for (float& weight : memory.m_MotionSetAutoWeightArray)
            weight = 0.0f;
        return;
    }
    // No clip plays a message until its state is evaluated. Outside a transition's clean-up and
    // an interruption the current state's evaluation comes before anything reads the source mixers'
    // messages: it clears them itself as it walks those clips.
    bool everySet = true;
    // Each set must have a transition node with inputs, or the old clearing walk is kept.
    for (const Playable* transition : output.m_TransitionPlayables)
        everySet = everySet && transition != nullptr && !transition->InputPorts().empty();
    // During clean-up the exit messages lie on a mixer about to move to input 1, out of reach of
    // the current state's evaluation. In an interruption that evaluation does not take place. Both
    // cases need the explicit clearing below.
    output.m_SourceMessagesByState = everySet && !memory.m_CleanAfterTransition && !memory.m_InInterruptedTransition;
    if (!output.m_SourceMessagesByState)
        SetMessageOnChildStates(kNoMessage, output, true);
    if (!output.m_DestinationMessagesCleared)
        SetMessageOnChildStates(kNoMessage, output, false);
    const float delta = input.m_DeltaTime * input.m_Speed;
    // Must precede the current state's evaluation: until the inputs are swapped, input 0 still
    // holds the mixer of the state just left.
    if (memory.m_CleanAfterTransition)
        EndTransition(output, memory);
    // The first evaluation (nothing weighted yet), or a graph made anew: the current state's clips.
    const Playable* firstTransition = TransitionOf(output, 0);
    // While interrupted, input 0 holds a captured pose and not a mixer, so its lack of weighted
    // clips says nothing and must not cause a restart.
    if (firstTransition != nullptr && (memory.m_ResetPlayableGraph || (!memory.m_InInterruptedTransition &&
                                                                       !MixerWeighted(firstTransition, kSourcePort))))
        StartState(constant, input, output, memory, true);
    // The weights for a step without a fade; a running one replaces them near the end.
    for (Playable* transition : output.m_TransitionPlayables)
    {
        if (transition == nullptr)
            continue;
        transition->SetInputWeight(kSourcePort, 1.0f);
        transition->SetInputWeight(kDestinationPort, 0.0f);
    }
    // Empties what the last fade left in the next blends. The flag makes this happen once and not
    // in every step without a transition.
    if (!memory.m_InTransition && !output.m_NextBlendCleared)
    {
        ClearBlends(output.m_NextBlend);
        output.m_NextBlendCleared = true;
    }
    // Taken before the state advances: exit times are tested against the span from here to the new
    // time.
    const float t0 = memory.m_CurrentStatePreviousTime;
    // An interrupted source is not advanced any more, as its captured pose represents it.
    if (!memory.m_InInterruptedTransition)
        EvaluateState(constant.m_StateConstantArray[memory.m_CurrentStateIndex], input, output, memory, true, false);
    // Noted before a request or a list can set m_InTransition. It tells a first transition from
    // one that interrupts another.
    const bool wasInTransition = memory.m_InTransition;
    // A first value from the source side alone; a fade in which one side weights nothing changes
    // it below.
    for (size_t set = 0; set < memory.m_MotionSetAutoWeightArray.size(); ++set)
    {
        const Playable* transition = TransitionOf(output, set);
        memory.m_MotionSetAutoWeightArray[set] =
            transition == nullptr || memory.m_InInterruptedTransition || MixerWeighted(transition, kSourcePort) ? 1.0f
                                                                                                                : 0.0f;
    }

    // A request to jump to a state (Play, CrossFade): a transition begun by it, which nothing
    // interrupts. One naming no state stays pending.
    bool requestApplied = false;
    GotoStateRequest* request = input.m_GotoState;
    // Looked at after the current state was evaluated, so a request with state id 0 has been used
    // up there and does not arrive here.
    if (memory.m_ActiveGotoState && request != nullptr)
    {
        const int state = GetStateIndex(constant, request->m_StateID);
        if (state >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = uint32_t(state);
            // No stored transition belongs to a jump, so GetTransitionConstant gives null for as
            // long as it runs.
            memory.m_TransitionIndex = kNone;
            memory.m_TransitionSourceStateIndex = kNone;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = request->m_InFixedTime;
            // The destination starts further on by the part of the fade that is taken as done.
            // EvaluateState adds the request's seconds to this.
            memory.m_NextStatePreviousTime = request->m_TransitionTime + request->m_NormalizedTime;
            output.m_Interrupted = wasInTransition;
            output.m_NextMessage = kStateEnterMessage;
            requestApplied = true;
        }
    }

    // Which lists may start (or interrupt with) a transition, in order.
    const TransitionConstant* running = GetTransitionConstant(constant, memory);
    // With no stored transition running, two lists are tried: any state's, then the current
    // state's.
    const int32_t count = running != nullptr ? GetTransitionInterruptionSourceCount(running->m_InterruptionSource) : 2;
    // g is the position, in the order tried, of the list the running transition came from. 0 is
    // the any-state list; -1 means that list is not among those tried.
    int32_t g = 0;
    if (running != nullptr && !IsCurrentTransitionAnyState(memory))
    {
        // False when the running transition was itself taken from the destination's list while an
        // earlier fade ran, which puts it at the destination's position.
        const bool same = memory.m_TransitionSourceStateIndex == memory.m_CurrentStateIndex;
        switch (running->m_InterruptionSource)
        {
        case kInterruptionSourceSource:
            g = same ? 1 : -1;
            break;
        case kInterruptionSourceDestination:
            g = same ? -1 : 1;
            break;
        case kInterruptionSourceSourceThenDestination:
            g = same ? 1 : 2;
            break;
        case kInterruptionSourceDestinationThenSource:
            g = same ? 2 : 1;
            break;
        default:
            g = -1;
            break;
        }
    }
    bool started = false;
    float overshoot = 0.0f;
    // A jump blocks all the lists, both in the step that applies it and for as long as it runs.
    if (count != 0 && !memory.m_InDynamicTransition && !requestApplied)
    {
        // With ordered interruption only transitions ahead of the running one may replace it. If
        // that is number 3 of the source's list and g is 1, the any-state list is open in full and
        // the source's transitions 0 to 2 are too; lists after g are closed.
        const bool ordered = running != nullptr && wasInTransition && running->m_OrderedInterruption && g != -1;
        const uint32_t runningIndex = memory.m_TransitionIndex;
        const bool restrictAtG = memory.m_TransitionSourceStateIndex == kNone ||
                                 memory.m_TransitionSourceStateIndex == memory.m_CurrentStateIndex;
        for (int32_t p = 0; p < count; ++p)
        {
            const int32_t kind = running != nullptr ? GetTransitionSource(running->m_InterruptionSource, p)
                                                    : (p == 0 ? kTransitionSourceAnyState : kTransitionSourceSource);
            const memory::RecordArray<TransitionConstant>* list = GetTransitionArray(kind, constant, memory);
            // An empty list starts nothing (most states have no transitions of their own).
            if (list == nullptr || list->empty())
                continue;
            size_t length = list->size();
            if (ordered)
            {
                if (p > g)
                    length = 0;
                else if (p == g && restrictAtG)
                    length = std::min<size_t>(length, runningIndex);
            }
            float current = memory.m_CurrentStatePreviousTime;
            float previous = t0;
            // kNone is stored for a transition from the any-state list, and GetTransitionConstant
            // later picks the list by it.
            uint32_t source = kind == kTransitionSourceSource ? memory.m_CurrentStateIndex : kNone;
            if (kind == kTransitionSourceDestination)
            {
                // The destination is not advanced until further down, so its stored time is the
                // end of its last step, and the start of that step is worked out backwards: at 0.6
                // with delta 0.1 and a duration of 2 it is 0.55. An infinite duration makes both
                // equal, and no exit time passes.
                current = memory.m_NextStatePreviousTime;
                previous = current - delta / memory.m_NextStateDuration;
                source = memory.m_NextStateIndex;
            }
            started = EvaluateTransitions(*list, length, constant, input, output, memory, current, previous, source,
                                          overshoot);
            output.m_Interrupted = output.m_Interrupted || (wasInTransition && started);
            if (started || memory.m_InDynamicTransition)
                break;
        }
    }
    // Behaviours called on the way through selectors may have disabled the sender; the graph is
    // then left alone.
    if (IsDisabled(input))
        return;
    // The interrupted fade's blended pose stands in for its source until the new fade ends: the
    // pose node takes input 0 (the source's mixer waits at input 2) and captures the layer's pose.
    if (output.m_Interrupted)
    {
        // The swap is made for the first interruption only. When a fade that is already
        // interrupted is interrupted again, the pose node stands at input 0, and a second swap
        // would put the old mixer back.
        if (!memory.m_InInterruptedTransition)
        {
            for (Playable* transition : output.m_TransitionPlayables)
                Playable::SwapInputs(transition, kSourcePort, kPosePort);
        }
        memory.m_InInterruptedTransition = true;
        // Each interruption asks for a new capture, so the fade starts from the pose shown at that
        // moment and not from the earlier one.
        for (Playable* transition : output.m_TransitionPlayables)
        {
            if (AnimationPosePlayable* pose = transition != nullptr ? PoseInputNode(*transition, kSourcePort) : nullptr)
                pose->RequestCapture();
        }
    }

    if (!memory.m_InTransition)
        return;
    const bool begun = started || requestApplied;
    // The clips must be in place before the destination is weighted below. A graph made anew needs
    // them too, even in the middle of a fade.
    if (begun || memory.m_ResetPlayableGraph)
        StartState(constant, input, output, memory, false);
    output.m_ClipsChanged = begun;
    bool fixed = memory.m_FixedTransition;
    if (!fixed && running != nullptr)
        fixed = running->m_HasFixedDuration;
    const float currentDuration = memory.m_CurrentStateDuration;
    // A fixed fade counts seconds, any other one parts of the source's length. For 0.1 s, a 2 s
    // source and a duration of 0.25, the fade gains 0.1 / 0.25 = 0.4 when fixed and 0.05 / 0.25 =
    // 0.2 otherwise. A transition started in this step does not count the step itself; a jump
    // does.
    const float step = started ? 0.0f : delta / (fixed ? 1.0f : (currentDuration == 0.0f ? 1.0f : currentDuration));
    // Turns normalised source time into seconds for a fixed fade. An infinite duration is left
    // out, as it would spoil the sum.
    const float scale = fixed && currentDuration < kInfiniteDuration ? currentDuration : 1.0f;
    // A fade of no length ends in this very step, without the division by zero below.
    if (memory.m_TransitionDuration == 0.0f)
        memory.m_TransitionTime += 1.0f;
    else
        memory.m_TransitionTime += (step + overshoot * scale) / memory.m_TransitionDuration;
    // The index may lie outside the states, since stored destinations are not checked before; such
    // a one is not evaluated.
    if (memory.m_NextStateIndex < states)
    {
        const StateConstant& next = constant.m_StateConstantArray[memory.m_NextStateIndex];
        // The last argument is true only in the first step of a jump; later steps advance the
        // state normally.
        EvaluateState(next, input, output, memory, false, begun && memory.m_InDynamicTransition);
        output.m_IKOnFeet = output.m_IKOnFeet || next.m_IKOnFeet;
    }
    // Comes after the evaluation, because only weighted clips get the message and the weights were
    // set there. It replaces the message the evaluation gave them.
    if (begun)
        SetMessageOnChildStates(kStateEnterMessage, output, false);
    // The fade: a side that weights nothing leaves the whole layer to the other, which then
    // counts by the fade's share (the layer's automatic weight).
    const float r = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
    for (size_t set = 0; set < output.m_TransitionPlayables.size(); ++set)
    {
        Playable* transition = TransitionOf(output, set);
        if (transition == nullptr)
            continue;
        // The captured pose counts as a weighted source, though it is not a mixer.
        const bool source = memory.m_InInterruptedTransition || MixerWeighted(transition, kSourcePort);
        const bool destination = MixerWeighted(transition, kDestinationPort);
        float* autoWeight =
            set < memory.m_MotionSetAutoWeightArray.size() ? &memory.m_MotionSetAutoWeightArray[set] : nullptr;
        // At r = 0.3 with both sides weighted the inputs get 0.7 and 0.3. With only the
        // destination they get 0 and 1 and the automatic weight becomes 0.3; with only the source,
        // 1 and 0 and 0.7.
        float weights[2] = {1.0f - r, r};
        if (!source && destination)
        {
            weights[0] = 0.0f;
            weights[1] = 1.0f;
            if (autoWeight != nullptr)
                *autoWeight = r;
        }
        else if (source && !destination)
        {
            weights[0] = 1.0f;
            weights[1] = 0.0f;
            if (autoWeight != nullptr)
                *autoWeight = 1.0f - r;
        }
        transition->SetInputWeight(kSourcePort, weights[0]);
        transition->SetInputWeight(kDestinationPort, weights[1]);
    }
    // Written as a negation so that a time that is not a number leaves here too and does not end
    // the fade.
    if (!(memory.m_TransitionTime >= 1.0f))
        return;
    // The fade is over: the destination is the current state from now on.
    memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
    // The values of the state left are saved before the destination's replace them below.
    memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
    memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
    output.m_CurrentMessage = kStateExitMessage;
    // Reaches the source's clips at input 0, where they still are: the inputs are not swapped in
    // this step.
    SetMessageOnChildStates(kStateExitMessage, output, true);
    memory.m_InTransition = false;
    memory.m_TransitionTime = 0.0f;
    // Without a source and an index, the next step finds no running transition and tries the
    // ordinary lists.
    memory.m_TransitionSourceStateIndex = kNone;
    memory.m_TransitionIndex = kNone;
    memory.m_TransitionOffset = 0.0f;
    memory.m_InDynamicTransition = false;
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    // The swap of the graph's inputs waits for the next step, so that the final weights and exit
    // messages can still be played as they stand.
    memory.m_CleanAfterTransition = true;
    // The blends change places at once, together with the state index. The old source's blend now
    // lies in the next slot, so that slot is marked as needing to be cleared.
    std::swap(output.m_CurrentBlend, output.m_NextBlend);
    output.m_NextBlendCleared = false;
}

namespace
{
// Frees the block of references and not the records they lead to. The array is left empty, so a
// second call finds nothing to free.
template<class T>
void FreeReferences(memory::RecordArray<T>& array, memory::Allocator& allocator)
{
    if (array.Slots() != nullptr)
        allocator.Deallocate(array.Slots());
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
}

// References to the records given (a null one stays null); false when the block is refused.
template<class T>
bool PointAt(memory::RecordArray<T>& array, T* const* records, uint32_t count, memory::Allocator& allocator)
{
    // No records need no block, and the array stays as it was made. A null list with a count above
    // 0 is refused.
    return count == 0 || (records != nullptr && array.Point(allocator, std::span<T* const>(records, count)));
}

bool ModeTestsParameter(uint32_t mode)
{
    return mode == kConditionModeIf || mode == kConditionModeIfNot || mode == kConditionModeGreater ||
           mode == kConditionModeLess || mode == kConditionModeEquals || mode == kConditionModeNotEqual;
}

bool ModeComparesThreshold(uint32_t mode)
{
    return mode == kConditionModeGreater || mode == kConditionModeLess || mode == kConditionModeEquals ||
           mode == kConditionModeNotEqual;
}
} // namespace

ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t parameterID, float threshold,
                                           memory::Allocator& allocator)
{
    ConditionConstant* condition = memory::NewRecord<ConditionConstant>(allocator);
    if (condition == nullptr)
        return nullptr;
    condition->m_ConditionMode = mode;
    // Fields a mode does not use are stored as 0: an If condition made with threshold 2.5 keeps 0,
    // and a mode outside the six known ones also loses its parameter id.
    condition->m_EventID = ModeTestsParameter(mode) ? parameterID : 0;
    condition->m_EventThreshold = ModeComparesThreshold(mode) ? threshold : 0.0f;
    condition->m_ExitTime = 0.0f;
    return condition;
}

void DestroyConditionConstant(ConditionConstant* condition, memory::Allocator& allocator)
{
    memory::DeleteRecord(condition, allocator);
}

// The transition refers to the caller's conditions and does not own them, so they must outlive it
// and be destroyed by the caller. Null means the allocator refused a block or the conditions were
// null with a count above 0.
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                             uint32_t destination, float duration, float offset, float exitTime,
                                             bool hasExitTime, bool hasFixedDuration, int32_t interruptionSource,
                                             bool orderedInterruption, bool canTransitionToSelf, uint32_t fullPathID,
                                             uint32_t id, uint32_t userID, memory::Allocator& allocator)
{
    TransitionConstant* transition = memory::NewRecord<TransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    if (!PointAt(transition->m_ConditionConstantArray, conditions, conditionCount, allocator))
    {
        memory::DeleteRecord(transition, allocator);
        return nullptr;
    }
    transition->m_DestinationState = destination;
    transition->m_FullPathID = fullPathID;
    transition->m_ID = id;
    transition->m_UserID = userID;
    transition->m_TransitionDuration = duration;
    transition->m_TransitionOffset = offset;
    transition->m_ExitTime = exitTime;
    transition->m_HasExitTime = hasExitTime;
    transition->m_HasFixedDuration = hasFixedDuration;
    transition->m_InterruptionSource = interruptionSource;
    transition->m_OrderedInterruption = orderedInterruption;
    transition->m_CanTransitionToSelf = canTransitionToSelf;
    return transition;
}

void DestroyTransitionConstant(TransitionConstant* transition, memory::Allocator& allocator)
{
    // The reference block goes first, as its address is held in the record deleted next. The
    // conditions themselves are left alone.
    if (transition != nullptr)
        FreeReferences(transition->m_ConditionConstantArray, allocator);
    memory::DeleteRecord(transition, allocator);
}

// The destination may be a state's index or, from kSelectorStateEncodeKey upwards, another
// selector's; EvaluateSelectors tells them apart.
SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions,
                                                             uint32_t conditionCount, uint32_t destination,
                                                             memory::Allocator& allocator)
{
    SelectorTransitionConstant* transition = memory::NewRecord<SelectorTransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    if (!PointAt(transition->m_ConditionConstantArray, conditions, conditionCount, allocator))
    {
        memory::DeleteRecord(transition, allocator);
        return nullptr;
    }
    transition->m_Destination = destination;
    return transition;
}

void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, memory::Allocator& allocator)
{
    if (transition != nullptr)
        FreeReferences(transition->m_ConditionConstantArray, allocator);
    memory::DeleteRecord(transition, allocator);
}

// The order of the transitions given is their priority, as the first whose conditions hold is
// taken. isEntry decides which message the behaviours get and which bit is added to the transition
// type.
SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t count,
                                                   uint32_t fullPathID, bool isEntry, memory::Allocator& allocator)
{
    SelectorStateConstant* selector = memory::NewRecord<SelectorStateConstant>(allocator);
    if (selector == nullptr)
        return nullptr;
    if (!PointAt(selector->m_TransitionConstantArray, transitions, count, allocator))
    {
        memory::DeleteRecord(selector, allocator);
        return nullptr;
    }
    selector->m_FullPathID = fullPathID;
    selector->m_IsEntry = isEntry;
    return selector;
}

void DestroySelectorStateConstant(SelectorStateConstant* selector, memory::Allocator& allocator)
{
    if (selector != nullptr)
        FreeReferences(selector->m_TransitionConstantArray, allocator);
    memory::DeleteRecord(selector, allocator);
}

// Transitions and trees are referred to and stay the caller's; only the reference blocks and the
// index array belong to the state. Transitions are tried in the order given.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues, bool mirror,
                                   uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   animation::BlendTreeConstant* const* blendTrees, uint32_t treeCount, uint32_t nameID,
                                   uint32_t pathID, uint32_t fullPathID, uint32_t tagID, bool loop,
                                   memory::Allocator& allocator)
{
    StateConstant* state = memory::NewRecord<StateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    // The index of each motion set's tree among the trees given, counting only those present.
    std::vector<animation::BlendTreeConstant*> present;
    bool whole = PointAt(state->m_TransitionConstantArray, transitions, transitionCount, allocator) &&
                 (treeCount == 0 ||
                  (blendTrees != nullptr && state->m_BlendTreeConstantIndexArray.Resize(allocator, treeCount)));
    // Trees A, null, B give the indices 0, -1, 1 and the list A, B: a motion set without a tree
    // keeps its entry but takes no place among the trees.
    for (uint32_t i = 0; whole && i < treeCount; ++i)
    {
        state->m_BlendTreeConstantIndexArray[i] = blendTrees[i] != nullptr ? int32_t(present.size()) : -1;
        if (blendTrees[i] != nullptr)
            present.push_back(blendTrees[i]);
    }
    // Waits for the loop, since only then is the list of present trees complete.
    whole = whole && PointAt(state->m_BlendTreeConstantArray, present.data(), uint32_t(present.size()), allocator);
    // Whatever was made before the failure is freed by the ordinary destroy function, which copes
    // with arrays that are still empty.
    if (!whole)
    {
        DestroyStateConstant(state, allocator);
        return nullptr;
    }
    state->m_Speed = speed;
    state->m_SpeedParamID = speedParamID;
    state->m_IKOnFeet = ikOnFeet;
    state->m_WriteDefaultValues = writeDefaultValues;
    state->m_Mirror = mirror;
    state->m_MirrorParamID = mirrorParamID;
    state->m_CycleOffset = cycleOffset;
    state->m_CycleOffsetParamID = cycleOffsetParamID;
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    state->m_FullPathID = fullPathID;
    state->m_TagID = tagID;
    state->m_Loop = loop;
    return state;
}

void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    FreeReferences(state->m_TransitionConstantArray, allocator);
    // This array was allocated for the state itself, so here the data is freed and not just
    // references to it.
    if (state->m_BlendTreeConstantIndexArray.data() != nullptr)
        allocator.Deallocate(state->m_BlendTreeConstantIndexArray.data());
    FreeReferences(state->m_BlendTreeConstantArray, allocator);
    memory::DeleteRecord(state, allocator);
}

// States, any-state transitions and selectors are all referred to by position, and destinations
// and m_DefaultState are such positions, so their order must not change afterwards. The default
// state is stored without a range check; EvaluateStateMachine tests the index it leads to.
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 uint32_t defaultState, TransitionConstant* const* anyStateTransitions,
                                                 uint32_t anyStateCount, SelectorStateConstant* const* selectors,
                                                 uint32_t selectorCount, uint32_t motionSetCount,
                                                 memory::Allocator& allocator)
{
    StateMachineConstant* machine = memory::NewRecord<StateMachineConstant>(allocator);
    if (machine == nullptr)
        return nullptr;
    if (!PointAt(machine->m_StateConstantArray, states, stateCount, allocator) ||
        !PointAt(machine->m_AnyStateTransitionConstantArray, anyStateTransitions, anyStateCount, allocator) ||
        !PointAt(machine->m_SelectorStateConstantArray, selectors, selectorCount, allocator))
    {
        // Any of the three arrays may have been made before the refusal; the destroy function
        // frees those and passes over the empty ones.
        DestroyStateMachineConstant(machine, allocator);
        return nullptr;
    }
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSetCount;
    return machine;
}

// Frees the machine and its three reference blocks. The states, transitions and selectors must be
// destroyed separately by whoever made them.
void DestroyStateMachineConstant(StateMachineConstant* machine, memory::Allocator& allocator)
{
    if (machine == nullptr)
        return;
    FreeReferences(machine->m_StateConstantArray, allocator);
    FreeReferences(machine->m_AnyStateTransitionConstantArray, allocator);
    FreeReferences(machine->m_SelectorStateConstantArray, allocator);
    memory::DeleteRecord(machine, allocator);
}

// The unnamed count is ignored. The blends are standard vectors with their own storage, so only
// the record itself is asked of the allocator.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t,
                                             memory::Allocator& allocator)
{
    StateMachineOutput* output = memory::NewRecord<StateMachineOutput>(allocator);
    if (output != nullptr)
        PrepareStateMachineOutput(constant, *output);
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    memory::DeleteRecord(output, allocator);
}
StateWorkspace* CreateStateWorkspace(uint32_t motionSetCount, uint32_t nodeCount, uint32_t blendCount,
                                     memory::Allocator& allocator)
{
    StateWorkspace* workspace = memory::NewRecord<StateWorkspace>(allocator);
    // With no motion sets a workspace without arrays is a full result, not a failure.
    if (workspace == nullptr || motionSetCount == 0)
        return workspace;
    // The arrays first (zeroed: a record not yet made is null), then the records set by set.
    workspace->m_BlendTreeInputArray = memory::NewArray<animation::BlendTreeInput*>(allocator, motionSetCount);
    workspace->m_BlendTreeOutputArray = memory::NewArray<animation::BlendTreeOutput*>(allocator, motionSetCount);
    workspace->m_BlendTreeWorkspaceArray = memory::NewArray<animation::BlendTreeWorkspace*>(allocator, motionSetCount);
    bool whole = workspace->m_BlendTreeInputArray != nullptr && workspace->m_BlendTreeOutputArray != nullptr &&
                 workspace->m_BlendTreeWorkspaceArray != nullptr;
    // The count is set only when all three arrays exist, because the destroy function uses it to
    // index every one of them.
    if (whole)
        workspace->m_MotionSetCount = motionSetCount;
    for (uint32_t set = 0; whole && set < motionSetCount; ++set)
    {
        workspace->m_BlendTreeInputArray[set] = animation::CreateBlendTreeInput(allocator);
        workspace->m_BlendTreeOutputArray[set] = animation::CreateBlendTreeOutput(blendCount, allocator);
        workspace->m_BlendTreeWorkspaceArray[set] = animation::CreateBlendTreeWorkspace(nodeCount, allocator);
        // The first refused record ends the loop. Entries of later sets are still null from the
        // zeroed arrays, and the destroy function is run over them as well.
        whole = workspace->m_BlendTreeInputArray[set] != nullptr && workspace->m_BlendTreeOutputArray[set] != nullptr &&
                workspace->m_BlendTreeWorkspaceArray[set] != nullptr;
    }
    if (!whole)
    {
        DestroyStateWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // A workspace whose arrays were refused has no count: the arrays made are freed all the same.
    for (uint32_t set = 0; set < workspace->m_MotionSetCount; ++set)
    {
        animation::DestroyBlendTreeInput(workspace->m_BlendTreeInputArray[set], allocator);
        animation::DestroyBlendTreeOutput(workspace->m_BlendTreeOutputArray[set], allocator);
        animation::DestroyBlendTreeWorkspace(workspace->m_BlendTreeWorkspaceArray[set], allocator);
    }
    allocator.Deallocate(workspace->m_BlendTreeInputArray);
    allocator.Deallocate(workspace->m_BlendTreeOutputArray);
    allocator.Deallocate(workspace->m_BlendTreeWorkspaceArray);
    memory::DeleteRecord(workspace, allocator);
}

// blendCount sets the length of each motion set's blend output, while the node count is found from
// the trees. Null when either the record or the inner workspace is refused.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t blendCount,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = memory::NewRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_BlendOutputSize = blendCount;
    // As large as the largest tree of any state needs (its nodes, and its widest child list, which
    // only a malformed tree makes wider); a null reference has no tree.
    size_t nodes = 0;
    const uint32_t states = constant.m_StateConstantArray.m_Count;
    // Without motion sets there is nothing to size, so the states are not walked.
    for (uint32_t i = 0; i < states && constant.m_MotionSetCount != 0; ++i)
    {
        // Read through the slots, so that an empty reference can be tested before it is followed.
        const StateConstant* state = constant.m_StateConstantArray.Slots()[i].Get();
        for (uint32_t t = 0; state != nullptr && t < state->m_BlendTreeConstantArray.m_Count; ++t)
        {
            if (const animation::BlendTreeConstant* tree = state->m_BlendTreeConstantArray.Slots()[t].Get())
                nodes = std::max(nodes, animation::GetBlendTreeWorkspaceSize(*tree));
        }
    }
    // The size is cut to the largest 32-bit number before it is narrowed; a plain cast would wrap
    // to a small one.
    workspace->m_StateWorkspace = CreateStateWorkspace(
        constant.m_MotionSetCount, uint32_t(std::min<size_t>(nodes, UINT32_MAX)), blendCount, allocator);
    if (workspace->m_StateWorkspace == nullptr)
    {
        memory::DeleteRecord(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The inner workspace goes first, as only this record holds its address.
    DestroyStateWorkspace(workspace->m_StateWorkspace, allocator);
    memory::DeleteRecord(workspace, allocator);
}

// The state is not looked at: every state gets the same newly made record.
StateOutput* CreateStateOutput(const StateConstant&, memory::Allocator& allocator)
{
    return memory::NewRecord<StateOutput>(allocator);
}

void DestroyStateOutput(StateOutput* output, memory::Allocator& allocator)
{
    memory::DeleteRecord(output, allocator);
}
} // namespace statemachine
} // namespace velkran
