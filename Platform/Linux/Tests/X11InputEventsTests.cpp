/*
 * Tests how raw key, mouse and scroll data become InputEvent values, and how X key events turn
 * into key codes, characters and text. The first tests pass hand-made numbers to the event makers
 * and need no X server. The key lookup tests start a private Xvfb server, point DISPLAY at it
 * before the input connection is opened, and translate key events built in memory. Mouse history
 * and the input connection outlive a single call, so the tests that use them reset or close them.
 */
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/Linux/X11InputEvents.h"
#include "Runtime/Input/InputEvent.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(MakeKeyEventTest, ModifierKeysFunctionKeysAndLineBreaks)
{
    // The first three columns are inputs, the last two expected results. Incoming modifiers are
    // kept and the key's own are added: 276 with shift gives shift plus kFunctionKey. Key 315 with
    // a printable 'x' gets no kFunctionKey, and a carriage return (13) is delivered as a line feed
    // (10).
    const struct
    {
        int keyCode;
        uint16_t character;
        int modifiersIn;
        int modifiers;
        uint16_t characterOut;
    } cases[] = {
        {303, 0, 0, InputEvent::kShift | InputEvent::kFunctionKey, 0},
        {304, 0, 0, InputEvent::kShift | InputEvent::kFunctionKey, 0},
        {305, 0, 0, InputEvent::kControl | InputEvent::kFunctionKey, 0},
        {308, 0, 0, InputEvent::kAlt | InputEvent::kFunctionKey, 0},
        {311, 0, 0, InputEvent::kCommand | InputEvent::kFunctionKey, 0},
        // The cmd keys 309/310 add no modifier of their own.
        {309, 0, 0, InputEvent::kFunctionKey, 0},
        {301, 0, 0, InputEvent::kCapsLock | InputEvent::kFunctionKey, 0},
        {8, 8, 0, InputEvent::kFunctionKey, 0},
        {127, 127, 0, InputEvent::kFunctionKey, 0},
        {276, 0, InputEvent::kShift, InputEvent::kShift | InputEvent::kFunctionKey, 0},
        {315, 'x', 0, 0, 'x'},
        {13, 13, 0, 0, 10},
        {97, 'A', InputEvent::kShift, InputEvent::kShift, 'A'},
        {99, 'c', InputEvent::kControl, InputEvent::kControl, 0}, // control clears the character
        {0, 0x430, 0, 0, 0x430},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keyCode);
        InputEvent event;
        // The leftover command string makes the null check below prove that MakeKeyEvent clears
        // it, not merely that a new event has none.
        event.SetCommandString("stale");
        MakeKeyEvent(event, InputEvent::kKeyDown, c.keyCode, c.character, c.modifiersIn, Vector2f(3, 4));
        EXPECT_EQ(InputEvent::kKeyDown, event.type);
        EXPECT_EQ(c.keyCode, event.keyCode);
        EXPECT_EQ(c.modifiers, event.modifiers);
        EXPECT_EQ(c.characterOut, event.character);
        EXPECT_EQ(4.0f, event.mousePosition.y);
        EXPECT_EQ(nullptr, event.commandString);
    }
}

// Click counts and deltas depend on the last left press and the last position, which are kept
// outside the InputEvent. Resetting them on both sides makes the results independent of test
// order.
class MouseEventTest : public testing::Test
{
protected:
    void SetUp() override { ResetMouseEventHistory(); }
    void TearDown() override { ResetMouseEventHistory(); }
    static InputEvent Press(int button, Time time)
    {
        InputEvent event;
        MakeMouseEvent(event, 0, Vector2f(10, 10), button, 0, time);
        return event;
    }
};

