/*
 * Describes typed value slots and then stores, masks and combines the values behind them. A
 * ValueArrayConstant lists entries that pair a type with an index into that type's section. The
 * per-type counts taken from it size the value, mask and weight records, so records made from one
 * constant line up element by element. A blend clears the output flags, accumulates one input per
 * call into values and weights, then tops up from defaults and normalises the rotations. Layering
 * uses a separate pending mask to tell whether a value still has to start from its default. Where
 * SSE2 is available, the leading multiple of four values of each section takes a vector path, and
 * a one-by-one path handles the rest with matching arithmetic.
 */
#include "Runtime/Animation/Velkran/ValueArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkran
{
namespace
{
// A block of count entries (null for 0); false when it cannot be had.
bool AllocateEntries(ValueArrayConstant& constant, uint32_t count, memory::Allocator& allocator)
{
    // The array is emptied before anything can fail, so a refused block leaves count 0 and a null
    // pointer, the state DestroyValueArrayConstant reads as nothing to free. A block the constant
    // already held would be forgotten here, not released, so the constant passed in must not own
    // one.
    constant.m_ValueArray.m_Count = 0;
    constant.m_ValueArray.m_Data.Set(nullptr);
    if (count == 0)
        return true;
    // The count is widened before the multiplication, so on a platform with a 64-bit size_t a
    // large count does not wrap in 32 bits and ask for too small a block.
    void* block = allocator.Allocate(size_t(count) * sizeof(ValueConstant), alignof(ValueConstant));
    if (block == nullptr)
        return false;
    ValueConstant* entries = static_cast<ValueConstant*>(block);
    // The allocator hands out raw memory, so each entry is constructed in place. The pointer and
    // the count are published only after the loop, when the array is complete.
    for (uint32_t i = 0; i < count; ++i)
        new (entries + i) ValueConstant();
    constant.m_ValueArray.m_Data.Set(entries);
    constant.m_ValueArray.m_Count = count;
    return true;
}

// The record is built by placement new in a block from the allocator, so it must go back through
// Deallocate on that same allocator and never through delete. A refused block gives null without
// running the constructor.
ValueArrayConstant* NewRecord(memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    return block != nullptr ? new (block) ValueArrayConstant() : nullptr;
}
} // namespace

// The allocator is constructed on the first call, so code that runs during static initialisation
// can use it whatever order the source files are initialised in. Holders that are given no
// allocator fall back to it.
memory::Allocator& GetHeapAllocator()
{
    static memory::VelkranAllocator s_Allocator(kMemAnimation);
    return s_Allocator;
}

// Fills the constant with count entries of a single type, numbered by their position: a count of 3
// gives indexes 0, 1 and 2. Since only one type is present, position and slot in that type's
// section are the same number. On false the constant is left empty.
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

// Gives either a finished record or null. When the entries are refused, SetupValueArrayConstant
// has already left the data pointer null, so the destroy call releases the record alone.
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
    // The range test has to come before the cast: a count of 4294967298 would be cut to 2, and the
    // callers, which write as many entries as they were given, would run past the block. When this
    // test stops the call, AllocateEntries has not run, so the cleanup depends on a newly
    // constructed record having null data.
    if (count > UINT32_MAX || !AllocateEntries(*constant, uint32_t(count), allocator))
    {
        DestroyValueArrayConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}
} // namespace

// Numbers each entry by how many earlier entries share its section. The types float, bool,
// trigger, float get the indexes 0, 0, 1, 1, because the trigger takes the next slot after the
// bool. AllocateValueArray sizes the bool section as bools plus triggers, which matches this
// numbering, so the two must change together.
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
        // Types outside these seven own no slot. Their entry keeps index 0, and the test also
        // stops their value from being used to index counts.
        const bool stored = type == kFloatType || type == kInt32Type || type == kBoolType || type == kTriggerType ||
                            type == kPositionType || type == kQuaternionType || type == kScaleType;
        if (stored)
            entry.m_Index = counts[section]++;
    }
    return constant;
}

// Copies the entries as they are, with the indexes they already carry. Nothing is renumbered or
// checked, so the caller answers for indexes that fit the value arrays used with the constant.
ValueArrayConstant* CreateValueArrayConstant(std::span<const ValueConstant> entries, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = NewRecordWithEntries(entries.size(), allocator);
    if (constant == nullptr)
        return nullptr;
    std::copy(entries.begin(), entries.end(), constant->m_ValueArray.data());
    return constant;
}

// Copies a leading run of the source's entries, with types and indexes unchanged. Asking for 10
// entries of a source that has 4 gives a copy of 4.
ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant& source, uint32_t count,
                                                 memory::Allocator& allocator)
{
    // The count is clamped because first() requires a length no greater than the span's own size.
    return CreateValueArrayConstant(
        std::span<const ValueConstant>(source.m_ValueArray).first(std::min<size_t>(count, source.m_ValueArray.size())),
        allocator);
}

// Accepts null. The entry block is released before the record, since its pointer is stored inside
// the record. No destructor is run on either block, so neither type may come to own something that
// needs one. The allocator must be the one the record was created with.
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_ValueArray.m_Data.IsNull())
        allocator.Deallocate(constant->m_ValueArray.data());
    allocator.Deallocate(constant);
}

// With no entries the holder still gets a real record of count 0 and not a null pointer, so its
// members can read m_Constant straight after construction. The second initialiser dereferences
// m_Allocator, so the class must declare m_Allocator before m_Constant.
ValueArrayConstantHolder::ValueArrayConstantHolder(memory::Allocator* allocator)
    : m_Allocator(allocator != nullptr ? allocator : &GetHeapAllocator()),
      m_Constant(CreateValueArrayConstant(std::span<const ValueConstant>(), *m_Allocator))
{
    if (m_Constant == nullptr)
        throw std::bad_alloc();
}

// The record comes from GetHeapAllocator but is later released through m_Allocator, which this
// constructor does not set. The member's default in the class therefore has to name that same
// allocator.
ValueArrayConstantHolder::ValueArrayConstantHolder(std::span<const ValueConstant> entries)
    : m_Constant(CreateValueArrayConstant(entries, GetHeapAllocator()))
{
    if (m_Constant == nullptr)
        throw std::bad_alloc();
}

// The record changes hands without a copy, together with the allocator that must release it. The
// source is left with a null record: it can be destroyed or given new entries through Assign, but
// Append reads the record and needs one to be present.
ValueArrayConstantHolder::ValueArrayConstantHolder(ValueArrayConstantHolder&& other) noexcept
    : m_Allocator(other.m_Allocator), m_Constant(std::exchange(other.m_Constant, nullptr))
{
}

// Copies the entries into a record from this holder's own allocator; the two allocators are not
// exchanged. If Assign throws, the holder still has its former entries.
ValueArrayConstantHolder& ValueArrayConstantHolder::operator=(const ValueArrayConstantHolder& other)
{
    if (this != &other)
        Assign(std::span<const velkran::ValueConstant>(other->m_ValueArray));
    return *this;
}

// Allocator and record are swapped as a pair, so each record stays with the allocator that can
// release it. This holder's former record lives on in the other holder and is released when that
// one is destroyed or assigned to.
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

// The replacement is built in full before the old record is released. This keeps the old entries
// when the allocation fails, and it lets the span point into this holder's own array, since the
// span is read before that array goes away.
void ValueArrayConstantHolder::Assign(std::span<const ValueConstant> entries)
{
    ValueArrayConstant* replacement = CreateValueArrayConstant(entries, *m_Allocator);
    if (replacement == nullptr)
        throw std::bad_alloc();
    DestroyValueArrayConstant(std::exchange(m_Constant, replacement), *m_Allocator);
}

