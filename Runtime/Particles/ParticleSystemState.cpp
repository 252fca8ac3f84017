/*
 * Sets and repairs a system's main settings, advances its playback clock and releases what a
 * single update holds. Tick wraps or clamps the time by the settings' duration, which
 * CheckConsistency keeps at 0.1 seconds or more. The release functions null their pointers and
 * zero their counts, so calling them again does nothing more; the destructor relies on this after
 * an update has already cleaned up.
 */
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Lighting/Light.h"

void ParticleSystemReadOnlyState::Reset()
{
    lengthInSec = 5.0F;
    simulationSpeed = 1.0F;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    moveWithTransform = kSimLocal;
    scalingMode = kScalingLocal;
    startDelay = MinMaxCurve();
    startDelay.SetConstant(0.0F);
    moveWithCustomTransform = PPtr<Transform>();
}

void ParticleSystemReadOnlyState::CheckConsistency()
{
    // Stored values outside the ranges (NaN among them) are brought back in.
    lengthInSec = std::isnan(lengthInSec) ? 0.1F : std::clamp(lengthInSec, 0.1F, 100000.0F);
    startDelay.scalar = std::isnan(startDelay.scalar) ? 0.0F : std::max(startDelay.scalar, 0.0F);
    simulationSpeed = std::isnan(simulationSpeed) ? 0.0F : std::clamp(simulationSpeed, 0.0F, 100.0F);
    // A prewarmed loop cannot also wait: a delay of 2 becomes 0 here, but stays 2 when looping is
    // off, where prewarm is dropped instead.
    if (looping && prewarm)
        startDelay.SetConstant(0.0F);
    if (!looping)
        prewarm = false;
}

ParticleSystemState::ParticleSystemState() : subEmitters(kMemTempAlloc)
{
    localToWorld.SetIdentity();
    emitterMatrix.SetIdentity();
    worldToLocal.SetIdentity();
    emitterRotationScale.SetIdentity();
    emissionState.Clear(0);
}

void ParticleSystemState::Tick(const ParticleSystemReadOnlyState& ro, float dt)
{
    t += dt;
    if (ro.looping)
    {
        // A time that reaches the duration exactly is still the cycle's end, not the next start.
        if (t > ro.lengthInSec)
        {
            // Subtracting keeps the overshoot: with a duration of 5, a time of 5.2 becomes 0.2.
            t -= ro.lengthInSec;
            ++numLoops;
        }
    }
    else if (t > ro.lengthInSec)
        t = ro.lengthInSec;
    for (int i = 0; i < subEmitterCommandCount; ++i)
        subEmitterCommands[i].age += dt;
}

void ParticleSystemState::ReleaseLightTemplate()
{
    if (lightTemplate != nullptr)
        lightTemplate->Release();
    lightTemplate = nullptr;
}

void ParticleSystemState::ClearWindZones()
{
    if (windZones != nullptr)
        TAVLO_FREE(kMemTempAlloc, windZones);
    windZones = nullptr;
    windZoneCount = 0;
}

void ParticleSystemState::ClearSubEmitterCommandBuffer()
{
    subEmitters.clear_dealloc();
    // Zeroed together with the views, because SubEmitterGlobalIndex adds these counts to find a
    // view's place.
    birthSubEmitterCount = collisionSubEmitterCount = deathSubEmitterCount = 0;
    if (subEmitterCommands != nullptr)
        TAVLO_FREE(kMemTempAlloc, subEmitterCommands);
    subEmitterCommands = nullptr;
    subEmitterCommandCount = subEmitterCommandCapacity = 0;
}
