// Min-max curves and gradients on their own (evaluation paths, ranges, stored colours), the main
// module's stored forms and playback clock, and the module properties animation binds by path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"

namespace
{
AnimationCurve MinMaxTestCurve(std::initializer_list<AnimationCurve::Keyframe> keys)
{
    AnimationCurve curve;
    std::vector<AnimationCurve::Keyframe> list(keys);
    curve.Assign(list.data(), list.data() + list.size());
    return curve;
}

// The slopes into and out of the key are given separately, so a key can have a kink, which the
// three-key test relies on.
AnimationCurve::Keyframe MinMaxTestKey(float time, float value, float inSlope, float outSlope)
{
    AnimationCurve::Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// The value by the mode's definition, through the key search only.
float ReferenceValue(const MinMaxCurve& curve, float t, float r)
{
    // The scalar multiplies the result in each mode, two constants included.
    const float s = curve.scalar;
    switch (curve.minMaxState)
    {
    case kMMCScalar:
        return s;
    case kMMCCurve:
        return s * curve.maxCurve.EvaluateWithoutCache(t);
    case kMMCTwoCurves:
    {
        // r = 0 gives the min curve and r = 1 the max curve. Nothing sorts them, so a negative
        // scalar turns the order of the two values round.
        const float a = s * curve.minCurve.EvaluateWithoutCache(t), b = s * curve.maxCurve.EvaluateWithoutCache(t);
        return a + r * (b - a);
    }
    default:
    {
        // Two constants are stored as the first key of each curve. With scalar -2.5, min -0.3 and
        // max 0.7 the ends are 0.75 and -1.75, so r = 0.5 gives -0.5. A state without a case of
        // its own is read this way too.
        const float a = s * curve.minCurve.GetKey(0).value, b = s * curve.maxCurve.GetKey(0).value;
        return a + r * (b - a);
    }
    }
}
} // namespace

// Each row builds a curve, checks whether it could be turned into polynomials, and then holds both
// evaluation paths against the key search. The optimized and the slow path therefore have to agree
// within the same tolerance.
TEST(MinMaxCurveTest, EachModeAndKeyCountEvaluatesLikeTheKeySearch)
{
    const AnimationCurve one = MinMaxTestCurve({MinMaxTestKey(0.0F, 0.7F, 0, 0)});
    const AnimationCurve two = MinMaxTestCurve({MinMaxTestKey(0.0F, 0.0F, 0, 2.0F), MinMaxTestKey(1.0F, 1.0F, -1, 0)});
    const AnimationCurve three = MinMaxTestCurve(
        {MinMaxTestKey(0.0F, 1.0F, 0, -3), MinMaxTestKey(0.5F, -0.5F, 1, 1), MinMaxTestKey(1.0F, 2.0F, 4, 0)});
    const AnimationCurve four = MinMaxTestCurve({MinMaxTestKey(0.0F, 0.0F, 0, 1), MinMaxTestKey(0.3F, 1.0F, 0, 0),
                                                 MinMaxTestKey(0.6F, -1.0F, 2, 2), MinMaxTestKey(1.0F, 0.5F, 0, 0)});
    // Fails on two counts: it has more than three keys, and its last key is at 0.8.
    const AnimationCurve five = MinMaxTestCurve({MinMaxTestKey(0.0F, 0.0F, 0, 0), MinMaxTestKey(0.2F, 1.0F, 0, 0),
                                                 MinMaxTestKey(0.4F, 0.0F, 0, 0), MinMaxTestKey(0.6F, 1.0F, 0, 0),
                                                 MinMaxTestKey(0.8F, 3.0F, 0, 0)});
    // Ends before 1: the cubics would not hold the curve's hold after its last key.
    const AnimationCurve shortThree = MinMaxTestCurve(
        {MinMaxTestKey(0.0F, 0.0F, 0, 0), MinMaxTestKey(0.5F, 1.0F, 0, 0), MinMaxTestKey(0.9F, 0.2F, 0, 0)});
    const struct
    {
        // Each row names the mode, the curves, the result RebuildOptimizedCurves should return and
        // the evaluation mode it should leave behind. For two curves a single unsuitable one, max
        // or min, is enough to send the pair down the slow path.
        const char* name;
        int16_t state;
        const AnimationCurve *max, *min;
        bool optimized;
        ParticleSystemCurveEvalMode mode;
    } cases[] = {
        {"constant", kMMCScalar, &two, &two, true, kEMScalar},
        {"one key", kMMCCurve, &one, &one, true, kEMOptimized},
        {"two keys", kMMCCurve, &two, &two, true, kEMOptimized},
        {"three keys", kMMCCurve, &three, &three, true, kEMOptimized},
        {"four keys", kMMCCurve, &four, &four, false, kEMSlow},
        {"five keys", kMMCCurve, &five, &five, false, kEMSlow},
        {"last key at 0.9", kMMCCurve, &shortThree, &shortThree, false, kEMSlow},
        {"two curves", kMMCTwoCurves, &three, &two, true, kEMOptimizedMinMax},
        {"two curves, min of four keys", kMMCTwoCurves, &two, &four, false, kEMSlow},
        {"two constants", kMMCTwoConstants, &one, &one, true, kEMOptimizedMinMax},
    };
    for (const auto& c : cases)
    {
        MinMaxCurve curve;
        curve.minMaxState = c.state;
        // A negative factor other than 1 shows up both a lost multiplier and a lost sign.
        curve.scalar = -2.5F;
        curve.maxCurve = *c.max;
        curve.minCurve = *c.min;
        // The row lists the same curve for max and min, which would hide the random factor. A min
        // of -0.3 against the max of 0.7 makes r matter.
        if (c.state == kMMCTwoConstants)
            curve.minCurve = MinMaxTestCurve({MinMaxTestKey(0.0F, -0.3F, 0, 0)});
        // The rebuild has to come first: the mode and the values checked below depend on what it
        // prepared.
        EXPECT_EQ(c.optimized, curve.RebuildOptimizedCurves()) << c.name;
        EXPECT_EQ(c.mode, curve.GetEvalMode()) << c.name;
        float worst = 0.0F;
        for (int i = 0; i < 1000; ++i)
        {
            // Dividing by 999 makes the last of the 1000 samples exactly 1, so both ends of the
            // curve are covered.
            const float t = float(i) / 999.0F;
            const float r = ParticleRandomValue(uint32_t(i), 0x1234567u);
            const float want = ReferenceValue(curve, t, r);
            // The largest error of the single and the batch evaluation is kept, so a bad curve
            // gives one failure instead of up to two thousand.
            worst = std::max(worst, std::fabs(curve.Evaluate(t, r) - want));
            float many = 0.0F;
            curve.EvaluateMany(&t, &r, &many, 1);
            worst = std::max(worst, std::fabs(many - want));
        }
        EXPECT_LT(worst, 1e-5F) << c.name;
    }
}

// The incoming slope of 4 and the outgoing slope of -4 at the middle key make the two segments
// easy to tell apart. Each side's polynomial is then checked at the split.
TEST(MinMaxCurveTest, ThreeKeysSplitAtTheMiddleKeyWhichBelongsToTheFirstSegment)
{
    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.maxCurve = MinMaxTestCurve(
        {MinMaxTestKey(0.0F, 0.0F, 0, 0), MinMaxTestKey(0.5F, 1.0F, 4, -4), MinMaxTestKey(1.0F, 0.0F, 0, 0)});
    ASSERT_TRUE(curve.RebuildOptimizedCurves());
    const OptimizedPolynomialCurve& max = curve.polyCurves.max;
    // timeValue is where evaluation changes from the first segment to the second, here the time of
    // the middle key.
    EXPECT_FLOAT_EQ(0.5F, max.timeValue);
    EXPECT_NEAR(1.0F, max.segments[0].Evaluate(0.5F), 1e-5F);
    EXPECT_NEAR(1.0F, max.Evaluate(0.5F), 1e-5F);
    // The slopes of the two sides differ at the middle key: segment 1 starts with the outgoing one.
    EXPECT_NEAR(-4.0F, max.segments[1].c, 1e-4F);
    // The derivative 3at^2 + 2bt + c of the first segment at t = 0.5. Through (0, 0) with slope 0
    // and (0.5, 1) with slope 4 the cubic reduces to 4t^2, whose slope there is 8 * 0.5 = 4.
    // Segment 1 shows its starting slope directly in c, since its time counts from the middle key.
    EXPECT_NEAR(4.0F, 3 * max.segments[0].a * 0.25F + 2 * max.segments[0].b * 0.5F + max.segments[0].c, 1e-3F);
}

// The expected range comes from dense sampling of the reference evaluation, so it does not share
// the way FindMinMax finds its turning points. The second and third rows have their extremes
// between keys. The hump runs from 0 to 0.2 yet peaks near 1.23 at about t = 0.38, so looking at
// the keys alone would miss most of it.
TEST(MinMaxCurveTest, TheRangeHoldsEveryValueTheCurveTakes)
{
    // The range sampled each segment at eight points, so a turning point between them was cut off
    // and sizes and bounds built from it were too small.
    const struct
    {
        const char* name;
        AnimationCurve max, min;
        int16_t state;
        float scalar;
    } cases[] = {
        {"rising, flat ends", MinMaxTestCurve({MinMaxTestKey(0.0F, 0.0F, 0, 0), MinMaxTestKey(1.0F, 1.0F, 0, 0)}),
         AnimationCurve(), kMMCCurve, 3.0F},
        {"overshooting hump",
         MinMaxTestCurve({MinMaxTestKey(0.0F, 0.0F, 0, 7.3F), MinMaxTestKey(1.0F, 0.2F, -1.1F, 0)}), AnimationCurve(),
         kMMCCurve, 1.0F},
        {"overshooting dip in the min curve of three segments",
         MinMaxTestCurve({MinMaxTestKey(0.0F, 1.0F, 0, 0), MinMaxTestKey(1.0F, 1.0F, 0, 0)}),
         MinMaxTestCurve({MinMaxTestKey(0.0F, 0.0F, 0, 0), MinMaxTestKey(0.13F, 0.4F, -9, -9),
                          MinMaxTestKey(0.61F, 0.3F, 5, 5), MinMaxTestKey(1.0F, 0.0F, 0, 0)}),
         kMMCTwoCurves, 2.0F},
    };
    for (const auto& c : cases)
    {
        MinMaxCurve curve;
        curve.minMaxState = c.state;
        curve.scalar = c.scalar;
        curve.maxCurve = c.max;
        // Only the two-curve row has a min curve to offer; the other rows leave theirs empty and
        // the mode doesn't read it.
        if (c.state == kMMCTwoCurves)
            curve.minCurve = c.min;
        curve.RebuildOptimizedCurves();
        // Starting from an inverted, infinite range lets the first sample set both ends.
        float low = std::numeric_limits<float>::infinity(), high = -low;
        // Both ends of the curve are sampled, and the step is 0.000005. A smooth curve is flat at
        // a turning point, so the nearest sample misses the true extreme by far less than the
        // tolerance.
        for (int i = 0; i <= 200000; ++i)
        {
            const float t = float(i) / 200000.0F;
            // The value is linear in r, so its extremes for a given t lie at r = 0 or r = 1 and
            // nothing between needs sampling.
            for (float r : {0.0F, 1.0F})
            {
                const float v = ReferenceValue(curve, t, r);
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        // x is the lower end and y the upper, with the scalar already applied.
        const Vector2f range = curve.FindMinMax();
        EXPECT_NEAR(low, range.x, 1e-5F) << c.name;
        EXPECT_NEAR(high, range.y, 1e-5F) << c.name;
    }
}

TEST(MinMaxCurveTest, ProceduralNeedsEveryCurveTheModeReadsWithinEightSegments)
{
    // Nine keys from 0.05 to 0.85 leave eight spans between them, plus a stretch before the first
    // key and one after the last.
    std::vector<AnimationCurve::Keyframe> keys;
    for (int i = 0; i < 9; ++i)
        keys.push_back(AnimationCurve::Keyframe(0.05F + 0.1F * float(i), float(i % 2)));
    AnimationCurve nine;
    nine.Assign(keys.data(), keys.data() + keys.size());
    const AnimationCurve flat = MinMaxTestCurve({MinMaxTestKey(0.0F, 1.0F, 0, 0), MinMaxTestKey(1.0F, 1.0F, 0, 0)});
    // The first curve of the pair is the max curve. The same pair is refused when the mode reads
    // both and accepted when it reads only the max, so an unused curve must not count. The last
    // line puts the long curve where the single-curve mode does read it.
    EXPECT_FALSE(CurvesSupportProcedural(MinMaxAnimationCurves{flat, nine}, kMMCTwoCurves));
    EXPECT_TRUE(CurvesSupportProcedural(MinMaxAnimationCurves{flat, nine}, kMMCCurve));
    EXPECT_FALSE(CurvesSupportProcedural(MinMaxAnimationCurves{nine, flat}, kMMCCurve));
}

// The draw is worked out again here step by step and compared exactly. A change in the generator
// would give existing seeds different looks, and this test would catch it.
TEST(MinMaxCurveTest, AParticleKeepsItsRandomFactorForLife)
{
    // The generator's first draw from the seed plus the salt, in [0, 1].
    for (uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu, 0x80000000u})
    {
        // Unsigned addition wraps, which the largest seed uses: 0xFFFFFFFF + 0xB77A5A becomes
        // 0xB77A59.
        const uint32_t s = seed + 0xB77A5Au;
        const uint32_t w = s * 1790253981u + 1900727103u, u = s ^ (s << 11);
        const uint32_t word = w ^ (w >> 19) ^ u ^ (u >> 8);
        float unit;
        // As a float these bits are one step above 2^-23. The largest 23-bit number, 8388607,
        // times exactly 2^-23 would stay just under 1; the extra step makes the product round to
        // 1, so the range includes both ends.
        const uint32_t bits = 0x34000001u;
        std::memcpy(&unit, &bits, sizeof unit);
        const float want = float(word & 0x7FFFFFu) * unit;
        EXPECT_EQ(want, ParticleRandomValue(seed, 0xB77A5Au)) << seed;
        // Asking twice with the same seed and salt must give the same value, so the function may
        // keep no state between calls.
        EXPECT_EQ(ParticleRandomValue(seed, 0xB77A5Au), ParticleRandomValue(seed, 0xB77A5Au));
        EXPECT_GE(want, 0.0F);
        EXPECT_LE(want, 1.0F);
    }
}

namespace
{
// The alpha of each colour goes into keys of its own, since a gradient keeps colour and alpha keys
// apart. The mode is set on the finished gradient.
Gradient MinMaxTestGradient(ColorRGBAf from, ColorRGBAf to, GradientMode mode)
{
    Gradient g;
    const Gradient::ColorKey colors[2] = {{from, 0.0F}, {to, 1.0F}};
    const Gradient::AlphaKey alphas[2] = {{from.a, 0.0F}, {to.a, 1.0F}};
    g.SetKeys(colors, 2, alphas, 2);
    g.m_Mode = mode;
    return g;
}
} // namespace

// The wanted values fit low + (((high - low) * w + 128) >> 8) with w = int(r * 255). At r = 0.5 w
// is 127, so 0 to 255 gives 32513 >> 8 = 127, and 255 to 0 gives 255 + (-32257 >> 8) = 255 - 127 =
// 128. The shift rounds down for negative numbers too, which is why the two directions differ.
TEST(MinMaxGradientTest, TwoColoursBlendInEightBitSteps)
{
    // The largest float below 1 gives w = 254 and not 255, so a blend from 0 to 255 reaches only
    // 253.
    const float justBelowOne = std::nextafter(1.0F, 0.0F);
    const struct
    {
        ColorRGBA32 low, high;
        float r;
        ColorRGBA32 want;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 255}, 0.0F, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {255, 255, 255, 255}, justBelowOne, {253, 253, 253, 253}},
        {{255, 0, 10, 200}, {0, 255, 10, 100}, justBelowOne, {2, 253, 10, 101}},
        {{255, 0, 10, 200}, {0, 255, 10, 100}, 0.0F, {255, 0, 10, 200}},
        {{0, 100, 255, 0}, {255, 0, 0, 255}, 0.5F, {127, 50, 128, 127}},
    };
    for (const auto& c : cases)
    {
        MinMaxGradient g;
        g.minMaxState = kMMGRandomBetweenTwoColors;
        g.minColor = c.low;
        g.maxColor = c.high;
        // The age of 0.3 has no part in this mode. The packed form compares all four channels at
        // once.
        EXPECT_EQ(c.want.GetPacked(), Evaluate(g, 0.3F, c.r).GetPacked()) << c.r;
        EXPECT_EQ(kGEMSlow, g.GetEvalMode());
    }
}

