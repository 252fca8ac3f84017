/*
 * Builds, frees and serialises the state that a controller evaluation works on. The Create
 * functions size their records from a ControllerConstant, and when an allocation fails they hand
 * back null after releasing what they had built. Live state becomes one contiguous block by either
 * of two routes: a generic blob transfer over temporary records, or a direct writer that first
 * computes every offset and then fills the block in place. Both routes have to agree on the
 * layout, and reading a block back relies on the same records. Links inside a block are offset
 * pointers, so a whole block can be moved with one memcpy and still be read.
 */
#include "Runtime/Animation/Velkran/ControllerMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace velkran
{
namespace
{
// The image records point into the live state where it lies; the blob writer copies each target
// into the block as it reaches the pointer.
template<class T>
void PointArray(OffsetPtr<T>& pointer, uint32_t& count, T* data, size_t size)
{
    count = uint32_t(size);
    // An empty vector may return a non-null data(), so the pointer is forced to null to keep empty
    // arrays alike in every record.
    pointer.Set(size != 0 ? data : nullptr);
}

// The plain members, from m_CurrentStateIndex to m_ResetPlayableGraph, lie without padding: one move.
void CopyMachineValues(const statemachine::StateMachineMemory& from, statemachine::StateMachineMemory& to)
{
    using statemachine::StateMachineMemory;
    // From the start of the first index to the end of the last flag. The asserts in
    // ZeroMachinePadding fix this run at 18 * 4 + 7 = 79 bytes. A member added outside the run
    // would not be copied.
    constexpr size_t kLength = offsetof(StateMachineMemory, m_ResetPlayableGraph) -
                               offsetof(StateMachineMemory, m_CurrentStateIndex) + sizeof(bool);
    // The weight array lies before the run, so the target keeps its own count and pointer and the
    // caller must handle the weights itself.
    memcpy(&to.m_CurrentStateIndex, &from.m_CurrentStateIndex, kLength);
}

// The live three-lane and quaternion sections as four-lane values (a zero fourth lane).
struct ValueLanes
{
    std::vector<math::float4> positions, quaternions, scales;
};

// The caller has to keep the result alive for as long as any record points into its vectors.
ValueLanes LanesOf(const ValueArray& values)
{
    ValueLanes lanes;
    for (const Vector3f& p : values.m_PositionValues)
        lanes.positions.push_back(math::float4{p.x, p.y, p.z, 0.0f});
    for (const Quaternionf& q : values.m_QuaternionValues)
        lanes.quaternions.push_back(math::float4{q.x, q.y, q.z, q.w});
    for (const Vector3f& s : values.m_ScaleValues)
        lanes.scales.push_back(math::float4{s.x, s.y, s.z, 0.0f});
    return lanes;
}

template<class T>
std::span<const T> SectionOf(const OffsetPtr<T>& pointer, uint32_t count)
{
    // A null pointer gives an empty span whatever the count says, so readers can loop over the
    // result without a test of their own.
    const T* data = pointer.Get();
    return data != nullptr ? std::span<const T>(data, count) : std::span<const T>();
}

// The image laid out directly (the layout the blob writer gives the records, which a test holds
// it to): every offset is known from the counts, so each record is written once where it lies.
class ImageLayout
{
public:
    // Offset from the start of the block and length, both in bytes.
    struct Gap
    {
        uint32_t at, length;
    };
    // Reserves the next aligned range and returns its offset. The alignment must be a power of
    // two, as the mask depends on it. With 52 bytes used and an alignment of 16, (52 + 15) & ~15
    // gives 64, and the gap {52, 12} is noted.
    size_t Place(size_t size, size_t alignment)
    {
        const size_t at = (m_Size + alignment - 1) & ~(alignment - 1);
        // Only real padding takes a slot. The index is not tested here, so any further record
        // placed in the image has to be counted against the 12 slots.
        if (at != m_Size)
            m_Gaps[m_GapCount++] = Gap{uint32_t(m_Size), uint32_t(at - m_Size)};
        m_Size = at + size;
        return at;
    }
    // An empty array takes no room (and no alignment).
    size_t PlaceArray(size_t count, size_t elementSize, size_t alignment)
    {
        // The 0 returned for an empty array is not a place to write, since the leading record lies
        // there. Callers check the count before using the offset.
        return count != 0 ? Place(count * elementSize, alignment) : 0;
    }
    size_t Size() const { return m_Size; }
    // The alignment padding between the records placed so far (each under 16 bytes).
    std::span<const Gap> Gaps() const { return std::span<const Gap>(m_Gaps, m_GapCount); }

private:
    size_t m_Size = 0;
    // One gap at most per record placed: the image places at most 11.
    Gap m_Gaps[12];
    size_t m_GapCount = 0;
};

// size bytes, from Width to 2 Width of them, as two overlapping moves of Width (both read first).
template<size_t Width>
void CopyOverlapping(uint8_t* to, const uint8_t* from, size_t size)
{
    // For 20 bytes with a Width of 16, head holds bytes 0 to 15 and tail bytes 4 to 19. Bytes 4 to
    // 15 are written twice with the same values.
    uint8_t head[Width], tail[Width];
    memcpy(head, from, Width);
    memcpy(tail, from + size - Width, Width);
    memcpy(to, head, Width);
    memcpy(to + size - Width, tail, Width);
}

// Copies of the image's short runs (a few weights, values or flags) without a library call.
void CopyBytes(void* target, const void* source, size_t size)
{
    auto* to = static_cast<uint8_t*>(target);
    const auto* from = static_cast<const uint8_t*>(source);
    // Each branch must keep size between Width and 2 Width: 16 to 32, 8 to 15, then 4 to 7. A size
    // above the upper bound would leave the middle uncopied, one below the lower bound would read
    // outside the source.
    if (size > 32)
        memcpy(to, from, size);
    else if (size >= 16)
        CopyOverlapping<16>(to, from, size);
    else if (size >= 8)
        CopyOverlapping<8>(to, from, size);
    else if (size >= 4)
        CopyOverlapping<4>(to, from, size);
    else
    {
        // Handles 0 to 3 bytes; a size of 0 touches neither pointer.
        for (size_t i = 0; i < size; ++i)
            to[i] = from[i];
    }
}

// A padding run of under 16 bytes, zeroed.
void ZeroGap(uint8_t* at, size_t length)
{
    const uint64_t zero = 0;
    // The two moves meet or overlap for 8 to 15 bytes: a gap of 12 is cleared as bytes 0 to 7 and
    // 4 to 11. Beyond 16 the middle would keep its old content.
    if (length >= 8)
    {
        memcpy(at, &zero, 8);
        memcpy(at + length - 8, &zero, 8);
    }
    else if (length >= 4)
    {
        memcpy(at, &zero, 4);
        memcpy(at + length - 4, &zero, 4);
    }
    else
    {
        for (size_t i = 0; i < length; ++i)
            at[i] = 0;
    }
}

// FillArray picks between the two overloads by the element type of its source.
void LanesInto(const Vector3f& v, math::float4& lanes)
{
    lanes.x = v.x;
    lanes.y = v.y;
    lanes.z = v.z;
    // The block is not cleared beforehand, so the spare lane has to be written or the image would
    // hold indeterminate bytes.
    lanes.w = 0.0f;
}

void LanesInto(const Quaternionf& q, math::float4& lanes)
{
    lanes.x = q.x;
    lanes.y = q.y;
    lanes.z = q.z;
    lanes.w = q.w;
}
template<class T>
T* RecordAt(uint8_t* base, size_t offset)
{
    // Offsets are aligned relative to the block start, so the result is only as well aligned as
    // base itself.
    return reinterpret_cast<T*>(base + offset);
}

// Points an array pair of a placed record at the elements placed at offset, copying them there.
template<class T, class Source>
void FillArray(uint8_t* base, OffsetPtr<T>& pointer, uint32_t& count, size_t offset, std::span<const Source> source)
{
    // Count and pointer must already be zero in the record when the source is empty, because only
    // the count is written in that case and the pointer is left as it was.
    count = uint32_t(source.size());
    if (source.empty())
        return;
    T* target = RecordAt<T>(base, offset);
    pointer.Set(target);
    // Floats, ints and bool bytes have the same type on both sides and move as raw bytes. Vectors
    // and quaternions differ in type from the four-lane target and are widened one by one.
    if constexpr (std::is_same_v<T, Source>)
        CopyBytes(target, source.data(), source.size() * sizeof(T));
    else
    {
        for (size_t i = 0; i < source.size(); ++i)
            LanesInto(source[i], target[i]);
    }
}

// A machine record written in place leaves two runs unwritten, zeroed here: after the count (up to
// the weights pointer) and after the last flag. Every member between lies without padding.
void ZeroMachinePadding(statemachine::StateMachineMemory& image)
{
    using Image = statemachine::StateMachineMemory;
    constexpr size_t kWeights = offsetof(Image, m_MotionSetAutoWeightArray);
    // The count fills bytes 0 to 3 and the pointer starts at byte 8, so bytes 4 to 7 are the first
    // run to clear.
    constexpr size_t kCountEnd = kWeights + sizeof(uint32_t);
    constexpr size_t kPointer = kWeights + offsetof(memory::OffsetArray<float>, m_Data);
    constexpr size_t kFlagsEnd = offsetof(Image, m_ResetPlayableGraph) + sizeof(bool);
    // These asserts turn a changed record layout into a build error. Without them a new or moved
    // member could be left unwritten in the image, or be overwritten with zeros.
    static_assert(kWeights == 0 && kPointer == 8);
    static_assert(offsetof(Image, m_CurrentStateIndex) == kPointer + sizeof(OffsetPtr<float>));
    // Equal to the 79 bytes CopyMachineValues moves, which also proves that no padding hides
    // between the members it copies.
    static_assert(kFlagsEnd - offsetof(Image, m_CurrentStateIndex) == 18 * sizeof(uint32_t) + 7 * sizeof(bool));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&image);
    memset(bytes + kCountEnd, 0, kPointer - kCountEnd);
    memset(bytes + kFlagsEnd, 0, sizeof(Image) - kFlagsEnd);
}

// A machine's few weights without a library call: counts of 2 to 4 as two overlapping 8-byte moves.
void CopyFloats(float* target, const float* source, size_t count)
{
    // Returns before touching source, which may be null when a machine has no weights.
    if (count == 0)
        return;
    if (count == 1)
        *target = *source;
    else if (count <= 4)
    {
        // With 3 floats the first move carries floats 0 and 1 and the second floats 1 and 2. With
        // 2 both moves are the same, with 4 they just meet.
        memcpy(target, source, 8);
        memcpy(target + count - 2, source + count - 2, 8);
    }
    else
        memcpy(target, source, count * sizeof(float));
}

} // namespace

