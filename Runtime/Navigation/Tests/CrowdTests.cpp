#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
TEST(CrowdJobSplit, JobsPerStageAndSlicesFollowTheAgentAndWorkerCounts)
{
    const struct
    {
        int agents, workers, jobs;
    } cases[] = {{49, 3, 1}, {100, 3, 2}, {1000, 3, 16}, {1000, 0, 1}, {500, 1, 8}, {60, 7, 1}, {149, 7, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.jobs, CalculateNumberOfJobs(c.agents, c.workers)) << c.agents << " agents, " << c.workers;

    std::vector<int32_t> ids(101);
    UpdateCrowdInfo slices[kCrowdMaxJobs];
    PrepareJobData({nullptr, ids.data(), 101}, slices, 2);
    EXPECT_EQ(50, slices[0].count);
    EXPECT_EQ(51, slices[1].count);
    EXPECT_EQ(ids.data() + 50, slices[1].activeAgentIds);
    PrepareJobData({nullptr, ids.data(), 101}, slices, 16);
    int total = 0;
    for (int i = 0; i < 16; ++i)
    {
        total += slices[i].count;
        if (i > 0)
        {
            EXPECT_LE(slices[i - 1].count, slices[i].count);
        }
    }
    EXPECT_EQ(101, total);
}

class CrowdTest : public testing::Test
{
protected:
    // A floor of cellsX x cellsZ unit cells; the walkable and area rules are the grid's.
    void Load(int cellsX, int cellsZ)
    {
        m_Grid.cellsX = cellsX;
        m_Grid.cellsZ = cellsZ;
        const dtNavMeshParams params = {float(std::max(cellsX, cellsZ)), 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_TRUE(m_Manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(m_Grid)}));
        m_Base = m_Manager.GetInternalNavMesh()->getPolyRefBase(m_Manager.GetInternalNavMesh()->getTileAt(1, 0, 0));
    }
    std::unique_ptr<dtCrowd> NewCrowd(int capacity)
    {
        std::unique_ptr<dtCrowd> crowd(new dtCrowd());
        const float extents[3] = {2.0f, 4.0f, 2.0f};
        EXPECT_TRUE(crowd->init(capacity, m_Manager.GetInternalNavMesh(), extents));
        return crowd;
    }
    dtNavRef Cell(int i, int j) const { return m_Base | dtNavRef(NavMeshGridPolygon(m_Grid, i, j)); }
    static dtCrowdAgentParams Params(float radius = 0.4f)
    {
        dtCrowdAgentParams params;
        params.radius = radius;
        params.maxSpeed = 3.5f;
        params.maxAcceleration = 8.0f;
        return params;
    }
    static bool CorridorHolds(const dtCrowdAgent& agent, dtNavRef ref)
    {
        for (int i = 0; i < agent.corridor.pathCount; ++i)
            if (agent.corridor.path[i] == ref)
                return true;
        return false;
    }

    NavMeshManager m_Manager;
    NavMeshGridTile m_Grid;
    dtNavRef m_Base = 0;
};

TEST_F(CrowdTest, AnAgentWalksAroundAPillarToItsDestinationAndStopsThere)
{
    m_Grid.walkable = [](int i, int j) { return !(i >= 8 && i <= 11 && j >= 6 && j <= 13); };
    Load(20, 20);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(4);
    dtCrowdHandle handle = -1;
    const float start[3] = {2.5f, 0, 10.5f}, goal[3] = {17.5f, 0, 10.5f};
    crowd->addAgent(&handle, start, Params());
    ASSERT_EQ(0, handle);
    ASSERT_TRUE(crowd->requestMoveTarget(handle, goal));
    const dtCrowdAgent* agent = crowd->getAgent(handle);
    int steps = 0;
    for (; steps < 600; ++steps)
    {
        crowd->update(0.02f);
        const float x = agent->position[0], z = agent->position[2];
        ASSERT_FALSE(x > 8.0f && x < 12.0f && z > 6.0f && z < 14.0f) << "inside the pillar at step " << steps;
        // Standing still while its search runs is not arriving.
        if ((agent->flags & kCrowdAgentMoveRequest) == 0 && agent->remainingDistance <= 0.05f &&
            std::fabs(agent->velocity[0]) + std::fabs(agent->velocity[2]) < 0.01f)
            break;
    }
    EXPECT_LT(steps, 600);
    EXPECT_NEAR(goal[0], agent->position[0], 0.1f);
    EXPECT_NEAR(goal[2], agent->position[2], 0.1f);
    EXPECT_EQ(kCrowdAgentWalking, agent->state);
    // The path around the pillar is longer than 15 units, so it cannot have been walked in fewer steps.
    EXPECT_GT(steps, int(15.0f / 3.5f / 0.02f));
}

// The length of the straight path from the agent's position over its whole corridor.
float StraightPathLength(const dtCrowdAgent& agent, const dtNavMeshQuery& query)
{
    const int kCapacity = 256;
    std::vector<float> verts(kCapacity * 3);
    std::vector<uint8_t> flags(kCapacity);
    int count = 0;
    query.findStraightPath(agent.position, agent.corridor.target, agent.corridor.path, agent.corridor.pathCount,
                           verts.data(), flags.data(), nullptr, &count, kCapacity);
    if (count == 0 || (flags[size_t(count - 1)] & kStraightPathEnd) == 0)
        return -1.0f;
    float length = 0.0f;
    for (int i = 1; i < count; ++i)
    {
        const float* a = &verts[size_t(i - 1) * 3];
        const float* b = &verts[size_t(i) * 3];
        length +=
            std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
    }
    return length;
}

