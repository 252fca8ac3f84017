// The ParticlesLegacy module: its classes in the module's order, and the per-frame update of the
// legacy emitters in the player loop and after every scene load, and the script calls.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/ParticlesLegacyScriptingClasses.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

// The module's classes, in the order the module registers them.
#define PARTICLES_LEGACY_CLASS_LIST(X)                                                                                 \
    X(ParticleAnimator)                                                                                                \
    X(EllipsoidParticleEmitter)                                                                                        \
    X(ParticleRenderer)                                                                                                \
    X(WorldParticleCollider)                                                                                           \
    X(MeshParticleEmitter)                                                                                             \
    X(ParticleEmitter)

// Declared before use: a batch may hold this source ahead of the classes' own.
#define PARTICLES_LEGACY_DECLARE_REGISTRATION(klass)                                                                   \
    template<>                                                                                                         \
    void RegisterClass<klass>();
PARTICLES_LEGACY_CLASS_LIST(PARTICLES_LEGACY_DECLARE_REGISTRATION)
#undef PARTICLES_LEGACY_DECLARE_REGISTRATION

namespace
{
void UpdateLegacyParticlesInPlayerLoop()
{
    ParticleEmitter::UpdateAllParticleSystems();
}

void UpdateLegacyParticlesAfterLoad()
{
    ParticleEmitter::UpdateAllParticleSystems();
}
} // namespace

void RegisterModuleICalls_ParticlesLegacy()
{
    ExportParticlesLegacyBindings();
}

void InitializeModule_ParticlesLegacy()
{
    gPlayerLoopCallbacks.PostLateUpdateParticlesLegacyUpdateAllParticleSystems = &UpdateLegacyParticlesInPlayerLoop;
    CallbackArray& afterLoad = GlobalCallbacks::Get().cleanupAfterLoad;
    if (!afterLoad.IsRegistered(&UpdateLegacyParticlesAfterLoad))
        afterLoad.Register(&UpdateLegacyParticlesAfterLoad);
}

// The player-loop slot stays set: the module is linked statically and lives as long as the player.
void CleanupModule_ParticlesLegacy()
{
}

void RegisterModule_ParticlesLegacy()
{
#define PARTICLES_LEGACY_REGISTER(klass) RegisterClass<klass>();
    PARTICLES_LEGACY_CLASS_LIST(PARTICLES_LEGACY_REGISTER)
#undef PARTICLES_LEGACY_REGISTER
    RegisterModuleEntryPoints(&RegisterModuleICalls_ParticlesLegacy, &InitializeModule_ParticlesLegacy,
                              &CleanupModule_ParticlesLegacy);
}
