/*
 * Checks how curves evaluate, wrap, search, edit their keys and stream. The uncached evaluation
 * serves as the reference: cached results, wrapped times and concurrent readers are compared with
 * it. Random curves use fixed seeds, so a failure can be repeated. Some tests write the stored
 * wrap codes straight into the members, while others go through the setters, which use a different
 * numbering.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Tests/TestTransfer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Used in two roles: as an out slope it marks a stepped segment, and as a cache time it means that
// nothing is cached.
const float kInf = std::numeric_limits<float>::infinity();

AnimationCurve CurveOf(std::initializer_list<Keyframe> keys)
{
    AnimationCurve c;
    for (const Keyframe& k : keys)
        c.AddKey(k);
    return c;
}

Keyframe KeyAt(float t, float v, float in = 0.0F, float out = 0.0F)
{
    Keyframe k(t, v);
    k.inSlope = in;
    k.outSlope = out;
    return k;
}

// Gaps of at least 0.05 keep the times distinct, so AddKey accepts them all. Times start at -1,
// and seven keys end at 5 at the latest.
AnimationCurve RandomCurve(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<float> gap(0.05F, 1.0F), value(-5.0F, 5.0F), slope(-3.0F, 3.0F);
    AnimationCurve c;
    float t = -1.0F;
    for (int i = 0; i < count; ++i)
    {
        c.AddKey(KeyAt(t, value(rng), slope(rng), slope(rng)));
        t += gap(rng);
    }
    return c;
}
} // namespace

TEST(AnimationCurve, CachedEvaluateMatchesUncachedForEveryWrapPair)
{
    std::mt19937 rng(2024);
    // Reaches well beyond both ends of the curve, so the pre and post wrap modes are used as well
    // as the segments.
    std::uniform_real_distribution<float> time(-12.0F, 14.0F);
    for (int pre = 0; pre < 4; ++pre)
    {
        for (int post = 0; post < 4; ++post)
        {
            AnimationCurve c = RandomCurve(rng, 7);
            // The members take the stored codes 0 to 3 directly, without the conversion the
            // setters perform, so the cache is cleared by hand.
            c.m_PreInfinity = pre;
            c.m_PostInfinity = post;
            c.InvalidateCache();
            float t = time(rng);
            for (int i = 0; i < 400; ++i)
            {
                // Mostly small steps, so the cache and its neighbour search are exercised, with jumps.
                t = (i % 17 == 0) ? time(rng) : t + 0.013F;
                const float cached = c.Evaluate(t);
                const float plain = c.EvaluateWithoutCache(t);
                // The tolerance grows with the value, since the two paths may round differently: a
                // result of 5 may differ by 2e-3 * 6 = 0.012.
                ASSERT_NEAR(cached, plain, 2e-3F * (1.0F + std::fabs(plain)))
                    << "pre " << pre << " post " << post << " t " << t;
            }
        }
    }
}

TEST(AnimationCurve, WrapModesOnTwoKeys)
{
    AnimationCurve c = CurveOf({KeyAt(0, 0), KeyAt(1, 1)});
    EXPECT_FLOAT_EQ(c.Evaluate(0.5F), 0.5F);
    EXPECT_EQ(c.Evaluate(-3.0F), 0.0F);
    EXPECT_EQ(c.Evaluate(7.0F), 1.0F);
    EXPECT_EQ(c.Evaluate(1.0F), 1.0F); // exactly the last key time takes the post side
    c.SetPreInfinity(2);
    c.SetPostInfinity(2);
    // The range has length 1, so repeating maps 1.25 to 0.25 and -0.75 to 0.25 as well. The
    // reference call uses a time inside the range, where wrapping plays no part.
    EXPECT_FLOAT_EQ(c.Evaluate(1.25F), c.EvaluateWithoutCache(0.25F));
    EXPECT_FLOAT_EQ(c.Evaluate(-0.75F), c.EvaluateWithoutCache(0.25F));
    EXPECT_EQ(c.Evaluate(1.0F), 0.0F); // repeat restarts at the range's start
    c.SetPostInfinity(4);
    // Mode 4 runs backwards after the end: 1.25 is 0.25 past it and reads the curve at 1 - 0.25 =
    // 0.75.
    EXPECT_FLOAT_EQ(c.Evaluate(1.25F), c.EvaluateWithoutCache(0.75F));
    EXPECT_FLOAT_EQ(c.WrapTime(1.25F), 0.75F);
}

TEST(AnimationCurve, OneKeyAndEmptyCurves)
{
    AnimationCurve one = CurveOf({KeyAt(3, 42)});
    // A separate cache is passed in so that the test can show a single-key curve answers without
    // writing to it.
    AnimationCurve::Cache cache;
    for (int mode : {0, 1, 2, 3})
    {
        one.m_PreInfinity = one.m_PostInfinity = mode;
        for (float t : {-100.0F, 3.0F, 100.0F})
        {
            EXPECT_EQ(one.Evaluate(t, &cache), 42.0F);
            EXPECT_EQ(one.EvaluateClamp(t, &cache), 42.0F);
        }
    }
    EXPECT_EQ(cache.time, kInf); // never touched
    EXPECT_EQ(cache.index, 0);

    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(1.0F), 0.0F);
    EXPECT_EQ(empty.EvaluateWithoutCache(1.0F), 0.0F);
    // Regression: a curve without keys read key 0 in EvaluateClamp.
    EXPECT_EQ(empty.EvaluateClamp(1.0F), 0.0F);
    // The range of an empty curve is inverted, with its start above its end, so no time falls
    // inside it.
    EXPECT_EQ(empty.GetRange().first, kInf);
    EXPECT_EQ(empty.GetRange().second, -kInf);
    EXPECT_EQ(empty.FindIndex(0.5F), -1);

    // The second key lies at infinite time, so no finite fraction of the segment exists. The
    // expected result is 0, not NaN.
    AnimationCurve infinite = CurveOf({KeyAt(0, 1), KeyAt(kInf, 2)});
    EXPECT_EQ(infinite.Evaluate(0.5F), 0.0F);
}

TEST(AnimationCurve, EvaluateClampHoldsEnds)
{
    AnimationCurve c = CurveOf({KeyAt(0, 2), KeyAt(1, 5), KeyAt(2, 3)});
    // The wrap modes are set to show that EvaluateClamp ignores them: times outside the range
    // return the end keys' values.
    c.SetPreInfinity(2);
    c.SetPostInfinity(4);
    EXPECT_EQ(c.EvaluateClamp(-10.0F), 2.0F);
    EXPECT_EQ(c.EvaluateClamp(10.0F), 3.0F);
    EXPECT_EQ(c.EvaluateClamp(2.0F), 3.0F);
    EXPECT_FLOAT_EQ(c.EvaluateClamp(1.0F), 5.0F);
}

TEST(AnimationCurve, SteppedSegments)
{
    // The step belongs to the left key's out slope. Its value holds right up to time 1, where the
    // next key takes over.
    AnimationCurve c = CurveOf({KeyAt(0, 1, 0, kInf), KeyAt(1, 3), KeyAt(2, 5)});
    for (float t : {0.0F, 0.5F, 0.99F})
    {
        EXPECT_EQ(c.Evaluate(t), 1.0F) << t;
        EXPECT_EQ(c.EvaluateWithoutCache(t), 1.0F) << t;
    }
    EXPECT_FLOAT_EQ(c.Evaluate(1.0F), 3.0F);
    // -inf is no step.
    AnimationCurve n = CurveOf({KeyAt(0, 1, 0, -kInf), KeyAt(1, 3)});
    EXPECT_NE(n.EvaluateWithoutCache(0.5F), 1.0F);

    AnimationCurveQuat q;
    KeyframeTpl<Quaternionf> a(0, Quaternionf(0, 0, 0, 1)), b(1, Quaternionf(1, 1, 1, 0));
    a.outSlope = Quaternionf(0, 0, 0, kInf);
    q.AddKey(a);
    q.AddKey(b);
    const Quaternionf held = q.Evaluate(0.5F);
    EXPECT_EQ(held, Quaternionf(0, 0, 0, 1)); // one stepped coordinate holds all four
    EXPECT_EQ(q.EvaluateWithoutCache(0.5F), Quaternionf(0, 0, 0, 1));
}

TEST(AnimationCurve, EditingAndWrapConversion)
{
    AnimationCurve c = CurveOf({KeyAt(0, 0), KeyAt(2, 2)});
    EXPECT_EQ(c.AddKey(KeyAt(2, 9)), -1);
    EXPECT_EQ(c.GetKeyCount(), 2);
    EXPECT_EQ(c.AddKey(KeyAt(1, 1)), 1);
    // The result is the key to the left of the time. Times equal to the first or last key count as
    // outside and give -1.
    EXPECT_EQ(c.FindIndex(1.5F), 1);
    EXPECT_EQ(c.FindIndex(0.0F), -1);
    EXPECT_EQ(c.FindIndex(2.0F), -1);

    const Keyframe withNaN[] = {KeyAt(0, 1), KeyAt(std::nanf(""), 2), KeyAt(1, kInf), KeyAt(2, 3)};
    // Assign drops the key with a NaN time and the one with an infinite value, which leaves the
    // keys at 0 and 2.
    c.Assign(withNaN, withNaN + 4);
    ASSERT_EQ(c.GetKeyCount(), 2);
    EXPECT_EQ(c.GetKey(1).time, 2.0F);

    // The setter's codes and the stored ones are numbered differently: 2 is stored as 1 and read
    // back as 2. The inputs 1, 3 and -1 are stored as 2 and read back as 8, so of these inputs
    // only 0, 2, 4 and 8 survive the round trip.
    const int in[] = {0, 1, 2, 3, 4, 8, -1};
    const int stored[] = {3, 2, 1, 2, 0, 2, 2};
    const int out[] = {0, 8, 2, 8, 4, 8, 8};
    for (int i = 0; i < 7; ++i)
    {
        c.SetPostInfinity(in[i]);
        EXPECT_EQ(c.m_PostInfinity, stored[i]) << in[i];
        EXPECT_EQ(c.GetPostInfinity(), out[i]) << in[i];
    }
    // In the other direction nothing is lost: all four stored codes convert out and back
    // unchanged. A stored code out of range, such as 17, reads as 8.
    for (int internal = 0; internal < 4; ++internal)
        EXPECT_EQ(ToInternalInfinity(FromInternalInfinity(internal)), internal);
    EXPECT_EQ(FromInternalInfinity(17), 8);
}

TEST(AnimationCurve, SearchHintFromAnotherCurveIsOnlyAHint)
{
    AnimationCurve small = CurveOf({KeyAt(0, 0), KeyAt(1, 1)});
    AnimationCurve::Cache cache;
    cache.index = 50; // left by a longer curve
    cache.time = kInf;
    int lhs, rhs;
    // Index 50 is beyond both keys, so the search must not read a key at the hint without checking
    // it. Time 0.5 lies between keys 0 and 1.
    small.FindIndexForSampling(cache, 0.5F, lhs, rhs);
    EXPECT_EQ(lhs, 0);
    EXPECT_EQ(rhs, 1);
    EXPECT_FLOAT_EQ(small.Evaluate(0.5F, &cache), 0.5F);
}

TEST(AnimationCurve, StoredFormsHaveTheGoldenLayout)
{
    AnimationCurve f = CurveOf({KeyAt(0.5F, 1.0F, 2.0F, 3.0F), KeyAt(1.0F, -1.0F)});
    f.m_PreInfinity = 1;
    f.m_PostInfinity = 0;
    const std::vector<uint8_t> bytes = WriteStreamed(f);
    // A 4-byte key count, 16 bytes for each key (time, value, in slope, out slope), then three
    // 4-byte integers: pre wrap, post wrap and rotation order. The integers therefore start at 4 +
    // 32 = 36, and the wrap codes appear in their stored form.
    ASSERT_EQ(bytes.size(), 4U + 2 * 16 + 12);
    const float firstKey[4] = {0.5F, 1.0F, 2.0F, 3.0F};
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(std::memcmp(bytes.data() + 4, firstKey, 16), 0);
    const int32_t tail[3] = {1, 0, 4};
    EXPECT_EQ(std::memcmp(bytes.data() + 36, tail, 12), 0);

    AnimationCurveVec3 v;
    KeyframeTpl<Vector3f> vk(2.0F, Vector3f(1, 2, 3));
    vk.inSlope = Vector3f(4, 5, 6);
    vk.outSlope = Vector3f(7, 8, 9);
    v.AddKey(vk);
    const std::vector<uint8_t> vBytes = WriteStreamed(v);
    // One key is ten floats: the time, then three each for value, in slope and out slope.
    ASSERT_EQ(vBytes.size(), 4U + 40 + 12);
    const float vkFloats[10] = {2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(vBytes.data() + 4, vkFloats, 40), 0);

    AnimationCurveQuat q;
    KeyframeTpl<Quaternionf> qk(1.0F, Quaternionf(0.1F, 0.2F, 0.3F, 0.4F));
    q.AddKey(qk);
    q.AddKey(KeyframeTpl<Quaternionf>(2.0F, Quaternionf(0, 0, 0, 1)));
    const std::vector<uint8_t> qBytes = WriteStreamed(q);
    // A quaternion key is 1 + 3 * 4 = 13 floats, or 52 bytes. The comparison below covers the
    // first 20, the time and value.
    ASSERT_EQ(qBytes.size(), 4U + 2 * 52 + 12);
    const float qkFloats[5] = {1.0F, 0.1F, 0.2F, 0.3F, 0.4F};
    EXPECT_EQ(std::memcmp(qBytes.data() + 4, qkFloats, 20), 0);

    // Reading back invalidates the caches and gives the same curve.
    AnimationCurve back;
    back.Evaluate(0.1F);
    ASSERT_TRUE(ReadStreamed(back, bytes));
    EXPECT_EQ(back.m_Cache.time, kInf);
    EXPECT_EQ(back.GetKeyCount(), 2);
    EXPECT_EQ(back.m_PreInfinity, 1);
    EXPECT_EQ(back.m_RotationOrder, 4);
    EXPECT_EQ(back.EvaluateWithoutCache(0.75F), f.EvaluateWithoutCache(0.75F));

    // A stored key count beyond the data is refused before anything is allocated.
    std::vector<uint8_t> bad = bytes;
    // Changing the two low bytes turns the count of 2 into 65535, while only 44 bytes follow it.
    bad.at(0) = 0xFF;
    bad.at(1) = 0xFF;
    AnimationCurve refused;
    // Has to exist before the read, so that the single message about the refused data is counted.
    LogCapture log;
    EXPECT_FALSE(ReadStreamed(refused, bad));
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(refused.GetKeyCount(), 0);
}

TEST(AnimationCurve, ThreadsWithTheirOwnCachesAgree)
{
    std::mt19937 rng(77);
    AnimationCurve c = RandomCurve(rng, 40);
    c.SetPreInfinity(2);
    c.SetPostInfinity(2);
    std::vector<float> expected;
    // The reference values are computed before any thread starts and are only read afterwards.
    // They run from -3 to about 37 and so cross the start of the curve.
    for (int i = 0; i < 2000; ++i)
        expected.push_back(c.EvaluateWithoutCache(-3.0F + i * 0.02F));
    // One counter per thread, so none is shared. The checks run after the joins, when all counting
    // is finished.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
    {
        threads.emplace_back(
            [&, k]
            {
                // The curve itself is shared without a lock. That works because what an evaluation
                // remembers goes into the cache it is given, here one per thread, and not into the
                // curve's own.
                AnimationCurve::Cache cache;
                for (int i = 0; i < 2000; ++i)
                {
                    const float v = c.Evaluate(-3.0F + i * 0.02F, &cache);
                    if (std::fabs(v - expected[i]) > 2e-3F * (1.0F + std::fabs(v)))
                        ++mismatches[k];
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(mismatches[k], 0) << k;
}
