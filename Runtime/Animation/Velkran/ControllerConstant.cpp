/*
 * Validates controllers that were read from storage, and builds, clones and destroys them in a
 * caller's allocator. Validation has two routes: states and machines can be checked while they are
 * being read, with the results gathered through a thread-local pointer, or the finished constant
 * can be walked from the top. The final validator takes the gathered results when they cover the
 * machines and otherwise does the walk, which also yields the text of the first fault. On the
 * reading route a machine's states must be checked before the machine itself, because the machine
 * check consumes and resets what they gathered. A built controller refers to the layer and machine
 * records it was given but owns copies of its parameter table and default values.
 */
#include "Runtime/Animation/Velkran/ControllerConstant.h"

#include <algorithm>

namespace velkran
{
namespace animation
{
bool IsValidControllerConstant(const ControllerConstant& constant)
{
    for (const LayerConstant& layer : constant.m_LayerArray)
    {
        // kNone is the largest 32-bit value and would fail the range test below, so a layer
        // without a machine has to be let through first. Its motion set index is then not looked
        // at.
        if (layer.m_StateMachineIndex == statemachine::kNone)
            continue;
        if (layer.m_StateMachineIndex >= constant.m_StateMachineArray.size())
            return false;
        const statemachine::StateMachineConstant& machine = constant.m_StateMachineArray[layer.m_StateMachineIndex];
        // With a count of 2, indices 0 and 1 pass and 2 fails; a machine with a count of 0 can
        // serve no layer.
        if (layer.m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
            return false;
    }
    return true;
}

namespace
{
using statemachine::kSelectorStateEncodeKey;

// Returns null for a good destination, otherwise a string literal that callers can hand on without
// owning it. States and selectors share one number space: 7 means state 7, while 30002 means
// selector 2.
const char* CheckDestination(uint32_t destination, const statemachine::StateMachineConstant& machine)
{
    if (destination < kSelectorStateEncodeKey)
        return destination < machine.m_StateConstantArray.size() ? nullptr : "a transition leads to no state";
    // The branch above has ruled out smaller values, so this unsigned subtraction cannot wrap.
    // 30000 with an empty selector array gives 0 < 0 and is rejected.
    return destination - kSelectorStateEncodeKey < machine.m_SelectorStateConstantArray.size()
               ? nullptr
               : "a transition leads to no selector";
}

// The highest clip a leaf plays (kNoClip when none) goes into highestClip.
const char* CheckLeafClip(uint32_t clip, size_t clipCount, uint32_t& highestClip)
{
    if (clip == kNoClip)
        return nullptr;
    // While a controller is being read its clip list is not at hand, so the caller passes SIZE_MAX
    // and this test lets the clip through. The highest clip noted below is what gets compared with
    // the real count later.
    if (clip >= clipCount)
        return "a blend tree leaf plays no clip of the controller";
    StateMachineReadChecks::NoteClip(clip, highestClip);
    return nullptr;
}

// Works in one forward pass over the nodes without recursion. It stops at the first fault, so
// highestClip covers the whole tree only when null is returned.
const char* CheckBlendTree(const BlendTreeConstant& tree, size_t clipCount, uint32_t& highestClip)
{
    const size_t nodes = tree.m_NodeArray.size();
    for (size_t n = 0; n < nodes; ++n)
    {
        const BlendTreeNodeConstant& node = tree.m_NodeArray[n];
        // Children after their parent: the walk from the root then always ends.
        for (uint32_t child : node.m_ChildIndices)
        {
            // In a tree of 4 nodes, node 1 may name 2 or 3; 0 or 1 would lead back and 4 is past
            // the end.
            if (child >= nodes || child <= n)
                return "a blend tree node's child is not a later node of its tree";
        }
        // Only childless nodes have their clip checked; the clip of a node with children is
        // neither tested nor noted.
        if (node.m_ChildIndices.empty())
        {
            if (const char* why = CheckLeafClip(node.m_ClipID, clipCount, highestClip))
                return why;
        }
        const size_t children = node.m_ChildIndices.size();
        // These may be null. The condition below tests each pointer before reading through it, and
        // only for the blend types that need that data. Type 0 accepts missing or empty
        // thresholds, types 1 to 3 must have 2D data, and type 4 must have direct data.
        const Blend1dDataConstant* data1d = node.m_Blend1dData.Get();
        const Blend2dDataConstant* data2d = node.m_Blend2dData.Get();
        const BlendDirectDataConstant* direct = node.m_BlendDirectData.Get();
        // A node without children reads no blend data; one with children reads the data of its type.
        const bool sized =
            children == 0 ||
            ((node.m_BlendType != 0 || data1d == nullptr || data1d->m_ChildThresholdArray.empty() ||
              data1d->m_ChildThresholdArray.size() == children) &&
             (node.m_BlendType < 1 || node.m_BlendType > 3 ||
              (data2d != nullptr && data2d->m_ChildPositionArray.size() == children)) &&
             (node.m_BlendType != 4 || (direct != nullptr && direct->m_ChildBlendEventIDArray.size() == children)));
        if (!sized)
            return "a blend tree node's blend data does not have one entry per child";
        // Freeform nodes carry their precomputed pair tables and neighbour lists.
        if (children != 0 && (node.m_BlendType == 2 || node.m_BlendType == 3))
        {
            // The size check above has already proved data2d non-null for a type 2 or 3 node with
            // children, so this dereference depends on that check staying first.
            const Blend2dDataConstant& data = *data2d;
            // Pair tables hold an entry for each ordered pair of children: 3 children need 9
            // vectors, 9 inverse magnitudes and 3 neighbour lists. The per-child magnitudes are
            // demanded for type 2 only.
            bool tables = data.m_ChildPairVectorArray.size() == children * children &&
                          data.m_ChildPairAvgMagInvArray.size() == children * children &&
                          data.m_ChildNeighborListArray.size() == children &&
                          (node.m_BlendType != 2 || data.m_ChildMagnitudeArray.size() == children);
            for (const MotionNeighborList& list : data.m_ChildNeighborListArray)
            {
                // Neighbours are positions among this node's children, not node indices of the
                // tree, so they are bounded by the child count.
                for (uint32_t neighbor : list.m_NeighborArray)
                    tables = tables && neighbor < children;
            }
            if (!tables)
                return "a freeform blend tree node's tables do not match its children";
        }
    }
    return nullptr;
}

const char* CheckParameters(const ValueArrayConstant& values, const ValueArrayRecord* stored)
{
    static const ValueArrayRecord kNone;
    const ValueArrayRecord& defaults = stored != nullptr ? *stored : kNone;
    // Slot counts indexed by parameter type. A 0 marks a type with no default storage here, and
    // the bool count appears twice because two types draw on the bool values.
    const size_t slots[kLastType + 1] = {0,
                                         defaults.m_FloatValues.size(),
                                         0,
                                         defaults.m_IntValues.size(),
                                         defaults.m_BoolValues.size(),
                                         0,
                                         defaults.m_PositionValues.size(),
                                         defaults.m_QuaternionValues.size(),
                                         defaults.m_ScaleValues.size(),
                                         defaults.m_BoolValues.size(),
                                         0};
    // One flag per slot and kind, used below to catch a second parameter claiming the same slot.
    std::vector<std::vector<uint8_t>> used(kLastType + 1);
    for (size_t i = 0; i <= size_t(kLastType); ++i)
        used[i].assign(slots[i], 0);
    for (const ValueConstant& value : std::span<const velkran::ValueConstant>(values.m_ValueArray))
    {
        // This type needs no slot, so its index is not checked.
        if (value.m_Type == kLastType)
            continue;
        // The type's bound is tested first because the type then indexes slots; reordering the
        // terms could read past the table.
        if (value.m_Type > kLastType || slots[value.m_Type] == 0 || value.m_Index >= slots[value.m_Type])
            return "a parameter has no slot of its kind in the default values";
        // Bools and triggers share their slots.
        const uint32_t kind = value.m_Type == kTriggerType ? uint32_t(kBoolType) : value.m_Type;
        // A bool and a trigger that both have index 2 collide here, because the trigger was mapped
        // to the bool row. A float and an int with index 2 do not.
        if (used[kind][value.m_Index] != 0)
            return "two parameters share one slot";
        used[kind][value.m_Index] = 1;
    }
    return nullptr;
}

// A state's own checks: its motions name trees of the state, its transitions lead into machine,
// its trees are sound. Without the machine (not read yet) the read gathers the destinations.
const char* CheckState(const statemachine::StateConstant& state, size_t clipCount, StateMachineReadChecks& checks,
                       const statemachine::StateMachineConstant* machine)
{
    // Runs first and unconditionally, since besides testing the indices it records this state's
    // motion count in checks, which the machine check reads later.
    const char* why = checks.NoteMotions(state) ? nullptr : "a state's motion names no blend tree of the state";
    // Without the machine each transition's destination was gathered into checks as it was read.
    if (machine != nullptr)
    {
        // The first fault is kept: once why is set, the conditional skips the remaining checks and
        // carries the text through to the return.
        for (const statemachine::TransitionConstant& transition : state.m_TransitionConstantArray)
            why = why != nullptr ? why : CheckDestination(transition.m_DestinationState, *machine);
    }
    // After a fault the remaining trees are skipped, so m_HighestClip may then be incomplete. On
    // the reading route the fault also clears m_Sound, which makes the validator ignore that
    // number.
    for (const BlendTreeConstant& tree : state.m_BlendTreeConstantArray)
        why = why != nullptr ? why : CheckBlendTree(tree, clipCount, checks.m_HighestClip);
    return why;
}

// What the machine's own fields settle once its states were checked: the gathered motion counts
// and destinations, the default state, the any-state and selector transitions.
bool IsSoundMachineOfCheckedStates(const statemachine::StateMachineConstant& machine,
                                   const StateMachineReadChecks& checks)
{
    // Needs the complete machine and the numbers its states and transitions left in checks. It
    // answers only yes or no; the fault's text comes from the full walk.
    const size_t states = machine.m_StateConstantArray.size();
    const size_t selectors = machine.m_SelectorStateConstantArray.size();
    // Extremes stand in for a second pass over the states. If the fewest and the most motions both
    // equal the motion set count, so does every count between: 2, 2 and 3 motions for 2 sets give
    // a most of 3 and fail. Likewise, if the farthest destination is in range, so are the nearer
    // ones. Comparing m_States with the array size catches states that were not reported.
    bool sound =
        checks.m_States == states &&
        (states == 0 || (machine.m_DefaultState < states && checks.m_FewestMotions == machine.m_MotionSetCount &&
                         checks.m_MostMotions == machine.m_MotionSetCount)) &&
        (checks.m_FarthestState == StateMachineReadChecks::kNoDestination || checks.m_FarthestState < states) &&
        (checks.m_FarthestSelector == StateMachineReadChecks::kNoDestination || checks.m_FarthestSelector < selectors);
    for (const statemachine::TransitionConstant& transition : machine.m_AnyStateTransitionConstantArray)
        sound = sound && CheckDestination(transition.m_DestinationState, machine) == nullptr;
    for (const statemachine::SelectorStateConstant& selector : machine.m_SelectorStateConstantArray)
        for (const statemachine::SelectorTransitionConstant& transition : selector.m_TransitionConstantArray)
            sound = sound && CheckDestination(transition.m_Destination, machine) == nullptr;
    return sound;
}

// The walk that needs no gathered results. It tests the machine's own fields before its states, so
// that order decides which fault is reported when there are several.
const char* CheckStateMachine(const statemachine::StateMachineConstant& machine, size_t clipCount)
{
    const char* why = nullptr;
    // A machine without states has nothing to start in, so its default state is not tested.
    if (!machine.m_StateConstantArray.empty() && machine.m_DefaultState >= machine.m_StateConstantArray.size())
        why = "a state machine's default state is not one of its states";
    for (const statemachine::TransitionConstant& transition : machine.m_AnyStateTransitionConstantArray)
        why = why != nullptr ? why : CheckDestination(transition.m_DestinationState, machine);
    for (const statemachine::SelectorStateConstant& selector : machine.m_SelectorStateConstantArray)
        for (const statemachine::SelectorTransitionConstant& transition : selector.m_TransitionConstantArray)
            why = why != nullptr ? why : CheckDestination(transition.m_Destination, machine);
    for (const statemachine::StateConstant& state : machine.m_StateConstantArray)
    {
        if (why == nullptr && state.m_BlendTreeConstantIndexArray.size() != machine.m_MotionSetCount)
            why = "a state does not have one motion per motion set of its machine";
        // CheckState needs somewhere to gather into, but this walk compares each state directly
        // with the machine, so the gathered values are dropped.
        StateMachineReadChecks unused;
        why = why != nullptr ? why : CheckState(state, clipCount, unused, &machine);
    }
    return why;
}

} // namespace

// Null means that no checking is wanted on this thread. The initial-exec model gives a fixed
// thread-local offset without a lookup call, but it requires the variable's storage to be part of
// the static TLS block. The declaration in the header must carry the same model.
thread_local StateMachineReadChecks* t_MachineChecks __attribute__((tls_model("initial-exec"))) = nullptr;

// The previous pointer is kept so that scopes can nest. The object must be destroyed on the thread
// that made it, in reverse order of creation, and checks must outlive it.
ScopedStateMachineReadChecks::ScopedStateMachineReadChecks(StateMachineReadChecks& checks) : m_Previous(t_MachineChecks)
{
    t_MachineChecks = &checks;
}

ScopedStateMachineReadChecks::~ScopedStateMachineReadChecks()
{
    t_MachineChecks = m_Previous;
}

// Runs before the clip list and the finished machine are available: SIZE_MAX leaves the clip limit
// open, and the null machine leaves destinations to NoteDestination.
void CheckStateOfTreesJustRead(const statemachine::StateConstant& state, StateMachineReadChecks& checks)
{
    // m_Sound only goes from true to false here. Once it is false, further states are not
    // examined, as the validator will walk the machines anyway.
    checks.m_Sound = checks.m_Sound && CheckState(state, SIZE_MAX, checks, nullptr) == nullptr;
}

// Must be called once per machine, after its states and transitions have been noted and before the
// next machine's first state, or the counts of two machines would mix.
void CheckStateMachineJustRead(const statemachine::StateMachineConstant& machine)
{
    StateMachineReadChecks* checks = t_MachineChecks;
    if (checks == nullptr)
        return;
    // Counted even when the machine fails, so the validator can tell whether as many machines
    // reported as the constant holds.
    ++checks->m_Machines;
    // Has to precede the resets below, which wipe the numbers it reads. m_Sound and m_HighestClip
    // are not reset, because they describe the whole controller.
    checks->m_Sound = checks->m_Sound && IsSoundMachineOfCheckedStates(machine, *checks);
    // The next machine's states are gathered afresh.
    checks->m_States = 0;
    // The neutral starts for a running minimum and maximum: the first state's count replaces both.
    checks->m_FewestMotions = SIZE_MAX;
    checks->m_MostMotions = 0;
    checks->m_FarthestState = StateMachineReadChecks::kNoDestination;
    checks->m_FarthestSelector = StateMachineReadChecks::kNoDestination;
}

bool IsValidStoredControllerConstant(const ControllerConstant& constant, size_t clipCount, const char** reason,
                                     const StateMachineReadChecks* checked)
{
    // Layer faults come first, so they take precedence over machine and parameter faults in the
    // reported reason.
    const char* why = IsValidControllerConstant(constant) ? nullptr : "a layer names no state machine or motion set";
    // Machines checked as they were read need no second walk when their leaves' clips are in the list;
    // any other outcome walks them all for the first fault in order.
    const bool machinesSound = checked != nullptr && checked->m_Sound &&
                               checked->m_Machines == constant.m_StateMachineArray.size() &&
                               (checked->m_HighestClip == kNoClip || checked->m_HighestClip < clipCount);
    // For example, a highest clip of 4 with 5 clips skips the walk; with 4 clips the walk runs and
    // names the leaf clip fault.
    if (!machinesSound)
    {
        for (const statemachine::StateMachineConstant& machine : constant.m_StateMachineArray)
        {
            why = why != nullptr ? why : CheckStateMachine(machine, clipCount);
        }
    }
    // Tested before the parameter check, which dereferences the table. Missing default values are
    // allowed through, as CheckParameters accepts null for them.
    if (why == nullptr && constant.m_Values.IsNull())
        why = "it has no parameter table";
    if (why == nullptr)
        why = CheckParameters(*constant.m_Values, constant.m_DefaultValues.Get());
    // Written on success too, as null, so a caller's old text does not linger.
    if (reason != nullptr)
        *reason = why;
    return why == nullptr;
}

} // namespace animation

ValueArray ToValueArray(const ValueArrayRecord* record)
{
    ValueArray values;
    if (record == nullptr)
        return values;
    for (const math::float3& v : record->m_PositionValues)
        values.m_PositionValues.emplace_back(v.x, v.y, v.z);
    for (const math::float4& q : record->m_QuaternionValues)
        values.m_QuaternionValues.emplace_back(q.x, q.y, q.z, q.w);
    for (const math::float3& v : record->m_ScaleValues)
        values.m_ScaleValues.emplace_back(v.x, v.y, v.z);
    values.m_FloatValues.assign(record->m_FloatValues.begin(), record->m_FloatValues.end());
    values.m_IntValues.assign(record->m_IntValues.begin(), record->m_IntValues.end());
    // The live form holds bools as numbers, so they are converted one by one to 1 or 0.
    for (bool b : record->m_BoolValues)
        values.m_BoolValues.push_back(b ? 1 : 0);
    return values;
}

ValueArrayRecord* CreateValueArrayRecord(const ValueArray& values, memory::Allocator& allocator)
{
    ValueArrayRecord* record = memory::NewRecord<ValueArrayRecord>(allocator);
    // Floats and ints are copied whole here. The other arrays are only sized, and the loops below
    // fill them element by element, so they rely on these calls having succeeded.
    if (record == nullptr || !record->m_PositionValues.Resize(allocator, values.m_PositionValues.size()) ||
        !record->m_QuaternionValues.Resize(allocator, values.m_QuaternionValues.size()) ||
        !record->m_ScaleValues.Resize(allocator, values.m_ScaleValues.size()) ||
        !record->m_FloatValues.Assign(allocator, std::span<const float>(values.m_FloatValues)) ||
        !record->m_IntValues.Assign(allocator, std::span<const int32_t>(values.m_IntValues)) ||
        !record->m_BoolValues.Resize(allocator, values.m_BoolValues.size()))
        return nullptr;
    for (size_t i = 0; i < values.m_PositionValues.size(); ++i)
        record->m_PositionValues[i] =
            math::float3(values.m_PositionValues[i].x, values.m_PositionValues[i].y, values.m_PositionValues[i].z);
    for (size_t i = 0; i < values.m_QuaternionValues.size(); ++i)
        record->m_QuaternionValues[i] = math::float4(values.m_QuaternionValues[i].x, values.m_QuaternionValues[i].y,
                                                     values.m_QuaternionValues[i].z, values.m_QuaternionValues[i].w);
    for (size_t i = 0; i < values.m_ScaleValues.size(); ++i)
        record->m_ScaleValues[i] =
            math::float3(values.m_ScaleValues[i].x, values.m_ScaleValues[i].y, values.m_ScaleValues[i].z);
    // Any non-zero number becomes true: a live 2 is stored as true and comes back from
    // ToValueArray as 1.
    for (size_t i = 0; i < values.m_BoolValues.size(); ++i)
        record->m_BoolValues[i] = values.m_BoolValues[i] != 0;
    return record;
}

namespace animation
{
namespace
{
void DestroyValueArrayRecord(ValueArrayRecord* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    // The array blocks are reached through the record, so its own block must go last.
    allocator.Deallocate(record->m_PositionValues.data());
    allocator.Deallocate(record->m_QuaternionValues.data());
    allocator.Deallocate(record->m_ScaleValues.data());
    allocator.Deallocate(record->m_FloatValues.data());
    allocator.Deallocate(record->m_IntValues.data());
    allocator.Deallocate(record->m_BoolValues.data());
    allocator.Deallocate(record);
}
} // namespace

// Layers and machines are referenced, while parameters and defaults are copied. The caller may
// therefore drop values and defaultValues afterwards, but not the records behind the two pointer
// arrays.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount,
                                             statemachine::StateMachineConstant* const* stateMachines,
                                             const ValueArrayConstant* values, const ValueArrayRecord* defaultValues,
                                             memory::Allocator& allocator)
{
    ControllerConstant* constant = memory::NewRecord<ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    if (!constant->m_LayerArray.Point(allocator, std::span<LayerConstant* const>(layers, layerCount)) ||
        !constant->m_StateMachineArray.Point(
            allocator, std::span<statemachine::StateMachineConstant* const>(stateMachines, stateMachineCount)))
    {
        // A half-built constant can be passed here because sub-records not yet made are still
        // null, and the caller's layers and machines are not touched.
        DestroyControllerConstant(constant, allocator);
        return nullptr;
    }
    // Null values produce an empty table rather than a null one, so a constant returned from here
    // passes the validator's parameter table test.
    if (!constant->m_Values.Assign(allocator, values != nullptr
                                                  ? std::span<const velkran::ValueConstant>(values->m_ValueArray)
                                                  : std::span<ValueConstant>()))
    {
        DestroyControllerConstant(constant, allocator);
        return nullptr;
    }
    // Going through the live form gives the constant a record of its own, independent of the
    // source's blocks. Null defaults leave the pointer null.
    if (defaultValues != nullptr && !constant->m_DefaultValues.Assign(allocator, ToValueArray(defaultValues)))
    {
        DestroyControllerConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Only the slot arrays that point to the layers and machines are returned; the records
    // themselves belong to whoever supplied them.
    allocator.Deallocate(constant->m_LayerArray.Slots());
    allocator.Deallocate(constant->m_StateMachineArray.Slots());
    DestroyValueArrayConstant(constant->m_Values.get(), allocator);
    DestroyValueArrayRecord(constant->m_DefaultValues.Get(), allocator);
    // Comes after the sub-records are released, since they are found through the constant's
    // members.
    constant->~ControllerConstant();
    allocator.Deallocate(constant);
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, memory::Allocator& allocator)
{
    LayerConstant* layer = memory::NewRecord<LayerConstant>(allocator);
    if (layer == nullptr)
        return nullptr;
    // Neither index is checked here; IsValidControllerConstant can judge them only once the layer
    // sits beside its machines.
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator)
{
    // Returns the layer's own block only; a skeleton mask attached to it is not followed.
    allocator.Deallocate(layer);
}

namespace
{
// The one machine of a custom controller: its state, tree and leaf, each a record of the allocator.
statemachine::StateMachineConstant* CreateSingleClipMachine(uint32_t nameHash, memory::Allocator& allocator)
{
    auto* node = memory::NewRecord<BlendTreeNodeConstant>(allocator);
    auto* tree = memory::NewRecord<BlendTreeConstant>(allocator);
    auto* state = memory::NewRecord<statemachine::StateConstant>(allocator);
    auto* machine = memory::NewRecord<statemachine::StateMachineConstant>(allocator);
    if (node == nullptr || tree == nullptr || state == nullptr || machine == nullptr)
        return nullptr;
    // The single leaf plays the first clip, and a divisor of 1 leaves its speed unchanged.
    node->m_ClipID = 0;
    node->m_Duration = 1.0f;
    BlendTreeNodeConstant* nodes[] = {node};
    BlendTreeConstant* trees[] = {tree};
    statemachine::StateConstant* states[] = {state};
    // The index array {0} gives one motion set whose motion is tree 0. That agrees with the
    // machine's default motion set count of 1 and default state of 0, which are left as they are.
    if (!tree->m_NodeArray.Point(allocator, nodes) || !state->m_BlendTreeConstantIndexArray.Assign(allocator, {0}) ||
        !state->m_BlendTreeConstantArray.Point(allocator, trees) ||
        !machine->m_StateConstantArray.Point(allocator, states))
        return nullptr;
    // One hash serves as name, path and full path, so the state has the same identity in all three
    // fields.
    state->m_NameID = state->m_PathID = state->m_FullPathID = nameHash;
    state->m_IKOnFeet = true;
    return machine;
}
} // namespace

ControllerConstant* BuildCustomController(uint32_t nameHash, const ControllerConstant* source,
                                          memory::Allocator& allocator)
{
    statemachine::StateMachineConstant* machine = CreateSingleClipMachine(nameHash, allocator);
    // A failed machine leaves layer null as well, so the single test below covers both
    // allocations. The layer uses machine 0 and motion set 0, the only ones there are.
    LayerConstant* layer = machine != nullptr ? CreateLayerConstant(0, 0, allocator) : nullptr;
    if (layer == nullptr)
        return nullptr;
    // The whole body: all 66 bits of the human mask.
    layer->m_BodyMask[0] = layer->m_BodyMask[1] = 0xFFFFFFFFu;
    // The two full words cover bits 0 to 63; 0x3 adds bits 64 and 65 and leaves the unused upper
    // bits clear.
    layer->m_BodyMask[2] = 0x3u;
    return CreateControllerConstant(1, &layer, 1, &machine, source != nullptr ? source->m_Values.get() : nullptr,
                                    source != nullptr ? source->m_DefaultValues.Get() : nullptr, allocator);
}

// Meant for controllers from BuildCustomController, since it also frees the layer and machine
// records. DestroyControllerConstant alone leaves those to their owner.
void DestroyCustomController(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Every record below the constant came from the allocator when it was built.
    if (constant->m_StateMachineArray.size() == 1 && constant->m_LayerArray.size() == 1)
    {
        statemachine::StateMachineConstant& machine = constant->m_StateMachineArray[0];
        for (statemachine::StateConstant& state : machine.m_StateConstantArray)
        {
            for (BlendTreeConstant& tree : state.m_BlendTreeConstantArray)
            {
                // Records are freed from the leaves upward. The loops step through the slot
                // arrays, not the freed records, so each slot array has to outlive its loop and is
                // returned just after it.
                for (BlendTreeNodeConstant& node : tree.m_NodeArray)
                    allocator.Deallocate(&node);
                allocator.Deallocate(tree.m_NodeArray.Slots());
                allocator.Deallocate(&tree);
            }
            allocator.Deallocate(state.m_BlendTreeConstantArray.Slots());
            allocator.Deallocate(state.m_BlendTreeConstantIndexArray.data());
            allocator.Deallocate(&state);
        }
        allocator.Deallocate(machine.m_StateConstantArray.Slots());
        allocator.Deallocate(&machine);
        DestroyLayerConstant(&constant->m_LayerArray[0], allocator);
    }
    // Releases what remains: the two top slot arrays, the parameter copies and the constant.
    DestroyControllerConstant(constant, allocator);
}
ControllerConstant* CloneControllerConstant(const ControllerConstant& source, memory::Allocator& allocator,
                                            bool fillSubRecords)
{
    // This first copy is shallow and still refers to the source's blocks; the cloner then replaces
    // those references with blocks from allocator.
    ControllerConstant* copy = memory::NewRecord<ControllerConstant>(allocator, source);
    if (copy == nullptr)
        return nullptr;
    ControllerCloner cloner{allocator, fillSubRecords};
    cloner.Clone(*copy);
    // The cloner carries on after a failed allocation and leaves ok false, so one test at the end
    // covers the whole tree.
    if (cloner.ok)
        return copy;
    copy->~ControllerConstant();
    return nullptr;
}
} // namespace animation
} // namespace velkran
