#pragma once
// Lock-free intrusive FIFO of AtomicNode. Any number of threads enqueue and dequeue at once.
// Dequeue returns a node carrying the oldest payload, which in general is not the node that was
// enqueued: the old dummy is handed out and the dequeued node stays as the new dummy. So every node
// that passes through a queue must be a block of its own under the Thread label (the queue frees
// whichever node is its dummy when destroyed) or come from a pool that outlives the queue.
#include "Runtime/Core/Containers/AtomicNode.h"

// The head and the tail share a cache line, which nothing else shares: a queue embedded in another
// object must not pass that line back and forth with whatever its owner stores beside it.
class alignas(kAtomicHeadBlock) AtomicQueue
{
public:
    // Allocates the first dummy node (Thread label).
    AtomicQueue();
    // Frees the dummy; owners empty the queue first.
    ~AtomicQueue();
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    bool IsEmpty() const;
    // False when the queue is empty and no enqueue is under way; reads only the head's own line,
    // so pollers leave the nodes' lines to the threads that link them.
    bool MayHoldNodes() const
    {
        return __atomic_load_n(&m_Tail, __ATOMIC_RELAXED) != __atomic_load_n(&m_Head.pointer, __ATOMIC_RELAXED);
    }
    // The first payload word of the oldest node, null when empty. Only a hint: another thread may
    // dequeue that node at any time.
    void* PeekPayload() const;
    void Enqueue(AtomicNode* node);
    // Appends a chain linked from first to last.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    // backoffMost: the longest spin after a failed swap, in pause hints.
    AtomicNode* Dequeue(uint32_t backoffMost = 64);

private:
    AtomicTaggedPointer m_Head; // the dummy node and the dequeue count
    AtomicNode* m_Tail;
};

AtomicQueue* CreateAtomicQueue();
void DestroyAtomicQueue(AtomicQueue* queue);

// Allocates a node under the Thread label, the kind a queue may free.
AtomicNode* CreateAtomicNode();
void DestroyAtomicNode(AtomicNode* node);
static_assert(sizeof(AtomicQueue) <= kAtomicHeadBlock, "a queue head fits its block");