TEST_F(MouseEventTest, OnlyRealLeftPressesMakeDoubleClicks)
{
    // Fault: the first press compared with time 0, and wheel steps set the left-press time, so a
    // click early in the server's life or right after scrolling counted as a double click.
    EXPECT_EQ(1, Press(0, 100).clickCount);
    EXPECT_EQ(1, Press(4, 1000).clickCount);
    EXPECT_EQ(InputEvent::kScrollWheel, Press(4, 1000).type);
    // This press is 1000 after the last left press at 100, though only 100 after the wheel steps.
    // Next, 1349 - 1100 = 249 still makes a double click, while 1599 - 1349 = 250 starts again at
    // 1.
    EXPECT_EQ(1, Press(0, 1100).clickCount);
    EXPECT_EQ(2, Press(0, 1349).clickCount);
    EXPECT_EQ(1, Press(0, 1599).clickCount);
    const InputEvent right = Press(1, 1600);
    EXPECT_EQ(InputEvent::kMouseDown, right.type);
    EXPECT_EQ(1, right.button);
    EXPECT_EQ(1, right.clickCount);
}

TEST_F(MouseEventTest, KindsAndDeltas)
{
    // The remembered position is (10, 20) and the tested event is at (15, 25), so a delta taken
    // from the pointer is (5, 5). Buttons 4 to 7 give a fixed step of 3 along one axis instead,
    // and report button 0. Kinds 4 and 11 end as kIgnore.
    const struct
    {
        int kind, button;
        int type, buttonOut, clickCount;
        Vector2f delta;
    } cases[] = {
        {1, 4, InputEvent::kScrollWheel, 0, 1, Vector2f(0, -3)}, {1, 5, InputEvent::kScrollWheel, 0, 1, Vector2f(0, 3)},
        {1, 6, InputEvent::kScrollWheel, 0, 1, Vector2f(-3, 0)}, {1, 7, InputEvent::kScrollWheel, 0, 1, Vector2f(3, 0)},
        {1, 2, InputEvent::kMouseUp, 2, 1, Vector2f(5, 5)},      {2, 1, InputEvent::kMouseMove, 0, 0, Vector2f(5, 5)},
        {3, 1, InputEvent::kMouseDrag, 1, 0, Vector2f(5, 5)},    {9, 0, InputEvent::kDragUpdated, 0, 0, Vector2f(5, 5)},
        {10, 0, InputEvent::kDragPerform, 0, 0, Vector2f(5, 5)}, {4, 0, InputEvent::kIgnore, 0, 0, Vector2f(5, 5)},
        {11, 0, InputEvent::kIgnore, 0, 0, Vector2f(5, 5)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " button " << c.button);
        InputEvent event;
        MakeMouseEvent(event, 0, Vector2f(10, 20), 8, 0, 0); // sets the last position
        MakeMouseEvent(event, c.kind, Vector2f(15, 25), c.button, InputEvent::kAlt, 7);
        EXPECT_EQ(c.type, event.type);
        EXPECT_EQ(c.buttonOut, event.button);
        EXPECT_EQ(c.clickCount, event.clickCount);
        EXPECT_EQ(c.delta.x, event.delta.x);
        EXPECT_EQ(c.delta.y, event.delta.y);
        EXPECT_EQ(InputEvent::kAlt, event.modifiers);
        EXPECT_EQ(25.0f, event.mousePosition.y);
    }
}

TEST_F(MouseEventTest, ScrollEventMovesTheReferenceOfTheNextDelta)
{
    InputEvent event;
    // The scroll delta is passed in, not computed, but the position (40, 50) is remembered. The
    // following move to (41, 48) is measured from there: 41 - 40 = 1 and 48 - 50 = -2.
    MakeScrollEvent(event, Vector2f(0, 1), Vector2f(40, 50), InputEvent::kShift);
    EXPECT_EQ(InputEvent::kScrollWheel, event.type);
    EXPECT_EQ(1.0f, event.delta.y);
    MakeMouseEvent(event, 2, Vector2f(41, 48), 0, 0, 0);
    EXPECT_EQ(1.0f, event.delta.x);
    EXPECT_EQ(-2.0f, event.delta.y);
}

