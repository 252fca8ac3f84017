/*
 * Builds and tears down the value set's storage in an allocator's blocks, and compresses per-value
 * curve tables into runs. Creation fills arrays with neutral values, so destruction can walk a set
 * at any stage of building, including one whose creation was refused halfway. The index tables are
 * allocated one by one afterwards, and the runs are derived from them last, so a table changed
 * later needs its runs built again. The same allocator has to be passed throughout, since the set
 * does not remember it.
 */
#include "Runtime/Animation/Velkran/AnimationSet.h"

#include <algorithm>
#include <new>

namespace velkran
{
namespace animation
{
namespace
{
// Resetting the table after the release leaves null and 0, so a later free or rebuild does not
// release the block twice. The const_cast lets tables of const entries share this code.
template<class T>
void FreeTable(SetTable<T>& table, memory::Allocator& allocator)
{
    allocator.Deallocate(const_cast<std::remove_const_t<T>*>(table.m_Data));
    table = SetTable<T>();
}

// Merges neighbouring values whose curves also follow each other, count curves per value. With
// count 3, the index {0, 3, 6, -1, 9} gives the runs {value 0, curve 0, length 3} and {value 4,
// curve 9, length 1}: the unanimated value 3 breaks the run although curve 9 would have continued
// it.
bool RunsOf(const SetTable<int16_t>& index, int count, SetTable<CurveRun>& table, memory::Allocator& allocator)
{
    std::vector<CurveRun> runs;
    for (size_t i = 0; i < index.size(); ++i)
    {
        if (index[i] < 0)
            continue;
        if (!runs.empty())
        {
            CurveRun& last = runs.back();
            if (last.m_Value + last.m_Length == i && last.m_Curve + int32_t(last.m_Length) * count == index[i])
            {
                ++last.m_Length;
                continue;
            }
        }
        runs.push_back(CurveRun{uint32_t(i), index[i], 1});
    }
    // The previous runs go before the new block is asked for, so a refusal leaves the table empty
    // and not stale.
    FreeTable(table, allocator);
    if (runs.empty())
        return true;
    void* block = allocator.Allocate(runs.size() * sizeof(CurveRun), alignof(CurveRun));
    if (block == nullptr)
        return false;
    table.m_Data = static_cast<CurveRun*>(block);
    table.m_Count = uint32_t(runs.size());
    std::copy(runs.begin(), runs.end(), table.m_Data);
    return true;
}

void FreeRuns(AnimationSet::Clip& record, memory::Allocator& allocator)
{
    FreeTable(record.m_PositionRuns, allocator);
    FreeTable(record.m_QuaternionRuns, allocator);
    FreeTable(record.m_ScaleRuns, allocator);
    FreeTable(record.m_FloatRuns, allocator);
    record.m_HasCurveRuns = false;
}
} // namespace

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                 memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(AnimationSet), 8);
    if (block == nullptr)
        return nullptr;
    AnimationSet* set = new (block) AnimationSet();
    const auto refused = [&]
    {
        DestroyAnimationSet(set, allocator);
        return nullptr;
    };
    // Counts go in as the arrays are had, so that a refusal frees only what was made.
    if (clipCount != 0)
    {
        void* clips = allocator.Allocate(size_t(clipCount) * sizeof(AnimationSet::Clip), 8);
        if (clips == nullptr)
            return refused();
        set->m_ClipArray = static_cast<AnimationSet::Clip*>(clips);
        for (uint32_t i = 0; i < clipCount; ++i)
            new (&set->m_ClipArray[i]) AnimationSet::Clip();
        // Set once the records are constructed, because destruction walks this many of them and
        // reads their tables.
        set->m_ClipCount = clipCount;
    }
    if (parameterCount != 0)
    {
        void* parameters = allocator.Allocate(size_t(parameterCount) * sizeof(int32_t), 4);
        if (parameters == nullptr)
            return refused();
        set->m_ParameterBindingArray = static_cast<int32_t*>(parameters);
        std::fill_n(set->m_ParameterBindingArray, parameterCount, -1);
        set->m_ParameterCount = parameterCount;
    }
    if (layerCount != 0)
    {
        void* masks = allocator.Allocate(size_t(layerCount) * sizeof(ValueArrayMask*), 8);
        if (masks == nullptr)
            return refused();
        set->m_LayerMaskArray = static_cast<ValueArrayMask**>(masks);
        std::fill_n(set->m_LayerMaskArray, layerCount, nullptr);
        set->m_LayerCount = layerCount;
    }
    return set;
}

