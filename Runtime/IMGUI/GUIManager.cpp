/*
 * Carries each GUI event from the input queue or a display's repaint through the scripts' OnGUI
 * calls, with the GUI windows slotted in between. Two player-loop callbacks lead to DoGUIEvent,
 * which loads the display's keyboard state, collects the scripts, runs a layout pass to learn
 * their depths, dispatches the event and saves the state again. MonoBehaviourDoGUI brackets one
 * managed OnGUI call with the clip stack and the per-call state. The event's type doubles as the
 * result: kUsed means consumed, and SendQueuedEvents then drops the event.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include <algorithm>

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/UserAuthorizationManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
GUIManager* s_GUIManager = nullptr;

constexpr int kLayoutNone = 0;
constexpr int kLayoutAutomatic = 1;
constexpr int kSkinMode = 0;

bool DefaultDoGUI(MonoBehaviour& behaviour, int layoutType, int skinMode, int display)
{
    return behaviour.DoGUI(MonoBehaviour::GUILayoutType(layoutType), skinMode, display);
}
ObjectGUIState& DefaultGetState(MonoBehaviour& behaviour)
{
    return behaviour.GetObjectGUIState();
}
int DefaultDisplayMask(MonoBehaviour& behaviour)
{
    return behaviour.GetGUIDisplayMask();
}
bool DefaultUsesLayout(MonoBehaviour& behaviour)
{
    return behaviour.GetUseGUILayout();
}

MonoBehaviour* DefaultAuthorizationDialog()
{
    // The dialog's script component is a managed behaviour.
    return static_cast<MonoBehaviour*>(GetUserAuthorizationManager().GetAuthorizationDialog());
}

bool IsValidGUIDisplay(int display)
{
    return display >= 0 && display < kGUIDisplayCount;
}

void RenderOverlays(int display)
{
    if (s_GUIManager != nullptr)
        s_GUIManager->Repaint(display);
}

float RealTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetRealtime()) : 0.0F;
}
} // namespace

// The pointer alone would not do, as a destroyed script's address can be taken by a new object;
// the identifier must still lead to the same pointer.
MonoBehaviour* GUIManager::GUIObjectWrapper::Alive() const
{
    // A test's stand-in scripts have no identifier; the object table names every real one.
    if (behaviour == nullptr || instanceID == 0)
        return behaviour;
    return Object::IDToPointer(instanceID) == behaviour ? behaviour : nullptr;
}

GUIManager::ScriptCallbacks GUIManager::GetDefaultScriptCallbacks()
{
    return ScriptCallbacks{&DefaultDoGUI, &DefaultGetState, &DefaultDisplayMask, &DefaultUsesLayout,
                           &DefaultAuthorizationDialog};
}

GUIManager::GUIManager() : m_Callbacks(GetDefaultScriptCallbacks())
{
    for (int d = 0; d < kGUIDisplayCount; ++d)
        m_LastEvent[d].Init(0);
}

GUIManager* GetGUIManagerPtr()
{
    return s_GUIManager;
}

void GUIManager::InitGUIManager()
{
    if (s_GUIManager != nullptr)
        return;
    gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays = &RenderOverlays;
    gPlayerLoopCallbacks.PreUpdateIMGUISendQueuedEvents = &GUIManager::SendQueuedEvents;
    s_GUIManager = new GUIManager();
    for (int d = 0; d < kGUIDisplayCount; ++d)
        InitGUIState(d);
}

void GUIManager::CleanupGUIManager()
{
    // Each callback is cleared only while it is still this one, so a replacement registered by
    // other code survives.
    if (gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays == &RenderOverlays)
        gPlayerLoopCallbacks.UIEventsIMGUIRenderOverlays = nullptr;
    if (gPlayerLoopCallbacks.PreUpdateIMGUISendQueuedEvents == &GUIManager::SendQueuedEvents)
        gPlayerLoopCallbacks.PreUpdateIMGUISendQueuedEvents = nullptr;
    for (int d = 0; d < kGUIDisplayCount; ++d)
        CleanupGUIState(d);
    delete s_GUIManager;
    s_GUIManager = nullptr;
    CleanupGlobalGUIState();
}

void GUIManager::AddGUIScript(GUIScriptListNode& node)
{
    m_GUIScripts.Append(node);
}

void GUIManager::SendQueuedEvents()
{
    if (s_GUIManager == nullptr)
        return;
    GUIManager& manager = *s_GUIManager;
    GUIEventManager& queue = GetGUIEventManager();
    // Recorded before the dispatch, while the queue still holds the events that scripts are about
    // to use up. A display for which the queue has none keeps its older one.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        if (const InputEvent* last = queue.GetLastEventForDisplay(d))
            manager.m_LastEvent[d] = *last;
    std::vector<int> used;
    // The count is read again after every event: a script may pop or queue events.
    for (int i = 0; i < queue.GetEventCount(); ++i)
    {
        // A copy, because the script calls may change the queue; DoGUIEvent reports the outcome in
        // the copy's type.
        InputEvent event = queue.GetEventAtIndex(i);
        if (event.type == InputEvent::kMouseMove)
            continue;
        ProcessEventForCursorFlash(event);
        manager.DoGUIEvent(event, true);
        if (event.type == InputEvent::kUsed)
            used.push_back(i);
    }
    // Removal runs from the highest index down so the lower ones stay right: for indices 1 and 3,
    // taking 1 first would move the other event to 2. Indices past the end of a queue that shrank
    // meanwhile are skipped.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        if (*it < queue.GetEventCount())
            queue.RemoveEventAtIndex(*it);
}

void GUIManager::Repaint(int displayIndex)
{
    if (!IsValidGUIDisplay(displayIndex))
        return;
    // A text field drawn in this repaint raises the flag again.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    InputEvent event = m_LastEvent[displayIndex];
    event.type = InputEvent::kRepaint;
    event.displayIndex = displayIndex;
    DoGUIEvent(event, false);
}

int GUIManager::WrapperID(MonoBehaviour& behaviour) const
{
    // Only engine scripts are objects with identifiers (a test's stand-ins are not).
    return m_Callbacks.doGUI == &DefaultDoGUI ? behaviour.GetInstanceID() : 0;
}

// Depth plays no part for the scripts called here: they run in list order, ahead of the gathered
// ones, and after one has used the event the rest of them are skipped while gathering goes on.
void GUIManager::CollectScripts(int d, bool& eventUsed)
{
    const int maskBit = 1 << d;
    GUIScriptListNode::List pending;
    // Emptying the member list first means that a script added during the walk lands there and is
    // not called for this event.
    pending.AppendAllFrom(m_GUIScripts);
    pending.Walk(
        [&](MonoBehaviour* behaviour)
        {
            if ((m_Callbacks.displayMask(*behaviour) & maskBit) == 0)
                return;
            if (m_Callbacks.usesLayout(*behaviour))
                m_Wrappers.push_back(GUIObjectWrapper{behaviour, WrapperID(*behaviour)});
            else if (!eventUsed)
                eventUsed = m_Callbacks.doGUI(*behaviour, kLayoutNone, kSkinMode, d);
        });
    // Members that left during the walk are gone from pending; those added meanwhile follow the
    // others.
    GUIScriptListNode::List added;
    added.AppendAllFrom(m_GUIScripts);
    m_GUIScripts.AppendAllFrom(pending);
    m_GUIScripts.AppendAllFrom(added);
}

void GUIManager::DoGUIEvent(InputEvent& event, bool isInputEvent)
{
    const int d = IsValidGUIDisplay(event.displayIndex) ? event.displayIndex : 0;
    GUIState& state = GetSpecificGUIState(d);
    state.SetEvent(event);
    InputEvent& e = state.GetCurrentEvent();

    GUIStatePushDisplayIndex(d);
    // The display's stored keyboard state is loaded before the frame begins and saved before it
    // ends. The early return below has to go through the same closing steps, including the pop of
    // the display index.
    m_MasterGUIState[d].LoadIntoGUIState(state);
    state.BeginFrame(1.0F);

    MonoBehaviour* dialog = m_Callbacks.authorizationDialog != nullptr ? m_Callbacks.authorizationDialog() : nullptr;
    if (dialog == nullptr && m_GUIScripts.empty())
    {
        m_MasterGUIState[d].SaveFromGUIState(state);
        m_MasterGUIState[d].EndFrame();
        state.EndFrame();
        m_MouseUsed = false;
        GUIStatePopDisplayIndex();
        return;
    }

    // In this lock state the mouse is put far outside, so position tests of controls on the screen
    // fail.
    if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && int(screen->GetLockCursor()) == 1)
        e.mousePosition = Vector2f(-10000.0F, -10000.0F);

    // Kept because the layout pass overwrites the type and a script may turn it into kUsed.
    const int entryType = e.type;
    int tabDirection = 0;
    // Setting the bit of value 16 makes characters 9 (tab) and 25 compare equal, as 9 + 16 = 25.
    // Shift reverses the direction.
    if (entryType == InputEvent::kKeyDown && (e.character | 0x10) == 25)
        tabDirection = (e.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

    // Collection: the list is walked robustly, so scripts may add or remove behaviours in their
    // calls; scripts without automatic layout get the event itself, without a layout pass.
    m_Wrappers.clear();
    m_Wrappers.reserve(m_GUIScripts.size());
    bool eventUsed = false;
    // The dialog replaces the script list entirely and goes through the layout pass whatever its
    // own layout setting.
    if (dialog != nullptr)
        m_Wrappers.push_back(GUIObjectWrapper{dialog, WrapperID(*dialog)});
    else
        CollectScripts(d, eventUsed);

    m_SortedScripts.clear();
    // Windows take the modal window into account exactly when there is one.
    const auto hasModal = [&state]
    {
        return state.m_MultiFrameGUIState.m_Windows != nullptr &&
               state.m_MultiFrameGUIState.m_Windows->m_ModalWindow != nullptr;
    };
    // EndWindows runs here outside any script's OnGUI, so the base clip that BeginScriptGUI opens
    // for a script has to be opened and closed around it.
    const auto endWindowsInClip = [&state, &e](bool ignoreModal)
    {
        state.m_ClipState.BeginOnGUI(e);
        IMGUI::EndWindows(state, ignoreModal);
        state.m_ClipState.EndOnGUI(e);
    };
    if (!m_Wrappers.empty())
    {
        e.type = InputEvent::kLayout;
        IMGUI::BeginWindows(state, true, !hasModal());
        for (const GUIObjectWrapper& wrapper : m_Wrappers)
        {
            MonoBehaviour* behaviour = wrapper.Alive();
            if (behaviour == nullptr)
                continue;
            // The result of a layout call is not used. What counts is the depth the script leaves
            // in the state, read right after the call, before the next script can change it.
            m_Callbacks.doGUI(*behaviour, kLayoutAutomatic, kSkinMode, d);
            m_SortedScripts.push_back(SortedScript{GetSpecificGUIState(d).m_OnGUIState.m_Depth, wrapper});
        }
        endWindowsInClip(!hasModal());
        // Ascending depth puts the front script first, and equal depths keep the order in which
        // they were gathered.
        std::stable_sort(m_SortedScripts.begin(), m_SortedScripts.end(),
                         [](const SortedScript& a, const SortedScript& b) { return a.depth < b.depth; });
        e.type = entryType;
    }

    if (isInputEvent)
    {
        state.m_MouseUsed = m_MouseUsed;
        // The test for an empty list also keeps the size() - 1 below from wrapping around.
        if (!eventUsed && !m_SortedScripts.empty())
        {
            // The windows see the event around one script: the first with a modal window, else the
            // first of positive depth (the last when there is none), so they lie between the
            // scripts of positive depth and those in front of them.
            const bool modal = hasModal();
            // For sorted depths -1, 0, 2, 5 the windows go around index 2, so the scripts at -1
            // and 0 see the event first. For -1, 0 they go around index 1, the last.
            size_t windowsAround = m_SortedScripts.size() - 1;
            if (modal)
                windowsAround = 0;
            else
                for (size_t i = 0; i < m_SortedScripts.size(); ++i)
                    if (m_SortedScripts[i].depth > 0)
                    {
                        windowsAround = i;
                        break;
                    }
            for (size_t i = 0; i < m_SortedScripts.size(); ++i)
            {
                if (i == windowsAround)
                    IMGUI::BeginWindows(state, true, !modal);
                MonoBehaviour* behaviour = m_SortedScripts[i].wrapper.Alive();
                const bool used = behaviour != nullptr && m_Callbacks.doGUI(*behaviour, kLayoutAutomatic, kSkinMode, d);
                // Closed before the break below, so a script that uses the event cannot leave the
                // windows open. The pair also runs when the script itself is gone.
                if (i == windowsAround)
                    IMGUI::EndWindows(state, !modal);
                if (used)
                {
                    eventUsed = true;
                    break;
                }
            }
        }
        // A press that no script used takes keyboard focus away from whatever had it.
        if (entryType == InputEvent::kMouseDown && !eventUsed)
            state.m_MultiFrameGUIState.m_KeyboardControl = 0;
        if (entryType == InputEvent::kMouseDown || entryType == InputEvent::kMouseUp)
            state.m_MouseUsed = state.m_MouseUsed || eventUsed;
    }
    else
    {
        state.m_MouseUsed = false;
        m_MouseUsed = false;
        IMGUI::BeginWindows(state, true, !hasModal());
        bool windowsDrawn = false;
        for (size_t i = m_SortedScripts.size(); i-- > 0;)
        {
            if (MonoBehaviour* behaviour = m_SortedScripts[i].wrapper.Alive())
                m_Callbacks.doGUI(*behaviour, kLayoutAutomatic, kSkinMode, d);
            // The windows are drawn once, after the last script of positive depth: with -1, 0, 2,
            // 5 that is after index 2, as index 1 has depth 0. Without positive depths they follow
            // the rearmost script; the i == 0 test covers the case where all depths are positive.
            if (!windowsDrawn && (i == 0 || m_SortedScripts[i - 1].depth <= 0))
            {
                endWindowsInClip(!hasModal());
                windowsDrawn = true;
            }
        }
        // Drawn last to lie above the scripts, and asked anew because a script called above may
        // have opened or closed the modal window.
        if (hasModal())
        {
            state.m_ClipState.BeginOnGUI(e);
            IMGUI::RepaintModalWindow(state);
            state.m_ClipState.EndOnGUI(e);
        }
    }

    if (tabDirection != 0 && !eventUsed && !m_SortedScripts.empty())
    {
        std::vector<IDList*> lists;
        lists.reserve(m_SortedScripts.size());
        // A focused window keeps the cycle among its own controls; otherwise the lists of the
        // living scripts join in front-to-back order.
        if (IMGUI::GUIWindow* focused = IMGUI::GetFocusedWindow(state))
            lists.push_back(&focused->m_ObjectGUIState);
        else
            for (const SortedScript& script : m_SortedScripts)
                if (MonoBehaviour* behaviour = script.wrapper.Alive())
                    lists.push_back(&m_Callbacks.getState(*behaviour));
        state.CycleKeyboardFocus(lists, tabDirection > 0);
    }

    m_MasterGUIState[d].SaveFromGUIState(state);
    m_MasterGUIState[d].EndFrame();
    state.EndFrame();

    m_MouseUsed = state.m_MouseUsed;
    if (m_MouseUsed)
    {
        const ScriptingMethodMono& setMouseMoved = GetIMGUIScriptingClasses().setMouseMoved;
        if (setMouseMoved.method != nullptr)
        {
            ScriptingInvocation invocation(setMouseMoved);
            MonoObject* exception = nullptr;
            invocation.Invoke(&exception);
        }
    }
    event.type = e.type;
    GUIStatePopDisplayIndex();
}

// Mouse releases restart the blinking too. An event with an invalid display is ignored here, while
// DoGUIEvent sends it to display 0.
void GUIManager::ProcessEventForCursorFlash(const InputEvent& event)
{
    if ((event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp ||
         event.type == InputEvent::kKeyDown) &&
        s_GUIManager != nullptr && IsValidGUIDisplay(event.displayIndex))
        s_GUIManager->m_CursorFlashTime[event.displayIndex] = RealTime();
}

void GUIManager::ResetCursorFlash(int displayIndex)
{
    if (s_GUIManager != nullptr && IsValidGUIDisplay(displayIndex))
        s_GUIManager->m_CursorFlashTime[displayIndex] = RealTime();
}

float GUIManager::GetCursorFlashTime(int displayIndex)
{
    return s_GUIManager != nullptr && IsValidGUIDisplay(displayIndex) ? s_GUIManager->m_CursorFlashTime[displayIndex]
                                                                      : 0.0F;
}

bool GUIManager::GetDidGUIWindowsEatLastEvent(int displayIndex)
{
    return s_GUIManager != nullptr && IsValidGUIDisplay(displayIndex) &&
           s_GUIManager->m_DidGUIWindowsEatLastEvent[displayIndex];
}

void GUIManager::SetDidGUIWindowsEatLastEvent(bool value, int displayIndex)
{
    if (s_GUIManager != nullptr && IsValidGUIDisplay(displayIndex))
        s_GUIManager->m_DidGUIWindowsEatLastEvent[displayIndex] = value;
}

// Needs an existing manager; an invalid index gives the state of display 0.
GUIKeyboardState& GUIManager::GetMasterGUIState(int displayIndex)
{
    return s_GUIManager->m_MasterGUIState[IsValidGUIDisplay(displayIndex) ? displayIndex : 0];
}

void BeginScriptGUI(GUIState& state, ObjectGUIState& objectState)
{
    state.m_ClipState.BeginOnGUI(state.GetCurrentEvent());
    state.BeginOnGUI(objectState);
}

// Closes in the reverse order of BeginScriptGUI: the state first, then the clip stack around it.
void EndScriptGUI(GUIState& state)
{
    state.EndOnGUI();
    state.m_ClipState.EndOnGUI(state.GetCurrentEvent());
}

// After an exception the script's own clips may still be pushed, so the clip stack is dropped
// before the state is closed.
void EndScriptGUIFromException(GUIState& state)
{
    state.m_ClipState.EndThroughException();
    state.EndOnGUI();
}

bool MonoBehaviourDoGUI(int displayIndex, ObjectGUIState& objectState, int layoutType, int skinMode,
                        const ScriptingMethodMono& method, MonoBehaviour& behaviour)
{
    // Read up front because OnGUI may destroy the behaviour, and the log call after it still needs
    // the identifier.
    const int instanceID = behaviour.GetInstanceID();
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr)
        return false;
    const IMGUIScriptingClasses& classes = GetIMGUIScriptingClasses();
    GUIState& state = GetSpecificGUIState(displayIndex);
    BeginScriptGUI(state, objectState);
    // The managed begin runs inside the native bracket, and the end below mirrors it: managed
    // first, then native.
    if (classes.beginGUI.method != nullptr)
    {
        ScriptingInvocation begin(classes.beginGUI);
        begin.AddInt(skinMode);
        begin.AddInt(instanceID);
        begin.AddInt(layoutType);
        MonoObject* exception = nullptr;
        begin.Invoke(&exception);
    }
    ScriptingInvocation onGUI(instance, method);
    onGUI.SetContextInstanceID(instanceID);
    // Logging is off because the managed handler decides first what becomes of the exception; it
    // is logged below only when not handled.
    onGUI.SetLogException(false);
    MonoObject* exception = nullptr;
    onGUI.Invoke(&exception);
    if (exception != nullptr)
    {
        bool handled = false;
        if (classes.endGUIFromException.method != nullptr)
        {
            ScriptingInvocation end(classes.endGUIFromException);
            end.AddObject(exception);
            MonoObject* endException = nullptr;
            // A handler that throws counts as not having handled the exception.
            handled = end.Invoke<bool>(&endException) && endException == nullptr;
        }
        EndScriptGUIFromException(state);
        if (!handled)
        {
            Scripting::LogException(exception, instanceID);
            return false;
        }
        return state.GetCurrentEvent().type == InputEvent::kUsed;
    }
    if (classes.endGUI.method != nullptr)
    {
        ScriptingInvocation end(classes.endGUI);
        end.AddInt(layoutType);
        MonoObject* endException = nullptr;
        end.Invoke(&endException);
    }
    EndScriptGUI(state);
    return state.GetCurrentEvent().type == InputEvent::kUsed;
}
