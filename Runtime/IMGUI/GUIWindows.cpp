/*
 * Keeps the windows that scripts declare during OnGUI and runs their window functions outside the
 * declaring call. DoWindow only records a window: its rectangle, its GC handles and the current
 * GUI colours, enabled flag and matrix. BeginWindows runs before the scripts and routes an input
 * event to one window. EndWindows runs after them, lays out or paints the windows and drops those
 * no longer declared, while RepaintModalWindow paints the modal one last. They share the
 * GUIWindowState inside the multi-frame GUI state, whose list is sorted front to back by depth,
 * with the modal window held in a slot of its own.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace IMGUI
{
// Offset from the window's top left corner to the mouse, in absolute coordinates, taken when a
// drag starts. One pair of values is enough, because a drag goes on only while its control is the
// single hot control.
Vector2f s_DragStartPos;
Vector2f s_DragStartSize;

namespace
{
// Returns the exception the window function threw, or null when it finished normally. A missing
// managed method also gives null, so OnGUI carries on as if the function had drawn nothing.
MonoObject* CallManagedWindowFunction(GUIState&, GUIWindow& window)
{
    const ScriptingMethodMono& method = GetIMGUIScriptingClasses().callWindowDelegate;
    if (method.method == nullptr)
        return nullptr;
    ScriptingInvocation call(method);
    // The arguments go in by position, so their order and types must match the managed method's
    // parameters.
    call.AddObject(window.GetDelegate());
    call.AddInt(window.m_ID);
    call.AddObject(window.GetSkin());
    call.AddInt(window.m_ForceRect ? 1 : 0);
    call.AddFloat(window.m_Position.width);
    call.AddFloat(window.m_Position.height);
    call.AddObject(window.GetStyle());
    // Logging is left to OnGUI, which first asks endGUIFromException whether the exception merely
    // ends the GUI pass.
    call.SetLogException(false);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    return exception;
}

const GUIStyle* ManagedNativeStyle(MonoObject* style)
{
    return style != nullptr ? GetNativeValue<GUIStyle>(style) : nullptr;
}

// True means the exception has been dealt with and must not be logged. If the managed check itself
// throws, the result is false, so the original exception still reaches the log.
bool ManagedEndGUIFromException(MonoObject* exception)
{
    const ScriptingMethodMono& method = GetIMGUIScriptingClasses().endGUIFromException;
    if (method.method == nullptr)
        return false;
    ScriptingInvocation end(method);
    end.AddObject(exception);
    MonoObject* endException = nullptr;
    return end.Invoke<bool>(&endException) && endException == nullptr;
}

// Window code reaches managed code through this table, so replacing it with SetGUIWindowCallbacks
// lets windows run without the managed methods.
GUIWindowCallbacks s_Callbacks = GetDefaultGUIWindowCallbacks();

// Null until the first DoWindow creates the state, so callers outside a window function must check
// it.
GUIWindowState* WindowState(GUIState& state)
{
    return state.m_MultiFrameGUIState.m_Windows;
}

bool IsModalPresent(const GUIWindowState& windows, bool ignoreModal)
{
    return windows.m_ModalWindow != nullptr && !ignoreModal;
}

// Replaces the handle's target. The old handle is freed before the new one is stored, since
// overwriting it would leak the handle and keep its object alive.
void SetHandle(ScriptingGCHandle& handle, MonoObject* object)
{
    // A window declared again in the same event (its layout pass, then the event's own) keeps the
    // handle it holds on the same object.
    if (handle != kInvalidScriptingGCHandle && scripting_gchandle_get_target(handle) == object)
        return;
    scripting_gchandle_free(handle);
    handle = scripting_gchandle_new(object);
}
} // namespace

// Used to initialise s_Callbacks during static initialisation, so it only takes function addresses
// and looks up no scripting class.
GUIWindowCallbacks GetDefaultGUIWindowCallbacks()
{
    return GUIWindowCallbacks{&CallManagedWindowFunction, &ManagedNativeStyle, &ManagedEndGUIFromException};
}

void SetGUIWindowCallbacks(const GUIWindowCallbacks& callbacks)
{
    s_Callbacks = callbacks;
}

// ---- properties saved around window processing -------------------------------------------------

void CacheGUIStateProperties(GUIState& state, GUIStatePropertiesCache& cache)
{
    cache.m_Matrix = state.m_ClipState.GetMatrix();
    cache.m_Color = state.m_OnGUIState.m_Color;
    cache.m_ContentColor = state.m_OnGUIState.m_ContentColor;
    cache.m_BackgroundColor = state.m_OnGUIState.m_BackgroundColor;
    cache.m_Enabled = state.m_OnGUIState.m_Enabled;
}

// Undoes what GUIWindow::OnGUI leaves behind, as that method sets these properties from the window
// and does not put them back. The matrix goes through SetMatrix with the current event because the
// event's mouse position depends on it.
void RestoreGUIStateProperties(GUIState& state, const GUIStatePropertiesCache& cache)
{
    state.m_ClipState.SetMatrix(state.GetCurrentEvent(), cache.m_Matrix);
    state.m_OnGUIState.m_Color = cache.m_Color;
    state.m_OnGUIState.m_ContentColor = cache.m_ContentColor;
    state.m_OnGUIState.m_BackgroundColor = cache.m_BackgroundColor;
    state.m_OnGUIState.m_Enabled = cache.m_Enabled;
}

// ---- one window -------------------------------------------------------------------------------

void GUIWindow::ReleaseScriptingObjects()
{
    scripting_gchandle_free(m_Delegate);
    scripting_gchandle_free(m_Skin);
    scripting_gchandle_free(m_Style);
    m_Delegate = m_Skin = m_Style = kInvalidScriptingGCHandle;
}

// Runs one window for the current event: restores the properties captured by DoWindow, draws the
// frame on a repaint, then calls the window function inside the window's clip and with its own
// object state. Colours, enabled flag and matrix stay changed afterwards, so BeginWindows and
// EndWindows cache and restore them around it.
void GUIWindow::OnGUI(GUIState& state)
{
    GUIWindowState& windows = *WindowState(state);
    InputEvent& event = state.GetCurrentEvent();
    state.m_OnGUIState.m_Color = m_Color;
    state.m_OnGUIState.m_BackgroundColor = m_BackgroundColor;
    state.m_OnGUIState.m_ContentColor = m_ContentColor;
    state.m_OnGUIState.m_Enabled = m_Enabled ? 1 : 0;
    state.m_ClipState.SetMatrix(event, m_Matrix);
    // Marks that a window function is running: DoWindow refuses to declare windows while this is
    // set, and DragWindow finds its window through it.
    windows.m_CurrentWindow = this;

    // Tested before the clip is pushed, while the mouse is still in the coordinates that
    // m_Position uses.
    const bool mouseInside = m_Position.Contains(event.mousePosition.x, event.mousePosition.y);
    if (event.type == InputEvent::kRepaint && mouseInside)
        state.m_MouseUsed = true;
    // The focused flag is passed to Draw as the style's "on" argument, so a focused window is
    // drawn with the style's on states.
    const bool focused = windows.m_FocusedWindow == m_ID;
    const int showKeyboardControl = state.m_OnGUIState.m_ShowKeyboardControl;
    state.m_OnGUIState.m_ShowKeyboardControl = focused && showKeyboardControl != 0 ? 1 : 0;

    // Only a repaint draws the window's style: no other event looks its object up.
    if (event.type == InputEvent::kRepaint)
        if (MonoObject* styleObject = GetStyle())
            if (const GUIStyle* style = s_Callbacks.nativeStyle(styleObject))
                style->Draw(state, m_Position, m_Title, mouseInside, false, focused, false);

    // From here until the Pop, coordinates are relative to the window's top left corner.
    state.m_ClipState.Push(event, m_Position, Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F), false);
    // BeginOnGUI switches to the window's own object state. The outer one is kept so that the
    // script which was running gets its state back afterwards.
    ObjectGUIState* outerObjectState = state.m_ObjectGUIState;
    state.BeginOnGUI(m_ObjectGUIState);
    state.m_OnGUIState.m_ShowKeyboardControl = focused ? 1 : 0;
    if (MonoObject* exception = s_Callbacks.callWindowFunction(state, *this))
    {
        // A true result means the exception was an expected way to leave the GUI function, so only
        // the others are logged. Either way the cleanup below still runs, which keeps the clip
        // stack and object state balanced.
        if (!s_Callbacks.endGUIFromException(exception))
            Scripting::LogException(exception, 0);
    }
    state.EndOnGUI();
    state.m_ObjectGUIState = outerObjectState;
    state.m_ClipState.Pop(event);
    windows.m_CurrentWindow = nullptr;
    state.m_OnGUIState.m_ShowKeyboardControl = showKeyboardControl;
}

// ---- the window state -------------------------------------------------------------------------

GUIWindowState::~GUIWindowState()
{
    for (GUIWindow* window : m_WindowList)
        delete window;
    delete m_ModalWindow;
}

// Searches the list first and the modal slot last, because a modal window is never in the list.
// Returns null for an unknown id.
GUIWindow* GUIWindowState::GetWindow(int id) const
{
    for (GUIWindow* window : m_WindowList)
        if (window->m_ID == id)
            return window;
    return m_ModalWindow != nullptr && m_ModalWindow->m_ID == id ? m_ModalWindow : nullptr;
}

// A smaller depth is nearer the front. The comparison is strict, as std::stable_sort requires.
bool SortTwoWindows(const GUIWindow* a, const GUIWindow* b)
{
    return a->m_Depth < b->m_Depth;
}

// Sorts front to back and then renumbers the depths from 0. With depths 0, 1, 2, setting the last
// window to -1 moves it to the front and the three become 0, 1, 2 again. That leaves -1 free to
// mean "ahead of all sorted windows", and stable sorting keeps windows of equal depth in their
// existing order.
void GUIWindowState::SortWindows()
{
    std::stable_sort(m_WindowList.begin(), m_WindowList.end(), &SortTwoWindows);
    for (size_t i = 0; i < m_WindowList.size(); ++i)
        m_WindowList[i]->m_Depth = int(i);
    m_LayoutNeedsSorting = false;
}

GUIWindow* GUIWindowState::FindWindowUnderMouse(GUIState& state) const
{
    // A copy, so that mapping the mouse through each window's matrix leaves the real event alone.
    // The clip state's own matrix does change, however.
    InputEvent event = state.GetCurrentEvent();
    if (m_ModalWindow != nullptr && m_ModalWindow->m_Position.Contains(event.mousePosition.x, event.mousePosition.y))
        return m_ModalWindow;
    // Windows declared under one matrix see the mouse alike: it is mapped again only where a
    // window's matrix differs from the one before it (setting the same matrix again would give the
    // copy the same values).
    const Matrix4x4f* applied = nullptr;
    for (GUIWindow* window : m_WindowList)
    {
        if (applied == nullptr || std::memcmp(applied->GetPtr(), window->m_Matrix.GetPtr(), sizeof(float) * 16) != 0)
        {
            state.m_ClipState.SetMatrix(event, window->m_Matrix);
            applied = &window->m_Matrix;
        }
        // The list runs front to back, so the first hit is the topmost window at that point.
        if (window->m_Position.Contains(event.mousePosition.x, event.mousePosition.y))
            return window;
    }
    return nullptr;
}

void GUIWindowState::ReleaseScriptingObjects()
{
    for (GUIWindow* window : m_WindowList)
        window->ReleaseScriptingObjects();
    if (m_ModalWindow != nullptr)
        m_ModalWindow->ReleaseScriptingObjects();
}

// ---- declaration ------------------------------------------------------------------------------

Rectf DoWindow(GUIState& state, int id, const Rectf& clientRect, MonoObject* func, GUIContent& title, MonoObject* style,
               MonoObject* skin, bool forceRectOnLayout, bool isModal)
{
    // A reference to the pointer, so the state allocated on first use is stored in the multi-frame
    // state.
    GUIWindowState*& windows = state.m_MultiFrameGUIState.m_Windows;
    if (windows == nullptr)
        windows = new GUIWindowState();
    if (windows->m_CurrentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                    "OnGUI code path.");
        return Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    }
    GUIWindow* window = windows->GetWindow(id);
    if (window != nullptr)
    {
        // A listed window that is now declared modal moves to the modal slot as the same object,
        // keeping its id, position and object state. If another window holds the slot, this one
        // stays an ordinary window and the declaration continues.
        if (isModal && window != windows->m_ModalWindow)
        {
            if (windows->m_ModalWindow == nullptr)
            {
                auto& list = windows->m_WindowList;
                list.erase(std::find(list.begin(), list.end(), window));
                windows->m_ModalWindow = window;
                windows->m_LayoutNeedsSorting = true;
            }
            else
                ErrorString("Attempting to show modal windows at once; the newer windows will not be modal");
        }
    }
    else if (isModal)
    {
        // Unlike the case above there is no window to fall back on, so nothing is created and the
        // caller gets its own rectangle back.
        if (windows->m_ModalWindow != nullptr)
        {
            ErrorString("You cannot show two modal windows at once");
            return clientRect;
        }
        window = new GUIWindow();
        window->m_ID = id;
        window->m_Depth = -1;
        windows->m_ModalWindow = window;
    }
    else
    {
        window = new GUIWindow();
        window->m_ID = id;
        // Puts a new window ahead of the sorted ones. Two windows added before the same sort both
        // have -1, and the one declared first stays in front.
        window->m_Depth = -1;
        windows->m_WindowList.push_back(window);
        windows->m_LayoutNeedsSorting = true;
    }

    // A drag or a layout move wins over the caller's rectangle for one declaration. If the script
    // passes x = 10 after a drag to x = 30, it gets 30 back; passing 30 next time keeps the window
    // there, while passing 10 again returns it to 10.
    if (window->m_Moved)
        window->m_Moved = false;
    else
        window->m_Position = clientRect;
    window->m_Title = title;
    SetHandle(window->m_Style, style);
    SetHandle(window->m_Delegate, func);
    SetHandle(window->m_Skin, skin);
    // Layout clears this flag in BeginWindows, and EndWindows deletes windows where it is still
    // false, so a script keeps a window alive by declaring it in each layout pass.
    window->m_Used = true;
    // Captured now because the window function runs later, when the script may have changed these
    // properties or finished.
    window->m_Enabled = state.m_OnGUIState.m_Enabled != 0;
    window->m_Color = state.m_OnGUIState.m_Color;
    window->m_BackgroundColor = state.m_OnGUIState.m_BackgroundColor;
    window->m_ContentColor = state.m_OnGUIState.m_ContentColor;
    window->m_Matrix = state.m_ClipState.GetMatrix();
    window->m_ForceRect = forceRectOnLayout;
    return window->m_Position;
}

// ---- routing input before the scripts ---------------------------------------------------------

void BeginWindows(GUIState& state, bool setupClipping, bool ignoreModalWindow)
{
    GUIWindowState* windows = WindowState(state);
    if (windows == nullptr)
        return;
    InputEvent& event = state.GetCurrentEvent();
    GUIStatePropertiesCache cache;
    CacheGUIStateProperties(state, cache);
    if (setupClipping)
        state.m_ClipState.BeginOnGUI(event);
    // Hit testing takes the first match in the list, so pending depth changes must be applied
    // first.
    if (windows->m_LayoutNeedsSorting)
        windows->SortWindows();

    GUIWindow* modal = ignoreModalWindow ? nullptr : windows->m_ModalWindow;
    const bool hasHot = state.m_Eternal->m_HotControl != 0;
    GUIWindow* target = nullptr;
    switch (event.type)
    {
    case InputEvent::kMouseDown:
        // Cleared first, so that pressing the mouse outside the windows removes the focus; -1
        // stands for no focused window.
        windows->m_FocusedWindow = -1;
        target = modal != nullptr ? modal : windows->FindWindowUnderMouse(state);
        if (target != nullptr)
        {
            // Brings the pressed window to the front at once, without waiting for the next sort.
            // For a modal window the sort only reorders the others.
            target->m_Depth = -1;
            windows->m_FocusedWindow = target->m_ID;
            windows->SortWindows();
        }
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        if (modal != nullptr)
            target = modal;
        else if (hasHot)
            target = windows->GetWindow(windows->m_FocusedWindow);
        else
            target = windows->FindWindowUnderMouse(state);
        break;
    case InputEvent::kScrollWheel:
    case InputEvent::kDragUpdated:
    case InputEvent::kDragPerform:
    case InputEvent::kContextClick:
        target = modal != nullptr ? modal : windows->FindWindowUnderMouse(state);
        break;
    case InputEvent::kRepaint:
        // Controls outside windows may show hover only when no window covers the mouse, and never
        // under a modal window.
        state.m_Eternal->m_AllowHover = modal != nullptr ? 0 : (windows->FindWindowUnderMouse(state) == nullptr);
        return;
    case InputEvent::kLayout:
        // Starts the sweep that EndWindows finishes: the scripts run in between and DoWindow marks
        // again the windows they still declare.
        for (GUIWindow* window : windows->m_WindowList)
            window->m_Used = false;
        if (windows->m_ModalWindow != nullptr)
            windows->m_ModalWindow->m_Used = false;
        break;
    default:
        // Events without a mouse target of their own, such as keys, go to the focused window
        // unless a modal window takes them.
        target = modal != nullptr ? modal : windows->GetWindow(windows->m_FocusedWindow);
        break;
    }

    // The delegate is missing once the handles have been released and until the window is declared
    // again; such a window has no function to run.
    if (target != nullptr && target->GetDelegate() != nullptr)
    {
        // Saved before the call because the window function may change the event's type, for
        // instance to kUsed.
        const int type = event.type;
        target->OnGUI(state);
        if (modal != nullptr)
        {
            const bool mouseUpMoveOrDrag =
                type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag;
            // Keeps the event from the scripts behind a modal window, even if the window did not
            // use it. Mouse up, move and drag pass on while a control is still hot. The hot
            // control is read after the window function, so a release that clears it inside the
            // window is ignored here.
            if (type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel ||
                (mouseUpMoveOrDrag && state.m_Eternal->m_HotControl == 0))
                event.type = InputEvent::kIgnore;
        }
    }
    RestoreGUIStateProperties(state, cache);
    if (setupClipping)
        state.m_ClipState.EndOnGUI(event);
}

// ---- layout and repaint after the scripts -----------------------------------------------------

void EndWindows(GUIState& state, bool ignoreModalWindow)
{
    GUIWindowState* windows = WindowState(state);
    if (windows == nullptr)
        return;
    InputEvent& event = state.GetCurrentEvent();
    GUIStatePropertiesCache cache;
    CacheGUIStateProperties(state, cache);
    // Taken before the layout branch, which may delete the modal window.
    const bool modalPresent = IsModalPresent(*windows, ignoreModalWindow);

    if (event.type == InputEvent::kRepaint)
    {
        // With a modal window present no listed window can match this, so hover is off for all of
        // them.
        GUIWindow* mouseWindow =
            windows->m_ModalWindow != nullptr ? windows->m_ModalWindow : windows->FindWindowUnderMouse(state);
        // Back to front, so that nearer windows paint over farther ones. The modal window is not
        // in this list and is painted by RepaintModalWindow.
        for (size_t i = windows->m_WindowList.size(); i-- > 0;)
        {
            GUIWindow* window = windows->m_WindowList[i];
            state.m_Eternal->m_AllowHover = window == mouseWindow && windows->m_ModalWindow == nullptr;
            window->OnGUI(state);
        }
        state.m_Eternal->m_AllowHover = ignoreModalWindow || windows->m_ModalWindow == nullptr;
    }
    else if (event.type == InputEvent::kLayout)
    {
        auto& list = windows->m_WindowList;
        // Walks backwards because erasing an entry shifts only those after it, which have already
        // been visited.
        for (size_t i = list.size(); i-- > 0;)
        {
            if (list[i]->m_Used)
                continue;
            delete list[i];
            list.erase(list.begin() + std::ptrdiff_t(i));
            windows->m_LayoutNeedsSorting = true;
        }
        const bool focusSurvives =
            std::any_of(list.begin(), list.end(),
                        [&](const GUIWindow* window) { return window->m_ID == windows->m_FocusedWindow; });
        if (!focusSurvives)
            windows->m_FocusedWindow = -1;
        if (!ignoreModalWindow && windows->m_ModalWindow != nullptr && !windows->m_ModalWindow->m_Used)
        {
            delete windows->m_ModalWindow;
            windows->m_ModalWindow = nullptr;
        }
        // Removals leave gaps in the depths and new windows hold -1, so the list is put in order
        // before the windows are laid out.
        if (windows->m_LayoutNeedsSorting)
            windows->SortWindows();
        if (!ignoreModalWindow && windows->m_ModalWindow != nullptr)
            windows->m_ModalWindow->OnGUI(state);
        // A window function may declare nothing, but the list is walked by index in case it changes.
        for (size_t i = 0; i < windows->m_WindowList.size(); ++i)
            windows->m_WindowList[i]->OnGUI(state);
    }

    RestoreGUIStateProperties(state, cache);
    // Handles survive layout because the event that follows still needs the delegates to run the
    // windows. With a modal window present they are kept further, as RepaintModalWindow has yet to
    // call its function, and it releases them itself.
    if (event.type != InputEvent::kLayout && (ignoreModalWindow || !modalPresent))
        windows->ReleaseScriptingObjects();
}

// Called after EndWindows, so the modal window covers everything painted before it. It also does
// the handle release that EndWindows put off, for events other than repaint too.
void RepaintModalWindow(GUIState& state)
{
    GUIWindowState* windows = WindowState(state);
    if (windows == nullptr)
        return;
    InputEvent& event = state.GetCurrentEvent();
    if (event.type == InputEvent::kRepaint)
    {
        state.m_Eternal->m_AllowHover = 1;
        if (windows->m_ModalWindow == nullptr)
        {
            windows->ReleaseScriptingObjects();
            return;
        }
        windows->m_ModalWindow->OnGUI(state);
    }
    if (event.type != InputEvent::kLayout)
        windows->ReleaseScriptingObjects();
}

// ---- dragging ---------------------------------------------------------------------------------

void DragWindow(GUIState& state, const Rectf& dragRect)
{
    // Must be called from a window function, the only time m_CurrentWindow is set.
    GUIWindowState* windows = WindowState(state);
    GUIWindow* window = windows != nullptr ? windows->m_CurrentWindow : nullptr;
    if (window == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    InputEvent& event = state.GetCurrentEvent();
    // Taken on every call, before looking at the event, because control ids depend on the sequence
    // of requests and must agree between events.
    const int id = state.GetControlID(0, 2);
    int& hot = state.m_Eternal->m_HotControl;
    // Absolute coordinates are used because the window-relative mouse position shifts as the
    // window itself moves.
    const Vector2f absoluteMouse = state.m_ClipState.GetAbsoluteMousePosition();
    switch (GetEventTypeForControl(state, event, id))
    {
    case InputEvent::kMouseDown:
        // Both the rectangle and the event's mouse position are relative to the window here.
        if (!dragRect.Contains(event.mousePosition.x, event.mousePosition.y))
            break;
        hot = id;
        event.type = InputEvent::kUsed;
        // The corner is taken through the window's matrix into absolute space. With an identity
        // matrix, a window at (100, 50) pressed at (110, 55) gives the offset (10, 5).
        s_DragStartPos = absoluteMouse -
                         GUIClipTransformPoint(window->m_Matrix, Vector2f(window->m_Position.x, window->m_Position.y));
        s_DragStartSize = Vector2f(window->m_Position.width, window->m_Position.height);
        break;
    case InputEvent::kMouseDrag:
        if (hot != id)
            break;
        {
            // Reverses the step taken at mouse down: subtracting the offset gives the new corner
            // in absolute space, and the inverse matrix takes it back to the window's space.
            // Continuing that example, a mouse at (150, 75) puts the window at (140, 70).
            Matrix4x4f inverse;
            InvertMatrix4x4_Full(window->m_Matrix.GetPtr(), inverse.GetPtr());
            const Vector2f p = GUIClipTransformPoint(inverse, absoluteMouse - s_DragStartPos);
            window->m_Position = Rectf(p.x, p.y, s_DragStartSize.x, s_DragStartSize.y);
            // Without this the next DoWindow would overwrite the dragged position with the
            // caller's rectangle.
            window->m_Moved = true;
            event.type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseUp:
        // Only the control that started the drag may end it; otherwise a release would clear
        // another control's hot state.
        if (hot != id)
            break;
        hot = 0;
        event.type = InputEvent::kUsed;
        break;
    default:
        break;
    }
}

// ---- depth, focus and layout support ----------------------------------------------------------

void BringWindowToFront(GUIState& state, int id)
{
    GUIWindowState* windows = WindowState(state);
    if (windows == nullptr)
        return;
    GUIWindow* window = windows->GetWindow(id);
    if (window == nullptr || window == windows->m_ModalWindow)
        return;
    int smallest = window->m_Depth;
    for (const GUIWindow* other : windows->m_WindowList)
        smallest = std::min(smallest, other->m_Depth);
    window->m_Depth = smallest - 1;
    windows->m_LayoutNeedsSorting = true;
}

// Mirror of BringWindowToFront: with depths 0, 1, 2 the window gets 3 and becomes the last after
// the next sort.
void BringWindowToBack(GUIState& state, int id)
{
    GUIWindowState* windows = WindowState(state);
    if (windows == nullptr)
        return;
    GUIWindow* window = windows->GetWindow(id);
    if (window == nullptr || window == windows->m_ModalWindow)
        return;
    int largest = window->m_Depth;
    for (const GUIWindow* other : windows->m_WindowList)
        largest = std::max(largest, other->m_Depth);
    window->m_Depth = largest + 1;
    windows->m_LayoutNeedsSorting = true;
}

void FocusWindow(GUIState& state, int id)
{
    GUIWindowState* windows = WindowState(state);
    if (windows == nullptr)
        return;
    // While a modal window exists, focus can go to no other window. The id is not checked
    // otherwise; one that matches no window makes GetFocusedWindow return null.
    if (windows->m_ModalWindow != nullptr && windows->m_ModalWindow->m_ID != id)
        return;
    windows->m_FocusedWindow = id;
}

GUIWindow* GetFocusedWindow(GUIState& state)
{
    GUIWindowState* windows = WindowState(state);
    return windows != nullptr ? windows->GetWindow(windows->m_FocusedWindow) : nullptr;
}

Rectf GetWindowRect(GUIState& state, int id)
{
    GUIWindowState* windows = WindowState(state);
    GUIWindow* window = windows != nullptr ? windows->GetWindow(id) : nullptr;
    return window != nullptr ? window->m_Position : Rectf(0.0F, 0.0F, 0.0F, 0.0F);
}

void MoveWindowFromLayout(GUIState& state, int id, const Rectf& rect)
{
    GUIWindowState* windows = WindowState(state);
    GUIWindow* window = windows != nullptr ? windows->GetWindow(id) : nullptr;
    // An unchanged rectangle must not set m_Moved, as that would make the next DoWindow ignore the
    // rectangle its caller passes.
    if (window == nullptr || window->m_Position == rect)
        return;
    window->m_Position = rect;
    window->m_Moved = true;
}

// Smallest rectangle around all window positions, as stored and without applying their matrices.
// Windows (10, 10, 100, 50) and (50, 40, 100, 100) give (10, 10, 140, 130).
Rectf GetWindowsBounds(GUIState& state)
{
    GUIWindowState* windows = WindowState(state);
    if (windows == nullptr)
        return Rectf(0.0F, 0.0F, 0.0F, 0.0F);
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    bool any = false;
    const auto add = [&](const GUIWindow* window)
    {
        const Rectf& r = window->m_Position;
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
        any = true;
    };
    for (const GUIWindow* window : windows->m_WindowList)
        add(window);
    if (windows->m_ModalWindow != nullptr)
        add(windows->m_ModalWindow);
    // A state without windows gives an inverted rectangle with negative size, unlike the zero
    // rectangle returned when no state exists; callers must expect both.
    if (!any)
        return Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}
} // namespace IMGUI
