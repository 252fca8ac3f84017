#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// A corridor of cells (i, j): i along x, j along z, one unit each.
class CrowdMeshTest : public testing::Test
{
protected:
    void Load(NavMeshManager& manager, int cellsX, int cellsZ)
    {
        m_Grid.cellsX = cellsX;
        m_Grid.cellsZ = cellsZ;
        const dtNavMeshParams params = {float(std::max(cellsX, cellsZ)), 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(m_Grid)}));
    }
    dtNavRef Cell(const NavMeshManager& manager, int i, int j) const
    {
        const dtNavMesh* mesh = manager.GetInternalNavMesh();
        return mesh->getPolyRefBase(mesh->getTileAt(1, 0, 0)) | dtNavRef(NavMeshGridPolygon(m_Grid, i, j));
    }
    // A crowd on the loaded mesh, searching within (2, 1.5, 2).
    void Attach(dtCrowd& crowd, int capacity)
    {
        ASSERT_TRUE(crowd.init(capacity));
        ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    }
    static dtCrowdAgentParams Params()
    {
        dtCrowdAgentParams params;
        params.radius = 0.4f;
        return params;
    }

    NavMeshManager m_Manager;
    NavMeshGridTile m_Grid;
};

TEST_F(CrowdMeshTest, InitTakesPoolsOnlyAndTheMeshBringsTheQueriesAndTheSearchExtents)
{
    Load(m_Manager, 10, 4);
    dtCrowd refused;
    EXPECT_FALSE(refused.init(0));

    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(4));
    EXPECT_EQ(4, crowd.getAgentCapacity());
    EXPECT_EQ(4, crowd.getObstacleCapacity());
    // No mesh yet: nothing to stand on, and a step does nothing.
    dtCrowdHandle handle = 7;
    const float start[3] = {1.5f, 0.0f, 1.5f};
    crowd.addAgent(&handle, start, Params());
    EXPECT_EQ(-1, handle);
    crowd.update(0.02f);

    // Nearest polygons are searched within twice the base across and one and a half times it up.
    EXPECT_FALSE(crowd.setNavMesh(nullptr, nullptr, 0.5f, 4096));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 0.5f, 4096));
    EXPECT_FLOAT_EQ(1.0f, crowd.getQueryExtents()[0]);
    EXPECT_FLOAT_EQ(0.75f, crowd.getQueryExtents()[1]);
    EXPECT_FLOAT_EQ(1.0f, crowd.getQueryExtents()[2]);
    crowd.addAgent(&handle, start, Params());
    ASSERT_EQ(0, handle);
    // The floor ends at x = 10: 1.5 beyond it is out of reach with a base of 0.5, in reach with 1.
    const float beyond[3] = {11.5f, 0.0f, 1.5f};
    EXPECT_FALSE(crowd.requestMoveTarget(handle, beyond));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    EXPECT_TRUE(crowd.requestMoveTarget(handle, beyond));
    for (int i = 0; i < 300; ++i)
        crowd.update(0.02f);
    EXPECT_NEAR(10.0f, crowd.getAgent(handle)->position[0], 0.15f);
}

// Agents keep their slots when the crowd is given another mesh; they find their place on it and
// plan again to the destination they had.
TEST_F(CrowdMeshTest, AgentsGivenANewMeshReplanOverItToTheirDestination)
{
    auto first = std::make_unique<NavMeshManager>();
    Load(*first, 20, 4);
    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(4));
    ASSERT_TRUE(crowd.setNavMesh(first->GetInternalNavMesh(), nullptr, 1.0f, 4096));
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0.0f, 1.5f}, goal[3] = {18.5f, 0.0f, 1.5f};
    crowd.addAgent(&handle, start, Params());
    ASSERT_EQ(0, handle);
    ASSERT_TRUE(crowd.requestMoveTarget(handle, goal));
    for (int i = 0; i < 40; ++i)
        crowd.update(0.02f);
    const float walked = crowd.getAgent(handle)->position[0];
    EXPECT_GT(walked, 2.5f);

    // The same floor again in another mesh; the old mesh is gone.
    first.reset();
    Load(m_Manager, 20, 4);
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    const dtCrowdAgent* agent = crowd.getAgent(handle);
    EXPECT_TRUE(crowd.IsAgentHandleLive(handle));
    EXPECT_FLOAT_EQ(walked, agent->position[0]);
    for (int i = 0; i < 400; ++i)
        crowd.update(0.02f);
    EXPECT_NEAR(goal[0], agent->position[0], 0.1f);
    EXPECT_NEAR(goal[2], agent->position[2], 0.1f);
    EXPECT_EQ(Cell(m_Manager, 18, 1), agent->corridor.path[0]);
}

