// The mesh emission game played by the player at frames of 0.02 s, headless and in a window:
// particles started on a skinned square as its turned bone poses it, slowed to the speed limit and
// coloured by that speed; the particles a script reads back after a second, and the frame drawn
// then, show all three.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameMeshEmissionWriter.h"

namespace
{
class MeshEmissionGameHeadless : public SampleGameHeadless
{
};

TEST_F(MeshEmissionGameHeadless, ParticlesStartOnThePosedSkinAndKeepToTheLimitInItsColour)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteMeshEmissionGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "60"});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    std::smatch count;
    ASSERT_TRUE(std::regex_search(log, count, std::regex("MeshEmission particles ([0-9]+)\n"))) << log;
    EXPECT_NEAR(kMeshEmissionRate, std::stod(count[1]), 4.0) << log;

    const std::regex line("MeshEmission speed ([0-9.]+) colour ([0-9]+) ([0-9]+) ([0-9]+) at (-?[0-9.]+) "
                          "(-?[0-9.]+) (-?[0-9.]+)\n");
    int lines = 0;
    double lowestZ = 0.0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        ++lines;
        const double speed = std::stod((*it)[1]);
        EXPECT_LE(speed, kMeshEmissionSpeedLimit + 1e-3) << (*it)[0];
        EXPECT_GT(speed, kMeshEmissionSpeedLimit - 1e-3) << "started faster, held at the limit: " << (*it)[0];
        // Black at rest to white at the range's end: the limit is half of it.
        const double grey = 255.0 * speed / kMeshEmissionColourRangeEnd;
        for (int channel = 2; channel <= 4; ++channel)
            EXPECT_NEAR(grey, std::stod((*it)[channel]), 2.0) << (*it)[0];
        // The posed square faces +x over y 0 ... 1 and z -1 ... 0; the particles left it along +x.
        const double x = std::stod((*it)[5]), y = std::stod((*it)[6]), z = std::stod((*it)[7]);
        EXPECT_GT(x, 0.1) << (*it)[0];
        EXPECT_GE(y, -1e-3) << (*it)[0];
        EXPECT_LE(y, 1.0 + 1e-3) << (*it)[0];
        EXPECT_LE(z, 1e-3) << (*it)[0];
        EXPECT_GE(z, -1.0 - 1e-3) << (*it)[0];
        lowestZ = std::min(lowestZ, z);
    }
    EXPECT_EQ(8, lines) << log;
    EXPECT_LT(lowestZ, -0.1) << "spread over the posed square, not left on its unturned edge";
}
} // namespace

namespace MeshEmissionWindowed
{
class MeshEmissionGameWindowed : public WindowedParticleGame
{
};

// Frame 50 drawn by the player in a window: the camera 10 units before the origin (a 60-degree
// view, 12.1 units high over 240 rows at the particles' depth, about 20 pixels a unit) sees the
// particles grey (speed 2 of 4) to the right of the middle, where the posed square sent them along
// +x (up to x 2.45 with their half size, about 48 pixels right); the square unposed would have sent
// them away along +z, no further right than x 1.5. Nothing is drawn left of x -0.5.
TEST_F(MeshEmissionGameWindowed, TheFrameShowsGreyParticlesLeavingThePosedSkinAlongX)
{
    const ProgramResult result = RunWrittenGame("MeshEmission", 51, "50", &WriteMeshEmissionGame);
    if (HasFailure())
        return;
    const GoldenImage frame = Captured("MeshEmission", 50);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
    ASSERT_EQ(kGoldenHeight, frame.height);
    // The camera stands at y 0.5, level with the square's middle.
    const uint8_t* right = frame.At(kGoldenWidth / 2 + 42, kGoldenHeight / 2);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(127, int(right[c]), 24) << c << "\n" << result.output << result.errors;
    const uint8_t* left = frame.At(kGoldenWidth / 2 - 30, kGoldenHeight / 2);
    EXPECT_LT(int(left[0]), 20) << "nothing drawn left of the square";
}
} // namespace MeshEmissionWindowed
