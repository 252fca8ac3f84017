/*
 * Stores keys ordered by time and samples the curve through them, one cubic Hermite segment for
 * each pair of neighbours. An evaluation finds the segment, using the cache's last index as a
 * hint, and turns it into four coefficients valid for a stretch of time, so later calls within
 * that stretch skip the search. Times outside the keys are clamped or wrapped according to the two
 * infinity modes. Cached coefficients are copies of key data, so a change to keys or modes has to
 * invalidate the cache. An infinite slope marks a stepped segment, which holds its left value.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <algorithm>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// One infinite side is enough. Only plus infinity counts: minus infinity and NaN both compare
// false.
bool IsStepped(float outSlope, float inSlope)
{
    return outSlope >= kInfinity || inSlope >= kInfinity;
}

template<class T>
bool AnyStepped(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r)
{
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
        if (IsStepped(TToArray::Index(l.outSlope, i), TToArray::Index(r.inSlope, i)))
            return true;
    return false;
}

// Quaternion coordinates step together; the others each on their own.
template<class T>
bool CoordinateStepped(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, int i, bool anyStepped)
{
    // For four coordinates a single stepped one holds the whole value, since mixing held and
    // interpolated components would give a rotation that belongs to neither.
    if constexpr (TToArray::kCoordinateCount<T> == 4)
    {
        (void)i;
        return anyStepped;
    }
    else
    {
        (void)anyStepped;
        return IsStepped(TToArray::Index(l.outSlope, i), TToArray::Index(r.inSlope, i));
    }
}

template<class T>
bool IsFiniteValue(const T& v)
{
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
        if (!std::isfinite(TToArray::Index(v, i)))
            return false;
    return true;
}
} // namespace

// Unlisted script values become clamp, and clamp is written back as 8, so a value such as 1
// returns from a round trip as 8.
int ToInternalInfinity(int scriptValue)
{
    switch (scriptValue)
    {
    case 0:
        return kWrapUnspecified;
    case 2:
        return kWrapRepeat;
    case 4:
        return kWrapPingPong;
    default:
        return kWrapClamp;
    }
}

int FromInternalInfinity(int internalValue)
{
    switch (internalValue)
    {
    case kWrapPingPong:
        return 4;
    case kWrapRepeat:
        return 2;
    case kWrapUnspecified:
        return 0;
    default:
        return 8;
    }
}

// Reduces a stepped coordinate to the constant l.value. It has to run after the ordinary
// coefficients are computed, because infinite slopes leave infinities or NaN there.
template<class T>
void SetupStepped(T* coefficients, const KeyframeTpl<T>& l, const KeyframeTpl<T>& r)
{
    const bool any = AnyStepped(l, r);
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
    {
        if (CoordinateStepped(l, r, i, any))
        {
            TToArray::Index(coefficients[0], i) = 0.0F;
            TToArray::Index(coefficients[1], i) = 0.0F;
            TToArray::Index(coefficients[2], i) = 0.0F;
            TToArray::Index(coefficients[3], i) = TToArray::Index(l.value, i);
        }
    }
}

// The counterpart of SetupStepped for a value that is already interpolated.
template<class T>
void HandleSteppedCurve(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, T& value)
{
    const bool any = AnyStepped(l, r);
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
        if (CoordinateStepped(l, r, i, any))
            TToArray::Index(value, i) = TToArray::Index(l.value, i);
}

template<class T>
void HandleSteppedTangent(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, T& slope)
{
    // Only the stepped coordinates, for quaternions too.
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
        if (IsStepped(TToArray::Index(l.outSlope, i), TToArray::Index(r.inSlope, i)))
            TToArray::Index(slope, i) = kInfinity;
}

// Note the order of the outputs: h11 comes before h01. h00 and h01 weigh the two values and add up
// to 1, h10 and h11 weigh the slopes. At s = 0.5 they are 0.5, 0.125, -0.125 and 0.5 in parameter
// order.
void HermiteCooficients(double s, double& h00, double& h10, double& h11, double& h01)
{
    const double s2 = s * s, s3 = s2 * s;
    h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
    h10 = s3 - 2.0 * s2 + s;
    h11 = s3 - s2;
    h01 = 3.0 * s2 - 2.0 * s3;
}

namespace
{
template<class T>
T HermiteSegment(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, float t)
{
    const float dt = r.time - l.time;
    float s, scale;
    if (dt != 0.0F)
    {
        // s runs from 0 to 1 across the segment. Slopes are per unit of time, so they are
        // multiplied by the segment's length to match.
        s = (t - l.time) / dt;
        scale = dt;
    }
    else
    {
        // With both keys at one time, s = 0 makes h00 1 and the other weights 0, so finite slopes
        // give the left value without a division by zero.
        s = 0.0F;
        scale = 0.0F;
    }
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2.0F * s3 - 3.0F * s2 + 1.0F;
    const float h10 = s3 - 2.0F * s2 + s;
    const float h11 = s3 - s2;
    const float h01 = 3.0F * s2 - 2.0F * s3;
    T v;
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
    {
        const float m1 = TToArray::Index(l.outSlope, i) * scale;
        const float m2 = TToArray::Index(r.inSlope, i) * scale;
        TToArray::Index(v, i) =
            h00 * TToArray::Index(l.value, i) + h10 * m1 + h11 * m2 + h01 * TToArray::Index(r.value, i);
    }
    return v;
}
} // namespace

// Does not treat stepped segments: with infinite slopes the result needs HandleSteppedCurve
// afterwards, as in EvaluateWithoutCache.
template<class T>
T InterpolateKeyframe(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, float t)
{
    return HermiteSegment(l, r, t);
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // An inverted range, so taking the minimum and maximum with another range leaves the other
    // unchanged.
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve[0].time, m_Curve[m_Curve.size() - 1].time);
}

template<class T>
bool AnimationCurveTpl<T>::IsValid() const
{
    return !m_Curve.empty() && std::isfinite(m_Curve[0].time) && std::isfinite(m_Curve[m_Curve.size() - 1].time);
}

// Fills the cache for the segment from lhs to rhs. timeOffset moves it to where the caller's
// unwrapped time lies: with keys at 0 and 2 and t = 5 repeating to 1, the offset 4 makes the cache
// cover 4 to 6.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    cache.index = lhs;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;
    // The floor only guards the division; keys closer than that still evaluate.
    const float dx = std::max(0.0001F, r.time - l.time);
    const float inv = 1.0F / (dx * dx);
    for (int i = 0; i < TToArray::kCoordinateCount<T>; ++i)
    {
        const float m1 = TToArray::Index(l.outSlope, i);
        const float m2 = TToArray::Index(r.inSlope, i);
        const float dy = TToArray::Index(r.value, i) - TToArray::Index(l.value, i);
        // The Hermite form rewritten as a cubic in the time since the left key, highest power
        // first. For values 0 and 10, two units apart with flat slopes, it gives -2.5, 7.5, 0 and
        // 0; half a unit in, that is -0.3125 + 1.875 = 1.5625.
        TToArray::Index(cache.coeff[0], i) = (dx * m1 + m2 * dx - dy - dy) * inv / dx;
        TToArray::Index(cache.coeff[1], i) = (dy + dy + dy - dx * m1 - dx * m1 - m2 * dx) * inv;
        TToArray::Index(cache.coeff[2], i) = m1;
        TToArray::Index(cache.coeff[3], i) = TToArray::Index(l.value, i);
    }
    SetupStepped(cache.coeff, l, r);
}

// Sets lhs to the last key at or before t and rhs to the one after it. The curve must have at
// least one key. The hint is tried first, together with two segments on either side, which suits
// times that move in small steps.
template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int count = int(m_Curve.size());
    const Keyframe* k = m_Curve.data();
    int h = cache.index;
    // A cache filled by another curve may hold any index: it is only a hint.
    if (h >= count)
        h = -1;
    lhs = -1;
    if (h >= 0 && t > k[h].time)
    {
        if (h + 1 < count && t < k[h + 1].time)
            lhs = h;
        else if (h + 2 < count && t < k[h + 2].time)
            lhs = h + 1;
        else if (h + 3 < count && t < k[h + 3].time)
            lhs = h + 2;
    }
    else if (h >= 0 && t <= k[h].time)
    {
        if (t == k[h].time)
            lhs = h;
        else if (h > 0 && t >= k[h - 1].time)
            lhs = h - 1;
        else if (h > 1 && t >= k[h - 2].time)
            lhs = h - 2;
    }
    // No nearby segment fits, so a binary search finds the first key later than t; the one before
    // it is lhs.
    if (lhs < 0)
    {
        const Keyframe* upper =
            std::upper_bound(k, k + count, t, [](float value, const Keyframe& key) { return value < key.time; });
        // Held to the first key as well, for a time that rounding put just below the range.
        lhs = std::max(int(upper - k) - 1, 0);
    }
    // At the last key both indices are the same, a segment of zero length.
    rhs = std::min(lhs + 1, count - 1);
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(const Cache& cache, float t) const
{
    const int count = int(m_Curve.size());
    const Keyframe* k = m_Curve.data();
    const int h = cache.index < count ? cache.index : -1;
    // Asking for three keys on the side being searched spares the loop its bounds checks.
    if (h >= 0 && t > k[h].time && h + 3 < count)
    {
        for (int i = 1; i <= 3; ++i)
            if (k[h + i].time > t)
                return h + i - 1;
    }
    else if (h >= 0 && t <= k[h].time && h - 3 >= 0)
    {
        for (int i = 1; i <= 3; ++i)
            if (k[h - i].time < t)
                return h - i;
    }
    const Keyframe* lower =
        std::lower_bound(k, k + count, t, [](const Keyframe& key, float value) { return key.time < value; });
    // Held to count - 2 so that the next index is a key as well; with fewer than two keys the
    // result is 0.
    return std::clamp(int(lower - k) - 1, 0, std::max(count - 2, 0));
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(float t) const
{
    const int count = int(m_Curve.size());
    // Written as a negation so that a NaN time also gives -1. The ends are excluded, so a curve
    // that passes has at least two keys.
    if (count == 0 || !(t > m_Curve[0].time && t < m_Curve[count - 1].time))
        return -1;
    const Keyframe* k = m_Curve.data();
    const Keyframe* lower =
        std::lower_bound(k, k + count, t, [](const Keyframe& key, float value) { return key.time < value; });
    // A time exactly on a key belongs to the segment that ends there: with keys at 0, 1 and 2, t =
    // 1 gives 0 and t = 1.5 gives 1.
    return std::clamp(int(lower - k) - 1, 0, count - 2);
}

// Needs at least one key, as it reads the first and the last. Times within the range come back
// unchanged.
template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float first = m_Curve[0].time;
    const float last = m_Curve[m_Curve.size() - 1].time;
    int mode;
    if (t < first)
    {
        mode = m_PreInfinity;
        if (mode == kWrapClamp)
            return first;
    }
    else if (t > last)
    {
        mode = m_PostInfinity;
        if (mode == kWrapClamp)
            return last;
    }
    else
        return t;
    const float x = t - first;
    const float len = last - first;
    if (mode == kWrapPingPong)
    {
        // b is the position within a there-and-back period of 2 * len, measured from its middle.
        // With keys from 0 to 2, t = 3 gives b = 1 and t = 5 gives b = -1, and both land on 1.
        const float b = x - 2.0F * len * std::floor(x / (2.0F * len)) - len;
        return len - std::fabs(b) + first;
    }
    // Repeats for each remaining mode, kWrapUnspecified included. floor rounds down for negative x
    // too: with keys from 0 to 2, t = -0.5 becomes 1.5.
    return x - std::floor(x / len) * len + first;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const
{
    const int count = int(m_Curve.size());
    if (count == 1)
        return m_Curve[0].value;
    if (!IsValid())
        return ZeroValue<T>();
    const float u = WrapTime(t);
    int lhs, rhs;
    // m_Cache serves only as a search hint here; nothing is written to it.
    FindIndexForSampling(m_Cache, u, lhs, rhs);
    const Keyframe& l = m_Curve[lhs];
    const Keyframe& r = m_Curve[rhs];
    T v = HermiteSegment(l, r, u);
    // Infinite slopes can make v NaN, since infinity is multiplied by zero weights at the keys, so
    // the held value is written over it afterwards.
    HandleSteppedCurve(l, r, v);
    return v;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateSlow(float t, Cache& cache) const
{
    const int count = int(m_Curve.size());
    if (count == 1)
        return m_Curve[0].value;
    // A hit returns before the keys are looked at again, so a cache left over from older keys
    // would go on giving their values.
    if (t >= cache.time && t < cache.timeEnd)
        return EvaluateCache(cache, t);
    if (!IsValid())
        return ZeroValue<T>();
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (t >= last)
    {
        if (m_PostInfinity == kWrapRepeat)
        {
            const float len = last - first;
            float r = (t - first) - std::floor((t - first) / len) * len + first;
            // Rounding can push the wrapped time slightly past either end.
            r = std::clamp(r, first, last);
            int lhs, rhs;
            FindIndexForSampling(cache, r, lhs, rhs);
            CalculateCacheData(cache, lhs, rhs, t - r);
        }
        else if (m_PostInfinity == kWrapClamp)
        {
            // Covers all later times with one constant, so the clamped tail is computed just once.
            cache.time = last;
            cache.timeEnd = kInfinity;
            cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = ZeroValue<T>();
            cache.coeff[3] = m_Curve[count - 1].value;
        }
        else
            return EvaluateWithoutCache(t);
    }
    else if (t < first)
    {
        if (m_PreInfinity == kWrapRepeat)
        {
            const float len = last - first;
            const float r = (t - first) - std::floor((t - first) / len) * len + first;
            int lhs, rhs;
            FindIndexForSampling(cache, r, lhs, rhs);
            CalculateCacheData(cache, lhs, rhs, t - r);
        }
        else if (m_PreInfinity == kWrapClamp)
        {
            // The start is finite because an offset from minus infinity would be infinite, and
            // zero times that is NaN. A time more than 1000 earlier simply fills the cache again.
            cache.time = t - 1000.0F;
            cache.timeEnd = first;
            cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = ZeroValue<T>();
            cache.coeff[3] = m_Curve[0].value;
        }
        else
            return EvaluateWithoutCache(t);
    }
    else
    {
        int lhs, rhs;
        FindIndexForSampling(cache, t, lhs, rhs);
        CalculateCacheData(cache, lhs, rhs, 0.0F);
    }
    return EvaluateCache(cache, t);
}

// Clamps at both ends whatever the infinity modes say. A repeated segment that EvaluateSlow cached
// beyond the last key would count as a hit here, so on repeating curves the two need separate
// caches.
template<class T>
T AnimationCurveTpl<T>::EvaluateClampSlow(float t, Cache& cache) const
{
    const int count = int(m_Curve.size());
    if (count == 1)
        return m_Curve[0].value;
    // Without keys there is no key 0 to read.
    if (count == 0)
        return ZeroValue<T>();
    if (t >= cache.time && t < cache.timeEnd)
        return EvaluateCache(cache, t);
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (t > last)
    {
        cache.time = last;
        cache.timeEnd = kInfinity;
        cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = ZeroValue<T>();
        cache.coeff[3] = m_Curve[count - 1].value;
    }
    else if (t < first)
    {
        cache.time = t - 1000.0F;
        cache.timeEnd = first;
        cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = ZeroValue<T>();
        cache.coeff[3] = m_Curve[0].value;
    }
    else
    {
        int lhs, rhs;
        // At exactly the last key's time lhs equals rhs: the cached stretch is empty, so no later
        // call hits it, and a zero offset yields that key's value.
        FindIndexForSampling(cache, t, lhs, rhs);
        CalculateCacheData(cache, lhs, rhs, 0.0F);
    }
    return EvaluateCache(cache, t);
}

// Inserts at the position that keeps the times sorted and returns the new index, or -1 if a key
// already has this time or the insertion fails.
template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    Keyframe* begin = m_Curve.begin();
    Keyframe* end = m_Curve.end();
    Keyframe* at = std::lower_bound(begin, end, key.time, [](const Keyframe& k, float t) { return k.time < t; });
    if (at != end && at->time == key.time)
        return -1;
    // Taken before the insertion, which may move the array and leave begin and at dangling.
    const int index = int(at - begin);
    if (m_Curve.insert(at, key) == nullptr)
        return -1;
    return index;
}

// The range excludes last, and both pointers must point into this curve's own keys.
template<class T>
void AnimationCurveTpl<T>::RemoveKeys(const Keyframe* first, const Keyframe* last)
{
    m_Curve.erase(const_cast<Keyframe*>(first), const_cast<Keyframe*>(last));
    InvalidateCache();
}

// Compacts in place: kept never passes i, so no unread key is overwritten. Slopes are not checked,
// since an infinite one is how a step is stored. The cache is left to the caller.
template<class T>
void AnimationCurveTpl<T>::StripInvalidKeys()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const Keyframe& k = m_Curve[i];
        if (std::isfinite(k.time) && IsFiniteValue(k.value))
            m_Curve[kept++] = k;
    }
    m_Curve.resize_uninitialized(kept);
}

// The keys are not sorted here, so they must arrive in order of time: each search relies on it.
template<class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* first, const Keyframe* last)
{
    m_Curve.assign(first, last);
    StripInvalidKeys();
    InvalidateCache();
}

// Takes the script's numbering, not the kWrap values. A cached stretch may lie outside the keys
// and depend on the old mode, hence the invalidation.
template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptValue)
{
    m_PreInfinity = ToInternalInfinity(scriptValue);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptValue)
{
    m_PostInfinity = ToInternalInfinity(scriptValue);
    InvalidateCache();
}

void ScaleCurveValue(AnimationCurve& curve, float scale)
{
    for (Keyframe& k : curve.m_Curve)
    {
        k.value *= scale;
        k.inSlope *= scale;
        k.outSlope *= scale;
    }
    curve.InvalidateCache();
}

void OffsetCurveValue(AnimationCurve& curve, float offset)
{
    for (Keyframe& k : curve.m_Curve)
        k.value += offset;
    curve.InvalidateCache();
}

// Slopes are value per time, so they shrink as times stretch: scaled by 2, a slope of 10 becomes
// 5. The scale must be positive, since zero divides by zero or collapses the keys and a negative
// one reverses their order.
void ScaleCurveTime(AnimationCurve& curve, float scale)
{
    for (Keyframe& k : curve.m_Curve)
    {
        k.time *= scale;
        k.inSlope /= scale;
        k.outSlope /= scale;
    }
    curve.InvalidateCache();
}

void OffsetCurveTime(AnimationCurve& curve, float offset)
{
    for (Keyframe& k : curve.m_Curve)
        k.time += offset;
    curve.InvalidateCache();
}

// The template bodies are in this source file, so another value type needs its own line below
// before other sources can link against it.
#define TAVLO_INSTANTIATE_CURVE(T)                                                                                     \
    template class AnimationCurveTpl<T>;                                                                               \
    template void SetupStepped<T>(T*, const KeyframeTpl<T>&, const KeyframeTpl<T>&);                                   \
    template void HandleSteppedCurve<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, T&);                             \
    template void HandleSteppedTangent<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, T&);                           \
    template T InterpolateKeyframe<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);

TAVLO_INSTANTIATE_CURVE(float)
TAVLO_INSTANTIATE_CURVE(Vector3f)
TAVLO_INSTANTIATE_CURVE(Quaternionf)
