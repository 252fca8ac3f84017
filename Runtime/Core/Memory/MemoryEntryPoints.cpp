/*
 * Passes the engine's allocation functions and the global new and delete operators on to the
 * memory manager. The labelled forms carry the caller's label, file and line; the plain operators
 * use kMemNewDelete and a fixed text in place of the file. Apart from calloc_internal, which
 * checks for overflow and clears the block, and the plain operators' handling of empty requests,
 * nothing is decided here. A block must be freed under the label it was allocated with, which is
 * why each delete repeats the label of its new.
 */
#include "Runtime/Core/Memory/MemoryMacros.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#ifndef ENGINE_SYSTEM_ALLOCATOR
// At 0 the plain new and delete operators further down are compiled in; any other value leaves
// them to the toolchain's runtime.
#define ENGINE_SYSTEM_ALLOCATOR 0
#endif

void* malloc_internal(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* calloc_internal(size_t count, size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    // Dividing avoids the overflow it tests for. With a 64-bit size_t and a count of 2, a size of
    // 2^63 is refused because SIZE_MAX / 2 is 2^63 - 1. The test for 0 keeps the division valid.
    if (count != 0 && SIZE_MAX / count < size)
    {
        // A caller that passed kAllocateOptionMayFail is prepared for null, so the message is only
        // a warning.
        DebugStringToFile("Overflow in memory allocator.", 0, "", __LINE__,
                          (options & kAllocateOptionMayFail) ? kLogModeWarning : kLogModeFailedCheck);
        return nullptr;
    }
    void* block = GetMemoryManager().Allocate(count * size, alignment, label, options, file, line);
    if (block != nullptr)
        memset(block, 0, count * size);
    return block;
}

void* realloc_internal(void* block, size_t newSize, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(block, newSize, alignment, label, options, file, line);
}

void free_alloc_internal(void* block, MemLabelIdentifier label)
{
    GetMemoryManager().Deallocate(block, label);
}

// For callers that do not know the label: the manager receives only the pointer.
void free_internal(void* block)
{
    GetMemoryManager().Deallocate(block);
}

// Chosen by a new expression that passes a label, an alignment and a source position in its
// placement arguments.
void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

// The two unnamed strings only select this overload; they are not passed on.
void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char*, const char*, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

// A delete expression does not reach this form. The compiler calls it when a constructor throws
// inside the matching new expression, and it must mirror that operator's parameters, or the memory
// would not be released.
void operator delete(void* block, MemLabelIdentifier label, int, const char*, int) noexcept
{
    GetMemoryManager().Deallocate(block, label);
}

void operator delete[](void* block, MemLabelIdentifier label, int, const char*, int) noexcept
{
    GetMemoryManager().Deallocate(block, label);
}

// The counterpart of the new with two extra strings, for a throwing constructor.
void operator delete(void* block, MemLabelIdentifier label, int, const char*, const char*, const char*, int) noexcept
{
    GetMemoryManager().Deallocate(block, label);
}

void operator delete[](void* block, MemLabelIdentifier label, int, const char*, const char*, const char*, int) noexcept
{
    GetMemoryManager().Deallocate(block, label);
}

// Every plain new and delete of the program, the standard library's included, goes through the
// manager under NewDelete. In the sanitizer builds they are left to the sanitizer's own operators,
// which then check every block and every new/delete pairing.
#if !ENGINE_SYSTEM_ALLOCATOR
void* operator new(size_t size)
{
    // An empty request becomes 4 bytes, because C++ expects new to return a distinct, non-null
    // pointer even for size 0.
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

// Being noexcept, this form can report failure only by returning null.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

// The compiler selects the align_val_t forms for types aligned more strictly than the default new
// alignment; here the type's alignment replaces the fixed 16.
void* operator new(size_t size, std::align_val_t alignment)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, int(alignment), kMemNewDelete, kAllocateOptionNone, "Overloaded New[]", 0);
}

// Uses the same label as every plain new above, so the two sides have to change together.
void operator delete(void* block) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

void operator delete[](void* block) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

// The nothrow forms of delete run when a constructor throws after a nothrow new.
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

// The compiler may pass the object's size here; it is ignored, as the manager gets by with the
// block and its label.
void operator delete(void* block, size_t) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

void operator delete[](void* block, size_t) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

// The alignment is not needed for freeing, so aligned and ordinary blocks take the same path.
void operator delete(void* block, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

void operator delete[](void* block, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

// Pairs with the aligned nothrow new when the constructor throws.
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}

void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(block, kMemNewDelete);
}
#endif
