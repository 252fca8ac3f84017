/*
 * Cuts, merges and converts curves by editing their key arrays directly, then invalidating the
 * caches where keys were written in place. CalculateInbetweenKey is the shared building block:
 * clipping uses it to cut a segment, and CombineCurve uses it to give two curves the same key
 * times. Conversions between quaternion and Euler curves carry the slopes over as well as the
 * values. The continuity functions then choose between q and -q, which are the same rotation, so
 * that coordinate-wise interpolation does not take the long way round.
 */
#include "Runtime/Core/Math/AnimationCurveUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AnimationCurveTangents.h"

namespace
{
bool ApproximatelyEqual(float a, float b)
{
    return std::fabs(a - b) <= 0.000002F;
}

// Index of the key nearest t (ties to the earlier key).
template<class T>
int NearestKey(const AnimationCurveTpl<T>& curve, float t)
{
    const auto& keys = curve.m_Curve;
    const int count = int(keys.size());
    // The search finds the first key at or after t, so the nearest key is that one or the one
    // before it. The curve must have keys; with none the result would be -1.
    const auto* at =
        std::lower_bound(keys.begin(), keys.end(), t, [](const KeyframeTpl<T>& k, float v) { return k.time < v; });
    if (at == keys.end())
        return count - 1;
    const int i = int(at - keys.begin());
    const int before = std::max(i - 1, 0);
    return std::fabs(keys[before].time - t) <= std::fabs(keys[i].time - t) ? before : i;
}

Quaternionf KeyValue(const AnimationCurve* curves[4], int i)
{
    return Quaternionf(curves[0]->m_Curve[i].value, curves[1]->m_Curve[i].value, curves[2]->m_Curve[i].value,
                       curves[3]->m_Curve[i].value);
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    // A quaternion this short has no usable direction, and dividing by its length would blow up
    // rounding noise.
    const float length = Magnitude(q);
    if (length < 0.00001F)
        return Quaternionf::identity();
    return q / length;
}

// Shifts a by whole turns into the range from e - 180 up to, but not including, e + 180. For a =
// 350 and e = 10, x is 520, which wraps to 160, and 160 + 10 - 180 gives -10.
float WithinHalfTurn(float a, float e)
{
    const float x = a - e + 180.0F;
    return x - std::floor(x / 360.0F) * 360.0F + e - 180.0F;
}

Vector3f ToDegrees(const Vector3f& radians)
{
    return radians * kCurveRad2Deg;
}

Quaternionf EulerCurvesAt(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z, float t)
{
    return EvaluateQuaternionFromEulerCurves(x, y, z, t);
}
} // namespace

// Evaluates the segment and its derivative at t, so that a key inserted there leaves the shape of
// both halves unchanged, apart from rounding. A t beyond the segment gives a flat key holding the
// nearer end's value, which CombineCurve relies on for times outside a curve's range.
template<class T>
KeyframeTpl<T> CalculateInbetweenKey(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, float t)
{
    const float dt = r.time - l.time;
    const float s = (t - l.time) / dt;
    if (s < -0.00001F)
        return KeyframeTpl<T>(t, l.value);
    if (s > 1.00001F)
        return KeyframeTpl<T>(t, r.value);
    KeyframeTpl<T> key;
    key.time = t;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2.0F * s3 - 3.0F * s2 + 1.0F;
    const float h10 = s3 - 2.0F * s2 + s;
    const float h11 = s3 - s2;
    const float h01 = 3.0F * s2 - 2.0F * s3;
    T slope;
    for (int c = 0; c < TToArray::kCoordinateCount<T>; ++c)
    {
        const float lv = TToArray::Index(l.value, c), rv = TToArray::Index(r.value, c);
        const float m1 = TToArray::Index(l.outSlope, c) * dt;
        const float m2 = TToArray::Index(r.inSlope, c) * dt;
        // The derivative of the four weights with respect to s; dividing by dt turns it into a
        // slope per unit of time. For values 0 and 1, flat slopes, dt = 2 and s = 0.5, the value
        // is 0.5, d is 1.5 and the slope 0.75.
        const float d = (6.0F * s - 6.0F * s2) * rv + (3.0F * s2 - 2.0F * s) * m2 + (3.0F * s2 - 4.0F * s + 1.0F) * m1 +
                        (6.0F * s2 - 6.0F * s) * lv;
        // Keys closer than 0.00001 degree in radians get a near-vertical tangent instead of d / dt.
        TToArray::Index(slope, c) = dt > 1.7453293e-7F ? d / dt : 5729578.0F;
        TToArray::Index(key.value, c) = h00 * lv + h10 * m1 + h11 * m2 + h01 * rv;
    }
    // An infinite slope can turn the sums above into infinity or NaN, so the stepped rules are
    // applied last, to the slope and to the value.
    HandleSteppedTangent(l, r, slope);
    key.inSlope = slope;
    key.outSlope = slope;
    HandleSteppedCurve(l, r, key.value);
    return key;
}

