// Cloth in the windowed player: a flag pinned at two corners falls from level, drapes over a ball
// and hangs below its pins; a script's wind from frame 30 blows it along +x. The script's readings
// of Cloth.vertices and the captured frames 10 and 60 both show it.
#include <regex>
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameClothWriter.h"

namespace
{
struct FlagReading
{
    int particles = 0;
    double lowest = 0.0, meanX = 0.0;
};

bool ReadFlag(const std::string& log, int frame, FlagReading& reading)
{
    const std::regex line("ClothWind frame " + std::to_string(frame) +
                          " particles ([0-9]+) lowest (-?[0-9.E+-]+) meanX (-?[0-9.E+-]+)\n");
    std::smatch match;
    if (!std::regex_search(log, match, line))
        return false;
    reading.particles = std::stoi(match[1]);
    reading.lowest = std::stod(match[2]);
    reading.meanX = std::stod(match[3]);
    return true;
}

// The flag is red, lit or in shade, on a dark blue background.
bool FlagCovers(const GoldenImage& image, int x, int y)
{
    const uint8_t* pixel = image.At(x, y);
    return pixel[0] > pixel[2] + 8;
}

class ClothFlagGame : public ParticleGame
{
};

TEST_F(ClothFlagGame, AFlagHangsFromItsPinsOverTheBallAndMovesWithTheWind)
{
    const ProgramResult result = RunWrittenGame("Flag", 61, "10,60", &WriteClothFlagGame);
    const std::string& log = result.output;
    FlagReading early, calm, windy;
    ASSERT_TRUE(ReadFlag(log, 10, early)) << log;
    ASSERT_TRUE(ReadFlag(log, 29, calm)) << log;
    ASSERT_TRUE(ReadFlag(log, 60, windy)) << log;
    EXPECT_EQ(early.particles, kClothFlagSize * kClothFlagSize);
    // The script interface: self-collision is never on, the coefficients and pairs are the stored
    // ones, the frequency crosses as a byte and a flag as a float; a wrong coefficient count and a
    // null collider array are refused.
    EXPECT_NE(log.find("ClothWind probe selfCollision False coefficients 81 pinned 0 free True pairs 1 first Ball "
                       "second True solverFrequency 120 continuous 1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Number of coefficients must match number of vertices!"), std::string::npos) << log;
    EXPECT_NE(log.find("ClothWind probe refused capsuleColliders array is null\n"), std::string::npos) << log;
    // In the flag's frame (its pins at height 0): it has fallen below its pins, not through the
    // ball (whose top is 0.5 below them), and the wind carried it along +x.
    EXPECT_LT(early.lowest, -0.1) << log;
    EXPECT_LT(calm.lowest, -0.3) << log;
    EXPECT_GT(calm.lowest, -2.0) << log;
    EXPECT_NEAR(calm.meanX, 0.0, 0.05) << log;
    EXPECT_GT(windy.meanX, calm.meanX + 0.1) << log;

    const GoldenImage at10 = ReadFrame(FramesOf("Flag"), 10);
    const GoldenImage at60 = ReadFrame(FramesOf("Flag"), 60);
    ASSERT_EQ(kGoldenWidth, at10.width);
    ASSERT_EQ(at10.rgb.size(), at60.rgb.size());
    size_t covered10 = 0, covered60 = 0, changed = 0;
    for (int y = 0; y < at10.height; ++y)
        for (int x = 0; x < at10.width; ++x)
        {
            const bool a = FlagCovers(at10, x, y), b = FlagCovers(at60, x, y);
            covered10 += a;
            covered60 += b;
            changed += a != b;
        }
    EXPECT_GT(covered10, 50u) << "the flag is drawn";
    EXPECT_GT(covered60, 100u) << "the flag is drawn";
    EXPECT_GT(changed, kGoldenMovedPixels) << "the flag moved between frames 10 and 60";
    // Hanging below its pins at frame 60: the point halfway down the hanging flag, pushed along +x
    // by the wind, is covered.
    const Vector3f camera(0.0f, 0.5f, -4.0f);
    const GoldenPixel below = GoldenPixelOf(camera, 60.0f, Vector3f(0.15f, 0.6f, 0.0f));
    EXPECT_TRUE(FlagCovers(at60, int(below.x), int(below.y)));
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
} // namespace
