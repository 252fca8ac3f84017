// The texture sheet's positions of a range of particles at once: the same bits as one particle at a
// time in every mode of the curves and the rows, over ranges that start and end inside groups of
// four, with ages out of range or not numbers and positions that fall on either side of zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// Fills the scalar and both key sets whatever the state, so the state alone decides which of them
// count. The rebuild comes last, once the state, scalar and keys are in place.
void SetCurve(MinMaxCurve& curve, int state, float scalar, float lowFrom, float lowTo, float highFrom, float highTo)
{
    Keyframe low[3] = {Keyframe(0.0F, lowFrom), Keyframe(0.3F, 0.5F * (lowFrom + lowTo) + 0.2F), Keyframe(1.0F, lowTo)};
    Keyframe high[3] = {Keyframe(0.0F, highFrom), Keyframe(0.6F, 0.5F * (highFrom + highTo) - 0.1F),
                        Keyframe(1.0F, highTo)};
    // Sloped tangents bend the segments, so the comparison runs over real cubics and not only flat
    // or straight pieces.
    low[1].inSlope = low[1].outSlope = 1.5F;
    high[0].outSlope = -2.0F;
    curve.minMaxState = int16_t(state);
    curve.scalar = scalar;
    curve.minCurve.Assign(low, low + 3);
    curve.maxCurve.Assign(high, high + 3);
    curve.RebuildOptimizedCurves();
}

// Comparing bits tells -0 from 0, which == treats as equal, and lets a NaN match an identical NaN,
// which == does not. memcpy reads them without breaking the aliasing rules.
uint32_t Bits(float v)
{
    uint32_t b;
    memcpy(&b, &v, sizeof(b));
    return b;
}

struct Particles
{
    ParticleSystemParticles storage;
    explicit Particles(size_t count)
    {
        // Aborts because a fatal gtest assertion cannot be used in a constructor, and the writes
        // below need the storage.
        if (!storage.array_reserve(count) || !storage.array_resize(count))
            abort();
        float* age = storage.Float(kParticleAgePercent);
        uint32_t* seeds = storage.Seeds();
        // Ages over the life and past both ends, and not a number, in no order.
        const float odd[] = {0.0F, 100.0F, -5.0F, 150.0F, std::numeric_limits<float>::quiet_NaN(), 99.999F};
        // Particles 3, 10, 17 and so on take the odd ages in turn: 31 gets the NaN and 45 starts
        // again at 0. As 7 and 4 share no factor, these particles move through the lanes of a
        // group: 3, 2, 1, 0.
        for (size_t i = 0; i < count; ++i)
        {
            // Multiplying by an odd number modulo 2^32 maps different indices to different values,
            // so no two particles share a seed.
            seeds[i] = uint32_t(i) * 2654435761u + 17u;
            age[i] = i % 7 == 3 ? odd[(i / 7) % 6] : 100.0F * ParticleRandomValue(uint32_t(i), 0x5EEDu);
        }
    }
};
} // namespace

