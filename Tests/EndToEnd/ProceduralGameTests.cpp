// A game's quad whose procedural material is a checker between its colour input and black, played
// by the real player: the checker is generated while the game loads, and a script that sets the
// colour to red and rebuilds reads the red cells back where the checker puts them.
#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameProceduralWriter.h"

TEST_F(SampleGameHeadless, AScriptsColourInputRebuildsTheProceduralCheckerInRed)
{
    std::string error;
    ASSERT_TRUE(WriteProceduralCheckerGame(m_Folder.PathOf("Game_Data"), "ProceduralCheckerProbe", &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"});
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("ProceduralCheckerProbe material Checker supported True\n"))
        << result.output;
    // Cells bottom left, bottom right, top left, top right: the top-left and bottom-right cells take
    // the colour.
    EXPECT_NE(std::string::npos,
              result.output.find("ProceduralCheckerProbe loaded 0,0,0 255,255,255 255,255,255 0,0,0\n"))
        << result.output;
    EXPECT_NE(std::string::npos, result.output.find("ProceduralCheckerProbe rebuilt 0,0,0 255,0,0 255,0,0 0,0,0\n"))
        << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Exception")) << result.output;
}
