#pragma once
// A controller's runtime description as the evaluation core reads it: layers, each running one
// state machine over states that play one blend tree per motion set, and the parameter values.
//
// The records hold every stored field (ControllerConstantTransfer.h gives their stored form).
// Least real so far: the records are standard containers, not one relocatable block of the
// controller's chained allocator.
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
    float m_Duration = 0.0f; // a leaf's time-scale divisor (1 plays the clip as it is)
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

// Node 0 is the root; every child comes after its parent.
struct BlendTreeConstant
{
    std::vector<BlendTreeNodeConstant> m_NodeArray;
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
    bool m_IKOnFeet = false; // the feet planted by IK while the state plays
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
    ValueArrayConstantHolder m_Values;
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
ControllerConstant BuildCustomController(uint32_t nameHash, const ControllerConstant* source);
} // namespace animation
} // namespace velkran