TEST_F(CrowdTest, TheRemainingDistanceIsThePathsLengthOverAllItsCornersThroughoutTheWalk)
{
    // The remaining distance was +infinity whenever the path end lay beyond the steering's four
    // corners: round a pillar over unit cells, the corridor's staircase gave extra corners and the
    // distance was unknown for the first half of the walk.
    m_Grid.walkable = [](int i, int j) { return !(i >= 8 && i <= 11 && j >= 6 && j <= 13); };
    Load(20, 20);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(4);
    const std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> query(
        dtAllocNavMeshQuery(m_Manager.GetInternalNavMesh(), 2048), &dtFreeNavMeshQuery);
    ASSERT_NE(nullptr, query);
    dtCrowdHandle handle = -1;
    const float start[3] = {2.5f, 0, 10.5f}, goal[3] = {17.5f, 0, 10.5f};
    crowd->addAgent(&handle, start, Params());
    ASSERT_TRUE(crowd->requestMoveTarget(handle, goal));
    const dtCrowdAgent* agent = crowd->getAgent(handle);
    int walked = 0, beyondTheCorners = 0;
    float previous = std::numeric_limits<float>::infinity();
    for (int step = 0; step < 600 && !(walked > 0 && agent->remainingDistance < 0.01f); ++step)
    {
        crowd->update(0.02f);
        if ((agent->flags & kCrowdAgentMoveRequest) != 0 || agent->state != kCrowdAgentWalking)
            continue;
        SCOPED_TRACE(step);
        ++walked;
        if (agent->cornerCount > 0 && (agent->cornerFlags[agent->cornerCount - 1] & kStraightPathEnd) == 0)
            ++beyondTheCorners;
        ASSERT_TRUE(std::isfinite(agent->remainingDistance));
        EXPECT_NEAR(StraightPathLength(*agent, *query), agent->remainingDistance, 0.001f);
        // Walking and shortcuts only ever shorten it.
        EXPECT_LE(agent->remainingDistance, previous + 0.001f);
        previous = agent->remainingDistance;
    }
    EXPECT_GT(walked, 200);
    EXPECT_GT(beyondTheCorners, 50); // the case the corners alone cannot answer
    EXPECT_LT(agent->remainingDistance, 0.01f);
}

TEST_F(CrowdTest, ACorridorPolygonThatBecomesImpassableIsPassedAroundInThatStep)
{
    // A 20 x 3 strip whose middle row has one cell of area 3 four cells ahead of the agent.
    m_Grid.area = [](int i, int j) { return i == 5 && j == 1 ? 3 : 0; };
    Load(20, 3);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0, 1.5f}, goal[3] = {18.5f, 0, 1.5f};
    crowd->addAgent(&handle, start, Params(0.3f));
    ASSERT_TRUE(crowd->requestMoveTarget(handle, goal));
    crowd->update(0.02f);
    const dtCrowdAgent* agent = crowd->getAgent(handle);
    ASSERT_TRUE(CorridorHolds(*agent, Cell(5, 1)));

    dtCrowdAgentParams params = Params(0.3f);
    params.areaMask = ~(1u << 3);
    crowd->updateAgentParameters(handle, params);
    crowd->update(0.02f);
    EXPECT_FALSE(CorridorHolds(*agent, Cell(5, 1)));
    EXPECT_EQ(kCrowdAgentWalking, agent->state);
    EXPECT_EQ(Cell(18, 1), agent->corridor.path[agent->corridor.pathCount - 1]);
    for (int step = 0; step < 400; ++step)
    {
        crowd->update(0.02f);
        const float x = agent->position[0], z = agent->position[2];
        ASSERT_FALSE(x > 5.0f && x < 6.0f && z > 1.0f && z < 2.0f) << "crossed the refused cell at step " << step;
    }
    EXPECT_NEAR(goal[0], agent->position[0], 0.1f);
}

TEST_F(CrowdTest, AnAgentWithNoPassablePolygonInReachGoesIdleAndWalksAgainWhenOneReturns)
{
    // The first six columns are of area 3: refusing it leaves nothing within reach of the agent.
    m_Grid.area = [](int i, int) { return i <= 5 ? 3 : 0; };
    Load(20, 3);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0, 1.5f}, goal[3] = {18.5f, 0, 1.5f};
    crowd->addAgent(&handle, start, Params());
    ASSERT_TRUE(crowd->requestMoveTarget(handle, goal));
    for (int step = 0; step < 10; ++step)
        crowd->update(0.02f);
    const dtCrowdAgent* agent = crowd->getAgent(handle);
    ASSERT_EQ(kCrowdAgentWalking, agent->state);

    dtCrowdAgentParams params = Params();
    params.areaMask = ~(1u << 3);
    crowd->updateAgentParameters(handle, params);
    crowd->update(0.02f);
    // Its corridor fails; the re-plan it asks for finds no polygon to start from, so it stands
    // without a path.
    EXPECT_EQ(0, agent->corridor.stateFlags & kCorridorValid);
    EXPECT_EQ(0, agent->cornerCount);
    EXPECT_TRUE(crowd->getMoveRequestQueue().empty());
    const float heldX = agent->position[0];
    for (int step = 0; step < 5; ++step)
        crowd->update(0.02f);
    EXPECT_FLOAT_EQ(heldX, agent->position[0]);

    crowd->updateAgentParameters(handle, Params());
    for (int step = 0; step < 3; ++step)
        crowd->update(0.02f);
    EXPECT_EQ(kCrowdAgentWalking, agent->state);
    for (int step = 0; step < 400; ++step)
        crowd->update(0.02f);
    EXPECT_NEAR(goal[0], agent->position[0], 0.1f);
}