// Each case fills a module, and the batch Update is held against SheetPosition called for one
// particle at a time, so the single form is the reference for the batch.
TEST(ParticleSheetBatch, ARangeGetsTheBitsOfEachParticleInEveryModeAndNothingOutsideItChanges)
{
    struct Case
    {
        const char* name;
        int frameState;
        float frameScalar;
        int startState;
        float startScalar;
        int animationType;
        bool randomRow;
        int tilesX, tilesY, rowIndex;
        float cycles;
    } cases[] = {
        {"whole sheet, constant frame and start", kMMCScalar, 0.3F, kMMCScalar, 0.25F, kSheetWholeSheet, true, 4, 4, 0,
         3},
        {"whole sheet, frame curve", kMMCCurve, 0.9999F, kMMCScalar, 0.1F, kSheetWholeSheet, true, 4, 2, 0, 2},
        {"whole sheet, frame between curves, start between constants", kMMCTwoCurves, 0.9F, kMMCTwoConstants, 1.0F,
         kSheetWholeSheet, true, 3, 5, 0, 1},
        {"whole sheet, constant frame, start between curves", kMMCScalar, 0.6F, kMMCTwoCurves, 0.8F, kSheetWholeSheet,
         false, 2, 2, 0, 4},
        {"whole sheet, frame between constants", kMMCTwoConstants, 1.0F, kMMCCurve, 0.5F, kSheetWholeSheet, true, 8, 8,
         0, 5},
        {"random row, constant frame and start", kMMCScalar, 0.4F, kMMCScalar, 0.0F, kSheetSingleRow, true, 4, 4, 0, 1},
        {"random row, frame between curves", kMMCTwoCurves, 0.9999F, kMMCScalar, 0.2F, kSheetSingleRow, true, 5, 3, 0,
         2},
        {"random row, both curves", kMMCCurve, 0.7F, kMMCTwoCurves, 0.9F, kSheetSingleRow, true, 7, 9, 0, 3},
        {"fixed row, constant frame and start", kMMCScalar, 0.5F, kMMCScalar, 0.3F, kSheetSingleRow, false, 4, 4, 2, 1},
        {"fixed row, frame curve", kMMCCurve, 0.9999F, kMMCScalar, 0.0F, kSheetSingleRow, false, 3, 7, 5, 2},
        {"fixed row, start between constants", kMMCScalar, 0.2F, kMMCTwoConstants, 1.0F, kSheetSingleRow, false, 6, 3,
         1, 1},
        // Written past the consistency check: negative sums (their floor below them), a negative zero
        // start, and a cycle count so large that every sum is a whole number already.
        {"negative curves", kMMCTwoCurves, -1.7F, kMMCScalar, -0.0F, kSheetWholeSheet, true, 4, 4, 0, 3},
        {"negative zero sums", kMMCScalar, -0.0F, kMMCScalar, -0.0F, kSheetSingleRow, true, 2, 4, 0, 1},
        {"huge cycles", kMMCTwoCurves, 0.9F, kMMCTwoConstants, 0.5F, kSheetSingleRow, true, 4, 4, 0, 1e9F},
    };
    // 1031 is 4 * 257 + 3, so the full range ends with three particles left over after the last
    // whole group.
    constexpr size_t kCount = 1031;
    const Particles particles(kCount);
    const struct
    {
        // Half open. The ranges include a whole aligned group (8 to 12), a pair inside one group
        // (5 to 7), a single particle (3 to 4) and an empty range (6 to 6), which must write
        // nothing.
        size_t from, to;
    } ranges[] = {{0, kCount}, {1, 1030}, {5, 7}, {6, 6}, {8, 12}, {3, 4}, {512, 1031}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UVModule module;
        module.enabled = true;
        // The keys run from -0.2 to 1.3 here and down to -0.3 in the start curve, so they go
        // outside the range 0 to 1 on both sides.
        SetCurve(module.frameOverTime, c.frameState, c.frameScalar, -0.2F, 0.8F, 0.1F, 1.3F);
        SetCurve(module.startFrame, c.startState, c.startScalar, 0.05F, 0.7F, 0.4F, -0.3F);
        module.animationType = c.animationType;
        module.randomRow = c.randomRow;
        module.tilesX = c.tilesX;
        module.tilesY = c.tilesY;
        module.rowIndex = c.rowIndex;
        module.cycles = c.cycles;
        SampledUVModule sampled;
        // Taken from the module after its last field is set, as both forms under comparison read
        // this one sampled copy.
        sampled.From(module);
        ASSERT_TRUE(sampled.sheet);

        const float* age = particles.storage.Float(kParticleAgePercent);
        const uint32_t* seeds = particles.storage.Seeds();
        std::vector<uint32_t> distinct;
        for (const auto& range : ranges)
        {
            SCOPED_TRACE(testing::Message() << "[" << range.from << ", " << range.to << ")");
            const float kUntouched = 12345.0F;
            // One element more than there are particles, to catch a write just past the end of the
            // full range.
            std::vector<float> positions(kCount + 1, kUntouched);
            // The output is indexed by particle and not from the start of the range: for 5 to 7,
            // entries 5 and 6 are written.
            sampled.Update(particles.storage, range.from, range.to, positions.data());
            int wrong = 0;
            for (size_t i = 0; i <= kCount; ++i)
            {
                const bool inside = i >= range.from && i < range.to;
                const float want = inside ? sampled.SheetPosition(age[i], seeds[i]) : kUntouched;
                // The counter goes up for each mismatch, but only the first three are printed; the
                // check after the loop reports the total.
                if (Bits(want) != Bits(positions[i]) && ++wrong <= 3)
                    ADD_FAILURE() << "particle " << i << " at age " << age[i] << ": " << positions[i] << " not "
                                  << want;
                if (inside && distinct.size() < 3 &&
                    std::find(distinct.begin(), distinct.end(), Bits(want)) == distinct.end())
                    distinct.push_back(Bits(want));
            }
            EXPECT_EQ(0, wrong);
        }
        // The cases whose particles differ show it (the table does not test one value everywhere).
        const bool varies = c.frameState != kMMCScalar || c.startState != kMMCScalar ||
                            (c.animationType == kSheetSingleRow && c.randomRow);
        // Three different values are enough to show variation, and a constant case must give
        // exactly one over all ranges. Where the random row is the only source of variation the
        // sheet has four rows, enough to reach three.
        EXPECT_EQ(varies ? 3u : 1u, distinct.size());
    }
}
