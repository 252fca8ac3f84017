// Local and world poses, conversions both ways under scaled, mirrored and flattened parents, Euler
// angles in the six orders, and the lossy world-matrix setter.
#include <cstring>
#include <random>

#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Runtime/Objects/TransformSpatial.h"

namespace
{
// Each axis is checked on its own, so a failure shows which one is off. A tolerance of 0 demands
// equal values.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float eps, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, eps) << what;
    EXPECT_NEAR(expected.y, actual.y, eps) << what;
    EXPECT_NEAR(expected.z, actual.z, eps) << what;
}

// Same rotation (q and -q are the same).
void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float eps, const char* what)
{
    // A negative dot product means that the two lie on opposite sides, so one is negated before
    // comparing components. Without this a correct rotation could fail by twice its value.
    const float sign = Dot(expected, actual) < 0.0F ? -1.0F : 1.0F;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], sign * actual[i], eps) << what << " component " << i;
}

// Builds the reference rotations without TransformMath, so the conversions under test aren't
// compared with themselves.
Quaternionf AxisAngle(const Vector3f& axis, float degrees)
{
    // The formula needs a unit axis; (1, 1, 0) has length 1.414 and would otherwise give a
    // quaternion that isn't a rotation.
    const Vector3f n = Normalize(axis);
    // Half the angle, in radians: 90 degrees gives h = 0.785, and about x the result is (0.7071,
    // 0, 0, 0.7071).
    const float h = degrees * 0.017453292F * 0.5F;
    return Quaternionf(n.x * std::sin(h), n.y * std::sin(h), n.z * std::sin(h), std::cos(h));
}

class TransformPoseTest : public testing::Test
{
protected:
    void TearDown() override { DestroyTransforms(m_All); }
    Transform* Make()
    {
        // The fixture keeps the transform and destroys it after the test; callers only borrow the
        // pointer.
        m_All.push_back(MakeBareTransform());
        return m_All.back();
    }
    std::vector<Transform*> m_All;
};

TEST_F(TransformPoseTest, ConversionsRoundTripUnderScaledMirroredAndFlatParents)
{
    // One non-uniform scale, one mirror and one with a zero axis. The zero case loses x for good,
    // so the checks that need an exact inverse leave it out.
    const Vector3f parentScales[] = {{2, 1, 0.5F}, {-1, 1, 1}, {0, 1, 1}};
    for (const Vector3f& scale : parentScales)
    {
        SCOPED_TRACE(testing::Message() << "parent scale " << scale.x << " " << scale.y << " " << scale.z);
        Transform* root = Make();
        Transform* parent = Make();
        Transform* child = Make();
        parent->SetParent(root);
        child->SetParent(parent);
        root->SetLocalPosition(Vector3f(1, -2, 3));
        root->SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), 30));
        parent->SetLocalPosition(Vector3f(0.5F, 0.25F, -1));
        parent->SetLocalRotation(AxisAngle(Vector3f(1, 1, 0), 50));
        parent->SetLocalScale(scale);
        child->SetLocalPosition(Vector3f(2, 3, 4));
        child->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), -70));
        child->SetLocalScale(Vector3f(1.5F, 0.5F, 2));
        const bool flat = scale.x == 0.0F;

        // World setters solve the local pose; the getters give the world value back.
        const Vector3f world(7, -3, 2);
        child->SetPosition(world);
        // Under the flat parent each world position is squeezed onto one plane, so an arbitrary
        // world point can't be given back. The rotation below is still recovered and is checked
        // for all three scales.
        if (!flat)
            ExpectNear(world, child->GetPosition(), 1e-4F, "position");
        const Quaternionf worldRotation = AxisAngle(Vector3f(1, 2, 3), 40);
        child->SetRotation(worldRotation);
        ExpectSameRotation(worldRotation, child->GetRotation(), 1e-5F, "rotation");

        const Vector3f p(0.3F, -1.2F, 2.5F);
        const Vector3f d = Normalize(Vector3f(1, -2, 0.5F));
        ExpectNear(d, child->InverseTransformDirection(child->TransformDirection(d)), 1e-5F, "direction");
        // The child and its parent are both scaled, yet a direction keeps length 1: magnitudes are
        // ignored and only rotation and mirroring act on it.
        EXPECT_NEAR(1.0F, Magnitude(child->TransformDirection(d)), 1e-5F);
        if (!flat)
        {
            ExpectNear(p, child->InverseTransformPoint(child->TransformPoint(p)), 1e-4F, "point");
            // Vectors take scale but no translation, points take both. Each needs its own inverse
            // for the round trip.
            ExpectNear(p, child->InverseTransformVector(child->TransformVector(p)), 1e-4F, "vector");
            // The matrices agree with the point operations and invert each other.
            const Matrix4x4f toWorld = child->GetLocalToWorldMatrix();
            const Matrix4x4f toLocal = child->GetWorldToLocalMatrix();
            ExpectNear(child->TransformPoint(p), toWorld.MultiplyPoint3(p), 1e-4F, "matrix point");
            ExpectNear(p, toLocal.MultiplyPoint3(toWorld.MultiplyPoint3(p)), 1e-4F, "matrix inverse");
            ExpectNear(child->GetPosition(), toWorld.GetPosition(), 1e-5F, "matrix translation");
        }
        else
        {
            // The flat component divides by 1 instead of 0: a world point right on the parent's
            // origin plane maps to the node as if that scale were 1.
            const Vector3f local = parent->InverseTransformPoint(parent->TransformPoint(p));
            // On the way out x = 0.3 is multiplied by 0 and the loss is final. On the way back it
            // is divided by 1, so the result is 0 and not NaN, while y = -1.2 survives.
            EXPECT_NEAR(0.0F, local.x, 1e-6F);
            EXPECT_NEAR(p.y, local.y, 1e-4F);
            EXPECT_TRUE(std::isfinite(child->InverseTransformPoint(p).x));
        }
        // The matrix is compared with a separately computed reference for the flat parent too,
        // since building it needs no division.
        EXPECT_LT(MatrixError(child->GetLocalToWorldMatrix(), ReferenceLocalToWorld(*child)), 1e-5);

        // World scale: the rotation removed from the world rotation-and-scale matrix.
        const Vector3f lossy = root->GetWorldScaleLossy();
        // The root is turned by 30 degrees but not scaled, so anything other than (1, 1, 1) would
        // be rotation leaking into the scale.
        ExpectNear(Vector3f(1, 1, 1), lossy, 1e-5F, "root scale");
    }
}

