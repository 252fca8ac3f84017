/*
 * Keeps one bitmap of free blocks per level, level 0 for the smallest blocks and m_Depth for the
 * largest, and packs a level and a bit index into a Chunk. Alloc tries the calling thread's cache,
 * then the bitmaps, splitting a larger block when its own level has none, then drains the caches
 * and tries once more. Free goes into an empty cache slot, else into the bitmaps, where buddies
 * merge upwards. s_BuddyRegistryLock guards the list of live allocators and the claims on caches;
 * the blocks themselves move by atomic operations alone.
 */
#include "Runtime/GfxDevice/BuddyAllocator.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace allocutil
{
namespace
{
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    if (value <= 1)
        return 1;
    // The next power of two would not fit 32 bits, and std::bit_ceil must not be asked for it.
    if (value > 0x80000000u)
        return 0x80000000u;
    return std::bit_ceil(value);
}

uint8_t Log2(uint32_t powerOfTwo)
{
    return uint8_t(std::countr_zero(powerOfTwo));
}

// The live allocators, so that a thread ending gives its cached blocks only to allocators that
// still exist. Taken when an allocator is made or destroyed and when a thread first uses one or
// ends: never on a hot path.
std::mutex s_BuddyRegistryLock;
BuddyAllocator* s_BuddyLiveHead = nullptr;
uint64_t s_BuddyNextSerial = 1;
std::atomic<uint64_t> s_BuddyDestroyed{0};

// Which caches the thread holds. Trivial, so that reading it on every call costs no guard.
struct BuddyThreadCacheRef
{
    const BuddyAllocator* allocator;
    uint64_t serial;
    std::atomic<uint32_t>* slots; // null: the thread has no cache of this allocator
    uint32_t cache;
};
struct BuddyThreadCacheTable
{
    static constexpr uint32_t kRefs = 16;
    BuddyThreadCacheRef refs[kRefs];
    uint32_t count;
    // Set when the thread's flusher runs: ClaimThreadCache then refuses, so a late Free goes to
    // the bitmaps.
    bool exiting;
    bool armed;
    uint64_t purgedAt; // s_BuddyDestroyed when the table was last rid of destroyed allocators
};
[[gnu::tls_model("initial-exec")]] constinit thread_local BuddyThreadCacheTable t_BuddyCaches{};
} // namespace

// Gives the thread's cached blocks back when it ends.
struct BuddyAllocator::ThreadCacheFlusher
{
    static thread_local ThreadCacheFlusher t_Instance;
    bool armed = false;
    ~ThreadCacheFlusher()
    {
        BuddyThreadCacheTable& table = t_BuddyCaches;
        table.exiting = true;
        // Held through the whole drain: an allocator's destructor needs the same lock to leave the
        // live list, so one found live cannot free its slots or bitmaps until the drain is over.
        std::lock_guard<std::mutex> lock(s_BuddyRegistryLock);
        for (uint32_t i = 0; i < table.count; ++i)
        {
            const BuddyThreadCacheRef& ref = table.refs[i];
            if (ref.cache == kNoCache || !IsLive(ref.allocator, ref.serial))
                continue;
            BuddyAllocator* allocator = const_cast<BuddyAllocator*>(ref.allocator);
            allocator->DrainCache(ref.cache);
            allocator->m_CacheClaimed[ref.cache] = false;
        }
        table.count = 0;
    }
};

thread_local BuddyAllocator::ThreadCacheFlusher BuddyAllocator::ThreadCacheFlusher::t_Instance;