// Copies the part between begin and end into dst, with new keys where a bound falls inside a
// segment. Keys at 0, 1, 2, 3 cut from 0.4 to 2.6 become keys at 0, 0.6, 1.6 and 2.2. An invalid
// source, or a range of at most 0.001 once held to the key times, returns false and leaves dst
// untouched. All reading of src is finished before dst is assigned.
template<class T>
bool ClipAnimationCurve(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float begin, float end)
{
    if (!src.IsValid())
        return false;
    const auto range = src.GetRange();
    const float b = std::clamp(begin, range.first, range.second);
    const float e = std::clamp(end, range.first, range.second);
    int beginIndex = NearestKey(src, b);
    int endIndex = NearestKey(src, e);
    if (std::fabs(b - e) <= 0.001F)
        return false;

    const auto& keys = src.m_Curve;
    dynamic_array<KeyframeTpl<T>> list(kMemDynamicArray);
    list.reserve(size_t(std::max(endIndex - beginIndex, 0) + 3));

    KeyframeTpl<T> first;
    const int firstSegment = src.FindIndex(b);
    // A bound within 0.001 of a key takes that key itself, so no tiny segment arises. FindIndex
    // gives -1 at or beyond the end keys, where there is no segment to cut. The key is then
    // skipped in the copy loop, as it is already stored as first.
    if (std::fabs(b - keys[beginIndex].time) <= 0.001F || firstSegment < 0)
    {
        first = keys[beginIndex];
        beginIndex += 1;
    }
    else
    {
        first = CalculateInbetweenKey(keys[firstSegment], keys[firstSegment + 1], b);
        // The nearest key may lie before the cut; only keys after it belong in the copy.
        if (keys[beginIndex].time < b)
            beginIndex += 1;
    }
    KeyframeTpl<T> last;
    const int lastSegment = src.FindIndex(e);
    if (std::fabs(e - keys[endIndex].time) <= 0.001F || lastSegment < 0)
        last = keys[endIndex];
    else
    {
        last = CalculateInbetweenKey(keys[lastSegment], keys[lastSegment + 1], e);
        // endIndex is exclusive in the copy loop, so a nearest key that lies before the cut has to
        // be counted in.
        if (keys[endIndex].time < e)
            endIndex += 1;
    }
    list.push_back(first);
    for (int i = beginIndex; i < endIndex; ++i)
        list.push_back(keys[i]);
    list.push_back(last);

    // The argument itself, not the held value, is time 0.
    for (KeyframeTpl<T>& k : list)
        k.time -= begin;
    dst.Assign(list.begin(), list.end());
    dst.InvalidateCache();
    return dst.IsValid();
}

// Closes the curve into a loop by repeating the first value at loopTime. That time should lie
// after the last key, because the second smoothing call works on whichever key is last. With equal
// values at both ends, the two calls give the same slope on each side of the seam.
template<class T>
void AddLoopingFrame(AnimationCurveTpl<T>& curve, float loopTime)
{
    if (!curve.IsValid())
        return;
    KeyframeTpl<T> key(loopTime, curve.m_Curve[0].value);
    key.inSlope = curve.m_Curve[0].outSlope;
    key.outSlope = curve.m_Curve[0].outSlope;
    curve.AddKey(key);
    RecalculateSplineSlopeLoop(curve, 0, 0.0F);
    RecalculateSplineSlopeLoop(curve, curve.GetKeyCount() - 1, 0.0F);
}

