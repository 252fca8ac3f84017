/*
 * Checks the overlap test of four query boxes against a list of boxes, and the view that picks one
 * query out of blocks of four. Queries are stored as one array per coordinate, so Lanes brings
 * ordinary vectors into that layout. Hand-written cases fix the edges, such as touching faces and
 * zero extents, and random rounds compare IntersectAny with ScalarIntersectAny, a plain loop that
 * serves as the reference. The last test fills two blocks with known numbers and reads single
 * queries back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IRaycast.h"

namespace
{
// Puts the first vector in lane 0, the next in lane 1 and so on; a lane without a vector stays
// zero. The list must not hold more than four.
math::floatNx3 Lanes(std::initializer_list<Vector3f> values)
{
    math::floatNx3 result = {};
    int lane = 0;
    for (const Vector3f& v : values)
    {
        result.x[lane] = v.x;
        result.y[lane] = v.y;
        result.z[lane] = v.z;
        ++lane;
    }
    return result;
}

// The box test written out lane by lane.
bool ScalarIntersectAny(const math::floatNx3& c, const math::floatNx3& e, const AABB* boxes, size_t count)
{
    // Two boxes overlap when, on all three axes, the distance between centres is at most the sum
    // of the extents. Equality counts: centres 2 apart with extents 1 and 1 give true.
    for (size_t i = 0; i < count; ++i)
        for (int lane = 0; lane < 4; ++lane)
            if (std::fabs(c.x[lane] - boxes[i].m_Center.x) <= e.x[lane] + boxes[i].m_Extent.x &&
                std::fabs(c.y[lane] - boxes[i].m_Center.y) <= e.y[lane] + boxes[i].m_Extent.y &&
                std::fabs(c.z[lane] - boxes[i].m_Center.z) <= e.z[lane] + boxes[i].m_Extent.z)
                return true;
    return false;
}

TEST(IRaycast, IntersectAnyCases)
{
    const Vector3f far(100, 100, 100);
    const Vector3f one(1, 1, 1);
    // Lane 2 is the query of interest; the other lanes are far away.
    struct Case
    {
        const char* what;
        Vector3f queryCenter;
        Vector3f queryExtent;
        std::vector<AABB> boxes;
        bool expected;
    } cases[] = {
        {"no boxes", Vector3f(0, 0, 0), one, {}, false},
        {"touching faces overlap", Vector3f(2, 0, 0), one, {AABB(Vector3f(0, 0, 0), one)}, true},
        {"touching from below", Vector3f(0, -3, 0), Vector3f(1, 2, 1), {AABB(Vector3f(0, 0, 0), one)}, true},
        {"just apart", Vector3f(2.001F, 0, 0), one, {AABB(Vector3f(0, 0, 0), one)}, false},
        {"apart on z only", Vector3f(0, 0, 5), one, {AABB(Vector3f(0, 0, 0), one)}, false},
        {"zero extents at one point",
         Vector3f(3, 4, 5),
         Vector3f(0, 0, 0),
         {AABB(Vector3f(3, 4, 5), Vector3f(0, 0, 0))},
         true},
        {"only the second box overlaps",
         Vector3f(10, 0, 0),
         one,
         {AABB(Vector3f(-10, 0, 0), one), AABB(Vector3f(11, 0.5F, 0), one)},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const math::floatNx3 centers = Lanes({far, far * 2, c.queryCenter, far * 3});
        const math::floatNx3 extents = Lanes({one, one, c.queryExtent, one});
        EXPECT_EQ(c.expected, IRaycast::IntersectAny(centers, extents, c.boxes.data(), c.boxes.size()));
    }
}

TEST(IRaycast, IntersectAnyStopsAtTheCountGiven)
{
    const Vector3f one(1, 1, 1);
    const math::floatNx3 centers =
        Lanes({Vector3f(50, 0, 0), Vector3f(60, 0, 0), Vector3f(10, 0, 0), Vector3f(70, 0, 0)});
    const math::floatNx3 extents = Lanes({one, one, one, one});
    const AABB boxes[] = {AABB(Vector3f(-10, 0, 0), one), AABB(Vector3f(11, 0, 0), one)};
    // Lane 2, at x = 10, overlaps just the second box, at x = 11, so the answer turns on whether
    // the count includes that box.
    EXPECT_FALSE(IRaycast::IntersectAny(centers, extents, boxes, 1));
    EXPECT_TRUE(IRaycast::IntersectAny(centers, extents, boxes, 2));
    EXPECT_FALSE(IRaycast::IntersectAny(centers, extents, boxes, 0));
}

TEST(IRaycast, IntersectAnyAgreesWithTheLaneByLaneTest)
{
    // The fixed seed repeats the same engine values on each run, so a failing round can be reached
    // again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-10, 10), size(0, 2);
    int overlaps = 0;
    for (int round = 0; round < 2000; ++round)
    {
        math::floatNx3 centers, extents;
        for (int lane = 0; lane < 4; ++lane)
        {
            centers.x[lane] = position(random);
            centers.y[lane] = position(random);
            centers.z[lane] = position(random);
            extents.x[lane] = size(random);
            extents.y[lane] = size(random);
            extents.z[lane] = size(random);
        }
        // One to five boxes: round 0 gives 1, round 4 gives 5 and round 5 starts over at 1.
        std::vector<AABB> boxes(1 + round % 5);
        for (AABB& box : boxes)
            box = AABB(Vector3f(position(random), position(random), position(random)),
                       Vector3f(size(random), size(random), size(random)));
        const bool expected = ScalarIntersectAny(centers, extents, boxes.data(), boxes.size());
        // Agreement would mean little if nearly all rounds had the same answer, so the overlapping
        // ones are counted.
        overlaps += expected ? 1 : 0;
        ASSERT_EQ(expected, IRaycast::IntersectAny(centers, extents, boxes.data(), boxes.size())) << round;
    }
    // Both outcomes were exercised.
    EXPECT_GT(overlaps, 100);
    EXPECT_LT(overlaps, 1900);
}

TEST(IRaycast, BatchedOverlapTakesOneLaneOutOfItsBlock)
{
    BatchedOverlaps blocks[2] = {};
    for (int block = 0; block < 2; ++block)
        for (int lane = 0; lane < 4; ++lane)
        {
            // Queries are numbered 4 * block + lane and spaced 10 apart, so no coordinate or
            // radius repeats: block 1, lane 1 is query 5, with base 50 and firstX 51.
            const float base = float(block * 4 + lane) * 10;
            blocks[block].tag[lane] = block * 4 + lane + 100;
            blocks[block].firstX[lane] = base + 1;
            blocks[block].firstY[lane] = base + 2;
            blocks[block].firstZ[lane] = base + 3;
            blocks[block].secondX[lane] = base + 4;
            blocks[block].secondY[lane] = base + 5;
            blocks[block].secondZ[lane] = base + 6;
            blocks[block].radius[lane] = base + 7;
            blocks[block].result[lane] = lane == 1 ? 1 : 0;
        }
    // Nine arrays of four 4-byte values without padding: 144 bytes.
    EXPECT_EQ(9 * 16, int(sizeof(BatchedOverlaps)));
    const BatchedOverlap query(blocks, 5);
    EXPECT_EQ(105, query.tag);
    EXPECT_EQ(51.0F, query.firstX);
    EXPECT_EQ(52.0F, query.firstY);
    EXPECT_EQ(53.0F, query.firstZ);
    EXPECT_EQ(54.0F, query.secondX);
    EXPECT_EQ(55.0F, query.secondY);
    EXPECT_EQ(56.0F, query.secondZ);
    EXPECT_EQ(57.0F, query.radius);
    EXPECT_TRUE(query.result);
    // Query 6 is block 1, lane 2, whose result was set to 0.
    EXPECT_FALSE(BatchedOverlap(blocks, 6).result);
}
} // namespace
