/*
 * Keeps one table of the managed classes and methods that the physics code uses. It is built at
 * the first request or by the module callback, and each rebuild frees the old table first. A
 * reference or pointer obtained from it therefore ends with the next cleanup or rebuild and should
 * be fetched again, not stored.
 */
#include "Runtime/Physics/PhysicsScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

namespace
{
// Null means not built yet or already cleaned up; the getter then builds the table.
PhysicsScriptingClasses* s_PhysicsScriptingClasses = nullptr;
// The runtime keeps module callbacks for the process's life: they are handed over once.
bool s_PhysicsScriptingClassesRegistered = false;

constexpr const char* kEngineAssembly = "TavloEngine.dll";
constexpr const char* kEngineNamespace = "TavloEngine";
} // namespace

void InitializePhysicsScriptingClasses()
{
    CleanupPhysicsScriptingClasses();
    auto* table = TAVLO_NEW_ALIGNED(PhysicsScriptingClasses, kMemScriptManager, 16)();
    table->collision = RequireType(kEngineAssembly, kEngineNamespace, "Collision");
    table->contactPoint = OptionalType(kEngineAssembly, kEngineNamespace, "ContactPoint");
    table->controllerColliderHit = RequireType(kEngineAssembly, kEngineNamespace, "ControllerColliderHit");
    table->physicsRaycast = RequireMethod(kEngineAssembly, kEngineNamespace, "Physics", "Raycast");
    table->physicsRaycastAll = RequireMethod(kEngineAssembly, kEngineNamespace, "Physics", "RaycastAll");
    // Optional like ContactPoint, so users have to test it for null, as ManagedHitClass does.
    table->raycastHit = OptionalType(kEngineAssembly, kEngineNamespace, "RaycastHit");
    // Set only once the table is filled; until then the pointer stays null from the cleanup above.
    s_PhysicsScriptingClasses = table;
    // The flag takes the result of the registration, so a refused one is tried again at the next
    // build.
    if (!s_PhysicsScriptingClassesRegistered)
        s_PhysicsScriptingClassesRegistered =
            SetupModuleScriptingClasses(&InitializePhysicsScriptingClasses, &CleanupPhysicsScriptingClasses);
}

void CleanupPhysicsScriptingClasses()
{
    if (s_PhysicsScriptingClasses != nullptr)
        TAVLO_DELETE(s_PhysicsScriptingClasses, kMemScriptManager);
    // Cleared so that a second cleanup does nothing and the next request builds a new table.
    s_PhysicsScriptingClasses = nullptr;
}

PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    if (s_PhysicsScriptingClasses == nullptr)
        InitializePhysicsScriptingClasses();
    return *s_PhysicsScriptingClasses;
}

PhysicsScriptingClasses* GetPhysicsScriptingClassesPtr()
{
    return &GetPhysicsScriptingClasses();
}
