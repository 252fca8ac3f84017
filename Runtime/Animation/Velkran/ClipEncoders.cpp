/*
 * Turns animation curves into the sample grid of a dense clip or the word stream of a streamed
 * one. The dense path needs CreateDenseClip first, because sampling reads the frame count, slot
 * count, rate and begin time it stores in the draft. The streamed path gathers keys in the builder
 * in whatever order curves arrive; CreateStreamClipConstant then sorts them and writes the time
 * groups. Both paths split vectors and rotations through CurveValueComponents, one float per slot.
 */
#include "Runtime/Animation/Velkran/ClipEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velkran
{
namespace animation
{
// From 0 to 1 at rate 60, d is 60, the sum rounds up to 61 and the count is 62.
int64_t DenseClipFrameCount(float beginTime, float stopTime, float sampleRate)
{
    const float d = (stopTime - beginTime) * sampleRate;
    if (!std::isfinite(d))
        return 2;
    // The sum rounds to single precision before it is cut to a whole number.
    const float rounded = d >= 0.0f ? d + 0.99999994f : d;
    // The limit converts to 2^31 as a float, so whatever passes is small enough for the count to
    // fit the int32_t it is stored in.
    if (rounded >= float(std::numeric_limits<int32_t>::max()))
        return 0;
    // A clip that ends before it begins takes the two frames of an empty one (its length is not
    // cut to a whole number: it may lie past every integer).
    if (rounded < 1.0f)
        return 2;
    return std::max<int64_t>(2, int64_t(rounded) + 1);
}

bool CreateDenseClip(DenseClipDraft& clip, uint32_t curveCount, float beginTime, float stopTime, float sampleRate)
{
    // Emptied before the size check, so that a refused draft does not keep its former samples.
    clip.m_SampleArray.clear();
    clip.m_FrameCount = 0;
    clip.m_CurveCount = 0;
    const int64_t frames = DenseClipFrameCount(beginTime, stopTime, sampleRate);
    // Widened to 64 bits so the product cannot wrap: 1000 frames allow 67108 slots, and 67109 are
    // refused.
    if (frames == 0 || uint64_t(frames) * curveCount > kMaxDenseClipSamples)
        return false;
    clip.m_FrameCount = int32_t(frames);
    clip.m_CurveCount = curveCount;
    clip.m_SampleRate = sampleRate;
    clip.m_BeginTime = beginTime;
    clip.m_SampleArray.assign(size_t(frames) * curveCount, 0.0f);
    return true;
}

void CreateConstantClip(ConstantClipDraft& clip, uint32_t curveCount)
{
    clip.data.assign(curveCount, 0.0f);
}

namespace
{
constexpr float kLowest = -std::numeric_limits<float>::max();

// The float's bits unchanged, since the stream mixes times, counts, slots and coefficients in one
// array of 32-bit words.
uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// kSlots must equal the number of floats CurveValueComponents writes for T, because the bounds
// check relies on it.
template<class T, uint32_t kSlots>
bool AddCurve(DenseClipDraft& clip, int curveIndex, const AnimationCurveTpl<T>& curve)
{
    // With 10 slots a rotation fits at 6 (6 + 4 = 10) but not at 7. The negative test comes first
    // because the cast would turn -1 into a huge number.
    if (curveIndex < 0 || uint64_t(curveIndex) + kSlots > clip.m_CurveCount)
        return false;
    typename AnimationCurveTpl<T>::Cache cache;
    for (int32_t f = 0; f < clip.m_FrameCount; ++f)
    {
        // Computed from the frame number rather than by adding a step, so rounding errors do not
        // pile up. Frames lie one after another: with 10 slots, frame 2 of a curve at slot 6
        // starts at sample 26.
        const float t = float(f) / clip.m_SampleRate + clip.m_BeginTime;
        CurveValueComponents(curve.EvaluateClamp(t, &cache),
                             clip.m_SampleArray.data() + size_t(f) * clip.m_CurveCount + size_t(curveIndex));
    }
    return true;
}
} // namespace

bool AddCurveToDenseClip(DenseClipDraft& clip, int curveIndex, const AnimationCurveTpl<float>& curve)
{
    return AddCurve<float, 1>(clip, curveIndex, curve);
}
bool AddCurveToDenseClip(DenseClipDraft& clip, int curveIndex, const AnimationCurveTpl<Vector3f>& curve)
{
    return AddCurve<Vector3f, 3>(clip, curveIndex, curve);
}
bool AddCurveToDenseClip(DenseClipDraft& clip, int curveIndex, const AnimationCurveTpl<Quaternionf>& curve)
{
    return AddCurve<Quaternionf, 4>(clip, curveIndex, curve);
}

namespace
{
// Gives n + 1 keys per slot: the lead-in, n - 1 segments and the tail. A vector curve of three
// keys thus adds 4 * 3 = 12.
template<class T, uint32_t kSlots>
bool AddStreamedCurve(StreamedClipBuilder& builder, int curveIndex, const AnimationCurveTpl<T>& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return false;
    // Checked before anything is added. A NaN time would break the sort's ordering and, being
    // unequal to itself, stall the grouping loop; an infinite one would collide with the end
    // group.
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(curve.GetKey(i).time))
            return false;
    }
    auto add = [&](float time, const T* coefficients)
    {
        float parts[4][kSlots];
        for (int k = 0; k < 4; ++k)
            CurveValueComponents(coefficients[k], parts[k]);
        for (uint32_t c = 0; c < kSlots; ++c)
        {
            BuildCurveKey key;
            key.time = time;
            key.curveIndex = curveIndex + int32_t(c);
            for (int k = 0; k < 4; ++k)
                key.coefficients[k] = parts[k][c];
            builder.keys.push_back(key);
        }
    };
    // With a, b and c zero the cubic reduces to d, the held value.
    auto held = [&](float time, const T& value)
    {
        const T coefficients[4] = {ZeroValue<T>(), ZeroValue<T>(), ZeroValue<T>(), value};
        add(time, coefficients);
    };
    // A first key already at the lowest float would otherwise give a slot two keys at one time,
    // which the sort leaves in no fixed order.
    if (curve.GetKey(0).time != kLowest)
        held(kLowest, curve.GetKey(0).value);
    for (int i = 1; i < n; ++i)
    {
        typename AnimationCurveTpl<T>::Cache cache;
        curve.CalculateCacheData(cache, i - 1, i, 0.0f);
        add(curve.GetKey(i - 1).time, cache.coeff);
    }
    held(curve.GetKey(n - 1).time, curve.GetKey(n - 1).value);
    return true;
}
} // namespace

