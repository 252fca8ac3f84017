// Canvases of every kind in the windowed player: overlays stacked by their sorting order after the
// camera's canvases, a group's fade reaching every element below it frame by frame, and an overlay
// naming a display the machine lacks drawn nowhere.
#include <array>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameCanvasLayersWriter.h"

namespace
{
class CanvasLayersGame : public ShadowedLightGame
{
protected:
    struct Frames
    {
        GoldenImage first, middle, last;
    };
    // Frames 1, 31 and 61 of the game (the first and those 0.5 s and 1 s later), at 320 x 240 with frames of 1/60 s.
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
                                                    "1,31,61",      "-capture-folder",    folder};
        const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ("", GoldenLogProblems(result.output)) << result.output;
        m_Log = result.output;
        return {ReadFrame(folder, 1), ReadFrame(folder, 31), ReadFrame(folder, 61)};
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

// Frame by frame: the red overlay (order -3) under the blue one (order 5) where they overlap, the
// blue one fading with its group (opaque, half, clear), the camera's green canvas and the world's
// yellow one drawn by the camera under both, and the white overlay of display 3 nowhere.
TEST_F(CanvasLayersGame, OverlaysStackByOrderOverTheCamerasCanvasesAndAGroupFadesItsBranch)
{
    const Frames frames = Run("CanvasLayers", 3);
    ASSERT_EQ(kGoldenWidth, frames.first.width) << m_Log;
    ASSERT_EQ(kGoldenWidth, frames.last.width) << m_Log;
    const struct
    {
        const char* name;
        int x, y;
        std::array<int, 3> first, middle, last;
    } points[] = {
        {"red alone", -70, 0, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}},
        {"blue alone", 70, 0, {0, 0, 255}, {0, 0, 128}, {0, 0, 0}},
        {"blue over red", 0, 0, {0, 0, 255}, {128, 0, 128}, {255, 0, 0}},
        {"camera canvas", 0, 100, {0, 255, 0}, {0, 255, 0}, {0, 255, 0}},
        {"world canvas", 0, -60, {255, 255, 0}, {255, 255, 0}, {255, 255, 0}},
        {"background", -150, -110, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& point : points)
    {
        SCOPED_TRACE(point.name);
        EXPECT_TRUE(Near(point.first, At(frames.first, point.x, point.y))) << "frame 1";
        EXPECT_TRUE(Near(point.middle, At(frames.middle, point.x, point.y))) << "frame 31";
        EXPECT_TRUE(Near(point.last, At(frames.last, point.x, point.y))) << "frame 61";
    }
}

// The same game with the white overlay on the window's display: drawn last, over everything in
// its square, so the run above shows what leaving it out changes.
TEST_F(CanvasLayersGame, TheSameOverlayOnTheWindowsDisplayIsDrawnOnTop)
{
    const Frames frames = Run("CanvasLayersHere", 0);
    ASSERT_EQ(kGoldenWidth, frames.first.width) << m_Log;
    for (const GoldenImage* image : {&frames.first, &frames.last})
    {
        EXPECT_TRUE(Near({255, 255, 255}, At(*image, 0, 0)));
        EXPECT_TRUE(Near({255, 255, 255}, At(*image, 40, -40)));
        EXPECT_TRUE(Near({255, 0, 0}, At(*image, -70, 0))) << "outside the white square";
    }
}
} // namespace
