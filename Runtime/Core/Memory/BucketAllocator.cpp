/*
 * Serves small requests from buckets of equal-sized slots, cut from pages inside large blocks. An
 * allocation draws on the thread's own cache or on the bucket's shared list; when that list is
 * empty, the bucket takes a page at the shared page cursor, and a new large block is fetched when
 * the current one is used up. Freed slots return to a cache or a shared list, while large blocks
 * are released by the destructor. usedCount counts slots that have left the shared list, including
 * those waiting in thread caches, so the statistics subtract the cached ones.
 */
#include "Runtime/Core/Memory/BucketAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace BucketDetail
{
namespace
{
// Its address serves as an owner value that no allocator can have; it is compared and not
// dereferenced.
const char s_ThreadEndedMarker = 0;
}
const BucketAllocator* const kThreadEnded = reinterpret_cast<const BucketAllocator*>(&s_ThreadEndedMarker);
// The initial-exec model reaches the cache at a fixed offset from the thread pointer, without a
// lookup call.
__thread BucketThreadCache t_Cache __attribute__((tls_model("initial-exec")));
}

namespace
{
using BucketDetail::t_Cache;

// Every thread's cache that is claimed by an allocator, for the statistics and for the
// allocator's destruction. Guarded by s_CacheTableLock; empty entries are null.
constexpr int kMaxThreadCaches = 256;
Mutex s_CacheTableLock;
BucketThreadCache* s_ThreadCaches[kMaxThreadCaches];

// Hands the thread's slots back when the thread ends. Touched once per thread, when its cache is
// claimed, so that the fast paths read only the plain thread-local cache.
struct ThreadCacheReleaser
{
    // Writing this field is what matters: the first use of a thread_local object constructs it and
    // registers its destructor for the end of the thread.
    bool armed = false;
    ~ThreadCacheReleaser()
    {
        const BucketAllocator* owner = t_Cache.Owner();
        // An allocator destroyed earlier has reset the owner to null, so this does not call into a
        // dead one.
        if (owner != nullptr && owner != BucketDetail::kThreadEnded)
            const_cast<BucketAllocator*>(owner)->ThreadCleanup();
        // Later frees on this thread (other thread-local destructors) use the shared lists.
        __atomic_store_n(&t_Cache.owner, BucketDetail::kThreadEnded, __ATOMIC_RELAXED);
    }
};
thread_local ThreadCacheReleaser t_Releaser;
}

// granularity must be a power of two, because its bit count stands in for it. Bucket j holds slots
// of granularity * (j + 1) bytes: with granularity 16 and 8 buckets the sizes run from 16 to 128.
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
            // Counts just the buckets already made, so that the destructor does not touch the
            // rest.
            m_BucketCount = j;
            usable = false;
            break;
        }
        // bucketSize is the size reported to callers; realBucketSize is the distance from one slot
        // to the next.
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
        // No request may name a bucket that was never made.
        m_MaxBucketSize = uint32_t(granularity * m_BucketCount);
    }
}

// This clears the caches of other threads without their cooperation, so no thread may be using the
// allocator meanwhile.
BucketAllocator::~BucketAllocator()
{
    if (m_ThreadCaches)
    {
        // Threads that still cache for this allocator forget its slots (their memory goes now).
        AutoLock lock(s_CacheTableLock);
        for (BucketThreadCache*& cache : s_ThreadCaches)
        {
            if (cache != nullptr && cache->Owner() == this)
            {
                for (int j = 0; j < BucketThreadCache::kMaxBuckets; ++j)
                {
                    cache->heads[j] = nullptr;
                    cache->SetCount(j, 0);
                }
                // With no owner, the thread can later claim its cache for another allocator.
                __atomic_store_n(&cache->owner, nullptr, __ATOMIC_RELAXED);
                cache = nullptr;
            }
        }
    }
    for (int j = 0; j < m_BucketCount; ++j)
    {
        // The buckets were built with placement new, so they are destroyed by hand before their
        // memory is freed.
        m_Buckets[j]->~Buckets();
        free_alloc_internal(m_Buckets[j], kMemDefault);
    }
    const int count = m_LargeBlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        MemoryManager::LowLevelFree(m_LargeBlocks[i].start);
    free_alloc_internal(m_LargeBlocks, kMemDefault);
    free_alloc_internal(m_Buckets, kMemDynamicArray);
}

