/*
 * Builds and combines column-major 4x4 transforms and projections, inverts them, classifies their
 * scale and applies them to arrays of points and matrices. Members address elements by row and
 * column; the free functions work on raw arrays with element (r, c) at c * 4 + r.
 * InvertMatrix4x4_Full accepts a general matrix, while the 3D inverse takes the last row to be 0 0
 * 0 1. The REF functions are plain scalar forms; their counterparts without REF go through SSE
 * registers where the lane header enables them, and otherwise rely on the scalar forms.
 */
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Math/Matrix3x3.h"

#include "Runtime/Core/Math/Matrix4x4Lanes.h"

#if TAVLO_MATRIX_LANES
#define TAVLO_MATRIX_SSE 1
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

const Matrix4x4f Matrix4x4f::identity = Matrix4x4f().SetIdentity();

// Expects sixteen floats in column-major order, the layout of m_Data.
Matrix4x4f::Matrix4x4f(const float* data)
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

// Embeds the 3x3 part with no translation and the last row 0 0 0 1, so the previous contents are
// wholly replaced.
Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0F;
        Get(c, 3) = 0.0F;
    }
    Get(3, 3) = 1.0F;
    return *this;
}

// In a 4x4 array the diagonal sits at indices 0, 5, 10 and 15, the multiples of 5.
Matrix4x4f& Matrix4x4f::SetIdentity()
{
    // Filled directly rather than copied from identity, which may not be built yet when a static
    // initialiser of another file calls this.
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0F : 0.0F;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& e : m_Data)
        e = 0.0F;
    return *this;
}

// Negating the comparison makes a NaN element fail the test instead of slipping through.
bool Matrix4x4f::IsIdentity(float eps) const
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(m_Data[i] - ((i % 5 == 0) ? 1.0F : 0.0F)) <= eps))
            return false;
    return true;
}

// Works in double so that the cancelling products lose less, and rounds once at the end. s0 to s5
// are minors of rows 2 and 3, c0 to c3 the 3x3 minors built from them and row 1. For a scale of
// (2, 3, 4), s0 = 4, c0 = 12 and the result is 24.
float Matrix4x4f::GetDeterminant() const
{
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = m_Data[i];
    auto e = [&](int r, int c) { return m[r + c * 4]; };
    // Expansion along the first row by 2x2 minors of the lower two rows.
    const double s0 = e(2, 2) * e(3, 3) - e(2, 3) * e(3, 2);
    const double s1 = e(2, 1) * e(3, 3) - e(2, 3) * e(3, 1);
    const double s2 = e(2, 1) * e(3, 2) - e(2, 2) * e(3, 1);
    const double s3 = e(2, 0) * e(3, 3) - e(2, 3) * e(3, 0);
    const double s4 = e(2, 0) * e(3, 2) - e(2, 2) * e(3, 0);
    const double s5 = e(2, 0) * e(3, 1) - e(2, 1) * e(3, 0);
    const double c0 = e(1, 1) * s0 - e(1, 2) * s1 + e(1, 3) * s2;
    const double c1 = e(1, 0) * s0 - e(1, 2) * s3 + e(1, 3) * s4;
    const double c2 = e(1, 0) * s1 - e(1, 1) * s3 + e(1, 3) * s5;
    const double c3 = e(1, 0) * s2 - e(1, 1) * s4 + e(1, 2) * s5;
    return float(e(0, 0) * c0 - e(0, 1) * c1 + e(0, 2) * c2 - e(0, 3) * c3);
}

// Computes this * r, so on a column vector r acts first and the old matrix second.
Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& r)
{
    float result[16];
    MultiplyMatrices4x4(m_Data, r.m_Data, result);
    std::memcpy(m_Data, result, sizeof(m_Data));
    return *this;
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a.m_Data, b.m_Data, out.m_Data);
    return out;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Visits just the elements above the diagonal; going over all sixteen would swap each pair
    // twice and change nothing.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    const Vector3f cols[3] = {x, y, z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = cols[c][r];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    const Vector3f rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = rows[r][c];
    return *this;
}

