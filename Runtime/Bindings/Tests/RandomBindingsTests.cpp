// Random calls on the real runtime: the shared generator's seeding, its words and unit floats, the
// integer ranges in unsigned arithmetic and each geometric call's values to the bit, with the
// number of words each draws, against a reference worked here in single precision.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Checks the managed random calls against ReferenceRandom, a second generator that starts from
// state read out of the engine. Tests seed or set the shared engine state, copy it into the
// reference and let both sides draw in step, comparing results first and the four state words
// afterwards. Equal states show that a call drew the expected number of words, which equal values
// alone would not. The engine's state carries over from call to call, so a test fixes it before
// its first draw, and the order of draws matters.
struct RandomWords
{
    uint32_t x, y, z, w;
    bool operator==(const RandomWords& other) const
    {
        return x == other.x && y == other.y && z == other.z && w == other.w;
    }
};

std::ostream& operator<<(std::ostream& out, const RandomWords& s)
{
    return out << "(" << s.x << ", " << s.y << ", " << s.z << ", " << s.w << ")";
}

// The generator as scripts are promised it.
struct ReferenceRandom
{
    RandomWords s;
    // Shifts the words down one place and builds the new w from the old x and the old w. From {0,
    // 1, 1812433254, 1900727103}, t is 0 and w >> 19 is 3625, so the word is 1900727103 ^ 3625 =
    // 1900725526.
    uint32_t Word()
    {
        const uint32_t t = s.x ^ (s.x << 11);
        s.x = s.y;
        s.y = s.z;
        s.z = s.w;
        s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
        return s.w;
    }
    float Unit()
    {
        float scale;
        // These bits are the float nearest to 1/8388607. The largest masked word, 0x7FFFFF, then
        // rounds to exactly 1.0, so both 0 and 1 can be drawn.
        const uint32_t bits = 0x34000001u;
        memcpy(&scale, &bits, sizeof(scale));
        return float(Word() & 0x7FFFFFu) * scale;
    }
    float Signed()
    {
        const float t = Unit();
        // Falls from 1 at t = 0 to -1 at t = 1. The two subtractions stay separate because 1 - 2t
        // can round differently, and the results are compared to the bit.
        return (1.0f - t) - t;
    }
    float Angle()
    {
        const float t = Unit();
        return (1.0f - t) * 6.2831855f + 0.0f * t;
    }
    float Fraction()
    {
        const float t = Unit();
        return 0.0f * t + (1.0f - t);
    }
};

class RandomBindingsTest : public ManagedRuntimeTest
{
protected:
    // Arguments go in as addresses, for plain ints and for structures the call fills alike, so the
    // locals behind them must live until the call returns.
    StaticCallResult Call(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", "Random", method, int(arguments.size()),
                                arguments.data());
    }
    RandomWords State()
    {
        RandomWords state{};
        Call("INTERNAL_get_state", {&state});
        return state;
    }
    void SetState(RandomWords state) { Call("INTERNAL_set_state", {&state}); }
    void Seed(int seed) { Call("InitState", {&seed}); }
    float Value() { return UnboxedResult<float>(Call("get_value")); }
    int RangeInt(int min, int max) { return UnboxedResult<int>(Call("RandomRangeInt", {&min, &max})); }
};

template<size_t N>
void ExpectSameBits(const float (&expected)[N], const float* actual, const std::string& what)
{
    // Comparing the bits tells -0 from 0 and allows no rounding slack. A failed ASSERT here leaves
    // only this helper; the calling test runs on.
    for (size_t i = 0; i < N; ++i)
    {
        uint32_t a, b;
        memcpy(&a, &expected[i], 4);
        memcpy(&b, &actual[i], 4);
        ASSERT_EQ(a, b) << what << " component " << i << ": " << expected[i] << " vs " << actual[i];
    }
}

