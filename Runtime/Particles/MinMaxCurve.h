#pragma once
// A particle setting that is a constant, a curve over the normalised time, a random value between two
// curves or between two constants, with a multiplier. Evaluation reads the curves without their
// caches, so any number of update jobs may evaluate one curve at once.
#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector2.h"

enum MinMaxCurveState : int16_t
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3
};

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
            const float low = minCurve.EvaluateWithoutCache(t), high = maxCurve.EvaluateWithoutCache(t);
            return scalar * (low + r * (high - low));
        }
        default:
            return scalar * maxCurve.EvaluateWithoutCache(t);
        }
    }
    // The range of the values over [0, 1] (key values, sampled between keys), scalar applied.
    Vector2f FindMinMax() const;
    void SetConstant(float value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    float scalar = 1.0F;
    int16_t minMaxState = kMMCScalar;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;
};
