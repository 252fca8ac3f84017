// Two scenes with a navigation mesh each, the second loaded over the first and unloaded again by a
// script in the player: the agent walks across the seam into the second room and back, and once
// that scene is gone its room is gone from the mesh (the area walkable, a path to it) and the agent
// sent there again stops on the seam, while the first room stays as it was.
#include <filesystem>
#include <regex>
#include <string>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameNavRoomsWriter.h"

namespace
{
// The frame and the rest of the first line saying what, "" when there is none.
std::pair<int, std::string> NavRoomsLine(const std::string& log, const std::string& what)
{
    const std::regex line("Rooms frame ([0-9]+) " + what + "([^\n]*)\n");
    std::smatch match;
    if (!std::regex_search(log, match, line))
        return {-1, std::string()};
    return {std::stoi(match[1].str()), match[2].str()};
}

class NavRoomsGame : public SampleGameHeadless
{
};

TEST_F(NavRoomsGame, AnAgentWalksIntoTheSecondScenesRoomAndBackAndStopsAtTheSeamOnceThatSceneIsUnloaded)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavRoomsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    // The script ends the game when it is done (about 240 frames); the bound leaves the scene's
    // loading thread time on a loaded machine.
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3000"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(0u, Count(log, "NavMesh failed")) << log;

    // Room one alone: 40 square units, and no mesh under the far point.
    EXPECT_EQ(": scenes 1 area 40.00 path PathInvalid last corner none", NavRoomsLine(log, "one room").second) << log;
    // Both rooms: one mesh of 80, joined at x = 10.
    const auto both = NavRoomsLine(log, "two rooms");
    EXPECT_EQ(": scenes 2 area 80.00 path PathComplete last corner 17.50 0.00 2.50 destination accepted True",
              both.second)
        << log;
    EXPECT_EQ(": status PathComplete end 17.50 0.00 2.50", NavRoomsLine(log, "walking").second) << log;
    // Walked there over the seam: at 10 a second (0.2 a frame) it stands once within the half
    // unit past x = 10.
    EXPECT_GE(Count(log, " crossing at 10."), 1u) << log;
    const auto there = NavRoomsLine(log, "in room two at ");
    ASSERT_GT(there.first, both.first) << log;
    EXPECT_EQ("17.50 0.00 2.50 destination accepted True", there.second) << log;
    const auto back = NavRoomsLine(log, "back in room one at ");
    ASSERT_GT(back.first, there.first) << log;
    EXPECT_EQ("2.50 0.00 2.50", back.second) << log;

    // The second scene gone: room one as it was, room two out of the mesh.
    const auto after = NavRoomsLine(log, "one room again");
    ASSERT_GT(after.first, back.first) << log;
    EXPECT_EQ(": scenes 1 area 40.00 path PathInvalid last corner none destination accepted True", after.second) << log;
    // The agent's destination search reaches ten times the walkable radius either way of the
    // point (by 2, 1.5, 2): the far point, 7.5 past the seam, is taken as the nearest point of room
    // one, on the seam.
    EXPECT_EQ(": status PathComplete end 10.00 0.00 2.50", NavRoomsLine(log, "after the unload").second) << log;
    const auto stopped = NavRoomsLine(log, "stopped at ");
    ASSERT_GT(stopped.first, after.first) << log;
    EXPECT_EQ("10.00 0.00 2.50", stopped.second) << log;
    EXPECT_EQ(0u, Count(log, "Closing after 3000 frames")) << "the script ended the game";
}
} // namespace