// Runs in the constructor or under m_NewLargeBlockMutex, so count cannot change between reading it
// and filling the record.
bool BucketAllocator::AddLargeBlock()
{
    const int count = m_LargeBlockCount.load(std::memory_order_acquire);
    if (count >= m_MaxLargeBlocks)
        return false;
    char* start = static_cast<char*>(MemoryManager::LowLevelAllocate(m_LargeBlockSize));
    if (start == nullptr)
        return false;
    // Unused until pages are cut from it.
    PoisonHeapRange(start, m_LargeBlockSize);
    LargeBlock& block = m_LargeBlocks[count];
    block.start = start;
    block.end = start + m_LargeBlockSize;
    // Pages must start at multiples of kPageSize, because GetPtrSize finds a page's header by
    // masking the slot address.
    block.alignedStart = reinterpret_cast<char*>((uintptr_t(start) + kPageSize - 1) & ~uintptr_t(kPageSize - 1));
    // The cursor packs the block's index into its low 8 bits and a page offset above them; block 2
    // starts at kPageSize | 2. It is set after the record is filled, because another thread may
    // use the index at once. The loop retries because threads that ran past the old block still
    // add to the cursor.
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
    // The remainder stays unused: 1000 bytes with a stride of 48 give 20 slots and leave 40 bytes.
    const size_t slots = length / stride;
    if (slots == 0)
        return;
    // Chain the slots in address order and publish them with one push.
    AtomicNode* first = reinterpret_cast<AtomicNode*>(memory);
    // The link of a free slot has to be accessible; the rest of the slot stays poisoned until it
    // is handed out.
    UnpoisonHeapRange(first, sizeof(AtomicNode*));
    AtomicNode* last = first;
    for (size_t i = 1; i < slots; ++i)
    {
        AtomicNode* node = reinterpret_cast<AtomicNode*>(memory + i * stride);
        UnpoisonHeapRange(node, sizeof(AtomicNode*));
        last->SetNext(node);
        last = node;
    }
    bucket->freeList.PushAll(first, last);
}

// True means that trying the list again is worthwhile, not that slots were added: after fetching a
// large block it returns without cutting a page, and the caller's next round does that.
bool BucketAllocator::AddMoreBuckets(Buckets* bucket)
{
    // One atomic add reserves a whole page, so buckets growing at the same time get different
    // pages. It leaves the index in the low 8 bits alone.
    const uint32_t cursor = m_PageCursor.fetch_add(kPageSize, std::memory_order_acq_rel) + kPageSize;
    if (cursor < m_LargeBlockSize)
    {
        // The low byte picks the block; the rest, less the page just added, is the offset of the
        // reserved page.
        char* page = m_LargeBlocks[cursor & 255].alignedStart + ((cursor - kPageSize) & ~uint32_t(255));
        bucket->pageCount.fetch_add(1, std::memory_order_relaxed);
        // The header holds the slot size for the whole page, and GetPtrSize reads it from there.
        UnpoisonHeapRange(page, kPageHeaderSize);
        *reinterpret_cast<uint32_t*>(page) = bucket->bucketSize;
        AddBlockToBuckets(bucket, page + kPageHeaderSize, kPageSize - kPageHeaderSize);
        return true;
    }
    AutoLock lock(m_NewLargeBlockMutex);
    // A different index in the cursor means the block this thread ran out of has already been
    // replaced.
    if ((m_PageCursor.load(std::memory_order_acquire) & 255) != (cursor & 255))
        return true; // another thread added a block meanwhile
    if (AddLargeBlock())
        return true;
    // With canGrow at 0, later requests that find the list empty give up without taking the grow
    // lock.
    int expected = 1;
    bucket->canGrow.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
    return false;
}

void BucketAllocator::EnableThreadCaches()
{
    // The caches have fixed arrays indexed by bucket, so they stay off when there are more buckets
    // than entries.
    m_ThreadCaches = m_BucketCount > 0 && m_BucketCount <= BucketThreadCache::kMaxBuckets;
}

bool BucketAllocator::ClaimThreadCache()
{
    // A thread has one cache, which serves one allocator at a time. If another allocator owns it
    // or the thread is ending, the owner is not null and the claim fails.
    const BucketAllocator* owner = t_Cache.Owner();
    if (!m_ThreadCaches || owner != nullptr)
        return owner == this;
    AutoLock lock(s_CacheTableLock);
    for (BucketThreadCache*& entry : s_ThreadCaches)
    {
        if (entry == nullptr)
        {
            entry = &t_Cache;
            t_Releaser.armed = true; // registers the hand-back at thread end
            __atomic_store_n(&t_Cache.owner, this, __ATOMIC_RELAXED);
            return true;
        }
    }
    return false; // every entry is taken: this thread uses the shared lists
}

