/*
 * Drives one GUI state through simulated OnGUI runs and checks what survives from run to run:
 * control identifiers, keyboard focus, control names, event filtering, the display index stack and
 * a whole state pushed aside and restored. A run is the span between BeginScriptGUI and
 * EndScriptGUI, and the ObjectGUIState handed to it carries a script's identifiers from one run to
 * the next. Event type, focus and hot control live in the shared state, so a test sets them before
 * the call that reads them.
 */
#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// m_State borrows the state of index 0. It is valid from SetUp until CleanupGUIState in TearDown,
// so a test must not keep it, or anything reached through it, any longer.
class GUIStateTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        InitGUIState(0);
        m_State = &GetSpecificGUIState(0);
    }
    void TearDown() override
    {
        CleanupGUIState(0);
        CleanupGlobalGUIState();
    }
    // One OnGUI of the script under the event type, asking for identifiers with these focus types.
    std::vector<int> Run(ObjectGUIState& script, int type, const std::vector<int>& focusTypes, int hint = 7)
    {
        // The type is set before the run opens, so the whole run sees one event type. It stays
        // current after Run returns.
        m_State->GetCurrentEvent().type = type;
        BeginScriptGUI(*m_State, script);
        std::vector<int> ids;
        // Identifiers come back in request order, so ids[1] belongs to focusTypes[1]. The requests
        // of one run share a hint, so the hint alone cannot tell them apart.
        for (int focus : focusTypes)
            ids.push_back(m_State->GetControlID(hint, focus));
        EndScriptGUI(*m_State);
        return ids;
    }
    GUIState* m_State = nullptr;
};
} // namespace

TEST_F(GUIStateTest, ControlsKeepTheirIdentifiersAcrossLayoutEventsAndFrames)
{
    ObjectGUIState script;
    // The literal 1 and 2 hold only while the identifier counter is at its start, whichever tests
    // ran earlier in the process.
    const int outside = m_State->GetControlID(1, 1);
    EXPECT_EQ(1, outside) << "the first identifier the process hands out";
    EXPECT_EQ(2, m_State->GetControlID(1, 1)) << "outside OnGUI every request is fresh";

    const std::vector<int> layout = Run(script, InputEvent::kLayout, {1, 0, 2});
    EXPECT_EQ(layout, Run(script, InputEvent::kMouseDown, {1, 0, 2}));
    EXPECT_EQ(layout, Run(script, InputEvent::kRepaint, {1, 0, 2})) << "and in the next frame";

    // Four requests are made against three remembered entries. If a used event touched the list, a
    // fourth entry would show up in the size check below.
    const std::vector<int> used = Run(script, InputEvent::kUsed, {1, 1, 1, 1});
    EXPECT_EQ(std::vector<int>(4, -1), used) << "a used event hands out no identifiers";
    EXPECT_EQ(3u, script.GetEntries().size()) << "and leaves the hint list alone";

    // Another hint first: the old control's entry is passed over and it gets a new identifier.
    m_State->GetCurrentEvent().type = InputEvent::kLayout;
    BeginScriptGUI(*m_State, script);
    const int other = m_State->GetControlID(99, 1);
    // Hint 7 with focus type 1 is what layout[0] was handed out for, so this request would get the
    // old identifier back if the request for hint 99 had not come first.
    const int again = m_State->GetControlID(7, 1);
    EndScriptGUI(*m_State);
    EXPECT_NE(layout[0], other);
    EXPECT_NE(layout[0], again);
    EXPECT_GT(again, other) << "identifiers only grow";
}

TEST_F(GUIStateTest, DepthAndColoursStartAfreshInEveryOnGUI)
{
    ObjectGUIState script;
    EXPECT_EQ(0, m_State->m_OnGUIState.m_Depth) << "a state that never ran OnGUI";
    BeginScriptGUI(*m_State, script);
    EXPECT_EQ(1, m_State->m_OnGUIState.m_Depth);
    // Values far from the defaults, so anything carried over into the second run would show: depth
    // must go back from -4 to 1, enabled from 0 to 1 and red from 0.5 to 1.
    m_State->m_OnGUIState.m_Depth = -4;
    m_State->m_OnGUIState.m_Enabled = 0;
    m_State->m_OnGUIState.m_Color = ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F);
    EndScriptGUI(*m_State);
    BeginScriptGUI(*m_State, script);
    EXPECT_EQ(1, m_State->m_OnGUIState.m_Depth);
    EXPECT_EQ(1, m_State->m_OnGUIState.m_Enabled);
    EXPECT_EQ(1.0F, m_State->m_OnGUIState.m_Color.r);
    EndScriptGUI(*m_State);
}

