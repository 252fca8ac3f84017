// The sample game with a companion screen under Xvfb: a second process (TestOvrinOwner) makes the
// segment, the test writes the companion's side of its header (a frame size other than the
// window's and the right arrow going down), and the player started with "-ovrinid N" switches its
// window to that size, mirrors its frames into the segment opaque, and its script sees the axis
// rise. Without the option the player leaves the segment alone. A game's software cursor is drawn
// where the companion puts the mouse, and not once the game hides it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Input/OvrinSharedMem.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class OvrinCompanion : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "no X server can be started here: Xvfb is not installed";
        std::string reason;
        if (!m_Server.Start(640, 480, false, &reason))
            GTEST_SKIP() << "no X server can be started here: " << reason;
        m_Number = 60000 + int(getpid() % 5000);
        m_Name = "TavloRemoteGameOvrin" + std::to_string(m_Number);
        ASSERT_EQ(0, RunProgram(TEST_OVRIN_OWNER_PATH, {"create", m_Name}).exitCode);
        m_Companion = std::make_unique<OvrinSharedMem>(OvrinSharedMem::kImageSize, false, m_Name);
        ASSERT_TRUE(m_Companion->Init());
    }
    void TearDown() override
    {
        m_Companion.reset();
        RunProgram(TEST_OVRIN_OWNER_PATH, {"remove", m_Name});
    }
    ProgramResult Play(const std::vector<std::string>& extra, const std::string& executable = LUMBREL_PATH)
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Home.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Home.PathOf("config")},
                               {"DISPLAY", m_Server.GetDisplayName()}};
        options.timeoutSeconds = 120;
        std::vector<std::string> arguments = {"-logfile",
                                              m_Home.PathOf("player.log"),
                                              "-screen-width",
                                              "320",
                                              "-screen-height",
                                              "240",
                                              "-screen-fullscreen",
                                              "0",
                                              "-frame-step",
                                              "0.1",
                                              "-quit-after-frames",
                                              "40",
                                              "-sample-game-log-axis"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram(executable, arguments, options);
    }

    XvfbServer m_Server;
    TemporaryFolder m_Home;
    int m_Number = 0;
    std::string m_Name;
    std::unique_ptr<OvrinSharedMem> m_Companion;
};

TEST_F(OvrinCompanion, ThePlayerSwitchesToTheAskedSizeMirrorsItsFramesAndTakesTheCompanionsKeys)
{
    ASSERT_TRUE(m_Companion->Lock());
    m_Companion->Write(OvrinSharedMem::kWidthOffset, 200);
    m_Companion->Write(OvrinSharedMem::kHeightOffset, 150);
    m_Companion->Write(OvrinSharedMem::kButtonStateOffset, 2);
    m_Companion->Write(OvrinSharedMem::kKeyCodesOffset, 275); // right arrow
    m_Companion->Write(OvrinSharedMem::kKeyStatesOffset, 4);
    m_Companion->Write(OvrinSharedMem::kKeyCountOffset, 1);
    m_Companion->Unlock();

    const ProgramResult result = Play({"-ovrinid", std::to_string(m_Number)});
    ASSERT_FALSE(result.timedOut);
    const std::string log = TemporaryFolder::ReadFile(m_Home.PathOf("player.log"));
    ASSERT_EQ(0, result.exitCode) << result.errors << log;
    EXPECT_NE(std::string::npos, log.find("Horizontal axis: 0.300")) << "the companion's key moved the axis\n" << log;

    ASSERT_TRUE(m_Companion->Lock());
    EXPECT_EQ(0, m_Companion->Read(OvrinSharedMem::kKeyCountOffset)) << "taken";
    const uint8_t* pixels = m_Companion->GetPixels();
    std::set<uint32_t> colours;
    bool opaque = true;
    for (size_t i = 0; i < 200 * 150; ++i)
    {
        opaque = opaque && pixels[4 * i + 3] == 255;
        colours.insert(uint32_t(pixels[4 * i]) | uint32_t(pixels[4 * i + 1]) << 8 | uint32_t(pixels[4 * i + 2]) << 16);
    }
    const bool pastFrame = pixels[4 * 200 * 150 + 3] != 0;
    m_Companion->Unlock();
    EXPECT_TRUE(opaque) << "every pixel of the 200 x 150 frame was written, alpha 255";
    EXPECT_GT(colours.size(), 2u) << "the scene, not a cleared frame";
    EXPECT_FALSE(pastFrame) << "nothing written past the asked frame";
}

TEST_F(OvrinCompanion, WithoutTheOptionTheSegmentIsLeftAlone)
{
    ASSERT_TRUE(m_Companion->Lock());
    m_Companion->Write(OvrinSharedMem::kWidthOffset, 320);
    m_Companion->Write(OvrinSharedMem::kHeightOffset, 240);
    m_Companion->Write(OvrinSharedMem::kKeyCountOffset, 1);
    m_Companion->Unlock();
    const ProgramResult result = Play({});
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(0, result.exitCode) << result.errors;
    ASSERT_TRUE(m_Companion->Lock());
    EXPECT_EQ(1, m_Companion->Read(OvrinSharedMem::kKeyCountOffset));
    EXPECT_EQ(0, m_Companion->GetPixels()[3]);
    m_Companion->Unlock();
}

