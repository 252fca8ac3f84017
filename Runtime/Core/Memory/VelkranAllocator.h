#pragma once
// The allocator that relocatable blobs (offset-pointer records) are built and freed through: the
// owner of a blob hands one to the transfer that reads it (its user-data slot). VelkranAllocator
// takes its blocks from the engine heap under one memory label.
#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace velkran
{
namespace memory
{
class Allocator
{
public:
    virtual ~Allocator() = default;
    // A block of size bytes at the alignment, or null when none can be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* block) = 0;

    // Allocate, served inline from the allocator's open window when it has one and the block fits
    // there: readers that make many small records pay no call for each.
    __attribute__((always_inline)) void* AllocateInline(size_t size, size_t alignment)
    {
        const uintptr_t start = (uintptr_t(m_WindowPosition) + alignment - 1) & ~uintptr_t(alignment - 1);
        if (m_WindowPosition != nullptr && start <= uintptr_t(m_WindowEnd) && size <= uintptr_t(m_WindowEnd) - start)
            [[likely]]
        {
            m_WindowPosition = reinterpret_cast<uint8_t*>(start + size);
            return reinterpret_cast<void*>(start);
        }
        return Allocate(size, alignment);
    }

    // Blocks of the given sizes and alignments (powers of two) from the open window, laid out as
    // that many AllocateInline calls in order would lay them out, with the window's position read
    // and written once; false, nothing taken, when the window cannot hold them all.
    struct InlineRequest
    {
        size_t size;
        size_t alignment;
    };
    template<size_t N>
    __attribute__((always_inline)) bool AllocateInlineRun(const InlineRequest (&requests)[N], void* (&blocks)[N])
    {
        if (m_WindowPosition == nullptr)
            return false;
        const uintptr_t end = uintptr_t(m_WindowEnd);
        uintptr_t position = uintptr_t(m_WindowPosition);
#pragma GCC unroll 16
        for (size_t i = 0; i < N; ++i)
        {
            const uintptr_t start = (position + requests[i].alignment - 1) & ~uintptr_t(requests[i].alignment - 1);
            if (start > end || requests[i].size > end - start)
                return false;
            blocks[i] = reinterpret_cast<void*>(start);
            position = start + requests[i].size;
        }
        m_WindowPosition = reinterpret_cast<uint8_t*>(position);
        return true;
    }

protected:
    // Free bytes an allocator that hands memory out front to back may open for AllocateInline; it
    // then reads its next position back from m_WindowPosition.
    uint8_t* m_WindowPosition = nullptr;
    uint8_t* m_WindowEnd = nullptr;
};

// A record in a block of its own, at least 16-aligned (vector lanes), constructed from args; null
// when no block can be had.
template<class T, class... Args>
T* NewInBlock(Allocator& allocator, Args&&... args)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys a record made by NewInBlock and gives its block back; null is ignored.
template<class T>
void DeleteInBlock(Allocator& allocator, T* record)
{
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}

class VelkranAllocator : public Allocator
{
public:
    explicit VelkranAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        return TAVLO_MALLOC_ALIGNED(m_Label, size, int(alignment));
    }
    void Deallocate(void* block) override
    {
        if (block != nullptr)
            TAVLO_FREE(m_Label, block);
    }

private:
    MemLabelId m_Label;
};
} // namespace memory
} // namespace velkran
