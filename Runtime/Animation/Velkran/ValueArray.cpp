#include "Runtime/Animation/Velkran/ValueArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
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

namespace velkran
{
namespace
{
// Element i of every section, in the mask's and weight's order of positions, rotations, scales, then
// floats and integers as each record orders them: calls each(section of a, section of b).
template<class A, class B, class Each>
void EachMaskSection(A& a, B& b, Each each)
{
    each(a.m_PositionValues, b.m_PositionValues);
    each(a.m_QuaternionValues, b.m_QuaternionValues);
    each(a.m_ScaleValues, b.m_ScaleValues);
    each(a.m_FloatValues, b.m_FloatValues);
    each(a.m_IntValues, b.m_IntValues);
}

// The blends' dot product, summed in pairs so that its sign, which decides a rotation's side, is the
// same on every machine.
float BlendDot(const Quaternionf& a, const Quaternionf& b)
{
    return (a.x * b.x + a.y * b.y) + (a.z * b.z + a.w * b.w);
}

// Whether b lies behind a (a negative zero dot counts as behind).
bool Behind(const Quaternionf& a, const Quaternionf& b)
{
    return std::signbit(BlendDot(a, b));
}

// The normalisation of the blends: one Newton step from the reciprocal square root (exact here),
// clamped so that a zero rotation stays zero.
Quaternionf NormalizeBlended(const Quaternionf& q)
{
    const float n = BlendDot(q, q);
    const float r = std::min(0.99999982f * (1.0f / std::sqrt(n)), std::numeric_limits<float>::max());
    return q * ((3.0000002f - n * r * r) * (r * 0.5f));
}
} // namespace

ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArray* values = memory::NewRecord<ValueArray>(allocator);
    if (values != nullptr && !AllocateValueArray(*values, constant, allocator))
    {
        memory::DeleteRecord(values, allocator);
        return nullptr;
    }
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    memory::DeleteRecord(values, allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArrayMask* mask = memory::NewRecord<ValueArrayMask>(allocator);
    if (mask != nullptr && !AllocateValueArrayMask(*mask, constant, allocator))
    {
        memory::DeleteRecord(mask, allocator);
        return nullptr;
    }
    return mask;
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    memory::DeleteRecord(mask, allocator);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArrayWeight* weight = memory::NewRecord<ValueArrayWeight>(allocator);
    if (weight == nullptr)
        return nullptr;
    const ValueArrayCounts counts = CountValueTypes(constant);
    const bool whole = weight->m_PositionValues.Allocate(counts.of[kPositionType], 0.0f, allocator) &&
                       weight->m_QuaternionValues.Allocate(counts.of[kQuaternionType], 0.0f, allocator) &&
                       weight->m_ScaleValues.Allocate(counts.of[kScaleType], 0.0f, allocator) &&
                       weight->m_IntValues.Allocate(counts.of[kInt32Type], 0.0f, allocator) &&
                       weight->m_FloatValues.Allocate(counts.of[kFloatType], 0.0f, allocator);
    if (!whole)
    {
        memory::DeleteRecord(weight, allocator);
        return nullptr;
    }
    return weight;
}

void DestroyValueArrayWeight(ValueArrayWeight* weight, memory::Allocator& allocator)
{
    memory::DeleteRecord(weight, allocator);
}

void SetValueMask(ValueArrayMask& mask, bool value)
{
    EachMaskSection(mask, mask,
                    [&](ValueSection<uint8_t>& flags, ValueSection<uint8_t>&)
                    { std::fill(flags.begin(), flags.end(), uint8_t(value ? 1 : 0)); });
}

void CopyValueMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    EachMaskSection(destination, source,
                    [](ValueSection<uint8_t>& to, const ValueSection<uint8_t>& from)
                    { std::copy_n(from.begin(), std::min(to.size(), from.size()), to.begin()); });
}

void OrValueMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    EachMaskSection(destination, source,
                    [](ValueSection<uint8_t>& to, const ValueSection<uint8_t>& from)
                    {
                        const size_t count = std::min(to.size(), from.size());
                        for (size_t i = 0; i < count; ++i)
                            to[i] = uint8_t((to[i] | from[i]) != 0);
                    });
}

void AndValueMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    EachMaskSection(destination, source,
                    [](ValueSection<uint8_t>& to, const ValueSection<uint8_t>& from)
                    {
                        const size_t count = std::min(to.size(), from.size());
                        uint8_t* flags = to.data();
                        const uint8_t* kept = from.data();
                        for (size_t i = 0; i < count; ++i)
                            flags[i] = uint8_t(flags[i] != 0 && kept[i] != 0); // any non-zero byte is set
                    });
}

void InvertValueMask(ValueArrayMask& mask)
{
    EachMaskSection(mask, mask,
                    [](ValueSection<uint8_t>& flags, ValueSection<uint8_t>&)
                    {
                        for (uint8_t& flag : flags)
                            flag = uint8_t(flag ^ 1);
                    });
}

void SetValueWeight(ValueArrayWeight& weight, float value)
{
    for (ValueSection<float>* section : {&weight.m_PositionValues, &weight.m_QuaternionValues, &weight.m_ScaleValues,
                                         &weight.m_IntValues, &weight.m_FloatValues})
        std::fill(section->begin(), section->end(), value);
}

namespace
{
template<class T>
void CopyLeading(const ValueSection<T>& from, ValueSection<T>& to)
{
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

// Element i below the destination's count where the flag equals `where`.
template<class T>
void CopyWhere(const ValueSection<T>& from, ValueSection<T>& to, const ValueSection<uint8_t>& flags, bool where)
{
    for (size_t i = 0; i < to.size(); ++i)
    {
        if ((flags[i] != 0) == where)
            to[i] = from[i];
    }
}

void CopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask, bool where)
{
    CopyWhere(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues, where);
    CopyWhere(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues, where);
    CopyWhere(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues, where);
    CopyWhere(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues, where);
    CopyWhere(source.m_IntValues, destination.m_IntValues, mask.m_IntValues, where);
}

// The value of entry `from` of the source written into entry `to` of the destination when both
// have the same type with storage; slots outside either array are skipped.
void CopyEntry(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
{
    if (from.m_Type != to.m_Type)
        return;
    const auto copy = [&](const auto& fromSection, auto& toSection)
    {
        if (from.m_Index < fromSection.size() && to.m_Index < toSection.size())
            toSection[to.m_Index] = fromSection[from.m_Index];
    };
    switch (to.m_Type)
    {
    case kFloatType:
        copy(source.m_FloatValues, destination.m_FloatValues);
        break;
    case kInt32Type:
        copy(source.m_IntValues, destination.m_IntValues);
        break;
    case kBoolType:
    case kTriggerType:
        copy(source.m_BoolValues, destination.m_BoolValues);
        break;
    case kPositionType:
        copy(source.m_PositionValues, destination.m_PositionValues);
        break;
    case kQuaternionType:
        copy(source.m_QuaternionValues, destination.m_QuaternionValues);
        break;
    case kScaleType:
        copy(source.m_ScaleValues, destination.m_ScaleValues);
        break;
    default:
        break; // no storage
    }
}
} // namespace

void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyLeading(source.m_PositionValues, destination.m_PositionValues);
    CopyLeading(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyLeading(source.m_ScaleValues, destination.m_ScaleValues);
    CopyLeading(source.m_FloatValues, destination.m_FloatValues);
    CopyLeading(source.m_IntValues, destination.m_IntValues);
    CopyLeading(source.m_BoolValues, destination.m_BoolValues);
}

void ValueArrayCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyMasked(source, destination, mask, true);
}

void ValueArrayCopyInverseMask(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyMasked(source, destination, mask, false);
}

