// The sample game's navigation without a window: agents walking through doors and across tiles,
// paths, carved obstacles, off-mesh links, avoidance and height meshes, driven by scripts.
#include "Tests/SampleGameHeadless.h"

namespace
{
class NavMeshGameHeadless : public SampleGameHeadless
{
protected:
    // The written game's log after the frames at 0.02 s, checked for what every run must show.
    std::string RunNavGame(int frames)
    {
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(frames)});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(0u, Count(result.output, "Exception")) << result.output;
        return result.output;
    }
    // Ten agents in a column of the left room, a unit apart, each bound for its mirror image in the
    // right room: all of them have to pass the door, and none stands in another's way at the end.
    static std::vector<NavGameAgent> Agents()
    {
        std::vector<NavGameAgent> agents;
        for (int i = 0; i < 10; ++i)
        {
            NavGameAgent agent;
            agent.name = "Walker" + std::to_string(i);
            agent.position = Vector3f(5.0f, 0.0f, 0.5f + float(i));
            agent.speed = 3.0f;
            agent.radius = 0.3f;
            agent.stoppingDistance = 0.3f;
            agents.push_back(agent);
        }
        return agents;
    }
    // Each of Agents() said its destination was taken and arrived by frame 400 within its stopping
    // distance of its mirror image, where it stands.
    static void ExpectAgentsCrossedTheRooms(const std::string& log);
};

// Agents loaded from the scene with their stored settings walk, by the destinations their scripts
// set, across the baked mesh through the door of the wall to within their stopping distance, and
// stay there; none steps into the wall on the way. While the game is paused nothing moves.
TEST_F(NavMeshGameHeadless, AgentsWalkThroughTheDoorToTheirDestinationsWithinTheirStoppingDistance)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshGame(m_Folder.PathOf("Game_Data"), Agents(), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "600"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "stepped into the wall")) << log;
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    const std::regex paused("Walker0 paused at frame (20|30) at ([0-9.]+) ([0-9.]+)\n");
    std::vector<std::string> stands;
    for (std::sregex_iterator it(log.begin(), log.end(), paused), end; it != end; ++it)
        stands.push_back((*it)[2].str() + " " + (*it)[3].str());
    ASSERT_EQ(2u, stands.size()) << log;
    EXPECT_EQ(stands[0], stands[1]) << log;
    EXPECT_NE("5.0000 0.5000", stands[0]) << "it had walked before the pause";
    ExpectAgentsCrossedTheRooms(log);
}

// The two rooms baked as six tiles: the agents' ways run across tile borders (along the room and
// through the door, whose tile is not the rooms'), and they walk them as over one tile.
TEST_F(NavMeshGameHeadless, AgentsWalkAcrossTileBordersThroughTheDoorAsOverOneTile)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshTiledGame(m_Folder.PathOf("Game_Data"), Agents(), &error)) << error;
    const std::string log = RunNavGame(600);
    EXPECT_EQ(0u, Count(log, "stepped into the wall")) << log;
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    ExpectAgentsCrossedTheRooms(log);
}

void NavMeshGameHeadless::ExpectAgentsCrossedTheRooms(const std::string& log)
{
    std::smatch match;
    for (const NavGameAgent& agent : Agents())
    {
        SCOPED_TRACE(agent.name);
        EXPECT_EQ(1u, Count(log, agent.name + " agent speed 3.00 stopping 0.30 accepted True\n")) << log;
        const std::regex arrival(agent.name + " arrived at frame ([0-9]+) distance ([0-9.]+) stopping 0.30\n");
        ASSERT_TRUE(std::regex_search(log, match, arrival)) << log;
        // The way through the door is at most about 1.5 times the straight distance, walked at 3 units
        // a second: well inside 400 frames of 0.02 s.
        EXPECT_LT(std::stoi(match[1]), 400) << log;
        EXPECT_LE(std::stod(match[2]), 0.32) << log;
        const std::regex late(agent.name + " frame 400 at (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) speed ([0-9.]+)\n");
        ASSERT_TRUE(std::regex_search(log, match, late)) << log;
        EXPECT_NEAR(2.0f * kNavGameWallX - agent.position.x, std::stod(match[1]), 0.35) << log;
        EXPECT_NEAR(0.0, std::stod(match[2]), 0.01) << log;
        EXPECT_NEAR(agent.position.z, std::stod(match[3]), 0.35) << log;
        EXPECT_LT(std::stod(match[4]), 0.05) << log;
    }
}
} // namespace

