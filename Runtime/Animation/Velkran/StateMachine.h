#pragma once
// A layer's state machine at run time: its memory (kept across frames), the input the controller
// fills for each evaluation, and the output the controller reads back.
//
// Each evaluation advances the current state's normalised time (by the delta, the Animator's speed,
// the state's speed and speed parameter, over the blended duration of its blend trees), tests
// transitions (any state's, then the state's own; during a transition only those its
// interruption source lists, ordered interruption stopping at the running one), starts, interrupts
// and ends transitions (fixed or relative durations, exit-time overshoot, destination offsets),
// resolves selectors of nested machines, and carries out go-to-state requests (Play, CrossFade).
// The weighted clips each evaluated state plays come out per motion set. When the output names the
// layers' transition nodes (per motion set a mixer whose input 0 is the source state's mixer, input
// 1 the destination's and input 2 a pose node; each state mixer has a clip node per leaf of the
// largest tree and a last pose input), the evaluation also drives that graph: it gives the state
// mixers their clips (through the override list) and weights, the clip nodes their messages, fades
// the transition node's inputs, lets a pose node hold a state that weights nothing, and rewires
// the inputs: an interruption swaps inputs 0 and 2, so that the pose captured at that moment stands
// in for the source until the fade ends; after a fade the destination becomes input 0. Main thread
// (the thread that updates the controller; the node's own subtree otherwise); allocation only the
// first time an output meets a machine, and when a clip node is given another clip.
#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Animation/Velkran/BlendTree.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"

class AnimationClip;
class Playable;
class StateMachineBehaviourPlayer;

enum TransitionInterruptionSource : int32_t
{
    kInterruptionSourceNone = 0,
    kInterruptionSourceSource = 1,
    kInterruptionSourceDestination = 2,
    kInterruptionSourceSourceThenDestination = 3,
    kInterruptionSourceDestinationThenSource = 4
};

namespace velkran
{
namespace statemachine
{
// The lists a position of the interruption order stands for.
enum TransitionSource : int32_t
{
    kTransitionSourceAnyState = 0,
    kTransitionSourceSource = 1,
    kTransitionSourceDestination = 2
};

// The messages an evaluation gives a state: enter, exit or update, each with move and IK.
constexpr uint32_t kStateEnterMessage = kStateEnter | kStateMove | kStateIK;   // 25
constexpr uint32_t kStateExitMessage = kStateExit | kStateMove | kStateIK;     // 26
constexpr uint32_t kStateUpdateMessage = kStateUpdate | kStateMove | kStateIK; // 28

// A layer's pending jump to a state (its id 0: the current one), written by Play and CrossFade and
// by a starting transition for its destination's start.
struct GotoStateRequest
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_FixedTime = 0.0f; // seconds into the state
    bool m_InFixedTime = false;
};

// One layer's progress (per Animator), a plain record: it lies where its owner's memory puts it, so
// that a byte copy of that memory holds it whole (the weights are the owner's storage).
struct StateMachineMemory
{
    memory::OffsetArray<float> m_MotionSetAutoWeightArray; // one per motion set
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_TransitionIndex = kNone;
    uint32_t m_TransitionSourceStateIndex = kNone; // kNone: the any-state list
    uint32_t m_TransitionType = 1;                 // 1 plain, |2 through an entry selector, |4 through an exit one
    float m_CurrentStatePreviousTime = 0.0f;       // normalised
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f; // seconds; +infinity at speed 0
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f; // the fade's progress, 0 to 1
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false; // begun by a request
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        {
            OffsetPtrArrayTransfer<float> weights(m_MotionSetAutoWeightArray.m_Data, m_MotionSetAutoWeightArray.m_Count,
                                                  static_cast<memory::Allocator*>(transfer.GetUserData()));
            transfer.Transfer(weights, "m_MotionSetAutoWeightArray");
        }
        transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
        // Stored signed, kNone as -1: the same bits.
        transfer.Transfer(reinterpret_cast<int32_t&>(m_TransitionIndex), "m_TransitionIndex");
        transfer.Transfer(reinterpret_cast<int32_t&>(m_TransitionSourceStateIndex), "m_TransitionSourceStateIndex");
        transfer.Transfer(m_TransitionType, "m_TransitionType");
        transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
        transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
        transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
        transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
        transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
        transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
        transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
        transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
        transfer.Transfer(m_TransitionTime, "m_TransitionTime");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Transfer(m_InTransition, "m_InTransition");
        transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
        transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
        transfer.Transfer(m_FixedTransition, "m_FixedTransition");
        transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
        transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
        transfer.Align();
    }
};

