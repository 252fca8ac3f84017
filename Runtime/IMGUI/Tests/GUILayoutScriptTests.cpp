// A script's automatic layout on the real runtime: groups place their controls by the layout
// rules, the rectangles found in the layout pass are the ones the following events use, and
// unbalanced groups are reported once without harming the clip stack.
#include <string>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"

namespace
{
const char* const kMismatch = "GUI Error: Invalid GUILayout state. Verify that all layout Begin/End calls match.";

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class GUILayoutScriptTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        SetIsWorldPlaying(true);
        RegisterModuleICalls_IMGUI();
        InitializeModule_IMGUI();
    }
    void TearDown() override
    {
        SetMode(0);
        CleanupModule_IMGUI();
    }
    void Start(int mode)
    {
        SetMode(mode);
        GameObject* holder = MonoCreateGameObject("Holder");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *behaviour);
        behaviour->SetClass(FixtureClass("GUILayoutScript"));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void SetMode(int mode)
    {
        ScriptingInvocation set(FixtureClass("GUILayoutScript"), "Mode");
        set.AddInt(mode);
        set.Invoke<MonoObject*>();
    }
    std::string Log()
    {
        ScriptingInvocation take(FixtureClass("GUILayoutScript"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }
    void Send(int type, float x, float y, float wheel = 0, uint16_t character = 0, int key = 0)
    {
        InputEvent e;
        e.Init(0);
        e.type = type;
        e.character = character;
        e.keyCode = uint16_t(key);
        e.mousePosition = Vector2f(x, y);
        e.delta = Vector2f(0, wheel);
        GetGUIManagerPtr()->DoGUIEvent(e, type != InputEvent::kRepaint);
    }
    void Click(float x, float y)
    {
        Send(InputEvent::kMouseDown, x, y);
        Send(InputEvent::kMouseUp, x, y);
    }
    // Three frames of a repaint and a click: one message in all, and nothing from the clip stack's
    // own checks at the end of each script's call (a style without its font may log its own miss).
    void ExpectReportedOnce(int mode)
    {
        LogCapture log;
        Start(mode);
        for (int frame = 0; frame < 3; ++frame)
        {
            Send(InputEvent::kRepaint, 0, 0);
            Click(5, 5);
        }
        const std::string messages = GUILogMessages(log);
        EXPECT_EQ(1U, Count(messages, kMismatch)) << messages;
        EXPECT_EQ(1U, Count(messages, "GUI Error")) << "the clip stack's own checks stay silent:\n" << messages;
        EXPECT_EQ(0U, Count(messages, "GUIClip")) << messages;
        if (mode == 3)
        {
            EXPECT_NE(std::string::npos, Log().find("E=0,0,40,20;")) << "the control before the stray end is placed";
        }
    }
};
} // namespace

TEST_F(GUILayoutScriptTest, AVerticalGroupStacksItsButtonsAtTheGroupsWidthAndAClickFindsTheLaidOutButton)
{
    Start(0);
    Send(InputEvent::kRepaint, 0, 0);
    // In the area's own coordinates: the full width of 200, each 20 high, four points apart.
    EXPECT_EQ("A=0,0,200,20;B=0,24,200,20;C=0,48,200,20;", Log());
    Click(15, 10 + 24 + 5);
    EXPECT_EQ("B clicked;", Log());
    Click(15, 10 + 44 + 2);
    EXPECT_EQ("", Log()) << "the gap between B and C holds no button";
    Click(209, 10 + 48 + 19);
    EXPECT_EQ("C clicked;", Log()) << "the area's right and bottom pixels are the button's";
}

TEST_F(GUILayoutScriptTest, AFlexibleSpacePushesTheLastControlOfARowToTheRightEdge)
{
    Start(1);
    Send(InputEvent::kRepaint, 0, 0);
    // The row of the area's width 300: L at the left, R ending at 300; a fixed space of 10 below the
    // row keeps S apart by 4 + 10 + 4.
    EXPECT_EQ("L=0,0,50,20;R=240,0,60,20;S=0,38,30,20;", Log());
    Click(299, 5);
    EXPECT_EQ("R clicked;", Log());
}

