// A script's text generator in the windowed player: a label laid out with best fit into a box that
// its script resizes every second, in one font family and then another. At each step the size the
// generator chose is the largest at which the whole text fits (a search from the largest size down
// says which), the sizes differ with the box, the text stays inside the box, and its first letter
// is drawn as FreeType draws it in that step's face at that size.
#include "Tests/EndToEnd/SampleGameGolden.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
// FreeType's coverage of a character of a DejaVu face at size pixels, unhinted.
struct BestFitGlyph
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

BestFitGlyph RenderBestFitGlyph(const std::string& file, unsigned code, int size)
{
    BestFitGlyph glyph;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyph;
    if (FT_New_Face(library, ("/usr/share/fonts/truetype/dejavu/" + file).c_str(), 0, &face) == 0)
    {
        FT_Set_Char_Size(face, 0, size * 64, 72, 72);
        if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
        {
            const FT_Bitmap& b = face->glyph->bitmap;
            glyph.width = int(b.width);
            glyph.height = int(b.rows);
            for (int r = 0; r < glyph.height; ++r)
                glyph.pixels.insert(glyph.pixels.end(), b.buffer + r * b.pitch, b.buffer + r * b.pitch + b.width);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

// The fewest pixels of the glyph that differ from the frame, placed within 2 pixels of (left, top).
int FewestDifferingPixels(const GoldenImage& image, const BestFitGlyph& glyph, int left, int top)
{
    int fewest = glyph.width * glyph.height;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            int differing = 0;
            for (int row = 0; row < glyph.height; ++row)
                for (int col = 0; col < glyph.width; ++col)
                {
                    const int x = left + dx + col, y = top + dy + row;
                    const int drawn =
                        x >= 0 && y >= 0 && x < image.width && y < image.height ? image.At(x, y)[0] : -255;
                    differing += std::abs(drawn - int(glyph.pixels[size_t(row * glyph.width + col)])) > 1;
                }
            fewest = std::min(fewest, differing);
        }
    return fewest;
}

class TextGeneratorGame : public ShadowedLightGame
{
};

TEST_F(TextGeneratorGame, ABestFitLabelTakesTheLargestSizeThatFitsEachBoxAndFontItIsGiven)
{
    const struct
    {
        int width, height;
        const char* family;
        const char* file;
    } steps[] = {{300, 60, "DejaVu Serif", "DejaVuSerif.ttf"},
                 {150, 70, "DejaVu Sans Mono", "DejaVuSansMono.ttf"},
                 {220, 36, "DejaVu Serif", "DejaVuSerif.ttf"},
                 {100, 100, "DejaVu Sans Mono", "DejaVuSansMono.ttf"}};
    TextGameOptions game;
    game.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    game.scriptNamespace = "PlayerScripts";
    game.labelClass = "BestFitBox";
    game.fontPath = TestFontPath();
    // Centred on the canvas: each step's box is centred on the frame.
    game.labels.push_back({"Box", Vector2f(-150.0F, 50.0F), Vector2f(300.0F, 100.0F)});
    const std::string executable = m_Games.PathOf("BestFit.x86_64");
    std::string error;
    ASSERT_TRUE(WriteTextGame(m_Games.PathOf("BestFit_Data"), game, &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    // Frames of 0.02 s: a step every 50 frames, each captured 10 frames before the next.
    const std::string folder = m_Games.PathOf("best-fit-frames");
    const ProgramResult result =
        RunProgram(executable, GoldenStepArguments("195", "40,90,140,190", folder), PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::array<int, 3> background = {0, 0, 51};

    std::set<int> sizes;
    for (int step = 0; step < int(std::size(steps)); ++step)
    {
        const auto& s = steps[step];
        SCOPED_TRACE("step " + std::to_string(step));
        const std::regex line("BestFitBox step " + std::to_string(step) + " font " + s.family + " box " +
                              std::to_string(s.width) + "x" + std::to_string(s.height) +
                              " size (-?[0-9]+) search ([0-9]+)");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(result.output, found, line)) << result.output;
        const int size = std::stoi(found[1]), search = std::stoi(found[2]);
        EXPECT_EQ(search, size) << "the best fit is not the largest size the whole text fits at";
        EXPECT_GE(size, 10);
        EXPECT_LE(size, 40);
        sizes.insert(size);

        // The lit pixels lie inside the step's box, centred on the frame.
        const GoldenImage image = ReadFrame(folder, 40 + 50 * step);
        ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;
        const int boxLeft = kGoldenWidth / 2 - s.width / 2, boxTop = kGoldenHeight / 2 - s.height / 2;
        int left = kGoldenWidth, top = kGoldenHeight, right = -1, bottom = -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                if (std::array<int, 3>{p[0], p[1], p[2]} != background)
                    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
                    bottom = std::max(bottom, y);
            }
        ASSERT_GE(right, 0) << "nothing drawn";
        EXPECT_GE(left, boxLeft - 1);
        EXPECT_GE(top, boxTop - 1);
        EXPECT_LE(right, boxLeft + s.width + 1);
        EXPECT_LE(bottom, boxTop + s.height + 1);

        // The B at the text's top left is the step's face at the chosen size, and not one size up.
        const BestFitGlyph b = RenderBestFitGlyph(s.file, 'B', size);
        ASSERT_GT(b.width * b.height, 20);
        EXPECT_EQ(0, FewestDifferingPixels(image, b, left, top)) << "the B is not " << s.file << "'s at " << size;
        EXPECT_GT(FewestDifferingPixels(image, RenderBestFitGlyph(s.file, 'B', size + 1), left, top), 4)
            << "the B is as much " << s.file << "'s at " << size + 1;
    }
    EXPECT_GE(sizes.size(), 3u) << "the boxes should call for different sizes";
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
}
} // namespace