TEST_F(TransformPoseTest, MirroredParentFlipsDirectionsAndChildRotations)
{
    Transform* parent = Make();
    Transform* child = Make();
    child->SetParent(parent);
    parent->SetLocalScale(Vector3f(-1, 1, 1));
    // With the sign of x flipped by the parent, the child's +x points to world -x. The tolerance
    // is 0, so no rounding is allowed here.
    ExpectNear(Vector3f(-1, 0, 0), child->TransformDirection(Vector3f(1, 0, 0)), 0.0F, "direction");
    ExpectNear(Vector3f(-1, 0, 0), child->InverseTransformDirection(Vector3f(1, 0, 0)), 0.0F, "inverse direction");

    const Quaternionf local = AxisAngle(Vector3f(1, 2, 3), 35);
    child->SetLocalRotation(local);
    // A mirror along x keeps the sense of a turn about x and reverses turns about y and z, hence
    // the two negated components.
    const Quaternionf expected(local.x, -local.y, -local.z, local.w);
    ExpectSameRotation(expected, child->GetRotation(), 1e-6F, "mirrored");
    // The child's own scale was not changed; both flags come from the parent's (-1, 1, 1), whose
    // components differ and of which one is negative.
    EXPECT_EQ(uint32_t(kNonUniformScaleTransform | kOddNegativeScaleTransform), child->GetTransformType());
}

TEST(TransformEuler, SixOrdersRoundTripAndMatchTheirProducts)
{
    // A fixed seed gives the same angles on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wide(-179.0F, 179.0F);
    // The middle axis stays 5 degrees short of 90, where the three angles stop being unique and
    // the way back couldn't return the input. The outer axes stop at 179 to avoid the jump between
    // 180 and -180.
    std::uniform_real_distribution<float> middle(-85.0F, 85.0F);
    // The axis in the middle of each product below. Order 4 is qy * qx * qz, so its entry is 0,
    // the x axis.
    const int middleAxis[6] = {1, 2, 2, 0, 0, 1};
    for (int order = 0; order < 6; ++order)
    {
        for (int n = 0; n < 1000; ++n)
        {
            Vector3f e(wide(random), wide(random), wide(random));
            e[middleAxis[order]] = middle(random);
            const Quaternionf q = TransformMath::EulerToQuaternion(e, math::RotationOrder(order));
            // The sign tables give the order's product of axis rotations.
            const Quaternionf qx = AxisAngle(Vector3f(1, 0, 0), e.x);
            const Quaternionf qy = AxisAngle(Vector3f(0, 1, 0), e.y);
            const Quaternionf qz = AxisAngle(Vector3f(0, 0, 1), e.z);
            // The rightmost factor acts first: order 4 turns about z, then x, then y. The table is
            // indexed by the order's number, so its rows must keep the enumeration's sequence.
            const Quaternionf products[6] = {qz * qy * qx, qy * qz * qx, qx * qz * qy,
                                             qz * qx * qy, qy * qx * qz, qx * qy * qz};
            ExpectSameRotation(products[order], q, 1e-5F, "product");
            const Vector3f back = TransformMath::QuaternionToEuler(q, math::RotationOrder(order));
            for (int a = 0; a < 3; ++a)
                ASSERT_NEAR(e[a], back[a], 1e-3F) << "order " << order << " axis " << a;
        }
    }
}

