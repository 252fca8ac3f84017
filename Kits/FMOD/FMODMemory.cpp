#include "Kits/FMOD/FMODMemory.h"

#include <atomic>
#include <cstdlib>

#include "Kits/FMOD/FMODSystem.h"

namespace
{
struct MemoryHooks
{
    FMOD_MEMORY_ALLOCCALLBACK alloc = nullptr;
    FMOD_MEMORY_REALLOCCALLBACK realloc = nullptr;
    FMOD_MEMORY_FREECALLBACK free = nullptr;
    FMOD_MEMORY_TYPE types = 0;
};
// Set before any kit memory is live and left alone while some is: read without a lock.
MemoryHooks s_MemoryHooks;
std::atomic<size_t> s_Live{0};

bool Hooked(FMOD_MEMORY_TYPE type)
{
    // The general kind (0) goes through the hooks whenever any kind does.
    return s_MemoryHooks.alloc != nullptr &&
           (type == 0 ? s_MemoryHooks.types != 0 : (s_MemoryHooks.types & type) == type);
}
} // namespace

namespace FMOD
{
void* Allocate(size_t size, FMOD_MEMORY_TYPE type)
{
    if (size > UINT32_MAX)
        return nullptr;
    void* block = Hooked(type) ? s_MemoryHooks.alloc(unsigned(size), type, "Kits/FMOD") : malloc(size);
    if (block != nullptr)
        s_Live.fetch_add(1);
    return block;
}

void Free(void* block, FMOD_MEMORY_TYPE type)
{
    if (block == nullptr)
        return;
    s_Live.fetch_sub(1);
    if (Hooked(type))
        s_MemoryHooks.free(block, type, "Kits/FMOD");
    else
        free(block);
}

size_t LiveAllocations()
{
    return s_Live.load();
}
} // namespace FMOD

FMOD_RESULT FMOD_Memory_Initialize(void* pool, int poolLength, FMOD_MEMORY_ALLOCCALLBACK alloc,
                                   FMOD_MEMORY_REALLOCCALLBACK realloc, FMOD_MEMORY_FREECALLBACK free,
                                   FMOD_MEMORY_TYPE types)
{
    if (pool != nullptr || poolLength != 0 || (alloc == nullptr) != (free == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    if (s_MemoryHooks.alloc == alloc && s_MemoryHooks.realloc == realloc && s_MemoryHooks.free == free &&
        s_MemoryHooks.types == types)
        return FMOD_OK;
    // Blocks must go back to whoever gave them.
    if (FMOD::LiveAllocations() != 0)
        return FMOD_ERR_INITIALIZED;
    s_MemoryHooks = {alloc, realloc, free, alloc != nullptr ? types : 0};
    return FMOD_OK;
}
