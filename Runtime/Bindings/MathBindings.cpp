// Internal calls of the math group: what TavloEngine.Vector3, Quaternion, Matrix4x4, Bounds,
// Mathf and AnimationCurve hand to the engine. Value types cross by pointer and results come back
// through out-pointers; the calls that compute inline follow a fixed single-precision order,
// because scripts see their numbers. AnimationCurve owns a native curve behind its first field.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ManagedMatrix.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/AnimationCurveTangents.h"
#include "Runtime/Core/Math/AnimationCurveUtility.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/Geometry/BoxDistance.h"

namespace
{
using NativeCurve = AnimationCurveTpl<float>;
using CurveKey = NativeCurve::Keyframe;
// Init and SetKeys read the managed array's elements in place as CurveKey, and GetKeys copies them
// back the same way, so element i must start at byte i * 16. A field added to the native key would
// shift every element after the first.
static_assert(sizeof(CurveKey) == 16, "the managed Keyframe is copied as 16 raw bytes");

// 1.5 becomes 1 and -0.2 becomes 0. A NaN fails both comparisons and is returned unchanged, so it
// still reaches the interpolation.
float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// ---- Vector3

void Vector3_CUSTOM_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = Slerp(*a, *b, Clamp01(t));
}

// Hands t on as it is, so values outside 0 to 1 reach Slerp; the clamped variant above differs
// only in that step.
void Vector3_CUSTOM_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* value)
{
    *value = Slerp(*a, *b, t);
}

// Both vectors are input and output: the results overwrite the caller's values in place.
void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* a, Vector3f* b)
{
    OrthoNormalize(a, b);
}

// All three vectors are overwritten in place, as in the two-vector form.
void Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c)
{
    OrthoNormalize(a, b, c);
}

void Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians,
                                                float maxMagnitude, Vector3f* value)
{
    *value = RotateTowards(*current, *target, maxRadians, maxMagnitude);
}

// ---- Quaternion

Quaternionf FromAxisAndHalfAngle(const Vector3f& axis, float half)
{
    // The brackets fix the order of the additions. Float addition is not associative, so
    // regrouping the sum could change the last bit of results that scripts can see.
    const float length = std::sqrt((axis.x * axis.x + axis.y * axis.y) + axis.z * axis.z);
    // Written as a negated "greater than" so that a NaN length also takes this branch; "length <=
    // 1e-6f" would let it through. A zero or tiny axis gives the identity rotation instead of a
    // division by almost nothing.
    if (!(length > 1e-6f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // Dividing the sine by the length normalises the axis in the same step. For axis (0, 2, 0) and
    // a half angle of 0.7854, s is 0.7071 / 2 = 0.3536 and y becomes 2 * 0.3536 = 0.7071, the same
    // as for (0, 1, 0).
    const float s = std::sin(half) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// Takes degrees, whereas AxisAngle below takes radians; both end in FromAxisAndHalfAngle.
void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* value)
{
    // Degrees to half the angle in radians: 90 gives 0.25, then 0.5, then 1.5708, and finally
    // 0.7854. Folding the constants together would be equal on paper but could round differently.
    const float half = ((angle / 360.0f) * 2.0f) * 3.1415927f * 0.5f;
    *value = FromAxisAndHalfAngle(*axis, half);
}

void Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* value)
{
    *value = FromAxisAndHalfAngle(*axis, angle * 0.5f);
}

void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* value)
{
    *value = FromToQuaternionSafe(*from, *to);
}

// Tries the full forward-and-up rotation first. If that fails, it falls back to a rotation from
// forward alone, and if forward is too short as well, to identity with a log line. No case raises,
// and value is written once at the end.
void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* value)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
    if (!LookRotationToQuaternion(*forward, *up, &q))
    {
        // The fallback leaves up out of account, so the roll around forward is whatever the
        // shortest turn from the z axis gives.
        const float length = std::sqrt(forward->x * forward->x + forward->y * forward->y + forward->z * forward->z);
        if (length > Vector3f::epsilon)
        {
            Matrix3x3f m;
            // Both arguments are unit vectors here: the z axis by construction, and forward after
            // division by its length, which the test above has shown to be large enough.
            m.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
            MatrixToQuaternion(m, q);
        }
        else
        {
            // A zero direction is only logged; the script carries on with the identity rotation.
            DebugStringToFile("Look rotation viewing vector is zero", 0, "", 92, kLogModeLog);
            // Set again because the failed LookRotationToQuaternion had the address of q and may
            // have written to it.
            q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    *value = q;
}

void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = Slerp(*a, *b, Clamp01(t));
}

