// Included at the end of MemoryManager.cpp (one translation unit with the routing).
#include "Runtime/Core/Memory/MemoryMacros.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#ifndef ENGINE_SYSTEM_ALLOCATOR
#define ENGINE_SYSTEM_ALLOCATOR 0
#endif

namespace
{
__attribute__((always_inline)) inline void* AllocateWithShortcut(size_t size, int alignment, MemLabelIdentifier label,
                                                                 AllocateOptions options, const char* file, int line)
{
    MemoryManager& manager = Manager();
    if (void* block = manager.AllocateShortcut(size, alignment, label))
        return block;
    return manager.Allocate(size, alignment, label, options, file, line);
}

__attribute__((always_inline)) inline void DeallocateWithShortcut(void* block, MemLabelIdentifier label)
{
    MemoryManager& manager = Manager();
    if (!manager.DeallocateShortcut(block, label))
        manager.Deallocate(block, label);
}
}

void* malloc_internal(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    return AllocateWithShortcut(size, alignment, label, options, file, line);
}

void* calloc_internal(size_t count, size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    if (count != 0 && SIZE_MAX / count < size)
    {
        DebugStringToFile("Overflow in memory allocator.", 0, "", __LINE__,
                          (options & kAllocateOptionMayFail) ? kLogModeWarning : kLogModeFailedCheck);
        return nullptr;
    }
    void* block = AllocateWithShortcut(count * size, alignment, label, options, file, line);
    if (block != nullptr)
        memset(block, 0, count * size);
    return block;
}

void* realloc_internal(void* block, size_t newSize, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    return Manager().Reallocate(block, newSize, alignment, label, options, file, line);
}

void free_alloc_internal(void* block, MemLabelIdentifier label)
{
    DeallocateWithShortcut(block, label);
}

void free_internal(void* block)
{
    Manager().Deallocate(block);
}

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    return AllocateWithShortcut(size, alignment, label, kAllocateOptionNone, file, line);
}

void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    return AllocateWithShortcut(size, alignment, label, kAllocateOptionNone, file, line);
}

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file, int line)
{
    return AllocateWithShortcut(size, alignment, label, kAllocateOptionNone, file, line);
}

void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file, int line)
{
    return AllocateWithShortcut(size, alignment, label, kAllocateOptionNone, file, line);
}

void operator delete(void* block, MemLabelIdentifier label, int, const char*, int) noexcept
{
    DeallocateWithShortcut(block, label);
}

void operator delete[](void* block, MemLabelIdentifier label, int, const char*, int) noexcept
{
    DeallocateWithShortcut(block, label);
}

void operator delete(void* block, MemLabelIdentifier label, int, const char*, const char*, const char*, int) noexcept
{
    DeallocateWithShortcut(block, label);
}

void operator delete[](void* block, MemLabelIdentifier label, int, const char*, const char*, const char*, int) noexcept
{
    DeallocateWithShortcut(block, label);
}

// Every plain new and delete of the program, the standard library's included, goes through the
// manager under NewDelete. In the sanitizer builds they are left to the sanitizer's own operators,
// which then check every block and every new/delete pairing.
#if !ENGINE_SYSTEM_ALLOCATOR
void* operator new(size_t size)
{
    return AllocateWithShortcut(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size)
{
    return AllocateWithShortcut(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocateWithShortcut(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocateWithShortcut(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateWithShortcut(size == 0 ? 4 : size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateWithShortcut(size == 0 ? 4 : size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateWithShortcut(size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateWithShortcut(size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void operator delete(void* block) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete[](void* block) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete(void* block, size_t) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete[](void* block, size_t) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete(void* block, std::align_val_t) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeallocateWithShortcut(block, kMemNewDelete);
}
#endif
