/*
 * Answers point, ray, box and mass queries for a circle whose centre m_p may lie away from the
 * shape's origin.
 */
#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2CircleShape));
    b2CircleShape* clone = new (mem) b2CircleShape;
    *clone = *this;
    return clone;
}

bool b2CircleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 d = p - b2Mul(xf, m_p);
    return b2Dot(d, d) <= m_radius * m_radius;
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    const b2Vec2 position = b2Mul(xf, m_p);
    const b2Vec2 s = input.p1 - position;
    const float b = b2Dot(s, s) - m_radius * m_radius;
    const b2Vec2 r = input.p2 - input.p1;
    const float c = b2Dot(s, r);
    const float rr = b2Dot(r, r);
    // Solves |s + a * r| = radius for the nearer root. Radius 1 at the origin and a ray from
    // (-3,0) to (1,0) give b = 8, c = -12, rr = 16 and sigma = 16, so a = 8 and the fraction is
    // 0.5, a hit at (-1,0).
    const float sigma = c * c - rr * b;
    if (sigma < 0.0f || rr < b2_epsilon)
        return false;
    float a = -(c + std::sqrt(sigma));
    // A ray that starts inside has a negative nearer root and reports no hit.
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        a /= rr;
        output->fraction = a;
        output->normal = s + a * r;
        output->normal.Normalize();
        return true;
    }
    return false;
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    const b2Vec2 p = b2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    const float area = b2_pi * m_radius * m_radius;
    massData->mass = density * area;
    massData->center = m_p;
    // The disc's own inertia plus the shift from its centre to the shape's origin.
    massData->I = massData->mass * (0.5f * m_radius * m_radius + b2Dot(m_p, m_p));
    massData->area = area;
}
