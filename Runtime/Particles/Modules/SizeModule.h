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

// Sampled copies of size over lifetime (time: the age) or size by speed (time: the speed through
// the range), each with its own random salt.
struct SampledSizeModule
{
    void From(const SizeModule& module);
    void From(const SizeBySpeedModule& module);
    // The factor of the x axis (of every axis without separate axes), and of the y and z axes, at
    // an age in percent of the life.
    float Factor(float agePercent, uint32_t seed) const { return AxisFactor(x, agePercent * 0.01F, seed); }
    float FactorY(float agePercent, uint32_t seed) const { return AxisFactor(y, agePercent * 0.01F, seed); }
    float FactorZ(float agePercent, uint32_t seed) const { return AxisFactor(z, agePercent * 0.01F, seed); }
    // The same at a speed (size by speed).
    float SpeedFactor(int axis, float speed, uint32_t seed) const
    {
        const SampledSizeCurve* axes[3] = {&x, &y, &z};
        return AxisFactor(*axes[axis], SpeedTime(speed), seed);
    }
    // The speed's place in the range, 0 to 1. A range of no width (written past the consistency
    // check) is a step at its start rather than a division by zero.
    float SpeedTime(float speed) const
    {
        if (range.y == range.x)
            return speed >= range.x ? 1.0F : 0.0F;
        return ParticleSpeedMapping(range).Time(speed);
    }

    bool enabled = false;
    bool separateAxes = false;
    uint32_t salt = 0;
    Vector2f range = Vector2f(0.0F, 1.0F);
    SampledSizeCurve x;
    SampledSizeCurve y;
    SampledSizeCurve z;

private:
    void FromCurves(bool on, bool separate, const MinMaxCurve& cx, const MinMaxCurve& cy, const MinMaxCurve& cz);
    float AxisFactor(const SampledSizeCurve& axis, float t, uint32_t seed) const;
};
