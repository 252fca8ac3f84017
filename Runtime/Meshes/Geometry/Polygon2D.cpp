/*
 * Edits a set of 2D point paths in place and answers nearest-point and nearest-edge queries over
 * them. Some setters collapse the polygon to path 0 through MakeOnePath, while SetPathCount,
 * CopyFrom and GenerateFrom can leave no paths at all, which the queries and loops accept. Whether
 * a path's last point joins its first is decided by the caller of GetNearestEdge.
 */
#include "Runtime/Meshes/Geometry/Polygon2D.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Renderers/Sprite.h"

Polygon2D::Polygon2D()
{
    Reset();
}

void Polygon2D::MakeOnePath()
{
    m_Paths.resize(1);
}

void Polygon2D::Reset()
{
    MakeOnePath();
    TPath& path = m_Paths[0];
    // The old storage is released first, so a polygon that was large does not keep its buffer for
    // the default square.
    path.clear_dealloc();
    path.reserve(4);
    path.push_back(Vector2f(-1.0F, -1.0F));
    path.push_back(Vector2f(-1.0F, 1.0F));
    path.push_back(Vector2f(1.0F, 1.0F));
    path.push_back(Vector2f(1.0F, -1.0F));
}

void Polygon2D::SetPoints(const Vector2f* points, uint64_t count)
{
    MakeOnePath();
    // The clear runs before the copy, so points must not point into this polygon's own paths. Null
    // or a zero count leaves one empty path, not zero paths.
    m_Paths[0].clear();
    if (points != nullptr && count != 0)
        m_Paths[0].assign(points, points + count);
}

void Polygon2D::SetPathCount(int count)
{
    // Scripts pass the count: a negative one would be taken as a huge size.
    m_Paths.resize(count > 0 ? size_t(count) : 0);
}

void Polygon2D::SetPath(int index, const TPath& path)
{
    if (index == 0 && m_Paths.empty())
        MakeOnePath();
    else if (index < 0 || size_t(index) >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    TPath& target = m_Paths[size_t(index)];
    // A path cannot be assigned from its own range, so passing the one already stored here does
    // nothing.
    if (&target == &path)
        return;
    target.assign(path.begin(), path.end());
}

void Polygon2D::CopyFrom(const Polygon2D& other)
{
    if (&other == this)
        return;
    if (other.m_Paths.empty())
    {
        m_Paths.clear();
        return;
    }
    m_Paths.resize(other.m_Paths.size());
    for (size_t i = 0; i < m_Paths.size(); ++i)
        m_Paths[i].assign(other.m_Paths[i].begin(), other.m_Paths[i].end());
}

void Polygon2D::GenerateFrom(Sprite* sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance,
                             bool holeDetection)
{
    m_Paths.clear();
    if (sprite == nullptr)
        return;
    // The outline goes straight into m_Paths, so the offset has to be added afterwards.
    sprite->GenerateOutline(detail, alphaTolerance, holeDetection, m_Paths, 0);
    if (offset.x == 0.0F && offset.y == 0.0F)
        return;
    for (TPath& path : m_Paths)
    {
        for (Vector2f& p : path)
            p += offset;
    }
}

void Polygon2D::GenerateNSidedPolygon(int sides, const Vector2f& scale, const Vector2f& offset)
{
    MakeOnePath();
    TPath& path = m_Paths[0];
    path.clear();
    // A negative count from a script would be taken as a huge size.
    if (sides <= 0)
        return;
    path.reserve(size_t(sides));
    // Points start at the top and run clockwise: 4 sides with scale (1, 1) and no offset give (0,
    // 1), (1, 0), (0, -1), (-1, 0), up to rounding.
    const float step = 6.2831855F / float(sides);
    float angle = 0.0F;
    for (int k = 0; k < sides; ++k)
    {
        path.push_back(Vector2f(std::sin(angle) * scale.x + offset.x, std::cos(angle) * scale.y + offset.y));
        angle += step;
    }
}

void Polygon2D::CheckConsistency()
{
    for (TPath& path : m_Paths)
    {
        for (Vector2f& p : path)
        {
            // One bad coordinate resets the whole point, so (3, NaN) becomes (0, 0). Keeping the
            // point preserves counts and indices.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                p = Vector2f(0.0F, 0.0F);
        }
    }
}

bool Polygon2D::GetNearestPoint(const Vector2f& point, int& outPath, int& outPointIndex, float& outDistance) const
{
    float best = FLT_MAX;
    bool found = false;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const TPath& path = m_Paths[i];
        for (size_t j = 0; j < path.size(); ++j)
        {
            const float d = SqrMagnitude(path[j] - point);
            // Strict, so the first of equally near points wins. Squared distances sort the same
            // way, which leaves one root for the end.
            if (d < best)
            {
                best = d;
                outPath = int(i);
                outPointIndex = int(j);
                found = true;
            }
        }
    }
    if (found)
        outDistance = std::sqrt(best);
    return found;
}

bool Polygon2D::GetNearestEdge(const Vector2f& point, int& outPath, int& outEdgeStart, int& outEdgeEnd,
                               float& outDistance, bool loop) const
{
    float best = FLT_MAX;
    bool considered = false;
    for (size_t i = 0; i < m_Paths.size(); ++i)
    {
        const TPath& path = m_Paths[i];
        const size_t d = path.size();
        // Without this, d - 1 would wrap around for an empty path.
        if (d == 0)
            continue;
        // A single point has one zero-length edge when looped and none otherwise.
        const size_t edges = loop ? d : d - 1;
        for (size_t j = 0; j < edges; ++j)
        {
            considered = true;
            const Vector2f& a = path[j];
            const Vector2f& b = path[(j + 1) % d];
            const float u = Magnitude(b - a);
            // A near-zero edge is not divided by its length, which avoids dividing by zero.
            const Vector2f dir = u > 0.00001F ? (b - a) / u : (b - a);
            float w = Dot(point - a, dir);
            if (w < 0.0F)
                w = 0.0F;
            else if (w > u)
                w = u;
            // With a (0, 0), b (4, 0) and point (7, 4), w = 7 is clamped to 4, so the nearest spot
            // is (4, 0) at distance 5.
            const float dist = Magnitude(a + dir * w - point);
            if (dist < best)
            {
                best = dist;
                outPath = int(i);
                outEdgeStart = int(j);
                outEdgeEnd = int((j + 1) % d);
                outDistance = dist;
            }
        }
    }
    return considered;
}

size_t Polygon2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (const TPath& path : m_Paths)
        total += path.size();
    return total;
}
