/*
 * Computes key slopes from the times and values of neighbouring keys and writes them straight into
 * m_Curve. Slopes are outputs here and not inputs, so keys can be re-smoothed in whatever order
 * without changing the result. After slopes are written to a curve its caches are invalidated,
 * because a cached segment holds coefficients built from the old slopes. AddKeySmoothTangents
 * inserts first and then re-smooths around the index it got back. FitTangents works on two loose
 * keys and so has no curve to invalidate.
 */
#include "Runtime/Core/Math/AnimationCurveTangents.h"

#include <cmath>

namespace
{
// (vq - vp) / (tq - tp) when the keys are more than 0.00001 apart, else 0.
float GuardedSlope(float vp, float vq, float dt)
{
    return std::fabs(dt) > 0.00001F ? (vq - vp) / dt : 0.0F;
}
} // namespace

template<class T>
void RecalculateSplineSlopeT(AnimationCurveTpl<T>& curve, int i, float bias)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    auto& keys = curve.m_Curve;
    T slope;
    for (int c = 0; c < TToArray::kCoordinateCount<T>; ++c)
    {
        float s;
        if (i == 0)
            s = (TToArray::Index(keys[1].value, c) - TToArray::Index(keys[0].value, c)) / (keys[1].time - keys[0].time);
        else if (i == count - 1)
            s = (TToArray::Index(keys[i].value, c) - TToArray::Index(keys[i - 1].value, c)) /
                (keys[i].time - keys[i - 1].time);
        else
        {
            // Inner keys use guarded slopes: a neighbour closer than 0.00001 counts as flat
            // instead of producing a huge quotient.
            const float next = GuardedSlope(TToArray::Index(keys[i].value, c), TToArray::Index(keys[i + 1].value, c),
                                            keys[i + 1].time - keys[i].time);
            const float prev = GuardedSlope(TToArray::Index(keys[i - 1].value, c), TToArray::Index(keys[i].value, c),
                                            keys[i].time - keys[i - 1].time);
            // The two weights add up to 1. With a slope of 2 before the key and 4 after it, bias 0
            // gives 3 and bias 0.5 gives 0.25 * 4 + 0.75 * 2 = 2.5. The lengths of the two
            // segments play no part in the weighting.
            s = (1.0F - bias) * 0.5F * next + (bias + 1.0F) * 0.5F * prev;
        }
        TToArray::Index(slope, c) = s;
    }
    // Both sides get the same slope, so a corner or a stepped (+infinity) slope previously set on
    // this key is lost.
    keys[i].inSlope = slope;
    keys[i].outSlope = slope;
    curve.InvalidateCache();
}

void RecalculateSplineSlope(AnimationCurve& curve, int key, float bias)
{
    RecalculateSplineSlopeT(curve, key, bias);
}

void RecalculateSplineSlope(AnimationCurve& curve)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        RecalculateSplineSlopeT(curve, i, 0.0F);
}

void RecalculateAutoKeyT(AnimationCurve& curve, int i, float bias)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    auto& keys = curve.m_Curve;
    // Stays 0 for the first and last key, which are therefore flat.
    float slope = 0.0F;
    if (i != 0 && i != count - 1)
    {
        const float dyp = keys[i].value - keys[i - 1].value;
        const float dyn = keys[i + 1].value - keys[i].value;
        const float dtp = keys[i].time - keys[i - 1].time;
        const float dtn = keys[i + 1].time - keys[i].time;
        const float sp = std::fabs(dtp) > 0.00001F ? dyp / dtp : 0.0F;
        const float sn = std::fabs(dtn) > 0.00001F ? dyn / dtn : 0.0F;
        slope = std::fabs(dtp + dtn) > 0.00001F ? (dyp + dyn) / (dtp + dtn) : 0.0F;
        // Only a key whose two sides both rise or both fall keeps a slope. A side shorter than
        // 0.00001 counts as 0 and so also makes the key flat.
        if ((sp > 0.0F && sn > 0.0F) || (sp < 0.0F && sn < 0.0F))
        {
            float m = float((1.0 - double(bias)) * 0.5);
            // x and m split the total rise into (1 + bias) / 2 and (1 - bias) / 2. Values 0, 3, 4
            // at times 0, 1, 2 with bias 0 give slope 2 and x = m = 2; dyp = 3 gives r = 0.5, so
            // the slope becomes 1. Values 0, 1, 4 take the other branch and also give 2 * 1 / 2 =
            // 1. The slope thus fades to 0 as either side gets flat.
            const float x = (bias + m) * (dyp + dyn);
            m = m * (dyp + dyn);
            if (std::fabs(dyp) >= std::fabs(x))
            {
                const float r = std::fabs(m) > 0.00001F ? (dyp - x) / m : 0.0F;
                slope = slope * (1.0F - r);
            }
            else if (std::fabs(m) > std::fabs(dyp))
                slope = std::fabs(m) > 0.00001F ? slope * (dyp / m) : 0.0F;
        }
        else
            slope = 0.0F; // a local extremum or a flat side
    }
    keys[i].inSlope = slope;
    keys[i].outSlope = slope;
    curve.InvalidateCache();
}

void RecalculateAutoKey(AnimationCurve& curve, int key, float bias)
{
    RecalculateAutoKeyT(curve, key, bias);
}

