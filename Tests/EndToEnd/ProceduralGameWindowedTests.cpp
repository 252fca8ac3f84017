// The procedural checker game drawn by the real player under a private X server: the frame read
// back after a script made the colour input red and rebuilt shows red and black cells where the
// checker puts them on the quad.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/SampleGameProceduralWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace ProceduralGameWindowed
{
// A captured frame's pixels, 8-bit RGB, the top row first.
struct CheckerFrame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

bool ReadCheckerFrame(const std::string& path, CheckerFrame& frame)
{
    png_image file = {};
    file.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&file, path.c_str()))
        return false;
    file.format = PNG_FORMAT_RGB;
    frame.width = int(file.width);
    frame.height = int(file.height);
    frame.rgb.assign(PNG_IMAGE_SIZE(file), 0);
    if (!png_image_finish_read(&file, nullptr, frame.rgb.data(), 0, nullptr))
    {
        png_image_free(&file);
        return false;
    }
    return true;
}

class ProceduralCheckerWindowed : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "no X server can be started here: Xvfb is not installed";
        std::string reason;
        if (!m_Server.Start(640, 480, false, &reason))
            GTEST_SKIP() << "no X server can be started here: " << reason;
        RuntimeInitialize();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        if (!IsSkipped())
            RuntimeCleanup();
    }

    XvfbServer m_Server;
    TemporaryFolder m_Games;
};

TEST_F(ProceduralCheckerWindowed, TheRebuiltRedCheckerIsDrawnOnTheQuad)
{
    std::string error;
    ASSERT_TRUE(WriteProceduralCheckerGame(m_Games.PathOf("Checker_Data"), "ProceduralCheckerPainter", &error))
        << error;
    const std::string executable = m_Games.PathOf("Checker.x86_64");
    // A hard link or a copy: the player finds its data folder beside the path it was started by.
    if (link(LUMBREL_PATH, executable.c_str()) != 0)
    {
        std::ifstream from(LUMBREL_PATH, std::ios::binary);
        std::ofstream to(executable, std::ios::binary);
        to << from.rdbuf();
        ASSERT_TRUE(from.good() && to.good()) << "cannot place the player at " << executable;
    }
    chmod(executable.c_str(), 0755);
    ProgramOptions options;
    options.environment = {{"HOME", m_Games.PathOf("home")},
                           {"XDG_CONFIG_HOME", m_Games.PathOf("config")},
                           {"TAVLO_LOG_FILE", ""},
                           {"DISPLAY", m_Server.GetDisplayName()}};
    options.timeoutSeconds = 120;
    const ProgramResult result = RunProgram(
        executable,
        {"-logfile", "-screen-width", "320", "-screen-height", "240", "-screen-fullscreen", "0", "-frame-step", "0.02",
         "-quit-after-frames", "31", "-capture-frames", "30", "-capture-folder", m_Games.PathOf("frames")},
        options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string said = result.output + result.errors;
    const size_t in = said.find("ProceduralCheckerPainter red checker in at frame ");
    ASSERT_NE(std::string::npos, in) << said;
    EXPECT_LT(std::atoi(said.c_str() + in + 49), 30) << "the red texture is in before the captured frame";
    CheckerFrame frame;
    ASSERT_TRUE(ReadCheckerFrame(m_Games.PathOf("frames") + "/frame-0030.png", frame));
    ASSERT_EQ(320, frame.width);
    ASSERT_EQ(240, frame.height);
    // The quad, 2 units square 5 units away under a 60 degree view, spans 83 pixels about the
    // middle: its four cells' middles lie 21 pixels from it. The checker's top-left and bottom-right
    // cells take the colour.
    struct Cell
    {
        const char* name;
        int x, y;
        bool red;
    };
    const Cell cells[] = {{"top left", 139, 99, true},
                          {"top right", 181, 99, false},
                          {"bottom left", 139, 141, false},
                          {"bottom right", 181, 141, true}};
    for (const Cell& cell : cells)
    {
        SCOPED_TRACE(cell.name);
        const uint8_t* pixel = frame.At(cell.x, cell.y);
        EXPECT_NEAR(cell.red ? 255 : 0, pixel[0], 8);
        EXPECT_NEAR(0, pixel[1], 8);
        EXPECT_NEAR(0, pixel[2], 8);
    }
    const uint8_t* outside = frame.At(20, 20);
    EXPECT_EQ(0, outside[0] + outside[1] + outside[2]) << "the black background beside the quad";
}
} // namespace ProceduralGameWindowed