namespace
{
// The sections of a value array made for a parameter table: a section per type, as many values as
// the table has of it, and at least one past the highest slot its entries name (bools and triggers
// share one).
struct ValueImageLayout
{
    // Both arrays are indexed by section: positions, quaternions, scales, floats, ints, then the
    // shared byte section. An offset in at means something only where the count is not zero.
    size_t counts[6] = {};
    size_t at[6] = {};
    size_t size = 0;
};

// Sizing and creation both go through this function, so the size reported always matches the block
// allocated. A null table gives a layout of the bare record.
ValueImageLayout LayOutValueArrayImage(const ValueArrayConstant* constant)
{
    // Indexed by the entry's type; 6 marks a type that has no section. Types 4 and 9 both lead to
    // section 5, the shared one.
    static constexpr uint32_t kSectionOf[kLastType + 1] = {6, 3, 6, 4, 5, 6, 0, 1, 2, 5, 6};
    // Element sizes, which also serve as the alignments below, capped at 16 to match the block's
    // own alignment.
    static constexpr size_t kWidth[6] = {sizeof(math::float4), sizeof(math::float4), sizeof(math::float4),
                                         sizeof(float),        sizeof(int32_t),      1};
    ValueImageLayout layout;
    size_t slots[6] = {};
    if (constant != nullptr)
    {
        for (const ValueConstant& entry : std::span<const ValueConstant>(constant->m_ValueArray))
        {
            // The range test comes first so that an unknown type is skipped instead of indexing
            // past the table.
            const uint32_t section = entry.m_Type <= kLastType ? kSectionOf[entry.m_Type] : 6;
            if (section == 6)
                continue;
            ++layout.counts[section];
            // The index is widened before one is added, so the sum is formed in size_t.
            slots[section] = std::max<size_t>(slots[section], size_t(entry.m_Index) + 1);
        }
    }
    // The larger of the two demands wins. Two floats at slots 0 and 5 give a count of 2 but need 6
    // slots, so 6 are laid out; three entries sharing slots 0 and 1 still get 3.
    for (size_t section = 0; section < 6; ++section)
        layout.counts[section] = std::max(layout.counts[section], slots[section]);
    ImageLayout image;
    // The record goes first, at offset 0, so the block's address is also the record's address.
    image.Place(sizeof(ValueArrayImage), alignof(ValueArrayImage));
    for (size_t section = 0; section < 6; ++section)
        layout.at[section] =
            image.PlaceArray(layout.counts[section], kWidth[section], std::min<size_t>(kWidth[section], 16));
    layout.size = image.Size();
    return layout;
}
} // namespace