// One gradient blends and the other is fixed, so an evaluation that applied a single mode to both
// would give a wrong colour at one end. The later parts change only the state of the same object
// and so show which inputs each state reads.
TEST(MinMaxGradientTest, GradientModesEvaluateEachGradientByItsOwnMode)
{
    MinMaxGradient g;
    g.maxGradient = MinMaxTestGradient(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), kGradientModeBlend);
    g.minGradient = MinMaxTestGradient(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1), kGradientModeFixed);
    g.minMaxState = kMMGRandomBetweenTwoGradients;
    EXPECT_EQ(kGEMGradientMinMax, g.GetEvalMode());
    // At 0.5 the fixed gradient is already its next key's colour, the blended one is halfway.
    const ColorRGBA32 fixedMin = g.minGradient.Evaluate(0.5F), blendMax = g.maxGradient.Evaluate(0.5F);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255).GetPacked(), fixedMin.GetPacked());
    EXPECT_NEAR(128, int(blendMax.r), 1);
    EXPECT_EQ(fixedMin.GetPacked(), Evaluate(g, 0.5F, 0.0F).GetPacked());
    // r = 1 blends by 255 / 256: a channel falls short of the max gradient's by at most one.
    const ColorRGBA32 top = Evaluate(g, 0.5F, 1.0F);
    // The same blend with the full weight of 255. From 0 to 255 it gives (65025 + 128) >> 8 = 254,
    // one short; from 0 to 128 it gives 32768 >> 8 = 128, exact.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(int(fixedMin[i]) + (((int(blendMax[i]) - int(fixedMin[i])) * 255 + 128) >> 8), int(top[i])) << i;

    // Prepared once per update: the pair between two gradients evaluates to the same colours.
    OptimizedMinMaxGradient prepared;
    g.InitializeOptimized(prepared);
    OptimizedGradient minOnly, maxOnly;
    g.minGradient.InitializeOptimized(minOnly);
    g.maxGradient.InitializeOptimized(maxOnly);
    EXPECT_EQ(0, std::memcmp(&minOnly, &prepared.min, sizeof minOnly));
    EXPECT_EQ(0, std::memcmp(&maxOnly, &prepared.max, sizeof maxOnly));

    // The random colour ignores the age; a state past the table is read the same way.
    for (int16_t state : {int16_t(kMMGRandomColor), int16_t(7), int16_t(-3)})
    {
        g.minMaxState = state;
        EXPECT_EQ(kGEMSlow, g.GetEvalMode());
        // The random factor takes the place of the time: the max gradient is read at 0.25, not at
        // the age of 0.9. The line after it confirms that another age gives the same colour.
        EXPECT_EQ(g.maxGradient.Evaluate(0.25F).GetPacked(), Evaluate(g, 0.9F, 0.25F).GetPacked()) << state;
        EXPECT_EQ(Evaluate(g, 0.1F, 0.25F).GetPacked(), Evaluate(g, 0.9F, 0.25F).GetPacked()) << state;
    }
    // A single gradient is read at the age, and the random factor of 0.1 has no effect.
    g.minMaxState = kMMGGradient;
    EXPECT_EQ(kGEMGradient, g.GetEvalMode());
    EXPECT_EQ(g.maxGradient.Evaluate(0.75F).GetPacked(), Evaluate(g, 0.75F, 0.1F).GetPacked());
    g.minMaxState = kMMGColor;
    // A plain colour comes back as stored, whatever the age and the random factor.
    g.maxColor = ColorRGBA32(1, 2, 3, 4);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).GetPacked(), Evaluate(g, 0.75F, 0.1F).GetPacked());
}

