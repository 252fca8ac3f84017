#include "Runtime/Physics2D/Solver/b2BroadPhase.h"

#include <cstring>

#include "Runtime/Physics2D/Solver/b2Settings.h"

namespace
{
template<typename T>
T* b2GrowArray(T* old, int32_t count, int32_t newCapacity)
{
    T* grown = static_cast<T*>(b2Alloc(newCapacity * int32_t(sizeof(T))));
    if (count > 0)
        std::memcpy(grown, old, count * sizeof(T));
    b2Free(old);
    return grown;
}
} // namespace

b2BroadPhase::b2BroadPhase()
{
    m_proxyCapacity = 16;
    m_proxies = static_cast<b2BroadPhaseProxy*>(b2Alloc(m_proxyCapacity * int32_t(sizeof(b2BroadPhaseProxy))));
    m_proxyEnd = 0;
    m_freeList = e_nullProxy;
    m_proxyCount = 0;
    m_pairCapacity = 16;
    m_pairCount = 0;
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * int32_t(sizeof(b2Pair))));
    m_moveCapacity = 16;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * int32_t(sizeof(int32_t))));
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
    b2Free(m_proxies);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32_t proxyId;
    if (m_freeList != e_nullProxy)
    {
        proxyId = m_freeList;
        m_freeList = m_proxies[proxyId].next;
    }
    else
    {
        if (m_proxyEnd == m_proxyCapacity)
        {
            m_proxies = b2GrowArray(m_proxies, m_proxyEnd, m_proxyCapacity * 2);
            m_proxyCapacity *= 2;
        }
        proxyId = m_proxyEnd++;
    }
    b2BroadPhaseProxy& proxy = m_proxies[proxyId];
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    proxy.aabb.lowerBound = aabb.lowerBound - r;
    proxy.aabb.upperBound = aabb.upperBound + r;
    proxy.userData = userData;
    proxy.next = e_nullProxy;
    proxy.live = true;
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    UnBufferMove(proxyId);
    --m_proxyCount;
    b2BroadPhaseProxy& proxy = m_proxies[proxyId];
    proxy.live = false;
    proxy.userData = nullptr;
    proxy.next = m_freeList;
    m_freeList = proxyId;
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    b2BroadPhaseProxy& proxy = m_proxies[proxyId];
    if (proxy.aabb.Contains(aabb))
        return;
    b2AABB b = aabb;
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;
    const b2Vec2 d = b2_aabbMultiplier * displacement;
    if (d.x < 0.0f)
        b.lowerBound.x += d.x;
    else
        b.upperBound.x += d.x;
    if (d.y < 0.0f)
        b.lowerBound.y += d.y;
    else
        b.upperBound.y += d.y;
    proxy.aabb = b;
    BufferMove(proxyId);
}

void b2BroadPhase::BufferMove(int32_t proxyId)
{
    if (m_moveCount == m_moveCapacity)
    {
        m_moveBuffer = b2GrowArray(m_moveBuffer, m_moveCount, m_moveCapacity * 2);
        m_moveCapacity *= 2;
    }
    m_moveBuffer[m_moveCount++] = proxyId;
}

void b2BroadPhase::UnBufferMove(int32_t proxyId)
{
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        if (m_moveBuffer[i] == proxyId)
            m_moveBuffer[i] = e_nullProxy;
    }
}

void b2BroadPhase::AddPairOf(int32_t proxyA, int32_t proxyB)
{
    if (m_pairCount == m_pairCapacity)
    {
        m_pairBuffer = b2GrowArray(m_pairBuffer, m_pairCount, m_pairCapacity * 2);
        m_pairCapacity *= 2;
    }
    m_pairBuffer[m_pairCount].proxyIdA = proxyA < proxyB ? proxyA : proxyB;
    m_pairBuffer[m_pairCount].proxyIdB = proxyA < proxyB ? proxyB : proxyA;
    ++m_pairCount;
}