namespace
{
// Agents of radius 0.3 at the speed, one per named place on the floor.
std::vector<NavGameAgent> NavAgentsAt(const std::vector<std::pair<const char*, Vector3f>>& places, float speed)
{
    std::vector<NavGameAgent> agents;
    for (const auto& place : places)
    {
        NavGameAgent agent;
        agent.name = place.first;
        agent.position = place.second;
        agent.speed = speed;
        agent.radius = 0.3F;
        agents.push_back(agent);
    }
    return agents;
}

std::vector<NavGameAgent> PathGameAgents()
{
    return NavAgentsAt({{"Wader", Vector3f(2.0F, 0.0F, 2.5F)},
                        {"Avoider", Vector3f(2.0F, 0.0F, 4.5F)},
                        {"Planner", Vector3f(2.0F, 0.0F, 6.5F)},
                        {"Copier", Vector3f(2.0F, 0.0F, 13.5F)},
                        {"Mover", Vector3f(2.0F, 0.0F, 12.5F)},
                        {"Warper", Vector3f(18.0F, 0.0F, 14.5F)}},
                       4.0F);
}

float LoggedNumber(const std::string& log, const std::string& pattern, int group = 1)
{
    std::smatch match;
    if (!std::regex_search(log, match, std::regex(pattern)))
        return std::numeric_limits<float>::quiet_NaN();
    return std::stof(match[size_t(group)].str());
}
} // namespace

// Scripts steer agents by paths in the player: a path calculated with a cheap mud area crosses the
// mud, one with dear mud (the agent's own cost, or the project's through the static search) goes
// round it, and agents handed those paths walk them to their ends. A copied path ends at the
// destination and a reset path leaves the agent standing; moving by offsets slides along the edge of
// the mesh; a warp off the mesh fails with the warning and leaves the agent off it until it warps back.
TEST_F(NavMeshGameHeadless, ScriptsCalculateHandOverCopyAndResetPathsMoveAndWarpAgents)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshPathGame(m_Folder.PathOf("Game_Data"), PathGameAgents(), &error)) << error;
    const std::string log = RunNavGame(500);

    // Cheap mud: the straight way, two corners. Dear mud: round the block's far side (z 8 and up).
    EXPECT_EQ(1u, Count(log, "Wader found True status PathComplete corners 2 last 19.00 0.00 2.50 highest z 2.50 mud "
                             "cost 1.0\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "Wader set foot in the mud")) << log;
    EXPECT_NE(std::string::npos, log.find("Avoider set path True\n")) << log;
    EXPECT_GE(LoggedNumber(log, "Avoider found True status PathComplete corners [3-9] last 19.00 0.00 4.50 highest z "
                                "([0-9.]+) mud cost 10.0\n"),
              8.0F)
        << log;
    EXPECT_EQ(0u, Count(log, "Avoider set foot in the mud")) << log;
    // The project's cost reaches the agent already in the crowd and the static search.
    EXPECT_NE(std::string::npos, log.find("Planner project mud cost 10.0 agent mud cost 10.0 areas Walkable 0 Jump 2 "
                                          "Sand -1\n"))
        << log;
    EXPECT_GE(LoggedNumber(log, "Planner found True status PathComplete corners [3-9] last 19.00 0.00 6.50 highest z "
                                "([0-9.]+)\n"),
              8.0F)
        << log;
    EXPECT_NE(std::string::npos, log.find("Planner has path True status PathComplete\n")) << log;
    EXPECT_EQ(0u, Count(log, "Planner set foot in the mud")) << log;
    for (const char* walker : {"Wader", "Avoider", "Planner"})
        EXPECT_LT(LoggedNumber(log, std::string(walker) + " arrived at frame ([0-9]+)\n"), 450.0F) << walker << log;

    EXPECT_NE(std::string::npos, log.find("Copier copied status PathComplete corners 2 last 8.00 0.00 13.50 highest z "
                                          "13.50 has path True\n"))
        << log;
    // A reset corridor holds the polygon underfoot: no path to walk, though the one-polygon path is whole.
    EXPECT_NE(std::string::npos, log.find("Copier reset: has path False status PathComplete path PathComplete\n"))
        << log;
    const float stoppedAt = LoggedNumber(log, "Copier frame 10 at ([0-9.]+) 0.00 13.50\n");
    EXPECT_LT(stoppedAt, 3.0F) << log;
    EXPECT_NEAR(stoppedAt, LoggedNumber(log, "Copier frame 100 at ([0-9.]+) 0.00 13.50\n"), 0.01F) << log;

    EXPECT_NE(std::string::npos, log.find("Mover frame 60 at 5.00 0.00 12.50\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Mover frame 200 at 0.00 0.00 12.50\n")) << log;

    EXPECT_NE(std::string::npos, log.find("Warper warp on True at 15.00 0.00 10.50 on mesh True\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Warper warp off False at 100.00 0.00 100.00 on mesh False\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Warper warp back True at 18.00 0.00 14.50 on mesh True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Failed to create agent because it is not close enough to the NavMesh")) << log;
}

// A carving obstacle loaded with the scene is cut into the mesh in the player: agents bound across
// it walk round it, none through it; once a script moves it away the mesh is whole again and an agent
// sent later walks straight across where it stood.
TEST_F(NavMeshGameHeadless, AgentsWalkRoundACarvedObstacleAndStraightOnceItIsGone)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    const std::vector<NavGameAgent> agents = NavAgentsAt({{"Crosser0", Vector3f(3.0F, 0.0F, 1.5F)},
                                                          {"Crosser1", Vector3f(3.0F, 0.0F, 4.5F)},
                                                          {"Crosser2", Vector3f(3.0F, 0.0F, 9.5F)},
                                                          {"Late", Vector3f(3.0F, 0.0F, 6.5F)}},
                                                         4.0F);
    NavGameObstacle block;
    block.name = "Block";
    block.position = Vector3f(10.5F, 0.5F, 5.5F);
    block.extents = Vector3f(0.5F, 0.5F, 3.0F);
    block.carve = true;
    std::string error;
    ASSERT_TRUE(WriteNavMeshObstacleGame(m_Folder.PathOf("Game_Data"), agents, {block}, &error)) << error;
    const std::string log = RunNavGame(800);
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    EXPECT_EQ(
        1u,
        Count(log,
              "Block obstacle carving True shape Box size 1.00 1.00 6.00 centre 0.00 0.00 0.00 only stationary True\n"))
        << log;
    EXPECT_EQ(0u, Count(log, "entered the block")) << log;
    for (const char* crosser : {"Crosser0", "Crosser1", "Crosser2"})
        EXPECT_LT(LoggedNumber(log, std::string(crosser) + " arrived at frame ([0-9]+)\n"), 400.0F) << crosser << log;
    EXPECT_EQ(1u, Count(log, "Block moved away\n")) << log;
    EXPECT_NEAR(6.5F, LoggedNumber(log, "Late crossed the block's line at z ([0-9.]+)\n"), 0.2F) << log;
    EXPECT_LT(LoggedNumber(log, "Late arrived at frame ([0-9]+)\n"), 800.0F) << log;
}

