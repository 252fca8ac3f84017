#pragma once
// Hands items from one thread to another without a lock: a fixed-size pool that only the producer
// touches, a queue carrying items to the consumer and a queue carrying released items back. Items
// are reference-counted, so one received datagram can back several events; the last release sends
// it back, and the producer hands released items out again before new pool elements.
#include <sys/socket.h>

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Transport/SpscQueue.h"

struct SkivMemoryBuffer
{
    SkivMemoryBuffer* previous;
    SkivMemoryBuffer* next;
    sockaddr_storage address;
    uint32_t addressLength;
    std::atomic<int32_t> referenceCount;
    uint32_t capacity;
    uint16_t length;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    void AddReference() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
};

namespace SKIV
{
template<class T>
class InterThreadCommunicationBus
{
public:
    // elementSize covers the item and what follows it; at most limit elements ever come from the pool.
    InterThreadCommunicationBus(uint32_t elementSize, uint32_t limit, const char* name)
        : m_Pool(false, name, int(elementSize), BubbleSize(elementSize, limit)), m_ElementSize(elementSize),
          m_Limit(limit)
    {
        m_Pool.SetAllowGrowing(true);
    }
    ~InterThreadCommunicationBus()
    {
        // Every element goes back with the pool's bubbles.
        while (m_Deliver.Pop() || m_Release.Pop())
        {
        }
        m_Pool.DeallocateAll();
    }

    static int BubbleSize(uint32_t elementSize, uint32_t limit)
    {
        const uint64_t scaled = uint64_t(elementSize) * (limit > 1024 ? limit : 1024);
        return int(scaled / 4096 * 4096 + 4096);
    }

    // Producer: a released item first, else a new element; null once limit elements are out.
    T* Take(uint32_t capacity = 0)
    {
        T* item = m_Release.Pop();
        if (!item)
        {
            if (m_FromPool >= m_Limit)
                return nullptr;
            void* block = m_Pool.Allocate();
            if (!block)
                return nullptr;
            ++m_FromPool;
            item = new (block) T();
            item->previous = item->next = nullptr;
        }
        item->referenceCount.store(0, std::memory_order_relaxed);
        item->capacity = capacity ? capacity : m_ElementSize - uint32_t(sizeof(T));
        item->length = 0;
        item->AddReference();
        return item;
    }

    // Producer.
    bool Publish(T* item) { return m_Deliver.Push(item); }
    // Consumer. Null when nothing waits.
    T* Receive() { return m_Deliver.Pop(); }
    // Any thread holding a reference, as long as releases that reach 0 come from the consumer.
    void ConsumerRelease(T* item)
    {
        if (item->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            m_Release.Push(item);
    }

    uint32_t GetElementSize() const { return m_ElementSize; }
    int GetBubbleSize() const { return m_Pool.GetBubbleSize(); }
    uint32_t GetElementsFromPool() const { return m_FromPool; }
    uint32_t GetNodesAllocated() const { return m_Deliver.GetNodesAllocated(); }
    uint32_t GetReleaseNodesAllocated() const { return m_Release.GetNodesAllocated(); }
    uint32_t GetReleasedWaiting() const { return m_Release.GetQueuedCount(); }

private:
    MemoryPool m_Pool;
    uint32_t m_ElementSize;
    SpscQueue<T> m_Deliver;
    SpscQueue<T> m_Release;
    uint32_t m_Limit;
    uint32_t m_FromPool = 0;
};
} // namespace SKIV

namespace SKIV
{
struct GlobalConfig;

// The library's shared buses: received datagrams, message buffers the message layer fills, and
// packets the packet layer assembles; each element holds a buffer and the largest datagram.
struct CommunicationBuses
{
    explicit CommunicationBuses(const GlobalConfig& config);

    static uint32_t ElementSize(uint16_t maxPacketSize) { return uint32_t(sizeof(SkivMemoryBuffer)) + maxPacketSize; }

    InterThreadCommunicationBus<SkivMemoryBuffer> received;
    InterThreadCommunicationBus<SkivMemoryBuffer> sentMessages;
    InterThreadCommunicationBus<SkivMemoryBuffer> sentPackets;
};
} // namespace SKIV
