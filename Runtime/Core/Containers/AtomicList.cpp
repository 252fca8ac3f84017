/*
 * Every change swaps head and tag as one pair, so it takes effect only on the exact pair expected.
 */
#include "Runtime/Core/Containers/AtomicList.h"

bool AtomicList::Add(AtomicNode* first, AtomicNode* last, uint64_t expectedTag)
{
    AtomicTaggedPointer head = AtomicDetail::Load(m_Head);
    while (head.tag == expectedTag)
    {
        // Relinked on each attempt, since a failed swap can mean a new head.
        last->SetNext(head.pointer);
        if (AtomicDetail::CompareAndSwap(m_Head, head, first, head.tag))
            return true;
        head = AtomicDetail::Load(m_Head);
    }
    return false;
}

AtomicNode* AtomicList::Clear(AtomicNode* head, uint64_t tag)
{
    // Clearing at tag 5 leaves 6, so an Add expecting 5 fails; a null head returns null even on
    // success.
    if (AtomicDetail::CompareAndSwap(m_Head, AtomicTaggedPointer{head, tag}, nullptr, tag + 1))
        return head;
    return nullptr;
}

AtomicNode* AtomicList::Touch(uint64_t newTag)
{
    AtomicTaggedPointer head = AtomicDetail::Load(m_Head);
    while (!AtomicDetail::CompareAndSwap(m_Head, head, nullptr, newTag))
        head = AtomicDetail::Load(m_Head);
    return head.pointer;
}
