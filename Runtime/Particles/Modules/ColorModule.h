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
    // nearest per channel.
    ColorRGBA32 Tint(ColorRGBA32 colour, float agePercent, uint32_t seed) const;
    // Tints colours[i] for every particle of the storage.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colours) const;

    MinMaxGradient gradient;
};

// Colour by speed: the settings scripts read and write (the colour, the speeds that map onto its
// start and end). Only its flag is stored, and it does not act on the particles yet.
struct ColorBySpeedModule : ParticleSystemModule
{
    ColorBySpeedModule() { Reset(); }
    static const char* GetTypeString() { return "ColorBySpeedModule"; }

    void Reset()
    {
        enabled = false;
        gradient = MinMaxGradient();
        gradient.minMaxState = kMMGGradient;
        range = Vector2f(0.0F, 1.0F);
    }

    MinMaxGradient gradient;
    Vector2f range = Vector2f(0.0F, 1.0F);
};
