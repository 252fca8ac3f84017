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

private:
    AtomicTaggedPointer m_Top;
};

// Allocated with the Thread label, 16-byte aligned.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
