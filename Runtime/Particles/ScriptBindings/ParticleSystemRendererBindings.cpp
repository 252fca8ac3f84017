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
ParticleSystemRenderer& Self(MonoObject* self)
{
    ParticleSystemRenderer* renderer =
        self != nullptr ? dynamic_pptr_cast<ParticleSystemRenderer>(Scripting::GetCachedPtrFromScriptingWrapper(self))
                        : nullptr;
    if (renderer == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *renderer;
}

template<auto Field>
auto GetField(MonoObject* self)
{
    return Self(self).GetData().*Field;
}

template<auto Field>
void SetField(MonoObject* self,
              std::remove_reference_t<decltype(std::declval<ParticleSystemRendererData&>().*Field)> value)
{
    Self(self).GetDataForWrite().*Field = value;
}

// The render and sort modes are kept in 16 bits; scripts pass whole enumerations.
template<auto Field>
int GetMode(MonoObject* self)
{
    return GetField<Field>(self);
}

template<auto Field>
void SetMode(MonoObject* self, int value)
{
    Self(self).GetDataForWrite().*Field = uint16_t(value);
}

void GetPivot(MonoObject* self, Vector3f* out)
{
    const Vector3f pivot = Self(self).GetData().pivot;
    if (out != nullptr)
        *out = pivot;
}

void SetPivot(MonoObject* self, const Vector3f* value)
{
    ParticleSystemRenderer& renderer = Self(self);
    if (value == nullptr)
        Scripting::RaiseArgumentNullException("value");
    renderer.GetDataForWrite().pivot = *value;
}

MonoObject* WrapperOf(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

int MeshID(MonoObject* mesh)
{
    Mesh* native =
        mesh != nullptr ? dynamic_pptr_cast<Mesh>(Scripting::GetCachedPtrFromScriptingWrapper(mesh)) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

MonoObject* GetMesh(MonoObject* self)
{
    return WrapperOf(Self(self).GetMesh(0).GetInstanceID());
}

void SetMesh(MonoObject* self, MonoObject* mesh)
{
    ParticleSystemRenderer& renderer = Self(self);
    renderer.SetMesh(0, PPtr<Mesh>(MeshID(mesh)));
    renderer.UpdateCachedMesh();
}

int GetMeshCount(MonoObject* self)
{
    return Self(self).GetMeshCount();
}

// The first slots, as many as the array holds and as refer to meshes; a slot whose mesh is gone
// reads null.
int GetMeshes(MonoObject* self, MonoArray* meshes)
{
    ParticleSystemRenderer& renderer = Self(self);
    const int k = int(std::min<uint32_t>(scripting_array_length_safe(meshes), uint32_t(renderer.GetMeshCount())));
    for (int i = 0; i < k; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(meshes, i, WrapperOf(renderer.GetMesh(i).GetInstanceID()));
    return k;
}

// The size names how many of the array's meshes to take (all when negative or past the end), at
// most four; the other slots are emptied. The cached meshes are left for the next refresh.
void SetMeshes(MonoObject* self, MonoArray* meshes, int size)
{
    ParticleSystemRenderer& renderer = Self(self);
    const int n = std::min(RequestedArrayCount(meshes, size), 4);
    for (int i = 0; i < 4; ++i)
        renderer.SetMesh(i,
                         PPtr<Mesh>(i < n ? MeshID(Scripting::GetScriptingArrayObjectElementNoRefImpl(meshes, i)) : 0));
}

MonoObject* GetTrailMaterial(MonoObject* self)
{
    ParticleSystemRenderer& renderer = Self(self);
    return renderer.GetMaterialCount() < 2 ? nullptr : WrapperOf(renderer.GetMaterial(1));
}

void SetTrailMaterial(MonoObject* self, MonoObject* material)
{
    ParticleSystemRenderer& renderer = Self(self);
    Material* native = material != nullptr
                           ? dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(material))
                           : nullptr;
    if (renderer.GetMaterialCount() <= 1)
        renderer.SetMaterialCount(2);
    renderer.SetMaterial(PPtr<Material>(native), 1);
}

void SetVertexStreams(MonoObject* self, int flags, uint8_t enabled)
{
    Self(self).SetActiveVertexStreams(uint32_t(flags), enabled != 0);
}

int GetEnabledVertexStreams(MonoObject* self, int flags)
{
    return int(Self(self).GetEnabledVertexStreams(uint32_t(flags)));
}

void Add(const char* call, const void* function)
{
    static std::deque<std::string> names;
    names.push_back(std::string("TavloEngine.ParticleSystemRenderer::") + call);
    scripting_add_internal_call(names.back().c_str(), function);
}

template<auto Field>
void AddProperty(const char* property)
{
    Add((std::string("get_") + property).c_str(), reinterpret_cast<const void*>(&GetField<Field>));
    Add((std::string("set_") + property).c_str(), reinterpret_cast<const void*>(&SetField<Field>));
}
} // namespace

void ExportParticleSystemRendererBindings()
{
    Add("get_renderMode", reinterpret_cast<const void*>(&GetMode<&ParticleSystemRendererData::renderMode>));
    Add("set_renderMode", reinterpret_cast<const void*>(&SetMode<&ParticleSystemRendererData::renderMode>));
    Add("get_sortMode", reinterpret_cast<const void*>(&GetMode<&ParticleSystemRendererData::sortMode>));
    Add("set_sortMode", reinterpret_cast<const void*>(&SetMode<&ParticleSystemRendererData::sortMode>));
    AddProperty<&ParticleSystemRendererData::lengthScale>("lengthScale");
    AddProperty<&ParticleSystemRendererData::velocityScale>("velocityScale");
    AddProperty<&ParticleSystemRendererData::cameraVelocityScale>("cameraVelocityScale");
    AddProperty<&ParticleSystemRendererData::normalDirection>("normalDirection");
    AddProperty<&ParticleSystemRendererData::renderAlignment>("alignment");
    AddProperty<&ParticleSystemRendererData::sortingFudge>("sortingFudge");
    AddProperty<&ParticleSystemRendererData::minParticleSize>("minParticleSize");
    AddProperty<&ParticleSystemRendererData::maxParticleSize>("maxParticleSize");
    Add("INTERNAL_get_pivot", reinterpret_cast<const void*>(&GetPivot));
    Add("INTERNAL_set_pivot", reinterpret_cast<const void*>(&SetPivot));
    Add("get_mesh", reinterpret_cast<const void*>(&GetMesh));
    Add("set_mesh", reinterpret_cast<const void*>(&SetMesh));
    Add("Internal_GetMeshCount", reinterpret_cast<const void*>(&GetMeshCount));
    Add("GetMeshes", reinterpret_cast<const void*>(&GetMeshes));
    Add("SetMeshes", reinterpret_cast<const void*>(&SetMeshes));
    Add("get_trailMaterial", reinterpret_cast<const void*>(&GetTrailMaterial));
    Add("set_trailMaterial", reinterpret_cast<const void*>(&SetTrailMaterial));
    Add("Internal_SetVertexStreams", reinterpret_cast<const void*>(&SetVertexStreams));
    Add("Internal_GetEnabledVertexStreams", reinterpret_cast<const void*>(&GetEnabledVertexStreams));
}
