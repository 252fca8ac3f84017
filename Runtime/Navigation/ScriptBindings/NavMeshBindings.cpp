// Internal calls of TavloEngine.AI.NavMesh (static path search and the project's area costs) and of
// TavloEngine.AI.NavMeshPath, whose managed object holds a native path of its own in its first field.
#include <cstring>
#include <vector>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshProjectSettings.h"

namespace
{
void StoreNavMeshPath(MonoObject* self, NavMeshPath* path)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &path, sizeof(path));
}

NavMeshPath* StoredNavMeshPath(MonoObject* self)
{
    NavMeshPath* path = nullptr;
    memcpy(&path, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(path));
    return path;
}

void NavMeshPath_CUSTOM_DestroyNavMeshPath(MonoObject* self)
{
    NavMeshPath* path = self != nullptr ? StoredNavMeshPath(self) : nullptr;
    if (path == nullptr)
        return;
    StoreNavMeshPath(self, nullptr);
    delete path;
}

void NavMeshPath_CUSTOM_NavMeshPath(MonoObject* self)
{
    Scripting::RaiseIfNull(self);
    // A constructor run again on a live path (by reflection) replaces it: the old one is released.
    NavMeshPath_CUSTOM_DestroyNavMeshPath(self);
    StoreNavMeshPath(self, new NavMeshPath());
}

NavMeshPath& PathOf(MonoObject* self)
{
    Scripting::RaiseIfNull(self);
    NavMeshPath* path = StoredNavMeshPath(self);
    if (path == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *path;
}

int NavMeshPath_CUSTOM_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    NavMeshPath& path = PathOf(self);
    Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(results));
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    const int capacity = int(scripting_array_length(results));
    if (manager == nullptr || capacity == 0)
        return 0;
    return manager->CalculatePathCorners(static_cast<Vector3f*>(scripting_array_element_ptr(results, 0, sizeof(Vector3f))),
                                         capacity, path);
}

MonoArray* NavMeshPath_CUSTOM_CalculateCornersInternal(MonoObject* self)
{
    const NavMeshPath& path = PathOf(self);
    std::vector<Vector3f> corners(path.polygons.size() + 2);
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    const int count = manager != nullptr ? manager->CalculatePathCorners(corners.data(), int(corners.size()), path) : 0;
    MonoArray* array = scripting_array_new(GetCoreScriptingClasses().vector3, sizeof(Vector3f), uint64_t(count));
    if (count > 0)
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), corners.data(), sizeof(Vector3f) * size_t(count));
    return array;
}

void NavMeshPath_CUSTOM_ClearCornersInternal(MonoObject* self)
{
    PathOf(self).polygons.clear();
}

int NavMeshPath_Get_Custom_PropStatus(MonoObject* self)
{
    return PathOf(self).status;
}

// Without a loaded mesh there is no manager state to keep: the default budget answers.
void NavMesh_CUSTOM_SetPathfindingIterationsPerFrame(int iterations)
{
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->SetPathfindingIterationsPerFrame(iterations);
}
int NavMesh_CUSTOM_GetPathfindingIterationsPerFrame()
{
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    return manager != nullptr ? manager->GetPathfindingIterationsPerFrame() : 100;
}
// Path searches from scripts use the project's area costs.
bool NavMesh_CUSTOM_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int areaMask,
                                                        MonoObject* managedPath)
{
    NavMeshPath& path = PathOf(managedPath);
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    if (manager == nullptr)
        return false;
    dtQueryFilter filter;
    filter.includeFlags = uint32_t(areaMask);
    GetProjectAreaCosts(filter.areaCost);
    return manager->CalculatePolygonPath(&path, *source, *target, filter) > 0;
}

NavMeshProjectSettings* ProjectSettings()
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettingsPtr();
    if (settings == nullptr)
        Scripting::RaiseNullException("The navigation project settings are not loaded");
    return settings;
}

void NavMesh_CUSTOM_SetAreaCost(int index, float cost)
{
    ProjectSettings()->SetAreaCost(uint32_t(index), cost);
}

float NavMesh_CUSTOM_GetAreaCost(int index)
{
    return ProjectSettings()->GetAreaCost(uint32_t(index));
}

int NavMesh_CUSTOM_GetAreaFromName(MonoString* name)
{
    Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(name));
    return ProjectSettings()->GetAreaFromName(MonoStringToCpp(name).c_str());
}

void Add(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

void ExportNavMeshBindings()
{
    Add("TavloEngine.AI.NavMesh::INTERNAL_CALL_CalculatePathInternal",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_INTERNAL_CALL_CalculatePathInternal));
    Add("TavloEngine.AI.NavMesh::SetAreaCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_SetAreaCost));
    Add("TavloEngine.AI.NavMesh::SetPathfindingIterationsPerFrame",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_SetPathfindingIterationsPerFrame));
    Add("TavloEngine.AI.NavMesh::GetPathfindingIterationsPerFrame",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetPathfindingIterationsPerFrame));
    Add("TavloEngine.AI.NavMesh::SetLayerCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_SetAreaCost));
    Add("TavloEngine.AI.NavMesh::GetAreaCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaCost));
    Add("TavloEngine.AI.NavMesh::GetLayerCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaCost));
    Add("TavloEngine.AI.NavMesh::GetAreaFromName", reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaFromName));
    Add("TavloEngine.AI.NavMesh::GetNavMeshLayerFromName",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaFromName));
}

void ExportNavMeshPathBindings()
{
    Add("TavloEngine.AI.NavMeshPath::.ctor", reinterpret_cast<const void*>(&NavMeshPath_CUSTOM_NavMeshPath));
    Add("TavloEngine.AI.NavMeshPath::DestroyNavMeshPath",
        reinterpret_cast<const void*>(&NavMeshPath_CUSTOM_DestroyNavMeshPath));
    Add("TavloEngine.AI.NavMeshPath::GetCornersNonAlloc",
        reinterpret_cast<const void*>(&NavMeshPath_CUSTOM_GetCornersNonAlloc));
    Add("TavloEngine.AI.NavMeshPath::CalculateCornersInternal",
        reinterpret_cast<const void*>(&NavMeshPath_CUSTOM_CalculateCornersInternal));
    Add("TavloEngine.AI.NavMeshPath::ClearCornersInternal",
        reinterpret_cast<const void*>(&NavMeshPath_CUSTOM_ClearCornersInternal));
    Add("TavloEngine.AI.NavMeshPath::get_status", reinterpret_cast<const void*>(&NavMeshPath_Get_Custom_PropStatus));
}

// The path behind a managed NavMeshPath, for the agent's calls; raises for a null or destroyed one.
NavMeshPath& NavMeshPathFromScripting(MonoObject* path)
{
    return PathOf(path);
}