TEST_F(GUIStateTest, TabCyclesOverEveryScriptsFocusableControlsAndWraps)
{
    // Scripts A (controls a1 passive, a2, a3) and B (b1 not focusable, b2); then C with none.
    ObjectGUIState a, b, c;
    // Focus types 1 and 3 take part in tabbing, 2 and 0 do not. The ring is therefore ids_a[1],
    // ids_a[2], ids_b[1] and back to ids_a[1]; ids_a[0] and ids_b[0] must not be reached.
    const std::vector<int> ids_a = Run(a, InputEvent::kLayout, {2, 1, 1});
    const std::vector<int> ids_b = Run(b, InputEvent::kLayout, {0, 3});
    Run(c, InputEvent::kLayout, {0});
    struct Case
    {
        int focused;
        bool forward;
        int expected;
    };
    // A focus of 0 means no control has the keyboard: forward then enters at the first focusable
    // control and backward at the last. Going forward from ids_b[1] has to pass over C, which
    // offers nothing, wrap to A and skip its passive first control.
    const Case cases[] = {
        {0, true, ids_a[1]},        {ids_a[1], true, ids_a[2]},  {ids_a[2], true, ids_b[1]},
        {ids_b[1], true, ids_a[1]}, {ids_a[1], false, ids_b[1]}, {ids_b[1], false, ids_a[2]},
        {0, false, ids_b[1]},
    };
    for (const Case& k : cases)
    {
        // The scripts run again with the same focus types, so they get their layout identifiers
        // back and ids_a and ids_b stay valid for the comparison.
        m_State->m_MultiFrameGUIState.m_KeyboardControl = k.focused;
        Run(a, InputEvent::kKeyDown, {2, 1, 1});
        Run(b, InputEvent::kKeyDown, {0, 3});
        Run(c, InputEvent::kKeyDown, {0});
        m_State->CycleKeyboardFocus({&a, &b, &c}, k.forward);
        EXPECT_EQ(k.expected, m_State->m_MultiFrameGUIState.m_KeyboardControl)
            << "from " << k.focused << (k.forward ? " forward" : " backward");
    }
    m_State->m_MultiFrameGUIState.m_KeyboardControl = 0;
    Run(c, InputEvent::kKeyDown, {0, 2});
    m_State->CycleKeyboardFocus({&c}, true);
    EXPECT_EQ(0, m_State->m_MultiFrameGUIState.m_KeyboardControl) << "no focusable control anywhere";
}

