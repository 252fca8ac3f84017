#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"

namespace navtest
{
namespace
{
float HorizontalSpeed(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[2] * v[2]);
}
} // namespace

// With automatic braking the agent slows over its last two radii and stands on its end point; without
// it, it reaches the end point at full speed.
TEST_F(NavMeshAgentTest, AutomaticBrakingDecidesTheSpeedAtTheEndPoint)
{
    LoadFloor();
    const struct
    {
        bool braking;
        float minSpeed, maxSpeed; // at the first frame within 0.3 of the end
    } cases[] = {{true, 0.0f, 2.5f}, {false, 3.3f, 3.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.braking);
        NavMeshAgent& agent = MakeAgent(Vector3f(3.5f, 0, 15.5f));
        ASSERT_TRUE(agent.InCrowd());
        agent.SetAutoBraking(c.braking);
        EXPECT_EQ(c.braking, (CrowdAgent(agent).params.updateFlags & kCrowdUpdateAutoBraking) != 0);
        ASSERT_TRUE(agent.SetDestination(Vector3f(15.5f, 0, 15.5f)));
        int frame = 0;
        for (; frame < 400 && 15.5f - CrowdAgent(agent).position[0] > 0.3f; ++frame)
            Frame(0.02f);
        ASSERT_LT(frame, 400);
        const float speed = HorizontalSpeed(CrowdAgent(agent).velocity);
        EXPECT_GE(speed, c.minSpeed);
        EXPECT_LE(speed, c.maxSpeed);
        for (int i = 0; i < 50; ++i)
            Frame(0.02f);
        if (c.braking)
        {
            EXPECT_NEAR(15.5f, CrowdAgent(agent).position[0], 1e-3f);
            EXPECT_EQ(0.0f, HorizontalSpeed(CrowdAgent(agent).velocity));
        }
        DestroyObjectHighLevel(&agent.GetGameObject());
    }
}

// With position updates off the write-back leaves the transform where it is and a moved transform
// does not move the crowd agent; the script's position is still the crowd's. With rotation updates
// off the transform keeps its rotation, pitch included; switched on, the heading is read afresh.
TEST_F(NavMeshAgentTest, UpdatePositionAndRotationOffLeaveTheTransformAlone)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(5.5f, 0, 5.5f));
    ASSERT_TRUE(agent.InCrowd());
    Transform& transform = TransformOf(agent);
    const Quaternionf pitched(std::sin(0.15f), 0.0f, 0.0f, std::cos(0.15f));
    transform.SetRotation(pitched);
    agent.SetUpdatePosition(false);
    agent.SetUpdateRotation(false);
    EXPECT_FALSE(agent.GetUpdatePosition());
    EXPECT_FALSE(agent.GetUpdateRotation());
    ASSERT_TRUE(agent.SetDestination(Vector3f(20.5f, 0, 5.5f)));
    for (int i = 0; i < 100; ++i)
        Frame(0.02f);
    const float walked = CrowdAgent(agent).position[0];
    EXPECT_GT(walked, 9.0f);
    EXPECT_EQ(Vector3f(5.5f, 0, 5.5f), transform.GetPosition());
    const Quaternionf kept = transform.GetRotation();
    EXPECT_NEAR(pitched.x, kept.x, 1e-6f);
    EXPECT_NEAR(pitched.w, kept.w, 1e-6f);
    EXPECT_NEAR(walked, agent.GetPosition().x, 1e-4f);

    // A transform moved from outside drags nothing along.
    agent.ResetPath();
    for (int i = 0; i < 50; ++i)
        Frame(0.02f);
    ASSERT_EQ(0.0f, HorizontalSpeed(CrowdAgent(agent).velocity));
    EXPECT_EQ(Vector3f(5.5f, 0, 5.5f), transform.GetPosition());
    const float standing = CrowdAgent(agent).position[0];
    transform.SetPosition(Vector3f(5.5f, 0, 20.5f));
    Frame(0.02f);
    EXPECT_NEAR(standing, CrowdAgent(agent).position[0], 1e-4f);
    EXPECT_NEAR(5.5f, CrowdAgent(agent).position[2], 1e-4f);

    // On again: the next write-back puts the transform on the crowd and turns it upright, starting
    // from the heading the transform has.
    agent.SetUpdatePosition(true);
    agent.SetUpdateRotation(true);
    Frame(0.02f);
    EXPECT_NEAR(standing, transform.GetPosition().x, 1e-4f);
    EXPECT_NEAR(5.5f, transform.GetPosition().z, 1e-4f);
    const Quaternionf upright = transform.GetRotation();
    EXPECT_NEAR(0.0f, upright.x, 1e-6f);
    EXPECT_NEAR(0.0f, upright.z, 1e-6f);
    EXPECT_NEAR(1.0f, upright.w, 1e-5f);
}

