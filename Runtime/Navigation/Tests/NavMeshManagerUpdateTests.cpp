#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
std::vector<int> RangeSizes(const TransformJobPlan& plan)
{
    std::vector<int> sizes;
    for (int k = 0; k < plan.jobCount; ++k)
        sizes.push_back(plan.jobStart[k + 1] - plan.jobStart[k]);
    return sizes;
}

TEST(TransformWriteBackJobs, OneJobPerTenAgentsPlusOneAtMostSixteenLaterRangesTakingTheRest)
{
    const struct
    {
        int agents;
        std::vector<int> sizes;
    } cases[] = {{0, {}}, {9, {9}}, {10, {5, 5}}, {25, {8, 8, 9}}, {150, std::vector<int>(16, 0)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.agents);
        std::vector<const void*> roots;
        for (int i = 0; i < c.agents; ++i)
            roots.push_back(reinterpret_cast<const void*>(uintptr_t(i + 1)));
        TransformJobPlan plan;
        PlanTransformJobs(roots, &plan);
        if (c.agents == 150)
        {
            ASSERT_EQ(16, plan.jobCount);
            EXPECT_EQ(9, RangeSizes(plan)[0]);
            EXPECT_EQ(10, RangeSizes(plan)[15]);
        }
        else
        {
            EXPECT_EQ(c.sizes, RangeSizes(plan));
        }
        for (int i = 0; i < c.agents; ++i)
            EXPECT_EQ(i, plan.agents[size_t(i)]);
    }
}

// Fault: agents of one hierarchy were written by different jobs at once, racing on the one block
// their transforms share.
TEST(TransformWriteBackJobs, AgentsUnderOneRootAreSetByOneJobInRegistryOrder)
{
    // 25 agents, each its own root, but for agents 7, 8 and 20 under one root and 15 and 16 under
    // another: the plain cut (0-7, 8-15, 16-24) would put 7 in job 0, 8 and 15 in job 1, 16 and 20
    // in job 2.
    std::vector<const void*> roots;
    for (int i = 0; i < 25; ++i)
        roots.push_back(reinterpret_cast<const void*>(uintptr_t(100 + i)));
    roots[8] = roots[20] = roots[7];
    roots[16] = roots[15];
    TransformJobPlan plan;
    PlanTransformJobs(roots, &plan);
    ASSERT_EQ(3, plan.jobCount);
    std::vector<int> jobOf(25, -1);
    for (int k = 0; k < plan.jobCount; ++k)
        for (int a = plan.jobStart[k]; a < plan.jobStart[k + 1]; ++a)
        {
            EXPECT_EQ(-1, jobOf[size_t(plan.agents[size_t(a)])]) << "agent set twice";
            jobOf[size_t(plan.agents[size_t(a)])] = k;
            if (a > plan.jobStart[k])
            {
                EXPECT_LT(plan.agents[size_t(a - 1)], plan.agents[size_t(a)]) << "registry order lost";
            }
        }
    EXPECT_EQ(0, jobOf[7]);
    EXPECT_EQ(0, jobOf[8]);
    EXPECT_EQ(0, jobOf[20]);
    EXPECT_EQ(1, jobOf[15]);
    EXPECT_EQ(1, jobOf[16]);
    EXPECT_EQ(std::vector<int>({10, 8, 7}), RangeSizes(plan));
}

TEST(NavMeshManagerCrowdStep, StepsOnlyWithATimeStepAMeshAndAgents)
{
    NavMeshManager manager;
    EXPECT_EQ(nullptr, manager.GetCrowd());
    EXPECT_FALSE(manager.UpdateCrowdSystem(0.02f));

    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = 10;
    const dtNavMeshParams params = {10.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));
    dtCrowd* crowd = manager.GetCrowd();
    ASSERT_NE(nullptr, crowd);
    EXPECT_FALSE(manager.UpdateCrowdSystem(0.02f));

    dtCrowdHandle handle = -1;
    const float start[3] = {1.5f, 0, 1.5f}, goal[3] = {8.5f, 0, 1.5f};
    crowd->addAgent(&handle, start, dtCrowdAgentParams());
    ASSERT_NE(-1, handle);
    ASSERT_TRUE(crowd->requestMoveTarget(handle, goal));
    // A paused game moves nothing.
    for (int step = 0; step < 10; ++step)
        EXPECT_FALSE(manager.UpdateCrowdSystem(0.0f));
    EXPECT_FLOAT_EQ(1.5f, crowd->getAgent(handle)->position[0]);
    for (int step = 0; step < 10; ++step)
        EXPECT_TRUE(manager.UpdateCrowdSystem(0.02f));
    EXPECT_GT(crowd->getAgent(handle)->position[0], 1.6f);

    manager.Cleanup();
    EXPECT_EQ(nullptr, manager.GetCrowd());
}
} // namespace

namespace
{
// The crowd's search budget is the manager's: 100 at start, a negative count held to 0, passed on at
// once and to a crowd made later, and 100 again after a clean-up.
TEST(NavMeshManagerCrowdStep, ThePathfindingBudgetReachesTheCrowdAndComesBackAfterACleanUp)
{
    NavMeshManager manager;
    EXPECT_EQ(100, manager.GetPathfindingIterationsPerFrame());
    manager.SetPathfindingIterationsPerFrame(-5);
    EXPECT_EQ(0, manager.GetPathfindingIterationsPerFrame());
    NavMeshGridTile grid;
    grid.cellsX = grid.cellsZ = 4;
    const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));
    // Loading cleaned up first.
    EXPECT_EQ(100, manager.GetCrowd()->getSearchBudget());
    manager.SetPathfindingIterationsPerFrame(7);
    EXPECT_EQ(7, manager.GetCrowd()->getSearchBudget());
    manager.Cleanup();
    EXPECT_EQ(100, manager.GetPathfindingIterationsPerFrame());
}
} // namespace
