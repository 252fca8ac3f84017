// The polynomial atan2 and sine/cosine: their error against the double-precision library over dense
// sweeps, their special values, and the four-lane forms giving the scalar bits lane for lane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/PolynomialTrig.h"

namespace
{
uint32_t TrigBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The angle difference folded into -pi ... pi (atan2 near +-pi may land on the other side).
double TrigAngleError(double got, double want)
{
    double difference = std::fabs(got - want);
    if (difference > M_PI)
        difference = 2.0 * M_PI - difference;
    return difference;
}

// Arguments of every kind the builders meet and some they should not: unit vectors all around the
// circle, vectors of very different magnitudes, axes, signed zeros, infinities and NaN.
std::vector<std::pair<float, float>> TrigAtan2Arguments()
{
    std::vector<std::pair<float, float>> out;
    const float radii[] = {1.0F, 1e-30F, 3e-4F, 7.5F, 1e30F};
    for (float radius : radii)
        for (int i = 0; i <= 1 << 18; ++i)
        {
            const double angle = -M_PI + 2.0 * M_PI * double(i) / double(1 << 18);
            out.emplace_back(float(radius * std::sin(angle)), float(radius * std::cos(angle)));
        }
    // Ratios near tan(pi/8), where the reduction switches, and near 1.
    for (int i = -2000; i <= 2000; ++i)
    {
        const float ratio = 0.41421356F + float(i) * 1e-7F;
        out.emplace_back(ratio, 1.0F);
        out.emplace_back(1.0F + float(i) * 6e-8F, -1.0F);
    }
    return out;
}
} // namespace

TEST(PolynomialTrig, Atan2StaysWithinItsBoundOfTheLibraryOverADenseSweep)
{
    double worst = 0.0;
    for (const auto& [y, x] : TrigAtan2Arguments())
    {
        const double error = TrigAngleError(PolynomialAtan2(y, x), std::atan2(double(y), double(x)));
        worst = std::max(worst, error);
        ASSERT_LE(error, 3e-7) << "atan2(" << y << ", " << x << ")";
    }
    RecordProperty("worstAtan2Error", std::to_string(worst));
}

TEST(PolynomialTrig, SinCosStayWithinTheirBoundOfTheLibraryOverADenseSweep)
{
    double worst = 0.0;
    // Densely over the sweeps of corners and caps, more sparsely out to the documented range.
    const struct
    {
        double limit;
        int steps;
    } ranges[] = {{2.0 * M_PI, 1 << 21}, {8192.0, 1 << 22}};
    for (const auto& range : ranges)
        for (int i = 0; i <= range.steps; ++i)
        {
            const float angle = float(-range.limit + 2.0 * range.limit * double(i) / double(range.steps));
            float sine = 0.0F, cosine = 0.0F;
            PolynomialSinCos(angle, sine, cosine);
            const double sineError = std::fabs(double(sine) - std::sin(double(angle)));
            const double cosineError = std::fabs(double(cosine) - std::cos(double(angle)));
            worst = std::max(worst, std::max(sineError, cosineError));
            ASSERT_LE(sineError, 1e-7) << "sin(" << angle << ")";
            ASSERT_LE(cosineError, 1e-7) << "cos(" << angle << ")";
        }
    RecordProperty("worstSinCosError", std::to_string(worst));
}

TEST(PolynomialTrig, SpecialValuesAreTheLibrarysOrNaN)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float pi = float(M_PI);
    // Exact results the library gives for zeros and axes.
    const struct
    {
        float y, x, want;
    } exact[] = {{0.0F, 0.0F, 0.0F}, {0.0F, -0.0F, pi},    {-0.0F, 0.0F, -0.0F}, {-0.0F, -0.0F, -pi},
                 {0.0F, 5.0F, 0.0F}, {-0.0F, 5.0F, -0.0F}, {0.0F, -5.0F, pi},    {3.0F, inf, 0.0F},
                 {3.0F, -inf, pi},   {-3.0F, -inf, -pi}};
    for (const auto& c : exact)
        EXPECT_EQ(TrigBits(c.want), TrigBits(PolynomialAtan2(c.y, c.x))) << c.y << ", " << c.x;
    EXPECT_FLOAT_EQ(pi / 2.0F, PolynomialAtan2(inf, 3.0F));
    EXPECT_FLOAT_EQ(-pi / 2.0F, PolynomialAtan2(-1.0F, 0.0F));
    EXPECT_TRUE(std::isnan(PolynomialAtan2(nan, 1.0F)));
    EXPECT_TRUE(std::isnan(PolynomialAtan2(1.0F, nan)));
    EXPECT_TRUE(std::isnan(PolynomialAtan2(inf, inf)));

    float sine = 2.0F, cosine = 2.0F;
    PolynomialSinCos(0.0F, sine, cosine);
    EXPECT_EQ(0.0F, sine);
    EXPECT_EQ(1.0F, cosine);
    // A rotation by a step of 0 leaves a normal exactly as it was.
    PolynomialSinCos(-0.0F, sine, cosine);
    EXPECT_EQ(0.0F, sine);
    EXPECT_EQ(1.0F, cosine);
    PolynomialSinCos(nan, sine, cosine);
    EXPECT_TRUE(std::isnan(sine) && std::isnan(cosine));
}

#if defined(__SSE2__)
TEST(PolynomialTrig, FourLanesGiveTheScalarBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::pair<float, float>> arguments = TrigAtan2Arguments();
    const float specials[] = {0.0F, -0.0F, 1.0F, -1.0F, inf, -inf, nan, -nan, 1e-45F, -3e38F, 8192.5F, 1e9F};
    for (float y : specials)
        for (float x : specials)
            arguments.emplace_back(y, x);
    // The arguments taken as angles too, so that sines and cosines see the same range and specials.
    while (arguments.size() % 4 != 0)
        arguments.emplace_back(0.5F, 0.25F);
    for (size_t i = 0; i < arguments.size(); i += 4)
    {
        alignas(16) float y[4], x[4], atan[4], sine[4], cosine[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            y[lane] = arguments[i + size_t(lane)].first;
            x[lane] = arguments[i + size_t(lane)].second;
        }
        _mm_store_ps(atan, PolynomialAtan2x4(_mm_load_ps(y), _mm_load_ps(x)));
        __m128 s, c;
        PolynomialSinCos4(_mm_load_ps(y), s, c);
        _mm_store_ps(sine, s);
        _mm_store_ps(cosine, c);
        for (int lane = 0; lane < 4; ++lane)
        {
            ASSERT_EQ(TrigBits(PolynomialAtan2(y[lane], x[lane])), TrigBits(atan[lane])) << y[lane] << ", " << x[lane];
            float scalarSine = 0.0F, scalarCosine = 0.0F;
            PolynomialSinCos(y[lane], scalarSine, scalarCosine);
            ASSERT_EQ(TrigBits(scalarSine), TrigBits(sine[lane])) << y[lane];
            ASSERT_EQ(TrigBits(scalarCosine), TrigBits(cosine[lane])) << y[lane];
        }
    }
}
#endif