TEST_F(CrowdTest, MoveRequestsAreServedWithinTheStepsSearchBudget)
{
    Load(20, 20);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(8);
    crowd->setSearchBudget(500);
    std::vector<dtCrowdHandle> handles(8, -1);
    for (int i = 0; i < 8; ++i)
    {
        const float start[3] = {1.5f, 0, 1.5f + 2.0f * float(i)}, goal[3] = {18.5f, 0, 18.5f - 2.0f * float(i)};
        crowd->addAgent(&handles[size_t(i)], start, Params());
        ASSERT_TRUE(crowd->requestMoveTarget(handles[size_t(i)], goal));
    }
    crowd->update(0.02f);
    int served = 0;
    for (dtCrowdHandle h : handles)
        served += (crowd->getAgent(h)->flags & kCrowdAgentMoveRequest) == 0 ? 1 : 0;
    EXPECT_LT(served, 8);
    for (int step = 0; step < 8; ++step)
        crowd->update(0.02f);
    for (dtCrowdHandle h : handles)
        EXPECT_EQ(kCrowdAgentWalking, crowd->getAgent(h)->state) << h;
}

TEST_F(CrowdTest, AStepGivesTheSamePositionsOnOneJobAndOnOneTwoAndEightWorkers)
{
    // A plaza split by a wall with two gaps; 300 agents cross from both sides at once.
    m_Grid.walkable = [](int i, int j) { return !(i == 20 && !(j >= 8 && j <= 10) && !(j >= 28 && j <= 30)); };
    Load(40, 40);
    std::vector<std::vector<float>> results;
    // No job queue first: every stage then runs as one slice on this thread.
    for (int workers : {0, 1, 2, 8})
    {
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        std::unique_ptr<dtCrowd> crowd = NewCrowd(300);
        // Every agent gets its path within the first steps.
        crowd->setSearchBudget(1 << 20);
        for (int i = 0; i < 300; ++i)
        {
            const bool left = i % 2 == 0;
            const float x = left ? 1.0f + float(i % 12) : 38.5f - float(i % 12);
            const float z = 0.5f + float((i / 12) % 39) + 0.25f * float(i % 3);
            const float start[3] = {x, 0, z}, goal[3] = {left ? 38.0f : 2.0f, 0, 39.0f - z};
            dtCrowdHandle handle = -1;
            crowd->addAgent(&handle, start, Params(0.3f));
            ASSERT_EQ(i, handle);
            crowd->requestMoveTarget(handle, goal);
        }
        for (int step = 0; step < 150; ++step)
            crowd->update(0.02f);
        EXPECT_EQ(workers > 0 ? 6 : 1, crowd->getLastJobCount());
        std::vector<float> positions;
        for (int i = 0; i < 300; ++i)
            positions.insert(positions.end(), crowd->getAgent(i)->position, crowd->getAgent(i)->position + 3);
        results.push_back(positions);
        crowd.reset();
        if (workers > 0)
            DestroyJobSystem();
    }
    // The agents did move.
    int moved = 0;
    for (int i = 0; i < 300; ++i)
        moved +=
            std::fabs(results[0][size_t(i) * 3] - (i % 2 == 0 ? 1.0f + float(i % 12) : 38.5f - float(i % 12))) > 1.0f
                ? 1
                : 0;
    EXPECT_GT(moved, 250);
    for (size_t r = 1; r < results.size(); ++r)
        EXPECT_EQ(0, std::memcmp(results[0].data(), results[r].data(), results[0].size() * sizeof(float)))
            << "run " << r;
}

TEST_F(CrowdTest, AnAgentCrossesATenUnitLinkInTenSeventhsOfASecondUnlessItWaitsToBeReleased)
{
    // The connection's crossing is set up as the trigger stage would, along a 14-unit strip.
    Load(14, 1);
    for (bool autoTraverse : {true, false})
    {
        SCOPED_TRACE(autoTraverse);
        std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
        dtCrowdAgentParams params = Params(0.5f);
        if (!autoTraverse)
            params.updateFlags &= uint8_t(~kCrowdUpdateAutoTraverseOffMeshLink);
        dtCrowdHandle handle = -1;
        const float start[3] = {1.5f, 0, 0.5f};
        crowd->addAgent(&handle, start, params);
        dtCrowdAgent* agent = crowd->getEditableAgent(handle);
        dtCrowdLinkTraversal* link = crowd->getAgentAnimation(handle);
        const float linkStart[3] = {2.0f, 0, 0.5f}, linkEnd[3] = {12.0f, 0, 0.5f};
        dtVcopy(link->beginPosition, agent->position);
        dtVcopy(link->linkStart, linkStart);
        dtVcopy(link->linkEnd, linkEnd);
        link->linkPolygon = Cell(13, 0) ^ (dtNavRef(1) << 16);
        link->elapsed = 0.0f;
        link->length = 10.0f;
        agent->state = kCrowdAgentTraversingLink;
        agent->corridor.reset(Cell(12, 0), linkEnd);

        int steps = 0;
        for (; steps < 200 && agent->state == kCrowdAgentTraversingLink; ++steps)
        {
            crowd->update(0.02f);
            EXPECT_TRUE(std::isinf(agent->remainingDistance) || agent->state != kCrowdAgentTraversingLink);
        }
        if (autoTraverse)
        {
            EXPECT_NEAR(10.0f / 7.0f, float(steps) * 0.02f, 0.021f);
            EXPECT_EQ(kCrowdAgentWalking, agent->state);
            EXPECT_EQ(0u, link->linkPolygon);
            EXPECT_NEAR(12.0f, agent->position[0], 0.15f);
            // On the link proper (after the 1.125 units of run-up) 10 units go by in (10 - 1.125) / 7 s.
            EXPECT_NEAR(10.0f * 7.0f / (10.0f - 1.125f), agent->effectiveVelocity[0], 0.05f);
        }
        else
        {
            EXPECT_EQ(200, steps);
            EXPECT_FLOAT_EQ(1.5f, agent->position[0]);
            crowd->completeOffMeshLink(handle);
            EXPECT_EQ(kCrowdAgentWalking, agent->state);
            EXPECT_EQ(0u, link->linkPolygon);
        }
    }
}

