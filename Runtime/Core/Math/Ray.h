#pragma once
// A ray: origin and direction. Ray parameters are in units of direction.
#include "Runtime/Core/Math/Vector3.h"

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    Ray() {}
    Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}

    Vector3f GetPoint(float t) const { return origin + direction * t; }
    // Squared distance from p to the ray's whole line (t is not clamped, so points behind the
    // origin measure to the line as well).
    float SqrDistToPoint(const Vector3f& p) const
    {
        const float t = Dot(p - origin, direction) / Dot(direction, direction);
        return SqrMagnitude(p - (origin + direction * t));
    }
};