template<class T>
void RecalculateSplineSlopeLoop(AnimationCurveTpl<T>& curve, int i, float bias)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    auto& keys = curve.m_Curve;
    const int last = count - 1;
    const float loopLength = keys[last].time - keys[0].time;
    // The last key stands for the same point as key 0, so the neighbour across the seam is key 1
    // or key count - 2, not the duplicate itself.
    const int next = i == last ? 1 : i + 1;
    const int prev = i == 0 ? count - 2 : i - 1;
    // Across the seam the neighbour lies one loop length further on (or back).
    float dtNext = keys[next].time - keys[i].time;
    float dtPrev = keys[i].time - keys[prev].time;
    // For keys at 0, 1, 3, 4 the last key's next neighbour is key 1: 1 - 4 + 4 gives a distance of
    // 1. For key 0 the previous one is the key at 3: 0 - 3 + 4 also gives 1.
    if (i == last)
        dtNext += loopLength;
    if (i == 0)
        dtPrev += loopLength;
    T slope;
    for (int c = 0; c < TToArray::kCoordinateCount<T>; ++c)
    {
        const float vi = TToArray::Index(keys[i].value, c);
        const float sNext = GuardedSlope(vi, TToArray::Index(keys[next].value, c), dtNext);
        const float sPrev = GuardedSlope(TToArray::Index(keys[prev].value, c), vi, dtPrev);
        TToArray::Index(slope, c) = (1.0F - bias) * 0.5F * sNext + (bias + 1.0F) * 0.5F * sPrev;
    }
    keys[i].inSlope = slope;
    keys[i].outSlope = slope;
    curve.InvalidateCache();
}

void RecalculateSplineSlopeLinear(AnimationCurve& curve, int i)
{
    if (i < 0 || i + 1 >= curve.GetKeyCount())
        return;
    auto& keys = curve.m_Curve;
    // Both differences are taken backwards, so their signs cancel. Equal slopes at both ends
    // matching the chord turn the cubic into a straight line; the slopes on the far sides of the
    // two keys stay as they were.
    const float s = (keys[i].value - keys[i + 1].value) / (keys[i].time - keys[i + 1].time);
    keys[i].outSlope = s;
    keys[i + 1].inSlope = s;
    // The cached segment was computed from the old slopes.
    curve.InvalidateCache();
}

void RecalculateSplineSlopeLinear(AnimationCurve& curve)
{
    if (curve.GetKeyCount() < 2)
        return;
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        RecalculateSplineSlopeLinear(curve, i);
}

int AddKeySmoothTangents(AnimationCurve& curve, float time, float value)
{
    const int k = curve.AddKey(Keyframe(time, value));
    if (k < 0)
        return -1;
    // Only the direct neighbours took their slopes from the gap that the new key now divides, so
    // keys further away need no update.
    if (k > 0)
        RecalculateSplineSlopeT(curve, k - 1, 0.0F);
    RecalculateSplineSlopeT(curve, k, 0.0F);
    if (k + 1 < curve.GetKeyCount())
        RecalculateSplineSlopeT(curve, k + 1, 0.0F);
    return k;
}

template<class T>
void FitTangents(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float s1, float s2, const T& value1, const T& value2)
{
    const float dt = right.time - left.time;
    if (std::fabs(dt) < 1.1920929e-7F)
    {
        left.outSlope = ZeroValue<T>();
        right.inSlope = ZeroValue<T>();
        return;
    }
    double a00, a10, a11, a01, b00, b10, b11, b01;
    HermiteCooficients(s1, a00, a10, a11, a01);
    HermiteCooficients(s2, b00, b10, b11, b01);
    for (int c = 0; c < TToArray::kCoordinateCount<T>; ++c)
    {
        const double p0 = TToArray::Index(left.value, c);
        const double p1 = TToArray::Index(right.value, c);
        // Removing the share of the two key values leaves two equations in the tangents: a10 m0 +
        // a11 m1 = r1 and b10 m0 + b11 m1 = r2.
        const double r1 = double(TToArray::Index(value1, c)) - a00 * p0 - a01 * p1;
        const double r2 = double(TToArray::Index(value2, c)) - b00 * p0 - b01 * p1;
        // Dividing by a11 and b11 eliminates m1. This needs s1 and s2 to differ and to lie
        // strictly between 0 and 1, as a11 and b11 are zero at both ends. For values 0 and 1 with
        // targets 1/3 at 1/3 and 2/3 at 2/3, m0 = (-1 - 0.5) / (-2 + 0.5) = 1 and m1 = 1, a
        // straight line.
        const double m0 = (r1 / a11 - r2 / b11) / (a10 / a11 - b10 / b11);
        const double m1 = (r1 - a10 * m0) / a11;
        // The tangents are per unit of normalised position; dividing by dt makes them slopes per
        // unit of time.
        TToArray::Index(left.outSlope, c) = float(m0 / dt);
        TToArray::Index(right.inSlope, c) = float(m1 / dt);
    }
}

// The header only declares these templates, so other source files can link only to the value types
// instantiated here.
template void RecalculateSplineSlopeT<float>(AnimationCurve&, int, float);
template void RecalculateSplineSlopeT<Quaternionf>(AnimationCurveQuat&, int, float);
template void RecalculateSplineSlopeLoop<float>(AnimationCurve&, int, float);
template void RecalculateSplineSlopeLoop<Vector3f>(AnimationCurveVec3&, int, float);
template void RecalculateSplineSlopeLoop<Quaternionf>(AnimationCurveQuat&, int, float);
template void FitTangents<float>(Keyframe&, Keyframe&, float, float, const float&, const float&);
template void FitTangents<Vector3f>(KeyframeTpl<Vector3f>&, KeyframeTpl<Vector3f>&, float, float, const Vector3f&,
                                    const Vector3f&);
template void FitTangents<Quaternionf>(KeyframeTpl<Quaternionf>&, KeyframeTpl<Quaternionf>&, float, float,
                                       const Quaternionf&, const Quaternionf&);
