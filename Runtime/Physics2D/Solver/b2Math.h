/*
 * Supplies the vectors, matrices, rotations, transforms, sweeps and boxes that the solver
 * calculates with. b2Mul applies a matrix, rotation or transform, and b2MulT undoes a rotation or
 * transform, which is how points pass between body and world space. A b2Sweep holds a body's
 * centre and angle at both ends of a motion and yields a b2Transform anywhere between them.
 * Matrices are stored by columns, so ey.x is the upper right entry.
 */
#pragma once
// The solver's small value types: plain 32-bit float records copied freely.
#include <cmath>
#include <cstdint>

constexpr float b2_epsilon = 1.1920929e-07f;
constexpr float b2_epsilonSquared = 1.4210855e-14f;
constexpr float b2_maxFloat = 3.4028235e+38f;
constexpr float b2_pi = 3.1415927f;
constexpr float b2_linearSlop = 0.005f;
// Equals 2 degrees in radians: 2 x pi / 180.
constexpr float b2_angularSlop = 0.03490659f;
constexpr int b2_maxPolygonVertices = 8;
// A time-of-impact island holds up to 32 contacts and twice as many bodies; a contact that caused
// more than 8 sub-steps sits out the rest of its step.
constexpr int b2_maxTOIContacts = 32;
constexpr int b2_maxSubSteps = 8;
constexpr int b2_maxManifoldPoints = 2;
constexpr float b2_aabbExtension = 0.1f;
constexpr float b2_aabbMultiplier = 2.0f;
// The square of half b2_linearSlop, 0.0025 x 0.0025, for comparing with squared distances.
constexpr float b2_weldToleranceSquared = 6.25e-06f;

struct b2Vec2
{
    // The member initialisers make a default vector (0, 0), not an uninitialised one.
    b2Vec2() = default;
    b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}
    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float xIn, float yIn)
    {
        x = xIn;
        y = yIn;
    }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    void operator+=(const b2Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(const b2Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float a)
    {
        x *= a;
        y *= a;
    }
    float Length() const { return std::sqrt(x * x + y * y); }
    // False as soon as either component is infinite or NaN.
    bool IsValid() const { return std::isfinite(x) && std::isfinite(y); }
    float LengthSquared() const { return x * x + y * y; }
    // Divides only when the length is at least epsilon; a shorter vector is left as it is.
    float Normalize()
    {
        const float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        // For (3, 4) the vector becomes (0.6, 0.8) and 5 is returned. A return of 0 tells the
        // caller that the vector was too short and is not of unit length.
        const float inv = 1.0f / length;
        x *= inv;
        y *= inv;
        return length;
    }
    float x = 0.0f;
    float y = 0.0f;
};

struct b2Vec3
{
    b2Vec3() = default;
    b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}
    void SetZero() { x = y = z = 0.0f; }
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
    }
    void operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x + b.x, a.y + b.y);
}
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x - b.x, a.y - b.y);
}
inline b2Vec2 operator*(float s, const b2Vec2& a)
{
    return b2Vec2(s * a.x, s * a.y);
}
// Exact comparison without tolerance: results that differ by rounding are unequal.
inline bool operator==(const b2Vec2& a, const b2Vec2& b)
{
    return a.x == b.x && a.y == b.y;
}
inline float b2Dot(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}
// Signed: positive when b lies counter-clockwise of a, so (1, 0) with (0, 1) gives 1 and the
// swapped order gives -1.
inline float b2Cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}
// Turns a clockwise by a quarter and scales it by s: (1, 0) with s = 1 gives (0, -1). The overload
// with s first turns the other way, so the argument order matters.
inline b2Vec2 b2Cross(const b2Vec2& a, float s)
{
    return b2Vec2(s * a.y, -s * a.x);
}
// Gives the velocity of a point at offset a from a centre turning at rate s.
inline b2Vec2 b2Cross(float s, const b2Vec2& a)
{
    return b2Vec2(-s * a.y, s * a.x);
}
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    return (a - b).LengthSquared();
}
inline float b2Distance(const b2Vec2& a, const b2Vec2& b)
{
    return (a - b).Length();
}
// Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
}
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
}
inline b2Vec2 b2Abs(const b2Vec2& a)
{
    return b2Vec2(std::fabs(a.x), std::fabs(a.y));
}
template<typename T>
inline T b2MinT(T a, T b)
{
    return a < b ? a : b;
}
template<typename T>
inline T b2MaxT(T a, T b)
{
    return a > b ? a : b;
}
template<typename T>
inline T b2Clamp(T a, T low, T high)
{
    // The lower bound is applied last and wins if the bounds are crossed: b2Clamp(5, 3, 1) gives
    // 3.
    return b2MaxT(low, b2MinT(a, high));
}

// Two columns; the joints use it. A singular matrix inverts and solves to zeros.
struct b2Mat22
{
    b2Mat22 GetInverse() const
    {
        // From here on det holds the reciprocal, or stays 0 for a singular matrix and so zeroes
        // each entry below.
        float det = ex.x * ey.y - ey.x * ex.y;
        if (det != 0.0f)
            det = 1.0f / det;
        b2Mat22 inverse;
        inverse.ex = b2Vec2(det * ey.y, -det * ex.y);
        inverse.ey = b2Vec2(-det * ey.x, det * ex.x);
        return inverse;
    }
    // Cramer's rule, without building the inverse. For columns (2, 1) and (1, 3) and b = (3, 4)
    // the determinant is 5, and the result is ((9 - 4) / 5, (8 - 3) / 5) = (1, 1).
    b2Vec2 Solve(const b2Vec2& b) const
    {
        float det = ex.x * ey.y - ey.x * ex.y;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Vec2(det * (ey.y * b.x - ey.x * b.y), det * (ex.x * b.y - ex.y * b.x));
    }
    b2Vec2 ex, ey;
};

inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}

inline float b2Dot(const b2Vec3& a, const b2Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Three columns. A singular matrix solves to zeros rather than dividing by 0.
struct b2Mat33
{
    b2Vec3 Solve33(const b2Vec3& b) const;
    b2Vec2 Solve22(const b2Vec2& b) const;
    void GetInverse22(b2Mat33* out) const;
    void GetSymInverse33(b2Mat33* out) const;
    b2Vec3 ex, ey, ez;
};

inline b2Vec3 b2Mul(const b2Mat33& A, const b2Vec3& v)
{
    return b2Vec3(A.ex.x * v.x + A.ey.x * v.y + A.ez.x * v.z, A.ex.y * v.x + A.ey.y * v.y + A.ez.y * v.z,
                  A.ex.z * v.x + A.ey.z * v.y + A.ez.z * v.z);
}
// The upper 2 x 2 block times v.
inline b2Vec2 b2Mul22(const b2Mat33& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}

struct b2Color
{
    b2Color() = default;
    b2Color(float rIn, float gIn, float bIn) : r(rIn), g(gIn), b(bIn) {}
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Sine and cosine of an angle, in that order.
struct b2Rot
{
    // The default is the identity, the rotation by angle 0.
    b2Rot() = default;
    explicit b2Rot(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}
    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    float s = 0.0f;
    float c = 1.0f;
};

// Turns v counter-clockwise: with s = 1 and c = 0, (1, 0) becomes (0, 1).
inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}
// The transpose stands in for the inverse, which is right only while s and c are the sine and
// cosine of one angle.
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}

struct b2Transform
{
    b2Transform() = default;
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}
    void Set(const b2Vec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }
    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    b2Vec2 p;
    b2Rot q;
};

// Rotates first, then translates. With p = (5, 0) and a quarter turn, (1, 0) goes to (0, 1) and
// then to (5, 1).
inline b2Vec2 b2Mul(const b2Transform& t, const b2Vec2& v)
{
    return b2Mul(t.q, v) + t.p;
}
// Undoes the two parts in reverse: (5, 1) less p is (0, 1), which turns back to (1, 0). Rotating
// before subtracting p would give another point.
inline b2Vec2 b2MulT(const b2Transform& t, const b2Vec2& v)
{
    return b2MulT(t.q, v - t.p);
}

// The motion of a body over a step (centres are of mass, in world space).
struct b2Sweep
{
    // beta runs from 0 at c0, a0 to 1 at c, a. The angle is blended as a plain number, so a sweep
    // of more than one full turn keeps its turns. The rotation must be set before the local centre
    // is taken off, because that offset turns with the body.
    void GetTransform(b2Transform* xf, float beta) const
    {
        xf->p = (1.0f - beta) * c0 + beta * c;
        xf->q.Set((1.0f - beta) * a0 + beta * a);
        xf->p -= b2Mul(xf->q, localCenter);
    }
    // Moves the start of the sweep to the fraction alpha of the step (alpha above alpha0).
    void Advance(float alpha)
    {
        // Rescales alpha to the part of the step still ahead: from alpha0 = 0.5 to alpha = 0.75 is
        // half of the rest, so beta is 0.5. alpha0 must be below 1, or this divides by 0. The end
        // of the sweep, c and a, is left alone.
        const float beta = (alpha - alpha0) / (1.0f - alpha0);
        c0 += beta * (c - c0);
        a0 += beta * (a - a0);
        alpha0 = alpha;
    }
    b2Vec2 localCenter;
    b2Vec2 c0, c;
    float a0 = 0.0f, a = 0.0f;
    // The fraction of the step at which c0 and a0 stand.
    float alpha0 = 0.0f;
};

struct b2RayCastInput
{
    b2Vec2 p1, p2;
    float maxFraction = 1.0f;
};

struct b2RayCastOutput
{
    b2Vec2 normal;
    float fraction = 0.0f;
};

struct b2AABB
{
    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    // Half the width and half the height, measured from the centre.
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    float GetPerimeter() const { return 2.0f * ((upperBound.x - lowerBound.x) + (upperBound.y - lowerBound.y)); }
    // This box may also be one of the arguments: the new lower bound is not read when the upper
    // one is computed.
    void Combine(const b2AABB& a, const b2AABB& b)
    {
        lowerBound = b2Min(a.lowerBound, b.lowerBound);
        upperBound = b2Max(a.upperBound, b.upperBound);
    }
    bool Contains(const b2AABB& aabb) const
    {
        // Shared edges count as inside, so a box contains itself.
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y &&
               aabb.upperBound.x <= upperBound.x && aabb.upperBound.y <= upperBound.y;
    }
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const;
    b2Vec2 lowerBound;
    b2Vec2 upperBound;
};

// Touching boxes overlap.
inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    // Each component is the gap between the boxes on one axis and side, and one positive gap
    // separates them. Boxes spanning 0 to 1 and 1 to 2 in x have a gap of 0 there, which does not
    // separate them.
    const b2Vec2 d1 = b.lowerBound - a.upperBound;
    const b2Vec2 d2 = a.lowerBound - b.upperBound;
    return !(d1.x > 0.0f || d1.y > 0.0f || d2.x > 0.0f || d2.y > 0.0f);
}

struct b2MassData
{
    float mass = 0.0f;
    b2Vec2 center;
    float I = 0.0f;
    float area = 0.0f;
};

extern const b2Vec2 b2Vec2_zero;
