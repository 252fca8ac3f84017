// The sample game end to end without a window: the player started on the data folder that the
// sample-game writer makes loads the first scene with its objects, binds the scripts to them and
// runs their Start and Update with the scene's clock, and ends cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class SampleGameHeadless : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The player beside its data folder, "Game_Data", as a game ships them.
        m_Executable = m_Folder.PathOf("Game.x86_64");
        if (link(LUMBREL_PATH, m_Executable.c_str()) != 0)
        {
            std::ifstream in(LUMBREL_PATH, std::ios::binary);
            std::ofstream out(m_Executable, std::ios::binary);
            out << in.rdbuf();
        }
        chmod(m_Executable.c_str(), 0755);
        std::string error;
        SampleGameOptions options;
        options.linkRuntime = true;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    ProgramResult Run(const std::vector<std::string>& extra)
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", ":255"},
                               {"TAVLO_LOG_FILE", ""}};
        options.timeoutSeconds = 120;
        std::vector<std::string> arguments = {"-batchmode", "-nographics", "-logfile"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram(m_Executable, arguments, options);
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

std::string SampleGameFixed(double value)
{
    char text[64];
    snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

TEST_F(SampleGameHeadless, TheScriptsStartAndTurnTheCubeByTheFrameTimeUntilTheGameQuits)
{
    // The scripts' number formatting threw TypeInitializationException: the data folder lacked the
    // runtime's native helper, and the runtime, opened locally, could not have bound a copy of it.
    // Fixed frame steps make the clock, and so the turn, exact: 25 steps of 0.02 s.
    const int frames = 25;
    const double step = 0.02;
    const ProgramResult result =
        Run({"-frame-step", "0.02", "-quit-after-frames", "100", "-sample-game-report", std::to_string(frames)});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("Loading " + m_Folder.PathOf("Game_Data/Managed/SampleGame.dll"))) << log;
    EXPECT_NE(std::string::npos, log.find("Turner started on Turning Cube\n")) << log;
    EXPECT_NE(std::string::npos, log.find("ArrowKeyMover started on Moving Cube\n")) << log;
    const double turned = kSampleGameTurnerDegreesPerSecond * step * frames;
    EXPECT_NE(std::string::npos,
              log.find("Turner Turning Cube: 25 frames in " + SampleGameFixed(step * frames) + " s, turned " +
                       SampleGameFixed(turned) + " degrees, now at " + SampleGameFixed(turned) + "\n"))
        << log;
    // No key is down: the second cube stays where the scene put it.
    EXPECT_NE(std::string::npos, log.find("ArrowKeyMover Moving Cube: 25 frames, at (1.750, -0.500, 0.000)\n")) << log;
    // The game itself quit, one frame after the reports, before the frame limit.
    EXPECT_EQ(std::string::npos, log.find("Closing after 100 frames")) << log;
    for (const char* fault :
         {"Could not produce class", "script on this Behaviour is missing", "Exception", "Failed to load"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

TEST_F(SampleGameHeadless, WithoutTheReportSwitchTheGameRunsOnUntilTheFrameLimit)
{
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Closing after 12 frames")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Turner started")) << result.output;
}
} // namespace
