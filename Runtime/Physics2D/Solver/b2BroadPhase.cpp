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
    m_pairBuffer = static_cast<uint64_t*>(b2Alloc(m_pairCapacity * int32_t(sizeof(uint64_t))));
    m_moveCapacity = 16;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * int32_t(sizeof(int32_t))));
    m_bufferedCapacity = 16;
    m_buffered = static_cast<bool*>(b2Alloc(m_bufferedCapacity * int32_t(sizeof(bool))));
    std::memset(m_buffered, 0, size_t(m_bufferedCapacity) * sizeof(bool));
    m_pairScratch = nullptr;
    m_pairScratchCapacity = 0;
    m_queryProxyId = e_nullProxy;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_pairScratch);
    b2Free(m_buffered);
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
    // A proxy is buffered once until the next pairing: pairs are sorted and reported once each, so
    // querying it again would only find the same pairs.
    if (proxyId >= m_bufferedCapacity)
    {
        const int32_t capacity = b2MaxT(2 * m_bufferedCapacity, proxyId + 1);
        bool* grown = b2GrowArray(m_buffered, m_bufferedCapacity, capacity);
        std::memset(grown + m_bufferedCapacity, 0, size_t(capacity - m_bufferedCapacity) * sizeof(bool));
        m_buffered = grown;
        m_bufferedCapacity = capacity;
    }
    if (m_buffered[proxyId])
        return;
    m_buffered[proxyId] = true;
    if (m_moveCount == m_moveCapacity)
    {
        m_moveBuffer = b2GrowArray(m_moveBuffer, m_moveCount, m_moveCapacity * 2);
        m_moveCapacity *= 2;
    }
    m_moveBuffer[m_moveCount++] = proxyId;
}

void b2BroadPhase::UnBufferMove(int32_t proxyId)
{
    // The buffer keeps its entry: pairing skips a proxy no longer marked. A proxy made again under
    // the same id before the pairing is marked and buffered anew, and queried once.
    if (proxyId < m_bufferedCapacity)
        m_buffered[proxyId] = false;
}

void b2BroadPhase::GrowPairBuffer()
{
    m_pairBuffer = b2GrowArray(m_pairBuffer, m_pairCount, m_pairCapacity * 2);
    m_pairCapacity *= 2;
}

void b2BroadPhase::SortPairs()
{
    constexpr int32_t kRadixFrom = 256;
    if (m_pairCount < kRadixFrom)
    {
        std::sort(m_pairBuffer, m_pairBuffer + m_pairCount);
        return;
    }
    if (m_pairScratchCapacity < m_pairCount)
    {
        b2Free(m_pairScratch);
        m_pairScratchCapacity = m_pairCapacity;
        m_pairScratch = static_cast<uint64_t*>(b2Alloc(m_pairScratchCapacity * int32_t(sizeof(uint64_t))));
    }
    // Every id names a node, so it is below the tree's capacity: both ids side by side in one key
    // of twice that many bits sort as the full keys do.
    uint32_t idBits = 1;
    while (idBits < 31 && (uint32_t(1) << idBits) < uint32_t(m_tree.GetNodeCapacity()))
        ++idBits;
    const uint64_t lowMask = (uint64_t(1) << idBits) - 1;
    for (int32_t i = 0; i < m_pairCount; ++i)
    {
        const uint64_t key = m_pairBuffer[i];
        m_pairBuffer[i] = ((key >> 32) << idBits) | (key & lowMask);
    }
    constexpr uint32_t kDigitBits = 11;
    constexpr uint32_t kBuckets = uint32_t(1) << kDigitBits;
    uint32_t counts[kBuckets];
    uint64_t* from = m_pairBuffer;
    uint64_t* to = m_pairScratch;
    for (uint32_t shift = 0; shift < 2 * idBits; shift += kDigitBits)
    {
        std::memset(counts, 0, sizeof(counts));
        for (int32_t i = 0; i < m_pairCount; ++i)
            ++counts[(from[i] >> shift) & (kBuckets - 1)];
        uint32_t total = 0;
        for (uint32_t& count : counts)
        {
            const uint32_t here = count;
            count = total;
            total += here;
        }
        for (int32_t i = 0; i < m_pairCount; ++i)
            to[counts[(from[i] >> shift) & (kBuckets - 1)]++] = from[i];
        uint64_t* const swap = from;
        from = to;
        to = swap;
    }
    for (int32_t i = 0; i < m_pairCount; ++i)
    {
        const uint64_t key = from[i];
        m_pairBuffer[i] = ((key >> idBits) << 32) | (key & lowMask);
    }
}
