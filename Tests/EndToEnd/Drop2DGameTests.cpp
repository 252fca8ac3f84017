// A game of 2D bodies dropped by the player: ten columns of a box with a ball on it fall onto a
// polygon floor and a raised edge rail (three of them over the rail's inner vertices); after 300
// fixed steps each rests where its shapes' sizes and skins put it, and the final positions are the
// same to the last bit whatever the number of job workers.
#include <sched.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameDropWriter.h"

namespace
{
// The skin every polygon, edge and chain carries; resting shapes sink into each other by about the
// solver's linear slop (0.005), a little more under a full step of gravity, never twice it.
constexpr double kSkin = 0.01;
constexpr double kSink = 0.01;

struct Pose
{
    double x, y;
    std::string text;
};

uint64_t HashOf(const std::map<std::string, Pose>& poses)
{
    uint64_t hash = 14695981039346656037ull;
    for (const auto& [name, pose] : poses)
        for (const char c : name + " " + pose.text + "\n")
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return hash;
}
} // namespace

class Drop2DGame : public SampleGameHeadless
{
protected:
    // Runs the game with the player confined to that many processors (its job system starts one
    // worker fewer, at least one) and reads the reporters' last lines.
    std::map<std::string, Pose> PlayWithProcessors(int processors, std::string& log);
};

std::map<std::string, Pose> Drop2DGame::PlayWithProcessors(int processors, std::string& log)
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
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "320"});
    EXPECT_EQ(0, sched_setaffinity(0, sizeof(previous), &previous));
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    log = result.output;
    std::map<std::string, Pose> poses;
    const std::regex line("Effector2DReporter (\\w+) steps 300 x ((-?[0-9.E+-]+) y (-?[0-9.E+-]+))\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        poses[(*it)[1]] = {std::stod((*it)[3]), std::stod((*it)[4]), (*it)[2]};
    return poses;
}

TEST_F(Drop2DGame, DroppedBoxesAndBallsRestOnTheFloorAndTheRailTheSameWithAnyWorkerCount)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DDropGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    std::string log;
    const std::map<std::string, Pose> poses = PlayWithProcessors(1, log);
    ASSERT_EQ(size_t(2 * kDropGameColumnCount), poses.size()) << log;
    for (int column = 0; column < kDropGameColumnCount; ++column)
    {
        const double x = kDropGameColumns[column];
        const double ground = DropGameGroundTop(kDropGameColumns[column]);
        const Pose& box = poses.at("Box" + std::to_string(column));
        const Pose& ball = poses.at("Ball" + std::to_string(column));
        // Straight down; the ball stays on its box's top (a box tips a little as it lands).
        EXPECT_NEAR(x, box.x, 1e-3) << column;
        EXPECT_NEAR(x, ball.x, 1e-2) << column;
        // The box's half height and both skins above the ground, less the sinking; the ball's
        // radius and the box's skin above the box's top.
        const double boxRest = ground + 0.5 + 2.0 * kSkin;
        EXPECT_LE(box.y, boxRest + 1e-4) << column;
        EXPECT_GE(box.y, boxRest - kSink) << column;
        const double ballRest = box.y + 0.5 + kSkin + 0.5;
        EXPECT_LE(ball.y, ballRest + 1e-4) << column;
        EXPECT_GE(ball.y, ballRest - kSink) << column;
    }
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    const uint64_t single = HashOf(poses);
    for (const int workers : {2, 8})
    {
        std::string other;
        const std::map<std::string, Pose> again = PlayWithProcessors(workers + 1, other);
        ASSERT_EQ(poses.size(), again.size()) << other;
        EXPECT_EQ(single, HashOf(again)) << workers << " workers\n" << other;
    }
}
