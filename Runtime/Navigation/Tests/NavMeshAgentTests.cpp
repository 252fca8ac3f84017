// Navigation agents on game objects: their stored settings and the crowd parameters made of them,
// joining the crowd when their scene's mesh arrives, walking to a destination with the position and
// heading written back to the transform, a paused frame, agents of one hierarchy, paths handed over
// and copied, moves, warps and area costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshProjectSettings.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
using navtest::NavMeshAgentTest;

// Stored parameters that would place the tiles nowhere are refused before any tile is added; the
// manager stays without a mesh.
TEST_F(NavMeshAgentTest, NavigationDataWithUnusableParametersIsRefused)
{
    NavMeshGridTile grid;
    const struct
    {
        float tileSize, cellSize, radius;
    } cases[] = {
        {0.0f, 0.1f, 0.5f}, {-4.0f, 0.1f, 0.5f}, {INFINITY, 0.1f, 0.5f}, {4.0f, NAN, 0.5f}, {4.0f, 0.1f, -1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tileSize);
        LogCapture log;
        NavMeshParams params;
        params.tileSize = c.tileSize;
        params.cellSize = c.cellSize;
        params.walkableRadius = c.radius;
        params.walkableHeight = 2.0f;
        auto* data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->SetData({WriteNavMeshGridTile(grid)}, params);
        EXPECT_FALSE(m_Manager->LoadNavMeshData(navtest::kScene, data));
        EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
        EXPECT_NE(std::string::npos, log.Text().find("Loading NavMesh failed: 'Invalid parameters'"));
        DestroySingleObject(data);
    }
    EXPECT_FALSE(m_Manager->LoadNavMeshData(navtest::kScene, nullptr));
}

// An additively loaded scene brings the data of the navigation settings among its loaded objects;
// one without settings leaves the mesh as it is.
TEST_F(NavMeshAgentTest, AnAdditiveSceneBringsTheDataOfTheSettingsItLoaded)
{
    const int kAdditive = 1;
    AwakeFromLoadQueue empty(kMemTempAlloc);
    NavMeshLoadScene(navtest::kScene, empty, kAdditive);
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());

    NavMeshGridTile grid;
    m_Data = static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(4.0f));
    auto* settings = static_cast<NavMeshSettings*>(
        Object::Produce(TypeOf<NavMeshSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetNavMeshData(m_Data);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*settings);
    NavMeshLoadScene(navtest::kScene, queue, kAdditive);
    EXPECT_NE(nullptr, m_Manager->GetInternalNavMesh());
    EXPECT_EQ(m_Data->GetInstanceID(), m_Manager->GetNavMeshDataInstanceID(0));
    NavMeshLoadScene(navtest::kScene + 1, empty, kAdditive);
    EXPECT_EQ(m_Data->GetInstanceID(), m_Manager->GetNavMeshDataInstanceID(0));
    NavMeshUnloadScene(navtest::kScene);
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
    DestroySingleObject(settings);
}

TEST_F(NavMeshAgentTest, SettingsAreClampedAndGiveTheCrowdScaledSizesRankAndFlags)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_TRUE(agent.InCrowd());
    agent.SetAvoidancePriority(150);
    EXPECT_EQ(99, agent.GetAvoidancePriority());
    EXPECT_EQ(0, CrowdAgent(agent).params.avoidanceRank);
    agent.SetAvoidancePriority(-3);
    EXPECT_EQ(0, agent.GetAvoidancePriority());
    EXPECT_EQ(99, CrowdAgent(agent).params.avoidanceRank);
    agent.SetSpeed(-1.0f);
    EXPECT_EQ(0.0f, agent.GetSpeed());
    agent.SetSpeed(2e15f);
    EXPECT_EQ(1e15f, agent.GetSpeed());
    agent.SetRadius(0.0f);
    EXPECT_EQ(0.00001f, agent.GetRadius());
    agent.SetStoppingDistance(NAN);
    EXPECT_EQ(0.0f, agent.GetStoppingDistance());

    // A scale change reaches the crowd through the agent's transform message.
    agent.SetRadius(0.5f);
    TransformOf(agent).SetLocalScale(Vector3f(-2.0f, -3.0f, 0.5f));
    EXPECT_FLOAT_EQ(1.0f, CrowdAgent(agent).params.radius);
    EXPECT_FLOAT_EQ(6.0f, CrowdAgent(agent).params.height);
    EXPECT_FLOAT_EQ(2.0f, agent.CalculateDimensionScales().x);
    EXPECT_FLOAT_EQ(3.0f, agent.CalculateDimensionScales().y);
    EXPECT_FLOAT_EQ(1.0f, agent.CalculateScaledRadius());
    EXPECT_FLOAT_EQ(6.0f, agent.CalculateScaledHeight());
    TransformOf(agent).SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(0.00001f, CrowdAgent(agent).params.radius);
    EXPECT_EQ(0.00001f, CrowdAgent(agent).params.height);
    // The scaled sizes themselves carry no floor; only the crowd's parameters do.
    EXPECT_EQ(0.0f, agent.CalculateScaledRadius());
    EXPECT_EQ(0.0f, agent.CalculateScaledHeight());
    EXPECT_EQ(kCrowdUpdateAvoid | kCrowdUpdateAutoTraverseOffMeshLink | kCrowdUpdateAutoBraking |
                  kCrowdUpdateAutoRepath,
              CrowdAgent(agent).params.updateFlags);
}

// An agent that wakes before its scene's mesh waits registered, joins when the mesh arrives, walks
// to the destination turned along its way, and leaves the crowd with the scene.
TEST_F(NavMeshAgentTest, AnAgentJoinsWhenTheMeshArrivesWalksThereFacingItsWayAndLeavesWithTheScene)
{
    LogCapture log;
    NavMeshAgent& agent = MakeAgent(Vector3f(5, 0, 5));
    EXPECT_FALSE(agent.InCrowd());
    EXPECT_NE(std::string::npos, log.Text().find("Failed to create agent because there is no valid NavMesh"));
    EXPECT_FALSE(agent.SetDestination(Vector3f(20, 0, 5)));
    EXPECT_NE(std::string::npos, log.Text().find("\"SetDestination\" can only be called on an active agent"));
    EXPECT_TRUE(std::isinf(agent.GetRemainingDistance()));

    LoadFloor();
    ASSERT_TRUE(agent.InCrowd());
    ASSERT_TRUE(agent.SetDestination(Vector3f(20, 0, 5)));
    Transform& transform = TransformOf(agent);
    float fastest = 0.0f;
    Quaternionf facing;
    for (int step = 0; step < 300; ++step)
    {
        m_Manager->UpdateCrowdSystem(0.02f);
        fastest = std::max(fastest, agent.GetVelocity().x);
        if (step == 150)
            facing = transform.GetRotation();
    }
    EXPECT_NEAR(20.0f, transform.GetPosition().x, 0.05f);
    EXPECT_NEAR(5.0f, transform.GetPosition().z, 0.05f);
    EXPECT_NEAR(3.5f, fastest, 0.05f);
    // Walking along +x, the heading turned to a quarter turn about the up axis.
    EXPECT_NEAR(std::sin(3.14159265f / 4.0f), facing.y, 0.01f);
    EXPECT_NEAR(std::cos(3.14159265f / 4.0f), facing.w, 0.01f);

    m_Manager->UnloadNavMeshData(navtest::kScene);
    EXPECT_FALSE(agent.InCrowd());
    EXPECT_EQ(0, agent.GetManagerHandle());
}

