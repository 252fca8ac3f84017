#include "Runtime/Core/Memory/BucketAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

BucketAllocator::BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize,
                                 int maxLargeBlocks)
    : BaseAllocator(name),
      m_BucketGranularity(uint32_t(granularity)),
      m_BucketGranularityBits(uint32_t(__builtin_ctzll(granularity))),
      m_MaxBucketSize(uint32_t(granularity * bucketCount)),
      m_LargeBlockSize(uint32_t(largeBlockSize)),
      m_MaxLargeBlocks(maxLargeBlocks < kMaxLargeBlocks ? maxLargeBlocks : int(kMaxLargeBlocks)),
      m_BucketCount(bucketCount)
{
    m_Buckets = static_cast<Buckets**>(
        malloc_internal(sizeof(Buckets*) * bucketCount, 16, kMemDynamicArray, kAllocateOptionMayFail, __FILE__, __LINE__));
    bool usable = m_Buckets != nullptr;
    for (int j = 0; usable && j < bucketCount; ++j)
    {
        void* memory = malloc_internal(sizeof(Buckets), 16, kMemDefault, kAllocateOptionMayFail, __FILE__, __LINE__);
        m_Buckets[j] = memory ? new (memory) Buckets() : nullptr;
        if (m_Buckets[j] == nullptr)
        {
            m_BucketCount = j;
            usable = false;
            break;
        }
        m_Buckets[j]->bucketSize = uint32_t(granularity * (j + 1));
        m_Buckets[j]->realBucketSize = uint32_t(GetRealBucketSize(granularity * (j + 1)));
    }
    if (usable)
    {
        m_LargeBlocks = static_cast<LargeBlock*>(malloc_internal(sizeof(LargeBlock) * m_MaxLargeBlocks, 16, kMemDefault,
                                                                 kAllocateOptionMayFail, __FILE__, __LINE__));
        usable = m_LargeBlocks != nullptr && AddLargeBlock();
    }
    if (!usable)
    {
        // Every request then gives null and the callers use their heaps.
        for (int j = 0; j < m_BucketCount; ++j)
            m_Buckets[j]->canGrow.store(0, std::memory_order_relaxed);
        if (m_Buckets == nullptr)
            m_BucketCount = 0;
    }
}

BucketAllocator::~BucketAllocator()
{
    for (int j = 0; j < m_BucketCount; ++j)
    {
        m_Buckets[j]->~Buckets();
        free_alloc_internal(m_Buckets[j], kMemDefault);
    }
    const int count = m_LargeBlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        MemoryManager::LowLevelFree(m_LargeBlocks[i].start);
    free_alloc_internal(m_LargeBlocks, kMemDefault);
    free_alloc_internal(m_Buckets, kMemDynamicArray);
}

bool BucketAllocator::AddLargeBlock()
{
    const int count = m_LargeBlockCount.load(std::memory_order_acquire);
    if (count >= m_MaxLargeBlocks)
        return false;
    char* start = static_cast<char*>(MemoryManager::LowLevelAllocate(m_LargeBlockSize));
    if (start == nullptr)
        return false;
    LargeBlock& block = m_LargeBlocks[count];
    block.start = start;
    block.end = start + m_LargeBlockSize;
    block.alignedStart = reinterpret_cast<char*>((uintptr_t(start) + kPageSize - 1) & ~uintptr_t(kPageSize - 1));
    uint32_t cursor = m_PageCursor.load(std::memory_order_relaxed);
    while (!m_PageCursor.compare_exchange_weak(cursor, uint32_t(count) | kPageSize, std::memory_order_acq_rel))
    {
    }
    // The record is complete before the count makes it visible to the range tests.
    m_LargeBlockCount.fetch_add(1, std::memory_order_release);
    return true;
}

void BucketAllocator::AddBlockToBuckets(Buckets* bucket, char* memory, size_t length)
{
    const size_t stride = bucket->realBucketSize;
    const size_t slots = length / stride;
    if (slots == 0)
        return;
    // Chain the slots in address order and publish them with one push.
    AtomicNode* first = reinterpret_cast<AtomicNode*>(memory);
    AtomicNode* last = first;
    for (size_t i = 1; i < slots; ++i)
    {
        AtomicNode* node = reinterpret_cast<AtomicNode*>(memory + i * stride);
        last->SetNext(node);
        last = node;
    }
    bucket->freeList.PushAll(first, last);
}

