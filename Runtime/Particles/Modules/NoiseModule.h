#pragma once
// Noise: every update adds to the particles' animated velocity the curl of a vector potential whose
// three components are fractal gradient noise around each particle, so particles swirl without
// bunching up. The field scrolls through space at the scroll speed, its strength follows the
// particle's age, and remap curves may reshape it. Update runs in the system's update job; it spreads
// the range over noise jobs of about 500 particles and waits for them. Only Update moves the scroll.
#include <cstddef>
#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class Texture2D;
struct ColorRGBAf;
struct ParticleSystemReadOnlyState;

// The gradient noise samples: each gives the partial derivatives along its first and second
// coordinate (one dimension: the derivative and 0), never the noise value.
struct NoiseDerivatives
{
    float first;
    float second;
};
NoiseDerivatives SampleNoise1D(float x, float frequency);
NoiseDerivatives Perlin2D(float x, float y, float frequency);
NoiseDerivatives Perlin3D(float x, float y, float z, float frequency);

// One noise job's particles.
struct NoiseSlice
{
    size_t begin;
    size_t end;
};

struct NoiseModule : ParticleSystemModule
{
    NoiseModule() { Reset(); }
    static const char* GetTypeString() { return "NoiseModule"; }

    void Reset();
    // The stored form's limits; the curves' scalars within +-100000.
    void CheckConsistency();
    void AwakeFromLoad() { scrollOffset = 0.0F; }
    void ResetScroll() { scrollOffset = 0.0F; }

    // Moves the scroll by the scroll speed at the cycle time t times dt[0], then adds the field to the
    // animated velocity of the particles [from, to), from a group start.
    void Update(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles, size_t from, size_t to,
                float t, const float dt[4]);

    // Draws the field of the present settings into the texture's image (its whole size, grey, one
    // vertical strip per axis with separate axes) and applies it. A quality outside 0 to 2 is logged
    // and the texture keeps its previous contents. Not part of the particle update.
    void GeneratePreviewTexture(Texture2D* texture) const;
    // The same image into width x height pixels, row by row; false (logged, nothing written) for a
    // quality outside 0 to 2.
    bool GeneratePreviewPixels(size_t width, size_t height, ColorRGBAf* pixels) const;

    // The jobs' ranges: ceil(n / 500) slices of ceil(n / jobs) rounded up to a multiple of 4. Writes
    // at most capacity of them; returns how many there are.
    static size_t SplitRange(size_t from, size_t to, NoiseSlice* slices, size_t capacity);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(strength, "strength");
        transfer.Transfer(strengthY, "strengthY");
        transfer.Transfer(strengthZ, "strengthZ");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(frequency, "frequency");
        transfer.Transfer(damping, "damping");
        transfer.Align();
        transfer.Transfer(octaves, "octaves");
        transfer.Transfer(octaveMultiplier, "octaveMultiplier");
        transfer.Transfer(octaveScale, "octaveScale");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(scrollSpeed, "scrollSpeed");
        transfer.Transfer(remap, "remap");
        transfer.Transfer(remapY, "remapY");
        transfer.Transfer(remapZ, "remapZ");
        transfer.Transfer(remapEnabled, "remapEnabled");
    }

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    float frequency = 0.5F;
    bool separateAxes = false;
    bool damping = true;
    int32_t octaves = 1;
    float octaveMultiplier = 0.5F;
    float octaveScale = 2.0F;
    int32_t quality = 2;
    MinMaxCurve scrollSpeed;
    // Not stored: how far the field has scrolled.
    float scrollOffset = 0.0F;
    // Not stored: a quality out of range (a script's value) was reported; it is reported again only
    // after a good one has been seen.
    bool reportedBadQuality = false;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled = false;

private:
    void CalculateNoise(ParticleSystemParticles& particles, const ParticleSystemReadOnlyState& ro, size_t from,
                        size_t to) const;
};
