#pragma once
// Velocity over lifetime: three curves of the particle's normalised age give a velocity (in the
// simulation space, or in world space) that is added to the particles' animated velocity in every
// step, so that it moves them without being kept. Update runs in the system's update job and only
// reads the module.
#include <cstddef>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

struct VelocityModule : ParticleSystemModule
{
    VelocityModule() { Reset(); }
    static const char* GetTypeString() { return "VelocityModule"; }

    // The three multipliers 0, their modes left as they are.
    void Reset();

    // Adds the velocity at each particle's age to the animated velocity of [from, to).
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t from, size_t to) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
};
