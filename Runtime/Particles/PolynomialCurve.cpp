/*
 * Converts animation curves into cubic segments that can be evaluated, integrated once or twice in
 * place, and searched for their smallest and largest value. OptimizedPolynomialCurve holds two
 * segments split at timeValue; PolynomialCurve holds up to kMaxSegments, each with an end time and
 * cached integrals up to its start. Every segment is a polynomial in the time since its own start.
 * Build a curve first, then call either Integrate or DoubleIntegrate once, as both rescale the
 * same coefficients, and then the matching FindMinMax method.
 */
#include "Runtime/Particles/PolynomialCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kKeyTimeTolerance = 0.0001F;
// Stored as the end of a PolynomialCurve's last segment, so that time 1 lies strictly before that
// end.
constexpr float kLastSegmentEnd = 1.01F;

// The Hermite cubic of the span from key lhs to key rhs, as the curve caches it (a constant of the
// start value when either slope is infinite).
PolynomialSegment SpanSegment(const AnimationCurve& curve, int lhs, int rhs)
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, lhs, rhs, 0.0F);
    return {cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]};
}

PolynomialSegment Constant(float value)
{
    return {0.0F, 0.0F, 0.0F, value};
}

PolynomialSegment Scaled(const PolynomialSegment& s, float a, float b, float c, float d)
{
    return {s.a * a, s.b * b, s.c * c, s.d * d};
}

// Lane factors of the integrated forms, and back from the integrated form to the integrand.
PolynomialSegment Integrated(const PolynomialSegment& s)
{
    // The integral of ax^3 + bx^2 + cx + d is x * (a/4 x^3 + b/3 x^2 + c/2 x + d). Only the
    // bracket is stored, so whoever evaluates it must multiply by x.
    return Scaled(s, 0.25F, 1.0F / 3.0F, 0.5F, 1.0F);
}
PolynomialSegment DoubleIntegrated(const PolynomialSegment& s)
{
    // Integrating twice gives x^2 * (a/20 x^3 + b/12 x^2 + c/6 x + d/2); here the evaluation must
    // multiply by x squared.
    return Scaled(s, 0.05F, 1.0F / 12.0F, 1.0F / 6.0F, 0.5F);
}
PolynomialSegment Integrand(const PolynomialSegment& s)
{
    return Scaled(s, 4.0F, 3.0F, 2.0F, 1.0F);
}

void Widen(Vector2f& minMax, float value)
{
    minMax.x = std::min(minMax.x, value);
    minMax.y = std::max(minMax.y, value);
}

// Widens minMax by integral(x) at each root x of the integrand of segment within [start, end).
template<class Integral>
void WidenAtRoots(Vector2f& minMax, const PolynomialSegment& segment, float start, float end, Integral integral)
{
    // The segment must be in the form left by Integrated; coefficients from DoubleIntegrated would
    // not be restored by these factors.
    const PolynomialSegment integrand = Integrand(segment);
    float roots[3];
    const int count = CubicPolynomialRootsGeneric(roots, integrand.a, integrand.b, integrand.c, integrand.d);
    for (int r = 0; r < count; ++r)
    {
        // Roots are relative to the segment's start, while integral takes curve time.
        const float x = start + roots[r];
        if (start <= x && x < end)
            Widen(minMax, integral(x));
    }
}

// The 20 sample times of the double integrals' search, 0.05 to 1.00, four a group.
template<class Integral>
Vector2f SampleDoubleIntegral(Integral integral)
{
    // Starting from 0 includes the integral's value at time 0, which is not among the samples. An
    // extreme between two samples is missed, so the result is an approximation.
    Vector2f minMax(0.0F, 0.0F);
    float times[4] = {0.05F, 0.1F, 0.15F, 0.2F};
    for (int group = 0; group < 5; ++group)
    {
        float values[4];
        for (int k = 0; k < 4; ++k)
        {
            values[k] = integral(times[k]);
            times[k] += 0.2F;
        }
        CalculateMinMax(minMax, values);
    }
    return minMax;
}
} // namespace

bool IsValidPolynomialCurve(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys > 3)
        return false;
    if (keys < 2)
        return true;
    // Keys are taken to be in time order, so only the first and last are compared with 0 and 1;
    // curves with fewer than two keys are accepted at any time.
    return std::fabs(curve.GetKey(0).time) <= kKeyTimeTolerance &&
           std::fabs(curve.GetKey(keys - 1).time - 1.0F) <= kKeyTimeTolerance;
}