// Rebuilds the whole array through a temporary vector, so each call copies every entry and
// allocates again; a long list is cheaper to give to Assign at once. The entry is stored with the
// index it carries and is not renumbered. It may refer to an element of the current array, because
// it is copied before Assign releases that array.
void ValueArrayConstantHolder::Append(const ValueConstant& entry)
{
    std::vector<ValueConstant> entries(m_Constant->m_ValueArray.data(),
                                       m_Constant->m_ValueArray.data() + m_Constant->m_ValueArray.m_Count);
    entries.push_back(entry);
    Assign(entries);
}
// Sizes the six sections from the constant's type counts. Bools and triggers share one section:
// two bools and one trigger give three slots. Scales start at 1 and not 0, so a slot that nobody
// writes leaves sizes unchanged. The chain of && stops at the first section that is refused.
bool AllocateValueArray(ValueArray& values, const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    const ValueArrayCounts counts = CountValueTypes(constant);
    const bool whole = values.m_PositionValues.Allocate(counts.of[kPositionType], Vector3f(), allocator) &&
                       values.m_QuaternionValues.Allocate(counts.of[kQuaternionType], Quaternionf(), allocator) &&
                       values.m_ScaleValues.Allocate(counts.of[kScaleType], Vector3f(1.0f, 1.0f, 1.0f), allocator) &&
                       values.m_FloatValues.Allocate(counts.of[kFloatType], 0.0f, allocator) &&
                       values.m_IntValues.Allocate(counts.of[kInt32Type], 0, allocator) &&
                       values.m_BoolValues.Allocate(counts.of[kBoolType] + counts.of[kTriggerType], 0, allocator);
    // A partly sized array is replaced by an empty one, so a caller that gets false does not find
    // some sections filled and others missing.
    if (!whole)
        values = ValueArray();
    return whole;
}

namespace
{
template<class T>
bool AllocateCopy(ValueSection<T>& section, const ValueSection<T>& source, memory::Allocator& allocator)
{
    // The section is sized first so that its storage comes from the given allocator; the
    // assignment after it depends on the two sizes being equal. The T() fill is only a placeholder
    // that the assignment overwrites.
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

// A mask is handled as five sections, with no flags for bools. The masked operations here
// accordingly leave bool values alone, and only the unmasked copy and the entry-by-entry copies
// move them.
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

// The flags start at 0, so a new mask selects nothing until SetValueMask or another writer sets
// flags. The counts come from the same CountValueTypes call that sizes the values, which gives one
// flag per value in these five sections.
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
    // The test keeps a zero length out of the division, which would otherwise turn the components
    // into NaN. A NaN length fails the comparison too and returns q unchanged. As an example, (0,
    // 0, 0, 2) has squared length 4, is scaled by 0.5 and becomes (0, 0, 0, 1).
    const float lengthSquared = Dot(q, q);
    return lengthSquared > 0.0f ? q * (1.0f / std::sqrt(lengthSquared)) : q;
}

// The rotation's angle scaled by weight, roughly: its vector part weighted, its w kept.
Quaternionf WeightedRotation(const Quaternionf& q, float weight)
{
    // The result is not of unit length, so ValueArrayLoop normalises it before use. Weight 1
    // changes nothing, and weight 0 leaves only w, which is no rotation. In between it is the
    // tangent of the half angle that scales: a 90 degree turn at weight 0.5 comes out near 53
    // degrees, not 45.
    return Quaternionf(q.x * weight, q.y * weight, q.z * weight, q.w);
}

// step(value, i) for each value below every count given whose mask flag is set.
template<class T, class Step>
void EachMarked(ValueSection<T>& values, const ValueSection<uint8_t>& mask, std::initializer_list<size_t> counts,
                Step step)
{
    // The shortest of the sections involved sets the range, so records of different sizes are
    // worked on over their common start only. With 5 values, 4 flags and a given count of 3, three
    // elements are visited. The counts list must not be empty, because std::min needs at least one
    // element.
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

// Turns values into differences from the reference, in place, where the mask is set. A position of
// 5 against a reference of 2 becomes 3, and scales are subtracted in the same way. A rotation
// becomes conjugate(reference) * q, so that reference * difference gives q back for unit
// rotations. The additive mode of ValueArrayAdd multiplies in that same order, so the two have to
// stay paired. Integers and bools are not touched.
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

// Shifts values by a share of the gap from stop to start, so that a pose at the end of a cycle can
// be brought back to its beginning. With start 0, stop 10 and amount 1, a value of 10 becomes 0;
// with amount 0.5 a value of 5 also becomes 0. Amount 0 leaves vectors and floats at their value.
// Integers and bools do not take part.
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
                   // For unit rotations, stop * toStart equals start, which is why the correction
                   // is multiplied on the right of q. With q equal to stop and amount 1 the result
                   // is start. Swapping the factors would apply the correction in a different
                   // frame.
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
    // Floating-point addition gives different last bits in a different order. Dots4 and the
    // squared length in the additive part of LayRotationsAs use this same pairing, so a change
    // here has to be made in those two places as well.
    return (a.x * b.x + a.y * b.y) + (a.z * b.z + a.w * b.w);
}

// Whether b lies behind a (a negative zero dot counts as behind).
bool Behind(const Quaternionf& a, const Quaternionf& b)
{
    // The sign bit is tested, and not whether the dot is below 0, because the vector path isolates
    // that very bit to choose a side. With a plain comparison the two paths could disagree on a
    // negative zero.
    return std::signbit(BlendDot(a, b));
}

// The normalisation of the blends: one Newton step from the reciprocal square root (exact here),
// clamped so that a zero rotation stays zero.
Quaternionf NormalizeBlended(const Quaternionf& q)
{
    // For a squared length of 4, r comes out just under 0.5 and n * r * r just under 1, so the
    // factor is about 2 * 0.25 = 0.5, and a rotation of length 2 is brought to length 1.
    // NormalizeFactor repeats these steps with the same constants and order, and the two must be
    // edited together.
    const float n = BlendDot(q, q);
    const float r = std::min(0.99999982f * (1.0f / std::sqrt(n)), std::numeric_limits<float>::max());
    return q * ((3.0000002f - n * r * r) * (r * 0.5f));
}
} // namespace

// The record and its sections come from the same allocator, and the caller gets either a complete
// array or null. A failure after the record exists deletes the record again, so nothing is left
// for the caller to release.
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

// One float for each value that can be blended. For positions, rotations, scales and floats it
// holds the sum of the weights so far, while for integers it holds the best weight seen. The zeros
// written here are only a starting state, as ValueArrayBlendNode resets an element's weight when
// it first touches it.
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

// Writes exactly 0 or 1, the form InvertValueMask needs. EachMaskSection walks two records side by
// side, so the mask is passed for both and the second section is ignored.
void SetValueMask(ValueArrayMask& mask, bool value)
{
    EachMaskSection(mask, mask,
                    [&](ValueSection<uint8_t>& flags, ValueSection<uint8_t>&)
                    { std::fill(flags.begin(), flags.end(), uint8_t(value ? 1 : 0)); });
}

// Copies the flag bytes over the common length of each section. Flags of the destination beyond
// the source's length keep their state.
void CopyValueMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    EachMaskSection(destination, source,
                    [](ValueSection<uint8_t>& to, const ValueSection<uint8_t>& from)
                    { std::copy_n(from.begin(), std::min(to.size(), from.size()), to.begin()); });
}

// Over the common length each result is written as 0 or 1, whatever non-zero bytes went in: 2 and
// 0 give 1. Destination flags past the source's end are left as they are.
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

// The two bytes are tested separately because a bitwise and would lose flags: 2 and 4 are both
// set, yet 2 & 4 is 0. Destination flags past the source's end are not cleared, so a shorter
// source limits only the part it covers.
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

// Flips the lowest bit, so it requires flags that are exactly 0 or 1. A byte of 2 would become 3
// and still count as set.
void InvertValueMask(ValueArrayMask& mask)
{
    EachMaskSection(mask, mask,
                    [](ValueSection<uint8_t>& flags, ValueSection<uint8_t>&)
                    {
                        for (uint8_t& flag : flags)
                            flag = uint8_t(flag ^ 1);
                    });
}

// The weight sections all hold floats, even the one for integers, so a plain loop over pointers is
// enough and no template walk is needed.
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
    // The loop is bounded by the destination alone, unlike CopyLeading, which takes the shorter
    // length. The source section and the flags must therefore be at least as long as the
    // destination.
    for (size_t i = 0; i < to.size(); ++i)
    {
        if ((flags[i] != 0) == where)
            to[i] = from[i];
    }
}

