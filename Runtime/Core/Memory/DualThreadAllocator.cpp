/*
 * Picks a home for each block by its size and the calling thread, and carries main-heap blocks
 * freed on workers back to the main thread. Allocate tries the bucket allocator, then the calling
 * thread's heap; TryDeallocate asks one allocator after another until one recognises the block. A
 * worker that frees a main-heap block creates the DelayedPointerDeletionManager on first need and
 * appends to its array, which the main thread drains in AllocateFromCurrentHeap, FrameMaintenance
 * or ThreadCleanup. The manager's mutex guards the array, while the manager pointer and the
 * pending flag are read atomically without it.
 */
#include "Runtime/Core/Memory/DualThreadAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/WorkerHeapAllocator.h"
#include "Runtime/Core/Memory/MainThreadCheck.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Two workers must never create two managers for one allocator.
Mutex g_CreateDelayedDeletionManagerLock;
}

DelayedPointerDeletionManager::DelayedPointerDeletionManager(BaseAllocator* mainAllocator, BaseAllocator* threadAllocator)
    : m_MainAllocator(mainAllocator), m_ThreadAllocator(threadAllocator)
{
}

// Drains before dropping the array, which holds the only record of the queued blocks. The drain
// calls into the main heap, so that heap must still exist.
DelayedPointerDeletionManager::~DelayedPointerDeletionManager()
{
    CleanupPendingMainThreadPointers();
    DeallocateLocalMemory();
}

// The caller holds the mutex. On failure both fields stay as they were, and the caller notices by
// comparing count and capacity again.
void DelayedPointerDeletionManager::GrowPendingBuffer()
{
    // Doubles with a floor of 128 slots: 0 reserved gives 128, and 128 gives 256.
    const uint32_t capacity = m_MainThreadPendingReserved * 2 < 128 ? 128 : m_MainThreadPendingReserved * 2;
    // Taken from the worker heap because the thread adding a block is a worker, which may not
    // allocate from the unlocked main heap.
    void* grown = m_ThreadAllocator->Reallocate(m_MainThreadPendingPointers, sizeof(void*) * capacity, 16);
    if (grown == nullptr)
        return;
    m_MainThreadPendingPointers = static_cast<void**>(grown);
    m_MainThreadPendingReserved = capacity;
}

void DelayedPointerDeletionManager::AddPointerToMainThreadDealloc(void* block)
{
    AutoLock lock(m_MainThreadPendingPointersMutex);
    // With 128 slots reserved, the 128th block still fits (127 + 1 is not above 128); the 129th
    // makes the array grow.
    if (m_MainThreadPendingCount + 1 > m_MainThreadPendingReserved)
    {
        GrowPendingBuffer();
        if (m_MainThreadPendingCount + 1 > m_MainThreadPendingReserved)
            return; // no room: the block stays allocated rather than being written past the array
    }
    m_MainThreadPendingPointers[m_MainThreadPendingCount++] = block;
    // Set while the mutex is held, so a drain cannot clear the flag between the store of the entry
    // and this line.
    __atomic_store_n(&m_HasPendingDeletes, 1, __ATOMIC_RELEASE);
}

void DelayedPointerDeletionManager::CleanupPendingMainThreadPointers()
{
    AutoLock lock(m_MainThreadPendingPointersMutex);
    __atomic_store_n(&m_HasPendingDeletes, 0, __ATOMIC_RELEASE);
    // The mutex stays held for the whole loop, so a worker adding a block waits until the batch is
    // released. The array keeps its capacity for the next batch.
    for (uint32_t i = 0; i < m_MainThreadPendingCount; ++i)
        m_MainAllocator->Deallocate(m_MainThreadPendingPointers[i]);
    m_MainThreadPendingCount = 0;
}

// The count is not reset here, so the queue has to be empty when this runs. A capacity of 0 makes
// the next addition grow from a null array.
void DelayedPointerDeletionManager::DeallocateLocalMemory()
{
    AutoLock lock(m_MainThreadPendingPointersMutex);
    m_ThreadAllocator->Deallocate(m_MainThreadPendingPointers);
    m_MainThreadPendingPointers = nullptr;
    m_MainThreadPendingReserved = 0;
}

