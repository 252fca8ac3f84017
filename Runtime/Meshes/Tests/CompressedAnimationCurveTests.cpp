#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
QuaternionCurve MakeCurve(std::initializer_list<float> times)
{
    QuaternionCurve c;
    c.path = "Root/Arm";
    c.curve.SetPreInfinityInternal(kWrapClamp);
    c.curve.SetPostInfinityInternal(kWrapPingPong);
    int i = 0;
    for (float t : times)
    {
        const float angle = 0.3F * float(i++);
        AnimationCurveQuat::Keyframe key(t, Quaternionf(0.0F, std::sin(angle), 0.0F, std::cos(angle)));
        key.inSlope = key.outSlope = Quaternionf(0.1F * float(i), -0.2F, 0.3F, 0.0F);
        c.curve.GetKeys().push_back(key);
    }
    return c;
}

QuaternionCurve RoundTrip(QuaternionCurve& in, CompressedAnimationCurve* record = nullptr)
{
    CompressedAnimationCurve local;
    CompressedAnimationCurve& r = record ? *record : local;
    r.CompressQuatCurve(in);
    QuaternionCurve out;
    EXPECT_TRUE(r.DecompressQuatCurve(out));
    return out;
}
} // namespace

TEST(CompressedAnimationCurve, TimesComeBackInHundredthsFromZero)
{
    struct Case
    {
        std::initializer_list<float> in;
        std::vector<float> out;
    } cases[] = {
        {{0.0F, 0.5F, 1.25F}, {0.0F, 0.5F, 1.25F}},
        {{0.015F}, {0.01F}},
        {{-0.5F, 0.5F}, {0.0F, 1.0F}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        QuaternionCurve curve = MakeCurve(c.in);
        CompressedAnimationCurve record;
        const QuaternionCurve out = RoundTrip(curve, &record);
        ASSERT_EQ(int(c.out.size()), out.curve.GetKeyCount());
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(c.out[i], out.curve.GetKey(int(i)).time) << i;
        EXPECT_EQ(std::string("Root/Arm"), out.path.c_str());
        EXPECT_EQ(kWrapClamp, out.curve.GetPreInfinityInternal());
        EXPECT_EQ(kWrapPingPong, out.curve.GetPostInfinityInternal());
    }

    QuaternionCurve curve = MakeCurve({0.0F, 0.5F, 1.25F});
    CompressedAnimationCurve record;
    record.CompressQuatCurve(curve);
    std::vector<uint32_t> deltas(3);
    ASSERT_TRUE(record.m_Times.UnpackInts(deltas.data()));
    EXPECT_EQ((std::vector<uint32_t>{0, 50, 75}), deltas);
}

TEST(CompressedAnimationCurve, ValuesAndSlopesWithinTheirSteps)
{
    for (int n : {1, 2, 300})
    {
        QuaternionCurve curve;
        std::mt19937 rng{uint32_t(n)};
        std::uniform_real_distribution<float> dist(-1.0F, 1.0F);
        for (int i = 0; i < n; ++i)
        {
            const float angle = 0.01F * float(i);
            AnimationCurveQuat::Keyframe key(0.1F * float(i),
                                             Quaternionf(std::sin(angle), 0.0F, 0.0F, std::cos(angle)));
            key.inSlope = key.outSlope = Quaternionf(dist(rng), dist(rng), dist(rng), dist(rng));
            curve.curve.GetKeys().push_back(key);
        }
        CompressedAnimationCurve record;
        const QuaternionCurve out = RoundTrip(curve, &record);
        EXPECT_EQ(uint32_t(4 * n), record.m_Slopes.m_NumItems);
        ASSERT_EQ(n, out.curve.GetKeyCount());
        const float slopeStep = record.m_Slopes.m_Range / 63.0F;
        for (int i = 0; i < n; ++i)
        {
            const auto& a = curve.curve.GetKey(i);
            const auto& b = out.curve.GetKey(i);
            EXPECT_NEAR(a.time, b.time, 0.01F);
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_NEAR(a.value[c], b.value[c], 2.0F / 511.0F * 4) << n << " keys, key " << i;
                EXPECT_NEAR(a.inSlope[c], b.inSlope[c], slopeStep * 0.5F + 1e-5F);
                EXPECT_EQ(b.inSlope[c], b.outSlope[c]);
            }
        }
    }
}