TEST_F(GUIStateTest, NamedControlsAreFocusedByNameAndPassiveOnesNeverTakeTheName)
{
    ObjectGUIState script;
    m_State->GetCurrentEvent().type = InputEvent::kLayout;
    BeginScriptGUI(*m_State, script);
    // The name waits for a control able to take it. The request with focus type 2 leaves it
    // pending, so it lands on the next one, with focus type 1.
    m_State->m_OnGUIState.SetNameOfNextKeyboardControl("field");
    const int passive = m_State->GetControlID(1, 2);
    const int field = m_State->GetControlID(2, 1);
    m_State->m_OnGUIState.SetNameOfNextKeyboardControl("other");
    const int other = m_State->GetControlID(3, 1);
    m_State->m_OnGUIState.SetNameOfNextKeyboardControl("dropped");
    EndScriptGUI(*m_State);

    EXPECT_EQ(0, m_State->GetIDOfNamedControl(std::to_string(passive)));
    EXPECT_EQ(field, m_State->GetIDOfNamedControl("field"));
    EXPECT_EQ(0, m_State->GetIDOfNamedControl("dropped")) << "a name no control consumed is dropped";
    m_State->FocusKeyboardControl("other");
    EXPECT_EQ(other, m_State->m_MultiFrameGUIState.m_KeyboardControl);
    EXPECT_EQ("other", m_State->GetNameOfFocusedControl());
    // An unknown name clears the focus. The previous call left it on "other", so the 0 below is a
    // real change.
    m_State->FocusKeyboardControl("missing");
    EXPECT_EQ(0, m_State->m_MultiFrameGUIState.m_KeyboardControl);

    // Traced on a bare list: "a" is put on 5, "b" then replaces it on 5, and naming 6 "b" takes
    // that name away from 5, which ends up without one.
    IMGUI::NamedKeyControlList list;
    list.AddNamedControl("a", 5, -1);
    list.AddNamedControl("b", 5, -1);
    EXPECT_EQ(nullptr, list.GetControlNamed("a")) << "an identifier carries one name";
    list.AddNamedControl("b", 6, -1);
    EXPECT_EQ(6, list.GetControlNamed("b")->ID) << "a name moves to the new identifier";
    EXPECT_EQ("", list.GetNameOfControl(5));
}

TEST_F(GUIStateTest, EventFilteringForDisabledClippedAndCapturedControls)
{
    ObjectGUIState script;
    InputEvent& e = m_State->GetCurrentEvent();
    e.type = InputEvent::kMouseDown;
    e.mousePosition = Vector2f(5.0F, 5.0F);
    BeginScriptGUI(*m_State, script);
    struct Case
    {
        int type;
        bool enabled;
        bool inClip;
        // 0 means no control has captured the mouse, 4 is the control being asked about and 9 is
        // some other control.
        int hot;
        int expected; // for control 4
    };
    // Disabling hides mouse and key events but lets repaint, layout, used and drag-updated
    // through, the last even while control 9 is hot. Outside the clip a mouse event is ignored
    // unless control 4 itself is hot; a key event passes there with no hot control but not with 9
    // hot. The mouse-up row shows that being disabled outweighs being hot.
    const Case cases[] = {
        {InputEvent::kMouseDown, false, true, 0, InputEvent::kIgnore},
        {InputEvent::kRepaint, false, true, 0, InputEvent::kRepaint},
        {InputEvent::kLayout, false, true, 0, InputEvent::kLayout},
        {InputEvent::kUsed, false, true, 0, InputEvent::kUsed},
        {InputEvent::kKeyDown, false, true, 0, InputEvent::kIgnore},
        {InputEvent::kMouseDown, true, false, 0, InputEvent::kIgnore},
        {16, true, false, 0, InputEvent::kIgnore},
        {InputEvent::kKeyDown, true, false, 0, InputEvent::kKeyDown},
        {InputEvent::kDragUpdated, false, true, 9, InputEvent::kDragUpdated},
        {InputEvent::kMouseDrag, true, false, 4, InputEvent::kMouseDrag},
        {InputEvent::kMouseDrag, true, false, 9, InputEvent::kIgnore},
        {InputEvent::kMouseUp, false, true, 4, InputEvent::kIgnore},
        {InputEvent::kKeyDown, true, false, 9, InputEvent::kIgnore},
    };
    for (const Case& c : cases)
    {
        m_State->m_OnGUIState.m_Enabled = c.enabled;
        // The mouse is placed before the clip is pushed: (5, 5) lies within the 10 x 10 clip,
        // (500, 500) lies outside the 100 x 100 one.
        m_State->m_ClipState.SetAbsoluteMousePosition(c.inClip ? Vector2f(5, 5) : Vector2f(500, 500));
        m_State->m_ClipState.Push(e, c.inClip ? Rectf(0, 0, 10, 10) : Rectf(0, 0, 100, 100), Vector2f(), Vector2f(),
                                  false);
        e.type = c.type;
        m_State->m_Eternal->m_HotControl = c.hot;
        EXPECT_EQ(c.expected, IMGUI::GetEventTypeForControl(*m_State, e, 4))
            << "type " << c.type << (c.enabled ? " enabled" : " disabled") << (c.inClip ? " inside" : " outside")
            << " hot " << c.hot;
        // Balances the Push of this case, so the next one starts from the same clip stack.
        m_State->m_ClipState.Pop(e);
    }
    m_State->m_Eternal->m_HotControl = 0;
    e.type = InputEvent::kMouseDown;
    EndScriptGUI(*m_State);
}

