#include "Runtime/Navigation/ObstacleShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
struct Point2
{
    float x, z;
};

float Turn(const Point2& a, const Point2& b, const Point2& p)
{
    return (p.x - a.x) * (b.z - a.z) - (p.z - a.z) * (b.x - a.x);
}

const int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                              {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
} // namespace

int CalculateConvexHull(float* hull, float* points, int count)
{
    if (count <= 0)
        return 0;
    Point2* p = reinterpret_cast<Point2*>(points);
    Point2* h = reinterpret_cast<Point2*>(hull);
    std::sort(p, p + count, [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    int k = 0;
    for (int i = 0; i < count; ++i)
    {
        while (k >= 2 && Turn(h[k - 2], h[k - 1], p[i]) <= 0.0f)
            --k;
        h[k++] = p[i];
    }
    for (int i = count - 2, firstOfChain = k + 1; i >= 0; --i)
    {
        while (k >= firstOfChain && Turn(h[k - 2], h[k - 1], p[i]) <= 0.0f)
            --k;
        h[k++] = p[i];
    }
    return std::max(k - 1, 0); // the last repeats the first
}

int CalculatePointsFromClippedBox(float* points, const float* corners, float yMin, float yMax)
{
    int n = 0;
    for (int i = 0; i < 8; ++i)
    {
        const float* c = &corners[i * 3];
        if (c[1] > yMin && c[1] < yMax)
        {
            points[n * 2] = c[0];
            points[n * 2 + 1] = c[2];
            ++n;
        }
    }
    for (const auto& edge : kBoxEdges)
    {
        const float* a = &corners[edge[0] * 3];
        const float* b = &corners[edge[1] * 3];
        if (b[1] < a[1])
            std::swap(a, b);
        for (const float plane : {yMax, yMin})
            if (a[1] < plane && plane < b[1])
            {
                const float t = (plane - a[1]) / (b[1] - a[1]);
                points[n * 2] = a[0] * (1.0f - t) + b[0] * t;
                points[n * 2 + 1] = a[2] * (1.0f - t) + b[2] * t;
                ++n;
            }
    }
    return n;
}

int CalculateExpandedClippedBoxConvexHull(float* edges, float* vertices, const float* corners, float yMin, float yMax,
                                          float radius)
{
    float points[24 * 2];
    const int count = CalculatePointsFromClippedBox(points, corners, yMin, yMax);
    float hull[48 * 2];
    const int n = CalculateConvexHull(hull, points, count);
    if (n < 3)
        return 0;
    for (int i = 0; i < n; ++i)
    {
        const int p = (i + n - 1) % n;
        const float dx = hull[i * 2] - hull[p * 2], dz = hull[i * 2 + 1] - hull[p * 2 + 1];
        const float length = std::sqrt(dx * dx + dz * dz);
        float nx = 0.0f, nz = 0.0f;
        if (length > 0.00001f)
        {
            nx = -dz / length;
            nz = dx / length;
        }
        float* e = &edges[p * 4];
        e[0] = hull[p * 2] + nx * radius;
        e[1] = hull[p * 2 + 1] + nz * radius;
        e[2] = hull[i * 2] + nx * radius;
        e[3] = hull[i * 2 + 1] + nz * radius;
        vertices[p * 2] = hull[p * 2];
        vertices[p * 2 + 1] = hull[p * 2 + 1];
    }
    return n;
}

int CalculateClippedCapsule(float* points, float* radius, const float* center, const float* extents, const float* axis,
                            float yMin, float yMax)
{
    const float r = extents[2] > extents[0] ? extents[2] : extents[0];
    const float h = std::max(extents[1] - r, 0.0f);
    float a[3] = {axis[0], axis[1], axis[2]};
    if (a[1] < 0.0f)
        for (float& c : a)
            c = -c;
    float bottom[3], top[3];
    for (int i = 0; i < 3; ++i)
    {
        bottom[i] = center[i] - a[i] * h;
        top[i] = center[i] + a[i] * h;
    }
    const float yb = bottom[1], yt = top[1];
    const float k = (1.0f - a[1]) * r;
    auto lerp = [&](float e, float* out)
    {
        if (!(yt - yb > 0.0f)) // a sphere: both ends are its centre
            e = 0.0f;
        out[0] = bottom[0] + (top[0] - bottom[0]) * e;
        out[1] = bottom[2] + (top[2] - bottom[2]) * e;
    };
    auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    if (yb > yMax)
    {
        const float dy = yb - yMax;
        if (dy > r)
            return 0;
        points[0] = bottom[0];
        points[1] = bottom[2];
        *radius = std::sqrt(r * r - dy * dy);
        if (a[1] > 0.99f)
            return 1;
        if (r > yt - yMax)
        {
            points[2] = top[0];
            points[3] = top[2];
        }
        else
            lerp(clamp01((k + dy) / (yt - yb)), &points[2]);
        return 2;
    }
    if (yMin > yt)
    {
        const float dy = yMin - yt;
        if (dy > r)
            return 0;
        points[0] = top[0];
        points[1] = top[2];
        *radius = std::sqrt(r * r - dy * dy);
        if (a[1] > 0.99f)
            return 1;
        if (r > yMin - yb)
        {
            points[2] = bottom[0];
            points[3] = bottom[2];
        }
        else
            lerp(clamp01((yMin - yb - k) / (yt - yb)), &points[2]);
        return 2;
    }
    if (yMin > yb)
        lerp(clamp01((yMin - yb - k) / (yt - yb)), &points[0]);
    else
    {
        points[0] = bottom[0];
        points[1] = bottom[2];
    }
    if (yt > yMax)
        lerp(clamp01((yMax - yb + k) / (yt - yb)), &points[2]);
    else
    {
        points[2] = top[0];
        points[3] = top[2];
    }
    *radius = r;
    return 2;
}

void CalculateOrientedBoxCorners(float* corners, const float* center, const float* extents, const float* axisX,
                                 const float* axisY, const float* axisZ)
{
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) != 0 ? extents[0] : -extents[0];
        const float sy = (i & 2) != 0 ? extents[1] : -extents[1];
        const float sz = (i & 4) != 0 ? extents[2] : -extents[2];
        for (int c = 0; c < 3; ++c)
            corners[i * 3 + c] = center[c] + axisX[c] * sx + axisY[c] * sy + axisZ[c] * sz;
    }
}

