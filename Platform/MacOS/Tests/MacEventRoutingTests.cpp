#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class MacEventRouting : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        gIsConfiguring = false;
        RuntimeStartupTest::TearDown();
    }
    static void Reset()
    {
        InputManager& input = GetInputManager();
        input.ResetInputAxes();
        input.m_InputString.clear();
        input.SetTextFieldInput(false);
        input.SetEatKeyPressOnTextFieldFocus(true);
        GetGUIEventManager().ClearEvents();
    }
    StandInMacPlatform m_Platform;
};

MacEvent Event(MacEventType type, int button = 0)
{
    MacEvent event;
    event.type = type;
    event.buttonNumber = button;
    return event;
}

MacEvent Key(MacEventType type, uint16_t keyCode, std::u16string characters, uint32_t flags = 0)
{
    MacEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.characters = std::move(characters);
    event.modifierFlags = flags;
    return event;
}

TEST_F(MacEventRouting, EventsReachTheEngineAsTheStateAllows)
{
    enum State
    {
        kBeforeStart,
        kConfiguring,
        kStarted,
        kTextField,      // a focused text field that eats key presses
        kTextFieldKeeps, // a focused text field that leaves them
    };
    struct Case
    {
        const char* name;
        State state;
        MacEvent event;
        bool consumed;
        int key;   // the engine key looked at (0: none)
        bool down; // its state afterwards
        int queued; // GUI events: a key-down with a character is a key event and a character event
        std::string typed;
    };
    MacEvent otherWindowDown = Event(MacEventType::kRightMouseDown, 1);
    otherWindowDown.inPlayerWindow = false;
    MacEvent otherWindowKey = Key(MacEventType::kKeyDown, 0x00, u"a");
    otherWindowKey.inPlayerWindow = false;
    const Case cases[] = {
        {"configuring mouse-down", kConfiguring, Event(MacEventType::kLeftMouseDown), false, 323, true, 0, ""},
        {"configuring key-down", kConfiguring, Key(MacEventType::kKeyDown, 0x00, u"a"), false, 'a', false, 0, ""},
        {"before start", kBeforeStart, Event(MacEventType::kRightMouseDown, 1), false, 324, false, 0, ""},
        {"mouse-down", kStarted, Event(MacEventType::kOtherMouseDown, 2), false, 325, true, 1, ""},
        {"mouse-down elsewhere", kStarted, otherWindowDown, false, 324, false, 1, ""},
        {"key-down", kStarted, Key(MacEventType::kKeyDown, 0x00, u"a"), true, 'a', true, 2, "a"},
        {"key-down elsewhere", kStarted, otherWindowKey, true, 'a', true, 2, ""},
        {"return typed", kStarted, Key(MacEventType::kKeyDown, 0x24, u"\r"), true, 0, false, 2, "\n"},
        {"delete typed", kStarted, Key(MacEventType::kKeyDown, 0x33, u"\x7f"), true, 0, false, 2, "\b"},
        {"e acute typed", kStarted, Key(MacEventType::kKeyDown, 0x0E, u"\u00e9"), true, 0, false, 2, "\xc3\xa9"},
        {"key-up", kStarted, Key(MacEventType::kKeyUp, 0x00, u"a"), false, 'a', false, 1, ""},
        {"Command+C in the game", kStarted, Key(MacEventType::kKeyDown, 0x08, u"c", kMacCommandFlag), false, 'c',
         true, 0, ""},
        {"Command+C in a text field", kTextFieldKeeps, Key(MacEventType::kKeyDown, 0x08, u"c", kMacCommandFlag),
         true, 'c', true, 1, "c"},
        {"Command+X in a text field", kTextFieldKeeps, Key(MacEventType::kKeyDown, 0x07, u"x", kMacCommandFlag),
         false, 'x', true, 0, ""},
        {"eaten key-down", kTextField, Key(MacEventType::kKeyDown, 0x00, u"a"), true, 'a', false, 2, "a"},
        // A modifier change has no GUI event of its own (it converts to an ignored one).
        {"eaten modifiers", kTextField, Key(MacEventType::kFlagsChanged, 0, u"", kMacShiftFlag), false, 304, false,
         0, ""},
        {"modifiers", kStarted, Key(MacEventType::kFlagsChanged, 0, u"", kMacShiftFlag), false, 304, true, 0, ""},
        {"other", kStarted, Event(MacEventType::kOther), false, 0, false, 0, ""},
    };
    for (const Case& c : cases)
    {
        Reset();
        PlayerAppDelegate delegate;
        if (c.state != kBeforeStart && c.state != kConfiguring)
            delegate.MarkStarted();
        gIsConfiguring = c.state == kConfiguring;
        GetInputManager().SetTextFieldInput(c.state == kTextField || c.state == kTextFieldKeeps);
        GetInputManager().SetEatKeyPressOnTextFieldFocus(c.state == kTextField);
        // The keyboard holds the modifiers the event was made with.
        m_Platform.currentModifierFlags = c.event.modifierFlags;
        EXPECT_EQ(c.consumed, delegate.DidSendEvent(c.event)) << c.name;
        if (c.key != 0)
        {
            EXPECT_EQ(c.down, GetInputManager().GetKey(c.key)) << c.name;
        }
        EXPECT_EQ(c.queued, GetGUIEventManager().GetEventCount()) << c.name;
        EXPECT_EQ(c.typed, GetInputManager().m_InputString) << c.name;
        gIsConfiguring = false;
    }
}