TEST(CompressedAnimationCurve, DifferingOutSlopeStoresBothHalves)
{
    QuaternionCurve curve = MakeCurve({0.0F, 1.0F, 2.0F});
    curve.curve.GetKey(1).outSlope.z = 0.9F;
    CompressedAnimationCurve record;
    const QuaternionCurve out = RoundTrip(curve, &record);
    EXPECT_EQ(24U, record.m_Slopes.m_NumItems);
    EXPECT_NE(out.curve.GetKey(1).inSlope.z, out.curve.GetKey(1).outSlope.z);
    // The largest slope component takes the top 6-bit code.
    EXPECT_EQ(record.m_Slopes.m_Start + record.m_Slopes.m_Range, out.curve.GetKey(1).outSlope.z);
}

// A record whose packed values claim more quaternions than their bytes hold read past the bytes.
TEST(CompressedAnimationCurve, InconsistentVectorLeavesItsKeysZero)
{
    QuaternionCurve curve = MakeCurve({0.0F, 1.0F});
    CompressedAnimationCurve record;
    record.CompressQuatCurve(curve);
    record.m_Values.m_Data.resize(4);
    QuaternionCurve out = MakeCurve({5.0F, 6.0F});
    LogCapture log;
    EXPECT_FALSE(record.DecompressQuatCurve(out));
    EXPECT_NE(std::string::npos, log.Text().find("Corrupt compressed animation curve"));
    ASSERT_EQ(2, out.curve.GetKeyCount());
    EXPECT_EQ(1.0F, out.curve.GetKey(1).time);
    EXPECT_EQ(0.0F, out.curve.GetKey(0).value.w);
    EXPECT_EQ(0.0F, out.curve.GetKey(1).value.y);
    EXPECT_NEAR(curve.curve.GetKey(1).inSlope.y, out.curve.GetKey(1).inSlope.y, 0.01F);
}

// Times packed at bit size 0 take no bytes, so a stored count of 2^32 - 1 passed every check and
// sized the keys by it: a record whose time and value counts differ gives no keys at all.
TEST(CompressedAnimationCurve, TimesAndValuesOfDifferentCountsGiveNoKeys)
{
    QuaternionCurve curve = MakeCurve({0.0F, 1.0F});
    CompressedAnimationCurve record;
    record.CompressQuatCurve(curve);
    record.m_Times.m_NumItems = 0xFFFFFFFFu;
    record.m_Times.m_BitSize = 0;
    record.m_Times.m_Data.clear();
    QuaternionCurve out = MakeCurve({5.0F});
    LogCapture log;
    EXPECT_FALSE(record.DecompressQuatCurve(out));
    EXPECT_NE(std::string::npos, log.Text().find("Corrupt compressed animation curve"));
    EXPECT_EQ(0, out.curve.GetKeyCount());
    EXPECT_EQ(std::string("Root/Arm"), out.path.c_str());
}

// Slopes packed at bit size 0 take no bytes either: a count past a key's eight slope values sized
// the slope buffer by it. It is refused; the keys keep their times and values.
TEST(CompressedAnimationCurve, SlopesCountedPastTheirKeysAreRefusedUnsized)
{
    QuaternionCurve curve = MakeCurve({0.0F, 1.0F});
    CompressedAnimationCurve record;
    record.CompressQuatCurve(curve);
    for (const uint32_t count : {17u, 0xFFFFFFF0u})
    {
        SCOPED_TRACE(count);
        record.m_Slopes.m_NumItems = count;
        record.m_Slopes.m_BitSize = 0;
        record.m_Slopes.m_Data.clear();
        const int status = RunUnderAddressSpaceCeiling(
            size_t(64) << 20,
            [&]()
            {
                QuaternionCurve out;
                LogCapture log;
                if (record.DecompressQuatCurve(out))
                    return 1;
                if (log.Text().find("Corrupt compressed animation curve") == std::string::npos)
                    return 2;
                if (out.curve.GetKeyCount() != 2 || out.curve.GetKey(1).time != 1.0F ||
                    out.curve.GetKey(1).inSlope.x != 0.0F)
                    return 3;
                return 0;
            });
        EXPECT_EQ(0, status);
    }
}