TEST_F(CrowdTest, AStoppedAgentHoldsItsPlaceAndAnEmptyCrowdRunsNoJob)
{
    Load(10, 10);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
    crowd->update(0.02f);
    EXPECT_EQ(0, crowd->getLastJobCount());
    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0, 1.5f}, goal[3] = {8.5f, 0, 8.5f};
    crowd->addAgent(&handle, start, Params());
    ASSERT_TRUE(crowd->requestMoveTarget(handle, goal));
    crowd->setStopped(handle, true);
    for (int step = 0; step < 20; ++step)
        crowd->update(0.02f);
    EXPECT_FLOAT_EQ(1.5f, crowd->getAgent(handle)->position[0]);
    EXPECT_FLOAT_EQ(0.0f, crowd->getAgent(handle)->effectiveVelocity[0]);
    crowd->setStopped(handle, false);
    for (int step = 0; step < 20; ++step)
        crowd->update(0.02f);
    EXPECT_GT(crowd->getAgent(handle)->position[0], 1.6f);
    EXPECT_GT(crowd->getAgent(handle)->effectiveVelocity[0], 0.1f);
    crowd->removeAgent(&handle);
    EXPECT_EQ(-1, handle);
    crowd->update(0.02f);
    EXPECT_EQ(0, crowd->getLastJobCount());
}
TEST_F(CrowdTest, APolygonsEdgesAreWallsOrPortalsAndTheNeighbourhoodIsBounded)
{
    // A corridor two cells wide along x, cells (1..8, 1..2); an excluded area on cell (4, 2).
    m_Grid.walkable = [](int i, int j) { return i >= 1 && i <= 8 && j >= 1 && j <= 2; };
    Load(10, 4);
    const dtNavMeshQuery* query = m_Manager.GetInternalNavMeshQuery();
    ASSERT_NE(nullptr, query);
    dtQueryFilter filter;
    float segments[18 * 6];
    dtNavRef refs[18];
    int count = 0;
    // The corner cell (1, 1): two walls (x = 1 and z = 1) and, with references, two portals.
    ASSERT_TRUE(dtStatusSucceed(query->getPolyWallSegments(Cell(1, 1), &filter, segments, nullptr, &count, 18)));
    ASSERT_EQ(2, count);
    for (int k = 0; k < count; ++k)
    {
        const float* s = &segments[k * 6];
        EXPECT_TRUE((s[0] == 1 && s[3] == 1) || (s[2] == 1 && s[5] == 1)) << k;
    }
    ASSERT_TRUE(dtStatusSucceed(query->getPolyWallSegments(Cell(1, 1), &filter, segments, refs, &count, 18)));
    ASSERT_EQ(4, count);
    int portals = 0;
    for (int k = 0; k < count; ++k)
        if (refs[k] != 0)
        {
            ++portals;
            EXPECT_TRUE(refs[k] == Cell(2, 1) || refs[k] == Cell(1, 2));
        }
    EXPECT_EQ(2, portals);
    // Too small a buffer keeps what fits and says so.
    const dtStatusCode status = query->getPolyWallSegments(Cell(1, 1), &filter, segments, refs, &count, 3);
    EXPECT_EQ(3, count);
    EXPECT_NE(0u, status & kNavBufferTooSmall);

    dtNavRef polys[16], parents[16];
    const float centre[3] = {4.5f, 0, 1.5f};
    ASSERT_TRUE(
        dtStatusSucceed(query->findLocalNeighbourhood(Cell(4, 1), centre, 1.2f, &filter, polys, parents, &count, 16)));
    // Cells whose portals lie within 1.2 of the centre: (4,1) and its neighbours (3,1), (5,1), (4,2),
    // then (3,2) and (5,2) through them.
    EXPECT_EQ(6, count);
    EXPECT_EQ(Cell(4, 1), polys[0]);
    EXPECT_EQ(0u, parents[0]);
    const dtStatusCode small =
        query->findLocalNeighbourhood(Cell(4, 1), centre, 1.2f, &filter, polys, parents, &count, 1);
    EXPECT_EQ(1, count);
    EXPECT_NE(0u, small & kNavBufferTooSmall);
    EXPECT_FALSE(dtStatusSucceed(query->findLocalNeighbourhood(0, centre, 1.2f, &filter, polys, parents, &count, 16)));

    // The boundary keeps only walls: along z = 1 and z = 3 near the centre, none across the corridor.
    dtLocalBoundary boundary;
    boundary.update(Cell(4, 1), centre, 1.2f, query, &filter);
    ASSERT_GT(boundary.getSegmentCount(), 0);
    for (int i = 0; i < boundary.getSegmentCount(); ++i)
    {
        const float* s = boundary.getSegment(i);
        EXPECT_EQ(s[2], s[5]) << i;
        EXPECT_TRUE(s[2] == 1.0f || s[2] == 3.0f) << i;
    }
    EXPECT_EQ(1.0f, boundary.getSegment(0)[2]); // the nearest first
}
} // namespace