// Key lookups through the real input method of a private X server.
class KeyLookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string reason;
        ASSERT_TRUE(m_Server.Start(640, 480, false, &reason, false)) << reason;
        // This must come before BuildXKeySymbolTable, because the shared input connection is
        // opened to the display named here.
        setenv("DISPLAY", m_Server.GetDisplayName().c_str(), 1);
        BuildXKeySymbolTable();
        // Borrowed from the input code, so TearDown closes it through CloseX11Display and not
        // through this pointer.
        m_Display = static_cast<Display*>(GetX11InputDisplay());
        ASSERT_NE(nullptr, m_Display);
    }
    void TearDown() override { CloseX11Display(); }

    // The modifier bit that holds the key symbol (Num Lock sits on one of Mod1..Mod5).
    unsigned ModifierOf(KeySym keySymbol) const
    {
        // Zero means that no key carries the symbol. Unused slots of the modifier map are zero
        // too, so without the code != 0 test a missing key would match an empty slot.
        const KeyCode code = XKeysymToKeycode(m_Display, keySymbol);
        XModifierKeymap* map = XGetModifierMapping(m_Display);
        unsigned mask = 0;
        // The map is a flat array with max_keypermod slots per modifier. With 4 slots, Mod2 (index
        // 4) covers entries 16 to 19 and gives the mask 1 << 4 = 0x10.
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (code != 0 && map->modifiermap[modifier * map->max_keypermod + i] == code)
                    mask = 1u << modifier;
        XFreeModifiermap(map);
        return mask;
    }
    // Builds the event in memory and sends nothing to the server. The symbol only finds the key;
    // what the key types depends on state, so XK_a with ShiftMask gives 'A'.
    XKeyEvent Key(KeySym keySymbol, unsigned state, int type = KeyPress) const
    {
        XKeyEvent event;
        memset(&event, 0, sizeof(event));
        event.type = type;
        event.display = m_Display;
        event.window = DefaultRootWindow(m_Display);
        event.root = event.window;
        event.keycode = XKeysymToKeycode(m_Display, keySymbol);
        event.state = state;
        event.same_screen = True;
        return event;
    }
    struct Lookup
    {
        int keyCode;
        uint16_t character;
        std::string text;
        unsigned state;
    };
    // Takes the event by value because TranslateXKey strips modifiers from the event it is given.
    // The state result holds the modifiers from before that change.
    Lookup Translate(XKeyEvent event) const
    {
        char text[kXKeyTextBufferSize] = {};
        Lookup result;
        result.keyCode = TranslateXKey(&event, text, &result.state, &result.character);
        result.text = text;
        return result;
    }

    XvfbServer m_Server;
    Display* m_Display = nullptr;
};

