/*
 * Builds contact manifolds for pairs of shapes and answers ray, closest-point and overlap queries
 * on the same kind of geometry. The collide functions here clear pointCount first, return early
 * when the shapes are apart, and otherwise store the contact in shape-local coordinates with an id
 * per point. b2WorldManifold::Initialize later turns that record, the transforms and the radii
 * into a world normal, midpoints and separations, so the manifold type must match the frames its
 * points were stored in. b2GetPointStates compares ids between two manifolds to tell which points
 * survived. b2TestOverlap reduces chains and edges to polygons and asks the collide functions
 * whether they produce a point. No state is kept between calls; results go to the caller's
 * structures.
 */
#include "Runtime/Physics2D/Solver/b2Collision.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

// Rebuilds world-space contact data from the local manifold, so it can be called again with moved
// transforms without colliding the shapes anew. The resulting normal points from A towards B for
// each manifold type. With no points it returns before writing anything, so the members keep their
// previous values.
void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA,
                                 const b2Transform& xfB, float radiusB)
{
    if (manifold->pointCount == 0)
        return;
    switch (manifold->type)
    {
    case b2Manifold::e_circles:
    {
        // Fallback direction for centres that practically coincide, where pointB - pointA has no
        // usable direction to normalize.
        normal.Set(1.0f, 0.0f);
        const b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
        const b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
        if (b2DistanceSquared(pointA, pointB) > b2_epsilonSquared)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        const b2Vec2 cA = pointA + radiusA * normal;
        const b2Vec2 cB = pointB - radiusB * normal;
        points[0] = 0.5f * (cA + cB);
        separations[0] = b2Dot(cB - cA, normal);
        break;
    }
    case b2Manifold::e_faceA:
    {
        normal = b2Mul(xfA.q, manifold->localNormal);
        const b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            const b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
            // cA is the clip point moved along the normal onto A's rounded surface, and cB is the
            // clip point pushed in by B's radius. The separation therefore equals plane distance
            // minus both radii: at distance 0.015 with radii of 0.01 each it is 0.015 - 0.02 =
            // -0.005, a slight overlap.
            const b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
            const b2Vec2 cB = clipPoint - radiusB * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cB - cA, normal);
        }
        break;
    }
    case b2Manifold::e_faceB:
    {
        normal = b2Mul(xfB.q, manifold->localNormal);
        const b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            // The roles are swapped here: B owns the plane and the stored points are in A's frame,
            // so they go through xfA.
            const b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
            const b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
            const b2Vec2 cA = clipPoint - radiusA * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cA - cB, normal);
        }
        // The loop measured along B's outward normal. The flip must come after it, because the
        // points and separations above depend on the unflipped direction.
        normal = -normal;
        break;
    }
    }
}

// Matches points by id key rather than by position or array slot. state1 describes the points of
// manifold1 and state2 those of manifold2; slots past a manifold's pointCount stay null. For keys
// {5, 9} followed by {9, 12}, state1 becomes remove, persist and state2 becomes persist, add.
void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints],
                      const b2Manifold* manifold1, const b2Manifold* manifold2)
{
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        state1[i] = b2_nullState;
        state2[i] = b2_nullState;
    }
    for (int32_t i = 0; i < manifold1->pointCount; ++i)
    {
        state1[i] = b2_removeState;
        for (int32_t j = 0; j < manifold2->pointCount; ++j)
        {
            if (manifold2->points[j].id.key == manifold1->points[i].id.key)
            {
                state1[i] = b2_persistState;
                break;
            }
        }
    }
    for (int32_t i = 0; i < manifold2->pointCount; ++i)
    {
        state2[i] = b2_addState;
        for (int32_t j = 0; j < manifold1->pointCount; ++j)
        {
            if (manifold1->points[j].id.key == manifold2->points[i].id.key)
            {
                state2[i] = b2_persistState;
                break;
            }
        }
    }
}

