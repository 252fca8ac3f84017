#pragma once
// Finds the pairs of fixture children whose fat boxes overlap. Proxies live in one flat array
// (indices are stable while a proxy lives, reused after) and are searched one by one; a tree
// replaces the search later without changing the calls. Not locked: one world, one thread.
#include <algorithm>
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

struct b2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

inline bool b2PairLessThan(const b2Pair& a, const b2Pair& b)
{
    return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
}

struct b2BroadPhaseProxy
{
    b2AABB aabb;
    void* userData;
    int32_t next; // next free slot while free
    bool live;
};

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

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_proxies[proxyId].aabb; }
    void* GetUserData(int32_t proxyId) const { return m_proxies[proxyId].userData; }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return b2TestOverlap(m_proxies[proxyIdA].aabb, m_proxies[proxyIdB].aabb);
    }
    int32_t GetProxyCount() const { return m_proxyCount; }
    // The flat array has no tree: height, balance and quality are 0.
    int32_t GetTreeHeight() const { return 0; }
    int32_t GetTreeBalance() const { return 0; }
    float GetTreeQuality() const { return 0.0f; }

    // Reports each new overlapping pair once, smaller index first, to callback->AddPair.
    template<typename T>
    void UpdatePairs(T* callback);
    // callback->QueryCallback(proxyId) for each fat box overlapping the box; false stops.
    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const;
    // callback->RayCastCallback(subInput, proxyId): 0 stops, a positive value clips the ray,
    // a negative value leaves it unchanged.
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

private:
    void BufferMove(int32_t proxyId);
    void UnBufferMove(int32_t proxyId);
    void AddPairOf(int32_t proxyA, int32_t proxyB);

    b2BroadPhaseProxy* m_proxies;
    int32_t m_proxyCapacity;
    int32_t m_proxyEnd; // slots in use or freed so far
    int32_t m_freeList;
    int32_t m_proxyCount;

    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;

    b2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;
};

template<typename T>
void b2BroadPhase::UpdatePairs(T* callback)
{
    m_pairCount = 0;
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        const int32_t queryProxy = m_moveBuffer[i];
        if (queryProxy == e_nullProxy)
            continue;
        const b2AABB& fatAABB = m_proxies[queryProxy].aabb;
        for (int32_t j = 0; j < m_proxyEnd; ++j)
        {
            if (j == queryProxy || !m_proxies[j].live)
                continue;
            if (b2TestOverlap(fatAABB, m_proxies[j].aabb))
                AddPairOf(queryProxy, j);
        }
    }
    m_moveCount = 0;
    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount, b2PairLessThan);
    int32_t i = 0;
    while (i < m_pairCount)
    {
        const b2Pair primary = m_pairBuffer[i];
        callback->AddPair(m_proxies[primary.proxyIdA].userData, m_proxies[primary.proxyIdB].userData);
        ++i;
        while (i < m_pairCount && m_pairBuffer[i].proxyIdA == primary.proxyIdA &&
               m_pairBuffer[i].proxyIdB == primary.proxyIdB)
            ++i;
    }
}

template<typename T>
void b2BroadPhase::Query(T* callback, const b2AABB& aabb) const
{
    for (int32_t i = 0; i < m_proxyEnd; ++i)
    {
        if (m_proxies[i].live && b2TestOverlap(m_proxies[i].aabb, aabb))
        {
            if (!callback->QueryCallback(i))
                return;
        }
    }
}

template<typename T>
void b2BroadPhase::RayCast(T* callback, const b2RayCastInput& input) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 absV = b2Abs(v);
    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        const b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }
    for (int32_t i = 0; i < m_proxyEnd; ++i)
    {
        if (!m_proxies[i].live)
            continue;
        const b2AABB& box = m_proxies[i].aabb;
        if (!b2TestOverlap(box, segmentAABB))
            continue;
        const b2Vec2 c = box.GetCenter();
        const b2Vec2 h = box.GetExtents();
        const float separation = std::fabs(b2Dot(v, p1 - c)) - b2Dot(absV, h);
        if (separation > 0.0f)
            continue;
        b2RayCastInput subInput;
        subInput.p1 = input.p1;
        subInput.p2 = input.p2;
        subInput.maxFraction = maxFraction;
        const float value = callback->RayCastCallback(subInput, i);
        if (value == 0.0f)
            return;
        if (value > 0.0f)
        {
            maxFraction = value;
            const b2Vec2 t = p1 + maxFraction * (p2 - p1);
            segmentAABB.lowerBound = b2Min(p1, t);
            segmentAABB.upperBound = b2Max(p1, t);
        }
    }
}
