#pragma once
// The flat value layout the evaluation core blends into: one entry per value with its identifier,
// its section (type) and its slot within that section.
//
// A ValueArrayConstant is a plain relocatable record (an offset-pointer array of its entries),
// made and freed through a velkran::memory::Allocator: inside a clip's blob, or on the heap through
// a ValueArrayConstantHolder.
#include <cstdint>
#include <initializer_list>
#include <span>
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
// The values of a layout, one section per type.
struct ValueArray
{
    std::vector<Vector3f> m_PositionValues;
    std::vector<Quaternionf> m_QuaternionValues;
    std::vector<Vector3f> m_ScaleValues;
    std::vector<float> m_FloatValues;
    std::vector<int32_t> m_IntValues;
    std::vector<uint8_t> m_BoolValues; // bools and triggers, 0 or 1
};

// Sections sized by how many entries of each type the constant has.
inline ValueArray CreateValueArray(const ValueArrayConstant& constant)
{
    ValueArray values;
    size_t counts[kLastType + 1] = {};
    for (const ValueConstant& entry : std::span<const velkran::ValueConstant>(constant.m_ValueArray))
    {
        if (entry.m_Type <= kLastType)
            ++counts[entry.m_Type];
    }
    values.m_PositionValues.resize(counts[kPositionType]);
    values.m_QuaternionValues.resize(counts[kQuaternionType]);
    values.m_ScaleValues.resize(counts[kScaleType], Vector3f(1.0f, 1.0f, 1.0f));
    values.m_FloatValues.resize(counts[kFloatType]);
    values.m_IntValues.resize(counts[kInt32Type]);
    values.m_BoolValues.resize(counts[kBoolType] + counts[kTriggerType]);
    return values;
}

// One flag per value of a layout, by section: whether an evaluation wrote it.
struct ValueArrayMask
{
    std::vector<uint8_t> m_PositionValues;
    std::vector<uint8_t> m_QuaternionValues;
    std::vector<uint8_t> m_ScaleValues;
    std::vector<uint8_t> m_FloatValues;
    std::vector<uint8_t> m_IntValues;
};

// All false, sized as the layout's value array.
inline ValueArrayMask CreateValueArrayMask(const ValueArrayConstant& constant)
{
    const ValueArray sizes = CreateValueArray(constant);
    ValueArrayMask mask;
    mask.m_PositionValues.assign(sizes.m_PositionValues.size(), 0);
    mask.m_QuaternionValues.assign(sizes.m_QuaternionValues.size(), 0);
    mask.m_ScaleValues.assign(sizes.m_ScaleValues.size(), 0);
    mask.m_FloatValues.assign(sizes.m_FloatValues.size(), 0);
    mask.m_IntValues.assign(sizes.m_IntValues.size(), 0);
    return mask;
}
} // namespace velkran
