// The ParticleSystem module's registration: its classes register themselves; the module interface
// lets the render manager complete the frame's particle jobs before renderers are updated.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IParticleSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
class ParticlesModule : public IParticleSystem
{
public:
    void SyncJobs() override { ParticleSystem::SyncJobs(true); }
};
} // namespace

void ExportParticleSystemBindings();

void RegisterModuleICalls_ParticleSystem()
{
    ExportParticleSystemBindings();
}

void InitializeModule_ParticleSystem()
{
    SetIParticleSystem(TAVLO_NEW(ParticlesModule, kMemParticles)());
}

void CleanupModule_ParticleSystem()
{
    if (IParticleSystem* module = GetIParticleSystem())
        TAVLO_DELETE(module, kMemParticles);
    SetIParticleSystem(nullptr);
}

void RegisterModule_ParticleSystem()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_ParticleSystem, &InitializeModule_ParticleSystem,
                              &CleanupModule_ParticleSystem);
}