namespace
{
// The path queue holds one request: a second is refused, handles skip 0 at the wrap, a search
// advances by its budget, an uncollected result lives two updates, and collecting it frees the
// slot with the path, the end and the mesh's stamp (0 when the search was marked stale).
TEST_F(CrowdTest, ThePathQueueServesOneRequestAtATimeWithinItsBudget)
{
    Load(20, 20);
    const dtNavMesh* mesh = m_Manager.GetInternalNavMesh();
    dtPathQueue queue;
    ASSERT_TRUE(queue.init(32, 4096, mesh));
    const float from[3] = {1.5f, 0, 1.5f}, to[3] = {18.5f, 0, 18.5f};
    const dtQueryFilter filter;
    queue.setNextHandle(0xFFFFFFFFu);
    const uint32_t first = queue.request(Cell(1, 1), Cell(18, 18), from, to, &filter);
    EXPECT_EQ(0xFFFFFFFFu, first);
    EXPECT_EQ(0u, queue.request(Cell(1, 1), Cell(2, 2), from, to, &filter)) << "the slot is busy";
    EXPECT_EQ(kNavFailure, queue.getRequestStatus(first + 1));

    int used = -1;
    queue.update(0, &used);
    EXPECT_EQ(0, used);
    EXPECT_TRUE(dtStatusInProgress(queue.getRequestStatus(first))) << "no budget, no progress";
    queue.update(3, &used);
    EXPECT_EQ(3, used);
    EXPECT_TRUE(dtStatusInProgress(queue.getRequestStatus(first)));
    for (int i = 0; i < 1000 && dtStatusInProgress(queue.getRequestStatus(first)); ++i)
        queue.update(5, &used);
    ASSERT_TRUE(dtStatusSucceed(queue.getRequestStatus(first)));
    const int size = queue.getRequestPathSize(first);
    EXPECT_GE(size, 35) << "a staircase of cells from corner to corner";
    // Left uncollected, it survives two more updates.
    queue.update(5, &used);
    queue.update(5, &used);
    EXPECT_TRUE(dtStatusSucceed(queue.getRequestStatus(first)));
    queue.update(5, &used);
    EXPECT_EQ(kNavFailure, queue.getRequestStatus(first));

    const uint32_t second = queue.request(Cell(1, 1), Cell(18, 18), from, to, &filter);
    EXPECT_EQ(1u, second) << "handles skip 0";
    while (dtStatusInProgress(queue.getRequestStatus(second)) || queue.getRequestStatus(second) == 0)
        queue.update(1000, nullptr);
    std::vector<dtNavRef> path(64, 0);
    int count = 0;
    float end[3];
    uint32_t stamp = 0;
    EXPECT_TRUE(dtStatusSucceed(queue.getPathResult(second, path.data(), &count, end, &stamp, nullptr, 10)));
    EXPECT_EQ(10, count) << "cut to what the caller holds";
    EXPECT_EQ(Cell(1, 1), path[0]);
    EXPECT_EQ(mesh->getChangeStamp(), stamp);
    EXPECT_EQ(to[0], end[0]);
    EXPECT_EQ(kNavFailure, queue.getRequestStatus(second)) << "collected, the slot is free";

    const uint32_t third = queue.request(Cell(1, 1), Cell(18, 18), from, to, &filter);
    queue.update(2, nullptr);
    queue.setStaleInProgress(third);
    while (dtStatusInProgress(queue.getRequestStatus(third)))
        queue.update(1000, nullptr);
    EXPECT_TRUE(dtStatusSucceed(queue.getPathResult(third, path.data(), &count, end, &stamp, nullptr, 64)));
    EXPECT_EQ(0u, stamp) << "marked stale while it ran";
}

// Move requests wait their turn: the head's search runs within the step's budget while the next
// waits queued; a new end in the searched polygon leaves the search alone, one elsewhere sends the
// agent to the tail; an end inside a fresh path's last polygon needs no search; a reset agent's
// search is dropped at the next serving.
TEST_F(CrowdTest, MoveRequestsWaitTheirTurnAndOnlyTheHeadsSearchSpendsTheBudget)
{
    Load(20, 20);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(4);
    dtCrowdHandle a = -1, b = -1;
    const float startA[3] = {1.5f, 0, 1.5f}, startB[3] = {1.5f, 0, 3.5f};
    crowd->addAgent(&a, startA, Params());
    crowd->addAgent(&b, startB, Params());
    const float far[3] = {18.5f, 0, 18.5f}, farNearby[3] = {18.2f, 0, 18.7f}, elsewhere[3] = {18.5f, 0, 1.5f};
    ASSERT_TRUE(crowd->requestMoveTarget(a, far));
    ASSERT_TRUE(crowd->requestMoveTarget(b, far));
    EXPECT_EQ((std::vector<int32_t>{a, b}), crowd->getMoveRequestQueue());
    crowd->setSearchBudget(4);
    crowd->UpdateMoveRequest();
    EXPECT_EQ(2, crowd->getAgent(a)->requestState) << "searching";
    EXPECT_EQ(1, crowd->getAgent(b)->requestState) << "queued behind it";

    // The same polygon: the running search stays, with its first end.
    ASSERT_TRUE(crowd->requestMoveTarget(a, farNearby));
    EXPECT_EQ(2, crowd->getAgent(a)->requestState);
    EXPECT_EQ((std::vector<int32_t>{a, b}), crowd->getMoveRequestQueue());
    // Another polygon: the search is abandoned and the agent queues again at the tail.
    ASSERT_TRUE(crowd->requestMoveTarget(a, elsewhere));
    EXPECT_EQ(1, crowd->getAgent(a)->requestState);
    EXPECT_EQ((std::vector<int32_t>{b, a}), crowd->getMoveRequestQueue());

    // Without a budget the head never finishes and the one behind waits.
    crowd->setSearchBudget(0);
    for (int i = 0; i < 5; ++i)
        crowd->UpdateMoveRequest();
    EXPECT_EQ(2, crowd->getAgent(b)->requestState);
    EXPECT_EQ(1, crowd->getAgent(a)->requestState);

    // With budget both are served in one serving, the second starting once the first is done.
    crowd->setSearchBudget(100000);
    crowd->UpdateMoveRequest();
    EXPECT_TRUE(crowd->getMoveRequestQueue().empty());
    for (const dtCrowdHandle h : {a, b})
    {
        const dtCrowdAgent& agent = *crowd->getAgent(h);
        EXPECT_EQ(0, agent.requestState);
        EXPECT_EQ(0, agent.flags & kCrowdAgentMoveRequest);
        EXPECT_NE(0, agent.corridor.stateFlags & kCorridorValid);
        EXPECT_EQ(agent.targetPolygon, agent.corridor.path[agent.corridor.pathCount - 1]);
    }
    EXPECT_EQ(Cell(18, 18), crowd->getAgent(b)->targetPolygon);
    EXPECT_EQ(Cell(18, 1), crowd->getAgent(a)->targetPolygon);

    // A new end inside the fresh path's last polygon moves the target without a search.
    const float inLast[3] = {18.8f, 0, 18.2f};
    const int count = crowd->getAgent(b)->corridor.pathCount;
    ASSERT_TRUE(crowd->requestMoveTarget(b, inLast));
    EXPECT_TRUE(crowd->getMoveRequestQueue().empty());
    EXPECT_EQ(count, crowd->getAgent(b)->corridor.pathCount);
    EXPECT_FLOAT_EQ(18.8f, crowd->getAgent(b)->corridor.target[0]);

    // A reset while searching: the next serving drops the search; the agent stands idle.
    crowd->setSearchBudget(2);
    ASSERT_TRUE(crowd->requestMoveTarget(b, startA));
    crowd->UpdateMoveRequest();
    ASSERT_EQ(2, crowd->getAgent(b)->requestState);
    crowd->resetAgentPath(b);
    crowd->UpdateMoveRequest();
    EXPECT_TRUE(crowd->getMoveRequestQueue().empty());
    EXPECT_EQ(0, crowd->getAgent(b)->requestState);
    EXPECT_EQ(kCrowdAgentIdle, crowd->getAgent(b)->state);
    // The queue's slot is free for the next request.
    EXPECT_EQ(kNavFailure, crowd->getPathQueue().getRequestStatus(1));
}

// One long corridor a step is improved: the walking agent whose time waited longest past 0.5 s,
// the first in the list on a tie; its time starts again, the others' keep growing; short corridors
// do not wait.
TEST_F(CrowdTest, TopologyOptimisationTakesTheLongestWaitingLongCorridorOnePerStep)
{
    Load(30, 8);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(4);
    crowd->setSearchBudget(100000);
    dtCrowdHandle handles[3];
    for (int i = 0; i < 3; ++i)
    {
        const float start[3] = {1.5f, 0, 1.5f + 2.0f * float(i)};
        const float goal[3] = {i < 2 ? 28.5f : 2.5f, 0, 1.5f + 2.0f * float(i)};
        dtCrowdAgentParams params = Params(0.3f);
        params.maxSpeed = 0.5f;
        crowd->addAgent(&handles[i], start, params);
        ASSERT_TRUE(crowd->requestMoveTarget(handles[i], goal));
    }
    const auto times = [&]
    {
        std::vector<float> t;
        for (const dtCrowdHandle h : handles)
            t.push_back(crowd->getAgent(h)->topologyOptimizationTime);
        return t;
    };
    crowd->update(0.2f);
    ASSERT_GE(crowd->getAgent(handles[0])->corridor.pathCount, 3);
    ASSERT_LT(crowd->getAgent(handles[2])->corridor.pathCount, 3);
    crowd->update(0.2f);
    EXPECT_EQ((std::vector<float>{0.4f, 0.4f, 0.0f}), times());
    crowd->update(0.2f);
    EXPECT_EQ((std::vector<float>{0.0f, 0.2f + 0.2f + 0.2f, 0.0f}), times()) << "the first of a tie";
    crowd->update(0.2f);
    EXPECT_EQ((std::vector<float>{0.2f, 0.0f, 0.0f}), times());
}
} // namespace