void Quaternion_CUSTOM_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t,
                                                    Quaternionf* value)
{
    *value = Slerp(*a, *b, t);
}

// Blends the components linearly and scales the result back to unit length. t is not clamped here;
// Lerp does that before calling, and LerpUnclamped deliberately does not.
Quaternionf NormalisedLerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // b and -b describe the same rotation, and a negative dot product means -b is the nearer one.
    // With a = (0, 0, 0, 1), b = (0, 0, 0, -1) and t = 0.5, the flipped branch gives w = 1;
    // without the flip w would be 0 and the division below would have no length to work with.
    const float d = ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
    Quaternionf r;
    if (d < 0.0f)
        r = Quaternionf(a.x + (-b.x - a.x) * t, a.y + (-b.y - a.y) * t, a.z + (-b.z - a.z) * t, a.w + (-b.w - a.w) * t);
    else
        r = Quaternionf(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
    // A straight blend cuts the corner between two unit quaternions: halfway between two with dot
    // product 0 the length is only 0.7071. There is no zero test as in NormalizedSafe, so the
    // inputs must be unit quaternions; for those the sign choice above keeps the length away from
    // zero.
    const float length = std::sqrt(((r.x * r.x + r.y * r.y) + r.z * r.z) + r.w * r.w);
    return Quaternionf(r.x / length, r.y / length, r.z / length, r.w / length);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* value)
{
    *value = NormalisedLerp(*a, *b, Clamp01(t));
}

void Quaternion_CUSTOM_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t,
                                                   Quaternionf* value)
{
    *value = NormalisedLerp(*a, *b, t);
}

// Negating the vector part inverts a unit quaternion. The length is not divided out, so the input
// is expected to be normalised already.
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* q, Quaternionf* value)
{
    *value = Quaternionf(-q->x, -q->y, -q->z, q->w);
}

