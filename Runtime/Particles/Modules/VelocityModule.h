#pragma once
// Velocity over lifetime: three curves of the particle's normalised age give a velocity (in the
// simulation space, or in world space) that is added to the particles' animated velocity in every
// step, so that it moves them without being kept. Update runs in the system's update job and only
// reads the module.
#include <cstddef>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class MinMaxAABB;
class Matrix4x4f;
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
    // Whether every curve has a closed-form integral (constants, or curves of cubic segments).
    bool SupportsProcedural() const;
    // Closed form: moves every live particle by the velocity integrated over its age, and sets its
    // animated velocity to the velocity at that age, as a step would have left it. False (nothing
    // changed) when a curve has no closed form.
    bool UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                          ParticleSystemParticles& particles) const;
    // The box of every displacement a particle can gain in a life of at most maxLifetime seconds;
    // worldToSimulation turns world-space curves into the system's space.
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& worldToSimulation, float maxLifetime) const;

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
