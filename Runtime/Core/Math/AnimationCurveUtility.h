#pragma once
// Conversions between float, vector and quaternion curves, quaternion hemisphere continuity,
// clipping, looping and key moves. Invalid or empty curves are skipped as each function states;
// nothing is logged. Curves that hold angles hold degrees.
#include "Runtime/Core/Math/AnimationCurve.h"

// Degrees to radians and back, as the curve code multiplies them.
const float kCurveDeg2Rad = 0.017453294F;
const float kCurveRad2Deg = 57.295776F;

// A key at time t whose value and slope follow the segment l -> r.
template<class T>
KeyframeTpl<T> CalculateInbetweenKey(const KeyframeTpl<T>& l, const KeyframeTpl<T>& r, float t);

// Copies the part of src between begin and end into dst, shifted so that begin becomes time 0.
// False, dst untouched, for an invalid src or a range of at most 0.001.
template<class T>
bool ClipAnimationCurve(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float begin, float end);

// Closes the curve with a copy of key 0 at loopTime and loop slopes at both ends.
template<class T>
void AddLoopingFrame(AnimationCurveTpl<T>& curve, float loopTime);

// Writes a float curve into one component (0 x ... 3 w) of a vector or quaternion curve.
template<class T>
void CombineCurve(const AnimationCurve& source, int component, AnimationCurveTpl<T>& target, const T& defaultValue);

void ExpandVector3Curve(const AnimationCurveVec3& curve, AnimationCurve out[3]);
void ExpandQuaternionCurve(const AnimationCurveQuat& curve, AnimationCurve out[4]);

// Keeps consecutive quaternion keys in one hemisphere (q and -q are the same rotation).
void EnsureQuaternionContinuity(AnimationCurve* curves[4]);
void EnsureQuaternionContinuityPreserveSlope(AnimationCurveQuat& curve);
void EnsureQuaternionContinuityAndRecalculateSlope(AnimationCurveQuat& curve);
void EnsureQuaternionContinuityLoopFrame(AnimationCurveQuat& curve);

// Euler curves in degrees, in the quaternion curve's (or the x curve's) rotation order.
void QuaternionCurveToEulerCurve(const AnimationCurveQuat& quat, AnimationCurve out[3]);
void EulerToQuaternionCurve(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z,
                            AnimationCurveQuat& quat);
Quaternionf EvaluateQuaternionFromEulerCurves(const AnimationCurve& x, const AnimationCurve& y, const AnimationCurve& z,
                                              float t);

// The script API's MoveKey: the new index, or -1 with the curve unchanged when a key already has
// the new time.
int MoveCurveKey(AnimationCurve& curve, int index, const Keyframe& key);
// Replaces the key in place when its time still lies between its neighbours, else moves it; -1
// with the curve unchanged when a key already has the new time.
int UpdateCurveKey(AnimationCurve& curve, int index, const Keyframe& key);