TEST(TransformEuler, GimbalLockPutsTheWholeTurnOnTheFirstAxis)
{
    // In this order x is the middle axis, so 90 degrees about it is exactly the locked case.
    const Vector3f e = TransformMath::QuaternionToEuler(AxisAngle(Vector3f(1, 0, 0), 90), math::kOrderZXY);
    ExpectNear(Vector3f(90, 0, 0), e, 1e-3F, "order 4");
    // Locked angles still reproduce the rotation, with the last-applied axis at 0.
    const int lastAxis[6] = {2, 1, 0, 2, 1, 0};
    // Must agree with the products of the six orders, as the array above must: for order 0, qz *
    // qy * qx, the middle axis is y (1) and the last-applied one is z (2).
    const int middleAxis[6] = {1, 2, 2, 0, 0, 1};
    for (int order = 0; order < 6; ++order)
        for (float lock : {90.0F, -90.0F})
        {
            Vector3f in(25, -40, 60);
            // Order 0 with 90, for example, starts from (25, 90, 60).
            in[middleAxis[order]] = lock;
            const Quaternionf q = TransformMath::EulerToQuaternion(in, math::RotationOrder(order));
            const Vector3f out = TransformMath::QuaternionToEuler(q, math::RotationOrder(order));
            EXPECT_EQ(0.0F, out[lastAxis[order]]) << order;
            // When locked, the first and last axes turn about the same line and only their
            // combined angle is fixed. The angles therefore differ from the input, and the
            // rotations are compared instead.
            ExpectSameRotation(q, TransformMath::EulerToQuaternion(out, math::RotationOrder(order)), 1e-4F, "locked");
        }
}

// The setter's packed normalise and compare give the scalar conversion's bits; a value that
// converts to the stored rotation marks nothing changed.
TEST_F(TransformPoseTest, TheEulerSetterStoresTheConversionsBitsAndASameValueChangesNothing)
{
    Transform* t = Make();
    std::mt19937 random(11);
    // Two full turns either way, so angles beyond one turn are covered as well.
    std::uniform_real_distribution<float> angle(-720.0F, 720.0F);
    for (int order = 0; order < 6; ++order)
        for (int n = 0; n < 300; ++n)
        {
            Vector3f e(angle(random), angle(random), angle(random));
            // Zero axes (of either sign) take the path without the library call.
            if (n % 3 == 0)
                e.x = n % 2 == 0 ? 0.0F : -0.0F;
            // The two conditions overlap at multiples of 12: n = 24 makes x and z both +0, n = 12
            // makes x +0 and z -0. Other values zero one axis or neither.
            if (n % 4 == 0)
                e.z = n % 8 == 0 ? 0.0F : -0.0F;
            const math::RotationOrder o = math::RotationOrder(order);
            const Quaternionf expected =
                TransformMath::NormalizeSafe(TransformMath::EulerToQuaternionUnnormalized(e, o));
            t->SetLocalEulerAngles(e, o);
            const Quaternionf stored = t->GetLocalRotation();
            // Bytes are compared because == treats 0 and -0 as equal and would hide a difference
            // in the sign of a zero.
            ASSERT_EQ(0, memcmp(&expected, &stored, sizeof(Quaternionf))) << order << " " << n;
            const Quaternionf converted = TransformMath::EulerToQuaternion(e, o);
            ASSERT_EQ(0, memcmp(&expected, &converted, sizeof(Quaternionf))) << order << " " << n;

            // Cleared after the first call, which may well have changed the rotation. Only the
            // repeated call can set the flag again.
            t->SetHasChangedDeprecated(false);
            t->SetLocalEulerAngles(e, o);
            ASSERT_FALSE(t->GetHasChangedDeprecated()) << order << " " << n;
        }
}

