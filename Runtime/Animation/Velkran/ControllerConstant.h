#pragma once
// A controller's runtime description as the evaluation core reads it: layers, each running one
// state machine over states that play one blend tree per motion set, and the parameter values.
//
// The records hold every stored field (ControllerConstantTransfer.h gives their stored form).
// Least real so far: the records are standard containers, not one relocatable block of the
// controller's chained allocator; a blend tree plays its root node when that is a leaf.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Runtime/Core/Math/Vector2.h"

namespace velkran
{
namespace animation
{
struct AnimationSet;

constexpr uint32_t kNoClip = 0xFFFFFFFFu;

struct Blend1dDataConstant
{
    std::vector<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    std::vector<uint32_t> m_NeighborArray;
};

struct Blend2dDataConstant
{
    std::vector<Vector2f> m_ChildPositionArray;
    std::vector<float> m_ChildMagnitudeArray;
    std::vector<Vector2f> m_ChildPairVectorArray;
    std::vector<float> m_ChildPairAvgMagInvArray;
    std::vector<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    std::vector<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

// A node of a blend tree: a leaf plays the clip at m_ClipID of the controller's clip list.
struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = 0xFFFFFFFFu;
    uint32_t m_BlendEventYID = 0xFFFFFFFFu;
    std::vector<uint32_t> m_ChildIndices;
    Blend1dDataConstant m_Blend1dData;
    Blend2dDataConstant m_Blend2dData;
    BlendDirectDataConstant m_BlendDirectData;
    uint32_t m_ClipID = kNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

struct BlendTreeConstant
{
    std::vector<BlendTreeNodeConstant> m_NodeArray;

