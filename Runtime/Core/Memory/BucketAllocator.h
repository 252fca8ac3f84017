#pragma once
// Small blocks (up to granularity x bucket count bytes, alignment up to 16) from fixed-size slots
// in 16 KiB pages carved out of a few large blocks. Each size class has a lock-free free list, so
// allocation and release take no lock; only growth does. A slot's size is written at the start of
// its page, so blocks carry no header. Every operation is thread-safe. Failure is a silent null
// (callers fall back to their heaps).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/AtomicStack.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class BucketAllocator : public BaseAllocator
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
    };
    struct LargeBlock
    {
        char* start;
        char* end;
        char* alignedStart;
    };

    bool AddLargeBlock();
    bool AddMoreBuckets(Buckets* bucket);
    void AddBlockToBuckets(Buckets* bucket, char* memory, size_t length);
    bool InLargeBlock(const void* block) const;
    Buckets* BucketOf(const void* block) const;

    uint32_t m_BucketGranularity;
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
};
