/*
 * Builds, checks and queries convex polygons stored as counter-clockwise vertices, where normal i
 * belongs to the edge from vertex i to the next and points outwards. The setters fill vertices,
 * normals, count and centroid together, and the point test and ray cast depend on that winding to
 * tell inside from outside. Set welds close points, wraps a hull around the rest and falls back to
 * a box when no usable hull remains. Validate goes through the same weld and hull without touching
 * the shape, so input can be refused before it turns into that box.
 */
#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

b2PolygonShape::b2PolygonShape()
{
    m_type = e_polygon;
    m_radius = b2_polygonRadius;
    m_count = 0;
    m_centroid.SetZero();
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2PolygonShape));
    // The object is built in the allocator's memory, so it has to go back to that allocator and
    // not through delete.
    b2PolygonShape* clone = new (mem) b2PolygonShape;
    *clone = *this;
    return clone;
}

void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    SetAsBox(hx, hy);
    m_centroid = center;
    b2Transform xf;
    xf.p = center;
    xf.q.Set(angle);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        // Normals are directions: they take the rotation but not the shift, which would spoil
        // their unit length.
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
}

void b2PolygonShape::SetAsEdge(const b2Vec2& a, const b2Vec2& b)
{
    m_count = 2;
    m_vertices[0] = a;
    m_vertices[1] = b;
    m_centroid = 0.5f * (a + b);
    const b2Vec2 d = b - a;
    // The edge direction turned clockwise, as in Set: an edge along +x gets the normal (0, -1).
    m_normals[0].Set(d.y, -d.x);
    m_normals[0].Normalize();
    // The second edge runs back from b to a, so loops that wrap from the last vertex to the first
    // work for two points as well.
    m_normals[1] = -m_normals[0];
}

namespace
{
// The welded points' convex hull by gift wrapping; returns the hull size.
int32_t b2ComputeHull(const b2Vec2* ps, int32_t n, b2Vec2* hullOut)
{
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
    {
        const float x = ps[i].x;
        // The rightmost point, and the lowest of those on a tie, is certain to be a corner of the
        // hull. Of (0, 0), (1, 1) and (1, 0) the wrap starts at (1, 0).
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;)
    {
        // Checked before the write below, so a wrap that does not get back to its start in time
        // cannot run past the array.
        if (m == b2_maxPolygonVertices)
            return m + 1; // more than the capacity: the caller refuses it
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            // The candidate begins at index 0, which may be the current corner itself. Its r would
            // then be the zero vector and every cross product 0, so the next point replaces it.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product puts j to the right of the line to the candidate, so j is
            // the better next corner. From (1, 0) with candidate (0, 0), the point (1, 1) gives -1
            // and wins, which makes the hull run counter-clockwise.
            if (c < 0.0f)
                ie = j;
            // Of points on one line the farthest is taken, so points in the middle of an edge do
            // not become corners.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
            break;
    }
    for (int32_t i = 0; i < m; ++i)
        hullOut[i] = ps[hull[i]];
    return m;
}
} // namespace

bool b2PolygonShape::Validate(const b2Vec2* points, int32_t count)
{
    if (points == nullptr || count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t unique = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Points come from stored colliders: a non-finite one would defeat every comparison below.
        if (!points[i].IsValid())
            return false;
        bool apart = true;
        // The first point of a close group is kept and later ones are dropped. No more than count
        // points get in, so ps cannot overflow.
        for (int32_t j = 0; j < unique && apart; ++j)
            apart = b2DistanceSquared(points[i], ps[j]) >= b2_weldToleranceSquared;
        if (apart)
            ps[unique++] = points[i];
    }
    if (unique < 3)
        return false;
    b2Vec2 hull[b2_maxPolygonVertices];
    const int32_t h = b2ComputeHull(ps, unique, hull);
    if (h > b2_maxPolygonVertices)
        return false;
    // The caller's own points in the caller's order, as many as the hull has: no edge of no
    // length, and a positive area (a crossed or collinear ordering has none).
    for (int32_t i = 0; i < h; ++i)
    {
        const b2Vec2 next = points[i + 1 < h ? i + 1 : 0];
        if (b2DistanceSquared(points[i], next) <= b2_epsilonSquared)
            return false;
    }
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < h; ++i)
        s += points[i];
    s *= 1.0f / float(h);
    float area = 0.0f;
    // Fan triangles around the mean are summed with their signs, and the test below takes either
    // winding. The crossed order (0, 0), (1, 1), (1, 0), (0, 1) sums to 0 and is refused.
    for (int32_t i = 0; i < h; ++i)
        area += 0.5f * b2Cross(points[i] - s, points[i + 1 < h ? i + 1 : 0] - s);
    return std::fabs(area) > b2_epsilon;
}

