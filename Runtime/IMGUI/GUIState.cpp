/*
 * Keeps one GUIState per display, built on first use and reached by explicit index or through the
 * display-index stack. A GUI run is bracketed by BeginOnGUI and EndOnGUI; in between, controls ask
 * GetControlID for identifiers, which an IDList matches against earlier runs by hint and order.
 * During a key-down event the same calls also record the neighbours of the focused control, which
 * focus cycling reads afterwards. Heap data such as named controls and windows has one owner at a
 * time and travels by pointer between the live state, a pushed state and the keyboard state. All
 * displays share one EternalGUIState for the identifier counter and the hot control.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// Empty slots are null until InitGUIState fills them; CleanupGUIState empties them again.
GUIState* gGUIState[kGUIDisplayCount] = {};
EternalGUIState* gEternalGUIState = nullptr;
int gDisplayIndexStack[kGUIDisplayIndexStackSize];
// Index of the top entry, not a count: -1 means the stack is empty.
int gStackPtr = -1;
// Pushes refused on a full stack; their pops must leave the stack alone.
int gRefusedPushes = 0;

bool IsValidGUIStateDisplay(int display)
{
    return display >= 0 && display < kGUIDisplayCount;
}
} // namespace

// ---- the per-script identifier list ---------------------------------------------------------

void IDList::BeginOnGUI()
{
    // The entries in m_IDs stay; only the search position goes back to the start, so a run that
    // asks for the same hints in the same order gets the same identifiers again.
    m_SearchIndex = 0;
    m_FirstKeyboardControl = m_LastKeyboardControl = -1;
    m_PreviousKeyboardControl = m_NextKeyboardControl = -1;
    m_HasKeyboardControl = false;
    // The scan has three stages: 1 looks for the focused control, 2 has found it and waits for the
    // next keyboard control, 3 has both.
    m_FocusScan = 1;
}

// Looks for the hint from the search position onward, never backward. With entries A:1, B:2, A:3,
// the hints A, B, A return 1, 2, 3; asking A, A returns 1 and 3 and passes over B for the rest of
// the run. A hint with no match gets a new entry at the end, and the search position moves behind
// it, so later calls in that run append as well.
int IDList::CalculateNextFromHintList(GUIState& state, int hint, bool isKeyboard)
{
    for (size_t i = size_t(m_SearchIndex); i < m_IDs.size(); ++i)
    {
        if (m_IDs[i].hint != hint)
            continue;
        m_SearchIndex = int(i) + 1;
        if (m_IDs[i].id != 0)
            return m_IDs[i].id;
        break;
    }
    const int id = state.m_Eternal->m_NextControlID++;
    // The width of -1 marks an entry without a recorded rectangle; GetRectOfControl tests for it.
    m_IDs.push_back(Entry{hint, id, isKeyboard, Rectf(-1.0F, -1.0F, -1.0F, -1.0F)});
    m_SearchIndex = int(m_IDs.size());
    return id;
}

int IDList::GetNextImpl(GUIState& state, int hint, int focusType, const Rectf* rect)
{
    // A used event takes no entry and moves no position: each control gets -1 until the next run.
    const int type = state.GetCurrentEvent().type;
    if (type == InputEvent::kUsed)
        return -1;
    const bool isKeyboard = ShouldBeKeyboardControl(focusType);
    const int id = CalculateNextFromHintList(state, hint, isKeyboard);
    // Neighbours are gathered on key-down only, from enabled controls that can take the keyboard.
    // With controls 5, 6, 7 and the focus on 6: 5 becomes first and previous, 6 moves the scan to
    // stage 2, 7 becomes next and ends it at stage 3.
    if (type == InputEvent::kKeyDown && state.m_OnGUIState.m_Enabled && isKeyboard)
    {
        if (m_FocusScan == 2)
        {
            m_NextKeyboardControl = id;
            m_FocusScan = 3;
        }
        else if (m_FocusScan == 1)
        {
            // Set before the focus test, so a focused control that comes first is also the first
            // one, with the previous one left at -1.
            if (m_FirstKeyboardControl == -1)
                m_FirstKeyboardControl = id;
            if (id == state.m_MultiFrameGUIState.m_KeyboardControl)
            {
                m_FocusScan = 2;
                m_HasKeyboardControl = true;
            }
            else
                m_PreviousKeyboardControl = id;
        }
        // Runs at every stage, because the last control may come long after the next one was
        // found.
        m_LastKeyboardControl = id;
    }
    // Both ways out of CalculateNextFromHintList leave the search position one past the entry just
    // served, so that entry is at m_SearchIndex - 1. Rectangles passed during layout are not
    // recorded.
    if (rect != nullptr && type != InputEvent::kLayout && isKeyboard && m_SearchIndex >= 1)
        m_IDs[size_t(m_SearchIndex - 1)].rect = *rect;
    return id;
}

int IDList::GetNext(GUIState& state, int hint, int focusType)
{
    return GetNextImpl(state, hint, focusType, nullptr);
}

int IDList::GetNext(GUIState& state, int hint, int focusType, const Rectf& rect)
{
    return GetNextImpl(state, hint, focusType, &rect);
}

// Leaves out untouched and returns false when the identifier is unknown or its entry has no
// rectangle yet.
bool IDList::GetRectOfControl(int id, Rectf& out) const
{
    for (const Entry& entry : m_IDs)
    {
        if (entry.id == id && entry.rect.width != -1.0F)
        {
            out = entry.rect;
            return true;
        }
    }
    return false;
}

bool IDList::CanHaveKeyboardFocus(int id) const
{
    for (const Entry& entry : m_IDs)
        if (entry.id == id)
            return entry.isKeyboard;
    return false;
}

// ---- named controls -------------------------------------------------------------------------

namespace IMGUI
{
void NamedKeyControlList::AddNamedControl(const std::string& name, int id, int windowID)
{
    // Any old name of this identifier goes first. The loop must stop after the erase, which
    // invalidates the iterator; one erase is enough because an identifier has one name at most.
    for (auto it = m_Controls.begin(); it != m_Controls.end(); ++it)
    {
        if (it->second.ID == id)
        {
            m_Controls.erase(it);
            break;
        }
    }
    m_Controls[name] = NamedControl{id, windowID};
}

// The map is keyed by name, so this walks all of it; an unnamed identifier gives an empty string.
std::string NamedKeyControlList::GetNameOfControl(int id) const
{
    for (const auto& [name, control] : m_Controls)
        if (control.ID == id)
            return name;
    return std::string();
}

// The pointer leads into the map and holds until that entry is erased; null when the name is
// unknown.
const NamedControl* NamedKeyControlList::GetControlNamed(const std::string& name) const
{
    const auto it = m_Controls.find(name);
    return it != m_Controls.end() ? &it->second : nullptr;
}
} // namespace IMGUI

// ---- the state ------------------------------------------------------------------------------

void OnGUIState::BeginOnGUI()
{
    // m_ShowKeyboardControl is not reset here: it is loaded from the display's keyboard state and
    // must survive the start of a run.
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
}

void OnGUIState::EndOnGUI()
{
    // A name that no control picked up is dropped, or the first control of the next run would
    // receive it.
    ClearNameOfNextKeyboardControl();
    m_MouseTooltip.clear();
    m_KeyTooltip.clear();
}

// Leaves m_CurrentEvent null: InitGUIState supplies a record for a display's state, while a pushed
// state has none and uses only m_BackupEvent.
GUIState::GUIState(int displayIndex) : m_DisplayIndex(displayIndex)
{
    m_BackupEvent.Init(displayIndex);
    m_BackupEvent.displayIndex = displayIndex;
}

GUIState::~GUIState()
{
    // The event is freed only when this state allocated it. m_ObjectGUIState and m_Eternal are
    // borrowed and not freed.
    if (m_OwnsEvent)
        delete m_CurrentEvent;
    delete m_MultiFrameGUIState.m_NamedKeyControlList;
    delete m_MultiFrameGUIState.m_Windows;
}

void GUIState::BeginOnGUI(ObjectGUIState& objectState)
{
    // Only the address is kept, so objectState must stay alive until EndOnGUI clears it.
    m_ObjectGUIState = &objectState;
    m_OnGUIState.BeginOnGUI();
    objectState.BeginOnGUI();
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    m_OnGUIState.EndOnGUI();
    m_ObjectGUIState = nullptr;
    --m_OnGUIDepth;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // Must come before the copy: if the script call swaps the record through
    // Internal_SetManagedEvent, the event has to land in the new one.
    InvokeScriptingMakeMasterEventCurrent(event.displayIndex);
    if (m_CurrentEvent != &event)
        *m_CurrentEvent = event;
}

void GUIState::Internal_SetManagedEvent(InputEvent* event)
{
    // The test for the same record also protects the delete below, which would otherwise free the
    // record about to be kept.
    if (event == nullptr || event == m_CurrentEvent)
        return;
    if (m_OwnsEvent)
        delete m_CurrentEvent;
    // The new record belongs to whoever passed it in, so the destructor must leave it alone.
    m_OwnsEvent = false;
    m_CurrentEvent = event;
}

void GUIState::InvokeScriptingMakeMasterEventCurrent(int displayIndex)
{
    const ScriptingMethodMono& method = GetIMGUIScriptingClasses().makeMasterEventCurrent;
    if (method.method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddInt(displayIndex);
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

int GUIState::GetControlID(GUIState& state, int hint, int focusType, const Rectf& rect, bool useRect)
{
    // Outside a run there is no list to match against, so every call takes a fresh identifier from
    // the shared counter.
    if (state.m_ObjectGUIState == nullptr)
        return state.m_Eternal->m_NextControlID++;
    const int id = useRect ? state.m_ObjectGUIState->GetNext(state, hint, focusType, rect)
                           : state.m_ObjectGUIState->GetNext(state, hint, focusType);
    // Controls of focus type 2 leave before the naming step, so a pending name waits for the next
    // control of another type.
    if (focusType == 2)
        return id;
    if (state.m_OnGUIState.m_HasNameOfNextKeyboardControl)
    {
        if (state.m_MultiFrameGUIState.m_NamedKeyControlList == nullptr)
            state.m_MultiFrameGUIState.m_NamedKeyControlList = new IMGUI::NamedKeyControlList();
        state.m_MultiFrameGUIState.m_NamedKeyControlList->AddNamedControl(
            state.m_OnGUIState.m_NameOfNextKeyboardControl, id, -1);
        // One name serves one control; without this the following controls would each take it over
        // in turn.
        state.m_OnGUIState.ClearNameOfNextKeyboardControl();
    }
    return id;
}

// Returns 0 for an unknown name, so FocusKeyboardControl with such a name clears the focus.
int GUIState::GetIDOfNamedControl(const std::string& name) const
{
    const IMGUI::NamedKeyControlList* list = m_MultiFrameGUIState.m_NamedKeyControlList;
    const IMGUI::NamedControl* control = list != nullptr ? list->GetControlNamed(name) : nullptr;
    return control != nullptr ? control->ID : 0;
}

std::string GUIState::GetNameOfFocusedControl() const
{
    const IMGUI::NamedKeyControlList* list = m_MultiFrameGUIState.m_NamedKeyControlList;
    return list != nullptr ? list->GetNameOfControl(m_MultiFrameGUIState.m_KeyboardControl) : std::string();
}

void GUIState::FocusKeyboardControl(const std::string& name)
{
    // Windows take the focus of their named controls once they exist.
    m_MultiFrameGUIState.m_KeyboardControl = GetIDOfNamedControl(name);
}

void GUIState::CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward)
{
    m_MultiFrameGUIState.m_KeyboardControl = GetNextKeyboardControlID(lists, forward);
}

// Reads what the lists recorded during a key-down run. Say list A holds controls 1 to 3 and list B
// holds 4 and 5. Forward from 3, A has no next, so B's first, 4, is returned; backward from 4, B
// has no previous, so A's last, 3, is returned. Without a focused control, forward starts at the
// first list and backward at the last. 0 means there is nothing to focus.
int GUIState::GetNextKeyboardControlID(const std::vector<IDList*>& lists, bool forward) const
{
    const int n = int(lists.size());
    if (n == 0)
        return 0;
    int cur = -1;
    for (int i = 0; i < n; ++i)
    {
        if (lists[size_t(i)]->m_HasKeyboardControl)
        {
            cur = i;
            break;
        }
    }
    if (forward)
    {
        if (cur >= 0 && lists[size_t(cur)]->m_NextKeyboardControl != -1)
            return lists[size_t(cur)]->m_NextKeyboardControl;
        // The walk starts behind the current list and reaches that list last, so a single list
        // wraps round to its own first control.
        const int start = cur >= 0 ? (cur + 1) % n : 0;
        for (int k = 0; k < n; ++k)
        {
            const int first = lists[size_t((start + k) % n)]->m_FirstKeyboardControl;
            if (first != -1)
                return first;
        }
        return 0;
    }
    // Read only from the list that has the focus: in the others the scan never leaves stage 1, and
    // this field just follows their last keyboard control.
    if (cur >= 0 && lists[size_t(cur)]->m_PreviousKeyboardControl != -1)
        return lists[size_t(cur)]->m_PreviousKeyboardControl;
    // Adding n keeps the left side of % from going negative: for list 0 of 3 this gives (0 - 1 +
    // 3) % 3 = 2.
    const int start = cur >= 0 ? (cur - 1 + n) % n : n - 1;
    for (int k = 0; k < n; ++k)
    {
        const int last = lists[size_t((start - k + n) % n)]->m_LastKeyboardControl;
        if (last != -1)
            return last;
    }
    return 0;
}

void GUIState::MoveAllDataTo(GUIState& target, bool withEvent)
{
    // The target's own list is freed before the pointer is taken over, and the source is nulled
    // after, so exactly one destructor frees it. The windows below follow the same pattern.
    // m_OnGUIDepth, m_CurrentEvent and m_OwnsEvent stay with their states.
    delete target.m_MultiFrameGUIState.m_NamedKeyControlList;
    target.m_MultiFrameGUIState.m_NamedKeyControlList = m_MultiFrameGUIState.m_NamedKeyControlList;
    m_MultiFrameGUIState.m_NamedKeyControlList = nullptr;
    delete target.m_MultiFrameGUIState.m_Windows;
    target.m_MultiFrameGUIState.m_Windows = m_MultiFrameGUIState.m_Windows;
    m_MultiFrameGUIState.m_Windows = nullptr;
    target.m_MultiFrameGUIState.m_KeyboardControl = m_MultiFrameGUIState.m_KeyboardControl;
    target.m_OnGUIState = std::move(m_OnGUIState);
    // A moved-from string has an unspecified value, so the source's name and tooltips are cleared
    // explicitly.
    m_OnGUIState.ClearNameOfNextKeyboardControl();
    m_OnGUIState.m_MouseTooltip.clear();
    m_OnGUIState.m_KeyTooltip.clear();
    target.m_PixelsPerPoint = m_PixelsPerPoint;
    target.m_ObjectGUIState = m_ObjectGUIState;
    target.m_ClipState = m_ClipState;
    target.m_MouseUsed = m_MouseUsed;
    target.m_Eternal = m_Eternal;
    // On a push the live event is saved in the target's backup; on the way back the source's
    // backup overwrites the target's live event.
    if (withEvent)
    {
        target.m_BackupEvent = *m_CurrentEvent;
        if (target.m_CurrentEvent != nullptr)
            *target.m_CurrentEvent = *m_CurrentEvent;
    }
    else if (target.m_CurrentEvent != nullptr)
        *target.m_CurrentEvent = m_BackupEvent;
}

// The new state only stores the data: the display's own state remains the one in use and runs the
// nested GUI. The caller owns the result and hands it to PopAndDelete.
GUIState* GUIState::GetPushState(int displayIndex)
{
    GUIState& source = GetSpecificGUIState(displayIndex);
    GUIState* pushed = new GUIState(source.m_DisplayIndex);
    source.MoveAllDataTo(*pushed, true);
    return pushed;
}

void GUIState::PopAndDelete(GUIState* pushed)
{
    if (pushed == nullptr)
        return;
    GUIState& target = GetSpecificGUIState(pushed->m_DisplayIndex);
    pushed->MoveAllDataTo(target, false);
    if (target.m_CurrentEvent != nullptr)
        *target.m_CurrentEvent = pushed->m_BackupEvent;
    // The move has nulled the list and window pointers, so this frees nothing that the display now
    // uses.
    delete pushed;
}

// ---- the keyboard state a display keeps between events ---------------------------------------

void GUIKeyboardState::LoadIntoGUIState(GUIState& state)
{
    // Overwrites the state's pointers without freeing them, so they must be null, as
    // SaveFromGUIState leaves them. Each load needs its save before the next one.
    state.m_MultiFrameGUIState.m_KeyboardControl = m_KeyboardControl;
    state.m_MultiFrameGUIState.m_NamedKeyControlList = m_NamedKeyControlList;
    state.m_MultiFrameGUIState.m_Windows = m_Windows;
    state.m_OnGUIState.m_ShowKeyboardControl = m_ShowKeyboardControl;
    m_Windows = nullptr;
}

void GUIKeyboardState::SaveFromGUIState(GUIState& state)
{
    m_KeyboardControl = state.m_MultiFrameGUIState.m_KeyboardControl;
    m_NamedKeyControlList = state.m_MultiFrameGUIState.m_NamedKeyControlList;
    m_Windows = state.m_MultiFrameGUIState.m_Windows;
    m_ShowKeyboardControl = state.m_OnGUIState.m_ShowKeyboardControl;
    // Nulled so that the state's destructor cannot free what the keyboard state now holds.
    state.m_MultiFrameGUIState.m_NamedKeyControlList = nullptr;
    state.m_MultiFrameGUIState.m_Windows = nullptr;
}

void GUIKeyboardState::EndFrame()
{
    if (m_Windows != nullptr)
        m_Windows->ReleaseScriptingObjects();
}

// Also run by the destructor; nulling the pointers makes a second call harmless.
// m_ShowKeyboardControl keeps its value.
void GUIKeyboardState::Reset()
{
    m_KeyboardControl = 0;
    m_FocusedGUIWindowSlot = 0;
    delete m_Windows;
    m_Windows = nullptr;
    delete m_NamedKeyControlList;
    m_NamedKeyControlList = nullptr;
}

// ---- the per-display states and the display-index stack --------------------------------------

bool GUIStatePushDisplayIndex(int displayIndex)
{
    // gStackPtr is 127 when all 128 entries are taken, and the next push is refused.
    if (gStackPtr + 1 >= kGUIDisplayIndexStackSize)
    {
        ErrorString("GUI display index stack is full: GUI runs nest too deeply; the run stays on its display");
        ++gRefusedPushes;
        return false;
    }
    gDisplayIndexStack[++gStackPtr] = displayIndex;
    return true;
}

int GUIStatePopDisplayIndex()
{
    // Refused pushes are the innermost ones, so their pops come first. After 128 accepted and 2
    // refused pushes, the first two pops only count down and the third removes an entry.
    if (gRefusedPushes > 0)
    {
        --gRefusedPushes;
        return GetGUIStateCurrentDisplayIndex();
    }
    if (gStackPtr < 0)
        return 0;
    // Returns the index just removed, not the one that is now current.
    return gDisplayIndexStack[gStackPtr--];
}

int GetGUIStateCurrentDisplayIndex()
{
    return gStackPtr >= 0 ? gDisplayIndexStack[gStackPtr] : 0;
}

GUIState& GetSpecificGUIState(int displayIndex)
{
    // An index out of range is served by display 0, so callers always get a state. The reference
    // holds until CleanupGUIState for that display.
    const int display = IsValidGUIStateDisplay(displayIndex) ? displayIndex : 0;
    if (gGUIState[display] == nullptr)
        InitGUIState(display);
    return *gGUIState[display];
}

GUIState& GetGUIState()
{
    return GetSpecificGUIState(GetGUIStateCurrentDisplayIndex());
}

EternalGUIState& GetEternalGUIState()
{
    if (gEternalGUIState == nullptr)
        gEternalGUIState = new EternalGUIState();
    return *gEternalGUIState;
}

// Does nothing for a display that already has a state, so the call can be repeated without losing
// focus or events.
void InitGUIState(int displayIndex)
{
    if (!IsValidGUIStateDisplay(displayIndex) || gGUIState[displayIndex] != nullptr)
        return;
    GUIState* state = new GUIState(displayIndex);
    state->m_Eternal = &GetEternalGUIState();
    state->m_CurrentEvent = new InputEvent();
    state->m_CurrentEvent->Init(displayIndex);
    state->m_CurrentEvent->displayIndex = displayIndex;
    state->m_OwnsEvent = true;
    gGUIState[displayIndex] = state;
}

void CleanupGUIState(int displayIndex)
{
    if (!IsValidGUIStateDisplay(displayIndex))
        return;
    delete gGUIState[displayIndex];
    gGUIState[displayIndex] = nullptr;
}

void CleanupGlobalGUIState()
{
    // Every GUIState keeps a raw pointer to this object in m_Eternal, so no state may be used
    // after this call.
    delete gEternalGUIState;
    gEternalGUIState = nullptr;
}

bool IsUserActive(int eventType)
{
    // Releases and plain mouse moves are not listed, so they do not count as activity.
    switch (eventType)
    {
    case InputEvent::kMouseDown:
    case InputEvent::kMouseDrag:
    case InputEvent::kKeyDown:
    case InputEvent::kScrollWheel:
    case InputEvent::kExecuteCommand:
    case 16:
        return true;
    default:
        return false;
    }
}

namespace IMGUI
{
namespace
{
bool IsPressType(int type)
{
    return type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == InputEvent::kDragUpdated ||
           type == InputEvent::kDragPerform || type == 16;
}
} // namespace

// An enabled GUI with the mouse outside the clip loses only the press types; a drag still comes
// through, so it can continue beyond the clip edge.
int GetEventType(const GUIState& state, const InputEvent& event)
{
    const int type = event.type;
    if (state.m_OnGUIState.m_Enabled)
    {
        if (state.m_ClipState.IsMouseInClip())
            return type;
        return IsPressType(type) ? int(InputEvent::kIgnore) : type;
    }
    if (type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed)
        return type;
    return InputEvent::kIgnore;
}

// While a control is hot, it receives mouse events even outside the clip. With control 12 hot and
// the mouse outside, a mouse-up reads as kMouseUp for 12 and as kIgnore for 13. Inside the clip
// both see it: being hot widens what a control receives and takes nothing from the others.
int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID)
{
    const int hot = state.m_Eternal->m_HotControl;
    if (hot == 0)
        return GetEventType(state, event);
    const int type = event.type;
    const bool enabled = state.m_OnGUIState.m_Enabled != 0;
    const bool inClip = state.m_ClipState.IsMouseInClip();
    switch (type)
    {
    case InputEvent::kMouseDown:
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        if (!enabled)
            return InputEvent::kIgnore;
        return inClip || hot == controlID ? type : int(InputEvent::kIgnore);
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp:
    case InputEvent::kScrollWheel:
        if (!enabled)
            return InputEvent::kIgnore;
        // The control with keyboard focus gets keys and scrolling wherever the mouse is.
        return inClip || hot == controlID || state.m_MultiFrameGUIState.m_KeyboardControl == controlID
                   ? type
                   : int(InputEvent::kIgnore);
    default:
        return type;
    }
}
} // namespace IMGUI
