#pragma once
// An allocator for tests of records made through one: it counts its live blocks, checks that each
// block is given back once, and refuses the block numbered refuse (1-based; 0 never).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "Runtime/Core/Memory/VelkranAllocator.h"

class CountingAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        if (++m_Made == m_Refuse)
            return nullptr;
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Live.insert(block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        return block;
    }
    void Deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        EXPECT_EQ(1u, m_Live.erase(block)) << "a block freed twice or never made";
        std::free(block);
    }
    std::set<void*> m_Live;
    int m_Made = 0;
    int m_Refuse = 0;
};