// A search under way when the agent's costs or area mask changed came back as a fresh path: planned
// with the old costs, it was never planned again.
TEST_F(CrowdMeshTest, ASearchUnderWayWhenTheCostsOrTheMaskChangeComesBackStale)
{
    Load(m_Manager, 20, 4);
    struct Case
    {
        const char* name;
        void (*change)(dtCrowd&, dtCrowdHandle);
    };
    const Case cases[] = {
        {"cost", [](dtCrowd& crowd, dtCrowdHandle h) { crowd.updateAgentFilterCost(h, 0, 3.0f); }},
        {"mask",
         [](dtCrowd& crowd, dtCrowdHandle h)
         {
             dtCrowdAgentParams params = crowd.getAgent(h)->params;
             params.areaMask = 0xFFFFu;
             crowd.updateAgentParameters(h, params);
         }},
        {"marked", [](dtCrowd& crowd, dtCrowdHandle h) { crowd.markPathStale(h); }},
        {"none", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtCrowd crowd;
        ASSERT_TRUE(crowd.init(4));
        ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
        crowd.setSearchBudget(0);
        dtCrowdHandle handle = -1;
        const float start[3] = {1.5f, 0.0f, 1.5f}, goal[3] = {18.5f, 0.0f, 2.5f};
        crowd.addAgent(&handle, start, Params());
        ASSERT_TRUE(crowd.requestMoveTarget(handle, goal));
        crowd.UpdateMoveRequest();
        ASSERT_EQ(2, crowd.getAgent(handle)->requestState);
        if (c.change != nullptr)
            c.change(crowd, handle);
        crowd.setSearchBudget(1000);
        crowd.UpdateMoveRequest();
        const dtCrowdAgent* agent = crowd.getAgent(handle);
        ASSERT_EQ(0, agent->requestState);
        EXPECT_EQ(Cell(m_Manager, 18, 2), agent->corridor.path[agent->corridor.pathCount - 1]);
        EXPECT_EQ(c.change != nullptr, agent->corridor.isPathStale());
    }
}

// A path result whose agent had crossed as many polygons as the result buffer holds while its
// search ran left no room for the result: the merged path ended on a polygon it had already
// crossed, short of the destination.
TEST_F(CrowdMeshTest, APathResultAfterALongWayCrossedDuringTheSearchKeepsBothParts)
{
    Load(m_Manager, 40, 3);
    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(4));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    crowd.setSearchBudget(0);
    dtCrowdHandle handle = -1;
    const float start[3] = {0.5f, 0.0f, 1.5f}, goal[3] = {5.5f, 0.0f, 1.5f};
    crowd.addAgent(&handle, start, Params());
    ASSERT_TRUE(crowd.requestMoveTarget(handle, goal));
    crowd.UpdateMoveRequest();
    ASSERT_EQ(2, crowd.getAgent(handle)->requestState);

    // While the search runs the agent is taken 34 cells along: its corridor leads from there back
    // to the polygon the search starts from.
    dtNavMeshQuery* query = dtAllocNavMeshQuery(m_Manager.GetInternalNavMesh(), 64);
    ASSERT_NE(nullptr, query);
    const int crossed = 35;
    dtNavRef back[crossed];
    for (int k = 0; k < crossed; ++k)
        back[k] = Cell(m_Manager, crossed - 1 - k, 1);
    dtCrowdAgent* agent = crowd.getEditableAgent(handle);
    agent->corridor.setCorridor(start, query, back, crossed, false);
    const float there[3] = {34.5f, 0.0f, 1.5f};
    dtVcopy(agent->corridor.position, there);
    dtVcopy(agent->position, there);
    dtFreeNavMeshQuery(query);

    crowd.setSearchBudget(1000);
    crowd.UpdateMoveRequest();
    ASSERT_EQ(0, agent->requestState);
    // 34 crossed polygons before the start, then the six of the result from the start to the goal.
    ASSERT_EQ(crossed - 1 + 6, agent->corridor.pathCount);
    EXPECT_EQ(Cell(m_Manager, 34, 1), agent->corridor.path[0]);
    EXPECT_EQ(Cell(m_Manager, 0, 1), agent->corridor.path[crossed - 1]);
    EXPECT_EQ(Cell(m_Manager, 5, 1), agent->corridor.path[agent->corridor.pathCount - 1]);
    EXPECT_FLOAT_EQ(goal[0], agent->corridor.target[0]);
    EXPECT_FLOAT_EQ(goal[2], agent->corridor.target[2]);
}
} // namespace