// One walk serves both the masked copy and the inverse one: `where` says whether a set or a clear
// flag selects the element. For the flags 1, 0, 1, true copies elements 0 and 2 and false copies
// element 1. Bools have no flags and are not copied.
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
    // The types must be identical, not just stored together: a bool is not copied into a trigger,
    // although both live in the bool section.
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

// Copies the common length of all six sections, bools included. Values of a larger destination
// past that length keep what they had.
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

// The map has one element per destination entry and names the source entry to read. With the map
// {2, -1}, destination entry 0 takes the value of source entry 2 and destination entry 1 keeps its
// own. A number outside the source's entries is skipped as well. The map must hold at least as
// many elements as the destination has entries.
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

// Here the map is indexed by source entry and names the destination entry to write, so it needs
// one element per source entry. When two source entries name the same destination, the later one
// wins, because the loop runs upwards.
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

// Clearing the flags is enough to start a blend. The output and the weights may still hold an
// earlier result, since ValueArrayBlendNode resets both for an element on its first touch.
void ValueArrayBlendBegin(ValueArrayMask& outputMask)
{
    SetValueMask(outputMask, false);
}

// The blends and the layers walk each section four values at a time with the masks as selects, and
// the values past the last four one by one. Each lane does what the one-by-one rule does, in the
// same operations and the same operand order, so both give the same bits (NaN payloads aside, which
// the compiler's operand order decides either way).
namespace
{
// ---- one value at a time (the values past the last four, and machines without the vector unit)

// The accumulation of one section from element `from` on: where the input's flag is set, a first
// touch clears the output (weight `fresh`) and sets its flag, then add(output, weight, input)
// accumulates.
template<class T, class Add>
void BlendSection(ValueSection<T>& output, ValueSection<float>& weights, ValueSection<uint8_t>& outputMask,
                  const ValueSection<T>& input, const ValueSection<uint8_t>& inputMask, float fresh, const T& zero,
                  size_t from, Add add)
{
    // The output's size sets the range, so the weights, both masks and the input must be at least
    // that long. An element whose input flag is clear is left alone entirely, stale contents
    // included, which is why readers of the output must go by its mask.
    for (size_t i = from; i < output.size(); ++i)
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

struct BlendOne
{
    float weight;
    void operator()(Vector3f& out, float& sum, const Vector3f& in) const
    {
        sum += weight;
        out = out + in * weight;
    }
    // q and -q are the same rotation, so adding inputs from opposite sides would cancel them out.
    // On a first touch the output is zero and the dot is a zero too. If the input's four
    // components are all negative, that zero is negative and the input is stored flipped, still
    // the same rotation. The vector path reads the same sign and must agree.
    void operator()(Quaternionf& out, float& sum, const Quaternionf& in) const
    {
        sum += weight;
        // The input turned to the output's side (a negative zero dot counts as behind).
        if (Behind(out, in))
            out = out - in * weight;
        else
            out = out + in * weight;
    }
    void operator()(float& out, float& sum, const float& in) const
    {
        sum += weight;
        out = out + in * weight;
    }
    // The comparison is strict, so on equal weights the earlier input stays: weights 0.4, 0.4, 0.6
    // take the first input and then the third. The best weight starts at -1 on a first touch,
    // which lets an input of weight 0 be taken.
    void operator()(int32_t& out, float& best, const int32_t& in) const
    {
        // The strictly heaviest input wins; a NaN weight never does.
        if (weight > best)
        {
            best = weight;
            out = in;
        }
    }
};

template<class T>
void TopUpSection(ValueSection<T>& values, const ValueSection<float>& sums, const ValueSection<uint8_t>& flags,
                  const ValueSection<T>& from, size_t start)
{
    for (size_t i = start; i < values.size(); ++i)
    {
        if (flags[i] != 0 && sums[i] < 1.0f)
            values[i] = values[i] + from[i] * (1.0f - sums[i]);
    }
}

void TopUpRotations(ValueSection<Quaternionf>& values, const ValueSection<float>& sums,
                    const ValueSection<uint8_t>& flags, const ValueSection<Quaternionf>& from, size_t start)
{
    for (size_t i = start; i < values.size(); ++i)
    {
        const float sum = sums[i];
        // The negated comparison also skips a NaN sum, which sum >= 1.0f would let through.
        if (flags[i] == 0 || !(sum < 1.0f))
            continue;
        Quaternionf& out = values[i];
        const Quaternionf& in = from[i];
        if (Behind(out, in))
            out = out - in * (1.0f - sum);
        else
            out = out + in * (1.0f - sum);
    }
}

// Runs after the top-up, because a weighted sum of rotations is generally not of unit length.
// Elements with a clear flag may hold leftovers from before the blend and are not rewritten.
void NormalizeRotations(ValueSection<Quaternionf>& values, const ValueSection<uint8_t>& flags, size_t start)
{
    for (size_t i = start; i < values.size(); ++i)
    {
        if (flags[i] != 0)
            values[i] = NormalizeBlended(values[i]);
    }
}

// step(previous, layer value) for each element from `start` on that the layer's mask sets, whose
// pending flag it clears.
template<class T, class Step>
void LaySection(ValueSection<T>& values, const ValueSection<T>& from, const ValueSection<T>& base,
                const ValueSection<uint8_t>& flags, ValueSection<uint8_t>& pending, size_t start, Step step)
{
    // A set pending flag means that no layer has written this value yet, so the step starts from
    // the base. Once the flag is cleared, the next layer starts from the result of this one. Where
    // the layer's mask is clear, the value and its pending flag both stay as they were.
    for (size_t i = start; i < values.size(); ++i)
    {
        if (flags[i] == 0)
            continue;
        const T previous = pending[i] != 0 ? base[i] : values[i];
        values[i] = step(previous, from[i]);
        pending[i] = 0;
    }
}

// One layer applied to one element. An additive layer adds the weighted value on top: previous 10,
// value 20, weight 0.25 gives 15. Otherwise the result moves towards the layer: the same numbers
// give 12.5. From weight 1 up the layer's value is returned untouched, and a NaN weight takes that
// path too, since it fails the test against 1.
struct LayOne
{
    float weight;
    bool additive;
    Vector3f operator()(const Vector3f& previous, const Vector3f& value) const
    {
        if (additive)
            return previous + value * weight;
        return weight < 1.0f ? previous + (value - previous) * weight : value;
    }
    // The additive case multiplies on the right of the previous rotation, which undoes the
    // conjugate(reference) * q of ValueArraySub. The weighted value is normalised first because
    // weighting only its vector part changes its length.
    Quaternionf operator()(const Quaternionf& previous, const Quaternionf& value) const
    {
        if (additive)
            return previous *
                   NormalizeBlended(Quaternionf(value.x * weight, value.y * weight, value.z * weight, value.w));
        if (!(weight < 1.0f))
            return value;
        // The layer's value is flipped and never the previous one, so the result stays on the
        // previous value's side and the blend takes the shorter way round.
        const Quaternionf aligned = Behind(value, previous) ? -value : value;
        return NormalizeBlended(previous + (aligned - previous) * weight);
    }
    // Floats are blended as two weighted terms, vectors as a step from the previous value. Both
    // mean the same mathematically but round differently. LayFloats4 and LayVectorsAs each copy
    // the form used here, so changing one alone would make a result depend on an element's
    // position in its section.
    float operator()(float previous, float value) const
    {
        if (additive)
            return value * weight + previous;
        return weight < 1.0f ? value * weight + previous * (1.0f - weight) : value;
    }
    // An integer cannot be mixed, so it switches to the layer's value above one half. Exactly 0.5
    // and NaN keep the previous value. The additive setting plays no part.
    int32_t operator()(int32_t previous, int32_t value) const { return weight > 0.5f ? value : previous; }
};

#if defined(__SSE2__)
// ---- four values at a time

// The flags of four values as lane masks: all ones where the byte is not 0.
inline __m128i Flags4(const uint8_t* bytes)
{
    // Reads exactly four bytes, through memcpy because the address need not be aligned for an
    // integer. The bytes are widened to 32-bit lanes, compared with 0 and inverted, so 0, 1, 2, 0
    // becomes clear, set, set, clear.
    int32_t word;
    std::memcpy(&word, bytes, sizeof(word));
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
    lanes = _mm_unpacklo_epi16(lanes, zero);
    return _mm_xor_si128(_mm_cmpeq_epi32(lanes, zero), _mm_set1_epi32(-1));
}

// mask ? a : b, lane by lane.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    // SSE2 has no blend instruction, so the choice is made bitwise. The mask lanes must be all
    // ones or all zeros, as a partly set lane would mix the bits of a and b.
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Lane k of four flags (or weights) spread over the four lanes.
template<int k>
inline __m128 Spread(__m128i lanes)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(k, k, k, k)));
}
template<int k>
inline __m128 Spread(__m128 lanes)
{
    return _mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(k, k, k, k));
}