// Writes a scalar curve into one coordinate of target in two passes. The first adds target keys at
// source times it lacks; the second samples source at every target key. Source keys at 0, 1 and
// target keys at 0, 2 leave target with keys at 0, 1, 2. Wrap modes come from the source of
// component 0, and the rotation order from the source that fills an empty target.
template<class T>
void CombineCurve(const AnimationCurve& source, int component, AnimationCurveTpl<T>& target, const T& defaultValue)
{
    if (component < 0 || component >= TToArray::kCoordinateCount<T>)
        return;
    if (component == 0)
    {
        target.SetPreInfinity(source.GetPreInfinity());
        target.SetPostInfinity(source.GetPostInfinity());
    }
    auto& tk = target.m_Curve;
    if (tk.empty())
    {
        tk.resize_initialized(source.m_Curve.size());
        for (size_t i = 0; i < tk.size(); ++i)
        {
            const Keyframe& s = source.m_Curve[i];
            KeyframeTpl<T>& k = tk[i];
            k.time = s.time;
            k.value = defaultValue;
            k.inSlope = ZeroValue<T>();
            k.outSlope = ZeroValue<T>();
            TToArray::Index(k.value, component) = s.value;
            TToArray::Index(k.inSlope, component) = s.inSlope;
            TToArray::Index(k.outSlope, component) = s.outSlope;
        }
        target.InvalidateCache();
        target.m_RotationOrder = source.m_RotationOrder;
        return;
    }

    typename AnimationCurveTpl<T>::Cache hint;
    hint.index = 0;
    for (size_t i = 0; i < source.m_Curve.size(); ++i)
    {
        const float t = source.m_Curve[i].time;
        if (target.IsValid() && target.GetKeyCount() > 1)
        {
            // The hinted search holds its result to 0 ... count - 2, so seg + 1 is a valid key
            // even for times outside the range.
            const int seg = target.FindIndex(hint, t);
            hint.index = seg;
            if (!ApproximatelyEqual(t, tk[seg].time) && !ApproximatelyEqual(t, tk[seg + 1].time))
            {
                // The in-between key keeps the other coordinates on their present course.
                // Insertion shifts later keys, so the search hint starts over.
                if (target.AddKey(CalculateInbetweenKey(tk[seg], tk[seg + 1], t)) >= 0)
                    hint.index = 0;
            }
        }
        else
        {
            // A single key means a constant value, so copying it to time t keeps the other
            // coordinates constant. AddKey rejects the copy when the times are equal.
            KeyframeTpl<T> copy = tk[0];
            copy.time = t;
            target.AddKey(copy);
        }
    }

    AnimationCurve::Cache sourceHint;
    sourceHint.index = 0;
    const auto& sk = source.m_Curve;
    for (size_t i = 0; i < tk.size(); ++i)
    {
        const float t = tk[i].time;
        Keyframe value;
        if (source.IsValid() && source.GetKeyCount() > 1)
        {
            const int j = source.FindIndex(sourceHint, t);
            sourceHint.index = j;
            // A source key at this time is copied whole, because it may have different in and out
            // slopes; an in-between key has just one slope for both sides.
            if (ApproximatelyEqual(t, sk[j].time))
                value = sk[j];
            else if (ApproximatelyEqual(t, sk[j + 1].time))
                value = sk[j + 1];
            else
                value = CalculateInbetweenKey(sk[j], sk[j + 1], t);
        }
        else if (source.GetKeyCount() == 1)
            value = Keyframe(t, sk[0].value);
        else
            value = Keyframe(t, 0.0F);
        TToArray::Index(tk[i].value, component) = value.value;
        TToArray::Index(tk[i].inSlope, component) = value.inSlope;
        TToArray::Index(tk[i].outSlope, component) = value.outSlope;
    }
    target.InvalidateCache();
}

