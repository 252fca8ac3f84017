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
    m_proxyCount = 0;
    m_pairCapacity = 16;
    m_pairCount = 0;
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * int32_t(sizeof(b2Pair))));
    m_moveCapacity = 16;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * int32_t(sizeof(int32_t))));
    m_queryProxyId = e_nullProxy;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    UnBufferMove(proxyId);
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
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

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    if (proxyId == m_queryProxyId)
        return true;
    if (m_pairCount == m_pairCapacity)
    {
        m_pairBuffer = b2GrowArray(m_pairBuffer, m_pairCount, m_pairCapacity * 2);
        m_pairCapacity *= 2;
    }
    m_pairBuffer[m_pairCount].proxyIdA = b2MinT(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = b2MaxT(proxyId, m_queryProxyId);
    ++m_pairCount;
    return true;
}
