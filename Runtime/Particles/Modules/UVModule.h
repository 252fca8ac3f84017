#pragma once
// Texture sheet animation: particles show one tile of a sheet of tilesX by tilesY tiles, chosen by
// a position along the sheet from a start frame and a frame-over-age curve run some cycles over the
// life (or within one row, fixed or random per particle); a share of the particles is mirrored.
// Drawing reads a fixed-size sampled copy that the geometry job owns; the particles never change.
#include <cstddef>
#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"

class ParticleSystemParticles;

enum ParticleSheetAnimationType
{
    kSheetWholeSheet = 0,
    kSheetSingleRow = 1
};

struct UVModule : ParticleSystemModule
{
    UVModule() { Reset(); }
    static const char* GetTypeString() { return "UVModule"; }

    void Reset();
    // Tiles at least 1, whole cycles at least 1, the row on the sheet, curve scalars and flip
    // shares into their ranges.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(startFrame, "startFrame");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(uvChannelMask, "uvChannelMask");
        transfer.Transfer(flipU, "flipU");
        transfer.Transfer(flipV, "flipV");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int tilesX = 1;
    int tilesY = 1;
    int animationType = kSheetWholeSheet;
    int rowIndex = 0;
    float cycles = 1.0F;
    int uvChannelMask = -1;
    float flipU = 0.0F;
    float flipV = 0.0F;
    bool randomRow = true;
};

// The corners' texture coordinates of one quad: the first set, and the second (the next frame's
// coordinates, the blend towards it and the raw frame number).
struct ParticleQuadTexCoords
{
    float uv[4][2];
    float uv2[4][4];
};

// The module as a geometry job reads it.
struct SampledUVModule
{
    void From(const UVModule& module);
    // Whether any quad differs from the plain corners (a sheet position or a mirror in use).
    bool Active() const { return sheet || flip; }
    // The position on the sheet, 0 ... 1, of a particle of that age and seed.
    float SheetPosition(float agePercent, uint32_t seed) const;
    // SheetPosition of particles [from, to) into positions[from, to), bit for bit, the curves' and
    // the row's modes chosen once a call and four particles at a time: inputs that are the same for
    // every particle are worked out once. Reads the ages and seeds only; any thread.
    void Update(const ParticleSystemParticles& particles, size_t from, size_t to, float* positions) const;
    // The corners' coordinates of a particle: its tile (in the channels of the mask) and mirrors.
    void TexCoords(float agePercent, uint32_t seed, ParticleQuadTexCoords& out) const;
    // A mesh texture coordinate (u, v) mapped into the tile of frame value f (sheet position times
    // the tile count): frame 0 the top left tile, then left to right and downwards.
    void MapToFrame(float f, float& u, float& v) const;

    // A sheet position per particle (some channel animated, more than one tile), and mirroring.
    bool sheet = false;
    bool flip = false;
    uint32_t channelMask = 0;
    int tilesX = 1, tilesY = 1;
    float totalFrames = 1.0F, invTilesX = 1.0F, invTilesY = 1.0F;
    int animationType = kSheetWholeSheet;
    int rowIndex = 0;
    bool randomRow = true;
    float cycles = 1.0F;
    float flipU = 0.0F, flipV = 0.0F;
    SampledSizeCurve frameOverTime;
    SampledSizeCurve startFrame;
};

// The corners of a quad without sheet or mirror.
const ParticleQuadTexCoords& PlainParticleQuadTexCoords();
