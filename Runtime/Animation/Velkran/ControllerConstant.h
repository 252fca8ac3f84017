#pragma once
// A controller's runtime description as the evaluation core reads it: layers, each running one
// state machine over states that play one blend tree per motion set, and the parameter values.
//
// The records hold every stored field (ControllerConstantTransfer.h gives their stored form) and
// refer to one another only through offset pointers, so a controller's tree lives in its chained
// allocator and reads the same wherever its blocks are.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/Velkran/OffsetArray.h"
#include "Runtime/Animation/Velkran/StoredMath.h"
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
    memory::OffsetArray<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    memory::OffsetArray<uint32_t> m_NeighborArray;
};

struct Blend2dDataConstant
{
    memory::OffsetArray<Vector2f> m_ChildPositionArray;
    memory::OffsetArray<float> m_ChildMagnitudeArray;
    memory::OffsetArray<Vector2f> m_ChildPairVectorArray;
    memory::OffsetArray<float> m_ChildPairAvgMagInvArray;
    memory::OffsetArray<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    memory::OffsetArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

// A node of a blend tree: a leaf plays the clip at m_ClipID of the controller's clip list.
struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = 0xFFFFFFFFu;
    uint32_t m_BlendEventYID = 0xFFFFFFFFu;
    memory::OffsetArray<uint32_t> m_ChildIndices;
    // Null where no stored data had them.
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kNoClip;
    float m_Duration = 0.0f; // a leaf's time-scale divisor (1 plays the clip as it is)
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
};

// Node 0 is the root; every child comes after its parent.
struct BlendTreeConstant
{
    memory::RecordArray<BlendTreeNodeConstant> m_NodeArray;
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
    memory::RecordArray<ConditionConstant> m_ConditionConstantArray;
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
    memory::RecordArray<ConditionConstant> m_ConditionConstantArray;
};

