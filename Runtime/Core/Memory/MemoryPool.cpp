/*
 * Hands out fixed-size blocks by popping a free list whose links lie inside the free blocks
 * themselves, and takes them back by pushing. When the list is empty, Allocate has AllocNewBubble
 * obtain a larger chunk, cut it up and chain the pieces; recorded chunks are released together by
 * DeallocateAll, which the destructor also runs. Pools for container element types are made under
 * a mutex and entered in a registry, and their slots are remembered so that StaticDestroy can
 * empty them before deleting the pools.
 */
#include "Runtime/Core/Memory/MemoryPool.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Threads/Mutex.h"

dynamic_array<MemoryPool*>* MemoryPool::s_MemoryPools = nullptr;

namespace
{
const uint32_t kBubbleGranularity = 4096;

RegisterRuntimeInitializeAndCleanup s_MemoryPoolRegistry([](void*) { MemoryPool::StaticInitialize(); },
                                                         [](void*) { MemoryPool::StaticDestroy(); }, 0);

// The slots of the memory_pool types' pools, emptied when the registry deletes the pools.
dynamic_array<std::atomic<MemoryPool*>*>* s_AllocatorPoolSlots = nullptr;

// A function-local static is built on first use, so the mutex also works for pools made during
// static initialisation.
Mutex& AllocatorPoolsMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

uint32_t RoundUpToBubbleGranularity(uint32_t size)
{
    return (size + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
}
} // namespace

MemoryPool::MemoryPool(bool, const char*, int blockSize, int allocatedSize, MemLabelIdentifier label, int alignment)
    : m_Bubbles(label), m_BubbleAlignment(alignment > 0 ? uint32_t(alignment) : 16u), m_BubbleLabel(label)
{
    // A free block stores the pointer to the next one in its first bytes, so it needs at least 8.
    m_BlockSize = blockSize < 8 ? 8u : uint32_t(blockSize);
    // A bubble always holds at least one block: a block larger than the requested bubble would
    // otherwise give zero blocks per bubble and the chaining would write outside the bubble.
    uint32_t bubble = allocatedSize > 0 ? uint32_t(allocatedSize) : 0u;
    if (bubble < m_BlockSize)
        bubble = m_BlockSize;
    m_BubbleSize = RoundUpToBubbleGranularity(bubble);
    // The division rounds down and leaves any tail unused: 24-byte blocks in a 32768-byte bubble
    // give 1365 blocks and 8 spare bytes.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        char message[128];
        snprintf(message, sizeof(message), "requested larger amount than block size! requested: %d, blocksize: %d",
                 int(size), int(m_BlockSize));
        ErrorString(message);
        return nullptr;
    }
    if (m_HeadOfFreeList == nullptr)
        AllocNewBubble();
    // The list is still empty when growing is switched off or the new bubble could not be had.
    if (m_HeadOfFreeList == nullptr)
        return nullptr;
    void* block = m_HeadOfFreeList;
    m_HeadOfFreeList = *static_cast<void**>(block);
    return block;
}

// The block must come from this pool; it becomes the new head, so the next Allocate returns it
// first.
void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    *static_cast<void**>(block) = m_HeadOfFreeList;
    m_HeadOfFreeList = block;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllowGrowing)
        return;
    char* bubble = static_cast<char*>(malloc_internal(m_BubbleSize, int(m_BubbleAlignment), m_BubbleLabel,
                                                      kAllocateOptionMayFail, __FILE__, __LINE__));
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    // An unrecorded bubble could never be released by DeallocateAll, so it is given back before
    // any of its blocks reach the free list.
    if (!m_Bubbles.push_back(bubble))
    {
        free_alloc_internal(bubble, m_BubbleLabel);
        ErrorString("out of memory!");
        return;
    }
    // Blocks chain in address order so that consecutive allocations walk the bubble forwards.
    for (uint32_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        *reinterpret_cast<void**>(bubble + size_t(i) * m_BlockSize) = bubble + size_t(i + 1) * m_BlockSize;
    *reinterpret_cast<void**>(bubble + size_t(m_BlocksPerBubble - 1) * m_BlockSize) = m_HeadOfFreeList;
    // The last block already links to the old head, so blocks still free when PreallocateMemory
    // adds bubbles stay reachable.
    m_HeadOfFreeList = bubble;
}

