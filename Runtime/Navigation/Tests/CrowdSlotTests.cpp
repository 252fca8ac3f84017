/*
 * Runs a dtCrowd over a flat grid navmesh to pin how its agent and obstacle slots are handed out,
 * freed and reused, and what the calls taking a handle do when no live agent stands behind it.
 * Further tests follow an area mask into an agent's filter and corridor, and neighbours and
 * occupied links through the per-step rebuild. The fixture builds the mesh first and the crowd on
 * top of it, and the tests then reach the crowd through handles. The last test needs neither and
 * checks the extents arithmetic alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
class CrowdSlotTest : public testing::Test
{
protected:
    // The grid's size has to be set before its tile is written. A fatal failure in here makes
    // gtest skip the test body, so the tests use m_Crowd without checking it.
    void SetUp() override
    {
        m_Grid.cellsX = m_Grid.cellsZ = 20;
        // The first value is the longer side of the grid, 20 unit cells.
        const dtNavMeshParams params = {20.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        ASSERT_TRUE(m_Manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(m_Grid)}));
        const float extents[3] = {2.0f, 4.0f, 2.0f};
        m_Crowd.reset(new dtCrowd());
        ASSERT_TRUE(m_Crowd->init(4, m_Manager.GetInternalNavMesh(), extents));
    }
    dtCrowdHandle Add(float x, float z)
    {
        // No slot is numbered -1, so a handle left unwritten cannot pass for slot 0.
        dtCrowdHandle handle = -1;
        const float position[3] = {x, 0.0f, z};
        dtCrowdAgentParams params;
        params.radius = 0.4f;
        m_Crowd->addAgent(&handle, position, params);
        return handle;
    }

    // Declared before m_Crowd and so destroyed after it: the crowd holds a pointer to this
    // manager's navmesh.
    NavMeshManager m_Manager;
    NavMeshGridTile m_Grid;
    std::unique_ptr<dtCrowd> m_Crowd;
};

TEST_F(CrowdSlotTest, PoolsStartAtTheGivenSizeDoubleWhenFullAndReuseTheLastFreedSlotFirst)
{
    EXPECT_EQ(4, m_Crowd->getAgentCapacity());
    EXPECT_EQ(4, m_Crowd->getObstacleCapacity());
    dtCrowdHandle handles[5];
    for (int i = 0; i < 5; ++i)
    {
        // The fifth add finds all four slots taken, which doubles the pool to eight. Three units
        // between agents of radius 0.4 keeps them from touching.
        handles[i] = Add(2.5f + 3.0f * float(i), 10.5f);
        EXPECT_EQ(i, handles[i]);
    }
    EXPECT_EQ(8, m_Crowd->getAgentCapacity());
    // Agents moved into the grown pool keep where they stand and can still be steered.
    EXPECT_FLOAT_EQ(2.5f, m_Crowd->getAgent(0)->position[0]);
    const float goal[3] = {2.5f, 0.0f, 17.5f};
    EXPECT_TRUE(m_Crowd->requestMoveTarget(0, goal));
    for (int i = 0; i < 50; ++i)
        m_Crowd->update(0.02f);
    EXPECT_GT(m_Crowd->getAgent(0)->position[2], 11.0f);

    // Slot 2 is freed first and slot 0 last, so the next two adds get 0 and then 2. Removal sets
    // the handle passed in to -1.
    dtCrowdHandle second = handles[2], first = handles[0];
    m_Crowd->removeAgent(&second);
    m_Crowd->removeAgent(&first);
    EXPECT_EQ(-1, first);
    EXPECT_EQ(0, Add(5.5f, 5.5f));
    EXPECT_EQ(2, Add(8.5f, 5.5f));
    // Five agents are live at this point and no obstacle is.
    EXPECT_FALSE(m_Crowd->ReserveAgents(8));
    EXPECT_TRUE(m_Crowd->ReserveObstacles(2));

    int32_t obstacles[5];
    for (int i = 0; i < 5; ++i)
    {
        m_Crowd->AddObstacle(&obstacles[i]);
        EXPECT_EQ(i, obstacles[i]);
    }
    // Five obstacles end at eight by doubling from four as well as from two.
    EXPECT_EQ(8, m_Crowd->getObstacleCapacity());
    int32_t removed = obstacles[1];
    m_Crowd->RemoveObstacle(&removed);
    EXPECT_EQ(-1, removed);
    int32_t again = -1;
    m_Crowd->AddObstacle(&again);
    EXPECT_EQ(1, again);
}

// A removed agent's handle, -1 or a slot past the pool reached the slot arrays unchecked.
TEST_F(CrowdSlotTest, HandlesOfNoLiveSlotDoNothing)
{
    const dtCrowdHandle kept = Add(2.5f, 2.5f);
    dtCrowdHandle gone = Add(6.5f, 6.5f);
    const dtCrowdHandle stale = gone;
    // Removal changes the slot's generation, so whoever kept the old handle can tell that its
    // agent is gone.
    const uint32_t generation = m_Crowd->getAgentGeneration(stale);
    m_Crowd->removeAgent(&gone);
    EXPECT_NE(generation, m_Crowd->getAgentGeneration(stale));
    const float goal[3] = {17.5f, 0.0f, 17.5f};
    // One freed slot inside the pool, one value below it and one far past its four slots.
    for (const dtCrowdHandle bad : {stale, dtCrowdHandle(-1), dtCrowdHandle(5000)})
    {
        EXPECT_FALSE(m_Crowd->IsAgentHandleLive(bad));
        EXPECT_FALSE(m_Crowd->requestMoveTarget(bad, goal));
        // These calls return nothing; the checks after the loop show that they left the live agent
        // alone.
        m_Crowd->updateAgentPosition(bad, goal);
        m_Crowd->moveAgent(bad, goal);
        m_Crowd->stopExplicit(bad, true);
        m_Crowd->markPathStale(bad);
        m_Crowd->updateAgentFilterCost(bad, 3, 9.0f);
        m_Crowd->resetAgentPath(bad);
        m_Crowd->completeOffMeshLink(bad);
        // A refused call must leave the caller's buffer as it was, hence a value no target would
        // have.
        float out[3] = {-7, -7, -7};
        EXPECT_FALSE(m_Crowd->getMoveTarget(bad, out));
        EXPECT_FLOAT_EQ(-7.0f, out[0]);
        EXPECT_FALSE(m_Crowd->hasPath(bad));
        dtCrowdHandle copy = bad;
        m_Crowd->removeAgent(&copy);
        int32_t obstacle = bad;
        m_Crowd->RemoveObstacle(&obstacle);
        const float v[3] = {1, 1, 1};
        m_Crowd->SetObstacleBox(bad, v, v, v, v);
    }
    // The removed slot stays free and the live agent is untouched.
    m_Crowd->update(0.02f);
    EXPECT_EQ(1, m_Crowd->getActiveAgentCount());
    EXPECT_EQ(0, m_Crowd->GetObstacleCount());
    const dtCrowdAgent* agent = m_Crowd->getAgent(kept);
    EXPECT_FLOAT_EQ(2.5f, agent->position[0]);
    EXPECT_EQ(kCrowdAgentIdle, agent->state);
    EXPECT_EQ(0, agent->flags & kCrowdAgentStopped);
    EXPECT_EQ(1, Add(9.5f, 9.5f));
}

TEST_F(CrowdSlotTest, AnAreaMaskChangeMarksAWalkingAgentsPathStaleAndAnUnchangedOneDoesNot)
{
    const dtCrowdHandle handle = Add(2.5f, 10.5f);
    const float goal[3] = {17.5f, 0.0f, 10.5f};
    ASSERT_TRUE(m_Crowd->requestMoveTarget(handle, goal));
    for (int i = 0; i < 5; ++i)
        m_Crowd->update(0.02f);
    // The path must be in before the mask changes, or there would be no walked corridor to mark
    // stale.
    ASSERT_GT(m_Crowd->getAgent(handle)->corridor.pathCount, 1);
    // A copy: edits reach the agent only through updateAgentParameters.
    dtCrowdAgentParams params = m_Crowd->getAgent(handle)->params;
    m_Crowd->updateAgentParameters(handle, params);
    EXPECT_FALSE(m_Crowd->getAgent(handle)->corridor.isPathStale());
    params.areaMask = 0x7;
    m_Crowd->updateAgentParameters(handle, params);
    // No update runs in between, so the mark is set by the parameter change itself.
    EXPECT_TRUE(m_Crowd->getAgent(handle)->corridor.isPathStale());
    EXPECT_EQ(0x7u, m_Crowd->getAgentFilter(handle).includeFlags);

    float target[3], steer[3];
    ASSERT_TRUE(m_Crowd->getMoveTarget(handle, target));
    EXPECT_FLOAT_EQ(17.5f, target[0]);
    ASSERT_TRUE(m_Crowd->getSteerTarget(handle, steer));
    EXPECT_FLOAT_EQ(m_Crowd->getAgent(handle)->cornerVerts[0], steer[0]);
}

TEST_F(CrowdSlotTest, NeighboursAreReportedBySlotAndOccupiedLinksFollowTheTraversals)
{
    // With slot 1 freed, b keeps slot 2 but is second among the active agents, index 1. Finding 2
    // below therefore proves that slots are reported, not active indices.
    const dtCrowdHandle a = Add(5.5f, 10.5f);
    dtCrowdHandle gap = Add(15.5f, 15.5f);
    const dtCrowdHandle b = Add(6.3f, 10.5f);
    m_Crowd->removeAgent(&gap);
    m_Crowd->update(0.02f);
    dtCrowdHandle found[8];
    ASSERT_EQ(1, m_Crowd->getAgentNeighbours(a, found, 8));
    EXPECT_EQ(b, found[0]);
    EXPECT_EQ(0, m_Crowd->getAgentNeighbours(a, found, 0));

    const dtNavRef link = 0x1234;
    m_Crowd->OccupyRef(link);
    EXPECT_TRUE(m_Crowd->IsRefOccupied(link));
    // The rebuild drops references that no agent is traversing, so a mark made by OccupyRef lasts
    // only until then. Likewise, a reference given to an agent counts as occupied only after the
    // next rebuild.
    m_Crowd->UpdateActiveAgentIDs();
    EXPECT_FALSE(m_Crowd->IsRefOccupied(link));
    m_Crowd->setAgentAnimationPolyRef(b, link);
    EXPECT_FALSE(m_Crowd->IsRefOccupied(link));
    m_Crowd->UpdateActiveAgentIDs();
    EXPECT_TRUE(m_Crowd->IsRefOccupied(link));
    EXPECT_EQ(2, m_Crowd->getActiveAgentCount());
}

TEST(CrowdObstacleExtents, WorldExtentsFollowTheAxes)
{
    // The sine and cosine of 45 degrees: a unit box turned that far about y reaches sq + sq, about
    // 1.414, along x and z.
    const float sq = std::sqrt(0.5f);
    const struct
    {
        bool box;
        float extents[3], x[3], y[3], z[3], want[3];
    } cases[] = {
        {true, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}},
        // A quarter turn about y swaps the x and z extents.
        {true, {1, 2, 3}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {3, 2, 1}},
        {true, {1, 1, 1}, {sq, 0, -sq}, {0, 1, 0}, {sq, 0, sq}, {2 * sq, 1, 2 * sq}},
        {false, {0.5f, 2, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 2, 0.5f}},
        // Lying along x the half height reaches out along x; the larger radius counts.
        {false, {0.5f, 2, 0.7f}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0.7f, 0.7f}},
        // A capsule shorter than its radius is a ball.
        {false, {1, 0.5f, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        float out[3];
        // A capsule is round about its y axis, so that axis alone fixes its extents.
        if (c.box)
            CalcBoxWorldExtents(out, c.extents, c.x, c.y, c.z);
        else
            CalcCapsuleWorldExtents(out, c.extents, c.y);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.want[i], out[i], 1e-5f) << (c.box ? "box " : "capsule ") << i;
    }
}
} // namespace
