/*
 * Builds, tests, inverts and multiplies 3x3 matrices, and turns axis and angle, vector pairs,
 * Euler angles and look directions into rotations. Assignment from a 4x4 matrix carries the upper
 * 3x3 across; Invert goes the other way and widens to 4x4 to reuse the elimination there. The
 * setters return the matrix itself so that calls can be chained. SetAxisAngle and
 * SetFromToRotation expect unit vectors, while LookRotationToMatrix normalises its own and reports
 * failure.
 */
#include "Runtime/Core/Math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Runtime/Core/Math/Matrix4x4.h"

const Matrix3x3f Matrix3x3f::identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
const Matrix3x3f Matrix3x3f::zero(0, 0, 0, 0, 0, 0, 0, 0, 0);

Matrix3x3f::Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
{
    Get(0, 0) = m00;
    Get(0, 1) = m01;
    Get(0, 2) = m02;
    Get(1, 0) = m10;
    Get(1, 1) = m11;
    Get(1, 2) = m12;
    Get(2, 0) = m20;
    Get(2, 1) = m21;
    Get(2, 2) = m22;
}

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

// Drops the translation column and the last row, so what remains acts on directions alone.
Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    // Filled directly: identity may not be built yet when another file's static initialiser runs.
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0F : 0.0F;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& e : m_Data)
        e = 0.0F;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

// Writes the vectors as rows. For orthonormal axes this is the inverse of what SetBasis builds.
Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = rows[r][c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    Get(0, 0) = s.x;
    Get(1, 1) = s.y;
    Get(2, 2) = s.z;
    return *this;
}

// Multiplies column c by s[c], which is M * S: the scale acts on a vector before the existing
// matrix does.
Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

// Expanded axis-angle formula in radians, written column-major with out[row + column * 3]. For the
// axis (0, 0, 1) and a quarter turn, c = 0 and s = t = 1, so out[1] = 1 and out[3] = -1, which
// takes x to y. A non-unit axis would give a matrix that is no rotation.
void GetRotMatrixNormVec(float* out, const float* axis, float angle)
{
    const float x = axis[0], y = axis[1], z = axis[2];
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0F - c;
    out[0 + 0 * 3] = t * x * x + c;
    out[0 + 1 * 3] = t * x * y - s * z;
    out[0 + 2 * 3] = t * x * z + s * y;
    out[1 + 0 * 3] = t * x * y + s * z;
    out[1 + 1 * 3] = t * y * y + c;
    out[1 + 2 * 3] = t * y * z - s * x;
    out[2 + 0 * 3] = t * x * z - s * y;
    out[2 + 1 * 3] = t * y * z + s * x;
    out[2 + 2 * 3] = t * z * z + c;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    GetRotMatrixNormVec(m_Data, axis.GetPtr(), angle);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    const double limit = 1.0 - double(1e-6F);
    if (double(e) > limit)
        return SetIdentity();
    if (double(e) < -limit)
    {
        // Half turn about any axis perpendicular to from.
        Vector3f p(0.0F, from.z, -from.y);
        // The first candidate shrinks to nothing when from lies along x, and could not be
        // normalised; the second is then of nearly unit length.
        if (from.y * from.y + from.z * from.z < 1e-6F)
            p = Vector3f(-from.z, 0.0F, from.x);
        p = Normalize(p);
        const Vector3f q = Cross(p, from);
        // Keeps q and reverses from and p, a half turn about q. For from = (1, 0, 0), p is (0, 0,
        // 1) and q is (0, 1, 0), giving the diagonal -1, 1, -1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = q[r] * q[c] - from[r] * from[c] - p[r] * p[c];
        return *this;
    }
    const Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) is 1 - e * e, so h equals 1 / (1 + e). Near e = 1 or -1 the
    // quotient would approach 0 / 0 or grow without bound, which is why both ends were handled
    // above. From x to y, e = 0, v = (0, 0, 1) and h = 1.
    const float h = (1.0F - e) / Dot(v, v);
    Get(0, 0) = e + h * v.x * v.x;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(2, 1) = h * v.y * v.z + v.x;
    Get(2, 2) = e + h * v.z * v.z;
    return *this;
}

