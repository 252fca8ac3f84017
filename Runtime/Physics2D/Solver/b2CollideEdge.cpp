// Edge against polygon. The edge's neighbour vertices bound the normals a contact may take, so that
// a polygon sliding along a chain does not catch on the vertices between its segments.
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

namespace
{
// Two degrees: how far a polygon edge's normal may lean past a neighbour limit and still be used.
constexpr float kAngularSlop = 2.0f / 180.0f * b2_pi;

// A candidate separating axis: whose face it is, which face, and the signed gap along it, negative
// for overlap. e_unknown means that no polygon face was usable.
struct b2EPAxis
{
    enum Type
    {
        e_unknown = 0,
        e_edgeA = 1,
        e_edgeB = 2
    };
    Type type = e_unknown;
    int32_t index = -1;
    float separation = 0.0f;
};

// Polygon B carried into the edge's frame, so that the tests and the clipping work in one frame.
struct b2TempPolygon
{
    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    int32_t count = 0;
};

// The face the other shape's segment is clipped against. normal must lie to the right of the
// direction from v1 to v2, because the side planes are derived from it; i1 and i2 end up in the
// contact ids.
struct b2ReferenceFace
{
    int32_t i1 = 0, i2 = 0;
    b2Vec2 v1, v2;
    b2Vec2 normal;
    b2Vec2 sideNormal1;
    float sideOffset1 = 0.0f;
    b2Vec2 sideNormal2;
    float sideOffset2 = 0.0f;
};

// Working state for one edge and polygon pair, in the edge's frame. Collide has to fill the
// normal, limits, radius and polygon before it calls the two separation methods, which read them.
struct b2EPCollider
{
    void Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                 const b2Transform& xfB);
    b2EPAxis ComputeEdgeSeparation() const;
    b2EPAxis ComputePolygonSeparation() const;

    b2TempPolygon m_polygonB;
    b2Transform m_xf;
    b2Vec2 m_centroidB;
    b2Vec2 m_v0, m_v1, m_v2, m_v3;
    b2Vec2 m_normal0, m_normal1, m_normal2;
    b2Vec2 m_normal;
    b2Vec2 m_lowerLimit, m_upperLimit;
    float m_radius = 0.0f;
    bool m_front = false;
};

// Turns the edge clockwise: (-2,0) gives (0,1). The front of an edge is thus the side to the right
// when going from m_vertex1 to m_vertex2.
b2Vec2 UnitRightNormal(const b2Vec2& e)
{
    b2Vec2 n(e.y, -e.x);
    n.Normalize();
    return n;
}