void ConstrainToPolynomialCurve(AnimationCurve& curve)
{
    // Keys from the fourth on are dropped, and the third then becomes the last: times 0, 0.2, 0.5,
    // 1 end up as 0, 0.2, 1, with the value of the 0.5 key now at 1.
    if (curve.GetKeyCount() > 3)
        curve.RemoveKeys(3, curve.GetKeyCount());
    if (curve.GetKeyCount() >= 2)
    {
        curve.GetKey(0).time = 0.0F;
        curve.GetKey(curve.GetKeyCount() - 1).time = 1.0F;
    }
    // The key times were written directly through GetKey, so spans cached for the old times must
    // be discarded.
    curve.InvalidateCache();
}

bool OptimizedPolynomialCurve::BuildOptimizedCurve(const AnimationCurve& curve, float scale)
{
    // Rejected before anything is written, so a failed build leaves the previous segments in
    // place.
    if (!IsValidPolynomialCurve(curve))
        return false;
    segments[0] = segments[1] = PolynomialSegment();
    // With fewer than three keys the split stays at 1, so times from 0 to 1 all use the first
    // segment.
    timeValue = 1.0F;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        segments[0] = segments[1] = Constant(curve.GetKey(0).value * scale);
        return true;
    }
    segments[0] = SpanSegment(curve, 0, 1);
    if (keys == 3)
    {
        segments[1] = SpanSegment(curve, 1, 2);
        timeValue = curve.GetKey(1).time;
    }
    else
        segments[1] = segments[0];
    for (PolynomialSegment& s : segments)
        s = Scaled(s, scale, scale, scale, scale);
    return true;
}

void OptimizedPolynomialCurve::EvaluateMany(const float* times, float* out, size_t count, float scale) const
{
    typedef float Float4 __attribute__((vector_size(16)));
    const PolynomialSegment s0 = segments[0], s1 = segments[1];
    const float split = timeValue;
    const auto splat = [](float v) { return Float4{v, v, v, v}; };
    const Float4 split4 = splat(split), scale4 = splat(scale);
    const Float4 a0 = splat(s0.a), b0 = splat(s0.b), c0 = splat(s0.c), d0 = splat(s0.d);
    const Float4 a1 = splat(s1.a), b1 = splat(s1.b), c1 = splat(s1.c), d1 = splat(s1.d);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Float4 t;
        // memcpy lets times and out have any float alignment. Each block is read whole before it
        // is written, so out may be the same array as times.
        std::memcpy(&t, times + i, sizeof(t));
        const auto first = t <= split4;
        // The comparison gives a mask per lane, and each lane picks its own segment. A time equal
        // to the split belongs to the first; later ones are measured from the split: 0.75 with a
        // split at 0.5 gives 0.25.
        const Float4 u = first ? t : t - split4;
        const Float4 a = first ? a0 : a1, b = first ? b0 : b1, c = first ? c0 : c1, d = first ? d0 : d1;
        const Float4 v = scale4 * (((a * u + b) * u + c) * u + d);
        std::memcpy(out + i, &v, sizeof(v));
    }
    // Handles the last 0 to 3 values: a count of 10 makes two blocks and two single evaluations.
    for (; i < count; ++i)
        out[i] = scale * Evaluate(times[i]);
}

void OptimizedPolynomialCurve::Integrate()
{
    // After this the segments no longer describe the curve itself, so EvaluateMany does not return
    // its values any more.
    for (PolynomialSegment& s : segments)
        s = Integrated(s);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    const float t = timeValue;
    // The single integral of the first segment up to the split, taken before the loop overwrites
    // the plain coefficients. A constant 2 with the split at 0.5 gives 1.
    velocityValue = Integrated(segments[0]).Evaluate(t) * t;
    for (PolynomialSegment& s : segments)
        s = DoubleIntegrated(s);
}

Vector2f OptimizedPolynomialCurve::FindMinMaxIntegrated() const
{
    Vector2f minMax(0.0F, 0.0F);
    const auto integral = [this](float x) { return EvaluateIntegrated(x); };
    // Inside a segment the integral can only turn where the integrand is zero, so roots and
    // segment ends suffice. For 1 - 2t the root 0.5 gives 0.25 and the end gives 0, so the result
    // is (0, 0.25).
    WidenAtRoots(minMax, segments[0], 0.0F, timeValue, integral);
    Widen(minMax, integral(timeValue));
    WidenAtRoots(minMax, segments[1], timeValue, 1.0F, integral);
    Widen(minMax, integral(1.0F));
    return minMax;
}

