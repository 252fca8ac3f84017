/*
 * Turns a box or capsule obstacle into planes bounding the space it denies to agents. The shape's
 * points are projected to x-z, wrapped in a convex outline, simplified and pushed outwards by the
 * radius; the outline's edges then become vertical planes, closed by a bottom and a top. Box and
 * capsule differ only in the points they feed to CalculateCarveHullFromPoints. The wire mesh goes
 * the other way, from planes back to polygons, by clipping a large square on each plane with
 * SplitPolyByPlane.
 */
#include "Runtime/Navigation/CarveHulls.h"

#include <cmath>
#include <limits>

#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"

namespace
{
const float kCarveHullEpsilon = 0.00001f;
// cos 10 degrees: an obstacle tilted further gets a horizontal floor and ceiling as well.
const float kCarveHullUprightCos = 0.98480773f;
// Sized for the capsule, the larger point set: 8 directions times 4 points, plus 2 poles, is 34.
// The stack arrays of CalculateCarveHullFromPoints depend on it, so more points are refused there.
const int kCarveMaxPoints = 34;

Vector2f CarveHullUnit2(float x, float z)
{
    const float l = std::sqrt(x * x + z * z);
    return l > kCarveHullEpsilon ? Vector2f(x / l, z / l) : Vector2f(0.0f, 0.0f);
}

Vector3f CarveHullUnit3(const Vector3f& v, const Vector3f& fallback)
{
    const float l = Magnitude(v);
    return l > kCarveHullEpsilon ? v * (1.0f / l) : fallback;
}

DynamicMesh::Plane CarveHullPlane(const Vector3f& normal, float d)
{
    DynamicMesh::Plane p;
    p.normal = normal;
    p.d = d;
    return p;
}
} // namespace

// Each point is measured against the segment between its current neighbours, so earlier removals
// count for the points after them. The comparison is strict: a tolerance of 0 removes nothing, not
// even a point exactly on the line. The loop ends below 3 points, so a thin outline can shrink to
// 2.
void SimplifyPolyline(dynamic_array<Vector2f>& points, float tolerance)
{
    const float t2 = tolerance * tolerance;
    size_t i = 0;
    while (points.size() >= 3 && i < points.size())
    {
        const size_t n = points.size();
        const Vector2f& a = points[i == 0 ? n - 1 : i - 1];
        const Vector2f& b = points[i + 1 == n ? 0 : i + 1];
        const Vector2f& p = points[i];
        const float dx = b.x - a.x, dz = b.y - a.y;
        const float len2 = dx * dx + dz * dz;
        float u = 0.0f;
        if (len2 > 0.0f)
            u = std::min(std::max(((p.x - a.x) * dx + (p.y - a.y) * dz) / len2, 0.0f), 1.0f);
        const float ex = a.x + u * dx - p.x, ez = a.y + u * dz - p.y;
        if (t2 > ex * ex + ez * ez)
        {
            // The index stays put after a removal, as the next point has moved into it; after
            // removing the last point it would be past the end, so the pass is over.
            const bool wasLast = i + 1 == n;
            for (size_t k = i; k + 1 < n; ++k)
                points[k] = points[k + 1];
            points.pop_back();
            if (wasLast)
                break;
        }
        else
            ++i;
    }
}

