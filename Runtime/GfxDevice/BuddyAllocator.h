#pragma once
// Hands out power-of-two ranges of an address space it does not own (offsets into a large GPU
// buffer or heap) by the buddy system: a free block is split in halves down to the size asked
// for, and a freed block merges with its free buddy back into the parent. Alloc and Free may run
// on any number of threads at once: every change is one atomic operation on a 64-bit bitmap word,
// and the per-level free counts are only hints that a bit confirms. A thread keeps a few of the
// blocks it frees, per level, for its own next Alloc of that size: neither call then writes a line
// another thread touches. Cached blocks go back to the bitmaps when the thread ends, when an Alloc
// finds nothing free and when Empty is asked. No allocation after construction.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace allocutil
{
// Bits 0-25: the block's byte offset; bits 26-31: its level + 1. 0 is no chunk.
using Chunk = uint32_t;

class BuddyAllocator
{
public:
    static constexpr uint32_t kOffsetBits = 26;
    static constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
    // Chunk offsets address this many bytes: count x maximum block size is held within it.
    static constexpr uint64_t kAddressableBytes = uint64_t(1) << kOffsetBits;
    // Threads with a cache of their own at once (later ones share the bitmaps), and the blocks
    // each keeps per level.
    static constexpr uint32_t kThreadCaches = 64;
    static constexpr uint32_t kCachedPerLevel = 4;

    // Sizes are rounded up to powers of two (the maximum at least the minimum), the count to at
    // least 1; count x maximum above 64 MiB is reduced to what the offsets address (logged).
    BuddyAllocator(MemLabelIdentifier label, uint32_t minBlockSize, uint32_t maxBlockSize, uint32_t maxBlockCount);
    ~BuddyAllocator();
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    // A block of at least size bytes, or 0 when none is free (or size passes the maximum).
    Chunk Alloc(uint32_t size);
    // A chunk without a level (0 among them) is ignored.
    void Free(Chunk chunk);
    // 0 for a chunk without a level.
    uint32_t SizeOf(Chunk chunk) const;
    static uint32_t OffsetOf(Chunk chunk) { return chunk & kOffsetMask; }
    // Everything is free and merged back into maximum-size blocks (the threads' cached blocks are
    // given back first).
    bool Empty() const;

    uint32_t GetMinBlockSize() const { return m_MinBlockSize; }
    uint32_t GetMaxBlockSize() const { return m_MaxBlockSize; }
    uint32_t GetMaxBlockCount() const { return m_MaxBlockCount; }

private:
    // One cache line per level: every operation touches the counts of several levels, which
    // threads working at other levels must not have to fight over.
    struct alignas(64) Level
    {
        std::atomic<uint64_t>* words = nullptr; // bit set = block free
        std::atomic<int64_t> freeCount{0};
        uint32_t wordCount = 0;
        std::atomic<uint32_t> hint{0}; // a word last known to hold a free block
    };

    struct ThreadCacheFlusher;
    static constexpr uint32_t kNoCache = ~0u;

    bool InternalAllocate(uint32_t level, uint32_t& index);
    // Alloc when the thread's cache has no block of the level: kept out of line, so that the
    // cached path stays small.
    [[gnu::noinline]] Chunk AllocFromBitmaps(uint32_t level);
    void InternalFree(uint32_t index, uint32_t level) const;
    // The calling thread's cache slots (kCachedPerLevel per level, block index + 1, 0 = none), or
    // null when it has none.
    std::atomic<uint32_t>* ThreadCache();
    [[gnu::noinline]] std::atomic<uint32_t>* ClaimThreadCache();
    // Gives every cached block back; false when there was none.
    bool DrainThreadCaches() const;
    bool DrainCache(uint32_t cache) const;
    static bool IsLive(const BuddyAllocator* allocator, uint64_t serial);
    static bool TakeFromWord(Level& level, uint32_t word, uint32_t& index);
    static void MarkFree(Level& level, uint32_t index);

    MemLabelIdentifier m_Label;
    Level* m_Levels = nullptr;
    uint32_t m_MinBlockSize;
    uint32_t m_MaxBlockSize;
    uint32_t m_MaxBlockCount;
    uint8_t m_Log2Min;
    uint8_t m_Log2Max;
    uint8_t m_Depth;

    // Written by the owning thread alone except for the exchange that takes a block (the owner's
    // own Alloc or a drain), so a Free into an empty slot needs no read-modify-write.
    std::atomic<uint32_t>* m_CacheSlots = nullptr;
    uint32_t m_CacheStride = 0;              // slots per cache, whole cache lines
    std::atomic<uint32_t> m_CachesInUse{0};  // one past the highest cache ever claimed
    bool m_CacheClaimed[kThreadCaches] = {}; // under the registry's lock
    uint64_t m_Serial = 0;                   // tells a new allocator from a destroyed one at the same address
    BuddyAllocator* m_PrevLive = nullptr;
    BuddyAllocator* m_NextLive = nullptr;
};
} // namespace allocutil