TEST_F(RandomBindingsTest, SeedingAndTheFirstUnitFloatFollowTheGeneratorsWords)
{
    Seed(0);
    EXPECT_EQ((RandomWords{0, 1, 1812433254u, 1900727103u}), State());
    const float first = Value();
    EXPECT_EQ(4900118.0f * (1.0f / 8388607.0f), first);
    EXPECT_NEAR(0.58413965, first, 1e-7);
    EXPECT_EQ((RandomWords{1, 1812433254u, 1900727103u, 1900725526u}), State());

    int seed = 12345;
    Call("set_seed", {&seed});
    EXPECT_EQ(12345, UnboxedResult<int>(Call("get_seed")));
    // The seed read back is simply the state's x word. One draw moves y into x, so the reported
    // seed becomes the former y.
    const uint32_t formerY = State().y;
    Value();
    EXPECT_EQ(int(formerY), UnboxedResult<int>(Call("get_seed")));

    // The unit float's ends, t = 0 and t = 1, give Range's bounds exactly.
    float a = -2.5f, b = 7.25f;
    // An all-zero state yields the word 0, so t = 0 and Range returns its second bound.
    SetState(RandomWords{0, 0, 0, 0});
    EXPECT_EQ(b, UnboxedResult<float>(Call("Range", {&a, &b})));
    // Here w >> 19 is 15, which fills the low four bits: 0x7FFFF0 ^ 0xF = 0x7FFFFF. That gives t =
    // 1 and the first bound.
    SetState(RandomWords{0, 0, 0, 0x7FFFF0u});
    EXPECT_EQ(a, UnboxedResult<float>(Call("Range", {&a, &b})));
}

TEST_F(RandomBindingsTest, IntegerRangesTakeTheRemainderInUnsignedArithmetic)
{
    struct Case
    {
        int min, max;
    };
    for (const Case& c :
         {Case{0, 10}, Case{3, -3}, Case{-7, 20}, Case{INT_MIN, INT_MAX}, Case{INT_MAX, INT_MIN}, Case{0, 1}})
    {
        Seed(99);
        ReferenceRandom reference{State()};
        for (int i = 0; i < 200; ++i)
        {
            const uint32_t r = reference.Word();
            // The width is taken unsigned because INT_MAX - INT_MIN overflows an int; as uint32_t
            // it is 0xFFFFFFFF. Reversed bounds count down from min: for (3, -3) the width is 6
            // and a remainder of 5 gives -2, so min is included and max is not. For (0, 1) the
            // answer must be 0, yet a word is still drawn.
            const int expected = c.min < c.max ? int(uint32_t(c.min) + r % (uint32_t(c.max) - uint32_t(c.min)))
                                               : int(uint32_t(c.min) - r % (uint32_t(c.min) - uint32_t(c.max)));
            const int got = RangeInt(c.min, c.max);
            ASSERT_EQ(expected, got) << c.min << ".." << c.max << " draw " << i;
            if (c.min < c.max)
                ASSERT_TRUE(got >= c.min && got < c.max) << got;
            else
                ASSERT_TRUE(got > c.max && got <= c.min) << got;
        }
        EXPECT_EQ(reference.s, State());
    }
    Seed(5);
    const RandomWords before = State();
    EXPECT_EQ(5, RangeInt(5, 5));
    EXPECT_EQ(before, State()) << "equal bounds draw nothing";

    // (3, -3) covers -2..3, both ends.
    bool seen[6] = {};
    for (int i = 0; i < 300; ++i)
        seen[RangeInt(3, -3) + 2] = true;
    for (int v = 0; v < 6; ++v)
        EXPECT_TRUE(seen[v]) << v - 2;
}

TEST_F(RandomBindingsTest, SavingDrawingAndRestoringTheStateRepeatsTheDraws)
{
    Seed(2024);
    const RandomWords saved = State();
    // A braced list is evaluated left to right, so the three draws land in the array in the order
    // they were made.
    const float first[3] = {Value(), Value(), Value()};
    SetState(saved);
    const float again[3] = {Value(), Value(), Value()};
    ExpectSameBits(first, again, "after restoring");
}

