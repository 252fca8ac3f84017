/*
 * Reduces boxes and capsules to flat x-z figures at a given height and measures how deep a circle
 * sinks into them. A box goes from its 8 corners through CalculatePointsFromClippedBox and
 * CalculateConvexHull to a clockwise outline, which is written out as hull or moved edges or
 * tested by CircleHullOverlap. A capsule goes through FitCapsuleToExtents and
 * CalculateClippedCapsule to one or two points with a radius. The stages share no mutable state
 * but rest on two conventions, the bit numbering of the corners and the clockwise winding, so
 * neither can change in one function alone.
 */
#include "Runtime/Navigation/ObstacleShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
// Laid over the callers' float pairs by CalculateConvexHull, so it has to stay exactly two floats,
// x before z.
struct Point2
{
    float x, z;
};

// Positive when p lies to the right of a -> b, 0 when the three are in line. With a (0, 0), b (1,
// 0) and p (1, -1) it gives 1 * 0 - (-1) * 1 = 1.
float Turn(const Point2& a, const Point2& b, const Point2& p)
{
    return (p.x - a.x) * (b.z - a.z) - (p.z - a.z) * (b.x - a.x);
}

// The two corners of a pair differ in exactly one bit, which makes them neighbours under the
// numbering of CalculateOrientedBoxCorners; with another numbering some pairs would become
// diagonals.
const uint8_t kBoxEdgeFirst[12] = {0, 1, 3, 2, 4, 5, 7, 6, 0, 1, 2, 3};
const uint8_t kBoxEdgeSecond[12] = {1, 3, 2, 0, 5, 7, 6, 4, 4, 5, 6, 7};
} // namespace

bool CompareVertices(const float* a, const float* b)
{
    return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
}

void GetBoxEdgeVertices(const uint8_t** first, const uint8_t** second)
{
    *first = kBoxEdgeFirst;
    *second = kBoxEdgeSecond;
}

// Extents (0.5, 1, 0.3) give radius 0.5 and half length 0.5. With a y of 0.3 the difference is
// negative and is held at 0, which leaves a sphere of radius 0.5.
void FitCapsuleToExtents(float* radius, float* halfLength, const float* extents)
{
    const float r = extents[2] > extents[0] ? extents[2] : extents[0];
    *radius = r;
    *halfLength = std::max(extents[1] - r, 0.0f);
}

void CalcCapsuleWorldExtents(float* out, const float* extents, const float*, const float* axisY, const float*)
{
    CalcCapsuleWorldExtents(out, extents, axisY);
}

void CalcCapsuleWorldExtents(float* out, const float* extents, const float* axisY)
{
    float r = 0.0f, h = 0.0f;
    FitCapsuleToExtents(&r, &h, extents);
    // The inner segment reaches |axis| * h along each world axis and the round ends add r in every
    // direction. Axis (0.6, 0.8, 0) with h 1 and r 0.5 gives (1.1, 1.3, 0.5).
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(axisY[i]) * h + r;
}

void CalcBoxWorldExtents(float* out, const float* extents, const float* axisX, const float* axisY, const float* axisZ)
{
    // The corner furthest along a world axis takes each box axis with the sign that helps, hence
    // the absolute values.
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(axisX[i]) * extents[0] + std::fabs(axisY[i]) * extents[1] + std::fabs(axisZ[i]) * extents[2];
}