TEST_F(MacEventRouting, MotionAndScrollAccumulateAndQueueTheirEvents)
{
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    MacEvent move = Event(MacEventType::kLeftMouseDragged);
    move.deltaX = 3;
    move.deltaY = 2;
    move.modifierFlags = kMacShiftFlag | kMacCommandFlag;
    m_Platform.currentModifierFlags = move.modifierFlags;
    EXPECT_FALSE(delegate.DidSendEvent(move));
    EXPECT_FALSE(delegate.DidSendEvent(move));
    MacEvent scroll = Event(MacEventType::kScrollWheel);
    scroll.deltaY = -1.5;
    EXPECT_FALSE(delegate.DidSendEvent(scroll));
    // The motion waits for the tick, a quarter of each event's.
    EXPECT_EQ(Vector2f(0, 0), GetInputManager().m_MouseDelta);
    InputReadMouseState(m_Platform);
    EXPECT_EQ(Vector2f(1.5f, -1.0f), GetInputManager().m_MouseDelta);
    EXPECT_EQ(Vector2f(0, -1.5f), GetInputManager().m_MouseScrollDelta);
    ASSERT_EQ(3, GetGUIEventManager().GetEventCount());
    EXPECT_EQ(InputEvent::kMouseDrag, GetGUIEventManager().GetEventAtIndex(0).type);
    EXPECT_EQ(InputEvent::kShift | InputEvent::kCommand, GetGUIEventManager().GetEventAtIndex(0).modifiers);
    EXPECT_EQ(InputEvent::kScrollWheel, GetGUIEventManager().GetEventAtIndex(2).type);
}

TEST_F(MacEventRouting, OnlyCommandKeyUpsOfTheKeyPlayerWindowAreCaptured)
{
    PlayerAppDelegate delegate;
    const MacEvent commandUp = Key(MacEventType::kKeyUp, 0x0C, u"q", kMacCommandFlag);
    EXPECT_FALSE(delegate.ShouldCaptureEvent(commandUp)); // before start
    delegate.MarkStarted();
    EXPECT_TRUE(delegate.ShouldCaptureEvent(commandUp));
    EXPECT_FALSE(delegate.ShouldCaptureEvent(Key(MacEventType::kKeyUp, 0x0C, u"q")));
    EXPECT_FALSE(delegate.ShouldCaptureEvent(Key(MacEventType::kKeyDown, 0x0C, u"q", kMacCommandFlag)));
    m_Platform.playerWindowKey = false;
    EXPECT_FALSE(delegate.ShouldCaptureEvent(commandUp));
}

