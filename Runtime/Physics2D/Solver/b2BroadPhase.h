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

    // The tree query's callback while pairs are gathered: every proxy but the one searched for and
    // those still waiting for their own search, which will find this one (so a pair of two moved
    // proxies is gathered once, not twice).
    bool QueryCallback(int32_t proxyId)
    {
        if (proxyId == m_queryProxyId || (proxyId < m_bufferedCapacity && m_buffered[proxyId]))
            return true;
        if (m_pairCount == m_pairCapacity)
            GrowPairBuffer();
        m_pairBuffer[m_pairCount++] = PairKey(b2MinT(proxyId, m_queryProxyId), b2MaxT(proxyId, m_queryProxyId));
        return true;
    }

private:
    void BufferMove(int32_t proxyId);
    void UnBufferMove(int32_t proxyId);
    void GrowPairBuffer();
    // Into key order: a short buffer by comparisons, a long one by a radix sort over the bits the
    // ids can have.
    void SortPairs();

    b2DynamicTree m_tree;
    int32_t m_proxyCount;

    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;
    // Whether each proxy id is in the move buffer (and alive): the buffer's entries for ids unmarked
    // since are skipped.
    bool* m_buffered;
    int32_t m_bufferedCapacity;

    // Ids are never negative, so one 64-bit key a pair, the smaller id high, sorts as the pairs do.
    static uint64_t PairKey(int32_t a, int32_t b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
    uint64_t* m_pairBuffer;
    // The radix sort's second buffer, grown to the pair buffer's capacity when it is needed.
    uint64_t* m_pairScratch;
    int32_t m_pairScratchCapacity;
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
    SortPairs();
    int32_t i = 0;
    while (i < m_pairCount)
    {
        const uint64_t primary = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(int32_t(uint32_t(primary >> 32))),
                          m_tree.GetUserData(int32_t(uint32_t(primary))));
        ++i;
        while (i < m_pairCount && m_pairBuffer[i] == primary)
            ++i;
    }
}
