#pragma once
// Small blocks (up to granularity x bucket count bytes, alignment up to 16) from fixed-size slots
// in 16 KiB pages carved out of a few large blocks. Each size class has a lock-free free list, so
// allocation and release take no lock; only growth does. A slot's size is written at the start of
// its page, so blocks carry no header. Every operation is thread-safe. Failure is a silent null
// (callers fall back to their heaps).
//
// With EnableThreadCaches each thread keeps a few free slots per size class of its own, so most
// requests touch no shared cache line: a thread refills its cache with one swap of a shared list
// and hands surplus slots back in one push. A thread's cache returns to the shared lists at
// ThreadCleanup or when the thread ends. One thread-local cache exists per thread, so only one
// allocator (the memory manager's) should enable them; threads that already cache for another
// allocator use the shared lists directly. The allocated size excludes cached slots; the peak
// counts them (an upper bound).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/AtomicStack.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/HeapPoisoning.h"
#include "Runtime/Core/Threads/Mutex.h"

class BucketAllocator;

// One thread's free slots for one bucket allocator. Only its thread touches the lists; the counts
// are atomics so that statistics may read them from other threads.
struct BucketThreadCache
{
    enum
    {
        kMaxBuckets = 16,
        kRefillCount = 16, // slots taken from the shared list at once
        kMaxCached = 32,   // a free past this hands all but kRefillCount back
    };
    const BucketAllocator* owner; // relaxed atomic access
    AtomicNode* heads[kMaxBuckets];
    uint32_t counts[kMaxBuckets]; // relaxed atomic access

    const BucketAllocator* Owner() const { return __atomic_load_n(&owner, __ATOMIC_RELAXED); }
    uint32_t Count(int index) const { return __atomic_load_n(&counts[index], __ATOMIC_RELAXED); }
    void SetCount(int index, uint32_t value) { __atomic_store_n(&counts[index], value, __ATOMIC_RELAXED); }
};

namespace BucketDetail
{
// The value of owner once the thread's cache has been handed back at its end.
extern const BucketAllocator* const kThreadEnded;
extern __thread BucketThreadCache t_Cache __attribute__((tls_model("initial-exec")));
} // namespace BucketDetail

class BucketAllocator final : public BaseAllocator
{
public:
    enum
    {
        kPageSize = 16384,
        kPageHeaderSize = 16,
        kMaxLargeBlocks = 255 // the cursor keeps the block index in 8 bits
    };

    // granularity: a power of two; largeBlockSize: bytes per system block; maxLargeBlocks: at most
    // kMaxLargeBlocks.
    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize, int maxLargeBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    // The slot size for a bucket block, 0 for any other address.
    size_t GetPtrSize(const void* block) const override;
    // Hands the calling thread's cached slots back to the shared lists.
    void ThreadCleanup() override;

    // Call before other threads use the allocator; at most kMaxBuckets buckets are cached. The
    // allocator must outlive the threads that use it, or be destroyed only after they ended or
    // called ThreadCleanup.
    void EnableThreadCaches();
    bool HasThreadCaches() const { return m_ThreadCaches; }

    // Fast forms for callers that already know the request fits (size <= GetMaxBucketSize(),
    // alignment <= 16) or that the block may be this allocator's.
    void* AllocateSmall(size_t size)
    {
        if (void* slot = AllocateCached(size))
            return slot;
        return AllocateSlow(GetBucketIndex(size));
    }
    bool TryDeallocateSmall(void* block)
    {
        if (!InLargeBlock(block))
            return false;
        DeallocateSlot(block);
        return true;
    }
    // The calling thread's cache alone, with no call: null when the cache has no slot of that size
    // (AllocateSmall then refills it).
    void* AllocateCached(size_t size)
    {
        const int index = GetBucketIndex(size);
        BucketThreadCache& cache = BucketDetail::t_Cache;
        if (cache.Owner() != this)
            return nullptr;
        AtomicNode* slot = cache.heads[index];
        if (slot != nullptr)
        {
            cache.heads[index] = __atomic_load_n(&slot->_next, __ATOMIC_RELAXED);
            cache.SetCount(index, cache.Count(index) - 1);
            UnpoisonSlot(slot, index);
        }
        return slot;
    }
    // Whether the address lies in one of the large blocks that the slots are cut from.
    bool IsBucketBlock(const void* block) const { return InLargeBlock(block); }
    // For a bucket block: true when it went into the calling thread's cache, false when the cache
    // cannot take it (TryDeallocateSmall then serves it).
    bool DeallocateCached(void* block)
    {
        const int index = BucketIndexOf(block);
        BucketThreadCache& cache = BucketDetail::t_Cache;
        const uint32_t count = cache.Count(index);
        if (cache.Owner() != this || count >= BucketThreadCache::kMaxCached)
            return false;
        PoisonSlot(block, index);
        AtomicNode* node = static_cast<AtomicNode*>(block);
        __atomic_store_n(&node->_next, cache.heads[index], __ATOMIC_RELAXED);
        cache.heads[index] = node;
        cache.SetCount(index, count + 1);
        return true;
    }

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override { return 0; }
    int GetNumberOfAllocations() const override { return 0; }

