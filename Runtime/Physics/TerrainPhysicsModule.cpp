// The TerrainPhysics module: the terrain collider's class and script calls, and the ITerrainPhysics
// through which the terrain gives a new terrain game object its collider.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
class TerrainPhysicsModule : public ITerrainPhysics
{
public:
    // Passing the data on runs the collider's Create(), so the shape can exist by the time this
    // returns. With null data the collider is added without terrain data; if the component could
    // not be added, nothing more happens.
    void AttachTerrainCollider(GameObject& gameObject, TerrainData* data) override
    {
        auto* collider = static_cast<TerrainCollider*>(AddComponent(gameObject, "TerrainCollider"));
        if (collider != nullptr && data != nullptr)
            collider->SetTerrainData(PPtr<TerrainData>(data));
    }
};

// Created by InitializeModule_TerrainPhysics() and deleted by CleanupModule_TerrainPhysics(); null
// outside that span.
TerrainPhysicsModule* s_TerrainPhysics = nullptr;

// Both script calls resolve their object here. A wrapper with no native object, or with one of
// another class, raises a script exception, and the final cast relies on that call not returning.
TerrainCollider& ResolveTerrainCollider(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr || !native->Is<TerrainCollider>())
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<TerrainCollider*>(native);
}

MonoObject* TerrainCollider_get_terrainData(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ResolveTerrainCollider(self).GetTerrainData());
}

void TerrainCollider_set_terrainData(MonoObject* self, MonoObject* value)
{
    TerrainCollider& collider = ResolveTerrainCollider(self);
    Object* data = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    // A null value and a wrapper without a native object both end as instance ID 0.
    collider.SetTerrainData(PPtr<TerrainData>(data != nullptr ? data->GetInstanceID() : 0));
}
} // namespace

void ExportTerrainPhysicsBindings()
{
    scripting_add_internal_call("TavloEngine.TerrainCollider::get_terrainData",
                                reinterpret_cast<const void*>(&TerrainCollider_get_terrainData));
    scripting_add_internal_call("TavloEngine.TerrainCollider::set_terrainData",
                                reinterpret_cast<const void*>(&TerrainCollider_set_terrainData));
}

void RegisterModuleICalls_TerrainPhysics()
{
    ExportTerrainPhysicsBindings();
}

void InitializeModule_TerrainPhysics()
{
    // A second call keeps the existing module, which would otherwise leak when the pointer is
    // overwritten.
    if (s_TerrainPhysics != nullptr)
        return;
    s_TerrainPhysics = TAVLO_NEW(TerrainPhysicsModule, kMemTerrainPhysics)();
    SetITerrainPhysics(s_TerrainPhysics);
}

void CleanupModule_TerrainPhysics()
{
    // Withdrawn before the delete, so GetITerrainPhysics() does not hand out a dangling pointer.
    // An interface set by other code stays in place.
    if (GetITerrainPhysics() == s_TerrainPhysics)
        SetITerrainPhysics(nullptr);
    if (s_TerrainPhysics != nullptr)
        TAVLO_DELETE(s_TerrainPhysics, kMemTerrainPhysics);
    s_TerrainPhysics = nullptr;
}

// Only hands over the entry points; the module object is not created until the initialise function
// runs.
void RegisterModule_TerrainPhysics()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_TerrainPhysics, &InitializeModule_TerrainPhysics,
                              &CleanupModule_TerrainPhysics);
}
