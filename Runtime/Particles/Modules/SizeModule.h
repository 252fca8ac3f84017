#pragma once
// Size over lifetime: each particle's size is multiplied by a curve of its normalised age, one
// curve for all axes or one per axis. Drawing applies it through a fixed-size sampled copy that
// the geometry job owns; the stored particle sizes never change.
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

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

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;
};

// Size by speed: the settings scripts read and write (the curves as size over lifetime's, the
// speeds that map onto the curves' start and end). Only its flag is stored, and it does not act on
// the particles yet.
struct SizeBySpeedModule : ParticleSystemModule
{
    SizeBySpeedModule() { Reset(); }
    static const char* GetTypeString() { return "SizeBySpeedModule"; }

    void Reset();

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;
    Vector2f range = Vector2f(0.0F, 1.0F);
};

// A size curve held in a fixed number of samples, so that a geometry job can own a copy without
// allocating: constants exactly, curves linearly between 64 equal steps of the age.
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

struct SampledSizeModule
{
    void From(const SizeModule& module);
    // The factor of the x axis (of every axis without separate axes), and of the y and z axes.
    float Factor(float agePercent, uint32_t seed) const;
    float FactorY(float agePercent, uint32_t seed) const { return AxisFactor(y, agePercent, seed); }
    float FactorZ(float agePercent, uint32_t seed) const { return AxisFactor(z, agePercent, seed); }

    bool enabled = false;
    bool separateAxes = false;
    SampledSizeCurve x;
    SampledSizeCurve y;
    SampledSizeCurve z;

private:
    float AxisFactor(const SampledSizeCurve& axis, float agePercent, uint32_t seed) const;
};