namespace
{
// A colour setting as version 1 stored it: packed colours.
struct PackedColourGradient
{
    // The members are initialised to distinct bytes so that swapped channels, or min and max
    // exchanged, would show.
    Gradient maxGradient, minGradient;
    ColorRGBA32 minColor{1, 2, 3, 4}, maxColor{250, 251, 252, 253};
    int16_t minMaxState = kMMGRandomBetweenTwoColors;

    // The name is that of the real type, so the generated type tree describes a record that
    // MinMaxGradient can be read from.
    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the record and tells the reader that the colours below are packed
        // and not floats.
        transfer.SetVersion(1);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        // The 16-bit state leaves the stream off a 4-byte boundary; the alignment pads it for
        // whatever follows.
        transfer.Align();
    }
};

// The current layout with the colours given as floats.
struct FloatColourGradient
{
    Gradient maxGradient, minGradient;
    ColorRGBAf minColor, maxColor;
    int16_t minMaxState = 2;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The field names and their order must match those of MinMaxGradient, because the bytes
        // written here are read straight into one.
        transfer.SetVersion(2);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};
} // namespace

TEST(MinMaxGradientTest, StoredColoursAreClampedAndRoundedToBytes)
{
    FloatColourGradient stored;
    // 1.2 clamps to 255, -0.1 clamps to 0, 0.5 * 255 = 127.5 rounds up to 128, and NaN, which has
    // no nearest byte, becomes 0.
    stored.minColor = ColorRGBAf(1.2F, -0.1F, 0.5F, std::numeric_limits<float>::quiet_NaN());
    // The last two components lie on either side of the middle: 0.498 * 255 = 126.99 rounds to 127
    // and 0.502 * 255 = 128.01 to 128. Truncation would give 126 for the first.
    stored.maxColor = ColorRGBAf(0.0F, 1.0F, 0.498F, 0.502F);
    stored.minMaxState = 7;
    MinMaxGradient read;
    ASSERT_TRUE(TransferTest::Read(read, TransferTest::Write(stored)));
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 0).GetPacked(), read.minColor.GetPacked());
    EXPECT_EQ(ColorRGBA32(0, 255, 127, 128).GetPacked(), read.maxColor.GetPacked());
    // A state outside the known ones is kept as stored, neither clamped nor replaced.
    EXPECT_EQ(7, read.minMaxState);

    // Written as byte / 255, read back unchanged.
    MinMaxGradient again;
    // The second trip starts from bytes. Each is written as byte / 255, and rounding after the
    // multiplication brings back the same byte, so repeated saving does not shift a colour.
    ASSERT_TRUE(TransferTest::Read(again, TransferTest::Write(read)));
    EXPECT_EQ(read.minColor.GetPacked(), again.minColor.GetPacked());
    EXPECT_EQ(read.maxColor.GetPacked(), again.maxColor.GetPacked());
}