// The negated comparison makes a NaN element count as not identity; a difference of exactly eps
// still passes.
bool Matrix3x3f::IsIdentity(float eps) const
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (!(std::fabs(Get(r, c) - (r == c ? 1.0F : 0.0F)) <= eps))
                return false;
    return true;
}

float Matrix3x3f::GetDeterminant() const
{
    const float* m = m_Data;
    return m[0] * m[4] * m[8] + m[3] * m[7] * m[2] + m[6] * m[1] * m[5] - m[6] * m[4] * m[2] - m[3] * m[1] * m[8] -
           m[0] * m[7] * m[5];
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

// The widened matrix has the last row and column of the identity, so it is singular exactly when
// the 3x3 part is. On failure the zeroed result is copied back as well. One array serves as input
// and output, which the elimination allows by working on its own rows.
bool Matrix3x3f::Invert()
{
    Matrix4x4f m(*this);
    const bool ok = InvertMatrix4x4_Full(m.GetPtr(), m.GetPtr());
    *this = m;
    return ok;
}

void Matrix3x3f::InvertTranspose()
{
    Invert();
    Transpose();
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& e : m_Data)
        e *= s;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& r)
{
    Matrix3x3f a = *this;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            Get(row, c) = a.Get(row, 0) * r.Get(0, c) + a.Get(row, 1) * r.Get(1, c) + a.Get(row, 2) * r.Get(2, c);
    return *this;
}

// Only the upper 3x3 of r takes part; its translation has no effect.
Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& r)
{
    return *this *= Matrix3x3f(r);
}

void OrthoNormalize(Matrix3x3f& m)
{
    Vector3f u = m.GetColumn(0), v = m.GetColumn(1), w = m.GetColumn(2);
    OrthoNormalize(&u, &v, &w);
    m.SetBasis(u, v, w);
}

// The product Y * X * Z written out, with each sine and cosine computed once. With only y set to a
// quarter turn, the third column becomes (1, 0, 0): forward turns from z to x.
void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out)
{
    const float cx = std::cos(euler.x), sx = std::sin(euler.x);
    const float cy = std::cos(euler.y), sy = std::sin(euler.y);
    const float cz = std::cos(euler.z), sz = std::sin(euler.z);
    out.Get(0, 0) = sx * sy * sz + cy * cz;
    out.Get(0, 1) = sx * sy * cz - cy * sz;
    out.Get(0, 2) = cx * sy;
    out.Get(1, 0) = cx * sz;
    out.Get(1, 1) = cx * cz;
    out.Get(1, 2) = -sx;
    out.Get(2, 0) = sx * cy * sz - sy * cz;
    out.Get(2, 1) = sy * sz + sx * cy * cz;
    out.Get(2, 2) = cx * cy;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    const float f = Magnitude(forward);
    if (f < 1e-5F)
    {
        out->SetIdentity();
        return false;
    }
    const Vector3f fwd = forward / f;
    const Vector3f r = Cross(up, fwd);
    const float rl = Magnitude(r);
    // A short cross product means that up is parallel to forward, or itself close to zero, so no
    // right axis can be derived.
    if (rl < 1e-5F)
    {
        out->SetIdentity();
        return false;
    }
    const Vector3f right = r / rl;
    // Recomputing up from the other two axes makes the basis orthogonal even when the given up
    // vector leans towards forward.
    const Vector3f u = Cross(fwd, right);
    // Written so that NaN fails as well.
    if (!(std::fabs(SqrMagnitude(u) - 1.0F) <= 1e-6F))
        return false;
    out->SetBasis(right, u, fwd);
    return true;
}
