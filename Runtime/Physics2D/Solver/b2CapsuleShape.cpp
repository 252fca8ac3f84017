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

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2CapsuleShape));
    b2CapsuleShape* clone = new (mem) b2CapsuleShape;
    *clone = *this;
    return clone;
}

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
    m_hasInnerPolygon = apart;
    return true;
}

bool b2CapsuleShape::SetByExtentsY(float radius, float length, const b2Vec2& center, float angle)
{
    const b2Rot q(angle);
    const b2Vec2 axis = b2Mul(q, b2Vec2(0.0f, 0.5f * length));
    const b2Vec2 side = b2Mul(q, b2Vec2(radius, 0.0f));
    return SetByEndCaps(radius, center - axis, center + axis, side);
}

bool b2CapsuleShape::SetByExtentsX(float radius, float length, const b2Vec2& center, float angle)
{
    const b2Rot q(angle);
    const b2Vec2 axis = b2Mul(q, b2Vec2(0.5f * length, 0.0f));
    const b2Vec2 side = b2Mul(q, b2Vec2(0.0f, radius));
    return SetByEndCaps(radius, center - axis, center + axis, side);
}

bool b2CapsuleShape::GetStandIn(b2CircleShape* circle, b2PolygonShape* polygon) const
{
    if (!m_hasInnerPolygon)
    {
        circle->m_p = 0.5f * (m_cap1 + m_cap2);
        circle->m_radius = m_radius;
        return true;
    }
    polygon->SetAsEdge(m_cap1, m_cap2);
    polygon->m_radius = m_radius;
    return false;
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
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
    massData->mass = rectangleMass + circleMass;
    massData->center = center;
    massData->area = b2_pi * r * r + length * r;
    massData->I = massData->mass * b2Dot(center, center) + circleMass * (0.25f * length * length + 0.5f * r * r) +
                  rectangleMass * (r * r + length * length) / 12.0f;
}
