#pragma once
// A sphere: centre and radius.
#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"

struct Sphere
{
    Vector3f center;
    float radius = 0.0F;

    Sphere() {}
    Sphere(const Vector3f& c, float r) : center(c), radius(r) {}

    // The sphere around the origin (not the points' centroid) that holds every point; radius 0
    // for no points.
    void Set(const Vector3f* points, size_t count)
    {
        center = Vector3f(0.0F, 0.0F, 0.0F);
        float sqr = 0.0F;
        for (size_t i = 0; i < count; ++i)
        {
            const float s = SqrMagnitude(points[i]);
            if (s > sqr)
                sqr = s;
        }
        radius = std::sqrt(sqr);
    }
};