size_t ValueArrayImageSize(const ValueArrayConstant* constant)
{
    return LayOutValueArrayImage(constant).size;
}

ValueArrayImage* CreateValueArrayImage(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    const ValueImageLayout layout = LayOutValueArrayImage(constant);
    // Record and sections share one allocation, which is why DestroyValueArrayImage needs a single
    // Deallocate. The alignment of 16 makes the four-lane sections aligned too.
    uint8_t* base = static_cast<uint8_t*>(allocator.Allocate(layout.size, 16));
    if (base == nullptr)
        return nullptr;
    // Gives positions, floats, ints and bools their starting value of zero, so only quaternions
    // and scales need a loop below.
    memset(base, 0, layout.size);
    ValueArrayImage* values = new (base) ValueArrayImage();
    // Points a section at its offset. An empty section is skipped, as its offset of 0 would make
    // it point at the record itself.
    const auto point = [&](auto& pointer, uint32_t& count, size_t at, size_t size)
    {
        count = uint32_t(size);
        if (size != 0)
            pointer.Set(RecordAt<typename std::remove_reference_t<decltype(pointer)>::value_type>(base, at));
    };
    point(values->m_PositionValues, values->m_PositionCount, layout.at[0], layout.counts[0]);
    point(values->m_QuaternionValues, values->m_QuaternionCount, layout.at[1], layout.counts[1]);
    point(values->m_ScaleValues, values->m_ScaleCount, layout.at[2], layout.counts[2]);
    point(values->m_FloatValues, values->m_FloatCount, layout.at[3], layout.counts[3]);
    point(values->m_IntValues, values->m_IntCount, layout.at[4], layout.counts[4]);
    point(values->m_BoolValues, values->m_BoolCount, layout.at[5], layout.counts[5]);
    // The identity rotation, since an all-zero quaternion is not a rotation.
    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        values->m_QuaternionValues[i] = math::float4{0.0f, 0.0f, 0.0f, 1.0f};
    // Unit scale; the fourth lane stays zero as in every widened vector.
    for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
        values->m_ScaleValues[i] = math::float4{1.0f, 1.0f, 1.0f, 0.0f};
    return values;
}