bool AddCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const AnimationCurveTpl<float>& curve)
{
    return AddStreamedCurve<float, 1>(builder, curveIndex, curve);
}
bool AddCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const AnimationCurveTpl<Vector3f>& curve)
{
    return AddStreamedCurve<Vector3f, 3>(builder, curveIndex, curve);
}
bool AddCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const AnimationCurveTpl<Quaternionf>& curve)
{
    return AddStreamedCurve<Quaternionf, 4>(builder, curveIndex, curve);
}

// The value goes into the constant term and the other coefficients stay zero, so each step is
// flat. A count of zero or less adds nothing and still returns true.
bool AddIntegerCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const float* times, const int* values,
                                   int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(times[i]))
            return false;
    }
    for (int i = 0; i < count; ++i)
    {
        BuildCurveKey key;
        key.time = i == 0 ? kLowest : times[i];
        key.curveIndex = curveIndex;
        key.coefficients[3] = float(values[i]);
        builder.keys.push_back(key);
    }
    return true;
}

bool AddMappedPPtrCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, std::vector<int>& pptrCurveMapping,
                                      const float* times, const int* objects, int count)
{
    std::vector<int> indices(size_t(std::max(count, 0)));
    // Numbered from the mapping's present end: with 5 entries there, three objects get 5, 6 and 7.
    // Repeated objects get an entry each.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = int(pptrCurveMapping.size() + i);
    if (!AddIntegerCurveToStreamedClip(builder, curveIndex, times, indices.data(), count))
        return false;
    // Extended after the keys are accepted, so a refused curve leaves the mapping alone.
    pptrCurveMapping.insert(pptrCurveMapping.end(), objects, objects + indices.size());
    return true;
}

void CreateStreamClipConstant(StreamedClipBuilder& builder, StreamedClipDraft& clip)
{
    std::vector<BuildCurveKey>& keys = builder.keys;
    std::sort(keys.begin(), keys.end(),
              [](const BuildCurveKey& a, const BuildCurveKey& b)
              { return a.time < b.time || (a.time == b.time && a.curveIndex < b.curveIndex); });
    clip.data.clear();
    // A key takes five words and its group two more, so seven per key covers the case where no
    // times are shared.
    clip.data.reserve(keys.size() * 7 + 7);
    for (size_t i = 0; i < keys.size();)
    {
        const float time = keys[i].time;
        clip.data.push_back(Word(time));
        // Remembers where the group's count lies, as an index that stays valid while the array
        // grows; the loop below raises it per key.
        const size_t count = clip.data.size();
        clip.data.push_back(0);
        for (; i < keys.size() && keys[i].time == time; ++i)
        {
            clip.data.push_back(uint32_t(keys[i].curveIndex));
            for (float coefficient : keys[i].coefficients)
                clip.data.push_back(Word(coefficient));
            ++clip.data[count];
        }
    }
    clip.data.push_back(Word(std::numeric_limits<float>::infinity()));
    clip.data.push_back(0);
    clip.curveCount = builder.curveCount;
}
} // namespace animation
} // namespace velkran