    size_t GetMaxBucketSize() const { return m_MaxBucketSize; }
    int GetBucketIndex(size_t size) const { return size == 0 ? 0 : int((size - 1) >> m_BucketGranularityBits); }
    static size_t GetRealBucketSize(size_t size) { return (size + 15) & ~size_t(15); }
    int GetLargeBlockCount() const { return m_LargeBlockCount.load(std::memory_order_acquire); }
    // Pages handed to one bucket, and whether it may still grow.
    int GetBucketPageCount(int bucket) const { return m_Buckets[bucket]->pageCount.load(std::memory_order_relaxed); }
    bool GetBucketCanGrow(int bucket) const { return m_Buckets[bucket]->canGrow.load(std::memory_order_relaxed) != 0; }

private:
    struct alignas(16) Buckets
    {
        AtomicStack freeList;
        std::atomic<int> usedCount{0};
        std::atomic<int> pageCount{0};
        std::atomic<int> peakUsedCount{0};
        std::atomic<int> canGrow{1};
        uint32_t bucketSize = 0;
        uint32_t realBucketSize = 0;
        Mutex growMutex;
        // Serialises the pops of the free list (pushes stay lock-free). A pop reads the links of
        // the slots it passes; were another thread popping too, one of those slots could already
        // be in its new holder's hands and being written.
        Mutex popMutex;
    };
    struct LargeBlock
    {
        char* start;
        char* end;
        char* alignedStart;
    };

    void* AllocateSlow(int index);
    void* AllocateShared(int index);
    static AtomicNode* PopShared(Buckets* bucket);
    void DeallocateSlot(void* block)
    {
        const int index = BucketIndexOf(block);
        PoisonSlot(block, index);
        BucketThreadCache& cache = BucketDetail::t_Cache;
        if (cache.Owner() == this)
        {
            const uint32_t count = cache.Count(index);
            if (count < BucketThreadCache::kMaxCached)
            {
                AtomicNode* node = static_cast<AtomicNode*>(block);
                __atomic_store_n(&node->_next, cache.heads[index], __ATOMIC_RELAXED);
                cache.heads[index] = node;
                cache.SetCount(index, count + 1);
                return;
            }
        }
        DeallocateSlow(block, index);
    }
    void DeallocateSlow(void* block, int index);
    bool ClaimThreadCache();
    void FlushThreadCache(BucketThreadCache& cache, int index, uint32_t keep);
    int BucketIndexOf(const void* block) const
    {
        return GetBucketIndex(*reinterpret_cast<const uint32_t*>(uintptr_t(block) & ~uintptr_t(kPageSize - 1)));
    }
    bool IsSlotAddress(const void* address) const;
    // A free slot keeps only its link word addressable: the free lists and the caches read it.
    void PoisonSlot(void* slot, int index) const
    {
        PoisonHeapRange(static_cast<char*>(slot) + sizeof(AtomicNode*),
                        GetRealBucketSize(size_t(index + 1) << m_BucketGranularityBits) - sizeof(AtomicNode*));
    }
    void UnpoisonSlot(void* slot, int index) const
    {
        UnpoisonHeapRange(slot, size_t(index + 1) << m_BucketGranularityBits);
    }
    bool InLargeBlock(const void* block) const
    {
        const int count = m_LargeBlockCount.load(std::memory_order_acquire);
        const char* address = static_cast<const char*>(block);
        for (int i = 0; i < count; ++i)
        {
            if (address >= m_LargeBlocks[i].start && address < m_LargeBlocks[i].end)
                return true;
        }
        return false;
    }
    bool AddLargeBlock();
    bool AddMoreBuckets(Buckets* bucket);
    bool GrowBucket(Buckets* bucket);
    void AddBlockToBuckets(Buckets* bucket, char* memory, size_t length);

    [[maybe_unused]] uint32_t m_BucketGranularity;
    uint32_t m_BucketGranularityBits;
    uint32_t m_MaxBucketSize;
    uint32_t m_LargeBlockSize;
    LargeBlock* m_LargeBlocks = nullptr;
    std::atomic<int> m_LargeBlockCount{0};
    std::atomic<uint32_t> m_PageCursor{0};
    int m_MaxLargeBlocks;
    int m_BucketCount;
    Buckets** m_Buckets = nullptr;
    Mutex m_NewLargeBlockMutex;
    bool m_ThreadCaches = false;
};
