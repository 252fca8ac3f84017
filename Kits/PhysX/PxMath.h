/*
 * Supplies the value types that carry positions, directions and poses, with small inline
 * operations on them. Turning a vector runs through PxQuat::rotate, which PxTransform uses to
 * place points, chain poses and invert them. The defaults are the zero vector, the identity
 * rotation and so the identity pose. Rotating and inverting assume unit quaternions, and products
 * are not normalized again, so callers use getNormalized where drift matters.
 */
#pragma once
// Vectors, quaternions and rigid transforms of the physics kit (single precision; a quaternion is
// (x, y, z, w), a·b applies b first).
#include <cmath>

namespace physx
{
struct PxVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    PxVec3() = default;
    constexpr PxVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    PxVec3 operator+(const PxVec3& o) const { return PxVec3(x + o.x, y + o.y, z + o.z); }
    PxVec3 operator-(const PxVec3& o) const { return PxVec3(x - o.x, y - o.y, z - o.z); }
    PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
    PxVec3 operator*(float s) const { return PxVec3(x * s, y * s, z * s); }
    PxVec3& operator+=(const PxVec3& o) { return *this = *this + o; }
    float dot(const PxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    PxVec3 cross(const PxVec3& o) const { return PxVec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float magnitudeSquared() const { return dot(*this); }
    float magnitude() const { return std::sqrt(magnitudeSquared()); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    // Index 0 is x and 1 is y; every other value, even one out of range, gives z.
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
};

struct PxQuat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    PxQuat() = default;
    constexpr PxQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    PxQuat operator*(const PxQuat& q) const
    {
        return PxQuat(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                      w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }
    // Expands q v q* into two cross products, which holds only at unit length. A quarter turn
    // about z (z = w = 0.7071) takes (1, 0, 0) to (0, 1, 0).
    PxVec3 rotate(const PxVec3& v) const
    {
        const PxVec3 u(x, y, z);
        const PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    PxQuat getNormalized() const
    {
        const float n = std::sqrt(x * x + y * y + z * z + w * w);
        // A zero length gives the identity instead of a division by zero.
        return n > 0.0f ? PxQuat(x / n, y / n, z / n, w / n) : PxQuat();
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
};

struct PxTransform
{
    PxVec3 p;
    PxQuat q;
    PxTransform() = default;
    explicit PxTransform(const PxVec3& position) : p(position) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : p(position), q(rotation) {}
    PxTransform operator*(const PxTransform& o) const { return PxTransform(q.rotate(o.p) + p, q * o.q); }
    // The conjugate is the inverse only for a unit quaternion.
    PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
};
} // namespace physx