Vector2f OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegral([this](float t) { return EvaluateDoubleIntegrated(t); });
}

void SetPolynomialCurveToValue(AnimationCurve& curve, OptimizedPolynomialCurve& optimized, float value)
{
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, value),
                                              AnimationCurve::Keyframe(1.0F, value)};
    curve.Assign(keys, keys + 2);
    // Cannot fail, as the keys lie exactly at 0 and 1, so the result is ignored.
    optimized.BuildOptimizedCurve(curve, 1.0F);
}

void SetPolynomialCurveToLinear(AnimationCurve& curve, OptimizedPolynomialCurve& optimized)
{
    AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, 0.0F), AnimationCurve::Keyframe(1.0F, 1.0F)};
    // Both inner slopes equal the rise over the run, which reduces the Hermite cubic to the line
    // t. Slopes of 0 would give the S shape 3t^2 - 2t^3.
    keys[0].outSlope = 1.0F;
    keys[1].inSlope = 1.0F;
    curve.Assign(keys, keys + 2);
    optimized.BuildOptimizedCurve(curve, 1.0F);
}

bool PolynomialCurve::IsValidCurve(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return true;
    // One segment per span, plus a constant one before a first key not at 0 and one after a last
    // key not at 1. Keys at 0.2, 0.6 and 0.9 need 2 + 1 + 1 = 4. BuildCurve repeats these exact
    // comparisons; if the two differed, it could write past its arrays.
    const int needed =
        (keys - 1) + (curve.GetKey(0).time != 0.0F ? 1 : 0) + (curve.GetKey(keys - 1).time != 1.0F ? 1 : 0);
    return needed <= kMaxSegments;
}

bool PolynomialCurve::BuildCurve(const AnimationCurve& curve, float scale)
{
    if (!IsValidCurve(curve))
        return false;
    *this = PolynomialCurve();
    segmentCount = 1;
    times[0] = kLastSegmentEnd;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        segments[0] = Constant(curve.GetKey(0).value * scale);
        return true;
    }
    // Shifts the spans by one when a constant lead-in takes slot 0. Keys at 0.2, 0.6 and 0.9 give
    // the ends 0.2, 0.6, 0.9 and 1.01.
    int offset = 0;
    if (curve.GetKey(0).time != 0.0F)
    {
        segments[0] = Constant(curve.GetKey(0).value);
        times[0] = curve.GetKey(0).time;
        offset = 1;
    }
    for (int i = 0; i + 1 < keys; ++i)
    {
        segments[offset + i] = SpanSegment(curve, i, i + 1);
        times[offset + i] = curve.GetKey(i + 1).time;
    }
    segmentCount = keys - 1 + offset;
    if (curve.GetKey(keys - 1).time != 1.0F)
    {
        segments[segmentCount] = Constant(curve.GetKey(keys - 1).value);
        ++segmentCount;
    }
    // Overwrites the last key's time of 1, or fills the end of the constant tail, which has not
    // been set yet.
    times[segmentCount - 1] = kLastSegmentEnd;
    for (int i = 0; i < segmentCount; ++i)
        segments[i] = Scaled(segments[i], scale, scale, scale, scale);
    return true;
}

void GenerateIntegrationCache(PolynomialCurve& curve)
{
    curve.integrationCache[0] = 0.0F;
    for (int i = 0; i + 1 < curve.segmentCount; ++i)
    {
        // Needs the plain coefficients, since Integrated is applied here. Entry i is the integral
        // up to the start of segment i: a constant 2 until 0.2, then 3 until 0.6, gives 0, 0.4 and
        // 1.6.
        const float length = curve.times[i] - curve.SegmentStart(i);
        curve.integrationCache[i + 1] =
            curve.integrationCache[i] + Integrated(curve.segments[i]).Evaluate(length) * length;
    }
}

void GenerateDoubleIntegrationCache(PolynomialCurve& curve)
{
    float total = 0.0F;
    for (int i = 0; i < curve.segmentCount; ++i)
    {
        curve.doubleIntegrationCache[i] = total;
        const float length = std::max(0.0F, curve.times[i] - curve.SegmentStart(i));
        // The area already gathered at the segment's start counts over its whole length, and the
        // segment's own double integral is added. Continuing the example of 2 and 3, the entries
        // are 0, 0.04 and 0.04 + 0.16 + 0.24 = 0.44. The coefficients must already be in
        // double-integrated form.
        total += length * curve.integrationCache[i] + curve.segments[i].Evaluate(length) * length * length;
    }
}

