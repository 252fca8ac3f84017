// Internal calls of the module views scripts get from a ParticleSystem (velocity over lifetime, limit
// velocity, inherit velocity, force over lifetime, external forces, lights, trails, texture sheet
// animation, triggers and the sub-emitter list). A view holds
// only its system's wrapper, which every call receives first. A setter waits for the system's jobs,
// writes the field and marks the system for a new procedural check; a getter reads without waiting.
// Curves and gradients cross as the managed MinMaxCurve and MinMaxGradient records.
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Passed as the argument of a "%s" format in ModuleOwnerOrRaise, so the text itself is never read
// as a format.
const char kNoModuleOwner[] = "Do not create your own module instances, get them from a ParticleSystem instance";

// Holds a constant as a curve with one key at time 0. Assign takes a range of keys, and the
// address of the single local key and the address one past it form a range of one.
// WriteMinMaxCurve uses this wherever a mode has no script curve to store.
AnimationCurve OneKeyCurve(float value)
{
    AnimationCurve curve;
    const AnimationCurve::Keyframe key(0.0F, value);
    curve.Assign(&key, &key + 1);
    curve.StripInvalidKeys();
    return curve;
}

// Returns the native curve behind a managed one, by value. When GetNativeValue finds none the
// result is a constant 1, the neutral factor: the multiplier stored next to the curve then decides
// the value alone.
AnimationCurve CurveOf(MonoObject* managed)
{
    const AnimationCurve* curve = GetNativeValue<AnimationCurve>(managed);
    return curve != nullptr ? *curve : OneKeyCurve(1.0F);
}

// As CurveOf, but the fallback for a missing native gradient is a default-constructed one.
Gradient GradientOf(MonoObject* managed)
{
    const Gradient* gradient = GetNativeValue<Gradient>(managed);
    return gradient != nullptr ? *gradient : Gradient();
}

// The record may live in a managed object, so references go in through the write barrier.
void StoreReference(MonoObject*& slot, MonoObject* value)
{
    scripting_gc_wbarrier_generic_store(&slot, value);
}

} // namespace

// Clamps each channel to [0, 1], then scales by 255 and adds 0.5 so that the cast rounds instead
// of truncating: 0.5 gives 127.5 + 0.5 = 128, and 1.2 is first cut to 1 and gives 255. The
// constant stands first in std::max on purpose to keep: a NaN compares false there and becomes 0,
// which keeps the cast to a byte defined.
ColorRGBA32 PackScriptColor(const ColorRGBAf& c)
{
    const auto channel = [](float v) { return uint8_t(std::min(1.0F, std::max(0.0F, v)) * 255.0F + 0.5F); };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// The inverse of PackScriptColor up to the 8-bit steps. A colour set as 0.5 is stored as 128 and
// read back as 128 / 255, about 0.502, while a byte that is unpacked and packed again keeps its
// value.
ColorRGBAf UnpackScriptColor(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F);
}

// Gives how many elements of a script array a call should use. The length is unsigned, so it is
// capped at INT32_MAX before the cast, which could otherwise turn negative. With an array of five,
// a size of 3 gives 3, and both -1 and 9 give 5.
int RequestedArrayCount(MonoArray* array, int size)
{
    const int length = int(std::min<uint32_t>(scripting_array_length_safe(array), INT32_MAX));
    return size >= 0 && size <= length ? size : length;
}

// Turns the managed record into native form, where a value is a curve's value times scalar.
// Constants become one-key curves, and every branch sets both curves and the scalar, so nothing of
// the previous mode survives. Record fields that the mode does not use are not read.
// ReadMinMaxCurve is the way back.
void WriteMinMaxCurve(const MonoMinMaxCurve& record, MinMaxCurve& curve)
{
    // The native state is 16 bits wide, while the switch below tests the record's full integer.
    curve.minMaxState = int16_t(record.mode);
    switch (record.mode)
    {
    case kMMCTwoCurves:
        // One multiplier serves both curves; the record has no separate scale for the minimum.
        curve.minCurve = CurveOf(record.curveMin);
        curve.maxCurve = CurveOf(record.curveMax);
        curve.scalar = record.curveMultiplier;
        break;
    case kMMCCurve:
        // The minimum curve has no input in this mode and is reset to the constant 1.
        curve.minCurve = OneKeyCurve(1.0F);
        curve.maxCurve = CurveOf(record.curveMax);
        curve.scalar = record.curveMultiplier;
        break;
    case kMMCScalar:
        curve.minCurve = OneKeyCurve(1.0F);
        curve.maxCurve = OneKeyCurve(1.0F);
        // The constant lives in the scalar and both curves are the constant 1, so the product is
        // the constant itself, and the multiplier calls read and write it directly.
        curve.scalar = record.constantMax;
        break;
    default:
    {
        // The floor keeps the division defined for zero and negative constants.
        const float s = std::max(0.001F, std::max(record.constantMin, record.constantMax));
        // Both constants are stored relative to the larger one. For 2 and 5, s is 5, the keys are
        // 0.4 and 1 and the scalar is 5, so the products give 2 and 5 again. For -3 and -1, s is
        // the floor 0.001 and the keys are -3000 and -1000, whose products are still -3 and -1.
        curve.minCurve = OneKeyCurve(record.constantMin / s);
        curve.maxCurve = OneKeyCurve(record.constantMax / s);
        curve.scalar = s;
        break;
    }
    }
    // Comes after the switch because the optimised forms have to follow the keys and scalar just
    // stored, whichever branch ran.
    curve.RebuildOptimizedCurves();
}

// Fills only the record fields that belong to the curve's mode; the others keep what the caller's
// record held. Constants are computed back from keys and scalar, while curves are handed out as
// managed wrappers.
void ReadMinMaxCurve(MonoMinMaxCurve& record, const MinMaxCurve& curve)
{
    record.mode = curve.minMaxState;
    // An empty curve has no key 0 to read, so it counts as 0.
    const auto firstValue = [](const AnimationCurve& c) { return c.GetKeyCount() > 0 ? c.GetKey(0).value : 0.0F; };
    switch (curve.minMaxState)
    {
    case kMMCTwoConstants:
        // Undoes the division made in WriteMinMaxCurve: a key of 0.4 with a scalar of 5 gives 2.
        // After a change of the multiplier alone, both constants come out scaled by the same
        // factor.
        record.constantMin = firstValue(curve.minCurve) * curve.scalar;
        record.constantMax = firstValue(curve.maxCurve) * curve.scalar;
        break;
    case kMMCScalar:
        // A single constant has no minimum, so the field is set to 0 and does not keep an old
        // value from the caller's record.
        record.constantMin = 0.0F;
        record.constantMax = curve.scalar;
        break;
    case kMMCCurve:
        record.curveMultiplier = curve.scalar;
        // The references are stored through StoreReference and not by assignment, since the
        // collector has to learn of a reference written into a managed object.
        StoreReference(record.curveMax, NewNativeValueWrapper("AnimationCurve", curve.maxCurve));
        break;
    default:
        record.curveMultiplier = curve.scalar;
        StoreReference(record.curveMin, NewNativeValueWrapper("AnimationCurve", curve.minCurve));
        StoreReference(record.curveMax, NewNativeValueWrapper("AnimationCurve", curve.maxCurve));
        break;
    }
}

// Writes only the members that the mode uses, so the other colours and gradients keep their last
// contents, unlike WriteMinMaxCurve, which resets both curves. A mode with a single colour or a
// single gradient keeps it in the maximum member, and ReadMinMaxGradient looks for it there.
void WriteMinMaxGradient(const MonoMinMaxGradient& record, MinMaxGradient& gradient)
{
    gradient.minMaxState = int16_t(record.mode);
    switch (record.mode)
    {
    case kMMGGradient:
    case kMMGRandomColor:
        gradient.maxGradient = GradientOf(record.gradientMax);
        break;
    case kMMGRandomBetweenTwoColors:
        // Colours are stored as bytes per channel, so components outside [0, 1] are clamped here
        // and cannot be read back.
        gradient.minColor = PackScriptColor(record.colorMin);
        gradient.maxColor = PackScriptColor(record.colorMax);
        break;
    case kMMGColor:
        gradient.maxColor = PackScriptColor(record.colorMax);
        break;
    default:
        gradient.minGradient = GradientOf(record.gradientMin);
        gradient.maxGradient = GradientOf(record.gradientMax);
        break;
    }
}

