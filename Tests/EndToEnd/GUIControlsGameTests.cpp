// The GUI's controls and windows in the windowed player under a private X server, driven by real
// pointer and key events through the test extension: a button clicked twice counts (a press let go
// away from it does not), a toggle flips and shows its on look, a window dragged by its title moves by 50 points and takes
// typed text into its field at its new place, and while a modal window is open a click on the
// button behind it counts nothing.
#include <string>
#include <utility>
#include <vector>

#include "Tests/EndToEnd/GUIGameEventDriver.h"
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameGUIControlsWriter.h"

namespace
{
class GUIControlsGame : public GUIEventGame
{
};

bool GUIGameIsBlue(const uint8_t* p)
{
    return p[0] < 40 && p[1] < 40 && p[2] > 200;
}

bool GUIGameIsGreen(const uint8_t* p)
{
    return p[0] < 40 && p[1] > 200 && p[2] < 40;
}

bool GUIGameIsRed(const uint8_t* p)
{
    return p[0] > 200 && p[1] < 40 && p[2] < 40;
}

bool GUIGameIsYellow(const uint8_t* p)
{
    return p[0] > 200 && p[1] > 200 && p[2] < 40;
}

bool GUIGameIsBackground(const uint8_t* p)
{
    const uint8_t wanted[3] = {uint8_t(SampleGameGUIControls::kGUIGameBackground.r * 255.0F + 0.5F),
                               uint8_t(SampleGameGUIControls::kGUIGameBackground.g * 255.0F + 0.5F),
                               uint8_t(SampleGameGUIControls::kGUIGameBackground.b * 255.0F + 0.5F)};
    return GoldenSamePixel(p, wanted, 8);
}

// Whether a pixel of the region passes the test.
template<class Test>
bool GUIGameCounts(const GoldenImage& image, int left, int top, int right, int bottom, Test test)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (test(image.At(x, y)))
                return true;
    return false;
}

TEST_F(GUIControlsGame, ClicksDragsAndKeysReachTheControlsAndTheModalWindowTakesAllInput)
{
    std::string out, said;
    const auto sequence = [](GUIGameEventDriver& events)
    {
        // The button twice, the toggle once.
        events.Click(50, 25);
        events.Click(50, 25);
        events.Click(30, 60);
        // A press on the button let go away from it counts nothing.
        events.MoveTo(50, 25);
        events.Button(true);
        events.MoveTo(40, 120);
        events.Button(false);
        // The window's title from (200, 65) to (150, 65), in steps.
        events.MoveTo(200, 65);
        events.Button(true);
        for (int x = 190; x >= 150; x -= 10)
            events.MoveTo(x, 65);
        events.Button(false);
        // Its field, now at (110, 90) to (230, 110), and two keys.
        events.Click(120, 100);
        events.Type(XK_h);
        events.Type(XK_i);
        // The confirm window opens; the button behind it, then the confirm window's own button.
        events.Click(50, 215);
        events.Click(50, 25);
        events.Click(150, 187);
        events.Click(50, 25);
    };
    ASSERT_NO_FATAL_FAILURE(RunGUIGame("GUIGame", "gui-out", "GUI_GAME_FOLDER",
                                       &SampleGameGUIControls::WriteGUIControlsGame, sequence, out, said));
    std::string error;

    // Each change in the order it was made; the click behind the modal window counted nothing, so
    // the third count comes after the modal window closed.
    const std::vector<std::string> steps = {"Clicks 1",   "Clicks 2",   "Flag True",    "Window at 100,60", "Typed [h]",
                                            "Typed [hi]", "Modal open", "Modal closed", "Clicks 3"};
    size_t at = 0;
    for (const std::string& step : steps)
    {
        const size_t found = said.find(step, at);
        ASSERT_NE(std::string::npos, found) << "\"" << step << "\" after the steps before it:\n" << said;
        at = found + step.size();
    }
    EXPECT_EQ(std::string::npos, said.find("Clicks 4")) << said;
    EXPECT_EQ(std::string::npos, said.find("gave up")) << said;

    // A few frames after the last step: the window, 150 wide, spans 100 to 250 now, with the typed
    // text in its field; the count's label shows text beside the green button.
    GoldenImage done;
    ASSERT_TRUE(ReadGoldenImage(out + "/done.png", done, error)) << error;
    ASSERT_EQ(kGoldenWidth, done.width);
    ASSERT_EQ(kGoldenHeight, done.height);
    EXPECT_TRUE(GUIGameIsBlue(done.At(104, 125)));
    EXPECT_TRUE(GUIGameIsBlue(done.At(245, 125)));
    EXPECT_TRUE(GUIGameIsBackground(done.At(280, 125))) << "where the window's right part was before the drag";
    EXPECT_TRUE(GUIGameCounts(done, 110, 90, 230, 110, [](const uint8_t* p) { return !GUIGameIsBlue(p); }))
        << "the typed text shows in the moved window's field";
    EXPECT_FALSE(GUIGameCounts(done, 160, 115, 240, 135, [](const uint8_t* p) { return !GUIGameIsBlue(p); }))
        << "below the field the window is plain";
    EXPECT_TRUE(GUIGameCounts(done, 100, 10, 140, 40, [](const uint8_t* p) { return !GUIGameIsBackground(p); }))
        << "the count's label shows";
    EXPECT_TRUE(GUIGameIsGreen(done.At(50, 25))) << "the button";

    // The toggle (10, 50) to (90, 70), right of its label: off (red) in the first frame, before any
    // input, and on (yellow) after its click.
    GoldenImage start;
    ASSERT_TRUE(ReadGoldenImage(out + "/start.png", start, error)) << error;
    ASSERT_EQ(kGoldenWidth, start.width);
    for (const auto& [x, y] : {std::pair{85, 65}, std::pair{60, 52}, std::pair{12, 68}})
    {
        EXPECT_TRUE(GUIGameIsRed(start.At(x, y))) << "the toggle off at " << x << "," << y;
        EXPECT_TRUE(GUIGameIsYellow(done.At(x, y))) << "the toggle on at " << x << "," << y;
    }
}
} // namespace
