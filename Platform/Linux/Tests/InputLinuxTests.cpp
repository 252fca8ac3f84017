/*
 * Checks how the Linux input pump turns X events into key state, mouse values, text and queued GUI
 * events. The fixture opens a ScreenManagerLinux window on an Xvfb server, and tests hand-build
 * XEvent structures and pass them to Tick, which runs one InputProcess over them. Results are read
 * from the shared InputManager and, through Queued, from the GUI event queue. Both outlive a
 * single test, so TearDown has to bring them back to a neutral state. Tick throws away the
 * previous results before it starts, so they must be checked before the next Tick.
 */
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/InputLinux.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/Linux/X11InputEvents.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"

namespace
{
// The window size also feeds the expected values: y is flipped against kHeight, and the locked
// pointer's centre is half of each.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The pump over scripted X events: the events are put at the head of the screen manager's queue
// and one InputProcess drains them, as one tick does.
class InputPumpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // googletest still runs TearDown after a skip or a failed assertion here, so the clean-up
        // has to cope with a null m_Manager and a null m_Display.
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string reason;
        ASSERT_TRUE(m_Server.Start(640, 480, false, &reason)) << reason;
        // Xlib takes its default server from DISPLAY, so the variable must name the Xvfb instance
        // before the screen manager is created and initialised.
        setenv("DISPLAY", m_Server.GetDisplayName().c_str(), 1);
        m_Settings.usePlayerLog = false; // the console stays on this test's standard output
        SetPlayerSettingsPtr(&m_Settings);
        // Focus and pause changes need build settings.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, &m_BuildSettings);
        m_Manager = new ScreenManagerLinux();
        ASSERT_TRUE(m_Manager->Init(false, kWidth, kHeight, false, -1, -1, false));
        m_Display = m_Manager->GetDisplay();
        m_Window = m_Manager->GetWindow();
        InstallLinuxPlatformInput(); // as the player does: focus loss resets through it
        InputInit();
        ResetInput();
        Settle();
    }
    void TearDown() override
    {
        // As the engine's clean-up: the joysticks and the hot-plug monitor close, and a later
        // test's fake device table never sees the real ones.
        InputShutdown();
        // The manager goes while its X connection is still open; CloseX11Display comes later, once
        // ResetInput has dropped what the input code cached from that connection.
        delete m_Manager;
        m_Manager = nullptr;
        ResetInput(); // forgets the closed connection
        SetPlatformInputOperations(nullptr);
        SetPlayerPauseDirect(kPlayerRunning);
        CloseX11Display();
        SetPlayerSettingsPtr(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        ResetMouseEventHistory();
        GetGUIEventManager().ClearEvents();
        InputManager& input = GetInputManager();
        input.ResetInputAxes();
        input.InputEndFrame();
        input.SetTextFieldInput(false);
        // Taking the request also clears it, so a close left over from one test cannot be seen by
        // the next.
        TakeWindowCloseRequest();
    }
    // Drops whatever the server sent so far, and this tick's results.
    void Settle()
    {
        // The round trip makes the server finish earlier requests, and True discards the events
        // they produced, such as those from mapping the window.
        XSync(m_Display, True);
        GetGUIEventManager().ClearEvents();
        GetInputManager().InputEndFrame();
    }
    // Settling first means that what a test sees afterwards comes from these events alone.
    void Tick(const std::vector<XEvent>& events)
    {
        Settle();
        // XPutBackEvent pushes onto the head of the queue, so the list is walked backwards. For
        // {press, release} the release goes in first and the press lands in front of it, to be
        // read first.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
        {
            XEvent copy = *it;
            XPutBackEvent(m_Display, &copy);
        }
        InputProcess();
    }
    // The time is in milliseconds, as in X, and matters only to click counting; the state is the
    // mask of buttons and modifiers.
    XEvent Button(int type, unsigned button, Time time = 0, unsigned state = 0) const
    {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xbutton.type = type;
        event.xbutton.display = m_Display;
        event.xbutton.window = m_Window;
        event.xbutton.button = button;
        event.xbutton.time = time;
        event.xbutton.state = state;
        return event;
    }
    XEvent Motion(int x, int y, unsigned state = 0) const
    {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xmotion.type = MotionNotify;
        event.xmotion.display = m_Display;
        event.xmotion.window = m_Window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.state = state;
        return event;
    }
    XEvent Key(int type, KeySym keySymbol, unsigned state = 0) const
    {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xkey.type = type;
        event.xkey.display = m_Display;
        event.xkey.window = m_Window;
        // The keycode is looked up in the server's own keymap, so the tests name keys by symbol.
        // Shift is not part of the lookup: 'A' is XK_a with ShiftMask in the state.
        event.xkey.keycode = XKeysymToKeycode(m_Display, keySymbol);
        event.xkey.state = state;
        event.xkey.same_screen = True;
        return event;
    }
    XEvent Focus(int type, Window window) const
    {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xfocus.type = type;
        event.xfocus.display = m_Display;
        event.xfocus.window = window;
        return event;
    }
    // Copies the queue in order, so the result stays valid after the next Tick clears the queue.
    std::vector<InputEvent> Queued() const
    {
        std::vector<InputEvent> events;
        const GUIEventManager& queue = GetGUIEventManager();
        for (int i = 0; i < queue.GetEventCount(); ++i)
            events.push_back(queue.GetEventAtIndex(i));
        return events;
    }
    // Maps, focuses and locks the pointer to the window.
    void LockPointer()
    {
        // XSetInputFocus raises a BadMatch error on a window that is not viewable, so the map must
        // have completed first.
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                XWindowAttributes attributes;
                return XGetWindowAttributes(m_Display, m_Window, &attributes) && attributes.map_state == IsViewable;
            }));
        XSetInputFocus(m_Display, m_Window, RevertToParent, CurrentTime);
        // Makes the server handle the focus change before the lock is requested.
        XSync(m_Display, False);
        m_Manager->SetLockCursor(kCursorLocked);
        ASSERT_EQ(kCursorLocked, m_Manager->GetLockCursor());
    }

    XvfbServer m_Server;
    PlayerSettings m_Settings;
    BuildSettings m_BuildSettings{kMemBaseObject, kCreateObjectDefault};
    ScreenManagerLinux* m_Manager = nullptr;
    Display* m_Display = nullptr;
    Window m_Window = 0;
    // Refers to the shared manager, not to a fresh one, which is why key state and flags set here
    // would leak without a reset.
    InputManager& m_Input = GetInputManager();
};

