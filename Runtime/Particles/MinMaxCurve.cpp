/*
 * Turns the keys and mode of a min-max curve into cubics, then evaluates, integrates and bounds
 * them. BuildCurves picks which animation curves feed the max and min cubics, and
 * RebuildOptimizedCurves keeps the short form together with the mode it was built for. Evaluation
 * and the range methods use that short form while it matches the mode, and otherwise go back to
 * the keys. The scalar stays outside the stored cubics and is multiplied in at the end, except in
 * the general form of MinMaxCurveIntegral, which builds it in.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
#include <limits>

namespace
{
void FlatCurve(AnimationCurve& curve, float value)
{
    const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0F, value),
                                              AnimationCurve::Keyframe(1.0F, value)};
    curve.Assign(keys, keys + 2);
}

} // namespace

void MinMaxOptimizedPolyCurves::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxOptimizedPolyCurves::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

Vector2f MinMaxOptimizedPolyCurves::FindMinMaxIntegrated() const
{
    const Vector2f a = max.FindMinMaxIntegrated(), b = min.FindMinMaxIntegrated();
    // The range covers both curves: (0, 2) and (-1, 1) give (-1, 2). Outside the random modes min
    // is built from the max curve, so it adds nothing.
    return Vector2f(std::min(a.x, b.x), std::max(a.y, b.y));
}

Vector2f MinMaxOptimizedPolyCurves::FindMinMaxDoubleIntegrated() const
{
    const Vector2f a = max.FindMinMaxDoubleIntegrated(), b = min.FindMinMaxDoubleIntegrated();
    return Vector2f(std::min(a.x, b.x), std::max(a.y, b.y));
}

void MinMaxPolyCurves::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void MinMaxPolyCurves::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

Vector2f MinMaxPolyCurves::FindMinMaxIntegrated() const
{
    const Vector2f a = max.FindMinMaxIntegrated(), b = min.FindMinMaxIntegrated();
    return Vector2f(std::min(a.x, b.x), std::max(a.y, b.y));
}

Vector2f MinMaxPolyCurves::FindMinMaxDoubleIntegrated() const
{
    const Vector2f a = max.FindMinMaxDoubleIntegrated(), b = min.FindMinMaxDoubleIntegrated();
    return Vector2f(std::min(a.x, b.x), std::max(a.y, b.y));
}

namespace
{
bool RandomBetweenTwo(int16_t minMaxState)
{
    return minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants;
}
} // namespace

bool BuildCurves(MinMaxOptimizedPolyCurves& curves, const AnimationCurve& maxCurve, const AnimationCurve& minCurve,
                 float scalar, int16_t minMaxState)
{
    if (!curves.max.BuildOptimizedCurve(maxCurve, scalar))
        return false;
    return curves.min.BuildOptimizedCurve(RandomBetweenTwo(minMaxState) ? minCurve : maxCurve, scalar);
}

bool BuildCurves(MinMaxPolyCurves& curves, const AnimationCurve& maxCurve, const AnimationCurve& minCurve, float scalar,
                 int16_t minMaxState)
{
    curves.max.BuildCurve(maxCurve, scalar);
    return curves.min.BuildCurve(RandomBetweenTwo(minMaxState) ? minCurve : maxCurve, scalar);
}

bool BuildCurves(MinMaxOptimizedPolyCurves& curves, const MinMaxAnimationCurves& source, float scalar,
                 int16_t minMaxState)
{
    return BuildCurves(curves, source.max, source.min, scalar, minMaxState);
}

bool BuildCurves(MinMaxPolyCurves& curves, const MinMaxAnimationCurves& source, float scalar, int16_t minMaxState)
{
    return BuildCurves(curves, source.max, source.min, scalar, minMaxState);
}

bool CurvesSupportProcedural(const MinMaxAnimationCurves& curves, int16_t minMaxState)
{
    return CurvesSupportProcedural(curves.max, curves.min, minMaxState);
}

// Works segment by segment on the cubic a x^3 + b x^2 + c x + d, where x is the time since the
// segment's first key. A curve without keys leaves the range as it came, and a single key adds
// just its own value.
Vector2f CalculateCurveRangesValue(const Vector2f& range, const AnimationCurve& curve)
{
    Vector2f out = range;
    const auto extend = [&out](float v)
    {
        out.x = std::min(out.x, v);
        out.y = std::max(out.y, v);
    };
    const int count = curve.GetKeyCount();
    if (count == 0)
        return out;
    extend(curve.GetKey(0).value);
    for (int k = 0; k + 1 < count; ++k)
    {
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, k, k + 1, 0.0F);
        const float a = cache.coeff[0], b = cache.coeff[1], c = cache.coeff[2], d = cache.coeff[3];
        const auto cubic = [&](float x) { return ((a * x + b) * x + c) * x + d; };
        const float start = curve.GetKey(k).time, span = curve.GetKey(k + 1).time - start;
        // Turning points: zeros of 3a x^2 + 2b x + c inside the segment.
        float zeros[2];
        int zeroCount = 0;
        const float qa = 3.0F * a, qb = 2.0F * b;
        // With a near zero the slope is a straight line with one zero at -c / qb, and dividing by
        // 2 qa would blow up. For a = 0, b = -4, c = 4, d = 0 and a span of 1, the zero is 0.5 and
        // the value there 1, although both ends are 0. When qb is tiny as well, the segment is
        // treated as having no turning point.
        if (std::fabs(qa) < 1e-5F)
        {
            if (std::fabs(qb) > 1e-5F)
                zeros[zeroCount++] = -c / qb;
        }
        else
        {
            const float disc = qb * qb - 4.0F * qa * c;
            // A negative discriminant means that the slope never changes sign, so the segment has
            // no turning point.
            if (disc >= 0.0F)
            {
                const float root = std::sqrt(disc);
                zeros[zeroCount++] = (root - qb) / (2.0F * qa);
                zeros[zeroCount++] = (-root - qb) / (2.0F * qa);
            }
        }
        // A zero outside the segment belongs to a part of the cubic that the curve never takes,
        // and would widen the range wrongly.
        for (int z = 0; z < zeroCount; ++z)
            if (zeros[z] >= 0.0F && start + zeros[z] < start + span)
                extend(cubic(zeros[z]));
        extend(cubic(span));
    }
    return out;
}

bool CurvesSupportProcedural(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int16_t minMaxState)
{
    // The same choice as in BuildCurves: outside the random modes the min curve is not read, so
    // its shape must not rule the curve out.
    if (RandomBetweenTwo(minMaxState))
        return PolynomialCurve::IsValidCurve(maxCurve) && PolynomialCurve::IsValidCurve(minCurve);
    return PolynomialCurve::IsValidCurve(maxCurve);
}

MinMaxCurve::MinMaxCurve()
{
    // With these keys, a change to a random mode gives values from 0 up to the scalar: a scalar of
    // 5 and r = 0.5 give 2.5.
    FlatCurve(maxCurve, 1.0F);
    FlatCurve(minCurve, 0.0F);
    // Built, but not in use until an owner rebuilds them.
    BuildCurves(polyCurves, maxCurve, minCurve, 1.0F, minMaxState);
}

void MinMaxCurve::SetConstant(float value)
{
    minMaxState = kMMCScalar;
    scalar = value;
    RebuildOptimizedCurves();
}

bool MinMaxCurve::RebuildOptimizedCurves()
{
    isOptimized = BuildCurves(polyCurves, maxCurve, minCurve, 1.0F, minMaxState);
    // Stored so that a later change of mode alone turns the cubics off. Built for kMMCCurve, the
    // min cubic holds the max curve; if the mode then becomes kMMCTwoCurves, IsOptimized is false
    // and the keys are read until the next rebuild.
    optimizedState = minMaxState;
    return isOptimized;
}

void MinMaxCurve::EvaluateMany(const float* t, const float* r, float* out, size_t count) const
{
    if (minMaxState == kMMCCurve && IsOptimized())
    {
        polyCurves.max.EvaluateMany(t, out, count, scalar);
        return;
    }
    // Without random factors this path is skipped, and the loop at the end uses r = 0, which gives
    // the min curve.
    if (minMaxState == kMMCTwoCurves && IsOptimized() && r != nullptr)
    {
        // Both cubics a block at a time through the lanes, then the blend as Evaluate does it.
        constexpr size_t kBlock = 256;
        float low[kBlock];
        for (size_t start = 0; start < count; start += kBlock)
        {
            // A count of 600 runs as blocks of 256, 256 and 88, so the stack buffer has a fixed
            // size whatever the count.
            const size_t n = std::min(kBlock, count - start);
            polyCurves.min.EvaluateMany(t + start, low, n, 1.0F);
            // The max values use out as scratch space before the blend, so out must not overlap r.
            // Both calls pass 1 as the scalar because the blend multiplies by it once.
            polyCurves.max.EvaluateMany(t + start, out + start, n, 1.0F);
            for (size_t i = 0; i < n; ++i)
            {
                const float high = out[start + i];
                out[start + i] = scalar * (low[i] + r[start + i] * (high - low[i]));
            }
        }
        return;
    }
    // Handles constants, curves without usable cubics and random curves without factors, one value
    // at a time.
    for (size_t i = 0; i < count; ++i)
        out[i] = Evaluate(t[i], r != nullptr ? r[i] : 0.0F);
}

Vector2f MinMaxCurve::FindMinMaxIntegrated() const
{
    Vector2f range;
    if (IsOptimized())
    {
        // Integrate changes the cubics in place, so it works on a copy; polyCurves must stay as
        // they are for Evaluate.
        MinMaxOptimizedPolyCurves copy = polyCurves;
        copy.Integrate();
        range = copy.FindMinMaxIntegrated();
    }
    else
    {
        MinMaxPolyCurves general;
        BuildCurves(general, maxCurve, minCurve, 1.0F, minMaxState);
        general.Integrate();
        range = general.FindMinMaxIntegrated();
    }
    // A negative scalar swaps the ends: (-1, 4) times -2 gives 2 and -8, returned as (-8, 2).
    const float a = range.x * scalar, b = range.y * scalar;
    return Vector2f(std::min(a, b), std::max(a, b));
}

Vector2f MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    Vector2f range;
    if (IsOptimized())
    {
        MinMaxOptimizedPolyCurves copy = polyCurves;
        copy.DoubleIntegrate();
        range = copy.FindMinMaxDoubleIntegrated();
    }
    else
    {
        MinMaxPolyCurves general;
        BuildCurves(general, maxCurve, minCurve, 1.0F, minMaxState);
        general.DoubleIntegrate();
        range = general.FindMinMaxDoubleIntegrated();
    }
    const float a = range.x * scalar, b = range.y * scalar;
    return Vector2f(std::min(a, b), std::max(a, b));
}

Vector2f MinMaxCurve::FindMinMax() const
{
    const float inf = std::numeric_limits<float>::infinity();
    // Starts from an empty range, which the first value replaces at both ends. If no key is found,
    // low stays above high and the test below catches it.
    Vector2f range = CalculateCurveRangesValue(Vector2f(inf, -inf), maxCurve);
    if (RandomBetweenTwo(minMaxState))
        range = CalculateCurveRangesValue(range, minCurve);
    float low = range.x, high = range.y;
    // The constant is the scalar whatever keys were stored beside it.
    if (minMaxState == kMMCScalar || low > high)
        low = high = 1.0F;
    // A negative scalar turns the range over: the minimum stays first.
    const float a = low * scalar, b = high * scalar;
    return Vector2f(std::min(a, b), std::max(a, b));
}

// Takes copies, so later changes to the curve do not reach the integral until it is built again.
// After a false return the general cubics are not integrated, so Evaluate must not be used.
bool MinMaxCurveIntegral::Build(const MinMaxCurve& curve)
{
    m_State = curve.minMaxState;
    m_Scalar = curve.scalar;
    if (m_State == kMMCScalar)
        return true;
    if (m_State == kMMCTwoConstants)
    {
        // The scalar goes into both constants here, which is why Evaluate leaves m_Scalar out for
        // this mode.
        m_Low = curve.minCurve.GetKeyCount() > 0 ? curve.scalar * curve.minCurve.GetKey(0).value : 0.0F;
        m_High = curve.maxCurve.GetKeyCount() > 0 ? curve.scalar * curve.maxCurve.GetKey(0).value : 0.0F;
        return true;
    }
    m_Optimized = curve.IsOptimized();
    if (m_Optimized)
    {
        // The cubics are kept without the scalar; evaluation applies it.
        m_Short = curve.polyCurves;
        m_Short.Integrate();
        return true;
    }
    // The scalar is built into the general cubics on the next line, so the factor becomes 1; a
    // scalar of 3 would otherwise count as 9.
    m_Scalar = 1.0F;
    if (!BuildCurves(m_Long, curve.maxCurve, curve.minCurve, curve.scalar, m_State))
        return false;
    m_Long.Integrate();
    return true;
}

float MinMaxCurveIntegral::Evaluate(float u, float r) const
{
    switch (m_State)
    {
    case kMMCScalar:
        return m_Scalar * u;
    case kMMCTwoConstants:
        // With constants 2 and 6, r = 0.25 and u = 0.5, this gives 3 times 0.5 = 1.5.
        return (m_Low + r * (m_High - m_Low)) * u;
    case kMMCTwoCurves:
    {
        const float low = m_Optimized ? m_Short.min.EvaluateIntegrated(u) : m_Long.min.EvaluateIntegrated(u);
        const float high = m_Optimized ? m_Short.max.EvaluateIntegrated(u) : m_Long.max.EvaluateIntegrated(u);
        // Blending after integrating equals integrating the blend, because r is fixed over the
        // whole interval. A caller must therefore pass the same r for every u of one particle.
        return m_Scalar * (low + r * (high - low));
    }
    default:
        return m_Scalar * (m_Optimized ? m_Short.max.EvaluateIntegrated(u) : m_Long.max.EvaluateIntegrated(u));
    }
}
