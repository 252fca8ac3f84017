// The GUI's depth order in the windowed player under a private X server, clicked through the test
// extension: of two scripts, the one at depth -1 takes a click where its button lies over the
// button of the one at depth 5, and over that script's window too; the window takes a click over a
// button of the script behind it. Frames before and after the clicks show the same order.
#include <string>
#include <vector>

#include "Tests/EndToEnd/GUIGameEventDriver.h"
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameGUIDepthWriter.h"

namespace
{
class GUIDepthGame : public GUIEventGame
{
};

struct GUIDepthProbe
{
    int x, y;
    uint8_t r, g, b;
    const char* what;
};

void ExpectGUIDepthColours(const GoldenImage& image, const std::vector<GUIDepthProbe>& probes, const char* frame)
{
    for (const GUIDepthProbe& probe : probes)
    {
        const uint8_t wanted[3] = {probe.r, probe.g, probe.b};
        const uint8_t* p = image.At(probe.x, probe.y);
        EXPECT_TRUE(GoldenSamePixel(p, wanted, 8))
            << frame << ": " << probe.what << " at (" << probe.x << ", " << probe.y << ") is " << int(p[0]) << ","
            << int(p[1]) << "," << int(p[2]);
    }
}

TEST_F(GUIDepthGame, AClickReachesOnlyTheUpperControlWhereScriptsAndWindowsOverlap)
{
    std::string out, said;
    const auto sequence = [](GUIGameEventDriver& events)
    {
        events.Click(30, 20);   // the red button alone
        events.Click(110, 55);  // the green button over the red one
        events.Click(180, 90);  // the green button over the window's title
        events.Click(200, 135); // the window's button over the magenta one
    };
    ASSERT_NO_FATAL_FAILURE(RunGUIGame("GUIDepth", "gui-depth-out", "GUI_DEPTH_FOLDER",
                                       &SampleGameGUIDepth::WriteGUIDepthGame, sequence, out, said));
    std::string error;

    const std::vector<std::string> steps = {"Back clicked 1", "Front clicked 1", "Front clicked 2", "Window clicked 1"};
    size_t at = 0;
    for (const std::string& step : steps)
    {
        const size_t found = said.find(step, at);
        ASSERT_NE(std::string::npos, found) << "\"" << step << "\" after the steps before it:\n" << said;
        at = found + step.size();
    }
    for (const char* never : {"Back clicked 2", "Under clicked", "Front clicked 3", "gave up"})
        EXPECT_EQ(std::string::npos, said.find(never)) << never << " in:\n" << said;

    const uint8_t background = uint8_t(SampleGameGUIDepth::kGUIDepthBackground.r * 255.0F + 0.5F);
    GoldenImage before, after;
    ASSERT_TRUE(ReadGoldenImage(out + "/before.png", before, error)) << error;
    ASSERT_TRUE(ReadGoldenImage(out + "/after.png", after, error)) << error;
    for (const GoldenImage* image : {&before, &after})
    {
        ASSERT_EQ(kGoldenWidth, image->width);
        ASSERT_EQ(kGoldenHeight, image->height);
    }
    // The repaint draws the script behind, then its window, then the script in front.
    const std::vector<GUIDepthProbe> shared = {
        {30, 20, 255, 0, 0, "the red button"},
        {250, 90, 0, 0, 255, "the window's title"},
        {160, 170, 0, 0, 255, "the window below its button"},
        {300, 200, background, background, background, "the clear colour"},
    };
    ExpectGUIDepthColours(before, shared, "before");
    ExpectGUIDepthColours(after, shared, "after");
    ExpectGUIDepthColours(before,
                          {{110, 55, 0, 255, 0, "the green button over the red one"},
                           {180, 90, 0, 255, 0, "the green button over the window"},
                           {200, 135, 255, 255, 0, "the window's button over the magenta one"}},
                          "before");
    // Each clicked control changed its style; the ones behind them did not show through.
    ExpectGUIDepthColours(after,
                          {{110, 55, 255, 255, 255, "the clicked front button over the red one"},
                           {180, 90, 255, 255, 255, "the clicked front button over the window"},
                           {200, 135, 0, 255, 255, "the clicked window button over the magenta one"}},
                          "after");
}
} // namespace