// Compares squared lengths to avoid a square root; circles that exactly touch still count as a
// contact. Each centre is stored in its own shape's frame, and the normal is left zero because
// Initialize derives it from the two centres.
void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    const b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    const b2Vec2 d = pB - pA;
    const float radius = circleA->m_radius + circleB->m_radius;
    if (b2Dot(d, d) > radius * radius)
        return;
    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = circleA->m_p;
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    // A circle pair has a single possible point, so a constant key lets it be recognised as the
    // same contact from one manifold to the next.
    manifold->points[0].id.key = 0;
}

// Finds the polygon face with the largest separation from the circle's centre, then decides
// whether the centre is nearest to that face or to one of its end vertices. The work is done in
// the polygon's frame, so its vertices and normals need no transforming. The result is a faceA
// manifold even for a corner hit, with the corner serving as the plane point.
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB, bool faceNormalAtCorners)
{
    manifold->pointCount = 0;
    const b2Vec2 c = b2Mul(xfB, circleB->m_p);
    const b2Vec2 cLocal = b2MulT(xfA, c);
    int32_t normalIndex = 0;
    float separation = -b2_maxFloat;
    const float radius = polygonA->m_radius + circleB->m_radius;
    const int32_t vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        const float s = b2Dot(normals[i], cLocal - vertices[i]);
        // One face further away than the combined radius is a separating axis, so the remaining
        // faces need not be tested.
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }
    const int32_t vertIndex1 = normalIndex;
    const int32_t vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    const b2Vec2 v1 = vertices[vertIndex1];
    const b2Vec2 v2 = vertices[vertIndex2];
    manifold->type = b2Manifold::e_faceA;
    // The centre is inside the polygon or practically on its boundary. The direction from a corner
    // to the centre would be useless or point inwards here, so the face of least penetration
    // supplies the normal.
    if (separation < b2_epsilon)
    {
        manifold->pointCount = 1;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
    }
    else
    {
        // u1 and u2 are the centre's projections along the face, measured from v1 and from v2. A
        // value at or below zero means the centre lies past that end, so the vertex is the closest
        // feature.
        const float u1 = b2Dot(cLocal - v1, v2 - v1);
        const float u2 = b2Dot(cLocal - v2, v1 - v2);
        if (u1 <= 0.0f || u2 <= 0.0f)
        {
            const b2Vec2 corner = u1 <= 0.0f ? v1 : v2;
            // The face test alone is too generous near corners. For a box of half-size 1, a
            // combined radius of 0.5 and a centre at (1.4, 1.4), the largest face separation is
            // only 0.4, but the squared distance to the corner is 0.32, above 0.25, so there is no
            // contact.
            if (b2DistanceSquared(cLocal, corner) > radius * radius)
                return;
            manifold->pointCount = 1;
            // With the flag set, a corner hit keeps the face's normal instead of the radial one
            // from the corner to the centre.
            if (faceNormalAtCorners)
            {
                manifold->localNormal = normals[normalIndex];
            }
            else
            {
                manifold->localNormal = cLocal - corner;
                manifold->localNormal.Normalize();
            }
            manifold->localPoint = corner;
        }
        else
        {
            const b2Vec2 faceCenter = 0.5f * (v1 + v2);
            if (b2Dot(cLocal - faceCenter, normals[vertIndex1]) > radius)
                return;
            manifold->pointCount = 1;
            manifold->localNormal = normals[vertIndex1];
            manifold->localPoint = faceCenter;
        }
    }
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