void PolynomialCurve::Integrate()
{
    GenerateIntegrationCache(*this);
    for (int i = 0; i < segmentCount; ++i)
        segments[i] = Integrated(segments[i]);
}

void PolynomialCurve::DoubleIntegrate()
{
    // The order is fixed: the first cache reads plain coefficients, the second reads the rescaled
    // ones and the first cache.
    GenerateIntegrationCache(*this);
    for (int i = 0; i < segmentCount; ++i)
        segments[i] = DoubleIntegrated(segments[i]);
    GenerateDoubleIntegrationCache(*this);
}

Vector2f PolynomialCurve::FindMinMaxIntegrated() const
{
    Vector2f minMax(0.0F, 0.0F);
    const auto integral = [this](float x) { return EvaluateIntegrated(x); };
    for (int i = 0; i < segmentCount; ++i)
    {
        WidenAtRoots(minMax, segments[i], SegmentStart(i), times[i], integral);
        // The root search leaves out the segment's end, so it is added here. For the last segment
        // that is 1.01, slightly past the curve's range.
        Widen(minMax, integral(times[i]));
    }
    return minMax;
}

Vector2f PolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    // A curve that was never built has no segments to sample, so a fixed range is returned.
    if (segmentCount == 0)
        return Vector2f(0.0F, 1.0F);
    return SampleDoubleIntegral([this](float t) { return EvaluateDoubleIntegrated(t); });
}

int CubicPolynomialRootsGeneric(float* roots, double a, double b, double c, double d)
{
    // A cubic term this small would make the divisions by a below blow up, so it is dropped. A
    // constant reports no roots, even when it is zero everywhere, and a double root is returned
    // twice.
    if (std::fabs(a) < double(0.0001F))
    {
        // A quadratic (or a line), in single precision.
        const float qb = float(b), qc = float(c), qd = float(d);
        if (std::fabs(qb) < 0.00001F)
        {
            if (std::fabs(qc) > 0.00001F)
            {
                roots[0] = -qd / qc;
                return 1;
            }
            return 0;
        }
        const float disc = qc * qc - 4.0F * qb * qd;
        if (disc < 0.0F)
            return 0;
        const float root = std::sqrt(disc);
        roots[0] = (root - qc) * (0.5F / qb);
        roots[1] = (-root - qc) * (0.5F / qb);
        return 2;
    }
    const double third = 0.3333333333333333;
    const double f = (b / a) / 3.0;
    // With x = y - f the cubic becomes y^3 + 3py + 2q = 0, and the sign of D tells one real root
    // (positive) from three.
    const double q = (d / a) * 0.5 + f * f * f - f * (c / a) * 0.5;
    const double p = (c / a) / 3.0 - f * f;
    const double D = q * q + p * p * p;
    double m;
    if (D > 0.0)
    {
        const double s = std::sqrt(D) - q;
        const double l = std::copysign(std::pow(std::fabs(s), third), s);
        m = l - p / l - f;
    }
    else
    {
        const double l = std::sqrt(-p * p * p);
        if (l == 0.0)
            m = -f; // a triple root: the angle below would be 0 / 0
        else
        {
            // Rounding may carry the cosine a hair past 1.
            const double theta = std::acos(std::clamp(-q / l, -1.0, 1.0));
            const double r = std::pow(l, third);
            const double k = r - p / r;
            const double r0 = k * std::cos(theta / 3.0) - f;
            const double r1 = k * std::cos((theta + double(6.2831855F)) / 3.0) - f;
            const double r2 = k * std::cos((theta + double(12.566371F)) / 3.0) - f;
            // Any of the three would do for the division below; the largest is used.
            m = std::max({r0, r1, r2});
        }
    }
    const float first = float(m);
    roots[0] = first;
    const double mm = double(first);
    // Dividing by (x - m) leaves a x^2 + o x + e, which holds the other roots. For x^3 - 6x^2 +
    // 11x - 6, m is 3, o is -3 and e is 2, so the roots come out as 3, 2, 1.
    const double o = a * mm + b;
    const double e = a * mm * mm + b * mm + c;
    const double disc = o * o - 4.0 * a * e;
    if (disc < 0.0)
        return 1;
    const double root = std::sqrt(disc);
    roots[1] = float((root - o) * (0.5 / a));
    roots[2] = float((-root - o) * (0.5 / a));
    return 3;
}

void CalculateMinMax(Vector2f& minMax, const float* values)
{
    for (int k = 0; k < 4; ++k)
        Widen(minMax, values[k]);
}