namespace
{
// An invalid path whose last polygon held the destination took the re-plan in place, without a
// search, and stayed invalid for good. Automatic repathing plans again when the path turns invalid,
// and when the agent reaches the end of a partial path that went stale; without it the agent keeps
// the path it has.
TEST_F(CrowdMeshTest, AutomaticRepathingPlansAgainForAnInvalidOrAStalePartialPath)
{
    Load(m_Manager, 20, 3);
    const struct
    {
        const char* name;
        bool autoRepath;
        bool invalid; // else a partial path, marked stale when stale is set
        bool stale;
        bool replans;
    } cases[] = {
        {"invalid, repath", true, true, false, true},         {"invalid, no repath", false, true, false, false},
        {"stale partial, repath", true, false, true, true},   {"stale partial, no repath", false, false, true, false},
        {"fresh partial, repath", true, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtCrowd crowd;
        ASSERT_TRUE(crowd.init(4));
        ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
        dtCrowdAgentParams params = Params();
        if (!c.autoRepath)
            params.updateFlags &= uint8_t(~kCrowdUpdateAutoRepath);
        dtCrowdHandle handle = -1;
        const float start[3] = {1.5f, 0.0f, 1.5f}, end[3] = {4.5f, 0.0f, 1.5f};
        crowd.addAgent(&handle, start, params);
        // A path that stops short, as a search that found no complete way gives it.
        const dtNavRef path[4] = {Cell(m_Manager, 1, 1), Cell(m_Manager, 2, 1), Cell(m_Manager, 3, 1),
                                  Cell(m_Manager, 4, 1)};
        crowd.setAgentPath(handle, start, end, path, 4, !c.invalid);
        const dtCrowdAgent* agent = crowd.getAgent(handle);
        ASSERT_EQ(kCrowdAgentWalking, agent->state);
        if (c.invalid)
            crowd.getEditableAgent(handle)->corridor.SetPathValid(false);
        if (c.stale)
            crowd.markPathStale(handle);
        for (int i = 0; i < 100; ++i)
            crowd.update(0.02f);
        const bool replanned = (agent->corridor.stateFlags & kCorridorValid) != 0 &&
                               (agent->corridor.stateFlags & kCorridorPartial) == 0 && !agent->corridor.isPathStale();
        EXPECT_EQ(c.replans, replanned);
        EXPECT_NEAR(end[0], agent->position[0], 0.1f);
    }
}
} // namespace

namespace
{
// A capsule lying on its side was spanned as if it stood upright (its half height taken as its
// vertical reach): one lying below a raised floor counted as a neighbour of the agents above it.
TEST_F(CrowdMeshTest, ACapsuleReachesAlongItsOwnAxisInTheNeighbourSearch)
{
    m_Grid.height = [](float, float) { return 2.0f; };
    Load(m_Manager, 12, 4);
    const struct
    {
        const char* name;
        float yAxis[3], xAxis[3];
        int neighbours;
    } cases[] = {
        // Upright, half height 3 about y = 0.5: it reaches up through the floor the agent stands on.
        {"upright", {0, 1, 0}, {1, 0, 0}, 1},
        // Lying along x: it reaches 3.5 along x but only from 0 to 1 in height.
        {"lying", {1, 0, 0}, {0, -1, 0}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dtCrowd crowd;
        ASSERT_TRUE(crowd.init(4));
        ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
        dtCrowdHandle handle = -1;
        const float start[3] = {5.5f, 2.0f, 1.5f};
        crowd.addAgent(&handle, start, Params());
        ASSERT_EQ(0, handle);
        int32_t obstacle = -1;
        crowd.AddObstacle(&obstacle);
        const float extents[3] = {0.5f, 3.0f, 0.5f}, zAxis[3] = {0, 0, 1};
        const float position[3] = {6.5f, 0.5f, 1.5f}, still[3] = {0, 0, 0};
        crowd.SetObstacleCylinder(obstacle, extents, c.xAxis, c.yAxis, zAxis);
        crowd.SetObstaclePositionAndVelocity(obstacle, position, still);
        crowd.update(0.02f);
        EXPECT_EQ(c.neighbours, crowd.getAgent(handle)->neighbourCount);
    }
}
} // namespace

namespace
{
// The move target read back the destination as asked, off the mesh (a point above the floor), and
// the steering target of an agent without corners was its own position rather than its corridor's
// end; an agent crossing a link steered by a corner it no longer had.
TEST_F(CrowdMeshTest, MoveAndSteerTargetsAndHavingAPathFollowTheCorridor)
{
    Load(m_Manager, 20, 3);
    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(4));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0.0f, 1.5f}, goal[3] = {12.5f, 0.3f, 1.5f};
    crowd.addAgent(&handle, start, Params());
    float move[3], steer[3];
    EXPECT_FALSE(crowd.hasPath(handle));
    ASSERT_TRUE(crowd.getSteerTarget(handle, steer));
    EXPECT_FLOAT_EQ(start[0], steer[0]);

