// The raycast interface's batched casts and overlaps against a terrain collider: the same hits as
// the manager's own sphere casts of the same segments, and overlaps that count the terrain where
// those casts meet it.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/Tests/TerrainPhysicsTest.h"

namespace
{
class BatchTerrainTest : public TerrainPhysicsTest
{
protected:
    // A terrain 32 x 8 x 32 with its corner at (-16, 0, -16), rising along x and along z (about
    // 2.3 m over its width and 0.8 m over its length), on a collider of its own.
    TerrainCollider& SlopedTerrain()
    {
        return Terrain(PlaneTerrainData(33, Vector3f(32.0f, 8.0f, 32.0f)), Vector3f(-16.0f, 0.0f, -16.0f));
    }
};

struct TerrainSegment
{
    Vector3f start, end;
    float radius;
};

// Each segment's batched hit on the terrain is the manager's own sphere cast of it: the same
// collider, the sphere's centre one radius off the contact, the surface normal; the overlap form
// counts the terrain for exactly the segments those casts meet it with.
TEST_F(BatchTerrainTest, BatchedHitsOnATerrainAreTheManagersSphereCasts)
{
    TerrainCollider& terrain = SlopedTerrain();
    ASSERT_NE(terrain.GetShape(), nullptr);
    const std::vector<TerrainSegment> segments = {
        {Vector3f(0, 10, 0), Vector3f(0, -2, 0), 0.25f},        // straight down onto the middle
        {Vector3f(-12, 10, -12), Vector3f(-12, -2, -12), 1.0f}, // near the low corner, a wide sphere
        {Vector3f(12, 10, 12), Vector3f(12, -2, 12), 0.5f},     // near the high corner
        {Vector3f(-10, 6, 5), Vector3f(10, -1, 5), 0.3f},       // slanting into the rising ground
        {Vector3f(3, 10, -7), Vector3f(3, 6, -7), 0.5f},        // ends short of the ground
        {Vector3f(40, 10, 0), Vector3f(40, -2, 0), 0.5f},       // beside the terrain
        {Vector3f(-14, 4, 14), Vector3f(-14, 0.5f, 14), 0.1f},  // just reaches the ground
    };
    dynamic_array<BatchedRaycast, 16> records;
    ASSERT_TRUE(records.resize_uninitialized((segments.size() + 3) / 4));
    dynamic_array<BatchedOverlaps> overlaps;
    ASSERT_TRUE(overlaps.resize_uninitialized(records.size()));
    for (size_t i = 0; i < records.size() * 4; ++i)
    {
        const TerrainSegment& s = segments[std::min(i, segments.size() - 1)];
        BatchedRaycast& block = records[i / 4];
        BatchedOverlaps& overlap = overlaps[i / 4];
        const size_t lane = i % 4;
        block.index[lane] = uint32_t(i);
        block.startX[lane] = overlap.firstX[lane] = s.start.x;
        block.startY[lane] = overlap.firstY[lane] = s.start.y;
        block.startZ[lane] = overlap.firstZ[lane] = s.start.z;
        block.endX[lane] = overlap.secondX[lane] = s.end.x;
        block.endY[lane] = overlap.secondY[lane] = s.end.y;
        block.endZ[lane] = overlap.secondZ[lane] = s.end.z;
        block.radius[lane] = overlap.radius[lane] = s.radius;
        overlap.tag[lane] = int32_t(i);
        overlap.result[lane] = -1;
    }
    PhysicsRaycast raycast;
    dynamic_array<BatchedRaycastResult, 16> results;
    raycast.BatchIntersect(records, segments.size(), results, ~0u, true, 64, kQueryTriggerInteractionIgnore, false);
    Collider* colliders[] = {&terrain};
    raycast.BatchOverlap(overlaps, colliders, 1);

    size_t next = 0, hits = 0;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        SCOPED_TRACE(i);
        const TerrainSegment& s = segments[i];
        const Vector3f delta = s.end - s.start;
        RaycastHit cast;
        const bool hit = m_Manager->CapsuleCast(s.start, s.start, s.radius, delta, Magnitude(delta), cast, ~0u,
                                                kQueryTriggerInteractionIgnore);
        EXPECT_EQ(overlaps[i / 4].result[i % 4], hit ? 1 : 0);
        const bool batched = next < results.size() && results[next].index == i;
        ASSERT_EQ(hit, batched);
        if (!hit)
            continue;
        ++hits;
        ASSERT_EQ(cast.collider, &terrain);
        const BatchedRaycastResult& r = results[next++];
        EXPECT_EQ(r.colliderInstanceID, terrain.GetInstanceID());
        EXPECT_EQ(r.rigidBodyOrColliderInstanceID, terrain.GetInstanceID());
        const Vector3f expected = cast.point + cast.normal * (s.radius + 0.000001f);
        EXPECT_NEAR(Magnitude(r.contact - expected), 0.0f, 2e-3f);
        EXPECT_NEAR(Dot(r.normal, cast.normal), 1.0f, 1e-3f);
        // The ground leans back against the slope: its normal tips towards -x and -z.
        EXPECT_LT(r.normal.x, 0.0f);
        EXPECT_LT(r.normal.z, 0.0f);
        EXPECT_GT(r.normal.y, 0.9f);
    }
    EXPECT_EQ(next, results.size());
    EXPECT_EQ(hits, 5u);
}
} // namespace
