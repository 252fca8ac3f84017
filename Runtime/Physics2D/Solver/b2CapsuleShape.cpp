/*
 * Builds, queries and collides capsules, held as two cap centres, a radius and, when the caps lie
 * far enough apart, a rectangular polygon core between them. The collide functions try a capsule
 * piece by piece, as core or segment and as cap circles, through the polygon, edge and circle
 * routines. A piece's manifold is kept when its normal leaves the capsule through the part of the
 * outline that piece stands for; otherwise its points are dropped and the next piece is tried. A
 * capsule without a core collides as the single circle at m_cap1.
 */
#include <cmath>
#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

namespace
{
// Caps closer than this make a circle.
constexpr float kCapsuleCircleSpacing = 0.0025f;
} // namespace

// The copy is built in place in the allocator's memory, so it must go back there and not to
// delete. A missing core is rebuilt in the copy alone, since the source is const.
b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2CapsuleShape));
    b2CapsuleShape* clone = new (mem) b2CapsuleShape;
    *clone = *this;
    // A capsule filled in field by field (as the world's dump text rebuilds one) says it has a core
    // without holding it: the rectangle between its caps, a radius to each side.
    if (m_hasInnerPolygon && m_core.m_count == 0 && b2DistanceSquared(m_cap1, m_cap2) >= b2_epsilon * b2_epsilon)
    {
        // A quarter turn of the cap-to-cap vector, scaled to the radius. Caps (0,-1) and (0,1)
        // with radius 0.5 give side (-0.5,0) and the corners (0.5,-1), (-0.5,-1), (-0.5,1),
        // (0.5,1).
        b2Vec2 side = b2Cross(1.0f, m_cap2 - m_cap1);
        side.Normalize();
        side *= m_radius;
        const b2Vec2 quad[4] = {m_cap1 - side, m_cap1 + side, m_cap2 + side, m_cap2 - side};
        if (b2PolygonShape::Validate(quad, 4))
            clone->m_core.Set(quad, 4);
    }
    return clone;
}

// side is the half width: perpendicular to the line between the caps and as long as the radius.
// The corners are validated before any member is written, so a false return leaves the shape as it
// was. Caps too close together are no failure: the shape becomes a circle and the result is true.
bool b2CapsuleShape::SetByEndCaps(float radius, const b2Vec2& cap1, const b2Vec2& cap2, const b2Vec2& side)
{
    const bool apart = b2DistanceSquared(cap1, cap2) >= kCapsuleCircleSpacing * kCapsuleCircleSpacing;
    if (apart)
    {
        const b2Vec2 quad[4] = {cap1 - side, cap1 + side, cap2 + side, cap2 - side};
        if (!b2PolygonShape::Validate(quad, 4))
            return false;
    }
    m_radius = radius;
    m_cap1 = cap1;
    m_cap2 = cap2;
    // Clone reads this flag with an empty core as a request to rebuild the core, so it has to be
    // false for a capsule that is meant to be a circle.
    m_hasInnerPolygon = apart;
    if (apart)
    {
        const b2Vec2 quad[4] = {cap1 - side, cap1 + side, cap2 + side, cap2 - side};
        m_core.Set(quad, 4);
    }
    else
        m_core.m_count = 0;
    return true;
}

// Goes by the polygon's vertex count, not by m_hasInnerPolygon. The distance limit matches the one
// in CapsuleNormalize, so a capsule with a core also has a unit axis for the side and cap tests.
bool b2CapsuleShape::HasCore() const
{
    return m_core.m_count != 0 && b2DistanceSquared(m_cap1, m_cap2) >= b2_epsilon * b2_epsilon;
}

// length runs between the cap centres, so the capsule is longer than that by a radius at either
// end. Length 2, radius 0.5 and angle 0 about the origin give caps (0,-1) and (0,1), 3 units from
// tip to tip.
bool b2CapsuleShape::SetByExtentsY(float radius, float length, const b2Vec2& center, float angle)
{
    const b2Rot q(angle);
    const b2Vec2 axis = b2Mul(q, b2Vec2(0.0f, 0.5f * length));
    const b2Vec2 side = b2Mul(q, b2Vec2(radius, 0.0f));
    return SetByEndCaps(radius, center - axis, center + axis, side);
}

