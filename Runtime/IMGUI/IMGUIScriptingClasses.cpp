/*
 * Keeps a single table of the managed methods and classes the native GUI calls, looked up by name
 * in the engine assembly. Setup hands a fill and a clear function to the scripting domain, and
 * both work on that one static table. Readers get a reference to it, so they see the entries of
 * the latest load.
 */
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
IMGUIScriptingClasses s_Classes;
bool s_Registered = false;

void FillIMGUIScriptingClasses()
{
    const char* const assembly = "TavloEngine.dll";
    s_Classes.makeMasterEventCurrent =
        OptionalMethod(assembly, "TavloEngine", "Event", "Internal_MakeMasterEventCurrent");
    s_Classes.beginGUI = OptionalMethod(assembly, "TavloEngine", "GUIUtility", "BeginGUI");
    s_Classes.endGUI = OptionalMethod(assembly, "TavloEngine", "GUIUtility", "EndGUI");
    s_Classes.endGUIFromException = OptionalMethod(assembly, "TavloEngine", "GUIUtility", "EndGUIFromException");
    s_Classes.getGUITargetAttrValue =
        OptionalMethod(assembly, "TavloEngine", "GUITargetAttribute", "GetGUITargetAttrValue");
    s_Classes.setMouseMoved = OptionalMethod(assembly, "TavloEngine", "SendMouseEvents", "SetMouseMoved");
    s_Classes.callWindowDelegate = OptionalMethod(assembly, "TavloEngine", "GUI", "CallWindowDelegate");
    s_Classes.guiStyle = OptionalType(assembly, "TavloEngine", "GUIStyle");
    s_Classes.guiSkin = OptionalType(assembly, "TavloEngine", "GUISkin");
}

// Assigning a fresh table nulls every entry at once, including fields added later.
void ClearIMGUIScriptingClasses()
{
    s_Classes = IMGUIScriptingClasses();
}
} // namespace

void SetupIMGUIScriptingClasses()
{
    if (s_Registered)
        return;
    // A false result leaves the flag down, so the next call tries to register again.
    s_Registered = SetupModuleScriptingClasses(&FillIMGUIScriptingClasses, &ClearIMGUIScriptingClasses);
    // A module started after the engine assembly loaded fills at once rather than at the next load.
    if (GetEngineImage() != nullptr)
        FillIMGUIScriptingClasses();
}

// Keep the reference rather than copies of its entries: a copied pointer would outlive the clear
// before the next assembly load.
const IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    return s_Classes;
}