    ASSERT_TRUE(crowd.requestMoveTarget(handle, goal));
    // Pending: the request's point, on the mesh.
    ASSERT_TRUE(crowd.getMoveTarget(handle, move));
    EXPECT_FLOAT_EQ(12.5f, move[0]);
    EXPECT_FLOAT_EQ(0.0f, move[1]);
    EXPECT_FALSE(crowd.hasPath(handle));
    for (int i = 0; i < 20; ++i)
        crowd.update(0.02f);
    const dtCrowdAgent* agent = crowd.getAgent(handle);
    ASSERT_EQ(0, agent->flags & kCrowdAgentMoveRequest);
    EXPECT_TRUE(crowd.hasPath(handle));
    ASSERT_TRUE(crowd.getMoveTarget(handle, move));
    EXPECT_FLOAT_EQ(12.5f, move[0]);
    EXPECT_FLOAT_EQ(0.0f, move[1]);
    ASSERT_TRUE(crowd.getSteerTarget(handle, steer));
    EXPECT_FLOAT_EQ(agent->cornerVerts[0], steer[0]);

    // Without corners the corridor's end is steered for.
    dtCrowdAgent* editable = crowd.getEditableAgent(handle);
    const int corners = editable->cornerCount;
    editable->cornerCount = 0;
    ASSERT_TRUE(crowd.getSteerTarget(handle, steer));
    EXPECT_FLOAT_EQ(12.5f, steer[0]);
    EXPECT_EQ(agent->corridor.pathCount > 1, crowd.hasPath(handle));
    editable->cornerCount = corners;