// The same along X: length 2 and radius 0.5 give caps (-1,0) and (1,0) with side (0,0.5). m_cap1
// is again the negative end.
bool b2CapsuleShape::SetByExtentsX(float radius, float length, const b2Vec2& center, float angle)
{
    const b2Rot q(angle);
    const b2Vec2 axis = b2Mul(q, b2Vec2(0.5f * length, 0.0f));
    const b2Vec2 side = b2Mul(q, b2Vec2(0.0f, radius));
    return SetByEndCaps(radius, center - axis, center + axis, side);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    // Moving the one point into the shape's frame saves transforming both caps. A point exactly on
    // the outline counts as inside.
    const b2Vec2 local = b2MulT(xf, p);
    return b2DistanceSquared(local, b2NearestPointOnLine(local, m_cap1, m_cap2)) <= m_radius * m_radius;
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    // The full radius: the capsule's body, not a skin beyond a core.
    return b2RayCastCapsule(output, input, b2Mul(xf, m_cap1), b2Mul(xf, m_cap2), m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    // The radius is the capsule's body, not a skin: always included.
    const b2Vec2 a = b2Mul(xf, m_cap1);
    const b2Vec2 b = b2Mul(xf, m_cap2);
    const b2Vec2 r(m_radius, m_radius);
    // The box around both cap discs: caps (0,-1) and (0,1) with radius 0.5 give (-0.5,-1.5) to
    // (0.5,1.5).
    aabb->lowerBound = b2Min(a, b) - r;
    aabb->upperBound = b2Max(a, b) + r;
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    // The solver's own measure: the middle counts length times radius (not twice the radius), and
    // the two half discs one disc.
    const float length = b2Distance(m_cap1, m_cap2);
    const float r = m_radius;
    const float rectangleMass = density * length * r;
    const float circleMass = density * b2_pi * r * r;
    const b2Vec2 center = 0.5f * (m_cap1 + m_cap2);
    // Length 2, radius 0.5 and density 1 give 1 for the middle and about 0.785 for the disc, 1.785
    // together. The area below uses the same measure, so mass stays density times area.
    massData->mass = rectangleMass + circleMass;
    massData->center = center;
    massData->area = b2_pi * r * r + length * r;
    // Inertia about the shape's origin, not its centre, hence the first term. The disc term moves
    // the half discs out by half the length (0.25 * length * length). The capsule above, centred
    // on the origin, gets 0.785 * 1.125 + 4.25 / 12, about 1.24.
    massData->I = massData->mass * b2Dot(center, center) + circleMass * (0.25f * length * length + 0.5f * r * r) +
                  rectangleMass * (r * r + length * length) / 12.0f;
}

namespace
{
// A normal within two float steps of perpendicular to the axis counts as leaving through a side.
constexpr float kCapsuleSideThreshold = 0.99999988f;

// A vector too short to have a direction comes back unscaled. A circle centred exactly on a cap
// thus gives a dot product of zero, which the cap tests below accept.
b2Vec2 CapsuleNormalize(const b2Vec2& v)
{
    const float length = v.Length();
    return length >= b2_epsilon ? (1.0f / length) * v : v;
}

// Points from m_cap2 to m_cap1. A normal with a positive part along it leaves on the first cap's
// side, one with a positive part along its negative on the second's; the cap tests depend on this
// direction.
b2Vec2 CapsuleAxis(const b2CapsuleShape& capsule)
{
    return CapsuleNormalize(capsule.m_cap1 - capsule.m_cap2);
}

// Both vectors must be of unit length, as the cross product is then the sine of the angle between
// them. For axis (0,1), normal (1,0) gives -1 and passes, while (0.6,0.8) gives -0.6 and fails.
bool LeavesThroughSide(const b2Vec2& axis, const b2Vec2& normal)
{
    const float c = b2Cross(axis, normal);
    return c >= kCapsuleSideThreshold || c <= -kCapsuleSideThreshold;
}

// The other shape's outward normal in its own frame for a normal given in the first one's frame.
b2Vec2 CarryNormal(const b2Vec2& normal, const b2Transform& from, const b2Transform& to)
{
    // Negated because a normal pointing out of one shape points into the other. It is scaled back
    // to unit length after the two rotations, since the side test leaves almost no room for
    // rounding.
    return CapsuleNormalize(-b2MulT(to.q, b2Mul(from.q, normal)));
}

b2Vec2 CarryPoint(const b2Vec2& point, const b2Transform& from, const b2Transform& to)
{
    return b2MulT(to, b2Mul(from, point));
}

// Clears the point count and nothing else: type, normal and radii keep the rejected values, so
// they mean something only while pointCount is above zero.
void Discard(b2Manifold* manifold)
{
    manifold->pointCount = 0;
}

b2CircleShape CapCircle(float radius, const b2Vec2& center)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p = center;
    return circle;
}

// A two-point polygon whose skin is the capsule's whole radius, so its long sides lie where the
// capsule's do.
b2PolygonShape Segment(const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2PolygonShape segment;
    segment.m_radius = radius;
    segment.SetAsEdge(a, b);
    return segment;
}

// A segment's manifold with a cap. A centre on the segment's line beyond its ends counts as inside a
// two-point polygon (both face distances are zero) and would get a full-depth sideways contact
// however far away it is: past the ends only the caps collide.
void CollideSegmentAndCap(b2Manifold* manifold, const b2PolygonShape& segment, const b2Transform& xfSegment,
                          const b2CircleShape& cap, const b2Transform& xfCap)
{
    b2CollidePolygonAndCircle(manifold, &segment, xfSegment, &cap, xfCap, false);
    if (manifold->pointCount == 0)
        return;
    const b2Vec2 a = segment.m_vertices[0];
    const b2Vec2 d = segment.m_vertices[1] - a;
    // Not divided by the length, so the valid range is 0 to d.d. For a segment from (0,-1) to
    // (0,1), d.d is 4: a cap at (0.6,0.5) gives 3 and stays, one at (0.6,1.5) gives 5 and is
    // dropped.
    const float along = b2Dot(CarryPoint(cap.m_p, xfCap, xfSegment) - a, d);
    if (along < 0.0f || along > b2Dot(d, d))
        Discard(manifold);
}

// Shape A (polygon or edge) against capsule B: its core, then its caps.
template<typename CollideCore, typename CollideCap>
void CollideWithCapsuleB(b2Manifold* manifold, const b2Transform& xfA, const b2CapsuleShape& capsule,
                         const b2Transform& xfB, CollideCore collideCore, CollideCap collideCap)
{
    const b2Vec2 axis = CapsuleAxis(capsule);
    const bool core = capsule.HasCore();
    if (core)
    {
        collideCore(manifold, &capsule.m_core);
        if (manifold->pointCount > 0)
        {
            // A face-B normal is already in the capsule's frame and points out of it; any other is
            // in A's frame and has to be carried over before the side test.
            const b2Vec2 n = manifold->type == b2Manifold::e_faceB ? manifold->localNormal
                                                                   : CarryNormal(manifold->localNormal, xfA, xfB);
            if (LeavesThroughSide(axis, n))
            {
                // The core's long sides already lie a full radius from the axis, so just the thin
                // polygon skin belongs on top; the capsule's radius here would count it twice.
                manifold->radiusB = b2_polygonRadius;
                return;
            }
            // The normal left through a short end of the core, which lies inside the round cap and
            // is no part of the outline. The caps decide instead.
            Discard(manifold);
        }
    }
    const b2CircleShape cap1 = CapCircle(capsule.m_radius, capsule.m_cap1);
    collideCap(manifold, &cap1);
    if (manifold->pointCount > 0)
    {
        // Without a core the capsule is this one circle and any direction will do. With one, the
        // normal has to leave through the outer half of the first cap.
        if (!core || b2Dot(CarryNormal(manifold->localNormal, xfA, xfB), axis) >= 0.0f)
            return;
        Discard(manifold);
    }
    if (!core)
        return;
    const b2CircleShape cap2 = CapCircle(capsule.m_radius, capsule.m_cap2);
    collideCap(manifold, &cap2);
    if (manifold->pointCount > 0 && b2Dot(CarryNormal(manifold->localNormal, xfA, xfB), -axis) < 0.0f)
        Discard(manifold);
}
} // namespace

