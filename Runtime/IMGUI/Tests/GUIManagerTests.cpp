/*
 * Runs GUIManager against plain C++ scripts and checks which scripts and windows get an event, in
 * what order and with what contents. A test adds the nodes of its NativeGUIScript objects to the
 * manager and sends an event directly or through the queue; the manager calls back through
 * kNativeCallbacks into RunScript, which brackets the script's body and appends its name to the
 * string behind s_Calls. That string then reads as the order of the calls, with layout passes left
 * out. The fixture creates the manager and aims s_Calls at its own string before each test, and
 * undoes both afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A script the manager drives through its callbacks in place of a managed behaviour: its OnGUI
// runs inside the same brackets a managed one gets.
struct NativeGUIScript
{
    // The node carries this object's own address under the type MonoBehaviour, and Script() casts
    // it back. No MonoBehaviour exists there, so the pointer may be passed around but not used as
    // one. The object must also stay where it was built, since a copied node would still name the
    // old address.
    explicit NativeGUIScript(std::string scriptName, int scriptDepth = 1)
        : name(std::move(scriptName)), depth(scriptDepth), node(reinterpret_cast<MonoBehaviour*>(this))
    {
    }
    std::string name;
    // A lower depth is nearer the front: -1 gets input before 5 and is painted after it.
    int depth;
    // False takes the script out of the layout group; such a script can use an event before the
    // layout scripts see it.
    bool layout = true;
    // One bit per display, bit 0 being display 0, so the default of 1 runs the script on display 0
    // alone.
    int mask = 1;
    // Called with the state and the event type; returns whether it uses the event.
    std::function<bool(GUIState&, int type)> body;
    // RunScript and the second callback both hand out this same object, so what one run leaves in
    // it is there for the manager and for the next run.
    ObjectGUIState state;
    GUIScriptListNode node;
};

// The callbacks are plain functions without captures, so they reach the running test's record
// through this global. RunScript checks it for null, but the window functions below do not, so
// they may run only while a test is active.
std::string* s_Calls = nullptr;

NativeGUIScript& Script(MonoBehaviour& behaviour)
{
    // Valid only for a reference that came from a NativeGUIScript's node or from a cast of its
    // address.
    return *reinterpret_cast<NativeGUIScript*>(&behaviour);
}

bool RunScript(MonoBehaviour& behaviour, int, int, int display)
{
    NativeGUIScript& script = Script(behaviour);
    GUIState& state = GetSpecificGUIState(display);
    // The body has to run between BeginScriptGUI and EndScriptGUI, which make the state work on
    // this script's own ObjectGUIState.
    BeginScriptGUI(state, script.state);
    // Taken before the body runs, because the event's type is overwritten with kUsed once the body
    // claims it.
    const int type = state.GetCurrentEvent().type;
    // An input event can bring a layout pass with it; recording that too would put extra letters
    // into strings such as "BAC".
    if (s_Calls != nullptr && type != InputEvent::kLayout)
        *s_Calls += script.name;
    // The depth is a plain field of the test script until this write passes it on, so it has to be
    // repeated in each run.
    state.m_OnGUIState.m_Depth = script.depth;
    // An empty body counts as a script that uses nothing; calling an empty std::function would
    // throw.
    if (script.body && script.body(state, type))
        state.GetCurrentEvent().type = InputEvent::kUsed;
    EndScriptGUI(state);
    return state.GetCurrentEvent().type == InputEvent::kUsed;
}

// The entries are positional: run, state, display mask, layout flag. The authorizationDialog
// callback is not given here; the dialog test sets it on a copy.
const GUIManager::ScriptCallbacks kNativeCallbacks = {
    &RunScript, [](MonoBehaviour& b) -> ObjectGUIState& { return Script(b).state; },
    [](MonoBehaviour& b) { return Script(b).mask; }, [](MonoBehaviour& b) { return Script(b).layout; }};

class GUIManagerTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // The manager must exist before its pointer is fetched, and needs its callbacks before a
        // script is dispatched.
        GUIManager::InitGUIManager();
        m_Manager = GetGUIManagerPtr();
        m_Manager->SetScriptCallbacks(kNativeCallbacks);
        s_Calls = &m_Calls;
    }
    void TearDown() override
    {
        // m_Calls dies with the fixture, so the global must not keep pointing at it. The queue is
        // cleared because some tests leave events in it on purpose, which would otherwise reach
        // the next test.
        s_Calls = nullptr;
        GetGUIEventManager().ClearEvents();
        GUIManager::CleanupGUIManager();
    }
    InputEvent Event(int type, uint16_t character = 0, int modifiers = 0)
    {
        InputEvent e;
        // Init comes first so that the fields set after it keep their values.
        e.Init(0);
        e.type = type;
        e.character = character;
        e.modifiers = modifiers;
        return e;
    }
    // Returns the type the event has after the manager is done with it, so kUsed tells that a
    // script claimed it. The record is emptied first and therefore covers this one dispatch only.
    int Dispatch(int type, uint16_t character = 0, int modifiers = 0)
    {
        m_Calls.clear();
        InputEvent e = Event(type, character, modifiers);
        m_Manager->DoGUIEvent(e, type != InputEvent::kRepaint);
        return e.type;
    }
    GUIManager* m_Manager = nullptr;
    std::string m_Calls;
};
} // namespace

TEST_F(GUIManagerTest, ScriptsRunInStableDepthOrderFrontToBackForInputAndBackToFrontForRepaints)
{
    // B at -1 is in front. A and C tie at 5 and keep the order they were added in, which gives B,
    // A, C for input and the exact reverse for a repaint.
    NativeGUIScript a("A", 5), b("B", -1), c("C", 5);
    for (NativeGUIScript* s : {&a, &b, &c})
        m_Manager->AddGUIScript(s->node);
    EXPECT_EQ(InputEvent::kKeyUp, Dispatch(InputEvent::kKeyUp));
    EXPECT_EQ("BAC", m_Calls);
    EXPECT_EQ(InputEvent::kRepaint, Dispatch(InputEvent::kRepaint));
    EXPECT_EQ("CAB", m_Calls);

    a.body = [](GUIState&, int type) { return type == InputEvent::kKeyUp; };
    EXPECT_EQ(InputEvent::kUsed, Dispatch(InputEvent::kKeyUp));
    EXPECT_EQ("BA", m_Calls) << "the walk stops at the script that used the event";

    NativeGUIScript other("D", 0);
    // Bit 3 stands for display 3, while Dispatch sends to display 0, so D must not show up between
    // the others.
    other.mask = 1 << 3;
    m_Manager->AddGUIScript(other.node);
    Dispatch(InputEvent::kRepaint);
    EXPECT_EQ("CAB", m_Calls) << "a script of another display takes no part";
}

TEST_F(GUIManagerTest, WindowsRunBetweenTheScriptsOfPositiveDepthAndThoseInFront)
{
    // The window function records itself as "W"; a test window has no managed delegate.
    IMGUI::SetGUIWindowCallbacks({[](GUIState& state, IMGUI::GUIWindow&) -> MonoObject*
                                  {
                                      if (state.GetCurrentEvent().type != InputEvent::kLayout)
                                          *s_Calls += "W";
                                      return nullptr;
                                  },
                                  [](MonoObject*) -> const GUIStyle* { return nullptr; },
                                  [](MonoObject*) { return false; }});
    NativeGUIScript a("A", 5), b("B", -1), c("C", 5);
    // Only the address of this variable matters: it serves as the window's delegate, and the
    // callbacks above never look behind it.
    int function = 0;
    bool modal = false;
    // The body captures modal by reference, so flipping the flag later changes the window at its
    // next declaration.
    a.body = [&](GUIState& state, int)
    {
        GUIContent title;
        IMGUI::DoWindow(state, 1, Rectf(0, 0, 100, 100), reinterpret_cast<MonoObject*>(&function), title, nullptr,
                        nullptr, false, modal);
        return false;
    };
    for (NativeGUIScript* s : {&a, &b, &c})
        m_Manager->AddGUIScript(s->node);
    // The window covers 0 to 100 on both axes: x = 10 at y = 10 hits it, x = 500 misses it.
    const auto press = [&](float x)
    {
        m_Calls.clear();
        InputEvent e = Event(InputEvent::kMouseDown);
        e.mousePosition = Vector2f(x, 10.0F);
        m_Manager->DoGUIEvent(e, true);
    };
    Dispatch(InputEvent::kRepaint);
    EXPECT_EQ("CAWB", m_Calls) << "drawn above A and C, below B";
    press(10.0F);
    EXPECT_EQ("BWAC", m_Calls) << "the window under the mouse sees the press right before A";
    press(500.0F);
    EXPECT_EQ("BAC", m_Calls) << "no window under the mouse";

    modal = true;
    // This repaint runs A again, so the window is declared as modal before the press arrives.
    Dispatch(InputEvent::kRepaint);
    press(500.0F);
    EXPECT_EQ("WBAC", m_Calls) << "a modal window takes the press first, wherever it is";
    // The window callbacks are global, and the ones set here write through s_Calls, which is null
    // after the test.
    IMGUI::SetGUIWindowCallbacks(IMGUI::GetDefaultGUIWindowCallbacks());
}

TEST_F(GUIManagerTest, AScriptWithoutLayoutThatUsesTheEventKeepsItFromTheLayoutScripts)
{
    NativeGUIScript plain("P"), laidOut("L");
    plain.layout = false;
    plain.body = [](GUIState&, int type) { return type == InputEvent::kMouseDown; };
    int layoutPasses = 0;
    laidOut.body = [&](GUIState&, int type)
    {
        // Adds 1 for a layout pass and 0 otherwise. L is missing from m_Calls because layout is
        // not recorded, so this counter is the proof that the pass reached it.
        layoutPasses += type == InputEvent::kLayout;
        return false;
    };
    m_Manager->AddGUIScript(plain.node);
    m_Manager->AddGUIScript(laidOut.node);
    // The layout pass hands the event its entry type back, so the type reads as dispatched.
    EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown));
    EXPECT_EQ("P", m_Calls);
    EXPECT_EQ(1, layoutPasses) << "the layout pass still runs";
    // The returned type does not show the use here, so the manager's mouse flag has to.
    EXPECT_TRUE(m_Manager->GetMouseUsed());
}

TEST_F(GUIManagerTest, ADisplayWithoutScriptsLeavesTheEventAndClearsTheMouseUse)
{
    EXPECT_EQ(InputEvent::kMouseDown, Dispatch(InputEvent::kMouseDown));
    EXPECT_FALSE(m_Manager->GetMouseUsed());
}

TEST_F(GUIManagerTest, TabMovesKeyboardFocusOverTheScriptsAndUnusedClicksClearIt)
{
    NativeGUIScript first("1", 0), second("2", 1);
    // In depth order the controls are ids[0] and ids[1] of the first script, then ids[2] and
    // ids[3] of the second. ids[2] is requested with 2 as its second argument, and the steps below
    // expect focus to skip it.
    int ids[4] = {};
    first.body = [&](GUIState& s, int)
    {
        ids[0] = s.GetControlID(1, 1);
        ids[1] = s.GetControlID(1, 1);
        return false;
    };
    second.body = [&](GUIState& s, int)
    {
        ids[2] = s.GetControlID(1, 2);
        ids[3] = s.GetControlID(1, 1);
        return false;
    };
    // Added back to front on purpose: focus has to follow depth, not the order of adding.
    m_Manager->AddGUIScript(second.node);
    m_Manager->AddGUIScript(first.node);
    // A reference, so each check reads the focus as the latest dispatch left it.
    const int& focus = GUIManager::GetMasterGUIState(0).m_KeyboardControl;
    struct Step
    {
        uint16_t character;
        int modifiers;
        int expectedIndex; // into ids; -1 for none
    };
    // From no focus, Tab goes to 0, then 1; character 25 without shift also moves forward, past 2
    // to 3; the next Tab wraps to 0. Shift turns the direction round: from 0 back to 3, then to 1.
    // The letter leaves focus at 1.
    const Step steps[] = {
        {9, 0, 0},   {9, 0, 1}, {25, 0, 3}, {9, 0, 0}, {9, InputEvent::kShift, 3}, {9, InputEvent::kShift, 1},
        {'a', 0, 1},
    };
    for (const Step& step : steps)
    {
        Dispatch(InputEvent::kKeyDown, step.character, step.modifiers);
        EXPECT_EQ(ids[step.expectedIndex], focus) << "character " << step.character << " modifiers " << step.modifiers;
    }
    // inner is a copy of the old body, made before the assignment. Calling first.body from inside
    // the new body would recurse without end. The old body still has to run so that the controls
    // keep being requested.
    first.body = [&, inner = first.body](GUIState& s, int type)
    {
        inner(s, type);
        return type == InputEvent::kKeyDown;
    };
    Dispatch(InputEvent::kKeyDown, 9);
    EXPECT_EQ(ids[1], focus) << "a used Tab never moves focus";
    second.body = nullptr;
    first.body = [](GUIState&, int type) { return type == InputEvent::kMouseDown; };
    Dispatch(InputEvent::kMouseDown);
    EXPECT_EQ(ids[1], focus) << "a used click leaves focus";
    first.body = nullptr;
    Dispatch(InputEvent::kMouseDown);
    EXPECT_EQ(0, focus) << "a click no control used clears it";
}

TEST_F(GUIManagerTest, QueuedEventsAControlUsedLeaveTheQueueAndMouseMovesAreNeverSent)
{
    NativeGUIScript script("S");
    script.body = [](GUIState& s, int type)
    { return type == InputEvent::kKeyDown && s.GetCurrentEvent().character == 'u'; };
    m_Manager->AddGUIScript(script.node);
    GUIEventManager& queue = GetGUIEventManager();
    queue.ClearEvents();
    // Both 'u' events are used and leave the queue, 'k' is sent but stays, and the mouse move
    // stays unsent. That makes three runs of S and two events left, in their old order.
    for (uint16_t character : {'u', 'k', 'u'})
        queue.QueueEvent(Event(InputEvent::kKeyDown, character));
    queue.QueueEvent(Event(InputEvent::kMouseMove));
    m_Calls.clear();
    GUIManager::SendQueuedEvents();
    EXPECT_EQ("SSS", m_Calls);
    ASSERT_EQ(2, queue.GetEventCount());
    EXPECT_EQ('k', queue.GetEventAtIndex(0).character);
    EXPECT_EQ(InputEvent::kMouseMove, queue.GetEventAtIndex(1).type);
}

TEST_F(GUIManagerTest, ARepaintCarriesTheMouseAndModifiersOfItsDisplaysNewestEvent)
{
    NativeGUIScript script("S");
    InputEvent seen;
    script.body = [&](GUIState& s, int type)
    {
        if (type == InputEvent::kRepaint)
            seen = s.GetCurrentEvent();
        return false;
    };
    m_Manager->AddGUIScript(script.node);
    GUIEventManager& queue = GetGUIEventManager();
    queue.ClearEvents();
    InputEvent first = Event(InputEvent::kMouseDown);
    first.mousePosition = Vector2f(1.0F, 2.0F);
    InputEvent newest = Event(InputEvent::kKeyUp, 0, InputEvent::kAlt);
    newest.mousePosition = Vector2f(33.0F, 44.0F);
    // Queued last but for display 2, so its position of 99, 99 would show up in the repaint if
    // displays were not kept apart.
    InputEvent otherDisplay = Event(InputEvent::kKeyUp);
    otherDisplay.displayIndex = 2;
    otherDisplay.mousePosition = Vector2f(99.0F, 99.0F);
    for (const InputEvent& e : {first, newest, otherDisplay})
        queue.QueueEvent(e);
    GUIManager::SendQueuedEvents();
    // Must follow SendQueuedEvents: the repaint has no event of its own and takes mouse and
    // modifiers from those already sent.
    m_Manager->Repaint(0);
    EXPECT_EQ(InputEvent::kRepaint, seen.type);
    EXPECT_EQ(Vector2f(33.0F, 44.0F), seen.mousePosition);
    EXPECT_EQ(int(InputEvent::kAlt), seen.modifiers);
    EXPECT_EQ(0, seen.displayIndex);
}

namespace
{
// The dialog callback captures nothing, so the test switches the dialog on and off through this
// pointer; null means no request is pending.
NativeGUIScript* s_Dialog = nullptr;
}

TEST_F(GUIManagerTest, APendingPermissionDialogIsTheOnlyScriptThatRuns)
{
    NativeGUIScript dialog("D", 7), a("A", 0), plain("P");
    plain.layout = false;
    dialog.mask = 0; // the dialog runs whatever display its script names
    // The dialog itself is never added to the manager's list; it is reached through the callback
    // alone.
    for (NativeGUIScript* s : {&a, &plain})
        m_Manager->AddGUIScript(s->node);
    GUIManager::ScriptCallbacks callbacks = kNativeCallbacks;
    callbacks.authorizationDialog = []
    { return s_Dialog != nullptr ? reinterpret_cast<MonoBehaviour*>(s_Dialog) : nullptr; };
    m_Manager->SetScriptCallbacks(callbacks);

    s_Dialog = &dialog;
    dialog.body = [](GUIState&, int type) { return type == InputEvent::kMouseDown; };
    EXPECT_EQ(InputEvent::kUsed, Dispatch(InputEvent::kMouseDown));
    EXPECT_EQ("D", m_Calls);
    Dispatch(InputEvent::kRepaint);
    EXPECT_EQ("D", m_Calls);

    s_Dialog = nullptr;
    Dispatch(InputEvent::kRepaint);
    EXPECT_EQ("PA", m_Calls) << "the scripts are back once the request is answered";

    // With no script at all, a dialog still gets the events.
    a.node.RemoveFromList();
    plain.node.RemoveFromList();
    s_Dialog = &dialog;
    Dispatch(InputEvent::kRepaint);
    EXPECT_EQ("D", m_Calls);
    s_Dialog = nullptr;
}

TEST_F(GUIManagerTest, AnEventForADisplayBeyondTheEngineOnesReachesDisplayZeroScripts)
{
    NativeGUIScript script("S");
    m_Manager->AddGUIScript(script.node);
    // These values lie past either end of the display range, and a shift of 1 by -1 or by 1 << 20
    // would be undefined for a mask test.
    for (int display : {8, -1, 1 << 20})
    {
        m_Calls.clear();
        InputEvent e = Event(InputEvent::kKeyUp);
        e.displayIndex = display;
        m_Manager->DoGUIEvent(e, true);
        EXPECT_EQ("S", m_Calls) << "display " << display;
        // Nothing is compared here; the repaint only has to get through with such an index.
        m_Manager->Repaint(display);
    }
}

// Mouse moves stay queued, so a pointer moving all frame grew the queue without end.
TEST_F(GUIManagerTest, MouseMovesLeftInTheQueueDoNotGrowItWithoutBound)
{
    NativeGUIScript script("S");
    m_Manager->AddGUIScript(script.node);
    GUIEventManager& queue = GetGUIEventManager();
    queue.ClearEvents();
    InputEvent move = Event(InputEvent::kMouseMove);
    // The 10000 moves form one run and shrink to the last, x = 9999. The key ends that run, so the
    // later move starts a second one: move, key, move.
    for (int i = 0; i < 10000; ++i)
    {
        move.mousePosition = Vector2f(float(i), 1.0F);
        queue.QueueEvent(move);
    }
    queue.QueueEvent(Event(InputEvent::kKeyDown, 'k'));
    move.mousePosition = Vector2f(5.0F, 6.0F);
    queue.QueueEvent(move);
    m_Calls.clear();
    GUIManager::SendQueuedEvents();
    EXPECT_EQ("S", m_Calls) << "the key alone is sent";
    ASSERT_EQ(3, queue.GetEventCount()) << "each run of moves keeps its newest";
    EXPECT_EQ(Vector2f(9999.0F, 1.0F), queue.GetEventAtIndex(0).mousePosition);
    EXPECT_EQ(Vector2f(5.0F, 6.0F), queue.GetEventAtIndex(2).mousePosition);

    queue.ClearEvents();
    // Moves and key events alternate, so no two moves are neighbours and none can be merged; only
    // the bound itself can hold the count down.
    for (int i = 0; i < 2 * GUIEventManager::kMaxQueuedEvents; ++i)
        queue.QueueEvent(Event(i % 2 == 0 ? InputEvent::kMouseMove : InputEvent::kKeyUp));
    EXPECT_EQ(GUIEventManager::kMaxQueuedEvents, queue.GetEventCount()) << "any flood stops at the bound";
}

namespace
{
// A screen of fixed size whose lock mode is simply the last one set, so a test can switch it
// without a real window or cursor.
class LockableTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    CursorLockMode GetLockCursor() const override { return m_Lock; }
    void SetLockCursor(CursorLockMode mode) override { m_Lock = mode; }
    CursorLockMode m_Lock = kCursorLockNone;
};

ScreenManager* MakeLockableTestScreen()
{
    return new LockableTestScreen();
}
} // namespace

TEST_F(GUIManagerTest, ALockedCursorReadsTheMouseFarOffScreenForEveryEventAndWindow)
{
    const ScreenManagerFactory saved = GetScreenManagerFactory();
    // The factory has to be in place before InitScreenManager, which builds the screen from it.
    // The previous one is kept and put back at the end, because the setting outlives the test.
    SetScreenManagerFactory(&MakeLockableTestScreen);
    InitScreenManager();
    ASSERT_NE(nullptr, GetScreenManagerPtr());

    IMGUI::SetGUIWindowCallbacks({[](GUIState& state, IMGUI::GUIWindow&) -> MonoObject*
                                  {
                                      if (state.GetCurrentEvent().type != InputEvent::kLayout)
                                          *s_Calls += "W";
                                      return nullptr;
                                  },
                                  [](MonoObject*) -> const GUIStyle* { return nullptr; },
                                  [](MonoObject*) { return false; }});
    NativeGUIScript a("A", 5);
    int function = 0;
    std::vector<Vector2f> seen;
    a.body = [&](GUIState& state, int type)
    {
        if (type != InputEvent::kLayout)
            seen.push_back(state.GetCurrentEvent().mousePosition);
        GUIContent title;
        IMGUI::DoWindow(state, 1, Rectf(0, 0, 100, 100), reinterpret_cast<MonoObject*>(&function), title, nullptr,
                        nullptr, false, false);
        return false;
    };
    m_Manager->AddGUIScript(a.node);

    const Vector2f offScreen(-10000.0F, -10000.0F), mouse(10.0F, 20.0F);
    struct Case
    {
        CursorLockMode lock;
        int type;
        Vector2f expected;
        const char* calls;
    };
    // The real mouse at 10, 20 is inside the window. Unlocked, a press goes to W and then, as W
    // does not use it, to A. Locked, the position reads -10000, -10000, outside the window, so A
    // alone gets the press. A repaint draws A and then W either way, since drawing does not depend
    // on the mouse.
    const Case cases[] = {
        {kCursorLocked, InputEvent::kMouseDown, offScreen, "A"}, {kCursorLocked, InputEvent::kKeyDown, offScreen, "A"},
        {kCursorLocked, InputEvent::kRepaint, offScreen, "AW"},  {kCursorLockNone, InputEvent::kMouseDown, mouse, "WA"},
        {kCursorLockNone, InputEvent::kRepaint, mouse, "AW"},
    };
    Dispatch(InputEvent::kRepaint); // declares the window
    for (const Case& c : cases)
    {
        GetScreenManager().SetLockCursor(c.lock);
        seen.clear();
        m_Calls.clear();
        InputEvent e = Event(c.type);
        e.mousePosition = mouse;
        m_Manager->DoGUIEvent(e, c.type != InputEvent::kRepaint);
        // Layout passes are not stored, so one entry means A ran exactly once for the event; it
        // also guards the access to seen[0].
        ASSERT_EQ(1U, seen.size()) << "lock " << int(c.lock) << " type " << c.type;
        EXPECT_EQ(c.expected, seen[0]) << "lock " << int(c.lock) << " type " << c.type;
        EXPECT_EQ(c.calls, m_Calls) << "the window is not under a locked mouse; lock " << int(c.lock);
    }

    IMGUI::SetGUIWindowCallbacks(IMGUI::GetDefaultGUIWindowCallbacks());
    ReleaseScreenManager();
    SetScreenManagerFactory(saved);
}