// Turns (0, 0, 0, 2) into (0, 0, 0, 1), and a near-zero quaternion, such as a default-initialised
// managed one, into identity. A NaN length fails the comparison, so NaN components come out as
// NaN.
Quaternionf NormalizedSafe(const Quaternionf& q)
{
    const float length = std::sqrt(((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w);
    if (length < Vector3f::epsilon)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Normalises first, so scaled or zero quaternions still convert. The rotation order has to be the
// same constant as in Internal_FromEulerRad, or angles read from a rotation would not rebuild it.
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* q, Vector3f* value)
{
    *value = QuaternionToEuler(NormalizedSafe(*q), math::kOrderZXY);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value)
{
    *value = EulerToQuaternion(*euler, math::kOrderZXY);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle)
{
    // acos accepts only -1 to 1, so an input with w = 2 would give NaN if it were not normalised
    // first.
    const Quaternionf n = NormalizedSafe(*q);
    *angle = 2.0f * std::acos(n.w);
    // With almost no rotation, n.w is near 1 and the scale below would divide by almost zero. Any
    // axis describes such a rotation equally well, so the x axis is reported.
    if (std::fabs(*angle) <= 1e-6f)
    {
        *axis = Vector3f::xAxis;
        return;
    }
    // sqrt(1 - w * w) is the sine of the half angle, which is also the length of the vector part.
    // For w = 0.7071 the angle is 1.5708 and k is 1 / 0.7071 = 1.4142, which stretches the vector
    // part to a unit axis.
    const float k = 1.0f / std::sqrt(1.0f - n.w * n.w);
    *axis = Vector3f(n.x * k, n.y * k, n.z * k);
}

// ---- Matrix4x4

void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const void* m, void* value)
{
    // Works on a local copy, so m and value may be the same matrix. The managed memory is touched
    // only through ReadManagedMatrix and WriteManagedMatrix, which keeps its layout out of the
    // math here.
    Matrix4x4f copy = ReadManagedMatrix(m);
    // Source and destination are the same buffer, and the success flag is dropped. A script that
    // needs to know whether the matrix had an inverse has to call Invert.
    InvertMatrix4x4_Full(copy.m_Data, copy.m_Data);
    WriteManagedMatrix(value, copy);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose(const void* m, void* value)
{
    Matrix4x4f copy = ReadManagedMatrix(m);
    copy.Transpose();
    // Written only once the transpose is complete, so transposing a matrix onto itself works.
    WriteManagedMatrix(value, copy);
}

bool Matrix4x4_CUSTOM_INTERNAL_CALL_Invert(const void* m, void* value)
{
    Matrix4x4f inverse;
    const bool invertible = InvertMatrix4x4_Full(ReadManagedMatrix(m).m_Data, inverse.m_Data);
    // Written whether or not the inversion succeeded, so the matrix means something only when the
    // returned flag is true.
    WriteManagedMatrix(value, inverse);
    return invertible;
}

bool Matrix4x4_Get_Custom_PropIsIdentity(const void* self)
{
    // Compares within a tolerance, so a matrix that drifted slightly through rounding still counts
    // as identity.
    return ReadManagedMatrix(self).IsIdentity(Vector3f::epsilon);
}

float Matrix4x4_CUSTOM_INTERNAL_CALL_Determinant(const void* m)
{
    return ReadManagedMatrix(m).GetDeterminant();
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
                                        void* value)
{
    Matrix4x4f m;
    m.SetTRS(*position, *rotation, *scale);
    // Built in the native type and converted in one go at the end; Ortho and Perspective follow
    // the same pattern.
    WriteManagedMatrix(value, m);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar,
                                          void* value)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    WriteManagedMatrix(value, m);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, void* value)
{
    Matrix4x4f m;
    m.SetPerspective(fov, aspect, zNear, zFar);
    WriteManagedMatrix(value, m);
}

// ---- Bounds

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    // The managed Bounds is read directly as an AABB, without conversion, so the fields of both
    // types must line up. The same holds for Ray in the ray test.
    return bounds->IsInside(*point);
}

float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    // The distance stays squared, so compare it with a squared radius: a point 3 units away gives
    // 9.
    return CalculateSqrDistance(*point, *bounds);
}

bool Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    // distance goes straight to the intersection test; nothing is filled in here on a miss, so the
    // flag should be checked first.
    return IntersectRayAABB(*ray, *bounds, distance);
}

void Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* value)
{
    Vector3f closest;
    // CalculateClosestPoint needs somewhere to put the squared distance; this call does not return
    // it.
    float sqrDistance = 0.0f;
    CalculateClosestPoint(*point, *bounds, closest, sqrDistance);
    *value = closest;
}

// ---- Mathf

uint32_t NextPowerOfTwoOf(uint32_t v)
{
    // Subtracting 1 first makes an exact power map to itself: 8 becomes 7, fills to 7 and returns
    // 8, while 5 becomes 4, fills to 7 and also returns 8. For 0 the subtraction wraps to all
    // ones, and the final addition wraps back to 0.
    uint32_t n = v - 1;
    // The five shifts copy the highest set bit into every lower position, because any distance
    // from 0 to 31 is a sum of 16, 8, 4, 2 and 1. Leaving one out would leave gaps for some
    // inputs.
    n |= n >> 16;
    n |= n >> 8;
    n |= n >> 4;
    n |= n >> 2;
    n |= n >> 1;
    return n + 1;
}

// The work is done unsigned, where wrapping is well defined. Above 2^30 the next power is 2^31,
// which does not fit an int and comes back as the lowest negative value.
int Mathf_CUSTOM_NextPowerOfTwo(int value)
{
    return int(NextPowerOfTwoOf(uint32_t(value)));
}

int Mathf_CUSTOM_ClosestPowerOfTwo(int value)
{
    const uint32_t v = uint32_t(value);
    const uint32_t next = NextPowerOfTwoOf(v);
    const uint32_t lower = next >> 1;
    // A tie goes to the larger power: 6 is 2 away from both 4 and 8 and gives 8, while 5 gives 4.
    // An exact power has distance 0 to next and is kept, and 0 stays 0.
    return int(v - lower < next - v ? lower : next);
}