// Four three-float vectors lie in three registers: lanes (0 0 0 1), (1 1 2 2), (2 3 3 3) of the
// four values' flags or weights.
inline void SpreadOverVectors(__m128i lanes, __m128 out[3])
{
    // Vectors 0 to 3 lie in memory as x0 y0 z0 x1, y1 z1 x2 y2, z2 x3 y3 z3, so each register
    // spans parts of two vectors. _MM_SHUFFLE names the highest lane first, which is why (1, 0, 0,
    // 0) yields the lanes 0 0 0 1.
    out[0] = _mm_castsi128_ps(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 0, 0)));
    out[1] = _mm_castsi128_ps(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 2, 1, 1)));
    out[2] = _mm_castsi128_ps(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(3, 3, 3, 2)));
}
inline void SpreadOverVectors(__m128 lanes, __m128 out[3])
{
    SpreadOverVectors(_mm_castps_si128(lanes), out);
}

// The blends' dot products of four pairs, lane k that of a[k] and b[k], each summed as BlendDot
// sums it.
inline __m128 Dots4(const __m128 a[4], const __m128 b[4])
{
    // Each product register holds the x, y, z and w terms of one pair. The unpacks and half moves
    // transpose them, so that x holds the four x terms, y the four y terms and so on, and the sums
    // can run down the lanes. The last line keeps BlendDot's pairing (x + y) + (z + w).
    const __m128 p0 = _mm_mul_ps(a[0], b[0]), p1 = _mm_mul_ps(a[1], b[1]);
    const __m128 p2 = _mm_mul_ps(a[2], b[2]), p3 = _mm_mul_ps(a[3], b[3]);
    const __m128 t0 = _mm_unpacklo_ps(p0, p1), t1 = _mm_unpackhi_ps(p0, p1);
    const __m128 t2 = _mm_unpacklo_ps(p2, p3), t3 = _mm_unpackhi_ps(p2, p3);
    const __m128 x = _mm_movelh_ps(t0, t2), y = _mm_movehl_ps(t2, t0);
    const __m128 z = _mm_movelh_ps(t1, t3), w = _mm_movehl_ps(t3, t1);
    return _mm_add_ps(_mm_add_ps(x, y), _mm_add_ps(z, w));
}

// NormalizeBlended's factor for four squared lengths: one Newton step from the reciprocal square
// root, clamped to the largest float in std::min's order (a NaN estimate stays).
inline __m128 NormalizeFactor(__m128 n)
{
    // Uses the full square root and division instead of the processor's fast reciprocal estimates,
    // whose low bits differ between processor models. The product is formed as (n * r) * r, just
    // as the scalar expression evaluates it.
    const __m128 estimate = _mm_mul_ps(_mm_set1_ps(0.99999982f), _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(n)));
    const __m128 r = _mm_min_ps(_mm_set1_ps(std::numeric_limits<float>::max()), estimate);
    return _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(_mm_mul_ps(n, r), r)),
                      _mm_mul_ps(r, _mm_set1_ps(0.5f)));
}

// NormalizeBlended of four rotations at once: the four dots gathered into one register for the
// square root and the division.
inline void Normalize4(__m128 q[4])
{
    const __m128 factor = NormalizeFactor(Dots4(q, q));
    q[0] = _mm_mul_ps(q[0], Spread<0>(factor));
    q[1] = _mm_mul_ps(q[1], Spread<1>(factor));
    q[2] = _mm_mul_ps(q[2], Spread<2>(factor));
    q[3] = _mm_mul_ps(q[3], Spread<3>(factor));
}

// These overloads let the vector loops treat an array of vectors or rotations as one run of
// floats. That holds only while x is the first member and the components are packed, with three
// floats to a vector and four to a rotation.
inline float* Floats(Vector3f* v)
{
    return &v->x;
}
inline const float* Floats(const Vector3f* v)
{
    return &v->x;
}
inline float* Floats(Quaternionf* q)
{
    return &q->x;
}
inline const float* Floats(const Quaternionf* q)
{
    return &q->x;
}

// A first touch's flag: output flags that are 0 become 1 where the input's are set; others stay.
void MarkTouched(ValueSection<uint8_t>& outputMask, const ValueSection<uint8_t>& inputMask, size_t count)
{
    // Only the first count flags may be marked. The flags past them belong to BlendSection, which
    // has to find them still clear in order to reset those elements on their first touch. Output
    // flags that already hold a non-zero byte keep that byte.
    uint8_t* out = outputMask.data();
    const uint8_t* in = inputMask.data();
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i set = _mm_andnot_si128(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), zero), _mm_cmpeq_epi8(o, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(o, _mm_and_si128(set, one)));
    }
    for (; i < count; ++i)
    {
        if (in[i] != 0 && out[i] == 0)
            out[i] = 1;
    }
}

// Pending flags cleared where the layer's are set.
void ClearPending(ValueSection<uint8_t>& pending, const ValueSection<uint8_t>& flags, size_t count)
{
    // As with MarkTouched, the work stops at count: LaySection still needs the pending flags of
    // the remaining elements to decide where they start from.
    uint8_t* out = pending.data();
    const uint8_t* in = flags.data();
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i keep = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), zero);
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(p, keep));
    }
    for (; i < count; ++i)
    {
        if (in[i] != 0)
            out[i] = 0;
    }
}

// Calls group(i, a, b) for each four values below count (a multiple of four) with the lane masks
// of the two flag arrays' bytes that are 0 (all ones where clear), sixteen flags read at a time.
template<class Group>
inline __attribute__((always_inline)) void EachClearGroup(const uint8_t* a, const uint8_t* b, size_t count, Group group)
{
    // The masks are handed over as "clear" because that is what the comparison with 0 yields
    // directly. Interleaving a byte of all ones or all zeros with itself, first to 16 and then to
    // 32 bits, widens it into a full lane mask.
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i ca = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)), zero);
        const __m128i cb = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), zero);
        const __m128i al = _mm_unpacklo_epi8(ca, ca), ah = _mm_unpackhi_epi8(ca, ca);
        const __m128i bl = _mm_unpacklo_epi8(cb, cb), bh = _mm_unpackhi_epi8(cb, cb);
        group(i, _mm_unpacklo_epi16(al, al), _mm_unpacklo_epi16(bl, bl));
        group(i + 4, _mm_unpackhi_epi16(al, al), _mm_unpackhi_epi16(bl, bl));
        group(i + 8, _mm_unpacklo_epi16(ah, ah), _mm_unpacklo_epi16(bh, bh));
        group(i + 12, _mm_unpackhi_epi16(ah, ah), _mm_unpackhi_epi16(bh, bh));
    }
    const __m128i ones = _mm_set1_epi32(-1);
    // Takes the 4, 8 or 12 flags left after the blocks of sixteen: a count of 20 makes one block
    // and then one group at 16. Flags4 marks set bytes, so its result is inverted to match the
    // masks above.
    for (; i < count; i += 4)
        group(i, _mm_xor_si128(Flags4(a + i), ones), _mm_xor_si128(Flags4(b + i), ones));
}

// The sums of four values: where the input is set, the sum (0 at a first touch) plus the weight.
inline void BlendSums4(float* s, __m128 inClear, __m128 untouched, __m128 weight)
{
    const __m128 old = _mm_loadu_ps(s);
    _mm_storeu_ps(s, Select(inClear, old, _mm_add_ps(_mm_andnot_ps(untouched, old), weight)));
}

