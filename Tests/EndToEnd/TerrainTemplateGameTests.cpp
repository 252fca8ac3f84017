// A terrain drawn with a material template of its own in the windowed player: the ground shows the
// template's shader and tint, and a script reads the terrain's heights as the samples' plane gives
// them.
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameTerrainTemplateWriter.h"

namespace
{
class TerrainTemplateGame : public ShadowedLightGame
{
protected:
    ProgramResult Play(const std::string& folder)
    {
        const std::string executable = m_Games.PathOf("TerrainTemplate.x86_64");
        std::string error;
        EXPECT_TRUE(WriteTerrainTemplateGame(m_Games.PathOf("TerrainTemplate_Data"), &error)) << error;
        EXPECT_TRUE(PlaceGoldenPlayer(executable)) << "cannot place the player at " << executable;
        ProgramResult result = RunPlayer(executable, folder);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
};

TEST_F(TerrainTemplateGame, TheGroundShowsTheTemplatesTintAndScriptsReadItsHeights)
{
    const std::string folder = m_Games.PathOf("terrain-template-frames");
    const ProgramResult result = Play(folder);
    if (HasFailure())
        return;
    const std::string& log = result.output;
    EXPECT_EQ(std::string::npos, log.find("Unable to find shaders used for the terrain engine")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    EXPECT_NE(std::string::npos, log.find("TerrainTemplateProbe template Tint\n")) << log;

    // Every height the script read, against the plane of the samples (held to the edges).
    const std::regex line("TerrainTemplateProbe height (-?[0-9.E+-]+) (-?[0-9.E+-]+) (-?[0-9.E+-]+)\n");
    int heights = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++heights)
    {
        const double x = std::stod((*it)[1]), z = std::stod((*it)[2]), h = std::stod((*it)[3]);
        EXPECT_NEAR(TerrainTemplateHeight(x, z), h, 1e-3) << x << " " << z;
    }
    EXPECT_EQ(6, heights) << log;

    // The camera looks straight down on the middle of the terrain: every pixel is ground in the
    // template's tint; the unlit shader writes it as it is.
    const int tint[3] = {int(std::lround(kTerrainTemplateTint.r * 255.0F)),
                         int(std::lround(kTerrainTemplateTint.g * 255.0F)),
                         int(std::lround(kTerrainTemplateTint.b * 255.0F))};
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t off = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(int(p[c]) - tint[c]) <= 3;
                off += near ? 0 : 1;
            }
        EXPECT_EQ(0u, off) << "frame " << frame << "\n" << log << result.errors;
    }
}
} // namespace
