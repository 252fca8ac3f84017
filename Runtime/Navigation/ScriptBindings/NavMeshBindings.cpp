// Internal calls of TavloEngine.AI.NavMesh (static path search and the project's area costs) and of
// TavloEngine.AI.NavMeshPath, whose managed object holds a native path of its own in its first field.
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshProjectSettings.h"
#include "Runtime/Navigation/ScriptBindings/AIScriptingClasses.h"

namespace
{
// Null until the table is first built, and null again after cleanup. The functions below own it,
// so other code borrows the pointer and must not free it.
AIScriptingClasses* s_AIScriptingClasses = nullptr;
// The runtime keeps module callbacks for the process's life: register them once.
bool s_AIScriptingClassesRegistered = false;
} // namespace

// Safe to run more than once: it drops the old table before building a new one. A reference
// obtained earlier from GetAIScriptingClasses therefore dangles after a second run and has to be
// fetched again.
void InitializeAIScriptingClasses()
{
    CleanupAIScriptingClasses();
    AIScriptingClasses* table = TAVLO_NEW(AIScriptingClasses, kMemScriptManager)();
    // The type is looked up as optional, so the entry may be null.
    // NavMesh_CUSTOM_TriangulateInternal tests it before creating an object.
    table->navMeshTriangulation = OptionalType("TavloEngine.dll", "TavloEngine.AI", "NavMeshTriangulation");
    s_AIScriptingClasses = table;
    // The flag takes the result of the registration, so a false return leaves it clear and the
    // next initialisation tries again. Once it is true, later runs only rebuild the table.
    if (!s_AIScriptingClassesRegistered)
        s_AIScriptingClassesRegistered =
            SetupModuleScriptingClasses(&InitializeAIScriptingClasses, &CleanupAIScriptingClasses);
}

// Does nothing when there is no table, which lets InitializeAIScriptingClasses call it
// unconditionally.
void CleanupAIScriptingClasses()
{
    if (s_AIScriptingClasses != nullptr)
        TAVLO_DELETE(s_AIScriptingClasses, kMemScriptManager);
    // Without this reset the getter would hand out freed memory. With it, the next
    // GetAIScriptingClasses call builds a new table.
    s_AIScriptingClasses = nullptr;
}

// Builds the table on first use, so callers need no set-up order. The reference holds only until
// the next cleanup or initialisation.
AIScriptingClasses& GetAIScriptingClasses()
{
    if (s_AIScriptingClasses == nullptr)
        InitializeAIScriptingClasses();
    return *s_AIScriptingClasses;
}

// Unlike GetAIScriptingClasses this never builds the table, so callers must expect null.
AIScriptingClasses* GetAIScriptingClassesPtr()
{
    return s_AIScriptingClasses;
}

namespace
{
// Writes the pointer value itself, not the path it points to, into the bytes just after the object
// header. That is the managed object's first field, so moving the field on the managed side breaks
// every path call. The pointer is native, so no garbage collector write barrier is needed here,
// unlike the array fields stored in NavMesh_CUSTOM_TriangulateInternal.
void StoreNavMeshPath(MonoObject* self, NavMeshPath* path)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &path, sizeof(path));
}

// Reads back what StoreNavMeshPath wrote. It does not test self, so callers do that first; a null
// result means that the object currently holds no native path.
NavMeshPath* StoredNavMeshPath(MonoObject* self)
{
    NavMeshPath* path = nullptr;
    memcpy(&path, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(path));
    return path;
}

// Accepts a null object and one already destroyed without raising, so repeated calls are harmless.
// The constructor relies on this as well.
void NavMeshPath_CUSTOM_DestroyNavMeshPath(MonoObject* self)
{
    NavMeshPath* path = self != nullptr ? StoredNavMeshPath(self) : nullptr;
    if (path == nullptr)
        return;
    // The field is cleared before the delete, so the managed object never holds a pointer to a
    // freed path, and a second destroy finds null and returns.
    StoreNavMeshPath(self, nullptr);
    delete path;
}

// Takes ownership of a new native path on behalf of the managed object. The destroy call reads the
// field first, which works for a new object because the runtime zeroes its fields: null is found
// and nothing is deleted.
void NavMeshPath_CUSTOM_NavMeshPath(MonoObject* self)
{
    Scripting::RaiseIfNull(self);
    // A constructor run again on a live path (by reflection) replaces it: the old one is released.
    NavMeshPath_CUSTOM_DestroyNavMeshPath(self);
    StoreNavMeshPath(self, new NavMeshPath());
}