TEST_F(InputPumpTest, ResetSelectsThePlayerWindowsEventClasses)
{
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(m_Display, m_Window, &attributes));
    // your_event_mask holds what this connection selected, not what other clients selected, so
    // equality proves the exact set of event classes.
    EXPECT_EQ(kPlayerWindowInputMask, attributes.your_event_mask);
}

TEST_F(InputPumpTest, OneWheelClickIsOneScrollStepAndOneGUIEvent)
{
    // Fault: one click queued four scroll events (+0.5, 0, +1.0, -3 for up).
    const struct
    {
        // X reports wheel steps as buttons 4 to 7. A step of 1 becomes a GUI delta of 3; the
        // vertical sign flips, so up is (0, 1) but (0, -3), while the horizontal sign stays.
        unsigned button;
        Vector2f scroll, eventDelta;
    } cases[] = {
        {4, Vector2f(0, 1), Vector2f(0, -3)},
        {5, Vector2f(0, -1), Vector2f(0, 3)},
        {6, Vector2f(-1, 0), Vector2f(-3, 0)},
        {7, Vector2f(1, 0), Vector2f(3, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        Tick({Button(ButtonPress, c.button), Button(ButtonRelease, c.button)});
        EXPECT_EQ(c.scroll.x, m_Input.m_MouseScrollDelta.x);
        EXPECT_EQ(c.scroll.y, m_Input.m_MouseScrollDelta.y);
        const std::vector<InputEvent> events = Queued();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(InputEvent::kScrollWheel, events[0].type);
        EXPECT_EQ(c.eventDelta.x, events[0].delta.x);
        EXPECT_EQ(c.eventDelta.y, events[0].delta.y);
        // Wheel buttons must not show up as held or pressed keys.
        EXPECT_FALSE(m_Input.GetAnyKey());
    }
}

TEST_F(InputPumpTest, ButtonsSetTheirMouseKeysAndQueueDownAndUp)
{
    const struct
    {
        // X numbers the middle button 2 and the right one 3, while events use 1 for right and 2
        // for middle. Buttons 8 and 9 keep their X number in the event but take the key codes next
        // to the middle button's.
        unsigned xButton;
        int keyCode;
        int button;
    } cases[] = {{Button1, 323, 0}, {Button3, 324, 1}, {Button2, 325, 2}, {8, 326, 8}, {9, 327, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xButton);
        // Each case presses at the same time, 5000, yet expects a click count of 1: a press of
        // another button right after the left one is not a double click.
        Tick({Button(ButtonPress, c.xButton, 5000)});
        EXPECT_TRUE(m_Input.GetKeyDown(c.keyCode));
        std::vector<InputEvent> events = Queued();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(InputEvent::kMouseDown, events[0].type);
        EXPECT_EQ(c.button, events[0].button);
        EXPECT_EQ(1, events[0].clickCount);
        Tick({Button(ButtonRelease, c.xButton, 5010)});
        EXPECT_TRUE(m_Input.GetKeyUp(c.keyCode));
        EXPECT_FALSE(m_Input.GetKey(c.keyCode));
        events = Queued();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(InputEvent::kMouseUp, events[0].type);
        EXPECT_EQ(c.button, events[0].button);
    }
}

TEST_F(InputPumpTest, DoubleClicksCountOnlyLeftPressesWithin250Milliseconds)
{
    // Sends press and release in one tick and returns the click count of the queued press, or -1
    // when no press event was queued.
    const auto clickCount = [&](unsigned button, Time time)
    {
        Tick({Button(ButtonPress, button, time), Button(ButtonRelease, button, time)});
        for (const InputEvent& event : Queued())
            if (event.type == InputEvent::kMouseDown)
                return event.clickCount;
        return -1;
    };
    // The first press comes at 10 ms and must count as single, although it is close to time zero.
    // 259 is 249 ms later and makes a double; 509 is exactly 250 ms after that and is single
    // again.
    EXPECT_EQ(1, clickCount(Button1, 10));
    EXPECT_EQ(2, clickCount(Button1, 259));
    EXPECT_EQ(1, clickCount(Button1, 509));
    // Fault: a wheel step set the left-press time, so a click soon after scrolling was double.
    EXPECT_EQ(-1, clickCount(4, 900)); // the wheel makes no press event
    // This is 491 ms after the last left press but only 100 ms after the wheel step, so it stays
    // single only if the wheel left the stored time alone.
    EXPECT_EQ(1, clickCount(Button1, 1000));
}

TEST_F(InputPumpTest, FreeMotionPublishesBottomUpPositionAndQueuesMoves)
{
    Tick({Motion(10, 20)});
    EXPECT_EQ(10.0f, m_Input.m_MousePosition.x);
    // X counts y from the top: 20 in a window 240 high is published as 220. The next motion to 16
    // gives 224, hence the delta of +4 below, while the GUI event carries -4.
    EXPECT_EQ(float(kHeight - 20), m_Input.m_MousePosition.y);
    Tick({Motion(18, 16)});
    EXPECT_EQ(8.0f, m_Input.m_MouseDelta.x);
    EXPECT_EQ(4.0f, m_Input.m_MouseDelta.y);
    std::vector<InputEvent> events = Queued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
    EXPECT_EQ(16.0f, events[0].mousePosition.y); // GUI positions are top-down
    EXPECT_EQ(-4.0f, events[0].delta.y);

    Tick({Motion(18, 16)}); // no movement: no event
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(0.0f, m_Input.m_MouseDelta.x);

    // A tick without X events publishes nothing: the values of the frame stay as they are.
    m_Input.m_MouseDelta = Vector2f(5, 5);
    // Settle is not used here because it also ends the frame; only the X queue is emptied, so the
    // planted delta can change only if InputProcess writes it.
    XSync(m_Display, True);
    InputProcess();
    EXPECT_EQ(5.0f, m_Input.m_MouseDelta.x);
}

TEST_F(InputPumpTest, DragsNumberTheirButtonsLikePresses)
{
    // Fault: drags reported the middle button as 1 and the right one as 2.
    const struct
    {
        unsigned state;
        int type;
        int button;
    } cases[] = {
        {0, InputEvent::kMouseMove, 0},
        {Button1Mask, InputEvent::kMouseDrag, 0},
        {Button3Mask, InputEvent::kMouseDrag, 1},
        {Button2Mask, InputEvent::kMouseDrag, 2},
        {Button2Mask | Button3Mask, InputEvent::kMouseDrag, 3},
    };
    int x = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        // The pointer must move in each case, since a motion to the same position queues no event.
        x += 5;
        Tick({Motion(x, 30, c.state)});
        const std::vector<InputEvent> events = Queued();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(c.type, events[0].type);
        EXPECT_EQ(c.button, events[0].button);
    }
}

// While locked, the pointer is warped back to the window's centre, and X reports that warp as a
// motion too. A motion at exactly (160, 120) is therefore taken as the echo and must give neither
// a delta nor an event.
TEST_F(InputPumpTest, LockedPointerIgnoresTheWarpEchoAndScalesMotion)
{
    LockPointer();
    const int centreX = kWidth / 2;
    const int centreY = kHeight / 2;
    Tick({Motion(centreX, centreY)});
    EXPECT_EQ(0.0f, m_Input.m_MouseDelta.x);
    EXPECT_EQ(0.0f, m_Input.m_MouseDelta.y);
    EXPECT_TRUE(Queued().empty());

    // Echo and real motion share a tick. The offset (8, 4) is scaled by a quarter and its y
    // flipped, giving (2, -1).
    Tick({Motion(centreX, centreY), Motion(centreX + 8, centreY + 4)});
    EXPECT_EQ(2.0f, m_Input.m_MouseDelta.x);
    EXPECT_EQ(-1.0f, m_Input.m_MouseDelta.y);
    const std::vector<InputEvent> events = Queued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
    // The published position is the one before the motion.
    EXPECT_EQ(float(centreX), m_Input.m_MousePosition.x);
}

TEST_F(InputPumpTest, KeysFeedKeyStateTextAndGUI)
{
    // Return has key code 13, but its text and its event character are the line feed, 10. Press
    // and release in one tick must still leave the key marked as down for that frame.
    Tick({Key(KeyPress, XK_Return), Key(KeyRelease, XK_Return)});
    EXPECT_EQ("\n", m_Input.m_InputString);
    EXPECT_TRUE(m_Input.GetKeyDown(13));
    std::vector<InputEvent> events = Queued();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kKeyDown, events[0].type);
    EXPECT_EQ(10, events[0].character);
    EXPECT_EQ(InputEvent::kKeyUp, events[1].type);
    EXPECT_EQ(10, events[1].character);

    // The event's key code is that of the unshifted key, 97, while its character follows Shift.
    // Backspace reaches the input string as '\b', yet its event has character 0 and the
    // function-key modifier.
    Tick({Key(KeyPress, XK_a, ShiftMask), Key(KeyPress, XK_BackSpace), Key(KeyPress, XK_Print)});
    EXPECT_EQ("A\b", m_Input.m_InputString);
    events = Queued();
    ASSERT_EQ(2u, events.size()); // the print key has neither code nor character
    EXPECT_EQ(97, events[0].keyCode);
    EXPECT_EQ('A', events[0].character);
    EXPECT_EQ(InputEvent::kShift, events[0].modifiers);
    EXPECT_EQ(8, events[1].keyCode);
    EXPECT_EQ(0, events[1].character);
    EXPECT_EQ(InputEvent::kFunctionKey, events[1].modifiers);
}