TEST_F(NavMeshAgentTest, TheRemainingDistanceIsNeverTheNotYetComputedMarker)
{
    // Between a path change and the next update, scripts read -1, the crowd's mark for a distance
    // not yet computed, instead of the distance worked out from the corridor.
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_TRUE(agent.InCrowd());
    ASSERT_TRUE(agent.SetDestination(Vector3f(20, 0, 5)));
    EXPECT_EQ(0.0f, agent.GetRemainingDistance()); // the corridor still ends where the agent stands
    for (int step = 0; step < 10; ++step)
        m_Manager->UpdateCrowdSystem(0.02f);
    EXPECT_NEAR(15.0f, agent.GetRemainingDistance(), 0.5f);
    // A path handed over and one dropped are measured at once.
    agent.ResetPath();
    EXPECT_EQ(0.0f, agent.GetRemainingDistance());
    ASSERT_TRUE(agent.SetDestination(Vector3f(25, 0, 5)));
    m_Manager->UpdateCrowdSystem(0.02f);
    const float walking = agent.GetRemainingDistance();
    EXPECT_GT(walking, 19.0f);
    EXPECT_LT(walking, 21.0f);
}

// The write-back's change messages reach the agents' game objects, but not the agents themselves:
// an agent that heard its own move would put its crowd agent back on the mesh and ask for its path
// again every frame. A move from outside is heard: the crowd agent follows the transform and walks
// on from there along the path it has.
TEST_F(NavMeshAgentTest, AnAgentDoesNotHearItsOwnWriteBackButFollowsAMoveFromOutside)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_TRUE(agent.SetDestination(Vector3f(20, 0, 5)));
    for (int step = 0; step < 20; ++step)
    {
        m_Manager->UpdateCrowdSystem(0.02f);
        EXPECT_EQ(0, CrowdAgent(agent).flags & kCrowdAgentMoveRequest) << "step " << step;
    }
    TransformOf(agent).SetPosition(Vector3f(8, 0, 12));
    EXPECT_FLOAT_EQ(8.0f, CrowdAgent(agent).position[0]);
    EXPECT_FLOAT_EQ(12.0f, CrowdAgent(agent).position[2]);
    EXPECT_EQ(0, CrowdAgent(agent).flags & kCrowdAgentMoveRequest);
    for (int step = 0; step < 600; ++step)
        m_Manager->UpdateCrowdSystem(0.02f);
    EXPECT_NEAR(20.0f, CrowdAgent(agent).position[0], 0.2f);
    EXPECT_NEAR(5.0f, CrowdAgent(agent).position[2], 0.2f);
}

// A paused frame (time step 0) moves no agent and writes no transform.
TEST_F(NavMeshAgentTest, APausedFrameMovesNothing)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_TRUE(agent.SetDestination(Vector3f(20, 0, 5)));
    m_Manager->UpdateCrowdSystem(0.02f);
    const Vector3f before = TransformOf(agent).GetPosition();
    const Vector3f crowdBefore(CrowdAgent(agent).position[0], 0, CrowdAgent(agent).position[2]);
    for (int step = 0; step < 10; ++step)
        EXPECT_FALSE(m_Manager->UpdateCrowdSystem(0.0f));
    EXPECT_EQ(before, TransformOf(agent).GetPosition());
    EXPECT_EQ(crowdBefore.x, CrowdAgent(agent).position[0]);
}

// Fault: the write-back jobs cut the registry without regard to hierarchies, so a child agent could
// be written on one worker while its parent agent was written on another (one shared block), and
// where the child ended up depended on which came first. Here every child follows its parent in
// the registry, so with the hierarchy written whole by one job in registry order each child ends
// exactly on its crowd position; the thread sanitizer build reports the race itself.
TEST_F(NavMeshAgentTest, AgentsOfOneHierarchyAreWrittenInRegistryOrderSoAChildEndsOnItsCrowdPosition)
{
    LoadFloor();
    // 30 parents first, then their 30 children: the plain cut of 60 agents over 7 jobs would put
    // every child in a later job than its parent.
    std::vector<NavMeshAgent*> parents, children;
    for (int i = 0; i < 30; ++i)
        parents.push_back(&MakeAgent(Vector3f(1.0f + float(i % 10) * 2.5f, 0, 1.0f + float(i / 10) * 4.0f)));
    for (int i = 0; i < 30; ++i)
        children.push_back(&MakeAgent(Vector3f(1.0f + float(i % 10) * 2.5f, 0, 2.5f + float(i / 10) * 4.0f),
                                      &TransformOf(*parents[size_t(i)])));
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE(parents[size_t(i)]->InCrowd());
        ASSERT_TRUE(children[size_t(i)]->InCrowd());
        parents[size_t(i)]->SetDestination(Vector3f(28.0f - float(i % 10) * 2.5f, 0, 14.0f + float(i / 10) * 4.0f));
        children[size_t(i)]->SetDestination(Vector3f(27.0f - float(i % 10) * 2.5f, 0, 15.5f + float(i / 10) * 4.0f));
    }
    for (int step = 0; step < 100; ++step)
    {
        m_Manager->UpdateCrowdSystem(0.02f);
        for (NavMeshAgent* child : children)
        {
            const dtCrowdAgent& crowd = CrowdAgent(*child);
            const Vector3f position = TransformOf(*child).GetPosition();
            ASSERT_NEAR(crowd.position[0], position.x, 1e-3f) << "step " << step;
            ASSERT_NEAR(crowd.position[2], position.z, 1e-3f) << "step " << step;
        }
    }
}

// Outside the crowd every path operation names itself in the not-active error and gives its neutral
// result; a copied path is emptied and invalid.
TEST_F(NavMeshAgentTest, PathOperationsOutsideTheCrowdNameThemselves)
{
    NavMeshAgent& agent = MakeAgent(Vector3f(2.0f, 0.0f, 2.0f));
    ASSERT_FALSE(agent.InCrowd());
    NavMeshPath path;
    path.status = NavMeshPath::kPathComplete;
    path.polygons = {1, 2};
    NavMeshHit hit;
    const struct
    {
        const char* name;
        std::function<void()> call;
    } cases[] = {{"SetPath", [&] { EXPECT_FALSE(agent.SetPath(path)); }},
                 {"ResetPath", [&] { agent.ResetPath(); }},
                 {"Move", [&] { agent.Move(Vector3f(1.0f, 0.0f, 0.0f)); }},
                 {"CalculatePolygonPath", [&] { EXPECT_EQ(0, agent.CalculatePolygonPath(Vector3f(5, 0, 5), path)); }},
                 {"SetAreaCost", [&] { agent.SetAreaCost(40, 2.0f); }},
                 {"GetAreaCost", [&] { EXPECT_EQ(0.0f, agent.GetAreaCost(3)); }},
                 {"Raycast", [&] { EXPECT_FALSE(agent.Raycast(Vector3f(5, 0, 5), &hit)); }},
                 {"SamplePathPosition", [&] { EXPECT_FALSE(agent.SamplePathPosition(~0u, 5.0f, &hit)); }},
                 {"DistanceToEdge", [&] { EXPECT_FALSE(agent.DistanceToEdge(&hit)); }}};
    for (const auto& c : cases)
    {
        LogCapture log;
        c.call();
        ASSERT_EQ(1u, log.Count()) << c.name;
        const std::string text = std::string("\"") + c.name +
                                 "\" can only be called on an active agent that has been placed on a NavMesh.\n";
        EXPECT_EQ(0u, log.Lines()[0].text.find(text)) << log.Lines()[0].text;
    }
    EXPECT_EQ(NavMeshPath::kPathInvalid, agent.GetPathStatus());
    EXPECT_FALSE(agent.HasPath());
    agent.CopyPath(path);
    EXPECT_TRUE(path.polygons.empty());
    EXPECT_EQ(NavMeshPath::kPathInvalid, path.status);
}