TEST_F(KeyLookupTest, KeyCodesCharactersAndTextOfCommonKeys)
{
    // Num Lock has no fixed bit in X, so its mask is looked up; a mask of 0 would turn the num
    // lock row into a test without it.
    const unsigned numLock = ModifierOf(XK_Num_Lock);
    ASSERT_NE(0u, numLock);
    // Key code and character are separate results: shift with a keeps code 97 but yields 'A'. The
    // two enter keys share the text "\r" yet differ in code (13 and 271) and in character (13 and
    // 10).
    const struct
    {
        const char* what;
        KeySym keySymbol;
        unsigned state;
        int type;
        int keyCode;
        uint16_t character;
        const char* text;
    } cases[] = {
        {"shift a", XK_a, ShiftMask, KeyPress, 97, 'A', "A"},
        {"caps lock a", XK_a, LockMask, KeyPress, 97, 'A', "A"},
        {"a released", XK_a, 0, KeyRelease, 97, 'a', "a"},
        {"keypad 7 with num lock", XK_KP_7, numLock, KeyPress, 263, '7', "7"},
        {"keypad 7 without num lock", XK_KP_Home, 0, KeyPress, 278, 0, ""},
        {"right shift", XK_Shift_R, 0, KeyPress, 303, 0, ""},
        {"return", XK_Return, 0, KeyPress, 13, 13, "\r"},
        {"keypad enter", XK_KP_Enter, 0, KeyPress, 271, 10, "\r"},
        {"tab", XK_Tab, 0, KeyPress, 9, 9, "\t"},
        {"backspace", XK_BackSpace, 0, KeyPress, 8, 8, "\b"},
        {"shift 1", XK_1, ShiftMask, KeyPress, 49, '!', "!"},
        {"escape", XK_Escape, 0, KeyPress, 27, 27, "\x1b"},
        {"f12", XK_F12, 0, KeyPress, 293, 0, ""},
        {"print has no code", XK_Print, 0, KeyPress, 0, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const XKeyEvent event = Key(c.keySymbol, c.state, c.type);
        ASSERT_NE(0u, event.keycode);
        const Lookup lookup = Translate(event);
        EXPECT_EQ(c.keyCode, lookup.keyCode);
        EXPECT_EQ(c.character, lookup.character);
        EXPECT_EQ(std::string(c.text), lookup.text);
        EXPECT_EQ(c.state, lookup.state);
    }
}

TEST_F(KeyLookupTest, TheCallersEventKeepsItsTypeButLosesShiftAndLock)
{
    // The incoming state is 1 | 2 | 4 = 7, of which ControlMask (4) is left. The state and
    // character outputs are optional and may be null.
    XKeyEvent event = Key(XK_a, ShiftMask | LockMask | ControlMask, KeyRelease);
    char text[kXKeyTextBufferSize] = {};
    EXPECT_EQ(97, TranslateXKey(&event, text, nullptr, nullptr));
    EXPECT_EQ(KeyRelease, event.type);
    EXPECT_EQ(unsigned(ControlMask), event.state);
}

TEST_F(KeyLookupTest, NonLatinLayoutGivesTheTypedCharacterNotTheKeySymbol)
{
    // Fault: the character was the key symbol itself, so Cyrillic a (key symbol 0x6c1) became
    // U+06C1 instead of U+0430.
    const KeyCode code = XKeysymToKeycode(m_Display, XK_q);
    ASSERT_NE(0, code);
    KeySym symbols[2] = {XK_Cyrillic_a, XK_Cyrillic_A};
    XChangeKeyboardMapping(m_Display, code, 2, symbols, 1);
    XSync(m_Display, False);
    // Xlib caches the keyboard mapping, and the cache is refreshed only when a MappingNotify event
    // is passed to XRefreshKeyboardMapping. The loop drains the queue until the cached symbol is
    // the new one.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            while (XPending(m_Display) > 0)
            {
                XEvent event;
                XNextEvent(m_Display, &event);
                if (event.type == MappingNotify)
                    XRefreshKeyboardMapping(&event.xmapping);
            }
            return XkbKeycodeToKeysym(m_Display, code, 0, 0) == XK_Cyrillic_a;
        }));
    XKeyEvent event = Key(XK_Cyrillic_a, 0);
    event.keycode = code;
    const Lookup lookup = Translate(event);
    if (!HasX11InputContext())
        GTEST_SKIP() << "no input context: the plain lookup gives no UTF-8";
    // The bytes d0 b0 decode to (0x10 << 6) | 0x30 = 0x430. The Cyrillic symbol has no key code,
    // hence the 0 below.
    EXPECT_EQ(0x430, lookup.character);
    EXPECT_EQ("\xd0\xb0", lookup.text);
    EXPECT_EQ(0, lookup.keyCode);
}

// A headless player printed "XOpenDisplay failed ..." once for every part that asked for the input
// connection, three times in one start.
TEST(X11InputConnection, AMissingServerIsReportedOncePerDisplay)
{
    const char* previous = getenv("DISPLAY");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells an unset variable from an empty one.
    const std::string saved = previous != nullptr ? previous : "";
    CloseX11Display();
    setenv("DISPLAY", ":255", 1);
    {
        LogCapture log;
        OpenX11Display();
        BuildXKeySymbolTable();
        OpenX11Display();
        EXPECT_EQ(nullptr, GetX11InputDisplay());
        EXPECT_EQ("XOpenDisplay failed - no X input connection, UTF input will misbehave!\n", log.Text());
        // Another display is another attempt.
        setenv("DISPLAY", ":254", 1);
        OpenX11Display();
        EXPECT_EQ(2u, log.Count());
    }
    CloseX11Display();
    if (previous != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
} // namespace
