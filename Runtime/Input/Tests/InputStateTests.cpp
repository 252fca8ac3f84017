#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
TEST(KeyCodesTest, NamesAndCodesRoundTripOverTheWholeTable)
{
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string& name = KeyToString(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(code, StringToKey(name)) << name;
    }
    EXPECT_EQ(478, named);
}

TEST(KeyCodesTest, KnownNamesAndTheEdgesOfTheTable)
{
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
    EXPECT_EQ("", KeyToString(570));
    EXPECT_EQ("", KeyToString(-1));
    EXPECT_EQ("caps lock", KeyToString(301));
    EXPECT_EQ(397, JoystickButtonToKey(3, 7));
    EXPECT_EQ(337, JoystickButtonToKey(0, 7));
    EXPECT_EQ(0, JoystickButtonToKey(12, 0));
    EXPECT_EQ(0, JoystickButtonToKey(1, 20));
}

class InputManagerStateTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        InputManager& input = GetInputManager();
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
    m_Input.SetKeyState(32, true);
    EXPECT_TRUE(m_Input.GetKey(32));
    EXPECT_FALSE(m_Input.GetKeyDown(32));
    m_Input.SetKeyState(569, true);
    m_Input.SetKeyState(570, true); // outside the table: ignored
    m_Input.SetKeyState(-1, true);
    EXPECT_FALSE(m_Input.GetKey(570));
    EXPECT_TRUE(m_Input.GetKeyDown(569));
}

TEST_F(InputManagerStateTest, ConfigureButtonNamesOneJoystickRatherThanAny)
{
    int code = -1;
    EXPECT_FALSE(m_Input.ConfigureButton(code));
    m_Input.SetKeyState(StringToKey("joystick button 3"), true);
    EXPECT_FALSE(m_Input.ConfigureButton(code));
    m_Input.SetKeyState(StringToKey("joystick 2 button 3"), true);
    ASSERT_TRUE(m_Input.ConfigureButton(code));
    EXPECT_EQ(373, code);
    m_Input.SetKeyState(StringToKey("mouse 1"), true);
    ASSERT_TRUE(m_Input.ConfigureButton(code));
    EXPECT_EQ(324, code);
}

TEST_F(InputManagerStateTest, JoystickRowZeroTakesTheLargestMagnitudeOfEachAxis)
{
    m_Input.SetJoystickPosition(1, 0, 0.5f);
    m_Input.SetJoystickPosition(2, 0, -0.75f);
    m_Input.SetJoystickPosition(11, 27, 0.25f);
    m_Input.SetJoystickPosition(12, 0, 1.0f); // outside the table
    m_Input.SetJoystickPosition(1, 28, 1.0f);
    m_Input.ProcessInput();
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
    target.keyCode = 77;
    EXPECT_FALSE(queue.PopEvent(target));
    EXPECT_EQ(77, target.keyCode);

    for (int i = 0; i < 3; ++i)
    {
        event.type = InputEvent::kKeyDown;
        event.keyCode = uint16_t(100 + i);
        queue.QueueEvent(event);
    }
    ASSERT_EQ(3, queue.GetEventCount());
    EXPECT_EQ(101, queue.GetEventAtIndex(1).keyCode);
    ASSERT_TRUE(queue.PopEvent(target));
    EXPECT_EQ(100, target.keyCode);
    ASSERT_EQ(2, queue.GetEventCount());
    EXPECT_EQ(101, queue.GetEventAtIndex(0).keyCode);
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

TEST(InputEventTest, CopiesOwnTheirCommandName)
{
    InputEvent* first = new InputEvent();
    first->Init(0);
    first->type = InputEvent::kExecuteCommand;
    first->SetCommandString("Copy");
    InputEvent copy(*first);
    InputEvent assigned;
    assigned.SetCommandString("Old");
    assigned = *first;
    delete first;
    ASSERT_NE(nullptr, copy.commandString);
    EXPECT_STREQ("Copy", copy.commandString);
    EXPECT_STREQ("Copy", assigned.commandString);
    EXPECT_NE(copy.commandString, assigned.commandString);
    assigned.Init(1);
    EXPECT_EQ(nullptr, assigned.commandString);
    EXPECT_EQ(1, assigned.displayIndex);

    // Queued by moving: the queue's event takes the name over (freed once, by the queue), an
    // ignored event is refused and keeps its own, and the queue grows by moving its events.
    GUIEventManager queue;
    InputEvent moved;
    moved.type = InputEvent::kExecuteCommand;
    moved.SetCommandString("Paste");
    const char* const name = moved.commandString;
    queue.QueueEvent(std::move(moved));
    EXPECT_EQ(nullptr, moved.commandString);
    InputEvent ignored;
    ignored.SetCommandString("Kept");
    queue.QueueEvent(std::move(ignored));
    EXPECT_STREQ("Kept", ignored.commandString);
    for (int i = 0; i < 40; ++i)
    {
        InputEvent more;
        more.type = InputEvent::kKeyDown;
        more.SetCommandString("More");
        queue.QueueEvent(std::move(more));
    }
    ASSERT_EQ(41, queue.GetEventCount());
    EXPECT_EQ(name, queue.GetEventAtIndex(0).commandString);
    EXPECT_STREQ("Paste", queue.GetEventAtIndex(0).commandString);
    EXPECT_STREQ("More", queue.GetEventAtIndex(40).commandString);
    InputEvent popped;
    ASSERT_TRUE(queue.PopEvent(popped));
    EXPECT_STREQ("Paste", popped.commandString);
}
} // namespace