// A clip of the controller (its instance identifier) played in place of another, resolved by the
// controller on the main thread when it rebuilds (null: the controller's own plays).
struct ClipOverride
{
    int32_t m_OriginalClipID = 0;
    AnimationClip* m_OverrideClip = nullptr;
};

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    std::span<const float> m_ClipLengths; // seconds, by the controller's clip index
    // The controller's clips by index, and the clips played in their place.
    std::span<AnimationClip* const> m_Clips;
    std::span<const ClipOverride> m_ClipOverrides;
    float m_Speed = 1.0f; // the Animator's
    // Per motion set, how much its blended duration counts (later sets override earlier ones by
    // it); a set past the end counts whole.
    std::span<const float> m_MotionSetWeights;
    const ValueArrayConstant* m_Parameters = nullptr;
    const ValueArray* m_Values = nullptr;
    GotoStateRequest* m_GotoState = nullptr; // the layer's; null: no requests
    // 1 in the Animator's first evaluation that advances time.
    uint32_t m_FirstEval = 0;
    // One byte per bool value of the parameters: set for each trigger a taken transition tested.
    std::span<uint8_t> m_TriggerReset;
    uint32_t m_LayerIndex = 0;
    // Told when the walk enters or leaves a nested machine (its selector's full path); null when
    // the controller has no behaviours. A behaviour there may disable the controller: the
    // evaluation then stops.
    StateMachineBehaviourPlayer* m_BehaviourPlayer = nullptr;
};

// The controller can no longer run behaviours (one of them tore it down): stop evaluating.
bool IsDisabled(const StateMachineInput& input);

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    uint32_t m_CurrentMessage = kNoMessage;
    uint32_t m_NextMessage = kNoMessage;
    bool m_PoseHold = false;    // the last evaluated state weights nothing and keeps its pose
    bool m_Interrupted = false; // a transition interrupted another: the blended pose is the new source
    bool m_ClipsChanged = false;
    // Per motion set, the clips the current and the next state play (weights by leaf ordinal).
    std::vector<animation::BlendTreeOutput> m_CurrentBlend;
    std::vector<animation::BlendTreeOutput> m_NextBlend;
    animation::BlendTreeWorkspace m_Workspace;
    // Per motion set, the transition node of the layer that plays it (null: none; an empty list
    // leaves every graph alone).
    std::vector<Playable*> m_TransitionPlayables;
    // Every clip node of the destination mixers holds no message (128) since the last clearing
    // walk: outside a transition the next evaluation need not walk them again.
    bool m_DestinationMessagesCleared = false;
    // This evaluation's current state clears its source mixers' clip messages as it weights them
    // (the clearing walk is left out).
    bool m_SourceMessagesByState = false;
    // Every next-state blend holds no clip: outside a transition nothing need clear them again.
    bool m_NextBlendCleared = false;
};

// The blend tree records a state is evaluated with, one of each per motion set: an input (its
// pointers set by the caller), an output of the blend count's entries and a workspace of the node
// count's elements, each a record of its own. No arrays at all without motion sets.
struct StateWorkspace
{
    animation::BlendTreeInput** m_BlendTreeInputArray = nullptr;
    animation::BlendTreeOutput** m_BlendTreeOutputArray = nullptr;
    animation::BlendTreeWorkspace** m_BlendTreeWorkspaceArray = nullptr;
    uint32_t m_MotionSetCount = 0;
};

// A layer's scratch for its states' blend trees: the state workspace, the parameters' layout and
// the trigger-reset flags (one byte per bool value; both set by the caller, the flags cleared by it
// before each evaluation), and how many entries each blend output holds.
struct StateMachineWorkspace
{
    StateWorkspace* m_StateWorkspace = nullptr;
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    uint8_t* m_TriggerResetArray = nullptr;
    uint32_t m_BlendOutputSize = 0;
};

// What the state being evaluated writes to: the message slot it stands for (the output's current
// or next message) and the layer's per-motion-set transition nodes; both set by the caller.
struct StateOutput
{
    uint32_t* m_StateMachineMessage = nullptr;
    std::vector<Playable*>* m_TransitionPlayables = nullptr;
};

// A workspace for the machine: the blend count kept, and a state workspace of one input, output
// (blendCount entries) and workspace per motion set, the workspaces as large as the largest tree
// of any state needs (no element without states or motion sets). Null, with nothing left
// allocated, when a block is refused.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t blendCount,
                                                   memory::Allocator& allocator);
// Frees the state workspace and the record; null ignored.
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
// With no motion set only the record is made.
StateWorkspace* CreateStateWorkspace(uint32_t motionSetCount, uint32_t nodeCount, uint32_t blendCount,
                                     memory::Allocator& allocator);
// Frees each input, output and workspace made, the three arrays and the record; null ignored.
void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator);
// Both pointers null; the state is not read.
StateOutput* CreateStateOutput(const StateConstant& state, memory::Allocator& allocator);
void DestroyStateOutput(StateOutput* output, memory::Allocator& allocator);

// One machine's memory on the allocator: the default state current, a zeroed weight per motion set
// (no array without one), everything else as a new record. Null, with nothing left allocated, when
// a block is refused.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
// Frees the weights and the record; null ignored.
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
// Sizes the output's blends and workspace for the machine's trees.
void PrepareStateMachineOutput(const StateMachineConstant& constant, StateMachineOutput& output);
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineMemory& memory, StateMachineOutput& output);