// The position has to come second, because SetBasis starts from the identity and would wipe it.
Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y,
                                                       const Vector3f& z)
{
    SetBasis(x, y, z);
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    Get(0, 0) = s.x;
    Get(1, 1) = s.y;
    Get(2, 2) = s.z;
    return *this;
}

// Scales whole columns, the last row included, which is M * S even for a projection. The
// translation column is left as it is.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

// Forms M * T in place: the offset is measured along the matrix's own axes. With a scale of 2,
// translating by (1, 0, 0) moves the position by 2 in x. Only column 3 is written and the sums
// read the other columns, so no copy is needed.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int r = 0; r < 4; ++r)
        Get(r, 3) = Get(r, 3) + t.x * Get(r, 0) + t.y * Get(r, 1) + t.z * Get(r, 2);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(t);
    return *this;
}

// Gives T * R * S: a point is scaled, then rotated, then moved. The scale goes on the rotation's
// columns, not its rows, and leaves the position alone.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    SetPosition(t);
    return *this;
}

// For a unit quaternion the conjugate is the inverse rotation, and the position becomes that
// rotation applied to -t. With a quarter turn about z and t = (1, 0, 0), the inverse turns x to
// -y, so the position is (0, 1, 0).
Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(Conjugate(q), *this);
    const Vector3f c0 = GetAxisX(), c1 = GetAxisY(), c2 = GetAxisZ();
    SetPosition(-(c0 * t.x) - c1 * t.y - c2 * t.z);
    return *this;
}

// Assigning the 3x3 result also clears the translation and resets the last row.
Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    *this = m;
    return *this;
}

// Converts the full vertical angle to half of it in radians: 90 degrees gives h = 0.7854 and a
// cotangent of 1. The camera looks along -z, and depth runs from -1 at the near plane to 1 at the
// far one. With planes at 1 and 3 the depth terms are -2 and -3: z = -1 gives -1 with w = 1, and z
// = -3 gives 3 with w = 3.
Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    const float h = fovYDegrees * 0.5F / 360.0F * 2.0F * 3.1415927F;
    const float cotangent = std::cos(h) / std::sin(h);
    SetZero();
    Get(0, 0) = cotangent / aspect;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    Get(2, 3) = 2.0F * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0F;
    return *this;
}

// Uses one cotangent for both axes, which amounts to an aspect of 1.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    Get(2, 3) = 2.0F * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0F;
    return *this;
}

// The four edges are measured on the near plane. Edges that lie symmetrically about the axis make
// the two offsets in column 2 zero; equal opposite edges would divide by zero.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0F * zNear / (right - left);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = 2.0F * zNear / (top - bottom);
    Get(1, 2) = (bottom + top) / (top - bottom);
    Get(2, 2) = -(zNear + zFar) / (zFar - zNear);
    Get(2, 3) = -2.0F * zFar * zNear / (zFar - zNear);
    Get(3, 2) = -1.0F;
    return *this;
}

// Takes top before bottom, the opposite of SetFrustum, so the two are exchanged in the call. The
// overload with four arguments takes an angle instead of edges.
Matrix4x4f& Matrix4x4f::SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetFrustum(left, right, bottom, top, zNear, zFar);
    // The tangent form adds top first.
    Get(1, 2) = (top + bottom) / (top - bottom);
    return *this;
}

// Maps the box to -1 ... 1 on each axis without a perspective divide, as w stays 1. A point at z =
// -zNear comes out at depth -1.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0F / (right - left);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 1) = 2.0F / (top - bottom);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 2) = -2.0F / (zFar - zNear);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0F;
    return *this;
}

