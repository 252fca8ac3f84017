#include "Runtime/Animation/Velkran/ValueArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace velkran
{
namespace
{
// A block of count entries (null for 0); false when it cannot be had.
bool AllocateEntries(ValueArrayConstant& constant, uint32_t count, memory::Allocator& allocator)
{
    constant.m_ValueArray.m_Count = 0;
    constant.m_ValueArray.m_Data.Set(nullptr);
    if (count == 0)
        return true;
    void* block = allocator.Allocate(size_t(count) * sizeof(ValueConstant), alignof(ValueConstant));
    if (block == nullptr)
        return false;
    ValueConstant* entries = static_cast<ValueConstant*>(block);
    for (uint32_t i = 0; i < count; ++i)
        new (entries + i) ValueConstant();
    constant.m_ValueArray.m_Data.Set(entries);
    constant.m_ValueArray.m_Count = count;
    return true;
}

ValueArrayConstant* NewRecord(memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    return block != nullptr ? new (block) ValueArrayConstant() : nullptr;
}
} // namespace

memory::Allocator& GetHeapAllocator()
{
    static memory::VelkranAllocator s_Allocator(kMemAnimation);
    return s_Allocator;
}

bool SetupValueArrayConstant(ValueArrayConstant& constant, ValueType type, uint32_t count, memory::Allocator& allocator)
{
    if (!AllocateEntries(constant, count, allocator))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        constant.m_ValueArray[i].m_Type = uint32_t(type);
        constant.m_ValueArray[i].m_Index = i;
    }
    return true;
}

