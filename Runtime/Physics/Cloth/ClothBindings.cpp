// The script calls of TavloEngine.Cloth. Each resolves the component behind the wrapper and raises
// the null-reference exception when it is missing; setters go through the component's own.
#include "Runtime/Physics/Cloth/ClothBindings.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/SphereCollider.h"

namespace
{
using Tavlo::Cloth;

// Built on first use by GetClothScriptingClasses and owned here. Null means no table exists,
// either because none was built yet or because the cleanup ran.
ClothScriptingClasses* s_ClothScriptingClasses = nullptr;
// Registered once: the runtime keeps module callbacks for the process's life.
bool s_ClothScriptingClassesRegistered = false;

// Resetting the pointer after the delete lets this run again without a second free, and makes the
// next GetClothScriptingClasses build a new table.
void CleanupClothScriptingClasses()
{
    if (s_ClothScriptingClasses != nullptr)
        TAVLO_DELETE(s_ClothScriptingClasses, kMemScriptManager);
    s_ClothScriptingClasses = nullptr;
}

// Runs from the first lookup and is also handed over as a module callback, so it has to cope with
// a table that already exists.
void InitializeClothScriptingClasses()
{
    // A repeated run would otherwise leak the earlier table. References obtained from
    // GetClothScriptingClasses before this point dangle afterwards.
    CleanupClothScriptingClasses();
    ClothScriptingClasses* table = TAVLO_NEW(ClothScriptingClasses, kMemScriptManager)();
    // Either class may come back null, so the array builders check it before use.
    table->clothSkinningCoefficient = OptionalType("TavloEngine.dll", "TavloEngine", "ClothSkinningCoefficient");
    table->clothSphereColliderPair = OptionalType("TavloEngine.dll", "TavloEngine", "ClothSphereColliderPair");
    s_ClothScriptingClasses = table;
    // The flag takes the result of the call, so a registration that returned false is tried again
    // at the next initialization.
    if (!s_ClothScriptingClassesRegistered)
        s_ClothScriptingClassesRegistered =
            SetupModuleScriptingClasses(&InitializeClothScriptingClasses, &CleanupClothScriptingClasses);
}

// The cast yields null for a wrapper without a native object and for one whose object is not a
// Cloth. The final dereference relies on the raise not returning, as do the callers, none of which
// test the result.
Cloth& Self(MonoObject* self)
{
    Cloth* cloth = dynamic_pptr_cast<Cloth>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (cloth == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *cloth;
}

// Null when the engine image is not there; callers then return a null array instead of raising.
MonoClass* EngineClass(const char* name)
{
    MonoImage* engine = GetEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", name) : nullptr;
}

// Copies the values into a new managed array, so later simulation steps do not change what the
// script holds. No values give an empty array; null is left for a missing class or a failed
// allocation.
MonoArray* NewVector3Array(const dynamic_array<Vector3f>& values)
{
    MonoClass* klass = EngineClass("Vector3");
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(Vector3f)), values.size());
    // A block copy will do because the elements are plain floats. Arrays of references need the
    // write barrier, as in GetSphereColliders.
    if (array != nullptr && !values.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), values.data(),
               values.size() * sizeof(Vector3f));
    return array;
}

// Gives 0 for a null wrapper and for one whose native object is gone. The collider lists use 0 for
// an empty entry.
int WrapperID(MonoObject* wrapper)
{
    Object* native = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The reverse of WrapperID. The IDToPointer test makes a listed collider that no longer resolves
// read as null in script.
MonoObject* WrapperOf(int instanceID)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) != nullptr
               ? Scripting::GetScriptingWrapperForInstanceID(instanceID)
               : nullptr;
}

