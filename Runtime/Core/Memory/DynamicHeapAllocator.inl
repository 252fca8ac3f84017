// Implementation of DynamicHeapAllocator; included by its .cpp (and by tests that instantiate it
// over a fault-injecting low-level allocator).
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/HeapPoisoning.h"
#include "Runtime/Core/Memory/TLSF.h"
#include "Runtime/Core/Memory/MainThreadCheck.h"
#include "Runtime/Core/Threads/Thread.h"

namespace DynamicHeapDetail
{
inline int HighestBit(size_t value) { return 63 - __builtin_clzll(value); }

// The TLSF size class of a request, so that the list is chosen by the size TLSF will search for.
// False on overflow.
inline bool SizeClass(size_t size, int alignment, size_t& result)
{
    const size_t align = size_t(alignment);
    if (size > SIZE_MAX - align)
        return false;
    size_t c = (size + align - 1) & ~(align - 1);
    if (c > 32)
    {
        const size_t granule = size_t(1) << (HighestBit(c) - 5);
        if (c > SIZE_MAX - granule)
            return false;
        c = (c + granule - 1) & ~(granule - 1);
    }
    result = c;
    return true;
}

// A 16-byte aligned request asks TLSF for 8 bytes more than its class at TLSF's own alignment of
// 8. A block's successor starts its size plus 8 bytes after it, so in a pool whose blocks all
// measure 8 more than a multiple of 16 (splits and merges keep that shape) every block is
// 16-byte aligned, and no free gap is cut before it as the aligned search does for every other
// block. A block that comes out unaligned (the pool also served other alignments) is given back
// and the aligned search serves the request. Requests of a quarter of the pool size and more,
// which a gap hardly costs, keep the size of their class.
inline void* PoolAllocate(void* tlsf, int alignment, size_t classSize, bool shaped)
{
    if (alignment == 16 && shaped)
    {
        void* block = tlsf_malloc(tlsf, classSize + 8);
        if (block == nullptr || (reinterpret_cast<uintptr_t>(block) & 15) == 0)
            return block;
        tlsf_free(tlsf, block);
    }
    return tlsf_memalign(tlsf, size_t(alignment), classSize);
}

struct BlockCounts
{
    int* counts;
    int length;
    bool used;
};
inline void NoWalk(void*, size_t, int, void*) {}
}

template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::DynamicHeapAllocator(uint32_t poolIncrementSize, size_t splitLimit, bool useLocking,
                                                    BucketAllocator* bucketAllocator, const char* name)
    : BaseAllocator(name),
      m_BucketAllocator(bucketAllocator),
      m_SplitLimit(splitLimit),
      m_UseLocking(useLocking),
      m_RequestSize(poolIncrementSize)
{
    m_SmallPools.head.prev = m_SmallPools.head.next = &m_SmallPools.head;
    m_LargePools.head.prev = m_LargePools.head.next = &m_LargePools.head;
}

