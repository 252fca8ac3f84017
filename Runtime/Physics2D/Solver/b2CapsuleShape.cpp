#include <cmath>
#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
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
        if (!b2ValidatePolygonPoints(quad, 4))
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
    const b2Vec2 d = m_cap2 - m_cap1;
    const float lengthSquared = d.LengthSquared();
    float t = lengthSquared > 0.0f ? b2Dot(local - m_cap1, d) / lengthSquared : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return b2DistanceSquared(local, m_cap1 + t * d) <= m_radius * m_radius;
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                             int32_t childIndex) const
{
    b2CircleShape circle;
    b2PolygonShape polygon;
    if (GetStandIn(&circle, &polygon))
        return circle.RayCast(output, input, xf, childIndex);
    return polygon.RayCast(output, input, xf, childIndex);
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
    // A box between the caps and one disc split over the two ends.
    const float length = b2Distance(m_cap1, m_cap2);
    const float r = m_radius;
    const float boxArea = 2.0f * r * length;
    const float discArea = b2_pi * r * r;
    const float boxMass = density * boxArea;
    const float discMass = density * discArea;
    const b2Vec2 center = 0.5f * (m_cap1 + m_cap2);
    const float boxI = boxMass * (length * length + 4.0f * r * r) / 12.0f;
    const float discI = discMass * (0.5f * r * r + 0.25f * length * length + 0.42441318f * r * length);
    massData->mass = boxMass + discMass;
    massData->center = center;
    massData->area = boxArea + discArea;
    massData->I = boxI + discI + massData->mass * b2Dot(center, center);
}
