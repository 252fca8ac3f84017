#pragma once
// The pooled input and output slots of playables. A list of bucket b has both arrays reserved for
// 4 << b entries (4 to 64); a playable that outgrows its list moves to one of the next bucket, and
// a list of the last bucket doubles in place. Lists go back to their bucket's free list when their
// playable is deleted; a bucket that ran dry during a frame is refilled once per frame on the main
// thread (GrowEmptyBuckets), so connecting seldom allocates.
//
// Allocate, Free and SwitchBucket are safe from any thread (lock-free stacks, atomic counts);
// GrowEmptyBuckets and ClearUnsafe belong to the main thread.
#include <atomic>
#include <cstddef>
#include <vector>

#include "Runtime/Core/Containers/AtomicStack.h"

class Playable;

struct PlayableInputPort
{
    float weight = 0.0f;
    Playable* input = nullptr; // null for an empty slot
};

struct ConnectionList
{
    AtomicNode m_Link; // first: a list is its own stack node
    std::vector<PlayableInputPort> m_Inputs;
    std::vector<Playable*> m_Outputs;
    int m_Bucket = 0;
};

class ConnectionPool
{
public:
    static constexpr int kBucketCount = 5;
    static constexpr size_t BucketCapacity(int bucket) { return size_t(4) << bucket; }

    ConnectionPool() = default;
    ~ConnectionPool() { ClearUnsafe(); }
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Zeroes the counts and sets how much an exhausted bucket grows by (1: it doubles).
    void InitializePool(int unusedCount, float growthFactor);
    // An empty list of the bucket; a new one (and growth at the next frame) when none is free.
    ConnectionList* Allocate(int bucket);
    void Free(ConnectionList* list);
    // A list with room for more holding the same slots: one of the next bucket, or for the last
    // bucket the same list with twice the room.
    ConnectionList* SwitchBucket(ConnectionList* list);
    // Refills every bucket that ran dry since the last call and was used before.
    void GrowEmptyBuckets();
    // Frees every list held in the buckets; lists handed out stay.
    void ClearUnsafe();

    int NumInFlightConnections() const;
    int GetAllocatedCount(int bucket) const { return m_AllocatedCount[bucket].load(std::memory_order_relaxed); }
    bool IsBucketEmpty(int bucket) const { return m_Buckets[bucket].IsEmpty(); }

private:
    ConnectionList* CreateItem(int bucket);
    static ConnectionList* FromNode(AtomicNode* node) { return reinterpret_cast<ConnectionList*>(node); }

    float m_GrowthFactor = 1.0f;
    std::atomic<int> m_NeedsGrowth{0};
    std::atomic<int> m_AllocatedCount[kBucketCount] = {};
    std::atomic<int> m_InFlightCount[kBucketCount] = {};
    AtomicStack m_Buckets[kBucketCount];
};