template<class LLAlloc>
DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    HeapLockScope lock(m_Lock);
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        while (!list->IsEmpty())
        {
            PoolElement* pool = list->head.next;
            Unlink(pool);
            tlsf_destroy(pool->tlsfPool);
            LLAlloc::Free(pool->memory, pool->size);
            LLAlloc::Free(pool, sizeof(PoolElement));
        }
    }
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::NeedsQueryLock() const
{
    return m_UseLocking || !MemoryThreads::IsMainThread();
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Unlink(PoolElement* pool)
{
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    pool->prev = pool->next = pool;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::InsertFront(PoolList& list, PoolElement* pool)
{
    pool->prev = &list.head;
    pool->next = list.head.next;
    list.head.next->prev = pool;
    list.head.next = pool;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::MoveToFront(PoolList& list, PoolElement* pool)
{
    ListChange change(*this);
    Unlink(pool);
    InsertFront(list, pool);
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateFromPools(PoolList& list, size_t size, size_t classSize, int alignment)
{
    void* block = nullptr;
    if (size < m_RequestSize && !list.IsEmpty())
        block = DynamicHeapDetail::PoolAllocate(list.head.next->tlsfPool, alignment, classSize, size < m_RequestSize / 4);
    if (block == nullptr && size < m_RequestSize / 4)
    {
        for (PoolElement* pool = list.head.prev; pool != &list.head; pool = pool->prev)
        {
            block = DynamicHeapDetail::PoolAllocate(pool->tlsfPool, alignment, classSize, size < m_RequestSize / 4);
            if (block != nullptr)
            {
                MoveToFront(list, pool);
                break;
            }
        }
        if (block == nullptr && 2 * size < m_RequestSize)
        {
            size_t poolSize = m_RequestSize;
            void* memory = LLAlloc::Malloc(poolSize);
            while (memory == nullptr && poolSize / 2 > 2 * size)
            {
                poolSize /= 2;
                memory = LLAlloc::Malloc(poolSize);
            }
            if (memory != nullptr)
            {
                PoolElement* pool = static_cast<PoolElement*>(LLAlloc::Malloc(sizeof(PoolElement)));
                void* tlsf = pool ? tlsf_create(memory, poolSize) : nullptr;
                if (tlsf == nullptr)
                {
                    if (pool)
                        LLAlloc::Free(pool, sizeof(PoolElement));
                    LLAlloc::Free(memory, poolSize);
                }
                else
                {
                    // Only the pool's own structures are there yet: every block is handed out.
                    PoisonHeapRange(memory, poolSize);
                    m_TotalReservedBytes.fetch_add(poolSize, std::memory_order_relaxed);
                    *pool = PoolElement{pool, pool, tlsf, memory, uint32_t(poolSize), 0};
                    {
                        ListChange change(*this);
                        InsertFront(list, pool);
                    }
                    block = DynamicHeapDetail::PoolAllocate(tlsf, alignment, classSize, size < m_RequestSize / 4);
                }
            }
        }
    }
    if (block == nullptr)
        return nullptr;
    list.head.next->allocationCount++;
    const size_t blockSize = tlsf_block_size(block);
    UnpoisonHeapRange(block, blockSize);
    RegisterAllocationSingleWriter(blockSize, 0);
    return block;
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLarge(size_t size, int alignment)
{
    const size_t rawSize = size + size_t(alignment) + 7;
    char* raw = nullptr;
    const size_t refused = m_RefusedLargeSize.load(std::memory_order_relaxed);
    if (refused != 0 && size >= refused)
    {
        raw = static_cast<char*>(LLAlloc::Malloc(rawSize));
        if (raw == nullptr)
            return nullptr;
        m_RefusedLargeSize.store(0, std::memory_order_relaxed);
    }
    for (int attempt = 1; raw == nullptr && attempt <= 5; ++attempt)
    {
        raw = static_cast<char*>(LLAlloc::Malloc(rawSize));
        if (raw != nullptr)
            break;
        if (attempt == 5)
        {
            printf_console("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                           (unsigned long long)size);
            m_RefusedLargeSize.store(size, std::memory_order_relaxed);
            return nullptr;
        }
        printf_console("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                       attempt, (unsigned long long)size);
        Thread::Sleep(0.05 * attempt);
    }
    LargeAllocations* record = static_cast<LargeAllocations*>(LLAlloc::Malloc(sizeof(LargeAllocations)));
    if (record == nullptr)
    {
        LLAlloc::Free(raw, rawSize);
        return nullptr;
    }
    // Header: (size << 1) | fill flag just before the block; when the start moved, the skipped
    // bytes read 0xAA apart from the 4 bytes before the header, which hold the skip count.
    char* block = reinterpret_cast<char*>((uintptr_t(raw) + 8 + size_t(alignment) - 1) & ~uintptr_t(alignment - 1));
    const size_t skipped = size_t(block - 8 - raw);
    if (skipped != 0)
    {
        memset(raw, 0xAA, skipped);
        *reinterpret_cast<uint32_t*>(block - 12) = uint32_t(skipped);
    }
    *reinterpret_cast<uint64_t*>(block - 8) = (uint64_t(size) << 1) | (skipped != 0 ? 1 : 0);
    *record = LargeAllocations{nullptr, raw, block, rawSize, size};
    {
        ListChange change(*this);
        record->next = m_FirstLargeAllocation;
        m_FirstLargeAllocation = record;
    }
    m_BookKeepingMemoryUsage.fetch_add(rawSize - size, std::memory_order_relaxed);
    RegisterAllocationSingleWriter(size, size);
    return block;
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(size_t size, int alignment)
{
    if (m_BucketAllocator != nullptr && alignment <= 16 && size <= m_BucketAllocator->GetMaxBucketSize())
    {
        if (void* block = m_BucketAllocator->Allocate(size, alignment))
            return block;
    }
    if (alignment < 16)
        alignment = 16;
    size_t classSize = 0;
    if (!DynamicHeapDetail::SizeClass(size, alignment, classSize))
    {
        DebugStringToFile("Size overflow in allocator.", 0, "", __LINE__, kLogModeFailedCheck);
        return nullptr;
    }
    Lock();
    void* block = AllocateFromPools(GetPoolList(classSize), size, classSize, alignment);
    if (block == nullptr)
        block = AllocateLarge(size, alignment);
    Unlock();
    return block;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReleasePool(PoolElement* pool)
{
    {
        ListChange change(*this);
        Unlink(pool);
        if (m_LastFoundPool.load(std::memory_order_relaxed) == pool)
            m_LastFoundPool.store(nullptr, std::memory_order_relaxed);
    }
    tlsf_destroy(pool->tlsfPool);
    m_TotalReservedBytes.fetch_sub(pool->size, std::memory_order_relaxed);
    LLAlloc::Free(pool->memory, pool->size);
    LLAlloc::Free(pool, sizeof(PoolElement));
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::TryDeallocate(void* block)
{
    if (block == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(block))
        return true;
    Lock();
    if (PoolElement* pool = FindPoolFromPtr(block))
    {
        const size_t blockSize = tlsf_block_size(block);
        RegisterDeallocationSingleWriter(blockSize, 0);
        pool->allocationCount--;
        PoisonHeapRange(block, blockSize);
        tlsf_free(pool->tlsfPool, block);
        if (pool->allocationCount == 0)
            ReleasePool(pool);
        Unlock();
        return true;
    }
    LargeAllocations* previous = nullptr;
    LargeAllocations* record = m_FirstLargeAllocation;
    while (record != nullptr && record->returnedBlock != block)
    {
        previous = record;
        record = record->next;
    }
    if (record == nullptr)
    {
        Unlock();
        return false;
    }
    m_BookKeepingMemoryUsage.fetch_sub(record->size - record->requestedSize, std::memory_order_relaxed);
    RegisterDeallocationSingleWriter(record->requestedSize, record->requestedSize);
    {
        ListChange change(*this);
        (previous ? previous->next : m_FirstLargeAllocation) = record->next;
    }
    LLAlloc::Free(record->allocation, record->size);
    LLAlloc::Free(record, sizeof(LargeAllocations));
    Unlock();
    return true;
}

template<class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Deallocate(void* block)
{
    TryDeallocate(block);
}

template<class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    if (m_BucketAllocator != nullptr)
    {
        const size_t bucketSize = m_BucketAllocator->GetPtrSize(block);
        if (bucketSize != 0)
        {
            if (alignment <= 16 && size <= m_BucketAllocator->GetMaxBucketSize())
            {
                if (void* moved = m_BucketAllocator->Reallocate(block, size, alignment))
                    return moved;
            }
            void* moved = Allocate(size, alignment);
            if (moved == nullptr)
                return nullptr;
            memcpy(moved, block, bucketSize < size ? bucketSize : size);
            m_BucketAllocator->Deallocate(block);
            return moved;
        }
    }
    if (alignment < 16)
        alignment = 16;
    Lock();
    size_t oldSize = 0;
    if (PoolElement* pool = FindPoolFromPtr(block))
    {
        oldSize = tlsf_block_size(block);
        // In the shape PoolAllocate gives 16-byte aligned blocks.
        const size_t aligned = ((size + size_t(alignment) - 1) & ~size_t(alignment - 1)) +
                               (alignment == 16 && size < m_RequestSize / 4 ? 8 : 0);
        if (void* resized = tlsf_realloc_align(pool->tlsfPool, block, size_t(alignment), aligned))
        {
            // In place the block's size changed; moved, the old block is free space now.
            PoisonHeapRange(block, oldSize);
            UnpoisonHeapRange(resized, tlsf_block_size(resized));
            // New size first, so the peak sees both for a moment, as a move would.
            RegisterAllocationSingleWriter(tlsf_block_size(resized), 0);
            RegisterDeallocationSingleWriter(oldSize, 0);
            Unlock();
            return resized;
        }
    }
    else
    {
        oldSize = size_t(*reinterpret_cast<const uint64_t*>(static_cast<char*>(block) - 8) >> 1);
    }
    void* moved = Allocate(size, alignment);
    if (moved != nullptr)
    {
        memcpy(moved, block, oldSize < size ? oldSize : size);
        Deallocate(block);
    }
    Unlock();
    return moved;
}

template<class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolElement* DynamicHeapAllocator<LLAlloc>::FindPoolFromPtr(const void* block) const
{
    // Pools never overlap, so the order of the search does not change what it finds: the pool
    // of the last lookup and the two active pools, which served the latest requests, are asked
    // first.
    PoolElement* last = m_LastFoundPool.load(std::memory_order_relaxed);
    if (last != nullptr && last->Contains(block))
        return last;
    PoolElement* found = nullptr;
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        PoolElement* active = list->head.next;
        if (active != &list->head && active->Contains(block))
            return active;
    }
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolElement* pool = list->head.next->next; found == nullptr && pool != &list->head; pool = pool->next)
        {
            if (pool->Contains(block))
                found = pool;
        }
    }
    if (found != nullptr)
        m_LastFoundPool.store(found, std::memory_order_relaxed);
    return found;
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::Contains(const void* block) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(block))
        return true;
    const bool lock = NeedsQueryLock();
    if (lock)
        m_Lock.Lock();
    bool found = FindPoolFromPtr(block) != nullptr;
    for (LargeAllocations* record = m_FirstLargeAllocation; !found && record != nullptr; record = record->next)
        found = record->returnedBlock == block;
    if (lock)
        m_Lock.Unlock();
    return found;
}

template<class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetPtrSize(const void* block) const
{
    if (m_BucketAllocator != nullptr)
    {
        if (const size_t size = m_BucketAllocator->GetPtrSize(block))
            return size;
    }
    const bool lock = NeedsQueryLock();
    if (lock)
        m_Lock.Lock();
    const size_t size = FindPoolFromPtr(block) != nullptr
                            ? tlsf_block_size(block)
                            : size_t(*reinterpret_cast<const uint64_t*>(static_cast<const char*>(block) - 8) >> 1);
    if (lock)
        m_Lock.Unlock();
    return size;
}

template<class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::CheckIntegrity()
{
    HeapLockScope lock(m_Lock);
    bool intact = true;
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolElement* pool = list->head.next; pool != &list->head; pool = pool->next)
        {
            if (tlsf_check_heap(pool->tlsfPool) != 0)
                intact = false;
            else
                tlsf_walk_heap(pool->tlsfPool, DynamicHeapDetail::NoWalk, nullptr);
        }
    }
    return intact;
}

template<class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetPoolCount(bool large) const
{
    HeapLockScope lock(m_Lock);
    const PoolList& list = large ? m_LargePools : m_SmallPools;
    int count = 0;
    for (PoolElement* pool = list.head.next; pool != &list.head; pool = pool->next)
        ++count;
    return count;
}

template<class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetLargeAllocationCount() const
{
    HeapLockScope lock(m_Lock);
    int count = 0;
    for (LargeAllocations* record = m_FirstLargeAllocation; record != nullptr; record = record->next)
        ++count;
    return count;
}
