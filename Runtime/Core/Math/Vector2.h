/*
 * Holds an x, y pair of floats with componentwise arithmetic, dot product, length and
 * interpolation, all inline. The length functions build on Dot, and Transfer passes the fields to
 * whatever reader or writer it is given.
 */
#pragma once
// Two-component float vector, a plain value.
#include <cmath>

struct Vector2f
{
    float x, y;

    Vector2f() : x(0.0F), y(0.0F) {}
    Vector2f(float inX, float inY) : x(inX), y(inY) {}

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order of the stored fields, so swapping them changes the
        // streamed form.
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }

    // Indexes from x into y, so the two floats must stay adjacent and in this order; i must be 0
    // or 1 and is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    Vector2f operator-() const { return Vector2f(-x, -y); }
    // Exact comparison: 0 equals -0, and a vector holding a NaN differs even from itself.
    bool operator==(const Vector2f& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2f& o) const { return !(*this == o); }

    static const Vector2f zero;
    static const Vector2f one;
};

// Defined after the struct because its type is incomplete inside it; inline lets several sources
// include the header.
inline const Vector2f Vector2f::zero(0.0F, 0.0F);
inline const Vector2f Vector2f::one(1.0F, 1.0F);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline Vector2f operator*(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator*(float s, const Vector2f& a)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator/(const Vector2f& a, float s)
{
    return Vector2f(a.x / s, a.y / s);
}
inline float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
inline float SqrMagnitude(const Vector2f& a)
{
    return Dot(a, a);
}
inline float Magnitude(const Vector2f& a)
{
    return std::sqrt(SqrMagnitude(a));
}
inline Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}
// t is not clamped: from (0, 0) to (10, 0), t = 1.5 gives (15, 0).
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t)
{
    return a + (b - a) * t;
}
