/*
 * Checks the two box forms, center with extent and min with max, against hand-worked results and
 * against each other. Where the inputs are small round numbers the results are compared exactly.
 * The matrix transform is also run beside its corner-by-corner form on random boxes, where the two
 * round differently and a tolerance is needed. The tests share no mutable state, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fills all sixteen elements, so the bottom row is random too and not 0, 0, 0, 1. Results can be
// compared on such a matrix only between functions that treat that row alike.
Matrix4x4f RandomAffine(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-3.0F, 3.0F);
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = d(rng);
    return m;
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
} // namespace

// A point with a NaN coordinate was rejected by the box's containment test, which must accept it
// since each axis only rejects a value below the minimum or above the maximum.
TEST(AABBUtility, IsInsideIsInclusiveAndAcceptsNaN)
{
    // Spans (0, 1, 2) to (2, 3, 4), so the second and third points below are opposite corners and
    // must count as inside.
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    const MinMaxAABB mm(box);
    struct Case
    {
        Vector3f p;
        bool inside;
    } cases[] = {
        {Vector3f(1, 2, 3), true},       {Vector3f(0, 1, 2), true},          {Vector3f(2, 3, 4), true},
        {Vector3f(2.001F, 2, 3), false}, {Vector3f(1, 0.999F, 3), false},    {Vector3f(1, 2, 4.5F), false},
        {Vector3f(kNaN, 2, 3), true},    {Vector3f(kNaN, kNaN, kNaN), true}, {Vector3f(kNaN, 5, 3), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.inside, box.IsInside(c.p)) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(c.inside, mm.IsInside(c.p)) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST(AABBUtility, CornerOrdersDifferBetweenTheTwoForms)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    Vector3f a[8], m[8];
    box.CalculateVertices(a);
    MinMaxAABB(box).CalculateVertices(m);
    // x flips with bit 0 of the index, y with bit 1, z with bit 2. The other form walks round each
    // z face instead, which swaps 2 with 3 and 6 with 7.
    const Vector3f expectA[8] = {{-1, -2, -3}, {1, -2, -3}, {-1, 2, -3}, {1, 2, -3},
                                 {-1, -2, 3},  {1, -2, 3},  {-1, 2, 3},  {1, 2, 3}};
    const Vector3f expectM[8] = {{-1, -2, -3}, {1, -2, -3}, {1, 2, -3}, {-1, 2, -3},
                                 {-1, -2, 3},  {1, -2, 3},  {1, 2, 3},  {-1, 2, 3}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(expectA[i], a[i]) << i;
        EXPECT_EQ(expectM[i], m[i]) << i;
    }
}

TEST(AABBUtility, ContainmentCountsTouchingFaces)
{
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_TRUE(IsContainedInAABB(outer, outer));
    // Spans 0 to 2 in x and so touches the outer face at 2; the next box reaches 2.5 and sticks
    // out.
    EXPECT_TRUE(IsContainedInAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(IsContainedInAABB(AABB(Vector3f(1.5F, 0, 0), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(IsContainedInAABB(outer, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
}

TEST(AABBUtility, TransformAgreesWithTheCornerFormForRandomAffineMatrices)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-5.0F, 5.0F), e(0.0F, 4.0F);
    for (int i = 0; i < 1000; ++i)
    {
        const AABB box(Vector3f(d(rng), d(rng), d(rng)), Vector3f(e(rng), e(rng), e(rng)));
        const Matrix4x4f m = RandomAffine(rng);
        AABB fast, slow;
        TransformAABB(box, m, fast);
        TransformAABBSlow(box, m, slow);
        // A transformed corner can reach 5 * 9 + 4 * 9 + 3 = 84 per axis, where neighbouring
        // floats lie about 8e-6 apart, so 1e-4 leaves room for about a dozen such steps.
        ExpectNear(fast.m_Center, slow.m_Center, 1e-4F);
        ExpectNear(fast.m_Extent, slow.m_Extent, 1e-4F);

        // The MinMax corner form folds the same corners.
        MinMaxAABB mm;
        TransformAABBSlow(MinMaxAABB(box), m, mm);
        ExpectNear(mm.m_Min, slow.GetMin(), 1e-4F);
        ExpectNear(mm.m_Max, slow.GetMax(), 1e-4F);
    }
}

TEST(AABBUtility, TransformIgnoresTheBottomRowAndTakesExtentMagnitudes)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 3, 4));
    Matrix4x4f projective = m;
    projective.Get(3, 0) = 0.5F;
    projective.Get(3, 3) = 7.0F;
    const AABB box(Vector3f(1, 1, 1), Vector3f(-1, 1, -2));
    AABB a, b;
    TransformAABB(box, m, a);
    // A divide by w would use 0.5 * 1 + 7 = 7.5 at the box center and change the result.
    TransformAABB(box, projective, b);
    EXPECT_EQ(a, b);
    // Center x is 2 * 1 + 1 = 3. Extent z is |4 * -2| = 8: the sign of the input extent is
    // dropped.
    EXPECT_EQ(Vector3f(3, 5, 7), a.m_Center);
    EXPECT_EQ(Vector3f(2, 3, 8), a.m_Extent);
}

TEST(AABBUtility, RotationSwapsExtentsAndInverseUndoesIt)
{
    const float h = std::sqrt(0.5F);
    // A quarter turn about z, since h is the sine and cosine of 45 degrees: (1, 0, 0) goes to (0,
    // 1, 0) before the shift by 10.
    const Quaternionf aboutZ90(0, 0, h, h);
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    AABB moved;
    TransformAABB(box, Vector3f(10, 0, 0), aboutZ90, moved);
    ExpectNear(moved.m_Center, Vector3f(10, 1, 0), 1e-5F);
    ExpectNear(moved.m_Extent, Vector3f(2, 1, 3), 1e-5F);
    AABB back;
    // The round trip returns the original box only because the turn is a right angle; at 45
    // degrees the enclosing box would grow each way.
    InverseTransformAABB(moved, Vector3f(10, 0, 0), aboutZ90, back);
    ExpectNear(back.m_Center, box.m_Center, 1e-5F);
    ExpectNear(back.m_Extent, box.m_Extent, 1e-5F);

    AABB point;
    // A zero extent must stay exactly zero under rotation, even with a quaternion of squared
    // length 0.99.
    TransformAABB(AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)), Vector3f(0, 0, 0), Quaternionf(0.3F, 0.5F, 0.1F, 0.8F),
                  point);
    EXPECT_EQ(Vector3f(0, 0, 0), point.m_Extent);
}

TEST(AABBUtility, PositionArrayBounds)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    const AABB none = CalculateAABBFromPositionArray(identity, nullptr, 0);
    EXPECT_EQ(Vector3f(0, 0, 0), none.m_Center);
    EXPECT_EQ(Vector3f::infinityVec, none.m_Extent);
    const Vector3f one(1, 2, 3);
    EXPECT_EQ(Vector3f(0, 0, 0), CalculateAABBFromPositionArray(identity, &one, 1).m_Extent);

    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(10, 0, 0));
    const Vector3f pts[] = {{0, 0, 0}, {2, -2, 4}, {1, 1, 1}};
    const AABB b = CalculateAABBFromPositionArray(moved, pts, 3);
    // The moved points span x 10 to 12, y -2 to 1 and z 0 to 4.
    EXPECT_EQ(Vector3f(11, -0.5F, 2), b.m_Center);
    EXPECT_EQ(Vector3f(1, 1.5F, 2), b.m_Extent);
}
