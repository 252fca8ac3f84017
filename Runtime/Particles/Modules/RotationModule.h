#pragma once
// Rotation over lifetime and rotation by speed: each adds an angular velocity (radians a second)
// to the particles' rotational speeds in every step, about z alone or about x, y and z, read from
// curves of the particle's normalised age or of its speed mapped from a range onto 0 ... 1. A
// share of the particles (the main module's randomizeRotationDirection) turns the other way, the
// same particles in both modules. Update runs in the system's update job and only reads the module.
#include <cstddef>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;

// +1 or -1 for a particle of that seed: backwards when its draw does not exceed the share.
float ParticleRotationDirection(uint32_t seed, float randomizeDirection);

struct RotationModule : ParticleSystemModule
{
    RotationModule() { Reset(); }
    static const char* GetTypeString() { return "RotationModule"; }

    void Reset();

    // Adds the angular velocities of the particles [from, to) at their ages.
    void Update(ParticleSystemParticles& particles, float randomizeDirection, size_t from, size_t to) const;
    // Closed form of a system simulated procedurally: adds to the angle of every live particle the
    // angular velocity integrated over its life so far. False (nothing changed) when a curve has
    // more segments than the closed form takes.
    bool UpdateProcedural(ParticleSystemParticles& particles, float randomizeDirection) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
};

struct RotationBySpeedModule : ParticleSystemModule
{
    RotationBySpeedModule() { Reset(); }
    static const char* GetTypeString() { return "RotationBySpeedModule"; }

    void Reset();
    // The range's end lies above its start by more than 0.001 (NaN included: it is raised).
    void CheckConsistency();

    // Adds the angular velocities of the particles [from, to) at their speeds (velocity plus the
    // animated velocity of the step so far). A range of no width, written after the load, is read
    // as the load would make it: 0.001 wide.
    void Update(ParticleSystemParticles& particles, float randomizeDirection, size_t from, size_t to) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(range, "range", TransferMetaFlags(0x200000));
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
    Vector2f range = Vector2f(0.0F, 1.0F);
};
