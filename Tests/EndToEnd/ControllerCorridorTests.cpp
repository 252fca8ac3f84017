// A character controller walked by a script through a corridor of the sample game without a window:
// along the ground, up a step within its step offset, down again, up a mesh ramp within its slope
// limit and into a wall standing on the ramp, with its position, grounding and touches logged; a
// second script's ray names the ramp's triangle it meets.
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"

namespace
{
class ControllerCorridorGameHeadless : public SampleGameHeadless
{
protected:
    struct Stand
    {
        double x, y;
        bool grounded;
    };
    // Each step's line: where the walker stood and whether both of its grounding reports agreed.
    static std::map<int, Stand> Stands(const std::string& log)
    {
        std::map<int, Stand> stands;
        const std::regex line("CorridorWalker step ([0-9]+) x (-?[0-9.]+) y (-?[0-9.]+) grounded (True|False) "
                              "(True|False)\n");
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        {
            EXPECT_EQ((*it)[4].str(), (*it)[5].str()) << (*it)[0].str();
            stands[std::stoi((*it)[1])] = {std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4].str() == "True"};
        }
        return stands;
    }
};

// The ground's top at 0; a step 0.2 high over x 3..5; the sample quad (4 across) turned to a ramp
// of 20 degrees rising from x = 6; a wall whose face is at x = 9 stands on the ramp. The walker
// (radius 0.5, height 2, skin 0.08, step offset 0.3, slope limit 45) stands at its capsule's
// centre, 1.08 above what it walks on.
TEST_F(ControllerCorridorGameHeadless, AWalkerClimbsAStepAndARampAndStopsAtTheWall)
{
    const double tilt = 20.0 * M_PI / 180.0;
    PhysicsGameObject ground{"Ground", Vector3f(0.0F, -0.5F, 0.0F), Vector3f(40.0F, 1.0F, 6.0F)};
    PhysicsGameObject step{"Step", Vector3f(4.0F, 0.1F, 0.0F), Vector3f(2.0F, 0.2F, 4.0F)};
    PhysicsGameObject ramp{"Ramp", Vector3f(float(6.0 + 2.0 * std::cos(tilt)), float(2.0 * std::sin(tilt)), 0.0F)};
    ramp.flatQuadMeshScale = 4.0F;
    ramp.rotation = Quaternionf(0.0F, 0.0F, float(std::sin(tilt / 2)), float(std::cos(tilt / 2)));
    PhysicsGameObject wall{"EndWall", Vector3f(9.5F, 2.0F, 0.0F), Vector3f(1.0F, 4.0F, 4.0F)};
    PhysicsGameObject walker{"Walker", Vector3f(0.0F, 1.1F, 0.0F)};
    walker.characterController = true;
    walker.classNames = {"CorridorWalker"};
    // Above the ramp's point (0.8, -1.2) of its own 4 x 4 frame: the ground test's point (2, -3) on
    // its 10 x 10 floor, so the same triangle and coordinates, 10 - (0.684 + 0.8 sin 20) below.
    PhysicsGameObject probe{"Probe", Vector3f(float(ramp.position.x + 0.8 * std::cos(tilt)), 10.0F, -1.2F)};
    probe.classNames = {"MeshRayProbe"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground, step, ramp, wall, walker, probe}, &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "420"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    const double distance = 10.0 - (2.0 * std::sin(tilt) + 0.8 * std::sin(tilt));
    char probeLine[96];
    std::snprintf(probeLine, sizeof(probeLine), "MeshRayProbe Ramp triangle 1 barycentric 0.20 0.50 at %.3f\n",
                  distance);
    EXPECT_EQ(1u, Count(log, probeLine)) << log;

    const std::map<int, Stand> stands = Stands(log);
    ASSERT_EQ(400u, stands.size()) << log;
    const double lift = 1.08, onSlope = 0.58 / std::cos(tilt) + 0.5;
    int onGround = 0, onStep = 0, onRamp = 0;
    for (const auto& [n, stand] : stands)
    {
        if (n < 10)
            continue; // landing from where it was put
        if (stand.x > 0.5 && stand.x < 2.4)
        {
            EXPECT_NEAR(lift, stand.y, 0.01) << n;
            EXPECT_TRUE(stand.grounded) << n;
            ++onGround;
        }
        else if (stand.x > 3.6 && stand.x < 4.4)
        {
            EXPECT_NEAR(0.2 + lift, stand.y, 0.01) << n;
            EXPECT_TRUE(stand.grounded) << n;
            ++onStep;
        }
        else if (stand.x > 6.8 && stand.x < 8.3)
        {
            EXPECT_NEAR(std::tan(tilt) * (stand.x - 6.0) + onSlope, stand.y, 0.05) << n;
            ++onRamp;
        }
    }
    // At 0.04 a step: about 48 steps on the flat, 20 on the step, the ramp slower by the climb.
    EXPECT_GT(onGround, 40) << log;
    EXPECT_GT(onStep, 15) << log;
    EXPECT_GT(onRamp, 20) << log;
    const Stand last = stands.rbegin()->second;
    EXPECT_NEAR(9.0 - 0.5 - 0.08, last.x, 0.02) << log;
    EXPECT_NEAR(std::tan(tilt) * (last.x - 6.0) + onSlope, last.y, 0.05) << log;
    EXPECT_TRUE(last.grounded) << log;
    for (const char* touched : {"Ground", "Step", "Ramp", "EndWall"})
        EXPECT_EQ(1u, Count(log, std::string("CorridorWalker touched ") + touched + " at step ")) << touched << log;
}
} // namespace