BuddyAllocator::BuddyAllocator(MemLabelIdentifier label, uint32_t minBlockSize, uint32_t maxBlockSize,
                               uint32_t maxBlockCount)
    : m_Label(label)
{
    m_MinBlockSize = RoundUpToPowerOfTwo(minBlockSize);
    m_MaxBlockSize = RoundUpToPowerOfTwo(maxBlockSize);
    if (m_MaxBlockSize < m_MinBlockSize)
        m_MaxBlockSize = m_MinBlockSize;
    m_MaxBlockCount = maxBlockCount > 0 ? maxBlockCount : 1;

    // Offsets have 26 bits: ranges beyond 64 MiB would wrap into the level bits and overlap the
    // ranges at the start.
    if (uint64_t(m_MaxBlockCount) * m_MaxBlockSize > kAddressableBytes)
    {
        const uint32_t requestedMax = m_MaxBlockSize;
        const uint32_t requestedCount = m_MaxBlockCount;
        // The block size is clamped first because the count is derived from it: 100 blocks of 1
        // MiB become 64 blocks of 1 MiB.
        if (m_MaxBlockSize > kAddressableBytes)
            m_MaxBlockSize = uint32_t(kAddressableBytes);
        if (m_MinBlockSize > m_MaxBlockSize)
            m_MinBlockSize = m_MaxBlockSize;
        m_MaxBlockCount = uint32_t(kAddressableBytes / m_MaxBlockSize);
        WarningString(Format("BuddyAllocator: %u blocks of %u bytes pass the 64 MiB its offsets address; it manages "
                             "%u blocks of %u bytes",
                             requestedCount, requestedMax, m_MaxBlockCount, m_MaxBlockSize)
                          .c_str());
    }
    m_Log2Min = Log2(m_MinBlockSize);
    m_Log2Max = Log2(m_MaxBlockSize);
    m_Depth = uint8_t(m_Log2Max - m_Log2Min);

    // Rounds the managed bytes up to a power of two. Three blocks of 1 MiB give a span of 4 MiB
    // and four top-level bits, of which the fourth is never marked free.
    uint64_t span = 1;
    while (span < uint64_t(m_MaxBlockCount) * m_MaxBlockSize)
        span <<= 1;
    const uint64_t smallest = span >> m_Log2Min; // blocks of level 0

    m_Levels = static_cast<Level*>(TAVLO_MALLOC_ALIGNED(m_Label, sizeof(Level) * (m_Depth + 1u), alignof(Level)));
    for (uint32_t k = 0; k <= m_Depth; ++k)
    {
        Level* level = new (&m_Levels[k]) Level();
        const uint64_t bits = smallest >> k;
        level->wordCount = uint32_t((bits + 63) / 64);
        level->words = static_cast<std::atomic<uint64_t>*>(
            TAVLO_MALLOC(kMemDynamicArray, sizeof(std::atomic<uint64_t>) * level->wordCount));
        for (uint32_t w = 0; w < level->wordCount; ++w)
            new (&level->words[w]) std::atomic<uint64_t>(0);
    }
    Level& top = m_Levels[m_Depth];
    for (uint32_t i = 0; i < m_MaxBlockCount; ++i)
        MarkFree(top, i);

    constexpr uint32_t kSlotsPerLine = 64 / sizeof(std::atomic<uint32_t>);
    // Rounded up to whole 64-byte lines, so that two threads' caches do not share one: a depth of
    // 4 needs 5 x 4 = 20 slots and gets 32.
    m_CacheStride = ((m_Depth + 1u) * kCachedPerLevel + kSlotsPerLine - 1) / kSlotsPerLine * kSlotsPerLine;
    const size_t slotCount = size_t(kThreadCaches) * m_CacheStride;
    m_CacheSlots = static_cast<std::atomic<uint32_t>*>(
        TAVLO_MALLOC_ALIGNED(m_Label, sizeof(std::atomic<uint32_t>) * slotCount, 64));
    for (size_t i = 0; i < slotCount; ++i)
        new (&m_CacheSlots[i]) std::atomic<uint32_t>(0);

    std::lock_guard<std::mutex> lock(s_BuddyRegistryLock);
    m_Serial = s_BuddyNextSerial++;
    m_NextLive = s_BuddyLiveHead;
    if (s_BuddyLiveHead != nullptr)
        s_BuddyLiveHead->m_PrevLive = this;
    s_BuddyLiveHead = this;
}

