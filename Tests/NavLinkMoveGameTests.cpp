// An off-mesh link that follows its ends, in the player without a window: its script moves the end
// 0.6 (past the connection's radius), and an agent sent across the gap afterwards crosses on the
// connection added anew at the moved end.
#include <regex>

#include "Tests/SampleGameHeadless.h"

namespace
{
using NavLinkMoveGame = SampleGameHeadless;

TEST_F(NavLinkMoveGame, AnAgentCrossesTheLinkReAddedWhereItsEndWasMoved)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    NavGameAgent agent;
    agent.name = "Crosser";
    agent.position = Vector3f(4.0F, 0.0F, 6.1F);
    agent.speed = 2.0F;
    agent.radius = 0.3F;
    NavGameLink link;
    link.name = "Jump";
    link.start = Vector3f(9.5F, 0.0F, 6.1F);
    link.end = Vector3f(11.5F, 0.0F, 5.5F);
    std::string error;
    ASSERT_TRUE(WriteNavMeshLinkGame(m_Folder.PathOf("Game_Data"), {agent}, {link}, &error, "NavLinkMover")) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "600"});
    EXPECT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(1u, Count(log, "Jump end moved to 6.10\n")) << log;
    EXPECT_EQ(1u, Count(log, "Crosser accepted True\n")) << log;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match,
                                  std::regex("Crosser arrived at frame ([0-9]+) on the link True last on it at "
                                             "([0-9.-]+) ([0-9.-]+)\n")))
        << log;
    // The last place on the link is at its moved end (z 6.1), not where the end was (5.5).
    EXPECT_NEAR(11.5, std::stod(match[2]), 0.15) << log;
    EXPECT_NEAR(6.1, std::stod(match[3]), 0.15) << log;
}
} // namespace
