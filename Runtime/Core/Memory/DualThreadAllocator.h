#pragma once
// Joins the shared bucket allocator, a main-thread heap without locking and a locked worker heap:
// the main thread allocates without waiting for a lock, every other thread uses the worker heap,
// and any thread may free any block. A worker cannot touch the unlocked main heap, so the
// main-heap blocks it frees are queued in a DelayedPointerDeletionManager and released by the
// main thread at its next allocation through this allocator or at frame maintenance.
// The worker heap may be a WorkerHeapAllocator (several locked heaps, one per group of threads):
// a worker then frees a block by asking its own heap first, the main heap next and the other
// worker heaps last.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MainThreadCheck.h"
#include "Runtime/Core/Memory/WorkerHeapAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class BucketAllocator;

class DelayedPointerDeletionManager
{
public:
    DelayedPointerDeletionManager(BaseAllocator* mainAllocator, BaseAllocator* threadAllocator);
    ~DelayedPointerDeletionManager();

    // Any thread: queue a main-heap block for the main thread.
    void AddPointerToMainThreadDealloc(void* block);
    // Main thread: release the queued blocks in the order they came.
    void CleanupPendingMainThreadPointers();
    // Releases the pending array (the next addition obtains a new one).
    void DeallocateLocalMemory();
    // A hint read without the lock.
    bool HasPending() const { return __atomic_load_n(&m_HasPendingDeletes, __ATOMIC_ACQUIRE) != 0; }
    uint32_t GetPendingCount();
    uint32_t GetPendingCapacity();

private:
    void GrowPendingBuffer();

    void** m_MainThreadPendingPointers = nullptr;
    uint32_t m_MainThreadPendingCount = 0;
    uint32_t m_MainThreadPendingReserved = 0;
    int m_HasPendingDeletes = 0;
    BaseAllocator* m_MainAllocator;
    BaseAllocator* m_ThreadAllocator;
    Mutex m_MainThreadPendingPointersMutex;
};

template<class UnderlyingAllocator>
class DualThreadAllocator : public BaseAllocator
{
public:
    // The heaps stay owned by the caller (the memory manager destroys them).
    DualThreadAllocator(const char* name, BucketAllocator* bucketAllocator, BaseAllocator* mainAllocator,
                        BaseAllocator* threadAllocator);
    DualThreadAllocator(const char* name, BucketAllocator* bucketAllocator, BaseAllocator* mainAllocator,
                        WorkerHeapAllocator* workerHeaps);
    ~DualThreadAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    // False for a block that none of the three allocators holds.
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;
    bool CheckIntegrity() override;

    // The heap parts of Allocate and TryDeallocate, for callers that tried the bucket allocator
    // already (the memory manager's routing). A worker's own heaps are asked inline.
    void* AllocateFromHeaps(size_t size, int alignment)
    {
        if (m_WorkerHeaps != nullptr && !MemoryThreads::IsMainThread())
            return m_WorkerHeaps->WorkerHeapAllocator::Allocate(size, alignment);
        return AllocateFromCurrentHeap(size, alignment);
    }
    bool TryDeallocateFromHeaps(void* block)
    {
        if (m_WorkerHeaps != nullptr && !MemoryThreads::IsMainThread())
            return m_WorkerHeaps->TryDeallocateFromLikelyHeaps(block) || TryDeallocateFromWorkerElsewhere(block);
        return TryDeallocateFromCurrentHeap(block);
    }

    // Sums over the two heaps (the bucket allocator is counted once by the memory manager).
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    int GetNumberOfAllocations() const override;

    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    BaseAllocator* GetCurrentAllocator() const;
    BaseAllocator* GetMainAllocator() const { return m_MainAllocator; }
    BaseAllocator* GetThreadAllocator() const { return m_ThreadAllocator; }
    // Null until a worker first frees a main-heap block.
    DelayedPointerDeletionManager* GetDelayedDeletionManager() const
    {
        return __atomic_load_n(&m_DelayedDeletion, __ATOMIC_ACQUIRE);
    }

private:
    void CreateDelayedDeletionManager();
    // Out of line, so that the bucket allocator's path through Allocate and TryDeallocate stays
    // short.
    __attribute__((noinline)) void* AllocateFromCurrentHeap(size_t size, int alignment);
    __attribute__((noinline)) bool TryDeallocateFromCurrentHeap(void* block);
    // A worker's block that none of its likely heaps holds: the main heap's is queued for the main
    // thread; the rest is looked for in the other worker heaps.
    bool TryDeallocateFromWorkerElsewhere(void* block);

    BucketAllocator* m_BucketAllocator;
    BaseAllocator* m_MainAllocator;
    BaseAllocator* m_ThreadAllocator;
    // The worker heap when it is a set of heaps, else null.
    WorkerHeapAllocator* m_WorkerHeaps = nullptr;
    DelayedPointerDeletionManager* m_DelayedDeletion = nullptr;
};

template<class LLAlloc>
class DynamicHeapAllocator;
extern template class DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator>>;
