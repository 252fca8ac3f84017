#pragma once
// Size over lifetime: each particle's size is multiplied by a curve of its normalised age, one
// curve for all axes or one per axis. Drawing applies it to the sizes it copied out of the storage
// (Update); the current size of one particle record comes from UpdateSingle. The stored particle
// sizes never change. Update and UpdateSingle only read the module: any number of threads at once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemParticle;
struct Vector3f;

struct SizeModule : ParticleSystemModule
{
    SizeModule() { Reset(); }
    static const char* GetTypeString() { return "SizeModule"; }

    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    // The largest factor any particle can get on any axis.
    float LargestFactor() const;

    // Multiplies sizes[a][i] for the first count particles of the storage by the factor of axis a
    // at their age: x, y and z with 3D sizes, x alone otherwise. sizes[1] and sizes[2] are read only
    // with 3D sizes.
    void Update(const ParticleSystemParticles& particles, float* const sizes[3], size_t count) const;
    // The same for one record (its age from its lifetimes, time 0 when its start lifetime is 0):
    // size.x, and y and z when threeAxes.
    void UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const;
    // The factor of axis a at normalised age t for a particle's seed: never below 0.
    float Factor(int axis, float t, uint32_t seed) const;
    const MinMaxCurve& AxisCurve(int axis) const { return !separateAxes || axis == 0 ? curve : (axis == 1 ? y : z); }

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;
};

// Size by speed: each particle's size is multiplied by a curve of its speed (velocity plus animated
// velocity), mapped from range onto the curve's time; one curve for all axes or one per axis. Like
// size over lifetime it acts only when drawing.
struct SizeBySpeedModule : ParticleSystemModule
{
    SizeBySpeedModule() { Reset(); }
    static const char* GetTypeString() { return "SizeBySpeedModule"; }

    void Reset();
    // The range's start lies below its end by at least 0.001 (the end is never moved).
    void CheckConsistency();

    // As SizeModule's, with the time of each particle its speed (velocity plus animated velocity)
    // mapped through range.
    void Update(const ParticleSystemParticles& particles, float* const sizes[3], size_t count) const;
    void UpdateSingle(const ParticleSystemParticle& particle, bool threeAxes, Vector3f& size) const;
    // One axis of Update for a curve evaluated by path kMode (a curve that is not constant).
    template<ParticleSystemCurveEvalMode kMode>
    void UpdateTpl(const MinMaxCurve& axisCurve, const ParticleSystemParticles& particles, float* size,
                   size_t count) const;
    // The factor of axis a at a speed for a particle's seed: never below 0.
    float Factor(int axis, float speed, uint32_t seed) const;
    // The speed's place in the range, 0 to 1. A range of no width (written past the consistency
    // check) is a step at its end rather than a division by zero, as for colour by speed.
    float SpeedTime(float speed) const;
    const MinMaxCurve& AxisCurve(int axis) const { return !separateAxes || axis == 0 ? curve : (axis == 1 ? y : z); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(range, "range");
        transfer.Transfer(separateAxes, "separateAxes");
        transfer.Align();
    }

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;
    Vector2f range = Vector2f(0.0F, 1.0F);
};

// A curve held in a fixed number of samples, so that a geometry job can own a copy without
// allocating (a trail's width, the sheet's frames): constants exactly, curves linearly between 64
// equal steps of the time.
struct SampledSizeCurve
{
    enum
    {
        kSteps = 64
    };
    void From(const MinMaxCurve& source);
    float Evaluate(float t, float r) const;

    int16_t state = kMMCScalar;
    float scalar = 1.0F;
    float low[kSteps + 1] = {};
    float high[kSteps + 1] = {};
};
