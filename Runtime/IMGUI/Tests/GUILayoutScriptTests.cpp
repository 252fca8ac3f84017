// A script's automatic layout on the real runtime: groups place their controls by the layout
// rules, the rectangles found in the layout pass are the ones the following events use, and
// unbalanced groups are reported once without harming the clip stack.
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/IMGUI/Tests/GUILogMessages.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Text/Font.h"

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
        ScriptingInvocation(FixtureClass("GUILayoutScript"), "Collect").Invoke<MonoObject*>();
        CleanupModule_IMGUI();
    }
    GameObject* Start(int mode)
    {
        SetMode(mode);
        GameObject* holder = MonoCreateGameObject("Holder");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *behaviour);
        behaviour->SetClass(FixtureClass("GUILayoutScript"));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        return holder;
    }
    int HeldWindowLayouts()
    {
        ScriptingInvocation held(FixtureClass("GUILayoutScript"), "HeldWindowLayouts");
        return held.Invoke<int>();
    }
    int HeldLayouts()
    {
        ScriptingInvocation held(FixtureClass("GUILayoutScript"), "HeldLayouts");
        return held.Invoke<int>();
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
    void Send(int type, float x, float y, float wheel = 0, uint16_t character = 0, int key = 0, int modifiers = 0)
    {
        InputEvent e;
        e.Init(0);
        e.type = type;
        e.modifiers = modifiers;
        e.character = character;
        e.keyCode = uint16_t(key);
        e.mousePosition = Vector2f(x, y);
        e.delta = Vector2f(0, wheel);
        GetGUIManagerPtr()->DoGUIEvent(e, type != InputEvent::kRepaint);
    }
    // A key pressed over the text field of mode 7, with its character for the printable ones.
    void Key(int key, int modifiers = 0)
    {
        const bool printable = key >= ' ' && key < 127 && (modifiers & (kControl | kCommand)) == 0;
        Send(InputEvent::kKeyDown, 50, 10, 0, printable ? uint16_t(key) : 0, key, modifiers);
    }
    void Type(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            Key(*c);
    }
    static constexpr int kShift = 1, kControl = 2, kCommand = 8;
    static constexpr int kLeft = 276, kRight = 275, kHome = 278, kEnd = 279, kBackspace = 8, kDelete = 127;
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

TEST_F(GUILayoutScriptTest, TheFieldsCursorMovesWithTheArrowsAndTypingReplacesTheSelection)
{
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    Type("abcd");
    Log();
    Key(kLeft);
    Key(kLeft);
    Key('X');
    EXPECT_EQ("[abXcd] changed;", Log()) << "two to the left of the end";
    Key(kLeft, kShift);
    Key(kLeft, kShift);
    Key('Y');
    EXPECT_EQ("[aYcd] changed;", Log()) << "Shift with the arrow selected bX";
    Key(kRight, kShift);
    Key(kRight, kShift);
    Key(kLeft);
    Key('Z');
    EXPECT_EQ("[aYZcd] changed;", Log()) << "an arrow without Shift goes to the selection's start, not one back";
    Key(kHome);
    Key(kDelete);
    Key(kEnd);
    Key(kBackspace);
    EXPECT_EQ("[YZcd] changed;[YZc] changed;", Log());
    Key(kLeft);
    Key(kHome, kShift);
    Key(kBackspace);
    EXPECT_EQ("[c] changed;", Log()) << "Backspace removes the selection, not the character before it";
    Key(kBackspace);
    Key(kLeft);
    Key(kHome);
    EXPECT_EQ("", Log()) << "nothing before the cursor: no change";
}

// Text laid out 10 points a character, with a default font for the styles.
class FixedPitchScope
{
public:
    explicit FixedPitchScope(bool wideBeyondASCII = false)
    {
        m_Text.wideBeyondASCII = wideBeyondASCII;
        TextRendering::SetITextRendering(&m_Text);
        m_Font = static_cast<TextRendering::Font*>(
            Object::Produce(TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Font->Reset();
        m_Font->GetImpl().m_LineSpacing = 20.0F;
        m_Font->GetImpl().m_FontSize = 16.0F;
        GUIStyle::SetDefaultFont(m_Font);
    }
    ~FixedPitchScope()
    {
        GUIStyle::SetDefaultFont(nullptr);
        DestroySingleObject(m_Font);
        TextRendering::SetITextRendering(nullptr);
    }

private:
    FixedPitchText m_Text;
    TextRendering::Font* m_Font = nullptr;
};

TEST_F(GUILayoutScriptTest, APressPutsTheCursorAtThePressedCharacterAndADragSelects)
{
    FixedPitchScope text;
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    Type("abcdef");
    Log();
    Click(23, 10);
    Key('X');
    EXPECT_EQ("[abXcdef] changed;", Log()) << "pressed in the third character's column";
    Send(InputEvent::kMouseDown, 11, 10);
    Send(InputEvent::kMouseDrag, 45, 12);
    Send(InputEvent::kMouseUp, 45, 12);
    Key('-');
    EXPECT_EQ("[a-def] changed;", Log()) << "dragged from index 1 to 4 selected bXc";
    Click(0, 10);
    Send(InputEvent::kMouseDown, 31, 10, 0, 0, 0, kShift);
    Send(InputEvent::kMouseUp, 31, 10, 0, 0, 0, kShift);
    Key(kBackspace);
    EXPECT_EQ("[ef] changed;", Log()) << "Shift with the press extended the selection from the cursor";
}

TEST_F(GUILayoutScriptTest, TextWiderThanTheFieldMovesLeftToKeepTheCursorInside)
{
    FixedPitchScope text;
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    Type("abcdefghijklmno");
    Log();
    // 150 points of text in a field 100 wide: with the cursor at the end the text is 51 to the left,
    // so a press 5 into the field is 56 into the text, in the sixth character.
    Click(5, 10);
    Key('X');
    EXPECT_EQ("[abcdeXfghijklmno] changed;", Log());
    Key(kHome);
    Key('Y');
    EXPECT_EQ("[YabcdeXfghijklmno] changed;", Log()) << "Home went to the start";
    Click(15, 10);
    Key('Z');
    EXPECT_EQ("[YZabcdeXfghijklmno] changed;", Log()) << "with the cursor at the start the text is back in place";
}

TEST_F(GUILayoutScriptTest, CopyCutAndPasteWithoutAClipboardShareTheFieldsOwnBuffer)
{
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    Type("hey");
    Log();
    Key('a', kControl);
    Key('c', kControl);
    EXPECT_EQ("", Log()) << "selecting and copying change nothing";
    Key(kEnd);
    Key('v', kControl);
    EXPECT_EQ("[heyhey] changed;", Log());
    Key(kLeft, kShift);
    Key('x', kCommand);
    Key(kHome);
    Key('v', kControl);
    EXPECT_EQ("[heyhe] changed;[yheyhe] changed;", Log()) << "the cut y is pasted at the start";
}

TEST_F(GUILayoutScriptTest, CopyAndPasteGoThroughThePlatformsClipboardOnOneLine)
{
    static std::string clipboard;
    clipboard = "one\ntwo";
    SetSystemCopyBufferFunctions({[] { return clipboard; }, [](const std::string& text) { clipboard = text; }});
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    Key('v', kControl);
    EXPECT_EQ("[onetwo] changed;", Log()) << "the line break is left out";
    Key(kLeft, kShift);
    Key(kLeft, kShift);
    Key('c', kControl);
    EXPECT_EQ("wo", clipboard);
    SetSystemCopyBufferFunctions({});
}

TEST_F(GUILayoutScriptTest, AScrollViewShowsItsContentsMovedByTheWheelUpToTheirEnd)
{
    Start(5);
    Send(InputEvent::kRepaint, 0, 0);
    // Five buttons of 20 with four gaps make 116 points, more than the view's 60: the vertical bar
    // takes 15 of the view's width and the contents the rest.
    EXPECT_EQ("P0=0,0,85,20;P1=0,24,85,20;P2=0,48,85,20;P3=0,72,85,20;P4=0,96,85,20;", Log());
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

TEST_F(GUILayoutScriptTest, TheVerticalBarPagesOnItsTrackAndItsThumbDragsTheContents)
{
    Start(10);
    Send(InputEvent::kRepaint, 0, 0);
    // Ten rows of 20 with nine gaps: 236 points in a view of 60, so the bar (x 85 to 100) has a thumb
    // 60 * 60 / 236 long at its top and the contents scroll up to 176.
    Click(92, 50);
    EXPECT_EQ("scroll=0,60;", Log()) << "a press below the thumb moves one page down";
    Click(92, 55);
    Click(92, 59);
    EXPECT_EQ("scroll=0,120;scroll=0,176;", Log()) << "the last page stops at the contents' end";
    Click(92, 59);
    EXPECT_EQ("", Log()) << "the thumb is at the bottom now: a press on it moves nothing";
    Click(92, 2);
    EXPECT_EQ("scroll=0,116;", Log()) << "a press above the thumb moves one page up";

    const float thumb = 60.0f * 60.0f / 236.0f, travel = 60 - thumb;
    Click(92, 2);
    Click(92, 2);
    EXPECT_EQ("scroll=0,56;scroll=0,0;", Log());
    Send(InputEvent::kMouseDown, 92, 5);
    Send(InputEvent::kMouseDrag, 92, 5 + travel / 2);
    EXPECT_EQ("scroll=0,88;", Log()) << "half the thumb's travel is half of 176";
    Send(InputEvent::kMouseDrag, 300, 500);
    EXPECT_EQ("scroll=0,176;", Log()) << "a drag past the track's end, and off the bar, holds at the end";
    Send(InputEvent::kMouseUp, 300, 500);
    Send(InputEvent::kMouseDrag, 92, 5);
    EXPECT_EQ("", Log()) << "released: a drag no longer moves the thumb";
    Send(InputEvent::kScrollWheel, 92, 30, -2);
    EXPECT_EQ("scroll=0,136;", Log()) << "the wheel over the bar scrolls too";
}

TEST_F(GUILayoutScriptTest, ContentsWiderThanTheViewGetAHorizontalBarAndNoVerticalOne)
{
    Start(11);
    Send(InputEvent::kRepaint, 0, 0);
    EXPECT_EQ("W=0,0,150,20;", Log()) << "the contents keep their least width";
    Click(95, 30);
    EXPECT_EQ("", Log()) << "no vertical bar: the contents fit the height left by the horizontal bar";
    Click(90, 52);
    EXPECT_EQ("scroll=50,0;", Log()) << "a press right of the thumb pages right, up to 150 - 100";
    Click(5, 10);
    EXPECT_EQ("W clicked;", Log());
}

TEST_F(GUILayoutScriptTest, APlacedScrollViewShowsItsViewRectangleThroughItsPositionAndPagesWithItsBars)
{
    LogCapture log;
    Start(12);
    Send(InputEvent::kRepaint, 0, 0);
    // A view of 200 x 120 through 100 x 60 at (10, 10): both bars, 85 x 45 shown.
    Click(90, 62);
    EXPECT_EQ("scroll=85,0;", Log()) << "right of the horizontal bar's thumb: a page right";
    Click(100, 50);
    EXPECT_EQ("scroll=85,45;", Log()) << "below the vertical bar's thumb: a page down";
    Click(10 + 100 - 85 + 1, 10 + 50 - 45 + 1);
    EXPECT_EQ("V clicked;", Log()) << "the button at (100, 50) of the view shows moved by the scroll";
    EXPECT_EQ(0U, Count(GUILogMessages(log), "GUIClip")) << "the second end, with no view open, popped nothing";
}

// A style's huge paddings and overflows from a script overflowed the int sums of its measuring and
// drawing (undefined behaviour, seen by the sanitizer build); sizes, margins and scroll values that
// are not numbers or infinite reached the layout's rectangles.
TEST_F(GUILayoutScriptTest, HostileSizesMarginsAndScrollValuesKeepEveryRectangleAndValueFinite)
{
    LogCapture log;
    Start(13);
    for (int frame = 0; frame < 2; ++frame)
    {
        Send(InputEvent::kRepaint, 0, 0);
        Click(5, 5);
        Send(InputEvent::kMouseDrag, 300, 300);
        Send(InputEvent::kScrollWheel, 5, 150, 1e30F);
    }
    // A reversed range shows its start; a negative visible size counts as none.
    EXPECT_EQ("reversed=100;negative=100;nanRect=20;reversed=100;negative=100;nanRect=20;", Log());
    const std::string messages = GUILogMessages(log);
    EXPECT_EQ(0U, Count(messages, "Exception")) << messages;
    EXPECT_EQ(0U, Count(messages, "GUI Error")) << messages;
}

TEST_F(GUILayoutScriptTest, ControlsTakeTheirStylesFromTheScriptsSkin)
{
    Start(14);
    Send(InputEvent::kRepaint, 0, 0);
    // The skin's button is 70 x 30 with a top margin of 6, its text field 50 x 18.
    EXPECT_EQ("S=0,6,70,30;T=0,40,50,18;", Log());
    Click(69, 35);
    EXPECT_EQ("S clicked;", Log());
}

TEST_F(GUILayoutScriptTest, NeighboursAreApartByTheLargerOfTheirFacingMarginsAndAtLeastFourPoints)
{
    Start(8);
    Send(InputEvent::kRepaint, 0, 0);
    // M1's margins are left 3, right 5, top 10, bottom 6; the others have none. The row starts 4
    // below M2, H1 sits 4 right of H0 (its left margin 3 is less) and 10 below the row's top, which
    // makes the row 10 + 20 + 6 high.
    EXPECT_EQ("M0=0,0,200,20;M1=3,30,192,20;M2=0,56,200,20;H0=0,80,30,20;H1=34,90,30,20;", Log());
    Click(1, 35);
    EXPECT_EQ("", Log()) << "left of M1's margin";
    Click(194, 49);
    EXPECT_EQ("M1 clicked;", Log());
}

TEST_F(GUILayoutScriptTest, AGroupWithAStyleKeepsItsPaddingFreeAroundItsItems)
{
    Start(9);
    Send(InputEvent::kRepaint, 0, 0);
    // Padding left 6, right 4, top 8, bottom 2.
    EXPECT_EQ("Q=6,8,90,20;G=0,0,100,30;", Log());
    Click(3, 15);
    EXPECT_EQ("", Log()) << "the padding is the group's, not the button's";
    Click(7, 9);
    EXPECT_EQ("Q clicked;", Log());
}

// A script's layout was held for as long as the process ran, after the script was gone: scripts made
// and destroyed one after another grew the layouts held without end.
TEST_F(GUILayoutScriptTest, TheLayoutsOfDestroyedScriptsAreLetGo)
{
    for (int i = 0; i < 300; ++i)
    {
        GameObject* holder = Start(0);
        Send(InputEvent::kRepaint, 0, 0);
        DestroyObjectHighLevel(holder);
        Send(InputEvent::kRepaint, 0, 0);
    }
    const int held = HeldLayouts();
    EXPECT_GE(held, 0);
    EXPECT_LE(held, 100) << "of 300 scripts, each gone before the next came";
    GameObject* holder = Start(0);
    Send(InputEvent::kRepaint, 0, 0);
    EXPECT_EQ("A=0,0,200,20;B=0,24,200,20;C=0,48,200,20;", Log()) << "a new script still lays out";
    DestroyObjectHighLevel(holder);
}

// A window's layout was held for as long as the process ran, after the engine had destroyed the
// window: a script declaring windows under ever new identifiers grew the layouts held without end.
TEST_F(GUILayoutScriptTest, TheLayoutsOfDestroyedWindowsAreLetGo)
{
    GameObject* holder = Start(15);
    for (int i = 0; i < 300; ++i)
        Send(InputEvent::kRepaint, 0, 0);
    const int held = HeldWindowLayouts();
    EXPECT_GE(held, 1);
    EXPECT_LE(held, 100) << "of 300 windows, each undeclared in the layout pass after its own";
    Log();
    Send(InputEvent::kRepaint, 0, 0);
    EXPECT_EQ("W=0,24,120,20;", Log()) << "the window declared now still lays out";
    DestroyObjectHighLevel(holder);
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

namespace
{
// The real-time clock the cursor's blinking reads, stood in for; and every mark drawn.
double s_BlinkClockNow = 0.0;
double BlinkClockNow()
{
    return s_BlinkClockNow;
}
struct BlinkDrawnMark
{
    Rectf rect;
    ColorRGBA32 color;
};
std::vector<BlinkDrawnMark> s_BlinkDrawn;
void RecordBlinkDrawn(const Rectf& rect, Texture*, const RectOffset&, ColorRGBA32 color)
{
    s_BlinkDrawn.push_back({rect, color});
}

// A time manager on the stand-in clock, and the drawing recorded, for one test.
class BlinkClockScope
{
public:
    BlinkClockScope()
    {
        s_BlinkClockNow = 50.0;
        TimeManager::SetRealTimeFunctions(&BlinkClockNow, nullptr);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        GUIStyle::SetDrawTextureFunction(&RecordBlinkDrawn);
    }
    ~BlinkClockScope()
    {
        GUIStyle::SetDrawTextureFunction(nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        TimeManager::SetRealTimeFunctions(nullptr, nullptr);
    }

private:
    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(GUILayoutScriptTest, TheFieldsCursorBlinksTwiceASecondFromItsLastRestartWhileTheSelectionStays)
{
    FixedPitchScope text;
    BlinkClockScope clock;
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    Type("ab");
    Log();
    GUIManager::ResetCursorFlash(0);
    // The marks one pixel wide (the cursor) and the wider ones (a selection) of a repaint at a time
    // after the restart, by their alpha.
    const auto repaintAt = [&](double after, std::vector<int>& cursors, std::vector<int>& selections)
    {
        s_BlinkClockNow = 50.0 + after;
        s_BlinkDrawn.clear();
        cursors.clear();
        selections.clear();
        Send(InputEvent::kRepaint, 50, 10);
        for (const BlinkDrawnMark& mark : s_BlinkDrawn)
            if (mark.rect.width == 1.0F)
                cursors.push_back(mark.color.a);
            else if (mark.rect.width == 11.0F && mark.rect.height == 20.0F)
                selections.push_back(mark.color.a);
    };
    // Two blinks a second: shown for the first quarter second of each half, hidden for the second.
    const struct
    {
        double after;
        int alpha;
    } kPhases[] = {{0.0, 255}, {0.2, 255}, {0.3, 0}, {0.45, 0}, {0.55, 255}, {0.8, 0}, {1.1, 255}, {7.35, 0}};
    std::vector<int> cursors, selections;
    for (const auto& phase : kPhases)
    {
        repaintAt(phase.after, cursors, selections);
        EXPECT_EQ(std::vector<int>{phase.alpha}, cursors) << phase.after << " s after the restart";
        EXPECT_TRUE(selections.empty());
    }
    // A key restarts the blinking: at what was the hidden half, the cursor shows at once.
    s_BlinkClockNow = 50.3;
    InputEvent key;
    key.Init(0);
    key.type = InputEvent::kKeyDown;
    GUIManager::ProcessEventForCursorFlash(key);
    repaintAt(0.3, cursors, selections);
    EXPECT_EQ(std::vector<int>{255}, cursors) << "just after a key";
    repaintAt(0.6, cursors, selections);
    EXPECT_EQ(std::vector<int>{0}, cursors) << "a quarter second after the key";
    // A selection is drawn in every phase and no cursor with it.
    Key(kLeft, kShift);
    for (double after : {0.3, 0.6})
    {
        repaintAt(after, cursors, selections);
        EXPECT_TRUE(cursors.empty()) << after;
        ASSERT_EQ(1U, selections.size()) << after;
        EXPECT_EQ(166, selections[0]) << after << ": the selection's own colour";
    }
}

// Both sides count the text in UTF-16 code units: the managed editor's cursor and selection, and
// the native layout that places the cursor, measures the text and finds the character under a
// press. Characters of two and three bytes in UTF-8 take one unit each, laid out 20 points wide
// (ASCII 10), so a count of anything else puts the cursor and the presses elsewhere.
TEST_F(GUILayoutScriptTest, TextBeyondASCIIIsEditedAndPlacedByCharactersOnBothSides)
{
    FixedPitchScope text(true);
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    for (char16_t c : std::u16string(u"a\u00e9\u65e5b\u00fc\u20accd\u00e9fghijk"))
        Send(InputEvent::kKeyDown, 50, 10, 0, uint16_t(c));
    EXPECT_EQ(15U, Count(Log(), "changed;")) << "a change a character";
    // 200 points of text in a field 100 wide, the cursor at the end: the text is 101 to the left, so
    // a press 5 into the field is 106 into the text, in the seventh character (c, at 100 to 110).
    Click(5, 10);
    Key('X');
    EXPECT_EQ("[a\u00e9\u65e5b\u00fc\u20acXcd\u00e9fghijk] changed;", Log());
    Key(kLeft);
    Key(kLeft);
    Key(kLeft, kShift);
    Key(kLeft, kShift);
    Key(kBackspace);
    EXPECT_EQ("[a\u00e9\u65e5\u20acXcd\u00e9fghijk] changed;", Log()) << "two left, two selected: b\u00fc removed";
    Key(kRight, kShift);
    Key('-');
    EXPECT_EQ("[a\u00e9\u65e5-Xcd\u00e9fghijk] changed;", Log()) << "the selection took \u20ac whole";
    Key(kHome);
    Key(kDelete);
    Key(kEnd);
    Key(kBackspace);
    EXPECT_EQ("[\u00e9\u65e5-Xcd\u00e9fghijk] changed;[\u00e9\u65e5-Xcd\u00e9fghij] changed;", Log());
    Key(kHome);
    Click(25, 10);
    Key('Y');
    EXPECT_EQ("[\u00e9Y\u65e5-Xcd\u00e9fghij] changed;", Log())
        << "with the cursor at the start the text is in place: 25 points in is the second character";
}

// A character past the basic plane arrives as two character events (its surrogate pair), goes in
// whole with the second, and is one character to the field from then on: the arrows step over both units, Backspace and Delete
// remove both, a selection of one step holds both, and a press on its second half lands before it.
// Each surrogate unit is laid out 20 points wide, so the pair takes 40.
TEST_F(GUILayoutScriptTest, ACharacterBeyondTheBasicPlaneIsMovedOverAndDeletedWhole)
{
    FixedPitchScope text(true);
    Start(7);
    Send(InputEvent::kRepaint, 0, 0);
    Click(50, 10);
    const auto typeUnits = [&](const std::u16string& units)
    {
        for (char16_t c : units)
            Send(InputEvent::kKeyDown, 50, 10, 0, uint16_t(c));
    };
    const std::string grin = "\xF0\x9F\x98\x80";
    typeUnits(u"a\U0001F600b");
    const std::string typed = Log();
    EXPECT_EQ("[a] changed;[a" + grin + "] changed;[a" + grin + "b] changed;", typed)
        << "a change a character, the pair's with its second unit";
    // Two steps left from the end: past b, then past the whole pair.
    Key(kLeft);
    Key(kLeft);
    Key('X');
    EXPECT_EQ("[aX" + grin + "b] changed;", Log()) << "the cursor stood before the pair";
    Key(kDelete);
    EXPECT_EQ("[aXb] changed;", Log()) << "Delete removed both units";
    typeUnits(u"\U0001D11E");
    Log();
    Key(kBackspace);
    EXPECT_EQ("[aXb] changed;", Log()) << "Backspace removed both units";
    typeUnits(u"\U0001D11E");
    Key(kEnd);
    Log();
    // Left past b; Shift+Left selects the pair, Shift+Right steps back over it, and again.
    Key(kLeft);
    Key(kLeft, kShift);
    Key(kRight, kShift);
    Key(kLeft, kShift);
    Key('-');
    EXPECT_EQ("[aX-b] changed;", Log()) << "the selection took the pair whole";
    // At the start the pair spans 0 to 40: a press at 30 is on its low unit and puts the cursor
    // before the pair, not between its units.
    Key(kHome);
    typeUnits(u"\U0001F600");
    Log();
    Key(kEnd);
    Click(30, 10);
    Key('Y');
    EXPECT_EQ("[Y" + grin + "aX-b] changed;", Log()) << "a press on the second half: before the pair";
}
