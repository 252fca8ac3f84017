/*
 * Sends the kit's allocations to the host's allocator, or to the C library's while none is
 * installed. The choice is made anew on each call, so a block must be freed under the allocator
 * that supplied it.
 */
#include "Kits/Enlighten/GeoCore.h"

#include <atomic>
#include <cstdlib>

namespace Geo
{
namespace
{
AnsiAllocator s_DefaultAllocator;
std::atomic<IGeoMemoryAllocator*> s_Allocator{nullptr};

// Doubles from the pointer size because posix_memalign takes powers of two: 24 becomes 32.
size_t EffectiveAlignment(size_t alignment)
{
    size_t result = sizeof(void*);
    while (result < alignment)
        result <<= 1;
    return result;
}
} // namespace

void* AnsiAllocator::MallocAligned(size_t size, size_t alignment, const char*)
{
    void* block = nullptr;
    // A zero size may yield a null pointer on success, which callers would take for failure.
    if (posix_memalign(&block, EffectiveAlignment(alignment), size == 0 ? 1 : size) != 0)
        return nullptr;
    return block;
}

void AnsiAllocator::FreeAligned(void* pointer, const char*)
{
    std::free(pointer);
}

void SetMemoryAllocator(IGeoMemoryAllocator* allocator)
{
    s_Allocator.store(allocator);
}

IGeoMemoryAllocator* GetMemoryAllocator()
{
    IGeoMemoryAllocator* allocator = s_Allocator.load();
    return allocator != nullptr ? allocator : &s_DefaultAllocator;
}

void* AlignedMalloc(size_t size, size_t alignment, const char* description)
{
    return GetMemoryAllocator()->MallocAligned(size, EffectiveAlignment(alignment), description);
}

void AlignedFree(void* pointer, const char* description)
{
    if (pointer != nullptr)
        GetMemoryAllocator()->FreeAligned(pointer, description);
}
} // namespace Geo
