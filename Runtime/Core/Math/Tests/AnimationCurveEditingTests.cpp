/*
 * Checks the curve-editing helpers: tangent rules, fitted and in-between keys, clipping, loop
 * frames, quaternion continuity, conversion between curve kinds, and moving keys. The tests build
 * short curves whose results can be worked out by hand, edit them in place and compare single keys
 * or the whole list of times. Several tests run a chain of edits on one curve, so later
 * expectations depend on the earlier calls and the steps cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/AnimationCurveTangents.h"
#include "Runtime/Core/Math/AnimationCurveUtility.h"

namespace
{
Keyframe Key(float t, float v, float in = 0.0F, float out = 0.0F)
{
    Keyframe k(t, v);
    k.inSlope = in;
    k.outSlope = out;
    return k;
}

// AddKey refuses a key whose time is already taken and its result is ignored here, so repeated
// times would give a shorter curve than the list suggests.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve c;
    for (const Keyframe& k : keys)
        c.AddKey(k);
    return c;
}

// Returns the times in curve order, so one vector comparison checks the number of keys, their
// order and their exact times.
std::vector<float> Times(const AnimationCurve& c)
{
    std::vector<float> t;
    for (const Keyframe& k : c.m_Curve)
        t.push_back(k.time);
    return t;
}
} // namespace

TEST(CurveTangents, SmoothAndAutoSlopes)
{
    // The segments beside key 1 have slopes 1 and v2 - 1. Bias 1 takes the incoming slope, -1 the
    // outgoing one and 0 their mean: for v2 = 3 that is (1 + 2) / 2 = 1.5, where the automatic
    // rule gives 1. For v2 = 0 key 1 is a peak and both rules give 0 at bias 0.
    struct Case
    {
        float v2; // value of key 2 (keys (0, 0), (1, 1), (2, v2))
        float bias;
        bool autoKey; // clamped automatic rule instead of the smooth one
        float slope1; // expected slope at key 1
    } cases[] = {{0, 0, false, 0}, {0, 1, false, 1}, {0, -1, false, -1},
                 {0, 0, true, 0},  {3, 0, true, 1},  {3, 0, false, 1.5F}};
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, c.v2)});
        if (c.autoKey)
            RecalculateAutoKey(curve, 1, c.bias);
        else
            RecalculateSplineSlope(curve, 1, c.bias);
        EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, c.slope1) << c.v2 << " " << c.bias << " " << c.autoKey;
        // Exact equality, because both sides of the key must receive the same number for the curve
        // to stay smooth there.
        EXPECT_EQ(curve.GetKey(1).inSlope, curve.GetKey(1).outSlope);
    }
    // The automatic rule makes the end keys flat, while the whole-curve recalculation gives them
    // the slope of their only segment: (1 - 0) / 1 = 1 and (5 - 1) / 2 = 2. The automatic results
    // are checked first because the second call overwrites them.
    AnimationCurve ends = MakeCurve({Key(0, 0), Key(1, 1), Key(3, 5)});
    RecalculateAutoKey(ends, 0, 0);
    RecalculateAutoKey(ends, 2, 0);
    EXPECT_EQ(ends.GetKey(0).outSlope, 0.0F);
    EXPECT_EQ(ends.GetKey(2).inSlope, 0.0F);
    RecalculateSplineSlope(ends);
    EXPECT_FLOAT_EQ(ends.GetKey(0).outSlope, 1.0F);
    EXPECT_FLOAT_EQ(ends.GetKey(2).inSlope, 2.0F);

    AnimationCurve two = MakeCurve({Key(1, 2), Key(3, 6)});
    // With two keys both ends share one segment, so both get (6 - 2) / (3 - 1) = 2.
    RecalculateSplineSlope(two);
    EXPECT_FLOAT_EQ(two.GetKey(0).outSlope, 2.0F);
    EXPECT_FLOAT_EQ(two.GetKey(1).inSlope, 2.0F);
}

TEST(CurveTangents, LoopSlopeUnwrapsAcrossTheSeam)
{
    // Regression: key 0 took slope 1 from the seam neighbour's negative time difference.
    AnimationCurve c = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 0)});
    // Across the seam, the segment before key 0 is the last one. Its slope of -1 and the first
    // segment's 1 cancel to 0 at both seam keys.
    RecalculateSplineSlopeLoop(c, 0, 0);
    RecalculateSplineSlopeLoop(c, 2, 0);
    EXPECT_FLOAT_EQ(c.GetKey(0).outSlope, 0.0F);
    EXPECT_FLOAT_EQ(c.GetKey(2).inSlope, 0.0F);
    // A sine-like loop: the seam slope is the mean of the segments on either side.
    AnimationCurve s = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 0), Key(3, -1), Key(4, 0)});
    // The last segment climbs from -1 to 0 and the first from 0 to 1, so the mean at the seam is
    // (1 + 1) / 2 = 1.
    RecalculateSplineSlopeLoop(s, 0, 0);
    RecalculateSplineSlopeLoop(s, 4, 0);
    EXPECT_FLOAT_EQ(s.GetKey(0).outSlope, 1.0F);
    EXPECT_FLOAT_EQ(s.GetKey(4).inSlope, 1.0F);
}

TEST(CurveTangents, LinearSlopesInvalidateTheCache)
{
    // Regression: the cached segment kept evaluating the old slopes.
    AnimationCurve c = MakeCurve({Key(0, 0, 5, 5), Key(1, 1, -5, -5)});
    // This evaluation has to come first: it caches the segment with slopes 5 and -5, which the
    // recalculation must then discard.
    const float before = c.Evaluate(0.25F);
    RecalculateSplineSlopeLinear(c);
    EXPECT_EQ(c.GetKey(0).outSlope, 1.0F);
    EXPECT_EQ(c.GetKey(1).inSlope, 1.0F);
    EXPECT_NE(c.Evaluate(0.25F), before);
    EXPECT_FLOAT_EQ(c.Evaluate(0.25F), 0.25F);
}

TEST(CurveTangents, AddKeySmoothAndFit)
{
    AnimationCurve c = MakeCurve({Key(0, 0), Key(2, 2)});
    // The first call returns the new key's index. The second finds time 1 occupied and returns -1,
    // and the slopes below still belong to the value 3, not 5.
    EXPECT_EQ(AddKeySmoothTangents(c, 1, 3), 1);
    EXPECT_EQ(AddKeySmoothTangents(c, 1, 5), -1);
    EXPECT_FLOAT_EQ(c.GetKey(1).inSlope, 1.0F); // 0.5 * (2 - 3) + 0.5 * (3 - 0)
    // Adding the key refreshes its neighbours too: (3 - 0) / 1 = 3 out of key 0 and (2 - 3) / 1 =
    // -1 into key 2.
    EXPECT_FLOAT_EQ(c.GetKey(0).outSlope, 3.0F);
    EXPECT_FLOAT_EQ(c.GetKey(2).inSlope, -1.0F);

    Keyframe l = Key(0, 0), r = Key(2, 4);
    // 0.25 and 0.75 are fractions of the span from 0 to 2, so the fitted curve has to pass through
    // 1.5 at time 0.5 and through 3 at time 1.5.
    FitTangents(l, r, 0.25F, 0.75F, 1.5F, 3.0F);
    AnimationCurve fitted = MakeCurve({l, r});
    EXPECT_NEAR(fitted.EvaluateWithoutCache(0.5F), 1.5F, 1e-5F);
    EXPECT_NEAR(fitted.EvaluateWithoutCache(1.5F), 3.0F, 1e-5F);
    // Both keys sit at time 1, which leaves no span to divide by. The old slopes of 7 must be
    // replaced with 0, not kept or turned into infinity.
    Keyframe a = Key(1, 0, 7, 7), b = Key(1, 4, 7, 7);
    FitTangents(a, b, 0.25F, 0.75F, 1.0F, 2.0F);
    EXPECT_EQ(a.outSlope, 0.0F);
    EXPECT_EQ(b.inSlope, 0.0F);
}

TEST(CurveUtility, InbetweenKey)
{
    // These keys lie on a straight line of slope 2, so the value at 0.25 is 1 + 2 * 0.25 = 1.5 and
    // the slope is 2 everywhere between them.
    const Keyframe l = Key(0, 1, 2, 2), r = Key(1, 3, 2, 2);
    const Keyframe mid = CalculateInbetweenKey(l, r, 0.25F);
    EXPECT_FLOAT_EQ(mid.value, 1.5F);
    EXPECT_FLOAT_EQ(mid.inSlope, 2.0F);
    EXPECT_EQ(mid.inSlope, mid.outSlope);
    // Outside the two keys the nearer key's value is held; before the left key the slope is flat
    // as well.
    const Keyframe before = CalculateInbetweenKey(l, r, -0.5F);
    EXPECT_EQ(before.value, 1.0F);
    EXPECT_EQ(before.outSlope, 0.0F);
    EXPECT_EQ(CalculateInbetweenKey(l, r, 2.0F).value, 3.0F);
    // A rise of 1 over 1e-7 is a slope of about 1e7, yet the expected result is the smaller,
    // finite 5729578.
    const Keyframe close = CalculateInbetweenKey(Key(0, 0), Key(1e-7F, 1), 0.5e-7F);
    EXPECT_EQ(close.inSlope, 5729578.0F);
    const Keyframe stepped =
        CalculateInbetweenKey(Key(0, 1, 0, std::numeric_limits<float>::infinity()), Key(1, 3), 0.5F);
    // An infinite out slope marks a step: the new key holds the left value and stays stepped
    // itself, so splitting the segment does not change its shape.
    EXPECT_EQ(stepped.value, 1.0F);
    EXPECT_EQ(stepped.outSlope, std::numeric_limits<float>::infinity());
}

TEST(CurveUtility, ClipTable)
{
    const AnimationCurve src = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 0), Key(3, 1)});
    // Result times are relative to begin. Clipping 0.5 to 2.5 adds a key at each end and moves
    // keys 1 and 2 to 0.5 and 1.5. In the second row key 1 lies only 0.0005 before begin and is
    // used as it is, which gives a slightly negative time. A window of 0.0005 is refused. A begin
    // before the first key adds no key there: keys 0 and 1 just shift to 1 and 2.
    struct Case
    {
        float begin, end;
        bool ok;
        std::vector<float> times;
    } cases[] = {{0.5F, 2.5F, true, {0.0F, 0.5F, 1.5F, 2.0F}},
                 {1.0005F, 2.0F, true, {1.0F - 1.0005F, 2.0F - 1.0005F}},
                 {1.2F, 1.2005F, false, {}},
                 {-1.0F, 1.0F, true, {1.0F, 2.0F}}};
    for (const Case& c : cases)
    {
        // The key at time 9 shows whether the target was replaced on success and left alone on
        // failure.
        AnimationCurve dst = MakeCurve({Key(9, 9)});
        EXPECT_EQ(ClipAnimationCurve(src, dst, c.begin, c.end), c.ok) << c.begin;
        if (!c.ok)
        {
            EXPECT_EQ(Times(dst), std::vector<float>{9.0F}); // untouched
            continue;
        }
        EXPECT_EQ(Times(dst), c.times) << c.begin;
    }
    AnimationCurve dst;
    ASSERT_TRUE(ClipAnimationCurve(src, dst, 0.5F, 2.5F));
    // A key made at the window's edge takes its value from the source curve, while a key inside
    // the window keeps its own.
    EXPECT_FLOAT_EQ(dst.GetKey(0).value, src.EvaluateWithoutCache(0.5F));
    EXPECT_EQ(dst.GetKey(1).value, 1.0F);
    AnimationCurve empty;
    EXPECT_FALSE(ClipAnimationCurve(empty, dst, 0, 1));
}

TEST(CurveUtility, LoopingFrame)
{
    AnimationCurve c = MakeCurve({Key(0, 0), Key(1, 1)});
    // The key added at time 2 repeats key 0's value, so the segments beside the seam have slopes
    // -1 and 1 and average to 0.
    AddLoopingFrame(c, 2.0F);
    ASSERT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(2).value, 0.0F);
    EXPECT_FLOAT_EQ(c.GetKey(0).outSlope, 0.0F);
    EXPECT_FLOAT_EQ(c.GetKey(2).inSlope, 0.0F);
    c.GetKey(0).outSlope = 9.0F;
    AddLoopingFrame(c, 2.0F); // a key exists there: nothing added, slopes recomputed
    EXPECT_EQ(c.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(c.GetKey(0).outSlope, 0.0F);
}

TEST(CurveUtility, QuaternionContinuity)
{
    // q and -q are the same rotation, but interpolating their components would pass through zero.
    // The helpers flip the middle key's sign so that neighbours stay on the same side.
    const Quaternionf q = Normalize(Quaternionf(0.2F, 0.4F, -0.1F, 0.9F));
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0, q));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, -q));
    curve.AddKey(KeyframeTpl<Quaternionf>(2, q));
    // Copied before either helper runs, so that both start from the alternating signs.
    AnimationCurveQuat preserved = curve;
    EnsureQuaternionContinuityPreserveSlope(preserved);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(preserved.GetKey(i).value, q) << i;
    EnsureQuaternionContinuityAndRecalculateSlope(curve);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).value, q) << i;
        EXPECT_EQ(curve.GetKey(i).outSlope, Quaternionf(0, 0, 0, 0)) << i;
    }
    AnimationCurve parts[4];
    // The same check with one scalar curve per component. A sign flip has to be applied to all
    // four together, which is why the helper takes them as a group.
    for (int c = 0; c < 4; ++c)
        parts[c] = MakeCurve({Key(0, q[c]), Key(1, -q[c]), Key(2, q[c])});
    AnimationCurve* pointers[4] = {&parts[0], &parts[1], &parts[2], &parts[3]};
    EnsureQuaternionContinuity(pointers);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(parts[c].GetKey(1).value, q[c]);
}

TEST(CurveUtility, ExpandAndCombineRoundTrip)
{
    AnimationCurveVec3 v;
    KeyframeTpl<Vector3f> k0(0, Vector3f(1, 2, 3)), k1(1, Vector3f(4, 5, 6));
    k0.outSlope = Vector3f(1, 1, 1);
    v.AddKey(k0);
    v.AddKey(k1);
    // The wrap mode has to survive both the split into components and the recombination.
    v.SetPostInfinity(2);
    AnimationCurve parts[3];
    ExpandVector3Curve(v, parts);
    EXPECT_EQ(parts[1].GetKey(1).value, 5.0F);
    EXPECT_EQ(parts[2].GetKey(0).outSlope, 1.0F);
    EXPECT_EQ(parts[0].GetPostInfinity(), 2);

    AnimationCurveVec3 combined;
    // Component 0 creates the keys; components 1 and 2 fall on the same times and fill them in, so
    // the count stays at 2.
    for (int c = 0; c < 3; ++c)
        CombineCurve(parts[c], c, combined, Vector3f(0, 0, 0));
    ASSERT_EQ(combined.GetKeyCount(), 2);
    EXPECT_EQ(combined.GetKey(1).value, Vector3f(4, 5, 6));
    EXPECT_EQ(combined.GetPostInfinity(), 2);

    // A component with a key at a new time splits the existing segments.
    AnimationCurve extra = MakeCurve({Key(0, 7), Key(0.5F, 8), Key(1, 9)});
    CombineCurve(extra, 1, combined, Vector3f(0, 0, 0));
    ASSERT_EQ(combined.GetKeyCount(), 3);
    EXPECT_EQ(combined.GetKey(1).value.y, 8.0F);
    // The new key's x was not supplied by the extra curve, so it must equal what the unchanged v
    // gives at 0.5.
    EXPECT_FLOAT_EQ(combined.GetKey(1).value.x, v.EvaluateWithoutCache(0.5F).x);
}

TEST(CurveUtility, EulerCurvesRoundTrip)
{
    AnimationCurve x = MakeCurve({Key(0, 10), Key(1, 40)});
    AnimationCurve y = MakeCurve({Key(0, -20), Key(0.5F, 30), Key(1, 60)});
    AnimationCurve z = MakeCurve({Key(0, 5), Key(1, -15)});
    // These slopes feed the conversion. For x they come to (40 - 10) / 1 = 30 at both keys, the
    // figure the slope check further down expects.
    RecalculateSplineSlope(x);
    RecalculateSplineSlope(y);
    RecalculateSplineSlope(z);
    AnimationCurveQuat q;
    EulerToQuaternionCurve(x, y, z, q);
    // The result has a key at each distinct time of the three sources: 0, 0.5 and 1.
    ASSERT_EQ(q.GetKeyCount(), 3);
    const Quaternionf expected = EvaluateQuaternionFromEulerCurves(x, y, z, 0.5F);
    EXPECT_EQ(q.GetKey(1).value, expected);
    AnimationCurve euler[3];
    QuaternionCurveToEulerCurve(q, euler);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(euler[0].GetKey(i).value, x.EvaluateWithoutCache(q.GetKey(i).time), 1e-3F);
        EXPECT_NEAR(euler[1].GetKey(i).value, y.EvaluateWithoutCache(q.GetKey(i).time), 1e-3F);
    }
    // Slopes follow the source curves to within the linearisation error.
    EXPECT_NEAR(euler[0].GetKey(1).outSlope, 30.0F, 3.0F);

    // A single key has no neighbours: flat slopes (left open before, read key 1).
    AnimationCurveQuat single;
    // EulerToQuaternion takes radians while the converted curves hold degrees, hence the factor in
    // the value check below.
    single.AddKey(KeyframeTpl<Quaternionf>(1, EulerToQuaternion(Vector3f(0.5F, 0, 0))));
    AnimationCurve one[3];
    QuaternionCurveToEulerCurve(single, one);
    ASSERT_EQ(one[0].GetKeyCount(), 1);
    EXPECT_NEAR(one[0].GetKey(0).value, 0.5F * kCurveRad2Deg, 1e-3F);
    EXPECT_EQ(one[0].GetKey(0).inSlope, 0.0F);
    EXPECT_EQ(one[0].GetKey(0).outSlope, 0.0F);
    // Tangent points that collapse convert as the identity.
    AnimationCurveQuat degenerate;
    KeyframeTpl<Quaternionf> d0(0, Quaternionf(0, 0, 0, 1)), d1(1, Quaternionf(0, 0, 0, 1));
    // Following this slope for a third of the unit span takes w from 1 to 1 - 3 / 3 = 0, a
    // quaternion of length zero that stands for no rotation.
    d0.outSlope = Quaternionf(0, 0, 0, -3);
    degenerate.AddKey(d0);
    degenerate.AddKey(d1);
    AnimationCurve de[3];
    QuaternionCurveToEulerCurve(degenerate, de);
    EXPECT_EQ(de[0].GetKey(0).outSlope, 0.0F);
}

TEST(CurveUtility, MoveKeyOntoAnExistingTimeKeepsTheKey)
{
    // Regression: the moved key was removed and its re-insertion refused, losing it.
    AnimationCurve c = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 2)});
    // Time 2 belongs to another key, so the move is refused with -1 and key 1 keeps its old value
    // as well as its time.
    EXPECT_EQ(MoveCurveKey(c, 1, Key(2, 5)), -1);
    ASSERT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(1).time, 1.0F);
    EXPECT_EQ(c.GetKey(1).value, 1.0F);
    EXPECT_EQ(MoveCurveKey(c, 1, Key(0, 5)), -1);
    EXPECT_EQ(c.GetKeyCount(), 3);

    EXPECT_EQ(UpdateCurveKey(c, 0, Key(2, 7)), -1);
    ASSERT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(0).time, 0.0F);

    // Near a key inside the range: the old time stays, the value changes.
    EXPECT_EQ(MoveCurveKey(c, 1, Key(1.999995F, 4)), 1);
    EXPECT_EQ(c.GetKey(1).time, 1.0F);
    EXPECT_EQ(c.GetKey(1).value, 4.0F);
    // Before the first key it is simply re-added there.
    EXPECT_EQ(MoveCurveKey(c, 2, Key(-1, 3)), 0);
    EXPECT_EQ(Times(c), (std::vector<float>{-1, 0, 1}));
    // From times -1, 0 and 1, moving 0 to 0.5 keeps index 1. Moving it on to 5 passes the key at 1
    // and returns 2, so a caller must continue with the returned index.
    EXPECT_EQ(UpdateCurveKey(c, 1, Key(0.5F, 6)), 1);
    EXPECT_EQ(UpdateCurveKey(c, 1, Key(5, 6)), 2);
}

TEST(CurveUtility, LoopFrameJoinsTheLastKeyToItsNeighbour)
{
    const Quaternionf q = Normalize(Quaternionf(0.1F, 0.7F, 0.0F, 0.7F));
    AnimationCurveQuat curve;
    curve.AddKey(KeyframeTpl<Quaternionf>(0, q));
    curve.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 0, 1)));
    // Next to the identity at key 1, -q has a negative dot product (its w is about -0.7), so the
    // last key has to be flipped to q.
    curve.AddKey(KeyframeTpl<Quaternionf>(2, -q));
    // Fills the cache, so that the infinite cache time checked below proves the edit invalidated
    // it.
    curve.Evaluate(0.5F);
    EnsureQuaternionContinuityLoopFrame(curve);
    EXPECT_EQ(curve.GetKey(2).value, q);
    EXPECT_EQ(curve.m_Cache.time, std::numeric_limits<float>::infinity());
    // The seam slope averages the segments into key 1 and out of key 2 (seen across the loop).
    EXPECT_NEAR(curve.GetKey(2).inSlope.w, 0.5F * ((1.0F - q.w) + (q.w - 1.0F)), 1e-6F);
}
