#pragma once
// Closest points of two convex shapes, each a point set with a radius, by the GJK simplex method,
// warm-started from a small cache kept by the caller.
#include <atomic>
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

class b2Shape;

// The points of one shape child. It points into the shape (or its own buffer), so it must not
// outlive the shape.
struct b2DistanceProxy
{
    // Circle: its centre; edge and capsule: their two end points; polygon: its vertices; a chain's
    // child: its two vertices; with the shape's radius. Other kinds leave the proxy as it was.
    void Set(const b2Shape* shape, int32_t index);
    // The vertex furthest along d (the first on ties).
    int32_t GetSupport(const b2Vec2& d) const;
    const b2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }

    b2Vec2 m_buffer[2];
    const b2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    float m_radius = 0.0f;
};

struct b2SimplexCache
{
    float metric = 0.0f;
    uint16_t count = 0;
    uint8_t indexA[3] = {0, 0, 0};
    uint8_t indexB[3] = {0, 0, 0};
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii = false;
};

struct b2DistanceOutput
{
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance = 0.0f;
    int32_t iterations = 0;
};

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);

// Profiling counters of the distance routine: calls, summed iterations and the most iterations of
// one call. Nothing in the player reads them; tests and profiling tools may. Queries run on several
// threads at once (batched casts), so the counters are atomic and counted relaxed.
extern std::atomic<int32_t> b2_gjkCalls, b2_gjkIters, b2_gjkMaxIters;

// Raises counter to value if value is larger.
template<class T>
inline void b2CounterMax(std::atomic<T>& counter, T value)
{
    T seen = counter.load(std::memory_order_relaxed);
    while (seen < value && !counter.compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {
    }
}