void Matrix4x4f::AdjustDepthRange(float origNear, float newNear, float newFar)
{
    // A last row of 0 0 0 1 marks a projection without perspective, where depth is independent of
    // x and y, so replacing the two depth terms is enough.
    if (Get(3, 0) == 0.0F && Get(3, 1) == 0.0F && Get(3, 2) == 0.0F && Get(3, 3) == 1.0F)
    {
        Get(2, 2) = -2.0F / (newFar - newNear);
        Get(2, 3) = -(newNear + newFar) / (newFar - newNear);
        return;
    }
    // Undoes SetFrustum to get the window at origNear. For left -1, right 3 and near 1, the stored
    // terms are both 0.5; width is 4, right is 1.5 * 0.5 * 4 = 3 and left is (0.75 - 1) * 4 = -1.
    // origNear must be the near distance the matrix was built with.
    const float width = 2.0F * origNear / Get(0, 0);
    const float right = (Get(0, 2) + 1.0F) * 0.5F * width;
    const float left = float(((double(Get(0, 2)) + 1.0) * 0.5 - 1.0) * double(width));
    const float height = 2.0F * origNear / Get(1, 1);
    const float top = (Get(1, 2) + 1.0F) * 0.5F * height;
    const float bottom = float(((double(Get(1, 2)) + 1.0) * 0.5 - 1.0) * double(height));
    // Edges grow in proportion to the near distance, so scaling them keeps the field of view and
    // any off-centre shift.
    const float ratio = newNear / origNear;
    SetFrustum(left * ratio, right * ratio, bottom * ratio, top * ratio, newNear, newFar);
}

// On a w close to zero, out receives the undivided point and the result is false, so callers have
// to look at the return value. Both p and w are computed before out is written, so out may be v
// itself.
bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    const Vector3f p = MultiplyPoint3(v);
    const float w = Get(3, 0) * v.x + Get(3, 1) * v.y + Get(3, 2) * v.z + Get(3, 3);
    if (std::fabs(w) > 1.0e-7F)
    {
        out = p * (1.0F / w);
        return true;
    }
    out = p;
    return false;
}

// Leaves out the products with the last rows, which are taken to be 0 0 0 1; a projection would
// give a wrong result. out must be a matrix other than a and b, because it is filled while they
// are still being read.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float v = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
            if (c == 3)
                v += a.Get(r, 3);
            out.Get(r, c) = v;
        }
    }
    out.Get(3, 0) = 0.0F;
    out.Get(3, 1) = 0.0F;
    out.Get(3, 2) = 0.0F;
    out.Get(3, 3) = 1.0F;
}

// Gauss elimination with row pivoting, followed by back substitution. The input is copied into
// rows before anything is written, so in and out may be the same array. A singular matrix yields
// false and sixteen zeros.
bool InvertMatrix4x4_Full(const float* in, float* out)
{
    // Rows of the augmented matrix [M | I]; rows are swapped through pointers.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in[c * 4 + r];
            rows[r][4 + c] = (r == c) ? 1.0F : 0.0F;
        }
    }
    // Swapping these pointers exchanges whole rows, including the right half, without moving any
    // floats.
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];
    auto fail = [out]()
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0F;
        return false;
    };

    // Three comparisons from the bottom up carry the largest entry of column 0 to r0. Entries 0,
    // 2, 1, 4 become 0, 2, 4, 1, then 0, 4, 2, 1, then 4, 0, 2, 1. A large pivot keeps the factors
    // at or below 1 in size and limits rounding error.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0]))
        std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0]))
        std::swap(r1, r0);
    // The pivot is the largest of its column, so zero here means the whole column is zero and the
    // matrix singular.
    if (r0[0] == 0.0F)
        return fail();
    {
        const float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        // Starts at column 1: the entries below the pivot would become zero, but they are not read
        // again, so they are left as they are.
        for (int c = 1; c < 4; ++c)
        {
            const float s = r0[c];
            r1[c] -= m1 * s;
            r2[c] -= m2 * s;
            r3[c] -= m3 * s;
        }
        // The right half starts as the identity and is mostly zeros early on, so a zero in the
        // pivot row saves three updates.
        for (int c = 4; c < 8; ++c)
        {
            const float s = r0[c];
            if (s != 0.0F)
            {
                r1[c] -= m1 * s;
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    // Row r0 is settled; the same pivot search goes on among the remaining three rows in column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1]))
        std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1]))
        std::swap(r2, r1);
    if (r1[1] == 0.0F)
        return fail();
    {
        const float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int c = 2; c < 4; ++c)
        {
            r2[c] -= m2 * r1[c];
            r3[c] -= m3 * r1[c];
        }
        for (int c = 4; c < 8; ++c)
        {
            const float s = r1[c];
            if (s != 0.0F)
            {
                r2[c] -= m2 * s;
                r3[c] -= m3 * s;
            }
        }
    }

    if (std::fabs(r3[2]) > std::fabs(r2[2]))
        std::swap(r3, r2);
    if (r2[2] == 0.0F)
        return fail();
    {
        // The last elimination runs through the left and right halves in one loop, without the
        // test for zeros.
        const float m3 = r3[2] / r2[2];
        for (int c = 3; c < 8; ++c)
            r3[c] -= m3 * r2[c];
    }
    // No row is left to swap in, so the last pivot is tested as it stands.
    if (r3[3] == 0.0F)
        return fail();

    // Back substitution.
    float s = 1.0F / r3[3];
    // From here only the right half is updated. The left half still supplies the multipliers and
    // pivots, so it must keep its values.
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    // Works upwards: r3 is finished, so its share is removed from the rows above, and r2 is
    // divided by its pivot in the same step.
    float m = r2[3];
    s = 1.0F / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] = s * (r2[c] - r3[c] * m);
    m = r1[3];
    for (int c = 4; c < 8; ++c)
        r1[c] -= r3[c] * m;
    m = r0[3];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r3[c] * m;

    // r2 is final now and can be cleared out of r1 and r0. Doing this before r2 was divided by its
    // pivot would subtract the wrong amount.
    m = r1[2];
    s = 1.0F / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = s * (r1[c] - r2[c] * m);
    m = r0[2];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r2[c] * m;

    m = r0[1];
    s = 1.0F / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = s * (r0[c] - r1[c] * m);

    // The pointers are in solved order, whatever order the rows had in memory, so r0 holds row 0
    // of the inverse.
    const float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = result[r][4 + c];
    return true;
}