    // Crossing a link: its end.
    editable->state = kCrowdAgentTraversingLink;
    const float linkEnd[3] = {7.0f, 0.5f, 2.0f};
    dtVcopy(crowd.getAgentAnimation(handle)->linkEnd, linkEnd);
    ASSERT_TRUE(crowd.getSteerTarget(handle, steer));
    EXPECT_FLOAT_EQ(7.0f, steer[0]);
    EXPECT_FLOAT_EQ(0.5f, steer[1]);
    editable->cornerCount = 0;
    editable->corridor.reset(editable->corridor.path[0], editable->position);
    EXPECT_TRUE(crowd.hasPath(handle));
    editable->state = kCrowdAgentWalking;
    EXPECT_FALSE(crowd.hasPath(handle));
}
} // namespace

namespace
{
// An agent asked for off the mesh took a slot (growing a full pool) and stood idle on no polygon.
TEST_F(CrowdMeshTest, AnAgentOffTheMeshIsRefusedAndThePoolsStayAsTheyWere)
{
    Load(m_Manager, 10, 3);
    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(1));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    dtCrowdHandle first = -1;
    const float on[3] = {1.5f, 0.0f, 1.5f};
    crowd.addAgent(&first, on, Params());
    ASSERT_EQ(0, first);
    const float nan = std::nanf("");
    const float off[][3] = {{30.0f, 0.0f, 1.5f}, {1.5f, 0.0f, -6.0f}, {nan, 0.0f, 1.5f}};
    for (const auto& position : off)
    {
        dtCrowdHandle handle = 5;
        crowd.addAgent(&handle, position, Params());
        EXPECT_EQ(-1, handle);
        EXPECT_EQ(1, crowd.getAgentCapacity());
    }
    // Areas the agent may not use count as off the mesh.
    dtCrowdAgentParams excluded = Params();
    excluded.areaMask = 0;
    dtCrowdHandle handle = 5;
    crowd.addAgent(&handle, on, excluded);
    EXPECT_EQ(-1, handle);
    crowd.addAgent(&handle, on, Params());
    EXPECT_EQ(1, handle);
    EXPECT_EQ(2, crowd.getAgentCapacity());
}
} // namespace

namespace
{
// Positions not finite (a transform offset by NaN) went into the polygon search, whose cell
// arithmetic converts them to integers.
TEST_F(CrowdMeshTest, PositionsNotFiniteLeaveTheAgentWhereItIs)
{
    Load(m_Manager, 10, 3);
    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(2));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0.0f, 1.5f}, goal[3] = {8.5f, 0.0f, 1.5f};
    crowd.addAgent(&handle, start, Params());
    ASSERT_TRUE(crowd.requestMoveTarget(handle, goal));
    for (int i = 0; i < 20; ++i)
        crowd.update(0.02f);
    const dtCrowdAgent* agent = crowd.getAgent(handle);
    const float x = agent->position[0];
    const float inf = std::numeric_limits<float>::infinity();
    const float hostile[][3] = {{std::nanf(""), 0.0f, 1.5f}, {1.5f, inf, 1.5f}, {-inf, 0.0f, inf}};
    for (const auto& p : hostile)
    {
        EXPECT_FALSE(crowd.requestMoveTarget(handle, p));
        crowd.updateAgentPosition(handle, p);
        crowd.moveAgent(handle, p);
        EXPECT_EQ(x, agent->position[0]);
    }
    for (int i = 0; i < 200; ++i)
        crowd.update(0.02f);
    EXPECT_NEAR(goal[0], agent->position[0], 0.1f);
}

// An agent put elsewhere from outside kept the remaining distance of where it had been.
TEST_F(CrowdMeshTest, AnAgentPutElsewhereForgetsItsRemainingDistance)
{
    Load(m_Manager, 10, 3);
    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(2));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0.0f, 1.5f}, goal[3] = {8.5f, 0.0f, 1.5f}, there[3] = {6.5f, 0.0f, 0.5f};
    crowd.addAgent(&handle, start, Params());
    ASSERT_TRUE(crowd.requestMoveTarget(handle, goal));
    for (int i = 0; i < 10; ++i)
        crowd.update(0.02f);
    ASSERT_GT(crowd.getAgent(handle)->remainingDistance, 5.0f);
    crowd.updateAgentPosition(handle, there);
    EXPECT_EQ(-1.0f, crowd.getAgent(handle)->remainingDistance);
    EXPECT_FLOAT_EQ(6.5f, crowd.getAgent(handle)->position[0]);
    for (int i = 0; i < 10; ++i)
        crowd.update(0.02f);
    EXPECT_LT(crowd.CalculateRemainingPath(handle), 2.3f);
}
} // namespace