// Keeps the newest slots at the head and returns the older ones in one push. With count 5 and keep
// 2, kept is node 2, first is node 3 and last is node 5, so three slots go back. It must run on
// the thread that owns the cache, as the list has no lock.
void BucketAllocator::FlushThreadCache(BucketThreadCache& cache, int index, uint32_t keep)
{
    uint32_t count = cache.Count(index);
    if (count <= keep)
        return;
    AtomicNode* kept = nullptr;
    AtomicNode* first = cache.heads[index];
    for (uint32_t i = 0; i < keep; ++i)
    {
        kept = first;
        first = __atomic_load_n(&first->_next, __ATOMIC_RELAXED);
    }
    AtomicNode* last = first;
    for (uint32_t i = keep + 1; i < count; ++i)
        last = __atomic_load_n(&last->_next, __ATOMIC_RELAXED);
    // Without this cut the cache would still lead into slots that other threads may soon own.
    if (kept != nullptr)
        __atomic_store_n(&kept->_next, nullptr, __ATOMIC_RELAXED);
    else
        cache.heads[index] = nullptr;
    Buckets* bucket = m_Buckets[index];
    bucket->freeList.PushAll(first, last);
    cache.SetCount(index, keep);
    bucket->usedCount.fetch_sub(int(count - keep), std::memory_order_relaxed);
}

void BucketAllocator::ThreadCleanup()
{
    if (!m_ThreadCaches || t_Cache.Owner() != this)
        return;
    // The slots go back while the cache still belongs to this allocator; after that the table
    // entry and the owner are cleared.
    for (int j = 0; j < m_BucketCount; ++j)
        FlushThreadCache(t_Cache, j, 0);
    AutoLock lock(s_CacheTableLock);
    for (BucketThreadCache*& entry : s_ThreadCaches)
    {
        if (entry == &t_Cache)
            entry = nullptr;
    }
    __atomic_store_n(&t_Cache.owner, nullptr, __ATOMIC_RELAXED);
}

bool BucketAllocator::IsSlotAddress(const void* address) const
{
    // A link read from a reused slot can be anything: only a 16-byte aligned address inside a
    // large block may be followed.
    return (uintptr_t(address) & 15) == 0 && InLargeBlock(address);
}

// The thread's cache for this index must be empty on entry, because a refill overwrites its head
// and count.
void* BucketAllocator::AllocateSlow(int index)
{
    if (m_ThreadCaches && ClaimThreadCache())
    {
        Buckets* bucket = m_Buckets[index];
        for (;;)
        {
            AtomicNode* last = nullptr;
            int count = 0;
            // PopShared takes the same lock, so these pops exclude each other, while pushes go
            // without it.
            bucket->popMutex.Lock();
            AtomicNode* first = bucket->freeList.PopSome(
                BucketThreadCache::kRefillCount, last, count, [this](const void* p) { return IsSlotAddress(p); });
            bucket->popMutex.Unlock();
            if (first != nullptr)
            {
                // The whole batch counts as used: with 8 slots taken, one is handed out, 7 are
                // cached and usedCount rises by 8.
                const int used = bucket->usedCount.fetch_add(count, std::memory_order_relaxed) + count;
                int peak = bucket->peakUsedCount.load(std::memory_order_relaxed);
                while (peak < used && !bucket->peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
                {
                }
                // The first slot is handed out; the rest become the cache.
                AtomicNode* rest = first == last ? nullptr : first->Next();
                // The last slot still links to the shared list, so the chain is ended here before
                // it becomes the cache.
                if (rest != nullptr)
                    __atomic_store_n(&last->_next, nullptr, __ATOMIC_RELAXED);
                t_Cache.heads[index] = rest;
                t_Cache.SetCount(index, uint32_t(count - 1));
                UnpoisonSlot(first, index);
                return first;
            }
            // Other threads may empty a new page first, so growth leads to another attempt rather
            // than straight to a slot.
            if (!GrowBucket(bucket))
                return nullptr;
        }
    }
    return AllocateShared(index);
}

bool BucketAllocator::GrowBucket(Buckets* bucket)
{
    if (bucket->canGrow.load(std::memory_order_relaxed) == 0)
        return false;
    // Read before waiting for the lock. If two threads both read 3 and the first cuts a page, the
    // second finds 4 and goes back to the list instead of cutting another.
    const int generation = bucket->pageCount.load(std::memory_order_acquire);
    bucket->growMutex.Lock();
    const bool grown = bucket->pageCount.load(std::memory_order_acquire) != generation || AddMoreBuckets(bucket);
    bucket->growMutex.Unlock();
    return grown;
}

void BucketAllocator::DeallocateSlow(void* block, int index)
{
    BucketThreadCache& cache = t_Cache;
    if (m_ThreadCaches && cache.Owner() == this)
    {
        // The cache is full: keep the newest half and hand the rest back with this block.
        FlushThreadCache(cache, index, BucketThreadCache::kRefillCount);
        AtomicNode* node = static_cast<AtomicNode*>(block);
        // The block becomes the new head. It stays in usedCount, as cached slots do.
        __atomic_store_n(&node->_next, cache.heads[index], __ATOMIC_RELAXED);
        cache.heads[index] = node;
        cache.SetCount(index, cache.Count(index) + 1);
        return;
    }
    if (m_ThreadCaches && cache.Owner() == nullptr && ClaimThreadCache())
    {
        // The cache is now owned, so the free starts over and does not come back to this branch.
        DeallocateSlot(block);
        return;
    }
    // Reached when another allocator owns the cache, the thread is ending, caches are off or the
    // table is full.
    m_Buckets[index]->freeList.Push(static_cast<AtomicNode*>(block));
    m_Buckets[index]->usedCount.fetch_sub(1, std::memory_order_relaxed);
}

void* BucketAllocator::Allocate(size_t size, int alignment)
{
    // Null here means that the request does not fit this allocator, not that memory has run out.
    if (alignment > 16 || size > m_MaxBucketSize || m_BucketCount == 0)
        return nullptr;
    return AllocateSmall(size);
}

AtomicNode* BucketAllocator::PopShared(Buckets* bucket)
{
    AutoLock lock(bucket->popMutex);
    return bucket->freeList.Pop();
}

void* BucketAllocator::AllocateShared(int index)
{
    Buckets* bucket = m_Buckets[index];
    AtomicNode* slot = PopShared(bucket);
    // Repeats because another thread may take the slots of a new page between the unlock and the
    // pop.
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
        slot = PopShared(bucket);
    }
    const int used = bucket->usedCount.fetch_add(1, std::memory_order_relaxed) + 1;
    int peak = bucket->peakUsedCount.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop stops once this count or a higher one is stored.
    while (peak < used && !bucket->peakUsedCount.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
    UnpoisonSlot(slot, index);
    return slot;
}

void BucketAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Ownership is not tested first, so the block must come from this allocator.
    DeallocateSlot(block);
}

