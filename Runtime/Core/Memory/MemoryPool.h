#pragma once
// Fixed-size block pool: bubbles obtained under a memory label are cut into blocks chained into a free
// list. Allocation and release are a pop and a push, with no lock and no per-block header, so a pool
// must be used by one thread at a time. Pools registered with RegisterStaticMemoryPool are owned by
// the registry and destroyed by MemoryPool::StaticDestroy.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

class MemoryPool
{
public:
    // The thread-check flag and the name are accepted for the callers' sake and not stored.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int allocatedSize,
               MemLabelIdentifier label = kMemPoolAlloc, int alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate() { return Allocate(m_BlockSize); }
    // Null (and an error logged) when size exceeds the block size or no bubble can be had.
    void* Allocate(size_t size);
    void Deallocate(void* block);

    // Releases every bubble; the pool stays usable.
    void DeallocateAll();
    // Forgets the free list without releasing the bubbles.
    void Reset();
    void PreallocateMemory(int bytes);
    void AllocNewBubble();

    void SetAllowGrowing(bool allow) { m_AllowGrowing = allow; }
    int GetBlockSize() const { return int(m_BlockSize); }
    int GetBubbleSize() const { return int(m_BubbleSize); }
    int GetBlocksPerBubble() const { return int(m_BlocksPerBubble); }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

    static void StaticInitialize();
    static void StaticDestroy();
    // The registry takes ownership (the pool must come from TAVLO_NEW with the PoolAlloc label).
    static void RegisterStaticMemoryPool(MemoryPool* pool);

private:
    uint32_t m_BlockSize;
    uint32_t m_BubbleSize;
    uint32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_HeadOfFreeList = nullptr;
    bool m_AllowGrowing = true;
    uint32_t m_BubbleAlignment;
    MemLabelIdentifier m_BubbleLabel;

    static dynamic_array<MemoryPool*>* s_MemoryPools;
};

// Makes the pool of a memory_pool element type and registers it.
void CreateMemoryPoolForAllocator(MemoryPool*& pool, size_t elementSize);
// The pool held in slot, made and registered on first use (from any thread; one is made). The
// registry's destruction empties the slot with the pool, so a runtime started again makes a new one.
MemoryPool* GetMemoryPoolForAllocator(std::atomic<MemoryPool*>& slot, size_t elementSize);

// Standard-container allocator: single elements come from one pool per element type, anything else
// from the PoolAlloc label.
template<typename T>
class memory_pool
{
public:
    using value_type = T;
    memory_pool() = default;
    template<typename U>
    memory_pool(const memory_pool<U>&)
    {
    }

    T* allocate(size_t count, const void* = nullptr)
    {
        if (count == 1)
            return static_cast<T*>(GetPool()->Allocate(sizeof(T)));
        return static_cast<T*>(malloc_internal(count * sizeof(T), 16, kMemPoolAlloc, 0, __FILE__, __LINE__));
    }
    void deallocate(T* block, size_t count)
    {
        if (count == 1)
            GetPool()->Deallocate(block);
        else
            free_alloc_internal(block, kMemPoolAlloc);
    }
    template<typename U>
    bool operator==(const memory_pool<U>&) const
    {
        return true;
    }
    template<typename U>
    bool operator!=(const memory_pool<U>&) const
    {
        return false;
    }

private:
    static MemoryPool* GetPool()
    {
        // The registry owns the pool; its clean-up empties the slot.
        static std::atomic<MemoryPool*> s_Pool{nullptr};
        MemoryPool* pool = s_Pool.load(std::memory_order_acquire);
        return pool != nullptr ? pool : GetMemoryPoolForAllocator(s_Pool, sizeof(T) < 8 ? 8 : sizeof(T));
    }
};
