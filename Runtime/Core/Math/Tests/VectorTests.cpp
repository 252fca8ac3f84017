/*
 * Checks the Vector3f functions against results worked out by hand, including null, parallel,
 * opposite and very large input. The tests share no state. ExpectNear compares component by
 * component, so an eps of 0 asks for equal values, while EXPECT_EQ goes through the exact
 * operator==.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Vector3.h"

namespace
{
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

TEST(Vector3, RotateTowardsOppositeVectorNeverPassesTheTarget)
{
    // Regression: opposite vectors were turned by the full maxRadiansDelta, overshooting beyond a half turn.
    const Vector3f from(1, 0, 0), to(-1, 0, 0);
    // The turn is about (0, 1, 0), which OrthoNormalVectorFast gives for (1, 0, 0); it carries +x
    // towards -z, hence the negative sine.
    ExpectNear(RotateTowards(from, to, 0.1F, 0.0F), Vector3f(std::cos(0.1F), 0, -std::sin(0.1F)), 1e-6F);
    // 4 and 100 radians both exceed pi, so the angle is cut to a half turn.
    ExpectNear(RotateTowards(from, to, 4.0F, 0.0F), to, 1e-6F);
    ExpectNear(RotateTowards(from, to, 100.0F, 0.0F), to, 1e-6F);
}

TEST(Vector3, RotateTowardsLimitsAngleAndLength)
{
    // The length goes from 2 towards 5 by at most 1, giving 3; the direction makes 0.5 radians of
    // the quarter turn.
    const Vector3f r = RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 5, 0), 0.5F, 1.0F);
    EXPECT_NEAR(Magnitude(r), 3.0F, 1e-5F);
    EXPECT_NEAR(std::atan2(r.y, r.x), 0.5F, 1e-5F);
    ExpectNear(RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 5, 0), 10.0F, 10.0F), Vector3f(0, 5, 0), 1e-5F);
    // Parallel vectors and null vectors move straight.
    ExpectNear(RotateTowards(Vector3f(1, 0, 0), Vector3f(4, 0, 0), 1.0F, 1.0F), Vector3f(2, 0, 0), 1e-6F);
    ExpectNear(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0F, 1.0F), Vector3f(0, 1, 0), 1e-6F);
}

TEST(Vector3, MoveTowardsAndSlerp)
{
    ExpectNear(MoveTowards(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 3), Vector3f(3, 0, 0), 0.0F);
    EXPECT_EQ(MoveTowards(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 3), Vector3f(1, 0, 0));
    // Lengths 2 and 4 blend to 3, and half of the quarter turn is 45 degrees.
    ExpectNear(Slerp(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5F), Vector3f(3, 3, 0) / std::sqrt(2.0F), 1e-5F);
    // Opposite vectors turn about the perpendicular (0, 1, 0).
    ExpectNear(Slerp(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5F), Vector3f(0, 0, -1), 1e-6F);
    ExpectNear(Slerp(Vector3f(0, 0, 0), Vector3f(2, 0, 0), 0.25F), Vector3f(0.5F, 0, 0), 0.0F);
}

TEST(Vector3, NormalizeRobust)
{
    float inv = -1;
    // 1e-6 counts as 0, which leaves a 3-4-5 triangle with length 5 and inverse 0.2.
    ExpectNear(NormalizeRobust(Vector3f(1e-6F, 3, 4), inv), Vector3f(0, 0.6F, 0.8F), 1e-7F);
    EXPECT_NEAR(inv, 0.2F, 1e-7F);
    EXPECT_EQ(NormalizeRobust(Vector3f(0, 0, 0), inv), Vector3f(0, 1, 0));
    EXPECT_EQ(inv, 0.0F);
    // 1e30 squared overflows a float, so the plain Normalize would divide by infinity here.
    ExpectNear(NormalizeRobust(Vector3f(1e30F, 1e30F, 0)), Vector3f(0.70710677F, 0.70710677F, 0), 1e-7F);
    ExpectNear(NormalizeRobust(Vector3f(-3, 4, 0), inv), Vector3f(-0.6F, 0.8F, 0), 1e-7F);
    EXPECT_NEAR(inv, 0.2F, 1e-7F);
}

TEST(Vector3, OrthoNormalizeFallBacks)
{
    Vector3f u(0, 0, 0), v(0, 1, 0);
    OrthoNormalize(&u, &v);
    EXPECT_EQ(u, Vector3f(1, 0, 0));
    ExpectNear(v, Vector3f(0, 1, 0), 0.0F);
    u = Vector3f(0, 0, 2);
    // v is parallel to u, so its projection leaves nothing and the fall-back perpendicular is
    // taken.
    v = Vector3f(0, 0, 5);
    OrthoNormalize(&u, &v);
    EXPECT_EQ(v, OrthoNormalVectorFast(Vector3f(0, 0, 1)));
    Vector3f a(1, 1, 0), b(0, 1, 0), c(1, 1, 1);
    OrthoNormalize(&a, &b, &c);
    EXPECT_NEAR(Dot(a, b), 0.0F, 1e-6F);
    EXPECT_NEAR(Dot(a, c), 0.0F, 1e-6F);
    EXPECT_NEAR(Dot(b, c), 0.0F, 1e-6F);
    EXPECT_NEAR(Magnitude(c), 1.0F, 1e-6F);
}

TEST(Vector3, OrthoNormalizeFastMakesAnOrthonormalBasis)
{
    Vector3f u(2, 0.5F, 0), v(1, 3, 0.2F), w(0.1F, 0.4F, 5);
    OrthoNormalizeFast(&u, &v, &w);
    EXPECT_NEAR(Magnitude(u), 1.0F, 1e-6F);
    EXPECT_NEAR(Magnitude(v), 1.0F, 1e-6F);
    EXPECT_NEAR(Magnitude(w), 1.0F, 1e-6F);
    EXPECT_NEAR(Dot(u, v), 0.0F, 1e-6F);
    EXPECT_NEAR(Dot(v, w), 0.0F, 1e-6F);
    EXPECT_NEAR(Dot(u, w), 0.0F, 1e-6F);
    ExpectNear(u, Normalize(Vector3f(2, 0.5F, 0)), 1e-7F);
}