void b2EPCollider::Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                           const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    // B relative to A.
    m_xf.q.s = xfA.q.c * xfB.q.s - xfA.q.s * xfB.q.c;
    m_xf.q.c = xfA.q.c * xfB.q.c + xfA.q.s * xfB.q.s;
    m_xf.p = b2MulT(xfA.q, xfB.p - xfA.p);
    m_centroidB = b2Mul(m_xf, polygonB->m_centroid);

    m_v0 = edgeA->m_vertex0;
    m_v1 = edgeA->m_vertex1;
    m_v2 = edgeA->m_vertex2;
    m_v3 = edgeA->m_vertex3;
    const bool hasVertex0 = edgeA->m_hasVertex0;
    const bool hasVertex3 = edgeA->m_hasVertex3;

    const b2Vec2 edge1 = m_v2 - m_v1;
    m_normal1 = UnitRightNormal(edge1);
    // The polygon's centroid decides which side it is on; zero or more means in front of this
    // segment.
    const float offset1 = b2Dot(m_normal1, m_centroidB - m_v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;
    if (hasVertex0)
    {
        const b2Vec2 edge0 = m_v1 - m_v0;
        m_normal0 = UnitRightNormal(edge0);
        // A left turn bulges towards the front side, so the joint is convex as seen from there.
        // Edges (1,0) and (1,1) give a cross product of 1.
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(m_normal0, m_centroidB - m_v0);
    }
    if (hasVertex3)
    {
        const b2Vec2 edge2 = m_v3 - m_v2;
        m_normal2 = UnitRightNormal(edge2);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(m_normal2, m_centroidB - m_v2);
    }

    // A missing neighbour leaves its offset at zero and its flag true, but the branches below read
    // a flag only where that neighbour exists.
    const bool o0 = offset0 >= 0.0f, o1 = offset1 >= 0.0f, o2 = offset2 >= 0.0f;
    const b2Vec2 n0 = m_normal0, n1 = m_normal1, n2 = m_normal2;
    // Front: normal N1 and the limits of the front column; back: normal -N1 and the back column.
    auto choose = [&](bool front, const b2Vec2& frontLower, const b2Vec2& frontUpper, const b2Vec2& backLower,
                      const b2Vec2& backUpper)
    {
        m_front = front;
        m_normal = front ? n1 : -n1;
        m_lowerLimit = front ? frontLower : backLower;
        m_upperLimit = front ? frontUpper : backUpper;
    };
    if (hasVertex0 && hasVertex3)
    {
        // With two convex joints, being in front of any one of the three segments is enough, and
        // the normal may swing from n0 to n2. Behind, it is held to -n1. A concave joint instead
        // requires the centroid to be in front of both segments that meet there, and allows no
        // swing past n1 at that end.
        if (convex1 && convex2)
            choose(o0 || o1 || o2, n0, n2, -n1, -n1);
        else if (convex1)
            choose(o0 || (o1 && o2), n0, n1, -n2, -n1);
        else if (convex2)
            choose(o2 || (o0 && o1), n1, n2, -n1, -n0);
        else
            choose(o0 && o1 && o2, n1, n1, -n2, -n0);
    }
    else if (hasVertex0)
    {
        // An end without a neighbour gets the opposite of the chosen normal as its limit, which
        // rules out no direction on that side.
        if (convex1)
            choose(o0 || o1, n0, -n1, n1, -n1);
        else
            choose(o0 && o1, n1, -n1, n1, -n0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            choose(o1 || o2, -n1, n2, -n1, n1);
        else
            choose(o1 && o2, -n1, n1, -n2, n1);
    }
    else
        choose(o1, -n1, -n1, n1, n1);

    m_polygonB.count = polygonB->m_count;
    for (int32_t i = 0; i < polygonB->m_count; ++i)
    {
        m_polygonB.vertices[i] = b2Mul(m_xf, polygonB->m_vertices[i]);
        m_polygonB.normals[i] = b2Mul(m_xf.q, polygonB->m_normals[i]);
    }
    m_radius = polygonB->m_radius + edgeA->m_radius;
    // Zeroed before the early returns below, so leaving at any of them reports no contact.
    manifold->pointCount = 0;

    const b2EPAxis edgeAxis = ComputeEdgeSeparation();
    // One axis with a gap wider than both skins together proves the shapes apart.
    if (edgeAxis.separation > m_radius)
        return;
    const b2EPAxis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.type != b2EPAxis::e_unknown && polygonAxis.separation > m_radius)
        return;

    // The edge axis is kept unless the polygon's is clearly better, so the choice does not flicker.
    const float relativeTol = 0.98f;
    const float absoluteTol = 0.001f;
    // At an edge separation of -0.010 the polygon's has to be above 0.98 * -0.010 + 0.001 =
    // -0.0088 to win.
    const b2EPAxis primaryAxis = polygonAxis.type != b2EPAxis::e_unknown &&
                                         polygonAxis.separation > relativeTol * edgeAxis.separation + absoluteTol
                                     ? polygonAxis
                                     : edgeAxis;

    b2ClipVertex ie[2];
    b2ReferenceFace rf;
    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->type = b2Manifold::e_faceA;
        int32_t bestIndex = 0;
        // The polygon face to be clipped is the one turned most directly against the normal, the
        // smallest dot product. For a box on a floor with normal (0,1) it is the bottom face, at
        // -1.
        float bestValue = b2Dot(m_normal, m_polygonB.normals[0]);
        for (int32_t i = 1; i < m_polygonB.count; ++i)
        {
            const float value = b2Dot(m_normal, m_polygonB.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        const int32_t i1 = bestIndex;
        const int32_t i2 = i1 + 1 < m_polygonB.count ? i1 + 1 : 0;
        ie[0].v = m_polygonB.vertices[i1];
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = uint8_t(i1);
        ie[0].id.cf.typeA = b2ContactFeature::e_face;
        ie[0].id.cf.typeB = b2ContactFeature::e_vertex;
        ie[1].v = m_polygonB.vertices[i2];
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = uint8_t(i2);
        ie[1].id.cf.typeA = b2ContactFeature::e_face;
        ie[1].id.cf.typeB = b2ContactFeature::e_vertex;
        if (m_front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = m_v1;
            rf.v2 = m_v2;
            rf.normal = m_normal1;
        }
        else
        {
            // From behind, the ends are swapped along with the normal, which keeps the normal to
            // the right of v1 to v2.
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = m_v2;
            rf.v2 = m_v1;
            rf.normal = -m_normal1;
        }
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;
        ie[0].v = m_v1;
        ie[0].id.cf.indexA = 0;
        ie[0].id.cf.indexB = uint8_t(primaryAxis.index);
        ie[0].id.cf.typeA = b2ContactFeature::e_vertex;
        ie[0].id.cf.typeB = b2ContactFeature::e_face;
        ie[1].v = m_v2;
        ie[1].id.cf.indexA = 0;
        ie[1].id.cf.indexB = uint8_t(primaryAxis.index);
        ie[1].id.cf.typeA = b2ContactFeature::e_vertex;
        ie[1].id.cf.typeB = b2ContactFeature::e_face;
        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < m_polygonB.count ? rf.i1 + 1 : 0;
        rf.v1 = m_polygonB.vertices[rf.i1];
        rf.v2 = m_polygonB.vertices[rf.i2];
        rf.normal = m_polygonB.normals[rf.i1];
    }

    // Planes through the two ends, facing away from the face. For v1 (1,0), v2 (-1,0) and normal
    // (0,1) they keep x <= 1 and x >= -1.
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Fewer than two points left means that the segment lies beyond the end of the face; the
    // manifold stays empty.
    if (b2ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1) < b2_maxManifoldPoints)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < b2_maxManifoldPoints)
        return;

    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // Taken from the untransformed polygon, since a face-B manifold is expressed in B's frame
        // while rf is in A's.
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }

    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        // A clipped point can still be too far above the face: a tilted box may keep one corner
        // and lose the other.
        const float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation > m_radius)
            continue;
        b2ManifoldPoint* cp = manifold->points + pointCount;
        cp->normalImpulse = 0.0f;
        cp->tangentImpulse = 0.0f;
        if (primaryAxis.type == b2EPAxis::e_edgeA)
        {
            // The point belongs to the shape that was clipped. Here that is B, so it goes back
            // into B's frame; in the other case it is the edge's and is already in A's.
            cp->localPoint = b2MulT(m_xf, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
        }
        else
        {
            cp->localPoint = clipPoints2[i].v;
            cp->id.cf.typeA = clipPoints2[i].id.cf.typeB;
            cp->id.cf.typeB = clipPoints2[i].id.cf.typeA;
            cp->id.cf.indexA = clipPoints2[i].id.cf.indexB;
            cp->id.cf.indexB = clipPoints2[i].id.cf.indexA;
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
}

// Tests the single axis m_normal; the polygon vertex farthest against it sets the separation. A
// lowest corner 0.01 below the edge gives -0.01.
b2EPAxis b2EPCollider::ComputeEdgeSeparation() const
{
    b2EPAxis axis;
    axis.type = b2EPAxis::e_edgeA;
    axis.index = m_front ? 0 : 1;
    axis.separation = b2_maxFloat;
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        const float s = b2Dot(m_normal, m_polygonB.vertices[i] - m_v1);
        if (s < axis.separation)
            axis.separation = s;
    }
    return axis;
}

