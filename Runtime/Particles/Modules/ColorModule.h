#pragma once
// Colour over lifetime: each particle's colour is multiplied by a colour setting taken at the
// particle's normalised age. Drawing applies it (the geometry jobs, on a copy of the module); the
// stored particle colours never change. Reading is safe from any thread.
#include <cstddef>
#include <cstdint>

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
