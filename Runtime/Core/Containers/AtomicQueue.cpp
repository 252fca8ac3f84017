#include "Runtime/Core/Containers/AtomicQueue.h"

#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"

AtomicNode* CreateAtomicNode()
{
    void* block = malloc_internal(sizeof(AtomicNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) AtomicNode() : nullptr;
}

void DestroyAtomicNode(AtomicNode* node)
{
    if (node != nullptr)
        free_alloc_internal(node, kMemThread);
}

AtomicQueue::AtomicQueue()
{
    AtomicNode* dummy = CreateAtomicNode();
    m_Head = {dummy, 0};
    m_Tail = dummy;
}

AtomicQueue::~AtomicQueue()
{
    DestroyAtomicNode(__atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE));
}

bool AtomicQueue::IsEmpty() const
{
    const AtomicNode* dummy = AtomicDetail::Load(m_Head).pointer;
    return dummy == nullptr || dummy->Next() == nullptr;
}

void* AtomicQueue::PeekPayload() const
{
    const AtomicNode* dummy = AtomicDetail::Load(m_Head).pointer;
    const AtomicNode* next = dummy != nullptr ? dummy->Next() : nullptr;
    return next != nullptr ? next->data[0].Load() : nullptr;
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->SetNext(nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store a consumer sees the chain end at previous.
    previous->SetNext(first);
}

AtomicNode* AtomicQueue::Dequeue(uint32_t backoffMost)
{
    AtomicTaggedPointer head = AtomicDetail::Load(m_Head);
    AtomicDetail::Backoff backoff(backoffMost);
    for (;;)
    {
        AtomicNode* next = head.pointer->Next();
        if (next == nullptr)
            return nullptr;
        void* payload0 = next->data[0];
        void* payload1 = next->data[1];
        void* payload2 = next->data[2];
        // A failed swap hands back the head it found, with the line already held: retrying from
        // it saves a second pull of the contended line, which under contention a fresh load of
        // the head costs on every attempt.
        if (AtomicDetail::CompareAndSwapObserve(m_Head, head, next, head.tag + 1))
        {
            AtomicNode* result = head.pointer;
            result->data[0] = payload0;
            result->data[1] = payload1;
            result->data[2] = payload2;
            return result;
        }
        backoff.Pause();
    }
}

AtomicQueue* CreateAtomicQueue()
{
    // A cache line of its own: heads that different threads hammer must not share one.
    void* block = malloc_internal(kAtomicHeadBlock, 64, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) AtomicQueue() : nullptr;
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    queue->~AtomicQueue();
    free_alloc_internal(queue, kMemThread);
}