bool BucketAllocator::TryDeallocate(void* block)
{
    return TryDeallocateSmall(block);
}

bool BucketAllocator::Contains(const void* block) const
{
    return InLargeBlock(block);
}

size_t BucketAllocator::GetPtrSize(const void* block) const
{
    if (!InLargeBlock(block))
        return 0;
    // Masking gives the start of the page, whose first word is the slot size. The result is the
    // bucket's size: a 20-byte request in a 32-byte slot reports 32.
    return *reinterpret_cast<const uint32_t*>(uintptr_t(block) & ~uintptr_t(kPageSize - 1));
}

void* BucketAllocator::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    // Null also results from a failed move, so callers must look at size to tell the two apart.
    if (size == 0)
    {
        Deallocate(block);
        return nullptr;
    }
    const size_t oldSize = GetPtrSize(block);
    // A slot that is large enough is kept, even when a smaller bucket would do.
    if (oldSize >= size)
        return block;
    void* moved = Allocate(size, alignment);
    // The old block is still valid here, so the caller can move its contents elsewhere.
    if (moved == nullptr)
        return nullptr;
    // The requested size is not stored, so the whole old slot is copied; it is smaller than the
    // new size.
    memcpy(moved, block, oldSize);
    Deallocate(block);
    return moved;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    int64_t cached[BucketThreadCache::kMaxBuckets] = {};
    if (m_ThreadCaches)
    {
        // The lock keeps caches from being claimed or given up during the count, but not their
        // counts from changing.
        AutoLock lock(s_CacheTableLock);
        for (const BucketThreadCache* cache : s_ThreadCaches)
        {
            if (cache == nullptr || cache->Owner() != this)
                continue;
            for (int j = 0; j < m_BucketCount; ++j)
                cached[j] += cache->Count(j);
        }
    }
    size_t total = 0;
    for (int j = 0; j < m_BucketCount; ++j)
    {
        // Read while other threads move slots, the difference can be briefly negative.
        const int64_t used = int64_t(m_Buckets[j]->usedCount.load(std::memory_order_relaxed)) -
                             (j < BucketThreadCache::kMaxBuckets ? cached[j] : 0);
        // With 40 used, 12 of them cached, and 32-byte slots, this adds 28 * 32 = 896 bytes. Slot
        // sizes are counted, not requested bytes.
        if (used > 0)
            total += size_t(m_Buckets[j]->bucketSize) * size_t(used);
    }
    return total;
}

// Adds up the separate peaks of the buckets, which may have occurred at different times, so the
// sum can exceed the true combined peak. Cached slots are included.
size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (int j = 0; j < m_BucketCount; ++j)
        total += size_t(m_Buckets[j]->bucketSize) * size_t(m_Buckets[j]->peakUsedCount.load(std::memory_order_relaxed));
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    // Whole large blocks count, including pages that no bucket has taken yet.
    return size_t(m_LargeBlockSize) * size_t(m_LargeBlockCount.load(std::memory_order_acquire));
}
