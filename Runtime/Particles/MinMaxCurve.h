#pragma once
// A particle setting that is a constant, a curve over the normalised time, a random value between two
// curves or between two constants, with a multiplier. Short curves (up to three keys spanning [0, 1])
// are also kept as two-segment cubics, which evaluate without a key search; other curves are read
// without their caches. Either way any number of update jobs may evaluate one curve at once.
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/PolynomialCurve.h"

enum MinMaxCurveState : int16_t
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3
};

// The path a module takes to evaluate one curve for a whole update.
enum ParticleSystemCurveEvalMode
{
    kEMScalar = 0,
    kEMOptimized = 1,
    kEMOptimizedMinMax = 2,
    kEMSlow = 3
};

// The two animation curves of a min-max curve, max first.
struct MinMaxAnimationCurves
{
    const AnimationCurve& max;
    const AnimationCurve& min;
};

// The curves of a min-max curve as cubics: the max curve, then the min curve (the max curve again
// outside the two random modes).
struct MinMaxOptimizedPolyCurves
{
    OptimizedPolynomialCurve max, min;

    void Integrate();
    void DoubleIntegrate();
    // (smaller minimum, larger maximum) of the two integrated curves over [0, 1].
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};
struct MinMaxPolyCurves
{
    PolynomialCurve max, min;

    void Integrate();
    void DoubleIntegrate();
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};
// The max curve from maxCurve, and when that succeeds the min curve from minCurve (modes 2 and 3)
// or maxCurve, each times scalar; the min's result (false, min untouched, when the max fails).
bool BuildCurves(MinMaxOptimizedPolyCurves& curves, const AnimationCurve& maxCurve, const AnimationCurve& minCurve,
                 float scalar, int16_t minMaxState);
bool BuildCurves(MinMaxPolyCurves& curves, const AnimationCurve& maxCurve, const AnimationCurve& minCurve, float scalar,
                 int16_t minMaxState);
bool BuildCurves(MinMaxOptimizedPolyCurves& curves, const MinMaxAnimationCurves& source, float scalar,
                 int16_t minMaxState);
bool BuildCurves(MinMaxPolyCurves& curves, const MinMaxAnimationCurves& source, float scalar, int16_t minMaxState);
// Whether the curves the mode reads need at most eight cubic segments each.
bool CurvesSupportProcedural(const AnimationCurve& maxCurve, const AnimationCurve& minCurve, int16_t minMaxState);
bool CurvesSupportProcedural(const MinMaxAnimationCurves& curves, int16_t minMaxState);
// range extended by the values the curve takes between its first and last key: the keys and every
// turning point of the segments' cubics, so overshooting tangents are included.
Vector2f CalculateCurveRangesValue(const Vector2f& range, const AnimationCurve& curve);

struct MinMaxCurve
{
    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }

    // The value at normalised time t with the random factor r in [0, 1].
    float Evaluate(float t, float r) const
    {
        switch (minMaxState)
        {
        case kMMCScalar:
            return scalar;
        case kMMCTwoConstants:
        {
            const float low = minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value : 0.0F;
            const float high = maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value : 0.0F;
            return scalar * low + r * (scalar * high - scalar * low);
        }
        case kMMCTwoCurves:
        {
            if (IsOptimized())
            {
                const float low = polyCurves.min.Evaluate(t), high = polyCurves.max.Evaluate(t);
                return scalar * (low + r * (high - low));
            }
            const float low = minCurve.EvaluateWithoutCache(t), high = maxCurve.EvaluateWithoutCache(t);
            return scalar * (low + r * (high - low));
        }
        default:
            if (IsOptimized())
                return scalar * polyCurves.max.Evaluate(t);
            return scalar * maxCurve.EvaluateWithoutCache(t);
        }
    }
    // Evaluate at count normalised times with the random factors r (read only in the two random
    // modes; may be null otherwise), the mode chosen once for all of them.
    void EvaluateMany(const float* t, const float* r, float* out, size_t count) const;
    MinMaxAnimationCurves GetCurves() const { return {maxCurve, minCurve}; }
    // The evaluation path for the present mode and cubics.
    ParticleSystemCurveEvalMode GetEvalMode() const
    {
        if (minMaxState == kMMCScalar)
            return kEMScalar;
        if (!IsOptimized())
            return kEMSlow;
        return minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants ? kEMOptimizedMinMax : kEMOptimized;
    }
    // The range of the values over [0, 1] (keys and the cubics' turning points), scalar applied,
    // smaller end first.
    Vector2f FindMinMax() const;
    void SetConstant(float value);

    // Rebuilds the cubics from the keys and the mode; every change of keys or mode is followed by
    // it (a mode changed without it reads the keys). Whether they are in use.
    bool RebuildOptimizedCurves();
    // The cubics hold the keys of the present mode. They are built without the scalar, which
    // evaluation applies, so that a scalar may change without a rebuild.
    bool IsOptimized() const { return isOptimized && optimizedState == minMaxState; }
    // The range over [0, 1] of the curve integrated once, respectively twice (scalar applied).
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        if (transfer.IsReading())
            RebuildOptimizedCurves();
    }

    float scalar = 1.0F;
    int16_t minMaxState = kMMCScalar;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;
    MinMaxOptimizedPolyCurves polyCurves;
    bool isOptimized = false;
    int16_t optimizedState = -1; // the mode polyCurves were built for
};

// A min-max curve integrated once over the normalised age, from 0, by the same rule per mode as
// MinMaxCurve::Evaluate, so that a closed form agrees with the sum of steps: constants times u,
// the optimized cubics (kept without the scalar) or the general form built from the keys.
class MinMaxCurveIntegral
{
public:
    // False when the curve has no closed form.
    bool Build(const MinMaxCurve& curve);
    // The integral from 0 to u for the random factor r (scalar applied).
    float Evaluate(float u, float r) const;

private:
    int16_t m_State = kMMCScalar;
    bool m_Optimized = false;
    float m_Scalar = 1.0F, m_Low = 0.0F, m_High = 0.0F;
    MinMaxOptimizedPolyCurves m_Short;
    MinMaxPolyCurves m_Long;
};
