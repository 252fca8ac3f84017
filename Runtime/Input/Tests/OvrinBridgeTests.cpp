// The companion-screen bridge over a real shared segment that a second process (TestOvrinOwner)
// created, sized and gave its mutex; the test writes the header as the companion would. Frames
// are captured only at the size asked for (the window is switched first), with alpha 255; the
// companion's button, keys, mouse and reset reach the input state and the GUI queue; what the
// companion writes out of range is ignored; an unsized segment leaves the bridge inactive.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/OvrinBridge.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Support/RunProgram.h"

namespace
{
using Mem = OvrinSharedMem;

class BridgeScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool SetResolutionImmediate(int w, int h, bool fullscreen, int refreshRate) override
    {
        switches.push_back({w, h, fullscreen ? 1 : 0, refreshRate});
        return true;
    }
    int width = 1024, height = 768;
    std::vector<std::vector<int>> switches;
};

// Every pixel read back is (1, 2, 3, 77).
class PatternDevice : public NullGfxDevice
{
public:
    bool CaptureScreenshot(int, int, int w, int h, uint8_t* rgba32) override
    {
        ++captures;
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        {
            const uint8_t pixel[4] = {1, 2, 3, 77};
            memcpy(rgba32 + 4 * i, pixel, 4);
        }
        return true;
    }
    int captures = 0;
};

class OvrinBridgeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Number = 4000 + int(getpid() % 50000);
        m_Name = "TavloRemoteGameOvrin" + std::to_string(m_Number);
    }
    void TearDown() override
    {
        m_Bridge.Shutdown();
        m_Companion.reset();
        RunProgram(TEST_OVRIN_OWNER_PATH, {"remove", m_Name});
    }
    // The owner makes the segment; the test maps it as the companion writing its header.
    void Own(const char* how = "create")
    {
        ASSERT_EQ(0, RunProgram(TEST_OVRIN_OWNER_PATH, {how, m_Name}).exitCode);
        m_Companion = std::make_unique<Mem>(Mem::kImageSize, false, m_Name);
        if (std::string(how) == "create")
        {
            ASSERT_TRUE(m_Companion->Init());
        }
    }
    void Write(size_t offset, int32_t value)
    {
        ASSERT_TRUE(m_Companion->Lock());
        m_Companion->Write(offset, value);
        m_Companion->Unlock();
    }
    int32_t Read(size_t offset)
    {
        EXPECT_TRUE(m_Companion->Lock());
        const int32_t value = m_Companion->Read(offset);
        m_Companion->Unlock();
        return value;
    }
    void Key(int index, int code, int state)
    {
        Write(Mem::kKeyCodesOffset + 4 * size_t(index), code);
        Write(Mem::kKeyStatesOffset + 4 * size_t(index), state);
    }
    // One frame: the bridge's exchange, then the frame's end; the GUI events it queued.
    std::vector<InputEvent> Frame()
    {
        m_Events.ClearEvents();
        m_Bridge.UpdateClient(m_Screen, &m_Device, m_Input, m_Events);
        std::vector<InputEvent> queued;
        for (int i = 0; i < m_Events.GetEventCount(); ++i)
            queued.push_back(m_Events.GetEventAtIndex(i));
        m_Frame = {m_Input.GetKeyDown(324), m_Input.GetKey(324), m_Input.GetKeyUp(324)};
        m_Input.InputEndFrame();
        return queued;
    }

    int m_Number = 0;
    std::string m_Name;
    std::unique_ptr<Mem> m_Companion;
    OvrinBridge m_Bridge{kMemBaseObject, kCreateObjectDefault};
    BridgeScreen m_Screen;
    PatternDevice m_Device;
    InputManager m_Input{kMemBaseObject, kCreateObjectDefault};
    GUIEventManager m_Events;
    std::vector<bool> m_Frame;
};