// A path handed over is walked to its end; one that starts next to the agent is joined from where it
// stands; one far from the agent is refused and leaves it standing; an invalid one drops the path.
TEST_F(NavMeshAgentTest, AHandedOverPathIsWalkedFromWhereTheAgentStandsOrRefused)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 2.5f));
    ASSERT_TRUE(agent.InCrowd());
    const dtQueryFilter filter;
    NavMeshPath far;
    ASSERT_GT(m_Manager->CalculatePolygonPath(&far, Vector3f(20.5f, 0, 20.5f), Vector3f(25.5f, 0, 20.5f), filter), 0);
    EXPECT_FALSE(agent.SetPath(far));
    EXPECT_FALSE(agent.HasPath());
    EXPECT_EQ(NavMeshPath::kPathInvalid, agent.GetPathStatus());

    NavMeshPath next;
    ASSERT_GT(m_Manager->CalculatePolygonPath(&next, Vector3f(3.5f, 0, 2.5f), Vector3f(12.5f, 0, 2.5f), filter), 0);
    ASSERT_EQ(next.polygons.end(),
              std::find(next.polygons.begin(), next.polygons.end(), CrowdAgent(agent).corridor.path[0]));
    EXPECT_TRUE(agent.SetPath(next));
    EXPECT_TRUE(agent.HasPath());
    NavMeshPath copy;
    agent.CopyPath(copy);
    EXPECT_EQ(NavMeshPath::kPathComplete, copy.status);
    EXPECT_EQ(next.polygons.back(), copy.polygons.back());
    EXPECT_EQ(CrowdAgent(agent).corridor.path[0], copy.polygons.front());
    for (int i = 0; i < 300; ++i)
        m_Manager->UpdateCrowdSystem(0.02f);
    EXPECT_NEAR(12.5f, TransformOf(agent).GetPosition().x, 0.05f);
    EXPECT_NEAR(2.5f, TransformOf(agent).GetPosition().z, 0.05f);

    NavMeshPath invalid = next;
    invalid.status = NavMeshPath::kPathInvalid;
    EXPECT_FALSE(agent.SetPath(invalid));
    EXPECT_FALSE(agent.HasPath());
}

// Moving slides over the surface and stops at its edge, the transform with the agent; a warp off the
// mesh fails with the warning and leaves the transform there, outside the crowd, until a warp back.
TEST_F(NavMeshAgentTest, MovesStopAtTheEdgeAndAWarpOffTheMeshLeavesTheCrowd)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 2.5f));
    ASSERT_TRUE(agent.InCrowd());
    agent.Move(Vector3f(3.0f, 0.0f, 1.0f));
    EXPECT_NEAR(5.5f, TransformOf(agent).GetPosition().x, 1e-4f);
    EXPECT_NEAR(3.5f, TransformOf(agent).GetPosition().z, 1e-4f);
    agent.Move(Vector3f(-40.0f, 0.0f, 0.0f));
    EXPECT_NEAR(0.0f, TransformOf(agent).GetPosition().x, 1e-4f);
    EXPECT_NEAR(3.5f, TransformOf(agent).GetPosition().z, 1e-4f);
    EXPECT_NEAR(0.0f, CrowdAgent(agent).position[0], 1e-4f);

    {
        LogCapture log;
        EXPECT_FALSE(agent.Warp(Vector3f(100.0f, 0.0f, 100.0f)));
        EXPECT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos,
                  log.Text().find("Failed to create agent because it is not close enough to the NavMesh"));
    }
    EXPECT_FALSE(agent.InCrowd());
    EXPECT_EQ(Vector3f(100.0f, 0.0f, 100.0f), TransformOf(agent).GetPosition());
    EXPECT_TRUE(agent.Warp(Vector3f(20.0f, 0.0f, 10.0f)));
    EXPECT_NEAR(20.0f, CrowdAgent(agent).position[0], 1e-4f);
    EXPECT_NEAR(10.0f, CrowdAgent(agent).position[2], 1e-4f);
}

// An agent starts from the project's area costs; its own changes stay its own, checked against the
// area count; a project change reaches every agent in the crowd and marks a walked path stale.
TEST_F(NavMeshAgentTest, AreaCostsStartFromTheProjectAndAreTheAgentsOwn)
{
    ASSERT_EQ(nullptr, GetNavMeshProjectSettingsPtr());
    auto* settings = static_cast<NavMeshProjectSettings*>(
        Object::Produce(TypeOf<NavMeshProjectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kNavMeshProjectSettings, settings);
    m_Objects.insert(m_Objects.begin(), settings->GetInstanceID());
    LoadFloor();
    NavMeshAgent& first = MakeAgent(Vector3f(2.5f, 0.0f, 2.5f));
    NavMeshAgent& second = MakeAgent(Vector3f(6.5f, 0.0f, 6.5f));
    EXPECT_EQ(2.0f, first.GetAreaCost(2)); // "Jump"
    {
        LogCapture log;
        first.SetAreaCost(32, 5.0f);
        EXPECT_EQ(0.0f, first.GetAreaCost(32));
        ASSERT_EQ(2u, log.Count());
        EXPECT_EQ(0u, log.Lines()[0].text.find("Area index out of bounds\n"));
        EXPECT_EQ(0u, log.Lines()[1].text.find("Area index out of bounds\n"));
    }
    first.SetAreaCost(4, 6.0f);
    EXPECT_EQ(6.0f, first.GetAreaCost(4));
    EXPECT_EQ(1.0f, second.GetAreaCost(4));
    ASSERT_TRUE(second.SetDestination(Vector3f(20.5f, 0.0f, 6.5f)));
    m_Manager->UpdateCrowdSystem(0.02f);
    ASSERT_FALSE(second.IsPathStale());
    settings->SetAreaCost(4, 9.0f);
    EXPECT_EQ(9.0f, first.GetAreaCost(4));
    EXPECT_EQ(9.0f, second.GetAreaCost(4));
    EXPECT_TRUE(second.IsPathStale());
    {
        LogCapture log;
        settings->SetAreaCost(32, 1.0f);
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(9.0f, second.GetAreaCost(4));
    }
    // Areas by name: the old name of area 0 with a warning, names compared exactly.
    EXPECT_EQ(2, settings->GetAreaFromName("Jump"));
    EXPECT_EQ(-1, settings->GetAreaFromName("jump"));
    {
        LogCapture log;
        EXPECT_EQ(0, settings->GetAreaFromName("Default"));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Lines()[0].text.find("The area name 'Default' is obsolete, please use 'Walkable' instead."));
    }
    EXPECT_EQ((std::vector<core::string>{"Walkable", "Not Walkable", "Jump"}), settings->GetAreaNames());
    SetManagerPtrInContext(ManagerContext::kNavMeshProjectSettings, nullptr);
}

