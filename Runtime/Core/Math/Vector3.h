#pragma once
// Three-component float vector (points, directions, Euler angles) and the vector operations that
// rotate, move, interpolate and normalise it. Angles are radians. Nothing here logs: degenerate
// input falls back to the documented value.
#include <cmath>

struct Vector3f
{
    float x, y, z;

    Vector3f() : x(0.0F), y(0.0F), z(0.0F) {}
    Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Vector3f& operator+=(const Vector3f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    bool operator==(const Vector3f& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3f& o) const { return !(*this == o); }

    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinityVec;
    static constexpr float epsilon = 0.00001F;
};

inline const Vector3f Vector3f::zero(0.0F, 0.0F, 0.0F);
inline const Vector3f Vector3f::one(1.0F, 1.0F, 1.0F);
inline const Vector3f Vector3f::xAxis(1.0F, 0.0F, 0.0F);
inline const Vector3f Vector3f::yAxis(0.0F, 1.0F, 0.0F);
inline const Vector3f Vector3f::zAxis(0.0F, 0.0F, 1.0F);
inline const Vector3f Vector3f::infinityVec(INFINITY, INFINITY, INFINITY);

inline Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3f operator*(const Vector3f& a, float s)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator*(float s, const Vector3f& a)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator/(const Vector3f& a, float s)
{
    return Vector3f(a.x / s, a.y / s, a.z / s);
}

inline float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& a)
{
    return Dot(a, a);
}
inline float Magnitude(const Vector3f& a)
{
    return std::sqrt(SqrMagnitude(a));
}
inline Vector3f Normalize(const Vector3f& a)
{
    return a / Magnitude(a);
}
inline Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}
inline Vector3f Abs(const Vector3f& a)
{
    return Vector3f(std::fabs(a.x), std::fabs(a.y), std::fabs(a.z));
}
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float eps = 0.00001F)
{
    return SqrMagnitude(a - b) <= eps * eps;
}
inline bool IsFinite(const Vector3f& a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVectorFast(const Vector3f& n);
// Gram-Schmidt without guards; all three are normalised in place.
void OrthoNormalizeFast(Vector3f* u, Vector3f* v, Vector3f* w);
// Gram-Schmidt with fall-backs for null or parallel input.
void OrthoNormalize(Vector3f* u, Vector3f* v);
void OrthoNormalize(Vector3f* u, Vector3f* v, Vector3f* w);

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta);
// Turns current towards target by at most maxRadiansDelta and changes its length by at most
// maxMagnitudeDelta; never turns past target.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta);
// Interpolates direction and length.
Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t);
// Normalisation that does not overflow for huge components; components of magnitude at most 1e-5
// count as 0 and a null vector gives (0, 1, 0) with invLength 0.
Vector3f NormalizeRobust(const Vector3f& v);
Vector3f NormalizeRobust(const Vector3f& v, float& invLength);