namespace
{
// False, with out zeroed, for a determinant too small for the 3D inverse (its single-precision
// square below 1e-25).
bool AcceptDeterminant(float det, float* out)
{
    // A uniform scale of 0.0001 has a determinant of 1e-12 and a square of 1e-24, which passes. At
    // 0.00005 the square is about 1.6e-26 and the matrix is refused, although it could be inverted
    // exactly on paper.
    const float det2 = det * det;
    if (double(det2) < 1e-25)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0F;
        return false;
    }
    return true;
}

// The determinant of the upper 3x3 of a column-major matrix, with positive and negative products
// summed apart, which loses less precision when they nearly cancel; false (out zeroed) for a
// matrix the 3D inverse cannot invert.
bool General3DDeterminant(const float* in, float* out, float& det)
{
    auto e = [in](int r, int c) { return in[c * 4 + r]; };
    const float products[6] = {e(0, 0) * e(1, 1) * e(2, 2),  e(1, 0) * e(2, 1) * e(0, 2),
                               e(2, 0) * e(0, 1) * e(1, 2),  -e(2, 0) * e(1, 1) * e(0, 2),
                               -e(1, 0) * e(0, 1) * e(2, 2), -e(0, 0) * e(2, 1) * e(1, 2)};
    float pos = 0.0F, neg = 0.0F;
    for (float p : products)
    {
        // Selected, not branched on: the signs follow the data and would be mispredicted. Adding
        // the zero of the other side leaves each sum as it was.
        const float positive = p >= 0.0F ? p : 0.0F;
        const float negative = p >= 0.0F ? 0.0F : p;
        pos += positive;
        neg += negative;
    }
    // Adding the two sums last means that cancellation happens in a single step.
    det = pos + neg;
    return AcceptDeterminant(det, out);
}
} // namespace