// Classifies the centre, in the edge's frame, as before A, beyond B or between them, and writes a
// circles manifold for an end and a faceA manifold for the interior. The id records which feature
// was hit, so moving from the interior onto a vertex counts as a new contact point.
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    const b2Vec2 A = edgeA->m_vertex1;
    const b2Vec2 B = edgeA->m_vertex2;
    const b2Vec2 e = B - A;
    // u and v are unnormalized barycentric weights of the centre's projection: u belongs to A, v
    // to B, and they add up to the squared edge length. On an edge from (0,0) to (4,0) with the
    // centre at x = 1, u = 12 and v = 4, so P = (12A + 4B) / 16, which is x = 1.
    const float u = b2Dot(e, B - Q);
    const float v = b2Dot(e, Q - A);
    const float radius = edgeA->m_radius + circleB->m_radius;

    b2ContactFeature cf;
    cf.indexB = 0;
    cf.typeB = b2ContactFeature::e_vertex;
    if (v <= 0.0f)
    {
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        // On the previous edge's side of the shared vertex: that edge owns the contact.
        if (edgeA->m_hasVertex0 && b2Dot(A - Q, A - edgeA->m_vertex0) > 0.0f)
            return;
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_vertex;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = A;
    }
    else if (u <= 0.0f)
    {
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        // Mirror of the test at A. The comparison is strict, so a centre exactly square to the
        // neighbour at B stays with this edge.
        if (edgeA->m_hasVertex3 && b2Dot(Q - B, edgeA->m_vertex3 - B) > 0.0f)
            return;
        cf.indexA = 1;
        cf.typeA = b2ContactFeature::e_vertex;
        manifold->type = b2Manifold::e_circles;
        manifold->localNormal.SetZero();
        manifold->localPoint = B;
    }
    else
    {
        // Cannot be zero here: u and v are both positive in this branch and den is their sum. An
        // edge of no length gives v = 0 and is handled by the vertex A branch.
        const float den = b2Dot(e, e);
        const b2Vec2 P = (1.0f / den) * (u * A + v * B);
        if (b2DistanceSquared(Q, P) > radius * radius)
            return;
        b2Vec2 n(-e.y, e.x);
        // The edge collides from both sides, so the normal is turned to whichever side holds the
        // circle's centre.
        if (b2Dot(n, Q - A) < 0.0f)
            n.Set(-n.x, -n.y);
        n.Normalize();
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_face;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = n;
        manifold->localPoint = A;
    }
    manifold->pointCount = 1;
    manifold->points[0].id.key = 0;
    // cf shares its storage with key, so filling its four bytes defines the key that is compared
    // between manifolds.
    manifold->points[0].id.cf = cf;
    manifold->points[0].localPoint = circleB->m_p;
}

namespace
{
// Separating-axis search over poly1's face normals. For each face it takes the deepest vertex of
// poly2 (the minimum) and returns the largest of those values, with the face in edgeIndex. A
// positive result is a gap; a negative one is the least penetration along these normals. For two
// boxes of half-size 1 with centres 1.9 apart on x, the facing side gives 0.9 - 1 = -0.1. Poly2's
// normals are not tried, so the caller runs it a second time with the polygons exchanged.
float b2FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1,
                          const b2PolygonShape* poly2, const b2Transform& xf2)
{
    const int32_t count1 = poly1->m_count;
    const int32_t count2 = poly2->m_count;
    // Polygon 1's normals and vertices in polygon 2's frame.
    b2Transform xf;
    // Relative rotation, the inverse of xf2's applied to xf1's, written out with the sine and
    // cosine difference formulas. Composing it once means poly2's vertices can be used
    // untransformed in the inner loop.
    xf.q.s = xf2.q.c * xf1.q.s - xf2.q.s * xf1.q.c;
    xf.q.c = xf2.q.c * xf1.q.c + xf2.q.s * xf1.q.s;
    xf.p = b2MulT(xf2.q, xf1.p - xf2.p);
    int32_t bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32_t i = 0; i < count1; ++i)
    {
        const b2Vec2 n = b2Mul(xf.q, poly1->m_normals[i]);
        const b2Vec2 v1 = b2Mul(xf, poly1->m_vertices[i]);
        float si = b2_maxFloat;
        for (int32_t j = 0; j < count2; ++j)
        {
            const float sij = b2Dot(n, poly2->m_vertices[j] - v1);
            if (sij < si)
                si = sij;
        }
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

// Picks the edge of poly2 whose normal is most opposed to the reference normal and returns its two
// ends in world space. The "A" half of each id names the reference edge and the "B" half the
// vertex of poly2, whichever shape is really A; b2CollidePolygons swaps them afterwards if needed.
// Indices are narrowed to 8 bits, so polygon vertex indices must stay below 256.
void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1,
                        const b2PolygonShape* poly2, const b2Transform& xf2)
{
    const b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, poly1->m_normals[edge1]));
    int32_t index = 0;
    float minDot = b2_maxFloat;
    for (int32_t i = 0; i < poly2->m_count; ++i)
    {
        const float dot = b2Dot(normal1, poly2->m_normals[i]);
        if (dot < minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    const int32_t i1 = index;
    const int32_t i2 = i1 + 1 < poly2->m_count ? i1 + 1 : 0;
    c[0].v = b2Mul(xf2, poly2->m_vertices[i1]);
    c[0].id.cf.indexA = uint8_t(edge1);
    c[0].id.cf.indexB = uint8_t(i1);
    c[0].id.cf.typeA = b2ContactFeature::e_face;
    c[0].id.cf.typeB = b2ContactFeature::e_vertex;
    c[1].v = b2Mul(xf2, poly2->m_vertices[i2]);
    c[1].id.cf.indexA = uint8_t(edge1);
    c[1].id.cf.indexB = uint8_t(i2);
    c[1].id.cf.typeA = b2ContactFeature::e_face;
    c[1].id.cf.typeB = b2ContactFeature::e_vertex;
}
} // namespace