uint32_t DelayedPointerDeletionManager::GetPendingCount()
{
    AutoLock lock(m_MainThreadPendingPointersMutex);
    return m_MainThreadPendingCount;
}

uint32_t DelayedPointerDeletionManager::GetPendingCapacity()
{
    AutoLock lock(m_MainThreadPendingPointersMutex);
    return m_MainThreadPendingReserved;
}

template<class U>
DualThreadAllocator<U>::DualThreadAllocator(const char* name, BucketAllocator* bucketAllocator,
                                            BaseAllocator* mainAllocator, BaseAllocator* threadAllocator)
    : BaseAllocator(name), m_BucketAllocator(bucketAllocator), m_MainAllocator(mainAllocator), m_ThreadAllocator(threadAllocator)
{
}

template<class U>
DualThreadAllocator<U>::DualThreadAllocator(const char* name, BucketAllocator* bucketAllocator,
                                            BaseAllocator* mainAllocator, WorkerHeapAllocator* workerHeaps)
    : DualThreadAllocator(name, bucketAllocator, mainAllocator, static_cast<BaseAllocator*>(workerHeaps))
{
    // The same object as m_ThreadAllocator, kept under its concrete type: size and integrity
    // queries use the base pointer, worker allocation and freeing use this one.
    m_WorkerHeaps = workerHeaps;
}

// The manager was built by placement new in memory from malloc_internal, so it is destroyed by
// hand and its memory returned under the same label.
template<class U>
DualThreadAllocator<U>::~DualThreadAllocator()
{
    if (DelayedPointerDeletionManager* manager = GetDelayedDeletionManager())
    {
        manager->~DelayedPointerDeletionManager();
        free_alloc_internal(manager, kMemManager);
    }
}

template<class U>
BaseAllocator* DualThreadAllocator<U>::GetCurrentAllocator() const
{
    return MemoryThreads::IsMainThread() ? m_MainAllocator : m_ThreadAllocator;
}

