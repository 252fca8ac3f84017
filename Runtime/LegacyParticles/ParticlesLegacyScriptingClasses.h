#pragma once
// The legacy particle module's managed classes and its internal calls. The table is made on first
// use and refilled by the scripting runtime after each assembly reload; a class the engine assembly
// lacks stays null. Main thread.
#include "Runtime/Mono/MonoTypes.h"

struct ParticlesLegacyScriptingClasses
{
    // TavloEngine.Particle: the 60-byte element of the emitter's particle arrays.
    MonoClass* particle = nullptr;
    // TavloEngine.ParticleSystem/Particle; no call of this module uses it.
    MonoClass* particleSystemParticle = nullptr;
};

ParticlesLegacyScriptingClasses& GetParticlesLegacyScriptingClasses();
ParticlesLegacyScriptingClasses* GetParticlesLegacyScriptingClassesPtr();
void InitializeParticlesLegacyScriptingClasses();
void CleanupParticlesLegacyScriptingClasses();

// Registers the 75 calls of TavloEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer.
void ExportParticlesLegacyBindings();
