#include "Runtime/Physics2D/Solver/b2Distance.h"

#include "Runtime/Physics2D/Solver/b2Shape.h"

std::atomic<int32_t> b2_gjkCalls{0}, b2_gjkIters{0}, b2_gjkMaxIters{0};

namespace
{
constexpr int32_t kMaxDistanceIterations = 20;

struct b2SimplexVertex
{
    b2Vec2 wA; // support point on A
    b2Vec2 wB; // support point on B
    b2Vec2 w;  // wB - wA
    float a = 0.0f;
    int32_t indexA = 0;
    int32_t indexB = 0;
};

struct b2Simplex
{
    void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& transformA,
                   const b2DistanceProxy* proxyB, const b2Transform& transformB)
    {
        m_count = cache->count;
        b2SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            b2SimplexVertex* v = vertices + i;
            v->indexA = cache->indexA[i];
            v->indexB = cache->indexB[i];
            v->wA = b2Mul(transformA, proxyA->GetVertex(v->indexA));
            v->wB = b2Mul(transformB, proxyB->GetVertex(v->indexB));
            v->w = v->wB - v->wA;
            v->a = 0.0f;
        }
        // A simplex that changed size a lot since is no good start.
        if (m_count > 1)
        {
            const float metric1 = cache->metric;
            const float metric2 = GetMetric();
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                m_count = 0;
        }
        if (m_count == 0)
        {
            b2SimplexVertex* v = vertices;
            v->indexA = 0;
            v->indexB = 0;
            v->wA = b2Mul(transformA, proxyA->GetVertex(0));
            v->wB = b2Mul(transformB, proxyB->GetVertex(0));
            v->w = v->wB - v->wA;
            v->a = 1.0f;
            m_count = 1;
        }
    }

    void WriteCache(b2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = uint16_t(m_count);
        const b2SimplexVertex* vertices = &m_v1;
        for (int32_t i = 0; i < m_count; ++i)
        {
            cache->indexA[i] = uint8_t(vertices[i].indexA);
            cache->indexB[i] = uint8_t(vertices[i].indexB);
        }
    }

    b2Vec2 GetSearchDirection() const
    {
        if (m_count == 1)
            return -m_v1.w;
        if (m_count == 2)
        {
            const b2Vec2 e12 = m_v2.w - m_v1.w;
            const float sgn = b2Cross(e12, -m_v1.w);
            return sgn > 0.0f ? b2Cross(1.0f, e12) : b2Cross(e12, 1.0f);
        }
        return b2Vec2(0.0f, 0.0f);
    }

    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (m_count)
        {
        case 1:
            *pA = m_v1.wA;
            *pB = m_v1.wB;
            break;
        case 2:
            *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA;
            *pB = m_v1.a * m_v1.wB + m_v2.a * m_v2.wB;
            break;
        case 3:
            *pA = m_v1.a * m_v1.wA + m_v2.a * m_v2.wA + m_v3.a * m_v3.wA;
            *pB = *pA;
            break;
        default:
            break;
        }
    }

    float GetMetric() const
    {
        switch (m_count)
        {
        case 2:
            return b2Distance(m_v1.w, m_v2.w);
        case 3:
            return b2Cross(m_v2.w - m_v1.w, m_v3.w - m_v1.w);
        default:
            return 0.0f;
        }
    }

    // The closest point of the segment w1-w2 to the origin, by barycentric coordinates.
    void Solve2()
    {
        const b2Vec2 w1 = m_v1.w;
        const b2Vec2 w2 = m_v2.w;
        const b2Vec2 e12 = w2 - w1;
        const float d12_2 = -b2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        const float d12_1 = b2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        const float inv = 1.0f / (d12_1 + d12_2);
        m_v1.a = d12_1 * inv;
        m_v2.a = d12_2 * inv;
        m_count = 2;
    }

    // The closest feature of the triangle w1-w2-w3 to the origin, by its Voronoi regions.
    void Solve3()
    {
        const b2Vec2 w1 = m_v1.w;
        const b2Vec2 w2 = m_v2.w;
        const b2Vec2 w3 = m_v3.w;
        const b2Vec2 e12 = w2 - w1;
        const float d12_1 = b2Dot(w2, e12);
        const float d12_2 = -b2Dot(w1, e12);
        const b2Vec2 e13 = w3 - w1;
        const float d13_1 = b2Dot(w3, e13);
        const float d13_2 = -b2Dot(w1, e13);
        const b2Vec2 e23 = w3 - w2;
        const float d23_1 = b2Dot(w3, e23);
        const float d23_2 = -b2Dot(w2, e23);
        const float n123 = b2Cross(e12, e13);
        const float d123_1 = n123 * b2Cross(w2, w3);
        const float d123_2 = n123 * b2Cross(w3, w1);
        const float d123_3 = n123 * b2Cross(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            m_v1.a = 1.0f;
            m_count = 1;
            return;
        }
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            const float inv = 1.0f / (d12_1 + d12_2);
            m_v1.a = d12_1 * inv;
            m_v2.a = d12_2 * inv;
            m_count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            const float inv = 1.0f / (d13_1 + d13_2);
            m_v1.a = d13_1 * inv;
            m_v3.a = d13_2 * inv;
            m_count = 2;
            m_v2 = m_v3;
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            m_v2.a = 1.0f;
            m_count = 1;
            m_v1 = m_v2;
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            m_v3.a = 1.0f;
            m_count = 1;
            m_v1 = m_v3;
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            const float inv = 1.0f / (d23_1 + d23_2);
            m_v2.a = d23_1 * inv;
            m_v3.a = d23_2 * inv;
            m_count = 2;
            m_v1 = m_v3;
            return;
        }
        const float inv = 1.0f / (d123_1 + d123_2 + d123_3);
        m_v1.a = d123_1 * inv;
        m_v2.a = d123_2 * inv;
        m_v3.a = d123_3 * inv;
        m_count = 3;
    }

    b2SimplexVertex m_v1, m_v2, m_v3;
    int32_t m_count = 0;
};
} // namespace

