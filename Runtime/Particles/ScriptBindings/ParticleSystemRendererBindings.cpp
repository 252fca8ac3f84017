// Internal calls of TavloEngine.ParticleSystemRenderer: plain accessors of the renderer's settings,
// its four mesh slots, the trail material (material slot 1) and the custom vertex streams. None of
// them waits for the particle jobs: the engine completes those before scripts run.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <type_traits>
#include <utility>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Turns the script object into the native renderer. A null self and a pointer that does not cast
// to a ParticleSystemRenderer end in the same null exception, so callers use the returned
// reference unchecked.
ParticleSystemRenderer& RendererOf(MonoObject* self)
{
    ParticleSystemRenderer* renderer =
        self != nullptr ? dynamic_pptr_cast<ParticleSystemRenderer>(Scripting::GetCachedPtrFromScriptingWrapper(self))
                        : nullptr;
    // The dereference below relies on this raise not returning.
    if (renderer == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *renderer;
}

// The auto return type drops references, so scripts receive a copy of the field. Each member
// pointer instantiates its own function, whose address can then be registered as a call.
template<auto Field>
auto GetRendererField(MonoObject* self)
{
    return RendererOf(self).GetData().*Field;
}

// The parameter takes the field's own type: for a float field decltype yields float&, and removing
// the reference leaves float. Changing a field's type therefore changes the signature the script
// side has to match.
template<auto Field>
void SetRendererField(MonoObject* self,
                      std::remove_reference_t<decltype(std::declval<ParticleSystemRendererData&>().*Field)> value)
{
    RendererOf(self).GetDataForWrite().*Field = value;
}

// The render and sort modes are kept in 16 bits, signed as the serialized fields are; scripts pass
// whole enumerations and read back the stored value sign-extended.
template<auto Field>
int GetRendererMode(MonoObject* self)
{
    // The cast to 16 signed bits comes before the widening to int, so a stored 0xFFFF reads as -1
    // and not as 65535.
    return int16_t(GetRendererField<Field>(self));
}

template<auto Field>
void SetRendererMode(MonoObject* self, int value)
{
    // Only the low 16 bits are kept: -1 is stored as 0xFFFF and reads back as -1, while 65537 is
    // stored as 1.
    RendererOf(self).GetDataForWrite().*Field = uint16_t(value);
}

void GetRendererPivot(MonoObject* self, Vector3f* out)
{
    // Read before out is tested, so a null self raises even when there is nowhere to put the
    // result.
    const Vector3f pivot = RendererOf(self).GetData().pivot;
    if (out != nullptr)
        *out = pivot;
}

void SetRendererPivot(MonoObject* self, const Vector3f* value)
{
    // Self is checked first, then the value, and both before GetDataForWrite, so a failed call
    // leaves the data untouched.
    ParticleSystemRenderer& renderer = RendererOf(self);
    if (value == nullptr)
        Scripting::RaiseArgumentNullException("value");
    renderer.GetDataForWrite().pivot = *value;
}

// ID 0 stands for no object and becomes null without a wrapper lookup.
MonoObject* RendererWrapperOf(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// Null, or a wrapper whose pointer does not cast to a Mesh, gives 0. The setters thus empty a slot
// for such an argument instead of raising.
int RendererMeshID(MonoObject* mesh)
{
    Mesh* native =
        mesh != nullptr ? dynamic_pptr_cast<Mesh>(Scripting::GetCachedPtrFromScriptingWrapper(mesh)) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

MonoObject* GetRendererMesh(MonoObject* self)
{
    return RendererWrapperOf(RendererOf(self).GetMesh(0).GetInstanceID());
}

void SetRendererMesh(MonoObject* self, MonoObject* mesh)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    renderer.SetMesh(0, PPtr<Mesh>(RendererMeshID(mesh)));
    // Has to follow SetMesh, so that the refresh sees the new content of slot 0.
    renderer.UpdateCachedMesh();
}

int GetRendererMeshCount(MonoObject* self)
{
    return RendererOf(self).GetMeshCount();
}

// The first slots, as many as the array holds and as refer to meshes; a slot whose mesh is gone
// reads null.
int GetRendererMeshes(MonoObject* self, MonoArray* meshes)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    // With 3 meshes, an array of 2 gives k = 2, and an array of 6 gives k = 3 with elements 3 to 5
    // left as they were.
    const int k = int(std::min<uint32_t>(scripting_array_length_safe(meshes), uint32_t(renderer.GetMeshCount())));
    for (int i = 0; i < k; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(meshes, i,
                                                      RendererWrapperOf(renderer.GetMesh(i).GetInstanceID()));
    return k;
}

// The size names how many of the array's meshes to take (all when negative or past the end), at
// most four; the other slots are emptied. The cached meshes are left for the next refresh.
void SetRendererMeshes(MonoObject* self, MonoArray* meshes, int size)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    // For an array of 6 and size -1, n is 4; for an array of 3 and size 2, n is 2 and slots 2 and
    // 3 receive ID 0.
    const int n = std::min(RequestedArrayCount(meshes, size), 4);
    // Runs over all four slots, not just n, so that no mesh of an earlier call stays behind.
    // Elements are read only below n, which keeps the index inside the array.
    for (int i = 0; i < 4; ++i)
        renderer.SetMesh(
            i, PPtr<Mesh>(i < n ? RendererMeshID(Scripting::GetScriptingArrayObjectElementNoRefImpl(meshes, i)) : 0));
}

MonoObject* GetRendererTrailMaterial(MonoObject* self)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    // Slot 1 exists only from two materials on; with fewer the answer is null and the slot is not
    // touched.
    return renderer.GetMaterialCount() < 2 ? nullptr : RendererWrapperOf(renderer.GetMaterial(1));
}