bool Mathf_CUSTOM_IsPowerOfTwo(int value)
{
    const uint32_t v = uint32_t(value);
    // v & (v - 1) clears the lowest set bit, so nothing remains if there was only one: 8 & 7 is 0,
    // but 6 & 5 is 4. Zero has no bit to clear and also returns true.
    return (v & (v - 1)) == 0;
}

float Mathf_CUSTOM_GammaToLinearSpace(float value)
{
    return GammaToLinearSpace(value);
}

float Mathf_CUSTOM_LinearToGammaSpace(float value)
{
    return LinearToGammaSpace(value);
}

float Mathf_CUSTOM_PerlinNoise(float x, float y)
{
    // Maps noise from -0.69 to 0.793 onto 0 to 1; a noise value of 0 gives about 0.465. There is
    // no clamp, so noise beyond those bounds would give a result slightly outside 0 to 1.
    return (PerlinNoise::Noise(x, y) + 0.69f) / 1.483f;
}

uint16_t Mathf_CUSTOM_FloatToHalf(float value)
{
    return FloatToHalfConverter::Convert(value);
}

// Reinterprets the bits through memcpy, because reading them through a cast pointer would break
// the aliasing rules.
float FloatOfBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

float Mathf_CUSTOM_HalfToFloat(uint16_t half)
{
    // Moves the sign from bit 15 to bit 31. It is kept apart until the end, so the steps below see
    // only the magnitude and a negative zero keeps its sign.
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t m = half & 0x7FFFu;
    if (m == 0)
        return FloatOfBits(sign);
    // The shift by 13 lines the 10 mantissa bits up with the top of the float's 23, which puts the
    // five exponent bits under the mask 0x0F800000.
    const uint32_t e = m << 13;
    // An exponent of all ones is infinity or NaN and is widened to the float's all ones: 0x7C00
    // becomes 0x7F800000. An ordinary exponent only moves from bias 15 to bias 127, a difference
    // of 112, which is 0x38000000 in place: 0x3C00 becomes 0x07800000 and then 0x3F800000, which
    // is 1.0.
    uint32_t bits;
    if ((e & 0x0F800000u) == 0x0F800000u)
        bits = e | 0x70000000u;
    else if ((e & 0x0F800000u) == 0)
    {
        // A subnormal half has no implicit leading one. Adding 0x38800000 builds 2^-14 plus the
        // fraction, and subtracting 2^-14 leaves the fraction for the hardware to normalise. The
        // half 0x0001 becomes 2^-14 + 2^-24 and ends as 2^-24.
        const float subnormal = FloatOfBits(e + 0x38800000u) - 0.00006103515625f;
        std::memcpy(&bits, &subnormal, sizeof(bits));
    }
    else
        bits = e + 0x38000000u;
    return FloatOfBits(bits | sign);
}

// ---- AnimationCurve

NativeCurve& Curve(MonoObject* self)
{
    return ResolveNativeValueOrRaise<NativeCurve>(self);
}

// The index test comes first, then the curve, then the index against the key count.
NativeCurve& CurveAtIndex(MonoObject* self, int index, const char* call)
{
    // A negative index raises even when the object has no curve behind it, so the order of the
    // tests decides which exception the script sees.
    if (index < 0)
        Scripting::RaiseOutOfRangeException("%s", call);
    NativeCurve& curve = Curve(self);
    // With 3 keys the valid indices are 0 to 2, and an empty curve rejects all of them. Callers
    // can therefore use the index on the returned curve without testing it again.
    if (index >= curve.GetKeyCount())
        Scripting::RaiseOutOfRangeException("%s", call);
    return curve;
}