// The old layout can't be read straight through, so the bytes are read with a type tree made from
// the struct that wrote them. The tree supplies the stored version and the field types the
// conversion goes by.
TEST(MinMaxGradientTest, VersionOneColoursArePackedBytes)
{
    PackedColourGradient stored;
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    TypeTree tree;
    GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
    MinMaxGradient read;
    // The target starts with a colour that the record does not contain, so a field the reader
    // skipped would keep the 9s and fail.
    read.minColor = read.maxColor = ColorRGBA32(9, 9, 9, 9);
    MemoryBlockSource source(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.size()), kNoTransferInstructionFlags)
        .InitRead(source.Cacher(), 0, bytes.size());
    reader.TransferRoot(read);
    reader.GetCachedReader().End();
    EXPECT_EQ(stored.minColor.GetPacked(), read.minColor.GetPacked());
    EXPECT_EQ(stored.maxColor.GetPacked(), read.maxColor.GetPacked());
    EXPECT_EQ(kMMGRandomBetweenTwoColors, read.minMaxState);
}

namespace
{
// The main settings of a particle system as each version laid them out: the delay a plain number up
// to version 1 (which had no scaling mode), the simulation space a switch (true: local) up to 4.
struct StoredMainSettings
{
    // The defaults describe a plain record in the newest layout. A test case changes only what it
    // is about, and the version then picks which fields are written and in which form.
    int version = 5;
    PPtr<GameObject> gameObject;
    float lengthInSec = 3.0F, simulationSpeed = 1.0F;
    bool looping = true, prewarm = false, playOnAwake = false, autoRandomSeed = true;
    // Both forms of the delay are kept side by side, and Transfer writes one of them under the
    // same field name. Setting startDelay from version 2 on, or startDelayCurve in version 1, has
    // no effect.
    float startDelay = 0.0F;
    MinMaxCurve startDelayCurve;
    // Likewise for the simulation space: local is written up to version 4 and space from version
    // 5.
    bool local = true;
    int space = kSimLocal;
    PPtr<Transform> customSpace;
    int scalingMode = kScalingLocal;
    int randomSeed = 0;
    // The name under which the speed is stored is itself a setting, so a record can carry an older
    // field name without a layout of its own.
    const char* speedKey = "simulationSpeed";

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The number written must agree with the branches below, as the reader chooses its
        // conversions by it.
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(simulationSpeed, speedKey);
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        if (version <= 1)
            transfer.Transfer(startDelay, "startDelay");
        else
            transfer.Transfer(startDelayCurve, "startDelay");
        transfer.Align();
        if (version <= 4)
            transfer.Transfer(local, "moveWithTransform");
        else
            transfer.Transfer(space, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(customSpace, "moveWithCustomTransform");
        // A version 1 record has no such field at all, so the reader has to choose the mode by the
        // version.
        if (version > 1)
            transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
    }
};

using MainSettingsTest = ParticleFixture;
} // namespace

