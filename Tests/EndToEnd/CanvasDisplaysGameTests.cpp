// Overlay canvases on a machine with two displays (an X server of two screens): the player lists
// both, and an overlay is drawn on the window's display only when it names that display; one
// naming the second display, or a display past the list, is left out of the window's frames. Each
// is laid out at the size of the display it names, one past the list at the main screen's.
#include <array>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameCanvasLayersWriter.h"

namespace
{
constexpr int kSecondWidth = 200, kSecondHeight = 150;

class CanvasDisplaysGame : public ShadowedLightGame
{
protected:
    void SetUp() override
    {
        m_Server.AddScreen(kSecondWidth, kSecondHeight);
        ShadowedLightGame::SetUp();
    }
    struct Frames
    {
        GoldenImage first, last;
    };
    // Frames 1 and 61 of the canvas layers game (the first and the one 1 s later) at 320 x 240.
    Frames Run(const std::string& name, int elsewhereDisplay)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(WriteCanvasLayersGame(m_Games.PathOf(name + "_Data"), elsewhereDisplay, &error)) << error;
        EXPECT_TRUE(PlaceGoldenPlayer(executable)) << "cannot place the player at " << executable;
        const std::string folder = m_Games.PathOf(name + "-frames");
        const std::vector<std::string> arguments = {"-logfile",     "-screen-width",      "320", "-screen-height",
                                                    "240",          "-screen-fullscreen", "0",   "-frame-step",
                                                    "0.0166666667", "-quit-after-frames", "62",  "-capture-frames",
                                                    "1,61",         "-capture-folder",    folder};
        const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ("", GoldenLogProblems(result.output)) << result.output;
        m_Log = result.output;
        return {ReadFrame(folder, 1), ReadFrame(folder, 61)};
    }
    // The pixel at (x, y) pixels from the middle of the view, y up.
    static std::array<int, 3> At(const GoldenImage& image, int x, int y)
    {
        const uint8_t* p = image.At(kGoldenWidth / 2 + x, kGoldenHeight / 2 - y);
        return {p[0], p[1], p[2]};
    }
    static testing::AssertionResult Near(const std::array<int, 3>& expected, const std::array<int, 3>& actual)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(expected[size_t(c)] - actual[size_t(c)]) > kGoldenChannelTolerance)
                return testing::AssertionFailure()
                       << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") is not (" << expected[0]
                       << ", " << expected[1] << ", " << expected[2] << ")";
        return testing::AssertionSuccess();
    }
    std::string m_Log;
};

// The white overlay "Elsewhere" over the middle of the view names the display of each row. On the
// window's display it covers the blue and red squares under it in every frame; named for the
// second display (listed but not shown by the window) or for one past the list, it is nowhere in
// the window, where the blue square fades over the red one as the group's alpha falls.
TEST_F(CanvasDisplaysGame, AnOverlayIsDrawnInTheWindowOnlyWhenItNamesTheWindowsDisplay)
{
    const struct
    {
        const char* name;
        int display;
        std::array<int, 3> first, last;
        const char* laidOut;
    } rows[] = {
        {"CanvasOnFirst", 0, {255, 255, 255}, {255, 255, 255}, "320 x 240"},
        {"CanvasOnSecond", 1, {0, 0, 255}, {255, 0, 0}, "200 x 150"},
        {"CanvasPastTheList", 3, {0, 0, 255}, {255, 0, 0}, "320 x 240"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Frames frames = Run(row.name, row.display);
        EXPECT_NE(std::string::npos, m_Log.find("has 2 screens")) << m_Log;
        EXPECT_NE(std::string::npos, m_Log.find("displaymanager screen (1): " + std::to_string(kSecondWidth) + " x " +
                                                std::to_string(kSecondHeight)))
            << m_Log;
        // Laid out at its display's size; one past the list at the main screen's.
        EXPECT_NE(std::string::npos, m_Log.find(std::string("LayeredSquare Elsewhere laid out at ") + row.laidOut))
            << m_Log;
        ASSERT_EQ(kGoldenWidth, frames.first.width) << m_Log;
        ASSERT_EQ(kGoldenWidth, frames.last.width) << m_Log;
        EXPECT_TRUE(Near(row.first, At(frames.first, 0, 0))) << "frame 1";
        EXPECT_TRUE(Near(row.last, At(frames.last, 0, 0))) << "frame 61";
        // The squares of the window's own overlays and of the camera are there in every run.
        EXPECT_TRUE(Near({255, 0, 0}, At(frames.last, -70, 0))) << "red alone";
        EXPECT_TRUE(Near({0, 255, 0}, At(frames.last, 0, 100))) << "camera canvas";
        EXPECT_TRUE(Near({255, 255, 0}, At(frames.last, 0, -60))) << "world canvas";
    }
}
} // namespace