// Finds the face of least penetration on either polygon, makes it the reference face, and clips
// the other polygon's opposing edge against the reference face's sides. The clipped ends that lie
// within the combined radius of the face become the contact points, at most two.
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA,
                       const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const float totalRadius = polyA->m_radius + polyB->m_radius;
    int32_t edgeA = 0;
    const float separationA = b2FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    if (separationA > totalRadius)
        return;
    int32_t edgeB = 0;
    const float separationB = b2FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (separationB > totalRadius)
        return;
    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Transform xf1, xf2;
    int32_t edge1;
    uint8_t flip;
    const float kTol = 0.1f * b2_linearSlop;
    // B becomes the reference only when it is better by a margin; near ties go to A. Without the
    // margin, rounding could switch the reference polygon between steps, changing the ids and
    // losing the match with earlier points.
    if (separationB > separationA + kTol)
    {
        poly1 = polyB;
        poly2 = polyA;
        xf1 = xfB;
        xf2 = xfA;
        edge1 = edgeB;
        manifold->type = b2Manifold::e_faceB;
        flip = 1;
    }
    else
    {
        poly1 = polyA;
        poly2 = polyB;
        xf1 = xfA;
        xf2 = xfB;
        edge1 = edgeA;
        manifold->type = b2Manifold::e_faceA;
        flip = 0;
    }
    b2ClipVertex incidentEdge[2];
    b2FindIncidentEdge(incidentEdge, poly1, xf1, edge1, poly2, xf2);
    const int32_t count1 = poly1->m_count;
    const int32_t iv1 = edge1;
    const int32_t iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;
    b2Vec2 v11 = poly1->m_vertices[iv1];
    b2Vec2 v12 = poly1->m_vertices[iv2];
    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    // The cross with 1 turns the tangent a quarter turn clockwise, which is outwards for
    // counter-clockwise vertices: tangent (0, 1) on a right-hand side gives (1, 0).
    const b2Vec2 localNormal = b2Cross(localTangent, 1.0f);
    const b2Vec2 planePoint = 0.5f * (v11 + v12);
    const b2Vec2 tangent = b2Mul(xf1.q, localTangent);
    const b2Vec2 normal = b2Cross(tangent, 1.0f);
    v11 = b2Mul(xf1, v11);
    v12 = b2Mul(xf1, v12);
    const float frontOffset = b2Dot(normal, v11);
    // The side planes pass through the ends of the reference face, widened by the combined radius
    // so that contacts on the rounded corners are not cut off.
    const float sideOffset1 = -b2Dot(tangent, v11) + totalRadius;
    const float sideOffset2 = b2Dot(tangent, v12) + totalRadius;
    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Each pass cuts away what lies beyond one side plane. Fewer than two remaining ends means the
    // incident edge misses the face's span, and pointCount is still zero at that point.
    if (b2ClipSegmentToLine(clipPoints1, incidentEdge, -tangent, sideOffset1, iv1) < 2)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2) < 2)
        return;
    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;
    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        const float separation = b2Dot(normal, clipPoints2[i].v) - frontOffset;
        if (separation <= totalRadius)
        {
            b2ManifoldPoint* cp = manifold->points + pointCount;
            // Stored in the incident polygon's frame, while localNormal and localPoint are in the
            // reference polygon's. This is the split that Initialize expects for both face types.
            cp->localPoint = b2MulT(xf2, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
            // With B as reference, the clip ids were built with B in the "A" half. Exchanging the
            // halves makes indexA and typeA refer to the real shape A again.
            if (flip)
            {
                const b2ContactFeature cf = cp->id.cf;
                cp->id.cf.indexA = cf.indexB;
                cp->id.cf.indexB = cf.indexA;
                cp->id.cf.typeA = cf.typeB;
                cp->id.cf.typeB = cf.typeA;
            }
            ++pointCount;
        }
    }
    manifold->pointCount = pointCount;
}

