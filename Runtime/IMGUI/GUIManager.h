#pragma once
// The process-wide dispatcher of the immediate-mode GUI: once per frame it sends the queued input
// events of every display through the scripts' OnGUI, and it sends each display a repaint when
// that display's frame is drawn. Every event runs a layout pass first for the scripts that use
// automatic layout, which yields the depths the scripts are sorted by (stable); input events go
// front to back and stop at the first script that uses them, repaints go back to front. Tab and
// Shift+Tab move keyboard focus over every script's focusable controls. Main thread only.
#include <vector>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Input/InputEvent.h"

class MonoBehaviour;

class GUIManager
{
public:
    // How the manager reaches a script: its GUI call (layout type, skin mode, display; whether the
    // event was used), its identifier list, its display mask and whether it uses automatic layout.
    // The defaults go through MonoBehaviour; tests drive the dispatch with scripts of their own.
    // While a permission request waits for the user, its dialog is the only script that runs
    // (asked for on every event, which also makes and removes the dialog; null: never a dialog).
    struct ScriptCallbacks
    {
        bool (*doGUI)(MonoBehaviour& behaviour, int layoutType, int skinMode, int display);
        ObjectGUIState& (*getState)(MonoBehaviour& behaviour);
        int (*displayMask)(MonoBehaviour& behaviour);
        bool (*usesLayout)(MonoBehaviour& behaviour);
        MonoBehaviour* (*authorizationDialog)() = nullptr;
    };
    static ScriptCallbacks GetDefaultScriptCallbacks();

    // A script taking part in one event: its OnGUI may destroy it or another script, so each call
    // first asks whether the object is still the one that was gathered.
    struct GUIObjectWrapper
    {
        MonoBehaviour* behaviour;
        int instanceID = 0;
        MonoBehaviour* Alive() const;
    };
    struct SortedScript
    {
        int depth;
        GUIObjectWrapper wrapper;
    };

    GUIManager();

    static void InitGUIManager();
    static void CleanupGUIManager();

    void AddGUIScript(GUIScriptListNode& node);
    // The player-loop step: every queued event but mouse moves, in order; those a control used
    // leave the queue.
    static void SendQueuedEvents();
    // The repaint of one display, carrying the mouse and modifiers of its newest input event.
    void Repaint(int displayIndex);
    // Dispatches one event; on return its type is what the dispatch left (kUsed when consumed).
    void DoGUIEvent(InputEvent& event, bool isInputEvent);

    // Restarts the text cursor's blinking of the event's display on presses and key downs.
    static void ProcessEventForCursorFlash(const InputEvent& event);
    static void ResetCursorFlash(int displayIndex);
    static float GetCursorFlashTime(int displayIndex);
    static bool GetDidGUIWindowsEatLastEvent(int displayIndex);
    static void SetDidGUIWindowsEatLastEvent(bool value, int displayIndex);
    static GUIKeyboardState& GetMasterGUIState(int displayIndex);

    void SetScriptCallbacks(const ScriptCallbacks& callbacks) { m_Callbacks = callbacks; }
    const std::vector<SortedScript>& GetSortedScripts() const { return m_SortedScripts; }
    bool GetMouseUsed() const { return m_MouseUsed; }

private:
    // Scripts without automatic layout get the event at once; the others are gathered for the
    // layout pass.
    void CollectScripts(int display, bool& eventUsed);
    int WrapperID(MonoBehaviour& behaviour) const;

    GUIScriptListNode::List m_GUIScripts;
    bool m_MouseUsed = false;
    bool m_DidGUIWindowsEatLastEvent[kGUIDisplayCount] = {};
    std::vector<SortedScript> m_SortedScripts;
    std::vector<GUIObjectWrapper> m_Wrappers;
    float m_CursorFlashTime[kGUIDisplayCount] = {};
    InputEvent m_LastEvent[kGUIDisplayCount];
    GUIKeyboardState m_MasterGUIState[kGUIDisplayCount];
    ScriptCallbacks m_Callbacks;
};

GUIManager* GetGUIManagerPtr();

// The brackets around one script's OnGUI: the clip stack's base clip and the state's per-OnGUI
// values open, then close (with the balance check) or are dropped after an exception.
void BeginScriptGUI(GUIState& state, ObjectGUIState& objectState);
void EndScriptGUI(GUIState& state);
void EndScriptGUIFromException(GUIState& state);

// Runs one script's OnGUI between the managed GUIUtility.BeginGUI and EndGUI (EndGUIFromException
// when it throws): whether the event ended as used.
bool MonoBehaviourDoGUI(int displayIndex, ObjectGUIState& objectState, int layoutType, int skinMode,
                        const ScriptingMethodMono& method, MonoBehaviour& behaviour);