void ValueArrayCopy(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const uint32_t sources = sourceConstant.m_ValueArray.m_Count;
    for (uint32_t i = 0; i < destinationConstant.m_ValueArray.m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j < 0 || uint32_t(j) >= sources)
            continue;
        CopyEntry(sourceConstant.m_ValueArray[uint32_t(j)], source, destinationConstant.m_ValueArray[i], destination);
    }
}

void ValueArrayReverseCopy(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                           const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const uint32_t destinations = destinationConstant.m_ValueArray.m_Count;
    for (uint32_t i = 0; i < sourceConstant.m_ValueArray.m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j < 0 || uint32_t(j) >= destinations)
            continue;
        CopyEntry(sourceConstant.m_ValueArray[i], source, destinationConstant.m_ValueArray[uint32_t(j)], destination);
    }
}

void ValueArrayBlendBegin(ValueArrayMask& outputMask)
{
    SetValueMask(outputMask, false);
}

namespace
{
// The accumulation of one section: where the input's flag is set, a first touch clears the output
// (weight `fresh`) and sets its flag, then add(output, weight, input) accumulates.
template<class T, class Add>
void BlendSection(ValueSection<T>& output, ValueSection<float>& weights, ValueSection<uint8_t>& outputMask,
                  const ValueSection<T>& input, const ValueSection<uint8_t>& inputMask, float fresh, const T& zero,
                  Add add)
{
    for (size_t i = 0; i < output.size(); ++i)
    {
        if (inputMask[i] == 0)
            continue;
        if (outputMask[i] == 0)
        {
            weights[i] = fresh;
            output[i] = zero;
            outputMask[i] = 1;
        }
        add(output[i], weights[i], input[i]);
    }
}
} // namespace

void ValueArrayBlendNode(ValueArray& output, ValueArrayWeight& weights, ValueArrayMask& outputMask,
                         const ValueArray& input, const ValueArrayMask& inputMask, float weight)
{
    const auto vectors = [weight](Vector3f& out, float& sum, const Vector3f& in)
    {
        sum += weight;
        out = out + in * weight;
    };
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    BlendSection(output.m_PositionValues, weights.m_PositionValues, outputMask.m_PositionValues, input.m_PositionValues,
                 inputMask.m_PositionValues, 0.0f, zero, vectors);
    BlendSection(output.m_ScaleValues, weights.m_ScaleValues, outputMask.m_ScaleValues, input.m_ScaleValues,
                 inputMask.m_ScaleValues, 0.0f, zero, vectors);
    BlendSection(output.m_QuaternionValues, weights.m_QuaternionValues, outputMask.m_QuaternionValues,
                 input.m_QuaternionValues, inputMask.m_QuaternionValues, 0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f),
                 [weight](Quaternionf& out, float& sum, const Quaternionf& in)
                 {
                     sum += weight;
                     // The input turned to the output's side (a negative zero dot counts as behind).
                     if (Behind(out, in))
                         out = out - in * weight;
                     else
                         out = out + in * weight;
                 });
    BlendSection(output.m_FloatValues, weights.m_FloatValues, outputMask.m_FloatValues, input.m_FloatValues,
                 inputMask.m_FloatValues, 0.0f, 0.0f,
                 [weight](float& out, float& sum, const float& in)
                 {
                     sum += weight;
                     out = out + in * weight;
                 });
    BlendSection(output.m_IntValues, weights.m_IntValues, outputMask.m_IntValues, input.m_IntValues,
                 inputMask.m_IntValues, -1.0f, 0,
                 [weight](int32_t& out, float& best, const int32_t& in)
                 {
                     // The strictly heaviest input wins; a NaN weight never does.
                     if (weight > best)
                     {
                         best = weight;
                         out = in;
                     }
                 });
}

