#pragma once
// Force over lifetime: three curves of the particle's normalised age give an acceleration (in the
// simulation space, or in world space) that every step adds, times its length, to the particles'
// own velocity. The random factors are the particle's own, or drawn anew on every update from the
// module's generator. Update runs in the system's update job; only it draws from the generator.
#include <cstddef>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

struct ForceModule : ParticleSystemModule
{
    ForceModule() { Reset(); }
    static const char* GetTypeString() { return "ForceModule"; }

    void Reset();
    void ResetSeed(const ParticleSystemReadOnlyState& ro);

    // Adds force x dt[lane] to the velocity of the particles [from, to), from a group start.
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    RandN random;
};
