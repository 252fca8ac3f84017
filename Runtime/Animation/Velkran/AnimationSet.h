#pragma once
// The value set of the clips an Animator plays: per clip, which of its curves feeds which value of
// each section, the set's value layout, one value mask per layer and the map from controller
// parameters to the float values that drive them.
//
// A plain record of ordinary pointers, made and freed through a velkran::memory::Allocator, never
// copied or stored: CreateAnimationSet lays out the records of the counts given, the set builder
// fills them, DestroyAnimationSet frees all of it through the same allocator.
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"

class AnimationClip;

namespace velkran
{
namespace animation
{
// Values [m_Value, m_Value + m_Length) of a section read curves m_Curve on, one value's curves
// after the other's: what a clip's table gives values bound in the order of their curves.
struct CurveRun
{
    uint32_t m_Value = 0;
    int32_t m_Curve = 0;
    uint32_t m_Length = 0;
};

// A table of the set's allocator: its first entry and how many it has (null and 0 when empty).
template<class T>
struct SetTable
{
    T* m_Data = nullptr;
    uint32_t m_Count = 0;

    T* data() const { return m_Data; }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T& operator[](size_t i) const { return m_Data[i]; }
    T* begin() const { return m_Data; }
    T* end() const { return m_Data + m_Count; }
    std::vector<std::remove_const_t<T>> ToVector() const { return {begin(), end()}; }
};

// Where each animated value of the set comes from in one clip: one signed 16-bit curve index per
// value of the kind in the set's m_ValuesConstant, -1 where the clip does not animate it (the
// rotation order of a value without Euler curves is 0). m_IntTable is the clip's object-reference
// table: an int value is its entry at (curve value as an unsigned integer) × the set's
// m_ObjectReferenceStride bytes. The tables are the set's; the object table is the clip's.
struct ClipBindings
{
    SetTable<int16_t> m_PositionIndex;
    SetTable<int16_t> m_QuaternionIndex;
    SetTable<int16_t> m_EulerIndex;
    SetTable<int16_t> m_RotationOrder;
    SetTable<int16_t> m_ScaleIndex;
    SetTable<int16_t> m_FloatIndex;
    SetTable<int16_t> m_IntIndex;
    SetTable<const int32_t> m_IntTable;
};

struct AnimationSet
{
    struct Clip
    {
        AnimationClip* m_Clip = nullptr; // null: an empty slot
        uint32_t m_UsedCurveCount = 0;   // curve values evaluating the clip must produce
        ClipBindings m_Bindings;
        // The same tables as runs (positions, rotations, scales, floats; Euler and integer values
        // keep their per-value conversions), once BuildCurveRuns made them.
        SetTable<CurveRun> m_PositionRuns, m_QuaternionRuns, m_ScaleRuns, m_FloatRuns;
        bool m_HasCurveRuns = false;
    };

    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    Clip* m_ClipArray = nullptr; // indexed by the clip index blend-tree leaves carry; null when 0
    uint32_t m_ParameterCount = 0;
    // Per controller parameter: the float value (slot) of the clip curve that drives it, -1 none.
    int32_t* m_ParameterBindingArray = nullptr;
    ValueArrayConstant* m_ValuesConstant = nullptr; // every value the set's clips animate
    // Per layer, which of those values the layer writes (null entries: not given, all of them).
    ValueArrayMask** m_LayerMaskArray = nullptr;
    int32_t m_GravityWeightIndex = -1; // float index of the "GravityWeight" value, -1 none
    int32_t m_ObjectReferenceStride = -1;
    bool m_HasMotion = false; // a clip of the set has root-motion curves

    std::span<Clip> Clips() const { return {m_ClipArray, m_ClipCount}; }
    std::span<const int32_t> ParameterBindings() const { return {m_ParameterBindingArray, m_ParameterCount}; }
    const ValueArrayMask* LayerMask(uint32_t layer) const
    {
        return layer < m_LayerCount ? m_LayerMaskArray[layer] : nullptr;
    }
};
// The clip record type by its older name.
using AnimationSetClip = AnimationSet::Clip;

// A set for that many clips, layers and controller parameters, made on the allocator: empty clip
// records, every parameter binding -1, null masks, no value constant, gravity-weight index and
// object-reference stride -1, no motion. Null, with nothing left allocated, when a block is refused.
AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                 memory::Allocator& allocator);
// Frees the layer masks, every clip's tables and runs, the clip records, the parameter map, the
// mask pointers, the value constant and the set through the allocator that made them; null ignored.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);

// A table of count copies of value from the allocator; false, and an empty table, when refused.
bool AllocateSetTable(SetTable<int16_t>& table, uint32_t count, int16_t value, memory::Allocator& allocator);
// A table holding a copy of the entries; false, and an empty table, when refused.
bool AllocateSetTable(SetTable<int16_t>& table, std::span<const int16_t> entries, memory::Allocator& allocator);

// Fills the record's runs from its index tables (count curves per value of each section), from the
// allocator; false, with no runs, when it refuses one.
bool BuildCurveRuns(AnimationSet::Clip& record, memory::Allocator& allocator);
} // namespace animation
} // namespace velkran