// Common entry for the calls that need a live path. It raises for a null object and for one whose
// path was destroyed, and the dereference at the end depends on those raises not returning.
NavMeshPath& PathOf(MonoObject* self)
{
    Scripting::RaiseIfNull(self);
    NavMeshPath* path = StoredNavMeshPath(self);
    if (path == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *path;
}

// Fills the caller's array in place and returns the number of corners. The path is checked before
// the array, so a destroyed path raises even if the array is null too.
int NavMeshPath_CUSTOM_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    NavMeshPath& path = PathOf(self);
    Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(results));
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    const int capacity = int(scripting_array_length(results));
    // An empty array returns here, before the address of its element 0 is taken.
    if (manager == nullptr || capacity == 0)
        return 0;
    // The manager writes straight into the managed array's storage, so the managed vector must
    // have the same layout as Vector3f. The capacity is what keeps the writes inside the array.
    return manager->CalculatePathCorners(static_cast<Vector3f*>(scripting_array_element_ptr(results, 0, sizeof(Vector3f))),
                                         capacity, path);
}

// Collects the corners in a temporary buffer first, because the managed array can only be
// allocated at its exact length once their count is known.
MonoArray* NavMeshPath_CUSTOM_CalculateCornersInternal(MonoObject* self)
{
    const NavMeshPath& path = PathOf(self);
    // Short paths' corners on the stack; long ones in a buffer of their own.
    const size_t room = path.polygons.size() + 2;
    // With a 12-byte Vector3f this holds 166 corners, 1992 bytes. A path of 164 polygons needs
    // room for 166 and stays on the stack; one of 165 needs 167, or 2004 bytes, and takes the heap
    // buffer. The size here and the 2000 in the test below must change together.
    Vector3f local[2000 / sizeof(Vector3f)];
    std::vector<Vector3f> heap;
    Vector3f* corners = local;
    if (room * sizeof(Vector3f) >= 2000)
    {
        heap.resize(room);
        corners = heap.data();
    }
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    // With no manager the count is 0, so the script receives an empty array rather than null.
    const int count = manager != nullptr ? manager->CalculatePathCorners(corners, int(room), path) : 0;
    MonoArray* array = scripting_array_new(GetCoreScriptingClasses().vector3, sizeof(Vector3f), uint64_t(count));
    if (count > 0)
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), corners, sizeof(Vector3f) * size_t(count));
    return array;
}

// Empties only the polygon list. The native path stays allocated and its status is left as it was.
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
    // Resolved before the manager is looked up, so a null or destroyed path raises even when no
    // mesh is loaded. In that case the call returns false and leaves the path untouched.
    NavMeshPath& path = PathOf(managedPath);
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    if (manager == nullptr)
        return false;
    dtQueryFilter filter;
    // The signed mask is reinterpreted bit for bit: -1 from a script becomes 0xFFFFFFFF, which has
    // every area bit set.
    filter.includeFlags = uint32_t(areaMask);
    // The costs are fetched for each search, so nothing is cached here between calls.
    GetProjectAreaCosts(filter.areaCost);
    return manager->CalculatePolygonPath(&path, *source, *target, filter) > 0;
}

// The managed NavMeshHit, field for field.
struct ScriptNavMeshHit
{
    // The order and width of these fields are a contract with the managed struct, because results
    // are written through a pointer to it. With 12-byte vectors the normal starts at byte 12, the
    // distance at 24, the mask at 28 and the hit flag at 32.
    Vector3f position;
    Vector3f normal;
    float distance;
    int mask;
    // An int rather than a bool, so the field is four bytes wide. WriteScriptHit stores only 0 or
    // 1 in it.
    int hit;
};

// Copies field by field because the native hit and the script's struct are separate types. The
// three queries call it whether or not they succeed, so the script's struct is always filled.
void WriteScriptHit(const NavMeshHit& hit, ScriptNavMeshHit* out)
{
    out->position = hit.position;
    out->normal = hit.normal;
    out->distance = hit.distance;
    out->mask = int(hit.mask);
    out->hit = hit.hit ? 1 : 0;
}

// The static queries weigh every area alike and pass only the script's areas.
dtQueryFilter UnitCostFilter(int areaMask)
{
    dtQueryFilter filter;
    filter.includeFlags = uint32_t(areaMask);
    for (float& cost : filter.areaCost)
        cost = 1.0f;
    return filter;
}

// Scripts may pass anything: a non-finite position or distance finds nothing (an invalid hit) and
// never reaches the surface's cell arithmetic.
bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Returns true when the manager reports the ray as blocked. False covers a ray that was not
// blocked as well as a query that was never run, such as one without a mesh or with a NaN
// position.
bool NavMesh_CUSTOM_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, ScriptNavMeshHit* out,
                                          int areaMask)
{
    NavMeshHit hit;
    // Done before the query so that WriteScriptHit has defined values to copy when the tests below
    // skip the manager.
    InvalidateNavMeshHit(&hit);
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    // The order matters: the && chain stops at the first failure, so the manager is neither
    // dereferenced when null nor given a non-finite point.
    const bool blocked = manager != nullptr && Finite(*source) && Finite(*target) &&
                         manager->Raycast(&hit, *source, *target, UnitCostFilter(areaMask));
    WriteScriptHit(hit, out);
    return blocked;
}

