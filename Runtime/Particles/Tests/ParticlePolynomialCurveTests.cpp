#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Particles/PolynomialCurve.h"

namespace
{
AnimationCurve MakeCurve(const std::vector<AnimationCurve::Keyframe>& keys)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

AnimationCurve::Keyframe Key(float time, float value, float inSlope = 0.0F, float outSlope = 0.0F)
{
    AnimationCurve::Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// A curve of count keys spread over [first, last] with random values and slopes.
AnimationCurve RandomCurve(std::mt19937& random, int count, float first, float last)
{
    std::uniform_real_distribution<float> value(-2.0F, 2.0F), slope(-4.0F, 4.0F);
    std::vector<AnimationCurve::Keyframe> keys;
    for (int i = 0; i < count; ++i)
    {
        const float t = count == 1 ? first : first + (last - first) * float(i) / float(count - 1);
        keys.push_back(Key(t, value(random), slope(random), slope(random)));
    }
    return MakeCurve(keys);
}

// The integral and double integral of a curve from 0 at t = i / kSteps, by cumulative trapezoids in
// double precision (kinks at the keys cost little at this step).
constexpr int kSteps = 4096;
struct NumericIntegrals
{
    std::vector<double> once, twice;
};
NumericIntegrals Integrals(const AnimationCurve& curve)
{
    NumericIntegrals out;
    out.once.assign(kSteps + 1, 0.0);
    out.twice.assign(kSteps + 1, 0.0);
    const double h = 1.0 / kSteps;
    double previous = curve.EvaluateWithoutCache(0.0F);
    for (int i = 1; i <= kSteps; ++i)
    {
        const double value = curve.EvaluateWithoutCache(float(double(i) * h));
        out.once[size_t(i)] = out.once[size_t(i) - 1] + 0.5 * h * (previous + value);
        out.twice[size_t(i)] = out.twice[size_t(i) - 1] + 0.5 * h * (out.once[size_t(i) - 1] + out.once[size_t(i)]);
        previous = value;
    }
    return out;
}

TEST(PolynomialCurveForms, WhichCurvesEachFormTakes)
{
    struct Case
    {
        std::vector<float> times;
        bool optimized, general;
    } const cases[] = {
        {{}, true, true},
        {{0.4F}, true, true},
        {{0.0F, 1.0F}, true, true},
        {{0.00009F, 0.99995F}, true, true}, // within the tolerance; general: lead-in and tail
        {{0.0002F, 1.0F}, false, true},
        {{0.0F, 0.5F, 1.0F}, true, true},
        {{0.0F, 0.3F, 0.6F, 1.0F}, false, true},
        {{0.0F, 0.125F, 0.25F, 0.375F, 0.5F, 0.625F, 0.75F, 0.875F, 1.0F}, false, true}, // eight spans
        {{0.0F, 0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 1.0F}, false, false},    // nine
        {{0.25F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 0.9F}, false, false},               // 7 + lead-in + tail
        {{0.25F, 0.3F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 1.0F}, false, true},                // 7 + lead-in
    };
    for (const Case& c : cases)
    {
        std::vector<AnimationCurve::Keyframe> keys;
        for (float t : c.times)
            keys.push_back(Key(t, t * 2.0F));
        const AnimationCurve curve = MakeCurve(keys);
        SCOPED_TRACE(testing::Message() << c.times.size() << " keys, first "
                                        << (c.times.empty() ? 0.0F : c.times.front()));
        EXPECT_EQ(c.optimized, IsValidPolynomialCurve(curve));
        EXPECT_EQ(c.general, PolynomialCurve::IsValidCurve(curve));
        OptimizedPolynomialCurve optimized;
        EXPECT_EQ(c.optimized, optimized.BuildOptimizedCurve(curve, 1.0F));
        PolynomialCurve general;
        EXPECT_EQ(c.general, general.BuildCurve(curve, 1.0F));
    }

    // Constraining keeps three keys pinned to the ends, values and slopes untouched.
    AnimationCurve four =
        MakeCurve({Key(0.1F, 1.0F, 0.5F, 0.5F), Key(0.4F, 2.0F), Key(0.7F, 3.0F, 1.0F, 2.0F), Key(0.9F, 4.0F)});
    ConstrainToPolynomialCurve(four);
    ASSERT_EQ(3, four.GetKeyCount());
    EXPECT_EQ(0.0F, four.GetKey(0).time);
    EXPECT_EQ(0.4F, four.GetKey(1).time);
    EXPECT_EQ(1.0F, four.GetKey(2).time);
    EXPECT_EQ(3.0F, four.GetKey(2).value);
    EXPECT_EQ(2.0F, four.GetKey(2).outSlope);
    EXPECT_TRUE(IsValidPolynomialCurve(four));
}

TEST(PolynomialCurveForms, SegmentsAsTheyAreBuilt)
{
    // Two keys: segment 1 repeats segment 0 and the time value stays 1.
    OptimizedPolynomialCurve two;
    ASSERT_TRUE(two.BuildOptimizedCurve(MakeCurve({Key(0.0F, 1.0F, 0.0F, 2.0F), Key(1.0F, 3.0F, 1.0F, 0.0F)}), 2.0F));
    EXPECT_EQ(1.0F, two.timeValue);
    EXPECT_EQ(two.segments[0].a, two.segments[1].a);
    EXPECT_EQ(two.segments[0].d, two.segments[1].d);
    EXPECT_FLOAT_EQ(2.0F, two.segments[0].d); // the start value, scaled
    EXPECT_FLOAT_EQ(6.0F, two.Evaluate(1.0F));
    // Three keys: the middle key's time splits the segments.
    OptimizedPolynomialCurve three;
    ASSERT_TRUE(three.BuildOptimizedCurve(MakeCurve({Key(0.0F, 0.0F), Key(0.3F, 1.0F), Key(1.0F, 0.5F)}), 1.0F));
    EXPECT_EQ(0.3F, three.timeValue);
    EXPECT_FLOAT_EQ(1.0F, three.segments[1].d);
    // One key: a constant; no key: zero.
    OptimizedPolynomialCurve one;
    ASSERT_TRUE(one.BuildOptimizedCurve(MakeCurve({Key(0.6F, 4.0F)}), 0.5F));
    EXPECT_EQ(2.0F, one.Evaluate(0.1F));
    EXPECT_EQ(2.0F, one.Evaluate(0.9F));
    OptimizedPolynomialCurve none;
    ASSERT_TRUE(none.BuildOptimizedCurve(AnimationCurve(), 3.0F));
    EXPECT_EQ(0.0F, none.Evaluate(0.5F));

    AnimationCurve curve;
    OptimizedPolynomialCurve linear;
    SetPolynomialCurveToLinear(curve, linear);
    EXPECT_EQ(0.0F, linear.segments[0].a);
    EXPECT_EQ(0.0F, linear.segments[0].b);
    EXPECT_EQ(1.0F, linear.segments[0].c);
    EXPECT_EQ(0.0F, linear.segments[0].d);
    OptimizedPolynomialCurve flat;
    SetPolynomialCurveToValue(curve, flat, 7.5F);
    EXPECT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(7.5F, flat.Evaluate(0.0F));
    EXPECT_EQ(7.5F, flat.Evaluate(1.0F));

    // A general curve whose first key is at 0.25 leads in with that key's value; its last
    // segment ends at 1.01.
    PolynomialCurve general;
    ASSERT_TRUE(general.BuildCurve(MakeCurve({Key(0.25F, 3.0F), Key(0.5F, 1.0F), Key(0.75F, 2.0F)}), 1.0F));
    ASSERT_EQ(4, general.segmentCount);
    EXPECT_EQ(0.25F, general.times[0]);
    EXPECT_EQ(3.0F, general.segments[0].d);
    EXPECT_EQ(0.0F, general.segments[0].c);
    EXPECT_EQ(1.01F, general.times[3]);
    EXPECT_EQ(2.0F, general.segments[3].d); // the constant tail

    // A key with an infinite slope makes its span a constant of its start.
    OptimizedPolynomialCurve stepped;
    ASSERT_TRUE(stepped.BuildOptimizedCurve(
        MakeCurve({Key(0.0F, 1.0F, 0.0F, std::numeric_limits<float>::infinity()), Key(1.0F, 5.0F)}), 1.0F));
    EXPECT_EQ(1.0F, stepped.Evaluate(0.7F));
}

// Both forms give the curve's own values, and their integrals match a numeric integral of the curve
// itself: once and twice, with the extremes of the single integral those of a dense sample.
TEST(PolynomialCurveForms, ValuesIntegralsAndExtremesOfRandomCurvesMatchTheCurve)
{
    std::mt19937 random(20270103);
    std::uniform_int_distribution<int> optimizedKeys(2, 3), generalKeys(2, 7);
    std::uniform_real_distribution<float> edge(0.0F, 0.3F);
    for (int n = 0; n < 1000; ++n)
    {
        SCOPED_TRACE(n);
        const bool useGeneral = n % 2 == 1;
        const AnimationCurve curve = useGeneral
                                         ? RandomCurve(random, generalKeys(random), n % 4 == 1 ? 0.0F : edge(random),
                                                       n % 4 == 3 ? 1.0F : 1.0F - edge(random))
                                         : RandomCurve(random, optimizedKeys(random), 0.0F, 1.0F);
        const auto value = [&](float t) { return curve.EvaluateWithoutCache(t); };
        const NumericIntegrals numeric = Integrals(curve);
        if (!useGeneral)
        {
            OptimizedPolynomialCurve poly;
            ASSERT_TRUE(poly.BuildOptimizedCurve(curve, 1.0F));
            OptimizedPolynomialCurve once = poly, twice = poly;
            once.Integrate();
            twice.DoubleIntegrate();
            for (int i = 0; i <= kSteps; i += 128)
            {
                const float t = float(i) / float(kSteps);
                ASSERT_NEAR(value(t), poly.Evaluate(t), 1e-5) << t;
                ASSERT_NEAR(numeric.once[size_t(i)], once.EvaluateIntegrated(t), 1e-4) << t;
                ASSERT_NEAR(numeric.twice[size_t(i)], twice.EvaluateDoubleIntegrated(t), 1e-4) << t;
            }
            double low = 0.0, high = 0.0;
            for (int i = 0; i <= 4000; ++i)
            {
                const double v = once.EvaluateIntegrated(float(i) / 4000.0F);
                low = std::min(low, v), high = std::max(high, v);
            }
            const Vector2f extremes = once.FindMinMaxIntegrated();
            ASSERT_NEAR(low, extremes.x, 1e-4);
            ASSERT_NEAR(high, extremes.y, 1e-4);
            continue;
        }
        PolynomialCurve poly;
        ASSERT_TRUE(poly.BuildCurve(curve, 1.0F));
        PolynomialCurve once = poly, twice = poly;
        once.Integrate();
        twice.DoubleIntegrate();
        for (int i = 0; i <= kSteps; i += 128)
        {
            const float t = float(i) / float(kSteps);
            ASSERT_NEAR(value(t), poly.Evaluate(t), 1e-5) << t;
            ASSERT_NEAR(numeric.once[size_t(i)], once.EvaluateIntegrated(t), 1e-4) << t;
            ASSERT_NEAR(numeric.twice[size_t(i)], twice.EvaluateDoubleIntegrated(t), 1e-4) << t;
        }
        // The search also counts the last segment's end at 1.01, as the sample does here.
        double low = 0.0, high = 0.0;
        for (int i = 0; i <= 4040; ++i)
        {
            const double v = once.EvaluateIntegrated(float(i) / 4000.0F);
            low = std::min(low, v), high = std::max(high, v);
        }
        const Vector2f extremes = once.FindMinMaxIntegrated();
        ASSERT_NEAR(low, extremes.x, 1e-4);
        ASSERT_NEAR(high, extremes.y, 1e-4);
    }
}

TEST(PolynomialCurveForms, ExtremesOfIntegralsThatNeverFallBelowZeroAndOfDoubleIntegrals)
{
    // A positive curve's integral only grows: its minimum is the 0 at the start.
    OptimizedPolynomialCurve rising;
    ASSERT_TRUE(rising.BuildOptimizedCurve(MakeCurve({Key(0.0F, 1.0F), Key(1.0F, 3.0F)}), 1.0F));
    rising.Integrate();
    const Vector2f range = rising.FindMinMaxIntegrated();
    EXPECT_EQ(0.0F, range.x);
    EXPECT_NEAR(2.0F, range.y, 1e-5); // a smooth step from 1 to 3 averages 2

    // The double integral of a constant 2 is t^2: sampled up to 1.
    OptimizedPolynomialCurve constant;
    ASSERT_TRUE(constant.BuildOptimizedCurve(MakeCurve({Key(0.0F, 2.0F), Key(1.0F, 2.0F)}), 1.0F));
    constant.DoubleIntegrate();
    const Vector2f sampled = constant.FindMinMaxDoubleIntegrated();
    EXPECT_EQ(0.0F, sampled.x);
    EXPECT_NEAR(1.0F, sampled.y, 1e-5);
    PolynomialCurve general;
    ASSERT_TRUE(general.BuildCurve(MakeCurve({Key(0.0F, -2.0F), Key(0.5F, -2.0F), Key(1.0F, -2.0F)}), 1.0F));
    general.DoubleIntegrate();
    const Vector2f falling = general.FindMinMaxDoubleIntegrated();
    EXPECT_NEAR(-1.0F, falling.x, 1e-5);
    EXPECT_EQ(0.0F, falling.y);
    general.segmentCount = 0;
    EXPECT_EQ(Vector2f(0.0F, 1.0F), general.FindMinMaxDoubleIntegrated());
    EXPECT_EQ(Vector2f(0.0F, 0.0F), general.FindMinMaxIntegrated());
}

TEST(CubicRoots, CasesAndRandomCubics)
{
    float roots[3];
    // x^3 - x: three roots, the largest first.
    ASSERT_EQ(3, CubicPolynomialRootsGeneric(roots, 1.0, 0.0, -1.0, 0.0));
    EXPECT_NEAR(1.0F, roots[0], 1e-6);
    EXPECT_NEAR(0.0F, std::min(std::fabs(roots[1]), std::fabs(roots[2])), 1e-6);
    EXPECT_NEAR(-1.0F, std::min(roots[1], roots[2]), 1e-6);
    // A leading coefficient below 0.0001 is a quadratic: 0.5 x^2 - 2 has the roots +-2.
    ASSERT_EQ(2, CubicPolynomialRootsGeneric(roots, 0.00005, 0.5, 0.0, -2.0));
    EXPECT_NEAR(2.0F, std::max(roots[0], roots[1]), 1e-5);
    EXPECT_NEAR(-2.0F, std::min(roots[0], roots[1]), 1e-5);
    // And below 0.00001 a line: 2 x + 3.
    ASSERT_EQ(1, CubicPolynomialRootsGeneric(roots, 0.0, 0.000005, 2.0, 3.0));
    EXPECT_EQ(-1.5F, roots[0]);
    EXPECT_EQ(0, CubicPolynomialRootsGeneric(roots, 0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(0, CubicPolynomialRootsGeneric(roots, 0.0, 1.0, 0.0, 1.0)); // x^2 + 1
    // One real root (x - 2)(x^2 + 1), and a triple root x^3, which the angle form cannot take.
    ASSERT_EQ(1, CubicPolynomialRootsGeneric(roots, 1.0, -2.0, 1.0, -2.0));
    EXPECT_NEAR(2.0F, roots[0], 1e-5);
    ASSERT_GE(CubicPolynomialRootsGeneric(roots, 1.0, 0.0, 0.0, 0.0), 1);
    EXPECT_EQ(0.0F, roots[0]);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> root(-3.0, 3.0), scale(0.5, 4.0);
    for (int n = 0; n < 1000; ++n)
    {
        const double r0 = root(random), r1 = root(random), r2 = root(random), k = scale(random);
        // k (x - r0)(x - r1)(x - r2)
        const double a = k, b = -k * (r0 + r1 + r2), c = k * (r0 * r1 + r0 * r2 + r1 * r2), d = -k * r0 * r1 * r2;
        const int count = CubicPolynomialRootsGeneric(roots, a, b, c, d);
        ASSERT_GE(count, 1) << n;
        EXPECT_NEAR(std::max({r0, r1, r2}), roots[0], 2e-3) << n;
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(0.0, ((a * roots[i] + b) * roots[i] + c) * roots[i] + d, 2e-2 * k) << n << " root " << i;
    }
}
} // namespace

#include "Runtime/Particles/MinMaxCurve.h"

namespace
{
// A min-max curve evaluates through its cubics once rebuilt for its keys and mode, the same values as
// the key search; a mode changed without a rebuild reads the keys, a scalar changed at any time
// applies, and curves the cubics cannot hold stay on the key search.
TEST(MinMaxCurveCubics, TheCubicsStandInForTheKeysOnlyWhileTheyHoldThem)
{
    struct Case
    {
        std::vector<float> times;
        bool optimized;
    } const cases[] = {{{0.0F, 1.0F}, true},
                       {{0.0F, 0.5F, 1.0F}, true},
                       {{0.0F, 0.5F, 0.9F}, false},
                       {{0.0F, 0.3F, 0.6F, 1.0F}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.times.size());
        std::vector<AnimationCurve::Keyframe> keys;
        for (float t : c.times)
            keys.push_back(Key(t, std::sin(t * 5.0F), 1.5F, -0.5F));
        MinMaxCurve curve;
        curve.minMaxState = kMMCCurve;
        curve.scalar = 3.0F;
        curve.maxCurve = MakeCurve(keys);
        EXPECT_FALSE(curve.IsOptimized());
        EXPECT_EQ(c.optimized, curve.RebuildOptimizedCurves());
        EXPECT_EQ(c.optimized, curve.IsOptimized());
        for (float t = 0.0F; t <= 1.0F; t += 0.0625F)
            EXPECT_NEAR(3.0F * curve.maxCurve.EvaluateWithoutCache(t), curve.Evaluate(t, 0.5F), 1e-5) << t;
        // The split lies at the middle key; t = 0.5 evaluates the first segment.
        if (c.optimized && c.times.size() == 3)
        {
            EXPECT_EQ(0.5F, curve.polyCurves.max.timeValue);
            EXPECT_EQ(3.0F * curve.polyCurves.max.segments[0].Evaluate(0.5F), curve.Evaluate(0.5F, 0.0F));
        }
        curve.scalar = -2.0F;
        EXPECT_NEAR(-2.0F * curve.maxCurve.EvaluateWithoutCache(0.3F), curve.Evaluate(0.3F, 0.0F), 1e-5);
    }

    // Two curves: the cubics of both, blended by the random factor; back to one curve without a
    // rebuild, the key search answers.
    MinMaxCurve pair;
    pair.minMaxState = kMMCTwoCurves;
    pair.maxCurve = MakeCurve({Key(0.0F, 2.0F), Key(1.0F, 4.0F)});
    pair.minCurve = MakeCurve({Key(0.0F, -1.0F), Key(1.0F, 0.0F)});
    ASSERT_TRUE(pair.RebuildOptimizedCurves());
    EXPECT_NEAR(-0.5F + 0.25F * (3.0F + 0.5F), pair.Evaluate(0.5F, 0.25F), 1e-5);
    pair.minMaxState = kMMCCurve;
    EXPECT_FALSE(pair.IsOptimized());
    EXPECT_NEAR(3.0F, pair.Evaluate(0.5F, 0.25F), 1e-5);
    // A constant rebuilds as it is set.
    pair.SetConstant(6.0F);
    EXPECT_TRUE(pair.IsOptimized());
    EXPECT_EQ(6.0F, pair.Evaluate(0.5F, 0.25F));
}

TEST(MinMaxCurveCubics, IntegratedRangesAndWhatProceduralMotionTakes)
{
    // A line from 0 to 2 (slopes 2) integrates to t^2: 0 to 1, scaled by 3; twice, to t^3 / 3.
    MinMaxCurve line;
    line.minMaxState = kMMCCurve;
    line.scalar = 3.0F;
    line.maxCurve = MakeCurve({Key(0.0F, 0.0F, 2.0F, 2.0F), Key(1.0F, 2.0F, 2.0F, 2.0F)});
    for (const bool optimized : {true, false})
    {
        SCOPED_TRACE(optimized);
        if (optimized)
            ASSERT_TRUE(line.RebuildOptimizedCurves());
        else
            line.isOptimized = false; // the eight-segment form, built on demand
        const Vector2f once = line.FindMinMaxIntegrated(), twice = line.FindMinMaxDoubleIntegrated();
        EXPECT_NEAR(0.0F, once.x, 1e-6);
        // The eight-segment form's search also counts its last segment's end, 1.01.
        EXPECT_NEAR(optimized ? 3.0F : 3.0F * 1.01F * 1.01F, once.y, 1e-4);
        EXPECT_NEAR(0.0F, twice.x, 1e-6);
        EXPECT_NEAR(1.0F, twice.y, 1e-4);
    }
    // In the random modes both curves must fit in eight segments.
    std::vector<AnimationCurve::Keyframe> nine;
    for (int i = 0; i < 10; ++i)
        nine.push_back(Key(float(i) / 9.0F, float(i)));
    const AnimationCurve two = MakeCurve({Key(0.0F, 0.0F), Key(1.0F, 1.0F)});
    EXPECT_TRUE(CurvesSupportProcedural(two, MakeCurve(nine), kMMCCurve));
    EXPECT_FALSE(CurvesSupportProcedural(two, MakeCurve(nine), kMMCTwoCurves));
    EXPECT_FALSE(CurvesSupportProcedural(MakeCurve(nine), two, kMMCCurve));
}
} // namespace

namespace
{
// Many particles at once give each particle's own value, bit for bit, whatever the count, in every
// mode (the cubics' four lanes, the rest one by one).
TEST(MinMaxCurveCubics, ManyAtOnceGiveEachOnesValueBitForBit)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    std::vector<float> times(37), factors(37);
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = unit(random), factors[i] = unit(random);
    times[5] = 0.4F; // the split itself reads the first segment
    for (const int16_t mode : {kMMCScalar, kMMCCurve, kMMCTwoCurves, kMMCTwoConstants})
    {
        MinMaxCurve curve;
        curve.minMaxState = mode;
        curve.scalar = 1.75F;
        curve.maxCurve = MakeCurve({Key(0.0F, 0.2F, 0.0F, 4.0F), Key(0.4F, 1.5F, 0.5F, 0.5F), Key(1.0F, 0.0F, -3.0F)});
        curve.minCurve = MakeCurve({Key(0.0F, -1.0F), Key(1.0F, 0.5F)});
        if (mode == kMMCTwoConstants)
            curve.maxCurve = MakeCurve({Key(0.0F, 2.0F)}), curve.minCurve = MakeCurve({Key(0.0F, -2.0F)});
        for (const bool rebuilt : {false, true})
        {
            if (rebuilt)
                curve.RebuildOptimizedCurves();
            for (const size_t count : {size_t(0), size_t(3), size_t(4), size_t(37)})
            {
                std::vector<float> many(count + 1, -99.0F);
                curve.EvaluateMany(times.data(), factors.data(), many.data(), count);
                for (size_t i = 0; i < count; ++i)
                    EXPECT_EQ(curve.Evaluate(times[i], factors[i]), many[i]) << mode << " " << rebuilt << " " << i;
                EXPECT_EQ(-99.0F, many[count]) << "nothing written past the count";
            }
        }
    }
}
} // namespace