// Inverts the upper 3x3 by cofactors and derives the translation from it. The source's last row is
// not used: the result gets 0 0 0 1 whatever it held, so projections need InvertMatrix4x4_Full.
bool InvertMatrix4x4_General3DREF(const float* source, float* out)
{
    // Read from a local copy: the caller's arrays may overlap (or be the same), and writes through
    // out would otherwise make every read of the input reload it.
    float in[16];
    memcpy(in, source, sizeof(in));
    float det = 0.0F;
    if (!General3DDeterminant(in, out, det))
        return false;
    auto e = [&in](int r, int c) { return in[c * 4 + r]; };
    auto o = [out](int r, int c) -> float& { return out[c * 4 + r]; };
    const float inv = 1.0F / det;
    // Each entry is the cofactor of the transposed position times 1 / det. For a scale of (2, 4,
    // 5), det is 40 and o(0, 0) is 20 / 40 = 0.5.
    o(0, 0) = (e(1, 1) * e(2, 2) - e(2, 1) * e(1, 2)) * inv;
    o(1, 0) = -(e(1, 0) * e(2, 2) - e(2, 0) * e(1, 2)) * inv;
    o(2, 0) = (e(1, 0) * e(2, 1) - e(2, 0) * e(1, 1)) * inv;
    o(0, 1) = -(e(0, 1) * e(2, 2) - e(2, 1) * e(0, 2)) * inv;
    o(1, 1) = (e(0, 0) * e(2, 2) - e(2, 0) * e(0, 2)) * inv;
    o(2, 1) = -(e(0, 0) * e(2, 1) - e(2, 0) * e(0, 1)) * inv;
    o(0, 2) = (e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2)) * inv;
    o(1, 2) = -(e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2)) * inv;
    o(2, 2) = (e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1)) * inv;
    // Needs the finished 3x3 part, since the new position is that part applied to the negated old
    // one. A scale of 2 with position 6 on an axis gives -(0.5 * 6) = -3.
    for (int r = 0; r < 3; ++r)
        o(r, 3) = -(o(r, 0) * e(0, 3) + o(r, 1) * e(1, 3) + o(r, 2) * e(2, 3));
    o(3, 0) = 0.0F;
    o(3, 1) = 0.0F;
    o(3, 2) = 0.0F;
    o(3, 3) = 1.0F;
    return true;
}

#if TAVLO_MATRIX_SSE
bool InvertMatrix4x4_General3D(const float* source, float* out)
{
    // Every read of the source goes into registers before the first store, so out may be source.
    matrixlanes::Columns inverse;
    const bool inverted = matrixlanes::InvertGeneral3D(matrixlanes::Load(source), inverse);
    matrixlanes::Store(inverse, out);
    return inverted;
}
#else
bool InvertMatrix4x4_General3D(const float* source, float* out)
{
    return InvertMatrix4x4_General3DREF(source, out);
}
#endif

// Judges by axis lengths alone, so a mirrored or sheared matrix is classified like a plain one
// with the same lengths.
TransformType ComputeTransformType(const Matrix4x4f& m, float eps)
{
    const float l0 = SqrMagnitude(m.GetAxisX());
    const float l1 = SqrMagnitude(m.GetAxisY());
    const float l2 = SqrMagnitude(m.GetAxisZ());
    const float mn = std::min(l0, std::min(l1, l2));
    const float mx = std::max(l0, std::max(l1, l2));
    // These bounds apply to squared lengths; the ratio further down compares actual lengths. Axes
    // of length 2, 2, 2 leave the band but have ratio 1 and count as uniform, while 1, 1, 2 has
    // ratio 2 and does not.
    if (1.0F - eps > mn || mx > 1.0F + eps)
    {
        // An axis of length zero is sorted out first because it would be the divisor of the ratio.
        if (mn == 0.0F)
            return kNonUniformScaleTransform;
        if (1.0F + eps > std::sqrt(mx) / std::sqrt(mn))
            return kUniformScaleTransform;
        return kNonUniformScaleTransform;
    }
    return kNoScaleTransform;
}

// Measures the x axis only, so the result describes the whole matrix just when all three axes are
// equally long. The sign of a mirroring scale is lost.
float ComputeUniformScale(const Matrix4x4f& m)
{
    return Magnitude(m.GetAxisX());
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float eps)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= eps))
            return false;
    return true;
}

// --- Point arrays ------------------------------------------------------------------------------

static_assert(sizeof(Vector3f) == 12, "point arrays are packed float triples");