MonoArray* GetCoefficients(MonoObject* self)
{
    const auto& coefficients = Self(self).GetCoefficients();
    MonoClass* klass = GetClothScriptingClasses().clothSkinningCoefficient;
    if (klass == nullptr)
        return nullptr;
    const int size = int(sizeof(Cloth::ClothConstrainCoefficients));
    MonoArray* array = scripting_array_new(klass, size, coefficients.size());
    // The block copy needs the script's struct to be the same two floats in the same order:
    // maxDistance, then collisionSphereDistance.
    if (array != nullptr && !coefficients.empty())
        memcpy(scripting_array_element_ptr(array, 0, size), coefficients.data(), coefficients.size() * size_t(size));
    return array;
}

void SetCoefficients(MonoObject* self, MonoArray* array)
{
    Cloth& cloth = Self(self);
    const size_t length = scripting_array_length_safe(array);
    // The component's setter gets only a pointer and reads as many entries as it already holds, so
    // a shorter array would be read past its end. The count is of particles, not mesh vertices: a
    // mesh with 24 vertices welded into 8 particles takes 8 entries.
    if (length != cloth.GetCoefficients().size())
    {
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    // An empty array has no element 0 to take the address of.
    if (length != 0)
        cloth.SetCoefficients(static_cast<const Cloth::ClothConstrainCoefficients*>(
            scripting_array_element_ptr(array, 0, int(sizeof(Cloth::ClothConstrainCoefficients)))));
}

// The array keeps the length and order of the list. A collider that is gone leaves a null slot, so
// indices still match what was set.
MonoArray* GetCapsuleColliders(MonoObject* self)
{
    const auto& colliders = Self(self).GetCapsuleColliders();
    MonoClass* klass = EngineClass("CapsuleCollider");
    MonoArray* array = klass != nullptr ? scripting_array_new(klass, int(sizeof(void*)), colliders.size()) : nullptr;
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), WrapperOf(colliders[i].GetInstanceID()));
    return array;
}

void SetCapsuleColliders(MonoObject* self, MonoArray* array)
{
    Cloth& cloth = Self(self);
    // Checked before the list is cleared, so a null array raises with the old colliders still in
    // place.
    if (array == nullptr)
        Scripting::RaiseNullException("capsuleColliders array is null");
    const size_t length = scripting_array_length_safe(array);
    std::vector<PPtr<CapsuleCollider>>& list = cloth.GetCapsuleColliders();
    // This is the component's own list, edited in place. Null elements are kept as identifier 0
    // and not skipped.
    list.clear();
    for (size_t i = 0; i < length; ++i)
        list.push_back(PPtr<CapsuleCollider>(WrapperID(*Scripting::GetScriptingArrayObjectElementImpl(array, int(i)))));
    // Changing the list does not touch the simulation by itself; this call applies it.
    cloth.SetupColliders();
}

// The script's ClothSphereColliderPair: two object references.
struct ManagedSpherePair
{
    // The fields must keep the script struct's order and size, since the getter writes them by
    // slot index and the setter reads them through this type.
    MonoObject* first;
    MonoObject* second;
};

MonoArray* GetSphereColliders(MonoObject* self)
{
    const auto& pairs = Self(self).GetSphereColliders();
    MonoClass* klass = GetClothScriptingClasses().clothSphereColliderPair;
    MonoArray* array =
        klass != nullptr ? scripting_array_new(klass, int(sizeof(ManagedSpherePair)), pairs.size()) : nullptr;
    for (size_t i = 0; array != nullptr && i < pairs.size(); ++i)
    {
        auto* slot =
            static_cast<MonoObject**>(scripting_array_element_ptr(array, int64_t(i), sizeof(ManagedSpherePair)));
        // The pairs lie inline in the array, so each reference is stored separately, through the
        // barrier. A plain store could hide the reference from the garbage collector.
        scripting_gc_wbarrier_generic_store(&slot[0], WrapperOf(pairs[i].first.GetInstanceID()));
        scripting_gc_wbarrier_generic_store(&slot[1], WrapperOf(pairs[i].second.GetInstanceID()));
    }
    return array;
}