void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }
    case b2Shape::e_edge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        m_buffer[0] = edge->m_vertex1;
        m_buffer[1] = edge->m_vertex2;
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = edge->m_radius;
        break;
    }
    case b2Shape::e_capsule:
    {
        const auto* capsule = static_cast<const b2CapsuleShape*>(shape);
        m_buffer[0] = capsule->m_cap1;
        m_buffer[1] = capsule->m_cap2;
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = capsule->m_radius;
        break;
    }
    case b2Shape::e_chain:
    {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        if (index < 0 || index >= chain->GetChildCount())
            break;
        m_buffer[0] = chain->m_vertices[index];
        m_buffer[1] = chain->m_vertices[index + 1 < chain->m_count ? index + 1 : 0];
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = chain->m_radius;
        break;
    }
    case b2Shape::e_polygon:
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }
    default:
        break;
    }
}

int32_t b2DistanceProxy::GetSupport(const b2Vec2& d) const
{
    int32_t bestIndex = 0;
    float bestValue = b2Dot(m_vertices[0], d);
    for (int32_t i = 1; i < m_count; ++i)
    {
        const float value = b2Dot(m_vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    const b2Transform transformA = input->transformA;
    const b2Transform transformB = input->transformB;

    b2_gjkCalls.fetch_add(1, std::memory_order_relaxed);
    b2Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);
    b2SimplexVertex* vertices = &simplex.m_v1;
    int32_t saveA[3], saveB[3];
    int32_t iteration = 0;
    while (iteration < kMaxDistanceIterations)
    {
        const int32_t saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }
        if (simplex.m_count == 2)
            simplex.Solve2();
        else if (simplex.m_count == 3)
            simplex.Solve3();
        // The origin is inside the triangle: the shapes overlap.
        if (simplex.m_count == 3)
            break;
        const b2Vec2 d = simplex.GetSearchDirection();
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;
        b2SimplexVertex* vertex = vertices + simplex.m_count;
        vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
        vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
        vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;
        ++iteration;
        b2_gjkIters.fetch_add(1, std::memory_order_relaxed);
        // A support point met before: no progress left.
        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        if (duplicate)
            break;
        ++simplex.m_count;
    }

    b2CounterMax(b2_gjkMaxIters, int32_t(iteration));

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = b2Distance(output->pointA, output->pointB);
    output->iterations = iteration;
    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        const float rA = proxyA->m_radius;
        const float rB = proxyB->m_radius;
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            const b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}