// The GUI events queued so far as (type, key, character).
std::vector<std::tuple<int, int, int>> QueuedKeys()
{
    std::vector<std::tuple<int, int, int>> keys;
    for (int i = 0; i < GetGUIEventManager().GetEventCount(); ++i)
    {
        const InputEvent& event = GetGUIEventManager().GetEventAtIndex(i);
        keys.emplace_back(int(event.type), int(event.keyCode), int(event.character));
    }
    return keys;
}

TEST_F(MacEventRouting, ThePlayerViewSplitsPressesAndKeepsCompositionsFromTheGame)
{
    const int down = InputEvent::kKeyDown;
    UnicodeInputView view;
    // Without the system's text input: a key event, then a character event; a key-up has no character.
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x00, u"a"));
    view.KeyUpImpl(Key(MacEventType::kKeyUp, 0x00, u"a"));
    std::vector<std::tuple<int, int, int>> expected = {{down, 'a', 0}, {down, 0, 'a'}, {InputEvent::kKeyUp, 'a', 0}};
    EXPECT_EQ(expected, QueuedKeys());

    // An input method: the first press composes, backspace edits the composition, return commits it.
    Reset();
    GetInputManager().m_IMECompositionMode = 1;
    std::function<void(UnicodeInputView&)> system;
    view.interpretKeyEvents = [&](UnicodeInputView& target, const MacEvent&) { system(target); };
    system = [](UnicodeInputView& target) { target.SetMarkedText(u"ni"); };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x2D, u"n"));
    EXPECT_EQ("ni", GetInputManager().m_CompositionString);
    EXPECT_TRUE(view.HasMarkedText());
    system = [](UnicodeInputView& target) { target.SetMarkedText(u"n"); };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x33, u"\x7f"));
    EXPECT_EQ("n", GetInputManager().m_CompositionString);
    system = [](UnicodeInputView& target) { target.InsertText(u"\u4f60"); };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x24, u"\r"));
    EXPECT_EQ("", GetInputManager().m_CompositionString);
    // The composing presses reach the game as keys only (the backspace that edited the
    // composition as no key at all); the commit as its key and then its text.
    expected = {{down, 'n', 0}, {down, 0, 0}, {down, 13, 0}, {down, 0, 0x4f60}};
    EXPECT_EQ(expected, QueuedKeys());

    // A command the system does not turn into text (escape) is the game's, and commits nothing.
    Reset();
    system = [](UnicodeInputView& target) { target.DoCommandBySelector(); };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x35, u"\x1b"));
    expected = {{down, 27, 0}, {down, 0, 27}};
    EXPECT_EQ(expected, QueuedKeys());
    GetInputManager().m_IMECompositionMode = 0;
}
TEST_F(MacEventRouting, ResponderChangesCommitTheCompositionAndTheCandidateWindowFollowsTheCursor)
{
    const int down = InputEvent::kKeyDown;
    UnicodeInputView view;
    GetInputManager().SetTextFieldInput(true);
    EXPECT_TRUE(view.BecomeFirstResponder());
    EXPECT_FALSE(GetInputManager().GetTextFieldInput());

    // Losing first responder or key status commits what was composed, as typed text after the key
    // of the press that was being handled (none here).
    for (bool resign : {true, false})
    {
        Reset();
        view.SetMarkedText(u"ab");
        if (resign)
        {
            EXPECT_TRUE(view.ResignFirstResponder());
        }
        else
        {
            view.WindowDidResignKey();
        }
        const std::vector<std::tuple<int, int, int>> expected = {{down, 0, 0}, {down, 0, 'a'}, {down, 0, 'b'}};
        EXPECT_EQ(expected, QueuedKeys()) << resign;
        EXPECT_FALSE(view.HasMarkedText());
        // Nothing composed: nothing to commit.
        Reset();
        view.WindowDidResignKey();
        EXPECT_TRUE(QueuedKeys().empty());
    }

    // The cursor (30, 40) from the top left of a 300-point view at (5, 7) in a window at (100, 200).
    GetInputManager().m_CompositionCursorPos = Vector2f(30.0f, 40.0f);
    const UnicodeInputView::ScreenRect rect = view.FirstRectForCharacterRange(300.0, 5.0, 7.0, 100.0, 200.0);
    EXPECT_EQ(rect.x, 135.0);
    EXPECT_EQ(rect.y, 300.0 - 15.0 - 40.0 + 7.0 + 200.0);
    EXPECT_EQ(rect.width, 0.0);
    EXPECT_EQ(rect.height, 0.0);
    GetInputManager().m_CompositionCursorPos = Vector2f(0.0f, 0.0f);
}
} // namespace

