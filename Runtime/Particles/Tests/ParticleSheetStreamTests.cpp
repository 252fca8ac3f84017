// The per-particle random values the texture sheet draws: each of its uses (frame over time, start
// frame, random row) reads its own stream, the same at every age of the particle, and the start frame
// only its value at the particle's birth.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// Only the keys of both curves are set here. The caller still has to set the mode and scalar and
// rebuild the optimized curves.
void SetLine(MinMaxCurve& curve, float from, float to)
{
    Keyframe line[2] = {Keyframe(0.0F, from), Keyframe(1.0F, to)};
    // The keys are one unit of time apart, so to - from is the slope of the straight line; with it
    // at both ends the curve doesn't ease in or out.
    line[0].inSlope = line[0].outSlope = line[1].inSlope = line[1].outSlope = to - from;
    curve.maxCurve.Assign(line, line + 2);
    curve.minCurve.Assign(line, line + 2);
}

// Each constant is a curve of one key, and a scalar of 1 leaves both unscaled. The rebuild comes
// last, once both curves have their keys.
void SetTwoConstants(MinMaxCurve& curve, float low, float high)
{
    curve.minMaxState = kMMCTwoConstants;
    curve.scalar = 1.0F;
    Keyframe lowKey(0.0F, low), highKey(0.0F, high);
    curve.minCurve.Assign(&lowKey, &lowKey + 1);
    curve.maxCurve.Assign(&highKey, &highKey + 1);
    curve.RebuildOptimizedCurves();
}

// 1.25 gives 0.25, and -0.25 gives 0.75.
float Fraction(float v)
{
    return v - std::floor(v);
}
} // namespace

TEST(ParticleSheetStreams, EachUseReadsItsOwnStreamTheSameAtEveryAge)
{
    const uint32_t kFrameOverTime = 0x13740583u, kStartFrame = 0x56B3DBB0u, kRow = 0xAF502044u;
    struct Case
    {
        // More than a label: the last check searches it for "curve" to decide that no seed may
        // differ, so a random case must not have that word in its name.
        const char* name;
        // Lambdas convert to these pointers only while they capture nothing; they can use the
        // salts above because those are constants.
        void (*setUp)(UVModule&);
        float (*expected)(uint32_t seed);
    } cases[] = {
        {"random row, no motion",
         [](UVModule& m)
         {
             m.animationType = kSheetSingleRow;
             m.randomRow = true;
             // With no motion only the row's offset is left: a draw of 0.6 picks row 2 of 4, and 2
             // * 5/20 is 0.5.
             m.frameOverTime.minMaxState = kMMCScalar;
             m.frameOverTime.scalar = 0.0F;
         },
         [](uint32_t seed) { return std::floor(ParticleRandomValue(seed, kRow) * 4.0F) * (5.0F / 20.0F); }},
        {"start frame between two constants",
         [](UVModule& m)
         {
             m.frameOverTime.minMaxState = kMMCScalar;
             m.frameOverTime.scalar = 0.0F;
             SetTwoConstants(m.startFrame, 0.1F, 0.6F);
         },
         [](uint32_t seed) { return Fraction(0.1F + ParticleRandomValue(seed, kStartFrame) * 0.5F); }},
        {"frame between two constants", [](UVModule& m) { SetTwoConstants(m.frameOverTime, 0.2F, 0.7F); },
         [](uint32_t seed) { return 0.2F + ParticleRandomValue(seed, kFrameOverTime) * 0.5F; }},
        {"start frame as a curve reads its first value",
         [](UVModule& m)
         {
             m.frameOverTime.minMaxState = kMMCScalar;
             m.frameOverTime.scalar = 0.0F;
             m.startFrame.minMaxState = kMMCCurve;
             m.startFrame.scalar = 1.0F;
             // A read at the particle's age would give about 0.794 at 99 percent, far from the
             // expected 0.2.
             SetLine(m.startFrame, 0.2F, 0.8F);
             m.startFrame.RebuildOptimizedCurves();
         },
         [](uint32_t) { return 0.2F; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UVModule module;
        module.enabled = true;
        // The random row's expected value has this 5 by 4 grid written into it; change them
        // together.
        module.tilesX = 5;
        module.tilesY = 4;
        c.setUp(module);
        SampledUVModule sampled;
        // Comes after setUp, so that it reads the case's finished settings.
        sampled.From(module);
        ASSERT_TRUE(sampled.sheet);
        float first = 0.0F;
        int differing = 0;
        // Seed 0 has to stay first, since the others are compared with its value.
        for (uint32_t seed : {0u, 1u, 77u, 123456u, 0x80000000u, 0xFFFFFFFFu})
        {
            const float want = c.expected(seed);
            for (float age : {0.0F, 40.0F, 99.0F})
                EXPECT_NEAR(want, sampled.SheetPosition(age, seed), 1e-4F) << seed << " at " << age;
            if (seed == 0u)
                first = want;
            else if (std::fabs(want - first) > 1e-4F)
                ++differing;
        }
        // The random cases vary between particles; the curve's first value does not.
        EXPECT_EQ(std::string(c.name).find("curve") != std::string::npos, differing == 0);
    }
}

// One value per particle and stream: the same whenever it is drawn, within [0, 1), and another
// stream (another salt) gives another value.
TEST(ParticleSheetStreams, StreamValuesRepeatPerParticleAndDifferBetweenStreams)
{
    const uint32_t salts[] = {0x13740583u, 0x56B3DBB0u, 0xAF502044u, kParticleSaltTrailLifetime,
                              kParticleSaltTrailRatio};
    int same = 0, total = 0;
    // 286 seeds with 10 pairs of salts make 2860 comparisons, so fewer than 28 may match.
    for (uint32_t seed = 0; seed < 2000; seed += 7)
        for (size_t a = 0; a < std::size(salts); ++a)
        {
            const float value = ParticleRandomValue(seed, salts[a]);
            EXPECT_GE(value, 0.0F);
            EXPECT_LT(value, 1.0F);
            EXPECT_EQ(value, ParticleRandomValue(seed, salts[a]));
            // Starting at a + 1 counts each pair once.
            for (size_t b = a + 1; b < std::size(salts); ++b, ++total)
                same += value == ParticleRandomValue(seed, salts[b]) ? 1 : 0;
        }
    EXPECT_LT(same, total / 100) << "streams of one particle must be apart";
}