namespace
{
// An agent's neighbours are those it may meet within the prediction time, soonest first: a fast
// one coming nearer comes before a standing one nearer still; none well behind its heading, above
// its head or ranked below it, and none that could not reach it in time.
TEST_F(CrowdTest, NeighboursAreTheAgentsItMayMeetSoonestFirstAndNoneBehindAboveOrRankedBelow)
{
    Load(30, 30);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(8);
    const struct
    {
        float x, y, z, vx;
        uint8_t rank;
    } others[] = {
        {12.0f, 0.0f, 10.0f, 0.0f, 49},  // 2 ahead, standing: (2 - 0.8) / 3.5
        {14.0f, 0.0f, 11.0f, -8.0f, 49}, // 4 ahead, coming at 8: (4.12 - 0.8) / 11.5, sooner
        {8.0f, 0.0f, 10.0f, 0.0f, 49},   // 2 behind
        {10.5f, 0.0f, 11.0f, 0.0f, 10},  // beside it, ranked lower
        {17.0f, 0.0f, 17.0f, 0.0f, 49},  // 9.9 away, standing: (9.9 - 0.8) / 3.5 is past 2 s
        {11.0f, 3.0f, 9.0f, 0.0f, 49},   // above its head
    };
    dtCrowdHandle self = -1;
    const float at[3] = {10.0f, 0, 10.0f};
    crowd->addAgent(&self, at, Params());
    std::vector<dtCrowdHandle> handles;
    for (const auto& other : others)
    {
        dtCrowdAgentParams params = Params();
        params.avoidanceRank = other.rank;
        dtCrowdHandle handle = -1;
        const float position[3] = {other.x, 0, other.z};
        crowd->addAgent(&handle, position, params);
        ASSERT_GE(handle, 0);
        crowd->getEditableAgent(handle)->velocity[0] = other.vx;
        crowd->getEditableAgent(handle)->position[1] = other.y;
        handles.push_back(handle);
    }
    dtCrowdAgent& self_ = *crowd->getEditableAgent(self);
    self_.desiredVelocity[0] = 3.5f;
    crowd->update(0.02f);
    const dtCrowdAgent& agent = *crowd->getAgent(self);
    std::vector<int> kept;
    for (int n = 0; n < agent.neighbourCount; ++n)
        kept.push_back(agent.neighbours[n].index);
    // Active indices follow the slots: the others are 1 ... 6.
    EXPECT_EQ((std::vector<int>{2, 1}), kept);
    ASSERT_EQ(2, agent.neighbourCount);
    EXPECT_NEAR((std::sqrt(17.0f) - 0.8f) / 11.5f, agent.neighbours[0].key, 1e-4f);
    EXPECT_NEAR((2.0f - 0.8f) / 3.5f, agent.neighbours[1].key, 1e-4f);
    // The lower-ranked agent still counts the higher one among its neighbours.
    const dtCrowdAgent& lower = *crowd->getAgent(handles[3]);
    bool seesSelf = false;
    for (int n = 0; n < lower.neighbourCount; ++n)
        seesSelf = seesSelf || lower.neighbours[n].index == 0;
    EXPECT_TRUE(seesSelf);
}

// An agent half a unit from its path end (radius 0.5, so the braking reach is 1) at speed 2 brakes to
// 2 - 2^2 dt / (2 x 0.5); one closer than it travels in the step is put on the end and stands.
TEST_F(CrowdTest, AnAgentBrakesTowardsItsPathEndAndArrivesOnItWhenCloserThanOneStep)
{
    Load(30, 30);
    const float dt = 1.0f / 30.0f;
    const struct
    {
        float startX;
        bool arrives;
        float speed; // the desired speed after the step
    } cases[] = {{10.6f, false, 2.0f - 4.0f * dt / 1.0f}, {11.05f, true, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.startX);
        std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
        dtCrowdAgentParams params = Params(0.5f);
        params.maxSpeed = 2.0f;
        params.maxAcceleration = 100.0f;
        dtCrowdHandle handle = -1;
        const float start[3] = {c.startX, 0, 10.5f}, end[3] = {11.1f, 0, 10.5f};
        crowd->addAgent(&handle, start, params);
        const dtNavRef path[2] = {Cell(10, 10), Cell(11, 10)};
        const int first = c.startX < 11.0f ? 0 : 1;
        crowd->setAgentPath(handle, start, end, path + first, 2 - first, false);
        ASSERT_EQ(kCrowdAgentWalking, crowd->getAgent(handle)->state);
        crowd->getEditableAgent(handle)->velocity[0] = 2.0f;
        crowd->update(dt);
        const dtCrowdAgent& agent = *crowd->getAgent(handle);
        EXPECT_NE(0, agent.flags & kCrowdAgentBraking);
        EXPECT_NEAR(c.speed, agent.desiredSpeed, 1e-4f);
        EXPECT_NEAR(c.speed, agent.velocity[0], 1e-4f) << "braking takes the slower velocity at once";
        if (c.arrives)
        {
            EXPECT_NEAR(end[0], agent.position[0], 1e-4f);
            EXPECT_NEAR(end[2], agent.position[2], 1e-4f);
        }
        else
        {
            // The step moved it by the velocity it had.
            EXPECT_NEAR(c.startX + 2.0f * dt, agent.position[0], 1e-4f);
        }
    }
}

// Two standing agents overlapping by 0.4 (radii 0.4, centres 0.4 apart): each of the four collision
// passes takes 0.7 of the overlap left away, shared by rank. The higher-ranked agent is not pushed by
// a lower one; an agent that avoids nothing is not pushed at all, while the other still yields to it.
TEST_F(CrowdTest, OverlapsArePushedApartByRankAndAnAgentThatAvoidsNothingIsNotPushed)
{
    Load(30, 30);
    const struct
    {
        uint8_t rankA, rankB;
        bool avoidB;
        float shareA, shareB; // of the overlap each pass takes away
    } cases[] = {{49, 49, true, 0.35f, 0.35f}, {99, 10, true, 0.0f, 0.7f}, {49, 49, false, 0.35f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.rankA) << " " << int(c.rankB) << " " << c.avoidB);
        std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
        dtCrowdAgentParams a = Params(), b = Params();
        a.avoidanceRank = c.rankA;
        b.avoidanceRank = c.rankB;
        if (!c.avoidB)
            b.updateFlags &= uint8_t(~kCrowdUpdateAvoid);
        dtCrowdHandle ha = -1, hb = -1;
        const float pa[3] = {10.5f, 0, 10.5f}, pb[3] = {10.9f, 0, 10.5f};
        crowd->addAgent(&ha, pa, a);
        crowd->addAgent(&hb, pb, b);
        crowd->update(0.02f);
        float overlap = 0.4f, movedA = 0.0f, movedB = 0.0f;
        for (int pass = 0; pass < 4; ++pass)
        {
            movedA += overlap * c.shareA;
            movedB += overlap * c.shareB;
            overlap -= overlap * (c.shareA + c.shareB);
        }
        EXPECT_NEAR(pa[0] - movedA, crowd->getAgent(ha)->position[0], 1e-4f);
        EXPECT_NEAR(pb[0] + movedB, crowd->getAgent(hb)->position[0], 1e-4f);
        EXPECT_NEAR(pa[2], crowd->getAgent(ha)->position[2], 1e-5f);
    }
}