struct SelectorStateConstant
{
    memory::RecordArray<SelectorTransitionConstant> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct StateConstant
{
    memory::RecordArray<TransitionConstant> m_TransitionConstantArray;
    // Per motion set: the index into m_BlendTreeConstantArray, -1 without a motion.
    memory::OffsetArray<int32_t> m_BlendTreeConstantIndexArray;
    memory::RecordArray<animation::BlendTreeConstant> m_BlendTreeConstantArray;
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
    memory::RecordArray<StateConstant> m_StateConstantArray;
    memory::RecordArray<TransitionConstant> m_AnyStateTransitionConstantArray;
    memory::RecordArray<SelectorStateConstant> m_SelectorStateConstantArray;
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

struct SkeletonMask
{
    memory::OffsetArray<SkeletonMaskElement> m_Data;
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
    OffsetPtr<skeleton::SkeletonMask> m_SkeletonMask; // null: no transform is masked
    uint32_t m_Binding = 0;                           // the CRC-32 of the layer's name
    uint32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
};

} // namespace animation

// The parameters' initial values as a record of the tree (the live form is ValueArray): positions
// and scales 16 bytes a value with the fourth lane 0, bools a byte each.
struct ValueArrayRecord
{
    memory::OffsetArray<math::float3> m_PositionValues;
    memory::OffsetArray<math::float4> m_QuaternionValues;
    memory::OffsetArray<math::float3> m_ScaleValues;
    memory::OffsetArray<float> m_FloatValues;
    memory::OffsetArray<int32_t> m_IntValues;
    memory::OffsetArray<bool> m_BoolValues;
};
// The live values a record holds (none for null).
ValueArray ToValueArray(const ValueArrayRecord* record);
// A record of the values in the allocator; null when it has no room.
ValueArrayRecord* CreateValueArrayRecord(const ValueArray& values, memory::Allocator& allocator);

namespace animation
{
// The parameters' initial values, a sub-record of the tree: null only in a tree being built or
// stored without them (read as no values).
struct DefaultValueTable : OffsetPtr<ValueArrayRecord>
{
    ValueArray Values() const { return ToValueArray(Get()); }
    // A new record of the values in the allocator; false, and the table left, without room.
    bool Assign(memory::Allocator& allocator, const ValueArray& values)
    {
        ValueArrayRecord* record = CreateValueArrayRecord(values, allocator);
        if (record != nullptr)
            Set(record);
        return record != nullptr;
    }
};

// The parameter table, a sub-record of the tree: null only in a tree being built (readers and
// builders always make one).
struct ParameterTable : OffsetPtr<ValueArrayConstant>
{
    ValueArrayConstant* get() const { return Get(); }
    // A new table of these entries in the allocator; false, and the table left, without room.
    bool Assign(memory::Allocator& allocator, std::span<const ValueConstant> entries)
    {
        ValueArrayConstant* table = CreateValueArrayConstant(entries, allocator);
        if (table != nullptr)
            Set(table);
        return table != nullptr;
    }
    bool Assign(memory::Allocator& allocator, std::initializer_list<ValueConstant> entries)
    {
        return Assign(allocator, std::span<const ValueConstant>(entries.begin(), entries.size()));
    }
    bool Append(memory::Allocator& allocator, const ValueConstant& entry)
    {
        std::vector<ValueConstant> entries;
        if (const ValueArrayConstant* table = Get())
            entries.assign(table->m_ValueArray.data(), table->m_ValueArray.data() + table->m_ValueArray.m_Count);
        entries.push_back(entry);
        return Assign(allocator, entries);
    }
};

struct ControllerConstant
{
    memory::RecordArray<LayerConstant> m_LayerArray;
    memory::RecordArray<statemachine::StateMachineConstant> m_StateMachineArray;
    ParameterTable m_Values;
    DefaultValueTable m_DefaultValues;
};

// Every layer names a machine of the constant (or none) and a motion set that machine has.
bool IsValidControllerConstant(const ControllerConstant& constant);
// The checks a stored constant passes before anything walks it, against a clip list of clipCount:
// the layers' machines and motion sets, each state's motion-set entries (-1 or a tree of the
// state), default states, transition and selector destinations, blend-tree children (below the
// node count, each after its parent so no cycle is possible) and leaf clips, blend data sized by
// the children, parameters of known kinds with slots inside the default values (each slot used
// once). Null reason when valid.
//
// A reader may check each state and machine as soon as it has read it, while its records are
// still in cache: with checks installed on the reading thread (ScopedStateMachineReadChecks), every
// state read calls CheckStateJustRead, every transition read notes its destination
// (NoteDestination) and every machine read calls CheckStateMachineJustRead after its states and
// transitions. Given the outcome, the validator walks the machines again only when one of them failed
// or plays a clip past clipCount (for the first fault in order).
struct StateMachineReadChecks
{
    static constexpr uint32_t kNoDestination = 0xFFFFFFFFu;
    size_t m_Machines = 0;            // machines checked
    bool m_Sound = true;              // all of them passed every check but the clip list's
    uint32_t m_HighestClip = kNoClip; // the highest clip their leaves play
    // Gathered from the states and transitions of the machine being read.
    size_t m_States = 0;
    size_t m_FewestMotions = SIZE_MAX;
    size_t m_MostMotions = 0;
    uint32_t m_FarthestState = kNoDestination;
    uint32_t m_FarthestSelector = kNoDestination;

    void NoteDestination(uint32_t destination)
    {
        uint32_t& farthest = destination < statemachine::kSelectorStateEncodeKey ? m_FarthestState : m_FarthestSelector;
        const uint32_t index = destination < statemachine::kSelectorStateEncodeKey
                                   ? destination
                                   : destination - statemachine::kSelectorStateEncodeKey;
        farthest = farthest == kNoDestination || index > farthest ? index : farthest;
    }
    // The state's motion count gathered; false when one of its motions names no tree of the state.
    bool NoteMotions(const statemachine::StateConstant& state)
    {
        const size_t motions = state.m_BlendTreeConstantIndexArray.size();
        m_FewestMotions = motions < m_FewestMotions ? motions : m_FewestMotions;
        m_MostMotions = motions > m_MostMotions ? motions : m_MostMotions;
        const size_t trees = state.m_BlendTreeConstantArray.size();
        bool named = true;
        for (int32_t tree : state.m_BlendTreeConstantIndexArray)
            named = named && tree >= -1 && (tree < 0 || size_t(tree) < trees);
        return named;
    }
    // The highest clip a leaf plays (kNoClip when none) goes into highest.
    static void NoteClip(uint32_t clip, uint32_t& highest)
    {
        if (clip != kNoClip)
            highest = highest == kNoClip || clip > highest ? clip : highest;
    }

