#pragma once
// Two-level segregated fit allocator over one caller-owned memory range (64-bit layout: 8-byte
// granularity, 32 second-level lists, 25 first-level classes, blocks below 4 GiB). Allocation and
// release take constant time. An instance is the address of its control structure, placed at the
// start of the range. Not thread-safe: the owner serialises access.
#include <cstddef>

#include "Runtime/Core/Memory/HeapPoisoning.h"

typedef void* tlsf_t;
typedef void (*tlsf_walker)(void* block, size_t size, int used, void* user);

// Null (and a console line naming the minimum) when the range cannot hold one block.
tlsf_t tlsf_create(void* memory, size_t bytes);
// The memory stays the caller's.
void tlsf_destroy(tlsf_t tlsf);

void* tlsf_malloc(tlsf_t tlsf, size_t size);
void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size);
// A null block allocates, a size of 0 frees; null when the block cannot grow (it is then untouched).
void* tlsf_realloc(tlsf_t tlsf, void* block, size_t size);
void* tlsf_realloc_align(tlsf_t tlsf, void* block, size_t alignment, size_t size);
void tlsf_free(tlsf_t tlsf, void* block);

// The size word sits just before the block, its two low bits being flags.
HEAP_INTERNALS inline size_t tlsf_block_size(const void* block)
{
    return block ? *(static_cast<const size_t*>(block) - 1) & ~size_t(3) : 0;
}
// Bytes of a range that never serve blocks: the control structure plus the pool's sentinels.
size_t tlsf_overhead();

// 0 when the pool and the free lists are consistent; a count of broken rules otherwise.
int tlsf_check_heap(tlsf_t tlsf);
// Every block in address order; without a walker each block is printed to standard output.
void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user);
