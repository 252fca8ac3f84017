// Internal calls of TavloEngine.ParticleSystem: playback, the older flat start values, the particles
// and their custom data as scripts read, write and emit them, one particle's current size and
// colour, and the calls through which collision and trigger messages read their events and
// particles (ParticleCollisionEvent and the extension methods' ParticleSystemExtensionsImpl). Each
// completes the frame's particle jobs first, since they own the system meanwhile (the playback
// speed and a particle's current values excepted).
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Particles/ParticleDrawModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace
{
// The managed class may stand for another native class, so the class is tested.
ParticleSystem& Existing(MonoObject* self)
{
    // The cast gives null for a native object of another class, so the one test below covers both
    // a wrapper with nothing behind it and a wrapper of the wrong kind.
    ParticleSystem* system = dynamic_pptr_cast<ParticleSystem>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    // The raise has to leave the function: the return below dereferences the pointer without a
    // further test. The other raises in these bindings are relied on in the same way.
    if (system == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *system;
}

// Existing plus the wait for the jobs. The object is tested first, so a call on a missing system
// raises without waiting. SyncJobs is static and is not told which system is meant. A binding that
// reads or changes what the jobs work on must start here, not with Existing.
ParticleSystem& Self(MonoObject* self)
{
    ParticleSystem& system = Existing(self);
    ParticleSystem::SyncJobs(true);
    return system;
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

// The script's integer is folded into one of two known values, so a number outside the enum, such
// as 7, reaches Stop as kStopEmitting.
void ParticleSystem_Stop(MonoObject* self, int behavior)
{
    // Any value but 0 keeps the live particles.
    Self(self).Stop(behavior == kStopEmittingAndClear ? kStopEmittingAndClear : kStopEmitting);
}

// The count goes on as the script gave it; zero and negative values are left to Emit.
void ParticleSystem_Emit(MonoObject* self, int count)
{
    Self(self).Emit(count);
}

bool ParticleSystem_get_isEmitting(MonoObject* self)
{
    return Self(self).IsEmitting();
}

bool ParticleSystem_get_isStopped(MonoObject* self)
{
    return Self(self).IsStopped();
}

bool ParticleSystem_get_isPaused(MonoObject* self)
{
    return Self(self).IsPaused();
}

bool ParticleSystem_IsAlive(MonoObject* self)
{
    return Self(self).IsAlive();
}

void ParticleSystem_Pause(MonoObject* self)
{
    Self(self).Pause();
}

void ParticleSystem_Clear(MonoObject* self)
{
    Self(self).Clear();
}

// The two flags arrive as bytes and are packed into one mask, restart as bit 1 and fixedTimeStep
// as bit 0: restart alone gives 2, fixedTimeStep alone 1, both 3. Comparing with 0 first keeps a
// byte such as 5 from setting other bits.
void ParticleSystem_Simulate(MonoObject* self, float t, uint8_t restart, uint8_t fixedTimeStep)
{
    Self(self).Simulate(t, (restart != 0 ? 2u : 0u) | (fixedTimeStep != 0 ? 1u : 0u));
}

// ---- the older flat start values and the read-only state

// The playback speed is read without waiting: only script calls change it.
float ParticleSystem_get_playbackSpeed(MonoObject* self)
{
    // Existing, not Self, is what leaves out the wait. The matching setter goes through SetState
    // and does wait, so the value is not changed under a running job.
    return Existing(self).GetReadOnlyState().simulationSpeed;
}

// Field is a pointer to a member of the read-only state. Each field used makes a function of its
// own, with its own address to register. The plain auto return type hands out a copy, never a
// reference into the state.
template<auto Field>
auto GetState(MonoObject* self)
{
    return Self(self).GetReadOnlyState().*Field;
}

// The parameter's type is taken from the field itself: the member access yields a reference, which
// is stripped to the bare type. The value is stored unchanged, with no clamping here. Flags that
// scripts pass as a byte (loop, playOnAwake, useAutoRandomSeed) have setters of their own that
// compare with 0 first.
template<auto Field>
void SetState(MonoObject* self,
              std::remove_reference_t<decltype(std::declval<ParticleSystemReadOnlyState&>().*Field)> value)
{
    Self(self).GetReadOnlyStateForWrite().*Field = value;
}

// The main settings through the system's accessors, which rebuild a start value's curve and
// mark the system as their table says.
template<auto Getter>
auto GetMain(MonoObject* self)
{
    // The brackets around the member access are needed, since a call binds more tightly than the
    // member pointer operator. The same holds in SetMain.
    return (Self(self).*Getter)();
}

// T cannot be deduced when only the function's address is taken, so the registration spells it
// out, such as float for the start size or uint32_t for the random seed. It fixes the parameter
// the script call must pass, so it has to agree with the managed declaration.
template<auto Setter, class T>
void SetMain(MonoObject* self, T value)
{
    (Self(self).*Setter)(value);
}

// The flag is a byte on the managed side; any value but 0 counts as true.
void ParticleSystem_set_playOnAwake(MonoObject* self, uint8_t value)
{
    Self(self).SetPlayOnAwake(value != 0);
}

// GetState here is the system's own method, returning the state that holds t. It is not the
// template above, which reads the read-only state.
float ParticleSystem_get_time(MonoObject* self)
{
    return Self(self).GetState().t;
}

// The time is stored as given: a negative value, or one beyond the duration, is not clamped here.
void ParticleSystem_set_time(MonoObject* self, float value)
{
    Self(self).GetStateForWrite().t = value;
}

// Structs cross to scripts through a pointer instead of a return value. The colour is read before
// the pointer is tested, so a missing system raises even when there is nowhere to write.
void ParticleSystem_get_startColor(MonoObject* self, ColorRGBAf* out)
{
    const ColorRGBAf c = Self(self).GetStartColor();
    if (out != nullptr)
        *out = c;
}

void ParticleSystem_set_startColor(MonoObject* self, const ColorRGBAf* value)
{
    // The system is resolved before the argument is tested: with both missing, the script gets the
    // exception for the system.
    ParticleSystem& system = Self(self);
    if (value == nullptr)
        Scripting::RaiseArgumentNullException("value");
    system.SetStartColor(*value);
}

// The rotation pair follows the colour pair: a null destination is passed over quietly, a null
// source raises.
void ParticleSystem_get_startRotation3D(MonoObject* self, Vector3f* out)
{
    const Vector3f v = Self(self).GetStartRotation3D();
    if (out != nullptr)
        *out = v;
}

void ParticleSystem_set_startRotation3D(MonoObject* self, const Vector3f* value)
{
    ParticleSystem& system = Self(self);
    if (value == nullptr)
        Scripting::RaiseArgumentNullException("value");
    system.SetStartRotation3D(*value);
}

void ParticleSystem_set_loop(MonoObject* self, uint8_t value)
{
    Self(self).SetLoop(value != 0);
}

void ParticleSystem_set_useAutoRandomSeed(MonoObject* self, uint8_t value)
{
    Self(self).SetAutoRandomSeed(value != 0);
}

// ---- particles from and to scripts

int ParticleSystem_GetParticles(MonoObject* self, MonoArray* particles)
{
    // Copies as many particles as fit and returns that number. With 100 live particles and an
    // array of 64 the result is 64; with 10 live particles it is 10, and the call asks for nothing
    // beyond the first 10 elements. Scripts must go by the result, not by the array's length.
    ParticleSystem& system = Self(self);
    // The inner limit keeps a size_t count within int, so the cast cannot turn it negative.
    const int n = int(std::min<size_t>(scripting_array_length_safe(particles),
                                       std::min<size_t>(system.GetParticleCount(), INT32_MAX)));
    // An empty array has no element 0, so its address is taken only when there is something to
    // copy.
    if (n > 0)
        system.GetParticlesExternal(static_cast<ParticleSystemParticle*>(
                                        scripting_array_element_ptr(particles, 0, int(sizeof(ParticleSystemParticle)))),
                                    n);
    return n;
}

void ParticleSystem_SetParticles(MonoObject* self, MonoArray* particles, int size)
{
    ParticleSystem& system = Self(self);
    // For an array of 10, a size of 4 takes 4 elements, while 12 or -1 takes all 10.
    const int n = RequestedArrayCount(particles, size);
    // The call is made even when n is 0, with a null pointer: an empty or null array is passed on
    // as a set of no particles and is not ignored.
    system.SetParticlesExternal(n > 0 ? static_cast<ParticleSystemParticle*>(scripting_array_element_ptr(
                                            particles, 0, int(sizeof(ParticleSystemParticle))))
                                      : nullptr,
                                n);
}

// Emits the one particle the script describes. The struct is passed by reference to the script's
// own memory, so it must not be kept beyond the call.
void ParticleSystem_EmitOld(MonoObject* self, ParticleSystemParticle* particle)
{
    ParticleSystem& system = Self(self);
    if (particle == nullptr)
        Scripting::RaiseArgumentNullException("particle");
    system.EmitParticleExternal(*particle);
}

void ParticleSystem_EmitWithParams(MonoObject* self, const ParticleSystemEmitParams* params, int count)
{
    ParticleSystem& system = Self(self);
    if (params == nullptr)
        Scripting::RaiseArgumentNullException("emitParams");
    // Only the parameters' pointer is tested here; the count goes on unchanged.
    system.EmitParticlesExternal(*params, count);
}

// The list's checks come after the wait and before any change to it.
void CheckCustomDataArguments(MonoObject* list, int streamIndex)
{
    if (list == nullptr)
        Scripting::RaiseNullException("customData is null");
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is
    // above 1. Only streams 0 and 1 pass.
    if (uint32_t(streamIndex) > 1u)
        Scripting::RaiseOutOfRangeException("streamIndex (%d) is out of range (0-%d)", streamIndex, 1);
}

int ParticleSystem_GetCustomParticleData(MonoObject* self, MonoObject* list, int streamIndex)
{
    ParticleSystem& system = Self(self);
    CheckCustomDataArguments(list, streamIndex);
    // Self has completed the jobs, so this count still holds when the data is copied below.
    const int count = int(std::min<size_t>(system.GetParticleCount(), INT32_MAX));
    // The list is made ready for count elements of the native size, so ParticleCustomData must
    // keep the layout of the managed element type. The address of element 0 is taken last, after
    // both list calls, since it is a raw pointer into the managed array.
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(ParticleCustomData)), count);
    if (items == nullptr)
        Scripting::RaiseArgumentNullException("customData");
    Scripting::FinishListFill(list, count, false);
    system.GetCustomParticleData(
        static_cast<ParticleCustomData*>(scripting_array_element_ptr(items, 0, int(sizeof(ParticleCustomData)))),
        streamIndex, count);
    return count;
}

void ParticleSystem_SetCustomParticleData(MonoObject* self, MonoObject* list, int streamIndex)
{
    ParticleSystem& system = Self(self);
    CheckCustomDataArguments(list, streamIndex);
    MonoArray* items = nullptr;
    int count = 0;
    // A list can be read successfully and still have no array behind it. That case is passed on as
    // a null pointer with a count of 0, so the system never gets a null pointer with a positive
    // count.
    if (!Scripting::GetListItems(list, items, count))
        Scripting::RaiseArgumentNullException("customData");
    system.SetCustomParticleData(items != nullptr ? static_cast<const ParticleCustomData*>(scripting_array_element_ptr(
                                                        items, 0, int(sizeof(ParticleCustomData))))
                                                  : nullptr,
                                 streamIndex, items != nullptr ? count : 0);
}

// ---- one particle's current size and colour (no wait)

Vector3f CurrentSize(ParticleSystem& system, const ParticleSystemParticle& p, bool threeAxes)
{
    // The modules must be loaded from the system with From before a size is asked of them.
    ParticleDrawModules modules;
    modules.From(system);
    Vector3f size = modules.Size(p, threeAxes);
    // Without separate sizes per axis only x counts, and y and z are overwritten with it: (2, 5,
    // 7) becomes (2, 2, 2). Callers asking for three axes then get a uniform size.
    if (!system.GetParticles().Uses3DSize())
        size.y = size.z = size.x;
    return size;
}

// The system is tested before the particle: a missing system raises, while a null particle merely
// gives 0. The particle is the one the script passes in, not one looked up in the system.
float Particle_GetCurrentSize(MonoObject* system, const ParticleSystemParticle* particle)
{
    ParticleSystem& native = Existing(system);
    return particle != nullptr ? CurrentSize(native, *particle, false).x : 0.0F;
}

// With a null particle the destination is left as it was, so the script sees whatever it held
// before.
void Particle_GetCurrentSize3D(MonoObject* system, const ParticleSystemParticle* particle, Vector3f* out)
{
    ParticleSystem& native = Existing(system);
    if (particle != nullptr && out != nullptr)
        *out = CurrentSize(native, *particle, true);
}

void Particle_GetCurrentColor(MonoObject* system, const ParticleSystemParticle* particle, ColorRGBA32* out)
{
    // Existing is called ahead of the null tests so that a missing system raises here too, as in
    // the two size calls.
    ParticleSystem& native = Existing(system);
    if (particle == nullptr || out == nullptr)
        return;
    ParticleDrawModules modules;
    modules.From(native);
    *out = modules.Color(*particle);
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

// Gives the object of any class behind the id, so a plane's transform comes back as well;
// InstanceIDToCollider is the stricter call. An id of 0 means no object and gives null without a
// lookup.
MonoObject* ParticleCollisionEvent_InstanceIDToColliderComponent(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

MonoObject* ParticleCollisionEvent_InstanceIDToCollider(int instanceID)
{
    // Planes are transforms: only a collider counts here.
    const Tavlo::Type* collider = Tavlo::Type::FindTypeByName("Collider");
    // The id is resolved to the native object first because the class test needs its type. An id
    // of 0 skips the lookup.
    Object* object = instanceID != 0 ? PPtrDetail::InstanceIDToObject(instanceID) : nullptr;
    // If no type named Collider is found, nothing can count as one and the answer is null. Classes
    // derived from it pass the test.
    if (object == nullptr || collider == nullptr || !object->GetType()->IsDerivedFrom(collider))
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}

// Counts the events of all game objects together, so an array of this size is large enough for
// those of any one of them.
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
    // The array's length goes along as the limit on how many events may be written, and the result
    // is the number the system reports.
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
    // Example: with 10 events in the last update, 3 of them with this game object, the list gets a
    // count of 10, the call returns 3, and only elements 0 to 2 belong to the object. Scripts must
    // loop up to the result, not up to the list's count.
    const int count = int(std::min<uint32_t>(self.GetSafeCollisionEventSize(), INT32_MAX));
    MonoArray* items = Scripting::PrepareListForFill(list, int(sizeof(MonoParticleCollisionEvent)), count);
    if (items == nullptr)
        Scripting::RaiseArgumentNullException("collisionEvents");
    Scripting::FinishListFill(list, count, false);
    // The game object is resolved only after the list has been given its new count, so a missing
    // one raises with the list already changed.
    const GameObject& go = GameObjectArgument(gameObject);
    return self.GetCollisionEventsExternal(go.GetInstanceID(),
                                           static_cast<MonoParticleCollisionEvent*>(scripting_array_element_ptr(
                                               items, 0, int(sizeof(MonoParticleCollisionEvent)))),
                                           count);
}

// ---- trigger particles

int ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(MonoObject* system, int type)
{
    // The type selects one of the system's trigger lists and is passed on as it came, here and in
    // the two calls below.
    return Self(system).GetSafeTriggerParticlesSize(type);
}

// The list holds the particles of that trigger list in list order; its count says how many.
int ParticleSystemExtensionsImpl_GetTriggerParticles(MonoObject* system, int type, MonoObject* list)
{
    ParticleSystem& self = Self(system);
    // The size and the copy below use the same type after a single wait, so both see the same
    // trigger list.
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
    // The script's count is limited to what its list holds: a count of 8 with 5 elements gives 5.
    // A negative count stays negative and ends the call below, without an exception.
    const int n = std::min(count, listCount);
    if (n <= 0 || items == nullptr)
        return;
    // The source is always element 0 of the script's list, whatever the offset; the offset is
    // handed to the system unchanged.
    self.SetTriggerParticlesExternal(type,
                                     static_cast<const ParticleSystemParticle*>(
                                         scripting_array_element_ptr(items, 0, int(sizeof(ParticleSystemParticle)))),
                                     offset, n);
}

// The cast drops the function's signature, so nothing checks it against the managed declaration. A
// change to a binding's parameters or return type has to be made on both sides together.
template<class F>
void Add(const char* name, F* function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Ties each managed method's full name to its native function. The names are plain strings that
// must match the managed class and method exactly; a misspelt one still compiles.
void ExportParticleSystemBindings()
{
    Add("TavloEngine.ParticleSystem::get_particleCount", &ParticleSystem_get_particleCount);
    Add("TavloEngine.ParticleSystem::get_isPlaying", &ParticleSystem_get_isPlaying);
    Add("TavloEngine.ParticleSystem::get_isEmitting", &ParticleSystem_get_isEmitting);
    Add("TavloEngine.ParticleSystem::get_isStopped", &ParticleSystem_get_isStopped);
    Add("TavloEngine.ParticleSystem::get_isPaused", &ParticleSystem_get_isPaused);
    Add("TavloEngine.ParticleSystem::Internal_Play", &ParticleSystem_Play);
    Add("TavloEngine.ParticleSystem::Internal_Stop", &ParticleSystem_Stop);
    Add("TavloEngine.ParticleSystem::Internal_Pause", &ParticleSystem_Pause);
    Add("TavloEngine.ParticleSystem::Internal_Clear", &ParticleSystem_Clear);
    Add("TavloEngine.ParticleSystem::Internal_IsAlive", &ParticleSystem_IsAlive);
    Add("TavloEngine.ParticleSystem::Internal_Simulate", &ParticleSystem_Simulate);
    // The three ways to emit are easily confused: INTERNAL_CALL_Emit takes a count,
    // Internal_EmitOld a whole particle, and Internal_Emit the emit parameters with a count, which
    // is ParticleSystem_EmitWithParams and not ParticleSystem_Emit.
    Add("TavloEngine.ParticleSystem::INTERNAL_CALL_Emit", &ParticleSystem_Emit);
    Add("TavloEngine.ParticleSystem::Internal_EmitOld", &ParticleSystem_EmitOld);
    Add("TavloEngine.ParticleSystem::Internal_Emit", &ParticleSystem_EmitWithParams);
    Add("TavloEngine.ParticleSystem::GetParticles", &ParticleSystem_GetParticles);
    Add("TavloEngine.ParticleSystem::SetParticles", &ParticleSystem_SetParticles);
    Add("TavloEngine.ParticleSystem::GetCustomParticleDataInternal", &ParticleSystem_GetCustomParticleData);
    Add("TavloEngine.ParticleSystem::SetCustomParticleDataInternal", &ParticleSystem_SetCustomParticleData);
    Add("TavloEngine.ParticleSystem::get_startDelay", &GetMain<&ParticleSystem::GetStartDelay>);
    Add("TavloEngine.ParticleSystem::set_startDelay", &SetMain<&ParticleSystem::SetStartDelay, float>);
    // A getter and its setter may take different ways: loop, playOnAwake and the seed settings are
    // read straight from the state but written through the system's methods. Replacing such a
    // setter with SetState would bypass those methods.
    Add("TavloEngine.ParticleSystem::get_loop", &GetState<&ParticleSystemReadOnlyState::looping>);
    Add("TavloEngine.ParticleSystem::set_loop", &ParticleSystem_set_loop);
    Add("TavloEngine.ParticleSystem::get_playOnAwake", &GetState<&ParticleSystemReadOnlyState::playOnAwake>);
    Add("TavloEngine.ParticleSystem::set_playOnAwake", &ParticleSystem_set_playOnAwake);
    Add("TavloEngine.ParticleSystem::get_time", &ParticleSystem_get_time);
    Add("TavloEngine.ParticleSystem::set_time", &ParticleSystem_set_time);
    Add("TavloEngine.ParticleSystem::get_duration", &GetState<&ParticleSystemReadOnlyState::lengthInSec>);
    // The one property getter here that does not wait for the jobs; GetState in its place would
    // bring the wait back.
    Add("TavloEngine.ParticleSystem::get_playbackSpeed", &ParticleSystem_get_playbackSpeed);
    Add("TavloEngine.ParticleSystem::set_playbackSpeed", &SetState<&ParticleSystemReadOnlyState::simulationSpeed>);
    Add("TavloEngine.ParticleSystem::get_startSpeed", &GetMain<&ParticleSystem::GetStartSpeed>);
    Add("TavloEngine.ParticleSystem::set_startSpeed", &SetMain<&ParticleSystem::SetStartSpeed, float>);
    Add("TavloEngine.ParticleSystem::get_startSize", &GetMain<&ParticleSystem::GetStartSize>);
    Add("TavloEngine.ParticleSystem::set_startSize", &SetMain<&ParticleSystem::SetStartSize, float>);
    Add("TavloEngine.ParticleSystem::INTERNAL_get_startColor", &ParticleSystem_get_startColor);
    Add("TavloEngine.ParticleSystem::INTERNAL_set_startColor", &ParticleSystem_set_startColor);
    Add("TavloEngine.ParticleSystem::get_startRotation", &GetMain<&ParticleSystem::GetStartRotation>);
    Add("TavloEngine.ParticleSystem::set_startRotation", &SetMain<&ParticleSystem::SetStartRotation, float>);
    Add("TavloEngine.ParticleSystem::INTERNAL_get_startRotation3D", &ParticleSystem_get_startRotation3D);
    Add("TavloEngine.ParticleSystem::INTERNAL_set_startRotation3D", &ParticleSystem_set_startRotation3D);
    Add("TavloEngine.ParticleSystem::get_startLifetime", &GetMain<&ParticleSystem::GetStartLifeTime>);
    Add("TavloEngine.ParticleSystem::set_startLifetime", &SetMain<&ParticleSystem::SetStartLifeTime, float>);
    Add("TavloEngine.ParticleSystem::get_gravityModifier", &GetMain<&ParticleSystem::GetGravityModifier>);
    Add("TavloEngine.ParticleSystem::set_gravityModifier", &SetMain<&ParticleSystem::SetGravityModifier, float>);
    Add("TavloEngine.ParticleSystem::get_maxParticles", &GetMain<&ParticleSystem::GetMaxNumParticles>);
    Add("TavloEngine.ParticleSystem::set_maxParticles", &SetMain<&ParticleSystem::SetMaxNumParticles, int>);
    Add("TavloEngine.ParticleSystem::get_simulationSpace", &GetState<&ParticleSystemReadOnlyState::moveWithTransform>);
    Add("TavloEngine.ParticleSystem::set_simulationSpace", &SetState<&ParticleSystemReadOnlyState::moveWithTransform>);
    Add("TavloEngine.ParticleSystem::get_scalingMode", &GetState<&ParticleSystemReadOnlyState::scalingMode>);
    Add("TavloEngine.ParticleSystem::set_scalingMode", &SetState<&ParticleSystemReadOnlyState::scalingMode>);
    Add("TavloEngine.ParticleSystem::get_randomSeed", &GetState<&ParticleSystemReadOnlyState::randomSeed>);
    Add("TavloEngine.ParticleSystem::set_randomSeed", &SetMain<&ParticleSystem::SetRandomSeed, uint32_t>);
    Add("TavloEngine.ParticleSystem::get_useAutoRandomSeed", &GetState<&ParticleSystemReadOnlyState::autoRandomSeed>);
    Add("TavloEngine.ParticleSystem::set_useAutoRandomSeed", &ParticleSystem_set_useAutoRandomSeed);
    // The slash names a class nested in another, here Particle inside ParticleSystem. The system
    // comes as the first argument and the particle as the second.
    Add("TavloEngine.ParticleSystem/Particle::GetCurrentSize", &Particle_GetCurrentSize);
    Add("TavloEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentSize3D", &Particle_GetCurrentSize3D);
    Add("TavloEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor", &Particle_GetCurrentColor);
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
    // The module views and the renderer are registered from here, so one call to this function
    // covers all three groups.
    ExportParticleModuleBindings();
    ExportParticleSystemRendererBindings();
}
