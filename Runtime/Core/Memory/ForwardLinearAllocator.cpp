/*
 * Hands out memory by advancing nextFree through the last block of a chain, adding a block when
 * the request does not fit. Single allocations are never given back; Reset and Rewind release
 * whole blocks. Each Block header is a separate allocation from the memory it describes.
 */
#include "Runtime/Core/Memory/ForwardLinearAllocator.h"

ForwardLinearAllocator::ForwardLinearAllocator(size_t blockSize, MemLabelIdentifier label)
    : m_BlockSize(blockSize), m_Label(label)
{
}

ForwardLinearAllocator::~ForwardLinearAllocator()
{
    Reset();
}

ForwardLinearAllocator::Block* ForwardLinearAllocator::AddBlock(size_t size)
{
    // An oversized request gets a block of exactly its size: with m_BlockSize 1024, 2000 bytes
    // give a capacity of 2000.
    const size_t capacity = size > m_BlockSize ? size : m_BlockSize;
    char* memory = static_cast<char*>(malloc_internal(capacity, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(malloc_internal(sizeof(Block), 16, kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
    {
        // Without a header the memory could not be linked into the chain, so it is returned at
        // once.
        free_alloc_internal(memory, m_Label);
        return nullptr;
    }
    *block = Block{memory, memory, capacity, m_Label, nullptr};
    if (m_Last)
        m_Last->next = block;
    else
        m_First = block;
    m_Last = block;
    return block;
}

void* ForwardLinearAllocator::allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    Block* block = m_Last ? m_Last : AddBlock(size);
    if (block == nullptr)
        return nullptr;
    // The fill raises nextFree to the next multiple of alignment: an address ending at 4 past a
    // multiple of 16 needs 12, an aligned one 0.
    size_t fill = (alignment - uintptr_t(block->nextFree) % alignment) % alignment;
    const size_t remaining = block->capacity - size_t(block->nextFree - block->start);
    // The rest of the old block stays unused, as only m_Last is ever filled.
    if (fill + size > remaining)
    {
        // A block of its own, large enough for the request and its alignment fill.
        block = AddBlock(size + alignment - 1);
        if (block == nullptr)
            return nullptr;
        fill = (alignment - uintptr_t(block->nextFree) % alignment) % alignment;
    }
    char* result = block->nextFree + fill;
    block->nextFree += fill + size;
    return result;
}

void ForwardLinearAllocator::Reset()
{
    for (Block* block = m_First; block != nullptr;)
    {
        // Read before the header holding it is freed.
        Block* next = block->next;
        free_alloc_internal(block->start, block->label);
        free_alloc_internal(block, kMemPoolAlloc);
        block = next;
    }
    m_First = m_Last = nullptr;
}

void ForwardLinearAllocator::Rewind()
{
    if (m_First == nullptr)
        return;
    for (Block* block = m_First->next; block != nullptr;)
    {
        Block* next = block->next;
        free_alloc_internal(block->start, block->label);
        free_alloc_internal(block, kMemPoolAlloc);
        block = next;
    }
    m_First->next = nullptr;
    // Pointers handed out from the first block are invalid from here on, since its space is given
    // out again.
    m_First->nextFree = m_First->start;
    m_Last = m_First;
}

size_t ForwardLinearAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}
