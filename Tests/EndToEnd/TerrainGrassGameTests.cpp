// A terrain's detail grass drawn by the windowed player as its script moves the camera: the grass
// within the detail distance shows, none once the camera has backed away past it, and the frame
// after its return is the first frame's, byte for byte (the patches dropped and built again alike).
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameTerrainGrassWriter.h"

namespace
{
using TerrainGrassGame = ShadowedLightGame;

// The pixels of the grass (red) and of the ground (green).
size_t Pixels(const GoldenImage& image, bool grass)
{
    size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            count += grass ? (p[0] > 200 && p[1] < 40 && p[2] < 40) : (p[1] > 150 && p[0] < 100 && p[2] < 120);
        }
    return count;
}

TEST_F(TerrainGrassGame, GrassShowsWithinTheDetailDistanceOnlyAndAlikeWhenTheCameraReturns)
{
    const ProgramResult result = RunWrittenGame("TerrainGrass", 60, "10,30,50", &WriteTerrainGrassGame);
    if (HasFailure())
        return;
    const std::string& log = result.output;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
    EXPECT_EQ(std::string::npos, log.find("Unable to find shaders")) << log;
    EXPECT_EQ(std::string::npos, log.find("TerrainData is missing splat texture")) << log;
    const std::string folder = FramesOf("TerrainGrass");
    const GoldenImage first = ReadFrame(folder, 10);
    const GoldenImage away = ReadFrame(folder, 30);
    const GoldenImage back = ReadFrame(folder, 50);
    ASSERT_EQ(kGoldenWidth, first.width);
    ASSERT_EQ(kGoldenWidth, back.width);
    const size_t all = size_t(first.width) * size_t(first.height);
    EXPECT_GT(Pixels(first, true), all / 20);
    // Backed away 43 units: the ground is still in view, the grass on it is past the
    // detail distance.
    EXPECT_EQ(0u, Pixels(away, true));
    EXPECT_GT(Pixels(away, false), all / 40);
    EXPECT_TRUE(first.rgb == back.rgb) << "the returning frame differs from the first";
}
} // namespace