namespace
{
// One point, with the sums in the same order as the four-point path: ((c0 x + c1 y) + c2 z) (+ c3).
template<bool kTranslate>
inline void TransformOne(const float* m, const Vector3f& p, Vector3f& out)
{
    // The point is read into locals and the result gathered in r before out is assigned, so p and
    // out may be the same object.
    const float x = p.x, y = p.y, z = p.z;
    float r[3];
    for (int i = 0; i < 3; ++i)
    {
        float v = m[i] * x + m[4 + i] * y + m[8 + i] * z;
        if (kTranslate)
            v = v + m[12 + i];
        r[i] = v;
    }
    out = Vector3f(r[0], r[1], r[2]);
}

// Takes four points at a time when input and output are apart, and single points otherwise. In
// place, the single steps work because each point is read whole before it is written.
template<bool kTranslate>
void TransformPointsContiguous(const Matrix4x4f& matrix, const Vector3f* in, Vector3f* out, int count)
{
    const float* m = matrix.m_Data;
    int i = 0;
    const char* inBegin = reinterpret_cast<const char*>(in);
    const char* inEnd = reinterpret_cast<const char*>(in + (count > 0 ? count : 0));
    const char* outBegin = reinterpret_cast<const char*>(out);
    const char* outEnd = reinterpret_cast<const char*>(out + (count > 0 ? count : 0));
    // Half-open byte ranges: arrays that merely touch do not count as overlapping. A negative
    // count was turned into an empty range above.
    const bool overlap = inBegin < outEnd && outBegin < inEnd;
#if TAVLO_MATRIX_SSE
    if (!overlap)
    {
        // Four points (twelve floats) per step, turned into x, y and z lanes.
        const __m128 m00 = _mm_set1_ps(m[0]), m10 = _mm_set1_ps(m[1]), m20 = _mm_set1_ps(m[2]);
        const __m128 m01 = _mm_set1_ps(m[4]), m11 = _mm_set1_ps(m[5]), m21 = _mm_set1_ps(m[6]);
        const __m128 m02 = _mm_set1_ps(m[8]), m12 = _mm_set1_ps(m[9]), m22 = _mm_set1_ps(m[10]);
        const __m128 m03 = _mm_set1_ps(m[12]), m13 = _mm_set1_ps(m[13]), m23 = _mm_set1_ps(m[14]);
        // Stops when fewer than four points are left, so no load or store passes the end of the
        // arrays. With ten points it handles 0 to 7, and the scalar loop below takes 8 and 9.
        for (; i + 4 <= count; i += 4)
        {
            const float* src = &in[i].x;
            const __m128 a = _mm_loadu_ps(src);     // x0 y0 z0 x1
            const __m128 b = _mm_loadu_ps(src + 4); // y1 z1 x2 y2
            const __m128 c = _mm_loadu_ps(src + 8); // z2 x3 y3 z3
            // The inner shuffle collects x2 x2 x3 x3 from b and c; the outer one takes x0 and x1
            // from a and one of each pair, giving x0 x1 x2 x3.
            const __m128 vx = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
            // Here the pairs are y0 y0 y1 y1 and y2 y2 y3 y3, of which every second lane is kept;
            // z follows the same idea.
            const __m128 vy = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                                             _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 vz = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
            // The additions are grouped as in TransformOne; regrouping them could change the last
            // bits between the vector part and the tail.
            __m128 ox = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m00, vx), _mm_mul_ps(m01, vy)), _mm_mul_ps(m02, vz));
            __m128 oy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m10, vx), _mm_mul_ps(m11, vy)), _mm_mul_ps(m12, vz));
            __m128 oz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m20, vx), _mm_mul_ps(m21, vy)), _mm_mul_ps(m22, vz));
            if (kTranslate)
            {
                ox = _mm_add_ps(ox, m03);
                oy = _mm_add_ps(oy, m13);
                oz = _mm_add_ps(oz, m23);
            }
            // Back to x y z triples.
            const __m128 o0 = _mm_shuffle_ps(_mm_shuffle_ps(ox, oy, _MM_SHUFFLE(0, 0, 0, 0)),
                                             _mm_shuffle_ps(oz, ox, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
            // Refills the packed layout of the input: o0 holds x0 y0 z0 x1, o1 holds y1 z1 x2 y2
            // and o2 holds z2 x3 y3 z3.
            const __m128 o1 = _mm_shuffle_ps(_mm_shuffle_ps(oy, oz, _MM_SHUFFLE(1, 1, 1, 1)),
                                             _mm_shuffle_ps(ox, oy, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 o2 = _mm_shuffle_ps(_mm_shuffle_ps(oz, ox, _MM_SHUFFLE(3, 3, 2, 2)),
                                             _mm_shuffle_ps(oy, oz, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
            float* dst = &out[i].x;
            _mm_storeu_ps(dst, o0);
            _mm_storeu_ps(dst + 4, o1);
            _mm_storeu_ps(dst + 8, o2);
        }
    }
#else
    (void)overlap;
#endif
    for (; i < count; ++i)
        TransformOne<kTranslate>(m, in[i], out[i]);
}

// Strides are in bytes, so points can sit inside larger records: with a stride of 32, point i
// starts at byte 32 * i. Copying with memcpy keeps the code independent of the alignment of those
// records, and just the twelve bytes of each output point are written.
template<bool kTranslate>
void TransformPointsStrided(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out,
                            size_t outStride, int count)
{
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i)
    {
        Vector3f p;
        std::memcpy(&p, src, sizeof(p));
        Vector3f r;
        TransformOne<kTranslate>(matrix.m_Data, p, r);
        std::memcpy(dst, &r, sizeof(r));
        src += inStride;
        dst += outStride;
    }
}
} // namespace

// Leaves out the translation, as directions require. The matrix's last row is not read and no
// division by w takes place.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPointsContiguous<false>(m, in, out, count);
}

