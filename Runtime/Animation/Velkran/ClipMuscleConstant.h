#pragma once
// The precompiled clip an Animator evaluates, as far as the clip asset asks it about its timing,
// speeds and curve counts.
//
// Least real so far: a plain record in memory; its stored form, the chained allocator that owns
// it and the evaluated curve data come with the clip's stored form.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

namespace velkran
{
namespace animation
{
struct ClipMuscleConstant
{
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    Vector3f m_AverageSpeed = Vector3f(0.0f, 0.0f, 0.0f);
    float m_AverageAngularSpeed = 0.0f;
    bool m_LoopTime = false;
    // The streamed, dense and constant parts of "m_Clip".
    uint32_t m_StreamedCurveCount = 0;
    uint32_t m_DenseCurveCount = 0;
    uint32_t m_ConstantCurveCount = 0;
};
} // namespace animation
} // namespace velkran
