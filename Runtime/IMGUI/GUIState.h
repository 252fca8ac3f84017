#pragma once
// One display's immediate-mode GUI state: the colours, enabled and changed flags and depth that
// scripts set, the current event and its filtering, control identifiers, the hot control, keyboard
// focus with Tab cycling, named controls and the clip stack. The GUI manager loads a display's
// keyboard state into it around every event. Main thread only; the states and the display-index
// stack are plain globals.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Input/InputEvent.h"

constexpr int kGUIDisplayCount = 8;
// Deeper nesting of GUI runs than this is refused.
constexpr int kGUIDisplayIndexStackSize = 128;

// Shared by every display, for the whole process: identifiers are never handed out twice.
struct EternalGUIState
{
    int m_NextControlID = 1;
    int m_HotControl = 0;
    int m_AllowHover = 1;
};

namespace IMGUI
{
struct GUIWindowState;

struct NamedControl
{
    int ID;
    int windowID;
};

class NamedKeyControlList
{
public:
    // A name moves to the new identifier; an identifier carries at most one name.
    void AddNamedControl(const std::string& name, int id, int windowID);
    std::string GetNameOfControl(int id) const;
    const NamedControl* GetControlNamed(const std::string& name) const;
    void Clear() { m_Controls.clear(); }

private:
    std::map<std::string, NamedControl> m_Controls;
};
} // namespace IMGUI

// What a display keeps between events; the window state is created by the first window.
struct MultiFrameGUIState
{
    int m_KeyboardControl = 0;
    IMGUI::NamedKeyControlList* m_NamedKeyControlList = nullptr;
    IMGUI::GUIWindowState* m_Windows = nullptr;
};

struct OnGUIState
{
    void BeginOnGUI();
    void EndOnGUI();
    void SetNameOfNextKeyboardControl(const std::string& name)
    {
        m_NameOfNextKeyboardControl = name;
        m_HasNameOfNextKeyboardControl = true;
    }
    void ClearNameOfNextKeyboardControl()
    {
        m_NameOfNextKeyboardControl.clear();
        m_HasNameOfNextKeyboardControl = false;
    }

    ColorRGBAf m_Color{1.0F, 1.0F, 1.0F, 1.0F};
    ColorRGBAf m_BackgroundColor{1.0F, 1.0F, 1.0F, 1.0F};
    ColorRGBAf m_ContentColor{1.0F, 1.0F, 1.0F, 1.0F};
    int m_Enabled = 1;
    int m_Changed = 0;
    int m_Depth = 0;
    int m_ShowKeyboardControl = 1;
    std::string m_NameOfNextKeyboardControl;
    bool m_HasNameOfNextKeyboardControl = false;
    std::u16string m_MouseTooltip;
    std::u16string m_KeyTooltip;
};

class GUIState
{
public:
    explicit GUIState(int displayIndex);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    void BeginFrame(float pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint; }
    void EndFrame() { m_PixelsPerPoint = 1.0F; }
    void BeginOnGUI(ObjectGUIState& objectState);
    void EndOnGUI();

    // Makes the managed master event of the display current, then copies the event into the record
    // the state works on.
    void SetEvent(const InputEvent& event);
    // The managed master event hands its native record over; an owned one is freed.
    void Internal_SetManagedEvent(InputEvent* event);
    static void InvokeScriptingMakeMasterEventCurrent(int displayIndex);

    int GetControlID(int hint, int focusType) { return GetControlID(*this, hint, focusType, Rectf(), false); }
    int GetControlID(int hint, int focusType, const Rectf& rect)
    {
        return GetControlID(*this, hint, focusType, rect, true);
    }
    static int GetControlID(GUIState& state, int hint, int focusType, const Rectf& rect, bool useRect);

    int GetIDOfNamedControl(const std::string& name) const;
    std::string GetNameOfFocusedControl() const;
    void FocusKeyboardControl(const std::string& name);
    void CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward);
    int GetNextKeyboardControlID(const std::vector<IDList*>& lists, bool forward) const;

    // Nesting one GUI run inside another: everything of the display's state moves into a new state
    // (with the event when withEvent) and back again.
    void MoveAllDataTo(GUIState& target, bool withEvent);
    static GUIState* GetPushState(int displayIndex);
    static void PopAndDelete(GUIState* pushed);

    InputEvent& GetCurrentEvent() { return *m_CurrentEvent; }
    int GetDisplayIndex() const { return m_DisplayIndex; }

    MultiFrameGUIState m_MultiFrameGUIState;
    OnGUIState m_OnGUIState;
    ObjectGUIState* m_ObjectGUIState = nullptr;
    GUIClipState m_ClipState;
    bool m_MouseUsed = false;
    EternalGUIState* m_Eternal = nullptr;
    InputEvent* m_CurrentEvent = nullptr;
    bool m_OwnsEvent = false;
    InputEvent m_BackupEvent;
    int m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0F;

private:
    int m_DisplayIndex;
};

// One per display inside the GUI manager: what survives from one event to the next.
struct GUIKeyboardState
{
    GUIKeyboardState() = default;
    ~GUIKeyboardState() { Reset(); }
    GUIKeyboardState(const GUIKeyboardState&) = delete;
    GUIKeyboardState& operator=(const GUIKeyboardState&) = delete;

    void LoadIntoGUIState(GUIState& state);
    void SaveFromGUIState(GUIState& state);
    void Reset();
    // The windows' script handles live until the end of the frame at the latest.
    void EndFrame();

    int m_KeyboardControl = 0;
    int m_ShowKeyboardControl = 1;
    IMGUI::GUIWindowState* m_Windows = nullptr;
    IMGUI::NamedKeyControlList* m_NamedKeyControlList = nullptr;
    // -1 at construction and 0 after Reset; nothing reads it: the focused window is the window
    // state's m_FocusedWindow.
    int m_FocusedGUIWindowSlot = -1;
};

// A push on a full stack logs an error and is refused (false); its pop then changes nothing.
bool GUIStatePushDisplayIndex(int displayIndex);
int GUIStatePopDisplayIndex();
int GetGUIStateCurrentDisplayIndex();
GUIState& GetGUIState();
GUIState& GetSpecificGUIState(int displayIndex);
EternalGUIState& GetEternalGUIState();
void InitGUIState(int displayIndex);
void CleanupGUIState(int displayIndex);
void CleanupGlobalGUIState();
bool IsUserActive(int eventType);

namespace IMGUI
{
// The type a control sees: disabled GUIs see only repaints, layouts and used events; presses
// outside the clip are ignored.
int GetEventType(const GUIState& state, const InputEvent& event);
// The same with the hot control's capture of the mouse and keys.
int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID);
} // namespace IMGUI