bool BucketAllocator::AddMoreBuckets(Buckets* bucket)
{
    const uint32_t cursor = m_PageCursor.fetch_add(kPageSize, std::memory_order_acq_rel) + kPageSize;
    if (cursor < m_LargeBlockSize)
    {
        char* page = m_LargeBlocks[cursor & 255].alignedStart + ((cursor - kPageSize) & ~uint32_t(255));
        bucket->pageCount.fetch_add(1, std::memory_order_relaxed);
        *reinterpret_cast<uint32_t*>(page) = bucket->bucketSize;
        AddBlockToBuckets(bucket, page + kPageHeaderSize, kPageSize - kPageHeaderSize);
        return true;
    }
    AutoLock lock(m_NewLargeBlockMutex);
    if ((m_PageCursor.load(std::memory_order_acquire) & 255) != (cursor & 255))
        return true; // another thread added a block meanwhile
    if (AddLargeBlock())
        return true;
    int expected = 1;
    bucket->canGrow.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
    return false;
}

void* BucketAllocator::Allocate(size_t size, int alignment)
{
    if (alignment > 16 || size > m_MaxBucketSize || m_BucketCount == 0)
        return nullptr;
    Buckets* bucket = m_Buckets[GetBucketIndex(size)];
    AtomicNode* slot = bucket->freeList.Pop();
    while (slot == nullptr)
    {
        if (bucket->canGrow.load(std::memory_order_relaxed) == 0)
            return nullptr;
        const int generation = bucket->pageCount.load(std::memory_order_acquire);
        bucket->growMutex.Lock();
        if (bucket->pageCount.load(std::memory_order_acquire) == generation && !AddMoreBuckets(bucket))
        {
            bucket->growMutex.Unlock();
            return nullptr;
        }
        bucket->growMutex.Unlock();
        slot = bucket->freeList.Pop();
    }
    const int used = bucket->usedCount.fetch_add(1, std::memory_order_relaxed) + 1;
    int peak = bucket->peakUsedCount.load(std::memory_order_relaxed);
    while (peak < used && !bucket->peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
    return slot;
}

BucketAllocator::Buckets* BucketAllocator::BucketOf(const void* block) const
{
    const uint32_t size = *reinterpret_cast<const uint32_t*>(uintptr_t(block) & ~uintptr_t(kPageSize - 1));
    return m_Buckets[GetBucketIndex(size)];
}

void BucketAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    Buckets* bucket = BucketOf(block);
    bucket->freeList.Push(static_cast<AtomicNode*>(block));
    bucket->usedCount.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::InLargeBlock(const void* block) const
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

bool BucketAllocator::TryDeallocate(void* block)
{
    if (!InLargeBlock(block))
        return false;
    Deallocate(block);
    return true;
}

bool BucketAllocator::Contains(const void* block) const
{
    return InLargeBlock(block);
}

size_t BucketAllocator::GetPtrSize(const void* block) const
{
    if (!InLargeBlock(block))
        return 0;
    return *reinterpret_cast<const uint32_t*>(uintptr_t(block) & ~uintptr_t(kPageSize - 1));
}

void* BucketAllocator::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    const size_t oldSize = GetPtrSize(block);
    if (oldSize >= size)
        return block;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, oldSize);
    Deallocate(block);
    return moved;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (int j = 0; j < m_BucketCount; ++j)
        total += size_t(m_Buckets[j]->bucketSize) * size_t(m_Buckets[j]->usedCount.load(std::memory_order_relaxed));
    return total;
}

size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (int j = 0; j < m_BucketCount; ++j)
        total += size_t(m_Buckets[j]->bucketSize) * size_t(m_Buckets[j]->peakUsedCount.load(std::memory_order_relaxed));
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return size_t(m_LargeBlockSize) * size_t(m_LargeBlockCount.load(std::memory_order_acquire));
}