// The rotations' side: the weighted input's sign flipped where the dot's sign bit is set adds as
// subtracting it does (the two differ only in a NaN's sign).
void BlendVectors4(ValueSection<Vector3f>& output, ValueSection<float>& sums, const ValueSection<uint8_t>& outputMask,
                   const ValueSection<Vector3f>& input, const ValueSection<uint8_t>& inputMask, size_t count,
                   __m128 weight)
{
    float* o = Floats(output.data());
    const float* x = Floats(input.data());
    float* s = sums.data();
    EachClearGroup(
        inputMask.data(), outputMask.data(),
        count, [&](size_t i, __m128i inClear, __m128i untouched) __attribute__((always_inline)) {
            BlendSums4(s + i, _mm_castsi128_ps(inClear), _mm_castsi128_ps(untouched), weight);
            __m128 in[3], fresh[3];
            SpreadOverVectors(inClear, in);
            SpreadOverVectors(untouched, fresh);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
            {
                // Four vectors are twelve floats, or three registers. For i = 4 and k = 1 the
                // offset is 16, the y of vector 5, which fits the lane pattern (1 1 2 2) of the
                // second spread mask.
                float* at = o + i * 3 + size_t(k) * 4;
                const __m128 old = _mm_loadu_ps(at);
                const __m128 sum = _mm_add_ps(_mm_andnot_ps(fresh[k], old),
                                              _mm_mul_ps(_mm_loadu_ps(x + i * 3 + size_t(k) * 4), weight));
                // The store writes four lanes at once, so Select puts the old bits back for
                // vectors whose input flag is clear.
                _mm_storeu_ps(at, Select(in[k], old, sum));
            }
        });
}

void BlendRotations4(ValueSection<Quaternionf>& output, ValueSection<float>& sums,
                     const ValueSection<uint8_t>& outputMask, const ValueSection<Quaternionf>& input,
                     const ValueSection<uint8_t>& inputMask, size_t count, __m128 weight)
{
    float* o = Floats(output.data());
    const float* x = Floats(input.data());
    float* s = sums.data();
    EachClearGroup(
        inputMask.data(), outputMask.data(),
        count, [&](size_t i, __m128i inClear, __m128i untouched) __attribute__((always_inline)) {
            BlendSums4(s + i, _mm_castsi128_ps(inClear), _mm_castsi128_ps(untouched), weight);
            float* at = o + i * 4;
            const float* from = x + i * 4;
            const __m128 old[4] = {_mm_loadu_ps(at), _mm_loadu_ps(at + 4), _mm_loadu_ps(at + 8), _mm_loadu_ps(at + 12)};
            // Rotations not touched so far are zeroed before the dot is taken, so a leftover from
            // an earlier blend cannot decide the side of the first input.
            const __m128 start[4] = {
                _mm_andnot_ps(Spread<0>(untouched), old[0]), _mm_andnot_ps(Spread<1>(untouched), old[1]),
                _mm_andnot_ps(Spread<2>(untouched), old[2]), _mm_andnot_ps(Spread<3>(untouched), old[3])};
            const __m128 value[4] = {_mm_loadu_ps(from), _mm_loadu_ps(from + 4), _mm_loadu_ps(from + 8),
                                     _mm_loadu_ps(from + 12)};
            // Masking with -0.0f keeps just the sign bit of each dot. The xor with it further down
            // then flips the weighted input for the rotations that lie behind and leaves the
            // others unchanged, without a branch.
            const __m128 signs = _mm_and_ps(Dots4(start, value), _mm_set1_ps(-0.0f));
            const __m128 side[4] = {Spread<0>(signs), Spread<1>(signs), Spread<2>(signs), Spread<3>(signs)};
            const __m128 clear[4] = {Spread<0>(inClear), Spread<1>(inClear), Spread<2>(inClear), Spread<3>(inClear)};
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                const __m128 sum = _mm_add_ps(start[k], _mm_xor_ps(_mm_mul_ps(value[k], weight), side[k]));
                _mm_storeu_ps(at + k * 4, Select(clear[k], old[k], sum));
            }
        });
}

void BlendFloats4(ValueSection<float>& output, ValueSection<float>& sums, const ValueSection<uint8_t>& outputMask,
                  const ValueSection<float>& input, const ValueSection<uint8_t>& inputMask, size_t count, __m128 weight)
{
    float* o = output.data();
    const float* x = input.data();
    float* s = sums.data();
    EachClearGroup(
        inputMask.data(), outputMask.data(),
        count, [&](size_t i, __m128i inClearLanes, __m128i untouchedLanes) __attribute__((always_inline)) {
            const __m128 inClear = _mm_castsi128_ps(inClearLanes);
            const __m128 untouched = _mm_castsi128_ps(untouchedLanes);
            BlendSums4(s + i, inClear, untouched, weight);
            const __m128 old = _mm_loadu_ps(o + i);
            const __m128 sum = _mm_add_ps(_mm_andnot_ps(untouched, old), _mm_mul_ps(_mm_loadu_ps(x + i), weight));
            _mm_storeu_ps(o + i, Select(inClear, old, sum));
        });
}

// Integers: at a first touch the best weight is -1 and the value 0; the input's value and weight
// replace them where its weight is strictly greater (a NaN never is).
void BlendInts4(ValueSection<int32_t>& output, ValueSection<float>& best, const ValueSection<uint8_t>& outputMask,
                const ValueSection<int32_t>& input, const ValueSection<uint8_t>& inputMask, size_t count, __m128 weight)
{
    int32_t* o = output.data();
    float* b = best.data();
    const int32_t* x = input.data();
    EachClearGroup(
        inputMask.data(), outputMask.data(),
        count, [&](size_t i, __m128i inClear, __m128i untouched) __attribute__((always_inline)) {
            const __m128i oldValue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
            const __m128 oldBest = _mm_loadu_ps(b + i);
            // The -1 here is the same starting weight that ValueArrayBlendNode passes to
            // BlendSection for integers. If the two differed, an input of low weight could win in
            // the groups and lose in the remaining elements.
            const __m128 startBest = Select(_mm_castsi128_ps(untouched), _mm_set1_ps(-1.0f), oldBest);
            const __m128i startValue = _mm_andnot_si128(untouched, oldValue);
            const __m128 wins = _mm_cmpgt_ps(weight, startBest);
            const __m128 newBest = Select(wins, weight, startBest);
            const __m128i newValue =
                Select(_mm_castps_si128(wins), _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)), startValue);
            _mm_storeu_ps(b + i, Select(_mm_castsi128_ps(inClear), oldBest, newBest));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), Select(inClear, oldValue, newValue));
        });
}

// The top-up of the first count vectors (a multiple of four) from the defaults where flagged with
// a sum below 1.
void TopUpVectors4(ValueSection<Vector3f>& values, const ValueSection<float>& sums, const ValueSection<uint8_t>& flags,
                   const ValueSection<Vector3f>& from, size_t count)
{
    float* o = Floats(values.data());
    const float* d = Floats(from.data());
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 s = _mm_loadu_ps(sums.data() + i);
        // The condition is worked out once per vector and then spread over its three components.
        // The comparison is false for a NaN sum, as in TopUpSection. The remainder 1 - s is
        // computed for all four vectors, but Select drops it where no top-up is due.
        const __m128 due = _mm_and_ps(_mm_castsi128_ps(Flags4(flags.data() + i)), _mm_cmplt_ps(s, _mm_set1_ps(1.0f)));
        __m128 rest[3], on[3];
        SpreadOverVectors(_mm_sub_ps(_mm_set1_ps(1.0f), s), rest);
        SpreadOverVectors(due, on);
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
        {
            float* at = o + i * 3 + size_t(k) * 4;
            const __m128 old = _mm_loadu_ps(at);
            const __m128 sum = _mm_add_ps(old, _mm_mul_ps(_mm_loadu_ps(d + i * 3 + size_t(k) * 4), rest[k]));
            _mm_storeu_ps(at, Select(on[k], sum, old));
        }
    }
}

