#pragma once
// The flat value layout the evaluation core blends into: one entry per value with its identifier,
// its section (type) and its slot within that section.
//
// A ValueArrayConstant is a plain relocatable record (an offset-pointer array of its entries),
// made and freed through a velkran::memory::Allocator: inside a clip's blob, or on the heap through
// a ValueArrayConstantHolder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Animation/Velkran/OffsetArray.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Runtime/Persistence/Transfer/OffsetPtr.h"

namespace velkran
{
enum ValueType
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    kLastType = 10 // none
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kLastType;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    memory::OffsetArray<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    // Readers allocate the entries from the given allocator.
    template<class TransferFunction>
    void TransferEntries(TransferFunction& transfer, memory::Allocator* allocator)
    {
        OffsetPtrArrayTransfer<ValueConstant> entries(m_ValueArray.m_Data, m_ValueArray.m_Count, allocator);
        transfer.Transfer(entries, "m_ValueArray");
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEntries(transfer, static_cast<memory::Allocator*>(transfer.GetUserData()));
    }
};

// The allocator of constants no blob owns.
memory::Allocator& GetHeapAllocator();

// Fills an existing constant with count entries of that type, indices 0 to count - 1, identifiers
// 0 (none and a null pointer for 0). False, and an empty constant, when no block can be had.
bool SetupValueArrayConstant(ValueArrayConstant& constant, ValueType type, uint32_t count,
                             memory::Allocator& allocator);
// A new constant as SetupValueArrayConstant fills it; null when no memory can be had.
ValueArrayConstant* CreateValueArrayConstant(ValueType type, uint32_t count, memory::Allocator& allocator);
// A new constant of one entry per type: identifier 0, and as index the count of earlier entries kept
// in the same section (bools and triggers share one); a type without a section keeps index 0.
ValueArrayConstant* CreateValueArrayConstant(std::span<const ValueType> types, memory::Allocator& allocator);
// A new constant holding a copy of the entries given.
ValueArrayConstant* CreateValueArrayConstant(std::span<const ValueConstant> entries, memory::Allocator& allocator);
// A new constant holding a copy of source's first count entries (count at most source's count).
ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant& source, uint32_t count,
                                                 memory::Allocator& allocator);
// Frees the entries, then the record; null ignored.
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

// A constant owned by a record of the runtime: always one (empty at first), made through the
// given allocator (a clip's blob) or on the heap, copied entry for entry onto the heap, freed with
// its owner. Readers replace its entries.
class ValueArrayConstantHolder
{
public:
    ValueArrayConstantHolder() : ValueArrayConstantHolder(std::span<const ValueConstant>()) {}
    explicit ValueArrayConstantHolder(memory::Allocator* allocator);
    explicit ValueArrayConstantHolder(std::span<const ValueConstant> entries);
    ValueArrayConstantHolder(std::initializer_list<ValueConstant> entries)
        : ValueArrayConstantHolder(std::span<const ValueConstant>(entries.begin(), entries.size()))
    {
    }
    ValueArrayConstantHolder(const ValueArrayConstantHolder& other)
        : ValueArrayConstantHolder(std::span<const velkran::ValueConstant>(other->m_ValueArray))
    {
    }
    ValueArrayConstantHolder(ValueArrayConstantHolder&& other) noexcept;
    ValueArrayConstantHolder& operator=(const ValueArrayConstantHolder& other);
    ValueArrayConstantHolder& operator=(ValueArrayConstantHolder&& other) noexcept;
    ~ValueArrayConstantHolder();

    ValueArrayConstant* get() const { return m_Constant; }
    ValueArrayConstant* operator->() const { return m_Constant; }
    ValueArrayConstant& operator*() const { return *m_Constant; }

    // Replaces the entries (a builder's).
    void Assign(std::span<const ValueConstant> entries);
    void Assign(std::initializer_list<ValueConstant> entries)
    {
        Assign(std::span<const ValueConstant>(entries.begin(), entries.size()));
    }
    void Append(const ValueConstant& entry);

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A reader that replaced the entries (a field the safe reader lacks keeps them) frees the old ones.
        ValueConstant* previous = m_Constant->m_ValueArray.data();
        m_Constant->TransferEntries(transfer, m_Allocator);
        if (previous != nullptr && m_Constant->m_ValueArray.data() != previous)
            m_Allocator->Deallocate(previous);
    }