template<class U>
void DualThreadAllocator<U>::CreateDelayedDeletionManager()
{
    AutoLock lock(g_CreateDelayedDeletionManagerLock);
    // Asked again under the lock: two workers may both have seen null before calling, and the
    // second must find the first one's manager here.
    if (GetDelayedDeletionManager() != nullptr)
        return;
    void* memory = malloc_internal(sizeof(DelayedPointerDeletionManager), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    // The release store pairs with the acquire load in GetDelayedDeletionManager: a thread that
    // sees the pointer also sees the constructed object.
    __atomic_store_n(&m_DelayedDeletion, new (memory) DelayedPointerDeletionManager(m_MainAllocator, m_ThreadAllocator),
                     __ATOMIC_RELEASE);
}

template<class U>
void* DualThreadAllocator<U>::Allocate(size_t size, int alignment)
{
    // An alignment above 16 goes straight to a heap even for a tiny size, for example 8 bytes
    // aligned to 32. A null from the bucket allocator is no failure yet; the heap is tried next.
    if (m_BucketAllocator != nullptr && alignment <= 16 && size <= m_BucketAllocator->GetMaxBucketSize())
    {
        if (void* block = m_BucketAllocator->Allocate(size, alignment))
            return block;
    }
    return AllocateFromCurrentHeap(size, alignment);
}

template<class U>
void* DualThreadAllocator<U>::AllocateFromCurrentHeap(size_t size, int alignment)
{
    if (MemoryThreads::IsMainThread())
    {
        DelayedPointerDeletionManager* manager = GetDelayedDeletionManager();
        // The unlocked hint spares the main thread the mutex when nothing is queued; an addition
        // it misses is picked up by a later call. Draining first lets this request reuse the
        // released memory.
        if (manager != nullptr && manager->HasPending())
            manager->CleanupPendingMainThreadPointers();
        return m_MainAllocator->Allocate(size, alignment);
    }
    // The qualified call skips virtual dispatch.
    if (m_WorkerHeaps != nullptr)
        return m_WorkerHeaps->WorkerHeapAllocator::Allocate(size, alignment);
    return m_ThreadAllocator->Allocate(size, alignment);
}

template<class U>
bool DualThreadAllocator<U>::TryDeallocate(void* block)
{
    if (block == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(block))
        return true;
    return TryDeallocateFromCurrentHeap(block);
}

template<class U>
bool DualThreadAllocator<U>::TryDeallocateFromCurrentHeap(void* block)
{
    // The main thread may free in both heaps directly, since the main heap is its own and the
    // worker heap locks. Nothing needs queuing here.
    if (MemoryThreads::IsMainThread())
        return m_MainAllocator->TryDeallocate(block) || m_ThreadAllocator->TryDeallocate(block);
    if (m_WorkerHeaps != nullptr ? m_WorkerHeaps->TryDeallocateFromLikelyHeaps(block)
                                 : m_ThreadAllocator->TryDeallocate(block))
        return true;
    return TryDeallocateFromWorkerElsewhere(block);
}

template<class U>
bool DualThreadAllocator<U>::TryDeallocateFromWorkerElsewhere(void* block)
{
    // Only the main heap's own blocks are queued; anything else is refused, so the memory
    // manager can find the block's real owner.
    if (!m_MainAllocator->Contains(block))
        return m_WorkerHeaps != nullptr && m_WorkerHeaps->TryDeallocateFromOtherHeaps(block);
    // Looking before calling keeps the global mutex out of every free after the first.
    if (GetDelayedDeletionManager() == nullptr)
        CreateDelayedDeletionManager();
    if (DelayedPointerDeletionManager* manager = GetDelayedDeletionManager())
        manager->AddPointerToMainThreadDealloc(block);
    // Also true when no manager or array slot could be had: the owner is known, so the search must
    // end, and the block stays allocated.
    return true;
}

template<class U>
void DualThreadAllocator<U>::Deallocate(void* block)
{
    TryDeallocate(block);
}

// A block stays where it is handled best: bucket blocks in the buckets while they fit, blocks of
// the calling thread's heap in that heap, and blocks of the other heap are moved by copying. When
// a move cannot get new memory, the result is null and the old block remains valid.
template<class U>
void* DualThreadAllocator<U>::Reallocate(void* block, size_t size, int alignment)
{
    if (m_BucketAllocator != nullptr && block != nullptr)
    {
        // The size doubles as the ownership test: 0 means that the bucket allocator does not hold
        // the block.
        const size_t bucketSize = m_BucketAllocator->GetPtrSize(block);
        if (bucketSize != 0)
        {
            if (alignment <= 16 && size <= m_BucketAllocator->GetMaxBucketSize())
            {
                if (void* moved = m_BucketAllocator->Reallocate(block, size, alignment))
                    return moved;
            }
            void* moved = Allocate(size, alignment);
            if (moved == nullptr)
                return nullptr;
            // Copies the smaller of both sizes: a bucketSize of 64 copies 64 bytes when growing to
            // 100, and 40 when shrinking to 40.
            memcpy(moved, block, bucketSize < size ? bucketSize : size);
            m_BucketAllocator->Deallocate(block);
            return moved;
        }
    }
    BaseAllocator* current = GetCurrentAllocator();
    // A null block is a plain allocation from the current heap; the buckets are not tried for it.
    if (block == nullptr || current->Contains(block))
        return current->Reallocate(block, size, alignment);
    BaseAllocator* other = current == m_MainAllocator ? m_ThreadAllocator : m_MainAllocator;
    const size_t oldSize = other->GetPtrSize(block);
    void* moved = current->Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, oldSize < size ? oldSize : size);
    // Goes through the full routing rather than other->Deallocate, because on a worker the old
    // block lies in the main heap and has to be queued.
    Deallocate(block);
    return moved;
}

