#pragma once
// Finds the pairs of fixture children whose fat boxes overlap: each proxy created or moved out of
// its fat box since the last update is searched for in the tree, and the pairs found are sorted and
// handed on once each. Not locked: one world, one thread.
#include <algorithm>
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2DynamicTree.h"

struct b2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

inline bool b2PairLessThan(const b2Pair& a, const b2Pair& b)
{
    return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
}

class b2BroadPhase
{
public:
    enum
    {
        e_nullProxy = -1
    };

    b2BroadPhase();
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    // The fat box is the box grown by 0.1 on every side.
    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // Only a box that leaves the fat box re-fattens it (twice the displacement ahead) and
    // buffers the proxy for pairing.
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    void TouchProxy(int32_t proxyId) { BufferMove(proxyId); }

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32_t GetProxyCount() const { return m_proxyCount; }
    int32_t GetTreeHeight() const { return m_tree.GetHeight(); }
    int32_t GetTreeBalance() const { return m_tree.GetMaxBalance(); }
    float GetTreeQuality() const { return m_tree.GetAreaRatio(); }
    void ShiftOrigin(const b2Vec2& newOrigin) { m_tree.ShiftOrigin(newOrigin); }
    const b2DynamicTree& GetTree() const { return m_tree; }

    // Reports each new overlapping pair once, smaller index first, to callback->AddPair.
    template<typename T>
    void UpdatePairs(T* callback);
    // callback->QueryCallback(proxyId) for each fat box overlapping the box; false stops.
    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const
    {
        m_tree.Query(callback, aabb);
    }
    // callback->RayCastCallback(subInput, proxyId): 0 stops, a positive value clips the ray,
    // a negative value leaves it unchanged.
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const
    {
        m_tree.RayCast(callback, input);
    }

    // The tree query's callback while pairs are gathered: every proxy but the one searched for.
    bool QueryCallback(int32_t proxyId);

private:
    void BufferMove(int32_t proxyId);
    void UnBufferMove(int32_t proxyId);

    b2DynamicTree m_tree;
    int32_t m_proxyCount;

    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;
    // Whether each proxy id is in the move buffer (and alive): the buffer's entries for ids unmarked
    // since are skipped.
    bool* m_buffered;
    int32_t m_bufferedCapacity;

    b2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;

    int32_t m_queryProxyId;
};

template<typename T>
void b2BroadPhase::UpdatePairs(T* callback)
{
    m_pairCount = 0;
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (!m_buffered[m_queryProxyId])
            continue;
        m_buffered[m_queryProxyId] = false;
        m_tree.Query(this, m_tree.GetFatAABB(m_queryProxyId));
    }
    m_moveCount = 0;
    // Through a lambda so that the comparison inlines (a function pointer is called each time).
    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount,
              [](const b2Pair& a, const b2Pair& b) { return b2PairLessThan(a, b); });
    int32_t i = 0;
    while (i < m_pairCount)
    {
        const b2Pair primary = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(primary.proxyIdA), m_tree.GetUserData(primary.proxyIdB));
        ++i;
        while (i < m_pairCount && m_pairBuffer[i].proxyIdA == primary.proxyIdA &&
               m_pairBuffer[i].proxyIdB == primary.proxyIdB)
            ++i;
    }
}
