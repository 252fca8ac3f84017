// The avoidance sampler on its own: what it answers with nothing near, with degenerate settings, and
// which candidates walls, circles and boxes leave.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/ObstacleAvoidance.h"

namespace
{
const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
const float kStill[3] = {0.0f, 0.0f, 0.0f};
const float kAxisX[3] = {1.0f, 0.0f, 0.0f};
const float kAxisY[3] = {0.0f, 1.0f, 0.0f};
const float kAxisZ[3] = {0.0f, 0.0f, 1.0f};

TEST(ObstacleAvoidanceTest, NothingNearOrNoSpeedOrNoDepthAnswersWithoutSampling)
{
    dtObstacleAvoidanceQuery query;
    const float desired[3] = {2.0f, 0.0f, 1.0f};
    float result[3] = {9, 9, 9};
    dtObstacleAvoidanceParams params;

    query.reset(kOrigin, 0.5f, 2.0f);
    EXPECT_EQ(0, query.sampleVelocityAdaptive(kStill, desired, 3.0f, result, 2.0f, params));
    EXPECT_EQ(2.0f, result[0]);
    EXPECT_EQ(1.0f, result[2]);

    const float far[3] = {50.0f, 0.0f, 0.0f};
    query.addCircle(far, 0.5f, 1.0f, kStill, kStill);
    EXPECT_EQ(0, query.sampleVelocityAdaptive(kStill, desired, 0.000001f, result, 2.0f, params));
    EXPECT_EQ(0.0f, result[0]);
    EXPECT_EQ(0.0f, result[2]);

    // Depth 0: the desired velocity scaled by the bias plus the small side term.
    params.adaptiveDepth = 0;
    EXPECT_EQ(0, query.sampleVelocityAdaptive(kStill, desired, 3.0f, result, 2.0f, params));
    EXPECT_FLOAT_EQ(0.7f * 2.0f + 0.04f * 1.0f, result[0]);
    EXPECT_FLOAT_EQ(0.7f * 1.0f - 0.04f * 2.0f, result[2]);

    // Nothing in the way: the desired velocity is evaluated first and no later candidate beats it.
    params.adaptiveDepth = 3;
    EXPECT_EQ(22 * 3, query.sampleVelocityAdaptive(kStill, desired, 10.0f, result, 2.0f, params));
    EXPECT_FLOAT_EQ(2.0f, result[0]);
    EXPECT_FLOAT_EQ(1.0f, result[2]);
}

TEST(ObstacleAvoidanceTest, ACircleAheadTurnsTheVelocityAsideAndATouchingWallBlocksAllButAway)
{
    dtObstacleAvoidanceQuery query;
    dtObstacleAvoidanceParams params;
    const float desired[3] = {3.0f, 0.0f, 0.0f};
    float result[3];

    query.reset(kOrigin, 0.5f, 2.0f);
    const float ahead[3] = {2.0f, 0.0f, 0.0f};
    query.addCircle(ahead, 0.5f, 1.0f, kStill, kStill);
    EXPECT_GT(query.sampleVelocityAdaptive(kStill, desired, 3.0f, result, 2.0f, params), 0);
    // Not the desired velocity straight into it, and cheaper than that.
    const float chosen[2] = {result[0], result[2]}, want[2] = {3.0f, 0.0f}, still[2] = {0.0f, 0.0f};
    EXPECT_FALSE(result[0] == 3.0f && result[2] == 0.0f);
    EXPECT_LT(query.processSample(chosen, still, want), query.processSample(want, still, want));

    // A wall touching the agent along x, the agent in front of it: towards it costs the most.
    query.reset(kOrigin, 0.5f, 2.0f);
    const float p[3] = {5.0f, 0.0f, -0.01f}, q[3] = {-5.0f, 0.0f, -0.01f};
    query.addBoundarySegment(p, q);
    ASSERT_EQ(1, query.getSegmentCount());
    query.sampleVelocityAdaptive(kStill, desired, 3.0f, result, 2.0f, params);
    const float into[2] = {0.0f, -3.0f}, away[2] = {0.0f, 3.0f};
    EXPECT_GT(query.processSample(into, still, want), query.processSample(away, still, want));
    // Behind a wall that does not touch: ignored.
    query.reset(kOrigin, 0.5f, 2.0f);
    const float p2[3] = {-5.0f, 0.0f, -2.0f}, q2[3] = {5.0f, 0.0f, -2.0f};
    query.addBoundarySegment(p2, q2);
    EXPECT_EQ(0, query.getSegmentCount());
}

TEST(ObstacleAvoidanceTest, ABoxGivesItsFacingSidesAndNothingAboveTheHead)
{
    dtObstacleAvoidanceQuery query;
    const float extents[3] = {1.0f, 0.5f, 1.0f};
    query.reset(kOrigin, 0.5f, 2.0f);
    const float above[3] = {3.0f, 5.0f, 0.0f};
    query.addBox(above, extents, kAxisX, kAxisY, kAxisZ, kStill);
    EXPECT_EQ(0, query.getCircleCount());
    EXPECT_EQ(0, query.getCapsuleCount());

    // Straight ahead along +x: only the near side faces the agent (one capsule, its two corners).
    const float ahead[3] = {3.0f, 0.5f, 0.0f};
    query.addBox(ahead, extents, kAxisX, kAxisY, kAxisZ, kStill);
    EXPECT_EQ(1, query.getCapsuleCount());
    EXPECT_EQ(2, query.getCircleCount());
    // Diagonally: two sides.
    query.reset(kOrigin, 0.5f, 2.0f);
    const float diagonal[3] = {3.0f, 0.5f, 3.0f};
    query.addBox(diagonal, extents, kAxisX, kAxisY, kAxisZ, kStill);
    EXPECT_EQ(2, query.getCapsuleCount());
    EXPECT_EQ(3, query.getCircleCount());

    // A capsule standing upright within the slab: both ends of its cut axis (one place seen from
    // above) as circles and the capsule between them.
    query.reset(kOrigin, 0.5f, 2.0f);
    const float capsule[3] = {0.5f, 1.0f, 0.0f};
    query.addCapsule(ahead, capsule, kAxisY, kStill);
    EXPECT_EQ(2, query.getCircleCount());
    EXPECT_EQ(1, query.getCapsuleCount());
}
} // namespace