namespace
{
// Completing a link set an agent that crossed none walking, and a script's completion left the
// agent where it had stopped on the link instead of on its far end.
TEST_F(CrowdMeshTest, CompletingALinkEndsOnlyACrossingAndSnapsToItsEndWhenAsked)
{
    Load(m_Manager, 14, 1);
    for (bool snap : {false, true})
    {
        SCOPED_TRACE(snap);
        dtCrowd crowd;
        ASSERT_TRUE(crowd.init(2));
        ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
        dtCrowdAgentParams params = Params();
        params.updateFlags &= uint8_t(~kCrowdUpdateAutoTraverseOffMeshLink);
        dtCrowdHandle handle = -1;
        const float start[3] = {1.5f, 0.0f, 0.5f};
        crowd.addAgent(&handle, start, params);
        ASSERT_EQ(0, handle);
        // Idle, crossing nothing: completing changes nothing.
        crowd.completeOffMeshLink(handle, snap);
        EXPECT_EQ(kCrowdAgentIdle, crowd.getAgent(handle)->state);

        dtCrowdAgent* agent = crowd.getEditableAgent(handle);
        dtCrowdLinkTraversal* link = crowd.getAgentAnimation(handle);
        const float linkStart[3] = {2.0f, 0.0f, 0.5f}, linkEnd[3] = {12.0f, 0.0f, 0.5f};
        dtVcopy(link->beginPosition, agent->position);
        dtVcopy(link->linkStart, linkStart);
        dtVcopy(link->linkEnd, linkEnd);
        link->linkPolygon = Cell(m_Manager, 13, 0) ^ (dtNavRef(1) << 16);
        link->length = 10.0f;
        agent->state = kCrowdAgentTraversingLink;
        agent->corridor.reset(Cell(m_Manager, 12, 0), linkEnd);
        crowd.update(0.02f);
        ASSERT_TRUE(crowd.IsRefOccupied(link->linkPolygon));
        const dtNavRef polygon = link->linkPolygon;
        agent->remainingDistance = 3.0f;
        crowd.completeOffMeshLink(handle, snap);
        EXPECT_EQ(kCrowdAgentWalking, agent->state);
        EXPECT_FALSE(crowd.IsRefOccupied(polygon));
        EXPECT_EQ(-1.0f, agent->remainingDistance);
        EXPECT_FLOAT_EQ(snap ? 12.0f : 1.5f, agent->position[0]);
    }
}
} // namespace

