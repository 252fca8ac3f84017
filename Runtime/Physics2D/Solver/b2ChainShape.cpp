/*
 * Keeps a run of connected segments as a vertex array the chain owns, and serves them one by one
 * as child edges for collision, ray casts and boxes. CreateChain and CreateLoop replace the array
 * with a copy and reset the end neighbours, so SetPrevVertex and SetNextVertex have to follow
 * them. A failed creation leaves the chain empty, and an out-of-range child index gets an empty
 * answer instead of a read past the array.
 */
#include <cstring>
#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

namespace
{
// Far more than any collider stores; keeps the byte count of the copy within 32 bits.
constexpr int32_t kMaxChainVertices = 1 << 24;
} // namespace

b2ChainShape::b2ChainShape()
{
    m_type = e_chain;
    m_radius = b2_polygonRadius;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2ChainShape));
    b2ChainShape* clone = new (mem) b2ChainShape;
    clone->m_radius = m_radius;
    // A copy that cannot be had leaves a chain without children: it makes no proxies.
    if (m_count >= 2)
        clone->CreateChain(m_vertices, m_count);
    // Copied after CreateChain, which resets them. A loop is cloned this way too: its closing
    // vertex is already in the array, and CreateLoop would append another.
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

// The old vertices are freed first, so they are gone even when this returns false, and vertices
// must not point into this chain's own array.
bool b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t count)
{
    Clear();
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
    if (vertices == nullptr || count < 2 || count > kMaxChainVertices)
        return false;
    void* mem = b2Alloc(count * int32_t(sizeof(b2Vec2)));
    if (mem == nullptr)
        return false;
    m_vertices = static_cast<b2Vec2*>(mem);
    std::memcpy(m_vertices, vertices, size_t(count) * sizeof(b2Vec2));
    m_count = count;
    return true;
}

// Takes the corners without repeating the first and appends that itself. Four corners become five
// vertices and four segments, with corner 3 as the previous vertex and corner 1 as the next, so
// the joint where the loop closes has neighbours like any other.
bool b2ChainShape::CreateLoop(const b2Vec2* vertices, int32_t count)
{
    Clear();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
    // The limit is one tighter than in CreateChain because of the added closing vertex.
    if (vertices == nullptr || count < 3 || count >= kMaxChainVertices)
        return false;
    void* mem = b2Alloc((count + 1) * int32_t(sizeof(b2Vec2)));
    if (mem == nullptr)
        return false;
    m_vertices = static_cast<b2Vec2*>(mem);
    std::memcpy(m_vertices, vertices, size_t(count) * sizeof(b2Vec2));
    m_vertices[count] = m_vertices[0];
    m_count = count + 1;
    // The last slot repeats vertex 0, so the real predecessor is one slot earlier.
    m_prevVertex = m_vertices[m_count - 2];
    m_nextVertex = m_vertices[1];
    m_hasPrevVertex = true;
    m_hasNextVertex = true;
    return true;
}

void b2ChainShape::SetPrevVertex(const b2Vec2& prevVertex)
{
    m_prevVertex = prevVertex;
    m_hasPrevVertex = true;
}

void b2ChainShape::SetNextVertex(const b2Vec2& nextVertex)
{
    m_nextVertex = nextVertex;
    m_hasNextVertex = true;
}

// Can be called repeatedly, as the pointer is nulled. The end neighbours are left alone.
void b2ChainShape::Clear()
{
    if (m_vertices != nullptr)
        b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t childIndex) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    if (childIndex < 0 || childIndex >= GetChildCount())
    {
        // A zero-length edge at the origin.
        edge->Set(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f));
        return;
    }
    edge->m_vertex1 = m_vertices[childIndex];
    edge->m_vertex2 = m_vertices[childIndex + 1];
    if (childIndex > 0)
    {
        edge->m_vertex0 = m_vertices[childIndex - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    // The last child's far neighbour is the chain's own next vertex, never the slot past the array.
    if (childIndex < m_count - 2)
    {
        // With five vertices the children are 0 to 3: child 2 reads vertex 4 here, child 3 takes
        // the branch below.
        edge->m_vertex3 = m_vertices[childIndex + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

// A polygon has no place for neighbour vertices, so the limits they put on contact normals are
// lost in this form.
void b2ChainShape::GetChildEdge(b2PolygonShape* edge, int32_t childIndex) const
{
    if (childIndex < 0 || childIndex >= GetChildCount())
        edge->SetAsEdge(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f));
    else
        edge->SetAsEdge(m_vertices[childIndex], m_vertices[childIndex + 1]);
    edge->m_radius = m_radius;
}

// Searches the whole chain, not one child; a thin chain has no inside to hit.
bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    if (!IsThick())
        return false;
    const b2Vec2 local = b2MulT(xf, p);
    const float rr = m_radius * m_radius;
    for (int32_t i = 0; i + 1 < m_count; ++i)
    {
        const b2Vec2 nearest = b2NearestPointOnLine(local, m_vertices[i], m_vertices[i + 1]);
        if (b2DistanceSquared(local, nearest) <= rr)
            return true;
    }
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                           int32_t childIndex) const
{
    if (childIndex < 0 || childIndex >= GetChildCount())
        return false;
    const b2Vec2 v1 = m_vertices[childIndex];
    const b2Vec2 v2 = m_vertices[childIndex + 1];
    // The ray meets the thick body without the polygon skin; a thin chain is tested as a bare
    // segment.
    if (IsThick())
        return b2RayCastCapsule(output, input, b2Mul(xf, v1), b2Mul(xf, v2), m_radius - b2_polygonRadius);
    b2EdgeShape edge;
    edge.Set(v1, v2);
    return edge.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool) const
{
    if (childIndex < 0 || childIndex >= GetChildCount())
    {
        aabb->lowerBound = aabb->upperBound = xf.p;
        return;
    }
    const b2Vec2 v1 = b2Mul(xf, m_vertices[childIndex]);
    const b2Vec2 v2 = b2Mul(xf, m_vertices[childIndex + 1]);
    // Here the skin stays in, unlike in the ray cast. A thin horizontal segment gets a box of zero
    // height, and the broad phase's fattening supplies the margin.
    const float r = IsThick() ? m_radius : 0.0f;
    aabb->lowerBound = b2Min(v1, v2) - b2Vec2(r, r);
    aabb->upperBound = b2Max(v1, v2) + b2Vec2(r, r);
}

// A chain adds no mass, whatever density is passed.
void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}
