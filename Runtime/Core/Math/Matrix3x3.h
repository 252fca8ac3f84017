#pragma once
// Single-precision 3x3 matrix, column-major (element in row R, column C at index C * 3 + R), acting
// on column vectors: p' = M * p, and A * B applies B first.
#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() {}
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    explicit Matrix3x3f(const Matrix4x4f& m);
    Matrix3x3f& operator=(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    Vector3f GetColumn(int c) const { return Vector3f(m_Data + c * 3); }
    Vector3f GetRow(int r) const { return Vector3f(Get(r, 0), Get(r, 1), Get(r, 2)); }
    void SetColumn(int c, const Vector3f& v)
    {
        m_Data[c * 3] = v.x;
        m_Data[c * 3 + 1] = v.y;
        m_Data[c * 3 + 2] = v.z;
    }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& s);
    Matrix3x3f& Scale(const Vector3f& s);
    // Rotation about a unit axis (not normalised here), counter-clockwise looking against it.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation turning unit vector from into unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    bool IsIdentity(float eps = 0.00001F) const;
    float GetDeterminant() const;
    Matrix3x3f& Transpose();
    // False with an all-zero matrix when singular.
    bool Invert();
    // The inverse transposed (the normal matrix); a singular matrix becomes all zeros.
    void InvertTranspose();

    Matrix3x3f& operator*=(float s);
    Matrix3x3f& operator*=(const Matrix3x3f& r);
    Matrix3x3f& operator*=(const Matrix4x4f& r);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(Dot(GetColumn(0), v), Dot(GetColumn(1), v), Dot(GetColumn(2), v));
    }

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

inline Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r = a;
    r *= b;
    return r;
}

void GetRotMatrixNormVec(float* out, const float* axis, float angle);
void OrthoNormalize(Matrix3x3f& m);
// Angles in radians applied about Z, then X, then Y (the default Euler order).
void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out);
// Columns right, up, forward. False with the identity for a degenerate forward or up vector; false
// with out untouched when the result is not orthonormal (non-finite input).
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);