void MemoryPool::PreallocateMemory(int bytes)
{
    const bool allowed = m_AllowGrowing;
    m_AllowGrowing = true;
    // The loop below makes n + 1 bubbles: with 4080 usable bytes each, a request for 10000 gives n
    // = 2 and three bubbles.
    const int n = bytes / int(m_BlockSize * m_BlocksPerBubble);
    if (n >= 0)
    {
        for (int i = 0; i <= n; ++i)
            AllocNewBubble();
    }
    m_AllowGrowing = allowed;
}

// Blocks still in use become invalid too. The free list must be dropped with the bubbles, since it
// points into them.
void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        free_alloc_internal(bubble, m_BubbleLabel);
    m_Bubbles.clear_dealloc();
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::Reset()
{
    // The bubbles stay in m_Bubbles for DeallocateAll, while the next Allocate starts a new one.
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::StaticInitialize()
{
    if (s_MemoryPools == nullptr)
        s_MemoryPools = TAVLO_NEW(dynamic_array<MemoryPool*>, kMemPoolAlloc)(kMemPoolAlloc);
}

void MemoryPool::StaticDestroy()
{
    AutoLock lock(AllocatorPoolsMutex());
    if (s_AllocatorPoolSlots != nullptr)
    {
        // With its slot null, a later request takes the slow path and makes a new pool instead of
        // using a deleted one.
        for (std::atomic<MemoryPool*>* slot : *s_AllocatorPoolSlots)
            slot->store(nullptr, std::memory_order_release);
        TAVLO_DELETE(s_AllocatorPoolSlots, kMemPoolAlloc);
        s_AllocatorPoolSlots = nullptr;
    }
    if (s_MemoryPools == nullptr)
        return;
    for (MemoryPool* pool : *s_MemoryPools)
        TAVLO_DELETE(pool, kMemPoolAlloc);
    TAVLO_DELETE(s_MemoryPools, kMemPoolAlloc);
    s_MemoryPools = nullptr;
}

void MemoryPool::RegisterStaticMemoryPool(MemoryPool* pool)
{
    // Pools of memory_pool types may be made before the ordered initialisers run.
    StaticInitialize();
    s_MemoryPools->push_back(pool);
}

void CreateMemoryPoolForAllocator(MemoryPool*& pool, size_t elementSize)
{
    pool = TAVLO_NEW(MemoryPool, kMemPoolAlloc)(true, "mempoolalloc", int(elementSize), 32768, kMemPoolAlloc, 16);
    MemoryPool::RegisterStaticMemoryPool(pool);
}

MemoryPool* GetMemoryPoolForAllocator(std::atomic<MemoryPool*>& slot, size_t elementSize)
{
    AutoLock lock(AllocatorPoolsMutex());
    // Another thread may have made the pool while this one waited for the lock, so the slot is
    // read again.
    MemoryPool* pool = slot.load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    CreateMemoryPoolForAllocator(pool, elementSize);
    if (s_AllocatorPoolSlots == nullptr)
        s_AllocatorPoolSlots = TAVLO_NEW(dynamic_array<std::atomic<MemoryPool*>*>, kMemPoolAlloc)(kMemPoolAlloc);
    s_AllocatorPoolSlots->push_back(&slot);
    // Published last: the release store pairs with the acquire load in memory_pool::GetPool, so a
    // thread that sees the pointer sees a finished pool.
    slot.store(pool, std::memory_order_release);
    return pool;
}
