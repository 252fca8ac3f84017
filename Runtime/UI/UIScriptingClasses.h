#pragma once
// The managed methods UI code calls, looked up in "TavloEngine.dll": made on first use and from then
// on refilled by the scripting runtime whenever it loads the script assemblies (and freed when it
// unloads them). Main thread only.
#include "Runtime/Mono/ScriptingBackend.h"

namespace UI
{
struct UIScriptingClasses
{
    ScriptingMethodMono sendWillRenderCanvases; // Canvas, static, required
};

// The table, made on first use (a missing required method is logged once, where it is looked up).
UIScriptingClasses& GetUIScriptingClasses();
// The table; null until made, and after the runtime unloaded the assemblies.
UIScriptingClasses* GetUIScriptingClassesPtr();
// Makes the table anew; the first run hands itself and the cleanup to the runtime as the module's
// fill and clear callbacks.
void InitializeUIScriptingClasses();
void CleanupUIScriptingClasses();
} // namespace UI
