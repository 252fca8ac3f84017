#pragma once
// The core library's classes and methods that engine code uses directly (primitive and collection
// classes, the enumerator protocol, IDisposable.Dispose), filled after each assembly load and
// cleared before the next; and the module tables filled and cleared at the same moments, through
// callbacks each module registers once. The type and method look-ups every such table uses live
// here too. Main thread writes; readers take no lock (no load is in progress while they read).
#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct CommonScriptingClasses
{
    MonoImage* engineImage = nullptr; // the image of the engine assembly
    MonoClass* enumClass = nullptr;   // System.Enum
    MonoClass* iEnumerator = nullptr;
    MonoClass* systemObject = nullptr;
    MonoClass* intPtr = nullptr;
    MonoClass* uInt16 = nullptr;
    MonoClass* uInt32 = nullptr;
    MonoClass* uInt64 = nullptr;
    MonoClass* int16 = nullptr;
    MonoClass* int32 = nullptr;
    MonoClass* int64 = nullptr;
    MonoClass* boolean = nullptr;
    MonoClass* multicastDelegate = nullptr;
    MonoClass* hashtable = nullptr;
    MonoClass* arrayList = nullptr;
    MonoClass* dateTime = nullptr;
    MonoClass* iDictionary = nullptr;
    MonoClass* iList = nullptr;
    MonoClass* sByte = nullptr;
    MonoClass* byteClass = nullptr;
    MonoClass* charClass = nullptr;
    MonoClass* string = nullptr;
    MonoClass* floatSingle = nullptr;
    MonoClass* floatSingleArray = nullptr; // one-dimensional array of Single
    MonoClass* floatDouble = nullptr;
    ScriptingMethodMono IEnumerator_MoveNext;
    ScriptingMethodMono IEnumerator_Current; // get_Current
    ScriptingMethodMono IDisposable_Dispose;
};

// Runs every module fill callback in registration order, then fills the record; a missing class or
// method is logged and stays null, the rest is still filled.
void FillCommonScriptingClasses(CommonScriptingClasses& record);
// Runs every module clear callback in registration order, then nulls every entry of the record.
void ClearCommonScriptingClasses(CommonScriptingClasses& record);

// A module's table: fill and clear run with the common classes from now on. At most
// kMaxCallback pairs (the engine's callback-list size); a full list logs and refuses (false). The
// second form passes userData.
using ModuleScriptingClassesCallback = void (*)();
using ModuleScriptingClassesCallbackWithData = void (*)(void* userData);
bool SetupModuleScriptingClasses(ModuleScriptingClassesCallback fill, ModuleScriptingClassesCallback clear);
bool SetupModuleScriptingClasses(ModuleScriptingClassesCallbackWithData fill,
                                 ModuleScriptingClassesCallbackWithData clear, void* userData);

// A class by assembly, namespace and name; "A/B" names B nested in A. Null when any part is
// missing; RequireType logs "Unable to find type [assembly]namespace.name" then.
MonoClass* OptionalType(const char* assemblyName, const char* nameSpace, const char* name);
MonoClass* RequireType(const char* assemblyName, const char* nameSpace, const char* name);
// The class as OptionalType finds it, then its method of that name (any parameter count, bases
// searched); RequireMethod logs a missing one.
ScriptingMethodMono OptionalMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                   const char* methodName);
ScriptingMethodMono RequireMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                  const char* methodName);
