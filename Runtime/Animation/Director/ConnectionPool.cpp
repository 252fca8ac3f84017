/*
 * Hands out recycled slot lists by size class and makes new ones when a bucket's stack is empty. A
 * list is either out with a user or on the stack of the bucket number it carries, and relaxed
 * counters track both totals. A miss in Allocate raises a flag that lets the next GrowEmptyBuckets
 * restock the empty buckets.
 */
#include "Runtime/Animation/Director/ConnectionPool.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"

void ConnectionPool::InitializePool(int, float growthFactor)
{
    // Clearing comes before the zeroing because it subtracts each deleted list: with 3 lists
    // shelved, the reverse order would leave -3. Lists still handed out would later take the
    // zeroed in-flight count below 0.
    ClearUnsafe();
    for (int b = 0; b < kBucketCount; ++b)
    {
        m_AllocatedCount[b].store(0, std::memory_order_relaxed);
        m_InFlightCount[b].store(0, std::memory_order_relaxed);
    }
    m_GrowthFactor = growthFactor;
    m_NeedsGrowth.store(0, std::memory_order_relaxed);
}

ConnectionList* ConnectionPool::CreateItem(int bucket)
{
    ConnectionList* list = TAVLO_NEW(ConnectionList, kMemDirector)();
    list->m_Bucket = bucket;
    list->m_Inputs.reserve(BucketCapacity(bucket));
    list->m_Outputs.reserve(BucketCapacity(bucket));
    m_AllocatedCount[bucket].fetch_add(1, std::memory_order_relaxed);
    // A new list counts as handed out; GrowEmptyBuckets, which shelves it instead, takes this
    // back.
    m_InFlightCount[bucket].fetch_add(1, std::memory_order_relaxed);
    return list;
}

ConnectionList* ConnectionPool::Allocate(int bucket)
{
    if (AtomicNode* node = m_Buckets[bucket].Pop())
    {
        m_InFlightCount[bucket].fetch_add(1, std::memory_order_relaxed);
        ConnectionList* list = FromNode(node);
        // Emptied on reuse, not in Free; clear keeps the reserved capacity.
        list->m_Inputs.clear();
        list->m_Outputs.clear();
        return list;
    }
    int expected = 0;
    m_NeedsGrowth.compare_exchange_strong(expected, 1, std::memory_order_relaxed);
    return CreateItem(bucket);
}

void ConnectionPool::Free(ConnectionList* list)
{
    if (list == nullptr)
        return;
    // Counted before the push, since another thread may own the list right after it.
    m_InFlightCount[list->m_Bucket].fetch_sub(1, std::memory_order_relaxed);
    m_Buckets[list->m_Bucket].Push(&list->m_Link);
}

ConnectionList* ConnectionPool::SwitchBucket(ConnectionList* list)
{
    if (list->m_Bucket == kBucketCount - 1)
    {
        list->m_Inputs.reserve(list->m_Inputs.capacity() * 2);
        list->m_Outputs.reserve(list->m_Outputs.capacity() * 2);
        return list;
    }
    ConnectionList* larger = Allocate(list->m_Bucket + 1);
    // The larger reserve takes the copy without allocating. Callers must switch to the returned
    // pointer, as the old list may be reused at once.
    larger->m_Inputs = list->m_Inputs;
    larger->m_Outputs = list->m_Outputs;
    Free(list);
    return larger;
}

void ConnectionPool::GrowEmptyBuckets()
{
    if (m_NeedsGrowth.load(std::memory_order_relaxed) == 0)
        return;
    for (int b = 0; b < kBucketCount; ++b)
    {
        const int allocated = GetAllocatedCount(b);
        if (allocated <= 0 || !m_Buckets[b].IsEmpty())
            continue;
        // Rounds down: 6 lists at factor 1.0 gain 6, but 1 list at 0.5 gains none.
        const int count = int(float(allocated) * m_GrowthFactor);
        for (int i = 0; i < count; ++i)
        {
            ConnectionList* list = CreateItem(b);
            m_InFlightCount[b].fetch_sub(1, std::memory_order_relaxed);
            m_Buckets[b].Push(&list->m_Link);
        }
    }
    m_NeedsGrowth.store(0, std::memory_order_relaxed);
}

void ConnectionPool::ClearUnsafe()
{
    for (int b = 0; b < kBucketCount; ++b)
    {
        AtomicNode* node = m_Buckets[b].PopAll();
        while (node != nullptr)
        {
            // Read before the delete, because the node lies inside the list.
            AtomicNode* next = node->Next();
            ConnectionList* list = FromNode(node);
            TAVLO_DELETE(list, kMemDirector);
            m_AllocatedCount[b].fetch_sub(1, std::memory_order_relaxed);
            node = next;
        }
    }
}

int ConnectionPool::NumInFlightConnections() const
{
    int total = 0;
    for (int b = 0; b < kBucketCount; ++b)
        total += m_InFlightCount[b].load(std::memory_order_relaxed);
    return total;
}