// Adds the translation, as positions require, but like the 3x3 form ignores the last row, so it
// does not apply a projection.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPointsContiguous<true>(m, in, out, count);
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count)
{
    TransformPointsStrided<false>(m, in, inStride, out, outStride, count);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count)
{
    TransformPointsStrided<true>(m, in, inStride, out, outStride, count);
}

// --- Array products ----------------------------------------------------------------------------
// Each result column is the four-wide sum of a's columns scaled by one column of b, summed in the
// order column 0 + column 1, + column 2, + column 3, so that the lane form gives the same bits.

void TransposeMatrix4x4REF(const float* in, float* out)
{
    // out must not be in: elements are overwritten while their mirror images are still to be read.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = in[r * 4 + c];
}

// Writes each element straight to out while a and b are still needed, so the three arrays must be
// apart. Callers that allow aliasing go through a temporary.
void MultiplyMatrices4x4REF(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            out[c * 4 + r] = a[0 * 4 + r] * b[c * 4 + 0] + a[1 * 4 + r] * b[c * 4 + 1] + a[2 * 4 + r] * b[c * 4 + 2] +
                             a[3 * 4 + r] * b[c * 4 + 3];
        }
    }
}

// Multiplies pairwise: matrix i occupies floats i * 16 to i * 16 + 15 in each array. A count of 0
// does nothing.
void MultiplyMatrixArray4x4REF(const float* a, const float* b, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        MultiplyMatrices4x4REF(a + i * 16, b + i * 16, out + i * 16);
}

// Computes base * a[i] * b[i], so on a column vector b[i] acts first and base last. The temporary
// is needed because the scalar product cannot write over its own input.
void MultiplyMatrixArrayWithBase4x4REF(const float* base, const float* a, const float* b, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        float tmp[16];
        MultiplyMatrices4x4REF(base, a + i * 16, tmp);
        MultiplyMatrices4x4REF(tmp, b + i * 16, out + i * 16);
    }
}

#if TAVLO_MATRIX_SSE
namespace
{
// Both matrices are loaded whole before anything is stored, so the compiler need not reload b
// after each stored column (out may alias b as far as it knows).
[[gnu::always_inline]] inline void MultiplySSE(const float* a, const float* b, float* out)
{
    matrixlanes::Store(matrixlanes::Multiply(matrixlanes::Load(a), matrixlanes::Load(b)), out);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Limited to 64-bit x86 with GCC or Clang because the code below uses their target attribute and
// processor query.
#define TAVLO_MATRIX_AVX 1
// Where the processor has them, the array products take b's elements with broadcast loads, which
// leave the shuffle units to nothing else; multiplications and additions stay separate (no fused
// forms), so the bits are those of the forms above.
__attribute__((target("avx"))) inline __m128 ColumnAVX(__m128 a0, __m128 a1, __m128 a2, __m128 a3, const float* bc)
{
    // The partial sums are built in the same order as in the scalar form, a0 + a1 + a2 + a3;
    // pairing the terms differently could round differently.
    __m128 sum = _mm_mul_ps(a0, _mm_broadcast_ss(bc));
    sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_broadcast_ss(bc + 1)));
    sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_broadcast_ss(bc + 2)));
    return _mm_add_ps(sum, _mm_mul_ps(a3, _mm_broadcast_ss(bc + 3)));
}