// Keeps the part of the segment where dot(normal, p) <= offset and returns how many ends were
// written. vOut must be a different array from vIn: when only the second end is kept it lands in
// slot 0, and vIn[0] is still needed for the intersection.
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA)
{
    int32_t count = 0;
    const float distance0 = b2Dot(normal, vIn[0].v) - offset;
    const float distance1 = b2Dot(normal, vIn[1].v) - offset;
    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];
    // Opposite signs mean exactly one end was kept above, so the intersection fits in the second
    // slot. With distances -1 and 3, interp is -1 / -4 = 0.25, a quarter of the way along. The new
    // point's id names the clipping vertex instead of the original end.
    if (distance0 * distance1 < 0.0f)
    {
        const float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[count].id.cf.indexA = uint8_t(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[count].id.cf.typeB = b2ContactFeature::e_face;
        ++count;
    }
    return count;
}

// Reduces both shapes to circle, polygon or capsule and reports whether the matching collide
// function finds a point. The conversion order matters: chain children are expanded first, then
// edges, and only then are the types read for dispatch. An out-of-range chain child index means no
// overlap. polygonA and polygonB live at function scope because shapeA and shapeB may point to
// them until the end.
bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB)
{
    // A chain's child overlaps as the shape it collides as.
    b2PolygonShape polygonA, polygonB;
    if (shapeA->GetType() == b2Shape::e_chain)
    {
        const auto* chain = static_cast<const b2ChainShape*>(shapeA);
        if (indexA < 0 || indexA >= chain->GetChildCount())
            return false;
        chain->GetChildEdge(&polygonA, indexA);
        shapeA = &polygonA;
    }
    if (shapeB->GetType() == b2Shape::e_chain)
    {
        const auto* chain = static_cast<const b2ChainShape*>(shapeB);
        if (indexB < 0 || indexB >= chain->GetChildCount())
            return false;
        chain->GetChildEdge(&polygonB, indexB);
        shapeB = &polygonB;
    }
    // An edge overlaps as its two-point polygon (neighbour vertices only steer contacts).
    if (shapeA->GetType() == b2Shape::e_edge)
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shapeA);
        polygonA.SetAsEdge(edge->m_vertex1, edge->m_vertex2);
        // Assigned after SetAsEdge so that the edge's own radius is the one used in the test.
        polygonA.m_radius = edge->m_radius;
        shapeA = &polygonA;
    }
    if (shapeB->GetType() == b2Shape::e_edge)
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shapeB);
        polygonB.SetAsEdge(edge->m_vertex1, edge->m_vertex2);
        polygonB.m_radius = edge->m_radius;
        shapeB = &polygonB;
    }
    // A capsule overlaps through its own manifolds, the other shape first where the pair is kept so.
    const bool capsuleA = shapeA->GetType() == b2Shape::e_capsule;
    const bool capsuleB = shapeB->GetType() == b2Shape::e_capsule;
    if (capsuleA || capsuleB)
    {
        b2Manifold manifold;
        // With two capsules this picks shapeA, but that pair is handled by the first branch, which
        // uses both shapes directly.
        const b2Shape* other = capsuleB ? shapeA : shapeB;
        const b2Transform& xfOther = capsuleB ? xfA : xfB;
        const auto* capsule = static_cast<const b2CapsuleShape*>(capsuleB ? shapeB : shapeA);
        const b2Transform& xfCapsule = capsuleB ? xfB : xfA;
        if (capsuleA && capsuleB)
            b2CollideCapsules(&manifold, static_cast<const b2CapsuleShape*>(shapeA), xfA,
                              static_cast<const b2CapsuleShape*>(shapeB), xfB);
        else if (other->GetType() == b2Shape::e_circle)
            b2CollideCapsuleAndCircle(&manifold, capsule, xfCapsule, static_cast<const b2CircleShape*>(other), xfOther);
        else if (other->GetType() == b2Shape::e_polygon)
            b2CollidePolygonAndCapsule(&manifold, static_cast<const b2PolygonShape*>(other), xfOther, capsule,
                                       xfCapsule);
        return manifold.pointCount > 0;
    }
    // pointCount starts at zero, so a pair of types matched by no branch below reports no overlap.
    b2Manifold manifold;
    const b2Shape::Type a = shapeA->GetType();
    const b2Shape::Type b = shapeB->GetType();
    if (a == b2Shape::e_circle && b == b2Shape::e_circle)
        b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shapeA), xfA,
                         static_cast<const b2CircleShape*>(shapeB), xfB);
    else if (a == b2Shape::e_polygon && b == b2Shape::e_circle)
        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shapeA), xfA,
                                  static_cast<const b2CircleShape*>(shapeB), xfB, false);
    else if (a == b2Shape::e_circle && b == b2Shape::e_polygon)
        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shapeB), xfB,
                                  static_cast<const b2CircleShape*>(shapeA), xfA, false);
    else if (a == b2Shape::e_polygon && b == b2Shape::e_polygon)
        b2CollidePolygons(&manifold, static_cast<const b2PolygonShape*>(shapeA), xfA,
                          static_cast<const b2PolygonShape*>(shapeB), xfB);
    return manifold.pointCount > 0;
}

