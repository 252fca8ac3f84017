#pragma once
// The engine assembly's classes and methods that native code compares against, builds values of
// or calls back, looked up as required or optional types and methods of "TavloEngine.dll" on first
// use and again whenever the engine image (GetEngineImage) changes; from the first use on, also
// filled and cleared as a module table with the common scripting classes. A required entry the assembly lacks is logged once per fill; every missing
// entry is null. Filled and read on the main thread (readers take no lock).
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct CoreScriptingClasses
{
#define CORE_TYPE(field, nameSpace, name, required) MonoClass* field = nullptr;
#define CORE_METHOD(field, nameSpace, className, name, required) ScriptingMethodMono field;
#include "Runtime/Mono/CoreScriptingClasses.inc"
#undef CORE_TYPE
#undef CORE_METHOD
    // The serialization callbacks, as the command queues invoke them.
    MonoMethod* onBeforeSerialize = nullptr;
    MonoMethod* onAfterDeserialize = nullptr;
    MonoClass* gameObject = nullptr;
    MonoClass* transform = nullptr;
};

const CoreScriptingClasses& GetCoreScriptingClasses();
const CoreScriptingClasses* GetCoreScriptingClassesPtr();