void TopUpFloats4(ValueSection<float>& values, const ValueSection<float>& sums, const ValueSection<uint8_t>& flags,
                  const ValueSection<float>& from, size_t count)
{
    float* o = values.data();
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 s = _mm_loadu_ps(sums.data() + i);
        const __m128 due = _mm_and_ps(_mm_castsi128_ps(Flags4(flags.data() + i)), _mm_cmplt_ps(s, _mm_set1_ps(1.0f)));
        const __m128 old = _mm_loadu_ps(o + i);
        const __m128 sum = _mm_add_ps(old, _mm_mul_ps(_mm_loadu_ps(from.data() + i), _mm_sub_ps(_mm_set1_ps(1.0f), s)));
        _mm_storeu_ps(o + i, Select(due, sum, old));
    }
}

// The rotations' top-up (on the output's side) and then their normalisation, where flagged.
void EndRotations4(ValueSection<Quaternionf>& values, const ValueSection<float>& sums,
                   const ValueSection<uint8_t>& flags, const ValueSection<Quaternionf>* from, size_t count)
{
    // Does in one pass what TopUpRotations and NormalizeRotations do one after the other. A null
    // `from` means there are no defaults: the top-up is skipped and the sums are not read, but
    // flagged rotations are still normalised.
    float* o = Floats(values.data());
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128i flagged = Flags4(flags.data() + i);
        __m128 q[4] = {_mm_loadu_ps(o + i * 4), _mm_loadu_ps(o + i * 4 + 4), _mm_loadu_ps(o + i * 4 + 8),
                       _mm_loadu_ps(o + i * 4 + 12)};
        const __m128 old[4] = {q[0], q[1], q[2], q[3]};
        if (from != nullptr)
        {
            const __m128 s = _mm_loadu_ps(sums.data() + i);
            const __m128 due = _mm_and_ps(_mm_castsi128_ps(flagged), _mm_cmplt_ps(s, _mm_set1_ps(1.0f)));
            const __m128 rest = _mm_sub_ps(_mm_set1_ps(1.0f), s);
            const float* d = Floats(from->data()) + i * 4;
            const __m128 ons[4] = {Spread<0>(due), Spread<1>(due), Spread<2>(due), Spread<3>(due)};
            const __m128 rests[4] = {Spread<0>(rest), Spread<1>(rest), Spread<2>(rest), Spread<3>(rest)};
            const __m128 value[4] = {_mm_loadu_ps(d), _mm_loadu_ps(d + 4), _mm_loadu_ps(d + 8), _mm_loadu_ps(d + 12)};
            const __m128 signs = _mm_and_ps(Dots4(q, value), _mm_set1_ps(-0.0f));
            const __m128 side[4] = {Spread<0>(signs), Spread<1>(signs), Spread<2>(signs), Spread<3>(signs)};
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                q[k] = Select(ons[k], _mm_add_ps(q[k], _mm_xor_ps(_mm_mul_ps(value[k], rests[k]), side[k])), q[k]);
        }
        // The four rotations are normalised whether flagged or not, and an unflagged one may hold
        // leftovers that give useless numbers. The selects below store the loaded bits back for
        // those.
        __m128 unit[4] = {q[0], q[1], q[2], q[3]};
        Normalize4(unit);
        _mm_storeu_ps(o + i * 4, Select(Spread<0>(flagged), unit[0], old[0]));
        _mm_storeu_ps(o + i * 4 + 4, Select(Spread<1>(flagged), unit[1], old[1]));
        _mm_storeu_ps(o + i * 4 + 8, Select(Spread<2>(flagged), unit[2], old[2]));
        _mm_storeu_ps(o + i * 4 + 12, Select(Spread<3>(flagged), unit[3], old[3]));
    }
}

// One layer over the first count values (a multiple of four) of each kind: added, blended towards
// (a weight below 1) or set (at or above it, or NaN).
enum class Lay
{
    kAdd,
    kBlend,
    kSet
};

inline Lay LayOf(float weight, bool additive)
{
    // Additive is tested first, so an additive layer of weight 1 or more still adds and does not
    // replace. The order of the tests is that of LayOne, NaN weight included.
    return additive ? Lay::kAdd : weight < 1.0f ? Lay::kBlend : Lay::kSet;
}

template<Lay mode>
void LayVectorsAs(float* o, const float* l, const float* d, const uint8_t* flags, const uint8_t* pending, size_t count,
                  __m128 w)
{
    // The second mask marks values whose pending flag is clear, the ones an earlier layer has
    // already written. They continue from the current value, and the others start from the base.
    EachClearGroup(
        flags, pending, count, [&](size_t i, __m128i offLanes, __m128i keptLanes) __attribute__((always_inline)) {
            __m128 off[3], kept[3];
            SpreadOverVectors(offLanes, off);
            SpreadOverVectors(keptLanes, kept);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
            {
                const size_t at = i * 3 + size_t(k) * 4;
                const __m128 old = _mm_loadu_ps(o + at);
                const __m128 value = _mm_loadu_ps(l + at);
                __m128 result = value;
                // In set mode the outcome does not depend on the earlier value, so neither the
                // base nor the pending mask matters and the load is left out at compile time.
                if constexpr (mode != Lay::kSet)
                {
                    const __m128 previous = Select(kept[k], old, _mm_loadu_ps(d + at));
                    if constexpr (mode == Lay::kAdd)
                        result = _mm_add_ps(previous, _mm_mul_ps(value, w));
                    else
                        result = _mm_add_ps(previous, _mm_mul_ps(_mm_sub_ps(value, previous), w));
                }
                _mm_storeu_ps(o + at, Select(off[k], old, result));
            }
        });
}

// Picks the walk of the section's lay mode once, outside its loop, so that each mode's walk is
// compiled without the others' branches; walk(mode, o, l, d, flags, pending, count, w).
template<class T, class Walk>
void LayInMode(ValueSection<T>& values, const ValueSection<T>& layer, const ValueSection<T>& base,
               const ValueSection<uint8_t>& flags, const ValueSection<uint8_t>& pending, size_t count, float weight,
               bool additive, Walk walk)
{
    float* o = Floats(values.data());
    const float* l = Floats(layer.data());
    const float* d = Floats(base.data());
    const __m128 w = _mm_set1_ps(weight);
    // The mode is passed as an integral_constant object, so a generic lambda can recover it as a
    // constant with decltype(mode)::value and use it as a template argument. Each section
    // therefore tests the weight once instead of once per group.
    switch (LayOf(weight, additive))
    {
    case Lay::kAdd:
        return walk(std::integral_constant<Lay, Lay::kAdd>(), o, l, d, flags.data(), pending.data(), count, w);
    case Lay::kBlend:
        return walk(std::integral_constant<Lay, Lay::kBlend>(), o, l, d, flags.data(), pending.data(), count, w);
    case Lay::kSet:
        return walk(std::integral_constant<Lay, Lay::kSet>(), o, l, d, flags.data(), pending.data(), count, w);
    }
}

void LayVectors4(ValueSection<Vector3f>& values, const ValueSection<Vector3f>& layer,
                 const ValueSection<Vector3f>& base, const ValueSection<uint8_t>& flags,
                 const ValueSection<uint8_t>& pending, size_t count, float weight, bool additive)
{
    LayInMode(values, layer, base, flags, pending, count, weight, additive,
              [](auto mode, auto... arguments) { LayVectorsAs<decltype(mode)::value>(arguments...); });
}

