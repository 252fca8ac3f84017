#pragma once
// The 2D physics module's script interface: its internal calls, registered by ExportPhysics2DBindings
// in the order of the module's table, and the managed classes its bindings and reports need.
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

// Registers every call of the 2D table, in table order, each once (the module's call registrar).
void ExportPhysics2DBindings();
// The table's managed names in registration order.
const char* const* GetPhysics2DIcallNames(int& count);
// Every call with its function, in table order, then any the table does not name; names of the
// table without a function are added to missing. Registers nothing.
std::vector<CapturedInternalCall> GatherPhysics2DInternalCalls(std::vector<std::string>* missing);

// The groups the export gathers. Each registers its calls on its own, in its sources' order.
// Physics2D's queries and the component casts.
void RegisterPhysics2DInternalCalls();
// The scripts' 2D joint classes.
void RegisterJoint2DInternalCalls();
// The scripts' 2D components and Physics2D's settings, layer and touching calls.
void RegisterComponent2DInternalCalls();
// The scripts' edge and polygon colliders and constant force.
void RegisterOutlineCollider2DInternalCalls();
// The scripts' 2D effector classes.
void RegisterEffector2DInternalCalls();

// The managed classes and methods of the engine assembly that the 2D bindings and collision reports
// use; any entry may be null (a missing required one is logged when looked up).
struct Physics2DScriptingClasses
{
    MonoClass* collision2D = nullptr;
    MonoClass* contactPoint2D = nullptr;
    ScriptingMethodMono physics2DRaycast;
    ScriptingMethodMono physics2DGetRayIntersectionAll;
    MonoClass* raycastHit2D = nullptr;
};

// Made on first use (and handed to the scripting runtime's fill and clear passes once), made anew
// by the fill pass, freed by the clear pass. Main thread only.
Physics2DScriptingClasses* GetPhysics2DScriptingClassesPtr();
Physics2DScriptingClasses& GetPhysics2DScriptingClasses();
void InitializePhysics2DScriptingClasses();
void CleanupPhysics2DScriptingClasses();