// The counterpart of WriteMinMaxGradient, with the same grouping of modes: a mode added to one
// switch needs the matching case in the other, or it falls to the two-gradient default. Fields
// outside the mode are left untouched in the record.
void ReadMinMaxGradient(MonoMinMaxGradient& record, const MinMaxGradient& gradient)
{
    record.mode = gradient.minMaxState;
    switch (gradient.minMaxState)
    {
    case kMMGRandomBetweenTwoColors:
        record.colorMin = UnpackScriptColor(gradient.minColor);
        record.colorMax = UnpackScriptColor(gradient.maxColor);
        break;
    case kMMGColor:
        record.colorMax = UnpackScriptColor(gradient.maxColor);
        break;
    case kMMGGradient:
    case kMMGRandomColor:
        StoreReference(record.gradientMax, NewNativeValueWrapper("Gradient", gradient.maxGradient));
        break;
    default:
        StoreReference(record.gradientMin, NewNativeValueWrapper("Gradient", gradient.minGradient));
        StoreReference(record.gradientMax, NewNativeValueWrapper("Gradient", gradient.maxGradient));
        break;
    }
}

namespace
{
// The view's system, or null for a view a script made itself (or one of a destroyed system).
ParticleSystem* ModuleOwner(MonoObject* owner)
{
    // A null view is settled here, before its cached native pointer is asked for.
    if (owner == nullptr)
        return nullptr;
    // The checked cast also gives null for a wrapper whose native object is of another class, so
    // callers have one result to test for every kind of bad view.
    return dynamic_pptr_cast<ParticleSystem>(Scripting::GetCachedPtrFromScriptingWrapper(owner));
}

// For calls that cannot give a neutral answer. The function relies on the raise not returning: the
// dereference below is reached only with a system.
ParticleSystem& ModuleOwnerOrRaise(MonoObject* owner)
{
    ParticleSystem* system = ModuleOwner(owner);
    if (system == nullptr)
        Scripting::RaiseNullException("%s", kNoModuleOwner);
    return *system;
}

// Module gives the settings of a system that hold the field (a member function of ParticleSystem
// returning a module, or a function of the system), Field a data member of them.
template<auto Module, auto Field>
auto& ModuleField(ParticleSystem& system)
{
    // std::invoke accepts a member function of ParticleSystem as well as a free function taking
    // the system, such as EmissionData. The result is a reference to the field inside the system,
    // not a copy, which is what lets WriteModuleField write through it.
    return std::invoke(Module, system).*Field;
}

// Every write waits for the frame's update jobs first: they read the read-only state and the
// budget as well as the modules.
template<auto Module, auto Field>
void WriteModuleField(MonoObject* owner, const auto& write)
{
    // The view is resolved first, so a bad one raises without waiting for any job.
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    ParticleSystem::SyncJobs(true);
    // The callback runs at once, inside this call, so it may hold pointers to the script's
    // arguments. It gets the field only after the wait above.
    write(ModuleField<Module, Field>(system));
    // Set after every write, even when the new value equals the old one, because nothing here
    // compares them.
    system.GetStateForWrite().settingsDirty = true;
}

// A view without a system reads as false instead of raising. The null test comes first in the
// condition, so the module is not touched without a system.
template<auto Module, auto Field>
bool GetModuleBool(MonoObject* owner)
{
    ParticleSystem* system = ModuleOwner(owner);
    return system != nullptr && ModuleField<Module, Field>(*system);
}

// The managed bool arrives as a byte, and any value but 0 counts as true. A view without a system
// raises here, although the matching getter accepts it.
template<auto Module, auto Field>
void SetModuleBool(MonoObject* owner, uint8_t value)
{
    WriteModuleField<Module, Field>(owner, [value](bool& field) { field = value != 0; });
}

// Integers and floats alike.
template<auto Module, auto Field>
auto GetModuleNumber(MonoObject* owner)
{
    using T = std::remove_reference_t<decltype(ModuleField<Module, Field>(std::declval<ParticleSystem&>()))>;
    // T is the field's type without its reference, so the value is returned as a copy and T()
    // gives zero for a view without a system.
    ParticleSystem* system = ModuleOwner(owner);
    return system != nullptr ? ModuleField<Module, Field>(*system) : T();
}

// The parameter has exactly the field's type, taken from the field itself, so the registered
// function has an int argument for an int field and a float one for a float field. Changing a
// field's type therefore changes the signature that the managed declaration must match. The value
// is stored as given, with no range check.
template<auto Module, auto Field>
void SetModuleNumber(
    MonoObject* owner,
    std::remove_reference_t<decltype(ModuleField<Module, Field>(std::declval<ParticleSystem&>()))> value)
{
    WriteModuleField<Module, Field>(owner, [value](auto& field) { field = value; });
}

// Unlike the number getters this raises for a view without a system. The system is tested before
// the record, so a call that lacks both reports the view.
template<auto Module, auto Field>
void GetModuleCurve(MonoObject* owner, MonoMinMaxCurve* record)
{
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    if (record == nullptr)
        Scripting::RaiseArgumentNullException("curve");
    ReadMinMaxCurve(*record, ModuleField<Module, Field>(system));
}

// Both tests run before WriteModuleField, so a call with a bad argument neither waits for the jobs
// nor marks the system.
template<auto Module, auto Field>
void SetModuleCurve(MonoObject* owner, const MonoMinMaxCurve* record)
{
    // Called only for its exception; WriteModuleField resolves the system again.
    ModuleOwnerOrRaise(owner);
    if (record == nullptr)
        Scripting::RaiseArgumentNullException("curve");
    // The lambda keeps the record's pointer, not a copy. That is enough because the write happens
    // before this call returns.
    WriteModuleField<Module, Field>(owner, [record](MinMaxCurve& curve) { WriteMinMaxCurve(*record, curve); });
}

// What the scalar means depends on the mode: the constant itself for a single constant, the scale
// of the keys for curves, and for two constants the larger of them, but at least 0.001, as
// WriteMinMaxCurve set it.
template<auto Module, auto Field>
float GetModuleMultiplier(MonoObject* owner)
{
    ParticleSystem* system = ModuleOwner(owner);
    return system != nullptr ? ModuleField<Module, Field>(*system).scalar : 0.0F;
}

// Only the curve's scale changes: its mode and keys stay.
template<auto Module, auto Field>
void SetModuleMultiplier(MonoObject* owner, float value)
{
    // With two constants this scales both: 2 and 5 are held as keys 0.4 and 1 with a scalar of 5,
    // so a multiplier of 10 makes them read back as 4 and 10.
    WriteModuleField<Module, Field>(owner, [value](MinMaxCurve& curve) { curve.scalar = value; });
}

// Has the same checks in the same order as GetModuleCurve; the record is filled by
// ReadMinMaxGradient for the stored mode only.
template<auto Module, auto Field>
void GetModuleGradient(MonoObject* owner, MonoMinMaxGradient* record)
{
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    if (record == nullptr)
        Scripting::RaiseArgumentNullException("gradient");
    ReadMinMaxGradient(*record, ModuleField<Module, Field>(system));
}

// As in SetModuleCurve, the view and then the record are tested before the wait, and the record's
// pointer is used only during this call.
template<auto Module, auto Field>
void SetModuleGradient(MonoObject* owner, const MonoMinMaxGradient* record)
{
    ModuleOwnerOrRaise(owner);
    if (record == nullptr)
        Scripting::RaiseArgumentNullException("gradient");
    WriteModuleField<Module, Field>(owner,
                                    [record](MinMaxGradient& gradient) { WriteMinMaxGradient(*record, gradient); });
}

// The modules' getters; those with a const overload are picked by type.
template<class Module>
using ModuleGetter = Module& (ParticleSystem::*)();
// These are constexpr because they are passed on as template arguments: each accessor below is
// compiled for one getter and one field.
constexpr ModuleGetter<VelocityModule> kVelocity = &ParticleSystem::GetVelocityModule;
constexpr ModuleGetter<ClampVelocityModule> kClampVelocity = &ParticleSystem::GetClampVelocityModule;
constexpr ModuleGetter<InheritVelocityModule> kInheritVelocity = &ParticleSystem::GetInheritVelocityModule;
constexpr ModuleGetter<ForceModule> kForce = &ParticleSystem::GetForceModule;
constexpr ModuleGetter<ExternalForcesModule> kExternalForces = &ParticleSystem::GetExternalForcesModule;
constexpr ModuleGetter<LightsModule> kLights = &ParticleSystem::GetLightsModule;
constexpr ModuleGetter<TrailModule> kTrail = &ParticleSystem::GetTrailModule;
constexpr ModuleGetter<UVModule> kSheet = &ParticleSystem::GetUVModule;
constexpr ModuleGetter<TriggerModule> kTrigger = &ParticleSystem::GetTriggerModule;
constexpr ModuleGetter<SubModule> kSubEmitters = &ParticleSystem::GetSubModule;

// The light a lights module copies, as an object reference.
MonoObject* LightsModule_GetLightPrefab(MonoObject* owner)
{
    ParticleSystem* system = ModuleOwner(owner);
    if (system == nullptr)
        return nullptr;
    // Reading the field as a pointer resolves the reference to the light object; with no light
    // behind it scripts get null.
    Light* light = system->GetLightsModule().light;
    return light != nullptr ? Scripting::ScriptingWrapperFor(light) : nullptr;
}

// A null argument, or an object that is not a Light, clears the reference without an error. The
// light is resolved before the view is tested, but nothing is written unless the view has a
// system.
void LightsModule_SetLightPrefab(MonoObject* owner, MonoObject* light)
{
    Light* native =
        light != nullptr ? dynamic_pptr_cast<Light>(Scripting::GetCachedPtrFromScriptingWrapper(light)) : nullptr;
    WriteModuleField<kLights, &LightsModule::light>(owner, [native](PPtr<Light>& field) { field = native; });
}

// Scripts pass the texture mode as a float; it is kept truncated.
int TrailModule_GetTextureMode(MonoObject* owner)
{
    return GetModuleNumber<kTrail, &TrailModule::textureMode>(owner);
}

void TrailModule_SetTextureMode(MonoObject* owner, float value)
{
    // Converting a float outside the int range is undefined, so the range is tested first. The
    // upper bound is exclusive because a float cannot hold 2147483647 and the next value it can
    // hold, 2147483648, is already too large. NaN fails the comparisons and gives 0, as 3e9 does;
    // 2.9 gives 2 and -1.5 gives -1.
    const int mode = value >= -2147483648.0F && value < 2147483648.0F ? int(value) : 0;
    WriteModuleField<kTrail, &TrailModule::textureMode>(owner, [mode](int& field) { field = mode; });
}

// The sheet's cycle count is kept as a float; scripts see an integer (truncated).
int UVModule_GetCycleCount(MonoObject* owner)
{
    const float cycles = GetModuleNumber<kSheet, &UVModule::cycles>(owner);
    // The same guard for the cast: a stored 2.75 reads as 2, and NaN or a value outside the int
    // range reads as 0. Without a system GetModuleNumber already gives 0.
    return cycles > -2147483648.0F && cycles < 2147483648.0F ? int(cycles) : 0;
}

void UVModule_SetCycleCount(MonoObject* owner, int value)
{
    // A float holds integers exactly up to 16777216; a larger count may be rounded, as 16777217
    // becomes 16777216.
    SetModuleNumber<kSheet, &UVModule::cycles>(owner, float(value));
}

// The trigger's collider slots: a view without a system is a missing object here; an index past
// either end names the nearest slot.
ParticleSystem& TriggerOwner(MonoObject* owner)
{
    // Differs from ModuleOwnerOrRaise only in the exception, which is made from the view object
    // itself. Besides the triggers, the sub-emitter calls and the collision planes use it too.
    ParticleSystem* system = ModuleOwner(owner);
    if (system == nullptr)
        Scripting::RaiseNullExceptionObject(owner);
    return *system;
}

// Null, or an object that is not a component, empties the slot without an error.
void TriggerModule_SetCollider(MonoObject* owner, int index, MonoObject* component)
{
    ParticleSystem& system = TriggerOwner(owner);
    // Comes before the slot is written and before the colliders are cached again, since jobs still
    // running may be reading them.
    ParticleSystem::SyncJobs(true);
    Tavlo::Component* native =
        component != nullptr
            ? dynamic_pptr_cast<Tavlo::Component>(Scripting::GetCachedPtrFromScriptingWrapper(component))
            : nullptr;
    TriggerModule& trigger = system.GetTriggerModule();
    // With an index of -3 the first slot is written, and with any index at or past kMaxColliders
    // the last one, so the access stays inside the array.
    trigger.collisionShapes[std::clamp(index, 0, int(TriggerModule::kMaxColliders) - 1)] = native;
    // Follows the assignment so that what is cached takes the new slot into account.
    trigger.CacheColliders();
}

// Clamps the index as the setter does, so both agree on the slot that an index out of range names.
// An empty slot gives null.
MonoObject* TriggerModule_GetCollider(MonoObject* owner, int index)
{
    ParticleSystem& system = TriggerOwner(owner);
    Tavlo::Component* component =
        system.GetTriggerModule().collisionShapes[std::clamp(index, 0, int(TriggerModule::kMaxColliders) - 1)];
    return component != nullptr ? Scripting::ScriptingWrapperFor(component) : nullptr;
}

// The limit is a constant, so the view is not looked at and even a null one gets an answer.
int TriggerModule_GetMaxColliderCount(MonoObject*)
{
    return int(TriggerModule::kMaxColliders);
}

// The sub-emitter list. Its calls do not mark the system; a view without a system is a missing
// object.
ParticleSystem* SystemArgument(MonoObject* system)
{
    // Resolves an argument, not the view, and leaves the meaning of null to the caller:
    // SubEmittersModule_AddSubEmitter raises for it, while SubEmittersModule_SetSubEmitterSystem
    // stores it as an empty entry.
    return system != nullptr ? dynamic_pptr_cast<ParticleSystem>(Scripting::GetCachedPtrFromScriptingWrapper(system))
                             : nullptr;
}

// The one call on the list that accepts a view without a system, and it answers 0. A script loop
// over the entries then simply does not run.
int SubEmittersModule_GetSubEmittersCount(MonoObject* owner)
{
    ParticleSystem* system = ModuleOwner(owner);
    return system != nullptr ? system->GetSubModule().GetSubEmittersCount() : 0;
}

// Entry index of the owner's list, or the out-of-range exception; waits for the jobs when writing.
SubModule::SubEmitterData& SubEmitterEntry(MonoObject* owner, int index, bool write)
{
    // The result is a reference into the list itself, so it must not be kept across an insertion
    // or removal.
    SubModule& module = TriggerOwner(owner).GetSubModule();
    const int count = module.GetSubEmittersCount();
    // With three entries, index 3 raises "index (3) is out of bounds (0-2)". An empty list refuses
    // every index.
    if (index < 0 || index >= count)
        Scripting::RaiseOutOfRangeException("index (%d) is out of bounds (0-%d)", index, count - 1);
    // The wait follows the index test, so a refused index costs no wait. Passing true for write is
    // the caller's duty whenever it changes the entry.
    if (write)
        ParticleSystem::SyncJobs(true);
    return module.subEmitters[size_t(index)];
}

void SubEmittersModule_AddSubEmitter(MonoObject* owner, MonoObject* subEmitter, int type, int properties)
{
    // The child is tested before the view, so a call with both missing reports the sub-emitter.
    ParticleSystem* child = SystemArgument(subEmitter);
    if (child == nullptr)
        Scripting::RaiseNullException("subEmitter is null");
    ParticleSystem& system = TriggerOwner(owner);
    ParticleSystem::SyncJobs(true);
    // Type and properties are handed on as the script gave them, with no check at this level.
    system.GetSubModule().AddSubEmitter(child, type, properties);
}

void SubEmittersModule_RemoveSubEmitter(MonoObject* owner, int index)
{
    // Called for its effects only: it raises for a bad view or index and waits for the jobs. The
    // erase below depends on that, since erasing at an index outside the list is undefined.
    SubEmitterEntry(owner, index, true);
    auto& list = TriggerOwner(owner).GetSubModule().subEmitters;
    // Later entries move down by one: after removing entry 1 of three, the former entry 2 answers
    // to index 1. A script that removes several entries has to go from the end or allow for the
    // shift.
    list.erase(list.begin() + index);
}

// Passing null, or an object that is not a particle system, leaves the entry in the list with an
// empty reference; the count does not change.
void SubEmittersModule_SetSubEmitterSystem(MonoObject* owner, int index, MonoObject* subEmitter)
{
    SubEmitterEntry(owner, index, true).emitter = SystemArgument(subEmitter);
}

// Only the kind of this entry changes; its system and properties stay. The integer is stored
// unchecked.
void SubEmittersModule_SetSubEmitterType(MonoObject* owner, int index, int type)
{
    SubEmitterEntry(owner, index, true).type = type;
}

void SubEmittersModule_SetSubEmitterProperties(MonoObject* owner, int index, int properties)
{
    SubEmitterEntry(owner, index, true).properties = properties;
}

MonoObject* SubEmittersModule_GetSubEmitterSystem(MonoObject* owner, int index)
{
    // Works from the stored identifier and not from a resolved pointer; 0 stands for an empty
    // reference and becomes null for the script. Reading passes false, so there is no wait.
    const int id = SubEmitterEntry(owner, index, false).emitter.GetInstanceID();
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

int SubEmittersModule_GetSubEmitterType(MonoObject* owner, int index)
{
    return SubEmitterEntry(owner, index, false).type;
}

int SubEmittersModule_GetSubEmitterProperties(MonoObject* owner, int index)
{
    return SubEmitterEntry(owner, index, false).properties;
}

// The older per-kind calls: entry index among the births, collisions or deaths.
template<int kType>
void SubEmittersModule_SetByType(MonoObject* owner, int index, MonoObject* subEmitter)
{
    // The kind is a template argument because the script passes only an index and a system: each
    // kind gets a function of its own to register. The index is handed on unchecked, and a null
    // system becomes an empty reference.
    ParticleSystem& system = TriggerOwner(owner);
    ParticleSystem::SyncJobs(true);
    system.GetSubModule().SetSubEmitterDeprecated(kType, index, PPtr<ParticleSystem>(SystemArgument(subEmitter)));
}

// The reading side for one kind, without a wait. As in SubEmittersModule_GetSubEmitterSystem,
// identifier 0 becomes null.
template<int kType>
MonoObject* SubEmittersModule_GetByType(MonoObject* owner, int index)
{
    const int id = TriggerOwner(owner).GetSubModule().GetSubEmitterDeprecated(kType, index).GetInstanceID();
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

// The main module's settings of the read-only state, the initial module and the emission rates.
constexpr ModuleGetter<ParticleSystemReadOnlyState> kState = &ParticleSystem::GetReadOnlyStateForWrite;
constexpr ModuleGetter<InitialModule> kInitial = &ParticleSystem::GetInitialModule;
constexpr ModuleGetter<EmissionModule> kEmission = &ParticleSystem::GetEmissionModule;
constexpr ModuleGetter<ShapeModule> kShape = &ParticleSystem::GetShapeModule;
constexpr ModuleGetter<ColorModule> kColor = &ParticleSystem::GetColorModule;
constexpr ModuleGetter<ColorBySpeedModule> kColorBySpeed = &ParticleSystem::GetColorBySpeedModule;
constexpr ModuleGetter<SizeModule> kSize = &ParticleSystem::GetSizeModule;
constexpr ModuleGetter<SizeBySpeedModule> kSizeBySpeed = &ParticleSystem::GetSizeBySpeedModule;
constexpr ModuleGetter<RotationModule> kRotation = &ParticleSystem::GetRotationModule;
constexpr ModuleGetter<RotationBySpeedModule> kRotationBySpeed = &ParticleSystem::GetRotationBySpeedModule;
constexpr ModuleGetter<NoiseModule> kNoise = &ParticleSystem::GetNoiseModule;
constexpr ModuleGetter<CollisionModule> kCollision = &ParticleSystem::GetCollisionModule;

// The emission settings sit one level deeper, in the module's data member, which a single member
// pointer from the module cannot reach. This function has the shape that ModuleField expects of
// its Module argument, so the generic curve calls work on the nested fields too.
ParticleSystemEmissionData& EmissionData(ParticleSystem& system)
{
    return system.GetEmissionModule().data;
}

// Gives the class that a reference field points to. The general template is declared but not
// defined, so using the reference calls on a field that is not a PPtr fails to compile.
template<class T>
struct ReferenceTarget;
// Matches PPtr<T> and takes T out of it: a field of type PPtr<Light> would give Light.
template<class T>
struct ReferenceTarget<PPtr<T>>
{
    using type = T;
};

// An object reference: the stored identifier's object (0 for null, a destroyed object or one of
// another class), read back as its wrapper.
template<auto Module, auto Field>
MonoObject* GetModuleReference(MonoObject* owner)
{
    // A view without a system and an empty field both come out as identifier 0, and so as null.
    ParticleSystem* system = ModuleOwner(owner);
    const int id = system != nullptr ? ModuleField<Module, Field>(*system).GetInstanceID() : 0;
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

// The class is taken from the field, so one function checks meshes, renderers and transforms
// alike. An object of the wrong class gives 0, which SetModuleReference then stores as an empty
// reference without an error.
template<auto Module, auto Field>
int ReferenceID(MonoObject* object)
{
    using Reference = std::remove_reference_t<decltype(ModuleField<Module, Field>(std::declval<ParticleSystem&>()))>;
    using T = typename ReferenceTarget<Reference>::type;
    T* native = object != nullptr ? dynamic_pptr_cast<T>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

template<auto Module, auto Field>
void SetModuleReference(MonoObject* owner, MonoObject* object)
{
    // Tests the view before the argument is resolved; the system found is not kept, because
    // WriteModuleField looks it up again.
    ModuleOwnerOrRaise(owner);
    const int id = ReferenceID<Module, Field>(object);
    // Stores the identifier, not a pointer, so the lambda captures nothing but an integer.
    WriteModuleField<Module, Field>(owner, [id](auto& field) { field.SetInstanceID(id); });
}

// The shape's mesh sources: a new source has its triangles prepared again.
template<auto Field>
void SetShapeReference(MonoObject* owner, MonoObject* object)
{
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    // Has to be worked out before the next call overwrites the old identifier. Setting the same
    // mesh again gives false and skips the preparation of triangles, though the system is still
    // marked by SetModuleReference.
    const bool changed = ReferenceID<kShape, Field>(object) != (system.GetShapeModule().*Field).GetInstanceID();
    SetModuleReference<kShape, Field>(owner, object);
    // Runs last, when the new reference is already in the field and the jobs have been waited for
    // inside SetModuleReference.
    if (changed)
        system.ShapeMeshSourceChanged();
}

// A pair of floats through a pointer (the zero pair without a system).
template<auto Module, auto Field>
void GetModuleVector2(MonoObject* owner, Vector2f* out)
{
    // Here neither a missing system nor a missing destination raises; with a null destination the
    // call does nothing.
    ParticleSystem* system = ModuleOwner(owner);
    if (out != nullptr)
        *out = system != nullptr ? ModuleField<Module, Field>(*system) : Vector2f(0.0F, 0.0F);
}

// Unlike the getter, this raises for a view without a system and for a null value, in that order
// and before any wait. The pair is stored as given: nothing requires the first number to be the
// smaller.
template<auto Module, auto Field>
void SetModuleVector2(MonoObject* owner, const Vector2f* value)
{
    ModuleOwnerOrRaise(owner);
    if (value == nullptr)
        Scripting::RaiseArgumentNullException("value");
    WriteModuleField<Module, Field>(owner, [value](Vector2f& field) { field = *value; });
}

// Play on awake goes to the whole chain of systems.
void MainModule_SetPlayOnAwake(MonoObject* owner, uint8_t value)
{
    // Goes through a method of the system, because one field write would not reach the rest of the
    // chain. It therefore repeats by hand the steps of WriteModuleField: resolve, wait, write,
    // mark.
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    ParticleSystem::SyncJobs(true);
    system.SetPlayOnAwake(value != 0);
    system.GetStateForWrite().settingsDirty = true;
}

// The particle budget is the initial module's, stored as given.
void MainModule_SetMaxParticles(MonoObject* owner, int value)
{
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    ParticleSystem::SyncJobs(true);
    system.GetInitialModule().maxNumParticles = value;
    system.GetStateForWrite().settingsDirty = true;
}

// The managed burst record.
struct MonoBurst
{
    // The layout is shared with the managed record: a 4-byte time at offset 0, then the two counts
    // at offsets 4 and 6. Order and types must stay in step with the managed side.
    float time;
    // Counts cross as 16 bits, so a script can give at most 65535.
    uint16_t minCount;
    uint16_t maxCount;
};
// BurstsOf steps through the managed array by this size, so a mismatch would read every burst
// after the first from the wrong place.
static_assert(sizeof(MonoBurst) == 8, "the managed burst is 8 bytes");

// Gives the address of element 0, from which the records are indexed as a plain array. Both
// callers ask for it only when at least one element is to be used, as an empty array has no
// element 0.
MonoBurst* BurstsOf(MonoArray* bursts)
{
    return static_cast<MonoBurst*>(scripting_array_element_ptr(bursts, 0, int(sizeof(MonoBurst))));
}

int EmissionModule_GetBurstCount(MonoObject* owner)
{
    ParticleSystem* system = ModuleOwner(owner);
    // The clamp keeps the result within the burst slots whatever count is stored, so
    // EmissionModule_GetBursts can use it as a loop limit for them.
    return system != nullptr ? std::clamp(system->GetEmissionModule().data.burstCount, 0, int(kMaxNumBursts)) : 0;
}

// A view without a system does nothing here; the size names how many of the array's bursts to
// take (all of them when it is negative or past the end), at most four; later slots stay.
void EmissionModule_SetBursts(MonoObject* owner, MonoArray* bursts, int size)
{
    ParticleSystem* system = ModuleOwner(owner);
    if (system == nullptr)
        return;
    // Two limits apply in turn: the script's size against the array, then the result against the
    // slots. Six bursts with size -1 give min(6, 4) = 4, and with size 2 they give 2.
    const int n = std::min(RequestedArrayCount(bursts, size), int(kMaxNumBursts));
    ParticleSystem::SyncJobs(true);
    ParticleSystemEmissionData& data = system->GetEmissionModule().data;
    // With nothing to copy, the element address is not asked for. The loop is then skipped and the
    // count becomes 0, so an empty array removes all bursts.
    const MonoBurst* records = n > 0 ? BurstsOf(bursts) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        data.burstTime[i] = records[i].time;
        data.burstMinCount[i] = records[i].minCount;
        data.burstMaxCount[i] = records[i].maxCount;
    }
    // The count alone decides which slots are in use: going from four bursts to two leaves the old
    // values in slots 2 and 3, but EmissionModule_GetBursts no longer reports them.
    data.burstCount = n;
    system->GetStateForWrite().settingsDirty = true;
}

int EmissionModule_GetBursts(MonoObject* owner, MonoArray* bursts)
{
    // The length is unsigned; it is capped before the cast so that it cannot turn negative.
    const int length = int(std::min<uint32_t>(scripting_array_length_safe(bursts), INT32_MAX));
    // The array is never grown: with three bursts stored and room for two, the first two are
    // written and 2 is returned. Elements past the result keep their contents.
    const int n = std::min(length, EmissionModule_GetBurstCount(owner));
    if (n <= 0)
        return 0;
    // The owner can be dereferenced without a test here: without a system the burst count is 0 and
    // the call has already returned.
    const ParticleSystemEmissionData& data = ModuleOwner(owner)->GetEmissionModule().data;
    MonoBurst* records = BurstsOf(bursts);
    // The stored counts are cast down to the record's 16 bits. Those set through
    // EmissionModule_SetBursts came from 16 bits and return unchanged.
    for (int i = 0; i < n; ++i)
        records[i] = MonoBurst{data.burstTime[i], uint16_t(data.burstMinCount[i]), uint16_t(data.burstMaxCount[i])};
    return n;
}

void ShapeModule_GetBox(MonoObject* owner, Vector3f* out)
{
    // Without a destination nothing is written. Otherwise the destination is set to zero first and
    // replaced only when there is a system, so the script does not see leftover values.
    ParticleSystem* system = ModuleOwner(owner);
    if (out == nullptr)
        return;
    *out = Vector3f(0.0F, 0.0F, 0.0F);
    if (system != nullptr)
    {
        // The box is kept as three separate floats and put together into a vector only for the
        // call.
        const ShapeModule& shape = system->GetShapeModule();
        *out = Vector3f(shape.boxX, shape.boxY, shape.boxZ);
    }
}

// Written out by hand because WriteModuleField hands its callback one field and this call sets
// three. Both tests come before the wait, and all three sides are stored before the system is
// marked.
void ShapeModule_SetBox(MonoObject* owner, const Vector3f* value)
{
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    if (value == nullptr)
        Scripting::RaiseArgumentNullException("value");
    ParticleSystem::SyncJobs(true);
    ShapeModule& shape = system.GetShapeModule();
    shape.boxX = value->x;
    shape.boxY = value->y;
    shape.boxZ = value->z;
    system.GetStateForWrite().settingsDirty = true;
}

// The layer mask crosses as its 32 bits.
int CollisionModule_GetCollidesWith(MonoObject* owner)
{
    ParticleSystem* system = ModuleOwner(owner);
    // The cast keeps the bit pattern, so a mask with all 32 bits set reaches the script as -1.
    return system != nullptr ? int(system->GetCollisionModule().collidesWith.m_Bits) : 0;
}

void CollisionModule_SetCollidesWith(MonoObject* owner, int value)
{
    // The way back: -1 becomes a mask with all 32 bits set. The conversion to unsigned is defined
    // for every int.
    WriteModuleField<kCollision, &CollisionModule::collidesWith>(owner, [value](BitField& mask)
                                                                 { mask.m_Bits = uint32_t(value); });
}

// The plane slots: a view without a system is a missing object; an index past either end names the
// nearest slot.
void CollisionModule_SetPlane(MonoObject* owner, int index, MonoObject* transform)
{
    // Shares TriggerOwner with the collider slots, so a bad view raises the same exception in
    // both.
    ParticleSystem& system = TriggerOwner(owner);
    ParticleSystem::SyncJobs(true);
    Transform* native = transform != nullptr
                            ? dynamic_pptr_cast<Transform>(Scripting::GetCachedPtrFromScriptingWrapper(transform))
                            : nullptr;
    // An index below 0 writes slot 0 and one at or past kMaxPlanes writes the last slot. Null, or
    // an object that is not a Transform, empties the slot.
    system.GetCollisionModule().planes[std::clamp(index, 0, int(CollisionModule::kMaxPlanes) - 1)] = native;
    system.GetStateForWrite().settingsDirty = true;
}

MonoObject* CollisionModule_GetPlane(MonoObject* owner, int index)
{
    ParticleSystem& system = TriggerOwner(owner);
    // Clamps as the setter does and reads the identifier; an empty slot has 0 and gives null.
    const int id =
        system.GetCollisionModule().planes[std::clamp(index, 0, int(CollisionModule::kMaxPlanes) - 1)].GetInstanceID();
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

int CollisionModule_GetMaxPlaneCount(MonoObject*)
{
    return int(CollisionModule::kMaxPlanes);
}

// The names are made here, so they are kept for the life of the program.
// The noise field's image into a script's texture (its whole size). The update job moves the
// field's scroll, so it is waited for first. A quality out of range is said once, as the update says
// it, and the texture keeps what it had.
void NoiseModule_GeneratePreviewTexture(MonoObject* owner, MonoObject* texture)
{
    ParticleSystem& system = ModuleOwnerOrRaise(owner);
    Texture2D* target =
        texture != nullptr ? dynamic_pptr_cast<Texture2D>(Scripting::GetCachedPtrFromScriptingWrapper(texture)) : nullptr;
    // Null and an object that is not a Texture2D raise the same exception, since the checked cast
    // gives null for both.
    if (target == nullptr)
        Scripting::RaiseArgumentNullException("texture");
    ParticleSystem::SyncJobs(false);
    NoiseModule& noise = system.GetNoiseModule();
    // The valid qualities are 0, 1 and 2.
    const bool badQuality = noise.quality < 0 || noise.quality > 2;
    // The first call with a bad quality still goes on to GeneratePreviewTexture, which is where it
    // gets reported; repeated calls stop here.
    if (badQuality && noise.reportedBadQuality)
        return;
    noise.GeneratePreviewTexture(target);
    // Also clears the flag once the quality is valid. With 5, 5, 1, 5 in four calls, the first
    // goes through and sets it, the second returns early, the third clears it, and the fourth is
    // reported again.
    noise.reportedBadQuality = badQuality;
}

void AddCall(const char* view, const char* call, const void* function)
{
    // A deque does not move its elements on push_back, so the pointers from c_str() handed out
    // earlier stay valid. A vector would move its strings when it grows, and short ones keep their
    // characters inside the string object.
    static std::deque<std::string> names;
    // Builds the full name under which the managed side looks the call up, for example
    // "TavloEngine.ParticleSystem/MainModule::SetMaxParticles"; the slash separates the outer
    // class from the nested one. Copying the parts here lets callers pass temporary buffers.
    names.push_back(std::string("TavloEngine.ParticleSystem/") + view + "::" + call);
    scripting_add_internal_call(names.back().c_str(), function);
}

// Registers a setter and a getter for one field. Each pair of template arguments yields its own
// plain functions, so a call reaches its field without any lookup by name.
template<auto Module, auto Field>
void AddBool(const char* view, const char* property)
{
    char name[64];
    snprintf(name, sizeof(name), "Set%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&SetModuleBool<Module, Field>));
    // The buffer can be used again because AddCall has already copied the setter's name.
    snprintf(name, sizeof(name), "Get%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&GetModuleBool<Module, Field>));
}

// The signatures follow the field's type, so the managed declaration of the property has to use
// the same type.
template<auto Module, auto Field>
void AddNumber(const char* view, const char* property)
{
    char name[64];
    snprintf(name, sizeof(name), "Set%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&SetModuleNumber<Module, Field>));
    snprintf(name, sizeof(name), "Get%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&GetModuleNumber<Module, Field>));
}

// A curve's calls and those of its multiplier.
template<auto Module, auto Field>
void AddCurve(const char* view, const char* property)
{
    // snprintf cuts a longer name off without a message, so the prefix, the property and
    // "Multiplier" together must stay within 63 characters.
    char name[64];
    snprintf(name, sizeof(name), "Set%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&SetModuleCurve<Module, Field>));
    snprintf(name, sizeof(name), "Get%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&GetModuleCurve<Module, Field>));
    // The multiplier is not a field of its own: these two calls reach the scalar of the same
    // curve.
    snprintf(name, sizeof(name), "Set%sMultiplier", property);
    AddCall(view, name, reinterpret_cast<const void*>(&SetModuleMultiplier<Module, Field>));
    snprintf(name, sizeof(name), "Get%sMultiplier", property);
    AddCall(view, name, reinterpret_cast<const void*>(&GetModuleMultiplier<Module, Field>));
}

// Gradients have no scale in native form, so there are two calls here and not four.
template<auto Module, auto Field>
void AddGradient(const char* view, const char* property)
{
    char name[64];
    snprintf(name, sizeof(name), "Set%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&SetModuleGradient<Module, Field>));
    snprintf(name, sizeof(name), "Get%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&GetModuleGradient<Module, Field>));
}

// For fields of type PPtr only. The shape's mesh sources do not use it, as their setters have more
// to do.
template<auto Module, auto Field>
void AddReference(const char* view, const char* property)
{
    char name[64];
    snprintf(name, sizeof(name), "Set%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&SetModuleReference<Module, Field>));
    snprintf(name, sizeof(name), "Get%s", property);
    AddCall(view, name, reinterpret_cast<const void*>(&GetModuleReference<Module, Field>));
}

// The INTERNAL_CALL_ prefix goes with calls that pass a struct by pointer, here as for the shape's
// box. The property name is fixed, so a view can have one range.
template<auto Module, auto Field>
void AddRange(const char* view)
{
    AddCall(view, "INTERNAL_CALL_SetRange", reinterpret_cast<const void*>(&SetModuleVector2<Module, Field>));
    AddCall(view, "INTERNAL_CALL_GetRange", reinterpret_cast<const void*>(&GetModuleVector2<Module, Field>));
}

// The flag belongs to the base class of the modules, and a pointer to a base member can be applied
// to a derived object, so one line serves every module that derives from ParticleSystemModule.
template<auto Module>
void AddEnabled(const char* view)
{
    AddBool<Module, &ParticleSystemModule::enabled>(view, "Enabled");
}
} // namespace

// Registers every call by view and property name. The strings are a contract with the managed
// declarations and often differ from the native member beside them, so renaming a member is free
// while changing a string breaks the binding. Nothing guards against a second run, which would
// register all the calls again under new copies of the names.
void ExportParticleModuleBindings()
{
    constexpr auto velocity = kVelocity;
    const char* v = "VelocityOverLifetimeModule";
    AddEnabled<velocity>(v);
    AddCurve<velocity, &VelocityModule::x>(v, "X");
    AddCurve<velocity, &VelocityModule::y>(v, "Y");
    AddCurve<velocity, &VelocityModule::z>(v, "Z");
    AddBool<velocity, &VelocityModule::inWorldSpace>(v, "WorldSpace");

    constexpr auto clamp = kClampVelocity;
    const char* c = "LimitVelocityOverLifetimeModule";
    AddEnabled<clamp>(c);
    AddCurve<clamp, &ClampVelocityModule::x>(c, "X");
    AddCurve<clamp, &ClampVelocityModule::y>(c, "Y");
    AddCurve<clamp, &ClampVelocityModule::z>(c, "Z");
    AddCurve<clamp, &ClampVelocityModule::magnitude>(c, "Magnitude");
    AddNumber<clamp, &ClampVelocityModule::dampen>(c, "Dampen");
    AddBool<clamp, &ClampVelocityModule::separateAxis>(c, "SeparateAxes");
    AddBool<clamp, &ClampVelocityModule::inWorldSpace>(c, "WorldSpace");

    constexpr auto inherit = kInheritVelocity;
    const char* i = "InheritVelocityModule";
    AddEnabled<inherit>(i);
    AddNumber<inherit, &InheritVelocityModule::m_Mode>(i, "Mode");
    AddCurve<inherit, &InheritVelocityModule::m_Curve>(i, "Curve");

    constexpr auto force = kForce;
    const char* f = "ForceOverLifetimeModule";
    AddEnabled<force>(f);
    AddCurve<force, &ForceModule::x>(f, "X");
    AddCurve<force, &ForceModule::y>(f, "Y");
    AddCurve<force, &ForceModule::z>(f, "Z");
    AddBool<force, &ForceModule::inWorldSpace>(f, "WorldSpace");
    AddBool<force, &ForceModule::randomizePerFrame>(f, "Randomized");

    constexpr auto external = kExternalForces;
    const char* e = "ExternalForcesModule";
    AddEnabled<external>(e);
    AddNumber<external, &ExternalForcesModule::multiplier>(e, "Multiplier");

    constexpr auto lights = kLights;
    const char* l = "LightsModule";
    AddEnabled<lights>(l);
    AddNumber<lights, &LightsModule::ratio>(l, "Ratio");
    AddBool<lights, &LightsModule::randomDistribution>(l, "UseRandomDistribution");
    // Uses a pair of its own: the getter goes through the resolved light, where AddReference would
    // work from the stored identifier.
    AddCall(l, "SetLightPrefab", reinterpret_cast<const void*>(&LightsModule_SetLightPrefab));
    AddCall(l, "GetLightPrefab", reinterpret_cast<const void*>(&LightsModule_GetLightPrefab));
    AddBool<lights, &LightsModule::color>(l, "UseParticleColor");
    // Two members are easy to mix up here: range is the switch that lets particle size act on the
    // light's range, and rangeCurve, registered as "Range" below, is the curve. The same holds for
    // intensity and intensityCurve.
    AddBool<lights, &LightsModule::range>(l, "SizeAffectsRange");
    AddBool<lights, &LightsModule::intensity>(l, "AlphaAffectsIntensity");
    AddCurve<lights, &LightsModule::rangeCurve>(l, "Range");
    AddCurve<lights, &LightsModule::intensityCurve>(l, "Intensity");
    AddNumber<lights, &LightsModule::maxLights>(l, "MaxLights");

    constexpr auto trail = kTrail;
    const char* t = "TrailModule";
    AddEnabled<trail>(t);
    AddNumber<trail, &TrailModule::ratio>(t, "Ratio");
    AddCurve<trail, &TrailModule::lifetime>(t, "Lifetime");
    AddNumber<trail, &TrailModule::minVertexDistance>(t, "MinVertexDistance");
    // AddNumber would register a setter taking an int, the type of the field, but scripts pass a
    // float here.
    AddCall(t, "SetTextureMode", reinterpret_cast<const void*>(&TrailModule_SetTextureMode));
    AddCall(t, "GetTextureMode", reinterpret_cast<const void*>(&TrailModule_GetTextureMode));
    AddBool<trail, &TrailModule::worldSpace>(t, "WorldSpace");
    AddBool<trail, &TrailModule::dieWithParticles>(t, "DieWithParticles");
    AddBool<trail, &TrailModule::sizeAffectsWidth>(t, "SizeAffectsWidth");
    AddBool<trail, &TrailModule::sizeAffectsLifetime>(t, "SizeAffectsLifetime");
    AddBool<trail, &TrailModule::inheritParticleColor>(t, "InheritParticleColor");
    AddGradient<trail, &TrailModule::colorOverLifetime>(t, "ColorOverLifetime");
    AddCurve<trail, &TrailModule::widthOverTrail>(t, "WidthOverTrail");
    AddGradient<trail, &TrailModule::colorOverTrail>(t, "ColorOverTrail");

    constexpr auto sheet = kSheet;
    const char* u = "TextureSheetAnimationModule";
    AddEnabled<sheet>(u);
    AddNumber<sheet, &UVModule::tilesX>(u, "NumTilesX");
    AddNumber<sheet, &UVModule::tilesY>(u, "NumTilesY");
    AddNumber<sheet, &UVModule::animationType>(u, "AnimationType");
    AddBool<sheet, &UVModule::randomRow>(u, "UseRandomRow");
    AddCurve<sheet, &UVModule::frameOverTime>(u, "FrameOverTime");
    AddCurve<sheet, &UVModule::startFrame>(u, "StartFrame");
    // Registered by hand because scripts use an int while the field is a float; AddNumber would
    // expose the float.
    AddCall(u, "SetCycleCount", reinterpret_cast<const void*>(&UVModule_SetCycleCount));
    AddCall(u, "GetCycleCount", reinterpret_cast<const void*>(&UVModule_GetCycleCount));
    AddNumber<sheet, &UVModule::rowIndex>(u, "RowIndex");
    AddNumber<sheet, &UVModule::uvChannelMask>(u, "UVChannelMask");
    AddNumber<sheet, &UVModule::flipU>(u, "FlipU");
    AddNumber<sheet, &UVModule::flipV>(u, "FlipV");

    constexpr auto trigger = kTrigger;
    const char* g = "TriggerModule";
    AddEnabled<trigger>(g);
    AddNumber<trigger, &TriggerModule::inside>(g, "Inside");
    AddNumber<trigger, &TriggerModule::outside>(g, "Outside");
    AddNumber<trigger, &TriggerModule::enter>(g, "Enter");
    AddNumber<trigger, &TriggerModule::exit>(g, "Exit");
    AddNumber<trigger, &TriggerModule::radiusScale>(g, "RadiusScale");
    AddCall(g, "SetCollider", reinterpret_cast<const void*>(&TriggerModule_SetCollider));
    AddCall(g, "GetCollider", reinterpret_cast<const void*>(&TriggerModule_GetCollider));
    AddCall(g, "GetMaxColliderCount", reinterpret_cast<const void*>(&TriggerModule_GetMaxColliderCount));

    const char* se = "SubEmittersModule";
    AddEnabled<kSubEmitters>(se);
    AddCall(se, "GetSubEmittersCount", reinterpret_cast<const void*>(&SubEmittersModule_GetSubEmittersCount));
    AddCall(se, "AddSubEmitter", reinterpret_cast<const void*>(&SubEmittersModule_AddSubEmitter));
    AddCall(se, "RemoveSubEmitter", reinterpret_cast<const void*>(&SubEmittersModule_RemoveSubEmitter));
    AddCall(se, "SetSubEmitterSystem", reinterpret_cast<const void*>(&SubEmittersModule_SetSubEmitterSystem));
    AddCall(se, "SetSubEmitterType", reinterpret_cast<const void*>(&SubEmittersModule_SetSubEmitterType));
    AddCall(se, "SetSubEmitterProperties", reinterpret_cast<const void*>(&SubEmittersModule_SetSubEmitterProperties));
    AddCall(se, "GetSubEmitterSystem", reinterpret_cast<const void*>(&SubEmittersModule_GetSubEmitterSystem));
    AddCall(se, "GetSubEmitterType", reinterpret_cast<const void*>(&SubEmittersModule_GetSubEmitterType));
    AddCall(se, "GetSubEmitterProperties", reinterpret_cast<const void*>(&SubEmittersModule_GetSubEmitterProperties));
    // One row for each kind with a pair of older calls. The kind's text is the end of both names,
    // so "Birth" gives SetBirth and GetBirth, and it must agree with the template argument in the
    // same row.
    const struct
    {
        const char* kind;
        const void* set;
        const void* get;
    } kinds[] = {
        {"Birth", reinterpret_cast<const void*>(&SubEmittersModule_SetByType<kParticleSystemSubTypeBirth>),
         reinterpret_cast<const void*>(&SubEmittersModule_GetByType<kParticleSystemSubTypeBirth>)},
        {"Collision", reinterpret_cast<const void*>(&SubEmittersModule_SetByType<kParticleSystemSubTypeCollision>),
         reinterpret_cast<const void*>(&SubEmittersModule_GetByType<kParticleSystemSubTypeCollision>)},
        {"Death", reinterpret_cast<const void*>(&SubEmittersModule_SetByType<kParticleSystemSubTypeDeath>),
         reinterpret_cast<const void*>(&SubEmittersModule_GetByType<kParticleSystemSubTypeDeath>)},
    };
    for (const auto& k : kinds)
    {
        // The temporary string lives until the call ends, which is long enough because AddCall
        // makes its own copy.
        AddCall(se, (std::string("Set") + k.kind).c_str(), k.set);
        AddCall(se, (std::string("Get") + k.kind).c_str(), k.get);
    }

    const char* m = "MainModule";
    // The main module has no native counterpart: its properties are spread over the initial module
    // and the read-only state, and its enabled flag is that of the initial module.
    AddEnabled<kInitial>(m);
    AddNumber<kState, &ParticleSystemReadOnlyState::lengthInSec>(m, "Duration");
    AddBool<kState, &ParticleSystemReadOnlyState::looping>(m, "Loop");
    AddBool<kState, &ParticleSystemReadOnlyState::prewarm>(m, "Prewarm");
    AddCurve<kState, &ParticleSystemReadOnlyState::startDelay>(m, "StartDelay");
    AddCurve<kInitial, &InitialModule::startLifetime>(m, "StartLifetime");
    AddCurve<kInitial, &InitialModule::startSpeed>(m, "StartSpeed");
    AddBool<kInitial, &InitialModule::size3D>(m, "StartSize3D");
    // The plain startSize is the x axis for scripts; only y and z have members with an axis in
    // their names.
    AddCurve<kInitial, &InitialModule::startSize>(m, "StartSizeX");
    AddCurve<kInitial, &InitialModule::startSizeY>(m, "StartSizeY");
    AddCurve<kInitial, &InitialModule::startSizeZ>(m, "StartSizeZ");
    AddBool<kInitial, &InitialModule::rotation3D>(m, "StartRotation3D");
    AddCurve<kInitial, &InitialModule::startRotationX>(m, "StartRotationX");
    AddCurve<kInitial, &InitialModule::startRotationY>(m, "StartRotationY");
    // For rotation the plain member is the z axis, not x as with the size, so startRotationX and
    // startRotationY are the extra ones.
    AddCurve<kInitial, &InitialModule::startRotation>(m, "StartRotationZ");
    AddNumber<kInitial, &InitialModule::randomizeRotationDirection>(m, "RandomizeRotationDirection");
    AddGradient<kInitial, &InitialModule::startColor>(m, "StartColor");
    AddCurve<kInitial, &InitialModule::gravityModifier>(m, "GravityModifier");
    AddNumber<kState, &ParticleSystemReadOnlyState::moveWithTransform>(m, "SimulationSpace");
    AddReference<kState, &ParticleSystemReadOnlyState::moveWithCustomTransform>(m, "CustomSimulationSpace");
    AddNumber<kState, &ParticleSystemReadOnlyState::simulationSpeed>(m, "SimulationSpeed");
    AddNumber<kState, &ParticleSystemReadOnlyState::scalingMode>(m, "ScalingMode");
    // Only the setter needs special treatment, as it acts on the chain of systems; the getter
    // below reads the flag of this system alone.
    AddCall(m, "SetPlayOnAwake", reinterpret_cast<const void*>(&MainModule_SetPlayOnAwake));
    AddCall(m, "GetPlayOnAwake",
            reinterpret_cast<const void*>(&GetModuleBool<kState, &ParticleSystemReadOnlyState::playOnAwake>));
    AddCall(m, "SetMaxParticles", reinterpret_cast<const void*>(&MainModule_SetMaxParticles));
    AddCall(m, "GetMaxParticles",
            reinterpret_cast<const void*>(&GetModuleNumber<kInitial, &InitialModule::maxNumParticles>));

    const char* em = "EmissionModule";
    AddEnabled<kEmission>(em);
    AddCall(em, "GetBurstCount", reinterpret_cast<const void*>(&EmissionModule_GetBurstCount));
    // Passes the free function in place of a module getter, because the rates are members of the
    // nested data.
    AddCurve<&EmissionData, &ParticleSystemEmissionData::rateOverTime>(em, "RateOverTime");
    AddCurve<&EmissionData, &ParticleSystemEmissionData::rateOverDistance>(em, "RateOverDistance");
    AddCall(em, "SetBursts", reinterpret_cast<const void*>(&EmissionModule_SetBursts));
    AddCall(em, "GetBursts", reinterpret_cast<const void*>(&EmissionModule_GetBursts));

    const char* sh = "ShapeModule";
    AddEnabled<kShape>(sh);
    AddNumber<kShape, &ShapeModule::type>(sh, "ShapeType");
    AddNumber<kShape, &ShapeModule::randomDirectionAmount>(sh, "RandomDirectionAmount");
    AddNumber<kShape, &ShapeModule::sphericalDirectionAmount>(sh, "SphericalDirectionAmount");
    AddBool<kShape, &ShapeModule::alignToDirection>(sh, "AlignToDirection");
    AddNumber<kShape, &ShapeModule::radius>(sh, "Radius");
    AddNumber<kShape, &ShapeModule::angle>(sh, "Angle");
    AddNumber<kShape, &ShapeModule::length>(sh, "Length");
    AddCall(sh, "INTERNAL_CALL_SetBox", reinterpret_cast<const void*>(&ShapeModule_SetBox));
    AddCall(sh, "INTERNAL_CALL_GetBox", reinterpret_cast<const void*>(&ShapeModule_GetBox));
    AddNumber<kShape, &ShapeModule::placementMode>(sh, "MeshShapeType");
    // The setters are SetShapeReference, so that a changed source has its triangles prepared
    // again; the getters are the ordinary reference getters.
    const struct
    {
        const char* property;
        const void* set;
        const void* get;
    } sources[] = {
        {"Mesh", reinterpret_cast<const void*>(&SetShapeReference<&ShapeModule::mesh>),
         reinterpret_cast<const void*>(&GetModuleReference<kShape, &ShapeModule::mesh>)},
        {"MeshRenderer", reinterpret_cast<const void*>(&SetShapeReference<&ShapeModule::meshRenderer>),
         reinterpret_cast<const void*>(&GetModuleReference<kShape, &ShapeModule::meshRenderer>)},
        {"SkinnedMeshRenderer", reinterpret_cast<const void*>(&SetShapeReference<&ShapeModule::skinnedMeshRenderer>),
         reinterpret_cast<const void*>(&GetModuleReference<kShape, &ShapeModule::skinnedMeshRenderer>)},
    };
    for (const auto& source : sources)
    {
        AddCall(sh, (std::string("Set") + source.property).c_str(), source.set);
        AddCall(sh, (std::string("Get") + source.property).c_str(), source.get);
    }
    AddBool<kShape, &ShapeModule::useMeshMaterialIndex>(sh, "UseMeshMaterialIndex");
    AddNumber<kShape, &ShapeModule::meshMaterialIndex>(sh, "MeshMaterialIndex");
    AddBool<kShape, &ShapeModule::useMeshColors>(sh, "UseMeshColors");
    AddNumber<kShape, &ShapeModule::meshNormalOffset>(sh, "NormalOffset");
    AddNumber<kShape, &ShapeModule::meshScale>(sh, "MeshScale");
    AddNumber<kShape, &ShapeModule::arc>(sh, "Arc");

    const char* co = "ColorOverLifetimeModule";
    AddEnabled<kColor>(co);
    AddGradient<kColor, &ColorModule::gradient>(co, "Color");
    const char* cs = "ColorBySpeedModule";
    AddEnabled<kColorBySpeed>(cs);
    AddGradient<kColorBySpeed, &ColorBySpeedModule::gradient>(cs, "Color");
    AddRange<kColorBySpeed, &ColorBySpeedModule::range>(cs);

    // The size modules keep x in "curve", the rotation modules z.
    const char* so = "SizeOverLifetimeModule";
    AddEnabled<kSize>(so);
    AddCurve<kSize, &SizeModule::curve>(so, "X");
    AddCurve<kSize, &SizeModule::y>(so, "Y");
    AddCurve<kSize, &SizeModule::z>(so, "Z");
    AddBool<kSize, &SizeModule::separateAxes>(so, "SeparateAxes");
    const char* ss = "SizeBySpeedModule";
    AddEnabled<kSizeBySpeed>(ss);
    AddCurve<kSizeBySpeed, &SizeBySpeedModule::curve>(ss, "X");
    AddCurve<kSizeBySpeed, &SizeBySpeedModule::y>(ss, "Y");
    AddCurve<kSizeBySpeed, &SizeBySpeedModule::z>(ss, "Z");
    AddBool<kSizeBySpeed, &SizeBySpeedModule::separateAxes>(ss, "SeparateAxes");
    AddRange<kSizeBySpeed, &SizeBySpeedModule::range>(ss);
    const char* ro = "RotationOverLifetimeModule";
    AddEnabled<kRotation>(ro);
    AddCurve<kRotation, &RotationModule::x>(ro, "X");
    AddCurve<kRotation, &RotationModule::y>(ro, "Y");
    AddCurve<kRotation, &RotationModule::curve>(ro, "Z");
    AddBool<kRotation, &RotationModule::separateAxes>(ro, "SeparateAxes");
    const char* rs = "RotationBySpeedModule";
    AddEnabled<kRotationBySpeed>(rs);
    AddCurve<kRotationBySpeed, &RotationBySpeedModule::x>(rs, "X");
    AddCurve<kRotationBySpeed, &RotationBySpeedModule::y>(rs, "Y");
    AddCurve<kRotationBySpeed, &RotationBySpeedModule::curve>(rs, "Z");
    AddBool<kRotationBySpeed, &RotationBySpeedModule::separateAxes>(rs, "SeparateAxes");
    AddRange<kRotationBySpeed, &RotationBySpeedModule::range>(rs);

    const char* n = "NoiseModule";
    AddEnabled<kNoise>(n);
    AddBool<kNoise, &NoiseModule::separateAxes>(n, "SeparateAxes");
    // The noise module keeps x in the members without an axis letter, strength and, further down,
    // remap.
    AddCurve<kNoise, &NoiseModule::strength>(n, "StrengthX");
    AddCurve<kNoise, &NoiseModule::strengthY>(n, "StrengthY");
    AddCurve<kNoise, &NoiseModule::strengthZ>(n, "StrengthZ");
    AddNumber<kNoise, &NoiseModule::frequency>(n, "Frequency");
    AddBool<kNoise, &NoiseModule::damping>(n, "Damping");
    AddNumber<kNoise, &NoiseModule::octaves>(n, "OctaveCount");
    AddNumber<kNoise, &NoiseModule::octaveMultiplier>(n, "OctaveMultiplier");
    AddNumber<kNoise, &NoiseModule::octaveScale>(n, "OctaveScale");
    AddNumber<kNoise, &NoiseModule::quality>(n, "Quality");
    AddCurve<kNoise, &NoiseModule::scrollSpeed>(n, "ScrollSpeed");
    AddBool<kNoise, &NoiseModule::remapEnabled>(n, "RemapEnabled");
    AddCurve<kNoise, &NoiseModule::remap>(n, "RemapX");
    AddCurve<kNoise, &NoiseModule::remapY>(n, "RemapY");
    AddCurve<kNoise, &NoiseModule::remapZ>(n, "RemapZ");
    AddCall(n, "GeneratePreviewTexture", reinterpret_cast<const void*>(&NoiseModule_GeneratePreviewTexture));

    const char* cl = "CollisionModule";
    AddEnabled<kCollision>(cl);
    AddNumber<kCollision, &CollisionModule::type>(cl, "Type");
    AddNumber<kCollision, &CollisionModule::collisionMode>(cl, "Mode");
    AddCurve<kCollision, &CollisionModule::m_Dampen>(cl, "Dampen");
    AddCurve<kCollision, &CollisionModule::m_Bounce>(cl, "Bounce");
    AddCurve<kCollision, &CollisionModule::m_EnergyLossOnCollision>(cl, "LifetimeLoss");
    AddNumber<kCollision, &CollisionModule::minKillSpeed>(cl, "MinKillSpeed");
    AddNumber<kCollision, &CollisionModule::maxKillSpeed>(cl, "MaxKillSpeed");
    // The mask is a BitField, not a number, so it has its own pair that carries the bits as an
    // int.
    AddCall(cl, "SetCollidesWith", reinterpret_cast<const void*>(&CollisionModule_SetCollidesWith));
    AddCall(cl, "GetCollidesWith", reinterpret_cast<const void*>(&CollisionModule_GetCollidesWith));
    AddBool<kCollision, &CollisionModule::collidesWithDynamic>(cl, "EnableDynamicColliders");
    AddBool<kCollision, &CollisionModule::interiorCollisions>(cl, "EnableInteriorCollisions");
    AddNumber<kCollision, &CollisionModule::maxCollisionShapes>(cl, "MaxCollisionShapes");
    AddNumber<kCollision, &CollisionModule::quality>(cl, "Quality");
    AddNumber<kCollision, &CollisionModule::voxelSize>(cl, "VoxelSize");
    AddNumber<kCollision, &CollisionModule::radiusScale>(cl, "RadiusScale");
    AddBool<kCollision, &CollisionModule::collisionMessages>(cl, "UsesCollisionMessages");
    AddCall(cl, "SetPlane", reinterpret_cast<const void*>(&CollisionModule_SetPlane));
    AddCall(cl, "GetPlane", reinterpret_cast<const void*>(&CollisionModule_GetPlane));
    AddCall(cl, "GetMaxPlaneCount", reinterpret_cast<const void*>(&CollisionModule_GetMaxPlaneCount));
}