TEST_F(TransformPoseTest, RotationSettersNormaliseAndIgnoreDegenerateAxes)
{
    Transform* t = Make();
    // A quaternion of length 0 has no direction to normalise and becomes the identity.
    t->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), t->GetLocalRotation());
    t->SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), t->GetLocalRotation());

    t->SetLocalEulerAngles(Vector3f(10, 20, 30), math::kOrderZXY);
    const Quaternionf before = t->GetLocalRotation();
    // An axis this short counts as no axis at all, so the rotation stays exactly as it was even
    // though the angle is 1.
    t->RotateAroundLocal(Vector3f(0, 0, 0.001F), 1.0F);
    EXPECT_EQ(before, t->GetLocalRotation());
    t->RotateAroundLocal(Vector3f(0, 2, 0), 0.5F);
    // The axis (0, 2, 0) is normalised and the angle is in radians, so 0.5 is about 28.6 degrees.
    // The new turn multiplies from the left, acting after the existing rotation in the parent's
    // space.
    ExpectSameRotation(AxisAngle(Vector3f(0, 1, 0), 0.5F * 57.29578F) * before, t->GetLocalRotation(), 1e-6F,
                       "rotate local");

    // About a world axis under a rotated parent.
    Transform* parent = Make();
    t->SetParent(parent, Transform::kLocalPositionStays);
    parent->SetLocalRotation(AxisAngle(Vector3f(1, 0, 0), 45));
    // Taken after the parent was turned, so that the comparison below measures the effect of
    // RotateAround alone.
    const Quaternionf world = t->GetRotation();
    t->RotateAround(Vector3f(0, 0, 3), 1.0F);
    ExpectSameRotation(AxisAngle(Vector3f(0, 0, 1), 57.29578F) * world, t->GetRotation(), 1e-5F, "rotate around");
}

TEST_F(TransformPoseTest, SetGlobalMatrixLossyKeepsTheWorldPoseAndDropsShear)
{
    Transform* parent = Make();
    Transform* child = Make();
    child->SetParent(parent);
    parent->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), 90));
    parent->SetLocalScale(Vector3f(2, 1, 1));
    child->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), 30));

    // The child's world matrix is sheared (non-uniform parent scale under a rotated child).
    Vector3f p;
    Quaternionf q;
    child->GetPositionAndRotation(p, q);
    const Matrix3x3f scale = child->GetWorldScale();
    // Guards the premise: the off-diagonal entry is about 0.43 in size, from (2 - 1) * sin 30 *
    // cos 30. Without shear the test couldn't show that it is dropped.
    EXPECT_GT(std::fabs(scale.Get(0, 1)), 0.1F);
    Transform* other = Make();
    other->SetParent(parent, Transform::kLocalPositionStays);
    // Both transforms share a parent, so the child's world values should produce the child's local
    // pose. The result true reports that something changed.
    EXPECT_TRUE(SetGlobalMatrixLossy(other->GetTransformAccess(), p, q, scale));
    ExpectNear(p, other->GetPosition(), 1e-5F, "position");
    ExpectSameRotation(q, other->GetRotation(), 1e-5F, "rotation");
    const Vector3f lossy = other->GetLocalScale();
    ExpectNear(child->GetLocalScale(), lossy, 1e-5F, "scale is the diagonal");
    // Applying the same values again changes nothing.
    EXPECT_FALSE(SetGlobalMatrixLossy(other->GetTransformAccess(), p, q, scale));

    // A zero rotation stores the identity; a flat parent scale component is inverted as 1.
    parent->SetLocalRotation(Quaternionf(0, 0, 0, 1));
    // 1e-10 is small enough to count as zero. The world x of 3 therefore stays 3 in local space,
    // where a true division would give 3e10.
    parent->SetLocalScale(Vector3f(1e-10F, 1, 1));
    Matrix3x3f unit;
    unit.SetIdentity();
    SetGlobalMatrixLossy(other->GetTransformAccess(), Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 0), unit);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), other->GetLocalRotation());
    ExpectNear(Vector3f(3, 0, 0), other->GetLocalPosition(), 1e-6F, "flat parent");
    ExpectNear(Vector3f(1, 1, 1), other->GetLocalScale(), 1e-6F, "flat parent scale");
}
} // namespace
