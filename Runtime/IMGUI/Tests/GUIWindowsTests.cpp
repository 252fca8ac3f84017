/*
 * Drives script windows through layout and event passes and checks stacking, focus, modality,
 * dragging, hit testing and the release of script handles. A test fills m_Declared and m_Bodies;
 * Send then runs a layout pass followed by the event, and Pass places the script's declarations
 * between BeginWindows and EndWindows. Rectangles returned by one declaration are passed to the
 * next, so a moved window stays moved. The window callback is a free function, so it reaches the
 * running test through pointers that SetUp aims at the fixture's members.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using IMGUI::GUIWindow;

// What a test window function does with each event; windows without one only record the call.
std::map<int, std::function<void(GUIState&, GUIWindow&)>>* s_WindowBodies = nullptr;
// Ids of the called windows in call order, each followed by a space: window 2 and then window 1
// give "2 1 ".
std::string* s_WindowCalls = nullptr;

// The return value is the exception the window function ended with; null means it ended normally.
MonoObject* CallTestWindowFunction(GUIState& state, GUIWindow& window)
{
    // Layout calls are not recorded: Send puts a layout pass before each other event, and the ids
    // would show up twice.
    if (s_WindowCalls != nullptr && state.GetCurrentEvent().type != InputEvent::kLayout)
        *s_WindowCalls += std::to_string(window.m_ID) + " ";
    auto it = s_WindowBodies->find(window.m_ID);
    if (it != s_WindowBodies->end())
        it->second(state, window);
    return nullptr;
}

// Test styles are passed as the addresses of native ones.
const GUIStyle* TestNativeStyle(MonoObject* style)
{
    return reinterpret_cast<const GUIStyle*>(style);
}

// The arguments one window passes to DoWindow. rect is input and output, as Declare overwrites it
// with the returned rectangle; a test that wants the script's own position back must fill
// m_Declared again.
struct DeclaredWindow
{
    int id;
    Rectf rect;
    bool modal = false;
};

class GUIWindowsTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        InitGUIState(0);
        m_State = &GetSpecificGUIState(0);
        s_WindowBodies = &m_Bodies;
        s_WindowCalls = &m_Calls;
        IMGUI::SetGUIWindowCallbacks({&CallTestWindowFunction, &TestNativeStyle, [](MonoObject*) { return false; }});
        // Counted before any window exists, so that the comparison in TearDown shows handles that
        // windows took and did not give back.
        m_HandlesBefore = scripting_gchandle_live_count();
    }
    void TearDown() override
    {
        m_State->m_Eternal->m_HotControl = 0;
        CleanupGUIState(0);
        CleanupGlobalGUIState();
        // Compared only after both cleanups, because windows still declared when a test ends live
        // until then.
        EXPECT_EQ(m_HandlesBefore, scripting_gchandle_live_count()) << "the windows' script handles are freed";
        // The callbacks are restored before the pointers are cleared, since CallTestWindowFunction
        // reads s_WindowBodies without asking whether it is set.
        IMGUI::SetGUIWindowCallbacks(IMGUI::GetDefaultGUIWindowCallbacks());
        s_WindowBodies = nullptr;
        s_WindowCalls = nullptr;
    }
    // Can be null until a first window has been declared, which is why HasModal checks it; a test
    // must declare or send something before it dereferences the result.
    IMGUI::GUIWindowState* Windows() { return m_State->m_MultiFrameGUIState.m_Windows; }
    bool HasModal() { return Windows() != nullptr && Windows()->m_ModalWindow != nullptr; }

    // The script's OnGUI: declares the windows, returning the positions it got.
    std::vector<Rectf> Declare()
    {
        BeginScriptGUI(*m_State, m_Script);
        std::vector<Rectf> got;
        for (DeclaredWindow& w : m_Declared)
        {
            GUIContent title;
            title.m_Text = u"title";
            // The address of m_Function serves as the script's function object; the test callback
            // ignores it and goes by the window's id. A zero width, as a refused nested call
            // returns, is not copied back, so the declared size survives.
            got.push_back(IMGUI::DoWindow(*m_State, w.id, w.rect, reinterpret_cast<MonoObject*>(&m_Function), title,
                                          m_WindowStyle, nullptr, false, w.modal));
            // As scripts do: the next declaration passes what this one returned.
            if (got.back().width != 0.0F)
                w.rect = got.back();
        }
        EndScriptGUI(*m_State);
        return got;
    }
    // One event as the GUI manager sends it around one script: its type after the windows and the
    // script saw it.
    int Pass(int type, float x, float y)
    {
        InputEvent& event = m_State->GetCurrentEvent();
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        event.delta = Vector2f(0.0F, 0.0F);
        // Read once and passed to both BeginWindows and EndWindows, so that the two agree even if
        // the modal window is created or destroyed in between.
        const bool ignoreModal = !HasModal();
        // Existing windows get the event before the script does. If they leave it used or ignored,
        // the script is not run and m_Positions keeps the rectangles of an earlier pass.
        IMGUI::BeginWindows(*m_State, true, ignoreModal);
        if (event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
            m_Positions = Declare();
        // EndWindows and the modal repaint share one clip bracket; the first test writes out the
        // same bracket when it calls Declare by hand.
        m_State->m_ClipState.BeginOnGUI(event);
        IMGUI::EndWindows(*m_State, ignoreModal);
        // Looks at the type passed in, as event.type may have changed by now, and asks HasModal
        // again because this pass may have created the modal window. Coming after EndWindows puts
        // the modal window on top.
        if (type == InputEvent::kRepaint && HasModal())
            IMGUI::RepaintModalWindow(*m_State);
        m_State->m_ClipState.EndOnGUI(event);
        return event.type;
    }
    // A layout pass, then the event.
    int Send(int type, float x = -1000.0F, float y = -1000.0F)
    {
        // The default position of -1000, -1000 lies outside all windows declared in these tests.
        // For kLayout a single pass is run and the type passed in is returned, not the one the
        // event was left with.
        m_State->GetCurrentEvent().mousePosition = Vector2f(x, y);
        Pass(InputEvent::kLayout, x, y);
        return type == InputEvent::kLayout ? type : Pass(type, x, y);
    }
    // Index 0 of m_WindowList is the front. A modal window is held in m_ModalWindow and does not
    // appear here.
    std::vector<int> FrontToBack()
    {
        std::vector<int> ids;
        for (const GUIWindow* w : Windows()->m_WindowList)
            ids.push_back(w->m_ID);
        return ids;
    }

    GUIState* m_State = nullptr;
    ObjectGUIState m_Script;
    std::vector<DeclaredWindow> m_Declared;
    // m_Positions[i] belongs to m_Declared[i]; window functions run after it is assigned and may
    // append to it.
    std::vector<Rectf> m_Positions;
    std::map<int, std::function<void(GUIState&, GUIWindow&)>> m_Bodies;
    std::string m_Calls;
    int m_Function = 0;
    MonoObject* m_WindowStyle = nullptr;
    int m_HandlesBefore = 0;
};

void ExpectWindowRect(const Rectf& expected, const Rectf& actual, const std::string& what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
    EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
}
} // namespace

TEST_F(GUIWindowsTest, NewWindowsAreSortedAfterTheirPassAndAClickBringsOneToFrontAndFocusesIt)
{
    m_Declared = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(50, 50, 100, 100)}};
    // This layout pass is done by hand instead of with Send, to look at the state between the
    // declarations and EndWindows: both depths still -1 and the sort pending.
    m_State->GetCurrentEvent().type = InputEvent::kLayout;
    Declare();
    ASSERT_NE(nullptr, Windows());
    EXPECT_EQ(-1, Windows()->m_WindowList[0]->m_Depth) << "both new";
    EXPECT_EQ(-1, Windows()->m_WindowList[1]->m_Depth);
    EXPECT_TRUE(Windows()->m_LayoutNeedsSorting);
    m_State->m_ClipState.BeginOnGUI(m_State->GetCurrentEvent());
    IMGUI::EndWindows(*m_State, true);
    m_State->m_ClipState.EndOnGUI(m_State->GetCurrentEvent());
    EXPECT_FALSE(Windows()->m_LayoutNeedsSorting) << "sorted by the end of the pass";
    EXPECT_EQ(0, Windows()->m_WindowList[0]->m_Depth);
    EXPECT_EQ(1, Windows()->m_WindowList[1]->m_Depth);

    // Where both overlap the front one (1) takes the click; a click only on 2 brings 2 to front.
    m_Calls.clear();
    // 120, 120 lies past window 1, which ends at 100, but inside window 2, which covers 50 to 150.
    Send(InputEvent::kMouseDown, 120, 120);
    EXPECT_EQ((std::vector<int>{2, 1}), FrontToBack());
    EXPECT_EQ(0, Windows()->GetWindow(2)->m_Depth) << "renumbered from -1";
    EXPECT_EQ(2, Windows()->m_FocusedWindow);
    ASSERT_NE(nullptr, IMGUI::GetFocusedWindow(*m_State));
    EXPECT_EQ(2, IMGUI::GetFocusedWindow(*m_State)->m_ID);
    EXPECT_EQ("2 ", m_Calls) << "only the clicked window's function sees the press";

    // 60, 60 lies in both windows and 2 is in front by now, so nothing changes; 10, 10 lies in
    // window 1 alone and brings it back to front.
    Send(InputEvent::kMouseDown, 60, 60);
    EXPECT_EQ(2, Windows()->m_FocusedWindow) << "the front window takes a click where both lie";
    Send(InputEvent::kMouseDown, 10, 10);
    EXPECT_EQ((std::vector<int>{1, 2}), FrontToBack());
    EXPECT_EQ(1, Windows()->m_FocusedWindow);

    Send(InputEvent::kMouseDown, 500, 500);
    EXPECT_EQ(-1, Windows()->m_FocusedWindow) << "a click outside every window clears the focus";
    EXPECT_EQ(nullptr, IMGUI::GetFocusedWindow(*m_State));

    m_Calls.clear();
    // The click outside cleared the focus but did not restack: the order is still 1, 2 from front
    // to back, so 2 is painted first.
    Send(InputEvent::kRepaint, 10, 10);
    EXPECT_EQ("2 1 ", m_Calls) << "repainted back to front";
}

TEST_F(GUIWindowsTest, AWindowNotDeclaredInALayoutPassIsDestroyedAndComesBackFresh)
{
    m_Declared = {{1, Rectf(0, 0, 100, 100)}, {7, Rectf(200, 0, 50, 50)}};
    Send(InputEvent::kRepaint);
    // The move wins over the script once. The layout declaration passes x 200 and gets 300 back,
    // Declare stores that, and the repaint then passes 300 itself, so the position holds although
    // the flag is spent.
    IMGUI::MoveWindowFromLayout(*m_State, 7, Rectf(300, 0, 50, 50));
    EXPECT_TRUE(Windows()->GetWindow(7)->m_Moved);
    Send(InputEvent::kRepaint);
    ExpectWindowRect(Rectf(300, 0, 50, 50), m_Positions[1], "a moved window keeps its place for one declaration");
    EXPECT_FALSE(Windows()->GetWindow(7)->m_Moved);

    // A pending move and the focus are set just before the window is dropped, to show that neither
    // survives: it later comes back at 200, not at 400.
    IMGUI::MoveWindowFromLayout(*m_State, 7, Rectf(400, 0, 50, 50));
    IMGUI::FocusWindow(*m_State, 7);
    m_Declared = {{1, Rectf(0, 0, 100, 100)}};
    Send(InputEvent::kLayout);
    EXPECT_EQ(nullptr, Windows()->GetWindow(7)) << "gone at the end of the pass";
    EXPECT_EQ(-1, Windows()->m_FocusedWindow) << "and so is its focus";
    ExpectWindowRect(Rectf(0, 0, 0, 0), IMGUI::GetWindowRect(*m_State, 7), "no such window");

    m_Declared = {{1, Rectf(0, 0, 100, 100)}, {7, Rectf(200, 0, 50, 50)}};
    Send(InputEvent::kRepaint);
    ExpectWindowRect(Rectf(200, 0, 50, 50), m_Positions[1], "the script's position, no moved flag");
    EXPECT_TRUE(Windows()->GetWindow(7)->m_ObjectGUIState.GetEntries().empty()) << "a new identifier list";
}

TEST_F(GUIWindowsTest, AModalWindowTakesAPressOutsideItAndNothingBehindItSeesThePress)
{
    // Neither value of the hover flag is -1, so the check for 0 below also fails if window 1 never
    // got its repaint.
    int hoverBehind = -1;
    m_Bodies[1] = [&](GUIState& state, GUIWindow&)
    {
        if (state.GetCurrentEvent().type == InputEvent::kRepaint)
            hoverBehind = state.m_Eternal->m_AllowHover;
    };
    m_Declared = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(300, 300, 50, 50), true}};
    Send(InputEvent::kRepaint);
    ASSERT_TRUE(HasModal());
    EXPECT_EQ((std::vector<int>{1}), FrontToBack()) << "the modal window is kept apart";

    m_Calls.clear();
    EXPECT_EQ(int(InputEvent::kIgnore), Send(InputEvent::kMouseDown, 10, 10)) << "turned into an ignore event";
    EXPECT_EQ("2 ", m_Calls) << "the modal window got it, the window under the mouse did not";
    EXPECT_EQ(2, Windows()->m_FocusedWindow);

    IMGUI::FocusWindow(*m_State, 1);
    EXPECT_EQ(2, Windows()->m_FocusedWindow) << "no other window can take the focus";
    IMGUI::BringWindowToFront(*m_State, 2);
    // -1 is the depth a new window starts with; the modal window is outside the list that gets
    // renumbered and so keeps it.
    EXPECT_EQ(-1, Windows()->m_ModalWindow->m_Depth) << "nor is the modal window restacked";

    m_Calls.clear();
    Send(InputEvent::kRepaint, 10, 10);
    EXPECT_EQ("1 2 ", m_Calls) << "the modal window is painted last, above the rest";
    EXPECT_EQ(0, hoverBehind) << "nothing behind it shows hover, even under the mouse";

    m_Declared = {{1, Rectf(0, 0, 100, 100)}};
    Send(InputEvent::kRepaint);
    EXPECT_FALSE(HasModal()) << "an undeclared modal window goes";
}

TEST_F(GUIWindowsTest, DraggingMovesTheWindowByTheMouseInItsOwnScale)
{
    // The drag area is in the window's own coordinates: a press at 20, 15 on a window at 10, 10 is
    // 10, 5 inside it, within the bar of height 20.
    m_Bodies[1] = [](GUIState& state, GUIWindow&) { IMGUI::DragWindow(state, Rectf(0, 0, 10000, 20)); };
    m_Declared = {{1, Rectf(10, 10, 100, 100)}};
    Send(InputEvent::kRepaint);
    EXPECT_EQ(int(InputEvent::kUsed), Send(InputEvent::kMouseDown, 20, 15)) << "pressed in the title bar";
    EXPECT_NE(0, m_State->m_Eternal->m_HotControl);
    // From 20, 15 to 70, 45 the mouse moves by 50, 30, which takes the window from 10, 10 to 60,
    // 40.
    Send(InputEvent::kMouseDrag, 70, 45);
    Send(InputEvent::kMouseUp, 70, 45);
    EXPECT_EQ(0, m_State->m_Eternal->m_HotControl);
    Send(InputEvent::kRepaint);
    ExpectWindowRect(Rectf(60, 40, 100, 100), m_Positions[0], "moved with the mouse");

    // Under a scale of 2 the window is declared in scaled coordinates: 50 pixels are 25 units.
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0F, 2.0F, 1.0F));
    m_Bodies.clear();
    m_Declared = {{3, Rectf(10, 10, 100, 100)}};
    Send(InputEvent::kLayout);
    GUIWindow* window = Windows()->GetWindow(3);
    ASSERT_NE(nullptr, window);
    window->m_Matrix = scale;
    m_Bodies[3] = [](GUIState& state, GUIWindow&) { IMGUI::DragWindow(state, Rectf(0, 0, 10000, 20)); };
    // BeginWindows is called alone, without declaring the window again, because a declaration
    // would clear the m_Moved flag checked at the end.
    for (int type : {int(InputEvent::kMouseDown), int(InputEvent::kMouseDrag), int(InputEvent::kMouseUp)})
    {
        InputEvent& event = m_State->GetCurrentEvent();
        event.type = type;
        // Halved by the scale, the press is at 15, 15, which is 5, 5 inside the window and so in
        // the bar. The drag ends at 40, 15: x goes from 10 to 35 and y stays 10.
        event.mousePosition = type == InputEvent::kMouseDown ? Vector2f(30, 30) : Vector2f(80, 30);
        IMGUI::BeginWindows(*m_State, true, true);
    }
    ExpectWindowRect(Rectf(35, 10, 100, 100), window->m_Position, "half the mouse movement");
    EXPECT_TRUE(window->m_Moved);
}

// Each window is tested under its own matrix, also where windows next to each other share one
// (the mouse is then mapped once for them) and where the matrix changes back and forth.
TEST_F(GUIWindowsTest, TheWindowUnderTheMouseIsFoundThroughEachWindowsOwnMatrix)
{
    Matrix4x4f scale, identity, shifted;
    scale.SetScale(Vector3f(2.0F, 2.0F, 1.0F));
    identity.SetIdentity();
    shifted.SetTranslate(Vector3f(1000.0F, 0.0F, 0.0F));
    // With the matrices set below, the windows cover these x ranges on screen: 1 from 0 to 100, 2
    // from 120 to 220, 3 from 200 to 400, 4 from 400 to 600 and 5 from 1000 to 1050.
    m_Declared = {{1, Rectf(0, 0, 50, 50)},
                  {2, Rectf(60, 0, 50, 50)},
                  {3, Rectf(200, 0, 200, 50)},
                  {4, Rectf(200, 0, 100, 50)},
                  {5, Rectf(0, 0, 50, 50)}};
    Send(InputEvent::kLayout);
    ASSERT_EQ((std::vector<int>{1, 2, 3, 4, 5}), FrontToBack());
    // Indexed by id - 1. Windows 1 and 2 share the scale as neighbours, 3 interrupts it, and 4
    // returns to it, so a mouse position mapped for one matrix must not be reused for the next.
    const Matrix4x4f* matrices[] = {&scale, &scale, &identity, &scale, &shifted};
    for (int id = 1; id <= 5; ++id)
        Windows()->GetWindow(id)->m_Matrix = *matrices[id - 1];

    struct Case
    {
        float x, y;
        int window; // 0: none
    };
    const Case cases[] = {
        {10, 10, 1},   // 5 in the first window's units
        {150, 10, 2},  // 75: the second, under the same scale as the first
        {250, 10, 3},  // 125 scaled lies in neither scaled window; 250 in the unscaled third
        {500, 10, 4},  // 500 is past the third; 250 scaled lies in the fourth
        {1020, 10, 5}, // 20 after the shift
        {700, 10, 0},  // 350 scaled is past the fourth, -300 before the fifth
    };
    for (const Case& c : cases)
    {
        InputEvent& event = m_State->GetCurrentEvent();
        event.type = InputEvent::kMouseMove;
        event.mousePosition = Vector2f(c.x, c.y);
        event.delta = Vector2f(0.0F, 0.0F);
        m_State->m_ClipState.BeginOnGUI(event);
        const GUIWindow* found = Windows()->FindWindowUnderMouse(*m_State);
        EXPECT_EQ(c.window, found != nullptr ? found->m_ID : 0) << "the mouse at " << c.x << ", " << c.y;
        EXPECT_EQ(Vector2f(c.x, c.y), event.mousePosition) << "the event itself keeps its position";
        m_State->m_ClipState.EndOnGUI(event);
    }
}

TEST_F(GUIWindowsTest, MisplacedDeclarationsAndDragsAreRefusedWithTheirErrors)
{
    // The function runs after Pass has stored the result of Declare in m_Positions, so the
    // rectangle of the nested call is the last element.
    m_Bodies[1] = [this](GUIState& state, GUIWindow&)
    {
        GUIContent title;
        m_Positions.push_back(IMGUI::DoWindow(state, 5, Rectf(1, 2, 3, 4), reinterpret_cast<MonoObject*>(&m_Function),
                                              title, nullptr, nullptr, false, false));
    };
    m_Declared = {{1, Rectf(0, 0, 100, 100)}};
    Pass(InputEvent::kLayout, 0, 0);
    ExpectWindowRect(Rectf(0, 0, 0, 0), m_Positions.back(), "a window inside a window function");
    EXPECT_EQ(nullptr, Windows()->GetWindow(5));
    m_Bodies.clear();

    // Two kinds of refusal meet here: 3 is new and modal while 2 already is, and the second entry
    // for 1 asks an ordinary window to become modal. Unlike the nested call, which got zeros, 3
    // gets back the rectangle it passed.
    m_Declared = {{1, Rectf(0, 0, 100, 100)},
                  {2, Rectf(0, 0, 10, 10), true},
                  {3, Rectf(5, 6, 7, 8), true},
                  {1, Rectf(0, 0, 100, 100), true}};
    Pass(InputEvent::kLayout, 0, 0);
    ExpectWindowRect(Rectf(5, 6, 7, 8), m_Positions[2], "a second new modal window gets its own rectangle back");
    EXPECT_EQ(nullptr, Windows()->GetWindow(3));
    EXPECT_EQ(2, Windows()->m_ModalWindow->m_ID);
    EXPECT_NE(nullptr, Windows()->GetWindow(1)) << "an existing window asked to be modal stays as it was";
    EXPECT_EQ((std::vector<int>{1}), FrontToBack());

    IMGUI::DragWindow(*m_State, Rectf(0, 0, 10, 10));
    // The messages follow the order of the calls: the nested window, the two refused modal
    // requests, then the drag outside a window function.
    EXPECT_EQ("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI "
              "code path.\n"
              "You cannot show two modal windows at once\n"
              "Attempting to show modal windows at once; the newer windows will not be modal\n"
              "Dragwindow can only be called within a window callback\n",
              GUILogMessages(m_Log));
}

TEST_F(GUIWindowsTest, TheBoundsOfTheWindowsHoldEveryWindow)
{
    ExpectWindowRect(Rectf(0, 0, 0, 0), IMGUI::GetWindowsBounds(*m_State), "no window state");
    m_Declared = {{1, Rectf(10, 10, 50, 50)}, {2, Rectf(100, 20, 30, 30)}};
    Send(InputEvent::kLayout);
    // Window 1 spans 10 to 60 both ways, window 2 spans 100 to 130 across and 20 to 50 down;
    // together 10 to 130 by 10 to 60, so 120 by 50.
    ExpectWindowRect(Rectf(10, 10, 120, 50), IMGUI::GetWindowsBounds(*m_State), "two windows");
    // A window wholly at negative coordinates shows that the origin is not counted in: otherwise
    // the size would be 200 by 200.
    m_Declared = {{1, Rectf(-200, -200, 50, 50)}};
    Send(InputEvent::kLayout);
    ExpectWindowRect(Rectf(-200, -200, 50, 50), IMGUI::GetWindowsBounds(*m_State), "one window");
    m_Declared.clear();
    Send(InputEvent::kLayout);
    // A state without windows does not give the zero rectangle of a missing state but one with a
    // negative size, which callers have to allow for.
    ExpectWindowRect(Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX), IMGUI::GetWindowsBounds(*m_State), "none left");
}

TEST_F(GUIWindowsTest, RestackingAndFocusRulesForOrdinaryAndModalWindows)
{
    m_Declared = {{1, Rectf(0, 0, 10, 10)}, {2, Rectf(20, 0, 10, 10)}, {3, Rectf(40, 0, 10, 10)}};
    Send(InputEvent::kLayout);
    // From 1, 2, 3, sending 1 to the back gives 2, 3, 1, and bringing 3 to the front gives 3, 2,
    // 1. No window has the id 99, so that call changes nothing.
    IMGUI::BringWindowToBack(*m_State, 1);
    IMGUI::BringWindowToFront(*m_State, 3);
    IMGUI::BringWindowToFront(*m_State, 99);
    Send(InputEvent::kLayout);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), FrontToBack());

    m_Declared.push_back({4, Rectf(0, 50, 10, 10), true});
    Send(InputEvent::kLayout);
    IMGUI::FocusWindow(*m_State, 4);
    EXPECT_EQ(4, Windows()->m_FocusedWindow);
    IMGUI::FocusWindow(*m_State, -1);
    EXPECT_EQ(4, Windows()->m_FocusedWindow) << "a modal window cannot be unfocused";
    Send(InputEvent::kLayout);
    EXPECT_EQ(-1, Windows()->m_FocusedWindow) << "but loses the focus at the next layout pass";
}

TEST_F(GUIWindowsTest, AnExceptionTheScriptSideHandlesEndsTheWindowFunctionCleanly)
{
    // Static because the lambdas below capture nothing. A static is initialized only once per
    // process, so the count is also set to 0 by hand for repeated runs.
    static int handled = 0;
    handled = 0;
    int exception = 0;
    static MonoObject* s_Exception;
    s_Exception = reinterpret_cast<MonoObject*>(&exception);
    // The first callback ends every window function with the exception; the last one receives that
    // pointer and returns true to say it was handled, where the fixture's own returns false.
    IMGUI::SetGUIWindowCallbacks({[](GUIState&, GUIWindow&) { return s_Exception; }, &TestNativeStyle,
                                  [](MonoObject* e)
                                  {
                                      handled += e == s_Exception;
                                      return true;
                                  }});
    m_Declared = {{1, Rectf(0, 0, 10, 10)}};
    const int depth = m_State->m_OnGUIDepth;
    Send(InputEvent::kRepaint);
    EXPECT_EQ(2, handled) << "once in the layout pass, once in the repaint";
    // The nesting depth and the current window must be put back on the exception path too, or
    // later passes would seem to run inside a window function.
    EXPECT_EQ(depth, m_State->m_OnGUIDepth);
    EXPECT_EQ(nullptr, Windows()->m_CurrentWindow);
    EXPECT_EQ("", GUILogMessages(m_Log)) << "a handled exception is not logged";
}
