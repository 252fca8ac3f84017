#pragma once
// Curves over the normalised time [0, 1] as piecewise cubics, for the particle update jobs: short
// curves (up to three keys) as an optimised form of two segments evaluated on every particle, and
// general curves (up to eight segments) that are integrated once or twice in closed form (positions
// from velocities, procedural bounds). Both are plain fixed-size values: jobs copy and evaluate them
// freely. A segment is (a, b, c, d), valued ((a u + b) u + c) u + d at its local time u.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector2.h"

struct PolynomialSegment
{
    float a = 0.0F, b = 0.0F, c = 0.0F, d = 0.0F;

    float Evaluate(float u) const { return ((a * u + b) * u + c) * u + d; }
};

// At most three keys; with two or three, the first within 0.0001 of time 0 and the last within
// 0.0001 of time 1. No key or one key is valid.
bool IsValidPolynomialCurve(const AnimationCurve& curve);
// Keeps the first three keys and, with at least two left, pins the first to time 0 and the last to
// time 1 (values and slopes kept).
void ConstrainToPolynomialCurve(AnimationCurve& curve);

struct OptimizedPolynomialCurve
{
    PolynomialSegment segments[2];
    float timeValue = 1.0F;     // segment 0 ends and segment 1 starts here
    float velocityValue = 0.0F; // segment 0's integral over [0, timeValue], set by DoubleIntegrate

    // False (nothing changed) for a curve IsValidPolynomialCurve refuses.
    bool BuildOptimizedCurve(const AnimationCurve& curve, float scale);

    float Evaluate(float t) const
    {
        return t <= timeValue ? segments[0].Evaluate(t) : segments[1].Evaluate(t - timeValue);
    }
    // Evaluate at each of count times, times scale, four lanes at a time with the segment chosen by
    // a select: the same values as scale * Evaluate(t).
    void EvaluateMany(const float* times, float* out, size_t count, float scale) const;
    // After Integrate: the integral from 0 to t.
    float EvaluateIntegrated(float t) const
    {
        const float first = t < timeValue ? t : timeValue;
        const float over = t - timeValue > 0.0F ? t - timeValue : 0.0F;
        return segments[0].Evaluate(first) * first + segments[1].Evaluate(over) * over;
    }
    // After DoubleIntegrate: the double integral from 0 to t.
    float EvaluateDoubleIntegrated(float t) const
    {
        const float first = t < timeValue ? t : timeValue;
        const float over = t - timeValue > 0.0F ? t - timeValue : 0.0F;
        return segments[0].Evaluate(first) * first * first + segments[1].Evaluate(over) * over * over +
               velocityValue * over;
    }

    void Integrate();
    void DoubleIntegrate();
    // (minimum, maximum) over [0, 1] of an integrated, respectively double-integrated, curve.
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

// Replaces curve by (0, value) and (1, value) with flat slopes and builds optimized from it.
void SetPolynomialCurveToValue(AnimationCurve& curve, OptimizedPolynomialCurve& optimized, float value);
// Replaces curve by the line from (0, 0) to (1, 1) and builds optimized from it: p(t) = t.
void SetPolynomialCurveToLinear(AnimationCurve& curve, OptimizedPolynomialCurve& optimized);

struct PolynomialCurve
{
    static constexpr int kMaxSegments = 8;

    PolynomialSegment segments[kMaxSegments];
    float integrationCache[kMaxSegments] = {};       // the integral from 0 to each segment's start
    float doubleIntegrationCache[kMaxSegments] = {}; // the double integral from 0 to each start
    float times[kMaxSegments] = {};                  // segment ends, ascending; the last used is 1.01
    int32_t segmentCount = 1;

    // The segments a curve needs (spans, a constant lead-in before a first key past 0 and a constant
    // tail after a last key before 1, times compared exactly) number at most eight.
    static bool IsValidCurve(const AnimationCurve& curve);
    // False, nothing built, for a curve IsValidCurve refuses.
    bool BuildCurve(const AnimationCurve& curve, float scale);

    // The segment holding t: the first whose end is not below t; -1 when none.
    int FindSegment(float t) const
    {
        for (int i = 0; i < segmentCount; ++i)
            if (t <= times[i])
                return i;
        return -1;
    }
    float SegmentStart(int i) const { return i == 0 ? 0.0F : times[i - 1]; }
    // Before integration: the curve's value (1.0 past the last segment).
    float Evaluate(float t) const
    {
        const int i = FindSegment(t);
        return i < 0 ? 1.0F : segments[i].Evaluate(t - SegmentStart(i));
    }
    float EvaluateIntegrated(float t) const
    {
        const int i = FindSegment(t);
        if (i < 0)
            return 1.0F;
        const float u = t - SegmentStart(i);
        return integrationCache[i] + segments[i].Evaluate(u) * u;
    }
    float EvaluateDoubleIntegrated(float t) const
    {
        const int i = FindSegment(t);
        if (i < 0)
            return 1.0F;
        const float u = t - SegmentStart(i);
        return doubleIntegrationCache[i] + integrationCache[i] * u + segments[i].Evaluate(u) * u * u;
    }

    void Integrate();
    void DoubleIntegrate();
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

// The integration cache pass of Integrate and DoubleIntegrate, alone (from the coefficients as they
// are), and the double-integration cache pass of DoubleIntegrate (from double-integrated ones).
void GenerateIntegrationCache(PolynomialCurve& curve);
void GenerateDoubleIntegrationCache(PolynomialCurve& curve);

// The real roots of a x^3 + b x^2 + c x + d, into roots; their number, 0 to 3. With three, the
// largest comes first.
int CubicPolynomialRootsGeneric(float* roots, double a, double b, double c, double d);

// Widens (minimum, maximum) by the four values.
void CalculateMinMax(Vector2f& minMax, const float* values);