bool CalculateCarveHullFromPoints(DynamicMesh::Hull& hull, const NavMeshCarveData& data, const Vector3f& origin,
                                  float height, float radius, const Vector3f* points, int count)
{
    hull.clear();
    if (count <= 0 || count > kCarveMaxPoints)
        return false;
    float projected[kCarveMaxPoints * 2];
    float convex[kCarveMaxPoints * 4];
    for (int i = 0; i < count; ++i)
    {
        projected[i * 2] = points[i].x;
        projected[i * 2 + 1] = points[i].z;
    }
    const int hullCount = CalculateConvexHull(convex, projected, count);

    dynamic_array<Vector2f> outline(kMemTempAlloc);
    dynamic_array<Vector2f> grown(kMemTempAlloc);
    if (!outline.reserve(size_t(hullCount)) || !grown.reserve(size_t(hullCount) * 2))
        return false;
    for (int i = 0; i < hullCount; ++i)
        outline.push_back(Vector2f(convex[i * 2], convex[i * 2 + 1]));
    SimplifyPolyline(outline, radius * 0.1f);

    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = outline[i == 0 ? n - 1 : i - 1];
        const Vector2f& c = outline[i];
        const Vector2f& q = outline[i + 1 == n ? 0 : i + 1];
        const Vector2f d0 = CarveHullUnit2(c.x - p.x, c.y - p.y);
        const Vector2f d1 = CarveHullUnit2(q.x - c.x, q.y - c.y);
        const float cosTurn = d0.x * d1.x + d0.y * d1.y;
        // A right-angle corner has a cosine of 0; the limit just below that keeps box corners on
        // the mitre side despite rounding.
        if (cosTurn >= -0.00174542f)
        {
            // Mitre: the point at radius from both edges.
            float mx = (-d0.y - d1.y) * 0.5f, mz = (d0.x + d1.x) * 0.5f;
            const float m2 = mx * mx + mz * mz;
            if (m2 > 0.0f)
            {
                // The halved sum of two unit normals is shorter than 1; dividing by its squared
                // length puts the point one radius from both edge lines. For directions (0, 1) and
                // (1, 0) the sum is (-0.5, 0.5), its squared length 0.5, and the result (-1, 1)
                // times the radius.
                mx /= m2;
                mz /= m2;
            }
            grown.push_back(Vector2f(c.x + mx * radius, c.y + mz * radius));
        }
        else
        {
            // A turn too sharp to mitre is cut off by two points.
            const float s = std::fabs(cosTurn) * 0.75f + 0.25f;
            // At a full reversal the cosine is -1 and s is 1: an outline of only 2 points gets two
            // such ends and grows into a rectangle reaching one radius beyond each of them.
            const float qx = c.x + d0.x * s * radius, qz = c.y + d0.y * s * radius;
            grown.push_back(Vector2f(qx - radius * d0.y, qz + radius * d0.x));
            grown.push_back(Vector2f(qx - radius * d1.y, qz + radius * d1.x));
        }
    }
    if (grown.size() <= 2)
        return false;

    if (!hull.reserve(grown.size() + 4))
        return false;
    for (size_t k = 0; k < grown.size(); ++k)
    {
        const Vector2f& g = grown[k];
        const Vector2f& h = grown[k + 1 == grown.size() ? 0 : k + 1];
        const float ex = h.x - g.x, ez = h.y - g.y;
        const float l = std::sqrt(ex * ex + ez * ez);
        if (l <= kCarveHullEpsilon)
        {
            // A zero normal with a d of 0 satisfies n . p + d <= 0 everywhere, so a collapsed edge
            // cuts nothing.
            hull.push_back(CarveHullPlane(Vector3f(0.0f, 0.0f, 0.0f), 0.0f));
            continue;
        }
        const Vector3f normal(-ez / l, 0.0f, ex / l);
        hull.push_back(CarveHullPlane(normal, -(normal.x * g.x + normal.z * g.y)));
    }

    // Up is the obstacle axis nearest the world's, weighted by the shape's other two extents.
    const Vector3f& w = data.extents;
    // Multiplying each axis by its own y turns an upside-down axis upwards, so the sum does not
    // point below the horizon. A box lying on its side, with xAxis at (0, 1, 0), gets xAxis as its
    // up.
    const Vector3f u = data.xAxis * (std::max(w.y, w.z) * data.xAxis.y) +
                       data.yAxis * (std::max(w.x, w.z) * data.yAxis.y) +
                       data.zAxis * (std::max(w.x, w.y) * data.zAxis.y);
    Vector3f up = CarveHullUnit3(u, Vector3f(0.0f, 0.0f, 0.0f));
    if (SqrMagnitude(up) <= 0.0000000001f)
        up = Vector3f(0.0f, 1.0f, 0.0f);
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i)
    {
        const float h = Dot(up, points[i]);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    const float up2 = SqrMagnitude(up);
    // Lowering the bottom by height takes in ground where an agent would stand with its head
    // inside the obstacle: with lo at 3 and a height of 2, the region begins at 1 along up.
    hull.push_back(CarveHullPlane(-up, (lo - height) * up2));
    hull.push_back(CarveHullPlane(up, -hi * up2));
    if (std::fabs(up.y) <= kCarveHullUprightCos)
    {
        // The side planes are vertical, so with tilted end planes alone the region could run past
        // the world bounds on the low and high sides.
        hull.push_back(CarveHullPlane(Vector3f(0.0f, -1.0f, 0.0f), data.boundsMin.y - origin.y - height));
        hull.push_back(CarveHullPlane(Vector3f(0.0f, 1.0f, 0.0f), -(data.boundsMax.y - origin.y)));
    }
    return true;
}

bool CalculateBoxHull(DynamicMesh::Hull& hull, const NavMeshCarveData& data, const Vector3f& origin, float height,
                      float radius)
{
    const Vector3f c = data.position - origin;
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose the side on x, y and z: i = 5 is +x, -y, +z.
        const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f, sz = (i & 4) ? 1.0f : -1.0f;
        corners[i] = c + data.xAxis * (sx * data.extents.x) + data.yAxis * (sy * data.extents.y) +
                     data.zAxis * (sz * data.extents.z);
    }
    return CalculateCarveHullFromPoints(hull, data, origin, height, radius, corners, 8);
}