// Compiled for AVX whatever the rest of the program targets, so it may be called only after HasAVX
// returned true; a processor without AVX would fault on its instructions.
__attribute__((target("avx"))) void MultiplyArrayAVX(const float* a, const float* b, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i, a += 16, b += 16, out += 16)
    {
        const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8),
                     a3 = _mm_loadu_ps(a + 12);
        // Outputs do not overlap inputs: each column is stored as soon as it is formed.
        _mm_storeu_ps(out, ColumnAVX(a0, a1, a2, a3, b));
        _mm_storeu_ps(out + 4, ColumnAVX(a0, a1, a2, a3, b + 4));
        _mm_storeu_ps(out + 8, ColumnAVX(a0, a1, a2, a3, b + 8));
        _mm_storeu_ps(out + 12, ColumnAVX(a0, a1, a2, a3, b + 12));
    }
}

bool HasAVX()
{
    // The processor is asked once, on the first call, and the static keeps the answer; its
    // initialisation is thread-safe by the language.
    static const bool s_Has = __builtin_cpu_supports("avx");
    return s_Has;
}
#endif
} // namespace

void TransposeMatrix4x4(const float* in, float* out)
{
    matrixlanes::Store(matrixlanes::Transpose(matrixlanes::Load(in)), out);
}

void MultiplyMatrices4x4(const float* a, const float* b, float* out)
{
    // Every load of a and b comes before the first store, so out may alias either.
    MultiplySSE(a, b, out);
}

// Transposes the product while it is still in registers, so out receives (a * b) transposed in a
// single store.
void MultiplyMatricesTransposed4x4(const float* a, const float* b, float* out)
{
    matrixlanes::Store(matrixlanes::Transpose(matrixlanes::Multiply(matrixlanes::Load(a), matrixlanes::Load(b))), out);
}

// The AVX form stores columns before it has read all of b, so out must not overlap the inputs,
// even though the fallback loop loads each pair whole.
void MultiplyMatrixArray4x4(const float* a, const float* b, float* out, size_t count)
{
#if TAVLO_MATRIX_AVX
    if (HasAVX())
        return MultiplyArrayAVX(a, b, out, count);
#endif
    for (size_t i = 0; i < count; ++i)
        MultiplySSE(a + i * 16, b + i * 16, out + i * 16);
}

// Goes through tmp for each pair and makes no use of the AVX form.
void MultiplyMatrixArrayWithBase4x4(const float* base, const float* a, const float* b, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        float tmp[16];
        MultiplySSE(base, a + i * 16, tmp);
        MultiplySSE(tmp, b + i * 16, out + i * 16);
    }
}
#else
void TransposeMatrix4x4(const float* in, float* out)
{
    TransposeMatrix4x4REF(in, out);
}

// The temporary keeps the promise of the SSE form that out may be a or b, which the scalar product
// alone does not allow.
void MultiplyMatrices4x4(const float* a, const float* b, float* out)
{
    float tmp[16];
    MultiplyMatrices4x4REF(a, b, tmp);
    std::memcpy(out, tmp, sizeof(tmp));
}

// The product is complete in tmp before the transpose writes out, so out may alias an input here
// as well.
void MultiplyMatricesTransposed4x4(const float* a, const float* b, float* out)
{
    float tmp[16];
    MultiplyMatrices4x4REF(a, b, tmp);
    TransposeMatrix4x4REF(tmp, out);
}

void MultiplyMatrixArray4x4(const float* a, const float* b, float* out, size_t count)
{
    MultiplyMatrixArray4x4REF(a, b, out, count);
}

void MultiplyMatrixArrayWithBase4x4(const float* base, const float* a, const float* b, float* out, size_t count)
{
    MultiplyMatrixArrayWithBase4x4REF(base, a, b, out, count);
}
#endif
