// A navigation obstacle driven by a script in the player: what scripts read back of hostile sizes,
// an agent held by the obstacle's wall while it is enabled and walking on once a script disables it.
#include <limits>
#include <regex>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameObstacleScriptWriter.h"

namespace
{
// The first group of the pattern in the log as a number, NaN when the log does not have it.
float ObstacleGameLogged(const std::string& log, const std::string& pattern)
{
    std::smatch match;
    if (!std::regex_search(log, match, std::regex(pattern)))
        return std::numeric_limits<float>::quiet_NaN();
    return std::stof(match[1].str());
}

class ObstacleScriptGame : public SampleGameHeadless
{
};

// The wall stands across the whole field: the walker is held west of it until the script disables
// it in frame 150 and then arrives. A negative size is taken as given and read back doubled; a NaN
// size or velocity is not taken; none of it reaches the walker's position.
TEST_F(ObstacleScriptGame, AScriptsObstacleHoldsAnAgentUntilDisabledAndTakesNoNaN)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavObstacleScriptGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "400"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(1u, Count(log, "Wall size 1.00 1.00 16.00 velocity 0.00 0.00 0.25\n")) << log;
    EXPECT_EQ(1u, Count(log, "Wall negative size reads -2.00 -2.00 -2.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "Wall NaN size reads -2.00 -2.00 -2.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "Wall NaN velocity reads 0.00 0.00 0.25\n")) << log;
    EXPECT_EQ(1u, Count(log, "Wall disabled\n")) << log;
    EXPECT_EQ(0u, Count(log, "position is NaN")) << log;
    EXPECT_LT(ObstacleGameLogged(log, "Walker at frame 140 x ([0-9.]+)\n"), 10.0F - 0.3F + 0.05F) << log;
    const float arrival = ObstacleGameLogged(log, "Walker arrived at frame ([0-9]+)\n");
    EXPECT_GT(arrival, 150.0F) << log;
    EXPECT_LT(arrival, 400.0F) << log;
}
} // namespace
