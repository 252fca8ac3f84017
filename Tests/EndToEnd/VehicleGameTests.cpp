// A car on four wheel colliders in the player without a window, driven by its wheels' scripts:
// it rolls forward on rear-wheel torque with its free front wheel turning at the car's speed, stops
// under the brakes, then turns when its front wheels are steered.
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameVehiclesWriter.h"

namespace
{
struct CarStep
{
    int step;
    double x, y, z, rpm;
    bool grounded;
    std::string hit;
};

std::vector<CarStep> ReadSteps(const std::string& log)
{
    const std::string number = "(-?[0-9]+\\.[0-9]+)";
    const std::regex line("Car step ([0-9]+) pos \\(" + number + ", " + number + ", " + number + "\\) rpm " + number +
                          " grounded (True|False) hit (\\w+)\n");
    std::vector<CarStep> steps;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& m = *it;
        steps.push_back(CarStep{std::stoi(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5]),
                                m[6] == "True", m[7]});
    }
    return steps;
}

class VehicleGame : public SampleGameHeadless
{
};

TEST_F(VehicleGame, ACarDrivesForwardStopsUnderItsBrakesAndTurnsWhenSteered)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(SampleGameVehicles::WriteCarGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "420"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::vector<CarStep> steps = ReadSteps(result.output);
    ASSERT_GE(steps.size(), 400u) << result.output;
    for (size_t i = 0; i < steps.size(); ++i)
        ASSERT_EQ(steps[i].step, int(i)) << result.output;

    // Settled on the ground from the first second on.
    for (size_t i = 50; i < steps.size(); ++i)
    {
        EXPECT_TRUE(steps[i].grounded) << i;
        EXPECT_EQ(steps[i].hit, "Ground") << i;
    }
    // Driving (0 to 3 s): forward along z, straight, faster and faster.
    EXPECT_GT(steps[149].z - steps[50].z, 2.0);
    EXPECT_NEAR(steps[149].x, 0.0, 0.05);
    const double early = (steps[60].z - steps[59].z) / 0.02, late = (steps[140].z - steps[139].z) / 0.02;
    EXPECT_GT(late, early + 1.0);
    // The free front wheel rolls: its rpm is the car's speed over its circumference.
    for (int i : {100, 120, 140})
    {
        const double speed = (steps[size_t(i + 1)].z - steps[size_t(i - 1)].z) / 0.04;
        const double rpm = speed / (2.0 * M_PI * SampleGameVehicles::kWheelRadius) * 60.0;
        EXPECT_NEAR(steps[size_t(i)].rpm, rpm, 0.05 * rpm) << i;
    }
    // Braking (3 to 5 s): stopped well before 5 s, the wheels still.
    EXPECT_NEAR(steps[249].z, steps[230].z, 0.01);
    EXPECT_NEAR(steps[249].rpm, 0.0, 1e-3);
    EXPECT_GT(steps[249].z, steps[149].z);
    // Steered from 5 s: the car leaves its line to the right (+x) as it moves on.
    const CarStep& end = steps.back();
    EXPECT_GT(end.z - steps[249].z, 0.5);
    EXPECT_GT(end.x - steps[249].x, 0.5);
    const double heading0 = std::atan2(steps[size_t(steps.size() - 11)].x - steps[size_t(steps.size() - 21)].x,
                                       steps[size_t(steps.size() - 11)].z - steps[size_t(steps.size() - 21)].z);
    EXPECT_GT(heading0, 0.2);
    // Never through the ground.
    for (const CarStep& s : steps)
        EXPECT_GT(s.y, 0.4) << s.step;
}
} // namespace
