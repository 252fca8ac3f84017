// Font families in the windowed player: labels in dynamic fonts a script makes from family names,
// drawn in the machine's faces of those families (the family's own bold face for a bold tag or a
// "Family Bold" name, a sheared face for italic where the family has none, the first fallback
// family for one the machine lacks), each glyph FreeType's own rendering of that face, and the
// advances the script reads back the face's.
#include "Tests/EndToEnd/SampleGameGolden.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
// FreeType's coverage of a character of a font file at 24 pixels, unhinted, optionally sheared as
// a made-up italic is, with the advance in whole pixels.
struct ReferenceGlyph
{
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    float advance = 0.0F;
};

ReferenceGlyph RenderReference(const std::string& file, unsigned code, bool sheared)
{
    ReferenceGlyph glyph;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyph;
    if (FT_New_Face(library, ("/usr/share/fonts/truetype/dejavu/" + file).c_str(), 0, &face) == 0)
    {
        FT_Matrix shear = {0x10000, sheared ? 0x4000 : 0, 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
        FT_Set_Char_Size(face, 0, 24 * 64, 72, 72);
        if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0)
        {
            const FT_Bitmap& b = face->glyph->bitmap;
            glyph.width = int(b.width);
            glyph.height = int(b.rows);
            for (int r = 0; r < glyph.height; ++r)
                glyph.pixels.insert(glyph.pixels.end(), b.buffer + r * b.pitch, b.buffer + r * b.pitch + b.width);
            glyph.advance = std::floor(float(face->glyph->metrics.horiAdvance) / 64.0F + 0.5F);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

class FontFamiliesGame : public ShadowedLightGame
{
};

TEST_F(FontFamiliesGame, LabelsAreDrawnInTheFacesTheirFamiliesNameWithTheirAdvances)
{
    const struct
    {
        const char* name; // family|markup
        const char* file; // the face that draws it
        bool sheared;
        const char* otherFile; // a face it must not be drawn in
        bool otherSheared;
    } cases[] = {
        {"DejaVu Serif|Rg", "DejaVuSerif.ttf", false, "DejaVuSans.ttf", false},
        // Not on the machine: the first fallback family, Debian's DejaVu Sans. None of its plain faces
        // (Book, Condensed, ExtraLight) has the canonical name "Regular", so the first file listed
        // holds the key: ExtraLight sorts before the others.
        {"No Such Family|Rg", "DejaVuSans-ExtraLight.ttf", false, "DejaVuSans.ttf", false},
        {"DejaVu Serif|<b>Rg</b>", "DejaVuSerif-Bold.ttf", false, "DejaVuSerif.ttf", false},
        // No face is named so: the family's bold face, nothing made up.
        {"DejaVu Serif Bold|Rg", "DejaVuSerif-Bold.ttf", false, "DejaVuSerif.ttf", false},
        // A family of one face: its italic is the face sheared.
        {"DejaVu Math TeX Gyre|<i>Rg</i>", "DejaVuMathTeXGyre.ttf", true, "DejaVuMathTeXGyre.ttf", false},
    };
    const int count = int(std::size(cases));
    TextGameOptions game;
    game.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    game.scriptNamespace = "PlayerScripts";
    game.labelClass = "FamilyLabel";
    game.fontPath = TestFontPath();
    for (int i = 0; i < count; ++i)
        game.labels.push_back({cases[i].name, Vector2f(-150.0F, 115.0F - 46.0F * float(i)), Vector2f(300.0F, 40.0F)});
    const std::string executable = m_Games.PathOf("FontFamilies.x86_64");
    std::string error;
    ASSERT_TRUE(WriteTextGame(m_Games.PathOf("FontFamilies_Data"), game, &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    const std::string folder = m_Games.PathOf("font-families-frames");
    const ProgramResult result = RunProgram(executable, GoldenStepArguments("4", "3", folder), PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const GoldenImage image = ReadFrame(folder, 3);
    ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;
    const std::array<int, 3> background = {0, 0, 51};

    for (int i = 0; i < count; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The advances the script read through the font's calls are the face's.
        const ReferenceGlyph r = RenderReference(c.file, 'R', c.sheared);
        const ReferenceGlyph g = RenderReference(c.file, 'g', c.sheared);
        ASSERT_GT(r.width * r.height, 100);
        char said[160];
        snprintf(said, sizeof said, "FamilyLabel %s advances R %g g %g", c.name, double(r.advance), double(g.advance));
        EXPECT_NE(std::string::npos, result.output.find(said)) << said << "\n" << result.output;

        // The label's drawing: its lit box, and the R at its top left is the face's, pixel for pixel.
        const int top = kGoldenHeight / 2 - int(115 - 46 * i), left = kGoldenWidth / 2 - 152;
        int boxLeft = kGoldenWidth, boxTop = kGoldenHeight;
        for (int y = top; y < top + 40; ++y)
            for (int x = left; x < left + 302; ++x)
            {
                const uint8_t* p = image.At(x, y);
                if (std::array<int, 3>{p[0], p[1], p[2]} != background)
                    boxLeft = std::min(boxLeft, x), boxTop = std::min(boxTop, y);
            }
        ASSERT_LT(boxLeft, kGoldenWidth) << "nothing drawn";
        // The fewest pixels of a glyph that differ from the picture, placed near the box's corner.
        const auto fewestDiffering = [&](const ReferenceGlyph& glyph)
        {
            int fewest = glyph.width * glyph.height;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                {
                    int differing = 0;
                    for (int row = 0; row < glyph.height; ++row)
                        for (int col = 0; col < glyph.width; ++col)
                        {
                            const int x = boxLeft + dx + col, y = boxTop + dy + row;
                            const int drawn =
                                x >= 0 && y >= 0 && x < image.width && y < image.height ? image.At(x, y)[0] : -255;
                            differing += std::abs(drawn - int(glyph.pixels[size_t(row * glyph.width + col)])) > 1;
                        }
                    fewest = std::min(fewest, differing);
                }
            return fewest;
        };
        EXPECT_EQ(0, fewestDiffering(r)) << "the R is not " << c.file << "'s";
        EXPECT_GT(fewestDiffering(RenderReference(c.otherFile, 'R', c.otherSheared)), 10)
            << "the R is as much " << c.otherFile << "'s";
    }
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
}
} // namespace