template<class U>
bool DualThreadAllocator<U>::Contains(const void* block) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(block))
        return true;
    BaseAllocator* current = GetCurrentAllocator();
    BaseAllocator* other = current == m_MainAllocator ? m_ThreadAllocator : m_MainAllocator;
    return current->Contains(block) || other->Contains(block);
}

template<class U>
size_t DualThreadAllocator<U>::GetPtrSize(const void* block) const
{
    if (m_BucketAllocator != nullptr)
    {
        if (const size_t size = m_BucketAllocator->GetPtrSize(block))
            return size;
    }
    // A block that neither the buckets nor the main heap holds is put to the worker heap without a
    // further check.
    return m_MainAllocator->Contains(block) ? m_MainAllocator->GetPtrSize(block) : m_ThreadAllocator->GetPtrSize(block);
}

template<class U>
bool DualThreadAllocator<U>::CheckIntegrity()
{
    bool intact = m_ThreadAllocator->CheckIntegrity();
    // A worker leaves out the main heap, which the main thread may be changing without a lock. The
    // call stands before && so that the main heap is walked even after the worker heap has failed.
    if (MemoryThreads::IsMainThread())
        intact = m_MainAllocator->CheckIntegrity() && intact;
    return intact;
}

template<class U>
size_t DualThreadAllocator<U>::GetAllocatedMemorySize() const
{
    // Blocks waiting in the deletion queue still count as allocated, since the main heap has not
    // released them yet.
    return m_MainAllocator->GetAllocatedMemorySize() + (m_ThreadAllocator ? m_ThreadAllocator->GetAllocatedMemorySize() : 0);
}

template<class U>
size_t DualThreadAllocator<U>::GetReservedMemorySize() const
{
    return m_MainAllocator->GetReservedMemorySize() + (m_ThreadAllocator ? m_ThreadAllocator->GetReservedMemorySize() : 0);
}

template<class U>
size_t DualThreadAllocator<U>::GetBookKeepingMemorySize() const
{
    return m_MainAllocator->GetBookKeepingMemorySize() + (m_ThreadAllocator ? m_ThreadAllocator->GetBookKeepingMemorySize() : 0);
}

template<class U>
size_t DualThreadAllocator<U>::GetPeakAllocatedMemorySize() const
{
    // The sum of the two peaks: an upper bound, since the heaps need not peak together.
    return m_MainAllocator->GetPeakAllocatedMemorySize() +
           (m_ThreadAllocator ? m_ThreadAllocator->GetPeakAllocatedMemorySize() : 0);
}

template<class U>
int DualThreadAllocator<U>::GetNumberOfAllocations() const
{
    return m_MainAllocator->GetNumberOfAllocations() + (m_ThreadAllocator ? m_ThreadAllocator->GetNumberOfAllocations() : 0);
}

// Belongs on the main thread: the drain enters the unlocked main heap without asking which thread
// is calling.
template<class U>
void DualThreadAllocator<U>::FrameMaintenance(bool cleanup)
{
    if (DelayedPointerDeletionManager* manager = GetDelayedDeletionManager())
    {
        manager->CleanupPendingMainThreadPointers();
        if (cleanup)
        {
            manager->DeallocateLocalMemory();
            ThreadCleanup();
        }
    }
}

template<class U>
void DualThreadAllocator<U>::ThreadCleanup()
{
    // A worker returns at once, because the drain below releases into the main heap.
    if (!MemoryThreads::IsMainThread())
        return;
    DelayedPointerDeletionManager* manager = GetDelayedDeletionManager();
    if (manager == nullptr)
        return;
    manager->CleanupPendingMainThreadPointers();
    __atomic_store_n(&m_DelayedDeletion, nullptr, __ATOMIC_RELEASE);
    manager->~DelayedPointerDeletionManager();
    free_alloc_internal(manager, kMemManager);
}

// The members are defined in this source and not in the header, so another underlying heap type
// needs its own instantiation here.
template class DualThreadAllocator<DynamicHeapAllocator<LowLevelAllocator>>;
