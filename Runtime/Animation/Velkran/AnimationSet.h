#pragma once
// The value set of the clips an Animator plays: per clip, which of its curves feeds which value of
// each section, and the set's value layout.
//
// Least real so far: the tables are standard vectors rather than blocks of the evaluation core's
// allocator; the per-layer value masks come with the controller.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/ValueArray.h"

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

struct AnimationSetClip
{
    AnimationClip* m_Clip = nullptr;
    uint32_t m_TotalUsedOptimizedCurveCount = 0;
    // One entry per value of the section: the clip's curve for it, -1 where none (order: 0).
    std::vector<int16_t> m_PositionIndex;
    std::vector<int16_t> m_QuaternionIndex;
    std::vector<int16_t> m_EulerIndex;
    std::vector<int16_t> m_EulerOrder;
    std::vector<int16_t> m_ScaleIndex;
    std::vector<int16_t> m_FloatIndex;
    std::vector<int16_t> m_IntIndex;
    const std::vector<int>* m_PPtrCurveMapping = nullptr;
    // The same tables as runs (positions, rotations, scales, floats; euler and integer values keep
    // their per-value conversions), once BuildCurveRuns made them.
    std::vector<CurveRun> m_PositionRuns, m_QuaternionRuns, m_ScaleRuns, m_FloatRuns;
    bool m_HasCurveRuns = false;
};

// Fills the record's runs from its index tables (count curves per value of each section).
void BuildCurveRuns(AnimationSetClip& record);

struct AnimationSet
{
    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    std::vector<AnimationSetClip> m_ClipConstant;
    std::vector<int32_t> m_AdditionalIndexArray; // per controller value: the float value driving it, -1
    ValueArrayConstantHolder m_DynamicFullValuesConstant;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_IntegerField = -1; // -1 at creation; the set bindings set it to 4 (read by the evaluation core)
    bool m_HasMotionCurves = false;
};
} // namespace animation
} // namespace velkran