int CalculateConvexHull(float* hull, float* points, int count)
{
    if (count <= 0)
        return 0;
    Point2* p = reinterpret_cast<Point2*>(points);
    Point2* h = reinterpret_cast<Point2*>(hull);
    // Both chains below rely on this order: the first walks from the smallest point to the
    // largest, the second walks back.
    std::sort(p, p + count, [](const Point2& a, const Point2& b) { return CompareVertices(&a.x, &b.x); });
    int k = 0;
    for (int i = 0; i < count; ++i)
    {
        // A point that makes no strict right turn is dropped, which removes collinear points and
        // repeats: of (0, 0), (1, 0), (2, 0) the middle one goes.
        while (k >= 2 && Turn(h[k - 2], h[k - 1], p[i]) <= 0.0f)
            --k;
        h[k++] = p[i];
    }
    // The way back starts one before the last point, which already ends the first chain.
    // firstOfChain keeps the popping from eating into that chain.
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
        // Both comparisons are strict, so a corner lying on a plane is not taken here.
        if (c[1] > yMin && c[1] < yMax)
        {
            points[n * 2] = c[0];
            points[n * 2 + 1] = c[2];
            ++n;
        }
    }
    for (int e = 0; e < 12; ++e)
    {
        const float* a = &corners[kBoxEdgeFirst[e] * 3];
        const float* b = &corners[kBoxEdgeSecond[e] * 3];
        // With a as the lower end, one test finds a crossing whichever way the table lists the
        // edge.
        if (b[1] < a[1])
            std::swap(a, b);
        // A plane crosses at most 6 edges of a box, so two planes give at most 12 points, which
        // with the 8 corners stays within the 24 pairs of the callers' arrays.
        for (const float plane : {yMax, yMin})
            if (a[1] < plane && plane < b[1])
            {
                // The strict test above keeps the divisor positive. An edge from y 0 to y 4 cut at
                // 3 gives t 0.75.
                const float t = (plane - a[1]) / (b[1] - a[1]);
                points[n * 2] = a[0] * (1.0f - t) + b[0] * t;
                points[n * 2 + 1] = a[2] * (1.0f - t) + b[2] * t;
                ++n;
            }
    }
    return n;
}

