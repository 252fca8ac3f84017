#pragma once
// Rotations as quaternions (x, y, z, w; w is the scalar part). a * b is the Hamilton product and
// rotates by b first. Nothing here normalises its input unless it says so; angles are radians.
#include <cmath>

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() : x(0.0F), y(0.0F), z(0.0F), w(1.0F) {}
    Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Quaternionf& operator+=(const Quaternionf& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    Quaternionf& operator-=(const Quaternionf& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    Quaternionf& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Quaternionf& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    bool operator==(const Quaternionf& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Quaternionf& o) const { return !(*this == o); }

    static const char* GetTypeString() { return "Quaternionf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    static Quaternionf identity() { return Quaternionf(0.0F, 0.0F, 0.0F, 1.0F); }
};

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator*(const Quaternionf& a, float s)
{
    return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline Quaternionf operator*(float s, const Quaternionf& a)
{
    return a * s;
}
inline Quaternionf operator/(const Quaternionf& a, float s)
{
    return Quaternionf(a.x / s, a.y / s, a.z / s, a.w / s);
}
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(SqrMagnitude(q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}
inline Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
inline bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// Rotates a vector by a unit quaternion: the rotation matrix of q times v, written out here so that
// callers in loops keep their values in registers (the same operations, so the same bits, as
// QuaternionToMatrix followed by the matrix product).
[[gnu::always_inline]] inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float m00 = 1.0F - 2.0F * (y * y + z * z), m01 = 2.0F * (x * y - z * w), m02 = 2.0F * (x * z + y * w);
    const float m10 = 2.0F * (x * y + z * w), m11 = 1.0F - 2.0F * (x * x + z * z), m12 = 2.0F * (y * z - x * w);
    const float m20 = 2.0F * (x * z - y * w), m21 = 2.0F * (y * z + x * w), m22 = 1.0F - 2.0F * (x * x + y * y);
    return Vector3f(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                    m20 * v.x + m21 * v.y + m22 * v.z);
}

namespace math
{
// The Euler orders, named by the axes in the order their rotations are applied about fixed axes.
enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderLast = kOrderZYX,
    kOrderDefault = kOrderZXY
};

// Per order, the signs (x, y, z, w) of the two halves of the Euler product: with sines s and
// cosines c of the half angles, q.x = sx cy cz F.x + cx sy sz G.x, q.y = sx cy sz F.y + cx sy cz G.y,
// q.z = cx cy sz F.z + sx sy cz G.z, q.w = cx cy cz F.w + sx sy sz G.w, F = [order][0], G = [order][1].
extern const float kRotationOrderLUT[kRotationOrderLast + 1][2][4];
} // namespace math

// Slerp's arc case: q2 already on q1's side, d their cosine, below 0.95.
Quaternionf SlerpAlongArc(const Quaternionf& q1, const Quaternionf& q2, float d, float t);
// Spherical interpolation along the shorter arc; t is not clamped. Nearly parallel rotations (the
// usual blend of two frames or steps) interpolate linearly and normalise, in place: passes over
// many objects call it per frame.
[[gnu::always_inline]] inline Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2In, float t)
{
    Quaternionf q2 = q2In;
    float d = Dot(q1, q2);
    if (d < 0.0F)
    {
        q2 = -q2;
        d = -d;
    }
    if (d < 0.95F)
        return SlerpAlongArc(q1, q2, d, t);
    // The normalised linear interpolation is accurate here and avoids 1 / sin(0).
    const Quaternionf r = q1 + (q2 - q1) * t;
    return r / Magnitude(r);
}
// The angle between two rotations (q and -q are the same rotation).
float AngularDistance(const Quaternionf& a, const Quaternionf& b);
void CreateQuaternionFromAxisQuaternions(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c,
                                         Quaternionf& out);

// An order outside the six (a damaged stored value) is read as the default order.
Quaternionf EulerToQuaternion(const Vector3f& euler, math::RotationOrder order = math::kOrderZXY);
Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order = math::kOrderZXY);

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
// The result is normalised.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);

// False (out untouched) for a degenerate forward or up vector.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out);
// Identity when either vector is nearly null; both are normalised first.
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);
// Both vectors must be unit length.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
