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
// Whatever the entry points' shortcut cannot serve leaves through one tail call to these.
__attribute__((noinline)) void* AllocateThroughManager(size_t size, int alignment, MemLabelIdentifier label,
                                                       AllocateOptions options, const char* file, int line)
{
    return Manager().Allocate(size, alignment, label, options, file, line);
}

__attribute__((noinline)) void DeallocateThroughManager(void* block, MemLabelIdentifier label)
{
    Manager().Deallocate(block, label);
}
} // namespace

// Called only with the manager made and active, for a label that uses the bucket allocator.
__attribute__((noinline)) void* MemoryManager::AllocateFromLabelHeaps(size_t size, int alignment,
                                                                      MemLabelIdentifier label, AllocateOptions options,
                                                                      const char* file, int line)
{
    MemoryManager& manager = *s_ManagerInstance;
    // Sizes near the overflow limit are left to the routing, which reports them.
    if (size < (size_t(1) << 40))
    {
        if (void* block = manager.m_LabelHeaps[label]->AllocateFromHeaps(size, 16))
            return block;
    }
    return manager.AllocateRouted(size, alignment, label, options, file, line);
}

__attribute__((noinline)) void MemoryManager::DeallocateFromLabelHeaps(void* block, MemLabelIdentifier label)
{
    MemoryManager& manager = *s_ManagerInstance;
    if (block != nullptr && manager.m_LabelHeaps[label]->TryDeallocateFromHeaps(block))
        return;
    manager.DeallocateRouted(block, label);
}

// Ends where AllocateShortcut and the routing would (TempAlloc is never a bucket label).
inline __attribute__((always_inline)) void* MemoryManager::AllocateEntry(size_t size, int alignment,
                                                                         MemLabelIdentifier label,
                                                                         AllocateOptions options, const char* file,
                                                                         int line)
{
    if (alignment <= 16 && uint32_t(label) < uint32_t(kMemLabelCount) && __atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
    {
        const size_t request = size == 0 ? 1 : size;
        if (label == kMemTempAlloc)
        {
            StackAllocator* stack = static_cast<StackAllocator*>(TLSDetail::t_UniqueThreadAllocator);
            if (m_HasStacks && stack != nullptr)
            {
                if (void* block = stack->AllocateInRegion(request, 16))
                    return block;
            }
        }
        else if (m_LabelUsesBuckets[label])
        {
            if (request > m_SmallBlockLimit)
                return AllocateFromLabelHeaps(request, alignment, label, options, file, line);
            if (void* block = m_SmallBlocks->AllocateCached(request))
                return block;
        }
    }
    return AllocateThroughManager(size, alignment, label, options, file, line);
}

inline __attribute__((always_inline)) void MemoryManager::DeallocateEntry(void* block, MemLabelIdentifier label)
{
    if (uint32_t(label) < uint32_t(kMemLabelCount) && __atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE))
    {
        if (label == kMemTempAlloc)
        {
            StackAllocator* stack = static_cast<StackAllocator*>(TLSDetail::t_UniqueThreadAllocator);
            if (m_HasStacks && stack != nullptr && stack->ReleaseTop(block))
                return;
        }
        else if (m_LabelUsesBuckets[label])
        {
            if (!m_SmallBlocks->IsBucketBlock(block))
                return DeallocateFromLabelHeaps(block, label);
            if (m_SmallBlocks->DeallocateCached(block))
                return;
        }
    }
    DeallocateThroughManager(block, label);
}

namespace
{
__attribute__((always_inline)) inline void* AllocateWithShortcut(size_t size, int alignment, MemLabelIdentifier label,
                                                                 AllocateOptions options, const char* file, int line)
{
    if (MemoryManager* manager = __atomic_load_n(&s_ManagerInstance, __ATOMIC_ACQUIRE))
        return manager->AllocateEntry(size, alignment, label, options, file, line);
    return AllocateThroughManager(size, alignment, label, options, file, line);
}

__attribute__((always_inline)) inline void DeallocateWithShortcut(void* block, MemLabelIdentifier label)
{
    if (MemoryManager* manager = __atomic_load_n(&s_ManagerInstance, __ATOMIC_ACQUIRE))
        return manager->DeallocateEntry(block, label);
    DeallocateThroughManager(block, label);
}
} // namespace

void* malloc_internal(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file,
                      int line)
{
    return AllocateWithShortcut(size, alignment, label, options, file, line);
}

void* calloc_internal(size_t count, size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options,
                      const char* file, int line)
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

void* realloc_internal(void* block, size_t newSize, int alignment, MemLabelIdentifier label, AllocateOptions options,
                       const char* file, int line)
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

void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file,
                   int line)
{
    return AllocateWithShortcut(size, alignment, label, kAllocateOptionNone, file, line);
}

void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file,
                     int line)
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
    return AllocateWithShortcut(size == 0 ? 4 : size, int(alignment), kMemNewDelete, kAllocateOptionNone,
                                "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateWithShortcut(size == 0 ? 4 : size, int(alignment), kMemNewDelete, kAllocateOptionNone,
                                "Overloaded New[]", 0);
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
