#pragma once
// A linked single-producer single-consumer queue of pointers with no lock. The producer recycles
// the nodes the consumer has passed, so steady traffic allocates nothing once enough nodes exist.
// An item is stored before its node is linked (full barrier); the consumer reads the link with
// acquire order, so it sees the item the producer stored.
#include <atomic>
#include <cstdint>
#include <new>

namespace SKIV
{
template<class T>
class SpscQueue
{
public:
    SpscQueue()
    {
        Node* dummy = new (std::nothrow) Node();
        m_Head = m_First = m_TailCopy = dummy;
        m_Tail.store(dummy, std::memory_order_relaxed);
        m_NodesAllocated = dummy ? 1 : 0;
    }
    ~SpscQueue()
    {
        for (Node* n = m_First; n;)
        {
            Node* next = n->next.load(std::memory_order_relaxed);
            delete n;
            n = next;
        }
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    bool IsValid() const { return m_Head != nullptr; }

    // Producer. False when no node could be had.
    bool Push(T* item)
    {
        Node* n = TakeNode();
        if (!n)
            return false;
        n->item = item;
        n->next.store(nullptr, std::memory_order_relaxed);
        m_Pushed.store(m_Pushed.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        m_Head->next.store(n, std::memory_order_seq_cst);
        m_Head = n;
        return true;
    }

    // Consumer. Null when empty.
    T* Pop()
    {
        Node* tail = m_Tail.load(std::memory_order_relaxed);
        Node* next = tail->next.load(std::memory_order_acquire);
        if (!next)
            return nullptr;
        T* item = next->item;
        m_Tail.store(next, std::memory_order_release);
        m_Popped.store(m_Popped.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return item;
    }

    // Each side counts on its own line (a shared counter that both change costs more than the
    // hand-over itself); the difference is exact when read from either side.
    uint32_t GetQueuedCount() const
    {
        return m_Pushed.load(std::memory_order_relaxed) - m_Popped.load(std::memory_order_relaxed);
    }
    // Producer's view.
    uint32_t GetNodesAllocated() const { return m_NodesAllocated; }

private:
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        T* item = nullptr;
    };

    Node* TakeNode()
    {
        if (m_First == m_TailCopy)
            m_TailCopy = m_Tail.load(std::memory_order_acquire);
        if (m_First != m_TailCopy)
        {
            Node* n = m_First;
            m_First = m_First->next.load(std::memory_order_relaxed);
            return n;
        }
        Node* n = new (std::nothrow) Node();
        if (n)
            ++m_NodesAllocated;
        return n;
    }

    // Consumer side.
    alignas(64) std::atomic<Node*> m_Tail;
    std::atomic<uint32_t> m_Popped{0};
    // Producer side: newest node, and the recycled nodes from m_First up to m_TailCopy.
    alignas(64) Node* m_Head;
    Node* m_First;
    Node* m_TailCopy;
    uint32_t m_NodesAllocated;
    std::atomic<uint32_t> m_Pushed{0};
};
} // namespace SKIV