bool b2RaycastSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 r = input.p2 - input.p1;
    const b2Vec2 e = b - a;
    const float denominator = b2Cross(r, e);
    // The denominator is the ray direction dotted with the unnormalized normal (e.y, -e.x), so it
    // must be clearly negative for a ray meeting the front. The negated comparison also rejects
    // NaN.
    if (!(denominator < -100.0f * b2_epsilon))
        return false;
    const b2Vec2 s = input.p1 - a;
    const float numerator = b2Dot(s, b2Vec2(e.y, -e.x));
    // Tests the fraction before dividing: numerator / -denominator must lie in 0 to maxFraction.
    // For a = (0,0), b = (1,0) and a ray from (0.5,-1) to (0.5,1), the denominator is -2 and the
    // numerator 1, giving fraction 0.5.
    if (numerator < 0.0f || numerator > input.maxFraction * -denominator)
        return false;
    const float u = r.y * s.x - r.x * s.y;
    // u / -denominator is the hit's position along the segment. The small tolerance at both ends
    // keeps rays from slipping between two segments that share a vertex.
    if (u < 100.0f * b2_epsilon * denominator || u > -(1.0f + 100.0f * b2_epsilon) * denominator)
        return false;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();
    output->normal = normal;
    output->fraction = numerator / -denominator;
    return true;
}