void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    // The masks are reached through the pointer array, so they go before it; likewise the clips'
    // tables go before the records that hold them.
    for (uint32_t layer = 0; layer < set->m_LayerCount; ++layer)
        DestroyValueArrayMask(set->m_LayerMaskArray[layer], allocator);
    for (AnimationSet::Clip& record : set->Clips())
    {
        ClipBindings& bindings = record.m_Bindings;
        FreeTable(bindings.m_FloatIndex, allocator);
        FreeTable(bindings.m_IntIndex, allocator);
        FreeTable(bindings.m_PositionIndex, allocator);
        FreeTable(bindings.m_QuaternionIndex, allocator);
        FreeTable(bindings.m_ScaleIndex, allocator);
        FreeTable(bindings.m_EulerIndex, allocator);
        FreeTable(bindings.m_RotationOrder, allocator);
        // The object-reference table is the clip's.
        FreeRuns(record, allocator);
    }
    allocator.Deallocate(set->m_ClipArray);
    allocator.Deallocate(set->m_ParameterBindingArray);
    allocator.Deallocate(set->m_LayerMaskArray);
    DestroyValueArrayConstant(set->m_ValuesConstant, allocator);
    set->~AnimationSet();
    allocator.Deallocate(set);
}

// The old contents are overwritten, not freed, so the table must not own a block on entry. A count
// of 0 succeeds without allocating.
bool AllocateSetTable(SetTable<int16_t>& table, uint32_t count, int16_t value, memory::Allocator& allocator)
{
    table = SetTable<int16_t>();
    if (count == 0)
        return true;
    void* block = allocator.Allocate(size_t(count) * sizeof(int16_t), alignof(int16_t));
    if (block == nullptr)
        return false;
    table.m_Data = static_cast<int16_t*>(block);
    table.m_Count = count;
    std::fill_n(table.m_Data, count, value);
    return true;
}

bool AllocateSetTable(SetTable<int16_t>& table, std::span<const int16_t> entries, memory::Allocator& allocator)
{
    if (!AllocateSetTable(table, uint32_t(entries.size()), 0, allocator))
        return false;
    std::copy(entries.begin(), entries.end(), table.m_Data);
    return true;
}

// Can be called again on the same record, as each table's old runs are replaced. A record that
// animates nothing still succeeds with four empty tables, which m_HasCurveRuns tells apart from
// runs not built.
bool BuildCurveRuns(AnimationSet::Clip& record, memory::Allocator& allocator)
{
    const ClipBindings& b = record.m_Bindings;
    const bool whole = RunsOf(b.m_PositionIndex, 3, record.m_PositionRuns, allocator) &&
                       RunsOf(b.m_QuaternionIndex, 4, record.m_QuaternionRuns, allocator) &&
                       RunsOf(b.m_ScaleIndex, 3, record.m_ScaleRuns, allocator) &&
                       RunsOf(b.m_FloatIndex, 1, record.m_FloatRuns, allocator);
    // The chain above stops at the first refusal, so later tables may still hold runs of an
    // earlier build; all four are dropped together with the flag.
    if (!whole)
    {
        FreeRuns(record, allocator);
        return false;
    }
    record.m_HasCurveRuns = true;
    return true;
}
} // namespace animation
} // namespace velkran
