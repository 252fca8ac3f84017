#pragma once
// Labelled allocation entry points. Every allocation of the engine names a memory label, which says
// what the memory is for and which allocator serves it. All entry points are thread-safe, return
// null on failure (never throw) and return blocks aligned to at least 16 bytes.
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Core/Memory/MemLabels.inc"

enum MemLabelIdentifier : int32_t
{
#define TAVLO_MEM_LABEL_ENUM(name) kMem##name,
    TAVLO_MEM_LABELS(TAVLO_MEM_LABEL_ENUM)
#undef TAVLO_MEM_LABEL_ENUM
    kMemLabelCount,          // 127 built-in labels
    kMemFirstCustomLabel = kMemLabelCount
};
using MemLabelId = MemLabelIdentifier;

// Flags passed with every allocation. Bit 0 asks for a silent null instead of an out-of-memory report.
using AllocateOptions = uint32_t;
enum : AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionMayFail = 1 << 0
};

enum : int
{
    kDefaultMemoryAlignment = 16
};

void* malloc_internal(size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
void* calloc_internal(size_t count, size_t size, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
void* realloc_internal(void* block, size_t newSize, int alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
void free_alloc_internal(void* block, MemLabelIdentifier label);
void free_internal(void* block);
// CheckIntegrity of the allocator that serves the label.
bool ValidateAllocatorIntegrity(MemLabelIdentifier label);

// Convenience forms naming the call site.
#define TAVLO_MALLOC(label, size) malloc_internal((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TAVLO_MALLOC_ALIGNED(label, size, align) malloc_internal((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TAVLO_CALLOC(label, count, size) calloc_internal((count), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TAVLO_REALLOC(label, block, size) realloc_internal((block), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TAVLO_FREE(label, block) free_alloc_internal((block), (label))

// Labelled operator new / delete: placement forms that route through the memory manager.
void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* file, int line);
void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char* file, int line);
void operator delete(void* block, MemLabelIdentifier label, int alignment, const char* file, int line) noexcept;
void operator delete[](void* block, MemLabelIdentifier label, int alignment, const char* file, int line) noexcept;
// The same with an area and an object name, accepted and ignored.
void* operator new(size_t size, MemLabelIdentifier label, int alignment, const char* area, const char* object, const char* file, int line);
void* operator new[](size_t size, MemLabelIdentifier label, int alignment, const char* area, const char* object, const char* file, int line);
void operator delete(void* block, MemLabelIdentifier label, int alignment, const char* area, const char* object, const char* file, int line) noexcept;
void operator delete[](void* block, MemLabelIdentifier label, int alignment, const char* area, const char* object, const char* file, int line) noexcept;

#define TAVLO_NEW(type, label) new ((label), alignof(type) > 16 ? int(alignof(type)) : 16, __FILE__, __LINE__) type
#define TAVLO_NEW_ALIGNED(type, label, align) new ((label), (align), __FILE__, __LINE__) type

// Destroys an object made with TAVLO_NEW and releases its block under the label.
template<typename T>
inline void tavlo_delete_internal(T* object, MemLabelIdentifier label)
{
    if (object == nullptr)
        return;
    object->~T();
    free_alloc_internal(const_cast<void*>(static_cast<const volatile void*>(object)), label);
}
#define TAVLO_DELETE(object, label) tavlo_delete_internal((object), (label))
