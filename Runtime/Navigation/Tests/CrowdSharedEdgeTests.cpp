#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
// An agent standing exactly on an edge two polygons share, its path taking the polygons on the
// other side, never arrived: one step past the edge's corner its corridor doubled back to that
// corner, and it swung about the corner for good.
TEST(CrowdSharedEdgeTest, AnAgentOnOrBesideASharedEdgeArrives)
{
    // Ten by four unit cells: the edges z = 1, 2, 3 and x = 1 ... 9 are each shared by two cells.
    NavMeshGridTile grid;
    grid.cellsX = 10;
    grid.cellsZ = 4;
    NavMeshManager manager;
    const dtNavMeshParams params = {10.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    ASSERT_TRUE(manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}));

    const struct
    {
        const char* name;
        float start[3];
        float goal[3];
    } cases[] = {
        {"on a row edge, along it", {2.5f, 0.0f, 2.0f}, {8.5f, 0.0f, 2.0f}},
        {"on a row edge, back along it", {8.5f, 0.0f, 2.0f}, {2.5f, 0.0f, 2.0f}},
        {"on the outer row edge, along it", {2.5f, 0.0f, 3.0f}, {8.5f, 0.0f, 3.0f}},
        {"on a row edge, into a cell", {2.5f, 0.0f, 2.0f}, {8.5f, 0.0f, 2.5f}},
        {"in a cell, onto a row edge", {2.5f, 0.0f, 1.5f}, {8.5f, 0.0f, 2.0f}},
        {"on a corner, along a row edge", {3.0f, 0.0f, 2.0f}, {8.5f, 0.0f, 2.0f}},
        {"on a column edge, along it", {3.0f, 0.0f, 0.5f}, {3.0f, 0.0f, 3.5f}},
        {"just below a row edge", {2.5f, 0.0f, 1.999f}, {8.5f, 0.0f, 1.999f}},
        {"just above a row edge", {2.5f, 0.0f, 2.001f}, {8.5f, 0.0f, 2.001f}},
        {"inside a row", {2.5f, 0.0f, 2.5f}, {8.5f, 0.0f, 2.5f}},
    };
    for (const bool avoid : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (avoid ? ", avoiding" : ""));
            dtCrowd crowd;
            ASSERT_TRUE(crowd.init(1));
            ASSERT_TRUE(crowd.setNavMesh(manager.GetInternalNavMesh(), nullptr, 1.0f, 4096));
            // A fast walker: steps of 0.2 a frame.
            dtCrowdAgentParams agentParams;
            agentParams.radius = 0.3f;
            agentParams.maxSpeed = 10.0f;
            agentParams.maxAcceleration = 1000.0f;
            agentParams.avoidanceQuality = 0;
            if (!avoid)
                agentParams.updateFlags &= uint8_t(~kCrowdUpdateAvoid);
            dtCrowdHandle handle = -1;
            crowd.addAgent(&handle, c.start, agentParams);
            ASSERT_EQ(0, handle);
            ASSERT_TRUE(crowd.requestMoveTarget(handle, c.goal));
            const dtCrowdAgent* agent = crowd.getAgent(handle);
            // At most six units at 10 a second: 30 frames and some for the path search and braking.
            int frame = 0, grew = 0;
            for (; frame < 60; ++frame)
            {
                const int before = agent->corridor.pathCount;
                crowd.update(0.02f);
                // Walking straight, the corridor only ever loses polygons once the path is in.
                if (before > 1 && agent->corridor.pathCount > before)
                    ++grew;
                const float dx = agent->position[0] - c.goal[0], dz = agent->position[2] - c.goal[2];
                if (dx * dx + dz * dz < 0.01f * 0.01f && std::hypot(agent->velocity[0], agent->velocity[2]) < 0.01f)
                    break;
            }
            EXPECT_LT(frame, 60) << "stopped at " << agent->position[0] << ", " << agent->position[2];
            // Avoiding, the velocity chosen strays a hair off the edge near the goal, and a step past the
            // last corner may take the corridor round it once; it still arrives.
            if (!avoid)
            {
                EXPECT_EQ(0, grew);
            }
            EXPECT_NEAR(c.goal[0], agent->position[0], 0.01f);
            EXPECT_NEAR(c.goal[2], agent->position[2], 0.01f);
        }
}
} // namespace