// Replaces all keys with those of the managed array, sorts them by time and drops the cache. Init
// and SetKeys share it, so both accept keys in any order.
void AssignKeys(NativeCurve& curve, MonoArray* keys)
{
    const uint32_t count = scripting_array_length_safe(keys);
    // An empty array has no element 0 to take the address of, so the curve is emptied through a
    // null range instead.
    if (count == 0)
        curve.Assign(nullptr, nullptr);
    else
    {
        const auto* first = static_cast<const CurveKey*>(scripting_array_element_ptr(keys, 0, sizeof(CurveKey)));
        curve.Assign(first, first + count);
    }
    // Key 0 exists only when the curve has keys. Otherwise begin is null and the count 0, which
    // gives std::sort a valid empty range.
    CurveKey* begin = curve.GetKeyCount() != 0 ? &curve.GetKey(0) : nullptr;
    // Evaluating a curve relies on keys in ascending time. std::sort is not stable, so keys with
    // equal times may end up in either order.
    std::sort(begin, begin + curve.GetKeyCount(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
    // The sort moved keys through a raw pointer, which the curve cannot notice. This has to follow
    // the sort, or Evaluate could answer from segments cached for the old order.
    curve.InvalidateCache();
}

void AnimationCurve_CUSTOM_Init(MonoObject* self, MonoArray* keys)
{
    // The native curve has to exist before AssignKeys can fill it.
    InitNativeValue<NativeCurve>(self);
    AssignKeys(*GetNativeValue<NativeCurve>(self), keys);
}

void AnimationCurve_CUSTOM_Cleanup(MonoObject* self)
{
    // The counterpart of Init. It works on the object directly rather than through Curve, so it
    // does not take the raising path of the other curve calls.
    CleanupNativeValue<NativeCurve>(self);
}

float AnimationCurve_CUSTOM_Evaluate(MonoObject* self, float time)
{
    return Curve(self).Evaluate(time);
}

int AnimationCurve_CUSTOM_AddKey(MonoObject* self, float time, float value)
{
    // The script supplies only time and value here, and the helper works out the tangents.
    // AddKey_Internal below takes a complete key whose tangents are passed along as given.
    return AddKeySmoothTangents(Curve(self), time, value);
}

int AnimationCurve_CUSTOM_INTERNAL_CALL_AddKey_Internal(MonoObject* self, const CurveKey* key)
{
    return Curve(self).AddKey(*key);
}

int AnimationCurve_CUSTOM_INTERNAL_CALL_MoveKey(MonoObject* self, int index, const CurveKey* key)
{
    // The index is checked against the current keys before anything moves, so a bad one raises and
    // leaves the curve unchanged.
    return MoveCurveKey(CurveAtIndex(self, index, "MoveKey"), index, *key);
}

void AnimationCurve_CUSTOM_RemoveKey(MonoObject* self, int index)
{
    // The range is half open, so index 2 removes keys from 2 up to but not including 3, which is
    // one key.
    CurveAtIndex(self, index, "RemoveKey").RemoveKeys(index, index + 1);
}

int AnimationCurve_Get_Custom_PropLength(MonoObject* self)
{
    return Curve(self).GetKeyCount();
}

void AnimationCurve_CUSTOM_SetKeys(MonoObject* self, MonoArray* keys)
{
    // Refills the existing native curve, where Init creates one first.
    AssignKeys(Curve(self), keys);
}

void AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(MonoObject* self, int index, CurveKey* value)
{
    *value = CurveAtIndex(self, index, "GetKey").GetKey(index);
}

MonoArray* AnimationCurve_CUSTOM_GetKeys(MonoObject* self)
{
    const NativeCurve& curve = Curve(self);
    const int count = curve.GetKeyCount();
    // A curve without keys gives an array of length 0, not null. The array is a copy, so editing
    // it changes the curve only after a call to SetKeys.
    MonoArray* keys = scripting_array_new(GetCoreScriptingClasses().keyframe, sizeof(CurveKey), uint64_t(count));
    for (int i = 0; i < count; ++i)
        std::memcpy(scripting_array_element_ptr(keys, i, sizeof(CurveKey)), &curve.GetKey(i), sizeof(CurveKey));
    return keys;
}

void AnimationCurve_CUSTOM_SmoothTangents(MonoObject* self, int index, float weight)
{
    // The index is validated before the slopes are recalculated; the weight is passed on without a
    // range test.
    RecalculateSplineSlope(CurveAtIndex(self, index, "SmoothTangents"), index, weight);
}

int AnimationCurve_Get_Custom_PropPreWrapMode(MonoObject* self)
{
    return Curve(self).GetPreInfinity();
}

void AnimationCurve_Set_Custom_PropPreWrapMode(MonoObject* self, int mode)
{
    // The mode crosses as a plain int and is not checked here; the getter returns whatever number
    // the curve reports.
    Curve(self).SetPreInfinity(mode);
}

int AnimationCurve_Get_Custom_PropPostWrapMode(MonoObject* self)
{
    return Curve(self).GetPostInfinity();
}

void AnimationCurve_Set_Custom_PropPostWrapMode(MonoObject* self, int mode)
{
    Curve(self).SetPostInfinity(mode);
}

// The unnamed namespace keeps this helper local to the file, so a helper of the same name
// elsewhere does not clash with it.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Matched with the function table by position, not by name, and the order differs from the
// definitions above: AxisAngle closes the Quaternion group, and Init is the last call of all.
const char* const s_Math_IcallNames[] = {"TavloEngine.Vector3::INTERNAL_CALL_Slerp",
                                         "TavloEngine.Vector3::INTERNAL_CALL_SlerpUnclamped",
                                         "TavloEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize2",
                                         "TavloEngine.Vector3::INTERNAL_CALL_Internal_OrthoNormalize3",
                                         "TavloEngine.Vector3::INTERNAL_CALL_RotateTowards",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_AngleAxis",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_FromToRotation",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_LookRotation",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_Slerp",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_SlerpUnclamped",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_Lerp",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_LerpUnclamped",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_Inverse",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad",
                                         "TavloEngine.Quaternion::INTERNAL_CALL_AxisAngle",
                                         "TavloEngine.Matrix4x4::INTERNAL_CALL_Inverse",
                                         "TavloEngine.Matrix4x4::INTERNAL_CALL_Transpose",
                                         "TavloEngine.Matrix4x4::INTERNAL_CALL_Invert",
                                         "TavloEngine.Matrix4x4::get_isIdentity",
                                         "TavloEngine.Matrix4x4::INTERNAL_CALL_Determinant",
                                         "TavloEngine.Matrix4x4::INTERNAL_CALL_TRS",
                                         "TavloEngine.Matrix4x4::INTERNAL_CALL_Ortho",
                                         "TavloEngine.Matrix4x4::INTERNAL_CALL_Perspective",
                                         "TavloEngine.Bounds::INTERNAL_CALL_Internal_Contains",
                                         "TavloEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance",
                                         "TavloEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay",
                                         "TavloEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint",
                                         "TavloEngine.Mathf::ClosestPowerOfTwo",
                                         "TavloEngine.Mathf::GammaToLinearSpace",
                                         "TavloEngine.Mathf::LinearToGammaSpace",
                                         "TavloEngine.Mathf::IsPowerOfTwo",
                                         "TavloEngine.Mathf::NextPowerOfTwo",
                                         "TavloEngine.Mathf::PerlinNoise",
                                         "TavloEngine.Mathf::FloatToHalf",
                                         "TavloEngine.Mathf::HalfToFloat",
                                         "TavloEngine.AnimationCurve::Cleanup",
                                         "TavloEngine.AnimationCurve::Evaluate",
                                         "TavloEngine.AnimationCurve::AddKey",
                                         "TavloEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
                                         "TavloEngine.AnimationCurve::INTERNAL_CALL_MoveKey",
                                         "TavloEngine.AnimationCurve::RemoveKey",
                                         "TavloEngine.AnimationCurve::get_length",
                                         "TavloEngine.AnimationCurve::SetKeys",
                                         "TavloEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal",
                                         "TavloEngine.AnimationCurve::GetKeys",
                                         "TavloEngine.AnimationCurve::SmoothTangents",
                                         "TavloEngine.AnimationCurve::get_preWrapMode",
                                         "TavloEngine.AnimationCurve::set_preWrapMode",
                                         "TavloEngine.AnimationCurve::get_postWrapMode",
                                         "TavloEngine.AnimationCurve::set_postWrapMode",
                                         "TavloEngine.AnimationCurve::Init",
                                         nullptr};

// Keep this in step with the name table line by line. The casts hide the signatures, so a
// misplaced entry compiles and only shows when a script calls it.
const void* const s_Math_IcallFuncs[] = {F_(&Vector3_CUSTOM_INTERNAL_CALL_Slerp),
                                         F_(&Vector3_CUSTOM_INTERNAL_CALL_SlerpUnclamped),
                                         F_(&Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize2),
                                         F_(&Vector3_CUSTOM_INTERNAL_CALL_Internal_OrthoNormalize3),
                                         F_(&Vector3_CUSTOM_INTERNAL_CALL_RotateTowards),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_LookRotation),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_Slerp),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_SlerpUnclamped),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_Lerp),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_LerpUnclamped),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_Inverse),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToAxisAngleRad),
                                         F_(&Quaternion_CUSTOM_INTERNAL_CALL_AxisAngle),
                                         F_(&Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse),
                                         F_(&Matrix4x4_CUSTOM_INTERNAL_CALL_Transpose),
                                         F_(&Matrix4x4_CUSTOM_INTERNAL_CALL_Invert),
                                         F_(&Matrix4x4_Get_Custom_PropIsIdentity),
                                         F_(&Matrix4x4_CUSTOM_INTERNAL_CALL_Determinant),
                                         F_(&Matrix4x4_CUSTOM_INTERNAL_CALL_TRS),
                                         F_(&Matrix4x4_CUSTOM_INTERNAL_CALL_Ortho),
                                         F_(&Matrix4x4_CUSTOM_INTERNAL_CALL_Perspective),
                                         F_(&Bounds_CUSTOM_INTERNAL_CALL_Internal_Contains),
                                         F_(&Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance),
                                         F_(&Bounds_CUSTOM_INTERNAL_CALL_Internal_IntersectRay),
                                         F_(&Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint),
                                         F_(&Mathf_CUSTOM_ClosestPowerOfTwo),
                                         F_(&Mathf_CUSTOM_GammaToLinearSpace),
                                         F_(&Mathf_CUSTOM_LinearToGammaSpace),
                                         F_(&Mathf_CUSTOM_IsPowerOfTwo),
                                         F_(&Mathf_CUSTOM_NextPowerOfTwo),
                                         F_(&Mathf_CUSTOM_PerlinNoise),
                                         F_(&Mathf_CUSTOM_FloatToHalf),
                                         F_(&Mathf_CUSTOM_HalfToFloat),
                                         F_(&AnimationCurve_CUSTOM_Cleanup),
                                         F_(&AnimationCurve_CUSTOM_Evaluate),
                                         F_(&AnimationCurve_CUSTOM_AddKey),
                                         F_(&AnimationCurve_CUSTOM_INTERNAL_CALL_AddKey_Internal),
                                         F_(&AnimationCurve_CUSTOM_INTERNAL_CALL_MoveKey),
                                         F_(&AnimationCurve_CUSTOM_RemoveKey),
                                         F_(&AnimationCurve_Get_Custom_PropLength),
                                         F_(&AnimationCurve_CUSTOM_SetKeys),
                                         F_(&AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal),
                                         F_(&AnimationCurve_CUSTOM_GetKeys),
                                         F_(&AnimationCurve_CUSTOM_SmoothTangents),
                                         F_(&AnimationCurve_Get_Custom_PropPreWrapMode),
                                         F_(&AnimationCurve_Set_Custom_PropPreWrapMode),
                                         F_(&AnimationCurve_Get_Custom_PropPostWrapMode),
                                         F_(&AnimationCurve_Set_Custom_PropPostWrapMode),
                                         F_(&AnimationCurve_CUSTOM_Init),
                                         nullptr};
static_assert(sizeof(s_Math_IcallNames) == sizeof(s_Math_IcallFuncs), "one function per name");
// Catches a call dropped from both tables at once, which the size comparison alone would accept.
// Adding a call means raising both this number and the count in the message.
static_assert(sizeof(s_Math_IcallNames) / sizeof(s_Math_IcallNames[0]) == 54, "53 calls and the closing null");
} // namespace

// The one function here visible to other files. It must run before scripts use these types, since
// their internal calls are resolved through the names registered here.
void ExportMathBindings()
{
    RegisterInternalCallArrays(s_Math_IcallNames, s_Math_IcallFuncs);
}
