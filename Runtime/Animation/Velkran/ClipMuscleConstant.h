#pragma once
// The precompiled clip an Animator evaluates, as far as the clip asset asks it about its timing,
// speeds and curve counts.
//
// Least real so far: a plain record in memory; its stored form and the chained allocator that
// owns it come with the clip's stored form.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Animation/Velkran/Clip.h"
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
    // The streamed, dense and constant parts of "m_Clip": curves are numbered streamed first, then
    // dense, then constant; m_ConstantValues holds one value per constant curve.
    uint32_t m_StreamedCurveCount = 0;
    uint32_t m_DenseCurveCount = 0;
    uint32_t m_ConstantCurveCount = 0;
    std::vector<float> m_ConstantValues;
    // The curve of each muscle-clip value (root, motion, muscles, goals), -1 where absent.
    static constexpr int kIndexArrayCount = 155;
    int32_t m_IndexArray[kIndexArrayCount];
    bool m_HasMotionCurves = false;
    // The curves themselves; SetClip keeps the counts above (which the layout reads) in step.
    Clip m_Clip;

    ClipMuscleConstant()
    {
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
    void SetClip(Clip clip)
    {
        m_Clip = std::move(clip);
        m_StreamedCurveCount = m_Clip.m_StreamedClip.curveCount;
        m_DenseCurveCount = m_Clip.m_DenseClip.m_CurveCount;
        m_ConstantCurveCount = uint32_t(m_Clip.m_ConstantClip.data.size());
        m_ConstantValues = m_Clip.m_ConstantClip.data;
    }
    uint32_t GetTotalCurveCount() const { return m_StreamedCurveCount + m_DenseCurveCount + m_ConstantCurveCount; }
};
} // namespace animation
} // namespace velkran
