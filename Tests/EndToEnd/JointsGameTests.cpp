// The joints game played headless by the player at fixed steps of 0.02 s, its scripts run through
// Mono: a chain of three boxes on character joints hangs from its anchor, a pendulum falls to its
// hinge's limit, a crate pushed by a constant force speeds up by force times time over mass, and a
// box pulled ever harder breaks the fixed joint that holds it, hearing it once.
#include <filesystem>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameJointsWriter.h"

namespace
{
class JointsGameHeadless : public SampleGameHeadless
{
protected:
    std::string Play()
    {
        std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
        std::string error;
        EXPECT_TRUE(WriteJointsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "120"});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result.output;
    }
};

TEST_F(JointsGameHeadless, ChainPendulumCrateAndBreakingJointPlayAsTheirJointsAndForceSay)
{
    const std::string log = Play();
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(0u, Count(log, "ConstantForce requires")) << log;

    // The chain hangs straight below its anchor, each link a unit below the one above.
    std::smatch match;
    const std::regex chain("Link3 hangs at (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+)\n");
    ASSERT_TRUE(std::regex_search(log, match, chain)) << log;
    EXPECT_NEAR(-4.0, std::stod(match[1]), 0.05) << log;
    EXPECT_NEAR(5.0, std::stod(match[2]), 0.05) << log;
    EXPECT_NEAR(0.0, std::stod(match[3]), 0.05) << log;

    // The pendulum's angle, said each step, runs down from 0 to its limit and stays there.
    const std::regex angleLine("Pendulum step ([0-9]+) angle (-?[0-9.]+)\n");
    int steps = 0;
    double lowest = 0.0, last = 0.0;
    for (std::sregex_iterator it(log.begin(), log.end(), angleLine), end; it != end; ++it)
    {
        ++steps;
        last = std::stod((*it)[2]);
        lowest = std::min(lowest, last);
        if (std::stoi((*it)[1]) == 1)
        {
            EXPECT_NEAR(0.0, last, 0.5) << log;
        }
    }
    EXPECT_GE(steps, 100) << log;
    EXPECT_NEAR(-30.0, last, 1.0) << log;
    EXPECT_GT(lowest, -32.0) << log;

    // The crate's speed after n - 1 pushes of 2 N on 1 kg, straight along x.
    const std::regex crateLine("Crate step ([0-9]+) speed ([0-9.]+) expected ([0-9.]+) along x (True|False)\n");
    int crates = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), crateLine), end; it != end; ++it)
    {
        ++crates;
        const double expected = 2.0 * (std::stoi((*it)[1]) - 1) * 0.02;
        EXPECT_NEAR(expected, std::stod((*it)[3]), 1e-3) << (*it)[0];
        EXPECT_NEAR(expected, std::stod((*it)[2]), 1e-3) << (*it)[0];
        EXPECT_EQ("True", (*it)[4].str()) << (*it)[0];
    }
    EXPECT_GE(crates, 10) << log;

    // Pulled 5 N harder each step on top of its weight, the joint breaks in the first step whose
    // pull passes 30 (step 5: 25 N and 9.81 N), and the message carries the force it broke at.
    EXPECT_EQ(1u, Count(log, "Puller OnJointBreak")) << log;
    const std::regex broke("Puller OnJointBreak at step ([0-9]+) pull ([0-9]+) above ([0-9]+)\n");
    ASSERT_TRUE(std::regex_search(log, match, broke)) << log;
    EXPECT_EQ(5, std::stoi(match[1])) << log;
    EXPECT_NEAR(25.0 + 9.81, std::stod(match[3]), 1.5) << log;
}
} // namespace