// Projects p onto the line and clamps to the segment. A segment too short to divide by returns a,
// and the negated test below sends a NaN parameter to a as well.
b2Vec2 b2NearestPointOnLine(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 d = b - a;
    const float dd = d.LengthSquared();
    if (dd < b2_epsilonSquared)
        return a;
    float t = b2Dot(p - a, d) / dd;
    if (t >= 1.0f)
        t = 1.0f;
    if (!(t >= 0.0f))
        t = 0.0f;
    return a + t * d;
}

namespace
{
float b2Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

bool b2InUnitRange(float t)
{
    return t >= 0.0f && t <= 1.0f;
}
} // namespace

// Solves for the closest points of the two infinite lines, then corrects parameters that fall
// outside 0 to 1. Very short segments are handled first, since the later divisions by aa and bb
// need real lengths.
float b2DistanceBetweenLines(b2Vec2* pointA, b2Vec2* pointB, const b2Vec2& a0, const b2Vec2& a1, const b2Vec2& b0,
                             const b2Vec2& b1)
{
    const b2Vec2 dA = a1 - a0;
    const b2Vec2 dB = b1 - b0;
    const float aa = dA.LengthSquared();
    const float bb = dB.LengthSquared();
    b2Vec2 pA, pB;
    if (aa < b2_epsilonSquared)
    {
        pA = a0;
        pB = bb < b2_epsilonSquared ? b0 : b2NearestPointOnLine(a0, b0, b1);
    }
    else if (bb < b2_epsilonSquared)
    {
        pB = b0;
        pA = b2NearestPointOnLine(b0, a0, a1);
    }
    else
    {
        const b2Vec2 r = b0 - a0;
        const float c = b2Dot(dA, dB);
        const float e = b2Dot(dA, r);
        const float f = b2Dot(r, dB);
        const float denominator = aa * bb - c * c;
        if (std::fabs(denominator) >= b2_epsilon)
        {
            float tB = (c * e - f * aa) / denominator;
            float tA = (e + c * tB) / aa;
            const bool inA = b2InUnitRange(tA);
            const bool inB = b2InUnitRange(tB);
            if (inA && inB)
            {
                pA = a0 + tA * dA;
                pB = b0 + tB * dB;
            }
            else if (inA)
            {
                tB = b2Clamp01(tB);
                pB = b0 + tB * dB;
                pA = b2NearestPointOnLine(pB, a0, a1);
            }
            else
            {
                // A's parameter is out of range, so start from A's nearer end. If B's was in
                // range, the answer lies at that end of A and clamping B suffices. If both were
                // out, either segment's end may decide, so a projection that leaves B is clamped
                // and projected back onto A and then B.
                tA = b2Clamp01(tA);
                pA = a0 + tA * dA;
                float tB2 = b2Dot(pA - b0, dB) / bb;
                if (inB)
                    pB = b0 + b2Clamp01(tB2) * dB;
                else
                {
                    pB = b0 + tB2 * dB;
                    if (!b2InUnitRange(tB2))
                    {
                        tB2 = b2Clamp01(tB2);
                        pB = b0 + tB2 * dB;
                        pA = b2NearestPointOnLine(pB, a0, a1);
                        pB = b2NearestPointOnLine(pA, b0, b1);
                    }
                }
            }
        }
        else
        {
            // Parallel: the ends' projections on A decide.
            const float t0 = e / aa;
            const float t1 = b2Dot(b1 - a0, dA) / aa;
            // Both ends of B project before a0, so the closest one is the end with the larger
            // projection. The next branch mirrors this past a1.
            if (t0 < 0.0f && t1 < 0.0f)
            {
                pA = a0;
                pB = t0 < t1 ? b1 : b0;
            }
            else if (t0 > 1.0f && t1 > 1.0f)
            {
                pA = a1;
                pB = t1 <= t0 ? b1 : b0;
            }
            else
            {
                // The projections overlap, so many pairs are equally close, and the middle of the
                // shared stretch is chosen. With t0 = 0.5 and t1 = 1.5, m = 0.5 * (0.5 + 1) =
                // 0.75.
                const float m = 0.5f * (b2Clamp01(t0) + b2Clamp01(t1));
                pA = a0 + m * dA;
                pB = b0 + (b2Dot(pA - b0, dB) / bb) * dB;
            }
        }
    }
    *pointA = pA;
    *pointB = pB;
    return b2Distance(pA, pB);
}

