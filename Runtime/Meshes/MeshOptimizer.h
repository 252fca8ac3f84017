#pragma once
// Whole-mesh reorderings that keep its shape: vertices renumbered in the order triangles first use them
// (unused ones dropped), and each sub-mesh's triangles ordered for (or, as a reference, against) a small
// first-in first-out post-transform vertex cache. Greedy and quadratic in the triangle count: meant for
// tools, not for per-frame use. Main thread.
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"

class Mesh;
struct BlendShapeVertex;

// A simulated FIFO cache of Size vertex slots, oldest first.
template<typename Index, int Size>
class VertexCacheSimulation
{
public:
    explicit VertexCacheSimulation(Index vertexCount) : m_InCache(size_t(vertexCount), 0, kMemTempAlloc)
    {
        for (int i = 0; i < Size; ++i)
            m_Entries[i] = kEmpty;
    }
    bool InCache(Index v) const { return m_InCache[size_t(v)] != 0; }
    // A cached vertex is a hit and does not reorder the cache; a miss evicts the oldest slot.
    void Push(Index v)
    {
        if (InCache(v))
        {
            ++m_Hits;
            return;
        }
        if (m_Entries[0] != kEmpty)
            m_InCache[size_t(m_Entries[0])] = 0;
        memmove(m_Entries, m_Entries + 1, sizeof(Index) * (Size - 1));
        m_Entries[Size - 1] = v;
        m_InCache[size_t(v)] = 1;
        ++m_Misses;
    }
    int GetMisses() const { return m_Misses; }
    int GetHits() const { return m_Hits; }

private:
    static constexpr Index kEmpty = Index(~Index(0));
    Index m_Entries[Size];
    dynamic_array<uint8_t> m_InCache;
    int m_Misses = 0;
    int m_Hits = 0;
};

template<typename Index, int Size>
class VertexCacheOptimizer
{
public:
    // Writes src's triangles into dst: each pass takes the first triangle of the highest score (2 for a
    // cached first vertex, 1 for each other cached vertex, 1 base), stopping early at a full 4.
    void OptimizeTriangles(Index* dst, Index vertexCount, const Index* src, Index triangleCount)
    {
        VertexCacheSimulation<Index, Size> cache(vertexCount);
        dynamic_array<uint8_t> emitted(size_t(triangleCount), 0, kMemTempAlloc);
        for (Index out = 0; out < triangleCount; ++out)
        {
            Index best = 0;
            int bestScore = 0;
            for (Index t = 0; t < triangleCount; ++t)
            {
                if (emitted[size_t(t)])
                    continue;
                const Index* tri = src + size_t(t) * 3;
                const int score =
                    (cache.InCache(tri[0]) ? 2 : 1) + (cache.InCache(tri[1]) ? 1 : 0) + (cache.InCache(tri[2]) ? 1 : 0);
                if (score > bestScore)
                {
                    best = t;
                    bestScore = score;
                    if (score == 4)
                        break;
                }
            }
            Emit(dst + size_t(out) * 3, src + size_t(best) * 3, emitted, best, cache);
        }
        m_Misses = cache.GetMisses();
        m_Hits = cache.GetHits();
    }
    int GetCacheMisses() const { return m_Misses; }
    int GetCacheHits() const { return m_Hits; }

protected:
    static void Emit(Index* dst, const Index* tri, dynamic_array<uint8_t>& emitted, Index t,
                     VertexCacheSimulation<Index, Size>& cache)
    {
        dst[0] = tri[0];
        dst[1] = tri[1];
        dst[2] = tri[2];
        emitted[size_t(t)] = 1;
        cache.Push(tri[0]);
        cache.Push(tri[1]);
        cache.Push(tri[2]);
    }
    int m_Misses = 0;
    int m_Hits = 0;
};

template<typename Index, int Size>
class VertexCacheDeOptimizer : public VertexCacheOptimizer<Index, Size>
{
    using Base = VertexCacheOptimizer<Index, Size>;

public:
    // The anti-cache order: the lowest score (1 + cached vertices) wins, the last of equal scores kept;
    // a triangle with nothing cached ends the scan.
    void DeOptimizeTriangles(Index* dst, Index vertexCount, const Index* src, Index triangleCount)
    {
        VertexCacheSimulation<Index, Size> cache(vertexCount);
        dynamic_array<uint8_t> emitted(size_t(triangleCount), 0, kMemTempAlloc);
        for (Index out = 0; out < triangleCount; ++out)
        {
            Index best = 0;
            int bestScore = 4;
            for (Index t = 0; t < triangleCount; ++t)
            {
                if (emitted[size_t(t)])
                    continue;
                const Index* tri = src + size_t(t) * 3;
                const int score = 1 + (cache.InCache(tri[0]) ? 1 : 0) + (cache.InCache(tri[1]) ? 1 : 0) +
                                  (cache.InCache(tri[2]) ? 1 : 0);
                if (score <= bestScore)
                {
                    best = t;
                    bestScore = score;
                    if (score == 1)
                        break;
                }
            }
            Base::Emit(dst + size_t(out) * 3, src + size_t(best) * 3, emitted, best, cache);
        }
        this->m_Misses = cache.GetMisses();
        this->m_Hits = cache.GetHits();
    }
};

// Renumbers vertices in first-use order over the sub-meshes, dropping unused ones; skin and blend
// shapes follow, and the sub-mesh boxes are recomputed from the reordered vertices.
void OptimizeReorderVertexBuffer(Mesh& mesh);
// Each sub-mesh's triangles reordered for (or against) a 16-vertex cache, written back as triangle lists.
void OptimizeIndexBuffers(Mesh& mesh);
void DeOptimizeIndexBuffers(Mesh& mesh);

bool CompareBlendShapeVertexIndex(const BlendShapeVertex& a, const BlendShapeVertex& b);
