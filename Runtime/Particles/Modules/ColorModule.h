#pragma once
// Colour over lifetime: each particle's colour is multiplied by a colour setting taken at the
// particle's normalised age. Drawing applies it (the geometry jobs, on a copy of the module); the
// stored particle colours never change. Reading is safe from any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;

// The streams the colour modules read for a run of count particles, one entry a particle: ages in
// percent of the life, seeds, and velocity plus animated velocity (animated null: the velocity
// holds the sum). A run may point into a storage or at a job's gathered copy.
struct ParticleColourRun
{
    const float* ages = nullptr;
    const uint32_t* seeds = nullptr;
    const float* velocity[3] = {};
    const float* animated[3] = {};
    size_t count = 0;

    // Particles from ... from + count of a storage.
    static ParticleColourRun Of(const ParticleSystemParticles& particles, size_t from, size_t count);
};

struct ColorModule : ParticleSystemModule
{
    ColorModule() { Reset(); }
    static const char* GetTypeString() { return "ColorModule"; }

    void Reset()
    {
        enabled = false;
        gradient.minMaxState = kMMGGradient;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    // colour x the module colour of a particle of that age (percent of its life) and seed, rounded to
    // nearest per channel, as drawing tints whole storages.
    ColorRGBA32 Tint(ColorRGBA32 colour, float agePercent, uint32_t seed) const;
    // The same for one particle record (a script's current colour, a light): floor((g + 1) c / 256),
    // which can end one below Tint's result (c 1, g 128 gives 0).
    ColorRGBA32 TintSingle(ColorRGBA32 colour, float agePercent, uint32_t seed) const;
    // Tints colours[i] for every particle of the storage.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colours) const;
    // Tints colours[i] for particle i of the run, with the bytes Tint gives each.
    void Update(const ParticleColourRun& run, ColorRGBA32* colours) const;

    MinMaxGradient gradient;
};

// Colour by speed: each particle's colour is multiplied by the colour setting taken at its speed
// (velocity plus animated velocity) mapped from range onto the setting's time. Like colour over
// lifetime it acts only when drawing.
struct ColorBySpeedModule : ParticleSystemModule
{
    ColorBySpeedModule() { Reset(); }
    static const char* GetTypeString() { return "ColorBySpeedModule"; }

    void Reset()
    {
        enabled = false;
        gradient.minMaxState = kMMGGradient;
        range = Vector2f(0.0F, 1.0F);
    }
    // The range's start lies below its end by at least 0.001 (the end is never moved).
    void CheckConsistency()
    {
        if (!(range.x <= range.y - 0.001F))
            range.x = range.y - 0.001F;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range");
    }

    // colour x the module colour of a particle of that speed and seed, rounded as ColorModule::Tint
    // and TintSingle round.
    ColorRGBA32 Tint(ColorRGBA32 colour, float speed, uint32_t seed) const;
    ColorRGBA32 TintSingle(ColorRGBA32 colour, float speed, uint32_t seed) const;
    // Tints colours[i] for every particle of the storage.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colours) const;
    // Tints colours[i] for particle i of the run, with the bytes Tint gives each.
    void Update(const ParticleColourRun& run, ColorRGBA32* colours) const;
    // The gradient time of a speed: range.x to 0, range.y to 1, clamped. A range of no width (a
    // setter writes past the load's check) is a step at range.y: slower 0, as fast or faster 1.
    float SpeedTime(float speed) const;

    MinMaxGradient gradient;
    Vector2f range = Vector2f(0.0F, 1.0F);
};
