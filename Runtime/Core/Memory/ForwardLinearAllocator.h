#pragma once
// Bumps through a chain of blocks and frees them all at once when its owner is done (Reset or
// destruction). One thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

class ForwardLinearAllocator
{
public:
    ForwardLinearAllocator(size_t blockSize, MemLabelIdentifier label);
    ~ForwardLinearAllocator();
    ForwardLinearAllocator(const ForwardLinearAllocator&) = delete;
    ForwardLinearAllocator& operator=(const ForwardLinearAllocator&) = delete;

    // Null when a needed block cannot be had.
    void* allocate(size_t size, size_t alignment);
    // Releases every block.
    void Reset();
    // Releases every block but the first, which is emptied: refilling starts without a new block.
    void Rewind();
    size_t GetBlockCount() const;

private:
    struct Block
    {
        char* start;
        char* nextFree;
        size_t capacity;
        MemLabelIdentifier label;
        Block* next;
    };
    Block* AddBlock(size_t size);

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    size_t m_BlockSize;
    MemLabelIdentifier m_Label;
};