// An obstacle stored as older data did, by radius and height, loads in the player as an upright
// capsule standing on its origin that carves nothing; an agent bound past it still arrives.
TEST_F(NavMeshGameHeadless, AnObstacleOfOlderDataIsACapsuleStandingOnItsOrigin)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    const std::vector<NavGameAgent> agents = NavAgentsAt({{"Crosser0", Vector3f(3.0F, 0.0F, 5.5F)}}, 4.0F);
    NavGameObstacle pillar;
    pillar.name = "Pillar";
    pillar.position = Vector3f(10.5F, 0.0F, 5.5F);
    pillar.extents = Vector3f(0.6F, 1.25F, 0.6F);
    pillar.storedVersion = 1;
    std::string error;
    ASSERT_TRUE(WriteNavMeshObstacleGame(m_Folder.PathOf("Game_Data"), agents, {pillar}, &error)) << error;
    const std::string log = RunNavGame(400);
    EXPECT_EQ(1u, Count(log, "Pillar obstacle carving False shape Capsule size 1.20 2.50 1.20 centre 0.00 1.25 0.00 "
                             "only stationary False\n"))
        << log;
    EXPECT_LT(LoggedNumber(log, "Crosser0 arrived at frame ([0-9]+)\n"), 400.0F) << log;
}

