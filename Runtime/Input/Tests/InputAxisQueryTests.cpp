// The axis and button queries by name over the configured axes: the value of largest magnitude
// among the axes of one name after the frame's step, each kind's raw value, and which keys count
// as a button's.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
class InputAxisQueryTest : public testing::Test
{
protected:
    void SetUp() override { m_Input.GetInputAxes().clear(); }
    InputAxis& AddAxis(const char* name, int type)
    {
        InputAxis axis(name);
        axis.type = type;
        // Unsmoothed: a held key is at full travel in one step, the dead zone is none.
        axis.sensitivity = type == InputAxis::kKeyOrMouseButton ? 1000.0f : 1.0f;
        axis.dead = 0;
        m_Input.GetInputAxes().push_back(axis);
        return m_Input.GetInputAxes().back();
    }
    void Step() { m_Input.ProcessInput(1.0f); }

    InputManager m_Input{kMemBaseObject, kCreateObjectDefault};
};

TEST_F(InputAxisQueryTest, AnAxisNameAnswersItsLargestMagnitudeTheFirstOnATie)
{
    const int right = StringToKey("d"), left = StringToKey("a"), altLeft = StringToKey("left");
    InputAxis& keys = AddAxis("Horizontal", InputAxis::kKeyOrMouseButton);
    keys.positiveButton = right;
    keys.negativeButton = left;
    keys.altNegativeButton = altLeft;
    InputAxis& stick = AddAxis("Horizontal", InputAxis::kJoystickAxis);
    stick.joyNum = 2;
    stick.axis = 3;
    InputAxis& mouse = AddAxis("Mouse Y", InputAxis::kMouseMovement);
    mouse.axis = 1;
    InputAxis& wheel = AddAxis("Wheel", InputAxis::kMouseMovement);
    wheel.axis = 2;

    Step();
    EXPECT_EQ(0.0f, m_Input.GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, m_Input.GetAxis("Nothing"));
    EXPECT_FALSE(m_Input.HasAxisOrButton("Nothing"));
    EXPECT_TRUE(m_Input.HasAxisOrButton("Wheel"));
    m_Input.SetJoystickPosition(2, 3, -0.5f);
    EXPECT_EQ(0.0f, m_Input.GetAxis("Horizontal")) << "values move only with the frame's step";
    Step();
    EXPECT_EQ(-0.5f, m_Input.GetAxis("Horizontal"));
    m_Input.SetKeyState(altLeft, true);
    Step();
    EXPECT_EQ(-1.0f, m_Input.GetAxisRaw("Horizontal"));
    m_Input.SetKeyState(right, true);
    Step();
    EXPECT_EQ(-1.0f, m_Input.GetAxis("Horizontal")) << "both directions held keep the value";
    EXPECT_EQ(-0.5f, m_Input.GetAxisRaw("Horizontal")) << "and the key axis' raw value is 0";
    m_Input.SetJoystickPosition(2, 3, 1.0f);
    m_Input.SetKeyState(altLeft, false);
    m_Input.InputEndFrame(); // a key pressed this frame counts as held until the frame ends
    Step();
    EXPECT_EQ(1.0f, m_Input.GetAxis("Horizontal"));
    m_Input.SetJoystickPosition(2, 3, -1.0f);
    Step();
    EXPECT_EQ(1.0f, m_Input.GetAxis("Horizontal")) << "on a tie the first configured axis answers";

    m_Input.m_MouseDelta = Vector2f(3.0f, -7.0f);
    m_Input.m_MouseScrollDelta = Vector2f(0.0f, 2.0f);
    Step();
    EXPECT_EQ(-7.0f, m_Input.GetAxis("Mouse Y"));
    EXPECT_EQ(2.0f, m_Input.GetAxis("Wheel"));
}

TEST_F(InputAxisQueryTest, ButtonsAreTheKeysOfTheirAxesAndOnlyKeyAxesGoDownOrUp)
{
    const int space = StringToKey("space"), mouse0 = StringToKey("mouse 0"), pad = StringToKey("joystick button 0");
    InputAxis& fire = AddAxis("Fire", InputAxis::kKeyOrMouseButton);
    fire.positiveButton = space;
    fire.altPositiveButton = mouse0;
    InputAxis& stickFire = AddAxis("Stick", InputAxis::kJoystickAxis);
    stickFire.positiveButton = pad;

    EXPECT_FALSE(m_Input.GetButton("Fire"));
    m_Input.SetKeyState(mouse0, true);
    m_Input.SetKeyState(pad, true);
    EXPECT_TRUE(m_Input.GetButton("Fire"));
    EXPECT_TRUE(m_Input.GetButtonDown("Fire"));
    EXPECT_TRUE(m_Input.GetButton("Stick"));
    EXPECT_FALSE(m_Input.GetButtonDown("Stick")) << "a joystick axis has no button presses";
    EXPECT_FALSE(m_Input.GetButton("Nothing"));
    m_Input.InputEndFrame();
    EXPECT_TRUE(m_Input.GetButton("Fire"));
    EXPECT_FALSE(m_Input.GetButtonDown("Fire"));
    m_Input.SetKeyState(mouse0, false);
    EXPECT_TRUE(m_Input.GetButtonUp("Fire"));
    EXPECT_FALSE(m_Input.GetButton("Fire"));
    // Code 0 (an axis without an alternative key) never holds the button.
    m_Input.SetKeyState(0, true);
    EXPECT_FALSE(m_Input.GetButton("Fire"));
}
} // namespace
