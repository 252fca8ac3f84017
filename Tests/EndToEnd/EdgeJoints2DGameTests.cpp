// A game of boxes dropped on an edge-collider ground beside a motor-driven hinge, a limited slider
// and a target joint a script moves, in the headless player: what the script logs against the
// closed forms of rest heights, motor angle, slide limit and spring sag.
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameEdgeJointsWriter.h"

namespace
{
struct EdgeJointsLine
{
    double x = 0.0, y = 0.0;
    std::string rest;
};

// "EdgeJoints2D NAME steps N x X y Y REST" lines, by name and step.
std::map<std::string, std::map<int, EdgeJointsLine>> EdgeJointsLines(const std::string& log)
{
    std::map<std::string, std::map<int, EdgeJointsLine>> lines;
    const std::regex line("EdgeJoints2D (\\w+) steps ([0-9]+) x (-?[0-9.E+-]+) y (-?[0-9.E+-]+)([^\n]*)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        lines[(*it)[1]][std::stoi((*it)[2])] = {std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]};
    return lines;
}

double EdgeJointsValue(const EdgeJointsLine& line, const std::string& name)
{
    const size_t at = line.rest.find(" " + name + " ");
    return at == std::string::npos ? 1e9 : std::stod(line.rest.substr(at + name.size() + 2));
}
} // namespace

// Boxes rest on the edges their half height and two skins up, less at most a skin of sinking,
// those over an inner vertex as level as the others. The hinge's motor turns its wheel 90 degrees
// in 50 steps of 0.02. The slide falls to its upper limit 2.5 below its anchor at y 5. The target
// joint's box, moved 2 to the right at step 50, hangs below its target by g / (2 pi 5)^2.
TEST_F(SampleGameHeadless, BoxesRestOnAnEdgeGroundWhileAHingeMotorASliderLimitAndAMovedTargetHoldTheirValues)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DEdgeJointsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "320"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    const auto lines = EdgeJointsLines(log);
    const double skin = 0.01;

    for (int i = 0; i < kEdgeGameBoxCount; ++i)
    {
        const std::string name = "Box" + std::to_string(i);
        ASSERT_TRUE(lines.count(name) && lines.at(name).count(300)) << name << "\n" << log;
        const EdgeJointsLine& box = lines.at(name).at(300);
        EXPECT_NEAR(kEdgeGameBoxes[i], box.x, 1e-3) << name;
        const double rest = 0.5 + 2.0 * skin;
        EXPECT_LE(box.y, rest + 1e-4) << name;
        EXPECT_GE(box.y, rest - skin) << name;
    }

    ASSERT_TRUE(lines.count("Wheel") && lines.at("Wheel").count(50)) << log;
    const EdgeJointsLine& wheel = lines.at("Wheel").at(50);
    EXPECT_NEAR(90.0, EdgeJointsValue(wheel, "angle"), 0.9) << wheel.rest;
    EXPECT_NEAR(4.0, wheel.x, 1e-3);
    EXPECT_NEAR(5.0, wheel.y, 1e-3);

    ASSERT_TRUE(lines.count("Slider") && lines.at("Slider").count(150)) << log;
    const EdgeJointsLine& slider = lines.at("Slider").at(150);
    EXPECT_NEAR(2.5, EdgeJointsValue(slider, "translation"), 0.01) << slider.rest;
    EXPECT_NEAR(2.5, slider.y, 0.01);
    EXPECT_NEAR(7.0, slider.x, 1e-3);

    ASSERT_TRUE(lines.count("Seeker") && lines.at("Seeker").count(300)) << log;
    const EdgeJointsLine& seeker = lines.at("Seeker").at(300);
    const double sag = 9.81 / std::pow(2.0 * M_PI * 5.0, 2.0);
    EXPECT_NEAR(2.0, seeker.x, 0.01);
    EXPECT_NEAR(6.0 - sag, seeker.y, 0.003);
    // Before the move it hung below where it started.
    const EdgeJointsLine& before = lines.at("Seeker").at(50);
    EXPECT_NEAR(0.0, before.x, 0.01);
    EXPECT_LT(before.y, 6.0);
}