void CopyValueArrayRecord(const ValueArrayRecord& source, ValueArrayImage& target)
{
    const auto copy = [](const auto& from, auto* to, uint32_t count, auto convert)
    {
        // Copies only what both sides have. With 3 source values and 5 slots, slots 3 and 4 keep
        // the value they had; surplus source values are dropped.
        const size_t n = std::min<size_t>(from.size(), count);
        for (size_t i = 0; i < n; ++i)
            to[i] = convert(from.data()[i]);
    };
    const auto lanes = [](const math::float3& v) { return math::float4{v.x, v.y, v.z, 0.0f}; };
    const auto same = [](const auto& v) { return v; };
    copy(source.m_PositionValues, target.m_PositionValues.Get(), target.m_PositionCount, lanes);
    copy(source.m_QuaternionValues, target.m_QuaternionValues.Get(), target.m_QuaternionCount, same);
    copy(source.m_ScaleValues, target.m_ScaleValues.Get(), target.m_ScaleCount, lanes);
    copy(source.m_FloatValues, target.m_FloatValues.Get(), target.m_FloatCount, same);
    copy(source.m_IntValues, target.m_IntValues.Get(), target.m_IntCount, same);
    // Flags are stored as bytes, so each becomes exactly 0 or 1.
    copy(source.m_BoolValues, target.m_BoolValues.Get(), target.m_BoolCount,
         [](bool flag) { return uint8_t(flag ? 1 : 0); });
}

void DestroyValueArrayImage(ValueArrayImage* values, memory::Allocator& allocator)
{
    allocator.Deallocate(values);
}

namespace statemachine
{
// Both machines must already own their weight arrays: nothing is allocated or resized, and the
// target's count does not change.
void CopyStateMachineMemory(const StateMachineMemory& from, StateMachineMemory& to)
{
    CopyMachineValues(from, to);
    // With 4 weights in the source and 3 in the target, the first 3 are copied. When the target is
    // longer, its remaining weights are left as they were.
    const size_t count = std::min(from.m_MotionSetAutoWeightArray.size(), to.m_MotionSetAutoWeightArray.size());
    if (count != 0)
        memcpy(to.m_MotionSetAutoWeightArray.data(), from.m_MotionSetAutoWeightArray.data(), count * sizeof(float));
}
} // namespace statemachine

namespace animation
{
ControllerInput* CreateControllerInput(const ControllerConstant& constant, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ControllerInput), 8);
    if (block == nullptr)
        return nullptr;
    ControllerInput* input = new (block) ControllerInput();
    const size_t layers = constant.m_LayerArray.size();
    if (layers != 0)
    {
        using statemachine::GotoStateRequest;
        // The trivial destructor lets DestroyControllerInput release the request array without
        // running through its elements.
        static_assert(alignof(GotoStateRequest) == 4 && std::is_trivially_destructible_v<GotoStateRequest>);
        void* requests = allocator.Allocate(layers * sizeof(GotoStateRequest), alignof(GotoStateRequest));
        if (requests == nullptr)
        {
            // Nothing but the input block exists at this point, so freeing it leaves no allocation
            // behind.
            allocator.Deallocate(input);
            return nullptr;
        }
        input->m_GotoStateArray = static_cast<GotoStateRequest*>(requests);
        for (size_t layer = 0; layer < layers; ++layer)
            new (&input->m_GotoStateArray[layer]) GotoStateRequest();
    }
    return input;
}

