// A game of a car with a capsule body on two motor-driven wheel joints along an edge track, and a
// continuous bullet a script fires at a thin wall, in the headless player: the distance the car
// drives against its wheels' speed, and the bullet held at the wall.
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameCapsuleCarWriter.h"

namespace
{
struct CapsuleCarLine
{
    double x = 0.0, y = 0.0;
};

// "CapsuleCar NAME steps N x X y Y" lines, by name and step.
std::map<std::string, std::map<int, CapsuleCarLine>> CapsuleCarLines(const std::string& log)
{
    std::map<std::string, std::map<int, CapsuleCarLine>> lines;
    const std::regex line("CapsuleCar (\\w+) steps ([0-9]+) x (-?[0-9.E+-]+) y (-?[0-9.E+-]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        lines[(*it)[1]][std::stoi((*it)[2])] = {std::stod((*it)[3]), std::stod((*it)[4])};
    return lines;
}
} // namespace

// From step 100 (past the start, when the wheels have stopped slipping) to step 600 the car drives
// its wheels' rim speed times the time, within 5 %, on the track. The bullet, fired at 200 m a
// second from 4 m before the wall, stops at the wall's near face in its first step and never
// passes it.
TEST_F(SampleGameHeadless, ACarOnDrivenWheelJointsTravelsItsRimSpeedAndAContinuousBulletStopsAtAThinWall)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DCapsuleCarGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "620"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    const auto lines = CapsuleCarLines(log);

    ASSERT_TRUE(lines.count("Car") && lines.at("Car").count(100) && lines.at("Car").count(600)) << log;
    const CapsuleCarLine& early = lines.at("Car").at(100);
    const CapsuleCarLine& late = lines.at("Car").at(600);
    const double rimSpeed = -kCapsuleCarMotorDegrees * M_PI / 180.0 * kCapsuleCarWheelRadius;
    const double expected = rimSpeed * 500 * 0.02;
    EXPECT_NEAR(late.x - early.x, expected, 0.05 * expected);
    // On its wheels on the track: the body's axis a wheel's diameter and a bit above it.
    EXPECT_GT(late.y, 0.5);
    EXPECT_LT(late.y, 1.5);

    ASSERT_TRUE(lines.count("Bullet")) << log;
    const double face = kCapsuleCarWallX - kCapsuleCarWallHalfWidth - kCapsuleCarBulletRadius;
    for (const auto& [steps, at] : lines.at("Bullet"))
        EXPECT_LT(at.x, face + 0.005) << "step " << steps;
    ASSERT_TRUE(lines.at("Bullet").count(1)) << log;
    EXPECT_GT(lines.at("Bullet").at(1).x, face - 0.1);
}
