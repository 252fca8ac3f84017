#pragma once
// An allocator for tests: hands out heap blocks, counts those not yet given back, and refuses
// every block once told to.
#include <cstddef>
#include <cstdlib>

#include "Runtime/Core/Memory/VelkranAllocator.h"

class CountingAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Refuse)
            return nullptr;
        ++m_Live;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void Deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        --m_Live;
        std::free(block);
    }
    int m_Live = 0;
    bool m_Refuse = false;
};