bool CalculateCapsuleHull(DynamicMesh::Hull& hull, const NavMeshCarveData& data, const Vector3f& origin, float height,
                          float radius)
{
    float r = 0.0f, h = 0.0f;
    FitCapsuleToExtents(&r, &h, &data.extents.x);
    // The octagon round a circle of radius r, and one at 45 degrees up and down the end caps.
    const float e = r * 1.0823922f;
    // The factor in e is 1 / cos 22.5 degrees, so the octagon's edges touch the circle instead of
    // cutting inside it. For r = 0.5, e is about 0.541 and l about 0.383.
    const float l = 0.70710677f * e;
    const Vector3f c = data.position - origin;
    const Vector3f& y = data.yAxis;
    Vector3f points[kCarveMaxPoints];
    int n = 0;
    for (int i = 0; i < 8; ++i)
    {
        const float a = float(i) * 0.125f * 3.14159265f * 2.0f;
        const Vector3f w = data.xAxis * std::cos(a) + data.zAxis * std::sin(a);
        points[n++] = c + w * e - y * h;
        points[n++] = c + w * e + y * h;
        points[n++] = c + w * l - y * (l + h);
        points[n++] = c + w * l + y * (l + h);
    }
    points[n++] = c - y * (e + h);
    points[n++] = c + y * (e + h);
    return CalculateCarveHullFromPoints(hull, data, origin, height, radius, points, n);
}

int SplitPolyByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& in, const DynamicMesh::Plane& plane)
{
    const int n = int(in.size());
    if (n < 1 || n > DynamicMesh::kMaxClipVertices)
        return -1;
    float dist[DynamicMesh::kMaxClipVertices];
    float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i)
    {
        dist[i] = Dot(plane.normal, in[i]) + plane.d;
        lo = std::min(lo, dist[i]);
        hi = std::max(hi, dist[i]);
    }
    // Tested first, so a polygon lying in the plane counts as behind and is kept whole.
    if (hi <= 0.0f)
        return -1;
    if (lo > 0.0f)
        return 1;
    out.clear();
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f& prev = in[j];
        const Vector3f& cur = in[i];
        const float dp = dist[j], dc = dist[i];
        if (dp > 0.0f && dc < 0.0f)
        {
            // Both crossings measure t from the vertex behind the plane, so an edge walked in
            // either direction gives the same point. With dp = 3 and dc = -1, t is 0.25: three
            // quarters cur, one quarter prev.
            const float t = -dc / (dp - dc);
            out.push_back(cur * (1.0f - t) + prev * t);
        }
        else if (dp < 0.0f && dc > 0.0f)
        {
            const float t = -dp / (dc - dp);
            out.push_back(cur * t + prev * (1.0f - t));
        }
        // A vertex on the plane enters here, once; the strict tests above make no crossing for it.
        if (dc <= 0.0f)
            out.push_back(cur);
    }
    return 0;
}

void CalculateHullWireMesh(dynamic_array<Vector3f>& out, const NavMeshCarveData& data, float height, float radius)
{
    DynamicMesh::Hull planes(kMemDynamicArray);
    if (!planes.reserve(32))
        return;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    bool built = false;
    if (data.shape == kCarveShapeBox)
        built = CalculateBoxHull(planes, data, zero, height, radius);
    else if (data.shape == kCarveShapeCapsule)
        built = CalculateCapsuleHull(planes, data, zero, height, radius);
    if (!built)
        return;
    const float m = 4.0f * Magnitude(data.boundsMax - data.boundsMin);
    dynamic_array<Vector3f> face(kMemTempAlloc), clipped(kMemTempAlloc);
    for (size_t i = 0; i < planes.size(); ++i)
    {
        const Vector3f& n = planes[i].normal;
        const Vector3f p0 = data.position - n * (Dot(n, data.position) + planes[i].d);
        Vector3f a, b;
        if (std::fabs(n.y) <= std::fabs(n.z))
        {
            // A normal along z makes this product zero, and the fallback supplies x. In the other
            // branch the normal has a y part, so its product with x does not vanish.
            a = CarveHullUnit3(Cross(n, Vector3f(0.0f, 0.0f, 1.0f)), Vector3f(1.0f, 0.0f, 0.0f));
            b = CarveHullUnit3(Cross(a, n), Vector3f(0.0f, 0.0f, 1.0f));
        }
        else
        {
            b = CarveHullUnit3(Cross(Vector3f(1.0f, 0.0f, 0.0f), n), Vector3f(0.0f, 0.0f, 1.0f));
            a = CarveHullUnit3(Cross(n, b), Vector3f(1.0f, 0.0f, 0.0f));
        }
        face.clear();
        face.push_back(p0 - a * m - b * m);
        face.push_back(p0 + a * m - b * m);
        face.push_back(p0 + a * m + b * m);
        face.push_back(p0 - a * m + b * m);
        for (size_t k = 0; k < planes.size() && !face.empty(); ++k)
        {
            if (k == i)
                continue;
            const int side = SplitPolyByPlane(clipped, face, planes[k]);
            if (side == 0)
                face.swap(clipped);
            else if (side == 1)
                face.clear();
        }
        for (size_t k = 0; k < face.size(); ++k)
        {
            out.push_back(face[k]);
            out.push_back(face[k + 1 == face.size() ? 0 : k + 1]);
        }
    }
}