    // The sub-records a childless node read in place holds are empty (its direct flag aside) and
    // nothing writes a read tree's records, so every such node of one read shares one of each, in
    // the tree's allocator: the first such node's own (per direct flag), null until it is read.
    Blend1dDataConstant* m_EmptyBlend1dData = nullptr;
    Blend2dDataConstant* m_EmptyBlend2dData = nullptr;
    BlendDirectDataConstant* m_EmptyDirectData[2] = {nullptr, nullptr};
};
// The checks installed on this thread (null when none).
extern thread_local StateMachineReadChecks* t_MachineChecks __attribute__((tls_model("initial-exec")));
class ScopedStateMachineReadChecks
{
public:
    explicit ScopedStateMachineReadChecks(StateMachineReadChecks& checks);
    ~ScopedStateMachineReadChecks();
    ScopedStateMachineReadChecks(const ScopedStateMachineReadChecks&) = delete;
    ScopedStateMachineReadChecks& operator=(const ScopedStateMachineReadChecks&) = delete;

private:
    StateMachineReadChecks* m_Previous;
};
void CheckStateOfTreesJustRead(const statemachine::StateConstant& state, StateMachineReadChecks& checks);
// oneLeaf: the state's only tree is this one childless node (null when not known); a tree of one
// childless node asks only for its clip.
__attribute__((always_inline)) inline void CheckStateJustRead(const statemachine::StateConstant& state,
                                                              const BlendTreeNodeConstant* oneLeaf)
{
    StateMachineReadChecks* checks = t_MachineChecks;
    if (checks == nullptr)
        return;
    ++checks->m_States;
    if (oneLeaf == nullptr)
        return CheckStateOfTreesJustRead(state, *checks);
    const bool named = checks->NoteMotions(state);
    StateMachineReadChecks::NoteClip(oneLeaf->m_ClipID, checks->m_HighestClip);
    checks->m_Sound = checks->m_Sound && named;
}
void CheckStateMachineJustRead(const statemachine::StateMachineConstant& machine);
bool IsValidStoredControllerConstant(const ControllerConstant& constant, size_t clipCount, const char** reason,
                                     const StateMachineReadChecks* checked = nullptr);
// The runtime builders: records from the allocator, referring to the caller's records (which must
// outlive them); null when the allocator has no room. Destroy hands the blocks back (a chained
// allocator keeps them until it is released).
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount,
                                             statemachine::StateMachineConstant* const* stateMachines,
                                             const ValueArrayConstant* values, const ValueArrayRecord* defaultValues,
                                             memory::Allocator& allocator);
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);
// m_Binding and m_DefaultWeight 0, the body mask clear, no skeleton mask.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, memory::Allocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator);

// A controller that plays one clip (index 0) in one looping state named by nameHash, with the
// parameters of source when given; built in the allocator (null when it has no room).
ControllerConstant* BuildCustomController(uint32_t nameHash, const ControllerConstant* source,
                                          memory::Allocator& allocator);
void DestroyCustomController(ControllerConstant* constant, memory::Allocator& allocator);

// A copy of the whole tree in the allocator (nothing shared with source), with default records for
// null sub-records when fillSubRecords; null when the allocator has no room.
ControllerConstant* CloneControllerConstant(const ControllerConstant& source, memory::Allocator& allocator,
                                            bool fillSubRecords = false);

// Each Clone gives a record that was copied shallowly blocks of its own for everything below it.
struct ControllerCloner
{
    memory::Allocator& allocator;
    // A null sub-record gets a default one, as a streamed write and read would give it.
    bool fillSubRecords = false;
    bool ok = true;

