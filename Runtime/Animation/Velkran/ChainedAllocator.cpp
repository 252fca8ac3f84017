/*
 * Hands out memory by moving a position forward through the newest block of a linked chain, and
 * opens another block when a request does not fit. Reserve and Allocate both go through NewBlock,
 * which appends the block and moves the window to it, so room left in earlier blocks is not used
 * again. Release frees the chain and empties the window, after which allocation can start over.
 */
#include "Runtime/Animation/Velkran/ChainedAllocator.h"

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace velkran
{
namespace memory
{
namespace
{
constexpr size_t kBlockAlignment = 16;

uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    // The mask needs a power of two: 0x1009 at 16 gives 0x1018 & ~0xF = 0x1010.
    return (value + alignment - 1) & ~uintptr_t(alignment - 1);
}
} // namespace

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity, size_t alignment)
{
    const size_t dataAlignment = alignment > kBlockAlignment ? alignment : kBlockAlignment;
    // Tested before the sum below, which would wrap to a small size for a huge capacity.
    if (capacity > size_t(-1) - sizeof(Block) - dataAlignment)
        return nullptr;
    void* memory = TAVLO_MALLOC_ALIGNED(kMemAnimation, sizeof(Block) + dataAlignment + capacity, kBlockAlignment);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    // The data starts at the first aligned address after the header; the extra dataAlignment bytes
    // cover that shift.
    block->start = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(block + 1), dataAlignment));
    block->capacity = capacity;
    if (m_Last != nullptr)
        m_Last->next = block;
    else
        m_First = block;
    m_Last = block;
    m_WindowPosition = block->start;
    m_WindowEnd = block->start + capacity;
    return block;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    NewBlock(size, kBlockAlignment);
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_Last == nullptr && NewBlock(size > m_BlockSize ? size : m_BlockSize, alignment) == nullptr)
        return nullptr;
    uint8_t* p = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(m_WindowPosition), alignment));
    const uint8_t* end = m_Last->start + m_Last->capacity;
    // Aligning can carry p past the end, so that is tested first: end - p would then turn into a
    // huge size_t.
    if (p > end || size > size_t(end - p))
    {
        if (NewBlock(size > m_BlockSize ? size : m_BlockSize, alignment) == nullptr)
            return nullptr;
        p = m_WindowPosition;
    }
    m_WindowPosition = p + size;
    return p;
}

void ChainedAllocator::Release()
{
    for (Block* block = m_First; block != nullptr;)
    {
        // The link lies in the block itself, so it is read before the free.
        Block* next = block->next;
        TAVLO_FREE(kMemAnimation, block);
        block = next;
    }
    m_First = m_Last = nullptr;
    m_WindowPosition = m_WindowEnd = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

bool ChainedAllocator::Contains(const void* address) const
{
    const uint8_t* at = static_cast<const uint8_t*>(address);
    for (const Block* block = m_First; block != nullptr; block = block->next)
    {
        if (at >= block->start && at < block->start + block->capacity)
            return true;
    }
    return false;
}

size_t ChainedAllocator::GetCapacity() const
{
    size_t capacity = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        capacity += block->capacity;
    return capacity;
}
} // namespace memory
} // namespace velkran
