#include "Runtime/Animation/Velkran/ClipEncoders.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkran
{
namespace animation
{
int64_t DenseClipFrameCount(float beginTime, float stopTime, float sampleRate)
{
    const float d = (stopTime - beginTime) * sampleRate;
    if (!std::isfinite(d))
        return 2;
    // The sum rounds to single precision before it is cut to a whole number.
    const float rounded = d >= 0.0f ? d + 0.99999994f : d;
    if (rounded >= float(std::numeric_limits<int32_t>::max()))
        return 0;
    return std::max<int64_t>(2, int64_t(rounded) + 1);
}

bool CreateDenseClip(DenseClip& clip, uint32_t curveCount, float beginTime, float stopTime, float sampleRate)
{
    clip.m_SampleArray.clear();
    clip.m_FrameCount = 0;
    clip.m_CurveCount = 0;
    const int64_t frames = DenseClipFrameCount(beginTime, stopTime, sampleRate);
    if (frames == 0 || uint64_t(frames) * curveCount > kMaxDenseClipSamples)
        return false;
    clip.m_FrameCount = int32_t(frames);
    clip.m_CurveCount = curveCount;
    clip.m_SampleRate = sampleRate;
    clip.m_BeginTime = beginTime;
    clip.m_SampleArray.assign(size_t(frames) * curveCount, 0.0f);
    return true;
}

namespace
{
void Components(float value, float* out)
{
    out[0] = value;
}
void Components(const Vector3f& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}
void Components(const Quaternionf& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

template<class T, uint32_t kSlots>
bool AddCurve(DenseClip& clip, int curveIndex, const AnimationCurveTpl<T>& curve)
{
    if (curveIndex < 0 || uint64_t(curveIndex) + kSlots > clip.m_CurveCount)
        return false;
    typename AnimationCurveTpl<T>::Cache cache;
    for (int32_t f = 0; f < clip.m_FrameCount; ++f)
    {
        const float t = float(f) / clip.m_SampleRate + clip.m_BeginTime;
        Components(curve.EvaluateClamp(t, &cache),
                   clip.m_SampleArray.data() + size_t(f) * clip.m_CurveCount + size_t(curveIndex));
    }
    return true;
}
} // namespace

bool AddCurveToDenseClip(DenseClip& clip, int curveIndex, const AnimationCurveTpl<float>& curve)
{
    return AddCurve<float, 1>(clip, curveIndex, curve);
}
bool AddCurveToDenseClip(DenseClip& clip, int curveIndex, const AnimationCurveTpl<Vector3f>& curve)
{
    return AddCurve<Vector3f, 3>(clip, curveIndex, curve);
}
bool AddCurveToDenseClip(DenseClip& clip, int curveIndex, const AnimationCurveTpl<Quaternionf>& curve)
{
    return AddCurve<Quaternionf, 4>(clip, curveIndex, curve);
}
} // namespace animation
} // namespace velkran