b2EPAxis b2EPCollider::ComputePolygonSeparation() const
{
    b2EPAxis axis;
    axis.type = b2EPAxis::e_unknown;
    axis.index = -1;
    axis.separation = -b2_maxFloat;
    // Points along the edge towards the end that m_upperLimit belongs to: m_v2 when in front, m_v1
    // when behind. The sign against it picks the limit to apply.
    const b2Vec2 perp(-m_normal.y, m_normal.x);
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        const b2Vec2 n = -m_polygonB.normals[i];
        const float s1 = b2Dot(n, m_polygonB.vertices[i] - m_v1);
        const float s2 = b2Dot(n, m_polygonB.vertices[i] - m_v2);
        const float s = b2MinT(s1, s2);
        // Comes before the neighbour limits because a gap proves the shapes apart even along a
        // normal that no contact could use.
        if (s > m_radius)
        {
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }
        // Normals outside the cone the neighbours allow would make the polygon catch on a vertex.
        if (b2Dot(n, perp) >= 0.0f)
        {
            // The slack applies to the part along m_normal. With a limit equal to m_normal, a face
            // is dropped once the cosine of its lean falls below about 0.965, roughly 15 degrees.
            if (b2Dot(n - m_upperLimit, m_normal) < -kAngularSlop)
                continue;
        }
        else if (b2Dot(n - m_lowerLimit, m_normal) < -kAngularSlop)
            continue;
        // The largest separation is the shallowest overlap, hence the shortest way out.
        if (s > axis.separation)
        {
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}
} // namespace

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    b2EPCollider collider;
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}