// An obstacle counts as moving once it is farther than its threshold from where it last stood, and
// as stationary again after standing within a tenth of it for longer than its time; each change of
// state, and each change of its shape, asks for a new hole.
TEST_F(NavMeshAgentTest, AnObstacleMovesPastItsThresholdAndRestsAfterItsTime)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(kObstacleShapeBox, obstacle.GetShape());
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.5f), obstacle.GetExtents());
    EXPECT_FALSE(obstacle.GetCarving());
    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    obstacle.UpdateState(0.1f);
    EXPECT_EQ(1, obstacle.GetVersion());
    EXPECT_EQ(NavMeshObstacle::kStationary, obstacle.GetStatus());
    transform.SetPosition(Vector3f(1.06f, 0.0f, 1.0f));
    obstacle.UpdateState(0.1f);
    EXPECT_EQ(NavMeshObstacle::kStationary, obstacle.GetStatus());
    transform.SetPosition(Vector3f(1.12f, 0.0f, 1.0f));
    obstacle.UpdateState(0.1f);
    EXPECT_EQ(NavMeshObstacle::kMoving, obstacle.GetStatus());
    EXPECT_EQ(2, obstacle.GetVersion());
    for (int frame = 0; frame < 5; ++frame)
    {
        obstacle.UpdateState(0.1f);
        EXPECT_EQ(NavMeshObstacle::kMoving, obstacle.GetStatus()) << frame;
    }
    obstacle.UpdateState(0.1f);
    EXPECT_EQ(NavMeshObstacle::kStationary, obstacle.GetStatus());
    EXPECT_EQ(3, obstacle.GetVersion());
    obstacle.UpdateState(0.1f);
    EXPECT_EQ(3, obstacle.GetVersion());
    obstacle.SetHeight(4.0f);
    obstacle.SetRadius(-1.0f);
    EXPECT_EQ(Vector3f(0.00001f, 2.0f, 0.00001f), obstacle.GetExtents());
    obstacle.UpdateState(0.1f);
    EXPECT_EQ(4, obstacle.GetVersion());
}

// A still carving obstacle is cut into the mesh and an agent walks round the hole to its
// destination; while the obstacle moves it is the crowd's instead, and once it is gone the baked
// tile is back.
TEST_F(NavMeshAgentTest, AStillCarvingObstacleIsCutIntoTheMeshAndAgentsWalkRoundIt)
{
    LoadFloor();
    const int baked = FloorPolygons();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
    obstacle.SetExtents(Vector3f(1.0f, 0.5f, 3.0f));
    obstacle.SetCarving(true);
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 10.5f));
    Frame(0.02f);
    EXPECT_NE(baked, FloorPolygons());
    EXPECT_EQ(1, m_Manager->GetCarving().GetObstacleCount());
    EXPECT_EQ(0, m_Manager->GetCrowd()->GetObstacleCount());
    ASSERT_TRUE(agent.SetDestination(Vector3f(20.5f, 0.0f, 10.5f)));
    bool entered = false;
    for (int frame = 0; frame < 500; ++frame)
    {
        Frame(0.02f);
        const Vector3f p = TransformOf(agent).GetPosition();
        entered = entered || (std::fabs(p.x - 11.0f) < 1.0f && std::fabs(p.z - 10.5f) < 3.0f);
    }
    EXPECT_FALSE(entered);
    EXPECT_NEAR(20.5f, TransformOf(agent).GetPosition().x, 0.1f);
    EXPECT_NEAR(10.5f, TransformOf(agent).GetPosition().z, 0.1f);

    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(11.0f, 0.5f, 20.5f));
    Frame(0.02f);
    EXPECT_EQ(NavMeshObstacle::kMoving, obstacle.GetStatus());
    EXPECT_EQ(0, m_Manager->GetCarving().GetObstacleCount());
    EXPECT_EQ(1, m_Manager->GetCrowd()->GetObstacleCount());
    EXPECT_EQ(baked, FloorPolygons());
    for (int frame = 0; frame < 30; ++frame)
        Frame(0.02f);
    EXPECT_EQ(NavMeshObstacle::kStationary, obstacle.GetStatus());
    EXPECT_NE(baked, FloorPolygons());

    DestroyObjectHighLevel(&obstacle.GetGameObject());
    Frame(0.02f);
    EXPECT_EQ(0, m_Manager->GetCarving().GetObstacleCount());
    EXPECT_EQ(baked, FloorPolygons());
}

// A moving obstacle of the crowd keeps agents out of its box: an agent sent through it ends against
// its side.
TEST_F(NavMeshAgentTest, AgentsArePushedOutOfAMovingObstacle)
{
    LoadFloor();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
    obstacle.SetExtents(Vector3f(1.0f, 0.5f, 8.0f));
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 10.5f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(20.5f, 0.0f, 10.5f)));
    for (int frame = 0; frame < 300; ++frame)
        Frame(0.02f);
    EXPECT_EQ(1, m_Manager->GetCrowd()->GetObstacleCount());
    // Avoiding the wall the box makes across its way, it stands off; never inside.
    EXPECT_LT(TransformOf(agent).GetPosition().x, 11.0f - 1.0f - 0.5f + 0.05f);
    EXPECT_GT(TransformOf(agent).GetPosition().x, 5.0f);
}

// An obstacle drifting across an agent's straight way (1 unit a second, in the way when the agent
// gets there): an avoiding agent steers round it, never into its box, and arrives; one that avoids
// nothing has no neighbours, so nothing pushes it: it walks through the box.
TEST_F(NavMeshAgentTest, AgentsSteerRoundAMovingObstacle)
{
    LoadFloor();
    const struct
    {
        int avoidance;
    } cases[] = {{4}, {0}};
    float clearance[2] = {0, 0}, deviation[2] = {0, 0};
    int arrival[2] = {-1, -1};
    for (int c = 0; c < 2; ++c)
    {
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(12.0f, 0.5f, 8.5f));
        obstacle.SetExtents(Vector3f(1.0f, 0.5f, 1.0f));
        NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 10.5f));
        agent.SetObstacleAvoidanceType(cases[c].avoidance);
        ASSERT_TRUE(agent.SetDestination(Vector3f(22.5f, 0.0f, 10.5f)));
        float least = 100.0f, aside = 0.0f;
        for (int frame = 0; frame < 600 && arrival[c] < 0; ++frame)
        {
            Transform& moving = *obstacle.GetGameObject().QueryComponentTransform();
            moving.SetPosition(Vector3f(12.0f, 0.5f, 8.5f + 0.02f * float(frame)));
            Frame(0.02f);
            const Vector3f a = TransformOf(agent).GetPosition();
            const Vector3f b = moving.GetPosition();
            // Distance from the agent's centre to the box's outline in x-z.
            const float dx = std::max(std::fabs(a.x - b.x) - 1.0f, 0.0f),
                        dz = std::max(std::fabs(a.z - b.z) - 1.0f, 0.0f);
            least = std::min(least, std::sqrt(dx * dx + dz * dz));
            aside = std::max(aside, std::fabs(a.z - 10.5f));
            if (std::fabs(a.x - 22.5f) < 0.3f && std::fabs(a.z - 10.5f) < 0.3f)
                arrival[c] = frame;
        }
        clearance[c] = least;
        deviation[c] = aside;
        DestroyObjectHighLevel(&agent.GetGameObject());
        DestroyObjectHighLevel(&obstacle.GetGameObject());
        Frame(0.02f);
    }
    SCOPED_TRACE(::testing::Message() << "clearance " << clearance[0] << " / " << clearance[1] << ", arrival "
                                      << arrival[0] << " / " << arrival[1]);
    // Touching is a clearance of the agent's radius (0.5).
    EXPECT_GT(clearance[0], 0.5f - 0.02f) << "the avoiding agent went into the box";
    EXPECT_GT(deviation[0], 1.0f) << "the avoiding agent did not steer round";
    EXPECT_LT(clearance[1], 0.5f - 0.2f) << "the agent that avoids nothing kept clear";
    EXPECT_GE(arrival[0], 0) << "the avoiding agent did not arrive";
    EXPECT_GE(arrival[1], 0) << "the pushed agent did not arrive";
}

// An off-mesh link joins the two halves of a floor split by a gap: an agent bound across walks to the
// link, crosses it (the link occupied meanwhile, also after the link followed a moved end, in the
// time its length and speed give) and walks on; a closed link is no way across, and once opened
// again it is.
TEST_F(NavMeshAgentTest, AnAgentCrossesAnOffMeshLinkOverAGapAndAClosedLinkIsNoWay)
{
    LoadFloor([](int i, int) { return i < 13 || i > 16; });
    OffMeshLink* link = MakeLink(Vector3f(12.5f, 0.0f, 10.5f), Vector3f(17.5f, 0.0f, 10.5f));
    ASSERT_NE(nullptr, link);
    link->SetActivated(false);
    // New ends are taken up by the link's next update only when it follows them by itself.
    Frame(0.02f);
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->UpdatePositions();
    NavMeshAgent& agent = MakeAgent(Vector3f(5.5f, 0.0f, 10.5f));
    agent.SetSpeed(2.0f);
    Frame(0.02f);
    ASSERT_NE(0u, link->GetConnectionRef());
    const dtOffMeshConnection* connection = m_Manager->GetOffMeshConnection(link->GetConnectionRef());
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(uint32_t(link->GetInstanceID()), connection->userId);
    EXPECT_NE(0u, connection->polyRefs[0]);
    EXPECT_NE(0u, connection->polyRefs[1]);

    ASSERT_TRUE(agent.SetDestination(Vector3f(25.5f, 0.0f, 10.5f)));
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.02f);
    EXPECT_EQ(NavMeshPath::kPathPartial, agent.GetPathStatus());

    link->SetActivated(true);
    link->SetAutoUpdatePositions(true);
    ASSERT_TRUE(agent.SetDestination(Vector3f(25.5f, 0.0f, 10.5f)));
    const dtNavRef first = link->GetConnectionRef();
    int firstOnLink = -1, lastOnLink = -1;
    for (int frame = 0; frame < 1500; ++frame)
    {
        Frame(0.02f);
        if (agent.IsOnOffMeshLink())
        {
            // The agent keeps crossing the connection its link adds anew for a moved end.
            EXPECT_TRUE(link->GetOccupied());
            if (firstOnLink < 0)
                link->GetEndTransform()->SetPosition(Vector3f(17.5f, 0.0f, 11.1f));
            firstOnLink = firstOnLink < 0 ? frame : firstOnLink;
            lastOnLink = frame;
        }
    }
    ASSERT_GE(firstOnLink, 0);
    EXPECT_NE(first, link->GetConnectionRef());
    EXPECT_FALSE(link->GetOccupied());
    // The crossing advances twice the speed a second over the approach and the link's 5 units.
    EXPECT_NEAR(5.0f / (2.0f * 2.0f), float(lastOnLink - firstOnLink + 1) * 0.02f, 0.1f);
    EXPECT_NEAR(25.5f, TransformOf(agent).GetPosition().x, 0.1f);
    EXPECT_NEAR(10.5f, TransformOf(agent).GetPosition().z, 0.1f);

    const dtNavRef ref = link->GetConnectionRef();
    DestroyObjectHighLevel(&link->GetGameObject());
    EXPECT_EQ(nullptr, m_Manager->GetOffMeshConnection(ref));
}

// Regression: a second carving started while the first one's jobs still ran replaced the records
// those jobs were writing. Now the later change waits for the next carving, and each carving shows
// the obstacle where it stood when it began.
TEST_F(NavMeshAgentTest, ACarvingStartedBeforeTheLastWasAppliedWaitsForTheNext)
{
    LoadFloor();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(5.0f, 0.5f, 5.0f));
    obstacle.SetCarving(true);
    obstacle.SetCarveOnlyStationary(false);
    const dtQueryFilter filter;
    const Vector3f near(0.05f, 1.0f, 0.05f);
    auto ground = [&](float x)
    { return m_Manager->MapPosition(nullptr, nullptr, Vector3f(x, 0.0f, 5.0f), near, filter); };
    Frame(0.02f);
    EXPECT_FALSE(ground(5.0f));
    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(15.0f, 0.5f, 5.0f));
    m_Manager->UpdateObstacles(0.02f);
    transform.SetPosition(Vector3f(25.0f, 0.5f, 5.0f));
    m_Manager->UpdateObstacles(0.02f);
    m_Manager->ApplyCarving();
    EXPECT_TRUE(ground(5.0f));
    EXPECT_FALSE(ground(15.0f));
    EXPECT_TRUE(ground(25.0f));
    m_Manager->UpdateObstacles(0.02f);
    m_Manager->ApplyCarving();
    EXPECT_TRUE(ground(15.0f));
    EXPECT_FALSE(ground(25.0f));
}

// An agent and an obstacle enabled on one game object are both registered, with one warning.
TEST_F(NavMeshAgentTest, AnAgentAndAnObstacleOnOneObjectAreWarnedOf)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 2.5f));
    LogCapture log;
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(agent.GetGameObject(), "NavMeshObstacle"));
    ASSERT_NE(nullptr, obstacle);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Lines()[0].text.find("NavMeshAgent and NavMeshObstacle components are active at the same time. "
                                           "This can lead to errorneous behavior.\n"));
    EXPECT_EQ(1u, m_Manager->GetObstacles().size());
    EXPECT_TRUE(agent.InCrowd());
}
} // namespace

// From where the agent stands: a ray stops at a wall (no polygon beyond: mask 0) or at a polygon
// of an area the agent may not cross; sampling along the path stops where the path first enters an
// area left out of the mask, or at the distance asked for.
TEST_F(NavMeshAgentTest, RaysAndPathSamplesStopAtWallsAndAtAreasLeftOut)
{
    // A wall at column 15; a strip of area 3 at column 7.
    LoadFloor([](int i, int) { return i != 15; }, [](int i, int) { return i == 7 ? 3 : 0; });
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 5.5f));
    ASSERT_TRUE(agent.InCrowd());

    NavMeshHit hit;
    EXPECT_TRUE(agent.Raycast(Vector3f(25.0f, 0.0f, 5.5f), &hit));
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(15.0f, hit.position.x, 1e-3f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-3f);
    EXPECT_NEAR(12.5f, hit.distance, 1e-3f);
    EXPECT_EQ(0u, hit.mask);
    EXPECT_FALSE(agent.Raycast(Vector3f(12.0f, 0.0f, 5.5f), &hit));
    EXPECT_NEAR(12.0f, hit.position.x, 1e-3f);
    EXPECT_NEAR(9.5f, hit.distance, 1e-3f);

    agent.SetAreaMask(~(1u << 3));
    EXPECT_TRUE(agent.Raycast(Vector3f(12.0f, 0.0f, 5.5f), &hit));
    EXPECT_NEAR(7.0f, hit.position.x, 1e-3f);
    EXPECT_EQ(1u << 3, hit.mask);
    agent.SetAreaMask(~0u);

    // The nearest edge: the floor's side at x 0; from x 5.5, the strip once it may not be crossed.
    ASSERT_TRUE(agent.DistanceToEdge(&hit));
    EXPECT_NEAR(0.0f, hit.position.x, 1e-3f);
    EXPECT_NEAR(5.5f, hit.position.z, 1e-3f);
    EXPECT_NEAR(2.5f, hit.distance, 1e-3f);
    EXPECT_NEAR(1.0f, hit.normal.x, 1e-3f);
    ASSERT_TRUE(agent.Warp(Vector3f(5.5f, 0.0f, 5.5f)));
    agent.SetAreaMask(~(1u << 3));
    ASSERT_TRUE(agent.DistanceToEdge(&hit));
    EXPECT_NEAR(7.0f, hit.position.x, 1e-3f);
    EXPECT_NEAR(1.5f, hit.distance, 1e-3f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-3f);
    agent.SetAreaMask(~0u);
    ASSERT_TRUE(agent.DistanceToEdge(&hit));
    EXPECT_NEAR(5.5f, hit.distance, 1e-3f);
    ASSERT_TRUE(agent.Warp(Vector3f(2.5f, 0.0f, 5.5f)));

    // No corners yet: the crowd position, nothing hit.
    EXPECT_FALSE(agent.SamplePathPosition(~0u, 5.0f, &hit));
    EXPECT_FALSE(hit.hit);
    EXPECT_EQ(0.0f, hit.distance);
    ASSERT_TRUE(agent.SetDestination(Vector3f(12.5f, 0.0f, 5.5f)));
    Frame(0.02f);
    ASSERT_GT(CrowdAgent(agent).cornerCount, 0);
    // The agent has stepped a few millimetres from 2.5 along x: within the tolerance below.
    const struct
    {
        uint32_t mask;
        float maxDistance;
        bool blocked;
        float distance;
        float x;
    } cases[] = {
        {~(1u << 3), 100.0f, true, 4.5f, 7.0f}, // the strip
        {~(1u << 3), 2.0f, false, 2.0f, 4.5f},  // before it
        {~0u, 100.0f, false, 10.0f, 12.5f},     // the whole path: the last ray's answer
        {~1u, 100.0f, true, 0.0f, 2.5f},        // standing on an area left out
        {~0u, 0.0f, false, 0.0f, 2.5f},         // nothing to walk
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.blocked, agent.SamplePathPosition(c.mask, c.maxDistance, &hit)) << c.mask << " " << c.maxDistance;
        EXPECT_EQ(c.blocked, hit.hit);
        EXPECT_NEAR(c.distance, hit.distance, 0.05f) << c.mask << " " << c.maxDistance;
        EXPECT_NEAR(c.x, hit.position.x, 0.05f) << c.mask << " " << c.maxDistance;
    }
}

// The base offset lifts the transform over the crowd position; fitting to the object takes the
// radius, height and offset from its bounds, or the defaults without any.
TEST_F(NavMeshAgentTest, TheBaseOffsetKeepsTheFeetOnTheCrowdPositionAndFittingTakesTheBounds)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 2.5f));
    ASSERT_TRUE(agent.InCrowd());
    agent.SetBaseOffset(1.5f);
    EXPECT_EQ(1.5f, agent.GetBaseOffset());
    EXPECT_NEAR(1.5f, TransformOf(agent).GetPosition().y, 1e-4f);
    EXPECT_NEAR(0.0f, CrowdAgent(agent).position[1], 1e-4f);
    agent.SetBaseOffset(-0.25f); // not clamped
    EXPECT_NEAR(-0.25f, TransformOf(agent).GetPosition().y, 1e-4f);

    agent.SetRadius(3.0f);
    agent.SmartReset(); // no renderer: the defaults
    EXPECT_EQ(0.5f, agent.GetRadius());
    EXPECT_EQ(2.0f, agent.GetHeight());
    EXPECT_EQ(0.0f, agent.GetBaseOffset());
    EXPECT_NEAR(0.0f, TransformOf(agent).GetPosition().y, 1e-4f);

    // A box of 1 x 3 x 2 standing on its base at the pivot.
    GameObject& go = agent.GetGameObject();
    Mesh* box = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.insert(m_Objects.begin(), box->GetInstanceID());
    const Vector3f corners[2] = {Vector3f(-0.5f, 0.0f, -1.0f), Vector3f(0.5f, 3.0f, 1.0f)};
    box->SetVertices(corners, 2);
    box->RecalculateBounds();
    AddComponent(go, "MeshFilter");
    AddComponent(go, "MeshRenderer");
    go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(box));
    agent.SmartReset();
    EXPECT_FLOAT_EQ(1.0f, agent.GetRadius());
    EXPECT_FLOAT_EQ(6.0f, agent.GetHeight());
    EXPECT_FLOAT_EQ(3.0f, agent.GetBaseOffset());
    EXPECT_NEAR(3.0f, TransformOf(agent).GetPosition().y, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, m_Manager->GetCrowd()->getAgent(agent.GetAgentHandle())->params.radius);
}

// Link data as scripts see it: the link ahead on the path before the agent gets there, the link it
// crosses while on it; switching the crossed link off closes its component's connection to others,
// and switching it back on while still on the link opens it again.
TEST_F(NavMeshAgentTest, AnAgentDescribesTheLinksAheadAndUnderItAndSwitchesTheOneItCrosses)
{
    LoadFloor([](int i, int) { return i < 13 || i > 16; });
    OffMeshLink* link = MakeLink(Vector3f(12.5f, 0.0f, 10.5f), Vector3f(17.5f, 0.0f, 10.5f));
    ASSERT_NE(nullptr, link);
    link->SetAutoUpdatePositions(true);
    NavMeshAgent& agent = MakeAgent(Vector3f(5.5f, 0.0f, 10.5f));
    agent.SetSpeed(2.0f);
    Frame(0.02f);
    ASSERT_NE(0u, link->GetConnectionRef());
    ASSERT_TRUE(agent.SetDestination(Vector3f(25.5f, 0.0f, 10.5f)));
    Frame(0.02f);

    OffMeshLinkData data;
    EXPECT_FALSE(agent.GetCurrentOffMeshLinkData(&data));
    EXPECT_EQ(0, data.valid);
    ASSERT_TRUE(agent.GetNextOffMeshLinkData(&data));
    EXPECT_EQ(1, data.valid);
    EXPECT_EQ(1, data.activated);
    EXPECT_EQ(uint32_t(link->GetInstanceID()), data.instanceID);
    EXPECT_NEAR(12.5f, data.startPosition.x, 0.01f);
    EXPECT_NEAR(17.5f, data.endPosition.x, 0.01f);

    // Switching is only for the link under the agent.
    agent.ActivateCurrentOffMeshLink(false);
    EXPECT_TRUE(link->GetActivated());
    int frames = 0;
    while (!agent.IsOnOffMeshLink() && frames++ < 600)
        Frame(0.02f);
    ASSERT_TRUE(agent.IsOnOffMeshLink());
    ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(&data));
    EXPECT_EQ(uint32_t(link->GetInstanceID()), data.instanceID);
    EXPECT_EQ(1, data.activated);
    EXPECT_NEAR(12.5f, data.startPosition.x, 0.01f);
    EXPECT_NEAR(17.5f, data.endPosition.x, 0.01f);
    agent.ActivateCurrentOffMeshLink(false);
    EXPECT_FALSE(link->GetActivated());
    ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(&data));
    EXPECT_EQ(0, data.activated);
    agent.ActivateCurrentOffMeshLink(true);
    EXPECT_TRUE(link->GetActivated());
    while (agent.IsOnOffMeshLink() && frames++ < 900)
        Frame(0.02f);
    EXPECT_FALSE(agent.IsOnOffMeshLink());
    EXPECT_FALSE(agent.GetNextOffMeshLinkData(&data));
}

// A body's velocity reaches the obstacle on its object through the velocity message, which carries
// the vector as a pointer (it does not fit the message's value field); a message without one
// leaves the velocity alone.
TEST_F(NavMeshAgentTest, AnObstacleTakesTheVelocityMessagesVectorThroughItsPointer)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(1.0f, 0.0f, 1.0f));
    const Vector3f velocity(1.5f, -2.0f, 3.25f);
    MessageData data;
    data.SetData(&velocity, MessageIdentifier::kDidVelocityChange.parameterType);
    obstacle.GetGameObject().SendMessageAny(MessageIdentifier::kDidVelocityChange, data);
    EXPECT_EQ(velocity, obstacle.GetVelocity());
    MessageData empty;
    empty.type = MessageIdentifier::kDidVelocityChange.parameterType;
    obstacle.GetGameObject().SendMessageAny(MessageIdentifier::kDidVelocityChange, empty);
    EXPECT_EQ(velocity, obstacle.GetVelocity());
}

