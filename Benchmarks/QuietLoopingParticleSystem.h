#pragma once
// A particle system that only emits at a steady rate what the benchmark asks for: looping, local
// space, a fixed seed, no shape, no gravity and no play on awake, stopped and cleared on its own
// game object. Several programs time such a system in closed form beside its stepped twin, and the
// twins differ only where the caller then sets them apart.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"

struct QuietLoopingSystem
{
    float lengthInSec;
    uint32_t randomSeed;
    int maxParticles;
    float startLifetime;
    float startSpeed;
    float rateOverTime;
};

inline ParticleSystem& MakeQuietLoopingSystem(const char* name, const QuietLoopingSystem& settings)
{
    GameObject& go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
    system.Stop(kStopEmittingAndClear);
    // Without the default cone, whose sampling costs both runs the same per particle started.
    system.GetShapeModule().enabled = false;
    ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
    ro.looping = true;
    ro.lengthInSec = settings.lengthInSec;
    ro.playOnAwake = false;
    ro.moveWithTransform = kSimLocal;
    ro.autoRandomSeed = false;
    ro.randomSeed = settings.randomSeed;
    InitialModule& initial = system.GetInitialModule();
    initial.maxNumParticles = settings.maxParticles;
    initial.startLifetime.scalar = settings.startLifetime;
    initial.startSpeed.scalar = settings.startSpeed;
    initial.gravityModifier.scalar = 0.0F;
    system.GetEmissionModule().data.rateOverTime.scalar = settings.rateOverTime;
    return system;
}
