#pragma once
// The general-purpose heap: pools obtained from the system on demand, each managed by TLSF, and
// requests too large for a pool served directly by the system. Pools go back as soon as they hold
// no block. Requests below the split size use the small pool list, the rest the large list, so
// small blocks do not fragment the pools that large ones use.
//
// Built with locking, any thread may use the heap. Built without, only the main thread allocates,
// resizes and frees; other threads may still ask Contains and GetPtrSize (they lock).
// LLAlloc supplies Malloc(size), Realloc(block, size, oldSize) and Free(block, size).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/HeapLock.h"

class BucketAllocator;

template<class LLAlloc>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(uint32_t poolIncrementSize, size_t splitLimit, bool useLocking, BucketAllocator* bucketAllocator,
                         const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;
    // False when any pool fails the TLSF consistency walk.
    bool CheckIntegrity() override;

    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        void* tlsfPool;
        void* memory;
        uint32_t size;
        uint32_t allocationCount;
        bool Contains(const void* block) const
        {
            return block >= memory && static_cast<const char*>(block) < static_cast<const char*>(memory) + size;
        }
    };
    // Pool-count queries for tests and reports.
    int GetPoolCount(bool large) const;
    int GetLargeAllocationCount() const;

private:
    struct PoolList
    {
        PoolElement head; // sentinel of a circular list; head.next is the active pool
        bool IsEmpty() const { return head.next == &head; }
    };
    struct LargeAllocations
    {
        LargeAllocations* next;
        char* allocation;
        void* returnedBlock;
        size_t size;
        size_t requestedSize;
    };

    PoolList& GetPoolList(size_t size) { return size < m_SplitLimit ? m_SmallPools : m_LargePools; }
    PoolElement* FindPoolFromPtr(const void* block) const;
    void* AllocateFromPools(PoolList& list, size_t size, size_t classSize, int alignment);
    void* AllocateLarge(size_t size, int alignment);
    void MoveToFront(PoolList& list, PoolElement* pool);
    void Unlink(PoolElement* pool);
    void InsertFront(PoolList& list, PoolElement* pool);
    void ReleasePool(PoolElement* pool);
    void Lock() const
    {
        if (m_UseLocking)
            m_Lock.Lock();
    }
    void Unlock() const
    {
        if (m_UseLocking)
            m_Lock.Unlock();
    }
    // Guards a change of the pool or large-allocation lists. A heap with locking holds its lock
    // for the whole operation already; one without takes it here, for other threads' queries.
    class ListChange
    {
    public:
        explicit ListChange(const DynamicHeapAllocator& heap) : m_Heap(heap)
        {
            if (!m_Heap.m_UseLocking)
                m_Heap.m_Lock.Lock();
        }
        ~ListChange()
        {
            if (!m_Heap.m_UseLocking)
                m_Heap.m_Lock.Unlock();
        }
        ListChange(const ListChange&) = delete;
        ListChange& operator=(const ListChange&) = delete;

    private:
        const DynamicHeapAllocator& m_Heap;
    };
    bool NeedsQueryLock() const;

    BucketAllocator* m_BucketAllocator;
    size_t m_SplitLimit;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    mutable HeapLock m_Lock;
    bool m_UseLocking;
    uint32_t m_RequestSize;
    LargeAllocations* m_FirstLargeAllocation = nullptr;
    // The pool that held the last block looked up (blocks are mostly freed near the last one).
    // Cleared under the lock before a pool goes, so a lookup never follows it into freed memory.
    mutable std::atomic<PoolElement*> m_LastFoundPool{nullptr};
    // The smallest direct allocation the system refused after all its probes: a request at least as
    // large is tried once, quietly and without the probes' waits, until one of that size is had
    // again (a caller that asks again every frame would otherwise stall and log every frame).
    std::atomic<size_t> m_RefusedLargeSize{0};
};

extern template class DynamicHeapAllocator<LowLevelAllocator>;
