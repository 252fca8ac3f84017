// Text in the scene and on screen played through the windowed player: a text mesh label at the
// screen's middle and a GUI text score near the top left corner whose texts a script changes in
// frame 5. The frames before and after the change show each text's own glyphs where it lies (and
// match their golden images), and the camera's GUI layer names the score at its screen rectangle,
// asked by the script and under a real click on the window.
#include <cstring>
#include <fstream>
#include <string>

#include "Tests/EndToEnd/GUIGameEventDriver.h"
#include "Tests/EndToEnd/InkSpan.h"
#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
class TextInSceneGame : public GUIEventGameOn<LitGame>
{
};

TEST_F(TextInSceneGame, TheLabelAndTheScoreShowTheirNewTextsFromTheFrameTheyChangeAndTheScoreIsHit)
{
    const ProgramResult result = RunWrittenGame("text-scene", 7, "4,6",
                                                [](const std::string& folder, std::string* error)
                                                { return WriteTextComponentsGame(folder, error, "TextSceneChanger"); });
    const std::string log = result.output + result.errors;
    EXPECT_EQ("", GoldenLogProblems(log));
    EXPECT_NE(std::string::npos, log.find("Texts changed in frame 5 to MOVED and SCORE 42")) << log;

    const GoldenImage before = ReadFrame(m_Games.PathOf("text-scene-frames"), 4);
    const GoldenImage after = ReadFrame(m_Games.PathOf("text-scene-frames"), 6);
    ASSERT_EQ(kGoldenWidth, before.width) << log;
    ASSERT_EQ(kGoldenWidth, after.width) << log;
    const auto green = [](const uint8_t* p) { return p[1] > 120 && p[0] < 60; };
    const auto yellow = [](const uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[2] < 100; };
    const InkSpan meshBefore = SpanOf(before, green), meshAfter = SpanOf(after, green);
    const InkSpan guiBefore = SpanOf(before, yellow), guiAfter = SpanOf(after, yellow);
    ASSERT_GT(meshBefore.count, 150) << log;
    ASSERT_GT(guiBefore.count, 40) << log;

    // The label stays centred on its anchor at the screen's middle; "MOVED" is wider than "MESH".
    for (const InkSpan& mesh : {meshBefore, meshAfter})
    {
        EXPECT_NEAR(kGoldenWidth / 2.0, (mesh.left + mesh.right) / 2.0, 6.0);
        EXPECT_NEAR(kGoldenHeight / 2.0, (mesh.top + mesh.bottom) / 2.0, 6.0);
    }
    EXPECT_GT(meshAfter.right - meshAfter.left, meshBefore.right - meshBefore.left + 10);
    EXPECT_NE(meshBefore.count, meshAfter.count);

    // The score hangs from the same pixel-snapped upper left and grows to the right only.
    const int guiLeft = int(std::floor(kTextComponentsGameGUITextPosition.x * kGoldenWidth + 0.5F));
    const int guiTop = kGoldenHeight - int(std::floor(kTextComponentsGameGUITextPosition.y * kGoldenHeight + 0.5F));
    for (const InkSpan& gui : {guiBefore, guiAfter})
    {
        EXPECT_NEAR(guiLeft, gui.left, 3);
        EXPECT_GE(gui.top, guiTop - 1);
        EXPECT_LT(gui.bottom, guiTop + 20);
    }
    EXPECT_GT(guiAfter.right, guiBefore.right + 40);

    // The GUI layer finds the score at the middle of its rectangle, nothing in an empty corner.
    const size_t hit = log.find("names GUI Text");
    ASSERT_NE(std::string::npos, hit) << log;
    const size_t line = log.rfind("HitTest at ", hit);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(4, sscanf(log.c_str() + line, "HitTest at %d,%d of rect %dx%d", &x, &y, &width, &height)) << log;
    EXPECT_NEAR(guiLeft + width / 2, x, 2);
    EXPECT_GT(width, guiAfter.right - guiAfter.left - 4);
    EXPECT_GT(height, 10);
    // Screen y runs up; the image's rows run down.
    EXPECT_GE(kGoldenHeight - y, guiTop - 1);
    EXPECT_LT(kGoldenHeight - y, guiTop + 20);
    const size_t corner = log.find("HitTest at 2,2 of rect ");
    ASSERT_NE(std::string::npos, corner) << log;
    const std::string cornerLine = log.substr(corner, log.find('\n', corner) - corner);
    EXPECT_EQ(cornerLine.size() - std::strlen(" names nothing"), cornerLine.rfind(" names nothing")) << cornerLine;

    for (const int frame : {4, 6})
    {
        char name[40];
        snprintf(name, sizeof name, "text-scene-frame-%04d", frame);
        char file[40];
        snprintf(file, sizeof file, "text-scene-frames/frame-%04d.png", frame);
        const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + std::string(name) + ".png");
        const std::string actual = m_Games.PathOf(file);
        if (GoldenUpdateAsked())
        {
            EXPECT_TRUE(CopyGoldenFile(actual, golden)) << golden;
            continue;
        }
        EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
    }
}