void b2PolygonShape::Set(const b2Vec2* vertices, int32_t count)
{
    if (count < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    // Points beyond the capacity are ignored before the weld, even if some of the earlier ones
    // then weld together.
    const int32_t n = b2MinT(count, b2_maxPolygonVertices);
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t tempCount = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const b2Vec2 v = vertices[i];
        bool unique = true;
        for (int32_t j = 0; j < tempCount; ++j)
        {
            // Two points this close would form an edge too short to give a dependable normal.
            if (b2DistanceSquared(v, ps[j]) < b2_weldToleranceSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }
    b2Vec2 hull[b2_maxPolygonVertices];
    const int32_t m = tempCount < 3 ? 0 : b2ComputeHull(ps, tempCount, hull);
    // Collinear points that survive the weld wrap to two hull points, whose area is 0: the
    // centroid would divide by it. They get the same box as too few points.
    if (m < 3 || m > b2_maxPolygonVertices)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    m_count = m;
    for (int32_t i = 0; i < m; ++i)
        m_vertices[i] = hull[i];
    for (int32_t i = 0; i < m; ++i)
    {
        const b2Vec2 edge = m_vertices[i + 1 < m ? i + 1 : 0] - m_vertices[i];
        // For a counter-clockwise hull the clockwise turn points outwards: a bottom edge of (2, 0)
        // gives (0, -2), then (0, -1).
        m_normals[i].Set(edge.y, -edge.x);
        m_normals[i].Normalize();
    }
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m; ++i)
        s += m_vertices[i];
    s *= 1.0f / float(m);
    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    for (int32_t i = 0; i < m; ++i)
    {
        // Working relative to the mean keeps the cross products small, so a polygon far from the
        // origin loses less precision.
        const b2Vec2 p1 = m_vertices[i] - s;
        const b2Vec2 p2 = m_vertices[i + 1 < m ? i + 1 : 0] - s;
        const float triangleArea = 0.5f * b2Cross(p1, p2);
        area += triangleArea;
        // Each triangle has the corners s, vertex i and the next vertex; a third of their sum is
        // its centre, weighted here by its area.
        c += (triangleArea * (1.0f / 3.0f)) * (s + m_vertices[i] + m_vertices[i + 1 < m ? i + 1 : 0]);
    }
    m_centroid = (1.0f / std::fabs(area)) * c;
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    // Moving the one point into the shape's frame saves transforming each vertex and normal.
    const b2Vec2 pLocal = b2MulT(xf.q, p - xf.p);
    for (int32_t i = 0; i < m_count; ++i)
    {
        // Being in front of a single face is enough to be outside. A point exactly on an edge
        // gives 0 and counts as inside, and the radius plays no part.
        if (b2Dot(m_normals[i], pLocal - m_vertices[i]) > 0.0f)
            return false;
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    if (m_radius > b2_polygonRadius)
    {
        // A rounded polygon: each edge as a capsule of the radius beyond the skin; the nearest
        // hit wins, the earliest edge on a tie.
        const float radius = m_radius - b2_polygonRadius;
        bool hit = false;
        for (int32_t i = 0; i < m_count; ++i)
        {
            const b2Vec2 a = b2Mul(xf, m_vertices[i]);
            const b2Vec2 b = b2Mul(xf, m_vertices[i + 1 < m_count ? i + 1 : 0]);
            b2RayCastOutput edgeOutput;
            // Until there is a hit, output->fraction is not read, so the caller need not have set
            // it.
            if (b2RayCastCapsule(&edgeOutput, input, a, b, radius) && (!hit || edgeOutput.fraction < output->fraction))
            {
                *output = edgeOutput;
                hit = true;
            }
        }
        return hit;
    }
    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;
    float lower = 0.0f;
    float upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        // The ray is clipped against each face's half plane, with lower as the latest entry and
        // upper as the earliest exit. For a box of half size 1 and a ray from (-3, 0) to (3, 0),
        // the left face gives -2 / -6, so lower is 1/3, and the right face 4 / 6, so upper is 2/3:
        // the hit is at 1/3.
        const float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        const float denominator = b2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            // The ray runs parallel to this face and starts in front of it, so it can never get
            // inside.
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            // The test multiplies by the denominator instead of dividing. As that is negative
            // here, the smaller numerator means a later entry.
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // The index stays -1 when the ray enters through no face, as when it starts inside, and that
    // is reported as a miss.
    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = b2Mul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        const b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    if (includeRadius)
    {
        const b2Vec2 r(m_radius, m_radius);
        lower -= r;
        upper += r;
    }
    aabb->lowerBound = lower;
    aabb->upperBound = upper;
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m_count; ++i)
        s += m_vertices[i];
    // The guard avoids a division by zero for a shape with no vertices.
    s *= 1.0f / float(m_count > 0 ? m_count : 1);
    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2Vec2 e1 = m_vertices[i] - s;
        const b2Vec2 e2 = m_vertices[i + 1 < m_count ? i + 1 : 0] - s;
        const float D = b2Cross(e1, e2);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        center += (triangleArea * inv3) * (e1 + e2);
        const float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        const float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        I += (0.25f * inv3 * D) * (intx2 + inty2);
    }
    area = std::fabs(area);
    massData->mass = density * area;
    // A two-point polygon (a capsule's stand-in) has no area: its centre is the midpoint.
    if (area > 0.0f)
        center *= 1.0f / area;
    else
        center.SetZero();
    massData->center = center + s;
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(center, center));
    massData->area = area;
}