int CalculateClippedBoxConvexHull(float* out, const float* corners, float yMin, float yMax)
{
    float points[24 * 2];
    const int count = CalculatePointsFromClippedBox(points, corners, yMin, yMax);
    float hull[48 * 2];
    const int n = CalculateConvexHull(hull, points, count);
    for (int i = 0; i < n; ++i)
    {
        out[i * 3] = hull[i * 2];
        out[i * 3 + 1] = yMin;
        out[i * 3 + 2] = hull[i * 2 + 1];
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
    // One or two points enclose no area and have no outer side; edges and vertices are then left
    // unwritten.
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
            // The left normal of the edge, which points outward because the hull is clockwise: an
            // edge along +x gets (0, 1). An edge too short to have a direction keeps a zero normal
            // and is not moved.
            nx = -dz / length;
            nz = dx / length;
        }
        // Stored under the start point p, so the first pass, with i 0, fills the last slot with
        // the closing edge.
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
    float r = 0.0f, h = 0.0f;
    FitCapsuleToExtents(&r, &h, extents);
    float a[3] = {axis[0], axis[1], axis[2]};
    // Turning the axis upward describes the same capsule and guarantees that bottom is not above
    // top, which the case split below depends on.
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
    // Grows with the tilt, from 0 for an upright unit axis to r for a level one; at a[1] 0.8 and r
    // 0.5 it is 0.1.
    const float k = (1.0f - a[1]) * r;
    auto lerp = [&](float e, float* out)
    {
        if (!(yt - yb > 0.0f)) // a sphere: both ends are its centre
            e = 0.0f;
        out[0] = bottom[0] + (top[0] - bottom[0]) * e;
        out[1] = bottom[2] + (top[2] - bottom[2]) * e;
    };
    // Written so that NaN, as from 0 / 0, becomes 0.
    auto clamp01 = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    if (yb > yMax)
    {
        // Only the lower round end can reach down into the slab here, and its cut at yMax is a
        // smaller circle: r 0.5 and dy 0.3 leave a radius of 0.4.
        const float dy = yb - yMax;
        if (dy > r)
            return 0;
        points[0] = bottom[0];
        points[1] = bottom[2];
        *radius = std::sqrt(r * r - dy * dy);
        // An axis this close to upright is treated as a single disc in x-z.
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
    // The inner segment meets the slab, so the full radius holds. Each end outside is cut k beyond
    // its plane: with yb 0, yt 4, yMin 1, yMax 3 and k 0.1 the fractions are 0.9 / 4 = 0.225 and
    // 3.1 / 4 = 0.775.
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

bool CircleHullOverlap(float* depth, const float* hull, int count, const float* center, float radius)
{
    *depth = 0.0f;
    if (count <= 0)
        return false;
    float cx = 0.0f, cz = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        cx += hull[k * 2];
        cz += hull[k * 2 + 1];
    }
    cx /= float(count);
    cz /= float(count);
    const float dx = center[0] - cx, dz = center[1] - cz;
    // The edge whose wedge from the average point holds the direction to the centre.
    for (int i = 0, p = count - 1; i < count; p = i++)
    {
        const float* a = &hull[p * 2];
        const float* b = &hull[i * 2];
        const float crossA = (a[0] - cx) * dz - (a[1] - cz) * dx;
        const float crossB = (b[0] - cx) * dz - (b[1] - cz) * dx;
        // On a clockwise hull the direction must lie clockwise of a and counter-clockwise of b. A
        // centre on the average point makes both products 0, so the first edge tried is taken.
        if (!(crossA <= 0.0f && crossB >= 0.0f))
            continue;
        const float ex = b[0] - a[0], ez = b[1] - a[1];
        const float lengthSqr = ex * ex + ez * ez;
        float t = lengthSqr > 0.0f ? ((center[0] - a[0]) * ex + (center[1] - a[1]) * ez) / lengthSqr : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float qx = a[0] + ex * t - center[0], qz = a[1] + ez * t - center[1];
        const float distSqr = qx * qx + qz * qz;
        // Negative on the right of the edge, which is the inside. The depth there adds the radius,
        // since the whole circle has to leave across this edge.
        const float side = ex * (center[1] - a[1]) - ez * (center[0] - a[0]);
        if (side < 0.0f)
        {
            *depth = std::sqrt(distSqr) + radius;
            return true;
        }
        // A circle that just touches from outside does not overlap.
        if (distSqr >= radius * radius)
            return false;
        *depth = radius - std::sqrt(distSqr);
        return true;
    }
    return false;
}

bool AlignedCylinderOverlapsOrientedBox(float* penetration, const float* corners, const float* position, float radius,
                                        float yMin, float yMax)
{
    *penetration = 0.0f;
    float points[24 * 2], hull[48 * 2];
    const int count = CalculatePointsFromClippedBox(points, corners, yMin, yMax);
    const int n = CalculateConvexHull(hull, points, count);
    if (n <= 2)
        return false;
    const float centre[2] = {position[0], position[2]};
    return CircleHullOverlap(penetration, hull, n, centre, radius);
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
    float distance = 0.0f;
    if (n == 2)
    {
        float dx = points[2] - points[0], dz = points[3] - points[1];
        const float length = std::sqrt(dx * dx + dz * dz);
        float t = 0.0f;
        if (length > 0.00001f)
        {
            dx /= length;
            dz /= length;
            // dx and dz are a unit vector by now, so t is a length along the segment. For a very
            // short segment it stays 0 and the first point alone counts.
            t = std::clamp((position[0] - points[0]) * dx + (position[2] - points[1]) * dz, 0.0f, length);
        }
        const float ex = points[0] + dx * t - position[0], ez = points[1] + dz * t - position[2];
        distance = std::sqrt(ex * ex + ez * ez);
    }
    else
        distance = std::hypot(position[0] - points[0], position[2] - points[1]);
    // Distance 0.7 with radii 0.4 and 0.5 gives a gap of -0.2 and a penetration of 0.2. A gap of
    // exactly 0 still counts as overlap, with depth 0.
    const float gap = distance - r - radius;
    if (gap > 0.0f)
        return false;
    *penetration = -gap;
    return true;
}
