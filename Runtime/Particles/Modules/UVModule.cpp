/*
 * Turns a particle's age and seed into a tile of a texture sheet and an optional mirroring.
 * SampledUVModule::From copies the settings and samples the curves, and the other methods then
 * read only that copy. SheetPosition gives one particle's place on the sheet, and Update does the
 * same for a range, four at a time. That place times the tile count is the frame value from which
 * texture coordinates are made. Random choices are drawn from the particle's seed, so they stay
 * the same as long as the seed does.
 */
#include "Runtime/Particles/Modules/UVModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Particles/ParticleLanes.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
// One salt for each random choice, so that one seed gives separate values for start frame, row and
// mirrors. The one-particle and the four-lane paths must use the same salts, and changing one
// changes the look of existing seeds.
enum : uint32_t
{
    kSaltFrameOverTime = 0x13740583u,
    kSaltStartFrame = 0x56B3DBB0u,
    kSaltRow = 0xAF502044u,
    kSaltFlipU = 693089735u,
    kSaltFlipV = 13945730u
};

// Just under 1, because a position of exactly 1 wraps to 0 in Fraction: on 16 tiles 0.9999 gives
// 15.9984, the last tile 15, while 1 would show tile 0.
const float kLastFrameScalar = 0.9999F;

// Floors instead of truncating, so negative values wrap upwards: -0.25 becomes 0.75.
float Fraction(float v)
{
    return v - std::floor(v);
}

// The corner slots of a quad: 0 (0, 1), 1 (1, 1), 2 (1, 0), 3 (0, 0).
ParticleQuadTexCoords MakePlain()
{
    static const float slots[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    ParticleQuadTexCoords plain;
    for (int k = 0; k < 4; ++k)
    {
        plain.uv[k][0] = plain.uv2[k][0] = slots[k][0];
        plain.uv[k][1] = plain.uv2[k][1] = slots[k][1];
        plain.uv2[k][2] = plain.uv2[k][3] = 0.0F;
    }
    return plain;
}
} // namespace

const ParticleQuadTexCoords& PlainParticleQuadTexCoords()
{
    // Built on the first call and shared afterwards; C++ runs the initialisation of a local static
    // once even when several threads arrive together.
    static const ParticleQuadTexCoords plain = MakePlain();
    return plain;
}

void UVModule::Reset()
{
    enabled = false;
    frameOverTime.minMaxState = kMMCCurve;
    frameOverTime.scalar = kLastFrameScalar;
    // A straight line over the life, which the scalar scales to end at 0.9999. Both keys need
    // slope 1, the slope of the line between them, for the segment to be straight.
    Keyframe line[2] = {Keyframe(0.0F, 0.0F), Keyframe(1.0F, 1.0F)};
    line[0].inSlope = line[0].outSlope = line[1].inSlope = line[1].outSlope = 1.0F;
    frameOverTime.maxCurve.Assign(line, line + 2);
    frameOverTime.minCurve.Assign(line, line + 2);
    // Has to follow the Assign calls, since the optimised form is derived from the keys.
    frameOverTime.RebuildOptimizedCurves();
    startFrame.scalar = 0.0F;
    tilesX = tilesY = 1;
    animationType = kSheetWholeSheet;
    rowIndex = 0;
    cycles = 1.0F;
    uvChannelMask = -1;
    flipU = flipV = 0.0F;
    randomRow = true;
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = tilesX <= 0 ? 1 : tilesX;
    tilesY = tilesY <= 0 ? 1 : tilesY;
    // Whole cycles; NaN and anything below one run once.
    cycles = cycles >= 1.0F ? std::trunc(std::min(cycles, 1e9F)) : 1.0F;
    // Relies on tilesY being raised to at least 1 above: with 0 the upper bound would be -1, below
    // the lower one, which std::clamp does not allow.
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    // NaN fails the comparison and becomes 0 together with the negatives; the flip shares below
    // work the same way.
    for (MinMaxCurve* curve : {&frameOverTime, &startFrame})
        curve->scalar = curve->scalar >= 0.0F ? std::min(curve->scalar, kLastFrameScalar) : 0.0F;
    flipU = flipU >= 0.0F ? std::min(flipU, 1.0F) : 0.0F;
    flipV = flipV >= 0.0F ? std::min(flipV, 1.0F) : 0.0F;
}