private:
    memory::Allocator* m_Allocator = &GetHeapAllocator();
    ValueArrayConstant* m_Constant = nullptr;
};

// The position of the first entry with that identifier; -1 when none (or no constant).
inline int FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueArray.m_Count; ++i)
    {
        if (constant->m_ValueArray[i].m_ID == id)
            return int(i);
    }
    return -1;
}
} // namespace velkran

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace velkran
{
// One section of a value array: a growable array of plain values taken from an allocator and
// given back to it. The heap's allocator serves sections made without one; a section made through
// Allocate keeps its allocator, so a graph's working values lie with the rest of its memory.
// Copying into a section reuses its storage when it is large enough (an evaluation's copies of the
// same layout allocate nothing), else grows it from the section's own allocator.
template<class T>
class ValueSection
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    ValueSection() = default;
    ValueSection(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    ValueSection(const ValueSection& other) { CopyFrom(other.m_Data, other.m_Size); }
    ValueSection(ValueSection&& other) noexcept
        : m_Data(other.m_Data), m_Size(other.m_Size), m_Capacity(other.m_Capacity), m_Allocator(other.m_Allocator)
    {
        other.m_Data = nullptr;
        other.m_Size = other.m_Capacity = 0;
    }
    ValueSection& operator=(const ValueSection& other)
    {
        if (this != &other)
            CopyFrom(other.m_Data, other.m_Size);
        return *this;
    }
    ValueSection& operator=(ValueSection&& other) noexcept
    {
        if (this == &other)
            return *this;
        Free();
        m_Data = other.m_Data;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        m_Allocator = other.m_Allocator;
        other.m_Data = nullptr;
        other.m_Size = other.m_Capacity = 0;
        return *this;
    }
    ValueSection& operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    ~ValueSection() { Free(); }

    // Exactly count copies of value from allocator, which the section keeps; false, and empty
    // (on the heap), when it refuses.
    bool Allocate(size_t count, const T& value, memory::Allocator& allocator)
    {
        Free();
        m_Allocator = &allocator;
        if (!Reserve(count))
        {
            m_Allocator = &GetHeapAllocator();
            return false;
        }
        std::uninitialized_fill_n(m_Data, count, value);
        m_Size = count;
        return true;
    }
    const memory::Allocator* GetAllocator() const { return m_Allocator; }
    // A view of count values lying in storage the section does not own (a record's that outlives
    // it): writes go there, and growth past it moves the section to the heap.
    void Borrow(T* data, size_t count)
    {
        Free();
        m_Data = data;
        m_Size = m_Capacity = count;
        m_Allocator = nullptr;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }

    void clear() { m_Size = 0; }
    void resize(size_t count) { resize(count, T()); }
    void resize(size_t count, const T& value)
    {
        Grow(count);
        if (count > m_Size)
            std::uninitialized_fill_n(m_Data + m_Size, count - m_Size, value);
        m_Size = count;
    }
    void assign(size_t count, const T& value)
    {
        m_Size = 0;
        resize(count, value);
    }
    template<class Iterator>
    requires(!std::is_integral_v<Iterator>) void assign(Iterator first, Iterator last)
    {
        const size_t count = size_t(std::distance(first, last));
        m_Size = 0;
        Grow(count);
        std::uninitialized_copy(first, last, m_Data);
        m_Size = count;
    }
    void push_back(const T& value)
    {
        const T copy = value; // value may lie in the storage that grows
        Grow(m_Size + 1);
        new (m_Data + m_Size) T(copy);
        ++m_Size;
    }
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        const T value(std::forward<Args>(args)...);
        push_back(value);
        return back();
    }

    friend bool operator==(const ValueSection& a, const ValueSection& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const ValueSection& a, const std::vector<T>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }

private:
    // The evaluation's copies between sections of one layout: one block copy, no growth.
    void CopyFrom(const T* data, size_t count)
    {
        m_Size = 0;
        Grow(count);
        if (count != 0)
            std::memcpy(static_cast<void*>(m_Data), data, count * sizeof(T));
        m_Size = count;
    }
    bool Reserve(size_t capacity)
    {
        if (capacity <= m_Capacity)
            return true;
        if (capacity > size_t(-1) / 2 / sizeof(T))
            return false;
        memory::Allocator* from = m_Allocator != nullptr ? m_Allocator : &GetHeapAllocator();
        T* data = static_cast<T*>(from->Allocate(capacity * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
        if (data == nullptr)
            return false;
        if (m_Size != 0)
            std::memcpy(static_cast<void*>(data), m_Data, m_Size * sizeof(T));
        if (m_Data != nullptr && m_Allocator != nullptr)
            m_Allocator->Deallocate(m_Data);
        m_Data = data;
        m_Capacity = capacity;
        m_Allocator = from;
        return true;
    }
    // Growth that cannot be refused, as a standard container's: a section whose allocator refuses
    // (a graph's, given a larger layout than it was made for) moves to the heap.
    void Grow(size_t count)
    {
        if (count <= m_Capacity)
            return;
        if (Reserve(std::max(count, m_Capacity * 2)) || Reserve(count))
            return;
        memory::Allocator& heap = GetHeapAllocator();
        if (m_Allocator == &heap)
            std::abort();
        T* data = static_cast<T*>(heap.Allocate(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
        if (data == nullptr)
            std::abort();
        if (m_Size != 0)
            std::memcpy(static_cast<void*>(data), m_Data, m_Size * sizeof(T));
        if (m_Data != nullptr && m_Allocator != nullptr)
            m_Allocator->Deallocate(m_Data);
        m_Data = data;
        m_Capacity = count;
        m_Allocator = &heap;
    }
    void Free()
    {
        if (m_Data != nullptr && m_Allocator != nullptr)
            m_Allocator->Deallocate(m_Data);
        if (m_Allocator == nullptr)
            m_Allocator = &GetHeapAllocator();
        m_Data = nullptr;
        m_Size = m_Capacity = 0;
    }

    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
    memory::Allocator* m_Allocator = &GetHeapAllocator();
};

// The values of a layout, one section per type.
struct ValueArray
{
    ValueSection<Vector3f> m_PositionValues;
    ValueSection<Quaternionf> m_QuaternionValues;
    ValueSection<Vector3f> m_ScaleValues;
    ValueSection<float> m_FloatValues;
    ValueSection<int32_t> m_IntValues;
    ValueSection<uint8_t> m_BoolValues; // bools and triggers, 0 or 1
};

// How many entries of each type the constant has, by type.
struct ValueArrayCounts
{
    size_t of[kLastType + 1] = {};
};
inline ValueArrayCounts CountValueTypes(const ValueArrayConstant& constant)
{
    ValueArrayCounts counts;
    for (const ValueConstant& entry : std::span<const ValueConstant>(constant.m_ValueArray))
    {
        if (entry.m_Type <= kLastType)
            ++counts.of[entry.m_Type];
    }
    return counts;
}

// Sections sized by how many entries of each type the constant has.
inline ValueArray CreateValueArray(const ValueArrayConstant& constant)
{
    ValueArray values;
    const ValueArrayCounts counts = CountValueTypes(constant);
    values.m_PositionValues.resize(counts.of[kPositionType]);
    values.m_QuaternionValues.resize(counts.of[kQuaternionType]);
    values.m_ScaleValues.resize(counts.of[kScaleType], Vector3f(1.0f, 1.0f, 1.0f));
    values.m_FloatValues.resize(counts.of[kFloatType]);
    values.m_IntValues.resize(counts.of[kInt32Type]);
    values.m_BoolValues.resize(counts.of[kBoolType] + counts.of[kTriggerType]);
    return values;
}

// Sections as CreateValueArray sizes them, or as a copy of source's, each from the allocator (the
// sections keep it). False when it refuses one: the sections are then empty.
bool AllocateValueArray(ValueArray& values, const ValueArrayConstant& constant, memory::Allocator& allocator);
bool AllocateValueArrayCopy(ValueArray& values, const ValueArray& source, memory::Allocator& allocator);

// One flag per value of a layout, by section: whether an evaluation wrote it.
struct ValueArrayMask
{
    ValueSection<uint8_t> m_PositionValues;
    ValueSection<uint8_t> m_QuaternionValues;
    ValueSection<uint8_t> m_ScaleValues;
    ValueSection<uint8_t> m_FloatValues;
    ValueSection<uint8_t> m_IntValues;
};

// All false, sized as the layout's value array.
inline ValueArrayMask CreateValueArrayMask(const ValueArrayConstant& constant)
{
    const ValueArrayCounts counts = CountValueTypes(constant);
    ValueArrayMask mask;
    mask.m_PositionValues.assign(counts.of[kPositionType], 0);
    mask.m_QuaternionValues.assign(counts.of[kQuaternionType], 0);
    mask.m_ScaleValues.assign(counts.of[kScaleType], 0);
    mask.m_FloatValues.assign(counts.of[kFloatType], 0);
    mask.m_IntValues.assign(counts.of[kInt32Type], 0);
    return mask;
}
// As CreateValueArrayMask, from the allocator; false, and empty, when it refuses a section.
bool AllocateValueArrayMask(ValueArrayMask& mask, const ValueArrayConstant& constant, memory::Allocator& allocator);
bool AllocateValueArrayMaskCopy(ValueArrayMask& mask, const ValueArrayMask& source, memory::Allocator& allocator);

// Per-value blend weights of a layout, by section; integers come before floats here, unlike the
// value array and the mask.
struct ValueArrayWeight
{
    ValueSection<float> m_PositionValues;
    ValueSection<float> m_QuaternionValues;
    ValueSection<float> m_ScaleValues;
    ValueSection<float> m_IntValues;
    ValueSection<float> m_FloatValues;
};

// Records of a layout made through an allocator and freed through the same one (null ignored):
// values at their initial contents, masks all clear, weights all 0. Null when a block is refused.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weight, memory::Allocator& allocator);

// Mask and weight algebra, over the first argument's counts (the second holds at least as many):
// every flag set to the value; a copy; destination OR source; destination AND source (a clear
// destination flag stays clear); every flag flipped; every weight set to the value.
void SetValueMask(ValueArrayMask& mask, bool value);
void CopyValueMask(ValueArrayMask& destination, const ValueArrayMask& source);
void OrValueMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueMask(ValueArrayMask& mask);
void SetValueWeight(ValueArrayWeight& weight, float value);

// Copies. Whole: the first min(source, destination) elements of each of the six sections. Masked
// (and inverse-masked): positions, rotations, scales, floats and integers below the destination's
// count where the flag is set (clear); bools never. Through a map of the destination's entries
// (map[i] the source entry of destination entry i, -1 none): an entry whose source lies outside
// the source constant, differs in type or has no storage is skipped. The reverse copy's map is
// indexed by source entry and names the destination entry. The maps hold one entry per
// destination (source) entry.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
void ValueArrayCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayCopyInverseMask(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayCopy(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
void ValueArrayReverseCopy(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                           const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

// A weighted blend of several inputs: Begin clears the output mask; each Node adds one input where
// its mask is set (positions, scales, floats and sign-aligned rotations summed by weight; an
// integer taken from the input of strictly largest weight; bools left); End tops up, from the
// defaults when given, every written value whose weight sum is below 1, then normalises every
// written rotation. The counts are the output's; the others hold at least as many. The blend and
// the layers below walk their sections four values at a time with the same bits as one at a time
// (a NaN's sign and payload aside); they allocate nothing.
void ValueArrayBlendBegin(ValueArrayMask& outputMask);
void ValueArrayBlendNode(ValueArray& output, ValueArrayWeight& weights, ValueArrayMask& outputMask,
                         const ValueArray& input, const ValueArrayMask& inputMask, float weight);
void ValueArrayBlendEnd(ValueArray& output, const ValueArrayMask& outputMask, const ValueArrayWeight& weights,
                        const ValueArray* defaults);

// One layer laid over the result where the layer's mask is set: override (a blend towards the layer
// below weight 1, the layer's values at or above it) or additive (the layer's differences added by
// the weight, rotations composed). A value whose pending flag is set starts from the default;
// every value written clears its pending flag. Integers take the layer's above weight 0.5.
void ValueArrayAdd(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float weight,
                   bool additive, ValueArray& result, ValueArrayMask& pendingMask);

// The values mask marks made differences from a reference pose (an additive clip's): positions,
// scales and floats minus the reference's (scales subtracted, not divided), rotations as the
// reference's inverse then the value, normalised. Integers and bools are left. Each section is
// walked over the values' count; the reference and mask must hold as many.
void ValueArraySub(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// A looping clip's loop pose on the values mask marks: amount (how far through the loop the clip
// is, 0 to 1) of the step from stop to start added, so that the values at the stop meet those at
// the start. Rotations turn by the weighted rotation from stop to start (normalised). Integers and
// bools are left; the sections are walked as ValueArraySub walks them.
void ValueArrayLoop(const ValueArray& start, const ValueArray& stop, ValueArray& values, float amount,
                    const ValueArrayMask& mask);
} // namespace velkran