namespace
{
// Splits a curve by coordinate, keeping times and both slopes and replacing the keys in out, which
// must hold N curves. Coordinates interpolate independently, so each result retraces its own,
// except where a stepped quaternion segment holds the whole value.
template<class T, int N>
void ExpandCurve(const AnimationCurveTpl<T>& curve, AnimationCurve* out)
{
    for (int j = 0; j < N; ++j)
    {
        auto& keys = out[j].m_Curve;
        keys.resize_initialized(curve.m_Curve.size());
        for (size_t i = 0; i < keys.size(); ++i)
        {
            const KeyframeTpl<T>& s = curve.m_Curve[i];
            keys[i].time = s.time;
            keys[i].value = TToArray::Index(s.value, j);
            keys[i].inSlope = TToArray::Index(s.inSlope, j);
            keys[i].outSlope = TToArray::Index(s.outSlope, j);
        }
        out[j].SetPreInfinity(curve.GetPreInfinity());
        out[j].SetPostInfinity(curve.GetPostInfinity());
        out[j].InvalidateCache();
        out[j].m_RotationOrder = curve.m_RotationOrder;
    }
}

// Walks from the last key's value, negating keys that face away from their predecessor.
void FlipToOneHemisphere(AnimationCurveQuat& curve, bool negateSlopes)
{
    auto& keys = curve.m_Curve;
    // Starting from the last key compares the first key across the loop seam. The curve needs at
    // least one key, which the callers check through IsValid.
    Quaternionf prev = keys[keys.size() - 1].value;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (Dot(prev, keys[i].value) < 0.0F)
        {
            keys[i].value = -keys[i].value;
            if (negateSlopes)
            {
                // Negating the values of a key mirrors the curve there, so its slopes must change
                // sign too. A caller that recomputes the slopes afterwards can leave this out.
                keys[i].inSlope = -keys[i].inSlope;
                keys[i].outSlope = -keys[i].outSlope;
            }
        }
        prev = keys[i].value;
    }
    curve.InvalidateCache();
}
} // namespace

void ExpandVector3Curve(const AnimationCurveVec3& curve, AnimationCurve out[3])
{
    ExpandCurve<Vector3f, 3>(curve, out);
}

void ExpandQuaternionCurve(const AnimationCurveQuat& curve, AnimationCurve out[4])
{
    ExpandCurve<Quaternionf, 4>(curve, out);
}

// Does the same for a quaternion kept as four float curves. It changes nothing unless all four
// exist with the same non-zero key count. Keys are matched by index and their times are not
// compared.
void EnsureQuaternionContinuity(AnimationCurve* curves[4])
{
    for (int c = 0; c < 4; ++c)
        if (curves[c] == nullptr)
            return;
    const int count = curves[0]->GetKeyCount();
    if (count == 0)
        return;
    for (int c = 1; c < 4; ++c)
        if (curves[c]->GetKeyCount() != count)
            return;
    const AnimationCurve* view[4] = {curves[0], curves[1], curves[2], curves[3]};
    Quaternionf prev = KeyValue(view, count - 1);
    for (int i = 0; i < count; ++i)
    {
        Quaternionf q = KeyValue(view, i);
        if (Dot(prev, q) < 0.0F)
        {
            q = -q;
            for (int c = 0; c < 4; ++c)
                curves[c]->m_Curve[i].value = q[c];
        }
        prev = q;
    }
    // Smoothing reads neighbouring values, so it has to wait until all signs are settled. It runs
    // even when nothing was flipped, which replaces slopes set by hand.
    for (int c = 0; c < 4; ++c)
    {
        curves[c]->InvalidateCache();
        for (int i = 0; i < count; ++i)
            RecalculateSplineSlopeT(*curves[c], i, 0.0F);
    }
}

void EnsureQuaternionContinuityPreserveSlope(AnimationCurveQuat& curve)
{
    if (!curve.IsValid())
        return;
    FlipToOneHemisphere(curve, true);
}

void EnsureQuaternionContinuityAndRecalculateSlope(AnimationCurveQuat& curve)
{
    if (!curve.IsValid())
        return;
    FlipToOneHemisphere(curve, false);
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        RecalculateSplineSlopeT(curve, i, 0.0F);
}

void EnsureQuaternionContinuityLoopFrame(AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    if (count <= 1)
        return;
    auto& keys = curve.m_Curve;
    // Only the last key is matched to its predecessor. Its slopes are not negated, because the
    // call below recomputes them across the seam.
    if (Dot(keys[count - 1].value, keys[count - 2].value) < 0.0F)
        keys[count - 1].value = -keys[count - 1].value;
    curve.InvalidateCache();
    RecalculateSplineSlopeLoop(curve, count - 1, 0.0F);
}