void SampledUVModule::From(const UVModule& module)
{
    // Tiles held to what the flag bits carry (12 each); a script's 0 or less as 1.
    tilesX = std::clamp(module.tilesX, 1, 0xFFF);
    // Even at 4095 by 4095 the product is 16769025, below 2^24, so totalFrames holds the tile
    // count exactly.
    tilesY = std::clamp(module.tilesY, 1, 0xFFF);
    channelMask = uint32_t(module.uvChannelMask) & 0xFu;
    // A sheet of 1 by 1 has nothing to choose from, so it counts as no sheet even with the module
    // enabled.
    sheet = module.enabled && channelMask != 0 && (tilesX > 1 || tilesY > 1);
    flip = module.enabled && channelMask != 0 && (module.flipU > 0.0F || module.flipV > 0.0F);
    totalFrames = float(tilesX * tilesY);
    invTilesX = 1.0F / float(tilesX);
    invTilesY = 1.0F / float(tilesY);
    animationType = module.animationType;
    rowIndex = std::clamp(module.rowIndex, 0, tilesY - 1);
    randomRow = module.randomRow;
    cycles = module.cycles;
    flipU = module.flipU;
    flipV = module.flipV;
    // Without a sheet the curves are left unsampled, so SheetPosition and Update give meaningful
    // values only while sheet is set.
    if (!sheet)
        return;
    frameOverTime.From(module.frameOverTime);
    startFrame.From(module.startFrame);
}

float SampledUVModule::SheetPosition(float agePercent, uint32_t seed) const
{
    const float f = frameOverTime.Evaluate(agePercent * 0.01F, ParticleRandomValue(seed, kSaltFrameOverTime));
    const float s = startFrame.Evaluate(0.0F, ParticleRandomValue(seed, kSaltStartFrame));
    // Start and cycles add up and wrap: start 0.25, 2 cycles and a curve value of 0.5 make 1.25,
    // which is position 0.25.
    const float v = Fraction(s + cycles * f);
    if (animationType != kSheetSingleRow)
        return v;
    // One row as a share of the sheet. On 4 by 4 tiles h is 0.25; a random value of 0.6 picks
    // floor(2.4) = 2, so o is 0.5. With v at 0.5 the result is 0.625, frame 10 of 16: row 2,
    // column 2.
    const float h = float(tilesX) / float(tilesX * tilesY);
    float o;
    if (randomRow)
        o = std::floor(ParticleRandomValue(seed, kSaltRow) * float(tilesY)) * h;
    else
        o = std::floor(float(tilesY) * (float(rowIndex) * h)) * h;
    // (h + o) - o is not shortened to h: rounding can make the two differ, and Update repeats
    // these operations to get the same bits.
    return o + ((h + o) - o) * v;
}