void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    // The array goes first because its pointer is read from the input block.
    allocator.Deallocate(input->m_GotoStateArray);
    allocator.Deallocate(input);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ControllerWorkspace), 8);
    if (block == nullptr)
        return nullptr;
    ControllerWorkspace* workspace = new (block) ControllerWorkspace();
    // Cleans up a half-built workspace. It works because each pointer and count is stored only
    // after its allocation has succeeded.
    const auto refused = [&]
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    };
    const uint32_t machines = uint32_t(constant.m_StateMachineArray.size());
    if (machines != 0)
    {
        void* pointers = allocator.Allocate(machines * sizeof(statemachine::StateMachineOutput*), 8);
        if (pointers == nullptr)
            return refused();
        workspace->m_StateMachineOutput = static_cast<statemachine::StateMachineOutput**>(pointers);
        // Entries must be null before the count is set: if the output for machine 2 cannot be
        // allocated, the destroy loop frees machines 0 and 1 and skips the rest.
        memset(pointers, 0, machines * sizeof(statemachine::StateMachineOutput*));
        workspace->m_StateMachineCount = machines;
    }
    uint32_t motionSets = 0;
    for (uint32_t machine = 0; machine < machines; ++machine)
    {
        const statemachine::StateMachineConstant& stateMachine = constant.m_StateMachineArray[machine];
        // One buffer serves all machines, so it takes the largest count and not the sum: 2, 5 and
        // 3 motion sets need 5 weights.
        motionSets = std::max(motionSets, stateMachine.m_MotionSetCount);
        void* output =
            allocator.Allocate(sizeof(statemachine::StateMachineOutput), alignof(statemachine::StateMachineOutput));
        if (output == nullptr)
            return refused();
        workspace->m_StateMachineOutput[machine] = new (output) statemachine::StateMachineOutput();
        statemachine::PrepareStateMachineOutput(stateMachine, *workspace->m_StateMachineOutput[machine]);
    }
    if (motionSets != 0)
    {
        void* weights = allocator.Allocate(motionSets * sizeof(float), 4);
        if (weights == nullptr)
            return refused();
        workspace->m_MotionSetWeights = static_cast<float*>(weights);
        memset(weights, 0, motionSets * sizeof(float));
        workspace->m_MotionSetWeightCount = motionSets;
    }
    uint32_t triggers = 0;
    if (const ValueArrayConstant* parameters = constant.m_Values.get())
    {
        for (uint32_t i = 0; i < parameters->m_ValueArray.m_Count; ++i)
        {
            const uint32_t type = parameters->m_ValueArray[i].m_Type;
            // Bools count as well as triggers, because both types live in the same section of the
            // value array.
            triggers += type == kBoolType || type == kTriggerType ? 1 : 0;
        }
    }
    if (triggers != 0)
    {
        void* bytes = allocator.Allocate(triggers, 1);
        if (bytes == nullptr)
            return refused();
        workspace->m_TriggerConsumed = static_cast<uint8_t*>(bytes);
        memset(bytes, 0, triggers);
        workspace->m_TriggerConsumedCount = triggers;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The table may still be null when creation stopped early or the controller has no machines.
    for (uint32_t machine = 0; workspace->m_StateMachineOutput != nullptr && machine < workspace->m_StateMachineCount;
         ++machine)
    {
        statemachine::StateMachineOutput* output = workspace->m_StateMachineOutput[machine];
        if (output == nullptr)
            continue;
        // The output was made with placement new, so its destructor has to be called by hand
        // before the raw memory is returned.
        output->~StateMachineOutput();
        allocator.Deallocate(output);
    }
    allocator.Deallocate(workspace->m_MotionSetWeights);
    allocator.Deallocate(workspace->m_TriggerConsumed);
    // Freed after the loop, which still reads the outputs through this table.
    allocator.Deallocate(workspace->m_StateMachineOutput);
    workspace->~ControllerWorkspace();
    allocator.Deallocate(workspace);
}

// Gives every piece its own allocation, so the result belongs to DestroyControllerMemory.
// CreateControllerMemoryImage builds the single-block form from it.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ControllerMemory), alignof(ControllerMemory));
    if (block == nullptr)
        return nullptr;
    ControllerMemory* memory = new (block) ControllerMemory();
    // Lets the ordinary destroy function undo a partial build, so each piece must be linked into
    // memory as soon as it exists.
    const auto refused = [&]
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    };
    using MachinePointer = OffsetPtr<statemachine::StateMachineMemory>;
    const uint32_t machines = uint32_t(constant.m_StateMachineArray.size());
    const uint32_t layers = uint32_t(constant.m_LayerArray.size());
    if (machines != 0)
    {
        void* pointers = allocator.Allocate(machines * sizeof(MachinePointer), alignof(MachinePointer));
        if (pointers == nullptr)
            return refused();
        MachinePointer* entries = static_cast<MachinePointer*>(pointers);
        // Every entry is constructed before the count is published, as a later failure makes
        // DestroyControllerMemory read all of them, including machines not created yet.
        for (uint32_t machine = 0; machine < machines; ++machine)
            new (&entries[machine]) MachinePointer();
        memory->m_StateMachineMemory.Set(entries);
        memory->m_StateMachineCount = machines;
    }
    if (layers != 0)
    {
        void* weights = allocator.Allocate(layers * sizeof(float), alignof(float));
        if (weights == nullptr)
            return refused();
        float* entries = static_cast<float*>(weights);
        for (uint32_t layer = 0; layer < layers; ++layer)
            entries[layer] = constant.m_LayerArray[layer].m_DefaultWeight;
        memory->m_LayerWeights.Set(entries);
        memory->m_LayerCount = layers;
    }
    // A controller without a parameter table still gets a value array, with empty sections, so
    // m_Values is set in every memory returned from here.
    ValueArrayImage* values = CreateValueArrayImage(constant.m_Values.get(), allocator);
    if (values == nullptr)
        return refused();
    memory->m_Values.Set(values);
    // Runs after creation so that the defaults replace the zero, identity and unit values; slots
    // the defaults do not cover keep those.
    if (const ValueArrayRecord* defaults = constant.m_DefaultValues.Get())
        CopyValueArrayRecord(*defaults, *values);
    for (uint32_t machine = 0; machine < machines; ++machine)
    {
        statemachine::StateMachineMemory* created =
            statemachine::CreateStateMachineMemory(constant.m_StateMachineArray[machine], allocator);
        if (created == nullptr)
            return refused();
        // Stored inside the loop, so that a failure on the next machine still finds and frees this
        // one.
        memory->m_StateMachineMemory[machine].Set(created);
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (OffsetPtr<statemachine::StateMachineMemory>* pointers = memory->m_StateMachineMemory.Get())
    {
        // The machines go before the pointer array, since they can be reached only through it.
        for (uint32_t machine = 0; machine < memory->m_StateMachineCount; ++machine)
            statemachine::DestroyStateMachineMemory(pointers[machine].Get(), allocator);
    }
    DestroyValueArrayImage(memory->m_Values.Get(), allocator);
    allocator.Deallocate(memory->m_LayerWeights.Get());
    allocator.Deallocate(memory->m_StateMachineMemory.Get());
    memory->~ControllerMemory();
    allocator.Deallocate(memory);
}

