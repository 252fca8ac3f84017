#pragma once
// Seeds of the particle system harness for inherited emitter velocity, wind-zone forces and
// particle lights: every inherit mode the stored int can hold (current, initial, and values that
// are neither) with constant and curve amounts past the clamp; lights naming a template that does
// not exist, a ratio past 1, limits of none and below none; wind multipliers large and negative.
#include <string>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace fuzz
{
// write(name) stores one seed of the system as it stands, a world-space system moving its
// particles; the three modules are left disabled afterwards.
template<class Write>
void WriteParticleInheritLightsSeeds(ParticleSystem& system, Write write)
{
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimWorld;
    InheritVelocityModule& inherit = system.GetInheritVelocityModule();
    inherit.enabled = true;
    for (int mode : {0, 1, 2, -1})
        for (bool curve : {false, true})
        {
            inherit.m_Mode = mode;
            inherit.m_Curve.minMaxState = curve ? kMMCTwoCurves : kMMCScalar;
            inherit.m_Curve.scalar = 200000.0F;
            write("system-inherit-mode" + std::to_string(mode) + (curve ? "-curves" : "-constant"));
        }
    inherit.enabled = false;

    LightsModule& lights = system.GetLightsModule();
    lights.enabled = true;
    lights.light = PPtr<Light>(987653);
    lights.ratio = 1.5F;
    lights.randomDistribution = false;
    lights.maxLights = -1;
    write("system-lights-missing-template-ratio-past-one-limit-below-none");
    lights.light = PPtr<Light>();
    lights.randomDistribution = true;
    lights.maxLights = 0;
    lights.rangeCurve.scalar = -2.0F;
    write("system-lights-no-template-limit-none");
    lights.Reset();

    ExternalForcesModule& external = system.GetExternalForcesModule();
    external.enabled = true;
    for (float multiplier : {-4.0F, 1e6F})
    {
        external.multiplier = multiplier;
        write("system-external-forces-multiplier" + std::to_string(int(multiplier)));
    }
    external.Reset();
}
} // namespace fuzz