namespace
{
typedef uint32_t SheetUInt4 __attribute__((vector_size(16)));
typedef int32_t SheetInt4 __attribute__((vector_size(16)));

// ParticleRandomValue of four seeds with one salt.
ParticleFloat4 RandomLanes(SheetUInt4 seeds, uint32_t salt)
{
    // The mask leaves 23 bits, which a float holds exactly and which stay non-negative when reread
    // as signed for the conversion.
    const SheetUInt4 bits = ParticleRandomBits(seeds, salt) & 0x007FFFFFu;
    return __builtin_convertvector(SheetInt4(bits), ParticleFloat4) * (1.0F / 8388607.0F);
}

// std::floor of four values: below 2^23 in size truncated and stepped down where that is above;
// the rest (larger, NaN, either zero) are their own floor, so the sign of a zero is kept too.
ParticleFloat4 FloorLanes(ParticleFloat4 x)
{
    const ParticleFloat4 zero = SplatLanes(0.0F);
    const SheetInt4 small = (x > -8388608.0F) & (x < 8388608.0F) & (x != 0.0F);
    // Lanes out of range are replaced by 0 before the integer conversion, which has no defined
    // result for them, and the return puts the original back. In range, -1.5 truncates to -1, lies
    // below that and so steps down to -2.
    const ParticleFloat4 inRange = small ? x : zero;
    ParticleFloat4 whole = __builtin_convertvector(__builtin_convertvector(inRange, SheetInt4), ParticleFloat4);
    whole = whole > inRange ? whole - 1.0F : whole;
    return small ? whole : x;
}

// SampledSizeCurve::Evaluate of a sampled curve at four times with four random factors, bit for bit.
ParticleFloat4 SampledLanes(const SampledSizeCurve& curve, ParticleFloat4 t, ParticleFloat4 r)
{
    const ParticleFloat4 zero = SplatLanes(0.0F), one = SplatLanes(1.0F);
    // A NaN time fails t > zero and becomes 0, which keeps the table index valid.
    const ParticleFloat4 clamped = t > zero ? (one < t ? one : t) : zero;
    const ParticleFloat4 at = clamped * float(SampledSizeCurve::kSteps);
    SheetInt4 k = __builtin_convertvector(at, SheetInt4);
    // At time 1 the index would be kSteps and the read of k + 1 would go past the last entry. Held
    // to kSteps - 1, f becomes 1 and the blend ends on that last entry.
    k = k > int(SampledSizeCurve::kSteps) - 1 ? int(SampledSizeCurve::kSteps) - 1 : k;
    const ParticleFloat4 f = at - __builtin_convertvector(k, ParticleFloat4);
    ParticleFloat4 low0, low1, high0, high1;
    for (int lane = 0; lane < 4; ++lane)
    {
        low0[lane] = curve.low[k[lane]];
        low1[lane] = curve.low[k[lane] + 1];
        high0[lane] = curve.high[k[lane]];
        high1[lane] = curve.high[k[lane] + 1];
    }
    const ParticleFloat4 a = low0 + (low1 - low0) * f;
    const ParticleFloat4 b = high0 + (high1 - high0) * f;
    return a + (b - a) * r;
}
} // namespace

void SampledUVModule::Update(const ParticleSystemParticles& particles, size_t from, size_t to, float* positions) const
{
    if (from >= to)
        return;
    const float* age = particles.Float(kParticleAgePercent);
    const uint32_t* seeds = particles.Seeds();
    const bool constantFrame = frameOverTime.state == kMMCScalar;
    const bool constantStart = startFrame.state == kMMCScalar;
    const bool singleRow = animationType == kSheetSingleRow;
    // Nothing that differs between particles: one value for all of them.
    if (constantFrame && constantStart && !(singleRow && randomRow))
    {
        // Age and seed do not affect the result in these modes, so zeros are passed for both.
        std::fill(positions + from, positions + to, SheetPosition(0.0F, 0u));
        return;
    }
    // Limiting the head to the end of the range lets a range that stops before the next group
    // start be finished by the one-particle loop alone.
    const size_t start = std::min(GroupStart(from), to), end = GroupEnd(start, to);
    for (size_t i = from; i < start; ++i)
        positions[i] = SheetPosition(age[i], seeds[i]);

    // What SheetPosition works out the same for every particle: the start frame's two ends at time 0,
    // the row height and the fixed row.
    const float h = float(tilesX) / float(tilesX * tilesY);
    const float fixedRow = std::floor(float(tilesY) * (float(rowIndex) * h)) * h;
    const ParticleFloat4 height = SplatLanes(h), rows = SplatLanes(float(tilesY)), cycle = SplatLanes(cycles);
    const ParticleFloat4 fixedOffset = SplatLanes(fixedRow), fixedHeight = SplatLanes((h + fixedRow) - fixedRow);
    // The term times 0 looks idle but repeats the interpolation at time 0 step by step, so signed
    // zeros and infinities come out with the same bits.
    const float startLow = startFrame.low[0] + (startFrame.low[1] - startFrame.low[0]) * 0.0F;
    const float startHigh = startFrame.high[0] + (startFrame.high[1] - startFrame.high[0]) * 0.0F;
    const ParticleFloat4 startA = SplatLanes(startLow), startSpan = SplatLanes(startHigh - startLow);
    for (size_t i = start; i < end; i += 4)
    {
        SheetUInt4 seed;
        memcpy(&seed, seeds + i, sizeof(seed));
        const ParticleFloat4 f = constantFrame ? SplatLanes(frameOverTime.scalar)
                                               : SampledLanes(frameOverTime, LoadLanes(age + i) * 0.01F,
                                                              RandomLanes(seed, kSaltFrameOverTime));
        // The start frame is read at time 0 whatever the age, so only the random factor differs
        // between particles.
        const ParticleFloat4 s =
            constantStart ? SplatLanes(startFrame.scalar) : startA + startSpan * RandomLanes(seed, kSaltStartFrame);
        ParticleFloat4 v = s + cycle * f;
        v = v - FloorLanes(v);
        if (singleRow && randomRow)
        {
            const ParticleFloat4 o = FloorLanes(RandomLanes(seed, kSaltRow) * rows) * height;
            v = o + ((height + o) - o) * v;
        }
        else if (singleRow)
            v = fixedOffset + fixedHeight * v;
        memcpy(positions + i, &v, sizeof(v));
    }
    for (size_t i = end; i < to; ++i)
        positions[i] = SheetPosition(age[i], seeds[i]);
}