TEST_F(RandomBindingsTest, GeometricCallsMatchTheirSinglePrecisionFormsAndDrawCounts)
{
    Seed(7);
    ReferenceRandom reference{State()};
    for (int i = 0; i < 1000; ++i)
    {
        const std::string at = " draw " + std::to_string(i);
        {
            // Words are taken in the engine's order: height, angle, then radius. Swapping two of
            // these lines would give other values from the same three words.
            const float z = reference.Signed();
            const float angle = reference.Angle();
            const float s = sqrtf(1.0f - z * z);
            const float r = powf(reference.Unit(), 0.33333334f);
            const float expected[3] = {cosf(angle) * s * r, sinf(angle) * s * r, z * r};
            float got[3];
            Call("INTERNAL_get_insideUnitSphere", {got});
            ExpectSameBits(expected, got, "insideUnitSphere" + at);
        }
        {
            const float angle = reference.Angle();
            const float r = sqrtf(reference.Fraction());
            const float expected[2] = {cosf(angle) * r, sinf(angle) * r};
            float got[2];
            Call("GetRandomUnitCircle", {got});
            ExpectSameBits(expected, got, "insideUnitCircle" + at);
        }
        {
            const float z = reference.Signed();
            const float angle = reference.Angle();
            const float s = sqrtf(1.0f - z * z);
            const float expected[3] = {cosf(angle) * s, sinf(angle) * s, z};
            float got[3];
            Call("INTERNAL_get_onUnitSphere", {got});
            ExpectSameBits(expected, got, "onUnitSphere" + at);
        }
        {
            const float x = reference.Signed(), y = reference.Signed(), z = reference.Signed(), w = reference.Signed();
            const float length = sqrtf(((x * x + y * y) + z * z) + w * w);
            float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (length >= 1e-5f)
            {
                q[0] = x / length;
                q[1] = y / length;
                q[2] = z / length;
                q[3] = w / length;
            }
            // This is the dot product with the identity rotation, which comes down to the sign of
            // w. A negative one flips all four components, as (0.5, 0.5, 0.5, -0.5) becomes (-0.5,
            // -0.5, -0.5, 0.5): the same rotation with w positive.
            if (0.0f * q[0] + 0.0f * q[1] + 0.0f * q[2] + q[3] < 0.0f)
                for (float& component : q)
                    component = -component;
            float got[4];
            Call("INTERNAL_get_rotation", {got});
            ExpectSameBits(q, got, "rotation" + at);
        }
        {
            const float u = reference.Fraction();
            const float theta1 = reference.Angle();
            const float theta2 = reference.Angle();
            const float s1 = sqrtf(1.0f - u), s2 = sqrtf(u);
            float q[4] = {sinf(theta1) * s1, cosf(theta1) * s1, sinf(theta2) * s2, cosf(theta2) * s2};
            if (0.0f * q[0] + 0.0f * q[1] + 0.0f * q[2] + q[3] < 0.0f)
                for (float& component : q)
                    component = -component;
            float got[4];
            Call("INTERNAL_get_rotationUniform", {got});
            ExpectSameBits(q, got, "rotationUniform" + at);
        }
        // One pass draws 3 + 2 + 2 + 4 + 3 = 14 words. Stopping at the first mismatch matters,
        // since later passes would compare sequences already out of step.
        ASSERT_EQ(reference.s, State()) << "words drawn by" << at;
    }
}

TEST_F(RandomBindingsTest, ARotationOfDegenerateLengthIsTheIdentity)
{
    // A state whose next four words are all 0x400000: unit floats next to one half, so all four
    // signed components lie next to 0.
    const RandomWords nearHalf{0x80D0524Au, 0x2004008u, 0x2004008u, 0x2004008u};
    ReferenceRandom probe{nearHalf};
    // Each word gives t = 0.5 + 2^-24, so each component is -2^-23 and the length is 2^-22, about
    // 2.4e-7. The assertion confirms that this state really reaches the fallback.
    const float x = probe.Signed(), y = probe.Signed(), z = probe.Signed(), w = probe.Signed();
    ASSERT_LT(sqrtf(((x * x + y * y) + z * z) + w * w), 1e-5f);
    SetState(nearHalf);
    float got[4];
    Call("INTERNAL_get_rotation", {got});
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ExpectSameBits(identity, got, "degenerate rotation");
    // The identity is chosen after the draws, so four words are used up here too.
    EXPECT_EQ(probe.s, State());
}
} // namespace
