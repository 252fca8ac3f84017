#include "Runtime/Transport/WebSocketAllocator.h"

#include <algorithm>
#include <cstdlib>

namespace SKIV
{
namespace
{
constexpr uint32_t kAlignment = 16;

uint32_t RoundUp(uint32_t size)
{
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

uint32_t LiveOf(uint64_t state)
{
    return uint32_t(state);
}
} // namespace

WebSocketAllocator::WebSocketAllocator(uint32_t blockSize, uint32_t blockCount)
    : m_BlockSize(RoundUp(std::min<uint32_t>(blockSize, 0x7FFFFFF0u))),
      m_BlockCount(std::min<uint32_t>(blockCount, kMaxBlocks))
{
}

WebSocketAllocator::~WebSocketAllocator()
{
    for (Block& b : m_Blocks)
        std::free(b.memory.load(std::memory_order_acquire));
}

uint8_t* WebSocketAllocator::CutFrom(uint32_t index, uint32_t size)
{
    Block& b = m_Blocks[index];
    uint8_t* memory = b.memory.load(std::memory_order_acquire);
    uint64_t state = b.state.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t used = uint32_t(state >> 32);
        if (size > m_BlockSize - used)
            return nullptr;
        const uint64_t next = (uint64_t(used + size) << 32) | (LiveOf(state) + 1);
        // Acquire: what the last holder of these bytes wrote happens before the new holder's use.
        if (b.state.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return memory + used;
    }
}

uint8_t* WebSocketAllocator::Allocate(uint32_t size)
{
    if (size == 0 || size > m_BlockSize || m_BlockCount == 0)
        return nullptr;
    const uint32_t n = RoundUp(size);
    // Blocks that have their memory first, from the one used last; a new block only when none of
    // them has room.
    const uint32_t start = m_Current.load(std::memory_order_relaxed) % m_BlockCount;
    for (uint32_t k = 0; k < m_BlockCount; ++k)
    {
        const uint32_t index = (start + k) % m_BlockCount;
        if (m_Blocks[index].memory.load(std::memory_order_acquire) == nullptr)
            continue;
        if (uint8_t* buffer = CutFrom(index, n))
        {
            if (index != start)
                m_Current.store(index, std::memory_order_relaxed);
            return buffer;
        }
    }
    for (uint32_t index = 0; index < m_BlockCount; ++index)
    {
        Block& b = m_Blocks[index];
        if (b.memory.load(std::memory_order_acquire) == nullptr)
        {
            uint8_t* fresh = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, m_BlockSize));
            if (fresh == nullptr)
                return nullptr;
            uint8_t* expected = nullptr;
            // Another thread may have given the block its memory meanwhile: that one is kept.
            if (!b.memory.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
                std::free(fresh);
        }
        if (uint8_t* buffer = CutFrom(index, n))
        {
            m_Current.store(index, std::memory_order_relaxed);
            return buffer;
        }
    }
    return nullptr;
}

int WebSocketAllocator::BlockOf(const void* buffer) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(buffer);
    for (uint32_t index = 0; index < m_BlockCount; ++index)
    {
        const uintptr_t memory = reinterpret_cast<uintptr_t>(m_Blocks[index].memory.load(std::memory_order_acquire));
        if (memory != 0 && at >= memory && at - memory < m_BlockSize)
            return int(index);
    }
    return -1;
}

bool WebSocketAllocator::Deallocate(const uint8_t* buffer)
{
    if (buffer == nullptr)
        return true;
    const int index = BlockOf(buffer);
    if (index < 0)
        return false;
    Block& b = m_Blocks[index];
    uint64_t state = b.state.load(std::memory_order_acquire);
    do
    {
        // More releases than buffers cut: a buffer released twice.
        if (LiveOf(state) == 0)
            return false;
    } while (!b.state.compare_exchange_weak(state, state - 1, std::memory_order_acq_rel, std::memory_order_acquire));
    const uint64_t left = state - 1;
    // The last live buffer of the block: it is cut again from its start. A buffer cut meanwhile
    // changed the word, and the block then goes on from where it was.
    if (LiveOf(left) == 0)
    {
        uint64_t expected = left;
        b.state.compare_exchange_strong(expected, 0, std::memory_order_acq_rel, std::memory_order_relaxed);
    }
    return true;
}

uint32_t WebSocketAllocator::GetBlocksInUse() const
{
    uint32_t count = 0;
    for (uint32_t index = 0; index < m_BlockCount; ++index)
        count += m_Blocks[index].memory.load(std::memory_order_acquire) != nullptr;
    return count;
}

uint32_t WebSocketAllocator::GetLiveBuffers() const
{
    uint32_t count = 0;
    for (uint32_t index = 0; index < m_BlockCount; ++index)
        count += LiveOf(m_Blocks[index].state.load(std::memory_order_acquire));
    return count;
}
} // namespace SKIV
