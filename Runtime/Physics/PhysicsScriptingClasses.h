#pragma once
// The managed classes and methods the 3D physics module hands to scripts, looked up in
// "TavloEngine.dll": made on first use and from then on refilled by the scripting runtime whenever
// it loads the script assemblies (and freed when it unloads them). Main thread only.
#include "Runtime/Mono/ScriptingBackend.h"

struct MonoClass;

struct PhysicsScriptingClasses
{
    MonoClass* collision = nullptr; // required
    MonoClass* contactPoint = nullptr;
    MonoClass* controllerColliderHit = nullptr; // required
    ScriptingMethodMono physicsRaycast;         // required
    ScriptingMethodMono physicsRaycastAll;      // required
    MonoClass* raycastHit = nullptr;
};

// The table, made on first use.
PhysicsScriptingClasses& GetPhysicsScriptingClasses();
PhysicsScriptingClasses* GetPhysicsScriptingClassesPtr();
// Makes the table anew (a missing required entry is logged); the first run hands itself and the
// cleanup to the runtime as the module's fill and clear callbacks.
void InitializePhysicsScriptingClasses();
void CleanupPhysicsScriptingClasses();