// Follows the same steps as the raycast, with a single point to check.
bool NavMesh_CUSTOM_INTERNAL_CALL_FindClosestEdge(const Vector3f* source, ScriptNavMeshHit* out, int areaMask)
{
    NavMeshHit hit;
    InvalidateNavMeshHit(&hit);
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    const bool found =
        manager != nullptr && Finite(*source) && manager->DistanceToEdge(&hit, *source, UnitCostFilter(areaMask));
    WriteScriptHit(hit, out);
    return found;
}

bool NavMesh_CUSTOM_INTERNAL_CALL_SamplePosition(const Vector3f* source, ScriptNavMeshHit* out, float maxDistance,
                                                 int areaMask)
{
    NavMeshHit hit;
    InvalidateNavMeshHit(&hit);
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    // The distance is tested along with the position, so a script passing infinity as "no limit"
    // gets false and an invalid hit. A negative distance is finite and does reach the manager.
    const bool found = manager != nullptr && Finite(*source) && std::isfinite(maxDistance) &&
                       manager->SamplePosition(&hit, *source, UnitCostFilter(areaMask), maxDistance);
    WriteScriptHit(hit, out);
    return found;
}

// The manager keeps the time (a negative or NaN one as 0) until its mesh goes; before the manager
// exists the default answers.
void NavMesh_CUSTOM_SetAvoidancePredictionTime(float seconds)
{
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->SetAvoidancePredictionTime(seconds);
}

float NavMesh_CUSTOM_GetAvoidancePredictionTime()
{
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    return manager != nullptr ? manager->GetAvoidancePredictionTime() : 2.0f;
}

// Kept for old scripts: the links and the mesh are the loaded scene's.
void NavMesh_CUSTOM_AddOffMeshLinks()
{
}
void NavMesh_CUSTOM_RestoreNavMesh()
{
}

// Returns null only when the array cannot be made, for example without a scripting manager. An
// empty vector gives a zero-length array.
MonoArray* ScriptIntArray(const std::vector<int32_t>& values)
{
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    MonoClass* int32 = scripting != nullptr ? scripting->GetCommonClasses().int32 : nullptr;
    if (int32 == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(int32, int(sizeof(int32_t)), uint64_t(values.size()));
    // An empty vector is skipped because it has no element 0 to address and its data pointer may
    // be null.
    if (array != nullptr && !values.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(int32_t)), values.data(), sizeof(int32_t) * values.size());
    return array;
}

// Counterpart of ScriptIntArray for vectors. The class comes from the core table instead of the
// scripting manager, and the block copy needs the managed vector to match Vector3f in size and
// layout.
MonoArray* ScriptVector3Array(const std::vector<Vector3f>& values)
{
    MonoClass* vector3 = GetCoreScriptingClasses().vector3;
    if (vector3 == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(vector3, int(sizeof(Vector3f)), uint64_t(values.size()));
    if (array != nullptr && !values.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), values.data(),
               sizeof(Vector3f) * values.size());
    return array;
}

// Without a manager the lists stay empty, so both triangulation calls produce empty arrays instead
// of failing.
NavMeshManager::Triangulation Triangulated()
{
    NavMeshManager::Triangulation triangulation;
    if (const NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->Triangulate(triangulation);
    return triangulation;
}

// Hands back two of the three lists through the caller's pointers; the areas are available only
// from NavMesh_CUSTOM_TriangulateInternal.
void NavMesh_CUSTOM_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    const NavMeshManager::Triangulation triangulation = Triangulated();
    *vertices = ScriptVector3Array(triangulation.vertices);
    *indices = ScriptIntArray(triangulation.indices);
}

