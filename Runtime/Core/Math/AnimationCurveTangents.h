#pragma once
// Slopes of curve keys computed from their neighbours. Every function that sets slopes on a curve
// with at least two keys invalidates the curve's caches; with fewer keys nothing changes.
#include "Runtime/Core/Math/AnimationCurve.h"

// Smooth slope of key i: the average of the neighbouring segments weighted by bias in [-1, 1]
// (positive favours the incoming segment). First and last keys take their one segment.
template<class T>
void RecalculateSplineSlopeT(AnimationCurveTpl<T>& curve, int key, float bias);
void RecalculateSplineSlope(AnimationCurve& curve, int key, float bias);
// Smooth slopes with bias 0 for every key in ascending order.
void RecalculateSplineSlope(AnimationCurve& curve);

// Clamped automatic slope: flat at local extrema and at the ends, scaled down near extrema.
void RecalculateAutoKeyT(AnimationCurve& curve, int key, float bias);
void RecalculateAutoKey(AnimationCurve& curve, int key, float bias);

// Smooth slope for a curve whose last key repeats the first: the neighbours across the seam are
// unwrapped by the loop length.
template<class T>
void RecalculateSplineSlopeLoop(AnimationCurveTpl<T>& curve, int key, float bias);

// Linear slopes on every segment, or on the segment from key to key + 1 (key <= count - 2).
void RecalculateSplineSlopeLinear(AnimationCurve& curve);
void RecalculateSplineSlopeLinear(AnimationCurve& curve, int key);

// Adds (time, value) and re-smooths it and its neighbours; -1 when the time is already present.
int AddKeySmoothTangents(AnimationCurve& curve, float time, float value);

// Sets left.outSlope and right.inSlope so that the segment passes through value1 at normalised
// position s1 and value2 at s2. The caller invalidates the curve that holds the keys.
template<class T>
void FitTangents(KeyframeTpl<T>& left, KeyframeTpl<T>& right, float s1, float s2, const T& value1, const T& value2);
