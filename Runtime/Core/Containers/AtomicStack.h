#pragma once
// Lock-free intrusive stack of AtomicNode. Any number of threads push and pop at once; nodes must
// stay allocated while any thread may still use the stack (keep them in pools).
#include "Runtime/Core/Containers/AtomicNode.h"

class alignas(16) AtomicStack
{
public:
    AtomicStack() { m_Top = {nullptr, 0}; }
    bool IsEmpty() const { return AtomicDetail::Load(m_Top).pointer == nullptr; }
    void Push(AtomicNode* node);
    // Pushes a chain already linked from first to last.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    // The whole chain, top first, or null.
    AtomicNode* PopAll();
    uint64_t Tag() const { return AtomicDetail::Load(m_Top).tag; }

    // Pops up to max nodes in one step; returns the first (null when empty) with the chain linked
    // first..last. The walk reads links of nodes that other threads may have popped and reused in
    // the meantime, so isNode(p) must tell whether p may be read as a node at all; the swap then
    // fails unless nothing changed. Pop reads the top's link the same way. Such a read is sound
    // only while every holder of a node touches its link atomically; where a popped node's link
    // word becomes plain user memory, the caller lets one thread pop at a time.
    template<typename IsNode>
    AtomicNode* PopSome(int max, AtomicNode*& last, int& count, IsNode isNode)
    {
        AtomicTaggedPointer top = AtomicDetail::Load(m_Top);
        AtomicDetail::Backoff backoff;
        while (top.pointer != nullptr)
        {
            AtomicNode* end = top.pointer;
            AtomicNode* next = end->Next();
            int taken = 1;
            bool readable = true;
            while (taken < max && next != nullptr)
            {
                if (!isNode(next))
                {
                    readable = false; // the stack changed under the walk; start again
                    break;
                }
                end = next;
                next = end->Next();
                ++taken;
            }
            // A successful swap means nothing changed since the top was read, so the walk was real.
            if (readable && AtomicDetail::CompareAndSwap(m_Top, top, next, top.tag + 1))
            {
                last = end;
                count = taken;
                return top.pointer;
            }
            backoff.Pause();
            top = AtomicDetail::Load(m_Top);
        }
        last = nullptr;
        count = 0;
        return nullptr;
    }

private:
    AtomicTaggedPointer m_Top;
};

// Allocated with the Thread label, 16-byte aligned.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
static_assert(sizeof(AtomicStack) <= kAtomicHeadBlock, "a stack head fits its block");
