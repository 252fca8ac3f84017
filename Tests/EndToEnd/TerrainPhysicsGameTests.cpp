// The terrain physics game played headless by the player at fixed steps of 0.02 s, its scripts run
// through Mono: a ball comes to rest on the terrain's slope and a ray finds the terrain under it
// with its texture coordinate, another finds a tree's top, a bouncy ball made by a script bounces,
// a constant force speeds a crate up, a spring joint holds a weight sagging by m g / k, and
// lowering gravity at step 50 lifts the weight to the new sag.
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameTerrainPhysicsWriter.h"

namespace
{
// Heights of the game's ramp: sample 300 i every 2 m, 10 m for 32766.
double RampHeight(double x)
{
    return x / 2.0 * 300.0 * 10.0 / 32766.0;
}

class TerrainPhysicsGameHeadless : public SampleGameHeadless
{
protected:
    std::string Play()
    {
        std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
        std::string error;
        EXPECT_TRUE(WriteTerrainPhysicsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "120"});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result.output;
    }
    // The numbers of the first line matching pattern; empty when none does.
    static std::vector<double> Numbers(const std::string& log, const std::string& pattern)
    {
        std::smatch match;
        std::vector<double> values;
        if (std::regex_search(log, match, std::regex(pattern)))
            for (size_t i = 1; i < match.size(); ++i)
                values.push_back(std::stod(match[i]));
        return values;
    }
};

TEST_F(TerrainPhysicsGameHeadless, ABallRestsOnTheSlopeRaysFindTheTerrainAndTreesAndScriptsDriveTheBodies)
{
    const std::string log = Play();
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    const std::string number = "(-?[0-9]+\\.[0-9]+)";

    // Touching the tilted plane, the centre stands r / cos(tilt) above it.
    const double slope = RampHeight(1.0);
    const std::vector<double> rest = Numbers(log, "Ball rests at " + number + " " + number + " " + number + "\n");
    ASSERT_EQ(rest.size(), 3u) << log;
    EXPECT_NEAR(rest[0], 10.0, 1e-3) << log;
    EXPECT_NEAR(rest[1], RampHeight(10.0) + 0.5 * std::sqrt(1.0 + slope * slope), 0.03) << log;
    EXPECT_NEAR(rest[2], 16.0, 1e-3) << log;

    const std::vector<double> ray =
        Numbers(log, "Ray meets Ground at " + number + " uv " + number + " " + number + "\n");
    ASSERT_EQ(ray.size(), 3u) << log;
    EXPECT_NEAR(ray[0], RampHeight(10.0), 1e-3) << log;
    EXPECT_NEAR(ray[1], 10.0 / 64.0, 1e-4) << log;
    EXPECT_NEAR(ray[2], 16.0 / 32.0, 1e-4) << log;

    // The tree's box stands at the tree's stored height 0, 4 high; its contacts are the terrain's.
    const std::vector<double> tree = Numbers(log, "Tree ray meets Ground at " + number + "\n");
    ASSERT_EQ(tree.size(), 1u) << log;
    EXPECT_NEAR(tree[0], 4.0, 1e-3) << log;

    EXPECT_NE(std::string::npos, log.find("Bouncy material Bouncy 0.8000 combine Maximum")) << log;
    const std::vector<double> bounce = Numbers(log, "Bouncy rose to " + number + "\n");
    ASSERT_EQ(bounce.size(), 1u) << log;
    // Dropped from 4, it comes back up well above where it would rest.
    EXPECT_GT(bounce[0], RampHeight(20.0) + 0.5 + 1.0) << log;

    // Pushed 2 N on 1 kg without gravity for about 44 steps.
    const std::vector<double> crate = Numbers(log, "Crate speed " + number + "\n");
    ASSERT_EQ(crate.size(), 1u) << log;
    EXPECT_NEAR(crate[0], 2.0 * 44.0 * 0.02, 0.05) << log;

    // The spring holds the weight m g / k below where it started: 9.81 / 100, then 2 / 100.
    EXPECT_NE(std::string::npos, log.find("Gravity now -2.0000")) << log;
    std::vector<double> sags;
    const std::regex sagLine("Weight sags " + number + "\n");
    for (std::sregex_iterator it(log.begin(), log.end(), sagLine), end; it != end; ++it)
        sags.push_back(std::stod((*it)[1]));
    ASSERT_EQ(sags.size(), 2u) << log;
    EXPECT_NEAR(sags[0], 9.81 / 100.0, 0.05 * 9.81 / 100.0) << log;
    EXPECT_NEAR(sags[1], 2.0 / 100.0, 0.05 * 2.0 / 100.0) << log;
}
} // namespace
