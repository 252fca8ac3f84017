#pragma once
// The managed methods and types of the engine assembly that the GUI calls, filled after each
// assembly load and cleared before the next. Entries the loaded assembly lacks stay null and the
// calls that need them are skipped. Main thread.
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct IMGUIScriptingClasses
{
    ScriptingMethodMono makeMasterEventCurrent; // Event.Internal_MakeMasterEventCurrent(int)
    ScriptingMethodMono beginGUI;               // GUIUtility.BeginGUI(int, int, int)
    ScriptingMethodMono endGUI;                 // GUIUtility.EndGUI(int)
    ScriptingMethodMono endGUIFromException;    // GUIUtility.EndGUIFromException(Exception) -> bool
    ScriptingMethodMono getGUITargetAttrValue;  // GUITargetAttribute.GetGUITargetAttrValue(Type, string)
    ScriptingMethodMono setMouseMoved;          // SendMouseEvents.SetMouseMoved()
    ScriptingMethodMono callWindowDelegate;     // GUI.CallWindowDelegate(func, id, skin, forceRect, w, h, style)
    MonoClass* guiStyle = nullptr;
    MonoClass* guiSkin = nullptr;
};

// Registers the table with the scripting domain's fill and clear (once); fills it now when the
// engine assembly is loaded already.
void SetupIMGUIScriptingClasses();
const IMGUIScriptingClasses& GetIMGUIScriptingClasses();
