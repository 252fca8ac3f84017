#include "Runtime/Particles/Modules/UVModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleSystemRandom.h"

namespace
{
enum : uint32_t
{
    kSaltFrameOverTime = 0x13740583u,
    kSaltStartFrame = 0x56B3DBB0u,
    kSaltRow = 0xAF502044u,
    kSaltFlipU = 693089735u,
    kSaltFlipV = 13945730u
};

const float kLastFrameScalar = 0.9999F;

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
    static const ParticleQuadTexCoords plain = MakePlain();
    return plain;
}

void UVModule::Reset()
{
    enabled = false;
    frameOverTime.minMaxState = kMMCCurve;
    frameOverTime.scalar = kLastFrameScalar;
    Keyframe line[2] = {Keyframe(0.0F, 0.0F), Keyframe(1.0F, 1.0F)};
    line[0].inSlope = line[0].outSlope = line[1].inSlope = line[1].outSlope = 1.0F;
    frameOverTime.maxCurve.Assign(line, line + 2);
    frameOverTime.minCurve.Assign(line, line + 2);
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
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    for (MinMaxCurve* curve : {&frameOverTime, &startFrame})
        curve->scalar = curve->scalar >= 0.0F ? std::min(curve->scalar, kLastFrameScalar) : 0.0F;
    flipU = flipU >= 0.0F ? std::min(flipU, 1.0F) : 0.0F;
    flipV = flipV >= 0.0F ? std::min(flipV, 1.0F) : 0.0F;
}

void SampledUVModule::From(const UVModule& module)
{
    // Tiles held to what the flag bits carry (12 each); a script's 0 or less as 1.
    tilesX = std::clamp(module.tilesX, 1, 0xFFF);
    tilesY = std::clamp(module.tilesY, 1, 0xFFF);
    channelMask = uint32_t(module.uvChannelMask) & 0xFu;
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
    if (!sheet)
        return;
    frameOverTime.From(module.frameOverTime);
    startFrame.From(module.startFrame);
}

float SampledUVModule::SheetPosition(float agePercent, uint32_t seed) const
{
    const float f = frameOverTime.Evaluate(agePercent * 0.01F, ParticleRandomValue(seed, kSaltFrameOverTime));
    const float s = startFrame.Evaluate(0.0F, ParticleRandomValue(seed, kSaltStartFrame));
    const float v = Fraction(s + cycles * f);
    if (animationType != kSheetSingleRow)
        return v;
    const float h = float(tilesX) / float(tilesX * tilesY);
    float o;
    if (randomRow)
        o = std::floor(ParticleRandomValue(seed, kSaltRow) * float(tilesY)) * h;
    else
        o = std::floor(float(tilesY) * (float(rowIndex) * h)) * h;
    return o + ((h + o) - o) * v;
}

void SampledUVModule::MapToFrame(float f, float& u, float& v) const
{
    // A frame value that is not a number, or off the sheet, reads its nearest tile.
    const int frame = f > 0.0F ? int(std::min(f, totalFrames - 1.0F)) : 0;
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
        std::copy(tables[(u ? 1 : 0) + (w ? 2 : 0)], tables[(u ? 1 : 0) + (w ? 2 : 0)] + 4, table);
    }
    for (int k = 0; k < 4; ++k)
    {
        std::copy(slots.uv[table[k]], slots.uv[table[k]] + 2, out.uv[k]);
        std::copy(slots.uv2[table[k]], slots.uv2[table[k]] + 4, out.uv2[k]);
    }
}