TEST_F(GUIStateTest, AFullDisplayIndexStackRefusesThePushAndItsPop)
{
    // Pushes beyond the 128 entries wrote past the stack's end.
    for (int i = 0; i < kGUIDisplayIndexStackSize; ++i)
        ASSERT_TRUE(GUIStatePushDisplayIndex(i % 3));
    // The last accepted push was 127 % 3 = 1, so a refused 5 or 6 that got through would be
    // noticed.
    const int top = GetGUIStateCurrentDisplayIndex();
    EXPECT_FALSE(GUIStatePushDisplayIndex(5));
    EXPECT_FALSE(GUIStatePushDisplayIndex(6));
    EXPECT_EQ(top, GetGUIStateCurrentDisplayIndex());
    // Callers pair each push with a pop even when the push was refused. Two refusals must
    // therefore absorb two pops before a real entry comes off.
    GUIStatePopDisplayIndex();
    GUIStatePopDisplayIndex();
    EXPECT_EQ(top, GetGUIStateCurrentDisplayIndex()) << "the refused pushes' pops leave the stack";
    // Pop returns the index it removes, so the values come back in reverse: 1 for entry 127, 0 for
    // 126, 2 for 125.
    for (int i = kGUIDisplayIndexStackSize - 1; i >= 0; --i)
        EXPECT_EQ(i % 3, GUIStatePopDisplayIndex());
    EXPECT_EQ(0, GetGUIStateCurrentDisplayIndex());
    const std::string line =
        "GUI display index stack is full: GUI runs nest too deeply; the run stays on its display\n";
    // One line for each refused push; the absorbed pops add nothing.
    EXPECT_EQ(line + line, GUILogMessages(m_Log));
}

TEST_F(GUIStateTest, APushedStateTakesEverythingAlongAndGivesItBack)
{
    ObjectGUIState script;
    m_State->GetCurrentEvent().type = InputEvent::kKeyDown;
    m_State->GetCurrentEvent().character = 'q';
    BeginScriptGUI(*m_State, script);
    m_State->m_OnGUIState.SetNameOfNextKeyboardControl("field");
    const int field = m_State->GetControlID(1, 1);
    m_State->m_MultiFrameGUIState.m_KeyboardControl = field;
    m_State->m_OnGUIState.m_Depth = 7;
    m_State->m_ClipState.Push(m_State->GetCurrentEvent(), Rectf(1, 2, 3, 4), Vector2f(), Vector2f(), false);

    // The contents move into the returned state and are not shared with m_State. The caller owns
    // that state until PopAndDelete moves everything back and frees it, so it must not be used
    // after that.
    GUIState* pushed = GUIState::GetPushState(0);
    EXPECT_EQ(field, pushed->GetIDOfNamedControl("field"));
    EXPECT_EQ(0, m_State->GetIDOfNamedControl("field")) << "the names moved";
    EXPECT_EQ(7, pushed->m_OnGUIState.m_Depth);
    // The clip pushed above sits on top of one that was already there.
    EXPECT_EQ(2, pushed->m_ClipState.GetClipCount());
    EXPECT_EQ('q', pushed->m_BackupEvent.character) << "the event went along";

    // Changes the live event while the state is pushed, so finding 'q' again shows that the pop
    // restored the saved event.
    m_State->GetCurrentEvent().character = 'z';
    GUIState::PopAndDelete(pushed);
    EXPECT_EQ(field, m_State->GetIDOfNamedControl("field"));
    EXPECT_EQ(field, m_State->m_MultiFrameGUIState.m_KeyboardControl);
    EXPECT_EQ('q', m_State->GetCurrentEvent().character) << "the event as it was pushed";
    m_State->m_ClipState.Pop(m_State->GetCurrentEvent());
    EndScriptGUI(*m_State);
}
