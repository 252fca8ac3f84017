#pragma once
// Immediate-mode windows: titled, draggable rectangles whose contents a script function draws in
// the window's own coordinates. Windows persist by identifier from event to event, stack by depth
// (smaller is nearer the front), take keyboard focus when clicked and disappear when a layout pass
// does not declare them; one of them may be modal and then takes all input. Each display's GUI
// state owns at most one window state. BeginWindows routes an input event to the window it
// concerns before the scripts see it; EndWindows lays the windows out and repaints them back to
// front after the scripts. Main thread only.
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/ScriptingHandles.h"

class GUIState;
class GUIStyle;
class InputEvent;

namespace IMGUI
{
struct GUIWindow
{
    GUIWindow() = default;
    ~GUIWindow() { ReleaseScriptingObjects(); }
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    // Runs the window function inside the window's clip and identifier list.
    void OnGUI(GUIState& state);
    void ReleaseScriptingObjects();
    MonoObject* GetDelegate() const { return scripting_gchandle_get_target(m_Delegate); }
    MonoObject* GetSkin() const { return scripting_gchandle_get_target(m_Skin); }
    MonoObject* GetStyle() const { return scripting_gchandle_get_target(m_Style); }

    int m_ID = 0;
    ObjectGUIState m_ObjectGUIState;
    Rectf m_Position;
    int m_Depth = -1;
    GUIContent m_Title;
    bool m_Used = false;
    bool m_Moved = false;
    bool m_ForceRect = false;
    ScriptingGCHandle m_Delegate = kInvalidScriptingGCHandle;
    ScriptingGCHandle m_Skin = kInvalidScriptingGCHandle;
    ScriptingGCHandle m_Style = kInvalidScriptingGCHandle;
    ColorRGBAf m_Color{1.0F, 1.0F, 1.0F, 1.0F};
    ColorRGBAf m_BackgroundColor{1.0F, 1.0F, 1.0F, 1.0F};
    ColorRGBAf m_ContentColor{1.0F, 1.0F, 1.0F, 1.0F};
    bool m_Enabled = true;
    Matrix4x4f m_Matrix;
};

struct GUIWindowState
{
    GUIWindowState() = default;
    ~GUIWindowState();
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;

    // The list first, then the modal window.
    GUIWindow* GetWindow(int id) const;
    // Front to back by depth, then depths renumbered 0, 1, ...
    void SortWindows();
    // The modal window when the mouse is over it, else the frontmost window under the mouse. Leaves
    // the clip state's matrix at the last window tested.
    GUIWindow* FindWindowUnderMouse(GUIState& state) const;
    void ReleaseScriptingObjects();

    std::vector<GUIWindow*> m_WindowList; // owned, front to back once sorted
    int m_FocusedWindow = -1;
    bool m_LayoutNeedsSorting = false;
    GUIWindow* m_CurrentWindow = nullptr;
    GUIWindow* m_ModalWindow = nullptr; // owned, not in the list
};

// How a window reaches its script: the call of its window function (the exception it raised, or
// null) and the native style behind a script style object. The defaults go through the managed
// GUI class; tests run windows of their own.
struct GUIWindowCallbacks
{
    MonoObject* (*callWindowFunction)(GUIState& state, GUIWindow& window);
    const GUIStyle* (*nativeStyle)(MonoObject* style);
    // Whether the script side handled an exception of a window function.
    bool (*endGUIFromException)(MonoObject* exception);
};
GUIWindowCallbacks GetDefaultGUIWindowCallbacks();
void SetGUIWindowCallbacks(const GUIWindowCallbacks& callbacks);

// Shared by every window of every display while one is dragged.
extern Vector2f s_DragStartPos;
extern Vector2f s_DragStartSize;

// Declares a window for this event: the position to use (an empty one when called from a window
// function; the given one when a second modal window is refused).
Rectf DoWindow(GUIState& state, int id, const Rectf& clientRect, MonoObject* func, GUIContent& title, MonoObject* style,
               MonoObject* skin, bool forceRectOnLayout, bool isModal);
void BeginWindows(GUIState& state, bool setupClipping, bool ignoreModalWindow);
void EndWindows(GUIState& state, bool ignoreModalWindow);
void RepaintModalWindow(GUIState& state);
// Called from a window function: pressing in dragRect and dragging moves the window.
void DragWindow(GUIState& state, const Rectf& dragRect);
void BringWindowToFront(GUIState& state, int id);
void BringWindowToBack(GUIState& state, int id);
// -1 unfocuses; a modal window keeps the focus from every other window.
void FocusWindow(GUIState& state, int id);
GUIWindow* GetFocusedWindow(GUIState& state);
Rectf GetWindowRect(GUIState& state, int id);
void MoveWindowFromLayout(GUIState& state, int id, const Rectf& rect);
// The smallest rectangle holding every window; an inverted infinite one when there are none.
Rectf GetWindowsBounds(GUIState& state);
bool SortTwoWindows(const GUIWindow* a, const GUIWindow* b);

// The GUI properties that window processing changes and puts back.
struct GUIStatePropertiesCache
{
    Matrix4x4f m_Matrix;
    ColorRGBAf m_Color;
    ColorRGBAf m_ContentColor;
    ColorRGBAf m_BackgroundColor;
    int m_Enabled = 1;
};
void CacheGUIStateProperties(GUIState& state, GUIStatePropertiesCache& cache);
void RestoreGUIStateProperties(GUIState& state, const GUIStatePropertiesCache& cache);
} // namespace IMGUI