// Converts the slopes through cubic control points: a point one third of the interval along each
// tangent is turned into Euler angles, and its distance from the key's angles, times 3 / dt, is
// the Euler slope. Angles are in degrees, in the curve's rotation order.
void QuaternionCurveToEulerCurve(const AnimationCurveQuat& quat, AnimationCurve out[3])
{
    const auto& keys = quat.m_Curve;
    const int count = int(keys.size());
    const math::RotationOrder order = math::RotationOrder(quat.m_RotationOrder);
    for (int c = 0; c < 3; ++c)
        out[c].m_Curve.resize_initialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const KeyframeTpl<Quaternionf>& k = keys[i];
        const Vector3f e = ToDegrees(QuaternionToEuler(NormalizeOrIdentity(k.value), order));
        Vector3f inSlope, outSlope;
        // A single key has no neighbour to take tangent intervals from: its Euler slopes are flat.
        if (count > 1)
        {
            // The first key borrows the interval after it for its in side, and the last key the
            // interval before it for its out side.
            const float dtIn = i == 0 ? keys[1].time - keys[0].time : k.time - keys[i - 1].time;
            const float dtOut = i == count - 1 ? k.time - keys[i - 1].time : keys[i + 1].time - k.time;
            const Quaternionf qIn = NormalizeOrIdentity(k.value + k.inSlope * (dtIn / 3.0F));
            const Quaternionf qOut = NormalizeOrIdentity(k.value + k.outSlope * (dtOut / 3.0F));
            const Vector3f eIn = ToDegrees(QuaternionToEuler(qIn, order));
            const Vector3f eOut = ToDegrees(QuaternionToEuler(qOut, order));
            for (int c = 0; c < 3; ++c)
            {
                // The angles are brought within half a turn first, so a wrap does not look like a
                // fast spin: from 10 to 350 degrees counts as -20, and with dt = 1.5 gives -40 per
                // unit of time. The in point also lies forward along its tangent, so no sign
                // change is needed.
                inSlope[c] = (WithinHalfTurn(eIn[c], e[c]) - e[c]) * 3.0F / dtIn;
                outSlope[c] = (WithinHalfTurn(eOut[c], e[c]) - e[c]) * 3.0F / dtOut;
            }
        }
        for (int c = 0; c < 3; ++c)
        {
            Keyframe& o = out[c].m_Curve[i];
            o.time = k.time;
            o.value = e[c];
            o.inSlope = inSlope[c];
            o.outSlope = outSlope[c];
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        out[c].SetPreInfinity(quat.GetPreInfinity());
        out[c].SetPostInfinity(quat.GetPostInfinity());
        out[c].InvalidateCache();
    }
}

Quaternionf EvaluateQuaternionFromEulerCurves(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z,
                                              float t)
{
    // Evaluate is called without a Cache, so it writes the m_Cache of each curve although they are
    // passed as const.
    const Vector3f degrees(x.Evaluate(t), y.Evaluate(t), z.Evaluate(t));
    // The rotation order of x applies to all three curves.
    return EulerToQuaternion(degrees * kCurveDeg2Rad, math::RotationOrder(x.m_RotationOrder));
}

