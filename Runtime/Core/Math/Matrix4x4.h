#pragma once
// Single-precision 4x4 matrix, column-major (element in row R, column C at index C * 4 + R), acting
// on column vectors: p' = M * p, and A * B applies B first. The translation is column 3; a matrix
// is affine when its bottom row is exactly (0, 0, 0, 1). A plain value; nothing here logs.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class Matrix3x3f;

enum TransformType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    // An odd number of negative scale components (always with kNonUniformScaleTransform).
    kOddNegativeScaleTransform = 4
};

class alignas(16) Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() {}
    explicit Matrix4x4f(const float* data);
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }

    // Stored row by row ("e00", "e01", ... "e33") although held column by column: each stored
    // value goes to (and comes from) its column-major slot.
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(Get(row, column), kNames[row * 4 + column]);
    }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data + c * 4); }
    Vector4f GetRow(int r) const { return Vector4f(Get(r, 0), Get(r, 1), Get(r, 2), Get(r, 3)); }
    Vector3f GetAxisX() const { return Vector3f(m_Data + 0); }
    Vector3f GetAxisY() const { return Vector3f(m_Data + 4); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data + 8); }
    Vector3f GetPosition() const { return Vector3f(m_Data + 12); }
    void SetPosition(const Vector3f& p)
    {
        m_Data[12] = p.x;
        m_Data[13] = p.y;
        m_Data[14] = p.z;
    }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    bool IsIdentity(float eps = 0.00001F) const;
    // Full cofactor expansion in double precision.
    float GetDeterminant() const;
    // Safe when r is this matrix.
    Matrix4x4f& operator*=(const Matrix4x4f& r);
    Matrix4x4f& Transpose();

    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y,
                                               const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // Inverse of SetTR for a unit quaternion.
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // Projections: clip depth -1 at the near plane to +1 at the far plane, the eye looks down -Z.
    // Division by zero (near == far, zero aspect) is not guarded.
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // As SetFrustum with top and bottom in the other order (raw per-eye frustum tangents).
    Matrix4x4f& SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Moves the clip planes of a projection built for near plane origNear.
    void AdjustDepthRange(float origNear, float newNear, float newFar);

    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    // Full projective transform with the division by w; false when w is 0 (out gets the undivided point).
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;

    static const Matrix4x4f identity;
};

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);

// Product of two affine matrices from their upper 3x4; out's bottom row is (0, 0, 0, 1). out must
// not be a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// General inverse by Gauss-Jordan elimination with partial pivoting; only an exactly zero pivot
// fails. On failure all sixteen outputs are 0. in and out may be the same array.
bool InvertMatrix4x4_Full(const float* in, float* out);
// Inverse of an affine matrix (in's bottom row is ignored); fails with all-zero output when the
// squared determinant is below 1e-25. out must not be in.
bool InvertMatrix4x4_General3D(const float* in, float* out);
// The scalar form, whose bits the four-lane one above gives.
bool InvertMatrix4x4_General3DREF(const float* in, float* out);
TransformType ComputeTransformType(const Matrix4x4f& m, float eps);
float ComputeUniformScale(const Matrix4x4f& m);
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float eps);

// Point-array transforms: the upper 3x3 (3x3) or 3x3 plus translation (3x4). Each point is read
// whole before it is written, so out may equal in. A count of 0 or less does nothing.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count);

// Array products on sixteen-float matrices. The 4-lane forms give the same bits as the scalar REF
// forms. Outputs must not overlap inputs.
void TransposeMatrix4x4(const float* in, float* out);
void MultiplyMatrices4x4(const float* a, const float* b, float* out);
// The transpose of a x b, in the bits of MultiplyMatrices4x4 then TransposeMatrix4x4.
void MultiplyMatricesTransposed4x4(const float* a, const float* b, float* out);
void MultiplyMatrixArray4x4(const float* a, const float* b, float* out, size_t count);
void MultiplyMatrixArrayWithBase4x4(const float* base, const float* a, const float* b, float* out, size_t count);
void TransposeMatrix4x4REF(const float* in, float* out);
void MultiplyMatrices4x4REF(const float* a, const float* b, float* out);
void MultiplyMatrixArray4x4REF(const float* a, const float* b, float* out, size_t count);
void MultiplyMatrixArrayWithBase4x4REF(const float* base, const float* a, const float* b, float* out, size_t count);

inline void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    MultiplyMatrices4x4(a->GetPtr(), b->GetPtr(), out->GetPtr());
}
