#pragma once
// Lock-free list head whose 64-bit tag is a version chosen by the caller: Add succeeds only while
// the tag has the expected value, Clear moves it on, Touch sets it. The job system keeps its waiter
// lists in it. Any thread may call any operation.
#include "Runtime/Core/Containers/AtomicNode.h"

class alignas(16) AtomicList
{
public:
    AtomicList() { Init(); }
    void Init() { AtomicDetail::Store(m_Head, nullptr, 0); }
    uint64_t Tag() const { return AtomicDetail::Load(m_Head).tag; }
    AtomicNode* Peek() const { return AtomicDetail::Load(m_Head).pointer; }
    AtomicNode* Load(uint64_t& tag) const
    {
        const AtomicTaggedPointer head = AtomicDetail::Load(m_Head);
        tag = head.tag;
        return head.pointer;
    }
    // Plain store of both; only while no other thread uses the list.
    void Reset(AtomicNode* head, uint64_t tag) { AtomicDetail::Store(m_Head, head, tag); }

    // Prepends the chain first..last while the tag equals expectedTag; false once it differs.
    bool Add(AtomicNode* first, AtomicNode* last, uint64_t expectedTag);
    // Replaces {head, tag} by {null, tag + 1}: head on success, null otherwise.
    AtomicNode* Clear(AtomicNode* head, uint64_t tag);
    // Replaces whatever the list holds by {null, newTag}; returns the previous head.
    AtomicNode* Touch(uint64_t newTag);
    static void Relax() { __builtin_ia32_pause(); }

private:
    AtomicTaggedPointer m_Head;
};
