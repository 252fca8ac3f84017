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

void ExtendRange(const AnimationCurve& curve, float& low, float& high)
{
    const int count = curve.GetKeyCount();
    for (int i = 0; i < count; ++i)
    {
        low = std::min(low, curve.GetKey(i).value);
        high = std::max(high, curve.GetKey(i).value);
    }
    // Segments may overshoot their keys: sample between them.
    for (int i = 0; i + 1 < count; ++i)
    {
        const float t0 = curve.GetKey(i).time, t1 = curve.GetKey(i + 1).time;
        for (int s = 1; s < 8; ++s)
        {
            const float v = curve.EvaluateWithoutCache(t0 + (t1 - t0) * float(s) / 8.0F);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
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

bool CurvesSupportProcedural(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int16_t minMaxState)
{
    if (RandomBetweenTwo(minMaxState))
        return PolynomialCurve::IsValidCurve(maxCurve) && PolynomialCurve::IsValidCurve(minCurve);
    return PolynomialCurve::IsValidCurve(maxCurve);
}

MinMaxCurve::MinMaxCurve()
{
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
    for (size_t i = 0; i < count; ++i)
        out[i] = Evaluate(t[i], r != nullptr ? r[i] : 0.0F);
}

Vector2f MinMaxCurve::FindMinMaxIntegrated() const
{
    Vector2f range;
    if (IsOptimized())
    {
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
    float low = std::numeric_limits<float>::infinity(), high = -std::numeric_limits<float>::infinity();
    ExtendRange(maxCurve, low, high);
    if (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants)
        ExtendRange(minCurve, low, high);
    if (minMaxState == kMMCScalar || low > high)
        low = high = 1.0F;
    // A negative scalar turns the range over: the minimum stays first.
    const float a = low * scalar, b = high * scalar;
    return Vector2f(std::min(a, b), std::max(a, b));
}
