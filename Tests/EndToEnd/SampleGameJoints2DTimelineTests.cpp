// The sample game's 2D joints changed by a script at set frames in the headless player: the frames
// and values its log shows against the closed forms of the joints' motion.
#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"

namespace
{
struct TimelineLine
{
    double x = 0.0, y = 0.0;
    std::string rest;
};

// "JointTimeline2D NAME frame N x X y Y REST" lines, by name and frame.
std::map<std::string, std::map<int, TimelineLine>> TimelineLines(const std::string& log)
{
    std::map<std::string, std::map<int, TimelineLine>> lines;
    const std::regex line("JointTimeline2D (\\w+) frame ([0-9]+) x (-?[0-9.]+) y (-?[0-9.]+)([^\n]*)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        lines[(*it)[1]][std::stoi((*it)[2])] = {std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]};
    return lines;
}

// A value named in a line's rest, as in " angle 45.000".
double ValueAfter(const TimelineLine& line, const std::string& name)
{
    const size_t at = line.rest.find(" " + name + " ");
    return at == std::string::npos ? 1e9 : std::stod(line.rest.substr(at + name.size() + 2));
}

// The script turns both hinge motors on at frame 20 and the circles turn at 90 degrees per second
// from the next step: "Spinner" until its joint angle meets the upper limit 45, where the limit
// pushes back with a negative torque and the hinge holds; "Snapper" the other way to -45, where
// the limit's torque is positive, beyond its break torque of 100: "OnJointBreak2D" comes once and
// the circle falls free from that step. The slide rises at one unit per second to its lower limit
// 1.5, rises on when the script lowers that limit to 0.5 at frame 40 and stops there. The target
// joint holds its box where it stood, sagging by g / (2 pi 5)^2, and pulls it to (8, -2) once the
// script moves the target at frame 60.
TEST_F(SampleGameHeadless, AScriptTurnsHingeMotorsOnRaisesASlidersLimitAndMovesATargetAtItsFrames)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DJointsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "121"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    const double h = 0.02, g = 9.81;

    // One break on the timeline, Snapper's, within the two steps after its 25th step of turning.
    const std::regex brokeLine(
        "JointTimeline2D (\\w+) first break of HingeJoint2D after frame ([0-9]+) torque 100.000\n");
    std::smatch broke;
    ASSERT_TRUE(std::regex_search(log, broke, brokeLine)) << log;
    EXPECT_EQ("Snapper", broke[1].str()) << log;
    EXPECT_EQ(1u, Count(log, "first break of")) << log;
    const int brokeAfter = std::stoi(broke[2]);
    EXPECT_GE(brokeAfter, 45) << log;
    EXPECT_LE(brokeAfter, 47) << log;

    const auto lines = TimelineLines(log);
    ASSERT_EQ(4u, lines.size()) << log;
    for (const auto& [name, frames] : lines)
        EXPECT_EQ(12u, frames.size()) << name << "\n" << log;
    for (int frame = 10; frame <= 120; frame += 10)
    {
        const std::string at = " at frame " + std::to_string(frame);
        // Degrees turned since the motors came on, the first step of it in frame 21.
        const double turned = std::min(45.0, 90.0 * h * std::max(0, frame - 20));
        const TimelineLine& spinner = lines.at("Spinner").at(frame);
        EXPECT_NEAR(-6.0, spinner.x, 1e-3) << at;
        EXPECT_NEAR(-2.0, spinner.y, 1e-3) << at;
        EXPECT_NEAR(turned, ValueAfter(spinner, "angle"), 0.1) << at;
        EXPECT_NEAR(frame > 20 && turned < 45.0 ? 90.0 : 0.0, ValueAfter(spinner, "speed"), 0.05) << at;
        const TimelineLine& snapper = lines.at("Snapper").at(frame);
        EXPECT_NEAR(-3.0, snapper.x, 1e-3) << at;
        if (frame <= brokeAfter)
        {
            EXPECT_NEAR(-turned, ValueAfter(snapper, "angle"), 0.1) << at;
            EXPECT_NEAR(-2.0, snapper.y, 1e-3) << at;
        }
        else
        {
            // Falling free from the step after the break.
            EXPECT_EQ(" hinge gone", snapper.rest) << at;
            const int steps = frame - (brokeAfter + 1);
            EXPECT_NEAR(-2.0 - g * h * h * steps * (steps + 1) / 2.0, snapper.y, 0.005) << at;
        }
        // Up at one unit per second (the translation from the box to the ground point falls),
        // held at 1.5 until frame 40, then up to 0.5; each limit within the solver's slop.
        const TimelineLine& lift = lines.at("Lift").at(frame);
        const double rising =
            frame <= 40 ? std::max(1.5, 2.0 - h * (frame + 1)) : std::max(0.5, 1.5 - h * (frame - 40));
        EXPECT_NEAR(0.0, lift.x, 1e-3) << at;
        EXPECT_NEAR(rising, ValueAfter(lift, "translation"), 0.01) << at;
        EXPECT_NEAR(-rising, lift.y, 0.01) << at;
        // The step that reaches a limit still moves at the motor's speed.
        const bool moving = rising > 1.5 || (frame > 40 && 1.5 - h * (frame - 40) >= 0.5 - 1e-9);
        EXPECT_NEAR(moving ? -1.0 : 0.0, ValueAfter(lift, "speed"), 0.01) << at;
        const TimelineLine& seeker = lines.at("Seeker").at(frame);
        const double sag = g / std::pow(2.0 * 3.14159265 * 5.0, 2.0);
        EXPECT_NEAR(-2.0 - sag, seeker.y, 0.002) << at;
        if (frame < 60)
        {
            EXPECT_NEAR(6.0, seeker.x, 1e-3) << at;
            EXPECT_EQ(" target 6.000 -2.000", seeker.rest) << at;
        }
        else
        {
            EXPECT_EQ(" target 8.000 -2.000", seeker.rest) << at;
            if (frame >= 80)
            {
                EXPECT_NEAR(8.0, seeker.x, 0.005) << at;
            }
        }
    }
}
} // namespace
