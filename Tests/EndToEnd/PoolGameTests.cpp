// A game of a pool, a one-way ledge and a conveyor played by the player, driven by a script through
// the managed runtime: a box dropped into the pool floats at the depth that its density, the fluid's
// and the upward flow give, then drifts along the flow the script turns; a ball thrown up through
// the ledge lands on it; a box on the conveyor reaches the speed the script sets; a ray and a circle
// cast every step find the ledge and the floating box.
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGamePoolWriter.h"

namespace
{
struct PoolReport
{
    double floaterX, floaterY, floaterSpeed, jumperY, riderSpeed, rayY;
    std::string ray;
    int circle, rayCount, circleCount;
};

TEST_F(SampleGameHeadless, PoolLedgeAndConveyorMoveTheirBodiesAsTheScriptDrivesThem)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DPoolGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "520"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::string number = "(-?[0-9.E+-]+|NaN)";
    const std::regex line("PoolDriver steps ([0-9]+) floater " + number + " " + number + " " + number + " jumper " +
                          number + " rider " + number + " ray (\\w+) " + number +
                          " circle ([0-9]+) counts ([0-9]+) "
                          "([0-9]+)\n");
    std::map<int, PoolReport> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        seen[std::stoi(m[1])] = {
            std::stod(m[2]), std::stod(m[3]),  std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), std::stod(m[8]), m[7],
            std::stoi(m[9]), std::stoi(m[10]), std::stoi(m[11])};
    }
    ASSERT_EQ(5u, seen.size()) << log;

    // Floating at rest under the upward flow: the submerged area A carries the weight,
    // A (density x g + flow) = mass x g, for a unit box of density 1.
    const double g = 9.81, area = g / (kPoolGameDensity * g + 1.0);
    const PoolReport& r = seen[300];
    EXPECT_NEAR(kPoolGameSurface + 0.5 - area, r.floaterY, 0.003);
    EXPECT_NEAR(0.0, r.floaterSpeed, 0.01);
    // The ball went up through the ledge, above it at step 100, and came down on it.
    EXPECT_GT(seen[100].jumperY, kPoolGameLedgeTop + 1.0);
    EXPECT_NEAR(kPoolGameLedgeTop + 0.25, r.jumperY, 0.02);
    EXPECT_NEAR(3.0, r.riderSpeed, 0.05);
    EXPECT_EQ("Ledge", r.ray);
    EXPECT_NEAR(kPoolGameLedgeTop, r.rayY, 1e-4);
    EXPECT_EQ(2, r.circle); // the pool and the floating box
    // Turned along +x at step 300: half under (no more lift), the flow's push of A is balanced by
    // the fluid's drag of 5 A times the speed.
    const PoolReport& last = seen[500];
    EXPECT_NEAR(kPoolGameSurface, last.floaterY, 0.003);
    EXPECT_NEAR(1.0 / 5.0, last.floaterSpeed, 0.005);
    EXPECT_GT(last.floaterX, seen[300].floaterX + 0.5);
    EXPECT_NEAR(3.0, last.riderSpeed, 0.05);
    // The ray found the ledge on every step; the circle found the box from when it floated.
    EXPECT_EQ(501, last.rayCount);
    EXPECT_GT(last.circleCount, 100);
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace
