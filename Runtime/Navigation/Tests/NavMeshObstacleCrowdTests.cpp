// The obstacle component's life in the crowd: it holds a crowd slot while enabled on an active
// object, hands over its world shape each frame, and nothing a scene or script gives it (NaN,
// negative sizes, a zero scale, an unknown shape) reaches the agents around it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"

namespace navtest
{
namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

bool Finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A quarter turn about the vertical.
Quaternionf QuarterTurn()
{
    const float h = std::sqrt(0.5f);
    return Quaternionf(0.0f, h, 0.0f, h);
}
} // namespace

class NavMeshObstacleCrowdTest : public NavMeshAgentTest
{
protected:
    const dtCrowdObstacle* CrowdObstacle(NavMeshObstacle& obstacle)
    {
        const int32_t handle = obstacle.GetCrowdHandle();
        dtCrowd* crowd = m_Manager->GetCrowd();
        if (crowd == nullptr || handle < 0 || !crowd->IsObstacleHandleLive(handle))
            return nullptr;
        return crowd->GetObstacle(handle);
    }
};

// Disabling, deactivating or destroying an obstacle frees its crowd slot at once; enabling it takes
// a slot again at the next frame. A freed slot left behind would keep agents away from nothing.
TEST_F(NavMeshObstacleCrowdTest, AnObstacleHoldsACrowdSlotOnlyWhileEnabledOnAnActiveObject)
{
    LoadFloor();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
    NavMeshObstacle& other = MakeObstacle(Vector3f(4.0f, 0.5f, 4.0f));
    Frame(0.02f);
    dtCrowd& crowd = *m_Manager->GetCrowd();
    ASSERT_EQ(2, crowd.GetObstacleCount());
    ASSERT_NE(nullptr, CrowdObstacle(obstacle));

    obstacle.SetEnabled(false);
    EXPECT_EQ(1, crowd.GetObstacleCount()) << "disabled";
    EXPECT_EQ(-1, obstacle.GetCrowdHandle());
    Frame(0.02f);
    EXPECT_EQ(1, crowd.GetObstacleCount()) << "a disabled obstacle came back";

    obstacle.SetEnabled(true);
    Frame(0.02f);
    EXPECT_EQ(2, crowd.GetObstacleCount()) << "enabled again";
    ASSERT_NE(nullptr, CrowdObstacle(obstacle));
    EXPECT_FLOAT_EQ(11.0f, CrowdObstacle(obstacle)->position[0]);

    obstacle.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(1, crowd.GetObstacleCount()) << "its object deactivated";
    obstacle.GetGameObject().Activate();
    Frame(0.02f);
    EXPECT_EQ(2, crowd.GetObstacleCount()) << "its object active again";

    DestroyObjectHighLevel(&obstacle.GetGameObject());
    EXPECT_EQ(1, crowd.GetObstacleCount()) << "destroyed";
    Frame(0.02f);
    EXPECT_EQ(1, crowd.GetObstacleCount());
    // The one left is still the one at (4, 4), moved to the freed place of the manager's list.
    ASSERT_NE(nullptr, CrowdObstacle(other));
    EXPECT_FLOAT_EQ(4.0f, CrowdObstacle(other)->position[0]);
    DestroyObjectHighLevel(&other.GetGameObject());
    EXPECT_EQ(0, crowd.GetObstacleCount());
}

// The crowd gets the world shape every frame: the centre through the transform, extents by the
// lossy scale, the rotation's axes, the velocity set last, and a capsule as a cylinder whose
// radius takes the larger horizontal scale.
TEST_F(NavMeshObstacleCrowdTest, TheCrowdFollowsTheObstaclesWorldShapeEachFrame)
{
    LoadFloor();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(10.0f, 0.5f, 10.0f));
    Transform& transform = *obstacle.GetGameObject().QueryComponentTransform();
    obstacle.SetExtents(Vector3f(2.0f, 0.5f, 0.5f));
    obstacle.SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    transform.SetRotation(QuarterTurn());
    transform.SetLocalScale(Vector3f(1.0f, 2.0f, 3.0f));
    obstacle.SetVelocity(Vector3f(0.5f, 0.0f, -0.25f));
    Frame(0.02f);
    const dtCrowdObstacle* o = CrowdObstacle(obstacle);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(kCrowdObstacleBox, o->shape);
    // The centre (1, 0, 0) turned a quarter about y lies along z.
    EXPECT_NEAR(10.0f, o->position[0], 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(o->position[2] - 10.0f), 1e-4f);
    EXPECT_NEAR(2.0f, o->extents[0], 1e-5f);
    EXPECT_NEAR(1.0f, o->extents[1], 1e-5f);
    EXPECT_NEAR(1.5f, o->extents[2], 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(o->xAxis[2]), 1e-5f) << "the x axis turned onto z";
    EXPECT_NEAR(1.0f, o->yAxis[1], 1e-5f);
    EXPECT_FLOAT_EQ(0.5f, o->velocity[0]);
    EXPECT_FLOAT_EQ(-0.25f, o->velocity[2]);

    transform.SetPosition(Vector3f(14.0f, 0.5f, 10.0f));
    obstacle.SetShape(kObstacleShapeCapsule);
    obstacle.SetRadius(0.4f);
    Frame(0.02f);
    o = CrowdObstacle(obstacle);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(kCrowdObstacleCylinder, o->shape);
    EXPECT_NEAR(14.0f, o->position[0], 1e-4f);
    EXPECT_NEAR(0.4f * 3.0f, o->extents[0], 1e-5f);
    EXPECT_NEAR(0.4f * 3.0f, o->extents[2], 1e-5f);
}

// A long box turned a quarter stands across the agent's way and stops it; were its rotation lost
// it would lie along the way and the agent would be pushed aside and walk past it.
TEST_F(NavMeshObstacleCrowdTest, ATurnedBoxBlocksItsTurnedFootprint)
{
    LoadFloor();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
    obstacle.SetExtents(Vector3f(8.0f, 0.5f, 1.0f));
    obstacle.GetGameObject().QueryComponentTransform()->SetRotation(QuarterTurn());
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 10.5f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(20.5f, 0.0f, 10.5f)));
    for (int frame = 0; frame < 300; ++frame)
        Frame(0.02f);
    const Vector3f at = TransformOf(agent).GetPosition();
    EXPECT_LT(at.x, 11.0f - 1.0f - 0.5f + 0.05f) << "the agent got through the wall";
    EXPECT_GT(at.x, 5.0f);
}

// Regression: an obstacle's NaN centre, velocity or extents, negative extents or a zero scale went
// into the crowd unchanged, and the NaN spread into the positions of the agents avoiding it.
TEST_F(NavMeshObstacleCrowdTest, HostileObstacleValuesNeverReachTheCrowd)
{
    LoadFloor();
    const struct
    {
        const char* name;
        void (*spoil)(NavMeshObstacle&);
    } cases[] = {
        {"NaN extents", [](NavMeshObstacle& o) { o.SetExtents(Vector3f(kNaN, 0.5f, kNaN)); }},
        {"negative extents", [](NavMeshObstacle& o) { o.SetExtents(Vector3f(-1.0f, -2.0f, -3.0f)); }},
        {"NaN centre", [](NavMeshObstacle& o) { o.SetCenter(Vector3f(kNaN, 0.0f, 0.0f)); }},
        {"NaN velocity", [](NavMeshObstacle& o) { o.SetVelocity(Vector3f(kNaN, kNaN, kNaN)); }},
        {"infinite velocity",
         [](NavMeshObstacle& o) { o.SetVelocity(Vector3f(std::numeric_limits<float>::infinity(), 0.0f, 0.0f)); }},
        {"zero scale", [](NavMeshObstacle& o)
         { o.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f)); }},
        {"unknown shape", [](NavMeshObstacle& o) { o.SetShape(7); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
        obstacle.SetExtents(Vector3f(1.0f, 0.5f, 1.0f));
        NavMeshAgent& agent = MakeAgent(Vector3f(8.5f, 0.0f, 10.5f));
        ASSERT_TRUE(agent.SetDestination(Vector3f(14.5f, 0.0f, 10.5f)));
        Frame(0.02f);
        c.spoil(obstacle);
        for (int frame = 0; frame < 60; ++frame)
            Frame(0.02f);
        const dtCrowdObstacle* o = CrowdObstacle(obstacle);
        ASSERT_NE(nullptr, o);
        EXPECT_TRUE(Finite3(o->position));
        EXPECT_TRUE(Finite3(o->velocity));
        EXPECT_TRUE(Finite3(o->extents));
        for (float e : o->extents)
            EXPECT_GT(e, 0.0f);
        const Vector3f at = TransformOf(agent).GetPosition();
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z))
            << at.x << " " << at.y << " " << at.z;
        EXPECT_TRUE(Finite3(CrowdAgent(agent).velocity));
        DestroyObjectHighLevel(&agent.GetGameObject());
        DestroyObjectHighLevel(&obstacle.GetGameObject());
        Frame(0.02f);
    }
}

// Fitted to an object without renderers, an obstacle takes the class defaults for its shape; an
// unknown shape keeps what it had.
TEST_F(NavMeshObstacleCrowdTest, FittingWithoutRenderersGivesTheDefaultExtents)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0.0f, 0.0f, 0.0f));
    obstacle.SetCenter(Vector3f(1.0f, 2.0f, 3.0f));
    obstacle.SetExtents(Vector3f(4.0f, 4.0f, 4.0f));
    obstacle.FitExtents();
    EXPECT_EQ(NavMeshObstacle::s_DefaultBoxExtents, obstacle.GetExtents());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), obstacle.GetCenter());
    obstacle.SetShape(kObstacleShapeCapsule);
    obstacle.SetExtents(Vector3f(4.0f, 4.0f, 4.0f));
    obstacle.FitExtents();
    EXPECT_EQ(NavMeshObstacle::s_DefaultCylinderExtents, obstacle.GetExtents());
    obstacle.SetShape(5);
    obstacle.SetExtents(Vector3f(3.0f, 3.0f, 3.0f));
    obstacle.FitExtents();
    EXPECT_EQ(Vector3f(3.0f, 3.0f, 3.0f), obstacle.GetExtents());
    obstacle.CheckConsistency();
    EXPECT_EQ(kObstacleShapeCapsule, obstacle.GetShape());
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), NavMeshObstacle::s_DefaultBoxExtents);
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 0.5f), NavMeshObstacle::s_DefaultCylinderExtents);
}

// A carving obstacle given hostile sizes: the mesh stays usable and an agent still walks it.
TEST_F(NavMeshObstacleCrowdTest, AHostileCarvingObstacleLeavesTheMeshUsable)
{
    LoadFloor();
    const Vector3f spoils[] = {Vector3f(-1.0f, -2.0f, -3.0f), Vector3f(kNaN, 0.5f, 0.5f), Vector3f(0.0f, 0.0f, 0.0f)};
    for (const Vector3f& extents : spoils)
    {
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
        obstacle.SetCarving(true);
        obstacle.SetExtents(extents);
        NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 10.5f));
        for (int frame = 0; frame < 5; ++frame)
            Frame(0.02f);
        ASSERT_TRUE(agent.SetDestination(Vector3f(20.5f, 0.0f, 10.5f)));
        for (int frame = 0; frame < 200; ++frame)
            Frame(0.02f);
        const Vector3f at = TransformOf(agent).GetPosition();
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.z));
        EXPECT_GT(at.x, 12.0f) << extents.x;
        DestroyObjectHighLevel(&agent.GetGameObject());
        DestroyObjectHighLevel(&obstacle.GetGameObject());
        Frame(0.02f);
    }
}
} // namespace navtest

namespace navtest
{
// The manager made a new crowd with every mesh: what the crowd held went with the last surface, and
// a registered obstacle was dropped from it though it stood on. The crowd now outlives the mesh, its
// obstacles and settings with it, and takes the next mesh with that mesh's search extents.
TEST_F(NavMeshObstacleCrowdTest, TheCrowdKeepsItsObstaclesAndSettingsThroughAnEmptyMeshAndTakesTheNext)
{
    LoadFloor();
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(11.0f, 0.5f, 10.5f));
    Frame(0.02f);
    dtCrowd* crowd = m_Manager->GetCrowd();
    ASSERT_NE(nullptr, crowd);
    ASSERT_EQ(1, crowd->GetObstacleCount());
    const int32_t slot = obstacle.GetCrowdHandle();
    ASSERT_GE(slot, 0);
    // Qualities 1 ... 4 sample quality 0's pattern with more and more (divisions, rings, depth).
    const dtObstacleAvoidanceParams base = crowd->getObstacleAvoidanceParams(0);
    const int sampling[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int quality = 1; quality <= 4; ++quality)
    {
        SCOPED_TRACE(quality);
        const dtObstacleAvoidanceParams& p = crowd->getObstacleAvoidanceParams(quality);
        EXPECT_EQ(base.velocityBias, p.velocityBias);
        EXPECT_EQ(base.impactTimeWeight, p.impactTimeWeight);
        EXPECT_EQ(sampling[quality - 1][0], int(p.adaptiveDivisions));
        EXPECT_EQ(sampling[quality - 1][1], int(p.adaptiveRings));
        EXPECT_EQ(sampling[quality - 1][2], int(p.adaptiveDepth));
    }
    dtObstacleAvoidanceParams changed = crowd->getObstacleAvoidanceParams(2);
    const dtObstacleAvoidanceParams kept = changed;
    changed.velocityBias = 0.25f;
    crowd->setObstacleAvoidanceParams(2, changed);

    m_Manager->UnloadNavMeshData(kScene);
    EXPECT_EQ(nullptr, m_Manager->GetInternalNavMesh());
    EXPECT_EQ(nullptr, m_Manager->GetCrowd()) << "no crowd to use without a mesh";
    Frame(0.02f);
    EXPECT_EQ(slot, obstacle.GetCrowdHandle());

    // A narrower bake: the crowd searches ten times its radius, by (2, 1.5, 2).
    DestroySingleObject(m_Data);
    NavMeshGridTile grid;
    grid.cellsX = 30;
    grid.cellsZ = 30;
    NavMeshParams narrow = GridTileParams(30.0f);
    narrow.walkableRadius = 0.25f;
    m_Data = static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Data->Reset();
    m_Data->SetData({WriteNavMeshGridTile(grid)}, narrow);
    ASSERT_TRUE(m_Manager->LoadNavMeshData(kScene, m_Data));
    ASSERT_EQ(crowd, m_Manager->GetCrowd());
    EXPECT_EQ(0.25f, crowd->getObstacleAvoidanceParams(2).velocityBias);
    crowd->setObstacleAvoidanceParams(2, kept);
    EXPECT_FLOAT_EQ(5.0f, crowd->getQueryExtents()[0]);
    EXPECT_FLOAT_EQ(3.75f, crowd->getQueryExtents()[1]);
    EXPECT_FLOAT_EQ(5.0f, crowd->getQueryExtents()[2]);
    Frame(0.02f);
    EXPECT_EQ(1, crowd->GetObstacleCount()) << "the obstacle is in the crowd once";
    EXPECT_EQ(slot, obstacle.GetCrowdHandle());
    ASSERT_NE(nullptr, CrowdObstacle(obstacle));
    EXPECT_FLOAT_EQ(11.0f, CrowdObstacle(obstacle)->position[0]);

    // An agent joins the kept crowd and walks on the new mesh.
    NavMeshAgent& agent = MakeAgent(Vector3f(2.5f, 0.0f, 2.5f));
    ASSERT_TRUE(agent.InCrowd());
    ASSERT_TRUE(agent.SetDestination(Vector3f(6.5f, 0.0f, 2.5f)));
    for (int i = 0; i < 200; ++i)
        Frame(0.02f);
    EXPECT_NEAR(6.5f, CrowdAgent(agent).position[0], 0.05f);
    EXPECT_NEAR(2.5f, CrowdAgent(agent).position[2], 0.05f);
}
} // namespace navtest
