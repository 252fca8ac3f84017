#pragma once
// External forces: the scene's wind zones push particles. Before the update job the main thread
// takes the listed zones (through the wind slot) into the system's state; the job applies them to
// the particles' own velocity, a directional zone along its forward axis, a spherical one towards
// its centre, falling off to nothing at its radius and skipped where it cannot reach the system's
// bounds. The snapshot is freed after the job.
#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

struct ExternalForcesModule : ParticleSystemModule
{
    ExternalForcesModule() { Reset(); }
    static const char* GetTypeString() { return "ExternalForcesModule"; }

    void Reset();
    // Main thread, before the update job: room for every listed zone and the wind time; then the
    // zones themselves. A refused allocation leaves no zone and reports once per system.
    void Allocate(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state) const;
    void Cache(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state) const;
    // Main thread, after the job; any state.
    static void FreeCache(ParticleSystemState& state);

    // Adds the zones' pushes to the velocity of the particles [from, to), lane k of each group
    // stepped by dt[k]: a directional zone its scaled forward axis times its strength, a spherical
    // one towards its centre by its strength times 1 - (distance / radius)^2 inside the radius.
    // Each particle takes the zones in their order, whichever lanes it falls in.
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }

    float multiplier = 1.0F;
};