TEST_F(OvrinBridgeTest, TheWindowIsSwitchedToTheAskedSizeAndThenEachFrameIsCapturedOpaque)
{
    Own();
    ASSERT_TRUE(m_Bridge.InitClient(m_Number));
    Write(Mem::kWidthOffset, 800);
    Write(Mem::kHeightOffset, 600);
    Write(Mem::kButtonStateOffset, 2);
    Frame();
    ASSERT_EQ(1u, m_Screen.switches.size());
    EXPECT_EQ((std::vector<int>{800, 600, 0, 0}), m_Screen.switches[0]) << "windowed, any refresh rate";
    EXPECT_EQ(0, m_Device.captures) << "no frame while the size differs";
    m_Screen.width = 800;
    m_Screen.height = 600;
    Frame();
    EXPECT_EQ(1, m_Device.captures);
    EXPECT_EQ(1u, m_Screen.switches.size());
    ASSERT_TRUE(m_Companion->Lock());
    const uint8_t* pixels = m_Companion->GetPixels();
    for (size_t i : {size_t(0), size_t(800 * 600 / 2), size_t(800 * 600 - 1)})
    {
        EXPECT_EQ(1, pixels[4 * i]);
        EXPECT_EQ(3, pixels[4 * i + 2]);
        EXPECT_EQ(255, pixels[4 * i + 3]) << "alpha forced at pixel " << i;
    }
    EXPECT_EQ(0, pixels[4 * 800 * 600 + 3]) << "nothing past the frame";
    m_Companion->Unlock();

    // A size the pixel area cannot hold is neither captured nor switched to.
    for (const auto& size : std::vector<std::pair<int, int>>{{1281, 721}, {-800, -600}, {0, 600}, {65536, 65536}})
    {
        Write(Mem::kWidthOffset, size.first);
        Write(Mem::kHeightOffset, size.second);
        Frame();
    }
    EXPECT_EQ(1, m_Device.captures);
    EXPECT_EQ(1u, m_Screen.switches.size());
}

TEST_F(OvrinBridgeTest, AHeldButtonIsDownOnceWithOneMouseDownAndItsReleaseMakesTwoMouseUps)
{
    Own();
    ASSERT_TRUE(m_Bridge.InitClient(m_Number));
    m_Screen.width = 0; // no frame exchange
    Write(Mem::kMouseXOffset, 30);
    Write(Mem::kMouseYOffset, 40);
    Write(Mem::kButtonOffset, 1);
    Write(Mem::kButtonStateOffset, 0);
    m_Screen.height = 768;
    std::vector<InputEvent> first = Frame();
    EXPECT_EQ((std::vector<bool>{true, true, false}), m_Frame) << "mouse 1 went down";
    EXPECT_EQ(Vector2f(30, 40), m_Input.m_MousePosition);
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(InputEvent::kMouseMove, first[0].type) << "the first movement is the position itself";
    EXPECT_EQ(Vector2f(30, 40), first[0].delta);
    EXPECT_EQ(Vector2f(30, 768 - 40), first[0].mousePosition) << "y from the top";
    EXPECT_EQ(InputEvent::kMouseDown, first[1].type);
    EXPECT_EQ(1, first[1].button);
    EXPECT_EQ(1, first[1].clickCount);
    EXPECT_EQ(1.0f, first[1].pressure);

    EXPECT_TRUE(Frame().empty()) << "held, not moved: nothing new";
    EXPECT_EQ((std::vector<bool>{false, true, false}), m_Frame);
    Write(Mem::kMouseXOffset, 35);
    std::vector<InputEvent> dragged = Frame();
    ASSERT_EQ(1u, dragged.size());
    EXPECT_EQ(InputEvent::kMouseDrag, dragged[0].type);
    EXPECT_EQ(1, dragged[0].button);
    EXPECT_EQ(Vector2f(5, 0), dragged[0].delta);

    Write(Mem::kButtonStateOffset, 1);
    std::vector<InputEvent> released = Frame();
    EXPECT_EQ((std::vector<bool>{false, false, true}), m_Frame);
    ASSERT_EQ(2u, released.size());
    EXPECT_EQ(InputEvent::kMouseUp, released[0].type);
    EXPECT_EQ(Vector2f(35, 768 - 40), released[0].mousePosition);
    EXPECT_EQ(InputEvent::kMouseUp, released[1].type);
    EXPECT_EQ(Vector2f(FLT_MAX, FLT_MAX), released[1].mousePosition);
    EXPECT_TRUE(Frame().empty());
}