BuddyAllocator::~BuddyAllocator()
{
    {
        // Leaves the list before freeing memory, so that an ending thread has either finished its
        // drain or no longer finds this allocator. The lock does not hold back an Alloc or Free
        // under way, so callers must have stopped using the allocator by now.
        std::lock_guard<std::mutex> lock(s_BuddyRegistryLock);
        if (m_PrevLive != nullptr)
            m_PrevLive->m_NextLive = m_NextLive;
        else
            s_BuddyLiveHead = m_NextLive;
        if (m_NextLive != nullptr)
            m_NextLive->m_PrevLive = m_PrevLive;
        s_BuddyDestroyed.fetch_add(1, std::memory_order_relaxed);
    }
    TAVLO_FREE(m_Label, m_CacheSlots);
    for (uint32_t k = 0; k <= m_Depth; ++k)
    {
        TAVLO_FREE(kMemDynamicArray, m_Levels[k].words);
        m_Levels[k].~Level();
    }
    TAVLO_FREE(m_Label, m_Levels);
}

// The bit is set before the count rises, so another thread can take the block and lower the count
// first: the signed count may dip below zero for a moment.
void BuddyAllocator::MarkFree(Level& level, uint32_t index)
{
    level.words[index >> 6].fetch_or(uint64_t(1) << (index & 63), std::memory_order_acq_rel);
    level.freeCount.fetch_add(1, std::memory_order_acq_rel);
    level.hint.store(index >> 6, std::memory_order_relaxed);
}

