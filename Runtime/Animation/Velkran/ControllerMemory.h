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
#include <cstring>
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

// A value array in one block of the allocator, its record first and its sections after it as the
// image lays them out, sized by the parameter table (as many values of a type as it has entries of
// it, and a slot for each index an entry names; no table: every section empty); positions zero,
// quaternions the identity, scales 1. Null when the block is refused.
size_t ValueArrayImageSize(const ValueArrayConstant* constant);
ValueArrayImage* CreateValueArrayImage(const ValueArrayConstant* constant, memory::Allocator& allocator);
// Copies each section of the record into the image, as many values as the smaller of the two holds.
void CopyValueArrayRecord(const ValueArrayRecord& source, ValueArrayImage& target);
// Frees the block; null ignored.
void DestroyValueArrayImage(ValueArrayImage* values, memory::Allocator& allocator);

namespace statemachine
{
// Copies a machine's progress into another's record: every plain member, and the weights as many as
// the smaller array holds (each keeps its own storage).
void CopyStateMachineMemory(const StateMachineMemory& from, StateMachineMemory& to);
} // namespace statemachine

namespace animation
{
struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<statemachine::StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArrayImage> m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_OFFSET_PTR_ARRAY(OffsetPtr<statemachine::StateMachineMemory>, m_StateMachineMemory,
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
    // The live memory when it is its own image, one block of m_ImageSize bytes: the image written is
    // a copy of it (the two flags above written over its own).
    const ControllerMemory* m_Image = nullptr;
    size_t m_ImageSize = 0;
};

// A memory made by CreateControllerMemory, flattened by the blob writer into one block of the
// allocator (16-byte aligned) that is its own image: it runs where it lies, and a byte copy of it
// is a snapshot. The pieces go back to the allocator; size receives the block's size. Null, with
// nothing left allocated, when a block is refused. Freed with the allocator's Deallocate.
ControllerMemory* CreateControllerMemoryImage(const ControllerConstant& constant, memory::Allocator& allocator,
                                              size_t& size);

// The image of a state whose live memory is its own image (m_Image set): a copy of it into block
// (m_ImageSize bytes at 16), the two flags written over its own.
inline void CopyControllerMemoryImage(const ControllerMemoryState& state, void* block)
{
    std::memcpy(block, state.m_Image, state.m_ImageSize);
    ControllerMemory* copy = static_cast<ControllerMemory*>(block);
    copy->m_FirstEval = state.m_FirstEval;
    copy->m_InPlayback = state.m_InPlayback;
}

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

// The live state an image holds, read where it lies (after any byte copy to a 16-aligned place); the
// machines' weights stay in the image.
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
