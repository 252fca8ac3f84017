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

MinMaxCurve::MinMaxCurve()
{
    FlatCurve(maxCurve, 1.0F);
    FlatCurve(minCurve, 0.0F);
}

void MinMaxCurve::SetConstant(float value)
{
    minMaxState = kMMCScalar;
    scalar = value;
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
