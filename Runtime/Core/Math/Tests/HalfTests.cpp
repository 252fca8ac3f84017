#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/FloatConversion.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVLO_TEST_F16C 1
#endif

namespace
{
float FromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Independent reference: the value arithmetic of truncating conversion, not the tables.
uint16_t ReferenceHalf(uint32_t bits)
{
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const float f = FromBits(bits);
    if (std::isnan(f))
    {
        uint16_t m = uint16_t((bits & 0x7FFFFF) >> 13);
        if (m == 0)
            m = 0x200;
        return sign | 0x7C00 | m;
    }
    const double a = std::fabs(double(f));
    if (a >= 65536.0)
        return sign | 0x7C00;
    if (a < std::ldexp(1.0, -14))
        return sign | uint16_t(std::floor(a * std::ldexp(1.0, 24))); // denormal or zero, truncated
    int e;
    const double m = std::frexp(a, &e); // a = m * 2^e, m in [0.5, 1)
    const int exponent = e - 1;
    const uint16_t mantissa = uint16_t(std::floor((m * 2.0 - 1.0) * 1024.0));
    return sign | uint16_t((exponent + 15) << 10) | mantissa;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const uint64_t kStride = 4099; // a prime stride keeps the sanitizer builds quick
#else
const uint64_t kStride = 1;
#endif

#if TAVLO_TEST_F16C
__attribute__((target("f16c"))) uint16_t HardwareTruncated(float f)
{
    return uint16_t(_mm_extract_epi16(_mm_cvtps_ph(_mm_set_ss(f), 3), 0));
}
#endif
} // namespace

TEST(FloatToHalf, KnownValues)
{
    struct Case
    {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0F, 0x3C00},      {65504.0F, 0x7BFF}, {65520.0F, 0x7BFF}, {1e6F, 0x7C00},  {std::ldexp(1.0F, -24), 0x0001},
        {1e-9F, 0x0000},     {-2.0F, 0xC000},    {0.0F, 0x0000},     {-0.0F, 0x8000}, {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00}, {0.333333F, 0x3555}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(FloatToHalf, NaNWithLowPayloadStaysNaN)
{
    // Regression: a NaN whose top ten mantissa bits are zero became infinity.
    EXPECT_EQ(FloatToHalf(FromBits(0x7F800001U)), 0x7E00);
    EXPECT_EQ(FloatToHalf(FromBits(0xFF801FFFU)), 0xFE00);
    // Payload bits that survive are kept as they were.
    EXPECT_EQ(FloatToHalf(FromBits(0x7FC00000U)), 0x7E00);
    EXPECT_EQ(FloatToHalf(FromBits(0x7F802000U)), 0x7C01);
    EXPECT_TRUE(std::isnan(HalfToFloat(FloatToHalf(FromBits(0x7F800001U)))));
}

TEST(FloatToHalf, TablesMatchAfterInitialisation)
{
    const auto exponent = FloatToHalfConverter::m_ExponentTable;
    const auto shift = FloatToHalfConverter::m_MantissaShift;
    FloatToHalfConverter::InitializePrecomputeTables();
    EXPECT_EQ(exponent, FloatToHalfConverter::m_ExponentTable);
    EXPECT_EQ(shift, FloatToHalfConverter::m_MantissaShift);
    EXPECT_EQ(FloatToHalfConverter::m_ExponentTable[127 - 24], 1);
    EXPECT_EQ(FloatToHalfConverter::m_MantissaShift[127 - 24], 23);
    EXPECT_EQ(FloatToHalfConverter::m_ExponentTable[127 + 15], 30 << 10);
}

// The sweep over every float takes tens of seconds of one core: whole, it ran past the test's time
// limit on a loaded machine. Sixteen slices, each its own test, run side by side and each well within it.
namespace
{
const int kSweepSlices = 16;

// The first sampled bit pattern of a slice and the end of the slice, so that the slices together
// visit exactly the patterns that one sweep with kStride would.
uint64_t SliceBegin(int slice)
{
    const uint64_t low = uint64_t(slice) << 28;
    return (low + kStride - 1) / kStride * kStride;
}
uint64_t SliceEnd(int slice)
{
    return uint64_t(slice + 1) << 28;
}

class FloatToHalfSweep : public testing::TestWithParam<int>
{
};
} // namespace
INSTANTIATE_TEST_SUITE_P(Slices, FloatToHalfSweep, testing::Range(0, kSweepSlices));

TEST_P(FloatToHalfSweep, EveryFloatMatchesReference)
{
    uint64_t mismatches = 0;
    uint32_t first = 0;
    for (uint64_t bits = SliceBegin(GetParam()); bits < SliceEnd(GetParam()); bits += kStride)
    {
        const uint32_t b = uint32_t(bits);
        if (FloatToHalf(FromBits(b)) != ReferenceHalf(b))
        {
            if (mismatches++ == 0)
                first = b;
        }
    }
    EXPECT_EQ(mismatches, 0U) << "first at 0x" << std::hex << first;
}

#if TAVLO_TEST_F16C
TEST_P(FloatToHalfSweep, FiniteValuesBelow65536MatchTruncatingHardware)
{
    if (!ProcessorConvertsFloatsToHalves())
        GTEST_SKIP() << "no F16C on this processor";
    uint64_t mismatches = 0;
    uint32_t first = 0;
    for (uint64_t bits = SliceBegin(GetParam()); bits < SliceEnd(GetParam()); bits += kStride)
    {
        const uint32_t b = uint32_t(bits);
        const float f = FromBits(b);
        // Above that the engine gives infinity where truncating hardware gives 0x7BFF.
        if (!std::isfinite(f) || std::fabs(f) >= 65536.0F)
            continue;
        if (FloatToHalf(f) != HardwareTruncated(f))
        {
            if (mismatches++ == 0)
                first = b;
        }
    }
    EXPECT_EQ(mismatches, 0U) << "first at 0x" << std::hex << first;
    EXPECT_EQ(HardwareTruncated(70000.0F), 0x7BFF);
    EXPECT_EQ(FloatToHalf(70000.0F), 0x7C00);
}
#endif

// The array conversion gives the scalar's bits for every float, whichever path a run of eight takes:
// each slice is converted in runs that mix in, at a moving lane, a value the vector path cannot take.
TEST_P(FloatToHalfSweep, TheArrayConversionMatchesTheScalarOneForEveryFloat)
{
    const size_t kRun = 4096;
    std::vector<float> in;
    std::vector<uint16_t> out(kRun + 3);
    in.reserve(kRun + 3);
    uint64_t mismatches = 0;
    uint32_t first = 0;
    uint32_t runs = 0;
    const auto check = [&]()
    {
        // An odd tail past the runs of eight takes the scalar path too.
        out.assign(in.size(), 0);
        FloatToHalfArray(in.data(), out.data(), in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            if (out[i] != FloatToHalf(in[i]))
            {
                uint32_t b;
                std::memcpy(&b, &in[i], 4);
                if (mismatches++ == 0)
                    first = b;
            }
        }
        in.clear();
        ++runs;
    };
    for (uint64_t bits = SliceBegin(GetParam()); bits < SliceEnd(GetParam()); bits += kStride)
    {
        in.push_back(FromBits(uint32_t(bits)));
        // Every fourth run carries one value above the half range, at a lane that moves run by run.
        if (runs % 4 == 0 && in.size() == (runs / 4) % 8 + 1)
            in.push_back(70000.0F);
        if (in.size() >= kRun + (runs % 3))
            check();
    }
    if (!in.empty())
        check();
    EXPECT_EQ(mismatches, 0U) << "first at 0x" << std::hex << first;
}

TEST(FloatToHalfArray, ValuesOutsideTheHalfRangeAndNaNsKeepTheTablesAnswers)
{
    // 70000, -65536 and -inf are infinities and a signalling NaN keeps its payload, where
    // truncating hardware gives 0x7BFF and a quiet NaN. The first run of 32 has no NaN, the second
    // has one, and the last eight are a tail.
    std::vector<float> in(72, 1.5F);
    in[9] = 70000.0F;
    in[20] = -0.0F;
    in[21] = -std::numeric_limits<float>::infinity();
    in[22] = -65536.0F;
    in[23] = 65535.0F;
    in[40] = FromBits(0x7FA00000U);
    in[41] = 70000.0F;
    in[70] = 70000.0F;
    std::vector<uint16_t> out(in.size());
    FloatToHalfArray(in.data(), out.data(), in.size());
    EXPECT_EQ(out[0], 0x3E00);
    EXPECT_EQ(out[9], 0x7C00);
    EXPECT_EQ(out[20], 0x8000);
    EXPECT_EQ(out[21], 0xFC00);
    EXPECT_EQ(out[22], 0xFC00);
    EXPECT_EQ(out[23], 0x7BFF);
    EXPECT_EQ(out[40], 0x7D00);
    EXPECT_EQ(out[41], 0x7C00);
    EXPECT_EQ(out[63], 0x3E00);
    EXPECT_EQ(out[70], 0x7C00);
    EXPECT_EQ(out[71], 0x3E00);
}

TEST(HalfToFloat, EveryHalfRoundTrips)
{
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        const float f = HalfToFloat(uint16_t(h));
        if (std::isnan(f))
            continue;
        ASSERT_EQ(FloatToHalf(f), h) << std::hex << h;
    }
}
