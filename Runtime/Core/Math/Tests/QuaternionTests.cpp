/*
 * Checks quaternions against the rotations they stand for: Euler angles in six axis orders,
 * matrices, interpolation and direction vectors. Random inputs come from fixed seeds, so a failure
 * can be repeated. q and -q are the same rotation, so checks that may meet either sign use
 * AngularDistance, while ExpectNear compares components and tells the two apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
const float kPi = 3.14159265F;

void ExpectNear(const Vector3f& a, const Vector3f& b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const Quaternionf& a, const Quaternionf& b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

// The middle axis of each order, the one taken by the arc sine.
const int kMiddleAxis[6] = {1, 2, 2, 0, 0, 1};
} // namespace

// The middle angle comes from an arc sine, so it is kept within 1.5, short of pi / 2, where one
// rotation has many angle triples. The outer angles stay within 3.1, short of pi, so they do not
// come back a full turn away.
TEST(Quaternion, EulerRoundTripInAllSixOrders)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> outer(-3.1F, 3.1F), middle(-1.5F, 1.5F);
    for (int order = 0; order < 6; ++order)
    {
        for (int i = 0; i < 500; ++i)
        {
            Vector3f e(outer(rng), outer(rng), outer(rng));
            e[kMiddleAxis[order]] = middle(rng);
            const Quaternionf q = EulerToQuaternion(e, math::RotationOrder(order));
            const Vector3f back = QuaternionToEuler(q, math::RotationOrder(order));
            ExpectNear(back, e, 2e-3F);
            // ExpectNear reports components without the order or input angles, so the first
            // failing triple is printed here and the test stops.
            if (HasFailure())
                FAIL() << "order " << order << " angles " << e.x << " " << e.y << " " << e.z;
        }
    }
}

TEST(Quaternion, EulerOrdersMultiplyAxisRotationsInTableOrder)
{
    const Vector3f e(0.3F, 0.7F, -1.1F);
    // A turn about one axis stores the sine and cosine of half its angle: 0.3 becomes 0.15.
    const Quaternionf qx(std::sin(0.15F), 0, 0, std::cos(0.15F));
    const Quaternionf qy(0, std::sin(0.35F), 0, std::cos(0.35F));
    const Quaternionf qz(0, 0, std::sin(-0.55F), std::cos(-0.55F));
    ExpectNear(EulerToQuaternion(e, math::kOrderXYZ), qz * qy * qx, 1e-6F);
    // ZXY turns about z first, then x, then y, so qz stands rightmost. It is also the default
    // order, as the next check shows.
    ExpectNear(EulerToQuaternion(e, math::kOrderZXY), qy * qx * qz, 1e-6F);
    ExpectNear(EulerToQuaternion(e), qy * qx * qz, 1e-6F);
    ExpectNear(EulerToQuaternion(e, math::kOrderZYX), qx * qy * qz, 1e-6F);
    // The product rotates by its right factor first.
    const Vector3f v(1, 2, 3);
    ExpectNear(RotateVectorByQuat(qy * qx, v), RotateVectorByQuat(qy, RotateVectorByQuat(qx, v)), 1e-5F);
}

TEST(Quaternion, GimbalLockFoldsFirstAxisIntoLast)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(kPi / 2, -0.9F, 0.25F), math::kOrderZXY);
    const Vector3f e = QuaternionToEuler(q, math::kOrderZXY);
    EXPECT_NEAR(e.x, kPi / 2, 1e-3F);
    EXPECT_NEAR(e.y, -1.15F, 1e-3F);
    EXPECT_EQ(e.z, 0.0F);
    // The folded angles describe the same rotation in every order.
    for (int order = 0; order < 6; ++order)
    {
        Vector3f in(0.4F, -0.3F, 0.2F);
        in[kMiddleAxis[order]] = kPi / 2;
        const Quaternionf qo = EulerToQuaternion(in, math::RotationOrder(order));
        const Quaternionf back =
            EulerToQuaternion(QuaternionToEuler(qo, math::RotationOrder(order)), math::RotationOrder(order));
        EXPECT_LT(AngularDistance(qo, back), 2e-3F) << order;
    }
}

TEST(Quaternion, MatrixConversions)
{
    Quaternionf q;
    // A half turn about y has a trace of -1, so w is 0 and the other components cannot be found by
    // dividing by w.
    MatrixToQuaternion(Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), q);
    ExpectNear(q, Quaternionf(0, 1, 0, 0), 0.0F);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> a(-3.0F, 3.0F);
    for (int i = 0; i < 200; ++i)
    {
        const Quaternionf r = EulerToQuaternion(Vector3f(a(rng), a(rng), a(rng)));
        Matrix4x4f m;
        QuaternionToMatrix(r, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        EXPECT_LT(AngularDistance(r, back), 1e-3F);
        EXPECT_NEAR(Magnitude(back), 1.0F, 1e-6F);
    }
}

// q and -q have a dot product of -1, and the result must keep the sign of the first argument, even
// at t = 1.
TEST(Quaternion, SlerpTakesShorterArc)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(0.5F, 1.0F, -0.2F));
    for (float t : {0.0F, 0.3F, 1.0F})
        ExpectNear(Slerp(q, -q, t), q, 1e-6F);
    EXPECT_NEAR(AngularDistance(q, -q), 0.0F, 1e-3F);
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = EulerToQuaternion(Vector3f(0, 2.0F, 0));
    const Quaternionf half = Slerp(a, b, 0.5F);
    // The dot product of a and b is cos(1.0), about 0.54, so this takes the spherical path; half
    // of a 2.0 turn is 1.0.
    ExpectNear(half, EulerToQuaternion(Vector3f(0, 1.0F, 0)), 1e-6F);
    // Close rotations (dot >= 0.95) take the normalised linear path.
    const Quaternionf c = EulerToQuaternion(Vector3f(0, 0.1F, 0));
    const Quaternionf lerp = Normalize(a + (c - a) * 0.25F);
    ExpectNear(Slerp(a, c, 0.25F), lerp, 0.0F);
}

TEST(Quaternion, FromToAndLookRotation)
{
    EXPECT_EQ(FromToQuaternionSafe(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Quaternionf::identity());
    const Quaternionf q = FromToQuaternionSafe(Vector3f(0, 0, 3), Vector3f(2, 0, 0));
    ExpectNear(RotateVectorByQuat(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6F);
    // Marker values show that a failed call leaves the output untouched.
    Quaternionf out(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), &out));
    EXPECT_EQ(out, Quaternionf(1, 2, 3, 4));
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &out));
    ExpectNear(RotateVectorByQuat(out, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6F);
}

TEST(Quaternion, OrderOutsideTheSixReadsAsDefault)
{
    const Vector3f e(0.3F, -0.2F, 0.9F);
    const Quaternionf q = EulerToQuaternion(e, math::RotationOrder(77));
    EXPECT_EQ(q, EulerToQuaternion(e, math::kOrderZXY));
    EXPECT_EQ(QuaternionToEuler(q, math::RotationOrder(-1)), QuaternionToEuler(q, math::kOrderZXY));
}