TEST_F(InputPumpTest, TextFieldEatsKeyPressesButKeepsTextAndEvents)
{
    m_Input.SetTextFieldInput(true);
    Tick({Key(KeyPress, XK_a)});
    EXPECT_EQ("a", m_Input.m_InputString);
    // With text input active the press is kept from the key state only; the string and the GUI
    // event still get it.
    EXPECT_FALSE(m_Input.GetKey(97));
    ASSERT_EQ(1u, Queued().size());
    EXPECT_EQ(97, Queued()[0].keyCode);

    m_Input.SetEatKeyPressOnTextFieldFocus(false);
    Tick({Key(KeyPress, XK_b)});
    EXPECT_TRUE(m_Input.GetKey(98));
    // The flag lives in the shared manager and TearDown does not restore it, so it is set back
    // here.
    m_Input.SetEatKeyPressOnTextFieldFocus(true);
}

TEST_F(InputPumpTest, FocusLossOfThePlayerWindowResetsInputAndOthersAreIgnored)
{
    // The key is set directly, so only the focus event can clear it. The first FocusOut names
    // another window id and must leave it held.
    m_Input.SetKeyState(97, true);
    Tick({Focus(FocusOut, m_Window + 1)});
    EXPECT_TRUE(m_Input.GetKey(97));
    Tick({Focus(FocusOut, m_Window)});
    EXPECT_FALSE(m_Input.GetKey(97));
}

