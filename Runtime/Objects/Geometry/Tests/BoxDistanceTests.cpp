/*
 * Runs a table of hand-worked points through both distance functions, so that they must agree with
 * the expected value and with each other, then checks separately that an inside point keeps even
 * its sign bit. The distances are compared exactly, which works because the table uses values that
 * floats hold without rounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Objects/Geometry/BoxDistance.h"

TEST(BoxDistance, ClosestPointAndSquaredDistanceAgainstTheUnitBox)
{
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // A zero extent makes every offset in z count in full: (13, -5, 5) has excesses 1, 0 and 3, so
    // 1 + 9 = 10.
    const AABB shifted(Vector3f(10, -5, 2), Vector3f(2, 0.5F, 0)); // flat in z
    struct Case
    {
        AABB box;
        Vector3f point, closest;
        float sqr;
    } cases[] = {
        {unit, Vector3f(0.25F, -0.5F, 0.75F), Vector3f(0.25F, -0.5F, 0.75F), 0}, // inside: unchanged
        {unit, Vector3f(1, -1, 1), Vector3f(1, -1, 1), 0},                       // on a corner counts as inside
        {unit, Vector3f(3, 0, 0), Vector3f(1, 0, 0), 4},
        {unit, Vector3f(3, 3, 3), Vector3f(1, 1, 1), 12},
        {unit, Vector3f(-2, 0, 0), Vector3f(-1, 0, 0), 1},
        {unit, Vector3f(0.5F, -4, 0.5F), Vector3f(0.5F, -1, 0.5F), 9},
        {shifted, Vector3f(13, -5, 5), Vector3f(12, -5, 2), 10},
        {shifted, Vector3f(9, -5, 2), Vector3f(9, -5, 2), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << "," << c.point.z);
        // No case expects these start values, so an output left unwritten fails.
        Vector3f closest(99, 99, 99);
        float sqr = -1;
        CalculateClosestPoint(c.point, c.box, closest, sqr);
        EXPECT_EQ(c.closest, closest);
        EXPECT_EQ(c.sqr, sqr);
        EXPECT_EQ(c.sqr, CalculateSqrDistance(c.point, c.box));
    }
}

TEST(BoxDistance, InsidePointIsCopiedBitForBit)
{
    // -0 stays -0: the input point is returned, not rebuilt from centre plus offset.
    const AABB box(Vector3f(0.1F, 0, 0), Vector3f(1, 1, 1));
    const Vector3f point(-0.0F, 0.3F, 0.7F);
    Vector3f closest;
    float sqr = 1;
    CalculateClosestPoint(point, box, closest, sqr);
    // Equality can't tell -0 from 0, hence the sign bit. Rebuilding would give 0.1 + (-0.1) = +0.
    EXPECT_TRUE(std::signbit(closest.x));
    EXPECT_EQ(0.0F, sqr);
}
