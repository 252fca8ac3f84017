#include "Runtime/GfxDevice/BuddyAllocator.h"

#include <bit>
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
    if (value > 0x80000000u)
        return 0x80000000u;
    return std::bit_ceil(value);
}

uint8_t Log2(uint32_t powerOfTwo)
{
    return uint8_t(std::countr_zero(powerOfTwo));
}
} // namespace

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
}

BuddyAllocator::~BuddyAllocator()
{
    for (uint32_t k = 0; k <= m_Depth; ++k)
    {
        TAVLO_FREE(kMemDynamicArray, m_Levels[k].words);
        m_Levels[k].~Level();
    }
    TAVLO_FREE(m_Label, m_Levels);
}

void BuddyAllocator::MarkFree(Level& level, uint32_t index)
{
    level.words[index >> 6].fetch_or(uint64_t(1) << (index & 63), std::memory_order_acq_rel);
    level.freeCount.fetch_add(1, std::memory_order_acq_rel);
    level.hint.store(index >> 6, std::memory_order_relaxed);
}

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
    MarkFree(level, 2 * parent + 1);
    index = 2 * parent;
    return true;
}

void BuddyAllocator::InternalFree(uint32_t index, uint32_t levelIndex)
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
        const uint64_t buddy = uint64_t(1) << ((index ^ 1) & 63);
        std::atomic<uint64_t>& bits = level.words[word];
        uint64_t value = bits.load(std::memory_order_acquire);
        bool merge = false;
        for (;;)
        {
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

Chunk BuddyAllocator::Alloc(uint32_t size)
{
    uint32_t level = 0;
    if (size > m_MinBlockSize)
    {
        const uint32_t log2Size = uint32_t(32 - std::countl_zero(size - 1)); // ceil(log2(size))
        level = log2Size - m_Log2Min;
    }
    uint32_t index = 0;
    if (!InternalAllocate(level, index))
        return 0;
    return (index << (level + m_Log2Min)) | ((level + 1) << kOffsetBits);
}

void BuddyAllocator::Free(Chunk chunk)
{
    if (chunk < (1u << kOffsetBits))
        return;
    const uint32_t level = (chunk >> kOffsetBits) - 1;
    if (level > m_Depth)
        return;
    InternalFree((chunk & kOffsetMask) >> (level + m_Log2Min), level);
}

uint32_t BuddyAllocator::SizeOf(Chunk chunk) const
{
    if (chunk < (1u << kOffsetBits))
        return 0;
    return 1u << ((chunk >> kOffsetBits) - 1 + m_Log2Min);
}

bool BuddyAllocator::Empty() const
{
    return m_Levels[m_Depth].freeCount.load(std::memory_order_acquire) == int64_t(m_MaxBlockCount);
}
} // namespace allocutil
