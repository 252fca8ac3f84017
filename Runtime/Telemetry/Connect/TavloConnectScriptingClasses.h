#pragma once
// The managed method of the connect module, looked up in "TavloEngine.dll": made on first use and
// from then on refilled by the scripting runtime whenever it loads the script assemblies (and freed
// when it unloads them). Main thread only. The remote settings bind their own method; nothing in
// the player asks this table today.
#include "Runtime/Mono/ScriptingBackend.h"

struct TavloConnectScriptingClasses
{
    ScriptingMethodMono callOnUpdate; // TavloEngine.RemoteSettings, static, required
};

// The table, made on first use (a missing required method is logged where it is looked up).
TavloConnectScriptingClasses& GetTavloConnectScriptingClasses();
// Null until made, and after the runtime unloaded the assemblies.
TavloConnectScriptingClasses* GetTavloConnectScriptingClassesPtr();
// Makes the table anew; the first run hands itself and the cleanup to the runtime as the module's
// fill and clear callbacks.
void InitializeTavloConnectScriptingClasses();
void CleanupTavloConnectScriptingClasses();