// The write-back keeps its jobs' ranges from frame to frame while the agents' hierarchies stand; an
// agent put under another's object joins that agent's job the next frame, and one taken out again
// leaves it.
TEST_F(NavMeshAgentTest, TheWriteBackRegroupsItsJobsWhenAnAgentChangesHierarchy)
{
    LoadFloor();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 30; ++i)
        agents.push_back(&MakeAgent(Vector3f(2.5f + float(i % 10), 0.0f, 2.5f + float(i / 10))));
    const auto jobOf = [this](int agent)
    {
        const TransformJobPlan& plan = m_Manager->GetTransformJobPlan();
        for (int k = 0; k < plan.jobCount; ++k)
            for (int a = plan.jobStart[k]; a < plan.jobStart[k + 1]; ++a)
                if (plan.agents[size_t(a)] == agent)
                    return k;
        return -1;
    };
    Frame(0.02f);
    ASSERT_EQ(4, m_Manager->GetTransformJobPlan().jobCount);
    EXPECT_NE(jobOf(0), jobOf(29));
    Transform& last = TransformOf(*agents[29]);
    last.SetParent(&TransformOf(*agents[0]));
    Frame(0.02f);
    EXPECT_EQ(jobOf(0), jobOf(29));
    last.SetParent(nullptr);
    Frame(0.02f);
    EXPECT_NE(jobOf(0), jobOf(29));
}

// The write-back cuts its ranges only when a transform has changed its hierarchy since the last
// frame. Between frames an agent's carrier (no agent of its own) goes under another agent, an
// agent goes under another directly, and the carrier comes out again: each frame every agent is in
// one range, the agents of one hierarchy share it, and each transform ends on its crowd position.
TEST_F(NavMeshAgentTest, AHierarchyChangedBetweenFramesIsWrittenWholeByOneJob)
{
    LoadFloor();
    GameObject& carrier = CreateGameObject("Carrier", "Transform", nullptr);
    m_Objects.push_back(carrier.GetInstanceID());
    Transform& carried = *carrier.QueryComponentTransform();
    carried.SetPosition(Vector3f(20.0f, 0.0f, 20.0f));
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 40; ++i)
    {
        const Vector3f start(2.0f + 2.5f * float(i % 10), 0.0f, 2.0f + 3.0f * float(i / 10));
        agents.push_back(&MakeAgent(start, i == 39 ? &carried : nullptr));
        ASSERT_TRUE(agents.back()->InCrowd());
        agents.back()->SetDestination(Vector3f(start.x + 1.5f, 0.0f, 28.0f - start.z));
    }
    const auto checkFrame = [&](const char* after)
    {
        SCOPED_TRACE(after);
        Frame(0.02f);
        const TransformJobPlan& plan = m_Manager->GetTransformJobPlan();
        ASSERT_EQ(5, plan.jobCount);
        std::vector<int> jobOf(agents.size(), -1);
        for (int k = 0; k < plan.jobCount; ++k)
            for (int a = plan.jobStart[k]; a < plan.jobStart[k + 1]; ++a)
            {
                const size_t agent = size_t(plan.agents[size_t(a)]);
                ASSERT_EQ(-1, jobOf[agent]) << "agent " << agent << " in two ranges";
                jobOf[agent] = k;
            }
        for (size_t i = 0; i < agents.size(); ++i)
        {
            ASSERT_NE(-1, jobOf[i]) << "agent " << i << " in no range";
            for (size_t j = 0; j < i; ++j)
            {
                if (TransformOf(*agents[i]).GetTransformAccess().hierarchy ==
                    TransformOf(*agents[j]).GetTransformAccess().hierarchy)
                {
                    EXPECT_EQ(jobOf[j], jobOf[i]) << "agents " << j << " and " << i << " share a hierarchy";
                }
            }
            const Vector3f position = TransformOf(*agents[i]).GetPosition();
            EXPECT_NEAR(CrowdAgent(*agents[i]).position[0], position.x, 1e-3f) << "agent " << i;
            EXPECT_NEAR(CrowdAgent(*agents[i]).position[2], position.z, 1e-3f) << "agent " << i;
        }
    };
    checkFrame("the first frame");
    checkFrame("a frame without change");
    carried.SetParent(&TransformOf(*agents[0]));
    checkFrame("the carrier under agent 0");
    TransformOf(*agents[25]).SetParent(&TransformOf(*agents[1]));
    checkFrame("agent 25 under agent 1");
    carried.SetParent(nullptr);
    checkFrame("the carrier a root again");
    EXPECT_NE(TransformOf(*agents[0]).GetTransformAccess().hierarchy,
              TransformOf(*agents[39]).GetTransformAccess().hierarchy);
}

// The write-back keeps the agents' transforms from frame to frame: an agent leaving the registry
// (the last one takes its place) and a transform replaced on an agent's object must not leave it
// writing through an old one.
// 170 agents make 16 write-back jobs: on 1, 2 and 8 workers (fewer threads than ranges, and jobs
// that find their worker's ranges taken) every range is written once each frame.
TEST_F(NavMeshAgentTest, EveryRangeOfTheWriteBackIsWrittenEachFrameOnOneTwoAndEightWorkers)
{
    LoadFloor();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 170; ++i)
    {
        const Vector3f start(1.0f + 1.6f * float(i % 17), 0, 1.0f + 2.8f * float(i / 17));
        agents.push_back(&MakeAgent(start));
        ASSERT_TRUE(agents.back()->InCrowd());
        agents.back()->SetDestination(Vector3f(29.0f - start.x, 0, 29.0f - start.z));
    }
    const unsigned engineWorkers = GetJobQueueThreadCount();
    for (int workers : {1, 2, 8})
    {
        DestroyJobQueue();
        CreateJobQueue("Job", "Worker", workers);
        for (int step = 0; step < 20; ++step)
        {
            m_Manager->UpdateCrowdSystem(0.02f);
            ASSERT_EQ(16, m_Manager->GetTransformJobPlan().jobCount);
            for (size_t i = 0; i < agents.size(); ++i)
            {
                const dtCrowdAgent& crowd = CrowdAgent(*agents[i]);
                const Vector3f position = TransformOf(*agents[i]).GetPosition();
                ASSERT_NEAR(crowd.position[0], position.x, 1e-3f)
                    << workers << " workers, step " << step << ", agent " << i;
                ASSERT_NEAR(crowd.position[2], position.z, 1e-3f)
                    << workers << " workers, step " << step << ", agent " << i;
            }
        }
    }
    DestroyJobQueue();
    CreateJobQueue("Tavlo Job System", "Worker Thread", int(engineWorkers));
}