void SetRendererTrailMaterial(MonoObject* self, MonoObject* material)
{
    ParticleSystemRenderer& renderer = RendererOf(self);
    Material* native = material != nullptr
                           ? dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material))
                           : nullptr;
    // Slot 1 must exist before it is assigned. The count only grows here: 3 materials stay 3.
    // Assigning null to a renderer with one material still leaves it with two, the second empty.
    if (renderer.GetMaterialCount() <= 1)
        renderer.SetMaterialCount(2);
    renderer.SetMaterial(PPtr<Material>(native), 1);
}

// The flags are a bit mask that arrives as a signed int and is used unsigned; enabled arrives as
// one byte, and any nonzero value counts as true.
void SetRendererVertexStreams(MonoObject* self, int flags, uint8_t enabled)
{
    RendererOf(self).SetActiveVertexStreams(uint32_t(flags), enabled != 0);
}

int GetRendererEnabledVertexStreams(MonoObject* self, int flags)
{
    return int(RendererOf(self).GetEnabledVertexStreams(uint32_t(flags)));
}

void AddRendererCall(const char* call, const void* function)
{
    // Static storage keeps the names alive after registration, and push_back on a deque leaves
    // references to existing elements valid, so earlier c_str pointers hold. A vector gives no
    // such promise when it grows.
    static std::deque<std::string> names;
    names.push_back(std::string("TavloEngine.ParticleSystemRenderer::") + call);
    scripting_add_internal_call(names.back().c_str(), function);
}

// Registers a get_ and set_ pair for one field. The temporary strings last until each call
// returns, which is enough because AddRendererCall builds its own string.
template<auto Field>
void AddRendererProperty(const char* property)
{
    AddRendererCall((std::string("get_") + property).c_str(), reinterpret_cast<const void*>(&GetRendererField<Field>));
    AddRendererCall((std::string("set_") + property).c_str(), reinterpret_cast<const void*>(&SetRendererField<Field>));
}
} // namespace

// The casts to const void* discard the signatures, so the compiler cannot notice a function that
// no longer fits its script declaration; names, parameters and return types have to be changed on
// both sides together.
void ExportParticleSystemRendererBindings()
{
    // The two modes are registered one by one because AddRendererProperty would bind the plain
    // field accessors, without the 16-bit conversions.
    AddRendererCall("get_renderMode",
                    reinterpret_cast<const void*>(&GetRendererMode<&ParticleSystemRendererData::renderMode>));
    AddRendererCall("set_renderMode",
                    reinterpret_cast<const void*>(&SetRendererMode<&ParticleSystemRendererData::renderMode>));
    AddRendererCall("get_sortMode",
                    reinterpret_cast<const void*>(&GetRendererMode<&ParticleSystemRendererData::sortMode>));
    AddRendererCall("set_sortMode",
                    reinterpret_cast<const void*>(&SetRendererMode<&ParticleSystemRendererData::sortMode>));
    AddRendererProperty<&ParticleSystemRendererData::lengthScale>("lengthScale");
    AddRendererProperty<&ParticleSystemRendererData::velocityScale>("velocityScale");
    AddRendererProperty<&ParticleSystemRendererData::cameraVelocityScale>("cameraVelocityScale");
    AddRendererProperty<&ParticleSystemRendererData::normalDirection>("normalDirection");
    // The script name differs from the field's: alignment reads and writes renderAlignment.
    AddRendererProperty<&ParticleSystemRendererData::renderAlignment>("alignment");
    AddRendererProperty<&ParticleSystemRendererData::sortingFudge>("sortingFudge");
    AddRendererProperty<&ParticleSystemRendererData::minParticleSize>("minParticleSize");
    AddRendererProperty<&ParticleSystemRendererData::maxParticleSize>("maxParticleSize");
    AddRendererCall("INTERNAL_get_pivot", reinterpret_cast<const void*>(&GetRendererPivot));
    AddRendererCall("INTERNAL_set_pivot", reinterpret_cast<const void*>(&SetRendererPivot));
    AddRendererCall("get_mesh", reinterpret_cast<const void*>(&GetRendererMesh));
    AddRendererCall("set_mesh", reinterpret_cast<const void*>(&SetRendererMesh));
    AddRendererCall("Internal_GetMeshCount", reinterpret_cast<const void*>(&GetRendererMeshCount));
    AddRendererCall("GetMeshes", reinterpret_cast<const void*>(&GetRendererMeshes));
    AddRendererCall("SetMeshes", reinterpret_cast<const void*>(&SetRendererMeshes));
    AddRendererCall("get_trailMaterial", reinterpret_cast<const void*>(&GetRendererTrailMaterial));
    AddRendererCall("set_trailMaterial", reinterpret_cast<const void*>(&SetRendererTrailMaterial));
    AddRendererCall("Internal_SetVertexStreams", reinterpret_cast<const void*>(&SetRendererVertexStreams));
    AddRendererCall("Internal_GetEnabledVertexStreams",
                    reinterpret_cast<const void*>(&GetRendererEnabledVertexStreams));
}