// The remaining distance a script reads right after a new end point inside the last polygon of a
// fresh path: no search runs, and the distance is worked out from the corridor, not the old value.
TEST_F(NavMeshAgentTest, ANewEndInTheLastPolygonIsTakenInPlaceAndItsDistanceWorkedOut)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent(Vector3f(5.5f, 0, 5.5f));
    ASSERT_TRUE(agent.InCrowd());
    ASSERT_TRUE(agent.SetDestination(Vector3f(5.5f, 0, 12.5f)));
    for (int i = 0; i < 10; ++i)
        Frame(0.02f);
    ASSERT_FALSE(agent.PathPending());
    const float before = CrowdAgent(agent).remainingDistance;
    ASSERT_GT(before, 5.0f);
    ASSERT_TRUE(agent.SetDestination(Vector3f(5.9f, 0, 12.9f)));
    EXPECT_FALSE(agent.PathPending());
    EXPECT_TRUE(m_Manager->GetCrowd()->getMoveRequestQueue().empty());
    EXPECT_EQ(-1.0f, CrowdAgent(agent).remainingDistance);
    const float* position = CrowdAgent(agent).position;
    const float dx = 5.9f - position[0], dz = 12.9f - position[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), agent.GetRemainingDistance(), 1e-3f);
}
} // namespace navtest

namespace navtest
{
// An agent of radius 1e30 (a hostile scale or size) pushed its neighbours by infinities in the
// collision passes and left them at NaN. Agents at sizes no caller would pick: the crowd keeps every
// agent's position and velocity finite.
TEST_F(NavMeshAgentTest, HostileAgentSizesKeepTheCrowdFinite)
{
    LoadFloor();
    const struct
    {
        const char* name;
        Vector3f scale;
        float radius, height, speed, acceleration;
    } cases[] = {
        {"huge scale", Vector3f(1e30f, 1e30f, -1e30f), 0.5f, 2.0f, 3.5f, 8.0f},
        {"huge radius", Vector3f(1, 1, 1), 1e30f, 1e30f, 3.5f, 8.0f},
        {"huge speed", Vector3f(1, 1, 1), 0.5f, 2.0f, 1e30f, 1e30f},
        {"zero scale", Vector3f(0, 0, 0), 0.5f, 2.0f, 3.5f, 8.0f},
        {"nan sizes", Vector3f(1, 1, 1), NAN, NAN, NAN, NAN},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshAgent& hostile = MakeAgent(Vector3f(10.5f, 0, 10.5f));
        NavMeshAgent& walker = MakeAgent(Vector3f(12.5f, 0, 10.5f));
        ASSERT_TRUE(hostile.InCrowd());
        ASSERT_TRUE(walker.InCrowd());
        TransformOf(hostile).SetLocalScale(c.scale);
        hostile.SetRadius(c.radius);
        hostile.SetHeight(c.height);
        hostile.SetSpeed(c.speed);
        hostile.SetAcceleration(c.acceleration);
        hostile.SetDestination(Vector3f(20.5f, 0, 20.5f));
        walker.SetDestination(Vector3f(2.5f, 0, 10.5f));
        for (int i = 0; i < 30; ++i)
            Frame(0.02f);
        for (NavMeshAgent* agent : {&hostile, &walker})
        {
            ASSERT_TRUE(agent->InCrowd());
            const dtCrowdAgent& a = CrowdAgent(*agent);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_TRUE(std::isfinite(a.position[k]));
                EXPECT_TRUE(std::isfinite(a.velocity[k]));
                EXPECT_TRUE(std::isfinite(a.effectiveVelocity[k]));
            }
            EXPECT_TRUE(std::isfinite(agent->GetPosition().x));
        }
        DestroyObjectHighLevel(&hostile.GetGameObject());
        DestroyObjectHighLevel(&walker.GetGameObject());
    }
}
} // namespace navtest

namespace navtest
{
// An agent under a parent scaled by 2 is twice as wide in the crowd and keeps twice its radius from
// a neighbour it overlaps.
TEST_F(NavMeshAgentTest, AnAgentUnderAScaledParentKeepsItsScaledRadiusFromNeighbours)
{
    LoadFloor();
    GameObject& parent = CreateGameObject("Parent", "Transform", nullptr);
    m_Objects.push_back(parent.GetInstanceID());
    parent.QueryComponentTransform()->SetPosition(Vector3f(10.5f, 0, 10.5f));
    NavMeshAgent& wide = MakeAgent(Vector3f(10.5f, 0, 10.5f), parent.QueryComponentTransform());
    NavMeshAgent& narrow = MakeAgent(Vector3f(10.9f, 0, 10.5f));
    ASSERT_TRUE(wide.InCrowd());
    ASSERT_TRUE(narrow.InCrowd());
    EXPECT_FLOAT_EQ(0.5f, CrowdAgent(wide).params.radius);
    // The parent's scale reaches the agent through its transform's message.
    parent.QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_FLOAT_EQ(1.0f, CrowdAgent(wide).params.radius);
    EXPECT_FLOAT_EQ(4.0f, CrowdAgent(wide).params.height);
    EXPECT_FLOAT_EQ(0.5f, CrowdAgent(narrow).params.radius);
    for (int i = 0; i < 60; ++i)
        Frame(0.02f);
    const float* a = CrowdAgent(wide).position;
    const float* b = CrowdAgent(narrow).position;
    const float distance = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[2] - b[2]) * (a[2] - b[2]));
    EXPECT_NEAR(1.5f, distance, 0.05f);
}
} // namespace navtest
