#pragma once
// A controller's runtime description as the evaluation core reads it: layers, each running one
// state machine over states that play one blend tree per motion set, and the parameter values.
//
// Least real so far: a blend tree is a single leaf (one clip index and its duration); states have
// no transitions, the machines no any-state transitions or selectors, layers no masks; the records
// are standard containers built in memory, not the relocatable stored blob.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/ValueArray.h"

namespace velkran
{
namespace animation
{
struct AnimationSet;

// A leaf: the clip at this index of the controller's clip list (-1 none).
struct BlendTreeConstant
{
    int32_t m_ClipID = -1;
    float m_Duration = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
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

struct StateConstant
{
    // Per motion set: the index into m_BlendTreeConstantArray, kNone without a motion.
    std::vector<uint32_t> m_BlendTreeConstantIndexArray;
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
};

StateMachineMemory CreateStateMachineMemory(const StateMachineConstant& constant);
// Least real: the current state plays on, its normalised time advanced by delta times the
// Animator's speed, the state's speed and its speed parameter (1 when unbound or absent), over the
// state's duration in motion set 0. The first evaluation reports machine and state enter, later
// ones the update.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineMemory& memory, StateMachineOutput& output);
// The blend tree a state plays in a motion set; null when it has none there.
const animation::BlendTreeConstant* GetBlendTreeConstant(const StateConstant& state, uint32_t motionSet);
} // namespace statemachine

namespace animation
{
struct LayerConstant
{
    uint32_t m_StateMachineIndex = statemachine::kNone;
    uint32_t m_StateMachineMotionSetIndex = 0;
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
// A controller that plays one clip (index 0) in one looping state named by nameHash, with the
// parameters of source when given.
ControllerConstant BuildCustomController(uint32_t nameHash, float duration, const ControllerConstant* source);
} // namespace animation
} // namespace velkran
