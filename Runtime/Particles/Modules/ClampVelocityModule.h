#pragma once
// Limit velocity over lifetime: a particle faster than the limit at its age (one speed, or one limit
// per axis in the simulation space or in world space) loses a share of the excess in every step,
// the share (dampen) given per 1/30 s so that it does not depend on the step. The limit applies to
// the velocity plus the animated velocity; only the particle's own velocity is changed. Update runs
// in the system's update job and only reads the module.
#include <cstddef>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

struct ClampVelocityModule : ParticleSystemModule
{
    ClampVelocityModule() { Reset(); }
    static const char* GetTypeString() { return "ClampVelocityModule"; }

    // The curves are left as they are.
    void Reset();
    // dampen into 0 ... 1 (NaN to 0), negative limits raised to 0.
    void CheckConsistency();

    // Pulls the particles [from, to), from a group start, toward their limits, lane k of each group
    // stepped by dt[k].
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, const float dt[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    float dampen = 1.0F;
};