TEST_F(InputPumpTest, ResumingResetsInput)
{
    m_Input.SetKeyState(97, true);
    SetPlayerPause(kPlayerPausing, false);
    EXPECT_TRUE(m_Input.GetKey(97));
    SetPlayerPause(kPlayerPaused, false);
    EXPECT_TRUE(m_Input.GetKey(97)); // only the way back resets
    // A second key goes down while paused, to show that resuming drops keys from before and during
    // the pause alike.
    m_Input.SetKeyState(98, true);
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_FALSE(m_Input.GetKey(97));
    EXPECT_FALSE(m_Input.GetKey(98));
}

TEST_F(InputPumpTest, CloseRequestDrainedByThePumpReachesTheLoop)
{
    // Fault: the pump dropped client messages, so a close arriving between the loop's own checks
    // was lost.
    XEvent close;
    memset(&close, 0, sizeof(close));
    close.xclient.type = ClientMessage;
    close.xclient.display = m_Display;
    close.xclient.window = m_Window;
    close.xclient.format = 32;
    close.xclient.message_type = XInternAtom(m_Display, "WM_PROTOCOLS", False);
    close.xclient.data.l[0] = long(XInternAtom(m_Display, "WM_DELETE_WINDOW", False));
    // Differs from the close only in its protocol atom, so the pump has to compare the atom and
    // not just the message type.
    XEvent other = close;
    other.xclient.data.l[0] = long(XInternAtom(m_Display, "WM_TAKE_FOCUS", False));
    Tick({other});
    EXPECT_FALSE(TakeWindowCloseRequest());
    // The close sits between two motions, so it must be picked out while the pump drains other
    // events. The second take below returns false because the first consumed the request.
    Tick({Motion(3, 3), close, Motion(4, 4)});
    EXPECT_TRUE(TakeWindowCloseRequest());
    EXPECT_FALSE(TakeWindowCloseRequest());
}