    // The root node when it is a leaf (the only kind of tree played so far); null otherwise.
    const BlendTreeNodeConstant* GetRootLeaf() const
    {
        return !m_NodeArray.empty() && m_NodeArray[0].m_ChildIndices.empty() ? &m_NodeArray[0] : nullptr;
    }
};
} // namespace animation

namespace statemachine
{
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The messages a machine's evaluation reports for the states it ran; 128 none.
enum StateMachineMessage : uint32_t
{
    kStateEnter = 1,
    kStateExit = 2,
    kStateUpdate = 4,
    kStateMove = 8,
    kStateIK = 16,
    kStateMachineEnter = 32,
    kStateMachineExit = 64,
    kNoMessage = 128
};

// How a transition's condition tests its parameter.
enum ConditionMode : uint32_t
{
    kConditionModeIf = 1,
    kConditionModeIfNot = 2,
    kConditionModeGreater = 3,
    kConditionModeLess = 4,
    kConditionModeEquals = 6,
    kConditionModeNotEqual = 7
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionModeIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
};

// A destination below this is a state index; kSelectorStateEncodeKey + i is selector state i.
constexpr uint32_t kSelectorStateEncodeKey = 30000;

struct TransitionConstant
{
    std::vector<ConditionConstant> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    std::vector<ConditionConstant> m_ConditionConstantArray;
};

struct SelectorStateConstant
{
    std::vector<SelectorTransitionConstant> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct StateConstant
{
    std::vector<TransitionConstant> m_TransitionConstantArray;
    // Per motion set: the index into m_BlendTreeConstantArray, -1 without a motion.
    std::vector<int32_t> m_BlendTreeConstantIndexArray;
    std::vector<animation::BlendTreeConstant> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0; // 0: not bound
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = true;
    bool m_Mirror = false;
};

struct StateMachineConstant
{
    std::vector<StateConstant> m_StateConstantArray;
    std::vector<TransitionConstant> m_AnyStateTransitionConstantArray;
    std::vector<SelectorStateConstant> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 1;
};

// One layer's progress (per Animator).
struct StateMachineMemory
{
    std::vector<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_TransitionIndex = kNone;
    uint32_t m_TransitionSourceStateIndex = kNone;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f; // normalised
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f; // seconds; +infinity at speed 0
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionTime = 0.0f; // the fade's progress, 0 to 1
    bool m_InTransition = false;
    bool m_Entered = false; // the machine ran once (its enter messages were sent)
};

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    float m_Speed = 1.0f;                         // the Animator's
    const ValueArrayConstant* m_Parameters = nullptr; // with m_Values: the speed parameter's source
    const ValueArray* m_Values = nullptr;
};

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    uint32_t m_CurrentMessage = kNoMessage;
    uint32_t m_NextMessage = kNoMessage;
    // The transition that began in this evaluation (its triggers are consumed once every machine
    // ran); null when none did.
    const TransitionConstant* m_StartedTransition = nullptr;
};

StateMachineMemory CreateStateMachineMemory(const StateMachineConstant& constant);
// Advances the machine by the input's delta: each state's normalised time by delta times the
// Animator's speed, the state's speed and its speed parameter (1 when unbound or absent), over the
// state's duration in motion set 0. Out of a transition, the any-state transitions and then the
// current state's are tried in order: the first whose conditions all hold (bool and trigger set or
// clear, int and float above or below the threshold, int equal or not) and whose exit time, if it
// has one, the state's time passed in this step (once per loop for exit times up to 1) begins; a
// transition to the current state only when it may go to itself. A destination that is a selector
// resolves through its first holding transition (state 0 when none holds, or when the selectors
// lead round in a cycle). A transition lasts its duration (seconds when fixed, else in the source
// state's time), after which the destination is the current state. The first evaluation reports
// machine and state enter, later ones the update; a beginning transition reports the
// destination's enter, an ending one the source's exit.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineMemory& memory, StateMachineOutput& output);
// Whether a condition holds for the parameter values.
bool ConditionHolds(const ConditionConstant& condition, const ValueArrayConstant& parameters, const ValueArray& values);
// Clears the triggers that the transition's conditions test.
void ResetTriggerConditions(const TransitionConstant& transition, const ValueArrayConstant& parameters,
                            ValueArray& values);
// The blend tree a state plays in a motion set; null when it has none there.
const animation::BlendTreeConstant* GetBlendTreeConstant(const StateConstant& state, uint32_t motionSet);
} // namespace statemachine

namespace skeleton
{
struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};
} // namespace skeleton
namespace animation
{
struct LayerConstant
{
    uint32_t m_StateMachineIndex = statemachine::kNone;
    uint32_t m_StateMachineMotionSetIndex = 0;
    // The human body mask, 66 bits as three words (the last holds bits 64 and 65).
    uint32_t m_BodyMask[3] = {0, 0, 0};
    std::vector<skeleton::SkeletonMaskElement> m_SkeletonMask;
    uint32_t m_Binding = 0; // the CRC-32 of the layer's name
    uint32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
};

struct ControllerConstant
{
    std::vector<LayerConstant> m_LayerArray;
    std::vector<statemachine::StateMachineConstant> m_StateMachineArray;
    ValueArrayConstant m_Values;
    ValueArray m_DefaultValues;
};

// Every layer names a machine of the constant (or none) and a motion set that machine has.
bool IsValidControllerConstant(const ControllerConstant& constant);
// The checks a stored constant passes before anything walks it, against a clip list of clipCount:
// the layers' machines and motion sets, each state's motion-set entries (-1 or a tree of the
// state), default states, transition and selector destinations, blend-tree children (below the
// node count, each after its parent so no cycle is possible) and leaf clips, blend data sized by
// the children, parameters of known kinds with slots inside the default values (each slot used
// once). Null reason when valid.
bool IsValidStoredControllerConstant(const ControllerConstant& constant, size_t clipCount, const char** reason);
// A controller that plays one clip (index 0) in one looping state named by nameHash, with the
// parameters of source when given.
ControllerConstant BuildCustomController(uint32_t nameHash, float duration, const ControllerConstant* source);
} // namespace animation
} // namespace velkran