void ValueArrayBlendEnd(ValueArray& output, const ValueArrayMask& outputMask, const ValueArrayWeight& weights,
                        const ValueArray* defaults)
{
    if (defaults != nullptr)
    {
        const auto topUp =
            [](auto& values, const ValueSection<float>& sums, const ValueSection<uint8_t>& flags, const auto& from)
        {
            for (size_t i = 0; i < values.size(); ++i)
            {
                if (flags[i] != 0 && sums[i] < 1.0f)
                    values[i] = values[i] + from[i] * (1.0f - sums[i]);
            }
        };
        topUp(output.m_PositionValues, weights.m_PositionValues, outputMask.m_PositionValues,
              defaults->m_PositionValues);
        topUp(output.m_ScaleValues, weights.m_ScaleValues, outputMask.m_ScaleValues, defaults->m_ScaleValues);
        topUp(output.m_FloatValues, weights.m_FloatValues, outputMask.m_FloatValues, defaults->m_FloatValues);
        for (size_t i = 0; i < output.m_QuaternionValues.size(); ++i)
        {
            const float sum = weights.m_QuaternionValues[i];
            if (outputMask.m_QuaternionValues[i] == 0 || !(sum < 1.0f))
                continue;
            Quaternionf& out = output.m_QuaternionValues[i];
            const Quaternionf& in = defaults->m_QuaternionValues[i];
            if (Behind(out, in))
                out = out - in * (1.0f - sum);
            else
                out = out + in * (1.0f - sum);
        }
    }
    for (size_t i = 0; i < output.m_QuaternionValues.size(); ++i)
    {
        if (outputMask.m_QuaternionValues[i] != 0)
            output.m_QuaternionValues[i] = NormalizeBlended(output.m_QuaternionValues[i]);
    }
}

void ValueArrayAdd(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float weight,
                   bool additive, ValueArray& result, ValueArrayMask& pendingMask)
{
    // step(previous, layer value) for each element the layer's mask sets, whose pending flag it clears.
    const auto lay = [](auto& values, const auto& from, const auto& base, const ValueSection<uint8_t>& flags,
                        ValueSection<uint8_t>& pending, auto step)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            if (flags[i] == 0)
                continue;
            const auto previous = pending[i] != 0 ? base[i] : values[i];
            values[i] = step(previous, from[i]);
            pending[i] = 0;
        }
    };
    const auto vectors = [&](const Vector3f& previous, const Vector3f& value)
    {
        if (additive)
            return previous + value * weight;
        return weight < 1.0f ? previous + (value - previous) * weight : value;
    };
    lay(result.m_PositionValues, layer.m_PositionValues, defaults.m_PositionValues, layerMask.m_PositionValues,
        pendingMask.m_PositionValues, vectors);
    lay(result.m_ScaleValues, layer.m_ScaleValues, defaults.m_ScaleValues, layerMask.m_ScaleValues,
        pendingMask.m_ScaleValues, vectors);
    lay(result.m_QuaternionValues, layer.m_QuaternionValues, defaults.m_QuaternionValues, layerMask.m_QuaternionValues,
        pendingMask.m_QuaternionValues,
        [&](const Quaternionf& previous, const Quaternionf& value)
        {
            if (additive)
                return previous *
                       NormalizeBlended(Quaternionf(value.x * weight, value.y * weight, value.z * weight, value.w));
            if (!(weight < 1.0f))
                return value;
            const Quaternionf aligned = Behind(value, previous) ? -value : value;
            return NormalizeBlended(previous + (aligned - previous) * weight);
        });
    lay(result.m_FloatValues, layer.m_FloatValues, defaults.m_FloatValues, layerMask.m_FloatValues,
        pendingMask.m_FloatValues,
        [&](float previous, float value)
        {
            if (additive)
                return value * weight + previous;
            return weight < 1.0f ? value * weight + previous * (1.0f - weight) : value;
        });
    lay(result.m_IntValues, layer.m_IntValues, defaults.m_IntValues, layerMask.m_IntValues, pendingMask.m_IntValues,
        [&](int32_t previous, int32_t value) { return weight > 0.5f ? value : previous; });
}
} // namespace velkran
