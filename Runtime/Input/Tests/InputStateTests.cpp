/*
 * Checks the key name table, the input manager's state within a frame, the GUI event queue and the
 * events it carries. Names turn into codes through StringToKey, codes index the manager's key
 * state, and InputEndFrame closes a frame and drops what belonged to it alone. The manager tests
 * work on the one shared manager, so their fixture resets it before and after each test. The queue
 * and event tests build their own objects and mostly follow order and ownership: an event owns its
 * command name, and moving it into the queue hands that name over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(KeyCodesTest, NamesAndCodesRoundTripOverTheWholeTable)
{
    int named = 0;
    // Going from code to name and back also proves that names are unique, since StringToKey can
    // answer only one code for a name.
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string& name = KeyToString(code);
        // The table has gaps, and a code in a gap has no name to look up.
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(code, StringToKey(name)) << name;
    }
    // Codes without a name are skipped above, so the loop would pass even on an empty table. The
    // count notices a name that was lost.
    EXPECT_EQ(478, named);
}

TEST(KeyCodesTest, KnownNamesAndTheEdgesOfTheTable)
{
    // Matching is exact in case, so "A" and "Space" are no keys while "a" is. Numbered joysticks
    // end at 11, and anything not found gives 0.
    const struct
    {
        const char* name;
        int code;
    } cases[] = {
        {"joystick 3 button 7", 397},
        {"joystick button 7", 337},
        {"joystick 12 button 0", 0},
        {"joystick 1 button 0", 350},
        {"joystick 11 button 19", 569},
        {"enter", 271},
        {"return", 13},
        {"A", 0},
        {"a", 97},
        {"", 0},
        {"mouse 0", 323},
        {"mouse 6", 329},
        {"right cmd", 309},
        {"left super", 311},
        {"world 95", 255},
        {"undo", 322},
        {"[5]", 261},
        {"`", 96},
        {"%", 0},
        {"Space", 0},
        {"f15", 296},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, StringToKey(c.name)) << c.name;
    EXPECT_EQ("", KeyToString(0));
    // 569 is the last code, so 570 and -1 are the first values outside on either side.
    EXPECT_EQ("", KeyToString(570));
    EXPECT_EQ("", KeyToString(-1));
    EXPECT_EQ("caps lock", KeyToString(301));
    EXPECT_EQ(397, JoystickButtonToKey(3, 7));
    // Joystick 0 stands for any joystick and has its own block of codes from 330: 330 + 7 = 337.
    EXPECT_EQ(337, JoystickButtonToKey(0, 7));
    EXPECT_EQ(0, JoystickButtonToKey(12, 0));
    // Buttons end at 19. Without that limit, button 20 of joystick 1 would come out as 350 + 20 =
    // 370, which is button 0 of joystick 2.
    EXPECT_EQ(0, JoystickButtonToKey(1, 20));
}

// Puts the shared manager into a known state around each test, so a key left held by one test
// can't be seen by the next.
class InputManagerStateTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        InputManager& input = GetInputManager();
        // Resetting the axes drops joystick positions, while ending the frame clears the mouse
        // deltas and typed text, so both calls are needed. The two text field switches are
        // untouched by ending a frame and are set by hand.
        input.ResetInputAxes();
        input.InputEndFrame();
        input.SetTextFieldInput(false);
        input.SetEatKeyPressOnTextFieldFocus(true);
    }
    InputManager& m_Input = GetInputManager();
};

TEST_F(InputManagerStateTest, KeyPressedAndReleasedBetweenFramesIsSeenForOneFrame)
{
    m_Input.SetKeyState(97, true);
    m_Input.SetKeyState(97, false);
    // The key is already up again, but a tap shorter than a frame still reads as held, pressed and
    // released until the frame ends. Code that asks once a frame would miss it otherwise.
    EXPECT_TRUE(m_Input.GetKey(97));
    EXPECT_TRUE(m_Input.GetKeyDown(97));
    EXPECT_TRUE(m_Input.GetKeyUp(97));
    m_Input.InputEndFrame();
    EXPECT_FALSE(m_Input.GetKey(97));
    EXPECT_FALSE(m_Input.GetKeyDown(97));
    EXPECT_FALSE(m_Input.GetKeyUp(97));
    EXPECT_FALSE(m_Input.GetAnyKey());
}

TEST_F(InputManagerStateTest, RepeatedReportsOfAHeldKeyAreNotNewPresses)
{
    m_Input.SetKeyState(32, true);
    m_Input.InputEndFrame();
    // The key is still held from the last frame, so this second report, as key repeat sends it,
    // must not set the pressed mark again.
    m_Input.SetKeyState(32, true);
    EXPECT_TRUE(m_Input.GetKey(32));
    EXPECT_FALSE(m_Input.GetKeyDown(32));
    m_Input.SetKeyState(569, true);
    m_Input.SetKeyState(570, true); // outside the table: ignored
    // -1 checks the lower side in the same way: the report must be dropped and not write in front
    // of the key table.
    m_Input.SetKeyState(-1, true);
    EXPECT_FALSE(m_Input.GetKey(570));
    EXPECT_TRUE(m_Input.GetKeyDown(569));
}

TEST_F(InputManagerStateTest, ConfigureButtonNamesOneJoystickRatherThanAny)
{
    int code = -1;
    EXPECT_FALSE(m_Input.ConfigureButton(code));
    // A button of the "any joystick" block doesn't say which device was used, so it alone isn't
    // enough to configure a button.
    m_Input.SetKeyState(StringToKey("joystick button 3"), true);
    EXPECT_FALSE(m_Input.ConfigureButton(code));
    m_Input.SetKeyState(StringToKey("joystick 2 button 3"), true);
    ASSERT_TRUE(m_Input.ConfigureButton(code));
    // Joystick 2's buttons start at 350 + 20 = 370, and button 3 makes 373.
    EXPECT_EQ(373, code);
    m_Input.SetKeyState(StringToKey("mouse 1"), true);
    ASSERT_TRUE(m_Input.ConfigureButton(code));
    // Joystick button 373 is still held here, yet the mouse button is the answer: 323 + 1 = 324.
    EXPECT_EQ(324, code);
}

TEST_F(InputManagerStateTest, JoystickRowZeroTakesTheLargestMagnitudeOfEachAxis)
{
    m_Input.SetJoystickPosition(1, 0, 0.5f);
    m_Input.SetJoystickPosition(2, 0, -0.75f);
    m_Input.SetJoystickPosition(11, 27, 0.25f);
    m_Input.SetJoystickPosition(12, 0, 1.0f); // outside the table
    // Rows have 28 axes, 0 to 27. In a flat table (1, 28) would be the same place as (2, 0), and
    // its 1.0 would then win the merge checked below.
    m_Input.SetJoystickPosition(1, 28, 1.0f);
    // Row 0 is filled here from the numbered joysticks, so it can be read only after this call.
    m_Input.ProcessInput();
    // The magnitudes 0.5 and 0.75 are compared, but the value keeps its sign.
    EXPECT_EQ(-0.75f, m_Input.GetJoystickPosition(0, 0));
    EXPECT_EQ(0.25f, m_Input.GetJoystickPosition(0, 27));
    EXPECT_EQ(0.0f, m_Input.GetJoystickPosition(12, 0));
    EXPECT_EQ(0.0f, m_Input.GetJoystickPosition(0, 1));
    m_Input.ResetInputAxes();
    EXPECT_EQ(0.0f, m_Input.GetJoystickPosition(2, 0));
}

TEST_F(InputManagerStateTest, EndOfFrameClearsDeltasAndTextButKeepsThePosition)
{
    m_Input.m_MouseDelta = Vector2f(1, 2);
    m_Input.m_MouseScrollDelta = Vector2f(0, 1);
    m_Input.m_MousePosition = Vector2f(10, 20);
    m_Input.m_InputString = "ab";
    // Deltas and typed text belong to one frame and would be counted twice if kept. The position
    // is absolute and stays valid until the next report.
    m_Input.InputEndFrame();
    EXPECT_EQ(0.0f, m_Input.m_MouseDelta.y);
    EXPECT_EQ(0.0f, m_Input.m_MouseScrollDelta.y);
    EXPECT_EQ("", m_Input.m_InputString);
    EXPECT_EQ(20.0f, m_Input.m_MousePosition.y);
}

TEST(GUIEventManagerTest, QueueKeepsOrderAndRefusesIgnoredEvents)
{
    GUIEventManager queue;
    InputEvent event;
    event.Init(0);
    queue.QueueEvent(event); // kIgnore
    event.type = 16;
    queue.QueueEvent(event);
    EXPECT_EQ(0, queue.GetEventCount());
    InputEvent target;
    // A marker value, to show that a failed pop leaves the caller's event as it was.
    target.keyCode = 77;
    EXPECT_FALSE(queue.PopEvent(target));
    EXPECT_EQ(77, target.keyCode);

    for (int i = 0; i < 3; ++i)
    {
        event.type = InputEvent::kKeyDown;
        // The key codes 100 to 102 number the events, so order can be read off them.
        event.keyCode = uint16_t(100 + i);
        queue.QueueEvent(event);
    }
    ASSERT_EQ(3, queue.GetEventCount());
    EXPECT_EQ(101, queue.GetEventAtIndex(1).keyCode);
    ASSERT_TRUE(queue.PopEvent(target));
    EXPECT_EQ(100, target.keyCode);
    ASSERT_EQ(2, queue.GetEventCount());
    EXPECT_EQ(101, queue.GetEventAtIndex(0).keyCode);
    // Queued after a pop, to check that a new event still goes behind 101 and 102 once the front
    // has moved.
    event.keyCode = 103;
    queue.QueueEvent(event);
    for (int expected : {101, 102, 103})
    {
        ASSERT_TRUE(queue.PopEvent(target));
        EXPECT_EQ(expected, target.keyCode);
    }
    EXPECT_FALSE(queue.PopEvent(target));
    queue.QueueEvent(event);
    EXPECT_EQ(1, queue.GetEventCount());
    queue.ClearEvents();
    EXPECT_EQ(0, queue.GetEventCount());
}

// Removing from the middle moves the later events up; a display's newest event is found from the
// back, also after pops.
TEST(GUIEventManagerTest, RemovalByIndexAndEachDisplaysNewestEvent)
{
    GUIEventManager queue;
    EXPECT_EQ(nullptr, queue.GetLastEventForDisplay(0));
    // Event i gets key code 200 + i, so display 0 owns 200 and 202, display 1 owns 201 and 203,
    // and display 2 owns 204.
    const int displays[] = {0, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
    {
        InputEvent event;
        event.Init(displays[i]);
        event.type = InputEvent::kKeyDown;
        event.keyCode = uint16_t(200 + i);
        queue.QueueEvent(event);
    }
    ASSERT_NE(nullptr, queue.GetLastEventForDisplay(1));
    EXPECT_EQ(203, queue.GetLastEventForDisplay(1)->keyCode);
    EXPECT_EQ(nullptr, queue.GetLastEventForDisplay(3));
    queue.RemoveEventAtIndex(3);
    EXPECT_EQ(201, queue.GetLastEventForDisplay(1)->keyCode);
    ASSERT_EQ(4, queue.GetEventCount());
    // 204 stood at index 4 and moved up by one when 203 was taken out.
    EXPECT_EQ(204, queue.GetEventAtIndex(3).keyCode);
    InputEvent popped;
    // This takes 200 from the front, leaving 201, 202 and 204.
    ASSERT_TRUE(queue.PopEvent(popped));
    EXPECT_EQ(202, queue.GetLastEventForDisplay(0)->keyCode);
    queue.RemoveEventAtIndex(0); // 201: index counts from the oldest left
    EXPECT_EQ(nullptr, queue.GetLastEventForDisplay(1));
    EXPECT_EQ(202, queue.GetEventAtIndex(0).keyCode);
    // Only 202 and 204 are left. Removing index 1 first leaves index 0 in its place.
    queue.RemoveEventAtIndex(1);
    queue.RemoveEventAtIndex(0);
    EXPECT_EQ(0, queue.GetEventCount());
    EXPECT_FALSE(queue.PopEvent(popped));
}

// The key rules, in their order: control first, keypad keys lose the function bit, navigation and
// F keys (not insert), delete and backspace gain it and lose their character, else CR becomes LF.
TEST(InputEventTest, KeyEventsAreSanitisedInOrder)
{
    const int fkey = InputEvent::kFunctionKey, ctrl = InputEvent::kControl;
    // Each row gives key code, character and modifiers, then the character and modifiers expected
    // afterwards. 296 and 297 mark the upper end of the F keys: the first gains the bit, the
    // second keeps its character and gains nothing.
    const struct
    {
        int keyCode;
        uint16_t character;
        int modifiers;
        uint16_t characterOut;
        int modifiersOut;
    } cases[] = {
        {99, 'c', ctrl, 0, ctrl},
        {276, 0, 0, 0, fkey},          // left arrow
        {277, 0, 0, 0, 0},             // insert stays without the bit
        {296, 0, 0, 0, fkey},          // F15
        {297, 'q', 0, 'q', 0},
        {256, '0', fkey, '0', 0},      // keypad 0
        {271, 13, fkey, 10, 0},        // keypad enter: the bit goes, CR becomes LF
        {8, 8, 0, 0, fkey},
        {127, 127, 0, 0, fkey},
        {13, 13, 0, 10, 0},
        {13, 13, ctrl, 0, ctrl},       // control cleared the character first
        {97, 'a', InputEvent::kShift, 'a', InputEvent::kShift},
    };
    for (const auto& c : cases)
    {
        InputEvent event;
        event.Init(0);
        event.type = InputEvent::kKeyDown;
        event.keyCode = uint16_t(c.keyCode);
        event.character = c.character;
        event.modifiers = c.modifiers;
        InputEvent::SanitizeKeyEvent(event);
        EXPECT_EQ(c.characterOut, event.character) << c.keyCode;
        EXPECT_EQ(c.modifiersOut, event.modifiers) << c.keyCode;
        // Only the character and modifiers may change, never the key code.
        EXPECT_EQ(c.keyCode, event.keyCode);
    }
}

// Command events carry their own copy of the name; the console description names the type, the
// mouse or key fields and the modifiers.
TEST(InputEventTest, CommandEventsAndTheConsoleDescription)
{
    // It lives on the heap so that it can be deleted while its copy is still in use.
    InputEvent* command = new InputEvent();
    char name[] = "SelectAll";
    // The flag picks the type: true makes an execute command, false a validate command, as the
    // second call below shows.
    command->CommandStringEvent(name, true);
    EXPECT_EQ(InputEvent::kExecuteCommand, command->type);
    EXPECT_NE(name, command->commandString);
    InputEvent copy(*command);
    delete command;
    // The caller's buffer changes after the event took the name, so a kept pointer would now read
    // "XelectAll".
    name[0] = 'X';
    EXPECT_STREQ("SelectAll", copy.commandString);
    // The event already holds a name here, so this call also has to replace one.
    copy.CommandStringEvent("Copy", false);
    EXPECT_EQ(InputEvent::kValidateCommand, copy.type);
    EXPECT_STREQ("Copy", copy.commandString);

    LogCapture log;
    InputEvent mouse;
    mouse.Init(2);
    mouse.type = InputEvent::kMouseDown;
    mouse.mousePosition = Vector2f(1.5f, 2);
    mouse.delta = Vector2f(0, -1);
    mouse.button = 1;
    mouse.clickCount = 2;
    mouse.modifiers = InputEvent::kShift | InputEvent::kFunctionKey;
    mouse.Debug();
    InputEvent key;
    key.Init(0);
    key.type = InputEvent::kKeyUp;
    key.character = 'z';
    key.keyCode = 122;
    key.keyRepeat = true;
    key.Debug();
    // The type is unknown, so neither this character nor the key code may show up in the
    // description, just the heading and the modifiers.
    key.character = 9;
    key.type = 20;
    key.Debug();
    // The whole text is compared, including the tab, the space after each modifier and the six
    // decimals of the floats.
    EXPECT_EQ("Event: kMouseDown for display 2\n"
              "  Pos (1.500000, 2.000000) \t   Delta: (0.000000, -1.000000)\n"
              "  Button: 1  Click count: 2  Mod: shift fkey \n"
              "Event: kKeyUp for display 0\n"
              "  character: 'z'\n"
              "  keycode: '122'\n"
              "  keyRepeat: true\n"
              "  Mod: none \n"
              "Event: <unknown> for display 0\n"
              "  Mod: none \n",
              log.Text());
}

TEST(InputEventTest, CopiesOwnTheirCommandName)
{
    InputEvent* first = new InputEvent();
    first->Init(0);
    first->type = InputEvent::kExecuteCommand;
    first->SetCommandString("Copy");
    InputEvent copy(*first);
    InputEvent assigned;
    // The target holds a name before the assignment, so replacing an owned name is covered as well
    // as copying into an empty event.
    assigned.SetCommandString("Old");
    assigned = *first;
    // The source goes first. Copies that shared its pointer would be reading freed memory in the
    // checks below.
    delete first;
    ASSERT_NE(nullptr, copy.commandString);
    EXPECT_STREQ("Copy", copy.commandString);
    EXPECT_STREQ("Copy", assigned.commandString);
    EXPECT_NE(copy.commandString, assigned.commandString);
    // Init on a used event drops its name and sets the new display.
    assigned.Init(1);
    EXPECT_EQ(nullptr, assigned.commandString);
    EXPECT_EQ(1, assigned.displayIndex);

    // Queued by moving: the queue's event takes the name over (freed once, by the queue), an
    // ignored event is refused and keeps its own, and the queue grows by moving its events.
    GUIEventManager queue;
    InputEvent moved;
    moved.type = InputEvent::kExecuteCommand;
    moved.SetCommandString("Paste");
    // The address is kept to show later that the name itself was handed on, not a duplicate with
    // equal text.
    const char* const name = moved.commandString;
    queue.QueueEvent(std::move(moved));
    // The source must let go of the pointer, or its destructor would free the name the queue now
    // owns.
    EXPECT_EQ(nullptr, moved.commandString);
    InputEvent ignored;
    // This event keeps the type it was constructed with, which the queue refuses. A refused move
    // must leave the name with the caller.
    ignored.SetCommandString("Kept");
    queue.QueueEvent(std::move(ignored));
    EXPECT_STREQ("Kept", ignored.commandString);
    // Forty more events force the queue to grow while it holds the first one.
    for (int i = 0; i < 40; ++i)
    {
        InputEvent more;
        more.type = InputEvent::kKeyDown;
        more.SetCommandString("More");
        queue.QueueEvent(std::move(more));
    }
    ASSERT_EQ(41, queue.GetEventCount());
    // The same address after growing means the events were moved to the new storage and their
    // names not copied.
    EXPECT_EQ(name, queue.GetEventAtIndex(0).commandString);
    EXPECT_STREQ("Paste", queue.GetEventAtIndex(0).commandString);
    EXPECT_STREQ("More", queue.GetEventAtIndex(40).commandString);
    InputEvent popped;
    ASSERT_TRUE(queue.PopEvent(popped));
    EXPECT_STREQ("Paste", popped.commandString);
}
} // namespace
