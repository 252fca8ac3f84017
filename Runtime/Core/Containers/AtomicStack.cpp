#include "Runtime/Core/Containers/AtomicStack.h"

#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicTaggedPointer top = AtomicDetail::Load(m_Top);
    AtomicDetail::Backoff backoff;
    for (;;)
    {
        last->SetNext(top.pointer);
        if (AtomicDetail::CompareAndSwapObserve(m_Top, top, first, top.tag + 1))
            return;
        backoff.Pause();
    }
}

AtomicNode* AtomicStack::Pop()
{
    AtomicTaggedPointer top = AtomicDetail::Load(m_Top);
    // A failed pop means another thread has just taken the top. Where many threads pop one deep
    // stack (a large group's jobs), a short spin sends them all back at the head together and
    // nearly every swap fails: they back off for longer here than a push does.
    AtomicDetail::Backoff backoff(256);
    while (top.pointer != nullptr)
    {
        // The node may already be popped and reused; then the tag has moved and the swap fails.
        AtomicNode* next = top.pointer->Next();
        // A failed swap hands back the current top: no second read of the contended line.
        if (AtomicDetail::CompareAndSwapObserve(m_Top, top, next, top.tag + 1))
            return top.pointer;
        backoff.Pause();
    }
    return nullptr;
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicTaggedPointer top = AtomicDetail::Load(m_Top);
    while (top.pointer != nullptr)
    {
        if (AtomicDetail::CompareAndSwap(m_Top, top, nullptr, top.tag + 1))
            return top.pointer;
        top = AtomicDetail::Load(m_Top);
    }
    return nullptr;
}

AtomicStack* CreateAtomicStack()
{
    // A cache line of its own: heads that different threads hammer must not share one.
    void* block = malloc_internal(kAtomicHeadBlock, 64, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) AtomicStack() : nullptr;
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    free_alloc_internal(stack, kMemThread);
}