void SampledUVModule::MapToFrame(float f, float& u, float& v) const
{
    // A frame value that is not a number, or off the sheet, reads its nearest tile.
    const int frame = f > 0.0F ? int(std::min(f, totalFrames - 1.0F)) : 0;
    // On 4 by 2 tiles f = 5.3 is frame 5, so row 1, column 1; (0.5, 0.5) then maps to u = 0.125 +
    // 0.25 = 0.375 and v = 0.25 + 0.5 - 0.5 = 0.25. Rows count downwards while v grows upwards,
    // hence the subtraction.
    const int row = frame / tilesX, column = frame - row * tilesX;
    u = u * invTilesX + float(column) * invTilesX;
    v = v * invTilesY + (1.0F - invTilesY) - float(row) * invTilesY;
}

void SampledUVModule::TexCoords(float agePercent, uint32_t seed, ParticleQuadTexCoords& out) const
{
    ParticleQuadTexCoords slots = PlainParticleQuadTexCoords();
    if (sheet)
    {
        const float v = SheetPosition(agePercent, seed) * totalFrames;
        const float frame = std::floor(v);
        // The corners must come in the slot order of MakePlain, because the mirror tables below
        // serve plain and tiled slots alike.
        const auto tile = [this](float f, float uv[4][2])
        {
            const float row = std::floor(f / float(tilesX));
            const float left = (f - float(tilesX) * row) * invTilesX;
            const float bottom = (1.0F - invTilesY) - row * invTilesY;
            const float corners[4][2] = {{left, bottom + invTilesY},
                                         {left + invTilesX, bottom + invTilesY},
                                         {left + invTilesX, bottom},
                                         {left, bottom}};
            for (int k = 0; k < 4; ++k)
            {
                uv[k][0] = corners[k][0];
                uv[k][1] = corners[k][1];
            }
        };
        if (channelMask & 1u)
            tile(frame, slots.uv);
        if (channelMask & 2u)
        {
            float next[4][2];
            tile(frame + 1.0F, next);
            for (int k = 0; k < 4; ++k)
            {
                slots.uv2[k][0] = next[k][0];
                slots.uv2[k][1] = next[k][1];
                // With v at 5.25 the first set shows tile 5, the second tile 6, and the blend is
                // 0.25.
                slots.uv2[k][2] = v - frame;
                slots.uv2[k][3] = v;
            }
        }
    }
    // The corner-to-slot table of the mirrors: U swaps left and right, V top and bottom.
    int table[4] = {0, 1, 2, 3};
    if (flip)
    {
        const bool u = ParticleRandomValue(seed, kSaltFlipU) < flipU;
        const bool w = ParticleRandomValue(seed, kSaltFlipV) < flipV;
        static const int tables[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
        // Both mirrors give index 1 + 2 = 3, so corner 0 takes slot 2, the opposite one. Swapping
        // slots after the tile is chosen mirrors the picture within its tile and not across the
        // sheet.
        std::copy(tables[(u ? 1 : 0) + (w ? 2 : 0)], tables[(u ? 1 : 0) + (w ? 2 : 0)] + 4, table);
    }
    for (int k = 0; k < 4; ++k)
    {
        std::copy(slots.uv[table[k]], slots.uv[table[k]] + 2, out.uv[k]);
        std::copy(slots.uv2[table[k]], slots.uv2[table[k]] + 4, out.uv2[k]);
    }
}
