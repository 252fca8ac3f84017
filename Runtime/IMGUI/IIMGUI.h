#pragma once
// What code outside the immediate-mode GUI module asks of it, through GetIIMGUI (null when the
// module is not initialised).
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/BehaviourManager.h"

class MonoBehaviour;
struct ScriptingMethodMono;

// A script behaviour's immediate-mode GUI state between events, which the GUI manager keeps in it.
// The behaviour creates it on first use and frees it with itself.
struct ObjectGUIState
{
};

// Membership of a behaviour in the GUI module's list of OnGUI scripts; the behaviour owns the node.
using GUIScriptListNode = ListNode<MonoBehaviour>;

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // The managed GUIStyle class of the engine assembly; null before the assembly is loaded.
    virtual MonoClass* GetGUIStyleScriptingClass() = 0;
    // The display bits on which the class's OnGUI runs (its GUITarget attribute; every display
    // without one).
    virtual int QueryGUIDisplayTarget(MonoClass* klass) = 0;
    // Appends the node to the list of scripts the GUI manager runs for each event.
    virtual void AddGUIScript(GUIScriptListNode& node) = 0;
    // Runs one GUI event through the behaviour's OnGUI on the display: whether the event was used.
    // value is the first argument of the managed GUIUtility.BeginGUI.
    virtual bool MonoBehaviourDoGUI(int display, ObjectGUIState& state, int layoutType, int value,
                                    const ScriptingMethodMono& method, MonoBehaviour& behaviour) = 0;
};

// The module's entry points (the module manager runs them; tests may too).
void RegisterModuleICalls_IMGUI();
void InitializeModule_IMGUI();
void CleanupModule_IMGUI();