// An off-mesh link loaded with the scene joins two ledges split by a gap in the player: agents on
// either side bound for the other cross on the link, one at a time, in the time the link's length
// and their speed give, and never stand over the gap off it.
TEST_F(NavMeshGameHeadless, AgentsCrossAGapOnAnOffMeshLinkOneAtATime)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    const std::vector<NavGameAgent> agents =
        NavAgentsAt({{"Jumper0", Vector3f(4.0F, 0.0F, 5.5F)}, {"Jumper1", Vector3f(17.0F, 0.0F, 2.5F)}}, 2.0F);
    NavGameLink link;
    link.name = "Jump";
    link.start = Vector3f(9.5F, 0.0F, 5.5F);
    link.end = Vector3f(11.5F, 0.0F, 5.5F);
    std::string error;
    ASSERT_TRUE(WriteNavMeshLinkGame(m_Folder.PathOf("Game_Data"), agents, {link}, &error)) << error;
    const std::string log = RunNavGame(600);
    EXPECT_EQ(1u, Count(log, "Jump link from Jump Start to Jump End activated True both ways True area 0\n")) << log;
    EXPECT_EQ(0u, Count(log, "stood over the gap")) << log;
    std::vector<std::pair<int, int>> crossings;
    for (const char* jumper : {"Jumper0", "Jumper1"})
    {
        SCOPED_TRACE(jumper);
        EXPECT_EQ(1u, Count(log, std::string(jumper) + " accepted True\n")) << log;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match,
                                      std::regex(std::string(jumper) + " arrived at frame ([0-9]+) on the link "
                                                                       "from frame ([0-9]+) to ([0-9]+)\n")))
            << log;
        crossings.push_back({std::stoi(match[2]), std::stoi(match[3])});
        // 2 units at twice the speed: half a second, a frame either way.
        EXPECT_NEAR(0.5, double(crossings.back().second - crossings.back().first + 1) * 0.02, 0.03) << log;
    }
    EXPECT_TRUE(crossings[0].second < crossings[1].first || crossings[1].second < crossings[0].first) << log;
    const int firstOn = std::min(crossings[0].first, crossings[1].first);
    const int lastOn = std::max(crossings[0].second, crossings[1].second);
    EXPECT_NE(std::string::npos,
              log.find("Jump occupied from frame " + std::to_string(firstOn) + " to " + std::to_string(lastOn) + "\n"))
        << log;
}

// A script reads the link ahead of its agent before it gets there and the link under it while it
// crosses, switches that link off (the link reads deactivated) and on again, and the agent still
// ends its crossing.
TEST_F(NavMeshGameHeadless, ScriptsReadTheLinksAheadAndUnderTheirAgentsAndSwitchTheCrossedOne)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    NavGameLink link;
    link.name = "Jump";
    link.start = Vector3f(9.5F, 0.0F, 5.5F);
    link.end = Vector3f(11.5F, 0.0F, 5.5F);
    std::string error;
    ASSERT_TRUE(WriteNavMeshLinkGame(m_Folder.PathOf("Game_Data"),
                                     NavAgentsAt({{"Jumper0", Vector3f(4.0F, 0.0F, 5.5F)}}, 2.0F), {link}, &error,
                                     "NavLinkReporter"))
        << error;
    const std::string log = RunNavGame(400);
    EXPECT_EQ(1u, Count(log, "Jumper0 next link valid True activated True from 9.50 to 11.50 current False\n")) << log;
    EXPECT_EQ(1u, Count(log, "Jumper0 on link valid True activated True from 9.50 to 11.50\n")) << log;
    EXPECT_EQ(1u, Count(log, "Jumper0 switched off valid True activated False from 9.50 to 11.50\n")) << log;
    EXPECT_EQ(1u, Count(log, "Jumper0 switched on valid True activated True from 9.50 to 11.50\n")) << log;
}

// A script asks its agent where it may go in the player: the base offset lifts the agent's object
// over the mesh; a ray that may not enter the mud (area 3, from x 8) stops at its edge with the mud's
// flags, one that may runs to its target; the closest edge is the field's side; bound across the mud, the path's first
// step into it lies at the mud's edge, as far from the agent as the agent is from that edge.
TEST_F(NavMeshGameHeadless, ScriptsCastRaysAndSampleTheirPathsFromWhereTheirAgentsStand)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshQueryGame(m_Folder.PathOf("Game_Data"),
                                      NavAgentsAt({{"Prober", Vector3f(2.0F, 0.0F, 2.5F)}}, 3.0F), &error))
        << error;
    const std::string log = RunNavGame(20);
    EXPECT_EQ(1u, Count(log, "Prober offset 1.50 height 1.50\n")) << log;
    EXPECT_EQ(1u, Count(log, "Prober ray True hit True at 8.00 2.50 distance 6.00 mask 8\n")) << log;
    EXPECT_EQ(1u, Count(log, "Prober open ray False hit False at 19.00 2.50 distance 17.00 mask 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "Prober closest edge True hit True at 0.00 2.50 distance 2.00 mask 1\n")) << log;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        log, match,
        std::regex("Prober path sample True hit True at ([0-9.]+) 2.50 distance ([0-9.]+) mask 8 from ([0-9.]+)\n")))
        << log;
    EXPECT_NEAR(8.0, std::stod(match[1]), 0.02) << log;
    const double from = std::stod(match[3]);
    EXPECT_GT(from, 2.0) << "the agent had not set off";
    EXPECT_NEAR(8.0 - from, std::stod(match[2]), 0.1) << log;
}

