#pragma once
// Under the address sanitizer, the engine heaps mark the ranges that no caller holds (unused pool
// and page space, free slots, blocks given back) as unaddressable, so a use after free inside an
// engine heap is reported like one in the system heap. Without the sanitizer every call is empty.
// The heaps' own structures inside such ranges (block headers, free-list links) are reached only
// by functions marked HEAP_INTERNALS, which the sanitizer does not check.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_INTERNALS __attribute__((no_sanitize_address))
inline void PoisonHeapRange(const void* begin, size_t size)
{
    __asan_poison_memory_region(begin, size);
}
inline void UnpoisonHeapRange(const void* begin, size_t size)
{
    __asan_unpoison_memory_region(begin, size);
}
#else
#define HEAP_INTERNALS
inline void PoisonHeapRange(const void*, size_t)
{
}
inline void UnpoisonHeapRange(const void*, size_t)
{
}
#endif
