// Internal calls of TavloEngine.ParticleSystem: the particle count, whether it plays, and Play, Stop
// and Emit; and those through which collision and trigger messages read their events and particles
// (ParticleCollisionEvent and the extension methods' ParticleSystemExtensionsImpl). Each completes the frame's particle
// jobs first, since they own the system meanwhile.
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"

#include <algorithm>
#include <cstdint>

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

// ---- collision events

// The game object a script names, or the missing-object exception for it.
GameObject& GameObjectArgument(MonoObject* gameObject)
{
    GameObject* go = dynamic_pptr_cast<GameObject>(Scripting::GetCachedPtrFromScriptingWrapper(gameObject));
    if (go == nullptr)
        Scripting::RaiseNullExceptionObject(gameObject);
    return *go;
}

MonoObject* ParticleCollisionEvent_InstanceIDToColliderComponent(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

MonoObject* ParticleCollisionEvent_InstanceIDToCollider(int instanceID)
{
    // Planes are transforms: only a collider counts here.
    const Tavlo::Type* collider = Tavlo::Type::FindTypeByName("Collider");
    Object* object = instanceID != 0 ? PPtrDetail::InstanceIDToObject(instanceID) : nullptr;
    if (object == nullptr || collider == nullptr || !object->GetType()->IsDerivedFrom(collider))
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}

int ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(MonoObject* system)
{
    return int(Self(system).GetSafeCollisionEventSize());
}

int ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated(MonoObject* system, MonoObject* gameObject,
                                                              MonoArray* events)
{
    ParticleSystem& self = Self(system);
    const GameObject& go = GameObjectArgument(gameObject);
    if (events == nullptr)
        Scripting::RaiseArgumentNullException("collisionEvents");
    return self.GetCollisionEventsExternal(go.GetInstanceID(),
                                           static_cast<MonoParticleCollisionEvent*>(scripting_array_element_ptr(
                                               events, 0, int(sizeof(MonoParticleCollisionEvent)))),
                                           int(std::min<uint32_t>(scripting_array_length(events), INT32_MAX)));
}

// The list holds every event of the last update (its count says so); its first elements are the
// game object's, and the result says how many.
int ParticleSystemExtensionsImpl_GetCollisionEvents(MonoObject* system, MonoObject* gameObject, MonoObject* list)
{
    ParticleSystem& self = Self(system);
    const int count = int(std::min<uint32_t>(self.GetSafeCollisionEventSize(), INT32_MAX));
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(MonoParticleCollisionEvent)), count);
    if (items == nullptr)
        Scripting::RaiseArgumentNullException("collisionEvents");
    Scripting::FinishListFill(list, count, false);
    const GameObject& go = GameObjectArgument(gameObject);
    return self.GetCollisionEventsExternal(go.GetInstanceID(),
                                           static_cast<MonoParticleCollisionEvent*>(scripting_array_element_ptr(
                                               items, 0, int(sizeof(MonoParticleCollisionEvent)))),
                                           count);
}

// ---- trigger particles

int ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(MonoObject* system, int type)
{
    return Self(system).GetSafeTriggerParticlesSize(type);
}

// The list holds the particles of that trigger list in list order; its count says how many.
int ParticleSystemExtensionsImpl_GetTriggerParticles(MonoObject* system, int type, MonoObject* list)
{
    ParticleSystem& self = Self(system);
    const int count = self.GetSafeTriggerParticlesSize(type);
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(ParticleSystemParticle)), count);
    if (items == nullptr)
        Scripting::RaiseArgumentNullException("particles");
    Scripting::FinishListFill(list, count, false);
    return self.GetTriggerParticlesExternal(type,
                                            static_cast<ParticleSystemParticle*>(scripting_array_element_ptr(
                                                items, 0, int(sizeof(ParticleSystemParticle)))),
                                            count);
}

void ParticleSystemExtensionsImpl_SetTriggerParticles(MonoObject* system, int type, MonoObject* list, int offset,
                                                      int count)
{
    ParticleSystem& self = Self(system);
    MonoArray* items = nullptr;
    int listCount = 0;
    if (!Scripting::GetListItems(list, items, listCount))
        Scripting::RaiseArgumentNullException("particles");
    const int n = std::min(count, listCount);
    if (n <= 0 || items == nullptr)
        return;
    self.SetTriggerParticlesExternal(type,
                                     static_cast<const ParticleSystemParticle*>(
                                         scripting_array_element_ptr(items, 0, int(sizeof(ParticleSystemParticle)))),
                                     offset, n);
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
    Add("TavloEngine.ParticleCollisionEvent::InstanceIDToCollider", &ParticleCollisionEvent_InstanceIDToCollider);
    Add("TavloEngine.ParticleCollisionEvent::InstanceIDToColliderComponent",
        &ParticleCollisionEvent_InstanceIDToColliderComponent);
    Add("TavloEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize",
        &ParticleSystemExtensionsImpl_GetSafeCollisionEventSize);
    Add("TavloEngine.ParticleSystemExtensionsImpl::GetCollisionEventsDeprecated",
        &ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated);
    Add("TavloEngine.ParticleSystemExtensionsImpl::GetCollisionEvents",
        &ParticleSystemExtensionsImpl_GetCollisionEvents);
    Add("TavloEngine.ParticleSystemExtensionsImpl::GetSafeTriggerParticlesSize",
        &ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize);
    Add("TavloEngine.ParticleSystemExtensionsImpl::GetTriggerParticles",
        &ParticleSystemExtensionsImpl_GetTriggerParticles);
    Add("TavloEngine.ParticleSystemExtensionsImpl::SetTriggerParticles",
        &ParticleSystemExtensionsImpl_SetTriggerParticles);
    ExportParticleModuleBindings();
    ExportParticleSystemRendererBindings();
}