TEST(InputLinuxTest, NiceKeyNamesAndDesktopAnswers)
{
    EXPECT_EQ("Left Mouse", GetNiceKeyname(323));
    EXPECT_EQ("Right Mouse", GetNiceKeyname(324));
    EXPECT_EQ("Middle Mouse", GetNiceKeyname(325));
    // The name counts on from the three main buttons, unlike the GUI event for the same key code,
    // which carries button 8.
    EXPECT_EQ("mouse 3", GetNiceKeyname(326));
    EXPECT_EQ("space", GetNiceKeyname(32));
    EXPECT_EQ("", GetNiceKeyname(600));
    EXPECT_TRUE(GetMousePresent());
    EXPECT_EQ(0, GetTouchCount());
    EXPECT_FALSE(GetTouch(0, nullptr));
}

// Runs outside the fixture, so no window or connection exists. The planted delta of 1 shows that
// the pump returns without publishing anything.
TEST(InputLinuxTest, WithoutADisplayThePumpDoesNothing)
{
    ResetInput(); // no screen manager: nothing cached
    GetInputManager().m_MouseDelta = Vector2f(1, 1);
    InputProcess();
    EXPECT_EQ(1.0f, GetInputManager().m_MouseDelta.x);
    GetInputManager().InputEndFrame();
}
} // namespace