ValueArrayConstant* CreateValueArrayConstant(ValueType type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecord(allocator);
    if (constant != nullptr && !SetupValueArrayConstant(*constant, type, count, allocator))
    {
        DestroyValueArrayConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

namespace
{
// A record with count default entries, or null (nothing kept) when a block is refused.
ValueArrayConstant* NewRecordWithEntries(size_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecord(allocator);
    if (constant == nullptr)
        return nullptr;
    if (count > UINT32_MAX || !AllocateEntries(*constant, uint32_t(count), allocator))
    {
        DestroyValueArrayConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}
} // namespace

ValueArrayConstant* CreateValueArrayConstant(std::span<const ValueType> types, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecordWithEntries(types.size(), allocator);
    if (constant == nullptr)
        return nullptr;
    uint32_t counts[kLastType + 1] = {};
    for (size_t i = 0; i < types.size(); ++i)
    {
        const ValueType type = types[i];
        ValueConstant& entry = constant->m_ValueArray[i];
        entry.m_Type = uint32_t(type);
        entry.m_Index = 0;
        // Triggers are stored among the bools.
        const uint32_t section = type == kTriggerType ? uint32_t(kBoolType) : uint32_t(type);
        const bool stored = type == kFloatType || type == kInt32Type || type == kBoolType || type == kTriggerType ||
                            type == kPositionType || type == kQuaternionType || type == kScaleType;
        if (stored)
            entry.m_Index = counts[section]++;
    }
    return constant;
}

ValueArrayConstant* CreateValueArrayConstant(std::span<const ValueConstant> entries, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecordWithEntries(entries.size(), allocator);
    if (constant == nullptr)
        return nullptr;
    std::copy(entries.begin(), entries.end(), constant->m_ValueArray.data());
    return constant;
}

ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant& source, uint32_t count,
                                                 memory::Allocator& allocator)
{
    return CreateValueArrayConstant(
        std::span<const ValueConstant>(source.m_ValueArray).first(std::min<size_t>(count, source.m_ValueArray.size())),
        allocator);
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_ValueArray.m_Data.IsNull())
        allocator.Deallocate(constant->m_ValueArray.data());
    allocator.Deallocate(constant);
}

ValueArrayConstantHolder::ValueArrayConstantHolder(memory::Allocator* allocator)
    : m_Allocator(allocator != nullptr ? allocator : &GetHeapAllocator()),
      m_Constant(CreateValueArrayConstant(std::span<const ValueConstant>(), *m_Allocator))
{
    if (m_Constant == nullptr)
        throw std::bad_alloc();
}

ValueArrayConstantHolder::ValueArrayConstantHolder(std::span<const ValueConstant> entries)
    : m_Constant(CreateValueArrayConstant(entries, GetHeapAllocator()))
{
    if (m_Constant == nullptr)
        throw std::bad_alloc();
}

ValueArrayConstantHolder::ValueArrayConstantHolder(ValueArrayConstantHolder&& other) noexcept
    : m_Allocator(other.m_Allocator), m_Constant(std::exchange(other.m_Constant, nullptr))
{
}

ValueArrayConstantHolder& ValueArrayConstantHolder::operator=(const ValueArrayConstantHolder& other)
{
    if (this != &other)
        Assign(std::span<const velkran::ValueConstant>(other->m_ValueArray));
    return *this;
}

ValueArrayConstantHolder& ValueArrayConstantHolder::operator=(ValueArrayConstantHolder&& other) noexcept
{
    std::swap(m_Allocator, other.m_Allocator);
    std::swap(m_Constant, other.m_Constant);
    return *this;
}

ValueArrayConstantHolder::~ValueArrayConstantHolder()
{
    DestroyValueArrayConstant(m_Constant, *m_Allocator);
}

void ValueArrayConstantHolder::Assign(std::span<const ValueConstant> entries)
{
    ValueArrayConstant* replacement = CreateValueArrayConstant(entries, *m_Allocator);
    if (replacement == nullptr)
        throw std::bad_alloc();
    DestroyValueArrayConstant(std::exchange(m_Constant, replacement), *m_Allocator);
}

void ValueArrayConstantHolder::Append(const ValueConstant& entry)
{
    std::vector<ValueConstant> entries(m_Constant->m_ValueArray.data(),
                                       m_Constant->m_ValueArray.data() + m_Constant->m_ValueArray.m_Count);
    entries.push_back(entry);
    Assign(entries);
}
bool AllocateValueArray(ValueArray& values, const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    const ValueArrayCounts counts = CountValueTypes(constant);
    const bool whole = values.m_PositionValues.Allocate(counts.of[kPositionType], Vector3f(), allocator) &&
                       values.m_QuaternionValues.Allocate(counts.of[kQuaternionType], Quaternionf(), allocator) &&
                       values.m_ScaleValues.Allocate(counts.of[kScaleType], Vector3f(1.0f, 1.0f, 1.0f), allocator) &&
                       values.m_FloatValues.Allocate(counts.of[kFloatType], 0.0f, allocator) &&
                       values.m_IntValues.Allocate(counts.of[kInt32Type], 0, allocator) &&
                       values.m_BoolValues.Allocate(counts.of[kBoolType] + counts.of[kTriggerType], 0, allocator);
    if (!whole)
        values = ValueArray();
    return whole;
}

namespace
{
template<class T>
bool AllocateCopy(ValueSection<T>& section, const ValueSection<T>& source, memory::Allocator& allocator)
{
    if (!section.Allocate(source.size(), T(), allocator))
        return false;
    section = source; // same size: copied in place
    return true;
}
} // namespace

bool AllocateValueArrayCopy(ValueArray& values, const ValueArray& source, memory::Allocator& allocator)
{
    const bool whole = AllocateCopy(values.m_PositionValues, source.m_PositionValues, allocator) &&
                       AllocateCopy(values.m_QuaternionValues, source.m_QuaternionValues, allocator) &&
                       AllocateCopy(values.m_ScaleValues, source.m_ScaleValues, allocator) &&
                       AllocateCopy(values.m_FloatValues, source.m_FloatValues, allocator) &&
                       AllocateCopy(values.m_IntValues, source.m_IntValues, allocator) &&
                       AllocateCopy(values.m_BoolValues, source.m_BoolValues, allocator);
    if (!whole)
        values = ValueArray();
    return whole;
}

bool AllocateValueArrayMaskCopy(ValueArrayMask& mask, const ValueArrayMask& source, memory::Allocator& allocator)
{
    const bool whole = AllocateCopy(mask.m_PositionValues, source.m_PositionValues, allocator) &&
                       AllocateCopy(mask.m_QuaternionValues, source.m_QuaternionValues, allocator) &&
                       AllocateCopy(mask.m_ScaleValues, source.m_ScaleValues, allocator) &&
                       AllocateCopy(mask.m_FloatValues, source.m_FloatValues, allocator) &&
                       AllocateCopy(mask.m_IntValues, source.m_IntValues, allocator);
    if (!whole)
        mask = ValueArrayMask();
    return whole;
}

bool AllocateValueArrayMask(ValueArrayMask& mask, const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    const ValueArrayCounts counts = CountValueTypes(constant);
    const bool whole = mask.m_PositionValues.Allocate(counts.of[kPositionType], 0, allocator) &&
                       mask.m_QuaternionValues.Allocate(counts.of[kQuaternionType], 0, allocator) &&
                       mask.m_ScaleValues.Allocate(counts.of[kScaleType], 0, allocator) &&
                       mask.m_FloatValues.Allocate(counts.of[kFloatType], 0, allocator) &&
                       mask.m_IntValues.Allocate(counts.of[kInt32Type], 0, allocator);
    if (!whole)
        mask = ValueArrayMask();
    return whole;
}

namespace
{
// q scaled to unit length; a zero rotation stays zero.
Quaternionf NormalizedRotation(const Quaternionf& q)
{
    const float lengthSquared = Dot(q, q);
    return lengthSquared > 0.0f ? q * (1.0f / std::sqrt(lengthSquared)) : q;
}

// The rotation's angle scaled by weight, roughly: its vector part weighted, its w kept.
Quaternionf WeightedRotation(const Quaternionf& q, float weight)
{
    return Quaternionf(q.x * weight, q.y * weight, q.z * weight, q.w);
}

// step(value, i) for each value below every count given whose mask flag is set.
template<class T, class Step>
void EachMarked(ValueSection<T>& values, const ValueSection<uint8_t>& mask, std::initializer_list<size_t> counts,
                Step step)
{
    const size_t count = std::min({values.size(), mask.size(), std::min(counts)});
    T* rows = values.data();
    const uint8_t* marked = mask.data();
    for (size_t i = 0; i < count; ++i)
    {
        if (marked[i] != 0)
            step(rows[i], i);
    }
}
} // namespace

void ValueArraySub(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    const auto vectors =
        [&](ValueSection<Vector3f>& rows, const ValueSection<Vector3f>& from, const ValueSection<uint8_t>& marked)
    { EachMarked(rows, marked, {from.size()}, [&](Vector3f& v, size_t i) { v = v - from[i]; }); };
    vectors(values.m_PositionValues, reference.m_PositionValues, mask.m_PositionValues);
    vectors(values.m_ScaleValues, reference.m_ScaleValues, mask.m_ScaleValues);
    EachMarked(values.m_QuaternionValues, mask.m_QuaternionValues, {reference.m_QuaternionValues.size()},
               [&](Quaternionf& q, size_t i)
               { q = NormalizedRotation(Conjugate(reference.m_QuaternionValues[i]) * q); });
    EachMarked(values.m_FloatValues, mask.m_FloatValues, {reference.m_FloatValues.size()},
               [&](float& f, size_t i) { f = f - reference.m_FloatValues[i]; });
}

void ValueArrayLoop(const ValueArray& start, const ValueArray& stop, ValueArray& values, float amount,
                    const ValueArrayMask& mask)
{
    const auto vectors = [&](ValueSection<Vector3f>& rows, const ValueSection<Vector3f>& first,
                             const ValueSection<Vector3f>& last, const ValueSection<uint8_t>& marked)
    {
        EachMarked(rows, marked, {first.size(), last.size()},
                   [&](Vector3f& v, size_t i) { v = v + (first[i] - last[i]) * amount; });
    };
    vectors(values.m_PositionValues, start.m_PositionValues, stop.m_PositionValues, mask.m_PositionValues);
    vectors(values.m_ScaleValues, start.m_ScaleValues, stop.m_ScaleValues, mask.m_ScaleValues);
    EachMarked(values.m_QuaternionValues, mask.m_QuaternionValues,
               {start.m_QuaternionValues.size(), stop.m_QuaternionValues.size()},
               [&](Quaternionf& q, size_t i)
               {
                   const Quaternionf toStart = Conjugate(stop.m_QuaternionValues[i]) * start.m_QuaternionValues[i];
                   q = NormalizedRotation(q * NormalizedRotation(WeightedRotation(toStart, amount)));
               });
    EachMarked(values.m_FloatValues, mask.m_FloatValues, {start.m_FloatValues.size(), stop.m_FloatValues.size()},
               [&](float& f, size_t i) { f = f + (start.m_FloatValues[i] - stop.m_FloatValues[i]) * amount; });
}
} // namespace velkran