// Returns one block that is released with one Deallocate. It must not go to
// DestroyControllerMemory, which would free inner records that are not allocations of their own.
ControllerMemory* CreateControllerMemoryImage(const ControllerConstant& constant, memory::Allocator& allocator,
                                              size_t& size)
{
    // Cleared up front so that every failing return reports a size of 0.
    size = 0;
    ControllerMemory* pieces = CreateControllerMemory(constant, allocator);
    if (pieces == nullptr)
        return nullptr;
    // The inner scope ends the writer's life before the blob is read.
    BlobWrite::container blob;
    {
        BlobWrite writer(blob, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
        writer.SetReduceCopy(false);
        writer.Transfer(*pieces, kTransferNameIdentifierBase);
    }
    // The blob now holds copies of everything, so the pieces can go before the final block is
    // requested.
    DestroyControllerMemory(pieces, allocator);
    void* block = blob.size() != 0 ? allocator.Allocate(blob.size(), 16) : nullptr;
    if (block == nullptr)
        return nullptr;
    memcpy(block, blob.data(), blob.size());
    size = blob.size();
    return static_cast<ControllerMemory*>(block);
}

void WriteControllerMemoryBlobByTransfer(const ControllerMemoryState& state, BlobWrite::container& out)
{
    // Copies of the records point where the originals do: the blob writer copies each target.
    std::vector<statemachine::StateMachineMemory> machines(state.m_StateMachines.begin(), state.m_StateMachines.end());
    // Sized once and not grown afterwards, like machines: the entries are linked by address, and a
    // reallocation would break the links.
    std::vector<OffsetPtr<statemachine::StateMachineMemory>> pointers(machines.size());
    for (size_t i = 0; i < machines.size(); ++i)
        pointers[i].Set(&machines[i]);

    // Declared outside the branch because values points into these vectors until the transfer at
    // the end has run.
    ValueLanes lanes;
    ValueArrayImage values;
    if (const ValueArray* live = state.m_Values)
    {
        lanes = LanesOf(*live);
        PointArray(values.m_PositionValues, values.m_PositionCount, lanes.positions.data(), lanes.positions.size());
        PointArray(values.m_QuaternionValues, values.m_QuaternionCount, lanes.quaternions.data(),
                   lanes.quaternions.size());
        PointArray(values.m_ScaleValues, values.m_ScaleCount, lanes.scales.data(), lanes.scales.size());
        // The image record holds pointers to non-const elements, hence the cast; nothing in this
        // function writes through them.
        PointArray(values.m_FloatValues, values.m_FloatCount, const_cast<float*>(live->m_FloatValues.data()),
                   live->m_FloatValues.size());
        PointArray(values.m_IntValues, values.m_IntCount, const_cast<int32_t*>(live->m_IntValues.data()),
                   live->m_IntValues.size());
        PointArray(values.m_BoolValues, values.m_BoolCount, const_cast<uint8_t*>(live->m_BoolValues.data()),
                   live->m_BoolValues.size());
    }

    ControllerMemory memory;
    PointArray(memory.m_StateMachineMemory, memory.m_StateMachineCount, pointers.data(), pointers.size());
    PointArray(memory.m_LayerWeights, memory.m_LayerCount, const_cast<float*>(state.m_LayerWeights.data()),
               state.m_LayerWeights.size());
    // Without live values the pointer stays null, which ReadControllerMemoryBlob tells apart from
    // a value array whose sections are empty.
    memory.m_Values.Set(state.m_Values != nullptr ? &values : nullptr);
    memory.m_FirstEval = state.m_FirstEval;
    memory.m_InPlayback = state.m_InPlayback;

    out.clear();
    BlobWrite writer(out, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
    writer.SetReduceCopy(false);
    writer.Transfer(memory, kTransferNameIdentifierBase);
}

bool WriteControllerMemoryBlob(const ControllerMemoryState& state, BlobWrite::container& out)
{
    out.clear();
    return WriteControllerMemoryImage(
        state,
        [](void* context, size_t size) -> void*
        {
            auto& container = *static_cast<BlobWrite::container*>(context);
            // The new bytes are indeterminate, so the image writer has to account for every one,
            // padding included. A failed resize becomes null and makes the write return false.
            return container.resize_uninitialized(size) ? container.data() : nullptr;
        },
        &out);
}

// Works in two passes: the first computes all offsets, then place is called once for the full
// size, and the second pass fills the block. If place returns null the result is false and nothing
// has been written.
bool WriteControllerMemoryImage(const ControllerMemoryState& state, void* (*place)(void* context, size_t size),
                                void* context)
{
    using statemachine::StateMachineMemory;
    using MachinePointer = OffsetPtr<statemachine::StateMachineMemory>;
    // State that already carries a finished image is copied as it is, with no layout to compute.
    if (state.m_Image != nullptr)
    {
        void* block = place(context, state.m_ImageSize);
        if (block == nullptr)
            return false;
        CopyControllerMemoryImage(state, block);
        return true;
    }
    // Machine records and the pointer array sit at 8 bytes and the weights at 4, so the only padding
    // in the machine section is the 4 bytes after an odd count of weights.
    static_assert(alignof(statemachine::StateMachineMemory) == 8 && sizeof(statemachine::StateMachineMemory) % 8 == 0);
    static_assert(sizeof(ControllerMemory) % alignof(MachinePointer) == 0);
    const std::span<const statemachine::StateMachineMemory> live = state.m_StateMachines;
    ImageLayout layout;
    layout.Place(sizeof(ControllerMemory), 16);
    const size_t pointerArray = layout.PlaceArray(live.size(), sizeof(MachinePointer), 8);
    // Where the second pass starts its running offset.
    const size_t firstMachine = layout.Size();
    // Records and weights back to back, 4 bytes between an odd count of weights and the next record.
    size_t weightCount = 0, oddCounts = 0;
    // Weight counts of 3, 2 and 1 give weightCount 6 and oddCounts 2. The last machine's odd count
    // is taken off again below, leaving (6 + 1) * 4 = 28 bytes besides the three records.
    for (const statemachine::StateMachineMemory& machine : live)
    {
        const size_t count = machine.m_MotionSetAutoWeightArray.size();
        weightCount += count;
        oddCounts += count & 1;
    }
    // No machine record follows the last one, so its odd count needs no filler. Whatever comes
    // next is aligned by its own Place call.
    if (!live.empty())
        oddCounts -= live.back().m_MotionSetAutoWeightArray.size() & 1;
    // The whole machine section is placed as one run with an alignment of 1. Its size must equal
    // the distance the fill loop below advances, or the later records would overlap it or leave a
    // hole.
    layout.Place(live.size() * sizeof(statemachine::StateMachineMemory) + (weightCount + oddCounts) * sizeof(float), 1);
    const size_t weightsAt = layout.PlaceArray(state.m_LayerWeights.size(), sizeof(float), 4);
    const ValueArray* values = state.m_Values;
    size_t valuesAt = 0, sections[6] = {};
    if (values != nullptr)
    {
        valuesAt = layout.Place(sizeof(ValueArrayImage), alignof(ValueArrayImage));
        sections[0] = layout.PlaceArray(values->m_PositionValues.size(), sizeof(math::float4), 16);
        sections[1] = layout.PlaceArray(values->m_QuaternionValues.size(), sizeof(math::float4), 16);
        sections[2] = layout.PlaceArray(values->m_ScaleValues.size(), sizeof(math::float4), 16);
        sections[3] = layout.PlaceArray(values->m_FloatValues.size(), sizeof(float), 4);
        sections[4] = layout.PlaceArray(values->m_IntValues.size(), sizeof(int32_t), 4);
        sections[5] = layout.PlaceArray(values->m_BoolValues.size(), 1, 1);
    }

    // The last step that can fail; from here on the function only writes.
    uint8_t* base = static_cast<uint8_t*>(place(context, layout.Size()));
    if (base == nullptr)
        return false;
    // Zero only what the records below leave unwritten: the memory record, each machine record's
    // padding, the 4-byte gaps between machines, the value array record and the alignment gaps.
    memset(base, 0, sizeof(ControllerMemory));
    // The filler between machines is not among these gaps, as the layout knows that section only
    // as a single run. The fill loop clears it.
    for (const ImageLayout::Gap& gap : layout.Gaps())
        ZeroGap(base + gap.at, gap.length);
    ControllerMemory* memory = RecordAt<ControllerMemory>(base, 0);
    memory->m_StateMachineCount = uint32_t(live.size());
    if (!live.empty())
        memory->m_StateMachineMemory.Set(RecordAt<MachinePointer>(base, pointerArray));
    // With no machines this offset is 0 and the pointer is not used, because the loop does not
    // run.
    MachinePointer* pointers = RecordAt<MachinePointer>(base, pointerArray);
    size_t at = firstMachine;
    for (size_t i = 0; i < live.size(); ++i)
    {
        // Records are multiples of 8 bytes, so only an odd count of weights gets here: 3 weights
        // take 12 bytes and leave the offset 4 short of the next record.
        if (at % 8 != 0)
        {
            memset(base + at, 0, 4);
            at += 4;
        }
        statemachine::StateMachineMemory* machine = RecordAt<statemachine::StateMachineMemory>(base, at);
        ZeroMachinePadding(*machine);
        // Set at the entry's final place in the block, since an offset pointer depends on where it
        // lies itself.
        pointers[i].Set(machine);
        CopyMachineValues(live[i], *machine);
        at += sizeof(statemachine::StateMachineMemory);
        const memory::OffsetArray<float>& weights = live[i].m_MotionSetAutoWeightArray;
        const size_t count = weights.size();
        float* target = RecordAt<float>(base, at);
        machine->m_MotionSetAutoWeightArray.m_Count = uint32_t(count);
        // Null is written explicitly because machine records are not cleared as a whole, unlike
        // the records FillArray works on.
        machine->m_MotionSetAutoWeightArray.m_Data.Set(count != 0 ? target : nullptr);
        CopyFloats(target, weights.data(), count);
        at += count * sizeof(float);
    }
    // The count and pointer were zeroed with the memory record, as FillArray needs when there are
    // no layers.
    FillArray(base, memory->m_LayerWeights, memory->m_LayerCount, weightsAt, state.m_LayerWeights);
    if (values != nullptr)
    {
        ValueArrayImage* image = RecordAt<ValueArrayImage>(base, valuesAt);
        // Its count padding and any empty section's pointer stay zero (16-byte moves, no string op).
        static constexpr uint8_t kZeroRecord[sizeof(ValueArrayImage)] = {};
        memcpy(static_cast<void*>(image), kZeroRecord, sizeof(ValueArrayImage));
        // Skipped without live values, where the earlier clearing has already left this pointer
        // null.
        memory->m_Values.Set(image);
        FillArray(base, image->m_PositionValues, image->m_PositionCount, sections[0],
                  std::span<const Vector3f>(values->m_PositionValues));
        FillArray(base, image->m_QuaternionValues, image->m_QuaternionCount, sections[1],
                  std::span<const Quaternionf>(values->m_QuaternionValues));
        FillArray(base, image->m_ScaleValues, image->m_ScaleCount, sections[2],
                  std::span<const Vector3f>(values->m_ScaleValues));
        FillArray(base, image->m_FloatValues, image->m_FloatCount, sections[3],
                  std::span<const float>(values->m_FloatValues));
        FillArray(base, image->m_IntValues, image->m_IntCount, sections[4],
                  std::span<const int32_t>(values->m_IntValues));
        FillArray(base, image->m_BoolValues, image->m_BoolCount, sections[5],
                  std::span<const uint8_t>(values->m_BoolValues));
    }
    memory->m_FirstEval = state.m_FirstEval;
    memory->m_InPlayback = state.m_InPlayback;
    return true;
}

// Reverses the writers: sections are copied into vectors that the result owns, and the image is
// only read.
ControllerMemoryContents ReadControllerMemoryBlob(const ControllerMemory& image)
{
    ControllerMemoryContents contents;
    for (const OffsetPtr<statemachine::StateMachineMemory>& pointer :
         SectionOf(image.m_StateMachineMemory, image.m_StateMachineCount))
    {
        // A null entry becomes a default record instead of being skipped, so that positions in the
        // list still match machine indices. A copied record's weight pointer still leads into the
        // image, which has to outlive the use of those weights.
        contents.m_StateMachines.push_back(pointer.IsNull() ? statemachine::StateMachineMemory() : *pointer);
    }
    const std::span<const float> weights = SectionOf(image.m_LayerWeights, image.m_LayerCount);
    contents.m_LayerWeights.assign(weights.begin(), weights.end());
    if (const ValueArrayImage* values = image.m_Values.Get())
    {
        // Records that a value array was present, even if all its sections are empty.
        contents.m_HasValues = true;
        ValueArray& live = contents.m_Values;
        // The fourth lane is only filler for positions and scales and is dropped here; quaternions
        // use all four.
        for (const math::float4& p : SectionOf(values->m_PositionValues, values->m_PositionCount))
            live.m_PositionValues.push_back(Vector3f(p.x, p.y, p.z));
        for (const math::float4& q : SectionOf(values->m_QuaternionValues, values->m_QuaternionCount))
            live.m_QuaternionValues.push_back(Quaternionf(q.x, q.y, q.z, q.w));
        for (const math::float4& s : SectionOf(values->m_ScaleValues, values->m_ScaleCount))
            live.m_ScaleValues.push_back(Vector3f(s.x, s.y, s.z));
        const auto floats = SectionOf(values->m_FloatValues, values->m_FloatCount);
        live.m_FloatValues.assign(floats.begin(), floats.end());
        const auto ints = SectionOf(values->m_IntValues, values->m_IntCount);
        live.m_IntValues.assign(ints.begin(), ints.end());
        const auto bools = SectionOf(values->m_BoolValues, values->m_BoolCount);
        live.m_BoolValues.assign(bools.begin(), bools.end());
    }
    contents.m_FirstEval = image.m_FirstEval;
    contents.m_InPlayback = image.m_InPlayback;
    return contents;
}
} // namespace animation
} // namespace velkran
