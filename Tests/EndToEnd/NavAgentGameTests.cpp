// Navigation agents driven by a script in the player: without automatic braking and rotation
// updates, what an agent steers by, frame by frame, on a straight strip and towards a point beyond a
// cut, against the closed forms of a run at constant speed.
#include <cmath>
#include <regex>
#include <sstream>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameNavAgentWriter.h"

namespace
{
struct NavAgentFrame
{
    int frame;
    float x;
    std::string desired, steer, end, status, speed, rotation;
};

// The agent's frame lines of the log, in order.
std::vector<NavAgentFrame> NavAgentFrames(const std::string& log, const std::string& name)
{
    const std::regex line(name +
                          " frame ([0-9]+) at ([-0-9.]+) desired ([-0-9. ]+) steer ([-0-9. ]+) end ([-0-9. ]+) status "
                          "([A-Za-z]+) speed ([-0-9.]+) rotation ([-0-9. ]+)\n");
    std::vector<NavAgentFrame> frames;
    for (std::sregex_iterator it(log.begin(), log.end(), line), done; it != done; ++it)
        frames.push_back({std::stoi((*it)[1].str()), std::stof((*it)[2].str()), (*it)[3].str(), (*it)[4].str(),
                          (*it)[5].str(), (*it)[6].str(), (*it)[7].str(), (*it)[8].str()});
    return frames;
}

class NavAgentGame : public SampleGameHeadless
{
};

// The runner goes at 3 a second (0.06 a frame) straight for its end point, steering by it, and
// reaches it at full speed; its transform keeps the quarter turn it started with. The blocked agent
// gets a partial path that ends where its strip is cut.
TEST_F(NavAgentGame, AnAgentWithoutBrakingOrRotationUpdatesSteersAsTheClosedFormsSay)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavAgentScriptGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "400"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(1u, Count(log, "Runner braking False rotation updates False destination accepted True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Blocked braking False rotation updates False destination accepted True\n")) << log;

    const std::vector<NavAgentFrame> runner = NavAgentFrames(log, "Runner");
    ASSERT_GT(runner.size(), 300u) << log;
    int walking = 0;
    for (size_t i = 0; i < runner.size(); ++i)
    {
        const NavAgentFrame& f = runner[i];
        SCOPED_TRACE(f.frame);
        EXPECT_EQ("PathComplete", f.status);
        EXPECT_EQ("20.50 0.00 1.50", f.end);
        EXPECT_EQ("0.707 0.707", f.rotation);
        if (f.x > 2.6f && f.x < 20.3f && i > 0 && runner[i - 1].x > 2.6f)
        {
            ++walking;
            // One straight corner, the end point, and the full speed towards it.
            EXPECT_EQ("20.50 0.00 1.50", f.steer);
            EXPECT_EQ("3.00 0.00 0.00", f.desired);
            EXPECT_EQ("3.00", f.speed);
            EXPECT_NEAR(0.06f, f.x - runner[i - 1].x, 0.002f);
        }
    }
    // 17.7 units at 0.06 a frame.
    EXPECT_GT(walking, 280);
    EXPECT_EQ(1u, Count(log, "Runner reached the destination at speed 3.00\n")) << log;

    const std::vector<NavAgentFrame> blocked = NavAgentFrames(log, "Blocked");
    ASSERT_GT(blocked.size(), 100u) << log;
    for (const NavAgentFrame& f : blocked)
    {
        SCOPED_TRACE(f.frame);
        EXPECT_EQ("PathPartial", f.status);
        EXPECT_EQ("10.00 0.00 6.50", f.end);
        EXPECT_LT(f.x, 10.1f);
    }
    EXPECT_EQ(0u, Count(log, "Blocked reached the destination")) << log;
}
} // namespace