template<Lay mode>
void LayRotationsAs(float* o, const float* l, const float* d, const uint8_t* flags, const uint8_t* pending,
                    size_t count, __m128 w)
{
    EachClearGroup(
        flags, pending, count, [&](size_t i, __m128i off, __m128i kept) __attribute__((always_inline)) {
            __m128 old[4], previous[4], value[4], result[4];
            const __m128 keeps[4] = {Spread<0>(kept), Spread<1>(kept), Spread<2>(kept), Spread<3>(kept)};
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                const size_t at = (i + size_t(k)) * 4;
                old[k] = _mm_loadu_ps(o + at);
                value[k] = _mm_loadu_ps(l + at);
                // In set mode `previous` stays unset, which is fine because only the add and blend
                // branches read it.
                if constexpr (mode != Lay::kSet)
                    previous[k] = Select(keeps[k], old[k], _mm_loadu_ps(d + at));
            }
            if constexpr (mode == Lay::kAdd)
            {
                // previous ⊗ the layer's rotation weighted (its vector part by the weight) and
                // normalised, the four rotations a component a register.
                __m128 x = value[0], y = value[1], z = value[2], r = value[3];
                // After the transpose each register holds one component of all four rotations, so
                // the weighting, the squared length and the product below each handle four
                // rotations at once. Only x, y and z are weighted, as in LayOne.
                _MM_TRANSPOSE4_PS(x, y, z, r);
                x = _mm_mul_ps(x, w);
                y = _mm_mul_ps(y, w);
                z = _mm_mul_ps(z, w);
                const __m128 factor = NormalizeFactor(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)),
                                                                 _mm_add_ps(_mm_mul_ps(z, z), _mm_mul_ps(r, r))));
                x = _mm_mul_ps(x, factor);
                y = _mm_mul_ps(y, factor);
                z = _mm_mul_ps(z, factor);
                r = _mm_mul_ps(r, factor);
                __m128 ax = previous[0], ay = previous[1], az = previous[2], aw = previous[3];
                _MM_TRANSPOSE4_PS(ax, ay, az, aw);
                // The quaternion product previous * layer, written out by component: x is aw * x +
                // ax * r + ay * z - az * y. The order of the terms affects the rounding, so it has
                // to follow the Quaternionf product that LayOne uses, or grouped and single
                // elements would differ in their last bits.
                result[0] = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, x), _mm_mul_ps(ax, r)), _mm_mul_ps(ay, z)),
                                       _mm_mul_ps(az, y));
                result[1] = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, y), _mm_mul_ps(ay, r)), _mm_mul_ps(az, x)),
                                       _mm_mul_ps(ax, z));
                result[2] = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, z), _mm_mul_ps(az, r)), _mm_mul_ps(ax, y)),
                                       _mm_mul_ps(ay, x));
                result[3] = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(aw, r), _mm_mul_ps(ax, x)), _mm_mul_ps(ay, y)),
                                       _mm_mul_ps(az, z));
                // Back to one rotation per register, the layout that the four stores at the end
                // expect.
                _MM_TRANSPOSE4_PS(result[0], result[1], result[2], result[3]);
            }
            else if constexpr (mode == Lay::kBlend)
            {
                // Towards the layer on the previous value's side, normalised.
                const __m128 signs = _mm_and_ps(Dots4(value, previous), _mm_set1_ps(-0.0f));
                const __m128 side[4] = {Spread<0>(signs), Spread<1>(signs), Spread<2>(signs), Spread<3>(signs)};
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k)
                {
                    const __m128 aligned = _mm_xor_ps(value[k], side[k]);
                    result[k] = _mm_add_ps(previous[k], _mm_mul_ps(_mm_sub_ps(aligned, previous[k]), w));
                }
                Normalize4(result);
            }
            else
            {
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k)
                    result[k] = value[k];
            }
            // Rotations whose layer flag is clear get their loaded bits back, so whatever was
            // computed for them has no effect.
            _mm_storeu_ps(o + i * 4, Select(Spread<0>(off), old[0], result[0]));
            _mm_storeu_ps(o + i * 4 + 4, Select(Spread<1>(off), old[1], result[1]));
            _mm_storeu_ps(o + i * 4 + 8, Select(Spread<2>(off), old[2], result[2]));
            _mm_storeu_ps(o + i * 4 + 12, Select(Spread<3>(off), old[3], result[3]));
        });
}

void LayRotations4(ValueSection<Quaternionf>& values, const ValueSection<Quaternionf>& layer,
                   const ValueSection<Quaternionf>& base, const ValueSection<uint8_t>& flags,
                   const ValueSection<uint8_t>& pending, size_t count, float weight, bool additive)
{
    LayInMode(values, layer, base, flags, pending, count, weight, additive,
              [](auto mode, auto... arguments) { LayRotationsAs<decltype(mode)::value>(arguments...); });
}

void LayFloats4(ValueSection<float>& values, const ValueSection<float>& layer, const ValueSection<float>& base,
                const ValueSection<uint8_t>& flags, const ValueSection<uint8_t>& pending, size_t count, float weight,
                bool additive)
{
    float* o = values.data();
    // The share left to the previous value is computed once for the whole section. With weight
    // 0.25, a layer value of 8 over a previous 4 gives 2 + 3 = 5.
    const __m128 w = _mm_set1_ps(weight), rest = _mm_set1_ps(1.0f - weight);
    const bool blend = weight < 1.0f;
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128 old = _mm_loadu_ps(o + i);
        // Flags4 marks set flags where EachClearGroup marks clear ones, so the operands stand the
        // other way round from LayVectorsAs: pending takes the base, otherwise the current value.
        const __m128 previous =
            Select(_mm_castsi128_ps(Flags4(pending.data() + i)), _mm_loadu_ps(base.data() + i), old);
        const __m128 value = _mm_loadu_ps(layer.data() + i);
        __m128 result = value;
        if (additive)
            result = _mm_add_ps(_mm_mul_ps(value, w), previous);
        else if (blend)
            result = _mm_add_ps(_mm_mul_ps(value, w), _mm_mul_ps(previous, rest));
        _mm_storeu_ps(o + i, Select(_mm_castsi128_ps(Flags4(flags.data() + i)), result, old));
    }
}

void LayInts4(ValueSection<int32_t>& values, const ValueSection<int32_t>& layer, const ValueSection<int32_t>& base,
              const ValueSection<uint8_t>& flags, const ValueSection<uint8_t>& pending, size_t count, float weight)
{
    int32_t* o = values.data();
    const bool take = weight > 0.5f;
    for (size_t i = 0; i < count; i += 4)
    {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
        // Even when the layer's integer is not taken, a pending element receives its base value
        // here. ClearPending then drops its flag, so the value has to be valid by that time.
        const __m128i result = take ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer.data() + i))
                                    : Select(Flags4(pending.data() + i),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(base.data() + i)), old);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), Select(Flags4(flags.data() + i), result, old));
    }
}
#endif

// How many leading values of a section the four-at-a-time walk takes.
inline size_t Lanes(size_t count)
{
#if defined(__SSE2__)
    // Rounds down to a multiple of four: 10 gives 8, and elements 8 and 9 go to the one-by-one
    // functions, which start at this number.
    return count & ~size_t(3);
#else
    (void)count;
    // With no vector unit the leading part is empty, so the one-by-one functions start at 0 and
    // cover the whole section.
    return 0;
#endif
}
} // namespace

