#pragma once
// The allocator that relocatable blobs (offset-pointer records) are built and freed through: the
// owner of a blob hands one to the transfer that reads it (its user-data slot). VelkranAllocator
// takes its blocks from the engine heap under one memory label.
#include <cstddef>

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
};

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
