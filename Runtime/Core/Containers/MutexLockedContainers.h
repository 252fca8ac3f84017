#pragma once
// Lock-guarded counterparts of AtomicQueue and AtomicStack, kept for platforms without a 16-byte
// compare-and-swap; only creation and destruction exist. Allocated with the Thread label.
#include "Runtime/Core/Containers/AtomicNode.h"
#include "Runtime/Core/Threads/Mutex.h"

struct MutexLockedQueue
{
    AtomicNode* head = nullptr;
    AtomicNode* tail = nullptr;
    Mutex mutex;
};

struct MutexLockedStack
{
    AtomicNode* top = nullptr;
    Mutex mutex;
};

MutexLockedQueue* CreateMutexLockedQueue();
void DestroyMutexLockedQueue(MutexLockedQueue* queue);
MutexLockedStack* CreateMutexLockedStack();
void DestroyMutexLockedStack(MutexLockedStack* stack);