// Adds one weighted input to a blend opened by ValueArrayBlendBegin, and is called once per input
// before ValueArrayBlendEnd. The output's sizes drive the loops without clamping, so the weights,
// the masks and the input need sections at least as long. Where the input's mask is clear, the
// output, weight and flag stay as they were. Bools are not blended.
void ValueArrayBlendNode(ValueArray& output, ValueArrayWeight& weights, ValueArrayMask& outputMask,
                         const ValueArray& input, const ValueArrayMask& inputMask, float weight)
{
    const BlendOne one{weight};
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    const size_t positions = Lanes(output.m_PositionValues.size());
    const size_t rotations = Lanes(output.m_QuaternionValues.size());
    const size_t scales = Lanes(output.m_ScaleValues.size());
    const size_t floats = Lanes(output.m_FloatValues.size());
    const size_t ints = Lanes(output.m_IntValues.size());
#if defined(__SSE2__)
    // The values and sums first, reading the output's flags as they were; then the flags.
    const __m128 w = _mm_set1_ps(weight);
    BlendVectors4(output.m_PositionValues, weights.m_PositionValues, outputMask.m_PositionValues,
                  input.m_PositionValues, inputMask.m_PositionValues, positions, w);
    MarkTouched(outputMask.m_PositionValues, inputMask.m_PositionValues, positions);
    BlendVectors4(output.m_ScaleValues, weights.m_ScaleValues, outputMask.m_ScaleValues, input.m_ScaleValues,
                  inputMask.m_ScaleValues, scales, w);
    MarkTouched(outputMask.m_ScaleValues, inputMask.m_ScaleValues, scales);
    BlendRotations4(output.m_QuaternionValues, weights.m_QuaternionValues, outputMask.m_QuaternionValues,
                    input.m_QuaternionValues, inputMask.m_QuaternionValues, rotations, w);
    MarkTouched(outputMask.m_QuaternionValues, inputMask.m_QuaternionValues, rotations);
    BlendFloats4(output.m_FloatValues, weights.m_FloatValues, outputMask.m_FloatValues, input.m_FloatValues,
                 inputMask.m_FloatValues, floats, w);
    MarkTouched(outputMask.m_FloatValues, inputMask.m_FloatValues, floats);
    BlendInts4(output.m_IntValues, weights.m_IntValues, outputMask.m_IntValues, input.m_IntValues,
               inputMask.m_IntValues, ints, w);
    MarkTouched(outputMask.m_IntValues, inputMask.m_IntValues, ints);
#endif
    // The remaining elements of each section, starting where the groups stopped. BlendSection
    // updates value, weight and flag together per element, so it needs no separate marking step.
    BlendSection(output.m_PositionValues, weights.m_PositionValues, outputMask.m_PositionValues, input.m_PositionValues,
                 inputMask.m_PositionValues, 0.0f, zero, positions, one);
    BlendSection(output.m_ScaleValues, weights.m_ScaleValues, outputMask.m_ScaleValues, input.m_ScaleValues,
                 inputMask.m_ScaleValues, 0.0f, zero, scales, one);
    BlendSection(output.m_QuaternionValues, weights.m_QuaternionValues, outputMask.m_QuaternionValues,
                 input.m_QuaternionValues, inputMask.m_QuaternionValues, 0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f),
                 rotations, one);
    BlendSection(output.m_FloatValues, weights.m_FloatValues, outputMask.m_FloatValues, input.m_FloatValues,
                 inputMask.m_FloatValues, 0.0f, 0.0f, floats, one);
    // Integers start from -1 and not 0, because their slot holds the best weight and not a sum:
    // from 0, a first input of weight 0 would not be strictly greater and its value would be lost.
    BlendSection(output.m_IntValues, weights.m_IntValues, outputMask.m_IntValues, input.m_IntValues,
                 inputMask.m_IntValues, -1.0f, 0, ints, one);
}

// Closes a blend. With defaults, touched elements whose weights sum to less than 1 are topped up;
// without them the sums stay short, and only the rotations are finished. Integers need nothing
// more, since the heaviest input is already in place. Call it once per blend: the sums are not
// updated, so a second call with defaults would add the missing share again.
void ValueArrayBlendEnd(ValueArray& output, const ValueArrayMask& outputMask, const ValueArrayWeight& weights,
                        const ValueArray* defaults)
{
    const size_t positions = Lanes(output.m_PositionValues.size());
    const size_t rotations = Lanes(output.m_QuaternionValues.size());
    const size_t scales = Lanes(output.m_ScaleValues.size());
    const size_t floats = Lanes(output.m_FloatValues.size());
#if defined(__SSE2__)
    if (defaults != nullptr)
    {
        TopUpVectors4(output.m_PositionValues, weights.m_PositionValues, outputMask.m_PositionValues,
                      defaults->m_PositionValues, positions);
        TopUpVectors4(output.m_ScaleValues, weights.m_ScaleValues, outputMask.m_ScaleValues, defaults->m_ScaleValues,
                      scales);
        TopUpFloats4(output.m_FloatValues, weights.m_FloatValues, outputMask.m_FloatValues, defaults->m_FloatValues,
                     floats);
    }
    // The top-up has to come before the normalisation. The accumulated rotation still carries its
    // weight in its length, and stretching it to unit length first would make the default count
    // for too little.
    EndRotations4(output.m_QuaternionValues, weights.m_QuaternionValues, outputMask.m_QuaternionValues,
                  defaults != nullptr ? &defaults->m_QuaternionValues : nullptr, rotations);
#endif
    if (defaults != nullptr)
    {
        TopUpSection(output.m_PositionValues, weights.m_PositionValues, outputMask.m_PositionValues,
                     defaults->m_PositionValues, positions);
        TopUpSection(output.m_ScaleValues, weights.m_ScaleValues, outputMask.m_ScaleValues, defaults->m_ScaleValues,
                     scales);
        TopUpSection(output.m_FloatValues, weights.m_FloatValues, outputMask.m_FloatValues, defaults->m_FloatValues,
                     floats);
        TopUpRotations(output.m_QuaternionValues, weights.m_QuaternionValues, outputMask.m_QuaternionValues,
                       defaults->m_QuaternionValues, rotations);
    }
    NormalizeRotations(output.m_QuaternionValues, outputMask.m_QuaternionValues, rotations);
}

void ValueArrayAdd(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, float weight,
                   bool additive, ValueArray& result, ValueArrayMask& pendingMask)
{
    const LayOne one{weight, additive};
    const size_t positions = Lanes(result.m_PositionValues.size());
    const size_t rotations = Lanes(result.m_QuaternionValues.size());
    const size_t scales = Lanes(result.m_ScaleValues.size());
    const size_t floats = Lanes(result.m_FloatValues.size());
    const size_t ints = Lanes(result.m_IntValues.size());
#if defined(__SSE2__)
    // The values first, reading the pending flags as they were; then the flags.
    LayVectors4(result.m_PositionValues, layer.m_PositionValues, defaults.m_PositionValues, layerMask.m_PositionValues,
                pendingMask.m_PositionValues, positions, weight, additive);
    ClearPending(pendingMask.m_PositionValues, layerMask.m_PositionValues, positions);
    LayVectors4(result.m_ScaleValues, layer.m_ScaleValues, defaults.m_ScaleValues, layerMask.m_ScaleValues,
                pendingMask.m_ScaleValues, scales, weight, additive);
    ClearPending(pendingMask.m_ScaleValues, layerMask.m_ScaleValues, scales);
    LayRotations4(result.m_QuaternionValues, layer.m_QuaternionValues, defaults.m_QuaternionValues,
                  layerMask.m_QuaternionValues, pendingMask.m_QuaternionValues, rotations, weight, additive);
    ClearPending(pendingMask.m_QuaternionValues, layerMask.m_QuaternionValues, rotations);
    LayFloats4(result.m_FloatValues, layer.m_FloatValues, defaults.m_FloatValues, layerMask.m_FloatValues,
               pendingMask.m_FloatValues, floats, weight, additive);
    ClearPending(pendingMask.m_FloatValues, layerMask.m_FloatValues, floats);
    LayInts4(result.m_IntValues, layer.m_IntValues, defaults.m_IntValues, layerMask.m_IntValues,
             pendingMask.m_IntValues, ints, weight);
    ClearPending(pendingMask.m_IntValues, layerMask.m_IntValues, ints);
#endif
    // The remaining elements of each section. LaySection reads and clears an element's pending
    // flag in the same step, so the order that matters for the groups above takes care of itself
    // here.
    LaySection(result.m_PositionValues, layer.m_PositionValues, defaults.m_PositionValues, layerMask.m_PositionValues,
               pendingMask.m_PositionValues, positions, one);
    LaySection(result.m_ScaleValues, layer.m_ScaleValues, defaults.m_ScaleValues, layerMask.m_ScaleValues,
               pendingMask.m_ScaleValues, scales, one);
    LaySection(result.m_QuaternionValues, layer.m_QuaternionValues, defaults.m_QuaternionValues,
               layerMask.m_QuaternionValues, pendingMask.m_QuaternionValues, rotations, one);
    LaySection(result.m_FloatValues, layer.m_FloatValues, defaults.m_FloatValues, layerMask.m_FloatValues,
               pendingMask.m_FloatValues, floats, one);
    LaySection(result.m_IntValues, layer.m_IntValues, defaults.m_IntValues, layerMask.m_IntValues,
               pendingMask.m_IntValues, ints, one);
}
} // namespace velkran