// Each case writes a record in its own version's layout, loads it through the type tree into a new
// system and inspects the resulting state. The expected values show the conversions of old forms
// as well as the limits put on values of the current one.
TEST_F(MainSettingsTest, EachStoredVersionLoadsConvertedAndClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // store changes a default record before it is written; check looks at the state after
        // loading. The cases share nothing else, so their order doesn't matter.
        const char* name;
        std::function<void(StoredMainSettings&)> store;
        std::function<void(const ParticleSystemReadOnlyState&)> check;
    } const cases[] = {
        {"version 3, seed 0: a new seed each play",
         [](StoredMainSettings& s)
         {
             // Before version 4 the stored switch is not what counts: seed 0 stands for a new seed
             // each time. The record says false here, yet the loaded switch must be true.
             s.version = 3;
             s.autoRandomSeed = false;
         },
         [](const ParticleSystemReadOnlyState& ro)
         {
             EXPECT_TRUE(ro.autoRandomSeed);
             EXPECT_EQ(0u, ro.randomSeed);
         }},
        {"version 3, seed 42 kept",
         [](StoredMainSettings& s)
         {
             // The reverse case: the stored switch keeps its default of true, but the nonzero seed
             // must turn it off.
             s.version = 3;
             s.randomSeed = 42;
         },
         [](const ParticleSystemReadOnlyState& ro)
         {
             EXPECT_FALSE(ro.autoRandomSeed);
             EXPECT_EQ(42u, ro.randomSeed);
         }},
        {"version 4, seed 0 with the switch off stays off",
         [](StoredMainSettings& s)
         {
             // From version 4 the switch is taken as stored. The same fields that gave true in
             // version 3 now give false.
             s.version = 4;
             s.autoRandomSeed = false;
         },
         [](const ParticleSystemReadOnlyState& ro) { EXPECT_FALSE(ro.autoRandomSeed); }},
        {"version 4, moving with the transform is local",
         [](StoredMainSettings& s)
         {
             // The old boolean and the newer enumeration share a field name, so the version
             // decides how the value is read. true must become kSimLocal, and false, in the next
             // case, kSimWorld.
             s.version = 4;
             s.local = true;
         },
         [](const ParticleSystemReadOnlyState& ro) { EXPECT_EQ(kSimLocal, ro.moveWithTransform); }},
        {"version 4, not moving with it is world",
         [](StoredMainSettings& s)
         {
             s.version = 4;
             s.local = false;
         },
         [](const ParticleSystemReadOnlyState& ro) { EXPECT_EQ(kSimWorld, ro.moveWithTransform); }},
        {"version 1 scales by the shape, its delay a constant",
         [](StoredMainSettings& s)
         {
             // The plain number has to arrive as the scalar of a constant curve. The scaling mode
             // is missing from this record and must come out as kScalingShape, not as the
             // kScalingLocal of the struct's default.
             s.version = 1;
             s.startDelay = 1.5F;
         },
         [](const ParticleSystemReadOnlyState& ro)
         {
             EXPECT_EQ(kScalingShape, ro.scalingMode);
             EXPECT_EQ(kMMCScalar, ro.startDelay.minMaxState);
             EXPECT_EQ(1.5F, ro.startDelay.scalar);
         }},
        {"custom space and hierarchy scaling",
         [](StoredMainSettings& s)
         {
             s.space = kSimCustom;
             s.scalingMode = kScalingHierarchy;
         },
         [](const ParticleSystemReadOnlyState& ro)
         {
             EXPECT_EQ(kSimCustom, ro.moveWithTransform);
             EXPECT_EQ(kScalingHierarchy, ro.scalingMode);
         }},
        {"short duration, fast playback", [](StoredMainSettings& s) { s.lengthInSec = 0.01F, s.simulationSpeed = 150; },
         [](const ParticleSystemReadOnlyState& ro)
         {
             // The duration is raised from 0.01 to the lower limit of 0.1 and the speed lowered
             // from 150 to the upper limit of 100.
             EXPECT_EQ(0.1F, ro.lengthInSec);
             EXPECT_EQ(100.0F, ro.simulationSpeed);
         }},
        {"long duration, backwards playback",
         [](StoredMainSettings& s) { s.lengthInSec = 200000.0F, s.simulationSpeed = -1; },
         [](const ParticleSystemReadOnlyState& ro)
         {
             // The opposite limits: 200000 comes down to 100000, and a negative speed becomes 0,
             // so playback stands still instead of running backwards.
             EXPECT_EQ(100000.0F, ro.lengthInSec);
             EXPECT_EQ(0.0F, ro.simulationSpeed);
         }},
        // Records of older layouts keep the playback speed under its earlier name.
        {"the speed under its earlier name",
         [](StoredMainSettings& s)
         {
             s.speedKey = "speed";
             s.simulationSpeed = 2.5F;
         },
         [](const ParticleSystemReadOnlyState& ro) { EXPECT_EQ(2.5F, ro.simulationSpeed); }},
        {"duration not a number", [nan](StoredMainSettings& s) { s.lengthInSec = nan; },
         [](const ParticleSystemReadOnlyState& ro) { EXPECT_EQ(0.1F, ro.lengthInSec); }},
        {"prewarm without looping",
         [](StoredMainSettings& s)
         {
             // Prewarm needs looping and is dropped without it. The delay of 2 has to survive,
             // since only an active prewarm cancels it.
             s.looping = false;
             s.prewarm = true;
             s.startDelayCurve.SetConstant(2.0F);
         },
         [](const ParticleSystemReadOnlyState& ro)
         {
             EXPECT_FALSE(ro.prewarm);
             EXPECT_EQ(2.0F, ro.startDelay.scalar);
         }},
        {"prewarm while looping starts at once",
         [](StoredMainSettings& s)
         {
             // Looping is on by default here, so the prewarm stands. The delay must be replaced as
             // a whole: a scalar of 0 alone would leave the two-constants state behind, and both
             // are checked.
             s.prewarm = true;
             s.startDelayCurve.minMaxState = kMMCTwoConstants;
             s.startDelayCurve.scalar = 4.0F;
         },
         [](const ParticleSystemReadOnlyState& ro)
         {
             EXPECT_TRUE(ro.prewarm);
             EXPECT_EQ(kMMCScalar, ro.startDelay.minMaxState);
             EXPECT_EQ(0.0F, ro.startDelay.scalar);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new record for each case keeps one case's changes out of the next.
        StoredMainSettings stored;
        c.store(stored);
        TypeTree tree;
        // The tree is generated after store has run, because the version and the speed's key
        // decide which fields it lists.
        GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
        // A new system for each case means that a value the loader failed to set can't be left
        // over from the case before.
        ParticleSystem& system = MakeQuietSystem();
        ASSERT_TRUE(TransferTest::SafeReadObject(system, tree, TransferTest::Write(stored)));
        c.check(system.GetReadOnlyState());
    }
}

TEST(ParticleClockTest, TickWrapsOncePastTheDurationAndHoldsWithoutLooping)
{
    // A looping time that reached the duration exactly started the next cycle at once, a loop early.
    const struct
    {
        // Duration 5 in each row. 4.9 + 0.2 = 5.1 wraps to 0.1. 4.9 + 12 = 16.9 wraps to 11.9,
        // since one tick takes off a single duration and counts a single loop however long the
        // step. 4.5 + 0.5 lands exactly on 5 and stays there. Without looping the time stops at 5
        // and no loop is counted.
        bool looping;
        float t, dt, wantT;
        int wantLoops;
    } cases[] = {
        {true, 4.9F, 0.2F, 0.1F, 1}, {true, 4.9F, 12.0F, 11.9F, 1}, {true, 4.5F, 0.5F, 5.0F, 0},
        {true, 1.0F, 0.5F, 1.5F, 0}, {false, 4.9F, 0.2F, 5.0F, 0},  {false, 4.9F, 12.0F, 5.0F, 0},
    };
    for (const auto& c : cases)
    {
        ParticleSystemReadOnlyState ro;
        ro.looping = c.looping;
        ro.lengthInSec = 5.0F;
        ParticleSystemState state;
        state.t = c.t;
        // The read-only state supplies the looping switch and the duration; the tick changes only
        // the running state.
        state.Tick(ro, c.dt);
        EXPECT_NEAR(c.wantT, state.t, 1e-5F) << c.looping << " " << c.t << " + " << c.dt;
        EXPECT_EQ(c.wantLoops, state.numLoops) << c.looping << " " << c.t << " + " << c.dt;
    }
}

// Each row binds a property by its path, writes a float and reads it back twice, through the
// binding and from the module itself. That catches a binding that points at a neighbouring field,
// which a read through the same binding would not show. The later parts cover a bound curve
// multiplier, an unknown path and an object reference.
TEST_F(MainSettingsTest, SpeedForceAndSheetModulesAnimateByPath)
{
    const ParticleSystemPropertyBinding binding;
    ParticleSystem& system = MakeQuietSystem();
    // Turns a path into a binding on this system and returns the class ID that BindValue reports,
    // which is -1 for a refusal. The attribute must be the CRC32 of the whole path, as clips find
    // the property by that hash.
    const auto bind = [&](const char* path, BoundCurve& curve)
    {
        GenericBinding generic;
        EXPECT_TRUE(binding.GenerateBinding(path, false, generic)) << path;
        EXPECT_EQ(CRC32(path, strlen(path)), generic.attribute) << path;
        // Reading and writing go through the object held in the curve, so it is set before the
        // curve is used.
        curve.targetObject = &system;
        return binding.BindValue(system, generic, curve);
    };
    const struct
    {
        const char* path;
        // write and read differ where the field can't hold the float. A colour byte drops the
        // fraction and keeps the low eight bits: 300.9 becomes 300, then 300 - 256 = 44, and 17.9
        // becomes 17. A switch turns any nonzero value into true, so 0.25 reads back as 1.
        float write, read;
        std::function<float(ParticleSystem&)> stored;
        // The default serves the float and colour rows; the one switch, randomizePerFrame, gives
        // its own value.
        int classID = 100002;
    } rows[] = {
        {"ClampVelocityModule.x.scalar", 2.5F, 2.5F,
         [](ParticleSystem& s) { return s.GetClampVelocityModule().x.scalar; }},
        {"ClampVelocityModule.magnitude", 7.0F, 7.0F,
         [](ParticleSystem& s) { return s.GetClampVelocityModule().magnitude.scalar; }},
        {"ClampVelocityModule.dampen", 3.0F, 3.0F, [](ParticleSystem& s) { return s.GetClampVelocityModule().dampen; }},
        {"ColorBySpeedModule.gradient.minColor.g", 300.9F, 44.0F,
         [](ParticleSystem& s) { return float(s.GetColorBySpeedModule().gradient.minColor.g); }},
        {"ColorBySpeedModule.gradient.maxColor.a", 17.9F, 17.0F,
         [](ParticleSystem& s) { return float(s.GetColorBySpeedModule().gradient.maxColor.a); }},
        {"ColorBySpeedModule.range.y", -4.0F, -4.0F,
         [](ParticleSystem& s) { return s.GetColorBySpeedModule().range.y; }},
        {"ForceModule.z.scalar", -9.5F, -9.5F, [](ParticleSystem& s) { return s.GetForceModule().z.scalar; }},
        {"ForceModule.randomizePerFrame", 0.25F, 1.0F,
         [](ParticleSystem& s) { return s.GetForceModule().randomizePerFrame ? 1.0F : 0.0F; }, 100001},
        {"SizeBySpeedModule.z.scalar", 0.5F, 0.5F, [](ParticleSystem& s) { return s.GetSizeBySpeedModule().z.scalar; }},
        {"SizeBySpeedModule.range.x", 12.0F, 12.0F, [](ParticleSystem& s) { return s.GetSizeBySpeedModule().range.x; }},
        {"UVModule.frameOverTime.scalar", 0.75F, 0.75F,
         [](ParticleSystem& s) { return s.GetUVModule().frameOverTime.scalar; }},
        {"UVModule.startFrame.scalar", 6.0F, 6.0F, [](ParticleSystem& s) { return s.GetUVModule().startFrame.scalar; }},
        {"VelocityModule.y.scalar", 4.0F, 4.0F, [](ParticleSystem& s) { return s.GetVelocityModule().y.scalar; }},
    };
    for (const auto& row : rows)
    {
        BoundCurve curve;
        EXPECT_EQ(row.classID, bind(row.path, curve)) << row.path;
        binding.SetFloatValue(curve, row.write);
        // The comparison is exact because the float values in the table are stored unchanged. The
        // dampen of 3 is not clamped on this path either.
        EXPECT_EQ(row.read, binding.GetFloatValue(curve)) << row.path;
        EXPECT_EQ(row.read, row.stored(system)) << row.path;
    }

    // A multiplier written by the clip is the one the next evaluation uses, on either path.
    MinMaxCurve& velocity = system.GetVelocityModule().x;
    // The curve is changed and rebuilt before the multiplier is bound and written. No rebuild
    // follows the write in this test, so the optimized form has to pick up the new multiplier by
    // itself.
    velocity.minMaxState = kMMCCurve;
    velocity.maxCurve = MinMaxTestCurve({MinMaxTestKey(0.0F, 1.0F, 0, 0), MinMaxTestKey(1.0F, 3.0F, 0, 0)});
    ASSERT_TRUE(velocity.RebuildOptimizedCurves());
    BoundCurve x;
    bind("VelocityModule.x.scalar", x);
    binding.SetFloatValue(x, 2.0F);
    EXPECT_EQ(kEMOptimized, velocity.GetEvalMode());
    // The curve rises from 1 to 3 with flat ends, so it is 2 at the middle and the multiplier of 2
    // makes it 4. A stale multiplier would give a different result.
    EXPECT_NEAR(2.0F * velocity.maxCurve.EvaluateWithoutCache(0.5F), velocity.Evaluate(0.5F, 0.0F), 1e-5F);
    float many = 0.0F;
    const float half = 0.5F;
    // A null pointer for the random factors is allowed here, since a single curve does not blend
    // by them.
    velocity.EvaluateMany(&half, nullptr, &many, 1);
    EXPECT_NEAR(velocity.Evaluate(0.5F, 0.0F), many, 1e-6F);

    // Past the table: nothing bound, nothing read or written; object references are refused.
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("VelocityModule.w.scalar", false, generic));
    BoundCurve unknown;
    unknown.targetObject = &system;
    unknown.customValueIndex = generic.attribute;
    // The neighbouring y value is remembered so that a write through the unknown binding can be
    // seen to leave it alone.
    const float before = system.GetVelocityModule().y.scalar;
    binding.SetFloatValue(unknown, 99.0F);
    // An unknown property reads as 0, not as the 99 just written.
    EXPECT_EQ(0.0F, binding.GetFloatValue(unknown));
    EXPECT_EQ(before, system.GetVelocityModule().y.scalar);
    generic.isPPtrCurve = 1;
    // The attribute is now that of a path which binds as a float, so the refusal can only come
    // from the object reference flag.
    generic.attribute = CRC32("VelocityModule.y.scalar", strlen("VelocityModule.y.scalar"));
    EXPECT_EQ(-1, binding.BindValue(system, generic, unknown));
}