namespace
{
float PointSegmentDistance2D(float px, float pz, const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[1] - a[1];
    const float d = dx * dx + dz * dz;
    float t = d > 0.0f ? ((px - a[0]) * dx + (pz - a[1]) * dz) / d : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a[0] + t * dx - px, ez = a[1] + t * dz - pz;
    return std::sqrt(ex * ex + ez * ez);
}
} // namespace

bool AlignedCylinderOverlapsOrientedBox(float* penetration, const float* corners, const float* position, float radius,
                                        float yMin, float yMax)
{
    *penetration = 0.0f;
    float points[24 * 2], hull[24 * 2];
    const int count = CalculatePointsFromClippedBox(points, corners, yMin, yMax);
    const int n = CalculateConvexHull(hull, points, count);
    if (n < 3)
        return false;
    const float px = position[0], pz = position[2];
    float cx = 0.0f, cz = 0.0f;
    for (int k = 0; k < n; ++k)
        cx += hull[k * 2], cz += hull[k * 2 + 1];
    cx /= float(n);
    cz /= float(n);
    // Inside when on the centroid's side of every edge.
    bool inside = true;
    float nearest = std::numeric_limits<float>::max();
    for (int k = 0; k < n; ++k)
    {
        const float* a = &hull[k * 2];
        const float* b = &hull[((k + 1) % n) * 2];
        const float ex = b[0] - a[0], ez = b[1] - a[1];
        const float side = ex * (pz - a[1]) - ez * (px - a[0]);
        const float centreSide = ex * (cz - a[1]) - ez * (cx - a[0]);
        if (side * centreSide < 0.0f)
            inside = false;
        nearest = std::min(nearest, PointSegmentDistance2D(px, pz, a, b));
    }
    *penetration = radius + (inside ? nearest : -nearest);
    return *penetration > 0.0f;
}

bool AlignedCylinderOverlapsOrientedCapsule(float* penetration, const float* center, const float* extents,
                                            const float* axis, const float* position, float radius, float yMin,
                                            float yMax)
{
    *penetration = 0.0f;
    float points[4];
    float r = 0.0f;
    const int n = CalculateClippedCapsule(points, &r, center, extents, axis, yMin, yMax);
    if (n == 0)
        return false;
    const float distance = PointSegmentDistance2D(position[0], position[2], &points[0], &points[n == 2 ? 2 : 0]);
    *penetration = radius + r - distance;
    return *penetration > 0.0f;
}