// A real click on the score: the GUI layer's hit test at the mouse position names it, and a click in
// an empty corner names nothing.
TEST_F(TextInSceneGame, AClickOnTheScoreIsNamedByTheGUILayersHitTest)
{
    // The game says where to click in its "ready" file; the second click, in an empty corner, waits
    // until it has seen the first.
    int targetX = -1, targetRow = -1;
    const auto sequence = [&targetX, &targetRow](GUIGameEventDriver& events)
    {
        std::ifstream ready(events.Folder() + "/ready");
        if (!(ready >> targetX >> targetRow))
        {
            events.Fail("the ready file names no point");
            return;
        }
        events.Click(targetX, targetRow);
        if (!events.AwaitFile("clicked-1"))
        {
            events.Fail("the game never saw the first click");
            return;
        }
        events.Click(3, kGoldenHeight - 3);
    };
    std::string out, log;
    // The script quits at its second click; the frame bound only ends a game nobody clicks.
    ASSERT_NO_FATAL_FAILURE(RunGUIGame(
        "TextClick", "click-out", "TEXT_SCENE_FOLDER",
        [](const std::string& folder, std::string* error)
        { return WriteTextComponentsGame(folder, error, "TextSceneClicker"); },
        sequence, out, log, "20000"));
    EXPECT_EQ("", GoldenLogProblems(log));

    // The point the game gave lies on the score: near its pixel-snapped upper left, below it.
    const int guiLeft = int(std::floor(kTextComponentsGameGUITextPosition.x * kGoldenWidth + 0.5F));
    const int guiTop = kGoldenHeight - int(std::floor(kTextComponentsGameGUITextPosition.y * kGoldenHeight + 0.5F));
    EXPECT_GT(targetX, guiLeft);
    EXPECT_LT(targetX, guiLeft + 40);
    EXPECT_GT(targetRow, guiTop);
    EXPECT_LT(targetRow, guiTop + 20);

    int x = 0, y = 0;
    char name[64] = {};
    const size_t first = log.find("Click 1 at ");
    ASSERT_NE(std::string::npos, first) << log;
    ASSERT_EQ(3, sscanf(log.c_str() + first, "Click 1 at %d,%d names %63[^\n]", &x, &y, name)) << log;
    EXPECT_STREQ("GUI Text", name);
    // The mouse position is where the driver clicked, in screen pixels (rows from the bottom).
    EXPECT_NEAR(targetX, x, 1);
    EXPECT_NEAR(kGoldenHeight - targetRow, y, 2);
    const size_t second = log.find("Click 2 at ");
    ASSERT_NE(std::string::npos, second) << log;
    ASSERT_EQ(3, sscanf(log.c_str() + second, "Click 2 at %d,%d names %63[^\n]", &x, &y, name)) << log;
    EXPECT_STREQ("nothing", name);
    EXPECT_NEAR(3, x, 1);
    EXPECT_NEAR(3, y, 2);
}
} // namespace