void b2CollideCapsuleAndCircle(b2Manifold* manifold, const b2CapsuleShape* capsuleA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB)
{
    const b2Vec2 axis = CapsuleAxis(*capsuleA);
    const b2Vec2 c = CarryPoint(circleB->m_p, xfB, xfA);
    const bool core = capsuleA->HasCore();
    const float r = capsuleA->m_radius;

    const b2CircleShape cap1 = CapCircle(r, capsuleA->m_cap1);
    b2CollideCircles(manifold, &cap1, xfA, circleB, xfB);
    if (manifold->pointCount > 0)
    {
        // The direction from the cap centre to the circle centre serves as the normal. Take caps
        // (0,-1) and (0,1), radius 0.5, and a circle of radius 0.25 at (0.6,0.7): it touches the
        // second cap, but the direction there has a part of about -0.45 along the outward axis, so
        // that contact is dropped and the segment supplies the sideways one.
        if (!core || b2Dot(CapsuleNormalize(c - capsuleA->m_cap1), axis) >= 0.0f)
            return;
        Discard(manifold);
    }
    if (!core)
        return;
    const b2CircleShape cap2 = CapCircle(r, capsuleA->m_cap2);
    b2CollideCircles(manifold, &cap2, xfA, circleB, xfB);
    if (manifold->pointCount > 0)
    {
        if (b2Dot(CapsuleNormalize(c - capsuleA->m_cap2), -axis) >= 0.0f)
            return;
        Discard(manifold);
    }
    const b2PolygonShape segment = Segment(capsuleA->m_cap1, capsuleA->m_cap2, r);
    CollideSegmentAndCap(manifold, segment, xfA, *circleB, xfB);
    // The segment is the first shape here, so its normal is already in the capsule's frame.
    // Contacts around the ends were settled by the caps above.
    if (manifold->pointCount > 0 && !LeavesThroughSide(axis, manifold->localNormal))
        Discard(manifold);
}

