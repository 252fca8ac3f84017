#include <cstring>
#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2ChainShape));
    b2ChainShape* clone = new (mem) b2ChainShape;
    clone->m_radius = m_radius;
    // A copy that cannot be had leaves a chain without children: it makes no proxies.
    if (m_count >= 2)
        clone->CreateChain(m_vertices, m_count);
    return clone;
}

bool b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t count)
{
    Clear();
    if (vertices == nullptr || count < 2 || count > (1 << 24))
        return false;
    void* mem = b2Alloc(count * int32_t(sizeof(b2Vec2)));
    if (mem == nullptr)
        return false;
    m_vertices = static_cast<b2Vec2*>(mem);
    std::memcpy(m_vertices, vertices, size_t(count) * sizeof(b2Vec2));
    m_count = count;
    return true;
}

void b2ChainShape::Clear()
{
    if (m_vertices != nullptr)
        b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::GetChildEdge(b2PolygonShape* edge, int32_t childIndex) const
{
    edge->SetAsEdge(m_vertices[childIndex], m_vertices[childIndex + 1]);
    edge->m_radius = m_radius;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                           int32_t childIndex) const
{
    if (childIndex < 0 || childIndex >= GetChildCount())
        return false;
    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;
    const b2Vec2 v1 = m_vertices[childIndex];
    const b2Vec2 v2 = m_vertices[childIndex + 1];
    const b2Vec2 e = v2 - v1;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();
    const float numerator = b2Dot(normal, v1 - p1);
    const float denominator = b2Dot(normal, d);
    if (denominator == 0.0f)
        return false;
    const float t = numerator / denominator;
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
    output->normal = numerator > 0.0f ? -b2Mul(xf.q, normal) : b2Mul(xf.q, normal);
    return true;
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    if (childIndex < 0 || childIndex >= GetChildCount())
    {
        aabb->lowerBound = aabb->upperBound = xf.p;
        return;
    }
    const b2Vec2 v1 = b2Mul(xf, m_vertices[childIndex]);
    const b2Vec2 v2 = b2Mul(xf, m_vertices[childIndex + 1]);
    const b2Vec2 r(includeRadius ? m_radius : 0.0f, includeRadius ? m_radius : 0.0f);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
}
