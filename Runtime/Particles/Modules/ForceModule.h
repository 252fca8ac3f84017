#pragma once
// Force over lifetime: three curves of the particle's normalised age give an acceleration (in the
// simulation space, or in world space) that every step adds, times its length, to the particles'
// own velocity. The random factors are the particle's own, or drawn anew on every update from the
// module's generator. Update runs in the system's update job; only it draws from the generator.
#include <cstddef>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class Matrix4x4f;
class MinMaxAABB;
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

    // Whether a system with this module can be caught up in closed form: the factors are the
    // particles' own and every curve is made of cubics that integrate.
    bool SupportsProcedural() const;
    // Adds to every particle the velocity and displacement the force gave it from its birth to its
    // present age. False, nothing changed, when a curve has no closed form.
    bool UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                          ParticleSystemParticles& particles) const;
    // Widens bounds by the box a particle can be pushed within in the longest life; a world-space
    // force's box is turned into the system's space by worldToLocal (its translation ignored).
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& worldToLocal, float maxLifetime) const;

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