// Obstacles come out of the proximity grid as neighbours after the agents (index: active agents +
// the obstacle's place among the used slots), keyed like agents by the radius of their extents; one
// out of reach is none. An agent standing in a box is pushed out from its centre, 0.7 of the depth a
// pass.
TEST_F(CrowdTest, ObstaclesAreGridNeighboursAndAnAgentInABoxIsPushedOutOfIt)
{
    Load(30, 30);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
    dtCrowdHandle handle = -1;
    const float at[3] = {10.0f, 0, 11.2f};
    crowd->addAgent(&handle, at, Params());
    const float centres[2][3] = {{10.0f, 0.5f, 10.0f}, {25.0f, 0.5f, 25.0f}};
    for (const float* centre : centres)
    {
        int32_t obstacle = -1;
        crowd->AddObstacle(&obstacle);
        ASSERT_GE(obstacle, 0);
        dtCrowdObstacle box;
        box.shape = kCrowdObstacleBox;
        memcpy(box.position, centre, sizeof(box.position));
        const float zero[3] = {0, 0, 0}, extents[3] = {1.0f, 0.5f, 1.0f};
        const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        memcpy(box.velocity, zero, sizeof(zero));
        memcpy(box.extents, extents, sizeof(extents));
        memcpy(box.xAxis, x, sizeof(x));
        memcpy(box.yAxis, y, sizeof(y));
        memcpy(box.zAxis, z, sizeof(z));
        crowd->UpdateObstacle(obstacle, box);
    }
    crowd->update(0.02f);
    const dtCrowdAgent& agent = *crowd->getAgent(handle);
    ASSERT_EQ(1, agent.neighbourCount);
    EXPECT_EQ(1, agent.neighbours[0].index);
    EXPECT_NEAR((1.2f - std::sqrt(2.0f) - 0.4f) / 3.5f, agent.neighbours[0].key, 1e-4f);
    float depth = 0.2f;
    for (int pass = 0; pass < 4; ++pass)
        depth *= 0.3f;
    EXPECT_NEAR(11.4f - depth, agent.position[2], 1e-4f);
    EXPECT_NEAR(10.0f, agent.position[0], 1e-5f);
}

