#include "Runtime/Core/Memory/MemoryMacros.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// Minimal routing until the memory manager owns these entry points: every label is served by the
// system allocator, with the alignment rule the manager applies ((alignment - 1) | 15) + 1.
namespace
{
size_t NormaliseAlignment(int alignment)
{
    return size_t(((alignment > 0 ? alignment : 1) - 1) | 15) + 1;
}
}

void* malloc_internal(size_t size, int alignment, MemLabelIdentifier, AllocateOptions, const char*, int)
{
    if (size == 0)
        size = 1;
    const size_t align = NormaliseAlignment(alignment);
    if (size > SIZE_MAX - align - 65536)
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, align, size) != 0)
        return nullptr;
    return block;
}

void* calloc_internal(size_t count, size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    if (count != 0 && SIZE_MAX / count < size)
        return nullptr;
    void* block = malloc_internal(count * size, alignment, label, options, file, line);
    if (block != nullptr)
        memset(block, 0, count * size);
    return block;
}

void* realloc_internal(void* block, size_t newSize, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    if (block == nullptr)
        return malloc_internal(newSize, alignment, label, options, file, line);
    void* moved = malloc_internal(newSize, alignment, label, options, file, line);
    if (moved == nullptr)
        return nullptr;
    const size_t oldSize = malloc_usable_size(block);
    memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    free(block);
    return moved;
}

void free_alloc_internal(void* block, MemLabelIdentifier)
{
    free(block);
}

void free_internal(void* block)
{
    free(block);
}

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    return malloc_internal(size, alignment, label, kAllocateOptionNone, file, line);
}

void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    return malloc_internal(size, alignment, label, kAllocateOptionNone, file, line);
}

void operator delete(void* block, MemLabelIdentifier label, int, const char*, int) noexcept
{
    free_alloc_internal(block, label);
}

void operator delete[](void* block, MemLabelIdentifier label, int, const char*, int) noexcept
{
    free_alloc_internal(block, label);
}