void b2CollidePolygonAndCapsule(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                                const b2CapsuleShape* capsuleB, const b2Transform& xfB)
{
    CollideWithCapsuleB(
        manifold, xfA, *capsuleB, xfB,
        [&](b2Manifold* m, const b2PolygonShape* core) { b2CollidePolygons(m, polygonA, xfA, core, xfB); },
        [&](b2Manifold* m, const b2CircleShape* cap) { b2CollidePolygonAndCircle(m, polygonA, xfA, cap, xfB, false); });
}

// The core goes through b2CollideEdgeAndPolygon and so obeys the edge's neighbour limits. A
// capsule lying on the edge can get two points from its core; one standing upright fails the side
// test and gets its contact from a cap.
void b2CollideEdgeAndCapsule(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2CapsuleShape* capsuleB, const b2Transform& xfB)
{
    CollideWithCapsuleB(
        manifold, xfA, *capsuleB, xfB,
        [&](b2Manifold* m, const b2PolygonShape* core) { b2CollideEdgeAndPolygon(m, edgeA, xfA, core, xfB); },
        [&](b2Manifold* m, const b2CircleShape* cap) { b2CollideEdgeAndCircle(m, edgeA, xfA, cap, xfB); });
}

// Goes from the widest contact to the narrowest: core on core, either segment against the other's
// caps, then cap on cap, ending at the first accepted result. If neither capsule has a core, the
// single pair of first caps is tested.
void b2CollideCapsules(b2Manifold* manifold, const b2CapsuleShape* capsuleA, const b2Transform& xfA,
                       const b2CapsuleShape* capsuleB, const b2Transform& xfB)
{
    const b2Vec2 axisA = CapsuleAxis(*capsuleA);
    const b2Vec2 axisB = CapsuleAxis(*capsuleB);
    const bool coreA = capsuleA->HasCore();
    const bool coreB = capsuleB->HasCore();
    const float rA = capsuleA->m_radius;
    const float rB = capsuleB->m_radius;
    const b2Vec2 &a1 = capsuleA->m_cap1, &a2 = capsuleA->m_cap2;
    const b2Vec2 &b1 = capsuleB->m_cap1, &b2 = capsuleB->m_cap2;

    // Side by side: the two cores.
    if (coreA && coreB)
    {
        b2CollidePolygons(manifold, &capsuleA->m_core, xfA, &capsuleB->m_core, xfB);
        if (manifold->pointCount > 0)
        {
            const bool faceA = manifold->type == b2Manifold::e_faceA;
            const b2Vec2 nA = faceA ? manifold->localNormal : CarryNormal(manifold->localNormal, xfB, xfA);
            const b2Vec2 nB = faceA ? CarryNormal(manifold->localNormal, xfA, xfB) : manifold->localNormal;
            // Both normals must leave through a side, which means nearly parallel capsules. In a T
            // shape the normal leaves one through its side and the other through its end, so a
            // segment and a cap take over.
            if (LeavesThroughSide(axisA, nA) && LeavesThroughSide(axisB, nB))
            {
                manifold->radiusA = b2_polygonRadius;
                manifold->radiusB = b2_polygonRadius;
                return;
            }
            Discard(manifold);
        }
    }

    // A's segment against B's caps.
    if (coreA)
    {
        const b2PolygonShape segmentA = Segment(a1, a2, rA);
        const b2CircleShape capB1 = CapCircle(rB, b1);
        CollideSegmentAndCap(manifold, segmentA, xfA, capB1, xfB);
        if (manifold->pointCount > 0)
        {
            if (LeavesThroughSide(axisA, manifold->localNormal) &&
                (!coreB || b2Dot(CarryNormal(manifold->localNormal, xfA, xfB), axisB) >= 0.0f))
                return;
            Discard(manifold);
        }
        if (coreB)
        {
            const b2CircleShape capB2 = CapCircle(rB, b2);
            CollideSegmentAndCap(manifold, segmentA, xfA, capB2, xfB);
            if (manifold->pointCount > 0)
            {
                if (LeavesThroughSide(axisA, manifold->localNormal) &&
                    b2Dot(CarryNormal(manifold->localNormal, xfA, xfB), -axisB) >= 0.0f)
                    return;
                Discard(manifold);
            }
        }
    }

    // B's segment against A's caps: computed from B's side, so an accepted face is B's.
    if (coreB)
    {
        const b2PolygonShape segmentB = Segment(b1, b2, rB);
        const b2CircleShape capA1 = CapCircle(rA, a1);
        CollideSegmentAndCap(manifold, segmentB, xfB, capA1, xfA);
        if (manifold->pointCount > 0)
        {
            if ((!coreA || b2Dot(CarryNormal(manifold->localNormal, xfB, xfA), axisA) >= 0.0f) &&
                LeavesThroughSide(axisB, manifold->localNormal))
            {
                // The call had B as its first shape, so the normal and reference point are in B's
                // frame and the cap's point is in A's. Changing the type is enough to make them
                // read correctly with A and B in their own order.
                manifold->type = b2Manifold::e_faceB;
                return;
            }
            Discard(manifold);
        }
        const b2CircleShape capA2 = CapCircle(rA, a2);
        CollideSegmentAndCap(manifold, segmentB, xfB, capA2, xfA);
        if (manifold->pointCount > 0)
        {
            if (b2Dot(CarryNormal(manifold->localNormal, xfB, xfA), -axisA) >= 0.0f &&
                LeavesThroughSide(axisB, manifold->localNormal))
            {
                manifold->type = b2Manifold::e_faceB;
                return;
            }
            Discard(manifold);
        }
    }

    // Cap against cap: each normal has to leave its capsule through the cap's outer half.
    const auto capPair = [&](const b2Vec2& p, const b2Vec2& q)
    {
        const b2CircleShape capA = CapCircle(rA, p);
        const b2CircleShape capB = CapCircle(rB, q);
        b2CollideCircles(manifold, &capA, xfA, &capB, xfB);
        return manifold->pointCount > 0;
    };
    // Direction from A's cap p to B's cap q in A's frame; the next lambda gives the opposite
    // direction in B's frame, so either can be compared with its own capsule's axis.
    const auto towardsB = [&](const b2Vec2& p, const b2Vec2& q)
    { return CapsuleNormalize(CarryPoint(q, xfB, xfA) - p); };
    const auto towardsA = [&](const b2Vec2& p, const b2Vec2& q)
    { return CapsuleNormalize(CarryPoint(p, xfA, xfB) - q); };
    if (capPair(a1, b1))
    {
        if (!coreA && !coreB)
            return;
        if ((!coreA || b2Dot(towardsB(a1, b1), axisA) >= 0.0f) && (!coreB || b2Dot(towardsA(a1, b1), axisB) >= 0.0f))
            return;
        Discard(manifold);
    }
    if (coreB && capPair(a1, b2))
    {
        if ((!coreA || b2Dot(towardsB(a1, b2), axisA) >= 0.0f) && b2Dot(towardsA(a1, b2), -axisB) >= 0.0f)
            return;
        Discard(manifold);
    }
    // The remaining pairs use A's second cap, which a capsule without a core does not have.
    if (!coreA)
        return;
    if (capPair(a2, b1))
    {
        if (b2Dot(towardsB(a2, b1), -axisA) >= 0.0f && (!coreB || b2Dot(towardsA(a2, b1), axisB) >= 0.0f))
            return;
        Discard(manifold);
    }
    if (coreB && capPair(a2, b2))
    {
        if (b2Dot(towardsB(a2, b2), -axisA) >= 0.0f && b2Dot(towardsA(a2, b2), -axisB) >= 0.0f)
            return;
        Discard(manifold);
    }
}
