#pragma once
// A plane as normal and distance: the signed distance of p is normal . p + distance, and the
// positive side is inside. The normal need not be unit length; distances then scale with it.
#include "Runtime/Core/Math/Vector3.h"

struct Plane
{
    Vector3f normal;
    float distance = 0.0F;

    Plane() {}
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