namespace
{
TEST_F(MacEventRouting, TheViewAnswersTheTextInputClientAndTellsTheSystemOfAbandonedCompositions)
{
    UnicodeInputView view;
    EXPECT_TRUE(view.AcceptsFirstResponder());
    view.SetMarkedText(u"\u304b");
    // Nothing is marked or selected as far as the system asks, even while composing.
    EXPECT_EQ(UnicodeInputView::kNotFound, view.MarkedRange().location);
    EXPECT_EQ(0, view.MarkedRange().length);
    EXPECT_EQ(UnicodeInputView::kNotFound, view.SelectedRange().location);
    EXPECT_EQ(UnicodeInputView::kNotFound, view.CharacterIndexForPoint(10, 10));
    std::u16string text = u"old";
    EXPECT_FALSE(view.AttributedSubstringFromRange({0, 1}, text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(view.ValidAttributesForMarkedText().empty());
    UnicodeInputView other;
    EXPECT_NE(view.ConversationIdentifier(), other.ConversationIdentifier());

    // Escape while composing: the composition is committed as typed text, the system told.
    const int down = InputEvent::kKeyDown;
    GetInputManager().m_IMECompositionMode = 1;
    view.interpretKeyEvents = [](UnicodeInputView& target, const MacEvent&) { target.DoCommandBySelector(); };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x35, u"\x1b"));
    GetInputManager().m_IMECompositionMode = 0;
    const std::vector<std::tuple<int, int, int>> expected = {
        {down, 27, 0}, {down, 0, 0x304b}, {down, 27, 0}, {down, 0, 27}};
    EXPECT_EQ(expected, QueuedKeys());
    EXPECT_EQ(1, m_Platform.abandonedCompositions);
    EXPECT_FALSE(view.HasMarkedText());
    EXPECT_EQ("", GetInputManager().m_CompositionString);
    // Unmarking drops the composition without committing it.
    Reset();
    view.SetMarkedText(u"x");
    view.UnmarkText();
    view.AbandonMarkedText();
    EXPECT_TRUE(QueuedKeys().empty());
    EXPECT_EQ(2, m_Platform.abandonedCompositions);
}
} // namespace

namespace
{
TEST_F(MacEventRouting, KeyEventsOfTheViewTakeTheMouseAgainstTheViewsHeight)
{
    GetInputManager().m_MousePosition = Vector2f(40.0f, 100.0f);
    InputEvent screenBased;
    GetImmediateMousePosition(screenBased, -1.0);
    UnicodeInputView view;
    view.viewHeight = [] { return 300.0; };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x00, u"a"));
    view.KeyUpImpl(Key(MacEventType::kKeyUp, 0x00, u"a"));
    // The key event, the character event and the key-up, each at the mouse flipped in the view.
    ASSERT_EQ(3, GetGUIEventManager().GetEventCount());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(40.0f, GetGUIEventManager().GetEventAtIndex(i).mousePosition.x) << i;
        EXPECT_EQ(200.0f, GetGUIEventManager().GetEventAtIndex(i).mousePosition.y) << i;
    }
    // Without a view (or with a height that is no number) the screen's height flips it.
    for (const double height : {-1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        Reset();
        GetInputManager().m_MousePosition = Vector2f(40.0f, 100.0f);
        view.viewHeight = [height] { return height; };
        view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x00, u"a"));
        ASSERT_EQ(2, GetGUIEventManager().GetEventCount());
        EXPECT_EQ(screenBased.mousePosition.y, GetGUIEventManager().GetEventAtIndex(0).mousePosition.y);
    }
    EXPECT_NE(200.0f, screenBased.mousePosition.y);
}