// Claims the lowest set bit of one word. A failed exchange reloads value, so the loop goes on with
// what other threads left and ends with a bit of its own or an empty word.
bool BuddyAllocator::TakeFromWord(Level& level, uint32_t word, uint32_t& index)
{
    if (word >= level.wordCount)
        return false;
    std::atomic<uint64_t>& bits = level.words[word];
    uint64_t value = bits.load(std::memory_order_acquire);
    while (value != 0)
    {
        const uint32_t bit = uint32_t(std::countr_zero(value));
        if (bits.compare_exchange_weak(value, value & ~(uint64_t(1) << bit), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        {
            index = word * 64 + bit;
            level.freeCount.fetch_sub(1, std::memory_order_acq_rel);
            return true;
        }
    }
    return false;
}

// Takes a free block of the level, or splits one from the level above, recursively up to m_Depth;
// past that there is nothing to split and the call fails.
bool BuddyAllocator::InternalAllocate(uint32_t levelIndex, uint32_t& index)
{
    if (levelIndex > m_Depth)
        return false;
    Level& level = m_Levels[levelIndex];
    if (level.freeCount.load(std::memory_order_acquire) != 0)
    {
        if (TakeFromWord(level, level.hint.load(std::memory_order_relaxed), index))
            return true;
        for (uint32_t w = 0; w < level.wordCount; ++w)
        {
            if (TakeFromWord(level, w, index))
                return true;
        }
    }
    uint32_t parent = 0;
    if (!InternalAllocate(levelIndex + 1, parent))
        return false;
    // The lower half is kept, the upper one published. If level 0 is asked for and only block 1 of
    // level 2 is free, that splits into 2 and 3, then 2 splits into 4 and 5: 4 is returned, 3 and
    // 5 stay free.
    MarkFree(level, 2 * parent + 1);
    index = 2 * parent;
    return true;
}

// Climbs while the block's buddy is free, and stops where the buddy is in use or at the top level,
// whose blocks do not merge.
void BuddyAllocator::InternalFree(uint32_t index, uint32_t levelIndex) const
{
    for (;;)
    {
        Level& level = m_Levels[levelIndex];
        if (levelIndex == m_Depth)
        {
            MarkFree(level, index);
            return;
        }
        const uint32_t word = index >> 6;
        const uint64_t own = uint64_t(1) << (index & 63);
        // Buddies differ only in the lowest index bit, so both lie in the same word and one
        // exchange can decide for the pair: blocks 6 and 7 have parent 3.
        const uint64_t buddy = uint64_t(1) << ((index ^ 1) & 63);
        std::atomic<uint64_t>& bits = level.words[word];
        uint64_t value = bits.load(std::memory_order_acquire);
        bool merge = false;
        for (;;)
        {
            // Either the buddy's bit is cleared and this block is not published, or this block's
            // own bit is set. Were the test and the change two steps, buddies freed at the same
            // time could miss each other and stay unmerged.
            merge = (value & buddy) != 0;
            const uint64_t next = merge ? value & ~buddy : value | own;
            if (bits.compare_exchange_weak(value, next, std::memory_order_acq_rel, std::memory_order_acquire))
                break;
        }
        if (!merge)
        {
            level.freeCount.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
        level.freeCount.fetch_sub(1, std::memory_order_acq_rel);
        level.hint.store(word, std::memory_order_relaxed);
        index >>= 1;
        ++levelIndex;
    }
}

// The pointer passed in is only compared, not followed, so it may belong to a destroyed allocator.
// The caller holds s_BuddyRegistryLock.
bool BuddyAllocator::IsLive(const BuddyAllocator* allocator, uint64_t serial)
{
    for (const BuddyAllocator* live = s_BuddyLiveHead; live != nullptr; live = live->m_NextLive)
    {
        if (live == allocator)
            return live->m_Serial == serial;
    }
    return false;
}

[[gnu::always_inline]] inline std::atomic<uint32_t>* BuddyAllocator::ThreadCache()
{
    const BuddyThreadCacheTable& table = t_BuddyCaches;
    for (uint32_t i = 0; i < table.count; ++i)
    {
        const BuddyThreadCacheRef& ref = table.refs[i];
        // A match can still give null: the entry then remembers that no cache was left for this
        // thread.
        if (ref.allocator == this && ref.serial == m_Serial) [[likely]]
            return ref.slots;
    }
    return ClaimThreadCache();
}

std::atomic<uint32_t>* BuddyAllocator::ClaimThreadCache()
{
    BuddyThreadCacheTable& table = t_BuddyCaches;
    if (table.exiting)
        return nullptr;
    // A full table stays full until some allocator is destroyed: only then is it worth the lock.
    if (table.count == BuddyThreadCacheTable::kRefs &&
        table.purgedAt == s_BuddyDestroyed.load(std::memory_order_relaxed))
        return nullptr;
    std::lock_guard<std::mutex> lock(s_BuddyRegistryLock);
    if (table.count == BuddyThreadCacheTable::kRefs)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < table.count; ++i)
        {
            if (IsLive(table.refs[i].allocator, table.refs[i].serial))
                table.refs[kept++] = table.refs[i];
        }
        table.count = kept;
        table.purgedAt = s_BuddyDestroyed.load(std::memory_order_relaxed);
        if (table.count == BuddyThreadCacheTable::kRefs)
            return nullptr;
    }
    uint32_t cache = kNoCache;
    for (uint32_t c = 0; c < kThreadCaches; ++c)
    {
        if (!m_CacheClaimed[c])
        {
            cache = c;
            m_CacheClaimed[c] = true;
            if (c + 1 > m_CachesInUse.load(std::memory_order_relaxed))
                m_CachesInUse.store(c + 1, std::memory_order_release);
            break;
        }
    }
    std::atomic<uint32_t>* slots = cache != kNoCache ? m_CacheSlots + size_t(cache) * m_CacheStride : nullptr;
    // Recorded even when all 64 caches are claimed: the null slots spare this thread the lock on
    // later calls.
    table.refs[table.count++] = BuddyThreadCacheRef{this, m_Serial, slots, cache};
    if (!table.armed)
    {
        table.armed = true;
        // Touching the thread_local object is what gets its destructor run when the thread ends.
        ThreadCacheFlusher::t_Instance.armed = true;
    }
    return slots;
}

bool BuddyAllocator::DrainCache(uint32_t cache) const
{
    std::atomic<uint32_t>* slots = m_CacheSlots + size_t(cache) * m_CacheStride;
    bool found = false;
    for (uint32_t level = 0; level <= m_Depth; ++level)
    {
        for (uint32_t j = 0; j < kCachedPerLevel; ++j)
        {
            std::atomic<uint32_t>& slot = slots[level * kCachedPerLevel + j];
            if (slot.load(std::memory_order_relaxed) == 0)
                continue;
            // The owner's Alloc or another drain may have emptied the slot since the look above;
            // whoever receives the non-zero value owns the block.
            const uint32_t held = slot.exchange(0, std::memory_order_acquire);
            if (held != 0)
            {
                InternalFree(held - 1, level);
                found = true;
            }
        }
    }
    return found;
}

bool BuddyAllocator::DrainThreadCaches() const
{
    bool found = false;
    const uint32_t inUse = m_CachesInUse.load(std::memory_order_acquire);
    for (uint32_t c = 0; c < inUse; ++c)
        found |= DrainCache(c);
    return found;
}

Chunk BuddyAllocator::Alloc(uint32_t size)
{
    uint32_t level = 0;
    if (size > m_MinBlockSize)
    {
        // With a minimum of 256, 1000 bytes give 32 - clz(999) = 10 and level 10 - 8 = 2, a block
        // of 1024. Without the - 1, exactly 1024 bytes would take a block of 2048.
        const uint32_t log2Size = uint32_t(32 - std::countl_zero(size - 1)); // ceil(log2(size))
        level = log2Size - m_Log2Min;
        if (level > m_Depth)
            return 0;
    }
    const uint32_t shift = level + m_Log2Min;
    const Chunk levelBits = (level + 1) << kOffsetBits;
    if (std::atomic<uint32_t>* cache = ThreadCache())
    {
        std::atomic<uint32_t>* slots = cache + level * kCachedPerLevel;
        for (uint32_t j = 0; j < kCachedPerLevel; ++j)
        {
            if (slots[j].load(std::memory_order_relaxed) == 0)
                continue;
            // A drain may take it meanwhile: only the exchange tells.
            const uint32_t held = slots[j].exchange(0, std::memory_order_acquire);
            if (held != 0)
                return ((held - 1) << shift) | levelBits;
        }
    }
    return AllocFromBitmaps(level);
}

Chunk BuddyAllocator::AllocFromBitmaps(uint32_t level)
{
    uint32_t index = 0;
    if (!InternalAllocate(level, index))
    {
        // Blocks waiting in the threads' caches may merge into what was asked for.
        if (!DrainThreadCaches() || !InternalAllocate(level, index))
            return 0;
    }
    // The constructor bounds the managed bytes, so the offset stays below 2^26 and out of the
    // level bits. Level 2 and index 3 with a minimum of 256 give offset 3 << 10 = 3072 and a level
    // field of 3.
    return (index << (level + m_Log2Min)) | ((level + 1) << kOffsetBits);
}

// The block goes to the cache of the freeing thread, whichever thread allocated it; InternalFree
// gets it when that level's slots are full or the thread has no cache. A cached block does not
// merge until it is drained.
void BuddyAllocator::Free(Chunk chunk)
{
    if (chunk < (1u << kOffsetBits))
        return;
    const uint32_t level = (chunk >> kOffsetBits) - 1;
    if (level > m_Depth)
        return;
    const uint32_t index = (chunk & kOffsetMask) >> (level + m_Log2Min);
    if (std::atomic<uint32_t>* cache = ThreadCache())
    {
        std::atomic<uint32_t>* slots = cache + level * kCachedPerLevel;
        for (uint32_t j = 0; j < kCachedPerLevel; ++j)
        {
            // Only this thread fills its slots, so one it sees empty stays empty until it stores.
            if (slots[j].load(std::memory_order_relaxed) == 0)
            {
                slots[j].store(index + 1, std::memory_order_release);
                return;
            }
        }
    }
    InternalFree(index, level);
}

uint32_t BuddyAllocator::SizeOf(Chunk chunk) const
{
    if (chunk < (1u << kOffsetBits))
        return 0;
    return 1u << ((chunk >> kOffsetBits) - 1 + m_Log2Min);
}

bool BuddyAllocator::Empty() const
{
    DrainThreadCaches();
    // While a block is handed out, the top-level block it came from is split or taken, so the
    // count falls short. Other threads may change the answer right after it is read.
    return m_Levels[m_Depth].freeCount.load(std::memory_order_acquire) == int64_t(m_MaxBlockCount);
}
} // namespace allocutil
