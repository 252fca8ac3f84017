#pragma once
// The relocatable image of a controller instance's memory: what survives from one evaluation to
// the next (each machine's progress, the layer weights, the parameter values, the first-evaluation
// and playback flags) as one block of offset pointers, counts and plain values. The block is a
// valid ControllerMemory at any 16-byte aligned address, so a recorder keeps one per frame and a
// byte copy of it restores the instance.
//
// Block order (depth first, each record at its alignment, padding zero, no folding of repeated
// runs): the memory record, the machine pointer array, each machine's record followed by its motion
// set weights, the layer weights, the value array record and its sections (positions, quaternions
// and scales 16 bytes a value and 16-aligned, floats, ints, bools).
#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Animation/Velkran/StateMachine.h"
#include "Runtime/Animation/Velkran/StoredMath.h"
#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Runtime/Persistence/Transfer/BlobWrite.h"
#include "Runtime/Persistence/Transfer/OffsetPtr.h"

namespace velkran
{
// A value array as relocatable sections (the live form is ValueArray); positions and scales leave
// the fourth lane 0.
struct ValueArrayImage
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<math::float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<math::float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<math::float4> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;

    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_PTR_ARRAY(math::float4, m_PositionValues, m_PositionCount);
        TRANSFER_OFFSET_PTR_ARRAY(math::float4, m_QuaternionValues, m_QuaternionCount);
        TRANSFER_OFFSET_PTR_ARRAY(math::float4, m_ScaleValues, m_ScaleCount);
        TRANSFER_OFFSET_PTR_ARRAY(float, m_FloatValues, m_FloatCount);
        TRANSFER_OFFSET_PTR_ARRAY(int32_t, m_IntValues, m_IntCount);
        TRANSFER_OFFSET_PTR_ARRAY(uint8_t, m_BoolValues, m_BoolCount);
    }
};

namespace statemachine
{
// One machine's progress as a relocatable record (the live form is StateMachineMemory).
struct StateMachineMemoryImage
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_PTR_ARRAY(float, m_MotionSetAutoWeightArray, m_MotionSetCount);
        transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
        transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
        transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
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
// One machine's memory on the allocator as the instance's memory holds it: the default state
// current, a zeroed weight per motion set (no array without one), everything else as a new
// record. Null, with nothing left allocated, when a block is refused.
StateMachineMemoryImage* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
// Frees the weights and the record; null ignored.
void DestroyStateMachineMemory(StateMachineMemoryImage* memory, memory::Allocator& allocator);
} // namespace statemachine

// A value array in one block of the allocator, its record first and its sections after it as the
// image lays them out, sized by the parameter table (no table: every section empty); positions and
// quaternions zero, scales 1. Null when the block is refused.
ValueArrayImage* CreateValueArrayImage(const ValueArrayConstant* constant, memory::Allocator& allocator);
// Copies each section of the record into the image, as many values as the smaller of the two holds.
void CopyValueArrayRecord(const ValueArrayRecord& source, ValueArrayImage& target);
// Frees the block; null ignored.
void DestroyValueArrayImage(ValueArrayImage* values, memory::Allocator& allocator);

namespace animation
{
struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<statemachine::StateMachineMemoryImage>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArrayImage> m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_PTR_ARRAY(OffsetPtr<statemachine::StateMachineMemoryImage>, m_StateMachineMemory,
                                  m_StateMachineCount);
        TRANSFER_OFFSET_PTR_ARRAY(float, m_LayerWeights, m_LayerCount);
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_InPlayback, "m_InPlayback");
    }
};

// What the controller instance's owner hands its machines between evaluations: the factor on
// every state's speed and one pending go-to-state request per layer of the constant (null without
// layers); the request of the layer that owns a machine is the one its evaluation takes.
struct ControllerInput
{
    float m_SpeedFactor = 1.0f;
    statemachine::GotoStateRequest* m_GotoStateArray = nullptr;
};

// The input of an instance of the constant, made on the allocator (speed factor 1, every request
// zeroed); null, with nothing left allocated, when a block is refused.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, memory::Allocator& allocator);
// Frees the requests and the input through the allocator that made them; null ignored.
void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator);

// The scratch one controller instance's evaluations reuse, never stored, sized once for the
// constant: per state machine its output (with the workspace its blend trees are evaluated in), one
// byte per bool or trigger parameter that a taken transition consumed, and the timing weight of each
// motion set, as many as the machine with the most has.
struct ControllerWorkspace
{
    statemachine::StateMachineOutput** m_StateMachineOutput = nullptr;
    uint8_t* m_TriggerConsumed = nullptr; // null without bool or trigger parameters
    uint32_t m_TriggerConsumedCount = 0;
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetWeights = nullptr; // null when no machine has a motion set
    uint32_t m_MotionSetWeightCount = 0;
};

// The workspace of an instance of the constant, made on the allocator with every array zeroed and
// each machine's output sized for its blend trees; null, with nothing left allocated, when a block
// is refused.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator);
// Frees the outputs, the weights, the trigger bytes, the pointer array and the workspace through the
// allocator that made them; null ignored.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);

// The memory of an instance of the constant, made on the allocator: every parameter at its default
// (sections sized by the parameter table, scales 1 until a default says otherwise), each layer at its
// m_DefaultWeight, each machine at its default state with a zeroed weight per motion set, m_FirstEval
// 0, not in playback. Null, with nothing left allocated, when a block is refused.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator);
// Frees the machines, the values, the layer weights, the pointer array and the record through the
// allocator that made them; null ignored. Never for an image written by the blob writers (one block).
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);

// The live state of one controller instance that a snapshot captures.
struct ControllerMemoryState
{
    std::span<const statemachine::StateMachineMemory> m_StateMachines;
    std::span<const float> m_LayerWeights;
    const ValueArray* m_Values = nullptr; // null: no value array record in the image
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;
};

// Writes the image of state into out (cleared first); its first byte is the ControllerMemory. False,
// out left empty, when the block cannot be had.
bool WriteControllerMemoryBlob(const ControllerMemoryState& state, BlobWrite::container& out);
// The same image written where place puts it: place (context, size) gives a block of that many bytes
// at 16-byte alignment, or null, and the call then returns false having written nothing.
bool WriteControllerMemoryImage(const ControllerMemoryState& state, void* (*place)(void* context, size_t size),
                                void* context);
// The same image through the blob writer and the records' transfer functions (slower; the layout
// the direct writer above keeps to).
void WriteControllerMemoryBlobByTransfer(const ControllerMemoryState& state, BlobWrite::container& out);

// The live state an image holds, read where it lies (after any byte copy to a 16-aligned place).
struct ControllerMemoryContents
{
    std::vector<statemachine::StateMachineMemory> m_StateMachines;
    std::vector<float> m_LayerWeights;
    bool m_HasValues = false;
    ValueArray m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;
};
ControllerMemoryContents ReadControllerMemoryBlob(const ControllerMemory& image);
} // namespace animation
} // namespace velkran
