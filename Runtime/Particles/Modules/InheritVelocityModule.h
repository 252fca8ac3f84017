#pragma once
// Particles of a world-space system that move with their emitter: in the initial mode each takes
// the emitter's velocity at its birth (a constant amount is added to its velocity when it starts; a
// curve amount is applied to the velocity it recorded, over its life), in the current mode the
// emitter's velocity of every update, times the amount over the particle's age. Update runs in the
// system's update job and only reads the module.
#include <cstddef>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum ParticleSystemInheritVelocityMode
{
    kInheritVelocityInitial = 0,
    kInheritVelocityCurrent = 1
};

struct InheritVelocityModule : ParticleSystemModule
{
    InheritVelocityModule() { Reset(); }
    static const char* GetTypeString() { return "InheritVelocityModule"; }

    void Reset();
    void CheckConsistency();

    // Whether new particles record the emitter's velocity for the update to apply (the initial
    // mode's curve amounts; modes other than current count as initial).
    bool UsesInitialVelocity() const
    {
        return enabled && m_Mode != kInheritVelocityCurrent &&
               (m_Curve.minMaxState == kMMCCurve || m_Curve.minMaxState == kMMCTwoCurves);
    }
    // The amount added once at a particle's start, for its random factor r (0 when the update
    // applies it instead, or in the current mode).
    float StartAmount(float r) const;
    // Adds the inherited velocity to the animated velocity of the particles [first, end).
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t first, size_t end) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Curve, "m_Curve");
    }

    int m_Mode = kInheritVelocityInitial;
    MinMaxCurve m_Curve;
};
