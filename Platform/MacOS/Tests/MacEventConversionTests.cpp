#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class MacEventConversion : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The input manager is global and several tests move its mouse to (30, 40). It is touched
        // only after the base set-up has run.
        GetInputManager().m_MousePosition = Vector2f(0, 0);
    }
    void TearDown() override
    {
        // Reset before the base tear-down, while the input manager can still be used.
        GetInputManager().m_MousePosition = Vector2f(0, 0);
        RuntimeStartupTest::TearDown();
    }
    StandInMacPlatform m_Platform;
};

// Gives each event the same non-zero delta (4, -2), so a test can tell which event types pass the
// delta on and which drop it. The modifier flags keep their default, and a test that needs them
// sets them itself.
MacEvent Mouse(MacEventType type, float x, float y, int clicks = 0, int button = 0)
{
    MacEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    event.clickCount = clicks;
    event.buttonNumber = button;
    event.deltaX = 4;
    event.deltaY = -2;
    return event;
}

TEST_F(MacEventConversion, ModifierFlagsBecomeTheEngineBitsWithoutTheNumericPad)
{
    // The combined row checks that the bits add up and that the numeric pad bit drops out of a
    // mixture as well as on its own. Results are compared as whole numbers, so an extra bit fails
    // just as a missing one does.
    struct Case
    {
        uint32_t flags;
        int expected;
    } cases[] = {
        {kMacShiftFlag, InputEvent::kShift},
        {kMacControlFlag, InputEvent::kControl},
        {kMacOptionFlag, InputEvent::kAlt},
        {kMacCommandFlag, InputEvent::kCommand},
        {kMacFunctionFlag, InputEvent::kFunctionKey},
        {kMacCapsLockFlag, InputEvent::kCapsLock},
        {kMacNumericPadFlag, 0},
        {kMacShiftFlag | kMacCommandFlag | kMacCapsLockFlag | kMacNumericPadFlag,
         InputEvent::kShift | InputEvent::kCommand | InputEvent::kCapsLock},
        // Device-dependent low bits and the high bits carry nothing.
        {0xFF00FFFFu & ~kMacCapsLockFlag, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ConvertCocoaModifierFlags(c.flags)) << std::hex << c.flags;
}

TEST_F(MacEventConversion, MouseEventsTakeViewPositionsFlippedAndRoundedWithTheirClickCounts)
{
    // With a view 600 high, y becomes 600 minus the event's y and is then rounded: 590.6 gives 9.4
    // and so 9, and x 10.5 rounds up to 11. A y of 611 gives -11, above the view. A press keeps
    // its click count, a release after a double click reports 1, and a drag reports 0 although its
    // event says 1. Only the drag and the move carry the delta, and its y is not flipped.
    struct Case
    {
        const char* name;
        MacEvent event;
        bool ignoreAbove;
        int type;
        Vector2f position;
        Vector2f delta;
        int clicks;
    } cases[] = {
        {"double click", Mouse(MacEventType::kLeftMouseDown, 10.4f, 590.6f, 2), true, InputEvent::kMouseDown,
         Vector2f(10, 9), Vector2f(0, 0), 2},
        {"up after it", Mouse(MacEventType::kLeftMouseUp, 10.5f, 0.0f, 2), true, InputEvent::kMouseUp,
         Vector2f(11, 600), Vector2f(0, 0), 1},
        {"drag", Mouse(MacEventType::kRightMouseDragged, 300, 300, 1, 1), true, InputEvent::kMouseDrag,
         Vector2f(300, 300), Vector2f(4, -2), 0},
        {"move", Mouse(MacEventType::kMouseMoved, 0, 600), true, InputEvent::kMouseMove, Vector2f(0, 0),
         Vector2f(4, -2), 0},
        // The title bar lies above the view: with the flag the press is ignored, its fields kept.
        {"title bar", Mouse(MacEventType::kLeftMouseDown, 50, 611, 1), true, InputEvent::kIgnore, Vector2f(50, -11),
         Vector2f(0, 0), 1},
        {"title bar kept", Mouse(MacEventType::kLeftMouseDown, 50, 611, 1), false, InputEvent::kMouseDown,
         Vector2f(50, -11), Vector2f(0, 0), 1},
    };
    // The events themselves carry no modifier flags, so the Alt expected of each case can only
    // come from here.
    m_Platform.currentModifierFlags = kMacOptionFlag;
    for (const Case& c : cases)
    {
        // The button, pressure and modifiers are checked for the ignored press too, because an
        // ignored event is still filled in.
        const InputEvent event = MakeInputEvent(c.event, 600.0, c.ignoreAbove);
        EXPECT_EQ(c.type, event.type) << c.name;
        EXPECT_EQ(c.position, event.mousePosition) << c.name;
        EXPECT_EQ(c.delta, event.delta) << c.name;
        EXPECT_EQ(c.clicks, event.clickCount) << c.name;
        EXPECT_EQ(c.event.buttonNumber, event.button) << c.name;
        EXPECT_EQ(1.0f, event.pressure) << c.name;
        EXPECT_EQ(InputEvent::kAlt, event.modifiers) << c.name;
    }
}

TEST_F(MacEventConversion, ModifiersAreTheKeyboardsAtConversionNotTheEvents)
{
    MacEvent event = Mouse(MacEventType::kLeftMouseDown, 1, 1, 1);
    event.modifierFlags = kMacShiftFlag;
    m_Platform.currentModifierFlags = kMacControlFlag;
    EXPECT_EQ(InputEvent::kControl, MakeInputEvent(event, 100.0).modifiers);
}

TEST_F(MacEventConversion, WithoutAViewMousePositionsComeFromTheInputManagerFlipped)
{
    GetInputManager().m_MousePosition = Vector2f(30, 40);
    // The screen manager here is the test's; its height is what the flip is taken against.
    const float height = GetScreenManagerPtr() != nullptr ? float(GetScreenManager().GetHeight()) : 0.0f;
    // The height of -1 stands for having no view. The event's own (500, 500) is then disregarded
    // and the input manager's (30, 40) is used, flipped against the screen height.
    const InputEvent click = MakeInputEvent(Mouse(MacEventType::kLeftMouseDown, 500, 500, 1), -1.0, false);
    EXPECT_EQ(Vector2f(30, height - 40), click.mousePosition);
    // A key event has no mouse position of its own, so even with a view the input manager's is
    // taken: 200 - 40 gives 160.
    MacEvent key;
    key.type = MacEventType::kKeyDown;
    key.keyCode = 0x00;
    key.characters = u"a";
    EXPECT_EQ(Vector2f(30, 200 - 40), MakeInputEvent(key, 200.0).mousePosition);
}

TEST_F(MacEventConversion, KeysCarryTheirEngineKeyCharacterAndRepeat)
{
    // The key and the character are converted separately. Control with C loses its character but
    // keeps the key 'c', a dead key has a key and no text yet, and an unmapped key gives key 0 but
    // still delivers its 'x'. Return turns from carriage return into line feed as a character,
    // while its key stays 13.
    struct Case
    {
        const char* name;
        MacEventType type;
        uint16_t keyCode;
        std::u16string characters;
        uint32_t keyboard;
        bool repeat;
        uint16_t keyCodeOut;
        uint16_t character;
    } cases[] = {
        {"press", MacEventType::kKeyDown, 0x00, u"a", 0, false, 'a', 'a'},
        {"repeat", MacEventType::kKeyDown, 0x00, u"a", 0, true, 'a', 'a'},
        {"release keeps no character", MacEventType::kKeyUp, 0x00, u"a", 0, false, 'a', 0},
        {"control clears the character", MacEventType::kKeyDown, 0x08, u"\x03", kMacControlFlag, false, 'c', 0},
        {"dead key", MacEventType::kKeyDown, 0x0E, u"", kMacOptionFlag, false, 'e', 0},
        {"return as line feed", MacEventType::kKeyDown, 0x24, u"\r", 0, false, 13, '\n'},
        {"unmapped key", MacEventType::kKeyDown, 0x34, u"x", 0, false, 0, 'x'},
    };
    for (const Case& c : cases)
    {
        MacEvent key;
        key.type = c.type;
        key.keyCode = c.keyCode;
        key.characters = c.characters;
        key.isARepeat = c.repeat;
        // Set anew for each case, so Control or Option from an earlier row does not carry over
        // into the next.
        m_Platform.currentModifierFlags = c.keyboard;
        const InputEvent event = MakeInputEvent(key, 100.0);
        EXPECT_EQ(c.type == MacEventType::kKeyDown ? InputEvent::kKeyDown : InputEvent::kKeyUp, event.type) << c.name;
        EXPECT_EQ(c.keyCodeOut, event.keyCode) << c.name;
        EXPECT_EQ(c.character, event.character) << c.name;
        EXPECT_EQ(c.repeat, event.keyRepeat) << c.name;
    }
}

TEST_F(MacEventConversion, ScrollIsReversedAndATinyOneIgnoredAndOtherEventsIgnored)
{
    MacEvent scroll;
    scroll.type = MacEventType::kScrollWheel;
    // Only the vertical delta is set, and its sign turns round: 3 becomes -3.
    scroll.deltaY = 3;
    InputEvent event = MakeInputEvent(scroll, 100.0);
    EXPECT_EQ(InputEvent::kScrollWheel, event.type);
    EXPECT_EQ(Vector2f(0, -3), event.delta);
    scroll.deltaX = 1e-7;
    scroll.deltaY = -1e-7;
    EXPECT_EQ(InputEvent::kIgnore, MakeInputEvent(scroll, 100.0).type);
    // A NaN from the window system never reaches the GUI's numbers.
    scroll.deltaX = std::numeric_limits<double>::quiet_NaN();
    // Only the NaN component is replaced by 0; the valid vertical part still arrives, reversed to
    // -2.
    scroll.deltaY = 2;
    event = MakeInputEvent(scroll, 100.0);
    EXPECT_EQ(Vector2f(0, -2), event.delta);
    MacEvent flags;
    flags.type = MacEventType::kFlagsChanged;
    flags.modifierFlags = kMacShiftFlag;
    // A change of modifiers alone makes no input event, even though the event carries Shift.
    EXPECT_EQ(InputEvent::kIgnore, MakeInputEvent(flags, 100.0).type);
}

TEST_F(MacEventConversion, TheClipboardRoundTripsTextUpToItsFirstZeroByte)
{
    // The explicit length is needed because a string built from the bare literal would end at the
    // zero. The 10 bytes are "caf", two for the accented letter, the zero and "tail"; the 5 before
    // the zero are what is stored.
    SetCopyBuffer(std::string("caf\xC3\xA9\0tail", 10));
    // An assertion that ends the test, because the next lines index the first put.
    ASSERT_EQ(1u, m_Platform.pasteboardPuts.size());
    EXPECT_EQ(1u, std::get<0>(m_Platform.pasteboardPuts[0]));
    EXPECT_EQ("public.utf8-plain-text", std::get<1>(m_Platform.pasteboardPuts[0]));
    EXPECT_EQ("caf\xC3\xA9", std::get<2>(m_Platform.pasteboardPuts[0]));
    EXPECT_EQ(1, m_Platform.pasteboardClears);
    EXPECT_EQ("caf\xC3\xA9", GetCopyBuffer());
    // An item without plain text is skipped; the first plain-text flavour wins.
    m_Platform.pasteboardItems = {{{"public.png", "\x89PNG"}},
                                  {{"public.rtf", "{\\rtf}"}, {"public.utf8-plain-text", "first"}},
                                  {{"public.utf8-plain-text", "second"}}};
    EXPECT_EQ("first", GetCopyBuffer());
    // A pasteboard with items but no plain text gives an empty string, the same as one with no
    // items at all.
    m_Platform.pasteboardItems = {{{"public.png", "\x89PNG"}}};
    EXPECT_EQ("", GetCopyBuffer());
    m_Platform.pasteboardItems.clear();
    EXPECT_EQ("", GetCopyBuffer());
}

TEST_F(MacEventConversion, ClipboardTextFromOutsideIsDecodedWithInvalidSequencesReplaced)
{
    // Clipboard text with invalid UTF-8 or no terminating zero reached the engine byte for byte.
    const std::string replacement = "\xEF\xBF\xBD";
    // Each byte that cannot be part of a valid sequence becomes one replacement character, so the
    // cut E2 82 gives two, the surrogate three and the value past the last code point four. A bad
    // lead byte does not swallow what follows: the "(" after C3 survives. In the last row the text
    // ends at the zero, so the invalid byte behind it leaves no replacement.
    struct Case
    {
        const char* name;
        std::string data;
        std::string text;
    } cases[] = {
        {"valid", "a\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"stray continuation", "a\x80z", "a" + replacement + "z"},
        {"cut at the end", "ab\xE2\x82", "ab" + replacement + replacement},
        {"overlong slash", "\xC0\xAF", replacement + replacement},
        {"surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"past the last code point", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"lead without continuation", "\xC3(", replacement + "("},
        {"zero inside", std::string("ok\0\xFF", 4), "ok"},
    };
    for (const Case& c : cases)
    {
        m_Platform.pasteboardItems = {{{"public.utf8-plain-text", c.data}}};
        EXPECT_EQ(c.text, GetCopyBuffer()) << c.name;
    }
    // Exactly the flavour's bytes are read: data with no zero byte at its end stays its own size.
    std::string unterminated(4096, 'x');
    m_Platform.pasteboardItems = {{{"public.utf8-plain-text", unterminated}}};
    EXPECT_EQ(unterminated, GetCopyBuffer());
}
TEST_F(MacEventConversion, RepaintAndCommandEventsTakeTheImmediateMousePosition)
{
    GetInputManager().m_MousePosition = Vector2f(30, 40);
    m_Platform.currentModifierFlags = kMacShiftFlag;
    // This event has its own position, delta, button and three clicks, none of which may appear in
    // the repaint event. Its position comes from the input manager instead: 100 - 40 gives 60.
    MacEvent current = Mouse(MacEventType::kLeftMouseDragged, 500, 500, 3, 1);
    InputEvent repaint = MakeRepaintEvent(current, 100.0);
    EXPECT_EQ(InputEvent::kRepaint, repaint.type);
    EXPECT_EQ(Vector2f(30, 60), repaint.mousePosition);
    EXPECT_EQ(Vector2f(0, 0), repaint.delta);
    EXPECT_EQ(0, repaint.button);
    EXPECT_EQ(0, repaint.clickCount);
    EXPECT_EQ(0.0f, repaint.pressure);
    EXPECT_EQ(InputEvent::kShift, repaint.modifiers);
    // A position passed in by the caller is used as it is, without a flip.
    EXPECT_EQ(Vector2f(7, 8), MakeRepaintEventWithMousePosition(current, 100.0, Vector2f(7, 8)).mousePosition);
    std::string name = "Copy";
    InputEvent validate = MakeCommandStringEvent(name.c_str(), false, 100.0);
    // Changing the caller's string after the event was made shows that the event holds its own
    // copy of the name. Making a second command event must not disturb that copy either.
    name[0] = 'X';
    const InputEvent execute = MakeCommandStringEvent("Paste", true, 100.0);
    EXPECT_EQ(InputEvent::kValidateCommand, validate.type);
    ASSERT_NE(nullptr, validate.commandString);
    EXPECT_STREQ("Copy", validate.commandString);
    EXPECT_EQ(InputEvent::kExecuteCommand, execute.type);
    EXPECT_STREQ("Paste", execute.commandString);
    EXPECT_EQ(Vector2f(30, 60), execute.mousePosition);
    EXPECT_EQ(0, execute.modifiers);
}

} // namespace