namespace
{
// Solves the ray-circle quadratic for its entry root, scaled by rr so that the range check needs
// no division. From (-3,0) along (4,0) to a unit circle at the origin: rr = 16, c = -12, sigma =
// 144 - 128 = 16, a = 8, fraction 0.5, a hit at x = -1. The ray must have length; the caller
// checks that.
bool b2RayCastCap(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& centre, float radius)
{
    const b2Vec2 s = input.p1 - centre;
    const b2Vec2 d = input.p2 - input.p1;
    const float rr = b2Dot(d, d);
    const float c = b2Dot(s, d);
    const float sigma = c * c - rr * (b2Dot(s, s) - radius * radius);
    if (sigma < 0.0f)
        return false;
    const float a = -(c + std::sqrt(sigma));
    if (!(0.0f <= a && a <= input.maxFraction * rr))
        return false;
    output->fraction = a / rr;
    output->normal = s + output->fraction * d;
    output->normal.Normalize();
    return true;
}
} // namespace

// Tests the capsule as one straight side followed by two full circles, and writes output only on a
// hit.
bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b,
                      float radius)
{
    const b2Vec2 start = input.p1;
    if (b2DistanceSquared(start, b2NearestPointOnLine(start, a, b)) <= radius * radius)
        return false;
    const b2Vec2 d = b - a;
    // Twice the signed area of start, a and b: its size is the distance from the axis times the
    // axis length, and its sign tells the side. With a = b it is zero, so the side is skipped and
    // k never divides by zero.
    const float cross = (a.y - start.y) * d.x - (a.x - start.x) * d.y;
    if (radius * radius * d.LengthSquared() < cross * cross)
    {
        // The start lies beyond the radius from the axis: the side facing it may be hit first.
        const float k = radius / d.Length();
        b2Vec2 p1, p2;
        // The side is offset by the radius towards the start and ordered so that
        // b2RaycastSegment's front faces it. For a = (0,0), b = (4,0), radius 1 and start (2,-3),
        // cross is 12 and the side runs from (0,-1) to (4,-1). A start on the other side needs the
        // ends reversed.
        if (cross >= 0.0f)
        {
            p1.Set(a.x + d.y * k, a.y - d.x * k);
            p2.Set(b.x + d.y * k, b.y - d.x * k);
        }
        else
        {
            p1.Set(b.x - d.y * k, b.y + d.x * k);
            p2.Set(a.x - d.y * k, a.y + d.x * k);
        }
        if (b2RaycastSegment(output, input, p1, p2))
            return true;
    }
    const b2Vec2 r = input.p2 - input.p1;
    if (r.LengthSquared() < b2_epsilon)
        return false;
    const bool bNearer = b2DistanceSquared(start, b) < b2DistanceSquared(start, a);
    const b2Vec2 nearCap = bNearer ? b : a;
    const b2Vec2 farCap = bNearer ? a : b;
    // The cap nearer to the start is tried first, and the short-circuit keeps its hit; the far cap
    // is tested only after a miss.
    return b2RayCastCap(output, input, nearCap, radius) || b2RayCastCap(output, input, farCap, radius);
}
