#pragma once
#include <atomic>
#include <cstring>

#include "Kits/Enlighten/GeoCore.h"

// The C library's allocator that refuses the blocks it is told to and counts the live ones; the kit's
// threads allocate through it as well.
class RefusingGIAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* MallocAligned(size_t size, size_t alignment, const char* description) override
    {
        if (refuseDescription != nullptr && description != nullptr &&
            std::strcmp(description, refuseDescription) == 0 && refuseNamed-- > 0)
            return nullptr;
        if (refuse-- == 0)
            return nullptr;
        void* block = m_Plain.MallocAligned(size, alignment, description);
        live += block != nullptr ? 1 : 0;
        return block;
    }
    void FreeAligned(void* pointer, const char* description) override
    {
        live -= pointer != nullptr ? 1 : 0;
        m_Plain.FreeAligned(pointer, description);
    }
    std::atomic<int> refuse{-1}; // the number of blocks given before one is refused
    // Besides: the next refuseNamed blocks of this description are refused.
    const char* refuseDescription = nullptr;
    std::atomic<int> refuseNamed{0};
    std::atomic<int> live{0};

private:
    Geo::AnsiAllocator m_Plain;
};