void EulerToQuaternionCurve(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z,
                            AnimationCurveQuat& quat)
{
    const AnimationCurve* sources[3] = {&x, &y, &z};
    // Gathers the key times of all three curves; AddKey drops repeated times. Keys already in quat
    // keep their times and are sampled anew below.
    for (const AnimationCurve* source : sources)
        for (const Keyframe& k : source->m_Curve)
            quat.AddKey(KeyframeTpl<Quaternionf>(k.time, ZeroValue<Quaternionf>()));
    auto& keys = quat.m_Curve;
    for (auto& k : keys)
    {
        k.value = EulerCurvesAt(x, y, z, k.time);
        k.inSlope = ZeroValue<Quaternionf>();
        k.outSlope = ZeroValue<Quaternionf>();
    }
    // Slopes are one-sided differences over a thousandth of the segment, so a corner in the Euler
    // curves keeps separate in and out slopes. With a span of 2, qa lies 0.002 after t0 and the
    // factor 1000 / 2 divides by that distance. The first inSlope and last outSlope stay zero.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
    {
        const float t0 = keys[i].time, t1 = keys[i + 1].time;
        const float span = t1 - t0;
        const Quaternionf qa = EulerCurvesAt(x, y, z, t1 * 0.001F + t0 * 0.999F);
        const Quaternionf qb = EulerCurvesAt(x, y, z, t1 * 0.999F + t0 * 0.001F);
        keys[i].outSlope = (qa - keys[i].value) * 1000.0F / span;
        keys[i + 1].inSlope = (keys[i + 1].value - qb) * 1000.0F / span;
    }
    quat.SetPreInfinity(x.GetPreInfinity());
    quat.SetPostInfinity(x.GetPostInfinity());
    quat.InvalidateCache();
    EnsureQuaternionContinuityPreserveSlope(quat);
}

// Replaces a key and returns its new index, which changes when it passes other keys. The old key
// is taken out first so that it cannot collide with itself.
int MoveCurveKey(AnimationCurve& curve, int index, const Keyframe& key)
{
    if (index < 0 || index >= curve.GetKeyCount())
        return -1;
    const Keyframe old = curve.m_Curve[index];
    curve.RemoveKeys(index, index + 1);
    Keyframe moved = key;
    const int i = curve.FindIndex(key.time);
    if (i >= 0)
    {
        const auto& keys = curve.m_Curve;
        const int count = curve.GetKeyCount();
        // A target time within 0.00001 of another key keeps the old time but still takes the new
        // value and slopes. With keys at 0, 1, 2, 3, moving key 1 to 2.000001 leaves it at time 1.
        // Beyond the end keys FindIndex gives -1 and only AddKey's exact test applies.
        auto near = [&](int k) { return std::fabs(key.time - keys[k].time) <= 0.00001F; };
        if ((i > 0 && near(i - 1)) || near(i) || (i + 1 < count && near(i + 1)) || near(count - 1))
            moved.time = old.time;
    }
    const int result = curve.AddKey(moved);
    if (result < 0)
    {
        // Another key holds that time: keep the old key rather than lose it.
        curve.AddKey(old);
        return -1;
    }
    return result;
}

int UpdateCurveKey(AnimationCurve& curve, int index, const Keyframe& key)
{
    const int count = curve.GetKeyCount();
    if (index < 0 || index >= count)
        return -1;
    auto& keys = curve.m_Curve;
    // A key that stays strictly between its neighbours can be overwritten where it is, keeping
    // order and index. Otherwise it is removed and inserted again, and an exact clash of times
    // puts the old key back.
    const bool afterPrevious = index == 0 || key.time > keys[index - 1].time;
    const bool beforeNext = index == count - 1 || key.time < keys[index + 1].time;
    if (afterPrevious && beforeNext)
    {
        keys[index] = key;
        curve.InvalidateCache();
        return index;
    }
    const Keyframe old = keys[index];
    curve.RemoveKeys(index, index + 1);
    const int result = curve.AddKey(key);
    if (result < 0)
    {
        curve.AddKey(old);
        return -1;
    }
    return result;
}

// The template bodies are in this source file, so the value types used elsewhere are instantiated
// here. CombineCurve follows separately for the two types with several coordinates.
#define TAVLO_INSTANTIATE_CURVE_UTILITY(T)                                                                             \
    template KeyframeTpl<T> CalculateInbetweenKey<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);             \
    template bool ClipAnimationCurve<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);             \
    template void AddLoopingFrame<T>(AnimationCurveTpl<T>&, float);

TAVLO_INSTANTIATE_CURVE_UTILITY(float)
TAVLO_INSTANTIATE_CURVE_UTILITY(Vector3f)
TAVLO_INSTANTIATE_CURVE_UTILITY(Quaternionf)
template void CombineCurve<Vector3f>(const AnimationCurve&, int, AnimationCurveVec3&, const Vector3f&);
template void CombineCurve<Quaternionf>(const AnimationCurve&, int, AnimationCurveQuat&, const Quaternionf&);