// Gives the state mixers of the current (or next) state their clips: clip node k of each motion
// set's mixer plays the state's k-th leaf, the others none.
void StartState(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                const StateMachineMemory& memory, bool current);
// Rewires the transition nodes after a fade: the destination's mixer becomes input 0.
void EndTransition(StateMachineOutput& output, StateMachineMemory& memory);
// The weighted inputs of the source (current) or destination mixer of a motion set; 1 for the
// source during an interrupted transition, 0 without a mixer.
int GetActiveChildCount(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
                        bool current);
// Each clip node of each source (current) or destination mixer takes the message when weighted,
// else none (128); the walk stops at the first transition node without that input.
void SetMessageOnChildStates(uint32_t message, StateMachineOutput& output, bool current);

// Whether a condition holds for the parameter values (false for a parameter they lack).
bool ConditionHolds(const ConditionConstant& condition, const ValueArrayConstant& parameters, const ValueArray& values);
// Flags the triggers the conditions test (one byte per bool value).
void ResetTriggerConditions(const memory::RecordArray<ConditionConstant>& conditions,
                            const ValueArrayConstant& parameters, std::span<uint8_t> flags);
// Clears the flagged triggers.
void ClearTriggers(std::span<const uint8_t> flags, const ValueArrayConstant& parameters, ValueArray& values);

// Building a machine from parts through an allocator. A reference array gets one reference per
// record given, and a null record stays a null reference: the lookups below step over it (-1 or
// null), but the evaluation takes only machines without null references (those the controller
// reads or builds). Each Destroy frees its record and the arrays it holds, not the records they
// reference (the builder destroys those one by one); null ignored. Null, nothing kept, when a
// block is refused.
// The parameter is kept for the modes that test one (if, if not, greater, less, equals, not
// equal), the threshold for the four that compare it.
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t parameterID, float threshold,
                                           memory::Allocator& allocator);
void DestroyConditionConstant(ConditionConstant* condition, memory::Allocator& allocator);
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                             uint32_t destination, float duration, float offset, float exitTime,
                                             bool hasExitTime, bool hasFixedDuration, int32_t interruptionSource,
                                             bool orderedInterruption, bool canTransitionToSelf, uint32_t fullPathID,
                                             uint32_t id, uint32_t userID, memory::Allocator& allocator);
void DestroyTransitionConstant(TransitionConstant* transition, memory::Allocator& allocator);
SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions,
                                                             uint32_t conditionCount, uint32_t destination,
                                                             memory::Allocator& allocator);
void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, memory::Allocator& allocator);
SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t count,
                                                   uint32_t fullPathID, bool isEntry, memory::Allocator& allocator);
void DestroySelectorStateConstant(SelectorStateConstant* selector, memory::Allocator& allocator);
// One blend tree per motion set (treeCount sets): set i plays the i-th tree, none where it is null.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues, bool mirror,
                                   uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   animation::BlendTreeConstant* const* blendTrees, uint32_t treeCount, uint32_t nameID,
                                   uint32_t pathID, uint32_t fullPathID, uint32_t tagID, bool loop,
                                   memory::Allocator& allocator);
void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator);
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 uint32_t defaultState, TransitionConstant* const* anyStateTransitions,
                                                 uint32_t anyStateCount, SelectorStateConstant* const* selectors,
                                                 uint32_t selectorCount, uint32_t motionSetCount,
                                                 memory::Allocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* machine, memory::Allocator& allocator);
// An output sized for the machine (PrepareStateMachineOutput); the count is not used.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t count,
                                             memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

// The first state whose full path, path or name id is id; -1 when none.
int GetStateIndex(const StateMachineConstant& constant, uint32_t id);
// The blend tree a state plays in a motion set; null when it has none there.
inline const animation::BlendTreeConstant* GetBlendTreeConstant(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const uint32_t index = uint32_t(state.m_BlendTreeConstantIndexArray[motionSet]);
    return index < state.m_BlendTreeConstantArray.size() ? state.m_BlendTreeConstantArray.Slots()[index].Get()
                                                         : nullptr;
}
// The running transition; null when none (or a request's).
const TransitionConstant* GetTransitionConstant(const StateMachineConstant& constant, const StateMachineMemory& memory);
// The state whose list a kind of transition source stands for: the current state for the source,
// the next for the destination; -1 otherwise (the any-state list).
int32_t GetTransitionSourceStateIndex(int32_t kind, const StateMachineMemory& memory);
// That list: the current (source) or next (destination) state's transitions, else the any-state
// ones; null (count 0) when the state is not one of the machine's.
const memory::RecordArray<TransitionConstant>* GetTransitionArray(int32_t kind, const StateMachineConstant& constant,
                                                                  const StateMachineMemory& memory);
uint32_t GetTransitionCount(int32_t kind, const StateMachineConstant& constant, const StateMachineMemory& memory);
// The cycle offset a mirrored state adds: half a cycle.
inline float GetMirrorOffset(bool mirror)
{
    return mirror ? 0.5f : 0.0f;
}
inline bool IsCurrentTransitionAnyState(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == kNone;
}
int32_t GetTransitionInterruptionSourceCount(int32_t source);
int32_t GetTransitionSource(int32_t source, int32_t position);
int32_t GetTransitionSourceIndex(int32_t source, int32_t kind);
} // namespace statemachine
} // namespace velkran