// Goes through a whole clip instead of the binding alone: curves are added by path, the clip is
// sampled on the game object, and the module fields are read directly. The rate curve drives two
// properties in different modules, which shows that each path reaches its own target.
TEST_F(MainSettingsTest, AClipSampledOnTheSystemDrivesItsRateAndColourByPath)
{
    ParticleSystem& system = MakeQuietSystem();
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, clip);
    // With flat slopes at both ends the middle is halfway: at 0.5 the rate is 30 and the red 100.
    const AnimationCurve rate = MinMaxTestCurve({MinMaxTestKey(0.0F, 10.0F, 0, 0), MinMaxTestKey(1.0F, 50.0F, 0, 0)});
    const AnimationCurve red = MinMaxTestCurve({MinMaxTestKey(0.0F, 0.0F, 0, 0), MinMaxTestKey(1.0F, 200.0F, 0, 0)});
    clip->AddFloatCurve(rate, "", 198, "EmissionModule.rateOverTime.scalar");
    clip->AddFloatCurve(red, "", 198, "InitialModule.startColor.maxColor.r");
    clip->AddFloatCurve(rate, "", 198, "VelocityModule.z.scalar");
    for (float time : {0.0F, 0.5F, 1.0F})
    {
        SampleAnimation(system.GetGameObject(), *clip, time, 0);
        EXPECT_NEAR(rate.EvaluateWithoutCache(time), system.GetEmissionModule().data.rateOverTime.scalar, 1e-4F)
            << time;
        // Red is stored as a byte, so the expected value is cut to an integer the same way and
        // compared exactly. The two floats are allowed a small tolerance.
        EXPECT_EQ(int(red.EvaluateWithoutCache(time)), int(system.GetInitialModule().startColor.maxColor.r)) << time;
        EXPECT_NEAR(rate.EvaluateWithoutCache(time), system.GetVelocityModule().z.scalar, 1e-4F) << time;
    }
    DestroySingleObject(clip);
}
