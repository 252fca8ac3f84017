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

// A record whose counts lie is refused whole, under an address-space ceiling so that a count that
// sizes anything shows as a failed child. Each lie keeps the counts of times and values equal, so
// the check for differing counts alone lets it through.
namespace
{
struct CountLie
{
    const char* name;
    void (*apply)(CompressedAnimationCurve&);
};

// n keys of no time bits: no bytes to hold their count but the values'.
void ClaimKeysOfNoTimeBits(CompressedAnimationCurve& r, uint32_t n)
{
    r.m_Times.m_NumItems = n;
    r.m_Times.m_BitSize = 0;
    r.m_Times.m_Data.clear();
    r.m_Values.m_NumItems = n;
}

void CheckRefusedWhole(const CountLie& lie)
{
    SCOPED_TRACE(lie.name);
    QuaternionCurve curve = MakeCurve({0.0F, 1.0F});
    CompressedAnimationCurve record;
    record.CompressQuatCurve(curve);
    lie.apply(record);
    const int status = RunUnderAddressSpaceCeiling(
        size_t(64) << 20,
        [&]()
        {
            QuaternionCurve out = MakeCurve({5.0F, 6.0F, 7.0F});
            LogCapture log;
            if (record.DecompressQuatCurve(out))
                return 1;
            const std::vector<LogCapture::Line> lines = log.Lines();
            if (lines.size() != 1 || lines[0].text.rfind("Corrupt compressed animation curve", 0) != 0)
                return 2;
            if (out.curve.GetKeyCount() != 0)
                return 3;
            if (std::string("Root/Arm") != out.path.c_str() || out.curve.GetPreInfinityInternal() != kWrapClamp ||
                out.curve.GetPostInfinityInternal() != kWrapPingPong)
                return 4;
            return 0;
        });
    EXPECT_EQ(0, status);
}
} // namespace

// Times of bit size 0 take no bytes: a record whose time and value counts both said 2^32 - 1 (or
// 3e7) sized the time keys by that count before the value bytes were looked at, asking for
// gigabytes. Every count is now held against the bytes that back it before anything is sized.
TEST(CompressedAnimationCurve, CountsTheBytesCannotHoldRefuseTheRecordUnsized)
{
    const CountLie lies[] = {
        {"times and values 2^32 - 1", [](CompressedAnimationCurve& r) { ClaimKeysOfNoTimeBits(r, 0xFFFFFFFFu); }},
        {"times and values 3e7", [](CompressedAnimationCurve& r) { ClaimKeysOfNoTimeBits(r, 30000000u); }},
        {"times and values 3, values of two keys' bytes",
         [](CompressedAnimationCurve& r) { ClaimKeysOfNoTimeBits(r, 3); }},
        // Values claiming more quaternions than their bytes hold read past the bytes.
        {"values of one key's bytes", [](CompressedAnimationCurve& r) { r.m_Values.m_Data.resize(4); }},
        {"times wider than 32 bits", [](CompressedAnimationCurve& r) { r.m_Times.m_BitSize = 33; }},
        {"times of more bits than bytes", [](CompressedAnimationCurve& r) { r.m_Times.m_BitSize = 32; }},
        // Slopes of bit size 0 take no bytes either: a count past the keys' eight slope values each
        // sized the slope buffer by it.
        {"slopes 17 of no bits for two keys",
         [](CompressedAnimationCurve& r)
         {
             r.m_Slopes.m_NumItems = 17;
             r.m_Slopes.m_BitSize = 0;
             r.m_Slopes.m_Data.clear();
         }},
        {"slopes 2^32 - 16 of no bits",
         [](CompressedAnimationCurve& r)
         {
             r.m_Slopes.m_NumItems = 0xFFFFFFF0u;
             r.m_Slopes.m_BitSize = 0;
             r.m_Slopes.m_Data.clear();
         }},
        {"slopes of more bits than bytes", [](CompressedAnimationCurve& r) { r.m_Slopes.m_Data.resize(1); }},
    };
    for (const CountLie& lie : lies)
        CheckRefusedWhole(lie);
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

// Slopes whose bytes hold their count but which are fewer than the keys want: the keys they leave
// out keep zero slopes, and the record still reads.
TEST(CompressedAnimationCurve, SlopesShortOfTheKeysLeaveTheirKeysZero)
{
    QuaternionCurve curve = MakeCurve({0.0F, 1.0F});
    CompressedAnimationCurve record;
    record.CompressQuatCurve(curve);
    record.m_Slopes.m_NumItems = 6;
    QuaternionCurve out;
    LogCapture log;
    EXPECT_TRUE(record.DecompressQuatCurve(out));
    EXPECT_EQ(0U, log.Count());
    ASSERT_EQ(2, out.curve.GetKeyCount());
    EXPECT_EQ(1.0F, out.curve.GetKey(1).time);
    EXPECT_NEAR(curve.curve.GetKey(1).value.y, out.curve.GetKey(1).value.y, 0.01F);
    EXPECT_NEAR(curve.curve.GetKey(0).inSlope.y, out.curve.GetKey(0).inSlope.y, 0.01F);
    EXPECT_EQ(0.0F, out.curve.GetKey(1).inSlope.y);
    EXPECT_EQ(0.0F, out.curve.GetKey(1).outSlope.x);
}