namespace
{
// Five agents in each room of the steering game, bound for the far side of the other room: the ten
// meet head on in the corridor between the rooms and steer past one another. Each arrives within its
// stopping distance in the step budget, none comes within one radius of another (they keep about
// two apart) and none leaves the corridor between the rooms. They make way before they meet: each
// is in touch with another (within 2.03 radii) for a few frames only (without avoidance, only pushed
// apart when they collide, they are in touch 900 frames among them, one for 166).
TEST_F(NavMeshGameHeadless, AgentsFromTwoRoomsSteerPastEachOtherInTheCorridorBetweenThem)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::vector<NavGameAgent> agents;
    for (int i = 0; i < 5; ++i)
        for (int side = 0; side < 2; ++side)
        {
            NavGameAgent agent;
            agent.name = std::string(side == 0 ? "West" : "East") + std::to_string(i);
            agent.position = Vector3f(side == 0 ? 3.0F : 27.0F, 0.0F, 1.5F + 2.5F * float(i));
            agent.speed = 3.5F;
            agent.radius = 0.4F;
            agent.stoppingDistance = 0.2F;
            agents.push_back(agent);
        }
    std::string error;
    ASSERT_TRUE(WriteNavMeshSteeringGame(m_Folder.PathOf("Game_Data"), agents, &error)) << error;
    const std::string log = RunNavGame(1000);
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    EXPECT_EQ(1u, Count(log, "Path budget 5000 was 100\n")) << log;
    EXPECT_EQ(0u, Count(log, "left the corridor")) << log;
    EXPECT_EQ(0u, Count(log, " overlapped ")) << log;
    float touching = 0.0F;
    for (const NavGameAgent& agent : agents)
    {
        SCOPED_TRACE(agent.name);
        EXPECT_EQ(1u, Count(log, agent.name + " accepted True\n")) << log;
        // About 27 units at 3.5 a second are 390 frames of 0.02 s; passing the others takes more.
        const float frame = LoggedNumber(log, agent.name + " arrived at frame ([0-9]+)");
        EXPECT_GT(frame, 380.0F) << log;
        EXPECT_LT(frame, 900.0F) << log;
        EXPECT_LE(LoggedNumber(log, agent.name + " arrived at frame [0-9]+ distance ([0-9.]+)"), 0.25F) << log;
        const float frames = LoggedNumber(log, agent.name + " frame 900 at .* touching ([0-9]+) frames");
        EXPECT_LE(frames, 60.0F) << log;
        touching += frames;
    }
    EXPECT_LE(touching, 400.0F) << log;
}
} // namespace

namespace
{
// The two rooms with a height mesh of a hill under their flat navigation mesh: the agents walk
// through the door up the slope and over the step, each standing on the ground the height mesh
// gives (its highest point within a cell of 0.1 around the agent) when its script looks, and
// arrive as on the flat floor.
TEST_F(NavMeshGameHeadless, AgentsWalkUpAHillAndOverAStepOnTheHeightMesh)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshHillGame(m_Folder.PathOf("Game_Data"), Agents(), &error)) << error;
    const std::string log = RunNavGame(600);
    EXPECT_EQ(0u, Count(log, "stepped into the wall")) << log;
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    for (const NavGameAgent& agent : Agents())
    {
        SCOPED_TRACE(agent.name);
        const std::regex arrival(agent.name + " arrived at frame ([0-9]+) distance ([0-9.]+) stopping 0.30\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, arrival)) << log;
        EXPECT_LT(std::stoi(match[1]), 400) << log;
        for (const int frame : {100, 400})
        {
            const std::regex at(agent.name + " frame " + std::to_string(frame) +
                                " at (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) speed ([0-9.]+)\n");
            ASSERT_TRUE(std::regex_search(log, match, at)) << log;
            const float x = std::stof(match[1]);
            EXPECT_NEAR(NavHillGameGround(x + 0.1f), std::stod(match[2]), 0.012) << "at x " << x << "\n" << log;
        }
        EXPECT_NEAR(2.0f * kNavGameWallX - agent.position.x, std::stod(match[1]), 0.35) << log;
        EXPECT_GT(std::stod(match[2]), kNavHillGameStep) << "on top of the step at the end";
    }
}
} // namespace