// A NavMeshTriangulation whose first three fields are the vertices, the indices and the areas.
MonoObject* NavMesh_CUSTOM_TriangulateInternal()
{
    const NavMeshManager::Triangulation triangulation = Triangulated();
    MonoClass* klass = GetAIScriptingClasses().navMeshTriangulation;
    if (klass == nullptr)
        return nullptr;
    MonoObject* result = scripting_object_new(klass);
    if (result == nullptr)
        return nullptr;
    // The order here decides which field each array lands in, so it must match the managed type's
    // first three fields.
    MonoArray* arrays[3] = {ScriptVector3Array(triangulation.vertices), ScriptIntArray(triangulation.indices),
                            ScriptIntArray(triangulation.areas)};
    char* fields = reinterpret_cast<char*>(result) + kScriptingObjectHeaderSize;
    // These are references to managed objects, so they go through the write barrier; a plain store
    // could hide them from a generational collector. With 8-byte pointers the offsets past the
    // header are 0, 8 and 16.
    for (int i = 0; i < 3; ++i)
        scripting_gc_wbarrier_generic_store(fields + i * sizeof(MonoArray*), reinterpret_cast<MonoObject*>(arrays[i]));
    return result;
}

// Raises instead of returning null, so the area calls below can use the result directly.
NavMeshProjectSettings* ProjectSettings()
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettingsPtr();
    if (settings == nullptr)
        Scripting::RaiseNullException("The navigation project settings are not loaded");
    return settings;
}

void NavMesh_CUSTOM_SetAreaCost(int index, float cost)
{
    // The index is converted to unsigned, so -1 arrives as 4294967295.
    ProjectSettings()->SetAreaCost(uint32_t(index), cost);
}

float NavMesh_CUSTOM_GetAreaCost(int index)
{
    return ProjectSettings()->GetAreaCost(uint32_t(index));
}

int NavMesh_CUSTOM_GetAreaFromName(MonoString* name)
{
    Scripting::RaiseIfNull(reinterpret_cast<MonoObject*>(name));
    // The temporary string lives until the end of the full expression, which keeps the c_str
    // pointer valid for the whole lookup.
    return ProjectSettings()->GetAreaFromName(MonoStringToCpp(name).c_str());
}

// The function arrives as an untyped pointer, so the compiler cannot compare its signature with
// the managed declaration. Changing a parameter of a bound function means changing the managed
// side with it.
void Add(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

// Each string must match the managed class and method name exactly, since the runtime finds the
// function by that name.
void ExportNavMeshBindings()
{
    Add("TavloEngine.AI.NavMesh::INTERNAL_CALL_Raycast",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_INTERNAL_CALL_Raycast));
    Add("TavloEngine.AI.NavMesh::INTERNAL_CALL_FindClosestEdge",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_INTERNAL_CALL_FindClosestEdge));
    Add("TavloEngine.AI.NavMesh::INTERNAL_CALL_SamplePosition",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_INTERNAL_CALL_SamplePosition));
    Add("TavloEngine.AI.NavMesh::TriangulateInternal",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_TriangulateInternal));
    Add("TavloEngine.AI.NavMesh::Triangulate", reinterpret_cast<const void*>(&NavMesh_CUSTOM_Triangulate));
    Add("TavloEngine.AI.NavMesh::AddOffMeshLinks", reinterpret_cast<const void*>(&NavMesh_CUSTOM_AddOffMeshLinks));
    Add("TavloEngine.AI.NavMesh::RestoreNavMesh", reinterpret_cast<const void*>(&NavMesh_CUSTOM_RestoreNavMesh));
    Add("TavloEngine.AI.NavMesh::SetAvoidancePredictionTime",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_SetAvoidancePredictionTime));
    Add("TavloEngine.AI.NavMesh::GetAvoidancePredictionTime",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAvoidancePredictionTime));
    Add("TavloEngine.AI.NavMesh::INTERNAL_CALL_CalculatePathInternal",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_INTERNAL_CALL_CalculatePathInternal));
    Add("TavloEngine.AI.NavMesh::SetAreaCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_SetAreaCost));
    Add("TavloEngine.AI.NavMesh::SetPathfindingIterationsPerFrame",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_SetPathfindingIterationsPerFrame));
    Add("TavloEngine.AI.NavMesh::GetPathfindingIterationsPerFrame",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetPathfindingIterationsPerFrame));
    // The layer names here and below are aliases bound to the same functions as the area names, so
    // a change to an area function changes both.
    Add("TavloEngine.AI.NavMesh::SetLayerCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_SetAreaCost));
    Add("TavloEngine.AI.NavMesh::GetAreaCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaCost));
    Add("TavloEngine.AI.NavMesh::GetLayerCost", reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaCost));
    Add("TavloEngine.AI.NavMesh::GetAreaFromName", reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaFromName));
    Add("TavloEngine.AI.NavMesh::GetNavMeshLayerFromName",
        reinterpret_cast<const void*>(&NavMesh_CUSTOM_GetAreaFromName));
}

void ExportNavMeshPathBindings()
{
    // The managed constructor is itself an internal call, so creating the object from a script is
    // what allocates the native path.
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
    // The managed object keeps ownership. The reference is good only until that path is destroyed
    // or its constructor runs again.
    return PathOf(path);
}
