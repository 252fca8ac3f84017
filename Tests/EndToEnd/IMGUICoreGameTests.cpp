// The immediate-mode GUI's core in the windowed player under a private X server: two scripts' boxes
// drawn in their depth order, a scrolled clip that shows only what lies inside it, identifiers that
// stay the same over passes, events and frames, the game skin from the built-in resources, keyboard
// focus moved by real Tab and Shift+Tab presses over two text fields, and typed keys that reach the
// focused field with its cursor drawn after them.
#include <string>
#include <vector>

#include "Tests/EndToEnd/GUIGameEventDriver.h"
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameGUIWriter.h"

namespace
{
class IMGUICoreGame : public GUIEventGame
{
};

struct GUICorePixel
{
    int x, y;
    const char* what;
    uint8_t rgb[3];
};

// The lines of the output that start with the prefix, in order.
std::vector<std::string> GUICoreLines(const std::string& output, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        const size_t at = line.find(prefix);
        if (at != std::string::npos)
            lines.push_back(line.substr(at));
    }
    return lines;
}

// Whether some pixel of the region is not the colour.
bool GUICoreRegionHasOther(const GoldenImage& image, int left, int top, int right, int bottom, const uint8_t* colour)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (!GoldenSamePixel(image.At(x, y), colour, 8))
                return true;
    return false;
}

TEST_F(IMGUICoreGame, DepthClipIdentifiersFocusAndTypedTextShowInThePlayer)
{
    std::string out, said;
    // Tab twice, Shift and Tab, Tab, then "a" and "b".
    const auto sequence = [](GUIGameEventDriver& events)
    {
        events.Type(XK_Tab);
        events.Type(XK_Tab);
        // Shift and Tab step back to the first field; Tab returns to the second.
        events.Key(XK_Shift_L, true);
        events.Type(XK_Tab);
        events.Key(XK_Shift_L, false);
        for (KeySym key : {XK_Tab, XK_a, XK_b})
            events.Type(key);
    };
    ASSERT_NO_FATAL_FAILURE(RunGUIGame("GUICore", "gui-core-out", "GUI_CORE_FOLDER", &SampleGameGUI::WriteGUICoreGame,
                                       sequence, out, said));
    std::string error;
    EXPECT_EQ(std::string::npos, said.find("gave up")) << said;

    // One identifier, first asked in the layout pass, and the same in every later pass and frame.
    const std::vector<std::string> ids = GUICoreLines(said, "GUI core id ");
    ASSERT_EQ(1u, ids.size()) << said;
    EXPECT_NE(std::string::npos, ids[0].find(" in Layout")) << ids[0];

    // Focus goes to the first field, then the second, back to the first with Shift, and to the
    // second again, by name; the keys reach the second.
    const std::vector<std::string> focus = GUICoreLines(said, "GUI core focus ");
    ASSERT_EQ(4u, focus.size()) << said;
    for (size_t i = 0; i < focus.size(); ++i)
        EXPECT_EQ(0u, focus[i].find(i % 2 == 0 ? "GUI core focus [first] " : "GUI core focus [second] ")) << focus[i];
    EXPECT_NE(focus[0], focus[1]);
    EXPECT_EQ(focus[0], focus[2]) << "the same field has the same identifier";
    EXPECT_EQ(focus[1], focus[3]);
    const std::vector<std::string> typed = GUICoreLines(said, "GUI core typed ");
    const std::vector<std::string> wantTyped = {"GUI core typed [] [a]", "GUI core typed [] [ab]"};
    EXPECT_EQ(wantTyped, typed) << said;

    const std::vector<std::string> cursorLine = GUICoreLines(said, "GUI core cursor ");
    ASSERT_EQ(1u, cursorLine.size()) << said;
    int cursorX = 0, startX = 0;
    ASSERT_EQ(2, std::sscanf(cursorLine[0].c_str(), "GUI core cursor %d %d", &cursorX, &startX)) << cursorLine[0];
    ASSERT_GT(cursorX, startX + 4) << "two characters lie between the field's start and its cursor";
    ASSERT_LT(cursorX, 138);

    GoldenImage typedImage;
    ASSERT_TRUE(ReadGoldenImage(out + "/typed.png", typedImage, error)) << error;
    ASSERT_EQ(kGoldenWidth, typedImage.width);
    ASSERT_EQ(kGoldenHeight, typedImage.height);
    const uint8_t background[3] = {uint8_t(SampleGameGUI::kGUICoreBackground.r * 255.0F + 0.5F),
                                   uint8_t(SampleGameGUI::kGUICoreBackground.g * 255.0F + 0.5F),
                                   uint8_t(SampleGameGUI::kGUICoreBackground.b * 255.0F + 0.5F)};
    const GUICorePixel pixels[] = {
        {30, 30, "the back box alone", {0, 0, 255}},
        {100, 65, "where the front box lies over the back one", {0, 255, 0}},
        {170, 100, "the front box alone", {0, 255, 0}},
        {275, 30, "the clipped box's part inside the clip", {255, 0, 0}},
        {275, 15, "the clipped box's part above the clip", {background[0], background[1], background[2]}},
        {310, 30, "the clipped box's part right of the clip", {background[0], background[1], background[2]}},
        {130, 150, "the first field", {255, 255, 255}},
        {130, 200, "the second field past its text", {255, 255, 255}},
    };
    for (const GUICorePixel& pixel : pixels)
        EXPECT_TRUE(GoldenSamePixel(typedImage.At(pixel.x, pixel.y), pixel.rgb, 8))
            << pixel.what << " at " << pixel.x << "," << pixel.y;

    // The game skin's box texture, and its label style's yellow text.
    const std::vector<std::string> skin = GUICoreLines(said, "GUI core skin ");
    ASSERT_EQ(std::vector<std::string>{"GUI core skin GameSkin"}, skin) << said;
    const uint8_t magenta[3] = {255, 0, 255};
    EXPECT_TRUE(GoldenSamePixel(typedImage.At(250, 115), magenta, 8)) << "the skin's box";
    bool yellow = false;
    for (int y = 140; y < 164 && !yellow; ++y)
        for (int x = 200; x < 310 && !yellow; ++x)
        {
            const uint8_t* p = typedImage.At(x, y);
            yellow = p[0] > 200 && p[1] > 200 && p[2] < 80;
        }
    EXPECT_TRUE(yellow) << "the label in the skin's label style";

    // Of the clip's two labels only the one inside shows.
    EXPECT_FALSE(GUICoreRegionHasOther(typedImage, 200, 0, 300, 19, background)) << "the label scrolled out";
    EXPECT_TRUE(GUICoreRegionHasOther(typedImage, 204, 40, 260, 60, background)) << "the label inside the clip";

    // The second field holds red text before its cursor, a dark line one pixel wide, and nothing after it.
    const uint8_t white[3] = {255, 255, 255};
    EXPECT_TRUE(GUICoreRegionHasOther(typedImage, startX, 192, cursorX, 212, white)) << "the typed text";
    const uint8_t* cursor = typedImage.At(cursorX, 202);
    EXPECT_TRUE(cursor[0] < 60 && cursor[1] < 60 && cursor[2] < 60) << "the cursor at " << cursorX;
    EXPECT_FALSE(GUICoreRegionHasOther(typedImage, cursorX + 2, 192, 138, 212, white)) << "after the cursor";
    EXPECT_FALSE(GUICoreRegionHasOther(typedImage, 22, 142, 138, 162, white)) << "the first field is empty";
}
} // namespace
