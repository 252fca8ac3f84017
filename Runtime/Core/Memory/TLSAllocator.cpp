/*
 * Forwards each memory call to the stack that the calling thread registered, found through a
 * thread-local pointer, so the forwarding takes no lock. ThreadInitialize must run on a thread
 * before its first allocation, and ThreadCleanup on the same thread when it is done; without a
 * stack, allocations return null and releases do nothing. A locked table of the same stacks serves
 * only the size totals over threads.
 */
#include "Runtime/Core/Memory/TLSAllocator.h"

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// Initial-exec: the engine library is linked at start-up, never loaded later, so the slot is a
// fixed offset from the thread pointer.
__thread BaseAllocator* TLSDetail::t_UniqueThreadAllocator __attribute__((tls_model("initial-exec"))) = nullptr;
using TLSDetail::t_UniqueThreadAllocator;

namespace
{
// Held for table changes and for whole statistics sums, so it also decides when a stack may be
// destroyed.
Mutex g_AllocatorTableLock;
std::atomic<int> s_NumberOfInstances{0};
// Every thread's stack, for the statistics; empty entries are null.
std::atomic<BaseAllocator*> s_ThreadTempAllocators[TLSAllocator<StackAllocator>::kMaxThreadTempAllocators];
}

template<class U>
TLSAllocator<U>::TLSAllocator(const char* name) : BaseAllocator(name)
{
    // fetch_add returns the count before this instance, so the first one sees 0. A second is
    // reported but still constructed, and shares the same thread-local pointer and table.
    if (s_NumberOfInstances.fetch_add(1, std::memory_order_relaxed) != 0)
        DebugStringToFile("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, "",
                          __LINE__, kLogModeError);
}

template<class U>
TLSAllocator<U>::~TLSAllocator()
{
    s_NumberOfInstances.fetch_sub(1, std::memory_order_relaxed);
}

template<class U>
U* TLSAllocator<U>::GetCurrentAllocator() const
{
    // The cast is unchecked: what ThreadInitialize is given must really be a U.
    return static_cast<U*>(t_UniqueThreadAllocator);
}

// Takes over the allocator, which ThreadCleanup deletes. If the table is full, the thread still
// gets its stack, but the size totals leave it out.
template<class U>
void TLSAllocator<U>::ThreadInitialize(BaseAllocator* allocator)
{
    t_UniqueThreadAllocator = allocator;
    AutoLock lock(g_AllocatorTableLock);
    for (auto& entry : s_ThreadTempAllocators)
    {
        if (entry.load(std::memory_order_relaxed) == nullptr)
        {
            entry.store(allocator, std::memory_order_release);
            break;
        }
    }
}

template<class U>
void TLSAllocator<U>::ThreadCleanup()
{
    U* allocator = GetCurrentAllocator();
    if (allocator == nullptr)
        return;
    // Cleared before the deletion so that nothing on this thread reaches the dying stack through
    // the pointer.
    t_UniqueThreadAllocator = nullptr;
    {
        AutoLock lock(g_AllocatorTableLock);
        for (auto& entry : s_ThreadTempAllocators)
        {
            if (entry.load(std::memory_order_relaxed) == allocator)
            {
                entry.store(nullptr, std::memory_order_release);
                break;
            }
        }
    }
    // By now no sum can reach the stack, because its entry was cleared under the lock that
    // SumOverThreads holds while reading. The deletion itself can therefore run outside that lock.
    TAVLO_DELETE(allocator, kMemManager);
}

template<class U>
void* TLSAllocator<U>::Allocate(size_t size, int alignment)
{
    U* allocator = GetCurrentAllocator();
    return allocator ? allocator->Allocate(size, alignment) : nullptr;
}

template<class U>
void* TLSAllocator<U>::Reallocate(void* block, size_t size, int alignment)
{
    U* allocator = GetCurrentAllocator();
    return allocator ? allocator->Reallocate(block, size, alignment) : nullptr;
}

template<class U>
void TLSAllocator<U>::Deallocate(void* block)
{
    if (U* allocator = GetCurrentAllocator())
        allocator->TryDeallocate(block);
}

template<class U>
bool TLSAllocator<U>::TryDeallocate(void* block)
{
    U* allocator = GetCurrentAllocator();
    return allocator ? allocator->TryDeallocate(block) : false;
}

template<class U>
bool TLSAllocator<U>::Contains(const void* block) const
{
    U* allocator = GetCurrentAllocator();
    return allocator ? allocator->Contains(block) : false;
}

template<class U>
size_t TLSAllocator<U>::GetPtrSize(const void* block) const
{
    U* allocator = GetCurrentAllocator();
    return allocator ? allocator->GetPtrSize(block) : 0;
}

template<class U>
void TLSAllocator<U>::FrameMaintenance(bool cleanup)
{
    if (U* allocator = GetCurrentAllocator())
        allocator->FrameMaintenance(cleanup);
}

namespace
{
template<typename Read>
size_t SumOverThreads(Read read)
{
    // Taken under the table lock so that no stack is destroyed while it is read.
    AutoLock lock(g_AllocatorTableLock);
    size_t total = 0;
    for (auto& entry : s_ThreadTempAllocators)
    {
        // The owning threads go on changing their counters meanwhile, so the total is no snapshot
        // of one moment.
        if (BaseAllocator* allocator = entry.load(std::memory_order_acquire))
            total += read(allocator);
    }
    return total;
}
}

template<class U>
size_t TLSAllocator<U>::GetAllocatedMemorySize() const
{
    return SumOverThreads([](BaseAllocator* a) { return a->GetAllocatedMemorySize(); });
}

template<class U>
size_t TLSAllocator<U>::GetBookKeepingMemorySize() const
{
    return SumOverThreads([](BaseAllocator* a) { return a->GetBookKeepingMemorySize(); });
}

template<class U>
size_t TLSAllocator<U>::GetReservedMemorySize() const
{
    return SumOverThreads([](BaseAllocator* a) { return a->GetReservedMemorySize(); });
}

// The member bodies are defined in this source file, so other source files link against this
// instantiation.
template class TLSAllocator<StackAllocator>;
