#pragma once
// What code outside the immediate-mode GUI module asks of it, through GetIIMGUI (null when the
// module is not initialised).
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoTypes.h"

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // The managed GUIStyle class of the engine assembly; null before the assembly is loaded.
    virtual MonoClass* GetGUIStyleScriptingClass() = 0;
};

// The module's entry points (the module manager runs them; tests may too).
void RegisterModuleICalls_IMGUI();
void InitializeModule_IMGUI();
void CleanupModule_IMGUI();