// A segment nobody sized (a companion that died before sizing it, or the player's own empty one of
// an earlier run): the player says it cannot map it, leaves the bridge inactive and plays on.
TEST_F(OvrinCompanion, AnUnsizedSegmentLeavesThePlayerRunningWithoutTheBridge)
{
    const int number = m_Number + 5000; // apart from every other run's m_Number
    const std::string name = "TavloRemoteGameOvrin" + std::to_string(number);
    ASSERT_EQ(0, RunProgram(TEST_OVRIN_OWNER_PATH, {"unsized", name}).exitCode);
    const ProgramResult result = Play({"-ovrinid", std::to_string(number)});
    RunProgram(TEST_OVRIN_OWNER_PATH, {"remove", name});
    ASSERT_FALSE(result.timedOut);
    const std::string log = TemporaryFolder::ReadFile(m_Home.PathOf("player.log"));
    EXPECT_EQ(0, result.exitCode) << result.errors << log;
    EXPECT_NE(std::string::npos, (result.output + log).find("OvrinSharedMem: Unable to map shared memory"))
        << result.output << log;
    EXPECT_NE(std::string::npos, log.find("Closing after 40 frames")) << log;
}

// The companion's mouse at (100, 80) from the lower left; the game's cursor is 6 x 4 pixels with its
// hot spot 2 right of and 1 below its top left, so its top left lands at (98, 81): it covers
// columns 98-103 and rows 77-80 (the captured rows count from the bottom, as the mouse does).
class OvrinSoftwareCursor : public OvrinCompanion
{
protected:
    void SetUp() override
    {
        OvrinCompanion::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RuntimeInitialize();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Executable = m_Game.PathOf("Cursor.x86_64");
        std::string error;
        PhysicsGameObject holder{"Cursor"};
        holder.classNames = {"SoftwareCursorShow", "DeviceAnswers"};
        ASSERT_TRUE(WritePhysicsGame(m_Game.PathOf("Cursor_Data"), {holder}, &error, true)) << error;
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
    }
    void TearDown() override
    {
        if (IsRuntimeInitialized())
            RuntimeCleanup();
        OvrinCompanion::TearDown();
    }

    // The green pixels of the last frame the player mirrored, as a bounding box (left, bottom,
    // right, top; left > right when there are none) and their count; whether a frame was mirrored.
    struct GreenPixels
    {
        int left = 320, bottom = 240, right = -1, top = -1, count = 0;
        bool mirrored = true;
    };
    GreenPixels RunAndFindTheCursor(const std::vector<std::string>& extra, std::string& log)
    {
        EXPECT_TRUE(m_Companion->Lock());
        m_Companion->Write(OvrinSharedMem::kWidthOffset, 320);
        m_Companion->Write(OvrinSharedMem::kHeightOffset, 240);
        m_Companion->Write(OvrinSharedMem::kMouseXOffset, 100);
        m_Companion->Write(OvrinSharedMem::kMouseYOffset, 80);
        m_Companion->Write(OvrinSharedMem::kButtonStateOffset, 2);
        memset(m_Companion->GetPixels(), 0, 320 * 240 * 4);
        m_Companion->Unlock();
        std::vector<std::string> arguments = {"-ovrinid", std::to_string(m_Number)};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramResult result = Play(arguments, m_Executable);
        log = TemporaryFolder::ReadFile(m_Home.PathOf("player.log"));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(0, result.exitCode) << result.errors << log;
        GreenPixels green;
        EXPECT_TRUE(m_Companion->Lock());
        const uint8_t* pixels = m_Companion->GetPixels();
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
            {
                const uint8_t* p = pixels + 4 * (size_t(y) * 320 + size_t(x));
                green.mirrored = green.mirrored && p[3] == 255;
                if (p[1] > 100 && p[0] < 60 && p[2] < 60)
                {
                    green.left = std::min(green.left, x), green.right = std::max(green.right, x);
                    green.bottom = std::min(green.bottom, y), green.top = std::max(green.top, y);
                    ++green.count;
                }
            }
        m_Companion->Unlock();
        return green;
    }

    TemporaryFolder m_Game;
    std::string m_Executable;
};

TEST_F(OvrinSoftwareCursor, TheGamesCursorIsDrawnAtTheCompanionsMouseByItsHotSpotUntilTheGameHidesIt)
{
    std::string log;
    const GreenPixels shown = RunAndFindTheCursor({}, log);
    ASSERT_TRUE(shown.mirrored) << log;
    EXPECT_EQ(24, shown.count) << log;
    EXPECT_EQ(98, shown.left);
    EXPECT_EQ(103, shown.right);
    EXPECT_EQ(77, shown.bottom);
    EXPECT_EQ(80, shown.top);
    // The desktop's device services, as the game's script reads them after asking them to start.
    EXPECT_NE(std::string::npos, log.find("DeviceAnswers location 0 True, compass False 0 0 0 0 0 0 0, gyroscope "
                                          "False, acceleration 0 0 0 0, orientation 0, touch False 0, sensors "
                                          "False, back button False"))
        << log;

    const GreenPixels hidden = RunAndFindTheCursor({"-hide-software-cursor"}, log);
    ASSERT_TRUE(hidden.mirrored) << log;
    EXPECT_EQ(0, hidden.count) << log;
    EXPECT_NE(std::string::npos, log.find("SoftwareCursorShow hid the cursor")) << log;
}
} // namespace