// A heading turns a step each time its range is written: with a slow turn every walking agent's
// heading moves by exactly one step a frame, on 1, 2 and 8 workers and 16 ranges, so a range
// written twice in a frame (two steps) or not at all (none) shows.
TEST_F(NavMeshAgentTest, EveryHeadingTurnsOneStepEachFrameOnOneTwoAndEightWorkers)
{
    LoadFloor();
    constexpr float kDegreesPerSecond = 5.0f, kTimeStep = 0.02f;
    const float step = kDegreesPerSecond / 360.0f * 2.0f * 3.14159265f * kTimeStep;
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 170; ++i)
    {
        const Vector3f start(1.0f + 1.6f * float(i % 17), 0, 1.0f + 2.8f * float(i / 17));
        agents.push_back(&MakeAgent(start));
        ASSERT_TRUE(agents.back()->InCrowd());
        agents.back()->SetAngularSpeed(kDegreesPerSecond);
        agents.back()->SetDestination(Vector3f(29.0f - start.x, 0, 29.0f - start.z));
    }
    const auto yawOf = [](const Transform& transform)
    {
        const Quaternionf q = transform.GetRotation();
        return 2.0f * std::atan2(q.y, q.w);
    };
    const unsigned engineWorkers = GetJobQueueThreadCount();
    // The agents get their paths a few a frame: after a while most of them walk. A walking agent
    // turns at its speed of turn (a tenth of a degree a frame) toward its heading, one at rest
    // does not turn.
    const auto walks = [](const dtCrowdAgent& crowd)
    { return crowd.velocity[0] * crowd.velocity[0] + crowd.velocity[2] * crowd.velocity[2] > 0.001f; };
    const auto walkingNow = [&]
    {
        size_t walking = 0;
        for (NavMeshAgent* agent : agents)
            walking += walks(CrowdAgent(*agent)) ? 1 : 0;
        return walking;
    };
    for (int frame = 0; frame < 1000 && walkingNow() < agents.size() * 3 / 4; ++frame)
        m_Manager->UpdateCrowdSystem(kTimeStep);
    ASSERT_GE(walkingNow(), agents.size() * 3 / 4);
    for (int workers : {1, 2, 8})
    {
        DestroyJobQueue();
        CreateJobQueue("Job", "Worker", workers);
        for (int frame = 0; frame < 10; ++frame)
        {
            std::vector<float> before;
            for (NavMeshAgent* agent : agents)
                before.push_back(yawOf(TransformOf(*agent)));
            m_Manager->UpdateCrowdSystem(kTimeStep);
            ASSERT_EQ(16, m_Manager->GetTransformJobPlan().jobCount);
            size_t stepped = 0;
            for (size_t i = 0; i < agents.size(); ++i)
            {
                const dtCrowdAgent& crowd = CrowdAgent(*agents[i]);
                const float turned = std::remainder(yawOf(TransformOf(*agents[i])) - before[i], 2.0f * 3.14159265f);
                const float left =
                    std::remainder(std::atan2(crowd.velocity[0], crowd.velocity[2]) - before[i], 2.0f * 3.14159265f);
                // Within a turn of a second of its heading an agent slows its turn, never turning more.
                const float expected = !walks(crowd) ? 0.0f : std::fabs(left) > step / kTimeStep + step ? step : -1.0f;
                stepped += expected > 0.0f ? 1 : 0;
                if (expected >= 0.0f)
                    ASSERT_NEAR(expected, std::fabs(turned), 1e-4f)
                        << workers << " workers, frame " << frame << ", agent " << i;
                else
                    ASSERT_LE(std::fabs(turned), step + 1e-4f)
                        << workers << " workers, frame " << frame << ", agent " << i;
            }
            ASSERT_GT(stepped, agents.size() / 2) << workers << " workers, frame " << frame;
        }
    }
    DestroyJobQueue();
    CreateJobQueue("Tavlo Job System", "Worker Thread", int(engineWorkers));
}

TEST_F(NavMeshAgentTest, TheWriteBackWritesTheTransformsTheAgentsObjectsHaveNow)
{
    LoadFloor();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 3; ++i)
    {
        agents.push_back(&MakeAgent(Vector3f(3.0f, 0.0f, 3.0f + 4.0f * float(i))));
        ASSERT_TRUE(agents.back()->SetDestination(Vector3f(25.0f, 0.0f, 3.0f + 4.0f * float(i))));
    }
    const auto frames = [this](int count)
    {
        for (int i = 0; i < count; ++i)
            Frame(0.05f);
    };
    const auto expectWritten = [this](NavMeshAgent& agent, float beyond)
    {
        const Vector3f p = TransformOf(agent).GetPosition();
        const dtCrowdAgent& crowd = CrowdAgent(agent);
        EXPECT_GT(crowd.position[0], beyond) << "the agent walks";
        EXPECT_EQ(crowd.position[0], p.x);
        EXPECT_EQ(crowd.position[2], p.z);
    };
    frames(10);
    // The first agent's component goes (its transform stays): the last agent takes its place.
    Transform& left = TransformOf(*agents[0]);
    const Vector3f leftAt = left.GetPosition();
    DestroyObjectHighLevel(agents[0]);
    frames(5);
    EXPECT_EQ(leftAt, left.GetPosition()) << "no one writes the transform the agent left";
    for (int i = 1; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        expectWritten(*agents[size_t(i)], leftAt.x + 0.1f);
    }
    // The second agent's object takes a rectangle transform in place of its transform.
    std::string error;
    ASSERT_NE(nullptr, AddComponent(agents[1]->GetGameObject(), "RectTransform", &error)) << error;
    ASSERT_EQ("RectTransform", std::string(TransformOf(*agents[1]).GetClassName()));
    const float before = CrowdAgent(*agents[1]).position[0];
    frames(5);
    expectWritten(*agents[1], before + 0.1f);
}

namespace navtest
{
TEST_F(NavMeshAgentTest, SteeringReadingsFollowTheCrowdAndFallBackToTheTransformOutsideIt)
{
    NavMeshAgent& agent = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_FALSE(agent.InCrowd());
    EXPECT_EQ(Vector3f(0, 0, 0), agent.GetDesiredVelocity());
    EXPECT_EQ(Vector3f(5, 0, 5), agent.GetSteeringTarget());
    EXPECT_EQ(agent.GetPosition(), agent.GetEndPositionOfCurrentPath());
    EXPECT_FALSE(agent.IsPathValid());
    EXPECT_FALSE(agent.IsPathPartial());

    LoadFloor();
    ASSERT_TRUE(agent.InCrowd());
    agent.SetAutoBraking(false);
    EXPECT_FALSE(agent.GetAutoBraking());
    const dtCrowdAgent& crowdAgent = *m_Manager->GetCrowd()->getAgent(agent.GetAgentHandle());
    EXPECT_EQ(0, crowdAgent.params.updateFlags & kCrowdUpdateAutoBraking);
    ASSERT_TRUE(agent.SetDestination(Vector3f(20, 0, 5)));
    for (int step = 0; step < 20; ++step)
        m_Manager->UpdateCrowdSystem(0.02f);
    EXPECT_TRUE(agent.IsPathValid());
    EXPECT_FALSE(agent.IsPathPartial());
    EXPECT_NEAR(20.0f, agent.GetEndPositionOfCurrentPath().x, 1e-4f);
    // The first corner ahead on the straight line to the goal.
    ASSERT_GT(crowdAgent.cornerCount, 0);
    EXPECT_FLOAT_EQ(crowdAgent.cornerVerts[0], agent.GetSteeringTarget().x);
    EXPECT_GT(agent.GetSteeringTarget().x, crowdAgent.position[0]);
    EXPECT_NEAR(5.0f, agent.GetSteeringTarget().z, 1e-4f);
    const Vector3f desired = agent.GetDesiredVelocity();
    EXPECT_GT(desired.x, 1.0f);
    EXPECT_NEAR(0.0f, desired.z, 0.05f);
    EXPECT_NEAR(crowdAgent.position[0], agent.GetGroundPosition().x, 1e-5f);
    agent.SetVelocity(Vector3f(0, 0, 1));
    EXPECT_FLOAT_EQ(1.0f, crowdAgent.velocity[2]);
}
} // namespace navtest
