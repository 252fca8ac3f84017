#pragma once
// The managed classes the navigation module builds values of, looked up in "TavloEngine.dll": made
// on first use and from then on refilled by the scripting runtime whenever it loads the script
// assemblies (and freed when it unloads them). Main thread only.
struct MonoClass;

struct AIScriptingClasses
{
    MonoClass* navMeshTriangulation = nullptr;
};

// The table, made on first use.
AIScriptingClasses& GetAIScriptingClasses();
// The table; null until made, and after the runtime unloaded the assemblies.
AIScriptingClasses* GetAIScriptingClassesPtr();
// Makes the table anew; the first run hands itself and the cleanup to the runtime as the module's
// fill and clear callbacks.
void InitializeAIScriptingClasses();
void CleanupAIScriptingClasses();
