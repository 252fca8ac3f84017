#pragma once
#include "Kits/Enlighten/GeoCore.h"

// The C library's allocator that refuses the blocks it is told to and counts the live ones.
class RefusingGIAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* MallocAligned(size_t size, size_t alignment, const char* description) override
    {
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
    int refuse = -1; // the number of blocks given before one is refused
    int live = 0;

private:
    Geo::AnsiAllocator m_Plain;
};
