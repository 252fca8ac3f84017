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
};

struct AnimationSet
{
    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    std::vector<AnimationSetClip> m_ClipConstant;
    std::vector<int32_t> m_AdditionalIndexArray; // per controller value: the float value driving it, -1
    ValueArrayConstant m_DynamicFullValuesConstant;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_IntegerField = -1; // -1 at creation; the set bindings set it to 4 (read by the evaluation core)
    bool m_HasMotionCurves = false;
};
} // namespace animation
} // namespace velkran