// A corridor that winds up and back down again on an open floor: the straight way to the second
// corner (here the end) costs less than going by the first, so the corridor is cut short to the cells
// the straight line crosses.
TEST_F(CrowdTest, AWindingCorridorIsCutShortWhereTheStraightWayCostsLess)
{
    Load(30, 30);
    std::unique_ptr<dtCrowd> crowd = NewCrowd(2);
    dtCrowdHandle handle = -1;
    const float start[3] = {10.5f, 0, 10.5f}, end[3] = {12.5f, 0, 10.5f};
    crowd->addAgent(&handle, start, Params());
    const dtNavRef path[] = {Cell(10, 10), Cell(10, 11), Cell(11, 11), Cell(11, 10), Cell(12, 10)};
    crowd->setAgentPath(handle, start, end, path, 5, false);
    ASSERT_EQ(2, crowd->getAgent(handle)->cornerCount);
    crowd->update(0.02f);
    const dtCrowdAgent& agent = *crowd->getAgent(handle);
    ASSERT_EQ(3, agent.corridor.pathCount);
    EXPECT_EQ(Cell(10, 10), agent.corridor.path[0]);
    EXPECT_EQ(Cell(11, 10), agent.corridor.path[1]);
    EXPECT_EQ(Cell(12, 10), agent.corridor.path[2]);
    EXPECT_EQ(1, agent.cornerCount);
}
} // namespace
