// Internal calls of TavloEngine.ParticleSystem: the particle count, whether it plays, and Play, Stop
// and Emit. Each completes the frame's particle jobs first, since they own the system meanwhile.
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
// The managed class may stand for another native class, so the class is tested.
ParticleSystem& Self(MonoObject* self)
{
    ParticleSystem* system = dynamic_pptr_cast<ParticleSystem>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (system == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    ParticleSystem::SyncJobs(true);
    return *system;
}

int ParticleSystem_get_particleCount(MonoObject* self)
{
    return int(Self(self).GetParticleCount());
}

bool ParticleSystem_get_isPlaying(MonoObject* self)
{
    return Self(self).IsPlaying();
}

void ParticleSystem_Play(MonoObject* self)
{
    Self(self).Play(true);
}

void ParticleSystem_Stop(MonoObject* self, int behavior)
{
    // Any value but 0 keeps the live particles.
    Self(self).Stop(behavior == kStopEmittingAndClear ? kStopEmittingAndClear : kStopEmitting);
}

void ParticleSystem_Emit(MonoObject* self, int count)
{
    Self(self).Emit(count);
}

template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void ExportParticleSystemBindings()
{
    Add("TavloEngine.ParticleSystem::get_particleCount", &ParticleSystem_get_particleCount);
    Add("TavloEngine.ParticleSystem::get_isPlaying", &ParticleSystem_get_isPlaying);
    Add("TavloEngine.ParticleSystem::Play", &ParticleSystem_Play);
    Add("TavloEngine.ParticleSystem::Internal_Stop", &ParticleSystem_Stop);
    Add("TavloEngine.ParticleSystem::Emit", &ParticleSystem_Emit);
}