void SetSphereColliders(MonoObject* self, MonoArray* array)
{
    Cloth& cloth = Self(self);
    if (array == nullptr)
        Scripting::RaiseNullException("sphereColliders array is null");
    const size_t length = scripting_array_length_safe(array);
    std::vector<Cloth::SpherePair>& list = cloth.GetSphereColliders();
    list.clear();
    for (size_t i = 0; i < length; ++i)
    {
        // Points straight into the managed array. With 8-byte pointers a pair takes 16 bytes, so
        // element 2 starts at byte 32.
        const auto* pair = static_cast<const ManagedSpherePair*>(
            scripting_array_element_ptr(array, int64_t(i), sizeof(ManagedSpherePair)));
        // A pair with one missing sphere stays in the list with 0 on that side.
        list.push_back({PPtr<SphereCollider>(WrapperID(pair->first)), PPtr<SphereCollider>(WrapperID(pair->second))});
    }
    cloth.SetupColliders();
}

struct ClothCall
{
    const char* name;
    const void* function;
};

// Erases the signature, so the compiler cannot check a function against its script declaration.
// Parameter and return types must be matched by hand.
template<class Function>
const void* Icall(Function function)
{
    return reinterpret_cast<const void*>(function);
}

// Expands to two table entries, getter then setter; with damping as name they end in get_damping
// and set_damping. The unary plus turns the lambda into a plain function pointer, which Icall can
// cast. T is the type that crosses to script, so it has to match the declaration there.
#define CLOTH_PROPERTY(name, T, getter, setter)                                                                        \
    {"TavloEngine.Cloth::get_" #name, Icall(+[](MonoObject* self) -> T { return Self(self).getter(); })},              \
    {                                                                                                                  \
        "TavloEngine.Cloth::set_" #name, Icall(+[](MonoObject* self, T value) { Self(self).setter(value); })           \
    }
// Vectors cross by pointer: the getter fills the caller's storage and the setter reads from it.
#define CLOTH_VECTOR(name, getter, setter)                                                                             \
    {"TavloEngine.Cloth::INTERNAL_get_" #name,                                                                         \
     Icall(+[](MonoObject* self, Vector3f* out) { *out = Self(self).getter(); })},                                     \
    {                                                                                                                  \
        "TavloEngine.Cloth::INTERNAL_set_" #name,                                                                      \
            Icall(+[](MonoObject* self, const Vector3f* value) { Self(self).setter(*value); })                         \
    }

const ClothCall s_ClothCalls[] = {
    CLOTH_PROPERTY(sleepThreshold, float, GetSleepThreshold, SetSleepThreshold),
    CLOTH_PROPERTY(bendingStiffness, float, GetBendingStiffness, SetBendingStiffness),
    CLOTH_PROPERTY(stretchingStiffness, float, GetStretchingStiffness, SetStretchingStiffness),
    CLOTH_PROPERTY(damping, float, GetDamping, SetDamping),
    CLOTH_VECTOR(externalAcceleration, GetExternalAcceleration, SetExternalAcceleration),
    CLOTH_VECTOR(randomAcceleration, GetRandomAcceleration, SetRandomAcceleration),
    CLOTH_PROPERTY(useGravity, bool, GetUseGravity, SetUseGravity),
    // Self-collision is not offered: the getter answers false without looking at the object.
    {"TavloEngine.Cloth::get_selfCollision", Icall(+[](MonoObject*) -> bool { return false; })},
    {"TavloEngine.Cloth::set_selfCollision", Icall(+[](MonoObject*, bool) {})},
    CLOTH_PROPERTY(enabled, bool, GetEnabled, SetEnabled),
    {"TavloEngine.Cloth::get_vertices",
     Icall(+[](MonoObject* self) { return NewVector3Array(Self(self).GetVertices()); })},
    {"TavloEngine.Cloth::get_normals",
     Icall(+[](MonoObject* self) { return NewVector3Array(Self(self).GetNormals()); })},
    CLOTH_PROPERTY(friction, float, GetFriction, SetFriction),
    CLOTH_PROPERTY(collisionMassScale, float, GetCollisionMassScale, SetCollisionMassScale),
    // These two cross as floats.
    {"TavloEngine.Cloth::get_useContinuousCollision",
     Icall(+[](MonoObject* self) -> float { return Self(self).GetUseContinuousCollision() ? 1.0f : 0.0f; })},
    {"TavloEngine.Cloth::set_useContinuousCollision",
     Icall(+[](MonoObject* self, float value) { Self(self).SetUseContinuousCollision(value != 0.0f); })},
    {"TavloEngine.Cloth::get_useVirtualParticles",
     Icall(+[](MonoObject* self) -> float { return Self(self).GetUseVirtualParticles() ? 1.0f : 0.0f; })},
    {"TavloEngine.Cloth::set_useVirtualParticles",
     Icall(+[](MonoObject* self, float value) { Self(self).SetUseVirtualParticles(value != 0.0f); })},
    {"TavloEngine.Cloth::INTERNAL_CALL_ClearTransformMotion",
     Icall(+[](MonoObject* self) { Self(self).ClearTransformMotion(); })},
    {"TavloEngine.Cloth::get_coefficients", Icall(&GetCoefficients)},
    {"TavloEngine.Cloth::set_coefficients", Icall(&SetCoefficients)},
    CLOTH_PROPERTY(worldVelocityScale, float, GetWorldVelocityScale, SetWorldVelocityScale),
    CLOTH_PROPERTY(worldAccelerationScale, float, GetWorldAccelerationScale, SetWorldAccelerationScale),
    {"TavloEngine.Cloth::SetEnabledFading",
     Icall(+[](MonoObject* self, bool enabled, float time) { Self(self).SetEnabledFading(enabled, time); })},
    // The frequency crosses as a byte: truncated, low 8 bits.
    {"TavloEngine.Cloth::get_solverFrequency", Icall(+[](MonoObject* self) -> uint8_t
                                                     {
                                                         const float f = Self(self).GetSolverFrequency();
                                                         // The range test comes first because converting a
                                                         // NaN, negative or too large float to uint32_t is
                                                         // undefined; those read as 0. Otherwise 120.9 gives
                                                         // 120, and 300 gives 44, because 300 & 0xFF is 44.
                                                         return std::isfinite(f) && f >= 0.0f && f < 4294967296.0f
                                                                    ? uint8_t(uint32_t(f) & 0xFF)
                                                                    : 0;
                                                     })},
    {"TavloEngine.Cloth::set_solverFrequency",
     Icall(+[](MonoObject* self, uint8_t value) { Self(self).SetSolverFrequency(float(value)); })},
    {"TavloEngine.Cloth::get_capsuleColliders", Icall(&GetCapsuleColliders)},
    {"TavloEngine.Cloth::set_capsuleColliders", Icall(&SetCapsuleColliders)},
    {"TavloEngine.Cloth::get_sphereColliders", Icall(&GetSphereColliders)},
    {"TavloEngine.Cloth::set_sphereColliders", Icall(&SetSphereColliders)},
};
} // namespace

// Builds the table on demand, so callers need no set-up order. Fetch the reference anew for each
// use, since a cleanup or a new initialization frees the table behind it.
ClothScriptingClasses& GetClothScriptingClasses()
{
    if (s_ClothScriptingClasses == nullptr)
        InitializeClothScriptingClasses();
    return *s_ClothScriptingClasses;
}

size_t GetClothInternalCallCount()
{
    return sizeof(s_ClothCalls) / sizeof(s_ClothCalls[0]);
}

// An index at or past the count gives null. Indices follow the order of s_ClothCalls and shift
// when an entry is inserted.
const char* GetClothInternalCallName(size_t index)
{
    return index < GetClothInternalCallCount() ? s_ClothCalls[index].name : nullptr;
}

// Adding an entry to s_ClothCalls is enough to have it registered here and counted above.
void ExportClothBindings()
{
    for (const ClothCall& call : s_ClothCalls)
        scripting_add_internal_call(call.name, call.function);
}
