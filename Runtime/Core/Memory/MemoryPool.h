#pragma once
// Fixed-size block pool: bubbles obtained under a memory label are cut into blocks chained into a free
// list. Allocation and release are a pop and a push, with no lock and no per-block header, so a pool
// must be used by one thread at a time. Pools registered with RegisterStaticMemoryPool are owned by
// the registry and destroyed by MemoryPool::StaticDestroy.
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
        // Thread-safe one-time creation; the registry owns the pool.
        static MemoryPool* s_Pool = []
        {
            MemoryPool* pool = nullptr;
            CreateMemoryPoolForAllocator(pool, sizeof(T) < 8 ? 8 : sizeof(T));
            return pool;
        }();
        return s_Pool;
    }
};
