// The sample game with a companion screen under Xvfb: a second process (TestOvrinOwner) makes the
// segment, the test writes the companion's side of its header (a frame size other than the
// window's and the right arrow going down), and the player started with "-ovrinid N" switches its
// window to that size, mirrors its frames into the segment opaque, and its script sees the axis
// rise. Without the option the player leaves the segment alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Input/OvrinSharedMem.h"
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
    ProgramResult Play(const std::vector<std::string>& extra)
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Home.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Home.PathOf("config")},
                               {"DISPLAY", m_Server.GetDisplayName()},
                               {"LSAN_OPTIONS", "detect_leaks=0"}};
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
        return RunProgram(LUMBREL_PATH, arguments, options);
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

} // namespace
