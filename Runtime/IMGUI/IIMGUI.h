#pragma once
// What code outside the immediate-mode GUI module asks of it, through GetIIMGUI (null when the
// module is not initialised).
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/BehaviourManager.h"

class MonoBehaviour;
struct ScriptingMethodMono;

class GUIState;

// The control identifiers one script asked for, in the order it asked: the hint list that gives a
// control the same identifier in the layout pass, the following event and later frames, plus the
// keyboard-focus scan of the current event.
class IDList
{
public:
    struct Entry
    {
        int hint;
        int id;
        bool isKeyboard;
        Rectf rect;
    };

    // Control focus types: 1 and everything above 2 take keyboard focus; 2 is passive.
    static bool ShouldBeKeyboardControl(int focusType) { return focusType == 1 || focusType > 2; }

    void BeginOnGUI();
    // -1 while the event is used; else the hint list's identifier (a new one when the hint is not
    // found from the search index on), scanning keyboard focus on key presses.
    int GetNext(GUIState& state, int hint, int focusType);
    int GetNext(GUIState& state, int hint, int focusType, const Rectf& rect);
    int CalculateNextFromHintList(GUIState& state, int hint, bool isKeyboard);
    bool GetRectOfControl(int id, Rectf& out) const;
    bool CanHaveKeyboardFocus(int id) const;
    void SetSearchIndex(int index)
    {
        if (index >= 0 && index < int(m_IDs.size()))
            m_SearchIndex = index;
    }
    int GetSearchIndex() const { return m_SearchIndex; }
    const std::vector<Entry>& GetEntries() const { return m_IDs; }

    int m_FocusScan = 1; // 1 looking for the focused control, 2 found it, 3 found the next one
    int m_FirstKeyboardControl = -1;
    int m_LastKeyboardControl = -1;
    int m_PreviousKeyboardControl = -1;
    int m_NextKeyboardControl = -1;
    bool m_HasKeyboardControl = false;

private:
    int GetNextImpl(GUIState& state, int hint, int focusType, const Rectf* rect);
    std::vector<Entry> m_IDs;
    int m_SearchIndex = 0;
};

// A script behaviour's immediate-mode GUI state between events, which the GUI manager keeps in it.
// The behaviour creates it on first use and frees it with itself.
struct ObjectGUIState : IDList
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