TEST_F(MacEventRouting, ATextInputResponderTakesEveryPressWhateverTheCompositionMode)
{
    const int down = InputEvent::kKeyDown;
    // Composition off (mode 2): without a responder the press is split here.
    GetInputManager().m_IMECompositionMode = 2;
    UnicodeInputView view;
    int interpreted = 0;
    view.interpretKeyEvents = [&](UnicodeInputView& target, const MacEvent&)
    {
        ++interpreted;
        // The Cocoa layer hands the text to the responder, then tells the view.
        target.TextInputForwarded();
    };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x00, u"a"));
    std::vector<std::tuple<int, int, int>> expected = {{down, 'a', 0}, {down, 0, 'a'}};
    EXPECT_EQ(expected, QueuedKeys());
    EXPECT_EQ(0, interpreted);

    // With one, the system's text input gets the press and the responder's text makes no event.
    Reset();
    bool responder = true;
    view.hasTextInputResponder = [&] { return responder; };
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x00, u"a"));
    EXPECT_EQ(1, interpreted);
    EXPECT_TRUE(QueuedKeys().empty());
    EXPECT_EQ("", GetInputManager().m_CompositionString);

    // The responder gone, presses are the view's again.
    responder = false;
    view.KeyDownImpl(Key(MacEventType::kKeyDown, 0x00, u"a"));
    EXPECT_EQ(1, interpreted);
    EXPECT_EQ(expected, QueuedKeys());
    GetInputManager().m_IMECompositionMode = 0;
}
} // namespace

namespace
{
TEST_F(MacEventRouting, MouseEventsOfThePlayerWindowAreTakenIntoItsView)
{
    PlayerAppDelegate delegate;
    delegate.MarkStarted();
    m_Platform.contentWidth = 800;
    m_Platform.contentHeight = 600;
    GetInputManager().m_MousePosition = Vector2f(40.0f, 100.0f);
    InputEvent screenBased;
    GetImmediateMousePosition(screenBased, -1.0);
    struct Case
    {
        const char* name;
        MacEventType type;
        float x, y;
        bool inPlayerWindow, window;
        int queuedType;
        float expectedX, expectedY;
    };
    const Case cases[] = {
        // In the view: rounded, flipped against the view's height.
        {"press", MacEventType::kLeftMouseDown, 10.4f, 99.6f, true, true, InputEvent::kMouseDown, 10, 500},
        {"drag", MacEventType::kLeftMouseDragged, 20.5f, 0, true, true, InputEvent::kMouseDrag, 21, 600},
        // Above the view's top edge (the title bar): the press is ignored (the queue drops it).
        {"title bar", MacEventType::kLeftMouseDown, 10, 610, true, true, InputEvent::kIgnore, 10, -10},
        {"release there", MacEventType::kLeftMouseUp, 10, 610, true, true, InputEvent::kMouseUp, 10, -10},
        // Another window's, or no player window: the input manager's mouse against the screen.
        {"other window", MacEventType::kLeftMouseUp, 10, 610, false, true, InputEvent::kMouseUp, 40,
         screenBased.mousePosition.y},
        {"no window", MacEventType::kMouseMoved, 10, 10, true, false, InputEvent::kMouseMove, 40,
         screenBased.mousePosition.y},
    };
    for (const Case& c : cases)
    {
        Reset();
        GetInputManager().m_MousePosition = Vector2f(40.0f, 100.0f);
        m_Platform.playerWindow = c.window;
        MacEvent event = Event(c.type);
        event.x = c.x;
        event.y = c.y;
        event.inPlayerWindow = c.inPlayerWindow;
        delegate.DidSendEvent(event);
        if (c.queuedType == InputEvent::kIgnore)
        {
            EXPECT_EQ(0, GetGUIEventManager().GetEventCount()) << c.name;
            continue;
        }
        ASSERT_EQ(1, GetGUIEventManager().GetEventCount()) << c.name;
        const InputEvent& queued = GetGUIEventManager().GetEventAtIndex(0);
        EXPECT_EQ(c.queuedType, int(queued.type)) << c.name;
        EXPECT_EQ(c.expectedX, queued.mousePosition.x) << c.name;
        EXPECT_EQ(c.expectedY, queued.mousePosition.y) << c.name;
    }
    m_Platform.playerWindow = true;
}
} // namespace
