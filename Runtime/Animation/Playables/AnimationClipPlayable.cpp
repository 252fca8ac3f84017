#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace va = velkran::animation;

AnimationClipPlayable::AnimationClipPlayable(AnimationClip* clip, int clipIndex) : m_Clip(clip), m_ClipIndex(clipIndex)
{
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    DeallocateClipMemory();
}

void AnimationClipPlayable::DeallocateClipMemory()
{
    va::DestroyClipMemory(m_ClipMemory);
    va::DestroyClipOutput(m_ClipOutput);
    m_ClipMemory = nullptr;
    m_ClipOutput = nullptr;
}

void AnimationClipPlayable::AllocateClipMemory()
{
    DeallocateClipMemory();
    const va::ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetRuntimeAsset() : nullptr;
    if (muscle == nullptr)
        return;
    m_ClipMemory = va::CreateClipMemory(muscle->m_Clip);
    m_ClipOutput = va::CreateClipOutput(muscle->m_Clip);
}

void AnimationClipPlayable::AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant)
{
    AllocateClipMemory();
    if (m_ClipMemory != nullptr)
        AnimationPlayable::AnimationPlayableAllocateRecursive(constant);
}

void AnimationClipPlayable::SetClip(AnimationClip* clip, int clipIndex)
{
    if (clip == m_Clip && clipIndex == m_ClipIndex)
        return;
    m_Clip = clip;
    m_ClipIndex = clipIndex;
    AllocateClipMemory();
}

void AnimationClipPlayable::GetAnimationClips(std::vector<AnimationClip*>& clips) const
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
}

float AnimationClipPlayable::GetClipTime() const
{
    const va::ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetRuntimeAsset() : nullptr;
    const float time = float(GetTime());
    if (muscle == nullptr)
        return time;
    const float start = muscle->m_StartTime;
    const float duration = muscle->m_StopTime - start;
    if (!(duration > 0.0f))
        return start;
    if (muscle->m_LoopTime)
    {
        float wrapped = std::fmod(time, duration);
        if (wrapped < 0.0f)
            wrapped += duration;
        return start + wrapped;
    }
    return start + std::fmin(std::fmax(time, 0.0f), duration);
}

void AnimationClipPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                             AnimationNodeState& output)
{
    const va::ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetRuntimeAsset() : nullptr;
    if (muscle == nullptr || m_ClipMemory == nullptr || constant.m_AnimationSet == nullptr)
        return;
    va::EvaluateClip(muscle->m_Clip, va::ClipInput{GetClipTime()}, *m_ClipMemory, *m_ClipOutput);
    ValuesFromClip(*constant.m_AnimationSet, m_ClipIndex, m_ClipOutput->m_Values.data(),
                   uint32_t(m_ClipOutput->m_Values.size()), output);
}

namespace
{
// Writes value slot i from the count curves starting at index[i], where the curves are there.
template<class Write>
void FromCurves(const std::vector<int16_t>& index, size_t slots, std::vector<uint8_t>& mask, const float* curves,
                uint32_t curveCount, int count, Write write)
{
    const size_t n = std::min({index.size(), slots, mask.size()});
    for (size_t i = 0; i < n; ++i)
    {
        const int curve = index[i];
        if (curve < 0 || uint32_t(curve) + uint32_t(count) > curveCount)
            continue;
        write(i, curves + curve);
        mask[i] = 1;
    }
}
} // namespace

void ValuesFromClip(const va::AnimationSet& set, int clipIndex, const float* curves, uint32_t curveCount,
                    AnimationNodeState& output)
{
    if (clipIndex < 0 || size_t(clipIndex) >= set.m_ClipConstant.size())
        return;
    const va::AnimationSetClip& record = set.m_ClipConstant[size_t(clipIndex)];
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    FromCurves(record.m_PositionIndex, values.m_PositionValues.size(), mask.m_PositionValues, curves, curveCount, 3,
               [&](size_t i, const float* c) { values.m_PositionValues[i] = Vector3f(c[0], c[1], c[2]); });
    FromCurves(record.m_QuaternionIndex, values.m_QuaternionValues.size(), mask.m_QuaternionValues, curves,
               curveCount, 4,
               [&](size_t i, const float* c) { values.m_QuaternionValues[i] = Quaternionf(c[0], c[1], c[2], c[3]); });
    // Euler curves are degrees in the order their record gives.
    FromCurves(record.m_EulerIndex, values.m_QuaternionValues.size(), mask.m_QuaternionValues, curves, curveCount, 3,
               [&](size_t i, const float* c)
               {
                   const int order = i < record.m_EulerOrder.size() ? record.m_EulerOrder[i] : 0;
                   const float toRadians = 3.14159265358979f / 180.0f;
                   values.m_QuaternionValues[i] =
                       EulerToQuaternion(Vector3f(c[0] * toRadians, c[1] * toRadians, c[2] * toRadians),
                                         order >= 0 && order <= 5 ? math::RotationOrder(order) : math::kOrderZXY);
               });
    FromCurves(record.m_ScaleIndex, values.m_ScaleValues.size(), mask.m_ScaleValues, curves, curveCount, 3,
               [&](size_t i, const float* c) { values.m_ScaleValues[i] = Vector3f(c[0], c[1], c[2]); });
    FromCurves(record.m_FloatIndex, values.m_FloatValues.size(), mask.m_FloatValues, curves, curveCount, 1,
               [&](size_t i, const float* c) { values.m_FloatValues[i] = c[0]; });
    FromCurves(record.m_IntIndex, values.m_IntValues.size(), mask.m_IntValues, curves, curveCount, 1,
               [&](size_t i, const float* c) { values.m_IntValues[i] = int32_t(c[0]); });
}
