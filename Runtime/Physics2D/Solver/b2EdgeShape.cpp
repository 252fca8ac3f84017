/*
 * Implements a line-segment collision shape: it has bounds and answers ray casts, but adds no
 * mass. End points are kept in the shape's own frame, and the queries take a transform that
 * relates them to the world. Set must supply the end points before those queries mean anything.
 */
#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

b2EdgeShape::b2EdgeShape()
{
    m_type = e_edge;
    m_radius = b2_polygonRadius;
    m_vertex0.SetZero();
    m_vertex3.SetZero();
}

void b2EdgeShape::Set(const b2Vec2& v1, const b2Vec2& v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    // Set drops both neighbour flags, so neighbour vertices have to be given after it, not before.
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    // The block is exactly sizeof(b2EdgeShape), the same size b2Fixture::Destroy passes when it
    // frees an edge.
    void* mem = allocator->Allocate(sizeof(b2EdgeShape));
    b2EdgeShape* clone = new (mem) b2EdgeShape;
    *clone = *this;
    return clone;
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    // The ray is moved into the shape's frame, so the stored vertices are used as they are and
    // only the resulting normal is rotated back.
    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;
    const b2Vec2 v1 = m_vertex1;
    const b2Vec2 v2 = m_vertex2;
    const b2Vec2 e = v2 - v1;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();
    const float numerator = b2Dot(normal, v1 - p1);
    const float denominator = b2Dot(normal, d);
    // A ray parallel to the segment stops here, before the division.
    if (denominator == 0.0f)
        return false;
    const float t = numerator / denominator;
    // Written as the positive test so that a NaN fraction misses.
    if (!(t >= 0.0f && t <= input.maxFraction))
        return false;
    const b2Vec2 q = p1 + t * d;
    const float rr = b2Dot(e, e);
    if (rr == 0.0f)
        return false;
    const float s = b2Dot(q - v1, e) / rr;
    if (!(s >= 0.0f && s <= 1.0f))
        return false;
    output->fraction = t;
    // The normal is flipped to face the ray's start. For the edge (0,0)-(2,0) and a ray from (1,1)
    // to (1,-1), normal is (0,-1), numerator 1 and denominator 2, so t is 0.5 and the reported
    // normal is (0,1).
    output->normal = numerator > 0.0f ? -b2Mul(xf.q, normal) : b2Mul(xf.q, normal);
    return true;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    const b2Vec2 v1 = b2Mul(xf, m_vertex1);
    const b2Vec2 v2 = b2Mul(xf, m_vertex2);
    const float r = includeRadius ? m_radius : 0.0f;
    aabb->lowerBound = b2Min(v1, v2) - b2Vec2(r, r);
    aabb->upperBound = b2Max(v1, v2) + b2Vec2(r, r);
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    // The density argument is ignored; only the midpoint carries information.
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}
