/*
 * Checks the 4x4 and 3x3 matrix code: products, inverses, point transforms, projections and
 * rotations. Optimised routines are compared bit for bit with the functions ending in REF or with
 * arithmetic written out in the test, while results reached by different formulas are compared
 * within a tolerance. Many routines are also run with output over input, since callers may pass
 * the same matrix or array for both. Random inputs come from generators with fixed seeds, mostly
 * through one helper that builds a matrix from translation, rotation and scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
// Each scale factor lies between 0.2 and 4, so the determinant stays between about 0.008 and 64
// and the matrix can always be inverted. The order in which the arguments draw from the generator
// is left to the compiler, so the same seed may give other matrices in another build; tests must
// not rely on particular values.
Matrix4x4f RandomAffine(std::mt19937& rng)
{
    std::uniform_real_distribution<float> angle(-3.0F, 3.0F), scale(0.2F, 4.0F), pos(-100.0F, 100.0F);
    const Quaternionf q = EulerToQuaternion(Vector3f(angle(rng), angle(rng), angle(rng)));
    Matrix4x4f m;
    m.SetTRS(Vector3f(pos(rng), pos(rng), pos(rng)), q, Vector3f(scale(rng), scale(rng), scale(rng)));
    return m;
}

// Compares representations, not values: 0 and -0 differ here, and a NaN equals itself if its bits
// match. The test for zero bytes comes first because the data pointer of an empty vector may be
// null, which memcmp does not allow.
bool BitEqual(const void* a, const void* b, size_t bytes)
{
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}
} // namespace

TEST(Matrix4x4, StorageIsColumnMajorAndProductAppliesRightFirst)
{
    Matrix4x4f t, s;
    t.SetTranslate(Vector3f(1, 2, 3));
    s.SetScale(Vector3f(2, 2, 2));
    // The translation sits in elements 12 to 14, the fourth column in column-major storage.
    EXPECT_EQ(t.m_Data[12], 1.0F);
    EXPECT_EQ(t.m_Data[13], 2.0F);
    EXPECT_EQ(t.m_Data[14], 3.0F);
    // T * S scales first, then moves.
    const Vector3f p = (t * s).MultiplyPoint3(Vector3f(1, 1, 1));
    EXPECT_EQ(p, Vector3f(3, 4, 5));
    // In the other order the point is moved to (2, 3, 4) first and then doubled, so a swapped
    // product cannot pass both checks.
    const Vector3f q = (s * t).MultiplyPoint3(Vector3f(1, 1, 1));
    EXPECT_EQ(q, Vector3f(4, 6, 8));
}

TEST(Matrix4x4, SelfMultiplicationReadsBeforeWriting)
{
    std::mt19937 rng(7);
    Matrix4x4f m = RandomAffine(rng);
    Matrix4x4f expected;
    // The expected product goes to a separate matrix and is computed first, as the next step
    // overwrites its input. If the operator stored elements before it had finished reading, later
    // ones would be built from new values.
    MultiplyMatrices4x4REF(m.m_Data, m.m_Data, expected.m_Data);
    m *= m;
    EXPECT_TRUE(BitEqual(m.m_Data, expected.m_Data, sizeof(m.m_Data)));
}

TEST(Matrix4x4, FullAndGeneral3DInversesAgreeOnAffineMatrices)
{
    std::mt19937 rng(1234);
    for (int i = 0; i < 200; ++i)
    {
        const Matrix4x4f m = RandomAffine(rng);
        Matrix4x4f full, general;
        ASSERT_TRUE(InvertMatrix4x4_Full(m.m_Data, full.m_Data));
        ASSERT_TRUE(InvertMatrix4x4_General3D(m.m_Data, general.m_Data));
        // The translation part of the inverse can reach about 173 / 0.2 = 866, where neighbouring
        // floats are 6e-5 apart, so two different methods are not expected to agree to the last
        // bit.
        EXPECT_TRUE(CompareApproximately(full, general, 1e-3F)) << i;
        EXPECT_TRUE((m * full).IsIdentity(1e-4F)) << i;
        EXPECT_TRUE((m * general).IsIdentity(1e-4F)) << i;
    }
}

TEST(Matrix4x4, FullInverseInPlaceMatchesSeparateOutput)
{
    std::mt19937 rng(99);
    Matrix4x4f m = RandomAffine(rng);
    m.Get(3, 0) = 0.25F; // projective, so only the full inverse applies
    Matrix4x4f separate;
    // The separate inverse has to come first, since the in-place call destroys the input both
    // share.
    ASSERT_TRUE(InvertMatrix4x4_Full(m.m_Data, separate.m_Data));
    ASSERT_TRUE(InvertMatrix4x4_Full(m.m_Data, m.m_Data));
    EXPECT_TRUE(BitEqual(m.m_Data, separate.m_Data, sizeof(m.m_Data)));
}

TEST(Matrix4x4, InversesFailWithAllZeroOutput)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(1, 0, 1));
    Matrix4x4f out;
    // Filling the output with 7 shows that the zeros checked below were written by the failing
    // call and were not there before.
    for (float& e : out.m_Data)
        e = 7.0F;
    EXPECT_FALSE(InvertMatrix4x4_Full(m.m_Data, out.m_Data));
    for (float e : out.m_Data)
        EXPECT_EQ(e, 0.0F);

    // Determinant 1e-13: its square is below 1e-25, while the full inverse only fails on an exact
    // zero pivot and still succeeds.
    m.SetScale(Vector3f(1e-5F, 1e-4F, 1e-4F));
    for (float& e : out.m_Data)
        e = 7.0F;
    EXPECT_FALSE(InvertMatrix4x4_General3D(m.m_Data, out.m_Data));
    for (float e : out.m_Data)
        EXPECT_EQ(e, 0.0F);
    EXPECT_TRUE(InvertMatrix4x4_Full(m.m_Data, out.m_Data));

    Matrix4x4f id;
    id.SetIdentity();
    ASSERT_TRUE(InvertMatrix4x4_Full(id.m_Data, out.m_Data));
    // A tolerance of 0 is possible because inverting the identity involves no rounding. It also
    // shows that nothing remains from the previous inverse in the same output.
    EXPECT_TRUE(out.IsIdentity(0.0F));
}

TEST(Matrix4x4, General3DInvertsTranslation)
{
    Matrix4x4f m, inv;
    m.SetTranslate(Vector3f(1, 2, 3));
    ASSERT_TRUE(InvertMatrix4x4_General3D(m.m_Data, inv.m_Data));
    Matrix4x4f expected;
    expected.SetTranslate(Vector3f(-1, -2, -3));
    // The linear part is the identity and the offsets are small whole numbers, so the result is
    // exact and no tolerance is needed.
    EXPECT_TRUE(CompareApproximately(inv, expected, 0.0F));
}

TEST(Matrix4x4, DeterminantAndTRInverse)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_FLOAT_EQ(m.GetDeterminant(), 24.0F);
    const Quaternionf q = EulerToQuaternion(Vector3f(0.3F, -1.1F, 2.0F));
    const Vector3f t(5, -6, 7);
    Matrix4x4f tr, inv;
    tr.SetTR(t, q);
    // Built from the same translation and rotation as the forward matrix. The product with it must
    // be the identity apart from rounding, which fails if the two parts are undone in the wrong
    // order.
    inv.SetTRInverse(t, q);
    EXPECT_TRUE((tr * inv).IsIdentity(1e-5F));
    EXPECT_NEAR(tr.GetDeterminant(), 1.0F, 1e-5F);
}

TEST(Matrix4x4, LaneProductsAreBitEqualToReference)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1000.0F, 1000.0F);
    // 37 is odd, so a loop that takes matrices in groups of two, four or eight has a remainder to
    // handle as well.
    const size_t count = 37;
    std::vector<float> a(count * 16), b(count * 16), base(16), lane(count * 16), ref(count * 16);
    for (float& v : a)
        v = d(rng);
    for (float& v : b)
        v = d(rng);
    for (float& v : base)
        v = d(rng);
    MultiplyMatrices4x4(a.data(), b.data(), lane.data());
    MultiplyMatrices4x4REF(a.data(), b.data(), ref.data());
    // 64 bytes are the sixteen floats of one matrix; the array checks below compare count times
    // that.
    EXPECT_TRUE(BitEqual(lane.data(), ref.data(), 64));
    // In place on either side.
    std::vector<float> left(a.begin(), a.begin() + 16), right(b.begin(), b.begin() + 16);
    MultiplyMatrices4x4(left.data(), b.data(), left.data());
    MultiplyMatrices4x4(a.data(), right.data(), right.data());
    EXPECT_TRUE(BitEqual(left.data(), ref.data(), 64));
    EXPECT_TRUE(BitEqual(right.data(), ref.data(), 64));
    MultiplyMatrixArray4x4(a.data(), b.data(), lane.data(), count);
    MultiplyMatrixArray4x4REF(a.data(), b.data(), ref.data(), count);
    EXPECT_TRUE(BitEqual(lane.data(), ref.data(), count * 64));
    MultiplyMatrixArrayWithBase4x4(base.data(), a.data(), b.data(), lane.data(), count);
    MultiplyMatrixArrayWithBase4x4REF(base.data(), a.data(), b.data(), ref.data(), count);
    EXPECT_TRUE(BitEqual(lane.data(), ref.data(), count * 64));
    TransposeMatrix4x4(a.data(), lane.data());
    TransposeMatrix4x4REF(a.data(), ref.data());
    EXPECT_TRUE(BitEqual(lane.data(), ref.data(), 64));
    // The reference takes two steps, product and then transpose, and the combined routine must
    // give the same bits in one.
    float product[16];
    MultiplyMatrices4x4REF(a.data(), b.data(), product);
    TransposeMatrix4x4REF(product, ref.data());
    MultiplyMatricesTransposed4x4(a.data(), b.data(), lane.data());
    EXPECT_TRUE(BitEqual(lane.data(), ref.data(), 64));
    // The 3D inverse: affine matrices, arbitrary last rows, in place and a singular one.
    for (size_t i = 0; i < count; ++i)
    {
        // These are plain random numbers with any last row, unlike the affine matrix beside them.
        // Both forms must agree even on input that is not affine, in the return value as well as
        // in the output.
        const float* m = a.data() + i * 16;
        Matrix4x4f affine = RandomAffine(rng);
        for (const float* source : {m, static_cast<const float*>(affine.m_Data)})
        {
            float laneOut[16], refOut[16];
            EXPECT_EQ(InvertMatrix4x4_General3D(source, laneOut), InvertMatrix4x4_General3DREF(source, refOut));
            EXPECT_TRUE(BitEqual(laneOut, refOut, 64)) << i;
        }
        Matrix4x4f inPlace = affine;
        ASSERT_TRUE(InvertMatrix4x4_General3D(inPlace.m_Data, inPlace.m_Data));
        float refOut[16];
        InvertMatrix4x4_General3DREF(affine.m_Data, refOut);
        EXPECT_TRUE(BitEqual(inPlace.m_Data, refOut, 64)) << i;
    }
    // Determinant terms that are zeros of either sign, a NaN or infinite, and a nearly cancelling
    // pair: the separate positive and negative sums must round as the scalar form's.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // In the last case 1 + 1e-7 rounds to the next float above 1, so the determinant is about
    // -1.2e-7: small, yet its square of 1.4e-14 is far above the 1e-25 at which this inverse gives
    // up. The first case is all zeros, so there both forms must report failure.
    const float cases[][9] = {{-0.0F, 0.0F, 0.0F, 0.0F, -0.0F, 0.0F, 0.0F, 0.0F, -0.0F},
                              {-0.0F, 2.0F, 0.0F, 3.0F, -0.0F, 0.0F, 0.0F, 0.0F, 5.0F},
                              {1.0F, nan, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F},
                              {inf, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, -1.0F},
                              {1e-3F, 7.0F, 1e-4F, 3.0F, 1e-3F, 9.0F, 2e-4F, 1e-3F, 1e-2F},
                              {1.0F, 1.0F + 1e-7F, 0.0F, 1.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F}};
    for (const float(&c)[9] : cases)
    {
        Matrix4x4f m;
        m.SetIdentity();
        // Places nine values in the upper 3x3 part column by column, skipping every fourth
        // element: k = 5 goes to 1 * 4 + 2 = 6.
        for (int k = 0; k < 9; ++k)
            m.m_Data[(k / 3) * 4 + k % 3] = c[k];
        // A translation other than zero makes the special values run through the translation part
        // of the inverse too.
        m.m_Data[12] = 4.0F;
        float laneOut[16], refOut[16];
        EXPECT_EQ(InvertMatrix4x4_General3D(m.m_Data, laneOut), InvertMatrix4x4_General3DREF(m.m_Data, refOut));
        // Equal values; the signs of zeros and NaNs may differ (the lanes negate by reversing a
        // difference).
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(laneOut[k] == refOut[k] || (std::isnan(laneOut[k]) && std::isnan(refOut[k])))
                << c[0] << " " << c[1] << " element " << k << ": " << laneOut[k] << " against " << refOut[k];
    }
}

TEST(Matrix4x4, TransformPointsMatchOnePointAtATimeAliasedOrNot)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-50.0F, 50.0F);
    const Matrix4x4f m = RandomAffine(rng);
    // The counts cover an empty array, sizes around a group of four and longer runs with and
    // without a remainder.
    for (int count : {0, 1, 3, 4, 7, 16, 33})
    {
        std::vector<Vector3f> in(count), out(count), ref3(count), ref4(count);
        for (Vector3f& p : in)
            p = Vector3f(d(rng), d(rng), d(rng));
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& p = in[i];
            // The grouping (x + y) + z with the position added last is part of the expected
            // result: float addition is not associative, so another order could change the last
            // bit and fail the comparison.
            ref3[i] = Vector3f((m[0] * p.x + m[4] * p.y) + m[8] * p.z, (m[1] * p.x + m[5] * p.y) + m[9] * p.z,
                               (m[2] * p.x + m[6] * p.y) + m[10] * p.z);
            ref4[i] = ref3[i] + m.GetPosition();
        }
        const size_t bytes = count * sizeof(Vector3f);
        TransformPoints3x4(m, in.data(), out.data(), count);
        EXPECT_TRUE(BitEqual(out.data(), ref4.data(), bytes)) << count;
        TransformPoints3x3(m, in.data(), out.data(), count);
        EXPECT_TRUE(BitEqual(out.data(), ref3.data(), bytes)) << count;
        // Strided, and in place.
        TransformPoints3x4(m, in.data(), sizeof(Vector3f), out.data(), sizeof(Vector3f), count);
        EXPECT_TRUE(BitEqual(out.data(), ref4.data(), bytes)) << count;
        std::vector<Vector3f> aliased = in;
        TransformPoints3x4(m, aliased.data(), aliased.data(), count);
        EXPECT_TRUE(BitEqual(aliased.data(), ref4.data(), bytes)) << count;
        // Filled again because the call before has overwritten the points.
        aliased = in;
        TransformPoints3x3(m, aliased.data(), aliased.data(), count);
        EXPECT_TRUE(BitEqual(aliased.data(), ref3.data(), bytes)) << count;
    }
    // Overlapping by one point: each point is read before it is written.
    std::vector<Vector3f> buf = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9),
                                 Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(0, 0, 0)};
    // Keeps the original points, as the call below writes over all but the first of them.
    const std::vector<Vector3f> src(buf.begin(), buf.begin() + 5);
    Matrix4x4f t;
    t.SetTranslate(Vector3f(1, 0, 0));
    // The output starts one point after the input, so each result becomes the next input and the
    // first point is carried along: (1, 2, 3) gives (2, 2, 3), then (3, 2, 3), up to (6, 2, 3).
    // Loading several points before storing any would give (5, 5, 6) as the second result and
    // fail.
    TransformPoints3x4(t, buf.data(), buf.data() + 1, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buf[i + 1], src[0] + Vector3f(float(i + 1), 0, 0)) << i;
}

TEST(Matrix4x4, ComputeTransformTypeClassifiesScale)
{
    struct Case
    {
        Vector3f scale;
        TransformType expected;
    } cases[] = {{Vector3f(1, 1, 1), kNoScaleTransform},
                 {Vector3f(2, 2, 2), kUniformScaleTransform},
                 {Vector3f(1, 2, 1), kNonUniformScaleTransform},
                 {Vector3f(1, 0, 1), kNonUniformScaleTransform}};
    // Scales are compared within 1e-5. An axis scaled to zero has no class of its own here and
    // counts as non-uniform.
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetScale(c.scale);
        EXPECT_EQ(ComputeTransformType(m, 1e-5F), c.expected) << c.scale.x << " " << c.scale.y;
    }
}

TEST(Matrix4x4, ProjectionsAndDepthRange)
{
    Matrix4x4f frustum, tangents;
    frustum.SetFrustum(-1, 2, -3, 4, 0.5F, 100);
    // This overload takes the top edge before the bottom one, the reverse of SetFrustum, hence 4
    // and -3 in swapped places.
    tangents.SetPerspective(-1, 2, 4, -3, 0.5F, 100);
    EXPECT_TRUE(CompareApproximately(frustum, tangents, 0.0F));
    // With a height of 4 - (-3) = 7, the scale is 2 * 0.5 / 7 and the off-centre term is (4 - 3) /
    // 7.
    EXPECT_FLOAT_EQ(frustum.Get(1, 1), 2 * 0.5F / 7);
    EXPECT_FLOAT_EQ(frustum.Get(1, 2), 1.0F / 7);

    Matrix4x4f p;
    p.SetPerspective(60, 1.5F, 0.3F, 1000);
    const float cotan = p.Get(1, 1);
    // The first argument is the near distance the matrix was built with, followed by the new near
    // and far. The result must match a projection made for the new range from the start.
    p.AdjustDepthRange(0.3F, 1.0F, 50.0F);
    Matrix4x4f expected;
    expected.SetPerspectiveCotan(cotan, 1.0F, 50.0F);
    // The cotangent form is given no aspect ratio, so the horizontal scale is set by hand to match
    // the 1.5 used above.
    expected.Get(0, 0) = cotan / 1.5F;
    EXPECT_TRUE(CompareApproximately(p, expected, 1e-5F));

    Matrix4x4f o;
    o.SetOrtho(-2, 2, -1, 1, 0.1F, 10);
    Matrix4x4f before = o;
    o.AdjustDepthRange(0.1F, 1, 20);
    for (int i = 0; i < 16; ++i)
    {
        // Elements 10 and 14 are the two depth terms, (2, 2) and (2, 3); a change of depth range
        // must leave all others exactly as they were. For 1 to 20 they become -2 / 19 and -(20 +
        // 1) / 19.
        if (i == 10 || i == 14)
            continue;
        EXPECT_EQ(o.m_Data[i], before.m_Data[i]) << i;
    }
    EXPECT_FLOAT_EQ(o.Get(2, 2), -2.0F / 19);
    EXPECT_FLOAT_EQ(o.Get(2, 3), -21.0F / 19);
}

TEST(Matrix4x4, ComparisonsFailOnNaN)
{
    Matrix4x4f m;
    m.SetIdentity();
    Matrix4x4f n = m;
    // Any ordered comparison with NaN is false, so a check that looks for a difference above the
    // tolerance would miss it. The wide tolerance of 1 leaves NaN as the one reason to fail.
    // Element 5 here and element 4 of the 3x3 matrix are both on the diagonal.
    n.m_Data[5] = std::nanf("");
    EXPECT_FALSE(n.IsIdentity(1.0F));
    EXPECT_FALSE(CompareApproximately(m, n, 1.0F));
    Matrix3x3f m3;
    m3.SetIdentity();
    m3.m_Data[4] = std::nanf("");
    EXPECT_FALSE(m3.IsIdentity(1.0F));
}

TEST(Matrix3x3, FromToRotationEdgeCases)
{
    Matrix3x3f m;
    m.SetFromToRotation(Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    EXPECT_TRUE(m.IsIdentity(0.0F));
    // Opposite directions do not determine an axis, as any perpendicular one would do. The
    // expected matrix settles on a half turn about y, a true rotation with determinant +1 and not
    // a mirroring.
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    EXPECT_TRUE(CompareApproximately(Matrix4x4f(m), Matrix4x4f(Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1)), 1e-6F));
    // Both directions are normalised first; the resulting matrix must carry one onto the other and
    // still be a pure rotation.
    const Vector3f from = Normalize(Vector3f(1, 2, 3)), to = Normalize(Vector3f(-2, 0.5F, 1));
    m.SetFromToRotation(from, to);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(from), to, 1e-5F));
    EXPECT_NEAR(m.GetDeterminant(), 1.0F, 1e-5F);
}

TEST(Matrix3x3, InvertAndLookRotation)
{
    Matrix3x3f m(2, 0, 0, 0, 4, 0, 1, 0, 1);
    Matrix3x3f inv = m;
    ASSERT_TRUE(inv.Invert());
    EXPECT_TRUE((m * inv).IsIdentity(1e-6F));
    // The second triple is twice the first, so the determinant is zero. A failed inversion in
    // place clears the matrix, so the caller's input is gone.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(singular.Invert());
    for (float e : singular.m_Data)
        EXPECT_EQ(e, 0.0F);

    Matrix3x3f look;
    // Spoils an element that the identity needs to be 0, so the check below proves that the
    // failing call wrote the identity. Forward and up are parallel in that call and leave no
    // sideways axis.
    look.Get(0, 1) = 5.0F;
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 1, 0), Vector3f(0, 2, 0), &look));
    EXPECT_TRUE(look.IsIdentity(0.0F));
    Matrix3x3f untouched(9, 9, 9, 9, 9, 9, 9, 9, 9);
    // For a NaN in the up vector only the return value is checked, so nothing is promised here
    // about the matrix.
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(std::nanf(""), 1, 0), &untouched));
    // The forward vector has length 5, so an identity result shows that it is normalised on the
    // way.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 1, 0), &look));
    EXPECT_TRUE(look.IsIdentity(1e-6F));
}

TEST(Matrix3x3, EulerToMatrixMatchesZXYQuaternion)
{
    // Three different angles, none of them a multiple of a quarter turn, so applying them in
    // another order gives a visibly different matrix.
    const Vector3f e(0.4F, -1.2F, 2.5F);
    Matrix3x3f a, b;
    EulerToMatrix(e, a);
    QuaternionToMatrix(EulerToQuaternion(e, math::kOrderZXY), b);
    EXPECT_TRUE(CompareApproximately(Matrix4x4f(a), Matrix4x4f(b), 1e-6F));
}

TEST(Matrix4x4, AffineProductMatchesFullProduct)
{
    std::mt19937 rng(21);
    const Matrix4x4f a = RandomAffine(rng), b = RandomAffine(rng);
    Matrix4x4f affine, full = a * b;
    MultiplyMatrices3x4(a, b, affine);
    // Translations here can reach several hundred, where float steps are about 6e-5, hence the
    // tolerance; the last row, in contrast, must be exactly (0, 0, 0, 1).
    EXPECT_TRUE(CompareApproximately(affine, full, 1e-3F));
    EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));
}
