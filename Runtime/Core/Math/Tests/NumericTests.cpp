/*
 * Pins down the results of the random generators, Perlin noise, RGBM colour packing and spherical
 * harmonics. The tests share no state, so each can run alone. Many checks use exact float
 * equality, so a change in the last bit, a random sequence or a coefficient layout fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/RGBM.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"

TEST(Rand, SeedZeroStateAndSequence)
{
    // Each state word after x is the previous one times 1812433253 plus 1, modulo 2^32: 0 gives 1,
    // and 1 gives 1812433254. The cast cuts the 64-bit product for w back to 32 bits.
    Rand r(0);
    EXPECT_EQ(r.x, 0U);
    EXPECT_EQ(r.y, 1U);
    EXPECT_EQ(r.z, 1812433254U);
    EXPECT_EQ(r.w, uint32_t(1812433254ULL * 1812433253ULL + 1));
    // One xorshift128 step by hand.
    const uint32_t t = 0;
    // Get() advances the state, so the expected value is taken from r.w first. t is 0 because x is
    // 0 for this seed.
    const uint32_t w = r.w ^ (r.w >> 19) ^ t ^ (t >> 8);
    EXPECT_EQ(r.Get(), w);
    Rand a(12345), b(12345);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Get(), b.Get());
}

TEST(Rand, GetFloatCoversBothEnds)
{
    // The low 23 bits decide the result: all clear gives 0, all set gives exactly 1, and the upper
    // nine bits change nothing.
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000U), 0.0F);
    EXPECT_EQ(Rand::GetFloatFromInt(0x007FFFFFU), 1.0F);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFFFFFFFFU), 1.0F);
    uint32_t scale;
    const float f = 1.0F / 8388607.0F;
    std::memcpy(&scale, &f, 4);
    EXPECT_EQ(scale, 0x34000001U); // the float nearest 1 / 8388607, just above 2^-23
}

TEST(RandN, LanesAreIndependentRandSeededAt367Steps)
{
    RandN n(1000);
    Rand lanes[4] = {Rand(1000), Rand(1367), Rand(1734), Rand(1000 + 1101)};
    for (int i = 0; i < 50; ++i)
    {
        uint32_t v[4];
        n.Get(v);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(v[k], lanes[k].Get()) << k;
    }
    float f[4];
    // Both sides have made 50 draws by now, so this compares draw 51; an extra draw on one side
    // would break the match.
    n.GetFloat(f);
    EXPECT_EQ(f[3], lanes[3].GetFloat());
}

TEST(PerlinNoise, ZeroAtIntegersAndMirrorSymmetric)
{
    for (int x = -5; x <= 300; x += 7)
        for (int y = -3; y <= 40; y += 5)
            EXPECT_EQ(PerlinNoise::Noise(float(x), float(y)), 0.0F);
    // Guards against a function that returns 0 everywhere, which would pass the symmetry and range
    // checks below.
    bool nonZero = false;
    for (float x = 0.1F; x < 20.0F; x += 0.37F)
    {
        for (float y = 0.05F; y < 5.0F; y += 0.61F)
        {
            const float n = PerlinNoise::Noise(x, y);
            EXPECT_EQ(n, PerlinNoise::Noise(-x, y));
            EXPECT_EQ(n, PerlinNoise::Noise(x, -y));
            EXPECT_LE(std::fabs(n), 1.0F);
            nonZero |= n != 0.0F;
        }
    }
    EXPECT_TRUE(nonZero);
    // The lattice repeats every 256 cells.
    EXPECT_EQ(PerlinNoise::Noise(3.25F, 1.5F), PerlinNoise::Noise(259.25F, 1.5F));
}

TEST(PerlinNoise, HugeAndNonFiniteInputStayDefined)
{
    // Beyond 2^23 every float is an integer; the noise is 0 and no float-to-int overflow happens.
    for (float v : {1e10F, 3e38F, -3e38F, 16777216.0F})
        EXPECT_EQ(PerlinNoise::Noise(v, 0.5F), PerlinNoise::Noise(std::fmod(std::trunc(std::fabs(v)), 256.0F), 0.5F));
    EXPECT_EQ(PerlinNoise::Noise(INFINITY, 0.5F), PerlinNoise::Noise(0.0F, 0.5F));
    EXPECT_EQ(PerlinNoise::Noise(std::nanf(""), 0.5F), PerlinNoise::Noise(0.0F, 0.5F));
}

// Alpha holds a shared multiplier, so a channel decodes to c / 255 * alpha / 255 * range: 51 at
// full alpha and range 5 gives 0.2 * 5 = 1. Black still gets alpha 6, not 0, in both ranges.
TEST(RGBM, EncodeDecode)
{
    const ColorRGBA32 black = EncodeRGBM(ColorRGBAf(0, 0, 0, 1), kRGBMRange5);
    EXPECT_EQ(black, ColorRGBA32(0, 0, 0, 6));
    EXPECT_EQ(EncodeRGBM(ColorRGBAf(0, 0, 0, 1), kRGBMRange8), ColorRGBA32(0, 0, 0, 6));
    const ColorRGBAf d = DecodeRGBM(ColorRGBA32(255, 51, 0, 255), kRGBMRange5);
    EXPECT_FLOAT_EQ(d.r, 5.0F);
    EXPECT_FLOAT_EQ(d.g, 1.0F);
    EXPECT_EQ(d.a, 1.0F);
    // A round trip lands within one step of the multiplier.
    const ColorRGBAf c(2.0F, 0.5F, 4.0F, 1.0F);
    const ColorRGBAf back = DecodeRGBM(EncodeRGBM(c, kRGBMRange5), kRGBMRange5);
    EXPECT_NEAR(back.r, c.r, 0.03F);
    EXPECT_NEAR(back.g, c.g, 0.03F);
    EXPECT_NEAR(back.b, c.b, 0.03F);
    // Channel decode: half of c * R * alpha / 255, capped at 255, in place.
    EXPECT_EQ(DecodeRGBMChannel(0x00FF0000U, 5 * 255, 0x00FF0000U, 16), 255U << 16);
    EXPECT_EQ(DecodeRGBMChannel(0x00001000U, 5 * 100, 0x0000FF00U, 8), ((16U * 500U) / 510U) << 8);
}

TEST(SphericalHarmonics, DirectionalAndAmbientLight)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector4f(0, 0, 1, 0), Vector4f(1, 1, 1, 0));
    // For a light along z, the factor z * z - 1/3 is 2/3. x and y are 0, so the coefficients built
    // from them must be exactly 0.
    const float c6 = 2.95679307F * ((1.0F - 0.333333343F) * 0.946174681F * 0.0788478926F);
    for (int ch = 0; ch < 3; ++ch)
    {
        const float* p = sh.GetPtr(ch);
        EXPECT_FLOAT_EQ(p[6], c6);
        EXPECT_FLOAT_EQ(p[2], 2.95679307F * 0.488602519F * 0.325734973F);
        for (int k : {1, 3, 4, 5, 7, 8})
            EXPECT_EQ(p[k], 0.0F) << k;
    }
    sh.SetZero();
    sh.AddAmbientLight(ColorRGBAf(0.5F, 0.25F, 2.0F, 1));
    EXPECT_EQ(sh.GetPtr(0)[0], 0.5F);
    EXPECT_EQ(sh.GetPtr(1)[0], 0.25F);
    EXPECT_EQ(sh.GetPtr(2)[0], 2.0F);
}

TEST(SphericalHarmonics, ExpandDoublesAndShrinkCopies)
{
    SphericalHarmonicsL1 l1;
    for (int i = 0; i < 12; ++i)
        l1.sh[i] = float(i + 1);
    SphericalHarmonicsL2 l2;
    l2.Expand(l1);
    SphericalHarmonicsL1 back;
    back.Shrink(l2);
    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_EQ(back.sh[ch * 4], l1.sh[ch * 4]);
        // Shrink undoes the reordering done by Expand but not the doubling, so the linear terms
        // come back twice as large and the constant term unchanged.
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(back.sh[ch * 4 + k], 2.0F * l1.sh[ch * 4 + k]);
        for (int k = 4; k < 9; ++k)
            EXPECT_EQ(l2.GetPtr(ch)[k], 0.0F);
    }
    EXPECT_EQ(l2.GetPtr(0)[3], 2.0F * l1.sh[1]); // x term
    SphericalHarmonicsL2 acc;
    acc.SetZero();
    acc.AddWeighted(l1, 0.5F);
    // L1 keeps y at index 2 of its four, L2 at index 1. The source value 7 is doubled, then halved
    // by the weight, so 7 is expected.
    EXPECT_EQ(acc.GetPtr(1)[1], l1.sh[4 + 2]); // 2 * y * 0.5
}