TEST_F(OvrinBridgeTest, KeysAreTakenOnceAndAResetClearsThemWithTheButtonState)
{
    Own();
    ASSERT_TRUE(m_Bridge.InitClient(m_Number));
    m_Screen.width = 0;
    Write(Mem::kButtonStateOffset, 2);
    Key(0, 97, 4);  // a down
    Key(1, 98, 4);  // b down
    Key(2, 99, 7);  // c: not a key event
    Key(3, 570, 4); // past the codes
    Key(4, -1, 4);
    Write(Mem::kKeyCountOffset, 5);
    Frame();
    EXPECT_TRUE(m_Input.GetKey(97));
    EXPECT_TRUE(m_Input.GetKey(98));
    EXPECT_FALSE(m_Input.GetKey(99));
    EXPECT_EQ(0, Read(Mem::kKeyCountOffset)) << "taken";

    Key(0, 98, 5);
    Key(1, 0, 0);
    Write(Mem::kKeyCountOffset, 1000); // held to the 32 entries (the others are past ones, ignored)
    // A 33rd entry would read code 5 (the first state) and state 4 (the word after the states).
    Write(Mem::kKeyStatesOffset + 4 * Mem::kMaxKeyEvents, 4);
    Frame();
    EXPECT_FALSE(m_Input.GetKey(5)) << "no entry past the 32";
    EXPECT_FALSE(m_Input.GetKey(98));
    EXPECT_TRUE(m_Input.GetKey(97));

    Key(0, 100, 4);
    Write(Mem::kKeyCountOffset, 1);
    Write(Mem::kButtonStateOffset, 0);
    Write(Mem::kButtonOffset, 9); // no such button
    Write(Mem::kResetOffset, 1);
    Frame();
    EXPECT_FALSE(m_Input.GetKey(97)) << "reset";
    EXPECT_FALSE(m_Input.GetKey(100)) << "applied, then reset";
    EXPECT_EQ(0, Read(Mem::kResetOffset));
    EXPECT_EQ(2, Read(Mem::kButtonStateOffset));
    EXPECT_EQ(0, Read(Mem::kKeyCountOffset));
    for (int button = 323; button <= 329; ++button)
        EXPECT_FALSE(m_Input.GetKey(button));
}

TEST_F(OvrinBridgeTest, ACompanionHoldingTheLockCostsOneExchangeNotTheFrame)
{
    Own();
    ASSERT_TRUE(m_Bridge.InitClient(m_Number));
    m_Screen.width = 0;
    Key(0, 97, 4);
    Write(Mem::kKeyCountOffset, 1);
    const std::string command = std::string(TEST_OVRIN_OWNER_PATH) + " hold " + m_Name;
    FILE* holder = popen(command.c_str(), "w");
    ASSERT_NE(nullptr, holder);
    // Wait for the owner to hold it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_Companion->Lock())
    {
        m_Companion->Unlock();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    const auto begun = std::chrono::steady_clock::now();
    Frame();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    EXPECT_FALSE(m_Input.GetKey(97)) << "skipped";
    ASSERT_EQ(0, pclose(holder));
    Frame();
    EXPECT_TRUE(m_Input.GetKey(97)) << "taken at the next exchange";
}

TEST_F(OvrinBridgeTest, AnUnsizedSegmentLeavesTheBridgeInactive)
{
    Own("unsized");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Bridge.InitClient(m_Number));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("OvrinSharedMem: Unable to map shared memory")) << printed;
    EXPECT_FALSE(m_Bridge.IsActive());
    Frame();
    EXPECT_EQ(0, m_Device.captures);
    EXPECT_TRUE(m_Screen.switches.empty());
}
} // namespace
