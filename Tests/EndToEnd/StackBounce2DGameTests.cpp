// A game of a ten-box stack and a ball with bounciness 0.5 dropped from 2 m, played by the player:
// the stack still stands after 1000 fixed steps, the ball's first bounce rises to a quarter of its
// drop, and the final poses are the same to the last bit whatever the number of job workers.
#include <sched.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameStackBounceWriter.h"

namespace
{
// The skin of every polygon; resting shapes sink into each other by the solver's linear slop
// (0.005) and a little more under the weight above, never past what the position correction
// accepts (three slops).
constexpr double kStackSkin = 0.01;
constexpr double kStackSink = 0.015;

struct StackPose
{
    double x, y, angle; // angle in degrees
    std::string text;
};

struct StackRun
{
    std::map<std::string, StackPose> poses;
    double peak = -1.0;
    std::string log;
};

uint64_t HashOfPoses(const std::map<std::string, StackPose>& poses)
{
    uint64_t hash = 14695981039346656037ull;
    for (const auto& [name, pose] : poses)
        for (const char c : name + " " + pose.text + "\n")
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}
} // namespace

class StackBounce2DGame : public SampleGameHeadless
{
protected:
    // Runs the game with the player confined to that many processors (its job system starts one
    // worker fewer, at least one) and reads the reporter's lines.
    StackRun PlayWithProcessors(int processors);
};

StackRun StackBounce2DGame::PlayWithProcessors(int processors)
{
    cpu_set_t allowed, confined, previous;
    CPU_ZERO(&allowed);
    CPU_ZERO(&confined);
    EXPECT_EQ(0, sched_getaffinity(0, sizeof(previous), &previous));
    allowed = previous;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
        {
            CPU_SET(cpu, &confined);
            ++taken;
        }
    // The child takes the mask of the thread that starts it.
    EXPECT_EQ(0, sched_setaffinity(0, sizeof(confined), &confined));
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "1020"});
    EXPECT_EQ(0, sched_setaffinity(0, sizeof(previous), &previous));
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    StackRun run;
    run.log = result.output;
    const std::regex line(
        "StackBounceReporter (\\w+) steps 1000 (x (-?[0-9.E+-]+) y (-?[0-9.E+-]+) angle (-?[0-9.E+-]+))\n");
    for (std::sregex_iterator it(run.log.begin(), run.log.end(), line), end; it != end; ++it)
        run.poses[(*it)[1]] = {std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5]), (*it)[2]};
    std::smatch peak;
    if (std::regex_search(run.log, peak, std::regex("StackBounceReporter Ball peak (-?[0-9.E+-]+)\n")))
        run.peak = std::stod(peak[1]);
    return run;
}

TEST_F(StackBounce2DGame, StackStandsBallBouncesToAQuarterAndPosesAreTheSameWithAnyWorkerCount)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DStackBounceGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const StackRun single = PlayWithProcessors(1);
    ASSERT_EQ(size_t(kStackGameBoxCount + 1), single.poses.size()) << single.log;
    for (int i = 0; i < kStackGameBoxCount; ++i)
    {
        const StackPose& box = single.poses.at("Stack" + std::to_string(i));
        EXPECT_NEAR(kStackGameX, box.x, 0.05) << i;
        EXPECT_NEAR(0.0, box.angle, 1.0) << i << " (degrees)";
        // Each box stands on the skins of every contact below it, less their sinking.
        const double rest = 0.5 + i + 2.0 * kStackSkin * (i + 1);
        EXPECT_LE(box.y, rest + 1e-3) << i;
        EXPECT_GE(box.y, rest - kStackSink * (i + 1)) << i;
    }
    const StackPose& ball = single.poses.at("Ball");
    EXPECT_NEAR(kBounceGameX, ball.x, 1e-3);
    EXPECT_LE(ball.y, kBounceGameRadius + kStackSkin + 1e-3);
    EXPECT_GE(ball.y, kBounceGameRadius + kStackSkin - kStackSink);
    // Half the speed back: a quarter of the drop, within 2 %.
    const double quarter = 0.25 * kBounceGameDrop;
    EXPECT_NEAR(quarter, single.peak, 0.02 * quarter) << single.log;
    EXPECT_EQ(0u, Count(single.log, "Exception")) << single.log;

    const uint64_t hash = HashOfPoses(single.poses);
    for (const int workers : {2, 8})
    {
        const StackRun again = PlayWithProcessors(workers + 1);
        ASSERT_EQ(single.poses.size(), again.poses.size()) << again.log;
        EXPECT_EQ(hash, HashOfPoses(again.poses)) << workers << " workers\n" << again.log;
        EXPECT_EQ(single.peak, again.peak) << workers << " workers";
    }
}