namespace
{
// A crowd-wide cost change marks stale only the paths of agents whose cost it changes; agents that
// join afterwards start from it.
TEST_F(CrowdMeshTest, ACrowdWideAreaCostMarksOnlyTheAgentsItChanges)
{
    Load(m_Manager, 20, 3);
    dtCrowd crowd;
    ASSERT_TRUE(crowd.init(4));
    ASSERT_TRUE(crowd.setNavMesh(m_Manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
    dtCrowdHandle same = -1, other = -1;
    const float a[3] = {1.5f, 0.0f, 0.5f}, b[3] = {1.5f, 0.0f, 2.5f};
    const float goalA[3] = {18.5f, 0.0f, 0.5f}, goalB[3] = {18.5f, 0.0f, 2.5f};
    crowd.addAgent(&same, a, Params());
    crowd.addAgent(&other, b, Params());
    const float costs[1] = {2.0f};
    crowd.initializeAgentFilter(same, costs, 1);
    ASSERT_TRUE(crowd.requestMoveTarget(same, goalA));
    ASSERT_TRUE(crowd.requestMoveTarget(other, goalB));
    for (int i = 0; i < 10; ++i)
        crowd.update(0.02f);
    ASSERT_FALSE(crowd.getAgent(same)->corridor.isPathStale());
    ASSERT_FALSE(crowd.getAgent(other)->corridor.isPathStale());

    crowd.UpdateFilterCost(0, 2.0f);
    EXPECT_FALSE(crowd.getAgent(same)->corridor.isPathStale());
    EXPECT_TRUE(crowd.getAgent(other)->corridor.isPathStale());
    EXPECT_EQ(2.0f, crowd.getAgentFilter(other).areaCost[0]);
    crowd.UpdateFilterCost(32, 5.0f);
    crowd.UpdateFilterCost(-1, 5.0f);

    dtCrowdHandle late = -1;
    const float c[3] = {5.5f, 0.0f, 1.5f};
    crowd.addAgent(&late, c, Params());
    ASSERT_EQ(2, late);
    EXPECT_EQ(2.0f, crowd.getAgentFilter(late).areaCost[0]);
    EXPECT_EQ(1.0f, crowd.getAgentFilter(late).areaCost[1]);

    // The step's active list: agents first, then obstacles.
    int32_t obstacle = -1;
    crowd.AddObstacle(&obstacle);
    crowd.update(0.02f);
    EXPECT_EQ(crowd.getAgent(same), crowd.getAgentFromProximityIndex(0));
    EXPECT_EQ(crowd.getAgent(late), crowd.getAgentFromProximityIndex(2));
    EXPECT_EQ(nullptr, crowd.getAgentFromProximityIndex(3));
    EXPECT_EQ(nullptr, crowd.getAgentFromProximityIndex(-1));
    EXPECT_EQ(crowd.GetObstacle(obstacle), crowd.getObstacleFromProximityIndex(3));
    EXPECT_EQ(nullptr, crowd.getObstacleFromProximityIndex(2));
    EXPECT_EQ(nullptr, crowd.getObstacleFromProximityIndex(4));
}
} // namespace

namespace
{
// A walking agent moved from outside was re-seated on a one-polygon corridor and sent to plan
// again; an idle one was put wherever the nearest polygon lay, through walls.
TEST_F(CrowdMeshTest, AWalkingAgentMovedFromOutsideKeepsItsPathAndAnIdleOneStaysOnTheSurface)
{
    m_Grid.walkable = [](int i, int) { return i != 10; };
    Load(m_Manager, 20, 3);
    dtCrowd crowd;
    Attach(crowd, 2);
    if (HasFatalFailure())
        return;
    dtCrowdHandle walker = -1, idle = -1;
    const float start[3] = {1.5f, 0.0f, 0.5f}, goal[3] = {7.5f, 0.0f, 0.5f}, still[3] = {9.5f, 0.0f, 2.5f};
    crowd.addAgent(&walker, start, Params());
    crowd.addAgent(&idle, still, Params());
    ASSERT_TRUE(crowd.requestMoveTarget(walker, goal));
    for (int i = 0; i < 10; ++i)
        crowd.update(0.02f);
    const dtCrowdAgent* agent = crowd.getAgent(walker);
    ASSERT_EQ(0, agent->requestState);
    const int polygons = agent->corridor.pathCount;
    ASSERT_GT(polygons, 3);
    const float ahead[3] = {agent->position[0] + 0.2f, agent->position[1], agent->position[2]};
    crowd.updateAgentPosition(walker, ahead);
    EXPECT_EQ(ahead[0], agent->position[0]);
    EXPECT_EQ(polygons, agent->corridor.pathCount);
    EXPECT_EQ(0, agent->requestState);
    EXPECT_EQ(0, agent->flags & kCrowdAgentMoveRequest);

    // Beyond the wall at x = 10: the idle agent goes no further than its corridor can walk.
    const float beyond[3] = {12.5f, 0.0f, 2.5f};
    crowd.updateAgentPosition(idle, beyond);
    const dtCrowdAgent* other = crowd.getAgent(idle);
    EXPECT_LE(other->position[0], 10.0f);
    EXPECT_GT(other->position[0], 9.0f);
    EXPECT_EQ(Cell(m_Manager, 9, 2), other->corridor.path[0]);
    EXPECT_EQ(1, other->corridor.pathCount);
    EXPECT_EQ(0, other->cornerCount);
    EXPECT_EQ(kCrowdAgentIdle, other->state);

    for (int i = 0; i < 400; ++i)
        crowd.update(0.02f);
    EXPECT_NEAR(goal[0], agent->position[0], 0.2f);
}

// A path set from outside dropped the request still waiting in the queue, and a request's search
// headed for the destination of the first of several requests made while it waited.
TEST_F(CrowdMeshTest, APathSetFromOutsideLeavesTheQueueAndASearchHeadsForTheLatestDestination)
{
    Load(m_Manager, 20, 3);
    dtCrowd crowd;
    Attach(crowd, 2);
    if (HasFatalFailure())
        return;
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0.0f, 0.5f}, far[3] = {18.5f, 0.0f, 0.5f};
    crowd.addAgent(&handle, start, Params());
    crowd.setSearchBudget(0);
    ASSERT_TRUE(crowd.requestMoveTarget(handle, far));
    crowd.update(0.02f);
    const dtCrowdAgent* agent = crowd.getAgent(handle);
    ASSERT_EQ(2, agent->requestState);
    dtNavRef path[5];
    for (int i = 0; i < 5; ++i)
        path[i] = Cell(m_Manager, i + 1, 0);
    const float end[3] = {5.5f, 0.0f, 0.5f};
    crowd.setAgentPath(handle, start, end, path, 5, false);
    EXPECT_EQ(5, agent->corridor.pathCount);
    crowd.update(0.02f);
    EXPECT_EQ(2, agent->requestState);
    EXPECT_NE(0, agent->flags & kCrowdAgentMoveRequest);
    crowd.resetAgentPath(handle);
    crowd.update(0.02f);
    EXPECT_EQ(0, agent->requestState);

    // Two requests before the queue is served: the second one's destination is searched for.
    crowd.setSearchBudget(100);
    const float later[3] = {6.5f, 0.0f, 2.5f};
    ASSERT_TRUE(crowd.requestMoveTarget(handle, far));
    ASSERT_TRUE(crowd.requestMoveTarget(handle, later));
    ASSERT_EQ(1, agent->requestState);
    for (int i = 0; i < 300; ++i)
        crowd.update(0.02f);
    EXPECT_NEAR(later[0], agent->position[0], 0.2f);
    EXPECT_NEAR(later[2], agent->position[2], 0.2f);
}

// The manager gave its crowd the mesh's walkable radius and height as search extents, and changed
// area costs agent by agent, so the crowd's own default never learnt them.
TEST_F(CrowdMeshTest, TheManagersCrowdSearchesAsFarAsTheWidestAgentAndKeepsTheCostsOfAreas)
{
    Load(m_Manager, 10, 3);
    dtCrowd* crowd = m_Manager.GetCrowd();
    ASSERT_NE(nullptr, crowd);
    // Ten times the walkable radius of 0.5, by (2, 1.5, 2).
    EXPECT_FLOAT_EQ(10.0f, crowd->getQueryExtents()[0]);
    EXPECT_FLOAT_EQ(7.5f, crowd->getQueryExtents()[1]);
    EXPECT_FLOAT_EQ(10.0f, crowd->getQueryExtents()[2]);
    m_Manager.UpdateAllNavMeshAgentCosts(3, 4.0f);
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0.0f, 1.5f};
    crowd->addAgent(&handle, start, Params());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(4.0f, crowd->getAgentFilter(handle).areaCost[3]);
    EXPECT_EQ(1.0f, crowd->getAgentFilter(handle).areaCost[2]);
    crowd->removeAgent(&handle);
}
} // namespace
