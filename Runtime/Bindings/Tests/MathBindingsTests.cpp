// Math calls on the real runtime: the inline computations to the bit against references worked
// here in single precision in the same order, the integer and colour-space rules, half floats,
// and the curve calls with their index checks before the native-curve check.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Calls the engine's math bindings through the managed runtime and compares what they return with
// references worked out in each test. Static calls go through Call, which takes the addresses of
// local variables; results come back either boxed or in an array the caller passes last. Curve
// tests use CurveCall for instance methods, with Keys and KeysOf moving keyframes into and out of
// managed arrays, and they hold GC handles on the curves they create. Where the last bit matters,
// floats are compared as integers through BitsOfFloat, often by way of ExpectBits.
uint32_t BitsOfFloat(float f)
{
    uint32_t bits;
    // Copying the bytes avoids reading a float through an integer pointer, which the aliasing
    // rules forbid. Comparing the integers tells 0.0 from -0.0 and lets a NaN equal the same NaN,
    // neither of which == on floats does.
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float FloatWithBits(uint32_t bits)
{
    // The way back from BitsOfFloat, for values easier to name by pattern than by decimal:
    // 0x33800000 is 2^-24, the smallest positive half float.
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// Copied byte for byte to and from managed keyframe elements, and its size is used as the array
// stride. The four floats must keep their order and the managed element's 16 bytes, or Keys and
// KeysOf would shift every key after the first.
struct MathKey
{
    float time, value, inSlope, outSlope;
};

class MathBindingsTest : public ManagedRuntimeTest
{
protected:
    // The vector's size picks the overload by parameter count, so an output slot must be listed as
    // an argument too. Each entry for a value type is the address of a variable, which has to
    // outlive the call.
    StaticCallResult Call(const char* className, const char* method, std::vector<void*> arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", className, method, int(arguments.size()),
                                arguments.data());
    }
    // N comes from the reference array, while actual is a bare pointer: it must have room for at
    // least N floats. Each element is checked on its own, so a failure names the component that
    // differs.
    template<size_t N>
    void ExpectBits(const float (&expected)[N], const float* actual, const std::string& what)
    {
        for (size_t i = 0; i < N; ++i)
            EXPECT_EQ(BitsOfFloat(expected[i]), BitsOfFloat(actual[i]))
                << what << "[" << i << "]: " << expected[i] << " vs " << actual[i];
    }

    // Instance calls of a curve, answering the escaped exception's first line ("" for none).
    std::string CurveCall(MonoObject* curve, const char* method, std::vector<void*> arguments, MonoObject** result)
    {
        MonoClass* klass = EngineClass("AnimationCurve");
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // can't be used in a function that returns a string.
        EXPECT_NE(nullptr, found.method) << method;
        MonoObject* exception = nullptr;
        MonoObject* value = scripting_method_invoke(found, curve, arguments.data(), &exception);
        // Callers that care only about the exception pass null here. The value is stored before
        // the exception is looked at, so it should be used only after the returned string has been
        // checked to be empty.
        if (result != nullptr)
            *result = value;
        if (exception == nullptr)
            return "";
        StackTraceInfo info;
        // The condition holds the exception's type and message on one line, such as
        // "IndexOutOfRangeException: MoveKey", which is the form the tests compare with.
        scripting_stack_trace_info_for(exception, info);
        return info.condition;
    }
    // Runs the managed default constructor, unlike a plain scripting_object_new, which the index
    // test uses to get a curve with nothing native behind it. The caller must take a GC handle if
    // it keeps the curve across further managed allocations.
    MonoObject* NewCurve()
    {
        MonoObject* exception = nullptr;
        MonoObject* curve =
            scripting_object_new_and_invoke_default_constructor(EngineClass("AnimationCurve"), &exception);
        EXPECT_EQ(nullptr, exception);
        return curve;
    }
    // Builds the managed array in the order given, without sorting, so a test can hand the curve
    // unsorted keys.
    MonoArray* Keys(const std::vector<MathKey>& keys)
    {
        MonoArray* array = scripting_array_new(GetCoreScriptingClasses().keyframe, sizeof(MathKey), keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            memcpy(scripting_array_element_ptr(array, int64_t(i), sizeof(MathKey)), &keys[i], sizeof(MathKey));
        return array;
    }
    // Fetches the keys through the managed call and copies them out, so the vector is a snapshot
    // that later edits of the curve don't change.
    std::vector<MathKey> KeysOf(MonoObject* curve)
    {
        MonoObject* result = nullptr;
        EXPECT_EQ("", CurveCall(curve, "GetKeys", {}, &result));
        MonoArray* array = reinterpret_cast<MonoArray*>(result);
        std::vector<MathKey> keys(scripting_array_length_safe(array));
        for (size_t i = 0; i < keys.size(); ++i)
            memcpy(&keys[i], scripting_array_element_ptr(array, int64_t(i), sizeof(MathKey)), sizeof(MathKey));
        return keys;
    }
};

TEST_F(MathBindingsTest, AxisAndAngleRotationsAreComputedInTheirOrderAndZeroAxesGiveTheIdentity)
{
    struct Case
    {
        float angle;
        float axis[3];
    };
    // An axis that isn't of unit length, a zero axis, a negative angle about a mixed axis, an axis
    // whose length sits at the 1e-6 cutoff, and an angle of more than two turns, which is not
    // reduced first.
    const Case cases[] = {{90.0f, {0.0f, 0.0f, 2.0f}},
                          {30.0f, {0.0f, 0.0f, 0.0f}},
                          {-123.5f, {1.0f, -2.0f, 0.5f}},
                          {45.0f, {1e-6f, 0.0f, 0.0f}},
                          {720.25f, {0.0f, 3.0f, 0.0f}}};
    for (const Case& c : cases)
    {
        // The brackets fix the order of the additions. Single-precision sums depend on their
        // grouping, so another order could change the last bit and fail the comparison.
        const float len = sqrtf((c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1]) + c.axis[2] * c.axis[2]);
        for (bool degrees : {true, false})
        {
            // The degree form goes through turns: 90 / 360 = 0.25, times 2 is 0.5, times pi is
            // 1.5707964, and half of that is 0.7853982. Folding the constants into one factor
            // could round differently. The other form takes radians and only halves them.
            const float half = degrees ? ((c.angle / 360.0f) * 2.0f) * 3.1415927f * 0.5f : c.angle * 0.5f;
            float expected[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            // The comparison is strict, so an axis of length 1e-6 or less keeps the identity set
            // above, whatever the angle.
            if (len > 1e-6f)
            {
                // Dividing the sine by the length normalises the axis in the same step. For the
                // axis (0, 0, 2) and 90 degrees, s is 0.7071 / 2 = 0.3536 and z comes out as 2 *
                // 0.3536 = 0.7071.
                const float s = sinf(half) / len;
                expected[0] = c.axis[0] * s;
                expected[1] = c.axis[1] * s;
                expected[2] = c.axis[2] * s;
                expected[3] = cosf(half);
            }
            float axis[3] = {c.axis[0], c.axis[1], c.axis[2]};
            float angle = c.angle;
            // Starts at a value that no expected quaternion holds, so a call that writes nothing
            // can't pass.
            float got[4] = {9, 9, 9, 9};
            // The two calls take the angle and the axis in opposite orders. All arguments are
            // untyped pointers, so swapping them would compile and read the wrong memory.
            if (degrees)
                Call("Quaternion", "INTERNAL_CALL_AngleAxis", {&angle, axis, got});
            else
                Call("Quaternion", "INTERNAL_CALL_AxisAngle", {axis, &angle, got});
            ExpectBits(expected, got, std::string(degrees ? "AngleAxis " : "AxisAngle ") + std::to_string(c.angle));
        }
    }
    // The worked case: a quarter turn about z.
    float angle = 90.0f;
    float axis[3] = {0.0f, 0.0f, 2.0f};
    float got[4];
    Call("Quaternion", "INTERNAL_CALL_AngleAxis", {&angle, axis, got});
    EXPECT_NEAR(0.70710678, got[2], 1e-7);
    EXPECT_NEAR(0.70710678, got[3], 1e-7);
}

TEST_F(MathBindingsTest, LerpTakesTheShorterPathAndInverseIsTheConjugate)
{
    // Deliberately not of unit length: the squares add up to 0.95. A result that skipped the final
    // normalising would therefore show.
    const float q[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    struct Case
    {
        float b[4];
        float t;
        bool clamped;
    };
    // The first target is -q. The next three share one target to set clamped against unclamped
    // beyond t = 1, and the last has a negative dot product together with a t below zero.
    const Case cases[] = {{{-0.1f, -0.2f, -0.3f, -0.9f}, 0.5f, true},
                          {{0.5f, -0.5f, 0.5f, 0.5f}, 0.25f, true},
                          {{0.5f, -0.5f, 0.5f, 0.5f}, 2.0f, true},
                          {{0.5f, -0.5f, 0.5f, 0.5f}, 2.0f, false},
                          {{-0.5f, 0.5f, 0.0f, -0.7f}, -0.5f, false}};
    for (const Case& c : cases)
    {
        // With t = 2 the clamped call stops at b, while the unclamped one goes on to q + (b - q) *
        // 2 = (0.9, -1.2, 0.7, 0.1) before normalising.
        const float t = c.clamped ? (c.t < 0.0f ? 0.0f : (c.t > 1.0f ? 1.0f : c.t)) : c.t;
        // A quaternion and its negative are the same rotation. When the dot product is negative,
        // -b is the nearer of the two, so the blend below heads there instead.
        const float d = ((q[0] * c.b[0] + q[1] * c.b[1]) + q[2] * c.b[2]) + q[3] * c.b[3];
        float r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = d < 0.0f ? q[i] + (-c.b[i] - q[i]) * t : q[i] + (c.b[i] - q[i]) * t;
        const float len = sqrtf(((r[0] * r[0] + r[1] * r[1]) + r[2] * r[2]) + r[3] * r[3]);
        const float expected[4] = {r[0] / len, r[1] / len, r[2] / len, r[3] / len};
        float a[4] = {q[0], q[1], q[2], q[3]};
        float b[4] = {c.b[0], c.b[1], c.b[2], c.b[3]};
        float tt = c.t;
        float got[4];
        Call("Quaternion", c.clamped ? "INTERNAL_CALL_Lerp" : "INTERNAL_CALL_LerpUnclamped", {a, b, &tt, got});
        ExpectBits(expected, got, "lerp t=" + std::to_string(c.t));
    }
    // q and -q halfway: q normalised.
    const float len = sqrtf(((q[0] * q[0] + q[1] * q[1]) + q[2] * q[2]) + q[3] * q[3]);
    float a[4] = {q[0], q[1], q[2], q[3]};
    float minus[4] = {-q[0], -q[1], -q[2], -q[3]};
    float half = 0.5f;
    float got[4];
    Call("Quaternion", "INTERNAL_CALL_Lerp", {a, minus, &half, got});
    // Without the sign flip, q and -q would cancel to zero halfway and the division by the length
    // would give NaN. With it the result is q / 0.9747, so w is about 0.9234.
    EXPECT_NEAR(q[3] / len, got[3], 1e-6);

    // The squares add up to 30, so a full quaternion inverse would divide by 30. The expected
    // result only flips x, y and z: the call relies on its caller to pass a unit rotation.
    float unnormalised[4] = {1.0f, -2.0f, 3.0f, 4.0f};
    Call("Quaternion", "INTERNAL_CALL_Inverse", {unnormalised, got});
    const float conjugate[4] = {-1.0f, 2.0f, -3.0f, 4.0f};
    ExpectBits(conjugate, got, "inverse");
}

TEST_F(MathBindingsTest, AxisAngleOfARotationFallsBackToTheXAxisNearTheIdentity)
{
    struct Case
    {
        float q[4];
    };
    // The identity, an all-zero quaternion that can't be normalised, a unit rotation about y, and
    // one of length sqrt(6) that has to be normalised first.
    for (const Case& c : {Case{{0.0f, 0.0f, 0.0f, 1.0f}}, Case{{0.0f, 0.0f, 0.0f, 0.0f}},
                          Case{{0.0f, 0.6f, 0.0f, 0.8f}}, Case{{1.0f, 1.0f, 0.0f, 2.0f}}})
    {
        float n[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float len = sqrtf(((c.q[0] * c.q[0] + c.q[1] * c.q[1]) + c.q[2] * c.q[2]) + c.q[3] * c.q[3]);
        // A length below 1e-5 leaves n at the identity instead of dividing by almost nothing, so
        // the all-zero case gives angle 0 and the x axis.
        if (!(len < 1e-5f))
            for (int i = 0; i < 4; ++i)
                n[i] = c.q[i] / len;
        const float angle = 2.0f * acosf(n[3]);
        float axis[3] = {1.0f, 0.0f, 0.0f};
        // At angle zero w is 1, so 1 - w * w is zero and k would be infinite; the x axis stands
        // in. For (1, 1, 0, 2), w is 0.8165, the angle about 1.231 and k about 1.732, which gives
        // the axis (0.7071, 0.7071, 0).
        if (fabsf(angle) > 1e-6f)
        {
            const float k = 1.0f / sqrtf(1.0f - n[3] * n[3]);
            axis[0] = n[0] * k;
            axis[1] = n[1] * k;
            axis[2] = n[2] * k;
        }
        float q[4] = {c.q[0], c.q[1], c.q[2], c.q[3]};
        float gotAxis[3];
        // A starting value that no case can produce, so an angle left unwritten shows up.
        float gotAngle = 99.0f;
        Call("Quaternion", "INTERNAL_CALL_Internal_ToAxisAngleRad", {q, gotAxis, &gotAngle});
        EXPECT_EQ(BitsOfFloat(angle), BitsOfFloat(gotAngle)) << c.q[3];
        ExpectBits(axis, gotAxis, "axis of w=" + std::to_string(c.q[3]));
    }
}

TEST_F(MathBindingsTest, PowersOfTwoUseUnsignedArithmeticAndATieGoesUp)
{
    struct Case
    {
        int value, closest, next;
        bool power;
    };
    // Zero counts as a power of two. 5 is nearer to 4 than to 8, while 6 and 96 lie exactly
    // between two powers and go up. The power after 0x40000001 is 2^31, which fits an unsigned int
    // and reads back as INT_MIN; for the same reason INT_MIN itself counts as a power.
    const Case cases[] = {
        {0, 0, 0, true},
        {1, 1, 1, true},
        {3, 4, 4, false},
        {5, 4, 8, false},
        {6, 8, 8, false},
        {64, 64, 64, true},
        {100, 128, 128, false},
        {96, 128, 128, false},
        {0x40000001, 0x40000000, INT_MIN, false},
        {INT_MIN, INT_MIN, INT_MIN, true},
    };
    for (const Case& c : cases)
    {
        int v = c.value;
        EXPECT_EQ(c.closest, UnboxedResult<int>(Call("Mathf", "ClosestPowerOfTwo", {&v}))) << c.value;
        EXPECT_EQ(c.next, UnboxedResult<int>(Call("Mathf", "NextPowerOfTwo", {&v}))) << c.value;
        EXPECT_EQ(c.power, UnboxedResult<bool>(Call("Mathf", "IsPowerOfTwo", {&v}))) << c.value;
    }
}

TEST_F(MathBindingsTest, ColourSpaceConversionsFollowTheirPiecesAtTheThresholds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        float linear; // GammaToLinearSpace
        float gamma;  // LinearToGammaSpace
    };
    // Each threshold belongs to the straight piece below it: 0.04045 is still divided by 12.92 and
    // 0.0031308 still multiplied by it. Negative input follows the line in one direction and
    // becomes 0 in the other, 1 maps to exactly 1, and values above 1 use a plain power. NaN is
    // expected to come out of that last power piece too.
    const Case cases[] = {
        {-0.5f, -0.5f / 12.92f, 0.0f},
        {0.0f, 0.0f / 12.92f, 0.0f},
        {0.0031308f, 0.0031308f / 12.92f, 0.0031308f * 12.92f},
        {0.04045f, 0.04045f / 12.92f, powf(0.04045f, 0.41666669f) * 1.055f - 0.055f},
        {0.5f, powf((0.5f + 0.055f) / 1.055f, 2.4f), powf(0.5f, 0.41666669f) * 1.055f - 0.055f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, powf(2.0f, 2.2f), powf(2.0f, 0.45454547f)},
        {nan, powf(nan, 2.2f), powf(nan, 0.45454547f)},
    };
    for (const Case& c : cases)
    {
        float v = c.value;
        // Comparing bits is what makes the NaN row possible, since a NaN is not equal to itself
        // under ==.
        EXPECT_EQ(BitsOfFloat(c.linear), BitsOfFloat(UnboxedResult<float>(Call("Mathf", "GammaToLinearSpace", {&v}))))
            << c.value;
        EXPECT_EQ(BitsOfFloat(c.gamma), BitsOfFloat(UnboxedResult<float>(Call("Mathf", "LinearToGammaSpace", {&v}))))
            << c.value;
    }
}

TEST_F(MathBindingsTest, HalfFloatsKeepSignsInfinitiesAndSubnormals)
{
    struct Case
    {
        uint16_t half;
        uint32_t floatBits;
    };
    // Subnormal halves count in steps of 2^-24, so 0x0001 is 2^-24 and 0x03FF is 1023 / 16777216;
    // both become normal floats. 0x7BFF is the largest finite half, 65504. The signed pairs show
    // that the sign bit survives even on zero, and 0x7E00 stays a quiet NaN.
    const Case cases[] = {
        {0x8000, 0x80000000u},
        {0x0000, 0x00000000u},
        {0x7C00, 0x7F800000u},
        {0xFC00, 0xFF800000u},
        {0x0001, 0x33800000u},
        {0x8001, 0xB3800000u},
        {0x03FF, BitsOfFloat(1023.0f / 16777216.0f)},
        {0x3C00, 0x3F800000u},
        {0xC000, 0xC0000000u},
        {0x7BFF, BitsOfFloat(65504.0f)},
        {0x7E00, 0x7FC00000u},
    };
    for (const Case& c : cases)
    {
        // Exactly two bytes wide, like the managed ushort the call reads through this pointer.
        uint16_t half = c.half;
        EXPECT_EQ(c.floatBits, BitsOfFloat(UnboxedResult<float>(Call("Mathf", "HalfToFloat", {&half}))))
            << std::hex << c.half;
    }
    struct Back
    {
        float value;
        uint16_t half;
    };
    // A half can hold each of these values exactly, so the way back is checked without depending
    // on how rounding is done.
    for (const Back& b : {Back{1.0f, 0x3C00}, Back{-2.0f, 0xC000}, Back{65504.0f, 0x7BFF}, Back{-0.0f, 0x8000},
                          Back{FloatWithBits(0x33800000u), 0x0001}})
    {
        float value = b.value;
        EXPECT_EQ(b.half, UnboxedResult<uint16_t>(Call("Mathf", "FloatToHalf", {&value}))) << b.value;
    }
}

TEST_F(MathBindingsTest, CurveKeysAreStoredSortedAndANewCurveClampsBeforeItsFirstKey)
{
    MonoObject* curve = NewCurve();
    ASSERT_NE(nullptr, curve);
    // Keeps the curve alive while the calls below allocate managed arrays and boxed results. It is
    // freed at the end of the test.
    const ScriptingGCHandle handle = scripting_gchandle_new(curve);
    MonoObject* result = nullptr;
    // ASSERT, because unboxing the result of a failed call would go through a null pointer.
    ASSERT_EQ("", CurveCall(curve, "get_preWrapMode", {}, &result));
    EXPECT_EQ(8, *static_cast<int*>(scripting_object_unbox(result)));
    ASSERT_EQ("", CurveCall(curve, "get_postWrapMode", {}, &result));
    EXPECT_EQ(8, *static_cast<int*>(scripting_object_unbox(result)));

    // The keys go in as 2, 0, 1, and each value is ten times its time. After sorting, the values
    // therefore show whether whole keys moved or only their times.
    ASSERT_EQ("", CurveCall(curve, "SetKeys", {Keys({{2, 20, 0, 0}, {0, 0, 0, 0}, {1, 10, 0, 0}})}, nullptr));
    const std::vector<MathKey> sorted = KeysOf(curve);
    ASSERT_EQ(3u, sorted.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(float(i), sorted[size_t(i)].time);
        EXPECT_EQ(float(i * 10), sorted[size_t(i)].value);
    }
    float time = 1.0f, value = 99.0f;
    // Time 1 is already taken, so the call returns -1 instead of an index, and the old value 10
    // must survive the offered 99.
    ASSERT_EQ("", CurveCall(curve, "AddKey", {&time, &value}, &result));
    EXPECT_EQ(-1, *static_cast<int*>(scripting_object_unbox(result))) << "a key already has that time";
    EXPECT_EQ(10.0f, KeysOf(curve)[1].value);
    float at = 0.5f;
    ASSERT_EQ("", CurveCall(curve, "Evaluate", {&at}, &result));
    // The neighbouring keys are 0 at time 0 and 10 at time 1, so a working curve is above zero
    // halfway. The exact interpolated value is left open.
    EXPECT_GT(*static_cast<float*>(scripting_object_unbox(result)), 0.0f);
    scripting_gchandle_free(handle);
}

TEST_F(MathBindingsTest, CurveIndexErrorsComeBeforeTheMissingCurve)
{
    MonoObject* curve = NewCurve();
    ASSERT_NE(nullptr, curve);
    const ScriptingGCHandle handle = scripting_gchandle_new(curve);
    // With a single key, index 0 is valid, and -1 and 1 are the nearest indices outside the range
    // on either side.
    ASSERT_EQ("", CurveCall(curve, "SetKeys", {Keys({{0, 1, 0, 0}})}, nullptr));
    // Allocated without running a constructor, so the managed object exists but has no native
    // curve.
    MonoObject* bare = scripting_object_new(EngineClass("AnimationCurve"));
    const ScriptingGCHandle bareHandle = scripting_gchandle_new(bare);

    MathKey key{0.5f, 2, 0, 0};
    // Filled with sevens so the end of the test can tell whether a refused GetKey wrote to it.
    MathKey out{7, 7, 7, 7};
    float weight = 0.0f;
    struct Case
    {
        const char* name;
        const char* message;
        bool isStatic;
    };
    const Case cases[] = {{"INTERNAL_CALL_MoveKey", "MoveKey", true},
                          {"RemoveKey", "RemoveKey", false},
                          {"INTERNAL_CALL_GetKey_Internal", "GetKey", true},
                          {"SmoothTangents", "SmoothTangents", false}};
    for (const Case& c : cases)
    {
        for (int index : {-1, 0, 1})
        {
            for (MonoObject* target : {curve, bare})
            {
                if (target == curve && index == 0)
                    continue; // a valid call, not a failure
                int i = index;
                std::vector<void*> arguments;
                // The static forms take the curve as their first argument, and the third is the
                // key to store or the slot to fill. The instance forms receive the curve as the
                // call's target instead.
                if (c.isStatic)
                    arguments = {target, &i,
                                 std::string(c.message) == "MoveKey" ? static_cast<void*>(&key)
                                                                     : static_cast<void*>(&out)};
                else
                    arguments = {&i};
                // SmoothTangents takes a weight after the index. Without it the method lookup,
                // which goes by argument count, would find nothing.
                if (std::string(c.message) == "SmoothTangents")
                    arguments.push_back(&weight);
                std::string raised;
                if (c.isStatic)
                    raised = CallEngineStatic(m_EngineImage, "TavloEngine", "AnimationCurve", c.name,
                                              int(arguments.size()), arguments.data())
                                 .exception;
                else
                    raised = CurveCall(target, c.name, arguments, nullptr);
                // A negative index can be refused without a curve, so it raises the index error on
                // both targets. The upper bound needs the key count, so on the bare object 0 and 1
                // raise the null error, while 1 on the real curve raises the index error.
                const std::string expected = index < 0 || target == curve
                                                 ? std::string("IndexOutOfRangeException: ") + c.message
                                                 : "NullReferenceException: GetRef";
                EXPECT_EQ(expected, raised) << c.name << " index " << index << (target == bare ? " bare" : "");
            }
        }
    }
    EXPECT_EQ(7.0f, out.time) << "a refused GetKey writes nothing";
    // The refused RemoveKey calls must have left the single key in place.
    EXPECT_EQ(1u, KeysOf(curve).size());
    scripting_gchandle_free(bareHandle);
    scripting_gchandle_free(handle);
}
} // namespace

namespace
{
// Three packed floats, passed as a managed Vector3 argument and read back from a boxed one, so the
// order and the 12-byte size must match.
struct MathVector
{
    float x, y, z;
};

// Scripts' vectors do their arithmetic in managed code and hand only slerping to the engine: a
// vector too short for a direction normalises to zero, moving towards a target stops on it,
// equality allows a few roundings' difference, and the angle between directions is in degrees.
TEST_F(MathBindingsTest, ScriptVectorArithmeticNormalisesMovesAndComparesAsScriptsExpect)
{
    MathVector tiny = {1e-6f, 0.0f, 0.0f};
    // Length 5, which makes the unit vector (0.6, 0, 0.8) and gives the moves below a distance of
    // exactly 5.
    MathVector sideways = {3.0f, 0.0f, 4.0f};
    const MathVector zero = UnboxedResult<MathVector>(Call("Vector3", "Normalize", {&tiny}));
    EXPECT_EQ(0.0f, zero.x);
    const MathVector unit = UnboxedResult<MathVector>(Call("Vector3", "Normalize", {&sideways}));
    EXPECT_FLOAT_EQ(0.6f, unit.x);
    EXPECT_FLOAT_EQ(0.8f, unit.z);

    MathVector origin = {0.0f, 0.0f, 0.0f};
    // One step short of the target, one that just reaches it and one far beyond: a step of 1
    // covers a fifth of the way, while 5 and 50 both end on (3, 0, 4).
    const struct
    {
        float step;
        float expectedX, expectedZ;
    } moves[] = {{1.0f, 0.6f, 0.8f}, {5.0f, 3.0f, 4.0f}, {50.0f, 3.0f, 4.0f}};
    for (const auto& move : moves)
    {
        float step = move.step;
        const MathVector at = UnboxedResult<MathVector>(Call("Vector3", "MoveTowards", {&origin, &sideways, &step}));
        EXPECT_FLOAT_EQ(move.expectedX, at.x) << move.step;
        EXPECT_FLOAT_EQ(move.expectedZ, at.z) << move.step;
    }

    MathVector a = {1.0f, 2.0f, 3.0f};
    MathVector b = {4.0f, -5.0f, 0.5f};
    const MathVector sum = UnboxedResult<MathVector>(Call("Vector3", "op_Addition", {&a, &b}));
    EXPECT_EQ(5.0f, sum.x);
    EXPECT_EQ(-3.0f, sum.y);
    EXPECT_EQ(3.5f, sum.z);
    const MathVector cross = UnboxedResult<MathVector>(Call("Vector3", "Cross", {&a, &b}));
    // These products and sums are exact in single precision, giving (16, 11.5, -13), so plain
    // equality is enough.
    EXPECT_EQ(2.0f * 0.5f - 3.0f * -5.0f, cross.x);
    EXPECT_EQ(3.0f * 4.0f - 1.0f * 0.5f, cross.y);
    EXPECT_EQ(1.0f * -5.0f - 2.0f * 4.0f, cross.z);
    // The x components differ from a's by about 5e-6 and 1e-4, on either side of what equality
    // lets pass.
    MathVector nearA = {1.0f + 5e-6f, 2.0f, 3.0f};
    MathVector farA = {1.0f + 1e-4f, 2.0f, 3.0f};
    EXPECT_TRUE(UnboxedResult<bool>(Call("Vector3", "op_Equality", {&a, &nearA})));
    EXPECT_FALSE(UnboxedResult<bool>(Call("Vector3", "op_Equality", {&a, &farA})));
    EXPECT_TRUE(UnboxedResult<bool>(Call("Vector3", "op_Inequality", {&a, &farA})));

    MathVector up = {0.0f, 1.0f, 0.0f};
    // Length 2 on purpose: the angle must not depend on the lengths, and the slerp below has two
    // different lengths to blend.
    MathVector right = {2.0f, 0.0f, 0.0f};
    EXPECT_NEAR(90.0f, UnboxedResult<float>(Call("Vector3", "Angle", {&up, &right})), 1e-4f);
    // Halfway round from up to right, the length between the two.
    float half = 0.5f;
    const MathVector between = UnboxedResult<MathVector>(Call("Vector3", "Slerp", {&up, &right, &half}));
    // Equal x and y mean the direction is at 45 degrees. The length should be 1.5, midway between
    // 1 and 2.
    EXPECT_NEAR(between.x, between.y, 1e-5f);
    EXPECT_NEAR(1.5f, std::sqrt(between.x * between.x + between.y * between.y), 1e-5f);
}

TEST_F(MathBindingsTest, MatrixAndBoundsCallsTakeTheirArgumentsInTheManagedOrder)
{
    // Column by column: the diagonal scales by 2, 4 and 8, and elements 12 to 14 hold the
    // translation (1, 2, 3).
    float scale[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    float inverse[16];
    EXPECT_TRUE(UnboxedResult<bool>(Call("Matrix4x4", "INTERNAL_CALL_Invert", {scale, inverse})));
    EXPECT_EQ(0.5f, inverse[0]);
    EXPECT_EQ(0.25f, inverse[5]);
    EXPECT_EQ(0.125f, inverse[10]);
    // The inverse undoes the translation after scaling it: -1 * 0.5 = -0.5.
    EXPECT_EQ(-0.5f, inverse[12]);
    // All zeros, so the determinant is zero and no inverse exists; the call reports that by
    // returning false.
    float singular[16] = {};
    EXPECT_FALSE(UnboxedResult<bool>(Call("Matrix4x4", "INTERNAL_CALL_Invert", {singular, inverse})));
    EXPECT_EQ(64.0f, UnboxedResult<float>(Call("Matrix4x4", "INTERNAL_CALL_Determinant", {scale})));
    float transposed[16];
    Call("Matrix4x4", "INTERNAL_CALL_Transpose", {scale, transposed});
    // The translation's x moves from element 12 to element 3, and the zero that was there moves to
    // 12.
    EXPECT_EQ(1.0f, transposed[3]);
    EXPECT_EQ(0.0f, transposed[12]);

    // Instance property of a value type: the matrix itself is the call's first argument.
    MonoClass* matrixClass = EngineClass("Matrix4x4");
    const ScriptingMethodMono isIdentity = scripting_class_get_method_from_name(matrixClass, "get_isIdentity", 0);
    ASSERT_NE(nullptr, isIdentity.method);
    struct Case
    {
        float offset;
        bool identity;
    };
    // The identity test has a tolerance: an element off by 1e-6 still passes, one off by 1e-4 does
    // not.
    for (const Case& c : {Case{0.0f, true}, Case{1e-6f, true}, Case{1e-4f, false}})
    {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.offset, 0, 0, 1};
        // The runtime takes a value type's own bytes as the target of its instance methods.
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(isIdentity, reinterpret_cast<MonoObject*>(m), nullptr, &exception);
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(c.identity, *static_cast<bool*>(scripting_object_unbox(result))) << c.offset;
    }

    float bounds[6] = {0, 0, 0, 1, 2, 3}; // centre, extents
    float inside[3] = {0.5f, -1.5f, 2.5f};
    // Two units past the face at x = 1 and within the box on y and z, so the squared distance is 4
    // and the closest point has x = 1.
    float outside[3] = {3, 0, 0};
    EXPECT_TRUE(UnboxedResult<bool>(Call("Bounds", "INTERNAL_CALL_Internal_Contains", {bounds, inside})));
    EXPECT_FALSE(UnboxedResult<bool>(Call("Bounds", "INTERNAL_CALL_Internal_Contains", {bounds, outside})));
    EXPECT_EQ(4.0f, UnboxedResult<float>(Call("Bounds", "INTERNAL_CALL_Internal_SqrDistance", {bounds, outside})));
    float closest[3];
    Call("Bounds", "INTERNAL_CALL_Internal_GetClosestPoint", {bounds, outside, closest});
    EXPECT_EQ(1.0f, closest[0]);
    // Starts at x = -5 and meets the face at x = -1, so the distance is 4. The reversed ray leaves
    // the box behind it and must miss.
    float ray[6] = {-5, 0, 0, 1, 0, 0}; // origin, direction
    float distance = -1.0f;
    EXPECT_TRUE(UnboxedResult<bool>(Call("Bounds", "INTERNAL_CALL_Internal_IntersectRay", {ray, bounds, &distance})));
    EXPECT_EQ(4.0f, distance);
    float away[6] = {-5, 0, 0, -1, 0, 0};
    EXPECT_FALSE(UnboxedResult<bool>(Call("Bounds", "INTERNAL_CALL_Internal_IntersectRay", {away, bounds, &distance})));
}

// A script's matrix lives wherever its object or stack slot puts it, 4-byte aligned at worst: the
// calls read and write matrices there as they do at 16-byte boundaries.
TEST_F(MathBindingsTest, MatrixCallsTakeAndGiveMatricesAtAnyFourByteBoundary)
{
    // Four floats more than a matrix needs. Starting one float in places the matrix 4 bytes past a
    // 16-byte boundary, which an aligned SIMD load or store would not accept.
    alignas(16) float inStore[20];
    alignas(16) float outStore[20];
    alignas(16) float aligned[16];
    float* in = inStore + 1;
    float* out = outStore + 1;
    const float scale[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    memcpy(in, scale, sizeof(scale));

    Call("Matrix4x4", "INTERNAL_CALL_Inverse", {in, out});
    EXPECT_EQ(0.5f, out[0]);
    EXPECT_EQ(-0.5f, out[12]);
    // Clears the 0.5 that Inverse has just written, so the next check can pass only if Invert
    // writes the element itself.
    out[0] = 0.0f;
    EXPECT_TRUE(UnboxedResult<bool>(Call("Matrix4x4", "INTERNAL_CALL_Invert", {in, out})));
    EXPECT_EQ(0.5f, out[0]);
    EXPECT_EQ(0.125f, out[10]);
    Call("Matrix4x4", "INTERNAL_CALL_Transpose", {in, out});
    EXPECT_EQ(1.0f, out[3]);
    EXPECT_EQ(64.0f, UnboxedResult<float>(Call("Matrix4x4", "INTERNAL_CALL_Determinant", {in})));

    float position[3] = {1, 2, 3};
    float rotation[4] = {0, 0, 0, 1};
    float size[3] = {2, 4, 8};
    Call("Matrix4x4", "INTERNAL_CALL_TRS", {position, rotation, size, out});
    // With the identity rotation, translation, rotation and scale combine to exactly the matrix
    // used above, so it can be matched to the bit.
    ExpectBits(scale, out, "TRS");

    float left = -2, right = 1, bottom = -1, top = 3, zNear = 0.5f, zFar = 9;
    // Made twice with the same input, once into aligned and once into offset storage. Equal bits
    // show that the address doesn't change the result, without working out the projection here.
    Call("Matrix4x4", "INTERNAL_CALL_Ortho", {&left, &right, &bottom, &top, &zNear, &zFar, aligned});
    Call("Matrix4x4", "INTERNAL_CALL_Ortho", {&left, &right, &bottom, &top, &zNear, &zFar, out});
    ExpectBits(aligned, out, "Ortho");
    float fov = 60, aspect = 1.5f;
    Call("Matrix4x4", "INTERNAL_CALL_Perspective", {&fov, &aspect, &zNear, &zFar, aligned});
    Call("Matrix4x4", "INTERNAL_CALL_Perspective", {&fov, &aspect, &zNear, &zFar, out});
    ExpectBits(aligned, out, "Perspective");
}
} // namespace