TEST_F(GUILayoutScriptTest, ALaidOutToggleFlipsWhenClickedWhereTheLayoutPutIt)
{
    Start(6);
    Send(InputEvent::kRepaint, 0, 0);
    EXPECT_EQ("label=0,0,150,16;toggle=0,20,80,18;", Log());
    Click(20 + 90, 20 + 25);
    EXPECT_EQ("", Log()) << "right of the toggle's fixed width";
    Click(20 + 79, 20 + 37);
    EXPECT_EQ("flag True;", Log());
    Click(20 + 1, 20 + 21);
    EXPECT_EQ("flag False;", Log());
}

TEST_F(GUILayoutScriptTest, ALaidOutTextFieldTakesKeysOnlyWhileFocused)
{
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Send(InputEvent::kKeyDown, 0, 0, 0, 'x');
    EXPECT_EQ("", Log()) << "no focus before a press inside";
    Click(50, 10);
    for (uint16_t c : {'h', 'i'})
        Send(InputEvent::kKeyDown, 50, 10, 0, c);
    Send(InputEvent::kKeyDown, 50, 10, 0, 0, 8);
    Send(InputEvent::kKeyDown, 50, 10, 0, '!');
    EXPECT_EQ("[h] changed;[hi] changed;[h] changed;[h!] changed;", Log());
    Click(150, 10);
    Send(InputEvent::kKeyDown, 0, 0, 0, 'y');
    EXPECT_EQ("", Log()) << "a press right of the field's width gave its focus up";
}

TEST_F(GUILayoutScriptTest, AScrollViewShowsItsContentsMovedByTheWheelUpToTheirEnd)
{
    Start(5);
    Send(InputEvent::kRepaint, 0, 0);
    // The contents take the view's width; five buttons of 20 with four gaps make 116 points.
    EXPECT_EQ("P0=0,0,100,20;P1=0,24,100,20;P2=0,48,100,20;P3=0,72,100,20;P4=0,96,100,20;", Log());
    Click(5, 30);
    EXPECT_EQ("P1 clicked;", Log());
    Send(InputEvent::kScrollWheel, 50, 30, 1);
    EXPECT_EQ("scroll=0,20;", Log());
    Click(5, 30);
    EXPECT_EQ("P2 clicked;", Log()) << "the contents moved up by 20";
    Send(InputEvent::kScrollWheel, 150, 30, 1);
    EXPECT_EQ("", Log()) << "the wheel outside the view scrolls nothing";
    for (int i = 0; i < 5; ++i)
        Send(InputEvent::kScrollWheel, 50, 30, 1);
    EXPECT_EQ("scroll=0,40;scroll=0,56;", Log()) << "no further than the contents' bottom, 116 - 60";
    Click(5, 59);
    EXPECT_EQ("P4 clicked;", Log());
}

TEST_F(GUILayoutScriptTest, AWindowsFunctionIsLaidOutInTheWindowsOwnCoordinates)
{
    Start(4);
    Send(InputEvent::kRepaint, 0, 0);
    EXPECT_EQ("W=0,24,120,20;", Log());
    Click(100 + 60, 100 + 24 + 10);
    EXPECT_EQ("W clicked;", Log());
}

// Each form of imbalance on a fresh script: an area and a group left open (their clip popped for the
// script), and an end with nothing open.
TEST_F(GUILayoutScriptTest, UnbalancedGroupsAreReportedOnceAndLeaveTheClipStackBalanced)
{
    ExpectReportedOnce(2);
}

TEST_F(GUILayoutScriptTest, AnEndWithNothingOpenIsReportedOnceAndTheRestStillLaysOut)
{
    ExpectReportedOnce(3);
}