    template<class T>
    void Array(memory::OffsetArray<T>& array)
    {
        const memory::OffsetArray<T> old = array;
        ok = array.Assign(allocator, std::span<const T>(old)) && ok;
        for (T& element : array)
            Clone(element);
    }
    template<class T>
    void Array(memory::RecordArray<T>& array)
    {
        const memory::RecordArray<T> old = array;
        ok = array.Resize(allocator, old.size()) && ok;
        for (size_t i = 0; i < array.size(); ++i)
        {
            array[i] = old[i];
            Clone(array[i]);
        }
    }
    template<class T>
    void Record(OffsetPtr<T>& pointer)
    {
        if (pointer.IsNull() && !fillSubRecords)
            return;
        T* copy = pointer.IsNull() ? memory::NewRecord<T>(allocator) : memory::NewRecord<T>(allocator, *pointer);
        ok = copy != nullptr && ok;
        pointer.Set(copy);
        if (copy != nullptr)
            Clone(*copy);
    }

    template<class T>
    requires std::is_arithmetic_v<T>
    void Clone(T&) {}
    void Clone(Vector2f&) {}
    void Clone(skeleton::SkeletonMaskElement&) {}
    void Clone(statemachine::ConditionConstant&) {}
    void Clone(statemachine::TransitionConstant& record) { Array(record.m_ConditionConstantArray); }
    void Clone(statemachine::SelectorTransitionConstant& record) { Array(record.m_ConditionConstantArray); }
    void Clone(statemachine::SelectorStateConstant& record) { Array(record.m_TransitionConstantArray); }
    void Clone(Blend1dDataConstant& record) { Array(record.m_ChildThresholdArray); }
    void Clone(MotionNeighborList& record) { Array(record.m_NeighborArray); }
    void Clone(Blend2dDataConstant& record)
    {
        Array(record.m_ChildPositionArray);
        Array(record.m_ChildMagnitudeArray);
        Array(record.m_ChildPairVectorArray);
        Array(record.m_ChildPairAvgMagInvArray);
        Array(record.m_ChildNeighborListArray);
    }
    void Clone(BlendDirectDataConstant& record) { Array(record.m_ChildBlendEventIDArray); }
    void Clone(BlendTreeNodeConstant& record)
    {
        Array(record.m_ChildIndices);
        Record(record.m_Blend1dData);
        Record(record.m_Blend2dData);
        Record(record.m_BlendDirectData);
    }
    void Clone(BlendTreeConstant& record) { Array(record.m_NodeArray); }
    void Clone(statemachine::StateConstant& record)
    {
        Array(record.m_TransitionConstantArray);
        Array(record.m_BlendTreeConstantIndexArray);
        Array(record.m_BlendTreeConstantArray);
    }
    void Clone(statemachine::StateMachineConstant& record)
    {
        Array(record.m_StateConstantArray);
        Array(record.m_AnyStateTransitionConstantArray);
        Array(record.m_SelectorStateConstantArray);
    }
    void Clone(skeleton::SkeletonMask& record) { Array(record.m_Data); }
    void Clone(math::float3&) {}
    void Clone(math::float4&) {}
    void Clone(ValueArrayRecord& record)
    {
        Array(record.m_PositionValues);
        Array(record.m_QuaternionValues);
        Array(record.m_ScaleValues);
        Array(record.m_FloatValues);
        Array(record.m_IntValues);
        Array(record.m_BoolValues);
    }
    void Clone(ValueArrayConstant& record)
    {
        ValueArrayConstant* copy =
            CreateValueArrayConstant(std::span<const velkran::ValueConstant>(record.m_ValueArray), allocator);
        ok = copy != nullptr && ok;
        record.m_ValueArray = copy != nullptr ? copy->m_ValueArray : memory::OffsetArray<ValueConstant>();
    }
    void Clone(LayerConstant& record) { Record(record.m_SkeletonMask); }
    void Clone(ControllerConstant& record)
    {
        Array(record.m_LayerArray);
        Array(record.m_StateMachineArray);
        Record(static_cast<OffsetPtr<ValueArrayConstant>&>(record.m_Values));
        Record(static_cast<OffsetPtr<ValueArrayRecord>&>(record.m_DefaultValues));
    }
};

// A record whose every block below it is a copy of the original's, in the allocator (a copy made
// by assignment shares them).
template<class R>
R DeepCopy(const R& record, memory::Allocator& allocator)
{
    R copy = record;
    ControllerCloner{allocator}.Clone(copy);
    return copy;
}
} // namespace animation
} // namespace velkran
