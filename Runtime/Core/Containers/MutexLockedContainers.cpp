/*
 * Builds and tears down the lock-guarded queue and stack by hand: raw 16-byte-aligned Thread-label
 * memory, then placement new, and on the way back an explicit destructor call before the free.
 */
#include "Runtime/Core/Containers/MutexLockedContainers.h"

#include <new>

#include "Runtime/Core/Containers/AtomicQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

MutexLockedQueue* CreateMutexLockedQueue()
{
    void* block = malloc_internal(sizeof(MutexLockedQueue), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    MutexLockedQueue* queue = new (block) MutexLockedQueue();
    queue->head = queue->tail = CreateAtomicNode();  // the dummy
    return queue;
}

void DestroyMutexLockedQueue(MutexLockedQueue* queue)
{
    if (queue == nullptr)
        return;
    // Creation points head and tail at one dummy, so this single call frees what both name; no
    // chain is walked here.
    DestroyAtomicNode(queue->tail);
    queue->~MutexLockedQueue();
    free_alloc_internal(queue, kMemThread);
}

MutexLockedStack* CreateMutexLockedStack()
{
    void* block = malloc_internal(sizeof(MutexLockedStack), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) MutexLockedStack() : nullptr;
}

void DestroyMutexLockedStack(MutexLockedStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~MutexLockedStack();
    free_alloc_internal(stack, kMemThread);
}
